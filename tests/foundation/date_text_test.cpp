// Date and time text: reading under a locale, two-digit years, and writing every flavor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_types.h"
#include "finger.h"
#include "platform/datetime/datetime.h"
#include "platform/intl/intl_resources.h"
#include "support/us_locale.h"
#include "platform/memory/memory.h"

namespace {

/* Seconds from 1970 (the host clock's epoch) of a UTC moment. */
SInt64 UnixSeconds(int year, int month, int day) {
  LongDateRec r = {};
  r.year = SInt16(year);
  r.month = SInt16(month);
  r.day = SInt16(day);
  r.hour = 10;
  LongDateTime s = 0;
  LongDateToSeconds(&r, &s);
  // LongDateToSeconds counts from 1904 while the host clock counts from 1970, so the difference is
  // taken off.
  return s - kSecondsFrom1904To1970;
}

// The clock hook is a lambda without captures, so the injected time has to live outside the
// fixture.
SInt64 gNow = 0;

struct Moment {
  int year, month, day, hour, minute, second;
  bool operator==(const Moment& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second;
  }
};

std::ostream& operator<<(std::ostream& os, const Moment& m) {
  return os << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute << ":" << m.second;
}

/* A locale fixture: United States records with blank-led day texts, today
   injected; each test can change fields and reinstall. */
class DateText : public ::testing::Test {
 protected:
  // Clock, zone and locale are all fixed before the handler is described. The zero zone offset
  // makes today the same day on every host.
  void SetUp() override {
    itl0 = nbtest::UsItl0Fields();
    std::memcpy(itl0.mornStr, " AM", 3);
    std::memcpy(itl0.eveStr, " PM", 3);
    itl1 = nbtest::UsItl1Fields();
    SetToday(1998, 6, 15);
    PlatformSetZoneOffset([](SInt64) -> SInt32 { return 0; });
    Install();
  }
  // The records are freed only after the handler has been disposed of and the default resources
  // are back, so that neither is left relying on a freed handle.
  void TearDown() override {
    DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
    IntlRestoreDefaultResources();
    DisposeRecords();
    PlatformSetClock(nullptr);
    PlatformSetZoneOffset(nullptr);
  }
  void SetToday(int year, int month, int day) {
    gNow = UnixSeconds(year, month, day);
    PlatformSetClock([]() -> SInt64 { return gNow; });
  }
  // Install and TearDown both come through here; clearing the handles keeps a second call from
  // freeing them again.
  void DisposeRecords() {
    if (h0 != nullptr) DisposeHandle(h0);
    if (h1 != nullptr) DisposeHandle(h1);
    h0 = h1 = nullptr;
  }
  // The handler picks up the locale when it is asked to describe itself, so a test that changes
  // itl0 or itl1 must call this again before the change shows. A failed ASSERT in here leaves only
  // this function, and the test goes on.
  void Install() {
    DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
    IntlRestoreDefaultResources();
    DisposeRecords();
    h0 = IntlBuildItl0(itl0);
    h1 = IntlBuildItl1(itl1);
    IntlSetResource(kIntlNumberFormats, h0);
    IntlSetResource(kIntlNames, h1);
    DataTypeInfo entry = {};
    Str255 scratch = {0};
    ASSERT_EQ(DateTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  }

  /* Reads `text` into a fresh Finger of `type`. */
  SInt32 Read(const std::string& text, UInt32 type = kDateType) {
    // The handler takes a Pascal string with its length in the first byte, so a test text can have
    // at most 255 characters.
    Str255 s;
    s[0] = UInt8(text.size());
    std::memcpy(s + 1, text.data(), text.size());
    std::memset(&f, 0, sizeof f);
    f.type = type;
    // 99 is no flavor the handler knows, so a flavor checked after a successful read must have
    // come from the parser.
    f.flavor = 99;
    return DateTypeHandler(kTypeHandlerParse, &f, s);
  }
  // Turns the value in f back into calendar fields. A long date is a 64-bit count stored as its
  // high half and then its low half; a plain date is an unsigned 32-bit count. Both count seconds
  // from 1904.
  Moment Read_() const {
    LongDateTime s = 0;
    if (f.type == kLongDateType) {
      UInt32 high, low;
      std::memcpy(&high, f.value, 4);
      std::memcpy(&low, f.value + 4, 4);
      s = LongDateTime((UInt64(high) << 32) | low);
    } else {
      UInt32 secs;
      std::memcpy(&secs, f.value, 4);
      s = secs;
    }
    LongDateRec r;
    LongSecondsToDate(&s, &r);
    return {r.year, r.month, r.day, r.hour, r.minute, r.second};
  }
  // Builds a value from calendar fields and formats it. The text is returned whatever the outcome,
  // and the handler's status is passed on only when the caller gives a place for it.
  std::string Format(int year, int month, int day, int hour, int minute, int second, SInt16 flavor,
                     UInt32 type = kDateType, SInt32* status = nullptr) {
    LongDateRec r = {};
    r.year = SInt16(year);
    r.month = SInt16(month);
    r.day = SInt16(day);
    r.hour = SInt16(hour);
    r.minute = SInt16(minute);
    r.second = SInt16(second);
    LongDateTime s = 0;
    LongDateToSeconds(&r, &s);
    Finger g = {};
    g.type = type;
    g.flavor = flavor;
    if (type == kLongDateType) {
      const UInt32 high = UInt32(UInt64(s) >> 32), low = UInt32(UInt64(s));
      std::memcpy(g.value, &high, 4);
      std::memcpy(g.value + 4, &low, 4);
    } else {
      // Only 32 bits are kept, which covers 1904 to early 2040. A moment outside those years would
      // wrap round, so tests of earlier years pass kLongDateType.
      const UInt32 secs = UInt32(s);
      std::memcpy(g.value, &secs, 4);
    }
    Str255 out;
    const SInt32 st = DateTypeHandler(kTypeHandlerFormat, &g, out);
    if (status != nullptr) *status = st;
    return std::string(reinterpret_cast<char*>(out + 1), out[0]);
  }

  Itl0Fields itl0;
  Itl1Fields itl1;
  Handle h0 = nullptr;
  Handle h1 = nullptr;
  Finger f = {};
};

TEST_F(DateText, ReadsUnderTheUnitedStatesLocale) {
  // Status 0 is a definite reading, 1 a reading whose order of parts had to be inferred, and 2 a
  // refusal. What the text leaves out is filled from today: "17" is 17:00 on 1998-06-15, and
  // "1998" alone is June 15 of that year. With only month and year, as in "Dec 1998", the day is
  // 1.
  struct Case {
    const char* text;
    SInt32 status;
    Moment moment;
    SInt16 flavor;
  };
  /* Today is 1998-06-15. */
  const Case cases[] = {
      {"01/02/98", 0, {1998, 1, 2, 0, 0, 0}, 8},
      {"12/31/98", 0, {1998, 12, 31, 0, 0, 0}, 8},
      {"31/12/98", 0, {1998, 12, 31, 0, 0, 0}, 8},
      {"311298", 0, {1998, 12, 31, 0, 0, 0}, 8},
      {"12311998", 0, {1998, 12, 31, 0, 0, 0}, 8},
      {"Feb 29 2000", 0, {2000, 2, 29, 0, 0, 0}, 11},
      {"february 29 2000", 0, {2000, 2, 29, 0, 0, 0}, 15},
      {"Thursday, December 31, 1998", 0, {1998, 12, 31, 0, 0, 0}, 16},
      {"Dec 31, 1998 5:42:59 PM", 0, {1998, 12, 31, 17, 42, 59}, 19},
      {"12/31/98 17:42", 0, {1998, 12, 31, 17, 42, 0}, 18},
      {"5:42 PM", 0, {1998, 6, 15, 17, 42, 0}, 1},
      {"5:42 pm", 0, {1998, 6, 15, 17, 42, 0}, 1},
      {"12:10 AM", 0, {1998, 6, 15, 0, 10, 0}, 1},
      {"12:10 PM", 0, {1998, 6, 15, 12, 10, 0}, 1},
      {"17", 0, {1998, 6, 15, 17, 0, 0}, 3},
      {"1998", 0, {1998, 6, 15, 0, 0, 0}, 8},
      {"Dec 1998", 1, {1998, 12, 1, 0, 0, 0}, 10},
      /* Two-part patterns: the order is inferred. */
      {"3/98", 1, {1998, 3, 1, 0, 0, 0}, 7},
      /* Three ambiguous numbers: the locale's order fits, yet it was inferred. */
      {"1/1/05", 1, {2005, 1, 1, 0, 0, 0}, 8},
      {"1/1/15", 1, {1915, 1, 1, 0, 0, 0}, 8},
      {"1/1/10", 1, {2010, 1, 1, 0, 0, 0}, 8},
      {"1/1/11", 1, {1911, 1, 1, 0, 0, 0}, 8},
      /* For a 'date' a four-digit run that is no year splits: the 18th of
         the current month of 1950. */
      {"1850", 0, {1950, 6, 18, 0, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    const SInt32 status = Read(c.text);
    EXPECT_EQ(status, c.status) << c.text;
    // A refusal stores no value, so there would be nothing meaningful to compare.
    if (status == 2) continue;
    EXPECT_EQ(Read_(), c.moment) << c.text;
    EXPECT_EQ(f.flavor, c.flavor) << c.text;
  }
}

TEST_F(DateText, RefusesWhatIsNoMoment) {
  // Each text must give status 2, whether it fails on its form, such as two separators in a row,
  // or on its meaning, such as a day that the month does not have.
  const char* refused[] = {
      "Feb 30 1998",     /* no pattern gives a real date and 30 is no hour */
      "30/02/98",        /* fixed by kinds alone, yet no such day */
      "31/04/98",
      "13:10 PM",        /* an evening hour above 12 */
      "0:10 AM",         /* hour 0 before a day text needs the zero-based cycle */
      "03:04:05:06",     /* three time separators */
      "Feb March 3",     /* two month names */
      "1998 2000",       /* two years */
      "12//98",          /* two punctuation tokens in a row */
      "hello",
      "",
      "Monday",          /* no value */
      "123456789",       /* a run of nine digits */
      "12345678901",     /* eleven digits: more than a signed 32-bit number holds */
      "99999999999999999999/1/1", /* a run far past any integer */
      "12311850",        /* eight digits whose year no 'date' holds */
      "1 2 3 4 5 6 7",   /* more than six values */
  };
  for (const char* text : refused) {
    std::memset(&f, 0xAB, sizeof f.value);
    EXPECT_EQ(Read(text), 2) << text;
  }
  /* The value is left untouched on failure. */
  Finger g = {};
  g.type = kDateType;
  const UInt32 marker = 12345;
  std::memcpy(g.value, &marker, 4);
  // The first element is the length, 8, followed by 30/02/98. The handler is called directly
  // because the fixture's Read clears the Finger first, which would wipe out the marker.
  Str255 s = {8, '3', '0', '/', '0', '2', '/', '9', '8'};
  EXPECT_EQ(DateTypeHandler(kTypeHandlerParse, &g, s), 2);
  UInt32 after;
  std::memcpy(&after, g.value, 4);
  EXPECT_EQ(after, marker);
}

TEST_F(DateText, DateOrderDecidesAmbiguousNumbers) {
  struct Case {
    UInt8 order;
    const char* text;
    Moment moment;
  };
  // The same text, 01/02/98, is January 2 when the month comes first and February 1 when the day
  // does. With the year first, 98/01/02 is January 2 again.
  const Case cases[] = {
      {kDateOrderMDY, "01/02/98", {1998, 1, 2, 0, 0, 0}},
      {kDateOrderDMY, "01/02/98", {1998, 2, 1, 0, 0, 0}},
      {kDateOrderYMD, "98/01/02", {1998, 1, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    itl0.dateOrder = c.order;
    Install();
    EXPECT_EQ(Read(c.text), 0) << c.text;
    EXPECT_EQ(Read_(), c.moment) << int(c.order);
    EXPECT_EQ(f.flavor, 8);
  }
  /* 31 can only be a day and 98 only a year, whatever the order. */
  for (UInt8 order = 0; order < 6; ++order) {
    itl0.dateOrder = order;
    Install();
    for (const char* text : {"12/31/98", "31/12/98"}) {
      // The status may be 0 or 1 here, since an order that does not match the locale's may count
      // as inferred; only a refusal fails the test.
      ASSERT_NE(Read(text), 2) << text << " order " << int(order);
      EXPECT_EQ(Read_(), (Moment{1998, 12, 31, 0, 0, 0})) << text << " order " << int(order);
    }
  }
}

TEST_F(DateText, ZeroBasedCycleAcceptsHourZeroBeforeADayText) {
  // The same text is refused under the unchanged United States records. With the zero-based cycle,
  // hour 0 is allowed in front of AM and means ten past midnight.
  itl0.timeCycle = kTimeCycleZero;
  Install();
  ASSERT_EQ(Read("0:10 AM"), 0);
  EXPECT_EQ(Read_(), (Moment{1998, 6, 15, 0, 10, 0}));
}

TEST_F(DateText, TwoDigitYearsFollowToday) {
  SetToday(2026, 12, 13);
  struct Case {
    const char* text;
    int year;
  };
  // A two-digit year may lie up to 12 years ahead of today: from 2026, 38 is still 2038, but 39
  // falls back to 1939. The cases read under 1998 show the same limit, with 10 as 2010 and 11 as
  // 1911.
  const Case cases[] = {{"1/1/98", 1998}, {"1/1/30", 2030}, {"1/1/38", 2038}, {"1/1/39", 1939}, {"1/1/05", 2005}};
  for (const Case& c : cases) {
    ASSERT_NE(Read(c.text), 2) << c.text;
    EXPECT_EQ(Read_().year, c.year) << c.text;
  }
}

TEST_F(DateText, LongDatesTakeYearsAsTyped) {
  // A long date can hold the year 1850, so the four digits stay together and today supplies June
  // 15. As a plain date the same text is split into day 18 and year 50.
  ASSERT_EQ(Read("1850", kLongDateType), 0);
  EXPECT_EQ(Read_(), (Moment{1850, 6, 15, 0, 0, 0}));
  ASSERT_EQ(Read("12/31/2099 23:59:59", kLongDateType), 0);
  EXPECT_EQ(Read_(), (Moment{2099, 12, 31, 23, 59, 59}));
  // Unsigned 32-bit seconds from 1904 run out in 2040, so the year 2099 needs the long type.
  EXPECT_EQ(Read("12/31/2099"), 2) << "a 'date' cannot hold it";
}

TEST_F(DateText, FormatsEveryFlavor) {
  /* Friday 1999-12-31 17:42:59. */
  const char* expected[] = {
      "5 PM", "5:42 PM", "5:42:59 PM", "17", "17:42", "17:42:59", "12/31", "12/99", "12/31/99",
      "Dec 31", "Dec 99", "Dec 31, 1999", "Fri, Dec 31, 1999", "December 31", "December 99",
      "December 31, 1999", "Friday, December 31, 1999", "12/31/99 5:42:59 PM", "12/31/99 17:42:59",
      "Dec 31, 1999 5:42:59 PM", "Fri, Dec 31, 1999 5:42:59 PM", "Dec 31, 1999 17:42:59",
      "Fri, Dec 31, 1999 17:42:59", "December 31, 1999 5:42:59 PM", "Friday, December 31, 1999 5:42:59 PM",
      "December 31, 1999 17:42:59", "Friday, December 31, 1999 17:42:59", "",
  };
  // The flavor is the index into the expected texts. The named formats are 0 to 26; 27 is still
  // accepted and gives an empty text with status 0, unlike 28 below, which is refused.
  for (SInt16 flavor = 0; flavor <= 27; ++flavor) {
    SInt32 status = -1;
    EXPECT_EQ(Format(1999, 12, 31, 17, 42, 59, flavor, kDateType, &status), expected[flavor]) << flavor;
    EXPECT_EQ(status, 0);
  }
  // The two negative flavors write year, month, day and time as one run of digits. Flavor -2 uses
  // the 24-hour clock; -1 uses the 12-hour clock, so hour 17 becomes 05 and the PM suffix follows.
  EXPECT_EQ(Format(1999, 12, 31, 17, 42, 59, -2), "19991231174259");
  EXPECT_EQ(Format(1999, 12, 31, 17, 42, 59, -1), "19991231054259 PM");
  SInt32 status = 0;
  // 28 and -3 lie just past either end of the accepted range. Both leave an empty text and answer
  // 2.
  EXPECT_EQ(Format(1999, 12, 31, 17, 42, 59, 28, kDateType, &status), "");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Format(1999, 12, 31, 17, 42, 59, -3, kDateType, &status), "");
  EXPECT_EQ(status, 2);
}

TEST_F(DateText, OneDigitNumbersWithoutLeadingZeroAreSetOffByABlank) {
  // The day 2 gets a blank where a leading zero would stand, while the month 1 opens the text and
  // gets none.
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 8), "1/ 2/05");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 1), "3:04 AM");
  EXPECT_EQ(Format(2005, 1, 2, 0, 4, 5, 4), "0:04") << "a number that starts the text";
  // On the 12-hour clock, hour 0 is written as 12.
  EXPECT_EQ(Format(2005, 1, 2, 0, 4, 5, 0), "12 AM");
}

TEST_F(DateText, FormatsFollowTheLocale) {
  itl0.dateOrder = kDateOrderDMY;
  // These flags ask for a four-digit year and for leading zeros in month and day, so flavor 8
  // gives 02.01.2005 where the unchanged records give 1/ 2/05.
  itl0.shrtDateFmt = kShortDateCentury | kShortDateMonthLeading0 | kShortDateDayLeading0;
  itl0.dateSep = '.';
  itl0.timeFmt = kTimeHourLeading0 | kTimeMinuteLeading0 | kTimeSecondLeading0;
  // The eight bytes are two groups of four, each a blank, an h and two zeros, so the suffix is the
  // same in both halves.
  std::memcpy(itl0.timeSuff, " h\0\0 h\0\0", 8);
  itl1.lngDateFmt = 0;
  itl1.separators[0] = "";
  // This separator supplies the comma after the weekday in "Sunday, 2 January 2005"; the flavor
  // without a weekday has no comma.
  itl1.separators[1] = ", ";
  itl1.separators[2] = " ";
  itl1.separators[3] = " ";
  itl1.separators[4] = "";
  Install();
  /* Sunday 2005-01-02 03:04:05. */
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 8), "02.01.2005");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 6), "02.01");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 9), "02 Jan");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 15), "2 January 2005");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 16), "Sunday, 2 January 2005");
  EXPECT_EQ(Format(2005, 1, 2, 3, 4, 5, 5), "03:04:05 h");
  /* The reader follows the same locale. */
  ASSERT_EQ(Read("02.01.2005"), 0);
  EXPECT_EQ(Read_(), (Moment{2005, 1, 2, 0, 0, 0}));
  ASSERT_EQ(Read("2 January 2005"), 0);
  EXPECT_EQ(Read_(), (Moment{2005, 1, 2, 0, 0, 0}));
  EXPECT_EQ(f.flavor, 15);
  // The reader accepts the locale's own suffix after a 24-hour time. No date is given, so the day
  // is the injected today.
  ASSERT_EQ(Read("17:30 h"), 0);
  EXPECT_EQ(Read_(), (Moment{1998, 6, 15, 17, 30, 0}));
  EXPECT_EQ(f.flavor, 4);
}

