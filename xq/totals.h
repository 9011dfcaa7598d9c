// The run's totals: the counters that change while files are worked, owned
// by the driver; the summary and the exit status read them.
#ifndef XQ_TOTALS_H
#define XQ_TOTALS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os2.h"
#include "xq/result.h"

// What the run has done so far; the summary and the exit status read it.
struct RunTotals {
  uint64_t FileCount = 0;  // files (or input lines) worked
  uint64_t SizeCount = 0;  // the sum of their sizes
  // Problems reported while the run went on (an input line skipped for a NUL
  // byte, a command not run for a value that could not stand in its place):
  // any makes the run's exit status 1.
  ULONG ulProblems = 0;
  // Commands launched (in the batch modes: written to the script), and those
  // of them that failed: exited non-zero, died of a signal, or could not be
  // started. Any failure makes the run's exit status 1.
  uint64_t ulCommands = 0;
  uint64_t ulFailedCommands = 0;
  // The batch script ran and ended with a status other than 0.
  bool fScriptFailed = false;
  // The first failed commands, for the summary's list (the journal has all).
  static constexpr size_t kFailedShown = 10;
  std::vector<CommandResult> vFailed;
  // Commands not run: recorded as done by the journal of "R=", or not
  // started once "h=" halted the run.
  uint64_t ulSkippedDone = 0;
  uint64_t ulNotStarted = 0;
  // The halt left a source unread (a pipe or a terminal may never end):
  // how many commands did not start is not known.
  bool fRestUnread = false;

  void Worked(uint64_t cbFile) {
    ++FileCount;
    SizeCount += cbFile;
  }
  void Problem() { ++ulProblems; }
  // A command has ended (LaunchEnded); one that failed makes the exit
  // status 1, and the first of them are kept for the summary.
  void CommandEnded(const CommandResult& result) {
    ++ulCommands;
    if (!result.Failed()) return;
    ++ulFailedCommands;
    if (vFailed.size() < kFailedShown) vFailed.push_back(result);
  }
  // A command counted as worked failed after all: the output it wrote was
  // lost (j=N).
  void CommandFailedAfterAll() { ++ulFailedCommands; }
  void ScriptEnded(long lStatus) { fScriptFailed = fScriptFailed || lStatus != 0; }
  int ExitStatus() const {
    return ulProblems != 0 || ulFailedCommands != 0 || fScriptFailed ? 1 : 0;
  }
};

#endif
