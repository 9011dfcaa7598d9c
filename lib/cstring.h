// The library's public surface, used by programs other than xq as well.
//
// String editing in caller-owned buffers, and the console dialogue: one-key
// questions, line prompts, paged text.
//
// The C-style routines keep their contracts: the caller guarantees room for
// the result and its terminating zero unless a count is passed. Where a caller
// cannot know the size of a result, a std::string overload is given; use it.
#ifndef XQ_LIB_CSTRING_H
#define XQ_LIB_CSTRING_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/os2.h"

// ------------------------------------------------------------ in-place edits
// Replaces every occurrence of pszReplace by pszWith, left to right; the
// search goes on behind the inserted text, so the inserted text is never
// searched again ("aaa" with "aa" -> "a" gives "aa", 1). Returns the count;
// 0 and no change when pszSource or pszReplace is null or empty or pszWith is
// null. An empty pszWith deletes the occurrences.
ULONG StrReplaceInSitu(PSZ pszSource, PCSZ pszReplace, PCSZ pszWith);
ULONG StrReplaceInSitu(std::string& strSource, std::string_view svReplace,
                       std::string_view svWith);

// Replaces every cReplace by cWith; returns the count.
ULONG ChrReplaceInSitu(PSZ pszSource, char cReplace, char cWith);
ULONG ChrReplaceInSitu(std::string& strSource, char cReplace, char cWith);

// Removes the first character of the first occurrence of pszWeed until
// pszWeed no longer occurs: with "//" every run of "/" becomes one "/". An
// empty weed changes nothing.
PSZ StrSqueeze(PSZ pszSource, PCSZ pszWeed);
std::string& StrSqueeze(std::string& strSource, std::string_view svWeed);

// The last character, or the terminating zero of an empty string.
PSZ StrLastChar(PSZ pszString);
PCSZ StrLastChar(PCSZ pszString);

// Reverses in place.
PSZ StrReverse(PSZ pszString);

// ASCII a-z as A-Z, every other byte as it is: the process runs in the C
// locale, and a UTF-8 name must come out byte for byte.
constexpr char ChrUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string& StrUpperInSitu(std::string& str);

// ------------------------------------------------------------ copies
// uiCount is the destination's size: at most uiCount - 1 characters and a
// terminating zero. A count of 0 writes nothing at all.
PSZ StrTCpy(PSZ pszDest, PCSZ pszSrc, UINT uiCount);
// Plain copy with terminator.
PSZ StrCopy(PSZ Dest, PCSZ Source);
// At most Count characters and then a terminator (Dest holds Count + 1);
// Count <= 0 or an empty Source gives "".
PSZ StrCopy(PSZ Dest, PCSZ Source, long Count);
// A copy in a new block (release with delete[]); null for null.
PSZ NewStrDup(PCSZ oldStr);

// pszDest = pszDir "/" pszFile, with doubled "/" collapsed; no "/" when
// pszDir is null or empty, no file when pszFile is null.
PSZ StrJoinDirFile(PCSZ pszDir, PCSZ pszFile, PSZ pszDest);
std::string StrJoinDirFile(PCSZ pszDir, PCSZ pszFile);

// pszDest = pszSource up to pszInsertPoint (which points into pszSource),
// then pszInsertee, then the rest of pszSource.
PSZ StrInsert(PCSZ pszSource, PCSZ pszInsertPoint, PCSZ pszInsertee, PSZ pszDest);

// pszFill repeated and cut to ulLength characters when ulLength exceeds its
// length; otherwise what StrTCpy(pszDest, pszFill, ulLength) gives. A length
// of 0 writes nothing; an empty fill gives "".
PSZ StrFill(PSZ pszDest, PCSZ pszFill, ULONG ulLength);

// dest = source with its first replacee replaced by replaceor; 1, or 0 and a
// plain copy without an occurrence. dest must not overlap source.
long ReplaceOne(PCSZ source, PCSZ replacee, PCSZ replaceor, PSZ dest);
// Replaces the first occurrence (searching from the start each time) until
// none is left or 201 replacements were made.
PSZ Replace(PCSZ source, PCSZ replacee, PCSZ replaceor, PSZ dest);
std::string Replace(std::string_view source, std::string_view replacee,
                    std::string_view replaceor);

// Where to break pStr for a line of iWidth characters: the last character
// when it fits; else the last blank at or before position iWidth; else
// position iWidth. Null for a null or empty text.
PSZ StrBreakPoint(PSZ pStr, int iWidth);
PCSZ StrBreakPoint(PCSZ pStr, int iWidth);

