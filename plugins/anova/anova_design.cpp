/*
** The design of one calculation and the engine's copy of the data.
**
** The design context lists the independent variables (factors and
** covariates alike until the data say which is which) and the model terms
** built from them: every combination up to the order limit, ordered by
** order and then lexicographically by factor index set, so term masks fit
** 32 bits. The data pass reads every used row once into one matrix,
** dependents first, so that the cell tables and the SSCP never touch the
** data set again; a row with any missing value is dropped whole (in a
** repeated design, a case with one missing measure).
*/
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/anova/anova_engine.h"
#include "plugins/common/number_levels.h"
#include "probability.h"
#include "variable_usage.h"

namespace anova {

namespace {

/* Rows read from the access method at a time on the quick path. */
constexpr SInt32 kBlockRows = 256;
// The cap bounds the linear search in Level(). Values met after the cache is full still get their
// level from OrdValue, just without being remembered.
constexpr size_t kLevelCacheSize = 64;

/* The level of a nominal value: the level list's search, remembered for
   the few distinct doubles a factor holds. */
struct LevelCache {
  // Has to be set before the first Level() call, since both lookups pass it to OrdValue.
  ObjectID variable = 0;
  std::vector<std::pair<UInt64, SInt16>> seen;

  // Returns the level as OrdValue gives it, and the caller subtracts one before storing it. The
  // key is the bit pattern of the double, so 0.0 and -0.0 take separate entries, each filled from
  // its own OrdValue search.
  SInt16 Level(const Finger& f) {
    // The cache key is the raw bytes of a double, so a value of another type goes straight to the
    // search.
    if (f.type != kDoubleType) return OrdValue(variable, &f, kIncludedRows);
    UInt64 bits;
    std::memcpy(&bits, f.value, sizeof bits);
    for (const auto& [key, level] : seen)
      if (key == bits) return level;
    const SInt16 level = OrdValue(variable, &f, kIncludedRows);
    if (seen.size() < kLevelCacheSize) seen.emplace_back(bits, level);
    return level;
  }
};

// Gives a value as a double whatever type the Finger holds: a double is copied out byte for byte,
// anything else goes through TransValue into a cleared Finger typed as double.
double ContinuousOf(const Finger& f) {
  if (f.type == kDoubleType) {
    double x;
    std::memcpy(&x, f.value, sizeof x);
    return x;
  }
  Finger d;
  ClearFinger(&d);
  d.type = kDoubleType;
  TransValue(&f, &d);
  double x;
  std::memcpy(&x, d.value, sizeof x);
  return x;
}

/* Rows of numbers read at a time by ReadByNumbers. */
constexpr SInt32 kNumberBlockRows = 2048;
// Negative, so it cannot be confused with the codes 0 to 4 of the data passes or with kSinkFailed.
constexpr SInt16 kNotByNumbers = -1;
constexpr SInt16 kSinkFailed = 5;
/* Rows the matrix of a streamed pass holds at a time. */
constexpr SInt32 kStreamRows = 8192;

/* The data pass of a design without a repeated dependent when every
   factor's levels can be told from its numbers: rows as the cursor steps
   them, an excluded row passed over, a row missing any value dropped, the
   others into the matrix as the cursor's pass would put them. Answers
   kNotByNumbers (nothing read) when a factor's levels cannot be told so,
   else 0 or 3 when stopped, with the rows kept in `kept`. With a sink, its
   open() is called once the levels are known (a failure answers
   kNotByNumbers too, nothing read), and the matrix takes the rows a block
   at a time: each time it is full, and after the last row, its rows go to
   the sink's block() with d->rowCount the rows it holds; a block() that
   fails ends the pass with kSinkFailed and its status in the sink. */
SInt16 ReadByNumbers(AnovaData* d, AccessMethod am, const SInt16* dependentIndexes, const SInt16* indexes,
                     SInt32 capacity, SInt32* kept, AnovaRowSink* sink) {
  const SInt32 deps = d->dependentColumns, independents = d->independentCount;
  // The callers' index arrays hold kMaxFactors + 1 entries and `nominal` below has the same size,
  // so a wider design is declined here before anything is read.
  if (deps > kMaxFactors || independents > kMaxFactors) return kNotByNumbers;
  std::vector<nbplugin::NumberLevels> levels;
  std::vector<SInt16> read;
  std::vector<double> block;
  std::vector<UInt8> flags;
  try {
    levels.resize(size_t(independents));
    // Only factors with a level count need a level table. A covariate carries -1 and its number is
    // used as it is.
    for (SInt32 c = 0; c < independents; ++c)
      if (I32s(d->levels)[c] >= 0 && !levels[size_t(c)].Prepare(am, indexes[c])) return kNotByNumbers;
    // Dependents first, then independents: each row of the block has the same column layout as a
    // row of the matrix.
    read.assign(dependentIndexes, dependentIndexes + deps);
    read.insert(read.end(), indexes, indexes + independents);
    block.resize(size_t(kNumberBlockRows) * read.size());
    flags.resize(size_t(kNumberBlockRows));
  } catch (const std::bad_alloc&) {
    return kNotByNumbers;
  }
  if (sink != nullptr && (sink->status = sink->open()) != 0) return kNotByNumbers;
  const SInt32 columns = deps + independents;
  const SInt16 n = SInt16(columns);
  // The matrix's allocated row count. It only limits the pass when there is a sink, because
  // otherwise the matrix has room for `capacity` rows.
  const SInt32 room = SInt32(MatHeaderOf(d->values)->rows);
  bool nominal[kMaxFactors + 1] = {};
  for (SInt32 c = 0; c < independents; ++c) nominal[c] = I32s(d->levels)[c] >= 0;
  /* Rows in the matrix not yet handed to the sink. */
  SInt32 held = 0;
  // Gives the sink the first `held` rows and starts filling again at row 0, so the sink must be
  // done with the rows when block() returns. The next ones overwrite them.
  const auto handOver = [&] {
    d->rowCount = held;
    held = 0;
    return (sink->status = sink->block(d)) == 0;
  };
  Boolean first = true;
  SInt32 got = 0;
  do {
    if (StopComputation()) return 3;
    got = AccessReadContinuousRows(am, first, kNumberBlockRows, n, read.data(), block.data(), flags.data());
    first = false;
    // The test on `kept` stops the pass at the row count the access method announced, which is
    // also the size of the matrix when there is no sink.
    for (SInt32 r = 0; r < got && *kept < capacity; ++r) {
      // Exclusion is tested before missing values, so an excluded row with a missing value does
      // not add to droppedCount.
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++d->droppedCount;
        continue;
      }
      // A full matrix is handed over only when another row needs the space. With 20000 kept rows
      // and room for 8192, the sink gets 8192 and 8192 here and the remaining 3616 after the loop;
      // with exactly 8192 kept rows, it gets them all after the loop.
      if (sink != nullptr && held == room && !handOver()) return kSinkFailed;
      const double* from = &block[size_t(r) * size_t(columns)];
      // With a sink, rows are placed by their position in the current block; without one, by their
      // position in the whole data.
      double* row = MatData(d->values) + size_t(sink != nullptr ? held : *kept) * size_t(columns);
      for (SInt32 j = 0; j < deps; ++j) row[j] = from[j];
      for (SInt32 c = 0; c < independents; ++c) {
        const double x = from[deps + c];
        // Levels are stored from zero, so level 1 becomes 0.0. CellIndices adds the one back.
        row[deps + c] = nominal[c] ? double(levels[size_t(c)].Level(x) - 1) : x;
      }
      ++*kept;
      // A block shorter than asked for means the data have ended. If the last block happens to be
      // full, one more read finds nothing and ends the loop.
      ++held;
    }
  } while (got == kNumberBlockRows && *kept < capacity);
  // The `held` test means block() is not called for an empty remainder, nor at all when no row was
  // kept.
  if (sink != nullptr && held > 0 && !handOver()) return kSinkFailed;
  return 0;
}

// Rounds to the nearest integer rather than truncating: a result of 9.9999999 for 5 over 2 must
// count as 10, or the term array would be one entry too short.
SInt32 Binomial(SInt32 n, SInt32 k) { return SInt32(std::floor(realChoose(n, k) + 0.5)); }

/* Every combination of `count` factors of orders 1 .. maxOrder into terms
   (lexicographic within one order). */
void FillTerms(AnovaTerm* terms, SInt32 count, SInt32 maxOrder) {
  // Writes without a bounds check, so `terms` must have TermTotal(count, maxOrder) entries. For
  // three factors and order limit 2, the masks come out as 1, 2, 4, then 3, 5, 6. The cell counts
  // start at zero and are set once the level counts are known.
  SInt32 t = 0;
  SInt32 index[kMaxFactors];
  for (SInt32 r = 1; r <= std::min(count, maxOrder); ++r) {
    for (SInt32 i = 0; i < r; ++i) index[i] = i;
    for (;;) {
      UInt32 mask = 0;
      for (SInt32 i = 0; i < r; ++i) mask |= 1u << index[i];
      terms[t++] = AnovaTerm{1, 0, r, 0, mask};
      // Steps to the next combination: find the rightmost index that is not yet at its last value,
      // raise it, and set those after it to follow directly. With four factors and r = 2, {0, 3}
      // has index 1 at its limit of 3, so index 0 rises to 1 and the result is {1, 2}. When no
      // index can rise, this order is finished.
      SInt32 i = r - 1;
      while (i >= 0 && index[i] == count - r + i) --i;
      if (i < 0) break;
      ++index[i];
      for (SInt32 j = i + 1; j < r; ++j) index[j] = index[j - 1] + 1;
    }
  }
}

// Must give exactly the number of terms FillTerms writes, since the term handle is sized from it.
// Four factors with order limit 2 give 4 + 6 = 10.
SInt32 TermTotal(SInt32 count, SInt32 maxOrder) {
  SInt32 total = 0;
  for (SInt32 j = 1; j <= std::min(count, maxOrder); ++j) total += Binomial(count, j);
  return total;
}

}  // namespace

