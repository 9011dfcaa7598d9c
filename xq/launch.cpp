#include "xq/launch.h"

#include <errno.h>

#include <cstdio>

#include "lib/cstring.h"
#include "xq/batch.h"
#include "xq/direct.h"
#include "xq/launch_jobs.h"

namespace {

// The runtime's report of a failed start: "NAME: MESSAGE" on standard error.
// The name is shown escaped, so that it cannot forge a line of its own.
void ReportStartFailure(APIRET rc, const std::string& strName, const RunSettings& settings) {
  if (settings.Verbosity < 1) return;
  std::string strShown = StrShowable(strName);
  errno = static_cast<int>(rc);
  std::perror(strShown.c_str());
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

long RunShell(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir) {
  // One process instead of two where the shell would only start a program.
  // The direct start looks programs up from the current directory: only
  // there.
  const ProcPlace place = ShellPlaceOf(cmd, PlaceOf(settings, pDir));
  if (pDir == nullptr) {
    if (std::optional<long> olStatus = StartWithoutShell(cmd.strLine, place)) return *olStatus;
  }
  long lStatus = 0;
  APIRET rc = ProcShell(cmd.strLine, place, &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, "/bin/sh", settings);
    return -1;
  }
  return lStatus;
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

long Launch(const Subcommand& cmd, const RunSettings& settings, const DirHandle* pDir) {
  switch (settings.eExecType) {
    case ExecType::Batch:
    case ExecType::SavedBatch:
      return Batch(cmd.strLine, cmd.vEnv);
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
