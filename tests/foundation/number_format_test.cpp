// Number formatting: the six flavors, non-finite values, narrow columns and decimal layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "data_types.h"
#include "foundation/value_text_internal.h"
#include "support/recorded_alerts.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"
#include "value_text.h"

namespace {

using nbtest::Text;

Finger Real(UInt32 type, double x, SInt16 flavor) {
  Finger f;
  std::memset(&f, 0, sizeof f);
  f.type = type;
  f.flavor = flavor;
  if (type == kSingleType) {
    float v = float(x);
    std::memcpy(f.value, &v, sizeof v);
  } else {
    std::memcpy(f.value, &x, sizeof x);
  }
  return f;
}

class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::RecordAlerts(1);
    nbtest::InstallUsLocale();
    InitDataTypeTable();
    port_ = nbtest::NewTestPort();
    ASSERT_NE(port_, nullptr);
    Str255 standard, alternate;
    nbtest::SetPascal(standard, ".");
    nbtest::SetPascal(alternate, "NA");
    SetMissingValueTexts(standard, alternate);
    SetAlternateMissingText(kFalse);
  }
  void TearDown() override {
    nbtest::DisposeTestPort(port_);
    DisposeDataTypeTable();
  }
  std::string Format(UInt32 type, double x, SInt16 flavor, SInt16 digits, bool alternate = false,
                     SInt16 width = 32000) {
    Finger f = Real(type, x, flavor);
    Str255 out;
    FormatReal(&f, out, digits, width, alternate);
    return Text(out);
  }
  GrafPtr port_ = nullptr;
};

