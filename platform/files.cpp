// Files, messages and the process exit on Linux. Every descriptor opened
// here is close-on-exec: the commands xq starts must not inherit them.
#include <fcntl.h>
#include <signal.h>
#include <sys/quota.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/os2.h"

namespace {

APIRET LastError() { return errno != 0 ? static_cast<APIRET>(errno) : EIO; }

// The directory part of a path, with its "/" ("" for a bare name).
std::string DirectoryOf(const std::string& strPath) {
  size_t iSep = strPath.rfind('/');
  return iSep == std::string::npos ? std::string() : strPath.substr(0, iSep + 1);
}

mode_t CurrentUmask() {
  // Read by setting it: the process has one thread, so nothing sees the
  // moment in between.
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// A file replaced keeps its permissions (a script saved as 0700 stays
// executable, one kept private stays private), as cp keeps them; set on the
// copy before the rename, so the name never shows wider ones. The special
// bits are not carried over to a file of new content. A new file gets 0666
// less the umask.
mode_t ModeForCopy(PCSZ pszTarget) {
  struct stat st;
  if (stat(pszTarget, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0666 & ~CurrentUmask();
}

APIRET CopyData(int fdFrom, int fdTo) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t cb = read(fdFrom, buf.data(), buf.size());
    if (cb < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (cb == 0) return NO_ERROR;
    APIRET rc = DosWrite(fdTo, buf.data(), static_cast<ULONG>(cb), nullptr);
    if (rc != NO_ERROR) return rc;
  }
}

// The hidden copy a DosCopy is writing, for DosRemovePartialCopy. Its name
// is made, and the copy renamed or removed, with every signal held, so
// that a handler finds either no copy or the one that exists; the path
// changes only while it is not armed.
std::string strPartialCopy;
volatile sig_atomic_t fPartialCopyArmed = 0;

// Holds every signal for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t setAll;
    sigfillset(&setAll);
    sigprocmask(SIG_BLOCK, &setAll, &setOld_);
  }
  ~SignalsHeld() {
    const int iErrno = errno;
    sigprocmask(SIG_SETMASK, &setOld_, nullptr);
    errno = iErrno;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t setOld_;
};

// Creates the hidden copy beside the target and arms its removal in one
// step: -1 (errno set) when it cannot be made.
int CreatePartialCopy(PCSZ pszTarget) {
  fPartialCopyArmed = 0;
  // Beside the target (one file system, so the rename is atomic), and
  // hidden so that a walk never picks it up.
  strPartialCopy = DirectoryOf(pszTarget) + ".xq-XXXXXX";
  SignalsHeld held;
  int fd = mkostemp(strPartialCopy.data(), O_CLOEXEC);
  if (fd >= 0) fPartialCopyArmed = 1;
  return fd;
}

// Renames the finished copy over the target (rc NO_ERROR) or removes it,
// and disarms its removal in the same step.
APIRET EndPartialCopy(APIRET rc, PCSZ pszTarget, ULONG ulOption) {
  SignalsHeld held;
  if (rc == NO_ERROR) {
    unsigned int flRename = (ulOption & DCPY_EXISTING) ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, strPartialCopy.c_str(), AT_FDCWD, pszTarget, flRename) != 0)
      rc = LastError();
  }
  if (rc != NO_ERROR) unlink(strPartialCopy.c_str());
  fPartialCopyArmed = 0;
  return rc;
}

// Writes the source into the open hidden copy and renames it over the
// target; the copy is gone afterwards whatever happens.
APIRET CopyThroughTemp(PCSZ pszSource, int fdTemp, PCSZ pszTarget, ULONG ulOption) {
  APIRET rc = NO_ERROR;
  int fdFrom = open(pszSource, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fdFrom < 0) rc = LastError();
  if (rc == NO_ERROR) rc = CopyData(fdFrom, fdTemp);
  if (fdFrom >= 0) close(fdFrom);
  if (rc == NO_ERROR && fchmod(fdTemp, ModeForCopy(pszTarget)) != 0) rc = LastError();
  // On disk before it replaces the old file, or a crash could leave neither.
  if (rc == NO_ERROR && fsync(fdTemp) != 0) rc = LastError();
  APIRET rcClose = DosClose(fdTemp);
  if (rc == NO_ERROR) rc = rcClose;
  return EndPartialCopy(rc, pszTarget, ulOption);
}

}  // namespace

