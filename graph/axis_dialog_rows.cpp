/*
** The data row axis settings dialog ('DCmd' 20700, message 565): whether
** the axis shows its tick marks and values. Once the user ends it with OK
** after a change, the axis follows its own setting and no longer the
** plots' "ShowTicksAndValues" parameter.
**
** As every settings dialog of graphs, the run is one transaction: Apply
** (item 2) stores inside it, OK ends it as the document's undo step (none
** without a change), Cancel (item 3) undoes it. A refused change
** announcement stores nothing and leaves the change pending.
*/
#include "cmdo_dialogs.h"
#include "graph/axis_internal.h"
#include "graph/graph_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

constexpr SInt16 kOK = 1, kApply = 2, kCancel = 3, kShowBox = 4;

bool Same(const DataRowAxisRecord& a, const DataRowAxisRecord& b) {
  return a.drShowTicksAndValues == b.drShowTicksAndValues && a.drUserSet == b.drUserSet &&
         a.drWholePixels == b.drWholePixels;
}

/* Stores the values; false when the change is refused. */
bool Store(DataRowAxisDialogRun* run, const DataRowAxisRecord& values) {
  DataRowAxisData* d = nbaxis::DataRowOf(OMGetObjectData(run->axis));
  if (d == nullptr) return false;
  if (Same(d->dataRow, values)) return true;
  if (OMImChanging(run->axis, nbaxis::kAxisChangeKind) != kOMDone) return false;
  if ((d = nbaxis::DataRowOf(OMGetObjectData(run->axis))) == nullptr) return false;
  d->dataRow = values;
  d->item.extentValid = 0;
  if (d->axis.axGraph != 0) OMSendSimpleMsg(d->axis.axGraph, kComPlaceParts);
  return true;
}

DataRowAxisDialogRun* gRun = nullptr;

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kShowBox) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: DlgSetCheckBox(dialog, kShowBox, gRun->values.drShowTicksAndValues); [[fallthrough]];
    case kCmdoItemHit:
      DataRowAxisDialogTake(gRun, DlgGetCheckBox(state, kShowBox));
      EnableApply(dialog, kApply, gRun->unapplied != 0);
      return 1;
    case kCmdoButtonHit:
      if (item != kApply) return 0;
      DataRowAxisDialogApply(gRun);
      EnableApply(dialog, kApply, gRun->unapplied != 0);
      return 1;
    default: return 1;
  }
}

}  // namespace

extern "C" {

OMStatus DataRowAxisDialogBegin(DataRowAxisDialogRun* run, ObjectID axis) {
  *run = DataRowAxisDialogRun{};
  run->axis = axis;
  const DataRowAxisData* d = nbaxis::DataRowOf(OMGetObjectData(axis));
  if (d == nullptr) return nilHandleErr;
  run->values = d->dataRow;
  return DialogBeginTransaction(&run->transaction);
}

void DataRowAxisDialogTake(DataRowAxisDialogRun* run, UInt8 showTicksAndValues) {
  DataRowAxisRecord v = run->values;
  v.drShowTicksAndValues = showTicksAndValues != 0 ? 1 : 0;
  if (Same(v, run->values)) return;
  run->values = v;
  run->unapplied = run->changed = 1;
}

OMStatus DataRowAxisDialogApply(DataRowAxisDialogRun* run) { return ApplyAxisDialogRun(run, Store); }

OMStatus DataRowAxisDialogFinish(DataRowAxisDialogRun* run, Boolean ok) {
  if (ok && run->changed) {
    DataRowAxisDialogApply(run);
    /* The user's word from now on, not the plots' parameter. */
    DataRowAxisRecord decided = run->values;
    decided.drUserSet = 1;
    if (!run->unapplied) Store(run, decided);
  } else if (!ok && run->applied) {
    ViewItemInvalidate(run->axis);
  }
  return DialogFinishTransaction(&run->transaction, run->axis, run->changed != 0, ok);
}

UInt8 DataRowAxisSettingsDialog(ObjectID axis) {
  return RunAxisSettingsDialog(axis, gRun, kDataRowAxisDCmd, Handler, kOK, kCancel, DataRowAxisDialogBegin, DataRowAxisDialogFinish);
}

}  // extern "C"
