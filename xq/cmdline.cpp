#include "xq/cmdline.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>

#include "lib/cerror.h"
#include "lib/cmisc.h"
#include "lib/cstring.h"
#include "lib/ctime.h"
#include "platform/process.h"
#include "xq/execline.h"
#include "xq/launch.h"
#include "xq/regex.h"
#include "xq/select.h"
#include "xq/settings.h"
#include "xq/sources.h"
#include "xq/stdin.h"
#include "xq/summary.h"
#include "xq/template.h"
#include "xq/usage.h"

namespace {

constexpr int kStatusRefused = 255;  // -1 as an exit status

// Compile errors are kept until every argument is read: only expression mode
// makes them fatal, and "+r" may come after the pattern.
std::string strFirstCompileError;

long long Saturate(long long llSign, unsigned long long ullMagnitude) {
  if (llSign > 0) return ullMagnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(ullMagnitude);
  if (ullMagnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MIN;
  return -static_cast<long long>(ullMagnitude);
}

void CompilePattern(PCSZ pszPattern, std::deque<REGEX>& dqRegex) {
  REGEX& re = dqRegex.emplace_back();
  std::string strError;
  if (!regexify(pszPattern, &re, strError) && strFirstCompileError.empty()) strFirstCompileError = strError;
}

void AddPattern(PSZ pszPattern, bool fCompile) {
  Pattern.push_back(pszPattern);
  if (fCompile) {
    CompilePattern(pszPattern, Regex);
  } else {
    Regex.emplace_back();  // a "p=" specification has no expression
  }
  fPatternCompiled.push_back(fCompile ? TRUE : FALSE);
  ++PatternCount;
}

void SetDateLimit(time_t FILEDATA::*field, char cOp, PSZ pszText) {
  if (cOp == '{') {
    Less.*field = TimeAsciiToTime(pszText, 1);
  } else if (cOp == '}') {
    Greater.*field = TimeAsciiToTime(pszText, 1);
  } else {
    // The whole period the text names: an hour for "12/1/1996-12".
    time_t tAccuracy = TimeAccuracy(pszText);
    time_t tTime = TimeAsciiToTime(pszText, 1);
    time_t tStart = TimeStartOfPeriod(tTime, tAccuracy, 2678400);
    Greater.*field = tStart;
    // A start that saturated at the end of the range must not wrap round.
    Less.*field = tStart > std::numeric_limits<time_t>::max() - tAccuracy + 1
                      ? std::numeric_limits<time_t>::max()
                      : tStart + tAccuracy - 1;
  }
}

time_t FILEDATA::*DateField(char cLetter) {
  switch (cLetter) {
    case 'c': return &FILEDATA::fdateCreation;
    case 'l': return &FILEDATA::fdateLastAccess;
    default: return &FILEDATA::fdateLastWrite;
  }
}

void SetVerbosity(PCSZ pszRest) {
  // The level is a 32-bit integer taken unsigned: a number past that range
  // saturates (v=4294967298 is the highest level, not 2), and a negative one
  // counts as a level above 10.
  long long llLevel = ReadDecimal(pszRest);
  if (llLevel > INT32_MAX) llLevel = INT32_MAX;
  if (llLevel < INT32_MIN) llLevel = INT32_MIN;
  Verbosity = static_cast<ULONG>(static_cast<int32_t>(llLevel));
  if (Verbosity >= 10) ffOptions |= FF_TRACE;
}

enum class Opt {
  Verbosity, SubDirs, NoChangeDir, Query, DirsOnly, Spawn, Batch, SavedBatch, ExecPath, Regex,
  PlainPattern, Exclude, Separators, AttrEqual, AttrNotEqual, AttrContains, AttrAlso,
  SizeEqual, SizeLess, SizeGreater, Date
};

struct OptionKey {
  const char* pszKey;
  Opt opt;
};

// The key of an argument is exactly its first two characters. The "/" forms
// with a value ("/w", "/P", "/p") are not keys on Linux: they would swallow
// absolute paths; "w=", "P=" and "p=" serve instead.
constexpr OptionKey kOptions[] = {
    {"v=", Opt::Verbosity},   {"/v", Opt::Verbosity},    {"+s", Opt::SubDirs},
    {"/s", Opt::SubDirs},     {"-c", Opt::NoChangeDir},  {"+q", Opt::Query},
    {"/q", Opt::Query},       {"+d", Opt::DirsOnly},     {"/d", Opt::DirsOnly},
    {"+x", Opt::Spawn},       {"/x", Opt::Spawn},        {"+b", Opt::Batch},
    {"/b", Opt::Batch},       {"w=", Opt::SavedBatch},   {"P=", Opt::ExecPath},
    {"+r", Opt::Regex},       {"/r", Opt::Regex},        {"p=", Opt::PlainPattern},
    {"x=", Opt::Exclude},     {"S=", Opt::Separators},   {"a=", Opt::AttrEqual},
    {"a!", Opt::AttrNotEqual}, {"a$", Opt::AttrContains}, {"a+", Opt::AttrAlso},
    {"s=", Opt::SizeEqual},   {"s{", Opt::SizeLess},     {"s}", Opt::SizeGreater},
    {"c=", Opt::Date},        {"c{", Opt::Date},         {"c}", Opt::Date},
    {"l=", Opt::Date},        {"l{", Opt::Date},         {"l}", Opt::Date},
    {"d=", Opt::Date},        {"d{", Opt::Date},         {"d}", Opt::Date},
};

const OptionKey* FindOption(const char* pszArg) {
  if (pszArg[0] == '\0' || pszArg[1] == '\0') return nullptr;  // shorter than two
  if (pszArg[0] == '/' && !IsSlashOption(pszArg)) return nullptr;
  for (const OptionKey& key : kOptions)
    if (key.pszKey[0] == pszArg[0] && key.pszKey[1] == pszArg[1]) return &key;
  return nullptr;
}

void ApplyOption(Opt opt, char* pszArg) {
  char* pszRest = pszArg + 2;
  switch (opt) {
    case Opt::Verbosity: SetVerbosity(pszRest); break;
    case Opt::SubDirs: SubDirs = TRUE; break;
    case Opt::NoChangeDir: ChangeDir = FALSE; break;
    case Opt::Query: Query = TRUE; break;
    case Opt::DirsOnly:
      DirsOnly = TRUE;
      DefaultAttribute |= FILE_DIRECTORY;
      break;
    case Opt::Spawn: ulExecType = EXEC_SPAWN; break;
    case Opt::Batch: ulExecType = EXEC_BATCH; break;
    case Opt::SavedBatch:
      ulExecType = EXEC_SAVEDBATCH;
      pszBatchSaveName = pszRest;
      break;
    case Opt::ExecPath: pszExecPath = pszRest; break;
    case Opt::Regex: fRegex = TRUE; break;
    case Opt::PlainPattern: AddPattern(pszRest, false); break;
    case Opt::Exclude:
      Exclude.push_back(pszRest);
      CompilePattern(pszRest, ExRegex);
      ++ExcludeCount;
      break;
    case Opt::Separators: Separators = pszRest; break;
    case Opt::AttrEqual: SetSearchAttr(&Equal, pszRest, FALSE); break;
    case Opt::AttrNotEqual: SetSearchAttr(&NotEqual, pszRest, FALSE); break;
    case Opt::AttrContains: SetSearchAttr(&Contains, pszRest, FALSE); break;
    case Opt::AttrAlso:
      SetSearchAttr(&Also, pszRest, FALSE);
      DefaultAttribute |= Also.attrFile;
      break;
    // Read like the runtime's atol, then taken unsigned: "-1" is the largest size.
    case Opt::SizeEqual: Equal.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::SizeLess: Less.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::SizeGreater: Greater.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::Date: SetDateLimit(DateField(pszArg[0]), pszArg[1], pszRest); break;
  }
}

// Ends a run that cannot go on: the message, the clean-ups, status 255 and
// no summary (the exit handlers do not run).
[[noreturn]] void Refuse(const std::string& strMessage) {
  std::cout.flush();
  fflush(stdout);
  std::cerr << strMessage << '\n';
  std::cerr.flush();
  ErrRunCleanups();
  _exit(kStatusRefused);
}

// "Execute anyway?" is asked before the options are read, so whether keys
// may come from standard input is judged from the arguments' keys alone.
bool LooksLikeStdinMode(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const OptionKey* pKey = FindOption(argv[i]);
    if (pKey == nullptr || pKey->opt == Opt::ExecPath || pKey->opt == Opt::PlainPattern) return false;
  }
  return true;
}

void AskExecuteAnyway() {
  if (strchr(pszCommandLine, '@') || strchr(pszCommandLine, ' ')) return;
  std::string strQuestion = "(";
  strQuestion += StrShowable(pszCommandLine);
  strQuestion += ") Does not appear to be a command line.\nExecute anyway?";
  // A declined question and a quit both end the run here, before anything ran.
  if (StrYesNo(strQuestion.c_str(), YN_YES | YN_NO, 1) != 1) exit(0);
}

int RunSource() {
  if (pszExecPath != nullptr) {
    WorkByPath(pszExecPath);
  } else if (PatternCount != 0) {
    WorkByScan();
  } else {
    WorkByStdin();
  }
  return 0;
}

int Run(int argc, char** argv) {
  pszCommandLine = argv[1];
  StrSetKeysFromStdin(LooksLikeStdinMode(argc, argv) ? FALSE : TRUE);
  AskExecuteAnyway();
  for (int i = 2; i < argc; ++i) ReadArgument(argv[i]);
  if (fRegex && !strFirstCompileError.empty()) Refuse(strFirstCompileError);
  if (Verbosity >= 5) monitor();
  if (ExcludeCount != 0 && !fRegex) Refuse("Exclude Spec only valid if Regular Expressions are enabled +r ");
  StrSetKeysFromStdin(PatternCount == 0 && pszExecPath == nullptr ? FALSE : TRUE);
  TemplateCompile(pszCommandLine);
  RecordStartDirectory();
  if (ulExecType == EXEC_BATCH || ulExecType == EXEC_SAVEDBATCH) BatchCreate();
  atexit(Finis);
  RunSource();
  ReturnToStartDirectory();
  if (ulExecType == EXEC_BATCH || ulExecType == EXEC_SAVEDBATCH) ExecBatch();
  // Input lines that could not be worked (a NUL byte) were reported one by
  // one; the status says that not everything was done.
  return StdinSkippedLines() != 0 ? 1 : 0;
}

}  // namespace

