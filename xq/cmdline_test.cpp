#include "xq/cmdline.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The argument vector of a command line: "xq", then the texts given.
class Argv {
 public:
  explicit Argv(std::vector<std::string> vArgs) : vArgs_(std::move(vArgs)) {
    vArgs_.insert(vArgs_.begin(), "xq");
    for (std::string& str : vArgs_) vpsz_.push_back(str.data());
    vpsz_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(vArgs_.size()); }
  char** argv() { return vpsz_.data(); }

 private:
  std::vector<std::string> vArgs_;
  std::vector<char*> vpsz_;
};

TEST(CmdLine, SizesReadWholeOrNotAtAll) {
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
    SCOPED_TRACE(std::string("[") + c.pszText + "]");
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
      {" 3", false, 0},
      {"3 ", false, 0},
      {"--3", false, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string("[") + c.pszText + "]");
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

TEST(CmdLine, SpecificationsAndExclusionsAreCompiledOnlyUnderExpressionMode) {
  struct Case {
    std::vector<std::string> vArgs;
    bool fCompiled;
  };
  const Case aCases[] = {
      {{"a.*", "x=B.*", "p=c.*"}, false},
      {{"a.*", "x=B.*", "p=c.*", "+r"}, true},  // "+r" after them still counts
      {{"/r", "a.*", "x=B.*", "p=c.*"}, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.vArgs.back());
    std::vector<std::string> vArgs = {"echo @n"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    Argv argv(vArgs);
    const CommandLine cl = ReadCommandLine(argv.argc(), argv.argv());
    const RunSettings& s = cl.settings;
    EXPECT_EQ("", cl.strRefusal);
    ASSERT_EQ(2u, s.Pattern.size());
    EXPECT_EQ(c.fCompiled, s.Pattern[0].regex != nullptr);
    EXPECT_EQ(nullptr, s.Pattern[1].regex);  // "p=" never has an expression
    ASSERT_EQ(1u, s.Exclude.size());
    EXPECT_STREQ("B.*", s.Exclude[0]);
    EXPECT_EQ(c.fCompiled ? 1u : 0u, s.ExRegex.size());
    EXPECT_EQ(c.fCompiled ? "" : "Exclude Spec only valid if Regular Expressions are enabled +r ",
              ExclusionRefusal(s));
  }
}

TEST(CmdLine, APatternThatDoesNotCompileIsRefusedOnlyUnderExpressionMode) {
  Argv plain({"echo @n", "foo[1"});
  EXPECT_EQ("", ReadCommandLine(plain.argc(), plain.argv()).strRefusal);
  Argv expr({"echo @n", "foo[1", "x=\\(", "+r"});
  EXPECT_EQ("Premature end of regular expression Compiling Regular Expression: ^FOO[1$",
            ReadCommandLine(expr.argc(), expr.argv()).strRefusal);
  // A value refused earlier is told first, and nothing is compiled then.
  Argv both({"echo @n", "foo[1", "+r", "s}1X"});
  const CommandLine cl = ReadCommandLine(both.argc(), both.argv());
  EXPECT_EQ("xq: s}1X: a size is a number of bytes, optionally followed by k, M, G or T",
            cl.strRefusal);
  EXPECT_EQ(nullptr, cl.settings.Pattern[0].regex);
}

}  // namespace
