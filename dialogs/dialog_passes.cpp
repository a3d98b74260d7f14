/*
** The passes of a running dialog over its items, in number order and only
** over visible items: drawing, the click (the first active item whose area
** holds the point takes it), the cursor, and freeing what each item owns.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "list_control.h"
#include "app_shell.h"
#include "hints.h"
#include "platform/intl/script.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/shown_texts.h"
#include "text_fitting.h"
#include "dialogs/dialog_internal.h"

namespace {

constexpr SInt16 kIBeamCursor = 1;
constexpr SInt16 kRingCorner = 4;
constexpr SInt16 kGroupTitleIndent = 10;
constexpr RGBColor kDisabledFieldText = {0x8000, 0x8000, 0x8000};
/* An icon pop-up's item shows 'ICON' 256 + its icon number, 32 pixels
   square; the arrow side keeps 27 pixels and the arrow a 16-pixel cell. */
constexpr SInt16 kIconPopUpIconBase = 256, kIconSide = 32, kArrowRoom = 27, kArrowCell = 16,
                 kIconTextStart = 43, kPopUpTextInset = 11;
constexpr SInt16 kBalloonTexts = 613, kBalloonDisabledItem = 6;

bool Visible(const CmdoItem& item) { return (item.behavior & kCmdoVisible) != 0; }
bool Enabled(const CmdoItem& item) { return (item.behavior & kCmdoEnabled) != 0; }

SInt16 LineHeight() {
  FontInfo fi;
  GetFontInfo(&fi);
  return SInt16(fi.ascent + fi.descent + fi.leading);
}

