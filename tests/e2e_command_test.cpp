// End-to-end runs of the built binary: the command template, the
// subcommands and their questions, and standard-input mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

TEST(Command, NamesReachEveryLaunchModeAsTheirText) {
  TempTree t;
  t.Add({"a.txt", "b c.txt", "it's.txt", "$(touch pwned).txt", "a;touch pwned;.txt", "a@e.txt",
         "-n.txt", "`touch pwned`.txt"},
        "xy");
  const std::vector<std::string> want = {"$(touch pwned).txt", "-n.txt",   "`touch pwned`.txt",
                                         "a.txt",              "a;touch pwned;.txt", "a@e.txt",
                                         "b c.txt",            "it's.txt"};
  for (const char* pszMode : {"", "/x", "/b"}) {
    SCOPED_TRACE(pszMode);
    std::vector<std::string> args = {"echo @n", "*.txt"};
    if (*pszMode) args.push_back(pszMode);
    auto r = RunXq(args, InTree(t));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(want, CommandLinesOf(r.out));
    EXPECT_EQ("Total Files 8 Total Bytes 16\n", SummaryOf(r.out));
    EXPECT_FALSE(t.Exists("pwned"));
  }
}

// The shell reads a here-document's body as raw lines before any quoting
// counts: a name holding a line equal to the delimiter would end it and run
// the rest. Such a template is refused before anything runs.
TEST(Command, AVariableInAHereDocumentIsRefused) {
  TempTree t;
  t.Add({"x\nE\ntouch pwned"});
  auto r = RunXq({"cat <<E\n@n\nE", "*"}, InTree(t));
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "xq: a command variable inside a here-document cannot be quoted for the shell: "
      "cat <<E\\n@n\\nE\n",
      r.err);
  EXPECT_FALSE(t.Exists("pwned"));
}

TEST(Command, SubcommandsAndSeparators) {
  TempTree t;
  t.Add({"a.txt"});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{"echo 1 @n;echo 2 @n; ;;echo 3", "a.txt"}, {"1 a.txt", "2 a.txt", "3"}},
      {{"echo 1 @n;echo 2", "a.txt", "/x"}, {"1 a.txt", "2"}},
      {{"echo @n$echo x;y", "a.txt", "S=$", "/x"}, {"a.txt", "x;y"}},
      {{"; ;", "a.txt"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = RunXq(c.args, InTree(t));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.lines, CommandLinesOf(r.out));
    EXPECT_EQ("Total Files 1 Total Bytes 0\n", SummaryOf(r.out));
  }
}

