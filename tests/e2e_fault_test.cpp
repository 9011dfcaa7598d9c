// End-to-end runs of the built binary under faults: a script that cannot be
// created, written or saved, an error stream that cannot be opened, a tree
// changed under the walk by someone else, and directories too large to hold
// twice in memory.
#include <dirent.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

mode_t ModeOf(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A tree with TMPDIR of its own (tmp/) and a work directory (w/) of files
// whose commands would leave a mark ("touch @n.ran") if they ran.
class E2eFault : public testing::Test {
 protected:
  void SetUp() override { t_.Add({"tmp/", "w/a.txt", "w/sub/b.txt"}, "1"); }

  RunOptions In() const { return xqtest::InTreeWithOwnTmp(t_, "w"); }
  // No command of the run left its mark, and no script or copy of one is
  // left in the temporary directory or beside the save name.
  void ExpectNothingRanAndNothingLeft() const {
    EXPECT_FALSE(t_.Exists("w/a.txt.ran"));
    EXPECT_FALSE(t_.Exists("w/sub/b.txt.ran"));
    EXPECT_TRUE(Entries(t_.Path("tmp")).empty());
    for (const std::string& strName : Entries(t_.Path("w")))
      EXPECT_NE(0u, strName.rfind(".xq-", 0)) << strName;
  }

  TempTree t_;
};

// The script, or a job's output file, is created before anything is
// worked: when TEMP names no place for it, the run ends at once with the
// system's code, says so in xq's voice naming TEMP and the way out, runs
// nothing and leaves an earlier saved script as it was. An ERROR_OUTPUT that
// names an existing file is never written; the status still tells what went
// wrong.
TEST_F(E2eFault, AScriptThatCannotBeCreatedEndsTheRunBeforeAnyCommand) {
  t_.Add({"ro/"});
  chmod(t_.Path("ro").c_str(), 0555);
  t_.Write("w/save.sh", "old\n");
  t_.Write("errors.log", "earlier\n");
  struct Case {
    std::string strTemp;  // relative to the tree
    int iStatus;
    const char* pszMessage;
  } cases[] = {
      {"missing", ENOENT, "No such file or directory"},
      {"w/a.txt", ENOTDIR, "Not a directory"},
      {"ro", EACCES, "Permission denied"},
  };
  struct Mode {
    const char* pszArg;
    const char* pszAction;
  } modes[] = {
      {"+b", "cannot create the script"},
      {"w=save.sh", "cannot create the script"},
      {"j=2", "cannot hold the output of a command"},
  };
  for (const Case& c : cases) {
    for (const Mode& m : modes) {
      for (bool fErrorOutput : {false, true}) {
        SCOPED_TRACE(c.strTemp + " " + m.pszArg + (fErrorOutput ? " ERROR_OUTPUT" : ""));
        RunOptions o = Unprivileged(In());
        o.env.push_back("TEMP=" + t_.Path(c.strTemp));
        if (fErrorOutput) o.env.push_back("ERROR_OUTPUT=" + t_.Path("errors.log"));
        RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", m.pszArg}, o);
        EXPECT_EQ(c.iStatus, r.status) << r.err;
        EXPECT_EQ("", r.out);  // no summary
        if (fErrorOutput) {
          EXPECT_EQ("Failure To Open Error Stream: " + t_.Path("errors.log") + "\n", r.err);
        } else {
          EXPECT_EQ("xq: TEMP=" + t_.Path(c.strTemp) + ": " + m.pszAction + ": " + c.pszMessage +
                        "; set TEMP to a directory xq can write to\n",
                    r.err);
        }
        ExpectNothingRanAndNothingLeft();
        EXPECT_EQ("old\n", t_.Read("w/save.sh"));
        EXPECT_EQ("earlier\n", t_.Read("errors.log"));
      }
    }
  }
}

// Without TEMP and TMP the variable named is TMPDIR, the one users set.
TEST_F(E2eFault, ATemporaryDirectoryThatFailsIsNamedByTheVariableThatChoseIt) {
  RunOptions o = In();
  o.env = {"TMPDIR=" + t_.Path("missing")};
  RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", "j=2"}, o);
  EXPECT_EQ(ENOENT, r.status) << r.err;
  EXPECT_EQ("xq: TMPDIR=" + t_.Path("missing") +
                ": cannot hold the output of a command: No such file or directory; set TMPDIR to "
                "a directory xq can write to\n",
            r.err);
  ExpectNothingRanAndNothingLeft();
}

// A save name where no file can be: the script was complete, so the run is
// over when the save fails; the message names the file as typed (never the
// temporary script it was copied from), and the old file, if any, stays as
// it was.
TEST_F(E2eFault, ASaveThatFailsKeepsTheOldFileAndLeavesNoCopy) {
  t_.Add({"w/dir/", "w/locked/"});
  t_.Write("w/locked/save.sh", "old\n");
  chmod(t_.Path("w/locked").c_str(), 0555);
  struct Case {
    const char* pszSave;
    int iStatus;
    std::string strErr;
  } cases[] = {
      // A directory is refused before the walk.
      {"dir", 255, "xq: w=dir: is a directory; the script needs a file name\n"},
      {"dir/", 255, "xq: w=dir/: is a directory; the script needs a file name\n"},
      {"a.txt/save.sh", ENOTDIR, "xq: a.txt/save.sh: cannot write: Not a directory\n"},
      {"locked/save.sh", EACCES, "xq: locked/save.sh: cannot write: Permission denied\n"},
      {"/nonexistent/x.sh", ENOENT, "xq: /nonexistent/x.sh: cannot write: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszSave);
    RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", std::string("w=") + c.pszSave},
                        Unprivileged(In()));
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.strErr, r.err);
    ExpectNothingRanAndNothingLeft();
    EXPECT_TRUE(Entries(t_.Path("w/dir")).empty());
    EXPECT_EQ("1", t_.Read("w/a.txt"));
  }
  EXPECT_EQ("old\n", t_.Read("w/locked/save.sh"));
  EXPECT_EQ((std::vector<std::string>{"save.sh"}), Entries(t_.Path("w/locked")));
}

