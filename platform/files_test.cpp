// Files, messages and the process exit against real temporary directories.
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
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using xqtest::TempTree;

// Every name in the directory, hidden ones too, sorted and joined by blanks.
std::string NamesIn(const std::string& strDir) {
  // The iterator leaves out "." and ".." and promises no order, hence the sort.
  std::vector<std::string> v;
  for (const auto& entry : std::filesystem::directory_iterator(strDir)) {
    v.push_back(entry.path().filename());
  }
  std::sort(v.begin(), v.end());
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(DosFile, OpenActionsFollowTheFlags) {
  TempTree t;
  std::string strName = t.Path("f");
  HFILE hf;
  ULONG ulAction = 0;
  // DosOpen takes the access from the low three bits of this mode and does nothing with the rest.
  const ULONG flRW = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE;
  // In the open flags the low hex digit says what to do with an existing file and the high one
  // whether to create a missing one. So 0x12 creates the file now and truncates it when used again
  // below, while 0x11 opens it with its content kept.
  ASSERT_EQ(DosOpen(strName.c_str(), &hf, &ulAction, 0, 0, 0x12, flRW, nullptr), NO_ERROR);
  EXPECT_EQ(ulAction, FILE_CREATED);
  EXPECT_EQ(DosWrite(hf, "hello", 5, nullptr), NO_ERROR);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
  // Exclusive creation refuses an existing name, also a link planted there.
  EXPECT_EQ(DosOpen(strName.c_str(), &hf, nullptr, 0, 0, OPEN_ACTION_CREATE_IF_NEW, flRW, nullptr),
            static_cast<APIRET>(EEXIST));
  // DosOpen sets the handle to -1 before anything else, so a failed call does not leave the number
  // of the file closed above.
  EXPECT_EQ(hf, -1);
  // The link leads to a missing file. A plain O_CREAT would follow it and create "target"; with
  // O_EXCL the link itself counts as an existing name.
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
  // Without the create action a missing file is reported at once; DosOpen goes round again after
  // ENOENT only when it may create.
  EXPECT_EQ(DosOpen(t.Path("none").c_str(), &hf, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, flRW,
                    nullptr),
            static_cast<APIRET>(ENOENT));
}

TEST(DosFile, ShortWriteIsAnError) {
  HFILE hf;
  // Linux answers every write to this device with ENOSPC, which gives a full disk without filling
  // one.
  ASSERT_EQ(DosOpen("/dev/full", &hf, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_WRITEONLY, nullptr),
            NO_ERROR);
  // Starts at a value that no write here could produce, so the 0 below proves that DosWrite sets
  // the count on failure too.
  ULONG cbDone = 99;
  EXPECT_EQ(DosWrite(hf, "x", 1, &cbDone), static_cast<APIRET>(ENOSPC));
  EXPECT_EQ(cbDone, 0u);
  DosClose(hf);
  // The first close has released the number and nothing is opened in between, so the second must
  // fail.
  EXPECT_EQ(DosClose(hf), static_cast<APIRET>(EBADF));
}

// Why a job's output file may have been cut: its size limit, a full file
// system, or a disk quota with no room for another block; never while the
// file has not filled the room it holds.
TEST(DosFile, RoomVerdictNamesWhatRanOut) {
  using Quota = RoomFacts::Quota;
  constexpr uint64_t kBlock = 4096;
  struct Case {
    const char* pszName;
    // While the size is below the room held, quotas and free blocks are not looked at. Only the
    // size limit is tested earlier, with >=, so a limit of 0 stops even an empty file.
    uint64_t cbSize, cbHeld;
    bool fSizeLimited;
    // A cBlocks of 0 means that the size of the file system is unknown; then a cFreeBlocks of 0
    // does not count as full.
    uint64_t cbSizeLimit, cBlocks, cFreeBlocks;
    // Each row gives bytes used, hard limit, soft limit and whether the grace time is over; a
    // limit of 0 means none. A hard limit needs room for one whole block: 36864 used plus 4096
    // just reaches 40960 and passes, while 40959 plus 4096 goes beyond it. One full quota is
    // enough, wherever it stands in the list.
    std::vector<Quota> vQuotas;
    APIRET rc;
  } cases[] = {
      {"room left", 100, kBlock, false, 0, 1000, 500, {}, NO_ERROR},
      {"room held though all else is full", 100, kBlock, false, 0, 1000, 0,
       {{10 * kBlock, 10 * kBlock, 0, false}}, NO_ERROR},
      {"size limit", 2 * kBlock, 2 * kBlock, true, 2 * kBlock, 1000, 500, {}, EFBIG},
      {"size limit of 0", 0, 0, true, 0, 1000, 500, {}, EFBIG},
      {"file system full", kBlock, kBlock, false, 0, 1000, 0, {}, ENOSPC},
      {"file system of unknown size", kBlock, kBlock, false, 0, 0, 0, {}, NO_ERROR},
      {"at the end of its room, room outside", kBlock, kBlock, false, 0, 1000, 500, {}, NO_ERROR},
      {"owner's hard quota full", kBlock, kBlock, false, 0, 1000, 500,
       {{10 * kBlock, 10 * kBlock, 0, false}}, EDQUOT},
      {"less than a block left", kBlock, kBlock, false, 0, 1000, 500,
       {{10 * kBlock - 1, 10 * kBlock, 0, false}}, EDQUOT},
      {"a block left", kBlock, kBlock, false, 0, 1000, 500,
       {{9 * kBlock, 10 * kBlock, 0, false}}, NO_ERROR},
      {"soft quota passed within grace", kBlock, kBlock, false, 0, 1000, 500,
       {{6 * kBlock, 0, 5 * kBlock, false}}, NO_ERROR},
      {"soft quota passed, grace over", kBlock, kBlock, false, 0, 1000, 500,
       {{6 * kBlock, 0, 5 * kBlock, true}}, EDQUOT},
      {"group's quota full", kBlock, kBlock, false, 0, 1000, 500,
       {{kBlock, 100 * kBlock, 0, false}, {10 * kBlock, 10 * kBlock, 0, false}}, EDQUOT},
      {"quota without limits", kBlock, kBlock, false, 0, 1000, 500,
       {{1000 * kBlock, 0, 0, true}}, NO_ERROR},
  };
  for (const Case& c : cases) {
    RoomFacts facts;
    facts.cbSize = c.cbSize;
    facts.cbHeld = c.cbHeld;
    facts.fSizeLimited = c.fSizeLimited;
    facts.cbSizeLimit = c.cbSizeLimit;
    facts.cBlocks = c.cBlocks;
    facts.cFreeBlocks = c.cFreeBlocks;
    facts.cbBlock = kBlock;
    facts.vQuotas = c.vQuotas;
    EXPECT_EQ(c.rc, DosRoomVerdict(facts)) << c.pszName;
  }
  EXPECT_EQ(DosGetMessage(EDQUOT), "Disk quota exceeded");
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
    // Clears the target left by the row before. In the first round there is none, and the failure
    // does not matter.
    unlink(t.Path("dst").c_str());
    if (c.modeOld != 0) {
      t.Write("dst", "old content");
      ASSERT_EQ(chmod(t.Path("dst").c_str(), c.modeOld), 0);
    }
    // With this mask a new file gets 0666 & ~027 = 0640, as the first row expects. The umask is
    // shared by the whole process and is therefore put back straight after the copy.
    mode_t mask = umask(027);
    EXPECT_EQ(DosCopy(t.Path("src").c_str(), t.Path("dst").c_str(), DCPY_EXISTING), NO_ERROR);
    umask(mask);
    EXPECT_EQ(t.Read("dst"), "new content");
    struct stat st;
    ASSERT_EQ(stat(t.Path("dst").c_str(), &st), 0);
    // Compares the special bits too, which shows that 04755 comes out as 0755. The 0444 row works
    // because a rename needs write permission on the directory, not on the file replaced.
    EXPECT_EQ(st.st_mode & 07777, c.modeNew);
  }
  // A failed copy leaves the old target and no temporary file behind.
  t.Write("dst", "old content");
  // DosCopy creates its hidden copy before it opens the source, so this failure has a file to
  // clean up.
  EXPECT_EQ(DosCopy(t.Path("missing").c_str(), t.Path("dst").c_str(), DCPY_EXISTING),
            static_cast<APIRET>(ENOENT));
  EXPECT_EQ(t.Read("dst"), "old content");
  // Without DCPY_EXISTING the content is copied in full and only the final rename refuses the
  // existing target, so here too a finished copy has to be removed.
  EXPECT_EQ(DosCopy(t.Path("src").c_str(), t.Path("dst").c_str(), 0), static_cast<APIRET>(EEXIST));
  EXPECT_EQ(t.Read("dst"), "old content");
  // NamesIn also lists hidden names, so a ".xq-" file left by either failure would appear here.
  EXPECT_EQ(NamesIn(t.Path("")), "dst src");
}

