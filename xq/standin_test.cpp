#include "xq/standin.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os2.h"
#include "platform/process_as_shell.h"
#include "tests/support/run.h"

namespace {

struct Outcome {
  long lStatus = -1;
  std::string strOut, strErr;
};

// The shell's run of a line and the shell mode's run of it, side by side, in
// a tree of programs that stand for each way a start can go.
class StandInStartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.Entered());

    tree_.WriteWithMode("bin/args", "#!/bin/sh\nprintf '<%s>' \"$0\" \"$@\"; echo\n", 0755);
    tree_.WriteWithMode("bin/st", "#!/bin/sh\necho out; echo err >&2; exit \"$1\"\n", 0755);
    tree_.WriteWithMode("bin/die", "#!/bin/sh\nkill -\"$1\" $$\n", 0755);
    tree_.WriteWithMode("hereprog", "#!/bin/sh\necho \"here $0 $*\"\n", 0755);
    tree_.WriteWithMode("nonexec", "#!/bin/sh\necho ran\n", 0644);
    tree_.WriteWithMode("noshebang", "echo \"script $0 $*\"\n", 0755);
    tree_.WriteWithMode("binary", std::string("\177ELF\001\002\000\000junk\n", 13), 0755);
    tree_.WriteWithMode("p2/args", "#!/bin/sh\necho shadowed\n", 0644);
    tree_.Add({"dir/", "shadow/args/", "sub/"});
  }

  // What fn's children write, with standard output and standard error
  // caught in files.
  template <class Fn>
  Outcome Captured(Fn fn) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int fdOut = open(capture_.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = open(capture_.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdSavedOut = dup(1), fdSavedErr = dup(2);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    Outcome o;
    o.lStatus = fn();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(fdSavedOut, 1);
    dup2(fdSavedErr, 2);
    for (int fd : {fdOut, fdErr, fdSavedOut, fdSavedErr}) close(fd);
    o.strOut = capture_.Read("out");
    o.strErr = capture_.Read("err");
    return o;
  }
  Outcome ThroughShell(const std::string& strLine) {
    return Captured([&] {
      long lStatus = -1;
      EXPECT_EQ(NO_ERROR, ProcShell(strLine, ProcStdin::Inherit, &lStatus));
      return lStatus;
    });
  }
  // As the shell mode runs it; *pfDirect: whether the shell was left out.
  Outcome InShellMode(const std::string& strLine, bool* pfDirect) {
    return Captured([&] {
      std::optional<long> olStatus = StandIn().StartWithoutShell(strLine, ProcStdin::Inherit);
      *pfDirect = olStatus.has_value();
      if (olStatus) return *olStatus;
      long lStatus = -1;
      EXPECT_EQ(NO_ERROR, ProcShell(strLine, ProcStdin::Inherit, &lStatus));
      return lStatus;
    });
  }
  void ExpectSame(const std::string& strLine, bool fDirect) {
    const Outcome shell = ThroughShell(strLine);
    bool fWasDirect = false;
    const Outcome mode = InShellMode(strLine, &fWasDirect);
    EXPECT_EQ(shell.lStatus, mode.lStatus) << strLine;
    EXPECT_EQ(shell.strOut, mode.strOut) << strLine;
    EXPECT_EQ(shell.strErr, mode.strErr) << strLine;
    // Elsewhere than dash every start is left to the shell.
    EXPECT_EQ(fDirect && ProcShellIsDash(), fWasDirect) << strLine;
  }

  xqtest::TempTree tree_, capture_;
  xqtest::ScopedCurrentDir cwd_{tree_.Root()};
  // The tests change PATH; it comes back at the end.
  xqtest::ScopedEnv path_{"PATH", getenv("PATH")};
  // A signal's death must not leave a core file or say "(core dumped)".
  xqtest::ScopedLimit noCore_{RLIMIT_CORE, 0};
};

