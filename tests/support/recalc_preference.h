/*
** Tests of formula columns choose the data sheets' recalculation
** preference (0 evaluate at once, 1 mark for recalculation) by putting it in
** force among the other data set settings, as the settings panel does.
*/
#ifndef NB_TESTS_SUPPORT_RECALC_PREFERENCE_H
#define NB_TESTS_SUPPORT_RECALC_PREFERENCE_H

#include "data_set.h"
#include "dialog_hooks.h"

namespace nbtest {

inline void UseRecalcPreference(UInt32 preference) {
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  settings.recalculation = preference;
  SetDataSetSettings(&settings);
}

} // namespace nbtest

#endif
