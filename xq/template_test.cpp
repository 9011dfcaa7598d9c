#include "xq/template.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
       "[@n][@N][@r][@R][@e][@E][@p][@P][@f][@F][@d][@D]"},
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
      {"@e?x", ";", "[@e][?x]"},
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
      {"echo $@n \\@n \"$@n\" a#@n '\\'@n", ";",
       "[echo $][@n$][ \\][@n\\][ \"$][@n\"$][\" a#][@n][ '\\'][@n]"},
      {"echo $((1+(2))) @n $(echo (x)) @n", ";",
       "[echo $((1+(2))) ][@n][ $(echo (x)) ][@n]"},
      // A here-document's delimiter and body (marked "<"), and where its body
      // ends: at a line equal to the delimiter, its tabs stripped after
      // "<<-", an odd "\" at the end joining lines unless the delimiter is
      // quoted; the bodies follow the line in the order of their "<<".
      {"cat <<@n", ";", "[cat <<][@n<]"},
      {"cat << \"E\"@n", ";", "[cat << \"E\"][@n<]"},
      {"cat <<E >@n\n@n\nE\n@n", ";", "[cat <<E >][@n][\n][@n<][\nE\n][@n]"},
      {"cat <<E\nx\\\nE\n@n\nE", ";", "[cat <<E\nx\\\nE\n][@n<][\nE]"},
      {"cat <<'E'\nx\\\nE\n@n", ";", "[cat <<'E'\nx\\\nE\n][@n]"},
      {"cat <<-E\n\tE\n@n", ";", "[cat <<-E\n\tE\n][@n]"},
      {"cat <<A <<B\nA\n@n\nB\n@n", ";", "[cat <<A <<B\nA\n][@n<][\nB\n][@n]"},
      {"cat <<E \"a\n@n\"\nE\n@n", ";", "[cat <<E \"a\n][@n\"][\"\nE\n][@n]"},
      {"cat <<<@n", ";", "[cat <<<][@n]"},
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
  }
}

