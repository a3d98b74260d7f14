/*
** The analyses' statistical support routines against independent
** references: every expected statistic below was computed once in R and is
** written with the command that made it. R clamps a quantile outside the
** sample to its end values; these routines answer missing there instead.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace {

// As an expected value it means "the answer must be missing"; it is tested with isnan first, since
// NaN compares unequal even to itself.
constexpr double kNA = NAN;

/* A handle holding the doubles given; the test owns it. */
struct Reals {
  // An empty vector still makes a handle, of size 0. The copy is skipped then, because data() may
  // be null and memcpy must not be given a null pointer even for no bytes.
  explicit Reals(const std::vector<double>& v) : h(NewHandle(Size(v.size() * sizeof(double)))) {
    if (!v.empty()) std::memcpy(*h, v.data(), v.size() * sizeof(double));
  }
  ~Reals() {
    if (h != nullptr) DisposeHandle(h);
  }
  // The count comes from the block's size, not from what a test passed to the routine, so values
  // beyond a sorted part are returned too.
  std::vector<double> Values() const {
    std::vector<double> v(size_t(GetHandleSize(h)) / sizeof(double));
    if (!v.empty()) std::memcpy(v.data(), *h, v.size() * sizeof(double));
    return v;
  }
  // Disposed by the destructor. Hand a Reals on by reference: the implicit copy would hold the
  // same handle, and both destructors would dispose it.
  Handle h;
};

// The tolerance is relative above 1 and absolute below it: with 1e-9, an expected 0.0278 is
// allowed 1e-9, while an expected 200 is allowed 2e-7. An expected NaN has to be handled first, as
// no distance to it passes EXPECT_NEAR.
void ExpectSame(double actual, double expected, double relative, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(IsMissingExtended(actual)) << what << ": " << actual;
    return;
  }
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

/* ---- Percentiles, sorting, growing ---- */

TEST(SupportPercentiles, AgreeWithRInsideTheSampleAndAreMissingOutside) {
  // Already ascending, as the percentile is read by position. Type 5 puts p at n * p + 0.5: for p
  // 0.33 that is 3.8, so the answer is 4.7 + 0.8 * (5.0 - 4.7) = 4.94. For p 0.04 it is 0.9,
  // before the first value, and for p 0.96 it is 10.1, past the last.
  const std::vector<double> x10 = {2.5, 3.1, 4.7, 5.0, 6.2, 7.9, 8.8, 9.4, 10.6, 12.3};
  struct Case {
    std::vector<double> x;
    double p;
    double expected;
  } cases[] = {
      /* quantile(x10, c(0.05, 0.1, 0.25, 0.33, 0.5, 0.9, 0.95), type = 5) */
      {x10, 0.05, 2.5},
      {x10, 0.1, 2.8},
      {x10, 0.25, 4.7},
      {x10, 0.33, 4.94},
      {x10, 0.5, 7.05},
      {x10, 0.9, 11.45},
      {x10, 0.95, 12.3},
      /* quantile(c(1, 2, 3, 4), 0.5, type = 5) */
      {{1, 2, 3, 4}, 0.5, 2.5},
      /* quantile(c(7, 11), c(0.25, 0.6, 0.75), type = 5): positions 1, 1.7, 2 */
      {{7, 11}, 0.25, 7},
      {{7, 11}, 0.6, 9.8},
      {{7, 11}, 0.75, 11},
      /* R clamps these to an end value; the position lies outside 1..n. */
      {x10, 0.04, kNA},
      {x10, 0.96, kNA},
      {{1, 2, 3, 4}, 0.1, kNA},
      {x10, 0.0, kNA},
      {x10, 1.0, kNA},
      {x10, kNA, kNA},
      /* One value answers only the median. */
      {{5.5}, 0.5, 5.5},
      {{5.5}, 0.25, kNA},
      /* Equal neighbours give that value exactly, not a rounding of it. */
      {{0.1, 0.1, 0.1}, 0.3, 0.1},
  };
  for (const Case& c : cases) {
    Reals r(c.x);
    const double got = CalcOnePercentile(r.h, SInt32(c.x.size()), c.p);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(IsMissingExtended(got)) << "n " << c.x.size() << " p " << c.p << " gave " << got;
    } else {
      // Purely relative, so a case whose expected value is 0 would have to match exactly.
      EXPECT_NEAR(got, c.expected, 1e-14 * std::fabs(c.expected)) << "n " << c.x.size() << " p " << c.p;
    }
  }
  // Exact equality here, because the tolerance in the loop would hide an interpolation that misses
  // 0.1 by its last bit. The temporary lives until the full expression ends, so its handle is
  // valid throughout the call.
  EXPECT_EQ(CalcOnePercentile(Reals({0.1, 0.1, 0.1}).h, 3, 0.3), 0.1);
}

TEST(SupportPercentiles, EmptyOrShortArraysAreMissing) {
  Reals three({1, 2, 3});
  // The block is good and only the count is wrong: no values gives a missing answer, not the first
  // value of the block.
  EXPECT_TRUE(IsMissingExtended(CalcOnePercentile(three.h, 0, 0.5)));
  EXPECT_TRUE(IsMissingExtended(CalcOnePercentile(three.h, 4, 0.5))) << "more values asked than the block holds";
  EXPECT_TRUE(IsMissingExtended(CalcOnePercentile(nullptr, 3, 0.5)));
}