/* One line when the rectangle holds less than two, wrapped otherwise. */
void DrawTextIn(const std::string& text, const Rect& r, bool enabled) {
  if (text.empty()) return;
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  RGBForeColor(enabled ? &sysWindowTextRGB : &sysGrayTextRGB);
  // With a line height of 16, a rectangle 30 pixels high gives 31 < 32 and one fitted line, while
  // one 31 high gives 32 and is wrapped. The single line passes through a Pascal string, so it is
  // cut at 255 bytes; the wrapped text is not.
  if (r.bottom - r.top + 1 < 2 * LineHeight()) {
    Str255 s;
    nbdetail::ToPascal(text, s);
    DrawFittedText(s, &r, 0);
  } else {
    TETextBox(text.data(), SInt32(text.size()), &r, 0);
  }
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

// The box is drawn even when there is no menu or the current number is out of its range; it then
// stays empty, because DrawTextIn returns on empty text.
void DrawPopUpBox(const CmdoItem& item) {
  std::string text;
  if (item.menu != nullptr && item.current >= 1 && item.current <= CountMItems(item.menu)) {
    Str255 line;
    GetMenuItemText(item.menu, item.current, line);
    text.assign(reinterpret_cast<const char*>(line + 1), line[0]);
  }
  RGBColor back;
  GetBackColor(&back);
  RGBBackColor(&sysWindowRGB);
  EraseRect(&item.rect);
  FrameShadowRect(&item.rect);
  Rect inner = item.rect;
  InsetRect(&inner, 11, 1);
  DrawTextIn(text, inner, Enabled(item));
  RGBBackColor(&back);
}

/* The current item's icon and text, clipped to the box less its frame, and
   the down arrow at the arrow side when it clears the text. */
void DrawIconPopUpBox(const CmdoItem& item) {
  FrameShadowRect(&item.rect);
  if (item.menu == nullptr || item.current < 1 || item.current > CountMItems(item.menu)) return;
  PortState state;
  SavePortState(&state);
  const bool rightToLeft = GetSysDirection() != 0;
  Rect inner = item.rect;
  InsetRect(&inner, 1, 1);
  RGBBackColor(&sysWindowRGB);
  EraseRect(&inner);
  ClipToRectInCurrentClip(&inner);
  const Rect& box = item.rect;
  SInt16 textLeft = box.left;
  SInt16 iconNumber = 0;
  GetItemIcon(item.menu, item.current, &iconNumber);
  if (iconNumber != 0) {
    Handle icon = GetResource('ICON', SInt16(kIconPopUpIconBase + iconNumber));
    if (icon != nullptr) {
      const SInt16 top = SInt16((box.top + box.bottom - kIconSide) / 2 + 1);
      // Centres the icon in the box less the 16-pixel arrow cell. For a box from 0 to 80, (80 -
      // 48) / 2 = 16 puts it at 16 to 48, the middle of 0 to 64. Right to left, (80 - 16) / 2 = 32
      // puts it at 32 to 64, the middle of 16 to 80.
      const SInt16 left = SInt16(rightToLeft ? (box.left + box.right - 16) / 2 : (box.left + box.right - 48) / 2);
      Rect where = {top, left, SInt16(top + kIconSide), SInt16(left + kIconSide)};
      Rect cut = inner;
      if (rightToLeft) {
        cut.left = SInt16(box.left + kArrowRoom);
      } else {
        cut.right = SInt16(box.right - kArrowRoom);
      }
      PortState iconState;
      SavePortState(&iconState);
      ClipToRectInCurrentClip(&cut);
      PlotIcon(&where, icon);
      RestorePortState(&iconState);
    }
    // Text beside an icon starts from 43 pixels in, but in a narrow box from 27 short of the right
    // edge: a box 80 wide gives min(53, 43) = 43, and one 60 wide gives min(33, 43) = 33. The
    // width left for the text below is then 80 - 43 - 27 = 10 in the first and 0 in the second.
    textLeft = std::min<SInt16>(SInt16(box.right - kArrowRoom), SInt16(box.left + kIconTextStart));
  }
  Str255 text;
  GetMenuItemText(item.menu, item.current, text);
  SInt16 textStart = SInt16(textLeft + (rightToLeft ? kArrowRoom : kPopUpTextInset));
  // A text of one space or one zero byte is treated like an empty one, so it cannot hold back the
  // arrow.
  const bool blank = text[0] == 0 || (text[0] == 1 && (text[1] == ' ' || text[1] == 0));
  if (!blank) {
    TextFont(0);
    TextSize(12);
    FontInfo info;
    GetFontInfo(&info);
    SqueezeString(text, SInt16(box.right - textLeft - kArrowRoom));
    RGBForeColor(Enabled(item) ? &sysWindowTextRGB : &sysGrayTextRGB);
    // The baseline is centred, but kept low enough for the ascent to clear the top line: with an
    // ascent of 12, a box from 0 to 20 gives max(13, 16) = 16, and one from 0 to 12 gives max(13,
    // 12) = 13.
    MoveTo(textStart, std::max<SInt16>(SInt16(box.top + info.ascent + 1), SInt16((box.top + box.bottom + info.ascent) / 2)));
    DrawString(text);
  } else {
    textStart = rightToLeft ? box.right : box.left;
  }
  Rect arrow = rightToLeft ? Rect{box.top, box.left, box.bottom, SInt16(box.left + kArrowCell)}
                           : Rect{box.top, SInt16(box.right - kArrowCell), box.bottom, box.right};
  // The arrow is tested against the start of the text, not its end. Left to right and without an
  // icon the text starts at 11, so a box 25 wide has its arrow at 9 and goes without it, while one
  // 27 wide has it at 11 and shows it.
  const bool clears = rightToLeft ? arrow.right <= textStart || blank : arrow.left >= textStart || blank;
  if (clears) PlotNSICN(kPopUpArrowSICN, kPopUpArrowIndex, &arrow, kFalse, srcOr);
  RestorePortState(&state);
}

void DrawEditField(CmdoDialogRecord* d, SInt16 n, const CmdoItem& item) {
  DrawTextIn(item.title, item.labelRect, Enabled(item));
  Rect field = item.rect;
  field.top = SInt16(field.top - 2);
  RGBColor back;
  GetBackColor(&back);
  RGBBackColor(&sysWindowRGB);
  EraseRect(&field);
  CmdoDialogStateRecord* s = d->state;
  // The field that owns the shared text record is drawn from that record, which holds what has
  // just been typed; other fields are drawn from their stored text. A disabled field uses the
  // stored text even as owner, so that it can be shown in grey.
  if (s->owner == n && s->te != nullptr && Enabled(item)) {
    TEUpdate(&item.rect, s->te);
  } else if (item.text != nullptr && item.textLength > 0) {
    RGBColor fore;
    GetForeColor(&fore);
    if (!Enabled(item)) RGBForeColor(&kDisabledFieldText);
    TETextBox(*item.text, item.textLength, &item.rect, 0);
    RGBForeColor(&fore);
  }
  RGBBackColor(&back);
  InsetRect(&field, -3, -1);
  DrawSunkenBevel(&field);
  if (item.kind == kCmdoEditTextMenu) FrameShadowRect(&item.menuButton);
}

// Pen and text mode are reset on entry, so a case may leave them changed, as the icon pop-up does
// with srcOr. Check boxes and radio buttons fall to the default, where nothing is drawn.
void DrawItem(CmdoDialogRecord* d, SInt16 n, const CmdoItem& item) {
  PenNormal();
  TextMode(srcCopy);
  switch (item.kind) {
    case kCmdoPushButton:
      if (n == d->state->defaultButton && item.control != nullptr) {
        // The ring starts 3 pixels outside the control with a 2-pixel pen, which leaves a gap of
        // 1: a button from 10 to 70 gets a ring from 7 to 73. When the control's highlight is not
        // 0, patBic with the black pen clears the ring to the background instead of drawing it.
        Rect ring = (**item.control).contrlRect;
        InsetRect(&ring, -1, -1);
        if ((**item.control).contrlHilite != 0) PenMode(patBic);
        PenSize(2, 2);
        InsetRect(&ring, -2, -2);
        FrameRoundRect(&ring, kRingCorner * 2, kRingCorner * 2);
        PenNormal();
      }
      break;
    case kCmdoEditText:
    case kCmdoEditTextMenu: DrawEditField(d, n, item); break;
    case kCmdoRule:
    case kCmdoGroupBox:
      PenPat(item.value != 0 ? &qd.gray : &qd.black);
      FrameRect(&item.rect);
      PenNormal();
      if (item.kind == kCmdoGroupBox && !item.title.empty()) {
        // The title comes after the frame, because it erases a gap for itself in the top line.
        Rect title = GroupTitleRect(item);
        EraseRect(&title);
        DrawTextIn(item.title, title, true);
      }
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoStaticText: DrawTextIn(item.title, item.rect, Enabled(item)); break;
    case kCmdoDynamicText:
      if (item.hasDynamicText) DrawTextIn(item.title, item.rect, Enabled(item));
      break;
    case kCmdoPopUpMenu:
      DrawTextIn(item.title, item.labelRect, Enabled(item));
      DrawPopUpBox(item);
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoIconPopUp:
      // srcOr lays down the letters without their background, so text that meets the icon does not
      // wipe it out.
      TextMode(srcOr);
      DrawTextIn(item.title, item.labelRect, Enabled(item));
      DrawIconPopUpBox(item);
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoList:
      DrawTextIn(item.title, item.labelRect, Enabled(item));
      DrawList(item.list);
      if (!Enabled(item)) {
        DimRect(&item.rect);
      } else if (n == d->state->focus && d->state->focusableCount > 1) {
        FrameList(item.list);
      }
      break;
    case kCmdoPicture:
      if (item.picture != nullptr) DrawPicture(item.picture, &item.rect);
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoIcon:
      if (item.icon != nullptr) PlotIcon(&item.rect, item.icon);
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoPictureRadio:
      if (item.picture != nullptr) DrawPicture(item.picture, &item.rect);
      if (item.value != 0) InvertRect(&item.rect);
      if (!Enabled(item)) DimRect(&item.rect);
      break;
    case kCmdoToggle: {
      // A toggle has a picture and a rectangle for each state; the click and balloon passes choose
      // the rectangle by the same test.
      PicHandle pic = item.value != 0 ? item.pictureOn : item.picture;
      const Rect& r = item.value != 0 ? item.rectOn : item.rect;
      if (pic != nullptr) DrawPicture(pic, &r);
      if (!Enabled(item)) DimRect(&r);
      break;
    }
    case kCmdoComboBox:
      DrawTextIn(item.title, item.labelRect, Enabled(item));
      if (item.nativeControl != nullptr) ASI_EnableControl(item.nativeControl, Enabled(item));
      break;
    default: break;
  }
}

bool TrackedInside(ControlHandle control, Point where) {
  return control != nullptr && TrackControl(control, where, nullptr) != 0;
}

/* A click on an edit field: focus, then the click goes to the record. */
SInt16 ClickField(CmdoDialogRecord* d, SInt16 n, EventContext* context) {
  ASI_SetDlgFocus(DialogWindow(d));
  // FocusItem comes first, so that the text record belongs to this field when the click reaches
  // it. Shift extends the selection.
  FocusItem(d, n);
  if (d->state->te != nullptr) {
    TEClick(context->local, (context->event.modifiers & shiftKey) != 0, d->state->te);
  }
  return n;
}

SInt16 ClickList(CmdoDialogRecord* d, SInt16 n, CmdoItem& item, EventContext* context) {
  ASI_SetDlgFocus(DialogWindow(d));
  FocusItem(d, n);
  Boolean inList = kFalse, doubleClick = kFalse;
  if (!HitScrollList(item.list, context->local, DialogWindow(d), &context->event, &inList, &doubleClick)) return 0;
  InvalRect(&item.rect);
  ApplyAllRules(d);
  // A double click stands for a press of the linked button: the button flashes and its number is
  // returned in place of the list's. If the link names no push button, the list reports itself as
  // on a single click.
  CmdoItem* button = ItemAt(d, item.doubleClickButton);
  if (doubleClick && button != nullptr && button->kind == kCmdoPushButton) {
    FlashButton(button->control);
    return item.doubleClickButton;
  }
  return n;
}

}  // namespace