// "month/day/year" (separators any run of "/-,.") into packed fields, year
// counted from 1900 in two digits. Fields not in the text are 0.
FDATE StrToFileDate(PCSZ DateStr);

// The word behind the first occurrence of pszKey and its operator
// (">", "<", "!", "}", "{", "="): "size" in "max size >= 100 kb" gives "100".
// Null when the key does not occur; otherwise pszValue, which is left
// untouched when no operator or no word follows the key. A null argument
// stops the program (also in release builds). The word is cut to fit cbValue
// bytes with its terminator.
PSZ KeyValFetch(PCSZ pszKey, PCSZ pszArena, PSZ pszValue, size_t cbValue);
// The same: false exactly where the form above returns null.
bool KeyValFetch(PCSZ pszKey, PCSZ pszArena, std::string& strValue);

// ------------------------------------------------------------ shell words
// The text as one word of the POSIX shell: between single quotes, each "'"
// written '\''.
std::string StrShellQuote(std::string_view sv);
// The same word appended to *pstr: no string of its own per word where
// many are written one after the other (a script's lines).
void StrAppendShellQuoted(std::string* pstr, std::string_view sv);
// The inside of such a word, without its outer quotes. Each character of
// svOutside (a "{" for bash's brace scans) stands outside the quotes too,
// behind a backslash: '\{'.
std::string StrShellSingleEscaped(std::string_view sv, std::string_view svOutside = "");

// ------------------------------------------------------------ file specs
// Directory, "/", name and extension into one specification; doubled "/"
// collapse. A null or empty name builds nothing and returns szTempFile as it
// is. pszDest null: builds into szTempFile (valid until the next call). A
// null directory adds nothing; an empty one gives "/" (the root). There are
// no drives: pszDrive is ignored, and "::" stays (names like "File::Spec").
PSZ StrMakeFileSpec(PSZ pszDest, PCSZ pszFileName, PCSZ pszExtension, PCSZ pszDir,
                    PCSZ pszDrive);
// The same, returned whole (empty for an empty name).
std::string StrMakeFileSpec(PCSZ pszFileName, PCSZ pszExtension, PCSZ pszDir);

// ------------------------------------------------------------ numbers
// A number with "," between groups of three digits: 1234567 -> "1,234,567",
// -1234 -> "-1,234". 64-bit: sizes exceed 2^31 on Linux.
class StrNumComma {
 public:
  explicit StrNumComma(long long lNumber);
  operator const char*() const { return pszDest; }
  const char* c_str() const { return pszDest; }
  std::string str() const { return pszDest; }

 private:
  char pszDest[80];
};

// ------------------------------------------------------------ console
constexpr ULONG YN_YES = 0x0001;
constexpr ULONG YN_NO = 0x0002;
constexpr ULONG YN_ALL = 0x0004;
constexpr ULONG YN_QUIT = 0x0008;
constexpr ULONG YN_EXITONQUIT = 0x0010;
constexpr ULONG YN_ERASE = 0x0100;
constexpr ULONG YN_CLEARSCREEN = 0x0200;
constexpr ULONG YN_TERSE = 0x0400;
constexpr ULONG YN_NEWLINE = 0x0800;
// The end of input before an answer returns YN_NO_ANSWER, once the message is
// out, instead of ending the process: the caller ends the run.
constexpr ULONG YN_RETURNNOANSWER = 0x1000;
constexpr long YN_NO_ANSWER = -2;
constexpr ULONG SS_PAGED = 0x8000;

// Questions longer than this many characters use the one-letter choices
// (YN_TERSE, decided by the caller).
constexpr size_t YN_TERSE_ABOVE = 72;

// Writes text of the dialogue (a question, the key that answered it, a
// prompt) where the user sees it: to standard output when that is a
// terminal; else to the controlling terminal (/dev/tty), and without one to
// standard error, so that redirected output (a saved script, a command's
// results) never holds a question. Everything written before is flushed
// first, and the text itself at once.
void StrSayToUser(std::string_view sv);

