// Helpers shared by the files of the date and time library (not part of its
// interface).
#ifndef XQ_LIB_CTIME_INTERNAL_H
#define XQ_LIB_CTIME_INTERNAL_H

#include <climits>
#include <ctime>

static_assert(sizeof(time_t) == 8 && sizeof(long) == 8,
              "the time scale needs a 64-bit time_t and long");

namespace ctime_detail {

// Every intermediate goes through 128 bits and is clamped back, so that no
// input (a huge offset in "today-99999999999", a granule of -1 against
// LONG_MIN) can overflow.
inline long Clamp(__int128 v) {
  if (v > LONG_MAX) return LONG_MAX;
  if (v < LONG_MIN) return LONG_MIN;
  return static_cast<long>(v);
}
inline long SatAdd(long a, long b) { return Clamp(static_cast<__int128>(a) + b); }
inline long SatSub(long a, long b) { return Clamp(static_cast<__int128>(a) - b); }
inline long SatMul(long a, long b) { return Clamp(static_cast<__int128>(a) * b); }

// Breaks any time down on the zero-offset calendar, without a range check.
void BreakDown(time_t tTime, struct tm* tmTime);

}  // namespace ctime_detail

#endif
