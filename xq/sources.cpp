#include "xq/sources.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "lib/cmisc.h"
#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/journal.h"
#include "xq/execline.h"

namespace {

// What the walker's callback gets through its data pointer: the run, and
// the compiled expression of the specification being walked in expression
// mode (null otherwise).
struct Walk {
  const RunContext& run;
  PREGEX pRegex;
  uint64_t cSelected = 0;  // entries the selection test accepted
  // The path of the entry being worked; one text for the whole walk, so that
  // an entry's path costs no allocation of its own.
  std::string strPath = {};
};

// The journal may lie in the walked tree; it must never be worked. Names
// are compared first so that only an entry of the same name costs a stat.
bool IsJournalFile(const Journal& journal, PFILEFINDBUF3 pFileData) {
  return journal.IsOwnName(pFileData->achName) && DosQueryFindInfo(pFileData) == NO_ERROR &&
         journal.IsOwnFile(pFileData->devEntry, pFileData->inoEntry);
}

bool IsOwnFile(const RunContext& run, PFILEFINDBUF3 pFileData) {
  return run.runner.IsOwnFile(pFileData) || IsJournalFile(run.runner.journal, pFileData);
}

// The user ended the run at a question: nothing more is walked or said.
bool Ended(const RunContext& run) { return run.dialogue.Ended() != Dialogue::End::None; }

// Something that could not be walked: "xq: WHAT: WHY" at v>=1; the run's
// status tells of it in any case.
void ReportUnwalked(const RunContext& run, const std::string& strWhat, const std::string& strWhy) {
  run.totals.Problem();
  if (run.settings.Verbosity < 1) return;
  ProcFlushOutput();
  std::cerr << "xq: " << StrShowable(strWhat) << ": " << strWhy << '\n' << std::flush;
}

// Tests one entry and works it, or adds it to the group; a null entry ends a
// directory's group.
void WorkEntry(Walk& walk, PFILEFINDBUF3 pFileData, PCSZ pszDirectory) {
  const RunContext& run = walk.run;
  if (pFileData == nullptr) {
    if (run.pGroup) run.pGroup->Flush();
    return;
  }
  if (!Candidate(pFileData, run.criteria, walk.pRegex)) return;
  if (IsOwnFile(run, pFileData)) return;
  ++walk.cSelected;
  std::string& strPath = walk.strPath;
  strPath.assign(pszDirectory != nullptr ? pszDirectory : "");
  strPath += pFileData->achName;
  if (run.pGroup || run.runner.RunsAfterWalk()) {
    // No command runs before the walk ends, so nothing of ours can have
    // removed the entry. The size is taken before the commands run, which
    // may remove the file; only the summary shows it, so a quiet run spares
    // the stat and the walk keeps the pace of a bare listing.
    uint64_t cbFile = 0;
    if (run.settings.Verbosity >= 2 && DosQueryFindInfo(pFileData) == NO_ERROR) cbFile = pFileData->cbFile;
    if (run.pGroup) {
      run.pGroup->Add(FileVariables(strPath, run.tmpl.UsedVars()), cbFile);
    } else if (WorkAFileName(run, strPath.c_str())) {
      run.totals.Worked(cbFile);
    }
    return;
  }
  // The directory was listed whole before its first command ran, and a
  // command may have removed later entries (rm -f ./*): one that is gone
  // when its turn comes is no file to work, and is neither handed to the
  // template nor counted. One that is there but cannot be looked at (a
  // directory that may be read but not searched) is skipped too, and said.
  // The stat also gives the size, before the command can remove the file.
  if (APIRET rc = DosQueryFindInfo(pFileData); rc != NO_ERROR) {
    if (rc != ENOENT) ReportUnwalked(run, strPath, DosGetMessage(rc));
    return;
  }
  if (WorkAFileName(run, strPath.c_str())) run.totals.Worked(pFileData->cbFile);
}

// The walker's callback: the walk ends once the user has ended the run.
APIRET WorkAFile(PFILEFINDBUF3 pFileData, PCSZ pszDirectory, PVOID pData) {
  Walk& walk = *static_cast<Walk*>(pData);
  WorkEntry(walk, pFileData, pszDirectory);
  return Ended(walk.run) ? FF_ENDWALK : 0;
}

// The counting walk's callback: the selection test alone.
APIRET CountAFile(PFILEFINDBUF3 pFileData, PCSZ, PVOID pData) {
  Walk& walk = *static_cast<Walk*>(pData);
  if (pFileData != nullptr && Candidate(pFileData, walk.run.criteria, walk.pRegex) &&
      !IsOwnFile(walk.run, pFileData))
    ++walk.cSelected;
  return 0;
}

void ReportUnreadDirectory(PCSZ pszDirectory, APIRET rc, PVOID pData) {
  ReportUnwalked(static_cast<const Walk*>(pData)->run, pszDirectory, DosGetMessage(rc));
}

// Entries are looked at in batches when the selection wants the data of
// every name that fits and no command runs while the walk goes on: a
// command could remove or change an entry between the look and its turn.
ULONG LookAheadOption(const RunContext& run, bool fCommandsWait) {
  const bool fWantsData = run.criteria.fNeedsInfo || run.settings.Verbosity >= 2;
  return fWantsData && fCommandsWait ? FF_LOOKAHEAD : 0;
}

// Walks one specification; the number of entries it selected.
uint64_t Walk1(const RunContext& run, const std::string& strSpec, PREGEX pRegex, ULONG fOptions) {
  Walk walk{run, pRegex};
  ForEachFile(WorkAFile, strSpec.c_str(), run.settings.DefaultAttribute, fOptions, &walk,
              ReportUnreadDirectory);
  return walk.cSelected;
}

// The text a specification is walked by below the prefix (a "P=" element's
// directory, or none), and its expression under "+r".
struct SpecWalk {
  std::string strSpec;
  PREGEX pRegex;
};
SpecWalk WalkOf(const RunSettings& s, const FileSpec& spec, const std::string& strPrefix) {
  if (s.fRegex && spec.fCompiled) return {strPrefix + RegexWalkSpec(spec.strText), spec.regex.get()};
  return {strPrefix + spec.strText, nullptr};
}

// The directories of a "P=" list, each with its final "/".
std::vector<std::string> PathPrefixes(PCSZ pszList) {
  std::vector<std::string> v = SplitPathList(pszList);
  for (std::string& str : v) {
    if (str.back() != '/') str += '/';
  }
  return v;
}

// A specification typed like an option ("+S" for "+s") stays a
// specification; when it found nothing, the slip is most likely a mistyped
// option, and a run that silently did nothing would hide it.
void ReportUnfitOption(const RunContext& run, const FileSpec& spec, uint64_t cSelected) {
  if (cSelected != 0 || !spec.fLooksLikeOption || run.settings.Verbosity < 1) return;
  ProcFlushOutput();
  std::cerr << "xq: no file fits \"" << StrShowable(spec.strText) << "\" (not an option)\n"
            << std::flush;
}

}  // namespace

