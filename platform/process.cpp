#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>


namespace {

// The signals that end the run with a clean-up when they reach xq itself.
// SIGQUIT is among them although it is no polite request: ^\ at a question
// must not leave the terminal raw or the batch file behind either.
constexpr int aiCleanupSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// How long a command stopped by a signal that ends the run gets to end on
// its own before it is killed.
constexpr long kStopGraceMs = 2000;

struct SpawnSetup {
  bool fReady = false;
  bool fIntIgnoredAtStart = false;
  bool fQuitIgnoredAtStart = false;
  // Children lead process groups of their own (see HasControllingTerminal).
  bool fOwnGroups = false;
  sigset_t sigDefault;  // the signals every child gets at their default handling
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t faNullStdin;
};
SpawnSetup g_setup;

// What must run on every way out by a signal, given by the driver.
void (*pfnSignalCleanup)() = nullptr;

// The children running now. Changed only with the clean-up signals blocked,
// so that a handler always finds it whole; a child stays in it until it has
// been reaped, so that its pid (and process group) cannot have been reused.
std::vector<pid_t> g_vChildren;

// Starts that overlap (ProcBeginStartThreads): each slot has a thread of its
// own that makes the starts ordered in it, so that the caller goes on while
// a new program loads (posix_spawn returns only once the child has called
// execve). The thread only starts: it allocates nothing, has every signal
// blocked, and never touches g_vChildren; the main thread orders, waits and
// reaps, and the handlers, which run on the main thread, read the slots.
enum StartState : int {
  kSlotIdle,      // free for an order
  kSlotOrdered,   // the order is written; its thread has not taken it yet
  kSlotSpawning,  // its thread is inside posix_spawn
  kSlotRunning,   // the child runs (pid), until the main thread reaps it
  kSlotFailed,    // the start failed (rcStart), until the main thread takes it
  kSlotQuit,      // its thread is to end
};

struct StartSlot {
  std::atomic<int> iState{kSlotIdle};
  std::atomic<pid_t> pid{0};
  APIRET rcStart = NO_ERROR;
  bool fWatched = false;  // main thread: under the time limit (Watch) since it started
  // The order: written by the main thread before kSlotOrdered, read by the
  // slot's thread after it. The buffers keep their room between orders.
  bool fSearchPath = false;
  std::string strStrings;  // program, arguments and environment, each ended by NUL
  std::vector<char*> vpszArgs;
  std::vector<char*> vpszEnv;
  posix_spawn_file_actions_t fa;
  bool fActions = false;  // fa holds actions (else none are given)
  pthread_t thread{};
  bool fThread = false;
};

// A slot's state is a futex: a thread that waits for it sleeps at once
// (std::atomic's wait spins and yields first, which costs a shared
// machine's cores what the children need).
static_assert(sizeof(std::atomic<int>) == sizeof(int));
void SleepWhile(std::atomic<int>& aiState, int iSeen) {
  syscall(SYS_futex, reinterpret_cast<int*>(&aiState), FUTEX_WAIT_PRIVATE, iSeen, nullptr,
          nullptr, 0);
}
void WakeAll(std::atomic<int>& aiState) {
  syscall(SYS_futex, reinterpret_cast<int*>(&aiState), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
          nullptr, 0);
}

std::unique_ptr<StartSlot[]> g_aSlots;
std::atomic<ULONG> g_cSlots{0};
// The attributes of the slots' starts: those of every start, with the mask
// the main thread had when the threads began, which every child gets.
posix_spawnattr_t g_attrSlots;
pid_t g_tidMain = 0;

bool IgnoredNow(int iSig) {
  struct sigaction sa {};
  return sigaction(iSig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

// With a controlling terminal the children stay in xq's process group: the
// terminal's job control (^C, ^Z, a hangup, reading in the background) then
// treats xq and the command as one job, as the user expects. Without one,
// no terminal signals a job, so each child gets a process group of its own,
// and a stop sent to xq reaches the whole command (a script's current
// command too, not only its shell).
bool HasControllingTerminal() {
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int iSig : aiCleanupSignals) sigaddset(&set, iSig);
  return set;
}

// Blocks the signals of a set on the calling thread for as long as it
// lives; the mask before is kept (for the children).
class BlockSignals {
 public:
  explicit BlockSignals(const sigset_t& set) : set_(set) {
    pthread_sigmask(SIG_BLOCK, &set_, &sigOld_);
  }
  ~BlockSignals() { pthread_sigmask(SIG_SETMASK, &sigOld_, nullptr); }
  BlockSignals(const BlockSignals&) = delete;
  BlockSignals& operator=(const BlockSignals&) = delete;
  const sigset_t& Set() const { return set_; }
  const sigset_t& Old() const { return sigOld_; }

 private:
  const sigset_t set_;
  sigset_t sigOld_;
};

// The clean-up signals, while a handler would find the set of children
// half changed.
class BlockCleanupSignals : public BlockSignals {
 public:
  BlockCleanupSignals() : BlockSignals(CleanupSignalSet()) {}
};

void Forget(pid_t pid) {
  for (size_t i = 0; i < g_vChildren.size(); ++i) {
    if (g_vChildren[i] == pid) {
      g_vChildren.erase(g_vChildren.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Sends iSig to a child: to its process group when it leads one.
void SignalChild(pid_t pid, int iSig) {
  if (g_setup.fOwnGroups)
    killpg(pid, iSig);
  else
    kill(pid, iSig);
}

long long NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PauseBriefly() {
  struct timespec tsPause = {0, 10 * 1000 * 1000};
  nanosleep(&tsPause, nullptr);
}

// The time limit of every child (ProcSetTimeLimit): each running child is
// watched through a descriptor of its own (pidfd), so that a wait can sleep
// until the first child ends or the first deadline passes, never polling.
// Only the main flow touches it; the handlers read g_vChildren alone.
long long g_llTimeLimitMs = 0;

struct Watched {
  pid_t pid = 0;
  int fdPid = -1;
  long long llDeadline = 0;  // monotonic ms; past it the child is stopped
  int iStage = 0;            // 0 running, 1 SIGTERM sent, 2 SIGKILL sent
};
std::vector<Watched> g_vWatched;

// How the child reaped last ended (ProcTakeLastEnd).
ProcEnd g_lastEnd;

void Watch(pid_t pid) {
  if (g_llTimeLimitMs <= 0) return;
  Watched w;
  w.pid = pid;
  // Close-on-exec by itself. Called through syscall(): glibc's wrapper is
  // declared without C linkage for C++ in some releases.
  w.fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  w.llDeadline = NowMs() + g_llTimeLimitMs;
  g_vWatched.push_back(w);
}

// Drops the child from the watch; TRUE when it was stopped for its time.
bool Unwatch(pid_t pid) {
  for (size_t i = 0; i < g_vWatched.size(); ++i) {
    if (g_vWatched[i].pid != pid) continue;
    const bool fTimedOut = g_vWatched[i].iStage > 0;
    if (g_vWatched[i].fdPid >= 0) close(g_vWatched[i].fdPid);
    g_vWatched.erase(g_vWatched.begin() + static_cast<std::ptrdiff_t>(i));
    return fTimedOut;
  }
  return false;
}

// A child past its deadline gets SIGTERM, and SIGKILL once the grace after
// that has passed too.
void StopOverdue(long long llNow) {
  for (Watched& w : g_vWatched) {
    if (w.iStage >= 2 || llNow < w.llDeadline) continue;
    SignalChild(w.pid, w.iStage == 0 ? SIGTERM : SIGKILL);
    ++w.iStage;
    w.llDeadline = w.iStage == 1 ? llNow + kStopGraceMs : std::numeric_limits<long long>::max();
  }
}

// Sleeps until one of the watched children given (pid, or any with 0) has
// ended, stopping those that run past their time meanwhile. Returns at
// FALSE at once without a time limit or when none of them is watched (no
// descriptor to wait on); the caller's own wait then does the rest.
bool AwaitWithinLimit(pid_t pid) {
  std::vector<struct pollfd> vfd;
  for (;;) {
    vfd.clear();
    long long llFirst = std::numeric_limits<long long>::max();
    for (const Watched& w : g_vWatched) {
      if ((pid != 0 && w.pid != pid) || w.fdPid < 0) continue;
      vfd.push_back({w.fdPid, POLLIN, 0});
      llFirst = std::min(llFirst, w.llDeadline);
    }
    if (vfd.empty()) return false;
    const long long llNow = NowMs();
    if (llNow >= llFirst) {
      StopOverdue(llNow);
      continue;
    }
    const long long llWait = llFirst - llNow;
    const int iTimeout = llWait > INT32_MAX ? -1 : static_cast<int>(llWait);
    const int cReady = poll(vfd.data(), vfd.size(), iTimeout);
    if (cReady > 0) return true;
    if (cReady < 0 && errno != EINTR) return false;
  }
}

// Waits until the deadline for the child, and for what it started in its
// process group when it leads one (xq adopts those that lose their parent,
// see StopChildren), reaping them; kills what is left then.
void AwaitStopped(pid_t pid, long long llDeadline) {
  // Any child of xq in the child's group, or the child itself.
  const pid_t pidWait = g_setup.fOwnGroups ? -pid : pid;
  int iStatus = 0;
  for (;;) {
    pid_t pidDone = waitpid(pidWait, &iStatus, WNOHANG);
    if (pidDone < 0 && errno == EINTR) continue;
    if (pidDone < 0) return;  // none left
    if (pidDone > 0) continue;
    if (NowMs() >= llDeadline) break;
    PauseBriefly();
  }
  SignalChild(pid, SIGKILL);
  while (waitpid(pidWait, &iStatus, 0) > 0 || errno == EINTR) {
  }
}

// Async-signal-safe. Calls fn with every child a slot's thread started
// that has not been reaped yet.
template <typename Fn>
void ForEachSlotChild(Fn fn) {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    const pid_t pid = g_aSlots[i].pid.load();
    if (pid > 0) fn(pid);
  }
}

// Async-signal-safe. Ends the slots' starting: an order not yet taken is
// dropped, and a start under way is waited for, so that its child is known
// when this returns.
void StopStarts() {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    StartSlot& slot = g_aSlots[i];
    int iOrdered = kSlotOrdered;
    slot.iState.compare_exchange_strong(iOrdered, kSlotIdle);
    while (slot.iState.load() == kSlotSpawning) {
      struct timespec tsPause = {0, 1000 * 1000};
      nanosleep(&tsPause, nullptr);
    }
  }
}

// Async-signal-safe. Passes iSig on to every running child, waits for them
// until kStopGraceMs have passed, kills those still running, and reaps
// them all.
void StopChildren(int iSig) {
  StopStarts();
  bool fAny = !g_vChildren.empty();
  ForEachSlotChild([&](pid_t) { fAny = true; });
  if (!fAny) return;
  // What a stopped shell leaves behind in its group is adopted by xq, so
  // that it can be waited for and its end be known (an orphan's zombie
  // would otherwise stay in the group for as long as init leaves it).
  if (g_setup.fOwnGroups) prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (pid_t pid : g_vChildren) SignalChild(pid, iSig);
  ForEachSlotChild([&](pid_t pid) { SignalChild(pid, iSig); });
  const long long llDeadline = NowMs() + kStopGraceMs;
  for (pid_t pid : g_vChildren) AwaitStopped(pid, llDeadline);
  ForEachSlotChild([&](pid_t pid) { AwaitStopped(pid, llDeadline); });
  g_vChildren.clear();
  for (ULONG i = 0; i < g_cSlots.load(); ++i) g_aSlots[i].pid = 0;
}

// While a child of a process group of its own runs, SIGINT and SIGQUIT sent
// to xq go on to it (no terminal sends them to its group), and its fate
// decides, as it does at a terminal.
extern "C" void PassOnInterrupt(int iSig) {
  int iErrno = errno;
  for (pid_t pid : g_vChildren) SignalChild(pid, iSig);
  ForEachSlotChild([&](pid_t pid) { SignalChild(pid, iSig); });
  errno = iErrno;
}

// An interrupt that reached xq while children started without waiting ran
// (ProcStartShell, ProcStartSpawn): no further child starts until they have
// all been waited for. Cleared when the last of them has been reaped.
// Atomic: a slot's thread reads it after each start.
std::atomic<int> g_iNotedInterrupt{0};

extern "C" void NoteInterrupt(int iSig) { g_iNotedInterrupt = iSig; }

// Noted first: a slot's thread that records its child after the pass-on
// read the slots then sees the note and passes the interrupt on itself.
extern "C" void PassOnAndNoteInterrupt(int iSig) {
  g_iNotedInterrupt = iSig;
  PassOnInterrupt(iSig);
}

// The attributes every start gives its child; the mask is set per start.
void InitSpawnAttributes(const SpawnSetup& setup, posix_spawnattr_t* pattr) {
  posix_spawnattr_init(pattr);
  posix_spawnattr_setsigdefault(pattr, &setup.sigDefault);
  short sFlags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (setup.fOwnGroups) {
    sFlags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(pattr, 0);
  }
  posix_spawnattr_setflags(pattr, sFlags);
}

// Made once, before xq changes any disposition of its own, so that what a
// child gets depends on how xq was started, not on what xq does meanwhile.
SpawnSetup& Setup() {
  if (g_setup.fReady) return g_setup;
  g_setup.fIntIgnoredAtStart = IgnoredNow(SIGINT);
  g_setup.fQuitIgnoredAtStart = IgnoredNow(SIGQUIT);
  g_setup.fOwnGroups = !HasControllingTerminal();
  sigset_t sigDefault;
  sigemptyset(&sigDefault);
  sigaddset(&sigDefault, SIGPIPE);
  if (!g_setup.fIntIgnoredAtStart) sigaddset(&sigDefault, SIGINT);
  if (!g_setup.fQuitIgnoredAtStart) sigaddset(&sigDefault, SIGQUIT);
  if (!IgnoredNow(SIGXFSZ)) sigaddset(&sigDefault, SIGXFSZ);
  g_setup.sigDefault = sigDefault;
  InitSpawnAttributes(g_setup, &g_setup.attr);
  // The child opens /dev/null itself: nothing stays open in xq for it.
  posix_spawn_file_actions_init(&g_setup.faNullStdin);
  posix_spawn_file_actions_addopen(&g_setup.faNullStdin, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  g_setup.fReady = true;
  return g_setup;
}


// Leaves SIGINT and SIGQUIT to the child for as long as it lives: ignored
// when the terminal sends them to the child's group (xq's own), passed on
// when the child leads a group of its own, ignored still when xq was
// started with them ignored.
// With fNote (children started without waiting, while xq goes on) the
// interrupt is also noted instead of ignored.
class LeaveInterruptsToChild {
 public:
  LeaveInterruptsToChild(const SpawnSetup& setup, bool fNote) {
    Set(SIGINT, setup.fIntIgnoredAtStart, setup.fOwnGroups, fNote, &saOldInt_);
    Set(SIGQUIT, setup.fQuitIgnoredAtStart, setup.fOwnGroups, fNote, &saOldQuit_);
  }
  ~LeaveInterruptsToChild() {
    sigaction(SIGINT, &saOldInt_, nullptr);
    sigaction(SIGQUIT, &saOldQuit_, nullptr);
  }
  LeaveInterruptsToChild(const LeaveInterruptsToChild&) = delete;
  LeaveInterruptsToChild& operator=(const LeaveInterruptsToChild&) = delete;

 private:
  static void Set(int iSig, bool fIgnoredAtStart, bool fOwnGroups, bool fNote,
                  struct sigaction* psaOld) {
    struct sigaction sa {};
    if (fIgnoredAtStart)
      sa.sa_handler = SIG_IGN;
    else if (fOwnGroups)
      sa.sa_handler = fNote ? PassOnAndNoteInterrupt : PassOnInterrupt;
    else
      sa.sa_handler = fNote ? NoteInterrupt : SIG_IGN;
    // The handler reads the set of children, which changes with the
    // clean-up signals blocked.
    sa.sa_mask = CleanupSignalSet();
    sa.sa_flags = SA_RESTART;
    sigaction(iSig, &sa, psaOld);
  }

  struct sigaction saOldInt_ {};
  struct sigaction saOldQuit_ {};
};

// Starts the child and records it in the set of running children; called
// with the clean-up signals blocked, so that a handler finds the child once
// they are let through. The child gets the caller's mask (sigOld).
APIRET StartChild(PCSZ pszProgram, char* const* apszArgs, char* const* apszEnv, bool fSearchPath,
                  const posix_spawn_file_actions_t* pfa, SpawnSetup& setup,
                  const sigset_t& sigOld, pid_t* ppid) {
  posix_spawnattr_setsigmask(&setup.attr, &sigOld);
  int rc = fSearchPath ? posix_spawnp(ppid, pszProgram, pfa, &setup.attr, apszArgs, apszEnv)
                       : posix_spawn(ppid, pszProgram, pfa, &setup.attr, apszArgs, apszEnv);
  if (rc != 0) return static_cast<APIRET>(rc);
  g_vChildren.push_back(*ppid);
  Watch(*ppid);
  return NO_ERROR;
}

// Called with the clean-up signals blocked, right after the start. An
// interrupt from the terminal that came while the child was being started
// may have missed it, and ignoring it now would drop it: it is passed on (a
// child that got it too gets it twice). A child of its own group gets it
// through PassOnInterrupt once it is let through.
void PassOnPendingInterrupts(pid_t pid, const SpawnSetup& setup) {
  if (setup.fOwnGroups) return;
  sigset_t set;
  sigpending(&set);
  for (int iSig : {SIGINT, SIGQUIT}) {
    if (sigismember(&set, iSig) == 1) kill(pid, iSig);
  }
}

// Waits until the child has ended, leaving it unreaped: until it is reaped
// a handler may still signal it (or its group) safely.
APIRET AwaitExit(pid_t pid) {
  AwaitWithinLimit(pid);
  siginfo_t info {};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return static_cast<APIRET>(errno);
  }
  return NO_ERROR;
}

// Frees the slot whose thread started pid, once it has been reaped.
void ForgetSlotChild(pid_t pid) {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    StartSlot& slot = g_aSlots[i];
    if (slot.pid.load() != pid) continue;
    slot.pid = 0;
    slot.iState = kSlotIdle;
    return;
  }
}

// Reaps the child and drops it from the set in one step.
APIRET Reap(pid_t pid, int* piWaitStatus) {
  BlockCleanupSignals block;
  APIRET rc = NO_ERROR;
  while (waitpid(pid, piWaitStatus, 0) < 0) {
    if (errno != EINTR) {
      rc = static_cast<APIRET>(errno);
      break;
    }
  }
  Forget(pid);
  ForgetSlotChild(pid);
  g_lastEnd.fTimedOut = Unwatch(pid);
  g_lastEnd.iWaitStatus = piWaitStatus != nullptr ? *piWaitStatus : 0;
  return rc;
}

// The file actions of one start: none, the shared one that gives standard
// input /dev/null, or, for a place of its own, one made for this start.
class PlaceActions {
 public:
  PlaceActions(const ProcPlace& place, const SpawnSetup& setup) {
    const bool fNullStdin = place.eStdin == ProcStdin::DevNull;
    if (place.fdDir < 0 && place.hfOut < 0 && place.hfErr < 0) {
      pfa_ = fNullStdin ? &setup.faNullStdin : nullptr;
      return;
    }
    posix_spawn_file_actions_init(&fa_);
    fOwn_ = true;
    pfa_ = &fa_;
    Add(place, &fa_);
  }
  // The actions of a place (to an initialised, empty set).
  static void Add(const ProcPlace& place, posix_spawn_file_actions_t* pfa) {
    if (place.eStdin == ProcStdin::DevNull)
      posix_spawn_file_actions_addopen(pfa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (place.hfOut >= 0) posix_spawn_file_actions_adddup2(pfa, place.hfOut, STDOUT_FILENO);
    if (place.hfErr >= 0) posix_spawn_file_actions_adddup2(pfa, place.hfErr, STDERR_FILENO);
    // Last: a relative /dev/null would not care, but the order keeps the
    // opens independent of the directory.
    if (place.fdDir >= 0) posix_spawn_file_actions_addfchdir_np(pfa, place.fdDir);
  }
  ~PlaceActions() {
    if (fOwn_) posix_spawn_file_actions_destroy(&fa_);
  }
  PlaceActions(const PlaceActions&) = delete;
  PlaceActions& operator=(const PlaceActions&) = delete;
  const posix_spawn_file_actions_t* Get() const { return pfa_; }

 private:
  posix_spawn_file_actions_t fa_;
  bool fOwn_ = false;
  const posix_spawn_file_actions_t* pfa_ = nullptr;
};

// The status of an ended child as the callers report it; a death by SIGINT
// or SIGQUIT ends the run.
APIRET TakeStatus(int iWaitStatus, long* plStatus) {
  if (WIFSIGNALED(iWaitStatus)) {
    int iSig = WTERMSIG(iWaitStatus);
    if (iSig == SIGINT || iSig == SIGQUIT) ProcEndBySignal(iSig);
    if (plStatus) *plStatus = 128 + iSig;
  } else if (plStatus) {
    *plStatus = WEXITSTATUS(iWaitStatus);
  }
  return NO_ERROR;
}

// Standard output is a pipe (asked once: it stays the same descriptor for
// the whole run), the one kind of output whose reader can go away.
bool OutputIsPipe() {
  static const bool fPipe = [] {
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
  }();
  return fPipe;
}

// The reader of standard output has gone (the pipe's read end is closed:
// Linux reports POLLERR on the write end), even though nothing was written
// to find out: the commands write into the pipe themselves, and a command
// that died of SIGPIPE leaves xq nothing to write.
bool OutputReaderGone() {
  if (!OutputIsPipe()) return false;
  struct pollfd pfd = {STDOUT_FILENO, 0, 0};
  return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLERR) != 0;
}

// Nothing starts to write into a pipe nobody reads: the run ends as xq's
// own write into it would end it, by SIGPIPE.
void EndIfOutputReaderGone() {
  if (OutputReaderGone()) ProcEndBySignal(SIGPIPE);
}

APIRET RunAndWait(PCSZ pszProgram, char* const* apszArgs, char* const* apszEnv, bool fSearchPath,
                  const ProcPlace& place, long* plStatus, int* piWaitStatus = nullptr) {
  SpawnSetup& setup = Setup();
  ProcFlushOutput();
  EndIfOutputReaderGone();
  const PlaceActions actions(place, setup);
  std::optional<LeaveInterruptsToChild> leave;
  pid_t pid = 0;
  {
    BlockCleanupSignals block;
    APIRET rc = StartChild(pszProgram, apszArgs, apszEnv, fSearchPath, actions.Get(), setup,
                           block.Old(), &pid);
    if (rc != NO_ERROR) return rc;
    PassOnPendingInterrupts(pid, setup);
    leave.emplace(setup, false);
  }
  APIRET rc = AwaitExit(pid);
  leave.reset();
  int iWaitStatus = 0;
  APIRET rcReap = Reap(pid, &iWaitStatus);
  if (rc == NO_ERROR) rc = rcReap;
  if (rc != NO_ERROR) return rc;
  if (piWaitStatus) *piWaitStatus = iWaitStatus;
  return TakeStatus(iWaitStatus, plStatus);
}

// The children started without waiting that have not been reaped yet, and
// the handling of interrupts that holds while there are any.
size_t g_cStarted = 0;
std::optional<LeaveInterruptsToChild> g_leaveToStarted;

// Wakes the main thread's wait (AwaitSlotOrChild), which has SIGCHLD
// blocked while it looks; at any other time SIGCHLD's default handling
// drops it.
void WakeMainThread() { syscall(SYS_tgkill, getpid(), g_tidMain, SIGCHLD); }

// A slot's thread: takes each order, starts it, and tells the main thread.
void* StartOrders(void* pvSlot) {
  StartSlot& slot = *static_cast<StartSlot*>(pvSlot);
  for (;;) {
    int iState = slot.iState.load();
    if (iState == kSlotQuit) return nullptr;
    if (iState != kSlotOrdered) {
      SleepWhile(slot.iState, iState);
      continue;
    }
    // A stop may drop the order meanwhile (StopStarts).
    if (!slot.iState.compare_exchange_strong(iState, kSlotSpawning)) continue;
    pid_t pid = 0;
    const char* pszProgram = slot.strStrings.data();
    char* const* apszArgs = slot.vpszArgs.data();
    char* const* apszEnv = slot.vpszEnv.data();
    const posix_spawn_file_actions_t* pfa = slot.fActions ? &slot.fa : nullptr;
    const int rc = slot.fSearchPath
                       ? posix_spawnp(&pid, pszProgram, pfa, &g_attrSlots, apszArgs, apszEnv)
                       : posix_spawn(&pid, pszProgram, pfa, &g_attrSlots, apszArgs, apszEnv);
    if (rc == 0) {
      slot.pid = pid;
      // An interrupt passed on before the child was recorded has missed
      // it (PassOnAndNoteInterrupt notes before it passes on); one from the
      // terminal may have come before the child joined xq's group.
      if (const int iSig = g_iNotedInterrupt.load()) SignalChild(pid, iSig);
      slot.iState = kSlotRunning;
    } else {
      slot.rcStart = static_cast<APIRET>(rc);
      slot.iState = kSlotFailed;
    }
    WakeAll(slot.iState);
    // The main thread learns of a child's start when it ends; it must
    // learn at once of a failure, and of a start under a time limit, which
    // it watches from then on.
    if (rc != 0 || g_llTimeLimitMs > 0) WakeMainThread();
  }
}

// Copies a null-terminated vector's strings into strStrings, NUL after each.
void CopyStrings(char* const* apsz, std::string* pstrStrings) {
  for (char* const* ppsz = apsz; *ppsz != nullptr; ++ppsz) pstrStrings->append(*ppsz).push_back('\0');
}

// Points vpsz at the cStrings strings of strStrings from offset ib on.
size_t PointAt(std::string& strStrings, size_t ib, size_t cStrings, std::vector<char*>* pvpsz) {
  pvpsz->clear();
  for (size_t i = 0; i < cStrings; ++i) {
    pvpsz->push_back(strStrings.data() + ib);
    ib = strStrings.find('\0', ib) + 1;
  }
  pvpsz->push_back(nullptr);
  return ib;
}

size_t CountStrings(char* const* apsz) {
  size_t c = 0;
  while (apsz[c] != nullptr) ++c;
  return c;
}

// Writes the start into its slot's order: everything the start reads is
// copied, since the caller's vectors change before the slot's thread is done.
void WriteOrder(StartSlot& slot, PCSZ pszProgram, char* const* apszArgs, char* const* apszEnv,
                bool fSearchPath, const ProcPlace& place) {
  slot.fSearchPath = fSearchPath;
  slot.strStrings.clear();
  slot.strStrings.append(pszProgram).push_back('\0');
  CopyStrings(apszArgs, &slot.strStrings);
  CopyStrings(apszEnv, &slot.strStrings);
  const size_t ibArgs = std::strlen(pszProgram) + 1;
  const size_t ibEnv = PointAt(slot.strStrings, ibArgs, CountStrings(apszArgs), &slot.vpszArgs);
  PointAt(slot.strStrings, ibEnv, CountStrings(apszEnv), &slot.vpszEnv);
  if (slot.fActions) posix_spawn_file_actions_destroy(&slot.fa);
  slot.fActions = place.eStdin == ProcStdin::DevNull || place.fdDir >= 0 || place.hfOut >= 0 ||
                  place.hfErr >= 0;
  if (slot.fActions) {
    posix_spawn_file_actions_init(&slot.fa);
    PlaceActions::Add(place, &slot.fa);
  }
  slot.pid = 0;
  slot.rcStart = NO_ERROR;
  slot.fWatched = false;
}

APIRET StartWithoutWaiting(PCSZ pszProgram, char* const* apszArgs, char* const* apszEnv,
                           bool fSearchPath, const ProcPlace& place, pid_t* ppid) {
  SpawnSetup& setup = Setup();
  ProcFlushOutput();
  EndIfOutputReaderGone();
  if (place.iStartSlot >= 0 && static_cast<ULONG>(place.iStartSlot) < g_cSlots.load()) {
    StartSlot& slot = g_aSlots[place.iStartSlot];
    if (slot.iState.load() != kSlotIdle) return EBUSY;
    BlockCleanupSignals block;
    if (g_iNotedInterrupt != 0) return EINTR;
    WriteOrder(slot, pszProgram, apszArgs, apszEnv, fSearchPath, place);
    if (g_cStarted++ == 0) g_leaveToStarted.emplace(setup, true);
    slot.iState = kSlotOrdered;
    WakeAll(slot.iState);
    *ppid = kProcStartUnderWay;
    return NO_ERROR;
  }
  const PlaceActions actions(place, setup);
  BlockCleanupSignals block;
  // Checked with the signals blocked: one that comes later is either pending
  // now (and passed on below) or reaches the new child from the terminal.
  if (g_iNotedInterrupt != 0) return EINTR;
  APIRET rc = StartChild(pszProgram, apszArgs, apszEnv, fSearchPath, actions.Get(), setup,
                         block.Old(), ppid);
  if (rc != NO_ERROR) return rc;
  PassOnPendingInterrupts(*ppid, setup);
  if (g_cStarted++ == 0) g_leaveToStarted.emplace(setup, true);
  return NO_ERROR;
}

// One start without waiting has met its end (its child reaped, or its start
// failed in a slot).
void CountStartedEnd() {
  BlockCleanupSignals block;
  if (--g_cStarted == 0) {
    g_leaveToStarted.reset();
    // Every child has met its fate: the run goes on if none died of it.
    g_iNotedInterrupt = 0;
  }
}

// Reaps pid, which has ended, and tells its end.
APIRET TakeEnded(pid_t pid, int iSlot, ProcStartedEnd* pEnd) {
  int iWaitStatus = 0;
  const APIRET rc = Reap(pid, &iWaitStatus);
  CountStartedEnd();
  if (rc != NO_ERROR) return rc;
  pEnd->pid = pid;
  pEnd->iSlot = iSlot;
  pEnd->iWaitStatus = iWaitStatus;
  return TakeStatus(iWaitStatus, &pEnd->lStatus);
}

// SIGCHLD alone: blocked on the main thread while it waits, an end, or a
// slot's wake-up, that comes after a look stays pending until sigtimedwait
// takes it.
sigset_t ChildSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  return set;
}

// Takes in what the slots' threads did since the last look: a child that
// started comes under the time limit. The first slot whose start failed, or
// -1.
int LookAtSlots() {
  int iFailed = -1;
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    StartSlot& slot = g_aSlots[i];
    const int iState = slot.iState.load();
    if (iState == kSlotRunning && !slot.fWatched) {
      slot.fWatched = true;
      Watch(slot.pid.load());
    }
    if (iState == kSlotFailed && iFailed < 0) iFailed = static_cast<int>(i);
  }
  return iFailed;
}

int SlotOf(pid_t pid) {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    if (g_aSlots[i].pid.load() == pid) return static_cast<int>(i);
  }
  return -1;
}

