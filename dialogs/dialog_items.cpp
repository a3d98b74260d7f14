/*
** The state of a running dialog's items and the operations that change it:
** enable rules, radio rings, check boxes and toggles, pop-up choices, the
** keyboard focus with the one TextEdit record the fields share, field
** texts, and the default button. Each change invalidates what shows it; the
** next update draws it. An item number outside 1..count does nothing.
**
** An edit field's text lives in its own handle while it does not have the
** focus and in the shared record while it does; `owner` names the field
** whose text is in the record, and SaveRecordText copies it back.
*/
#include <algorithm>
#include <cstring>

#include "list_control.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"
#include "dialogs/dialog_internal.h"

namespace {

// The Control Manager draws a control with this hilite value as inactive; 0 is the normal state.
constexpr SInt16 kHiliteInactive = 255;
constexpr SInt16 kDefaultRingOutset = 4;
/* An icon pop-up's box: the icon's width, half its height, the room before
   the text and the room for the arrow. */
constexpr SInt16 kIconPopUpIconWidth = 43, kIconPopUpHalfIcon = 16, kIconPopUpTextInset = 11,
                 kIconPopUpArrowRoom = 32;

// InvalRect and its like act on the current port, so the operations below open one of these before
// they mark anything. The destructor gives the caller's port back on every way out, and scopes may
// nest, as when SetPopUp calls FocusItem.
class PortScope {
 public:
  explicit PortScope(CmdoDialogRecord* d) {
    GetPort(&saved_);
    SetPort(DialogWindow(d));
  }
  ~PortScope() { SetPort(saved_); }

 private:
  GrafPtr saved_;
};

// Negative insets grow the rectangle, and r is a copy, so the item's own one stays as it is. With
// dh 3 and dv 1, a field from 10 to 20 down and 50 to 90 across is marked from 9 to 21 and 47 to
// 93.
void InvalGrown(Rect r, SInt16 dh, SInt16 dv) {
  InsetRect(&r, SInt16(-dh), SInt16(-dv));
  InvalRect(&r);
}

SInt32 RecordLength(CmdoDialogRecord* d) { return d->state->te != nullptr ? (**d->state->te).teLength : 0; }

/* A link is on when its item is enabled and holds a value. */
bool LinkIsOn(CmdoDialogRecord* d, SInt16 link) {
  // The sign of a link carries its sense: 5 asks that item 5 be on, -5 that it be off. A disabled
  // item counts as off, so -5 holds while item 5 is disabled. A link to an item that does not
  // exist is false with either sign.
  SInt16 n = link < 0 ? SInt16(-link) : link;
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr) return false;
  bool on = (item->behavior & kCmdoEnabled) != 0;
  if (on) {
    switch (item->kind) {
      case kCmdoCheckBox:
      case kCmdoRadioButton:
      case kCmdoPictureRadio:
      case kCmdoToggle: on = item->value != 0; break;
      case kCmdoEditText:
      case kCmdoEditTextMenu:
        // While the field owns the edit record, its own textLength is out of date, so the live
        // length is taken; otherwise typing the first character would not enable what depends on
        // it.
        on = (d->state->owner == n ? RecordLength(d) : item->textLength) > 0;
        break;
      case kCmdoList: on = ListFirstSelected(item->list) > 0; break;
      case kCmdoComboBox: on = item->nativeControl != nullptr && ASI_IsControlEnabled(item->nativeControl); break;
      default: break;
    }
  }
  return link < 0 ? !on : on;
}

/* Rules that name each other inverted could flip each other for ever; a
   change reaches back at most this many steps, so a damaged template
   cannot exhaust the stack. */
int MaxRuleDepth(CmdoDialogRecord* d) { return 2 * d->state->itemCount + 2; }

