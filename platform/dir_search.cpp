// Directory search on Linux: one reading of a directory (getdents64, names
// and entry types only), filtered in memory by a name pattern and a mask.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/stat_batch.h"

namespace {

// Entry flags of a listing.
constexpr uint8_t kKindKnown = 0x01;  // bType is final (from the listing or a stat)
constexpr uint8_t kLink = 0x02;

struct FindEntry {
  // The first 8 bytes of the name, big-endian, zero-padded: most names of a
  // directory differ within them, so sorting rarely reads the names.
  uint64_t ullKey;
  uint32_t offName;  // into FindSearch::strNames; the name is NUL-terminated
  uint8_t cchName;
  uint8_t bType;  // DT_* of the listing, DT_DIR / DT_REG / DT_UNKNOWN once resolved by a stat
  uint8_t fFlags;
};

}  // namespace

struct FindSearch {
  int fd = -1;
  // Which directory this is, for the text of the current directory: a
  // search started in a subdirectory of another knows its parent and its own
  // name there.
  uint64_t idSearch = 0;
  uint64_t idParent = 0;
  std::string strSubdir;
  // All names in one block, so a directory costs a few allocations, not one
  // per entry.
  std::string strNames;
  std::vector<FindEntry> vEntries;
  size_t iNext = 0;

  // The filter of the current pass.
  std::string strPattern;  // lower-cased
  bool fMatchAll = false;
  bool fTrailingDotStar = false;
  // "*" and a text without wildcards ("*.log"): a test of the name's end.
  bool fSuffix = false;
  ULONG flMay = 0;
  ULONG flMust = 0;

  // FIL_STANDARD_AHEAD: the looks at the entries from the one being handed
  // over on, in listing order, a window at a time; vLookEntry holds each
  // look's entry index.
  bool fLookAhead = false;
  std::vector<StatLook> vLooks;
  std::vector<uint32_t> vLookEntry;
  size_t iLook = 0;
};

