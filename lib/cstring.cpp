// The string editors. The console dialogue is in cstring_console.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"

namespace {

// Edits, copies and takes apart text, partly in caller-owned character buffers and partly in
// std::string. Most buffer forms that can change a text's length build the result in a std::string
// through their string overload or directly, then hand it to CopyOut, which writes it with its
// terminator and checks no size. StrReplaceInSitu, StrFill and the plain copies work on the buffer
// itself. Path building ends in StrSqueeze to collapse doubled slashes, and both KeyValFetch forms
// share FindKeyValue. The one piece of state kept between calls is szTempFile.
bool IsNullOrEmpty(PCSZ psz) { return psz == nullptr || *psz == '\0'; }

// Copies a result built in a std::string into a caller's buffer.
PSZ CopyOut(PSZ pszDest, const std::string& str) {
  std::memcpy(pszDest, str.c_str(), str.size() + 1);
  return pszDest;
}

}  // namespace

// ------------------------------------------------------------ in-place edits

ULONG StrReplaceInSitu(PSZ pszSource, PCSZ pszReplace, PCSZ pszWith) {
  if (IsNullOrEmpty(pszSource) || IsNullOrEmpty(pszReplace) || pszWith == nullptr) return 0;
  size_t cbReplace = std::strlen(pszReplace);
  size_t cbWith = std::strlen(pszWith);
  ULONG ulCount = 0;
  PSZ p = std::strstr(pszSource, pszReplace);
  while (p) {
    ++ulCount;
    PSZ pRest = p + cbReplace;
    // The tail moves before the new text goes in, since a longer pszWith would otherwise overwrite
    // its first characters. The two ranges overlap, hence memmove, and the + 1 carries the
    // terminator along. The buffer must have room for the growth of each replacement.
    std::memmove(p + cbWith, pRest, std::strlen(pRest) + 1);
    std::memcpy(p, pszWith, cbWith);
    p = std::strstr(p + cbWith, pszReplace);
  }
  return ulCount;
}

ULONG StrReplaceInSitu(std::string& strSource, std::string_view svReplace,
                       std::string_view svWith) {
  if (strSource.empty() || svReplace.empty()) return 0;
  ULONG ulCount = 0;
  size_t pos = strSource.find(svReplace);
  while (pos != std::string::npos) {
    ++ulCount;
    strSource.replace(pos, svReplace.size(), svWith);
    pos = strSource.find(svReplace, pos + svWith.size());
  }
  return ulCount;
}

ULONG ChrReplaceInSitu(PSZ pszSource, char cReplace, char cWith) {
  ULONG ulCount = 0;
  // The test comes after the step forward, so a cWith of zero does not end the scan: replacing ","
  // by zero in "a,b,c" cuts it into three strings and returns 2.
  for (PSZ p = pszSource; p && *p; ++p) {
    if (*p == cReplace) {
      *p = cWith;
      ++ulCount;
    }
  }
  return ulCount;
}

ULONG ChrReplaceInSitu(std::string& strSource, char cReplace, char cWith) {
  ULONG ulCount = 0;
  for (char& c : strSource) {
    if (c == cReplace) {
      c = cWith;
      ++ulCount;
    }
  }
  return ulCount;
}

std::string& StrSqueeze(std::string& strSource, std::string_view svWeed) {
  if (svWeed.empty()) return strSource;
  // An erase can complete an occurrence that starts before pos. With the weed "aab", "aaabb"
  // matches at 1; erasing there gives "aabb", which matches at 0, so the search has to back up.
  size_t pos = strSource.find(svWeed);
  while (pos != std::string::npos) {
    strSource.erase(pos, 1);
    // Removing one character can only make a new occurrence among the
    // windows that covered it; everything before them was already clean.
    size_t posFrom = pos >= svWeed.size() - 1 ? pos - (svWeed.size() - 1) : 0;
    pos = strSource.find(svWeed, posFrom);
  }
  return strSource;
}

PSZ StrSqueeze(PSZ pszSource, PCSZ pszWeed) {
  if (pszSource == nullptr || IsNullOrEmpty(pszWeed)) return pszSource;
  std::string str = pszSource;
  // Squeezing only removes characters, so the result fits the buffer it came from.
  return CopyOut(pszSource, StrSqueeze(str, pszWeed));
}

PSZ StrLastChar(PSZ pszString) {
  size_t cb = std::strlen(pszString);
  return cb ? pszString + cb - 1 : pszString;
}

PCSZ StrLastChar(PCSZ pszString) { return StrLastChar(const_cast<PSZ>(pszString)); }

PSZ StrReverse(PSZ pszString) {
  std::reverse(pszString, pszString + std::strlen(pszString));
  return pszString;
}

