#include "xq/launch.h"

#include <errno.h>

#include <cstdio>

#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/batch.h"
#include "xq/direct.h"

namespace {

// The runtime's report of a failed start: "NAME: MESSAGE" on standard error.
// The name is shown escaped, so that it cannot forge a line of its own.
void ReportStartFailure(APIRET rc, const std::string& strName, const RunSettings& settings) {
  if (settings.Verbosity < 1) return;
  std::string strShown = StrShowable(strName);
  errno = static_cast<int>(rc);
  std::perror(strShown.c_str());
}

long RunShell(const Subcommand& cmd, const RunSettings& settings) {
  // One process instead of two where the shell would only start a program.
  if (std::optional<long> olStatus = StartWithoutShell(cmd.strLine, settings.ChildStdin()))
    return *olStatus;
  long lStatus = 0;
  APIRET rc = ProcShell(cmd.strLine, settings.ChildStdin(), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, "/bin/sh", settings);
    return -1;
  }
  return lStatus;
}

}  // namespace

long Launch(const Subcommand& cmd, const RunSettings& settings) {
  switch (settings.eExecType) {
    case ExecType::Spawn:
      return Spawn(cmd, settings);
    case ExecType::Batch:
    case ExecType::SavedBatch:
      return Batch(cmd.strLine);
    case ExecType::Shell:
      break;
  }
  return RunShell(cmd, settings);
}

long Spawn(const Subcommand& cmd, const RunSettings& settings) {
  // A subcommand that expanded to no word at all has nothing to start.
  if (cmd.vWords.empty()) return 0;
  long lStatus = 0;
  APIRET rc = ProcSpawn(cmd.vWords, settings.ChildStdin(), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, cmd.vWords.front(), settings);
    return -1;
  }
  return lStatus;
}
