#include "xq/cmdline.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "lib/cerror.h"
#include "lib/cmisc.h"
#include "lib/cstring.h"
#include "lib/ctime.h"
#include "xq/message.h"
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
constexpr const char* kHaltExpected =
    "the number of failed commands to halt after is a whole number from 1";
constexpr const char* kTimeLimitExpected =
    "a time limit is a number of seconds above 0, optionally with a decimal fraction";
constexpr const char* kJournalExpected = "the journal needs a file name (\"-\" is none)";
constexpr const char* kAttributesExpected = "attributes are one or more of the letters R, H, S and A";

// The way out for a file whose name looks like an option.
std::string FileSoNamed(PCSZ pszArg) { return "a file so named is p=" + StrShowable(pszArg); }

[[noreturn]] void RefuseValue(PCSZ pszArg, const char* pszExpected) {
  throw CException(XqMessage(pszArg, pszExpected).c_str());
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
// A text is read whole or refused: text after a date word or a date would
// otherwise be dropped and the limit silently be another. The refusal keeps
// its "Time Error:" line and says why on the next.
time_t ReadDateLimit(PCSZ pszText) {
  if (const std::string strProblem = TimeTextProblem(pszText); !strProblem.empty()) {
    const std::string strLines = std::string(CTimeException(-1, pszText)) + "\n" + XqMessage(pszText, strProblem);
    throw CException(strLines.c_str());
  }
  const time_t tTime = TimeAsciiToTime(pszText, TIME_OPT_TODAY);
  if (tTime < TIME_MIN_VALID || tTime > TIME_MAX_VALID) throw CTimeException(-1, pszText);
  return tTime;
}

time_t FILEDATA::*DateField(char cLetter) {
  switch (cLetter) {
    case 'c': return &FILEDATA::fdateCreation;
    case 'l': return &FILEDATA::fdateLastAccess;
    default: return &FILEDATA::fdateLastWrite;
  }
}

// "d{TEXT": the category letter, the comparison, the date text.
void SetDateLimit(RunSettings& s, PCSZ pszArg) {
  time_t FILEDATA::*field = DateField(pszArg[0]);
  const char cOp = pszArg[1];
  PCSZ pszText = pszArg + 2;
  if (cOp == '{') {
    s.Less.*field = ReadDateLimit(pszText);
  } else if (cOp == '}') {
    s.Greater.*field = ReadDateLimit(pszText);
  } else {
    // The whole period the text names: an hour for "12/1/1996-12", the
    // calendar month for "thismonth".
    const time_t tTime = ReadDateLimit(pszText);
    const time_t tAccuracy = TimeAccuracy(pszText);
    const time_t tStart = TimeStartOfPeriod(tTime, tAccuracy, TIME_SUNDAY_ANCHOR);
    // Only January 1980 starts before the valid range on the calendar.
    s.Greater.*field = tStart == -1 ? TIME_MIN_VALID : tStart;
    s.Less.*field = TimeEndOfPeriod(tTime, tAccuracy, TIME_SUNDAY_ANCHOR);
  }
}

void SetVerbosity(RunSettings& s, PCSZ pszArg) {
  if (!ReadVerbosity(pszArg + 2, s.Verbosity)) RefuseValue(pszArg, kVerbosityExpected);
  if (s.Verbosity >= 10) s.ffOptions |= FF_TRACE;
}

// Any size given is a limit, 0 too ("s=0" selects empty files).
void SetSize(FILEDATA& data, PCSZ pszArg) {
  uint64_t cbLimit = 0;
  if (!ReadSize(pszArg + 2, cbLimit)) RefuseValue(pszArg, kSizeExpected);
  data.SetSizeLimit(cbLimit);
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

// "h=": digits only, at least 1 (saturating).
uint64_t ReadHaltAfter(PCSZ pszArg) {
  PCSZ pszValue = pszArg + 2;
  unsigned long long ull = 0;
  if (!ReadDigits(pszValue, ull) || *pszValue != '\0' || ull == 0) RefuseValue(pszArg, kHaltExpected);
  return ull;
}

// "t=": seconds as digits, optionally with a decimal fraction, above 0; in
// milliseconds, rounded up (a limit never ends a command early).
long long ReadTimeLimit(PCSZ pszArg) {
  PCSZ psz = pszArg + 2;
  unsigned long long ullSeconds = 0;
  if (!ReadDigits(psz, ullSeconds)) RefuseValue(pszArg, kTimeLimitExpected);
  unsigned long long ullMs = ullSeconds > 1000000000ULL ? 1000000000000ULL : ullSeconds * 1000;
  if (*psz == '.') {
    ++psz;
    unsigned long long ullScale = 100;
    unsigned long long ullRest = 0;  // beyond the millisecond: rounds up
    if (*psz < '0' || *psz > '9') RefuseValue(pszArg, kTimeLimitExpected);
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
      const unsigned d = static_cast<unsigned>(*psz - '0');
      if (ullScale > 0) {
        ullMs += d * ullScale;
        ullScale /= 10;
      } else if (d != 0) {
        ullRest = 1;
      }
    }
    ullMs += ullRest;
  }
  if (*psz != '\0' || ullMs == 0) RefuseValue(pszArg, kTimeLimitExpected);
  return static_cast<long long>(ullMs);
}

// "J=" and "R=": one journal a run, a name that is a file's.
void SetJournal(RunSettings& s, PCSZ pszArg, bool fResume) {
  PCSZ pszName = pszArg + 2;
  if (*pszName == '\0' || std::strcmp(pszName, "-") == 0) RefuseValue(pszArg, kJournalExpected);
  if (s.pszJournal != nullptr) throw CException("xq: one journal a run: J= or R= given twice");
  s.pszJournal = pszName;
  s.fResume = fResume;
}

void SetAttributes(FILEDATA& data, PCSZ pszArg) {
  PCSZ pszLetters = pszArg + 2;
  // A letter that names no attribute, or no letter at all, would select
  // what the user did not ask for.
  if (*pszLetters == '\0' || strspn(pszLetters, "RHSArhsa") != strlen(pszLetters))
    RefuseValue(pszArg, kAttributesExpected);
  SetSearchAttr(&data, pszLetters, FALSE);
}

void SetAlsoAttributes(RunSettings& s, PCSZ pszArg) {
  SetAttributes(s.Also, pszArg);
  s.DefaultAttribute |= s.Also.attrFile;
}

void SetDirsOnly(RunSettings& s) {
  s.DirsOnly = TRUE;
  s.DefaultAttribute |= FILE_DIRECTORY;
}

void SetDryRun(RunSettings& s) {
  s.eExecType = ExecType::SavedBatch;
  s.pszBatchSaveName = "-";
}

// Every option, one row each: the key as typed, its form, what its value
// is (for the messages and the usage screen) and what it sets. The reader,
// the suggestions for a slip and the check of the usage screen all read
// this table, so a new option is one row here.
const OptionKey kOptions[] = {
    {"+s", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.SubDirs = TRUE; }},
    {"/s", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.SubDirs = TRUE; }},
    {"-c", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.ChangeDir = FALSE; }},
    {"+q", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.Query = TRUE; }},
    {"/q", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.Query = TRUE; }},
    {"+d", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { SetDirsOnly(s); }},
    {"/d", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { SetDirsOnly(s); }},
    {"+x", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.eExecType = ExecType::Spawn; }},
    {"/x", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.eExecType = ExecType::Spawn; }},
    {"+b", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.eExecType = ExecType::Batch; }},
    {"/b", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.eExecType = ExecType::Batch; }},
    {"+m", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.ManyPerCommand = TRUE; }},
    {"/m", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.ManyPerCommand = TRUE; }},
    {"+0", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.NulItems = TRUE; }},
    {"/0", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.NulItems = TRUE; }},
    {"+g", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fProgress = true; }},
    {"/g", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fProgress = true; }},
    {"+k", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fKeepOrder = true; }},
    {"/k", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fKeepOrder = true; }},
    {"+r", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fRegex = TRUE; }},
    {"/r", OptionForm::Flag, "", [](RunSettings& s, PCSZ) { s.fRegex = TRUE; }},
    {"j=", OptionForm::Value, "a number of commands", [](RunSettings& s, PCSZ psz) { s.ulJobs = ReadJobCount(psz); }},
    {"J=", OptionForm::Value, "a file name", [](RunSettings& s, PCSZ psz) { SetJournal(s, psz, false); }},
    {"R=", OptionForm::Value, "a file name", [](RunSettings& s, PCSZ psz) { SetJournal(s, psz, true); }},
    {"h=", OptionForm::Value, "a number of failed commands", [](RunSettings& s, PCSZ psz) { s.ulHaltAfter = ReadHaltAfter(psz); }},
    {"t=", OptionForm::Value, "a number of seconds", [](RunSettings& s, PCSZ psz) { s.llTimeLimitMs = ReadTimeLimit(psz); }},
    {"v=", OptionForm::Value, "a verbosity", SetVerbosity},
    {"/v", OptionForm::Value, "a verbosity", SetVerbosity},
    {"w=", OptionForm::Value, "a file name", SetSaveName},
    {"P=", OptionForm::Value, "a variable name", [](RunSettings& s, PCSZ psz) { s.pszExecPath = psz + 2; }},
    {"p=", OptionForm::Value, "a file specification", [](RunSettings& s, PCSZ psz) { AddPattern(s, psz + 2, true); }},
    {"x=", OptionForm::Value, "an expression", [](RunSettings& s, PCSZ psz) { s.Exclude.push_back(psz + 2); }},
    {"S=", OptionForm::Value, "separator characters", [](RunSettings& s, PCSZ psz) { s.Separators = psz + 2; }},
    {"a=", OptionForm::Value, "attribute letters", [](RunSettings& s, PCSZ psz) { SetAttributes(s.Equal, psz); }},
    {"a!", OptionForm::Value, "attribute letters", [](RunSettings& s, PCSZ psz) { SetAttributes(s.NotEqual, psz); }},
    {"a$", OptionForm::Value, "attribute letters", [](RunSettings& s, PCSZ psz) { SetAttributes(s.Contains, psz); }},
    {"a+", OptionForm::Value, "attribute letters", SetAlsoAttributes},
    {"s=", OptionForm::Value, "a size", [](RunSettings& s, PCSZ psz) { SetSize(s.Equal, psz); }},
    {"s{", OptionForm::Value, "a size", [](RunSettings& s, PCSZ psz) { SetSize(s.Less, psz); }},
    {"s}", OptionForm::Value, "a size", [](RunSettings& s, PCSZ psz) { SetSize(s.Greater, psz); }},
    {"c=", OptionForm::Value, "a date", SetDateLimit},
    {"c{", OptionForm::Value, "a date", SetDateLimit},
    {"c}", OptionForm::Value, "a date", SetDateLimit},
    {"l=", OptionForm::Value, "a date", SetDateLimit},
    {"l{", OptionForm::Value, "a date", SetDateLimit},
    {"l}", OptionForm::Value, "a date", SetDateLimit},
    {"d=", OptionForm::Value, "a date", SetDateLimit},
    {"d{", OptionForm::Value, "a date", SetDateLimit},
    {"d}", OptionForm::Value, "a date", SetDateLimit},
    {"--dry-run", OptionForm::Long, "", [](RunSettings& s, PCSZ) { SetDryRun(s); }},
    // Shown and read before any other argument (ReadCommandLine).
    {"--help", OptionForm::Long, "", nullptr},
    {"--version", OptionForm::Long, "", nullptr},
};