bool IsOwnChild(pid_t pid) {
  return std::find(g_vChildren.begin(), g_vChildren.end(), pid) != g_vChildren.end();
}

bool AnyStartUnderWay() {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    const int iState = g_aSlots[i].iState.load();
    if (iState == kSlotOrdered || iState == kSlotSpawning) return true;
  }
  return false;
}

// Until every start under way has been made or has failed.
void AwaitStartsUnderWay() {
  const ULONG cSlots = g_cSlots.load();
  for (ULONG i = 0; i < cSlots; ++i) {
    for (int iState = g_aSlots[i].iState.load();
         iState == kSlotOrdered || iState == kSlotSpawning; iState = g_aSlots[i].iState.load()) {
      SleepWhile(g_aSlots[i].iState, iState);
    }
  }
}

// How long the wait may sleep before a child runs past its time: a
// timespec in *pts, or null for no limit.
const struct timespec* TimeToNextDeadline(struct timespec* pts) {
  if (g_vWatched.empty()) return nullptr;
  const long long llNow = NowMs();
  StopOverdue(llNow);
  long long llFirst = std::numeric_limits<long long>::max();
  for (const Watched& w : g_vWatched) llFirst = std::min(llFirst, w.llDeadline);
  if (llFirst == std::numeric_limits<long long>::max()) return nullptr;
  const long long llWait = std::max(0LL, llFirst - llNow);
  pts->tv_sec = static_cast<time_t>(llWait / 1000);
  pts->tv_nsec = static_cast<long>(llWait % 1000) * 1000000;
  return pts;
}

