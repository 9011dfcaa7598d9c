// End-to-end runs of the options for long runs: the list of failed commands
// at the end, the journal ("J="), the resumed run ("R="), the halt after
// failures ("h="), the time limit ("t=") and the jobs' output in start
// order ("+k").
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

class E2eLongRun : public testing::Test {
 protected:
  void SetUp() override { t_.Add({"tmp/", "w/"}); }

  RunOptions In(const std::string& rel = "w") const {
    RunOptions o = InTreeWithOwnTmp(t_, rel);
    o.env.push_back("LOG=" + t_.Path("log"));
    o.env.push_back("MARK=" + t_.Path("mark"));
    return o;
  }
  // The lines of the tree's log, in the order the commands wrote them.
  std::vector<std::string> Log() const { return Lines(t_.Exists("log") ? t_.Read("log") : ""); }
  static std::vector<std::string> Lines(const std::string& str) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < str.size()) {
      size_t iEnd = str.find('\n', i);
      if (iEnd == std::string::npos) iEnd = str.size();
      v.push_back(str.substr(i, iEnd - i));
      i = iEnd + 1;
    }
    return v;
  }
  static std::vector<std::string> Fields(const std::string& strLine) {
    std::vector<std::string> v;
    size_t i = 0;
    for (;;) {
      size_t iTab = strLine.find('\t', i);
      v.push_back(strLine.substr(i, iTab == std::string::npos ? std::string::npos : iTab - i));
      if (iTab == std::string::npos) return v;
      i = iTab + 1;
    }
  }
  // What xq wrote on standard error from its own failed-commands report on.
  static std::string FailedReport(const std::string& strErr) {
    std::smatch m;
    if (!std::regex_search(strErr, m, std::regex("xq: [0-9]+ of [0-9]+ commands failed"))) return "";
    return strErr.substr(static_cast<size_t>(m.position(0)));
  }

  TempTree t_;
};

bool HasTerminal() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

constexpr const char* kHeader = "seq\tstart\tseconds\tstatus\tsignal\tfile\tcommand";

