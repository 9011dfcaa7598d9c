/*
 * Runs the command-line parsers over tables of argument texts and compares what comes back with
 * exact expectations. The small parsers for sizes, verbosity and option shape are called directly;
 * the rest builds a whole argument vector and inspects the action, the settings and the refusal.
 * Refusals are compared as complete strings, so rewording a message or reordering a flag list in
 * the reader means changing the rows here too. Settings point into the argument texts, so whatever
 * owns an argument vector has to outlive the result read from it.
 */
#include "xq/cmdline.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/cmisc.h"

namespace {

// The argument vector of a command line: "xq", then the texts given.
class Argv {
 public:
  // Takes the texts by value so that it owns writable characters, as a char** needs. Hold an
  // instance in place or by pointer: the pointers in a copy would still lead into the source's
  // strings.
  explicit Argv(std::vector<std::string> vArgs) : vArgs_(std::move(vArgs)) {
    vArgs_.insert(vArgs_.begin(), "xq");
    // Pointers are taken only once "xq" is in place. The insertion moves the strings, and a short
    // string keeps its characters inside the object, so a pointer taken earlier could dangle.
    for (std::string& str : vArgs_) vpsz_.push_back(str.data());
    // Ends the vector with a null pointer, as main's argv does.
    vpsz_.push_back(nullptr);
  }
  // Counts the texts and "xq" but not the closing null, so an empty list gives 1.
  int argc() const { return static_cast<int>(vArgs_.size()); }
  char** argv() { return vpsz_.data(); }

