/*
 * Runs templates through ExecALine with real commands in a temporary directory and judges them by
 * the files they leave, the text shown and the value returned. Exec renders the template for one
 * file name, makes a runner over the fixture's settings and totals and works the line. Tests
 * without questions call it directly; those with questions run it under a pseudo-terminal, where
 * scripted steps type the answers. Settings must be changed before Exec is called.
 */
#include "xq/execline.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/cstring.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "xq/settings.h"

namespace {

// A temporary directory made current for the test; commands write there.
class ExecALineTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no command writes into some other
  // directory.
  void SetUp() override { ASSERT_TRUE(cwd_.Entered()); }

  RenderedLine Line(const char* pszTemplate, const char* pszName) const {
    return CommandTemplate(pszTemplate, settings_.Separators).Render(FileVariables(pszName));
  }
  BOOL Exec(const char* pszTemplate, const char* pszName) {
    // The runner lasts for one line, while totals_ and dialogue_ belong to the fixture and outlive
    // it.
    const std::unique_ptr<CommandRunner> pRunner =
        NewCommandRunner(settings_, totals_, journal_, progress_);
    return ExecALine(Line(pszTemplate, pszName), dialogue_, *pRunner);
  }
  std::string Read(const std::string& strName) const { return tree_.Read(strName); }
  bool Exists(const std::string& strName) const { return tree_.Exists(strName); }

  RunSettings settings_;
  RunTotals totals_;
  Journal journal_;
  ProgressLine progress_;
  Dialogue dialogue_{false};
  xqtest::TempTree tree_;
  // Members are built in this order and destroyed in reverse: the directory must exist before its
  // path is taken and entered, and cwd_ goes before tree_ does.
  const std::string strDir_ = tree_.Root();
  xqtest::ScopedCurrentDir cwd_{strDir_};
};

TEST_F(ExecALineTest, ShellRunsEverySubcommandInOrder) {
  // The doubled and the trailing separator give empty subcommands, which must neither run nor fail
  // the line.
  EXPECT_TRUE(Exec("echo 1 >> log;;echo @n >> log ; echo 3 >> log;", "a b"));
  EXPECT_EQ("1\na b\n3\n", Read("log"));
  // Separators only: nothing runs, and the line counts as done.
  EXPECT_TRUE(Exec(";;;", "x"));
}

TEST_F(ExecALineTest, DirectStartRunsEverySubcommand) {
  settings_.eExecType = ExecType::Spawn;
  // The name holds a quote and a blank and must still reach touch as one word.
  EXPECT_TRUE(Exec("touch one;touch @n;touch  three", "it's two"));
  EXPECT_TRUE(Exists("one"));
  EXPECT_TRUE(Exists("it's two"));
  EXPECT_TRUE(Exists("three"));
}

TEST_F(ExecALineTest, EchoAtVerbosityThreeShowsTheLineEscaped) {
  struct Case {
    ULONG ulVerbosity;
    // The last value would be -1 as a signed 32-bit number and so fall below 3; compared unsigned
    // it echoes.
    bool fEcho;
  } cases[] = {{2, false}, {3, true}, {0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ulVerbosity);
    settings_.Verbosity = c.ulVerbosity;
    std::ostringstream os;
    std::streambuf* pOld = std::cout.rdbuf(os.rdbuf());
    BOOL f = Exec("touch @n", "new\nline");
    // Put back before the checks, as os is gone at the end of this pass and cout must not write
    // into it.
    std::cout.rdbuf(pOld);
    EXPECT_TRUE(f);
    // What runs keeps the raw bytes; what is shown escapes them.
    EXPECT_TRUE(Exists("new\nline"));
    EXPECT_EQ(c.fEcho ? "(" + strDir_ + ": XQ_V1='new\\nline' touch \"${XQ_V1}\")\n" : "",
              os.str());
  }
}

// One terminal session: the line, the texts to wait for with the keys to send at each, and what
// must come of it.
struct Interactive {
  const char* pszName;
  const char* pszTemplate;
  BOOL fQuery;
  std::vector<xqtest::PtyStep> vSteps;
  const char* pszLog;     // what the commands wrote
  const char* pszResult;  // "result=1"; "result=0 go", or "result=0 quit" after a quit
  const char* pszNotShown = nullptr;
  const char* pszFileName = "x";
};