// Each way a command can fail is named after the total, file by file, the
// first ten only.
TEST_F(E2eLongRun, TheFailedCommandsAreNamedWithWhatHappenedToEach) {
  t_.Add({"w/a", "w/b", "w/c"});
  t_.WriteExecutable("fail.sh", "#!/bin/sh\ncase $1 in a) exit 2;; b) kill -KILL $$;; esac\n");
  const std::string strW = t_.Path("w");
  struct Case {
    std::vector<std::string> vArgs;
    std::string strReport;
  };
  const Case aCases[] = {
      {{t_.Path("fail.sh") + " @n", "*"},
       "xq: 2 of 3 commands failed\n  " + strW + "/a: exit 2\n  " + strW +
           "/b: killed by SIGKILL\n"},
      {{t_.Path("fail.sh") + " @n", "*", "j=2"},
       "xq: 2 of 3 commands failed\n  " + strW + "/a: exit 2\n  " + strW +
           "/b: killed by SIGKILL\n"},
      {{"no-such-program-xq @n", "a", "+x"},
       "xq: 1 of 1 commands failed\n  " + strW +
           "/a: could not start: No such file or directory\n"},
      {{"sleep 100", "a", "t=0.2"}, "xq: 1 of 1 commands failed\n  " + strW + "/a: timed out\n"},
      {{"sleep 100", "a", "t=0.2", "j=2", "+x"},
       "xq: 1 of 1 commands failed\n  " + strW + "/a: timed out\n"},
      // -c names the file with its path too; standard-input mode the line.
      {{"exit 3", "w/c", "-c"}, "xq: 1 of 1 commands failed\n  " + strW + "/c: exit 3\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front() + " " + c.vArgs.back());
    RunOptions o = c.vArgs[1] == "w/c" ? In("") : In();
    RunResult r = RunXq(c.vArgs, o);
    EXPECT_EQ(1, r.status) << r.err;
    // In the order the commands ended: with jobs, either.
    EXPECT_EQ(SortedLines(c.strReport), SortedLines(FailedReport(r.err)));
    EXPECT_EQ(0u, FailedReport(r.err).find(c.strReport.substr(0, c.strReport.find('\n'))));
    // v=0: nothing of xq's own.
    std::vector<std::string> vQuiet = c.vArgs;
    vQuiet.push_back("v=0");
    r = RunXq(vQuiet, o);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", FailedReport(r.err));
  }
  RunOptions o = In();
  o.closeStdin = false;
  o.input = "line one\nline\ttwo\n";
  RunResult r = RunXq({"exit 4"}, o);
  EXPECT_EQ("xq: 2 of 2 commands failed\n  line one: exit 4\n  line\\ttwo: exit 4\n",
            FailedReport(r.err));
}

TEST_F(E2eLongRun, AtMostTenFailuresAreListedThenHowManyMore) {
  std::vector<std::string> vNames;
  for (int i = 10; i < 23; ++i) vNames.push_back("w/f" + std::to_string(i));
  t_.Add(vNames);
  RunResult r = RunXq({"exit 1", "f*"}, In());
  EXPECT_EQ(1, r.status);
  std::vector<std::string> vLines = Lines(FailedReport(r.err));
  ASSERT_EQ(12u, vLines.size()) << r.err;
  EXPECT_EQ("xq: 13 of 13 commands failed", vLines[0]);
  EXPECT_EQ("  " + t_.Path("w/f10") + ": exit 1", vLines[1]);
  EXPECT_EQ("  " + t_.Path("w/f19") + ": exit 1", vLines[10]);
  EXPECT_EQ("  and 3 more", vLines[11]);
}

// One record per command, in a file that tail -f could follow: whole
// fields, escaped text, the header once however often it is appended to.
TEST_F(E2eLongRun, TheJournalRecordsEachCommandOnOneLine) {
  t_.Add({"w/ok", "w/bad", "w/tab\there", "w/new\nline", "w/back\\slash"});
  const std::string strJournal = t_.Path("j.tsv");
  for (int iRun = 0; iRun < 2; ++iRun) {
    RunResult r = RunXq({"test @n != bad", "*", "J=" + strJournal}, In());
    EXPECT_EQ(1, r.status) << r.err;
  }
  const std::vector<std::string> vLines = Lines(t_.Read("j.tsv"));
  ASSERT_EQ(11u, vLines.size()) << t_.Read("j.tsv");
  EXPECT_EQ(kHeader, vLines[0]);
  const std::regex reStart(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  const std::regex reSeconds(R"(\d+\.\d{3})");
  // The walk's byte order: back\slash, bad, new\nline, ok, tab\there.
  const std::string aFiles[] = {"back\\\\slash", "bad", "new\\nline", "ok", "tab\\there"};
  // A name that is not plain is handed over in a variable: the journal
  // shows its assignment before the command, as it ran.
  const std::string aCommands[] = {"XQ_V1='back\\\\slash' test \"${XQ_V1}\" != bad",
                                   "test bad != bad",
                                   "XQ_V1='new\\nline' test \"${XQ_V1}\" != bad",
                                   "test ok != bad",
                                   "XQ_V1='tab\\there' test \"${XQ_V1}\" != bad"};
  for (size_t i = 1; i < vLines.size(); ++i) {
    SCOPED_TRACE(vLines[i]);
    const std::vector<std::string> vFields = Fields(vLines[i]);
    ASSERT_EQ(7u, vFields.size());
    EXPECT_EQ(std::to_string(i), vFields[0]);  // numbered on across runs
    EXPECT_TRUE(std::regex_match(vFields[1], reStart));
    EXPECT_TRUE(std::regex_match(vFields[2], reSeconds));
    const size_t iFile = (i - 1) % 5;
    EXPECT_EQ(iFile == 1 ? "1" : "0", vFields[3]);
    EXPECT_EQ("0", vFields[4]);
    EXPECT_EQ(t_.Path("w/") + aFiles[iFile], vFields[5]);
    EXPECT_EQ(aCommands[iFile], vFields[6]);
  }
}

TEST_F(E2eLongRun, TheJournalTellsTimeoutsSignalsAndFailedStarts) {
  t_.Add({"w/a"});
  t_.WriteExecutable("die.sh", "#!/bin/sh\nkill -KILL $$\n");
  t_.WriteExecutable("deaf.sh", "#!/bin/sh\ntrap '' TERM\nsleep 5 & wait; wait\n");
  struct Case {
    std::vector<std::string> vArgs;
    std::string strStatus, strSignal;
  };
  const Case aCases[] = {
      {{"sleep 100", "t=0.2"}, "timeout", "15"},
      {{"sleep 100", "t=0.2", "j=2"}, "timeout", "15"},
      // A command that ignores SIGTERM is killed 2 seconds later.
      {{t_.Path("deaf.sh") + " @n", "t=0.1"}, "timeout", "9"},
      {{t_.Path("die.sh") + " @n"}, "137", "9"},
      {{"no-such-program-xq @n", "+x"}, "nostart", "0"},
      {{"no-such-program-xq @n", "+x", "j=2"}, "nostart", "0"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front() + " " + c.vArgs.back());
    unlink(t_.Path("j.tsv").c_str());
    std::vector<std::string> vArgs = c.vArgs;
    vArgs.insert(vArgs.begin() + 1, "a");
    vArgs.push_back("J=" + t_.Path("j.tsv"));
    RunResult r = RunXq(vArgs, In());
    EXPECT_EQ(1, r.status) << r.err;
    const std::vector<std::string> vLines = Lines(t_.Read("j.tsv"));
    ASSERT_EQ(2u, vLines.size());
    const std::vector<std::string> vFields = Fields(vLines[1]);
    ASSERT_EQ(7u, vFields.size());
    EXPECT_EQ(c.strStatus, vFields[3]);
    EXPECT_EQ(c.strSignal, vFields[4]);
  }
}

TEST_F(E2eLongRun, AJournalIsNeverWorkedByTheWalkItLiesIn) {
  t_.Add({"w/a", "w/b"});
  RunResult r = RunXq({"echo @n >> $LOG", "*", "J=j.tsv"}, In());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Log());
  EXPECT_EQ(3u, Lines(t_.Read("w/j.tsv")).size());
}

// Refused before anything runs: the commands' log stays unwritten, and a
// file that is no journal stays as it was.
TEST_F(E2eLongRun, WrongValuesAndCombinationsAreRefusedBeforeAnythingRuns) {
  t_.Add({"w/a"});
  t_.Write("notes.txt", "my notes\n");
  t_.Write("torn.tsv", std::string(kHeader) + "\n1\t2026-01-01T00:00:00+00:00\t0.100\t0\t0\t/a");
  t_.Write("short.tsv", std::string(kHeader) + "\n1\t2026-01-01T00:00:00+00:00\t0.1\t0\t0\n");
  struct Case {
    std::string strArg, strArg2, strSays;
  };
  const Case aCases[] = {
      {"J=-", "", "J=-: the journal needs a file name"},
      {"J=", "", "J=: the journal needs a file name"},
      {"R=-", "", "R=-: the journal needs a file name"},
      {"J=" + t_.Path("x"), "R=" + t_.Path("y"), "one journal a run"},
      {"R=" + t_.Path("notes.txt"), "", "not a journal of xq"},
      {"J=" + t_.Path("notes.txt"), "", "not a journal of xq"},
      {"R=" + t_.Path("torn.tsv"), "", "its last line has no line end"},
      {"R=" + t_.Path("short.tsv"), "", "7 tab-separated fields"},
      {"R=" + t_.Path("w"), "", "Is a directory"},
      {"h=0", "", "h=0: the number of failed commands to halt after"},
      {"h=1x", "", "h=1x: the number"},
      {"h=-1", "", "h=-1: the number"},
      {"t=0", "", "t=0: a time limit is a number of seconds"},
      {"t=0.0001", "", ""},  // rounds up to a millisecond: read
      {"t=1.", "", "t=1.: a time limit"},
      {"t=.5", "", "t=.5: a time limit"},
      {"t=1s", "", "t=1s: a time limit"},
      {"t=1", "+b", "t= cannot go with +b"},
      {"h=1", "w=" + t_.Path("s.sh"), "h= cannot go with w="},
      {"J=" + t_.Path("x"), "/b", "J= cannot go with +b"},
      {"R=" + t_.Path("x"), "w=-", "R= cannot go with w="},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strArg + " " + c.strArg2);
    unlink(t_.Path("log").c_str());
    std::vector<std::string> vArgs = {"echo @n >> $LOG", "a", c.strArg};
    if (!c.strArg2.empty()) vArgs.push_back(c.strArg2);
    RunResult r = RunXq(vArgs, In());
    if (c.strSays.empty()) {
      EXPECT_NE(255, r.status) << r.err;
      continue;
    }
    EXPECT_EQ(255, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.strSays)) << r.err;
    EXPECT_FALSE(t_.Exists("log"));
  }
  EXPECT_EQ("my notes\n", t_.Read("notes.txt"));
  EXPECT_FALSE(t_.Exists("s.sh"));
}

