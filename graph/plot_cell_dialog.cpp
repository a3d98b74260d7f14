/*
** The settings dialogs of the box plot ('DCmd' 21100: notches and
** outliers as four radio buttons) and the cell line plot ('DCmd' 21110:
** whether consecutive cells are joined). Each run is one transaction
** opened before the dialog: Apply stores the choice at once inside it,
** OK ends it and makes it the document's transaction (so one Undo
** restores the old settings), Cancel undoes it.
**
** The session's steps are separate from the dialog's handler so that the
** transaction rules hold whoever drives them. One settings dialog runs at
** a time (it is modal), so the handler finds its session in a file
** variable: the dialog's user data is 32 bits and cannot carry an address.
*/
#include "cmdo_dialogs.h"
#include "graph/graph_internal.h"
#include "graph/plot_cell_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"
#include "view_text.h"

namespace nbcell {

namespace {

constexpr SInt16 kBoxDialog = 21100;
constexpr SInt16 kLineDialog = 21110;
constexpr SInt16 kOKItem = 1;
constexpr SInt16 kApplyItem = 2;
constexpr SInt16 kCancelItem = 3;
/* Box: 4 plain with outliers, 5 plain without, 6 notched with, 7 notched
   without. Line: 4 the join check box. */
constexpr SInt16 kFirstBoxRadio = 4;
constexpr SInt16 kJoinCheckBox = 4;
/* Change kinds the settings are stored under. */
constexpr UInt32 kBoxSettingsChange = 2;
constexpr UInt32 kLineSettingsChange = 0;

bool HidesOutliers(UInt8 item) { return item == 5 || item == 7; }

CellDialogSession* gSession = nullptr;

ObjectID GraphOf(ObjectID plot) {
  const CellPlotData* d = CellDataOf(OMGetObjectData(plot));
  return d != nullptr ? d->innard.display : 0;
}

UInt8 StoredChoice(ObjectID plot, bool box) {
  Handle h = OMGetObjectData(plot);
  if (box) {
    if (h != nullptr && GetHandleSize(h) >= Size(sizeof(CellBoxData))) {
      const auto* d = reinterpret_cast<const CellBoxData*>(*h);
      return BoxSettingsItem(d->notched, d->showOutliers);
    }
    return BoxSettingsItem(0, 1);
  }
  if (h != nullptr && GetHandleSize(h) >= Size(sizeof(CellLineData)))
    return reinterpret_cast<const CellLineData*>(*h)->joinCells;
  return 1;
}

void Store(ObjectID plot, UInt8 choice, bool box) {
  Handle h = OMGetObjectData(plot);
  if (box && h != nullptr && GetHandleSize(h) >= Size(sizeof(CellBoxData))) {
    auto* d = reinterpret_cast<CellBoxData*>(*h);
    d->notched = choice >= 6 ? 1 : 0;
    d->showOutliers = HidesOutliers(choice) ? 0 : 1;
  } else if (!box && h != nullptr && GetHandleSize(h) >= Size(sizeof(CellLineData))) {
    reinterpret_cast<CellLineData*>(*h)->joinCells = choice;
  }
}

/* A changed outlier choice changes the bounds and so the graph's layout. */
void Relayout(ObjectID plot) {
  OMSendSimpleMsg(plot, kPlotRecomputeBounds);
  OMSendSimpleMsg(GraphOf(plot), kGraphRelayoutNow);
}

}  // namespace

UInt8 BoxSettingsItem(UInt8 notched, UInt8 showOutliers) {
  return UInt8(kFirstBoxRadio + (notched ? 2 : 0) + (showOutliers ? 0 : 1));
}

OMStatus CellDialogBegin(CellDialogSession* s, ObjectID plot, bool box) {
  *s = CellDialogSession{};
  s->plot = plot;
  if (CellDataOf(OMGetObjectData(plot)) == nullptr) return nilHandleErr;
  s->current = s->working = StoredChoice(plot, box);
  return nbgraph::DialogBeginTransaction(&s->transaction);
}

void CellDialogChoose(CellDialogSession* s, UInt8 choice, bool box) {
  if (choice == s->working) return;
  s->working = choice;
  s->changed = true;
  s->pending = s->working != s->current;
  if (box) s->outliersPending = HidesOutliers(s->working) != HidesOutliers(StoredChoice(s->plot, true));
}

OMStatus CellDialogApply(CellDialogSession* s, bool box) {
  if (!s->pending) return kOMDone;
  InvalItemInterior(GraphOf(s->plot));
  const OMStatus status = OMImChanging(s->plot, box ? kBoxSettingsChange : kLineSettingsChange);
  if (status != kOMDone) return status;
  Store(s->plot, s->working, box);
  if (box && s->outliersPending) {
    Relayout(s->plot);
    s->outliersPending = false;
  }
  s->current = s->working;
  s->pending = false;
  s->applied = true;
  return kOMDone;
}

OMStatus CellDialogFinish(CellDialogSession* s, bool ok, bool box) {
  ObjectID t = s->transaction;
  s->transaction = 0;
  if (t == 0) return kOMDone;
  if (!s->changed) {
    OMEndTransaction(t);
    OMDisposeObject(&t);
    return kOMDone;
  }
  const ObjectID graph = GraphOf(s->plot);
  if (ok) {
    OMStatus status = CellDialogApply(s, box);
    if (status == kOMDone) status = OMEndTransaction(t);
    if (status == kOMDone) status = SetDocumentsTransaction(OMGetObjectDocument(s->plot), t);
    if (status != kOMDone) {
      ObjectID redo = 0;
      OMUndoTransaction(t, &redo);
      if (redo != 0) OMDisposeObject(&redo);
      OMDisposeObject(&t);
      return status;
    }
    if (s->applied) InvalItemInterior(graph);
    return kOMDone;
  }
  const UInt8 before = s->applied ? StoredChoice(s->plot, box) : 0;
  if (s->applied) ViewItemInvalidate(s->plot);
  OMEndTransaction(t);
  ObjectID redo = 0;
  const OMStatus status = OMUndoTransaction(t, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  OMDisposeObject(&t);
  if (s->applied) {
    InvalItemInterior(graph);
    if (box && HidesOutliers(before) != HidesOutliers(StoredChoice(s->plot, true))) Relayout(s->plot);
  }
  return status;
}

namespace {

void Refresh(CellDialogSession* s, ObjectID dialog, CmdoDialogState state, bool box) {
  UInt8 choice = s->working;
  if (box) {
    for (SInt16 item = kFirstBoxRadio; item < kFirstBoxRadio + 4; ++item)
      if (DlgGetRadioButton(state, item)) choice = UInt8(item);
  } else {
    choice = DlgGetCheckBox(state, kJoinCheckBox) != 0 ? 1 : 0;
  }
  CellDialogChoose(s, choice, box);
  if (s->pending) SetCmdoItemEnabled(dialog, kApplyItem);
  else SetCmdoItemDisabled(dialog, kApplyItem);
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog, bool box) {
  CellDialogSession* s = gSession;
  if (s == nullptr) return 0;
  switch (event) {
    case kCmdoBuilt:
      if (box) DlgSetRadioButton(dialog, s->working);
      else DlgSetCheckBox(dialog, kJoinCheckBox, s->working);
      Refresh(s, dialog, state, box);
      break;
    case kCmdoItemHit: Refresh(s, dialog, state, box); break;
    case kCmdoButtonHit:
      if (item == kApplyItem) {
        CellDialogApply(s, box);
        Refresh(s, dialog, state, box);
      }
      break;
    default: break;
  }
  return 0;
}

UInt8 BoxHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return Handler(event, item, state, dialog, true);
}
UInt8 LineHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  return Handler(event, item, state, dialog, false);
}

}  // namespace

OMStatus RunCellPlotDialog(ObjectID plot, bool box, bool* cancelled) {
  *cancelled = true;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  CellDialogSession session;
  OMStatus status = CellDialogBegin(&session, plot, box);
  if (status != kOMDone) {
    OMDisposeObject(&dialog);
    return status;
  }
  CellDialogSession* outer = gSession;
  gSession = &session;
  status = GetNewCmdoDialog(dialog, box ? kBoxDialog : kLineDialog, box ? BoxHandler : LineHandler, 0);
  SInt16 ending = 0;
  while (status == kOMDone && ending != kOKItem && ending != kCancelItem) {
    status = DoModalCmdoDialog(dialog, &ending);
    if (ending == 0) ending = kCancelItem;
  }
  gSession = outer;
  *cancelled = status != kOMDone || ending != kOKItem;
  const OMStatus finished = CellDialogFinish(&session, !*cancelled, box);
  OMDisposeObject(&dialog);
  return status != kOMDone ? status : finished;
}

}  // namespace nbcell
