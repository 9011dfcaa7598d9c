// Spans, period counts and durations.
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "lib/cmath.h"
#include "lib/ctime.h"
#include "lib/ctime_internal.h"

using ctime_detail::Clamp;
using ctime_detail::SatAdd;
using ctime_detail::SatMul;

namespace {

struct SpanUnit {
  long lSeconds;
  const char* pszPlural;
  const char* pszSingular;
};

// Labels padded to five characters so that the groups line up.
constexpr SpanUnit aSpanUnits[] = {
    {TIME_WEEK, "Weeks", "Week "}, {TIME_DAY, "Days ", "Day  "}, {TIME_HOUR, "Hours", "Hour "},
    {TIME_MINUTE, "Mins ", "Min  "}, {TIME_SECOND, "Secs ", "Sec  "},
};

long UnitSeconds(char chUnit) {
  switch (chUnit) {
    case 'w':
    case 'W':
      return TIME_WEEK;
    case 'h':
    case 'H':
      return TIME_HOUR;
    case 'm':
    case 'M':
      return TIME_MINUTE;
    case 's':
    case 'S':
      return TIME_SECOND;
    default:
      return TIME_DAY;  // "d", and any letter the table does not know
  }
}

void SkipBlanks(const char*& pch) {
  while (isspace(static_cast<unsigned char>(*pch))) ++pch;
}

// One item of a span text as " %d %c" reads it: blanks, a signed decimal
// number (saturating), blanks, one unit character. False when the text
// holds no complete item at pch.
bool ReadSpanItem(const char*& pch, long* plNumber, char* pchUnit) {
  const char* p = pch;
  SkipBlanks(p);
  bool fNegative = false;
  if (*p == '+' || *p == '-') fNegative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  __int128 v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v <= LONG_MAX) v = v * 10 + (*p - '0');
  }
  SkipBlanks(p);
  if (*p == '\0') return false;
  *plNumber = Clamp(fNegative ? -v : v);
  *pchUnit = *p++;
  pch = p;
  return true;
}

}  // namespace

PSZ TimeToSpan(time_t tTime, PSZ pszDestSpan) {
  static char szGDestSpan[TIME_SPAN_MAX];
  if (pszDestSpan == nullptr) pszDestSpan = szGDestSpan;
  // The longest text (a 64-bit count of weeks and four more groups) fits
  // TIME_SPAN_MAX; a span of 0 is the empty text.
  int cch = 0;
  pszDestSpan[0] = '\0';
  long lRemaining = tTime;
  for (const SpanUnit& unit : aSpanUnits) {
    const DIV div = MathDivideLong(lRemaining, unit.lSeconds);
    lRemaining = div.Remainder;
    if (div.Quotient == 0 || cch >= TIME_SPAN_MAX) continue;
    cch += snprintf(pszDestSpan + cch, TIME_SPAN_MAX - cch, "%2.2ld %s ", div.Quotient,
                    div.Quotient > 1 ? unit.pszPlural : unit.pszSingular);
  }
  return pszDestSpan;
}

PSZ TimeToHMS(time_t tTime, PSZ pszDestSpan) {
  static char szGTimeHMS[TIME_HMS_MAX];
  if (pszDestSpan == nullptr) pszDestSpan = szGTimeHMS;
  const DIV divHours = MathDivideLong(tTime, TIME_HOUR);
  const DIV divMinutes = MathDivideLong(divHours.Remainder, TIME_MINUTE);
  snprintf(pszDestSpan, TIME_HMS_MAX, "% 4ld:%2.2ld:%2.2ld", divHours.Quotient,
           divMinutes.Quotient, divMinutes.Remainder);
  return pszDestSpan;
}

time_t TimeSpanToTime(PCSZ pszTimeSpan) {
  time_t tResult = 0;
  if (pszTimeSpan == nullptr) return 0;
  const char* pch = pszTimeSpan;
  long lNumber = 0;
  char chUnit = 0;
  // A number left without its unit, or trailing blanks, end the reading.
  while (*pch != '\0' && ReadSpanItem(pch, &lNumber, &chUnit)) {
    tResult = SatAdd(tResult, SatMul(lNumber, UnitSeconds(chUnit)));
  }
  return tResult;
}

time_t TimePeriodsSince(time_t tTime, time_t tPeriod, time_t tStart) {
  if (tPeriod <= 0) return -1;
  if (tPeriod <= TIME_WEEK) return Clamp((static_cast<__int128>(tTime) - tStart) / tPeriod);
  if (tPeriod == TIME_MONTH) {
    struct tm tmTime {};
    struct tm tmStart {};
    if (TimeTtoTM(tTime, &tmTime) == -1 || TimeTtoTM(tStart, &tmStart) == -1) return -1;
    return (static_cast<long>(tmTime.tm_year) - tmStart.tm_year) * 12 +
           (tmTime.tm_mon - tmStart.tm_mon);
  }
  return -1;
}

long TimeDaySpan(time_t earlier, time_t later) {
  return Clamp((static_cast<__int128>(later) - earlier) / TIME_DAY);
}

PSZ TimePeriodFile(PCSZ pszFileName, PSZ pszWeekFile, time_t tTime, time_t tPeriod,
                   ULONG ulCount) {
  std::string strRoot = pszFileName != nullptr ? pszFileName : "";
  strRoot = strRoot.substr(0, strRoot.find('.')).substr(0, 259);
  // The cycle is counted from 1970-01-01 (a Thursday), not the Sunday grid.
  const time_t tCycleStart = TimeStartOfPeriod(tTime, SatMul(tPeriod, ulCount), 0);
  const time_t tNumber = SatAdd(TimePeriodsSince(tTime, tPeriod, tCycleStart), 1);
  snprintf(pszWeekFile, TIME_PERIOD_FILE_MAX, "%s.%03ld", strRoot.c_str(), tNumber);
  return pszWeekFile;
}

time_t TimeRound(time_t tVictim, time_t tGranule) {
  if (tGranule == 0) return tVictim;
  const __int128 llCandidate = (static_cast<__int128>(tVictim) / tGranule) * tGranule;
  if (tGranule < 0 || llCandidate == tVictim) return Clamp(llCandidate);
  return Clamp(llCandidate + tGranule);
}
