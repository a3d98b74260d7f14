/*
** Tests of stored analyses choose whether a document keeps analysis
** results by putting view class settings in force whose keepResults byte
** is set or cleared, as the view settings dialog does; the settings in
** force before are put back afterwards.
*/
#ifndef NB_TESTS_SUPPORT_VIEW_KEEP_RESULTS_H
#define NB_TESTS_SUPPORT_VIEW_KEEP_RESULTS_H

#include "platform/memory/memory.h"
#include "view_set.h"

namespace nbtest {

struct ViewSettingsInForce {
  Handle installed = nullptr;
  Handle previous = nullptr;
};

inline ViewSettingsInForce& ViewSettingsSwap() {
  static ViewSettingsInForce swap;
  return swap;
}

inline void UseViewKeepResults(bool keep) {
  constexpr size_t kKeepResultsAt = 14;
  ViewSettingsInForce& s = ViewSettingsSwap();
  if (s.installed == nullptr) {
    s.installed = NewHandle(Size(kViewSettingsBytes));
    if (s.installed == nullptr) return;
    ViewDefaultClassSettings(reinterpret_cast<UInt8*>(*s.installed));
    s.previous = ViewClassSettings();
  }
  reinterpret_cast<UInt8*>(*s.installed)[kKeepResultsAt] = keep ? 1 : 0;
  SetViewClassSettings(s.installed);
}

inline void RestoreViewClassSettings() {
  ViewSettingsInForce& s = ViewSettingsSwap();
  if (s.installed == nullptr) return;
  SetViewClassSettings(s.previous);
  DisposeHandle(s.installed);
  s = ViewSettingsInForce{};
}

}  // namespace nbtest

#endif
