#include "platform/process.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

// Runs each test in a fresh temporary directory, with a PATH that holds the
// system's directories only.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char* psz = getcwd(nullptr, 0);
    strOldDir_ = psz;
    free(psz);
    const char* pszPath = getenv("PATH");
    strOldPath_ = pszPath ? pszPath : "";
    setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    ASSERT_EQ(NO_ERROR, DosSetCurrentDir(tree_.Root().c_str()));
  }
  void TearDown() override {
    setenv("PATH", strOldPath_.c_str(), 1);
    (void)DosSetCurrentDir(strOldDir_.c_str());
  }
  void WriteScript(const std::string& rel, const std::string& text, mode_t mode) {
    tree_.Write(rel, text);
    ASSERT_EQ(0, chmod(tree_.Path(rel).c_str(), mode));
  }

  xqtest::TempTree tree_;
  std::string strOldDir_, strOldPath_;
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
  WriteScript("noshebang", "echo ran > ran-noshebang\n", 0755);
  WriteScript("notexec", "#!/bin/sh\necho ran > ran-notexec\n", 0644);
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
  WriteScript("planted", "#!/bin/sh\necho ran >> ran\n", 0755);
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
};

TEST_F(ProcessDeathTest, AChildKilledByAnInterruptEndsTheRunBySameSignal) {
  struct Case {
    std::string strLine;
    int iSig;
  };
  const Case aCases[] = {{"kill -INT $$", SIGINT}, {"kill -QUIT $$", SIGQUIT}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strLine);
    tree_.Write("marker", "");
    EXPECT_EXIT(
        {
          InstallSignalCleanup(RemoveMarker);
          ProcShell(c.strLine, ProcStdin::Inherit, nullptr);
          std::_Exit(0);
        },
        testing::KilledBySignal(c.iSig), "");
    EXPECT_FALSE(tree_.Exists("marker"));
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
    tree_.Write("marker", "");
    EXPECT_EXIT(
        {
          InstallSignalCleanup(RemoveMarker);
          ProcShell(c.strLine, ProcStdin::Inherit, nullptr);
          std::_Exit(0);
        },
        testing::KilledBySignal(c.iSig), "");
    EXPECT_FALSE(tree_.Exists("marker"));
    std::string strPid = tree_.Read("pid");
    ASSERT_FALSE(strPid.empty());
    strPid.pop_back();
    EXPECT_FALSE(Running(strPid)) << strPid;
  }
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
