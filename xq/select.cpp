#include "xq/select.h"

#include <string>

#include "lib/cstring.h"
#include "lib/ctime.h"
#include "xq/regex.h"

namespace {

// Attribute bits that the directory listing gives without a stat.
constexpr ULONG kListingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

bool IsDirectory(const FILEFINDBUF3& entry) { return (entry.attrFile & FILE_DIRECTORY) != 0; }

// Whether any criterion reads what only a stat gives: time stamps, sizes,
// the read-only bit. "a=" compares the whole attribute word, so it always
// does.
bool NeedsInfo(const RunSettings& s) {
  return s.Less.fdateLastWrite || s.Less.fdateCreation || s.Less.fdateLastAccess ||
         s.Greater.fdateLastWrite || s.Greater.fdateCreation || s.Greater.fdateLastAccess ||
         s.Equal.fSizeSet || s.Less.fSizeSet || s.Greater.fSizeSet || s.Equal.attrFile ||
         ((s.NotEqual.attrFile | s.Contains.attrFile) & ~kListingAttributes);
}

// The three stamps, in the order their limits are tested. They are compared
// to the second: a limit of 16:27:29 holds a file written at 16:27:29.
struct Stamp {
  time_t FILEDATA::*limit;
  time_t FILEFINDBUF3::*stamp;
};
constexpr Stamp kStamps[] = {
    {&FILEDATA::fdateLastWrite, &FILEFINDBUF3::tLastWrite},
    {&FILEDATA::fdateCreation, &FILEFINDBUF3::tCreation},
    {&FILEDATA::fdateLastAccess, &FILEFINDBUF3::tLastAccess},
};

// A field of 0 sets no limit; -1 is a limit like any other. An upper limit
// fails when the stamp is later, a lower one when it is earlier; a stamp that
// does not convert counts as -1, so it passes upper limits and fails lower
// ones.
bool DatesSelected(const FILEFINDBUF3& entry, const SelectionCriteria& c) {
  for (const Stamp& s : kStamps) {
    const time_t tLimit = c.Less.*s.limit;
    if (tLimit && TimeStampCompare(tLimit, entry.*s.stamp) < 0) return false;
  }
  for (const Stamp& s : kStamps) {
    const time_t tLimit = c.Greater.*s.limit;
    if (tLimit && TimeStampCompare(tLimit, entry.*s.stamp) > 0) return false;
  }
  return true;
}

bool SizesSelected(const FILEFINDBUF3& entry, const SelectionCriteria& c) {
  if (c.Equal.fSizeSet && entry.cbFile != c.Equal.cbFile) return false;
  if (c.Less.fSizeSet && entry.cbFile > c.Less.cbFile) return false;
  if (c.Greater.fSizeSet && entry.cbFile < c.Greater.cbFile) return false;
  return true;
}

bool AttributesSelected(const FILEFINDBUF3& entry, const SelectionCriteria& c) {
  if (c.Equal.attrFile && entry.attrFile != c.Equal.attrFile) return false;
  if (c.NotEqual.attrFile && (entry.attrFile & c.NotEqual.attrFile)) return false;
  if (c.Contains.attrFile && !(entry.attrFile & c.Contains.attrFile)) return false;
  return true;
}

// Exclusions first, in the order given; then the specification's pattern.
bool NameSelected(const FILEFINDBUF3& entry, const SelectionCriteria& c, PREGEX pRegex) {
  if (!pRegex) return true;
  static std::string strSubject;  // one thread; keeps its storage between entries
  RegexSubjectOf(entry.achName, strSubject);
  for (const CompiledRegex& exclusion : c.ExRegex) {
    if (RegexMatchSubject(exclusion.get(), strSubject)) return false;
  }
  return RegexMatchSubject(pRegex, strSubject) != FALSE;
}

}  // namespace

ULONG SetSearchAttr(PFILEDATA data, PCSZ attrstr, BOOL Not) {
  static const struct {
    char cLetter;
    ULONG ulBit;
  } kLetters[] = {{'A', FILE_ARCHIVED}, {'R', FILE_READONLY}, {'H', FILE_HIDDEN}, {'S', FILE_SYSTEM}};
  // The whole text counts, however long: the old 11-character cut-off only
  // dropped letters the user typed.
  ULONG ulBits = 0;
  for (PCSZ p = attrstr ? attrstr : ""; *p; ++p) {
    const char c = ChrUpperAscii(*p);
    for (const auto& letter : kLetters) {
      if (c == letter.cLetter) ulBits |= letter.ulBit;
    }
  }
  if (Not) {
    data->attrFile &= ~ulBits;
  } else {
    data->attrFile |= ulBits;
  }
  return data->attrFile;
}

SelectionCriteria::SelectionCriteria(const RunSettings& settings)
    : DirsOnly(settings.DirsOnly),
      Equal(settings.Equal),
      Less(settings.Less),
      Greater(settings.Greater),
      NotEqual(settings.NotEqual),
      Contains(settings.Contains),
      ExRegex(settings.ExRegex),
      fNeedsInfo(NeedsInfo(settings)) {}

BOOL Candidate(PFILEFINDBUF3 pFileData, const SelectionCriteria& c, PREGEX pRegex) {
  const FILEFINDBUF3& entry = *pFileData;
  if (IsDirectory(entry) && !c.DirsOnly) return FALSE;
  if (c.DirsOnly && !IsDirectory(entry)) return FALSE;
  // Hidden entries (names beginning with ".") arrive only when "a+H" asked
  // the search for them; "." and ".." never do.

  if (!c.fNeedsInfo) {
    return AttributesSelected(entry, c) && NameSelected(entry, c, pRegex) ? TRUE : FALSE;
  }
  // The name costs no system call: it goes before the stat, so that a walk
  // selecting by name stats only the names that match. The outcome is the
  // same in either order.
  if (!NameSelected(entry, c, pRegex)) return FALSE;
  if (DosQueryFindInfo(pFileData) != NO_ERROR) return FALSE;  // vanished
  return DatesSelected(entry, c) && SizesSelected(entry, c) && AttributesSelected(entry, c) ? TRUE
                                                                                           : FALSE;
}
