#include "lib/cerror.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/cstring.h"
#include "platform/process.h"

namespace {

// Writes straight through to a descriptor; the error stream is written
// rarely and must be on disk before the process ends by _exit.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    return WriteAll(&c, 1) ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    return WriteAll(p, static_cast<size_t>(n)) ? n : 0;
  }

 private:
  bool WriteAll(const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = write(fd_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  int fd_;
};

std::ostream* ErrorStream = nullptr;


bool SameFile(const struct stat& st, int fd) {
  struct stat stFd;
  return fstat(fd, &stFd) == 0 && stFd.st_dev == st.st_dev && stFd.st_ino == st.st_ino;
}

// The descriptor for ERROR_OUTPUT, or -1. A new file is created exclusively,
// so an existing file is never overwritten; devices, terminals and pipes
// (/dev/stderr, /dev/tty) are opened as they are. A name that leads back to
// our own standard output or error (/dev/stderr redirected to a log) shares
// that descriptor, so its offset and append mode are kept.
int OpenErrorFile(const char* pszName) {
  if (*pszName == '\0') return -1;
  // Relative names mean the directory the process started in, not whichever
  // directory the walk has made current when the first fatal error comes.
  const int iStartFd = DosStartDirectory().handle.Descriptor();
  const int iDirFd = iStartFd >= 0 ? iStartFd : AT_FDCWD;
  int fd = openat(iDirFd, pszName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  // O_NONBLOCK: a FIFO without a reader fails instead of hanging the exit.
  fd = openat(iDirFd, pszName, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    close(fd);
    for (int iStd : {STDERR_FILENO, STDOUT_FILENO}) {
      if (SameFile(st, iStd)) return fcntl(iStd, F_DUPFD_CLOEXEC, 3);
    }
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

constexpr int MAX_CLEANUPS = 32;
void (*apfnCleanups[MAX_CLEANUPS])();
std::atomic<bool> afCleanupDone[MAX_CLEANUPS];
std::atomic<int> iCleanups{0};

}  // namespace

void ErrEndRun(int iStatus) {
  ProcFlushOutput();
  ErrRunCleanups();
  _exit(iStatus);
}

std::ostream* ErrStreamOpen() {
  if (ErrorStream) return ErrorStream;
  const char* pszName = getenv("ERROR_OUTPUT");
  if (!pszName) {
    ErrorStream = &std::cerr;
    return ErrorStream;
  }
  int fd = OpenErrorFile(pszName);
  if (fd >= 0) {
    ErrorStream = new std::ostream(new FdStreamBuf(fd));
  } else {
    // A failed stream that swallows what is written to it; it is kept, so
    // the failure is reported once.
    ErrorStream = new std::ostream(nullptr);
    ProcFlushOutput();
    std::cerr << "Failure To Open Error Stream: " << pszName << std::endl;
  }
  return ErrorStream;
}

std::ostream* GetErrorStream() { return ErrStreamOpen(); }

std::string ErrMessage(APIRET errorValue, PCSZ pszInsertion) {
  std::string strMsg;
  if (errorValue == ERROR_NO_MORE_FILES) {
    strMsg = "No more files";
  } else {
    strMsg = strerror(static_cast<int>(errorValue));
  }
  if (pszInsertion && *pszInsertion) {
    strMsg += " (";
    strMsg += pszInsertion;
    strMsg += ')';
  }
  strMsg += '\n';
  return strMsg;
}

APIRET ExitIfError(APIRET errorValue, PCSZ pszAction, PCSZ pszMiscData) {
  if (errorValue == 0) return 0;
  // Our own output first, so that the message is the last thing shown.
  ProcFlushOutput();
  std::ostream* os = ErrStreamOpen();
  *os << (pszAction ? pszAction : "") << ' ' << ErrMessage(errorValue, pszMiscData);
  os->flush();
  ErrEndRun(static_cast<int>(errorValue));
}

void ErrExit(APIRET errorValue, PCSZ pszErrorText, PCSZ pszMiscData, PCSZ, ULONG) {
  if (!pszErrorText) pszErrorText = "";
  if (!pszMiscData) pszMiscData = "";
  ProcFlushOutput();
  std::ostream* os = ErrStreamOpen();
  if (errorValue == 0 || errorValue >= 0xFFFF) {
    *os << pszErrorText << ' ' << pszMiscData << '\n';
  } else {
    // The system message is fetched for these codes; it is shown too, as
    // ExitIfError shows it, rather than dropped.
    *os << ErrMessage(errorValue, pszErrorText);
  }
  os->flush();
  ErrEndRun(static_cast<int>(errorValue));
}

std::string ErrText(APIRET errorValue, PCSZ pszErrorText) {
  return "OS2 Error " + std::to_string(static_cast<long>(errorValue)) + ": " +
         ErrMessage(errorValue, pszErrorText);
}

PSZ ErrText(APIRET errorValue, PSZ pszMsgDest, PCSZ pszErrorText, ULONG ulMaxLen) {
  return StrTCpy(pszMsgDest, ErrText(errorValue, pszErrorText).c_str(), ulMaxLen);
}

APIRET ErrorMsgPut(PCSZ pszMsg) {
  std::ostream* os = ErrStreamOpen();
  *os << (pszMsg ? pszMsg : "");
  os->flush();
  return 0;
}

BOOL InRange(long Low, long Checked, long High) {
  return (Low <= Checked && Checked <= High) ? TRUE : FALSE;
}

void ErrRegisterCleanup(void (*pfn)()) {
  int n = iCleanups.load();
  for (int i = 0; i < n; ++i) {
    if (apfnCleanups[i] == pfn) return;
  }
  if (n == MAX_CLEANUPS) {
    // A programming error: a clean-up silently dropped could leave the
    // terminal raw or a file behind.
    static const char szMsg[] = "xq: too many clean-up functions\n";
    (void)!write(STDERR_FILENO, szMsg, sizeof szMsg - 1);
    abort();
  }
  apfnCleanups[n] = pfn;
  iCleanups.store(n + 1);  // published after the slot is filled
}

void ErrRunCleanups() {
  for (int i = iCleanups.load() - 1; i >= 0; --i) {
    if (!afCleanupDone[i].exchange(true)) apfnCleanups[i]();
  }
}

CException::CException(PCSZ pszMessage) : strMessage(pszMessage ? pszMessage : "") {}

CException::operator const char*() const { return strMessage.c_str(); }

CTimeException::CTimeException(time_t tError, PCSZ pszMessage)
    : CException("Unspecified Error") {
  strMessage = "Time Error: ";
  strMessage += pszMessage ? pszMessage : "";
  strMessage += ' ';
  strMessage += std::to_string(static_cast<long>(tError));
}

CTimeException::operator const char*() const { return strMessage.c_str(); }
