// The library's public surface, used by programs other than xq as well.
//
// The date and time library: the program's time scale, file time stamps,
// date texts, relative time words, periods and spans.
//
// The time scale. A time_t counts seconds from 1970-01-01 00:00:00 to a date
// and time of the user's local wall clock, every day 86400 seconds, with no
// zone offset and no daylight-saving shift: the wall clock's fields encoded as
// if they were UTC. File time stamps (packed local wall-clock fields) convert
// to it one to one. Our own calendar arithmetic does every conversion, so the
// process environment (TZ) is never touched and children keep the user's zone.
//
// Valid times run from TIME_MIN_VALID (1980-01-01 08:00:00 on this scale) to
// TIME_MAX_VALID (2107-12-31 23:59:59, the packed stamps' limit). -1 is the
// invalid time; callers use 0 for "no value". All arithmetic is 64-bit and
// saturating: no input makes an operation overflow.
#ifndef XQ_LIB_CTIME_H
#define XQ_LIB_CTIME_H

#include <ctime>
#include <string>

#include "platform/os2.h"

constexpr time_t TIME_MIN_VALID = 315561600;   // 1980-01-01 08:00:00
constexpr time_t TIME_MAX_VALID = 4354819199;  // 2107-12-31 23:59:59

// Standard period lengths (a month counts 30 days, a year 365).
constexpr time_t TIME_SECOND = 1;
constexpr time_t TIME_MINUTE = 60;
constexpr time_t TIME_HOUR = 3600;
constexpr time_t TIME_DAY = 86400;
constexpr time_t TIME_WEEK = 604800;
constexpr time_t TIME_MONTH = 2592000;
constexpr time_t TIME_YEAR = 31536000;
constexpr time_t TIME_DECADE = 315360000;
// 1970-02-01 00:00:00, a Sunday: the grid on which weeks begin on Sunday.
constexpr time_t TIME_SUNDAY_ANCHOR = 2678400;

// Sizes a caller's destination must have.
constexpr int TIME_ASCII_MAX = 20;         // TimeToAscii: at most 19 characters
constexpr int TIME_SPAN_MAX = 64;          // TimeToSpan: the longest 64-bit span
constexpr int TIME_HMS_MAX = 32;           // TimeToHMS: the longest 64-bit span
constexpr int TIME_PERIOD_FILE_MAX = 288;  // TimePeriodFile: 259 + "." + 20 digits

// ------------------------------------------------------------ the clock
// The present moment on the program's scale: time() turned into the local
// wall clock (localtime_r in the user's zone), or the moment set by
// TimeSetNow. -1 if the clock cannot be read or converted.
time_t TimeNow();
// Tests fix the present moment (a value on the program's scale); 0 returns
// to the real clock.
void TimeSetNow(time_t tNow);
// A system time (seconds since the epoch, UTC) as the local wall clock on the
// program's scale; -1 when it cannot be converted.
time_t TimeFromSystem(time_t tSystem);

// ------------------------------------------------------------ conversions
// Breaks a valid time down (weekday, day of year, tm_isdst 0). -1 for a time
// outside the valid range, and then *tmTime is left untouched.
time_t TimeTtoTM(time_t tTime, struct tm* tmTime);
// Converts a calendar record as mktime would under a zero offset: the month
// is first brought into 0..11 by carrying whole years, a year outside
// 1970..2107 is refused, then days, hours, minutes and seconds are added as
// they stand (4/31 is May 1st, day 0 the last day of the month before).
// Rewrites the record normalised. -1 when the result is not a valid time.
time_t TimeTMtoT(struct tm& tmTime);

// A packed file date and time (seconds = twosecs * 2); -1 when invalid (an
// all-zero stamp is invalid).
time_t FDateToTime(const FDATE& fileDate, const FTIME& fileTime);
// Packs a time (the remainder of odd seconds dropped); either pointer may be
// null. A time whose year lies outside 1980..2107 cannot be packed: the
// fields are zeroed and the result is FALSE.
BOOL TimeToFDate(time_t tmTime, FDATE* fileDate, FTIME* fileTime);
// tTime minus the time of the packed stamp (negative when the stamp is
// later); an invalid stamp counts as -1.
long TimeTFileTCompare(time_t tTime, const FDATE& fDate, const FTIME& fTime);
// tTime minus a stamp held to the second on this scale; a stamp outside the
// valid range (0 for none among them) counts as -1, as an invalid packed
// stamp does above.
long TimeStampCompare(time_t tTime, time_t tStamp);
// Orders two packed dates: year, then month, then day.
long TimeFileDateCompare(const FDATE& date1, const FDATE& date2);

// Formats a time with strftime (C locale) into pszDest, or into the library's
// own buffer when pszDest is null (overwritten by the next such call). The
// text is at most 19 characters (20 bytes with the terminator); when maxlen is
// positive and smaller, the destination's maxlen bytes are the limit. An
// invalid time, or a text that does not fit or is empty, gives
// "00/00/00-00:00:00".
PSZ TimeToAscii(time_t tTime, PCSZ pszFormatString, PSZ pszDest, long maxlen);

