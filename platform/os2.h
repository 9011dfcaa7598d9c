// The platform layer's public surface, used by programs other than xq as well.
//
// The operating-system services the library is written against (directory
// search, file handles, messages, the current directory, process exit), under
// the names the library's programs call them by, implemented on Linux:
// dir_search.cpp the search, files.cpp the files, messages and exit,
// current_dir.cpp the current and the start directory.
#ifndef XQ_PLATFORM_OS2_H
#define XQ_PLATFORM_OS2_H

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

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
// FIL_STANDARD, for a caller that will want the data (DosQueryFindInfo) of
// most entries it is handed: the search looks at the entries ahead of
// their hand-over, many at a time, so an entry's data is as of that look.
// Only for a caller that changes nothing in the directory while its entries
// are handed over. Falls back to FIL_STANDARD where batches cannot be had.
constexpr ULONG FIL_STANDARD_AHEAD = 0x101;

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
  // The same three stamps to the second, as the local wall clock's fields
  // counted like UTC seconds (the time scale of lib/ctime.h); 0 wherever the
  // packed stamp is all zero. Comparisons use these: the packed forms keep
  // only even seconds.
  time_t tCreation = 0;
  time_t tLastAccess = 0;
  time_t tLastWrite = 0;
  uint64_t cbFile = 0;  // 64-bit: files beyond 4 GiB are common on Linux
  uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
  UCHAR cchName = 0;
  char achName[256] = {};  // a Linux name holds at most 255 bytes

  // The entry itself is a symbolic link; its kind and data are those of its
  // target (a dangling link: its own, and it counts as a system entry). The
  // walker never enters a linked directory.
  bool fLink = false;

  // Layer-private: where the entry lives and whether its stat is done.
  int iDirFd = -1;
  bool fInfoValid = false;
  dev_t devEntry = 0;  // valid with fInfoValid
  ino_t inoEntry = 0;  // valid with fInfoValid
};
typedef FILEFINDBUF3* PFILEFINDBUF3;

// ---------------------------------------------------------------- search
// Wildcards of the name part: "*" any run (dots included), "?" one byte,
// a trailing ".*" also matches a name without a dot, A-Z without regard to
// case, no escapes. The directory part (or ".") is read whole on the first
// call, names only, before the first entry is handed over, so commands that
// add or rename files cannot make a search see a file twice or never end.
// Entries come in byte order of their names. "." and ".." are not listed.
// Attributes: directory; hidden = the name begins with "."; system = neither
// a regular file nor a directory (device, FIFO, socket, dangling link);
// read-only = no write bit at all; archived is never set. Hidden, system and
// directory entries are found only when flAttribute holds their bit; bits
// shifted left by 8 are demanded. A symbolic link counts as its target.
// An entry that vanishes before a stat it needs is skipped.
APIRET DosFindFirst(PCSZ pszSpec, PHDIR phdir, ULONG flAttribute, PFILEFINDBUF3 pfindbuf,
                    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hdir, PFILEFINDBUF3 pfindbuf, ULONG cbBuf, PULONG pcFileNames);
APIRET DosFindClose(HDIR hdir);
// Fills the sizes, the time stamps and the read-only bit of an entry handed
// over by the search (while its search is open). 0, or the errno of a failed
// stat (the entry vanished): the caller skips the entry then.
APIRET DosQueryFindInfo(PFILEFINDBUF3 pfindbuf);
// The name test of a search alone: whether a listed name (cchName bytes, no
// "/") fits the name part pszPattern by the wildcard rules above.
bool DosFindNameFits(PCSZ pszPattern, const char* pchName, size_t cchName);

// A search keeps its directory open and its listing in memory until it is
// closed, so that one reading of a directory serves several passes:
//
// Searches the listing of a search again from its start with another name
// part and mask (another pass over the same directory, read once), at
// FIL_STANDARD.
APIRET DosFindRestart(HDIR hdir, PCSZ pszName, ULONG flAttribute, PFILEFINDBUF3 pfindbuf,
                      ULONG cbBuf, PULONG pcFileNames);
// Starts a search in the subdirectory pszSubdir (one name) of the directory
// of the open search hdirParent, without following a symbolic link and
// without resolving any path text (so neither a directory swapped for a link
// nor the length of the path can misdirect or stop it). Otherwise as
// DosFindFirst with pszName as the name part.
APIRET DosFindFirstIn(HDIR hdirParent, PCSZ pszSubdir, PCSZ pszName, PHDIR phdir,
                      ULONG flAttribute, PFILEFINDBUF3 pfindbuf, ULONG cbBuf, PULONG pcFileNames,
                      ULONG ulInfoLevel);
