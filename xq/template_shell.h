// How /bin/sh will read a subcommand of the template: where each variable
// stands (ShellScanner), which says how its value is quoted (ShellQuote,
// template.h). Internal to the template module.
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
  ShellScanner() { vFrames_.push_back({Top, 0}); }
  void Feed(char c);
  // Text the template does not hold (a value, an answer) stands here: it
  // takes a pending escape or "$" and goes on with the word.
  void Opaque();
  ShellContext Where() const;

 private:
  enum Kind { Top, Sub, Back, Double, Single, Comment };
  struct Frame {
    Kind eKind;
    int iParens;  // open "(" of a subshell or arithmetic inside this frame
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
  void FeedShell(char c);
  void TrackHereDoc(char c, Kind eBefore, bool fEscaped);
  void FeedBody(char c);

  std::vector<Frame> vFrames_;
  bool fEscape_ = false;
  bool fDollar_ = false;
  char cPrev_ = '\0';

  int iLt_ = 0;  // unquoted "<" in a row
  Here eHere_ = Here::None;
  HereDoc docReading_{};
  std::vector<HereDoc> vPending_;  // in the order their bodies follow
  std::string strLine_;            // the body line read so far
  bool fLineOpaque_ = false;       // it holds text the template does not
};

#endif
