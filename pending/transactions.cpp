/*
** Stand-ins for transactions and change classes, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and the
** transaction stack the registry asks about (no class records changes; the
** top transaction is what a test sets).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TTransaction)
PENDING_CLASS(TChange)
PENDING_CLASS(TChangeDependency)
PENDING_CLASS(TSpecificChange)
PENDING_CLASS(TVarIncidentalChange)
PENDING_CLASS(TNameChange)
PENDING_CLASS(TVariableValueChange)
PENDING_CLASS(TDataVariableChange)
PENDING_CLASS(TChangeGrazer)
PENDING_CLASS(TDataSetChange)
PENDING_CLASS(TDataSetInvalChange)
PENDING_CLASS(TViewSetChange)
PENDING_CLASS(TViewItemMoveChange)
PENDING_CLASS(TClipboardChange)
PENDING_CLASS(TParameterChange)
PENDING_CLASS(TDataSetSelectionChange)

#include "om_classes.h"
#include "pending/transactions.h"

namespace {
ObjectID gTopTransaction = 0;
constexpr ClassID kClassesWithoutChanges[] = {kTChangeClass, kTTransactionClass, kTStreamClass,
                                             kTFileClass,   kTThermometerClass, kTDialogCommandoClass};
}  // namespace

extern "C" {

Boolean OMClassRecordsChanges(ClassID classID) {
  for (ClassID excluded : kClassesWithoutChanges) {
    if (OMIsSubclass(classID, excluded)) return false;
  }
  return true;
}

ObjectID OMReturnTopTransaction(void) {
  return OMValidate() ? gTopTransaction : 0;
}

void PendingSetTopTransaction(ObjectID transaction) { gTopTransaction = transaction; }

static UInt32 gDropRequests = 0;
void DropTransactionsReferringTo(UInt32, Handle) { ++gDropRequests; }
UInt32 PendingDroppedTransactionRequests(void) { return gDropRequests; }

}  // extern "C"