std::string RegexWalkSpec(const std::string& strPattern) {
  const size_t iSlash = strPattern.rfind('/');
  if (iSlash == std::string::npos) return "*.*";
  // "/[0-9]+" leaves an empty directory part: the root.
  std::string strSpec = strPattern.substr(0, iSlash);
  if (strSpec.empty() || strSpec.back() != '/') strSpec += '/';
  return strSpec + "*.*";
}

void WorkByScan(const RunContext& run) {
  const RunSettings& s = run.settings;
  ULONG fOptions = s.ffOptions;
  if (s.SubDirs) fOptions |= FF_SUBDIRS;
  if (s.ChangeDir) fOptions |= FF_CHANGEDIR;
  // The commands of a group run in its files' directory: it is worked
  // before the walk leaves it.
  if (s.ChangeDir && run.pGroup) fOptions |= FF_ENDOFDIR;
  fOptions |= LookAheadOption(run, run.runner.RunsAfterWalk());
  for (const FileSpec& spec : s.Pattern) {
    const SpecWalk w = WalkOf(s, spec, "");
    const uint64_t cSelected = Walk1(run, w.strSpec, w.pRegex, fOptions);
    if (Ended(run)) return;
    ReportUnfitOption(run, spec, cSelected);
  }
}

uint64_t CountSelected(const RunContext& run) {
  const RunSettings& s = run.settings;
  std::vector<std::string> vPrefixes = {""};
  if (s.pszExecPath != nullptr) {
    const char* pszValue = getenv(s.pszExecPath);
    vPrefixes = pszValue ? PathPrefixes(pszValue) : std::vector<std::string>();
  }
  Walk walk{run, nullptr};
  // Nothing traced or reported twice, no directory made current: the walk
  // that works the files does all that.
  const ULONG fOptions = (s.SubDirs ? FF_SUBDIRS : 0) | (run.criteria.fNeedsInfo ? FF_LOOKAHEAD : 0);
  for (const std::string& strPrefix : vPrefixes) {
    for (const FileSpec& spec : s.Pattern) {
      const SpecWalk w = WalkOf(s, spec, strPrefix);
      walk.pRegex = w.pRegex;
      ForEachFile(CountAFile, w.strSpec.c_str(), s.DefaultAttribute, fOptions, &walk);
    }
  }
  return walk.cSelected;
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

void WorkByPath(const RunContext& run, PCSZ pszEnvVar) {
  const char* pszValue = getenv(pszEnvVar);
  if (pszValue == nullptr) {
    ReportUnwalked(run, pszEnvVar, "environment variable not set");
    return;
  }
  if (run.settings.Pattern.empty()) return;
  const RunSettings& s = run.settings;
  // The current directory stays the start one in this mode: each entry is
  // handed over with its directory as prefix, whatever "-c" says.
  ULONG fOptions = s.ffOptions;
  if (s.SubDirs) fOptions |= FF_SUBDIRS;
  fOptions |= LookAheadOption(run, run.runner.RunsAfterWalk());
  std::vector<uint64_t> vSelected(s.Pattern.size(), 0);
  for (const std::string& strDir : PathPrefixes(pszValue)) {
    for (size_t i = 0; i < s.Pattern.size(); ++i) {
      // As in the scan: under "+r" the element's directory (with the
      // specification's directory part) is walked with every name, and each
      // entry is tested against this specification's own expression.
      const SpecWalk w = WalkOf(s, s.Pattern[i], strDir);
      vSelected[i] += Walk1(run, w.strSpec, w.pRegex, fOptions);
      if (Ended(run)) return;
    }
  }
  for (size_t i = 0; i < s.Pattern.size(); ++i) ReportUnfitOption(run, s.Pattern[i], vSelected[i]);
}

BOOL WorkAFileName(const RunContext& run, PCSZ pszFullSpec) {
  const CommandTemplate& tmpl = run.tmpl;
  const std::string_view svSpec = pszFullSpec ? pszFullSpec : "";
  RenderedLine line = tmpl.Render(FileVariables(svSpec, tmpl.UsedVars()), LineNeeds(run.settings));
  if (ReportRefusedValue(line, svSpec)) {
    run.totals.Problem();
    return FALSE;
  }
  return ExecALine(std::move(line), run.dialogue, run.runner, svSpec);
}
