// End-to-end runs of the exit status: a run in which a command failed (exited
// non-zero, died of a signal, could not be started) ends with status 1 in
// every launch mode and says how many failed; a saved script runs nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

using xqtest::RunOptions;
using xqtest::RunResult;
using xqtest::RunXq;
using xqtest::TempTree;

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
      const std::string strCount =
          fFailed ? "xq: " + std::to_string(c.cFailed) + " of 3 commands failed\n" : "";
      EXPECT_EQ(strCount, fFailed ? LastLine(r.err) : r.err);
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
  EXPECT_EQ("xq: 1 of 3 commands failed\n", r.err);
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
  EXPECT_EQ("xq: 2 of 6 commands failed\n", r.err);
  // A run in which every command worked keeps status 0.
  const RunResult rOk = RunXq({"true @n;true @n", "*.txt"}, o);
  EXPECT_EQ(0, rOk.status);
  EXPECT_EQ("", rOk.err);
}

}  // namespace
