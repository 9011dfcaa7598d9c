// The time scale and its conversions: the clock, calendar records, packed
// file stamps and display text.
//
// On OS/2 the library put "TZ=GMT" into the environment so that the
// runtime's mktime and localtime worked on wall-clock fields with no offset.
// On Linux that would make every child show UTC, so instead the calendar
// arithmetic below stands in for mktime and localtime under a zero offset,
// and the environment is left alone.
#include "lib/ctime.h"

#include <algorithm>
#include <cstring>

#include "lib/ctime_internal.h"

using ctime_detail::BreakDown;

namespace {

time_t tInjectedNow = 0;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back (the usual era-based algorithms; exact for every 64-bit day count the
// callers can form).
long DaysFromCivil(long lYear, long lMonth, long lDay) {
  lYear -= lMonth <= 2;
  const long lEra = (lYear >= 0 ? lYear : lYear - 399) / 400;
  const long lYoe = lYear - lEra * 400;
  const long lDoy = (153 * (lMonth + (lMonth > 2 ? -3 : 9)) + 2) / 5 + lDay - 1;
  const long lDoe = lYoe * 365 + lYoe / 4 - lYoe / 100 + lDoy;
  return lEra * 146097 + lDoe - 719468;
}

void CivilFromDays(long lDays, long* plYear, long* plMonth, long* plDay) {
  lDays += 719468;
  const long lEra = (lDays >= 0 ? lDays : lDays - 146096) / 146097;
  const long lDoe = lDays - lEra * 146097;
  const long lYoe = (lDoe - lDoe / 1460 + lDoe / 36524 - lDoe / 146096) / 365;
  const long lDoy = lDoe - (365 * lYoe + lYoe / 4 - lYoe / 100);
  const long lMp = (5 * lDoy + 2) / 153;
  *plDay = lDoy - (153 * lMp + 2) / 5 + 1;
  *plMonth = lMp < 10 ? lMp + 3 : lMp - 9;
  *plYear = lYoe + lEra * 400 + (*plMonth <= 2);
}

long FloorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long FloorMod(long a, long b) { return a - FloorDiv(a, b) * b; }

bool IsValid(time_t tTime) { return tTime >= TIME_MIN_VALID && tTime <= TIME_MAX_VALID; }

}  // namespace

namespace ctime_detail {

void BreakDown(time_t tTime, struct tm* tmTime) {
  const long lDays = FloorDiv(tTime, TIME_DAY);
  const long lSecs = tTime - lDays * TIME_DAY;
  long lYear, lMonth, lDay;
  CivilFromDays(lDays, &lYear, &lMonth, &lDay);
  tmTime->tm_sec = static_cast<int>(lSecs % 60);
  tmTime->tm_min = static_cast<int>(lSecs / 60 % 60);
  tmTime->tm_hour = static_cast<int>(lSecs / 3600);
  tmTime->tm_mday = static_cast<int>(lDay);
  tmTime->tm_mon = static_cast<int>(lMonth - 1);
  tmTime->tm_year = static_cast<int>(lYear - 1900);
  tmTime->tm_wday = static_cast<int>(FloorMod(lDays + 4, 7));  // 1970-01-01 was a Thursday
  tmTime->tm_yday = static_cast<int>(lDays - DaysFromCivil(lYear, 1, 1));
  tmTime->tm_isdst = 0;
  // The scale has no zone: strftime's %z and %Z show none.
  tmTime->tm_gmtoff = 0;
  tmTime->tm_zone = "";
}

}  // namespace ctime_detail

time_t TimeFromSystem(time_t tSystem) {
  struct tm tmLocal {};
  if (localtime_r(&tSystem, &tmLocal) == nullptr) return -1;
  const long lDays = DaysFromCivil(tmLocal.tm_year + 1900L, tmLocal.tm_mon + 1L, tmLocal.tm_mday);
  return lDays * TIME_DAY + tmLocal.tm_hour * 3600L + tmLocal.tm_min * 60L + tmLocal.tm_sec;
}

time_t TimeNow() {
  if (tInjectedNow != 0) return tInjectedNow;
  return TimeFromSystem(time(nullptr));
}

void TimeSetNow(time_t tNow) { tInjectedNow = tNow; }

time_t TimeTtoTM(time_t tTime, struct tm* tmTime) {
  if (!IsValid(tTime)) return -1;
  BreakDown(tTime, tmTime);
  return tTime;
}

time_t TimeTMtoT(struct tm& tmTime) {
  // As mktime: the month is carried into the years before the year is judged.
  const long lYear = tmTime.tm_year + 1900L + FloorDiv(tmTime.tm_mon, 12);
  const long lMonth = FloorMod(tmTime.tm_mon, 12);
  if (lYear < 1970 || lYear > 2107) return -1;
  // int fields: every sum below stays far inside 64 bits.
  const long lDays = DaysFromCivil(lYear, lMonth + 1, 1) + (tmTime.tm_mday - 1L);
  const time_t tTime =
      lDays * TIME_DAY + tmTime.tm_hour * 3600L + tmTime.tm_min * 60L + tmTime.tm_sec;
  if (!IsValid(tTime)) return -1;
  BreakDown(tTime, &tmTime);
  return tTime;
}

time_t FDateToTime(const FDATE& fileDate, const FTIME& fileTime) {
  struct tm tmTime {};
  tmTime.tm_mday = fileDate.day;
  tmTime.tm_mon = fileDate.month - 1;
  tmTime.tm_year = fileDate.year + 80;
  tmTime.tm_hour = fileTime.hours;
  tmTime.tm_min = fileTime.minutes;
  tmTime.tm_sec = fileTime.twosecs * 2;
  return TimeTMtoT(tmTime);
}

BOOL TimeToFDate(time_t tmTime, FDATE* fileDate, FTIME* fileTime) {
  struct tm tmRecord {};
  BreakDown(tmTime, &tmRecord);
  // Seven bits of year from 1980: anything else would wrap into a wrong date.
  const bool fFits = tmRecord.tm_year >= 80 && tmRecord.tm_year <= 207;
  if (fileDate != nullptr) {
    *fileDate = FDATE{};
    if (fFits) {
      fileDate->day = static_cast<USHORT>(tmRecord.tm_mday);
      fileDate->month = static_cast<USHORT>(tmRecord.tm_mon + 1);
      fileDate->year = static_cast<USHORT>(tmRecord.tm_year - 80);
    }
  }
  if (fileTime != nullptr) {
    *fileTime = FTIME{};
    if (fFits) {
      fileTime->hours = static_cast<USHORT>(tmRecord.tm_hour);
      fileTime->minutes = static_cast<USHORT>(tmRecord.tm_min);
      fileTime->twosecs = static_cast<USHORT>(tmRecord.tm_sec / 2);
    }
  }
  return fFits ? TRUE : FALSE;
}

long TimeTFileTCompare(time_t tTime, const FDATE& fDate, const FTIME& fTime) {
  return ctime_detail::SatSub(tTime, FDateToTime(fDate, fTime));
}

long TimeStampCompare(time_t tTime, time_t tStamp) {
  return ctime_detail::SatSub(tTime, IsValid(tStamp) ? tStamp : -1);
}

long TimeFileDateCompare(const FDATE& date1, const FDATE& date2) {
  if (date1.year != date2.year) return static_cast<long>(date1.year) - date2.year;
  if (date1.month != date2.month) return static_cast<long>(date1.month) - date2.month;
  return static_cast<long>(date1.day) - date2.day;
}

PSZ TimeToAscii(time_t tTime, PCSZ pszFormatString, PSZ pszDest, long maxlen) {
  static char szGDateStr[22];
  static const char szNoTime[] = "00/00/00-00:00:00";
  size_t cbLimit = TIME_ASCII_MAX;
  if (pszDest == nullptr) {
    pszDest = szGDateStr;
  } else if (maxlen > 0 && static_cast<size_t>(maxlen) < cbLimit) {
    // A destination said to be smaller than the text limit is never overrun.
    cbLimit = static_cast<size_t>(maxlen);
  }
  struct tm tmTime {};
  if (TimeTtoTM(tTime, &tmTime) != -1 && pszFormatString != nullptr &&
      strftime(pszDest, cbLimit, pszFormatString, &tmTime) != 0) {
    return pszDest;
  }
  const size_t cch = std::min(strlen(szNoTime), cbLimit - 1);
  memcpy(pszDest, szNoTime, cch);
  pszDest[cch] = '\0';
  return pszDest;
}
