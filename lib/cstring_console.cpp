// The console dialogue: one-key questions, line prompts, paged text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

// The erase of a question line: the 80-column console's question length.
constexpr int ERASE_BLANKS = 69;
// A line of paged text, its line feed counted.
constexpr size_t SHOW_LINE_MAX = 76;

bool IsPrintable(int iKey) { return iKey >= 0x20 && iKey < 0x7F; }

// What a key answers at a one-key question: 'y', 'n', 'a' or 'q' (a capital
// acts as its small letter), '\n' for Return (the question's default), or 0:
// no answer. A key that slips (Caps Lock, a blank, an arrow) must never run
// the command a question guards, so it decides nothing.
int AnswerOfKey(int iKey) {
  switch (iKey) {
    case 'y': case 'Y': return 'y';
    case 'n': case 'N': return 'n';
    case 'a': case 'A': return 'a';
    case 'q': case 'Q': return 'q';
    case '\r': case '\n': return '\n';
    default: return 0;
  }
}

// Reads keys until one answers: from the terminal, else one line of standard
// input a key (its first character; an empty line is Return). Returns the
// answer with iKey the key that gave it, or 0 when the input ends first,
// with pszWhy saying which input.
int ReadAnswer(bool fTerminal, BOOL fKeysFromStdin, int& iKey, PCSZ& pszWhy) {
  for (;;) {
    if (fTerminal) {
      iKey = ConReadKey();
      if (iKey == CON_NO_KEY) {
        pszWhy = "the terminal has closed";
        return 0;
      }
    } else {
      if (!fKeysFromStdin) {
        pszWhy = "no terminal, and standard input holds the items";
        return 0;
      }
      std::string strLine;
      if (!StrReadLine(stdin, strLine)) {
        pszWhy = "standard input has ended";
        return 0;
      }
      iKey = strLine.empty() ? '\n' : static_cast<unsigned char>(strLine[0]);
    }
    if (int iAnswer = AnswerOfKey(iKey)) return iAnswer;
    if (fTerminal) ConBell();
  }
}

// A question nobody can answer: nothing it guards may run, and a calling
// script must learn that.
void SayNoAnswer(PCSZ pszWhy) {
  StrSayToUser("\n");
  std::cerr << "xq: no answer could be read: " << pszWhy << '\n' << std::flush;
}

// Ends like a quit (the clean-ups, then exit(), so a registered summary is
// written) but with status 1.
[[noreturn]] void EndWithoutAnswer() {
  ErrRunCleanups();
  std::exit(1);
}

// The dialogue of the free functions.
StrDialogue& ProcessDialogue() {
  static StrDialogue dialogue;
  return dialogue;
}

}  // namespace

void StrSayToUser(std::string_view sv) {
  if (ConIsTerminal(STDOUT_FILENO)) {
    std::cout << sv;
    ProcFlushOutput();
    return;
  }
  // What xq wrote before the question comes out before it.
  ProcFlushOutput();
  if (!ConWriteText(sv)) std::cerr << sv << std::flush;
}

void StrSetKeysFromStdin(BOOL f) { ProcessDialogue().SetKeysFromStdin(f); }

void StrSetLinesFromStdin(BOOL f) { ProcessDialogue().SetLinesFromStdin(f); }

void StrResetLastAnswer() { ProcessDialogue().ResetAll(); }

long StrYesNo(PCSZ pszPrompt, ULONG fOptions, ULONG ulDefault) {
  return ProcessDialogue().YesNo(pszPrompt, fOptions, ulDefault);
}

std::string& AskLine(PCSZ pszPrompt, std::string& strData, ULONG fOptions) {
  return ProcessDialogue().AskLine(pszPrompt, strData, fOptions);
}

std::string StrShowable(std::string_view sv) {
  std::string str;
  str.reserve(sv.size());
  for (char c : sv) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      str += c;
      continue;
    }
    switch (b) {
      case '\a': str += "\\a"; break;
      case '\b': str += "\\b"; break;
      case '\t': str += "\\t"; break;
      case '\n': str += "\\n"; break;
      case '\v': str += "\\v"; break;
      case '\f': str += "\\f"; break;
      case '\r': str += "\\r"; break;
      default: {
        char szOctal[8];
        std::snprintf(szOctal, sizeof szOctal, "\\%03o", b);
        str += szOctal;
      }
    }
  }
  return str;
}

void ClearScreen() {
  if (!ConIsTerminal(STDOUT_FILENO)) return;
  std::cout << "\033[H\033[2J";
  ProcFlushOutput();
}

