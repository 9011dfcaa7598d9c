#include "xq/execline.h"

#include <iostream>

#include "lib/cstring.h"
#include "xq/launch.h"
#include "xq/progress.h"

namespace {

constexpr ULONG YN_QUESTION = YN_YES | YN_NO | YN_QUIT;

std::string Question(const std::string& strCurDir, const std::string& strCommand) {
  return "(" + StrShowable(strCurDir) + ") " + StrShowable(strCommand);
}

// The progress line makes way for the line's questions and commands (a
// job's output is caught, so it stays then, unless the line is echoed),
// and comes back once the line is done or handed to a job.
class ProgressStep {
 public:
  explicit ProgressStep(const CommandRunner& runner)
      : progress_(runner.progress), fJob_(runner.CatchesOutput()) {
    progress_.LineStarts(!fJob_ || runner.settings.Verbosity >= 3);
  }
  ~ProgressStep() { progress_.LineEnds(fJob_ ? 0 : progress_.LineWeight()); }
  ProgressStep(const ProgressStep&) = delete;
  ProgressStep& operator=(const ProgressStep&) = delete;

 private:
  ProgressLine& progress_;
  const bool fJob_;
};

// The item as results name it: with its whole path, as "-c" would.
std::string ItemPath(const RunSettings& settings, const std::string& strCurDir,
                     std::string_view svItem) {
  if (settings.StdinMode() || (!svItem.empty() && svItem.front() == '/')) return std::string(svItem);
  while (svItem.size() > 2 && svItem.substr(0, 2) == "./") svItem.remove_prefix(2);
  std::string str;
  str.reserve(strCurDir.size() + 1 + svItem.size());
  str = strCurDir;
  if (svItem.empty()) return str;
  if (str.empty() || str.back() != '/') str += '/';
  str += svItem;
  return str;
}

// The line's subcommands in order, each handed to the runner once its
// question (if any) is answered yes. FALSE when a "&" subcommand was
// declined or the run ended at a question.
BOOL RunSubcommands(RenderedLine& line, const std::string& strCurDir,
                    const std::string& strItem, Dialogue& dialogue, CommandRunner& runner) {
  for (RenderedSub& sub : line.vSubs) {
    // "h=": a subcommand before this one may have been the last failure
    // allowed; nothing more is asked either.
    if (LaunchHalted(runner.settings, runner.totals)) {
      ++runner.totals.ulNotStarted;
      continue;
    }
    if (sub.cPrefix) {
      // Asked with the prompt not yet expanded: the prompt comes after a yes.
      const std::string strQuestion = Question(strCurDir, sub.Shown());
      if (!dialogue.Ask(strQuestion, YN_QUESTION)) {
        if (sub.cPrefix == '&' || dialogue.Ended() != Dialogue::End::None) return FALSE;
        continue;
      }
    }
    runner.Run(sub.Take(QueryReplace(sub, dialogue)), strItem);
  }
  return TRUE;
}

}  // namespace

const std::string* QueryReplace(const RenderedSub& sub, Dialogue& dialogue) {
  if (!sub.HasPrompt()) return nullptr;
  std::string strShown = sub.Shown();
  if (sub.cPrefix) strShown.insert(0, 1, sub.cPrefix);
  StrSayToUser("\n(" + StrShowable(strShown) + ")\n");
  // AskLine shows the prompt and the default escaped itself.
  return &dialogue.AskLine(sub.PromptText());
}

RenderNeeds LineNeeds(const RunSettings& settings) {
  RenderNeeds needs;
  needs.fShown = settings.Query || settings.Verbosity >= 3;
  needs.fWords = settings.eExecType == ExecType::Spawn;
  return needs;
}

BOOL ExecALine(RenderedLine line, Dialogue& dialogue, CommandRunner& runner,
               std::string_view svItem) {
  const RunSettings& settings = runner.settings;
  RunTotals& totals = runner.totals;
  if (dialogue.Ended() != Dialogue::End::None) return FALSE;
  if (LaunchHalted(settings, totals)) {
    totals.ulNotStarted += line.vSubs.size();
    return FALSE;
  }
  // The line's commands run in children (or go into the script): nothing
  // changes this process's directory, so its text holds for the whole line.
  const std::string& strCurDir = DosQueryCurrentDir();
  const std::string strItem = ItemPath(settings, strCurDir, svItem);
  const ProgressStep progress(runner);

  if (settings.Query) {
    const std::string strQuestion = Question(strCurDir, line.strShown);
    const ULONG ulTerse = strQuestion.size() > YN_TERSE_ABOVE ? YN_TERSE : 0;
    if (!dialogue.Ask(strQuestion, YN_QUESTION | YN_ALL | ulTerse)) return FALSE;
  } else if (settings.Verbosity >= 3) {
    std::cout << "(" << StrShowable(strCurDir) << ": " << StrShowable(runner.Echoed(line))
              << ")\n"
              << std::flush;
  }
  const BOOL fDone = RunSubcommands(line, strCurDir, strItem, dialogue, runner);
  runner.LineEnded(strItem);
  return fDone;
}
