/*
 * Forks a child onto a new pseudo-terminal, types scripted keys to it and gathers what it writes
 * until it ends. The public functions hand Run a callable that executes in the child and ends it
 * by exec or _exit. Meanwhile the parent loops: send the steps that are due, check for the child's
 * end, enforce the deadline, poll and read. The terminal output grows in one string, which is also
 * where the steps' texts are looked for, so reading decides when to type.
 */
#include "tests/support/pty.h"

#include "tests/support/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace xqtest {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// For the forked child, right after a failed call, while errno still holds its reason. _exit skips
// the exit handlers and buffers copied from the parent.
[[noreturn]] void ChildFail(const char* pszWhat) {
  std::fprintf(stderr, "pty harness: %s: %s\n", pszWhat, std::strerror(errno));
  _exit(127);
}

// A write may take fewer bytes than offered: if 4 of 10 go out, the next call offers the 6 from
// offset 4.
void WriteAll(int fd, const std::string& str) {
  size_t off = 0;
  while (off < str.size()) {
    ssize_t n = write(fd, str.data() + off, str.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone: the program ended
    }
    off += static_cast<size_t>(n);
  }
}

// Appends what can be read now; false once the other end is closed for good.
bool ReadSome(int fd, std::string& strOut) {
  char ab[4096];
  for (;;) {
    ssize_t n = read(fd, ab, sizeof ab);
    if (n > 0) {
      strOut.append(ab, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing to read at the moment, but the other end is still open.
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // 0, or EIO: every slave descriptor is closed
  }
}

void DrainNonBlocking(int fd, std::string& strOut) {
  if (fd < 0) return;
  // Without O_NONBLOCK the last read would wait for as long as a descendant keeps the other end
  // open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char ab[4096];
  for (;;) {
    ssize_t n = read(fd, ab, sizeof ab);
    if (n > 0) {
      strOut.append(ab, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// The standard input text, in an unlinked temporary file (a pipe could
// fill up before the program reads).
int InputFile(const std::string& strInput) {
  char szTemplate[] = "/tmp/xq-pty-input-XXXXXX";
  int fd = mkostemp(szTemplate, O_CLOEXEC);
  if (fd < 0) return -1;
  unlink(szTemplate);
  WriteAll(fd, strInput);
  // The child's duplicate shares this file offset, so without the rewind it would start reading at
  // the end.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

PtyResult Run(const std::function<void()>& runChild, const PtyOptions& opts) {
  PtyResult res;
  // Text still buffered at the fork would exist in both processes and could be written twice.
  std::cout.flush();
  std::fflush(nullptr);

  int aiErr[2] = {-1, -1};
  if (opts.separateStderr && pipe2(aiErr, O_CLOEXEC) != 0) {
    res.err = "pty harness: pipe failed";
    return res;
  }
  Fd fdErrRead(aiErr[0]), fdErrWrite(aiErr[1]);
  Fd fdInput(opts.input ? InputFile(*opts.input) : -1);
  Fd fdOutput(opts.stdoutFile.empty()
                  ? -1
                  : open(opts.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));

  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int iMaster = -1;
  pid_t pid = forkpty(&iMaster, nullptr, nullptr, &ws);
  if (pid < 0) {
    res.err = std::string("pty harness: forkpty: ") + std::strerror(errno);
    return res;
  }
  if (pid == 0) {
    struct termios ti;
    // Has to come before standard output is redirected below, while it is still the terminal. With
    // ONLCR off, "a\n" reaches the parent unchanged instead of as "a\r\n".
    if (!opts.crlf && tcgetattr(STDOUT_FILENO, &ti) == 0) {
      ti.c_oflag &= ~ONLCR;
      tcsetattr(STDOUT_FILENO, TCSANOW, &ti);
    }
    if (fdErrWrite.Get() >= 0 && dup2(fdErrWrite.Get(), STDERR_FILENO) < 0) ChildFail("dup2");
    if (fdInput.Get() >= 0 && dup2(fdInput.Get(), STDIN_FILENO) < 0) ChildFail("dup2");
    if (fdOutput.Get() >= 0 && dup2(fdOutput.Get(), STDOUT_FILENO) < 0) ChildFail("dup2");
    // Closed by hand because a callable that runs a function never execs, so O_CLOEXEC would not
    // take effect.
    fdErrRead.Reset();
    fdErrWrite.Reset();
    fdInput.Reset();
    fdOutput.Reset();
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) ChildFail("chdir");
    // Removal comes first, so a name in both lists ends up set.
    for (const std::string& strName : opts.unset) unsetenv(strName.c_str());
    for (const std::string& strVar : opts.env) {
      // Splits at the first "=": "A=b=c" sets A to "b=c".
      size_t pos = strVar.find('=');
      if (pos == std::string::npos) continue;
      setenv(strVar.substr(0, pos).c_str(), strVar.c_str() + pos + 1, 1);
    }
    sigset_t set;
    sigemptyset(&set);
    sigprocmask(SIG_SETMASK, &set, nullptr);
    runChild();
    _exit(127);
  }

  Fd fdMaster(iMaster);
  // While the parent held this write end, reading the error pipe could never reach its end.
  fdErrWrite.Reset();
  fdInput.Reset();
  fdOutput.Reset();

  const auto timeout = std::chrono::milliseconds(opts.timeoutMs);
  auto deadline = Clock::now() + timeout;
  size_t posSearch = 0;
  bool fMasterOpen = true;
  bool fErrOpen = fdErrRead.Get() >= 0;
  bool fReaped = false;
  int iWaitStatus = 0;

  for (;;) {
    // One pass can send several steps. With "A? B?" in the output and steps waiting for "A?" and
    // "B?", the first match moves posSearch to 2 and the second, found at 3, moves it to 5.
    while (res.stepsDone < opts.steps.size()) {
      const PtyStep& step = opts.steps[res.stepsDone];
      if (!step.waitFor.empty()) {
        size_t posFound = res.out.find(step.waitFor, posSearch);
        if (posFound == std::string::npos) break;
        posSearch = posFound + step.waitFor.size();
      }
      WriteAll(fdMaster.Get(), step.send);
      ++res.stepsDone;
      deadline = Clock::now() + timeout;
    }

    if (!fReaped && waitpid(pid, &iWaitStatus, WNOHANG) == pid) fReaped = true;
    if (fReaped) {
      // Everything the program wrote is in the terminal's buffer by now;
      // a descendant still holding the terminal is not waited for.
      if (fMasterOpen) DrainNonBlocking(fdMaster.Get(), res.out);
      if (fErrOpen) DrainNonBlocking(fdErrRead.Get(), res.err);
      break;
    }

    // Expiry does not leave the loop: a later pass reaps the killed child and collects its last
    // output. The new deadline keeps the kill from repeating on each pass.
    if (Clock::now() > deadline) {
      res.timedOut = true;
      kill(pid, SIGKILL);
      deadline = Clock::now() + timeout;
    }

    // Closed descriptors get no slot; with both closed, poll merely sleeps for 20 ms.
    struct pollfd apfd[2];
    nfds_t n = 0;
    int iMasterSlot = -1, iErrSlot = -1;
    if (fMasterOpen) {
      iMasterSlot = static_cast<int>(n);
      apfd[n++] = {fdMaster.Get(), POLLIN, 0};
    }
    if (fErrOpen) {
      iErrSlot = static_cast<int>(n);
      apfd[n++] = {fdErrRead.Get(), POLLIN, 0};
    }
    // Short waits: the end of the program is noticed by waitpid above.
    int iReady = poll(apfd, n, 20);
    if (iReady <= 0) continue;
    // A hangup counts as well: the read then reports the end, and the descriptor leaves the poll
    // set.
    if (iMasterSlot >= 0 && apfd[iMasterSlot].revents) {
      fMasterOpen = ReadSome(fdMaster.Get(), res.out);
    }
    if (iErrSlot >= 0 && apfd[iErrSlot].revents) {
      fErrOpen = ReadSome(fdErrRead.Get(), res.err);
    }
  }

  // The loop is left only after the child was reaped, so iWaitStatus is filled in here.
  if (WIFEXITED(iWaitStatus)) {
    res.status = WEXITSTATUS(iWaitStatus);
  } else if (WIFSIGNALED(iWaitStatus)) {
    res.signal = WTERMSIG(iWaitStatus);
  }
  return res;
}

}  // namespace

PtyResult RunXqUnderPty(const std::vector<std::string>& args, const PtyOptions& opts) {
  std::vector<std::string> argv = {XqBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunUnderPty(argv, opts);
}

PtyResult RunUnderPty(const std::vector<std::string>& argv, const PtyOptions& opts) {
  if (argv.empty()) return PtyResult{};
  return Run(
      [&argv] {
        std::vector<char*> vArgs;
        for (const std::string& str : argv) vArgs.push_back(const_cast<char*>(str.c_str()));
        vArgs.push_back(nullptr);
        // Returns only on failure, with errno set for the message.
        execvp(vArgs[0], vArgs.data());
        ChildFail(argv[0].c_str());
      },
      opts);
}

PtyResult RunFunctionUnderPty(const std::function<int()>& fn, const PtyOptions& opts) {
  return Run(
      [&fn] {
        int iStatus = fn();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        // The parent sees the low 8 bits of the result: 256 would arrive as 0.
        _exit(iStatus);
      },
      opts);
}

}  // namespace xqtest