// ------------------------------------------------------------ date texts
// Option bit of TimeAsciiToTime: a bare time of day means that time today.
constexpr ULONG TIME_OPT_TODAY = 1;

// Reads a date text: relative words first (TimeHumanRelativeAdjust), then a
// bare time of day (under 10 characters and holding ":"), then an ISO date
// ("YYYY-MM-DD", optionally "T" or a blank and "HH:MM" or "HH:MM:SS", the
// whole text), then a month-day-year date with an optional hour, minute and
// second, the numbers separated by any runs of non-digits. Years of one or two digits are
// 2000-2068 (0-68) or 1969-1999 (69-99), four digits are taken as typed,
// others as 1900 plus their remainder of 100. Returns the time; -1 for a date
// that is not a valid time (12/25 with no year among them); a bare time
// without TIME_OPT_TODAY is its seconds since midnight.
// Throws CTimeException(-1, text) when the month, day, hour, minute or second
// of a date is out of range (also for a text with no number at all).
time_t TimeAsciiToTime(PCSZ pszDateTime, ULONG fOptions);
// Why a date text cannot be a limit, or empty when it reads whole (blanks
// around it aside) to a time in the valid range: "no year" for "12/1",
// "month 13 out of 1-12", "hour 24 out of 0-23" (a bare "24:00" too),
// "before 1980", text after a date word or a date ("today-7x", "10:30pm"),
// "now" with an offset (it has no unit). Days past the end of a month roll
// over (2/30 is March 2) and are no problem. Relative texts are date words
// and at most one offset, "-N" earlier or "+N" later in their unit.
std::string TimeTextProblem(PCSZ pszText);
// The resolution of a date text in seconds: 1, 60, 3600, 86400, 604800,
// 2592000 (a calendar month) or 31536000 (a calendar year). Relative words
// have that of their unit ("now" 1 second, "thisweek" a week, "thismonth" a
// month); an ISO date that of its last field; the other texts by the count
// of their numbers (2 or 5: a minute, 3: a day, 4: an hour), else by value.
// May throw what TimeAsciiToTime throws.
time_t TimeAccuracy(PCSZ pszDateTime);

// ------------------------------------------------------------ relative words
// The time that words such as "today-2", "startoflastweek" or "nextday" name,
// counted from tZero (0: the present moment); 0 when the text holds no period
// word. "now" is the present moment whatever tZero is.
time_t TimeHumanRelativeAdjust(PCSZ pszHtime, time_t tZero);
// The start of the period of length tPeriod that holds tTime. Below a month,
// on the grid anchored at tStartingAt; a month or longer starts on the
// calendar (month or year). Period 0 gives tTime. -1 when a calendar start is
// asked of an invalid time.
time_t TimeStartOfPeriod(time_t tTime, time_t tPeriod, time_t tStartingAt);
// The last second of that period: below a month the grid period's last
// second; a month or longer, the second before the next calendar month or
// year begins (the end of the valid range for its last year). Period 0 or
// below gives tTime; -1 when a calendar end is asked of an invalid time.
time_t TimeEndOfPeriod(time_t tTime, time_t tPeriod, time_t tStartingAt);
// The next shorter / longer standard period around a length (0 past the
// ends).
time_t TimePeriodPrev(time_t tTime);
time_t TimePeriodNext(time_t tTime);
// A week number within the year (weeks starting on Sunday); (ULONG)-1 for an
// invalid time.
ULONG TimeGetWeek(time_t theTime);

// ------------------------------------------------------------ spans
// A span as words, "01 Day   01 Hour  01 Min   01 Sec   " for 90061, into
// pszDestSpan (TIME_SPAN_MAX bytes) or the library's own buffer when null. A
// span of 0 gives the empty text.
PSZ TimeToSpan(time_t tTime, PSZ pszDestSpan);
// A span as hours:minutes:seconds, "   1:02:05" for 3725, into pszDestSpan
// (TIME_HMS_MAX bytes) or the library's own buffer when null.
PSZ TimeToHMS(time_t tTime, PSZ pszDestSpan);
// Reads a span written with unit letters ("1w 2d 3h", "90s"; w d h m s in
// either case, any other letter a day). Reading stops at the first item that
// is not a number followed by a unit character.
time_t TimeSpanToTime(PCSZ pszTimeSpan);
// Whole periods from tStart to tTime: periods up to a week by division,
// TIME_MONTH as calendar months. -1 for a period of 0 or below, for any other
// period, and for calendar months of an invalid time.
time_t TimePeriodsSince(time_t tTime, time_t tPeriod, time_t tStart);
// Whole days from earlier to later, truncating toward zero.
long TimeDaySpan(time_t earlier, time_t later);
// "ROOT.NNN": the root of pszFileName (before its first "."; at most 259
// characters) and the 1-based number of tTime's period within a cycle of
// ulCount periods, into pszWeekFile (TIME_PERIOD_FILE_MAX bytes).
PSZ TimePeriodFile(PCSZ pszFileName, PSZ pszWeekFile, time_t tTime, time_t tPeriod,
                   ULONG ulCount);
// tVictim moved up to a multiple of tGranule (granule 0: unchanged; a negative
// granule: the multiple toward zero).
time_t TimeRound(time_t tVictim, time_t tGranule);

#endif
