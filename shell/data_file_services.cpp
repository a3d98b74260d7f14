/*
** The shell's progress window for the data set files, which lie below the
** shell: a stoppable indicator, whose Stop button the reader or writer
** sees through the busy poll. Installed when the library loads.
*/
#include "data_set_files.h"
#include "thermometer.h"

namespace {

void* ShowProgress(ConstStr255Param title, SInt32 maximum) { return ShowStoppableIndicator(title, maximum); }
void ProgressValue(void* indicator, SInt32 value) { (void)UpdateIndicatorValue(static_cast<Indicator>(indicator), value); }
void RemoveProgress(void* indicator) {
  Indicator shown = static_cast<Indicator>(indicator);
  (void)RemoveIndicator(&shown);
}

[[maybe_unused]] const bool gDataFileProgressInstalled = [] {
  const DataFileProgressHooks hooks{ShowProgress, ProgressValue, RemoveProgress};
  InstallDataFileProgressHooks(&hooks, nullptr);
  return true;
}();

}  // namespace
