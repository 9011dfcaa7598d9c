// The batch file of the batch modes ("/b", "w="): a shell script that
// collects the commands of the run, with a cd line before the first of them
// and wherever the directory changes between them, and is run once (or
// saved) at the end.
//
// Life: the script's runner (runner.h) makes the ScriptWriter before the
// walk; Append per launched subcommand; Finish at the end, after the driver
// has made the start directory current again. From its making on, every way out
// of the process (quit, a fatal error, an exception, a signal) removes the
// temporary script through the registered clean-up.
#ifndef XQ_BATCH_H
#define XQ_BATCH_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "xq/settings.h"

// A "w=" target that cannot take the script (a directory, also through
// links): the refusal's message, or "" when the name may be used. Checked
// before the walk, so that nothing is worked for a script that cannot be
// saved.
std::string BatchSaveRefusal(const RunSettings& settings);
// The script runs as one command, at the end, so what follows commands one
// by one cannot apply to its lines. Under settings that write a script:
// "+g", for there is no line to follow them; empty when not asked for.
std::string ProgressRefusal(const RunSettings& settings);
// The same for the options of long runs (a journal, "h=" or "t="), or empty.
std::string LongRunRefusal(const RunSettings& settings);
// The script of one run, made in the batch modes only (before the walk) and
// kept until the process ends. Failures end the run through ExitIfError.
class ScriptWriter {
 public:
  // Creates the script in the temporary directory.
  explicit ScriptWriter(const RunSettings& settings);
  // Closes the script if it is still open; the clean-up still removes it.
  ~ScriptWriter();
  ScriptWriter(const ScriptWriter&) = delete;
  ScriptWriter& operator=(const ScriptWriter&) = delete;

  // Appends the subcommand strLine, preceded by a cd line when the current
  // directory is not the one recorded last. It runs as in the shell mode, in
  // a "/bin/sh -c" of its own with the variables of vEnv ("NAME=value", its
  // referenced values) in its environment: what one line sets (a cd, a
  // variable, "set -e", an open quote read on) never reaches the next, and a
  // syntax error costs that command alone. Returns 0.
  long Append(const std::string& strLine, const std::vector<std::string>& vEnv = {});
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
  // when it was saved or was finished before.
  long Finish(const std::string& strStartDir);

  // The script's absolute path.
  const std::string& Path() const { return strPath_; }
  // Its open handle, -1 once it is finished.
  HFILE Handle() const { return hf_; }
  // Whether (dev, ino) is the script while it is written: the walk must
  // never hand it over, wherever it lies.
  bool IsOwnFile(dev_t dev, ino_t ino) const;

 private:
  void WriteOrDie(const std::string& strText);
  void FlushPending();
  long RunScript();
  void SaveScript();

  const RunSettings& settings_;
  std::string strPath_;
  HFILE hf_ = -1;
  dev_t devOwn_ = 0;
  ino_t inoOwn_ = 0;
  // The directory the script has last been told to change to; none before
  // the first command. The first command always gets its cd line, although
  // it usually runs in the start directory: a saved script may be run from
  // anywhere, and its first commands must not run wherever that happens to
  // be.
  std::optional<std::string> strLastDir_;
  std::string strPending_;    // lines not yet written
  uint64_t ulCommands_ = 0;  // written so far
};

#endif
