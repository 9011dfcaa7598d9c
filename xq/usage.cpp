// The usage screen and the version line.
#include "xq/usage.h"

#include <unistd.h>

#include <iostream>

#include "lib/cmisc.h"
#include "lib/cstring.h"
#include "platform/console.h"
#include "platform/process.h"

#include "xq/xq.msg"

namespace {

// Lines the help text pages by (the 80x25 screen less the question).
constexpr ULONG kPageLines = 22;

// The system version check failed: -1 as an exit status.
constexpr int kStatusWrongSystem = 255;

}  // namespace

int ShowUsage() {
  long lLines = PublicDomainLogo("XQ", "Do X to all files fitting specification Y", __DATE__,
                                 __TIME__);
  if (lLines < 0) return kStatusWrongSystem;
  // Paging waits for keys: only when someone at a terminal both reads the
  // pages and answers. Into a pipe or a file, or with standard input taken
  // from elsewhere, the text goes whole and nothing waits.
  ULONG ulOptions = 0;
  if (ConIsTerminal(STDOUT_FILENO) && ConIsTerminal(STDIN_FILENO)) {
    ulOptions = SS_PAGED | YN_ERASE;
  }
  StrShowString(xqHelp, ulOptions, static_cast<ULONG>(lLines), kPageLines, std::cout);
  ProcFlushOutput();
  return 0;
}

void ShowVersion() { std::cout << "xq " << XQ_VERSION << std::endl; }
