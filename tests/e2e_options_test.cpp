// End-to-end runs of the command line: values that do not read whole are
// refused before anything runs, sizes and levels that do read select as they
// say, and a specification typed like an option is told about when it finds
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

TEST(Options, BadValuesAreRefusedBeforeAnythingRuns) {
  const std::string kSize = ": a size is a number of bytes, optionally followed by k, M, G or T\n";
  const std::string kLevel = ": a verbosity is a number, optionally signed\n";
  struct Case {
    std::vector<std::string> vArgs;  // after the template
    std::string strErr;
  };
  const Case aCases[] = {
      {{"*", "s}1X"}, "xq: s}1X" + kSize},
      {{"*", "s}abc"}, "xq: s}abc" + kSize},
      {{"*", "s=12kb"}, "xq: s=12kb" + kSize},   // one suffix, nothing after it
      {{"*", "s{1m"}, "xq: s{1m" + kSize},       // only k has a lower-case form
      {{"*", "s}-1"}, "xq: s}-1" + kSize},       // no sign
      {{"*", "s} 5"}, "xq: s} 5" + kSize},       // no blank
      {{"*", "s="}, "xq: s=" + kSize},           // no digit at all
      {{"*", "s}k"}, "xq: s}k" + kSize},
      {{"*", "s}1\n"}, "xq: s}1\\n" + kSize},    // shown escaped
      {{"*", "v=x"}, "xq: v=x" + kLevel},
      {{"*", "v=3x"}, "xq: v=3x" + kLevel},
      {{"*", "v="}, "xq: v=" + kLevel},
      {{"*", "v=+"}, "xq: v=+" + kLevel},
      {{"*", "/v 3"}, "xq: /v 3" + kLevel},
      {{"*", "/v"}, "xq: /v" + kLevel},
      {{"*", "w="}, "xq: w=: the script needs a name to be saved under\n"},
      // The first refusal in argument order is the one told.
      {{"*", "v=x", "s}1X"}, "xq: v=x" + kLevel},
      {{"*", "d}31/31/99", "s}1X"}, "Time Error: 31/31/99 -1\n"},
      // Refused whatever the mode: standard-input mode too.
      {{"s}2q"}, "xq: s}2q" + kSize},
      // An exclusion without "+r" is refused before anything is compiled.
      {{"*", "x=\\(A*\\)*\\(A*\\)*B"}, "Exclude Spec only valid if Regular Expressions are enabled +r \n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.back());
    TempTree t;
    t.Add({"a.txt"}, "12345");
    std::vector<std::string> vArgs = {"touch ran-@n"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    RunOptions o = InTree(t);
    o.input = "item\n";
    o.closeStdin = false;
    const RunResult r = RunXq(vArgs, o);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(c.strErr, r.err);
    EXPECT_EQ("", r.out);  // no summary
    EXPECT_FALSE(t.Exists("ran-a.txt"));
    EXPECT_FALSE(t.Exists("ran-item"));
  }
}

TEST(Options, SizesReadWithTheirSuffixInPowersOf1024) {
  TempTree t;
  t.Write("1023", std::string(1023, 'x'));
  t.Write("1024", std::string(1024, 'x'));
  t.Write("2048", std::string(2048, 'x'));
  t.Write("1M", std::string(1024 * 1024, 'x'));
  struct Case {
    std::string strOption;
    std::string strSelected;  // the names, sorted, one a line
  };
  const Case aCases[] = {
      {"s}1k", "1024\n1M\n2048\n"},
      {"s}1K", "1024\n1M\n2048\n"},
      {"s{1k", "1023\n1024\n"},
      {"s=2k", "2048\n"},
      {"s=1M", "1M\n"},
      {"s}1M", "1M\n"},
      {"s}1G", ""},
      {"s{1T", "1023\n1024\n1M\n2048\n"},
      {"s}1024", "1024\n1M\n2048\n"},
      {"s}01k", "1024\n1M\n2048\n"},
      // Too large saturates: nothing is that large, everything is smaller.
      {"s}99999999999999999999", ""},
      {"s}9999999999999999T", ""},
      {"s{99999999999999999999T", "1023\n1024\n1M\n2048\n"},
      {"s=0", "1023\n1024\n1M\n2048\n"},  // 0 sets no limit
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strOption);
    const RunResult r = RunXq({"echo @n", "*", c.strOption, "v=0"}, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    std::string strSorted;
    for (const std::string& str : xqtest::SortedLines(r.out)) strSorted += str + "\n";
    EXPECT_EQ(c.strSelected, strSorted);
  }
}

TEST(Options, VerbosityTakesASignAndSaturates) {
  TempTree t;
  t.Add({"a.txt"});
  struct Case {
    std::string strOption;
    bool fEcho;     // level 3 or more
    bool fTrace;    // level 10 or more
  };
  const Case aCases[] = {
      {"v=+3", true, false},     {"v=03", true, false},
      {"/v3", true, false},      {"v=-1", true, true},  // above 10
      {"v=4294967298", true, true},                     // not 2: saturates
      {"v=-0", false, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strOption);
    const RunResult r = RunXq({"echo @n", "*.txt", c.strOption}, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.fEcho, r.out.find(": echo a.txt)") != std::string::npos) << r.out;
    EXPECT_EQ(c.fTrace, r.out.find("ForEachFile: ") != std::string::npos) << r.out;
  }
}

TEST(Options, ASpecificationTypedLikeAnOptionSaysWhenItFindsNothing) {
  struct Case {
    std::vector<std::string> vArgs;  // after the template
    std::string strErr;
  };
  const Case aCases[] = {
      {{"*.txt", "+S"}, "xq: no file fits \"+S\" (not an option)\n"},
      {{"-s", "*.txt"}, "xq: no file fits \"-s\" (not an option)\n"},
      {{"*.txt", "/Q"}, "xq: no file fits \"/Q\" (not an option)\n"},
      {{"*.txt", "--recursive"}, "xq: no file fits \"--recursive\" (not an option)\n"},
      {{"*.txt", "--dry-run", "v=1"}, "xq: no file fits \"--dry-run\" (not an option)\n"},
      {{"*.txt", "+S", "v=0"}, ""},
      // Found: a file of that name is what was meant.
      {{"*.txt", "+Found"}, ""},
      // Not letters only, or given with "p=": an ordinary specification.
      {{"*.txt", "+5"}, ""},
      {{"*.txt", "-x.bak"}, ""},
      {{"*.txt", "p=+S"}, ""},
      // With a directory list too, once for all its directories.
      {{"-x", "P=XQ_DIRS"}, "xq: no file fits \"-x\" (not an option)\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs[1]);
    TempTree t;
    t.Add({"a.txt", "+Found", "d1/", "d2/"});
    std::vector<std::string> vArgs = {"echo @n"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    RunOptions o = InTree(t);
    o.env = {"XQ_DIRS=d1:d2"};
    const RunResult r = RunXq(vArgs, o);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.strErr, r.err);
  }
}

}  // namespace
