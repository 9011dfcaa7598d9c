// Directory search against real temporary directories.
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
  // A search that fails at once never enters the loop, so rc still holds the first call's error
  // when it is compared with rcEnd. That is how a caller can expect ENOENT for a missing directory
  // with the same helper.
  std::vector<std::string> v;
  FindHandle h;
  FILEFINDBUF3 buf;
  // Goes in as the number of entries asked for and comes back as the number delivered. It stays at
  // one because buf has room for one entry, and the loop checks it after every successful call.
  ULONG c = 1;
  APIRET rc = DosFindFirst(strSpec.c_str(), h.Address(), flAttribute, &buf, sizeof buf, &c,
                           FIL_STANDARD);
  while (rc == NO_ERROR) {
    EXPECT_EQ(c, 1u);
    // The name length leaves out the terminating NUL.
    EXPECT_EQ(buf.cchName, strlen(buf.achName));
    v.push_back(buf.achName);
    rc = DosFindNext(h.Get(), &buf, sizeof buf, &c);
  }
  EXPECT_EQ(rc, rcEnd);
  return v;
}

// The same, sorted.
std::vector<std::string> Find(const std::string& strSpec, ULONG flAttribute,
                              APIRET rcEnd = ERROR_NO_MORE_FILES) {
  std::vector<std::string> v = FindInOrder(strSpec, flAttribute, rcEnd);
  // std::string compares bytes as unsigned values, so expected lists put upper case first, then
  // "[" and "_", then lower case.
  std::sort(v.begin(), v.end());
  return v;
}

// Joins with single blanks. An empty list gives "", which the tables use for "nothing found".
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// Mask 0 keeps dir.d out even of "*.*". The rows pin down that case is ignored, that "?" takes
// exactly one character ("?.c" finds a.c but not ab.c), that ".*" also accepts a name without an
// extension ("README.*" finds README), and that brackets stand for themselves ("[x].c" does not
// find x.C).
TEST(DosFind, WildcardsFollowTheOldFileSystemRules) {
  TempTree t;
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
    // Find is called with its default rcEnd, so patterns without a match, "x" and "" among them,
    // must end in ERROR_NO_MORE_FILES and not in some other error.
    EXPECT_EQ(Join(Find(t.Path(c.pszPattern), 0)), c.pszExpected) << "pattern " << c.pszPattern;
  }
  // Without a directory part the current directory is searched.
  DirHandle back;
  // The current directory belongs to the whole process. It is held open here so that the test can
  // return to it at the end; otherwise the tests that follow would run inside the temporary tree.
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
  // FindInOrder, because Find would sort the names and hide a wrong order. The names that begin
  // with "abcdefg" differ only late: the shorter comes first, then "H" before "h", and "i" before
  // the byte 0xc3. Compared as signed characters, 0xc3 would be negative and come too early.
  EXPECT_EQ(Join(FindInOrder(t.Path("*"), FILE_HIDDEN | FILE_DIRECTORY)),
            "... ..x .a .sub 1 B Sub Z _ a a.b a0 ab abcdefg abcdefgH1 abcdefgh abcdefghi "
            "abcdefgh\xc3 b sub ~ \xc3\xa9");
  // Another pass over the same listing keeps the order.
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  // This result is overwritten by the restart below; the call serves to read the listing and fill
  // the handle.
  APIRET rc = DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, FIL_STANDARD);
  std::vector<std::string> v;
  // The restart delivers the first match itself, so the body stores buf before DosFindNext fills
  // it again. The new mask demands directories but does not admit hidden ones, hence no ".sub".
  for (rc = DosFindRestart(h.Get(), "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &buf, sizeof buf, &c);
       rc == NO_ERROR; rc = DosFindNext(h.Get(), &buf, sizeof buf, &c))
    v.push_back(buf.achName);
  EXPECT_EQ(Join(v), "Sub sub");
}

