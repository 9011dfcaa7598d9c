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

// What the words of a relative text say. Every word found applies in the
// order below, a later one overriding an earlier: "monday" holds "day" and
// then "mon", so it is a month word.
struct RelativeWords {
  std::string strText;  // the text in lower case
  long lDirection = 0;
  time_t tIncrement = 0;  // the unit; 0: no period word, not a relative text
  bool fStartOf = false;
  bool fNow = false;  // "now": the present moment, nothing else applies
};

RelativeWords ReadRelativeWords(PCSZ pszText) {
  RelativeWords words;
  // The whole text is read, however long.
  words.strText = pszText != nullptr ? pszText : "";
  for (char& ch : words.strText) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  const std::string& str = words.strText;
  if (Contains(str, "last")) words.lDirection = -1;
  if (Contains(str, "next")) words.lDirection = 1;
  if (Contains(str, "min")) words.tIncrement = TIME_MINUTE;
  if (Contains(str, "hour")) words.tIncrement = TIME_HOUR;
  if (Contains(str, "week")) words.tIncrement = TIME_WEEK;
  if (Contains(str, "day")) words.tIncrement = TIME_DAY;
  if (Contains(str, "today")) words.fStartOf = true;
  if (Contains(str, "tom")) {
    words.lDirection = 1;
    words.fStartOf = true;
    words.tIncrement = TIME_DAY;
  }
  if (Contains(str, "yest")) {
    words.lDirection = -1;
    words.fStartOf = true;
    words.tIncrement = TIME_DAY;
  }
  if (Contains(str, "mon")) words.tIncrement = TIME_MONTH;
  if (Contains(str, "year")) words.tIncrement = TIME_YEAR;
  if (Contains(str, "now")) {
    words.fNow = true;
    return words;
  }
  if (Contains(str, "start")) words.fStartOf = true;
  if (Contains(str, "this")) words.fStartOf = true;
  return words;
}

// The fields of a date and time, 0 where the text gives none.
struct DateFields {
  long lYear = 0, lMonth = 0, lDay = 0, lHour = 0, lMinute = 0, lSecond = 0;
};

// The fields of a "month/day/year-hour:minute:second" text, each number
// in its place, the year read by ReadYear.
DateFields MonthDayYearFields(PCSZ psz) {
  const NumberScan scan = ScanNumbers(psz, 6);
  DateFields fields;
  fields.lMonth = scan.alValue[0];
  fields.lDay = scan.alValue[1];
  fields.lYear = ReadYear(scan);
  fields.lHour = scan.alValue[3];
  fields.lMinute = scan.alValue[4];
  fields.lSecond = scan.alValue[5];
  return fields;
}

// Reads exactly cDigits digits at pch into *plValue.
bool ReadDigits(const char*& pch, int cDigits, long* plValue) {
  long lValue = 0;
  for (int i = 0; i < cDigits; ++i, ++pch) {
    if (!IsDigit(*pch)) return false;
    lValue = lValue * 10 + (*pch - '0');
  }
  *plValue = lValue;
  return true;
}

bool ReadSeparator(const char*& pch, const char* pszAllowed) {
  if (*pch == '\0' || strchr(pszAllowed, *pch) == nullptr) return false;
  ++pch;
  return true;
}

// An ISO 8601 date, "YYYY-MM-DD", optionally followed by "T" (or "t") or a
// blank and "HH:MM" or "HH:MM:SS", and nothing else. Its resolution is that
// of the last field given. False for any other text (the fields are then
// not read).
bool ReadIsoDate(PCSZ psz, DateFields* pFields, time_t* ptResolution) {
  DateFields f;
  const char* pch = psz;
  if (!ReadDigits(pch, 4, &f.lYear) || !ReadSeparator(pch, "-") ||
      !ReadDigits(pch, 2, &f.lMonth) || !ReadSeparator(pch, "-") ||
      !ReadDigits(pch, 2, &f.lDay)) {
    return false;
  }
  time_t tResolution = TIME_DAY;
  if (*pch != '\0') {
    if (!ReadSeparator(pch, "Tt ") || !ReadDigits(pch, 2, &f.lHour) ||
        !ReadSeparator(pch, ":") || !ReadDigits(pch, 2, &f.lMinute)) {
      return false;
    }
    tResolution = TIME_MINUTE;
    if (*pch != '\0') {
      if (!ReadSeparator(pch, ":") || !ReadDigits(pch, 2, &f.lSecond)) return false;
      tResolution = TIME_SECOND;
    }
    if (*pch != '\0') return false;
  }
  *pFields = f;
  *ptResolution = tResolution;
  return true;
}

