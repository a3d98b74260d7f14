/*
** The percentile records: sorting once and evaluating the settings' list,
** against R's quantile(type = 5), which matches wherever the position
** n p + 1/2 lies within 1..n (outside it R answers an end value, here the
** percentile is missing).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"

namespace {

using namespace basicstat_percentiles;

// Gives a new handle that the caller, or the record it is put in, owns. An empty vector gives a
// handle of size 0, not a null one.
Handle Doubles(const std::vector<double>& v) {
  Handle h = NewHandle(Size(v.size() * 8));
  if (!v.empty()) std::memcpy(*h, v.data(), v.size() * 8);
  return h;
}

// Expects a handle that is not null, as it asks for the size at once.
std::vector<double> DoublesIn(Handle h) {
  std::vector<double> out(size_t(GetHandleSize(h)) / 8);
  if (!out.empty()) std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

// Builds a settings block by hand: the switch in byte 0 is off, the count is at byte 2 and the
// list starts at byte 4.
Handle Settings(const std::vector<double>& p) {
  Handle h = NewHandleClear(Size(4 + 8 * p.size()));
  const SInt16 count = SInt16(p.size());
  std::memcpy(*h + 2, &count, 2);
  if (!p.empty()) std::memcpy(*h + 4, p.data(), p.size() * 8);
  return h;
}

constexpr double kNA = std::nan("");  // a missing expectation

// The expected entries follow the order of p, which need not be ascending: the answers come in the
// order of the list.
struct Case {
  const char* name;
  std::vector<double> values;
  std::vector<double> p;
  std::vector<double> expected;
};

/* R: x <- c(3.2,-1.5,7.25,0.4,3.2,11,2.5,-4.75,6.1,0.4,9.3,5.5,-2.2)
      quantile(x, c(.1,.25,.5,.75,.9), type = 5)
      quantile(x, c(.05,1/3,.95,.02), type = 5)  (0.02: position 0.76, R clamps) */
const std::vector<double> kMixed = {3.2, -1.5, 7.25, 0.4, 3.2, 11.0, 2.5, -4.75, 6.1, 0.4, 9.3, 5.5, -2.2};

// Worked for the mixed values: 13 * 0.1 + 0.5 = 1.8, so the result is -4.75 + 0.8 * (-2.2 + 4.75)
// = -2.71. In the last case 5 * 0.1 + 0.5 = 1 and 5 * 0.9 + 0.5 = 5 hit the first and the last
// value exactly.
const Case kCases[] = {
    {"one to ten", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {0.1, 0.25, 0.5, 0.75, 0.9}, {1.5, 3, 5.5, 8, 9.5}},
    /* positions 0.9 and 4.1 fall outside 1..4 */
    {"four values", {4, 1, 3, 2}, {0.1, 0.25, 0.5, 0.75, 0.9}, {kNA, 1.5, 2.5, 3.5, kNA}},
    {"one value", {7.5}, {0.1, 0.25, 0.5, 0.75, 0.9}, {kNA, kNA, 7.5, kNA, kNA}},
    {"mixed defaults", kMixed, {0.1, 0.25, 0.5, 0.75, 0.9}, {-2.71, -0.075, 3.2, 6.3875, 9.64}},
    {"mixed other list", kMixed, {0.05, 1.0 / 3.0, 0.95, 0.02}, {-4.3675, 0.4, 10.745, kNA}},
    /* positions exactly 1 and n: the end values, not missing */
    {"ends exactly", {5, 1, 3, 2, 4}, {0.1, 0.9}, {1, 5}},
};

class PercentileCases : public ::testing::TestWithParam<Case> {};

