/*
 * Checks standard-input mode from the inside out: the reader on in-memory streams, then the length
 * bound and the choice of variable, then WorkByStdin as a whole. The reader tests turn each read
 * into a numbered string, so one vector comparison covers kind, number and text. The whole runs
 * happen in a child under a terminal, which reports through the log file its commands append to,
 * the totals it prints and its standard error.
 */
#include "xq/stdin.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/cstring.h"
#include "platform/process_limits.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "xq/settings.h"

namespace {

// What a reader gave, one entry per read: the item, "(empty)" or "(too long
// N)" with the line's length, each after its number.
std::vector<std::string> ReadEveryItem(const std::string& strInput, bool fNulItems,
                                       size_t cbLongest) {
  // The stream reads straight from this copy, since fmemopen wants a writable pointer; it must
  // live until fclose.
  std::string strBuffer = strInput;
  // fmemopen may refuse a buffer of size zero, so empty input comes from /dev/null, which is at
  // its end at once.
  FILE* pfile = strInput.empty() ? fopen("/dev/null", "r")
                                 : fmemopen(strBuffer.data(), strBuffer.size(), "r");
  // No case expects this entry, so a stream that fails to open shows up as a mismatch instead of
  // passing for empty input.
  if (pfile == nullptr) return {"(no input)"};
  StdinItemReader reader(pfile, fNulItems, cbLongest);
  std::vector<std::string> vGot;
  std::string strItem;
  // End stops the loop before an entry is made, so input without items gives an empty vector.
  // Number() and Length() are asked after Next, as they describe the read just made.
  for (StdinRead eRead; (eRead = reader.Next(strItem)) != StdinRead::End;) {
    std::string str = std::to_string(reader.Number()) + ":";
    if (eRead == StdinRead::Empty) str += "(empty)";
    if (eRead == StdinRead::TooLong) str += "(too long " + std::to_string(reader.Length()) + ")";
    if (eRead == StdinRead::Item) str += strItem;
    vGot.push_back(str);
  }
  fclose(pfile);
  return vGot;
}

// With a bound of 4 the reader holds 5 bytes of a line. "abcd\r" and a line end count 5, then the
// CR is dropped and 4 fit. "abc\r\r" loses only its last CR and fits as "abc\r". "abcd\r" at the
// end of input has no line end, keeps its CR and is too long at 5.
TEST(StdinItemReader, ItemsTheirNumbersEmptyOnesAndTooLongOnes) {
  using namespace std::string_literals;
  // Against a bound of 10 the reader keeps 11 bytes of this but counts on, so the reported length
  // is the full 100001.
  const std::string strLong(100001, 'x');
  struct Case {
    const char* pszName;
    std::string strInput;
    bool fNulItems;
    size_t cbLongest;
    std::vector<std::string> vItems;
  } cases[] = {
      {"NUL items", "a\0b\0"s, true, SIZE_MAX, {"1:a", "2:b"}},
      {"line ends, CRs, blanks and quotes are part of a NUL item",
       "two\nlines\r\n\0 lead 'q' \"dq\"\0"s, true, SIZE_MAX,
       {"1:two\nlines\r\n", "2: lead 'q' \"dq\""}},
      {"empty NUL items are told apart and numbered", "\0\0a\0\0b\0"s, true, SIZE_MAX,
       {"1:(empty)", "2:(empty)", "3:a", "4:(empty)", "5:b"}},
      {"no input", "", true, SIZE_MAX, {}},
      {"a last item without its NUL", "a\0last"s, true, SIZE_MAX, {"1:a", "2:last"}},
      {"long items whole", strLong + "\0"s + strLong, true, SIZE_MAX,
       {"1:" + strLong, "2:" + strLong}},
      {"lines: empty ones, CR LF, no final end", "a\r\n\n\r\nb\nlast\r"s, false, SIZE_MAX,
       {"1:a", "2:(empty)", "3:(empty)", "4:b", "5:last\r"}},
      {"a line as long as the bound, one over, and the next", "abcd\nabcde\nxy\n"s, false, 4,
       {"1:abcd", "2:(too long 5)", "3:xy"}},
      {"a CR before the line end is not counted against the bound", "abcd\r\nabc\r\r\n"s, false,
       4, {"1:abcd", "2:abc\r"}},
      {"a last line over the bound, its CR kept", "ok\nabcd\r"s, false, 4,
       {"1:ok", "2:(too long 5)"}},
      {"a long line read past", "a\n" + strLong + "\nb"s, false, 10,
       {"1:a", "2:(too long 100001)", "3:b"}},
      {"a NUL item over the bound", "abcde\0abcd\0"s, true, 4, {"1:(too long 5)", "2:abcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(c.vItems, ReadEveryItem(c.strInput, c.fNulItems, c.cbLongest));
  }
}

// However long a line, the reader holds no more of it than the bound.
TEST(StdinItemReader, ALongLineIsNotHeld) {
  // 4 MiB against a bound of 1000: at most 1001 bytes should be appended to the item.
  std::string strInput(4 * 1024 * 1024, 'x');
  strInput += "\nend\n";
  FILE* pfile = fmemopen(strInput.data(), strInput.size(), "r");
  ASSERT_NE(nullptr, pfile);
  StdinItemReader reader(pfile, false, 1000);
  std::string strItem;
  EXPECT_EQ(StdinRead::TooLong, reader.Next(strItem));
  // The item is empty by now, but clearing a string leaves its capacity, which still shows how far
  // it grew. 4096 leaves room for the string growing in steps past 1001.
  EXPECT_LE(strItem.capacity(), 4096u);
  // The long line was consumed up to and including its line end, so the next read starts cleanly
  // at "end".
  EXPECT_EQ(StdinRead::Item, reader.Next(strItem));
  EXPECT_EQ("end", strItem);
  fclose(pfile);
}

// StdinLongestItem takes the smallest of three bounds. The expected value holds only while the
// line limit and the space left for arguments are no tighter than one argument, so a very large
// environment could change the result.
TEST(StdinLongestItem, OneArgumentOfAStartedProgram) {
  for (ExecType e : {ExecType::Shell, ExecType::Spawn, ExecType::Batch, ExecType::SavedBatch}) {
    RunSettings settings;
    settings.eExecType = e;
    RunTotals totals;
    Journal journal;
    ProgressLine progress;
    EXPECT_EQ(kProcMaxArgument - 1,
              StdinLongestItem(NewCommandRunner(settings, totals, journal, progress)->Limits()));
  }
}

// The kinds are tried in the fixed order @n, @N, @f, @F, not in the order they stand in the
// template. In "echo @F @N" the later @N therefore gets the line, and @F stays as typed.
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
  // Stays empty when no command created the log.
  std::string strLog;
};

// The totals change in the child's memory only, so the child prints them and the caller looks for
// that text in result.out. vSteps pairs each text to wait for on the terminal with the keys to
// send.
StdinRun RunStdin(const char* pszTemplate, const std::string& strInput, BOOL fQuery,
                  const std::vector<xqtest::PtyStep>& vSteps = {}) {
  xqtest::TempTree tree;
  StdinRun run;
  xqtest::PtyOptions opts;
  opts.input = strInput;
  opts.steps = vSteps;
  opts.cwd = tree.Root();
  // Kept apart from the terminal's output, so the messages can be compared exactly.
  opts.separateStderr = true;
  run.result = xqtest::RunFunctionUnderPty(
      [&]() {
        RunSettings settings;
        settings.Query = fQuery;
        const CommandTemplate tmpl(pszTemplate, settings.Separators);
        const SelectionCriteria criteria(settings);
        RunTotals totals;
        Journal journal;
        ProgressLine progress;
        const std::unique_ptr<CommandRunner> pRunner =
            NewCommandRunner(settings, totals, journal, progress);
        Dialogue dialogue(true);
        WorkByStdin(RunContext{settings, criteria, tmpl, totals, *pRunner, dialogue});
        // The size is expected to stay 0, as WorkByStdin calls Worked(0) for each line.
        std::cout << "count=" << totals.FileCount << " size=" << totals.SizeCount;
        if (totals.ulProblems) std::cout << " skipped=" << totals.ulProblems;
        std::cout << std::flush;
        return 0;
      },
      opts);
  if (tree.Exists("log")) run.strLog = tree.Read("log");
  return run;
}

// In the first case five lines come in; the second is empty and the fourth holds only a CR, so
// three are counted and two reported as empty. In the "cat" case the log holds just the echoed
// names, which shows that cat found none of the items on its own input. The NUL case gives its
// length, 8, because a plain literal would end at the NUL.
TEST(WorkByStdin, EveryLineIsOneItem) {
  struct Case {
    const char* pszName;
    const char* pszTemplate;
    std::string strInput;
    const char* pszLog;
    const char* pszCount;
    const char* pszErr = "";
  } cases[] = {
      {"lines, empty ones skipped, CR LF, no final line end", "echo \"<@n>\" >> log",
       "a file\r\n\nno such file\n\r\nlast", "<a file>\n<no such file>\n<last>\n",
       "count=3 size=0", "xq: 2 empty input lines skipped\n"},
      {"an empty line never reaches a command", "echo dir/@n >> log", "a\n\nb\n",
       "dir/a\ndir/b\n", "count=2 size=0", "xq: 1 empty input line skipped\n"},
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
    // The child returns 0 whatever the totals say, so a skipped line shows in the printed count,
    // not here.
    EXPECT_EQ(0, run.result.status) << run.result.out << run.result.err;
    EXPECT_EQ(c.pszLog, run.strLog) << run.result.out;
    // A search, not a comparison, since the terminal may carry other output around the totals.
    EXPECT_NE(std::string::npos, run.result.out.find(c.pszCount)) << run.result.out;
    EXPECT_EQ(c.pszErr, run.result.err);
  }
}

// Standard input holds only items: an answer, which goes into the command
// as typed, comes from the terminal.
TEST(WorkByStdin, PromptAnswersComeFromTheTerminal) {
  // The second prompt offers the first answer, and a bare Return takes it. Were answers read from
  // standard input, the second line would turn up as a tag instead of as an item.
  StdinRun run = RunStdin("echo @n @'Tag' >> log", "a\n$(touch pwned)\n", FALSE,
                          {{"Tag: ", "T1\r"}, {"Tag [Return = T1 ]: ", "\r"}});
  EXPECT_EQ("a T1\n$(touch pwned) T1\n", run.strLog) << run.result.out;
  EXPECT_NE(std::string::npos, run.result.out.find("count=2 size=0")) << run.result.out;
}

// Answers y, n, y leave "b" out of the log, yet the count is 3: WorkByStdin counts a line after
// ExecALine whatever the answer was, unless the user ended the run there.
TEST(WorkByStdin, DeclinedLinesStillCount) {
  StdinRun run = RunStdin("echo @n >> log", "a\nb\nc\n", TRUE,
                          {{"[yes/no/all/quit] ", "y"}, {"[yes/no/all/quit] ", "n"},
                           {"[yes/no/all/quit] ", "y"}});
  EXPECT_EQ("a\nc\n", run.strLog) << run.result.out;
  EXPECT_NE(std::string::npos, run.result.out.find("count=3 size=0")) << run.result.out;
}

}  // namespace
