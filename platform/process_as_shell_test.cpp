/*
 * Checks direct starts of simple commands with real scripts, both where a start must succeed and
 * where it must be refused. The fixture lays out a directory of scripts that log to a file named
 * ran, enters its root and puts its bin first in PATH. A test then calls ProcSpawnLikeShell and
 * reads the log, so a refusal is judged by its return code and by the lack of any trace in the
 * log.
 */
#include "platform/process_as_shell.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

extern char** environ;

namespace {

class SpawnLikeShellTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ProcShellIsDash()) GTEST_SKIP() << "/bin/sh is not dash: every start is the shell's";
    ASSERT_TRUE(cwd_.Entered());
    // The scripts below each break one condition: off lacks execute permission, plain has no
    // interpreter line, lost names a missing interpreter. They log to the relative name ran, which
    // relies on cwd_ having been entered.
    tree_.WriteWithMode("bin/mark", "#!/bin/sh\necho \"$0 $*\" >> ran\n", 0755);
    tree_.WriteWithMode("bin/plain", "echo \"$0\" >> ran\n", 0755);
    tree_.WriteWithMode("bin/off", "#!/bin/sh\necho \"$0\" >> ran\n", 0644);
    tree_.WriteWithMode("bin/lost", "#!/nonexistent/interpreter\necho \"$0\" >> ran\n", 0755);
    tree_.Add({"bin/dir/"});
    path_.emplace("PATH", (tree_.Path("bin") + ":/usr/bin:/bin").c_str());
  }
  // Deletes the log once read, so each call tells only what ran since the last one; no log reads
  // as empty.
  std::string Ran() {
    std::string str = tree_.Exists("ran") ? tree_.Read("ran") : "";
    unlink(tree_.Path("ran").c_str());
    return str;
  }

  xqtest::TempTree tree_;
  // Initialized from tree_, so it must stay declared after it.
  xqtest::ScopedCurrentDir cwd_{tree_.Root()};
  std::optional<xqtest::ScopedEnv> path_;
};

TEST_F(SpawnLikeShellTest, StartsAProgramFoundAsTheShellFindsIt) {
  long lStatus = -1;
  ASSERT_EQ(NO_ERROR, ProcSpawnLikeShell({"mark", "a b", ""}, ProcStdin::Inherit, &lStatus));
  EXPECT_EQ(0, lStatus);
  // The script echoes "$0 $*": the words "a b" and "" join to "a b ", so the trailing space shows
  // that the empty argument arrived.
  EXPECT_EQ(tree_.Path("bin/mark") + " a b \n", Ran());
  ASSERT_EQ(NO_ERROR, ProcSpawnLikeShell({"bin/mark"}, ProcStdin::Inherit, &lStatus));
  EXPECT_EQ("bin/mark \n", Ran());
}

// Whatever the shell might do otherwise is left to it, and nothing runs.
TEST_F(SpawnLikeShellTest, LeavesToTheShellWhatItMightDoOtherwise) {
  struct Case {
    std::string strWhat;
    std::vector<std::string> vArgs;
    std::function<void()> fnBefore, fnAfter;
  };
  const std::string strPath = getenv("PATH");
  std::string strPathEntry = "PATH=" + strPath;
  char szNoEq[] = "NOEQUALS";
  char szA1[] = "A=1";
  char szA2[] = "A=2";
  // Both arrays keep PATH, so the lookup of mark succeeds and only the odd entry can cause the
  // refusal.
  char* apszNoEq[] = {strPathEntry.data(), szNoEq, nullptr};
  char* apszTwice[] = {strPathEntry.data(), szA1, szA2, nullptr};
  char** ppOldEnviron = nullptr;
  auto none = [] {};
  auto restorePath = [&] { setenv("PATH", strPath.c_str(), 1); };
  sigset_t setUsr1;
  sigemptyset(&setUsr1);
  sigaddset(&setUsr1, SIGUSR1);
  const Case aCases[] = {
      {"not found", {"nosuch"}, none, none},
      {"a directory", {"dir"}, none, none},
      {"no execute permission", {"off"}, none, none},
      {"no #!", {"plain"}, none, none},
      {"no interpreter", {"lost"}, none, none},
      {"a path to nothing", {"./bin/nosuch"}, none, none},
      {"an empty name", {""}, none, none},
      {"PATH unset", {"mark"}, [] { unsetenv("PATH"); }, restorePath},
      {"PATH with %", {"mark"}, [&] { setenv("PATH", (strPath + ":%func").c_str(), 1); },
       restorePath},
      {"IFS", {"mark"}, [] { setenv("IFS", ":", 1); }, [] { unsetenv("IFS"); }},
      {"OPTIND", {"mark"}, [] { setenv("OPTIND", "3", 1); }, [] { unsetenv("OPTIND"); }},
      {"PPID", {"mark"}, [] { setenv("PPID", "1", 1); }, [] { unsetenv("PPID"); }},
      {"a name no shell holds", {"mark"}, [] { setenv("A-B", "1", 1); }, [] { unsetenv("A-B"); }},
      {"an entry without =", {"mark"}, [&] { ppOldEnviron = std::exchange(environ, apszNoEq); },
       [&] { environ = ppOldEnviron; }},
      {"a name twice", {"mark"}, [&] { ppOldEnviron = std::exchange(environ, apszTwice); },
       [&] { environ = ppOldEnviron; }},
      {"a blocked signal", {"mark"}, [&] { sigprocmask(SIG_BLOCK, &setUsr1, nullptr); },
       [&] { sigprocmask(SIG_UNBLOCK, &setUsr1, nullptr); }},
      {"SIGCHLD ignored", {"mark"}, [] { signal(SIGCHLD, SIG_IGN); },
       [] { signal(SIGCHLD, SIG_DFL); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strWhat);
    c.fnBefore();
    long lStatus = -1;
    const APIRET rc = ProcSpawnLikeShell(c.vArgs, ProcStdin::Inherit, &lStatus);
    c.fnAfter();
    // The errno differs by row: an empty name gives EINVAL, IFS gives ENOTSUP.
    EXPECT_NE(NO_ERROR, rc);
    EXPECT_EQ("", Ran());
  }
}

}  // namespace
