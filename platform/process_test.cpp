#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

// Runs each test in a fresh temporary directory, with a PATH that holds the
// system's directories only.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cwd_.Entered()); }

  xqtest::TempTree tree_;
  xqtest::ScopedCurrentDir cwd_{tree_.Root()};
  xqtest::ScopedEnv path_{"PATH", "/usr/local/bin:/usr/bin:/bin"};
};

TEST_F(ProcessTest, ShellRunsTheLineInTheCurrentDirectoryAndReportsItsStatus) {
  struct Case {
    std::string strLine;
    long lStatus;
  };
  const Case aCases[] = {
      {"echo hi > out; exit 7", 7},
      // Never read as an option of the shell.
      {"-v", 127},
      {"+x", 127},
      {"kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strLine);
    long lStatus = -99;
    EXPECT_EQ(NO_ERROR, ProcShell(c.strLine, ProcStdin::Inherit, &lStatus));
    EXPECT_EQ(c.lStatus, lStatus);
  }
  EXPECT_EQ("hi\n", tree_.Read("out"));
}

TEST_F(ProcessTest, DirectStartKeepsEachWordWhole) {
  long lStatus = -1;
  ASSERT_EQ(NO_ERROR, ProcSpawn({"sh", "-c", "printf '[%s]' \"$@\" > out", "sh", "a b", "",
                                 "'q'", "$HOME;*"},
                                ProcStdin::Inherit, &lStatus));
  EXPECT_EQ(0, lStatus);
  EXPECT_EQ("[a b][]['q'][$HOME;*]", tree_.Read("out"));
}

TEST_F(ProcessTest, DirectStartFailuresAreReportedNotRun) {
  tree_.WriteWithMode("noshebang", "echo ran > ran-noshebang\n", 0755);
  tree_.WriteWithMode("notexec", "#!/bin/sh\necho ran > ran-notexec\n", 0644);
  struct Case {
    std::string strName;
    APIRET rc;
  };
  const Case aCases[] = {
      {"xq-no-such-program", ENOENT},
      {"./xq-no-such-program", ENOENT},
      {"./notexec", EACCES},
      {"./noshebang", ENOEXEC},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strName);
    EXPECT_EQ(c.rc, ProcSpawn({c.strName}, ProcStdin::Inherit, nullptr));
  }
  EXPECT_FALSE(tree_.Exists("ran-noshebang"));
  EXPECT_FALSE(tree_.Exists("ran-notexec"));
  EXPECT_EQ(EINVAL, ProcSpawn({}, ProcStdin::Inherit, nullptr));
}

TEST_F(ProcessTest, AProgramPlantedInTheCurrentDirectoryRunsOnlyByPath) {
  tree_.WriteWithMode("planted", "#!/bin/sh\necho ran >> ran\n", 0755);
  EXPECT_EQ(ENOENT, ProcSpawn({"planted"}, ProcStdin::Inherit, nullptr));
  EXPECT_FALSE(tree_.Exists("ran"));
  EXPECT_EQ(NO_ERROR, ProcSpawn({"./planted"}, ProcStdin::Inherit, nullptr));
  EXPECT_EQ("ran\n", tree_.Read("ran"));
}

TEST_F(ProcessTest, StandardInputModeGivesChildrenDevNull) {
  EXPECT_EQ(NO_ERROR, ProcShell("readlink /proc/self/fd/0 > fd0", ProcStdin::DevNull, nullptr));
  EXPECT_EQ("/dev/null\n", tree_.Read("fd0"));
}

// The mask of ignored signals of a child, as the kernel reports it.
unsigned long ChildIgnored(xqtest::TempTree& tree) {
  EXPECT_EQ(NO_ERROR, ProcShell("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status > ign",
                                ProcStdin::Inherit, nullptr));
  return std::strtoul(tree.Read("ign").c_str(), nullptr, 16);
}

