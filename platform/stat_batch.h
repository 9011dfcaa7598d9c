// Looks at many entries of one directory at once: a walk that needs the data
// of most entries of a directory has the kernel make the stats side by side
// (io_uring statx requests) instead of one system call after another.
#ifndef XQ_PLATFORM_STAT_BATCH_H
#define XQ_PLATFORM_STAT_BATCH_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>

// One entry to look at: its name in the directory, then its data or the
// errno of the failed statx.
struct StatLook {
  const char* pszName = nullptr;
  int iErr = 0;
  struct statx stx;
};

// Whether batches can be had in this process, decided on the first call:
// not when XQ_STAT_BATCH=off is in the environment (read once), nor where
// the kernel has no io_uring, has it disabled or refuses it, or cannot
// statx through it, nor in a build without liburing. Without batches, a
// search looks at each entry when it is asked for.
bool StatBatchAvailable();

// For tests: batches from now on when fUse and they can be had, else none.
// Returns StatBatchAvailable() after the call.
bool StatBatchUse(bool fUse);

// statx(fdDir, name, flStatx, STATX_BASIC_STATS | STATX_BTIME) for every
// look, side by side; each look gets the data or errno the single call
// would have given. Without batches the looks are made one after another.
void StatBatch(int fdDir, StatLook* pLooks, size_t cLooks, int flStatx);

#endif