TEST(Command, EchoAtVerbosityThreeShowsTheLineAsItRuns) {
  TempTree t;
  t.Add({"b c.txt"});
  auto r = RunXq({"true @n", "*.txt", "v=3"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("(" + t.Root() + ": XQ_V1='b c.txt' true \"${XQ_V1}\")\nTotal Files 1 Total Bytes 0\n", r.out);
}

TEST(Command, StandardInputLinesAreItems) {
  TempTree t;
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::string strInput;
    std::string strOut;
  } cases[] = {
      {"every line; an empty one is no item", {"echo \"<@n>\""}, "x y\n\n$(touch pwned)\r\nlast",
       "<x y>\n<$(touch pwned)>\n<last>\nTotal Files 3 Total Bytes 0\n"},
      {"only the first kind found", {"echo @F @N @r"}, "a.b\n", "@F A.B @r\nTotal Files 1 Total Bytes 0\n"},
      {"a command cannot read the items", {"cat; echo @n"}, "a\nb\n",
       "a\nb\nTotal Files 2 Total Bytes 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    RunOptions o;
    o.cwd = t.Root();
    o.input = c.strInput;
    auto r = RunXq(c.args, o);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.strOut, r.out);
    EXPECT_FALSE(t.Exists("pwned"));
  }
}

struct Dialogue {
  const char* pszName;
  std::vector<std::string> args;  // after the binary
  std::vector<xqtest::PtyStep> steps;
  const char* pszOutHas;          // a line of command output that must be there
  const char* pszOutLacks;        // one that must not
  const char* pszSummary;
};

TEST(Command, QuestionsAtTheTerminal) {
  TempTree t;
  t.Add({"a.txt"}, "abc");
  const char* Q = "[yes/no/all/quit] ";
  const char* SUB = "[yes/no/quit] ";
  const std::vector<Dialogue> cases = {
      {"yes runs and counts", {"echo ran @n", "a.txt", "+q"}, {{Q, "y"}}, "\nran a.txt\n",
       nullptr, "Total Files 1 Total Bytes 3"},
      {"no runs nothing and does not count", {"echo ran @n", "a.txt", "+q"}, {{Q, "n"}},
       nullptr, "\nran a.txt\n", "Total Files 0 Total Bytes 0"},
      {"quit ends with status 0 and the summary", {"echo ran @n", "a.txt", "/q"}, {{Q, "q"}},
       nullptr, "\nran a.txt\n", "Total Files 0 Total Bytes 0"},
      {"& no: what ran stays, the file does not count",
       {"echo one @n;&echo two @n;echo three", "a.txt"}, {{SUB, "n"}}, "one a.txt\n",
       "\nthree\n", "Total Files 0 Total Bytes 0"},
      {"? no skips only its subcommand", {"?echo one;echo two @n", "a.txt"}, {{SUB, "n"}},
       "\ntwo a.txt\n", "\none\n", "Total Files 1 Total Bytes 3"},
      {"a prompt at the terminal", {"echo @'New name for @n' @l", "a.txt"},
       {{"New name for a.txt: ", "b.txt\r"}}, "\nb.txt b.txt\n", nullptr,
       "Total Files 1 Total Bytes 3"},
  };
  for (const Dialogue& c : cases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions o;
    o.cwd = t.Root();
    o.steps = c.steps;
    PtyResult r = xqtest::RunXqUnderPty(c.args, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(c.steps.size(), r.stepsDone) << r.out;
    if (c.pszOutHas) {
      EXPECT_NE(std::string::npos, r.out.find(c.pszOutHas)) << r.out;
    }
    if (c.pszOutLacks) {
      EXPECT_EQ(std::string::npos, r.out.find(c.pszOutLacks)) << r.out;
    }
    EXPECT_NE(std::string::npos, r.out.find(c.pszSummary)) << r.out;
  }
}

// With standard output redirected, the dialogue (questions, the keys that
// answered, prompts) goes to the terminal, not to standard error and never
// into the file: the file holds what the commands and the run wrote alone,
// and a previewed script stays one the shell accepts.
TEST(Command, QuestionsGoToTheTerminalWhenOutputIsRedirected) {
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::vector<PtyStep> steps;
    const char* pszAsked;  // dialogue that must be on the terminal
    std::string strFile;   // the whole redirected output; "" for a script
  } cases[] = {
      {"/q", {"echo ran @n", "*.txt", "/q"}, {{"ran a.txt [", "y"}, {"ran b.txt [", "n"}},
       "echo ran b.txt [", "ran a.txt\nTotal Files 1 Total Bytes 0\n"},
      {"/q into a previewed script", {"echo @n", "*.txt", "/q", "w=-"},
       {{"a.txt [", "y"}, {"b.txt [", "y"}}, "echo b.txt [", ""},
      {"? subcommand", {"echo one @n;?echo two @n", "a.txt"}, {{"two a.txt [", "n"}},
       "two a.txt [yes/no/quit] n", "one a.txt\nTotal Files 1 Total Bytes 0\n"},
      {"& subcommand", {"&echo one @n;echo two @n", "a.txt"}, {{"one a.txt [", "y"}},
       "one a.txt [yes/no/quit] y", "one a.txt\ntwo a.txt\nTotal Files 1 Total Bytes 0\n"},
      {"prompt", {"echo @'Say' @n", "a.txt"}, {{"Say: ", "hi\r"}}, "(echo @'Say' a.txt)\nSay: ",
       "hi a.txt\nTotal Files 1 Total Bytes 0\n"},
      {"Execute anyway?", {"true", "a.txt"}, {{"Execute anyway? [", "y"}},
       "Does not appear to be a command line.\nExecute anyway? [yes/no] y",
       "Total Files 1 Total Bytes 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt", "b.txt"});
    PtyOptions o;
    o.cwd = t.Root();
    o.steps = c.steps;
    o.separateStderr = true;
    o.stdoutFile = t.Path("out");
    PtyResult r = RunXqUnderPty(c.args, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ(c.steps.size(), r.stepsDone) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.pszAsked)) << r.out;
    EXPECT_EQ(std::string::npos, r.err.find("[y")) << r.err;
    const std::string strFile = t.Read("out");
    if (c.strFile.empty()) {
      EXPECT_EQ(std::string::npos, strFile.find("[y")) << strFile;
      EXPECT_NE(std::string::npos, strFile.find("\n/bin/sh -c -- 'echo b.txt'\n")) << strFile;
      EXPECT_EQ(0, std::system(("sh -n " + t.Path("out")).c_str())) << strFile;
    } else {
      EXPECT_EQ(c.strFile, strFile);
    }
  }
}

