#include "xq/sources.h"

#include <cstdlib>
#include <cstring>

#include "lib/cmisc.h"
#include "xq/batch.h"
#include "xq/select.h"
#include "xq/settings.h"
#include "xq/template.h"

namespace {

// The pattern WorkAFile tests names against: in expression mode the
// compiled expression of the specification being walked, none otherwise.
PREGEX CurrentRegex() {
  if (!fRegex || CurrentPattern >= PatternCount || !fPatternCompiled[CurrentPattern]) return nullptr;
  return &Regex[CurrentPattern];
}

bool WalkAsExpression(long iPattern) { return fRegex && fPatternCompiled[iPattern]; }

// The batch file may lie in the walked tree (TMPDIR may point there); it
// must never be worked. Names are compared first so that only an entry of
// the same name costs a stat.
bool IsBatchFile(PFILEFINDBUF3 pFileData) {
  if (pszXqBatchName.empty()) return false;
  size_t iSlash = pszXqBatchName.rfind('/');
  const char* pszBase = pszXqBatchName.c_str() + (iSlash == std::string::npos ? 0 : iSlash + 1);
  if (strcmp(pszBase, pFileData->achName) != 0) return false;
  return DosQueryFindInfo(pFileData) == NO_ERROR &&
         BatchIsOwnFile(pFileData->devEntry, pFileData->inoEntry);
}

}  // namespace

std::string RegexWalkSpec(PSZ pszPattern) {
  char* pszSlash = strrchr(pszPattern, '/');
  if (pszSlash == nullptr) {
    *pszPattern = '\0';
    return "*.*";
  }
  *pszSlash = '\0';
  // "/[0-9]+" leaves an empty directory part: the root.
  std::string strSpec = pszPattern;
  if (strSpec.empty() || strSpec.back() != '/') strSpec += '/';
  return strSpec + "*.*";
}

APIRET WorkByScan() {
  if (SubDirs) ffOptions |= FF_SUBDIRS;
  if (ChangeDir) ffOptions |= FF_CHANGEDIR;
  for (CurrentPattern = 0; CurrentPattern < PatternCount; ++CurrentPattern) {
    PSZ pszPattern = Pattern[CurrentPattern];
    if (WalkAsExpression(CurrentPattern)) {
      std::string strSpec = RegexWalkSpec(pszPattern);
      ForEachFile(WorkAFile, strSpec.c_str(), DefaultAttribute, ffOptions, nullptr);
    } else {
      ForEachFile(WorkAFile, pszPattern, DefaultAttribute, ffOptions, nullptr);
    }
  }
  return 0;
}

std::vector<std::string> SplitPathList(const std::string& strList) {
  std::vector<std::string> vElements;
  size_t iStart = 0;
  while (iStart < strList.size()) {
    size_t iEnd = strList.find(':', iStart);
    if (iEnd == std::string::npos) iEnd = strList.size();
    std::string strElement = strList.substr(iStart, iEnd - iStart);
    // An empty element is the current directory, as in PATH; never the root.
    vElements.push_back(strElement.empty() ? "." : strElement);
    iStart = iEnd + 1;
  }
  return vElements;
}

BOOL WorkByPath(PCSZ pszEnvVar) {
  const char* pszValue = getenv(pszEnvVar);
  if (pszValue == nullptr) return FALSE;
  if (SubDirs) ffOptions |= FF_SUBDIRS;
  // The current directory stays the start one in this mode: each entry is
  // handed over with its directory as prefix, whatever "-c" says.
  for (const std::string& strElement : SplitPathList(pszValue)) {
    for (long i = 0; i < PatternCount; ++i) {
      std::string strSpec = strElement;
      if (strSpec.back() != '/') strSpec += '/';
      strSpec += Pattern[i];
      ForEachFile(WorkAFile, strSpec.c_str(), DefaultAttribute, ffOptions, nullptr);
    }
  }
  return FALSE;
}

APIRET WorkAFile(PFILEFINDBUF3 pFileData, PCSZ pszDirectory, PVOID) {
  if (!Candidate(pFileData, CurrentRegex())) return 0;
  if (IsBatchFile(pFileData)) return 0;
  // The size is taken before the command runs, which may remove the file;
  // only the summary shows it, so a quiet run spares the stat.
  uint64_t cbFile = 0;
  if (Verbosity >= 2 && DosQueryFindInfo(pFileData) == NO_ERROR) cbFile = pFileData->cbFile;
  std::string strPath = pszDirectory != nullptr ? pszDirectory : "";
  strPath += pFileData->achName;
  if (WorkAFileName(strPath.c_str())) {
    ++FileCount;
    SizeCount += cbFile;
  }
  return 0;
}
