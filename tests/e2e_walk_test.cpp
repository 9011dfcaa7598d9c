// End-to-end runs of the built binary over temporary trees: the command
// line, the walk, the file sources and the summary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

TEST(Walk, SubdirectoriesRunEachCommandInTheFilesDirectory) {
  TempTree t;
  t.Add({"a.txt", "b.dat", "sub/c.txt", "sub/deep/d.TXT", ".hidden/e.txt", "sub/.f.txt"}, "12345");
  auto r = RunXq({"echo @n `pwd`", "*.txt", "+s"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> want = {"a.txt " + t.Root(), "c.txt " + t.Path("sub"),
                                   "d.TXT " + t.Path("sub/deep")};
  EXPECT_EQ(want, CommandLinesOf(r.out));
  EXPECT_EQ("Total Files 3 Total Bytes 15\n", SummaryOf(r.out));
}

TEST(Walk, NoChangeDirRunsInTheStartDirectoryWithThePrefix) {
  TempTree t;
  t.Add({"sub/c.txt", "sub/deep/d.txt"});
  auto r = RunXq({"echo @f `pwd`", "sub/*.txt", "+s", "-c"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::string> want = {"sub/c.txt " + t.Root(), "sub/deep/d.txt " + t.Root()};
  EXPECT_EQ(want, CommandLinesOf(r.out));
}

TEST(Walk, SpecificationsAreWalkedInCommandLineOrder) {
  TempTree t;
  t.Add({"x.c", "src/y.h", "z.h", "src/w.c"});
  auto r = RunXq({"echo @n", "src/*.h", "*.c", "/s"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  // Each specification is walked whole, subdirectories included, before the next.
  std::string out = r.out;
  EXPECT_EQ("y.h\n", out.substr(0, 4));
  EXPECT_EQ((std::vector<std::string>{"w.c", "x.c", "y.h"}), CommandLinesOf(out));
}

TEST(Walk, DirectoriesOnlyCountsDirectories) {
  TempTree t;
  t.Add({"one/", "two/", "file"});
  auto r = RunXq({"echo @n", "*", "+d"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), CommandLinesOf(r.out));
  EXPECT_EQ("Total Directories 2 Total Bytes 0\n", SummaryOf(r.out));
}

TEST(Walk, HiddenEntriesAreWorkedAndEnteredOnlyWithTheHiddenAttribute) {
  TempTree t;
  t.Add({"a.txt", ".h.txt", "..x.txt", ".cfg/c.txt", ".cfg/.e.txt", "sub/.s.txt", "sub/d.txt"});
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the commands, in the order they ran
  } cases[] = {
      {{"*.txt", "+s"}, "a.txt\nsub/d.txt\n"},
      {{".*", "+s"}, ""},
      {{"*.txt", "+s", "a+H"},
       "..x.txt\n.h.txt\na.txt\n.cfg/.e.txt\n.cfg/c.txt\nsub/.s.txt\nsub/d.txt\n"},
      {{"*.txt", "+s", "a+H", "a=H"}, "..x.txt\n.h.txt\n.cfg/.e.txt\nsub/.s.txt\n"},
      {{"*.txt", "+s", "a+H", "a!H"}, "a.txt\n.cfg/c.txt\nsub/d.txt\n"},
      // "." and ".." are never worked.
      {{".*", "+d", "a+H"}, ".cfg\n"},
      {{"*", "+d", "+s", "a+H"}, ".cfg\nsub\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"echo @f", "-c", "v=0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunXq(args, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.out, r.out) << args[3] << " " << args.back();
  }
}

TEST(Walk, EntriesComeInByteOrderOfTheirNamesInEveryMode) {
  TempTree t;
  // Created out of order; upper case sorts before lower, digits before both.
  t.Add({"b.txt", "Z/z.txt", "a/y.txt", "B.txt", "1.txt", "a/X.txt", "a.txt", "a0/w.txt"});
  const std::string strRoot = t.Root();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"echo @n", "*.txt", "+s", "v=0"},
       "1.txt\nB.txt\na.txt\nb.txt\nz.txt\nX.txt\ny.txt\nw.txt\n"},
      {{"echo @f", "*.txt", "+s", "-c", "v=0"},
       "1.txt\nB.txt\na.txt\nb.txt\nZ/z.txt\na/X.txt\na/y.txt\na0/w.txt\n"},
      {{"echo @n", "*", "+d", "v=0"}, "Z\na\na0\n"},
  };
  for (const Case& c : cases) {
    auto r = RunXq(c.args, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.out, r.out) << c.args[0] << " " << c.args[2];
  }
  // A saved script holds the commands in the same order.
  auto r = RunXq({"echo @n", "*.txt", "+s", "v=0", "w=" + t.Path("out.sh")}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  std::string strScript = t.Read("out.sh");
  std::vector<std::string> vCommands;
  for (size_t i = 0, j; i < strScript.size(); i = j + 1) {
    j = strScript.find('\n', i);
    std::string strLine = strScript.substr(i, j - i);
    const std::string strStart = "/bin/sh -c -- 'echo ";
    if (strLine.rfind(strStart, 0) == 0) {
      vCommands.push_back(strLine.substr(strStart.size(), strLine.size() - strStart.size() - 1));
    }
  }
  EXPECT_EQ((std::vector<std::string>{"1.txt", "B.txt", "a.txt", "b.txt", "z.txt", "X.txt", "y.txt",
                                      "w.txt"}),
            vCommands);
}

TEST(Walk, EnvironmentListWalksEveryElementInTheStartDirectory) {
  TempTree t;
  t.Add({"inc1/a.h", "inc2/b.h", "c.h", "inc1/a.hpp"});
  RunOptions o = InTree(t);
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
  RunOptions o = InTree(t);
  o.unset = {"XQ_NOT_SET"};
  o.closeStdin = false;
  o.input = "should-not-be-read\n";
  auto r = RunXq({"echo @n", "P=XQ_NOT_SET", "*.h"}, o);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("xq: XQ_NOT_SET: environment variable not set\n", r.err);
  EXPECT_EQ("Total Files 0 Total Bytes 0\n", r.out);
}

TEST(Walk, DirectoriesThatCannotBeWalkedAreReportedAndTheWalkGoesOn) {
  TempTree t;
  t.Add({"ok/a.txt", "locked/b.txt", "noexec/c.txt", "ok/deep/locked/d.txt", "inc/e.h", "x.txt"});
  chmod(t.Path("locked").c_str(), 0);
  chmod(t.Path("ok/deep/locked").c_str(), 0);
  chmod(t.Path("noexec").c_str(), 0444);
  struct Case {
    std::vector<std::string> args;
    std::string env;  // XQINC=...
    std::vector<std::string> worked;
    std::string err;
  } cases[] = {
      {{"nowhere/*.txt", "*.txt"}, "", {"x.txt"}, "xq: nowhere: No such file or directory\n"},
      {{"x.txt/*.txt"}, "", {}, "xq: x.txt: Not a directory\n"},
      {{"locked/*.txt", "ok/*.txt"}, "", {"a.txt"}, "xq: locked: Permission denied\n"},
      // Met by the subdirectory pass: not read, or (without "-c") not entered.
      {{"*.txt", "+s"},
       "",
       {"a.txt", "x.txt"},
       "xq: locked: Permission denied\nxq: noexec: Permission denied\n"
       "xq: ok/deep/locked: Permission denied\n"},
      // A file that is listed but cannot be looked at is not worked.
      {{"*.txt", "+s", "-c"},
       "",
       {"ok/a.txt", "x.txt"},
       "xq: locked: Permission denied\nxq: noexec/c.txt: Permission denied\n"
       "xq: ok/deep/locked: Permission denied\n"},
      {{"P=XQINC", "*.h"}, "XQINC=missing:inc:locked", {"inc/e.h"},
       "xq: missing: No such file or directory\nxq: locked: Permission denied\n"},
      {{"nowhere/*.txt", "v=0"}, "", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"echo @f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions o = Unprivileged(InTree(t));
    if (!c.env.empty()) o.env = {c.env};
    auto r = RunXq(args, o);
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(c.worked, CommandLinesOf(r.out));
  }
  // What simply finds nothing is no problem.
  auto r = RunXq({"echo @f", "*.none", "ok/*.none", "inc/*.none"}, Unprivileged(InTree(t)));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  chmod(t.Path("locked").c_str(), 0755);
  chmod(t.Path("ok/deep/locked").c_str(), 0755);
  chmod(t.Path("noexec").c_str(), 0755);
}

TEST(Walk, LongPathsAreWalkedWhole) {
  TempTree t;
  std::string rel;
  for (int i = 0; i < 40; ++i) rel += std::string(99, 'd') + "/";  // 4000 characters
  t.Add({rel + "deep.txt"}, "xy");
  auto r = RunXq({"echo @n", "*.txt", "+s"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("deep.txt\nTotal Files 1 Total Bytes 2\n", r.out);
}

TEST(Walk, MemoryGrowsLinearlyWithTheDepth) {
  // 600 levels of 200-character names: a path of 120,600 bytes. A copy of
  // the whole path per level would hold 36 MB; one path for the whole walk
  // and a record per level need about 1 MB.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory makes peak sizes meaningless";
#endif
  constexpr int kDepth = 600;
  const std::string strLevel(200, 'd');
  TempTree t;
  t.Add({"top/"});
  std::vector<int> vFds{open(t.Path("top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int i = 0; i < kDepth && vFds.back() >= 0; ++i) {
    if (mkdirat(vFds.back(), strLevel.c_str(), 0755) != 0) break;
    vFds.push_back(openat(vFds.back(), strLevel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  ASSERT_EQ(vFds.size(), kDepth + 1u);
  ASSERT_GE(vFds.back(), 0);
  close(openat(vFds.back(), "bottom.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));

  for (const char* pszMode : {"-c", "v=1"}) {
    auto r = RunXq({"echo @n", "top/bottom.txt", "+s", pszMode}, InTree(t));
    EXPECT_EQ(0, r.status) << pszMode << ": " << r.err.substr(0, 200);
    EXPECT_EQ((std::vector<std::string>{"bottom.txt"}), CommandLinesOf(r.out)) << pszMode;
  }
  // The largest of this test's children.
  struct rusage ru;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &ru), 0);
  EXPECT_LT(ru.ru_maxrss, 24 * 1024) << "peak KiB";

  // Deeper than any path the file system library removes: bottom up.
  unlinkat(vFds.back(), "bottom.txt", 0);
  for (size_t i = vFds.size() - 1; i > 0; --i) {
    close(vFds[i]);
    EXPECT_EQ(0, unlinkat(vFds[i - 1], strLevel.c_str(), AT_REMOVEDIR));
  }
  close(vFds[0]);
}

TEST(Walk, AbsolutePathsAreSpecificationsNotSlashOptions) {
  TempTree t;
  t.Add({"p.txt", "q.txt"});
  auto r = RunXq({"echo @n", t.Path("p*"), "/v2"}, InTree(t));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("p.txt\nTotal Files 1 Total Bytes 0\n", r.out);
}

TEST(Walk, VerbosityGovernsSummaryAndTrace) {
  TempTree t;
  t.Add({"a.txt", "s1/b.txt", "s2/"});
  auto quiet = RunXq({"echo @n", "*.txt", "v=1"}, InTree(t));
  EXPECT_EQ("a.txt\n", quiet.out);
  auto trace = RunXq({"echo @n", "*.txt", "+s", "/v12", "v=2"}, InTree(t));
  ASSERT_EQ(0, trace.status) << trace.err;
  // v=2 after /v12 keeps the walker trace on: one line per directory walked.
  std::vector<std::string> lines = SortedLines(trace.out);
  int traces = 0;
  for (const auto& l : lines) traces += l.rfind("ForEachFile: ", 0) == 0;
  EXPECT_EQ(3, traces) << trace.out;
  EXPECT_NE(std::string::npos, trace.out.find("ForEachFile: *.txt\n"));
  // A level past the 32-bit range saturates: 2^32 + 2 is not level 2.
  auto huge = RunXq({"echo @n", "*.txt", "v=4294967298"}, InTree(t));
  EXPECT_NE(std::string::npos, huge.out.find("ForEachFile: *.txt\n")) << huge.out;
}

TEST(Walk, ExpressionModeWalksTheDirectoryPartAndTestsEachSpecificationsOwnExpression) {
  TempTree t;
  t.Add({"src/MAIN.C", "src/util.c", "src/notes.txt", "src/x1.c", "read.me", "README", "q.h"});
  // Each specification is tested against its own expression; a "p="
  // specification stays a wildcard even under "+r".
  auto r = RunXq({"echo @f", "src/[A-Z]+\\.C", "+r", "READ.*", "p=*.h"}, InTree(t, ""));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"MAIN.C", "README", "q.h", "read.me", "util.c"}),
            CommandLinesOf(r.out));
  // Without "-c" the walk specification keeps the directory part as prefix.
  auto noCd = RunXq({"echo @f", "+r", "src/.*1\\.C", "-c"}, InTree(t));
  ASSERT_EQ(0, noCd.status) << noCd.err;
  EXPECT_EQ((std::vector<std::string>{"src/x1.c"}), CommandLinesOf(noCd.out));
}

// "P=" under "+r" walks as the scan does: each element's directory (with the
// specification's directory part) with every name, each entry tested
// against that specification's own expression; "p=" stays a wildcard.
TEST(Walk, ExpressionModeUnderAnEnvironmentListTestsEachSpecificationsOwnExpression) {
  TempTree t;
  t.Add({"inc1/a.h", "inc1/b.hpp", "inc1/notes.txt", "inc1/sub/c.h", "inc2/d.h", "inc2/E.TXT",
         "inc2/f.c", "inc2/sub/", "g.h"});
  const std::string strList = "XQINC=" + t.Path("inc1") + ":" + t.Path("inc2");
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::vector<std::string> vWorked;
  } cases[] = {
      {"one expression", {".*\\.h"}, {t.Path("inc1/a.h"), t.Path("inc2/d.h")}},
      {"each its own",
       {".*\\.h", "[a-z]+\\.txt"},
       {t.Path("inc1/a.h"), t.Path("inc1/notes.txt"), t.Path("inc2/E.TXT"), t.Path("inc2/d.h")}},
      {"a directory part", {"sub/.*"}, {t.Path("inc1/sub/c.h")}},
      {"p= a wildcard", {"p=*.hpp", "F\\.C"}, {t.Path("inc1/b.hpp"), t.Path("inc2/f.c")}},
      {"subdirectories", {"C\\.H", "+s"}, {t.Path("inc1/sub/c.h")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::vector<std::string> args = {"echo @f", "P=XQINC", "+r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions o = InTree(t);
    o.env = {strList};
    auto r = RunXq(args, o);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.vWorked, CommandLinesOf(r.out));
  }
}

// Each directory is listed whole before its first command runs; an entry a
// command removed before its turn is neither worked nor counted, in bytes
// either.
TEST(Walk, EntriesThatVanishBeforeTheirTurnAreSkipped) {
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    std::string strDir;  // where the files a.txt, b.txt, c.txt lie ("" the top)
    std::string strOut;
  } cases[] = {
      {"through the shell", {"printf '%s\\n' @n; rm -f ./*.txt", "*"}, "",
       "a.txt\nTotal Files 1 Total Bytes 1\n"},
      {"direct start", {"echo @n;rm -f b.txt c.txt", "*", "+x"}, "",
       "a.txt\nTotal Files 1 Total Bytes 1\n"},
      {"every other one", {"echo @n;rm -f b.txt", "*"}, "",
       "a.txt\nc.txt\nTotal Files 2 Total Bytes 4\n"},
      {"with -c", {"echo @f;rm -f sub/b.txt sub/c.txt", "sub/*", "-c"}, "sub/",
       "sub/a.txt\nTotal Files 1 Total Bytes 1\n"},
      {"directories", {"echo @n;rmdir d2 d3", "d*", "+d"}, "",
       "d1\nTotal Directories 1 Total Bytes 0\n"},
      // Entries are looked at when their turn comes, not ahead in a batch.
      {"with a size limit", {"echo @n;rm -f b.txt c.txt", "*", "s}0"}, "",
       "a.txt\nTotal Files 1 Total Bytes 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"d1/", "d2/", "d3/"});
    t.Add({c.strDir + "a.txt"}, "1");
    t.Add({c.strDir + "b.txt"}, "22");
    t.Add({c.strDir + "c.txt"}, "333");
    auto r = RunXq(c.args, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.strOut, r.out);
    EXPECT_EQ("", r.err);
  }
}

// A walk that collects its commands looks at a directory's entries in
// batches; XQ_STAT_BATCH=off makes it look at them one by one. Both select
// the same entries in the same order, and report the same that cannot be
// looked at.
TEST(Walk, BatchedLooksSelectWhatOneByOneLooksSelect) {
  TempTree t;
  const time_t tOld = UtcTime(2001, 1, 1), tNew = UtcTime(2030, 1, 1);
  std::vector<std::string> vNew;
  for (int i = 0; i < 300; ++i) {
    const std::string strName = (i % 2 ? "a/" : "b/deep/") + std::to_string(i) + ".txt";
    t.Write(strName, std::string(i % 7, 'x'));
    struct timespec ts[2] = {{i % 5 ? tOld : tNew, 0}, {i % 5 ? tOld : tNew, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.Path(strName).c_str(), ts, 0), 0);
  }
  t.Add({"noexec/c.txt", "now.txt"});
  ASSERT_EQ(symlink("a/1.txt", t.Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", t.Path("dangle.txt").c_str()), 0);
  chmod(t.Path("noexec").c_str(), 0444);
  struct Case {
    std::vector<std::string> args;
    size_t cLines;  // the commands the preview shows
  } cases[] = {
      {{"*", "+s", "-c", "d}2020-01-01"}, 61},
      {{"*.TXT", "+s", "-c", "s}4", "v=2"}, 128},
      {{"*", "+s", "d{2020-01-01", "a!R", "v=2"}, 241},
      {{"*", "+s", "+m", "-c", "s{0"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"echo @f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("w=-");
    std::string strArgs;
    for (const std::string& str : c.args) strArgs += str + " ";
    SCOPED_TRACE(strArgs);
    RunOptions o = Unprivileged(InTree(t));
    const RunResult rBatched = RunXq(args, o);
    o.env = {"XQ_STAT_BATCH=off"};
    const RunResult rOneByOne = RunXq(args, o);
    EXPECT_EQ(rBatched.out, rOneByOne.out);
    EXPECT_EQ(rBatched.err, rOneByOne.err);
    EXPECT_EQ(rBatched.status, rOneByOne.status);
    size_t cLines = 0;
    for (const std::string& str : CommandLinesOf(rBatched.out)) {
      cLines += str.find("echo ") != std::string::npos && str.find(".txt") != std::string::npos;
    }
    EXPECT_EQ(cLines, c.cLines) << rBatched.err;
  }
  chmod(t.Path("noexec").c_str(), 0755);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto r = RunXq(c.args, InTree(t));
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
      {{"echo @n", "*.txt", "x=A.*"}, "xq: Exclude Spec only valid if Regular Expressions are enabled +r\n"},
      {{"echo @n", "x=A.*", "*.txt", "+r"}, ""},  // the exclusion may precede "+r"
      {{"echo @n", "\\(A", "+r"}, "Unmatched \\( Compiling Regular Expression: ^\\(A$\n"},
      {{"echo @n", "d}31/31/99"}, "Time Error: 31/31/99 -1\nxq: 31/31/99: month 31 out of 1-12\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto r = RunXq(c.args, InTree(t));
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
  auto r = RunXq({"echo @n", "foo[1"}, InTree(t));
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
