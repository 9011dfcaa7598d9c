// Date texts, relative time words and period starts.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "lib/cerror.h"
#include "lib/ctime.h"
#include "lib/ctime_internal.h"

using ctime_detail::Clamp;
using ctime_detail::SatAdd;
using ctime_detail::SatSub;

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Up to cMax numbers, each pair separated by one or more non-digits, as the
// scan format "%d%*[^0123456789]%d..." reads them: blanks and a sign only
// before the first number (a separator takes every non-digit, signs
// included). Returns how many numbers were read, or -1 when the text is empty
// or blank. Numbers saturate at the int range instead of overflowing, and
// the count of digits typed is kept (it decides how a year is read).
struct NumberScan {
  int cRead = 0;
  long alValue[6] = {};
  int acDigits[6] = {};
};

NumberScan ScanNumbers(PCSZ psz, int cMax) {
  NumberScan scan;
  const char* pch = psz;
  while (isspace(static_cast<unsigned char>(*pch))) ++pch;
  if (*pch == '\0') {
    scan.cRead = -1;
    return scan;
  }
  for (int i = 0; i < cMax; ++i) {
    bool fNegative = false;
    if (i == 0) {
      if (*pch == '+' || *pch == '-') fNegative = *pch++ == '-';
    } else {
      while (*pch != '\0' && !IsDigit(*pch)) ++pch;
    }
    if (!IsDigit(*pch)) break;
    long lValue = 0;
    int cDigits = 0;
    for (; IsDigit(*pch); ++pch, ++cDigits) {
      lValue = std::min<long>(lValue * 10 + (*pch - '0'), 1L + INT_MAX);
    }
    lValue = fNegative ? -lValue : lValue;
    scan.alValue[i] = std::max<long>(INT_MIN, std::min<long>(lValue, INT_MAX));
    scan.acDigits[i] = cDigits;
    scan.cRead = i + 1;
  }
  return scan;
}

// Years of one or two digits follow the POSIX rule (0-68 are 2000-2068, 69-99
// are 1969-1999), four digits are taken as typed (so "2005" is no longer read
// as 1905), any other length keeps the old reading: 1900 plus the remainder
// of 100. A missing year ("12/25") gives 0, which no conversion accepts.
long ReadYear(const NumberScan& scan) {
  if (scan.cRead < 3) return 0;
  const long lYear = scan.alValue[2];
  const int cDigits = scan.acDigits[2];
  if (cDigits <= 2) return lYear <= 68 ? 2000 + lYear : 1900 + lYear;
  if (cDigits == 4) return lYear;
  return 1900 + lYear % 100;
}

// atoi's reading (blanks, a sign, digits), saturating at the long range.
long ReadOffset(const char* pch) {
  while (isspace(static_cast<unsigned char>(*pch))) ++pch;
  bool fNegative = false;
  if (*pch == '+' || *pch == '-') fNegative = *pch++ == '-';
  __int128 v = 0;
  for (; IsDigit(*pch); ++pch) {
    v = v * 10 + (*pch - '0');
    if (v > static_cast<__int128>(LONG_MAX) + 1) v = static_cast<__int128>(LONG_MAX) + 1;
  }
  return Clamp(fNegative ? -v : v);
}

bool Contains(const std::string& str, const char* pszWord) {
  return str.find(pszWord) != std::string::npos;
}

bool MultipleOf(time_t tValue, time_t tPeriod) { return tValue % tPeriod == 0; }

}  // namespace

time_t TimeAsciiToTime(PCSZ pszDateTime, ULONG fOptions) {
  if (pszDateTime == nullptr) pszDateTime = "";

  const time_t tHuman = TimeHumanRelativeAdjust(pszDateTime, 0);
  if (tHuman != 0) return tHuman;

  if (strlen(pszDateTime) < 10 && strchr(pszDateTime, ':') != nullptr) {
    // A bare time of day; its fields are taken as they stand (25:00 is
    // accepted), and a count of a day or more starts again from midnight.
    const NumberScan scan = ScanNumbers(pszDateTime, 3);
    const time_t tSeconds = scan.alValue[0] * 3600 + scan.alValue[1] * 60 + scan.alValue[2];
    if ((fOptions & TIME_OPT_TODAY) == 0) return tSeconds;
    const time_t tNow = TimeNow();
    if (tNow == -1) return -1;
    return TimeStartOfPeriod(tNow, TIME_DAY, 0) + tSeconds % TIME_DAY;
  }

  const NumberScan scan = ScanNumbers(pszDateTime, 6);
  const long lMonth = scan.alValue[0];
  const long lDay = scan.alValue[1];
  const long lHour = scan.alValue[3];
  const long lMinute = scan.alValue[4];
  const long lSecond = scan.alValue[5];
  if (!InRange(1, lMonth, 12) || !InRange(1, lDay, 31) || !InRange(0, lHour, 23) ||
      !InRange(0, lMinute, 59) || !InRange(0, lSecond, 59)) {
    throw CTimeException(-1, pszDateTime);
  }
  const long lYear = ReadYear(scan);
  struct tm tmTime {};
  tmTime.tm_mon = static_cast<int>(lMonth - 1);
  tmTime.tm_mday = static_cast<int>(lDay);
  tmTime.tm_year = static_cast<int>(lYear - 1900);
  tmTime.tm_hour = static_cast<int>(lHour);
  tmTime.tm_min = static_cast<int>(lMinute);
  tmTime.tm_sec = static_cast<int>(lSecond);
  return TimeTMtoT(tmTime);
}