TEST_F(ProcessTest, ChildrenGetInterruptsAndBrokenPipesAtTheirDefault) {
  struct sigaction saIgnore {}, saOldPipe {};
  saIgnore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &saIgnore, &saOldPipe);
  unsigned long ulIgnored = ChildIgnored(tree_);
  sigaction(SIGPIPE, &saOldPipe, nullptr);
  auto bit = [](int iSig) { return 1UL << (iSig - 1); };
  EXPECT_EQ(0UL, ulIgnored & (bit(SIGINT) | bit(SIGQUIT) | bit(SIGPIPE))) << std::hex << ulIgnored;
}

TEST_F(ProcessTest, InterruptsSentToXqWhileAChildRunsAreTheChilds) {
  long lStatus = -1;
  // Whether they reach the child through the terminal or through xq, a
  // child that ignores them goes on, and so does xq.
  EXPECT_EQ(NO_ERROR, ProcShell("trap '' INT QUIT; kill -INT $PPID; kill -QUIT $PPID; exit 3",
                                ProcStdin::Inherit, &lStatus));
  EXPECT_EQ(3, lStatus);
  // The handling in force before the child ran is back.
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(SIG_DFL, sa.sa_handler);
}

// What a file holds, read by descriptor from its start.
std::string Content(HFILE hf, const xqtest::TempTree& tree) {
  const std::string strCopy = tree.Path("copy");
  HFILE hfCopy = open(strCopy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_EQ(NO_ERROR, DosWriteContentTo(hf, hfCopy));
  close(hfCopy);
  return tree.Read("copy");
}

// A child started without waiting, through the shell or directly, and what
// it must leave behind.
struct StartCase {
  bool fDirect;
  std::vector<std::string> vCmd;
  long lStatus;
  std::string strOut, strErr;
  APIRET rcStart = NO_ERROR;  // of a start that fails

  APIRET Start(const ProcPlace& place, pid_t* ppid) const {
    return fDirect ? ProcStartSpawn(vCmd, place, ppid) : ProcStartShell(vCmd[0], place, ppid);
  }
};

TEST_F(ProcessTest, StartedChildrenRunSideBySideInTheirOwnPlace) {
  tree_.Add({"sub/"});
  DirHandle dir;
  ASSERT_EQ(NO_ERROR, dir.Open("sub"));
  using Case = StartCase;
  const Case aCases[] = {
      {false, {"pwd; echo to err >&2; exit 3"}, 3, tree_.Path("sub") + "\n", "to err\n"},
      {true, {"sh", "-c", "pwd; echo also >&2"}, 0, tree_.Path("sub") + "\n", "also\n"},
      {true, {"readlink", "/proc/self/fd/0"}, 0, "/dev/null\n", ""},
  };
  struct Started {
    pid_t pid = 0;
    HFILE hfOut = -1, hfErr = -1;
  };
  std::vector<Started> vStarted(std::size(aCases));
  // All started before any is waited for.
  for (size_t i = 0; i < std::size(aCases); ++i) {
    ASSERT_EQ(NO_ERROR, DosCreateUnnamedTempFile(&vStarted[i].hfOut));
    ASSERT_EQ(NO_ERROR, DosCreateUnnamedTempFile(&vStarted[i].hfErr));
    ProcPlace place(ProcStdin::DevNull);
    place.fdDir = dir.Descriptor();
    place.hfOut = vStarted[i].hfOut;
    place.hfErr = vStarted[i].hfErr;
    ASSERT_EQ(NO_ERROR, aCases[i].Start(place, &vStarted[i].pid));
  }
  EXPECT_EQ(tree_.Root(), DosQueryCurrentDir());
  for (size_t cLeft = std::size(aCases); cLeft > 0; --cLeft) {
    pid_t pid = 0;
    long lStatus = -99;
    ASSERT_EQ(NO_ERROR, ProcWaitStarted(true, &pid, &lStatus));
    size_t i = 0;
    while (i < vStarted.size() && vStarted[i].pid != pid) ++i;
    ASSERT_LT(i, vStarted.size());
    const Case& c = aCases[i];
    SCOPED_TRACE(c.vCmd.back());
    EXPECT_EQ(c.lStatus, lStatus);
    EXPECT_EQ(c.strOut, Content(vStarted[i].hfOut, tree_));
    EXPECT_EQ(c.strErr, Content(vStarted[i].hfErr, tree_));
    close(vStarted[i].hfOut);
    close(vStarted[i].hfErr);
  }
  pid_t pid = 0;
  EXPECT_EQ(static_cast<APIRET>(ECHILD), ProcWaitStarted(false, &pid, nullptr));
}

// Ends the start threads when it goes, whatever the test's outcome.
struct StartThreads {
  explicit StartThreads(ULONG c) : rc(ProcBeginStartThreads(c)) {}
  ~StartThreads() { ProcEndStartThreads(); }
  StartThreads(const StartThreads&) = delete;
  StartThreads& operator=(const StartThreads&) = delete;
  const APIRET rc;
};

TEST_F(ProcessTest, StartThreadsStartSideBySideAndTellEachEndOrFailureUnderItsSlot) {
  tree_.Add({"sub/"});
  DirHandle dir;
  ASSERT_EQ(NO_ERROR, dir.Open("sub"));
  using Case = StartCase;
  const Case aCases[] = {
      {false, {"pwd; echo to err >&2; exit 3"}, 3, tree_.Path("sub") + "\n", "to err\n"},
      {true, {"sh", "-c", "pwd; echo also >&2; kill -TERM $$"}, 128 + SIGTERM,
       tree_.Path("sub") + "\n", "also\n"},
      {true, {"readlink", "/proc/self/fd/0"}, 0, "/dev/null\n", ""},
      // The threads block every signal; their children must not.
      {true, {"grep", "^SigBlk", "/proc/self/status"}, 0, "SigBlk:\t0000000000000000\n", ""},
      {true, {"no-such-program-here"}, 0, "", "", static_cast<APIRET>(ENOENT)},
  };
  constexpr ULONG cSlots = std::size(aCases);
  StartThreads threads(cSlots);
  ASSERT_EQ(NO_ERROR, threads.rc);
  std::vector<HFILE> vhfOut(cSlots), vhfErr(cSlots);
  for (size_t i = 0; i < cSlots; ++i) {
    ASSERT_EQ(NO_ERROR, DosCreateUnnamedTempFile(&vhfOut[i]));
    ASSERT_EQ(NO_ERROR, DosCreateUnnamedTempFile(&vhfErr[i]));
    ProcPlace place(ProcStdin::DevNull);
    place.fdDir = dir.Descriptor();
    place.hfOut = vhfOut[i];
    place.hfErr = vhfErr[i];
    place.iStartSlot = static_cast<int>(i);
    pid_t pid = 0;
    ASSERT_EQ(NO_ERROR, aCases[i].Start(place, &pid));
    EXPECT_EQ(kProcStartUnderWay, pid);
    // One start at a time in a slot.
    if (i == 0) {
      EXPECT_EQ(static_cast<APIRET>(EBUSY), ProcStartShell("true", place, &pid));
    }
  }
  std::vector<bool> vfSeen(cSlots);
  for (size_t cLeft = cSlots; cLeft > 0; --cLeft) {
    ProcStartedEnd end;
    ASSERT_EQ(NO_ERROR, ProcWaitStartedEnd(true, &end));
    ASSERT_GE(end.iSlot, 0);
    ASSERT_LT(end.iSlot, static_cast<int>(cSlots));
    const size_t i = static_cast<size_t>(end.iSlot);
    const Case& c = aCases[i];
    SCOPED_TRACE(c.vCmd.back());
    EXPECT_FALSE(vfSeen[i]) << "told twice";
    vfSeen[i] = true;
    EXPECT_EQ(c.rcStart, end.rcStart);
    EXPECT_EQ(c.rcStart != NO_ERROR, end.pid == 0);
    EXPECT_EQ(c.lStatus, end.lStatus);
    EXPECT_EQ(c.strOut, Content(vhfOut[i], tree_));
    EXPECT_EQ(c.strErr, Content(vhfErr[i], tree_));
    close(vhfOut[i]);
    close(vhfErr[i]);
  }
  ProcStartedEnd end;
  EXPECT_EQ(static_cast<APIRET>(ECHILD), ProcWaitStartedEnd(false, &end));
  // A slot is free again once its end has been told.
  pid_t pid = 0;
  ProcPlace place(ProcStdin::DevNull);
  place.iStartSlot = 0;
  ASSERT_EQ(NO_ERROR, ProcStartSpawn({"true"}, place, &pid));
  ASSERT_EQ(NO_ERROR, ProcWaitStartedEnd(true, &end));
  EXPECT_EQ(0, end.iSlot);
  EXPECT_NE(0, end.pid);
}

TEST_F(ProcessTest, AnInterruptWhileStartedChildrenRunHoldsTheNextStartUntilTheyEnd) {
  pid_t pid = 0;
  // The child ignores it, whether it comes from a terminal or from xq.
  ASSERT_EQ(NO_ERROR, ProcStartShell("trap '' INT; kill -INT $PPID; touch sent; exit 5",
                                     ProcStdin::Inherit, &pid));
  while (!tree_.Exists("sent")) usleep(1000);
  pid_t pidNone = 0;
  EXPECT_EQ(static_cast<APIRET>(EINTR), ProcStartShell("touch ran", ProcStdin::Inherit, &pidNone));
  long lStatus = -1;
  pid_t pidDone = 0;
  ASSERT_EQ(NO_ERROR, ProcWaitStarted(true, &pidDone, &lStatus));
  EXPECT_EQ(pid, pidDone);
  EXPECT_EQ(5, lStatus);
  // Its fate known, the run goes on.
  ASSERT_EQ(NO_ERROR, ProcStartShell("touch ran", ProcStdin::Inherit, &pid));
  ASSERT_EQ(NO_ERROR, ProcWaitStarted(true, &pidDone, &lStatus));
  EXPECT_EQ(0, lStatus);
  EXPECT_TRUE(tree_.Exists("ran"));
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(SIG_DFL, sa.sa_handler);
}

// Death tests: the clean-ups must run before xq ends by the signal.
std::string g_strMarker;
void RemoveMarker() { unlink(g_strMarker.c_str()); }

class ProcessDeathTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    tree_.Write("marker", "");
    g_strMarker = tree_.Path("marker");
  }
  // Runs strLine through the shell in a child process of the test, which
  // must end by iSig with the clean-up done.
  void ExpectShellLineEndsXqBy(const std::string& strLine, int iSig) {
    tree_.Write("marker", "");
    EXPECT_EXIT(
        {
          InstallSignalCleanup(RemoveMarker);
          ProcShell(strLine, ProcStdin::Inherit, nullptr);
          std::_Exit(0);
        },
        testing::KilledBySignal(iSig), "");
    EXPECT_FALSE(tree_.Exists("marker"));
  }
};

