// The command template: parsed once per run into literal pieces, variables,
// prompt constructs and subcommand boundaries, then rendered once per file in
// a single pass.
//
// What a value inserts is never read again: a file named "a@e.txt" under
// "del @n" stays "a@e.txt", and a ";" or "'" in a name neither splits a
// subcommand nor closes a prompt. Only the template's own text holds
// variables, "@'prompt'", "@l", separators and "?"/"&" prefixes.
//
// The one place where this differs from replacing the variables one after
// the other over the growing line: an empty value can no longer join the
// template's text around it into a new variable ("@@eD" stays "@" "D" for a
// name without extension, where repeated replacement would have read "@D").
#ifndef XQ_TEMPLATE_H
#define XQ_TEMPLATE_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2.h"
#include "xq/rendered.h"
#include "xq/shell/quoting.h"
#include "xq/variables.h"

// One element of a parsed template.
struct TemplateToken {
  enum Kind {
    Literal,     // the template's own text
    Variable,    // one of the twelve file variables
    Prompt,      // the subcommand's first complete "@'prompt'"
    LastAnswer,  // "@l" in a subcommand that holds a prompt
    Separator,   // one of the separator characters
    Prefix,      // "?" or "&" as the very first character of a subcommand
  };
  Kind eKind = Literal;
  std::string strText;             // Literal, Separator and Prefix: their text
  int iVar = -1;                   // Variable
  ShellContext ctx;                // Variable outside a prompt text
  std::vector<TemplateToken> vPrompt;  // Prompt: its text (Literal, Variable)
};

class VariableWriter;

class CommandTemplate {
 public:
  CommandTemplate() = default;
  // Parses strTemplate; every character of strSeparators separates
  // subcommands. Variables are recognised first, then the separators in the
  // remaining text, then per subcommand its prefix, its first complete
  // prompt construct and, when it has one, its "@l".
  CommandTemplate(std::string_view strTemplate, std::string_view strSeparators);

  // With only the parts of the line that needs asks for (RenderNeeds).
  RenderedLine Render(const VarValues& values, RenderNeeds needs = {}) const;
  // Many files per command: every variable stands for the list of its
  // values in vGroup, in order, each quoted for its place as a word of its
  // own (words one blank apart); an empty value adds no word, and a
  // variable that no item gives a value stays as typed. A prompt's text
  // shows each list joined by blanks. vGroup must not be empty. Only for a
  // template that ListPlace accepts.
  // (GroupLine builds the same line item by item.)
  RenderedLine RenderGroup(const std::vector<VarValues>& vGroup) const;
  // The one rendering pass (xq/template_render.h).
  RenderedLine RenderWith(VariableWriter& writer) const;
  // Where a variable stands that cannot take a list of words, for the
  // refusal; null when every variable is a word of its own in a place where
  // the shell splits words. fDirect: the words are cut at the template's
  // blanks only and no shell reads the quotes (the direct start).
  const char* ListPlace(bool fDirect) const;
  // The subcommand each variable belongs to (counting from 0), and its
  // shell context, in template order; for the command-size accounting.
  struct VariableSlot {
    int iVar;
    size_t iSub;
    ShellContext ctx;
  };
  std::vector<VariableSlot> VariableSlots() const;
  // The bytes of the template's own text in each subcommand (separators
  // and prefixes left out), as many entries as the template has separators
  // plus one.
  std::vector<size_t> LiteralBytes() const;
  // Whether the template, prompt texts included, holds the variable.
  bool Uses(int iVar) const;
  // The variables it holds, bit i for VarIndex i (for FileVariables).
  unsigned UsedVars() const { return uUsedVars_; }
  // Whether a subcommand holds a prompt ("@'prompt'").
  bool HasPrompt() const;
  // Where a variable stands that no quoting can hold for (a here-document,
  // ShellContext::pszUnsupported): what the place is; null when there is none.
  const char* UnsupportedPlace() const;
  // Whether a subcommand begins with a "?" or "&" prefix.
  bool HasPrefix() const;
  // A subcommand whose quotes, "$(", "${", backquotes, arithmetic or
  // parentheses do not close (or that ends in a lone "\"): the shell would
  // read past its end into whatever follows it. Empty when there is none.
  std::string UnclosedSub() const;
  // The beginning of the names of the variables that references use
  // ("XQ_V" and a number): one the template's text does not hold.
  const std::string& ReferencePrefix() const { return strRefPrefix_; }
  // For tests: "[copy ][@n][ a:]". Literals in brackets; a variable with its
  // context (" ' # } "} ) for the quote contexts; ` $ N ~ \ < ! for
  // fBackquoted, fAfterDollar, fAfterName, fForceQuote, fAfterBackslash,
  // fHereDoc, pszUnsupported); {@'...'} a prompt, {@l} the last answer;
  // separators and prefixes bare.
  std::string Dump() const;

 private:
  std::vector<TemplateToken> vTokens_;
  unsigned uUsedVars_ = 0;
  std::string strRefPrefix_ = "XQ_V";
  std::string strUnclosed_;
};


// Why the template cannot run whatever runs its commands (the runner's own
// refusals come before and after: runner.h), or empty: a variable stands
// where no quoting holds (CommandTemplate::UnsupportedPlace), or, in standard-input mode
// (fStdinMode), a prompt has no terminal to be answered at (its answers must
// never come from the items). pszTemplate is the text it was parsed from.
std::string TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate, bool fStdinMode);

#endif
