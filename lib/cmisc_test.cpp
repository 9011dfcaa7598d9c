/*
 * Walks small real directory trees with ForEachFile and checks what the callback is handed, in
 * which order and from which current directory. The fixture builds a tree, steps into its root and
 * steps back afterwards, so the specifications are relative to that root. Callbacks append to a
 * record passed as the walker's pData, which grows from walk to walk unless a test clears it. The
 * current directory belongs to the whole process, so the tests rely on a walk returning to where
 * it began. The last tests cover chDriveDir and the banner.
 */
#include "lib/cmisc.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using xqtest::TempTree;

using xqtest::CountOpenFds;
using xqtest::ScopedWithoutDacOverride;

// One call of the callback, copied while it runs: the walker's record is valid only during the
// call, and the current directory may change after it.
struct Seen {
  std::string strPath;  // prefix + name
  std::string strCwd;   // current directory during the call
  // Open descriptors during the call; 0 from callbacks that do not count them.
  int cFds;
};

struct Recorder {
  std::vector<Seen> v;
  APIRET rcReturn = 0;  // what the callback answers
  std::vector<std::string> Paths() const {
    std::vector<std::string> r;
    for (const Seen& s : v) r.push_back(s.strPath);
    return r;
  }
  std::vector<std::string> Sorted() const {
    std::vector<std::string> r = Paths();
    std::sort(r.begin(), r.end());
    return r;
  }
  // Returns the size of the list when str is not in it, so a result equal to v.size() means "never
  // seen".
  size_t IndexOf(const std::string& str) const {
    std::vector<std::string> r = Paths();
    return std::find(r.begin(), r.end(), str) - r.begin();
  }
};

// Reads the entry without a null test, so it serves only walks without FF_ENDOFDIR; RecordWithEnds
// and RecordUntil take the null entry.
APIRET Record(PFILEFINDBUF3 pFile, PCSZ pszDirectory, PVOID pData) {
  auto* pRec = static_cast<Recorder*>(pData);
  pRec->v.push_back({std::string(pszDirectory) + pFile->achName, DosQueryCurrentDir(), CountOpenFds()});
  return pRec->rcReturn;
}

// A final line end adds no extra element, but empty lines count: "a\n\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& str) {
  std::vector<std::string> v;
  std::istringstream in(str);
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

// A tree with files at three levels, a directory whose name begins with
// ".", a hidden file, and a link to a directory.
class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    t.Add({"top/a.txt", "top/b.dat", "top/.h.txt", "top/sub1/c.txt", "top/sub1/deep/d.txt",
           "top/sub2/e.txt", "top/.cfg/f.txt"});
    // The link's target is relative to the link's own directory, so it leads to top/sub2.
    ASSERT_EQ(symlink("sub2", t.Path("top/link").c_str()), 0);
    // The way back must be opened before the current directory changes, as "." would otherwise
    // name the tree's root.
    ASSERT_EQ(back.Open("."), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir(t.Root().c_str()), NO_ERROR);
  }
  // Returns by descriptor, wherever the test ended up, and before the members, the tree among
  // them, are destroyed.
  void TearDown() override { ASSERT_EQ(back.Enter(), NO_ERROR); }
  TempTree t;
  DirHandle back;
  Recorder rec;
};

TEST_F(Walk, WithoutChangeDirPrefixesCarryTheDirectory) {
  APIRET rc = ForEachFile(Record, "top/*.txt", 0, FF_SUBDIRS, &rec);
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  // A directory's entries before its subdirectories', depth first, each in
  // byte order of the names; hidden entries neither worked nor entered.
  EXPECT_EQ(rec.Paths(), (std::vector<std::string>{"top/a.txt", "top/sub1/c.txt",
                                                   "top/sub1/deep/d.txt", "top/sub2/e.txt"}));
  for (const Seen& s : rec.v) EXPECT_EQ(s.strCwd, t.Root()) << s.strPath;
}

