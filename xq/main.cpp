// The driver: the run's order from the arguments to the exit status. Every
// refusal is reported here, before the first file is touched; every way a
// run ends early goes through Refuse.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/cmdline.h"
#include "xq/dialogue.h"
#include "xq/journal.h"
#include "xq/monitor.h"
#include "xq/progress.h"
#include "xq/runner.h"
#include "xq/select.h"
#include "xq/sources.h"
#include "xq/sources_group.h"
#include "xq/start_dir.h"
#include "xq/stdin.h"
#include "xq/summary.h"
#include "xq/template.h"
#include "xq/usage.h"

namespace {

constexpr int kStatusRefused = 255;  // -1 as an exit status

// Ends a run that cannot go on: our own output, then the message, the
// clean-ups, status 255 and no summary (ErrEndRun).
[[noreturn]] void Refuse(const std::string& strMessage) {
  ProcFlushOutput();
  std::cerr << strMessage << '\n';
  ErrEndRun(kStatusRefused);
}

// The exit handler of every ordinary end (the return from main, an exit()
// below it): xq's own output must have reached its end. A write that failed
// (a full disk, /dev/full, past "ulimit -f") would otherwise leave the output
// cut short under status 0; as coreutils do, it is an error on standard
// error and status 1.
void EndAtExit() {
  const int iOutputErrno = ProcOutputError();
  if (iOutputErrno != 0) {
    std::cerr << "xq: write error on standard output";
    if (iOutputErrno > 0) std::cerr << ": " << std::strerror(iOutputErrno);
    std::cerr << '\n';
  }
  if (iOutputErrno != 0) {
    ProcFlushOutput();
    _exit(1);
  }
}

// The run's status: iStatus, unless the input ended before a question was
// answered: then nothing the question guarded has run, and a calling script
// must learn that.
int EndStatus(const Dialogue& dialogue, int iStatus) {
  return dialogue.Ended() == Dialogue::End::NoAnswer ? 1 : iStatus;
}

// A template with neither "@" nor a blank is likely a typing slip: FALSE
// when the user declines to run it (or quits).
bool ExecuteAnyway(PCSZ pszCommandLine, Dialogue& dialogue) {
  if (strchr(pszCommandLine, '@') || strchr(pszCommandLine, ' ')) return true;
  std::string strQuestion = "(";
  strQuestion += StrShowable(pszCommandLine);
  strQuestion += ") Does not appear to be a command line.\nExecute anyway?";
  return dialogue.Ask(strQuestion, YN_YES | YN_NO);
}

// Exactly one source runs.
void RunSource(const RunContext& run) {
  const RunSettings& s = run.settings;
  if (s.pszExecPath != nullptr) {
    WorkByPath(run, s.pszExecPath);
  } else if (!s.StdinMode()) {
    WorkByScan(run);
  } else {
    WorkByStdin(run);
  }
}

// The files (or items) the run will work, for the progress line: the items
// of a standard input that can be read ahead, or the files a first walk
// selects (with "+m" too: its line counts files); 0 when not known.
uint64_t ProgressTotal(const RunContext& run) {
  if (run.settings.StdinMode()) return StdinItemCount(run.settings);
  return CountSelected(run);
}

// What the driver makes for the run, kept until the process ends: a run
// that ends by an exception is refused in main, and the clean-ups must
// still reach the runner's script and jobs then, and standard error the
// progress line's buffer. The runner uses the others: it goes first.
struct RunOwners {
  RunTotals totals;
  Journal journal;
  ProgressLine progress;
  std::unique_ptr<CommandRunner> pRunner;
};

int Run(const CommandLine& cl, RunOwners& owners) {
  const RunSettings& settings = cl.settings;
  Dialogue dialogue(settings.StdinMode());
  // Declining ends the run here, before anything ran.
  if (!ExecuteAnyway(settings.pszCommandLine, dialogue)) return EndStatus(dialogue, 0);
  if (!cl.strRefusal.empty()) Refuse(cl.strRefusal);
  if (settings.Verbosity >= 5) monitor(settings);
  if (std::string str = ExclusionRefusal(settings); !str.empty()) Refuse(str);

  RunTotals& totals = owners.totals;
  owners.pRunner = NewCommandRunner(settings, totals, owners.journal, owners.progress);
  CommandRunner& runner = *owners.pRunner;
  const CommandTemplate tmpl(settings.pszCommandLine, settings.Separators);
  if (std::string str = runner.SyntaxRefusal(tmpl); !str.empty()) Refuse(str);
  if (std::string str = TemplateRefusal(tmpl, settings.pszCommandLine, settings.StdinMode());
      !str.empty())
    Refuse(str);
  if (std::string str = runner.TemplateRefusal(tmpl, settings.pszCommandLine); !str.empty())
    Refuse(str);
  const SelectionCriteria criteria(settings);
  const StartDirectory& start = DosStartDirectory();
  CheckStartDirectory(start);
  if (std::string str = runner.OptionsRefusal(); !str.empty()) Refuse(str);
  // Last of the refusals: it creates the journal.
  if (std::string str = owners.journal.Open(settings); !str.empty()) Refuse(str);
  ProcSetTimeLimit(settings.llTimeLimitMs);

  // "+m": the last group is worked where the source ended (the start
  // directory; a walk that changes directory has worked its groups).
  std::unique_ptr<FileGroup> pGroup;
  if (settings.ManyPerCommand) pGroup = NewRunGroup(runner, dialogue, tmpl);
  const RunContext run{settings, criteria, tmpl, totals, runner, dialogue, pGroup.get()};
  if (ProgressWanted(settings)) owners.progress.Begin(totals, ProgressTotal(run));
  runner.Begin();
  RunSource(run);
  if (dialogue.Ended() == Dialogue::End::None) {
    if (pGroup) pGroup->Flush();
    runner.SourceEnded();
    ReturnToStartDirectory(start);
    runner.Finish(start.strPath);
  } else {
    // Ended at a question: nothing more runs, and whatever was made for the
    // run's end goes, the script unrun.
    ErrRunCleanups();
  }
  owners.progress.End();
  Finis(settings, totals, start);
  return EndStatus(dialogue, totals.ExitStatus());
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalCleanup(ErrRunCleanups);
  atexit(EndAtExit);
  RunOwners owners;
  try {
    const CommandLine cl = ReadCommandLine(argc, argv);
    switch (cl.eAction) {
      case CommandLine::Action::Usage:
        return ShowUsage();
      case CommandLine::Action::Version:
        ShowVersion();
        return 0;
      case CommandLine::Action::Run:
        break;
    }
    return Run(cl, owners);
  } catch (const CException& e) {
    Refuse(static_cast<const char*>(e));
  } catch (const std::bad_alloc&) {
    Refuse("Out of memory");
  } catch (const std::exception& e) {
    Refuse(e.what());
  }
}
