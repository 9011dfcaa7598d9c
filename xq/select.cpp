#include "xq/select.h"

#include <string>

#include "lib/ctime.h"
#include "xq/regex.h"

namespace {

// Attribute bits that the directory listing gives without a stat.
constexpr ULONG kListingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

bool IsDirectory(const FILEFINDBUF3& entry) { return (entry.attrFile & FILE_DIRECTORY) != 0; }

// Whether any criterion reads what only a stat gives: time stamps, sizes,
// the read-only bit. "a=" compares the whole attribute word, so it always
// does.
bool NeedsInfo() {
  return Less.fdateLastWrite || Less.fdateCreation || Less.fdateLastAccess ||
         Greater.fdateLastWrite || Greater.fdateCreation || Greater.fdateLastAccess ||
         Equal.cbFile || Less.cbFile || Greater.cbFile || Equal.attrFile ||
         ((NotEqual.attrFile | Contains.attrFile) & ~kListingAttributes);
}

// The three stamps, in the order their limits are tested.
struct Stamp {
  time_t FILEDATA::*limit;
  FDATE FILEFINDBUF3::*date;
  FTIME FILEFINDBUF3::*time;
};
constexpr Stamp kStamps[] = {
    {&FILEDATA::fdateLastWrite, &FILEFINDBUF3::fdateLastWrite, &FILEFINDBUF3::ftimeLastWrite},
    {&FILEDATA::fdateCreation, &FILEFINDBUF3::fdateCreation, &FILEFINDBUF3::ftimeCreation},
    {&FILEDATA::fdateLastAccess, &FILEFINDBUF3::fdateLastAccess, &FILEFINDBUF3::ftimeLastAccess},
};

// A field of 0 sets no limit; -1 is a limit like any other. An upper limit
// fails when the stamp is later, a lower one when it is earlier; a stamp that
// does not convert counts as -1, so it passes upper limits and fails lower
// ones.
bool DatesSelected(const FILEFINDBUF3& entry) {
  for (const Stamp& s : kStamps) {
    const time_t tLimit = Less.*s.limit;
    if (tLimit && TimeTFileTCompare(tLimit, entry.*s.date, entry.*s.time) < 0) return false;
  }
  for (const Stamp& s : kStamps) {
    const time_t tLimit = Greater.*s.limit;
    if (tLimit && TimeTFileTCompare(tLimit, entry.*s.date, entry.*s.time) > 0) return false;
  }
  return true;
}

bool SizesSelected(const FILEFINDBUF3& entry) {
  if (Equal.cbFile && entry.cbFile != Equal.cbFile) return false;
  if (Less.cbFile && entry.cbFile > Less.cbFile) return false;
  if (Greater.cbFile && entry.cbFile < Greater.cbFile) return false;
  return true;
}

bool AttributesSelected(const FILEFINDBUF3& entry) {
  if (Equal.attrFile && entry.attrFile != Equal.attrFile) return false;
  if (NotEqual.attrFile && (entry.attrFile & NotEqual.attrFile)) return false;
  if (Contains.attrFile && !(entry.attrFile & Contains.attrFile)) return false;
  return true;
}

// Exclusions first, in the order given; then the specification's pattern.
bool NameSelected(const FILEFINDBUF3& entry, PREGEX pRegex) {
  if (!pRegex) return true;
  static std::string strSubject;  // one thread; keeps its storage between entries
  RegexSubjectOf(entry.achName, strSubject);
  for (long i = 0; i < ExcludeCount && static_cast<size_t>(i) < ExRegex.size(); ++i) {
    if (RegexMatchSubject(&ExRegex[i], strSubject)) return false;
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
    const char c = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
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

BOOL Candidate(PFILEFINDBUF3 pFileData, PREGEX pRegex) {
  const FILEFINDBUF3& entry = *pFileData;
  if (IsDirectory(entry) && !DirsOnly) return FALSE;
  if (DirsOnly && !IsDirectory(entry)) return FALSE;
  if (entry.achName[0] == '.') return FALSE;

  if (!NeedsInfo()) {
    return AttributesSelected(entry) && NameSelected(entry, pRegex) ? TRUE : FALSE;
  }
  // The name costs no system call: it goes before the stat, so that a walk
  // selecting by name stats only the names that match. The outcome is the
  // same in either order.
  if (!NameSelected(entry, pRegex)) return FALSE;
  if (DosQueryFindInfo(pFileData) != NO_ERROR) return FALSE;  // vanished
  return DatesSelected(entry) && SizesSelected(entry) && AttributesSelected(entry) ? TRUE : FALSE;
}