// Rule 2 wants all links on, rule 1 at least one, and another rule leaves the item enabled. With
// links 3 and -4, and both items on, rule 2 disables the item, since -4 fails, and rule 1 enables
// it through 3. Items fixed by the program are left out.
void ApplyRule(CmdoDialogRecord* d, SInt16 i, SInt16 pass, int depth = 0) {
  CmdoItem* item = ItemAt(d, i);
  bool enabled = item->enableRule != 1;
  if ((item->behavior & kCmdoFixedByProgram) == 0) {
    for (SInt16 link : item->links) {
      if (item->enableRule == 2 && !LinkIsOn(d, link)) {
        enabled = false;
        break;
      }
      if (item->enableRule == 1 && LinkIsOn(d, link)) {
        enabled = true;
        break;
      }
    }
  } else {
    return;
  }
  if (enabled == ((item->behavior & kCmdoEnabled) != 0)) return;
  // Without reapply: a full round started from inside a round would begin again at item 1 for each
  // change.
  SetEnableState(d, i, enabled, false, false);
  /* Items already passed that depend on this one see the change now. */
  std::vector<SInt16> dependents = ItemAt(d, i)->backLinks;
  // With 10 items the limit is 22. The item reached at that depth is still changed; its dependents
  // are just not followed further.
  if (depth >= MaxRuleDepth(d)) return;
  // Later items need no call, as the round in ApplyAllRules gets to them anyway. If item 5 changes
  // in its own pass and items 3 and 8 depend on it, 3 is looked at again now and 8 in its turn.
  for (SInt16 b : dependents) {
    if (b < pass) ApplyRule(d, b, pass, depth + 1);
  }
}

// Callers have already stored the new state and set the dialog's port, since this reads the
// enabled bit and marks areas in the current port.
void InvalidateShownState(CmdoDialogRecord* d, SInt16 n, CmdoItem& item) {
  switch (item.kind) {
    case kCmdoEditText:
    case kCmdoEditTextMenu:
      InvalRect(&item.labelRect);
      InvalGrown(item.rect, 3, 1);
      break;
    case kCmdoPopUpMenu:
    case kCmdoIconPopUp:
    case kCmdoList:
      InvalRect(&item.labelRect);
      InvalRect(&item.rect);
      break;
    case kCmdoToggle: InvalRect(item.value != 0 ? &item.rectOn : &item.rect); break;
    case kCmdoPushButton:
    case kCmdoCheckBox:
    case kCmdoRadioButton: {
      SInt16 hilite = (item.behavior & kCmdoEnabled) != 0 ? 0 : kHiliteInactive;
      if (item.control != nullptr && (**item.control).contrlHilite != hilite) {
        // The ring of a default button lies outside the control's rectangle, where HiliteControl
        // does not draw, so it has to be marked separately.
        if (n == d->state->defaultButton) InvalGrown((**item.control).contrlRect, kDefaultRingOutset, kDefaultRingOutset);
        HiliteControl(item.control, hilite);
      }
      break;
    }
    case kCmdoComboBox:
      // A combo box without a menu is rebuilt when it becomes enabled, before its native control
      // is looked at, because the rebuilding may concern that control.
      if ((item.behavior & kCmdoEnabled) != 0 && item.menu == nullptr) RebuildCombo(d, item);
      if (item.nativeControl != nullptr) ASI_EnableControl(item.nativeControl, (item.behavior & kCmdoEnabled) != 0);
      InvalRect(&item.labelRect);
      break;
    default: InvalRect(&item.rect); break;
  }
}

// The caller owns the new handle; nil means there was no memory for it. An empty record gives a
// handle of length 0, not nil.
Handle CopyOfRecordText(TEHandle te) {
  Handle h = NewHandle((**te).teLength);
  if (h != nullptr && (**te).teLength > 0) std::memcpy(*h, *(**te).hText, size_t((**te).teLength));
  return h;
}

}  // namespace

void ApplyAllRules(CmdoDialogRecord* d) {
  if (d == nullptr || d->state == nullptr) return;
  // The number goes in twice: as the item to judge and as the point the round has reached, which
  // ApplyRule needs to tell passed items from those still to come.
  for (SInt16 p = 1; p <= d->state->itemCount; ++p) ApplyRule(d, p, p);
}

void SetEnableState(CmdoDialogRecord* d, SInt16 n, bool enable, bool reapply, bool fixed) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr) return;
  if (((item->behavior & kCmdoEnabled) != 0) != enable) {
    PortScope port(d);
    // A change made with fixed set keeps ApplyRule away from the item afterwards; one made without
    // it clears that mark. The bits must be stored before InvalidateShownState, which reads them
    // to choose the hilite.
    item->behavior = UInt8((item->behavior & ~(kCmdoEnabled | kCmdoFixedByProgram)) | (enable ? kCmdoEnabled : 0) |
                           (fixed ? kCmdoFixedByProgram : 0));
    InvalidateShownState(d, n, *item);
  }
  if (reapply) ApplyAllRules(d);
}

