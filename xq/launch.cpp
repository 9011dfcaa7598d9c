#include "xq/launch.h"

#include <errno.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/cstring.h"
#include "xq/batch.h"
#include "xq/standin.h"
#include "xq/journal.h"
#include "xq/launch_jobs.h"
#include "xq/message.h"

namespace {

// "xq: NAME: cannot start: MESSAGE" on standard error: xq's own voice, so
// that it does not read as the program's message. The name is shown
// escaped, so that it cannot forge a line of its own.
void ReportStartFailure(APIRET rc, const std::string& strName, const RunSettings& settings) {
  if (settings.Verbosity < 1) return;
  std::fprintf(stderr, "%s\n",
               XqMessage(strName, std::string("cannot start: ") + std::strerror(static_cast<int>(rc))).c_str());
}

ProcPlace PlaceOf(const RunSettings& settings, const DirHandle* pDir) {
  ProcPlace place(settings.ChildStdin());
  if (pDir != nullptr) place.fdDir = pDir->Descriptor();
  return place;
}

// The shell's place also hands over the command's referenced values.
ProcPlace ShellPlaceOf(const Subcommand& cmd, ProcPlace place) {
  place.pvEnv = &cmd.vEnv;
  return place;
}

long RunShell(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir,
              APIRET* prcStart) {
  // One process instead of two where the shell would only start a program.
  // The stand-in start looks programs up from the current directory: only
  // there.
  const ProcPlace place = ShellPlaceOf(cmd, PlaceOf(settings, pDir));
  if (pDir == nullptr) {
    if (std::optional<long> olStatus = StartWithoutShell(cmd.strLine, place)) return *olStatus;
  }
  long lStatus = 0;
  APIRET rc = ProcShell(cmd.strLine, place, &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, "/bin/sh", settings);
    *prcStart = rc;
    return -1;
  }
  return lStatus;
}

long SpawnWords(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir,
                APIRET* prcStart) {
  // A subcommand that expanded to no word at all has nothing to start.
  if (cmd.vWords.empty()) return 0;
  long lStatus = 0;
  APIRET rc = ProcSpawn(cmd.vWords, PlaceOf(settings, pDir), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, cmd.vWords.front(), settings);
    *prcStart = rc;
    return -1;
  }
  return lStatus;
}

// Launch, with the errno of a start that failed in *prcStart.
long LaunchTelling(const Subcommand& cmd, const Launcher& launcher, const DirHandle* pDir,
                   APIRET* prcStart) {
  const RunSettings& settings = launcher.settings;
  *prcStart = NO_ERROR;
  switch (settings.eExecType) {
    case ExecType::Batch:
    case ExecType::SavedBatch:
      return launcher.pScript->Append(cmd.strLine, cmd.vEnv);
    case ExecType::Spawn:
      return SpawnWords(cmd, settings, pDir, prcStart);
    case ExecType::Shell:
      break;
  }
  return RunShell(cmd, settings, pDir, prcStart);
}

struct timespec Now(clockid_t clock) {
  struct timespec ts {};
  clock_gettime(clock, &ts);
  return ts;
}

double SecondsBetween(const struct timespec& tsFrom, const struct timespec& tsTo) {
  return static_cast<double>(tsTo.tv_sec - tsFrom.tv_sec) +
         static_cast<double>(tsTo.tv_nsec - tsFrom.tv_nsec) / 1e9;
}

}  // namespace

std::string ShownWithValues(const std::vector<std::string>& vEnv, const std::string& strCommand) {
  std::string str;
  for (const std::string& strEntry : vEnv) {
    const size_t iEq = strEntry.find('=');
    str += strEntry.substr(0, iEq + 1);
    str += StrShellQuote(std::string_view(strEntry).substr(iEq + 1));
    str += ' ';
  }
  return str + strCommand;
}

