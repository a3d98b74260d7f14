/*
** Stand-ins for view windows and results tables, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and the
** view class's store-results setting.
*/
#include "pending/views.h"

#include "pending/pending_classes.h"

PENDING_CLASS(TViewSet)
PENDING_CLASS(TTable)
PENDING_CLASS(TSpreadSheet)
PENDING_CLASS(TViewSetItemComposite)

/* The view change classes. */
PENDING_CLASS(TViewSetChange)
PENDING_CLASS(TViewItemMoveChange)

namespace {
Boolean gStoresResults = true;
}

extern "C" Boolean ViewClassStoresResults(void) { return gStoresResults; }
extern "C" void SetViewClassStoresResultsForTesting(Boolean on) { gStoresResults = on; }