TEST_F(ExecALineTest, QuestionsAndPromptsAtTheTerminal) {
  const char* LONG_Q = "[yes/no/all/quit] ";
  const char* SUB_Q = "[yes/no/quit] ";
  const std::vector<Interactive> cases = {
      {"query yes", "echo a >> log", TRUE, {{LONG_Q, "y"}}, "a\n", "result=1"},
      {"query no runs nothing", "echo a >> log;echo b >> log", TRUE, {{LONG_Q, "n"}}, "",
       "result=0 go"},
      {"query quit ends the run", "echo a >> log", TRUE, {{LONG_Q, "q"}}, "", "result=0 quit"},
      {"Return is the default, capitals act as small letters",
       "echo a >> log;?echo b >> log;?echo c >> log", TRUE,
       {{LONG_Q, "\r"}, {SUB_Q, "Y"}, {SUB_Q, "N"}}, "a\nb\n", "result=1"},
      {"a blank is no answer", "?echo a >> log;echo b >> log", FALSE,
       {{SUB_Q, " "}, {"\a", "n"}}, "b\n", "result=1"},
      {"? no skips only itself", "?echo a >> log;echo b >> log", FALSE, {{SUB_Q, "n"}}, "b\n",
       "result=1"},
      {"& no ends the line after what ran", "echo a >> log;&echo b >> log;echo c >> log", FALSE,
       {{SUB_Q, "n"}}, "a\n", "result=0 go"},
      {"quit at a subcommand", "echo a >> log;?echo b >> log;echo c >> log", FALSE,
       {{SUB_Q, "q"}}, "a\n", "result=0 quit"},
      {"all answers every later question", "?echo a >> log;&echo b >> log", TRUE,
       {{LONG_Q, "a"}}, "a\nb\n", "result=1", "[yes/no/quit]"},
      {"prompt asked after the yes", "?echo @'Word for @n' >> log", FALSE,
       {{SUB_Q, "y"}, {"(?echo @'Word for x' >> log)\nWord for x: ", "hi there\r"}}, "hi there\n",
       "result=1"},
      {"last answer is the default of the next prompt",
       "echo @'A' >> log;echo @'B' @l @'C' >> log", FALSE,
       {{"A: ", "x\r"}, {"B [Return = x ]: ", "\r"}}, "x\nx x @C\n", "result=1"},
      {"control characters shown escaped, run raw", "printf %s \"@'Tag @n'\" @n > log", FALSE,
       {{"(XQ_V1='x\\ty' printf %s \"@'Tag x\\ty'\" \"${XQ_V1}\" > log)\nTag x\\ty: ",
         "a\x16\tb\r"}},
       "a\tbx\ty",
       "result=1", "x\ty", "x\ty"},
  };
  for (const Interactive& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Without this a case that runs nothing would find the log of the case before it.
    std::remove((strDir_ + "/log").c_str());
    xqtest::PtyOptions opts;
    opts.steps = c.vSteps;
    xqtest::PtyResult result = xqtest::RunFunctionUnderPty(
        [&]() {
          settings_.Query = c.fQuery;
          BOOL f = Exec(c.pszTemplate, c.pszFileName);
          // A no and a quit both make Exec return FALSE; Ended tells them apart.
          const bool fQuit = dialogue_.Ended() == Dialogue::End::Quit;
          std::cout << "result=" << f << (fQuit ? " quit" : " go") << std::flush;
          return 0;
        },
        opts);
    EXPECT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(0, result.status) << result.out;
    // A question that was not asked leaves its step undone, which the count shows.
    EXPECT_EQ(c.vSteps.size(), result.stepsDone) << result.out;
    EXPECT_EQ(c.pszLog, Read("log")) << result.out;
    EXPECT_NE(std::string::npos, result.out.find(c.pszResult)) << result.out;
    if (c.pszNotShown) {
      EXPECT_EQ(std::string::npos, result.out.find(c.pszNotShown)) << result.out;
    }
  }
}

TEST_F(ExecALineTest, LongQuestionsUseOneLetterChoices) {
  // "(" DIR ") " and a line padded to the given length of the question.
  for (size_t cch : {size_t{72}, size_t{73}}) {
    SCOPED_TRACE(cch);
    // The frame is two parentheses and a blank. A directory of 20 characters gives 23, so for 72
    // the line is "true " and 44 x, 49 characters in all.
    const size_t cchFrame = strDir_.size() + 3;
    // Leaves room for at least two x; otherwise the unsigned subtraction below could wrap.
    ASSERT_LT(cchFrame + 6, cch);
    const std::string strTemplate = "true " + std::string(cch - cchFrame - 5, 'x');
    xqtest::PtyOptions opts;
    // Both forms of the choices end in this text, so one step answers either.
    opts.steps = {{"] ", "y"}};
    xqtest::PtyResult result = xqtest::RunFunctionUnderPty(
        [&]() {
          settings_.Query = TRUE;
          return Exec(strTemplate.c_str(), "x") ? 0 : 1;
        },
        opts);
    EXPECT_EQ(0, result.status) << result.out;
    const std::string strQuestion = "(" + strDir_ + ") " + strTemplate;
    ASSERT_EQ(cch, strQuestion.size());
    EXPECT_NE(std::string::npos,
              result.out.find(strQuestion + (cch == 72 ? " [yes/no/all/quit] " : " [y/n/a/q] ")))
        << result.out;
  }
}

}  // namespace
