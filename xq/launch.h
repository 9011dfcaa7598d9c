// Launching one subcommand: through the shell, started directly, or appended
// to the batch file (batch.h) that runs (or is saved) at the end of the run.
#ifndef XQ_LAUNCH_H
#define XQ_LAUNCH_H

#include <string>
#include <vector>

#include "platform/os2.h"
#include "xq/settings.h"

// One subcommand, rendered once per file by the template expansion.
struct Subcommand {
  // The line as the shell (and the batch file) will read it: values from
  // file names and input lines already quoted for their context.
  std::string strLine;
  // The words of the direct start: split at the template's own blanks only,
  // so a value never splits a word; words that expanded to nothing dropped.
  std::vector<std::string> vWords;
};

// Runs cmd the way the settings' eExecType says, children's standard input
// as their ChildStdin says. The result is the command's status, 0 when it
// worked: the shell's or the program's exit status (128 plus the signal's
// number when it died of one), -1 when it could not be started, 0 for a line
// appended to the batch file (the script's status tells at the end). Any
// other value counts as a failed command (RunTotals::CommandEnded).
long Launch(const Subcommand& cmd, const RunSettings& settings);
// Starts cmd.vWords without the shell and returns its status as Launch
// does; reports a failed start with perror at Verbosity >= 1 (-1). No word:
// nothing starts (0).
long Spawn(const Subcommand& cmd, const RunSettings& settings);

#endif
