// The current directory on Linux: its text cached between changes, handles
// to return to a directory by descriptor, and the directory the run started
// in. Every descriptor opened here is close-on-exec.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os2.h"

namespace {

// chdir, fchdir and open always set errno when they fail.
APIRET LastError() { return static_cast<APIRET>(errno); }

// The text of the current directory, asked of the system once per change:
// the echo line, the questions and the batch file's cd lines want it for
// every file, and every change of directory goes through this layer.
std::string strCurrentDir;
bool fCurrentDirKnown = false;
// The search whose directory was made current last (0: none, or the current
// directory changed otherwise since), and that search's parent.
uint64_t idCurrentSearch = 0;
uint64_t idCurrentParent = 0;

}  // namespace

void DosForgetCurrentDir() {
  fCurrentDirKnown = false;
  idCurrentSearch = 0;
}

void DosNoteSearchDirCurrent(uint64_t idSearch, uint64_t idParent, PCSZ pszSubdir) {
  // A walk steps into a subdirectory and back out to its parent, one level
  // at a time: the text follows by a name more or less, without asking the
  // system for the whole path at every directory. The subdirectory was
  // opened without following a link, so its text is exactly the parent's
  // and its name.
  const bool fKnown = fCurrentDirKnown && idCurrentSearch != 0;
  if (fKnown && idParent != 0 && idParent == idCurrentSearch) {
    if (strCurrentDir != "/") strCurrentDir += '/';
    strCurrentDir += pszSubdir;
  } else if (fKnown && idSearch == idCurrentParent) {
    size_t iSlash = strCurrentDir.rfind('/');
    strCurrentDir.resize(iSlash == 0 || iSlash == std::string::npos ? 1 : iSlash);
  } else {
    fCurrentDirKnown = false;
  }
  idCurrentSearch = idSearch;
  idCurrentParent = idParent;
}

const std::string& DosQueryCurrentDir() {
  if (fCurrentDirKnown) return strCurrentDir;
  char* psz = getcwd(nullptr, 0);
  if (psz == nullptr) {
    strCurrentDir.clear();
    return strCurrentDir;
  }
  strCurrentDir = psz;
  free(psz);
  fCurrentDirKnown = true;
  return strCurrentDir;
}

APIRET DosSetCurrentDir(PCSZ pszDir) {
  DosForgetCurrentDir();
  return chdir(pszDir) == 0 ? NO_ERROR : LastError();
}

void _splitpath(PCSZ pszPath, std::string* pstrDrive, std::string* pstrDir, std::string* pstrFname,
                std::string* pstrExt) {
  std::string strPath = pszPath ? pszPath : "";
  size_t iName = strPath.rfind('/');
  iName = iName == std::string::npos ? 0 : iName + 1;
  size_t iDot = strPath.rfind('.');
  if (iDot == std::string::npos || iDot < iName) iDot = strPath.size();
  if (pstrDrive) pstrDrive->clear();
  if (pstrDir) pstrDir->assign(strPath, 0, iName);
  if (pstrFname) pstrFname->assign(strPath, iName, iDot - iName);
  if (pstrExt) pstrExt->assign(strPath, iDot, std::string::npos);
}

int _chdrive(int) { return 0; }

APIRET DirHandle::Open(PCSZ pszDir) {
  Close();
  fd_ = open(pszDir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd_ >= 0 ? NO_ERROR : LastError();
}

APIRET DirHandle::Enter() const {
  if (fd_ < 0) return EBADF;
  DosForgetCurrentDir();
  return fchdir(fd_) == 0 ? NO_ERROR : LastError();
}

APIRET DirHandle::OpenCopy(const DirHandle& other) {
  Close();
  if (other.fd_ < 0) return EBADF;
  fd_ = fcntl(other.fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  return fd_ >= 0 ? NO_ERROR : LastError();
}

void DirHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

const StartDirectory& DosStartDirectory() {
  static StartDirectory start;
  static const bool fTaken = [] {
    start.strPath = DosQueryCurrentDir();
    start.rcOpen = start.handle.Open(".");
    return true;
  }();
  (void)fTaken;
  return start;
}

namespace {
// Taken at load, before anything can change the current directory.
[[maybe_unused]] const StartDirectory& startAtLoad = DosStartDirectory();
}  // namespace
