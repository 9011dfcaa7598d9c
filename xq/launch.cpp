#include "xq/launch.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/cstring.h"
#include "xq/batch.h"
#include "xq/direct.h"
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

long RunShell(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir) {
  // One process instead of two where the shell would only start a program.
  // The direct start looks programs up from the current directory: only
  // there.
  if (pDir == nullptr) {
    if (std::optional<long> olStatus = StartWithoutShell(cmd.strLine, settings.ChildStdin()))
      return *olStatus;
  }
  long lStatus = 0;
  APIRET rc = ProcShell(cmd.strLine, PlaceOf(settings, pDir), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, "/bin/sh", settings);
    return -1;
  }
  return lStatus;
}

}  // namespace

long Launch(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir) {
  switch (settings.eExecType) {
    case ExecType::Batch:
    case ExecType::SavedBatch:
      return Batch(cmd.strLine);
    case ExecType::Spawn:
    case ExecType::Shell:
      break;
  }
  if (settings.eExecType == ExecType::Spawn) return Spawn(cmd, settings, pDir);
  return RunShell(cmd, settings, pDir);
}

void LaunchLine(std::vector<Subcommand> vCmds, const RunSettings& settings, RunTotals& totals,
                const DirHandle* pDir) {
  if (vCmds.empty()) return;
  if (!settings.ParallelJobs()) {
    for (const Subcommand& cmd : vCmds) totals.CommandEnded(Launch(cmd, settings, pDir));
    return;
  }
  StartJob(std::move(vCmds), settings, totals, pDir);
}

long Spawn(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir) {
  // A subcommand that expanded to no word at all has nothing to start.
  if (cmd.vWords.empty()) return 0;
  long lStatus = 0;
  APIRET rc = ProcSpawn(cmd.vWords, PlaceOf(settings, pDir), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, cmd.vWords.front(), settings);
    return -1;
  }
  return lStatus;
}

APIRET LaunchStart(const Subcommand& cmd, const RunSettings& settings, const ProcPlace& place,
                   bool fHere, pid_t* ppid, bool* pfLikeShell) {
  *ppid = 0;
  *pfLikeShell = false;
  if (settings.eExecType == ExecType::Spawn) {
    if (cmd.vWords.empty()) return NO_ERROR;
    return ProcStartSpawn(cmd.vWords, place, ppid);
  }
  if (fHere && StartedWithoutShell(cmd.strLine, place, ppid)) {
    *pfLikeShell = true;
    return NO_ERROR;
  }
  return ProcStartShell(cmd.strLine, place, ppid);
}

void LaunchReportFailure(APIRET rc, const Subcommand& cmd, const RunSettings& settings) {
  const bool fDirect = settings.eExecType == ExecType::Spawn && !cmd.vWords.empty();
  ReportStartFailure(rc, fDirect ? cmd.vWords.front() : std::string("/bin/sh"), settings);
}