TEST_F(ProcessDeathTest, AChildKilledByAnInterruptEndsTheRunBySameSignal) {
  struct Case {
    std::string strLine;
    int iSig;
  };
  const Case aCases[] = {{"kill -INT $$", SIGINT}, {"kill -QUIT $$", SIGQUIT}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strLine);
    ExpectShellLineEndsXqBy(c.strLine, c.iSig);
  }
}

TEST_F(ProcessDeathTest, SignalsReachingXqCleanUpAndEndBySameSignal) {
  for (int iSig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(iSig);
    tree_.Write("marker", "");
    EXPECT_EXIT(
        {
          InstallSignalCleanup(RemoveMarker);
          raise(iSig);
          std::_Exit(0);
        },
        testing::KilledBySignal(iSig), "");
    EXPECT_FALSE(tree_.Exists("marker"));
  }
}

// A process that is there and not merely waiting to be reaped.
bool Running(const std::string& strPid) {
  std::ifstream f("/proc/" + strPid + "/stat");
  std::string strStat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t pos = strStat.rfind(") ");
  return pos != std::string::npos && strStat.at(pos + 2) != 'Z';
}

TEST_F(ProcessDeathTest, AStopReachingXqWhileAChildRunsStopsTheChildFirst) {
  struct Case {
    std::string strLine;
    int iSig;
  };
  const Case aCases[] = {
      {"echo $$ > pid; kill -TERM $PPID; exec sleep 30", SIGTERM},
      // Ignoring it earns a short grace, then the child is killed.
      {"echo $$ > pid; trap '' HUP; kill -HUP $PPID; exec sleep 30", SIGHUP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strLine);
    ExpectShellLineEndsXqBy(c.strLine, c.iSig);
    std::string strPid = tree_.Read("pid");
    ASSERT_FALSE(strPid.empty());
    strPid.pop_back();
    EXPECT_FALSE(Running(strPid)) << strPid;
  }
}