// Centres the title on the top line of the box: with top 50, left 20 and a line height of 16, it
// runs from 42 to 58 and starts at 30. Drawing, the noted labels and the balloon area all measure
// it here, so they agree as long as the port has the same font.
Rect GroupTitleRect(const CmdoItem& item) {
  Str255 s;
  nbdetail::ToPascal(item.title, s);
  SInt16 h = LineHeight();
  Rect r;
  r.left = SInt16(item.rect.left + kGroupTitleIndent);
  r.right = SInt16(r.left + StringWidth(s));
  r.top = SInt16(item.rect.top - h / 2);
  r.bottom = SInt16(r.top + h);
  return r;
}

/* Where each shown item's words are drawn, under its item number, for
   those who drive the real window by what it shows: a button's title on
   the button, a field's, pop-up's or list's label, a static text, a group
   title. Items hidden since the last drawing are forgotten. */
static void NoteShownLabels(CmdoDialogRecord* d) {
  std::vector<PlatformShownText> labels;
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    const CmdoItem& item = *ItemAt(d, n);
    if (!Visible(item) || item.title.empty()) continue;
    Rect where = item.rect;
    switch (item.kind) {
      case kCmdoPushButton:
      case kCmdoCheckBox:
      case kCmdoRadioButton:
        if (item.control != nullptr) where = (**item.control).contrlRect;
        break;
      case kCmdoEditText:
      case kCmdoEditTextMenu:
      case kCmdoPopUpMenu:
      case kCmdoIconPopUp:
      case kCmdoList:
      case kCmdoComboBox: where = item.labelRect; break;
      case kCmdoGroupBox: where = GroupTitleRect(item); break;
      case kCmdoStaticText: break;
      case kCmdoDynamicText:
        if (!item.hasDynamicText) continue;
        break;
      default: continue;
    }
    if (EmptyRect(&where)) continue;
    labels.push_back(PlatformShownText{n, where, item.title});
  }
  PlatformNoteShownTexts(DialogWindow(d), labels);
}

