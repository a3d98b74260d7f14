/*
** Stand-ins for the data set window's cell editors, until that work is built:
** class dispatchers that inherit everything (pending_classes.h); and the
** data set window's recalculation preference (0 unless a test sets it).
*/
#include "pending/datasheet.h"

#include "pending/pending_classes.h"

PENDING_CLASS(TEditCell)
PENDING_CLASS(TEditDataCell)
PENDING_CLASS(TColumnNameEdit)

namespace {
UInt8 gRecalcPreference = 0;
}

extern "C" UInt8 DataSetRecalcPreference(void) { return gRecalcPreference; }
extern "C" void PendingSetDataSetRecalcPreference(UInt8 value) { gRecalcPreference = value; }
