// Many files per command: the template rendered once for a group of files,
// and the places where a variable cannot stand for a list of words.
#include <cstring>

#include "xq/template.h"

namespace {

std::string Typed(int iVar) {
  static constexpr char kLetters[] = "nNrReEpPfFdD";
  return std::string("@") + kLetters[iVar];
}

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

// The values of one variable over the group, joined by blanks: what a
// prompt's text shows.
std::string JoinedValues(const std::vector<VarValues>& vGroup, int iVar) {
  std::string str;
  bool fAny = false;
  for (const VarValues& values : vGroup) {
    if (!values[iVar]) continue;
    if (fAny) str += ' ';
    str += *values[iVar];
    fAny = true;
  }
  return fAny ? str : Typed(iVar);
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
  RenderedLine line;
  RenderedSub sub;
  bool fContent = false;
  auto endSub = [&]() {
    if (fContent) line.vSubs.push_back(std::move(sub));
    sub = RenderedSub();
    fContent = false;
  };
  auto add = [&](RenderedPart::Kind eKind, std::string strShell, std::string strRaw) {
    line.strShown += strShell;
    fContent |= !strShell.empty();
    sub.vParts.push_back({eKind, std::move(strShell), std::move(strRaw)});
  };
  auto addList = [&](const TemplateToken& tok) {
    bool fTyped = true;
    bool fFirst = true;
    for (const VarValues& values : vGroup) {
      if (!values[tok.iVar]) continue;
      fTyped = false;
      const std::string& strValue = *values[tok.iVar];
      if (strValue.empty()) continue;
      if (!fFirst) add(RenderedPart::Text, " ", " ");
      std::optional<std::string> ostrQuoted = ShellQuote(strValue, tok.ctx);
      // Only arithmetic refuses a value, and ListPlace refuses arithmetic.
      if (!ostrQuoted) {
        line.fValueRefused = true;
        ostrQuoted = Typed(tok.iVar);
      }
      add(RenderedPart::Value, *ostrQuoted, strValue);
      fFirst = false;
    }
    if (fTyped) add(RenderedPart::Text, Typed(tok.iVar), Typed(tok.iVar));
  };
  for (const TemplateToken& tok : vTokens_) {
    switch (tok.eKind) {
      case TemplateToken::Literal:
        add(RenderedPart::Text, tok.strText, tok.strText);
        break;
      case TemplateToken::Variable:
        addList(tok);
        break;
      case TemplateToken::Prompt: {
        std::string strPrompt;
        for (const TemplateToken& part : tok.vPrompt) {
          strPrompt += part.eKind == TemplateToken::Variable ? JoinedValues(vGroup, part.iVar)
                                                             : part.strText;
        }
        line.strShown += "@'" + strPrompt + "'";
        sub.vParts.push_back({RenderedPart::Prompt, strPrompt, ""});
        fContent = true;
        break;
      }
      case TemplateToken::LastAnswer:
        line.strShown += tok.strText;
        sub.vParts.push_back({RenderedPart::LastAnswer, tok.strText, ""});
        fContent = true;
        break;
      case TemplateToken::Separator:
        line.strShown += tok.strText;
        endSub();
        break;
      case TemplateToken::Prefix:
        line.strShown += tok.strText;
        sub.cPrefix = tok.strText[0];
        fContent = true;
        break;
    }
  }
  endSub();
  return line;
}

size_t ShellQuotedSize(std::string_view strValue, const ShellContext& ctx) {
  const std::optional<std::string> ostrQuoted = ShellQuote(strValue, ctx);
  return ostrQuoted ? ostrQuoted->size() : 0;
}
