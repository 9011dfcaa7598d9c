// Many files per command: the template rendered once for a group of files,
// and the places where a variable cannot stand for a list of words.
#include <cstring>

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
  if (!fDirect) {
    const size_t iLast = str.find_last_not_of(" \t");
    if (iLast != std::string::npos && (str[iLast] == '<' || str[iLast] == '>')) {
      return "a redirection";
    }
  }
  return EndsWordBefore(str.back(), fDirect) ? nullptr : kJoined;
}

// Every variable stands for the list of its values over the group.
class ListWriter final : public VariableWriter {
 public:
  explicit ListWriter(const std::vector<VarValues>& vGroup) : vGroup_(vGroup) {}

  void Write(const TemplateToken& tok, size_t, LineBuilder& out) override {
    bool fTyped = true;
    bool fFirst = true;
    for (const VarValues& values : vGroup_) {
      if (!values[tok.iVar]) continue;
      fTyped = false;
      const std::string& strValue = *values[tok.iVar];
      if (strValue.empty()) continue;
      if (!fFirst) out.Add(RenderedPart::Text, " ", " ");
      std::optional<std::string> ostrQuoted = ShellQuote(strValue, tok.ctx);
      // Only arithmetic refuses a value, and ListPlace refuses arithmetic.
      if (!ostrQuoted) {
        out.Refuse();
        ostrQuoted = VarAsTyped(tok.iVar);
      }
      out.Add(RenderedPart::Value, std::move(*ostrQuoted), strValue);
      fFirst = false;
    }
    if (fTyped) out.Add(RenderedPart::Text, VarAsTyped(tok.iVar), VarAsTyped(tok.iVar));
  }

  // The values joined by blanks.
  std::string PromptValue(int iVar) override {
    std::string str;
    bool fAny = false;
    for (const VarValues& values : vGroup_) {
      if (!values[iVar]) continue;
      if (fAny) str += ' ';
      str += *values[iVar];
      fAny = true;
    }
    return fAny ? str : VarAsTyped(iVar);
  }

 private:
  const std::vector<VarValues>& vGroup_;
};

}  // namespace

const char* CommandTemplate::ListPlace(bool fDirect) const {
  for (size_t i = 0; i < vTokens_.size(); ++i) {
    const TemplateToken& tok = vTokens_[i];
    if (tok.eKind != TemplateToken::Variable) continue;
    if (!fDirect) {
      if (tok.ctx.fHereDoc) return "a here-document";
      if (tok.ctx.pszUnsupported) return tok.ctx.pszUnsupported;
      if (const char* psz = QuotePlace(tok.ctx.eQuote)) return psz;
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
  ListWriter writer(vGroup);
  return RenderTokens(vTokens_, writer);
}

size_t ShellQuotedSize(std::string_view strValue, const ShellContext& ctx) {
  const std::optional<std::string> ostrQuoted = ShellQuote(strValue, ctx);
  return ostrQuoted ? ostrQuoted->size() : 0;
}
