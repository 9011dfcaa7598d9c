// The run settings: written while the command line is read, read-only during
// the walk (the counters and CurrentPattern excepted).
#ifndef XQ_SETTINGS_H
#define XQ_SETTINGS_H

#include <regex.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "lib/cmisc.h"
#include "platform/os2.h"

typedef struct re_pattern_buffer REGEX;
typedef REGEX* PREGEX;

// One set of selection criteria; 0 in a field means no criterion.
struct FILEDATA {
  time_t fdateCreation = 0;
  time_t fdateLastAccess = 0;
  time_t fdateLastWrite = 0;
  uint64_t cbFile = 0;
  uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
};
typedef FILEDATA* PFILEDATA;

constexpr ULONG EXEC_SHELL = 0;
constexpr ULONG EXEC_SPAWN = 1;
constexpr ULONG EXEC_BATCH = 2;
constexpr ULONG EXEC_SAVEDBATCH = 3;

// The walker option bits (FF_SUBDIRS, FF_CHANGEDIR, FF_TRACE) are lib/cmisc.h's.

extern PSZ pszCommandLine;
// Specifications and exclusions are unbounded (shell globbing makes long
// lists common). Deques keep each compiled pattern at a fixed address.
extern std::vector<PSZ> Pattern;
extern std::deque<REGEX> Regex;
// TRUE where Regex holds the compiled expression of the specification; a
// "p=" specification has none and is walked as a wildcard even under "+r".
extern std::vector<BOOL> fPatternCompiled;
extern long PatternCount;
extern long CurrentPattern;
extern std::vector<PSZ> Exclude;
extern std::deque<REGEX> ExRegex;
extern long ExcludeCount;
extern PSZ Separators;
extern PSZ pszExecPath;
extern PSZ pszBatchSaveName;
extern BOOL fRegex;
extern BOOL DirsOnly;
extern BOOL SubDirs;
extern ULONG Verbosity;
extern BOOL ChangeDir;
extern ULONG ulExecType;
extern BOOL Query;
extern ULONG ffOptions;
extern ULONG DefaultAttribute;
extern uint64_t FileCount;
extern uint64_t SizeCount;
extern std::string szCurDir;
extern std::string pszXqBatchName;
extern HFILE fhXqBatch;
extern FILEDATA Equal, Less, Greater, NotEqual, Contains, Also;

// Puts every setting back to its default (for tests that run several
// command lines in one process).
void ResetSettings();

#endif
