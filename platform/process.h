// The platform layer's public surface, used by programs other than xq as well.
//
// Starting child processes and waiting for them, and the clean-up when a
// signal ends the run.
//
// Every start first flushes standard output and standard error (the C and
// the C++ streams), so a command's output never overtakes xq's own. The
// children get the environment as it is (no copy is made per start), the
// caller's signal mask, SIGPIPE at its default handling, and SIGINT,
// SIGQUIT and SIGXFSZ at their default handling unless xq was started with
// them ignored (a background job of a shell without job control keeps
// SIGINT and SIGQUIT ignored, as system() does).
//
// With a controlling terminal the children stay in xq's process group, the
// terminal's job. While a child runs, xq ignores SIGINT and SIGQUIT: the
// terminal sends them to the child, and the child's fate decides. Without
// one, each child leads a process group of its own, and xq passes SIGINT
// and SIGQUIT on to it instead. A child that dies of SIGINT or SIGQUIT ends
// the run: the clean-up given to InstallSignalCleanup runs (the batch file
// removed, the terminal restored), nothing further is launched or printed, and xq ends
// by the same signal, so that a calling shell loop stops too.
//
// A signal that ends the run while children run (ProcEndBySignal) is first
// passed on to them (to their groups when they lead their own), and xq
// waits up to 2 seconds for them before it kills them. The running children
// are kept in one set, which the handlers read.
//
// No child starts once standard output is a pipe whose reader has gone
// (say "xq ... | head -2" after head has ended): every start checks first,
// also when xq has written nothing itself (the children write into the
// pipe, and one that died of SIGPIPE leaves nothing to write), and the run
// ends then by SIGPIPE (ProcEndBySignal), as a write of xq's own into it
// would end it.
//
// Children started without waiting (ProcStartShell, ProcStartSpawn) run
// side by side; the same holds for them while any runs, except that an
// interrupt that reaches xq meanwhile is also noted: no further child starts
// (EINTR) until every running one has been waited for, so that their fates
// decide before anything new begins.
#ifndef XQ_PLATFORM_PROCESS_H
#define XQ_PLATFORM_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/os2.h"

// Where a child's standard input comes from. In standard-input mode the
// items are read from xq's standard input, and a child must not eat them.
enum class ProcStdin { Inherit, DevNull };

// Flushes standard output and standard error, the C and the C++ streams:
// before a child starts, before a question waits, before the process ends,
// so that nothing written earlier comes out later. A flush of standard
// output that fails is remembered (ProcOutputError).
void ProcFlushOutput();

// Flushes standard output (the C and the C++ stream) one last time: 0 when
// everything written to it has reached it, else the errno of the first
// failed flush, or -1 when a write failed elsewhere (a flush of the stream
// itself) and its reason was not kept.
int ProcOutputError();

// Where a child runs and where its standard streams lead. The descriptors
// are the caller's and stay open; the child gets copies.
struct ProcPlace {
  ProcStdin eStdin = ProcStdin::Inherit;
  // The directory it runs in (a descriptor of it, O_PATH is enough); -1 for
  // xq's current directory. xq's own current directory never changes.
  int fdDir = -1;
  // Where its standard output and standard error go; -1 for xq's own.
  HFILE hfOut = -1;
  HFILE hfErr = -1;
  // Variables the child's environment gets beside xq's own ("NAME=value",
  // each NAME a shell name), replacing an entry of the same name; null for
  // none. Only the starts of the shell, and those in its place, give them
  // (ProcShell, ProcStartShell, process_as_shell.h's).
  const std::vector<std::string>* pvEnv = nullptr;
  // With start threads (ProcBeginStartThreads), the slot whose thread makes
  // a start without waiting; -1 for a start made by the caller itself.
  int iStartSlot = -1;

  ProcPlace() = default;
  // Implicit: most children differ from xq in their standard input only.
  ProcPlace(ProcStdin e) : eStdin(e) {}  // NOLINT(google-explicit-constructor)
};

// apszBase (null-terminated) with the entries of *pvEnv put in (replacing
// an entry of the same name, else at the end): apszBase itself when pvEnv is
// null or empty, else a vector valid until the next call.
char* const* ProcEnvironmentWith(char* const* apszBase, const std::vector<std::string>* pvEnv);

// Runs strLine through "/bin/sh -c -- LINE" in the place's directory and
// waits for it. Returns 0 once the shell has ended, with its exit status (128
// plus the signal's number when it died of a signal) in *plStatus when that
// is given; otherwise the errno of the failed start, nothing run.
APIRET ProcShell(const std::string& strLine, const ProcPlace& place, long* plStatus);

// Starts the program vArgs[0] with the argument vector vArgs and waits for
// it. A name holding "/" is a path; any other name is looked for in the
// directories of PATH only (the current directory is not searched first),
// with no extension added. Returns 0 once the program has ended (status as
// for ProcShell); otherwise the errno of the failed start: ENOENT, EACCES,
// ENOEXEC (a script without "#!"), E2BIG, EAGAIN... An empty vector is EINVAL.
APIRET ProcSpawn(const std::vector<std::string>& vArgs, const ProcPlace& place, long* plStatus);

// Start as ProcShell and ProcSpawn do, without waiting: *ppid gets the
// child, whose end ProcWaitStarted reports. Nothing starts, EINTR, while an
// interrupt noted since the running children started is pending: the caller
// then waits for every running child first (a child that died of it ends
// the run there) and starts again.
APIRET ProcStartShell(const std::string& strLine, const ProcPlace& place, pid_t* ppid);
APIRET ProcStartSpawn(const std::vector<std::string>& vArgs, const ProcPlace& place, pid_t* ppid);

