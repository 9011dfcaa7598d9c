// StrShowString, paged and not: every line cut to 76 characters counting its
// line end, "?" lines never written, and the page questions (answered all
// once, so that none waits again) never stop the text.
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz/fuzz.h"
#include "lib/cstring.h"

namespace {

std::string Expected(const std::string& strText) {
  std::string str;
  for (size_t pos = 0; pos < strText.size();) {
    size_t posEnd = strText.find('\n', pos);
    const bool fEnded = posEnd != std::string::npos;
    std::string strLine = strText.substr(pos, fEnded ? posEnd + 1 - pos : std::string::npos);
    pos = fEnded ? posEnd + 1 : strText.size();
    if (strLine[0] == '?') continue;
    if (strLine.size() > 76) strLine = strLine.substr(0, 76) + (fEnded ? "\n" : "");
    str += strLine;
  }
  return str;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The questions of the paged form must not reach a terminal: without one
  // their keys are lines of standard input, which holds one "a". The first
  // question takes it, and "all" answers every later one without reading
  // (the end of input would end the process). Their text goes nowhere.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    ioctl(fd, TIOCNOTTY);
    close(fd);
  }
  int afdKeys[2];
  if (pipe(afdKeys) != 0 || write(afdKeys[1], "a\n", 2) != 2) return 1;
  close(afdKeys[1]);
  dup2(afdKeys[0], STDIN_FILENO);
  close(afdKeys[0]);
  StrSetKeysFromStdin(TRUE);
  static std::stringstream ssQuestions;
  std::cout.rdbuf(ssQuestions.rdbuf());
  return 0;
}

// The input: two bytes for the line counts, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const ULONG ulCount = data[0] % 8, ulLineBreak = data[1] % 8;
  const std::string strText = fuzz::CString(fuzz::Text(data + 2, size - 2));
  const std::string strExpected = Expected(strText);
  for (ULONG ulOptions : {ULONG{0}, SS_PAGED}) {
    std::ostringstream os;
    std::cout.rdbuf()->pubseekpos(0);  // keep the questions' buffer small
    long l = StrShowString(strText.c_str(), ulOptions, ulCount, ulLineBreak, os);
    if (l != 1) fuzz::Fail("a question answered at the end of input stopped the text");
    if (os.str() != strExpected) {
      fuzz::Fail("text [" + fuzz::Shown(strText) + "] shown as [" + fuzz::Shown(os.str()) +
                 "], expected [" + fuzz::Shown(strExpected) + "]");
    }
  }
  return 0;
}
