// The shell mode's stand-in start. Most subcommands ("gzip @n", "cp @n @r.bak")
// give /bin/sh nothing to do but split the line into words and start the
// program the first word names; such a line is started without the shell,
// with exactly what the shell would have given the program. Everything else
// goes to the shell.
//
// The test works on the line as the shell would read it, values already
// quoted for their place, so it holds whatever quoting the template uses:
// anything but plain word characters, blanks and the quoting that only makes
// text literal ('...', "..." without "$" or "`", "\" before a character other
// than a line end) needs the shell.
#ifndef XQ_STANDIN_H
#define XQ_STANDIN_H

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

// The stand-in of one shell start (launch.h), which owns it.
class StandIn {
 public:
  // Runs strLine without the shell when /bin/sh would only split it into
  // words and start a program (ShellProgramWords, shell/words.h;
  // ProcSpawnLikeShell): the status the shell would have returned; 0 for a
  // line without a word, which the shell ends at once. Nothing when the
  // line is the shell's to run; then nothing has run. place as for
  // ProcShell, its directory the current one; its pvEnv the line's
  // referenced values.
  std::optional<long> StartWithoutShell(const std::string& strLine, const ProcPlace& place);
  // As StartWithoutShell, without waiting (ProcStartLikeShell), in place,
  // which must be the current directory: TRUE when started so, *ppid the
  // child (0 for a line without a word); FALSE when the line is the
  // shell's, nothing started.
  bool StartedWithoutShell(const std::string& strLine, const ProcPlace& place, pid_t* ppid);

 private:
  // Kept between starts: one costs no allocation once the longest line has
  // been seen.
  std::vector<std::string> vWords_;
};

#endif
