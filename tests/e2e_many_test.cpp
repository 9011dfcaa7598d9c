// End-to-end runs of "+m": one command for a group of files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

// bin/j prints its arguments sorted and joined by ",", one line per start:
// the group one command got, whatever order the directory lists.
void AddJoiner(TempTree& t) {
  t.WriteExecutable("bin/j", "#!/bin/sh\nprintf '%s\\n' \"$@\" | sort | paste -sd, -\n");
}

std::vector<std::string> Lines(const std::string& str) {
  std::vector<std::string> v;
  std::istringstream in(str);
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

TEST(Many, OneCommandPerGroup) {
  TempTree t;
  t.Add({"a.c", "b c.c", "it's.c", "x.h", "sub/c.c", "sub/d.c", "sub/deep/e.c", "other/f.c"}, "12");
  AddJoiner(t);
  const std::string J = t.Path("bin/j");
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::string strInput;
    std::vector<std::string> want;  // command output, sorted
    const char* pszSummary;
  } cases[] = {
      {"one per directory", {J + " @n", "*.c", "+s", "+m"}, "",
       {"a.c,b c.c,it's.c", "c.c,d.c", "e.c", "f.c"}, "Total Files 7 Total Bytes 14"},
      {"/m and the direct start", {J + " @n", "*.c", "+s", "/m", "/x"}, "",
       {"a.c,b c.c,it's.c", "c.c,d.c", "e.c", "f.c"}, "Total Files 7 Total Bytes 14"},
      {"without subdirectories", {J + " @r", "*.c", "+m"}, "", {"a,b c,it's"},
       "Total Files 3 Total Bytes 6"},
      {"-c: all in one", {J + " @f", "*.c", "+s", "+m", "-c"}, "",
       {"a.c,b c.c,it's.c,other/f.c,sub/c.c,sub/d.c,sub/deep/e.c"},
       "Total Files 7 Total Bytes 14"},
      {"two specifications in one directory", {J + " @n", "*.c", "*.h", "+m"}, "",
       {"a.c,b c.c,it's.c", "x.h"}, "Total Files 4 Total Bytes 8"},
      {"standard input: every line", {J + " @n", "+m"}, "a\nb c\n$(id)\n", {"$(id),a,b c"},
       "Total Files 3 Total Bytes 0"},
      {"a list in each subcommand", {"echo @n | wc -w;" + J + " @n", "*.c", "+m"}, "",
       {"4", "a.c,b c.c,it's.c"}, "Total Files 3 Total Bytes 6"},
      {"nothing selected runs nothing", {J + " @n", "*.none", "+s", "+m"}, "", {},
       "Total Files 0 Total Bytes 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    RunOptions o = InTree(t);
    if (!c.strInput.empty()) {
      o.closeStdin = false;
      o.input = c.strInput;
    }
    const xqtest::RunResult r = RunXq(c.args, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(xqtest::CommandLinesOf(r.out), c.want) << r.out;
    EXPECT_EQ(xqtest::SummaryOf(r.out), std::string(c.pszSummary) + "\n");
  }
}

TEST(Many, PathListIsOneGroup) {
  TempTree t;
  t.Add({"one/a.c", "two/b.c", "two/c.c"});
  AddJoiner(t);
  RunOptions o = InTree(t);
  o.env = {"XQLIST=one:two"};
  const xqtest::RunResult r = RunXq({t.Path("bin/j") + " @f", "*.c", "P=XQLIST", "+m"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(xqtest::CommandLinesOf(r.out), (std::vector<std::string>{"one/a.c,two/b.c,two/c.c"}));
}

TEST(Many, BatchScriptHasOneLinePerGroup) {
  TempTree t;
  t.Add({"a.c", "b.c", "sub/c.c"});
  const xqtest::RunResult r = RunXq({"rm @n", "*.c", "+s", "+m", "w=" + t.Path("out.sh")}, InTree(t));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> vRm;
  for (const std::string& str : Lines(t.Read("out.sh"))) {
    if (str.rfind("/bin/sh -c -- 'rm ", 0) == 0) vRm.push_back(str);
  }
  std::sort(vRm.begin(), vRm.end());
  ASSERT_EQ(vRm.size(), 2u) << t.Read("out.sh");
  EXPECT_EQ(vRm[0], "/bin/sh -c -- 'rm a.c b.c'");
  EXPECT_EQ(vRm[1], "/bin/sh -c -- 'rm c.c'");
}

// Where a list has no meaning the run is refused before anything runs.
TEST(Many, ListsWithoutMeaningAreRefused) {
  TempTree t;
  t.Add({"a.c", "b.c"});
  struct Case {
    std::vector<std::string> args;
    const char* pszPlace;
  } cases[] = {
      {{"touch ran; cp @n @r.bak", "*.c", "+m"}, "a word together with other text"},
      {{"touch ran; cp @n \"dir/@n\"", "*.c", "+m"}, "double quotes"},
      {{"touch ran; echo '@n'", "*.c", "+m"}, "single quotes"},
      {{"touch ran; echo $(( @n ))", "*.c", "+m"}, "arithmetic"},
      {{"touch ran; echo x # @n", "*.c", "+m"}, "a comment"},
      {{"touch ran; cat < @n", "*.c", "+m"}, "a redirection"},
      {{"touch ran; case @n in *.c) echo x\nesac", "*.c", "+m"}, "the word or a pattern of case"},
      {{"touch ran; [[ x == @n ]]", "*.c", "+m", "w=-"}, "bash's [[ ... ]]"},
      {{"/usr/bin/touch ran x@n", "*.c", "+m", "+x"}, "a word together with other text"},
      {{"touch ran; echo @n", "+m"}, nullptr},  // standard input: no item, nothing refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const xqtest::RunResult r = RunXq(c.args, InTree(t));
    if (c.pszPlace == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      unlink(t.Path("ran").c_str());
      continue;
    }
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string("with +m a command variable stands for a list of words and "
                                     "cannot stand in ") + c.pszPlace + ": "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(t.Exists("ran"));
    EXPECT_EQ(r.out, "");
  }
}

// bin/count prints "RUN n" for each start and then each argument on a line.
void AddCounter(TempTree& t) {
  t.WriteExecutable("bin/count", "#!/bin/sh\necho RUN $#\nfor a do echo \"$a\"; done\n");
}

// Every name reached exactly one command, and more than one command ran.
void ExpectEachNameOnce(const xqtest::RunResult& r, const std::vector<std::string>& vNames) {
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 400);
  EXPECT_EQ(r.err, "");
  size_t cRuns = 0;
  std::vector<std::string> vGot;
  for (const std::string& str : Lines(r.out)) {
    if (str.rfind("RUN ", 0) == 0) {
      ++cRuns;
    } else if (str.rfind("Total Files", 0) != 0) {
      vGot.push_back(str);
    }
  }
  EXPECT_GT(cRuns, 1u);
  std::sort(vGot.begin(), vGot.end());
  EXPECT_EQ(vGot, vNames);
}

std::vector<std::string> LongNames(TempTree& t, size_t cNames, const char* pszDir,
                                   const char* pszGap = " ") {
  std::vector<std::string> vNames;
  for (size_t i = 0; i < cNames; ++i) {
    char szNum[32];  // room for any size_t
    snprintf(szNum, sizeof szNum, "%05zu", i);
    // A blank in every name: each is referenced in the shell's line, its
    // value in the environment.
    std::string strName = std::string(szNum) + pszGap + std::string(200, 'n');
    t.Write(std::string(pszDir) + "/" + strName, "");
    vNames.push_back(strName);
  }
  std::sort(vNames.begin(), vNames.end());
  return vNames;
}

// The shell gets each line as one argument of "sh -c", at most 128 KiB: 800
// plain names of 206 bytes, as typed in the line, need two.
TEST(Many, ShellLinesAreCutAtTheArgumentLimit) {
  TempTree t;
  AddCounter(t);
  const std::vector<std::string> vNames = LongNames(t, 800, "d", "_");
  ExpectEachNameOnce(RunXq({t.Path("bin/count") + " @n", "d/*", "+m", "v=2"}, InTree(t)), vNames);
}

// The environment takes its share of the system's argument space: with most
// of it filled, the direct start must cut its groups far below ARG_MAX.
TEST(Many, TheEnvironmentCountsAgainstTheArgumentSpace) {
  const long cbArgMax = sysconf(_SC_ARG_MAX);
  if (cbArgMax <= 0 || cbArgMax > 8L * 1024 * 1024) GTEST_SKIP() << "ARG_MAX " << cbArgMax;
  TempTree t;
  AddCounter(t);
  // 600 names of 206 bytes: about 130 KB of arguments, more than is left.
  const std::vector<std::string> vNames = LongNames(t, 600, "d");
  RunOptions o = InTree(t);
  const size_t cbLeave = 100 * 1024;
  for (size_t cbFilled = 0, i = 0; cbFilled + cbLeave + 100000 < static_cast<size_t>(cbArgMax);
       ++i) {
    o.env.push_back("XQFILL" + std::to_string(i) + "=" + std::string(90000, 'x'));
    cbFilled += 90000 + 16;
  }
  ExpectEachNameOnce(RunXq({t.Path("bin/count") + " @n", "d/*", "+m", "+x"}, o), vNames);
  // In the shell mode each name with a blank is referenced: its value goes
  // to the environment as well as to the program's arguments.
  ExpectEachNameOnce(RunXq({t.Path("bin/count") + " @n", "d/*", "+m", "v=2"}, o), vNames);
}

TEST(Many, QuestionsAreAskedOncePerCommand) {
  TempTree t;
  t.Add({"a.txt", "b.txt"}, "abc");
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::vector<xqtest::PtyStep> steps;
    const char* pszOutHas;
    const char* pszSummary;
  } cases[] = {
      {"/q yes", {"echo ran @n", "*.txt", "+m", "/q"}, {{"[yes/no/all/quit] ", "y"}}, "\nran ",
       "Total Files 2 Total Bytes 6"},
      {"/q no", {"echo ran @n", "*.txt", "+m", "/q"}, {{"[yes/no/all/quit] ", "n"}}, nullptr,
       "Total Files 0 Total Bytes 0"},
      {"a prompt", {"echo @'Where to' @l @n", "*.txt", "+m"}, {{"Where to: ", "dest\r"}},
       "\ndest ", "Total Files 2 Total Bytes 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions o;
    o.cwd = t.Root();
    o.steps = c.steps;
    const PtyResult r = xqtest::RunXqUnderPty(c.args, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    // One question for both files: had a second come, the run would have
    // waited for its key until the timeout.
    EXPECT_EQ(r.stepsDone, c.steps.size()) << r.out;
    if (c.pszOutHas) {
      EXPECT_NE(r.out.find(c.pszOutHas), std::string::npos) << r.out;
      EXPECT_TRUE(r.out.find("a.txt b.txt") != std::string::npos ||
                  r.out.find("b.txt a.txt") != std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.out.find("\nran "), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find(c.pszSummary), std::string::npos) << r.out;
  }
}

}  // namespace