std::string& StrUpperInSitu(std::string& str) {
  for (char& c : str) c = ChrUpperAscii(c);
  return str;
}

// ------------------------------------------------------------ copies

PSZ StrTCpy(PSZ pszDest, PCSZ pszSrc, UINT uiCount) {
  if (uiCount == 0) return pszDest;
  // strnlen stops at the limit, so pszSrc needs no terminator within the first uiCount - 1
  // characters. A null pszSrc counts as empty.
  size_t cb = pszSrc ? strnlen(pszSrc, uiCount - 1) : 0;
  if (cb) std::memmove(pszDest, pszSrc, cb);
  pszDest[cb] = '\0';
  return pszDest;
}

PSZ StrCopy(PSZ Dest, PCSZ Source) {
  // The length is taken before anything moves and memmove allows overlap, so a text can be shifted
  // within its own buffer.
  std::memmove(Dest, Source, std::strlen(Source) + 1);
  return Dest;
}

PSZ StrCopy(PSZ Dest, PCSZ Source, long Count) {
  // A negative Count must be caught before the cast, which would turn it into a huge length.
  size_t cb = Count > 0 ? strnlen(Source, static_cast<size_t>(Count)) : 0;
  std::memmove(Dest, Source, cb);
  Dest[cb] = '\0';
  return Dest;
}

PSZ NewStrDup(PCSZ oldStr) {
  if (oldStr == nullptr) return nullptr;
  size_t cb = std::strlen(oldStr) + 1;
  PSZ pszNew = new char[cb];
  std::memcpy(pszNew, oldStr, cb);
  return pszNew;
}

std::string StrJoinDirFile(PCSZ pszDir, PCSZ pszFile) {
  std::string str;
  if (!IsNullOrEmpty(pszDir)) {
    str = pszDir;
    str += '/';
  }
  if (pszFile) str += pszFile;
  // The squeeze covers the whole path, including slashes the parts brought along: "/usr/" and
  // "/bin" join as "/usr///bin" and come out as "/usr/bin".
  return StrSqueeze(str, "//");
}

PSZ StrJoinDirFile(PCSZ pszDir, PCSZ pszFile, PSZ pszDest) {
  return CopyOut(pszDest, StrJoinDirFile(pszDir, pszFile));
}

PSZ StrInsert(PCSZ pszSource, PCSZ pszInsertPoint, PCSZ pszInsertee, PSZ pszDest) {
  // A pszInsertPoint before pszSource would make the difference negative and the cast length huge.
  // The result is complete before CopyOut writes, so pszDest may be pszSource.
  std::string str(pszSource, static_cast<size_t>(pszInsertPoint - pszSource));
  str += pszInsertee ? pszInsertee : "";
  str += pszInsertPoint;
  return CopyOut(pszDest, str);
}

PSZ StrFill(PSZ pszDest, PCSZ pszFill, ULONG ulLength) {
  if (ulLength == 0) return pszDest;
  size_t cbFill = std::strlen(pszFill);
  // This lays down the first copy of the fill, which the loop below reads from. For "abc" and 7
  // the loop goes on from index 3 and gives "abcabca", so pszDest needs ulLength + 1 bytes.
  StrTCpy(pszDest, pszFill, ulLength);
  if (cbFill == 0 || ulLength <= cbFill) return pszDest;
  // Each character repeats the one a fill length before it.
  for (size_t i = cbFill; i < ulLength; ++i) pszDest[i] = pszDest[i - cbFill];
  pszDest[ulLength] = '\0';
  return pszDest;
}

long ReplaceOne(PCSZ source, PCSZ replacee, PCSZ replaceor, PSZ dest) {
  PCSZ p = std::strstr(source, replacee);
  if (p == nullptr) {
    StrCopy(dest, source);
    return 0;
  }
  // An empty replacee is found at the very start, so replaceor then goes in front of the whole
  // text and the result is 1.
  std::string str(source, static_cast<size_t>(p - source));
  str += replaceor;
  str += p + std::strlen(replacee);
  CopyOut(dest, str);
  return 1;
}

std::string Replace(std::string_view source, std::string_view replacee,
                    std::string_view replaceor) {
  // Every step searches from the start, so a replaceor holding the replacee
  // would never end without the cap.
  constexpr int MAX_REPLACEMENTS = 201;
  std::string str(source);
  // Unlike StrReplaceInSitu, this searches inserted text again: "aaa" with "aa" -> "a" ends as
  // "a", not "aa". An empty replacee matches at 0 in every round and puts 201 copies of replaceor
  // in front.
  for (int i = 0; i < MAX_REPLACEMENTS; ++i) {
    size_t pos = str.find(replacee);
    if (pos == std::string::npos) break;
    str.replace(pos, replacee.size(), replaceor);
  }
  return str;
}

