// End-to-end runs of the built binary with hostile file names and input
// lines: in every launch mode that goes through the shell, and in a saved
// script run later, no name runs as code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

const char* const kPwn = "$(touch PWNED)";

struct Row {
  const char* pszName;
  const char* pszTemplate;
  std::vector<std::string> files;  // the tree; the specification is "*"
  std::string strOutHas;           // a line the commands print
  int iStatus;
  std::string strErrHas;
};

// The launch modes that use the shell: at once, the batch file run at the
// end, and the batch file saved and run afterwards by hand.
TEST(Quoting, NoNameRunsAsCodeInAnyShellContext) {
  const Row rows[] = {
      {"arithmetic takes a plain decimal number only", "echo $((@r+1))", {kPwn, "41"}, "42\n",
       1, "not run: $(touch PWNED)\n"},
      {"arithmetic inside double quotes", "echo \"$((@r+1))\"", {kPwn, "41"}, "42\n", 1,
       "not run: $(touch PWNED)\n"},
      {"a double-quoted word inside quoted ${...}", "echo \"${V:-\"@n\"}\"", {kPwn},
       "$(touch PWNED)\n", 0, ""},
      {"nested ${...}", "echo \"${V:-${W:-\"@n\"}}\"", {kPwn}, "$(touch PWNED)\n", 0, ""},
      {"a } in the value does not end ${...}", "printf \"<%s>\\n\" \"${V:-@n}\"", {"x}y"},
       "<x}y>\n", 0, ""},
      {"bash's [[ ... -eq ... ]] evaluates its operands", "[[ @r -ge 0 ]] || echo @r",
       {"a[$(touch PWNED)]", "41"}, "41\n", 1, "not run: a[$(touch PWNED)]\n"},
      {"a name after the template's $ stays text", "printf \"[%s]\\n\" $@n", {"HOME"},
       "[$HOME]\n", 0, ""},
  };
  for (const Row& row : rows) {
    for (const char* pszMode : {"", "/b", "w=saved.sh"}) {
      SCOPED_TRACE(std::string(row.pszName) + " " + pszMode);
      TempTree t;
      t.Add(row.files);
      std::vector<std::string> args = {row.pszTemplate, "*"};
      if (*pszMode) args.push_back(pszMode);
      auto r = RunXq(args, InTree(t));
      EXPECT_EQ(row.iStatus, r.status) << r.err;
      std::string strOut = r.out;
      if (std::string(pszMode) == "w=saved.sh") {
        ASSERT_TRUE(t.Exists("saved.sh"));
        const std::string strRun = "cd '" + t.Root() + "' && /bin/sh saved.sh > out 2>&1";
        EXPECT_EQ(0, std::system(strRun.c_str()));
        strOut = t.Read("out");
      }
      EXPECT_NE(std::string::npos, strOut.find(row.strOutHas)) << strOut;
      EXPECT_NE(std::string::npos, r.err.find(row.strErrHas)) << r.err;
      EXPECT_FALSE(t.Exists("PWNED"));
    }
  }
}

// Standard input holds the items: an answer to a prompt comes from the
// terminal, never from the next item; without a terminal such a template
// is refused before anything runs.
TEST(Quoting, PromptAnswersInStandardInputModeComeFromTheTerminal) {
  TempTree t;
  RunOptions o;
  o.cwd = t.Root();
  o.input = std::string("a\n") + kPwn + "\n";
  auto r = RunXq({"echo mv @n @'New name'"}, o);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "xq: a prompt needs a terminal to answer it when the items come from standard input: "
      "echo mv @n @'New name'\n",
      r.err);
  EXPECT_FALSE(t.Exists("PWNED"));

  PtyOptions p;
  p.cwd = t.Root();
  p.input = o.input;
  p.steps = {{"New name: ", "b\r"}, {"New name [Return = b ]: ", "\r"}};
  PtyResult pr = xqtest::RunXqUnderPty({"echo mv @n @'New name'"}, p);
  EXPECT_FALSE(pr.timedOut) << pr.out;
  EXPECT_EQ(0, pr.status) << pr.out;
  EXPECT_NE(std::string::npos, pr.out.find("\nmv a b\n")) << pr.out;
  EXPECT_NE(std::string::npos, pr.out.find("\nmv $(touch PWNED) b\n")) << pr.out;
  EXPECT_NE(std::string::npos, pr.out.find("Total Files 2 Total Bytes 0")) << pr.out;
  EXPECT_FALSE(t.Exists("PWNED"));
}

// Where no quoting holds in every shell /bin/sh can be, the template is
// refused before anything runs.
TEST(Quoting, PlacesNoQuotingHoldsAreRefused) {
  TempTree t;
  t.Add({"a"});
  struct Case {
    const char* pszTemplate;
    const char* pszPlace;
  } cases[] = {
      {"echo ${@n}", "the name of ${...}"},
      {"echo $'@n'", "$'...'"},
      {"echo `echo \\`echo @n\\``", "a second level of backquotes"},
      {"echo $(($@n))", "arithmetic right after $ or $NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    auto r = RunXq({c.pszTemplate, "*"}, InTree(t));
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::string("xq: a command variable inside ") + c.pszPlace +
                  " cannot be quoted for the shell: " + c.pszTemplate + "\n",
              r.err);
  }
}

}  // namespace
