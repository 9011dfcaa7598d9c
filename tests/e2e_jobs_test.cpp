// End-to-end runs of the built binary with several commands at once ("j=N"):
// the output of each line written whole, each command in its own file's
// directory, the refusals, and the ends of a run by signals while jobs run.
#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

// A tree with TMPDIR of its own (tmp/), where the files that catch the
// jobs' output would show if they had names.
class E2eJobs : public testing::Test {
 protected:
  void SetUp() override { t_.Add({"tmp/", "sync/"}); }

  RunOptions In(const std::string& rel = "") const {
    RunOptions o = xqtest::InTreeWithOwnTmp(t_, rel);
    o.env.push_back("SYNC=" + t_.Path("sync"));
    return o;
  }
  std::vector<std::string> Entries(const std::string& rel) const {
    return xqtest::Entries(t_.Path(rel));
  }
  void Executable(const std::string& rel, const std::string& text) { t_.WriteExecutable(rel, text); }

  TempTree t_;
};

// Prints a first line on each stream, then waits until every one of cJobs
// commands has printed its first, then prints a second: run one at a time,
// each would wait in vain and say "alone". Run side by side without
// grouping, the lines of two commands would interleave.
std::string MeetingCommand(int cJobs) {
  return "#!/bin/sh\n"
         "echo \"$1 out 1\"; echo \"$1 err 1\" >&2\n"
         ": > \"$SYNC/$1\"\n"
         "n=0\n"
         "while [ \"$(ls \"$SYNC\" | wc -l)\" -lt " +
         std::to_string(cJobs) +
         " ]; do\n"
         "  n=$((n + 1)); if [ $n -gt 2000 ]; then echo \"$1 alone\"; break; fi; sleep 0.01\n"
         "done\n"
         "echo \"$1 out 2\"; echo \"$1 err 2\" >&2\n";
}

// The text holds each name's two lines (with the kind) one right after the
// other, in either order of the names.
bool Grouped(const std::string& strText, const std::vector<std::string>& vNames,
             const std::string& strKind) {
  std::string strWhole;
  std::vector<std::string> v = vNames;
  std::sort(v.begin(), v.end());
  do {
    strWhole.clear();
    for (const std::string& str : v)
      strWhole += str + " " + strKind + " 1\n" + str + " " + strKind + " 2\n";
    if (strText == strWhole) return true;
  } while (std::next_permutation(v.begin(), v.end()));
  return false;
}

TEST_F(E2eJobs, EachLinesOutputComesWholeWhileTheyRunSideBySide) {
  t_.Add({"w/a.txt", "w/b.txt", "w/c.txt"}, "12");
  Executable("meet.sh", MeetingCommand(3));
  struct Case {
    std::string strTemplate, strMode;
  };
  const Case aCases[] = {
      {t_.Path("meet.sh") + " @n", "v=2"},
      {t_.Path("meet.sh") + " @n", "/x"},
      // Two subcommands of a line are one job: one output.
      {"true;" + t_.Path("meet.sh") + " @n", "v=2"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strTemplate + " " + c.strMode);
    for (const std::string& str : Entries("sync")) unlink(t_.Path("sync/" + str).c_str());
    RunResult r = RunXq({c.strTemplate, "*.txt", c.strMode, "j=3"}, In("w"));
    EXPECT_EQ(0, r.status) << r.err;
    const std::string strSummary = "Total Files 3 Total Bytes 6\n";
    ASSERT_GE(r.out.size(), strSummary.size()) << r.out;
    EXPECT_EQ(strSummary, r.out.substr(r.out.size() - strSummary.size()));
    EXPECT_TRUE(Grouped(r.out.substr(0, r.out.size() - strSummary.size()),
                        {"a.txt", "b.txt", "c.txt"}, "out"))
        << r.out;
    EXPECT_TRUE(Grouped(r.err, {"a.txt", "b.txt", "c.txt"}, "err")) << r.err;
    EXPECT_TRUE(Entries("tmp").empty());
  }
}

