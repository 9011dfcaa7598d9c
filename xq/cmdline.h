// The command-line reader: turns the arguments into the run's settings. It
// only reads: it runs nothing, asks nothing, prints nothing and never ends
// the process; what cannot run comes back as a refusal for the driver to
// report.
#ifndef XQ_CMDLINE_H
#define XQ_CMDLINE_H

#include <string>

#include "xq/settings.h"

struct CommandLine {
  enum class Action {
    Usage,    // no arguments, or "--help" or "-h" alone
    Version,  // "--version" alone
    Run,
  };
  Action eAction = Action::Run;
  RunSettings settings;
  // Why the arguments cannot run (a date text that does not read, a pattern
  // of expression mode that does not compile), or empty. The settings are
  // then read as far as they could be.
  std::string strRefusal;
};

// Reads argv[1] as the template and every later argument by its first two
// characters. The settings' texts point into argv.
CommandLine ReadCommandLine(int argc, char** argv);

// Why exclusions cannot apply (they need expression mode), or empty. The
// driver tells it after the date limits have been shown.
std::string ExclusionRefusal(const RunSettings& settings);

// TRUE when an argument beginning with "/" is one of the slash options that
// stay on Linux ("/s", "/q", "/d", "/x", "/b", "/r", "/m", "/v[N]"): every other
// argument beginning with "/" is a path.
bool IsSlashOption(const char* pszArg);

// Reads a decimal number as the runtime's atol did (leading blanks, a sign,
// digits up to the first non-digit, none giving 0), saturating at the range.
long long ReadDecimal(const char* psz);

#endif
