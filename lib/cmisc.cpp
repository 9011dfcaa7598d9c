#include "lib/cmisc.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"

namespace {

// One directory of the walk whose subdirectories are being walked. Its
// search stays open: its listing serves the subdirectory pass, and its
// descriptor is the way back into it.
struct WalkLevel {
  FindHandle search;
  FILEFINDBUF3 buf;
  // The length of the walk's path text that leads to this directory: the
  // levels share one text, so a deep walk keeps one copy of its path, not
  // one per level.
  size_t cchDir = 0;
  // This level made its directory current and must return.
  bool fEntered = false;
  APIRET rc = NO_ERROR;
};

// The walk keeps its levels on a list of its own rather than on the call
// stack, so that no depth of tree can exhaust the stack.
class Walker {
 public:
  Walker(SCANFUNC pFunc, ULONG flAttribute, ULONG fOptions, PVOID pData, SCANERRFUNC pfnError)
      : pFunc_(pFunc),
        flAttribute_(flAttribute),
        fOptions_(fOptions),
        pData_(pData),
        pfnError_(pfnError) {}
  APIRET Run(const std::string& strSpec);

 private:
  APIRET Walk(WalkLevel* pParent);
  APIRET Enter(WalkLevel* pLevel, bool fTop);
  APIRET HandOver(WalkLevel* pLevel, APIRET rc);
  void Leave(WalkLevel* pLevel, WalkLevel* pParent);
  void Advance(WalkLevel* pLevel);
  void Report(APIRET rc);