TEST(SupportRealArrays, SortAscendingWithMissingValuesLast) {
  // Very large and very small magnitudes of both signs, a tie at -1 and two missing values apart
  // from each other; seven numbers must fill places 0 to 6 and the missing values places 7 and 8.
  Reals r({3.5, kNA, -1, 1e300, 0, kNA, -1, 2.25, -1e-300});
  SortRealArray(r.h, 9);
  const std::vector<double> got = r.Values();
  const std::vector<double> numbers = {-1, -1, -1e-300, 0, 2.25, 3.5, 1e300};
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(got[i], numbers[i]) << i;
  EXPECT_TRUE(std::isnan(got[7]) && std::isnan(got[8]));

  Reals partial({3, 2, 1});
  // With n = 2 the 1 stays in third place although it is the smallest.
  SortRealArray(partial.h, 2);
  EXPECT_EQ(partial.Values(), (std::vector<double>{2, 3, 1})) << "only the first n are sorted";
  SortRealArray(partial.h, 5);
  EXPECT_EQ(partial.Values(), (std::vector<double>{2, 3, 1})) << "a count past the block is refused";
}

/* A large sample is sorted by its bits: it must come out as the
   comparison sort leaves it, over negative and positive numbers of every
   size, infinities, ties and both zeros; with a missing value among them
   the comparison sort does the work and puts it last. */
TEST(SupportRealArrays, LargeSamplesSortAsTheComparisonSortDoes) {
  std::vector<double> v;
  // A xorshift generator with a fixed seed, so every run sorts the same sample. The seed must not
  // be 0: the shifts and exclusive-ors would then give 0 for ever.
  UInt64 state = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // Scales run from 2^-100 to 2^99, so the exponent bits vary as well as the mantissa.
    const double scale = std::ldexp(1.0, int(state % 200) - 100);
    // The shift keeps 53 bits and the divisor is 2^53, which gives a number in [0, 1); subtracting
    // 0.5 brings in both signs.
    v.push_back((double(state >> 11) / 9007199254740992.0 - 0.5) * scale);
    // Whole numbers from -3 to 3, about two hundred of them, supply the ties.
    if (i % 97 == 0) v.push_back(double(int(state % 7) - 3));
  }
  v.insert(v.end(), {HUGE_VAL, -HUGE_VAL, 0.0, 5e-324, -5e-324, 1.7976931348623157e308});
  std::vector<double> expected = v;
  std::sort(expected.begin(), expected.end());
  Reals r(v);
  SortRealArray(r.h, SInt32(v.size()));
  const std::vector<double> got = r.Values();
  ASSERT_EQ(got.size(), expected.size());
  // Zeros of either sign pass as equal here, so this loop cannot show their order; the sample of
  // zeros below does that.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
  /* Zeros of either sign compare equal; negative ones come first. */
  Reals zeros(std::vector<double>(4000, 0.0));
  double* z = reinterpret_cast<double*>(*zeros.h);
  // Two negative zeros, at both ends, among 3996 positive ones. Sorted, -1 is at 0, the negative
  // zeros at 1 and 2, the positive ones from 3 to 3998, and 1 at 3999.
  z[0] = -0.0, z[1] = 1, z[2] = -1, z[3999] = -0.0;
  SortRealArray(zeros.h, 4000);
  // The block's address is taken from the handle again after the sort instead of assuming that the
  // block stayed where it was.
  z = reinterpret_cast<double*>(*zeros.h);
  EXPECT_EQ(z[0], -1);
  EXPECT_TRUE(std::signbit(z[1]) && std::signbit(z[2]) && !std::signbit(z[3]));
  EXPECT_EQ(z[3999], 1);

  // This one NaN replaces a number, so the earlier expected order no longer applies. Only its
  // place at the end and the order of the rest are checked; is_sorted leaves out the last element,
  // as comparisons with NaN say nothing about order.
  v[123] = kNA;
  Reals gap(v);
  SortRealArray(gap.h, SInt32(v.size()));
  const std::vector<double> withGap = gap.Values();
  EXPECT_TRUE(std::isnan(withGap.back()));
  EXPECT_TRUE(std::is_sorted(withGap.begin(), withGap.end() - 1));
}

/* Samples whose keys crowd into a few of the top digit's groups, so that
   the groups are dealt again by lower digits or left to insertion: every
   one must come out exactly as the comparison sort leaves it. */
TEST(SupportRealArrays, CrowdedSamplesSortAsTheComparisonSortDoes) {
  struct Case {
    const char* name;
    int n;
    // Makes element i from its index and a random u in [0, 1). It is a plain function pointer, so
    // the lambdas in the table must not capture anything.
    double (*value)(int i, double u);
  };
  // The shapes defeat a split by leading bits in different ways. In "neighbouring doubles" the
  // step 2.2e-16 is about one spacing of doubles above 1, so the three values differ only in their
  // lowest bits; in the cluster case 49999 values lie within 1e-12 of 1 while one stands far off.
  const Case cases[] = {
      {"squares crowding one end", 300000, [](int, double u) { return 1000 + u * u * 10; }},
      {"five values", 100000, [](int i, double) { return double(i % 5); }},
      {"a cluster and one far value", 50000, [](int i, double u) { return i == 777 ? -1e300 : 1 + u * 1e-12; }},
      {"neighbouring doubles", 40000, [](int i, double) { return std::nextafter(1.0, 2.0) + (i % 3) * 2.2e-16; }},
      {"signs and scales", 70001, [](int i, double u) { return (i % 2 ? -1 : 1) * std::exp(u * 40 - 20); }},
      {"just above the comparison sort", 2048, [](int, double u) { return std::floor(u * 40); }},
      {"groups of a few", 3000, [](int i, double u) { return double(i % 100) + u * 1e-3; }},
      /* Large enough for the groups to be ordered on several threads. */
      {"signs and scales, many", 600000, [](int i, double u) { return (i % 2 ? -1 : 1) * std::exp(u * 40 - 20); }},
      {"few values, many", 400000, [](int i, double) { return double(i % 3) - 1; }},
      {"one group holding most", 500000, [](int i, double u) { return i % 50 == 0 ? u * 1e6 : 1 + u * 1e-9; }},
  };
  // Seeded once for the whole table: each case continues where the one before stopped, so
  // inserting a case or changing an n alters the random data of those after it.
  UInt64 state = 2463534242ull;
  for (const Case& c : cases) {
    std::vector<double> v;
    for (int i = 0; i < c.n; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      v.push_back(c.value(i, double(state >> 11) / 9007199254740992.0));
    }
    std::vector<double> expected = v;
    std::sort(expected.begin(), expected.end());
    Reals r(v);
    SortRealArray(r.h, SInt32(v.size()));
    EXPECT_TRUE(r.Values() == expected) << c.name;
  }
}

