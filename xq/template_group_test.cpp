#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xq/template.h"
#include "xq/template_group.h"

namespace {

std::vector<VarValues> Files(const std::vector<std::string>& vPaths) {
  std::vector<VarValues> v;
  for (const std::string& str : vPaths) v.push_back(FileVariables(str));
  return v;
}

std::string Words(const Subcommand& cmd) {
  std::string str;
  for (const std::string& w : cmd.vWords) str += "[" + w + "]";
  return str;
}

TEST(TemplateGroup, EachValueIsAWordOfItsOwn) {
  struct Case {
    const char* pszTemplate;
    std::vector<std::string> vPaths;
    const char* pszLine;   // the first subcommand as shown: its assignments, its line
    const char* pszWords;  // the words of the direct start
  } cases[] = {
      {"wc -l @n", {"a.c", "b c.c", "it's.c"},
       "XQ_V1='b c.c' XQ_V2='it'\\''s.c' wc -l a.c \"${XQ_V1}\" \"${XQ_V2}\"",
       "[wc][-l][a.c][b c.c][it's.c]"},
      // Each variable its own list, in the items' order.
      {"cp @n @r x", {"d/a.c", "b.h"}, "cp a.c b.h a b x", "[cp][a.c][b.h][a][b][x]"},
      // An empty value adds no word (no extension).
      {"echo @e end", {"a.c", "Makefile", "b.h"}, "echo c h end", "[echo][c][h][end]"},
      {"echo @e", {"Makefile"}, "echo ", "[echo]"},
      // A value that reads as shell text stays one word.
      {"rm -- @n", {"$(id)", "a;b", "-n"},
       "XQ_V1='$(id)' XQ_V2='a;b' rm -- \"${XQ_V1}\" \"${XQ_V2}\" -n",
       "[rm][--][$(id)][a;b][-n]"},
      // Lists inside a command substitution and backquotes.
      {"echo $(ls @n)", {"a", "b c"}, "XQ_V1='b c' echo $(ls a \"${XQ_V1}\")", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    const CommandTemplate tmpl(c.pszTemplate, ";");
    ASSERT_EQ(tmpl.ListPlace(false), nullptr);
    const RenderedLine line = tmpl.RenderGroup(Files(c.vPaths));
    ASSERT_FALSE(line.vSubs.empty());
    const Subcommand cmd = line.vSubs[0].Finish(nullptr);
    EXPECT_EQ(ShownWithValues(cmd.vEnv, cmd.strLine), c.pszLine);
    if (c.pszWords) {
      EXPECT_EQ(Words(cmd), c.pszWords);
    }
  }
}

TEST(TemplateGroup, SubcommandsPrefixesAndPromptsComeOncePerGroup) {
  const CommandTemplate tmpl("?cp @n /tmp;echo @'Copy @n where' @l;rm @f", ";");
  const RenderedLine line = tmpl.RenderGroup(Files({"a", "b"}));
  ASSERT_EQ(line.vSubs.size(), 3u);
  EXPECT_EQ(line.vSubs[0].cPrefix, '?');
  EXPECT_EQ(line.vSubs[0].Shown(), "cp a b /tmp");
  // The prompt shows the list joined by blanks and is asked once.
  EXPECT_EQ(line.vSubs[1].PromptText(), "Copy a b where");
  const std::string strAnswer = "x";
  EXPECT_EQ(line.vSubs[1].Finish(&strAnswer).strLine, "echo x x");
  EXPECT_EQ(line.vSubs[2].Shown(), "rm a b");
  EXPECT_EQ(line.strShown, "?cp a b /tmp;echo @'Copy a b where' @l;rm a b");
}

TEST(TemplateGroup, AVariableWithoutValuesStaysAsTyped) {
  // Standard-input mode gives a value to one kind only.
  const CommandTemplate tmpl("echo @n @r", ";");
  VarValues one, two;
  one[VAR_NAME] = "x";
  two[VAR_NAME] = "y z";
  EXPECT_EQ(tmpl.RenderGroup({one, two}).vSubs[0].Shown(),
            "XQ_V1='y z' echo x \"${XQ_V1}\" @r");
}

// A group taken leaves nothing behind for the next: lists, prompt texts,
// variables without values and refusals all begin anew.
TEST(TemplateGroup, EachTakenGroupBeginsAnew) {
  const CommandTemplate tmpl("echo @n @r @'Tag @n' x", ";");
  GroupLine group(tmpl);
  VarValues first;
  first[VAR_NAME] = "a b";
  group.Append(first);
  group.Append(FileVariables("c.d"));
  ASSERT_EQ(group.Count(), 2u);
  RenderedLine line = group.Take();
  EXPECT_EQ(line.strShown, "XQ_V1='a b' echo \"${XQ_V1}\" c.d c @'Tag a b c.d' x");
  const std::string strAnswer = "y";
  EXPECT_EQ(Words(line.vSubs[0].Finish(&strAnswer)), "[echo][a b][c.d][c][y][x]");
  EXPECT_EQ(group.Count(), 0u);

  // The references are numbered anew.
  VarValues second;
  second[VAR_NAME] = "e f";
  group.Append(second);
  line = group.Take();
  EXPECT_EQ(line.strShown, "XQ_V1='e f' echo \"${XQ_V1}\" @r @'Tag e f' x");
  EXPECT_FALSE(line.fValueRefused);
}

TEST(TemplateGroup, AListNeedsAWordOfItsOwnWhereTheShellSplitsWords) {
  struct Case {
    const char* pszTemplate;
    const char* pszShell;   // the place refused in the shell and batch modes
    const char* pszDirect;  // in the direct start
  } cases[] = {
      {"wc -l @n", nullptr, nullptr},
      {"@f", nullptr, nullptr},
      {"a @n;b @r&&c\t@e|d (@p) @f>out", nullptr, "a word together with other text"},
      {"cp @n @r.bak", "a word together with other text", "a word together with other text"},
      {"cp @n dir/@n", "a word together with other text", "a word together with other text"},
      {"echo @r@e", "a word together with other text", "a word together with other text"},
      {"echo x=@n", "a word together with other text", "a word together with other text"},
      {"echo $@n", "a word together with other text", "a word together with other text"},
      {"echo \\@n", "a word together with other text", "a word together with other text"},
      {"mv @n @'to' ", nullptr, nullptr},
      {"mv @n@'to'", "a word together with other text", "a word together with other text"},
      // Quotes the template itself types: the direct start reads them as
      // text, but the shell would make the list one word.
      {"echo \"@n\"", "double quotes", "a word together with other text"},
      {"echo \" @n \"", "double quotes", nullptr},
      {"echo ' @n '", "single quotes", nullptr},
      {"echo # @n", "a comment", nullptr},
      {"cat < @n", "a redirection", nullptr},
      {"echo x >@n", "a redirection", "a word together with other text"},
      {"cat <<@n\nx\n@n", "a here-document", "a word together with other text"},
      {"echo $(( @n + 1 ))", "arithmetic", nullptr},
      {"echo ${x:-@n}", "a parameter expansion", "a word together with other text"},
      {"echo $HOME@n", "a word together with other text", "a word together with other text"},
      // The grammar takes one word: a list would be a syntax error once the
      // run has started.
      {"case @n in *) echo x;; esac", "the word or a pattern of case", nullptr},
      {"case x in @n) echo x;; esac", "the word or a pattern of case", "a word together with other text"},
      {"case x in (a|@n) echo x;; esac", "the word or a pattern of case", "a word together with other text"},
      {"case x in a | @n ) echo x;; esac", "the word or a pattern of case", nullptr},
      {"[[ @n == *.c ]]", "bash's [[ ... ]]", nullptr},
      {"[[ x != @n ]]", "bash's [[ ... ]]", nullptr},
      {"[[ x =~ @n ]] && echo y", "bash's [[ ... ]]", nullptr},
      {"[[ -e @n ]]", "bash's [[ ... ]]", nullptr},
      // Behind the command, in a command substitution, a list is words again.
      {"case x in a) rm @n;; esac", nullptr, nullptr},
      {"[[ -n x ]] && rm @n", nullptr, nullptr},
      {"[[ $(ls @n) == x ]]", nullptr, "a word together with other text"},
      {"echo case @n in", nullptr, nullptr},
      // Inside a prompt's text a list is shown joined, never run.
      {"echo @'Copy @n?' x", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    const CommandTemplate tmpl(c.pszTemplate, ";");
    const char* pszShell = tmpl.ListPlace(false);
    const char* pszDirect = tmpl.ListPlace(true);
    EXPECT_EQ(std::string(pszShell ? pszShell : "-"), c.pszShell ? c.pszShell : "-");
    EXPECT_EQ(std::string(pszDirect ? pszDirect : "-"), c.pszDirect ? c.pszDirect : "-");
  }
}

}  // namespace