PSZ Replace(PCSZ source, PCSZ replacee, PCSZ replaceor, PSZ dest) {
  // dest must hold the text after all rounds: "a" with "a" -> "aa" grows to 202 characters and a
  // terminator.
  return CopyOut(dest, Replace(std::string_view(source), replacee, replaceor));
}

PCSZ StrBreakPoint(PCSZ pStr, int iWidth) {
  if (IsNullOrEmpty(pStr)) return nullptr;
  size_t cb = std::strlen(pStr);
  if (iWidth < 0) iWidth = 0;
  size_t posWidth = static_cast<size_t>(iWidth);
  if (cb <= posWidth) return pStr + cb - 1;
  // The search starts at the position just behind the line, because a blank there leaves exactly
  // iWidth characters before it. "hello world" breaks at 5 for widths 8 and 5, and hard at 3 for
  // width 3.
  size_t pos = posWidth;
  while (pos > 0 && pStr[pos] != ' ') --pos;
  // Reaching the start means no blank to break at: a hard break.
  return pos == 0 ? pStr + posWidth : pStr + pos;
}

PSZ StrBreakPoint(PSZ pStr, int iWidth) {
  // Without the cast to PCSZ this overload would call itself without end.
  return const_cast<PSZ>(StrBreakPoint(static_cast<PCSZ>(pStr), iWidth));
}

FDATE StrToFileDate(PCSZ DateStr) {
  // sscanf leaves fields it does not reach alone, so these are the defaults. The 80 makes a
  // missing year come out as 0 after the subtraction below; "12/31/95" gives month 12, day 31,
  // year 15.
  unsigned uMonth = 0, uDay = 0, uYear = 80;
  std::sscanf(DateStr, "%u%*[/-,.]%u%*[/-,.]%u", &uMonth, &uDay, &uYear);
  FDATE fd{};
  fd.day = static_cast<USHORT>(uDay & 0x1F);
  fd.month = static_cast<USHORT>(uMonth & 0x0F);
  fd.year = static_cast<USHORT>((uYear - 80) & 0x7F);
  return fd;
}

namespace {

[[noreturn]] void AssertFailed(const char* pszCondition) {
  ProcFlushOutput();
  std::fprintf(stderr, "Assertion failed: %s\n", pszCondition);
  // abort runs no atexit handlers and no destructors, so the clean-ups have to be called before
  // it.
  ErrRunCleanups();
  std::abort();
}

// The word behind the key's operator, following the key's first occurrence:
// anything up to the first operator character (at least one character),
// the run of operator characters, white space, then the word. False when the
// key does not occur; an empty svWord when no word could be read behind it.
bool FindKeyValue(PCSZ pszKey, PCSZ pszArena, std::string_view& svWord) {
  PCSZ p = std::strstr(pszArena, pszKey);
  if (p == nullptr) return false;
  svWord = {};
  static const char szOperators[] = "><!}{=";
  // The scan starts at the key itself, not behind it. For "size" in "max size >= 100 kb" the lead
  // is "size " (5), the operators are ">=" (2), and the word is "100". A key that begins with an
  // operator character has no lead and yields no word.
  size_t cbLead = std::strcspn(p, szOperators);
  if (cbLead == 0) return true;
  p += cbLead;
  size_t cbOperators = std::strspn(p, szOperators);
  if (cbOperators == 0) return true;
  p += cbOperators;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  size_t cbWord = std::strcspn(p, " \t\n\v\f\r");
  // The view points into pszArena, so callers copy it out. Only white space ends the word: "a" in
  // "a=b=c" gives "b=c".
  svWord = std::string_view(p, cbWord);
  return true;
}

}  // namespace

PSZ KeyValFetch(PCSZ pszKey, PCSZ pszArena, PSZ pszValue, size_t cbValue) {
  if (pszValue == nullptr) AssertFailed("pszValue != NULL");
  if (pszArena == nullptr) AssertFailed("pszArena != NULL");
  if (pszKey == nullptr) AssertFailed("pszKey != NULL");
  std::string_view svWord;
  if (!FindKeyValue(pszKey, pszArena, svWord)) return nullptr;
  // With cbValue 0 there is no room even for the terminator.
  if (svWord.empty() || cbValue == 0) return pszValue;
  // One byte is kept for the terminator: "100" with cbValue 3 becomes "10".
  size_t cb = std::min(svWord.size(), cbValue - 1);
  std::memcpy(pszValue, svWord.data(), cb);
  pszValue[cb] = '\0';
  return pszValue;
}