/* The radix sort the distribution-free tests share: stable with a payload
   of each size, ordered by bits alone (-0 before +0, a NaN with its sign
   set first and one without it last), on one thread and on several. */
TEST(SupportRealArrays, TheBitSortIsStableAndCarriesItsPayload) {
  // Turns a double's bits into an unsigned number that sorts in the same order. Negative values
  // are complemented, so larger magnitudes get smaller keys; the others get the top bit set, which
  // puts them above every negative. Thus -0 becomes 0x7FFFFFFFFFFFFFFF and +0 becomes
  // 0x8000000000000000, its direct successor.
  auto keyOf = [](double x) {
    UInt64 b;
    std::memcpy(&b, &x, sizeof b);
    return (b >> 63) != 0 ? ~b : b | (UInt64(1) << 63);
  };
  for (size_t n : {size_t(3000), size_t(600000)}) {
    std::vector<double> v(n);
    UInt64 state = 88172645463325252ull;
    for (size_t i = 0; i < n; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      // Only 41 whole numbers, a fifth of them scaled by 1e-3, so at most 81 distinct values
      // before the special ones are set. The long runs of ties are what makes an unstable sort
      // show.
      v[i] = double(SInt64(state % 41) - 20) * (i % 5 == 0 ? 1e-3 : 1.0);
    }
    // Signed zeros in mixed order, then both NaNs and both infinities, overwrite fixed places; n
    // must stay above 13.
    v[7] = -0.0, v[8] = 0.0, v[9] = -0.0;
    v[10] = std::copysign(std::nan(""), -1.0), v[11] = std::nan(""), v[12] = HUGE_VAL, v[13] = -HUGE_VAL;
    std::vector<UInt32> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = UInt32(i);
    // The reference: order[i] is the place in v of the element that belongs at i, with ties in
    // their original order. A payload that started as the indices must therefore end up equal to
    // it.
    std::stable_sort(order.begin(), order.end(), [&](UInt32 a, UInt32 b) { return keyOf(v[a]) < keyOf(v[b]); });

    std::vector<double> x = v, scratch(n);
    std::vector<UInt64> wide(n), wideScratch(n);
    std::vector<UInt16> mid(n), midScratch(n);
    std::vector<UInt8> narrow(n), narrowScratch(n);
    // The narrower payloads hold the index modulo 65536 and modulo 256. They repeat in large
    // samples, so it is the eight-byte payload that identifies each element fully.
    for (size_t i = 0; i < n; ++i) wide[i] = i, mid[i] = UInt16(i), narrow[i] = UInt8(i);
    std::vector<double> x2 = v, x1 = v, x0 = v;
    // The third argument is the payload's size in bytes per element. Each call gets its own copy
    // of v, because the keys are sorted in place.
    ASSERT_TRUE(SortRealsByBits(x.data(), wide.data(), 8, n, scratch.data(), wideScratch.data()));
    // Scratch space for the keys may be left out, as here and in the next two calls; with no
    // payload its scratch space may be null as well.
    ASSERT_TRUE(SortRealsByBits(x2.data(), mid.data(), 2, n, nullptr, midScratch.data()));
    ASSERT_TRUE(SortRealsByBits(x1.data(), narrow.data(), 1, n, nullptr, narrowScratch.data()));
    ASSERT_TRUE(SortRealsByBits(x0.data(), nullptr, 0, n, nullptr, nullptr));
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(wide[i], order[i]) << n << " at " << i;
      ASSERT_EQ(mid[i], UInt16(order[i])) << n << " at " << i;
      ASSERT_EQ(narrow[i], UInt8(order[i])) << n << " at " << i;
      // Compared by key and not with ==, which would fail for equal NaNs and would accept -0 in
      // the place of +0.
      ASSERT_EQ(keyOf(x[i]), keyOf(v[order[i]])) << n << " at " << i;
      ASSERT_EQ(keyOf(x0[i]), keyOf(x[i])) << n << " at " << i;
    }
    EXPECT_TRUE(std::isnan(x.front()) && std::signbit(x.front()));
    EXPECT_TRUE(std::isnan(x.back()) && !std::signbit(x.back()));
  }
  double three[3] = {3, 2, 1};
  UInt32 payload[3] = {}, payloadScratch[3] = {};
  // The refusal has to come before any work, so the keys are still 3, 2, 1 afterwards.
  EXPECT_FALSE(SortRealsByBits(three, payload, 4, 3, nullptr, payloadScratch)) << "no payload of four bytes";
  EXPECT_EQ(three[0], 3) << "nothing moved";
}