TEST_F(Walk, HiddenEntriesAreWorkedAndEnteredOnlyWhenTheMaskHoldsTheHiddenBit) {
  t.Add({"top/.cfg/.inner/g.txt", "top/sub1/.x.txt"});
  // The same walk with and without FF_CHANGEDIR must visit the same files in the same order; only
  // the prefix and the current directory differ.
  for (ULONG fOptions : {0ul, static_cast<unsigned long>(FF_CHANGEDIR)}) {
    rec.v.clear();
    ForEachFile(Record, "top/*.txt", FILE_HIDDEN, FF_SUBDIRS | fOptions, &rec);
    const bool fChange = fOptions != 0;
    // "." sorts before the letters, so .h.txt comes before a.txt and .cfg is walked before sub1.
    // Within .cfg its own f.txt still precedes what lies in .inner.
    std::vector<std::string> want = {"top/.h.txt",      "top/a.txt",          "top/.cfg/f.txt",
                                     "top/.cfg/.inner/g.txt", "top/sub1/.x.txt", "top/sub1/c.txt",
                                     "top/sub1/deep/d.txt",   "top/sub2/e.txt"};
    ASSERT_EQ(rec.v.size(), want.size()) << "options " << fOptions;
    for (size_t i = 0; i < want.size(); ++i) {
      // Splits the expected path: "top/sub1/c.txt" becomes the name "c.txt", seen from top/sub1
      // under FF_CHANGEDIR.
      size_t iSlash = want[i].rfind('/');
      // Under FF_CHANGEDIR the name alone, in its own directory.
      EXPECT_EQ(rec.v[i].strPath, fChange ? want[i].substr(iSlash + 1) : want[i]);
      EXPECT_EQ(rec.v[i].strCwd, fChange ? t.Path(want[i].substr(0, iSlash)) : t.Root());
    }
  }
}

TEST_F(Walk, ChangeDirMakesEachDirectoryCurrentAndReturns) {
  ForEachFile(Record, "top/*.txt", 0, FF_SUBDIRS | FF_CHANGEDIR, &rec);
  // Keyed by the bare name, which works because the visible .txt files of the tree all have
  // different names.
  std::map<std::string, std::string> want = {{"a.txt", "top"},
                                             {"c.txt", "top/sub1"},
                                             {"d.txt", "top/sub1/deep"},
                                             {"e.txt", "top/sub2"}};
  ASSERT_EQ(rec.v.size(), want.size());
  for (const Seen& s : rec.v) {
    // Checked before the lookup below, since operator[] would add an unknown name with an empty
    // directory.
    ASSERT_TRUE(want.count(s.strPath)) << s.strPath;  // the prefix is empty
    EXPECT_EQ(s.strCwd, t.Path(want[s.strPath]));
  }
  EXPECT_EQ(DosQueryCurrentDir(), t.Root());
  // Without a directory part and without subdirectories nothing changes.
  ASSERT_EQ(DosSetCurrentDir("top"), NO_ERROR);
  rec.v.clear();
  // A specification without a directory part gives the walker nothing to enter, so the callback
  // runs in top and there is nothing to return from.
  ForEachFile(Record, "*.txt", 0, FF_CHANGEDIR, &rec);
  ASSERT_EQ(rec.v.size(), 1u);
  EXPECT_EQ(rec.v[0].strCwd, t.Path("top"));
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("top"));
}

// The end of each directory's entries comes after its last entry and before
// any subdirectory's, while that directory is still current; only on request.
APIRET RecordWithEnds(PFILEFINDBUF3 pFile, PCSZ pszDirectory, PVOID pData) {
  if (pFile != nullptr) return Record(pFile, pszDirectory, pData);
  static_cast<Recorder*>(pData)->v.push_back({"END", DosQueryCurrentDir(), 0});
  return 0;
}

