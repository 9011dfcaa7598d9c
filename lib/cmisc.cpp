#include "lib/cmisc.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "lib/cerror.h"
#include "lib/cstring.h"

namespace {

// One directory of the walk whose subdirectories are being walked. Its
// search stays open: its listing serves the subdirectory pass, and its
// descriptor is the way back into it.
struct WalkLevel {
  FindHandle search;
  FILEFINDBUF3 buf;
  // The directory part that leads to this directory's subdirectories in
  // their specifications and prefixes: empty under FF_CHANGEDIR.
  std::string strDir;
  // This level made its directory current and must return.
  bool fEntered = false;
  APIRET rc = NO_ERROR;
};

// The walk keeps its levels on a list of its own rather than on the call
// stack, so that no depth of tree can exhaust the stack.
class Walker {
 public:
  Walker(SCANFUNC pFunc, ULONG flAttribute, ULONG fOptions, PVOID pData)
      : pFunc_(pFunc), flAttribute_(flAttribute), fOptions_(fOptions), pData_(pData) {}
  APIRET Run(const std::string& strSpec);

 private:
  APIRET Walk(const std::string& strSpec, const std::string& strDir, WalkLevel* pParent);
  APIRET Enter(WalkLevel* pLevel, bool fTop);
  APIRET HandOver(WalkLevel* pLevel, APIRET rc);
  void Leave(WalkLevel* pLevel, WalkLevel* pParent);
  void Advance(WalkLevel* pLevel);

  SCANFUNC pFunc_;
  ULONG flAttribute_;
  ULONG fOptions_;
  PVOID pData_;
  // The name part, the same at every level.
  std::string strName_;
  std::vector<std::unique_ptr<WalkLevel>> vLevels_;
  // Where the top level returns to under FF_CHANGEDIR.
  DirHandle dirStart_;
  std::string strStart_;
};

bool IsChangeDir(ULONG fOptions) { return (fOptions & FF_CHANGEDIR) != 0; }

APIRET Walker::Run(const std::string& strSpec) {
  size_t iSep = strSpec.rfind('/');
  std::string strDir;
  if (iSep == std::string::npos) {
    strName_ = strSpec;
  } else {
    strName_ = strSpec.substr(iSep + 1);
    strDir = strSpec.substr(0, iSep + 1);
  }
  APIRET rc = Walk(strSpec, strDir, nullptr);
  while (!vLevels_.empty()) {
    WalkLevel* pLevel = vLevels_.back().get();
    if (pLevel->rc != NO_ERROR) {
      rc = pLevel->rc;
      WalkLevel* pParent = vLevels_.size() > 1 ? vLevels_[vLevels_.size() - 2].get() : nullptr;
      Leave(pLevel, pParent);
      vLevels_.pop_back();
      if (pParent) Advance(pParent);
      continue;
    }
    const FILEFINDBUF3& buf = pLevel->buf;
    // Names beginning with "." ("." and ".." among them) and linked
    // directories are never entered.
    if (buf.achName[0] != '.' && !buf.fLink) {
      std::string strSubDir = pLevel->strDir + buf.achName + "/";
      size_t cLevels = vLevels_.size();
      Walk(strSubDir + strName_, strSubDir, pLevel);
      // A subdirectory with subdirectories of its own is walked first; the
      // next subdirectory of this level comes when it is done.
      if (vLevels_.size() > cLevels) continue;
    }
    Advance(pLevel);
  }
  return rc;
}

// Hands over one directory's entries. With FF_SUBDIRS its level is kept on
// the list for the subdirectory pass, which Run drives.
APIRET Walker::Walk(const std::string& strSpec, const std::string& strDir, WalkLevel* pParent) {
  if (fOptions_ & FF_TRACE) std::cout << "ForEachFile: " << StrShowable(strSpec) << '\n';
  auto pLevel = std::make_unique<WalkLevel>();
  // The name part itself stays empty for the subdirectories' specifications.
  const char* pszName = strName_.empty() ? "*.*" : strName_.c_str();
  ULONG cFound = 1;
  APIRET rc;
  if (pParent) {
    rc = DosFindFirstIn(pParent->search.Get(), pParent->buf.achName, pszName,
                        pLevel->search.Address(), flAttribute_, &pLevel->buf, sizeof(FILEFINDBUF3),
                        &cFound, FIL_STANDARD);
  } else {
    rc = DosFindFirst((strDir + pszName).c_str(), pLevel->search.Address(), flAttribute_,
                      &pLevel->buf, sizeof(FILEFINDBUF3), &cFound, FIL_STANDARD);
  }
  const bool fListed = pLevel->search.Get() != HDIR_CREATE;
  if (IsChangeDir(fOptions_) && !strDir.empty()) {
    // One that cannot be entered hands over nothing, or commands would run
    // on same-named files of the parent.
    APIRET rcEnter = fListed ? Enter(pLevel.get(), pParent == nullptr) : rc;
    if (rcEnter != NO_ERROR) return rcEnter;
  }
  pLevel->strDir = IsChangeDir(fOptions_) ? std::string() : strDir;
  rc = HandOver(pLevel.get(), rc);

  if ((fOptions_ & FF_SUBDIRS) && fListed) {
    // The same listing again: each directory is read once.
    pLevel->rc = DosFindRestart(pLevel->search.Get(), "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY,
                                &pLevel->buf, sizeof(FILEFINDBUF3), &cFound);
    vLevels_.push_back(std::move(pLevel));
    return NO_ERROR;
  }
  Leave(pLevel.get(), pParent);
  return rc;
}

// Makes the listed directory current by its own descriptor: exactly the
// directory that was read. The top level first keeps the way back.
APIRET Walker::Enter(WalkLevel* pLevel, bool fTop) {
  if (fTop) {
    strStart_ = DosQueryCurrentDir();
    ExitIfError(dirStart_.Open("."), "Saving Current Directory", strStart_.c_str(), __FILE__,
                __LINE__);
  }
  APIRET rc = DosFindSetCurrentDir(pLevel->search.Get());
  pLevel->fEntered = rc == NO_ERROR;
  return rc;
}

// The entries of the first search step on, until the search or the
// callback ends them.
APIRET Walker::HandOver(WalkLevel* pLevel, APIRET rc) {
  const char* pszPrefix = pLevel->strDir.c_str();
  ULONG cFound = 1;
  while (rc == NO_ERROR) {
    APIRET rcFunc = pFunc_(&pLevel->buf, pszPrefix, pData_);
    if (rcFunc != NO_ERROR) return rcFunc;
    rc = DosFindNext(pLevel->search.Get(), &pLevel->buf, sizeof(FILEFINDBUF3), &cFound);
  }
  return rc;
}

void Walker::Leave(WalkLevel* pLevel, WalkLevel* pParent) {
  pLevel->search.Close();
  if (!pLevel->fEntered) return;
  if (pParent) {
    ExitIfError(DosFindSetCurrentDir(pParent->search.Get()), "Returning To Directory",
                pParent->strDir.empty() ? ".." : pParent->strDir.c_str(), __FILE__, __LINE__);
  } else {
    ExitIfError(dirStart_.Enter(), "Returning To Directory", strStart_.c_str(), __FILE__, __LINE__);
    dirStart_.Close();
  }
}

void Walker::Advance(WalkLevel* pLevel) {
  ULONG cFound = 1;
  pLevel->rc = DosFindNext(pLevel->search.Get(), &pLevel->buf, sizeof(FILEFINDBUF3), &cFound);
}

}  // namespace