// ProcWaitStartedEnd while the slots' threads start: the end of a child, or
// a failed start of a slot, whichever comes first; sleeps (fBlock) until
// one of them comes or a child runs past its time.
APIRET AwaitSlotOrChild(bool fBlock, ProcStartedEnd* pEnd) {
  BlockSignals hold(ChildSignalSet());
  for (;;) {
    if (const int iFailed = LookAtSlots(); iFailed >= 0) {
      StartSlot& slot = g_aSlots[iFailed];
      pEnd->iSlot = iFailed;
      pEnd->rcStart = slot.rcStart;
      slot.iState = kSlotIdle;
      CountStartedEnd();
      return NO_ERROR;
    }
    // Read before the wait: a start made meanwhile may have a child that
    // the wait did not see, or saw before its slot recorded it.
    const bool fUnderWay = AnyStartUnderWay();
    siginfo_t info {};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | WNOHANG) == 0) {
      const pid_t pid = info.si_pid;
      if (pid != 0) {
        const int iSlot = SlotOf(pid);
        // Its slot's thread has not recorded it yet (a slot records the
        // pid before it leaves the start, so a start that was not under
        // way before the wait has recorded every child the wait can see).
        if (iSlot < 0 && !IsOwnChild(pid) && fUnderWay) {
          AwaitStartsUnderWay();
          continue;
        }
        return TakeEnded(pid, iSlot, pEnd);
      }
    } else if (errno == ECHILD && !fUnderWay) {
      return ECHILD;
    } else if (errno != ECHILD && errno != EINTR) {
      return static_cast<APIRET>(errno);
    }
    if (!fBlock) return EAGAIN;
    struct timespec ts {};
    sigtimedwait(&hold.Set(), nullptr, TimeToNextDeadline(&ts));
  }
}