/* ---- Data ---- */

namespace {

/* The data object's description before any row: counts, the factors'
   level counts, the access indexes; *capacity the rows the pass may keep.
   0, 1 out of memory, 2 no rows. */
SInt16 DescribeData(AnovaData* d, AccessMethod am, Boolean repeated, SInt16* indexes, SInt16* dependentIndexes,
                    SInt32* capacity) {
  // Clears every handle first, so DisposeAnovaData can run after a failure at any later step. It
  // also forgets whatever `d` held, so a structure that is already filled must be disposed before
  // it gets here.
  std::memset(d, 0, sizeof *d);
  d->repeated = repeated ? 1 : 0;
  d->independentCount = ReturnAccessUsageCount(am, kRoleIndependent);
  d->dependentColumns = ReturnAccessUsageCount(am, kRoleDependent);
  const SInt16 dependentIndex = ReturnVarAccessIndex(am, kRoleDependent, 1);
  if (repeated) {
    const ObjectID compact = ReturnAccessVarID(am, dependentIndex);
    // A repeated dependent is one compact variable whose nested levels are the within factors. The
    // matrix gets a column for each combination of them: depths of 2 and 3 levels make 6 dependent
    // columns.
    d->depthCount = GetVariablesDepth(compact);
    // At least one entry is allocated, so a count of zero still gives a handle and a null result
    // means only that memory ran out.
    d->depthLevels = NiceNewHandleClear(Size(std::max<SInt32>(d->depthCount, 1)) * 4);
    if (d->depthLevels == nullptr) return 1;
    d->dependentColumns = 1;
    for (SInt32 k = 0; k < d->depthCount; ++k) {
      I32s(d->depthLevels)[k] = GetLevelCountAtThisDepth(compact, SInt16(k + 1));
      d->dependentColumns *= I32s(d->depthLevels)[k];
    }
  }
  d->levels = NiceNewHandleClear(Size(std::max<SInt32>(d->independentCount, 1)) * 4);
  if (d->levels == nullptr) return 1;
  // The bound keeps the writes inside the callers' arrays of kMaxFactors + 1 entries.
  for (SInt32 i = 0; i < d->independentCount && i <= kMaxFactors; ++i) {
    indexes[i] = ReturnVarAccessIndex(am, kRoleIndependent, SInt16(i + 1));
    if (GetVarAppearanceFromAccess(am, indexes[i]) == kAppearanceNominal) {
      I32s(d->levels)[i] = ReturnNumLevels(am, indexes[i], 1);
      ++d->nominalCount;
    } else {
      // -1 marks a covariate. IndependentIsContinuous tests for exactly this value, and
      // AttachDesignData copies the mark into the design's factors.
      I32s(d->levels)[i] = -1;
    }
  }
  *capacity = ReturnAccessObsCount(am);
  if (*capacity <= 0) return 2;
  for (SInt32 j = 0; !repeated && j < d->dependentColumns && j <= kMaxFactors; ++j)
    dependentIndexes[j] = ReturnVarAccessIndex(am, kRoleDependent, SInt16(j + 1));
  return 0;
}

}  // namespace

