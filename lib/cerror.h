// The library's public surface, used by programs other than xq as well.
//
// Fatal-error reporting, the error stream, the range test, the exception
// classes of the library, and the clean-up registry that every way out of
// the process runs.
#ifndef XQ_LIB_CERROR_H
#define XQ_LIB_CERROR_H

#include <ctime>
#include <ostream>
#include <string>

#include "platform/os2.h"

// ------------------------------------------------------------ error stream
// The stream for fatal diagnostics, opened on first use and kept (never
// closed) for the rest of the process. ERROR_OUTPUT names a file to create
// (O_CREAT | O_EXCL, mode 0666 less the umask; a relative name is taken from
// the directory the process started in, whatever directory is current when
// the stream is opened); an existing file that is not a regular file
// (/dev/stderr, /dev/tty, a FIFO with a reader) is opened as it is, and a
// name that leads to our own standard output or error shares it. Without
// ERROR_OUTPUT it is standard error. When the open fails (also for a set but
// empty ERROR_OUTPUT), "Failure To Open Error Stream: NAME" and a line end go
// to standard error, and the returned stream is a failed one that discards
// what is written to it. Never null.
std::ostream* ErrStreamOpen();
std::ostream* GetErrorStream();

// ------------------------------------------------------------ fatal exits
// Returns 0 at once (opening nothing) when errorValue is 0. Otherwise writes
// "ACTION MESSAGE" to the error stream (MESSAGE as ErrText(errorValue,
// pszMiscData) builds it, ending in a line end), flushes standard output and
// standard error, runs the clean-ups (ErrRunCleanups) and ends the process at
// once with errorValue as its status (ErrEndRun). pszMiscData null: no
// insertion text.
APIRET ExitIfError(APIRET errorValue, PCSZ pszAction, PCSZ pszMiscData);

// The one way a run ends early: flushes standard output and standard error,
// runs the clean-ups (ErrRunCleanups) and ends the process at once with
// iStatus (_exit: the atexit handlers, and so the run summary, do not run).
[[noreturn]] void ErrEndRun(int iStatus);

// Always ends the process with errorValue as its status, after the clean-ups.
// errorValue 0 or >= 0xFFFF: "TEXT MISC" and a line end go to the error
// stream; otherwise the system message for errorValue with pszErrorText as
// its insertion text. A null text counts as empty.
[[noreturn]] void ErrExit(APIRET errorValue, PCSZ pszErrorText, PCSZ pszMiscData,
                          PCSZ pszFileName, ULONG ulLine);

// The message for a system error code: the system's text for the code
// (strerror's, in the C locale), then " (INSERTION)" when pszInsertion is
// neither null nor empty, then a line end.
std::string ErrMessage(APIRET errorValue, PCSZ pszInsertion);

// "OS2 Error %ld: " and ErrMessage(errorValue, pszErrorText) into the
// caller's buffer of ulMaxLen bytes (cut to fit, always terminated when
// ulMaxLen > 0); returns pszMsgDest.
PSZ ErrText(APIRET errorValue, PSZ pszMsgDest, PCSZ pszErrorText, ULONG ulMaxLen);
// The same text without a size limit.
std::string ErrText(APIRET errorValue, PCSZ pszErrorText);

// Writes pszMsg (no line end added) to the error stream; always 0.
APIRET ErrorMsgPut(PCSZ pszMsg);

// TRUE when Low <= Checked <= High (signed; FALSE whenever Low > High).
BOOL InRange(long Low, long Checked, long High);

// ------------------------------------------------------------ clean-ups
// Functions to run on every way out of the process (the temporary batch
// file's removal, the terminal's restore). They must be async-signal-safe:
// signal handlers run them too. Registered functions run in reverse order of
// registration, each at most once per process, however many of the exit
// paths call ErrRunCleanups. Registering the same function twice registers it
// once. At most 16 functions.
void ErrRegisterCleanup(void (*pfn)());
// Async-signal-safe. Called by ExitIfError, ErrExit, main's handlers and the
// signal handlers.
void ErrRunCleanups();

// ------------------------------------------------------------ exceptions
// The library's exception: a message text. Caught by value by main's handler;
// copying keeps the message. The text is kept whole (no 80-byte cut).
class CException {
 public:
  explicit CException(PCSZ pszMessage);
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  virtual ~CException() = default;
  virtual operator const char*() const;

 protected:
  std::string strMessage;
};

// A date text that cannot be read: "Time Error: TEXT VALUE".
class CTimeException : public CException {
 public:
  CTimeException(time_t tError, PCSZ pszMessage);
  operator const char*() const override;
};

#endif