// The argument vector "sh -c -- LINE": "--" so that a line beginning with
// "-" or "+" is never read as options.
class ShellArgs {
 public:
  explicit ShellArgs(const std::string& strLine)
      : apsz_{szSh_, szC_, szEnd_, const_cast<char*>(strLine.c_str()), nullptr} {}
  ShellArgs(const ShellArgs&) = delete;
  ShellArgs& operator=(const ShellArgs&) = delete;
  char* const* Get() { return apsz_; }

 private:
  char szSh_[3] = "sh", szC_[3] = "-c", szEnd_[3] = "--";
  char* apsz_[5];
};

// The argument vector of a direct start. Kept between calls: a start costs
// no allocation once the longest vector has been seen.
char* const* ArgVector(const std::vector<std::string>& vArgs) {
  static std::vector<char*> vpszArgs;
  vpszArgs.clear();
  for (const std::string& str : vArgs) vpszArgs.push_back(const_cast<char*>(str.c_str()));
  vpszArgs.push_back(nullptr);
  return vpszArgs.data();
}

extern "C" void OnCleanupSignal(int iSig) { ProcEndBySignal(iSig); }

}  // namespace

namespace {
// The errno of the first flush of standard output that failed, or 0.
int iOutputErrno = 0;

// The C++ stream's flush flushes the C stream too (it writes through it), so
// errno is taken after each.
void FlushStandardOutput() {
  errno = 0;
  std::cout.flush();
  const int iStreamErrno = errno;
  errno = 0;
  const bool fFailed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout.good();
  if (!fFailed || iOutputErrno != 0) return;
  iOutputErrno = errno != 0 ? errno : iStreamErrno != 0 ? iStreamErrno : -1;
}
}  // namespace

