/*
** Date and time utilities. Dates are seconds since 1904-01-01 00:00:00 in
** local time: u32 for the classic calls (1904 to 2040-02-06 06:28:15), a
** signed 64-bit count for the long-date calls. The calendar is the proleptic
** Gregorian one throughout; the conversions between seconds and fields are
** pure arithmetic and know nothing of time zones. Only GetDateTime and
** GetTime read the clock and the zone, both of which a test can replace.
**
** Field rules:
**  - dayOfWeek: 1 Sunday .. 7 Saturday.
**  - dayOfYear: 1 (1 January) .. 366.
**  - weekOfYear: weeks start on Sunday and week 1 is the week that holds
**    1 January, so 1 January is always in week 1 and the year's last days
**    are in week 53, or 54 in a leap year that starts on a Saturday.
**  - pm: 1 from 12:00:00, else 0.
**  - DateToSeconds and LongDateToSeconds accept fields outside their usual
**    ranges and carry them (month 13 is January of the next year, 31 April is
**    1 May, minute 90 is 1:30); era and the derived fields are ignored.
**    DateToSeconds keeps the low 32 bits of the count, so a date outside
**    1904..2040 does not survive a conversion to seconds and back.
*/
#ifndef NB_PLATFORM_DATETIME_DATETIME_H
#define NB_PLATFORM_DATETIME_DATETIME_H

#include "platform/types.h"

typedef SInt64 LongDateTime;

struct DateTimeRec {
  SInt16 year;
  SInt16 month;
  SInt16 day;
  SInt16 hour;
  SInt16 minute;
  SInt16 second;
  SInt16 dayOfWeek;
};

struct LongDateRec {
  SInt16 era;
  SInt16 year;
  SInt16 month;
  SInt16 day;
  SInt16 hour;
  SInt16 minute;
  SInt16 second;
  SInt16 dayOfWeek;
  SInt16 dayOfYear;
  SInt16 weekOfYear;
  SInt16 pm;
  SInt16 res1;
  SInt16 res2;
  SInt16 res3;
};

/* Seconds from 1904-01-01 to 1970-01-01. */
constexpr SInt64 kSecondsFrom1904To1970 = 2082844800;

/* The host clock as UTC seconds since 1970, and the offset of local time
   from UTC (seconds east) at a given UTC moment. */
typedef SInt64 (*PlatformClockProc)(void);
typedef SInt32 (*PlatformZoneOffsetProc)(SInt64 utcSeconds);

extern "C" {

void GetDateTime(UInt32* secs);
void GetTime(DateTimeRec* d);
void SecondsToDate(UInt32 secs, DateTimeRec* d);
void DateToSeconds(const DateTimeRec* d, UInt32* secs);
void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate);
void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs);

/* Host file times (UTC seconds since 1970) as local seconds since 1904 and
   back, for the File Manager's dates; out-of-range dates are clamped. */
UInt32 PlatformUnixToMacLocal(SInt64 unixSeconds);
SInt64 PlatformMacLocalToUnix(UInt32 macSeconds);

/* Test controls of the layer itself. A null procedure restores the host's:
   time() for the clock, and for the zone localtime_r's tm_gmtoff, which
   follows the TZ environment variable and the system zone files. */
void PlatformSetClock(PlatformClockProc clock);
void PlatformSetZoneOffset(PlatformZoneOffsetProc zone);
}

#endif
