/*
** The column's caches: level maps over all and over included rows, the
** univariate summaries (checked against values worked out by hand), when
** each goes out of date, and their stored blocks.
*/
#include <algorithm>
#include <cmath>
#include <string>

#include "om_changes.h"
#include "platform/little_endian.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {


UnivariateStats RawStats(ObjectID v) {
  Handle h = GetVariablesUnivariates(v);
  UnivariateStats s{};
  EXPECT_NE(h, nullptr);
  if (h != nullptr) std::memcpy(&s, *h, sizeof s);
  return s;
}

/* The summary's fields copied out of the packed block, so that checks can
   take them by reference. */
struct Block {
  double mean, standardDeviation, standardError, variance, coefficientOfVariation, geometricMean, harmonicMean,
      range, sum, sumOfSquares;
  SInt32 count, missingCount;
};
struct Summary {
  Block included, all;
};

Block Copy(const UnivariateBlock& b) {
  return {b.mean, b.standardDeviation, b.standardError, b.variance, b.coefficientOfVariation, b.geometricMean,
          b.harmonicMean, b.range, b.sum, b.sumOfSquares, b.count, b.missingCount};
}

Summary Stats(ObjectID v) {
  const UnivariateStats s = RawStats(v);
  return {Copy(s.included), Copy(s.all)};
}

Finger NumberFinger(double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, 8);
  return f;
}

/* Entry k of a value map: first-seen number, row count. */
std::pair<UInt16, UInt32> Entry(ObjectID v, SInt16 k) {
  LevelMapMessage m{};
  m.header.target = v;
  m.header.code = kColGetLevelMap;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  const UInt8* at = reinterpret_cast<const UInt8*>(*m.map) + k * (kLevelMapHeadSize + 8);
  UInt16 seen;
  UInt32 rows;
  std::memcpy(&seen, at, 2);
  std::memcpy(&rows, at + 2, 4);
  return {seen, rows};
}

class CacheTest : public DataTest {
 protected:
  /* Gives the column an inclusion variable that excludes the rows given. */
  ObjectID Excluding(ObjectID column, const std::vector<SInt32>& excluded) {
    const SInt32 rows = GetVariableRowCount(column);
    std::vector<double> flags(size_t(rows), 1);
    for (SInt32 r : excluded) flags[size_t(r - 1)] = 0;
    ObjectID inclusion = Column(kShortType, flags);
    ColumnWordMessage m{};
    m.header.target = column;
    m.header.code = kColSetInclusion;
    m.word = inclusion;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return inclusion;
  }
};

TEST_F(CacheTest, ValueMapsSortDistinctValuesAndCountRows) {
  ObjectID v = Column(kDoubleType, {3, 1, kMissing, 3, 2});
  ASSERT_TRUE(IsNominal(v, kAllRows));
  EXPECT_EQ(GetVariableNumLevels(v, 0), 3);
  EXPECT_EQ(Entry(v, 0).second, 1u);
  EXPECT_EQ(Entry(v, 1), (std::pair<UInt16, UInt32>{2, 1}));
  EXPECT_EQ(Entry(v, 2), (std::pair<UInt16, UInt32>{3, 1}));
  EXPECT_EQ(Entry(v, 3), (std::pair<UInt16, UInt32>{1, 2}));
  Finger three = NumberFinger(3), four = NumberFinger(4);
  EXPECT_EQ(OrdValue(v, &three, kAllRows), 3);
  EXPECT_EQ(OrdValue(v, &four, kAllRows), 0);
  Finger f;
  ClearFinger(&f);
  UnOrdValue(v, 1, kAllRows, &f);
  double x = 0;
  ConvertType(&f, &x);
  EXPECT_EQ(x, 1.0);
  UnOrdValue(v, 4, kAllRows, &f);
  EXPECT_TRUE(IsMissing(&f));

  // The map follows a change of a value.
  SetNumber(v, 2, 7);
  EXPECT_EQ(OrdValue(v, &three, kAllRows), 2);

  // Texts sort by the text, and a reorder rebuilds the map.
  ObjectID t = TextColumn({"pear", "apple", "pear", ""});
  Str255 name;
  ReturnLevelName(t, kAllRows, 1, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "apple");
  EXPECT_EQ(GetVariableNumLevels(t, 0), 2);
}

