// Launching one subcommand: through the shell, started directly, or appended
// to the batch file that runs (or is saved) at the end of the run.
#ifndef XQ_LAUNCH_H
#define XQ_LAUNCH_H

#include <string>
#include <vector>

#include "platform/os2.h"

// One subcommand, rendered once per file by the template expansion.
struct Subcommand {
  // The line as the shell (and the batch file) will read it: values from
  // file names and input lines already quoted for their context.
  std::string strLine;
  // The words of the direct start: split at the template's own blanks only,
  // so a value never splits a word; words that expanded to nothing dropped.
  std::vector<std::string> vWords;
};

// Runs pszCommand the way ulExecType says. The result is not examined by
// the caller: the shell's status, 0 or -1 for a direct start, 0 for a line
// appended to the batch file.
long Launch(const Subcommand& cmd);
long Spawn(const Subcommand& cmd);
long Batch(const Subcommand& cmd);

// Creates the batch file (batch modes only, before the walk). Failures end
// the run through ExitIfError.
void BatchCreate();
// Completes, closes and runs-and-deletes or saves the batch file.
void ExecBatch();

#endif