// Passes the data through a matrix of at most kStreamRows rows instead of holding them all. On
// success `d` keeps the counts and level tables but no values, so DependentValue answers 0.0 from
// then on. On any other code, kNotByNumbers and kSinkFailed included, the handles of `d` have been
// released.
SInt16 StreamAnovaData(AnovaData* d, AccessMethod am, AnovaRowSink& sink) {
  SInt16 indexes[kMaxFactors + 1] = {}, dependentIndexes[kMaxFactors + 1] = {};
  SInt32 capacity = 0;
  const auto fail = [&](SInt16 code) {
    DisposeAnovaData(d);
    return code;
  };
  SInt16 code = DescribeData(d, am, false, indexes, dependentIndexes, &capacity);
  if (code != 0) return fail(code);
  const SInt32 columns = d->dependentColumns + d->independentCount;
  const SInt32 room = std::min(capacity, kStreamRows);
  d->values = NewSizedMatrix(kMatExtended, kMatFull, UInt32(room), UInt32(columns));
  if (d->values == nullptr) return fail(MatError() == kMatNoMemory ? 1 : 4);
  // The sink receives `d` itself, and DependentValue goes through rowOrder, so the block needs a
  // row order of its own. It is the identity and serves every block.
  d->rowOrder = NiceNewHandleClear(Size(room) * 4);
  if (d->rowOrder == nullptr) return fail(1);
  for (SInt32 r = 0; r < room; ++r) I32s(d->rowOrder)[r] = r;
  SInt32 kept = 0;
  code = ReadByNumbers(d, am, dependentIndexes, indexes, capacity, &kept, &sink);
  if (code != 0) return fail(code);
  // During the pass rowCount held the size of the current block; from here it is the total of kept
  // rows.
  d->rowCount = kept;
  KillMatrix(&d->values);
  DisposeAndClear(&d->rowOrder);
  return kept == 0 ? fail(2) : SInt16(0);
}

