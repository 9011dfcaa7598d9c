// The span reader ("1w 2d 3h", "90s") and the span writers fed with what it
// read: the writers stay within the destination sizes the header promises
// (heap blocks of exactly that size, so the address sanitizer sees one byte
// more), and what uses a span as a period takes any of them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "lib/ctime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strText = fuzz::CString(fuzz::Text(data, size));
  const time_t tSpan = TimeSpanToTime(strText.c_str());

  std::vector<char> vSpan(TIME_SPAN_MAX);
  PSZ psz = TimeToSpan(tSpan, vSpan.data());
  if (std::strlen(psz) >= static_cast<size_t>(TIME_SPAN_MAX)) fuzz::Fail("span text too long");
  std::vector<char> vHms(TIME_HMS_MAX);
  psz = TimeToHMS(tSpan, vHms.data());
  if (std::strlen(psz) >= static_cast<size_t>(TIME_HMS_MAX)) fuzz::Fail("HMS text too long");

  // The other readers of periods take the read span without overflowing.
  (void)TimeRound(tSpan, TIME_DAY);
  (void)TimeRound(TIME_MAX_VALID, tSpan);
  (void)TimePeriodsSince(TIME_MAX_VALID, tSpan, TIME_MIN_VALID);
  (void)TimeStartOfPeriod(TIME_MAX_VALID, tSpan, TIME_MIN_VALID);
  return 0;
}
