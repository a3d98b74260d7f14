// Range values: reading and writing each form, bounds by element type, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/us_locale.h"
#include "data_types.h"
#include "finger.h"
#include "platform/datetime/datetime.h"
#include "range_values.h"

namespace {

// Passes range text through RangeTypeHandler and checks the record it leaves. Read clears the
// shared Finger and parses into its value, Range and Bound copy the result out, and Write formats
// the same Finger back to text, so a test parses first and inspects or writes afterwards. The
// element type travels in the Finger's flavor unless an override is set, and it decides how wide a
// bound is. Parsing answers 0 for accepted text and 2 for refused text.
class RangeValues : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override {
    // Cleared here as well, so a test that stops at a failed ASSERT with an override set does not
    // pass it on to the next test.
    ClearRangeElementOverride();
    DisposeDataTypeTable();
  }

  /* A fresh range Finger over `elementType`, then the text read into it. */
  SInt32 Read(const std::string& text, UInt32 elementType = kLongType) {
    std::memset(&f, 0, sizeof f);
    f.type = kRangeType;
    f.flavor = SInt16(elementType);
    return ReadInto(text);
  }
  // Parses into f without a reset, which lets a test see what a refused text does to a record that
  // already holds a range. The length goes into one byte, so the text may have at most 255 bytes.
  SInt32 ReadInto(const std::string& text) {
    Str255 s;
    s[0] = UInt8(text.size());
    std::memcpy(s + 1, text.data(), text.size());
    return RangeTypeHandler(kTypeHandlerParse, &f, s);
  }
  std::string Write() {
    Str255 out;
    EXPECT_EQ(RangeTypeHandler(kTypeHandlerFormat, &f, out), 0);
    return std::string(reinterpret_cast<char*>(out + 1), out[0]);
  }
  RangeValue Range() const {
    RangeValue r;
    std::memcpy(&r, f.value, sizeof r);
    return r;
  }
  // Reads bound `which`, 0 for low and 1 for high. The high bound starts sizeof(T) bytes in, at
  // byte 4 for longs, so T must be as wide as the element type.
  template <class T>
  T Bound(int which) const {
    T v;
    std::memcpy(&v, Range().bounds + which * sizeof(T), sizeof v);
    return v;
  }

  Finger f = {};
};

// The parser takes this one byte as it takes >= and =>, and the formatter writes it for both
// spellings.
const std::string kGreaterOrEqual = "\xB3";
const std::string kLessOrEqual = "\xB2";

TEST_F(RangeValues, ReadsAndWritesTheFormsOverLongs) {
  // A one-sided range stores its single bound in both places, and its open side counts as
  // included: >3 gives lowIncluded 0, highIncluded 1 and 3 for both bounds.
  struct Case {
    std::string text;
    UInt32 kind;
    UInt8 lowIncluded, highIncluded;
    SInt32 low, high;
    std::string written;
  };
  const Case cases[] = {
      {"[3:5)", kRangeBothBounds, 1, 0, 3, 5, "[3:5)"},
      {"( -3 : 5 ]", kRangeBothBounds, 0, 1, -3, 5, "(-3:5]"},
      {">=10", kRangeLowerOnly, 1, 1, 10, 10, kGreaterOrEqual + "10"},
      {">= 10", kRangeLowerOnly, 1, 1, 10, 10, kGreaterOrEqual + "10"},
      {"=>10", kRangeLowerOnly, 1, 1, 10, 10, kGreaterOrEqual + "10"},
      {kGreaterOrEqual + "10", kRangeLowerOnly, 1, 1, 10, 10, kGreaterOrEqual + "10"},
      {">3", kRangeLowerOnly, 0, 1, 3, 3, ">3"},
      {"<2", kRangeUpperOnly, 1, 0, 2, 2, "<2"},
      {"<=4", kRangeUpperOnly, 1, 1, 4, 4, kLessOrEqual + "4"},
      {"=<4", kRangeUpperOnly, 1, 1, 4, 4, kLessOrEqual + "4"},
      {"<-5", kRangeUpperOnly, 1, 0, -5, -5, "<-5"},
      {"7", kRangeBothBounds, 1, 1, 7, 7, "7"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.text), 0) << c.text;
    const RangeValue r = Range();
    /* Packed fields are copied out before comparing. */
    EXPECT_EQ(UInt32(r.kind), c.kind) << c.text;
    EXPECT_EQ(UInt8(r.lowIncluded), c.lowIncluded) << c.text;
    EXPECT_EQ(UInt8(r.highIncluded), c.highIncluded) << c.text;
    EXPECT_EQ(UInt32(r.elementType), UInt32(kLongType));
    EXPECT_EQ(Bound<SInt32>(0), c.low) << c.text;
    EXPECT_EQ(Bound<SInt32>(1), c.high) << c.text;
    EXPECT_EQ(f.flavor, kLongType);
    EXPECT_EQ(Write(), c.written) << c.text;
    /* What is written reads back as the same range. */
    const RangeValue before = r;
    ASSERT_EQ(Read(c.written), 0) << c.written;
    EXPECT_EQ(std::memcmp(&before, f.value, sizeof before), 0) << c.written;
  }
}