// The time of a date's fields; -1 when it is not a valid time. A day the
// month does not have rolls over into the next month (2/30/95 is March 2nd).
time_t TimeFromFields(const DateFields& f, PCSZ pszDateTime) {
  if (!InRange(1, f.lMonth, 12) || !InRange(1, f.lDay, 31) || !InRange(0, f.lHour, 23) ||
      !InRange(0, f.lMinute, 59) || !InRange(0, f.lSecond, 59)) {
    throw CTimeException(-1, pszDateTime);
  }
  struct tm tmTime {};
  // A year far outside the range must not wrap round in the int field.
  tmTime.tm_year = static_cast<int>(std::clamp<long>(f.lYear, 0, 9999) - 1900);
  tmTime.tm_mon = static_cast<int>(f.lMonth - 1);
  tmTime.tm_mday = static_cast<int>(f.lDay);
  tmTime.tm_hour = static_cast<int>(f.lHour);
  tmTime.tm_min = static_cast<int>(f.lMinute);
  tmTime.tm_sec = static_cast<int>(f.lSecond);
  return TimeTMtoT(tmTime);
}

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

  DateFields fields;
  time_t tResolution = 0;
  if (ReadIsoDate(pszDateTime, &fields, &tResolution)) return TimeFromFields(fields, pszDateTime);
  return TimeFromFields(MonthDayYearFields(pszDateTime), pszDateTime);
}

time_t TimeAccuracy(PCSZ pszDateTime) {
  if (pszDateTime == nullptr) pszDateTime = "";
  // Read in the order TimeAsciiToTime reads: relative words have the
  // resolution of their unit (a week runs Sunday to Saturday, a month and a
  // year are calendar ones), an ISO date that of its last field.
  const RelativeWords words = ReadRelativeWords(pszDateTime);
  if (words.fNow) return TIME_SECOND;
  if (words.tIncrement != 0) return words.tIncrement;
  DateFields fields;
  time_t tResolution = 0;
  if (ReadIsoDate(pszDateTime, &fields, &tResolution)) return tResolution;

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
  const RelativeWords words = ReadRelativeWords(pszHtime);
  if (words.fNow) return TimeNow();
  if (words.tIncrement == 0) return 0;
  if (tZero == 0) tZero = TimeNow();

  const time_t tAmount = words.tIncrement * words.lDirection;
  // Only the number right after the first sign counts: "-" goes back that
  // many units and "+" on ("today+2" is the day after tomorrow), so
  // "today--2" is two days on.
  time_t tOffset = 0;
  const size_t iSign = words.strText.find_first_of("+-");
  if (iSign != std::string::npos) {
    const long lNumber = ReadOffset(words.strText.c_str() + iSign + 1);
    const int iDirection = words.strText[iSign] == '-' ? -1 : 1;
    tOffset = Clamp(static_cast<__int128>(iDirection) * lNumber * words.tIncrement);
  }
  time_t tTime = SatAdd(SatAdd(tZero, tOffset), tAmount);
  if (words.fStartOf) tTime = TimeStartOfPeriod(tTime, words.tIncrement, TIME_SUNDAY_ANCHOR);
  return tTime;
}

