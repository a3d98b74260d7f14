/*
** The keyboard of a running dialog: the key pass over the items (button
** letters, typing into the focused field, list and combo keys), moving the
** focus with Tab, the one-step undo of the shared field record, the Clear
** command, and the check of number fields before a button may close the
** dialog. The forward-delete key of a text editor lives here too: the data
** sheet's cell editors and the formula windows, above, press it the same way.
**
** Undo holds one step: each new step commits the previous one. Typing into
** one field extends the same step until the focus or the kind changes, so
** one Undo takes back a whole run of typing.
*/
#include <algorithm>
#include <cstring>

#include "finger.h"
#include "message_texts.h"
#include "list_control.h"
#include "app_shell.h"
#include "shell_command_hooks.h"
#include "hints.h"
#include "window_class.h"
#include "window_layer.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "dialogs/dialog_internal.h"
#include "value_text.h"

namespace {

constexpr UInt8 kTab = 9, kForwardDelete = 0x7F;
constexpr SInt16 kRangeComplaints = 1301, kTypeComplaints = 1002;
constexpr SInt16 kUndoTexts = 1300, kEditMenuTexts = 606, kSelectAllText = 3;
constexpr SInt16 kFirstDisabledMenu = 5, kLastDisabledMenu = 8;
enum : SInt16 { kUndoItem = 1, kCutItem = 3, kCopyItem = 4, kPasteItem = 5, kClearItem = 6, kSelectAllItem = 13 };

// Returns a new handle that the caller owns, or null when the allocation fails; an empty record
// gives a valid handle of size 0. The text pointer is read after NewHandle, because an allocation
// may move relocatable blocks.
Handle CopyRecordText(TEHandle te) {
  Handle h = NewHandle((**te).teLength);
  if (h != nullptr && (**te).teLength > 0) std::memcpy(*h, *(**te).hText, size_t((**te).teLength));
  return h;
}

SInt16 TypeComplaint(SInt32 dataType) {
  switch (dataType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 7: return 7;
    case 8: return 8;
    case 13: return 38;
    case 14: return 39;
    case 15: return 40;
    case 16: return 41;
    default: return 0;
  }
}

/* Parses into the field's type; false for text that is no value or a
   missing value (an empty text is missing). */
bool ParseValue(ConstStr255Param text, SInt32 dataType, Finger* f) {
  ClearFinger(f);
  if (DoStatEdits(text, UInt32(dataType), 0, f) != kValueRead) return false;
  return !IsMissing(f);
}

// An empty bound text means no limit on that side, and both limits are inclusive. With 1 and 10,
// the values 1 and 10 pass, 0 compares as -1 against the minimum and 11 as 1 against the maximum,
// and both fail. A bound that does not parse fails the field too.
bool NumberCheck(CmdoDialogRecord* d, SInt16 n, CmdoItem& item) {
  Str255 text, minText, maxText;
  FieldText(d, n, text);
  nbdetail::ToPascal(item.minText, minText);
  nbdetail::ToPascal(item.maxText, maxText);
  Finger value, bound;
  bool ok = ParseValue(text, item.dataType, &value);
  if (ok && minText[0] != 0) {
    ok = ParseValue(minText, item.dataType, &bound) && CompareFingers(&value, &bound) != -1;
    DisposeFinger(&bound);
  }
  if (ok && maxText[0] != 0) {
    ok = ParseValue(maxText, item.dataType, &bound) && CompareFingers(&value, &bound) != 1;
    DisposeFinger(&bound);
  }
  DisposeFinger(&value);
  if (ok) return true;
  // The message depends on which bounds exist, not on which test failed: with both limits set,
  // unreadable text and a number out of range get the same range message. The type message is for
  // fields without bounds.
  Str255 complaint = {0};
  if (minText[0] != 0 && maxText[0] != 0) {
    GetIndString(complaint, kRangeComplaints, 1);
  } else if (minText[0] != 0) {
    GetIndString(complaint, kRangeComplaints, 2);
  } else if (maxText[0] != 0) {
    GetIndString(complaint, kRangeComplaints, 3);
  } else if (SInt16 index = TypeComplaint(item.dataType); index != 0) {
    GetIndString(complaint, kTypeComplaints, index);
  }
  ParamTextInPlace(complaint, minText, maxText, nullptr, nullptr);
  DisplayAlertHint(complaint[0], complaint + 1);
  return false;
}

void FocusAndSelectAll(CmdoDialogRecord* d, SInt16 n) {
  FocusItem(d, n);
  if (d->state->te != nullptr) TESetSelect(0, 32767, d->state->te);
}

void TypeIntoRecord(CmdoDialogRecord* d, SInt16 n, CmdoItem& item, UInt8 ch) {
  CmdoDialogStateRecord* s = d->state;
  if (s->te == nullptr) return;
  // The undo step has to be recorded before the key changes the text. Typing abc records at a; b
  // and c then find the same kind and owner and add no step, so Undo returns to the text before a.
  if (!(d->undo.kind == kUndoTyping && d->undo.owner == n)) RecordUndo(d, kUndoTyping);
  RGBColor saved;
  GetBackColor(&saved);
  RGBBackColor(&sysWindowRGB);
  if (ch == kForwardDelete) {
    TextDeleteForward(s->te);
  } else {
    TEKey(ch, s->te);
  }
  RGBBackColor(&saved);
  item.edited = 1;
  UpdateEditMenu(d);
  ApplyAllRules(d);
}

// RelString gets false for both case and diacritical marks, so s finds a button titled Save. The
// first byte of the title is all that counts.
bool TitleBeginsWith(const CmdoItem& item, UInt8 ch) {
  if (item.title.empty()) return false;
  Str255 a = {1, UInt8(item.title[0])}, b = {1, ch};
  return RelString(a, b, kFalse, kFalse) == 0;
}

}  // namespace