// Tries three ways of reading and uses the first that applies: blocks of plain numbers, blocks of
// Fingers, or the cursor row by row. All of them fill the same matrix layout. Returns 0, or 1 out
// of memory, 2 no usable rows, 3 stopped, 4 another matrix error; on failure the handles of `d`
// have been released.
SInt16 LoadAnovaData(AnovaData* d, AccessMethod am, Boolean repeated) {
  SInt16 indexes[kMaxFactors + 1] = {}, dependentIndexes[kMaxFactors + 1] = {};
  SInt32 capacity = 0;
  const SInt16 dependentIndex = ReturnVarAccessIndex(am, kRoleDependent, 1);
  auto fail = [&](SInt16 code) {
    DisposeAnovaData(d);
    return code;
  };
  const SInt16 described = DescribeData(d, am, repeated, indexes, dependentIndexes, &capacity);
  if (described != 0) return fail(described);
  const SInt32 columns = d->dependentColumns + d->independentCount;
  // Sized for every row of the access method, because the number of dropped rows is not known yet.
  // The surplus is cut off after the pass.
  d->values = NewSizedMatrix(kMatExtended, kMatFull, UInt32(capacity), UInt32(columns));
  if (d->values == nullptr) return fail(MatError() == kMatNoMemory ? 1 : 4);
  SInt32 kept = 0;
  /* Numbers only (the factors' levels told from their values): blocks of
     numbers with each row's exclusion and missing flags. */
  const SInt16 numbers = repeated ? kNotByNumbers
                                  : ReadByNumbers(d, am, dependentIndexes, indexes, capacity, &kept, nullptr);
  // An answer of 0 means the matrix is already filled, and both the block pass and the cursor loop
  // below are then skipped.
  if (numbers != kNotByNumbers && numbers != 0) return fail(numbers);
  /* Without exclusions, splits or a repeated dependent nothing looks at
     the cursor between rows, so the rows are read in blocks. */
  const bool quick = numbers == kNotByNumbers && !repeated && ReturnAMExclusionState(am) == kNoExclusion &&
                     ReturnAccessUsageCount(am, kRoleSplit) == 0 && d->dependentColumns <= kMaxFactors;
  if (quick) {
    // Access indexes count from 1, and a row is read as Fingers 1 to n, so n is the highest index
    // any used variable has.
    SInt16 n = 0;
    for (SInt32 j = 0; j < d->dependentColumns; ++j) n = std::max(n, dependentIndexes[j]);
    for (SInt32 c = 0; c < d->independentCount; ++c) n = std::max(n, indexes[c]);
    std::vector<Finger> rows(size_t(kBlockRows) * size_t(std::max<SInt16>(n, 1)));
    std::vector<LevelCache> caches(size_t(d->independentCount));
    for (SInt32 c = 0; c < d->independentCount; ++c) caches[size_t(c)].variable = ReturnAccessVarID(am, indexes[c]);
    Boolean first = true;
    for (;;) {
      if (StopComputation()) return fail(3);
      // The extra row keeps the request above zero when the matrix is full. With a capacity of
      // 100, the first read asks for 101 and gets 100; the second asks for 1, gets none and ends
      // the loop.
      const SInt32 got = AccessReadRows(am, first, std::min(kBlockRows, capacity - kept + 1), n, rows.data());
      first = false;
      if (got <= 0) break;
      for (SInt32 r = 0; r < got; ++r) {
        const Finger* f = &rows[size_t(r) * size_t(n)];
        bool valid = true;
        // The test covers all n columns read, not just the indexes listed for the factors and
        // dependents.
        for (SInt16 i = 0; i < n && valid; ++i) valid = !IsMissing(&f[i]);
        if (valid && kept < capacity) {
          double* row = MatData(d->values) + size_t(kept) * size_t(columns);
          for (SInt32 j = 0; j < d->dependentColumns; ++j) row[j] = ContinuousOf(f[dependentIndexes[j] - 1]);
          for (SInt32 c = 0; c < d->independentCount; ++c) {
            const Finger& x = f[indexes[c] - 1];
            row[d->dependentColumns + c] =
                I32s(d->levels)[c] < 0 ? ContinuousOf(x) : double(caches[size_t(c)].Level(x) - 1);
          }
          ++kept;
        } else if (!valid) {
          ++d->droppedCount;
        }
      }
      // A Finger may own separate storage, which must be released before the next read reuses the
      // same array.
      for (size_t i = 0; i < size_t(got) * size_t(n); ++i)
        if (FingerOwnsData(&rows[i])) DisposeFinger(&rows[i]);
      if (got < std::min(kBlockRows, capacity - kept + 1)) break;
    }
  }
  // AccessFirstRow is called only when neither block pass has run. Otherwise `more` starts out
  // false and the loop does nothing.
  for (Boolean more = numbers == kNotByNumbers && !quick && AccessFirstRow(am); more && kept < capacity;
       more = AccessNextRow(am)) {
    if (StopComputation()) return fail(3);
    if (IsCurrentRowExcluded(am)) continue;
    // The row is written in place at position `kept` but is claimed only by the increment at the
    // end, so a dropped row is simply overwritten by the next one.
    double* row = MatData(d->values) + size_t(kept) * size_t(columns);
    bool valid = true;
    if (repeated) {
      // The measures of one case lie in consecutive cursor rows. A missing measure marks the case
      // invalid but does not end the loop, since the cursor must still reach the case's last row
      // for the next case to start in the right place.
      for (SInt32 j = 0; j < d->dependentColumns; ++j) {
        // The cursor already stands on the first measure, so it moves only from the second on. If
        // the data end within a case, the partial case is discarded without being added to
        // droppedCount.
        if (j > 0 && !AccessNextRow(am)) {
          valid = false;
          more = false;
          break;
        }
        if (IsAnyOfRowMissing(am)) valid = false;
        row[j] = ReturnContinuousValue(am, dependentIndex);
      }
      if (!more) break;
    } else {
      valid = !IsAnyOfRowMissing(am);
      if (valid)
        for (SInt32 j = 0; j < d->dependentColumns; ++j) row[j] = ReturnContinuousValue(am, dependentIndexes[j]);
    }
    if (!valid) {
      ++d->droppedCount;
      continue;
    }
    // In a repeated design the cursor is now on the last row of the case, so the factor values are
    // taken from that row.
    for (SInt32 c = 0; c < d->independentCount; ++c)
      row[d->dependentColumns + c] = I32s(d->levels)[c] < 0 ? ReturnContinuousValue(am, indexes[c])
                                                            : double(ReturnNominalLevel(am, indexes[c]) - 1);
    ++kept;
  }
  d->rowCount = kept;
  if (kept < capacity) {
    if (kept == 0) return fail(2);
    // Cuts the matrix to the kept rows; the arguments count rows and columns from 1. A matrix that
    // was filled completely is left alone.
    ExtractSubMatrix(d->values, &d->values, 1, 1, kept, columns);
    if (MatError() != kMatNoError) return fail(MatError() == kMatNoMemory ? 1 : 4);
  }
  // Values are looked up through this index, so rows can be put in another order by permuting it,
  // without moving the matrix.
  d->rowOrder = NiceNewHandleClear(Size(kept) * 4);
  if (d->rowOrder == nullptr) return fail(1);
  for (SInt32 r = 0; r < kept; ++r) I32s(d->rowOrder)[r] = r;
  return 0;
}

