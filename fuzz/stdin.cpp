// The standard-input item reader: lines of any length and content, the line
// end and one CR before it dropped, a last line without its end whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "xq/stdin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strInput(fuzz::Text(data, size));
  std::vector<std::string> vExpected;
  for (size_t pos = 0; pos < strInput.size();) {
    size_t posEnd = strInput.find('\n', pos);
    if (posEnd == std::string::npos) {
      vExpected.push_back(strInput.substr(pos));
      break;
    }
    std::string strLine = strInput.substr(pos, posEnd - pos);
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    vExpected.push_back(strLine);
    pos = posEnd + 1;
  }

  // fmemopen reads nothing from a buffer of size 0.
  std::string strBuffer = strInput.empty() ? std::string(1, '\0') : strInput;
  FILE* pfile = fmemopen(strBuffer.data(), strInput.size() ? strInput.size() : 1, "r");
  if (!pfile) return 0;
  if (strInput.empty()) fgetc(pfile);
  std::vector<std::string> vGot;
  std::string strLine;
  while (StdinReadLine(pfile, strLine)) vGot.push_back(strLine);
  fclose(pfile);
  if (vGot != vExpected) {
    std::string str = "read " + std::to_string(vGot.size()) + " lines, expected " +
                      std::to_string(vExpected.size());
    for (size_t i = 0; i < vGot.size() && i < vExpected.size(); ++i) {
      if (vGot[i] != vExpected[i]) {
        str += "; line " + std::to_string(i) + " [" + fuzz::Shown(vGot[i]) + "] expected [" +
               fuzz::Shown(vExpected[i]) + "]";
        break;
      }
    }
    fuzz::Fail(str);
  }
  return 0;
}
