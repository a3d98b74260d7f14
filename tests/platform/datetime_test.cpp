// Date and time conversions of the platform, long dates, and the clock and time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/datetime/datetime.h"

/* Second counts were computed independently from calendar dates with a
   standard date library; weekdays and days of the year likewise. */

namespace {

SInt64 FixedClock() { return 946684800; } /* 2000-01-01 00:00:00 UTC */
SInt32 OneHourEast(SInt64) { return 3600; }
SInt32 FiveHoursWest(SInt64) { return -5 * 3600; }

class DateTime : public ::testing::Test {
 protected:
  void TearDown() override {
    PlatformSetClock(nullptr);
    PlatformSetZoneOffset(nullptr);
  }
};

struct DateCase {
  SInt64 secs;
  SInt16 year, month, day, hour, minute, second, dayOfWeek, dayOfYear, weekOfYear;
};

const DateCase kDates[] = {
    {0, 1904, 1, 1, 0, 0, 0, 6, 1, 1},
    {2082844800, 1970, 1, 1, 0, 0, 0, 5, 1, 1},
    {2997970979, 1998, 12, 31, 17, 42, 59, 5, 365, 53},
    {3029529600, 2000, 1, 1, 0, 0, 0, 7, 1, 1},
    {3029529600 + 86400, 2000, 1, 2, 0, 0, 0, 1, 2, 2},
    {3034670400, 2000, 2, 29, 12, 0, 0, 3, 60, 10},
    {3803877005, 2024, 7, 15, 8, 30, 5, 2, 197, 29},
    {4294967295, 2040, 2, 6, 6, 28, 15, 2, 37, 6},
};

TEST_F(DateTime, ShortSecondsAndFieldsConvertBothWays) {
  for (const DateCase& c : kDates) {
    DateTimeRec d;
    SecondsToDate(static_cast<UInt32>(c.secs), &d);
    EXPECT_EQ(d.year, c.year) << c.secs;
    EXPECT_EQ(d.month, c.month) << c.secs;
    EXPECT_EQ(d.day, c.day) << c.secs;
    EXPECT_EQ(d.hour, c.hour) << c.secs;
    EXPECT_EQ(d.minute, c.minute) << c.secs;
    EXPECT_EQ(d.second, c.second) << c.secs;
    EXPECT_EQ(d.dayOfWeek, c.dayOfWeek) << c.secs;
    UInt32 back = 1;
    DateToSeconds(&d, &back);
    EXPECT_EQ(back, static_cast<UInt32>(c.secs));
  }
}

TEST_F(DateTime, LongDatesCarryDayOfYearWeekOfYearAndPm) {
  for (const DateCase& c : kDates) {
    LongDateRec r;
    const LongDateTime secs = c.secs;
    LongSecondsToDate(&secs, &r);
    EXPECT_EQ(r.year, c.year);
    EXPECT_EQ(r.dayOfYear, c.dayOfYear) << c.secs;
    EXPECT_EQ(r.weekOfYear, c.weekOfYear) << c.secs;
    EXPECT_EQ(r.pm, c.hour >= 12 ? 1 : 0);
  }
  /* 2000 began on a Saturday, so its last day, a Sunday, starts week 54. */
  const LongDateTime lastOf2000 = 3029529600 + 365 * 86400LL;
  LongDateRec r;
  LongSecondsToDate(&lastOf2000, &r);
  EXPECT_EQ(r.dayOfYear, 366);
  EXPECT_EQ(r.dayOfWeek, 1);
  EXPECT_EQ(r.weekOfYear, 54);
}

TEST_F(DateTime, LongDatesReachBeyondTheShortRange) {
  const struct {
    SInt64 secs;
    SInt16 year, month, day, dayOfWeek;
  } cases[] = {
      {-1703980800, 1850, 1, 1, 3},
      {-60052752000, 1, 1, 1, 2},
      {255485145599, 9999, 12, 31, 6},
      {4294967296, 2040, 2, 6, 2},
  };
  for (const auto& c : cases) {
    LongDateRec r;
    LongSecondsToDate(&c.secs, &r);
    EXPECT_EQ(r.year, c.year) << c.secs;
    EXPECT_EQ(r.month, c.month) << c.secs;
    EXPECT_EQ(r.day, c.day) << c.secs;
    EXPECT_EQ(r.dayOfWeek, c.dayOfWeek) << c.secs;
    LongDateTime back = 0;
    LongDateToSeconds(&r, &back);
    EXPECT_EQ(back, c.secs);
  }
}

TEST_F(DateTime, OutOfRangeFieldsCarry) {
  const struct {
    DateTimeRec in;
    SInt16 year, month, day, hour, minute;
  } cases[] = {
      {{1999, 2, 30, 0, 0, 0, 0}, 1999, 3, 2, 0, 0},
      {{1999, 4, 31, 0, 0, 0, 0}, 1999, 5, 1, 0, 0},
      {{1998, 14, 1, 0, 0, 0, 0}, 1999, 2, 1, 0, 0},
      {{1998, 0, 1, 0, 0, 0, 0}, 1997, 12, 1, 0, 0},
      {{2000, 1, 1, 0, 90, 0, 0}, 2000, 1, 1, 1, 30},
      {{2000, 1, 1, 25, 0, 0, 0}, 2000, 1, 2, 1, 0},
      {{2000, 3, 0, 0, 0, 0, 0}, 2000, 2, 29, 0, 0},
  };
  for (const auto& c : cases) {
    UInt32 secs;
    DateToSeconds(&c.in, &secs);
    DateTimeRec out;
    SecondsToDate(secs, &out);
    EXPECT_EQ(out.year, c.year);
    EXPECT_EQ(out.month, c.month);
    EXPECT_EQ(out.day, c.day);
    EXPECT_EQ(out.hour, c.hour);
    EXPECT_EQ(out.minute, c.minute);
  }
}

TEST_F(DateTime, YearsOutsideTheShortRangeDoNotSurviveARoundTrip) {
  for (SInt16 year : {SInt16(1903), SInt16(2041)}) {
    const DateTimeRec in{year, 1, 1, 0, 0, 0, 0};
    UInt32 secs;
    DateToSeconds(&in, &secs);
    DateTimeRec out;
    SecondsToDate(secs, &out);
    EXPECT_NE(out.year, year);
  }
  const DateTimeRec last{2040, 1, 1, 0, 0, 0, 0};
  UInt32 secs;
  DateToSeconds(&last, &secs);
  DateTimeRec out;
  SecondsToDate(secs, &out);
  EXPECT_EQ(out.year, 2040);
}

TEST_F(DateTime, CurrentTimeIsTheClockShiftedIntoTheInjectedZone) {
  PlatformSetClock(FixedClock);
  PlatformSetZoneOffset(OneHourEast);
  UInt32 secs;
  GetDateTime(&secs);
  EXPECT_EQ(secs, 3029529600u + 3600u);
  DateTimeRec d;
  GetTime(&d);
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.hour, 1);
  EXPECT_EQ(d.dayOfWeek, 7);
  PlatformSetZoneOffset(FiveHoursWest);
  GetTime(&d);
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.hour, 19);
}

