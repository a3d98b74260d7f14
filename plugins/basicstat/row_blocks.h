/*
** The passes of the descriptive statistics, frequencies, percentiles and
** tests read their rows a block at a time: one call hands out the numbers,
** the exclusion and missing flags, the subset cell and the nominal levels
** of a thousand rows, where a row-by-row pass would ask for each of them
** once per row.
*/
#ifndef NB_PLUGINS_BASICSTAT_ROW_BLOCKS_H
#define NB_PLUGINS_BASICSTAT_ROW_BLOCKS_H

#include <algorithm>
#include <vector>

#include "data_access.h"

namespace basicstat {

/* One row of a block. */
struct BlockRow {
  bool excluded;
  /* The numbers asked for, in the order asked, NaN when missing. */
  const double* x;
  /* What IdentifyRowSubset answers (cells numbered among all cells); 0
     without a subset. */
  SInt32 cell;
  /* The levels asked for, 0 when a row has none. */
  const SInt16* levels;
};

/* Every row of the access method from its first, a block at a time, to
   use(row); use answers false to stop the pass. */
template <class Use>
void ForEachBlockRow(AccessMethod am, const std::vector<SInt16>& numbers, SubsetInfoHandle info,
                     const std::vector<SInt16>& leveled, Use&& use) {
  constexpr SInt32 kRows = 1024;
  const size_t n = numbers.size(), m = leveled.size();
  std::vector<double> x(size_t(kRows) * std::max<size_t>(n, 1));
  std::vector<UInt8> flags(static_cast<size_t>(kRows));
  std::vector<SInt32> cells(static_cast<size_t>(kRows), 0);
  std::vector<SInt16> levels(size_t(kRows) * std::max<size_t>(m, 1));
  for (Boolean first = true;; first = false) {
    const SInt32 got = AccessReadRowCells(am, first, kRows, SInt16(n), numbers.data(), x.data(), flags.data(), info, 0,
                                          cells.data(), SInt16(m), leveled.data(), levels.data());
    for (SInt32 r = 0; r < got; ++r) {
      const BlockRow row{(flags[size_t(r)] & kAccessRowExcluded) != 0, &x[size_t(r) * n], cells[size_t(r)],
                         &levels[size_t(r) * m]};
      if (!use(row)) return;
    }
    if (got < kRows) return;
  }
}

}  // namespace basicstat

#endif