// Releases what `d` points to but not `d` itself, which DisposeDesignData frees separately.
void DisposeAnovaData(AnovaData* d) {
  if (d == nullptr) return;
  KillMatrix(&d->values);
  DisposeAndClear(&d->rowOrder);
  DisposeAndClear(&d->levels);
  DisposeAndClear(&d->depthLevels);
}

// `r` is a position in rowOrder, not a matrix row, and `j` counts across all columns.
// IndependentValue relies on that to reach the columns after the dependents. For a nominal factor
// the result is the level counted from zero.
double DependentValue(const AnovaData* d, SInt32 r, SInt32 j) {
  if (d->values == nullptr) return 0.0;
  const SInt32 columns = SInt32(MatHeaderOf(d->values)->columns);
  return MatData(d->values)[size_t(I32s(d->rowOrder)[r]) * size_t(columns) + size_t(j)];
}

double IndependentValue(const AnovaData* d, SInt32 r, SInt32 c) { return DependentValue(d, r, d->dependentColumns + c); }
SInt32 IndependentLevels(const AnovaData* d, SInt32 c) { return I32s(d->levels)[c]; }
Boolean IndependentIsContinuous(const AnovaData* d, SInt32 c) { return I32s(d->levels)[c] == -1; }

// Writes one entry per nominal factor, closed up over the covariates and counted from 1. With
// level counts {2, -1, 3} and stored values 1, 7.5 and 0, `out` becomes {2, 1}.
void CellIndices(const AnovaData* d, SInt32 r, SInt32* out) {
  SInt32 k = 0;
  for (SInt32 c = 0; c < d->independentCount; ++c)
    if (!IndependentIsContinuous(d, c)) out[k++] = SInt32(IndependentValue(d, r, c)) + 1;
}

// Splits a dependent column number, counted from zero, into one level per within factor, counted
// from 1, with the last factor changing fastest. For depths {2, 3} and m = 4, the last factor gets
// 4 % 3 + 1 = 2 and the first gets 4 / 3 % 2 + 1 = 2.
void MeasureIndices(const AnovaData* d, SInt32 m, SInt32* out) {
  SInt32 later = 1;
  for (SInt32 k = d->depthCount - 1; k >= 0; --k) {
    const SInt32 levels = I32s(d->depthLevels)[k];
    out[k] = (m / later) % levels + 1;
    later *= levels;
  }
}

