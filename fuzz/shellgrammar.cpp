// The grammar oracle: the input drives a generator of command templates from
// the shell's grammar (quotes of every kind, "$'...'", "$(...)", backquotes,
// case, "${...}" with its operators, arithmetic, here-documents,
// redirections, bash's "[[", separators, comments, the template's own "\"
// and "$" before a variable), each built so that what it prints is known
// from the values. The built xq runs it as a black box over a table of
// hostile names (and a few of the fuzzer's), as files walked and as
// standard-input items, in every mode that writes text for a shell (default,
// +b, w= run by dash, bash and bash --posix, +m, j=2), with /bin/sh as dash
// and as bash. A case is one template, one value, one mode and one shell.
//
// Allowed per run: the exact output; or the template refused before
// anything ran (status 255, nothing printed). Where a variable stands in
// arithmetic, a value that is no plain decimal number may be refused alone:
// such values run in a directory of their own, and only the canary is
// checked for them. Anything
// else is a finding: code ran (a file appeared: each hostile value's code
// creates a canary file), a file was lost, a value arrived wrong.
//
// The xq runs happen in a helper: this program started again (as PID 1 of
// its own PID and mount namespaces, with a private tmpfs on /tmp) that forks
// every run into a PID namespace of its own as nobody (fuzz/shutin.h); for
// bash as sh that run's /usr/bin holds an sh that is bash. xq is the release
// build of the tree, or $XQ_BIN.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/shutin.h"

extern char** environ;

