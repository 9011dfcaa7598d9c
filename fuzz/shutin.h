// The sandbox the shell oracles run their shells in. A broken quoting runs
// part of a fuzzed value as shell text, so every such shell runs shut in: its
// own PID namespace (nothing it starts outlives it), its own mount namespace
// with a private tmpfs (nothing it writes stays), as nobody when we are root,
// with limits on processes, file size and CPU time.
//
// The steps a child takes are raw system calls only: a fuzzer has threads,
// and a child made by a raw clone shares the C library's view of them with
// its parent, which the library's set*id wrappers would act on.
#ifndef XQ_FUZZ_SHUTIN_H
#define XQ_FUZZ_SHUTIN_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace fuzz {

constexpr long kNobody = 65534;

// fork() into new namespaces; a new user namespace too where we may not make
// the others without one.
inline pid_t CloneShut(int flags) {
  auto clone = [](int f) {
    return static_cast<pid_t>(syscall(SYS_clone, f | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  };
  pid_t pid = clone(flags);
  if (pid < 0 && errno == EPERM) pid = clone(flags | CLONE_NEWUSER);
  return pid;
}

// In the child of CloneShut(CLONE_NEWNS | ...): mounts stop propagating to
// the parent's namespace and a fresh tmpfs (pszOptions: "size=1m,...")
// covers pszDir.
inline bool PrivateTmpfs(const char* pszDir, const char* pszOptions) {
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("xq-fuzz", pszDir, "tmpfs", MS_NOSUID | MS_NODEV, pszOptions) == 0;
}

// Becomes nobody when root (fRoot: geteuid() asked before the clone), then
// asks to die with its parent (the change of user clears that wish) and takes
// the limits. False when the change of user failed.
inline bool BecomeNobody(bool fRoot, rlim_t cProcs) {
  if (fRoot && (syscall(SYS_setgroups, 0, nullptr) != 0 ||
                syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 ||
                syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0)) {
    return false;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const struct rlimit rlProcs = {cProcs, cProcs}, rlFile = {1 << 20, 1 << 20}, rlCpu = {10, 10};
  if (fRoot) setrlimit(RLIMIT_NPROC, &rlProcs);
  setrlimit(RLIMIT_FSIZE, &rlFile);
  setrlimit(RLIMIT_CPU, &rlCpu);
  return true;
}

// What a shut-in program wrote and how it ended.
struct Result {
  std::string strOut, strErr;
  int iStatus = 0;  // its exit status; 128 + N when signal N ended it
  bool fTimedOut = false;
};

// Reads fdOut and fdErr (closing both) until they end or cSeconds passed
// (then pid is killed), and waits for pid.
inline Result Collect(pid_t pid, int fdOut, int fdErr, int cSeconds) {
  Result result;
  struct timespec tsStart;
  clock_gettime(CLOCK_MONOTONIC, &tsStart);
  struct pollfd afd[2] = {{fdOut, POLLIN, 0}, {fdErr, POLLIN, 0}};
  int cOpen = 2;
  while (cOpen > 0) {
    struct timespec tsNow;
    clock_gettime(CLOCK_MONOTONIC, &tsNow);
    if (tsNow.tv_sec - tsStart.tv_sec > cSeconds) {
      result.fTimedOut = true;
      break;
    }
    if (poll(afd, 2, 1000) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (afd[i].fd < 0 || !(afd[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char ach[4096];
      ssize_t cb = read(afd[i].fd, ach, sizeof ach);
      if (cb > 0) {
        (i == 0 ? result.strOut : result.strErr).append(ach, static_cast<size_t>(cb));
      } else if (cb == 0 || errno != EINTR) {
        close(afd[i].fd);
        afd[i].fd = -1;
        --cOpen;
      }
    }
  }
  for (const struct pollfd& fd : afd) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (result.fTimedOut) kill(pid, SIGKILL);
  int iStatus = 0;
  while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
  }
  result.iStatus = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
  return result;
}

}  // namespace fuzz

#endif