TEST_F(Walk, EndOfDirectoryComesWhileItIsCurrent) {
  ForEachFile(RecordWithEnds, "top/*.txt", 0, FF_SUBDIRS | FF_CHANGEDIR | FF_ENDOFDIR, &rec);
  // One end per directory walked (top, sub1, deep, sub2), each right after
  // the entries seen in the same directory.
  std::vector<std::string> vEnds;
  for (size_t i = 0; i < rec.v.size(); ++i) {
    if (rec.v[i].strPath != "END") continue;
    // Cuts off the tree's root, leaving "/top" or "/top/sub1".
    vEnds.push_back(rec.v[i].strCwd.substr(t.Root().size()));
    ASSERT_GT(i, 0u);
    // The record before an end must come from the same directory and the one after it from
    // another. An end that came late, after a subdirectory's entries, would break the first check.
    EXPECT_EQ(rec.v[i - 1].strCwd, rec.v[i].strCwd) << "end of " << rec.v[i].strCwd;
    if (i + 1 < rec.v.size()) {
      EXPECT_NE(rec.v[i + 1].strCwd, rec.v[i].strCwd);
    }
  }
  std::sort(vEnds.begin(), vEnds.end());
  EXPECT_EQ(vEnds, (std::vector<std::string>{"/top", "/top/sub1", "/top/sub1/deep", "/top/sub2"}));
  // Without the bit the callback never sees a null entry.
  rec.v.clear();
  ForEachFile(Record, "top/*.txt", 0, FF_SUBDIRS | FF_CHANGEDIR, &rec);
  EXPECT_EQ(rec.v.size(), 4u);
}

TEST_F(Walk, SuccessiveRelativeWalksStartFromTheSameDirectory) {
  ForEachFile(Record, "top/sub1/*.txt", 0, FF_CHANGEDIR, &rec);
  // This relative path would be looked for below top/sub1 if the first walk had not returned to
  // the root.
  ForEachFile(Record, "top/sub2/*.txt", 0, FF_CHANGEDIR, &rec);
  EXPECT_EQ(rec.Paths(), (std::vector<std::string>{"c.txt", "e.txt"}));
  EXPECT_EQ(rec.v[1].strCwd, t.Path("top/sub2"));
}

TEST_F(Walk, TraceShowsEverySpecificationWalked) {
  struct Case {
    const char* pszSpec;
    ULONG fOptions;
    std::vector<std::string> vWant;  // sorted
  } cases[] = {
      {"top/*.txt",
       FF_SUBDIRS | FF_TRACE,
       {"ForEachFile: top/*.txt", "ForEachFile: top/sub1/*.txt", "ForEachFile: top/sub1/deep/*.txt",
        "ForEachFile: top/sub2/*.txt"}},
      {"top/*.txt",
       FF_SUBDIRS | FF_CHANGEDIR | FF_TRACE,
       {"ForEachFile: deep/*.txt", "ForEachFile: sub1/*.txt", "ForEachFile: sub2/*.txt",
        "ForEachFile: top/*.txt"}},
      // The empty name part is carried on.
      {"top/",
       FF_SUBDIRS | FF_TRACE,
       {"ForEachFile: top/", "ForEachFile: top/sub1/", "ForEachFile: top/sub1/deep/",
        "ForEachFile: top/sub2/"}},
      {"top/*.txt", FF_SUBDIRS, {}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    ForEachFile(Record, c.pszSpec, 0, c.fOptions, &rec);
    std::vector<std::string> v = Lines(testing::internal::GetCapturedStdout());
    // The top specification must be the first line traced; this is looked at before sorting loses
    // the order.
    if (!v.empty()) {
      EXPECT_EQ(v.front(), std::string("ForEachFile: ") + c.pszSpec);
    }
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, c.vWant) << c.pszSpec << " options " << c.fOptions;
  }
}

TEST_F(Walk, EmptyNamePartFindsEveryEntryTheMaskAdmits) {
  // FILE_DIRECTORY admits directories as well as files, and the link to one is listed with them.
  // The hidden .h.txt and .cfg stay out, as the mask lacks FILE_HIDDEN.
  ForEachFile(Record, "top/", FILE_DIRECTORY, 0, &rec);
  EXPECT_EQ(rec.Sorted(), (std::vector<std::string>{"top/a.txt", "top/b.dat", "top/link",
                                                    "top/sub1", "top/sub2"}));
  rec.v.clear();
  ASSERT_EQ(DosSetCurrentDir("top/sub1"), NO_ERROR);
  // With no directory part the prefixes start at the subdirectory's name: "deep/d.txt", without a
  // leading "./".
  ForEachFile(Record, "", 0, FF_SUBDIRS, &rec);
  EXPECT_EQ(rec.Sorted(), (std::vector<std::string>{"c.txt", "deep/d.txt"}));
}