bool IsSlashOption(const char* pszArg) {
  if (pszArg[0] != '/' || pszArg[1] == '\0') return false;
  if (strchr("sqdxbr", pszArg[1]) != nullptr) return pszArg[2] == '\0';
  if (pszArg[1] != 'v') return false;
  const char* p = pszArg + 2;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  return *p == '\0';
}

long long ReadDecimal(const char* psz) {
  while (*psz == ' ' || (*psz >= '\t' && *psz <= '\r')) ++psz;
  long long llSign = 1;
  if (*psz == '+' || *psz == '-') llSign = *psz++ == '-' ? -1 : 1;
  unsigned long long ull = 0;
  bool fOver = false;
  for (; *psz >= '0' && *psz <= '9'; ++psz) {
    unsigned d = static_cast<unsigned>(*psz - '0');
    if (ull > (ULLONG_MAX - d) / 10) fOver = true;
    if (!fOver) ull = ull * 10 + d;
  }
  return Saturate(llSign, fOver ? ULLONG_MAX : ull);
}

void ReadArgument(char* pszArg) {
  if (const OptionKey* pKey = FindOption(pszArg)) {
    ApplyOption(pKey->opt, pszArg);
  } else {
    AddPattern(pszArg, true);
  }
}

int XqMain(int argc, char** argv) {
  InstallSignalCleanup();
  if (argc < 2) return ShowUsage();
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) return ShowUsage();
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    ShowVersion();
    return 0;
  }
  try {
    return Run(argc, argv);
  } catch (const CException& e) {
    Refuse(static_cast<const char*>(e));
  } catch (const std::bad_alloc&) {
    Refuse("Out of memory");
  } catch (const std::exception& e) {
    Refuse(e.what());
  }
}
