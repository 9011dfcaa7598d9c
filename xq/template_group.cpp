// Many files per command: the template rendered once for a group of files,
// and the places where a variable cannot stand for a list of words.
#include <cstring>

#include "xq/template_group.h"

#include "xq/template.h"
#include "xq/template_render.h"

namespace {

// The shell ends a word at these; "<" and ">" only after it (a variable
// right behind them would be the target of a redirection, not a list).
bool EndsWordBefore(char c, bool fDirect) {
  if (fDirect) return c == ' ';
  return std::strchr(" \t\n;&|()", c) != nullptr;
}
bool EndsWordAfter(char c, bool fDirect) {
  if (fDirect) return c == ' ';
  return std::strchr(" \t\n;&|()<>", c) != nullptr;
}

const char* QuotePlace(QuoteContext eQuote) {
  switch (eQuote) {
    case QuoteContext::Plain:
      return nullptr;
    case QuoteContext::DoubleQuoted:
      return "double quotes";
    case QuoteContext::SingleQuoted:
      return "single quotes";
    case QuoteContext::Comment:
      return "a comment";
    case QuoteContext::ParamWord:
    case QuoteContext::ParamWordQuoted:
      return "a parameter expansion";
    case QuoteContext::Arithmetic:
      return "arithmetic";
  }
  return "a place where the shell splits no words";
}

constexpr const char* kJoined = "a word together with other text";

// Whether str ends in a redirection operator, blanks aside: every one ends
// in "<" or ">" ("2>", ">>", "&>", "<<<", "<>") or is one of ">|", ">&",
// "<&".
bool EndsInRedirection(const std::string& str) {
  const size_t iLast = str.find_last_not_of(" \t");
  if (iLast == std::string::npos) return false;
  const char c = str[iLast];
  if (c == '<' || c == '>') return true;
  return (c == '|' || c == '&') && iLast > 0 && (str[iLast - 1] == '<' || str[iLast - 1] == '>');
}

// The text before (or after) a variable within its subcommand: what stands
// there decides whether the variable is a word of its own.
const char* NeighbourPlace(const TemplateToken* pTok, bool fBefore, bool fDirect) {
  if (pTok == nullptr) return nullptr;
  switch (pTok->eKind) {
    case TemplateToken::Separator:
    case TemplateToken::Prefix:
      return nullptr;
    case TemplateToken::Literal:
      break;
    default:
      return kJoined;  // another variable, a prompt, "@l"
  }
  const std::string& str = pTok->strText;
  if (!fBefore) return EndsWordAfter(str.front(), fDirect) ? nullptr : kJoined;
  if (!fDirect && EndsInRedirection(str)) return "a redirection";
  return EndsWordBefore(str.back(), fDirect) ? nullptr : kJoined;
}

}  // namespace

const char* CommandTemplate::ListPlace(bool fDirect) const {
  for (size_t i = 0; i < vTokens_.size(); ++i) {
    const TemplateToken& tok = vTokens_[i];
    if (tok.eKind != TemplateToken::Variable) continue;
    if (!fDirect) {
      if (tok.ctx.fHereDoc) return "a here-document";
      if (tok.ctx.pszUnsupported) return tok.ctx.pszUnsupported;
      if (const char* psz = QuotePlace(tok.ctx.eQuote)) return psz;
      if (tok.ctx.pszOneWord) return tok.ctx.pszOneWord;
      // The template's "$NAME" or "\" joins the first value.
      if (tok.ctx.fAfterName || tok.ctx.fAfterBackslash) return kJoined;
    }
    // The variable writes the template's "$" before its first value itself.
    if (tok.ctx.fAfterDollar) return kJoined;
    const TemplateToken* pBefore = i > 0 ? &vTokens_[i - 1] : nullptr;
    const TemplateToken* pAfter = i + 1 < vTokens_.size() ? &vTokens_[i + 1] : nullptr;
    if (const char* psz = NeighbourPlace(pBefore, true, fDirect)) return psz;
    if (const char* psz = NeighbourPlace(pAfter, false, fDirect)) return psz;
  }
  return nullptr;
}