TEST_F(Walk, NonzeroCallbackEndsOnlyThisDirectorysEntries) {
  rec.rcReturn = 7;
  // Without FF_SUBDIRS the callback's 7 is the walk's own result, and b.dat is not handed over
  // after a.txt.
  EXPECT_EQ(ForEachFile(Record, "top/*", 0, 0, &rec), 7u);
  EXPECT_EQ(rec.v.size(), 1u);
  rec.v.clear();
  // With FF_SUBDIRS the 7 is not passed on: the result is the status that ended the top level's
  // subdirectory search, ERROR_NO_MORE_FILES.
  EXPECT_EQ(ForEachFile(Record, "top/*", 0, FF_SUBDIRS, &rec), ERROR_NO_MORE_FILES);
  // One entry from each of top, sub1, deep and sub2.
  EXPECT_EQ(rec.v.size(), 4u);
}

// Ends the walk at the entry named in pData's strEndAt (or at the end of its
// directory, "END"), recording as Record does.
struct Ender {
  Recorder rec;
  std::string strEndAt;
};

// Compares after recording, so the entry that ends the walk is the last one in the list. A null
// entry is recorded as "END" and can end the walk too.
APIRET RecordUntil(PFILEFINDBUF3 pFile, PCSZ pszDirectory, PVOID pData) {
  auto* pEnder = static_cast<Ender*>(pData);
  const std::string strPath = pFile ? std::string(pszDirectory) + pFile->achName : "END";
  pEnder->rec.v.push_back({strPath, DosQueryCurrentDir(), 0});
  return strPath == pEnder->strEndAt ? FF_ENDWALK : 0;
}

TEST_F(Walk, EndWalkStopsEverythingAndReturnsToTheStart) {
  struct Case {
    const char* pszEndAt;
    ULONG fOptions;
    const char* pszSeen;  // in order, the last one answered FF_ENDWALK
  } cases[] = {
      // Walked depth first: top's own entries, then sub1, deep, sub2.
      {"top/a.txt", FF_SUBDIRS, "top/a.txt"},
      {"top/sub1/c.txt", FF_SUBDIRS, "top/a.txt top/sub1/c.txt"},
      {"c.txt", FF_SUBDIRS | FF_CHANGEDIR, "a.txt c.txt"},
      {"c.txt", FF_SUBDIRS | FF_CHANGEDIR | FF_ENDOFDIR, "a.txt END c.txt"},
      // At the end of the top directory: no subdirectory is walked.
      {"END", FF_SUBDIRS | FF_CHANGEDIR | FF_ENDOFDIR, "a.txt END"},
  };
  for (const Case& c : cases) {
    Ender ender{{}, c.pszEndAt};
    testing::internal::CaptureStdout();
    // FF_TRACE is added to each case so that the captured lines tell how many directories were
    // read.
    EXPECT_EQ(ForEachFile(RecordUntil, "top/*.txt", 0, c.fOptions | FF_TRACE, &ender), FF_ENDWALK)
        << c.pszEndAt;
    const std::vector<std::string> vTrace = Lines(testing::internal::GetCapturedStdout());
    std::string strSeen;
    for (const std::string& str : ender.rec.Paths()) strSeen += (strSeen.empty() ? "" : " ") + str;
    EXPECT_EQ(strSeen, c.pszSeen) << c.pszEndAt;
    // No directory is read after the end: its trace line would show.
    const bool fDeep = std::string(c.pszSeen).find("c.txt") != std::string::npos;
    // Reaching c.txt takes two directories, top and sub1. The other cases end within top, so only
    // its line may appear.
    EXPECT_EQ(vTrace.size(), fDeep ? 2u : 1u) << c.pszEndAt;
    EXPECT_EQ(DosQueryCurrentDir(), t.Root()) << c.pszEndAt;
  }
}