TEST_F(RangeValues, RefusedTextsLeaveTheRecordUnchanged) {
  const std::string refused[] = {
      "[3:]", "[:5]", "[3]", "(3)", "[1:2:3]", "3:5", "", "[x:5]", ">=x", "\"abc",
  };
  for (const std::string& text : refused) {
    ASSERT_EQ(Read("[1:2]"), 0);
    // f already holds [1:2], so a parser that stored some fields before meeting the error would
    // show up as a difference.
    Finger before = f;
    EXPECT_EQ(ReadInto(text), 2) << text;
    EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0) << text;
  }
}

TEST_F(RangeValues, ComparisonWithoutValueIsTheMissingRange) {
  // A comparison sign with nothing after it is accepted with 0, unlike empty text, which is
  // refused with 2.
  ASSERT_EQ(Read(">="), 0);
  EXPECT_TRUE(IsMissing(&f));
}

TEST_F(RangeValues, BoundsSitByTheElementWidth) {
  ASSERT_EQ(Read("[1:2]", kShortType), 0);
  EXPECT_EQ(Bound<SInt16>(0), 1);
  EXPECT_EQ(Bound<SInt16>(1), 2) << "the high bound is at byte 2";
  EXPECT_EQ(Write(), "[1:2]");

  ASSERT_EQ(Read("[1.5:2.25)", kDoubleType), 0);
  EXPECT_EQ(Bound<double>(0), 1.5);
  EXPECT_EQ(Bound<double>(1), 2.25) << "the high bound is at byte 8";
}

TEST_F(RangeValues, NonIntegerBoundsAreQuotedWhenNotOneToken) {
  ASSERT_EQ(Read("[\"-2.5\":1.5]", kDoubleType), 0);
  EXPECT_EQ(Bound<double>(0), -2.5);
  // Read zeroes f, digits included, so it has to be set after each read and before Write.
  f.digits = 1;
  EXPECT_EQ(Write(), "[\"-2.5\":1.5]");
  ASSERT_EQ(Read("<-2.5", kDoubleType), 0);
  f.digits = 1;
  EXPECT_EQ(Write(), "<\"-2.5\"");
  /* 'exte' bounds of the one-sided forms stay bare. */
  ASSERT_EQ(Read("<-2.5", kExtendedType), 0);
  f.digits = 1;
  EXPECT_EQ(Write(), "<-2.5");
}

// Gets the expected bound from the platform's date conversion. The time fields stay zero, which
// means midnight, and the result is cut to the 32 bits a date bound takes.
UInt32 DateSeconds(int year, int month, int day) {
  LongDateRec r = {};
  r.year = SInt16(year);
  r.month = SInt16(month);
  r.day = SInt16(day);
  LongDateTime s = 0;
  LongDateToSeconds(&r, &s);
  return UInt32(s);
}

TEST_F(RangeValues, DateBoundsReadAndWriteAsDates) {
  /* "1/1/05" reads with an inferred field order, which is still a date. */
  ASSERT_EQ(Read("[31/12/97:1/1/05]", kDateType), 0);
  EXPECT_EQ(Bound<UInt32>(0), DateSeconds(1997, 12, 31));
  EXPECT_EQ(Bound<UInt32>(1), DateSeconds(2005, 1, 1));
  /* Bounds show as dates, not as the time of day of flavor 0. */
  const std::string written = Write();
  // 31/12/97 was read day first but is written month first, and a one-digit day is padded with a
  // space.
  EXPECT_EQ(written, "[\"12/31/97\":\"1/ 1/05\"]");
  const RangeValue before = Range();
  ASSERT_EQ(Read(written, kDateType), 0);
  EXPECT_EQ(std::memcmp(&before, f.value, sizeof before), 0) << "the text reads back as the same range";
}

TEST_F(RangeValues, TextElementsAreRefused) {
  EXPECT_EQ(Read("[a:b]", kTextType), 2);
  EXPECT_EQ(Read("a", kTextType), 2);
}

TEST_F(RangeValues, OverrideDecidesTheElementType) {
  // The override wins over the flavor and replaces it: the read asks for doubles, yet the record
  // and f.flavor both end as short.
  SetRangeElementOverride(kShortType, 0);
  ASSERT_EQ(Read("[1:2]", kDoubleType), 0);
  EXPECT_EQ(UInt32(Range().elementType), UInt32(kShortType));
  EXPECT_EQ(f.flavor, kShortType);
  EXPECT_EQ(Bound<SInt16>(1), 2);
  ClearRangeElementOverride();
  ASSERT_EQ(Read("[1:2]", kDoubleType), 0);
  EXPECT_EQ(UInt32(Range().elementType), UInt32(kDoubleType));
}

}  // namespace
