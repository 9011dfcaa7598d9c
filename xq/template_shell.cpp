/*
 * Tracks the shell's quoting through a template one character at a time, and quotes a value for
 * the place it lands in. Feed takes the template's own characters, and Opaque stands for text put
 * in from outside; both update a stack of open quotes and substitutions whose last frame governs
 * the next character. A second, parallel state follows here-documents from "<<" through the
 * delimiter to the end of the bodies. Where turns all this into a ShellContext, the form in which
 * ShellQuote takes a place, and has to be asked before Opaque, which clears a pending backslash or
 * "$".
 */
#include "xq/template_shell.h"

#include <cstring>
#include <string_view>

void ShellScanner::Opaque() {
  if (eHere_ == Here::Body) {
    // The text is unknown, so this body line cannot be taken for the delimiter, even if the rest
    // of it matches.
    fLineOpaque_ = true;
    return;
  }
  if (iLt_ == 2 || eHere_ == Here::Blank) eHere_ = Here::Word;
  if (eHere_ == Here::Word) docReading_.fOpaque = true;
  iLt_ = 0;
  fEscape_ = fDollar_ = false;
  cPrev_ = 'x';
}

void ShellScanner::Feed(char c) {
  if (eHere_ == Here::Body) {
    FeedBody(c);
    return;
  }
  const Kind eBefore = vFrames_.back().eKind;
  // Kept, like eBefore, from before the character: FeedShell clears the escape and may open or
  // close a frame, but both checks below need the state in which c was read.
  const bool fEscaped = fEscape_;
  TrackHereDoc(c, eBefore, fEscaped);
  FeedShell(c);
  // The bodies begin behind the line end that ends the command's line.
  if (c == '\n' && !fEscaped && eBefore != Single && eBefore != Double && eHere_ == Here::None &&
      !vPending_.empty()) {
    // A line end inside quotes is part of a word and does not get here. In "cat <<E" the line end
    // first completes the delimiter in TrackHereDoc, so its document is already pending.
    eHere_ = Here::Body;
    strLine_.clear();
    fLineOpaque_ = false;
  }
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
    // The "<" that ends one delimiter may begin the next operator: in "<<A<<B" it counts as the
    // first of the two before B.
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
    // The line is kept without its last backslash and the next one is added to it: "x\" followed
    // by "E" is compared as "xE", which does not end a document delimited by E. With "x\\" the
    // count is 2 and nothing joins.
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
    // The next pending document's body begins on the following line; after the last one, normal
    // shell reading resumes.
    vPending_.erase(vPending_.begin());
    if (vPending_.empty()) eHere_ = Here::None;
  }
  strLine_.clear();
  fLineOpaque_ = false;
}

void ShellScanner::FeedShell(char c) {
  if (fEscape_) {
    fEscape_ = fDollar_ = false;
    // An escaped character counts as part of a word, so a "#" behind an escaped blank starts no
    // comment.
    cPrev_ = 'x';
    return;
  }
  bool fDollar = false;
  // Pushing a frame can move the vector's storage, so this reference must not be used after a
  // push_back.
  Frame& frame = vFrames_.back();
  switch (frame.eKind) {
    case Single:
      if (c == '\'') vFrames_.pop_back();
      break;
    case Comment:
      if (c == '\n') vFrames_.pop_back();
      break;
    case Double:
      if (c == '\\') {
        fEscape_ = true;
      } else if (c == '"') {
        vFrames_.pop_back();
      } else if (c == '`') {
        vFrames_.push_back({Back, 0});
      } else if (c == '(' && fDollar_) {
        vFrames_.push_back({Sub, 0});
      } else if (c == '$') {
        fDollar = true;
      }
      break;
    default:  // Top, Sub, Back: the shell's unquoted reading
      if (c == '\\') {
        fEscape_ = true;
      } else if (c == '\'') {
        vFrames_.push_back({Single, 0});
      } else if (c == '"') {
        vFrames_.push_back({Double, 0});
      } else if (c == '`') {
        if (frame.eKind == Back) {
          vFrames_.pop_back();
        } else {
          vFrames_.push_back({Back, 0});
        }
      } else if (c == '#' && StartsWord(cPrev_)) {
        vFrames_.push_back({Comment, 0});
      } else if (c == '(') {
        if (fDollar_) {
          vFrames_.push_back({Sub, 0});
        } else {
          ++frame.iParens;
        }
      } else if (c == ')') {
        // Subshell parentheses are closed first. In "$(echo (x))" the inner "(" raises iParens to
        // 1, the first ")" takes it back to 0, and the second pops the Sub frame.
        if (frame.iParens > 0) {
          --frame.iParens;
        } else if (frame.eKind == Sub) {
          vFrames_.pop_back();
        }
      } else if (c == '$') {
        fDollar = true;
      }
  }
  fDollar_ = fDollar;
  cPrev_ = c;
}