// The row whose key is the argument's first two characters (a flag or a
// value option), or null. Long forms are whole words, never such a key.
const OptionKey* FindKey(PCSZ pszArg) {
  if (pszArg[0] == '\0' || pszArg[1] == '\0') return nullptr;
  for (const OptionKey& key : kOptions)
    if (key.form != OptionForm::Long && key.pszKey[0] == pszArg[0] && key.pszKey[1] == pszArg[1])
      return &key;
  return nullptr;
}

const OptionKey* FindLongForm(PCSZ pszArg) {
  for (const OptionKey& key : kOptions)
    if (key.form == OptionForm::Long && std::strcmp(key.pszKey, pszArg) == 0) return &key;
  return nullptr;
}

// The flag cPrefix cLetter ("+" "s"), or null.
const OptionKey* FindFlag(char cPrefix, char cLetter) {
  const char szKey[] = {cPrefix, cLetter, '\0'};
  const OptionKey* pKey = FindKey(szKey);
  return pKey != nullptr && pKey->form == OptionForm::Flag ? pKey : nullptr;
}

char OtherCase(char c) {
  return static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c))
                                                                       : std::tolower(static_cast<unsigned char>(c)));
}

// "+" or "-" and a letter or digit: the shape of a flag ("+s", "-c", "+0").
bool HasFlagShape(PCSZ pszArg) {
  return (pszArg[0] == '+' || pszArg[0] == '-') && std::isalnum(static_cast<unsigned char>(pszArg[1]));
}