bool KeyValFetch(PCSZ pszKey, PCSZ pszArena, std::string& strValue) {
  if (pszArena == nullptr) AssertFailed("pszArena != NULL");
  if (pszKey == nullptr) AssertFailed("pszKey != NULL");
  std::string_view svWord;
  if (!FindKeyValue(pszKey, pszArena, svWord)) return false;
  if (!svWord.empty()) strValue = svWord;
  return true;
}

// ------------------------------------------------------------ file specs

namespace {
// Where StrMakeFileSpec builds when it is given no destination. It grows
// with the path: paths on Linux are not bounded by 260 characters.
std::string szTempFile;
}  // namespace

std::string StrMakeFileSpec(PCSZ pszFileName, PCSZ pszExtension, PCSZ pszDir) {
  if (IsNullOrEmpty(pszFileName)) return {};
  std::string str;
  if (pszDir) {
    str = pszDir;
    str += '/';
  }
  str += pszFileName;
  if (!IsNullOrEmpty(pszExtension)) {
    str += '.';
    str += pszExtension;
  }
  return StrSqueeze(str, "//");
}

PSZ StrMakeFileSpec(PSZ pszDest, PCSZ pszFileName, PCSZ pszExtension, PCSZ pszDir, PCSZ) {
  // This returns what an earlier call left in szTempFile, even when pszDest is given.
  if (IsNullOrEmpty(pszFileName)) return szTempFile.data();
  std::string str = StrMakeFileSpec(pszFileName, pszExtension, pszDir);
  if (pszDest) return CopyOut(pszDest, str);
  // The new path is complete before the old one goes, so the arguments may point into szTempFile.
  // Pointers returned earlier must not be used after this. All callers in the process share this
  // one string, without a lock.
  szTempFile = std::move(str);
  return szTempFile.data();
}

// ------------------------------------------------------------ numbers

StrNumComma::StrNumComma(long long lNumber) {
  // Working on the printed digits avoids negating the number, which would overflow for the
  // smallest long long.
  std::string strDigits = std::to_string(lNumber);
  size_t posFirst = strDigits[0] == '-' ? 1 : 0;
  std::string str = strDigits.substr(0, posFirst);
  size_t cDigits = strDigits.size() - posFirst;
  for (size_t i = 0; i < cDigits; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: in -1234, before the
    // 2. The test for i > 0 keeps 123456 from starting with one.
    if (i > 0 && (cDigits - i) % 3 == 0) str += ',';
    str += strDigits[posFirst + i];
  }
  // At most 20 digits, 6 commas and a sign: always fits.
  std::memcpy(pszDest, str.c_str(), str.size() + 1);
}

// ------------------------------------------------------------ shell words

std::string StrShellSingleEscaped(std::string_view sv, std::string_view svOutside) {
  std::string str;
  str.reserve(sv.size());
  for (char c : sv) {
    if (c == '\'' || svOutside.find(c) != std::string_view::npos) {
      // This closes the surrounding quotes, writes the character behind a backslash and opens them
      // again. The result is only valid between single quotes supplied by the caller.
      str += "'\\";
      str += c;
      str += '\'';
    } else {
      str += c;
    }
  }
  return str;
}

std::string StrShellQuote(std::string_view sv) {
  std::string str;
  str.reserve(sv.size() + 2);
  StrAppendShellQuoted(&str, sv);
  return str;
}

void StrAppendShellQuoted(std::string* pstr, std::string_view sv) {
  // sv must not view *pstr itself, as appending may move that string's storage. An empty sv still
  // gives a word, the two quotes.
  pstr->push_back('\'');
  // Runs between quotes go in whole: most values hold no quote at all.
  for (size_t iQuote; (iQuote = sv.find('\'')) != std::string_view::npos;
       sv.remove_prefix(iQuote + 1)) {
    pstr->append(sv.substr(0, iQuote));
    pstr->append("'\\''");
  }
  pstr->append(sv);
  pstr->push_back('\'');
}

// ------------------------------------------------------------ lines

void StrChopLineEnd(std::string& strLine) {
  // A CR goes only together with an LF: "abc\r" stays as it is, and "abc\r\r\n" keeps one CR.
  if (strLine.empty() || strLine.back() != '\n') return;
  strLine.pop_back();
  if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
}

bool StrReadLine(FILE* pfile, std::string& strLine) {
  char* pszLine = nullptr;
  size_t cbAlloc = 0;
  const ssize_t cb = getline(&pszLine, &cbAlloc, pfile);
  if (cb < 0) {
    // getline may have allocated the buffer even when it fails, so it is freed on this path too.
    // strLine keeps its old content.
    std::free(pszLine);
    return false;
  }
  // Assigning by count keeps zero bytes inside the line.
  strLine.assign(pszLine, static_cast<size_t>(cb));
  std::free(pszLine);
  StrChopLineEnd(strLine);
  return true;
}
