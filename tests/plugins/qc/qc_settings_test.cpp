/*
** The control-chart settings: defaults of a new analysis, the stored
** blocks byte for byte, refusal of damaged blocks, and which edits of the
** options dialog count as a change.
*/
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/missing_values.h"
#include "plugins/qc/qc_settings.h"

namespace {

using namespace qc;

// The record is kept as plain bytes so that one type serves all families and whole records can be
// compared. Zeroing first gives any byte the defaults don't touch a known value.
std::vector<UInt8> NewSettings(ChartFamily family) {
  std::vector<UInt8> bytes(ChartSettingsSize(family), 0);
  SetDefaultChartSettings(family, bytes.data());
  return bytes;
}

// The cast relies on the common settings lying at the start of the record in every family.
QCCommonSettings& Common(std::vector<UInt8>& s) { return *reinterpret_cast<QCCommonSettings*>(s.data()); }

// Puts the value together from the lowest byte up, so it reads the stored little-endian form on
// any host and at unaligned offsets such as 10 or 46.
double F64At(const UInt8* b, size_t at) {
  UInt64 v = 0;
  for (int i = 0; i < 8; ++i) v |= UInt64(b[at + i]) << (8 * i);
  return std::bit_cast<double>(v);
}

/* Stored identifiers are the objects plus 1000, so a mapping that was not
   applied shows. */
const ObjectIdMap kToStored = [](ObjectID in, UInt32* out) -> OMStatus {
  *out = in + 1000;
  return 0;
};
// The inverse of kToStored: object 42 is stored as 1042 and comes back as 42.
const ObjectIdMap kFromStored = [](UInt32 in, UInt32* out) -> OMStatus {
  *out = in - 1000;
  return 0;
};

TEST(QCSettings, FreshAttributeCommonBlock) {
  for (ChartFamily family : {kChartCU, kChartPNP}) {
    auto s = NewSettings(family);
    EXPECT_EQ(s.size(), 202u);
    std::array<UInt8, kCommonBlockBytes> block{};
    ASSERT_EQ(EncodeCommonBlock(Common(s), kToStored, block.data()), 0);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[2], 0x01);
    EXPECT_EQ(F64At(block.data(), 10), 3.0);
    // The top bit is test 1, as the mask 0xF7 for "test 5 off" further down shows. 0xF0 therefore
    // switches on tests 1 to 4 only.
    EXPECT_EQ(block[23], 0xF0);
    EXPECT_EQ(F64At(block.data(), 28), 3.0);
    EXPECT_EQ(block[36], 9);
    EXPECT_EQ(block[38], 6);
    EXPECT_EQ(block[40], 14);
    // Tests 5 to 8 have no parameters in the attribute charts.
    for (size_t i = 42; i < 86; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    // The chart count is a two-byte value, low byte first, and decides how many limit specs from
    // byte 90 on are meaningful.
    EXPECT_EQ(block[88], 2);
    EXPECT_EQ(block[89], 0);
    for (size_t i = 90; i < kCommonBlockBytes; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
  }
}

TEST(QCSettings, FreshVariableChartsBlocks) {
  auto ind = NewSettings(kChartIndividual);
  auto sub = NewSettings(kChartSubgroup);
  // The two-byte difference is the moving range span, which only the individuals record carries at
  // its end.
  ASSERT_EQ(ind.size(), 276u);
  ASSERT_EQ(sub.size(), 274u);
  EXPECT_EQ(Common(ind).chartCount, 2);
  EXPECT_EQ(Common(sub).chartCount, 3);
  EXPECT_EQ(reinterpret_cast<QCIndividualChartSettings*>(ind.data())->movingRangeSpan, 2);

  std::array<UInt8, kCommonBlockBytes> common{};
  ASSERT_EQ(EncodeCommonBlock(Common(ind), kToStored, common.data()), 0);
  EXPECT_EQ(common[23], 0xFF);
  // Bytes 42 to 85, zero in the attribute charts, hold the parameters of tests 5 to 8 here: 2, 3
  // and 2.0, then 4, 5 and 1.0, then 15 and 1.0, then 8 and 1.0.
  EXPECT_EQ(common[42], 2);
  EXPECT_EQ(common[44], 3);
  EXPECT_EQ(F64At(common.data(), 46), 2.0);
  EXPECT_EQ(common[54], 4);
  EXPECT_EQ(common[56], 5);
  EXPECT_EQ(F64At(common.data(), 58), 1.0);
  EXPECT_EQ(common[66], 15);
  EXPECT_EQ(F64At(common.data(), 68), 1.0);
  EXPECT_EQ(common[76], 8);
  EXPECT_EQ(F64At(common.data(), 78), 1.0);

  std::array<UInt8, kVariableBlockBytes> block{};
  EncodeVariableBlock(reinterpret_cast<QCIndividualChartSettings*>(ind.data())->variable, block.data());
  EXPECT_EQ(F64At(block.data(), 8), 1.0);
  EXPECT_EQ(F64At(block.data(), 16), 1.0);
  EXPECT_EQ(F64At(block.data(), 24), 4.0);
  EXPECT_EQ(block[50], 1);
  EXPECT_EQ(block[51], 1);
  // These three start as the missing value and not as zero, so an unset one can't be taken for a
  // real 0.
  for (size_t at : {62u, 70u, 78u}) EXPECT_TRUE(IsMissingDouble(F64At(block.data(), at)));
  for (size_t i = 86; i < kVariableBlockBytes; ++i) EXPECT_EQ(block[i], 0);

  std::array<UInt8, kIndividualChartBlockBytes> chart{};
  // 7 differs from the default span of 2, so a decoder that fell back on the default would show.
  EncodeChartBlock(kChartIndividual, 7, chart.data());
  EXPECT_EQ(chart[4], 7);
  SInt16 span = 0;
  ASSERT_EQ(DecodeChartBlock(kChartIndividual, chart.data(), &span), 0);
  EXPECT_EQ(span, 7);
  EXPECT_EQ(ChartBlockBytes(kChartSubgroup), 20u);
}

TEST(QCSettings, CommonBlockRoundTripsLimitSources) {
  auto s = NewSettings(kChartSubgroup);
  QCCommonSettings& c = Common(s);
  c.limitMethod = kLimitProbability;
  c.limitParameterEdited = 1;
  c.limitParameter = 0.002;
  c.tests.testMode = kTestsCustom;
  c.tests.labelFailures = 1;
  c.showSigmaZones = 1;
  c.limitSpecs[0].centre.kind = kLimitFixedValue;
  c.limitSpecs[0].centre.value = 12.5;
  c.limitSpecs[1].upper.kind = kLimitValueVariable;
  c.limitSpecs[1].upper.variable = 42;
  c.limitSpecs[2].lower.kind = kLimitFixedDistance;
  c.limitSpecs[2].lower.value = -2.0;
  // A source may ask for a variable before one is picked. Identifier 0 has to survive the round
  // trip as 0, which is checked below.
  c.limitSpecs[2].upper.kind = kLimitDistanceVariable;  // none chosen yet

  std::array<UInt8, kCommonBlockBytes> block{};
  ASSERT_EQ(EncodeCommonBlock(c, kToStored, block.data()), 0);
  // Chart 2's upper source: kind 2, then the stored identifier, then 0.
  const size_t at = 90 + 36 + 12;
  EXPECT_EQ(block[at], 2);
  // 1042 is 4 * 256 + 18, so the bytes are 18 and 4. Finding 42 here would mean the identifier was
  // stored without mapping.
  EXPECT_EQ(block[at + 4] | (block[at + 5] << 8), 1042);
  for (size_t i = at + 6; i < at + 12; ++i) EXPECT_EQ(block[i], 0);

  auto back = NewSettings(kChartSubgroup);
  ASSERT_EQ(DecodeCommonBlock(block.data(), kFromStored, Common(back)), 0);
  // Comparing the whole record also covers the fields that have no check of their own.
  EXPECT_EQ(std::memcmp(back.data(), s.data(), sizeof(QCCommonSettings)), 0);
  // The braces make a copy, because the macro takes its arguments by reference and a packed field
  // can't be bound to one.
  EXPECT_EQ(ObjectID{Common(back).limitSpecs[1].upper.variable}, 42u);
  EXPECT_EQ(ObjectID{Common(back).limitSpecs[2].upper.variable}, 0u);
  EXPECT_FALSE(ChartSettingsDiffer(kChartSubgroup, s.data(), back.data()));

  std::array<UInt8, kCommonBlockBytes> again{};
  ASSERT_EQ(EncodeCommonBlock(Common(back), kToStored, again.data()), 0);
  EXPECT_EQ(again, block);
}

TEST(QCSettings, OnlyTheCountedSpecsAreStored) {
  auto s = NewSettings(kChartCU);
  Common(s).limitSpecs[2].centre.kind = kLimitFixedValue;  // beyond the chart count
  Common(s).limitSpecs[2].centre.value = 9.0;
  std::array<UInt8, kCommonBlockBytes> block{};
  ASSERT_EQ(EncodeCommonBlock(Common(s), kToStored, block.data()), 0);
  // Two charts fill 90 to 161. The third slot must stay zero although the record holds 9.0 there,
  // so settings outside the chart count never reach the file.
  for (size_t i = 90 + 72; i < kCommonBlockBytes; ++i) EXPECT_EQ(block[i], 0);
}

TEST(QCSettings, DamagedBlocksAreRefusedAndLeaveTheSettings) {
  auto s = NewSettings(kChartIndividual);
  std::array<UInt8, kCommonBlockBytes> common{};
  ASSERT_EQ(EncodeCommonBlock(Common(s), kToStored, common.data()), 0);
  std::array<UInt8, kVariableBlockBytes> variable{};
  auto& v = reinterpret_cast<QCIndividualChartSettings*>(s.data())->variable;
  EncodeVariableBlock(v, variable.data());
  std::array<UInt8, kAttributeBlockBytes> attribute{};
  EncodeAttributeBlock(QCAttributeSettings{1, 0.02}, attribute.data());
  std::array<UInt8, kIndividualChartBlockBytes> chart{};
  EncodeChartBlock(kChartIndividual, 2, chart.data());

  // Only the first byte of each tag is changed; everything after it would decode normally.
  for (UInt8* tagged : {common.data(), variable.data(), attribute.data(), chart.data()}) tagged[0] = 0x02;
  const auto before = s;
  // The starting values differ from the encoded ones (1, 0.02 and span 2), so a decoder that wrote
  // before checking the tag would be caught.
  QCAttributeSettings a{0, 0.0};
  SInt16 span = 99;
  EXPECT_EQ(DecodeCommonBlock(common.data(), kFromStored, Common(s)), 7);
  EXPECT_EQ(DecodeVariableBlock(variable.data(), v), 7);
  EXPECT_EQ(DecodeAttributeBlock(attribute.data(), a), 7);
  EXPECT_EQ(DecodeChartBlock(kChartIndividual, chart.data(), &span), 7);
  EXPECT_EQ(s, before);
  EXPECT_EQ(span, 99);
  // The unary plus makes a temporary int, which the macro can bind where it could not bind the
  // packed field.
  EXPECT_EQ(+a.useStandardCentre, 0);

  // The good tag is put back, so that from here on the chart count alone causes the refusal.
  common[0] = 0x01;
  // The record has room for three specs, so 4 is one too many. -1 is stored as FF FF and checks
  // that the count is read as signed and tested at both ends.
  for (SInt16 count : {SInt16(4), SInt16(-1)}) {
    common[88] = UInt8(count);
    common[89] = UInt8(UInt16(count) >> 8);
    EXPECT_EQ(DecodeCommonBlock(common.data(), kFromStored, Common(s)), 7) << count;
    EXPECT_EQ(s, before);
  }

  // A failing identifier lookup is passed on and leaves the record.
  common[88] = 2;
  common[89] = 0;
  // Byte 102 is the second source of chart 1. Kind 4 with identifier 5 makes the decoder call the
  // lookup.
  const size_t at = 90 + 12;
  common[at] = 4;
  common[at + 4] = 5;
  const ObjectIdMap failing = [](UInt32, UInt32*) -> OMStatus { return -43; };
  // The lookup's own status comes back unchanged and is not turned into the 7 used for damaged
  // blocks. The record is untouched even though the failure comes in the middle of decoding.
  EXPECT_EQ(DecodeCommonBlock(common.data(), failing, Common(s)), -43);
  EXPECT_EQ(s, before);
}

TEST(QCSettings, AttributeBlockHoldsTheStandardCentre) {
  std::array<UInt8, kAttributeBlockBytes> block{};
  EncodeAttributeBlock(QCAttributeSettings{1, 0.02}, block.data());
  EXPECT_EQ(block[4], 1);
  EXPECT_EQ(F64At(block.data(), 6), 0.02);
  QCAttributeSettings back{0, 0.0};
  ASSERT_EQ(DecodeAttributeBlock(block.data(), back), 0);
  EXPECT_EQ(+back.useStandardCentre, 1);
  EXPECT_EQ(double{back.standardCentre}, 0.02);  // by value: the field is packed
}

/* ---- What the options dialog's OK counts as a change ---- */

struct DiffCase {
  const char* name;
  ChartFamily family;
  // Runs before the copy is made, so switches set here are equal on both sides and can't cause a
  // difference themselves.
  void (*setUp)(std::vector<UInt8>& settings);  // applied to both
  // Runs on the copy only. The lambdas in the table capture nothing, which is what lets them
  // convert to these plain function pointers.
  void (*edit)(std::vector<UInt8>& copy);
  bool differ;
};

// Also used on individuals records: both begin with the same common and variable settings, and
// only the span follows in the longer one.
QCSubgroupChartSettings& Var(std::vector<UInt8>& s) { return *reinterpret_cast<QCSubgroupChartSettings*>(s.data()); }
QCAttributeChartSettings& Attr(std::vector<UInt8>& s) {
  return *reinterpret_cast<QCAttributeChartSettings*>(s.data());
}
void Nothing(std::vector<UInt8>&) {}

// Many cases come in pairs: the same edit with its governing switch off, where it must not count,
// and with it on, where it must. A new setting that depends on a switch needs both.
const DiffCase kDiffCases[] = {
    {"no change", kChartIndividual, Nothing, Nothing, false},
    {"labelSignals", kChartIndividual, Nothing,
     [](std::vector<UInt8>& c) { Var(c).variable.cusumSettings.labelSignals = 1; }, true},
    {"target while useTarget off", kChartIndividual, Nothing,
     [](std::vector<UInt8>& c) { Var(c).variable.cusumSettings.target = 5.0; }, false},
    {"target while useTarget on", kChartIndividual,
     [](std::vector<UInt8>& s) { Var(s).variable.cusumSettings.useTarget = 1; },
     [](std::vector<UInt8>& c) { Var(c).variable.cusumSettings.target = 5.0; }, true},
    {"span", kChartIndividual, Nothing,
     [](std::vector<UInt8>& c) { reinterpret_cast<QCIndividualChartSettings*>(c.data())->movingRangeSpan = 3; },
     true},
    {"specifiedSigma behind sigma method 0", kChartSubgroup, Nothing,
     [](std::vector<UInt8>& c) { Var(c).variable.specifiedSigma = 2.0; }, false},
    {"specifiedSigma with sigma method 2", kChartSubgroup,
     [](std::vector<UInt8>& s) { Var(s).variable.sigmaMethod = 2; },
     [](std::vector<UInt8>& c) { Var(c).variable.specifiedSigma = 2.0; }, true},
    {"missing spec limits, switch on", kChartIndividual,
     [](std::vector<UInt8>& s) { Var(s).variable.capabilitySettings.useUpperSpec = 1; }, Nothing, false},
    {"test parameter with standard tests", kChartIndividual,
     [](std::vector<UInt8>& s) { Common(s).tests.testMode = kTestsStandard; },
     [](std::vector<UInt8>& c) { Common(c).tests.zoneAWindow = 7; }, false},
    {"test parameter with customised tests", kChartIndividual,
     [](std::vector<UInt8>& s) { Common(s).tests.testMode = kTestsCustom; },
     [](std::vector<UInt8>& c) { Common(c).tests.zoneAWindow = 7; }, true},
    {"parameter of a test that is off", kChartIndividual,
     [](std::vector<UInt8>& s) {
       // Customised tests would normally make the parameter count; here the cleared bit for test 5
       // is the only reason it does not.
       Common(s).tests.testMode = kTestsCustom;
       Common(s).tests.testBits = 0xF7;  // test 5 off
     },
     [](std::vector<UInt8>& c) { Common(c).tests.zoneAWindow = 7; }, false},
    {"test 5 parameter in an attribute chart", kChartCU,
     [](std::vector<UInt8>& s) {
       // Mode and bits both favour a difference, so only the chart family can explain the expected
       // false: attribute charts have no test 5.
       Common(s).tests.testMode = kTestsCustom;
       Common(s).tests.testBits = 0xFF;
     },
     [](std::vector<UInt8>& c) { Common(c).tests.zoneACount = 3; }, false},
    {"limit parameter", kChartPNP, Nothing, [](std::vector<UInt8>& c) { Common(c).limitParameter = 2.5; },
     true},
    {"standard centre behind its switch", kChartPNP, Nothing,
     [](std::vector<UInt8>& c) { Attr(c).attribute.standardCentre = 0.1; }, false},
    {"standard centre with its switch", kChartPNP,
     [](std::vector<UInt8>& s) { Attr(s).attribute.useStandardCentre = 1; },
     [](std::vector<UInt8>& c) { Attr(c).attribute.standardCentre = 0.1; }, true},
    {"chart 3 limits of a subgroup analysis", kChartSubgroup, Nothing,
     [](std::vector<UInt8>& c) { Common(c).limitSpecs[2].lower.kind = kLimitFixedValue; }, true},
    {"chart 3 limits of an individuals analysis", kChartIndividual, Nothing,
     [](std::vector<UInt8>& c) { Common(c).limitSpecs[2].lower.kind = kLimitFixedValue; }, false},
    {"variable of a limit source", kChartCU,
     [](std::vector<UInt8>& s) {
       // With a variable as the source, the identifier is what matters. The next case changes the
       // value of a source that doesn't use one, and that is ignored.
       Common(s).limitSpecs[1].upper.kind = kLimitValueVariable;
       Common(s).limitSpecs[1].upper.variable = 5;
     },
     [](std::vector<UInt8>& c) { Common(c).limitSpecs[1].upper.variable = 6; }, true},
    {"stale value of a computed source", kChartCU, Nothing,
     [](std::vector<UInt8>& c) { Common(c).limitSpecs[0].centre.value = 4.0; }, false},
};

TEST(QCSettings, ChartSettingsDifferCountsOnlyWhatIsKept) {
  for (const DiffCase& k : kDiffCases) {
    auto settings = NewSettings(k.family);
    k.setUp(settings);
    // The copy has to be taken between setUp and edit; taken earlier, the setup itself would count
    // as a difference.
    auto copy = settings;
    k.edit(copy);
    EXPECT_EQ(ChartSettingsDiffer(k.family, settings.data(), copy.data()), k.differ) << k.name;
  }
}

}  // namespace
