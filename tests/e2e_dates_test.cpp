// End-to-end runs of the date options: limits to the second, ISO dates,
// relative words selecting their whole unit, and dates that name no valid
// time refused before anything runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

// The runs use UTC as the local zone, so that a stamp's wall-clock fields
// are the UTC ones set here.
RunOptions InUtc(const TempTree& t) {
  RunOptions o;
  o.cwd = t.Root();
  o.closeStdin = true;
  o.env = {"TZ=UTC"};
  return o;
}

time_t Utc(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0, int iSecond = 0) {
  return xqtest::UtcTime(iYear, iMonth, iDay, iHour, iMinute, iSecond);
}

// Files of the tree with the given modification times.
void AddWritten(TempTree& t, const std::vector<std::pair<std::string, time_t>>& vFiles) {
  for (const auto& [strName, tWritten] : vFiles) {
    t.Add({strName});
    struct timespec ats[2] = {{tWritten, 0}, {tWritten, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, t.Path(strName).c_str(), ats, 0)) << strName;
  }
}

std::string Selected(const TempTree& t, const std::string& strSpec, const std::string& strLimit) {
  auto r = RunXq({"echo @n", strSpec, strLimit, "v=1"}, InUtc(t));
  EXPECT_EQ(0, r.status) << strLimit << ": " << r.err;
  std::string strNames;
  for (const std::string& strLine : xqtest::SortedLines(r.out)) strNames += strLine + " ";
  return strNames;
}

TEST(Dates, LimitsAndStampsCompareToTheSecond) {
  TempTree t;
  AddWritten(t, {{"a", Utc(2026, 5, 20, 16, 27, 29)},
                 {"b", Utc(2026, 5, 20, 16, 27, 30)},
                 {"c", Utc(2026, 5, 20, 16, 27, 35)},
                 {"d", Utc(2026, 5, 31, 23, 59, 59)},
                 {"e", Utc(2026, 6, 1)}});
  struct Case {
    const char* pszLimit;
    const char* pszSelected;
  } cases[] = {
      {"d}5/20/2026-16:27:29", "a b c d e "},
      {"d}5/20/2026-16:27:30", "b c d e "},
      {"d{5/20/2026-16:27:29", "a "},
      {"d=5/20/2026-16:27:35", "c "},  // six numbers: by value, a second here
      // ISO dates have the resolution of their last field.
      {"d=2026-05-20T16:27:29", "a "},
      {"d=2026-05-20 16:27", "a b c "},
      {"d=2026-05-20", "a b c "},
      {"d}2026-05-31", "d e "},
      // A date alone is that day's midnight: "{" is before the day begins.
      {"d{2026-05-31", "a b c "},
      {"d{5/31/2026", "a b c "},
      {"d{2026-05-31T23:59:59", "a b c d "},
      {"d{6/1/2026", "a b c d e "},  // e was written at that midnight itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pszSelected, Selected(t, "*", c.pszLimit)) << c.pszLimit;
  }
}

TEST(Dates, RelativeWordsSelectTheirWholeUnit) {
  // The calendar around the present moment; a run straddling midnight at
  // the end of a week, month or year would see another one.
  const time_t tNow = time(nullptr);
  struct tm tmNow {};
  gmtime_r(&tNow, &tmNow);
  const int iYear = tmNow.tm_year + 1900;
  const int iMonth = tmNow.tm_mon + 1;
  const time_t tToday = Utc(iYear, iMonth, tmNow.tm_mday);
  const time_t tWeek = tToday - tmNow.tm_wday * 86400L;  // Sunday
  const time_t tMonth = Utc(iYear, iMonth, 1);
  const time_t tNextMonth = Utc(iYear, iMonth + 1, 1);  // timegm carries December
  const time_t tYear = Utc(iYear, 1, 1);
  const time_t tNextYear = Utc(iYear + 1, 1, 1);

  TempTree t;
  AddWritten(t, {{"w_before", tWeek - 1}, {"w_first", tWeek}, {"w_last", tWeek + 7 * 86400 - 1},
                 {"m_before", tMonth - 1}, {"m_first", tMonth}, {"m_last", tNextMonth - 1},
                 {"y_before", tYear - 1}, {"y_first", tYear}, {"y_last", tNextYear - 1},
                 {"d_before", tToday - 1}, {"d_first", tToday}, {"d_last", tToday + 86399}});
  struct Case {
    const char* pszSpec;
    const char* pszLimit;
    const char* pszSelected;
  } cases[] = {
      {"d_*", "d=today", "d_first d_last "},
      {"w_*", "d=thisweek", "w_first w_last "},
      {"w_*", "d=startofthisweek", "w_first w_last "},
      {"m_*", "d=thismonth", "m_first m_last "},
      {"m_*", "d=startofthismonth", "m_first m_last "},
      {"y_*", "d=thisyear", "y_first y_last "},
      {"y_*", "d=startofthisyear", "y_first y_last "},
      {"m_*", "d}thismonth", "m_first m_last "},
      {"m_*", "d{thismonth", "m_before m_first "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pszSelected, Selected(t, c.pszSpec, c.pszLimit)) << c.pszLimit;
  }
}

