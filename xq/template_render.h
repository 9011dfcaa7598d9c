// The one rendering pass over a compiled template, shared by the line of one
// file (CommandTemplate::Render) and the line of a group of files
// (CommandTemplate::RenderGroup): the two differ only in what a variable
// stands for, which a VariableWriter says.
#ifndef XQ_TEMPLATE_RENDER_H
#define XQ_TEMPLATE_RENDER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xq/template.h"

// Collects a rendered line subcommand by subcommand, with what needs asks
// for.
class LineBuilder {
 public:
  explicit LineBuilder(RenderNeeds needs = {}) : needs_(needs) {}
  // Whether a value's raw text is wanted (RenderNeeds::fWords).
  bool WantsWords() const { return needs_.fWords; }

  // Text or a value; a subcommand with nothing but empty ones renders to
  // nothing and is left out. vEnv: the entries of a value's references.
  void Add(RenderedPart::Kind eKind, std::string strShell, std::string strRaw,
           std::vector<std::string> vEnv = {});
  // A list of values (RenderedPart::List), not empty; vEnv the entries of
  // its references.
  void AddList(std::string strShell, std::string strRaw, std::vector<size_t> vEnds,
               std::vector<std::string> vEnv);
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
  void AddPart(RenderedPart part);
  void AddShown(std::string_view sv);

  RenderedLine line_;
  RenderedSub sub_;
  // The assignments of the whole line's references so far, as
  // ShownWithValues writes them before strShown.
  std::string strAssignments_;
  bool fContent_ = false;  // the subcommand renders to something
  const RenderNeeds needs_;
};

// Appends svValue to *pstrShell as it stands in ctx's place
// (ShellValueForm): as typed, or as a reference to the variable named
// strPrefix and the next number of *pcReferences, whose "NAME=value" entry
// goes to *pvEnv. False when the place refuses the value: then variable
// iVar goes in as typed ("@n").
bool AppendValueText(std::string_view svValue, int iVar, const ShellContext& ctx,
                     const std::string& strPrefix, size_t* pcReferences, std::string* pstrShell,
                     std::vector<std::string>* pvEnv);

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

RenderedLine RenderTokens(const std::vector<TemplateToken>& vTokens, VariableWriter& writer,
                          RenderNeeds needs = {});

// "@n" and the others as typed.
std::string VarAsTyped(int iVar);

#endif