TEST(TemplateRender, InsertedTextIsNeverReadAgain) {
  struct Case {
    const char* pszTemplate;
    const char* pszName;
    const char* pszSubs;  // each subcommand as it will run, <prefix+line>
  } cases[] = {
      {"del @n", "a@e.txt", "<del a@e.txt>"},
      {"echo @n;echo @e", "a;b@l.c", "<echo 'a;b@l.c'><echo c>"},
      {"echo @n", "?x", "<echo '?x'>"},
      {"@n", "&x", "<'&x'>"},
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
  EXPECT_EQ(";?rm 'a b';;mv 'a b' @'To'  ;", line.strShown);
  ASSERT_EQ(2u, line.vSubs.size());
  EXPECT_EQ('?', line.vSubs[0].cPrefix);
  EXPECT_EQ("rm 'a b'", line.vSubs[0].Shown());
  EXPECT_TRUE(line.vSubs[1].HasPrompt());
  EXPECT_EQ("To", line.vSubs[1].PromptText());
  const std::string strAnswer = "x y";
  EXPECT_EQ("mv 'a b' x y  ", line.vSubs[1].Finish(&strAnswer).strLine);
}

TEST(TemplateRender, ValuesInPromptTextsAreShownUnquoted) {
  RenderedLine line = CommandTemplate("cp @n @'Copy @n to'", ";").Render(NameOnly("a b"));
  ASSERT_EQ(1u, line.vSubs.size());
  EXPECT_EQ("Copy a b to", line.vSubs[0].PromptText());
  EXPECT_EQ("cp 'a b' @'Copy a b to'", line.strShown);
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
  EXPECT_EQ("echo @n 'it'\\''s' @'@r'", line.strShown);
}

TEST(TemplateQuote, ExactStringsPerContext) {
  struct Case {
    const char* pszValue;
    QuoteContext eQuote;
    bool fBackquoted, fAfterDollar, fAfterBackslash;
    const char* pszResult;
  } cases[] = {
      {"Report-1.0_x,y:z+@%.txt", QuoteContext::Plain, false, false, false,
       "Report-1.0_x,y:z+@%.txt"},
      {"\xc3\xa4.txt", QuoteContext::Plain, false, false, false, "\xc3\xa4.txt"},
      {"", QuoteContext::Plain, false, false, false, ""},
      {"a b", QuoteContext::Plain, false, false, false, "'a b'"},
      {"it's", QuoteContext::Plain, false, false, false, "'it'\\''s'"},
      {"a\"$`\\'b", QuoteContext::DoubleQuoted, false, false, false, "a\\\"\\$\\`\\\\'b"},
      {"it's", QuoteContext::SingleQuoted, false, false, false, "it'\\''s"},
      {"a\nb", QuoteContext::Comment, false, false, false, "a b"},
      {"a`\\b", QuoteContext::Plain, true, false, false, "'a\\`\\\\b'"},
      {"(x)", QuoteContext::Plain, false, true, false, "'''(x)'"},
      {"(x)", QuoteContext::DoubleQuoted, false, true, false, "\"\"(x)"},
      {"HOME", QuoteContext::Plain, false, true, false, "HOME"},
      {"report", QuoteContext::Plain, false, false, true, "report"},
      {"a b", QuoteContext::Plain, false, false, true, "a' b'"},
      {"", QuoteContext::Plain, false, false, true, "\n"},
      {"\nx", QuoteContext::Plain, false, false, true, "\n'\nx'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszValue);
    ShellContext ctx;
    ctx.eQuote = c.eQuote;
    ctx.fBackquoted = c.fBackquoted;
    ctx.fAfterDollar = c.fAfterDollar;
    ctx.fAfterBackslash = c.fAfterBackslash;
    EXPECT_EQ(c.pszResult, ShellQuote(c.pszValue, ctx));
  }
}

// Runs strLine with `shell -c` in pszDir and returns its standard output.
std::string RunShell(const char* pszShell, const std::string& strLine, const char* pszDir) {
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return "<pipe failed>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, aiPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, aiPipe[0]);
  posix_spawn_file_actions_addclose(&actions, aiPipe[1]);
  posix_spawn_file_actions_addchdir_np(&actions, pszDir);
  const char* apszArgs[] = {pszShell, "-c", strLine.c_str(), nullptr};
  pid_t pid = -1;
  int iRc = posix_spawn(&pid, pszShell, &actions, nullptr, const_cast<char**>(apszArgs), environ);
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

// The shells the quoting must hold for: /bin/sh, and dash and bash where
// they are and are not /bin/sh itself.
std::vector<std::string> Shells() {
  std::vector<std::string> v;
  for (const char* psz : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
    char szReal[PATH_MAX];
    if (access(psz, X_OK) != 0 || !realpath(psz, szReal)) continue;
    bool fSeen = false;
    for (const std::string& str : v) fSeen |= str == szReal;
    if (!fSeen) v.push_back(szReal);
  }
  return v;
}

// Every hostile name, in every context of a template, reaches the command as
// exactly its text, and nothing of it runs.
TEST(TemplateQuote, HostileNamesArriveExactlyInTheShell) {
  char szDir[] = "/tmp/xq-template-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(szDir));
  const std::vector<std::string> vNames = {
      "plain.txt", "a b", "it's", "'", "a;touch pwned", "$(touch pwned)", "`touch pwned`",
      "new\nline", "\nlead", "a@e.txt", "-rf", "\"dq\"", "back\\slash", "*", "~root", "x=1",
      "#hash", "}", "a'b\"c$d`e\\f", "$HOME", "${HOME}", "a\\'; touch pwned; '",
      "x'\ntouch pwned\n'", "tab\there", "\xc3\xa4 \xe2\x82\xac", "trail\\",
  };
  struct Case {
    const char* pszTemplate;
    const char* pszBefore;  // what the template adds around the value
    const char* pszAfter;
    bool fStripsNewlines;   // command substitution drops trailing line ends
    bool fOnlySafety = false;  // "$" before a value: shells differ in what it gives
  } cases[] = {
      {"printf %s @n", "", "", false},
      {"printf %s \"<@n>\"", "<", ">", false},
      {"printf %s '<@n>'", "<", ">", false},
      {"printf %s a@n.b", "a", ".b", false},
      {"printf %s \"$(printf %s @n)\"", "", "", true},
      {"printf %s \"$(printf %s \"@n\")\"", "", "", true},
      {"printf %s \"`printf %s @n`\"", "", "", true},
      {"printf %s \"`printf %s \"@n\"`\"", "", "", true},
      {"printf %s `printf %s '@n' | od -An -tx1 | tr -d ' \\n'`", "", "", false},
      {"printf %s x # @n", "x", "", false},
      {"printf %s x\\@n", "x", "", false},
      {"printf %s $@n", "", "", false, true},
      {"printf %s \"$@n\"", "", "", false, true},
  };
  for (const std::string& strShell : Shells()) {
    const char* pszShell = strShell.c_str();
    for (const Case& c : cases) {
      CommandTemplate tmpl(c.pszTemplate, ";");
      for (const std::string& strName : vNames) {
        SCOPED_TRACE(std::string(pszShell) + " " + c.pszTemplate + " with [" + strName + "]");
        RenderedLine line = tmpl.Render(NameOnly(strName));
        ASSERT_EQ(1u, line.vSubs.size()) << line.strShown;
        const std::string strLine = line.vSubs[0].Finish(nullptr).strLine;
        std::string strExpected = std::string(c.pszBefore) + strName + c.pszAfter;
        if (std::string(c.pszTemplate).find("# @n") != std::string::npos) strExpected = "x";
        if (std::string(c.pszTemplate).find("od -An") != std::string::npos) {
          // The value as hex: quoting inside backquotes keeps every byte.
          strExpected.clear();
          char szHex[4];
          for (unsigned char b : strName) {
            snprintf(szHex, sizeof szHex, "%02x", b);
            strExpected += szHex;
          }
        }
        while (c.fStripsNewlines && !strExpected.empty() && strExpected.back() == '\n') {
          strExpected.pop_back();
        }
        const std::string strOut = RunShell(pszShell, strLine, szDir);
        if (!c.fOnlySafety) {
          EXPECT_EQ(strExpected, strOut) << strLine;
        }
        struct stat st;
        ASSERT_NE(0, stat((std::string(szDir) + "/pwned").c_str(), &st))
            << "ran part of a name: " << strLine;
      }
    }
  }
  rmdir(szDir);
}

}  // namespace
