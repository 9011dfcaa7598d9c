#include "xq/template.h"

#include <cstring>
#include <optional>

#include "lib/cstring.h"
#include "platform/console.h"
#include "xq/shell/scanner.h"
#include "xq/template_render.h"

namespace {

// The second letters of the twelve variables, in VarIndex order.
constexpr char kVarLetters[] = "nNrReEpPfFdD";

int VarOf(char c) {
  if (c == '\0') return -1;
  const char* p = std::strchr(kVarLetters, c);
  return p ? static_cast<int>(p - kVarLetters) : -1;
}

TemplateToken Tok(TemplateToken::Kind eKind, std::string strText) {
  TemplateToken tok;
  tok.eKind = eKind;
  tok.strText = std::move(strText);
  return tok;
}

// One character of the template's own text, or one variable.
struct Atom {
  char c = 0;
  int iVar = -1;
  bool Is(char x) const { return iVar < 0 && c == x; }
};

// Variables first: the two-character sequences never overlap (their second
// character is a letter, never "@"), so one scan from the left finds exactly
// the occurrences that replacing them one kind after the other would.
std::vector<Atom> Lex(std::string_view str) {
  std::vector<Atom> vAtoms;
  for (size_t i = 0; i < str.size(); ++i) {
    int iVar = str[i] == '@' && i + 1 < str.size() ? VarOf(str[i + 1]) : -1;
    if (iVar >= 0) {
      vAtoms.push_back({'@', iVar});
      ++i;
    } else {
      vAtoms.push_back({str[i], -1});
    }
  }
  return vAtoms;
}

// Literal text and variables, as a prompt's text holds them.
std::vector<TemplateToken> PlainTokens(const std::vector<Atom>& vAtoms, size_t iBegin,
                                       size_t iEnd) {
  std::vector<TemplateToken> vTokens;
  for (size_t i = iBegin; i < iEnd; ++i) {
    if (vAtoms[i].iVar >= 0) {
      TemplateToken tok;
      tok.eKind = TemplateToken::Variable;
      tok.iVar = vAtoms[i].iVar;
      vTokens.push_back(tok);
    } else if (!vTokens.empty() && vTokens.back().eKind == TemplateToken::Literal) {
      vTokens.back().strText += vAtoms[i].c;
    } else {
      vTokens.push_back(Tok(TemplateToken::Literal, std::string(1, vAtoms[i].c)));
    }
  }
  return vTokens;
}

// The first "@'" and the next apostrophe behind it, as indices of "@" and of
// the closing apostrophe; nothing when the construct is not complete.
std::optional<std::pair<size_t, size_t>> FindPrompt(const std::vector<Atom>& vAtoms,
                                                    size_t iStart) {
  for (size_t i = iStart; i + 1 < vAtoms.size(); ++i) {
    if (!vAtoms[i].Is('@') || !vAtoms[i + 1].Is('\'')) continue;
    for (size_t j = i + 2; j < vAtoms.size(); ++j) {
      if (vAtoms[j].Is('\'')) return std::make_pair(i, j);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// One subcommand of the template: its prefix, its first complete prompt, its
// "@l" (only when it has a prompt), and the shell context of each variable.
// fAttributes: a subcommand so far set variable attributes (ShellScanner).
// A subcommand that does not close what it opened is shown in *pstrUnclosed
// (the first only).
void AppendPiece(const std::vector<Atom>& vAtoms, std::vector<TemplateToken>& vOut,
                 bool& fAttributes, std::string* pstrUnclosed) {
  if (vAtoms.empty()) return;
  const size_t iFirstToken = vOut.size();
  size_t iStart = 0;
  if (vAtoms[0].Is('?') || vAtoms[0].Is('&')) {
    vOut.push_back(Tok(TemplateToken::Prefix, std::string(1, vAtoms[0].c)));
    iStart = 1;
  }
  const auto prompt = FindPrompt(vAtoms, iStart);

  ShellScanner scan(fAttributes);
  // The token of each ShellScanner::Opaque() call; none for prompts and "@l".
  std::vector<size_t> vOpaqueToken;
  const size_t kNoToken = static_cast<size_t>(-1);
  std::string strLiteral;
  auto flush = [&]() {
    if (!strLiteral.empty()) vOut.push_back(Tok(TemplateToken::Literal, strLiteral));
    strLiteral.clear();
  };
  for (size_t i = iStart; i < vAtoms.size(); ++i) {
    const Atom& atom = vAtoms[i];
    if (prompt && i == prompt->first) {
      flush();
      TemplateToken tok;
      tok.eKind = TemplateToken::Prompt;
      tok.vPrompt = PlainTokens(vAtoms, i + 2, prompt->second);
      vOut.push_back(tok);
      vOpaqueToken.push_back(kNoToken);
      scan.Opaque();
      i = prompt->second;
    } else if (prompt && atom.Is('@') && i + 1 < vAtoms.size() && vAtoms[i + 1].Is('l')) {
      flush();
      vOut.push_back(Tok(TemplateToken::LastAnswer, "@l"));
      vOpaqueToken.push_back(kNoToken);
      scan.Opaque();
      ++i;
    } else if (atom.iVar >= 0) {
      TemplateToken tok;
      tok.eKind = TemplateToken::Variable;
      tok.iVar = atom.iVar;
      tok.ctx = scan.Where();
      // The variable writes the template's "$" itself (ShellContext).
      if (tok.ctx.fAfterDollar && !strLiteral.empty() && strLiteral.back() == '$') {
        strLiteral.pop_back();
      }
      flush();
      vOut.push_back(tok);
      vOpaqueToken.push_back(vOut.size() - 1);
      scan.Opaque();
    } else {
      strLiteral += atom.c;
      scan.Feed(atom.c);
    }
  }
  flush();
  // A "\" at the very end would join the line that follows it.
  const bool fEscapeOpen = scan.Where().fAfterBackslash;
  // The end of the text ends the last word.
  scan.Feed('\n');
  if ((fEscapeOpen || !scan.Closed()) && pstrUnclosed->empty()) {
    for (size_t i = 0; i < vAtoms.size(); ++i) {
      *pstrUnclosed += vAtoms[i].iVar >= 0 ? VarAsTyped(vAtoms[i].iVar) : std::string(1, vAtoms[i].c);
    }
  }
  for (int iOpaque : scan.LateArithmetic()) {
    if (vOpaqueToken[iOpaque] != kNoToken) MarkArithmetic(vOut[vOpaqueToken[iOpaque]].ctx);
  }
  // Digits right before "<" or ">" would name a descriptor ("1>x"); before
  // ")" or "|" the word may be a pattern of "case" (behind ";;"), where even
  // nothing must be something.
  for (size_t i = iFirstToken; i + 1 < vOut.size(); ++i) {
    const TemplateToken& next = vOut[i + 1];
    if (vOut[i].eKind != TemplateToken::Variable || next.eKind != TemplateToken::Literal ||
        vOut[i].ctx.eQuote != QuoteContext::Plain) {
      continue;
    }
    const char cNext = next.strText[0];
    if (cNext == '<' || cNext == '>' ||
        (vOut[i].ctx.fCommandWord && (cNext == ')' || cNext == '|'))) {
      vOut[i].ctx.fForceQuote = true;
    }
  }
  fAttributes = scan.SetsAttributes();
}

}  // namespace

CommandTemplate::CommandTemplate(std::string_view strTemplate, std::string_view strSeparators) {
  const std::vector<Atom> vAtoms = Lex(strTemplate);
  std::vector<Atom> vPiece;
  bool fAttributes = false;
  for (const Atom& atom : vAtoms) {
    if (atom.iVar < 0 && atom.c != '\0' && strSeparators.find(atom.c) != std::string_view::npos) {
      AppendPiece(vPiece, vTokens_, fAttributes, &strUnclosed_);
      vPiece.clear();
      vTokens_.push_back(Tok(TemplateToken::Separator, std::string(1, atom.c)));
    } else {
      vPiece.push_back(atom);
    }
  }
  AppendPiece(vPiece, vTokens_, fAttributes, &strUnclosed_);
  for (int i = 0; i < VAR_COUNT; ++i)
    if (Uses(i)) uUsedVars_ |= 1u << i;
  // Every name the template could mention begins with a text it holds.
  while (strTemplate.find(strRefPrefix_) != std::string_view::npos) strRefPrefix_ += '_';
}

std::string CommandTemplate::UnclosedSub() const { return strUnclosed_; }

std::string VarAsTyped(int iVar) { return std::string("@") + kVarLetters[iVar]; }

bool CommandTemplate::Uses(int iVar) const {
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind == TemplateToken::Variable && tok.iVar == iVar) return true;
    for (const TemplateToken& inner : tok.vPrompt) {
      if (inner.eKind == TemplateToken::Variable && inner.iVar == iVar) return true;
    }
  }
  return false;
}

namespace {

std::string DumpTokens(const std::vector<TemplateToken>& vTokens) {
  std::string str;
  for (const TemplateToken& tok : vTokens) {
    switch (tok.eKind) {
      case TemplateToken::Literal:
        str += "[" + tok.strText + "]";
        break;
      case TemplateToken::Variable:
        str += "[" + VarAsTyped(tok.iVar);
        if (tok.ctx.eQuote == QuoteContext::DoubleQuoted) str += '"';
        if (tok.ctx.eQuote == QuoteContext::SingleQuoted) str += '\'';
        if (tok.ctx.eQuote == QuoteContext::Comment) str += '#';
        if (tok.ctx.eQuote == QuoteContext::ParamWord) str += '}';
        if (tok.ctx.eQuote == QuoteContext::ParamWordQuoted) str += "\"}";
        if (tok.ctx.eQuote == QuoteContext::Arithmetic) str += ')';
        if (tok.ctx.fBackquoted) str += '`';
        if (tok.ctx.fAfterDollar) str += '$';
        if (tok.ctx.fAfterName) str += 'N';
        if (tok.ctx.fForceQuote || tok.ctx.fCommandWord) str += '~';
        if (tok.ctx.fAfterBackslash) str += '\\';
        if (tok.ctx.fHereDoc) str += '<';
        if (tok.ctx.pszUnsupported) str += '!';
        str += "]";
        break;
      case TemplateToken::Prompt:
        str += "{@'" + DumpTokens(tok.vPrompt) + "'}";
        break;
      case TemplateToken::LastAnswer:
        str += "{@l}";
        break;
      case TemplateToken::Separator:
      case TemplateToken::Prefix:
        str += tok.strText;
        break;
    }
  }
  return str;
}

}  // namespace

std::string CommandTemplate::Dump() const { return DumpTokens(vTokens_); }

bool CommandTemplate::HasPrompt() const {
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind == TemplateToken::Prompt) return true;
  }
  return false;
}

const char* CommandTemplate::UnsupportedPlace() const {
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind != TemplateToken::Variable) continue;
    if (tok.ctx.fHereDoc) return "a here-document";
    if (tok.ctx.pszUnsupported) return tok.ctx.pszUnsupported;
  }
  return nullptr;
}

bool CommandTemplate::HasPrefix() const {
  for (const TemplateToken& tok : vTokens_) {
    if (tok.eKind == TemplateToken::Prefix) return true;
  }
  return false;
}

std::string TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate, bool fStdinMode) {
  std::string str;
  if (const char* pszPlace = tmpl.UnsupportedPlace()) {
    str = std::string("xq: a command variable inside ") + pszPlace +
          " cannot be quoted for the shell: ";
  } else if (fStdinMode && tmpl.HasPrompt() && !ConHaveTerminal()) {
    str = "xq: a prompt needs a terminal to answer it when the items come from "
          "standard input: ";
  } else {
    return "";
  }
  return str + StrShowable(pszTemplate ? pszTemplate : "");
}