ShellContext ShellScanner::Where() const {
  ShellContext ctx;
  switch (vFrames_.back().eKind) {
    case Double: ctx.eQuote = QuoteContext::DoubleQuoted; break;
    case Single: ctx.eQuote = QuoteContext::SingleQuoted; break;
    case Comment: ctx.eQuote = QuoteContext::Comment; break;
    default: ctx.eQuote = QuoteContext::Plain;
  }
  // The whole stack counts, not just the last frame: in `cat "@n"` the variable stands in double
  // quotes, yet the backquotes around them still take off a level of backslashes.
  for (const Frame& frame : vFrames_) ctx.fBackquoted |= frame.eKind == Back;
  ctx.fAfterDollar = fDollar_;
  ctx.fAfterBackslash = fEscape_;
  ctx.fHereDoc = iLt_ == 2 || eHere_ != Here::None;
  return ctx;
}

namespace {

bool IsSafeByte(unsigned char b) {
  // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out first.
  // Bytes from 0x80 up pass, which leaves UTF-8 names unquoted.
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
         (b != '\0' && std::strchr("_./,:+@%-", b)) || b >= 0x80;
}

bool IsSafe(std::string_view sv) {
  for (char c : sv) {
    if (!IsSafeByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Quoted(std::string_view sv, QuoteContext eQuote) {
  // An empty value is safe too and stays empty: it gets no pair of quotes, so outside quotes it
  // makes no word of its own.
  if (IsSafe(sv)) return std::string(sv);
  std::string str;
  switch (eQuote) {
    case QuoteContext::Plain:
      str += '\'';
      for (char c : sv) str += c == '\'' ? std::string("'\\''") : std::string(1, c);
      str += '\'';
      break;
    case QuoteContext::DoubleQuoted:
      for (char c : sv) {
        if (std::strchr("$`\"\\", c) && c != '\0') str += '\\';
        str += c;
      }
      break;
    case QuoteContext::SingleQuoted:
      // The enclosing quotes are the template's, so the value closes them, adds an escaped quote
      // and opens them again: it's becomes it'\''s.
      for (char c : sv) str += c == '\'' ? std::string("'\\''") : std::string(1, c);
      break;
    case QuoteContext::Comment:
      // Never run; only a line end would end the comment and start a command.
      for (char c : sv) str += c == '\n' ? ' ' : c;
      break;
  }
  return str;
}

// Inside `...` the shell first takes one backslash off "\\", "\`" and "\$".
std::string BackquoteEscaped(std::string_view sv) {
  std::string str;
  for (char c : sv) {
    // "$" needs no backslash here: where Quoted wrote "\$", doubling that backslash gives "\\$",
    // which the backquotes turn back into "\$".
    if (c == '\\' || c == '`') str += '\\';
    str += c;
  }
  return str;
}

}  // namespace

std::string ShellQuote(std::string_view svValue, const ShellContext& ctx) {
  // In single quotes and comments a backslash or "$" has no special meaning, so what stands before
  // the value needs no care there.
  const bool fShell =
      ctx.eQuote == QuoteContext::Plain || ctx.eQuote == QuoteContext::DoubleQuoted;
  std::string strLead;
  if (fShell && ctx.fAfterBackslash) {
    // The template's backslash escapes what follows it. A backslash and a
    // line end vanish together, so they absorb it where the first character
    // cannot take it: nothing to escape, a line end, or inside backquotes,
    // where the escaped character would be read once more.
    if (svValue.empty() || svValue[0] == '\n' || ctx.fBackquoted) {
      strLead = "\n";
    } else {
      strLead = svValue.substr(0, 1);
      svValue.remove_prefix(1);
    }
  }
  std::string str = Quoted(svValue, ctx.eQuote);
  if (fShell && ctx.fAfterDollar && !IsSafe(svValue)) {
    // An empty quoted string parts the template's "$" from the value, so
    // neither "$(" nor "${" nor bash's $'...' can form.
    str.insert(0, ctx.eQuote == QuoteContext::Plain ? "''" : "\"\"");
  }
  // Must come after all other quoting, because the shell undoes this level first. The lead stays
  // out of it: inside backquotes it can only be the line end that the template's backslash
  // absorbs.
  if (ctx.fBackquoted) str = BackquoteEscaped(str);
  return strLead + str;
}

