// The date text reader: relative words, ISO and month-day-year dates, bare
// times. Whatever the text, the reader returns or throws its own exception,
// and the accuracy is one of the standard periods.
#include <cstdint>
#include <string>

#include "fuzz/fuzz.h"
#include "lib/cerror.h"
#include "lib/ctime.h"

namespace {

// A fixed present moment: 2026-12-16 11:30:00, a Wednesday.
constexpr time_t kNow = 1797420600;

bool IsAccuracy(time_t t) {
  for (time_t tUnit : {TIME_SECOND, TIME_MINUTE, TIME_HOUR, TIME_DAY, TIME_WEEK, TIME_MONTH,
                       TIME_YEAR}) {
    if (t == tUnit) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TimeSetNow(kNow);
  const std::string strText = fuzz::CString(fuzz::Text(data, size));
  for (ULONG fOptions : {ULONG{0}, TIME_OPT_TODAY}) {
    try {
      (void)TimeAsciiToTime(strText.c_str(), fOptions);
    } catch (const CTimeException&) {
    }
  }
  try {
    time_t tAccuracy = TimeAccuracy(strText.c_str());
    if (!IsAccuracy(tAccuracy)) {
      fuzz::Fail("accuracy " + std::to_string(tAccuracy) + " for [" + fuzz::Shown(strText) + "]");
    }
  } catch (const CTimeException&) {
  }
  // The relative words alone, from the present and from a given moment.
  for (time_t tZero : {time_t{0}, TIME_MIN_VALID, TIME_MAX_VALID}) {
    (void)TimeHumanRelativeAdjust(strText.c_str(), tZero);
  }
  return 0;
}
