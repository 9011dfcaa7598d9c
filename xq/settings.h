// The run's settings, one value built by the command-line reader
// (ReadCommandLine, cmdline.h) and read by const reference by every later
// stage.
#ifndef XQ_SETTINGS_H
#define XQ_SETTINGS_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/process.h"
#include "xq/regex.h"

// One set of selection criteria; 0 in a date or attribute field means no
// criterion. A size is a criterion when fSizeSet says so, 0 too.
struct FILEDATA {
  time_t fdateCreation = 0;
  time_t fdateLastAccess = 0;
  time_t fdateLastWrite = 0;
  uint64_t cbFile = 0;
  uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
  bool fSizeSet = false;  // cbFile is a limit ("s=0" selects empty files)

  void SetSizeLimit(uint64_t cb) {
    cbFile = cb;
    fSizeSet = true;
  }
};
typedef FILEDATA* PFILEDATA;

// How each subcommand runs.
enum class ExecType {
  Shell,       // through /bin/sh, one at a time
  Spawn,       // started directly ("+x")
  Batch,       // collected in a script that runs at the end ("+b")
  SavedBatch,  // collected in a script that is saved ("w=")
};

// One file specification of the command line.
struct FileSpec {
  std::string strText;
  // The expression compiled from the text, only under "+r"; a "p="
  // specification has none and is walked as a wildcard even then.
  CompiledRegex regex;
  bool fCompiled = false;
  // Not an option, but typed like one ("+S", "-s", "/Q", "--recursive"): a
  // walk that finds nothing for it says so.
  bool fLooksLikeOption = false;
};

// The walker option bits (FF_SUBDIRS, FF_CHANGEDIR, FF_TRACE) are lib/cmisc.h's.
struct RunSettings {
  // The texts point into the argument vector, which outlives the run.
  PCSZ pszCommandLine = nullptr;
  std::vector<FileSpec> Pattern;       // in command-line order
  std::vector<PCSZ> Exclude;           // the exclusions' texts ("x="), in order
  std::vector<CompiledRegex> ExRegex;  // their expressions, compiled only under "+r"
  PCSZ Separators = ";";
  PCSZ pszExecPath = nullptr;       // "P=": set also when empty
  PCSZ pszBatchSaveName = nullptr;  // "w="
  BOOL fRegex = FALSE;
  BOOL DirsOnly = FALSE;
  BOOL SubDirs = FALSE;
  ULONG Verbosity = 2;
  BOOL ChangeDir = TRUE;
  ExecType eExecType = ExecType::Shell;
  BOOL Query = FALSE;
  // "+m": every file variable stands for the list of a group's values, one
  // command per group (sources_group.h).
  BOOL ManyPerCommand = FALSE;
  // "+0": in standard-input mode the items end at NUL bytes, not line ends.
  BOOL NulItems = FALSE;
  ULONG ffOptions = 0;  // FF_TRACE from "v="; the sources add the rest
  ULONG DefaultAttribute = 0;
  // "j=": how many commands run at once; 0 for one per online processor.
  // The batch modes write one script whatever it says.
  ULONG ulJobs = 1;
  // "+g": a progress line on standard error when it is a terminal
  // (progress.h).
  bool fProgress = false;
  // Long runs: "J=" (or "R=", which reads it first and skips what it
  // records as done) names the journal; "h=" halts after that many failed
  // commands (0: never); "t=" stops a command after that many milliseconds
  // (0: never); "+k" writes the jobs' output in the order they started.
  PCSZ pszJournal = nullptr;
  bool fResume = false;
  uint64_t ulHaltAfter = 0;
  long long llTimeLimitMs = 0;
  bool fKeepOrder = false;
  FILEDATA Equal, Less, Greater, NotEqual, Contains, Also;

  // Standard-input mode: no specification and no "P=". The items then come
  // from standard input, which neither a question nor a child may read.
  bool StdinMode() const { return Pattern.empty() && pszExecPath == nullptr; }
  // Where children's standard input comes from: as xargs does, /dev/null
  // in standard-input mode, whose items a child must not eat.
  ProcStdin ChildStdin() const { return StdinMode() ? ProcStdin::DevNull : ProcStdin::Inherit; }
  // "w=-": the script goes to standard output, which then holds nothing
  // else; the run's own reports (the summary) go to standard error.
  bool ScriptToStdout() const {
    return eExecType == ExecType::SavedBatch && pszBatchSaveName != nullptr &&
           pszBatchSaveName[0] == '-' && pszBatchSaveName[1] == '\0';
  }
};

#endif
