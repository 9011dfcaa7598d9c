// Runs a program, or a function of the test binary, under a new
// pseudo-terminal that is its controlling terminal, types scripted keys into
// it and collects everything it writes.
//
// A key should be sent only once the question asking for it is on the
// screen (PtyStep::waitFor): a key that arrives while the terminal is still
// in line mode is echoed by the terminal itself and sits in its line buffer.
#ifndef XQ_TESTS_SUPPORT_PTY_H
#define XQ_TESTS_SUPPORT_PTY_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xqtest {

struct PtyStep {
  // Text to wait for in the output, searched behind the previous step's
  // match; empty: send at once.
  std::string waitFor;
  // Bytes typed into the terminal then ("y", "\r", "\x03" for ^C ...).
  std::string send;
};

struct PtyOptions {
  std::string cwd;                    // working directory ("" = current)
  std::vector<std::string> env;       // NAME=VALUE added to (or replacing) the environment
  std::vector<std::string> unset;     // names removed from the environment
  std::optional<std::string> input;   // standard input from this text, else the terminal
  std::vector<PtyStep> steps;
  bool separateStderr = false;        // standard error into PtyResult::err, not the terminal
  std::string stdoutFile;             // standard output into this file (made anew), not the terminal
  bool crlf = false;                  // keep the terminal's LF -> CR LF output translation
  int timeoutMs = 20000;              // for each wait; on expiry the process is killed
};

struct PtyResult {
  int status = -1;        // exit status, or -1 when ended by a signal
  int signal = 0;         // the signal that ended the process, or 0
  bool timedOut = false;  // a wait ran out and the process was killed
  size_t stepsDone = 0;   // steps whose keys were sent
  std::string out;        // everything written to the terminal (standard output,
                          // standard error unless separate, the terminal's echo)
  std::string err;        // standard error with separateStderr
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the arguments.
PtyResult RunUnderPty(const std::vector<std::string>& argv, const PtyOptions& opts = {});

// Runs the xq binary under test with the arguments (argv[0] is added).
PtyResult RunXqUnderPty(const std::vector<std::string>& args, const PtyOptions& opts = {});

// Runs fn in a forked copy of this process under the terminal; its result is
// the exit status. Standard output and error are flushed after it. Use no
// test assertions inside fn: report through the status or the output.
PtyResult RunFunctionUnderPty(const std::function<int()>& fn, const PtyOptions& opts = {});

}  // namespace xqtest

#endif
