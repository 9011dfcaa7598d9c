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

// The shell modes: each runs its commands through /bin/sh (a script's
// lines through "/bin/sh -c" too); "w=-" only writes the script, which is
// then run through dash and through bash.
const char* const kShellModes[] = {"", "j=2", "+m", "/b", "w=-"};

// Runs xq in t with args and pszMode; a previewed script is run through
// dash and bash in turn (their output joined: only the commands' output,
// never an "xq:" line of the script's). The status is xq's.
RunResult RunInMode(TempTree& t, std::vector<std::string> args, const char* pszMode) {
  if (*pszMode) args.push_back(pszMode);
  RunResult r = RunXq(args, InTree(t));
  if (std::string(pszMode) != "w=-" || r.status != 0) return r;
  t.Write("script.sh", r.out);
  r.out.clear();
  for (const char* pszShell : {"dash", "bash"}) {
    const std::string strRun =
        "cd '" + t.Root() + "' && " + pszShell + " script.sh > script.out 2>&1";
    // The script's status is its commands' (a syntax error of one counts).
    EXPECT_NE(-1, std::system(strRun.c_str()));
    r.out += t.Read("script.out");
  }
  return r;
}

// Values never meet the shell's parser: read in a place other than the one
// xq's scanner saw (a pattern's ")" inside "$(...)", dash's reading of
// "$'...'"), a value gives a wrong word or a syntax error, never code.
TEST(Quoting, ValuesNeverRunWhereTheShellReadsThePlaceOtherwise) {
  struct Case {
    const char* pszTemplate;
    const char* pszName;
  } cases[] = {
      {"echo \"$(case @n in *) printf %s @n\nesac)\"", "x;touch PWNED"},
      {"echo \"$(case @n in *) printf %s @n\nesac)\"", "x$(touch PWNED)"},
      {"echo $'don\\'t' @n", "x$(touch PWNED)'"},
      {"printf \"<%s>\\n\" \"\\@n\"", "\x01$(touch PWNED)"},
      {"printf \"<%s>\\n\" \"\\@n\"", "\x01\x7f`touch PWNED`"},
      {"echo '@n'", "'$(touch PWNED)'"},
      {"echo @n # @n", "x\ntouch PWNED"},
      {"echo ${XQ_V1} @n", "${XQ_V1}$(touch PWNED)"},
  };
  for (const Case& c : cases) {
    for (const char* pszMode : kShellModes) {
      SCOPED_TRACE(std::string(c.pszTemplate) + " " + pszMode);
      TempTree t;
      t.Add({c.pszName});
      RunInMode(t, {c.pszTemplate, "*"}, pszMode);
      EXPECT_FALSE(t.Exists("PWNED"));
    }
  }
  // A pattern's ")" inside "$(...)" is read as the pattern's: the value
  // arrives whole.
  TempTree t;
  t.Add({"x;touch PWNED"});
  auto r = RunXq({"echo \"$(case @n in *) printf %s @n\nesac)\"", "*", "v=0"}, InTree(t));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("x;touch PWNED\n", r.out);
}

// A subcommand that leaves a quote, "$(", "${", backquotes or parentheses
// open would make the shell read on into what follows it (in a script, the
// next lines): refused before anything runs, in every shell mode.
TEST(Quoting, ASubcommandThatDoesNotCloseIsRefused) {
  struct Case {
    const char* pszTemplate;
    const char* pszSub;  // the subcommand the message names
  } cases[] = {
      {"echo 'a;b' @n", "echo 'a"},
      {"echo '@n", "echo '@n"},
      {"echo \"@n", "echo \"@n"},
      {"echo $(echo @n", "echo $(echo @n"},
      {"echo ok; echo `echo @n", " echo `echo @n"},
      {"echo ${V:-@n", "echo ${V:-@n"},
      {"(echo @n", "(echo @n"},
      {"echo $((1+2) @n", "echo $((1+2) @n"},
      {"echo @n \\", "echo @n \\"},
  };
  for (const Case& c : cases) {
    for (const char* pszMode : {"", "j=2", "+m", "/b", "w=-", "w=saved.sh"}) {
      SCOPED_TRACE(std::string(c.pszTemplate) + " " + pszMode);
      TempTree t;
      t.Add({"b$(touch PWNED)"});
      std::vector<std::string> args = {c.pszTemplate, "*"};
      if (*pszMode) args.push_back(pszMode);
      auto r = RunXq(args, InTree(t));
      EXPECT_EQ(255, r.status);
      EXPECT_EQ("", r.out);
      EXPECT_EQ(std::string("xq: a subcommand does not close its quotes, $(, ${, backquotes or "
                            "parentheses, so the shell would read on past its end: ") +
                    c.pszSub + "\n",
                r.err);
      EXPECT_FALSE(t.Exists("PWNED"));
      EXPECT_FALSE(t.Exists("saved.sh"));
    }
  }
  // Without a shell ("+x") quotes are text: the words start as typed.
  TempTree t;
  t.Add({"a"});
  auto r = RunXq({"echo 'x @n", "*", "+x"}, InTree(t));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("'x a\n", r.out.substr(0, 5));
}