namespace nbdetail {
void ToPascal(const std::string& s, Str255 out) {
  // A Pascal string keeps its length in one byte, so longer text is cut: 300 bytes give a length
  // of 255 and the first 255 bytes.
  size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}
}  // namespace nbdetail

// Rebuilds the menu from nothing: every item is disabled, then those that the undo record, the
// selection and the clipboard allow are enabled again. Call it after any of these changes, as
// nothing here watches them.
void UpdateEditMenu(CmdoDialogRecord* d) {
  MenuHandle edit = GetMenuHandle(kEditMenu);
  if (edit == nullptr) return;
  SInt16 count = CountMItems(edit);
  for (SInt16 i = 1; i <= count; ++i) DisableItem(edit, i);
  bool any = false;
  auto enable = [&](SInt16 item) {
    if (item > count) return;
    EnableItem(edit, item);
    any = true;
  };
  Str255 text;
  GetIndString(text, kUndoTexts, SInt16(d->undo.kind + 1));
  if (count >= kUndoItem && text[0] != 0) SetMenuItemText(edit, kUndoItem, text);
  if (d->undo.kind != kUndoNone) enable(kUndoItem);
  GetIndString(text, kEditMenuTexts, kSelectAllText);
  if (count >= kSelectAllItem && text[0] != 0) SetMenuItemText(edit, kSelectAllItem, text);
  CmdoDialogStateRecord* s = d->state;
  CmdoItem* focus = ItemAt(d, s->focus);
  if (focus != nullptr && (focus->behavior & kCmdoEnabled) != 0) {
    if (IsEditField(*focus) && s->te != nullptr) {
      if (AppClipboardHasText()) enable(kPasteItem);
      if ((**s->te).selStart != (**s->te).selEnd) {
        enable(kCutItem);
        enable(kCopyItem);
        enable(kClearItem);
      }
      enable(kSelectAllItem);
    }
  }
  // Item 0 stands for the whole menu, so its title goes dim when nothing in it can be used.
  any ? EnableItem(edit, 0) : DisableItem(edit, 0);
  InvalMenuBar(kFalse);
}

void SetUpDialogMenus(CmdoDialogRecord* d) {
  if (WLWindowIsModal(DialogWindow(d))) {
    for (SInt16 id : {kAppleMenu, kEditMenu}) {
      if (MenuHandle m = GetMenuHandle(id)) EnableItem(m, 0);
    }
    for (SInt16 id = kFileMenu; id <= kLastDisabledMenu; id = SInt16(id == kFileMenu ? kFirstDisabledMenu : id + 1)) {
      if (MenuHandle m = GetMenuHandle(id)) DisableItem(m, 0);
    }
  }
  UpdateEditMenu(d);
}

// The undo record owns its text handle, so the handle is freed before the record is reset.
// Committing just forgets the step; the field's text is not touched.
void CommitUndo(CmdoDialogRecord* d) {
  if (d->undo.kind == kUndoNone && d->undo.text == nullptr) return;
  if (d->undo.text != nullptr) DisposeHandle(d->undo.text);
  d->undo = CmdoUndoRecord{};
}