// The script's shell cannot be started (no process may be made, as under a
// limit of processes): said in xq's voice, naming the shell, so that it does
// not read as a command's message; the run fails, and nothing of it ran.
TEST_F(E2eFault, AScriptWhoseShellCannotStartIsSaidInXqsVoice) {
  // The limit binds only a user other than root: root runs xq as nobody,
  // who must be able to walk the tree and write the script, and to reach
  // the binary (a copy in the tree: the build may lie in a private directory).
  for (const char* pszDir : {"", "tmp", "w", "w/sub"}) chmod(t_.Path(pszDir).c_str(), 0777);
  std::vector<std::string> vNoProcesses = {"/usr/bin/prlimit", "--nproc=0", "--"};
  std::string strBinary;
  if (geteuid() == 0) {
    vNoProcesses.insert(vNoProcesses.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"});
    strBinary = t_.Path("xq");
    ASSERT_TRUE(std::filesystem::copy_file(XqBinary(), strBinary));
    ASSERT_EQ(0, chmod(strBinary.c_str(), 0755));
  }
  struct Case {
    const char* pszVerbosity;
    const char* pszErr;
  } cases[] = {
      {"v=2", "xq: /bin/sh: cannot start: Resource temporarily unavailable\n"},
      {"v=0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszVerbosity);
    RunOptions o = In();
    o.wrapper = vNoProcesses;
    o.binary = strBinary;
    // A sanitized build's leak check needs a process of its own at the end,
    // which the limit refuses it.
    o.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", "+b", c.pszVerbosity}, o);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ(c.pszErr, r.err);
    ExpectNothingRanAndNothingLeft();
  }
}

// A saved script replaces the old one whole and keeps its permissions: one
// made executable stays so, one kept private stays private.
TEST_F(E2eFault, ASavedScriptKeepsTheModeOfTheFileItReplaces) {
  for (mode_t mode : {0700, 0600, 0755}) {
    SCOPED_TRACE(mode);
    t_.Write("w/save.sh", "old\n");
    ASSERT_EQ(0, chmod(t_.Path("w/save.sh").c_str(), mode));
    RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", "w=save.sh"}, In());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(mode, ModeOf(t_.Path("w/save.sh")));
    EXPECT_EQ(0u, t_.Read("w/save.sh").rfind("#!/bin/sh\n", 0));
    ExpectNothingRanAndNothingLeft();
  }
  // Kept executable, it runs as a program and does the work.
  ASSERT_EQ(0, system(("cd " + t_.Path("tmp") + " && ../w/save.sh").c_str()));
  EXPECT_TRUE(t_.Exists("w/a.txt.ran"));
  EXPECT_TRUE(t_.Exists("w/sub/b.txt.ran"));
}

// A script that grows past what the file system takes: the write fails
// (with the size limit: EFBIG; it must not end xq by SIGXFSZ), the run ends
// with that code, the half-written script is neither run nor saved, and it
// is removed.
TEST_F(E2eFault, AScriptThatCannotBeWrittenWholeIsNeitherRunNorSaved) {
  // Commands long enough that the script passes the limit part of the way
  // through the walk, after some of its blocks were written.
  std::vector<std::string> vFiles;
  for (int i = 0; i < 40; ++i) vFiles.push_back("w/many/f" + std::to_string(i) + ".txt");
  t_.Add(vFiles, "1");
  const std::string strTemplate = "touch @n.ran # " + std::string(8000, 'x');
  t_.Write("w/save.sh", "old\n");
  struct Case {
    rlim_t cbLimit;
    const char* pszMode;
  } cases[] = {
      {0, "+b"},  // not even the first line
      {0, "w=save.sh"},
      {100 * 1000, "+b"},  // a block past the first
      {100 * 1000, "w=save.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cbLimit) + " " + c.pszMode);
    RunResult r;
    {
      ScopedLimit limit(RLIMIT_FSIZE, c.cbLimit);
      r = RunXq({strTemplate, "*.txt", "+s", c.pszMode}, In());
    }
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(EFBIG, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(" File too large\n")) << r.err;
    ExpectNothingRanAndNothingLeft();
    for (const std::string& strFile : vFiles) EXPECT_FALSE(t_.Exists(strFile + ".ran"));
    EXPECT_EQ("old\n", t_.Read("w/save.sh"));
  }
}

// Starts xq in dir with the items of the file strInput as its standard
// input, its own output thrown away, TMPDIR tmp of the tree.
pid_t StartXq(const TempTree& t, const std::string& strDir, const std::string& strInput,
              const std::vector<std::string>& vArgs) {
  std::vector<std::string> vArgv = {XqBinary()};
  vArgv.insert(vArgv.end(), vArgs.begin(), vArgs.end());
  std::vector<char*> vpsz;
  for (std::string& str : vArgv) vpsz.push_back(str.data());
  vpsz.push_back(nullptr);
  const std::string strTmp = t.Path("tmp");
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fdIn = open(strInput.c_str(), O_RDONLY);
  int fdNull = open("/dev/null", O_WRONLY);
  if (fdIn < 0 || fdNull < 0 || chdir(strDir.c_str()) != 0) _exit(126);
  dup2(fdIn, STDIN_FILENO);
  dup2(fdNull, STDOUT_FILENO);
  dup2(fdNull, STDERR_FILENO);
  setenv("TMPDIR", strTmp.c_str(), 1);
  for (const char* psz : {"TEMP", "TMP", "ERROR_OUTPUT"}) unsetenv(psz);
  execv(vpsz[0], vpsz.data());
  _exit(127);
}

// The names in a directory that begin with ".xq-": a save's copy.
std::vector<std::string> SaveCopies(const std::string& strDir) {
  std::vector<std::string> v;
  for (const std::string& strName : Entries(strDir)) {
    if (strName.rfind(".xq-", 0) == 0) v.push_back(strName);
  }
  return v;
}

// SIGTERM while a save writes its copy beside the target: xq is stopped the
// moment the copy appears (the directory is watched), then terminated. The
// copy must go, and the target must be the old script or, where the stop
// came at the rename itself or after it, the whole new one. What is
// asserted holds wherever the stop found the save.
TEST_F(E2eFault, ASignalDuringASaveLeavesNoCopyAndTheOldTarget) {
  // Enough items for a script of some megabytes: the copy takes a while.
  std::string strItems;
  for (int i = 0; i < 100000; ++i) strItems += "item-" + std::to_string(i) + "\n";
  t_.Write("items", strItems);
  RunOptions o = In();
  o.input = strItems;
  const RunResult preview = RunXq({"echo @n", "w=-", "v=0"}, o);
  ASSERT_EQ(0, preview.status) << preview.err;
  int cCaught = 0;
  for (int iRound = 0; iRound < 3; ++iRound) {
    SCOPED_TRACE(iRound);
    t_.Write("w/save.sh", "old\n");
    const int fdWatch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(fdWatch, 0);
    ASSERT_GE(inotify_add_watch(fdWatch, t_.Path("w").c_str(), IN_CREATE), 0);
    const pid_t pid = StartXq(t_, t_.Path("w"), t_.Path("items"), {"echo @n", "w=save.sh", "v=0"});
    ASSERT_GT(pid, 0);
    const int fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(fdPid, 0);
    // Until the copy appears, or xq has ended without one.
    bool fCopyMade = false;
    while (!fCopyMade) {
      pollfd afd[2] = {{fdWatch, POLLIN, 0}, {fdPid, POLLIN, 0}};
      ASSERT_GT(poll(afd, 2, -1), 0);
      if (afd[0].revents & POLLIN) {
        alignas(inotify_event) char ach[4096];
        const ssize_t cb = read(fdWatch, ach, sizeof ach);
        for (ssize_t i = 0; i < cb;) {
          const auto* pev = reinterpret_cast<const inotify_event*>(ach + i);
          if (pev->len > 0 && std::string(pev->name).rfind(".xq-", 0) == 0) fCopyMade = true;
          i += static_cast<ssize_t>(sizeof(inotify_event) + pev->len);
        }
      } else if (afd[1].revents & POLLIN) {
        break;
      }
    }
    close(fdWatch);
    close(fdPid);
    kill(pid, SIGSTOP);
    const bool fCaught = !SaveCopies(t_.Path("w")).empty();
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    int iStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
    EXPECT_TRUE(SaveCopies(t_.Path("w")).empty());
    EXPECT_TRUE(Entries(t_.Path("tmp")).empty());
    // The old script, or (stopped at the rename itself) the whole new one.
    const std::string strSaved = t_.Read("w/save.sh");
    EXPECT_TRUE(strSaved == "old\n" || strSaved == preview.out) << strSaved.size();
    if (fCaught) {
      ++cCaught;
      EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGTERM) << iStatus;
    }
  }
  RecordProperty("stopped_while_copying", cCaught);
}

}  // namespace

namespace {

// Every entry under a directory, by path relative to it, with its own
// modification time (links not followed).
void Snapshot(const std::string& strDir, const std::string& strRel,
              std::map<std::string, long long>* pmap) {
  for (const std::string& strName : Entries(strDir)) {
    std::string strPath = strDir + "/" + strName;
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0) continue;
    (*pmap)[strRel + strName] = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    if (S_ISDIR(st.st_mode)) Snapshot(strPath, strRel + strName + "/", pmap);
  }
}

// Swaps, in a loop until killed, the directory "d" of the tree with the
// link "l" to the outside directory, and each file "k/xN.txt" with the link
// "k/xN.lnk" to the outside file of that name: each name is by turns the
// real entry, missing, and a link leading out of the tree.
pid_t StartSwapping(const std::string& strTree, int cFiles) {
  std::vector<std::string> v = {strTree + "/d", strTree + "/d.hold", strTree + "/l"};
  for (int i = 0; i < cFiles; ++i) {
    std::string strBase = strTree + "/k/x" + std::to_string(i);
    v.insert(v.end(), {strBase + ".txt", strBase + ".hold", strBase + ".lnk"});
  }
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child makes system calls only.
  // All links in, then all real entries back: each name is a link for about
  // half of the time.
  for (;;) {
    for (size_t i = 0; i < v.size(); i += 3) {
      rename(v[i].c_str(), v[i + 1].c_str());
      rename(v[i + 2].c_str(), v[i].c_str());
    }
    for (size_t i = 0; i < v.size(); i += 3) {
      rename(v[i].c_str(), v[i + 2].c_str());
      rename(v[i + 1].c_str(), v[i].c_str());
    }
  }
}

// The walk enters each directory by the descriptor it listed it with, never
// through a link, and runs each command there: with directories and files
// swapped for links that lead out of the tree while it walks, every command
// runs inside the tree and nothing outside is touched. Whether a swap met
// the walk at the wrong moment is up to the scheduler; what is asserted
// holds either way.
TEST(E2eRace, LinksSwappedInWhileTheTreeIsWalkedNeverLeadACommandOutOfIt) {
  TempTree t;
  constexpr int kFiles = 10;
  std::vector<std::string> vInside, vOutside = {"outside/e/"};
  for (int i = 0; i < kFiles; ++i) {
    std::string strN = std::to_string(i);
    vInside.insert(vInside.end(), {"tree/s/s" + strN + ".txt", "tree/d/f" + strN + ".txt",
                                   "tree/d/e/g" + strN + ".txt", "tree/k/x" + strN + ".txt"});
    vOutside.insert(vOutside.end(), {"outside/s" + strN + ".txt", "outside/f" + strN + ".txt",
                                     "outside/e/g" + strN + ".txt", "outside/x" + strN + ".txt"});
  }
  t.Add(vInside, "in");
  t.Add(vOutside, "out");
  ASSERT_EQ(0, symlink("../outside", t.Path("tree/l").c_str()));
  for (int i = 0; i < kFiles; ++i) {
    std::string strN = std::to_string(i);
    ASSERT_EQ(0, symlink(("../../outside/x" + strN + ".txt").c_str(),
                         t.Path("tree/k/x" + strN + ".lnk").c_str()));
  }
  // Old enough that a touch shows in the time stamps.
  for (const std::string& strRel : vOutside) {
    const struct timespec ats[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, t.Path(strRel).c_str(), ats, AT_SYMLINK_NOFOLLOW);
  }
  std::map<std::string, long long> mapBefore, mapAfter;
  Snapshot(t.Path("outside"), "", &mapBefore);

  const std::string strTree = t.Path("tree");
  RunOptions o;
  o.cwd = strTree;
  o.closeStdin = true;
  pid_t pidSwapper = StartSwapping(strTree, kFiles);
  ASSERT_GT(pidSwapper, 0);
  std::vector<RunResult> vRuns;
  for (int i = 0; i < 3; ++i) vRuns.push_back(RunXq({"pwd -P; touch -h @f", "*.txt", "+s"}, o));
  kill(pidSwapper, SIGKILL);
  waitpid(pidSwapper, nullptr, 0);

  Snapshot(t.Path("outside"), "", &mapAfter);
  EXPECT_EQ(mapBefore, mapAfter);
  for (const RunResult& r : vRuns) {
    EXPECT_EQ(0, r.signal);
    EXPECT_LE(r.status, 1) << r.err;
    int cStable = 0;
    for (const std::string& strLine : xqtest::CommandLinesOf(r.out)) {
      EXPECT_EQ(0u, (strLine + "/").rfind(strTree + "/", 0)) << strLine;
      cStable += strLine == strTree + "/s";
    }
    // The untouched part of the tree is worked whole: the walk did run.
    EXPECT_EQ(kFiles, cStable);
  }
}

// Restores an environment variable at the end of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* pszName, const std::string& strValue) : strName_(pszName) {
    const char* psz = getenv(pszName);
    if (psz) strOld_ = psz;
    fHad_ = psz != nullptr;
    setenv(pszName, strValue.c_str(), 1);
  }
  ~ScopedEnv() {
    if (fHad_)
      setenv(strName_.c_str(), strOld_.c_str(), 1);
    else
      unsetenv(strName_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string strName_, strOld_;
  bool fHad_ = false;
};

// A file system in memory when there is one to use: two hundred thousand
// entries are made and removed several times faster there than on a disk.
std::string ScratchParent() {
  const char* pszShm = "/dev/shm";
  struct statfs sfs;
  constexpr long kTmpfsMagic = 0x01021994;
  if (statfs(pszShm, &sfs) == 0 && sfs.f_type == kTmpfsMagic && access(pszShm, W_OK) == 0)
    return pszShm;
  const char* pszTmp = getenv("TMPDIR");
  return pszTmp && *pszTmp ? pszTmp : "/tmp";
}

// The name of entry i: six digits, then filler to 10 bytes, or to 255 (the
// longest a name can be) for every tenth.
std::string BigName(int i) {
  char ach[8];
  snprintf(ach, sizeof ach, "%06d", i);
  return std::string(ach) + std::string(i % 10 == 0 ? 249 : 4, 'n');
}

// One directory of 200,000 entries, a tenth of them with names of 255
// bytes: each is worked exactly once, and the walk's memory stays far below
// what a copy per entry would take.
TEST(E2eLarge, TwoHundredThousandEntriesInOneDirectoryAreEachWorkedOnce) {
  constexpr int kEntries = 200000;
  std::unique_ptr<TempTree> pt;
  {
    ScopedEnv env("TMPDIR", ScratchParent());
    pt = std::make_unique<TempTree>();
  }
  TempTree& t = *pt;
  t.Add({"big/", "tmp/"});
  int fdBig = open(t.Path("big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fdBig, 0);
  for (int i = 0; i < kEntries; ++i) {
    int fd = openat(fdBig, BigName(i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << i << ": " << strerror(errno);
    close(fd);
  }
  close(fdBig);

  RunOptions o;
  o.cwd = t.Root();
  o.closeStdin = true;
  o.env = {"TMPDIR=" + t.Path("tmp")};
  o.unset = {"TEMP", "TMP"};
  RunResult r = RunXq({"echo @n", "big/*", "w=save.sh"}, o);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("save.sh Saved\nTotal Files 200,000 Total Bytes 0\n", r.out);

  std::vector<int> vCount(kEntries, 0);
  int cOther = 0;
  FILE* pf = fopen(t.Path("save.sh").c_str(), "r");
  ASSERT_NE(nullptr, pf);
  char* pszLine = nullptr;
  size_t cbLine = 0;
  ssize_t cch;
  while ((cch = getline(&pszLine, &cbLine, pf)) > 0) {
    std::string strLine(pszLine, static_cast<size_t>(cch));
    const std::string strStart = "/bin/sh -c -- 'echo ";
    if (strLine.rfind(strStart, 0) != 0) continue;
    // The names are plain: each stands in its line as typed.
    std::string strName =
        strLine.substr(strStart.size(), strLine.size() - strStart.size() - 2);
    int i = atoi(strName.substr(0, 6).c_str());
    if (i >= 0 && i < kEntries && strName == BigName(i))
      ++vCount[i];
    else
      ++cOther;
  }
  free(pszLine);
  fclose(pf);
  EXPECT_EQ(0, cOther);
  int cWrong = 0;
  for (int i = 0; i < kEntries; ++i) cWrong += vCount[i] != 1;
  EXPECT_EQ(0, cWrong);

#if !defined(__SANITIZE_ADDRESS__)
  // The names alone are 7 MB; a copy of each per entry, or a leak per
  // command, would pass the bound.
  struct rusage ru;
  ASSERT_EQ(0, getrusage(RUSAGE_CHILDREN, &ru));
  EXPECT_LT(ru.ru_maxrss, 64 * 1024) << "peak KB";
  std::printf("peak KB %ld\n", ru.ru_maxrss);
#endif
}

}  // namespace
