// Text of typed values: each type's text, missing values, hashes, level names and currency.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/currency_images.h"
#include "support/finger_values.h"
#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "support/string_lists.h"
#include "data_types.h"
#include "foundation/currency_formats.h"
#include "support/recorded_alerts.h"
#include "foundation/fake_variables.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"
#include "text_fitting.h"
#include "value_text.h"

namespace {

using nbtest::DollarFormats;
using nbtest::PStr;
using nbtest::Text;
using nbtest::Typed;

template <class T>
void Put(Finger* f, T v) {
  std::memcpy(f->value, &v, sizeof v);
}

class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::RecordAlerts(1);
    nbtest::InstallUsLocale();
    InitDataTypeTable();
    port_ = nbtest::NewTestPort();
    ASSERT_NE(port_, nullptr);
    SetMissingValueTexts(PStr(".").bytes, PStr("NA").bytes);
    SetAlternateMissingText(kFalse);
  }
  void TearDown() override {
    nbtest::DisposeTestPort(port_);
    nbtest::ForgetFakeVariables();
    nbtest::ForgetIndStrings();
    CurrencyDisposeFormats();
    DisposeDataTypeTable();
  }
  std::string Show(Finger f, SInt16 digits = 2, SInt32 width = 30000) {
    Str255 out;
    MString(out, &f, digits, width);
    return Text(out);
  }
  std::string Currency(double x, SInt16 digits, UInt8 flags) {
    auto image = DollarFormats(flags);
    CurrencyLoadFormats(image.data(), Size(image.size()));
    Finger f = Typed(kCurrencyType);
    Put(&f, x);
    f.digits = digits;
    Str255 out;
    if (CurrencyTypeHandler(kTypeHandlerFormat, &f, out) != kTypeHandlerDone) return "failed";
    return Text(out);
  }
  GrafPtr port_ = nullptr;
};

TEST_F(ValueTextTest, EachTypeShowsItsText) {
  Finger s = Typed(kShortType);
  Put<SInt16>(&s, -123);
  EXPECT_EQ(Show(s), "-123");
  Finger l = Typed(kLongType);
  Put<SInt32>(&l, 1234567);
  EXPECT_EQ(Show(l), "1234567");
  Finger d = Typed(kDoubleType);
  Put(&d, 0.25);
  Str255 out;
  MString(out, &d, 2, 30000);
  EXPECT_EQ(Text(out), ".25");
  EXPECT_EQ(+d.digits, 2);  // the formatter records the digits it was given
  PStr hello("hello");
  Finger t = Typed(kTextType);
  Put<const unsigned char*>(&t, hello.bytes);
  EXPECT_EQ(Show(t), "hello");
  Finger c = Typed(kCompileMeType);
  Put<const unsigned char*>(&c, hello.bytes);
  EXPECT_EQ(Show(c), "{Compile Me}hello");
  for (UInt32 type : {kAnyType, kNullType}) EXPECT_EQ(Show(Typed(type)), "");
  EXPECT_EQ(Show(Typed(kNoneType)), ".");  // 'none' is always missing
}

TEST_F(ValueTextTest, MissingValuesShowTheMissingText) {
  Finger l = Typed(kLongType);
  ReturnMissing(&l);
  EXPECT_EQ(Show(l), ".");
  SetAlternateMissingText(kTrue);
  EXPECT_EQ(Show(l), "NA");
  SetAlternateMissingText(kFalse);
  Finger t = Typed(kTextType);
  ReturnMissing(&t);
  EXPECT_EQ(Show(t), "");
  // Texts longer than three characters are cut when loaded.
  SetMissingValueTexts(PStr("miss").bytes, PStr("").bytes);
  EXPECT_EQ(Show(l), "mis");
}

TEST_F(ValueTextTest, AlternateModeWritesTheLeadingZero) {
  Finger d = Typed(kDoubleType);
  Put(&d, -0.5);
  Str255 out;
  AltMString(out, &d, 1, 30000, kTrue);
  EXPECT_EQ(Text(out), "-0.5");
  AltMString(out, &d, 1, 30000, kFalse);
  EXPECT_EQ(Text(out), "-.5");
}

