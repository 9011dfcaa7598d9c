// The platform layer's public surface, used by programs other than xq as well.
//
// Starting the program of a simple command the way /bin/sh starts it, without
// the shell: one process per command instead of two. The caller decides that
// the shell would do nothing with the line but split it into the words given
// here; this layer gives the program what the shell would have given it.
//
// Only where the outcome is known to be the shell's: /bin/sh must be dash,
// whose rules this follows, and the program must be found and start.
// Everything else is left to the shell, which then gives its own answer (its
// message, 126 or 127, a script without "#!" run as a script); nothing has run
// when a start is left to it.
#ifndef XQ_PLATFORM_PROCESS_AS_SHELL_H
#define XQ_PLATFORM_PROCESS_AS_SHELL_H

#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/process.h"

// Starts vArgs[0] with the argument vector vArgs as dash starts the command
// of a simple command, and waits for it:
// - a name holding "/" is the program's path; any other is searched in the
//   directories of PATH in order, an empty element meaning the current
//   directory, and the first entry of that name is the program;
// - the environment is the process's own with PWD as dash exports it: kept
//   when it is an absolute path of the current directory, else replaced (or
//   added) with the current directory's path; in the order dash hands its
//   variables on (the order of its table, not the environment's);
// - when the program dies of a signal other than SIGINT and SIGPIPE, the
//   signal's description (with " (core dumped)" when it dumped core) goes to
//   standard error on a line of its own, as dash writes it.
// Returns NO_ERROR once the program has ended, its status as for ProcShell.
// Any other value (an errno) leaves the command to the shell, nothing run:
// /bin/sh is not dash; PATH is unset or holds "%" (dash's markers for
// builtins and functions); an environment entry that dash would drop or
// change (no "=", a name that is not a shell name, a name twice, IFS, OPTIND,
// PPID); a blocked signal or an ignored SIGCHLD, which dash resets for its
// children; no path for the current directory; a name that is not found or is
// not a regular file; a start that fails (no execute permission, a script
// without "#!", a missing interpreter, ...).
// The place's directory must be xq's current one; its pvEnv is added to the
// environment as the shell would export it.
APIRET ProcSpawnLikeShell(const std::vector<std::string>& vArgs, const ProcPlace& place,
                          long* plStatus);

// Starts vArgs as ProcSpawnLikeShell does, without waiting (ProcStartFile),
// in place; xq's current directory must be place's, whose path the lookup
// and PWD come from. Any error leaves the command to the shell, nothing
// started. Once the child has ended, ProcReportDeathLikeShell writes to
// hfErr what dash would have written about its end (its wait status).
APIRET ProcStartLikeShell(const std::vector<std::string>& vArgs, const ProcPlace& place,
                          pid_t* ppid);
void ProcReportDeathLikeShell(int iWaitStatus, HFILE hfErr);

// Whether /bin/sh resolves to dash (asked once per process).
bool ProcShellIsDash();

#endif
