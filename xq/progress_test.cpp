// The progress line's text: what it says for a run's counts and time.
#include "xq/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of counts, times and widths through ProgressText and compares each whole line, so
// any change to wording, rounding or spacing fails here.
TEST(ProgressText, SaysTheCountsTheRateAndTheTimes) {
  struct Case {
    const char* pszName;
    // A ulTotal of 0 means the total is unknown: bar, share and time left are dropped.
    uint64_t ulDone, ulTotal, ulFailed, ulRunning;
    // Elapsed time drops fractions: 3.5 gives 0:03.
    double dSeconds;
    // The last column stays free: 21 leaves 20 characters.
    unsigned cColumns;
    // Time left can't come from the printed rate: 3 remaining at 3725 s each is 3:06:15, beside
    // "0.0/s".
    std::string strExpect;
  } aCases[] = {
      {"no total", 7, 0, 1, 2, 3.5, 200, "xq: 7 done, 1 failed, 2 running, 2.0/s, 0:03 elapsed"},
      {"a total: bar, share and time left", 25, 100, 0, 0, 50, 200,
       "xq: 25/100 [##--------] 25%, 0 failed, 0 running, 0.5/s, 0:50 elapsed, 2:30 left"},
      {"hours", 1, 4, 0, 1, 3725, 200,
       "xq: 1/4 [##--------] 25%, 0 failed, 1 running, 0.0/s, 1:02:05 elapsed, 3:06:15 left"},
      {"nothing done yet: no time left to tell", 0, 10, 0, 2, 0.5, 200,
       "xq: 0/10 [----------] 0%, 0 failed, 2 running, 0.0/s, 0:00 elapsed, ?:?? left"},
      {"more done than counted (files made meanwhile): a full bar", 12, 10, 0, 0, 6, 200,
       "xq: 12/10 [##########] 100%, 0 failed, 0 running, 2.0/s, 0:06 elapsed, 0:00 left"},
      {"cut short of the terminal's width, so that it never wraps", 7, 0, 1, 2, 3.5, 21,
       "xq: 7 done, 1 failed"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(c.strExpect, ProgressText(c.ulDone, c.ulTotal, c.ulFailed, c.ulRunning, c.dSeconds,
                                        c.cColumns));
  }
}

}  // namespace
