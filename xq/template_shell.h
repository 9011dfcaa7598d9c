// How /bin/sh will read a subcommand of the template: where each variable
// stands (ShellScanner), which says how its value is quoted (ShellQuote,
// template.h). Internal to the template module.
//
// The model follows the reading that dash and bash (also as sh) share; where
// they differ on what a value could do, it takes the stricter reading:
// "((" counts as arithmetic (bash) although dash reads two subshells, "$[" as
// arithmetic (bash) although dash reads text, an unquoted "{" as the start of
// a brace expansion (bash). Where no quoting holds in every one of them, the
// place is marked unsupported and the template is refused.
#ifndef XQ_TEMPLATE_SHELL_H
#define XQ_TEMPLATE_SHELL_H

#include <cstring>
#include <string>
#include <vector>

#include "xq/template.h"

// Follows the quoting of a subcommand as /bin/sh will read it, far enough to
// tell where each variable stands. A here-document is followed only to know
// what lies in its delimiter and body.
class ShellScanner {
 public:
  ShellScanner() { vFrames_.push_back(Frame{Top}); }
  void Feed(char c);
  // Text the template does not hold (a value, an answer) stands here: it
  // takes a pending escape or "$" and goes on with the word.
  void Opaque();
  ShellContext Where() const;

 private:
  enum Kind {
    Top,
    Sub,      // $(...), or a subshell's parentheses counted in iParens
    Back,     // `...`
    Double,   // "..."
    Single,   // '...'
    Comment,  // # to the line end
    Arith,    // $((...)), ((...)), $[...]
    Param,    // ${...}
    AnsiC,    // bash's $'...'
  };
  // The parts of "${name op word}".
  enum class Part { Start, Name, Subscript, Colon, Offset, Word, Pattern };
  struct Frame {
    Kind eKind;
    int iParens = 0;         // Sub, Top, Back: open subshells; Arith: open ( or [
    char cClose = ')';       // Arith: ')' for $((, (( ; ']' for $[
    bool fInDouble = false;  // Param, Back: stands inside "..."
    Part ePart = Part::Start;
    bool fNested = false;    // Back: a backquote inside holds a further level
  };
  // Where a here-document stands: after "<<" (iLt_ 2), in the blanks or the
  // word of its delimiter, or in the bodies of the pending documents.
  enum class Here { None, Blank, Word, Body };
  struct HereDoc {
    std::string strDelim;  // quotes removed
    bool fStripTabs;       // "<<-"
    bool fOpaque;          // the delimiter holds a value: its end is unknown
    bool fQuoted;          // a body read as typed, without "\" line joins
  };
  static bool StartsWord(char c) { return c == '\0' || std::strchr(" \t\n;&|()<>", c); }
  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  bool InBackquotes() const;
  void FeedBackquoted(char c);
  void FeedShell(char c);
  bool FeedDollar(char c, bool fDollar, bool fInDouble);
  void FeedDouble(char c, bool fDollar);
  void FeedUnquoted(char c, bool fDollar, bool fOpenedSub);
  void FeedExpanding(char c, bool fDollar);
  bool FeedParamPart(Frame& frame, char c);
  void CloseBackquotes();
  void TrackHereDoc(char c, Kind eBefore, bool fEscaped);
  void FeedBody(char c);

  std::vector<Frame> vFrames_;
  bool fEscape_ = false;
  bool fBackEscape_ = false;  // a "\" inside `...`, its meaning still open
  bool fDollar_ = false;      // an active "$" right before
  bool fName_ = false;        // "$" and a name right before
  bool fOpenedSub_ = false;   // the character before opened "$(" or a subshell "("
  bool fBrace_ = false;       // the word holds an unquoted "{"
  char cPrev_ = '\0';

  int iLt_ = 0;  // unquoted "<" in a row
  Here eHere_ = Here::None;
  HereDoc docReading_{};
  std::vector<HereDoc> vPending_;  // in the order their bodies follow
  std::string strLine_;            // the body line read so far
  bool fLineOpaque_ = false;       // it holds text the template does not
};

#endif
