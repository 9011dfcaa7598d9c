// xq's own messages, formed in one place so that every refusal and error
// reads alike: "xq: ", what the user typed (shown escaped, as typed), what
// is wrong with it, and, where there is one, the way out.
#ifndef XQ_MESSAGE_H
#define XQ_MESSAGE_H

#include <string>
#include <string_view>

// "xq: WHAT: PROBLEM", then "; WAYOUT" when a way out is given. WHAT is
// shown with its control characters escaped (StrShowable): a name or an
// argument may hold any byte. No line end.
std::string XqMessage(std::string_view svWhat, std::string_view svProblem,
                      std::string_view svWayOut = {});

// "xq: PROBLEM", for a message about the run rather than something typed.
std::string XqNote(std::string_view svProblem);

#endif
