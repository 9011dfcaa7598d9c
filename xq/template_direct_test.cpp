// The quoting of values read back by the shell mode's word splitter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xq/direct.h"
#include "xq/template.h"

namespace {

std::string Joined(const std::vector<std::string>& v) {
  std::string str;
  for (const std::string& s : v) str += "[" + s + "]";
  return str;
}

// Whatever a value holds, its quoting for the line brings it back whole, or
// leaves the line to the shell.
TEST(ShellSimpleWords, QuotedValuesComeBackAsExactlyThemselves) {
  const std::vector<std::string> vValues = {
      "plain.txt", "a b", "it's", "\"q\"", "$(touch pwned)", "`id`", "$HOME", "a\\b",
      "new\nline", "tab\tx", "*", "~", "#x", "{a,b}", "x}", "-n", "!", "caf\xc3\xa9", "\x81",
      "a;b&c|d", "'", "\\", "",
  };
  for (const std::string& strValue : vValues) {
    for (QuoteContext eQuote :
         {QuoteContext::Plain, QuoteContext::DoubleQuoted, QuoteContext::SingleQuoted}) {
      ShellContext ctx;
      ctx.eQuote = eQuote;
      const std::string strQuote = eQuote == QuoteContext::DoubleQuoted ? "\""
                                   : eQuote == QuoteContext::SingleQuoted ? "'"
                                                                          : "";
      const std::string strLine =
          "cmd " + strQuote + "x" + ShellQuote(strValue, ctx).value() + "y" + strQuote;
      std::vector<std::string> vWords;
      if (!ShellSimpleWords(strLine, &vWords)) {
        // Only what needs more than quotes may go to the shell.
        EXPECT_NE(std::string::npos, strLine.find_first_of("$`\n")) << strLine;
        continue;
      }
      EXPECT_EQ(Joined({"cmd", "x" + strValue + "y"}), Joined(vWords)) << strLine;
    }
  }
}

}  // namespace
