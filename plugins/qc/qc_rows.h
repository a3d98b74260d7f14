/*
** The charts' passes over their rows read in blocks of numbers
** (AccessReadContinuousRows) rather than one cursor step and one value
** message at a time; a subgroup or label column of numbers has its levels
** told from its values (nbplugin::NumberLevels).
*/
#ifndef NB_PLUGINS_QC_QC_ROWS_H
#define NB_PLUGINS_QC_QC_ROWS_H

#include <new>
#include <vector>

#include "busy_signals.h"
#include "data_access.h"

namespace qc {

/* Rows read at a time; the stop is polled once a block. */
constexpr SInt32 kRowBlock = 1024;

/* Calls visit(values, excluded) for every row the cursor steps, values
   holding the numbers of the access indexes given (NaN for a missing
   value); visit answers false to end the walk. Answers 1 when the user
   stopped, -1 when the block could not be made (nothing visited), else 0. */
template <class Visit>
int ForEachRowOfNumbers(AccessMethod am, SInt16 n, const SInt16* indexes, Visit visit) {
  std::vector<double> values;
  std::vector<UInt8> flags;
  try {
    values.resize(size_t(kRowBlock) * size_t(n));
    flags.resize(size_t(kRowBlock));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  Boolean first = true;
  SInt32 got = 0;
  do {
    if (!first && StopComputation()) return 1;
    got = AccessReadContinuousRows(am, first, kRowBlock, n, indexes, values.data(), flags.data());
    first = false;
    for (SInt32 r = 0; r < got; ++r)
      if (!visit(&values[size_t(r) * size_t(n)], (flags[size_t(r)] & kAccessRowExcluded) != 0)) return 0;
  } while (got == kRowBlock);
  return 0;
}

}  // namespace qc

#endif