void DrawItems(CmdoDialogRecord* d) {
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    const CmdoItem& item = *ItemAt(d, n);
    if (Visible(item)) DrawItem(d, n, item);
  }
  NoteShownLabels(d);
}

// Returns the item to report as hit, or 0 when there is nothing to report. A click can be used up
// and still give 0: a press on a label, a button released outside, a menu closed without a choice.
// The pass ends there, so no later item gets the point.
SInt16 ClickPass(CmdoDialogRecord* d, EventContext* context) {
  Point where = context->local;
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    CmdoItem& item = *ItemAt(d, n);
    if (!IsActive(item)) continue;
    switch (item.kind) {
      case kCmdoPushButton:
        if (item.control != nullptr && PtInRect(where, &(**item.control).contrlRect)) {
          return TrackedInside(item.control, where) ? n : 0;
        }
        break;
      case kCmdoCheckBox:
      case kCmdoRadioButton:
        if (PtInRect(where, &item.rect)) {
          if (!TrackedInside(item.control, where)) return 0;
          if (item.kind == kCmdoCheckBox) {
            SetCheck(d, n, item.value != 0 ? 0 : 1);
          } else {
            TurnRadioOn(d, n);
          }
          return n;
        }
        break;
      case kCmdoEditText:
      case kCmdoEditTextMenu:
        if (PtInRect(where, &item.labelRect)) return 0;
        if (PtInRect(where, &item.rect)) return ClickField(d, n, context);
        if (item.kind == kCmdoEditTextMenu && PtInRect(where, &item.menuButton) && item.menu != nullptr) {
          Point global = {SInt16(item.menuButton.top + 1), SInt16(item.menuButton.left + 1)};
          LocalToGlobal(&global);
          SInt32 choice = PopUpMenuSelect(item.menu, global.v, global.h, 1);
          // PopUpMenuSelect returns the menu ID in the high word and the item in the low word:
          // 0x00810003 is item 3 of menu 129. A low word of 0 means that nothing was chosen.
          if ((choice & 0xFFFF) == 0) return 0;
          SetPopUp(d, n, SInt16(choice & 0xFFFF));
          return n;
        }
        break;
      case kCmdoPopUpMenu:
      case kCmdoIconPopUp:
        if (PtInRect(where, &item.labelRect)) return 0;
        if (PtInRect(where, &item.rect) && item.menu != nullptr) {
          ASI_SetDlgFocus(DialogWindow(d));
          Point global = {SInt16(item.rect.top + 1), SInt16(item.rect.left + 1)};
          LocalToGlobal(&global);
          // The current item carries its check mark just while the menu is open. It is also the
          // item that opens at the given point; with no current item, the first one does.
          if (item.current > 0) CheckItem(item.menu, item.current, kTrue);
          SInt32 choice = PopUpMenuSelect(item.menu, global.v, global.h, item.current > 0 ? item.current : 1);
          if (item.current > 0) CheckItem(item.menu, item.current, kFalse);
          if ((choice & 0xFFFF) == 0) return 0;
          SetPopUp(d, n, SInt16(choice & 0xFFFF));
          InvalRect(&item.rect);
          return n;
        }
        break;
      case kCmdoList:
        if (PtInRect(where, &item.labelRect)) return 0;
        if (PtInRect(where, &item.rect)) return ClickList(d, n, item, context);
        break;
      case kCmdoPictureRadio:
        if (PtInRect(where, &item.rect)) {
          // A chosen picture radio cannot be switched off by a click; the press is waited out and
          // not reported.
          if (item.value != 0) {
            WaitMouseUp();
            return 0;
          }
          TurnRadioOn(d, n);
          return n;
        }
        break;
      case kCmdoToggle: {
        // The area tested is that of the state shown now, as the two may differ. The state flips
        // on the press itself, without tracking the mouse until its release.
        const Rect& r = item.value != 0 ? item.rectOn : item.rect;
        if (PtInRect(where, &r)) {
          SetCheck(d, n, item.value != 0 ? 0 : 1);
          return n;
        }
        break;
      }
      case kCmdoComboBox:
        if (PtInRect(where, &item.labelRect)) return 0;
        if (PtInRect(where, &item.rect)) {
          /* An editable combo takes its first click as the focus; a
             pop-up opens at the first press, as it does anywhere else. */
          if (d->state->focus != n) {
            FocusItem(d, n);
            if (item.sourceKind != kCmdoPopUpMenu) return 0;
          }
          if (item.sourceKind == kCmdoPopUpMenu && item.nativeControl != nullptr) {
            TrackControl(item.nativeControl, where, nullptr);
            SInt16 selection = ASI_GetComboBoxSelect(item.nativeControl);
            if (selection != item.comboCurrent) {
              SetPopUp(d, n, selection);
              return n;
            }
          }
          return 0;
        }
        break;
      default: break;
    }
  }
  return 0;
}

