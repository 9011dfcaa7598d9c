#include "xq/shell/quoting.h"

#include "lib/cstring.h"

void MarkArithmetic(ShellContext& ctx) {
  ctx.eQuote = QuoteContext::Arithmetic;
  if (ctx.fAfterDollar || ctx.fAfterName) ctx.pszUnsupported = "arithmetic right after $ or $NAME";
}

namespace {

bool IsPlain(std::string_view sv) {
  for (char c : sv) {
    if (!ShellIsPlainByte(c)) return false;
  }
  return true;
}

// 0 or digits without a leading zero, which arithmetic would read as octal.
bool IsPlainDecimal(std::string_view sv) {
  if (sv.empty() || (sv[0] == '0' && sv.size() > 1)) return false;
  for (char c : sv) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool InDoubleQuotes(const ShellContext& ctx) {
  return ctx.eQuote == QuoteContext::DoubleQuoted || ctx.eQuote == QuoteContext::ParamWordQuoted;
}

}  // namespace

ValueForm ShellValueForm(std::string_view svValue, const ShellContext& ctx) {
  if (ctx.eQuote == QuoteContext::Arithmetic) {
    return IsPlainDecimal(svValue) ? ValueForm::AsTyped : ValueForm::Refused;
  }
  // The template's "\" escapes the first character: a line join takes it
  // instead, and only nothing may follow that as typed.
  if (ctx.fAfterBackslash) return svValue.empty() ? ValueForm::AsTyped : ValueForm::Reference;
  if (!IsPlain(svValue)) return ValueForm::Reference;
  // "$" and the value: escaped as typed, so no name such as HOME forms an
  // expansion with it.
  if (ctx.fAfterDollar) return ValueForm::AsTyped;
  // A pattern or "/" in "${V#@n}", "${V/@n/x}"; a name that "$NAME" would
  // lengthen; what the place makes of plain text (ShellContext).
  if (ctx.fCommandWord && !ctx.fForceQuote && svValue.empty()) return ValueForm::AsTyped;
  if (ctx.fAfterName || ctx.fForceQuote || ctx.fCommandWord || ctx.fBackquoted ||
      ctx.eQuote == QuoteContext::ParamWord || ctx.eQuote == QuoteContext::ParamWordQuoted) {
    return ValueForm::Reference;
  }
  return ValueForm::AsTyped;
}

std::string ValueAsTyped(std::string_view svValue, const ShellContext& ctx) {
  if (ctx.fAfterBackslash) return "\n";
  if (!ctx.fAfterDollar) return std::string(svValue);
  // Inside backquotes the shell takes one backslash off first.
  return (ctx.fBackquoted ? "\\\\$" : "\\$") + std::string(svValue);
}

std::string ValueReference(std::string_view svName, const ShellContext& ctx) {
  std::string str;
  if (ctx.fAfterDollar && ctx.eQuote != QuoteContext::SingleQuoted &&
      ctx.eQuote != QuoteContext::Comment) {
    str = ctx.fBackquoted ? "\\\\$" : "\\$";
  }
  // A backslash and a line end vanish together: the template's "\" is
  // spent, and the variable holds what it would have made of the value.
  if (ctx.fAfterBackslash) str = "\n";
  // The quotes around "${NAME}", written in place: one is made per value.
  const char* pszOpen = "\"";
  const char* pszClose = "\"";
  switch (ctx.eQuote) {
    case QuoteContext::DoubleQuoted:
      pszOpen = pszClose = "";
      break;
    case QuoteContext::SingleQuoted:
      pszOpen = "'\"";
      pszClose = "\"'";
      break;
    default:
      // Plain, a comment, and the word of "${...}" (nested "..." keep a
      // pattern literal in dash and bash alike, also inside "...").
      break;
  }
  str += pszOpen;
  str += "${";
  str += svName;
  str += '}';
  str += pszClose;
  return str;
}

std::string ReferencedValue(std::string_view svValue, const ShellContext& ctx) {
  std::string str;
  AppendReferencedValue(&str, svValue, ctx);
  return str;
}

void AppendReferencedValue(std::string* pstr, std::string_view svValue, const ShellContext& ctx) {
  if (ctx.fAfterBackslash && !svValue.empty() && InDoubleQuotes(ctx) && !ctx.fBackquoted) {
    // Inside "..." a "\" keeps its meaning only before these; a line end
    // vanishes with it.
    const char c = svValue[0];
    if (c == '\n') {
      svValue.remove_prefix(1);
    } else if (c != '$' && c != '`' && c != '"' && c != '\\') {
      pstr->push_back('\\');
    }
  }
  pstr->append(svValue);
}

void AppendAssignments(std::string* pstr, const std::vector<std::string>& vEnv) {
  for (const std::string& strEntry : vEnv) {
    const std::string_view svEntry = strEntry;
    const size_t iEq = svEntry.find('=');
    pstr->append(svEntry.substr(0, iEq + 1));
    StrAppendShellQuoted(pstr, svEntry.substr(iEq + 1));
    pstr->push_back(' ');
  }
}

std::string ShownWithValues(const std::vector<std::string>& vEnv, const std::string& strCommand) {
  if (vEnv.empty()) return strCommand;
  std::string str;
  AppendAssignments(&str, vEnv);
  str += strCommand;
  return str;
}
