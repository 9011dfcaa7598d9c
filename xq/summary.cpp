#include "xq/summary.h"

#include <string.h>

#include <iostream>
#include <string>

#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/launch.h"
#include "xq/start_dir.h"

namespace {

// What happened to a failed command, as the failed list says it.
std::string FailureText(const CommandResult& result) {
  if (result.fTimedOut) return "timed out";
  if (result.rcStart != 0) return "could not start: " + DosGetMessage(result.rcStart);
  if (result.iSignal != 0) {
    const char* pszAbbrev = sigabbrev_np(result.iSignal);
    return "killed by " + (pszAbbrev ? "SIG" + std::string(pszAbbrev)
                                     : "signal " + std::to_string(result.iSignal));
  }
  return "exit " + std::to_string(result.lStatus);
}

// "xq: 3 of 120 commands failed" on standard error at verbosity 1 and above,
// after the summary: the exit status says that some failed, this how many;
// then the first of them, each with what happened. In the batch modes the
// script says it itself.
void ReportFailedCommands(const RunSettings& settings, const RunTotals& totals) {
  if (settings.Verbosity < 1 || totals.ulFailedCommands == 0) return;
  std::cerr << "xq: " << totals.ulFailedCommands << " of " << totals.ulCommands
            << " commands failed\n";
  for (const CommandResult& result : totals.vFailed)
    std::cerr << "  " << StrShowable(result.strItem) << ": " << FailureText(result) << '\n';
  if (totals.ulFailedCommands > totals.vFailed.size())
    std::cerr << "  and " << totals.ulFailedCommands - totals.vFailed.size() << " more\n";
  std::cerr << std::flush;
}

// "h=": the run stopped starting commands.
void ReportHalt(const RunSettings& settings, const RunTotals& totals) {
  if (settings.Verbosity < 1 || !LaunchHalted(settings, totals)) return;
  std::cerr << "xq: halted after " << totals.ulFailedCommands << " failed command"
            << (totals.ulFailedCommands == 1 ? "" : "s");
  if (!totals.fRestUnread) std::cerr << "; " << totals.ulNotStarted << " not started";
  std::cerr << '\n' << std::flush;
}

}  // namespace

void Finis(const RunSettings& settings, const RunTotals& totals, const StartDirectory& start) {
  ReturnToStartDirectory(start);
  if (settings.Verbosity >= 2) {
    const char* pszLabel = settings.DirsOnly ? "Directories " : "Files ";
    std::ostream& os = settings.ScriptToStdout() ? std::cerr : std::cout;
    os << "Total " << pszLabel << StrNumComma(static_cast<long long>(totals.FileCount)).c_str()
       << " Total Bytes " << StrNumComma(static_cast<long long>(totals.SizeCount)).c_str() << '\n';
    // "R=": the commands its journal records as done, not run again.
    if (totals.ulSkippedDone != 0) os << "Skipped As Done " << totals.ulSkippedDone << '\n';
    // The platform's flush keeps the reason should the output fail.
    ProcFlushOutput();
  }
  ReportFailedCommands(settings, totals);
  ReportHalt(settings, totals);
}