/* A number column's value map against the levels worked out here: each
   distinct value (the first one met stands for those equal to it, so -0
   met before 0 is the level) ascending, with the order in which it was
   first met and its rows, and the missing rows in the head entry; over
   more rows than the map reads at a time, with rows excluded. */
TEST_F(CacheTest, NumberValueMapsHoldTheLevelsMetInRowOrder) {
  constexpr SInt32 kRows = 2600;
  std::vector<double> values(kRows);
  for (SInt32 r = 1; r <= kRows; ++r) values[size_t(r - 1)] = r % 97 == 0 ? kMissing : double((r * 37) % 23) - 11;
  values[0] = -0.0;
  const std::vector<std::vector<SInt32>> exclusions = {{}, {1, 2, 1024, 1025, 2048}};
  for (UInt32 type : {kDoubleType, kExtendedType, kSingleType, kLongType, kShortType}) {
    for (const std::vector<SInt32>& excluded : exclusions) {
      ObjectID v = Column(type, values);
      if (!excluded.empty()) Excluding(v, excluded);
      for (bool included : {false, true}) {
        const std::string what = "type " + std::to_string(type) + (excluded.empty() ? "" : ", exclusions") +
                                 (included ? ", included rows" : ", all rows");
        struct Level {
          double value;
          UInt16 seen;
          UInt32 rows;
        };
        std::vector<Level> levels;
        UInt32 missing = 0;
        for (SInt32 r = 1; r <= kRows; ++r) {
          if (included && std::find(excluded.begin(), excluded.end(), r) != excluded.end()) continue;
          const double x = Number(v, r);
          if (std::isnan(x)) {
            ++missing;
            continue;
          }
          auto at = std::find_if(levels.begin(), levels.end(), [&](const Level& l) { return l.value == x; });
          if (at == levels.end()) {
            levels.push_back({x, UInt16(levels.size() + 1), 1});
          } else {
            ++at->rows;
          }
        }
        std::stable_sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.value < b.value; });
        LevelMapMessage m{};
        m.header.target = v;
        m.header.code = kColGetLevelMap;
        m.included = included ? 1 : 0;
        ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << what;
        ASSERT_EQ(m.levelCount, SInt32(levels.size())) << what;
        const size_t size = kLevelMapHeadSize + size_t(VariableElementWidth(type));
        ASSERT_GE(GetHandleSize(m.map), Size((levels.size() + 1) * size)) << what;
        const UInt8* map = reinterpret_cast<const UInt8*>(*m.map);
        UInt32 head;
        std::memcpy(&head, map + 2, 4);
        EXPECT_EQ(head, missing) << what;
        for (size_t k = 1; k <= levels.size(); ++k) {
          UInt16 seen;
          UInt32 rows;
          std::memcpy(&seen, map + k * size, 2);
          std::memcpy(&rows, map + k * size + 2, 4);
          EXPECT_EQ(seen, levels[k - 1].seen) << what << ", level " << k;
          EXPECT_EQ(rows, levels[k - 1].rows) << what << ", level " << k;
          Finger f;
          ClearFinger(&f);
          UnOrdValue(v, SInt16(k), included ? kIncludedRows : kAllRows, &f);
          double x = 0;
          ConvertType(&f, &x);
          EXPECT_EQ(x, levels[k - 1].value) << what << ", level " << k;
          EXPECT_EQ(std::signbit(x), std::signbit(levels[k - 1].value)) << what << ", level " << k;
          Finger probe = f;
          EXPECT_EQ(OrdValue(v, &probe, included ? kIncludedRows : kAllRows), SInt16(k)) << what << ", level " << k;
        }
      }
    }
  }
}

