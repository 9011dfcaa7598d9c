// The thin layer that gives xq the operating-system services it was designed
// around (directory search, file handles, messages, process exit) on Linux.
// Everything above platform/ is written against these names only.
#ifndef XQ_PLATFORM_OS2_H
#define XQ_PLATFORM_OS2_H

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

// ---------------------------------------------------------------- types
typedef char* PSZ;
typedef const char* PCSZ;
typedef char* PCHAR;
typedef unsigned char UCHAR;
typedef uint16_t USHORT;
typedef uint32_t ULONG;
typedef ULONG* PULONG;
typedef unsigned int UINT;
typedef int BOOL;
typedef ULONG APIRET;  // 0 or an errno value (or a constant of this layer)
typedef int HFILE;     // a file descriptor
typedef HFILE* PHFILE;
typedef void* PVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr APIRET NO_ERROR = 0;
// An exhausted search. Deliberately outside the errno range so that it is
// never confused with a real failure.
constexpr APIRET ERROR_NO_MORE_FILES = 0x112;

// Attribute bits of a directory entry.
constexpr ULONG FILE_NORMAL = 0x00;
constexpr ULONG FILE_READONLY = 0x01;
constexpr ULONG FILE_HIDDEN = 0x02;
constexpr ULONG FILE_SYSTEM = 0x04;
constexpr ULONG FILE_DIRECTORY = 0x10;
constexpr ULONG FILE_ARCHIVED = 0x20;
// A bit shifted left by 8 in a search mask demands that attribute.
constexpr ULONG MUST_HAVE_READONLY = FILE_READONLY << 8;
constexpr ULONG MUST_HAVE_HIDDEN = FILE_HIDDEN << 8;
constexpr ULONG MUST_HAVE_SYSTEM = FILE_SYSTEM << 8;
constexpr ULONG MUST_HAVE_DIRECTORY = FILE_DIRECTORY << 8;
constexpr ULONG MUST_HAVE_ARCHIVED = FILE_ARCHIVED << 8;

// Packed local wall-clock date and time of a file, 2-second steps.
struct FDATE {
  USHORT day : 5;
  USHORT month : 4;
  USHORT year : 7;  // counted from 1980
};
struct FTIME {
  USHORT twosecs : 5;
  USHORT minutes : 6;
  USHORT hours : 5;
};
typedef FDATE* PFDATE;
typedef FTIME* PFTIME;

struct FindSearch;  // one open directory search (platform-private)
typedef FindSearch* HDIR;
typedef HDIR* PHDIR;
#define HDIR_CREATE (reinterpret_cast<HDIR>(-1))
constexpr ULONG FIL_STANDARD = 1;

// One search result. The name, the kind (directory, system) and the hidden
// bit come from the directory listing itself; the sizes, the time stamps and
// the read-only bit need a stat of the entry, which is made at most once and
// only on demand (DosQueryFindInfo), so that a walk selecting by name stats
// only the names that match.
struct FILEFINDBUF3 {
  ULONG oNextEntryOffset = 0;
  FDATE fdateCreation{};
  FTIME ftimeCreation{};
  FDATE fdateLastAccess{};
  FTIME ftimeLastAccess{};
  FDATE fdateLastWrite{};
  FTIME ftimeLastWrite{};
  uint64_t cbFile = 0;  // 64-bit: files beyond 4 GiB are common on Linux
  uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
  UCHAR cchName = 0;
  char achName[256] = {};  // a Linux name holds at most 255 bytes

  // Layer-private: where the entry lives and whether its stat is done.
  int iDirFd = -1;
  bool fInfoValid = false;
  dev_t devEntry = 0;  // valid with fInfoValid
  ino_t inoEntry = 0;  // valid with fInfoValid
};
typedef FILEFINDBUF3* PFILEFINDBUF3;

// ---------------------------------------------------------------- search
// Wildcards of the name part: "*" any run (dots included), "?" one character,
// a trailing ".*" also matches a name without a dot, A-Z without regard to
// case, no escapes. The directory part (or ".") is read whole on the first
// call, names only, before the first entry is handed over.
APIRET DosFindFirst(PCSZ pszSpec, PHDIR phdir, ULONG flAttribute, PFILEFINDBUF3 pfindbuf,
                    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hdir, PFILEFINDBUF3 pfindbuf, ULONG cbBuf, PULONG pcFileNames);
APIRET DosFindClose(HDIR hdir);
// Fills the sizes, the time stamps and the read-only bit of an entry handed
// over by the search (while its search is open). 0, or the errno of a failed
// stat (the entry vanished): the caller skips the entry then.
APIRET DosQueryFindInfo(PFILEFINDBUF3 pfindbuf);

// Closes a search when it goes out of scope.
class FindHandle {
 public:
  FindHandle() = default;
  ~FindHandle() { Close(); }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  PHDIR Address() { return &hdir_; }
  HDIR Get() const { return hdir_; }
  void Close() {
    if (hdir_ != HDIR_CREATE && hdir_ != nullptr) DosFindClose(hdir_);
    hdir_ = HDIR_CREATE;
  }

 private:
  HDIR hdir_ = HDIR_CREATE;
};

#endif