namespace {

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// "*" any run, "?" one byte, A-Z folded; the pattern is folded already.
bool WildMatch(const char* pat, size_t cchPat, const char* name, size_t cchName) {
  size_t p = 0, n = 0;
  size_t pStar = std::string::npos, nStar = 0;
  while (n < cchName) {
    if (p < cchPat && pat[p] == '*') {
      pStar = p++;
      nStar = n;
    } else if (p < cchPat && (pat[p] == '?' || static_cast<unsigned char>(pat[p]) ==
                                                       Fold(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (pStar != std::string::npos) {
      p = pStar + 1;
      n = ++nStar;
    } else {
      return false;
    }
  }
  while (p < cchPat && pat[p] == '*') ++p;
  return p == cchPat;
}

void SetFilter(FindSearch* ps, PCSZ pszName, ULONG flAttribute) {
  ps->strPattern.clear();
  for (const char* q = pszName; *q; ++q) ps->strPattern += static_cast<char>(Fold(*q));
  const std::string& pat = ps->strPattern;
  ps->fMatchAll = pat == "*" || pat == "*.*";
  ps->fTrailingDotStar = pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0;
  ps->fSuffix = pat.size() >= 2 && pat[0] == '*' && pat.find_first_of("*?", 1) == std::string::npos;
  ps->flMust = (flAttribute >> 8) & 0xFF;
  // A demanded attribute is admitted as well.
  ps->flMay = (flAttribute | ps->flMust) & 0xFF;
  ps->iNext = 0;
  ps->vLooks.clear();
  ps->vLookEntry.clear();
  ps->iLook = 0;
}

bool NameMatches(const FindSearch& s, const char* name, size_t cchName) {
  if (s.fMatchAll) return true;
  const std::string& pat = s.strPattern;
  if (s.fSuffix) {
    const size_t cchTail = pat.size() - 1;
    if (cchName < cchTail) return false;
    const char* tail = name + cchName - cchTail;
    for (size_t i = 0; i < cchTail; ++i)
      if (static_cast<unsigned char>(pat[i + 1]) != Fold(static_cast<unsigned char>(tail[i]))) return false;
    return true;
  }
  if (WildMatch(pat.data(), pat.size(), name, cchName)) return true;
  // "README.*" also finds "README": a trailing ".*" stands for no extension.
  return s.fTrailingDotStar && memchr(name, '.', cchName) == nullptr &&
         WildMatch(pat.data(), pat.size() - 2, name, cchName);
}

ULONG KindAttribute(uint8_t bType) {
  switch (bType) {
    case DT_DIR:
      return FILE_DIRECTORY;
    case DT_REG:
      return 0;
    default:
      return FILE_SYSTEM;
  }
}

uint8_t TypeOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISREG(mode)) return DT_REG;
  return DT_UNKNOWN;  // any other kind: a system entry
}

int StatEntry(int fdDir, const char* name, bool fFollow, struct statx* pstx) {
  int fl = AT_NO_AUTOMOUNT | (fFollow ? 0 : AT_SYMLINK_NOFOLLOW);
  return statx(fdDir, name, fl, STATX_BASIC_STATS | STATX_BTIME, pstx);
}

// The moment a kind of stamp was last converted to local time, and its
// fields (LocalTime).
struct LocalTimeCache {
  bool fKnown = false;
  time_t t = 0;
  bool fOk = false;
  struct tm tm = {};
};

// localtime_r, which looks the moment up in the zone's rules: a third of
// the walk's cost when every entry is stat'ed. The last answer for the same
// kind of stamp is kept, for the same second comes again and again: the
// files of a directory unpacked or checked out together share their stamps.
bool LocalTime(time_t t, LocalTimeCache* pcache, struct tm* ptm) {
  if (!pcache->fKnown || t != pcache->t) {
    pcache->fOk = localtime_r(&t, &pcache->tm) != nullptr;
    pcache->t = t;
    pcache->fKnown = true;
  }
  *ptm = pcache->tm;
  return pcache->fOk;
}

// A stamp in the user's local wall-clock time, packed in 2-second steps and
// to the second in *ptWall; a year the packed form cannot hold gives all-zero
// fields and 0.
void PackStamp(int64_t tSeconds, LocalTimeCache* pcache, FDATE* pdate, FTIME* ptime,
               time_t* ptWall) {
  *pdate = FDATE{};
  *ptime = FTIME{};
  *ptWall = 0;
  time_t t = static_cast<time_t>(tSeconds);
  struct tm tm;
  if (!LocalTime(t, pcache, &tm)) return;
  int iYear = tm.tm_year + 1900;
  if (iYear < 1980 || iYear > 2107) return;
  pdate->year = static_cast<USHORT>(iYear - 1980);
  pdate->month = static_cast<USHORT>(tm.tm_mon + 1);
  pdate->day = static_cast<USHORT>(tm.tm_mday);
  ptime->hours = static_cast<USHORT>(tm.tm_hour);
  ptime->minutes = static_cast<USHORT>(tm.tm_min);
  ptime->twosecs = static_cast<USHORT>(tm.tm_sec / 2);
  // The wall clock's fields read as UTC: the zone's offset at that moment.
  *ptWall = t + tm.tm_gmtoff;
}

// Sizes, stamps and the read-only bit of attrFile from a stat.
void FillInfo(PFILEFINDBUF3 pbuf, const struct statx& stx) {
  // Directories report no size: on Linux theirs is the size of the listing,
  // which no size limit of a selection is about.
  const bool fDir = S_ISDIR(stx.stx_mode);
  pbuf->cbFile = fDir ? 0 : stx.stx_size;
  pbuf->cbFileAlloc = fDir ? 0 : stx.stx_blocks * 512;
  thread_local LocalTimeCache cacheWrite, cacheAccess, cacheCreation;
  PackStamp(stx.stx_mtime.tv_sec, &cacheWrite, &pbuf->fdateLastWrite, &pbuf->ftimeLastWrite,
            &pbuf->tLastWrite);
  if (stx.stx_atime.tv_sec == stx.stx_mtime.tv_sec) {
    // A file not read since it was written: one moment, converted once.
    pbuf->fdateLastAccess = pbuf->fdateLastWrite;
    pbuf->ftimeLastAccess = pbuf->ftimeLastWrite;
    pbuf->tLastAccess = pbuf->tLastWrite;
  } else {
    PackStamp(stx.stx_atime.tv_sec, &cacheAccess, &pbuf->fdateLastAccess,
              &pbuf->ftimeLastAccess, &pbuf->tLastAccess);
  }
  if (stx.stx_mask & STATX_BTIME) {
    PackStamp(stx.stx_btime.tv_sec, &cacheCreation, &pbuf->fdateCreation, &pbuf->ftimeCreation,
              &pbuf->tCreation);
  } else {
    pbuf->fdateCreation = FDATE{};
    pbuf->ftimeCreation = FTIME{};
    pbuf->tCreation = 0;
  }
  // No write bit for anyone, not access(): the answer must not depend on
  // who runs xq.
  ULONG ro = (stx.stx_mode & 0222) == 0 ? FILE_READONLY : 0;
  pbuf->attrFile = (pbuf->attrFile & ~FILE_READONLY) | ro;
  pbuf->devEntry = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  pbuf->inoEntry = stx.stx_ino;
  pbuf->fInfoValid = true;
}

void ClearInfo(PFILEFINDBUF3 pbuf) {
  pbuf->fdateCreation = pbuf->fdateLastAccess = pbuf->fdateLastWrite = FDATE{};
  pbuf->ftimeCreation = pbuf->ftimeLastAccess = pbuf->ftimeLastWrite = FTIME{};
  pbuf->tCreation = pbuf->tLastAccess = pbuf->tLastWrite = 0;
  pbuf->cbFile = pbuf->cbFileAlloc = 0;
  pbuf->devEntry = 0;
  pbuf->inoEntry = 0;
  pbuf->fInfoValid = false;
}

// The stat a search makes when the listing does not tell an entry's kind (no
// type given, or a link) or when the mask demands the read-only bit. Fills
// the buffer's data on the way, so that DosQueryFindInfo does not stat again.
// False: the entry vanished (or cannot be stat'ed), and is skipped.
bool ResolveEntry(const FindSearch& s, FindEntry* pe, PFILEFINDBUF3 pbuf) {
  const char* name = s.strNames.data() + pe->offName;
  struct statx stx;
  if (!(pe->fFlags & kKindKnown) && pe->bType == DT_UNKNOWN) {
    if (StatEntry(s.fd, name, false, &stx) != 0) return false;
    if (S_ISLNK(stx.stx_mode)) {
      pe->fFlags |= kLink;
    } else {
      pe->bType = TypeOfMode(stx.stx_mode);
    }
  } else if (pe->bType == DT_LNK) {
    pe->fFlags |= kLink;
  }
  if (pe->fFlags & kLink) {
    // A link counts as its target; a dangling one (or a loop) keeps its own
    // data, and so is a system entry.
    if (StatEntry(s.fd, name, true, &stx) != 0 && StatEntry(s.fd, name, false, &stx) != 0)
      return false;
    pe->bType = TypeOfMode(stx.stx_mode);
  } else if (pe->fFlags & kKindKnown) {
    // Only the mode was missing.
    if (StatEntry(s.fd, name, true, &stx) != 0) return false;
  }
  pe->fFlags |= kKindKnown;
  pbuf->fLink = (pe->fFlags & kLink) != 0;
  FillInfo(pbuf, stx);
  return true;
}

ULONG HiddenAttribute(const char* name) { return name[0] == '.' ? FILE_HIDDEN : 0; }

// The tests of the filter that need no stat.
bool PassesListing(const FindSearch& s, const FindEntry& e) {
  const char* name = s.strNames.data() + e.offName;
  return NameMatches(s, name, e.cchName) && !(HiddenAttribute(name) & ~s.flMay);
}

// An entry the look-ahead takes: one the filter may hand over whose kind the
// listing told. The others are resolved one by one, as their stats depend
// on each other's answers.
bool WorthALookAhead(const FindSearch& s, const FindEntry& e) {
  return (e.fFlags & kKindKnown) && !(KindAttribute(e.bType) & ~s.flMay) && PassesListing(s, e);
}

// Up to a window of looks, at the entries from iEntry on.
constexpr size_t kLookWindow = 256;

void LookAhead(FindSearch* ps, size_t iEntry) {
  ps->vLooks.clear();
  ps->vLookEntry.clear();
  ps->iLook = 0;
  for (size_t i = iEntry; i < ps->vEntries.size() && ps->vLooks.size() < kLookWindow; ++i) {
    const FindEntry& e = ps->vEntries[i];
    if (!WorthALookAhead(*ps, e)) continue;
    ps->vLooks.emplace_back();
    ps->vLooks.back().pszName = ps->strNames.data() + e.offName;
    ps->vLookEntry.push_back(static_cast<uint32_t>(i));
  }
  StatBatch(ps->fd, ps->vLooks.data(), ps->vLooks.size(), AT_NO_AUTOMOUNT);
}

// The data of entry iEntry from the look-ahead, when its look succeeded; a
// failed look leaves the entry to DosQueryFindInfo, which then gives
// today's answer for it.
void TakeLookAhead(FindSearch* ps, size_t iEntry, PFILEFINDBUF3 pbuf) {
  if (ps->iLook == ps->vLookEntry.size() || ps->vLookEntry.back() < iEntry) LookAhead(ps, iEntry);
  while (ps->iLook < ps->vLookEntry.size() && ps->vLookEntry[ps->iLook] < iEntry) ++ps->iLook;
  if (ps->iLook == ps->vLookEntry.size() || ps->vLookEntry[ps->iLook] != iEntry) return;
  const StatLook& look = ps->vLooks[ps->iLook];
  if (look.iErr == 0) FillInfo(pbuf, look.stx);
}

// Hands over the next entry that fits the current filter.
APIRET NextMatch(FindSearch* ps, PFILEFINDBUF3 pbuf, PULONG pcFileNames) {
  if (pcFileNames) *pcFileNames = 0;
  while (ps->iNext < ps->vEntries.size()) {
    const size_t iEntry = ps->iNext++;
    FindEntry& e = ps->vEntries[iEntry];
    const char* name = ps->strNames.data() + e.offName;
    if (!PassesListing(*ps, e)) continue;
    ULONG attr = HiddenAttribute(name);

    pbuf->fInfoValid = false;
    pbuf->fLink = (e.fFlags & kLink) != 0;
    if (ps->fLookAhead && WorthALookAhead(*ps, e)) TakeLookAhead(ps, iEntry, pbuf);
    const bool fNeedKind = !(e.fFlags & kKindKnown);
    if (fNeedKind || ((ps->flMust & FILE_READONLY) && !pbuf->fInfoValid)) {
      if (!ResolveEntry(*ps, &e, pbuf)) continue;
    }
    attr |= KindAttribute(e.bType);
    if (pbuf->fInfoValid) attr |= pbuf->attrFile & FILE_READONLY;
    if ((attr & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY)) & ~ps->flMay) continue;
    if ((attr & ps->flMust) != ps->flMust) continue;

    if (!pbuf->fInfoValid) ClearInfo(pbuf);
    pbuf->attrFile = attr;
    pbuf->iDirFd = ps->fd;
    pbuf->cchName = e.cchName;
    memcpy(pbuf->achName, name, e.cchName + 1u);
    pbuf->oNextEntryOffset = 0;
    if (pcFileNames) *pcFileNames = 1;
    return NO_ERROR;
  }
  return ERROR_NO_MORE_FILES;
}

// Entries go out in byte order of their names, so that the order of a walk
// is the same on every machine and file system (the listing comes in hash
// order). Names are NUL-terminated: strcmp compares bytes as unsigned.
void SortByName(FindSearch* ps) {
  const char* pszNames = ps->strNames.data();
  std::sort(ps->vEntries.begin(), ps->vEntries.end(), [pszNames](const FindEntry& a, const FindEntry& b) {
    if (a.ullKey != b.ullKey) return a.ullKey < b.ullKey;
    // Equal keys: both names are 8 bytes or longer (a name holds no NUL, so
    // a shorter one would be the other name itself).
    if (a.cchName < 8 || b.cchName < 8) return a.cchName < b.cchName;
    return strcmp(pszNames + a.offName + 8, pszNames + b.offName + 8) < 0;
  });
}

uint64_t NameKey(const char* name, size_t cch) {
  uint64_t ull = 0;
  for (size_t i = 0; i < 8; ++i)
    ull = (ull << 8) | (i < cch ? static_cast<unsigned char>(name[i]) : 0u);
  return ull;
}

APIRET ReadListing(FindSearch* ps) {
  // One buffer serves every reading: the whole directory is taken in one
  // call, so no search ever reads while another one does.
  alignas(8) static char achBuf[64 * 1024];
  for (;;) {
    ssize_t cb = getdents64(ps->fd, achBuf, sizeof achBuf);
    if (cb < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (cb == 0) {
      SortByName(ps);
      return NO_ERROR;
    }
    for (ssize_t off = 0; off < cb;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(achBuf + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      size_t cch = strlen(name);
      if (cch > 255 || ps->strNames.size() + cch + 1 > UINT32_MAX) return ENAMETOOLONG;
      FindEntry e{NameKey(name, cch), static_cast<uint32_t>(ps->strNames.size()),
                  static_cast<uint8_t>(cch), d->d_type, 0};
      if (e.bType != DT_UNKNOWN && e.bType != DT_LNK) e.fFlags = kKindKnown;
      ps->strNames.append(name, cch + 1);
      ps->vEntries.push_back(e);
    }
  }
}

// A deep walk holds one directory per level open; when that meets the soft
// limit of descriptors, the limit is raised to the hard one, once.
int OpenDirectoryAt(int fdParent, PCSZ pszDir, int fExtra) {
  static bool fRaised = false;
  for (;;) {
    int fd = openat(fdParent, pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | fExtra);
    if (fd >= 0 || errno != EMFILE || fRaised) return fd;
    fRaised = true;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= rl.rlim_max) return -1;
    rl.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) {
      errno = EMFILE;
      return -1;
    }
  }
}

APIRET StartSearch(int fd, const FindSearch* psParent, PCSZ pszSubdir, PCSZ pszName, PHDIR phdir,
                   ULONG flAttribute, PFILEFINDBUF3 pbuf, PULONG pcFileNames, ULONG ulInfoLevel) {
  static uint64_t idLast = 0;
  auto* ps = new FindSearch;
  ps->fd = fd;
  ps->idSearch = ++idLast;
  if (psParent) {
    ps->idParent = psParent->idSearch;
    ps->strSubdir = pszSubdir;
  }
  APIRET rc = ReadListing(ps);
  if (rc != NO_ERROR) {
    DosFindClose(ps);
    return rc;
  }
  *phdir = ps;
  SetFilter(ps, pszName, flAttribute);
  ps->fLookAhead = ulInfoLevel == FIL_STANDARD_AHEAD && StatBatchAvailable();
  return NextMatch(ps, pbuf, pcFileNames);
}

}  // namespace