 private:
  // Owns the characters; changing a string or the vector after construction would invalidate
  // vpsz_.
  std::vector<std::string> vArgs_;
  std::vector<char*> vpsz_;
};

TEST(CmdLine, SizesReadWholeOrNotAtAll) {
  // 2^63 - 1, the value where sizes saturate. The suffix rows sit on both sides of it: 8388608T is
  // 2^23 * 2^40 = 2^63, one too many, while 8388607T is 2^63 - 2^40 and must come back exact.
  constexpr uint64_t kMax = static_cast<uint64_t>(LLONG_MAX);
  struct Case {
    const char* pszText;
    bool fRead;
    uint64_t cbSize;
  };
  const Case aCases[] = {
      {"0", true, 0},
      {"1", true, 1},
      {"007", true, 7},
      {"1k", true, 1024},
      {"1K", true, 1024},
      {"3M", true, 3ull << 20},
      {"2G", true, 2ull << 30},
      {"5T", true, 5ull << 40},
      {"9223372036854775807", true, kMax},
      {"9223372036854775808", true, kMax},         // saturates
      {"99999999999999999999999", true, kMax},
      {"8388608T", true, kMax},                     // 2^63 saturates with its suffix
      {"8388607T", true, 8388607ull << 40},
      {"", false, 0},
      {"k", false, 0},
      {"1X", false, 0},
      {"1m", false, 0},
      {"1g", false, 0},
      {"1kk", false, 0},
      {"1k ", false, 0},
      {" 1", false, 0},
      {"+1", false, 0},
      {"-1", false, 0},
      {"1.5k", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : aCases) {
    // The brackets make an empty text or a stray blank visible in a failure message.
    SCOPED_TRACE(std::string("[") + c.pszText + "]");
    // A marker that no accepted row expects. A refused text must leave it standing, which shows
    // that the parser writes its result only on success.
    uint64_t cbSize = 12345;
    EXPECT_EQ(c.fRead, ReadSize(c.pszText, cbSize));
    EXPECT_EQ(c.fRead ? c.cbSize : 12345u, cbSize);
  }
}

TEST(CmdLine, VerbosityIsASignAndDigits) {
  struct Case {
    const char* pszText;
    bool fRead;
    ULONG ulLevel;
  };
  // The signed 32-bit range decides the extremes. 4294967298 is 2^32 + 2, so plain truncation
  // would give 2; the row demands the largest signed value instead. In the other direction the
  // smallest signed value, read as unsigned, is 0x80000000, and -1 becomes 0xFFFFFFFF.
  const Case aCases[] = {
      {"0", true, 0},
      {"3", true, 3},
      {"+3", true, 3},
      {"-1", true, 0xFFFFFFFFu},         // above 10
      {"-0", true, 0},
      {"4294967298", true, 0x7FFFFFFFu},  // saturates at the 32-bit range
      {"-99999999999999999999", true, 0x80000000u},
      {"", false, 0},
      {"+", false, 0},
      {"x", false, 0},
      {"3x", false, 0},
      {" 3", true, 3},  // blanks before the number, as "/v  +0"
      {" \t-0", true, 0},
      {"  ", false, 0},
      {"- 3", false, 0},
      {"3 ", false, 0},
      {"--3", false, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string("[") + c.pszText + "]");
    // Same kind of marker as in the size test: no row yields 77, so finding it again proves the
    // level was not touched.
    ULONG ulLevel = 77;
    EXPECT_EQ(c.fRead, ReadVerbosity(c.pszText, ulLevel));
    EXPECT_EQ(c.fRead ? c.ulLevel : 77u, ulLevel);
  }
}

TEST(CmdLine, ArgumentsTypedLikeOptions) {
  struct Case {
    const char* pszArg;
    bool fLooks;
  };
  // Only the shape counts, not whether the option exists: "/var" qualifies although it may be a
  // directory, and the second slash rules out "/var/log". A hyphen may follow a letter ("-S-") but
  // not a single sign directly ("+-S"), and a digit or a dot disqualifies.
  const Case aCases[] = {
      {"+S", true},         {"-s", true},       {"/Q", true},    {"--recursive", true},
      {"--dry-run", true},  {"+subdirs", true}, {"-", false},    {"+", false},
      {"--", false},        {"---x", false},    {"+5", false},   {"-x.bak", false},
      {"/var", true},       {"/var/log", false}, {"*.txt", false}, {"S", false},
      {"+-S", false},       {"-S-", true},      {"++s", false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszArg);
    EXPECT_EQ(c.fLooks, LooksLikeOption(c.pszArg));
  }
}

// Puts a template in front, so the caller's texts start at argv[2] and are read as options or file
// specifications, never as the template.
CommandLine Read(const std::vector<std::string>& vArgs) {
  std::vector<std::string> vAll = {"echo @n"};
  vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
  // The settings point into the arguments, which live as long as the
  // process in a real run: keep each test's vector for the test binary's life.
  static std::deque<std::unique_ptr<Argv>> s_vKept;
  // Each call adds an entry and none is removed, so results of earlier calls stay readable.
  s_vKept.push_back(std::make_unique<Argv>(vAll));
  return ReadCommandLine(s_vKept.back()->argc(), s_vKept.back()->argv());
}

// A slip must never run as something else: every argument with the shape
// of an option that is none is refused, naming it, the nearest option where
// there is one, and the way to name such a file.
TEST(CmdLine, ArgumentsShapedLikeOptionsThatAreNoneAreRefused) {
  // The tail shared by the refused "+" clusters. The flags must stand in the order in which the
  // reader lists them.
  const std::string kFlagsPlus = " (the flags after + are s q d x b m 0 g k r)";
  struct Case {
    const char* pszArg;
    std::string strRefusal;
  };
  // In a cluster, only the characters that are no flags are named, each once and in order of
  // appearance: "+recursive" holds r and s, which are flags, so e c u i v remain although e occurs
  // twice. "+C" expects the hint "-c", which takes a change of both case and sign. The tab in
  // "-c\t" is expected back as a visible backslash and t.
  const Case aCases[] = {
      {"D{today-7", "xq: D{today-7: not an option (did you mean d{today-7?); a file so named is p=D{today-7"},
      {"S}1M", "xq: S}1M: not an option (did you mean s}1M?); a file so named is p=S}1M"},
      {"z=1", "xq: z=1: not an option; a file so named is p=z=1"},
      {"W=out.sh", "xq: W=out.sh: not an option (did you mean w=out.sh?); a file so named is p=W=out.sh"},
      {"A!R", "xq: A!R: not an option (did you mean a!R?); a file so named is p=A!R"},
      {"c++", "xq: c++: not an option; a file so named is p=c++"},
      {"+S", "xq: +S: not an option (did you mean +s?); a file so named is p=+S"},
      {"-s", "xq: -s: not an option (did you mean +s?); a file so named is p=-s"},
      {"+C", "xq: +C: not an option (did you mean -c?); a file so named is p=+C"},
      {"-n", "xq: -n: not an option; a file so named is p=-n"},
      {"+n", "xq: +n: not an option; a file so named is p=+n"},
      {"+5", "xq: +5: not an option; a file so named is p=+5"},
      {"-x.bak", "xq: -x.bak: not an option; a file so named is p=-x.bak"},
      {"+s.c", "xq: +s.c: not an option; a file so named is p=+s.c"},
      // A flag is its two characters, or a cluster of flags of its prefix.
      {"+dry", "xq: +dry: y is not a flag" + kFlagsPlus + "; a file so named is p=+dry"},
      {"+recursive", "xq: +recursive: e c u i v are not flags" + kFlagsPlus + "; a file so named is p=+recursive"},
      {"+bogus", "xq: +bogus: o u are not flags" + kFlagsPlus + "; a file so named is p=+bogus"},
      {"-count", "xq: -count: o u n t are not flags (the flags after - are c); a file so named is p=-count"},
      {"-cs", "xq: -cs: s is not a flag (the flags after - are c); a file so named is p=-cs"},
      {"+s +m", "xq: +s +m: an option holds no blank; give each option as an argument of its own; a file so named is p=+s +m"},
      {"-c\t", "xq: -c\\t: an option holds no blank; give each option as an argument of its own; a file so named is p=-c\\t"},
      {"--recursive", "xq: --recursive: not an option; the long options are --dry-run, --help, --version"},
      {"--dry_run", "xq: --dry_run: not an option; the long options are --dry-run, --help, --version"},
      {"---", "xq: ---: not an option; the long options are --dry-run, --help, --version"},
      // Attribute texts hold only the letters there are.
      {"a=Q", "xq: a=Q: attributes are one or more of the letters R, H, S and A"},
      {"a!Z", "xq: a!Z: attributes are one or more of the letters R, H, S and A"},
      {"a!", "xq: a!: attributes are one or more of the letters R, H, S and A"},
      {"a$R-", "xq: a$R-: attributes are one or more of the letters R, H, S and A"},
      {"a+", "xq: a+: attributes are one or more of the letters R, H, S and A"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszArg);
    // The valid "*.c" comes first, so the refusal can only be about the argument under test.
    const CommandLine cl = Read({"*.c", c.pszArg});
    // A refusal is no action of its own: eAction stays Run, so a caller has to look at strRefusal
    // before running anything.
    EXPECT_EQ(CommandLine::Action::Run, cl.eAction);
    EXPECT_EQ(c.strRefusal, cl.strRefusal);
  }
}

// What each accepted form means; the arguments that only look like options
// ("/" and anything, "-" alone) stay file specifications.
TEST(CmdLine, AcceptedFormsMeanWhatTheySay) {
  struct Case {
    std::vector<std::string> vArgs;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    bool (*pfnHolds)(const RunSettings&);
  };
  // Holds when there is exactly one pattern, with this text, and its fCompiled is the opposite of
  // fPlain: passing true demands a pattern that is not an expression.
  auto OnlyPattern = [](const RunSettings& s, const char* psz, bool fPlain) {
    return s.Pattern.size() == 1 && s.Pattern[0].strText == psz && s.Pattern[0].fCompiled != fPlain;
  };
  // The size rows test fSizeSet as well as cbFile, because a limit of 0 and no limit differ only
  // in that flag. "a=rh" compares the whole attribute value, whereas "a+HS" masks two bits,
  // leaving other default attributes free. "/sm" shows that slash options do not cluster as "+sm"
  // does.
  const Case aCases[] = {
      {{"+sm"}, [](const RunSettings& s) { return s.SubDirs && s.ManyPerCommand && !s.Query; }},
      {{"+sdq"}, [](const RunSettings& s) { return s.SubDirs && s.DirsOnly && s.Query; }},
      {{"+0r"}, [](const RunSettings& s) { return s.NulItems && s.fRegex && !s.SubDirs; }},
      {{"-cc"}, [](const RunSettings& s) { return !s.ChangeDir; }},
      {{"+x"}, [](const RunSettings& s) { return s.eExecType == ExecType::Spawn; }},
      {{"/b"}, [](const RunSettings& s) { return s.eExecType == ExecType::Batch; }},
      {{"--dry-run"}, [](const RunSettings& s) { return s.ScriptToStdout(); }},
      {{"w=-"}, [](const RunSettings& s) { return s.ScriptToStdout(); }},
      {{"/v  +0"}, [](const RunSettings& s) { return s.Verbosity == 0; }},
      {{"/v-1"}, [](const RunSettings& s) { return s.Verbosity == 0xFFFFFFFFu && (s.ffOptions & FF_TRACE); }},
      // 0 is a size limit like any other.
      {{"s=0"}, [](const RunSettings& s) { return s.Equal.fSizeSet && s.Equal.cbFile == 0 && !s.Less.fSizeSet; }},
      {{"s{0"}, [](const RunSettings& s) { return s.Less.fSizeSet && s.Less.cbFile == 0 && !s.Equal.fSizeSet; }},
      {{"s}0"}, [](const RunSettings& s) { return s.Greater.fSizeSet && s.Greater.cbFile == 0; }},
      {{"*.c"}, [](const RunSettings& s) { return !s.Equal.fSizeSet && !s.Less.fSizeSet && !s.Greater.fSizeSet; }},
      {{"a=rh"}, [](const RunSettings& s) { return s.Equal.attrFile == (FILE_READONLY | FILE_HIDDEN); }},
      {{"a+HS"}, [](const RunSettings& s) { return (s.DefaultAttribute & (FILE_HIDDEN | FILE_SYSTEM)) == (FILE_HIDDEN | FILE_SYSTEM); }},
      // "/" and anything that is not exactly an option is a path.
      {{"/sm"}, [](const RunSettings& s) { return !s.SubDirs && s.Pattern.size() == 1 && s.Pattern[0].strText == "/sm"; }},
      {{"/n"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].fLooksLikeOption; }},
      {{"/var/log/*.gz"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && !s.Pattern[0].fLooksLikeOption; }},
      // Not the shape of an option: a file specification.
      {{"-"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "-"; }},
      {{"--"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "--"; }},
      {{"-.bak"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "-.bak"; }},
      {{"ab=c"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "ab=c"; }},
      {{"1=2"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "1=2"; }},
      {{"a b=c"}, [](const RunSettings& s) { return s.Pattern.size() == 1 && s.Pattern[0].strText == "a b=c"; }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.front());
    // No "*.c" is added here, so rows that expect one pattern count only the argument under test.
    const CommandLine cl = Read(c.vArgs);
    // Rows such as "+sm" name no file at all, and even that must not be refused by the reader.
    EXPECT_EQ("", cl.strRefusal);
    EXPECT_TRUE(c.pfnHolds(cl.settings));
  }
  // "p=" names a file of any shape, as a wildcard.
  for (const char* pszName : {"+S", "D{today-7", "--dry-run", "+s +m", "-x.bak"}) {
    SCOPED_TRACE(pszName);
    // The prefix is taken off before the name is stored, and what follows is not examined again:
    // "p=--dry-run" gives a pattern named "--dry-run" and not a dry run.
    const CommandLine cl = Read({std::string("p=") + pszName});
    EXPECT_EQ("", cl.strRefusal);
    EXPECT_TRUE(OnlyPattern(cl.settings, pszName, true));
  }
}

TEST(CmdLine, HelpAndVersionAreAnswersWhereverTheyStand) {
  struct Case {
    std::vector<std::string> vArgs;  // the whole vector after "xq"
    CommandLine::Action eAction;
  };
  // The row with "+S" shows the precedence: that argument would be refused by itself, yet the
  // version request still decides the action.
  const Case aCases[] = {
      {{}, CommandLine::Action::Usage},
      {{"--help"}, CommandLine::Action::Usage},
      {{"-h"}, CommandLine::Action::Usage},
      {{"echo @n", "*.c", "--help"}, CommandLine::Action::Usage},
      {{"echo @n", "--version", "+S"}, CommandLine::Action::Version},
      {{"--version"}, CommandLine::Action::Version},
      {{"echo @n", "*.c"}, CommandLine::Action::Run},
  };
  for (const Case& c : aCases) {
    // back() on an empty vector is undefined, so the row without arguments gets a label of its
    // own.
    SCOPED_TRACE(c.vArgs.empty() ? "(none)" : c.vArgs.back());
    // A local vector is enough here, since only eAction is used and it does not point into the
    // arguments.
    Argv argv(c.vArgs);
    EXPECT_EQ(c.eAction, ReadCommandLine(argv.argc(), argv.argv()).eAction);
  }
  // "-h" after the template is a slip like any other.
  EXPECT_EQ("xq: -h: not an option; a file so named is p=-h", Read({"-h"}).strRefusal);
}

// The table is the reader's: every key it lists is read as that option (a
// flag alone, a value with a valid text), never as a file specification.
TEST(CmdLine, EveryKeyOfTheTableIsAnOption) {
  for (const OptionKey& key : OptionKeys()) {
    SCOPED_TRACE(key.pszKey);
    // Long forms without a function are actions, not settings, and have their own test above.
    // "--dry-run" has one and goes through the checks below.
    if (key.form == OptionForm::Long && key.pfnApply == nullptr) continue;
    std::string strArg = key.pszKey;
    // Picks a value the key accepts: "1" for numbers and sizes, "R" for attributes, "today" for
    // dates and free text. So "s}" becomes "s}1", "a!" becomes "a!R" and "w=" becomes "w=today". A
    // new value key that takes none of these by this rule needs its own branch, or the refusal
    // check below fails.
    if (key.form == OptionForm::Value) strArg += strArg == "j=" || strArg == "v=" || strArg == "/v" || strArg == "h=" || strArg == "t=" || strArg[0] == 's' ? "1" : strArg[0] == 'a' ? "R" : "today";
    const CommandLine cl = Read({"*.c", strArg});
    EXPECT_EQ("", cl.strRefusal);
    ASSERT_FALSE(cl.settings.Pattern.empty());
    // "*.c" accounts for one pattern, and "p=" rightly adds a second. For any other key a second
    // pattern would mean that the option was taken for a file name.
    EXPECT_EQ(strArg == "p=today" ? 2u : 1u, cl.settings.Pattern.size());
  }
}

TEST(CmdLine, SpecificationsAndExclusionsAreCompiledOnlyUnderExpressionMode) {
  struct Case {
    std::vector<std::string> vArgs;
    bool fCompiled;
  };
  // Each row yields two patterns and one exclusion, in that order of checks below; only the
  // presence and place of the expression flag differ.
  const Case aCases[] = {
      {{"a.*", "x=B.*", "p=c.*"}, false},
      {{"a.*", "x=B.*", "p=c.*", "+r"}, true},  // "+r" after them still counts
      {{"/r", "a.*", "x=B.*", "p=c.*"}, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.back());
    std::vector<std::string> vArgs = {"echo @n"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    // Declared before the result because the exclusion text compared below still lies in this
    // vector.
    Argv argv(vArgs);
    const CommandLine cl = ReadCommandLine(argv.argc(), argv.argv());
    const RunSettings& s = cl.settings;
    // Exclusions without expression mode are no refusal of the reader. That complaint comes from
    // ExclusionRefusal alone, checked at the end of the loop.
    EXPECT_EQ("", cl.strRefusal);
    // ASSERT and not EXPECT, since the next lines index both patterns.
    ASSERT_EQ(2u, s.Pattern.size());
    EXPECT_EQ(c.fCompiled, s.Pattern[0].regex != nullptr);
    EXPECT_EQ(nullptr, s.Pattern[1].regex);  // "p=" never has an expression
    ASSERT_EQ(1u, s.Exclude.size());
    // The exclusion text is kept as typed in either mode; the compiled form goes into ExRegex
    // beside it.
    EXPECT_STREQ("B.*", s.Exclude[0]);
    EXPECT_EQ(c.fCompiled ? 1u : 0u, s.ExRegex.size());
    EXPECT_EQ(c.fCompiled ? "" : "xq: Exclude Spec only valid if Regular Expressions are enabled +r",
              ExclusionRefusal(s));
  }
}

TEST(CmdLine, APatternThatDoesNotCompileIsRefusedOnlyUnderExpressionMode) {
  // An unclosed bracket is acceptable in a wildcard, so without "+r" the same text passes.
  Argv plain({"echo @n", "foo[1"});
  EXPECT_EQ("", ReadCommandLine(plain.argc(), plain.argv()).strRefusal);
  // Neither the specification nor the exclusion compiles, and only the specification is expected
  // in the message. The expected text also shows the form that is compiled: upper case, between ^
  // and $.
  Argv expr({"echo @n", "foo[1", "x=\\(", "+r"});
  EXPECT_EQ("Premature end of regular expression Compiling Regular Expression: ^FOO[1$",
            ReadCommandLine(expr.argc(), expr.argv()).strRefusal);
  // A value refused earlier is told first, and nothing is compiled then.
  Argv both({"echo @n", "foo[1", "+r", "s}1X"});
  const CommandLine cl = ReadCommandLine(both.argc(), both.argv());
  EXPECT_EQ("xq: s}1X: a size is a number of bytes, optionally followed by k, M, G or T",
            cl.strRefusal);
  // The pattern is recorded but has no expression, which proves that compiling was skipped and did
  // not merely fail unreported.
  EXPECT_EQ(nullptr, cl.settings.Pattern[0].regex);
}

}  // namespace
