// Dates and times: building dates from their parts (with carrying and the
// end of the 32-bit range), taking them apart, differences in every unit,
// Time and Now on a fixed clock. Expected counts of seconds from 1 January
// 1904 were worked out with an independent calendar (Python's datetime).
#include <string>

#include "platform/datetime/datetime.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

// This is the missing value of the date parts, which are shorts. It is the lowest 16-bit number,
// so no year, month or time of day in the date range can collide with it.
constexpr SInt16 kDateMissing = -32768;
// Dates count seconds from the start of 1904, so midnight on 1 January 1904 has the same value as
// a missing date and cannot be told from it.
constexpr UInt32 kMissingDate = 0;

/* The clock stands at 2000-02-29 13:45:30 UTC, in a zone at UTC. */
constexpr SInt64 kLeapDayAfternoon = 3034676730 - kSecondsFrom1904To1970;
// The clock counts from 1970 while the dates count from 1904, hence the subtraction above. It is a
// variable so that a test can move the time while the handlers keep calling the same FixedClock.
SInt64 gClock = kLeapDayAfternoon;
SInt64 FixedClock() { return gClock; }
SInt32 Utc(SInt64) { return 0; }

// Time and Now read the platform clock, so their results are only repeatable while these hooks are
// installed. TearDown sets both to null, so that the fixed clock does not stay in place for tests
// outside this fixture.
class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two tests move the clock, so each test starts by putting it back; otherwise the results
    // would depend on the order of the tests.
    gClock = kLeapDayAfternoon;
    PlatformSetClock(FixedClock);
    PlatformSetZoneOffset(Utc);
  }
  void TearDown() override {
    PlatformSetClock(nullptr);
    PlatformSetZoneOffset(nullptr);
  }
};

Finger DateOf(UInt32 seconds) { return Make(kDateType, seconds); }

// The expected value is the raw count of seconds from 1904, with kMissingDate (0) for a call that
// gives no date.
struct DateCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  UInt32 expected;
};

/* The row value, and the same value folded at the check. */
void ExpectDates(const std::vector<DateCase>& cases) {
  // Missing dates go through the same path as real ones: the row must return 0 and the check must
  // still answer kCheckConstant. An impossible date is thus a value and not a compile error. Cases
  // with columns do not fit here, since they would not fold.
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kDateType);
    EXPECT_EQ(Read<UInt32>(row.result), c.expected);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), kCheckConstant);
    EXPECT_EQ(Read<UInt32>(check.result), c.expected);
  }
}

TEST_F(Dates, DateCarriesMonthsIntoYearsAndRefusesWhatThirtyTwoBitsCannotHold) {
  // Parts are rounded, then carried: month 14 of 1998 is month 2 of 1999, and 1998.4, 3.6, 31.4
  // become 1998, 4, 31, which carries on to 1 May. The last day that starts in range is 6 February
  // 2040 at 4294944000. Adding 86400 gives 4295030400, beyond the unsigned maximum of 4294967295;
  // cut to 32 bits it would be 63104, a moment on 1 January 1904, so it must come out missing
  // instead.
  ExpectDates({
      {"1998-14-1 is 1 Feb 1999", UserDate, {Num(1998), Num(14), Num(1)}, 3000672000u},
      {"1998-0-1 is 1 Dec 1997", UserDate, {Num(1998), Num(0), Num(1)}, 2963779200u},
      {"1998-4-31 is 1 May", UserDate, {Num(1998), Num(4), Num(31)}, 2976825600u},
      {"rounded parts", UserDate, {Num(1998.4), Num(3.6), Num(31.4)}, 2976825600u},
      {"1903-12-31", UserDate, {Num(1903), Num(12), Num(31)}, kMissingDate},
      {"2041-1-1", UserDate, {Num(2041), Num(1), Num(1)}, kMissingDate},
      {"1904-1-1 is the missing date", UserDate, {Num(1904), Num(1), Num(1)}, kMissingDate},
      {"1904-1-0 lies before the range", UserDate, {Num(1904), Num(1), Num(0)}, kMissingDate},
      {"2040-2-6, the last whole day", UserDate, {Num(2040), Num(2), Num(6)}, 4294944000u},
      {"2040-2-7 does not wrap to 1904", UserDate, {Num(2040), Num(2), Num(7)}, kMissingDate},
      {"2040-12-31 does not wrap", UserDate, {Num(2040), Num(12), Num(31)}, kMissingDate},
      {"missing month", UserDate, {Num(1998), MissingNum(), Num(1)}, kMissingDate},
      {"month out of shor range", UserDate, {Num(1998), Num(40000), Num(1)}, kMissingDate},
  });
}