void ProcFlushOutput() {
  FlushStandardOutput();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
}

int ProcOutputError() {
  FlushStandardOutput();
  return iOutputErrno;
}

char* const* ProcEnvironmentWith(char* const* apszBase, const std::vector<std::string>* pvEnv) {
  if (pvEnv == nullptr || pvEnv->empty()) return apszBase;
  // Kept between calls: a start costs no allocation once the largest
  // environment has been seen.
  static std::vector<char*> vpszEnv;
  vpszEnv.clear();
  auto nameOf = [](const char* psz) {
    const char* pszEq = std::strchr(psz, '=');
    return std::string_view(psz, pszEq ? static_cast<size_t>(pszEq - psz) : std::strlen(psz));
  };
  for (char* const* ppsz = apszBase; *ppsz; ++ppsz) {
    const std::string_view svName = nameOf(*ppsz);
    bool fReplaced = false;
    for (const std::string& strEntry : *pvEnv) fReplaced |= nameOf(strEntry.c_str()) == svName;
    if (!fReplaced) vpszEnv.push_back(*ppsz);
  }
  for (const std::string& strEntry : *pvEnv) vpszEnv.push_back(const_cast<char*>(strEntry.c_str()));
  vpszEnv.push_back(nullptr);
  return vpszEnv.data();
}