// What worked is not run again; what failed, and what is new, runs; the
// summary says how many were skipped.
TEST_F(E2eLongRun, AResumedRunSkipsOnlyWhatItsJournalRecordsAsDone) {
  t_.Add({"w/a", "w/b", "w/c", "w/sub/a"});
  t_.WriteExecutable("check.sh", "#!/bin/sh\necho \"$1\" >> \"$LOG\"\n[ \"$1\" != \"$2\" ]\n");
  const std::string strResume = "R=" + t_.Path("j.tsv");
  const std::string strCheck = t_.Path("check.sh") + " @n b";
  struct Step {
    std::vector<std::string> vArgs;
    int iStatus;
    std::vector<std::string> vRan;
    std::string strSkipped;  // the summary's line, or empty for none
  };
  const Step aSteps[] = {
      // A missing journal is an empty one.
      {{strCheck, "*", strResume}, 1, {"a", "b", "c"}, ""},
      {{strCheck, "*", strResume}, 1, {"b"}, "Skipped As Done 2\n"},
      // A changed command line is another command.
      {{"echo @n >> $LOG", "*", strResume}, 0, {"a", "b", "c"}, ""},
      // So is the same line on another file; j=2 skips alike.
      {{"echo @n >> $LOG", "*", "+s", "j=2", strResume}, 0, {"a"}, "Skipped As Done 3\n"},
      {{"echo @n >> $LOG", "*", "+s", strResume}, 0, {}, "Skipped As Done 4\n"},
  };
  for (const Step& s : aSteps) {
    SCOPED_TRACE(s.vArgs.front());
    unlink(t_.Path("log").c_str());
    RunResult r = RunXq(s.vArgs, In());
    EXPECT_EQ(s.iStatus, r.status) << r.err;
    std::vector<std::string> vRan = Log();
    std::sort(vRan.begin(), vRan.end());
    EXPECT_EQ(s.vRan, vRan);
    const size_t iSkipped = r.out.find("Skipped As Done");
    EXPECT_EQ(s.strSkipped, iSkipped == std::string::npos ? "" : r.out.substr(iSkipped));
  }
  // Every run's records, numbered on; one header.
  const std::vector<std::string> vLines = Lines(t_.Read("j.tsv"));
  EXPECT_EQ(1u + 3 + 1 + 3 + 1, vLines.size());
  EXPECT_EQ("8", Fields(vLines.back())[0]);
}