TEST_P(PercentileCases, AgreeWithRType5InsideTheSample) {
  const Case& c = GetParam();
  Handle settings = Settings(c.p);
  // The record itself lives on the stack. Just its two arrays are handles, and they are disposed
  // at the end of the test.
  PercentileRecord record;
  ASSERT_EQ(InitPercentileRecord(&record, SInt16(c.p.size())), 0);
  // The values go in unsorted. Finishing the record sorts them in the same handle, counts them and
  // fills the percentile array that the initialisation made for the given count.
  record.sortedValues = Doubles(c.values);
  FinishPercentileRecord(&record, settings);

  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.valueCount, UInt32(c.values.size()));
  const std::vector<double> sorted = DoublesIn(record.sortedValues);
  // Equal neighbours are allowed, since the mixed sample holds 0.4 and 3.2 twice each.
  for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i - 1], sorted[i]);
  const std::vector<double> got = DoublesIn(record.percentileValues);
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t j = 0; j < got.size(); ++j) {
    // NaN equals nothing, itself included, so a missing expectation is recognised by isnan and the
    // answer is tested for the missing value.
    if (std::isnan(c.expected[j]))
      EXPECT_TRUE(IsMissingExtended(got[j])) << "entry " << j << " = " << got[j];
    else
      EXPECT_NEAR(got[j], c.expected[j], 1e-12) << "entry " << j;
  }
  DisposeAndClear(&record.sortedValues);
  DisposeAndClear(&record.percentileValues);
  DisposeHandle(settings);
}

INSTANTIATE_TEST_SUITE_P(Percentiles, PercentileCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

TEST(PercentileSettings, DefaultsAndShortBlocks) {
  Handle settings = NewPercentileSettings();
  ASSERT_NE(settings, nullptr);
  // The header of 4 bytes and five doubles of 8 bytes.
  EXPECT_EQ(GetHandleSize(settings), 44);
  EXPECT_EQ(ShowPercentileLinesOf(settings), 0);
  ASSERT_EQ(PercentileCountOf(settings), 5);
  const double defaults[] = {0.1, 0.25, 0.5, 0.75, 0.9};
  for (SInt16 j = 0; j < 5; ++j) EXPECT_EQ(PercentileAt(settings, j), defaults[j]);
  /* past the block's end: missing, never a read beyond it */
  EXPECT_TRUE(IsMissingExtended(PercentileAt(settings, 5)));
  DisposeHandle(settings);
}

// The length of the percentile array is fixed when the record is initialised. Finishing it must
// fill just that many entries, however long the list in the settings is.
TEST(PercentileRecords, RecordCountBoundsTheWalkWhenSettingsDiffer) {
  /* a record made for two percentiles, settings since read with five */
  Handle settings = NewPercentileSettings();
  PercentileRecord record;
  ASSERT_EQ(InitPercentileRecord(&record, 2), 0);
  record.sortedValues = Doubles({4, 2, 3, 1, 5, 6, 7, 8, 9, 10});
  FinishPercentileRecord(&record, settings);
  const std::vector<double> got = DoublesIn(record.percentileValues);
  // Ten values put p = 0.1 at position 1.5 and p = 0.25 at position 3, so the first two defaults
  // give 1.5 and 3.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_DOUBLE_EQ(got[0], 1.5);
  EXPECT_DOUBLE_EQ(got[1], 3.0);
  DisposeAndClear(&record.sortedValues);
  DisposeAndClear(&record.percentileValues);

  /* a record without values stays unfinished */
  ASSERT_EQ(InitPercentileRecord(&record, 5), 0);
  // No sorted values were put in after the initialisation, so the status still says that there are
  // none. The percentile array exists all the same and has to be disposed.
  FinishPercentileRecord(&record, settings);
  EXPECT_EQ(record.status, kRecordNoValues);
  EXPECT_EQ(record.valueCount, 0u);
  DisposeAndClear(&record.percentileValues);
  DisposeHandle(settings);
}

TEST(PercentileRecords, FreeingDisposesEveryRecordsArrays) {
  Handle results = NewHandleClear(PercentileResultsSize(2));
  // The cleared block says nothing about its size in records, so the total must be set before the
  // records are walked.
  PercResultsOf(results)->recordTotal = 2;
  for (SInt32 r = 1; r <= 2; ++r) {
    ASSERT_EQ(InitPercentileRecord(PercRecordOf(results, r), 5), 0);
    PercRecordOf(results, r)->sortedValues = Doubles({1, 2});
  }
  FreePercentileResults(results);
  for (SInt32 r = 1; r <= 2; ++r) {
    // The records can still be read here, since freeing takes the arrays and sets their handles to
    // null but leaves the block to the caller.
    EXPECT_EQ(PercRecordOf(results, r)->sortedValues, nullptr);
    EXPECT_EQ(PercRecordOf(results, r)->percentileValues, nullptr);
  }
  DisposeHandle(results);
}

}  // namespace