SInt32 DepthLevels(const AnovaData* d, SInt32 depth) {
  return d->repeated && d->depthLevels != nullptr ? I32s(d->depthLevels)[depth] : 0;
}

/* ---- Design context ---- */

DesignHandle NewDesignContext() {
  DesignHandle h = NiceNewHandleClear(sizeof(AnovaDesignContext));
  if (h != nullptr) Ctx(h)->kind = kContextNew;
  return h;
}

// Discards the old factors and terms before building new ones, so a return of 2 (too many factors)
// or 1 (out of memory) leaves an empty design, not the previous one. Attached data are not
// released here.
SInt16 BuildDesignFromCount(DesignHandle h, SInt32 count, SInt32 maxOrder) {
  AnovaDesignContext* c = Ctx(h);
  DisposeAndClear(&c->factors);
  DisposeAndClear(&c->terms);
  c->kind = kContextNew;
  c->factorCount = 0;
  c->termCount = 0;
  c->dataRead = 0;
  c->measureCount = 0;
  c->withinCount = 0;
  c->withinTermCount = 0;
  if (count > kMaxFactors) return 2;
  const SInt32 termCount = TermTotal(count, maxOrder);
  Handle factors = NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * Size(sizeof(AnovaFactor)));
  Handle terms = NiceNewHandleClear(Size(std::max<SInt32>(termCount, 1)) * Size(sizeof(AnovaTerm)));
  // The new handles go into the context only when both exist; if one failed, the other is
  // released.
  if (factors == nullptr || terms == nullptr) {
    DisposeAndClear(&factors);
    DisposeAndClear(&terms);
    return 1;
  }
  // Factor numbers count from 1. The level count stays 0 until AttachDesignData fills it in, so no
  // factor reads as continuous before then.
  for (SInt32 f = 0; f < count; ++f) Items<AnovaFactor>(factors)[f] = AnovaFactor{1, SInt16(f + 1), 0};
  FillTerms(Items<AnovaTerm>(terms), count, maxOrder);
  // The context pointer is taken again because allocating memory can move the block behind a
  // handle.
  c = Ctx(h);
  c->factors = factors;
  c->terms = terms;
  c->factorCount = count;
  c->termCount = termCount;
  return 0;
}

SInt16 BuildDesignContext(DesignHandle h, VarUsage usage, SInt32 maxOrder) {
  return BuildDesignFromCount(h, CountUsage(usage, kRoleIndependent), maxOrder);
}

// The context takes over `data`, even when the result is 1 or 2. DisposeDesignData later frees it
// with DisposePtr, so it must have been allocated to match. Data attached earlier have to be
// disposed first, as the pointer is simply replaced.
SInt16 AttachDesignData(DesignHandle h, AnovaData* data, Boolean repeated) {
  AnovaDesignContext* c = Ctx(h);
  c->data = data;
  for (SInt32 f = 0; f < c->factorCount; ++f)
    Items<AnovaFactor>(c->factors)[f].levels = IndependentIsContinuous(data, f) ? -1 : IndependentLevels(data, f);
  c->dataRead = 1;
  for (SInt32 t = 0; t < c->termCount; ++t) {
    AnovaTerm& term = Items<AnovaTerm>(c->terms)[t];
    // A term's cell count is the product of its nominal factors' levels, and covariates leave it
    // unchanged. Factors of 2 and 3 levels give 6 cells, a 3-level factor with a covariate gives
    // 3, and a covariate alone gives 1.
    term.cells = term.order != 0 ? 1 : 0;
    for (SInt32 f = 0; f < c->factorCount; ++f)
      if ((term.mask >> f) & 1u && !FactorIsContinuous(h, f)) term.cells *= FactorLevels(h, f);
  }
  if (!repeated) {
    c->dependentCount = data->dependentColumns;
    c->kind = kContextBetween;
    return 0;
  }
  c->dependentCount = 1;
  c->measureCount = data->dependentColumns;
  c->kind = kContextRepeated;
  // FillTerms keeps its indexes in an array of kMaxFactors entries, so deeper nesting is refused
  // before it is called. Clearing dataRead makes the factor lookups answer 7.
  if (data->depthCount > kMaxFactors) {
    c->dataRead = 0;
    return 2;
  }
  const SInt32 w = data->depthCount;
  // The within factors are always fully crossed, so there is a term for each non-empty subset:
  // three factors give 7. This equals the number FillTerms writes when its order limit is w.
  const SInt32 termCount = w > 0 ? SInt32((1u << w) - 1) : 0;
  Handle factors = NiceNewHandleClear(Size(std::max<SInt32>(w, 1)) * Size(sizeof(AnovaWithinFactor)));
  Handle terms = NiceNewHandleClear(Size(std::max<SInt32>(termCount, 1)) * Size(sizeof(AnovaTerm)));
  if (factors == nullptr || terms == nullptr) {
    DisposeAndClear(&factors);
    DisposeAndClear(&terms);
    Ctx(h)->dataRead = 0;
    return 1;
  }
  for (SInt32 k = 0; k < w; ++k) Items<AnovaWithinFactor>(factors)[k] = AnovaWithinFactor{SInt16(k + 1), DepthLevels(data, k)};
  FillTerms(Items<AnovaTerm>(terms), w, w);
  for (SInt32 u = 0; u < termCount; ++u) {
    AnovaTerm& term = Items<AnovaTerm>(terms)[u];
    term.cells = 1;
    for (SInt32 k = 0; k < w; ++k)
      if ((term.mask >> k) & 1u) term.cells *= DepthLevels(data, k);
  }
  // The previous within tables are released only now that both replacements exist.
  c = Ctx(h);
  DisposeAndClear(&c->withinFactors);
  DisposeAndClear(&c->withinTerms);
  c->withinFactors = factors;
  c->withinTerms = terms;
  c->withinCount = w;
  c->withinTermCount = termCount;
  return 0;
}