// The jobs' starts are made by threads of their own, the stand-in's too; a
// program the stand-in finds but cannot start (no "#!", no execute right)
// is still left to the shell, which answers as it would for one job.
TEST_F(E2eJobs, ProgramsTheStandInCannotStartGetTheShellsAnswerAsWithOneJob) {
  t_.Add({"w/a", "w/b", "w/c", "w/d"});
  Executable("w/noline", "echo \"script run for $1\"\n");
  t_.Write("w/noright", "#!/bin/sh\necho never\n");
  const std::string strTemplate = "./noline @n; ./noright @n; /bin/echo @n";
  const RunResult rOne = RunXq({strTemplate, "?", "v=0"}, In("w"));
  ASSERT_NE(std::string::npos, rOne.out.find("script run for a\na\n")) << rOne.out;
  ASSERT_NE(std::string::npos, rOne.err.find("Permission denied")) << rOne.err;
  for (const char* pszJobs : {"j=2", "j=4"}) {
    SCOPED_TRACE(pszJobs);
    const RunResult r = RunXq({strTemplate, "?", "v=0", "+k", pszJobs}, In("w"));
    EXPECT_EQ(rOne.status, r.status);
    EXPECT_EQ(rOne.out, r.out);
    EXPECT_EQ(rOne.err, r.err);
  }
}

