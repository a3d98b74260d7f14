// Conversion between data types: rounding, texts, lists, ranges, levels and what each change loses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/us_locale.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "foundation/fake_variables.h"
#include "support/finger_values.h"
#include "value_list.h"

namespace {

using nbtest::Make;
using nbtest::MissingOf;
using nbtest::Read;

// The destination starts out missing, so a conversion that stores nothing also reads as missing. A
// result that owns memory, such as a new text or a list, is the caller's to pass to DisposeFinger.
Finger Converted(const Finger& source, UInt32 type, ObjectID owner = 0) {
  Finger d = MissingOf(type, owner);
  TransValue(&source, &d);
  return d;
}

class ConversionTest : public ::testing::Test {
 protected:
  // The locale goes in before the table is built, because the date handler needs the international
  // records when it describes its entry.
  void SetUp() override {
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override {
    nbtest::ForgetFakeVariables();
    DisposeDataTypeTable();
  }
};

TEST_F(ConversionTest, DoubleIntoShortRoundsTiesToEven) {
  struct Case { double x; bool missing; SInt16 expected; };
  // The range is tested after rounding: 32767.4 rounds to 32767 and fits. The tie -32767.5 goes to
  // the even -32768, which is the bit pattern of a missing short, so the result is missing.
  const Case cases[] = {{40000.4, true, 0}, {32767.4, false, 32767}, {2.5, false, 2}, {3.5, false, 4},
                        {-2.5, false, -2}, {-32767.5, true, 0}, {0.49999, false, 0}};
  for (const Case& c : cases) {
    Finger d = Converted(Make(kDoubleType, c.x), kShortType);
    EXPECT_EQ(IsMissing(&d), c.missing) << c.x;
    if (!c.missing) {
      EXPECT_EQ(Read<SInt16>(d), c.expected) << c.x;
    }
  }
}

TEST_F(ConversionTest, NumericRows) {
  // long -> enum keeps the low 16 bits, then the owner's levels bound them.
  nbtest::DefineFakeVariable(10, kEnumType, 10, 0, 0, 0);
  // 70000 - 65536 leaves 4464, far above the 10 this owner was defined with, so the level becomes
  // missing; 7 lies within the bound and is kept in the second value byte.
  Finger level = Converted(Make<SInt32>(kLongType, 70000), kEnumType, 10);
  EXPECT_TRUE(IsMissing(&level));
  level = Converted(Make<SInt32>(kLongType, 7), kEnumType, 10);
  EXPECT_EQ(level.value[1], 7);

  // Dates are unsigned 32-bit seconds. A negative number has no place there, while 4294967295 is
  // the largest that fits.
  Finger date = Converted(Make(kDoubleType, -1.0), kDateType);
  EXPECT_TRUE(IsMissing(&date));
  date = Converted(Make(kDoubleType, 4294967295.0), kDateType);
  EXPECT_EQ(Read<UInt32>(date), 0xFFFFFFFFu);
  date = Converted(Make(kDoubleType, 3000000000.0), kDateType);
  EXPECT_EQ(Read<UInt32>(date), 3000000000u);

  // 0x80000000 is 2147483648, one more than a signed long can hold. The double 2147483647.6 below
  // meets the same limit, because it rounds up to that number first.
  Finger l = Converted(Make<UInt32>(kDateType, 0x80000000u), kLongType);
  EXPECT_TRUE(IsMissing(&l));
  l = Converted(Make(kDoubleType, 2147483647.6), kLongType);
  EXPECT_TRUE(IsMissing(&l));
  l = Converted(Make<float>(kSingleType, -1.5f), kLongType);
  EXPECT_EQ(Read<SInt32>(l), -2);

  Finger e = Make<SInt16>(kShortType, -9);
  Finger ext = MissingOf(kExtendedType);
  // The digits are preset to 5 to tell a destination whose decimals are reset, as here, from one
  // whose decimals are left alone, as with the double further down.
  ext.digits = 5;
  TransValue(&e, &ext);
  EXPECT_EQ(Read<double>(ext), -9.0);
  EXPECT_EQ(ext.digits, 0);  // 'exte' and 'Curr' start from no decimals
  Finger dbl = MissingOf(kDoubleType);
  dbl.digits = 5;
  TransValue(&e, &dbl);
  EXPECT_EQ(dbl.digits, 5);

  Finger s = Converted(Make(kDoubleType, 0.1), kSingleType);
  EXPECT_EQ(Read<float>(s), 0.1f);
  Finger fromDate = Converted(Make<UInt32>(kDateType, 0xFFFFFFFFu), kDoubleType);
  EXPECT_EQ(Read<double>(fromDate), 4294967295.0);
}

TEST_F(ConversionTest, TextCells) {
  // The length byte and the characters are separate literals because a hex escape takes in every
  // hex digit that follows it; in one literal, the letters abc would become part of the escape.
  Str255 abc = "\x03" "abc", number = "\x04" "12.5";
  Finger t;
  PointFingerAtString(&t, abc);
  Finger d = Converted(t, kDoubleType);
  EXPECT_TRUE(IsMissing(&d));
  PointFingerAtString(&t, number);
  d = Converted(t, kDoubleType);
  EXPECT_EQ(Read<double>(d), 12.5);

  Finger text = Converted(Make<SInt32>(kLongType, 42), kTextType);
  ASSERT_FALSE(IsMissing(&text));
  // Turning a number into text needs a new string, which the Finger then owns, hence the
  // DisposeFinger below. The text-to-text case further down only borrows the source's pointer and
  // must not be disposed of as its own.
  EXPECT_EQ(text.owns, 1);
  auto* s = Read<unsigned char*>(text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "42");
  DisposeFinger(&text);

  Finger same = Converted(t, kTextType);  // same type: borrows
  EXPECT_EQ(Read<unsigned char*>(same), number);
  EXPECT_EQ(same.owns, 0);
}

TEST_F(ConversionTest, ListsAndRanges) {
  Finger item = Make<SInt32>(kLongType, 7);
  // A single value becomes a list of one item that keeps the source's type, and a list of one
  // converts back to a plain number.
  Finger list = Converted(item, kClusterType);
  ValueList l = Read<ValueList>(list);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(UInt32(l.elementType), kLongType);
  Finger back = Converted(list, kDoubleType);
  EXPECT_EQ(Read<double>(back), 7.0);
  // Two items cannot become one number.
  ASSERT_EQ(NiceSetHandleSize(l.elements, 8), noErr);
  SInt32 eight = 8;
  std::memcpy(*l.elements + 4, &eight, 4);
  l.count = 2;
  std::memcpy(list.value, &l, sizeof l);
  back = Converted(list, kDoubleType);
  EXPECT_TRUE(IsMissing(&back));
  DisposeFinger(&list);

  // A single value becomes a closed range whose two bounds are equal. Only such a one-point range
  // converts back to a number: once the second bound is overwritten with 4, the range 3 to 4 has
  // no single value and gives missing.
  Finger range = Converted(Make<SInt32>(kLongType, 3), kRangeType);
  RangeValue r = Read<RangeValue>(range);
  EXPECT_EQ(UInt32(r.kind), kRangeBothBounds);
  EXPECT_EQ(r.lowIncluded, 1);
  EXPECT_EQ(r.highIncluded, 1);
  Finger three = Converted(range, kLongType);
  EXPECT_EQ(Read<SInt32>(three), 3);
  SInt32 four = 4;
  std::memcpy(r.bounds + 4, &four, 4);
  std::memcpy(range.value, &r, sizeof r);
  three = Converted(range, kLongType);
  EXPECT_TRUE(IsMissing(&three));

  // A one-point range of dates after 1972 keeps its unsigned value.
  Finger dateRange = Converted(Make<UInt32>(kDateType, 3000000000u), kRangeType);
  Finger date = Converted(dateRange, kDateType);
  EXPECT_EQ(Read<UInt32>(date), 3000000000u);
  // Taken as a signed long, the bound would come out as -1294967296.
  Finger asDouble = Converted(dateRange, kDoubleType);
  EXPECT_EQ(Read<double>(asDouble), 3000000000.0);

  Str255 abc = "\x03" "abc";
  Finger t;
  PointFingerAtString(&t, abc);
  // A text does not become a list of one the way a number does; the result is missing.
  Finger none = Converted(t, kClusterType);
  EXPECT_TRUE(IsMissing(&none));
}

TEST_F(ConversionTest, MissingSourcesStayMissing) {
  // These twelve types make 144 pairs, each type into itself included.
  const UInt32 types[] = {kShortType, kLongType,  kExtendedType, kEnumType,   kTextType, kCurrencyType,
                          kDateType,  kClusterType, kRangeType,  kSingleType, kDoubleType, kLongDateType};
  for (UInt32 from : types) {
    for (UInt32 to : types) {
      Finger source = MissingOf(from);
      Finger d = MissingOf(to);
      // A destination that held a value is overwritten (a list's old handle stays the caller's).
      if (to != kClusterType) ExtendedToInternal(&d, 1.0);
      TransValue(&source, &d);
      EXPECT_TRUE(IsMissing(&d)) << from << " -> " << to;
    }
  }
}

// Without an owner there is nothing to check a level against, so 200 passes unchanged. The owner
// defined with 150 turns the same level into 0.
TEST_F(ConversionTest, EnumLevelsAgainstTheOwner) {
  Finger level;
  ClearFinger(&level);
  level.type = kEnumType;
  level.value[1] = 200;
  Finger free = Converted(level, kEnumType);
  EXPECT_EQ(free.value[1], 200);
  nbtest::DefineFakeVariable(5, kEnumType, 150, 0, 0, 0);
  Finger owned = Converted(level, kEnumType, 5);
  EXPECT_EQ(owned.value[1], 0);
}

TEST_F(ConversionTest, ConvertTypeAndExtendedToInternal) {
  double x = -1;
  Finger d = Make<UInt32>(kDateType, 0xFFFFFFFFu);
  ConvertType(&d, &x);
  EXPECT_EQ(x, 4294967295.0);
  Finger range = Converted(Make(kDoubleType, 2.25), kRangeType);
  ConvertType(&range, &x);
  EXPECT_EQ(x, 2.25);
  // The 99 is a marker. A text leaves the double as it was, while the none type sets it to 0, so a
  // caller converting a possible text must give the double a starting value.
  x = 99;
  Finger text = MissingOf(kTextType);
  ConvertType(&text, &x);
  EXPECT_EQ(x, 99);  // texts leave the double alone
  Finger none = MissingOf(kNoneType);
  ConvertType(&none, &x);
  EXPECT_EQ(x, 0);

  struct Case { UInt32 type; double x; double expected; bool missing; };
  // Ties go to even, so -4.5 gives -4 and 6.5 gives 6. As a date, 0.7 is missing and is not
  // rounded up to 1, and 4294967296 is one past the unsigned range. For an enum, 258 comes back as
  // its low byte, 258 - 256 = 2.
  const Case cases[] = {
      {kShortType, 32767.6, 0, true},        {kShortType, -4.5, -4, false},
      {kLongType, 1e10, 0, true},            {kLongType, 6.5, 6, false},
      {kDateType, 0.7, 0, true},             {kDateType, 4294967296.0, 0, true},
      {kDateType, 2147483648.0, 2147483648.0, false},
      {kSingleType, 1.5, 1.5, false},        {kEnumType, 258, 2, false},
  };
  for (const Case& c : cases) {
    Finger f = MissingOf(c.type);
    ExtendedToInternal(&f, c.x);
    EXPECT_EQ(bool(IsMissing(&f)), c.missing) << c.type << " " << c.x;
    if (!c.missing) {
      double back;
      ConvertType(&f, &back);
      EXPECT_EQ(back, c.expected) << c.type << " " << c.x;
    }
  }
  // A list built from a double holds one item of the extended type and owns the handle with that
  // item, so it has to be disposed of.
  Finger list = MissingOf(kClusterType);
  ExtendedToInternal(&list, 4.5);
  ValueList l = Read<ValueList>(list);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(UInt32(l.elementType), kExtendedType);
  DisposeFinger(&list);
}

TEST_F(ConversionTest, TypeChangeLossTable) {
  struct Case { UInt32 from; UInt32 to; bool loses; };
  // The answer depends on the two types alone, never on a value, and it has a direction: enum to
  // short keeps everything, short to enum may not. A single has 24 significant bits, enough for
  // every short but not for every long. Type 20 lies outside the table and counts as losing even
  // against itself.
  const Case cases[] = {
      {kEnumType, kShortType, false},  {kLongType, kShortType, true},     {kShortType, kLongType, false},
      {kDateType, kLongType, false},   {kDoubleType, kExtendedType, false}, {kNullType, kExtendedType, false},
      {kTextType, kExtendedType, true}, {kLongDateType, kTextType, false}, {kDoubleType, kTextType, true},
      {kShortType, kSingleType, false}, {kLongType, kSingleType, true},    {kExtendedType, kDoubleType, false},
      {kNullType, kDoubleType, true},   {kDateType, kLongDateType, false}, {kShortType, kEnumType, true},
      {kEnumType, kEnumType, false},    {kShortType, kNoneType, true},     {20, 20, true},
      {kShortType, 20, true},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(TypeChangeMayLoseData(c.from, c.to)), c.loses) << c.from << "->" << c.to;
}

}  // namespace
