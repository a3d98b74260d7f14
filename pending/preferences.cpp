/*
** Stand-in named preferences: the "do not ask" answers live in memory for
** the run (a missing preference means ask).
*/
#include "pending/preferences.h"

#include <set>

namespace {
std::set<UInt32>& Silenced() {
  static std::set<UInt32> codes;
  return codes;
}
}  // namespace

Boolean PendingAskBeforeOlderSave(UInt32 classCode) { return Silenced().count(classCode) == 0; }
void PendingStopAskingBeforeOlderSave(UInt32 classCode) { Silenced().insert(classCode); }
void PendingPreferencesReset(void) { Silenced().clear(); }

extern "C" {
void OpenPreferencesFile(void) {}
void ClosePreferencesFile(void) {}
}