long Launch(const Subcommand& cmd, const Launcher& launcher, const DirHandle* pDir) {
  APIRET rcStart = NO_ERROR;
  return LaunchTelling(cmd, launcher, pDir, &rcStart);
}

bool LaunchHalted(const RunSettings& settings, const RunTotals& totals) {
  return settings.ulHaltAfter != 0 && totals.ulFailedCommands >= settings.ulHaltAfter;
}

bool LaunchMayStart(const Subcommand& cmd, std::string_view svItem, const RunSettings& settings,
                    RunTotals& totals) {
  if (LaunchHalted(settings, totals)) {
    ++totals.ulNotStarted;
    return false;
  }
  // The line is made only when a resumed journal could hold it.
  if (JournalSkipsDone() && JournalRecordsDone(svItem, ShownWithValues(cmd.vEnv, cmd.strLine))) {
    ++totals.ulSkippedDone;
    return false;
  }
  return true;
}

CommandResult LaunchBegin(const Subcommand& cmd, std::string_view svItem) {
  CommandResult result;
  result.strItem = svItem;
  result.strLine = ShownWithValues(cmd.vEnv, cmd.strLine);
  result.ulSeq = JournalNextSeq();
  result.tsStart = Now(CLOCK_REALTIME);
  result.tsMonotonic = Now(CLOCK_MONOTONIC);
  return result;
}

void LaunchEnded(CommandResult& result, long lStatus, APIRET rcStart, RunTotals& totals) {
  result.dSeconds = SecondsBetween(result.tsMonotonic, Now(CLOCK_MONOTONIC));
  const ProcEnd end = ProcTakeLastEnd();
  result.lStatus = lStatus;
  result.rcStart = rcStart;
  result.fTimedOut = end.fTimedOut;
  result.iSignal = WIFSIGNALED(end.iWaitStatus) ? WTERMSIG(end.iWaitStatus) : 0;
  JournalWrite(result);
  totals.CommandEnded(result);
}

void LaunchCommand(const Subcommand& cmd, std::string_view svItem, const Launcher& launcher,
                   const DirHandle* pDir) {
  if (!LaunchMayStart(cmd, svItem, launcher.settings, launcher.totals)) return;
  CommandResult result = LaunchBegin(cmd, svItem);
  APIRET rcStart = NO_ERROR;
  const long lStatus = LaunchTelling(cmd, launcher, pDir, &rcStart);
  LaunchEnded(result, lStatus, rcStart, launcher.totals);
}

void LaunchLine(std::vector<Subcommand> vCmds, std::string_view svItem, const Launcher& launcher,
                const DirHandle* pDir) {
  if (vCmds.empty()) return;
  if (launcher.pJobs == nullptr) {
    for (const Subcommand& cmd : vCmds) LaunchCommand(cmd, svItem, launcher, pDir);
    return;
  }
  launcher.pJobs->Start(std::move(vCmds), svItem, pDir);
}

APIRET LaunchStart(const Subcommand& cmd, const RunSettings& settings, const ProcPlace& place,
                   bool fHere, pid_t* ppid, bool* pfLikeShell) {
  *ppid = 0;
  *pfLikeShell = false;
  if (settings.eExecType == ExecType::Spawn) {
    if (cmd.vWords.empty()) return NO_ERROR;
    return ProcStartSpawn(cmd.vWords, place, ppid);
  }
  const ProcPlace shellPlace = ShellPlaceOf(cmd, place);
  if (fHere && StartedWithoutShell(cmd.strLine, shellPlace, ppid)) {
    *pfLikeShell = true;
    return NO_ERROR;
  }
  return ProcStartShell(cmd.strLine, shellPlace, ppid);
}

void LaunchReportFailure(APIRET rc, const Subcommand& cmd, const RunSettings& settings) {
  const bool fDirect = settings.eExecType == ExecType::Spawn && !cmd.vWords.empty();
  ReportStartFailure(rc, fDirect ? cmd.vWords.front() : std::string("/bin/sh"), settings);
}
