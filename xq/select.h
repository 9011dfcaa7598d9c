// The selection test: which directory entries are worked.
#ifndef XQ_SELECT_H
#define XQ_SELECT_H

#include "platform/os2.h"
#include "xq/settings.h"

// Sets (Not FALSE) or clears (Not TRUE) the attribute bits named by the
// letters of attrstr in data->attrFile: "A" archived, "R" read-only, "H"
// hidden, "S" system, in either case, anywhere in the text, any number of
// times; every other character is ignored. Returns the new data->attrFile.
ULONG SetSearchAttr(PFILEDATA data, PCSZ attrstr, BOOL Not);

// The selection criteria of a run, taken from its settings once: the kind
// of entry, the FILEDATA records, the exclusions, and whether any criterion
// needs what only a stat gives.
struct SelectionCriteria {
  explicit SelectionCriteria(const RunSettings& settings);

  BOOL DirsOnly;
  FILEDATA Equal, Less, Greater, NotEqual, Contains;
  const std::vector<CompiledRegex>& ExRegex;  // the settings' exclusions
  bool fNeedsInfo;
};

// TRUE when the entry is to be worked under the criteria. pRegex is the
// compiled pattern of the specification being walked in expression mode, or
// null: then neither the exclusions nor a name pattern are tested. The entry
// is stat'ed (DosQueryFindInfo) only when a date, size or attribute criterion
// is set; an entry that has vanished by then is rejected. Depends on nothing
// else; prints nothing.
BOOL Candidate(PFILEFINDBUF3 pFileData, const SelectionCriteria& criteria, PREGEX pRegex);

#endif
