/*
** Stand-in background state and notifications (see background.h).
*/
#include "pending/background.h"

namespace {
Boolean gBackground = false;
int gInstalled = 0;
}  // namespace

extern "C" {
Boolean PendingIsInBackground(void) { return gBackground; }
void PendingSetInBackground(Boolean background) { gBackground = background; }
OSErr PendingNMInstall(void) {
  ++gInstalled;
  return noErr;
}
OSErr PendingNMRemove(void) {
  if (gInstalled > 0) --gInstalled;
  return noErr;
}
int PendingInstalledNotifications(void) { return gInstalled; }
}