// Makes the directory of an open search the current directory (by its
// descriptor: exactly the directory that was listed).
APIRET DosFindSetCurrentDir(HDIR hdir);

// Handles: DosFindFirst and DosFindFirstIn set *phdir whenever the directory
// could be read, also when no entry matched (ERROR_NO_MORE_FILES), so that
// the listing can be searched again; it stays HDIR_CREATE when the directory
// could not be read. Every handle other than HDIR_CREATE must be closed.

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

// ---------------------------------------------------------------- files
// DosOpen's open flags: what to do when the file exists (low nibble) and
// when it does not (high nibble).
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// DosOpen's open mode: the access (sharing modes have no Linux meaning and
// are accepted and ignored).
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
// What DosOpen did.
constexpr ULONG FILE_EXISTED = 1;
constexpr ULONG FILE_CREATED = 2;
constexpr ULONG FILE_TRUNCATED = 3;
// DosCopy option: an existing target is replaced.
constexpr ULONG DCPY_EXISTING = 0x0001;

// Opens or creates a file; the descriptor is close-on-exec. A new file gets
// mode 0666 less the umask (0444 less the umask with FILE_READONLY in
// ulAttribute) and cbFile bytes. Creating without OPEN_ACTION_OPEN_IF_EXISTS
// or _REPLACE_IF_EXISTS is exclusive (never follows a planted link).
// pulAction (may be null) receives FILE_EXISTED, FILE_CREATED or
// FILE_TRUNCATED. peaop2 is ignored.
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
// Writes all cbWrite bytes or fails: a write that stops short is an error
// (ENOSPC when the device reports no error of its own). *pcbActual (may be
// null) receives the bytes written.
APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
// Closes a file; a failure of the close itself (a delayed write error) is
// reported.
APIRET DosClose(HFILE hf);
APIRET DosDelete(PCSZ pszFileName);
// Copies pszSource to pszTarget through a temporary file beside the target
// that is renamed over it only once complete and flushed, so a failed copy
// never loses the old target. A regular file replaced keeps its permission
// bits (not set-id or sticky); a new target gets mode 0666 less the umask.
// Without DCPY_EXISTING an existing target is left alone (EEXIST).
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOption);
// Removes the temporary file of a DosCopy under way, if any: a signal that
// ends the process in the middle of a copy must leave neither it nor a
// changed target. Async-signal-safe: register it as a clean-up.
void DosRemovePartialCopy();
// Creates a new file of mode 0600 exclusively under a unique name
// "xq-XXXXXX.sh" in the directory named by TEMP, else TMP, else TMPDIR, else
// /tmp (an empty value counts as unset); close-on-exec. *pstrPath receives
// its path, *phf the open descriptor (read-write).
APIRET DosCreateTempFile(std::string* pstrPath, PHFILE phf);
// The directory DosCreateTempFile uses.
std::string DosTempDirectory();
// The environment variable that names it ("TEMP", "TMP" or "TMPDIR"), or
// null when none does and it is /tmp.
const char* DosTempDirectoryVariable();
// Creates a file in that directory that has no name: nothing can see or
// open it, and it is gone once its last descriptor closes, whatever ends
// the process. *phf receives it: read-write, close-on-exec, never one of
// the standard descriptors 0 to 2. Where the file system can, 16 KiB of
// room is reserved for it at once, so that a short output never fails
// for want of room.
APIRET DosCreateUnnamedTempFile(PHFILE phf);
// The same file in the directory pszDir, without the named file's fallback:
// EOPNOTSUPP, EISDIR or EINVAL where its file system has no unnamed files.
// Allocates nothing, so that a thread of its own may call it.
APIRET DosCreateUnnamedFileIn(PCSZ pszDir, PHFILE phf);
// Writes the whole content of the file hfFrom, from its start whatever its
// offset, to hfTo (a file, a pipe, a terminal). Async-signal-safe.
APIRET DosWriteContentTo(HFILE hfFrom, HFILE hfTo);
// Whether writes into the open file hf may have failed for want of room:
// EFBIG when it has reached the file size limit (RLIMIT_FSIZE) that this
// process and its children have, ENOSPC when it has filled every block it
// holds and its file system has no free block left; 0 otherwise. A write
// that failed earlier and room freed since go unseen.
// EDQUOT when the disk quota of its owner or group on that file system
// has no room for another block (the hard limit, or the soft limit past
// its grace time).
APIRET DosQueryRoomExhausted(HFILE hf);
// What DosQueryRoomExhausted weighs, read from the file, the process's
// limit, the file system and the quotas; and its verdict on them.
struct RoomFacts {
  uint64_t cbSize = 0;       // the file's size
  uint64_t cbHeld = 0;       // the blocks it holds, in bytes
  bool fSizeLimited = false;  // RLIMIT_FSIZE is set: cbSizeLimit
  uint64_t cbSizeLimit = 0;
  uint64_t cBlocks = 0;      // the file system's blocks (0: not known)
  uint64_t cFreeBlocks = 0;  // those this process may still take
  uint64_t cbBlock = 0;      // the size of the file's next block
  // One quota the file counts against (its owner's or its group's), in
  // bytes; a limit of 0 is none.
  struct Quota {
    uint64_t cbUsed = 0;
    uint64_t cbHard = 0;
    uint64_t cbSoft = 0;
    bool fGraceOver = false;  // over the soft limit for longer than allowed
  };
  std::vector<Quota> vQuotas;
};
APIRET DosRoomVerdict(const RoomFacts& facts);