// Loads the data into a new block and attaches it to the context. If loading fails, LoadAnovaData
// has already released the handles inside, so only the block itself is freed and the context's
// data pointer stays as it was.
SInt16 ReadDesignData(DesignHandle h, AccessMethod access, Boolean repeated) {
  AnovaData* data = reinterpret_cast<AnovaData*>(NewPtrClear(sizeof(AnovaData)));
  if (data == nullptr) return 1;
  // Translates the loader's codes into the engine's: 1 stays 1, no rows becomes 9, stopped becomes
  // 10, and a matrix error becomes 11, as does any code outside 1 to 4.
  static constexpr SInt16 kMap[] = {0, 1, 9, 10, 11};
  const SInt16 code = LoadAnovaData(data, access, repeated);
  if (code != 0) {
    DisposePtr(reinterpret_cast<Ptr>(data));
    Ctx(h)->dataRead = 0;
    return code >= 1 && code <= 4 ? kMap[code] : 11;
  }
  return AttachDesignData(h, data, repeated);
}

// The inner handles go first, since they are reached through the block. Clearing the pointer makes
// a second call do nothing.
void DisposeDesignData(DesignHandle h) {
  if (h == nullptr || Ctx(h)->data == nullptr) return;
  DisposeAnovaData(Ctx(h)->data);
  DisposePtr(reinterpret_cast<Ptr>(Ctx(h)->data));
  Ctx(h)->data = nullptr;
}

// Empties the context but leaves the handle `h` itself to its owner.
void DisposeDesignContext(DesignHandle h) {
  if (h == nullptr) return;
  DisposeDesignData(h);
  AnovaDesignContext* c = Ctx(h);
  DisposeAndClear(&c->factors);
  DisposeAndClear(&c->terms);
  DisposeAndClear(&c->withinFactors);
  DisposeAndClear(&c->withinTerms);
}

SInt32 ContextKind(DesignHandle c) { return Ctx(c)->kind; }
SInt32 FactorCount(DesignHandle c) { return Ctx(c)->factorCount; }
SInt32 TermCount(DesignHandle c) { return Ctx(c)->termCount; }
SInt32 WithinCount(DesignHandle c) { return Ctx(c)->withinCount; }
SInt32 WithinTermCount(DesignHandle c) { return Ctx(c)->withinTermCount; }
SInt32 DependentCount(DesignHandle c) { return Ctx(c)->dependentCount; }
SInt32 MeasureCount(DesignHandle c) { return Ctx(c)->measureCount; }

// Answers 0 for a covariate, so the -1 mark never gets into a product or sum of level counts.
SInt32 FactorLevels(DesignHandle c, SInt32 f) {
  const SInt32 levels = Items<AnovaFactor>(Ctx(c)->factors)[f].levels;
  return levels == -1 ? 0 : levels;
}
Boolean FactorIsContinuous(DesignHandle c, SInt32 f) { return Items<AnovaFactor>(Ctx(c)->factors)[f].levels == -1; }
SInt16 FactorNumber(DesignHandle c, SInt32 f) { return Items<AnovaFactor>(Ctx(c)->factors)[f].number; }

SInt32 NominalFactorCount(DesignHandle c) {
  SInt32 n = 0;
  for (SInt32 f = 0; f < FactorCount(c); ++f) n += FactorIsContinuous(c, f) ? 0 : 1;
  return n;
}

// An index out of range answers false, so callers may probe without checking first.
Boolean TermIncluded(DesignHandle c, SInt32 t) {
  return t >= 0 && t < TermCount(c) && Items<AnovaTerm>(Ctx(c)->terms)[t].included != 0;
}
SInt32 TermOrder(DesignHandle c, SInt32 t) {
  return t >= 0 && t < TermCount(c) ? Items<AnovaTerm>(Ctx(c)->terms)[t].order : 0;
}
// Unlike TermOrder and TermIncluded, this does not check `t`, which must lie in 0 .. TermCount -
// 1. TermMask asks the same.
SInt32 TermCells(DesignHandle c, SInt32 t) { return Items<AnovaTerm>(Ctx(c)->terms)[t].cells; }
UInt32 TermMask(DesignHandle c, SInt32 t) { return Items<AnovaTerm>(Ctx(c)->terms)[t].mask; }