TEST_F(Walk, NothingFoundIsSilent) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ForEachFile(Record, "top/*.none", 0, 0, &rec), ERROR_NO_MORE_FILES);
  // The missing directory gives its own error as the result, but without a pfnError nothing is
  // told about it, and no directory was entered that would need a return.
  EXPECT_EQ(ForEachFile(Record, "missing/*", 0, FF_SUBDIRS | FF_CHANGEDIR, &rec),
            static_cast<APIRET>(ENOENT));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(rec.v.empty());
  EXPECT_EQ(DosQueryCurrentDir(), t.Root());
}

TEST_F(Walk, LinkedDirectoryIsEnteredOnlyWhenTyped) {
  // sub2 is reached once, by its own name; top/link is not entered.
  ForEachFile(Record, "top/e.txt", 0, FF_SUBDIRS, &rec);
  EXPECT_EQ(rec.Paths(), (std::vector<std::string>{"top/sub2/e.txt"}));
  rec.v.clear();
  // A link in the typed directory part is followed, and the current directory then shows as its
  // target, top/sub2.
  ForEachFile(Record, "top/link/e.txt", 0, FF_CHANGEDIR, &rec);
  ASSERT_EQ(rec.Paths(), (std::vector<std::string>{"e.txt"}));
  EXPECT_EQ(rec.v[0].strCwd, t.Path("top/sub2"));
}

