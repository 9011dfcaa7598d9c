/*
 * Checks two answers about a command line: which words it splits into when the shell would do
 * nothing more, and whether its first word belongs to the shell. Both tests run tables of literal
 * inputs through the functions directly, so no shell is started and the expected values stand for
 * its behaviour.
 */
#include "xq/shell/words.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

namespace {

TEST(ShellSimpleWords, SplitsOnlyLinesTheShellWouldOnlySplit) {
  struct Case {
    std::string strLine;
    // An empty string is not the same as nothing: a blank line is simple and has no words, while
    // nullopt expects a refusal.
    std::optional<std::string> oWords;  // nothing: the line needs the shell
  };
  // Inside double quotes a backslash goes only before a quote, "$", "`" or another backslash, so
  // \$ gives $ but \n keeps both characters.
  const std::vector<Case> aCases = {
      {"gzip -9 f0001.txt", "[gzip][-9][f0001.txt]"},
      {"  cp\ta.txt  a.bak ", "[cp][a.txt][a.bak]"},
      {"", ""},
      {" \t ", ""},
      {"cmd --opt=x a,b:c+d@e%f", "[cmd][--opt=x][a,b:c+d@e%f]"},
      {"cmd caf\xc3\xa9 \x81\x88", "[cmd][caf\xc3\xa9][\x81\x88]"},
      // Quotes: removed, their content literal, an empty pair still a word.
      {"cmd 'a b' '' \"\" x''y", "[cmd][a b][][][xy]"},
      {"cmd '$(x) `y` ; | & * ? [ ~ # { } ! \\'", "[cmd][$(x) `y` ; | & * ? [ ~ # { } ! \\]"},
      {"cmd 'it'\\''s'", "[cmd][it's]"},
      {"cmd \"a \\\" \\$ \\` \\\\ \\n b\" \"'\"", "[cmd][a \" $ ` \\ \\n b][']"},
      {"cmd \\$HOME \\* \\ x", "[cmd][$HOME][*][ x]"},
      {"cmd 'a\nb'", "[cmd][a\nb]"},
      // Everything the shell would read otherwise.
      {"cmd a > out", std::nullopt},
      {"cmd a < in", std::nullopt},
      {"cmd a | wc", std::nullopt},
      {"cmd a; rm b", std::nullopt},
      {"cmd a & b", std::nullopt},
      {"cmd $HOME", std::nullopt},
      {"cmd ${x}", std::nullopt},
      {"cmd `id`", std::nullopt},
      {"cmd \"$HOME\"", std::nullopt},
      {"cmd \"`id`\"", std::nullopt},
      {"cmd *.c", std::nullopt},
      {"cmd a?", std::nullopt},
      {"cmd [ab]", std::nullopt},
      {"cmd a]", std::nullopt},
      {"cmd ~/x", std::nullopt},
      {"cmd #note", std::nullopt},
      {"cmd a{b,c}", std::nullopt},
      {"cmd a}", std::nullopt},
      {"! cmd", std::nullopt},
      {"(cmd)", std::nullopt},
      {"cmd a\nrm b", std::nullopt},
      {"cmd a\\\nb", std::nullopt},
      {"cmd \"a\\\nb\"", std::nullopt},
      {"cmd a\\", std::nullopt},
      {"cmd 'open", std::nullopt},
      {"cmd \"open", std::nullopt},
      {"cmd a^b", std::nullopt},
      {"cmd a\rb", std::nullopt},
  };
  for (const Case& c : aCases) {
    // Fresh for each case, so words left by a refused line cannot reach the next.
    std::vector<std::string> vWords;
    const bool fSimple = ShellSimpleWords(c.strLine, &vWords);
    EXPECT_EQ(c.oWords.has_value(), fSimple) << "line: " << c.strLine;
    // The words are compared only when both sides have some: after a refusal they are unspecified,
    // and an empty oWords must not be dereferenced.
    if (fSimple && c.oWords) {
      EXPECT_EQ(*c.oWords, xqtest::Bracketed(vWords)) << "line: " << c.strLine;
    }
  }
}

TEST(ShellOwnsCommandWord, BuiltinsReservedWordsAndAssignmentsAreTheShells) {
  for (const char* psz : {"cd", "echo", "printf", "test", "[", ":", ".", "true", "false", "exec",
                          "exit", "export", "set", "read", "ulimit", "umask", "eval", "kill",
                          "pwd", "type", "command", "source", "local", "wait", "if", "for",
                          "while", "case", "{", "!", "[[", "time", "A=1", "=x", ""}) {
    EXPECT_TRUE(ShellOwnsCommandWord(psz)) << psz;
  }
  // Near misses: the whole word must match, case included, so a path ending in a builtin's name or
  // a builtin with a digit added is a program.
  for (const char* psz : {"gzip", "cp", "/bin/echo", "./cd", "ls", "Echo", "echo2", "env",
                          "sleep", "xargs"}) {
    EXPECT_FALSE(ShellOwnsCommandWord(psz)) << psz;
  }
}

}  // namespace