// xq killed outright in the middle of a run, then run again with the same
// journal: every command has run exactly once in all. The fourth command
// holds the run until xq is gone (it has another parent then), before it
// does its work.
TEST_F(E2eLongRun, ARunKilledMidwayAndResumedRunsEachCommandOnce) {
  std::vector<std::string> vNames;
  for (int i = 1; i <= 7; ++i) vNames.push_back("w/f" + std::to_string(i));
  t_.Add(vNames);
  t_.Add({"gate"});
  t_.WriteExecutable("work.sh",
                     "#!/bin/sh\n"
                     "if [ \"$1\" = f4 ] && mv \"$GATE\" \"$GATE.taken\" 2>/dev/null; then\n"
                     "  : > \"$MARK\"\n"
                     "  while [ \"$(cut -d' ' -f4 /proc/$$/stat)\" = $PPID ]; do sleep 0.05; done\n"
                     "  exit 1\n"
                     "fi\n"
                     "echo \"$1\" >> \"$LOG\"\n");
  const std::vector<std::string> vArgs = {t_.Path("work.sh") + " @n", "f*",
                                          "R=" + t_.Path("j.tsv")};
  RunOptions o = In();
  o.env.push_back("GATE=" + t_.Path("gate"));
  o.signalWhen = t_.Path("mark");
  o.signal = SIGKILL;
  RunResult r = RunXq(vArgs, o);
  EXPECT_EQ(SIGKILL, r.signal);
  EXPECT_EQ((std::vector<std::string>{"f1", "f2", "f3"}), Log());
  EXPECT_EQ(4u, Lines(t_.Read("j.tsv")).size());

  r = RunXq(vArgs, In());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"f1", "f2", "f3", "f4", "f5", "f6", "f7"}), Log());
  EXPECT_NE(std::string::npos, r.out.find("Skipped As Done 3\n")) << r.out;
}