TEST_F(CacheTest, LevelMapsOfLevelBytesAndOfIncludedRows) {
  ObjectID e = Keep(OMNewObject(kTDataVariableClass, 0));
  SetVariableAttributeFields(e, kEnumType, 0, kAppearanceNominal, 0, 0);
  ASSERT_EQ(SetVariableRowCount(e, 3), kOMDone);
  for (SInt32 r = 1; r <= 3; ++r) {
    Finger f;
    ClearFinger(&f);
    f.type = kEnumType;
    f.value[1] = r == 3 ? 5 : 2;
    const UInt32 index[4] = {UInt32(r), 0, 0, 0};
    ASSERT_EQ(SendVariableSetValue(e, &f, 1, index), kOMDone);
  }
  EXPECT_EQ(GetVariableNumLevels(e, 0), 2);
  Finger f;
  ClearFinger(&f);
  f.type = kEnumType;
  f.value[1] = 5;
  EXPECT_EQ(OrdValue(e, &f, kAllRows), 2);
  UnOrdValue(e, 2, kAllRows, &f);
  EXPECT_EQ(f.value[1], 5);

  ObjectID v = Column(kShortType, {1, 2, 3, 4, 5});
  Excluding(v, {2, 4});
  EXPECT_EQ(GetVariableNumLevels(v, 1), 3);
  EXPECT_EQ(GetVariableNumLevels(v, 0), 5);
  Finger two;
  ClearFinger(&two);
  two.type = kShortType;
  const SInt16 x = 2;
  std::memcpy(two.value, &x, 2);
  EXPECT_EQ(OrdValue(v, &two, kIncludedRows), 0);
}

TEST_F(CacheTest, TooManyDistinctValuesMakeAColumnNotNominal) {
  std::vector<double> values;
  for (int i = 0; i < kMaxLevels + 1; ++i) values.push_back(i);
  ObjectID v = Column(kLongType, values);
  EXPECT_FALSE(IsNominal(v, kAllRows));
  SetVariableRowCount(v, kMaxLevels);
  EXPECT_TRUE(IsNominal(v, kAllRows));
}

TEST_F(CacheTest, UnivariatesMatchHandWorkedValues) {
  ObjectID v = Column(kDoubleType, {2, 4, 4, 4, 5, 5, 7, 9});
  Summary s = Stats(v);
  const Block& b = s.all;
  EXPECT_EQ(b.count, 8);
  EXPECT_DOUBLE_EQ(b.mean, 5);
  EXPECT_DOUBLE_EQ(b.variance, 32.0 / 7);
  EXPECT_DOUBLE_EQ(b.standardDeviation, std::sqrt(32.0 / 7));
  EXPECT_DOUBLE_EQ(b.standardError, std::sqrt(32.0 / 7) / std::sqrt(8.0));
  EXPECT_DOUBLE_EQ(b.coefficientOfVariation, std::sqrt(32.0 / 7) / 5);
  EXPECT_DOUBLE_EQ(b.range, 7);
  EXPECT_DOUBLE_EQ(b.sum, 40);
  EXPECT_DOUBLE_EQ(b.sumOfSquares, 4 + 3 * 16 + 2 * 25 + 49 + 81);
  const double logs = std::log(2.0) + 3 * std::log(4.0) + 2 * std::log(5.0) + std::log(7.0) + std::log(9.0);
  EXPECT_NEAR(b.geometricMean, std::exp(logs / 8), 1e-12);
  EXPECT_NEAR(b.harmonicMean, 8 / (0.5 + 0.75 + 0.4 + 1.0 / 7 + 1.0 / 9), 1e-12);
  double low, high;
  RetMinMax(v, 1, &low, &high);
  EXPECT_EQ(low, 2.0);
  EXPECT_EQ(high, 9.0);
}

