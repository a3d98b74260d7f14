/*
** What the ten tests share inside the plug-in: the walk over the rows of
** the analysis's access method (excluded rows skipped, rows with a
** missing value counted, the stop polled), the scratch handles that every
** exit frees, and the missing double for statistics that cannot be had.
*/
#ifndef NB_PLUGINS_DISTFREE_DISTFREE_ROWS_H
#define NB_PLUGINS_DISTFREE_DISTFREE_ROWS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "busy_signals.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/number_levels.h"
#include "plugins/common/rep_access.h"
#include "plugins/distfree/distfree.h"
#include "probability.h"

namespace distfree {

using nbplugin::RepOf;

/* The stop is polled once per this many rows, not per row: a poll reads
   the clock, which costs as much as ranking a row. */
constexpr SInt32 kStopPollRows = 256;

inline DistfreeResults* ResultsOf(Handle results) { return reinterpret_cast<DistfreeResults*>(*results); }
template <class Record>
Record* RecordOf(Handle results) {
  return reinterpret_cast<Record*>(*ResultsOf(results)->record);
}
inline double* Doubles(Handle h) { return reinterpret_cast<double*>(*h); }
inline double Missing() { return ReturnMissingExtended(); }
/* A value that is missing or not finite counts as missing. */
inline bool Usable(double v) { return std::isfinite(v); }

/* A scratch handle freed on every way out of the test that made it. Its
   bytes are not cleared: every test writes what it later reads, and
   clearing a million rows' worth costs as much as reading them. */
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { DisposeAndClear(&h_); }
  bool Allocate(Size bytes) {
    h_ = NiceNewHandle(bytes < 1 ? 1 : bytes);
    return h_ != nullptr;
  }
  /* Shrinks to the entries used; a smaller block always fits. */
  void Shrink(Size bytes) { SetHandleSize(h_, bytes < 1 ? 1 : bytes); }
  Handle get() const { return h_; }

 private:
  Handle h_ = nullptr;
};

/* Allocates the cleared record of the test into the results (402). */
inline OMStatus NewRecord(Handle results, Size bytes) {
  Handle record = NiceNewHandleClear(bytes);
  if (record == nullptr) return kAnalysisNoMemory;
  ResultsOf(results)->record = record;
  return kOMDone;
}

/* Walks the rows: every used row goes to use(); rows missing a value are
   counted into the results. Answers false when the user stopped. */
template <class Use>
bool WalkRows(Handle rep, Handle results, Use&& use) {
  AccessMethod am = RepOf(rep)->accessMethod;
  SInt32 visited = 0;
  for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
    if (++visited % kStopPollRows == 0 && StopComputation()) return false;
    if (IsCurrentRowExcluded(am)) continue;
    if (IsAnyOfRowMissing(am)) {
      ++ResultsOf(results)->rowsMissing;
      continue;
    }
    use(am);
  }
  return !StopComputation();
}

/* WalkRows for tests that need only numbers: use(x) sees x[k], the number
   of access index indexes[k], for each used row; the rows are read a
   block at a time. */
template <class Use>
bool WalkRowNumbers(Handle rep, Handle results, SInt16 n, const SInt16* indexes, Use&& use) {
  AccessMethod am = RepOf(rep)->accessMethod;
  constexpr SInt32 kBlockRows = 1024;
  std::vector<double> block(size_t(kBlockRows) * size_t(n));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  SInt32 visited = 0;
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    got = AccessReadContinuousRows(am, first, kBlockRows, n, indexes, block.data(), flags.data());
    for (SInt32 r = 0; r < got; ++r) {
      if (++visited % kStopPollRows == 0 && StopComputation()) return false;
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++ResultsOf(results)->rowsMissing;
        continue;
      }
      use(&block[size_t(r) * size_t(n)]);
    }
  }
  return !StopComputation();
}

/* WalkRows for the tests of a number and a grouping: use(x, level) sees
   the number at access index x and the grouping's level at index g for
   each used row. A grouping of plain numbers is read a block at a time
   with the number; any other keeps the cursor. */
template <class Use>
bool WalkGroupedRows(Handle rep, Handle results, SInt16 x, SInt16 g, Use&& use) {
  AccessMethod am = RepOf(rep)->accessMethod;
  nbplugin::NumberLevels levels;
  if (!levels.Prepare(am, g)) {
    return WalkRows(rep, results, [&](AccessMethod a) { use(ReturnContinuousValue(a, x), ReturnNominalLevel(a, g)); });
  }
  const SInt16 both[2] = {x, g};
  return WalkRowNumbers(rep, results, 2, both, [&](const double* v) { use(v[0], levels.Level(v[1])); });
}

/* The access index of the first variable of a role (0 when none). */
inline SInt16 FirstOfRole(Handle rep, SInt16 role) {
  return ReturnVarAccessIndex(RepOf(rep)->accessMethod, role, 1);
}
inline SInt32 ObservationCount(Handle rep) {
  const SInt32 n = ReturnAccessObsCount(RepOf(rep)->accessMethod);
  return n < 1 ? 1 : n;
}

/* A two-sided normal p-value, missing for a missing z. */
double TwoSidedNormal(double z);
/* An upper chi-square p-value, missing for a missing statistic. */
double ChiSquareP(SInt32 df, double x);

}  // namespace distfree

#endif