void TurnRadioOn(CmdoDialogRecord* d, SInt16 n) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr || (item->kind != kCmdoRadioButton && item->kind != kCmdoPictureRadio)) return;
  PortScope port(d);
  if (item->kind == kCmdoRadioButton && item->control != nullptr) SetControlValue(item->control, 1);
  // Picture radios have no control that redraws itself, so their rectangle is marked, and just
  // when the value really changes. The test has to stand before the value is set.
  if (item->kind == kCmdoPictureRadio && item->value == 0) InvalRect(&item->rect);
  item->value = 1;
  // The rest of the ring is switched off. For 4, 5, 6 and a call with 5 this clears 6, then 4, and
  // stops on reaching 5 again; a link of 0 or to a missing item ends it too.
  for (SInt16 m = item->nextInRing; m != n && m != 0;) {
    CmdoItem* member = ItemAt(d, m);
    if (member == nullptr) break;
    if (member->kind == kCmdoRadioButton && member->control != nullptr) SetControlValue(member->control, 0);
    if (member->kind == kCmdoPictureRadio && member->value != 0) InvalRect(&member->rect);
    member->value = 0;
    m = member->nextInRing;
  }
  ApplyAllRules(d);
}

void SetCheck(CmdoDialogRecord* d, SInt16 n, UInt8 value) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr) return;
  UInt8 v = value != 0 ? 1 : 0;
  PortScope port(d);
  if (item->kind == kCmdoCheckBox && item->value != v) {
    item->value = v;
    if (item->control != nullptr) SetControlValue(item->control, v);
  } else if (item->kind == kCmdoToggle && item->value != v) {
    // A toggle shows in a different place for each value, so the old place is marked before the
    // value changes and the new one after it.
    InvalRect(item->value != 0 ? &item->rectOn : &item->rect);
    item->value = v;
    InvalRect(item->value != 0 ? &item->rectOn : &item->rect);
  }
  ApplyAllRules(d);
}

void SetPopUp(CmdoDialogRecord* d, SInt16 n, SInt16 menuItem) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr) return;
  PortScope port(d);
  switch (item->kind) {
    case kCmdoPopUpMenu: item->current = menuItem; break;
    case kCmdoIconPopUp: {
      const SInt16 old = item->current;
      item->current = menuItem;
      const Rect box = IconPopUpBox(*item);
      // The box can change though the choice does not, for instance after the auto-size flag was
      // switched, so both are compared. The new choice must be stored before the box is worked out
      // from it.
      if (old != menuItem || !EqualRect(&box, &item->rect)) {
        EraseAndInvalRect(&item->templateBox);
        item->rect = box;
        InvalRect(&item->rect);
      }
      break;
    }
    case kCmdoEditTextMenu: {
      if (item->menu == nullptr || menuItem < 1 || menuItem > CountMItems(item->menu)) break;
      // With the focus on the field its text sits in the edit record, so the undo step is
      // recorded, and the text replaced, in the record the user is editing. SetFieldText leaves
      // the edited flag alone; it is set here because a menu choice counts as the user's change.
      FocusItem(d, n);
      RecordUndo(d, kUndoTyping);
      Str255 text;
      GetMenuItemText(item->menu, menuItem, text);
      SetFieldText(d, n, text[0], text + 1);
      item->edited = 1;
      break;
    }
    case kCmdoComboBox:
      if (item->sourceKind == kCmdoPopUpMenu && item->comboCurrent != menuItem) {
        item->comboCurrent = item->current = menuItem;
        if (item->nativeControl != nullptr) ASI_SetComboBoxSelect(item->nativeControl, menuItem);
        InvalRect(&item->labelRect);
      } else if (item->sourceKind == kCmdoEditTextMenu && item->menu != nullptr && menuItem >= 1 &&
                 menuItem <= CountMItems(item->menu)) {
        /* The chosen line becomes the field's text, as for a field with a
           menu before it became a combo box. */
        FocusItem(d, n);
        RecordUndo(d, kUndoTyping);
        Str255 text;
        GetMenuItemText(item->menu, menuItem, text);
        SetFieldText(d, n, text[0], text + 1);
        item->comboCurrent = menuItem;
        item->edited = 1;
      }
      break;
    default: break;
  }
  ApplyAllRules(d);
}

