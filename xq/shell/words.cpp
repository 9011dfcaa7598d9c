#include "xq/shell/words.h"

#include "lib/cstring.h"
#include "xq/shell/quoting.h"

namespace {

// Characters that mean nothing to the shell outside quotes: the plain bytes,
// and "=", which makes an assignment only of a word that comes first
// (ShellOwnsCommandWord).
bool IsPlainWordChar(char c) { return ShellIsPlainByte(c) || c == '='; }

// The words that the shell runs itself, or reads as the start of a compound
// command, in the shells /bin/sh may be: dash's builtins and reserved words,
// bash's, POSIX's special and intrinsic utilities, and the few of the Korn
// shells. A name here goes to the shell even where /bin/sh would look it up
// on PATH: that only costs a process.
constexpr std::string_view kShellWords[] = {
    // reserved words
    "!", "[[", "]]", "case", "coproc", "do", "done", "elif", "else", "esac", "fi", "for",
    "function", "if", "in", "select", "then", "time", "until", "while", "{", "}",
    // builtins (kReservedWords ends here)
    ".", ":", "[", "alias", "autoload", "bg", "bind", "break", "builtin", "caller", "cd",
    "chdir", "command", "compgen", "complete", "compopt", "continue", "declare", "dirs",
    "disown", "echo", "enable", "eval", "exec", "exit", "export", "false", "fc", "fg",
    "functions", "getopts", "hash", "help", "hist", "history", "integer", "jobs", "kill", "let",
    "local", "logout", "login", "mapfile", "nameref", "newgrp", "popd", "print", "printf",
    "pushd", "pwd", "r", "read", "readarray", "readonly", "return", "set", "shift", "shopt",
    "source", "stop", "suspend", "test", "times", "trap", "true", "type", "typeset", "ulimit",
    "umask", "unalias", "unset", "wait", "whence",
};

constexpr size_t kReservedWords = 22;

// The value of the variable a reference "${NAME}" at svLine[i] names, when
// it is one of pvEnv's ("NAME=value"); *pcch gets the reference's length.
const char* EnvValueAt(std::string_view svLine, size_t i,
                            const std::vector<std::string>* pvEnv, size_t* pcch) {
  if (pvEnv == nullptr || svLine.substr(i, 2) != "${") return nullptr;
  const size_t iClose = svLine.find('}', i + 2);
  if (iClose == std::string_view::npos) return nullptr;
  const std::string_view svName = svLine.substr(i + 2, iClose - i - 2);
  for (const std::string& strEntry : *pvEnv) {
    if (strEntry.size() > svName.size() && strEntry[svName.size()] == '=' &&
        std::string_view(strEntry).substr(0, svName.size()) == svName) {
      *pcch = iClose + 1 - i;
      return strEntry.c_str() + svName.size() + 1;
    }
  }
  return nullptr;
}

// Appends the text of a double-quoted string that begins at svLine[*pi] (just
// behind the opening quote) and moves *pi onto the closing quote; a reference
// to one of pvEnv's variables gives its value. False where the shell would
// expand something else, or at a line join or an unclosed quote.
bool TakeDoubleQuoted(std::string_view svLine, size_t* pi, std::string* pstrWord,
                      const std::vector<std::string>* pvEnv) {
  for (size_t i = *pi; i < svLine.size(); ++i) {
    const char c = svLine[i];
    if (c == '"') {
      *pi = i;
      return true;
    }
    size_t cchRef = 0;
    if (c == '$') {
      const char* pszValue = EnvValueAt(svLine, i, pvEnv, &cchRef);
      if (pszValue == nullptr) return false;
      *pstrWord += pszValue;
      i += cchRef - 1;
      continue;
    }
    if (c == '`') return false;
    if (c == '\\' && i + 1 < svLine.size()) {
      const char cNext = svLine[i + 1];
      if (cNext == '\n') return false;
      // Inside double quotes only these lose their backslash.
      if (cNext == '$' || cNext == '`' || cNext == '"' || cNext == '\\') {
        *pstrWord += cNext;
        ++i;
        continue;
      }
    }
    *pstrWord += c;
  }
  return false;
}

// ShellSimpleWords; with fStartable, also false as soon as the first word
// is the shell's own (ShellOwnsCommandWord), without reading the rest of
// the line, which may hold thousands of files.
bool SplitSimpleWords(std::string_view svLine, std::vector<std::string>* pvWords,
                      bool fStartable, const std::vector<std::string>* pvEnv) {
  pvWords->clear();
  std::string strWord;
  bool fInWord = false;  // quotes alone make a word, empty or not
  for (size_t i = 0; i < svLine.size(); ++i) {
    const char c = svLine[i];
    if (c == ' ' || c == '\t') {
      if (fInWord) {
        if (fStartable && pvWords->empty() && ShellOwnsCommandWord(strWord)) return false;
        pvWords->push_back(strWord);
      }
      strWord.clear();
      fInWord = false;
      continue;
    }
    fInWord = true;
    if (c == '\'') {
      const size_t iClose = svLine.find('\'', i + 1);
      if (iClose == std::string_view::npos) return false;
      strWord.append(svLine.substr(i + 1, iClose - i - 1));
      i = iClose;
    } else if (c == '"') {
      ++i;
      if (!TakeDoubleQuoted(svLine, &i, &strWord, pvEnv)) return false;
    } else if (c == '\\') {
      // A backslash before a line end joins lines; at the very end it stands
      // for itself in some shells and not in others.
      if (i + 1 >= svLine.size() || svLine[i + 1] == '\n') return false;
      strWord += svLine[++i];
    } else if (IsPlainWordChar(c)) {
      size_t iEnd = i + 1;
      while (iEnd < svLine.size() && IsPlainWordChar(svLine[iEnd])) ++iEnd;
      strWord.append(svLine.substr(i, iEnd - i));
      i = iEnd - 1;
    } else {
      return false;
    }
  }
  if (fInWord) pvWords->push_back(strWord);
  return true;
}

}  // namespace

bool ShellSimpleWords(std::string_view svLine, std::vector<std::string>* pvWords,
                      const std::vector<std::string>* pvEnv) {
  return SplitSimpleWords(svLine, pvWords, false, pvEnv);
}

bool ShellProgramWords(std::string_view svLine, std::vector<std::string>* pvWords,
                       const std::vector<std::string>* pvEnv) {
  return SplitSimpleWords(svLine, pvWords, true, pvEnv);
}

bool ShellOwnsCommandWord(std::string_view svWord) {
  if (svWord.empty() || svWord.find('=') != std::string_view::npos) return true;
  for (std::string_view sv : kShellWords) {
    if (sv == svWord) return true;
  }
  return false;
}

std::string ShellWordShown(std::string_view svWord, bool fFirst) {
  bool fBare = !svWord.empty();
  for (char c : svWord) fBare = fBare && IsPlainWordChar(c) && !(fFirst && c == '=');
  if (fBare && fFirst) {
    for (size_t i = 0; i < kReservedWords; ++i) fBare = fBare && svWord != kShellWords[i];
  }
  return fBare ? std::string(svWord) : StrShellQuote(svWord);
}
