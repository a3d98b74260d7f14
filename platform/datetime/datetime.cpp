/*
** Calendar arithmetic for the Toolbox date calls. Days are counted from
** 1904-01-01 with the "days from civil" and "civil from days" algorithms of
** H. Hinnant ("chrono-Compatible Low-Level Date Algorithms", 2013), which are
** exact for every proleptic Gregorian date in the 64-bit range; the 400-year
** cycle (146097 days) keeps all divisions on non-negative numbers.
*/
#include "platform/datetime/datetime.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr SInt64 kSecondsPerDay = 86400;
constexpr SInt64 kDaysPerEra = 146097; /* 400 Gregorian years */
/* 1904-01-01 was a Friday: day-of-week 6 with Sunday = 1. */
constexpr int kDayOfWeek1904 = 6;

constexpr SInt64 FloorDiv(SInt64 a, SInt64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr SInt64 FloorMod(SInt64 a, SInt64 b) { return a - FloorDiv(a, b) * b; }

/* Days from 0000-03-01 to year-month-day (month 1..12, any day). */
constexpr SInt64 DaysFromCivil(SInt64 year, int month, SInt64 day) {
  year -= month <= 2;
  const SInt64 era = FloorDiv(year, 400);
  const SInt64 yoe = year - era * 400;
  const SInt64 mp = (month + 9) % 12; /* March = 0 */
  const SInt64 doy = (153 * mp + 2) / 5;
  const SInt64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * kDaysPerEra + doe + day - 1;
}

constexpr SInt64 kDaysTo1904 = DaysFromCivil(1904, 1, 1);
static_assert(DaysFromCivil(1970, 1, 1) - kDaysTo1904 == kSecondsFrom1904To1970 / kSecondsPerDay,
              "1904 epoch");

/* 1 Sunday .. 7 Saturday for a day counted from 1904-01-01. */
int Weekday(SInt64 days) { return static_cast<int>(FloorMod(days + kDayOfWeek1904 - 1, 7)) + 1; }

void CivilFromDays(SInt64 days, SInt64* year, int* month, int* day) {
  const SInt64 era = FloorDiv(days, kDaysPerEra);
  const SInt64 doe = days - era * kDaysPerEra;
  const SInt64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const SInt64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const SInt64 mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

SInt64 FieldsToSeconds(SInt64 year, SInt64 month, SInt64 day, SInt64 hour, SInt64 minute,
                       SInt64 second) {
  /* Months outside 1..12 carry into the year before the calendar sees them. */
  const SInt64 monthIndex = month - 1;
  year += FloorDiv(monthIndex, 12);
  const int m = static_cast<int>(FloorMod(monthIndex, 12)) + 1;
  const SInt64 days = DaysFromCivil(year, m, 1) - kDaysTo1904 + day - 1;
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

void SecondsToFields(SInt64 secs, LongDateRec* r) {
  const SInt64 days = FloorDiv(secs, kSecondsPerDay);
  const SInt64 inDay = secs - days * kSecondsPerDay;
  SInt64 year;
  int month;
  int day;
  CivilFromDays(days + kDaysTo1904, &year, &month, &day);
  const SInt64 jan1 = DaysFromCivil(year, 1, 1) - kDaysTo1904;
  const int dayOfYear = static_cast<int>(days - jan1) + 1;
  const int dayOfWeek = Weekday(days);
  const int jan1Weekday = Weekday(jan1);
  *r = LongDateRec{};
  r->year = static_cast<SInt16>(year);
  r->month = static_cast<SInt16>(month);
  r->day = static_cast<SInt16>(day);
  r->hour = static_cast<SInt16>(inDay / 3600);
  r->minute = static_cast<SInt16>(inDay / 60 % 60);
  r->second = static_cast<SInt16>(inDay % 60);
  r->dayOfWeek = static_cast<SInt16>(dayOfWeek);
  r->dayOfYear = static_cast<SInt16>(dayOfYear);
  r->weekOfYear = static_cast<SInt16>((dayOfYear - 1 + jan1Weekday - 1) / 7 + 1);
  r->pm = r->hour >= 12 ? 1 : 0;
}

SInt64 HostClock() { return static_cast<SInt64>(std::time(nullptr)); }

SInt32 HostZoneOffset(SInt64 utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<SInt32>(local.tm_gmtoff);
}

PlatformClockProc gClock = HostClock;
PlatformZoneOffsetProc gZone = HostZoneOffset;

}  // namespace

extern "C" {

void GetDateTime(UInt32* secs) {
  const SInt64 utc = gClock();
  const SInt64 local = utc + gZone(utc) + kSecondsFrom1904To1970;
  *secs = static_cast<UInt32>(local);
}

void GetTime(DateTimeRec* d) {
  UInt32 secs;
  GetDateTime(&secs);
  SecondsToDate(secs, d);
}

void SecondsToDate(UInt32 secs, DateTimeRec* d) {
  LongDateRec r;
  SecondsToFields(SInt64(secs), &r);
  *d = DateTimeRec{r.year, r.month, r.day, r.hour, r.minute, r.second, r.dayOfWeek};
}

void DateToSeconds(const DateTimeRec* d, UInt32* secs) {
  *secs = static_cast<UInt32>(FieldsToSeconds(d->year, d->month, d->day, d->hour, d->minute, d->second));
}

void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate) { SecondsToFields(*lSecs, lDate); }

void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs) {
  *lSecs = FieldsToSeconds(lDate->year, lDate->month, lDate->day, lDate->hour, lDate->minute,
                           lDate->second);
}

UInt32 PlatformUnixToMacLocal(SInt64 unixSeconds) {
  const SInt64 local = unixSeconds + gZone(unixSeconds) + kSecondsFrom1904To1970;
  return static_cast<UInt32>(std::clamp<SInt64>(local, 0, SInt64(UINT32_MAX)));
}

SInt64 PlatformMacLocalToUnix(UInt32 macSeconds) {
  /* The zone's offset is known at a UTC moment; guess the moment with the
     offset at the local reading, then correct once with the offset there, so
     a date on the other side of a summer-time change lands right. */
  const SInt64 wall = SInt64(macSeconds) - kSecondsFrom1904To1970;
  const SInt64 guess = wall - gZone(wall);
  return wall - gZone(guess);
}

void PlatformSetClock(PlatformClockProc clock) { gClock = clock ? clock : HostClock; }

void PlatformSetZoneOffset(PlatformZoneOffsetProc zone) { gZone = zone ? zone : HostZoneOffset; }
}
