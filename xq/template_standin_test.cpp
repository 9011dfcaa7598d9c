// The quoting of values read back by the shell mode's word splitter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "xq/shell/words.h"
#include "xq/template.h"

namespace {

// Whatever a value holds, its form in the line (as typed, or a reference to
// a variable of the line's environment) comes back whole; the splitter never
// leaves a referenced value to the shell.
TEST(ShellSimpleWords, ValuesComeBackAsExactlyThemselves) {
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
      std::vector<std::string> vEnv;
      std::string strForm;
      if (ShellValueForm(strValue, ctx) == ValueForm::AsTyped) {
        strForm = ValueAsTyped(strValue, ctx);
      } else {
        strForm = ValueReference("XQ_V7", ctx);
        vEnv.push_back("XQ_V7=" + ReferencedValue(strValue, ctx));
      }
      const std::string strLine = "cmd " + strQuote + "x" + strForm + "y" + strQuote;
      std::vector<std::string> vWords;
      ASSERT_TRUE(ShellSimpleWords(strLine, &vWords, &vEnv)) << strLine;
      EXPECT_EQ(xqtest::Bracketed({"cmd", "x" + strValue + "y"}), xqtest::Bracketed(vWords)) << strLine;
      // A reference to a variable the line does not hand over is the shell's.
      if (!vEnv.empty()) {
        EXPECT_FALSE(ShellSimpleWords(strLine, &vWords)) << strLine;
      }
    }
  }
}

// What "+x" echoes is the words it passes, in a form a shell reads back as
// exactly those words, first word or not; a prompt not yet asked stays as
// typed.
TEST(ShownWords, AShellReadsBackTheWordsTheProgramGets) {
  const std::vector<std::string> vValues = {
      "plain.txt", "a b", "it's", "\"q\"", "$(touch pwned)", "`id`", "$HOME", "a\\b",
      "tab\tx", "*", "~", "#x", "{a,b}", "-n", "!", "caf\xc3\xa9", "a=b", "if", "a;b&c|d",
      "'", "\\", "",
  };
  for (const char* pszTemplate : {"cmd x@n y", "@n x", "cmd --name=@n"}) {
    for (const std::string& strValue : vValues) {
      VarValues values;
      values[VAR_NAME] = strValue;
      const RenderedLine line = CommandTemplate(pszTemplate, ";").Render(values);
      ASSERT_EQ(1u, line.vSubs.size());
      const std::string strShown = line.vSubs[0].ShownWords();
      std::vector<std::string> vWords;
      ASSERT_TRUE(ShellSimpleWords(strShown, &vWords)) << strShown;
      EXPECT_EQ(xqtest::Bracketed(line.vSubs[0].Finish(nullptr).vWords), xqtest::Bracketed(vWords))
          << pszTemplate << " " << strShown;
      // Standing first, a reserved word or an assignment would be the shell's.
      if (pszTemplate[0] == '@' && (strValue == "if" || strValue == "a=b")) {
        EXPECT_EQ('\'', strShown[0]) << strShown;
      }
    }
  }
  VarValues values;
  values[VAR_NAME] = "a b";
  const RenderedLine line = CommandTemplate("cp @n @'Copy @n to'", ";").Render(values);
  EXPECT_EQ("cp 'a b' @'Copy a b to'", line.vSubs[0].ShownWords());
}

}  // namespace
