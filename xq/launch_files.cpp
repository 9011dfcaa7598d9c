#include "xq/launch_files.h"

#include <signal.h>
#include <unistd.h>

OutputFiles::OutputFiles(ULONG cAhead)
    : cAhead_(cAhead), strDir_(DosTempDirectory()),
      ahfReady_(std::make_unique<HFILE[]>(cAhead)) {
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

// Closed here, at once: a job's output cut short is seen by the room its
// file system has left when a job ends (DosQueryRoomExhausted), and room
// freed later, behind the jobs' backs, would hide a cut that came meanwhile.
void OutputFiles::Drop(HFILE hf) { DosClose(hf); }

void* OutputFiles::Work(void* pvSelf) {
  static_cast<OutputFiles*>(pvSelf)->Make();
  return nullptr;
}

// The thread: makes files until cAhead_ are ready; the lock is never held
// across a system call.
void OutputFiles::Make() {
  std::unique_lock<std::mutex> lock(mtx_);
  for (;;) {
    cv_.wait(lock, [this] { return fStop_ || (!fCannotMake_ && cReady_ < cAhead_); });
    if (fStop_) return;
    lock.unlock();
    HFILE hf = -1;
    const APIRET rc = DosCreateUnnamedFileIn(strDir_.c_str(), &hf);
    lock.lock();
    if (rc != NO_ERROR) {
      fCannotMake_ = true;
    } else if (cReady_ < cAhead_) {
      ahfReady_[cReady_++] = hf;
    } else {
      close(hf);
    }
  }
}