void SaveRecordText(CmdoDialogRecord* d, SInt16 n) {
  CmdoItem* item = ItemAt(d, n);
  TEHandle te = d->state->te;
  if (item == nullptr || te == nullptr) return;
  if (item->kind == kCmdoComboBox && item->sourceKind == kCmdoPopUpMenu) return;
  Handle copy = CopyOfRecordText(te);
  // The old text is let go only once the copy exists, so a lack of memory leaves the field with
  // its last saved text.
  if (copy == nullptr) return;
  if (item->text != nullptr) DisposeHandle(item->text);
  item->text = copy;
  item->textLength = (**te).teLength;
  if (item->kind != kCmdoComboBox) InvalGrown(item->rect, 3, 1);
}

void FocusItem(CmdoDialogRecord* d, SInt16 n) {
  CmdoDialogStateRecord* s = d->state;
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr || n == s->focus) return;
  bool field = IsEditField(*item) || item->kind == kCmdoComboBox;
  // Other kinds can't take the keyboard, and the focus stays where it was.
  if (!field && item->kind != kCmdoList) return;
  PortScope port(d);
  CmdoItem* old = ItemAt(d, s->focus);
  if (old != nullptr && old->kind == kCmdoList) {
    // The characters typed to find a line belong to the list being left; kept, they would be
    // joined to the first keys typed in the next one.
    UnframeList(old->list);
    s->typeAhead[0] = 0;
    s->typeAheadTime = 0;
  }
  bool dropDown = item->kind == kCmdoComboBox && item->sourceKind == kCmdoPopUpMenu;
  const Rect& fieldRect = item->kind == kCmdoComboBox && !dropDown ? item->rectOn : item->rect;
  /* A list or a drop-down combo box has no text to edit: the edit record
     goes, or it would keep the last field's text and show it over the
     combo box when the dialog is next activated. */
  if (item->kind == kCmdoList || dropDown) {
    if (s->te != nullptr) {
      // Saving comes before disposal, because what was typed since the last save exists in the
      // record alone.
      SaveRecordText(d, s->owner);
      TEDispose(s->te);
      s->te = nullptr;
    }
    s->owner = 0;
    if (item->kind == kCmdoList) FrameList(item->list);
  } else if (s->te == nullptr) {
    s->te = TENew(&fieldRect, &fieldRect);
    if (s->te != nullptr) {
      s->owner = n;
      TESetText(item->text != nullptr ? *item->text : nullptr, item->text != nullptr ? item->textLength : 0, s->te);
      TEActivate(s->te);
      TEAutoView(kTrue, s->te);
    }
  } else {
    // The order matters: the text is saved under the old owner before the owner changes and
    // TESetText overwrites the record. Swapped, the old field's text would be stored in the new
    // field.
    SaveRecordText(d, s->owner);
    s->owner = n;
    TEDeactivate(s->te);
    (**s->te).destRect = fieldRect;
    (**s->te).viewRect = fieldRect;
    TESetText(item->text != nullptr ? *item->text : nullptr, item->text != nullptr ? item->textLength : 0, s->te);
    TEActivate(s->te);
    TESetSelect(0, 0, s->te);
    // The record was laid out for another field's rectangle, so its line breaks are worked out
    // again for the new one.
    TECalText(s->te);
  }
  s->focus = n;
  // The rules run last, when focus, owner and record agree, since LinkIsOn reads a field's length
  // from one place or the other by its owner.
  ApplyAllRules(d);
}

void GetFieldText(CmdoDialogRecord* d, SInt16 n, SInt32* length, Handle* text) {
  *length = 0;
  *text = nullptr;
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr || !(IsEditField(*item) || IsEditableCombo(*item))) return;
  // The owner's text is copied back first, so the answer includes what was just typed. The handle
  // stays the item's: callers must not dispose it, and the next save or change of the text
  // replaces it.
  if (d->state->owner == n) SaveRecordText(d, n);
  *length = item->textLength;
  *text = item->text;
}

