// The unnamed files that catch the output of the jobs ("j=N"), made ahead of
// need by a thread of its own. Making such a file changes the temporary
// directory's file system (an inode, its reserved room), and on a busy
// machine that waits for the file system's journal: the thread that starts
// the jobs and writes their output should not. A file is closed by the
// caller once its output is written: the room it frees must show only when
// the jobs' cuts have been looked for (DosQueryRoomExhausted). Every line
// still gets files of its own, never used before: a command's background
// process that writes late writes into its own line's file, never into
// another line's output.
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
  // Keeps up to cAhead files made ahead; with 0, or where no thread can be
  // started, none: Take makes a file.
  explicit OutputFiles(ULONG cAhead);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A new file (DosCreateUnnamedTempFile), and its errors.
  APIRET Take(HFILE* phf);
  // Closes hf, a file from Take, at once, once no one reads it any more.
  void Drop(HFILE hf);

 private:
  static void* Work(void* pvSelf);
  void Make();

  const ULONG cAhead_;
  const std::string strDir_;  // where the files are made
  std::mutex mtx_;
  std::condition_variable cv_;
  // Fixed rings of cAhead_ each, allocated before the thread starts.
  std::unique_ptr<HFILE[]> ahfReady_;
  ULONG cReady_ = 0;
  bool fStop_ = false;
  bool fCannotMake_ = false;  // the thread's making failed: Take makes its own
  bool fThread_ = false;
  pthread_t thread_{};
};

#endif