// Starts that overlap. A start without waiting returns only once the new
// program has been loaded (posix_spawn's child shares the caller's memory
// until its execve), so a caller that starts every child itself starts them
// one after another. With start threads, a start whose place names a slot
// (ProcPlace::iStartSlot, 0 to cThreads-1) is handed to that slot's thread:
// ProcStartShell, ProcStartSpawn and ProcStartFile then return at once with
// *ppid = kProcStartUnderWay, and ProcWaitStartedEnd reports the child's end
// or the start's failure under the slot. A slot takes one start at a time:
// the next once its child has been reaped or its failure reported (EBUSY
// before). Everything else holds as for the caller's own starts: the
// environment, the file actions and the argument vector are copied when the
// start is handed over; interrupts, ProcEndBySignal and ProcAwaitChildren
// reach the slots' children too (a start under way is waited for first).
// The threads start only: they allocate nothing and have every signal
// blocked. Called by the thread that waits for the children, with its usual
// signal mask, which every child then gets. 0, or the errno of a thread that
// could not be made (then none is kept).
constexpr pid_t kProcStartUnderWay = -1;
APIRET ProcBeginStartThreads(ULONG cThreads);
// Ends the start threads; no start may be under way nor a slot's child
// running.
void ProcEndStartThreads();

// What ProcWaitStartedEnd reports: a child that ended (pid), or the failed
// start of a slot (pid 0, rcStart its errno, nothing run).
struct ProcStartedEnd {
  pid_t pid = 0;
  int iSlot = -1;  // the slot that started it, -1 for the caller's own start
  APIRET rcStart = NO_ERROR;
  long lStatus = 0;  // as for ProcShell
  int iWaitStatus = 0;
};
// As ProcWaitStarted, with the starts of the slots. While starts are under
// way a wait with fBlock also ends when one of them fails; ECHILD only once
// no child runs and none is being started.
APIRET ProcWaitStartedEnd(bool fBlock, ProcStartedEnd* pEnd);

// Waits for the end of a child started by ProcStartShell or ProcStartSpawn
// (any one; with fBlock false only one that has ended already) and reaps
// it: *ppid gets it, *plStatus its status as for ProcShell. A child that
// died of SIGINT or SIGQUIT ends the run as for ProcShell. ECHILD when none
// runs; EAGAIN when fBlock is false and none has ended.
// *piWaitStatus, when given, gets its wait status.
APIRET ProcWaitStarted(bool fBlock, pid_t* ppid, long* plStatus, int* piWaitStatus = nullptr);
// Starts the program at pszPath as ProcSpawnFile does, without waiting, as
// ProcStartSpawn.
APIRET ProcStartFile(PCSZ pszPath, char* const* apszArgs, char* const* apszEnv,
                     const ProcPlace& place, pid_t* ppid);

// The longest any child may run, in milliseconds: one that has run that
// long gets SIGTERM (its process group when it leads one), and SIGKILL 2
// seconds later, while xq waits for it (a waited start, ProcWaitStarted
// blocking). 0, the default, for no limit. Set before the first start.
void ProcSetTimeLimit(long long llMs);

// How the child reaped last (by a waited start or ProcWaitStarted) ended:
// its wait status, and whether it was stopped for running past the limit;
// taken once: all zero again until the next child is reaped.
struct ProcEnd {
  int iWaitStatus = 0;
  bool fTimedOut = false;
};
ProcEnd ProcTakeLastEnd();

// Waits for every running child to end and reaps it: a run that ends by a
// fatal error lets the commands it started finish. Async-signal-safe.
void ProcAwaitChildren();

// The number of processors online, at least 1.
ULONG ProcOnlineProcessors();
// How many children xq can keep running at once when it holds
// cDescriptorsEach descriptors open for each: what the limit of open files
// leaves beside the descriptors of xq's own; at least 1.
ULONG ProcChildrenRoom(ULONG cDescriptorsEach);

// Starts the program at pszPath (no search) with the null-terminated argument
// vector and environment given, and waits for it. As ProcSpawn otherwise;
// *piWaitStatus, when given, gets the child's wait status once it has ended.
APIRET ProcSpawnFile(PCSZ pszPath, char* const* apszArgs, char* const* apszEnv,
                     const ProcPlace& place, long* plStatus, int* piWaitStatus);

// Installs the handlers for SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE
// that reach xq itself (say at a question, or while a command runs): stop
// the running commands, run pfnCleanup, then end by the same signal. A
// signal that was ignored when xq started stays ignored (nohup). SIGXFSZ is
// ignored: a write past the file size limit fails with EFBIG and takes the
// usual error path. SIGCHLD is set to its default, also when it was ignored
// at start: xq must reap its children to know their statuses. Called once
// by the driver at start-up, before anything
// needs cleaning up. pfnCleanup must be async-signal-safe; it also runs when
// a child dies of SIGINT or SIGQUIT. The layer itself knows nothing to clean
// up.
void InstallSignalCleanup(void (*pfnCleanup)());

// The device and inode of an open file (the batch file, which the walk must
// never pick up). 0 or the errno of fstat.
APIRET ProcQueryFileId(HFILE hf, dev_t* pdev, ino_t* pino);

// Stops the running children (passes iSig on, SIGTERM for SIGPIPE, waits a
// short while, kills what is left), runs the clean-up given to
// InstallSignalCleanup and ends the process by iSig, its handling reset to
// the default. Falls back to _exit(128 + iSig) should the signal not end it.
[[noreturn]] void ProcEndBySignal(int iSig);

#endif
