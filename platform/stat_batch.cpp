// Batches of statx as io_uring requests. The kernel works a ring's statx
// requests on its own worker threads, so a directory's stats run side by
// side on every processor; threads of our own doing the same measured
// slower (see the README's benchmark notes).
#include "platform/stat_batch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef XQ_HAVE_URING
#include <liburing.h>
#endif

namespace {

constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;

void LookOneByOne(int fdDir, StatLook* pLooks, size_t cLooks, int flStatx) {
  for (size_t i = 0; i < cLooks; ++i) {
    StatLook& look = pLooks[i];
    look.iErr = statx(fdDir, look.pszName, flStatx, kMask, &look.stx) == 0 ? 0 : errno;
  }
}

#ifdef XQ_HAVE_URING
// One ring for the process, its requests the looks of one batch at a time.
class LookRing {
 public:
  // False where the kernel has no ring to give (ENOSYS, io_uring_disabled:
  // EPERM, limits: ENOMEM) or cannot statx through one.
  bool Start() {
    if (io_uring_queue_init(kDepth, &ring_, 0) != 0) return false;
    io_uring_probe* pProbe = io_uring_get_probe_ring(&ring_);
    const bool fStatx = pProbe != nullptr && io_uring_opcode_supported(pProbe, IORING_OP_STATX);
    if (pProbe) io_uring_free_probe(pProbe);
    if (!fStatx) io_uring_queue_exit(&ring_);
    return fStatx;
  }

  // False when the ring failed: the looks not answered are made one by one,
  // and the ring must not be used again (requests it did not take may still
  // stand in it).
  bool Look(int fdDir, StatLook* pLooks, size_t cLooks, int flStatx) {
    size_t cQueued = 0, cDone = 0;
    while (cDone < cLooks) {
      // No more in flight than the completion ring holds.
      while (cQueued < cLooks && cQueued - cDone < kDepth) {
        io_uring_sqe* pSqe = io_uring_get_sqe(&ring_);
        if (pSqe == nullptr) break;
        io_uring_prep_statx(pSqe, fdDir, pLooks[cQueued].pszName, flStatx, kMask,
                            &pLooks[cQueued].stx);
        io_uring_sqe_set_data64(pSqe, cQueued);
        ++cQueued;
      }
      const int rc = io_uring_submit_and_wait(&ring_, 1);
      if (rc < 0 && rc != -EINTR) {
        // The kernel may still write into the looks it took: those are
        // waited for before the caller gets its memory back.
        const size_t cTaken = cQueued - io_uring_sq_ready(&ring_);
        while (cDone < cTaken) {
          io_uring_cqe* pCqe;
          const int rcWait = io_uring_wait_cqe(&ring_, &pCqe);
          if (rcWait != 0 && rcWait != -EINTR) break;
          Reap(pLooks, &cDone);
        }
        for (size_t i = 0; i < cLooks; ++i) {
          if (pLooks[i].iErr == kUnanswered) LookOneByOne(fdDir, &pLooks[i], 1, flStatx);
        }
        return false;
      }
      Reap(pLooks, &cDone);
    }
    return true;
  }

  // Marks the looks of a batch as not yet answered, so that a ring that
  // fails halfway knows which to make itself.
  static void Prepare(StatLook* pLooks, size_t cLooks) {
    for (size_t i = 0; i < cLooks; ++i) pLooks[i].iErr = kUnanswered;
  }

 private:
  static constexpr unsigned kDepth = 128;
  static constexpr int kUnanswered = -1;

  void Reap(StatLook* pLooks, size_t* pcDone) {
    io_uring_cqe* pCqe;
    unsigned head, cSeen = 0;
    io_uring_for_each_cqe(&ring_, head, pCqe) {
      pLooks[io_uring_cqe_get_data64(pCqe)].iErr = pCqe->res < 0 ? -pCqe->res : 0;
      ++cSeen;
    }
    io_uring_cq_advance(&ring_, cSeen);
    *pcDone += cSeen;
  }

  io_uring ring_;
};

// Started on first use and kept for the process; a failed ring is
// abandoned, never closed, as the kernel may still hold requests of it.
LookRing* pRing = nullptr;
bool fRingTried = false;
#endif

bool fUse = false;

bool SetUp(bool fWanted) {
  fUse = false;
  if (!fWanted) return false;
#ifdef XQ_HAVE_URING
  if (!fRingTried) {
    fRingTried = true;
    auto* p = new LookRing;
    if (p->Start()) {
      pRing = p;
    } else {
      delete p;
    }
  }
  fUse = pRing != nullptr;
#endif
  return fUse;
}

bool WantedByEnvironment() {
  const char* psz = getenv("XQ_STAT_BATCH");
  return psz == nullptr || strcmp(psz, "off") != 0;
}

}  // namespace

bool StatBatchAvailable() {
  static const bool fChosen = (SetUp(WantedByEnvironment()), true);
  (void)fChosen;
  return fUse;
}

bool StatBatchUse(bool fWanted) {
  StatBatchAvailable();
  return SetUp(fWanted);
}

void StatBatch(int fdDir, StatLook* pLooks, size_t cLooks, int flStatx) {
#ifdef XQ_HAVE_URING
  if (StatBatchAvailable()) {
    LookRing::Prepare(pLooks, cLooks);
    if (!pRing->Look(fdDir, pLooks, cLooks, flStatx)) {
      pRing = nullptr;
      fUse = false;
    }
    return;
  }
#endif
  LookOneByOne(fdDir, pLooks, cLooks, flStatx);
}
