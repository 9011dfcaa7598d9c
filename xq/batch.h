// The batch file of the batch modes ("/b", "w="): a shell script that
// collects the commands of the run, with a cd line before the first of them
// and wherever the directory changes between them, and is run once (or
// saved) at the end.
//
// Life: BatchCreate before the walk; Batch per launched subcommand (from
// Launch); ExecBatch at the end, after the driver has made the start
// directory current again. From BatchCreate on, every way out of the
// process (quit, a fatal error, an exception, a signal) removes the
// temporary script through the registered clean-up.
#ifndef XQ_BATCH_H
#define XQ_BATCH_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/os2.h"
#include "xq/settings.h"

// A "w=" target that cannot take the script (a directory, also through
// links): the refusal's message, or "" when the name may be used. Checked
// before the walk, so that nothing is worked for a script that cannot be
// saved.
std::string BatchSaveRefusal(const RunSettings& settings);
// Creates the batch file (batch modes only, before the walk). Failures end
// the run through ExitIfError.
void BatchCreate(const RunSettings& settings);
// Appends the subcommand strLine to the batch file, preceded by a cd line
// when the current directory is not the one recorded last. It runs as in
// the shell mode, in a "/bin/sh -c" of its own with the variables of vEnv
// ("NAME=value", its referenced values) in its environment: what one line
// sets (a cd, a variable, "set -e", an open quote read on) never reaches
// the next, and a syntax error costs that command alone. Write failures
// end the run through ExitIfError. Returns 0.
long Batch(const std::string& strLine, const std::vector<std::string>& vEnv = {});
// Called once after the walk, with the start directory current again:
// completes the script with a cd line back to strStartDir, closes it, then
// runs and deletes it (ExecType::Batch) or saves it under pszBatchSaveName
// (ExecType::SavedBatch): "-" writes it to standard output; a name that
// leads to a descriptor xq was given (/dev/stdout, /dev/fd/N, a link to
// one) writes it into that descriptor where it stands; any other link is
// followed to its final target, which is replaced (keeping its permission
// bits) by a rename; a final target that is neither a regular file nor a
// directory (a FIFO, a device) is written into, not replaced. The script
// counts its commands that fail and ends with status 1 when any did (at
// verbosity 1 and above saying "xq: N of M commands failed" on standard
// error). Returns the script's status (-1 when /bin/sh could not start), 0
// when it was saved or no batch file is open. Failures end the run through
// ExitIfError.
long ExecBatch(const RunSettings& settings, const std::string& strStartDir);

// The path of the script being written, or empty when there is none.
const std::string& BatchPath();
// Its open handle, -1 when there is none.
HFILE BatchHandle();

// TRUE when (dev, ino) is the temporary script being written: the walk must
// never hand it over, wherever it lies. FALSE when there is none.
BOOL BatchIsOwnFile(dev_t dev, ino_t ino);


#endif
