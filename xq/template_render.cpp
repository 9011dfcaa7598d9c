/*
 * Turns the tokens of a compiled template into one rendered line. RenderTokens walks them in
 * order: fixed text goes straight to a LineBuilder, while a VariableWriter decides what a variable
 * puts there. The builder gathers parts into the current subcommand, which a separator or the
 * final Finish closes, and writes the shown line alongside when asked to. A value stands in its
 * subcommand either as text or as a numbered reference with its "NAME=value" entry kept apart. A
 * refused value marks the whole line, and rendering goes on.
 */
#include "xq/template_render.h"

#include <optional>
#include <string>
#include <utility>

#include "xq/shell/scanner.h"

namespace {

// Appends str to *pstr, moved in where *pstr is still empty (the text of a
// single value): no second copy of it.
void AppendMoved(std::string* pstr, std::string str) {
  if (pstr->empty()) {
    *pstr = std::move(str);
  } else {
    *pstr += str;
  }
}


// The values of one file or input line.
class SingleWriter final : public VariableWriter {
 public:
  // Holds references, so the values and the prefix must outlive the writer. Render makes a new
  // writer for each line, which starts the reference numbers at 1 again.
  SingleWriter(const VarValues& values, const std::string& strPrefix)
      : values_(values), prefix_(strPrefix) {}

  void Write(const TemplateToken& tok, size_t, LineBuilder& out) override {
    // The template's "$" comes with the variable's token, so it has to be put back here: "$@n"
    // with the value HOME has the raw text "$HOME", and an unset variable shows as "$@n".
    const std::string strDollar = tok.ctx.fAfterDollar ? "$" : "";
    const std::optional<std::string>& value = values_[tok.iVar];
    if (!value) {
      const std::string strTyped = strDollar + VarAsTyped(tok.iVar);
      out.Add(RenderedPart::Text, strTyped, strTyped);
      return;
    }
    std::string strShell;
    std::vector<std::string> vEnv;
    if (!AppendValueText(*value, tok.iVar, tok.ctx, prefix_, &cReferences_, &strShell, &vEnv)) {
      // No early return: strShell then holds the variable as typed, so the line can still be shown
      // in full, with the refusal noted on it.
      out.Refuse();
    }
    std::string strRaw = out.WantsWords() ? strDollar + *value : std::string();
    out.Add(RenderedPart::Value, std::move(strShell), std::move(strRaw), std::move(vEnv));
  }

  std::string PromptValue(int iVar) override {
    return values_[iVar] ? *values_[iVar] : VarAsTyped(iVar);
  }

 private:
  const VarValues& values_;
  const std::string& prefix_;
  size_t cReferences_ = 0;  // in the line so far
};

}  // namespace

bool AppendValueText(std::string_view svValue, int iVar, const ShellContext& ctx,
                     const std::string& strPrefix, size_t* pcReferences, std::string* pstrShell,
                     std::vector<std::string>* pvEnv) {
  switch (ShellValueForm(svValue, ctx)) {
    case ValueForm::AsTyped:
      AppendMoved(pstrShell, ValueAsTyped(svValue, ctx));
      return true;
    case ValueForm::Reference: {
      // Counted up before use: with the prefix "XQ_V" the first reference is XQ_V1, the second
      // XQ_V2. The count runs on across subcommands, because the shown line puts all their
      // assignments in front, where equal names would clash.
      const std::string strName = strPrefix + std::to_string(++*pcReferences);
      AppendMoved(pstrShell, ValueReference(strName, ctx));
      // One allocation for the entry: the "=" and a "\" the place may add.
      std::string strEntry;
      strEntry.reserve(strName.size() + 2 + svValue.size());
      strEntry += strName;
      strEntry += '=';
      AppendReferencedValue(&strEntry, svValue, ctx);
      pvEnv->push_back(std::move(strEntry));
      return true;
    }
    case ValueForm::Refused:
      break;
  }
  AppendMoved(pstrShell, VarAsTyped(iVar));
  return false;
}

void LineBuilder::AddShown(std::string_view sv) {
  if (needs_.fShown) line_.strShown += sv;
}

