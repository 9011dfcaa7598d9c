#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>


namespace {

// The signals that end the run with a clean-up when they reach xq itself.
// SIGQUIT is among them although it is no polite request: ^\ at a question
// must not leave the terminal raw or the batch file behind either.
constexpr int aiCleanupSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

struct SpawnSetup {
  bool fReady = false;
  bool fIntIgnoredAtStart = false;
  bool fQuitIgnoredAtStart = false;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t faNullStdin;
};
SpawnSetup g_setup;

// What must run on every way out by a signal, given by the driver.
void (*pfnSignalCleanup)() = nullptr;

bool IgnoredNow(int iSig) {
  struct sigaction sa {};
  return sigaction(iSig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

// Made once, before xq changes any disposition of its own, so that what a
// child gets depends on how xq was started, not on what xq does meanwhile.
SpawnSetup& Setup() {
  if (g_setup.fReady) return g_setup;
  g_setup.fIntIgnoredAtStart = IgnoredNow(SIGINT);
  g_setup.fQuitIgnoredAtStart = IgnoredNow(SIGQUIT);
  sigset_t sigDefault;
  sigemptyset(&sigDefault);
  sigaddset(&sigDefault, SIGPIPE);
  if (!g_setup.fIntIgnoredAtStart) sigaddset(&sigDefault, SIGINT);
  if (!g_setup.fQuitIgnoredAtStart) sigaddset(&sigDefault, SIGQUIT);
  posix_spawnattr_init(&g_setup.attr);
  posix_spawnattr_setsigdefault(&g_setup.attr, &sigDefault);
  posix_spawnattr_setflags(&g_setup.attr, POSIX_SPAWN_SETSIGDEF);
  // The child opens /dev/null itself: nothing stays open in xq for it.
  posix_spawn_file_actions_init(&g_setup.faNullStdin);
  posix_spawn_file_actions_addopen(&g_setup.faNullStdin, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  g_setup.fReady = true;
  return g_setup;
}

void FlushOutput() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// Ignores SIGINT and SIGQUIT for as long as it lives: while a child runs, the
// terminal's ^C is the child's to answer.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction saIgnore {};
    saIgnore.sa_handler = SIG_IGN;
    sigemptyset(&saIgnore.sa_mask);
    sigaction(SIGINT, &saIgnore, &saOldInt_);
    sigaction(SIGQUIT, &saIgnore, &saOldQuit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &saOldInt_, nullptr);
    sigaction(SIGQUIT, &saOldQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction saOldInt_ {};
  struct sigaction saOldQuit_ {};
};

APIRET RunAndWait(PCSZ pszProgram, char* const* apszArgs, bool fSearchPath, ProcStdin eStdin,
                  long* plStatus) {
  SpawnSetup& setup = Setup();
  FlushOutput();
  const posix_spawn_file_actions_t* pfa =
      eStdin == ProcStdin::DevNull ? &setup.faNullStdin : nullptr;
  int iWaitStatus = 0;
  {
    IgnoreInterrupts ignore;
    pid_t pid = 0;
    int rc = fSearchPath ? posix_spawnp(&pid, pszProgram, pfa, &setup.attr, apszArgs, environ)
                         : posix_spawn(&pid, pszProgram, pfa, &setup.attr, apszArgs, environ);
    if (rc != 0) return static_cast<APIRET>(rc);
    while (waitpid(pid, &iWaitStatus, 0) < 0) {
      if (errno != EINTR) return static_cast<APIRET>(errno);
    }
  }
  if (WIFSIGNALED(iWaitStatus)) {
    int iSig = WTERMSIG(iWaitStatus);
    if (iSig == SIGINT || iSig == SIGQUIT) ProcEndBySignal(iSig);
    if (plStatus) *plStatus = 128 + iSig;
  } else if (plStatus) {
    *plStatus = WEXITSTATUS(iWaitStatus);
  }
  return NO_ERROR;
}

extern "C" void OnCleanupSignal(int iSig) { ProcEndBySignal(iSig); }

}  // namespace

APIRET ProcShell(const std::string& strLine, ProcStdin eStdin, long* plStatus) {
  // "--" so that a line beginning with "-" or "+" is never read as options.
  char szSh[] = "sh", szC[] = "-c", szEnd[] = "--";
  char* apszArgs[] = {szSh, szC, szEnd, const_cast<char*>(strLine.c_str()), nullptr};
  return RunAndWait("/bin/sh", apszArgs, false, eStdin, plStatus);
}

APIRET ProcSpawn(const std::vector<std::string>& vArgs, ProcStdin eStdin, long* plStatus) {
  if (vArgs.empty()) return EINVAL;
  // Kept between calls: a start costs no allocation once the longest vector
  // has been seen.
  static std::vector<char*> vpszArgs;
  vpszArgs.clear();
  for (const std::string& str : vArgs) vpszArgs.push_back(const_cast<char*>(str.c_str()));
  vpszArgs.push_back(nullptr);
  return RunAndWait(vpszArgs[0], vpszArgs.data(), true, eStdin, plStatus);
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
}

APIRET ProcQueryFileId(HFILE hf, dev_t* pdev, ino_t* pino) {
  struct stat st;
  if (fstat(hf, &st) != 0) return static_cast<APIRET>(errno);
  *pdev = st.st_dev;
  *pino = st.st_ino;
  return NO_ERROR;
}

void ProcEndBySignal(int iSig) {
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