TEST_F(CacheTest, UnivariateEdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double variance;  // NaN: missing
    bool geometricMissing;
    bool cvMissing;
  } cases[] = {
      {"single value", {4}, kMissing, false, true},
      {"all equal and large", {1e15 + 0.1, 1e15 + 0.1, 1e15 + 0.1}, 0, false, false},
      {"a zero", {0, 1, 2}, 1, true, false},
      {"mean zero", {-1, 1}, 2, true, true},
  };
  for (const Case& c : cases) {
    Summary s = Stats(Column(kDoubleType, c.values));
    const Block& b = s.all;
    if (std::isnan(c.variance)) {
      EXPECT_TRUE(std::isnan(b.variance) && std::isnan(b.standardDeviation) && std::isnan(b.standardError)) << c.name;
      EXPECT_EQ(b.range, 0.0) << c.name;
    } else {
      EXPECT_EQ(b.variance, c.variance) << c.name;
    }
    EXPECT_EQ(std::isnan(b.geometricMean) && std::isnan(b.harmonicMean), c.geometricMissing) << c.name;
    EXPECT_EQ(std::isnan(b.coefficientOfVariation), c.cvMissing) << c.name;
  }
}

TEST_F(CacheTest, ANominalNumericColumnReportsItsRealVariance) {
  ObjectID v = Column(kDoubleType, {1, 2, 3, 4});
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 2, 0);
  Summary s = Stats(v);
  EXPECT_DOUBLE_EQ(s.all.variance, 5.0 / 3);
  EXPECT_TRUE(std::isnan(s.all.range));
  double low, high;
  RetMinMax(v, 1, &low, &high);
  EXPECT_TRUE(std::isnan(low) && std::isnan(high));
}

TEST_F(CacheTest, IncludedRowsAndMissingValuesAreCountedApart) {
  ObjectID v = Column(kDoubleType, {1, kMissing, 10, 2, 20, 3});
  ObjectID inclusion = Excluding(v, {3, 5});
  Summary s = Stats(v);
  EXPECT_EQ(s.all.count, 5);
  EXPECT_EQ(s.all.missingCount, 1);
  EXPECT_EQ(s.included.count, 3);
  EXPECT_EQ(s.included.missingCount, 1);
  EXPECT_DOUBLE_EQ(s.included.mean, 2);
  EXPECT_DOUBLE_EQ(s.all.mean, 36.0 / 5);

  // Excluding the missing row too takes it out of the included count only.
  SetNumber(inclusion, 2, 0);
  ColumnWordMessage m{};
  m.header.target = v;
  m.header.code = kColInclusionChanged;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  s = Stats(v);
  EXPECT_EQ(s.included.missingCount, 0);
  EXPECT_EQ(s.all.missingCount, 1);

  // An edit makes the summary stale; the next request rebuilds it.
  SetNumber(v, 1, 7);
  EXPECT_DOUBLE_EQ(Stats(v).included.mean, 4);
}

TEST_F(CacheTest, CachesAreStoredWithTheColumnAndDamageIsRefused) {
  ObjectID v = Column(kDoubleType, {3, 1, 3});
  const UnivariateStats before = RawStats(v);
  ASSERT_TRUE(IsNominal(v, kAllRows));
  ASSERT_EQ(Store(v), kOMDone);
  std::string bytes = StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataVariableClass, &back), kOMDone);
  const UnivariateStats after = RawStats(back);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(GetVariableNumLevels(back, 0), 2);
  EXPECT_EQ(Numbers(back), (std::vector<double>{3, 1, 3}));

  // The all-rows map block comes after the column block (38 bytes), the
  // summary (12 + 2 x 128) and the included map (44 bytes, empty).
  const size_t map = 38 + 12 + 2 * 128 + 44;
  ASSERT_EQ(nble::GetU32(bytes.data() + map), 0x00010001u);
  ASSERT_EQ(nble::GetU32(bytes.data() + map + 16), 2u);
  std::string damaged = bytes;
  nble::PutU32(damaged.data() + map + 16, 5);  // more levels than the entries hold
  ResetStream(damaged);
  EXPECT_EQ(Load(kTDataVariableClass, &back), kOMWrongRecordVersion);
  damaged = bytes;
  nble::PutU32(damaged.data() + 38, 0x00010009);  // summary version
  ResetStream(damaged);
  EXPECT_EQ(Load(kTDataVariableClass, &back), 7);
}

}  // namespace
}  // namespace dstest