TEST_F(ValueTextTest, IntegersTooWideBecomeHashes) {
  Finger l = Typed(kLongType);
  Put<SInt32>(&l, 123456789);
  const SInt16 hash = CharWidth('#');
  ASSERT_GT(hash, 0);
  EXPECT_EQ(Show(l, 0, hash * 3), "###");
}

TEST_F(ValueTextTest, LevelNames) {
  constexpr ObjectID kCategory = 7;
  nbtest::DefineFakeVariable(kCategory, kTextType, 2, 0, 0, 0);
  PStr low("Low");
  Finger name;
  PointFingerAtString(&name, low.bytes);
  ASSERT_EQ(SetValue(&name, kCategory, 1), noErr);
  Finger e = Typed(kEnumType);
  e.owner = kCategory;
  e.value[1] = 1;
  EXPECT_EQ(Show(e), "Low");
  // A level beyond the owner's rows, or without an owner, takes the default name.
  nbtest::SetIndString(616, 2, "^0");
  nbtest::SetIndString(602, 2, "Level ^0");
  e.value[1] = 200;
  EXPECT_EQ(Show(e), "Level 200");
  e.owner = 0;
  e.value[1] = 3;
  EXPECT_EQ(Show(e), "Level 3");
}

TEST_F(ValueTextTest, CurrencyLayouts) {
  EXPECT_EQ(Currency(-1234567.89, 2, kCurrencySymbolFirst), "($1,234,567.89)");
  EXPECT_EQ(Currency(-1234567.89, 2, kCurrencySymbolFirst | kCurrencyMinusSign), "$-1,234,567.89");
  EXPECT_EQ(Currency(1234.5, 2, 0), "1,234.50$");
  EXPECT_EQ(Currency(0.5, 2, kCurrencySymbolFirst | kCurrencyLeadingZero), "$0.50");
  EXPECT_EQ(Currency(0.05, 2, kCurrencySymbolFirst), "$.05");
  EXPECT_EQ(Currency(12, 2, kCurrencySymbolFirst), "$12");  // zero decimals are dropped
  EXPECT_EQ(Currency(12, 2, kCurrencySymbolFirst | kCurrencyKeepZeroDecimals), "$12.00");
  EXPECT_EQ(Currency(999, 0, kCurrencySymbolFirst), "$999");
  EXPECT_EQ(Currency(1000, 0, kCurrencySymbolFirst), "$1,000");
  // Twenty integer digits are more than a decimal record shows: the amount is
  // scaled by 10^6 and its last six digits dropped.
  EXPECT_EQ(Currency(1e20, 2, kCurrencySymbolFirst | kCurrencyKeepZeroDecimals), "$100,000,000,000,000.00 E6");
  EXPECT_EQ(Currency(1e20, 0, kCurrencySymbolFirst), "$100,000,000,000,000 E6");

  Finger f = Typed(kCurrencyType);
  f.flavor = 1;  // no such format
  Str255 out;
  EXPECT_EQ(CurrencyTypeHandler(kTypeHandlerFormat, &f, out), kTypeHandlerFailed);
  EXPECT_EQ(Show(f), "???");
  f.flavor = 0;
  f.digits = 2;
  ASSERT_EQ(CurrencyTypeHandler(kTypeHandlerFlavorName, &f, out), kTypeHandlerDone);
  EXPECT_EQ(Text(out), "($1,234,567.89)Dollar");
}

TEST_F(ValueTextTest, CurrencyTextReadsBack) {
  auto image = DollarFormats(kCurrencySymbolFirst | kCurrencyMinusSign | kCurrencyLeadingZero);
  ASSERT_EQ(CurrencyLoadFormats(image.data(), Size(image.size())), 1);
  for (double x : {-1234567.89, 0.07, 1000.0, 42.5}) {
    Finger f = Typed(kCurrencyType);
    Put(&f, x);
    Str255 text;
    MString(text, &f, 2, 30000);
    Finger back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(DoStatEdits(text, kCurrencyType, 0, &back), 0) << Text(text);
    double y;
    std::memcpy(&y, back.value, sizeof y);
    EXPECT_NEAR(y, x, 1e-9) << Text(text);
  }
}

}  // namespace
