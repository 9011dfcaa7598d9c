// A command line rendered for one file (or a group of files): its
// subcommands and their pieces, as they will run and as they are shown.
#ifndef XQ_RENDERED_H
#define XQ_RENDERED_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xq/launch.h"

// One piece of a rendered subcommand.
struct RenderedPart {
  // List: the values of a group of files (many files per command), each a
  // word of its own.
  enum Kind { Text, Value, List, Prompt, LastAnswer };
  Kind eKind = Text;
  // Text: as typed. Value: as typed or referenced (ValueForm). List: each
  // value so, one blank apart. Prompt: the prompt text, values unquoted (it
  // is shown, never run).
  std::string strShell;
  // Value: the value itself, for the words of the direct start; after a
  // "$" the variable took over from the template ("$@n"), that "$" first.
  // List: the values one after the other, each ending where vEnds says.
  std::string strRaw;
  std::vector<size_t> vEnds;
  // Value, List: the variables the references in strShell name, as
  // "NAME=value" entries.
  std::vector<std::string> vEnv;
};

// What a rendered line holds beside its subcommands' lines and
// environments. Each costs about as much as the rest of a line, so a run
// renders only what it reads (LineNeeds, execline.h).
struct RenderNeeds {
  bool fShown = true;  // RenderedLine::strShown
  // The values' raw text (RenderedPart::strRaw), from which Finish makes the
  // words of the direct start and ShownWords shows them.
  bool fWords = true;
};

// One subcommand of one file, its prompt not yet asked.
struct RenderedSub {
  char cPrefix = 0;  // '?', '&' or 0
  std::vector<RenderedPart> vParts;
  // Rendered with the values' raw text (RenderNeeds::fWords); without it
  // Finish makes no words.
  bool fWords = true;

  bool HasPrompt() const;
  // The prompt's text ("" when there is none).
  std::string PromptText() const;
  // The subcommand as it will run, without its prefix, its prompt shown as
  // "@'text'" and "@l" as typed: the assignments of its references first
  // (ShownWithValues).
  std::string Shown() const;
  // The words Finish(nullptr) passes to a program that is started
  // directly, one blank apart, each as a shell would read it back
  // (ShellWordShown): what "+x" runs, in a form that can be copied into a
  // shell. A prompt not yet asked and "@l" stay as typed.
  std::string ShownWords() const;
  // What runs: the prompt and every "@l" replaced by *pstrAnswer; with no
  // answer (null) both stay as typed. The words of the direct start are cut
  // at the template's blanks and the answer's; a value never splits a word,
  // and a word that expands to nothing is dropped.
  Subcommand Finish(const std::string* pstrAnswer) const;
  // The same for the subcommand's one run: its environment entries are
  // moved out, not copied, and the subcommand keeps none.
  Subcommand Take(const std::string* pstrAnswer);
};

// One expanded command line.
struct RenderedLine {
  // The whole line as it will run (separators, prefixes and prompts as
  // typed), for the whole-line question and the echo; the assignments of
  // its references first (ShownWithValues). Empty when rendered without
  // RenderNeeds::fShown.
  std::string strShown;
  // The subcommands in order; a subcommand that expands to nothing at all
  // is left out, as an empty piece between separators is.
  std::vector<RenderedSub> vSubs;
  // A value could not stand where its variable is (ShellQuote gave null):
  // nothing of the line may run.
  bool fValueRefused = false;
};

// When a value could not stand where its variable is
// (RenderedLine::fValueRefused), reports svItem on standard error and returns
// true: nothing of the line may run, and the run has a problem to count.
bool ReportRefusedValue(const RenderedLine& line, std::string_view svItem);

#endif
