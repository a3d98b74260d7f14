/*
** Dates and times. A date is an unsigned 32-bit count of seconds from
** midnight at the start of 1 January 1904, and 0 is the missing date.
**
** Date and Time compute the count in 64 bits and answer the missing date
** for a moment the 32-bit count cannot hold (before 1904, or after
** 6 February 2040 06:28:15), rather than keeping the low 32 bits, which
** would name a moment in 1904. Time adds hours, minutes and seconds to the
** current day as one count of seconds, which is the same carrying as
** normalising seconds into minutes, minutes into hours and hours into days,
** but cannot overflow the 16-bit fields.
**
** The date parts take a number as a count of seconds, so the number 0 is
** 1 January 1904; a number no date can hold gives a missing part.
*/
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "numeric_helpers.h"
#include "platform/datetime/datetime.h"
#include "plugins/userfunc/userfunc_stateful_common.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kDateOrdinal = 158,
  kDateDifferenceOrdinal = 159,
  kDayOrdinal = 160,
  kDayOfYearOrdinal = 161,
  kHourOrdinal = 182,
  kMinuteOrdinal = 203,
  kMonthOrdinal = 206,
  kNowOrdinal = 289,
  kSecondOrdinal = 256,
  kTimeOrdinal = 269,
  kWeekdayOrdinal = 281,
  kWeekOfYearOrdinal = 282,
  kYearOrdinal = 284,
};

constexpr SInt16 kFirstYear = 1904;
constexpr SInt16 kLastYear = 2040;
constexpr SInt64 kLastDate = 0xFFFFFFFFll;
constexpr SInt64 kSecondsPerHour = 3600;
constexpr SInt64 kSecondsPerMinute = 60;

void SetDate(Finger* result, UInt32 seconds) { std::memcpy(result->value, &seconds, sizeof seconds); }

/* The count as a date, or the missing date when 32 bits cannot hold it. */
void SetLongDate(Finger* result, SInt64 seconds) {
  SetDate(result, seconds >= 0 && seconds <= kLastDate ? UInt32(seconds) : 0);
}

SInt64 SecondsOf(SInt16 year, SInt16 month, SInt16 day) {
  LongDateRec r;
  std::memset(&r, 0, sizeof r);
  r.year = year;
  r.month = month;
  r.day = day;
  LongDateTime seconds = 0;
  LongDateToSeconds(&r, &seconds);
  return seconds;
}

SInt32 MakeDate(const Finger* a, SInt16, Finger* r) {
  SetDate(r, 0);
  SInt16 year = 0, month = 0, day = 0;
  if (!ShortOf(&a[0], &year) || !ShortOf(&a[1], &month) || !ShortOf(&a[2], &day)) return kComputed;
  NormalizeUnits(&year, &month, 12, true);
  if (year < kFirstYear || year > kLastYear) return kComputed;
  SetLongDate(r, SecondsOf(year, month, day));
  return kComputed;
}

SInt32 MakeTime(const Finger* a, SInt16, Finger* r) {
  SetDate(r, 0);
  SInt16 hours = 0, minutes = 0, seconds = 0;
  if (!ShortOf(&a[0], &hours) || !ShortOf(&a[1], &minutes) || !ShortOf(&a[2], &seconds)) return kComputed;
  DateTimeRec now;
  GetTime(&now);
  const SInt64 offset = hours * kSecondsPerHour + minutes * kSecondsPerMinute + seconds;
  SetLongDate(r, SecondsOf(now.year, now.month, now.day) + offset);
  return kComputed;
}

/* Lengths of the units 1 to 7 in seconds: years of 365.25 days, twelfths of
   such a year, weeks, days, hours, minutes, seconds. */
constexpr double kUnitSeconds[] = {31557600, 2629800, 604800, 86400, 3600, 60, 1};
constexpr SInt16 kDaysUnit = 4;

SInt16 UnitOf(const Finger* a, SInt16 count) {
  if (count < 3 || IsMissing(&a[2])) return kDaysUnit;
  const double u = NumberOf(&a[2]);
  if (std::isnan(u)) return kDaysUnit;
  if (u < 1) return 1;
  if (u > 7) return 7;
  return SInt16(std::nearbyint(u));
}

SInt32 DateDifference(const Finger* a, SInt16 count, Finger* r) {
  if (IsMissing(&a[0]) || IsMissing(&a[1])) {
    SetNumber(r, ReturnMissingExtended());
    return kComputed;
  }
  const double d = NumberOf(&a[0]) - NumberOf(&a[1]);
  SetNumber(r, d / kUnitSeconds[UnitOf(a, count) - 1]);
  return kComputed;
}

/* The argument as a date's seconds; false when it is missing or no date. */
bool DateSecondsOf(const Finger* f, UInt32* seconds) {
  if (IsMissing(f)) return false;
  Finger date;
  ClearFinger(&date);
  date.type = kDateType;
  TransValue(f, &date);
  std::memcpy(seconds, date.value, sizeof *seconds);
  /* Converting the number 0 gives the missing date, which is still 1904. */
  return *seconds != 0 || IsZero(f);
}