TEST_F(ProcessDeathTest, AStopReachingXqStopsTheChildrenOfTheStartThreadsToo) {
  // Forked by hand, not as a death test: one waits for every holder of its
  // pipe, which a surviving child would hold for as long as it sleeps.
  const pid_t pidXq = fork();
  ASSERT_GE(pidXq, 0);
  if (pidXq == 0) {
    InstallSignalCleanup(RemoveMarker);
    if (ProcBeginStartThreads(2) != NO_ERROR) std::_Exit(3);
    for (int i = 0; i < 2; ++i) {
      ProcPlace place(ProcStdin::DevNull);
      place.iStartSlot = i;
      pid_t pid = 0;
      // Named once whole: the test reads it as soon as it is there.
      const std::string strName = "pid" + std::to_string(i);
      const std::string strLine =
          "echo $$ > " + strName + ".new; mv " + strName + ".new " + strName + "; exec sleep 30";
      if (ProcStartShell(strLine, place, &pid) != NO_ERROR) std::_Exit(4);
    }
    while (!tree_.Exists("pid0") || !tree_.Exists("pid1")) usleep(1000);
    raise(SIGTERM);
    std::_Exit(0);
  }
  int iStatus = 0;
  ASSERT_EQ(pidXq, waitpid(pidXq, &iStatus, 0));
  EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGTERM) << iStatus;
  EXPECT_FALSE(tree_.Exists("marker"));
  for (const char* pszName : {"pid0", "pid1"}) {
    std::string strPid = tree_.Read(pszName);
    ASSERT_FALSE(strPid.empty()) << pszName;
    strPid.pop_back();
    EXPECT_FALSE(Running(strPid)) << strPid;
    kill(std::stoi(strPid), SIGKILL);  // should the stop have missed it
  }
}

