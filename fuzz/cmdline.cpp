// The command-line reader: a whole argument vector, the template first and
// then options and specifications, cut at NUL bytes (no argument can hold
// one). Whatever the arguments, the reader returns (it never ends the process
// nor throws), its texts point into the arguments, nothing is compiled
// without "+r", a date limit it accepts is a valid time, and reading the same
// arguments again gives the same result.
// The value readers accept exactly their syntax.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "lib/ctime.h"
#include "xq/cmdline.h"
#include "xq/runner.h"
#include "xq/select.h"
#include "xq/template.h"

namespace {

// A fixed present moment (relative dates): 2026-12-16 11:30:00.
constexpr time_t kNow = 1797420600;

// Whether psz points into one of the arguments (at most at its NUL).
bool PointsIntoArguments(PCSZ psz, const std::vector<std::string>& vArgs) {
  for (const std::string& str : vArgs) {
    if (psz >= str.data() && psz <= str.data() + str.size()) return true;
  }
  return false;
}

void RequireInArguments(PCSZ psz, const char* pszWhat, const std::vector<std::string>& vArgs) {
  if (psz != nullptr && !PointsIntoArguments(psz, vArgs))
    fuzz::Fail(std::string(pszWhat) + " points outside the arguments");
}

bool IsDigits(std::string_view sv) {
  return !sv.empty() && sv.find_first_not_of("0123456789") == std::string_view::npos;
}

// A size: digits, then at most one of k K M G T.
bool IsSizeText(std::string_view sv) {
  if (!sv.empty() && std::strchr("kKMGT", sv.back()) != nullptr) sv.remove_suffix(1);
  return IsDigits(sv);
}

// A verbosity: blanks, an optional sign, then digits.
bool IsVerbosityText(std::string_view sv) {
  while (!sv.empty() && (sv[0] == ' ' || sv[0] == '\t')) sv.remove_prefix(1);
  if (!sv.empty() && (sv[0] == '+' || sv[0] == '-')) sv.remove_prefix(1);
  return IsDigits(sv);
}

void CheckValueReaders(const std::string& strArg) {
  if (strArg.find('\0') != std::string::npos) return;
  uint64_t cbSize = 7;
  const bool fSize = ReadSize(strArg.c_str(), cbSize);
  if (fSize != IsSizeText(strArg))
    fuzz::Fail("size [" + fuzz::Shown(strArg) + "] " + (fSize ? "read" : "refused"));
  if (!fSize && cbSize != 7) fuzz::Fail("a refused size changed the value");
  ULONG ulLevel = 7;
  const bool fLevel = ReadVerbosity(strArg.c_str(), ulLevel);
  if (fLevel != IsVerbosityText(strArg))
    fuzz::Fail("verbosity [" + fuzz::Shown(strArg) + "] " + (fLevel ? "read" : "refused"));
  if (!fLevel && ulLevel != 7) fuzz::Fail("a refused verbosity changed the value");
  (void)IsSlashOption(strArg.c_str());
  (void)LooksLikeOption(strArg.c_str());
}

// What must be the same when the same arguments are read twice.
std::string Summary(const CommandLine& cl) {
  const RunSettings& s = cl.settings;
  std::string str = std::to_string(static_cast<int>(cl.eAction)) + "|" + cl.strRefusal + "|" +
                    std::to_string(s.Pattern.size()) + "|" + std::to_string(s.Exclude.size()) +
                    "|" + std::to_string(s.ExRegex.size()) + "|" +
                    std::to_string(static_cast<int>(s.eExecType)) + "|" +
                    std::to_string(s.Verbosity) + "|" + std::to_string(s.ulJobs) + "|" +
                    std::to_string(s.Less.fdateLastWrite) + "|" +
                    std::to_string(s.Greater.fdateLastWrite) + "|" + std::to_string(s.Less.cbFile);
  for (const FileSpec& spec : s.Pattern) str += "|" + spec.strText + (spec.regex ? "+" : "-");
  return str;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TimeSetNow(kNow);
  std::vector<std::string> vArgs{"xq"};
  if (size > 0) {
    for (std::string& str : fuzz::Split(fuzz::Text(data, size), '\0')) vArgs.push_back(str);
  }
  std::vector<char*> vArgv;
  for (std::string& str : vArgs) vArgv.push_back(str.data());
  vArgv.push_back(nullptr);
  const int argc = static_cast<int>(vArgs.size());

  for (size_t i = 1; i < vArgs.size(); ++i) {
    CheckValueReaders(vArgs[i]);
    if (vArgs[i].size() > 2) CheckValueReaders(vArgs[i].substr(2));
  }

  const CommandLine cl = ReadCommandLine(argc, vArgv.data());
  if (cl.eAction != CommandLine::Action::Run) return 0;
  const RunSettings& s = cl.settings;
  if (s.pszCommandLine != vArgv[1]) fuzz::Fail("the template is not the first argument");
  RequireInArguments(s.pszExecPath, "P=", vArgs);
  RequireInArguments(s.pszBatchSaveName, "w=", vArgs);
  if (std::strcmp(s.Separators, ";") != 0) RequireInArguments(s.Separators, "S=", vArgs);
  for (PCSZ psz : s.Exclude) RequireInArguments(psz, "x=", vArgs);
  if (s.Pattern.size() + s.Exclude.size() > vArgs.size() - 2)
    fuzz::Fail("more specifications and exclusions than arguments");

  // Nothing is compiled without "+r"; with it and no refusal, everything.
  for (const FileSpec& spec : s.Pattern) {
    if (spec.regex && !(s.fRegex && spec.fCompiled)) fuzz::Fail("a pattern compiled without +r");
    if (s.fRegex && spec.fCompiled && cl.strRefusal.empty() && !spec.regex)
      fuzz::Fail("a pattern of an accepted +r line not compiled");
  }
  if (!s.fRegex && !s.ExRegex.empty()) fuzz::Fail("an exclusion compiled without +r");
  if (s.fRegex && cl.strRefusal.empty() && s.ExRegex.size() != s.Exclude.size())
    fuzz::Fail("an exclusion of an accepted +r line not compiled");

  // A line that is not refused limits dates only to valid times.
  if (cl.strRefusal.empty()) {
    for (const FILEDATA* pData : {&s.Less, &s.Greater, &s.Equal}) {
      for (time_t t : {pData->fdateCreation, pData->fdateLastAccess, pData->fdateLastWrite}) {
        if (t != 0 && (t < TIME_MIN_VALID || t > TIME_MAX_VALID))
          fuzz::Fail("a date limit outside the valid times: " + std::to_string(t));
      }
    }
  }

  const CommandLine clAgain = ReadCommandLine(argc, vArgv.data());
  if (Summary(clAgain) != Summary(cl))
    fuzz::Fail("read twice, read otherwise:\n  " + fuzz::Shown(Summary(cl)) + "\n  " +
               fuzz::Shown(Summary(clAgain)));

  // What the driver asks of the settings next.
  const CommandTemplate tmpl(s.pszCommandLine, s.Separators);
  RunTotals totals;
  Journal journal;
  ProgressLine progress;
  const std::unique_ptr<CommandRunner> pRunner = NewCommandRunner(s, totals, journal, progress);
  (void)ExclusionRefusal(s);
  (void)pRunner->SyntaxRefusal(tmpl);
  (void)TemplateRefusal(tmpl, s.pszCommandLine, s.StdinMode());
  (void)pRunner->TemplateRefusal(tmpl, s.pszCommandLine);
  const SelectionCriteria criteria(s);
  (void)criteria;
  return 0;
}