TEST_F(Dates, TimeIsTheGivenTimeOfDayOnTodaysDate) {
  // The time is added to today's midnight, 3034676730 - 49530 = 3034627200, and may leave the day
  // on either side: 25 hours add 90000 seconds, -1 second falls into yesterday. The large case
  // adds 32767 * 60 + 32767 = 1998787 seconds, far more than a 16-bit sum could hold.
  ExpectDates({
      {"13:00", UserTime, {Num(13), Num(0), Num(0)}, 3034674000u},
      {"25:00 is 1:00 tomorrow", UserTime, {Num(25), Num(0), Num(0)}, 3034717200u},
      {"0:90:0 is 1:30", UserTime, {Num(0), Num(90), Num(0)}, 3034632600u},
      {"0:0:-1 is the end of yesterday", UserTime, {Num(0), Num(0), Num(-1)}, 3034627199u},
      {"large carries do not overflow", UserTime, {Num(0), Num(32767), Num(32767)},
       3034627200u + 32767u * 60u + 32767u},
      {"missing hour", UserTime, {MissingNum(), Num(0), Num(0)}, kMissingDate},
  });
  /* On the last day of the range only the moments up to 06:28:15 exist. */
  gClock = 4294944000 + 5 * 3600 - kSecondsFrom1904To1970;
  // With midnight at 4294944000, the time 6:28:15 adds 23295 seconds and lands exactly on
  // 4294967295, the largest date there is. One second more has no representation and gives a
  // missing date.
  ExpectDates({
      {"6:28:15 on 6 Feb 2040", UserTime, {Num(6), Num(28), Num(15)}, 4294967295u},
      {"6:28:16 does not wrap", UserTime, {Num(6), Num(28), Num(16)}, kMissingDate},
  });
}

// The difference is first minus second in seconds, divided by the length of the unit, and keeps
// its fraction and sign. The two dates lie 86400 seconds apart, so hours give 86400 / 3600 = 24. A
// year counts 365.25 days and a month a twelfth of that, 2629800 seconds. Unit numbers outside 1
// to 7 move to the nearer end, and a missing unit means days, whereas a missing date makes the
// result missing.
TEST_F(Dates, DateDifferenceDividesByTheUnit) {
  const Finger later = DateOf(3034713600u), earlier = DateOf(3034627200u); /* 1 March and 29 February 2000 */
  struct Case {
    const char* name;
    std::vector<Finger> args;
    double expected;
  };
  const double M_ = ReturnMissingExtended();
  const Case cases[] = {
      {"days by default", {later, earlier}, 1},
      {"missing unit means days", {later, earlier, MissingNum()}, 1},
      {"hours", {later, earlier, Num(5)}, 24},
      {"seconds", {later, earlier, Num(7)}, 86400},
      {"unit 9 lowered to seconds", {later, earlier, Num(9)}, 86400},
      {"unit 0 raised to years", {later, earlier, Num(0)}, 1 / 365.25},
      {"months", {later, earlier, Num(2)}, 86400.0 / 2629800},
      {"weeks", {later, earlier, Num(3)}, 1 / 7.0},
      {"minutes, earlier first", {earlier, later, Num(6)}, -1440},
      {"earlier first", {earlier, later}, -1},
      {"missing date", {DateOf(0), earlier}, M_},
      {"missing second date", {later, MissingNum()}, M_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(UserDateDifference), 0);
    EXPECT_EQ(UInt32(row.result.type), kExtendedType);
    // A missing result is recognised by its own predicate; the other values may differ by the few
    // last-place units that EXPECT_DOUBLE_EQ allows.
    if (IsMissingExtended(c.expected)) {
      EXPECT_TRUE(IsMissingExtended(row.Number()));
    } else {
      EXPECT_DOUBLE_EQ(row.Number(), c.expected);
    }
  }
}