TEST_F(DateTime, HostZoneFollowsTheTZVariable) {
  const char* saved = std::getenv("TZ");
  const std::string savedValue = saved ? saved : "";
  PlatformSetClock(FixedClock);
  setenv("TZ", "EST5", 1);
  tzset();
  UInt32 secs;
  GetDateTime(&secs);
  EXPECT_EQ(secs, 3029529600u - 5 * 3600u);
  setenv("TZ", "UTC0", 1);
  tzset();
  GetDateTime(&secs);
  EXPECT_EQ(secs, 3029529600u);
  if (saved) setenv("TZ", savedValue.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace

namespace {

/* A zone one hour east of UTC that moves to two hours at UTC second 1000000. */
SInt32 SummerAtAMillion(SInt64 utc) { return utc < 1000000 ? 3600 : 7200; }

TEST(DatetimeFileTimes, HostTimesRoundTripAcrossAZoneChange) {
  PlatformSetZoneOffset(SummerAtAMillion);
  for (SInt64 utc : {SInt64(0), SInt64(999999), SInt64(1000000), SInt64(5000000)}) {
    const UInt32 mac = PlatformUnixToMacLocal(utc);
    EXPECT_EQ(SInt64(mac), utc + SummerAtAMillion(utc) + kSecondsFrom1904To1970);
    EXPECT_EQ(PlatformMacLocalToUnix(mac), utc) << utc;
  }
  EXPECT_EQ(PlatformUnixToMacLocal(-kSecondsFrom1904To1970 - 7200), 0u);
  PlatformSetZoneOffset(nullptr);
}

}  // namespace