enum DatePart { kDay, kDayOfYear, kHour, kMinute, kMonth, kSecond, kWeekday, kWeekOfYear, kYear };

template <DatePart kPart>
SInt32 PartOf(const Finger* a, SInt16, Finger* r) {
  UInt32 seconds = 0;
  if (!DateSecondsOf(&a[0], &seconds)) {
    SetTruth(r, ReturnMissingInt());
    return kComputed;
  }
  if constexpr (kPart == kDayOfYear || kPart == kWeekOfYear) {
    const LongDateTime wide = seconds;
    LongDateRec d;
    LongSecondsToDate(&wide, &d);
    SetTruth(r, kPart == kDayOfYear ? d.dayOfYear : d.weekOfYear);
  } else {
    DateTimeRec d;
    SecondsToDate(seconds, &d);
    SInt16 field = 0;
    switch (kPart) {
      case kDay: field = d.day; break;
      case kHour: field = d.hour; break;
      case kMinute: field = d.minute; break;
      case kMonth: field = d.month; break;
      case kSecond: field = d.second; break;
      case kWeekday: field = d.dayOfWeek; break;
      default: field = d.year; break;
    }
    SetTruth(r, field);
  }
  return kComputed;
}

/* Now is the moment of compilation: it folds, and a row changes nothing. */
SInt32 NowAtCheck(const Finger*, SInt16, Finger* r, ComputeProc) {
  UInt32 now = 0;
  GetDateTime(&now);
  SetDate(r, now);
  return kCheckConstant;
}

SInt32 NothingPerRow(const Finger*, SInt16, Finger*) { return kComputed; }

constexpr FunctionRules kDate{3, 3, kCheckRowByRow, MakeDate};
constexpr FunctionRules kTime{3, 3, kCheckRowByRow, MakeTime};
constexpr FunctionRules kDateDifference{2, 3, kCheckRowByRow, DateDifference};
constexpr FunctionRules kDay_{1, 1, kCheckRowByRow, PartOf<kDay>};
constexpr FunctionRules kDayOfYear_{1, 1, kCheckRowByRow, PartOf<kDayOfYear>};
constexpr FunctionRules kHour_{1, 1, kCheckRowByRow, PartOf<kHour>};
constexpr FunctionRules kMinute_{1, 1, kCheckRowByRow, PartOf<kMinute>};
constexpr FunctionRules kMonth_{1, 1, kCheckRowByRow, PartOf<kMonth>};
constexpr FunctionRules kSecond_{1, 1, kCheckRowByRow, PartOf<kSecond>};
constexpr FunctionRules kWeekday_{1, 1, kCheckRowByRow, PartOf<kWeekday>};
constexpr FunctionRules kWeekOfYear_{1, 1, kCheckRowByRow, PartOf<kWeekOfYear>};
constexpr FunctionRules kYear_{1, 1, kCheckRowByRow, PartOf<kYear>};
constexpr FunctionRules kNow{0, 0, kCheckRowByRow, NothingPerRow, NowAtCheck};

}  // namespace

SInt16 UserDate(UserFunctionMessage* m) { return RunHandler(m, kDateOrdinal, kDate); }
SInt16 UserTime(UserFunctionMessage* m) { return RunHandler(m, kTimeOrdinal, kTime); }
SInt16 UserDateDifference(UserFunctionMessage* m) { return RunHandler(m, kDateDifferenceOrdinal, kDateDifference); }
SInt16 UserDay(UserFunctionMessage* m) { return RunHandler(m, kDayOrdinal, kDay_); }
SInt16 UserDayOfYear(UserFunctionMessage* m) { return RunHandler(m, kDayOfYearOrdinal, kDayOfYear_); }
SInt16 UserHour(UserFunctionMessage* m) { return RunHandler(m, kHourOrdinal, kHour_); }
SInt16 UserMinute(UserFunctionMessage* m) { return RunHandler(m, kMinuteOrdinal, kMinute_); }
SInt16 UserMonth(UserFunctionMessage* m) { return RunHandler(m, kMonthOrdinal, kMonth_); }
SInt16 UserSecond(UserFunctionMessage* m) { return RunHandler(m, kSecondOrdinal, kSecond_); }
SInt16 UserWeekday(UserFunctionMessage* m) { return RunHandler(m, kWeekdayOrdinal, kWeekday_); }
SInt16 UserWeekOfYear(UserFunctionMessage* m) { return RunHandler(m, kWeekOfYearOrdinal, kWeekOfYear_); }
SInt16 UserYear(UserFunctionMessage* m) { return RunHandler(m, kYearOrdinal, kYear_); }
SInt16 UserNow(UserFunctionMessage* m) { return RunHandler(m, kNowOrdinal, kNow); }