TEST_F(E2eLongRun, AHaltStartsNoCommandAfterTheFailuresItAllows) {
  t_.Add({"w/a", "w/b", "w/c", "w/d", "w/e"});
  // Logs its file, then fails for the file named second ("all": every
  // file but a).
  t_.WriteExecutable("check.sh",
                     "#!/bin/sh\n"
                     "echo \"$1\" >> \"$LOG\"\n"
                     "case $2 in all) [ \"$1\" = a ];; *) [ \"$1\" != \"$2\" ];; esac\n");
  const std::string strCheck = t_.Path("check.sh") + " @n ";
  struct Case {
    std::vector<std::string> vArgs;
    std::vector<std::string> vRan;
    std::string strSays;
  };
  const Case aCases[] = {
      {{strCheck + "b", "*", "h=1"}, {"a", "b"}, "xq: halted after 1 failed command; 3 not started\n"},
      {{strCheck + "all", "*", "h=2"},
       {"a", "b", "c"},
       "xq: halted after 2 failed commands; 2 not started\n"},
      // A line's later subcommands do not start either.
      {{strCheck + "b;echo @n >> $LOG", "*", "h=1"},
       {"a", "a", "b"},
       "xq: halted after 1 failed command; 7 not started\n"},
      // Not reached: the run goes on as without it.
      {{strCheck + "b", "*", "h=2"}, {"a", "b", "c", "d", "e"}, ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front() + " " + c.vArgs.back());
    unlink(t_.Path("log").c_str());
    RunResult r = RunXq(c.vArgs, In());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.vRan, Log());
    const size_t i = r.err.find("xq: halted");
    EXPECT_EQ(c.strSays, i == std::string::npos ? "" : r.err.substr(i));
  }
  // With jobs, whatever runs when the failure comes finishes, and nothing
  // starts after it: what ran and what did not make up every command.
  unlink(t_.Path("log").c_str());
  RunResult r = RunXq({strCheck + "a", "*", "h=1", "j=2"}, In());
  EXPECT_EQ(1, r.status);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      r.err, m, std::regex("halted after 1 failed command; (\\d+) not started\n")))
      << r.err;
  EXPECT_EQ(5u, Log().size() + std::stoul(m[1]));
}

