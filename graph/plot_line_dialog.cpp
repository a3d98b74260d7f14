/*
** The line plots' options dialog ('DCmd' 21150): one check box, one line
** per cell of the data or one line through all rows. The edit runs in one
** transaction opened before the dialog: Apply changes the plot at once
** inside it, OK ends it and makes it the document's transaction (one step
** to undo), Cancel undoes it, which restores what Apply changed.
**
** The session's steps are separate from the dialog's handler so that the
** transaction rules hold whoever drives them. One dialog runs at a time
** (it is modal), so the handler finds its state in a file variable.
*/
#include "cmdo_dialogs.h"
#include "graph/graph_internal.h"
#include "graph/plot_row_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"
#include "view_text.h"

namespace nbrowplot {

namespace {

constexpr SInt16 kOKItem = 1;
constexpr SInt16 kApplyItem = 2;
constexpr SInt16 kCancelItem = 3;
constexpr SInt16 kSeparateLinesItem = 4;

LinePlotDialogState* gState = nullptr;

/* The value goes into the plot, announced first as an edit so that the
   transaction can restore it. */
void NoteChange(LinePlotDialogState* s) {
  UInt8* target = LinePlotSeparateLines(s->plot);
  if (target == nullptr || *target == s->value) return;
  if (OMImChanging(s->plot, kChangeEdit) != kOMDone) return;
  if ((target = LinePlotSeparateLines(s->plot)) != nullptr) *target = s->value;
  s->target = target;
}

void Undo(ObjectID* transaction) {
  ObjectID redo = 0;
  OMUndoTransaction(*transaction, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  OMDisposeObject(transaction);
}

void ReadItems(LinePlotDialogState* s, ObjectID dialog, CmdoDialogState state) {
  LinePlotDialogTake(s, DlgGetCheckBox(state, kSeparateLinesItem));
  if (s->pending) SetCmdoItemEnabled(dialog, kApplyItem);
  else SetCmdoItemDisabled(dialog, kApplyItem);
}

UInt8 LinePlotDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  LinePlotDialogState* s = gState;
  if (s == nullptr) return 0;
  switch (event) {
    case kCmdoBuilt:
      DlgSetCheckBox(dialog, kSeparateLinesItem, s->value);
      ReadItems(s, dialog, state);
      return 1;
    case kCmdoItemHit: ReadItems(s, dialog, state); return 1;
    case kCmdoButtonHit:
      if (item == kOKItem || item == kCancelItem) return 0;
      if (item == kApplyItem && s->pending) {
        LinePlotDialogApply(s);
        ReadItems(s, dialog, state);
      }
      return 1;
    default: return 1;
  }
}

}  // namespace

OMStatus LinePlotDialogSaveState(LinePlotDialogState* s, ObjectID plot, ObjectID graph, UInt8* target) {
  *s = LinePlotDialogState{plot, target, target != nullptr ? *target : UInt8(1), graph, 0, 0, 0, 0};
  return nbgraph::DialogBeginTransaction(&s->transaction);
}

void LinePlotDialogTake(LinePlotDialogState* s, UInt8 value) {
  value = value != 0 ? 1 : 0;
  if (value == s->value) return;
  s->value = value;
  s->pending = 1;
  s->touched = 1;
}

void LinePlotDialogApply(LinePlotDialogState* s) {
  if (!s->pending) return;
  if (s->graph != 0) InvalItemInterior(s->graph);
  NoteChange(s);
  s->pending = 0;
  s->applied = 1;
}

UInt8 LinePlotDialogUpdate(LinePlotDialogState* s, SInt16 item) {
  ObjectID t = s->transaction;
  s->transaction = 0;
  UInt8 cancelled = 0;
  bool redraw = false;
  if (item == kOKItem) {
    if (s->touched) {
      if (s->pending) NoteChange(s);
      redraw = true;
      OMStatus status = t != 0 ? OMEndTransaction(t) : kOMDone;
      if (status == kOMDone && t != 0) status = SetDocumentsTransaction(OMGetObjectDocument(s->plot), t);
      if (status != kOMDone && t != 0) Undo(&t);
    } else if (t != 0) {
      OMEndTransaction(t);
      OMDisposeObject(&t);
    }
  } else {
    cancelled = 1;
    if (s->touched) {
      if (s->applied) {
        ViewItemInvalidate(s->plot);
        redraw = true;
      }
      if (t != 0) {
        OMEndTransaction(t);
        Undo(&t);
      }
    } else if (t != 0) {
      OMEndTransaction(t);
      OMDisposeObject(&t);
    }
  }
  if (redraw && s->graph != 0) InvalItemInterior(s->graph);
  return cancelled;
}

}  // namespace nbrowplot

extern "C" UInt8 DoLinePlotDialog(ObjectID plot, ObjectID graph, UInt8* separateLines) {
  using namespace nbrowplot;
  ObjectID dialog = OMSimpleNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  LinePlotDialogState state{};
  if (LinePlotDialogSaveState(&state, plot, graph, separateLines) != kOMDone) {
    if (state.transaction != 0) Undo(&state.transaction);
    OMDisposeObject(&dialog);
    return 0;
  }
  LinePlotDialogState* outer = gState;
  gState = &state;
  OMStatus status = GetNewCmdoDialog(dialog, kLinePlotDialog, LinePlotDialogHandler, 0);
  SInt16 ending = 0;
  while (status == kOMDone && ending != kOKItem && ending != kCancelItem) {
    status = DoModalCmdoDialog(dialog, &ending);
    if (ending == 0) ending = kCancelItem;
  }
  gState = outer;
  UInt8 result = 0;
  if (status != kOMDone) {
    if (state.transaction != 0) {
      OMEndTransaction(state.transaction);
      Undo(&state.transaction);
    }
  } else {
    result = LinePlotDialogUpdate(&state, ending);
  }
  OMDisposeObject(&dialog);
  return result;
}
