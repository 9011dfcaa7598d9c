#include "lib/ctime.h"

void TimeInitialize() {}
time_t TimeNow() { return -1; }
void TimeSetNow(time_t) {}
time_t TimeFromSystem(time_t) { return -1; }
time_t TimeTtoTM(time_t, struct tm*) { return -1; }
time_t TimeTMtoT(struct tm&) { return -1; }
time_t FDateToTime(const FDATE&, const FTIME&) { return -1; }
BOOL TimeToFDate(time_t, FDATE*, FTIME*) { return FALSE; }
long TimeTFileTCompare(time_t, const FDATE&, const FTIME&) { return 0; }
long TimeFileDateCompare(const FDATE&, const FDATE&) { return 0; }
PSZ TimeToAscii(time_t, PCSZ, PSZ pszDest, long) { return pszDest; }
time_t TimeAsciiToTime(PCSZ, ULONG) { return -1; }
time_t TimeAccuracy(PCSZ) { return 1; }
time_t TimeHumanRelativeAdjust(PCSZ, time_t) { return 0; }
time_t TimeStartOfPeriod(time_t tTime, time_t, time_t) { return tTime; }
time_t TimePeriodPrev(time_t) { return 0; }
time_t TimePeriodNext(time_t) { return 0; }
ULONG TimeGetWeek(time_t) { return static_cast<ULONG>(-1); }
PSZ TimeToSpan(time_t, PSZ pszDestSpan) { return pszDestSpan; }
PSZ TimeToHMS(time_t, PSZ pszDestSpan) { return pszDestSpan; }
time_t TimeSpanToTime(PCSZ) { return 0; }
time_t TimePeriodsSince(time_t, time_t, time_t) { return -1; }
long TimeDaySpan(time_t, time_t) { return 0; }
PSZ TimePeriodFile(PCSZ, PSZ pszWeekFile, time_t, time_t, ULONG) { return pszWeekFile; }
time_t TimeRound(time_t tVictim, time_t) { return tVictim; }
