/*
 * Turns the pieces of a rendered subcommand into what runs and what is shown. Finish builds the
 * shell line, the environment and the words of a direct start; Shown calls it without an answer,
 * and Take calls it once the environment entries are moved out. ShownWords cuts words by the same
 * rules but in a loop of its own, so a change to word splitting in one must be made in the other,
 * or the echo no longer matches what runs.
 */
#include "xq/rendered.h"

#include <iostream>
#include <iterator>
#include <utility>

#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/shell/words.h"

bool RenderedSub::HasPrompt() const {
  for (const RenderedPart& part : vParts) {
    if (part.eKind == RenderedPart::Prompt) return true;
  }
  return false;
}

std::string RenderedSub::PromptText() const {
  for (const RenderedPart& part : vParts) {
    // The first prompt's text wins; Finish still puts its one answer in place of every later
    // prompt too.
    if (part.eKind == RenderedPart::Prompt) return part.strShell;
  }
  return "";
}

std::string RenderedSub::Shown() const {
  const Subcommand cmd = Finish(nullptr);
  return ShownWithValues(cmd.vEnv, cmd.strLine);
}

namespace {

// The template's own text (and an answer, the user's own command text)
// splits words at blanks: endWord at each, the rest appended to *pstrWord.
template <class EndWord>
void AppendSplitAtBlanks(const std::string& str, std::string* pstrWord, EndWord endWord) {
  for (char c : str) {
    if (c == ' ') {
      endWord();
    } else {
      *pstrWord += c;
    }
  }
}

// The values of a list, each a word of its own, as if blanks of the
// template's stood between them.
template <class EndWord>
void AppendListWords(const RenderedPart& part, std::string* pstrWord, EndWord endWord) {
  size_t iBegin = 0;
  for (size_t iEnd : part.vEnds) {
    if (iBegin != 0) endWord();
    // With strRaw "abcd" and vEnds {2, 4} this appends "ab", ends that word, then appends "cd".
    // The last value's word stays open, so the caller or the next blank ends it.
    pstrWord->append(part.strRaw, iBegin, iEnd - iBegin);
    iBegin = iEnd;
  }
}

}  // namespace

std::string RenderedSub::ShownWords() const {
  std::string strShown;
  std::string strWordShown;  // the word so far, its text before strRaw shown
  std::string strRaw;        // the word's text not yet shown
  auto showRaw = [&]() {
    // The second argument is true only while the first word is being built, since strShown gains
    // text only when a word ends.
    if (!strRaw.empty()) strWordShown += ShellWordShown(strRaw, strShown.empty());
    strRaw.clear();
  };
  auto endWord = [&]() {
    showRaw();
    if (strWordShown.empty()) return;
    if (!strShown.empty()) strShown += ' ';
    strShown += strWordShown;
    strWordShown.clear();
  };
  for (const RenderedPart& part : vParts) {
    switch (part.eKind) {
      case RenderedPart::Text:
        AppendSplitAtBlanks(part.strShell, &strRaw, endWord);
        break;
      case RenderedPart::Value:
        strRaw += part.strRaw;
        break;
      case RenderedPart::List:
        AppendListWords(part, &strRaw, endWord);
        break;
      case RenderedPart::Prompt:
        // The text before the prompt must be quoted now: the mark goes straight into strWordShown
        // as typed, and pending text would otherwise land after it.
        showRaw();
        strWordShown += "@'" + part.strShell + "'";
        break;
      case RenderedPart::LastAnswer:
        showRaw();
        strWordShown += "@l";
        break;
    }
  }
  endWord();
  return strShown;
}

Subcommand RenderedSub::Finish(const std::string* pstrAnswer) const {
  Subcommand cmd;
  std::string strWord;
  auto endWord = [&]() {
    if (!strWord.empty()) cmd.vWords.push_back(std::move(strWord));
    // A moved-from string has unspecified content, so it is cleared before the next word grows in
    // it.
    strWord.clear();
  };
  // Text splits words at blanks; a value never does.
  auto addText = [&](const std::string& str) {
    cmd.strLine += str;
    if (fWords) AppendSplitAtBlanks(str, &strWord, endWord);
  };
  for (const RenderedPart& part : vParts) {
    cmd.vEnv.insert(cmd.vEnv.end(), part.vEnv.begin(), part.vEnv.end());
    switch (part.eKind) {
      case RenderedPart::Text:
        addText(part.strShell);
        break;
      case RenderedPart::Value:
        cmd.strLine += part.strShell;
        if (fWords) strWord += part.strRaw;
        break;
      case RenderedPart::List:
        cmd.strLine += part.strShell;
        if (fWords) AppendListWords(part, &strWord, endWord);
        break;
      case RenderedPart::Prompt:
        // An answer is split like template text: "-t@'Tag'" answered with "a b" gives the words
        // "-ta" and "b".
        addText(pstrAnswer ? *pstrAnswer : "@'" + part.strShell + "'");
        break;
      case RenderedPart::LastAnswer:
        addText(pstrAnswer ? *pstrAnswer : std::string("@l"));
        break;
    }
  }
  endWord();
  return cmd;
}

Subcommand RenderedSub::Take(const std::string* pstrAnswer) {
  std::vector<std::string> vEnv;
  for (RenderedPart& part : vParts) {
    if (vEnv.empty()) {
      vEnv = std::move(part.vEnv);
    } else {
      vEnv.insert(vEnv.end(), std::make_move_iterator(part.vEnv.begin()),
                  std::make_move_iterator(part.vEnv.end()));
    }
    // The entries moved out one by one leave their strings behind; without this Finish would copy
    // those leftovers.
    part.vEnv.clear();
  }
  // Finish finds no entries now, so a second Take would give the same line with an empty
  // environment.
  Subcommand cmd = Finish(pstrAnswer);
  cmd.vEnv = std::move(vEnv);
  return cmd;
}

bool ReportRefusedValue(const RenderedLine& line, std::string_view svItem) {
  if (!line.fValueRefused) return false;
  ProcFlushOutput();
  std::cerr << "xq: a value inside arithmetic must be a plain decimal number, not run: "
            << StrShowable(svItem) << '\n'
            << std::flush;
  return true;
}