// A halted run over standard input stops reading it where it may never end
// (a pipe from "yes"): the run ends, and the summary leaves out how many did
// not start, which it cannot know. Of a file, the rest is counted as cheaply
// as it is read. The runs go through "timeout" only so that a run that never
// ends fails instead of hanging the suite.
TEST_F(E2eLongRun, AHaltStopsReadingAStandardInputThatMayNeverEnd) {
  t_.Write("three", "x\ny\nz\n");
  struct Case {
    std::string strSource;  // shell text that starts xq fed so
    std::vector<std::string> vArgs;
    std::string strSays;  // a regular expression: jobs running at the halt finish
  } aCases[] = {
      {"yes |", {"false @n", "h=1"}, "xq: halted after 1 failed command\n"},
      {"yes |", {"false @n", "h=2", "j=2"}, "xq: halted after [23] failed commands\n"},
      {"yes |", {"false @n", "h=1", "+m"}, "xq: halted after 1 failed command\n"},
      {"yes |", {"false @n", "h=1", "+x"}, "xq: halted after 1 failed command\n"},
      {"exec <three", {"false @n", "h=1"}, "xq: halted after 1 failed command; 2 not started\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strSource + " " + c.vArgs.back());
    RunOptions o = In();
    o.wrapper = {"/usr/bin/timeout", "-s",   "KILL",
                 "120",              "/bin/sh", "-c",
                 "cd " + t_.Root() + " && " + c.strSource + " \"$0\" \"$@\""};
    RunResult r = RunXq(c.vArgs, o);
    EXPECT_EQ(1, r.status) << r.err;
    const size_t i = r.err.find("xq: halted");
    const std::string strSaid = i == std::string::npos ? r.err : r.err.substr(i);
    EXPECT_TRUE(std::regex_match(strSaid, std::regex(c.strSays))) << strSaid;
  }
}

// A command past its time is stopped and counted as failed; the next one
// runs as usual.
TEST_F(E2eLongRun, ACommandPastItsTimeIsStoppedAndTheRunGoesOn) {
  t_.Add({"w/a", "w/b"});
  t_.WriteExecutable("slow.sh",
                     "#!/bin/sh\n"
                     "if [ \"$1\" = a ]; then sleep 100 & echo $! > \"$MARK\"; wait; fi\n"
                     "echo \"$1\" >> \"$LOG\"\n");
  for (const char* pszMode : {"v=2", "j=2", "+x"}) {
    SCOPED_TRACE(pszMode);
    unlink(t_.Path("log").c_str());
    RunResult r = RunXq({t_.Path("slow.sh") + " @n", "*", "t=0.5", pszMode}, In());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ((std::vector<std::string>{"b"}), Log());
    EXPECT_NE(std::string::npos, r.err.find("/a: timed out\n")) << r.err;
    // Without a terminal the command leads its own process group, which
    // the stop reaches whole: the sleep it started has gone too.
    if (HasTerminal()) continue;
    // The signal may still be on its way: the sleep is given up to 10 s
    // (of its 100) to end.
    const std::string strPid = Lines(t_.Read("mark")).at(0);
    std::string strState;
    for (int i = 0; i < 1000; ++i) {
      strState.clear();
      if (FILE* pf = fopen(("/proc/" + strPid + "/stat").c_str(), "r")) {
        char sz[512] = {};
        if (fgets(sz, sizeof sz, pf) != nullptr) strState = sz;
        fclose(pf);
      }
      const size_t iParen = strState.rfind(") ");
      if (iParen == std::string::npos || strState[iParen + 2] == 'Z') break;
      usleep(10000);
    }
    const size_t iParen = strState.rfind(") ");
    EXPECT_TRUE(iParen == std::string::npos || strState[iParen + 2] == 'Z') << strState;
  }
}

// "+k": each line's output in the order the lines started, whatever order
// they end in. The first of three jobs waits until the fourth command has
// started, which it can only once another job has ended and its output
// has been dealt with.
TEST_F(E2eLongRun, KeptOrderWritesOutputsInTheOrderTheCommandsStarted) {
  t_.Add({"w/f1", "w/f2", "w/f3", "w/f4", "w/f5"});
  t_.WriteExecutable("wait.sh",
                     "#!/bin/sh\n"
                     "if [ \"$1\" = f1 ]; then\n"
                     "  n=0; while [ ! -e \"$MARK.f4\" ]; do\n"
                     "    n=$((n + 1)); [ $n -gt 2000 ] && break; sleep 0.01; done\n"
                     "fi\n"
                     ": > \"$MARK.$1\"\n"
                     "echo \"$1 out\"; echo \"$1 err\" >&2\n");
  const std::string strInOrder = "f1 out\nf2 out\nf3 out\nf4 out\nf5 out\n";
  for (const char* pszKeep : {"+k", "/k"}) {
    SCOPED_TRACE(pszKeep);
    for (const char* psz : {"f1", "f2", "f3", "f4", "f5"}) unlink(t_.Path(std::string("mark.") + psz).c_str());
    RunResult r = RunXq({t_.Path("wait.sh") + " @n", "*", "j=3", pszKeep, "v=0"}, In());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(strInOrder, r.out);
    EXPECT_EQ("f1 err\nf2 err\nf3 err\nf4 err\nf5 err\n", r.err);
    EXPECT_TRUE(Entries(t_.Path("tmp")).empty());
  }
  // Without it, in the order they end: f1 after f2 or f3.
  for (const char* psz : {"f1", "f2", "f3", "f4", "f5"}) unlink(t_.Path(std::string("mark.") + psz).c_str());
  RunResult r = RunXq({t_.Path("wait.sh") + " @n", "*", "j=3", "v=0"}, In());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(strInOrder, r.out);
  EXPECT_NE(0u, r.out.find("f1 out")) << r.out;
}

}  // namespace
