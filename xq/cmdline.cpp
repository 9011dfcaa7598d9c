#include "xq/cmdline.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "lib/cerror.h"
#include "lib/cmisc.h"
#include "lib/ctime.h"
#include "xq/select.h"

namespace {

// Date texts are read as absolute or relative dates alike.
constexpr ULONG kDateAnyForm = 1;
// A whole month, the longest period a date text can name ("12/1996"): the
// start of the period is searched for within this span.
constexpr time_t kLongestPeriod = 31 * 24 * 60 * 60;

// The settings being built, and what keeps them from running. Compile
// errors are kept until every argument is read: only expression mode makes
// them fatal, and "+r" may come after the pattern.
struct Reader {
  RunSettings& s;
  std::string strFirstCompileError;
};

long long Saturate(long long llSign, unsigned long long ullMagnitude) {
  if (llSign > 0) return ullMagnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(ullMagnitude);
  if (ullMagnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MIN;
  return -static_cast<long long>(ullMagnitude);
}

CompiledRegex Compile(Reader& r, PCSZ pszPattern, BOOL* pfCompiled = nullptr) {
  std::string strError;
  BOOL fCompiled = FALSE;
  CompiledRegex pExp = RegexCompile(pszPattern, strError, &fCompiled);
  if (!fCompiled && r.strFirstCompileError.empty()) r.strFirstCompileError = strError;
  if (pfCompiled) *pfCompiled = fCompiled;
  return pExp;
}

void AddPattern(Reader& r, PCSZ pszPattern, bool fCompile) {
  FileSpec spec;
  spec.strText = pszPattern;
  // A "p=" specification has no expression.
  if (fCompile) spec.regex = Compile(r, pszPattern);
  spec.fCompiled = fCompile;
  r.s.Pattern.push_back(std::move(spec));
}

void SetDateLimit(RunSettings& s, time_t FILEDATA::*field, char cOp, PCSZ pszText) {
  if (cOp == '{') {
    s.Less.*field = TimeAsciiToTime(pszText, kDateAnyForm);
  } else if (cOp == '}') {
    s.Greater.*field = TimeAsciiToTime(pszText, kDateAnyForm);
  } else {
    // The whole period the text names: an hour for "12/1/1996-12".
    time_t tAccuracy = TimeAccuracy(pszText);
    time_t tTime = TimeAsciiToTime(pszText, kDateAnyForm);
    time_t tStart = TimeStartOfPeriod(tTime, tAccuracy, kLongestPeriod);
    s.Greater.*field = tStart;
    // A start that saturated at the end of the range must not wrap round.
    s.Less.*field = tStart > std::numeric_limits<time_t>::max() - tAccuracy + 1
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

void SetVerbosity(RunSettings& s, PCSZ pszRest) {
  // The level is a 32-bit integer taken unsigned: a number past that range
  // saturates (v=4294967298 is the highest level, not 2), and a negative one
  // counts as a level above 10.
  long long llLevel = ReadDecimal(pszRest);
  if (llLevel > INT32_MAX) llLevel = INT32_MAX;
  if (llLevel < INT32_MIN) llLevel = INT32_MIN;
  s.Verbosity = static_cast<ULONG>(static_cast<int32_t>(llLevel));
  if (s.Verbosity >= 10) s.ffOptions |= FF_TRACE;
}

enum class Opt {
  Verbosity, SubDirs, NoChangeDir, Query, DirsOnly, Spawn, Batch, SavedBatch, ExecPath, Regex,
  ManyPerCommand, NulItems,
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
    {"+m", Opt::ManyPerCommand}, {"/m", Opt::ManyPerCommand},
    {"+0", Opt::NulItems},    {"/0", Opt::NulItems},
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

void ApplyOption(Reader& r, Opt opt, PCSZ pszArg) {
  RunSettings& s = r.s;
  PCSZ pszRest = pszArg + 2;
  switch (opt) {
    case Opt::Verbosity: SetVerbosity(s, pszRest); break;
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
    case Opt::Batch: s.eExecType = ExecType::Batch; break;
    case Opt::SavedBatch:
      s.eExecType = ExecType::SavedBatch;
      s.pszBatchSaveName = pszRest;
      break;
    case Opt::ExecPath: s.pszExecPath = pszRest; break;
    case Opt::Regex: s.fRegex = TRUE; break;
    case Opt::PlainPattern: AddPattern(r, pszRest, false); break;
    case Opt::Exclude: s.ExRegex.push_back(Compile(r, pszRest)); break;
    case Opt::Separators: s.Separators = pszRest; break;
    case Opt::AttrEqual: SetSearchAttr(&s.Equal, pszRest, FALSE); break;
    case Opt::AttrNotEqual: SetSearchAttr(&s.NotEqual, pszRest, FALSE); break;
    case Opt::AttrContains: SetSearchAttr(&s.Contains, pszRest, FALSE); break;
    case Opt::AttrAlso:
      SetSearchAttr(&s.Also, pszRest, FALSE);
      s.DefaultAttribute |= s.Also.attrFile;
      break;
    // Read like the runtime's atol, then taken unsigned: "-1" is the largest size.
    case Opt::SizeEqual: s.Equal.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::SizeLess: s.Less.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::SizeGreater: s.Greater.cbFile = static_cast<uint64_t>(ReadDecimal(pszRest)); break;
    case Opt::Date: SetDateLimit(s, DateField(pszArg[0]), pszArg[1], pszRest); break;
  }
}

void ReadArgument(Reader& r, PCSZ pszArg) {
  if (const OptionKey* pKey = FindOption(pszArg)) {
    ApplyOption(r, pKey->opt, pszArg);
  } else {
    AddPattern(r, pszArg, true);
  }
}

bool IsAlone(int argc, char** argv, const char* pszArg) {
  return argc == 2 && std::strcmp(argv[1], pszArg) == 0;
}

}  // namespace

bool IsSlashOption(const char* pszArg) {
  if (pszArg[0] != '/' || pszArg[1] == '\0') return false;
  if (strchr("sqdxbrm0", pszArg[1]) != nullptr) return pszArg[2] == '\0';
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
  cl.settings.pszCommandLine = argv[1];
  Reader r{cl.settings, {}};
  // A date that does not read refuses the run; the arguments after it are
  // read all the same, so that the settings tell the mode the line asks for.
  for (int i = 2; i < argc; ++i) {
    try {
      ReadArgument(r, argv[i]);
    } catch (const CException& e) {
      if (cl.strRefusal.empty()) cl.strRefusal = static_cast<const char*>(e);
    }
  }
  if (cl.strRefusal.empty() && cl.settings.fRegex) cl.strRefusal = r.strFirstCompileError;
  return cl;
}

std::string ExclusionRefusal(const RunSettings& settings) {
  if (settings.ExRegex.empty() || settings.fRegex) return "";
  return "Exclude Spec only valid if Regular Expressions are enabled +r ";
}