TEST(SupportRealArrays, UpdateGrowsFromNothingAndKeepsTheArrayWhenMemoryRunsOut) {
  Handle values = nullptr;
  // A null handle counts as an empty array: the first call makes the block and the later ones
  // append to it.
  for (double v : {4.0, -2.5, 7.0}) ASSERT_EQ(UpdateRealArray(&values, v), noErr);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(GetHandleSize(values), Size(3 * sizeof(double)));
  EXPECT_EQ(reinterpret_cast<double*>(*values)[2], 7.0);

  // With the limit at what is already in use, any further allocation fails, both growing an
  // existing block and making a first one.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_EQ(UpdateRealArray(&values, 9.0), kSupportNoMemory);
  Handle none = nullptr;
  EXPECT_EQ(UpdateRealArray(&none, 9.0), kSupportNoMemory);
  // Lifted before the next ASSERT, which would leave the function on failure and keep the limit in
  // force for later tests.
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(GetHandleSize(values), Size(3 * sizeof(double)));
  EXPECT_EQ(reinterpret_cast<double*>(*values)[0], 4.0);
  // A null pointer to the handle is an error, unlike a pointer to a null handle, which stands for
  // an empty array.
  EXPECT_EQ(UpdateRealArray(nullptr, 1.0), paramErr);
  DisposeHandle(values);
}

/* ---- F tests ---- */

TEST(SupportFTests, CompleteTheEffectLineAsFarAsTheErrorLineAllows) {
  struct Line {
    // Tells which of the numbers below are filled in: with kFSumsKnown the mean square is still to
    // be computed, and with kFMeanSquareKnown or kFComplete it is used as given.
    UInt32 state;
    SInt32 df;
    double ss, ms;
  };
  struct Case {
    const char* what;
    Line effect, error;
    // What the effect line must hold afterwards. In the first case 24.5 / 2 = 12.25, the error
    // line gives 30 / 12 = 2.5, and F is 12.25 / 2.5 = 4.9. An unusable error line still leaves
    // the effect its mean square, 4 / 2 = 2, with F and p missing; an unusable effect line keeps
    // its state and gets all three missing.
    UInt32 state;
    double ms, f, p;
  } cases[] = {
      /* pf(4.9, 2, 12, lower.tail = FALSE) */
      {"sums on both lines", {kFSumsKnown, 2, 24.5, 0}, {kFSumsKnown, 12, 30.0, 0}, kFComplete, 12.25, 4.9,
       0.027819448402876725},
      /* pf(3.2, 1, 20, lower.tail = FALSE) */
      {"mean squares known", {kFMeanSquareKnown, 1, 0, 8.0}, {kFMeanSquareKnown, 20, 0, 2.5}, kFComplete, 8.0, 3.2,
       0.088796552300065057},
      /* pf(1.75, 7, 200, lower.tail = FALSE) */
      {"many error degrees", {kFSumsKnown, 7, 12.25, 0}, {kFSumsKnown, 200, 200.0, 0}, kFComplete, 1.75, 1.75,
       0.099354385612407822},
      /* pf(0.4, 3, 5, lower.tail = FALSE) */
      {"small F", {kFSumsKnown, 3, 1.2, 0}, {kFComplete, 5, 0, 1.0}, kFComplete, 0.4, 0.4, 0.75946396615933776},
      /* pf(0, 2, 6, lower.tail = FALSE) */
      {"no effect at all", {kFSumsKnown, 2, 0.0, 0}, {kFSumsKnown, 6, 3.0, 0}, kFComplete, 0.0, 0.0, 1.0},
      {"error without degrees", {kFSumsKnown, 2, 4, 0}, {kFSumsKnown, 0, 3, 0}, kFMeanSquareKnown, 2, kNA, kNA},
      {"error without variance", {kFSumsKnown, 2, 4, 0}, {kFSumsKnown, 6, 0, 0}, kFMeanSquareKnown, 2, kNA, kNA},
      {"empty error line", {kFSumsKnown, 2, 4, 0}, {kFEmpty, 6, 3, 0}, kFMeanSquareKnown, 2, kNA, kNA},
      {"effect without degrees", {kFSumsKnown, 0, 4, 0}, {kFSumsKnown, 6, 3, 0}, kFSumsKnown, kNA, kNA, kNA},
      {"empty effect line", {kFEmpty, 2, 4, 0}, {kFSumsKnown, 6, 3, 0}, kFEmpty, kNA, kNA, kNA},
      {"unknown state", {9, 2, 4, 1}, {kFSumsKnown, 6, 3, 0}, 9, kNA, kNA, kNA},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, since CalcFStats writes to the error line as well as to the
    // effect line.
    FRecord effect{c.effect.state, c.effect.df, c.effect.ss, c.effect.ms, 0, 0};
    FRecord error{c.error.state, c.error.df, c.error.ss, c.error.ms, 0, 0};
    CalcFStats(&effect, &error);
    EXPECT_EQ(effect.state, c.state) << c.what;
    ExpectSame(effect.meanSquare, c.ms, 1e-15, c.what);
    ExpectSame(effect.f, c.f, 1e-15, c.what);
    ExpectSame(effect.pValue, c.p, 1e-9, c.what);
  }
}

