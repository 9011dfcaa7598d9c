#include "xq/launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "xq/settings.h"

namespace {

// Launch outside a run: no script, no jobs, totals of its own.
long LaunchAlone(const Subcommand& cmd, const RunSettings& settings) {
  RunTotals totals;
  const std::unique_ptr<CommandStart> pStart = NewCommandStart(settings, nullptr);
  return Launch(cmd, Launcher{settings, totals, *pStart});
}

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cwd_.Entered()); }

  RunSettings settings_;
  xqtest::TempTree tree_;
  xqtest::ScopedCurrentDir cwd_{tree_.Root()};
};

TEST_F(LaunchTest, TheModeDecidesWhetherTheLineOrTheWordsRun) {
  // The line and the words differ, so each mode shows which one it used.
  Subcommand cmd{"echo shell > out", {"sh", "-c", "echo spawn > out"}};
  struct Case {
    ExecType eType;
    std::string strOut;
  };
  const Case aCases[] = {{ExecType::Shell, "shell\n"}, {ExecType::Spawn, "spawn\n"}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strOut);
    settings_.eExecType = c.eType;
    EXPECT_EQ(0, LaunchAlone(cmd, settings_));
    EXPECT_EQ(c.strOut, tree_.Read("out"));
  }
}

TEST_F(LaunchTest, TheShellsStatusIsReturned) {
  EXPECT_EQ(3, LaunchAlone(Subcommand{"exit 3", {}}, settings_));
}

TEST_F(LaunchTest, AProgramThatCannotStartIsReportedAndTheRunGoesOn) {
  settings_.eExecType = ExecType::Spawn;
  struct Case {
    ULONG ulVerbosity;
    std::string strWord;
    std::string strErr;
  };
  const Case aCases[] = {
      {1, "xq-no-such-program", "xq: xq-no-such-program: cannot start: No such file or directory\n"},
      {1, "./bad\nname", "xq: ./bad\\nname: cannot start: No such file or directory\n"},
      {0, "xq-no-such-program", ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strWord);
    settings_.Verbosity = c.ulVerbosity;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, LaunchAlone(Subcommand{"", {c.strWord, "arg"}}, settings_));
    EXPECT_EQ(c.strErr, testing::internal::GetCapturedStderr());
  }
  // Nothing to start is no failure.
  EXPECT_EQ(0, LaunchAlone(Subcommand{"", {}}, settings_));
  EXPECT_EQ(0, LaunchAlone(Subcommand{"", {"true"}}, settings_));
}

// What a child finds as its standard input, with xq's own on a pipe.
std::string ChildStdin(xqtest::TempTree& tree, const RunSettings& settings) {
  int aiPipe[2];
  EXPECT_EQ(0, pipe2(aiPipe, O_CLOEXEC));
  int fdSaved = dup(STDIN_FILENO);
  dup2(aiPipe[0], STDIN_FILENO);
  LaunchAlone(Subcommand{"readlink /proc/self/fd/0 > fd0", {}}, settings);
  dup2(fdSaved, STDIN_FILENO);
  close(fdSaved);
  close(aiPipe[0]);
  close(aiPipe[1]);
  return tree.Read("fd0");
}

TEST_F(LaunchTest, OnlyStandardInputModeHidesStandardInputFromChildren) {
  EXPECT_EQ("/dev/null\n", ChildStdin(tree_, settings_));
  settings_.Pattern.emplace_back();
  EXPECT_EQ(0u, ChildStdin(tree_, settings_).find("pipe:"));
  settings_.Pattern.clear();
  settings_.pszExecPath = "PATH";
  EXPECT_EQ(0u, ChildStdin(tree_, settings_).find("pipe:"));
}

}  // namespace