// Weekdays count from Sunday as 1, so Tuesday is 3, and weeks start on Sunday. In 2000 week 2
// begins on day 2, so day 60 is 58 days later, 8 full weeks on, in week 10.
TEST_F(Dates, PartsTakeDatesApart) {
  /* 2000-02-29 13:45:30, a Tuesday, day 60, week 10 (1 Jan 2000 was a
     Saturday, alone in week 1); 2024-12-31 23:59:59, a Tuesday, day 366,
     week 53. */
  const Finger leap = DateOf(3034676730u), last = DateOf(3818534399u);
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    Finger arg;
    SInt16 expected;
  };
  // The number 0 and the date 0 differ: as a number it is a valid moment, the start of 1904, while
  // as a date it is missing. Numbers are read as seconds, and those below 0 or beyond 32 bits,
  // such as 5e9, give the missing short instead of wrapping.
  const Case cases[] = {
      {"Year", UserYear, leap, 2000},           {"Month", UserMonth, leap, 2},
      {"Day", UserDay, leap, 29},               {"Hour", UserHour, leap, 13},
      {"Minute", UserMinute, leap, 45},         {"Second", UserSecond, leap, 30},
      {"Weekday", UserWeekday, leap, 3},        {"DayOfYear", UserDayOfYear, leap, 60},
      {"WeekOfYear", UserWeekOfYear, leap, 10}, {"DayOfYear 2024", UserDayOfYear, last, 366},
      {"WeekOfYear 2024", UserWeekOfYear, last, 53},
      {"Second 2024", UserSecond, last, 59},
      {"Year of the number 0", UserYear, Num(0), 1904},
      {"Month of the number 0", UserMonth, Num(0), 1},
      {"Day of the number 0", UserDay, Num(0), 1},
      {"a number as seconds", UserYear, Num(3034676730.0), 2000},
      {"Year of the missing date", UserYear, DateOf(0), kDateMissing},
      {"Month of a missing number", UserMonth, MissingNum(), kDateMissing},
      {"Day of a missing number", UserDay, MissingNum(), kDateMissing},
      {"Year of a negative number", UserYear, Num(-5), kDateMissing},
      {"Year of a number past 32 bits", UserYear, Num(5e9), kDateMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, {c.arg});
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kShortType);
    // Truth() serves here as the reader of a short result, so it has to return the whole value,
    // such as 2000, and not merely 0 or 1.
    EXPECT_EQ(row.Truth(), c.expected);
  }
}

TEST_F(Dates, ChecksCountArgumentsFoldConstantsAndLeaveColumnsToTheRows) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
  };
  // A column or a sub-expression in any position keeps the call from folding. Plain numbers are
  // accepted where dates are meant, so DateDifference of 86400 and 0 folds like two dates.
  const Case cases[] = {
      {"Date of two", UserDate, {Num(1), Num(2)}, kCheckTooFewArguments},
      {"Date of four", UserDate, {Num(1), Num(2), Num(3), Num(4)}, kCheckTooManyArguments},
      {"Date of a column", UserDate, {Column(7), Num(1), Num(1)}, kCheckRowByRow},
      {"Time of a sub-expression", UserTime, {Num(1), SubExpression(), Num(1)}, kCheckRowByRow},
      {"DateDifference of one", UserDateDifference, {Num(1)}, kCheckTooFewArguments},
      {"DateDifference of four", UserDateDifference, {Num(1), Num(1), Num(1), Num(1)}, kCheckTooManyArguments},
      {"DateDifference of two constants", UserDateDifference, {Num(86400), Num(0)}, kCheckConstant},
      {"Year of none", UserYear, {}, kCheckTooFewArguments},
      {"Year of two", UserYear, {Num(1), Num(2)}, kCheckTooManyArguments},
      {"Year of a column", UserYear, {Column(3)}, kCheckRowByRow},
      {"Now with an argument", UserNow, {Num(1)}, kCheckTooManyArguments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
  }

  struct Attributes {
    UserFunctionHandler handler;
    SInt16 help;
    UInt16 precedence;
  };
  const Attributes attributes[] = {
      {UserDate, 280, kDefaultPrecedence}, {UserTime, 281, kDefaultPrecedence},
      {UserDateDifference, 282, kDefaultPrecedence}, {UserWeekOfYear, 288, kDefaultPrecedence},
      {UserNow, 295, 60},
  };
  // Each question gets its own HandlerCall because the handlers answer by writing into the
  // message; a shared one could show leftovers of the earlier answer. Now, which takes no
  // arguments, has precedence 60, as Pi does in the elementary tests.
  for (const Attributes& a : attributes) {
    HandlerCall attr(kUserFunctionAttributes, {});
    EXPECT_EQ(attr.Send(a.handler), 0);
    EXPECT_EQ(attr.message.groups, kGroupDates);
    EXPECT_EQ(attr.message.flags, 0u);
    EXPECT_EQ(attr.message.precedence, a.precedence);
    HandlerCall help(kUserFunctionHelp, {});
    help.Send(a.handler);
    EXPECT_EQ(help.message.helpNumber, a.help);
  }
}

// Now is settled once, at the check, so that all rows of a computation see the same moment.
TEST_F(Dates, NowFoldsTheMomentOfCompilationAndRowsChangeNothing) {
  HandlerCall check(kUserFunctionCheck, {});
  EXPECT_EQ(check.Send(UserNow), kCheckConstant);
  EXPECT_EQ(UInt32(check.result.type), kDateType);
  EXPECT_EQ(Read<UInt32>(check.result), 3034676730u);

  // The clock moves on an hour and the result is primed with 77. A row that read the clock again
  // would write 3034680330, and one that cleared its result would lose the 77; the row message
  // must do neither.
  gClock += 3600;
  HandlerCall row(kUserFunctionRow, {});
  row.result = Make(kNoneType, UInt32(77));
  EXPECT_EQ(row.Send(UserNow), 0);
  EXPECT_EQ(Read<UInt32>(row.result), 77u);
}

}  // namespace