// ---------------------------------------------------------------- system
// The text of the system for an error code, without a line end: strerror's
// (the process runs in the C locale: English texts), "No more files" for
// ERROR_NO_MORE_FILES.
std::string DosGetMessage(APIRET ulCode);

constexpr ULONG QSV_VERSION_MAJOR = 11;
constexpr ULONG QSV_VERSION_MINOR = 12;
// There is no system version to ask on Linux: always fails (ENOSYS), so the
// version check accepts.
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

constexpr ULONG EXIT_THREAD = 0;
constexpr ULONG EXIT_PROCESS = 1;
// Ends the process at once with ulResult as its status (-1 is 255): exit
// handlers do not run and buffered streams are not flushed.
[[noreturn]] void DosExit(ULONG ulAction, ULONG ulResult);

// ---------------------------------------------------------------- directories
// The current directory as text (no length limit); empty when it cannot be
// known (removed, or unreadable on the way up). The text is the layer's own
// and holds until the current directory changes next: the script and the
// echo read it for every file, and a copy each time cost as much as the
// rest of a quiet walk's step.
const std::string& DosQueryCurrentDir();
// Every change of the current directory made by this layer calls it, so
// that DosQueryCurrentDir asks the system again.
void DosForgetCurrentDir();
// Layer-private: a search's directory (idSearch; idParent the search it was
// started from, 0 for none; pszSubdir its name there) has been made current.
// The kept text is carried from the parent to the subdirectory and back by
// a name, so a walk does not ask the system for the whole path at every
// directory; any other step forgets the text.
void DosNoteSearchDirCurrent(uint64_t idSearch, uint64_t idParent, PCSZ pszSubdir);
APIRET DosSetCurrentDir(PCSZ pszDir);

// Splits a path into its parts: the directory up to and including the last
// "/", the name up to its last ".", and the extension from that "." on.
// There are no drives: *pstrDrive is always empty. Any output may be null.
void _splitpath(PCSZ pszPath, std::string* pstrDrive, std::string* pstrDir, std::string* pstrFname,
                std::string* pstrExt);
// There are no drives: does nothing and succeeds.
int _chdrive(int iDrive);

// An open directory to come back to: the return goes by descriptor, so a
// directory renamed or replaced meanwhile cannot misdirect it. Opened for
// reference only (no read permission needed).
class DirHandle {
 public:
  DirHandle() = default;
  ~DirHandle() { Close(); }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  // Opens the directory (following a link given as the name). 0 or errno.
  APIRET Open(PCSZ pszDir);
  // Makes it the current directory. 0 or errno (EBADF when not open).
  APIRET Enter() const;
  // Opens the same directory as other (which must be open). 0 or errno.
  APIRET OpenCopy(const DirHandle& other);
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor, for *at() calls relative to the directory; -1 when not open.
  int Descriptor() const { return fd_; }
  void Close();

 private:
  int fd_ = -1;
};

// The directory current when the process started, taken once, before main
// runs: the run returns to it, its batch file ends there, and relative names
// given for the whole run (ERROR_OUTPUT) are taken from it.
struct StartDirectory {
  DirHandle handle;
  std::string strPath;  // empty when it could not be known
  APIRET rcOpen = 0;    // why the handle could not be opened, or 0
};
const StartDirectory& DosStartDirectory();

#endif
