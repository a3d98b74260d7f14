/*
** Number format tables and RK numbers: the date test of format strings no
** table lists, the region's table as loaded from the companion file, the
** entry chosen for a variable, and tables too short for their counts.
*/
#include <string>
#include <vector>

#include "data_types.h"
#include "excel_fixture.h"

namespace {

using xltest::ExcelTest;

TEST(RKNumbers, DecodeAsPublished) {
  struct Case {
    UInt32 rk;
    double value;
  };
  const Case cases[] = {
      {0x193, 1.0},                 /* integer 100 in hundredths */
      {0x192, 100.0},               /* integer 100 */
      {0xFFFFFFFE, -1.0},           /* the sign is kept */
      {0x3FF00000, 1.0},            /* upper half of the double 1.0 */
      {0x3FF00001, 0.01},           /* the same divided by 100 */
      {0xC0240000, -10.0},
  };
  for (const Case& c : cases) EXPECT_EQ(excel::DecodeRK(c.rk), c.value) << std::hex << c.rk;
}

TEST(FormatStrings, DateTestLooksOutsideQuotesAndBrackets) {
  struct Case {
    const char* format;
    bool date;
  };
  const Case cases[] = {
      {"d-mmm-yy", true}, {"h:mm", true},  {"ss", false},      {"[Red]0", false},
      {"\"day\"0", false}, {"0.00", false}, {"YYYY", false},   {"[$-409]0 \"d\" m", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excel::IsDateFormatString(nbtest::PStr(c.format)), c.date) << c.format;
  }
}

class FormatTables : public ExcelTest {
 protected:
  void SetUp() override {
    ExcelTest::SetUp();
    id_ = excel::FindFormatTable();
    ASSERT_EQ(excel::LoadFormatTable(id_, false, &table_), noErr);
  }
  SInt16 id_ = 0;
  excel::FormatTable table_;
};

TEST_F(FormatTables, TableOfTheRegionClassifiesItsStringsAndTheRestByTheDateTest) {
  EXPECT_EQ(id_, excel::kFirstFormatTable);
  struct Case {
    const char* format;
    UInt32 type;
    UInt8 flavor;
    UInt16 digits;
  };
  const UInt8 numberFlavor = UInt8(GetDefaultFlavor(kExtendedType));
  const UInt8 dateFlavor = UInt8(GetDefaultFlavor(kDateType));
  const Case cases[] = {
      {"0.00", kExtendedType, numberFlavor, 3},     {"d-mmm-yy", kDateType, dateFlavor, 3},
      {"[Red]0", kExtendedType, numberFlavor, 3},   {"\"day\"0", kExtendedType, numberFlavor, 3},
      {"#,##0.00", kExtendedType, 2, 2},            {"m/d/yy", kDateType, 8, 0},
      {"h:mm:ss", kDateType, 5, 0},                 {"0.00E+00", kExtendedType, 3, 2},
      {"\"$\"#,##0.00_);(\"$\"#,##0.00)", kCurrencyType, 0, 2},
  };
  for (const Case& c : cases) {
    const VariableAttributes a = excel::ClassifyFormatString(nbtest::PStr(c.format), id_, table_);
    EXPECT_EQ(a.dataType, c.type) << c.format;
    EXPECT_EQ(a.flavor, c.flavor) << c.format;
    EXPECT_EQ(a.digits, c.digits) << c.format;
    EXPECT_EQ(a.category, 0u) << c.format;
  }
}

TEST_F(FormatTables, VariablesMatchTheirEntryOrTheTablesDefaults) {
  auto attributes = [](UInt32 type, UInt8 flavor, UInt16 digits) {
    VariableAttributes a{};
    a.dataType = type;
    a.flavor = flavor;
    a.digits = digits;
    return a;
  };
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kExtendedType, 0, 0), table_), 0);
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kShortType, 0, 0), table_), 0);
  /* Flavor 3 with decimals no entry lists: the header's default. */
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kExtendedType, 3, 5), table_), table_.flavor3Default);
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kCurrencyType, 99, 2), table_), table_.currencyDecimalsDefault);
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kCurrencyType, 99, 0), table_), table_.currencyDefault);
  EXPECT_EQ(excel::MatchFormatEntry(attributes(kDateType, 99, 0), table_), table_.dateDefault);
  /* Dates match on the flavor whatever their decimals. */
  const SInt16 e = excel::MatchFormatEntry(attributes(kDateType, 5, 4), table_);
  ASSERT_GT(e, 0);
  EXPECT_EQ(table_.entries[size_t(e)].flavor, 5);
  /* The last entry's decimals are converted like every other field. */
  EXPECT_LE(table_.entries.back().decimals, 2);
}

TEST(FormatTableBytes, TableShorterThanItsCountIsRefused) {
  std::vector<UInt8> bytes(16 + 12, 0);
  bytes[15] = 1;  /* one entry, held whole */
  excel::FormatTable table;
  EXPECT_TRUE(excel::DecodeFormatTable(bytes.data(), bytes.size(), 30100, &table));
  bytes[15] = 2;
  EXPECT_FALSE(excel::DecodeFormatTable(bytes.data(), bytes.size(), 30100, &table));
  EXPECT_FALSE(excel::DecodeFormatTable(bytes.data(), 15, 30100, &table));
  bytes[15] = 1;
  bytes[5] = 7;  /* the date default beyond the entries */
  EXPECT_FALSE(excel::DecodeFormatTable(bytes.data(), bytes.size(), 30100, &table));
}

}  // namespace