APIRET ProcShell(const std::string& strLine, const ProcPlace& place, long* plStatus) {
  ShellArgs args(strLine);
  return RunAndWait("/bin/sh", args.Get(), ProcEnvironmentWith(environ, place.pvEnv), false, place,
                    plStatus);
}

APIRET ProcSpawn(const std::vector<std::string>& vArgs, const ProcPlace& place, long* plStatus) {
  if (vArgs.empty()) return EINVAL;
  char* const* apszArgs = ArgVector(vArgs);
  return RunAndWait(apszArgs[0], apszArgs, environ, true, place, plStatus);
}

APIRET ProcSpawnFile(PCSZ pszPath, char* const* apszArgs, char* const* apszEnv,
                     const ProcPlace& place, long* plStatus, int* piWaitStatus) {
  return RunAndWait(pszPath, apszArgs, apszEnv, false, place, plStatus, piWaitStatus);
}

APIRET ProcStartShell(const std::string& strLine, const ProcPlace& place, pid_t* ppid) {
  ShellArgs args(strLine);
  return StartWithoutWaiting("/bin/sh", args.Get(), ProcEnvironmentWith(environ, place.pvEnv),
                             false, place, ppid);
}

APIRET ProcStartSpawn(const std::vector<std::string>& vArgs, const ProcPlace& place,
                      pid_t* ppid) {
  if (vArgs.empty()) return EINVAL;
  char* const* apszArgs = ArgVector(vArgs);
  return StartWithoutWaiting(apszArgs[0], apszArgs, environ, true, place, ppid);
}

