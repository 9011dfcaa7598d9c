// The run's dialogue with the user, made by the driver and handed to the line
// runner (ExecALine): where one-key answers and prompt lines come from, the
// sticky "all", the last answer to a prompt, and whether the user ended the
// run at a question. The end travels up as this value: the sources stop, and
// the driver writes the summary and picks the status.
#ifndef XQ_DIALOGUE_H
#define XQ_DIALOGUE_H

#include <string>

#include "lib/cstring.h"
#include "platform/os2.h"

class Dialogue {
 public:
  // How the user ended the run at a question, if at all.
  enum class End {
    None,
    Quit,      // "q": status as the totals say
    NoAnswer,  // the input ended before an answer: status 1
  };

  // fItemsOnStdin: standard input holds the items, so neither a key nor a
  // prompt's line is ever read from it, only from the terminal.
  explicit Dialogue(bool fItemsOnStdin);

  // Asks strQuestion (shown as given) with the choices of fOptions (StrYesNo;
  // "q" ends the run whether offered or not), Return answering yes: TRUE for
  // yes or "all" (given now or before), FALSE for no and for an end of the
  // run (Ended).
  BOOL Ask(const std::string& strQuestion, ULONG fOptions);
  // Shows strPrompt and reads a line (AskLine), the last answer the default:
  // the run's last answer, shared by every prompt and never cleared (an
  // empty line keeps it).
  const std::string& AskLine(const std::string& strPrompt);

  End Ended() const { return eEnd_; }

 private:
  StrDialogue con_;
  std::string strLastAnswer_;
  End eEnd_ = End::None;
};

#endif
