// The console dialogue, run under a pseudo-terminal (keys from /dev/tty)
// and without one (keys from standard input).
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "tests/support/pty.h"

namespace {

using xqtest::PtyOptions;
using xqtest::PtyResult;
using xqtest::PtyStep;
using xqtest::RunFunctionUnderPty;

// A StrYesNo result as an exit status (-1 is 255).
int Status(long lAnswer) { return static_cast<int>(lAnswer & 0xFF); }

// The bytes YN_ERASE writes over a question. The count has to equal ERASE_BLANKS, since the output
// is compared byte for byte.
const std::string strErase = "\r" + std::string(69, ' ') + "\r";

// Each case compares the whole output, echo and bell included, so a key echoed by the terminal as
// well as by StrYesNo would show up twice.
TEST(StrYesNo, OneKeyFromTheTerminal) {
  struct Case {
    const char* pszName;
    ULONG fOptions;
    ULONG ulDefault;
    std::vector<std::string> vKeys;  // each sent once the one before it was taken
    std::string strExpectOut;
    int iExpectStatus;
  };
  const ULONG fAll4 = YN_YES | YN_NO | YN_ALL | YN_QUIT;
  // A key that decides nothing adds a bell and no echo: for "x", " ", "n" ReadAnswer rings twice
  // and only "n" is written. A letter counts even when it is not offered, so "q" at a yes/no
  // question still returns -1, seen here as status 255.
  const Case aCases[] = {
      {"yes", fAll4, 1, {"y"}, "Q [yes/no/all/quit] y\n", 1},
      {"no, terse", fAll4 | YN_TERSE, 1, {"n"}, "Q [y/n/a/q] n\n", 0},
      {"other keys are no answer", YN_NO, 1, {"x", " ", "n"}, "Q [/no] \a\an\n", 0},
      {"capital Y is yes", YN_YES | YN_NO, 0, {"Y"}, "Q [yes/no] Y\n", 1},
      {"capital N is no", YN_YES | YN_NO, 1, {"N"}, "Q [yes/no] N\n", 0},
      {"capital Q quits", fAll4, 1, {"Q"}, "Q [yes/no/all/quit] Q\n", 255},
      {"quit not offered", YN_YES | YN_NO, 1, {"q"}, "Q [yes/no] q\n", 255},
      {"return: no echo", YN_YES | YN_NO, 1, {"\r"}, "Q [yes/no] \n", 1},
      {"an arrow key is one other key", YN_YES | YN_NO, 0, {"\033[A", "\r"},
       "Q [yes/no] \a\n", 0},
      {"erase", YN_YES | YN_NO | YN_ERASE, 1, {"n"}, "Q [yes/no] n" + strErase, 0},
      {"erase not after quit", YN_YES | YN_QUIT | YN_ERASE, 1, {"q"}, "Q [yes/quit] q\n", 255},
      {"newline first", YN_YES, 0, {"y"}, "\nQ [yes] y\n", 1},
      {"clear screen", YN_YES | YN_CLEARSCREEN | YN_ERASE, 0, {"y"},
       "Q [yes] y\033[H\033[2J", 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ULONG fOptions = c.fOptions;
    if (c.strExpectOut.front() == '\n') fOptions |= YN_NEWLINE;
    PtyOptions opts;
    // A key that is no answer rings the bell: the next key goes after it.
    std::string strAfter = "] ";
    // For "x", " ", "n" the steps are "x" after "] ", " " after the first bell and "n" after the
    // second. The arrow's three bytes go out as one step and may ring only one bell.
    for (const std::string& strKey : c.vKeys) {
      opts.steps.push_back({strAfter, strKey});
      strAfter = "\a";
    }
    PtyResult res = RunFunctionUnderPty(
        [&] { return Status(StrYesNo("Q", fOptions, c.ulDefault)); }, opts);
    EXPECT_FALSE(res.timedOut);
    EXPECT_EQ(c.vKeys.size(), res.stepsDone);
    EXPECT_EQ(c.iExpectStatus, res.status);
    EXPECT_EQ(c.strExpectOut, res.out);
  }
}

TEST(StrYesNo, QuitCanEndTheProgram) {
  PtyOptions opts;
  opts.steps = {{"] ", "q"}};
  PtyResult res = RunFunctionUnderPty(
      [] {
        // YN_EXITONQUIT makes "q" run the clean-ups and exit(0) inside the call, so status 99
        // would mean that StrYesNo had returned.
        StrYesNo("Q", YN_YES | YN_NO | YN_EXITONQUIT, 1);
        return 99;
      },
      opts);
  EXPECT_EQ(0, res.status);
  EXPECT_EQ("Q [yes/no] q\n", res.out);
}

TEST(StrYesNo, AllAnswersLaterQuestionsThatOfferNo) {
  PtyOptions opts;
  opts.steps = {{"A [yes/no] ", "a"}, {"C [yes] ", "n"}};
  PtyResult res = RunFunctionUnderPty(
      [] {
        // "a" counts although all is not offered.
        long l1 = StrYesNo("A", YN_YES | YN_NO, 0);
        // The default is 0, so the 1 returned here can only come from the remembered "a".
        long l2 = StrYesNo("B", YN_YES | YN_NO | YN_QUIT, 0);  // not asked
        // Without YN_NO the shortcut at the top of YesNo does not apply, and "n" returns 0. The
        // status is 1 * 100 + 1 * 10 + 0 = 110.
        long l3 = StrYesNo("C", YN_YES, 1);                     // still asked
        return static_cast<int>(l1 * 100 + l2 * 10 + l3);
      },
      opts);
  EXPECT_EQ(110, res.status);
  EXPECT_EQ("A [yes/no] a\nC [yes] n\n", res.out);
}

TEST(StrYesNo, TerminalModeIsRestored) {
  PtyOptions opts;
  opts.steps = {{"] ", "y"}};
  PtyResult res = RunFunctionUnderPty(
      [] {
        struct termios tiBefore, tiAfter;
        // Read before the call, because StrYesNo switches key mode on before it writes the prompt.
        tcgetattr(STDIN_FILENO, &tiBefore);
        StrYesNo("Q", YN_YES, 0);
        tcgetattr(STDIN_FILENO, &tiAfter);
        bool fSame = tiBefore.c_lflag == tiAfter.c_lflag &&
                     tiBefore.c_cc[VMIN] == tiAfter.c_cc[VMIN];
        return fSame ? 0 : 1;
      },
      opts);
  EXPECT_EQ(0, res.status);
}

// ^C at a question reaches xq (ISIG is kept); the clean-ups that a signal
// handler runs put the terminal back in line mode.
void OnInterrupt(int) {
  // StrYesNo registers ConRestoreTerminal before it turns key mode on, so the clean-ups reach it
  // even while a key is being waited for.
  ErrRunCleanups();
  struct termios ti;
  tcgetattr(STDIN_FILENO, &ti);
  // _exit runs no exit handlers and flushes no streams, which suits a signal handler. Status 42
  // needs both ICANON and ECHO; 43 means the mode was left changed, and 1 that the question
  // returned.
  _exit((ti.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) ? 42 : 43);
}

TEST(StrYesNo, InterruptAtAQuestionRestoresTheTerminal) {
  PtyOptions opts;
  opts.steps = {{"] ", "\x03"}};
  PtyResult res = RunFunctionUnderPty(
      [] {
        // The handler has to be in place before the question shows: ^C is sent as soon as "] "
        // appears, and its default action ends the process.
        signal(SIGINT, OnInterrupt);
        StrYesNo("Q", YN_YES | YN_NO, 1);
        return 1;
      },
      opts);
  EXPECT_EQ(42, res.status);
}

// A shell that gets the terminal back after a stop resets it to line mode;
// the continue signal must put key mode on again. ^\ stands in for the
// stop: its handler resets the terminal and sends the continue signal.
void OnQuitAsStop(int) {
  struct termios ti;
  tcgetattr(STDIN_FILENO, &ti);
  ti.c_lflag |= ICANON | ECHO;
  tcsetattr(STDIN_FILENO, TCSANOW, &ti);
  // Raised after the reset, so that key mode is put on over line mode. "R" goes out last because
  // the test sends "y" on seeing it; earlier, the key could arrive while line mode still held.
  raise(SIGCONT);
  (void)!write(STDOUT_FILENO, "R", 1);
}

TEST(StrYesNo, KeyModeComesBackAfterAContinue) {
  PtyOptions opts;
  opts.steps = {{"] ", "\x1c"}, {"R", "y"}};
  opts.timeoutMs = 5000;
  PtyResult res = RunFunctionUnderPty(
      [] {
        signal(SIGQUIT, OnQuitAsStop);
        return Status(StrYesNo("Q", YN_YES | YN_NO, 0));
      },
      opts);
  EXPECT_FALSE(res.timedOut);  // in line mode the key would wait for Return
  EXPECT_EQ(1, res.status);
  EXPECT_EQ("Q [yes/no] Ry\n", res.out);
}

// A child without a controlling terminal: its own session.
int WithoutTerminal(const std::function<int()>& fn) {
  // setsid() fails in a process group leader, which a freshly forked child is not. The new session
  // has no controlling terminal, so the question cannot read keys from /dev/tty.
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int iStatus = fn();
    // _exit flushes nothing, so both kinds of output are pushed out first. If fn itself calls
    // exit(), that does the flushing and these lines are not reached.
    std::cout.flush();
    std::fflush(nullptr);
    _exit(iStatus);
  }
  int iWait = 0;
  waitpid(pid, &iWait, 0);
  return WIFEXITED(iWait) ? WEXITSTATUS(iWait) : -1;
}

TEST(StrYesNo, WithoutATerminalKeysAreLinesOfStandardInput) {
  struct Case {
    const char* pszName;
    std::string strInput;
    BOOL fKeysFromStdin;
    std::string strExpectOut;
    int iExpectStatus;
  };
  // Status 1 and no "|": the process ended at the question.
  const std::string strNoAnswer = "Q [yes/no] \nxq: no answer could be read: ";
  // "x\n ok\nn\nrest\n" is read as 'x', ' ' and 'n', the first character of each line, and "rest"
  // has to be left over. In "x\nz" the last line has no line feed but is still read as a line; the
  // input ends only after it.
  const Case aCases[] = {
      {"first character", "yes\n", TRUE, "Q [yes/no] y\n|", 1},
      {"capital", "No\n", TRUE, "Q [yes/no] N\n|", 0},
      {"one CR dropped", "n\r\nrest\n", TRUE, "Q [yes/no] n\n|rest", 0},
      {"empty line: default", "\nrest\n", TRUE, "Q [yes/no] \n|rest", 1},
      {"lines that are no answer read past", "x\n ok\nn\nrest\n", TRUE,
       "Q [yes/no] n\n|rest", 0},
      {"end of input: no answer", "", TRUE, strNoAnswer + "standard input has ended\n", 1},
      {"end after lines that are no answer", "x\nz", TRUE,
       strNoAnswer + "standard input has ended\n", 1},
      {"standard-input mode reads nothing", "y\n", FALSE,
       strNoAnswer + "no terminal, and standard input holds the items\n", 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions opts;
    opts.input = c.strInput;
    PtyResult res = RunFunctionUnderPty(
        [&] {
          return WithoutTerminal([&] {
            // Set in the forked child because the flag lives in the process-wide dialogue: there
            // it cannot reach the other cases.
            StrSetKeysFromStdin(c.fKeysFromStdin);
            long l = StrYesNo("Q", YN_YES | YN_NO, 1);
            // What the question left of standard input.
            std::string strRest;
            char* psz = nullptr;
            size_t cb = 0;
            // Reads through the same stdin stream as StrReadLine, so text already buffered there
            // is seen; a plain read() would miss it.
            if (getline(&psz, &cb, stdin) > 0) strRest = psz;
            free(psz);
            if (!strRest.empty() && strRest.back() == '\n') strRest.pop_back();
            // The mark shows that StrYesNo returned. It tells the status 1 of a yes from the
            // status 1 of EndWithoutAnswer.
            std::cout << "|" << strRest;
            return Status(l);
          });
        },
        opts);
    EXPECT_EQ(c.iExpectStatus, res.status);
    EXPECT_EQ(c.strExpectOut, res.out);
  }
}

TEST(AskLine, ShowsTheValueAndKeepsItOnAnEmptyLine) {
  struct Case {
    const char* pszName;
    std::string strPrompt;
    std::string strData;
    std::string strInput;
    std::string strExpectOut;
    std::string strExpectData;
  };
  const std::string strLong(5000, 'x');
  // Escaping touches only what is shown: "a\nb" appears with a visible \n but comes back
  // unchanged. AskLine assigns only a line that was read and is not empty, so an empty line and
  // the end of input both keep the old value.
  const Case aCases[] = {
      {"no value", "Name", "", "abc\n", "Name: ", "abc"},
      {"value shown", "Name", "old", "new\r\n", "Name [Return = old ]: ", "new"},
      {"empty line keeps", "Name", "old", "\n", "Name [Return = old ]: ", "old"},
      {"end of input keeps", "Name", "old", "", "Name [Return = old ]: ", "old"},
      {"no line limit", "Name", "", strLong + "\n", "Name: ", strLong},
      {"controls shown escaped", "N\033[2J", "a\nb", "\n", "N\\033[2J [Return = a\\nb ]: ",
       "a\nb"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions opts;
    opts.input = c.strInput;
    PtyResult res = RunFunctionUnderPty(
        [&] {
          std::string strData = c.strData;
          AskLine(c.strPrompt.c_str(), strData, 0);
          return strData == c.strExpectData ? 0 : 1;
        },
        opts);
    EXPECT_EQ(0, res.status);
    EXPECT_EQ(c.strExpectOut, res.out);
  }
}

std::string Lines(int iFirst, int iLast) {
  std::string str;
  for (int i = iFirst; i <= iLast; ++i) str += "L" + std::to_string(i) + "\n";
  return str;
}

TEST(StrShowString, PagesAfterTheLinesLeftOnTheScreen) {
  struct Case {
    const char* pszName;
    std::vector<PtyStep> vSteps;
    std::string strExpectOut;
    int iExpectStatus;
  };
  const std::string strMore = "More [yes/no] ";
  // The counter starts at 7, reaches 22 at L15 and restarts from 0, so the next question comes at
  // L37. After "a" that question is answered 1 without being written, and the text runs on to L40.
  // A quit returns before the erase step, so its line ends in a line feed.
  const Case aCases[] = {
      // 7 lines on the screen, 22 a page: the first page is 15 lines.
      {"no at the second page",
       {{"L15\nMore", "y"}, {"L37\nMore", "n"}},
       Lines(1, 15) + strMore + "y" + strErase + Lines(16, 37) + strMore + "n" + strErase, 0},
      {"quit ends", {{"L15\nMore", "q"}}, Lines(1, 15) + strMore + "q\n", 0},
      {"capital Q ends", {{"L15\nMore", "Q"}}, Lines(1, 15) + strMore + "Q\n", 0},
      {"all asks no more",
       {{"L15\nMore", "a"}},
       Lines(1, 15) + strMore + "a" + strErase + Lines(16, 40), 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions opts;
    opts.steps = c.vSteps;
    PtyResult res = RunFunctionUnderPty(
        [] {
          std::string strText = Lines(1, 40);
          return static_cast<int>(
              StrShowString(strText.c_str(), SS_PAGED | YN_ERASE, 7, 22, std::cout));
        },
        opts);
    EXPECT_FALSE(res.timedOut);
    EXPECT_EQ(c.iExpectStatus, res.status);
    EXPECT_EQ(c.strExpectOut, res.out);
  }
}

TEST(StrShowString, PageBreakLinesAskTheirTextAndAreNeverWritten) {
  PtyOptions opts;
  opts.steps = {{"Next page [yes/no] ", "y"}, {"last [yes/no] ", "n"}};
  PtyResult res = RunFunctionUnderPty(
      [] {
        // The counter is far below 22 at both '?' lines, so the mark alone forces the question.
        // The question text loses the '?' and the line feed; "?last" has no line feed and keeps
        // all four characters behind the mark.
        return static_cast<int>(
            StrShowString("a\n?Next page\nb\n?last", SS_PAGED, 0, 22, std::cout));
      },
      opts);
  EXPECT_EQ(0, res.status);
  EXPECT_EQ("a\nNext page [yes/no] y\nb\nlast [yes/no] n\n", res.out);
}

TEST(StrShowString, UnpagedDropsPageBreakLinesAndCutsLongLines) {
  std::ostringstream os;
  std::string strLong(80, 'x');
  // With its line feed the long line is 81 bytes, over the 76 allowed, so 76 are written and the
  // line feed is added back.
  std::string strText = "a\n?question\n" + strLong + "\nlast";
  EXPECT_EQ(1, StrShowString(strText.c_str(), 0, 0, 22, os));
  EXPECT_EQ("a\n" + std::string(76, 'x') + "\nlast", os.str());
}

TEST(ClearScreen, OnlyToATerminal) {
  PtyResult res = RunFunctionUnderPty([] {
    ClearScreen();
    return 0;
  });
  EXPECT_EQ("\033[H\033[2J", res.out);
  // Capturing points descriptor 1 at a file, so ConIsTerminal is false even when the tests are
  // started from a terminal.
  testing::internal::CaptureStdout();
  ClearScreen();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
