/*
** The format tables of each region: the table the user's region finds, and
** a number, a currency and a date format of that region classified; formats
** of other regions found in their tables; currency symbols of a Windows
** worksheet compared in the tables' character set; and currencies written
** with the format of their own region whichever region the user is in.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_types.h"
#include "excel_fixture.h"
#include "tests/support/us_locale.h"
#include "variables.h"

namespace {

using xltest::ExcelTest;
using xltest::Records;
using xltest::Sheet;
using xltest::Written;

class RegionTables : public ExcelTest {
 protected:
  void TearDown() override {
    nbtest::InstallUsLocale();
    if (itl0_ != nullptr) DisposeHandle(itl0_);
    ExcelTest::TearDown();
  }
  /* The user's region, as the system's 'itl0' version word says it. */
  void UseRegion(SInt16 region) {
    Itl0Fields fields = nbtest::UsItl0Fields();
    fields.version = UInt16(region << 8 | 1);
    Handle next = IntlBuildItl0(fields);
    ASSERT_NE(next, nullptr);
    IntlSetResource(0, next);
    if (itl0_ != nullptr) DisposeHandle(itl0_);
    itl0_ = next;
  }
  static VariableAttributes Classify(const std::string& format, SInt16 id, const excel::FormatTable& table) {
    return excel::ClassifyFormatString(nbtest::PStr(format.c_str()), id, table);
  }
  Handle itl0_ = nullptr;
};

/* Strings as the tables hold them, in Mac Roman: pound A3, euro DB, yen B4. */
TEST_F(RegionTables, EachRegionFindsItsTableAndClassifiesItsFormats) {
  struct Case {
    SInt16 region;
    SInt16 id;
    const char* number;    /* thousands separated, two decimals */
    const char* currency;  /* the region's currency, no decimals */
    const char* date;      /* the region's short date */
    const char* longDate;  /* day, month name and year */
  };
  const Case cases[] = {
      {0, 30100, "#,##0.00", "\"$\"#,##0_);(\"$\"#,##0)", "m/d/yy", "mmmm d, yyyy"},
      {2, 30101, "#,##0.00", "\"\xA3\"#,##0;-\"\xA3\"#,##0", "dd/mm/yy", "d mmmm yyyy"},
      {3, 30102, "#,##0.00", "#,##0 \"\xDB\";-#,##0 \"\xDB\"", "dd.mm.yy", "d. mmmm yyyy"},
      {7, 30103, "#,##0.00", "#,##0 \"kr\";-#,##0 \"kr\"", "yy-mm-dd", "d mmmm yyyy"},
      {14, 30104, "#,##0.00", "\"\xB4\"#,##0;-\"\xB4\"#,##0", "yy/mm/dd", "mmmm d, yyyy"},
  };
  for (const Case& c : cases) {
    UseRegion(c.region);
    const SInt16 id = excel::FindFormatTable();
    EXPECT_EQ(id, c.id) << "region " << c.region;
    excel::FormatTable table;
    ASSERT_EQ(excel::LoadFormatTable(id, false, &table), noErr);
    EXPECT_EQ(table.region, c.region);

    VariableAttributes a = Classify(c.number, id, table);
    EXPECT_EQ(a.dataType, kExtendedType) << c.region;
    EXPECT_EQ(a.flavor, 2) << c.region;
    EXPECT_EQ(a.digits, 2) << c.region;

    a = Classify(c.currency, id, table);
    EXPECT_EQ(a.dataType, kCurrencyType) << c.currency;
    EXPECT_EQ(a.flavor, UInt8(c.region)) << c.currency;
    EXPECT_EQ(a.digits, 0) << c.currency;

    a = Classify(c.date, id, table);
    EXPECT_EQ(a.dataType, kDateType) << c.date;
    EXPECT_EQ(a.flavor, 8) << c.date;
    a = Classify(c.longDate, id, table);
    EXPECT_EQ(a.dataType, kDateType) << c.longDate;
    EXPECT_EQ(a.flavor, 15) << c.longDate;

    /* Each table's own currency is its default, with and without decimals. */
    VariableAttributes amount{};
    amount.dataType = kCurrencyType;
    amount.flavor = UInt8(c.region);
    amount.digits = 2;
    const SInt16 e = excel::MatchFormatEntry(amount, table);
    EXPECT_EQ(e, table.currencyDecimalsDefault) << c.region;
    EXPECT_EQ(table.entries[size_t(table.currencyDefault)].flavor, UInt8(c.region));
  }
}

TEST_F(RegionTables, UnknownRegionFallsBackAndOtherRegionsFormatsAreFoundInTheirTables) {
  UseRegion(5);
  const SInt16 id = excel::FindFormatTable();
  EXPECT_EQ(id, excel::kFirstFormatTable);
  excel::FormatTable table;
  ASSERT_EQ(excel::LoadFormatTable(id, false, &table), noErr);
  struct Case {
    const char* format;
    UInt32 type;
    UInt8 flavor;
  };
  /* Only the German and Swedish tables hold these. */
  const Case cases[] = {
      {"dd.mm.yyyy", kDateType, 8},
      {"#,##0.00 \"\xDB\";[Red]-#,##0.00 \"\xDB\"", kCurrencyType, 3},
      {"yy-mm-dd hh:mm:ss", kDateType, 18},
      {"#,##0 \"kr\";[Red]-#,##0 \"kr\"", kCurrencyType, 7},
  };
  for (const Case& c : cases) {
    const VariableAttributes a = Classify(c.format, id, table);
    EXPECT_EQ(a.dataType, c.type) << c.format;
    EXPECT_EQ(a.flavor, c.flavor) << c.format;
  }
}

