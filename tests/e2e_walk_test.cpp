// End-to-end runs of the built binary over temporary trees: the command
// line, the walk, the file sources and the summary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

using xqtest::RunOptions;
using xqtest::RunXq;
using xqtest::SortedLines;
using xqtest::TempTree;

namespace {

RunOptions In(const TempTree& t, const std::string& rel = "") {
  RunOptions o;
  o.cwd = rel.empty() ? t.Root() : t.Path(rel);
  o.closeStdin = true;
  return o;
}

std::vector<std::string> CommandLines(const std::string& out) { return xqtest::CommandLinesOf(out); }
std::string Summary(const std::string& out) { return xqtest::SummaryOf(out); }

TEST(Walk, SubdirectoriesRunEachCommandInTheFilesDirectory) {
  TempTree t;
  t.Add({"a.txt", "b.dat", "sub/c.txt", "sub/deep/d.TXT", ".hidden/e.txt", "sub/.f.txt"}, "12345");
  auto r = RunXq({"echo @n `pwd`", "*.txt", "+s"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> want = {"a.txt " + t.Root(), "c.txt " + t.Path("sub"),
                                   "d.TXT " + t.Path("sub/deep")};
  EXPECT_EQ(want, CommandLines(r.out));
  EXPECT_EQ("Total Files 3 Total Bytes 15\n", Summary(r.out));
}

TEST(Walk, NoChangeDirRunsInTheStartDirectoryWithThePrefix) {
  TempTree t;
  t.Add({"sub/c.txt", "sub/deep/d.txt"});
  auto r = RunXq({"echo @f `pwd`", "sub/*.txt", "+s", "-c"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> want = {"sub/c.txt " + t.Root(), "sub/deep/d.txt " + t.Root()};
  EXPECT_EQ(want, CommandLines(r.out));
}

TEST(Walk, SpecificationsAreWalkedInCommandLineOrder) {
  TempTree t;
  t.Add({"x.c", "src/y.h", "z.h", "src/w.c"});
  auto r = RunXq({"echo @n", "src/*.h", "*.c", "/s"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  // Each specification is walked whole, subdirectories included, before the next.
  std::string out = r.out;
  EXPECT_EQ("y.h\n", out.substr(0, 4));
  EXPECT_EQ((std::vector<std::string>{"w.c", "x.c", "y.h"}), CommandLines(out));
}

TEST(Walk, DirectoriesOnlyCountsDirectories) {
  TempTree t;
  t.Add({"one/", "two/", "file"});
  auto r = RunXq({"echo @n", "*", "+d"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), CommandLines(r.out));
  EXPECT_EQ("Total Directories 2 Total Bytes 0\n", Summary(r.out));
}

TEST(Walk, EnvironmentListWalksEveryElementInTheStartDirectory) {
  TempTree t;
  t.Add({"inc1/a.h", "inc2/b.h", "c.h", "inc1/a.hpp"});
  RunOptions o = In(t);
  o.env = {"XQINC=" + t.Path("inc1") + "::" + t.Path("inc2") + ":"};
  auto r = RunXq({"echo @f `pwd`", "P=XQINC", "*.h", "-c"}, o);
  ASSERT_EQ(0, r.status) << r.err;
  std::string root = " " + t.Root();
  // The empty element is the current directory, never the root.
  EXPECT_EQ("" + t.Path("inc1/a.h") + root + "\n./c.h" + root + "\n" + t.Path("inc2/b.h") + root +
                "\nTotal Files 3 Total Bytes 0\n",
            r.out);
}

TEST(Walk, UnsetEnvironmentListWalksNothingAndReadsNoInput) {
  TempTree t;
  t.Add({"a.h"});
  RunOptions o = In(t);
  o.unset = {"XQ_NOT_SET"};
  o.closeStdin = false;
  o.input = "should-not-be-read\n";
  auto r = RunXq({"echo @n", "P=XQ_NOT_SET", "*.h"}, o);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Total Files 0 Total Bytes 0\n", r.out);
}

TEST(Walk, MissingOrUnreadableDirectoriesAreSkippedSilently) {
  TempTree t;
  t.Add({"ok/a.txt", "locked/b.txt"});
  chmod(t.Path("locked").c_str(), 0);
  auto r = RunXq({"echo @n", "nowhere/*.txt", "*.txt", "+s"}, In(t));
  chmod(t.Path("locked").c_str(), 0755);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  if (geteuid() != 0) {
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), CommandLines(r.out));
  }
}

TEST(Walk, LongPathsAreWalkedWhole) {
  TempTree t;
  std::string rel;
  for (int i = 0; i < 40; ++i) rel += std::string(99, 'd') + "/";  // 4000 characters
  t.Add({rel + "deep.txt"}, "xy");
  auto r = RunXq({"echo @n", "*.txt", "+s"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("deep.txt\nTotal Files 1 Total Bytes 2\n", r.out);
}

TEST(Walk, AbsolutePathsAreSpecificationsNotSlashOptions) {
  TempTree t;
  t.Add({"p.txt", "q.txt"});
  auto r = RunXq({"echo @n", t.Path("p*"), "/v2"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("p.txt\nTotal Files 1 Total Bytes 0\n", r.out);
}

TEST(Walk, VerbosityGovernsSummaryAndTrace) {
  TempTree t;
  t.Add({"a.txt", "s1/b.txt", "s2/"});
  auto quiet = RunXq({"echo @n", "*.txt", "v=1"}, In(t));
  EXPECT_EQ("a.txt\n", quiet.out);
  auto trace = RunXq({"echo @n", "*.txt", "+s", "/v12", "v=2"}, In(t));
  ASSERT_EQ(0, trace.status) << trace.err;
  // v=2 after /v12 keeps the walker trace on: one line per directory walked.
  std::vector<std::string> lines = SortedLines(trace.out);
  int traces = 0;
  for (const auto& l : lines) traces += l.rfind("ForEachFile: ", 0) == 0;
  EXPECT_EQ(3, traces) << trace.out;
  EXPECT_NE(std::string::npos, trace.out.find("ForEachFile: *.txt\n"));
  // A level past the 32-bit range saturates: 2^32 + 2 is not level 2.
  auto huge = RunXq({"echo @n", "*.txt", "v=4294967298"}, In(t));
  EXPECT_NE(std::string::npos, huge.out.find("ForEachFile: *.txt\n")) << huge.out;
}

TEST(Walk, ExpressionModeWalksTheDirectoryPartAndTestsEachSpecificationsOwnExpression) {
  TempTree t;
  t.Add({"src/MAIN.C", "src/util.c", "src/notes.txt", "src/x1.c", "read.me", "README", "q.h"});
  // Each specification is tested against its own expression; a "p="
  // specification stays a wildcard even under "+r".
  auto r = RunXq({"echo @f", "src/[A-Z]+\\.C", "+r", "READ.*", "p=*.h"}, In(t, ""));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"MAIN.C", "README", "q.h", "read.me", "util.c"}),
            CommandLines(r.out));
  // Without "-c" the walk specification keeps the directory part as prefix.
  auto noCd = RunXq({"echo @f", "+r", "src/.*1\\.C", "-c"}, In(t));
  ASSERT_EQ(0, noCd.status) << noCd.err;
  EXPECT_EQ((std::vector<std::string>{"src/x1.c"}), CommandLines(noCd.out));
}

TEST(Walk, DateLimitsAreShownAtVerbosityFiveBeforeAnythingRuns) {
  TempTree t;
  t.Add({"a.txt"});
  const std::string none =
      "Creation Date Range: \nLast Access Date Range: \nLast Modify Date Range: \n";
  const std::string noneThenEcho = none + "(" + t.Root() + ": echo a.txt)\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // up to the first line the run itself writes
  } cases[] = {
      {{"echo @n", "*.txt", "v=5"}, noneThenEcho},
      // The lower limit first; a limit of 0 shows nothing.
      {{"echo @n", "*.txt", "v=5", "d=12/1/1996-12", "c}1/2/1990"},
       "Creation Date Range: 01/02/90 00:00:00->\nLast Access Date Range: \n"
       "Last Modify Date Range: 12/01/96 12:00:00-><-12/01/96 12:59:59\nTotal Files 0"},
      // Shown before the exclusion is refused.
      {{"echo @n", "*.txt", "v=5", "x=A"}, none},
      // A day offset past every range saturates: no limit wraps round.
      {{"echo @n", "*.txt", "v=5", "d=today--99999999999999999999"},
       "Creation Date Range: \nLast Access Date Range: \n"
       "Last Modify Date Range: 00/00/00-00:00:00-><-00/00/00-00:00:00\nTotal Files 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto r = RunXq(c.args, In(t));
    EXPECT_EQ(c.out, r.out.substr(0, c.out.size())) << r.out;
  }
}

TEST(CommandLine, RefusalsEndWithStatus255AndNoSummary) {
  TempTree t;
  t.Add({"a.txt"});
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"echo @n", "*.txt", "x=A.*"}, "Exclude Spec only valid if Regular Expressions are enabled +r \n"},
      {{"echo @n", "x=A.*", "*.txt", "+r"}, ""},  // the exclusion may precede "+r"
      {{"echo @n", "\\(A", "+r"}, "Unmatched \\( Compiling Regular Expression: ^\\(A$\n"},
      {{"echo @n", "d}31/31/99"}, "Time Error: 31/31/99 -1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto r = RunXq(c.args, In(t));
    if (c.err.empty()) {
      EXPECT_EQ(0, r.status) << r.err;
    } else {
      EXPECT_EQ(255, r.status);
      EXPECT_EQ(c.err, r.err);
      EXPECT_EQ("", r.out);
    }
  }
}

TEST(CommandLine, PatternThatDoesNotCompileIsAWildcardWithoutExpressions) {
  TempTree t;
  t.Add({"foo[1", "foo1"});
  auto r = RunXq({"echo @n", "foo[1"}, In(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("foo[1\nTotal Files 1 Total Bytes 0\n", r.out);
}

TEST(CommandLine, UsageAndVersion) {
  auto usage = RunXq({});
  EXPECT_EQ(0, usage.status);
  EXPECT_NE(std::string::npos, usage.out.find("USAGE: XQ \"command\" <filespecs> <options>"));
  auto help = RunXq({"--help"});
  EXPECT_EQ(usage.out, help.out);
  auto version = RunXq({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(0u, version.out.rfind("xq ", 0));
}

}  // namespace