TEST_F(StandInStartTest, TheProgramGetsWhatTheShellWouldGiveIt) {
  struct Case {
    std::string strLine;
    std::string strPath;  // relative elements are taken from the tree
    bool fDirect;
  };
  const std::string strSys = ":/usr/bin:/bin";
  const Case aCases[] = {
      {"args a 'b c' \"d \\\" \\$ e\" f\\ g '' \"\" \\'x", "bin" + strSys, true},
      {"args '$(touch pwned)' '`touch pwned`' '*' '~' '#' '{a,b}' '!' ';'", "bin" + strSys, true},
      {"args\tx  y", "bin" + strSys, true},
      {"   ", "bin" + strSys, true},
      // The search: a path as it stands, PATH in order, "" the current
      // directory, each element as typed (the script's $0 shows it).
      {"bin/args rel", "/usr/bin:/bin", true},
      {"./bin/args dot", "/usr/bin:/bin", true},
      {tree_.Path("bin/args") + " abs", "/usr/bin:/bin", true},
      {"hereprog 1", ":/usr/bin:/bin", true},
      {"hereprog 2", "/usr/bin::/bin", true},
      {"hereprog 3", "", true},
      {"args 4", "bin/" + strSys, true},
      {"args 5", tree_.Path("bin") + strSys, true},
      // Statuses and deaths, with dash's words for them.
      {"st 0", "bin" + strSys, true},
      {"st 7", "bin" + strSys, true},
      {"die TERM", "bin" + strSys, true},
      {"die SEGV", "bin" + strSys, true},
      {"die USR1", "bin" + strSys, true},
      {"die PIPE", "bin" + strSys, true},
      // Left to the shell, which gives its own answer.
      {"nosuch", "bin" + strSys, false},
      {"./nosuch", "bin" + strSys, false},
      {"nonexec/x", "bin" + strSys, false},
      {"./nonexec", "bin" + strSys, false},
      {"./dir", "bin" + strSys, false},
      {"./noshebang a", "bin" + strSys, false},
      {"noshebang b", strSys, false},
      {"./binary", "bin" + strSys, false},
      {"args shadowed-by-a-directory", "shadow:bin" + strSys, false},
      {"args shadowed-by-a-file", "p2:bin" + strSys, false},
      {"hereprog", "/usr/bin:/bin", false},
      {"echo builtin", "bin" + strSys, false},
      {"test -n x", "bin" + strSys, false},
      {"cd /", "bin" + strSys, false},
      {"A=1 args", "bin" + strSys, false},
      {"'' args", "bin" + strSys, false},
      {"args $HOME", "bin" + strSys, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("PATH=" + c.strPath);
    setenv("PATH", c.strPath.c_str(), 1);
    ExpectSame(c.strLine, c.fDirect);
  }
  EXPECT_FALSE(tree_.Exists("pwned"));
}

TEST_F(StandInStartTest, TheEnvironmentIsTheShellsWithItsPwd) {
  ASSERT_EQ(0, symlink(tree_.Path("sub").c_str(), tree_.Path("link").c_str()));
  ASSERT_EQ(NO_ERROR, DosSetCurrentDir(tree_.Path("sub").c_str()));
  setenv("PATH", "/usr/bin:/bin", 1);
  const char* pszOldPwd = getenv("PWD");
  const std::string strOldPwd = pszOldPwd ? pszOldPwd : "";
  struct Case {
    std::optional<std::string> oPwd;
  };
  const Case aCases[] = {
      {std::nullopt},          // none: the current directory's path added
      {tree_.Root()},          // another directory's: replaced
      {tree_.Path("link")},    // the current directory by another path: kept
      {tree_.Path("sub/.")},   // the same, not in its plainest form: kept
      {"sub"},                 // not absolute: replaced
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.oPwd.value_or("(unset)"));
    if (c.oPwd) {
      setenv("PWD", c.oPwd->c_str(), 1);
    } else {
      unsetenv("PWD");
    }
    const Outcome shell = ThroughShell("env");
    bool fDirect = false;
    const Outcome mode = InShellMode("env", &fDirect);
    // dash writes its variables in an order of its own.
    EXPECT_EQ(xqtest::SortedLines(shell.strOut), xqtest::SortedLines(mode.strOut));
    EXPECT_EQ(ProcShellIsDash(), fDirect);
  }
  setenv("PWD", strOldPwd.c_str(), 1);
}

}  // namespace
