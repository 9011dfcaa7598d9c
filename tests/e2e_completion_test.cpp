// The bash completion file, loaded into bash and asked for the completions
// of partial words as bash would ask (COMP_WORDS, COMP_CWORD), without the
// bash-completion package.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

// The word in single quotes for a bash script.
std::string Quoted(const std::string& str) {
  std::string strOut = "'";
  // Between single quotes the shell takes every character as it is, so only a quote needs work: it
  // closes the string, adds an escaped quote and opens a new string, which turns it's into
  // 'it'\''s'. An empty word becomes '' and still counts as one.
  for (char c : str) strOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return strOut + "'";
}

// Each case becomes a script that loads the completion, sets the words, calls _xq and prints
// COMPREPLY; the output is compared whole, so the order of the candidates counts too.
TEST(Completion, OptionsKeysValuesAndFileNames) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash to load the completion into";
  struct Case {
    const char* pszName;
    std::vector<std::string> vWords;  // the last is the one completed
    std::string strExpect;            // COMPREPLY, one a line
  } aCases[] = {
      {"the options", {"xq", "echo @n", "+"}, "+s\n+q\n+d\n+x\n+b\n+r\n+m\n+0\n+g\n+k\n"},
      {"a key begun", {"xq", "echo @n", "j"}, "j=\n"},
      {"a date word behind its key", {"xq", "echo @n", "d{yest"}, "d{yesterday\n"},
      {"the start of a unit", {"xq", "echo @n", "c}startoflastm"},
       "c}startoflastminute\nc}startoflastmonth\n"},
      {"a value after \"=\", which bash splits off", {"xq", "echo @n", "l", "=", "to"},
       "today\ntomorrow\n"},
      {"right after \"=\"", {"xq", "echo @n", "v", "="}, "=0\n=1\n=2\n=3\n=5\n=10\n"},
      {"attribute letters not typed yet", {"xq", "echo @n", "a!R"}, "a!RH\na!RS\na!RA\n"},
      {"attribute letters after a$", {"xq", "echo @n", "a$h"}, "a$hR\na$hS\na$hA\n"},
      {"a size takes no word", {"xq", "echo @n", "s}1"}, ""},
      {"a file name", {"xq", "echo @n", "no"}, "notes.txt\n"},
      {"a file name and a directory", {"xq", "echo @n", "n"}, "nested\nnotes.txt\n"},
      {"a file name for w=", {"xq", "echo @n", "w", "=", "no"}, "notes.txt\n"},
      {"a file name for w= in one word", {"xq", "echo @n", "w=no"}, "w=notes.txt\n"},
      {"a file name for a journal", {"xq", "echo @n", "R=no"}, "R=notes.txt\n"},
      {"a file name for a journal after \"=\"", {"xq", "echo @n", "J", "=", "no"}, "notes.txt\n"},
      {"a variable for P=", {"xq", "echo @n", "P", "=", "XQ_COMPLETION_TES"},
       "XQ_COMPLETION_TEST\n"},
      {"a slash option", {"xq", "echo @n", "/g"}, "/g\n"},
      {"the usage screen", {"xq", "--h"}, "--help\n"},
  };
  TempTree t;
  // Both names begin with "n", so "n" must offer the two and "no" only the file. The script, out
  // and err lie in the same directory, and their names must not match these prefixes.
  t.Add({"nested/", "notes.txt"});
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // The exported variable is the one the P= case completes.
    std::string strScript = "export XQ_COMPLETION_TEST=1\nsource " +
                            Quoted(std::string(XQ_SOURCE_DIR) + "/completion/xq.bash") +
                            "\nCOMP_WORDS=(";
    for (const std::string& str : c.vWords) strScript += Quoted(str) + " ";
    // COMP_CWORD counts from 0: five words give 4, the last. The test for an empty COMPREPLY is
    // needed because printf without arguments would still print a blank line.
    strScript += ")\nCOMP_CWORD=" + std::to_string(c.vWords.size() - 1) +
                 "\n_xq\n((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    t.Write("complete.sh", strScript);
    const std::string strCommand = "cd " + Quoted(t.Root()) +
                                   " && /bin/bash --norc --noprofile complete.sh > out 2> err";
    ASSERT_EQ(0, std::system(strCommand.c_str())) << t.Read("err");
    EXPECT_EQ(c.strExpect, t.Read("out"));
    // The script's status is that of its last command, so an earlier error in bash would show only
    // here.
    EXPECT_EQ("", t.Read("err"));
  }
}

}  // namespace