APIRET ForEachFile(SCANFUNC pFunc, PCSZ pszFullSpec, ULONG flAttribute, ULONG fOptions,
                   PVOID pData) {
  Walker walker(pFunc, flAttribute, fOptions, pData);
  return walker.Run(pszFullSpec ? pszFullSpec : "");
}

BOOL chDriveDir(PCSZ pszFullSpec) {
  std::string strDir = pszFullSpec ? pszFullSpec : "";
  // "sub/" is "sub"; a lone "/" stays the root.
  if (strDir.size() > 1 && strDir.back() == '/') strDir.pop_back();
  DosSetCurrentDir(strDir.c_str());
  return TRUE;
}

int PublicDomainLogo(PCSZ pszProgramName, PCSZ pszDescription, PCSZ pszDate, PCSZ) {
  std::cout << pszProgramName << "  " << pszDate
            << "  xq authors, reached through the project's issue tracker\n"
            << pszDescription << '\n'
            << "Public domain: anyone may use, copy and change it, without warranty.\n"
            << "\n\n\n\n";
  std::cout.flush();
  if (!ValidDosVersion(1310720, 1966090)) {
    std::cout << pszProgramName << " only works on OS/2 versions " << " 2.0 thru 3.1. " << '\n'
              << "The latest versions are on the project's release page.\n";
    std::cout.flush();
    std::exit(-1);
  }
  return 7;
}

BOOL ValidDosVersion(ULONG ulLow, ULONG ulHigh) {
  ULONG aulVersion[2] = {0, 0};
  if (DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, aulVersion, sizeof aulVersion) !=
      NO_ERROR)
    return TRUE;
  ULONG ulVersion = (aulVersion[0] << 16) | aulVersion[1];
  return ulVersion >= ulLow && ulVersion <= ulHigh;
}
