/*
** Tests that put other data sheet settings in force (as the settings panel
** does) give the earlier ones back when they end, so that no other test
** sees them.
*/
#ifndef NB_TESTS_SUPPORT_DATA_SET_SETTINGS_H
#define NB_TESTS_SUPPORT_DATA_SET_SETTINGS_H

#include "data_set.h"
#include "dialog_hooks.h"

namespace nbtest {

class DataSetSettingsInForce {
 public:
  DataSetSettingsInForce() { GetDataSetSettings(&saved_); }
  ~DataSetSettingsInForce() { SetDataSetSettings(&saved_); }
  DataSetSettingsInForce(const DataSetSettingsInForce&) = delete;
  DataSetSettingsInForce& operator=(const DataSetSettingsInForce&) = delete;
  /* Changes some fields of the settings in force. */
  template <class Change>
  void Use(Change change) {
    DataSetSettings s{};
    GetDataSetSettings(&s);
    change(s);
    SetDataSetSettings(&s);
  }

 private:
  DataSetSettings saved_{};
};

}  // namespace nbtest

#endif