// Takes a snapshot of the text and the selection, so it must be called before the field is
// changed. If the copy cannot be allocated, the earlier step is already gone and the record stays
// empty; the edit then goes ahead without Undo.
void RecordUndo(CmdoDialogRecord* d, SInt32 kind) {
  TEHandle te = d->state->te;
  if (te == nullptr) return;
  OMMessage commit{d->self, 0, 0, nullptr, kWinCommit};
  OMSendMessage(&commit);
  CommitUndo(d);
  d->undo.text = CopyRecordText(te);
  if (d->undo.text == nullptr) return;
  d->undo.kind = kind;
  d->undo.length = (**te).teLength;
  d->undo.owner = d->state->owner;
  d->undo.selStart = (**te).selStart;
  d->undo.selEnd = (**te).selEnd;
  UpdateEditMenu(d);
}

void UndoEdit(CmdoDialogRecord* d) {
  if (d->undo.kind == kUndoNone || d->undo.text == nullptr) return;
  FocusItem(d, d->undo.owner);
  TEHandle te = d->state->te;
  if (te == nullptr) return;
  CmdoUndoRecord opposite;
  // Kinds come in pairs, an odd one followed by its even opposite: 3 turns into 4, and 4 back into
  // 3. The present text is saved under the opposite kind, so a second Undo redoes the edit.
  // Without memory for that copy the undo still takes place but cannot be redone.
  opposite.kind = (d->undo.kind & 1) != 0 ? d->undo.kind + 1 : d->undo.kind - 1;
  opposite.length = (**te).teLength;
  opposite.owner = d->state->owner;
  opposite.selStart = (**te).selStart;
  opposite.selEnd = (**te).selEnd;
  opposite.text = CopyRecordText(te);
  if (opposite.text == nullptr) opposite.kind = kUndoNone;
  TESetText(*d->undo.text, d->undo.length, te);
  TESetSelect(d->undo.selStart, d->undo.selEnd, te);
  TEUpdate(&(**te).viewRect, te);
  DisposeHandle(d->undo.text);
  d->undo = opposite;
  UpdateEditMenu(d);
  ApplyAllRules(d);
}

// Stops at the first field that fails and leaves it focused with its text selected, ready to be
// typed over. The handler is asked after the number check, so in a typed field it sees a value
// that parses.
bool ValidateFields(CmdoDialogRecord* d) {
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    CmdoItem& item = *ItemAt(d, n);
    if (item.kind != kCmdoEditText || !IsActive(item)) continue;
    if (item.dataType != kAnyType && !NumberCheck(d, n, item)) {
      FocusAndSelectAll(d, n);
      return false;
    }
    if (!CallHandler(d, kCmdoFieldCheck, n)) {
      FocusAndSelectAll(d, n);
      return false;
    }
  }
  return true;
}

void MoveFocus(CmdoDialogRecord* d, bool backwards) {
  CmdoDialogStateRecord* s = d->state;
  if (s->focus == 0 || s->focusableCount < 2) return;
  SInt16 count = s->itemCount;
  for (SInt16 step = 1; step < count; ++step) {
    // Walks the item numbers as a ring. With 5 items, Tab from 5 gives (5 - 1 + 1) % 5 + 1 = 1,
    // and going back from 1 gives (1 - 1 - 1 + 10) % 5 + 1 = 5. The added 2 * count keeps the left
    // side of % from going negative. The step stays below count, so the current item is not tried
    // again.
    SInt16 n = backwards ? SInt16((s->focus - 1 - step + 2 * count) % count + 1) : SInt16((s->focus - 1 + step) % count + 1);
    CmdoItem& item = *ItemAt(d, n);
    if (!IsActive(item)) continue;
    bool takes = IsEditField(item) || item.kind == kCmdoList || IsEditableCombo(item);
    if (!takes) continue;
    FocusItem(d, n);
    if (s->te != nullptr && !IsEditableCombo(item)) TESetSelect(0, 32767, s->te);
    if (!IsEditableCombo(item)) UpdateEditMenu(d);
    ApplyAllRules(d);
    CallHandler(d, kCmdoItemHit, n);
    if (IsEditableCombo(item) && item.nativeControl != nullptr) ASI_SetCtlFocus(item.nativeControl);
    return;
  }
}

