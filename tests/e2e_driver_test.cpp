// End-to-end runs of the driver's own questions at a terminal: the warning
// for a template that does not look like a command, and the paged usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/run.h"

using namespace xqtest;

namespace {

constexpr const char* kWarning =
    "(pwd) Does not appear to be a command line.\nExecute anyway? [yes/no] ";

TEST(Driver, ExecuteAnywayAsksBeforeAnythingRuns) {
  struct Case {
    const char* pszName;
    std::vector<std::string> vKeys;  // each after the question or the bell before it
    bool fRuns;  // the run goes on (and ends with its summary)
  } cases[] = {
      {"y", {"y"}, true},
      {"Y", {"Y"}, true},
      {"a", {"a"}, true},
      {"Return", {"\r"}, true},
      {"n", {"n"}, false},
      {"N", {"N"}, false},
      {"q", {"q"}, false},  // quit leaves like no: nothing has run
      {"Q", {"Q"}, false},
      {"other keys wait", {" ", "x", "n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    t.Add({"a.txt"});
    PtyOptions o;
    o.cwd = t.Root();
    std::string strAfter = kWarning;
    for (const std::string& strKey : c.vKeys) {
      o.steps.push_back({strAfter, strKey});
      strAfter = "\a";
    }
    // "pwd" has neither "@" nor a blank: only the template is judged.
    PtyResult r = xqtest::RunXqUnderPty({"pwd", "a.txt"}, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(c.vKeys.size(), r.stepsDone) << r.out;
    EXPECT_EQ(c.fRuns, r.out.find("Total Files 1 Total Bytes 0") != std::string::npos) << r.out;
  }
}

TEST(Driver, ExecuteAnywayWithoutATerminalReadsTheKeyFromInput) {
  TempTree t;
  t.Add({"a.txt"});
  xqtest::RunOptions o;
  o.cwd = t.Root();
  o.input = "n\n";
  auto declined = xqtest::RunXq({"pwd", "a.txt"}, o);
  EXPECT_EQ(0, declined.status);
  EXPECT_EQ(std::string::npos, declined.out.find("Total Files")) << declined.out;
  o.input = "y\n";
  auto accepted = xqtest::RunXq({"pwd", "a.txt"}, o);
  EXPECT_EQ(0, accepted.status);
  EXPECT_NE(std::string::npos, accepted.out.find(t.Root() + "\nTotal Files 1")) << accepted.out;
}

TEST(Driver, AnInputLineThatCannotBeWorkedMakesTheStatusNonZero) {
  TempTree t;
  xqtest::RunOptions o;
  o.cwd = t.Root();
  o.input = std::string("a\0b\nc\n", 6);
  auto r = xqtest::RunXq({"echo @n"}, o);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("c\nTotal Files 1 Total Bytes 0\n", r.out);
  EXPECT_NE(std::string::npos, r.err.find("a\\000b")) << r.err;
}

// A line longer than one argument of a program can be is refused by its
// number, and the lines around it are worked; one as long as that still
// reaches its command whole.
TEST(Driver, AnInputLineLongerThanACommandCanTakeIsSkippedByNumber) {
  const std::string strLongest(131071, 'x');
  struct Case {
    const char* pszName;
    std::vector<std::string> vArgs;
    std::string strInput;
    int iStatus;
    std::string strOut;
    std::string strErr;
  } cases[] = {
      {"one byte over, shell mode", {"echo @n", "v=1"}, "a\n" + strLongest + "y\nb\n", 1, "a\nb\n",
       "xq: input line 2 is 131072 bytes, longer than a command can take (131071), skipped\n"},
      {"one byte over, +0 item", {"echo @n", "v=1", "+0"},
       std::string("a\0\0", 3) + strLongest + "yy" + std::string("\0b", 2), 1, "a\nb\n",
       "xq: input item 3 is 131073 bytes, longer than a command can take (131071), skipped\n"
       "xq: 1 empty input item skipped\n"},
      {"one byte over, +m", {"echo @n", "v=1", "+m"}, "a\n" + strLongest + "y\nb\n", 1, "a b\n",
       "xq: input line 2 is 131072 bytes, longer than a command can take (131071), skipped\n"},
      {"as long as an argument can be", {"expr length @n", "+x", "v=1"},
       "a\n" + strLongest + "\r\n", 0, "1\n131071\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    xqtest::RunOptions o;
    o.cwd = t.Root();
    o.input = c.strInput;
    auto r = xqtest::RunXq(c.vArgs, o);
    EXPECT_EQ(c.iStatus, r.status);
    EXPECT_EQ(c.strOut, r.out);
    EXPECT_EQ(c.strErr, r.err);
  }
}

// Names as find -print0 gives them reach the command intact with +0; the
// same input without +0 is still read line by line.
TEST(Driver, NulSeparatedInputWorksNamesWithNewlinesBlanksAndQuotes) {
  const std::vector<std::string> vNames = {"two\nlines", " lead and trail ", "it's \"q\"", "$(x)"};
  struct Case {
    const char* pszName;
    std::vector<std::string> vOptions;
    std::string strInput;
    int iStatus;
    std::string strSummary;
    bool fAllRemoved;
  };
  std::string strNul;
  for (const std::string& str : vNames) strNul += str + '\0' + '\0';  // empty items between
  strNul.pop_back();
  strNul.pop_back();  // the last name without its NUL
  const Case cases[] = {
      {"+0", {"+0"}, strNul, 0, "Total Files 4 Total Bytes 0\n", true},
      {"/0", {"/0"}, strNul, 0, "Total Files 4 Total Bytes 0\n", true},
      {"+0 with +x", {"+0", "+x"}, strNul, 0, "Total Files 4 Total Bytes 0\n", true},
      // Without +0 the NUL bytes make the lines unworkable.
      {"no +0", {}, strNul, 1, "Total Files 1 Total Bytes 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    TempTree t;
    for (const std::string& str : vNames) t.Write(str, "1");
    xqtest::RunOptions o;
    o.cwd = t.Root();
    o.input = c.strInput;
    std::vector<std::string> vArgs = {"rm -- @n"};
    vArgs.insert(vArgs.end(), c.vOptions.begin(), c.vOptions.end());
    auto r = xqtest::RunXq(vArgs, o);
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    EXPECT_EQ(c.strSummary, r.out);
    for (const std::string& str : vNames) EXPECT_NE(c.fAllRemoved, t.Exists(str)) << str;
  }
}

// No, quit (either case) end the help at once; yes and Return show the
// next page; other keys wait.
TEST(Driver, UsagePagesEndOnNoOrQuit) {
  struct Case {
    const char* pszName;
    std::vector<std::string> vKeys;  // at the first "More", or after the bell
    bool fSecondPage;
  } cases[] = {
      {"n", {"n"}, false},  {"N", {"N"}, false},        {"q", {"q"}, false},
      {"Q", {"Q"}, false},  {"y", {"y"}, true},          {"Return", {"\r"}, true},
      {"a blank waits, then q", {" ", "q"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    PtyOptions o;
    std::string strAfter = "More [yes/no] ";
    for (const std::string& strKey : c.vKeys) {
      o.steps.push_back({strAfter, strKey});
      strAfter = "\a";
    }
    // A second page answers its question with n, so the run always ends.
    if (c.fSecondPage) o.steps.push_back({"More [yes/no] ", "n"});
    PtyResult r = xqtest::RunXqUnderPty({}, o);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(o.steps.size(), r.stepsDone) << r.out;
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(c.fSecondPage, r.out.find("\nPURPOSE\n") != std::string::npos) << r.out;
  }
}

TEST(Driver, UsageIsPagedAtATerminalAndEndsWithStatusZero) {
  PtyOptions o;
  // The banner's 7 lines count: the first question comes after 15 help lines.
  o.steps = {{"More", "n"}};
  PtyResult r = xqtest::RunXqUnderPty({}, o);
  EXPECT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(0, r.status) << r.out;
  size_t iUsage = r.out.find("USAGE: XQ");
  size_t iMore = r.out.find("More");
  ASSERT_NE(std::string::npos, iUsage) << r.out;
  ASSERT_NE(std::string::npos, iMore) << r.out;
  std::string page = r.out.substr(iUsage, iMore - iUsage);
  EXPECT_EQ(15, std::count(page.begin(), page.end(), '\n')) << page;
  // "No" at the first page ends the display: nothing of the next page.
  EXPECT_EQ(std::string::npos, r.out.find("GENERAL OPTIONS")) << r.out;
}

}  // namespace