// A date is read whole or refused, before anything runs: the "Time Error:"
// line, then why.
TEST(Dates, DatesThatNameNoValidTimeAreRefusedSayingWhy) {
  TempTree t;
  t.Add({"a.txt"});
  const std::string kWords =
      "not a date; words are now, today, yesterday, tomorrow, or this, last, next or startof "
      "with minute, hour, day, week, month or year, then an offset such as -2 or +2";
  struct Case {
    const char* pszLimit;
    std::string strWhy;
  };
  const Case aCases[] = {
      {"d{12/1", "no year"},
      {"d}12/1", "no year"},
      {"d}12", "no day and no year"},
      {"d=12/25/1969", "before 1980"},
      {"d}1/1/1970", "before 1980"},
      {"d}1/1/80", "before 1980-01-01 08:00"},
      {"c}1979-12-31", "before 1980"},
      {"l{1/1/2108", "after 2107"},
      {"d=2108-01-01T00:00", "after 2107"},
      {"d=today+99999999999999999999", "after 2107"},  // a relative time far out
      {"d}today-1000000", "before 1980"},
      {"d}year-200", "before 1980"},
      {"d}13/45/2026", "month 13 out of 1-12"},
      {"d}12/32/2026", "day 32 out of 1-31"},
      {"d}12/16/2026-24:00", "hour 24 out of 0-23"},
      {"d}24:00", "hour 24 out of 0-23"},
      {"d}25:00", "hour 25 out of 0-23"},
      {"d}7:60", "minute 60 out of 0-59"},
      {"d}2026-13-01", "month 13 out of 1-12"},
      {"d}2026-12-01T10", "an ISO date is YYYY-MM-DD, then T or a blank and HH:MM or HH:MM:SS"},
      // Text after a date word or a date is never dropped.
      {"d}today-x", kWords},
      {"d}today-7x", kWords},
      {"d}now-1hour", kWords},
      {"d}2 days ago", kWords},
      {"d}now+3", kWords},          // "now" has no unit to count
      {"d}today--2", kWords},
      {"d}monday", kWords},
      {"d}10:30pm", "a time of day is HH:MM or HH:MM:SS"},
      {"d}12/1/2026 10:30pm", "\"pm\" after the date is not read"},
      {"d}1/2/3/4/5/6/7", "more than six numbers (month/day/year-hour:minute:second)"},
      {"d}", "no date"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszLimit);
    auto r = RunXq({"echo @n", "*.txt", c.pszLimit, "v=5"}, InUtc(t));
    EXPECT_EQ(255, r.status);
    const std::string strText = c.pszLimit + 2;
    EXPECT_EQ("Time Error: " + strText + " -1\nxq: " + strText + ": " + c.strWhy + "\n", r.err);
    EXPECT_EQ("", r.out);
  }
}

// "+N" counts forward as "-N" counts back; a day past the month's end rolls
// over into the next month.
TEST(Dates, OffsetsCountBothWaysAndDaysRollOver) {
  TempTree t;
  t.Add({"a.txt"});
  struct Case {
    const char* pszLimit;
    const char* pszShown;  // the limit as v=5 shows it
  };
  const Case aCases[] = {
      {"d}2/30/2026", "Last Modify Date Range: 03/02/26 00:00:00->"},
      {"d{2026-04-31", "Last Modify Date Range: <-05/01/26 00:00:00"},
      {"d}12/1/2026 ", "Last Modify Date Range: 12/01/26 00:00:00->"},  // blanks around
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszLimit);
    auto r = RunXq({"echo @n", "*.txt", c.pszLimit, "v=5"}, InUtc(t));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(c.pszShown)) << r.out;
  }
}

}  // namespace