APIRET DosFindFirst(PCSZ pszSpec, PHDIR phdir, ULONG flAttribute, PFILEFINDBUF3 pfindbuf, ULONG,
                    PULONG pcFileNames, ULONG ulInfoLevel) {
  *phdir = HDIR_CREATE;
  if (pcFileNames) *pcFileNames = 0;
  std::string strDir = pszSpec ? pszSpec : "";
  size_t iSep = strDir.rfind('/');
  std::string strName = iSep == std::string::npos ? strDir : strDir.substr(iSep + 1);
  strDir = iSep == std::string::npos ? "." : strDir.substr(0, iSep + 1);
  // The directory part is the user's: a link in it is followed.
  int fd = OpenDirectoryAt(AT_FDCWD, strDir.c_str(), 0);
  if (fd < 0) return errno;
  return StartSearch(fd, nullptr, nullptr, strName.c_str(), phdir, flAttribute, pfindbuf,
                     pcFileNames, ulInfoLevel);
}

APIRET DosFindFirstIn(HDIR hdirParent, PCSZ pszSubdir, PCSZ pszName, PHDIR phdir, ULONG flAttribute,
                      PFILEFINDBUF3 pfindbuf, ULONG, PULONG pcFileNames, ULONG ulInfoLevel) {
  *phdir = HDIR_CREATE;
  if (pcFileNames) *pcFileNames = 0;
  if (hdirParent == HDIR_CREATE || hdirParent == nullptr) return EBADF;
  int fd = OpenDirectoryAt(hdirParent->fd, pszSubdir, O_NOFOLLOW);
  if (fd < 0) return errno;
  return StartSearch(fd, hdirParent, pszSubdir, pszName, phdir, flAttribute, pfindbuf,
                     pcFileNames, ulInfoLevel);
}

