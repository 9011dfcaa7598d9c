// Launching one subcommand: through the shell, started directly, or appended
// to the batch file that runs (or is saved) at the end of the run.
#ifndef XQ_LAUNCH_H
#define XQ_LAUNCH_H

#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/process.h"

// One subcommand, rendered once per file by the template expansion.
struct Subcommand {
  // The line as the shell (and the batch file) will read it: values from
  // file names and input lines already quoted for their context.
  std::string strLine;
  // The words of the direct start: split at the template's own blanks only,
  // so a value never splits a word; words that expanded to nothing dropped.
  std::vector<std::string> vWords;
};

// Runs cmd the way ulExecType says. The result is not examined by the
// caller: the shell's status (-1 when it could not start), 0 or -1 for a
// direct start, 0 for a line appended to the batch file.
long Launch(const Subcommand& cmd);
// Starts cmd.vWords without the shell; reports a failed start with perror
// at Verbosity >= 1 (-1). No word: nothing starts (0).
long Spawn(const Subcommand& cmd);
// Appends cmd.strLine to the batch file (after BatchCreate), preceded by a
// cd line when the current directory is not the one recorded last. Write
// failures end the run through ExitIfError.
long Batch(const Subcommand& cmd);

// Where children's standard input comes from: /dev/null in standard-input
// mode (no specification, no "P="), whose items a child must not eat;
// inherited otherwise.
ProcStdin LaunchChildStdin();

// Creates the batch file (batch modes only, before the walk). Failures end
// the run through ExitIfError.
void BatchCreate();
// Called once after the walk, with the start directory (szCurDir) current
// again: completes and closes the batch file, then runs and deletes it
// (EXEC_BATCH) or saves it under pszBatchSaveName (EXEC_SAVEDBATCH). Does
// nothing when no batch file is open. Failures end the run through
// ExitIfError.
void ExecBatch();

#endif
