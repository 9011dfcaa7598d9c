// Launching one subcommand: how it starts (through the shell or directly),
// whether it may, and how its result is taken. Every way the run's commands
// go (runner.h: one at a time, the jobs of "j=N", the script) counts its
// results here.
#ifndef XQ_LAUNCH_H
#define XQ_LAUNCH_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"
#include "platform/process.h"
#include "xq/journal.h"
#include "xq/settings.h"
#include "xq/shell/quoting.h"
#include "xq/totals.h"

// One subcommand, rendered once per file by the template expansion.
struct Subcommand {
  // The line as the shell (and the batch file) will read it: values from
  // file names and input lines as typed, or referenced (ValueForm).
  std::string strLine;
  // The words of the direct start: split at the template's own blanks only,
  // so a value never splits a word; words that expanded to nothing dropped.
  std::vector<std::string> vWords;
  // The variables the references name, "NAME=value": the shell gets them
  // in its environment (in a script, assigned before the command).
  std::vector<std::string> vEnv = {};
};

// How one subcommand starts: through the shell, with its stand-in for the
// simple commands (NewShellStart), or its words started directly ("+x",
// NewDirectStart). The run's CommandRunner (runner.h) picks one; its jobs
// ("j=N") start theirs through it too.
class CommandStart {
 public:
  virtual ~CommandStart() = default;
  // Runs cmd in the directory pDir (the current directory when null) and
  // waits for it. The result is the command's status, 0 when it worked: the
  // shell's or the program's exit status (128 plus the signal's number when
  // it died of one); -1 when it could not be started, which is reported
  // (LaunchReportFailure), its errno in *prcStart. Any other value counts as
  // a failed command (RunTotals::CommandEnded).
  virtual long Run(const Subcommand& cmd, const DirHandle* pDir, APIRET* prcStart) = 0;
  // Starts cmd in place without waiting for it: *ppid gets the child, or 0
  // when there is nothing to start (a direct start without a word). A failed
  // start is returned, not reported: EINTR and EAGAIN ask the caller to wait
  // for running children first (ProcStartShell), every other error is the
  // command's. In the shell mode a line the shell would only split into
  // words is started by the shell's stand-in (standin.h) when fHere says
  // that place's directory is the current one; *pfLikeShell then tells, and
  // the death of the child by a signal is reported as the shell would
  // (ProcReportDeathLikeShell).
  virtual APIRET Start(const Subcommand& cmd, const ProcPlace& place, bool fHere, pid_t* ppid,
                       bool* pfLikeShell) = 0;
  // The program a failed start of cmd is reported under.
  virtual std::string Program(const Subcommand& cmd) const = 0;
};

// The starts, children's standard input as the settings' ChildStdin says
// and failures reported at their Verbosity.
std::unique_ptr<CommandStart> NewShellStart(const RunSettings& settings);
std::unique_ptr<CommandStart> NewDirectStart(const RunSettings& settings);

// Runs one subcommand by start in the current directory, unless
// LaunchMayStart says no, and takes its result (LaunchEnded).
void LaunchCommand(const Subcommand& cmd, std::string_view svItem, CommandStart& start,
                   const RunSettings& settings, RunTotals& totals, Journal& journal);

// Whether a command may start now; one that may not is counted in totals:
// the journal of "R=" records it as done (ulSkippedDone), or "h=" has
// halted the run (ulNotStarted).
bool LaunchMayStart(const Subcommand& cmd, std::string_view svItem, const RunSettings& settings,
                    RunTotals& totals, const Journal& journal);
// "h=": as many commands have failed as it allows; none starts any more.
bool LaunchHalted(const RunSettings& settings, const RunTotals& totals);
// The result of cmd, which starts now: numbered by the journal, its start
// time taken.
CommandResult LaunchBegin(const Subcommand& cmd, std::string_view svItem, Journal& journal);
// The end of a command begun by LaunchBegin, with its status as
// CommandStart::Run gives it and rcStart the errno of a start that failed
// (else 0): how long it ran, how it ended (ProcTakeLastEnd), then the
// journal and the totals.
void LaunchEnded(CommandResult& result, long lStatus, APIRET rcStart, RunTotals& totals,
                 Journal& journal);

// "xq: NAME: cannot start: MESSAGE" on standard error (Verbosity >= 1) for
// a start of strProgram that failed with rc.
void LaunchReportFailure(APIRET rc, const std::string& strProgram, const RunSettings& settings);

#endif