// ---------------------------------------------------------------- files

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID) {
  *phf = -1;
  int flAccess;
  switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_READONLY:
      flAccess = O_RDONLY;
      break;
    case OPEN_ACCESS_WRITEONLY:
      flAccess = O_WRONLY;
      break;
    case OPEN_ACCESS_READWRITE:
      flAccess = O_RDWR;
      break;
    default:
      return EINVAL;
  }
  const ULONG ulIfExists = fsOpenFlags & 0x0F;
  const bool fCreate = (fsOpenFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
  if (ulIfExists > OPEN_ACTION_REPLACE_IF_EXISTS || (fsOpenFlags & 0xF0) > OPEN_ACTION_CREATE_IF_NEW)
    return EINVAL;
  if (!fCreate && ulIfExists == OPEN_ACTION_FAIL_IF_EXISTS) return EINVAL;
  const int flCommon = flAccess | O_CLOEXEC | O_NOCTTY;
  const mode_t mode = (ulAttribute & FILE_READONLY) ? 0444 : 0666;
  for (;;) {
    // Creation first and exclusively, so that the action is known and a
    // link planted under the name is never followed into a new file.
    if (fCreate) {
      int fd = open(pszFileName, flCommon | O_CREAT | O_EXCL, mode);
      if (fd >= 0) {
        if (cbFile != 0 && ftruncate(fd, cbFile) != 0) {
          APIRET rc = LastError();
          close(fd);
          unlink(pszFileName);
          return rc;
        }
        *phf = fd;
        if (pulAction) *pulAction = FILE_CREATED;
        return NO_ERROR;
      }
      if (errno != EEXIST || ulIfExists == OPEN_ACTION_FAIL_IF_EXISTS) return LastError();
    }
    const bool fReplace = ulIfExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    int fd = open(pszFileName, flCommon | (fReplace ? O_TRUNC : 0));
    if (fd >= 0) {
      *phf = fd;
      if (pulAction) *pulAction = fReplace ? FILE_TRUNCATED : FILE_EXISTED;
      return NO_ERROR;
    }
    // Removed between the two attempts: create it after all.
    if (errno != ENOENT || !fCreate) return LastError();
  }
}

APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, PULONG pcbActual) {
  const char* p = static_cast<const char*>(pBuffer);
  ULONG cbDone = 0;
  APIRET rc = NO_ERROR;
  while (cbDone < cbWrite) {
    ssize_t cb = write(hf, p + cbDone, cbWrite - cbDone);
    if (cb < 0) {
      if (errno == EINTR) continue;
      rc = LastError();
      break;
    }
    if (cb == 0) {
      rc = ENOSPC;
      break;
    }
    cbDone += static_cast<ULONG>(cb);
  }
  if (pcbActual) *pcbActual = cbDone;
  return rc;
}

APIRET DosClose(HFILE hf) {
  if (close(hf) == 0) return NO_ERROR;
  // Linux has released the descriptor even then; trying again could close
  // one opened meanwhile.
  return errno == EINTR ? NO_ERROR : LastError();
}

APIRET DosDelete(PCSZ pszFileName) { return unlink(pszFileName) == 0 ? NO_ERROR : LastError(); }

APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOption) {
  int fdTemp = CreatePartialCopy(pszTarget);
  if (fdTemp < 0) return LastError();
  return CopyThroughTemp(pszSource, fdTemp, pszTarget, ulOption);
}

void DosRemovePartialCopy() {
  if (fPartialCopyArmed) unlink(strPartialCopy.c_str());
}

const char* DosTempDirectoryVariable() {
  for (const char* pszVar : {"TEMP", "TMP", "TMPDIR"}) {
    const char* pszValue = getenv(pszVar);
    if (pszValue != nullptr && *pszValue != '\0') return pszVar;
  }
  return nullptr;
}

std::string DosTempDirectory() {
  const char* pszVar = DosTempDirectoryVariable();
  return pszVar != nullptr ? getenv(pszVar) : "/tmp";
}

APIRET DosCreateTempFile(std::string* pstrPath, PHFILE phf) {
  *phf = -1;
  std::string strPath = DosTempDirectory();
  if (strPath.back() != '/') strPath += '/';
  strPath += "xq-XXXXXX.sh";
  // mkostemps: O_CREAT | O_EXCL, mode 0600.
  int fd = mkostemps(strPath.data(), 3, O_CLOEXEC);
  if (fd < 0) return LastError();
  *phf = fd;
  *pstrPath = strPath;
  return NO_ERROR;
}

// Moves a descriptor above the standard ones: a file given a standard
// descriptor (xq started with it closed) would take what is meant for it.
int AboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int fdHigh = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int iErrno = errno;
  close(fd);
  errno = iErrno;
  return fdHigh;
}

namespace {
// Room for a short output, taken now: what is written into the file cannot
// fail for want of room later, however full the file system gets meanwhile
// (DosQueryRoomExhausted). Where the file system cannot reserve it, or is
// full already, the file simply has none.
void ReserveRoom(int fd) {
  constexpr off_t kReservedRoom = 16 * 1024;
  (void)!fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kReservedRoom);
}
}  // namespace