TEST_F(E2eJobs, OutputLargerThanMemoryWouldHoldPassesWhole) {
  t_.Add({"w/a.txt", "w/b.txt"});
  constexpr size_t kBytes = 48u << 20;
  RunResult r = RunXq({"head -c " + std::to_string(kBytes) + " /dev/zero", "*.txt", "j=2", "v=0"},
                      In("w"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(2 * kBytes, r.out.size());
  EXPECT_EQ(std::string::npos, r.out.find_first_not_of('\0'));
#if !defined(__SANITIZE_ADDRESS__)
  // The largest process the test has waited for: xq, unless it held an
  // output in memory.
  struct rusage ru;
  ASSERT_EQ(0, getrusage(RUSAGE_CHILDREN, &ru));
  EXPECT_LT(ru.ru_maxrss, 32 * 1024) << "peak KB";
#endif
}

// A job's output that its file in TMPDIR could not hold (past the size
// limit, or the file system full) is not cut silently: the run names the
// command, the reason and the directory, and the job counts as failed. The
// command itself ends well: it ignores the size limit's signal and its
// failed write.
TEST_F(E2eJobs, OutputTheTemporaryFilesCouldNotHoldIsReportedAsAFailure) {
  t_.Add({"w/big", "w/small"});
  // The big output waits until the small one is written: on the full file
  // system the small one must find room (for a while at the most).
  Executable("out", "#!/bin/sh\ntrap '' XFSZ\n"
                      "if [ \"$1\" = big ]; then\n"
                      "  n=0; while [ ! -e ../small-done ] && [ $n -lt 500 ]; do\n"
                      "    sleep 0.01; n=$((n + 1)); done\n"
                      "  head -c 300000 /dev/zero\n"
                      "else echo small; : > ../small-done; fi\n"
                      "exit 0\n");
  struct Case {
    const char* pszName;
    rlim_t cbLimit;     // the file size limit; RLIM_INFINITY for none
    bool fTinyTmp;      // TMPDIR on a file system of 256 KiB
    const char* pszReason;
  } cases[] = {
      {"file size limit", 50000, false, "File too large"},
      {"file system full", RLIM_INFINITY, true, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    unlink(t_.Path("small-done").c_str());
    RunOptions o = In("w");
    std::string strTmp = t_.Path("tmp");
    if (c.fTinyTmp) {
      strTmp = t_.Path("tiny");
      ASSERT_EQ(0, mkdir(strTmp.c_str(), 0700));
      if (mount("tmpfs", strTmp.c_str(), "tmpfs", 0, "size=256k") != 0) {
        std::cerr << "skipped: a tmpfs cannot be mounted here: " << strerror(errno) << "\n";
        continue;
      }
      for (std::string& strVar : o.env) {
        if (strVar.rfind("TMPDIR=", 0) == 0) strVar = "TMPDIR=" + strTmp;
      }
    }
    RunResult r;
    {
      ScopedLimit limit(RLIMIT_FSIZE, c.cbLimit);
      r = RunXq({"../out @n", "*", "j=2", "v=1"}, o);
    }
    if (c.fTinyTmp) umount(strTmp.c_str());
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("small\n")) << r.out.size();
    const std::string strCut =
        "xq: output of ../out big cut: " + std::string(c.pszReason) + " in " + strTmp + "\n";
    EXPECT_NE(std::string::npos, r.err.find(strCut)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("../out small")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("xq: 1 of 2 commands failed\n")) << r.err;
  }
}

TEST_F(E2eJobs, EachCommandRunsInItsFilesDirectoryAndALinesSubcommandsInOrder) {
  t_.Add({"w/a.txt", "w/sub/b.txt", "w/sub/deeper/c.txt", "w/it's $(x)/d.txt"}, "1");
  struct Case {
    std::vector<std::string> vArgs;
    std::vector<std::string> vLogs;  // log files and what each must hold
  };
  const Case aCases[] = {
      // The second subcommand starts when the walk has long moved on.
      {{"sleep 0.1;pwd >> @r.log;echo @n >> @r.log", "*.txt", "+s", "j=2"},
       {"w/a.log", t_.Path("w") + "\na.txt\n", "w/sub/b.log", t_.Path("w/sub") + "\nb.txt\n",
        "w/sub/deeper/c.log", t_.Path("w/sub/deeper") + "\nc.txt\n", "w/it's $(x)/d.log",
        t_.Path("w/it's $(x)") + "\nd.txt\n"}},
      {{"/bin/sh -c pwd>>@r.log", "*.txt", "+s", "/x", "j=0"},
       {"w/a.log", t_.Path("w") + "\n", "w/sub/b.log", t_.Path("w/sub") + "\n",
        "w/sub/deeper/c.log", t_.Path("w/sub/deeper") + "\n", "w/it's $(x)/d.log",
        t_.Path("w/it's $(x)") + "\n"}},
      // -c: every command where xq started.
      {{"echo @f >> all.log", "*.txt", "+s", "-c", "j=2"}, {"w/all.log", ""}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front());
    RunResult r = RunXq(c.vArgs, In("w"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("Total Files 4 Total Bytes 4\n", r.out);
    for (size_t i = 0; i + 1 < c.vLogs.size(); i += 2) {
      if (c.vLogs[i + 1].empty()) {
        EXPECT_EQ((std::vector<std::string>{"a.txt", "it's $(x)/d.txt", "sub/b.txt",
                                            "sub/deeper/c.txt"}),
                  SortedLines(t_.Read(c.vLogs[i])));
      } else {
        EXPECT_EQ(c.vLogs[i + 1], t_.Read(c.vLogs[i])) << c.vLogs[i];
      }
      unlink(t_.Path(c.vLogs[i]).c_str());
    }
  }
}

TEST_F(E2eJobs, StandardInputItemsGoToCommandsThatCannotEatThem) {
  RunOptions o = In();
  o.closeStdin = false;
  o.input = "one\ntwo\nthree\n";
  RunResult r = RunXq({"read x && echo ate:$x || echo @n", "j=2"}, o);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"one", "three", "two"}), xqtest::CommandLinesOf(r.out));
  EXPECT_EQ("Total Files 3 Total Bytes 0\n", xqtest::SummaryOf(r.out));
}

TEST_F(E2eJobs, FailedCommandsAreCountedAsTheyEndAndTheOthersRun) {
  t_.Add({"w/a.txt", "w/b.txt"});
  const std::string strMissing = "xq: xq-no-such-program: cannot start: No such file or directory";
  struct Case {
    std::vector<std::string> vArgs;
    int iStatus;
    std::vector<std::string> vErr;
    std::string strWhat;  // what the failed list says of each file
  };
  const Case aCases[] = {
      {{"echo @n;true", "*.txt", "j=2"}, 0, {}, ""},
      {{"xq-no-such-program @n;echo @n", "*.txt", "/x", "j=2"},
       1,
       {strMissing, strMissing, "xq: 2 of 4 commands failed"},
       "could not start: No such file or directory"},
      {{"echo @n;exit 3", "*.txt", "j=2", "S=+"}, 1, {"xq: 2 of 2 commands failed"}, "exit 3"},
      {{"echo @n;kill -TERM $$", "*.txt", "j=2", "S=+"},
       1,
       {"xq: 2 of 2 commands failed"},
       "killed by SIGTERM"},
      // Started without the shell, a death by a signal is still told as the
      // shell tells it, in the job's own error output.
      {{"echo @n;sh -c 'kill -SEGV $$'", "*.txt", "j=2"},
       1,
       {"Segmentation fault", "Segmentation fault", "xq: 2 of 4 commands failed"},
       "exit 139"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front());
    RunResult r = RunXq(c.vArgs, In("w"));
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    std::vector<std::string> vErr = c.vErr;
    if (!c.strWhat.empty()) {
      for (const char* psz : {"a.txt", "b.txt"}) vErr.push_back("  " + t_.Path("w/") + psz + ": " + c.strWhat);
    }
    std::sort(vErr.begin(), vErr.end());
    EXPECT_EQ(vErr, SortedLines(r.err));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), xqtest::CommandLinesOf(r.out));
  }
}