// The first second of the calendar month, or with a year's period of the
// calendar year, that tTime falls in, as broken-down time; false when tTime
// cannot be broken down.
static bool CalendarPeriodStart(time_t tTime, time_t tPeriod, struct tm* ptmStart) {
  if (TimeTtoTM(tTime, ptmStart) == -1) return false;
  ptmStart->tm_sec = 0;
  ptmStart->tm_min = 0;
  ptmStart->tm_hour = 0;
  ptmStart->tm_mday = 1;
  if (tPeriod >= TIME_YEAR) ptmStart->tm_mon = 0;
  return true;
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
  if (!CalendarPeriodStart(tTime, tPeriod, &tmTime)) return -1;
  return TimeTMtoT(tmTime);
}

time_t TimeEndOfPeriod(time_t tTime, time_t tPeriod, time_t tStartingAt) {
  if (tPeriod <= 0) return tTime;
  if (tPeriod < TIME_MONTH) return SatAdd(TimeStartOfPeriod(tTime, tPeriod, tStartingAt), tPeriod - 1);
  // A calendar month or year: one second before the next one begins.
  struct tm tmTime {};
  if (!CalendarPeriodStart(tTime, tPeriod, &tmTime)) return -1;
  if (tPeriod >= TIME_YEAR) {
    ++tmTime.tm_year;
  } else {
    ++tmTime.tm_mon;  // December carries into the next year
  }
  const time_t tNext = TimeTMtoT(tmTime);
  return tNext == -1 ? TIME_MAX_VALID : tNext - 1;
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

namespace {

// The words of a relative date, longest first where one begins another.
constexpr const char* kapszDateWords[] = {
    "startof", "start", "this", "last", "next", "yesterday", "tomorrow", "today", "now",
    "minute", "hour", "day", "week", "month", "year",
};
constexpr const char* kWordsExpected =
    "not a date; words are now, today, yesterday, tomorrow, or this, last, next or startof "
    "with minute, hour, day, week, month or year, then an offset such as -2 or +2";

bool IsBlank(char ch) { return isspace(static_cast<unsigned char>(ch)) != 0; }

// A relative text read whole: date words, then at most one sign and
// digits ("startoflastweek", "today-2", "now"). "now" stands alone: it has
// no unit an offset could count.
bool ReadsAsRelative(const std::string& strLower) {
  size_t i = 0;
  bool fNow = false;
  int cWords = 0;
  while (i < strLower.size() && std::isalpha(static_cast<unsigned char>(strLower[i]))) {
    const char* pszFound = nullptr;
    for (const char* pszWord : kapszDateWords)
      if (strLower.compare(i, strlen(pszWord), pszWord) == 0) {
        pszFound = pszWord;
        break;
      }
    if (pszFound == nullptr) return false;
    fNow = fNow || strcmp(pszFound, "now") == 0;
    ++cWords;
    i += strlen(pszFound);
  }
  if (fNow) return cWords == 1 && i == strLower.size();
  if (i < strLower.size() && (strLower[i] == '-' || strLower[i] == '+')) {
    ++i;
    if (i == strLower.size() || !IsDigit(strLower[i])) return false;
    while (i < strLower.size() && IsDigit(strLower[i])) ++i;
  }
  return cWords > 0 && i == strLower.size();
}

std::string OutOfRange(const char* pszField, long lValue, long lLow, long lHigh) {
  if (InRange(lLow, lValue, lHigh)) return "";
  return std::string(pszField) + " " + std::to_string(lValue) + " out of " + std::to_string(lLow) +
         "-" + std::to_string(lHigh);
}

// The first field out of its range, or empty.
std::string FieldProblem(const DateFields& f, bool fDate) {
  std::string str;
  if (fDate) {
    if (str.empty()) str = OutOfRange("month", f.lMonth, 1, 12);
    if (str.empty()) str = OutOfRange("day", f.lDay, 1, 31);
  }
  if (str.empty()) str = OutOfRange("hour", f.lHour, 0, 23);
  if (str.empty()) str = OutOfRange("minute", f.lMinute, 0, 59);
  if (str.empty()) str = OutOfRange("second", f.lSecond, 0, 59);
  return str;
}

// Numbers separated by runs of non-digits, as the month-day-year reading
// takes them: how many there are in all, and whether text follows the
// last one.
struct NumberRuns {
  int cNumbers = 0;
  std::string strAfter;  // what follows the last number, blanks left out
};

NumberRuns CountNumbers(const std::string& str) {
  NumberRuns runs;
  size_t i = 0;
  size_t iEnd = 0;
  while (i < str.size()) {
    if (IsDigit(str[i])) {
      ++runs.cNumbers;
      while (i < str.size() && IsDigit(str[i])) ++i;
      iEnd = i;
    } else {
      ++i;
    }
  }
  for (size_t j = runs.cNumbers ? iEnd : 0; j < str.size(); ++j)
    if (!IsBlank(str[j])) runs.strAfter += str[j];
  return runs;
}

}  // namespace

std::string TimeTextProblem(PCSZ pszText) {
  std::string str = pszText != nullptr ? pszText : "";
  while (!str.empty() && IsBlank(str.back())) str.pop_back();
  str.erase(0, std::min(str.size(), str.find_first_not_of(" \t\n\v\f\r")));
  if (str.empty()) return "no date";
  std::string strLower = str;
  for (char& ch : strLower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));

  const RelativeWords words = ReadRelativeWords(pszText);
  const bool fRelative = words.fNow || words.tIncrement != 0 || std::isalpha(static_cast<unsigned char>(str[0]));
  DateFields fields;
  time_t tResolution = 0;
  if (fRelative) {
    if (!ReadsAsRelative(strLower)) return kWordsExpected;
  } else if (str.size() > 4 && IsDigit(str[0]) && str[4] == '-' && str.find('/') == std::string::npos &&
             str.find_first_not_of("0123456789") == 4) {
    if (!ReadIsoDate(str.c_str(), &fields, &tResolution))
      return "an ISO date is YYYY-MM-DD, then T or a blank and HH:MM or HH:MM:SS";
    if (std::string strField = FieldProblem(fields, true); !strField.empty()) return strField;
  } else if (strlen(pszText) < 10 && strchr(pszText, ':') != nullptr) {
    // A time of day: hours, minutes and maybe seconds, each within its range.
    if (str.find_first_not_of("0123456789:") != std::string::npos || str.front() == ':' ||
        str.back() == ':' || str.find("::") != std::string::npos)
      return "a time of day is HH:MM or HH:MM:SS";
    const NumberScan scan = ScanNumbers(str.c_str(), 4);
    if (scan.cRead > 3) return "a time of day is HH:MM or HH:MM:SS";
    fields.lHour = scan.alValue[0];
    fields.lMinute = scan.alValue[1];
    fields.lSecond = scan.alValue[2];
    if (std::string strField = FieldProblem(fields, false); !strField.empty()) return strField;
  } else {
    const NumberRuns runs = CountNumbers(str);
    if (runs.cNumbers == 0) return kWordsExpected;
    if (runs.cNumbers > 6) return "more than six numbers (month/day/year-hour:minute:second)";
    if (!runs.strAfter.empty()) return "\"" + runs.strAfter + "\" after the date is not read";
    if (runs.cNumbers == 1) return "no day and no year";
    if (runs.cNumbers == 2) return "no year";
    fields = MonthDayYearFields(str.c_str());
    if (std::string strField = FieldProblem(fields, true); !strField.empty()) return strField;
  }
  time_t tTime = -1;
  try {
    tTime = TimeAsciiToTime(pszText, TIME_OPT_TODAY);
  } catch (const CException&) {
    return kWordsExpected;
  }
  if (tTime > TIME_MAX_VALID) return "after 2107";
  if (tTime < TIME_MIN_VALID) {
    if (!fRelative && fields.lYear > 2107) return "after 2107";
    if (!fRelative && fields.lYear >= 1980) return "before 1980-01-01 08:00";
    return "before 1980";
  }
  return "";
}
