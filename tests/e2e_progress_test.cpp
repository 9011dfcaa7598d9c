// End-to-end runs of the built binary with "+g": the progress line on a
// terminal's standard error, erased before every output and at the end,
// and never written into a pipe or a file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

const std::string kErase = "\r\033[K";

// The pieces of a terminal's output between the line's erasures: the first
// is what came before any.
std::vector<std::string> PiecesBetweenErasures(const std::string& strOut) {
  std::vector<std::string> v;
  size_t iStart = 0;
  for (;;) {
    const size_t i = strOut.find(kErase, iStart);
    v.push_back(strOut.substr(iStart, i == std::string::npos ? std::string::npos : i - iStart));
    if (i == std::string::npos) return v;
    iStart = i + kErase.size();
  }
}

bool IsProgressLine(const std::string& str) {
  return str.rfind("xq: ", 0) == 0 && str.find(" running") != std::string::npos;
}

// Each command takes at least a fifth of a second: the line, due a tenth of
// a second after the last drawing, is drawn after every command however
// fast the machine.
TEST(Progress, TheLineFollowsTheRunAndMakesWayForEveryOutput) {
  struct Case {
    const char* pszName;
    std::vector<std::string> vArgs;
    std::vector<std::string> vShown;  // lines the run must have drawn
    std::string strInput;             // standard input (a file), when set
  } aCases[] = {
      {"one at a time, a counted walk",
       {"sleep 0.2; echo ran @n", "*.txt", "+g"},
       {"xq: 1/3 [###-------] 33%, 0 failed, 0 running, ",
        "xq: 2/3 [######----] 66%, 0 failed, 0 running, "},
       ""},
      {"/g, a failed command counted",
       {"sleep 0.2; echo ran @n; test @n != b.txt", "*.txt", "/g"},
       {"xq: 2/3 [######----] 66%, 1 failed, 0 running, "},
       ""},
      {"standard input read from a file: its items counted",
       {"sleep 0.2; echo ran @n", "+g"},
       {"xq: 1/3 [###-------] 33%, 0 failed, 0 running, "},
       "a.txt\nb.txt\n\nc.txt\n"},
      {"the journal in the walked tree: neither worked nor counted",
       {"sleep 0.2; echo ran @n", "*.txt", "+g", "J=run.txt"},
       {"xq: 1/3 [###-------] 33%, 0 failed, 0 running, "},
       ""},
      {"+m: the files counted as their group ends",
       {"sleep 0.2; echo ran @n", "*.txt", "+g", "+m"},
       {"xq: 3/3 [##########] 100%, 0 failed, 0 running, "},
       ""},
      {"jobs", {"sleep 0.2; echo ran @n", "*.txt", "+g", "j=2"}, {"xq: 1/3 ["}, ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt", "b.txt", "c.txt"});
    PtyOptions o;
    o.cwd = t.Root();
    if (!c.strInput.empty()) o.input = c.strInput;
    PtyResult r = RunXqUnderPty(c.vArgs, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    const std::vector<std::string> vPieces = PiecesBetweenErasures(r.out);
    std::string strRest;  // the output with every drawing of the line taken out
    size_t cDrawn = 0;
    for (size_t i = 0; i < vPieces.size(); ++i) {
      if (i == 0 || !IsProgressLine(vPieces[i])) {
        strRest += vPieces[i];
        continue;
      }
      ++cDrawn;
      // Whole, on one line, and erased again before anything follows.
      EXPECT_EQ(std::string::npos, vPieces[i].find('\n')) << vPieces[i];
      EXPECT_LT(i + 1, vPieces.size()) << "never erased: " << vPieces[i];
    }
    for (const std::string& strShown : c.vShown) {
      EXPECT_NE(std::string::npos, r.out.find(kErase + strShown)) << r.out;
    }
    EXPECT_GE(cDrawn, 1u) << r.out;
    // The commands' and the run's own output, untouched by the line.
    const bool fOneCommand = c.vArgs.back() == "+m";
    const std::string strRan = fOneCommand ? "ran a.txt b.txt c.txt\n"
                                           : "ran a.txt\nran b.txt\nran c.txt\n";
    if (c.vArgs.back() == "j=2") {
      EXPECT_EQ(3u, CommandLinesOf(strRest).size()) << strRest;
    } else {
      EXPECT_EQ(0u, strRest.find(strRan)) << strRest;
    }
    EXPECT_NE(std::string::npos, strRest.find("Total Files 3 Total Bytes 0\n")) << strRest;
    EXPECT_EQ(std::string::npos, strRest.find(" running")) << strRest;
  }
}

// Standard input from a pipe cannot be counted ahead: once it has been read
// to its end (the one group of "+m" waits for that), the total is known.
TEST(Progress, APipedStandardInputHasItsTotalOnceReadWhole) {
  struct Case {
    const char* pszMode;
    const char* pszShown;  // a drawing of the line the run must have made
    const char* pszRan;
  } aCases[] = {
      {"+m", "xq: 3/3 [##########] 100%, 0 failed, 0 running, ", "ran a b c\n"},
      {"v=2", "xq: 1 done, 0 failed, 0 running, ", "ran c\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszMode);
    TempTree t;
    PtyOptions o;
    o.cwd = t.Root();
    PtyResult r = RunUnderPty({"/bin/sh", "-c",
                               "printf 'a\\nb\\nc\\n' | \"$0\" 'sleep 0.2; echo ran @n' +g " +
                                   std::string(c.pszMode),
                               XqBinary()},
                              o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(kErase + c.pszShown)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.pszRan)) << r.out;
  }
}

// Standard error that is a pipe or a file never gets the line.
TEST(Progress, NothingWhenStandardErrorIsNoTerminal) {
  TempTree t;
  t.Add({"a.txt", "b.txt"});
  const std::vector<std::string> vArgs = {"sleep 0.2; echo ran @n", "*.txt", "+g"};
  PtyOptions o;
  o.cwd = t.Root();
  o.separateStderr = true;
  PtyResult r = RunXqUnderPty(vArgs, o);
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(std::string::npos, r.out.find("\033[K")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find(" running")) << r.out;

  RunResult rPipes = RunXq(vArgs, InTree(t));
  EXPECT_EQ(0, rPipes.status) << rPipes.err;
  EXPECT_EQ("", rPipes.err);
  EXPECT_EQ("ran a.txt\nran b.txt\nTotal Files 2 Total Bytes 0\n", rPipes.out);
}

TEST(Progress, RefusedWithTheBatchModes) {
  TempTree t;
  t.Add({"a.txt"});
  for (const char* pszMode : {"+b", "w=out.sh", "w=-"}) {
    SCOPED_TRACE(pszMode);
    RunResult r = RunXq({"echo @n", "*.txt", "+g", pszMode}, InTree(t));
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("xq: +g cannot go with /b or w=: the script runs as one command, at the end\n", r.err);
    EXPECT_FALSE(t.Exists("out.sh"));
  }
}

}  // namespace
