#include "xq/execline.h"

#include <iostream>
#include <utility>
#include <vector>

#include "lib/cstring.h"
#include "xq/launch.h"
#include "xq/launch_jobs.h"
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
  ProgressStep(const RunSettings& settings, bool fJob) : fJob_(fJob) {
    ProgressLineStarts(!fJob_ || settings.Verbosity >= 3);
  }
  ~ProgressStep() { ProgressLineEnds(fJob_ ? 0 : ProgressLineWeight()); }
  ProgressStep(const ProgressStep&) = delete;
  ProgressStep& operator=(const ProgressStep&) = delete;

 private:
  const bool fJob_;
};

// The item as results name it: with its whole path, as "-c" would.
std::string ItemPath(const RunSettings& settings, const std::string& strCurDir,
                     std::string_view svItem) {
  if (settings.StdinMode() || (!svItem.empty() && svItem.front() == '/')) return std::string(svItem);
  while (svItem.size() > 2 && svItem.substr(0, 2) == "./") svItem.remove_prefix(2);
  std::string str = strCurDir;
  if (svItem.empty()) return str;
  if (str.empty() || str.back() != '/') str += '/';
  str += svItem;
  return str;
}

// The line as "v=3" echoes it: as the shell gets it, or with "+x" the words
// the program gets (no shell reads references there).
std::string Echoed(const RunSettings& settings, const RenderedLine& line) {
  if (settings.eExecType != ExecType::Spawn) return line.strShown;
  std::string str;
  for (const RenderedSub& sub : line.vSubs) {
    if (!str.empty()) str += "; ";
    if (sub.cPrefix) str += sub.cPrefix;
    str += sub.ShownWords();
  }
  return str;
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

BOOL ExecALine(const RenderedLine& line, Dialogue& dialogue, const Launcher& launcher,
               std::string_view svItem) {
  const RunSettings& settings = launcher.settings;
  RunTotals& totals = launcher.totals;
  if (dialogue.Ended() != Dialogue::End::None) return FALSE;
  if (LaunchHalted(settings, totals)) {
    totals.ulNotStarted += line.vSubs.size();
    return FALSE;
  }
  const std::string strCurDir = DosQueryCurrentDir();
  const std::string strItem = ItemPath(settings, strCurDir, svItem);
  const ProgressStep progress(settings, launcher.pJobs != nullptr);

  if (settings.Query) {
    const std::string strQuestion = Question(strCurDir, line.strShown);
    const ULONG ulTerse = strQuestion.size() > YN_TERSE_ABOVE ? YN_TERSE : 0;
    if (!dialogue.Ask(strQuestion, YN_QUESTION | YN_ALL | ulTerse)) return FALSE;
  } else if (settings.Verbosity >= 3) {
    std::cout << "(" << StrShowable(strCurDir) << ": " << StrShowable(Echoed(settings, line))
              << ")\n"
              << std::flush;
  }

  if (launcher.pJobs != nullptr) {
    // No question can be asked here (refused with "j="): the line's
    // subcommands run as one job, in order.
    std::vector<Subcommand> vCmds;
    vCmds.reserve(line.vSubs.size());
    for (const RenderedSub& sub : line.vSubs) vCmds.push_back(sub.Finish(nullptr));
    if (!vCmds.empty()) launcher.pJobs->Start(std::move(vCmds), strItem, nullptr);
    return TRUE;
  }

  for (const RenderedSub& sub : line.vSubs) {
    // "h=": a subcommand before this one may have been the last failure
    // allowed; nothing more is asked either.
    if (LaunchHalted(settings, totals)) {
      ++totals.ulNotStarted;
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
    LaunchCommand(sub.Finish(QueryReplace(sub, dialogue)), strItem, launcher);
  }
  return TRUE;
}
