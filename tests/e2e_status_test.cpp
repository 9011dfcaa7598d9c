// End-to-end runs of the exit status: a run in which a command failed (exited
// non-zero, died of a signal, could not be started) ends with status 1 in
// every launch mode and says how many failed; a saved script runs nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

// The last line of a text, its line end included ("" when there is none).
std::string LastLine(const std::string& str) {
  if (str.empty()) return "";
  const size_t iStart = str.find_last_of('\n', str.size() - 2);
  return iStart == std::string::npos ? str : str.substr(iStart + 1);
}

TEST(Status, FailedCommandsMakeTheStatusOneInEveryLaunchMode) {
  // Commands that fail for each file they are given, one way each; "ok"
  // works. Three files: a.txt, b.txt, c.txt.
  struct Command {
    const char* pszName;
    const char* pszTemplate;
    int cFailed;  // of the three commands
  };
  const Command aCommands[] = {
      {"ok", "./ok @n", 0},
      {"exits non-zero for b.txt only", "./fails-for-b @n", 1},
      {"killed by SIGTERM", "./dies @n", 3},
      {"cannot be started", "./missing @n", 3},
  };
  struct Mode {
    const char* pszName;
    std::vector<std::string> vOptions;
    bool fSaved;  // w=: nothing runs
  };
  const Mode aModes[] = {
      {"shell", {}, false},
      {"direct", {"+x"}, false},
      {"batch", {"/b"}, false},
      {"saved", {"w=out.sh"}, true},
  };
  for (const Mode& m : aModes) {
    for (const Command& c : aCommands) {
      SCOPED_TRACE(std::string(m.pszName) + ": " + c.pszName);
      TempTree t;
      t.Add({"a.txt", "b.txt", "c.txt"});
      t.Write("ok", "#!/bin/sh\nexit 0\n");
      t.Write("fails-for-b", "#!/bin/sh\n[ \"$1\" != b.txt ]\n");
      t.Write("dies", "#!/bin/sh\nkill -TERM $$\n");
      for (const char* psz : {"ok", "fails-for-b", "dies"}) chmod(t.Path(psz).c_str(), 0755);
      std::vector<std::string> vArgs = {c.pszTemplate, "*.txt"};
      vArgs.insert(vArgs.end(), m.vOptions.begin(), m.vOptions.end());
      RunOptions o;
      o.cwd = t.Root();
      o.closeStdin = true;
      const RunResult r = RunXq(vArgs, o);
      const bool fFailed = !m.fSaved && c.cFailed > 0;
      EXPECT_EQ(fFailed ? 1 : 0, r.status) << r.err;
      // The summary stays as it was: every file counts.
      EXPECT_EQ("Total Files 3 Total Bytes 0\n", xqtest::SummaryOf(r.out)) << r.out;
      // The count, then (where xq ran the commands itself) the failed
      // ones, a line each; in batch mode the script says the count.
      const std::string strCount =
          fFailed ? "xq: " + std::to_string(c.cFailed) + " of 3 commands failed\n" : "";
      const size_t iCount = fFailed ? r.err.find(strCount) : std::string::npos;
      const std::string strReport = iCount == std::string::npos ? "" : r.err.substr(iCount);
      if (!fFailed || m.vOptions == std::vector<std::string>{"/b"}) {
        EXPECT_EQ(strCount, fFailed ? LastLine(r.err) : r.err);
      } else {
        EXPECT_EQ(strCount, strReport.substr(0, strCount.size()));
        EXPECT_EQ(static_cast<long>(c.cFailed) + 1, std::count(strReport.begin(), strReport.end(), '\n'))
            << strReport;
      }
      // Quiet, the status alone tells.
      vArgs.push_back("v=0");
      const RunResult rQuiet = RunXq(vArgs, o);
      EXPECT_EQ(fFailed ? 1 : 0, rQuiet.status);
      EXPECT_EQ(std::string::npos, rQuiet.err.find("commands failed")) << rQuiet.err;
    }
  }
}

TEST(Status, StandardInputModeCountsItsCommandsToo) {
  TempTree t;
  RunOptions o;
  o.cwd = t.Root();
  o.input = "a\nb\nc\n";
  const RunResult r = RunXq({"test @n != b"}, o);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("xq: 1 of 3 commands failed\n  b: exit 1\n", r.err);
  EXPECT_EQ("Total Files 3 Total Bytes 0\n", r.out);
}

TEST(Status, EverySubcommandIsACommand) {
  TempTree t;
  t.Add({"a.txt", "b.txt"});
  RunOptions o;
  o.cwd = t.Root();
  o.closeStdin = true;
  // Two files, three subcommands each: the middle one fails for both.
  const RunResult r = RunXq({"true @n;false @n;true @n", "*.txt"}, o);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("xq: 2 of 6 commands failed\n  " + t.Path("a.txt") + ": exit 1\n  " + t.Path("b.txt") +
                ": exit 1\n",
            r.err);
  // A run in which every command worked keeps status 0.
  const RunResult rOk = RunXq({"true @n;true @n", "*.txt"}, o);
  EXPECT_EQ(0, rOk.status);
  EXPECT_EQ("", rOk.err);
}