long StrDialogue::YesNo(PCSZ pszPrompt, ULONG fOptions, ULONG ulDefault) {
  if ((fOptions & YN_NO) && fAll_) return 1;

  // Key mode goes on before the question is written: a key typed as soon
  // as the question shows must not be echoed by the terminal as well.
  ErrRegisterCleanup(ConRestoreTerminal);
  bool fTerminal = ConBeginKey();

  const bool fTerse = fOptions & YN_TERSE;
  std::string strQuestion;
  if (fOptions & YN_NEWLINE) strQuestion += '\n';
  strQuestion += pszPrompt ? pszPrompt : "";
  strQuestion += " [";
  if (fOptions & YN_YES) strQuestion += fTerse ? "y" : "yes";
  if (fOptions & YN_NO) strQuestion += fTerse ? "/n" : "/no";
  if (fOptions & YN_ALL) strQuestion += fTerse ? "/a" : "/all";
  if (fOptions & YN_QUIT) strQuestion += fTerse ? "/q" : "/quit";
  strQuestion += "] ";
  StrSayToUser(strQuestion);

  int iKey = 0;
  PCSZ pszWhy = nullptr;
  const int iAnswer = ReadAnswer(fTerminal, fKeysFromStdin_, iKey, pszWhy);
  ConRestoreTerminal();
  if (iAnswer == 0) {
    SayNoAnswer(pszWhy);
    if (fOptions & YN_RETURNNOANSWER) return YN_NO_ANSWER;
    EndWithoutAnswer();
  }
  if (IsPrintable(iKey)) StrSayToUser(std::string(1, static_cast<char>(iKey)));

  if (iAnswer == 'q') {
    StrSayToUser("\n");
    if (fOptions & YN_EXITONQUIT) {
      ErrRunCleanups();
      std::exit(0);
    }
    return -1;
  }

  if (fOptions & YN_CLEARSCREEN) {
    // Not to a file or pipe: there the question line is ended instead.
    if (ConIsTerminal(STDOUT_FILENO)) {
      ClearScreen();
    } else {
      StrSayToUser("\n");
    }
  } else if (fOptions & YN_ERASE) {
    StrSayToUser('\r' + std::string(ERASE_BLANKS, ' ') + '\r');
  } else {
    StrSayToUser("\n");
  }

  switch (iAnswer) {
    case 'a':
      fAll_ = true;
      return 1;
    case 'y':
      return 1;
    case 'n':
      return 0;
    default:  // Return
      return static_cast<long>(ulDefault);
  }
}

std::string& StrDialogue::AskLine(PCSZ pszPrompt, std::string& strData, ULONG) {
  std::string strAsk = StrShowable(pszPrompt ? pszPrompt : "");
  if (!strData.empty()) strAsk += " [Return = " + StrShowable(strData) + " ]";
  strAsk += ": ";
  StrSayToUser(strAsk);
  std::string strLine;
  bool fRead;
  if (fLinesFromStdin_) {
    fRead = StrReadLine(stdin, strLine);
  } else {
    fRead = ConReadLine(strLine);
    StrChopLineEnd(strLine);
  }
  if (fRead && !strLine.empty()) strData = std::move(strLine);
  return strData;
}

long StrShowString(PCSZ pszBigString, ULONG ulOptions, ULONG ulCount, ULONG ulLineBreak,
                   std::ostream& osOutput) {
  ULONG ulCounter = ulCount;
  PCSZ p = pszBigString ? pszBigString : "";
  while (*p) {
    PCSZ pszEnd = std::strchr(p, '\n');
    size_t cbLine = pszEnd ? static_cast<size_t>(pszEnd - p) + 1 : std::strlen(p);
    bool fPageBreakLine = *p == '?';
    if (!fPageBreakLine) {
      if (cbLine <= SHOW_LINE_MAX) {
        osOutput.write(p, static_cast<std::streamsize>(cbLine));
      } else {
        // Cut to the console's width, but the line still ends: the next
        // line must not run on behind the cut text.
        osOutput.write(p, SHOW_LINE_MAX);
        if (pszEnd) osOutput << '\n';
      }
    }
    if (ulOptions & SS_PAGED) {
      ++ulCounter;
      if (ulCounter >= ulLineBreak || fPageBreakLine) {
        std::string strQuestion = "More";
        if (fPageBreakLine) strQuestion.assign(p + 1, cbLine - 1 - (pszEnd ? 1 : 0));
        osOutput.flush();
        long lAnswer = StrYesNo(strQuestion.c_str(), ulOptions | YN_YES | YN_NO, 1);
        ulCounter = 0;
        // Quit ends the text as no does: nobody reading help wants more.
        if (lAnswer <= 0) return 0;
      }
    }
    p += cbLine;
  }
  osOutput.flush();
  return 1;
}
