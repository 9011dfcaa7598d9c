// How one command ended: the record that the run's totals, the failed list
// of the summary, the journal ("J=") and the progress line all read.
#ifndef XQ_RESULT_H
#define XQ_RESULT_H

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/os2.h"

struct CommandResult {
  // The file as "-c" names it, with its whole path (standard-input mode:
  // the input line; "+m": the directory the group ran in).
  std::string strItem;
  // The command line as it ran (the subcommand's line, values quoted), for
  // the journal; empty when the run keeps none.
  std::string strLine;
  // The order in which the run's commands started, from 1.
  uint64_t ulSeq = 0;
  // 0 worked; the exit status, or 128 plus the signal's number when it died
  // of one (as Launch returns it); -1 when it could not be started.
  long lStatus = 0;
  int iSignal = 0;        // the signal that ended it, 0 when none
  APIRET rcStart = 0;     // why it could not be started (an errno), else 0
  bool fTimedOut = false; // stopped for running past "t="
  struct timespec tsStart {};      // wall-clock time it started
  struct timespec tsMonotonic {};  // the same on the clock no one sets back
  double dSeconds = 0;             // how long it ran

  bool Failed() const { return lStatus != 0 || fTimedOut; }
};

#endif