// Every key at a "/q" question: a capital acts as its small letter, Return
// takes the default (yes), and any other key decides nothing: the question
// rings the bell and waits, so a slip never runs the command.
TEST(Command, KeysAtAQueryQuestion) {
  struct Case {
    const char* pszName;
    std::vector<std::string> vKeys;  // each after the question or the bell before it
    bool fRuns;
  } cases[] = {
      {"y", {"y"}, true},
      {"Y", {"Y"}, true},
      {"a", {"a"}, true},
      {"A", {"A"}, true},
      {"Return", {"\r"}, true},
      {"n", {"n"}, false},
      {"N", {"N"}, false},
      {"q", {"q"}, false},
      {"Q", {"Q"}, false},
      {"a blank waits, then n", {" ", "n"}, false},
      {"a letter waits, then y", {"x", "y"}, true},
      {"an arrow key waits, then N", {"\033[A", "N"}, false},
      {"a digit and ^D wait, then Return", {"1", "\x04", "\r"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt"}, "abc");
    PtyOptions o;
    o.cwd = t.Root();
    std::string strAfter = "[yes/no/all/quit] ";
    for (const std::string& strKey : c.vKeys) {
      o.steps.push_back({strAfter, strKey});
      strAfter = "\a";
    }
    PtyResult r = xqtest::RunXqUnderPty({"echo ran @n", "a.txt", "/q"}, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(c.vKeys.size(), r.stepsDone) << r.out;
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(c.fRuns, r.out.find("\nran a.txt\n") != std::string::npos) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find(c.fRuns ? "Total Files 1 Total Bytes 3" : "Total Files 0 Total Bytes 0"))
        << r.out;
  }
}

// Without a terminal the answers are lines of standard input. When they run
// out before a question is answered, nothing more runs and the status says
// so; a standard input that holds the items gives no answers at all.
TEST(Command, QuestionsWithoutATerminal) {
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::string strInput;
    bool fCloseStdin;
    int iStatus;
    std::vector<std::string> vRan;
    const char* pszSummary;  // "" when none
    const char* pszWhy;      // the reason after "no answer could be read: ", or ""
  } cases[] = {
      {"answers piped for every question", {"echo ran @n", "*.txt", "/q"}, "y\nN\nYes\n", false,
       0, {"ran a.txt", "ran c.txt"}, "Total Files 2 Total Bytes 0", ""},
      {"lines that are no answer read past", {"echo ran @n", "*.txt", "/q"}, "x\n\n \nn\nq\n",
       false, 0, {"ran a.txt"}, "Total Files 1 Total Bytes 0", ""},
      {"answers that end early", {"echo ran @n", "*.txt", "/q"}, "y\n", false, 1, {"ran a.txt"},
       "Total Files 1 Total Bytes 0", "standard input has ended"},
      {"a subcommand question at the end of input", {"?echo ran @n", "*.txt"}, "", true, 1, {},
       "Total Files 0 Total Bytes 0", "standard input has ended"},
      {"Execute anyway? at the end of input", {"pwd", "*.txt"}, "", true, 1, {}, "",
       "standard input has ended"},
      {"Execute anyway? when the items are standard input", {"pwd"}, "a\n", false, 1, {}, "",
       "no terminal, and standard input holds the items"},
      {"/q when the items are standard input", {"echo ran @n", "/q"}, "a\n", false, 1, {},
       "Total Files 0 Total Bytes 0", "no terminal, and standard input holds the items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt", "b.txt", "c.txt"});
    RunOptions o;
    o.cwd = t.Root();
    o.input = c.strInput;
    o.closeStdin = c.fCloseStdin;
    auto r = RunXq(c.args, o);
    EXPECT_EQ(c.iStatus, r.status) << r.out << r.err;
    std::vector<std::string> vRan;
    for (const std::string& str : SortedLines(r.out)) {
      if (str.rfind("ran ", 0) == 0) vRan.push_back(str);
    }
    EXPECT_EQ(c.vRan, vRan) << r.out;
    EXPECT_EQ(*c.pszSummary ? std::string(c.pszSummary) + "\n" : "", SummaryOf(r.out)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(t.Root() + "\n")) << r.out;  // pwd never ran
    // Without a terminal the questions go to standard error, never into
    // the output a caller keeps.
    EXPECT_EQ(std::string::npos, r.out.find("[y")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("[y")) << r.err;
    const std::string strNoAnswer = "xq: no answer could be read: ";
    if (*c.pszWhy) {
      const std::string strEnd = strNoAnswer + c.pszWhy + "\n";
      EXPECT_TRUE(r.err.size() >= strEnd.size() &&
                  r.err.compare(r.err.size() - strEnd.size(), strEnd.size(), strEnd) == 0)
          << r.err;
    } else {
      EXPECT_EQ(std::string::npos, r.err.find(strNoAnswer)) << r.err;
    }
  }
}

}  // namespace
