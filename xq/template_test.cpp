#include "xq/template.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

VarValues NameOnly(const std::string& strName) {
  VarValues values;
  values[VAR_NAME] = strName;
  return values;
}

std::string Describe(const RenderedLine& line) {
  std::string str;
  for (const RenderedSub& sub : line.vSubs) {
    str += "<";
    if (sub.cPrefix) str += sub.cPrefix;
    str += sub.Shown() + ">";
  }
  return str;
}

TEST(TemplateParse, DumpShowsTokens) {
  struct Case {
    const char* pszTemplate;
    const char* pszSeparators;
    const char* pszDump;
  } cases[] = {
      {"copy @n a:", ";", "[copy ][@n][ a:]"},
      {"@n@N@r@R@e@E@p@P@f@F@d@D", ";",
       "[@n~][@N~][@r~][@R~][@e~][@E~][@p~][@P~][@f~][@F~][@d~][@D~]"},
      // Only the twelve: "@x", a lone "@", an unterminated "@'" and "@l"
      // without a prompt stay text.
      {"a @x @ @l @'b", ";", "[a @x @ @l @'b]"},
      {"@@n", ";", "[@][@n]"},
      // An empty value cannot join "@" and "D" into a variable.
      {"@@eD", ";", "[@][@e][D]"},
      {"", ";", ""},
      {";;;", ";", ";;;"},
      {"?rm @n;&cp @n x; ?echo", ";", "?[rm ][@n];&[cp ][@n][ x];[ ?echo]"},
      // The prefix is the template's first character only, never a value's.
      {"@e?x", ";", "[@e~][?x]"},
      {"?", ";", "?"},
      // Variables are found before separators, even when a letter separates.
      {"echo @n done", "n", "[echo ][@n][ do]n[e]"},
      {"copy @n a:\\$attrib +r a:\\@n", "$", "[copy ][@n][ a:\\]$[attrib +r a:\\][@n\\]"},
      {"copy @n x;y", "$", "[copy ][@n][ x;y]"},
      // The first complete prompt of a subcommand; its text may hold
      // variables; "@l" only beside a prompt.
      {"mv @n \"@'New name for @n'\";echo @l", ";",
       "[mv ][@n][ \"]{@'[New name for ][@n]'}[\"];[echo @l]"},
      {"echo @l @'a' @'b @n' @l", ";", "[echo ]{@l}[ ]{@'[a]'}[ @'b ][@n'][' ]{@l}"},
      {"?@'p'", ";", "?{@'[p]'}"},
      {"@'@n'", ";", "{@'[@n]'}"},
      {"@@'x'l", ";", "[@]{@'[x]'}[l]"},
      // A separator inside a prompt's text ends the subcommand first.
      {"echo @'a;b'", ";", "[echo @'a];[b']"},
      // Where each variable stands for the shell.
      {"echo \"@n\" '@n' `cat @n` \"`cat @n`\" $(cat \"@n\") # @n", ";",
       "[echo \"][@n\"][\" '][@n'][' `cat ][@n`][` \"`cat ][@n`][`\" $(cat \"][@n\"]"
       "[\") # ][@n#]"},
      // The template's "$" goes with the variable, which writes it escaped.
      {"echo $@n \\@n \"$@n\" a#@n '\\'@n $$@n", ";",
       "[echo ][@n$][ \\][@n\\][ \"][@n\"$][\" a#][@n][ '\\'][@n][ $$][@n]"},
      {"echo $X@n \"$X@n\" $1@n ~@n {a,@n} x=~@n", ";",
       "[echo $X][@nN][ \"$X][@n\"N][\" $1][@n][ ~][@n~][ {a,][@n~][} x=~][@n~]"},
      // "${...}": its word outside and inside "...", nested, its name, its
      // operator; "'" is a quote in a pattern, text in a quoted default.
      {"echo ${V:-@n} \"${V:-@n}\" \"${V:-\"@n\"}\" \"${V:-${W:-\"@n\"}}\" ${V#'@n'}", ";",
       "[echo ${V:-][@n}][} \"${V:-][@n\"}][}\" \"${V:-\"][@n\"][\"}\" \"${V:-${W:-\"][@n\"]"
       "[\"}}\" ${V#'][@n']['}]"},
      {"echo \"${V#'@n'}\" \"${V:-'@n'}\" ${V:-x}@n \"${V%%@n}\"", ";",
       "[echo \"${V#'][@n']['}\" \"${V:-'][@n\"}]['}\" ${V:-x}][@n][ \"${V%%][@n\"}][}\"]"},
      {"echo ${@n} ${V@n} ${#@n}", ";", "[echo ${][@n}!][} ${V][@n}!][} ${#][@n}!][}]"},
      {"echo ${V:@n:@n} ${a[@n]} \"${V:-`echo @n`}\" ${V:-$(echo @n)}", ";",
       "[echo ${V:][@n)][:][@n)][} ${a[][@n)][]} \"${V:-`echo ][@n`][`}\" ${V:-$(echo ][@n]"
       "[)}]"},
      // Arithmetic in all its forms; a command substitution inside it is a
      // command again; "<<" there is a shift.
      {"echo $((@n+1)) \"$(( (@n) ))\" $[@n] $(($(echo @n))) $((1<<@n))", ";",
       "[echo $((][@n)][+1)) \"$(( (][@n)][) ))\" $[][@n)][] $(($(echo ][@n][))) $((1<<][@n)][))]"},
      {"((x=@n)); for ((i=@n;;)); do :; done; (echo @n); ( (echo @n) )", "",
       "[((x=][@n)][)); for ((i=][@n)][;;)); do :; done; (echo ][@n][); ( (echo ][@n][) )]"},
      {"echo $(($@n)) $((X@n)) $(($X@n))", ";",
       "[echo $((][@n)$!][)) $((X][@n)][)) $(($X][@n)N!][))]"},
      // Backquotes: one level of backslashes comes off first; the text ends
      // at the next unescaped backquote whatever stands open; a second level
      // is not followed.
      {"echo `echo \\$@n \\\\@n '`@n", ";", "[echo `echo \\][@n`$][ \\\\][@n`\\][ '`][@n]"},
      {"echo \"`echo \\\"@n\\\"`\"", ";", "[echo \"`echo \\\"][@n\"`][\\\"`\"]"},
      {"echo `a \\`b @n\\` @n` @n", ";", "[echo `a \\`b ][@n`!][\\` ][@n`!][` ][@n]"},
      // bash's $'...' and $"..."; process substitution.
      {"echo $'a\\'@n' $\"@n\" <(cat @n)", ";",
       "[echo $'a\\'][@n!][' $\"][@n\"][\" <(cat ][@n][)]"},
      {"echo $((1+(2))) @n $(echo (x)) @n", ";",
       "[echo $((1+(2))) ][@n][ $(echo (x)) ][@n]"},
      // A here-document's delimiter and body (marked "<"), and where its body
      // ends: at a line equal to the delimiter, its tabs stripped after
      // "<<-", an odd "\" at the end joining lines unless the delimiter is
      // quoted; the bodies follow the line in the order of their "<<".
      {"cat <<@n", ";", "[cat <<][@n<]"},
      {"cat << \"E\"@n", ";", "[cat << \"E\"][@n<]"},
      {"cat <<E >@n\n@n\nE\n@n", ";", "[cat <<E >][@n][\n][@n~<][\nE\n][@n~]"},
      {"cat <<E\nx\\\nE\n@n\nE", ";", "[cat <<E\nx\\\nE\n][@n~<][\nE]"},
      {"cat <<'E'\nx\\\nE\n@n", ";", "[cat <<'E'\nx\\\nE\n][@n~]"},
      {"cat <<-E\n\tE\n@n", ";", "[cat <<-E\n\tE\n][@n~]"},
      {"cat <<A <<B\nA\n@n\nB\n@n", ";", "[cat <<A <<B\nA\n][@n~<][\nB\n][@n~]"},
      {"cat <<E \"a\n@n\"\nE\n@n", ";", "[cat <<E \"a\n][@n\"][\"\nE\n][@n~]"},
      {"cat <<<@n", ";", "[cat <<<][@n]"},
      // Where even a plain value changes the command: a command's name or a
      // reserved word, "case", "[[ ... ]]", digits before a redirection.
      {"@n x; ./@n; a@n; x=@n; ! @n; { @n; }", ";",
       "[@n~][ x];[ ./][@n];[ a][@n~];[ x=][@n];[ ! ][@n~];[ { ][@n~];[ }]"},
      {"case @n in @n) ;; x|@n) @n;; esac", "",
       "[case ][@n~][ in ][@n~][) ;; x|][@n~][) ][@n~][;; esac]"},
      {"[[ @n == \"@n\" && -n @n ]] && echo @n", "",
       "[[[ ][@n~][ == \"][@n\"][\" && -n ][@n~][ ]] && echo ][@n]"},
      // A pattern's ")" (also after "(", ";;", ";&") ends the pattern, not
      // "$(".
      {"echo \"$(case @n in (a) echo @n;; *) echo @n;& b) echo \"@n\"\nesac)\" @n", "",
       "[echo \"$(case ][@n~][ in (a) echo ][@n][;; *) echo ][@n][;& b) echo \"][@n\"]"
       "[\"\nesac)\" ][@n]"},
      {"cat @n>x @n<x @n >x 2>@n", "",
       "[cat ][@n~][>x ][@n~][<x ][@n][ >x 2>][@n]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    EXPECT_EQ(c.pszDump, CommandTemplate(c.pszTemplate, c.pszSeparators).Dump());
  }
}

TEST(TemplateRender, FileVariables) {
  struct Case {
    const char* pszPath;
    const char* apszValues[VAR_COUNT];
  } cases[] = {
      {"Report.Txt", {"Report.Txt", "REPORT.TXT", "Report", "REPORT", "Txt", "TXT", "", "",
                      "Report.Txt", "REPORT.TXT", "", ""}},
      {"/work/Report.Txt", {"Report.Txt", "REPORT.TXT", "Report", "REPORT", "Txt", "TXT",
                            "/work", "/WORK", "/work/Report.Txt", "/WORK/REPORT.TXT", "", ""}},
      {"sub/dir.d/noext", {"noext", "NOEXT", "noext", "NOEXT", "", "", "sub/dir.d", "SUB/DIR.D",
                           "sub/dir.d/noext", "SUB/DIR.D/NOEXT", "", ""}},
      {"name.", {"name.", "NAME.", "name", "NAME", "", "", "", "", "name.", "NAME.", "", ""}},
      {".bashrc", {".bashrc", ".BASHRC", "", "", "bashrc", "BASHRC", "", "", ".bashrc",
                   ".BASHRC", "", ""}},
      {"/x.tar.gz", {"x.tar.gz", "X.TAR.GZ", "x.tar", "X.TAR", "gz", "GZ", "", "", "/x.tar.gz",
                     "/X.TAR.GZ", "", ""}},
      {"c:\\Dir\\ä.b", {"c:\\Dir\\ä.b", "C:\\DIR\\ä.B", "c:\\Dir\\ä", "C:\\DIR\\ä", "b", "B", "",
                        "", "c:\\Dir\\ä.b", "C:\\DIR\\ä.B", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszPath);
    VarValues values = FileVariables(c.pszPath);
    for (int i = 0; i < VAR_COUNT; ++i) {
      ASSERT_TRUE(values[i].has_value());
      EXPECT_EQ(c.apszValues[i], *values[i]) << "variable " << i;
    }
    // One variable wanted: the same value, and none for the other kinds.
    for (int i = 0; i < VAR_COUNT; ++i) {
      values = FileVariables(c.pszPath, 1u << i);
      ASSERT_TRUE(values[i].has_value()) << "variable " << i;
      EXPECT_EQ(c.apszValues[i], *values[i]) << "variable " << i;
      for (int j = 0; j < VAR_COUNT; ++j) {
        if (j / 2 != i / 2) {
          EXPECT_FALSE(values[j].has_value()) << i << " made " << j;
        }
      }
    }
  }
}

TEST(TemplateRender, InsertedTextIsNeverReadAgain) {
  struct Case {
    const char* pszTemplate;
    const char* pszName;
    const char* pszSubs;  // each subcommand as it will run, <prefix+line>
  } cases[] = {
      {"del @n", "a@e.txt", "<del a@e.txt>"},
      {"echo @n;echo @e", "a;b@l.c", "<XQ_V1='a;b@l.c' echo \"${XQ_V1}\"><echo c>"},
      {"echo @n", "?x", "<XQ_V1='?x' echo \"${XQ_V1}\">"},
      {"@n", "&x", "<XQ_V1='&x' \"${XQ_V1}\">"},
      {"echo @'Tag @n' @l", "it's@'x'", "<echo @'Tag it's@'x'' @l>"},
      {"echo @@eD", "noext", "<echo @D>"},
      // A subcommand that expands to nothing is left out; separators only
      // leave no subcommand at all.
      {"echo a;@e;echo b", "noext", "<echo a><echo b>"},
      {";;", "x", ""},
      // A prefix alone is a subcommand: its question is asked.
      {"echo a;?@e;&", "noext", "<echo a><?><&>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    VarValues values = FileVariables(c.pszName);
    EXPECT_EQ(c.pszSubs, Describe(CommandTemplate(c.pszTemplate, ";").Render(values)));
  }
}

TEST(TemplateRender, ShownLineKeepsSeparatorsAndPrompts) {
  RenderedLine line =
      CommandTemplate(";?rm @n;;mv @n @'To'  ;", ";").Render(NameOnly("a b"));
  // The assignments of the whole line's references come first; each
  // subcommand shows its own.
  EXPECT_EQ("XQ_V1='a b' XQ_V2='a b' ;?rm \"${XQ_V1}\";;mv \"${XQ_V2}\" @'To'  ;",
            line.strShown);
  ASSERT_EQ(2u, line.vSubs.size());
  EXPECT_EQ('?', line.vSubs[0].cPrefix);
  EXPECT_EQ("XQ_V1='a b' rm \"${XQ_V1}\"", line.vSubs[0].Shown());
  EXPECT_TRUE(line.vSubs[1].HasPrompt());
  EXPECT_EQ("To", line.vSubs[1].PromptText());
  const std::string strAnswer = "x y";
  const Subcommand cmd = line.vSubs[1].Finish(&strAnswer);
  EXPECT_EQ("mv \"${XQ_V2}\" x y  ", cmd.strLine);
  EXPECT_EQ(std::vector<std::string>{"XQ_V2=a b"}, cmd.vEnv);
}

TEST(TemplateRender, ValuesInPromptTextsAreShownUnquoted) {
  RenderedLine line = CommandTemplate("cp @n @'Copy @n to'", ";").Render(NameOnly("a b"));
  ASSERT_EQ(1u, line.vSubs.size());
  EXPECT_EQ("Copy a b to", line.vSubs[0].PromptText());
  EXPECT_EQ("XQ_V1='a b' cp \"${XQ_V1}\" @'Copy a b to'", line.strShown);
}

TEST(TemplateRender, AnswerAndLastAnswerGoInAsTyped) {
  RenderedLine line =
      CommandTemplate("echo @l @'p' \"@l\" @'q'", ";").Render(NameOnly("x"));
  ASSERT_EQ(1u, line.vSubs.size());
  const std::string strAnswer = "$HOME;'";
  EXPECT_EQ("echo $HOME;' $HOME;' \"$HOME;'\" @'q'", line.vSubs[0].Finish(&strAnswer).strLine);
  // Without an answer both stay as typed.
  EXPECT_EQ("echo @l @'p' \"@l\" @'q'", line.vSubs[0].Finish(nullptr).strLine);
}

TEST(TemplateRender, DirectStartWordsAreTheTemplatesBlanks) {
  struct Case {
    const char* pszTemplate;
    const char* pszName;
    std::vector<std::string> vWords;
  } cases[] = {
      {"cmd  @n  x@e \"@n\" @e", "a b", {"cmd", "a b", "x", "\"a b\""}},
      {"cmd @n", "it's $(x);\n", {"cmd", "it's $(x);\n"}},
      {"cmd @e", "noext", {"cmd"}},
      {"@e", "noext", {}},
      {"rm -- @r.@e", "-rf", {"rm", "--", "-rf."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    RenderedLine line = CommandTemplate(c.pszTemplate, ";").Render(FileVariables(c.pszName));
    std::vector<std::string> vWords;
    if (!line.vSubs.empty()) vWords = line.vSubs[0].Finish(nullptr).vWords;
    EXPECT_EQ(c.vWords, vWords);
  }
  // An answer's blanks split words like the template's own.
  RenderedLine line = CommandTemplate("ls @'Options' @n", ";").Render(NameOnly("a b"));
  const std::string strAnswer = "-l  -a";
  EXPECT_EQ((std::vector<std::string>{"ls", "-l", "-a", "a b"}),
            line.vSubs[0].Finish(&strAnswer).vWords);
}

TEST(TemplateRender, UnsetVariablesStayAsTyped) {
  VarValues values;
  values[VAR_FULL] = "it's";
  RenderedLine line = CommandTemplate("echo @n @f @'@r'", ";").Render(values);
  EXPECT_EQ("XQ_V1='it'\\''s' echo @n \"${XQ_V1}\" @'@r'", line.strShown);
}

// A plain value goes in as typed where nothing of its place asks for more;
// every other value is only named, by a reference quoted for its place, and
// the variable holds the value (after the template's "\" what the escape
// leaves of it).
TEST(TemplateQuote, ExactFormsPerContext) {
  struct Case {
    const char* pszValue;
    QuoteContext eQuote;
    bool fBackquoted, fAfterDollar, fAfterBackslash;
    const char* pszText;   // the text that stands in the command
    const char* pszHeld;   // the variable's value; null: as typed
  } cases[] = {
      {"Report-1.0_x,y:z+@%.txt", QuoteContext::Plain, false, false, false,
       "Report-1.0_x,y:z+@%.txt", nullptr},
      {"\xc3\xa4.txt", QuoteContext::Plain, false, false, false, "\xc3\xa4.txt", nullptr},
      {"", QuoteContext::Plain, false, false, false, "", nullptr},
      {"a b", QuoteContext::Plain, false, false, false, "\"${V}\"", "a b"},
      {"it's", QuoteContext::Plain, false, false, false, "\"${V}\"", "it's"},
      {"a\"$`\\'b", QuoteContext::DoubleQuoted, false, false, false, "${V}", "a\"$`\\'b"},
      {"it's", QuoteContext::SingleQuoted, false, false, false, "'\"${V}\"'", "it's"},
      {"a\nb", QuoteContext::Comment, false, false, false, "\"${V}\"", "a\nb"},
      {"plain", QuoteContext::Comment, false, false, false, "plain", nullptr},
      {"a`\\b", QuoteContext::Plain, true, false, false, "\"${V}\"", "a`\\b"},
      {"plain", QuoteContext::Plain, true, false, false, "\"${V}\"", "plain"},
      {"(x)", QuoteContext::Plain, false, true, false, "\\$\"${V}\"", "(x)"},
      {"(x)", QuoteContext::DoubleQuoted, false, true, false, "\\$${V}", "(x)"},
      {"HOME", QuoteContext::Plain, false, true, false, "\\$HOME", nullptr},
      {"HOME", QuoteContext::Plain, true, true, false, "\\\\$HOME", nullptr},
      {"", QuoteContext::DoubleQuoted, false, true, false, "\\$", nullptr},
      {"x}y", QuoteContext::ParamWord, false, false, false, "\"${V}\"", "x}y"},
      {"abc", QuoteContext::ParamWord, false, false, false, "\"${V}\"", "abc"},
      {"a\"$}", QuoteContext::ParamWordQuoted, false, false, false, "\"${V}\"", "a\"$}"},
      {"12", QuoteContext::Arithmetic, true, false, false, "12", nullptr},
      {"0", QuoteContext::Arithmetic, false, false, false, "0", nullptr},
      // After the template's "\": a line join takes the backslash, and the
      // variable holds what the escape made of the value.
      {"report", QuoteContext::Plain, false, false, true, "\n\"${V}\"", "report"},
      {"a b", QuoteContext::Plain, false, false, true, "\n\"${V}\"", "a b"},
      {"", QuoteContext::Plain, false, false, true, "\n", nullptr},
      {"ab", QuoteContext::DoubleQuoted, false, false, true, "\n${V}", "\\ab"},
      {"$x", QuoteContext::DoubleQuoted, false, false, true, "\n${V}", "$x"},
      {"\nx", QuoteContext::DoubleQuoted, false, false, true, "\n${V}", "x"},
      {"\x01$(x)", QuoteContext::DoubleQuoted, false, false, true, "\n${V}", "\\\x01$(x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszValue);
    ShellContext ctx;
    ctx.eQuote = c.eQuote;
    ctx.fBackquoted = c.fBackquoted;
    ctx.fAfterDollar = c.fAfterDollar;
    ctx.fAfterBackslash = c.fAfterBackslash;
    const ValueForm eForm = ShellValueForm(c.pszValue, ctx);
    if (c.pszHeld == nullptr) {
      ASSERT_EQ(ValueForm::AsTyped, eForm);
      EXPECT_EQ(c.pszText, ValueAsTyped(c.pszValue, ctx));
    } else {
      ASSERT_EQ(ValueForm::Reference, eForm);
      EXPECT_EQ(c.pszText, ValueReference("V", ctx));
      EXPECT_EQ(c.pszHeld, ReferencedValue(c.pszValue, ctx));
    }
  }
  // After "$NAME", "~", in a brace expansion, where a command's name stands,
  // in "case" and "[[": even a plain (or empty) value is referenced.
  ShellContext ctx;
  ctx.fAfterName = true;
  EXPECT_EQ(ValueForm::Reference, ShellValueForm("x", ctx));
  ctx = ShellContext();
  ctx.fForceQuote = true;
  EXPECT_EQ(ValueForm::Reference, ShellValueForm("1..3", ctx));
  EXPECT_EQ(ValueForm::Reference, ShellValueForm("", ctx));
  // Arithmetic takes a plain decimal number or nothing at all.
  ctx = ShellContext();
  ctx.eQuote = QuoteContext::Arithmetic;
  for (const char* psz : {"", "012", "1+1", "-1", "a", "a[$(x)]", "1 ", "0x1"}) {
    EXPECT_EQ(ValueForm::Refused, ShellValueForm(psz, ctx)) << psz;
  }
}

TEST(TemplateRender, ArithmeticRefusesTheLineNotJustTheValue) {
  CommandTemplate tmpl("echo @n;echo $((@r+1))", ";");
  RenderedLine line = tmpl.Render(FileVariables("12.txt"));
  EXPECT_FALSE(line.fValueRefused);
  EXPECT_EQ("echo 12.txt;echo $((12+1))", line.strShown);
  line = tmpl.Render(FileVariables("$(touch x).txt"));
  EXPECT_TRUE(line.fValueRefused);
  // Unset in standard-input mode, the variable and its "$" stay as typed.
  VarValues values;
  values[VAR_NAME] = "x";
  EXPECT_EQ("echo x $@r", CommandTemplate("echo @n $@r", ";").Render(values).strShown);
  // The direct start keeps the template's "$" in the word.
  EXPECT_EQ((std::vector<std::string>{"echo", "$HOME"}),
            CommandTemplate("echo $@n", ";").Render(NameOnly("HOME")).vSubs[0].Finish(nullptr).vWords);
}

// The words bash evaluates as arithmetic whatever their quotes, and some
// that look alike but it does not: a name that is not a plain decimal number
// refuses the line exactly in the first.
TEST(TemplateQuote, BashArithmeticWordsTakeDecimalNumbersOnly) {
  struct Case {
    const char* pszTemplate;
    bool fArithmetic;
  };
  const Case cases[] = {
      {"[[ @n -eq 1 ]]", true},
      {"[[ 1 -ne \"@n\" ]]", true},
      {"[[ ! x@n -lt 1 ]]", true},
      {"[[ ( '@n' -gt 1 ) ]]", true},
      {"[[ x && ${V:-@n} -le 1 ]]", true},
      {"[[ -v @n ]]", true},
      {"if [[ 1 -ge @n ]]; then :; fi", true},
      {"test -v @n", true},
      {"[ -v \"@n\" ]", true},
      {"printf -v @n %s x", true},
      {"let x=@n", true},
      {"X=1 command let \"x=@n\"", true},
      {"declare -i x=@n", true},
      {"f() { local -i x=@n; }", true},
      {"typeset x; x=@n", true},
      {"declare -i x; for x in @n; do :; done", true},
      {"read @n", true},
      {"unset -v @n", true},
      {"a[@n]=x", true},
      {"x=1 a['@n']+=x echo", true},
      {"a=([@n]=x)", true},
      {"echo `let x=@n`", true},
      // Not arithmetic.
      {"[[ @n == x ]]", false},
      {"[[ @n < x ]]", false},
      {"[[ -f @n && 1 -eq 1 ]]", false},
      {"[[ 1 -eq 1 ]] && echo @n", false},
      {"test @n -eq 1", false},
      {"[ 1 -eq @n ]", false},
      {"printf %s @n", false},
      {"read x < @n", false},
      {"read x 2>&1 >@n", false},
      {"echo let @n", false},
      {"echo a[@n]=x", false},
      {"a=(@n)", false},
      {"a=([1]=@n)", false},
      {"export X=@n", false},
      {"echo @n # let x=@n", false},
      {"echo \"$(printf %s @n)\" -eq 1", false},
  };
  for (const Case& c : cases) {
    CommandTemplate tmpl(c.pszTemplate, "");
    EXPECT_EQ(nullptr, tmpl.UnsupportedPlace()) << c.pszTemplate;
    EXPECT_EQ(c.fArithmetic, tmpl.Render(NameOnly("a[$(x)]")).fValueRefused) << c.pszTemplate;
    EXPECT_FALSE(tmpl.Render(NameOnly("42")).fValueRefused) << c.pszTemplate;
  }
  // Attributes set in an earlier subcommand hold in the later ones.
  EXPECT_TRUE(CommandTemplate("declare -i x&x=@n", "&").Render(NameOnly("a")).fValueRefused);
  // The template's "$" right before: no quoting holds there.
  EXPECT_NE(nullptr, CommandTemplate("[[ $@n -eq 1 ]]", "").UnsupportedPlace());
}

// What a shell receives: the path to run and the name it is run under.
struct Shell {
  std::string strPath;
  std::string strArgv0;
  bool fBash;
};

// Runs cmd's line with `shell -c` in pszDir, its referenced values in the
// environment, and returns its standard output.
std::string RunShell(const Shell& shell, const Subcommand& cmd, const char* pszDir) {
  const std::string& strLine = cmd.strLine;
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return "<pipe failed>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, aiPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, aiPipe[0]);
  posix_spawn_file_actions_addclose(&actions, aiPipe[1]);
  posix_spawn_file_actions_addchdir_np(&actions, pszDir);
  const char* apszArgs[] = {shell.strArgv0.c_str(), "-c", strLine.c_str(), nullptr};
  pid_t pid = -1;
  int iRc = posix_spawn(&pid, shell.strPath.c_str(), &actions, nullptr,
                        const_cast<char**>(apszArgs),
                        const_cast<char**>(ProcEnvironmentWith(environ, &cmd.vEnv)));
  posix_spawn_file_actions_destroy(&actions);
  close(aiPipe[1]);
  std::string strOut;
  char ach[4096];
  ssize_t cb;
  while ((cb = read(aiPipe[0], ach, sizeof ach)) > 0) strOut.append(ach, static_cast<size_t>(cb));
  close(aiPipe[0]);
  if (iRc != 0) return "<spawn failed>";
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  return strOut;
}

// The shells /bin/sh can be on Linux: dash, bash, and bash run as "sh"
// (its POSIX mode), through a link named sh in pszDir.
enum class ShellKind { Dash, Bash, BashAsSh };

Shell ShellOf(ShellKind eKind, const char* pszDir) {
  switch (eKind) {
    case ShellKind::Dash: return {"/bin/dash", "/bin/dash", false};
    case ShellKind::Bash: return {"/bin/bash", "/bin/bash", true};
    case ShellKind::BashAsSh: break;
  }
  const std::string strLink = std::string(pszDir) + "/sh";
  if (symlink("/bin/bash", strLink.c_str()) != 0) return {"", "", true};
  return {strLink, "sh", true};
}

std::string Hex(const std::string& str) {
  std::string strHex;
  char szHex[4];
  for (unsigned char b : str) {
    snprintf(szHex, sizeof szHex, "%02x", b);
    strHex += szHex;
  }
  return strHex;
}

std::string WithoutTrailingNewlines(std::string str) {
  while (!str.empty() && str.back() == '\n') str.pop_back();
  return str;
}

bool IsPlainDecimal(const std::string& str) {
  if (str.empty() || (str[0] == '0' && str.size() > 1)) return false;
  return str.find_first_not_of("0123456789") == std::string::npos;
}

// "abc" without a leading (fPrefix) or trailing v taken as literal text.
std::string AbcWithout(const std::string& v, bool fPrefix) {
  const std::string strAbc = "abc";
  if (v.size() > strAbc.size()) return strAbc;
  if (fPrefix) return strAbc.compare(0, v.size(), v) == 0 ? strAbc.substr(v.size()) : strAbc;
  return strAbc.compare(strAbc.size() - v.size(), v.size(), v) == 0
             ? strAbc.substr(0, strAbc.size() - v.size())
             : strAbc;
}

// The oracle: every place of the model, every hostile value, run through
// every shell /bin/sh can be. What printf receives must be the value (or
// exactly what the place makes of it), nothing of the value may run, and
// arithmetic must refuse every value that is not a plain decimal number.
void CheckHostileNamesInTheShell(ShellKind eKind) {
  const xqtest::TempTree tree;
  const char* pszDir = tree.Root().c_str();
  const Shell shell = ShellOf(eKind, pszDir);
  ASSERT_EQ(0, access(shell.strPath.c_str(), X_OK)) << shell.strPath;
  const std::vector<std::string> vNames = {
      "plain.txt", "a b", "it's", "'", "a;touch pwned", "$(touch pwned)", "`touch pwned`",
      "new\nline", "\nlead", "a@e.txt", "\"dq\"", "back\\slash", "*", "~root", "~", "x=1",
      "#hash", "}", "x}y", ")", "a)b", "a'b\"c$d`e\\f", "$HOME", "${HOME}", "HOME", "PATH",
      "a\\'; touch pwned; '", "x'\ntouch pwned\n'", "tab\there", "\xc3\xa4 \xe2\x82\xac",
      "trail\\", "\\", "\\\\", "", "$", "$((1))", "a[$(touch pwned)]", "7", "0", "42", "010",
      "1+1", "a,b", "1..3", "{a,b}", "!", "\"${V:-\"", "'}'", "\"}\"", "\\}",
      "$(a{}", "\"{a,b}", "'\"{a,b}$(x)'", "a[$(touch pwned)]=1",
      // bash's internal quoting bytes, bytes that are no UTF-8, words of the
      // shell's grammar, and names that look like a reference.
      "\x01$(touch pwned)", "\x01", "\x7f", "a\x7f$(touch pwned)", "\x01\x7f\\$(touch pwned)",
      "\xff\xfe", "\xc3", "esac", "-n", "-e", "-v", "1", "in", "fi", "${XQ_V1}", "\"${XQ_V1}\"",
      "x$(touch pwned)'", "a.b", "() { :; }; touch pwned",
  };
  using Expect = std::function<std::string(const std::string&)>;
  const Expect same = [](const std::string& v) { return v; };
  const Expect stripped = [](const std::string& v) { return WithoutTrailingNewlines(v); };
  const Expect hex = [](const std::string& v) { return Hex(v); };
  struct Case {
    const char* pszTemplate;
    Expect expect;
    bool fArithmetic = false;  // only plain decimal numbers run
    bool fBashOnly = false;    // dash reads it otherwise: checked for safety only
    bool fSafeOnly = false;    // xq reads the place otherwise: a wrong value, never code
  };
  // What "\" makes of the value's first character inside "...".
  const Expect dqEscaped = [](const std::string& v) {
    if (v.empty()) return std::string("x");
    if (v[0] == '\n') return "x" + v.substr(1);
    if (std::strchr("$`\"\\", v[0])) return "x" + v;
    return "x\\" + v;
  };
  const Case cases[] = {
      // Outside quotes, in quotes, inside a word.
      {"printf %s @n", same},
      {"printf %s \"<@n>\"", [](auto& v) { return "<" + v + ">"; }},
      {"printf %s '<@n>'", [](auto& v) { return "<" + v + ">"; }},
      {"printf %s a@n.b", [](auto& v) { return "a" + v + ".b"; }},
      {"x=@n; printf %s \"$x\"", same},
      {"(printf %s @n)", same},
      {"case x@n in x@n) printf %s ok;; *) printf %s no;; esac", [](auto&) { return "ok"; }},
      // Command substitution and backquotes, also nested in "${...}".
      {"printf %s \"$(printf %s @n)\"", stripped},
      {"printf %s \"$(printf %s \"@n\")\"", stripped},
      {"printf %s \"`printf %s @n`\"", stripped},
      {"printf %s \"`printf %s \"@n\"`\"", stripped},
      {"printf %s \"`printf %s '@n'; printf .`\"", [](auto& v) { return v + "."; }},
      {"printf %s `printf %s '@n' | od -An -tx1 | tr -d ' \\n'`", hex},
      {"printf %s \"${V:-`printf %s @n`}\"", stripped},
      {"printf %s \"${V:-$(printf %s \"@n\")}\"", stripped},
      // A comment; after the template's "\\", "$", "$NAME", "~".
      {"printf %s x # @n", [](auto&) { return "x"; }},
      {"printf %s x\\@n", [](auto& v) { return "x" + v; }},
      {"printf %s $@n", [](auto& v) { return "$" + v; }},
      {"printf %s \"$@n\"", [](auto& v) { return "$" + v; }},
      {"printf %s `printf %s \\$@n | od -An -tx1 | tr -d ' \\n'`",
       [](auto& v) { return Hex("$" + v); }},
      {"printf %s $V@n", same},
      {"printf %s \"$V@n\"", same},
      {"printf %s ~@n", [](auto& v) { return "~" + v; }},
      {"printf %s x{@n}", [](auto& v) { return "x{" + v + "}"; }},
      // "${...}" at any depth, inside and outside "...", word and pattern.
      {"printf %s ${V:-@n}", same},
      {"printf %s \"${V:-@n}\"", same},
      {"printf %s ${V:-\"@n\"}", same},
      {"printf %s ${V:-'@n'}", same},
      {"printf %s \"${V:-\"@n\"}\"", same},
      {"printf %s \"${V:-${W:-\"@n\"}}\"", same},
      {"printf %s \"${V:-${W:-@n}}\"", same},
      {"printf %s ${V:-${W:-@n}}", same},
      {"printf %s \"${V:-$@n}\"", [](auto& v) { return "$" + v; }},
      {"V=abc; printf %s \"${V#@n}\"", [](auto& v) { return AbcWithout(v, true); }},
      {"V=abc; printf %s ${V%@n}", [](auto& v) { return AbcWithout(v, false); }},
      {"V=abc; printf %s \"${V#'@n'}\"", [](auto& v) { return AbcWithout(v, true); }},
      {"V=abc; printf %s \"${V%\"@n\"}\"", [](auto& v) { return AbcWithout(v, false); }},
      // Arithmetic: a plain decimal number or nothing.
      {"printf %s $((@n))", same, true},
      {"printf %s \"$((@n+0))\"", same, true},
      {"printf %s $(( (@n) ))", same, true},
      {"printf %s ${V:-$((@n))}", same, true},
      {"printf %s $((0+${V:-@n}))", same, true},
      {"V=abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz; printf %s ${V:@n:1}",
       [](auto& v) { return std::string(1, "abcdefghijklmnopqrstuvwxyz"[std::stoi(v) % 26]); },
       true, true},
      {"printf %s $[@n]", same, true, true},
      {"((x=@n)); printf %s $x", same, true, true},
      // bash alone: the words it evaluates as arithmetic.
      {"[[ @n -ge 0 ]] && printf %s @n", same, true, true},
      {"[[ 0 -le \"@n\" ]] && printf %s @n", same, true, true},
      {"[[ -v @n || -n x ]] && printf %s @n", same, true, true},
      {"let x=@n; printf %s $x", same, true, true},
      {"declare -i x; x=@n; printf %s $x", same, true, true},
      {"f() { local -i x=@n; printf %s $x; }; f", same, true, true},
      {"a[@n]=1; printf %s ${!a[*]}", same, true, true},
      {"a=([@n]=1); printf %s ${!a[*]}", same, true, true},
      {"printf -v @n %s 1 2>/dev/null; test -v @n; printf %s @n", same, true, true},
      {"unset @n 2>/dev/null; printf %s @n", same, true, true},
      // bash alone: a pattern, not arithmetic.
      {"[[ x@n == \"x@n\" ]] && printf %s ok", [](auto&) { return "ok"; }, false, true},
      // bash alone: "[[ ... ]]" compares the value as text, never as an
      // operator ("-n") or a regular expression ("a.b").
      {"[[ @n == @n ]] && printf %s ok", [](auto&) { return "ok"; }, false, true},
      {"[[ -n @n ]] && printf %s ok", [](auto& v) { return v.empty() ? "" : "ok"; }, false, true},
      {"[[ axb =~ ^@n$ ]] || printf %s no", [](auto& v) { return v == "axb" ? "" : "no"; },
       false, true},
      // "case": the word and every pattern, also behind ";;".
      {"case @n in @n) printf %s ok;; *) printf %s no;; esac", [](auto&) { return "ok"; }},
      {"case x in y) ;; @n) printf %s hit;; esac; printf %s .",
       [](auto& v) { return v == "x" ? "hit." : "."; }},
      // Single quotes inside a quoted "${V:-...}" are text in dash and bash.
      {"printf %s \"${V:-'@n'}\"", [](auto& v) { return "'" + v + "'"; }},
      // The template's "\" before the value inside "...".
      {"printf %s \"x\\@n\"", dqEscaped},
      // dash reads "$'...'" otherwise: the value must not run there either.
      {"printf %s $'don\\'t' @n", [](auto& v) { return "don't" + v; }, false, true},
      // A pattern's ")" inside "$(...)" ends the pattern, not the
      // substitution.
      {"printf %s \"$(case @n in *) printf %s @n;; esac)\"", stripped},
      {"printf %s \"$(case x in (y) ;; (*) printf %s @n\nesac)\"", stripped},
      // bash alone: process substitution.
      {"printf %s \"$(cat <(printf %s @n))\"", stripped, false, true},
  };
  {
    for (const Case& c : cases) {
      CommandTemplate tmpl(c.pszTemplate, "");
      ASSERT_EQ(nullptr, tmpl.UnsupportedPlace()) << c.pszTemplate;
      for (const std::string& strName : vNames) {
        SCOPED_TRACE(shell.strArgv0 + " " + c.pszTemplate + " with [" + strName + "]");
        RenderedLine line = tmpl.Render(NameOnly(strName));
        if (c.fArithmetic && !IsPlainDecimal(strName)) {
          EXPECT_TRUE(line.fValueRefused);
          continue;
        }
        ASSERT_FALSE(line.fValueRefused);
        ASSERT_EQ(1u, line.vSubs.size()) << line.strShown;
        const Subcommand cmd = line.vSubs[0].Finish(nullptr);
        const std::string& strLine = cmd.strLine;
        const std::string strOut = RunShell(shell, cmd, pszDir);
        if (!c.fSafeOnly && (!c.fBashOnly || shell.fBash)) {
          EXPECT_EQ(c.expect(strName), strOut) << strLine;
        }
        ASSERT_FALSE(tree.Exists("pwned")) << "ran part of a name: " << strLine;
      }
    }
  }
}

// One test per shell, so that they run side by side.
TEST(TemplateQuote, HostileNamesArriveExactlyInDash) { CheckHostileNamesInTheShell(ShellKind::Dash); }
TEST(TemplateQuote, HostileNamesArriveExactlyInBash) { CheckHostileNamesInTheShell(ShellKind::Bash); }
TEST(TemplateQuote, HostileNamesArriveExactlyInBashAsSh) {
  CheckHostileNamesInTheShell(ShellKind::BashAsSh);
}

}  // namespace
