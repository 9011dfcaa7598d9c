#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The controlling terminal, opened on first need and kept: -1 not tried
// yet, -2 there is none.
int iTtyFd = -1;

// The mode to put back, valid while fKeyMode is set. Signal handlers (the
// clean-ups, SIGCONT) read these, so they are written before the flag.
struct termios tiSaved;
struct termios tiKey;
volatile sig_atomic_t fKeyMode = 0;

int TtyFd() {
  if (iTtyFd == -1) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    iTtyFd = (fd >= 0 && isatty(fd)) ? fd : -2;
    if (fd >= 0 && iTtyFd == -2) close(fd);
  }
  return iTtyFd;
}

// A job stopped at a question and continued by the shell gets back a
// terminal the shell has reset to line mode: put key mode on again. The
// handler that was there before (if any) still runs.
struct sigaction saPrevCont;

void OnContinue(int iSig, siginfo_t* pInfo, void* pCtx) {
  int iSaved = errno;
  if (fKeyMode) tcsetattr(iTtyFd, TCSANOW, &tiKey);
  if (saPrevCont.sa_flags & SA_SIGINFO) {
    if (saPrevCont.sa_sigaction) saPrevCont.sa_sigaction(iSig, pInfo, pCtx);
  } else if (saPrevCont.sa_handler != SIG_DFL && saPrevCont.sa_handler != SIG_IGN) {
    saPrevCont.sa_handler(iSig);
  }
  errno = iSaved;
}

}  // namespace

bool ConBeginKey() {
  if (fKeyMode) return true;
  int fd = TtyFd();
  if (fd < 0) return false;
  if (tcgetattr(fd, &tiSaved) != 0) return false;
  tiKey = tiSaved;
  tiKey.c_lflag &= ~(ICANON | ECHO);
  tiKey.c_lflag |= ISIG;
  tiKey.c_cc[VMIN] = 1;
  tiKey.c_cc[VTIME] = 0;

  struct sigaction sa {};
  sa.sa_sigaction = OnContinue;
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: the read is retried by us
  sigemptyset(&sa.sa_mask);
  sigaction(SIGCONT, &sa, &saPrevCont);

  fKeyMode = 1;
  // TCSANOW: keys typed ahead stay readable, as they did for the keyboard.
  while (tcsetattr(fd, TCSANOW, &tiKey) != 0) {
    if (errno != EINTR) {
      ConRestoreTerminal();
      return false;
    }
  }
  return true;
}

int ConReadKey() {
  if (!ConBeginKey()) return CON_NO_KEY;
  unsigned char abKeys[32];
  ssize_t n;
  do {
    n = read(iTtyFd, abKeys, sizeof abKeys);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? abKeys[0] : CON_NO_KEY;
}

void ConBell() {
  const int fd = TtyFd();
  if (fd < 0) return;
  ssize_t n;
  do {
    n = write(fd, "\a", 1);
  } while (n < 0 && errno == EINTR);
}

bool ConWriteText(std::string_view sv) {
  const int fd = TtyFd();
  if (fd < 0) return false;
  while (!sv.empty()) {
    const ssize_t n = write(fd, sv.data(), sv.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sv.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ConReadLine(std::string& strLine) {
  strLine.clear();
  const int fd = TtyFd();
  if (fd < 0) return false;
  // One byte at a time: what stands behind the line end stays for the next
  // read, and nothing of standard input is touched.
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !strLine.empty();
    strLine += c;
    if (c == '\n') return true;
  }
}

void ConRestoreTerminal() {
  if (!fKeyMode) return;
  int iSaved = errno;
  while (tcsetattr(iTtyFd, TCSANOW, &tiSaved) != 0 && errno == EINTR) {
  }
  fKeyMode = 0;
  sigaction(SIGCONT, &saPrevCont, nullptr);
  errno = iSaved;
}

bool ConHaveTerminal() { return TtyFd() >= 0; }

bool ConIsTerminal(int fd) { return isatty(fd) == 1; }
