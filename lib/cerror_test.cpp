/*
 * Checks the fatal-error paths by letting each one really end a process: EXPECT_EXIT runs its
 * statement in a child and compares the exit status and the standard error text with a pattern.
 * What the child changes, such as ERROR_OUTPUT, the opened stream or the registered clean-ups,
 * ends with it, so the cases do not disturb each other. Cases that count on the default stream
 * first remove ERROR_OUTPUT, because the stream is opened once per process and then kept. The
 * range test, the message builders and the exceptions are called directly.
 */
#include "lib/cerror.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/pty.h"
#include "tests/support/run.h"

namespace {

using testing::ExitedWithCode;

TEST(InRange, BothBoundsIncluded) {
  struct Case {
    long lLow, lChecked, lHigh;
    BOOL fExpect;
  };
  const Case aCases[] = {
      {1, 1, 12, TRUE}, {1, 12, 12, TRUE}, {1, 0, 12, FALSE}, {1, 13, 12, FALSE},
      {5, 5, 4, FALSE},  // empty range
      {-10, -1, -1, TRUE}, {LONG_MIN, LONG_MIN, LONG_MAX, TRUE},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(c.fExpect, InRange(c.lLow, c.lChecked, c.lHigh))
        << c.lLow << " " << c.lChecked << " " << c.lHigh;
  }
}

// Opening the stream would create err.log, so its absence shows that a zero code returns before
// the stream is touched.
TEST(ExitIfError, ZeroOpensNothing) {
  xqtest::TempTree tree;
  std::string strPath = tree.Path("err.log");
  setenv("ERROR_OUTPUT", strPath.c_str(), 1);
  EXPECT_EQ(0u, ExitIfError(0, "act", "misc"));
  unsetenv("ERROR_OUTPUT");
  EXPECT_FALSE(tree.Exists("err.log"));
}

TEST(ExitIfErrorDeathTest, WritesActionAndMessageAndEndsWithTheCode) {
  unsetenv("ERROR_OUTPUT");
  EXPECT_EXIT(ExitIfError(ENOENT, "Closing Batch File", "x.sh"),
              ExitedWithCode(ENOENT), "^Closing Batch File No such file or directory \\(x.sh\\)\n$");
  EXPECT_EXIT(ExitIfError(ENOSPC, "/tmp/xq-1.sh", nullptr),
              ExitedWithCode(ENOSPC), "^/tmp/xq-1.sh No space left on device\n$");
  // An empty action still leaves the separating space, hence the blank at the start of the
  // pattern; empty insertion text adds no parentheses.
  EXPECT_EXIT(ExitIfError(EIO, "", ""), ExitedWithCode(EIO),
              "^ Input/output error\n$");
}

// Clean-ups must be async-signal-safe, so these use write. It also puts their output out
// unbuffered, in the order of the calls.
void CleanupA() { (void)!write(STDERR_FILENO, "A\n", 2); }
void CleanupB() { (void)!write(STDERR_FILENO, "B\n", 2); }

TEST(ExitIfErrorDeathTest, CleanupsRunOnceInReverseOrder) {
  unsetenv("ERROR_OUTPUT");
  // A is registered again after B. If that counted as a new registration, A would run before B;
  // the expected B, A shows that the first one stands.
  EXPECT_EXIT(
      {
        ErrRegisterCleanup(CleanupA);
        ErrRegisterCleanup(CleanupB);
        ErrRegisterCleanup(CleanupA);
        ExitIfError(EIO, "act", "");
      },
      ExitedWithCode(EIO), "^act Input/output error\nB\nA\n$");
  // Here A comes before the message, and its absence after it shows that ExitIfError does not run
  // it a second time.
  EXPECT_EXIT(
      {
        ErrRegisterCleanup(CleanupA);
        ErrRunCleanups();  // a signal handler got there first
        ExitIfError(EIO, "act", "");
      },
      ExitedWithCode(EIO), "^A\nact Input/output error\n$");
}

TEST(ErrorStreamDeathTest, SetButEmptyFailsToOpen) {
  // Only the notice appears: the failed stream discards the message itself, while the exit status
  // is still the error's code.
  EXPECT_EXIT(
      {
        setenv("ERROR_OUTPUT", "", 1);
        ExitIfError(EACCES, "act", nullptr);
      },
      ExitedWithCode(EACCES), "^Failure To Open Error Stream: \n$");
}

TEST(ErrorStreamDeathTest, AnExistingFileIsNotTouched) {
  xqtest::TempTree tree;
  tree.Write("err.log", "keep");
  std::string strPath = tree.Path("err.log");
  EXPECT_EXIT(
      {
        setenv("ERROR_OUTPUT", strPath.c_str(), 1);
        ExitIfError(EACCES, "act", nullptr);
      },
      ExitedWithCode(EACCES), "^Failure To Open Error Stream: " + strPath + "\n$");
  EXPECT_EQ("keep", tree.Read("err.log"));
}

TEST(ErrorStreamDeathTest, DevicesOpenAsTheyAre) {
  // The death test's standard error is a pipe: /dev/stderr leads to it.
  EXPECT_EXIT(
      {
        setenv("ERROR_OUTPUT", "/dev/stderr", 1);
        ExitIfError(ENOENT, "act", "f");
      },
      ExitedWithCode(ENOENT), "^act No such file or directory \\(f\\)\n$");
  EXPECT_EXIT(
      {
        setenv("ERROR_OUTPUT", "/dev/null", 1);
        ExitIfError(ENOENT, "act", "f");
      },
      ExitedWithCode(ENOENT), "^$");
}

// Runs in a fresh copy of this test binary started in a temporary
// directory, which then moves elsewhere before the first fatal error, as the
// walk does.
TEST(ErrorStream, RelativeNameIsFromTheStartDirectory) {
  // The child's half: ExitIfError ends the process, so the code below runs in the parent only. The
  // umask turns 0666 into the 0644 checked at the end.
  if (getenv("XQ_CERROR_CHILD")) {
    umask(022);
    // Status 99 tells a failed chdir from the expected ENOENT.
    if (chdir("/") != 0) _exit(99);
    ExitIfError(ENOENT, "act", "f");
  }
  xqtest::TempTree tree;
  char szExe[4096];
  ssize_t cb = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
  ASSERT_GT(cb, 0);
  // readlink adds no terminator; the call above kept one byte free for it.
  szExe[cb] = '\0';
  xqtest::PtyOptions opts;
  opts.cwd = tree.Root();
  opts.env = {"XQ_CERROR_CHILD=1", "ERROR_OUTPUT=err.log"};
  xqtest::PtyResult res = xqtest::RunUnderPty(
      {szExe, "--gtest_filter=ErrorStream.RelativeNameIsFromTheStartDirectory"}, opts);
  EXPECT_EQ(ENOENT, res.status) << res.out;
  EXPECT_EQ("act No such file or directory (f)\n", tree.Read("err.log"));
  struct stat st;
  ASSERT_EQ(0, stat(tree.Path("err.log").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST(ErrExitDeathTest, TextOrSystemMessage) {
  unsetenv("ERROR_OUTPUT");
  EXPECT_EXIT(ErrExit(0, "text", "misc", __FILE__, __LINE__), ExitedWithCode(0),
              "^text misc\n$");
  EXPECT_EXIT(ErrExit(0, nullptr, nullptr, __FILE__, __LINE__), ExitedWithCode(0), "^ \n$");
  EXPECT_EXIT(ErrExit(ENOENT, "name", "misc", __FILE__, __LINE__), ExitedWithCode(ENOENT),
              "^No such file or directory \\(name\\)\n$");
  // _exit flushes no C++ stream, so the text shows only because ErrorMsgPut has already passed it
  // on.
  EXPECT_EXIT(
      {
        ErrorMsgPut("no line end");
        _exit(3);
      },
      ExitedWithCode(3), "^no line end$");
}

TEST(ErrText, PrefixMessageAndCut) {
  char szBuf[64];
  EXPECT_STREQ("OS2 Error 2: No such file or directory (f)\n", ErrText(ENOENT, szBuf, "f", 64));
  // A buffer of 10 bytes holds the 9 characters of "OS2 Error" and the terminator.
  EXPECT_STREQ("OS2 Error", ErrText(ENOENT, szBuf, "f", 10));
  EXPECT_EQ("OS2 Error 5: Input/output error\n", ErrText(EIO, nullptr));
  EXPECT_EQ("No more files\n", ErrMessage(ERROR_NO_MORE_FILES, nullptr));
}

TEST(CException, MessagesSurviveCopiesAndCatchesByValue) {
  CException ex("plain");
  CException copy = ex;
  EXPECT_STREQ("plain", static_cast<const char*>(copy));

  std::string strLong(100, 'd');  // longer than the old 80-byte message
  try {
    throw CTimeException(-1, strLong.c_str());
  } catch (const CException& e) {
    // The copy loses the derived type but not the text, which lies in the base class.
    CException copy = e;  // main's handler keeps a copy of the base part
    EXPECT_EQ("Time Error: " + strLong + " -1", static_cast<const char*>(copy));
  }
  CTimeException tex(-1, "12/32/95");
  CException base = tex;
  EXPECT_STREQ("Time Error: 12/32/95 -1", static_cast<const char*>(base));
  EXPECT_STREQ("Time Error: 12/32/95 -1", static_cast<const char*>(tex));
}

}  // namespace