// A script does what the default mode does: each subcommand runs in a shell
// of its own, in its file's directory, and nothing one sets (a cd, a
// variable, "set -e", an exec redirection) reaches the next.
TEST(Quoting, ScriptLinesRunAsTheDefaultModeRunsThem) {
  struct Case {
    const char* pszTemplate;
    const char* pszOut;
  } cases[] = {
      {"cd sub; rm -f @n; echo left", "left\nleft\n"},
      {"X=set; echo @n ${X:-unset}", "a unset\nb unset\n"},
      {"echo @n ${X:-unset}; X=set", "a unset\nb unset\n"},
      {"set -e; false; echo @n", "a\nb\n"},
      {"exec >/dev/null; echo @n", "a\nb\n"},
  };
  for (const Case& c : cases) {
    for (const char* pszMode : {"", "/b", "w=-"}) {
      SCOPED_TRACE(std::string(c.pszTemplate) + " " + pszMode);
      TempTree t;
      t.Add({"a", "b", "sub/a", "sub/b"});
      // "exec" and "set -e" end a subcommand's shell, never the run.
      auto r = RunInMode(t, {c.pszTemplate, "?", "v=0"}, pszMode);
      const std::string strOnce = std::string(c.pszOut);
      const std::string strOut = std::string(pszMode) == "w=-" ? strOnce + strOnce : strOnce;
      if (std::string(c.pszTemplate).find("cd sub") != std::string::npos) {
        // Removed where the default mode removes them: ./a and ./b.
        EXPECT_TRUE(t.Exists("sub/a"));
        EXPECT_TRUE(t.Exists("sub/b"));
        EXPECT_FALSE(t.Exists("a"));
        EXPECT_FALSE(t.Exists("b"));
      } else {
        EXPECT_EQ(strOut, r.out);
      }
    }
  }
}

// A value right before a redirection operator never becomes a descriptor
// number: files named 0, 1 and 2 are words of the command, as typed (read
// as descriptors, printf would print "<>" and cat would read its input).
TEST(Quoting, AValueBeforeARedirectionIsNoDescriptor) {
  struct Case {
    const char* pszTemplate;
    const char* pszOut;  // N.out for the file N holding "fN"
  } cases[] = {
      {"cat @n>@n.out", "fN"},
      {"printf '<%s>' @n>|@n.out", "<N>"},
      {"( printf '<%s>' @n>&3 ) 3>@n.out", "<N>"},
      {"cat @n<&0 >@n.out", "fN"},
      {"cat @n<&3 3</dev/null >@n.out", "fN"},
  };
  for (const Case& c : cases) {
    for (const char* pszMode : {"", "j=2", "/b", "w=-"}) {
      SCOPED_TRACE(std::string(c.pszTemplate) + " " + pszMode);
      TempTree t;
      for (const char* pszName : {"0", "1", "2"}) t.Write(pszName, std::string("f") + pszName);
      auto r = RunInMode(t, {c.pszTemplate, "?"}, pszMode);
      EXPECT_EQ(0, r.status) << r.err;
      for (const char* pszName : {"0", "1", "2"}) {
        std::string strOut = c.pszOut;
        strOut.replace(strOut.find('N'), 1, pszName);
        EXPECT_EQ(strOut, t.Read(std::string(pszName) + ".out")) << pszName;
      }
    }
  }
}