// Asks pszPrompt with the offered choices ("Q [yes/no/all/quit] ", or
// "Q [y/n/a/q] " with YN_TERSE; all of the dialogue through StrSayToUser)
// and reads keys until one answers: from the
// terminal (/dev/tty, no Return needed), else as StrSetKeysFromStdin says.
// "y", "n", "a", "q" answer in either case, Return takes ulDefault; any other
// key is no answer and is read past. The answering key is echoed when
// printable. 1 for "y" or "a" ("a" also answers every later question
// offering no, which then returns 1 without asking), 0 for "n", ulDefault
// for Return, -1 for "q" even when quit is not offered (with YN_EXITONQUIT:
// the clean-ups run and the process exits with status 0 through exit(), so
// atexit handlers run). When the input ends before an answer (standard input
// at its end, the terminal closed, or no input allowed) the question line is
// ended, "xq: no answer could be read: WHY" goes to standard error and the
// process exits with status 1 the same way, unless fOptions hold
// YN_RETURNNOANSWER: then YN_NO_ANSWER is returned.
// pszPrompt is written as given: pass outside text (names, command lines)
// through StrShowable first.
long StrYesNo(PCSZ pszPrompt, ULONG fOptions, ULONG ulDefault);

// Shows pszPrompt, " [Return = VALUE ]" when strData holds a value, and ": "
// (prompt and value with control characters escaped; StrSayToUser); reads one line from
// standard input through C stdio, or from the terminal after
// StrSetLinesFromStdin(FALSE) (any length; the line end and one CR before it
// dropped). A non-empty line replaces strData; an empty line or the end of
// input keeps it. fOptions has no effect. Returns strData.
std::string& AskLine(PCSZ pszPrompt, std::string& strData, ULONG fOptions);

// Writes the lines of pszBigString (LF-separated) to osOutput, each cut to 76
// characters counting its LF. Lines beginning with "?" are never written; with
// SS_PAGED they force a page break asking their text, and a "More" question
// (StrYesNo with ulOptions | YN_YES | YN_NO, default 1) follows every page of
// ulLineBreak lines (the first page ulLineBreak - ulCount). 0 when a page
// break was answered no or quit, else 1.
long StrShowString(PCSZ pszBigString, ULONG ulOptions, ULONG ulCount, ULONG ulLineBreak,
                   std::ostream& osOutput);

// Reads one line of any length from pfile: false at the end of input. The
// line end goes, and one CR before it, as the text-mode reads of the original
// system dropped it; a last line without a line end comes whole.
bool StrReadLine(FILE* pfile, std::string& strLine);
// The same rule for a line read otherwise: its LF and one CR before that.
void StrChopLineEnd(std::string& strLine);

// ESC "[H" ESC "[2J" to standard output when it is a terminal.
void ClearScreen();

// Where one-key answers come from when there is no terminal (no /dev/tty):
// TRUE (the default) reads one line from standard input whose first
// character is the key (an empty line: Return); FALSE (standard-input mode:
// standard input holds the items) reads nothing and counts as the end of
// input.
void StrSetKeysFromStdin(BOOL f);

// Where AskLine reads its lines: TRUE (the default) standard input; FALSE
// the controlling terminal (standard-input mode: standard input holds the
// items, and an item must never become an answer, which is command text).
// Without a terminal every line then counts as the end of input.
void StrSetLinesFromStdin(BOOL f);

// One dialogue with the user: where its one-key answers and its lines come
// from (StrSetKeysFromStdin, StrSetLinesFromStdin) and the sticky "all".
// A program that owns its dialogue makes one; StrYesNo, AskLine and the
// setters above work on the process's own.
class StrDialogue {
 public:
  void SetKeysFromStdin(BOOL f) { fKeysFromStdin_ = f; }
  void SetLinesFromStdin(BOOL f) { fLinesFromStdin_ = f; }
  // As StrYesNo.
  long YesNo(PCSZ pszPrompt, ULONG fOptions, ULONG ulDefault);
  // As AskLine.
  std::string& AskLine(PCSZ pszPrompt, std::string& strData, ULONG fOptions);
  // Forgets an "all" answer.
  void ResetAll() { fAll_ = false; }

 private:
  bool fAll_ = false;
  BOOL fKeysFromStdin_ = TRUE;
  BOOL fLinesFromStdin_ = TRUE;
};

// The text with control characters shown escaped ("\n", "\r", "\t", "\033",
// "\177" ...), for everything a question, echo line, trace or prompt shows of
// outside text. Bytes from 0x80 up are kept (UTF-8 names).
std::string StrShowable(std::string_view sv);

// For tests: forget an "all" answer.
void StrResetLastAnswer();

#endif