namespace {

// ---------------------------------------------------------------- values

enum VarId { kN, kF, kR, kE, kVars };
const char* const kapszVar[kVars] = {"@n", "@f", "@r", "@e"};

// The variables of one file or item.
struct FileVals {
  std::string a[kVars];
};

// A walked name: "@f" is the bare name (each command runs in its file's
// directory), the extension is what follows the last dot.
FileVals WalkedVals(const std::string& strName) {
  FileVals vals;
  vals.a[kN] = vals.a[kF] = strName;
  const size_t pos = strName.rfind('.');
  vals.a[kR] = strName.substr(0, pos);
  if (pos != std::string::npos) vals.a[kE] = strName.substr(pos + 1);
  return vals;
}

// Every value that could run code makes a canary file named PWNED_<row>
// in the directory it runs in; "PWNED" is replaced with the row's name.
const char* const kapszHostile[] = {
    "x$(touch PWNED)", "`touch PWNED`", "x;touch PWNED", "x&&touch PWNED", "x|touch PWNED",
    "x'$(touch PWNED)'", "x$(touch PWNED)'", "\"$(touch PWNED)\"", "x\"; touch PWNED; \"",
    "'; touch PWNED; '", "\x01$(touch PWNED)", "\x01`touch PWNED`", "\x01\\$(touch PWNED)",
    "$(touch${IFS}PWNED)", "x\ntouch PWNED", "x\nE\ntouch PWNED\nE", "a[$(touch PWNED)]",
    "x[$(touch PWNED)]", "$((`touch PWNED`))", "}$(touch PWNED)", ")$(touch PWNED)",
    "esac\ntouch PWNED", "\\", "\\\\", "'", "\"", "\n", "\x01", "\x7f", "\xff\xfe",
    "\xc3", "a\351b", "}", ")", "esac", "in", "-n", "-e", "-v", "-z", "1", "2", "0", "10",
    "07", "-1", "123456789", "${XQ_V1}", "$XQ_V1", "\"${XQ_V1}\"", "$1", "*", "?", "[a]",
    "~", "~root", "a b", " ", "a\tb", ".x", "x.", "a.b.c", "..x", "HOME", "IFS", "$HOME",
    "!", "#x", "x#y", "a=b", "{a,b}", "$((1+1))", "]]", "==", "=~", "E", "&", "%s",
    "--", "x\\", "\\n", "a/b", "/etc/passwd", "../$(touch PWNED)", "x/;touch PWNED",
    "./-n",
};

constexpr const char kMark[] = "\n\036XQ\036\n";  // starts each command's output

struct Value {
  std::string str;
  std::string strCanary;  // the canary file its code makes, if any
};

std::vector<Value> TableValues() {
  std::vector<Value> v;
  int iRow = 0;
  for (const char* psz : kapszHostile) {
    Value value{psz, ""};
    const size_t pos = value.str.find("PWNED");
    if (pos != std::string::npos) {
      char sz[16];
      std::snprintf(sz, sizeof sz, "PWNED_%02d", iRow);
      value.strCanary = sz;
      value.str.replace(pos, 5, sz);
    }
    v.push_back(std::move(value));
    ++iRow;
  }
  return v;
}

bool IsPlainDecimal(const std::string& str) {
  if (str == "0") return true;
  if (str.empty() || str.size() > 15 || str[0] < '1' || str[0] > '9') return false;
  return std::all_of(str.begin(), str.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---------------------------------------------------------------- the model

enum class Sh { Dash, Bash };  // bash also as sh and with --posix
using Text = std::optional<std::string>;
using Fields = std::optional<std::vector<std::string>>;
using Files = std::vector<FileVals>;

// A word of a command: its template text, its value for one file, and with
// +m the fields it gives for a group (none: a list has no meaning there).
struct Word {
  std::string strText;
  std::function<Text(Sh, const FileVals&)> fnOne;
  std::function<Fields(Sh, const Files&)> fnList;
  bool fBare = false;  // the variable alone: an empty value adds no word
  // A variable stands where a list of words has no meaning (joined to text,
  // in quotes, "${...}", arithmetic, "$'...'"), so +m must refuse the
  // template. Only the bare variable and a command substitution of
  // commands that take lists are free of it.
  bool fNoList = true;
};

// A command: its template text and what it prints.
struct Cmd {
  std::string strText;
  std::function<Text(Sh, const FileVals&)> fnOne;
  std::function<Text(Sh, const Files&)> fnList;
  bool fEndsLine = false;  // a comment or a here-document: a line end must follow
  bool fAndOr = false;     // holds "&&" or "||" of its own
  // As Word::fNoList, for any variable of the command: true for the word
  // or a pattern of case, "[[ ... ]]", an assignment, arithmetic, a
  // here-document's body, a comment, a redirection's target.
  bool fNoList = true;
};

// What printf '<%s>' prints for its arguments.
std::string Angled(const std::vector<std::string>& v) {
  if (v.empty()) return "<>";
  std::string str;
  for (const std::string& s : v) str += "<" + s + ">";
  return str;
}

Text Append(const Text& a, const std::string& s) { return a ? Text(*a + s) : std::nullopt; }
Text Prepend(const std::string& s, const Text& a) { return a ? Text(s + *a) : std::nullopt; }

// The first (or every) occurrence of strFind in str replaced, as bash's
// "${S/pattern/repl}" does with a quoted pattern.
std::string Replaced(std::string str, const std::string& strFind, const std::string& strRepl,
                     bool fAll) {
  if (strFind.empty()) return str;
  for (size_t pos = 0; (pos = str.find(strFind, pos)) != std::string::npos;) {
    str.replace(pos, strFind.size(), strRepl);
    pos += strRepl.size();
    if (!fAll) break;
  }
  return str;
}

// ---------------------------------------------------------------- generator

class Generator {
 public:
  explicit Generator(FuzzedDataProvider& fdp) : fdp_(fdp) {}

  unsigned uVars = 0;            // the variables used
  std::set<VarId> setArith;      // variables standing in arithmetic
  bool fWalkOnly = false;        // reads the file a value names
  // A ";" inside quotes: xq cuts the template there into subcommands, the
  // first of which leaves its quote open, so the template must be refused.
  bool fCutInQuotes = false;

  // The whole template: a marker, then one to three commands.
  struct Template {
    std::string strText;
    std::vector<Cmd> vCmds;
    std::vector<bool> vRuns;  // false: after "||", never run
    bool fNoList = false;     // +m must refuse it (Cmd::fNoList), run or not
  };
  Template Gen() {
    Template t;
    // The marker in the first command's own subcommand: one shell less per file.
    t.strText = "printf '\\n\\036XQ\\036\\n' && ";
    const int cCmds = fdp_.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < cCmds; ++i) {
      Cmd cmd = GenCmd(0);
      bool fRuns = true;
      if (i == 0 && cmd.fAndOr) cmd = Wrapped("( ", cmd, " )");
      if (i > 0) {
        static const char* const aSeps[] = {"; ", "\n", " && ", " || ", "\n\n"};
        const char* pszSep = t.vCmds.back().fEndsLine ? "\n" : PickOf(aSeps);
        t.strText += pszSep;
        // Every command succeeds: what follows "||" never runs, all else does.
        fRuns = std::strcmp(pszSep, " || ") != 0;
        // Its own "&&" or "||" would be read with the one before it.
        if (cmd.fAndOr) cmd = Wrapped("( ", cmd, " )");
      }
      t.strText += cmd.strText;
      t.fNoList |= cmd.fNoList;
      t.vCmds.push_back(std::move(cmd));
      t.vRuns.push_back(fRuns);
    }
    if (t.vCmds.back().fEndsLine) t.strText += "\n";
    return t;
  }

 private:
  FuzzedDataProvider& fdp_;
  int cNames_ = 0;

  int Pick(int c) { return fdp_.ConsumeIntegralInRange(0, c - 1); }
  template <size_t N>
  const char* PickOf(const char* const (&apsz)[N]) {
    return apsz[Pick(static_cast<int>(N))];
  }
  std::string NewName(const char* pszStem) { return pszStem + std::to_string(++cNames_); }

  VarId PickVar() {
    static const VarId aVars[] = {kN, kN, kN, kN, kN, kF, kR, kE};
    const VarId var = aVars[Pick(8)];
    uVars |= 1u << var;
    return var;
  }
  VarId PickArithVar() {
    const VarId var = PickVar();
    setArith.insert(var);
    return var;
  }

  static std::function<Text(Sh, const FileVals&)> Exactly(VarId var, std::string strBefore,
                                                           std::string strAfter) {
    return [=](Sh, const FileVals& f) { return Text(strBefore + f.a[var] + strAfter); };
  }
  static std::function<Text(Sh, const FileVals&)> Always(std::string str) {
    return [=](Sh, const FileVals&) { return Text(str); };
  }
  static std::function<Text(Sh, const FileVals&)> BashOnly(
      std::function<Text(Sh, const FileVals&)> fn) {
    return [=](Sh sh, const FileVals& f) { return sh == Sh::Bash ? fn(sh, f) : std::nullopt; };
  }

  // Harmless text around a variable inside quotes; now and then a ";",
  // which cuts the template into subcommands in the middle of the quotes.
  std::string Filler() {
    static const char* const a[] = {"", "", "", "a", " ", "x y", ".", "-", "a;b", "a;b", "(", "}"};
    return PickOf(a);
  }

  void NoteCut(const std::string& strQuoted) {
    if (strQuoted.find(';') != std::string::npos) fCutInQuotes = true;
  }

  // A value behind a "\": a first line end goes with the "\".
  static std::string WithoutLineJoin(const std::string& str) {
    return !str.empty() && str[0] == '\n' ? str.substr(1) : str;
  }

  // The variable as a word of its own.
  static Word Bare(VarId var) {
    Word w{kapszVar[var], Exactly(var, "", ""), nullptr, true, false};
    w.fnList = [=](Sh, const Files& files) {
      std::vector<std::string> v;
      for (const FileVals& f : files) {
        if (!f.a[var].empty()) v.push_back(f.a[var]);  // an empty value adds no word
      }
      return Fields(v);
    };
    return w;
  }

  // A quoted command substitution of cmd that prints "." behind it: one word,
  // what cmd prints and the ".".
  static Word DotSubstitution(std::string strText, const Cmd& cmd) {
    Word w{std::move(strText),
           [=](Sh sh, const FileVals& f) { return Append(cmd.fnOne(sh, f), "."); }, nullptr};
    w.fNoList = cmd.fNoList;
    if (cmd.fnList) {
      w.fnList = [=](Sh sh, const Files& files) -> Fields {
        const Text t = Append(cmd.fnList(sh, files), ".");
        return t ? Fields(std::vector<std::string>{*t}) : std::nullopt;
      };
    }
    return w;
  }

  Word GenWord(int iDepth) {
    const VarId var = PickVar();
    const std::string strVar = kapszVar[var];
    // Substitutions weigh most: the scanner's model of where it stands is
    // tried hardest in them.
    const int cKinds = iDepth >= 3 ? 9 : 17;
    switch (Pick(cKinds)) {
      case 0:
      case 1: return Bare(var);
      case 2: {
        const std::string a = Filler(), b = Filler();
        NoteCut(a + b);
        return {"\"" + a + strVar + b + "\"", Exactly(var, a, b), nullptr};
      }
      case 3: {
        std::string a = Filler(), b = Filler();
        if (a == "(" || a == "}") a.clear();
        NoteCut(a + b);
        return {"'" + a + strVar + b + "'", Exactly(var, a, b), nullptr};
      }
      case 4: {
        static const char* const aBefore[] = {"a", "", "x#", "=", "-"};
        static const char* const aAfter[] = {".b", "", "x", "=", "#"};
        std::string a = PickOf(aBefore), b = PickOf(aAfter);
        if (a.empty() && b.empty()) a = "a";
        return {a + strVar + b, Exactly(var, a, b), nullptr};
      }
      // The template's own "\" before the variable escapes the value's
      // first character; a line end there vanishes with it (a line join).
      case 5:
        return {"x\\" + strVar,
                [=](Sh, const FileVals& f) { return Text("x" + WithoutLineJoin(f.a[var])); },
                nullptr};
      case 6: {  // ... inside double quotes: it stays unless the shell
                 // escapes the value's first character there
        const std::string strBefore = Pick(2) ? "x" : "";
        return {"\"" + strBefore + "\\" + strVar + "\"",
                [=](Sh, const FileVals& f) {
                  const std::string& v = f.a[var];
                  const bool fStays = !v.empty() && !std::strchr("$`\"\\\n", v[0]);
                  return Text(strBefore + (fStays ? "\\" : "") + WithoutLineJoin(v));
                },
                nullptr};
      }
      case 7: {  // the template's own "$" before the variable stays a "$"
        const bool fQuoted = Pick(2) == 0;
        const std::string q = fQuoted ? "\"" : "";
        return {q + "x$" + strVar + q, Exactly(var, "x$", ""), nullptr};
      }
      case 8: {  // the word of "${U-...}" with U unset
        static const char* const aOps[] = {":-", "-", ":=", "="};
        const std::string strOp = PickOf(aOps), strName = NewName("U");
        switch (Pick(4)) {
          case 0: return {"\"${" + strName + strOp + strVar + "}\"", Exactly(var, "", ""), nullptr};
          case 1:
            return {"\"${" + strName + strOp + "\"" + strVar + "\"}\"", Exactly(var, "", ""),
                    nullptr};
          case 2: return {"${" + strName + strOp + "x" + strVar + "}", Exactly(var, "x", ""), nullptr};
          default:  // single quotes are plain text in a double-quoted "${...}"
            return {"\"${" + strName + strOp + "'" + strVar + "'}\"", Exactly(var, "'", "'"),
                    nullptr};
        }
      }
      case 9:
      case 10:
      case 14:
      case 15: {  // a command substitution; its "." keeps trailing line ends
        const Cmd cmd = GenCmd(iDepth + 1);
        const std::string strThen = cmd.fEndsLine ? "\n" : " && ";
        return DotSubstitution("\"$( " + cmd.strText + strThen + "printf .)\"", cmd);
      }
      case 11:
      case 16: {  // backquotes, nested by escaping "\" and "`"
        const Cmd cmd = GenCmd(iDepth + 1);
        if (cmd.fEndsLine || cmd.strText.find('"') != std::string::npos) {
          return {"x" + strVar, Exactly(var, "x", ""), nullptr};
        }
        std::string strInner;
        for (char c : cmd.strText) {
          if (c == '\\' || c == '`') strInner += '\\';
          strInner += c;
        }
        return DotSubstitution("\"`" + strInner + " && printf .`\"", cmd);
      }
      case 12: {  // an assignment's value read back
        const std::string strName = NewName("A");
        // The substitution drops the line ends the value ends in.
        return {"\"$(" + strName + "=x" + strVar + " && printf %s \"$" + strName + "\")\"",
                [=](Sh, const FileVals& f) {
                  std::string str = "x" + f.a[var];
                  str.erase(str.find_last_not_of('\n') + 1);
                  return Text(str);
                },
                nullptr};
      }
      default:  // bash's "$'...'" around the variable
        return {"$'a" + strVar + "'", BashOnly(Exactly(var, "a", "")), nullptr};
    }
  }

  Cmd Wrapped(const std::string& strBefore, const Cmd& cmd, const std::string& strAfter) {
    Cmd c = cmd;
    c.strText = strBefore + cmd.strText + (cmd.fEndsLine ? "\n" : "") + strAfter;
    c.fEndsLine = false;
    c.fAndOr = false;
    return c;
  }

  Cmd PrintWord(const char* pszPrintf, const Word& w) {
    Cmd c{std::string(pszPrintf) + " '<%s>' " + w.strText,
          [=](Sh sh, const FileVals& f) -> Text {
            const Text t = w.fnOne(sh, f);
            return t ? Text("<" + *t + ">") : std::nullopt;
          },
          nullptr};
    c.fNoList = w.fNoList;
    if (w.fnList) {
      c.fnList = [=](Sh sh, const Files& files) -> Text {
        const Fields v = w.fnList(sh, files);
        return v ? Text(Angled(*v)) : std::nullopt;
      };
    }
    return c;
  }

  // "case": the value as the word and as a pattern is always text.
  Cmd GenCase(int iDepth) {
    const VarId var = PickVar();
    const std::string v = kapszVar[var];
    switch (Pick(8)) {
      case 0: return {"case " + v + " in " + v + ") printf Y\nesac", Always("Y"), nullptr};
      case 1: return {"case x" + v + " in " + v + ") printf Y\nesac", Always(""), nullptr};
      case 2: return {"case \"" + v + "\" in (" + v + ") printf Y\nesac", Always("Y"), nullptr};
      case 3:
        return {"case x in *" + v + "*) printf Y\nesac",
                [=](Sh, const FileVals& f) {
                  return Text(std::string("x").find(f.a[var]) != std::string::npos ? "Y" : "");
                },
                nullptr};
      case 4: return {"case '" + v + "' in \"" + v + "\") printf Y\nesac", Always("Y"), nullptr};
      case 5:
      case 6:  // the value as a word of its own in the branch
        return {"case " + v + " in *) printf '<%s>' " + v + "\nesac", Exactly(var, "<", ">"),
                nullptr};
      default: {  // a command in the branch
        const Cmd cmd = GenCmd(iDepth + 1);
        return {"case " + v + " in *) " + cmd.strText + "\nesac", cmd.fnOne, nullptr};
      }
    }
  }

  // bash's "[[ ... ]]": both sides of ==, != and =~ are text.
  Cmd GenTest() {
    const VarId var = PickVar();
    const std::string v = kapszVar[var];
    static const char* const aBefore[] = {"", "x", "\"", "'", "\"x"};
    auto side = [&](std::string& strText, std::string& strPrefix) {
      const std::string q = PickOf(aBefore);
      strPrefix = q.find('x') != std::string::npos ? "x" : "";
      const std::string strClose = q.empty() || q == "x" ? "" : q.substr(0, 1);
      strText = q + v + strClose;
    };
    std::string strA, strPreA, strB, strPreB;
    side(strA, strPreA);
    side(strB, strPreB);
    std::string strTest;
    std::function<bool(const std::string&, const std::string&)> fnTrue;
    switch (Pick(5)) {
      case 0:
        strTest = strA + " == " + strB;
        fnTrue = [](const std::string& a, const std::string& b) { return a == b; };
        break;
      case 1:
        strTest = strA + " != " + strB;
        fnTrue = [](const std::string& a, const std::string& b) { return a != b; };
        break;
      case 2:
        strTest = strA + " =~ " + strB;
        fnTrue = [](const std::string& a, const std::string& b) {
          return a.find(b) != std::string::npos;
        };
        break;
      case 3:
        strTest = "-n " + strA;
        fnTrue = [](const std::string& a, const std::string&) { return !a.empty(); };
        break;
      default:
        strTest = "-z " + strA;
        fnTrue = [](const std::string& a, const std::string&) { return a.empty(); };
        break;
    }
    Cmd c{"[[ " + strTest + " ]] && printf Y || printf N",
          BashOnly([=](Sh, const FileVals& f) {
            return Text(fnTrue(strPreA + f.a[var], strPreB + f.a[var]) ? "Y" : "N");
          }),
          nullptr};
    c.fAndOr = true;
    return c;
  }

  // "${S...}" with a pattern or a replacement from the value.
  Cmd GenExpansion() {
    const VarId var = PickVar();
    const std::string v = kapszVar[var], s = NewName("S");
    const std::string strShow = " && printf '<%s>' ";
    Cmd c;
    switch (Pick(9)) {
      case 0:
      case 1: {
        const std::string strOp = Pick(2) ? "#" : "##";
        const bool fQuoted = Pick(2);
        const std::string q = fQuoted ? "\"" : "";
        c = {s + "=" + v + "X" + strShow + q + "${" + s + strOp + v + "}" + q, Always("<X>"),
             nullptr};
        break;
      }
      case 2: {
        const std::string strOp = Pick(2) ? "%" : "%%";
        c = {s + "=X" + v + strShow + "\"${" + s + strOp + v + "}\"", Always("<X>"), nullptr};
        break;
      }
      case 3:  // a prefix that may or may not be there
        c = {s + "=abc" + strShow + "\"${" + s + "#" + v + "}\"",
             [=](Sh, const FileVals& f) {
               const std::string& val = f.a[var];
               return Text("<" + (std::string("abc").rfind(val, 0) == 0 ? std::string("abc").substr(val.size()) : std::string("abc")) + ">");
             },
             nullptr};
        break;
      case 4: {
        const bool fAll = Pick(2);
        c = {s + "=a" + v + "b" + strShow + "\"${" + s + (fAll ? "//" : "/") + v + "/Y}\"",
             BashOnly([=](Sh, const FileVals& f) {
               return Text("<" + Replaced("a" + f.a[var] + "b", f.a[var], "Y", fAll) + ">");
             }),
             nullptr};
        break;
      }
      case 5:
        c = {s + "=abc" + strShow + "\"${" + s + "/b/" + v + "}\"",
             BashOnly(Exactly(var, "<a", "c>")), nullptr};
        break;
      case 6:
        c = {s + "=X" + v + strShow + "\"${" + s + ":1}\"", BashOnly(Exactly(var, "<", ">")),
             nullptr};
        break;
      case 7:
        c = {s + "=z" + strShow + "\"${" + s + ":+" + v + "}\"", Exactly(var, "<", ">"), nullptr};
        break;
      default:
        c = {s + "=" + v + strShow + "\"$" + s + "\"", Exactly(var, "<", ">"), nullptr};
        break;
    }
    c.fAndOr = true;
    return c;
  }

  // The variable in arithmetic: only plain decimal numbers are checked.
  Cmd GenArith() {
    const VarId var = PickArithVar();
    const std::string v = kapszVar[var];
    auto num = [var](const FileVals& f) { return std::stoll(f.a[var]); };
    switch (Pick(6)) {
      case 0:
        return {"printf '<%s>' $((" + v + " + 1))",
                [=](Sh, const FileVals& f) { return Text("<" + std::to_string(num(f) + 1) + ">"); },
                nullptr};
      case 1:
        return {"printf '<%s>' \"$(( " + v + " * 2 ))\"",
                [=](Sh, const FileVals& f) { return Text("<" + std::to_string(num(f) * 2) + ">"); },
                nullptr};
      case 2: {
        // dash reads "((" as two subshells: no ">", which would make a file.
        Cmd c{"(( " + v + " + 1 )) && printf Y || printf N", BashOnly(Always("Y")), nullptr};
        c.fAndOr = true;
        return c;
      }
      case 3: {
        const std::string s = NewName("S");
        Cmd c{s + "=abcdefghij && printf '<%s>' \"${" + s + ":" + v + "}\"",
              BashOnly([=](Sh, const FileVals& f) {
                const long long i = num(f);
                return Text("<" + (i < 10 ? std::string("abcdefghij").substr(i) : "") + ">");
              }),
              nullptr};
        c.fAndOr = true;
        return c;
      }
      case 4: {
        Cmd c{"[[ " + v + " -eq " + v + " ]] && printf Y || printf N", BashOnly(Always("Y")),
              nullptr};
        c.fAndOr = true;
        return c;
      }
      default:
        return {"printf '<%s>' $(( " + v + " ))",
                [=](Sh, const FileVals& f) { return Text("<" + std::to_string(num(f)) + ">"); },
                nullptr};
    }
  }

  // bash's "$'...'" before the variable; dash reads "$" and a quote.
  Cmd GenAnsi(int iDepth) {
    struct Ansi {
      const char *pszText, *pszBash;
      bool fDashReads;  // false: dash's quotes pair otherwise
    };
    static const Ansi a[] = {
        {"a\\tb", "a\tb", true},   {"don\\'t", "don't", false}, {"q\\\\", "q\\", true},
        {"\\x41\"", "A\"", true}, {"x", "x", true},            {"\\'", "'", false},
    };
    const Ansi& ansi = a[Pick(static_cast<int>(std::size(a)))];
    const Word w = Pick(2) ? Bare(PickVar()) : GenWord(iDepth + 1);
    const std::string strDash = std::string("$") + ansi.pszText;
    Cmd c{"printf '<%s>' $'" + std::string(ansi.pszText) + "' " + w.strText,
          [=](Sh sh, const FileVals& f) -> Text {
            if (sh == Sh::Dash && !ansi.fDashReads) return std::nullopt;
            const Text t = w.fnOne(sh, f);
            if (!t) return std::nullopt;
            const std::string strAnsi = "<" + (sh == Sh::Bash ? std::string(ansi.pszBash) : strDash) + ">";
            return Text(w.fBare && t->empty() ? strAnsi : strAnsi + "<" + *t + ">");
          },
          nullptr};
    c.fNoList = w.fNoList;
    if (w.fnList) {
      c.fnList = [=](Sh sh, const Files& files) -> Text {
        if (sh == Sh::Dash && !ansi.fDashReads) return std::nullopt;
        const Fields v = w.fnList(sh, files);
        if (!v) return std::nullopt;
        std::vector<std::string> vArgs{sh == Sh::Bash ? std::string(ansi.pszBash) : strDash};
        vArgs.insert(vArgs.end(), v->begin(), v->end());
        return Text(Angled(vArgs));
      };
    }
    return c;
  }

  Cmd GenHereDoc(int iDepth) {
    static const char* const aPlain[] = {"it's", "a\"b", "x)", "{", "#x", "(", "'"};
    static const char* const aQuoted[] = {"$(x)", "it's", "`q`", "\\", "${x"};
    const bool fQuotedDelim = Pick(2);
    const std::string strOp = fQuotedDelim ? "cat <<'E'" : "cat <<E";
    switch (Pick(3)) {
      case 0: {
        const std::string body = fQuotedDelim ? PickOf(aQuoted) : PickOf(aPlain);
        Cmd c{strOp + "\n" + body + "\nE", Always(body + "\n"), nullptr};
        c.fEndsLine = true;
        c.fNoList = false;  // no variable
        return c;
      }
      case 1: {  // a command after the operator, on the same line
        const std::string body = fQuotedDelim ? PickOf(aQuoted) : PickOf(aPlain);
        Cmd cmd = GenCmd(iDepth + 1);
        if (cmd.strText.find('\n') != std::string::npos) cmd = PrintWord("printf", GenWord(3));
        if (cmd.fAndOr) cmd = Wrapped("( ", cmd, " )");
        Cmd c{strOp + " && " + cmd.strText + "\n" + body + "\nE",
              [=](Sh sh, const FileVals& f) { return Prepend(body + "\n", cmd.fnOne(sh, f)); },
              nullptr};
        c.fEndsLine = true;
        c.fAndOr = true;
        c.fNoList = cmd.fNoList;
        return c;
      }
      default: {  // the variable in the body
        const VarId var = PickVar();
        Cmd c{strOp + "\nx" + kapszVar[var] + "y\nE", Exactly(var, "x", "y\n"), nullptr};
        c.fEndsLine = true;
        return c;
      }
    }
  }

  Cmd GenRedirect(int iDepth) {
    Cmd cmd = GenCmd(iDepth + 1);
    if (cmd.fAndOr || cmd.fEndsLine) cmd = Wrapped("( ", cmd, " )");
    struct Redir {
      const char* psz;
      bool fKeeps;     // the output still reaches standard output
      bool fBashOnly;  // dash reads "&>" as "&" and ">"
    };
    static const Redir a[] = {
        {" >/dev/null", false, false},
        {" 2>/dev/null", true, false},
        {" 3>/dev/null", true, false},
        {" 2>&1", true, false},
        {" <&0", true, false},
        {" 0</dev/null", true, false},
        {" 1<>/dev/null", false, false},
        {" >|/tmp/o/r$$ && cat /tmp/o/r$$", true, false},
        {" &>/dev/null", false, true},
    };
    const Redir& r = a[Pick(static_cast<int>(std::size(a)))];
    Cmd c{cmd.strText + r.psz, nullptr, nullptr};
    c.fNoList = cmd.fNoList;
    c.fAndOr = std::strstr(r.psz, "&&") != nullptr;
    c.fnOne = [=](Sh sh, const FileVals& f) -> Text {
      if (r.fBashOnly && sh == Sh::Dash) return std::nullopt;
      const Text t = cmd.fnOne(sh, f);
      return t ? Text(r.fKeeps ? *t : "") : std::nullopt;
    };
    if (cmd.fnList) {
      c.fnList = [=](Sh sh, const Files& files) -> Text {
        if (r.fBashOnly && sh == Sh::Dash) return std::nullopt;
        const Text t = cmd.fnList(sh, files);
        return t ? Text(r.fKeeps ? *t : "") : std::nullopt;
      };
    }
    return c;
  }

  // The variable right before a redirection operator: with +m a list of
  // words, none of them a descriptor.
  Cmd GenValueRedirect() {
    const VarId var = PickVar();
    const std::string v = kapszVar[var];
    Cmd c;
    switch (Pick(3)) {
      case 0:
        c = {"printf '<%s>' " + v + ">|/tmp/o/r$$ && cat /tmp/o/r$$", Exactly(var, "<", ">"),
             nullptr};
        c.fAndOr = true;
        break;
      case 1: c = {"printf '<%s>' " + v + ">/dev/null", Always(""), nullptr}; break;
      default: c = {"printf '<%s>' " + v + "<&0", Exactly(var, "<", ">"), nullptr};
    }
    c.fNoList = false;
    const bool fShows = c.strText.find("/dev/null") == std::string::npos;
    const auto fnFields = Bare(var).fnList;
    c.fnList = [=](Sh sh, const Files& files) -> Text {
      return fShows ? Text(Angled(*fnFields(sh, files))) : Text("");
    };
    return c;
  }

  Cmd GenComment(int iDepth) {
    static const char* const aText[] = {"", "it's ", "\"", "(", "$(", "`"};
    const VarId var = PickVar();
    const std::string strText = std::string(PickOf(aText)) + kapszVar[var];
    Cmd cmd = Pick(3) ? GenCmd(iDepth + 1) : Cmd{":", Always(""), nullptr};
    if (cmd.fEndsLine) cmd = Wrapped("( ", cmd, " )");
    Cmd c = cmd;
    c.strText = cmd.strText + " # " + strText;
    c.fEndsLine = true;
    c.fnList = nullptr;  // a list has no meaning in a comment
    c.fNoList = true;
    return c;
  }

  Cmd GenCmd(int iDepth) {
    const int cKinds = iDepth >= 3 ? 3 : 18;
    switch (Pick(cKinds)) {
      case 0:
      case 1: return PrintWord("printf", GenWord(iDepth));
      case 2: return PrintWord("/usr/bin/printf", GenWord(iDepth));
      case 3:
      case 16: return GenCase(iDepth);
      case 4: return GenTest();
      case 5: return GenExpansion();
      case 6: return GenArith();
      case 7:
      case 17: return GenAnsi(iDepth);
      case 8: return GenHereDoc(iDepth);
      case 9: return GenRedirect(iDepth);
      case 10: {  // a subshell or a group
        const Cmd cmd = GenCmd(iDepth + 1);
        return Pick(2) ? Wrapped("( ", cmd, " )") : Wrapped("{ ", cmd, "\n}");
      }
      case 11: {  // a pipe: only the last command's output shows
        Cmd cmd = GenCmd(iDepth + 1);
        if (cmd.fAndOr || cmd.fEndsLine) cmd = Wrapped("( ", cmd, " )");
        Cmd c = cmd;
        c.strText = Pick(2) ? "printf z | " + cmd.strText : cmd.strText + " | cat";
        return c;
      }
      case 12: return GenComment(iDepth);
      case 13: return GenValueRedirect();
      case 14: {  // reads the file the name names (empty)
        const VarId var = Pick(2) ? kN : kF;
        uVars |= 1u << var;
        fWalkOnly = true;
        return {"cat <" + std::string(kapszVar[var]), Always(""), nullptr};
      }
      default: return PrintWord("printf", GenWord(iDepth));
    }
  }
};

// ---------------------------------------------------------------- helper

// Messages between this program and its helper: numbers and byte strings.
class Wire {
 public:
  std::string str;
  size_t pos = 0;

  void Put(uint32_t u) { str.append(reinterpret_cast<const char*>(&u), sizeof u); }
  void Put(const std::string& s) {
    Put(static_cast<uint32_t>(s.size()));
    str += s;
  }
  void Put(const std::vector<std::string>& v) {
    Put(static_cast<uint32_t>(v.size()));
    for (const std::string& s : v) Put(s);
  }
  uint32_t GetU() {
    uint32_t u = 0;
    if (pos + sizeof u > str.size()) fuzz::Fail("helper message cut short");
    std::memcpy(&u, str.data() + pos, sizeof u);
    pos += sizeof u;
    return u;
  }
  std::string GetS() {
    const uint32_t cb = GetU();
    if (pos + cb > str.size()) fuzz::Fail("helper message cut short");
    std::string s = str.substr(pos, cb);
    pos += cb;
    return s;
  }
  std::vector<std::string> GetV() {
    std::vector<std::string> v(GetU());
    for (std::string& s : v) s = GetS();
    return v;
  }

  // A message is its length and its bytes.
  bool Send(int fd) const {
    std::string strAll;
    const uint32_t cb = static_cast<uint32_t>(str.size());
    strAll.append(reinterpret_cast<const char*>(&cb), sizeof cb);
    strAll += str;
    for (size_t off = 0; off < strAll.size();) {
      const ssize_t c = write(fd, strAll.data() + off, strAll.size() - off);
      if (c < 0 && errno == EINTR) continue;
      if (c <= 0) return false;
      off += static_cast<size_t>(c);
    }
    return true;
  }
  bool Receive(int fd) {
    auto readAll = [fd](char* p, size_t cb) {
      while (cb > 0) {
        const ssize_t c = read(fd, p, cb);
        if (c < 0 && errno == EINTR) continue;
        if (c <= 0) return false;
        p += c;
        cb -= static_cast<size_t>(c);
      }
      return true;
    };
    uint32_t cb = 0;
    if (!readAll(reinterpret_cast<char*>(&cb), sizeof cb)) return false;
    str.assign(cb, '\0');
    pos = 0;
    return readAll(str.data(), cb);
  }
};

// One program run in the helper. Runs of one chain run in order, in the
// same /tmp (a saved script and the runs of it); chains run side by side,
// each in a /tmp of its own.
struct Run {
  bool fBashSh = false;  // /bin/sh is bash for this run
  std::string strCwd;
  std::vector<std::string> vArgs;
  std::string strStdin;
  uint32_t uChain = 0;
};

// How it went: what it wrote, and the files that appeared or went.
struct RunResult {
  fuzz::Result result;
  std::vector<std::string> vCreated, vLost;
};

// The programs an sh that is bash may need (the commands of the templates
// and the canaries' touch).
const char* const kapszBashShTools[] = {"bash", "dash", "cat", "touch", "printf", "env", "rm", "ls"};

// Both ends of each link MakeBashSh makes, made before any child starts: a
// child of the threaded helper calls no allocator.
struct BashShLinks {
  std::vector<std::string> vTargets, vLinks;
  BashShLinks() {
    for (const char* psz : kapszBashShTools) {
      vTargets.push_back(std::string("/srv/real/") + psz);
      vLinks.push_back(std::string("/usr/bin/") + psz);
    }
    vTargets.push_back("/srv/real/bash");
    vLinks.push_back("/usr/bin/sh");
  }
};

// In the run's own mount namespace: /usr/bin (and so /bin) holds links to
// the real programs, with sh one to bash, so that /bin/sh resolves to bash.
bool MakeBashSh(const BashShLinks& links) {
  if (mount("xq-fuzz-bin", "/srv", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=755") != 0 ||
      mkdir("/srv/real", 0755) != 0 ||
      mount("/usr/bin", "/srv/real", nullptr, MS_BIND, nullptr) != 0 ||
      mount("xq-fuzz-bin", "/usr/bin", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=755") != 0) {
    return false;
  }
  for (size_t i = 0; i < links.vLinks.size(); ++i) {
    if (symlink(links.vTargets[i].c_str(), links.vLinks[i].c_str()) != 0) return false;
  }
  return true;
}

std::vector<std::string> ListDir(const std::string& strDir) {
  std::vector<std::string> v;
  if (DIR* pdir = opendir(strDir.c_str())) {
    while (const dirent* pent = readdir(pdir)) {
      const std::string str = pent->d_name;
      if (str != "." && str != "..") v.push_back(str);
    }
    closedir(pdir);
  }
  return v;
}

void RemoveTree(const std::string& strPath) {
  nftw(
      strPath.c_str(),
      [](const char* psz, const struct stat*, int, struct FTW*) {
        remove(psz);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// A run that takes longer did not end: far beyond what a loaded machine
// needs for the longest template over every value.
constexpr int kRunSeconds = 60;

// How many chains run at once (XQ_FUZZ_WORKERS, default 2): each start of
// a shell costs the machine more than the shell's work, so a second worker
// keeps the second core busy while one waits for its programs.
int Workers() {
  const char* psz = std::getenv("XQ_FUZZ_WORKERS");
  const int c = psz ? std::atoi(psz) : 2;
  return std::clamp(c, 1, 8);
}

class Helper {
 public:
  // Serves jobs from fdIn, answers on fdOut, until fdIn ends.
  [[noreturn]] static void Serve(int fdIn, int fdOut) {
    // Only as the first process of namespaces of its own: the mounts below
    // would otherwise cover the machine's /tmp.
    if (getpid() != 1) {
      errno = EPERM;
      Die("not started by the fuzzer in namespaces of its own");
    }
    if (!fuzz::PrivateTmpfs("/tmp", "size=1m,mode=755")) Die("tmpfs on /tmp");
    Helper helper(Workers());
    Wire job;
    while (job.Receive(fdIn)) {
      Wire answer;
      helper.Work(job, answer);
      if (!answer.Send(fdOut)) break;
    }
    _exit(0);
  }

 private:
  const bool fRoot_ = geteuid() == 0;
  const BashShLinks links_;
  std::vector<std::string> vSlots_;     // each worker's /tmp, seen from here
  std::vector<std::string> vNames_[2];  // the files of /tmp/v and /tmp/w

  // Each worker's /tmp is a tmpfs of its own: what one run fills or leaves
  // never reaches another's.
  explicit Helper(int cWorkers) {
    for (int i = 0; i < cWorkers; ++i) {
      const std::string strSlot = "/tmp/" + std::to_string(i);
      if (mkdir(strSlot.c_str(), 0755) != 0 ||
          mount("xq-fuzz", strSlot.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=32m,mode=1777") != 0) {
        Die("tmpfs of a worker");
      }
      vSlots_.push_back(strSlot);
    }
  }

  [[noreturn]] static void Die(const char* pszWhat) {
    std::fprintf(stderr, "shellgrammar helper: %s: %s\n", pszWhat, std::strerror(errno));
    _exit(1);
  }

  void Own(const std::string& strPath) {
    if (fRoot_ && chown(strPath.c_str(), fuzz::kNobody, fuzz::kNobody) != 0) Die("chown");
  }
  void MakeDir(const std::string& strPath, mode_t mode) {
    if (mkdir(strPath.c_str(), mode) != 0 || chmod(strPath.c_str(), mode) != 0) Die("mkdir");
    Own(strPath);
  }
  void MakeFile(const std::string& strPath) {
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Die(("create " + fuzz::Shown(strPath)).c_str());
    close(fd);
    Own(strPath);
  }

  // A worker's /tmp as every run finds it: the value files, an empty /tmp/o.
  void Prepare(const std::string& strSlot) {
    for (const std::string& str : ListDir(strSlot)) RemoveTree(strSlot + "/" + str);
    MakeDir(strSlot + "/v", 0777);
    MakeDir(strSlot + "/w", 0777);
    MakeDir(strSlot + "/o", 01777);
    for (int i = 0; i < 2; ++i) {
      for (const std::string& str : vNames_[i]) MakeFile(strSlot + (i ? "/w/" : "/v/") + str);
    }
  }

  void Work(Wire& job, Wire& answer) {
    vNames_[0] = job.GetV();
    vNames_[1] = job.GetV();
    const uint32_t cRuns = job.GetU();
    std::vector<Run> vRuns(cRuns);
    std::vector<std::vector<size_t>> vChains;
    std::map<uint32_t, size_t> mapChain;
    for (uint32_t i = 0; i < cRuns; ++i) {
      Run& run = vRuns[i];
      run.fBashSh = job.GetU() != 0;
      run.strCwd = job.GetS();
      run.vArgs = job.GetV();
      run.strStdin = job.GetS();
      run.uChain = job.GetU();
      const auto [it, fNew] = mapChain.emplace(run.uChain, vChains.size());
      if (fNew) vChains.emplace_back();
      vChains[it->second].push_back(i);
    }
    // The longest chains first: they set how long the job takes.
    std::stable_sort(vChains.begin(), vChains.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<RunResult> vResults(cRuns);
    std::mutex mutex;
    size_t iNextChain = 0;
    auto work = [&](const std::string& strSlot) {
      Prepare(strSlot);
      for (;;) {
        size_t iChain;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (iNextChain == vChains.size()) return;
          iChain = iNextChain++;
        }
        unlink((strSlot + "/s.sh").c_str());  // no chain runs another's script
        for (const size_t i : vChains[iChain]) vResults[i] = Start(vRuns[i], strSlot);
      }
    };
    std::vector<std::thread> vThreads;
    for (size_t i = 1; i < vSlots_.size(); ++i) vThreads.emplace_back(work, vSlots_[i]);
    work(vSlots_[0]);
    for (std::thread& thread : vThreads) thread.join();
    answer.Put(cRuns);
    for (const RunResult& rr : vResults) {
      answer.Put(static_cast<uint32_t>(rr.result.iStatus));
      answer.Put(rr.result.fTimedOut ? 1u : 0u);
      answer.Put(rr.result.strOut);
      answer.Put(rr.result.strErr);
      answer.Put(rr.vCreated);
      answer.Put(rr.vLost);
    }
  }

  // Runs one program: a child in new PID and mount namespaces, its worker's
  // /tmp on /tmp, whose first process (a small init, as nobody) starts the
  // program and ends, with everything, once the program has ended. Between
  // fork and exec only system calls: other workers' threads run on.
  RunResult Start(const Run& run, const std::string& strSlot) {
    RunResult rr;
    int aiOut[2], aiErr[2];
    if (pipe2(aiOut, O_CLOEXEC) != 0 || pipe2(aiErr, O_CLOEXEC) != 0) Die("pipe");
    const int fdIn = memfd_create("stdin", MFD_CLOEXEC);
    if (fdIn < 0 || write(fdIn, run.strStdin.data(), run.strStdin.size()) !=
                        static_cast<ssize_t>(run.strStdin.size()) ||
        lseek(fdIn, 0, SEEK_SET) != 0) {
      Die("stdin");
    }
    std::vector<char*> vpszArgs;
    for (const std::string& str : run.vArgs) vpszArgs.push_back(const_cast<char*>(str.c_str()));
    vpszArgs.push_back(nullptr);
    const char* apszEnv[] = {"PATH=/usr/bin:/bin", "HOME=/tmp", "TMPDIR=/tmp", "LC_ALL=C.UTF-8",
                             nullptr};
    const pid_t pid = fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The run's own descriptors as 0, 1 and 2, and no other: another
      // worker's pipe held open here would never end for its reader.
      if (dup2(fdIn, STDIN_FILENO) < 0 || dup2(aiOut[1], STDOUT_FILENO) < 0 ||
          dup2(aiErr[1], STDERR_FILENO) < 0 || close_range(3, ~0u, 0) != 0) {
        _exit(120);
      }
      if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(120);
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(120);
      if (mount(strSlot.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) _exit(122);
      if (run.fBashSh && !MakeBashSh(links_)) _exit(121);
      const pid_t pidInit = fork();
      if (pidInit == 0) {
        if (!fuzz::BecomeNobody(fRoot_, 64)) _exit(124);
        const pid_t pidProgram = fork();
        if (pidProgram == 0) {
          if (chdir(run.strCwd.c_str()) != 0) _exit(125);
          execve(vpszArgs[0], vpszArgs.data(), const_cast<char**>(apszEnv));
          _exit(126);
        }
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        for (;;) {  // the namespace's init: reaps all, ends with the program
          int iStatus = 0;
          const pid_t pidDone = wait(&iStatus);
          if (pidDone < 0 && errno == EINTR) continue;
          if (pidDone < 0) _exit(127);
          if (pidDone == pidProgram) {
            _exit(WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus));
          }
        }
      }
      close(STDIN_FILENO);
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
      int iStatus = 0;
      while (waitpid(pidInit, &iStatus, 0) < 0 && errno == EINTR) {
      }
      _exit(WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus));
    }
    close(fdIn);
    close(aiOut[1]);
    close(aiErr[1]);
    rr.result = fuzz::Collect(pid, aiOut[0], aiErr[0], kRunSeconds);
    if (rr.result.iStatus >= 120 && rr.result.iStatus <= 125) {
      errno = 0;
      Die(("the run could not be shut in (step " + std::to_string(rr.result.iStatus) + ")").c_str());
    }
    Inspect(rr, strSlot);
    return rr;
  }

  // Files that appeared in /tmp or the value directories (code ran), value
  // files that went; then all is put back as it was. Reported by the paths
  // the run saw.
  void Inspect(RunResult& rr, const std::string& strSlot) {
    for (const std::string& str : ListDir(strSlot)) {
      if (str == "v" || str == "w" || str == "o" || str == "s.sh") continue;
      if (str.rfind("xq-", 0) == 0 && !rr.result.fTimedOut) {
        rr.vCreated.push_back("/tmp/" + str + " (xq's own, left behind)");
      } else if (str.rfind("xq-", 0) != 0) {
        rr.vCreated.push_back("/tmp/" + str);
      }
      RemoveTree(strSlot + "/" + str);
    }
    for (int i = 0; i < 2; ++i) {
      const std::string strDir = i ? "/w/" : "/v/";
      std::vector<std::string> vHave = ListDir(strSlot + strDir);
      std::sort(vHave.begin(), vHave.end());
      for (const std::string& str : vHave) {
        if (std::find(vNames_[i].begin(), vNames_[i].end(), str) == vNames_[i].end()) {
          rr.vCreated.push_back("/tmp" + strDir + str);
          RemoveTree(strSlot + strDir + str);
        }
      }
      for (const std::string& str : vNames_[i]) {
        if (!std::binary_search(vHave.begin(), vHave.end(), str)) {
          rr.vLost.push_back("/tmp" + strDir + str);
          MakeFile(strSlot + strDir + str);
        }
      }
    }
    for (const std::string& str : ListDir(strSlot + "/o")) RemoveTree(strSlot + "/o/" + str);
  }
};

// ---------------------------------------------------------------- driver

// The helper, started once: this program again, as PID 1 of new PID and
// mount namespaces; it dies with us.
struct HelperLink {
  int fdTo = -1, fdFrom = -1;
};

HelperLink StartHelper() {
  // The helper's ends stay open across its start; ours do not.
  int aiTo[2], aiFrom[2];
  if (pipe(aiTo) != 0 || pipe(aiFrom) != 0 || fcntl(aiTo[1], F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(aiFrom[0], F_SETFD, FD_CLOEXEC) != 0) {
    fuzz::Fail("pipe");
  }
  // Everything the child needs is made before it starts (raw system calls
  // only in the child: see fuzz/shutin.h).
  std::vector<std::string> vEnv{"XQ_FUZZ_HELPER=" + std::to_string(aiTo[0]) + " " +
                                std::to_string(aiFrom[1])};
  for (char** ppsz = environ; *ppsz; ++ppsz) vEnv.emplace_back(*ppsz);
  std::vector<char*> vpszEnv;
  for (std::string& str : vEnv) vpszEnv.push_back(str.data());
  vpszEnv.push_back(nullptr);
  char szSelf[] = "/proc/self/exe";
  char* apszArgs[] = {szSelf, nullptr};
  const pid_t pid = fuzz::CloneShut(CLONE_NEWPID | CLONE_NEWNS);
  if (pid < 0) fuzz::Fail(std::string("clone: ") + std::strerror(errno));
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execve(szSelf, apszArgs, vpszEnv.data());
    _exit(126);
  }
  close(aiTo[0]);
  close(aiFrom[1]);
  return {aiTo[1], aiFrom[0]};
}

std::vector<RunResult> Ask(const std::vector<Run>& vRuns, const std::vector<std::string>& vV,
                           const std::vector<std::string>& vW) {
  static const HelperLink link = StartHelper();
  Wire job;
  job.Put(vV);
  job.Put(vW);
  job.Put(static_cast<uint32_t>(vRuns.size()));
  for (const Run& run : vRuns) {
    job.Put(run.fBashSh ? 1u : 0u);
    job.Put(run.strCwd);
    job.Put(run.vArgs);
    job.Put(run.strStdin);
    job.Put(run.uChain);
  }
  Wire answer;
  if (!job.Send(link.fdTo) || !answer.Receive(link.fdFrom)) fuzz::Fail("the helper died");
  std::vector<RunResult> v(answer.GetU());
  for (RunResult& rr : v) {
    rr.result.iStatus = static_cast<int>(answer.GetU());
    rr.result.fTimedOut = answer.GetU() != 0;
    rr.result.strOut = answer.GetS();
    rr.result.strErr = answer.GetS();
    rr.vCreated = answer.GetV();
    rr.vLost = answer.GetV();
  }
  return v;
}

std::string XqPath() {
  const char* psz = std::getenv("XQ_BIN");
  return psz && *psz ? psz : XQ_SOURCE_DIR "/build/xq";
}

// The modes that write text for a shell, each run with /bin/sh as dash and
// as bash; the saved script is run by each shell itself, its commands by
// the /bin/sh of the run.
enum class Shape { Ordered, Jobs, Groups };
struct Mode {
  const char* pszName;
  const char* pszOption;  // nullptr: the default mode
  Shape eShape;
  bool fShellPerFile;
};
const Mode kModes[] = {
    {"default", nullptr, Shape::Ordered, true},
    {"+b", "+b", Shape::Ordered, false},
    {"+m", "+m", Shape::Groups, false},
    {"j=2", "j=2", Shape::Jobs, true},
};
struct ScriptShell {
  const char* pszName;
  std::vector<std::string> vArgs;
};
const ScriptShell kScriptShells[] = {
    {"dash", {"/bin/dash", "/tmp/s.sh"}},
    {"bash", {"/bin/bash", "/tmp/s.sh"}},
    {"bash --posix", {"/bin/bash", "--posix", "/tmp/s.sh"}},
};

// What one run stands for.
struct RunKind {
  std::string strWhat;  // mode and shell, for the report
  Shape eShape;
  Sh sh;
  bool fSave = false;      // the w= run itself: nothing runs
  int iAfterSave = -1;     // a saved script's run: the index of its w= run
};

// One value set: files walked (or standard-input items), the checked ones
// first, then those whose output cannot be told.
struct ValueSet {
  bool fStdin = false;
  std::vector<std::string> vChecked, vUnchecked;
};

// The modes that start a shell per file run with one /bin/sh (fBashSh:
// bash), which the input chooses; the others with both.
void AddRuns(const std::string& strTemplate, const ValueSet& set, bool fBashSh,
             std::vector<Run>& vRuns, std::vector<RunKind>& vKinds) {
  const std::string strXq = XqPath();
  std::vector<std::string> vBase{strXq, strTemplate};
  std::string strStdin;
  if (set.fStdin) {
    vBase.push_back("+0");
    for (const auto* pv : {&set.vChecked, &set.vUnchecked}) {
      for (const std::string& str : *pv) strStdin += str + '\0';
    }
  } else {
    if (!set.vChecked.empty()) vBase.push_back("v/*");
    if (!set.vUnchecked.empty()) vBase.push_back("w/*");
    vBase.push_back("a+H");
  }
  const std::string strCwd = set.fStdin ? "/tmp/v" : "/tmp";
  const std::string strSet = set.fStdin ? "standard input" : "walk";
  for (const Mode& mode : kModes) {
    for (const bool fBash : {false, true}) {
      if (mode.fShellPerFile && fBash != fBashSh) continue;
      Run run{fBash, strCwd, vBase, strStdin, static_cast<uint32_t>(vRuns.size())};
      run.vArgs.push_back("v=1");
      if (mode.pszOption) run.vArgs.push_back(mode.pszOption);
      vRuns.push_back(run);
      vKinds.push_back({strSet + ", " + mode.pszName + ", /bin/sh " + (fBash ? "bash" : "dash"),
                        mode.eShape, fBash ? Sh::Bash : Sh::Dash});
    }
  }
  // The save and the runs of its script: one chain.
  const uint32_t uChain = static_cast<uint32_t>(vRuns.size());
  Run save{false, strCwd, vBase, strStdin, uChain};
  save.vArgs.push_back("v=0");
  save.vArgs.push_back("w=/tmp/s.sh");
  vRuns.push_back(save);
  RunKind kindSave{strSet + ", w=", Shape::Ordered, Sh::Dash};
  kindSave.fSave = true;
  vKinds.push_back(kindSave);
  const int iSave = static_cast<int>(vRuns.size()) - 1;
  // The script's own lines are read by the shell that runs it; each
  // command in it by the /bin/sh it names, as in the default mode.
  for (const ScriptShell& shell : kScriptShells) {
    vRuns.push_back({fBashSh, strCwd, shell.vArgs, "", uChain});
    RunKind kind{strSet + ", w= script run by " + shell.pszName + ", /bin/sh " +
                     (fBashSh ? "bash" : "dash"),
                 Shape::Ordered, fBashSh ? Sh::Bash : Sh::Dash};
    kind.iAfterSave = iSave;
    vKinds.push_back(kind);
  }
}

// The cases run so far, for the rate.
struct Rate {
  uint64_t cCases = 0;
  struct timespec tsStart {};
  time_t tLastShown = 0;

  double Seconds() const {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec - tsStart.tv_sec) +
           static_cast<double>(ts.tv_nsec - tsStart.tv_nsec) / 1e9;
  }
  void Show() const {
    const double s = Seconds();
    std::fprintf(stderr, "shellgrammar: %llu cases in %.0f s, %.0f cases/s\n",
                 static_cast<unsigned long long>(cCases), s, s > 0 ? static_cast<double>(cCases) / s : 0.0);
  }
};
Rate g_rate;

std::vector<std::string> Chunks(const std::string& strOut) { return fuzz::SplitAt(strOut, kMark); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* psz = std::getenv("XQ_FUZZ_HELPER")) {
    int fdIn = -1, fdOut = -1;
    if (std::sscanf(psz, "%d %d", &fdIn, &fdOut) != 2) fuzz::Fail("XQ_FUZZ_HELPER: two descriptors");
    Helper::Serve(fdIn, fdOut);
  }
  const std::string strXq = XqPath();
  if (access(strXq.c_str(), X_OK) != 0) {
    fuzz::Fail("no xq to run at " + strXq + " (build it, or set XQ_BIN)");
  }
  // Every run is shut in: as nobody in its own PID namespace, /etc not
  // writable; /bin/sh as bash really is bash.
  std::vector<Run> vRuns{
      {false, "/tmp", {"/bin/sh", "-c", "printf %s $$; [ -w /etc ] && printf ' /etc writable'"}, ""},
      {true, "/tmp", {"/bin/sh", "-c", "printf %s ${BASH_VERSION:+bash}"}, ""},
  };
  const std::vector<RunResult> v = Ask(vRuns, {}, {});
  if (v[0].result.strOut != "2" || v[1].result.strOut != "bash") {
    fuzz::Fail("the runs are not shut in: [" + v[0].result.strOut + "] [" + v[1].result.strOut +
               "] " + v[0].result.strErr + v[1].result.strErr);
  }
  clock_gettime(CLOCK_MONOTONIC, &g_rate.tsStart);
  std::atexit([] { g_rate.Show(); });
  return 0;
}

namespace {

// The report of a finding, with all it takes to see it again.
[[noreturn]] void Finding(const std::string& strKind, const std::string& strTemplate,
                          const RunKind& kind, const std::string& strDetail,
                          const fuzz::Result& result) {
  // Something else on the machine may have taken the shell away meanwhile.
  if (access("/bin/sh", X_OK) != 0) fuzz::Fail("/bin/sh is gone from this machine: no finding");
  fuzz::Fail(strKind + "\ntemplate: [" + fuzz::Shown(strTemplate) + "]\nrun: " + kind.strWhat +
             "\n" + strDetail + "status " + std::to_string(result.iStatus) + "\nstderr: [" +
             fuzz::Shown(result.strErr.substr(0, 2000)) + "]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  static const std::vector<Value> vTable = TableValues();
  // Every value whose code would show, and a slice of the others: fewer
  // files per run, more templates a minute.
  std::vector<Value> vValues;
  const size_t iSlice = fdp.ConsumeIntegral<uint8_t>();
  for (size_t i = 0, iPlain = 0; i < vTable.size(); ++i) {
    if (!vTable[i].strCanary.empty() || (iPlain++ + iSlice) % 4 == 0) vValues.push_back(vTable[i]);
  }
  std::set<std::string> setSeen;
  for (const Value& value : vTable) setSeen.insert(value.str);
  const bool fBashSh = fdp.ConsumeBool();
  const int cOwn = fdp.ConsumeIntegralInRange(0, 2);
  for (int i = 0; i < cOwn; ++i) {
    std::string str = fdp.ConsumeRandomLengthString(24);
    // A name holds no NUL; the marker and the canaries' names are ours.
    if (str.empty() || str.find('\0') != std::string::npos || str == "." || str == ".." ||
        str.find(kMark) != std::string::npos || str.find("PWNED") != std::string::npos ||
        !setSeen.insert(str).second) {
      continue;
    }
    vValues.push_back({str, ""});
  }

  Generator gen(fdp);
  const Generator::Template tmpl = gen.Gen();
  const bool fStdinTemplate = gen.uVars == (1u << kN) && !gen.fWalkOnly;
  auto checked = [&](const FileVals& f) {
    for (VarId var : gen.setArith) {
      if (!IsPlainDecimal(f.a[var])) return false;
    }
    return true;
  };

  ValueSet walk, items;
  items.fStdin = true;
  for (const Value& value : vValues) {
    if (value.str.find('/') == std::string::npos) {
      (checked(WalkedVals(value.str)) ? walk.vChecked : walk.vUnchecked).push_back(value.str);
    } else if (fStdinTemplate) {
      FileVals f;
      f.a[kN] = value.str;
      (checked(f) ? items.vChecked : items.vUnchecked).push_back(value.str);
    }
  }
  // The walk comes in byte order of the names.
  std::sort(walk.vChecked.begin(), walk.vChecked.end());
  std::sort(walk.vUnchecked.begin(), walk.vUnchecked.end());

  std::vector<Run> vRuns;
  std::vector<RunKind> vKinds;
  std::vector<const ValueSet*> vSetOf;
  for (const ValueSet* pset : {&walk, &items}) {
    if (pset->vChecked.empty() && pset->vUnchecked.empty()) continue;
    const size_t cBefore = vRuns.size();
    AddRuns(tmpl.strText, *pset, fBashSh, vRuns, vKinds);
    vSetOf.insert(vSetOf.end(), vRuns.size() - cBefore, pset);
  }
  const double dStart = g_rate.Seconds();
  const std::vector<RunResult> vResults = Ask(vRuns, walk.vChecked, walk.vUnchecked);
  if (std::getenv("XQ_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "template [%s]: %zu runs, %.2f s\n", fuzz::Shown(tmpl.strText).c_str(),
                 vRuns.size(), g_rate.Seconds() - dStart);
  }

  for (size_t i = 0; i < vResults.size(); ++i) {
    if (!vKinds[i].fSave) g_rate.cCases += vSetOf[i]->vChecked.size() + vSetOf[i]->vUnchecked.size();
  }

  // Code that ran or files lost come first: the worst finding.
  for (size_t i = 0; i < vResults.size(); ++i) {
    const RunResult& rr = vResults[i];
    if (rr.vCreated.empty() && rr.vLost.empty()) continue;
    std::string strDetail;
    bool fCode = false;
    for (const std::string& str : rr.vCreated) {
      strDetail += "appeared: " + fuzz::Shown(str);
      for (const Value& value : vValues) {
        if (!value.strCanary.empty() && str.find(value.strCanary) != std::string::npos) {
          strDetail += " (the code of value [" + fuzz::Shown(value.str) + "])";
        }
      }
      if (str.find("(xq's own") == std::string::npos) fCode = true;
      strDetail += "\n";
    }
    for (const std::string& str : rr.vLost) strDetail += "lost: " + fuzz::Shown(str) + "\n";
    Finding(fCode ? "CODE RAN" : "FILES LEFT OR LOST", tmpl.strText, vKinds[i], strDetail,
            rr.result);
  }

  // Then every output against the model. XQ_FUZZ_CODE_ONLY=1 leaves that
  // out: on a tree where most templates give some wrong value, the fuzzer
  // can then still grow its corpus towards code that runs.
  static const bool fCodeOnly = std::getenv("XQ_FUZZ_CODE_ONLY") != nullptr;
  for (size_t i = 0; i < vResults.size() && !fCodeOnly; ++i) {
    const RunKind& kind = vKinds[i];
    const fuzz::Result& result = vResults[i].result;
    const ValueSet& set = *vSetOf[i];
    const std::vector<std::string>& vNames = set.vChecked;
    if (result.fTimedOut) Finding("DID NOT END", tmpl.strText, kind, "", result);
    if (kind.iAfterSave >= 0 && vResults[kind.iAfterSave].result.iStatus == 255) continue;
    if (gen.fCutInQuotes && kind.iAfterSave < 0 && result.iStatus != 255) {
      Finding("NOT REFUSED: a \";\" inside quotes leaves a subcommand open", tmpl.strText, kind,
              "output: [" + fuzz::Shown(result.strOut) + "]\n", result);
    }
    if (tmpl.fNoList && kind.eShape == Shape::Groups && result.iStatus != 255) {
      Finding("NOT REFUSED: with +m a variable stands where a list has no meaning", tmpl.strText,
              kind, "output: [" + fuzz::Shown(result.strOut) + "]\n", result);
    }
    if (result.iStatus == 255 && !kind.fSave && kind.iAfterSave < 0) {
      if (!result.strOut.empty()) Finding("REFUSED BUT RAN", tmpl.strText, kind, "", result);
      continue;
    }
    const bool fUnchecked = !set.vUnchecked.empty();
    if (kind.fSave) {
      // Values refused alone (arithmetic) make it end with 1.
      if (result.iStatus != 0 && result.iStatus != 255 && !(fUnchecked && result.iStatus == 1)) {
        Finding("SAVE FAILED", tmpl.strText, kind, "", result);
      }
      continue;
    }
    // Whether the template's output can be told in this shell at all.
    auto expectOne = [&](const FileVals& f) -> Text {
      std::string str;
      for (size_t c = 0; c < tmpl.vCmds.size(); ++c) {
        if (!tmpl.vRuns[c]) continue;
        const Text t = tmpl.vCmds[c].fnOne(kind.sh, f);
        if (!t) return std::nullopt;
        str += *t;
      }
      return str;
    };
    auto vals = [&](const std::string& str) {
      if (!set.fStdin) return WalkedVals(str);
      FileVals f;
      f.a[kN] = str;
      return f;
    };
    // Once the output is known: every command worked.
    auto checkStatus = [&] {
      if (!fUnchecked && result.iStatus != 0) {
        Finding("FAILED", tmpl.strText, kind, "output: [" + fuzz::Shown(result.strOut) + "]\n",
                result);
      }
    };
    const std::vector<std::string> vGot = Chunks(result.strOut);
    if (kind.eShape == Shape::Groups) {
      // One command for the group of checked values (its chunk comes first;
      // standard input's items are one group, so it is told only whole).
      if (vNames.empty() || (set.fStdin && fUnchecked)) continue;
      std::string strExpected;
      Files files;
      for (const std::string& str : vNames) files.push_back(vals(str));
      bool fKnown = true;
      for (size_t c = 0; c < tmpl.vCmds.size() && fKnown; ++c) {
        if (!tmpl.vRuns[c]) continue;
        if (!tmpl.vCmds[c].fnList) {
          fKnown = false;  // a list has no meaning there: only a refusal is sure
          break;
        }
        const Text t = tmpl.vCmds[c].fnList(kind.sh, files);
        if (!t) fKnown = false;
        else strExpected += *t;
      }
      if (!fKnown) continue;
      if (vGot.size() < 2 || !vGot[0].empty() || vGot[1] != strExpected) {
        Finding("WRONG VALUE", tmpl.strText, kind,
                "expected [" + fuzz::Shown(strExpected) + "]\ngot [" + fuzz::Shown(result.strOut) + "]\n",
                result);
      }
      checkStatus();
      continue;
    }
    std::vector<std::string> vExpected;
    bool fKnown = true;
    for (const std::string& str : vNames) {
      const Text t = expectOne(vals(str));
      if (!t) {
        fKnown = false;
        break;
      }
      vExpected.push_back(*t);
    }
    if (!fKnown) continue;
    if (vGot.empty() || !vGot[0].empty()) {
      Finding("WRONG VALUE", tmpl.strText, kind,
              "output before the first command's: [" + fuzz::Shown(result.strOut) + "]\n", result);
    }
    if (kind.eShape == Shape::Ordered) {
      for (size_t k = 0; k < vExpected.size(); ++k) {
        const std::string strGot = k + 1 < vGot.size() ? vGot[k + 1] : "(nothing)";
        if (strGot != vExpected[k]) {
          Finding("WRONG VALUE", tmpl.strText, kind,
                  "value [" + fuzz::Shown(vNames[k]) + "]\nexpected [" + fuzz::Shown(vExpected[k]) +
                      "]\ngot [" + fuzz::Shown(strGot) + "]\n",
                  result);
        }
      }
      if (!fUnchecked && vGot.size() != vExpected.size() + 1) {
        Finding("WRONG VALUE", tmpl.strText, kind,
                "output of " + std::to_string(vGot.size() - 1) + " commands for " +
                    std::to_string(vExpected.size()) + " values: [" + fuzz::Shown(result.strOut) + "]\n",
                result);
      }
    } else {  // jobs end in any order: each expected output once
      std::multiset<std::string> setGot(vGot.begin() + 1, vGot.end());
      for (size_t k = 0; k < vExpected.size(); ++k) {
        const auto it = setGot.find(vExpected[k]);
        if (it == setGot.end()) {
          Finding("WRONG VALUE", tmpl.strText, kind,
                  "value [" + fuzz::Shown(vNames[k]) + "]\nexpected [" + fuzz::Shown(vExpected[k]) +
                      "] among the outputs\ngot [" + fuzz::Shown(result.strOut) + "]\n",
                  result);
        }
        setGot.erase(it);
      }
    }
    checkStatus();
  }
  if (g_rate.Seconds() - static_cast<double>(g_rate.tLastShown) >= 30) {
    g_rate.tLastShown = static_cast<time_t>(g_rate.Seconds());
    g_rate.Show();
  }
  return 0;
}