TEST_F(E2eJobs, QuestionsAndBadCountsAreRefusedBeforeAnythingRuns) {
  t_.Add({"w/a.txt"});
  const std::string strQuestions = ": questions cannot be asked of several commands at once\n";
  struct Case {
    std::vector<std::string> vArgs;
    std::string strErr;  // empty: the run goes on
  };
  const Case aCases[] = {
      {{"touch ran", "*.txt", "j=2", "/q"}, "xq: j=2 cannot go with /q" + strQuestions},
      {{"touch ran", "*.txt", "+q", "j=0"}, "xq: j=0 cannot go with /q" + strQuestions},
      {{"true;?touch ran", "*.txt", "j=3"},
       "xq: j=3 cannot go with a \"?\" or \"&\" subcommand" + strQuestions},
      {{"&touch ran", "*.txt", "j=3"},
       "xq: j=3 cannot go with a \"?\" or \"&\" subcommand" + strQuestions},
      {{"touch ran @'name'", "*.txt", "j=2"}, "xq: j=2 cannot go with @'prompt'" + strQuestions},
      {{"touch ran", "*.txt", "j=two"},
       "xq: j=two: the number of commands to run at once is a whole number, 0 for one per "
       "processor\n"},
      {{"touch ran", "*.txt", "j="},
       "xq: j=: the number of commands to run at once is a whole number, 0 for one per "
       "processor\n"},
      {{"touch ran", "*.txt", "j=-1"},
       "xq: j=-1: the number of commands to run at once is a whole number, 0 for one per "
       "processor\n"},
      // One at a time asks as ever; the batch modes write one script anyway.
      {{"touch ran @'name'", "*.txt", "j=1"}, ""},
      {{"touch ran;?true", "*.txt", "j=2", "+b"}, ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front() + " " + c.vArgs.back());
    unlink(t_.Path("w/ran").c_str());
    RunOptions o = In("w");
    o.closeStdin = false;
    o.input = "y\ny\n";
    RunResult r = RunXq(c.vArgs, o);
    if (c.strErr.empty()) {
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_TRUE(t_.Exists("w/ran"));
    } else {
      EXPECT_EQ(255, r.status);
      EXPECT_EQ(c.strErr, r.err);
      EXPECT_EQ("", r.out);
      EXPECT_FALSE(t_.Exists("w/ran"));
    }
  }
}

