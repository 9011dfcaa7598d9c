#include "xq/shell/scanner.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

void ShellScanner::Opaque() {
  const int iOpaque = cOpaque_++;
  if (eHere_ == Here::Body) {
    fLineOpaque_ = true;
    return;
  }
  if (iLt_ == 2 || eHere_ == Here::Blank) eHere_ = Here::Word;
  if (eHere_ == Here::Word) docReading_.fOpaque = true;
  iLt_ = 0;
  if (vFrames_.back().eKind != Comment) {
    Words& w = CommandFrame().words;
    w.fInWord = true;
    w.fLiteral = false;
    w.vVars.push_back(iOpaque);
  }
  fEscape_ = fBackEscape_ = fDollar_ = fName_ = fOpenedSub_ = false;
  Frame& frame = vFrames_.back();
  if (frame.eKind == Param && frame.ePart == Part::Start) frame.ePart = Part::Name;
  if (frame.eKind == Param && frame.ePart == Part::Colon) frame.ePart = Part::Offset;
  cPrev_ = 'x';
}

bool ShellScanner::InBackquotes() const {
  for (const Frame& frame : vFrames_) {
    if (frame.eKind == Back) return true;
  }
  return false;
}

void ShellScanner::Feed(char c) {
  if (eHere_ == Here::Body) {
    FeedBody(c);
    return;
  }
  if (InBackquotes() && (fBackEscape_ || c == '\\' || c == '`')) {
    FeedBackquoted(c);
    return;
  }
  const Kind eBefore = vFrames_.back().eKind;
  const bool fEscaped = fEscape_;
  TrackHereDoc(c, eBefore, fEscaped);
  TrackWord(c, eBefore, fEscaped);
  FeedShell(c);
  // The bodies begin behind the line end that ends the command's line.
  if (c == '\n' && !fEscaped &&
      (eBefore == Top || eBefore == Sub || eBefore == Back || eBefore == Comment) &&
      eHere_ == Here::None && !vPending_.empty()) {
    eHere_ = Here::Body;
    strLine_.clear();
    fLineOpaque_ = false;
  }
}

// Inside `...` the shell first reads the text up to the next unescaped "`",
// whatever quotes stand open inside, and takes one "\" off "\\", "\`", "\$"
// (and "\"" when the backquotes stand inside "..."); then it reads the rest as
// a command of its own.
void ShellScanner::FeedBackquoted(char c) {
  Frame* pBack = nullptr;
  for (Frame& frame : vFrames_) {
    if (frame.eKind == Back) pBack = &frame;
  }
  if (fBackEscape_) {
    fBackEscape_ = false;
    if (c == '`') {
      // A further level, whose text loses one more level of backslashes:
      // no value is followed there.
      pBack->fNested = true;
      cPrev_ = 'x';
      return;
    }
    if (c == '$' || c == '\\' || (c == '"' && pBack->fInDouble)) {
      Feed(c);
      return;
    }
    const Kind eBefore = vFrames_.back().eKind;
    TrackHereDoc('\\', eBefore, fEscape_);
    TrackWord('\\', eBefore, fEscape_);
    FeedShell('\\');
    Feed(c);
    return;
  }
  if (c == '\\') {
    fBackEscape_ = true;
    return;
  }
  CloseBackquotes();
}

void ShellScanner::CloseBackquotes() {
  while (vFrames_.back().eKind != Back) vFrames_.pop_back();
  vFrames_.pop_back();
  fEscape_ = fDollar_ = fName_ = fOpenedSub_ = false;
  iLt_ = 0;
  cPrev_ = '`';
}

ShellScanner::Frame& ShellScanner::CommandFrame() {
  for (size_t i = vFrames_.size(); i-- > 1;) {
    const Kind eKind = vFrames_[i].eKind;
    if (eKind == Sub || eKind == Back) return vFrames_[i];
  }
  return vFrames_.front();
}

const ShellScanner::Frame& ShellScanner::CommandFrame() const {
  return const_cast<ShellScanner*>(this)->CommandFrame();
}