TEST(Status, QuitAfterAFailedCommandKeepsStatusOne) {
  struct Case {
    const char* pszTemplate;
    int iStatus;
  };
  const Case aCases[] = {{"false @n", 1}, {"true @n", 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszTemplate);
    TempTree t;
    t.Add({"a.txt", "b.txt"});
    RunOptions o;
    o.cwd = t.Root();
    o.input = "y\nq\n";  // run the first, quit at the second
    const RunResult r = RunXq({c.pszTemplate, "*.txt", "/q"}, o);
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Total Files 1 Total Bytes 0\n")) << r.out;
  }
}

// A quit (or an input that ends before an answer) ends the whole run where
// it is asked: no later file of any directory is asked about or run, a
// script is neither run nor left behind, and the summary still comes.
TEST(Status, AQuitEndsTheWholeRunWhereverItIsAsked) {
  struct Case {
    const char* pszName;
    std::vector<std::string> args;
    const char* pszInput;
    int iStatus;
    const char* pszOut;  // standard output, whole
    const char* pszErrHas;
  };
  const Case aCases[] = {
      // Files first, then the subdirectories, depth first: the quit at the
      // first file of sub leaves deep and z unwalked.
      {"walk", {"echo ran @n", "*.txt", "+s", "/q"}, "y\nq\n", 0,
       "ran a.txt\nTotal Files 1 Total Bytes 0\n", "sub) echo ran b.txt"},
      {"walk from the start directory", {"echo ran @f", "*.txt", "+s", "/q", "-c"}, "y\nq\n", 0,
       "ran a.txt\nTotal Files 1 Total Bytes 0\n", "echo ran sub/b.txt"},
      {"script", {"echo ran @n", "*.txt", "+s", "/q", "+b"}, "y\nq\n", 0,
       "Total Files 1 Total Bytes 0\n", "echo ran b.txt"},
      {"no answer", {"echo ran @n", "*.txt", "+s", "/q"}, "y\n", 1,
       "ran a.txt\nTotal Files 1 Total Bytes 0\n", "no answer could be read"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt", "sub/b.txt", "sub/deep/c.txt", "z/d.txt", "tmp/"});
    RunOptions o;
    o.cwd = t.Root();
    o.input = c.pszInput;
    o.env = {"TMPDIR=" + t.Path("tmp")};
    const RunResult r = RunXq(c.args, o);
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    EXPECT_EQ(c.pszOut, r.out) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.pszErrHas)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("c.txt")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("d.txt")) << r.err;
    EXPECT_FALSE(t.Exists("tmp/xq-")) << "no script";
    EXPECT_EQ(0, std::system(("rmdir '" + t.Path("tmp") + "'").c_str())) << "tmp is empty";
  }
}

// Runs xq in the tree with its standard output going to strOut, under a file
// size limit of 512-byte blocks when one is given (0: none); the status, and
// standard error in t's "err".
int RunToOutput(const TempTree& t, const std::string& strArgs, const std::string& strOut,
                int cBlocks) {
  const std::string strLimit = cBlocks > 0 ? "ulimit -f " + std::to_string(cBlocks) + "; " : "";
  const std::string strCommand = "cd '" + t.Root() + "' && (" + strLimit + "exec '" +
                                 xqtest::XqBinary() + "' " + strArgs + " > " + strOut +
                                 ") 2> err";
  const int iWait = std::system(("/bin/sh -c \"" + strCommand + "\"").c_str());
  return WIFEXITED(iWait) ? WEXITSTATUS(iWait) : -1;
}

TEST(Status, AFailedWriteOfXqsOwnOutputIsAnError) {
  struct Case {
    const char* pszName;
    std::string strArgs;
    std::string strOut;
    int cBlocks;
    int iStatus;
    std::string strErr;  // "" for none; a prefix when it ends without a line end
  };
  const Case aCases[] = {
      {"summary to a full device", "'true @n' '*.txt'", "/dev/full", 0, 1,
       "xq: write error on standard output: No space left on device\n"},
      {"nothing to write", "'true @n' '*.txt' v=0", "/dev/full", 0, 0, ""},
      {"the echo past the file size limit", "'true @n' '*.txt' v=3", "out", 1, 1,
       "xq: write error on standard output"},
      {"within the limit", "'true @n' '*.txt'", "out", 1, 0, ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    // Enough names for the echo to pass 512 bytes.
    for (int i = 0; i < 40; ++i) t.Add({"name-of-some-length-" + std::to_string(i) + ".txt"});
    EXPECT_EQ(c.iStatus, RunToOutput(t, c.strArgs, c.strOut, c.cBlocks));
    const std::string strErr = t.Read("err");
    if (c.strErr.empty() || c.strErr.back() == '\n') {
      EXPECT_EQ(c.strErr, strErr);
    } else {
      EXPECT_EQ(0u, strErr.find(c.strErr)) << strErr;
    }
  }
}

}  // namespace
