// The line readers on the same input: lines of any length and content, the
// line end and one CR before it dropped, a last line without its end whole;
// the standard-input items the same way, a line longer than the reader's
// bound told apart without its text; and NUL-terminated items ("+0"), every
// other byte kept, a last item without its NUL whole.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "lib/cstring.h"
#include "xq/stdin.h"

namespace {

// Reads every item of one open input.
using ItemReader = std::function<std::vector<std::string>(FILE*)>;

// What stands for a line longer than the reader's bound.
const std::string kTooLong = "<too long>";

// A bound small enough for the fuzzer's inputs to cross it.
constexpr size_t kLongest = 8;

// The lines as the line readers must give them; a line longer than
// cbLongest is kTooLong.
std::vector<std::string> ExpectedLines(const std::string& strInput,
                                       size_t cbLongest = SIZE_MAX) {
  std::vector<std::string> v;
  for (size_t pos = 0; pos < strInput.size();) {
    size_t posEnd = strInput.find('\n', pos);
    std::string strLine = strInput.substr(pos, posEnd - pos);
    if (posEnd != std::string::npos && !strLine.empty() && strLine.back() == '\r')
      strLine.pop_back();
    v.push_back(strLine.size() > cbLongest ? kTooLong : strLine);
    if (posEnd == std::string::npos) break;
    pos = posEnd + 1;
  }
  return v;
}

// The items as the NUL reader must give them, empty ones too.
std::vector<std::string> ExpectedNulItems(const std::string& strInput) {
  if (strInput.empty()) return {};
  std::vector<std::string> v = fuzz::Split(strInput, '\0');
  // No item follows a final NUL.
  if (strInput.back() == '\0') v.pop_back();
  return v;
}

std::vector<std::string> ReadLines(FILE* pfile) {
  std::vector<std::string> v;
  std::string strItem;
  while (StrReadLine(pfile, strItem)) v.push_back(strItem);
  return v;
}

// The standard-input reader: an empty item is an item here, one too long
// is kTooLong.
ItemReader StdinItems(bool fNulItems, size_t cbLongest) {
  return [fNulItems, cbLongest](FILE* pfile) {
    StdinItemReader reader(pfile, fNulItems, cbLongest);
    std::vector<std::string> v;
    std::string strItem;
    for (StdinRead eRead; (eRead = reader.Next(strItem)) != StdinRead::End;) {
      v.push_back(eRead == StdinRead::TooLong ? kTooLong : strItem);
      if (reader.Number() != v.size()) fuzz::Fail("item numbers do not count every item");
    }
    return v;
  };
}

std::vector<std::string> ReadAll(const std::string& strInput, const ItemReader& read) {
  // fmemopen reads nothing from a buffer of size 0: a one-byte buffer with
  // its byte consumed stands in for empty input.
  std::string strBuffer = strInput.empty() ? std::string(1, '\0') : strInput;
  FILE* pfile = fmemopen(strBuffer.data(), strBuffer.size(), "r");
  if (!pfile) return {};
  if (strInput.empty()) fgetc(pfile);
  std::vector<std::string> v = read(pfile);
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
  Compare("lines", ReadAll(strInput, ReadLines), ExpectedLines(strInput));
  Compare("input lines", ReadAll(strInput, StdinItems(false, SIZE_MAX)), ExpectedLines(strInput));
  Compare("bounded input lines", ReadAll(strInput, StdinItems(false, kLongest)),
          ExpectedLines(strInput, kLongest));
  Compare("NUL items", ReadAll(strInput, StdinItems(true, SIZE_MAX)), ExpectedNulItems(strInput));
  return 0;
}