TEST(SupportFTests, TheErrorLineGetsItsMeanSquareOnce) {
  FRecord lines[3];
  InitFArray(lines, 3);
  for (const FRecord& r : lines) {
    EXPECT_EQ(r.state, kFEmpty);
    EXPECT_EQ(r.degreesOfFreedom, 0);
    // One sum stands for the four numbers; a NaN left in any of them would make the comparison
    // fail too.
    EXPECT_EQ(r.sumOfSquares + r.meanSquare + r.f + r.pValue, 0.0);
  }
  lines[0] = {kFSumsKnown, 2, 24.5, 0, 0, 0};
  lines[1] = {kFSumsKnown, 1, 5.0, 0, 0, 0};
  lines[2] = {kFSumsKnown, 12, 30.0, 0, 0, 0};
  // This call turns the error line's sums into 30 / 12 = 2.5 and raises its state; the second call
  // finds the mean square there and gets F = 5 / 2.5 = 2. The error line never becomes complete,
  // having no F of its own.
  CalcFStats(&lines[0], &lines[2]);
  CalcFStats(&lines[1], &lines[2]);
  EXPECT_EQ(lines[2].state, kFMeanSquareKnown);
  EXPECT_EQ(lines[2].meanSquare, 2.5);
  /* pf(2, 1, 12, lower.tail = FALSE) */
  EXPECT_NEAR(lines[1].pValue, 0.18271676270485004, 1e-9);
  InitFArray(nullptr, 3);
}

/* ---- Inference settings ---- */

