// End-to-end runs of the command line: values that do not read whole and
// arguments shaped like options that are none are refused before anything
// runs, the forms that do read select and run as they say, and a path typed
// like an option is told about when it finds nothing.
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
      {{"*", "/v +"}, "xq: /v +" + kLevel},
      {{"*", "v=3 "}, "xq: v=3 " + kLevel},
      {{"*", "/v"}, "xq: /v" + kLevel},
      {{"*", "w="}, "xq: w=: the script needs a name to be saved under\n"},
      // The first refusal in argument order is the one told.
      {{"*", "v=x", "s}1X"}, "xq: v=x" + kLevel},
      {{"*", "d}31/31/99", "s}1X"}, "Time Error: 31/31/99 -1\nxq: 31/31/99: month 31 out of 1-12\n"},
      // Refused whatever the mode: standard-input mode too.
      {{"s}2q"}, "xq: s}2q" + kSize},
      // Typing slips: an argument shaped like an option that is none.
      {{"*", "D{today-7"}, "xq: D{today-7: not an option (did you mean d{today-7?); a file so named is p=D{today-7\n"},
      {{"*", "S}1M"}, "xq: S}1M: not an option (did you mean s}1M?); a file so named is p=S}1M\n"},
      {{"*", "z=1"}, "xq: z=1: not an option; a file so named is p=z=1\n"},
      {{"*", "-n"}, "xq: -n: not an option; a file so named is p=-n\n"},
      {{"+n", "*"}, "xq: +n: not an option; a file so named is p=+n\n"},
      {{"*", "--dry_run"}, "xq: --dry_run: not an option; the long options are --dry-run, --help, --version\n"},
      {{"*", "+dry"}, "xq: +dry: y is not a flag (the flags after + are s q d x b m 0 g k r); a file so named is p=+dry\n"},
      {{"*", "+s +m"}, "xq: +s +m: an option holds no blank; give each option as an argument of its own; a file so named is p=+s +m\n"},
      {{"*", "a=Q"}, "xq: a=Q: attributes are one or more of the letters R, H, S and A\n"},
      {{"*", "a!"}, "xq: a!: attributes are one or more of the letters R, H, S and A\n"},
      // A slip refuses the run in standard-input mode too.
      {{"-c", "+S"}, "xq: +S: not an option (did you mean +s?); a file so named is p=+S\n"},
      // An exclusion without "+r" is refused before anything is compiled.
      {{"*", "x=\\(A*\\)*\\(A*\\)*B"}, "xq: Exclude Spec only valid if Regular Expressions are enabled +r\n"},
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
  t.Write("0", "");
  struct Case {
    std::string strOption;
    std::string strSelected;  // the names, sorted, one a line
  };
  const Case aCases[] = {
      {"s}1k", "1024\n1M\n2048\n"},
      {"s}1K", "1024\n1M\n2048\n"},
      {"s{1k", "0\n1023\n1024\n"},
      {"s=2k", "2048\n"},
      {"s=1M", "1M\n"},
      {"s}1M", "1M\n"},
      {"s}1G", ""},
      {"s{1T", "0\n1023\n1024\n1M\n2048\n"},
      {"s}1024", "1024\n1M\n2048\n"},
      {"s}01k", "1024\n1M\n2048\n"},
      // Too large saturates: nothing is that large, everything is smaller.
      {"s}99999999999999999999", ""},
      {"s}9999999999999999T", ""},
      {"s{99999999999999999999T", "0\n1023\n1024\n1M\n2048\n"},
      // 0 is a limit like any other.
      {"s=0", "0\n"},
      {"s{0", "0\n"},
      {"s}0", "0\n1023\n1024\n1M\n2048\n"},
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

// A "/" argument that is not exactly an option is a path; typed like an
// option ("/Q") and finding nothing, it is most likely a slip, and xq says so.
TEST(Options, APathTypedLikeAnOptionSaysWhenItFindsNothing) {
  struct Case {
    std::vector<std::string> vArgs;  // after the template
    std::string strErr;
  };
  const Case aCases[] = {
      {{"*.txt", "/Q"}, "xq: no file fits \"/Q\" (not an option)\n"},
      {{"/n", "*.txt"}, "xq: no file fits \"/n\" (not an option)\n"},
      {{"*.txt", "/Q", "v=0"}, ""},
      {{"*.txt", "/sm"}, "xq: no file fits \"/sm\" (not an option)\n"},
      // Not letters only, or given with "p=": an ordinary specification.
      {{"*.txt", "/5"}, ""},
      {{"*.txt", "p=/Q"}, ""},
      // With a directory list too, once for all its directories.
      {{"/Q", "P=XQ_DIRS"}, "xq: no file fits \"/Q\" (not an option)\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs[1]);
    TempTree t;
    t.Add({"a.txt", "d1/", "d2/"});
    std::vector<std::string> vArgs = {"echo @n"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    RunOptions o = InTree(t);
    o.env = {"XQ_DIRS=d1:d2"};
    const RunResult r = RunXq(vArgs, o);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.strErr, r.err);
  }
}

// The forms that do read: flags joined, the long form of the preview, the
// name of a file that looks like an option given with "p=".
TEST(Options, AcceptedFormsRunAsTheySay) {
  struct Case {
    std::vector<std::string> vArgs;  // after the template "echo @f"
    std::string strOut;              // the commands' output, sorted, one a line
  };
  const Case aCases[] = {
      {{"*.c", "+s", "v=0"}, "a.c\nb.c\n"},
      {{"*.c", "+sm", "v=0"}, "a.c\nb.c\n"},        // one command per directory
      {{"*.c", "+sm", "-c", "v=0"}, "a.c sub/b.c\n"},  // one command for all
      {{"*.c", "-c", "+sm", "v=0"}, "a.c sub/b.c\n"},
      {{"*", "+sd", "v=0"}, "sub\n"},
      {{"p=+S", "v=0"}, "+S\n"},
      {{"p=D{today-7", "v=0"}, "D{today-7\n"},
      {{"p=-x.bak", "v=0"}, "-x.bak\n"},
      {{"*.c", "/v  +0"}, "a.c\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs[0] + " " + c.vArgs[1]);
    TempTree t;
    t.Add({"a.c", "sub/b.c", "+S", "D{today-7", "-x.bak"});
    std::vector<std::string> vArgs = {"echo @f"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    const RunResult r = RunXq(vArgs, InTree(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    std::string strSorted;
    for (const std::string& str : SortedLines(r.out)) strSorted += str + "\n";
    EXPECT_EQ(c.strOut, strSorted);
  }
}

// "--dry-run" is "w=-": the script on standard output, nothing run.
TEST(Options, DryRunShowsTheScriptAndRunsNothing) {
  TempTree t;
  t.Add({"a.tmp", "b.tmp"});
  const RunResult rLong = RunXq({"touch ran-@n", "*.tmp", "--dry-run"}, InTree(t));
  const RunResult rShort = RunXq({"touch ran-@n", "*.tmp", "w=-"}, InTree(t));
  EXPECT_EQ(0, rLong.status) << rLong.err;
  EXPECT_NE(std::string::npos, rLong.out.find("touch ran-a.tmp'\n")) << rLong.out;
  EXPECT_EQ(rShort.out, rLong.out);
  EXPECT_EQ(rShort.err, rLong.err);
  EXPECT_FALSE(t.Exists("ran-a.tmp"));
  EXPECT_FALSE(t.Exists("ran-b.tmp"));
}

}  // namespace