// A letter and one of the characters that follow the letter of a value
// option ("d{today-7", "S}1M", "z=1").
bool HasValueShape(PCSZ pszArg) {
  return std::isalpha(static_cast<unsigned char>(pszArg[0])) && pszArg[1] != '\0' &&
         std::strchr("={}!$+", pszArg[1]) != nullptr;
}

}  // namespace

std::span<const OptionKey> OptionKeys() { return kOptions; }

std::string NearestOption(const char* pszArg) {
  if (pszArg[0] == '\0' || pszArg[1] == '\0') return "";
  const char c0 = pszArg[0], c1 = pszArg[1];
  // The slips seen most: the wrong case of a letter, "-" for "+" or the other
  // way round, or both.
  std::vector<std::string> vTried = {{OtherCase(c0), c1}, {c0, OtherCase(c1)}};
  if (c0 == '+' || c0 == '-') {
    const char cOther = c0 == '+' ? '-' : '+';
    vTried.push_back({cOther, c1});
    vTried.push_back({cOther, OtherCase(c1)});
  }
  // A flag takes nothing after it: "-x.bak" is no slip for "+x".
  for (const std::string& strKey : vTried) {
    const OptionKey* pKey = strKey != std::string{c0, c1} ? FindKey(strKey.c_str()) : nullptr;
    if (pKey && (pKey->form == OptionForm::Value || pszArg[2] == '\0')) return strKey + (pszArg + 2);
  }
  return "";
}

