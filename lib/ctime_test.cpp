/*
 * Checks the time library against hand-worked values, from the raw second count and packed file
 * stamps through display texts and date reading to spans and periods. Expected times are built
 * through T, so a test compares the library's arithmetic with a separate conversion. Most tests
 * walk a table of cases and name the failing one with SCOPED_TRACE. The injected present moment is
 * shared by the whole process: whoever sets it with TimeSetNow must set it back to 0, which the
 * fixture does around each of its tests. The time zone test likewise changes process-wide state
 * and restores it before it ends.
 */
#include "lib/ctime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "lib/cerror.h"
#include "tests/support/run.h"

namespace {

// Expected values come from the C library's UTC conversion, which is the
// program's scale by definition (wall-clock fields with no offset).
time_t T(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0, int iSecond = 0) {
  // The month counts from 1 and the year is written in full, unlike the fields of struct tm:
  // T(1995, 12, 20) matches tm_year 95, tm_mon 11, tm_mday 20. Left-out parts are 0, so a date
  // alone means midnight.
  return xqtest::UtcTime(iYear, iMonth, iDay, iHour, iMinute, iSecond);
}

// Names a case in failure output. It goes through TimeToAscii, so it suits times in the valid
// range; any other time would show as the zero text, which is why the tests of bad times trace the
// bare number instead.
std::string Show(time_t tTime) {
  char sz[TIME_ASCII_MAX];
  return TimeToAscii(tTime, "%Y-%m-%d %H:%M:%S", sz, sizeof sz);
}

// No range is checked, so a test can build a stamp with day 0. The year is stored as its distance
// from 1980: 1995 becomes 15 and 2107 becomes 127.
FDATE PackedDate(int iYear, int iMonth, int iDay) {
  FDATE fdate{};
  fdate.year = static_cast<USHORT>(iYear - 1980);
  fdate.month = static_cast<USHORT>(iMonth);
  fdate.day = static_cast<USHORT>(iDay);
  return fdate;
}

// Seconds are kept in steps of two, so 14 is stored as 7 and 15 would be stored as 7 too. Cases
// that must survive a round trip therefore use even seconds.
FTIME PackedTime(int iHour, int iMinute, int iSecond) {
  FTIME ftime{};
  ftime.hours = static_cast<USHORT>(iHour);
  ftime.minutes = static_cast<USHORT>(iMinute);
  ftime.twosecs = static_cast<USHORT>(iSecond / 2);
  return ftime;
}

// The present moment of every worked example: Wednesday 1995-12-20 10:00:00.
class TimeAtFixedNow : public ::testing::Test {
 protected:
  void SetUp() override { TimeSetNow(T(1995, 12, 20, 10)); }
  // 0 stands for no injected moment and brings the real clock back. Without it, tests that run
  // later in the same process would still live in December 1995.
  void TearDown() override { TimeSetNow(0); }
};

// ------------------------------------------------------------ the scale

TEST(TimeScale, BoundsOfTheValidRange) {
  // The range begins at 08:00 and not at midnight. That is why a plain 1/1/80 is refused further
  // down, while 1/1/80 8:00 gives exactly TIME_MIN_VALID.
  EXPECT_EQ(TIME_MIN_VALID, T(1980, 1, 1, 8));
  EXPECT_EQ(TIME_MAX_VALID, T(2107, 12, 31, 23, 59, 59));
}

TEST(TimeScale, BreakDownLeavesTheRecordAloneWhenItFails) {
  struct tm tmTime {};
  // A value no conversion of these times could produce, so any write to the year by a failing call
  // would show. The times tried are the two just outside the range, plus -1, which is also the
  // error result, and 0.
  tmTime.tm_year = 12345;
  for (time_t tBad : {TIME_MIN_VALID - 1, time_t{-1}, time_t{0}, TIME_MAX_VALID + 1}) {
    SCOPED_TRACE(tBad);
    EXPECT_EQ(TimeTtoTM(tBad, &tmTime), -1);
    EXPECT_EQ(tmTime.tm_year, 12345);
  }
}

TEST(TimeScale, BreakDownFillsEveryField) {
  struct Case {
    time_t tTime;
    int iYear, iMon, iMday, iHour, iMin, iSec, iWday, iYday;
  };
  // Years count from 1900, months and days of the year from 0, and weekdays from Sunday as 0. For
  // 1995-12-20 the day of the year is 353: 334 days before December, plus 19. The same count
  // reaches 365 on the last day of 2040 because that is a leap year.
  const Case aCases[] = {
      {TIME_MIN_VALID, 80, 0, 1, 8, 0, 0, 2, 0},                    // a Tuesday
      {T(1995, 12, 20, 10, 30, 14), 95, 11, 20, 10, 30, 14, 3, 353},  // Wednesday
      {T(2000, 2, 29, 23, 59, 59), 100, 1, 29, 23, 59, 59, 2, 59},
      {T(2040, 12, 31), 140, 11, 31, 0, 0, 0, 1, 365},  // after 2038, leap year
      {TIME_MAX_VALID, 207, 11, 31, 23, 59, 59, 6, 364},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.tTime);
    struct tm tmTime {};
    // Success is reported by returning the time given. ASSERT ends the test here, since comparing
    // fields that were not filled would only add noise.
    ASSERT_EQ(TimeTtoTM(c.tTime, &tmTime), c.tTime);
    EXPECT_EQ(tmTime.tm_year, c.iYear);
    EXPECT_EQ(tmTime.tm_mon, c.iMon);
    EXPECT_EQ(tmTime.tm_mday, c.iMday);
    EXPECT_EQ(tmTime.tm_hour, c.iHour);
    EXPECT_EQ(tmTime.tm_min, c.iMin);
    EXPECT_EQ(tmTime.tm_sec, c.iSec);
    EXPECT_EQ(tmTime.tm_wday, c.iWday);
    EXPECT_EQ(tmTime.tm_yday, c.iYday);
    EXPECT_EQ(tmTime.tm_isdst, 0);
  }
}

