// The program's own resource file carries the texts the code asks for by
// list and item, and the currency formats that start-up loads into the data
// type table. Each test opens the built file as start-up does (with the
// program's byte-order conversion) and closes it again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/pascal_text.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/currency_formats.h"
#include "support/recorded_alerts.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/test_paths.h"
#include "support/us_locale.h"
#include "message_texts.h"

namespace {

using nbtest::Text;

std::string Item(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  return Text(text);
}

class ProgramTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    file_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(file_, 0);
  }
  void TearDown() override {
    if (file_ > 0) CloseResFile(file_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }
  SInt16 file_ = 0;
};

// Every item the code reads has a text, and a text the code fills in
// carries the placeholders it fills.
TEST_F(ProgramTexts, EveryItemReadHasItsTextAndPlaceholders) {
  const struct {
    SInt16 list, item;
    const char* placeholders;
  } cases[] = {
      {600, 9, ""},    {600, 10, ""},  {600, 19, "^0"}, {600, 20, "^0"},  // alerts
      {602, 2, "^0"},                                                    // default level name
      {608, 1, ""},    {608, 3, ""},   {608, 4, ""},    {608, 6, ""},   {608, 7, ""},  // low memory
      {613, 1, "^0^1"}, {613, 9, ""},                                   // unique names, ellipsis
      {1006, 8, ""},   {1006, 9, ""},                                   // missing-value texts
  };
  for (const auto& c : cases) {
    const std::string text = Item(c.list, c.item);
    EXPECT_FALSE(text.empty()) << c.list << "/" << c.item;
    for (const char* p = c.placeholders; *p != 0; p += 2)
      EXPECT_NE(text.find(std::string(p, 2)), std::string::npos) << c.list << "/" << c.item << " lacks " << p;
  }
  // Items past the texts given stay numbered as the code expects.
  EXPECT_EQ(Item(600, 21), "");
  EXPECT_EQ(Item(613, 2), "");
}

TEST_F(ProgramTexts, ShortTextsFitWhereTheyAreUsed) {
  // The ellipsis is one Mac Roman character (which has a one-byte Windows
  // form); the missing-value texts are at most 3 characters and differ.
  EXPECT_EQ(Item(613, 9), "\xC9");
  const std::string standard = Item(1006, 8), alternate = Item(1006, 9);
  EXPECT_LE(standard.size(), 3u);
  EXPECT_LE(alternate.size(), 3u);
  EXPECT_NE(standard, alternate);
  // Placeholders are ^0 to ^3 in items 2 to 5, at most 15 characters each.
  for (SInt16 k = 0; k < 4; ++k) EXPECT_EQ(Item(616, SInt16(2 + k)), "^" + std::to_string(k));
}

// The placeholder spellings and the level-name pattern work together.
TEST_F(ProgramTexts, DefaultLevelNameTakesTheNumber) {
  Str255 name;
  GetIndString(name, 602, 2);
  const unsigned char seven[] = {1, '7'};
  ParamTextInPlace(name, seven, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(name), "Level 7");
}

class ProgramCurrency : public ProgramTexts {
 protected:
  void SetUp() override {
    ProgramTexts::SetUp();
    nbtest::RecordAlerts(1);
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override {
    DisposeDataTypeTable();
    CurrencyDisposeFormats();
    ProgramTexts::TearDown();
  }

  std::string FlavorName(SInt16 flavor) {
    Finger f = {};
    f.type = kCurrencyType;
    f.flavor = flavor;
    f.digits = 2;
    Str255 text = {0};
    EXPECT_EQ(CurrencyTypeHandler(kTypeHandlerFlavorName, &f, text), kTypeHandlerDone) << flavor;
    return Text(text);
  }
};

TEST_F(ProgramCurrency, FormatsLoadIntoTheDataTypeTable) {
  EXPECT_EQ(nbtest::AlertCount(), 0);
  DataTypeInfo entry = {};
  Str255 scratch = {0};
  ASSERT_EQ(CurrencyTypeHandler(kTypeHandlerDescribe, &entry, scratch), kTypeHandlerDone);
  EXPECT_EQ(entry.flavorCount, 5);
  EXPECT_EQ(CurrencyFormatCount(), 5);
  // The United States locale is region 0, whose format is the dollar.
  EXPECT_EQ(GetDefaultFlavor(kCurrencyType), 0);
  EXPECT_EQ(CurrencyRegionCodeToFlavor(3), 2);   // Germany
  EXPECT_EQ(CurrencyRegionCodeToFlavor(44), 0);  // no format of its own

  // -1234567.89 with 2 decimals, written by hand from each format's
  // separators, symbol and flags, then the format's name.
  const struct {
    SInt16 flavor;
    const char* expected;
  } cases[] = {
      {0, "($1,234,567.89) US dollar"},
      {1, "\xA3-1,234,567.89 pound sterling"},
      {2, "-1.234.567,89 \xDB euro"},
      {3, "-1 234 567,89 kr Swedish krona"},
      {4, "\xB4-1,234,567.89 yen"},
  };
  for (const auto& c : cases) EXPECT_EQ(FlavorName(c.flavor), c.expected) << c.flavor;
}

// Amounts typed as each format writes them read back under that format.
TEST_F(ProgramCurrency, TypedAmountsFindTheirFormat) {
  const struct {
    const char* text;
    SInt16 flavor;
    double amount;
  } cases[] = {
      {"$1,234.50", 0, 1234.5},
      {"1.234,50 \xDB", 2, 1234.5},
      {"12 345 kr", 3, 12345},
  };
  for (const auto& c : cases) {
    Finger f = {};
    f.type = kCurrencyType;
    f.flavor = -1;
    Str255 text;
    nbtest::SetPascal(text, c.text);
    ASSERT_EQ(CurrencyTypeHandler(kTypeHandlerParse, &f, text), kTypeHandlerDone) << c.text;
    EXPECT_EQ(f.flavor, c.flavor) << c.text;
    double amount;
    std::memcpy(&amount, f.value, sizeof amount);
    EXPECT_DOUBLE_EQ(amount, c.amount) << c.text;
  }
}

TEST_F(ProgramCurrency, TheSystemRegionPicksTheDefaultFormat) {
  // Region code 3 (Germany) in the high byte of the version word.
  Itl0Fields german = nbtest::UsItl0Fields();
  german.version = 0x0301;
  Handle itl0 = IntlBuildItl0(german);
  ASSERT_NE(itl0, nullptr);
  IntlSetResource(0, itl0);
  DisposeDataTypeTable();
  CurrencyDisposeFormats();
  InitDataTypeTable();
  EXPECT_EQ(GetDefaultFlavor(kCurrencyType), 2);  // the euro
  nbtest::InstallUsLocale();
  DisposeHandle(itl0);
}

}  // namespace