TEST(DosFile, TempFileGoesWhereTheEnvironmentSays) {
  TempTree t;
  t.Add({"temp/", "tmp/", "tmpdir/"});
  struct Case {
    // A letter is a key into dirs, "" sets the variable to an empty value, and nullptr removes it.
    // DosTempDirectory passes over both of the latter, looks at TEMP, TMP and TMPDIR in this
    // order, and falls back to /tmp.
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
  // "\x01" marks a variable that was not set. An empty string could not, since a variable may be
  // set to an empty value and has to get that back.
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
    // The row for TMPDIR already ends in "/", the others do not. DosCreateTempFile adds one only
    // where it is missing, and the length check below would notice a second.
    if (strDir.back() != '/') strDir += '/';
    SCOPED_TRACE(strPath);
    EXPECT_EQ(strPath.compare(0, strDir.size(), strDir), 0);
    std::string strBase = strPath.substr(strDir.size());
    EXPECT_EQ(strBase.size(), strlen("xq-XXXXXX.sh"));
    EXPECT_EQ(strBase.compare(0, 3, "xq-"), 0);
    EXPECT_EQ(strBase.substr(strBase.size() - 3), ".sh");
    struct stat st;
    ASSERT_EQ(fstat(hf, &st), 0);
    // mkostemps creates the file with 0600, so no other user can read it.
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
  // This code is not an errno value; DosGetMessage answers it before it asks strerror_r.
  EXPECT_EQ(DosGetMessage(ERROR_NO_MORE_FILES), "No more files");
  // Ends at once: no exit handler runs, -1 is 255.
  EXPECT_EXIT(
      {
        atexit([] { fputs("handler ran", stderr); });
        DosExit(EXIT_PROCESS, static_cast<ULONG>(-1));
      },
      ::testing::ExitedWithCode(255), "^$");
}

}  // namespace