TEST(SupportInference, ChangeFlagsCompareFieldByField) {
  const InferenceParameters before{1, 0, 0.05, 2.0, 7};
  struct Case {
    const char* what;
    InferenceParameters after;
    // When set, the first two entries receive the new settings themselves instead of change flags:
    // 0 and 2 give {0, 2}, where flags would read {1, 1}. The other three stay flags.
    UInt8 copy;
    InferenceParChangeInfo expected;
  } cases[] = {
      {"nothing changed", {1, 0, 0.05, 2.0, 7}, 0, {0, 0, 0, 0, 0}},
      {"every field changed", {0, 2, 0.01, 3.0, 8}, 0, {1, 1, 1, 1, 1}},
      {"a missing value compares unordered, so as equal", {1, 0, kNA, 2.0, 7}, 0, {0, 0, 0, 0, 0}},
      {"switches copied", {0, 2, 0.05, 2.0, 7}, 1, {0, 2, 0, 0, 0}},
      {"switches copied even when unchanged", {1, 5, 0.05, 1.0, 7}, 1, {1, 5, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    InferenceParChangeInfo info;
    // Filled with 9, which no case expects, so an entry that the comparison fails to write shows
    // up.
    InitInferenceParChangeInfo(&info, 9);
    GetInferenceParChangeInfo(&before, &c.after, &info, c.copy);
    EXPECT_EQ(std::memcmp(&info, &c.expected, sizeof info), 0) << c.what;
  }
  InferenceParChangeInfo all;
  InitInferenceParChangeInfo(&all, 1);
  EXPECT_EQ(std::memcmp(&all, "\1\1\1\1\1", 5), 0);
  InferenceResult result;
  // Bytes of 0xFF make every double a NaN, so the zeros found below can only come from the
  // initialisation.
  std::memset(&result, 0xFF, sizeof result);
  InitInferenceResult(&result);
  for (double v : result.value) EXPECT_EQ(v, 0.0);
}

/* ---- Pairs of variables ---- */

TEST(SupportPairs, CountsAndNumbersFollowTheMode) {
  struct Case {
    // The table shows the rules: matched pairs number min(a, b), all products a * b, and
    // kPairMatchedOrAll takes all products when either list has one variable and matches
    // otherwise. An empty or negative list, an unknown mode or a product above 32767 gives 0; 181
    // x 181 = 32761 is the largest square that fits.
    SInt16 mode, a, b, count;
  } counts[] = {
      {kPairOne, 3, 4, 1},          {kPairMatched, 3, 4, 3},       {kPairAllProducts, 3, 4, 12},
      {kPairMatchedOrAll, 1, 4, 4}, {kPairMatchedOrAll, 3, 4, 3},  {kPairMatchedOrAll, 5, 1, 5},
      {kPairOne, 0, 4, 0},          {kPairAllProducts, 3, -1, 0},  {7, 3, 4, 0},
      {kPairAllProducts, 200, 200, 0} /* 40000 pairs cannot be numbered in 16 bits */,
      {kPairAllProducts, 181, 181, 32761},
  };
  for (const Case& c : counts)
    EXPECT_EQ(GetNumVarProducts(c.mode, c.a, c.b), c.count) << c.mode << " " << c.a << "x" << c.b;

  // Numbers start at 1 and the second list runs fastest: (2 - 1) * 4 + 3 = 7.
  EXPECT_EQ(MapVarProductToIndex(kPairAllProducts, 3, 4, 2, 3), 7);
  SInt16 i = -1, j = -1;
  MapIndexToVarProduct(kPairAllProducts, 3, 4, 7, &i, &j);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 3);

  struct Unpaired {
    // Combinations the mode does not form, or places outside the lists. The answer 0 is free to
    // mean "no pair" because numbering starts at 1.
    SInt16 mode, a, b, i, j;
  } unpaired[] = {
      {kPairOne, 3, 4, 1, 2}, {kPairMatched, 3, 4, 2, 3}, {kPairMatched, 3, 4, 4, 4}, {kPairAllProducts, 3, 4, 4, 1},
      {kPairAllProducts, 3, 4, 0, 1}, {kPairOne, 0, 1, 1, 1}, {9, 3, 4, 1, 1},
  };
  for (const Unpaired& u : unpaired) EXPECT_EQ(MapVarProductToIndex(u.mode, u.a, u.b, u.i, u.j), 0) << u.mode;
  // There are 12 pairs, so 0, 13 and -1 lie outside. Both outputs are set to 0; i and j still hold
  // 2 and 3 on entry, so leaving them untouched would fail.
  for (SInt16 k : {0, 13, -1}) {
    MapIndexToVarProduct(kPairAllProducts, 3, 4, k, &i, &j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 0);
  }
}

TEST(SupportPairs, EveryPairNumberMapsBackToItsVariables) {
  struct Lists {
    SInt16 mode, a, b;
  } lists[] = {{kPairOne, 2, 2}, {kPairMatched, 4, 2}, {kPairAllProducts, 3, 5},
               {kPairMatchedOrAll, 1, 3}, {kPairMatchedOrAll, 4, 3}, {kPairAllProducts, 181, 181}};
  for (const Lists& l : lists) {
    const SInt16 n = GetNumVarProducts(l.mode, l.a, l.b);
    SInt16 previousI = 0, previousJ = 0;
    // The counter is 16 bits wide, so a table entry with exactly 32767 pairs would never end this
    // loop; the largest here has 32761.
    for (SInt16 k = 1; k <= n; ++k) {
      SInt16 i = 0, j = 0;
      MapIndexToVarProduct(l.mode, l.a, l.b, k, &i, &j);
      ASSERT_TRUE(i >= 1 && i <= l.a && j >= 1 && j <= l.b) << l.mode << " pair " << k;
      ASSERT_EQ(MapVarProductToIndex(l.mode, l.a, l.b, i, j), k) << l.mode << " (" << i << ", " << j << ")";
      // Strictly increasing order also rules out the same pair under two numbers. Starting the
      // previous pair at (0, 0) lets the first one pass.
      ASSERT_TRUE(i > previousI || (i == previousI && j > previousJ)) << "pairs run first list outermost";
      previousI = i;
      previousJ = j;
    }
  }
}

/* ---- Covariances and correlations over an access method ---- */

class SupportCovariance : public dstest::DataTest {
 protected:
  // Runs after a failed ASSERT too, so it first clears a pending stop and the allocation limit.
  // The access method goes before the usage it was made from, and the base class comes last. Both
  // may already have been closed by the test itself, so their disposal has to accept being called
  // again.
  void TearDown() override {
    RemoveSignals();
    PlatformSetAllocationLimit(SIZE_MAX);
    if (matrix_ != nullptr) DisposeHandle(matrix_);
    if (deviations_ != nullptr) DisposeHandle(deviations_);
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
    DataTest::TearDown();
  }

  /* Columns x1..x3 of role 1 after a role-2 column, so that the variables
     do not start at access index 1; row 3 is excluded, row 6 has a missing
     value of x2. */
  void OpenTenRows(double offset, bool withExclusion = true) {
    const std::vector<double> x1 = {4.2, 3.9, 5.1, 6.0, 4.8, 5.5, 3.3, 4.4, 5.9, 6.1};
    const std::vector<double> x2 = {12.0, 11.4, 13.9, 15.2, 12.8, kNA, 10.1, 12.2, 15.0, 14.6};
    const std::vector<double> x3 = {0.5, 0.9, 0.1, -0.4, 0.3, 0.2, 1.1, 0.6, -0.2, -0.5};
    // Takes its vector by value, so the lists above stay as they are; the missing value stays
    // missing whatever is added.
    auto shifted = [offset](std::vector<double> v) {
      for (double& x : v) x += offset;
      return v;
    };
    std::vector<ObjectID> columns = {Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                                     Column(kDoubleType, shifted(x1)), Column(kDoubleType, shifted(x2)),
                                     Column(kDoubleType, shifted(x3))};
    if (withExclusion) {
      ObjectID inclusion = Column(kShortType, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1});
      // Each column gets the inclusion variable, the unused role-2 column included.
      for (ObjectID c : columns) ASSERT_EQ(DataVariableSetInclusionVariable(c, inclusion), noErr);
    }
    Open(columns, {2, 1, 1, 1});
  }

  // Returns void because ASSERT_EQ needs that. A failure leaves only this function, so the calling
  // test carries on. Opening again overwrites am_ and usage_, which must be disposed first.
  void Open(const std::vector<ObjectID>& columns, const std::vector<SInt16>& roles) {
    usage_ = NewVarUsage(SInt16(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
      VarUsageEntry e{columns[i], roles[i], kUsageOwnAppearance, 0};
      // Usage entries are numbered from 1, the vectors from 0.
      SetUsageEntry(usage_, SInt16(i + 1), &e);
    }
    ASSERT_EQ(CreateAccessMethod(usage_, 0, 0, &am_), noErr);
  }

  // Covers the first n variables of role 1. A matrix left by one call must be disposed and set to
  // null before the next, as TearDown can dispose only the last one.
  OSErr Compute(SInt16 n, UInt8 wantDeviations = 1) {
    return ComputeCovMatrix(am_, &matrix_, n, &used_, wantDeviations, &deviations_, &skipped_);
  }

  // Rows and columns count from 1, as in Deviation.
  double Element(UInt32 i, UInt32 j) {
    double v;
    std::memcpy(&v, GetElement(matrix_, i, j), sizeof v);
    return v;
  }

  double Deviation(int i) { return reinterpret_cast<double*>(*deviations_)[i - 1]; }

  // Row i of the expected values has i + 1 entries, ending on the diagonal; the upper half is not
  // given because the matrix is symmetric.
  void ExpectLowerTriangle(const std::vector<std::vector<double>>& expected, double relative) {
    for (size_t i = 0; i < expected.size(); ++i)
      for (size_t j = 0; j <= i; ++j)
        ExpectSame(Element(UInt32(i + 1), UInt32(j + 1)), expected[i][j], relative,
                   ("element " + std::to_string(i + 1) + "," + std::to_string(j + 1)).c_str());
  }

  AccessMethod am_ = nullptr;
  VarUsage usage_ = nullptr;
  MatrixHandle matrix_ = nullptr;
  Handle deviations_ = nullptr;
  // Start at -1, so that an expected count of 0 proves the routine wrote it.
  SInt32 used_ = -1, skipped_ = -1;
};

TEST_F(SupportCovariance, MatchesRsCovAndCorOverTheUsableRows) {
  OpenTenRows(0);
  ASSERT_EQ(Compute(3), noErr);
  // Of ten rows, row 3 is excluded and row 6 lacks x2. Row 6 is dropped for x1 and x3 as well, so
  // every element rests on the same eight rows and has divisor 7.
  EXPECT_EQ(used_, 8);
  EXPECT_EQ(skipped_, 1) << "the excluded row is passed over, not counted as skipped";
  const MatrixHeader& h = *MatHeaderOf(matrix_);
  EXPECT_EQ(h.storageKind, UInt32(kMatSymmetric));
  EXPECT_EQ(h.rows, 3u);
  /* d <- data.frame(x1 = c(4.2, 3.9, 5.1, 6.0, 4.8, 5.5, 3.3, 4.4, 5.9, 6.1),
                     x2 = c(12.0, 11.4, 13.9, 15.2, 12.8, NA, 10.1, 12.2, 15.0, 14.6),
                     x3 = c(0.5, 0.9, 0.1, -0.4, 0.3, 0.2, 1.1, 0.6, -0.2, -0.5));
     u <- d[-c(3, 6), ]; cov(u) */
  ExpectLowerTriangle({{1.13071428571428578},
                       {1.94964285714285701, 3.4269642857142855},
                       {-0.62964285714285717, -1.0783928571428572, 0.35839285714285718}},
                      1e-13);
  /* sqrt(diag(cov(u))) */
  const double sd[] = {1.06335049993606812, 1.85120617050459435, 0.59865921620138551};
  for (int i = 1; i <= 3; ++i) ExpectSame(Deviation(i), sd[i - 1], 1e-13, "deviation");

  // Converts in place, dividing each covariance by both deviations: 1.94964 / (1.06335 * 1.85121)
  // = 0.99043 for x2 with x1.
  ASSERT_EQ(ConvertCovToCor(matrix_, 3, deviations_, 1), noErr);
  /* cor(u) */
  ExpectLowerTriangle({{1.0},
                       {0.99043010845317103, 1.0},
                       {-0.98909536933695519, -0.97306654345562771, 1.0}},
                      1e-13);
}

TEST_F(SupportCovariance, DataFarFromZeroKeepsItsPrecision) {
  /* Summing the raw values for the means would put an error of about
     2e-8 relative into these covariances. (Further out, from about 1e11,
     R's own cov drifts: it rounds its means to doubles.) */
  OpenTenRows(1e9);
  ASSERT_EQ(Compute(3), noErr);
  /* cov(u + 1e9), with u as above */
  ExpectLowerTriangle({{1.13071430887495294},
                       {1.9496428846461444, 3.4269643113442845},
                       {-0.62964287212916559, -1.07839287430047848, 0.35839286242212764}},
                      1e-13);
  /* sqrt(diag(cov(u + 1e9))) */
  ExpectSame(Deviation(2), 1.85120617742710780, 1e-13, "deviation of x2");
}

TEST_F(SupportCovariance, AConstantVariableGetsZerosAndStopsTheCorrelations) {
  Open({Column(kDoubleType, {1, 2}), Column(kDoubleType, {5, 5}), Column(kDoubleType, {3, 7})}, {1, 1, 1});
  ASSERT_EQ(Compute(3), noErr);
  /* k <- data.frame(a = c(1, 2), b = c(5, 5), c = c(3, 7)); cov(k): two rows,
     so the variances have divisor 1 */
  ExpectLowerTriangle({{0.5}, {0.0, 0.0}, {2.0, 0.0, 8.0}}, 1e-15);
  EXPECT_EQ(Deviation(2), 0.0);

  const std::vector<char> before(*matrix_, *matrix_ + GetHandleSize(matrix_));
  // With 1 as the last argument the conversion stops at the first zero deviation, after element
  // (1, 1) only.
  EXPECT_EQ(ConvertCovToCor(matrix_, 3, deviations_, 1), kSupportZeroVariance);
  EXPECT_EQ(Element(2, 1), 0.0);
  EXPECT_EQ(Element(2, 2), 0.0) << "the constant variable's row is left as it was";
  EXPECT_NEAR(Element(1, 1), 1.0, 1e-15);
  // The triangle is stored row by row in six doubles. Skipping the header and (1, 1) leaves five
  // that must be unchanged to the bit.
  EXPECT_EQ(std::memcmp(*matrix_ + kMatrixHeaderSize + 8, before.data() + kMatrixHeaderSize + 8, 5 * 8), 0);

  // With 0 it reports the same error but goes on to the end. Element (3, 1) was not reached by the
  // first call, so it is divided once here: 2 / (0.7071 * 2.8284) = 1.
  EXPECT_EQ(ConvertCovToCor(matrix_, 3, deviations_, 0), kSupportZeroVariance);
  /* suppressWarnings(cor(k))["c", "a"]: the others are still converted */
  EXPECT_NEAR(Element(3, 1), 0.99999999999999978, 1e-15);
  EXPECT_TRUE(std::isnan(Element(3, 2))) << "0 / 0 where R says NA";
}

TEST_F(SupportCovariance, FewerThanTwoUsableRowsAnswer404) {
  struct Case {
    std::vector<double> a, b;
    SInt32 used, skipped;
  } cases[] = {
      {{}, {}, 0, 0},
      {{1.5}, {2.5}, 1, 0},
      {{1, 2, 3}, {kNA, 4, kNA}, 1, 2},
  };
  for (const Case& c : cases) {
    Open({Column(kDoubleType, c.a), Column(kDoubleType, c.b)}, {1, 1});
    // One usable row is not enough, since the divisor would be 0. The counts are still reported,
    // so a caller can say why.
    EXPECT_EQ(Compute(2), kSupportTooFewRows);
    EXPECT_EQ(used_, c.used);
    EXPECT_EQ(skipped_, c.skipped);
    EXPECT_NE(matrix_, nullptr) << "the matrix stays with the caller";
    EXPECT_EQ(deviations_, nullptr);
    // Everything is closed inside the loop, because the next Open and Compute overwrite these
    // members and TearDown would see only the last set.
    DisposeHandle(matrix_);
    matrix_ = nullptr;
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
  }
}

TEST_F(SupportCovariance, AUserStopAnswers401) {
  OpenTenRows(0);
  SignalStart();
  // Requested before the work begins, so the computation meets the stop at its first check.
  RequestComputationAbort();
  EXPECT_EQ(Compute(3), kSupportStopped);
  EXPECT_NE(matrix_, nullptr);
  EXPECT_EQ(deviations_, nullptr) << "the deviations are disposed";
  EXPECT_EQ(used_, 1) << "the stop came in the first row";
  // The request is withdrawn, as the next Compute has to run to its end to supply a matrix and
  // deviations for the conversion.
  RemoveSignals();

  DisposeHandle(matrix_);
  matrix_ = nullptr;
  ASSERT_EQ(Compute(3), noErr);
  SignalStart();
  RequestComputationAbort();
  EXPECT_EQ(ConvertCovToCor(matrix_, 3, deviations_, 1), kSupportStopped);
  EXPECT_NEAR(Element(1, 1), 1.0, 1e-15) << "converted up to the stop";
  EXPECT_NEAR(Element(2, 1), 1.94964285714285701, 1e-13) << "not past it";
}

TEST_F(SupportCovariance, ShortMemoryAndWrongArgumentsMakeNothing) {
  OpenTenRows(0);
  // Too little for the whole computation. Unlike a stop or too few rows, this failure leaves the
  // caller no matrix at all.
  PlatformSetAllocationLimit(PlatformBytesInUse() + 100);
  EXPECT_EQ(Compute(3), kSupportNoMemory);
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_EQ(matrix_, nullptr);
  EXPECT_EQ(deviations_, nullptr);

  EXPECT_EQ(Compute(4), paramErr) << "only three variables follow the first of role 1";
  EXPECT_EQ(Compute(0), paramErr);
  EXPECT_EQ(matrix_, nullptr);
  EXPECT_EQ(ComputeCovMatrix(am_, nullptr, 3, &used_, 0, nullptr, &skipped_), paramErr);

  ASSERT_EQ(Compute(3, 0), noErr);
  EXPECT_EQ(deviations_, nullptr);
  EXPECT_EQ(ConvertCovToCor(matrix_, 3, nullptr, 0), paramErr);
  // Two deviations for three variables: the handle's size is checked against n.
  Reals shortDeviations({1, 1});
  EXPECT_EQ(ConvertCovToCor(matrix_, 3, shortDeviations.h, 0), paramErr);
  // Four deviations are enough for n = 4, so the refusal can only come from the matrix.
  Reals deviations({1, 1, 1, 1});
  EXPECT_EQ(ConvertCovToCor(matrix_, 4, deviations.h, 0), paramErr) << "the matrix has three rows";
}

/* ---- Plotted curves ---- */

SInt32 gCurveCode = 0;
// Starts as a non-null dummy that is never followed, so the null found by the test must have come
// from the notice.
Handle gCurveEnquirer = reinterpret_cast<Handle>(1);
// A minimal class for the test below: it owns a four-byte block from create to dispose, records a
// change notice, and passes every other message to kTObjectClass.
OMStatus Curve(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  if (m->code == kOMCreate) {
    OMArgs<OMCreateMessage>(m).data = NewHandleClear(4);
    return kOMDone;
  }
  if (m->code == kOMDispose) {
    DisposeHandle(m->data);
    return kOMDone;
  }
  if (m->code == kOMChangeNotice) {
    gCurveCode = m->code;
    // The general message is read as a change notice, which is valid only for this code.
    gCurveEnquirer = reinterpret_cast<OMChangeNoticeMessage*>(m)->enquirer;
    return kOMDone;
  }
  return OMDispatchMessage(m, kTObjectClass);
}

TEST_F(SupportCovariance, PlottedCurveGetsAChangeNoticeWithoutChanges) {
  const ClassID curveClass = AddClass(Curve, kTObjectClass, "Curve", 'Crve');
  ObjectID curve = Keep(OMNewObject(curveClass, 0));
  ASSERT_NE(curve, 0u);
  // The result is what Curve returned for the notice. A null enquirer is what tells the object
  // that no particular changes are being asked about.
  EXPECT_EQ(UpdatePlottedCurve(curve), kOMDone);
  EXPECT_EQ(gCurveCode, kOMChangeNotice);
  EXPECT_EQ(gCurveEnquirer, nullptr);
}

}  // namespace