void FieldText(CmdoDialogRecord* d, SInt16 n, Str255 out) {
  SInt32 length = 0;
  Handle text = nullptr;
  GetFieldText(d, n, &length, &text);
  // A field that never got a text has a nil handle and gives an empty string. Longer texts are cut
  // at 255, the most the length byte can hold.
  if (text == nullptr) length = 0;
  if (length > 255) length = 255;
  out[0] = UInt8(length);
  if (length > 0) std::memcpy(out + 1, *text, size_t(length));
}

void SetFieldText(CmdoDialogRecord* d, SInt16 n, SInt32 length, const void* chars) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr || !(IsEditField(*item) || IsEditableCombo(*item)) || length < 0) return;
  if (length > 0 && chars == nullptr) return;
  PortScope port(d);
  CmdoDialogStateRecord* s = d->state;
  auto replaceItemText = [&]() {
    // The new handle is made and filled before the old one goes, so a failure keeps the old text
    // and its length together.
    Handle copy = NewHandle(length);
    if (copy == nullptr) return false;
    if (length > 0) std::memcpy(*copy, chars, size_t(length));
    if (item->text != nullptr) DisposeHandle(item->text);
    item->text = copy;
    item->textLength = length;
    return true;
  };
  if (s->owner == n && s->te != nullptr) {
    // Everything is selected and deleted, the new text inserted, then all of it selected so that
    // the next key replaces it. The item's own copy is renewed as well, so both places agree.
    TESetSelect(0, 32767, s->te);
    TEDelete(s->te);
    TEInsert(chars, length, s->te);
    TESetSelect(0, 32767, s->te);
    replaceItemText();
    InvalGrown(item->rect, 3, 1);
  } else {
    // For a field without the focus an equal text costs neither a new handle nor a redraw.
    bool same = item->textLength == length &&
                (length == 0 || (item->text != nullptr && std::memcmp(*item->text, chars, size_t(length)) == 0));
    if (!same && replaceItemText()) InvalGrown(item->rect, 3, 1);
  }
  if (IsEditableCombo(*item)) {
    item->comboCurrent = kNoMenuItem;
    for (SInt16 m = 1; item->menu != nullptr && m <= CountMItems(item->menu); ++m) {
      Str255 line;
      GetMenuItemText(item->menu, m, line);
      if (line[0] == length && std::memcmp(line + 1, chars, size_t(length)) == 0) {
        item->comboCurrent = m;
        break;
      }
    }
    if (item->nativeControl != nullptr) {
      ASI_SetComboBoxSelect(item->nativeControl, item->comboCurrent);
      Str255 text;
      // The native control takes a length-prefixed string, so it is given at most the first 255
      // characters; the item keeps the whole text.
      text[0] = UInt8(length > 255 ? 255 : length);
      if (text[0] > 0) std::memcpy(text + 1, chars, text[0]);
      ASI_SetComboBoxEditText(item->nativeControl, text);
    }
  }
}

void SetDefaultButton(CmdoDialogRecord* d, SInt16 n) {
  CmdoDialogStateRecord* s = d->state;
  if (n == s->defaultButton) return;
  PortScope port(d);
  CmdoItem* old = ItemAt(d, s->defaultButton);
  if (old != nullptr && old->kind == kCmdoPushButton && IsActive(*old) && old->control != nullptr) {
    // The old button's ring has to be marked before the number changes, or it would stay on the
    // screen. An inactive or hidden button is passed over.
    InvalGrown((**old->control).contrlRect, kDefaultRingOutset, kDefaultRingOutset);
  }
  CmdoItem* item = ItemAt(d, n);
  if (item != nullptr && item->kind == kCmdoPushButton) {
    s->defaultButton = n;
    if (item->control != nullptr) InvalGrown((**item->control).contrlRect, kDefaultRingOutset, kDefaultRingOutset);
  } else {
    // Any number that is not a push button, 0 included, leaves the dialog without a default
    // button.
    s->defaultButton = 0;
  }
}

/* A text of one space or NUL is as good as none. */
static bool BlankText(ConstStr255Param text) {
  return text[0] == 0 || (text[0] == 1 && (text[1] == ' ' || text[1] == 0));
}

