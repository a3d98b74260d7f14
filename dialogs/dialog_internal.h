/*
** What the parts of the dialog class share: the dialog record (the window
** first, as for every window object), the undo record, the handler call,
** and the item operations the messages, keys and clicks run.
*/
#ifndef NB_UI_DIALOG_INTERNAL_H
#define NB_UI_DIALOG_INTERNAL_H

#include "cmdo_dialogs.h"
#include "platform/windows/windows.h"

struct CmdoUndoRecord {
  SInt32 kind = 0; /* 0 none; odd undo, even redo: 1-2 cut, 3-4 paste, 5-6 clear, 7-8 typing */
  Handle text = nullptr;
  SInt16 length = 0;
  SInt16 owner = 0;
  SInt32 selStart = 0;
  SInt32 selEnd = 0;
};

/* Lives at a fixed address from creation to disposal: the window is
   created inside it. */
struct CmdoDialogRecord {
  WindowRecord window;
  SInt16 templateKind = 0;
  UInt8 growBox = 0;
  CmdoHandlerProc handler = nullptr;
  CmdoUndoRecord undo;
  CmdoDialogStateRecord* state = nullptr; /* the handle's master pointer */
  SInt16 number = 0;
  ObjectID self = 0;
  bool windowMade = false;
  bool runningModally = false; /* set by the modal run (701) */
};

enum : SInt32 { kUndoNone = 0, kUndoCut = 1, kUndoPaste = 3, kUndoClear = 5, kUndoTyping = 7 };

inline WindowPtr DialogWindow(CmdoDialogRecord* d) { return &d->window.port; }
inline CmdoDialogState StateHandle(CmdoDialogRecord* d) { return &d->state; }
inline CmdoItem* ItemAt(CmdoDialogRecord* d, SInt32 n) {
  if (d == nullptr || d->state == nullptr || n < 1 || n > d->state->itemCount) return nullptr;
  return &d->state->items[size_t(n - 1)];
}
inline bool IsActive(const CmdoItem& item) {
  return (item.behavior & (kCmdoEnabled | kCmdoVisible)) == (kCmdoEnabled | kCmdoVisible);
}
inline bool IsEditField(const CmdoItem& item) {
  return item.kind == kCmdoEditText || item.kind == kCmdoEditTextMenu;
}
inline bool IsEditableCombo(const CmdoItem& item) {
  return item.kind == kCmdoComboBox && item.sourceKind == kCmdoEditTextMenu;
}

/* The handler's answer; without a handler every event is answered true
   except a button hit, so a bare dialog closes on any button. */
UInt8 CallHandler(CmdoDialogRecord* d, SInt16 event, intptr_t item);

/* The record of a dialog object; nil for any other object. */
CmdoDialogRecord* DialogRecordOf(ObjectID dialog);

/* Building (dialog_build.cpp). */
bool BuildCmdoDialog(CmdoDialogRecord* d, SInt16 number, UInt32 userData, SInt16* templateKind);
void ConvertCombos(CmdoDialogRecord* d);
void RebuildCombo(CmdoDialogRecord* d, CmdoItem& item);

/* Item state (dialog_items.cpp). */
void ApplyAllRules(CmdoDialogRecord* d);
void SetEnableState(CmdoDialogRecord* d, SInt16 n, bool enable, bool reapply, bool fixed);
void TurnRadioOn(CmdoDialogRecord* d, SInt16 n);
void SetCheck(CmdoDialogRecord* d, SInt16 n, UInt8 value);
void SetPopUp(CmdoDialogRecord* d, SInt16 n, SInt16 menuItem);
void FocusItem(CmdoDialogRecord* d, SInt16 n);
void GetFieldText(CmdoDialogRecord* d, SInt16 n, SInt32* length, Handle* text);
void SetFieldText(CmdoDialogRecord* d, SInt16 n, SInt32 length, const void* chars);
void SetDefaultButton(CmdoDialogRecord* d, SInt16 n);
/* The box an icon pop-up shows for its current item (in the current port's
   font metrics of the system font at 12). */
Rect IconPopUpBox(const CmdoItem& item);
/* kOMNotHandled for an item out of range. */
OMStatus SetItemMenu(CmdoDialogRecord* d, SInt16 n, MenuHandle menu);
void SaveRecordText(CmdoDialogRecord* d, SInt16 n);
/* The field's text as a length-prefixed string of at most 255 characters. */
void FieldText(CmdoDialogRecord* d, SInt16 n, Str255 out);

/* Keys, editing, undo, validation (dialog_keys.cpp). */
void RecordUndo(CmdoDialogRecord* d, SInt32 kind);
void CommitUndo(CmdoDialogRecord* d);
void UndoEdit(CmdoDialogRecord* d);
bool ValidateFields(CmdoDialogRecord* d);
struct EventContext;
/* Answers the push button the key stands for, 0 when none. */
SInt16 KeyPass(CmdoDialogRecord* d, EventContext* context);
void MoveFocus(CmdoDialogRecord* d, bool backwards);
void EditCommand(CmdoDialogRecord* d, SInt32 code);
/* The Edit menu's items for the dialog in front; with a modal dialog also
   the menus around it. */
void UpdateEditMenu(CmdoDialogRecord* d);
void SetUpDialogMenus(CmdoDialogRecord* d);

/* Drawing and the mouse (dialog_passes.cpp). */
void DrawItems(CmdoDialogRecord* d);
SInt16 ClickPass(CmdoDialogRecord* d, EventContext* context);
void DisposeItemsPass(CmdoDialogRecord* d);
bool CursorPass(CmdoDialogRecord* d, Point where);
/* The balloon of the first visible item whose area holds the point
   (local); false when none has one there. */
bool BalloonPass(CmdoDialogRecord* d, Point where);
/* Where a group box's title is drawn, in the current port's font. */
Rect GroupTitleRect(const CmdoItem& item);

namespace nbdetail {
void ToPascal(const std::string& s, Str255 out);
}

constexpr SInt16 kNoMenuItem = -1;

#endif
