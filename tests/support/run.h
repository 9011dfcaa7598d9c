// Helpers for the tests: a temporary tree built from a list of paths, a run
// of the built xq binary with arguments, environment and input, and the
// scoped changes of the process (current directory, environment, limits)
// that fixtures make.
#ifndef XQ_TESTS_SUPPORT_RUN_H
#define XQ_TESTS_SUPPORT_RUN_H

#include <sys/resource.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace xqtest {

// A temporary directory removed with everything in it at the end of scope.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  // Creates each path: a name ending in "/" is a directory, anything else a
  // file (with its parents) holding `content`.
  void Add(const std::vector<std::string>& paths, const std::string& content = "");
  void Write(const std::string& rel, const std::string& content);
  // Writes the file and makes it executable (a script or stand-in command).
  void WriteExecutable(const std::string& rel, const std::string& content);
  void WriteWithMode(const std::string& rel, const std::string& content, mode_t mode);
  std::string Read(const std::string& rel) const;
  bool Exists(const std::string& rel) const;

 private:
  std::string root_;
};

struct RunResult {
  int status = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended the process, or 0
  std::string out;      // standard output
  std::string err;      // standard error
};

struct RunOptions {
  std::string cwd;                   // working directory ("" = current)
  std::vector<std::string> env;      // NAME=VALUE added to (or replacing) the environment
  std::vector<std::string> unset;    // names removed from the environment
  std::string input;                 // standard input
  bool closeStdin = false;           // standard input at end of file without a pipe
  // Sends `signal` to xq once the file `signalWhen` exists (a command has
  // made it), then collects the run as usual: until every process that
  // holds xq's standard output or error has ended.
  std::string signalWhen;
  int signal = 0;
  std::vector<std::string> wrapper;  // a program (a path) and its arguments that run xq
  std::string binary;                // the xq to run when not XqBinary() (a copy another user can reach)
};

// A run in the tree's root, or in its directory rel, with standard input at
// its end.
RunOptions InTree(const TempTree& t, const std::string& rel = "");
// The same with TMPDIR the tree's tmp/ (where a script or output file left
// behind would show), the system's PATH, and TEMP, TMP and ERROR_OUTPUT
// unset.
RunOptions InTreeWithOwnTmp(const TempTree& t, const std::string& rel = "");

// The same run without the power to read, write or search whatever the
// file modes say (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), which root has:
// xq is started through setpriv with both dropped from its bounding set, so
// that a mode of 0 or 0555 means to it what it means to any other user. A
// no-op for other users.
RunOptions Unprivileged(RunOptions o);

// The seconds since the epoch of a UTC calendar time: also the time the
// program's own scale gives to these wall-clock fields.
time_t UtcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The names a directory lists, without "." and "..", in the listed order.
std::vector<std::string> Entries(const std::string& dir);

// Sets an environment variable (a null value removes it) for one scope; what
// it was comes back at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

// Lowers a resource's soft limit (RLIMIT_FSIZE, RLIMIT_CORE) for one scope;
// children started meanwhile inherit it.
class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t limit);
  ~ScopedLimit();
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  struct rlimit old_ {};
};

// Takes from this thread, for one scope, the power to read, write and
// search whatever the file modes say (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
// out of its effective set; they stay permitted and come back at the end),
// so that root meets a mode of 0 as any other user does. Dropped(): neither
// is in effect now.
class ScopedWithoutDacOverride {
 public:
  ScopedWithoutDacOverride();
  ~ScopedWithoutDacOverride();
  ScopedWithoutDacOverride(const ScopedWithoutDacOverride&) = delete;
  ScopedWithoutDacOverride& operator=(const ScopedWithoutDacOverride&) = delete;
  bool Dropped() const { return dropped_; }

 private:
  unsigned effective_[2] = {};
  bool changed_ = false;
  bool dropped_ = false;
};

// Makes a directory current for one scope, through the platform layer (which
// keeps the current directory's text); the directory current before comes
// back at the end. Entered(): the change succeeded.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::string old_;
  bool entered_ = false;
};

// The xq binary under test (XQ_BINARY from ctest, else build/xq).
std::string XqBinary();

// Runs the binary with the arguments (argv[0] is added).
RunResult RunXq(const std::vector<std::string>& args, const RunOptions& opts = {});

// Lines of a text, without their line ends, sorted (for walk orders the
// file system decides).
std::vector<std::string> SortedLines(const std::string& text);

// Descriptors open in this process (for tests that no handle is left open).
int CountOpenFds();

// The summary line that ends a run's output ("Total Files ..."), or "".
std::string SummaryOf(const std::string& out);
// The output before the summary, sorted by line.
std::vector<std::string> CommandLinesOf(const std::string& out);

// Each word in brackets, one after the other: a list of words compared as
// one string, so that a failure shows where the words part.
std::string Bracketed(const std::vector<std::string>& vWords);

}  // namespace xqtest

#endif
