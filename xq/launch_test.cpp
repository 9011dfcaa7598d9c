/*
 * Runs real commands through the two kinds of start and checks what they leave behind: a file in
 * the temporary tree, a return value or text on standard error. The fixture enters that tree
 * before each test, so the relative names the commands write to are the ones the tests read back.
 * Each launch makes its own start from the settings as they stand, so a test changes settings_
 * first and launches after.
 */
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

using StartMaker = std::unique_ptr<CommandStart> (*)(const RunSettings&);

// One start outside a run, waited for.
long LaunchAlone(const Subcommand& cmd, const RunSettings& settings,
                 StartMaker newStart = NewShellStart) {
  // rcStart is dropped here; a program that could not start shows as the returned -1.
  APIRET rcStart = NO_ERROR;
  return newStart(settings)->Run(cmd, nullptr, &rcStart);
}

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cwd_.Entered()); }

  RunSettings settings_;
  xqtest::TempTree tree_;
  // Declared after tree_ because its initialiser asks for the tree's root; it is also destroyed
  // before the tree.
  xqtest::ScopedCurrentDir cwd_{tree_.Root()};
};

TEST_F(LaunchTest, TheStartDecidesWhetherTheLineOrTheWordsRun) {
  // The line and the words differ, so each start shows which one it used.
  Subcommand cmd{"echo shell > out", {"sh", "-c", "echo spawn > out"}};
  struct Case {
    StartMaker newStart;
    std::string strOut;
  };
  const Case aCases[] = {{NewShellStart, "shell\n"}, {NewDirectStart, "spawn\n"}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strOut);
    EXPECT_EQ(0, LaunchAlone(cmd, settings_, c.newStart));
    // Both cases write the same file, but their texts differ, so a leftover from the first cannot
    // pass for the second.
    EXPECT_EQ(c.strOut, tree_.Read("out"));
  }
}

TEST_F(LaunchTest, TheShellsStatusIsReturned) {
  EXPECT_EQ(3, LaunchAlone(Subcommand{"exit 3", {}}, settings_));
}

TEST_F(LaunchTest, AProgramThatCannotStartIsReportedAndTheRunGoesOn) {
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
    EXPECT_EQ(-1, LaunchAlone(Subcommand{"", {c.strWord, "arg"}}, settings_, NewDirectStart));
    EXPECT_EQ(c.strErr, testing::internal::GetCapturedStderr());
  }
  // Nothing to start is no failure.
  EXPECT_EQ(0, LaunchAlone(Subcommand{"", {}}, settings_, NewDirectStart));
  EXPECT_EQ(0, LaunchAlone(Subcommand{"", {"true"}}, settings_, NewDirectStart));
}

// What a child finds as its standard input, with xq's own on a pipe.
std::string ChildStdin(xqtest::TempTree& tree, const RunSettings& settings) {
  int aiPipe[2];
  // Both pipe ends close on exec, while the copy dup2 puts on descriptor 0 does not carry that
  // flag: the child can meet the pipe only as its standard input.
  EXPECT_EQ(0, pipe2(aiPipe, O_CLOEXEC));
  int fdSaved = dup(STDIN_FILENO);
  dup2(aiPipe[0], STDIN_FILENO);
  LaunchAlone(Subcommand{"readlink /proc/self/fd/0 > fd0", {}}, settings);
  // The test process gets its own standard input back before the pipe is closed, or later tests
  // would inherit the pipe.
  dup2(fdSaved, STDIN_FILENO);
  close(fdSaved);
  close(aiPipe[0]);
  close(aiPipe[1]);
  return tree.Read("fd0");
}

TEST_F(LaunchTest, OnlyStandardInputModeHidesStandardInputFromChildren) {
  EXPECT_EQ("/dev/null\n", ChildStdin(tree_, settings_));
  settings_.Pattern.emplace_back();
  // Position 0 means the link text begins with "pipe:"; the number that follows differs from run
  // to run.
  EXPECT_EQ(0u, ChildStdin(tree_, settings_).find("pipe:"));
  // Emptied again so that the last case rests on pszExecPath alone.
  settings_.Pattern.clear();
  settings_.pszExecPath = "PATH";
  EXPECT_EQ(0u, ChildStdin(tree_, settings_).find("pipe:"));
}

}  // namespace