TEST_F(NumberFormatTest, SixFlavorsInAWideColumn) {
  struct Case {
    UInt32 type;
    double x;
    SInt16 flavor, digits;
    bool alternate;
    const char* expected;
  } cases[] = {
      {kDoubleType, 0.25, 0, 2, false, ".25"},
      {kDoubleType, 0.25, 0, 2, true, "0.25"},
      {kDoubleType, -0.25, 0, 2, false, "-.25"},
      {kDoubleType, -0.25, 0, 2, true, "-0.25"},
      {kDoubleType, 0, 0, 2, false, "0.00"},
      {kDoubleType, 0, 1, 2, false, "0"},
      {kDoubleType, 0, 0, 0, false, "0"},
      {kDoubleType, -0.001, 2, 2, false, "0.00"},  // rounds to zero: sign dropped, decimals kept
      {kDoubleType, 0.001, 0, 2, false, "1.00E-3"},
      {kDoubleType, 1e16, 0, 2, false, "1.00E16"},
      {kSingleType, 1234567, 0, 0, false, "1E6"},
      {kDoubleType, 1.5, 1, 3, false, "1.5"},
      {kDoubleType, 1.5, 2, 3, false, "1.500"},
      {kDoubleType, 1.5, 0, 3, false, "1.500"},
      {kDoubleType, 123000, 1, 0, false, "123000"},
      {kDoubleType, 1e19, 1, 0, false, "1E19"},  // huge exponent in the trimmed fixed form
      {kDoubleType, 1e25, 1, 2, false, "1E25"},  // more than 20 digits: scientific, trimmed
      {kDoubleType, 2.5, 0, 0, false, "2"},      // ties to even
      {kDoubleType, 3.5, 0, 0, false, "4"},
      {kDoubleType, 0.125, 0, 2, false, ".12"},
      {kDoubleType, 0.375, 0, 2, false, ".38"},
      {kDoubleType, 1234.5678, 3, 3, false, "1.235E3"},
      {kDoubleType, -1234.5, 3, 1, false, "-1.2E3"},
      {kDoubleType, 0, 3, 2, false, "0"},
      {kDoubleType, 123456, 4, 2, false, "123.46E3"},
      {kDoubleType, 0.00012345, 4, 2, false, "123.45E-6"},
      {kDoubleType, 1234.5, 4, 2, false, "1.23E3"},
      {kDoubleType, 0, 4, 2, false, "0"},
      {kDoubleType, 0.004, 5, 2, false, "4.00E-3"},  // below 10^-digits
      {kDoubleType, 0.05, 5, 2, false, ".05"},       // shown exactly by two decimals
      {kDoubleType, 0.123, 5, 2, false, "1.23E-1"},  // two decimals would hide a digit
      {kDoubleType, 12.345, 5, 2, false, "12.35"},   // 12.345 lies above the tie as a double
      {kDoubleType, 1e300, 2, 2, false, "1.00E300"},
      {kDoubleType, 7, 9, 1, false, "7.0"},          // flavors beyond 5 act as 5
      {kExtendedType, 2.75, 0, 1, false, "2.8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.type, c.x, c.flavor, c.digits, c.alternate), c.expected)
        << c.x << " flavor " << c.flavor << " digits " << c.digits;
  }
}

TEST_F(NumberFormatTest, NonFiniteValuesShowTheMissingText) {
  EXPECT_EQ(Format(kDoubleType, std::nan(""), 0, 2), ".");
  EXPECT_EQ(Format(kDoubleType, HUGE_VAL, 1, 2), ".");
  EXPECT_EQ(Format(kDoubleType, -HUGE_VAL, 3, 2), ".");
  SetAlternateMissingText(kTrue);
  EXPECT_EQ(Format(kSingleType, std::nan(""), 5, 2), "NA");
  SetAlternateMissingText(kFalse);
}

TEST_F(NumberFormatTest, NarrowColumnsDropDigitsThenFillWithHashes) {
  // 123456.789 with three decimals: the fixed text, then scientific with four
  // significant digits, then fewer digits, then '#'.
  Str255 sci4, sci3, sci1;
  nbtest::SetPascal(sci4, "1.235E5");
  nbtest::SetPascal(sci3, "1.23E5");
  nbtest::SetPascal(sci1, "1E5");
  const SInt16 w4 = StringWidth(sci4), w3 = StringWidth(sci3), w1 = StringWidth(sci1);
  ASSERT_GT(w4, w3);
  EXPECT_EQ(Format(kDoubleType, 123456.789, 0, 3, false, w4), "1.235E5");
  EXPECT_EQ(Format(kDoubleType, 123456.789, 0, 3, false, SInt16(w4 - 1)), "1.23E5");
  EXPECT_EQ(Format(kDoubleType, 123456.789, 0, 3, false, w1), "1E5");

  const SInt16 hash = CharWidth('#');
  ASSERT_GT(hash, 0);
  const SInt16 narrow = SInt16(w1 - 1);
  EXPECT_EQ(Format(kDoubleType, 123456.789, 0, 3, false, narrow), std::string(size_t(std::max(1, narrow / hash)), '#'));
  // The fixed-only flavor goes straight to '#'.
  EXPECT_EQ(Format(kDoubleType, 123456.789, 2, 3, false, 10), std::string(size_t(std::max(1, 10 / hash)), '#'));
  // Trailing zeros are the first to go: 1.500 fits as 1.5.
  Str255 trimmed;
  nbtest::SetPascal(trimmed, "1.5");
  EXPECT_EQ(Format(kDoubleType, 1.5, 0, 3, false, StringWidth(trimmed)), "1.5");
  // Engineering keeps its layout while it shortens.
  Str255 eng2, eng1;
  nbtest::SetPascal(eng2, "123.5E3");
  nbtest::SetPascal(eng1, "123E3");
  EXPECT_EQ(Format(kDoubleType, 123456, 4, 2, false, StringWidth(eng2)), "123.5E3");
  EXPECT_EQ(Format(kDoubleType, 123456, 4, 2, false, StringWidth(eng1)), "123E3");
}

TEST_F(NumberFormatTest, HashFillCountsHashesThatFit) {
  Str255 out;
  const SInt16 hash = CharWidth('#');
  HashFill(SInt16(hash * 7 + hash / 2), out);
  EXPECT_EQ(Text(out), std::string(7, '#'));
  HashFill(0, out);
  EXPECT_EQ(Text(out), "#");
  HashFill(30000, out);
  EXPECT_EQ(out[0], 80);
}

TEST_F(NumberFormatTest, DecimalLayouts) {
  decimal d = {};
  auto set = [&](int sgn, const char* digits, int exp) {
    d.sgn = SInt8(sgn);
    d.exp = SInt16(exp);
    d.sig.length = UInt8(std::strlen(digits));
    std::memcpy(d.sig.text, digits, d.sig.length);
  };
  Str255 out;
  set(0, "12345", -2);
  FixedFromDecimal(&d, out);
  EXPECT_EQ(Text(out), "123.45");
  set(1, "5", -3);
  FixedFromDecimal(&d, out);
  EXPECT_EQ(Text(out), "-.005");
  set(0, "12", 3);
  FixedFromDecimal(&d, out);
  EXPECT_EQ(Text(out), "12000");
  set(0, "12345", -7);
  ScientificFromDecimal(&d, out);
  EXPECT_EQ(Text(out), "1.2345E-3");
  set(1, "7", 12);
  ScientificFromDecimal(&d, out);
  EXPECT_EQ(Text(out), "-7E12");
  set(0, "120500", -3);
  TrimDecimalZeros(&d);
  EXPECT_EQ(d.sig.length, 4);
  EXPECT_EQ(d.exp, -1);
  set(0, "000", -3);
  TrimDecimalZeros(&d);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.sig.text), d.sig.length), "0");
  EXPECT_EQ(d.exp, 0);
}

// The formatter's stack conversion must give exactly the platform's num2dec
// record, or the two routes would show different digits for the same value.
TEST_F(NumberFormatTest, StackConversionAgreesWithNum2dec) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<double> values = {0.125, 0.375, 2.5, 0.5, 1e20, 1e23, 123456.789, 5e-324, 1.7976931348623157e308,
                                -0.0, 0.0, 0.045, 1.005, 999.9999, 9.5, 0.95};
  for (int i = 0; i < 3000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  for (double x : values) {
    for (SInt8 style : {SInt8(FIXEDDECIMAL), SInt8(FLOATDECIMAL)}) {
      for (SInt16 digits : {0, 1, 2, 3, 6, 15, 17, 20, 25}) {
        decform f = {style, 0, digits};
        decimal expected, actual;
        num2dec(&f, x, &expected);
        ConvertToDecimal(&f, x, &actual);
        ASSERT_EQ(actual.sgn, expected.sgn) << x << " " << int(style) << " " << digits;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(actual.sig.text), actual.sig.length),
                  std::string(reinterpret_cast<char*>(expected.sig.text), expected.sig.length))
            << x << " " << int(style) << " " << digits;
        if (expected.sig.text[0] != '?') {
          ASSERT_EQ(actual.exp, expected.exp) << x << " " << digits;
        }
      }
    }
  }
}

}  // namespace
