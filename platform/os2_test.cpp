// The platform layer against real temporary directories.
#include "platform/os2.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using xqtest::TempTree;

using xqtest::CountOpenFds;

// Every name a search of spec with the mask hands over, in its order.
std::vector<std::string> FindInOrder(const std::string& strSpec, ULONG flAttribute,
                                     APIRET rcEnd = ERROR_NO_MORE_FILES) {
  // rc keeps the code that ended the loop, so a search that cannot even start is tested here too:
  // with a missing directory the caller passes ENOENT as rcEnd and gets an empty vector. The
  // FindHandle closes the search on return.
  std::vector<std::string> v;
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  APIRET rc = DosFindFirst(strSpec.c_str(), h.Address(), flAttribute, &buf, sizeof buf, &c,
                           FIL_STANDARD);
  while (rc == NO_ERROR) {
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(buf.cchName, strlen(buf.achName));
    v.push_back(buf.achName);
    rc = DosFindNext(h.Get(), &buf, sizeof buf, &c);
  }
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and so
  // cannot stand in a function that returns one.
  EXPECT_EQ(rc, rcEnd);
  return v;
}

// The same, sorted.
std::vector<std::string> Find(const std::string& strSpec, ULONG flAttribute,
                              APIRET rcEnd = ERROR_NO_MORE_FILES) {
  // std::string compares bytes as unsigned, so expected lists are written with upper case first,
  // then "[", then lower case. Sorting hides the search's own order; a test of that order has to
  // use FindInOrder.
  std::vector<std::string> v = FindInOrder(strSpec, flAttribute, rcEnd);
  std::sort(v.begin(), v.end());
  return v;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  // The blank goes in front of a name once s has text, so {"a", "b"} gives "a b" and an empty list
  // gives "", which is how the tables below write "nothing found".
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(DosFind, WildcardsFollowTheOldFileSystemRules) {
  TempTree t;
  // dir.d fits "*" and "*.*" but appears in no expected list, because the searches below use mask
  // 0, which leaves directories out.
  t.Add({"README", "README.txt", "x.C", "a.c", "ab.c", "a.b.c", "noext", "[x].c", "ab.cc",
         "MiXeD.TxT", "dir.d/"});
  struct Case {
    const char* pszPattern;
    const char* pszExpected;
  } cases[] = {
      {"*.*", "MiXeD.TxT README README.txt [x].c a.b.c a.c ab.c ab.cc noext x.C"},
      {"*", "MiXeD.TxT README README.txt [x].c a.b.c a.c ab.c ab.cc noext x.C"},
      {"README.*", "README README.txt"},
      {"readme", "README"},
      {"*.c", "[x].c a.b.c a.c ab.c x.C"},
      {"?.c", "a.c x.C"},
      {"??.c", "ab.c"},
      {"A?.C*", "ab.c ab.cc"},
      {"*.b.*", "a.b.c"},
      {"noext.*", "noext"},
      {"a.b.*", "a.b.c"},
      {"*c", "[x].c a.b.c a.c ab.c ab.cc x.C"},
      {"[x].c", "[x].c"},
      {"mixed.txt", "MiXeD.TxT"},
      {"*.txt.*", ""},
      {"x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Join(Find(t.Path(c.pszPattern), 0)), c.pszExpected) << "pattern " << c.pszPattern;
  }
  // Without a directory part the current directory is searched.
  DirHandle back;
  // The current directory belongs to the whole process, so it is opened before the change and
  // entered again below. The check in between is an EXPECT, so a mismatch there cannot skip the
  // return.
  ASSERT_EQ(back.Open("."), NO_ERROR);
  ASSERT_EQ(DosSetCurrentDir(t.Root().c_str()), NO_ERROR);
  EXPECT_EQ(Join(Find("?.c", 0)), "a.c x.C");
  ASSERT_EQ(back.Enter(), NO_ERROR);
}

TEST(DosFind, EntriesComeInByteOrderOfTheirNames) {
  TempTree t;
  // Byte order, not the order of letters: upper case before lower, "." and
  // digits before letters, bytes of 0x80 and above last. "." and ".." never
  // come, other names of dots do (hidden).
  t.Add({"b", "B", "a", "_", "Z", "a.b", "a0", "ab", "\xc3\xa9", "~", "..x", ".a", "...", "1",
         "sub/", "Sub/", ".sub/", "abcdefghi", "abcdefgh", "abcdefgH1", "abcdefg", "abcdefgh\xc3"});
  // Several names share their first seven bytes, so the order is decided late: "H" (0x48) puts
  // abcdefgH1 before abcdefgh, and 0xc3 puts the last of them after abcdefghi (0x69). A comparison
  // of signed chars would put 0xc3 first.
  EXPECT_EQ(Join(FindInOrder(t.Path("*"), FILE_HIDDEN | FILE_DIRECTORY)),
            "... ..x .a .sub 1 B Sub Z _ a a.b a0 ab abcdefg abcdefgH1 abcdefgh abcdefghi "
            "abcdefgh\xc3 b sub ~ \xc3\xa9");
  // Another pass over the same listing keeps the order.
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  // This first pass only loads the listing. Its entry and its result are dropped when the restart
  // below overwrites buf and rc.
  APIRET rc = DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, FIL_STANDARD);
  std::vector<std::string> v;
  // Two bits are needed: FILE_DIRECTORY admits directories and MUST_HAVE_DIRECTORY refuses
  // everything else. ".sub" stays out because the mask lacks FILE_HIDDEN.
  for (rc = DosFindRestart(h.Get(), "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &buf, sizeof buf, &c);
       rc == NO_ERROR; rc = DosFindNext(h.Get(), &buf, sizeof buf, &c))
    v.push_back(buf.achName);
  EXPECT_EQ(Join(v), "Sub sub");
}

// Gives each test a fresh tree with one entry of every kind the attribute rules tell apart: plain,
// read-only, hidden, directory, hidden directory, FIFO, and links to a directory, to a file and to
// nothing.
class DosFindAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The four bytes of "data" are the size that the data test below expects for plain and,
    // through the link, for linkfile.
    t.Add({"plain", "ro", ".hid", "d/", ".hdir/"}, "data");
    // Read-only is judged by the mode having no write bit, not by trying to write, so the result
    // does not depend on the user who runs the test.
    ASSERT_EQ(chmod(t.Path("ro").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(t.Path("fifo").c_str(), 0644), 0);
    // A relative link text is resolved from the directory that holds the link, so "d" works
    // whatever the current directory is. symlink does not check its target, which is what makes
    // the dangling link below possible.
    ASSERT_EQ(symlink("d", t.Path("linkdir").c_str()), 0);
    ASSERT_EQ(symlink("plain", t.Path("linkfile").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", t.Path("dangle").c_str()), 0);
  }
  TempTree t;
};

TEST_F(DosFindAttributes, MaskAdmitsHiddenSystemAndDirectoriesOnlyOnRequest) {
  // FILE_READONLY and FILE_ARCHIVED open no door: "ro" already comes with mask 0. The MUST_HAVE
  // bits only narrow what the low bits admit. 0x37 is all five attribute bits together, yet
  // demanding archived finds nothing, as no entry ever has that bit.
  struct Case {
    ULONG fl;
    const char* pszExpected;
  } cases[] = {
      {0, "linkfile plain ro"},
      {FILE_READONLY | FILE_ARCHIVED, "linkfile plain ro"},
      {FILE_DIRECTORY, "d linkdir linkfile plain ro"},
      {FILE_SYSTEM, "dangle fifo linkfile plain ro"},
      {FILE_HIDDEN, ".hid linkfile plain ro"},
      {FILE_HIDDEN | FILE_DIRECTORY, ".hdir .hid d linkdir linkfile plain ro"},
      {MUST_HAVE_DIRECTORY | FILE_DIRECTORY, "d linkdir"},
      {MUST_HAVE_HIDDEN | FILE_HIDDEN | FILE_DIRECTORY, ".hdir .hid"},
      {MUST_HAVE_SYSTEM | FILE_SYSTEM, "dangle fifo"},
      {MUST_HAVE_READONLY | FILE_READONLY, "ro"},
      {MUST_HAVE_ARCHIVED | 0x37, ""},
  };
  for (const Case& c : cases) {
    // The mask is printed in hex so that a failure can be read against the header's constants.
    EXPECT_EQ(Join(Find(t.Path("*"), c.fl)), c.pszExpected) << "mask " << std::hex << c.fl;
  }
}

TEST_F(DosFindAttributes, EntriesCarryTheirKindAndDataAfterQuery) {
  struct Want {
    ULONG attr;  // after DosQueryFindInfo
    bool fLink;
  };
  std::map<std::string, Want> want = {
      {"plain", {0, false}},          {"ro", {FILE_READONLY, false}},
      {".hid", {FILE_HIDDEN, false}}, {"d", {FILE_DIRECTORY, false}},
      {".hdir", {FILE_HIDDEN | FILE_DIRECTORY, false}},
      {"fifo", {FILE_SYSTEM, false}}, {"linkdir", {FILE_DIRECTORY, true}},
      {"linkfile", {0, true}},        {"dangle", {FILE_SYSTEM, true}},
  };
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  APIRET rc = DosFindFirst(t.Path("*").c_str(), h.Address(), 0x37, &buf, sizeof buf, &c, 1);
  size_t cSeen = 0;
  for (; rc == NO_ERROR; rc = DosFindNext(h.Get(), &buf, sizeof buf, &c), ++cSeen) {
    SCOPED_TRACE(buf.achName);
    // This must come before want[...]: operator[] would insert an unknown name, and the growing
    // map would then spoil the count compared after the loop.
    ASSERT_TRUE(want.count(buf.achName));
    const Want& w = want[buf.achName];
    EXPECT_EQ(buf.fLink, w.fLink);
    // The read-only bit needs a stat, so before DosQueryFindInfo it cannot be relied on and is
    // masked out on both sides. The full attribute is compared after the query.
    EXPECT_EQ(buf.attrFile & ~FILE_READONLY, w.attr & ~FILE_READONLY);
    // The query has to run inside the loop, while the search is open and before the next entry
    // overwrites buf.
    ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
    EXPECT_EQ(buf.attrFile, w.attr);
    std::string strName = buf.achName;
    // Directories report no size; a dangling link reports its own data, the
    // length of its text.
    std::map<std::string, uint64_t> sizes = {
        {"plain", 4}, {"linkfile", 4}, {"d", 0}, {"linkdir", 0}, {"dangle", strlen("nowhere")}};
    // Entries without a line in sizes, such as the FIFO, have no size expectation.
    if (sizes.count(strName)) {
      EXPECT_EQ(buf.cbFile, sizes[strName]);
    }
  }
  // The loop only proves that each name seen is wanted; the count shows when one of the nine is
  // missing.
  EXPECT_EQ(cSeen, want.size());
}

TEST(DosFind, SizesAreSixtyFourBit) {
  TempTree t;
  int fd = open(t.Path("big").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB + 3 is 5368709123. Cut to 32 bits it would read 1073741827, so a narrow size field
  // anywhere on the way shows up. The ull suffix keeps the shift itself from overflowing an int.
  const uint64_t cb = (5ull << 30) + 3;
  // ftruncate sets the length without writing data. Its result is kept so that the descriptor is
  // closed before the test may skip.
  int rcTrunc = ftruncate(fd, static_cast<off_t>(cb));
  close(fd);
  if (rcTrunc != 0) GTEST_SKIP() << "no sparse file of 5 GiB here";
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("big").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
  EXPECT_EQ(buf.cbFile, cb);
}

TEST(DosFind, StampsArePackedLocalWallClock) {
  TempTree t;
  t.Add({"f"});
  // 2001-02-03 04:05:07 local time. The odd second is deliberate: the packed stamp can only hold 7
  // / 2 = 3, while tLastWrite must keep the 7.
  struct tm tm = {};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  // -1 lets mktime work out whether summer time applied, so the test holds in any time zone.
  tm.tm_isdst = -1;
  struct timespec ts[2];
  // utimensat takes the access time in ts[0] and the modification time in ts[1]. The packed year
  // counts from 1980, so 1971 cannot be expressed and the access stamps must come back as zero.
  ts[0].tv_sec = 86400 * 365;  // 1971: beyond the packed range
  ts[0].tv_nsec = 0;
  ts[1].tv_sec = mktime(&tm);
  ts[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, t.Path("f").c_str(), ts, 0), 0);
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("f").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
  // 2001 - 1980 = 21.
  EXPECT_EQ(buf.fdateLastWrite.year, 21);
  EXPECT_EQ(buf.fdateLastWrite.month, 2);
  EXPECT_EQ(buf.fdateLastWrite.day, 3);
  EXPECT_EQ(buf.ftimeLastWrite.hours, 4);
  EXPECT_EQ(buf.ftimeLastWrite.minutes, 5);
  EXPECT_EQ(buf.ftimeLastWrite.twosecs, 3);
  // To the second: the wall clock's fields counted like UTC seconds.
  struct tm tmUtc = tm;
  // timegm reads the same fields as if they were UTC, which is the scale of tLastWrite. It may
  // change its argument, hence the copy.
  EXPECT_EQ(buf.tLastWrite, timegm(&tmUtc));
  // The fields are unsigned, so the sum is 0 only when each of them is 0.
  EXPECT_EQ(buf.fdateLastAccess.year + buf.fdateLastAccess.month + buf.fdateLastAccess.day, 0);
  EXPECT_EQ(buf.tLastAccess, 0);
  EXPECT_EQ(buf.ftimeLastAccess.hours + buf.ftimeLastAccess.minutes, 0);
  // Created just now where the file system knows; otherwise all zero.
  if (buf.fdateCreation.year != 0) {
    EXPECT_GE(buf.fdateCreation.year + 1980, 2020);
  }
}

TEST(DosFind, ListingIsReadWholeBeforeTheFirstEntry) {
  TempTree t;
  t.Add({"a", "b", "c", "sub/"});
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  // Entries added now are not seen.
  t.Add({"late", "late2/"});
  // DosFindFirst has already put the first entry into buf, and the first DosFindNext would
  // overwrite it, so it is saved before the loop.
  std::vector<std::string> vSeen = {buf.achName};
  while (DosFindNext(h.Get(), &buf, sizeof buf, &c) == NO_ERROR) vSeen.push_back(buf.achName);
  std::sort(vSeen.begin(), vSeen.end());
  EXPECT_EQ(Join(vSeen), "a b c");
  // Another pass over the same listing: the directory is not read again.
  APIRET rc = DosFindRestart(h.Get(), "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &buf, sizeof buf, &c);
  ASSERT_EQ(rc, NO_ERROR);
  // The first pass refused "sub" for its mask, yet it is found now: the listing keeps every entry,
  // and name and mask are applied on each pass. "late2" would follow it if the directory were read
  // again.
  EXPECT_STREQ(buf.achName, "sub");
  EXPECT_EQ(DosFindNext(h.Get(), &buf, sizeof buf, &c), ERROR_NO_MORE_FILES);
}

TEST(DosFind, VanishedEntriesAreSkippedOrReportedGone) {
  TempTree t;
  t.Add({"a", "b", "c", "d"});
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  // The first entry was handed over before this, so the loop below starts at the second. It may
  // run no times at all, which also passes.
  for (const char* psz : {"a", "b", "c", "d"}) unlink(t.Path(psz).c_str());
  // Where the listing gives the kind, the names come without a stat and
  // the data asked for later is reported gone; otherwise the search's own
  // stat already skips them.
  while (DosFindNext(h.Get(), &buf, sizeof buf, &c) == NO_ERROR) {
    // The cast keeps the comparison unsigned on both sides, as ENOENT is an int and APIRET is not.
    EXPECT_EQ(DosQueryFindInfo(&buf), static_cast<APIRET>(ENOENT)) << buf.achName;
  }
}

TEST(DosFind, SubdirectorySearchNeverFollowsALink) {
  TempTree t;
  t.Add({"real/x"});
  ASSERT_EQ(symlink("real", t.Path("link").c_str()), 0);
  FindHandle top;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  // Only the open directory matters here, so the handle is checked instead of the result; the
  // entry in buf is not used.
  DosFindFirst(t.Path("*").c_str(), top.Address(), FILE_DIRECTORY, &buf, sizeof buf, &c, 1);
  ASSERT_NE(top.Get(), HDIR_CREATE);
  FindHandle sub;
  EXPECT_EQ(DosFindFirstIn(top.Get(), "real", "*", sub.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  EXPECT_STREQ(buf.achName, "x");
  // Address() hands out the bare handle without closing it, so a second search into the same
  // FindHandle needs this Close, or the first would be lost while still open.
  sub.Close();
  APIRET rc = DosFindFirstIn(top.Get(), "link", "*", sub.Address(), 0, &buf, sizeof buf, &c, 1);
  EXPECT_TRUE(rc == ELOOP || rc == ENOTDIR) << rc;
  // Close left HDIR_CREATE in the handle, and the refused search must not have stored anything
  // over it.
  EXPECT_EQ(sub.Get(), HDIR_CREATE);
  // A link typed as the directory part is the user's choice and is followed.
  EXPECT_EQ(Join(Find(t.Path("link/*"), 0)), "x");
}

TEST(DosFind, EverySearchClosesItsDescriptor) {
  TempTree t;
  t.Add({"a", "d/b"});
  const int cBefore = CountOpenFds();
  {
    Find(t.Path("*"), 0x37);          // entries found
    Find(t.Path("nomatch*"), 0x37);  // listing read, nothing found
    Find(t.Path("missing/*"), 0, ENOENT);  // no directory
    FindHandle h;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    DosFindFirst(t.Path("zzz").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1);
    // Nothing matches "zzz", but the directory could be read, so the handle is set all the same
    // and holds exactly one descriptor, counted next.
    ASSERT_NE(h.Get(), HDIR_CREATE);  // kept for another pass
    EXPECT_EQ(CountOpenFds(), cBefore + 1);
  }
  // The inner block has ended, so the destructor of h has closed the last search. The count
  // matches only if the failed search above left nothing open either.
  EXPECT_EQ(CountOpenFds(), cBefore);
}

TEST(DosFind, DescriptorsAreCloseOnExec) {
  TempTree t;
  t.Add({"a"});
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  // iDirFd is the descriptor of the searched directory. Without the flag, every program started
  // during a walk would inherit it.
  EXPECT_TRUE(fcntl(buf.iDirFd, F_GETFD) & FD_CLOEXEC);
  HFILE hf;
  std::string strPath;
  ASSERT_EQ(DosCreateTempFile(&strPath, &hf), NO_ERROR);
  EXPECT_TRUE(fcntl(hf, F_GETFD) & FD_CLOEXEC);
  DosClose(hf);
  DosDelete(strPath.c_str());
}

// ---------------------------------------------------------------- files

TEST(DosFile, OpenActionsFollowTheFlags) {
  TempTree t;
  std::string strName = t.Path("f");
  HFILE hf;
  ULONG ulAction = 0;
  const ULONG flRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE;
  // 0x12 is OPEN_ACTION_CREATE_IF_NEW with OPEN_ACTION_REPLACE_IF_EXISTS: the same flags create
  // the file here and truncate it further down. 0x11 opens an existing file and keeps its content.
  ASSERT_EQ(DosOpen(strName.c_str(), &hf, &ulAction, 0, 0, 0x12, flRW, nullptr), NO_ERROR);
  EXPECT_EQ(ulAction, FILE_CREATED);
  EXPECT_EQ(DosWrite(hf, "hello", 5, nullptr), NO_ERROR);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
  // Exclusive creation refuses an existing name, also a link planted there.
  EXPECT_EQ(DosOpen(strName.c_str(), &hf, nullptr, 0, 0, OPEN_ACTION_CREATE_IF_NEW, flRW, nullptr),
            static_cast<APIRET>(EEXIST));
  // hf still held the number of the closed file; a failed open resets it, so that a stale
  // descriptor cannot be used by mistake.
  EXPECT_EQ(hf, -1);
  // The link points to a name that does not exist. An open that created through the link would
  // make "target", which is checked for below.
  ASSERT_EQ(symlink("target", t.Path("planted").c_str()), 0);
  EXPECT_EQ(DosOpen(t.Path("planted").c_str(), &hf, nullptr, 0, 0, OPEN_ACTION_CREATE_IF_NEW, flRW,
                    nullptr),
            static_cast<APIRET>(EEXIST));
  EXPECT_FALSE(t.Exists("target"));
  ASSERT_EQ(DosOpen(strName.c_str(), &hf, &ulAction, 0, 0, 0x11, flRW, nullptr), NO_ERROR);
  EXPECT_EQ(ulAction, FILE_EXISTED);
  DosClose(hf);
  EXPECT_EQ(t.Read("f"), "hello");
  ASSERT_EQ(DosOpen(strName.c_str(), &hf, &ulAction, 0, 0, 0x12, flRW, nullptr), NO_ERROR);
  EXPECT_EQ(ulAction, FILE_TRUNCATED);
  DosClose(hf);
  EXPECT_EQ(t.Read("f"), "");
  EXPECT_EQ(DosOpen(t.Path("none").c_str(), &hf, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, flRW,
                    nullptr),
            static_cast<APIRET>(ENOENT));
}

TEST(DosFile, ShortWriteIsAnError) {
  HFILE hf;
  // Linux's /dev/full can be opened normally but answers every write with ENOSPC.
  ASSERT_EQ(DosOpen("/dev/full", &hf, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_WRITEONLY, nullptr),
            NO_ERROR);
  // Starts at 99 so that the 0 expected below must have been stored by DosWrite.
  ULONG cbDone = 99;
  EXPECT_EQ(DosWrite(hf, "x", 1, &cbDone), static_cast<APIRET>(ENOSPC));
  EXPECT_EQ(cbDone, 0u);
  DosClose(hf);
  EXPECT_EQ(DosClose(hf), static_cast<APIRET>(EBADF));
}

TEST(DosFile, CopyReplacesTheTargetOnlyWhenComplete) {
  TempTree t;
  t.Write("src", "new content");
  // A new target gets 0666 less the umask; a replaced one keeps its
  // permission bits, but not the set-id ones.
  struct Case {
    mode_t modeOld;  // 0: no target yet
    mode_t modeNew;
  } cases[] = {{0, 0640}, {0700, 0700}, {0600, 0600}, {0444, 0444}, {04755, 0755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeOld);
    // Removes the target of the case before, so that a case with modeOld 0 really starts without
    // one. On the first round there is nothing to remove, and the error is ignored.
    unlink(t.Path("dst").c_str());
    if (c.modeOld != 0) {
      t.Write("dst", "old content");
      ASSERT_EQ(chmod(t.Path("dst").c_str(), c.modeOld), 0);
    }
    // With umask 027 a new target gets 0666 & ~027 = 0640, while the replaced ones show that their
    // bits do not pass through the umask. The mask is process-wide, so it is put back right after
    // the copy.
    mode_t mask = umask(027);
    EXPECT_EQ(DosCopy(t.Path("src").c_str(), t.Path("dst").c_str(), DCPY_EXISTING), NO_ERROR);
    umask(mask);
    EXPECT_EQ(t.Read("dst"), "new content");
    struct stat st;
    ASSERT_EQ(stat(t.Path("dst").c_str(), &st), 0);
    // 07777 takes in the set-id and sticky bits, so a set-user-id bit surviving from 04755 would
    // be seen.
    EXPECT_EQ(st.st_mode & 07777, c.modeNew);
  }
  // A failed copy leaves the old target and no temporary file behind.
  t.Write("dst", "old content");
  EXPECT_EQ(DosCopy(t.Path("missing").c_str(), t.Path("dst").c_str(), DCPY_EXISTING),
            static_cast<APIRET>(ENOENT));
  EXPECT_EQ(t.Read("dst"), "old content");
  EXPECT_EQ(DosCopy(t.Path("src").c_str(), t.Path("dst").c_str(), 0), static_cast<APIRET>(EEXIST));
  EXPECT_EQ(t.Read("dst"), "old content");
  // Mask 0x37 also lists hidden names, so a leftover temporary file is found even if its name
  // begins with a dot.
  EXPECT_EQ(Join(Find(t.Path("*"), 0x37)), "dst src");
}

TEST(DosFile, TempFileGoesWhereTheEnvironmentSays) {
  TempTree t;
  t.Add({"temp/", "tmp/", "tmpdir/"});
  // The letters are keys into dirs, "" sets the variable to an empty value and nullptr removes it.
  // The D directory ends in "/" to test that the path is joined without a second one.
  struct Case {
    const char* pszTemp;
    const char* pszTmp;
    const char* pszTmpdir;
    std::string strDir;
  } cases[] = {
      {"T", "M", "D", t.Path("temp")},
      {"", "M", "D", t.Path("tmp")},
      {nullptr, nullptr, "D", t.Path("tmpdir") + "/"},
      {"", "", "", "/tmp"},
  };
  const char* apszVar[] = {"TEMP", "TMP", "TMPDIR"};
  std::map<std::string, std::string> dirs = {
      {"T", t.Path("temp")}, {"M", t.Path("tmp")}, {"D", t.Path("tmpdir") + "/"}};
  std::vector<std::string> vSaved;
  // "\x01" marks a variable that was not set, so that the restore at the end can tell it from one
  // that was set but empty.
  for (const char* psz : apszVar) vSaved.push_back(getenv(psz) ? getenv(psz) : "\x01");
  for (const Case& c : cases) {
    const char* apszValue[] = {c.pszTemp, c.pszTmp, c.pszTmpdir};
    for (int i = 0; i < 3; ++i) {
      if (apszValue[i] == nullptr) {
        unsetenv(apszVar[i]);
      } else {
        setenv(apszVar[i], *apszValue[i] ? dirs[apszValue[i]].c_str() : "", 1);
      }
    }
    std::string strPath;
    HFILE hf;
    ASSERT_EQ(DosCreateTempFile(&strPath, &hf), NO_ERROR);
    std::string strDir = c.strDir;
    if (strDir.back() != '/') strDir += '/';
    SCOPED_TRACE(strPath);
    EXPECT_EQ(strPath.compare(0, strDir.size(), strDir), 0);
    std::string strBase = strPath.substr(strDir.size());
    // Twelve bytes after the directory and its slash. A doubled slash would make it thirteen and
    // fail here.
    EXPECT_EQ(strBase.size(), strlen("xq-XXXXXX.sh"));
    EXPECT_EQ(strBase.compare(0, 3, "xq-"), 0);
    EXPECT_EQ(strBase.substr(strBase.size() - 3), ".sh");
    struct stat st;
    ASSERT_EQ(fstat(hf, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(DosDelete(strPath.c_str()), NO_ERROR);
  }
  for (int i = 0; i < 3; ++i) {
    if (vSaved[i] == "\x01") {
      unsetenv(apszVar[i]);
    } else {
      setenv(apszVar[i], vSaved[i].c_str(), 1);
    }
  }
}

// ---------------------------------------------------------------- system

TEST(DosSystem, MessagesAndExit) {
  EXPECT_EQ(DosGetMessage(ENOENT), "No such file or directory");
  EXPECT_EQ(DosGetMessage(ENOSPC), "No space left on device");
  // 0x112 is no errno value, so this text has to come from the layer itself and not from strerror.
  EXPECT_EQ(DosGetMessage(ERROR_NO_MORE_FILES), "No more files");
  // Ends at once: no exit handler runs, -1 is 255.
  EXPECT_EXIT(
      {
        atexit([] { fputs("handler ran", stderr); });
        DosExit(EXIT_PROCESS, static_cast<ULONG>(-1));
      },
      ::testing::ExitedWithCode(255), "^$");
}

TEST(DosDirectories, SplitPathHasNoDrive) {
  // Only "/" separates directories and only the last dot of the name starts the extension:
  // "name.tar.gz" gives "name.tar" and ".gz", and the dot in "dir.d/file" gives none. A colon or a
  // backslash is an ordinary part of the name.
  struct Case {
    const char* pszPath;
    const char* pszDir;
    const char* pszFname;
    const char* pszExt;
  } cases[] = {
      {"/a/b/name.tar.gz", "/a/b/", "name.tar", ".gz"},
      {"name", "", "name", ""},
      {"c:name.txt", "", "c:name", ".txt"},
      {"dir.d/file", "dir.d/", "file", ""},
      {"back\\slash.x", "", "back\\slash", ".x"},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The drive starts as "?" so that the empty result expected below proves it was cleared.
    std::string strDrive = "?", strDir, strFname, strExt;
    _splitpath(c.pszPath, &strDrive, &strDir, &strFname, &strExt);
    EXPECT_EQ(strDrive + "|" + strDir + "|" + strFname + "|" + strExt,
              std::string("|") + c.pszDir + "|" + c.pszFname + "|" + c.pszExt)
        << c.pszPath;
  }
  // Every output may be null; the call only has to return.
  _splitpath("x/y.z", nullptr, nullptr, nullptr, nullptr);
}

TEST(DosDirectories, ReturnGoesByDescriptor) {
  TempTree t;
  t.Add({"one/", "two/"});
  DirHandle back;
  ASSERT_EQ(back.Open("."), NO_ERROR);
  // A copy, not a reference: the returned text belongs to the layer and changes with the current
  // directory, so a reference would be compared with itself at the end.
  const std::string strStart = DosQueryCurrentDir();
  DirHandle one;
  ASSERT_EQ(one.Open(t.Path("one").c_str()), NO_ERROR);
  // Renamed meanwhile: the handle still leads to the same directory.
  ASSERT_EQ(rename(t.Path("one").c_str(), t.Path("moved").c_str()), 0);
  ASSERT_EQ(one.Enter(), NO_ERROR);
  // The path must show the new name, so the text is that of the directory entered and not the one
  // the handle was opened by. "../two" then starts from there.
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("moved"));
  EXPECT_EQ(DosSetCurrentDir("../two"), NO_ERROR);
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("two"));
  EXPECT_EQ(DosSetCurrentDir("nonexistent"), static_cast<APIRET>(ENOENT));
  ASSERT_EQ(back.Enter(), NO_ERROR);
  EXPECT_EQ(DosQueryCurrentDir(), strStart);
  DirHandle none;
  // A handle that was never opened holds -1, which is reported as EBADF and leaves the current
  // directory alone.
  EXPECT_EQ(none.Enter(), static_cast<APIRET>(EBADF));
  EXPECT_EQ(none.Open(t.Path("absent").c_str()), static_cast<APIRET>(ENOENT));
}

}  // namespace
