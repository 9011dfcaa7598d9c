#include "xq/cmdline.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "lib/cerror.h"
#include "lib/cmisc.h"
#include "lib/cstring.h"
#include "lib/ctime.h"
#include "xq/select.h"

namespace {

// What a value of each kind must be; a value that does not read whole is
// refused with the argument and this text.
constexpr const char* kSizeExpected =
    "a size is a number of bytes, optionally followed by k, M, G or T";
constexpr const char* kVerbosityExpected = "a verbosity is a number, optionally signed";
constexpr const char* kSaveNameExpected = "the script needs a name to be saved under";
constexpr const char* kJobsExpected =
    "the number of commands to run at once is a whole number, 0 for one per processor";

[[noreturn]] void RefuseValue(PCSZ pszArg, const char* pszExpected) {
  const std::string strMessage = "xq: " + StrShowable(pszArg) + ": " + pszExpected;
  throw CException(strMessage.c_str());
}

long long Saturate(long long llSign, unsigned long long ullMagnitude) {
  if (llSign > 0) return ullMagnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(ullMagnitude);
  if (ullMagnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MIN;
  return -static_cast<long long>(ullMagnitude);
}

// One or more decimal digits at psz, saturating at ULLONG_MAX; psz is left
// after them. FALSE when there is no digit.
bool ReadDigits(const char*& psz, unsigned long long& ull) {
  if (*psz < '0' || *psz > '9') return false;
  ull = 0;
  for (; *psz >= '0' && *psz <= '9'; ++psz) {
    const unsigned d = static_cast<unsigned>(*psz - '0');
    ull = ull > (ULLONG_MAX - d) / 10 ? ULLONG_MAX : ull * 10 + d;
  }
  return true;
}

// The power of 1024 a size suffix stands for, or -1 for no suffix.
int SuffixPower(char c) {
  switch (c) {
    case 'k': case 'K': return 1;
    case 'M': return 2;
    case 'G': return 3;
    case 'T': return 4;
    default: return -1;
  }
}

void AddPattern(RunSettings& s, PCSZ pszPattern, bool fPlain) {
  FileSpec spec;
  spec.strText = pszPattern;
  spec.fCompiled = !fPlain;
  spec.fLooksLikeOption = !fPlain && LooksLikeOption(pszPattern);
  s.Pattern.push_back(std::move(spec));
}

// Expression mode: every specification but the "p=" ones, and every
// exclusion, compiled now that all arguments are read. The first that does
// not compile is the refusal (empty when all compile). Without "+r" nothing
// is compiled: a pattern that glibc takes long to compile costs nothing
// then.
std::string CompileExpressions(RunSettings& s) {
  std::string strFirstError;
  auto compile = [&](PCSZ pszPattern) {
    std::string strError;
    BOOL fCompiled = FALSE;
    CompiledRegex pExp = RegexCompile(pszPattern, strError, &fCompiled);
    if (!fCompiled && strFirstError.empty()) strFirstError = strError;
    return pExp;
  };
  for (FileSpec& spec : s.Pattern) {
    if (spec.fCompiled) spec.regex = compile(spec.strText.c_str());
  }
  for (PCSZ pszExclude : s.Exclude) s.ExRegex.push_back(compile(pszExclude));
  return strFirstError;
}

// A date text's time, or the same refusal as for a text that cannot be read:
// a limit that names no valid time (before 1980 or after 2107, "12/1" with no
// year) would silently select all or nothing.
time_t ReadDateLimit(PCSZ pszText) {
  const time_t tTime = TimeAsciiToTime(pszText, TIME_OPT_TODAY);
  if (tTime < TIME_MIN_VALID || tTime > TIME_MAX_VALID) throw CTimeException(-1, pszText);
  return tTime;
}

void SetDateLimit(RunSettings& s, time_t FILEDATA::*field, char cOp, PCSZ pszText) {
  if (cOp == '{') {
    s.Less.*field = ReadDateLimit(pszText);
  } else if (cOp == '}') {
    s.Greater.*field = ReadDateLimit(pszText);
  } else {
    // The whole period the text names: an hour for "12/1/1996-12", the
    // calendar month for "thismonth".
    const time_t tAccuracy = TimeAccuracy(pszText);
    const time_t tTime = ReadDateLimit(pszText);
    const time_t tStart = TimeStartOfPeriod(tTime, tAccuracy, TIME_SUNDAY_ANCHOR);
    // Only January 1980 starts before the valid range on the calendar.
    s.Greater.*field = tStart == -1 ? TIME_MIN_VALID : tStart;
    s.Less.*field = TimeEndOfPeriod(tTime, tAccuracy, TIME_SUNDAY_ANCHOR);
  }
}

time_t FILEDATA::*DateField(char cLetter) {
  switch (cLetter) {
    case 'c': return &FILEDATA::fdateCreation;
    case 'l': return &FILEDATA::fdateLastAccess;
    default: return &FILEDATA::fdateLastWrite;
  }
}

void SetVerbosity(RunSettings& s, PCSZ pszArg) {
  if (!ReadVerbosity(pszArg + 2, s.Verbosity)) RefuseValue(pszArg, kVerbosityExpected);
  if (s.Verbosity >= 10) s.ffOptions |= FF_TRACE;
}

void SetSize(uint64_t& cbLimit, PCSZ pszArg) {
  if (!ReadSize(pszArg + 2, cbLimit)) RefuseValue(pszArg, kSizeExpected);
}

void SetSaveName(RunSettings& s, PCSZ pszArg) {
  // An empty name would walk the whole tree and fail only at the save.
  if (pszArg[2] == '\0') RefuseValue(pszArg, kSaveNameExpected);
  s.eExecType = ExecType::SavedBatch;
  s.pszBatchSaveName = pszArg + 2;
}

// "j=": digits only, saturating; anything else is refused, since a slip
// would silently change how many commands run at once.
ULONG ReadJobCount(PCSZ pszArg) {
  PCSZ pszValue = pszArg + 2;
  if (*pszValue == '\0' || strspn(pszValue, "0123456789") != strlen(pszValue))
    RefuseValue(pszArg, kJobsExpected);
  unsigned long long ull = 0;
  ReadDigits(pszValue, ull);
  return static_cast<ULONG>(std::min<unsigned long long>(ull, UINT32_MAX));
}

enum class Opt {
  Jobs, Verbosity, SubDirs, NoChangeDir, Query, DirsOnly, Spawn, Batch, SavedBatch, ExecPath, Regex,
  ManyPerCommand, NulItems, Progress,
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
    {"j=", Opt::Jobs},
    {"v=", Opt::Verbosity},   {"/v", Opt::Verbosity},    {"+s", Opt::SubDirs},
    {"/s", Opt::SubDirs},     {"-c", Opt::NoChangeDir},  {"+q", Opt::Query},
    {"/q", Opt::Query},       {"+d", Opt::DirsOnly},     {"/d", Opt::DirsOnly},
    {"+x", Opt::Spawn},       {"/x", Opt::Spawn},        {"+b", Opt::Batch},
    {"/b", Opt::Batch},       {"w=", Opt::SavedBatch},   {"P=", Opt::ExecPath},
    {"+m", Opt::ManyPerCommand}, {"/m", Opt::ManyPerCommand},
    {"+0", Opt::NulItems},    {"/0", Opt::NulItems},
    {"+g", Opt::Progress},    {"/g", Opt::Progress},
    {"+r", Opt::Regex},       {"/r", Opt::Regex},        {"p=", Opt::PlainPattern},
    {"x=", Opt::Exclude},     {"S=", Opt::Separators},   {"a=", Opt::AttrEqual},
    {"a!", Opt::AttrNotEqual}, {"a$", Opt::AttrContains}, {"a+", Opt::AttrAlso},
    {"s=", Opt::SizeEqual},   {"s{", Opt::SizeLess},     {"s}", Opt::SizeGreater},
    {"c=", Opt::Date},        {"c{", Opt::Date},         {"c}", Opt::Date},
    {"l=", Opt::Date},        {"l{", Opt::Date},         {"l}", Opt::Date},
    {"d=", Opt::Date},        {"d{", Opt::Date},         {"d}", Opt::Date},
};

const OptionKey* FindOption(PCSZ pszArg) {
  if (pszArg[0] == '\0' || pszArg[1] == '\0') return nullptr;  // shorter than two
  if (pszArg[0] == '/' && !IsSlashOption(pszArg)) return nullptr;
  for (const OptionKey& key : kOptions)
    if (key.pszKey[0] == pszArg[0] && key.pszKey[1] == pszArg[1]) return &key;
  return nullptr;
}

void ApplyOption(RunSettings& s, Opt opt, PCSZ pszArg) {
  PCSZ pszRest = pszArg + 2;
  switch (opt) {
    case Opt::Jobs: s.ulJobs = ReadJobCount(pszArg); break;
    case Opt::Verbosity: SetVerbosity(s, pszArg); break;
    case Opt::SubDirs: s.SubDirs = TRUE; break;
    case Opt::NoChangeDir: s.ChangeDir = FALSE; break;
    case Opt::Query: s.Query = TRUE; break;
    case Opt::DirsOnly:
      s.DirsOnly = TRUE;
      s.DefaultAttribute |= FILE_DIRECTORY;
      break;
    case Opt::Spawn: s.eExecType = ExecType::Spawn; break;
    case Opt::ManyPerCommand: s.ManyPerCommand = TRUE; break;
    case Opt::NulItems: s.NulItems = TRUE; break;
    case Opt::Progress: s.fProgress = true; break;
    case Opt::Batch: s.eExecType = ExecType::Batch; break;
    case Opt::SavedBatch: SetSaveName(s, pszArg); break;
    case Opt::ExecPath: s.pszExecPath = pszRest; break;
    case Opt::Regex: s.fRegex = TRUE; break;
    case Opt::PlainPattern: AddPattern(s, pszRest, true); break;
    case Opt::Exclude: s.Exclude.push_back(pszRest); break;
    case Opt::Separators: s.Separators = pszRest; break;
    case Opt::AttrEqual: SetSearchAttr(&s.Equal, pszRest, FALSE); break;
    case Opt::AttrNotEqual: SetSearchAttr(&s.NotEqual, pszRest, FALSE); break;
    case Opt::AttrContains: SetSearchAttr(&s.Contains, pszRest, FALSE); break;
    case Opt::AttrAlso:
      SetSearchAttr(&s.Also, pszRest, FALSE);
      s.DefaultAttribute |= s.Also.attrFile;
      break;
    case Opt::SizeEqual: SetSize(s.Equal.cbFile, pszArg); break;
    case Opt::SizeLess: SetSize(s.Less.cbFile, pszArg); break;
    case Opt::SizeGreater: SetSize(s.Greater.cbFile, pszArg); break;
    case Opt::Date: SetDateLimit(s, DateField(pszArg[0]), pszArg[1], pszRest); break;
  }
}

void ReadArgument(RunSettings& s, PCSZ pszArg) {
  if (const OptionKey* pKey = FindOption(pszArg)) {
    ApplyOption(s, pKey->opt, pszArg);
  } else {
    AddPattern(s, pszArg, false);
  }
}

bool IsAlone(int argc, char** argv, const char* pszArg) {
  return argc == 2 && std::strcmp(argv[1], pszArg) == 0;
}

}  // namespace

bool IsSlashOption(const char* pszArg) {
  if (pszArg[0] != '/' || pszArg[1] == '\0') return false;
  if (strchr("sqdxbrm0g", pszArg[1]) != nullptr) return pszArg[2] == '\0';
  if (pszArg[1] != 'v') return false;
  const char* p = pszArg + 2;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  return *p == '\0';
}

bool LooksLikeOption(const char* pszArg) {
  const char cLead = pszArg[0];
  if (cLead != '+' && cLead != '-' && cLead != '/') return false;
  const char* p = pszArg + 1;
  if (cLead == '-' && *p == '-') ++p;  // "--recursive"
  if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
  // Letters, and hyphens between words ("--dry-run").
  for (; *p != '\0'; ++p) {
    if (!std::isalpha(static_cast<unsigned char>(*p)) && *p != '-') return false;
  }
  return true;
}

bool ReadSize(const char* pszText, uint64_t& cbSize) {
  const char* p = pszText;
  unsigned long long ull = 0;
  if (!ReadDigits(p, ull)) return false;
  int iPower = 0;
  if (*p != '\0') {
    iPower = SuffixPower(*p++);
    if (iPower < 0 || *p != '\0') return false;
  }
  // A number past the range saturates, with its suffix too.
  for (; iPower > 0; --iPower) ull = ull > ULLONG_MAX / 1024 ? ULLONG_MAX : ull * 1024;
  cbSize = static_cast<uint64_t>(Saturate(1, ull));
  return true;
}

bool ReadVerbosity(const char* pszText, ULONG& ulLevel) {
  const char* p = pszText;
  long long llSign = 1;
  if (*p == '+' || *p == '-') llSign = *p++ == '-' ? -1 : 1;
  unsigned long long ull = 0;
  if (!ReadDigits(p, ull) || *p != '\0') return false;
  // The level is a 32-bit integer taken unsigned: a number past that range
  // saturates (v=4294967298 is the highest level, not 2), and a negative one
  // counts as a level above 10.
  long long llLevel = Saturate(llSign, ull);
  if (llLevel > INT32_MAX) llLevel = INT32_MAX;
  if (llLevel < INT32_MIN) llLevel = INT32_MIN;
  ulLevel = static_cast<ULONG>(static_cast<int32_t>(llLevel));
  return true;
}

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine cl;
  if (argc < 2 || IsAlone(argc, argv, "--help") || IsAlone(argc, argv, "-h")) {
    cl.eAction = CommandLine::Action::Usage;
    return cl;
  }
  if (IsAlone(argc, argv, "--version")) {
    cl.eAction = CommandLine::Action::Version;
    return cl;
  }
  RunSettings& s = cl.settings;
  s.pszCommandLine = argv[1];
  // A value that does not read refuses the run; the arguments after it are
  // read all the same, so that the settings tell the mode the line asks for.
  for (int i = 2; i < argc; ++i) {
    try {
      ReadArgument(s, argv[i]);
    } catch (const CException& e) {
      if (cl.strRefusal.empty()) cl.strRefusal = static_cast<const char*>(e);
    }
  }
  // "+r" may follow the patterns, so they are compiled only now; nothing is
  // compiled for a line that is refused already.
  if (cl.strRefusal.empty() && s.fRegex) cl.strRefusal = CompileExpressions(s);
  return cl;
}

std::string JobsRefusal(const RunSettings& settings, const CommandTemplate& tmpl) {
  if (!settings.ParallelJobs()) return "";
  const char* pszWith = nullptr;
  if (settings.Query)
    pszWith = "/q";
  else if (tmpl.HasPrefix())
    pszWith = "a \"?\" or \"&\" subcommand";
  else if (tmpl.HasPrompt())
    pszWith = "@'prompt'";
  else
    return "";
  return "xq: j=" + std::to_string(settings.ulJobs) + " cannot go with " + pszWith +
         ": questions cannot be asked of several commands at once";
}

std::string ProgressRefusal(const RunSettings& settings) {
  if (!settings.fProgress || !settings.BatchMode()) return "";
  return "xq: +g cannot go with /b or w=: the script runs as one command, at the end";
}

std::string ExclusionRefusal(const RunSettings& settings) {
  if (settings.Exclude.empty() || settings.fRegex) return "";
  return "Exclude Spec only valid if Regular Expressions are enabled +r ";
}