std::vector<CommandTemplate::VariableSlot> CommandTemplate::VariableSlots() const {
  std::vector<VariableSlot> vSlots;
  size_t iSub = 0;
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind == TemplateToken::Separator) ++iSub;
    if (tok.eKind == TemplateToken::Variable) vSlots.push_back({tok.iVar, iSub, tok.ctx});
  }
  return vSlots;
}

std::vector<size_t> CommandTemplate::LiteralBytes() const {
  std::vector<size_t> vBytes(1, 0);
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind == TemplateToken::Separator) vBytes.push_back(0);
    if (tok.eKind == TemplateToken::Literal || tok.eKind == TemplateToken::LastAnswer) {
      vBytes.back() += tok.strText.size();
    }
  }
  return vBytes;
}

RenderedLine CommandTemplate::RenderGroup(const std::vector<VarValues>& vGroup) const {
  GroupLine group(*this);
  for (const VarValues& values : vGroup) group.Append(values);
  return group.Take();
}

GroupLine::GroupLine(const CommandTemplate& tmpl) : tmpl_(tmpl), fPrompt_(tmpl.HasPrompt()) {
  for (const CommandTemplate::VariableSlot& slot : tmpl.VariableSlots()) {
    List list;
    list.iVar = slot.iVar;
    list.ctx = slot.ctx;
    vLists_.push_back(std::move(list));
  }
}

void GroupLine::Append(const VarValues& values) {
  ++cItems_;
  for (List& list : vLists_) {
    const std::optional<std::string>& value = values[list.iVar];
    if (!value) continue;
    list.fAny = true;
    // An empty value adds no word.
    if (value->empty()) continue;
    if (!list.vEnds.empty()) list.strShell += ' ';
    if (!AppendValueText(*value, list.iVar, list.ctx, tmpl_.ReferencePrefix(), &cReferences_,
                         &list.strShell, &list.vEnv)) {
      // Only arithmetic refuses a value, and ListPlace refuses arithmetic.
      fRefused_ = true;
    }
    list.strRaw += *value;
    list.vEnds.push_back(list.strRaw.size());
  }
  if (!fPrompt_) return;
  for (int iVar = 0; iVar < VAR_COUNT; ++iVar) {
    if (!values[iVar]) continue;
    std::optional<std::string>& joined = aJoined_[iVar];
    if (joined) {
      *joined += ' ';
      *joined += *values[iVar];
    } else {
      joined = *values[iVar];
    }
  }
}

// Hands each list over to the line, whole.
class GroupLine::Writer final : public VariableWriter {
 public:
  explicit Writer(GroupLine& group) : group_(group) {}

  void Write(const TemplateToken& tok, size_t iSlot, LineBuilder& out) override {
    List& list = group_.vLists_[iSlot];
    if (!list.fAny) {
      out.Add(RenderedPart::Text, VarAsTyped(tok.iVar), VarAsTyped(tok.iVar));
      return;
    }
    if (list.vEnds.empty()) return;
    out.AddList(std::move(list.strShell), std::move(list.strRaw), std::move(list.vEnds),
                std::move(list.vEnv));
  }

  std::string PromptValue(int iVar) override {
    const std::optional<std::string>& joined = group_.aJoined_[iVar];
    return joined ? *joined : VarAsTyped(iVar);
  }

 private:
  GroupLine& group_;
};

RenderedLine GroupLine::Take() {
  Writer writer(*this);
  RenderedLine line = tmpl_.RenderWith(writer);
  if (fRefused_) line.fValueRefused = true;
  for (List& list : vLists_) {
    list.fAny = false;
    list.strShell.clear();
    list.strRaw.clear();
    list.vEnds.clear();
    list.vEnv.clear();
  }
  cReferences_ = 0;
  for (std::optional<std::string>& joined : aJoined_) joined.reset();
  fRefused_ = false;
  cItems_ = 0;
  return line;
}

