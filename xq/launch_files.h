// The unnamed files that catch the output of the jobs ("j=N"), made ahead of
// need and closed behind it by a thread of its own. Making and dropping such
// a file changes the temporary directory's file system (an inode, its
// reserved room), and on a busy machine that waits for the file system's
// journal: the thread that starts the jobs and writes their output should
// not. Every line still gets files of its own, never used before: a
// command's background process that writes late writes into its own line's
// file, never into another line's output.
//
// Owned by the job pool. Take and Drop are called from its thread only; the
// helper thread allocates nothing and has every signal blocked, so the
// handlers run on the caller's thread as before.
#ifndef XQ_LAUNCH_FILES_H
#define XQ_LAUNCH_FILES_H

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os2.h"

class OutputFiles {
 public:
  // Keeps up to cAhead files made ahead and up to as many waiting to be
  // closed; with 0, or where no thread can be started, none: Take makes a
  // file and Drop closes it at once.
  explicit OutputFiles(ULONG cAhead);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A new file (DosCreateUnnamedTempFile), and its errors.
  APIRET Take(HFILE* phf);
  // Closes hf, a file from Take, once no one reads it any more.
  void Drop(HFILE hf);

 private:
  static void* Work(void* pvSelf);
  void MakeAndClose();

  const ULONG cAhead_;
  const std::string strDir_;  // where the files are made
  std::mutex mtx_;
  std::condition_variable cv_;
  // Fixed rings of cAhead_ each, allocated before the thread starts.
  std::unique_ptr<HFILE[]> ahfReady_;
  std::unique_ptr<HFILE[]> ahfDropped_;
  std::unique_ptr<HFILE[]> ahfClosing_;  // the thread's own copy of the dropped
  ULONG cReady_ = 0;
  ULONG cDropped_ = 0;
  bool fStop_ = false;
  bool fCannotMake_ = false;  // the thread's making failed: Take makes its own
  bool fThread_ = false;
  pthread_t thread_{};
};

#endif