  SCANFUNC pFunc_;
  ULONG flAttribute_;
  ULONG fOptions_;
  PVOID pData_;
  SCANERRFUNC pfnError_;
  // The name part, the same at every level.
  std::string strName_;
  // The directory part of the directory being walked: the specification's
  // own, then a subdirectory's name and "/" per level below it.
  std::string strPath_;
  std::vector<std::unique_ptr<WalkLevel>> vLevels_;
  // Where the top level returns to under FF_CHANGEDIR.
  DirHandle dirStart_;
  std::string strStart_;
  bool fEnded_ = false;  // the callback answered FF_ENDWALK
};

bool IsChangeDir(ULONG fOptions) { return (fOptions & FF_CHANGEDIR) != 0; }

APIRET Walker::Run(const std::string& strSpec) {
  size_t iSep = strSpec.rfind('/');
  if (iSep == std::string::npos) {
    strName_ = strSpec;
  } else {
    strName_ = strSpec.substr(iSep + 1);
    strPath_ = strSpec.substr(0, iSep + 1);
  }
  APIRET rc = Walk(nullptr);
  while (!vLevels_.empty()) {
    WalkLevel* pLevel = vLevels_.back().get();
    // An ended walk leaves each level as if its subdirectories were done.
    if (fEnded_) pLevel->rc = FF_ENDWALK;
    if (pLevel->rc != NO_ERROR) {
      rc = pLevel->rc;
      WalkLevel* pParent = vLevels_.size() > 1 ? vLevels_[vLevels_.size() - 2].get() : nullptr;
      Leave(pLevel, pParent);
      vLevels_.pop_back();
      if (pParent) {
        strPath_.resize(pParent->cchDir);
        Advance(pParent);
      }
      continue;
    }
    // Linked directories are never entered.
    if (!pLevel->buf.fLink) {
      size_t cLevels = vLevels_.size();
      strPath_.resize(pLevel->cchDir);
      strPath_ += pLevel->buf.achName;
      strPath_ += '/';
      Walk(pLevel);
      // A subdirectory with subdirectories of its own is walked first; the
      // next subdirectory of this level comes when it is done.
      if (vLevels_.size() > cLevels) continue;
      strPath_.resize(pLevel->cchDir);
    }
    Advance(pLevel);
  }
  return rc;
}

// Hands over the entries of the directory strPath_ names (for a level below
// the top: pParent's current subdirectory). With FF_SUBDIRS its level is
// kept on the list for the subdirectory pass, which Run drives.
APIRET Walker::Walk(WalkLevel* pParent) {
  if (fOptions_ & FF_TRACE) {
    // Under FF_CHANGEDIR a subdirectory is walked from its parent.
    std::string strSpec = IsChangeDir(fOptions_) && pParent
                              ? std::string(pParent->buf.achName) + "/" + strName_
                              : strPath_ + strName_;
    std::cout << "ForEachFile: " << StrShowable(strSpec) << '\n';
  }
  auto pLevel = std::make_unique<WalkLevel>();
  // The name part itself stays empty for the subdirectories' specifications.
  const char* pszName = strName_.empty() ? "*.*" : strName_.c_str();
  const ULONG ulLevel = (fOptions_ & FF_LOOKAHEAD) ? FIL_STANDARD_AHEAD : FIL_STANDARD;
  ULONG cFound = 1;
  APIRET rc;
  if (pParent) {
    rc = DosFindFirstIn(pParent->search.Get(), pParent->buf.achName, pszName,
                        pLevel->search.Address(), flAttribute_, &pLevel->buf, sizeof(FILEFINDBUF3),
                        &cFound, ulLevel);
  } else {
    rc = DosFindFirst((strPath_ + pszName).c_str(), pLevel->search.Address(), flAttribute_,
                      &pLevel->buf, sizeof(FILEFINDBUF3), &cFound, ulLevel);
  }
  const bool fListed = pLevel->search.Get() != HDIR_CREATE;
  if (!fListed) {
    Report(rc);
    return rc;
  }
  if (IsChangeDir(fOptions_) && !strPath_.empty()) {
    // One that cannot be entered hands over nothing, or commands would run
    // on same-named files of the parent.
    APIRET rcEnter = Enter(pLevel.get(), pParent == nullptr);
    if (rcEnter != NO_ERROR) {
      Report(rcEnter);
      return rcEnter;
    }
  }
  rc = HandOver(pLevel.get(), rc);
  if ((fOptions_ & FF_ENDOFDIR) && !fEnded_ && pFunc_(nullptr, "", pData_) == FF_ENDWALK) {
    fEnded_ = true;
    rc = FF_ENDWALK;
  }

  if ((fOptions_ & FF_SUBDIRS) && !fEnded_) {
    // The same listing again: each directory is read once. Hidden
    // directories are entered only when hidden entries are asked for.
    const ULONG flSubdirs = MUST_HAVE_DIRECTORY | FILE_DIRECTORY | (flAttribute_ & FILE_HIDDEN);
    pLevel->cchDir = strPath_.size();
    pLevel->rc = DosFindRestart(pLevel->search.Get(), "*", flSubdirs, &pLevel->buf,
                                sizeof(FILEFINDBUF3), &cFound);
    vLevels_.push_back(std::move(pLevel));
    return NO_ERROR;
  }
  Leave(pLevel.get(), pParent);
  return rc;
}

// A directory that could not be read or entered: its text without the
// final "/" (the root keeps it; the current directory is ".").
void Walker::Report(APIRET rc) {
  if (pfnError_ == nullptr) return;
  std::string strDir = strPath_;
  if (strDir.size() > 1 && strDir.back() == '/') strDir.pop_back();
  if (strDir.empty()) strDir = ".";
  pfnError_(strDir.c_str(), rc, pData_);
}

// Makes the listed directory current by its own descriptor: exactly the
// directory that was read. The top level first keeps the way back.
APIRET Walker::Enter(WalkLevel* pLevel, bool fTop) {
  if (fTop) {
    strStart_ = DosQueryCurrentDir();
    ExitIfError(dirStart_.Open("."), "Saving Current Directory", strStart_.c_str());
  }
  APIRET rc = DosFindSetCurrentDir(pLevel->search.Get());
  pLevel->fEntered = rc == NO_ERROR;
  return rc;
}

// The entries of the first search step on, until the search or the
// callback ends them.
APIRET Walker::HandOver(WalkLevel* pLevel, APIRET rc) {
  // Under FF_CHANGEDIR every entry lies in the current directory.
  const char* pszPrefix = IsChangeDir(fOptions_) ? "" : strPath_.c_str();
  ULONG cFound = 1;
  while (rc == NO_ERROR) {
    APIRET rcFunc = pFunc_(&pLevel->buf, pszPrefix, pData_);
    if (rcFunc != NO_ERROR) {
      fEnded_ = rcFunc == FF_ENDWALK;
      return rcFunc;
    }
    rc = DosFindNext(pLevel->search.Get(), &pLevel->buf, sizeof(FILEFINDBUF3), &cFound);
  }
  return rc;
}

void Walker::Leave(WalkLevel* pLevel, WalkLevel* pParent) {
  pLevel->search.Close();
  if (!pLevel->fEntered) return;
  if (pParent) {
    ExitIfError(DosFindSetCurrentDir(pParent->search.Get()), "Returning To Directory",
                (pParent->cchDir == 0 ? std::string("..") : strPath_.substr(0, pParent->cchDir)).c_str());
  } else {
    ExitIfError(dirStart_.Enter(), "Returning To Directory", strStart_.c_str());
    dirStart_.Close();
  }
}

void Walker::Advance(WalkLevel* pLevel) {
  ULONG cFound = 1;
  pLevel->rc = DosFindNext(pLevel->search.Get(), &pLevel->buf, sizeof(FILEFINDBUF3), &cFound);
}

}  // namespace

APIRET ForEachFile(SCANFUNC pFunc, PCSZ pszFullSpec, ULONG flAttribute, ULONG fOptions,
                   PVOID pData, SCANERRFUNC pfnError) {
  Walker walker(pFunc, flAttribute, fOptions, pData, pfnError);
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
  ProcFlushOutput();
  if (!ValidDosVersion(1310720, 1966090)) {
    std::cout << pszProgramName << " only works on OS/2 versions " << " 2.0 thru 3.1. " << '\n'
              << "The latest versions are on the project's release page.\n";
    ProcFlushOutput();
    return -1;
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
