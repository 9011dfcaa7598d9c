// The library's public surface, used by programs other than xq as well.
//
// The directory walker, the change of directory by path, and the banner
// with its system version check.
#ifndef XQ_LIB_CMISC_H
#define XQ_LIB_CMISC_H

#include "platform/os2.h"

// Walker option bits.
// After a directory's entries, walk each of its subdirectories with the same
// name part.
constexpr ULONG FF_SUBDIRS = 0x0001;
// Make a specification's directory current while its entries are handed
// over; the callback then gets the empty prefix.
constexpr ULONG FF_CHANGEDIR = 0x0002;
// After the last entry of each directory handed over, call the callback once
// more with a null entry, while that directory is still current: the end of
// a group of its entries (its subdirectories come after).
constexpr ULONG FF_ENDOFDIR = 0x0004;
// The callback will want the data (DosQueryFindInfo) of most entries it is
// handed, and nothing changes a directory while its entries are handed
// over: the walk may look at them many at a time, ahead of the hand-over.
constexpr ULONG FF_LOOKAHEAD = 0x0008;
// One line "ForEachFile: SPEC" on standard output per specification walked.
constexpr ULONG FF_TRACE = 0x1000;

// A callback's result that ends the whole walk where it stands: no further
// entry, end of directory, subdirectory or trace line; under FF_CHANGEDIR
// every level still returns to the directory it started from. Outside the
// errno range, so never taken for a failure.
constexpr APIRET FF_ENDWALK = 0x1FF;

// The walker's callback: the found entry (the walker's record, valid during
// the call only; DosQueryFindInfo fills its data), the prefix that leads from
// the current directory to it (empty, or a directory part ending in "/"),
// and the caller's pData. Nonzero ends the entries of this directory;
// FF_ENDWALK ends the whole walk.
typedef APIRET (*SCANFUNC)(PFILEFINDBUF3 pFileData, PCSZ pszDirectory, PVOID pData);

// The walker's report of a directory it could not read or enter: the
// directory's path from where the walk started (without a final "/"; "."
// for the current directory), the error, and the caller's pData.
typedef void (*SCANERRFUNC)(PCSZ pszDirectory, APIRET rc, PVOID pData);

// Hands every entry of the specification's directory that fits its name
// part and flAttribute to pFunc; with FF_SUBDIRS then walks every
// subdirectory (never a linked one; a hidden one, a name beginning with
// ".", only when flAttribute holds FILE_HIDDEN) with the same name part,
// depth first. Entries, subdirectories among them, come in byte order of
// their names. An empty name part finds every entry ("*.*"). A directory
// part typed by the user is followed as given.
// Under FF_CHANGEDIR each directory is made current while its entries are
// handed over and its subdirectories walked, and each level returns to the
// directory it started from by descriptor; a directory that cannot be made
// current hands over none of its entries and walks none of its
// subdirectories. A return that fails ends the run through ExitIfError:
// commands must never run in the wrong place.
// A directory that cannot be read (the specification's own or a
// subdirectory) or made current goes to pfnError when one is given, and the
// walk goes on; a directory in which nothing fits is no error.
// Each directory is read once, whole, before its first entry is handed
// over; memory grows with the depth (one path text for the whole walk) and
// the largest directory only.
// Returns the last status: the callback's nonzero result, or the status of
// the search step that ended the last loop (ERROR_NO_MORE_FILES after a
// complete walk, or the error of a directory that could not be read).
APIRET ForEachFile(SCANFUNC pFunc, PCSZ pszFullSpec, ULONG flAttribute, ULONG fOptions,
                   PVOID pData, SCANERRFUNC pfnError = nullptr);

// Makes the path's directory current (one trailing "/" is ignored; there are
// no drives). The result of the change is not examined: always TRUE.
BOOL chDriveDir(PCSZ pszFullSpec);

// The 7-line banner on standard output (the program name with the build
// date and the maker, the description, a notice, three empty lines and one
// more); then the system version check. Returns 7, the lines printed; or -1
// when the check fails, after a notice of the versions it works on: the
// caller then ends the run with status -1 (255). pszTime is not shown.
int PublicDomainLogo(PCSZ pszProgramName, PCSZ pszDescription, PCSZ pszDate, PCSZ pszTime);

// TRUE when the system version (major << 16 | minor) lies within ulLow to
// ulHigh, or when the system cannot tell it (always so on Linux).
BOOL ValidDosVersion(ULONG ulLow, ULONG ulHigh);

#endif
