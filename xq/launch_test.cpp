#include "xq/launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "xq/settings.h"

namespace {

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    char* psz = getcwd(nullptr, 0);
    strOldDir_ = psz;
    free(psz);
    ASSERT_EQ(NO_ERROR, DosSetCurrentDir(tree_.Root().c_str()));
  }
  void TearDown() override {
    ResetSettings();
    (void)DosSetCurrentDir(strOldDir_.c_str());
  }

  xqtest::TempTree tree_;
  std::string strOldDir_;
};

TEST_F(LaunchTest, TheModeDecidesWhetherTheLineOrTheWordsRun) {
  // The line and the words differ, so each mode shows which one it used.
  Subcommand cmd{"echo shell > out", {"sh", "-c", "echo spawn > out"}};
  struct Case {
    ULONG ulType;
    std::string strOut;
  };
  const Case aCases[] = {{EXEC_SHELL, "shell\n"}, {EXEC_SPAWN, "spawn\n"}, {7, "shell\n"}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulType);
    ulExecType = c.ulType;
    EXPECT_EQ(0, Launch(cmd));
    EXPECT_EQ(c.strOut, tree_.Read("out"));
  }
}

TEST_F(LaunchTest, TheShellsStatusIsReturned) {
  EXPECT_EQ(3, Launch(Subcommand{"exit 3", {}}));
}

TEST_F(LaunchTest, AProgramThatCannotStartIsReportedAndTheRunGoesOn) {
  ulExecType = EXEC_SPAWN;
  struct Case {
    ULONG ulVerbosity;
    std::string strWord;
    std::string strErr;
  };
  const Case aCases[] = {
      {1, "xq-no-such-program", "xq-no-such-program: No such file or directory\n"},
      {1, "./bad\nname", "./bad\\nname: No such file or directory\n"},
      {0, "xq-no-such-program", ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strWord);
    Verbosity = c.ulVerbosity;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, Launch(Subcommand{"", {c.strWord, "arg"}}));
    EXPECT_EQ(c.strErr, testing::internal::GetCapturedStderr());
  }
  // Nothing to start is no failure.
  EXPECT_EQ(0, Launch(Subcommand{"", {}}));
  EXPECT_EQ(0, Launch(Subcommand{"", {"true"}}));
}

// What a child finds as its standard input, with xq's own on a pipe.
std::string ChildStdin(xqtest::TempTree& tree) {
  int aiPipe[2];
  EXPECT_EQ(0, pipe2(aiPipe, O_CLOEXEC));
  int fdSaved = dup(STDIN_FILENO);
  dup2(aiPipe[0], STDIN_FILENO);
  Launch(Subcommand{"readlink /proc/self/fd/0 > fd0", {}});
  dup2(fdSaved, STDIN_FILENO);
  close(fdSaved);
  close(aiPipe[0]);
  close(aiPipe[1]);
  return tree.Read("fd0");
}

TEST_F(LaunchTest, OnlyStandardInputModeHidesStandardInputFromChildren) {
  EXPECT_EQ("/dev/null\n", ChildStdin(tree_));
  PatternCount = 1;
  EXPECT_EQ(0u, ChildStdin(tree_).find("pipe:"));
  PatternCount = 0;
  static char szVar[] = "PATH";
  pszExecPath = szVar;
  EXPECT_EQ(0u, ChildStdin(tree_).find("pipe:"));
}

}  // namespace