namespace {

[[noreturn]] void RefuseNotAnOption(PCSZ pszArg) {
  std::string strProblem = "not an option";
  if (const std::string strNearest = NearestOption(pszArg); !strNearest.empty())
    strProblem += " (did you mean " + StrShowable(strNearest) + "?)";
  throw CException(XqMessage(pszArg, strProblem, FileSoNamed(pszArg)).c_str());
}

std::string LongFormList() {
  std::string strList;
  for (const OptionKey& key : kOptions) {
    if (key.form != OptionForm::Long) continue;
    if (!strList.empty()) strList += ", ";
    strList += key.pszKey;
  }
  return strList;
}

void ReadLongForm(RunSettings& s, PCSZ pszArg) {
  const OptionKey* pKey = FindLongForm(pszArg);
  if (pKey == nullptr)
    throw CException(XqMessage(pszArg, "not an option", "the long options are " + LongFormList()).c_str());
  if (pKey->pfnApply) pKey->pfnApply(s, pszArg);
}

// "+sm" is "+s +m": every letter after the prefix must be a flag of that
// prefix, or nothing is read, since a letter dropped or misread ("+dry" as
// "+d") would run something else than was asked.
void ReadFlags(RunSettings& s, PCSZ pszArg) {
  if (std::strpbrk(pszArg, " \t") != nullptr)
    throw CException(XqMessage(pszArg, "an option holds no blank",
                               "give each option as an argument of its own; " + FileSoNamed(pszArg))
                         .c_str());
  const char cPrefix = pszArg[0];
  std::string strStrangers;
  bool fAlnum = true;
  for (PCSZ p = pszArg + 1; *p != '\0'; ++p) {
    fAlnum = fAlnum && std::isalnum(static_cast<unsigned char>(*p));
    if (FindFlag(cPrefix, *p) == nullptr && strStrangers.find(*p) == std::string::npos) strStrangers += *p;
  }
  if (strStrangers.empty()) {
    for (PCSZ p = pszArg + 1; *p != '\0'; ++p) FindFlag(cPrefix, *p)->pfnApply(s, pszArg);
    return;
  }
  if (pszArg[2] == '\0' || !fAlnum) RefuseNotAnOption(pszArg);
  std::string strFlags, strNamed;
  for (const OptionKey& key : kOptions)
    if (key.form == OptionForm::Flag && key.pszKey[0] == cPrefix) strFlags += std::string(strFlags.empty() ? "" : " ") + key.pszKey[1];
  for (char c : strStrangers) strNamed += std::string(strNamed.empty() ? "" : " ") + c;
  const std::string strProblem = strNamed + (strStrangers.size() == 1 ? " is not a flag" : " are not flags") +
                                 " (the flags after " + cPrefix + " are " + strFlags + ")";
  throw CException(XqMessage(pszArg, strProblem, FileSoNamed(pszArg)).c_str());
}

// An argument is an option when its first two characters are a key (a "/"
// form only when it is exactly one), a long form when it is one of those
// words, and refused when it has the shape of an option and is none: a slip
// must not run as a file specification. Everything else is a file
// specification; an argument beginning with "/" that is not exactly an
// option is a path.
void ReadArgument(RunSettings& s, PCSZ pszArg) {
  if (pszArg[0] == '/') {
    if (IsSlashOption(pszArg))
      FindKey(pszArg)->pfnApply(s, pszArg);
    else
      AddPattern(s, pszArg, false);
    return;
  }
  if (pszArg[0] == '-' && pszArg[1] == '-' && pszArg[2] != '\0') return ReadLongForm(s, pszArg);
  if (HasFlagShape(pszArg)) return ReadFlags(s, pszArg);
  if (const OptionKey* pKey = FindKey(pszArg)) return pKey->pfnApply(s, pszArg);
  if (HasValueShape(pszArg)) RefuseNotAnOption(pszArg);
  AddPattern(s, pszArg, false);
}

// --help or --version anywhere is that action (the first of them), as
// with other programs; "-h" only alone, since later it is a slip for "+h".
CommandLine::Action ActionAsked(int argc, char** argv) {
  if (argc < 2 || (argc == 2 && std::strcmp(argv[1], "-h") == 0)) return CommandLine::Action::Usage;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return CommandLine::Action::Usage;
    if (std::strcmp(argv[i], "--version") == 0) return CommandLine::Action::Version;
  }
  return CommandLine::Action::Run;
}

}  // namespace

bool IsSlashOption(const char* pszArg) {
  if (pszArg[0] != '/') return false;
  const OptionKey* pKey = FindKey(pszArg);
  if (pKey == nullptr) return false;
  if (pKey->form == OptionForm::Flag) return pszArg[2] == '\0';
  // "/v": its number may follow after blanks, with a sign.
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
  while (*p == ' ' || *p == '\t') ++p;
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
  cl.eAction = ActionAsked(argc, argv);
  if (cl.eAction != CommandLine::Action::Run) return cl;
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

std::string ExclusionRefusal(const RunSettings& settings) {
  if (settings.Exclude.empty() || settings.fRegex) return "";
  return XqNote("Exclude Spec only valid if Regular Expressions are enabled +r");
}