TEST_F(RegionTables, WindowsWorksheetsCurrencySymbolsReadAsTheirCurrency) {
  struct Case {
    UInt16 codePage;
    std::string format;
    SInt16 region;
  };
  /* Yen A5 in Windows-1252, B4 in Mac Roman; the character set tables of
     the program pair Mac Roman DB with Windows-1252 A4. */
  const Case cases[] = {
      {1252, "#,##0.00 \"\xA4\";-#,##0.00 \"\xA4\"", 3},
      {0x8000, "#,##0.00 \"\xDB\";-#,##0.00 \"\xDB\"", 3},
      {1252, "\"\xA5\"#,##0;-\"\xA5\"#,##0", 14},
      {0x8000, "\"\xB4\"#,##0;-\"\xB4\"#,##0", 14},
  };
  UseRegion(2);
  for (const Case& c : cases) {
    Sheet s;
    s.Bof().CodePage(c.codePage).Format("General").Format(c.format).XF(0).XF(1);
    s.Dimensions(2, 1).Number(0, 0, 1250, 1).Number(1, 0, 3, 1).Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    VariableAttributes a{};
    qimGetVariableAttributes(columns[0], &a);
    EXPECT_EQ(a.dataType, kCurrencyType) << c.format;
    EXPECT_EQ(a.flavor, UInt8(CurrencyRegionCodeToFlavor(c.region))) << c.format;
  }
}

TEST_F(RegionTables, CurrenciesAreWrittenWithTheirOwnRegionsFormat) {
  const SInt16 pound = CurrencyRegionCodeToFlavor(2), euro = CurrencyRegionCodeToFlavor(3);
  const SInt16 dollar = CurrencyRegionCodeToFlavor(0);
  ASSERT_NE(euro, pound);
  ASSERT_NE(euro, dollar);
  SInt16 page = 0;
  ASSERT_EQ(GetDataSetCodePage(DataSetOf({}), &page), noErr);
  const std::string euroSign = page == 1252 ? "\xA4" : "\xDB";
  struct Case {
    SInt16 region;
    SInt16 flavor;
    UInt16 digits;
    std::string format;
  };
  const Case cases[] = {
      {2, euro, 2, "#,##0.00 \"" + euroSign + "\";-#,##0.00 \"" + euroSign + "\""},
      {2, dollar, 0, "\"$\"#,##0_);(\"$\"#,##0)"},
      {0, pound, 2, "\"\xA3\"#,##0.00;-\"\xA3\"#,##0.00"},
      {3, euro, 0, "#,##0 \"" + euroSign + "\";-#,##0 \"" + euroSign + "\""},
  };
  for (const Case& c : cases) {
    UseRegion(c.region);
    const ObjectID v = Column(kCurrencyType, {1.5, 2});
    SetVariableAttributeFields(v, kCurrencyType, UInt8(c.flavor), kAppearanceContinuous, c.digits, 0);
    std::string bytes;
    ASSERT_EQ(Save(DataSetOf({v}), &bytes), kOMDone);
    const std::vector<Written> records = Records(bytes);
    std::vector<std::string> formats;
    for (const Written& w : records) {
      if (w.id == excel::kFormat4) formats.push_back(w.body.substr(3, UInt8(w.body[2])));
    }
    EXPECT_NE(std::find(formats.begin(), formats.end(), c.format), formats.end())
        << "region " << c.region << " flavor " << c.flavor;
    /* And it reads back as the same currency. */
    ASSERT_EQ(Open(bytes), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    VariableAttributes a{};
    qimGetVariableAttributes(columns[0], &a);
    EXPECT_EQ(a.dataType, kCurrencyType);
    EXPECT_EQ(a.flavor, UInt8(c.flavor)) << "region " << c.region;
  }

  /* A format index no table's currency has takes the table's default, not
     the currency of the region numbered like the index (Sweden's is 7). */
  UseRegion(0);
  const ObjectID v = Column(kCurrencyType, {1.5});
  SetVariableAttributeFields(v, kCurrencyType, 7, kAppearanceContinuous, 2, 0);
  VariableAttributes set{};
  qimGetVariableAttributes(v, &set);
  ASSERT_EQ(set.flavor, 7) << "the data layer kept another flavor";
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf({v}), &bytes), kOMDone);
  std::vector<std::string> formats;
  for (const Written& w : Records(bytes)) {
    if (w.id == excel::kFormat4) formats.push_back(w.body.substr(3, UInt8(w.body[2])));
  }
  const std::string dollars = "\"$\"#,##0.00_);(\"$\"#,##0.00)";
  EXPECT_NE(std::find(formats.begin(), formats.end(), dollars), formats.end());
}

}  // namespace