TEST_F(DateText, LongDateValuesFormatBefore1904) {
  // A moment before 1904 is a negative count of seconds, which only the signed 64-bit long date
  // can carry.
  EXPECT_EQ(Format(1850, 6, 18, 0, 0, 0, 15, kLongDateType), "June 18, 1850");
  EXPECT_EQ(Format(1850, 6, 18, 0, 0, 0, 8, kLongDateType), "6/18/50");
}

TEST_F(DateText, FlavorNamesShowTheSampleMoment) {
  // The value in g stays zero because the name is made from the handler's own sample, 17:42:59 on
  // December 31, 1999. Only the flavor chooses the text.
  Finger g = {};
  g.type = kDateType;
  Str255 out;
  g.flavor = 11;
  ASSERT_EQ(DateTypeHandler(kTypeHandlerFlavorName, &g, out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Dec 31, 1999");
  g.flavor = 2;
  ASSERT_EQ(DateTypeHandler(kTypeHandlerFlavorName, &g, out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "5:42:59 PM");
}

TEST_F(DateText, WithoutTheLocaleRecordsEveryOperationFails) {
  // The handler is disposed of first, so that it drops the locale it took up in SetUp. With the
  // names record gone, describing fails, and reading and formatting then answer 2 as well.
  DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
  IntlSetResource(kIntlNames, nullptr);
  DataTypeInfo entry = {};
  Str255 scratch = {0};
  EXPECT_EQ(DateTypeHandler(kTypeHandlerDescribe, &entry, scratch), 2);
  EXPECT_EQ(Read("1/1/98"), 2);
  SInt32 status = 0;
  EXPECT_EQ(Format(1999, 12, 31, 0, 0, 0, 8, kDateType, &status), "");
  EXPECT_EQ(status, 2);
}

}  // namespace
