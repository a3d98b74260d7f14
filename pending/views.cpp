/*
** Stand-ins for what the analysis framework asks of the view class until
** the view's settings are built.
*/
#include "pending/views.h"

namespace {

Boolean gStoresResults = true;

}  // namespace

extern "C" {

void ViewSend1456(ObjectID, ObjectID) {}

Boolean ViewClassStoresResults(void) { return gStoresResults; }
void SetViewClassStoresResultsForTesting(Boolean on) { gStoresResults = on; }

}  // extern "C"
