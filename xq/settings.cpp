/*
 * Holds the run's settings and counters as globals, and ResetSettings puts each back to the value
 * it starts with, so that a further run in the same process begins like the first. The start
 * values stand twice, in the definitions and in the reset, and must be changed together.
 */
#include "xq/settings.h"

PSZ pszCommandLine = nullptr;
std::vector<PSZ> Pattern;
std::deque<REGEX> Regex;
std::vector<BOOL> fPatternCompiled;
long PatternCount = 0;
long CurrentPattern = 0;
std::vector<PSZ> Exclude;
std::deque<REGEX> ExRegex;
long ExcludeCount = 0;
// An array rather than a literal, because Separators is a PSZ, a pointer to writable text.
static char szDefaultSeparators[] = ";";
PSZ Separators = szDefaultSeparators;
PSZ pszExecPath = nullptr;
PSZ pszBatchSaveName = nullptr;
BOOL fRegex = FALSE;
BOOL DirsOnly = FALSE;
BOOL SubDirs = FALSE;
ULONG Verbosity = 2;
BOOL ChangeDir = TRUE;
ULONG ulExecType = EXEC_SHELL;
BOOL Query = FALSE;
ULONG ffOptions = 0;
ULONG DefaultAttribute = 0;
uint64_t FileCount = 0;
uint64_t SizeCount = 0;
std::string szCurDir;
std::string pszXqBatchName;
HFILE fhXqBatch = -1;
FILEDATA Equal, Less, Greater, NotEqual, Contains, Also;

void ResetSettings() {
  pszCommandLine = nullptr;
  Pattern.clear();
  Regex.clear();
  fPatternCompiled.clear();
  PatternCount = 0;
  CurrentPattern = 0;
  Exclude.clear();
  ExRegex.clear();
  ExcludeCount = 0;
  Separators = szDefaultSeparators;
  pszExecPath = nullptr;
  pszBatchSaveName = nullptr;
  fRegex = DirsOnly = SubDirs = FALSE;
  Verbosity = 2;
  ChangeDir = TRUE;
  ulExecType = EXEC_SHELL;
  Query = FALSE;
  ffOptions = 0;
  DefaultAttribute = 0;
  FileCount = SizeCount = 0;
  szCurDir.clear();
  pszXqBatchName.clear();
  fhXqBatch = -1;
  Equal = Less = Greater = NotEqual = Contains = Also = FILEDATA{};
}