bool CursorPass(CmdoDialogRecord* d, Point where) {
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    const CmdoItem& item = *ItemAt(d, n);
    if (IsActive(item) && IsEditField(item) && PtInRect(where, &item.rect)) {
      // The result is true for a point in an active edit field even if the cursor could not be
      // loaded; on false the cursor is left as it was.
      CursHandle ibeam = GetCursor(kIBeamCursor);
      if (ibeam != nullptr) SetCursor(*ibeam);
      return true;
    }
  }
  return false;
}

// Goes over hidden items too, since they own memory just as visible ones do. Pointers are set to
// null once freed, so a second pass finds nothing to free again.
void DisposeItemsPass(CmdoDialogRecord* d) {
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    CmdoItem& item = *ItemAt(d, n);
    if (item.text != nullptr) DisposeHandle(item.text);
    item.text = nullptr;
    if (item.menu != nullptr) {
      // DeleteMenu takes the menu out of the menu list and needs the ID from the handle, so it has
      // to run before DisposeMenu frees that handle.
      DeleteMenu((**item.menu).menuID);
      DisposeMenu(item.menu);
      item.menu = nullptr;
    }
    if (item.list != nullptr) {
      CleanUpList(item.list);
      delete item.list;
      item.list = nullptr;
    }
    if (item.picture != nullptr) KillPicture(item.picture);
    if (item.pictureOn != nullptr) KillPicture(item.pictureOn);
    item.picture = item.pictureOn = nullptr;
    if (item.icon != nullptr) DisposeHandle(item.icon);
    item.icon = nullptr;
    if (item.nativeControl != nullptr) DisposeControl(item.nativeControl);
    item.nativeControl = nullptr;
  }
}