time_t TimeAccuracy(PCSZ pszDateTime) {
  if (pszDateTime == nullptr) pszDateTime = "";
  switch (ScanNumbers(pszDateTime, 6).cRead) {
    case 2:
      return TIME_MINUTE;
    case 3:
      // Also "12:00:00": three numbers count as a date, whatever they are.
      return TIME_DAY;
    case 4:
      return TIME_HOUR;
    case 5:
      return TIME_MINUTE;
    default:
      break;
  }
  // Judged by value. The long periods are measured on the Sunday grid of
  // the period starts, the short ones from 1970-01-01.
  const time_t tTime = TimeAsciiToTime(pszDateTime, 0);
  const time_t tFromSunday = SatSub(tTime, TIME_SUNDAY_ANCHOR);
  if (MultipleOf(tFromSunday, TIME_YEAR)) return TIME_YEAR;
  if (MultipleOf(tFromSunday, TIME_MONTH)) return TIME_MONTH;
  if (MultipleOf(tFromSunday, TIME_WEEK)) return TIME_WEEK;
  if (MultipleOf(tTime, TIME_DAY)) return TIME_DAY;
  if (MultipleOf(tTime, TIME_HOUR)) return TIME_HOUR;
  if (MultipleOf(tTime, TIME_MINUTE)) return TIME_MINUTE;
  return TIME_SECOND;
}

time_t TimeHumanRelativeAdjust(PCSZ pszHtime, time_t tZero) {
  // The whole text is read, however long.
  std::string strText = pszHtime != nullptr ? pszHtime : "";
  for (char& ch : strText) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));

  if (tZero == 0) tZero = TimeNow();

  // Every word found applies in this order, a later one overriding an
  // earlier: "monday" holds "day" and then "mon", so it is a month word.
  long lDirection = 0;
  time_t tIncrement = 0;
  bool fStartOf = false;
  if (Contains(strText, "last")) lDirection = -1;
  if (Contains(strText, "next")) lDirection = 1;
  if (Contains(strText, "min")) tIncrement = TIME_MINUTE;
  if (Contains(strText, "hour")) tIncrement = TIME_HOUR;
  if (Contains(strText, "week")) tIncrement = TIME_WEEK;
  if (Contains(strText, "day")) tIncrement = TIME_DAY;
  if (Contains(strText, "today")) fStartOf = true;
  if (Contains(strText, "tom")) {
    lDirection = 1;
    fStartOf = true;
    tIncrement = TIME_DAY;
  }
  if (Contains(strText, "yest")) {
    lDirection = -1;
    fStartOf = true;
    tIncrement = TIME_DAY;
  }
  if (Contains(strText, "mon")) tIncrement = TIME_MONTH;
  if (Contains(strText, "year")) tIncrement = TIME_YEAR;
  if (Contains(strText, "now")) return TimeNow();
  if (Contains(strText, "start")) fStartOf = true;
  if (Contains(strText, "this")) fStartOf = true;

  if (tIncrement == 0) return 0;

  const time_t tAmount = tIncrement * lDirection;
  // Only the number right after the first minus sign counts, so "today--2"
  // is two days on; a plus sign means nothing.
  time_t tOffset = 0;
  const size_t iMinus = strText.find('-');
  if (iMinus != std::string::npos) {
    const long lNumber = ReadOffset(strText.c_str() + iMinus + 1);
    tOffset = Clamp(-static_cast<__int128>(lNumber) * tIncrement);
  }
  time_t tTime = SatAdd(SatAdd(tZero, tOffset), tAmount);
  if (fStartOf) tTime = TimeStartOfPeriod(tTime, tIncrement, TIME_SUNDAY_ANCHOR);
  return tTime;
}

time_t TimeStartOfPeriod(time_t tTime, time_t tPeriod, time_t tStartingAt) {
  if (tPeriod == 0) return tTime;
  if (tPeriod < TIME_MONTH) {
    // The signed remainder: a time before the starting point moves up to the
    // grid line above it (-1 with a minute gives 0).
    const __int128 llRemainder = (static_cast<__int128>(tTime) - tStartingAt) % tPeriod;
    return Clamp(tTime - llRemainder);
  }
  struct tm tmTime {};
  if (TimeTtoTM(tTime, &tmTime) == -1) return -1;
  tmTime.tm_sec = 0;
  tmTime.tm_min = 0;
  tmTime.tm_hour = 0;
  tmTime.tm_mday = 1;
  if (tPeriod >= TIME_YEAR) tmTime.tm_mon = 0;
  return TimeTMtoT(tmTime);
}

time_t TimePeriodPrev(time_t tTime) {
  if (tTime <= TIME_MINUTE) return TIME_SECOND;
  if (tTime <= TIME_HOUR) return TIME_MINUTE;
  if (tTime <= TIME_DAY) return TIME_HOUR;
  if (tTime <= TIME_WEEK) return TIME_DAY;
  if (tTime <= TIME_MONTH) return TIME_WEEK;
  if (tTime <= TIME_YEAR) return TIME_MONTH;
  if (tTime <= TIME_DECADE) return TIME_YEAR;
  return 0;
}

time_t TimePeriodNext(time_t tTime) {
  if (tTime < TIME_MINUTE) return TIME_MINUTE;
  if (tTime < TIME_HOUR) return TIME_HOUR;
  if (tTime < TIME_DAY) return TIME_DAY;
  if (tTime < TIME_WEEK) return TIME_WEEK;
  if (tTime < TIME_MONTH) return TIME_MONTH;
  if (tTime < TIME_YEAR) return TIME_YEAR;
  if (tTime < TIME_DECADE) return TIME_DECADE;
  return 0;
}

ULONG TimeGetWeek(time_t theTime) {
  struct tm tmTime {};
  if (TimeTtoTM(theTime, &tmTime) == -1) return static_cast<ULONG>(-1);
  const int iYday = tmTime.tm_yday;
  return static_cast<ULONG>((iYday - iYday % 7 - tmTime.tm_wday) / 7);
}