APIRET ProcStartFile(PCSZ pszPath, char* const* apszArgs, char* const* apszEnv,
                     const ProcPlace& place, pid_t* ppid) {
  return StartWithoutWaiting(pszPath, apszArgs, apszEnv, false, place, ppid);
}

APIRET ProcWaitStarted(bool fBlock, pid_t* ppid, long* plStatus, int* piWaitStatus) {
  ProcStartedEnd end;
  const APIRET rc = ProcWaitStartedEnd(fBlock, &end);
  if (rc != NO_ERROR) return rc;
  *ppid = end.pid;
  if (plStatus) *plStatus = end.lStatus;
  if (piWaitStatus) *piWaitStatus = end.iWaitStatus;
  return NO_ERROR;
}

APIRET ProcWaitStartedEnd(bool fBlock, ProcStartedEnd* pEnd) {
  *pEnd = ProcStartedEnd{};
  if (g_cStarted == 0) return ECHILD;
  if (g_cSlots.load() > 0) return AwaitSlotOrChild(fBlock, pEnd);
  // Left unreaped until Reap, which drops it from the set in the same step.
  siginfo_t info {};
  if (fBlock && !g_vWatched.empty()) {
    // Sleeps on the children's descriptors while none has ended yet.
    for (;;) {
      info = {};
      if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | WNOHANG) != 0 || info.si_pid != 0) break;
      if (!AwaitWithinLimit(0)) break;
    }
    info = {};
  }
  while (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | (fBlock ? 0 : WNOHANG)) < 0) {
    if (errno != EINTR) return static_cast<APIRET>(errno);
  }
  if (info.si_pid == 0) return EAGAIN;
  return TakeEnded(info.si_pid, -1, pEnd);
}

void ProcSetTimeLimit(long long llMs) { g_llTimeLimitMs = llMs; }

ProcEnd ProcTakeLastEnd() { return std::exchange(g_lastEnd, ProcEnd{}); }

