#include "xq/launch.h"

#include <errno.h>

#include <cstdio>

#include "lib/cstring.h"
#include "xq/settings.h"

namespace {

// The runtime's report of a failed start: "NAME: MESSAGE" on standard error.
// The name is shown escaped, so that it cannot forge a line of its own.
void ReportStartFailure(APIRET rc, const std::string& strName) {
  if (Verbosity < 1) return;
  std::string strShown = StrShowable(strName);
  errno = static_cast<int>(rc);
  std::perror(strShown.c_str());
}

long RunShell(const Subcommand& cmd) {
  long lStatus = 0;
  APIRET rc = ProcShell(cmd.strLine, LaunchChildStdin(), &lStatus);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, "/bin/sh");
    return -1;
  }
  return lStatus;
}

}  // namespace

ProcStdin LaunchChildStdin() {
  // As xargs does: the items are read from xq's standard input.
  return PatternCount == 0 && pszExecPath == nullptr ? ProcStdin::DevNull : ProcStdin::Inherit;
}

long Launch(const Subcommand& cmd) {
  switch (ulExecType) {
    case EXEC_SPAWN:
      return Spawn(cmd);
    case EXEC_BATCH:
    case EXEC_SAVEDBATCH:
      return Batch(cmd);
    default:
      return RunShell(cmd);
  }
}

long Spawn(const Subcommand& cmd) {
  // A subcommand that expanded to no word at all has nothing to start.
  if (cmd.vWords.empty()) return 0;
  APIRET rc = ProcSpawn(cmd.vWords, LaunchChildStdin(), nullptr);
  if (rc != NO_ERROR) {
    ReportStartFailure(rc, cmd.vWords.front());
    return -1;
  }
  return 0;
}
