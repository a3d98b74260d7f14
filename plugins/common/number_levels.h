/*
** The levels of a nominal column told from its numbers, for passes that
** read rows in blocks (AccessReadContinuousRows) instead of stepping the
** cursor and asking ReturnNominalLevel row by row. A level is the
** position of the value among the distinct values of the included rows,
** which for a column of plain numbers (doubles, singles, longs, shorts)
** is a search in the sorted level values;
** when those are consecutive whole steps (codes 1 .. k, years) the level
** is one subtraction away.
*/
#ifndef NB_PLUGINS_COMMON_NUMBER_LEVELS_H
#define NB_PLUGINS_COMMON_NUMBER_LEVELS_H

#include <vector>

#include "data_access.h"

namespace nbplugin {

class NumberLevels {
 public:
  /* Reads the levels of access entry `index`. False when its levels cannot
     be told from its numbers (a compact or a clump, a column of texts,
     categories or dates, no levels, no memory): the pass then keeps the
     cursor for it. */
  bool Prepare(AccessMethod am, SInt16 index);
  /* The 1-based level of x, or 0 when x is none (a missing value too), as
     ReturnNominalLevel answers for the row that holds x. */
  SInt16 Level(double x) const {
    if (consecutive_) {
      const double k = x - values_[0];
      if (!(k >= 0 && k < double(values_.size()))) return 0;
      const size_t i = size_t(k);
      return values_[i] == x ? SInt16(i + 1) : SInt16(0);
    }
    return Search(x);
  }
  SInt16 Count() const { return SInt16(values_.size()); }

 private:
  SInt16 Search(double x) const;
  std::vector<double> values_;
  bool consecutive_ = false;
};

}  // namespace nbplugin

#endif
