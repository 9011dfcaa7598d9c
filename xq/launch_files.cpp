#include "xq/launch_files.h"

#include <signal.h>
#include <unistd.h>

OutputFiles::OutputFiles(ULONG cAhead)
    : cAhead_(cAhead), strDir_(DosTempDirectory()),
      ahfReady_(std::make_unique<HFILE[]>(cAhead)), ahfDropped_(std::make_unique<HFILE[]>(cAhead)),
      ahfClosing_(std::make_unique<HFILE[]>(cAhead)) {
  if (cAhead_ == 0) return;
  // The thread inherits a mask with every signal blocked: the handlers must
  // run where the children are started and waited for.
  sigset_t setAll;
  sigset_t setOld;
  sigfillset(&setAll);
  pthread_sigmask(SIG_SETMASK, &setAll, &setOld);
  fThread_ = pthread_create(&thread_, nullptr, Work, this) == 0;
  pthread_sigmask(SIG_SETMASK, &setOld, nullptr);
}

OutputFiles::~OutputFiles() {
  if (fThread_) {
    {
      std::lock_guard<std::mutex> lock(mtx_);
      fStop_ = true;
    }
    cv_.notify_one();
    pthread_join(thread_, nullptr);
  }
  for (ULONG i = 0; i < cReady_; ++i) DosClose(ahfReady_[i]);
  for (ULONG i = 0; i < cDropped_; ++i) DosClose(ahfDropped_[i]);
}

APIRET OutputFiles::Take(HFILE* phf) {
  if (fThread_) {
    std::lock_guard<std::mutex> lock(mtx_);
    if (cReady_ > 0) {
      *phf = ahfReady_[--cReady_];
      cv_.notify_one();
      return NO_ERROR;
    }
  }
  // None ready (the thread lags, or cannot make them): made here, where a
  // failure is the run's.
  return DosCreateUnnamedTempFile(phf);
}

void OutputFiles::Drop(HFILE hf) {
  if (fThread_) {
    std::lock_guard<std::mutex> lock(mtx_);
    if (cDropped_ < cAhead_) {
      ahfDropped_[cDropped_++] = hf;
      cv_.notify_one();
      return;
    }
  }
  DosClose(hf);
}

void* OutputFiles::Work(void* pvSelf) {
  static_cast<OutputFiles*>(pvSelf)->MakeAndClose();
  return nullptr;
}

// The thread: closes what was dropped, then makes files until cAhead_ are
// ready; the lock is never held across a system call.
void OutputFiles::MakeAndClose() {
  std::unique_lock<std::mutex> lock(mtx_);
  for (;;) {
    cv_.wait(lock, [this] {
      return fStop_ || cDropped_ > 0 || (!fCannotMake_ && cReady_ < cAhead_);
    });
    if (fStop_) return;
    const ULONG cClosing = cDropped_;
    for (ULONG i = 0; i < cClosing; ++i) ahfClosing_[i] = ahfDropped_[i];
    cDropped_ = 0;
    const bool fMake = !fCannotMake_ && cReady_ < cAhead_;
    lock.unlock();
    for (ULONG i = 0; i < cClosing; ++i) close(ahfClosing_[i]);
    HFILE hf = -1;
    const APIRET rc = fMake ? DosCreateUnnamedFileIn(strDir_.c_str(), &hf) : NO_ERROR;
    lock.lock();
    if (!fMake) continue;
    if (rc != NO_ERROR) {
      fCannotMake_ = true;
    } else if (cReady_ < cAhead_) {
      ahfReady_[cReady_++] = hf;
    } else {
      close(hf);
    }
  }
}