// Returns the number of a push button chosen by its letter, or 0 when the key was used up here or
// fits nothing. Check boxes and radio buttons are switched on the spot and also give 0.
SInt16 KeyPass(CmdoDialogRecord* d, EventContext* context) {
  CmdoDialogStateRecord* s = d->state;
  UInt8 ch = UInt8(context->event.message & charCodeMask);
  bool command = (context->event.modifiers & cmdKey) != 0;
  bool shift = (context->event.modifiers & shiftKey) != 0;
  SInt16 candidate = 0;
  for (SInt16 n = 1; n <= s->itemCount; ++n) {
    CmdoItem& item = *ItemAt(d, n);
    bool field = IsEditField(item);
    // An inactive edit field is let through so that Tab can still leave it when it has the focus;
    // typing into it is dropped further down.
    if (!IsActive(item) && !field) continue;
    bool button = item.kind == kCmdoPushButton || item.kind == kCmdoCheckBox || item.kind == kCmdoRadioButton;
    // Letters choose buttons while no item has the focus and no field owns the text record;
    // otherwise they belong to the typing.
    if (button && s->owner == 0 && s->focus == 0) {
      if (TitleBeginsWith(item, ch)) {
        // Two titles with the same first letter cancel out: with Save and Skip, s picks neither.
        if (candidate != 0) {
          candidate = 0;
          break;
        }
        candidate = n;
      }
      continue;
    }
    if (n != s->focus) continue;
    if (ch == kTab && (field || item.kind == kCmdoList || item.kind == kCmdoComboBox)) {
      MoveFocus(d, shift || command);
      break;
    }
    if (field) {
      if (!IsActive(item)) continue;
      if (!command) TypeIntoRecord(d, n, item, ch);
      break;
    }
    if (item.kind == kCmdoList) {
      ListDoStdKeys(item.list, ch, &s->typeAheadTime, s->typeAhead);
      InvalRect(&item.rect);
      ApplyAllRules(d);
      break;
    }
    if (item.kind == kCmdoComboBox) {
      if (IsActive(item) && IsEditableCombo(item)) {
        TypeIntoRecord(d, n, item, ch);
        break;
      }
      continue;
    }
  }
  CmdoItem* hit = ItemAt(d, candidate);
  if (hit == nullptr) return 0;
  if (hit->kind == kCmdoCheckBox) {
    SetCheck(d, candidate, hit->value != 0 ? 0 : 1);
    return 0;
  }
  if (hit->kind == kCmdoRadioButton) {
    TurnRadioOn(d, candidate);
    return 0;
  }
  return candidate;
}

/* Cut and Copy put the field's selection on the application clipboard,
   Paste puts the clipboard's text in place of it, Clear removes it; each
   but Copy is one step of the dialog's undo. A clipboard that refuses
   leaves the text and the undo step as they were. */
void EditCommand(CmdoDialogRecord* d, SInt32 code) {
  CmdoDialogStateRecord* s = d->state;
  const ObjectID clipboard = AppClipboardObject();
  if (s->te != nullptr) {
    switch (code) {
      case kWinCut:
      case kWinCopy: {
        ClipboardSelectionMessage m{};
        m.header.target = clipboard;
        m.header.code = kClipboardStoreSelection;
        m.record = s->te;
        // Cut deletes after the clipboard has reported success, and the undo step is recorded
        // between the two, while the text is still whole.
        if (clipboard != 0 && OMSendMessage(&m.header) == kOMDone && code == kWinCut) {
          RecordUndo(d, kUndoCut);
          TEDelete(s->te);
          ApplyAllRules(d);
        }
        UpdateEditMenu(d);
        break;
      }
      case kWinPaste: {
        ClipboardTextMessage m{};
        m.header.target = clipboard;
        m.header.code = kClipboardTextQuery;
        if (clipboard != 0 && OMSendMessage(&m.header) == kOMDone && m.text != nullptr) {
          RecordUndo(d, kUndoPaste);
          TEDelete(s->te);
          const SInt8 state = HGetState(m.text);
          // TEInsert may move memory while it reads through *m.text, so the handle is locked. Its
          // former state is put back, not simply unlocked, since it may have been locked before.
          HLock(m.text);
          TEInsert(*m.text, std::min<SInt32>(m.length, GetHandleSize(m.text)), s->te);
          HSetState(m.text, state);
          UpdateEditMenu(d);
          ApplyAllRules(d);
        }
        break;
      }
      case kWinClear:
        RecordUndo(d, kUndoClear);
        TEDelete(s->te);
        UpdateEditMenu(d);
        ApplyAllRules(d);
        break;
      default: break;
    }
  }
  if (code == kWinCut || code == kWinPaste || code == kWinClear) {
    if (CmdoItem* owner = ItemAt(d, s->owner)) owner->edited = 1;
    CallHandler(d, kCmdoItemHit, s->owner);
  }
}

extern "C" void TextDeleteForward(TEHandle te) {
  if (te == nullptr || *te == nullptr) return;
  const SInt16 start = (**te).selStart, end = (**te).selEnd;
  // At the end of the text nothing happens. With abc and the caret at 1, the selection grows to
  // 1..2 and b goes; a selection that already exists is deleted as it stands.
  if (start >= (**te).teLength) return;
  if (start == end) TESetSelect(start, SInt32(start) + 1, te);
  TEDelete(te);
}
