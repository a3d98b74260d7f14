/*
** Levels of number-valued nominal variables for passes that read their
** rows as numbers a block at a time.
*/
#ifndef NB_PLUGINS_COMMON_NUMBER_LEVELS_H
#define NB_PLUGINS_COMMON_NUMBER_LEVELS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "data_access.h"
#include "data_column.h"
#include "finger.h"

namespace nbplugin {

/* The levels of a nominal variable whose values are plain numbers, as
   numbers in ascending order, so that a row's level can be found from the
   number a block read of numbers gives: the level ReturnNominalLevel finds
   from the cursor's value (the position of the value among the levels of
   the included rows, 0 when it is none of them). Build answers false for
   other variables (text, categories, stacked variables), which keep the
   cursor. */
class NumberLevels {
 public:
  bool Build(AccessMethod am, SInt16 index) {
    const ObjectID variable = ReturnAccessVarID(am, index);
    if (variable == 0 || ItsACompact(variable) || ItsAClump(variable)) return false;
    Finger f;
    ClearFinger(&f);
    FingerMimic(&f, variable);
    if (f.type != kDoubleType && f.type != kSingleType && f.type != kLongType && f.type != kShortType) return false;
    const SInt16 count = GetVariableNumLevels(variable, 1);
    try {
      levels_.assign(size_t(count > 0 ? count : 0), 0.0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (SInt16 level = 1; level <= count; ++level) {
      UnOrdValue(variable, level, kIncludedRows, &f);
      if (IsMissing(&f)) return false;
      const double x = NumberOf(f);
      /* The levels must ascend strictly, as the search relies on. */
      if (!std::isfinite(x) || (level > 1 && !(x > levels_[size_t(level - 2)]))) return false;
      levels_[size_t(level - 1)] = x;
    }
    return true;
  }
  SInt16 LevelOf(double x) const {
    const auto at = std::lower_bound(levels_.begin(), levels_.end(), x);
    return at != levels_.end() && *at == x ? SInt16(at - levels_.begin() + 1) : 0;
  }

 private:
  static double NumberOf(const Finger& f) {
    switch (f.type) {
      case kDoubleType: {
        double x;
        std::memcpy(&x, f.value, sizeof x);
        return x;
      }
      case kSingleType: {
        float x;
        std::memcpy(&x, f.value, sizeof x);
        return x;
      }
      case kLongType: {
        SInt32 x;
        std::memcpy(&x, f.value, sizeof x);
        return x;
      }
      default: {
        SInt16 x;
        std::memcpy(&x, f.value, sizeof x);
        return x;
      }
    }
  }
  std::vector<double> levels_;
};

}  // namespace nbplugin

#endif