// An empty value is still a word where the shell needs one: the word of a
// "case" and its patterns (Makefile has no extension).
TEST(Quoting, AnEmptyValueIsAWordOfCase) {
  for (const char* pszTemplate : {"case @e in\n\"\") printf '<empty>'\nesac",
                                  "case '' in @e) printf '<empty>'\nesac",
                                  "case '' in (x|@e) printf '<empty>'\nesac"}) {
    for (const char* pszMode : {"", "j=2", "/b", "w=-"}) {
      SCOPED_TRACE(std::string(pszTemplate) + " " + pszMode);
      TempTree t;
      t.Add({"Makefile"});
      auto r = RunInMode(t, {pszTemplate, "*", "v=0"}, pszMode);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(std::string(pszMode) == "w=-" ? "<empty><empty>" : "<empty>", r.out);
    }
  }
}

// With +m every redirection operator is a place where a list of words has
// no meaning ("cat >| a b c" would overwrite a): refused before anything
// runs.
TEST(Quoting, ManyRefusesAListBehindAnyRedirection) {
  for (const char* pszTemplate :
       {"cat >| @n", "cat >& @n", "cat <& @n", "cat <> @n", "cat &> @n", "cat &>> @n",
        "cat 2> @n", "cat >>@n", "cat <<< @n", "cat 2>| @n"}) {
    SCOPED_TRACE(pszTemplate);
    TempTree t;
    t.Add({"a", "b"}, "keep");
    auto r = RunXq({pszTemplate, "*", "+m"}, InTree(t));
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(std::string("xq: with +m a command variable stands for a list of words and cannot "
                          "stand in a redirection: ") +
                  pszTemplate + "\n",
              r.err);
    EXPECT_EQ("keep", t.Read("a"));
  }
}

// The echo, the questions and the preview show what runs: the assignments
// of the referenced values, then the command.
TEST(Quoting, WhatRunsIsShownWithItsValues) {
  TempTree t;
  t.Add({"it's"});
  auto r = RunXq({"echo @n", "*", "v=3"}, InTree(t));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(": XQ_V1='it'\\''s' echo \"${XQ_V1}\")\nit's\n"))
      << r.out;
  // A line of standard input is shown the same way.
  RunOptions o = InTree(t);
  o.closeStdin = false;
  o.input = "it's\n";
  r = RunXq({"echo @n", "v=3"}, o);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(": XQ_V1='it'\\''s' echo \"${XQ_V1}\")\nit's\n"))
      << r.out;
  r = RunXq({"echo @n", "*", "w=-"}, InTree(t));
  EXPECT_NE(std::string::npos,
            r.out.find("\nXQ_V1='it'\\''s' /bin/sh -c -- 'echo \"${XQ_V1}\"'\n"))
      << r.out;
  // A template that names the variables itself gets other names.
  r = RunXq({"echo @n $XQ_V1", "*", "v=3"}, InTree(t));
  EXPECT_NE(std::string::npos, r.out.find("XQ_V_1='it'\\''s' echo \"${XQ_V_1}\" $XQ_V1)"))
      << r.out;
}

// "+x" hands the words to the program, no shell in between: the echo shows
// those words, each quoted only where a shell would read it otherwise, so
// that the line can be copied into one.
TEST(Quoting, TheDirectStartEchoesTheWordsItPasses) {
  struct Case {
    const char* pszTemplate;
    const char* pszName;
    const char* pszEcho;
  } cases[] = {
      {"echo @n", "plain-1.txt", "echo plain-1.txt"},
      {"echo @n", "it's", "echo 'it'\\''s'"},
      {"echo @n", "a b", "echo 'a b'"},
      {"echo @n", "$(x)", "echo '$(x)'"},
      {"echo --name=@n", "a", "echo --name=a"},
      {"echo @n;echo 2", "a b", "echo 'a b'; echo 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({c.pszName});
    auto r = RunXq({c.pszTemplate, "*", "+x", "v=3"}, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, r.out.find("(" + t.Root() + ": " + c.pszEcho + ")\n")) << r.out;
  }
}

}  // namespace