// Logs its file, says what it does on its standard output, and waits long
// enough for any stop to find it running. Once two have started, "started"
// appears. A stop by TERM or HUP is reported on its standard output.
std::string WaitingCommand(const TempTree& t) {
  return "#!/bin/sh\n"
         "trap 'echo \"$1 stopped\"; exit 143' TERM HUP\n"
         "echo \"$1\" >> " + t.Path("log") + "\n"
         "echo \"$1 ran\"\n"
         "[ \"$(wc -l < " + t.Path("log") + ")\" -ge 2 ] && touch " + t.Path("started") + "\n"
         "sleep 20 & wait\n"
         "echo \"$1\" >> " + t.Path("woke") + "\n";
}

TEST_F(E2eJobs, AStopSentToXqStopsTheRunningCommandsAndWritesWhatTheySaid) {
  t_.Add({"w/1.txt", "w/2.txt", "w/3.txt"}, "1");
  Executable("wait.sh", WaitingCommand(t_));
  struct Case {
    std::string strMode;
    int iSig;
  };
  const Case aCases[] = {{"v=1", SIGTERM}, {"v=1", SIGHUP}, {"/x", SIGTERM}, {"/x", SIGHUP}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strMode + " " + std::to_string(c.iSig));
    for (const char* pszFile : {"log", "started", "woke", "w/after"}) unlink(t_.Path(pszFile).c_str());
    RunOptions o = In("w");
    o.signalWhen = t_.Path("started");
    o.signal = c.iSig;
    // The line's second subcommand must not start, nor the third file's.
    RunResult r =
        RunXq({t_.Path("wait.sh") + " @n;touch after", "*.txt", c.strMode, "j=2"}, o);
    EXPECT_EQ(c.iSig, r.signal) << r.status << r.err;
    std::vector<std::string> vStarted = SortedLines(t_.Read("log"));
    ASSERT_EQ(2u, vStarted.size()) << t_.Read("log");
    // No summary: only what the two commands said, each whole.
    std::string strWant1 = vStarted[0] + " ran\n" + vStarted[0] + " stopped\n";
    std::string strWant2 = vStarted[1] + " ran\n" + vStarted[1] + " stopped\n";
    EXPECT_TRUE(r.out == strWant1 + strWant2 || r.out == strWant2 + strWant1) << r.out;
    EXPECT_FALSE(t_.Exists("woke"));
    EXPECT_FALSE(t_.Exists("w/after"));
    EXPECT_TRUE(Entries("tmp").empty());
  }
}

TEST_F(E2eJobs, InterruptAtTheTerminalStopsTheRunAndNoFurtherCommandStarts) {
  t_.Add({"w/1.txt", "w/2.txt", "w/3.txt"}, "1");
  // The jobs' output is caught, so each shows on the terminal itself that it
  // runs; one process shows the text and runs on, so that the key cannot
  // come between two processes of a command.
  t_.Write("prompt", "ready\n");
  Executable("ready.sh", "#!/bin/sh\necho \"$1\" >> " + t_.Path("log") + "\nexec tail -f " +
                             t_.Path("prompt") + " > /dev/tty\n");
  for (std::string strMode : {"v=1", "/x"}) {
    SCOPED_TRACE(strMode);
    for (const char* pszFile : {"log", "woke"}) unlink(t_.Path(pszFile).c_str());
    const std::string strTemplate = t_.Path("ready.sh") + " @n;touch " + t_.Path("woke");
    PtyOptions o;
    o.cwd = t_.Path("w");
    o.env = {"TMPDIR=" + t_.Path("tmp")};
    o.steps = {{"ready", ""}, {"ready", "\x03"}};
    PtyResult r = xqtest::RunXqUnderPty({strTemplate, "*.txt", strMode, "j=2"}, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(SIGINT, r.signal) << r.out;
    EXPECT_EQ(2u, SortedLines(t_.Read("log")).size()) << t_.Read("log");
    EXPECT_FALSE(t_.Exists("woke"));
    EXPECT_TRUE(Entries("tmp").empty());
  }
}

}  // namespace
