#include "xq/stdin.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/cstring.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "xq/settings.h"

namespace {

TEST(StdinReadNulItem, ItemsEndAtNulBytesAndKeepEveryOtherByte) {
  using namespace std::string_literals;
  const std::string strLong(100001, 'x');
  struct Case {
    std::string strInput;
    std::vector<std::string> vItems;
  } cases[] = {
      {"a\0b\0"s, {"a", "b"}},
      // Line ends, CRs, blanks and quotes are part of the name.
      {"two\nlines\r\n\0 lead 'q' \"dq\"\0"s, {"two\nlines\r\n", " lead 'q' \"dq\""}},
      // Empty items are passed over, wherever they are.
      {"\0\0a\0\0\0b\0\0"s, {"a", "b"}},
      {"\0"s, {}},
      {"", {}},
      // A last item without its NUL still counts.
      {"a\0last"s, {"a", "last"}},
      {strLong + "\0"s + strLong, {strLong, strLong}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(StrShowable(c.strInput.substr(0, 20)));
    FILE* pfile = fmemopen(c.strInput.data(), c.strInput.size(), "r");
    if (c.strInput.empty()) pfile = fopen("/dev/null", "r");
    ASSERT_NE(nullptr, pfile);
    std::vector<std::string> vItems;
    std::string strItem;
    while (StdinReadNulItem(pfile, strItem)) vItems.push_back(strItem);
    fclose(pfile);
    EXPECT_EQ(c.vItems, vItems);
  }
}

TEST(StdinVariables, OnlyTheFirstKindFoundIsReplaced) {
  struct Case {
    const char* pszTemplate;
    const char* pszShown;
  } cases[] = {
      {"echo @n @N @f @F", "echo My.txt @N @f @F"},
      {"echo @F @N", "echo @F MY.TXT"},
      {"echo @F @f", "echo @F My.txt"},
      {"echo @F", "echo MY.TXT"},
      {"echo @r @p @e @d", "echo @r @p @e @d"},
      // The template decides, prompt texts included.
      {"echo @F @'Tag for @f'", "echo @F @'Tag for My.txt'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    CommandTemplate tmpl(c.pszTemplate, ";");
    EXPECT_EQ(c.pszShown, tmpl.Render(StdinVariables(tmpl, "My.txt")).strShown);
  }
}

// Runs WorkByStdin in a forked copy under a terminal, with the given
// standard input, in a temporary directory; returns what the commands wrote
// to "log" and the count of items.
struct StdinRun {
  xqtest::PtyResult result;
  std::string strLog;
};

StdinRun RunStdin(const char* pszTemplate, const std::string& strInput, BOOL fQuery,
                  const std::vector<xqtest::PtyStep>& vSteps = {}) {
  xqtest::TempTree tree;
  StdinRun run;
  xqtest::PtyOptions opts;
  opts.input = strInput;
  opts.steps = vSteps;
  opts.cwd = tree.Root();
  opts.separateStderr = true;
  run.result = xqtest::RunFunctionUnderPty(
      [&]() {
        RunSettings settings;
        settings.Query = fQuery;
        const CommandTemplate tmpl(pszTemplate, settings.Separators);
        const SelectionCriteria criteria(settings);
        RunTotals totals;
        WorkByStdin(RunContext{settings, criteria, tmpl, totals});
        std::cout << "count=" << totals.FileCount << " size=" << totals.SizeCount;
        if (totals.ulProblems) std::cout << " skipped=" << totals.ulProblems;
        std::cout << std::flush;
        return 0;
      },
      opts);
  if (tree.Exists("log")) run.strLog = tree.Read("log");
  return run;
}

TEST(WorkByStdin, EveryLineIsOneItem) {
  struct Case {
    const char* pszName;
    const char* pszTemplate;
    std::string strInput;
    const char* pszLog;
    const char* pszCount;
    const char* pszErr = "";
  } cases[] = {
      {"lines, an empty one, CR LF, no final line end", "echo \"<@n>\" >> log",
       "a file\r\n\nno such file\nlast", "<a file>\n<>\n<no such file>\n<last>\n",
       "count=4 size=0"},
      {"a hostile line runs as text", "echo @n >> log", "$(touch pwned);`touch pwned`\n",
       "$(touch pwned);`touch pwned`\n", "count=1 size=0"},
      {"a child cannot eat the items", "cat >> log; echo @n >> log", "a\nb\n", "a\nb\n",
       "count=2 size=0"},
      {"a line with a NUL byte is skipped", "echo @n >> log", std::string("a\nb\0c\nd\n", 8),
       "a\nd\n", "count=2 size=0 skipped=1",
       "xq: input line holds a NUL byte, skipped: b\\000c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    StdinRun run = RunStdin(c.pszTemplate, c.strInput, FALSE);
    EXPECT_EQ(0, run.result.status) << run.result.out << run.result.err;
    EXPECT_EQ(c.pszLog, run.strLog) << run.result.out;
    EXPECT_NE(std::string::npos, run.result.out.find(c.pszCount)) << run.result.out;
    EXPECT_EQ(c.pszErr, run.result.err);
  }
}

// Standard input holds only items: an answer, which goes into the command
// as typed, comes from the terminal.
TEST(WorkByStdin, PromptAnswersComeFromTheTerminal) {
  StdinRun run = RunStdin("echo @n @'Tag' >> log", "a\n$(touch pwned)\n", FALSE,
                          {{"Tag: ", "T1\r"}, {"Tag [Return = T1 ]: ", "\r"}});
  EXPECT_EQ("a T1\n$(touch pwned) T1\n", run.strLog) << run.result.out;
  EXPECT_NE(std::string::npos, run.result.out.find("count=2 size=0")) << run.result.out;
}

TEST(WorkByStdin, DeclinedLinesStillCount) {
  StdinRun run = RunStdin("echo @n >> log", "a\nb\nc\n", TRUE,
                          {{"[yes/no/all/quit] ", "y"}, {"[yes/no/all/quit] ", "n"},
                           {"[yes/no/all/quit] ", "y"}});
  EXPECT_EQ("a\nc\n", run.strLog) << run.result.out;
  EXPECT_NE(std::string::npos, run.result.out.find("count=3 size=0")) << run.result.out;
}

}  // namespace
