// The expression translator and matcher. Any pattern compiles or is refused
// with a message, and a compiled one matches names without fault. Where the
// program's syntax and glibc's syntax 0 agree, the answers must be glibc's:
// patterns without "[" lists, back-references, "\" before letters other
// than those of groups and alternatives, "_", line ends or more than three
// repetition operators in a row, and names without "_" or line ends.
#include <regex.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "xq/regex.h"

namespace {

std::string Upper(std::string str) {
  for (char& c : str) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return str;
}

// Longest run of repetition operators compared with glibc. The translator
// writes a run as the one operator it amounts to; glibc compiles the run as
// typed, in time that grows exponentially with its length ("a?++?+++" takes
// minutes), so longer runs would only time out the oracle.
constexpr size_t kMaxOperatorRun = 3;

// Whether both syntaxes read the name part alike.
bool Agree(const std::string& strName) {
  if (strName.find_first_of("[_\n") != std::string::npos) return false;
  size_t cGroups = 0;
  size_t cRun = 0;  // repetition operators in a row
  for (size_t i = 0; i < strName.size(); ++i) {
    if (strName[i] != '\\') {
      cRun = std::strchr("*+?", strName[i]) != nullptr ? cRun + 1 : 0;
      if (cRun > kMaxOperatorRun) return false;
      continue;
    }
    cRun = 0;
    if (++i == strName.size()) return true;  // both refuse a trailing "\"
    const char c = strName[i];
    if (c == '(') {
      ++cGroups;
    } else if (c != ')' && c != '|' && !std::strchr(".*+?^$\\", c)) {
      return false;
    }
  }
  return cGroups < 200;  // deeper nesting is refused by us alone
}

}  // namespace

// The input: the pattern, then names, cut at NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> v = fuzz::Split(fuzz::Text(data, size), '\0');
  const std::string& strPattern = v[0];
  REGEX exp;
  std::string strError;
  const bool fCompiled = regexify(strPattern.c_str(), &exp, strError);
  if (!fCompiled && strError.find(" Compiling Regular Expression: ^") == std::string::npos) {
    fuzz::Fail("a refusal without its message: [" + fuzz::Shown(strError) + "]");
  }

  const size_t posSlash = strPattern.rfind('/');
  const std::string strName =
      posSlash == std::string::npos ? strPattern : strPattern.substr(posSlash + 1);
  const bool fCompare = Agree(strName);
  struct re_pattern_buffer expGlibc;
  std::memset(&expGlibc, 0, sizeof expGlibc);
  bool fGlibc = false;
  if (fCompare) {
    const std::string strFull = Upper("^" + strName + "$");
    const reg_syntax_t syntaxSaved = re_syntax_options;
    re_syntax_options = 0;
    fGlibc = re_compile_pattern(strFull.data(), strFull.size(), &expGlibc) == nullptr;
    re_syntax_options = syntaxSaved;
    if (fGlibc != fCompiled) {
      fuzz::Fail("[" + fuzz::Shown(strPattern) + "] " + (fCompiled ? "compiles" : "is refused") +
                 ", glibc " + (fGlibc ? "compiles it" : "refuses it") + ": " +
                 fuzz::Shown(strError));
    }
  }

  for (size_t i = 1; i < v.size(); ++i) {
    const std::string& strSubject = v[i];
    const bool fMatch = RegexMatchName(&exp, strSubject.c_str());
    if (!fCompiled && fMatch) fuzz::Fail("a refused pattern matched");
    if (fCompare && fGlibc && strSubject.find_first_of("_\n") == std::string::npos) {
      const std::string strUpper = Upper(strSubject);
      const bool fGlibcMatch =
          re_match(&expGlibc, strUpper.data(), static_cast<int>(strUpper.size()), 0, nullptr) >= 0;
      if (fMatch != fGlibcMatch) {
        fuzz::Fail("[" + fuzz::Shown(strPattern) + "] on [" + fuzz::Shown(strSubject) + "]: " +
                   (fMatch ? "matches" : "does not match") + ", glibc says otherwise");
      }
    }
  }
  if (fCompiled) regfree(&exp);
  if (fGlibc) regfree(&expGlibc);
  return 0;
}