namespace {

bool IsOneOf(const std::string& str, std::initializer_list<const char*> list) {
  for (const char* psz : list) {
    if (str == psz) return true;
  }
  return false;
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// How a word's literal beginning reads as the start of an assignment: not at
// all, inside the subscript of "name[" (or of "[" alone, an element of
// "name=( ... )"), or past the "=".
enum class Assign { None, Subscript, Value };

Assign AssignmentPart(const std::string& str, bool fElement) {
  size_t i = 0;
  if (!fElement || str.empty() || str[0] != '[') {
    if (str.empty() || !IsNameStart(str[0])) return Assign::None;
    while (i < str.size() && (IsNameStart(str[i]) || (str[i] >= '0' && str[i] <= '9'))) ++i;
  }
  if (i < str.size() && str[i] == '[') {
    const size_t iClose = str.find(']', i);
    if (iClose == std::string::npos) return Assign::Subscript;
    i = iClose + 1;
  }
  if (i < str.size() && str[i] == '+') ++i;
  return i < str.size() && str[i] == '=' ? Assign::Value : Assign::None;
}

}  // namespace

// Follows the words of the command being read; the quoting itself is
// FeedShell's.
void ShellScanner::TrackWord(char c, Kind eBefore, bool fEscaped) {
  if (eBefore == Comment || eHere_ == Here::Body) return;
  Frame& frame = CommandFrame();
  Words& w = frame.words;
  const bool fAtCommand = &frame == &vFrames_.back() && !fEscaped;
  // "$(" and "$((" belong to the word.
  if (fAtCommand && StartsWord(c) && !(c == '(' && fDollar_)) {
    // "name=(": the elements of an array follow.
    if (c == '(' && w.fInWord && w.fLiteral && !w.strText.empty() && w.strText.back() == '=' &&
        AssignmentPart(w.strText, false) == Assign::Value) {
      EndWord(w, ' ');
      w.fCompound = true;
      return;
    }
    EndWord(w, c);
    return;
  }
  w.fInWord = true;
  if (!fAtCommand || (c != '\0' && std::strchr("\\'\"$`", c))) w.fLiteral = false;
  if (w.fLiteral) w.strText += c;
}

void ShellScanner::EndWord(Words& w, char cDelim) {
  if (w.fInWord) {
    const bool fLit = w.fLiteral;
    const std::string& str = w.strText;
    if (w.fRedirect) {
      w.fRedirect = false;
    } else if (w.fCond) {
      if (fLit && str == "]]") {
        w.fCond = w.fArithNext = false;
      } else if (fLit && IsOneOf(str, {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"})) {
        vLateArith_.insert(vLateArith_.end(), w.vPrevVars.begin(), w.vPrevVars.end());
        w.fArithNext = true;
      } else if (fLit && str == "-v") {
        w.fArithNext = true;
      } else {
        w.fArithNext = false;
      }
      w.vPrevVars = w.vVars;
    } else if (w.strName == "case" && fLit && str == "in") {
      Frame& frame = CommandFrame();
      ++frame.cCase;
      frame.fCasePattern = true;
    } else if (w.strName.empty() && !w.fCompound && fLit && str == "esac" &&
               CommandFrame().cCase > 0) {
      Frame& frame = CommandFrame();
      --frame.cCase;
      frame.fCasePattern = false;
    } else if (w.strName.empty() && !w.fCompound) {
      if (fLit && str == "[[") {
        w.fCond = true;
        w.vPrevVars.clear();
      } else if (!(fLit && IsOneOf(str, {"!", "{", "if", "then", "else", "elif", "do", "while",
                                          "until", "time", "builtin", "command"})) &&
                 AssignmentPart(str, false) != Assign::Value) {
        w.strName = fLit ? str : "?";
        if (IsOneOf(w.strName, {"declare", "typeset", "local"})) fAttributes_ = true;
      }
    } else {
      w.fAfterV = fLit && str == "-v";
    }
  }
  w.fInWord = false;
  w.fLiteral = true;
  w.strText.clear();
  w.vVars.clear();
  if (cDelim == '<' || cDelim == '>') {
    if (!w.fCond) w.fRedirect = true;
  } else if (cDelim == ')' && w.fCompound) {
    w.fCompound = false;
  } else if (cDelim != '\0' && std::strchr(";&|\n()", cDelim) && !w.fCond) {
    // ";;", ";&", ";;&": the next pattern of a "case".
    Frame& frame = CommandFrame();
    if ((cDelim == ';' || cDelim == '&') && cPrev_ == ';' && frame.cCase > 0) {
      frame.fCasePattern = true;
    }
    // "2>&1": the "&" belongs to the redirection.
    if (!(cDelim == '&' && (cPrev_ == '>' || cPrev_ == '<'))) EndCommand(w);
  }
}

void ShellScanner::EndCommand(Words& w) {
  w.strName.clear();
  w.fRedirect = w.fAfterV = w.fCompound = false;
}

// Whether bash evaluates the current word of the command as arithmetic.
bool ShellScanner::WordIsArithmetic() const {
  if (fAttributes_) return true;
  const Words& w = CommandFrame().words;
  if (w.fRedirect) return false;
  if (w.fCond) return w.fArithNext;
  if (w.strName.empty() || w.fCompound) {
    return AssignmentPart(w.strText, w.fCompound) == Assign::Subscript;
  }
  if (IsOneOf(w.strName, {"let", "declare", "typeset", "local", "read", "unset"})) return true;
  return w.fAfterV && IsOneOf(w.strName, {"test", "[", "printf"});
}

void ShellScanner::TrackHereDoc(char c, Kind eBefore, bool fEscaped) {
  const bool fUnquoted = !fEscaped && (eBefore == Top || eBefore == Sub || eBefore == Back);
  if (eHere_ == Here::None) {
    if (fUnquoted && c == '<') {
      ++iLt_;
      return;
    }
    // "<<<" is bash's here-string, a plain word.
    if (iLt_ != 2) {
      iLt_ = 0;
      return;
    }
    iLt_ = 0;
    docReading_ = HereDoc{"", false, false, false};
    eHere_ = Here::Blank;
    if (fUnquoted && c == '-') {
      docReading_.fStripTabs = true;
      return;
    }
  }
  if (eHere_ == Here::Blank) {
    if (fUnquoted && (c == ' ' || c == '\t')) return;
    eHere_ = Here::Word;
  }
  if (fEscaped || eBefore == Comment) {
    docReading_.fQuoted |= fEscaped;
    docReading_.strDelim += c;
  } else if (eBefore == Single) {
    docReading_.fQuoted = true;
    if (c != '\'') docReading_.strDelim += c;
  } else if (eBefore == Double) {
    docReading_.fQuoted = true;
    if (c != '"' && c != '\\') docReading_.strDelim += c;
  } else if (c == '\\' || c == '\'' || c == '"') {
    docReading_.fQuoted = true;
  } else if (!StartsWord(c)) {
    docReading_.strDelim += c;
  } else {
    vPending_.push_back(docReading_);
    eHere_ = Here::None;
    iLt_ = c == '<' ? 1 : 0;
  }
}

void ShellScanner::FeedBody(char c) {
  if (c != '\n') {
    strLine_ += c;
    return;
  }
  const HereDoc& doc = vPending_.front();
  if (!doc.fQuoted) {
    // An odd "\" at the end joins the next line to this one.
    size_t cBackslashes = 0;
    while (cBackslashes < strLine_.size() &&
           strLine_[strLine_.size() - 1 - cBackslashes] == '\\') {
      ++cBackslashes;
    }
    if (cBackslashes % 2 == 1) {
      strLine_.pop_back();
      return;
    }
  }
  std::string_view svLine = strLine_;
  if (doc.fStripTabs) {
    while (!svLine.empty() && svLine.front() == '\t') svLine.remove_prefix(1);
  }
  if (!doc.fOpaque && !fLineOpaque_ && svLine == doc.strDelim) {
    vPending_.erase(vPending_.begin());
    if (vPending_.empty()) eHere_ = Here::None;
  }
  strLine_.clear();
  fLineOpaque_ = false;
}

void ShellScanner::FeedShell(char c) {
  if (fEscape_) {
    fEscape_ = fDollar_ = fName_ = fOpenedSub_ = false;
    cPrev_ = 'x';
    return;
  }
  const bool fDollar = fDollar_;
  const bool fName = fName_;
  const bool fOpenedSub = fOpenedSub_;
  fDollar_ = fName_ = fOpenedSub_ = false;
  Frame& frame = vFrames_.back();
  const bool fExpanding = frame.eKind != Single && frame.eKind != Comment && frame.eKind != AnsiC;
  if (fExpanding && (fDollar || fName) && IsNameChar(c) && !(fDollar && c >= '0' && c <= '9')) {
    // "$NAME": the name goes on; "$1" is one digit only.
    fName_ = true;
    cPrev_ = c;
    return;
  }
  switch (frame.eKind) {
    case Single:
      if (c == '\'') vFrames_.pop_back();
      break;
    case AnsiC:
      if (c == '\\') {
        fEscape_ = true;
      } else if (c == '\'') {
        vFrames_.pop_back();
      }
      break;
    case Comment:
      if (c == '\n') vFrames_.pop_back();
      break;
    case Double:
      FeedDouble(c, fDollar);
      break;
    case Param:
      if (!FeedParamPart(frame, c)) FeedExpanding(c, fDollar);
      break;
    case Arith:
      FeedExpanding(c, fDollar);
      break;
    default:  // Top, Sub, Back: the shell's unquoted reading
      FeedUnquoted(c, fDollar, fOpenedSub);
  }
  cPrev_ = c;
}

// What starts in every reading that expands: a "$" form, backquotes.
bool ShellScanner::FeedDollar(char c, bool fDollar, bool fInDouble) {
  if (c == '$') {
    // "$$" is the process number, not a "$" before what follows.
    fDollar_ = !fDollar;
    return true;
  }
  if (c == '`') {
    vFrames_.push_back(Frame{Back});
    vFrames_.back().fInDouble = fInDouble;
    return true;
  }
  if (!fDollar) return false;
  if (c == '(') {
    vFrames_.push_back(Frame{Sub});
    fOpenedSub_ = true;
  } else if (c == '{') {
    vFrames_.push_back(Frame{Param});
    vFrames_.back().fInDouble = fInDouble;
  } else if (c == '[') {
    vFrames_.push_back(Frame{Arith});
    vFrames_.back().cClose = ']';
  } else {
    return false;
  }
  return true;
}

void ShellScanner::FeedDouble(char c, bool fDollar) {
  if (c == '\\') {
    fEscape_ = true;
  } else if (c == '"') {
    vFrames_.pop_back();
  } else {
    FeedDollar(c, fDollar, true);
  }
}

void ShellScanner::FeedUnquoted(char c, bool fDollar, bool fOpenedSub) {
  Frame& frame = vFrames_.back();
  if (StartsWord(c)) fBrace_ = false;
  // A pattern of "case": "(" may open it, ")" ends it.
  if (frame.fCasePattern && frame.iParens == 0 && (c == '(' || c == ')')) {
    if (c == ')') frame.fCasePattern = false;
    return;
  }
  if (c == '(' && fOpenedSub) {
    // "$((" and "((": arithmetic. dash reads "((" as two subshells; taking
    // it as arithmetic is the stricter reading.
    if (frame.eKind == Sub && frame.iParens == 0 && cPrev_ == '(') {
      frame.eKind = Arith;
      frame.iParens = 1;
    } else {
      --frame.iParens;
      vFrames_.push_back(Frame{Arith});
      vFrames_.back().iParens = 1;
    }
    return;
  }
  if (c == '\\') {
    fEscape_ = true;
  } else if (c == '\'') {
    vFrames_.push_back(Frame{fDollar ? AnsiC : Single});
  } else if (c == '"') {
    vFrames_.push_back(Frame{Double});
  } else if (c == '#' && !fDollar && StartsWord(cPrev_)) {
    vFrames_.push_back(Frame{Comment});
  } else if (FeedDollar(c, fDollar, false)) {
  } else if (c == '(') {
    ++frame.iParens;
    fOpenedSub_ = true;
  } else if (c == ')') {
    if (frame.iParens > 0) {
      --frame.iParens;
    } else if (frame.eKind == Sub) {
      vFrames_.pop_back();
    }
  } else if (c == '{') {
    fBrace_ = true;
  }
}

// The text of arithmetic, and of the word, subscript or offset of "${...}".
void ShellScanner::FeedExpanding(char c, bool fDollar) {
  Frame& frame = vFrames_.back();
  if (c == '\\') {
    fEscape_ = true;
  } else if (c == '"') {
    vFrames_.push_back(Frame{Double});
  } else if (c == '\'') {
    // Inside "..." the word of "${name-word}" holds "'" as text; a pattern
    // ("#", "%", "/") reads it as a quote in dash and bash alike.
    if (frame.eKind != Param || !frame.fInDouble || frame.ePart != Part::Word) {
      vFrames_.push_back(Frame{fDollar && !(frame.eKind == Param && frame.fInDouble) ? AnsiC
                                                                                   : Single});
    }
  } else if (FeedDollar(c, fDollar, frame.eKind == Param && frame.fInDouble)) {
  } else if (frame.eKind == Param) {
    if (c == '}') vFrames_.pop_back();
  } else if (c == (frame.cClose == ')' ? '(' : '[')) {
    ++frame.iParens;
  } else if (c == frame.cClose) {
    if (frame.iParens > 0) {
      --frame.iParens;
    } else {
      vFrames_.pop_back();
    }
  }
}

// The name and operator of "${...}"; false for a character of its word,
// subscript or offset, which the caller reads.
bool ShellScanner::FeedParamPart(Frame& frame, char c) {
  switch (frame.ePart) {
    case Part::Start:
      frame.ePart = Part::Name;
      // "${#name}", "${!name}" and the special parameters.
      if (c != '}' && (IsNameChar(c) || std::strchr("#!@*?$-", c))) return true;
      return FeedParamPart(frame, c);
    case Part::Name:
      if (IsNameChar(c)) return true;
      if (c == '[') {
        frame.ePart = Part::Subscript;
      } else if (c == '}') {
        vFrames_.pop_back();
      } else if (c == ':') {
        frame.ePart = Part::Colon;
      } else if (std::strchr("#%/^,", c)) {
        frame.ePart = Part::Pattern;
      } else {
        frame.ePart = Part::Word;
      }
      return true;
    case Part::Subscript:
      if (c == ']' && frame.iParens == 0) {
        frame.ePart = Part::Name;
        return true;
      }
      if (c == '[') ++frame.iParens;
      if (c == ']') --frame.iParens;
      return false;
    case Part::Colon:
      if (std::strchr("-=?+", c)) {
        frame.ePart = Part::Word;
        return true;
      }
      // bash's "${name:offset:length}"
      frame.ePart = Part::Offset;
      return false;
    default:
      return false;
  }
}

ShellContext ShellScanner::Where() const {
  ShellContext ctx;
  const Frame& top = vFrames_.back();
  bool fArith = false;
  for (size_t i = vFrames_.size(); i-- > 0;) {
    const Frame& frame = vFrames_[i];
    if (frame.eKind == Arith ||
        (frame.eKind == Param && (frame.ePart == Part::Subscript || frame.ePart == Part::Colon ||
                                  frame.ePart == Part::Offset))) {
      fArith = true;
      break;
    }
    // A command substitution's output is the command's business, like
    // what a file holds.
    if (frame.eKind == Top || frame.eKind == Sub || frame.eKind == Back) break;
  }
  // bash's own arithmetic words (WordIsArithmetic); never a comment.
  if (!fArith && top.eKind != Comment && WordIsArithmetic()) fArith = true;
  if (fArith) {
    ctx.eQuote = QuoteContext::Arithmetic;
  } else {
    switch (top.eKind) {
      case Double:
        ctx.eQuote = QuoteContext::DoubleQuoted;
        break;
      case Single:
        ctx.eQuote = QuoteContext::SingleQuoted;
        break;
      case Comment: ctx.eQuote = QuoteContext::Comment; break;
      case Param:
        ctx.eQuote = top.fInDouble ? QuoteContext::ParamWordQuoted : QuoteContext::ParamWord;
        if (top.ePart == Part::Start || top.ePart == Part::Name)
          ctx.pszUnsupported = "the name of ${...}";
        break;
      case AnsiC: ctx.pszUnsupported = "$'...'"; break;
      default: ctx.eQuote = QuoteContext::Plain;
    }
  }
  for (const Frame& frame : vFrames_) {
    ctx.fBackquoted |= frame.eKind == Back;
    if (frame.eKind == Back && frame.fNested) ctx.pszUnsupported = "a second level of backquotes";
  }
  ctx.fAfterDollar = fDollar_;
  ctx.fAfterName = fName_;
  if (fArith && (fDollar_ || fName_)) ctx.pszUnsupported = "arithmetic right after $ or $NAME";
  const bool fUnquoted = top.eKind == Top || top.eKind == Sub || top.eKind == Back;
  if (fUnquoted) ctx.pszOneWord = OneWordPlace();
  ctx.fForceQuote = fUnquoted && (fBrace_ || cPrev_ == '~' || ctx.pszOneWord != nullptr);
  ctx.fCommandWord = fUnquoted && !ctx.fForceQuote && AtCommandWord();
  ctx.fAfterBackslash = fEscape_ || fBackEscape_;
  ctx.fHereDoc = iLt_ == 2 || eHere_ != Here::None;
  return ctx;
}

// Whether the current word is an operand of bash's "[[ ... ]]" ("-n",
// "=="), or the word or a pattern of "case": what the place is, or null.
const char* ShellScanner::OneWordPlace() const {
  const Frame& frame = CommandFrame();
  if (frame.words.fCond) return "bash's [[ ... ]]";
  if (frame.words.strName == "case" || frame.fCasePattern) return "the word or a pattern of case";
  return nullptr;
}

// Whether the current word may still become a reserved word or a command's
// name ("esac", "fi", "!", "time").
bool ShellScanner::AtCommandWord() const {
  const Words& w = CommandFrame().words;
  if (!w.strName.empty() || w.fCompound || w.fRedirect || w.fCond) return false;
  // An assignment's value; "./@n", whose beginning no reserved word has.
  if (AssignmentPart(w.strText, false) == Assign::Value) return false;
  if (!w.fInWord || !w.fLiteral) return true;
  for (char c : w.strText) {
    if (!IsNameStart(c)) return false;
  }
  return true;
}

bool ShellScanner::Closed() const {
  return vFrames_.size() == 1 && vFrames_.front().iParens == 0 && !fEscape_ && !fBackEscape_;
}
