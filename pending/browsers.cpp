/*
** Stand-ins for the results browser until it is built: its class
** dispatcher inherits everything (pending_classes.h), and the application
** object's program start makes none. Calls are noted for tests.
*/
#include "pending/browsers.h"

#include <string>

#include "pending/pending_classes.h"

PENDING_CLASS(TResultsGrazer)

namespace {
std::string gCalls;
}  // namespace

const char* PendingBrowserCalls() { return gCalls.c_str(); }
void PendingBrowsersReset() { gCalls.clear(); }
void PendingRecordStartCall(char call) { gCalls += call; }

extern "C" OMStatus CreateResultsBrowser(ObjectID* browser) {
  PendingRecordStartCall('R');
  *browser = 0;
  return kOMDone;
}