APIRET DosCreateUnnamedFileIn(PCSZ pszDir, PHFILE phf) {
  *phf = -1;
  const int fd = AboveStandard(open(pszDir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd < 0) return LastError();
  ReserveRoom(fd);
  *phf = fd;
  return NO_ERROR;
}

APIRET DosCreateUnnamedTempFile(PHFILE phf) {
  *phf = -1;
  const std::string strDir = DosTempDirectory();
  const APIRET rc = DosCreateUnnamedFileIn(strDir.c_str(), phf);
  if (rc != EOPNOTSUPP && rc != EISDIR && rc != EINVAL) return rc;
  // A file system without unnamed files: a named one, unlinked at once.
  // Signals wait meanwhile, so that no way out can leave the name behind.
  std::string strPath = strDir;
  if (strPath.back() != '/') strPath += '/';
  strPath += "xq-XXXXXX";
  int fd = -1;
  {
    SignalsHeld held;
    fd = mkostemp(strPath.data(), O_CLOEXEC);
    if (fd >= 0) unlink(strPath.c_str());
  }
  fd = AboveStandard(fd);
  if (fd < 0) return LastError();
  ReserveRoom(fd);
  *phf = fd;
  return NO_ERROR;
}

APIRET DosWriteContentTo(HFILE hfFrom, HFILE hfTo) {
  char achBuf[64 * 1024];
  off_t off = 0;
  for (;;) {
    ssize_t cb = pread(hfFrom, achBuf, sizeof achBuf, off);
    if (cb < 0 && errno == EINTR) continue;
    if (cb < 0) return LastError();
    if (cb == 0) return NO_ERROR;
    APIRET rc = DosWrite(hfTo, achBuf, static_cast<ULONG>(cb), nullptr);
    if (rc != NO_ERROR) return rc;
    off += cb;
  }
}

namespace {

// The quotas of the file's owner and group on its file system, where it
// keeps them; none where it does not, or the kernel cannot say.
std::vector<RoomFacts::Quota> QuotasOf(HFILE hf, const struct stat& st) {
  std::vector<RoomFacts::Quota> vQuotas;
#ifdef SYS_quotactl_fd
  const std::pair<int, unsigned> aWho[] = {{USRQUOTA, st.st_uid}, {GRPQUOTA, st.st_gid}};
  for (const auto& [iType, id] : aWho) {
    struct if_dqblk dq {};
    if (syscall(SYS_quotactl_fd, hf, QCMD(Q_GETQUOTA, iType), id, &dq) != 0) continue;
    RoomFacts::Quota quota;
    quota.cbUsed = dq.dqb_curspace;
    quota.cbHard = dq.dqb_bhardlimit * QIF_DQBLKSIZE;
    quota.cbSoft = dq.dqb_bsoftlimit * QIF_DQBLKSIZE;
    quota.fGraceOver = dq.dqb_btime != 0 && static_cast<uint64_t>(time(nullptr)) >= dq.dqb_btime;
    vQuotas.push_back(quota);
  }
#else
  (void)hf;
  (void)st;
#endif
  return vQuotas;
}

}  // namespace

APIRET DosRoomVerdict(const RoomFacts& facts) {
  if (facts.fSizeLimited && facts.cbSize >= facts.cbSizeLimit) return EFBIG;
  // A file that has not filled the room it holds never needed a new block.
  if (facts.cbSize < facts.cbHeld) return NO_ERROR;
  if (facts.cBlocks != 0 && facts.cFreeBlocks == 0) return ENOSPC;
  for (const RoomFacts::Quota& quota : facts.vQuotas) {
    if (quota.cbHard != 0 && quota.cbUsed + facts.cbBlock > quota.cbHard) return EDQUOT;
    if (quota.cbSoft != 0 && quota.cbUsed > quota.cbSoft && quota.fGraceOver) return EDQUOT;
  }
  return NO_ERROR;
}

APIRET DosQueryRoomExhausted(HFILE hf) {
  struct stat st;
  if (fstat(hf, &st) != 0) return NO_ERROR;
  RoomFacts facts;
  facts.cbSize = static_cast<uint64_t>(st.st_size);
  facts.cbHeld = static_cast<uint64_t>(st.st_blocks) * 512;
  facts.cbBlock = static_cast<uint64_t>(st.st_blksize);
  struct rlimit rl;
  if (getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    facts.fSizeLimited = true;
    facts.cbSizeLimit = rl.rlim_cur;
  }
  // Nothing more to look at: no system call for a file within its room.
  if (!facts.fSizeLimited && facts.cbSize < facts.cbHeld) return NO_ERROR;
  struct statfs sfs;
  if (fstatfs(hf, &sfs) == 0) {
    facts.cBlocks = sfs.f_blocks;
    // The blocks kept for the superuser are room for a superuser's command.
    facts.cFreeBlocks = geteuid() == 0 ? sfs.f_bfree : sfs.f_bavail;
  }
  // Root passes its quotas (CAP_SYS_RESOURCE).
  if (facts.cbSize >= facts.cbHeld && geteuid() != 0) facts.vQuotas = QuotasOf(hf, st);
  return DosRoomVerdict(facts);
}

// ---------------------------------------------------------------- system

std::string DosGetMessage(APIRET ulCode) {
  if (ulCode == ERROR_NO_MORE_FILES) return "No more files";
  char achBuf[256];
  // GNU strerror_r: returns the text, in achBuf or a static string.
  return strerror_r(static_cast<int>(ulCode), achBuf, sizeof achBuf);
}

APIRET DosQuerySysInfo(ULONG, ULONG, PVOID, ULONG) { return ENOSYS; }

void DosExit(ULONG, ULONG ulResult) { _exit(static_cast<int>(ulResult)); }