void LineBuilder::AddPart(RenderedPart part) {
  AddShown(part.strShell);
  if (needs_.fShown) AppendAssignments(&strAssignments_, part.vEnv);
  // Moved last, since the steps above still read the part's text and entries.
  sub_.vParts.push_back(std::move(part));
}

void LineBuilder::Add(RenderedPart::Kind eKind, std::string strShell, std::string strRaw,
                      std::vector<std::string> vEnv) {
  // Noted before strShell is moved away. One part that is not empty is enough: for a file without
  // extension "@e" alone leaves no content, while "echo @e" has some.
  fContent_ |= !strShell.empty();
  AddPart({eKind, std::move(strShell), std::move(strRaw), {}, std::move(vEnv)});
}

void LineBuilder::AddList(std::string strShell, std::string strRaw, std::vector<size_t> vEnds,
                          std::vector<std::string> vEnv) {
  fContent_ = true;
  AddPart({RenderedPart::List, std::move(strShell), std::move(strRaw), std::move(vEnds),
           std::move(vEnv)});
}

// A prompt or "@l" always gives the subcommand content.
void LineBuilder::AddPrompt(std::string strPrompt) {
  if (needs_.fShown) line_.strShown += "@'" + strPrompt + "'";
  sub_.vParts.push_back({RenderedPart::Prompt, std::move(strPrompt), "", {}, {}});
  fContent_ = true;
}

void LineBuilder::AddLastAnswer(const std::string& strTyped) {
  AddShown(strTyped);
  sub_.vParts.push_back({RenderedPart::LastAnswer, strTyped, "", {}, {}});
  fContent_ = true;
}

void LineBuilder::AddSeparator(const std::string& strTyped) {
  AddShown(strTyped);
  EndSub();
}

// A prefix alone is a subcommand still: its question is asked.
void LineBuilder::AddPrefix(const std::string& strTyped) {
  AddShown(strTyped);
  sub_.cPrefix = strTyped[0];
  fContent_ = true;
}

// Starts a fresh subcommand even when the finished one is dropped, so no empty parts leak into the
// next. The separators stay in the shown line: "echo a;@e;echo b" with an empty "@e" shows ";;"
// but gives two subcommands.
void LineBuilder::EndSub() {
  sub_.fWords = needs_.fWords;
  if (fContent_) line_.vSubs.push_back(std::move(sub_));
  sub_ = RenderedSub();
  fContent_ = false;
}

// Closes the last subcommand, which no separator follows. The line is moved out, so this is the
// last call on a builder.
RenderedLine LineBuilder::Finish() {
  EndSub();
  // As ShownWithValues makes it, from the assignments written on the way.
  if (!strAssignments_.empty()) line_.strShown = std::move(strAssignments_) + line_.strShown;
  return std::move(line_);
}

RenderedLine RenderTokens(const std::vector<TemplateToken>& vTokens, VariableWriter& writer,
                          RenderNeeds needs) {
  LineBuilder out(needs);
  size_t iSlot = 0;
  for (const TemplateToken& tok : vTokens) {
    switch (tok.eKind) {
      case TemplateToken::Literal:
        out.Add(RenderedPart::Text, tok.strText, tok.strText);
        break;
      case TemplateToken::Variable:
        writer.Write(tok, iSlot++, out);
        break;
      case TemplateToken::Prompt: {
        std::string strPrompt;
        for (const TemplateToken& part : tok.vPrompt) {
          strPrompt +=
              part.eKind == TemplateToken::Variable ? writer.PromptValue(part.iVar) : part.strText;
        }
        out.AddPrompt(std::move(strPrompt));
        break;
      }
      case TemplateToken::LastAnswer:
        out.AddLastAnswer(tok.strText);
        break;
      case TemplateToken::Separator:
        out.AddSeparator(tok.strText);
        break;
      case TemplateToken::Prefix:
        out.AddPrefix(tok.strText);
        break;
    }
  }
  return out.Finish();
}

RenderedLine CommandTemplate::Render(const VarValues& values, RenderNeeds needs) const {
  SingleWriter writer(values, strRefPrefix_);
  return RenderTokens(vTokens_, writer, needs);
}

RenderedLine CommandTemplate::RenderWith(VariableWriter& writer) const {
  return RenderTokens(vTokens_, writer);
}
