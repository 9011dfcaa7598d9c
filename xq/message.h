// xq's own messages, formed in one place so that every refusal and error
// reads alike: "xq: ", what the user typed (shown escaped, as typed), what
// is wrong with it, and, where there is one, the way out.
#ifndef XQ_MESSAGE_H
#define XQ_MESSAGE_H

#include <string>
#include <string_view>

#include "platform/os2.h"

// "xq: WHAT: PROBLEM", then "; WAYOUT" when a way out is given. WHAT is
// shown with its control characters escaped (StrShowable): a name or an
// argument may hold any byte. No line end.
std::string XqMessage(std::string_view svWhat, std::string_view svProblem,
                      std::string_view svWayOut = {});

// "xq: PROBLEM", for a message about the run rather than something typed.
std::string XqNote(std::string_view svProblem);

// "xq: WHAT: ACTION: REASON" for a system error rc (the system's text for
// it), then "; WAYOUT" when one is given.
std::string XqSystemError(std::string_view svWhat, std::string_view svAction, APIRET rc,
                          std::string_view svWayOut = {});

// "xq: NAME: cannot start: REASON": a program that could not be started,
// said in xq's voice so that it does not read as the program's own message.
std::string XqCannotStart(std::string_view svName, APIRET rc);

// The temporary directory failed xq (rc) as it tried svAction there: named
// by the variable that chose it ("TMPDIR=/nonexistent", or "/tmp" when
// none did), with the way out: that variable set to a directory xq can
// write to.
std::string XqTempDirError(std::string_view svAction, APIRET rc);

// Ends the run on a system error that leaves it unable to go on: xq's own
// output first, then the message and a line end on the error stream
// (ERROR_OUTPUT's file or standard error), the clean-ups, and rc as the
// exit status. Nothing when rc is 0.
void XqExitIfError(APIRET rc, const std::string& strMessage);

#endif
