/*
 * Turns the console's answer codes into yes, no or an end of the run, kept in eEnd_.
 */
#include "xq/dialogue.h"

Dialogue::Dialogue(bool fItemsOnStdin) {
  con_.SetKeysFromStdin(fItemsOnStdin ? FALSE : TRUE);
  con_.SetLinesFromStdin(fItemsOnStdin ? FALSE : TRUE);
}

BOOL Dialogue::Ask(const std::string& strQuestion, ULONG fOptions) {
  switch (con_.YesNo(strQuestion.c_str(), fOptions | YN_RETURNNOANSWER, 1)) {
    case 1:
      return TRUE;
    case YN_NO_ANSWER:
      eEnd_ = End::NoAnswer;
      return FALSE;
    case -1:
      eEnd_ = End::Quit;
      return FALSE;
    // A plain no leaves eEnd_ alone, so the caller can tell it from a quit.
    default:
      return FALSE;
  }
}

const std::string& Dialogue::AskLine(const std::string& strPrompt) {
  return con_.AskLine(strPrompt.c_str(), strLastAnswer_, 0);
}