// Gives each attribute test a fresh tree with one entry of every kind they tell apart: plain,
// read-only and hidden files, directories, a fifo, and links to a directory, to a file and to
// nothing.
class DosFindAttributes : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running on a half-built tree. The four bytes of
  // "data" are the size that the query test expects for "plain" and for the link to it.
  void SetUp() override {
    t.Add({"plain", "ro", ".hid", "d/", ".hdir/"}, "data");
    ASSERT_EQ(chmod(t.Path("ro").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(t.Path("fifo").c_str(), 0644), 0);
    // Link targets are relative and resolve from the directory that holds the link, so they work
    // wherever the tree is created.
    ASSERT_EQ(symlink("d", t.Path("linkdir").c_str()), 0);
    ASSERT_EQ(symlink("plain", t.Path("linkfile").c_str()), 0);
    // The target must stay missing. Its name is seven characters long, which is the size expected
    // for the link itself.
    ASSERT_EQ(symlink("nowhere", t.Path("dangle").c_str()), 0);
  }
  TempTree t;
};

TEST_F(DosFindAttributes, MaskAdmitsHiddenSystemAndDirectoriesOnlyOnRequest) {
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
    EXPECT_EQ(Join(Find(t.Path("*"), c.fl)), c.pszExpected) << "mask " << std::hex << c.fl;
  }
}

