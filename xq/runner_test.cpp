#include "xq/runner.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// The way the settings choose, with its refusals in the driver's order: a
// way refuses only what it cannot do, and the first refusal that applies
// wins.
TEST(CommandRunner, EachWayRefusesWhatItCannotDo) {
  const std::string strUnclosed =
      "xq: a subcommand does not close its quotes, $(, ${, backquotes or parentheses, so the "
      "shell would read on past its end: echo 'x";
  const std::string strInQuotes =
      "xq: with +m a command variable stands for a list of words and cannot stand in double "
      "quotes: echo \"@n\"";
  const std::string strScriptOnce = ": the script runs as one command, after the walk";
  struct Case {
    const char* pszName;
    ExecType eType;
    ULONG ulJobs;
    BOOL fMany;
    BOOL fQuery;
    bool fProgress;
    uint64_t ulHaltAfter;
    PCSZ pszSave;
    const char* pszTemplate;
    std::string strSyntax, strTemplate, strOptions;
  };
  const Case aCases[] = {
      {"shell reads the line", ExecType::Shell, 1, FALSE, FALSE, false, 0, nullptr, "echo 'x",
       strUnclosed, "", ""},
      {"its jobs too", ExecType::Shell, 2, FALSE, FALSE, false, 0, nullptr, "echo 'x",
       strUnclosed, "", ""},
      {"the script's shell too", ExecType::Batch, 1, FALSE, FALSE, false, 0, nullptr, "echo 'x",
       strUnclosed, "", ""},
      {"no shell reads +x", ExecType::Spawn, 2, FALSE, FALSE, false, 0, nullptr, "echo 'x", "",
       "", ""},
      {"+m in the shell's quotes", ExecType::Shell, 1, TRUE, FALSE, false, 0, nullptr,
       "echo \"@n\"", "", strInQuotes, ""},
      {"+m glued to +x's word", ExecType::Spawn, 1, TRUE, FALSE, false, 0, nullptr, "echo \"@n\"",
       "",
       "xq: with +m a command variable stands for a list of words and cannot stand in a word "
       "together with other text: echo \"@n\"",
       ""},
      {"+m before the jobs' question", ExecType::Shell, 2, TRUE, TRUE, false, 0, nullptr,
       "echo \"@n\"", "", strInQuotes, ""},
      {"jobs with /q", ExecType::Shell, 3, FALSE, TRUE, false, 0, nullptr, "echo @n", "",
       "xq: j=3 cannot go with /q: questions cannot be asked of several commands at once", ""},
      {"jobs with a question", ExecType::Spawn, 0, FALSE, FALSE, false, 0, nullptr, "?echo @n",
       "",
       "xq: j=0 cannot go with a \"?\" or \"&\" subcommand: questions cannot be asked of several "
       "commands at once",
       ""},
      {"jobs with a prompt", ExecType::Shell, 2, FALSE, FALSE, false, 0, nullptr,
       "echo @'Tag'", "",
       "xq: j=2 cannot go with @'prompt': questions cannot be asked of several commands at once",
       ""},
      {"one at a time asks", ExecType::Shell, 1, FALSE, TRUE, true, 3, nullptr, "?echo @'Tag'",
       "", "", ""},
      {"the script ignores j=", ExecType::Batch, 2, FALSE, TRUE, false, 0, nullptr, "?echo @n",
       "", "", ""},
      {"the script with +g", ExecType::SavedBatch, 1, FALSE, FALSE, true, 0, "out", "echo @n",
       "", "xq: +g cannot go with /b or w=: the script runs as one command, at the end", ""},
      {"the script with h=", ExecType::Batch, 1, FALSE, FALSE, false, 3, nullptr, "echo @n", "",
       "", "xq: h= cannot go with +b" + strScriptOnce},
      {"a saved one too", ExecType::SavedBatch, 1, FALSE, FALSE, false, 3, "out", "echo @n", "",
       "", "xq: h= cannot go with w=" + strScriptOnce},
      {"a directory to save in, first", ExecType::SavedBatch, 1, FALSE, FALSE, false, 3, "/",
       "echo @n", "", "", "xq: w=/: is a directory; the script needs a file name"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    RunSettings settings;
    settings.eExecType = c.eType;
    settings.ulJobs = c.ulJobs;
    settings.ManyPerCommand = c.fMany;
    settings.Query = c.fQuery;
    settings.fProgress = c.fProgress;
    settings.ulHaltAfter = c.ulHaltAfter;
    settings.pszBatchSaveName = c.pszSave;
    RunTotals totals;
    Journal journal;
    ProgressLine progress;
    const std::unique_ptr<CommandRunner> pRunner =
        NewCommandRunner(settings, totals, journal, progress);
    const CommandTemplate tmpl(c.pszTemplate, settings.Separators);
    EXPECT_EQ(c.strSyntax, pRunner->SyntaxRefusal(tmpl));
    EXPECT_EQ(c.strTemplate, pRunner->TemplateRefusal(tmpl, c.pszTemplate));
    EXPECT_EQ(c.strOptions, pRunner->OptionsRefusal());
  }
}

}  // namespace
