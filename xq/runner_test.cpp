/*
 * Checks, through a table of command lines, which refusals each way of running gives. Each case is
 * parsed by ReadCommandLine, NewCommandRunner picks the runner from the settings, and the three
 * refusal methods are compared with their whole expected messages. Begin and Run are not called,
 * so no script is made and no job starts.
 */
#include "xq/runner.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xq/cmdline.h"

namespace {

// The way the settings choose, with its refusals in the driver's order: a
// way refuses only what it cannot do, and the first refusal that applies
// wins.
TEST(CommandRunner, EachWayRefusesWhatItCannotDo) {
  // The message ends with the unclosed subcommand itself, so a case that expects it must use the
  // template echo 'x.
  const std::string strUnclosed =
      "xq: a subcommand does not close its quotes, $(, ${, backquotes or parentheses, so the "
      "shell would read on past its end: echo 'x";
  const std::string strInQuotes =
      "xq: with +m a command variable stands for a list of words and cannot stand in double "
      "quotes: echo \"@n\"";
  const std::string strScriptOnce = ": the script runs as one command, after the walk";
  // The options follow the template on the command line, one word each.
  struct Case {
    const char* pszName;
    const char* pszTemplate;
    std::vector<const char*> vOptions;
    // Each method is asked even when an earlier one has refused; empty means it has no objection.
    std::string strSyntax, strTemplate, strOptions;
  };
  // Some rows pin an order of tests. Jobs asks the base class first, so "+m" wins over "/q"; the
  // script is chosen before "j=" is looked at, so "+b j=2" makes no jobs; and "j=0" does make
  // them, as any count but 1 does.
  const Case aCases[] = {
      {"shell reads the line", "echo 'x", {}, strUnclosed, "", ""},
      {"its jobs too", "echo 'x", {"j=2"}, strUnclosed, "", ""},
      {"the script's shell too", "echo 'x", {"+b"}, strUnclosed, "", ""},
      {"no shell reads +x", "echo 'x", {"+x", "j=2"}, "", "", ""},
      {"+m in the shell's quotes", "echo \"@n\"", {"+m"}, "", strInQuotes, ""},
      {"+m glued to +x's word", "echo \"@n\"", {"+m", "+x"}, "",
       "xq: with +m a command variable stands for a list of words and cannot stand in a word "
       "together with other text: echo \"@n\"",
       ""},
      {"+m before the jobs' question", "echo \"@n\"", {"+m", "j=2", "/q"}, "", strInQuotes, ""},
      {"jobs with /q", "echo @n", {"j=3", "/q"}, "",
       "xq: j=3 cannot go with /q: questions cannot be asked of several commands at once", ""},
      {"jobs with a question", "?echo @n", {"+x", "j=0"}, "",
       "xq: j=0 cannot go with a \"?\" or \"&\" subcommand: questions cannot be asked of "
       "several commands at once",
       ""},
      {"jobs with a prompt", "echo @'Tag'", {"j=2"}, "",
       "xq: j=2 cannot go with @'prompt': questions cannot be asked of several commands at once",
       ""},
      {"one at a time asks", "?echo @'Tag'", {"/q", "+g", "h=3"}, "", "", ""},
      {"the script ignores j=", "?echo @n", {"+b", "j=2", "/q"}, "", "", ""},
      {"the script with +g", "echo @n", {"w=out", "+g"}, "",
       "xq: +g cannot go with /b or w=: the script runs as one command, at the end", ""},
      {"the script with h=", "echo @n", {"+b", "h=3"}, "", "",
       "xq: h= cannot go with +b" + strScriptOnce},
      {"a saved one too", "echo @n", {"w=out", "h=3"}, "", "",
       "xq: h= cannot go with w=" + strScriptOnce},
      {"a directory to save in, first", "echo @n", {"w=/", "h=3"}, "", "",
       "xq: w=/: is a directory; the script needs a file name"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    std::vector<char*> vArgv = {const_cast<char*>("xq"), const_cast<char*>(c.pszTemplate)};
    for (const char* psz : c.vOptions) vArgv.push_back(const_cast<char*>(psz));
    // The closing null mirrors the argv of main and is left out of the count: with two options the
    // vector holds five entries and the count is 4.
    vArgv.push_back(nullptr);
    const CommandLine cl = ReadCommandLine(static_cast<int>(vArgv.size()) - 1, vArgv.data());
    // A command line that does not parse ends the whole test here, since its settings would say
    // nothing about the runner.
    ASSERT_EQ("", cl.strRefusal);
    // The runner keeps references to these and to the settings, so they are declared before it and
    // outlive it.
    RunTotals totals;
    Journal journal;
    ProgressLine progress;
    const std::unique_ptr<CommandRunner> pRunner =
        NewCommandRunner(cl.settings, totals, journal, progress);
    const CommandTemplate tmpl(c.pszTemplate, cl.settings.Separators);
    EXPECT_EQ(c.strSyntax, pRunner->SyntaxRefusal(tmpl));
    // The raw template goes along because the "+m" message quotes it.
    EXPECT_EQ(c.strTemplate, pRunner->TemplateRefusal(tmpl, c.pszTemplate));
    EXPECT_EQ(c.strOptions, pRunner->OptionsRefusal());
  }
}

}  // namespace
