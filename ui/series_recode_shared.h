/*
** What the formula window subclasses share. Creation: counted in, one zeroed
** block for the whole record, the window and controls built into it, then
** the expression window initialises it (the inherited create becomes
** message 4 on the block); a creation that fails part way leaves nothing
** behind. Then the controls every subclass makes and places alike, and the
** general formula's functions they compile with.
*/
#ifndef NB_UI_SERIES_RECODE_SHARED_H
#define NB_UI_SERIES_RECODE_SHARED_H

#include "draw_helpers.h"
#include "expressions.h"
#include "formula_windows.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/controls/controls.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "ui/formula_window_internal.h"
#include "user_functions.h"
#include "window_layer.h"

namespace nbformulawin {

inline void DisposeUnfinished(ExpressionWindowRecord* w) {
  for (ObjectID* tile : {&w->functionTile, &w->variablesTile}) {
    if (*tile != 0 && OMValidObjectID(*tile)) OMDisposeObject(tile);
  }
  if (w->editor != nullptr) TEDispose(w->editor);
  if (w->printRecord != nullptr) DisposeHandle(w->printRecord);
  if (w->text != nullptr) DisposeHandle(w->text);
  if (w->window.port.portRect.right != 0 || w->window.visible) WLCloseWindow(&w->window.port);
}

/* build(window object, record) makes the window into the record; undo(record)
   releases what the subclass itself allocated. */
template <typename Record, typename BuildFn, typename UndoFn>
OMStatus CreateFormulaWindow(OMMessage* m, BuildFn build, UndoFn undo) {
  OMStatus status = CountFormulaWindowIn();
  if (status != kOMDone) return status;
  auto* record = reinterpret_cast<Record*>(NewPtrClear(Size(sizeof(Record))));
  if (record == nullptr) return memFullErr;
  status = build(m->target, *record);
  if (status == kOMDone) {
    /* The object manager makes the block the object's data and hands the
       parent an initialise, so the hooks the parent sends reach this record. */
    OMArgs<OMCreateMessage>(m).data = reinterpret_cast<Handle>(record);
    status = OMInheritMessage(m);
  }
  if (status != kOMDone) {
    undo(*record);
    DisposeUnfinished(reinterpret_cast<ExpressionWindowRecord*>(record));
    DisposePtr(reinterpret_cast<Ptr>(record));
    return status;
  }
  OMArgs<OMCreateMessage>(m).data = reinterpret_cast<Handle>(record);
  return kOMDone;
}

/* The general formula's function set, whose names every formula compiles
   with, and its first function of a group; 0 when there is none. */
inline ObjectID GeneralCompileSet() { return nbfwin::FunctionSetOfClass(kTGenericExpressionClass); }

inline ObjectID FunctionOfGroup(ObjectID set, UInt32 group) {
  if (set == 0) return 0;
  FirstFunctionInGroupMessage m{};
  m.header.target = set;
  m.header.code = kFirstFunctionInGroupMessage;
  m.mask = group;
  return OMSendMessage(&m.header) == kOMDone ? m.function : 0;
}

/* The apply and cancel buttons, the apply one titled by item `applyTitle` of
   the labels, then the formula text's scroll bar, all made in `window`. */
inline void MakeApplyCancelAndScrollBar(ExpressionWindowRecord& w, WindowPtr window, SInt16 applyTitle,
                                        bool scrollBarVisible) {
  constexpr SInt16 kApplyControl = 3100, kCancelTitle = 16;
  static const unsigned char kNoTitle[1] = {0};
  Str255 title;
  w.applyButton = GetNewControl(kApplyControl, window);
  GetIndString(title, kExprWinLabels, applyTitle);
  if (w.applyButton != nullptr) SetControlTitle(w.applyButton, title);
  w.cancelButton = GetNewControl(kApplyControl, window);
  GetIndString(title, kExprWinLabels, kCancelTitle);
  if (w.cancelButton != nullptr) SetControlTitle(w.cancelButton, title);
  const Rect empty{};
  w.scrollBar = NewControl(window, &empty, kNoTitle, scrollBarVisible, 0, 0, 0, scrollBarProc, 0);
}

/* The scroll bar along the window's right edge, its full height. */
inline void PlaceScrollBarAtRightEdge(ExpressionWindowRecord& w) {
  if (w.scrollBar == nullptr) return;
  const Rect& p = w.window.port.portRect;
  const SInt16 bar = GetScrollBarWidth();
  SizeControl(w.scrollBar, bar, SInt16(p.bottom - bar + 2));
  MoveControl(w.scrollBar, SInt16(p.right - bar), -1);
}

/* The apply button with its right edge at `right`, the cancel button 10
   pixels left of it, both with their tops at `top`. */
inline void PlaceApplyAndCancel(ExpressionWindowRecord& w, SInt16 right, SInt16 top) {
  SInt16 applyLeft = right;
  if (w.applyButton != nullptr) {
    const Rect r = (**w.applyButton).contrlRect;
    applyLeft = SInt16(right - (r.right - r.left));
    MoveControl(w.applyButton, applyLeft, top);
  }
  if (w.cancelButton != nullptr) {
    const Rect r = (**w.cancelButton).contrlRect;
    MoveControl(w.cancelButton, SInt16(applyLeft - 10 - (r.right - r.left)), top);
  }
}

}  // namespace nbformulawin

#endif
