// Name patterns of expression mode ("+r") and of the exclusions ("x=").
//
// A pattern is the text after the last "/" of its argument, framed as "^%s$"
// and upper-cased (a-z only, the letters after a backslash too), in the
// syntax the program has always had: GNU regex with every syntax bit clear,
// as it was. glibc's syntax 0 is close to it but not the same ("\S", "_" as
// a word character, back-references to open groups, "[a-c-e]", anchors at
// newlines, the error texts), so the text is parsed here by the program's own
// rules and handed to glibc as an equivalent syntax-0 pattern; glibc stays the
// matching engine. Names are matched upper-cased, from their first character.
//
// The translation moves "_" to "/", in the pattern and in the name alike: no
// name holds a "/", and glibc then sees exactly the program's word characters
// (A-Z, a-z, 0-9) for "\W", "\<", "\>" and "\B". A name must therefore be
// turned into its subject form (RegexSubjectOf) before it is matched.
#ifndef XQ_REGEX_H
#define XQ_REGEX_H

#include <regex.h>

#include <memory>
#include <string>

#include "platform/os2.h"

typedef struct re_pattern_buffer REGEX;
typedef REGEX* PREGEX;

// Frees a compiled expression's code (regfree) and the record itself.
struct RegexFree {
  void operator()(PREGEX pExp) const;
};
// A compiled expression that owns its code: the run's specifications and
// exclusions hold their expressions this way, so nothing is left behind.
using CompiledRegex = std::unique_ptr<REGEX, RegexFree>;

// regexify into a record of its own. Never null: a pattern that does not
// compile gives a record without code (matching it never succeeds) and
// strError as regexify sets it.
CompiledRegex RegexCompile(PCSZ pszPattern, std::string& strError, BOOL* pfCompiled = nullptr);

// Compiles the name part of pszPattern into *pExp, which is overwritten (a
// zeroed record, an 80-byte code buffer from malloc that glibc enlarges, no
// fast map, no translation table). TRUE on success. FALSE when the pattern
// does not compile: strError is then the message, " Compiling Regular
// Expression: " and the framed upper-case pattern, without a line end, and
// *pExp holds no code (matching it never succeeds). Whether that is fatal is
// the caller's decision. The record's code is the caller's to free
// (regfree); RegexCompile gives an owner that does it.
BOOL regexify(PCSZ pszPattern, PREGEX pExp, std::string& strError);

// The subject form of a name: a-z upper-cased and "_" moved as the compiled
// patterns expect. Overwrites strSubject, reusing its storage.
void RegexSubjectOf(PCSZ pszName, std::string& strSubject);

// TRUE when the pattern matches the subject from its first character (the
// match need not reach the end; the pattern's own "$" sees to that). A failed
// match and an internal failure of the matcher are both FALSE.
BOOL RegexMatchSubject(PREGEX pExp, const std::string& strSubject);

// RegexSubjectOf and RegexMatchSubject in one, reusing a buffer of its own.
BOOL RegexMatchName(PREGEX pExp, PCSZ pszName);

// The translation alone, for tests and diagnostics: strFull is the framed
// upper-case text. TRUE with strGlibc the syntax-0 equivalent, or FALSE with
// strError the bare message ("Unmatched \(", "Unmatched \)", "Premature end
// of regular expression", "Nesting too deep").
BOOL RegexTranslate(const std::string& strFull, std::string& strGlibc, std::string& strError);

#endif