SInt32 IncludedTermCount(DesignHandle c) {
  SInt32 n = 0;
  for (SInt32 t = 0; t < TermCount(c); ++t) n += TermIncluded(c, t) ? 1 : 0;
  return n;
}

// Sums cells over the included terms only. A term made of covariates alone adds 1.
SInt32 IncludedCellTotal(DesignHandle c) {
  SInt32 n = 0;
  for (SInt32 t = 0; t < TermCount(c); ++t) n += TermIncluded(c, t) ? TermCells(c, t) : 0;
  return n;
}

Boolean TermContainsFactor(DesignHandle c, SInt32 t, SInt32 f) { return (TermMask(c, t) >> f) & 1u; }

namespace {
// Finds the k-th set bit, counting k from zero: in mask 1011 binary, k = 2 gives bit 3. Returns 5
// and leaves `out` untouched when the mask has too few bits or k is negative.
SInt16 KthBit(UInt32 mask, SInt32 k, SInt32* out) {
  for (SInt32 i = 0; i < 32; ++i) {
    if (!((mask >> i) & 1u)) continue;
    if (k-- == 0) {
      *out = i;
      return 0;
    }
  }
  return 5;
}
}  // namespace

// Returns 7 until data are attached, and 5 when either the term or the position within it does not
// exist. The factor index written to `out` counts from zero.
SInt16 FactorOfTerm(DesignHandle c, SInt32 t, SInt32 k, SInt32* out) {
  if (!Ctx(c)->dataRead) return 7;
  if (t < 0 || t >= TermCount(c)) return 5;
  return KthBit(TermMask(c, t), k, out);
}

SInt32 WithinLevels(DesignHandle c, SInt32 w) { return Items<AnovaWithinFactor>(Ctx(c)->withinFactors)[w].levels; }
SInt16 WithinFactorNumber(DesignHandle c, SInt32 w) { return Items<AnovaWithinFactor>(Ctx(c)->withinFactors)[w].number; }
SInt32 WithinTermOrder(DesignHandle c, SInt32 u) {
  return u >= 0 && u < WithinTermCount(c) ? Items<AnovaTerm>(Ctx(c)->withinTerms)[u].order : 0;
}
Boolean WithinTermContains(DesignHandle c, SInt32 u, SInt32 w) {
  return (Items<AnovaTerm>(Ctx(c)->withinTerms)[u].mask >> w) & 1u;
}
// The counterpart of FactorOfTerm for within terms, with the same codes.
SInt16 WithinFactorOfTerm(DesignHandle c, SInt32 u, SInt32 k, SInt32* out) {
  if (!Ctx(c)->dataRead) return 7;
  if (u < 0 || u >= WithinTermCount(c)) return 5;
  return KthBit(Items<AnovaTerm>(Ctx(c)->withinTerms)[u].mask, k, out);
}

/* ---- Usage counting ---- */

SInt16 CountRoleAppearance(VarUsage usage, SInt16 role, UInt32 appearance) {
  // Relies on the entries of one role standing together: the first entry of another role after the
  // run ends the count. An entry that cannot be read is skipped and does not end the run.
  SInt16 count = 0;
  bool inRun = false;
  for (SInt16 i = 1; usage != nullptr && i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e)) continue;
    if (e.role != role) {
      if (inRun) break;
      continue;
    }
    inRun = true;
    if (GetVarAppearanceFromUsage(usage, i) == appearance) ++count;
  }
  return count;
}

// Counts as if `usage` had been applied to `base`. The role of its first entry decides how the
// whole list is taken: as removals, subtracted from the count of `base`, or as additions. `only`
// leaves `base` out for additions and for an empty list, but has no effect on removals.
SInt16 CountRoleAppearanceOfUsages(VarUsage base, VarUsage usage, Boolean only, SInt16 role, UInt32 appearance) {
  if (usage == nullptr || UsageCount(usage) == 0) return only ? 0 : CountRoleAppearance(base, role, appearance);
  VarUsageEntry first{};
  GetUsageEntry(usage, 1, &first);
  if (first.role != kUsageRemoveA && first.role != kUsageRemoveA - 1) {
    const SInt16 n = CountRoleAppearance(usage, role, appearance);
    return only ? n : SInt16(n + CountRoleAppearance(base, role, appearance));
  }
  SInt16 n = CountRoleAppearance(base, role, appearance);
  for (SInt16 i = 1; i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e)) continue;
    // A removal lowers the count only if the variable is found in `base` under this role and with
    // this appearance. Without a base, the position is 0 and nothing is subtracted.
    const SInt16 at = base == nullptr ? 0 : LocateVarInUsageGivenUsageConstant(e.variable, role, base);
    if (at > 0 && GetVarAppearanceFromUsage(base, at) == appearance) --n;
  }
  return n;
}

}  // namespace anova
