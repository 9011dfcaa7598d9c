// End-to-end: the shell mode starts the commands the shell would only split
// into words without the shell. Each template runs as it is and once more
// made the shell's by a comment at the end of each subcommand; both runs must
// give every command the same arguments and standard input, and write the
// same output, over names that try every kind of quoting.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process_as_shell.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

// The text with every occurrence of strFrom replaced; *pc: how many there were.
std::string Replaced(std::string str, const std::string& strFrom, const std::string& strTo,
                     size_t* pc) {
  *pc = 0;
  for (size_t i = str.find(strFrom); i != std::string::npos;
       i = str.find(strFrom, i + strTo.size())) {
    str.replace(i, strFrom.size(), strTo);
    ++*pc;
  }
  return str;
}

// The template as the shell must run it: each subcommand ends in a comment.
std::string ShellOnly(const std::string& strTemplate) {
  size_t c = 0;
  return Replaced(strTemplate, ";", " #;", &c) + " #";
}

class E2eStandIn : public testing::Test {
 protected:
  void SetUp() override {
    t_.Add({"w/"});
    for (const char* psz :
         {"a b.txt", "it's.txt", "$(touch pwned).txt", "`touch pwned`.txt", "semi;colon.txt",
          "star*.txt", "new\nline.txt", "tab\tx.txt", "back\\slash.txt", "-n.txt",
          "caf\xc3\xa9.txt", "\x81\x88.txt", "noext", "br{a,b}ce.txt", "~tilde.txt",
          "#hash.txt", "dq\".txt", "d $(x)'/inner.txt"}) {
      t_.Write(std::string("w/") + psz, "");
    }
    t_.WriteExecutable("bin/args",
                       "#!/bin/sh\nprintf '<%s>' \"$@\"\n"
                       "printf ' stdin=%s parent=%s\\n' \"$(readlink /proc/self/fd/0)\" "
                       "\"$(cat /proc/$PPID/comm)\"\n");
  }

  RunOptions In(const std::string& strInput = "") const {
    RunOptions o;
    o.cwd = t_.Path("w");
    o.env = {"PATH=" + t_.Path("bin") + ":/usr/local/bin:/usr/bin:/bin"};
    o.input = strInput;
    o.closeStdin = strInput.empty();
    return o;
  }

  // Runs the template both ways and compares; cDirect: how many commands the
  // shell mode is expected to have started itself (where /bin/sh is dash).
  void ExpectSame(std::vector<std::string> vArgs, size_t cDirect, const std::string& strInput) {
    const RunResult mode = RunXq(vArgs, In(strInput));
    vArgs[0] = ShellOnly(vArgs[0]);
    const RunResult shell = RunXq(vArgs, In(strInput));
    size_t cByXq = 0, c = 0;
    const std::string strModeOut =
        Replaced(Replaced(mode.out, "parent=xq", "parent=", &cByXq), "parent=sh", "parent=", &c);
    const std::string strShellOut = Replaced(shell.out, "parent=sh", "parent=", &c);
    EXPECT_EQ(SortedLines(strShellOut), SortedLines(strModeOut));
    EXPECT_EQ(shell.err, mode.err);
    EXPECT_EQ(shell.status, mode.status);
    EXPECT_EQ(ProcShellIsDash() ? cDirect : 0, cByXq);
  }

  TempTree t_;
};

TEST_F(E2eStandIn, ShellModeAndShellGiveCommandsTheSame) {
  const size_t cFiles = 18;
  struct Case {
    std::string strTemplate;
    size_t cDirect;
  };
  const Case aCases[] = {
      {"args @n", cFiles},
      {"args \"@n\" '@r' @e \"@e\" x@ny -- @f", cFiles},
      {"args @n;args @r", 2 * cFiles},
      {"  args  @e  ", cFiles},
      // The shell's own: a builtin, a pipe, a program not found.
      {"echo @n", 0},
      {"args @n | cat", 0},
      {"no-such-program @n", 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strTemplate);
    ExpectSame({c.strTemplate, "*", "+s"}, c.cDirect, "");
  }
  EXPECT_FALSE(t_.Exists("w/pwned"));
}

TEST_F(E2eStandIn, StandardInputModeGivesTheSameToo) {
  ExpectSame({"args @n"}, 3, "one\nit's two\n$(touch pwned)\n");
  EXPECT_FALSE(t_.Exists("w/pwned"));
}

// The program started by the stand-in gets its environment in the order dash
// hands it on (dash's table of variables, not the environment's order),
// with PWD as dash sets it: the same bytes as under the shell.
TEST_F(E2eStandIn, TheEnvironmentComesInTheShellsOrder) {
  if (!ProcShellIsDash()) GTEST_SKIP() << "/bin/sh is not dash: every start is the shell's";
  t_.Write("w/XQ_NONE", "");
  const std::string strPath = "PATH=/usr/local/bin:/usr/bin:/bin";
  // Every one-letter name, in an order of their own, fills most lists of
  // dash's table; dash's own names, given or not, keep their places.
  std::vector<std::string> vLetters;
  for (char c : std::string("QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm_"))
    vLetters.push_back(std::string(1, c) + "=" + c);
  struct Case {
    const char* pszName;
    std::vector<std::string> vEnv;
  } cases[] = {
      {"a few names", {"Z=1", "A=2", strPath, "B=3", "ZZ=4", "C=5"}},
      {"every letter", vLetters},
      {"the shell's own names",
       {"HISTSIZE=3", "X=1", "TERM=t", "PS4=b", "LINENO=7", strPath, "PS1=x", "MAILPATH=p", "PS2=a",
        "MAIL=m", "HOME=/root"}},
      {"PWD given right", {"PWD=" + t_.Path("w"), "A=1", strPath}},
      {"PWD given wrong", {"B=1", "PWD=/", strPath, "A=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::vector<std::string> vEnv = c.vEnv;
    if (c.vEnv == vLetters) vEnv.push_back(strPath);
    RunOptions o = In();
    o.wrapper = {"/usr/bin/env", "-i"};
    o.wrapper.insert(o.wrapper.end(), vEnv.begin(), vEnv.end());
    const RunResult standIn = RunXq({"env -u @n", "XQ_*", "v=0"}, o);
    const RunResult shell = RunXq({"env -u @n #", "XQ_*", "v=0"}, o);
    EXPECT_EQ(0, standIn.status) << standIn.err;
    EXPECT_NE(std::string::npos, standIn.out.find("PWD=")) << standIn.out;
    EXPECT_EQ(shell.out, standIn.out);
  }
}

}  // namespace