// Whoever started xq may have had SIGCHLD ignored, which children inherit:
// the system would then reap them, and their statuses, and the wake-up of a
// wait for them, would be lost.
TEST_F(ProcessDeathTest, ChildStatusesAreKnownWhenSigchldWasIgnoredAtStart) {
  const pid_t pidXq = fork();
  ASSERT_GE(pidXq, 0);
  if (pidXq == 0) {
    signal(SIGCHLD, SIG_IGN);
    InstallSignalCleanup(RemoveMarker);
    long lStatus = -1;
    if (ProcShell("exit 3", ProcStdin::Inherit, &lStatus) != NO_ERROR || lStatus != 3)
      std::_Exit(10);
    if (ProcBeginStartThreads(1) != NO_ERROR) std::_Exit(11);
    ProcPlace place(ProcStdin::Inherit);
    place.iStartSlot = 0;
    pid_t pid = 0;
    if (ProcStartShell("sleep 0.2; exit 4", place, &pid) != NO_ERROR) std::_Exit(12);
    ProcStartedEnd end;
    if (ProcWaitStartedEnd(true, &end) != NO_ERROR || end.lStatus != 4) std::_Exit(13);
    std::_Exit(0);
  }
  int iStatus = 0;
  ASSERT_EQ(pidXq, waitpid(pidXq, &iStatus, 0));
  EXPECT_TRUE(WIFEXITED(iStatus)) << iStatus;
  EXPECT_EQ(0, WEXITSTATUS(iStatus));
}

TEST_F(ProcessDeathTest, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        InstallSignalCleanup(RemoveMarker);
        raise(SIGHUP);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(tree_.Exists("marker"));
}

}  // namespace