/* The area of an item that shows its balloon, and the rectangle the
   balloon points at; false for items without one. */
static bool BalloonArea(const CmdoItem& item, Point where, Rect* target) {
  // Sets the target on a hit and leaves it alone otherwise. Where two areas are joined by ||, the
  // first one tested becomes the target if both hold the point.
  auto in = [&](const Rect& r) {
    if (!PtInRect(where, &r)) return false;
    *target = r;
    return true;
  };
  switch (item.kind) {
    case kCmdoPushButton: return item.control != nullptr && in((**item.control).contrlRect);
    case kCmdoEditText:
    case kCmdoEditTextMenu:
    case kCmdoIconPopUp:
    case kCmdoComboBox: return in(item.labelRect) || in(item.rect);
    // The whole inside of a group box counts. BalloonPass takes the first match in number order,
    // so a box numbered before the items inside it answers for them.
    case kCmdoGroupBox: return in(item.rect) || in(GroupTitleRect(item));
    case kCmdoList:
      if (in(item.labelRect)) return true;
      if (PtInRect(where, &item.rect) || (item.list != nullptr && PtInRect(where, &item.list->listRect))) {
        *target = item.rect;
        return true;
      }
      return false;
    case kCmdoToggle: return in(item.value != 0 ? item.rectOn : item.rect);
    case kCmdoRule:
    case kCmdoUserItem:
    case kCmdoPopUpMenu: return false;
    default: return in(item.rect);
  }
}

bool BalloonPass(CmdoDialogRecord* d, Point where) {
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    const CmdoItem& item = *ItemAt(d, n);
    Rect target;
    if (!Visible(item) || !BalloonArea(item, where, &target)) continue;
    std::string text = item.help2;
    // Disabled items get a balloon as well, with a further text from the string list added after
    // their own help.
    if (!Enabled(item)) {
      Str255 more;
      GetIndString(more, kBalloonTexts, kBalloonDisabledItem);
      text.append(reinterpret_cast<const char*>(more + 1), more[0]);
    }
    LocalRectToGlobal(DialogWindow(d), &target);
    Point mouse = where;
    LocalToGlobal(&mouse);
    DisplayBalloonHint(SInt32(text.size()), reinterpret_cast<const unsigned char*>(text.data()), &target, mouse);
    return true;
  }
  return false;
}
