/*
** Levels of a column of plain numbers from them (see number_levels.h).
** The level map of the included rows lists the distinct values in
** ascending order without the missing value, and a value's level is its
** position there when it equals an entry (the map compares doubles by
** value, so -0 and 0 are one level, as they are here).
*/
#include "plugins/common/number_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "variables.h"

namespace nbplugin {

namespace {

bool PlainNumberType(SInt16 type) {
  return type == kDoubleType || type == kSingleType || type == kLongType || type == kShortType;
}

/* A level's value as the block read gives it: every plain number type
   widens to a double exactly. */
double NumberOf(const Finger& f) {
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

}  // namespace

bool NumberLevels::Prepare(AccessMethod am, SInt16 index) {
  values_.clear();
  consecutive_ = false;
  const ObjectID variable = ReturnAccessVarID(am, index);
  if (variable == 0 || ItsACompact(variable) || ItsAClump(variable) || !PlainNumberType(GetVariableDataType(variable)))
    return false;
  const SInt16 count = ReturnNumLevels(am, index, 1);
  if (count < 1) return false;
  try {
    values_.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (SInt16 level = 1; level <= count; ++level) {
    Finger f;
    ClearFinger(&f);
    UnOrdValue(variable, level, kIncludedRows, &f);
    const bool usable = PlainNumberType(f.type) && !IsMissing(&f);
    const double x = usable ? NumberOf(f) : 0.0;
    DisposeFinger(&f);
    /* Anything but strictly ascending numbers is no map this can mirror. */
    if (!usable || x != x || (level > 1 && !(values_[size_t(level - 2)] < x))) {
      values_.clear();
      return false;
    }
    values_[size_t(level - 1)] = x;
  }
  /* Whole numbers well inside the doubles' integers subtract exactly, so
     a level's offset from the first is its index. */
  const double first = values_.front();
  consecutive_ = first == std::floor(first) && std::fabs(first) < 0x1p52 && std::fabs(values_.back()) < 0x1p52;
  for (size_t i = 1; i < values_.size() && consecutive_; ++i) consecutive_ = values_[i] == first + double(i);
  return true;
}

SInt16 NumberLevels::Search(double x) const {
  const auto at = std::lower_bound(values_.begin(), values_.end(), x);
  return at != values_.end() && *at == x ? SInt16(at - values_.begin() + 1) : SInt16(0);
}

}  // namespace nbplugin
