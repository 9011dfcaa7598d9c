// The one rendering pass over a compiled template, shared by the line of one
// file (CommandTemplate::Render) and the line of a group of files
// (CommandTemplate::RenderGroup): the two differ only in what a variable
// stands for, which a VariableWriter says.
#ifndef XQ_TEMPLATE_RENDER_H
#define XQ_TEMPLATE_RENDER_H

#include <cstddef>
#include <string>
#include <vector>

#include "xq/template.h"

// Collects a rendered line subcommand by subcommand.
class LineBuilder {
 public:
  // Text or a value; a subcommand with nothing but empty ones renders to
  // nothing and is left out.
  void Add(RenderedPart::Kind eKind, std::string strShell, std::string strRaw);
  // A value written as a reference (ValueForm): strEntry "NAME=value".
  void AddReference(std::string strShell, std::string strRaw, std::string strEntry);
  // A list of values (RenderedPart::List), not empty; vEnv the entries of
  // its references.
  void AddList(std::string strShell, std::string strRaw, std::vector<size_t> vEnds,
               std::vector<std::string> vEnv);
  // The name of the line's next referenced variable: strPrefix and a number
  // counted from 1 in each line.
  std::string NewReference(const std::string& strPrefix);
  // A value could not stand where its variable is: nothing of the line may run.
  void Refuse() { line_.fValueRefused = true; }

  // For the token loop.
  void AddPrompt(std::string strPrompt);
  void AddLastAnswer(const std::string& strTyped);
  void AddSeparator(const std::string& strTyped);
  void AddPrefix(const std::string& strTyped);
  RenderedLine Finish();

 private:
  void EndSub();

  RenderedLine line_;
  RenderedSub sub_;
  std::vector<std::string> vEnv_;  // the whole line's, for strShown
  size_t cReferences_ = 0;
  bool fContent_ = false;  // the subcommand renders to something
};

// What the variables stand for in one rendering.
class VariableWriter {
 public:
  // Adds what the variable tok stands for; iSlot counts the variables
  // outside prompt texts from 0, in template order.
  virtual void Write(const TemplateToken& tok, size_t iSlot, LineBuilder& out) = 0;
  // The text variable iVar shows in a prompt's text (shown, never run).
  virtual std::string PromptValue(int iVar) = 0;

 protected:
  ~VariableWriter() = default;
};

RenderedLine RenderTokens(const std::vector<TemplateToken>& vTokens, VariableWriter& writer);

// "@n" and the others as typed.
std::string VarAsTyped(int iVar);

#endif
