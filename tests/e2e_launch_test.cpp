// End-to-end runs of the built binary: the shell against the direct start,
// the batch script run and saved, and the ends of a run by signals and fatal
// errors, which must leave no temporary script behind.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

extern char** environ;

namespace {

// A tree with TMPDIR of its own (tmp/), so that a leaked script shows.
class E2eLaunch : public testing::Test {
 protected:
  void SetUp() override { t_.Add({"tmp/"}); }

  RunOptions In(const std::string& rel = "") const { return xqtest::InTreeWithOwnTmp(t_, rel); }
  std::vector<std::string> TempFiles() const { return xqtest::Entries(t_.Path("tmp")); }
  void Executable(const std::string& rel, const std::string& text) { t_.WriteExecutable(rel, text); }

  TempTree t_;
};

TEST_F(E2eLaunch, ShellAndDirectStartGiveAValueWithBlanksAsOneWord) {
  t_.Add({"w/a b.txt"}, "xyz");
  struct Case {
    std::vector<std::string> vArgs;
    std::string strOut;
    bool fOutFile;  // the shell's redirection made a file
  };
  const Case aCases[] = {
      {{"printf [%s] @n > out", "*.txt"}, "Total Files 1 Total Bytes 3\n", true},
      // No shell: ">" and "out" are plain arguments.
      {{"printf [%s] @n > out", "*.txt", "+x"}, "[a b.txt][>][out]Total Files 1 Total Bytes 3\n",
       false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.back());
    unlink(t_.Path("w/out").c_str());
    RunResult r = RunXq(c.vArgs, In("w"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.strOut, r.out);
    EXPECT_EQ(c.fOutFile, t_.Exists("w/out"));
    if (c.fOutFile) {
      EXPECT_EQ("[a b.txt]", t_.Read("w/out"));
    }
  }
}

TEST_F(E2eLaunch, DirectStartFindsProgramsOnPathOnlyAndGoesOnAfterAFailure) {
  t_.Add({"w/1.txt", "w/2.txt"}, "ab");
  Executable("w/planted", "#!/bin/sh\necho \"$1\" >> ran\n");
  struct Case {
    std::string strTemplate, strVerbosity;
    std::string strErr;
    std::string strRan;
    int iStatus;  // a program that could not start is a failed command
  };
  const Case aCases[] = {
      {"planted @n", "v=2",
       "xq: planted: cannot start: No such file or directory\nxq: planted: cannot start: No such file or directory\n"
       "xq: 2 of 2 commands failed\n"
       "  " + t_.Path("w/1.txt") + ": could not start: No such file or directory\n"
       "  " + t_.Path("w/2.txt") + ": could not start: No such file or directory\n",
       "", 1},
      {"planted @n", "v=0", "", "", 1},
      {"./planted @n", "v=2", "", "1.txt\n2.txt\n", 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strTemplate + " " + c.strVerbosity);
    unlink(t_.Path("w/ran").c_str());
    RunResult r = RunXq({c.strTemplate, "*.txt", "+x", c.strVerbosity}, In("w"));
    EXPECT_EQ(c.iStatus, r.status);
    EXPECT_EQ(c.strErr, r.err);
    EXPECT_EQ(c.strRan, t_.Exists("w/ran") ? t_.Read("w/ran") : "");
    if (c.strVerbosity == "v=2") {
      EXPECT_EQ("Total Files 2 Total Bytes 4\n", r.out);
    }
  }
}

TEST_F(E2eLaunch, ChildrenCannotEatTheItemsOfStandardInput) {
  RunOptions o = In();
  o.closeStdin = false;
  // More than xq reads ahead, so that a child reading xq's standard input
  // would find items left to take.
  const std::string strLong(100000, 'x');
  o.input = "one\n" + strLong + "\nthree\n";
  RunResult r = RunXq({"read x && echo ate:$x || echo @n"}, o);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("one\n" + strLong + "\nthree\nTotal Files 3 Total Bytes 0\n", r.out);
}

TEST_F(E2eLaunch, BatchModeRunsEachCommandInItsDirectoryAndDeletesTheScript) {
  t_.Add({"w/a.txt", "w/sub/b.txt", "w/it's $(x)/c.txt"}, "1");
  RunResult r = RunXq({"echo @n >> log", "*.txt", "+s", "+b"}, In("w"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Total Files 3 Total Bytes 3\n", r.out);
  EXPECT_EQ("a.txt\n", t_.Read("w/log"));
  EXPECT_EQ("b.txt\n", t_.Read("w/sub/log"));
  EXPECT_EQ("c.txt\n", t_.Read("w/it's $(x)/log"));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(E2eLaunch, SavedScriptRunsNothingNowAndTheSameWorkLater) {
  t_.Add({"w/a.txt", "w/sub/b.txt"}, "1");
  t_.Write("w/save.sh", "old\n");
  RunResult r = RunXq({"echo @n >> log", "*.txt", "+s", "w=save.sh"}, In("w"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("save.sh Saved\nTotal Files 2 Total Bytes 2\n", r.out);
  EXPECT_FALSE(t_.Exists("w/log"));
  EXPECT_FALSE(t_.Exists("w/sub/log"));
  EXPECT_TRUE(TempFiles().empty());
  // Run later, from another directory.
  ASSERT_EQ(0, system(("cd " + t_.Path("tmp") + " && sh ../w/save.sh").c_str()));
  EXPECT_EQ("a.txt\n", t_.Read("w/log"));
  EXPECT_EQ("b.txt\n", t_.Read("w/sub/log"));
  EXPECT_TRUE(TempFiles().empty());
}

// Reads a FIFO to its end on a thread of its own: the save blocks until
// the FIFO has a reader.
class FifoReader {
 public:
  explicit FifoReader(const std::string& strPath)
      : path_(strPath), thread_([this, strPath] {
          int fd = open(strPath.c_str(), O_RDONLY);
          char ach[4096];
          ssize_t cb;
          while (fd >= 0 && (cb = read(fd, ach, sizeof ach)) > 0) text_.append(ach, static_cast<size_t>(cb));
          if (fd >= 0) close(fd);
        }) {}
  // What came through, once the writer has closed it.
  std::string Text() {
    if (thread_.joinable()) thread_.join();
    return text_;
  }
  ~FifoReader() {
    // A run that never opened the FIFO must not leave the reader waiting.
    if (thread_.joinable()) {
      int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      thread_.join();
    }
  }

 private:
  std::string path_;
  std::string text_;
  std::thread thread_;
};

TEST_F(E2eLaunch, ASavedScriptGoesWhereTheTargetLeadsAndNeverReplacesALinkOrDevice) {
  t_.Add({"w/a.txt", "real/"}, "1");
  const std::string strScriptLine = "/bin/sh -c -- 'echo a.txt >> log'\n";
  struct Case {
    const char* pszName;
    std::string strSave;
    std::function<void()> prepare;
    int iStatus;
    // Checks what the run left; r is the run.
    std::function<void(const RunResult&)> check;
  };
  const std::string strTarget = t_.Path("real/t.sh");
  const Case aCases[] = {
      {"link to a regular file", "w=link.sh",
       [&] {
         t_.Write("real/t.sh", "old\n");
         ASSERT_EQ(0, chmod(strTarget.c_str(), 0751));
         ASSERT_EQ(0, symlink("../real/t.sh", t_.Path("w/link.sh").c_str()));
       },
       0,
       [&](const RunResult& r) {
         EXPECT_EQ("link.sh Saved\nTotal Files 1 Total Bytes 1\n", r.out);
         struct stat st;
         ASSERT_EQ(0, lstat(t_.Path("w/link.sh").c_str(), &st));
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         ASSERT_EQ(0, stat(strTarget.c_str(), &st));
         EXPECT_EQ(0751u, st.st_mode & 07777u);  // the target's permissions kept
         EXPECT_NE(std::string::npos, t_.Read("real/t.sh").find(strScriptLine));
         // Nothing was left beside the target.
         DIR* pdir = opendir(t_.Path("real").c_str());
         int cEntries = 0;
         while (readdir(pdir) != nullptr) ++cEntries;
         closedir(pdir);
         EXPECT_EQ(3, cEntries);
       }},
      {"link to a link to a new file", "w=first.sh",
       [&] {
         ASSERT_EQ(0, symlink("second.sh", t_.Path("w/first.sh").c_str()));
         ASSERT_EQ(0, symlink("../real/new.sh", t_.Path("w/second.sh").c_str()));
       },
       0,
       [&](const RunResult&) {
         struct stat st;
         ASSERT_EQ(0, lstat(t_.Path("w/first.sh").c_str(), &st));
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         ASSERT_EQ(0, lstat(t_.Path("w/second.sh").c_str(), &st));
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_NE(std::string::npos, t_.Read("real/new.sh").find(strScriptLine));
       }},
      {"character device", "w=/dev/null", [] {}, 0,
       [&](const RunResult& r) {
         EXPECT_EQ("/dev/null Saved\nTotal Files 1 Total Bytes 1\n", r.out);
         struct stat st;
         ASSERT_EQ(0, lstat("/dev/null", &st));
         EXPECT_TRUE(S_ISCHR(st.st_mode));
       }},
      {"standard output", "w=-", [] {}, 0,
       [&](const RunResult& r) {
         // Only the script, from its first line to its last.
         EXPECT_EQ(0u, r.out.find("#!/bin/sh\n")) << r.out;
         EXPECT_NE(std::string::npos, r.out.find(strScriptLine)) << r.out;
         const std::string strEnd = "cd '" + t_.Path("w") +
                                    "' || exit 1\n[ $xq_failed = 0 ] || { echo \"xq: $xq_failed "
                                    "of 1 commands failed\" >&2; exit 1; }\n";
         ASSERT_LE(strEnd.size(), r.out.size());
         EXPECT_EQ(strEnd, r.out.substr(r.out.size() - strEnd.size()));
         EXPECT_EQ("Total Files 1 Total Bytes 1\n", r.err);
         EXPECT_FALSE(t_.Exists("w/-"));
       }},
      {"directory", "w=sub",
       [&] { t_.Add({"w/sub/"}); }, 255,
       [&](const RunResult& r) {
         EXPECT_EQ("", r.out);  // refused before the walk: no summary
         EXPECT_EQ("xq: w=sub: is a directory; the script needs a file name\n", r.err);
       }},
      {"link to a directory", "w=dirlink",
       [&] { ASSERT_EQ(0, symlink("../real", t_.Path("w/dirlink").c_str())); }, 255,
       [&](const RunResult& r) {
         EXPECT_EQ("xq: w=dirlink: is a directory; the script needs a file name\n", r.err);
         struct stat st;
         ASSERT_EQ(0, lstat(t_.Path("w/dirlink").c_str(), &st));
         EXPECT_TRUE(S_ISLNK(st.st_mode));
       }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    c.prepare();
    RunResult r = RunXq({"echo @n >> log", "*.txt", c.strSave}, In("w"));
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    c.check(r);
    EXPECT_FALSE(t_.Exists("w/log"));  // nothing ran
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(E2eLaunch, ASavedScriptIsWrittenIntoAFifoThatStays) {
  t_.Add({"w/a.txt", "w/b.txt"}, "1");
  ASSERT_EQ(0, mkfifo(t_.Path("w/fifo").c_str(), 0600));
  FifoReader reader(t_.Path("w/fifo"));
  RunResult r = RunXq({"echo @n >> log", "*.txt", "w=fifo"}, In("w"));
  EXPECT_EQ(0, r.status) << r.err;
  const std::string strText = reader.Text();
  EXPECT_EQ(0u, strText.find("#!/bin/sh\n")) << strText;
  const size_t iA = strText.find("'echo a.txt >> log'\n");
  EXPECT_NE(std::string::npos, iA) << strText;
  EXPECT_LT(iA, strText.find("'echo b.txt >> log'\n")) << strText;
  struct stat st;
  ASSERT_EQ(0, lstat(t_.Path("w/fifo").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(t_.Exists("w/log"));
  EXPECT_TRUE(TempFiles().empty());
}

// A name that leads to one of the descriptors xq was given (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, a link to one) takes the script where the
// descriptor stands: what the caller wrote before stays, an append stays an
// append, and a pipe works; no file is put in the descriptor's place.
TEST_F(E2eLaunch, ASavedScriptIsWrittenIntoTheDescriptorItNames) {
  t_.Add({"w/a.txt", "w/b.txt"}, "1");
  const RunResult preview = RunXq({"echo @n >> log", "*.txt", "w=-", "v=0"}, In("w"));
  ASSERT_EQ(0, preview.status) << preview.err;
  const std::string strScript = preview.out;
  ASSERT_NE(std::string::npos, strScript.find("/bin/sh -c -- 'echo b.txt >> log'\n")) << strScript;
  ASSERT_EQ(0, symlink("/proc/self/fd/1", t_.Path("w/fd-link").c_str()));
  ASSERT_EQ(0, symlink("fd-link", t_.Path("w/link-to-link").c_str()));
  struct Case {
    const char* pszName;
    // Runs xq ("$@", the save option added) with its descriptors set up.
    std::string strShell;
    std::string strSave;
    std::string strOld;  // in w/out before the run
    std::string strOut;  // in w/out after it
  } cases[] = {
      {"standard output into a file, text before and after",
       "{ echo HEADER; \"$@\"; echo FOOTER; } > out", "w=/dev/stdout", "",
       "HEADER\n" + strScript + "FOOTER\n"},
      {"standard output appended", "\"$@\" >> out; echo FOOTER >> out", "w=/dev/stdout", "OLD\n",
       "OLD\n" + strScript + "FOOTER\n"},
      {"standard error appended", "\"$@\" 2>> out", "w=/dev/stderr", "OLD\n",
       "OLD\n" + strScript},
      {"another descriptor", "echo HEADER > out; \"$@\" 3>> out", "w=/dev/fd/3", "",
       "HEADER\n" + strScript},
      {"a chain of links to a descriptor", "echo HEADER > out; \"$@\" >> out", "w=link-to-link",
       "", "HEADER\n" + strScript},
      {"a pipe", "\"$@\" | cat > out", "w=/proc/self/fd/1", "", strScript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    t_.Write("w/out", c.strOld);
    RunOptions o = In("w");
    o.wrapper = {"/bin/sh", "-c", c.strShell, "sh"};
    RunResult r = RunXq({"echo @n >> log", "*.txt", "v=0", c.strSave}, o);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.strOut, t_.Read("w/out"));
    EXPECT_FALSE(t_.Exists("w/log"));  // nothing ran
    EXPECT_TRUE(TempFiles().empty());
  }
  // Straight into the pipe the caller reads.
  RunResult r = RunXq({"echo @n >> log", "*.txt", "v=0", "w=/dev/stdout"}, In("w"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(strScript, r.out);
  // A descriptor the caller did not give is no target.
  r = RunXq({"echo @n >> log", "*.txt", "v=0", "w=/dev/fd/9"}, In("w"));
  EXPECT_EQ(EBADF, r.status);
  EXPECT_EQ("xq: /dev/fd/9: cannot write: Bad file descriptor\n", r.err);
  EXPECT_FALSE(t_.Exists("w/9"));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(E2eLaunch, AFailedSaveEndsWithTheSystemsCodeAndLeavesNoScript) {
  t_.Add({"w/a.txt"}, "1");
  RunResult r = RunXq({"echo @n", "*.txt", "w=no-such-dir/save.sh"}, In("w"));
  EXPECT_EQ(ENOENT, r.status);
  EXPECT_EQ("", r.out);  // no summary
  EXPECT_EQ("xq: no-such-dir/save.sh: cannot write: No such file or directory\n", r.err);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(E2eLaunch, AChildKilledByAnInterruptEndsTheRunBySameSignal) {
  t_.Add({"w/1.txt", "w/2.txt", "w/3.txt"}, "1");
  Executable("log.sh", "#!/bin/sh\necho \"$1\" >> log\n");
  Executable("die.sh", "#!/bin/sh\nkill -INT $$\n");
  const std::string strDirect = t_.Path("log.sh") + " @n;" + t_.Path("die.sh");
  for (std::string strMode : {"v=2", "+x", "+b"}) {
    SCOPED_TRACE(strMode);
    unlink(t_.Path("w/log").c_str());
    std::string strTemplate = strMode == "+x" ? strDirect : "echo @n >> log;kill -INT $$";
    RunResult r = RunXq({strTemplate, "*.txt", strMode}, In("w"));
    EXPECT_EQ(SIGINT, r.signal) << r.err;
    EXPECT_EQ(1u, SortedLines(t_.Read("w/log")).size());
    EXPECT_EQ("", r.out);  // no summary
    EXPECT_TRUE(TempFiles().empty());
  }
}

// A command that logs its file, says it has started and runs long enough for
// any stop to find it running. What outlives the stop marks "woke"; the rest
// of a shell line, "after".
std::string SlowCommand(const TempTree& t, const std::string& strTrap = "") {
  return "#!/bin/sh\n" + strTrap + "echo \"$1\" >> " + t.Path("log") + "\ntouch " +
         t.Path("started") + "\nsleep 20\necho \"$1\" >> " + t.Path("woke") + "\n";
}

TEST_F(E2eLaunch, AStopSentToXqStopsTheRunningCommandWholeAndEndsBySameSignal) {
  t_.Add({"w/1.txt", "w/2.txt", "w/3.txt"}, "1");
  Executable("slow.sh", SlowCommand(t_));
  Executable("stubborn.sh", SlowCommand(t_, "trap '' TERM HUP\n"));
  struct Case {
    std::string strProgram, strMode;
    int iSig;
  };
  const Case aCases[] = {
      {"slow.sh", "v=1", SIGTERM},
      {"slow.sh", "v=1", SIGHUP},
      {"slow.sh", "/x", SIGTERM},
      {"slow.sh", "/x", SIGHUP},
      {"slow.sh", "+b", SIGTERM},
      {"slow.sh", "/b", SIGHUP},
      // Ignoring the signal only earns a short grace; then it is killed.
      {"stubborn.sh", "v=1", SIGTERM},
      {"stubborn.sh", "+b", SIGHUP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strProgram + " " + c.strMode + " " + std::to_string(c.iSig));
    for (const char* pszFile : {"log", "started", "woke", "w/after"}) unlink(t_.Path(pszFile).c_str());
    RunOptions o = In("w");
    o.signalWhen = t_.Path("started");
    o.signal = c.iSig;
    // The file's second subcommand must not be launched.
    RunResult r = RunXq({t_.Path(c.strProgram) + " @n; echo @n >> after", "*.txt", c.strMode}, o);
    EXPECT_EQ(c.iSig, r.signal) << r.status << r.err;
    EXPECT_EQ("", r.out);  // no summary
    EXPECT_EQ(1u, SortedLines(t_.Read("log")).size()) << t_.Read("log");
    EXPECT_FALSE(t_.Exists("woke"));
    EXPECT_FALSE(t_.Exists("w/after"));
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(E2eLaunch, InterruptAtTheTerminalReachesTheCommandItself) {
  t_.Add({"w/1.txt", "w/2.txt"}, "1");
  // One process shows the text waited for and then runs on, so that the key
  // cannot come between two processes of the command.
  t_.Write("prompt", "ready\n");
  for (std::string strMode : {"v=1", "+b"}) {
    SCOPED_TRACE(strMode);
    unlink(t_.Path("woke").c_str());
    PtyOptions o;
    o.cwd = t_.Path("w");
    o.env = {"TMPDIR=" + t_.Path("tmp")};
    o.steps = {{"ready", "\x03"}};
    PtyResult r = RunUnderPty(
        {xqtest::XqBinary(), "tail -f " + t_.Path("prompt") + " && touch " + t_.Path("woke"),
         "*.txt", strMode},
        o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(SIGINT, r.signal) << r.out;
    EXPECT_FALSE(t_.Exists("woke"));
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(E2eLaunch, AScriptPastTheFileSizeLimitIsAnErrorAndIsRemoved) {
  for (int i = 0; i < 100; ++i) t_.Add({"w/" + std::string(100, 'n') + std::to_string(i) + ".txt"});
  RunResult r;
  {
    ScopedLimit limit(RLIMIT_FSIZE, 4096);
    r = RunXq({"echo @n >> log", "*.txt", "+b"}, In("w"));
  }
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(EFBIG, r.status);
  EXPECT_NE(std::string::npos, r.err.find(" File too large")) << r.err;
  EXPECT_FALSE(t_.Exists("w/log"));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(E2eLaunch, ACommandPastTheFileSizeLimitDiesOfItAsUsual) {
  t_.Add({"w/a.txt"}, "1");
  RunResult r;
  {
    ScopedLimit limit(RLIMIT_FSIZE, 4096);
    r = RunXq({"head -c 10000 /dev/zero > big || echo $? > rc", "*.txt"}, In("w"));
  }
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::to_string(128 + SIGXFSZ) + "\n", t_.Read("w/rc"));
}

// "xq ... | head -1": once the reader of xq's output has gone, no further
// command starts, and xq ends by SIGPIPE (141 through the shell). The
// reader closes its end before it lets the first command end, so a run
// that goes on shows in the log, whatever the machine's speed.
TEST_F(E2eLaunch, AReaderThatHasGoneStopsTheRun) {
  std::vector<std::string> vFiles;
  for (int i = 1; i <= 200; ++i) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "w/f%03d", i);
    vFiles.push_back(sz);
  }
  t_.Add(vFiles);
  const std::string strRoot = t_.Root();
  // Every command but a parallel run's first waits until the reader has
  // gone; the first of a parallel run ends at once, so that its output,
  // written when it ends, reaches the reader.
  Executable("cmd", "#!/bin/sh\necho \"$1\" >> " + strRoot + "/log\necho \"$1\"\n" +
                        "[ \"$2\" = parallel ] && [ \"$1\" = f001 ] && exit 0\n" +
                        "until [ -e " + strRoot + "/gone ]; do sleep 0.01; done\n");
  const std::string strReader = "\"$@\" | { read -r x; exec 0<&-; printf %s \"$x\" > " + strRoot +
                                "/first; touch " + strRoot + "/gone; }; echo \"${PIPESTATUS[0]}\" > " +
                                strRoot + "/status";
  const std::string strCmd = t_.Path("cmd");
  struct Case {
    const char* pszName;
    std::vector<std::string> vArgs;
    size_t cMostRan;
  } aCases[] = {
      {"direct start", {strCmd + " @n", "*"}, 1},
      {"through the shell", {strCmd + " @n 2>&1", "*"}, 1},
      {"+x", {strCmd + " @n", "*", "+x"}, 1},
      // The second job runs already, and a third may start before the
      // reader has read the first output.
      {"j=2", {strCmd + " @n parallel", "*", "j=2"}, 3},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    for (const char* psz : {"log", "gone", "first", "status"}) unlink(t_.Path(psz).c_str());
    RunOptions o = In("w");
    o.wrapper = {"/bin/bash", "-c", strReader, "bash"};
    RunResult r = RunXq(c.vArgs, o);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("141\n", t_.Read("status")) << r.err;
    EXPECT_EQ("f001", t_.Read("first"));
    const std::string strLog = t_.Read("log");
    const size_t cRan = static_cast<size_t>(std::count(strLog.begin(), strLog.end(), '\n'));
    EXPECT_GE(cRan, 1u) << strLog;
    EXPECT_LE(cRan, c.cMostRan) << strLog;
  }
}

// Starts xq with a standard input that stays open, waits until it has
// written something (the question, on standard output or error), sends iSig and returns how it ended.
int SignalAtQuestion(const std::vector<std::string>& vArgs, const RunOptions& o, int iSig,
                     std::string* pstrOut) {
  std::string strBin = xqtest::XqBinary();
  std::vector<std::string> vStore{strBin};
  vStore.insert(vStore.end(), vArgs.begin(), vArgs.end());
  std::vector<char*> vArgv;
  for (std::string& str : vStore) vArgv.push_back(str.data());
  vArgv.push_back(nullptr);
  std::vector<std::string> vEnvStore;
  for (char** ppsz = environ; *ppsz; ++ppsz) {
    std::string str = *ppsz;
    std::string strName = str.substr(0, str.find('='));
    bool fDrop = false;
    for (const std::string& strU : o.unset) fDrop |= strU == strName;
    for (const std::string& strE : o.env) fDrop |= strE.substr(0, strE.find('=')) == strName;
    if (!fDrop) vEnvStore.push_back(str);
  }
  for (const std::string& strE : o.env) vEnvStore.push_back(strE);
  std::vector<char*> vEnv;
  for (std::string& str : vEnvStore) vEnv.push_back(str.data());
  vEnv.push_back(nullptr);

  int aiIn[2], aiOut[2];
  EXPECT_EQ(0, pipe2(aiIn, O_CLOEXEC));
  EXPECT_EQ(0, pipe2(aiOut, O_CLOEXEC));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, aiIn[0], 0);
  posix_spawn_file_actions_adddup2(&fa, aiOut[1], 1);
  // Without a terminal the question goes to standard error.
  posix_spawn_file_actions_adddup2(&fa, aiOut[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, strBin.c_str(), &fa, &attr, vArgv.data(), vEnv.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(aiIn[0]);
  close(aiOut[1]);
  EXPECT_EQ(0, rc);
  if (rc != 0) return -1;
  // The question is the first output; a run that never asks fails below.
  char ach[4096];
  pollfd pfd = {aiOut[0], POLLIN, 0};
  if (poll(&pfd, 1, 30000) > 0) {
    ssize_t n = read(aiOut[0], ach, sizeof ach);
    if (n > 0) pstrOut->assign(ach, static_cast<size_t>(n));
  }
  kill(pid, iSig);
  int iStatus = 0;
  while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
  }
  close(aiIn[1]);
  close(aiOut[0]);
  return WIFSIGNALED(iStatus) ? WTERMSIG(iStatus) : -1;
}

TEST_F(E2eLaunch, ASignalAtAQuestionCleansUpAndEndsBySameSignal) {
  t_.Add({"w/a.txt"}, "1");
  for (std::string strMode : {"+b", "w=save.sh"}) {
    for (int iSig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(strMode + " " + std::to_string(iSig));
      std::string strOut;
      EXPECT_EQ(iSig, SignalAtQuestion({"echo @n", "*.txt", "+q", strMode}, In("w"), iSig, &strOut));
      EXPECT_NE(std::string::npos, strOut.find("echo a.txt")) << strOut;
      EXPECT_TRUE(TempFiles().empty());
      EXPECT_FALSE(t_.Exists("w/save.sh"));
    }
  }
}

}  // namespace
