/*
 * Splits a line into words and starts its program directly, or reports that the shell must run it.
 * Both methods pass the same checks and reuse vWords_; one waits for the status, the other hands
 * back the child.
 */
#include "xq/standin.h"

#include "platform/process_as_shell.h"
#include "xq/shell/words.h"

bool StandIn::StartedWithoutShell(const std::string& strLine, const ProcPlace& place,
                                  pid_t* ppid) {
  *ppid = 0;
  // Written first, so a line without a word returns true with 0.
  if (!ShellProgramWords(strLine, &vWords_, place.pvEnv)) return false;
  if (vWords_.empty()) return true;
  if (ShellOwnsCommandWord(vWords_.front())) return false;
  return ProcStartLikeShell(vWords_, place, ppid) == NO_ERROR;
}

std::optional<long> StandIn::StartWithoutShell(const std::string& strLine, const ProcPlace& place) {
  if (!ShellProgramWords(strLine, &vWords_, place.pvEnv)) return std::nullopt;
  if (vWords_.empty()) return 0L;
  if (ShellOwnsCommandWord(vWords_.front())) return std::nullopt;
  long lStatus = 0;
  if (ProcSpawnLikeShell(vWords_, place, &lStatus) != NO_ERROR) return std::nullopt;
  return lStatus;
}