TEST(TimeScale, BuildingUpNormalisesLikeMktime) {
  struct Case {
    const char* pszName;
    int iYear, iMon, iMday, iHour, iMin, iSec;  // tm fields as given
    time_t tExpected;
  };
  // The range is judged on the normalised result, not on the fields as typed. Year 208 is 2108,
  // but month -1 borrows to December 2107, which is valid; year 207 with month 12 carries into
  // 2108 and gives -1. In the hours case, 25 hours and 3600 seconds make 26 hours, so January 1
  // becomes January 2 at 02:00. INT_MAX as a day must end as -1 too, not wrap round to some valid
  // date.
  const Case aCases[] = {
      {"day 31 of April", 95, 3, 31, 0, 0, 0, T(1995, 5, 1)},
      {"day 0", 95, 2, 0, 0, 0, 0, T(1995, 2, 28)},
      {"month 12 carries", 95, 12, 1, 0, 0, 0, T(1996, 1, 1)},
      {"month -1 borrows", 96, -1, 1, 0, 0, 0, T(1995, 12, 1)},
      {"hours and seconds as they stand", 95, 0, 1, 25, 0, 3600, T(1995, 1, 2, 2)},
      {"negative seconds", 95, 0, 2, 0, 0, -1, T(1995, 1, 1, 23, 59, 59)},
      {"year checked after the carry", 208, -1, 1, 0, 0, 0, T(2107, 12, 1)},
      {"carried past 2107", 207, 12, 1, 0, 0, 0, -1},
      {"days carried past 2107", 207, 11, 32, 0, 0, 0, -1},
      {"before 1970", 69, 11, 31, 0, 0, 0, -1},
      {"1970 is a valid year but before the range", 79, 11, 31, 23, 0, 0, -1},
      {"before 08:00 on the first day", 80, 0, 1, 7, 59, 59, -1},
      {"first valid second", 80, 0, 1, 8, 0, 0, TIME_MIN_VALID},
      {"huge day count", 95, 0, INT_MAX, 0, 0, 0, -1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    struct tm tmTime {};
    tmTime.tm_year = c.iYear;
    tmTime.tm_mon = c.iMon;
    tmTime.tm_mday = c.iMday;
    tmTime.tm_hour = c.iHour;
    tmTime.tm_min = c.iMin;
    tmTime.tm_sec = c.iSec;
    EXPECT_EQ(TimeTMtoT(tmTime), c.tExpected);
    // On success the caller's own record is rewritten to the normalised date, as mktime does. Day
    // 31 of April goes in as month 3, day 31 and must come out as month 4, day 1, with weekday and
    // day of the year worked out. Nothing is expected of the fields after a failure.
    if (c.tExpected != -1) {
      struct tm tmExpected {};
      TimeTtoTM(c.tExpected, &tmExpected);
      EXPECT_EQ(tmTime.tm_mday, tmExpected.tm_mday);
      EXPECT_EQ(tmTime.tm_mon, tmExpected.tm_mon);
      EXPECT_EQ(tmTime.tm_year, tmExpected.tm_year);
      EXPECT_EQ(tmTime.tm_wday, tmExpected.tm_wday);
      EXPECT_EQ(tmTime.tm_yday, tmExpected.tm_yday);
    }
  }
}

// The real clock: the local wall clock encoded without offset. TZ is set in
// this process only (children are never affected) and restored.
TEST(TimeScale, SystemTimeBecomesTheLocalWallClock) {
  // The text is copied because setenv may invalidate the pointer getenv returned. The optional
  // keeps an unset TZ apart from one set to an empty text, as the two are restored differently.
  const char* pszOld = getenv("TZ");
  const std::optional<std::string> strOld =
      pszOld != nullptr ? std::optional<std::string>(pszOld) : std::nullopt;
  setenv("TZ", "XQT-3", 1);  // three hours east of UTC, no daylight saving
  // The C library keeps its own record of the zone; tzset makes it read the changed TZ before the
  // conversions below depend on it.
  tzset();
  const time_t tSystem = T(2001, 6, 15, 22, 30);  // UTC
  // 22:30 UTC is 01:30 on the next day three hours further east. The result holds those wall-clock
  // fields as if they were UTC, so the date moves on as well as the hour.
  EXPECT_EQ(TimeFromSystem(tSystem), T(2001, 6, 16, 1, 30));
  TimeSetNow(0);
  // The real clock moves while the test runs, so TimeNow is held between a reading before and a
  // reading after it. A single comparison for equality would fail whenever a second ticked over in
  // between.
  const time_t tBefore = TimeFromSystem(time(nullptr));
  const time_t tNow = TimeNow();
  const time_t tAfter = TimeFromSystem(time(nullptr));
  EXPECT_GE(tNow, tBefore);
  EXPECT_LE(tNow, tAfter);
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches this restore and
  // later tests do not inherit the zone.
  if (strOld) {
    setenv("TZ", strOld->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(TimeScale, InjectedNow) {
  TimeSetNow(T(2050, 7, 4, 12));
  EXPECT_EQ(TimeNow(), T(2050, 7, 4, 12));
  TimeSetNow(0);
  // Shows that 0 removed the injected moment and was not itself taken as the present; a match
  // would need the real clock to stand at that very second of 2050.
  EXPECT_NE(TimeNow(), T(2050, 7, 4, 12));
}

// ------------------------------------------------------------ packed stamps

TEST(TimeStamps, PackedToTime) {
  struct Case {
    const char* pszName;
    FDATE fdate;
    FTIME ftime;
    time_t tExpected;
  };
  // A stamp is normalised like broken-down time, so day 0 of March is February 28. The all-zero
  // stamp, with month 0 and day 0 of 1980, is not a time and gives -1, as does a stamp earlier
  // than 08:00 on the first day.
  const Case aCases[] = {
      {"all zero", FDATE{}, FTIME{}, -1},
      {"two-second steps", PackedDate(1995, 12, 25), PackedTime(10, 30, 14), T(1995, 12, 25, 10, 30, 14)},
      {"1980 before 08:00", PackedDate(1980, 1, 1), PackedTime(7, 59, 58), -1},
      {"1980 at 08:00", PackedDate(1980, 1, 1), PackedTime(8, 0, 0), TIME_MIN_VALID},
      {"after 2038", PackedDate(2040, 2, 29), PackedTime(23, 59, 58), T(2040, 2, 29, 23, 59, 58)},
      {"last packed year", PackedDate(2107, 12, 31), PackedTime(23, 59, 58), T(2107, 12, 31, 23, 59, 58)},
      {"day 0", PackedDate(1995, 3, 0), PackedTime(0, 0, 0), T(1995, 2, 28)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(FDateToTime(c.fdate, c.ftime), c.tExpected);
  }
}

TEST(TimeStamps, TimeToPackedAndBack) {
  // Each time has an even second and lies in a year that packs, so packing and unpacking must give
  // the same second back. The values cover both ends of the packed range and a time past 2038.
  for (time_t tTime : {T(1995, 12, 25, 10, 30, 14), T(1980, 1, 1, 8), T(2107, 12, 31, 23, 59, 58),
                       T(2039, 1, 1)}) {
    SCOPED_TRACE(Show(tTime));
    FDATE fdate{};
    FTIME ftime{};
    EXPECT_TRUE(TimeToFDate(tTime, &fdate, &ftime));
    EXPECT_EQ(FDateToTime(fdate, ftime), tTime);
  }
  FDATE fdate{};
  FTIME ftime{};
  ASSERT_TRUE(TimeToFDate(T(1995, 12, 25, 10, 30, 15), &fdate, &ftime));
  EXPECT_EQ(fdate.year, 15);
  EXPECT_EQ(fdate.month, 12);
  EXPECT_EQ(fdate.day, 25);
  EXPECT_EQ(ftime.hours, 10);
  EXPECT_EQ(ftime.minutes, 30);
  EXPECT_EQ(ftime.twosecs, 7);  // the odd second dropped
  // Either output may be left out by passing null; the result still tells whether the year packs.
  EXPECT_TRUE(TimeToFDate(T(1995, 12, 25), nullptr, nullptr));
}

TEST(TimeStamps, YearsThatDoNotPackGiveZeroFields) {
  for (time_t tTime : {T(1979, 12, 31, 23, 59, 59), T(2108, 1, 1), time_t{-1}}) {
    SCOPED_TRACE(tTime);
    // The fields start out non-zero, so the zero sums below prove that a failing call clears them.
    // This differs from TimeTtoTM, which leaves its record untouched on failure. As the fields are
    // unsigned, a sum of 0 means that each one is 0.
    FDATE fdate = PackedDate(1995, 1, 1);
    FTIME ftime = PackedTime(1, 1, 2);
    EXPECT_FALSE(TimeToFDate(tTime, &fdate, &ftime));
    EXPECT_EQ(fdate.year + fdate.month + fdate.day, 0);
    EXPECT_EQ(ftime.hours + ftime.minutes + ftime.twosecs, 0);
  }
}

TEST(TimeStamps, CompareWithPackedStamp) {
  // The result is the time minus the stamp in seconds, not just a sign: a stamp two seconds later
  // gives -2, one a day earlier 86400. An invalid stamp takes part as -1, so LONG_MAX minus it
  // would overflow and is held at LONG_MAX.
  const time_t tTime = T(1995, 12, 25, 10, 30, 14);
  EXPECT_EQ(TimeTFileTCompare(tTime, PackedDate(1995, 12, 25), PackedTime(10, 30, 14)), 0);
  EXPECT_EQ(TimeTFileTCompare(tTime, PackedDate(1995, 12, 25), PackedTime(10, 30, 16)), -2);
  EXPECT_EQ(TimeTFileTCompare(tTime, PackedDate(1995, 12, 24), PackedTime(10, 30, 14)), 86400);
  EXPECT_EQ(TimeTFileTCompare(tTime, FDATE{}, FTIME{}), tTime + 1);  // invalid stamp is -1
  EXPECT_EQ(TimeTFileTCompare(LONG_MAX, FDATE{}, FTIME{}), LONG_MAX);
  // A stamp far after 2038 against a 1980 limit does not wrap.
  EXPECT_LT(TimeTFileTCompare(TIME_MIN_VALID, PackedDate(2107, 12, 31), PackedTime(23, 0, 0)), 0);
}

TEST(TimeStamps, PackedDatesOrder) {
  // The year must outweigh the month and the month the day: January 1 of 1996 is later than
  // December 31 of 1995 although both its month and its day are smaller.
  EXPECT_GT(TimeFileDateCompare(PackedDate(1996, 1, 1), PackedDate(1995, 12, 31)), 0);
  EXPECT_LT(TimeFileDateCompare(PackedDate(1995, 11, 30), PackedDate(1995, 12, 1)), 0);
  EXPECT_EQ(TimeFileDateCompare(PackedDate(1995, 12, 2), PackedDate(1995, 12, 1)), 1);
  EXPECT_EQ(TimeFileDateCompare(PackedDate(1995, 12, 1), PackedDate(1995, 12, 1)), 0);
}

// ------------------------------------------------------------ display text

TEST(TimeText, FormatsWithinTwentyBytes) {
  struct Case {
    time_t tTime;
    const char* pszFormat;
    const char* pszExpected;
  };
  // The text may have at most 19 characters, since the terminator takes the twentieth byte, even
  // though the calls below offer 22. One added full stop makes it 20 and the zero text comes back
  // instead. An empty or null format and a time outside the range end in the same zero text.
  const Case aCases[] = {
      {T(1995, 12, 25, 10, 30, 14), "%m/%d/%y %H:%M:%S", "12/25/95 10:30:14"},
      {T(2100, 3, 1, 0, 0, 1), "%m/%d/%y %H:%M:%S", "03/01/00 00:00:01"},
      {T(1995, 12, 20), "%A %b", "Wednesday Dec"},  // C locale names
      {T(1995, 12, 25, 10, 30, 14), "%Y-%m-%d %H:%M:%S", "1995-12-25 10:30:14"},  // 19
      {T(1995, 12, 25, 10, 30, 14), "%Y-%m-%d %H:%M:%S.", "00/00/00-00:00:00"},  // 20
      {T(1995, 12, 25), "", "00/00/00-00:00:00"},
      {T(1995, 12, 25), nullptr, "00/00/00-00:00:00"},
      {0, "%m/%d/%y %H:%M:%S", "00/00/00-00:00:00"},
      {-1, "%m/%d/%y %H:%M:%S", "00/00/00-00:00:00"},
      {TIME_MIN_VALID - 1, "%Y", "00/00/00-00:00:00"},
      {TIME_MAX_VALID + 1, "%Y", "00/00/00-00:00:00"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszExpected);
    char sz[64];
    // Filling with x makes a missing terminator visible, because the comparison would run on into
    // the filler.
    memset(sz, 'x', sizeof sz);
    EXPECT_EQ(TimeToAscii(c.tTime, c.pszFormat, sz, 22), sz);
    EXPECT_STREQ(sz, c.pszExpected);
    EXPECT_STREQ(TimeToAscii(c.tTime, c.pszFormat, nullptr, 22), c.pszExpected);
  }
}

TEST(TimeText, SharedBufferWithoutDestination) {
  PSZ psz1 = TimeToAscii(T(1995, 12, 25), "%d", nullptr, 22);
  PSZ psz2 = TimeToAscii(T(1995, 12, 26), "%d", nullptr, 22);
  // Both calls hand out the same memory, so the second text has replaced the first. A caller who
  // needs the text longer must copy it before the next call without a destination.
  EXPECT_EQ(psz1, psz2);
  EXPECT_STREQ(psz2, "26");
}

TEST(TimeText, SmallerDestinationIsNeverOverrun) {
  char sz[12];
  memset(sz, 'x', sizeof sz);
  // 12/25/95 is 8 characters and its terminator fills the ninth byte, so sz[9] is the first byte
  // that must stay untouched. The zero text has 17 characters and is cut to its first 8 in the
  // same space.
  TimeToAscii(T(1995, 12, 25), "%m/%d/%y", sz, 9);
  EXPECT_STREQ(sz, "12/25/95");
  EXPECT_EQ(sz[9], 'x');
  TimeToAscii(0, "%m/%d/%y", sz, 9);
  EXPECT_STREQ(sz, "00/00/00");
  EXPECT_EQ(sz[9], 'x');
}

// ------------------------------------------------------------ date texts

struct ParseCase {
  const char* pszText;
  // Matters for a bare time of day alone: with 1, 10:30 is placed on the present day; with 0 it
  // stays a count of seconds, 37800. Full dates and relative words give the same time with either
  // value.
  ULONG fOptions;
  time_t tExpected;
};

// The reading tries relative words first, then a bare time of day, then an ISO date, and last
// month-day-year. A text is settled by the first reading that claims it, so changing that order
// changes what many of these cases mean.
TEST_F(TimeAtFixedNow, ReadsDateTexts) {
  // At 9 characters with a colon, "1/2/95 1:" is a time of day: 1 hour, 2 minutes and 95 seconds,
  // 3815 in all. One more character makes it a date. With option 1 a count is reduced to less than
  // a day, so 25:00 is 90000 - 86400 = 3600 seconds, or 01:00, and -1:00 falls on the evening
  // before. A three-digit year of 195 leaves 95 and means 1995. Dates that are well formed but
  // outside the range give -1.
  const ParseCase aCases[] = {
      {"12/16/86", 1, T(1986, 12, 16)},
      {"12/1/1996-12", 1, T(1996, 12, 1, 12)},
      {"7/9/87", 1, T(1987, 7, 9)},
      {"12/25/95-10:30", 1, T(1995, 12, 25, 10, 30)},
      {"12-25-95 10.30", 1, T(1995, 12, 25, 10, 30)},
      {"12.25.95/10/30", 1, T(1995, 12, 25, 10, 30)},
      {"12/25/95 10:30:59", 1, T(1995, 12, 25, 10, 30, 59)},
      {"  +12/25/95", 1, T(1995, 12, 25)},
      {"4/31/95", 1, T(1995, 5, 1)},
      {"2/30/95", 1, T(1995, 3, 2)},
      {"1/2/95 1:0", 1, T(1995, 1, 2, 1)},  // 10 characters: a date
      {"12/25", 1, -1},                     // no year
      {"1/1/80", 1, -1},                    // before 08:00 on 1980-01-01
      {"1/1/80 8:00", 1, TIME_MIN_VALID},
      // Years: one or two digits by the POSIX rule, four as typed, others
      // by their remainder of 100 from 1900.
      {"12/25/2005", 1, T(2005, 12, 25)},
      {"12/25/05", 1, T(2005, 12, 25)},
      {"12/25/5", 1, T(2005, 12, 25)},
      {"12/25/0", 1, T(2000, 12, 25)},
      {"12/25/68", 1, T(2068, 12, 25)},
      {"12/25/69", 1, -1},
      {"12/25/1969", 1, -1},
      {"12/25/0095", 1, -1},
      {"12/25/195", 1, T(1995, 12, 25)},
      {"12/25/12345", 1, -1},  // 1945
      {"2/29/2040", 1, T(2040, 2, 29)},
      {"12/31/2107 23:59:59", 1, TIME_MAX_VALID},
      {"1/1/2108", 1, -1},
      // Bare times of day: under 10 characters and holding ":".
      {"10:30", 1, T(1995, 12, 20, 10, 30)},
      {"10:30", 0, 37800},
      {"0:00", 1, T(1995, 12, 20)},
      {"1/2/95 1:", 0, 3600 + 120 + 95},
      {"25:00", 0, 90000},
      {"25:00", 1, T(1995, 12, 20, 1)},
      {"10:75", 0, 36000 + 4500},
      {"-1:00", 1, T(1995, 12, 19, 23)},
      {"-2:", 0, -7200},                 // a count of seconds, not a time
      {"-2:", 1, T(1995, 12, 19, 22)},  // what the command line reads
      {"99999999:", 1, T(1995, 12, 20) + (99999999L * 3600) % 86400},
      // ISO dates, the whole text.
      {"2026-12-01", 1, T(2026, 12, 1)},
      {"2026-12-01T10:30", 1, T(2026, 12, 1, 10, 30)},
      {"2026-12-01 10:30", 1, T(2026, 12, 1, 10, 30)},
      {"2026-12-01t23:59:59", 0, T(2026, 12, 1, 23, 59, 59)},
      {"1995-04-31", 1, T(1995, 5, 1)},  // rolls over like 4/31/95
      {"1979-12-31", 1, -1},
      {"1980-01-01 08:00", 1, TIME_MIN_VALID},
      {"2107-12-31T23:59:59", 1, TIME_MAX_VALID},
      {"2108-01-01", 1, -1},
      // Relative words come first.
      {"today", 1, T(1995, 12, 20)},
      {"today7/1/95", 1, T(1995, 12, 20)},
      {"NOW", 0, T(1995, 12, 20, 10)},
  };
  for (const ParseCase& c : aCases) {
    // The options belong in the trace because some texts, such as 10:30, appear once with each
    // value.
    SCOPED_TRACE(std::string(c.pszText) + " options " + std::to_string(c.fOptions));
    EXPECT_EQ(TimeAsciiToTime(c.pszText, c.fOptions), c.tExpected);
  }
}

// A field outside its own range throws, whereas sound fields that name a time outside the valid
// range return -1. Callers have to be ready for both.
TEST_F(TimeAtFixedNow, FieldsOutOfRangeThrow) {
  // Texts without numbers fail because their month stays 0; "this" and "start" are among them, as
  // they name no unit and so are not relative words. The twenty-digit month is held at the largest
  // int, which keeps it out of range where wrapping might have landed it between 1 and 12.
  const char* apszTexts[] = {
      "13/01/95",       "0/1/95",         "12/32/95",       "12/0/95",
      "12/25/95-24:00", "12/25/95-10:60", "12/25/95 1:2:60", "-1/1/95",
      "",               "   ",            "abc",            "this",
      "start",          "99999999999999999999/1/95",
      // Not quite ISO: read as month-day-year, so the month is out of range.
      "2026-12-01T10",  "2026-1-5",       "2026-12-01T10:30:", "2026-12-01 10:30 ",
      "2026-13-01",     "2026-12-01T24:00",
  };
  for (const char* pszText : apszTexts) {
    SCOPED_TRACE(pszText);
    try {
      TimeAsciiToTime(pszText, 1);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      // The message carries the text exactly as given, blanks included, followed by the code -1.
      EXPECT_EQ(std::string(e), std::string("Time Error: ") + pszText + " -1");
    }
  }
  // Six numbers make TimeAccuracy judge by value, so it has to read the date and passes the
  // exception on. With three to five numbers it would answer from the count alone.
  EXPECT_THROW(TimeAccuracy("13/01/95 10:00:00"), CTimeException);
}

TEST_F(TimeAtFixedNow, LongTextsAreReadWhole) {
  // The word begins after 200 characters, so a reading that copied the text into a short fixed
  // buffer would lose it.
  const std::string strText = std::string(200, ' ') + "yesterday";
  EXPECT_EQ(TimeAsciiToTime(strText.c_str(), 1), T(1995, 12, 19));
}

// Month-day-year texts are judged by how many numbers they hold: 3 give a day, 4 an hour, 5 a
// minute. With six the resolution comes from the value, trying the longest unit first, so a round
// time can look coarser than it was typed.
TEST_F(TimeAtFixedNow, Accuracy) {
  struct Case {
    const char* pszText;
    time_t tExpected;
  };
  // The long units are measured in days from Sunday, 1970-02-01. 12/10/95 is 9443 days on, which
  // is 1349 weeks. 12/17/95 is 9450 days on, both 1350 weeks and 315 times 30 days, and the month
  // wins as it is tried first. 1/26/95 is 9125 days on, 25 times 365.
  const Case aCases[] = {
      {"12/16/86", 86400},
      {"12/1/1996-12", 3600},
      {"12/1/95-10:30", 60},
      {"12/1/95-10:30:00", 60},
      {"12/1/95-10:30:15", 1},
      {"12/1/95-10:00:00", 3600},
      {"12/1/95-00:00:00", 86400},
      {"12/10/95-00:00:00", 604800},   // a Sunday
      {"12/17/95-00:00:00", 2592000},  // a Sunday 30-day multiple after 1970-02-01
      {"1/26/95-00:00:00", 31536000},  // a whole number of 365-day years after it
      {"10:00", 60},
      {"12:00:00", 86400},  // three numbers count as a date
      // Relative words: the resolution of their unit, whatever the value
      // (the fixed moment, 10:00:00, is a whole hour).
      {"now", 1},
      {"lastminute", 60},
      {"lasthour", 3600},
      {"today", 86400},
      {"today-2", 86400},
      {"day-3", 86400},
      {"thisweek", 604800},
      {"startoflastweek", 604800},
      {"thismonth", 2592000},
      {"startofthismonth", 2592000},
      {"monday", 2592000},  // "mon" wins, as in the reading
      {"thisyear", 31536000},
      {"startofthisyear", 31536000},
      {"12/25/95 today", 86400},  // read as words, so judged as words
      // ISO dates: the resolution of the last field given.
      {"2026-12-01", 86400},
      {"2026-12-01T10:30", 60},
      {"2026-12-01 10:00", 60},
      {"2026-12-01T10:30:00", 1},
      {"2026-12-01t00:00:00", 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(TimeAccuracy(c.pszText), c.tExpected);
  }
}

TEST(TimeAccuracyByDay, OnlyFullDatesDependOnTheValue) {
  struct Case {
    time_t tNow;
    const char* pszText;
    time_t tExpected;
  };
  // Moments whose value alone would suggest another resolution: a whole
  // minute, a Sunday, a 30-day and a 365-day step from 1970-02-01.
  const Case aCases[] = {
      {T(1995, 12, 20, 10, 1, 0), "now", 1},
      {T(1995, 12, 10, 10), "today", 86400},
      {T(1995, 12, 17, 10), "today", 86400},
      {T(1995, 1, 26, 10), "yesterday", 86400},
      {T(1995, 1, 1, 10), "thisyear", 31536000},
      {T(1995, 12, 17, 10), "12/17/95-00:00:00", 2592000},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(Show(c.tNow) + " " + c.pszText);
    // Each case brings its own present moment, so the fixture is not used and the real clock is
    // put back after the loop. The last case shows the contrast: six numbers are judged by their
    // value, whatever the present is.
    TimeSetNow(c.tNow);
    EXPECT_EQ(TimeAccuracy(c.pszText), c.tExpected);
  }
  TimeSetNow(0);
}

// ------------------------------------------------------------ relative words

TEST_F(TimeAtFixedNow, RelativeWords) {
  struct Case {
    const char* pszText;
    time_t tExpected;
  };
  // The offset and the last or next step are added first, and the start of the period is taken
  // afterwards. For "startoflastweek", seven days back from Wednesday the 20th is the 13th, whose
  // week began on Sunday the 10th. In "today--2" the first sign goes back by -2, which is two days
  // on. A result of 0 means the text is not relative, and TimeAsciiToTime relies on it to try its
  // other readings.
  const Case aCases[] = {
      {"now", T(1995, 12, 20, 10)},
      {"today", T(1995, 12, 20)},
      {"yesterday", T(1995, 12, 19)},
      {"tomorrow", T(1995, 12, 21)},
      {"today-2", T(1995, 12, 18)},
      {"thisweek", T(1995, 12, 17)},
      {"startoflastweek", T(1995, 12, 10)},
      {"lastweek", T(1995, 12, 13, 10)},
      {"thismonth", T(1995, 12, 1)},
      {"startoflastmonth", T(1995, 11, 1)},
      {"thisyear", T(1995, 1, 1)},
      {"lasthour", T(1995, 12, 20, 9)},
      {"day-3", T(1995, 12, 17, 10)},
      {"nextday", T(1995, 12, 21, 10)},
      {"lastminute", T(1995, 12, 20, 9, 59)},
      {"StartOfNextYear", T(1996, 1, 1)},
      {"lastmonth", T(1995, 12, 20, 10) - 30 * 86400},  // no start-of: to the second
      {"monday", T(1995, 12, 20, 10)},                  // "mon" after "day": a month word
      {"today--2", T(1995, 12, 22)},
      {"today+2", T(1995, 12, 22)},  // "+" counts forward
      {"day+3", T(1995, 12, 23, 10)},
      {"today- 1", T(1995, 12, 19)},
      {"day-3-5", T(1995, 12, 17, 10)},
      {"this", 0},
      {"start", 0},
      {"12/25/95-10", 0},
      {"", 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(TimeHumanRelativeAdjust(c.pszText, 0), c.tExpected);
  }
}

// What the command line refuses, and why: a text is read whole or not at all.
TEST_F(TimeAtFixedNow, TextProblemsSayWhy) {
  // Must equal the library's own message letter for letter, as the cases compare whole texts.
  const std::string kWords =
      "not a date; words are now, today, yesterday, tomorrow, or this, last, next or startof "
      "with minute, hour, day, week, month or year, then an offset such as -2 or +2";
  struct Case {
    const char* pszText;
    std::string strProblem;  // empty: reads whole to a valid time
  };
  // The check is stricter than the reading. TimeAsciiToTime takes "today7/1/95" as today and
  // "today--2" as two days on, but both are refused here because part of the text is ignored or
  // doubtful. The first problem found is the one reported, with the date fields before the time
  // fields. 1/1/80 gets a message of its own, since its year is in range and just the hour is too
  // early.
  const Case aCases[] = {
      {"12/25/95", ""},
      {"12x25x95", ""},  // any non-digits separate
      {" 12/25/95-10:30 ", ""},
      {"2/30/95", ""},  // rolls over to March 2
      {"10:30", ""},
      {"2026-12-01T10:30", ""},
      {"today", ""},
      {"TODAY-2", ""},
      {"today+2", ""},
      {"startoflastweek", ""},
      {"StartOfNextYear", ""},
      {"day-3", ""},
      {"now", ""},
      {"", "no date"},
      {"12/25", "no year"},
      {"12", "no day and no year"},
      {"13/1/95", "month 13 out of 1-12"},
      {"0/1/95", "month 0 out of 1-12"},
      {"12/0/95", "day 0 out of 1-31"},
      {"12/25/95 10:60", "minute 60 out of 0-59"},
      {"12/25/95 1:2:60", "second 60 out of 0-59"},
      {"24:00", "hour 24 out of 0-23"},
      {"-1:00", "a time of day is HH:MM or HH:MM:SS"},
      {"1/2/95 1:", "a time of day is HH:MM or HH:MM:SS"},
      {"12/25/69", "before 1980"},
      {"1/1/80", "before 1980-01-01 08:00"},
      {"1/1/2108", "after 2107"},
      {"2026-12-01T24:00", "hour 24 out of 0-23"},
      {"2026-12-01 10:30 x", "an ISO date is YYYY-MM-DD, then T or a blank and HH:MM or HH:MM:SS"},
      {"12/25/95 10pm", "\"pm\" after the date is not read"},
      {"today7/1/95", kWords},
      {"today-", kWords},
      {"today- 1", kWords},
      {"today--2", kWords},
      {"now-1", kWords},
      {"this", kWords},
      {"abc", kWords},
      {"2 days ago", kWords},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszText);
    EXPECT_EQ(c.strProblem, TimeTextProblem(c.pszText));
  }
}

TEST_F(TimeAtFixedNow, RelativeWordsFromAGivenMoment) {
  EXPECT_EQ(TimeHumanRelativeAdjust("today", T(2045, 6, 7, 8, 9)), T(2045, 6, 7));
  // Without a start-of word the time of day is kept: seven days before June 7 at 08:09 is May 31
  // at 08:09.
  EXPECT_EQ(TimeHumanRelativeAdjust("lastweek", T(2045, 6, 7, 8, 9)), T(2045, 5, 31, 8, 9));
  // "now" is the present moment whatever the starting moment.
  EXPECT_EQ(TimeHumanRelativeAdjust("now", T(2045, 6, 7, 8, 9)), T(1995, 12, 20, 10));
}

TEST(TimeRelativeWords, StartOfNextMonthOnThe31st) {
  TimeSetNow(T(1995, 1, 31, 10));
  // A month step is 30 days, not a calendar month. January 31 plus 30 days is March 2, whose month
  // starts on March 1, so February is passed over.
  EXPECT_EQ(TimeHumanRelativeAdjust("startofnextmonth", 0), T(1995, 3, 1));
  TimeSetNow(0);
}

TEST_F(TimeAtFixedNow, HugeOffsetsSaturate) {
  // The number, its product with the unit and the sum each stop at the limit of the type, so the
  // sign survives. The second text has no start-of word; with one, the calendar step could not
  // break the huge time down and would give -1.
  EXPECT_LT(TimeHumanRelativeAdjust("today-99999999999999999999999", 0), 0);
  EXPECT_GT(TimeHumanRelativeAdjust("year--99999999999999999999999", 0), TIME_MAX_VALID);
}

TEST(TimePeriods, StartOfPeriod) {
  const time_t tWed = T(1995, 12, 20, 10);
  struct Case {
    const char* pszName;
    time_t tTime, tPeriod, tStart, tExpected;
  };
  // Periods shorter than a month lie on a grid from the given start. 1970-01-01 was a Thursday, so
  // weeks counted from 0 begin on Thursday the 14th, while the Sunday anchor gives the 17th. From
  // a month upwards the calendar decides and the start is ignored: anything below 365 days, such
  // as 360, means the month, and anything longer the year.
  const Case aCases[] = {
      {"week on the Sunday grid", tWed, TIME_WEEK, TIME_SUNDAY_ANCHOR, T(1995, 12, 17)},
      {"week from 1970-01-01", tWed, TIME_WEEK, 0, T(1995, 12, 14)},
      {"day", tWed + 59, TIME_DAY, 0, T(1995, 12, 20)},
      {"hour", tWed + 3599, TIME_HOUR, TIME_SUNDAY_ANCHOR, tWed},
      {"period 1", tWed + 7, 1, 0, tWed + 7},
      {"period 0", tWed + 7, 0, 12345, tWed + 7},
      {"signed remainder", -1, 60, 0, 0},
      {"month", tWed, TIME_MONTH, 0, T(1995, 12, 1)},
      {"360 days is a month", tWed, 12 * TIME_MONTH, 0, T(1995, 12, 1)},
      {"year", tWed, TIME_YEAR, 0, T(1995, 1, 1)},
      {"decade", tWed, TIME_DECADE, 0, T(1995, 1, 1)},
      {"month after 2038", T(2100, 3, 15, 1), TIME_MONTH, 0, T(2100, 3, 1)},
      {"month of an invalid time", 5, TIME_MONTH, 0, -1},
      {"extremes", LONG_MIN, 7, LONG_MAX, LONG_MIN + 1},  // -(2^64 - 1) % 7 is -1
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(TimeStartOfPeriod(c.tTime, c.tPeriod, c.tStart), c.tExpected);
  }
}

TEST(TimePeriods, EndOfPeriod) {
  const time_t tWed = T(1995, 12, 20, 10, 30);
  struct Case {
    const char* pszName;
    time_t tTime, tPeriod, tExpected;
  };
  // The end is the last second inside the period, so a minute ends 59 seconds after it starts. For
  // a month or year it is one second before the next one begins, which gives February 29 in 1996.
  // After December 2107 there is no valid next start, and the end of the range is used.
  const Case aCases[] = {
      {"minute", tWed + 5, TIME_MINUTE, tWed + 59},
      {"day", tWed, TIME_DAY, T(1995, 12, 20, 23, 59, 59)},
      {"week ends on Saturday", tWed, TIME_WEEK, T(1995, 12, 23, 23, 59, 59)},
      {"December: 31 days, into the next year", tWed, TIME_MONTH, T(1995, 12, 31, 23, 59, 59)},
      {"February of a leap year", T(1996, 2, 10), TIME_MONTH, T(1996, 2, 29, 23, 59, 59)},
      {"year", T(1996, 2, 10), TIME_YEAR, T(1996, 12, 31, 23, 59, 59)},
      {"the last month of the range", T(2107, 12, 5), TIME_MONTH, TIME_MAX_VALID},
      {"the last year of the range", T(2107, 3, 5), TIME_YEAR, TIME_MAX_VALID},
      {"period 0", tWed, 0, tWed},
      {"month of an invalid time", 5, TIME_MONTH, -1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(TimeEndOfPeriod(c.tTime, c.tPeriod, TIME_SUNDAY_ANCHOR), c.tExpected);
  }
}

TEST(TimePeriods, PrevAndNext) {
  struct Case {
    time_t tLength, tPrev, tNext;
  };
  // A length that is itself a unit steps to the neighbouring one: 3600 gives 60 below and 86400
  // above. At or below a minute the previous unit is 1 second. 0 means there is no answer, which
  // holds for both directions once the length passes a decade.
  const Case aCases[] = {
      {0, 1, 60},
      {59, 1, 60},
      {60, 1, 3600},
      {61, 60, 3600},
      {3600, 60, 86400},
      {86400, 3600, 604800},
      {604800, 86400, 2592000},
      {2592000, 604800, 31536000},
      {31536000, 2592000, 315360000},
      {315360000, 31536000, 0},
      {315360001, 0, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.tLength);
    EXPECT_EQ(TimePeriodPrev(c.tLength), c.tPrev);
    EXPECT_EQ(TimePeriodNext(c.tLength), c.tNext);
  }
}

TEST(TimePeriods, WeekOfTheYear) {
  // The day of the year is rounded down to a multiple of 7, the weekday is subtracted and the rest
  // divided by 7: 353 becomes 350, less 3 is 347, and 347 / 7 is 49. An invalid time gives the
  // largest ULONG.
  EXPECT_EQ(TimeGetWeek(T(1995, 12, 20, 10)), 49u);  // day 353, a Wednesday
  EXPECT_EQ(TimeGetWeek(T(1995, 1, 1)), 0u);
  EXPECT_EQ(TimeGetWeek(T(2040, 12, 31)), 51u);  // day 365, a Monday
  EXPECT_EQ(TimeGetWeek(0), static_cast<ULONG>(-1));
}

// ------------------------------------------------------------ spans

TEST(TimeSpans, AsWords) {
  struct Case {
    time_t tSpan;
    const char* pszExpected;
  };
  // Units that are zero are left out, so a span of 0 is an empty text. 90061 is 86400 + 3600 + 60
  // + 1, one of each unit below the week. The unit words are padded to six characters, so the
  // trailing blanks belong to the result. A negative span has its sign on each part, and LONG_MIN
  // must work although its positive value does not fit the type.
  const Case aCases[] = {
      {90061, "01 Day   01 Hour  01 Min   01 Sec   "},
      {604800, "01 Week  "},
      {1209600, "02 Weeks "},
      {2 * 86400 + 2 * 3600 + 2 * 60 + 2, "02 Days  02 Hours 02 Mins  02 Secs  "},
      {123 * 604800 + 59, "123 Weeks 59 Secs  "},
      {-90061, "-01 Day   -01 Hour  -01 Min   -01 Sec   "},  // the plural only above 1
      {0, ""},
      {LONG_MIN, "-15250284452471 Week  -03 Day   -15 Hour  -30 Min   -08 Sec   "},
      {LONG_MAX, "15250284452471 Weeks 03 Days  15 Hours 30 Mins  07 Secs  "},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.tSpan);
    char sz[TIME_SPAN_MAX];
    memset(sz, 'x', sizeof sz);
    EXPECT_EQ(TimeToSpan(c.tSpan, sz), sz);
    EXPECT_STREQ(sz, c.pszExpected);
    EXPECT_STREQ(TimeToSpan(c.tSpan, nullptr), c.pszExpected);
  }
}

TEST(TimeSpans, AsHoursMinutesSeconds) {
  struct Case {
    time_t tSpan;
    const char* pszExpected;
  };
  // 3725 is 1 hour, 2 minutes and 5 seconds. The hours are at least four characters wide and grow
  // when needed; a count that is not negative keeps a blank where the sign would stand, as in
  // 10000 hours. Negative spans sign each non-zero part.
  const Case aCases[] = {
      {3725, "   1:02:05"},
      {0, "   0:00:00"},
      {360000, " 100:00:00"},
      {36000000, " 10000:00:00"},
      {-3725, "  -1:-02:-05"},
      {LONG_MIN, "-2562047788015215:-30:-08"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.tSpan);
    char sz[TIME_HMS_MAX];
    EXPECT_STREQ(TimeToHMS(c.tSpan, sz), c.pszExpected);
    EXPECT_STREQ(TimeToHMS(c.tSpan, nullptr), c.pszExpected);
  }
}

TEST(TimeSpans, ReadFromUnitLetters) {
  struct Case {
    const char* pszText;
    time_t tExpected;
  };
  // Each item is a number followed by a unit letter in either case, and the items add up: 1H30M is
  // 3600 + 1800. What was read before a stop still counts, so "1d x5s" gives one day. Totals too
  // large for the type are held at its limits.
  const Case aCases[] = {
      {"1w 2d 3h", 604800 + 2 * 86400 + 3 * 3600},
      {"90s", 90},
      {"1H30M", 5400},
      {"2x", 2 * 86400},  // an unknown unit is a day
      {" 1 d  5 s", 86405},
      {"-1h", -3600},
      {"", 0},
      {nullptr, 0},
      {"5", 0},           // a number without its unit is not read
      {"1d 5", 86400},
      {"1d   ", 86400},   // trailing blanks
      {"1d x5s", 86400},  // reading stops at the first non-item
      {"99999999999999999999999w", LONG_MAX},
      {"-99999999999999999999999w", LONG_MIN},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszText != nullptr ? c.pszText : "(null)");
    EXPECT_EQ(TimeSpanToTime(c.pszText), c.tExpected);
  }
}

TEST(TimeSpans, PeriodsSince) {
  const time_t tStart = T(1995, 12, 20, 10);
  struct Case {
    const char* pszName;
    time_t tTime, tPeriod, tStart, tExpected;
  };
  // Months are counted by the calendar, not in 30-day steps: from December 31 to February 1 is 2,
  // although just 32 days pass. Shorter periods divide and drop the fraction toward zero. Errors
  // are reported as -1, which is also a possible count, so the period and times should be checked
  // before the call.
  const Case aCases[] = {
      {"days", tStart + 3 * 86400 + 5, TIME_DAY, tStart, 3},
      {"truncating toward zero", tStart - 86400 - 5, TIME_DAY, tStart, -1},
      {"weeks", tStart + 15 * 86400, TIME_WEEK, tStart, 2},
      {"calendar months over a year end", T(1996, 2, 1), TIME_MONTH, T(1995, 12, 31), 2},
      {"calendar months backwards", T(1995, 1, 31), TIME_MONTH, T(1995, 12, 1), -11},
      {"period 0", tStart, 0, 0, -1},
      {"negative period", tStart, -60, 0, -1},
      {"undefined period", tStart, TIME_YEAR, 0, -1},
      {"months of an invalid time", 5, TIME_MONTH, tStart, -1},
      {"extremes", LONG_MAX, 1, LONG_MIN, LONG_MAX},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(TimePeriodsSince(c.tTime, c.tPeriod, c.tStart), c.tExpected);
  }
}

TEST(TimeSpans, DaySpan) {
  // Counts full spans of 86400 seconds and drops the rest: 3 days and 86399 seconds is 3, and the
  // reversed order gives -3, not -4.
  EXPECT_EQ(TimeDaySpan(T(1995, 12, 20), T(1995, 12, 23, 23, 59, 59)), 3);
  EXPECT_EQ(TimeDaySpan(T(1995, 12, 23, 23, 59, 59), T(1995, 12, 20)), -3);
  // The difference of the extremes needs 65 bits; the day count does not.
  EXPECT_EQ(TimeDaySpan(LONG_MIN, LONG_MAX), 213503982334601);
  EXPECT_EQ(TimeDaySpan(LONG_MAX, LONG_MIN), -213503982334601);
}

TEST(TimeSpans, PeriodFile) {
  struct Case {
    const char* pszName;
    const char* pszFile;
    time_t tTime, tPeriod;
    ULONG ulCount;
    std::string strExpected;
  };
  const time_t tWed = T(1995, 12, 20, 10);
  // The table keeps just the pointer from c_str(), so this string has to outlive the loop over the
  // cases.
  const std::string strLongName = std::string(300, 'r') + ".txt";
  // The name is cut at its first dot and gets a three-digit number that runs from 1 up to the
  // count. December 20 is 9484 days after 1970-01-01; that leaves 6 when divided by 7, so the
  // seventh file is used. A period that is not supported gives 000, and a long root is cut to 259
  // characters so that the number still fits.
  const Case aCases[] = {
      {"days of a cycle begun on Thursday", "LOG.TXT", tWed, TIME_DAY, 7, "LOG.007"},
      {"the Thursday itself", "LOG.TXT", T(1995, 12, 14, 23), TIME_DAY, 7, "LOG.001"},
      {"root before the first dot", "a.b.c", tWed, TIME_HOUR, 24, "a.011"},
      {"no dot", "README", tWed, TIME_DAY, 7, "README.007"},
      {"twelve months: the month itself", "m.x", tWed, TIME_MONTH, 12, "m.001"},
      {"thirteen months: the month of the year", "m.x", tWed, TIME_MONTH, 13, "m.012"},
      {"empty root", ".profile", tWed, TIME_DAY, 7, ".007"},
      {"undefined period", "p", tWed, TIME_YEAR, 2, "p.000"},
      {"long root cut", strLongName.c_str(), tWed, TIME_DAY, 7,
       std::string(259, 'r') + ".007"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    char sz[TIME_PERIOD_FILE_MAX];
    EXPECT_EQ(TimePeriodFile(c.pszFile, sz, c.tTime, c.tPeriod, c.ulCount), sz);
    EXPECT_EQ(std::string(sz), c.strExpected);
  }
}

TEST(TimeSpans, Round) {
  struct Case {
    time_t tVictim, tGranule, tExpected;
  };
  // Exact multiples stay as they are and other values go up. The step starts from the multiple
  // nearer zero: 61 gives 60 and then 120, and -5 by 3 gives -3 and then 0. A granule of 0 changes
  // nothing, and results that would pass the limits of the type stay at them.
  const Case aCases[] = {
      {61, 60, 120},
      {60, 60, 60},
      {0, 60, 0},
      {-5, 3, 0},
      {-6, 3, -6},
      {61, 0, 61},
      {61, -60, 60},  // a negative granule: the candidate
      {LONG_MIN, -1, LONG_MIN},
      {LONG_MAX, 2, LONG_MAX},
      {LONG_MAX, LONG_MAX, LONG_MAX},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.tVictim) + " by " + std::to_string(c.tGranule));
    EXPECT_EQ(TimeRound(c.tVictim, c.tGranule), c.tExpected);
  }
}

}  // namespace
