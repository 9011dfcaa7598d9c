// The standard-input item readers on the same input: lines of any length and
// content, the line end and one CR before it dropped, a last line without
// its end whole; and NUL-terminated items ("+0"), every other byte kept,
// empty items passed over, a last item without its NUL whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "lib/cstring.h"
#include "xq/stdin.h"

namespace {

using ItemReader = bool (*)(FILE*, std::string&);

// The lines as the line reader must give them.
std::vector<std::string> ExpectedLines(const std::string& strInput) {
  std::vector<std::string> v;
  for (size_t pos = 0; pos < strInput.size();) {
    size_t posEnd = strInput.find('\n', pos);
    if (posEnd == std::string::npos) {
      v.push_back(strInput.substr(pos));
      break;
    }
    std::string strLine = strInput.substr(pos, posEnd - pos);
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    v.push_back(strLine);
    pos = posEnd + 1;
  }
  return v;
}

// The items as the NUL reader must give them.
std::vector<std::string> ExpectedNulItems(const std::string& strInput) {
  std::vector<std::string> v;
  for (const std::string& str : fuzz::Split(strInput, '\0')) {
    if (!str.empty()) v.push_back(str);
  }
  return v;
}

std::vector<std::string> ReadAll(const std::string& strInput, ItemReader read) {
  // fmemopen reads nothing from a buffer of size 0: a one-byte buffer with
  // its byte consumed stands in for empty input.
  std::string strBuffer = strInput.empty() ? std::string(1, '\0') : strInput;
  FILE* pfile = fmemopen(strBuffer.data(), strBuffer.size(), "r");
  if (!pfile) return {};
  if (strInput.empty()) fgetc(pfile);
  std::vector<std::string> v;
  std::string strItem;
  while (read(pfile, strItem)) v.push_back(strItem);
  fclose(pfile);
  return v;
}

void Compare(const char* pszWhat, const std::vector<std::string>& vGot,
             const std::vector<std::string>& vExpected) {
  if (vGot == vExpected) return;
  std::string str = std::string(pszWhat) + ": read " + std::to_string(vGot.size()) +
                    ", expected " + std::to_string(vExpected.size());
  for (size_t i = 0; i < vGot.size() && i < vExpected.size(); ++i) {
    if (vGot[i] != vExpected[i]) {
      str += "; item " + std::to_string(i) + " [" + fuzz::Shown(vGot[i]) + "] expected [" +
             fuzz::Shown(vExpected[i]) + "]";
      break;
    }
  }
  fuzz::Fail(str);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strInput(fuzz::Text(data, size));
  Compare("lines", ReadAll(strInput, StrReadLine), ExpectedLines(strInput));
  Compare("NUL items", ReadAll(strInput, StdinReadNulItem), ExpectedNulItems(strInput));
  return 0;
}
