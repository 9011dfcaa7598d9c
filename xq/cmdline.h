// The command-line reader: turns the arguments into the run's settings. It
// only reads: it runs nothing, asks nothing, prints nothing and never ends
// the process; what cannot run comes back as a refusal for the driver to
// report.
#ifndef XQ_CMDLINE_H
#define XQ_CMDLINE_H

#include <cstdint>
#include <span>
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
  // Why the arguments cannot run (a date text that does not read, a size or
  // verbosity that does not read whole, an empty "w=", a pattern of
  // expression mode that does not compile), or empty: the first in argument
  // order, compile errors last. The settings are then read as far as they
  // could be.
  std::string strRefusal;
};

// How an option is written.
enum class OptionForm {
  Flag,   // its key alone ("+s", "/s"); "+" and "-" flags also in a cluster ("+sm")
  Value,  // its key and the value in one argument ("s}1M", "w=todo.sh", "/v3")
  Long,   // the whole word ("--dry-run")
};

// One option of the command line.
struct OptionKey {
  const char* pszKey;  // "+s", "s}", "--dry-run"
  OptionForm form;
  const char* pszTakes;  // what its value is ("a size"); empty for a flag
  // Sets what the option says; pszArg is the whole argument. Null for the
  // long forms that are an action of their own (--help, --version).
  void (*pfnApply)(RunSettings& s, PCSZ pszArg);
};

// Every option the reader takes, one row each.
std::span<const OptionKey> OptionKeys();

// Reads argv[1] as the template and every later argument: an option by its
// key (its first two characters; a "/" form only when the argument is
// exactly one, or "/v" and a number), a long form by its whole word, and a
// file specification when it has no option's shape. An argument shaped like
// an option that is none ("+S", "D{today-7", "--recursive", "+dry", "+s +m")
// is refused. Then, under "+r" only, compiles the specifications and
// exclusions. The settings' texts point into argv. "--help" or "--version"
// anywhere (or "-h" alone) asks for that action and nothing else is read.
CommandLine ReadCommandLine(int argc, char** argv);

// The option a slip most likely meant: the argument with its first two
// characters turned into a key by changing the case of one, or "-" for "+"
// or the reverse ("D{today-7" -> "d{today-7", "-s" -> "+s"); empty when none
// does.
std::string NearestOption(const char* pszArg);

// Why exclusions cannot apply (they need expression mode), or empty. The
// driver tells it after the date limits have been shown.
std::string ExclusionRefusal(const RunSettings& settings);

// TRUE when an argument beginning with "/" is one of the slash options that
// stay on Linux, exactly ("/s", "/q", "/d", "/x", "/b", "/r", "/m", "/0", "/g", "/k",
// "/v[N]"):
// every other argument beginning with "/" is a path.
bool IsSlashOption(const char* pszArg);

// A size value ("s=", "s{", "s}"): one or more digits, then at most one
// suffix k or K, M, G or T for that power of 1024, and nothing else. A
// number past the range saturates at 2^63 - 1. FALSE for any other text,
// cbSize untouched.
bool ReadSize(const char* pszText, uint64_t& cbSize);

// A verbosity value ("v=", "/v"): blanks, an optional sign and one or more
// digits, nothing else ("/v  +0"). The level is a 32-bit integer taken unsigned: a number past
// that range saturates, a negative one is a level above 10. FALSE for any
// other text, ulLevel untouched.
bool ReadVerbosity(const char* pszText, ULONG& ulLevel);

// TRUE for an argument typed like an option: "+", "-" or "/" (or "--")
// followed by letters, maybe with hyphens between them ("+S", "/Q",
// "--dry-run"). The "+" and "-" ones are refused by the reader; a "/" one
// that is not exactly an option stays a path, and a walk that finds nothing
// for it says so.
bool LooksLikeOption(const char* pszArg);

#endif