TEST_F(DosFindAttributes, EntriesCarryTheirKindAndDataAfterQuery) {
  struct Want {
    ULONG attr;  // after DosQueryFindInfo
    // Tells whether the entry itself is a link, while attr describes its target where there is
    // one. So linkdir is both a directory and a link.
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
  // The mask has to admit every entry of the fixture, as the count after the loop is compared with
  // the whole map.
  APIRET rc = DosFindFirst(t.Path("*").c_str(), h.Address(), 0x37, &buf, sizeof buf, &c, 1);
  size_t cSeen = 0;
  for (; rc == NO_ERROR; rc = DosFindNext(h.Get(), &buf, sizeof buf, &c), ++cSeen) {
    SCOPED_TRACE(buf.achName);
    // Must come before the lookup with [], which would add an unknown name to the map with empty
    // values and change the size compared at the end.
    ASSERT_TRUE(want.count(buf.achName));
    const Want& w = want[buf.achName];
    EXPECT_EQ(buf.fLink, w.fLink);
    // Before the query the read-only bit is left out on both sides, so a search may deliver it or
    // not. After the query the attributes must match exactly.
    EXPECT_EQ(buf.attrFile & ~FILE_READONLY, w.attr & ~FILE_READONLY);
    ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
    EXPECT_EQ(buf.attrFile, w.attr);
    std::string strName = buf.achName;
    // Directories report no size; a dangling link reports its own data, the
    // length of its text.
    std::map<std::string, uint64_t> sizes = {
        {"plain", 4}, {"linkfile", 4}, {"d", 0}, {"linkdir", 0}, {"dangle", strlen("nowhere")}};
    // Only names listed in sizes are checked; the others, such as the fifo, pass without a size
    // check.
    if (sizes.count(strName)) {
      EXPECT_EQ(buf.cbFile, sizes[strName]);
    }
  }
  // Unknown names have already failed above, so a smaller count here means that the search left an
  // entry out.
  EXPECT_EQ(cSeen, want.size());
}

TEST(DosFind, SizesAreSixtyFourBit) {
  TempTree t;
  int fd = open(t.Path("big").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB and 3 bytes is 5368709123. Cut to 32 bits it would read 1073741827, so a narrow size
  // field anywhere on the way shows up.
  const uint64_t cb = (5ull << 30) + 3;
  // Sets the length without writing data. The result is kept so that the descriptor is closed
  // before the test may skip.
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
  struct tm tm = {};
  // tm_year counts from 1900 and tm_mon from 0, so the fields below mean 3 February 2001, 04:05:07
  // local time.
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  // Leaves it to mktime to find out whether summer time applies.
  tm.tm_isdst = -1;
  struct timespec ts[2];
  ts[0].tv_sec = 86400 * 365;  // 1971: beyond the packed range
  ts[0].tv_nsec = 0;
  // Taken from local fields, so the packed values expected below hold in whatever time zone the
  // test runs.
  ts[1].tv_sec = mktime(&tm);
  ts[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, t.Path("f").c_str(), ts, 0), 0);
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("f").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
  // The packed year counts from 1980: 2001 gives 21. The month counts from 1, unlike tm_mon.
  EXPECT_EQ(buf.fdateLastWrite.year, 21);
  EXPECT_EQ(buf.fdateLastWrite.month, 2);
  EXPECT_EQ(buf.fdateLastWrite.day, 3);
  EXPECT_EQ(buf.ftimeLastWrite.hours, 4);
  EXPECT_EQ(buf.ftimeLastWrite.minutes, 5);
  // Seconds are packed in steps of two, so 7 becomes 3 and the odd second is lost. tLastWrite,
  // checked next, still has it.
  EXPECT_EQ(buf.ftimeLastWrite.twosecs, 3);
  // To the second: the wall clock's fields counted like UTC seconds.
  struct tm tmUtc = tm;
  EXPECT_EQ(buf.tLastWrite, timegm(&tmUtc));
  // 1971 lies before the first packed year. Date, time and tLastAccess are expected to be zero
  // together, not wrapped into some later year.
  EXPECT_EQ(buf.fdateLastAccess.year + buf.fdateLastAccess.month + buf.fdateLastAccess.day, 0);
  EXPECT_EQ(buf.tLastAccess, 0);
  EXPECT_EQ(buf.ftimeLastAccess.hours + buf.ftimeLastAccess.minutes, 0);
  // Created just now where the file system knows; otherwise all zero.
  if (buf.fdateCreation.year != 0) {
    EXPECT_GE(buf.fdateCreation.year + 1980, 2020);
  }
}

// Entries one after the other that share some stamps and not others, each
// kind of stamp with its own: every entry gets its own moments.
TEST(DosFind, EachEntryGetsItsOwnStamps) {
  TempTree t;
  // The moments lie 10000000 seconds apart, about 115 days, so their packed days differ in every
  // time zone. Neighbouring rows repeat one stamp and change the other (a and b share the access
  // time, b and c the write time), so a value wrongly carried over from the entry before would
  // show.
  const time_t t1 = 1700000000, t2 = 1710000000, t3 = 1720000000;
  struct Case {
    const char* pszName;
    time_t tAccess;
    time_t tWrite;
  } cases[] = {{"a", t1, t1}, {"b", t1, t2}, {"c", t3, t2}, {"d", t3, t3}, {"e", t2, t1}};
  for (const Case& c : cases) {
    t.Add({c.pszName});
    struct timespec ts[2] = {{c.tAccess, 0}, {c.tWrite, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.Path(c.pszName).c_str(), ts, 0), 0);
  }
  // The moment as the wall clock's seconds, and its packed day.
  auto wall = [](time_t tMoment) {
    struct tm tm;
    EXPECT_NE(localtime_r(&tMoment, &tm), nullptr);
    // Adding the offset gives a count that reads as local time when taken as UTC. One hour east,
    // 1700000000 becomes 1700003600.
    return tMoment + tm.tm_gmtoff;
  };
  auto day = [](time_t tMoment) {
    struct tm tm;
    EXPECT_NE(localtime_r(&tMoment, &tm), nullptr);
    // tm_year counts from 1900 and the packed year from 1980, hence the 80. The day 14 November
    // 2023 gives 431114.
    return (tm.tm_year - 80) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  };
  auto packedDay = [](const FDATE& date) {
    return date.year * 10000 + date.month * 100 + date.day;
  };
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG cFound = 1;
  APIRET rc = DosFindFirst(t.Path("?").c_str(), h.Address(), 0, &buf, sizeof buf, &cFound, 1);
  // Walks the table and the search side by side, which relies on entries coming in byte order, a
  // to e. The check of rc at the top covers DosFindFirst in the first round and the DosFindNext of
  // the round before in the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_EQ(rc, NO_ERROR);
    ASSERT_STREQ(buf.achName, c.pszName);
    ASSERT_EQ(DosQueryFindInfo(&buf), NO_ERROR);
    EXPECT_EQ(buf.tLastAccess, wall(c.tAccess));
    EXPECT_EQ(buf.tLastWrite, wall(c.tWrite));
    EXPECT_EQ(packedDay(buf.fdateLastAccess), day(c.tAccess));
    EXPECT_EQ(packedDay(buf.fdateLastWrite), day(c.tWrite));
    rc = DosFindNext(h.Get(), &buf, sizeof buf, &cFound);
  }
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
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
  // The first entry is already in buf and has to be saved before DosFindNext overwrites it.
  std::vector<std::string> vSeen = {buf.achName};
  while (DosFindNext(h.Get(), &buf, sizeof buf, &c) == NO_ERROR) vSeen.push_back(buf.achName);
  std::sort(vSeen.begin(), vSeen.end());
  EXPECT_EQ(Join(vSeen), "a b c");
  // Another pass over the same listing: the directory is not read again.
  APIRET rc = DosFindRestart(h.Get(), "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &buf, sizeof buf, &c);
  // "sub" was in the listing all along and only the first mask held it back. "late2" is a
  // directory too, but was created after the reading, so the next call must find the end.
  ASSERT_EQ(rc, NO_ERROR);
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
  // The search has already read its listing, so the names are still in it when the files go.
  for (const char* psz : {"a", "b", "c", "d"}) unlink(t.Path(psz).c_str());
  // Where the listing gives the kind, the names come without a stat and
  // the data asked for later is reported gone; otherwise the search's own
  // stat already skips them.
  while (DosFindNext(h.Get(), &buf, sizeof buf, &c) == NO_ERROR) {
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
  DosFindFirst(t.Path("*").c_str(), top.Address(), FILE_DIRECTORY, &buf, sizeof buf, &c, 1);
  // The handle is what the searches below need, so it is checked and not the return code.
  // HDIR_CREATE is the value of a handle that holds no search.
  ASSERT_NE(top.Get(), HDIR_CREATE);
  FindHandle sub;
  EXPECT_EQ(DosFindFirstIn(top.Get(), "real", "*", sub.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  EXPECT_STREQ(buf.achName, "x");
  // Emptied before it is used again, so that the check for HDIR_CREATE below speaks about the
  // failed search alone.
  sub.Close();
  APIRET rc = DosFindFirstIn(top.Get(), "link", "*", sub.Address(), 0, &buf, sizeof buf, &c, 1);
  // Both codes are refusals to follow: Linux reports a link opened without following as ELOOP, or
  // as ENOTDIR when a directory was demanded.
  EXPECT_TRUE(rc == ELOOP || rc == ENOTDIR) << rc;
  EXPECT_EQ(sub.Get(), HDIR_CREATE);
  // A link typed as the directory part is the user's choice and is followed.
  EXPECT_EQ(Join(Find(t.Path("link/*"), 0)), "x");
}

TEST(DosFind, EverySearchClosesItsDescriptor) {
  TempTree t;
  t.Add({"a", "d/b"});
  // Counted after the tree is built, so that only descriptors opened by the searches can change
  // the number.
  const int cBefore = CountOpenFds();
  {
    Find(t.Path("*"), 0x37);          // entries found
    Find(t.Path("nomatch*"), 0x37);  // listing read, nothing found
    Find(t.Path("missing/*"), 0, ENOENT);  // no directory
    FindHandle h;
    FILEFINDBUF3 buf;
    ULONG c = 1;
    DosFindFirst(t.Path("zzz").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1);
    ASSERT_NE(h.Get(), HDIR_CREATE);  // kept for another pass
    // The one extra descriptor belongs to h. The three searches before it must have released
    // theirs when their helper returned. The end of the block then closes h, and the count has to
    // fall back.
    EXPECT_EQ(CountOpenFds(), cBefore + 1);
  }
  EXPECT_EQ(CountOpenFds(), cBefore);
}

TEST(DosFind, DescriptorsAreCloseOnExec) {
  TempTree t;
  t.Add({"a"});
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  ASSERT_EQ(DosFindFirst(t.Path("*").c_str(), h.Address(), 0, &buf, sizeof buf, &c, 1), 0u);
  // The search hands out its directory descriptor in the buffer, so the flag can be read from it
  // directly.
  EXPECT_TRUE(fcntl(buf.iDirFd, F_GETFD) & FD_CLOEXEC);
  HFILE hf;
  std::string strPath;
  ASSERT_EQ(DosCreateTempFile(&strPath, &hf), NO_ERROR);
  EXPECT_TRUE(fcntl(hf, F_GETFD) & FD_CLOEXEC);
  DosClose(hf);
  // The file lies in the directory for temporary files and not in the tree, so the test removes it
  // itself.
  DosDelete(strPath.c_str());
}

}  // namespace