TEST_F(Walk, EachDirectoryIsReadOnce) {
  // A directory created while the entries are handed over is not in the
  // listing, and so not walked.
  struct Ctx {
    Recorder rec;
    std::string strNew;
  } ctx{{}, t.Path("top/late")};
  // The lambda captures nothing, as it must to convert to a plain function pointer; the context
  // travels through pData.
  auto fn = [](PFILEFINDBUF3 p, PCSZ pszDir, PVOID pv) -> APIRET {
    auto* pc = static_cast<Ctx*>(pv);
    // From the second call on the directory exists and mkdir fails, which does no harm: one
    // creation while top is being handed over is enough.
    mkdir(pc->strNew.c_str(), 0755);
    close(open((pc->strNew + "/z.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return Record(p, pszDir, &pc->rec);
  };
  ForEachFile(fn, "top/*.txt", 0, FF_SUBDIRS, &ctx);
  EXPECT_EQ(ctx.rec.IndexOf("top/late/z.txt"), ctx.rec.v.size());
}

TEST_F(Walk, OneDescriptorPerLevelAndNoneLeft) {
  // Counted after SetUp, so the fixture's own way back is already included.
  const int cBefore = CountOpenFds();
  for (ULONG fOptions : {FF_SUBDIRS, FF_SUBDIRS | FF_CHANGEDIR}) {
    rec.v.clear();
    ForEachFile(Record, "top/*.txt", 0, fOptions, &rec);
    // Every search, and the start directory's descriptor under FF_CHANGEDIR, must be closed when
    // the walk returns.
    EXPECT_EQ(CountOpenFds(), cBefore) << fOptions;
    for (const Seen& s : rec.v) {
      // One search per level down to the entry's directory, and under
      // FF_CHANGEDIR the way back to the start.
      std::string strDir = (fOptions & FF_CHANGEDIR) ? s.strCwd.substr(t.Root().size() + 1) + "/"
                                                     : s.strPath;
      // Each "/" stands for one open level: "top/sub1/deep/d.txt" has three, for the searches of
      // top, sub1 and deep. Under FF_CHANGEDIR the current directory with a "/" added gives the
      // same count.
      int cLevels = static_cast<int>(std::count(strDir.begin(), strDir.end(), '/'));
      EXPECT_EQ(s.cFds, cBefore + cLevels + ((fOptions & FF_CHANGEDIR) ? 1 : 0)) << s.strPath;
    }
  }
}

struct Unread {
  std::vector<std::string> v;
};

// Gives "DIRECTORY: MESSAGE". pData is the one given to ForEachFile, so the callback of such a
// walk gets the Unread too.
void RecordUnread(PCSZ pszDirectory, APIRET rc, PVOID pData) {
  static_cast<Unread*>(pData)->v.push_back(std::string(pszDirectory) + ": " + DosGetMessage(rc));
}

TEST_F(Walk, UnreadableDirectoriesAreReportedAndSkipped) {
  t.Add({"top/noexec/n.txt", "top/noread/r.txt"});
  // Mode 0444 lets a directory be listed but not made current, so noexec fails on entering. Mode
  // 0111 is the reverse, so noread fails on reading.
  ASSERT_EQ(chmod(t.Path("top/noexec").c_str(), 0444), 0);
  ASSERT_EQ(chmod(t.Path("top/noread").c_str(), 0111), 0);
  // Root reads every directory whatever its mode: not while this runs.
  const ScopedWithoutDacOverride unprivileged;
  ASSERT_TRUE(unprivileged.Dropped());
  // Some file systems do not enforce the modes. If noread still opens, the expected errors cannot
  // occur, so the modes are put back and the test is skipped.
  int fdProbe = open(t.Path("top/noread").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdProbe >= 0) {
    close(fdProbe);
    chmod(t.Path("top/noexec").c_str(), 0755);
    chmod(t.Path("top/noread").c_str(), 0755);
    GTEST_SKIP() << "this file system lets every user read every directory";
  }
  // The report shares the callback's pData: it lands between the entries.
  ForEachFile(Record, "top/*.txt", 0, FF_SUBDIRS | FF_CHANGEDIR, &rec,
              [](PCSZ pszDirectory, APIRET rc, PVOID pData) {
                static_cast<Recorder*>(pData)->v.push_back(
                    {std::string("! ") + pszDirectory + ": " + DosGetMessage(rc), "", 0});
              });
  // noexec and noread sort before sub1, so both reports fall between top's own a.txt and sub1's
  // c.txt. The walk goes on after each.
  EXPECT_EQ(rec.Paths(), (std::vector<std::string>{"a.txt", "! top/noexec: Permission denied",
                                                   "! top/noread: Permission denied", "c.txt",
                                                   "d.txt", "e.txt"}));
  EXPECT_EQ(DosQueryCurrentDir(), t.Root());
  // Gives back the permissions that removing the tree's contents needs.
  chmod(t.Path("top/noexec").c_str(), 0755);
  chmod(t.Path("top/noread").c_str(), 0755);
}

TEST_F(Walk, MissingDirectoriesAreReportedByTheirText) {
  struct Case {
    const char* pszSpec;
    const char* pszReport;  // "" for none
  } cases[] = {
      {"nowhere/*.txt", "nowhere: No such file or directory"},
      {"top/a.txt/*.txt", "top/a.txt: Not a directory"},
      {"top/*.none", ""},  // nothing fits: no error
      {"top/", ""},
  };
  for (const Case& c : cases) {
    // With FF_SUBDIRS and FF_CHANGEDIR a failing top directory must still be reported just once,
    // and the current directory must stay put.
    for (ULONG fOptions : {0ul, static_cast<unsigned long>(FF_SUBDIRS | FF_CHANGEDIR)}) {
      Unread unread;
      ForEachFile([](PFILEFINDBUF3, PCSZ, PVOID) -> APIRET { return 0; }, c.pszSpec, 0, fOptions,
                  &unread, RecordUnread);
      std::vector<std::string> want;
      if (*c.pszReport) want.push_back(c.pszReport);
      EXPECT_EQ(unread.v, want) << c.pszSpec << " options " << fOptions;
      EXPECT_EQ(DosQueryCurrentDir(), t.Root());
    }
  }
}

// Removes a tree below a directory descriptor, however deep.
void RemoveBelow(int fdDir) {
  // closedir also closes the descriptor the stream was made from. The duplicate takes that, and
  // fdDir stays usable for the calls below.
  DIR* d = fdopendir(dup(fdDir));
  // The names are gathered first, so that nothing is removed while readdir is still going through
  // the directory. The flag is true for real directories only; a link to one is unlinked, not
  // followed.
  std::vector<std::pair<std::string, bool>> v;
  while (dirent* e = readdir(d)) {
    std::string s = e->d_name;
    if (s != "." && s != "..") v.push_back({s, e->d_type == DT_DIR});
  }
  closedir(d);
  for (const auto& [strName, fDir] : v) {
    if (fDir) {
      int fd = openat(fdDir, strName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      RemoveBelow(fd);
      close(fd);
    }
    // AT_REMOVEDIR removes only an empty directory, so the recursion above has to come first.
    unlinkat(fdDir, strName.c_str(), fDir ? AT_REMOVEDIR : 0);
  }
}

TEST_F(Walk, PathsBeyondPathMaxAreWalked) {
  // 45 levels of 100-character names: 4545 characters, beyond PATH_MAX.
  const std::string strLevel(100, 'n');
  int fd = open("top", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Each level is made from its parent's descriptor, as a single path to the deepest one would be
  // refused for its length. Only one descriptor is held at a time.
  for (int i = 0; i < 45; ++i) {
    ASSERT_EQ(mkdirat(fd, strLevel.c_str(), 0755), 0);
    int fdNext = openat(fd, strLevel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = fdNext;
  }
  close(openat(fd, "bottom.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  close(fd);

  ForEachFile(Record, "top/bottom.txt", 0, FF_SUBDIRS, &rec);
  ASSERT_EQ(rec.v.size(), 1u);
  // 4 for "top/", 45 * 101 for the names with their "/", and 10 for "bottom.txt": 4559 characters
  // in one prefix and name.
  EXPECT_EQ(rec.v[0].strPath.size(), 4 + 45 * 101 + strlen("bottom.txt"));
  rec.v.clear();
  ForEachFile(Record, "top/bottom.txt", 0, FF_SUBDIRS | FF_CHANGEDIR, &rec);
  ASSERT_EQ(rec.Paths(), (std::vector<std::string>{"bottom.txt"}));
  EXPECT_EQ(DosQueryCurrentDir(), t.Root());

  int fdTop = open("top", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Empties top by descriptor here, so that no path beyond PATH_MAX is left in the tree.
  RemoveBelow(fdTop);
  close(fdTop);
}

TEST(ChDriveDir, IgnoresOneTrailingSlash) {
  TempTree t;
  t.Add({"sub/"});
  // This test has no fixture, so it keeps its own way back for the tests that follow.
  DirHandle back;
  ASSERT_EQ(back.Open("."), NO_ERROR);
  EXPECT_TRUE(chDriveDir((t.Path("sub") + "/").c_str()));
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("sub"));
  // A lone "/" must not be stripped, or an empty path would be left.
  EXPECT_TRUE(chDriveDir("/"));
  EXPECT_EQ(DosQueryCurrentDir(), "/");
  // The call still answers TRUE, and the directory remains the one set before.
  EXPECT_TRUE(chDriveDir("/nonexistent/"));  // the failure is not reported
  EXPECT_EQ(DosQueryCurrentDir(), "/");
  ASSERT_EQ(back.Enter(), NO_ERROR);
}

TEST(Banner, SevenLinesWithNameDateAndDescription) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(PublicDomainLogo("XQ", "Do X to all files fitting specification Y", "Jan  2 2026",
                             "10:11:12"),
            7);
  std::string strOut = testing::internal::GetCapturedStdout();
  std::vector<std::string> v = Lines(strOut);
  // The lines printed match the 7 returned, which a caller can use as its count of lines on the
  // screen.
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].compare(0, 2, "XQ"), 0);
  EXPECT_NE(v[0].find("Jan  2 2026"), std::string::npos);
  EXPECT_NE(v[0].find("xq authors"), std::string::npos);
  // The time is passed in but must not show up anywhere in the output.
  EXPECT_EQ(strOut.find("10:11:12"), std::string::npos);
  EXPECT_EQ(v[1], "Do X to all files fitting specification Y");
  EXPECT_FALSE(v[2].empty());
  // The last four lines are empty; together with the three above they make up the seven.
  for (int i = 3; i < 7; ++i) EXPECT_EQ(v[i], "") << i;
}

}  // namespace
