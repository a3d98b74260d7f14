// The data type table, missing-value bits, currency formats and regions, and the handlers' descriptions.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "data_types.h"
#include "foundation/currency_formats.h"
#include "support/recorded_alerts.h"
#include "support/currency_images.h"
#include "support/us_locale.h"

namespace {

class DataTypesTest : public ::testing::Test {
 protected:
  // Alerts are recorded before the table is built, so that one raised during the build is counted,
  // and the locale is in place first so that there is no cause for one.
  void SetUp() override {
    nbtest::RecordAlerts(1);
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override { DisposeDataTypeTable(); }
};

TEST_F(DataTypesTest, TableEntries) {
  // Both arrays are indexed by type number, 0 to 16, so their order must match the type constants.
  // Widths are in bytes; an extended takes 8, the same as a double.
  const SInt16 widths[] = {0, 2, 4, 8, 1, 4, 4, 8, 4, 10, 26, 0, 4, 4, 8, 0, 8};
  const UInt32 names[] = {'none', 'shor', 'long', 'exte', 'enum', 'TEXT', 'sstr', 'Curr', 'date',
                          'clus', 'rnge', 'any ', 'obj ', 'sing', 'doub', 'null', 'ldt '};
  for (UInt32 type = 0; type < kDataTypeCount; ++type) {
    EXPECT_EQ(GetLength(type), widths[type]) << type;
    EXPECT_EQ(GetDataTypeName(type), names[type]) << type;
  }
  EXPECT_EQ(GetDefaultFlavor(kDateType), 8);
  EXPECT_EQ(GetDefaultFlavor(kLongDateType), 8);
  EXPECT_EQ(GetDefaultFlavor(kClusterType), 10);
  EXPECT_EQ(GetDefaultFlavor(kRangeType), 3);
  EXPECT_EQ(GetDefaultFlavor(kDoubleType), 0);
  // The lookup also works from name to number. An unknown name gives 0, which is the number of
  // 'none' as well, so the result alone does not tell the two apart.
  EXPECT_EQ(DataName2NumbrookType('doub'), 14u);
  EXPECT_EQ(DataName2NumbrookType('ldt '), 16u);
  EXPECT_EQ(DataName2NumbrookType('zzzz'), 0u);
  // 17 is the first number past the table and gets width 0.
  EXPECT_EQ(GetLength(17), 0);
  EXPECT_EQ(nbtest::AlertCount(), 0);  // the international resources are present
}

TEST_F(DataTypesTest, MissingValueBits) {
  // The leading FFF8 is the sign, an exponent of all ones and the quiet bit, and the trailing FF
  // is the payload 255. The single-precision value has the same three parts in 32 bits.
  EXPECT_EQ(std::bit_cast<uint64_t>(ReturnMissingDouble()), 0xFFF80000000000FFull);
  EXPECT_EQ(std::bit_cast<uint64_t>(ReturnMissingExtended()), 0xFFF80000000000FFull);
  EXPECT_EQ(std::bit_cast<uint32_t>(ReturnMissingSingle()), 0xFFC000FFu);
  // The same NaN the C library builds from the payload 255, with the sign set.
  EXPECT_EQ(std::bit_cast<uint64_t>(-std::nan("255")), 0xFFF80000000000FFull);
}

TEST_F(DataTypesTest, MissingTests) {
  // Every infinity and NaN counts as missing, not only the program's own bit pattern, so the
  // result of an overflow or a division by zero is treated as a missing value.
  const double missing[] = {ReturnMissingDouble(), INFINITY, -INFINITY, std::nan("1"),
                            std::numeric_limits<double>::signaling_NaN()};
  for (double x : missing) {
    EXPECT_TRUE(IsMissingDouble(x)) << x;
    EXPECT_TRUE(IsMissingExtended(x)) << x;
  }
  EXPECT_FALSE(IsMissingDouble(DBL_MAX));
  EXPECT_FALSE(IsMissingDouble(-0.0));
  EXPECT_TRUE(IsMissingSingle(ReturnMissingSingle()));
  EXPECT_TRUE(IsMissingSingle(INFINITY));
  EXPECT_FALSE(IsMissingSingle(FLT_MAX));
  // The smallest short is reserved as the missing value, so usable shorts begin at -32767. Longs
  // follow the same rule and begin at -2147483647.
  EXPECT_TRUE(IsMissingInt(-32768));
  EXPECT_FALSE(IsMissingInt(-32767));
  EXPECT_EQ(ReturnMissingInt(), -32768);
  EXPECT_TRUE(IsMissingLong(ReturnMissingLong()));
  EXPECT_FALSE(IsMissingLong(-2147483647));
}

TEST_F(DataTypesTest, CurrencyFormatsAndRegions) {
  using nbtest::CurrencyRecord;
  auto image = nbtest::CurrencyImage({CurrencyRecord('.', ',', "$", 16, 0, "Dollar"), CurrencyRecord(',', '.', "DM", 0, 3, "Mark"),
                                      CurrencyRecord('.', ',', "", 0, 0, "Plain"), CurrencyRecord(',', ' ', "Fr", 32, 1, "Franc")});
  // Loading answers the number of formats read, and formats are then addressed from 0, so with
  // four loaded the index 4 is refused.
  ASSERT_EQ(CurrencyLoadFormats(image.data(), Size(image.size())), 4);
  CurrencyFormat format;
  ASSERT_TRUE(CurrencyFormatAt(1, &format));
  EXPECT_STREQ(format.symbol, "DM");
  EXPECT_EQ(format.decimalSeparator, ',');
  EXPECT_EQ(format.region, 3);
  EXPECT_STREQ(format.name, "Mark");
  EXPECT_FALSE(CurrencyFormatAt(4, &format));
  // Region 3 belongs to the mark at index 1 and region 1 to the franc at index 3. No record has
  // region 44, so it falls back on the records with region 0, the dollar at 0 and Plain at 2, and
  // the later one is taken.
  EXPECT_EQ(CurrencyRegionCodeToFlavor(3), 1);
  EXPECT_EQ(CurrencyRegionCodeToFlavor(1), 3);
  EXPECT_EQ(CurrencyRegionCodeToFlavor(44), 2);  // the last general format

  // A record cut off by the end of the resource ends the list there.
  image.resize(image.size() - 3);
  // Each load replaces the list before it. Losing three bytes spoils only the franc, and a single
  // byte yields no formats at all, after which every region maps to flavor 0.
  EXPECT_EQ(CurrencyLoadFormats(image.data(), Size(image.size())), 3);
  EXPECT_EQ(CurrencyLoadFormats(image.data(), 1), 0);
  EXPECT_EQ(CurrencyRegionCodeToFlavor(3), 0);
  CurrencyDisposeFormats();
}

TEST_F(DataTypesTest, HandlersDescribeTheirEntries) {
  // One entry serves all four handlers, so each value checked must have been written by the
  // handler just called. A handler answers 0 for success and 2 for a request it refuses.
  DataTypeInfo entry = {};
  Str255 scratch = {0};
  ASSERT_EQ(CurrencyTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  EXPECT_EQ(entry.width, 8);
  EXPECT_EQ(entry.name, UInt32('Curr'));
  EXPECT_EQ(entry.flavorCount, 0);  // no '$fmt' resource: no formats
  ASSERT_EQ(DateTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  EXPECT_EQ(entry.flavorCount, 27);
  EXPECT_EQ(entry.defaultFlavor, 8);
  ASSERT_EQ(ClusterTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  EXPECT_EQ(entry.width, 10);
  ASSERT_EQ(RangeTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  EXPECT_EQ(entry.width, 26);
  // An unknown code is refused without touching the null pointers, and disposal needs neither
  // argument.
  EXPECT_EQ(CurrencyTypeHandler(99, nullptr, nullptr), 2);
  EXPECT_EQ(DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr), 0);
}

}  // namespace
