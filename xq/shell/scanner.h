// How /bin/sh will read a subcommand of the template: where each variable
// stands (ShellScanner), which says how its value goes in (ShellValueForm,
// quoting.h).
//
// The model follows the reading that dash and bash (also as sh) share; where
// they differ on what a value could do, it takes the stricter reading:
// "((" counts as arithmetic (bash) although dash reads two subshells, "$[" as
// arithmetic (bash) although dash reads text, an unquoted "{" as the start of
// a brace expansion (bash). Where no quoting holds in every one of them, the
// place is marked unsupported and the template is refused.
#ifndef XQ_SHELL_SCANNER_H
#define XQ_SHELL_SCANNER_H

#include <cstring>
#include <string>
#include <vector>

#include "xq/shell/quoting.h"

// Follows the quoting of a subcommand as /bin/sh will read it, far enough to
// tell where each variable stands. A here-document is followed only to know
// what lies in its delimiter and body.
//
// It also follows the words of each simple command, for the places where
// bash evaluates a word as arithmetic whatever its quotes (and so runs the
// commands in a subscript such as "a[$(cmd)]"): the operands of "-eq" and
// its kin and of "-v" in "[[ ... ]]", the arguments of "let", "declare",
// "typeset", "local", "read" and "unset", the name after "-v" of "test",
// "[" and "printf", the subscript of an assignment ("a[@n]=x", also inside
// "a=(...)"), and every place behind a "declare", "typeset" or "local",
// whose integer and reference attributes make any later assignment
// arithmetic.
class ShellScanner {
 public:
  // fAttributes: an earlier subcommand of the template ran "declare",
  // "typeset" or "local".
  explicit ShellScanner(bool fAttributes = false) : fAttributes_(fAttributes) {
    vFrames_.push_back(Frame{Top});
  }
  void Feed(char c);
  // Text the template does not hold (a value, an answer) stands here: it
  // takes a pending escape or "$" and goes on with the word. The calls are
  // counted from 0 for LateArithmetic.
  void Opaque();
  ShellContext Where() const;
  // The Opaque() calls whose place turned out to be arithmetic only behind
  // them: the left operand of "-eq" and its kin in "[[ ... ]]".
  const std::vector<int>& LateArithmetic() const { return vLateArith_; }
  // Whether every quote, "$(", "${", backquote, arithmetic and parenthesis
  // opened so far is closed again, and no "\" waits for its character.
  bool Closed() const;
  // Whether "declare", "typeset" or "local" ran so far.
  bool SetsAttributes() const { return fAttributes_; }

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
  // The simple command being read in a Top, Sub or Back frame.
  struct Words {
    bool fInWord = false;
    bool fLiteral = true;       // the word so far is the template's unquoted text
    std::string strText;        // its literal beginning
    std::string strName;        // the command's name; "" before it, "?" not literal
    bool fRedirect = false;     // the word is the target of a redirection
    bool fCond = false;         // inside "[[ ... ]]"
    bool fArithNext = false;    // "[[": the word is the operand of -eq.. or -v
    bool fAfterV = false;       // the word before was "-v"
    bool fCompound = false;     // inside "name=( ... )"
    std::vector<int> vVars;     // Opaque() calls in the word
    std::vector<int> vPrevVars; // "[[": those of the word before
  };
  struct Frame {
    Kind eKind;
    int iParens = 0;         // Sub, Top, Back: open subshells; Arith: open ( or [
    char cClose = ')';       // Arith: ')' for $((, (( ; ']' for $[
    bool fInDouble = false;  // Param, Back: stands inside "..."
    Part ePart = Part::Start;
    bool fNested = false;    // Back: a backquote inside holds a further level
    Words words{};           // Top, Sub, Back
    // Top, Sub, Back: the "case" commands open, and whether a pattern is
    // being read, whose ")" ends the pattern, not a subshell or "$(".
    int cCase = 0;
    bool fCasePattern = false;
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
  Frame& CommandFrame();
  const Frame& CommandFrame() const;
  void TrackWord(char c, Kind eBefore, bool fEscaped);
  void EndWord(Words& w, char cDelim);
  void EndCommand(Words& w);
  bool WordIsArithmetic() const;
  const char* OneWordPlace() const;
  bool AtCommandWord() const;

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

  int cOpaque_ = 0;
  std::vector<int> vLateArith_;
  bool fAttributes_;
};

#endif
