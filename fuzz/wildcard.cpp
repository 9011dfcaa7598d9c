// The wildcard matcher of directory searches, checked against fnmatch where
// the rules agree: "*" and "?" alone (no "[" lists), no escapes, A-Z folded,
// and a trailing ".*" that also takes a name without a dot.
#include <fnmatch.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/os2.h"

namespace {

bool Reference(const std::string& strPattern, const std::string& strName) {
  auto fits = [&](const std::string& strPat) {
    return fnmatch(strPat.c_str(), strName.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
  };
  if (fits(strPattern)) return true;
  const size_t cch = strPattern.size();
  return cch >= 2 && strPattern.compare(cch - 2, 2, ".*") == 0 &&
         strName.find('.') == std::string::npos && fits(strPattern.substr(0, cch - 2));
}

}  // namespace

// The input: the pattern, then names, cut at NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> v = fuzz::Split(fuzz::Text(data, size), '\0');
  const std::string& strPattern = v[0];
  const bool fComparable = strPattern.find('[') == std::string::npos;
  for (size_t i = 1; i < v.size(); ++i) {
    const std::string& strName = v[i];
    // A listed name is never empty and never holds a "/".
    if (strName.empty() || strName.find('/') != std::string::npos) continue;
    const bool fFits = DosFindNameFits(strPattern.c_str(), strName.data(), strName.size());
    if (fComparable && fFits != Reference(strPattern, strName)) {
      fuzz::Fail("pattern [" + fuzz::Shown(strPattern) + "] name [" + fuzz::Shown(strName) +
                 "]: " + (fFits ? "fits" : "does not fit") + ", fnmatch says otherwise");
    }
  }
  return 0;
}