Rect IconPopUpBox(const CmdoItem& item) {
  const Rect& t = item.templateBox;
  if (item.autoSize == 0 || item.menu == nullptr || item.current < 1 || item.current > CountMItems(item.menu)) {
    return t;
  }
  const SInt16 middle = SInt16((t.top + t.bottom) / 2);
  // The box starts empty at the middle of the left edge and grows. For a template box from 10 to
  // 50 down and 20 to 200 across, an icon gives 14 to 46 and 20 to 63. A text 50 wide and 16 high
  // moves the right edge to 124, and the arrow to 156; the bottom ends at 48.
  Rect box = {middle, t.left, middle, t.left};
  SInt16 icon = 0;
  GetItemIcon(item.menu, item.current, &icon);
  if (icon != 0) {
    box.right = SInt16(t.left + kIconPopUpIconWidth);
    box.top = std::max<SInt16>(SInt16(middle - kIconPopUpHalfIcon), t.top);
    box.bottom = std::min<SInt16>(SInt16(middle + kIconPopUpHalfIcon), t.bottom);
  }
  Str255 text;
  GetMenuItemText(item.menu, item.current, text);
  if (!BlankText(text)) {
    GrafPtr port;
    GetPort(&port);
    const SInt16 savedFont = port->txFont, savedSize = port->txSize;
    TextFont(0);
    TextSize(12);
    FontInfo info;
    GetFontInfo(&info);
    box.right = SInt16(box.right + StringWidth(text) + kIconPopUpTextInset);
    const SInt16 height = SInt16(info.ascent + info.descent);
    box.top = std::min<SInt16>(box.top, SInt16(middle - height / 2));
    // Subtracting half from the height keeps odd heights whole: 15 gives 7 above the middle and 8
    // below.
    box.bottom = std::max<SInt16>(box.bottom, SInt16(middle + height - height / 2));
    TextFont(savedFont);
    TextSize(savedSize);
  }
  /* The box never leaves the template box: that is the area erased when
     the choice changes, so a box above it would leave its marks there. */
  box.top = std::max<SInt16>(box.top, t.top);
  box.right = std::min<SInt16>(SInt16(box.right + kIconPopUpArrowRoom), t.right);
  box.bottom = std::min<SInt16>(SInt16(box.bottom + 2), t.bottom);
  return box;
}

OMStatus SetItemMenu(CmdoDialogRecord* d, SInt16 n, MenuHandle menu) {
  CmdoItem* item = ItemAt(d, n);
  if (item == nullptr) return kOMNotHandled;
  const SInt16 source = item->kind == kCmdoComboBox ? item->sourceKind : item->kind;
  // Other kinds answer done but don't take the menu, so it remains the caller's. A combo box is
  // judged by the kind it was made from.
  if (source != kCmdoPopUpMenu && source != kCmdoEditTextMenu) return kOMDone;
  if (item->menu != nullptr && item->menu != menu) {
    // The old menu leaves the menu list before it is disposed, or the list would still point to
    // it. Giving the item the menu it already has disposes nothing. From here on the new menu
    // belongs to the item.
    DeleteMenu((**item->menu).menuID);
    DisposeMenu(item->menu);
  }
  item->menu = menu;
  /* Pop-ups find their menus in the menu list, and the dialog removes them
     from it when it goes. */
  if (menu != nullptr && GetMenuHandle((**menu).menuID) != menu) InsertMenu(menu, hierMenu);
  if (source == kCmdoPopUpMenu) {
    item->current = 1;
  } else if (item->kind == kCmdoComboBox) {
    Str255 field;
    FieldText(d, n, field);
    item->comboCurrent = kNoMenuItem;
    for (SInt16 m = 1; menu != nullptr && m <= CountMItems(menu); ++m) {
      Str255 line;
      GetMenuItemText(menu, m, line);
      // IUEqualString answers 0 for equal strings. The field keeps its text under the new menu;
      // only the matching line is looked up, and kNoMenuItem stands if there is none.
      if (IUEqualString(line, field) == 0) {
        item->comboCurrent = m;
        break;
      }
    }
  }
  // The rebuilding waits until the new menu and choice are stored in the item it is given.
  if (item->kind == kCmdoComboBox) RebuildCombo(d, *item);
  PortScope port(d);
  InvalRect(&item->rect);
  return kOMDone;
}