bool DosFindNameFits(PCSZ pszPattern, const char* pchName, size_t cchName) {
  FindSearch s;
  SetFilter(&s, pszPattern, 0);
  return NameMatches(s, pchName, cchName);
}

APIRET DosFindNext(HDIR hdir, PFILEFINDBUF3 pfindbuf, ULONG, PULONG pcFileNames) {
  if (hdir == HDIR_CREATE || hdir == nullptr) return EBADF;
  return NextMatch(hdir, pfindbuf, pcFileNames);
}

APIRET DosFindRestart(HDIR hdir, PCSZ pszName, ULONG flAttribute, PFILEFINDBUF3 pfindbuf, ULONG,
                      PULONG pcFileNames) {
  if (hdir == HDIR_CREATE || hdir == nullptr) return EBADF;
  SetFilter(hdir, pszName, flAttribute);
  hdir->fLookAhead = false;
  return NextMatch(hdir, pfindbuf, pcFileNames);
}

APIRET DosFindSetCurrentDir(HDIR hdir) {
  if (hdir == HDIR_CREATE || hdir == nullptr) return EBADF;
  // A failed change leaves the current directory, and its text, as they were.
  if (fchdir(hdir->fd) != 0) return errno;
  DosNoteSearchDirCurrent(hdir->idSearch, hdir->idParent, hdir->strSubdir.c_str());
  return NO_ERROR;
}

APIRET DosFindClose(HDIR hdir) {
  if (hdir == HDIR_CREATE || hdir == nullptr) return EBADF;
  APIRET rc = close(hdir->fd) == 0 ? NO_ERROR : errno;
  delete hdir;
  return rc;
}

APIRET DosQueryFindInfo(PFILEFINDBUF3 pfindbuf) {
  if (pfindbuf->fInfoValid) return NO_ERROR;
  if (pfindbuf->iDirFd < 0) return EBADF;
  struct statx stx;
  if (StatEntry(pfindbuf->iDirFd, pfindbuf->achName, true, &stx) != 0) {
    if (!pfindbuf->fLink || StatEntry(pfindbuf->iDirFd, pfindbuf->achName, false, &stx) != 0)
      return errno;
  }
  FillInfo(pfindbuf, stx);
  return NO_ERROR;
}