namespace dstest {
namespace {

TEST_F(CacheTest, CategoriesAreMadeFromTheLevelsOfAColumn) {
  ObjectID v = Column(kDoubleType, {2.5, 1, 2.5});
  ObjectID made = 0;
  ASSERT_EQ(MakeCategoryFromLevels(v, kAllRows, &made), noErr);
  Keep(made);
  EXPECT_TRUE(ItsACategoryVariable(made));
  EXPECT_EQ(GetVariableRowCount(made), 2);
  EXPECT_EQ(Text(made, 1), "1.00");
  EXPECT_EQ(Text(made, 2), "2.50");

  std::vector<double> many;
  for (int i = 0; i < 300; ++i) many.push_back(i);
  UInt32 before = 0;
  Handle list = nullptr;
  OMCreateObjectList(kTCategoryTypeVariableClass, &before, &list);
  if (list != nullptr) DisposeHandle(list);
  EXPECT_EQ(MakeCategoryFromLevels(Column(kLongType, many), kAllRows, &made), 104);
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(MakeCategoryFromLevels(Column(kObjectType, {}), kAllRows, &made), 103);
  UInt32 after = 0;
  OMCreateObjectList(kTCategoryTypeVariableClass, &after, &list);
  if (list != nullptr) DisposeHandle(list);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace dstest


namespace dstest {
namespace {

TEST_F(CacheTest, AChangeOfTheInclusionVariableMakesTheIncludedSummaryStale) {
  ObjectID v = Column(kDoubleType, {1, 2, 3});
  ObjectID inclusion = Excluding(v, {});
  EXPECT_EQ(Stats(v).included.count, 3);
  SetNumber(inclusion, 1, 0);
  for (SInt32 kind : {2, 3}) {
    Handle enquirer = nullptr;
    ASSERT_EQ(ResizeChangeEnquirer(&enquirer, 1), kOMDone);
    reinterpret_cast<UInt32*>(*enquirer)[1] = 1;
    ChangeNote* note = reinterpret_cast<ChangeNote*>(*enquirer + 8);
    *note = ChangeNote{0, inclusion, kind, 0};
    OMChangeNoticeMessage m{};
    m.header.target = v;
    m.header.code = kOMChangeNotice;
    m.enquirer = enquirer;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    TossChangeEnquirer(&enquirer);
    // A change of names or attributes leaves the summary alone.
    EXPECT_EQ(Stats(v).included.count, kind == 2 ? 3 : 2) << kind;
  }
}

}  // namespace
}  // namespace dstest

namespace dstest {
namespace {

/* What the summary of some rows must hold: the values added one at a time
   in row order, so that sums and the values made from them compare
   exactly; the spread is checked against the two-pass sum of squares. */
struct RowByRow {
  SInt32 count = 0, missing = 0;
  double sum = 0, squares = 0, logs = 0, reciprocals = 0, shift = 0, deviations = 0;
  double low = INFINITY, high = -INFINITY;
  bool positive = true;
  std::vector<double> values;

  void Add(double x) {
    if (std::isnan(x)) {
      ++missing;
      return;
    }
    if (count == 0) shift = x;
    ++count;
    deviations += x - shift;
    sum += x;
    squares += x * x;
    low = std::min(low, x);
    high = std::max(high, x);
    values.push_back(x);
    if (!positive) return;
    if (x > 0) {
      logs += std::log(x);
      reciprocals += 1 / x;
    } else {
      positive = false;
    }
  }

  void Check(const Block& b, double low_, double high_, const std::string& what) const {
    EXPECT_EQ(b.count, count) << what;
    EXPECT_EQ(b.missingCount, missing) << what;
    EXPECT_EQ(b.sum, sum) << what;
    EXPECT_EQ(b.sumOfSquares, squares) << what;
    /* The mean is taken from the deviations from the first value. */
    EXPECT_EQ(b.mean, shift + deviations / count) << what;
    if (positive) {
      EXPECT_EQ(b.geometricMean, std::exp(logs / count)) << what;
      EXPECT_EQ(b.harmonicMean, count / reciprocals) << what;
    } else {
      EXPECT_TRUE(std::isnan(b.geometricMean) && std::isnan(b.harmonicMean)) << what;
    }
    double ss = 0;
    for (double x : values) ss += (x - sum / count) * (x - sum / count);
    EXPECT_NEAR(b.variance, ss / (count - 1), 1e-12 * ss / (count - 1)) << what;
    EXPECT_EQ(low_, low) << what;
    EXPECT_EQ(high_, high) << what;
  }
};

/* Columns long enough to be summed in several blocks, of each stored
   number type, with missing values, a zero (row 1300) and a negative
   value (row 2500) that each summary sees or not as they are excluded;
   rows excluded from the first, from the middle of a block, or not at
   all, by an inclusion variable's bitmap or by a column of flags. */
TEST_F(CacheTest, BlockSummariesAddEveryValueInRowOrder) {
  constexpr SInt32 kRows = 2600;
  std::vector<double> values(kRows);
  for (SInt32 r = 1; r <= kRows; ++r) {
    double x = double((r * 37) % 1000 + 1) / 8;
    if (r % 97 == 0) x = kMissing;
    if (r == 1300) x = 0;
    if (r == 2500) x = -5;
    values[size_t(r - 1)] = x;
  }
  const std::vector<std::vector<SInt32>> exclusions = {{}, {1, 2, 3}, {1300, 1301, 1302, 2000}, {1300, 2500}};
  for (UInt32 type : {kDoubleType, kSingleType, kLongType, kShortType}) {
    for (size_t e = 0; e < exclusions.size(); ++e) {
      for (bool bitmap : {true, false}) {
        const std::string what = "type " + std::to_string(type) + ", exclusion " + std::to_string(e) +
                                 (bitmap ? ", bitmap" : ", flags");
        ObjectID v = Column(type, values);
        const std::vector<SInt32>& excluded = exclusions[e];
        if (bitmap) {
          ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
          ASSERT_EQ(SetVariableRowCount(inclusion, kRows), kOMDone);
          for (SInt32 r : excluded) SetNumber(inclusion, r, 0);
          ColumnWordMessage m{};
          m.header.target = v;
          m.header.code = kColSetInclusion;
          m.word = inclusion;
          ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
        } else {
          Excluding(v, excluded);
        }
        RowByRow all, included;
        for (SInt32 r = 1; r <= kRows; ++r) {
          const double x = Number(v, r);
          all.Add(x);
          if (std::find(excluded.begin(), excluded.end(), r) == excluded.end()) included.Add(x);
        }
        const Summary s = Stats(v);
        double low, high;
        RetMinMax(v, 1, &low, &high);
        all.Check(s.all, low, high, what + ", all rows");
        RetMinMax(v, 0, &low, &high);
        included.Check(s.included, low, high, what + ", included rows");
      }
    }
  }
}

}  // namespace
}  // namespace dstest

namespace dstest {
namespace {

UnivariateStats StatsWithoutMeansOfLogs(ObjectID v) {
  Handle h = GetVariablesUnivariatesWithoutMeansOfLogs(v);
  UnivariateStats s{};
  EXPECT_NE(h, nullptr);
  if (h != nullptr) std::memcpy(&s, *h, sizeof s);
  return s;
}

/* The summary asked without the geometric and harmonic means holds every
   other field to the bit, those two missing; asked plainly afterwards (or
   saved) it holds the same bytes as a summary built whole, on columns
   with values that are not positive, missing values, and excluded rows
   before, among and after them. */
TEST_F(CacheTest, MeansOfLogsLeftOutAreTakenLaterToTheSameBits) {
  constexpr SInt32 kRows = 2600;
  std::vector<double> values(kRows);
  for (SInt32 r = 1; r <= kRows; ++r) {
    double x = double((r * 53) % 977 + 1) / 16;
    if (r % 89 == 0) x = kMissing;
    if (r == 1700) x = 0;
    values[size_t(r - 1)] = x;
  }
  const std::vector<std::vector<SInt32>> exclusions = {{}, {1, 2}, {1700}, {1025, 1700, 2599}};
  for (UInt32 type : {kDoubleType, kSingleType, kLongType, kShortType}) {
    for (size_t e = 0; e < exclusions.size(); ++e) {
      const std::string what = "type " + std::to_string(type) + ", exclusion " + std::to_string(e);
      ObjectID whole = Column(type, values), later = Column(type, values);
      if (!exclusions[e].empty()) {
        Excluding(whole, exclusions[e]);
        Excluding(later, exclusions[e]);
      }
      UnivariateStats expected = RawStats(whole);
      UnivariateStats without = StatsWithoutMeansOfLogs(later);
      EXPECT_EQ(without.meansOfLogsLeft, 1) << what;
      for (UnivariateBlock* b : {&without.all, &without.included}) {
        EXPECT_TRUE(std::isnan(b->geometricMean) && std::isnan(b->harmonicMean)) << what;
      }
      /* Every field but the two means is already the same. */
      UnivariateStats masked = expected;
      for (UnivariateBlock* b : {&masked.all, &masked.included}) b->geometricMean = b->harmonicMean = 0;
      for (UnivariateBlock* b : {&without.all, &without.included}) b->geometricMean = b->harmonicMean = 0;
      masked.meansOfLogsLeft = without.meansOfLogsLeft = 0;
      EXPECT_EQ(std::memcmp(&masked, &without, sizeof masked), 0) << what;
      /* Asked without them again, the summary keeps what it has. */
      EXPECT_EQ(StatsWithoutMeansOfLogs(whole).meansOfLogsLeft, 0) << what;
      const UnivariateStats taken = RawStats(later);
      EXPECT_EQ(std::memcmp(&expected, &taken, sizeof expected), 0) << what;
    }
  }
  /* The one row, a positive value, a non-positive first value. */
  for (const std::vector<double>& few : {std::vector<double>{4}, std::vector<double>{-1, 2, 3}, std::vector<double>{kMissing}}) {
    ObjectID whole = Column(kDoubleType, few), later = Column(kDoubleType, few);
    (void)StatsWithoutMeansOfLogs(later);
    const UnivariateStats expected = RawStats(whole), taken = RawStats(later);
    EXPECT_EQ(std::memcmp(&expected, &taken, sizeof expected), 0) << few.size();
  }
}

/* A column whose summary was asked without the means of logs is saved
   with the whole summary, the same bytes as one asked plainly. */
TEST_F(CacheTest, ASummaryWithoutMeansOfLogsIsSavedWhole) {
  const std::vector<double> values = {3, 1.5, kMissing, 8, 2};
  ObjectID whole = Column(kDoubleType, values), later = Column(kDoubleType, values);
  (void)RawStats(whole);
  ASSERT_EQ(Store(whole), kOMDone);
  const std::string expected = StreamBytes();
  ResetStream("");
  (void)StatsWithoutMeansOfLogs(later);
  ASSERT_EQ(Store(later), kOMDone);
  const std::string saved = StreamBytes();
  /* The column block (38 bytes) and the summary (12 + 2 x 128). */
  constexpr size_t kSummaryEnd = 38 + 12 + 2 * 128;
  ASSERT_GE(saved.size(), kSummaryEnd);
  EXPECT_EQ(saved.substr(0, kSummaryEnd), expected.substr(0, kSummaryEnd));
  ObjectID back = 0;
  ResetStream(saved);
  ASSERT_EQ(Load(kTDataVariableClass, &back), kOMDone);
  const UnivariateStats read = RawStats(back), taken = RawStats(later);
  EXPECT_EQ(std::memcmp(&read, &taken, sizeof read), 0);
}

}  // namespace
}  // namespace dstest