void ProcAwaitChildren() {
  // Nothing new starts; a start under way is made, and its child waited for.
  StopStarts();
  // Each left unreaped until Reap drops it from the set: a stop that comes
  // meanwhile must still find every child that runs.
  while (!g_vChildren.empty()) {
    const pid_t pid = g_vChildren.front();
    int iWaitStatus = 0;
    AwaitExit(pid);
    Reap(pid, &iWaitStatus);
  }
  ForEachSlotChild([](pid_t pid) {
    int iWaitStatus = 0;
    AwaitExit(pid);
    Reap(pid, &iWaitStatus);
  });
}

APIRET ProcBeginStartThreads(ULONG cThreads) {
  if (cThreads == 0 || g_cSlots.load() != 0) return NO_ERROR;
  const SpawnSetup& setup = Setup();
  // Every child gets the mask the main thread has now, its usual one.
  sigset_t sigMain;
  pthread_sigmask(SIG_SETMASK, nullptr, &sigMain);
  InitSpawnAttributes(setup, &g_attrSlots);
  posix_spawnattr_setsigmask(&g_attrSlots, &sigMain);
  g_tidMain = static_cast<pid_t>(syscall(SYS_gettid));
  auto aSlots = std::make_unique<StartSlot[]>(cThreads);
  // The threads inherit a mask with every signal blocked: the handlers run
  // on the main thread, which owns the set of children.
  sigset_t setAll;
  sigset_t setOld;
  sigfillset(&setAll);
  pthread_sigmask(SIG_SETMASK, &setAll, &setOld);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A start needs little stack of its own: posix_spawn maps the child's.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  APIRET rc = NO_ERROR;
  for (ULONG i = 0; i < cThreads && rc == NO_ERROR; ++i) {
    rc = static_cast<APIRET>(pthread_create(&aSlots[i].thread, &attr, StartOrders, &aSlots[i]));
    aSlots[i].fThread = rc == NO_ERROR;
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &setOld, nullptr);
  BlockCleanupSignals block;
  g_aSlots = std::move(aSlots);
  g_cSlots = cThreads;
  if (rc != NO_ERROR) ProcEndStartThreads();
  return rc;
}

void ProcEndStartThreads() {
  ULONG cSlots = 0;
  {
    BlockCleanupSignals block;
    cSlots = g_cSlots.exchange(0);
  }
  for (ULONG i = 0; i < cSlots; ++i) {
    StartSlot& slot = g_aSlots[i];
    if (slot.fThread) {
      slot.iState = kSlotQuit;
      WakeAll(slot.iState);
      pthread_join(slot.thread, nullptr);
    }
    if (slot.fActions) posix_spawn_file_actions_destroy(&slot.fa);
  }
  g_aSlots.reset();
  if (cSlots > 0) posix_spawnattr_destroy(&g_attrSlots);
}

ULONG ProcOnlineProcessors() {
  long lCount = sysconf(_SC_NPROCESSORS_ONLN);
  return lCount > 0 ? static_cast<ULONG>(lCount) : 1;
}

ULONG ProcChildrenRoom(ULONG cDescriptorsEach) {
  // What xq keeps open of its own: the standard descriptors, the walk's
  // levels, the error stream, the start directory and some to spare.
  constexpr rlim_t kOwnDescriptors = 64;
  struct rlimit rl {};
  constexpr ULONG kMost = std::numeric_limits<ULONG>::max();
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kMost;
  if (cDescriptorsEach == 0 || rl.rlim_cur <= kOwnDescriptors + cDescriptorsEach) return 1;
  rlim_t cRoom = (rl.rlim_cur - kOwnDescriptors) / cDescriptorsEach;
  return cRoom > kMost ? kMost : static_cast<ULONG>(cRoom);
}

void InstallSignalCleanup(void (*pfnCleanup)()) {
  pfnSignalCleanup = pfnCleanup;
  Setup();
  struct sigaction sa {};
  sa.sa_handler = OnCleanupSignal;
  sigemptyset(&sa.sa_mask);
  // A second signal must not interrupt the clean-up the first one started.
  for (int iSig : aiCleanupSignals) sigaddset(&sa.sa_mask, iSig);
  for (int iSig : aiCleanupSignals) {
    if (!IgnoredNow(iSig)) sigaction(iSig, &sa, nullptr);
  }
  // A write past the file size limit (ulimit -f) then fails with EFBIG and
  // takes the usual error path, which removes the partial batch file.
  struct sigaction saIgnore {};
  saIgnore.sa_handler = SIG_IGN;
  sigemptyset(&saIgnore.sa_mask);
  sigaction(SIGXFSZ, &saIgnore, nullptr);
  // xq waits for every child it starts: SIGCHLD ignored (or SA_NOCLDWAIT),
  // inherited from whoever started xq, would have the system reap them, so
  // that their statuses were lost and a wait for them never woke. The
  // children get it at its default, as a shell gives it to them.
  struct sigaction saDefault {};
  saDefault.sa_handler = SIG_DFL;
  sigemptyset(&saDefault.sa_mask);
  sigaction(SIGCHLD, &saDefault, nullptr);
}

APIRET ProcQueryFileId(HFILE hf, dev_t* pdev, ino_t* pino) {
  struct stat st;
  if (fstat(hf, &st) != 0) return static_cast<APIRET>(errno);
  *pdev = st.st_dev;
  *pino = st.st_ino;
  return NO_ERROR;
}

void ProcEndBySignal(int iSig) {
  // Called outside a handler too: a second signal must not start a second
  // stop and clean-up meanwhile.
  sigset_t setCleanup = CleanupSignalSet();
  sigprocmask(SIG_BLOCK, &setCleanup, nullptr);
  // A broken pipe is xq's own output's end, no request to the command.
  StopChildren(iSig == SIGPIPE ? SIGTERM : iSig);
  if (pfnSignalCleanup) pfnSignalCleanup();
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(iSig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, iSig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(iSig);
  _exit(128 + iSig);
}
