/*
** Building a dialog from its 'DCmd' template: the window, one record per
** item with its controls and menus, the links of the enable rules and their
** back-links, radio rings, the first focus, and the window's size and place.
** Also the later step that turns pop-up items into native combo boxes once
** the handler has filled the dialog.
**
** The template's rectangles are the window's local coordinates; the window
** is the union of (13, 13, 13, 13) and every non-empty item rectangle,
** grown by 13 on each side, so a dialog always keeps that margin.
*/
#include <cstring>

#include "list_control.h"
#include "app_shell.h"
#include "menu_helpers.h"
#include "window_class.h"
#include "window_layer.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/session.h"
#include "dialogs/dialog_internal.h"
#include "dialogs/dialog_template.h"

namespace {

constexpr SInt16 kMargin = 13;
// Added to a template's window kind as a flag; BuildCmdoDialog takes it off to get the window's
// procID.
constexpr SInt16 kWindowKindFlag = 10000;
constexpr SInt16 kTitleBarHeight = 19;
constexpr SInt16 kCancelTitles = 1001, kCancelTitleItem = 3;
constexpr SInt16 kControlHeightValue = 64, kTextHeightValue = 65;
constexpr SInt16 kFallbackControlHeight = 20, kFallbackTextHeight = 16;
// The text field gives up 20 pixels for a 16-pixel button, which leaves 4 between them.
constexpr SInt16 kMenuButtonSize = 16, kMenuButtonGap = 20;
constexpr SInt16 kMinimumComboWidth = 75;
constexpr SInt16 kComboCreationMode = 40;
constexpr SInt16 kFirstDialogMenu = 20000;
constexpr SInt16 kOffscreenShift = 2000;

// Runs on across dialogs and is not reset here, so each native combo gets its own control number.
SInt32 gComboCounter = 0;

// Accepts only answers from 1 to 199; zero, negative or larger ones give the fallback, so a
// control never gets an absurd height.
SInt16 SystemValue(SInt16 selector, SInt16 fallback) {
  intptr_t v = ASI_SystemValue(0, selector, 0);
  return v > 0 && v < 200 ? SInt16(v) : fallback;
}

// Empty rectangles, such as that of an absent label, are left out so that their coordinates cannot
// stretch the window.
void Unite(Rect* bounds, const Rect& r) {
  if (!EmptyRect(&r)) UnionRect(bounds, &r, bounds);
}

// Builds a menu under the first unused id from 20000 up. With blankForEmpty an empty line becomes
// a single space. Returns null when the menu cannot be made, which callers have to allow for.
MenuHandle MakeMenu(const std::vector<std::string>& lines, bool blankForEmpty) {
  SInt16 id = kFirstDialogMenu;
  while (GetMenuHandle(id) != nullptr) ++id;
  Str255 title = {1, ' '};
  MenuHandle menu = NewMenu(id, title);
  if (menu == nullptr) return nullptr;
  for (const std::string& line : lines) {
    Str255 text;
    nbdetail::ToPascal(line.empty() && blankForEmpty ? std::string(" ") : line, text);
    Str255 placeholder = {1, ' '};
    // AppendMenu treats characters such as ';', '(' and '/' as commands, so a blank is appended
    // first and the real text is set afterwards, where it is taken literally.
    AppendMenu(menu, placeholder);
    FudgeMenuItem(text);
    SetMenuItemText(menu, CountMItems(menu), text);
  }
  // Inserting with hierMenu keeps the menu off the menu bar yet in the menu list, where
  // GetMenuHandle finds it; the next call then picks another id.
  InsertMenu(menu, hierMenu);
  return menu;
}

ControlHandle MakeControl(CmdoDialogRecord* d, const Rect& r, const std::string& title, SInt16 value,
                          SInt16 procID) {
  Str255 t;
  nbdetail::ToPascal(title, t);
  return NewControl(DialogWindow(d), &r, t, kTrue, value, 0, 1, procID, 0);
}

// An empty string still gives a handle, of size 0; null means that memory ran out.
Handle CopyText(const std::string& s) {
  Handle h = NewHandle(Size(s.size()));
  if (h != nullptr && !s.empty()) std::memcpy(*h, s.data(), s.size());
  return h;
}

/* A rectangle given as a point takes the picture's frame size. */
void SizeFromPicture(Rect* r, PicHandle pic) {
  // Both sides must be zero for the picture to decide. A point at left 20, top 40 with a frame 32
  // wide and 16 high gets right 52 and bottom 56.
  if (pic == nullptr || r->top != r->bottom || r->left != r->right) return;
  Rect frame = (**pic).picFrame;
  r->right = SInt16(r->left + frame.right - frame.left);
  r->bottom = SInt16(r->top + frame.bottom - frame.top);
}

PicHandle LoadPicture(SInt16 id) {
  PicHandle pic = GetPicture(id);
  // Detaching hands the picture to the dialog item: the Resource Manager no longer disposes of it,
  // and a later load of the same id gives a separate copy.
  if (pic != nullptr) DetachResource(reinterpret_cast<Handle>(pic));
  return pic;
}

UInt32 DialogListProc(ListProcParams* p);

// Fills one item from its template entry and widens bounds by its rectangles. It sets fields
// singly and must not replace the whole item, because earlier items may already have put
// back-links into it. The dialog's window must exist and be the current port.
void BuildItem(CmdoDialogRecord* d, const CmdoTemplateItem& t, SInt16 number, CmdoItem& item, Rect* bounds) {
  CmdoDialogStateRecord* s = d->state;
  item.kind = t.kind;
  item.help1 = t.help1;
  item.help2 = t.help2;
  item.title = t.title;
  switch (t.kind) {
    case kCmdoPushButton: {
      // If several buttons carry the flag, the last one becomes the default.
      if (t.flag == 1) s->defaultButton = number;
      item.rect = t.rect;
      Unite(bounds, item.rect);
      Str255 cancelTitle, title;
      GetIndString(cancelTitle, kCancelTitles, kCancelTitleItem);
      nbdetail::ToPascal(t.title, title);
      // The cancel button is recognised by its title, ignoring case but not diacritical marks. The
      // length test matters because GetIndString returns an empty string for a missing resource,
      // which would match any untitled button.
      if (cancelTitle[0] != 0 && EqualString(title, cancelTitle, kFalse, kTrue)) {
        s->cancelButton = number;
        item.cancel = 1;
      }
      // Done after Unite, so the window is sized by the template's height, not the system's.
      item.rect.bottom = SInt16(item.rect.top + SystemValue(kControlHeightValue, kFallbackControlHeight));
      item.control = MakeControl(d, item.rect, t.title, 0, pushButProc);
      break;
    }
    case kCmdoCheckBox:
    case kCmdoRadioButton:
      item.value = t.flag == 1 ? 1 : 0;
      item.rect = t.rect;
      Unite(bounds, item.rect);
      item.rect.bottom = SInt16(item.rect.top + SystemValue(kControlHeightValue, kFallbackControlHeight));
      item.control = MakeControl(d, item.rect, t.title, item.value,
                                 t.kind == kCmdoCheckBox ? checkBoxProc : radioButProc);
      break;
    case kCmdoEditText:
    case kCmdoEditTextMenu: {
      item.labelRect = t.rect2;
      item.rect = t.rect;
      SInt16 textHeight = SystemValue(kTextHeightValue, kFallbackTextHeight);
      // A field no taller than one line is set to one line plus a pixel, while a taller one keeps
      // its height: with a text height of 16, a 14-pixel field becomes 17 and a 40-pixel field
      // stays.
      if (item.rect.bottom - item.rect.top <= textHeight) item.rect.bottom = SInt16(item.rect.top + textHeight + 1);
      Unite(bounds, item.labelRect);
      Unite(bounds, item.rect);
      item.dataType = CmdoValueDataType(t.valueType);
      item.text = CopyText(t.text);
      // The length follows the handle, so a failed copy counts as empty text.
      item.textLength = item.text != nullptr ? SInt32(t.text.size()) : 0;
      item.minText = t.minText;
      item.maxText = t.maxText;
      if (t.kind == kCmdoEditTextMenu) {
        item.menuFont = t.fontNumber;
        item.menuSize = t.fontSize;
        item.menuHelp = t.menuHelp;
        item.lines = t.lines;
        item.menu = MakeMenu(t.lines, false);
        // Computed before the field is narrowed, since both start from the same right edge: with
        // right at 200 the button spans 184 to 200 and the text ends at 180.
        item.menuButton = {item.rect.top, SInt16(item.rect.right - kMenuButtonSize),
                           SInt16(item.rect.top + kMenuButtonSize), item.rect.right};
        item.rect.right = SInt16(item.rect.right - kMenuButtonGap);
      }
      break;
    }
    case kCmdoRule:
    case kCmdoGroupBox:
      item.value = t.flag == 1 ? 1 : 0; /* 1: gray */
      item.rect = t.rect;
      Unite(bounds, item.rect);
      break;
    case kCmdoStaticText:
    case kCmdoDynamicText:
      item.style = UInt8(t.flag & 0x1F);
      item.rect = t.rect;
      item.fontNumber = t.fontNumber;
      item.fontSize = t.fontSize;
      item.hasDynamicText = t.kind == kCmdoDynamicText && !t.title.empty();
      Unite(bounds, item.rect);
      break;
    case kCmdoPopUpMenu:
    case kCmdoIconPopUp: {
      // Nothing is chosen yet; BuildCmdoDialog selects the first line of text pop-ups in its
      // second pass.
      item.current = kNoMenuItem;
      item.labelRect = t.rect2;
      item.rect = t.rect;
      // Kept apart from rect because ConvertCombos goes back to the template's box.
      item.templateBox = t.rect;
      item.fontNumber = t.fontNumber;
      item.fontSize = t.fontSize;
      item.autoSize = 1;
      item.lines = t.lines;
      item.menu = MakeMenu(t.lines, t.kind == kCmdoPopUpMenu);
      if (t.kind == kCmdoIconPopUp && item.menu != nullptr) {
        // There may be more icons than lines, so blank items are added until item j exists to take
        // its icon.
        for (size_t j = 1; j <= t.icons.size(); ++j) {
          Str255 blank = {1, ' '};
          while (CountMItems(item.menu) < SInt16(j)) AppendMenu(item.menu, blank);
          SetItemIcon(item.menu, SInt16(j), t.icons[j - 1]);
        }
      }
      Str255 label;
      nbdetail::ToPascal(t.title, label);
      GrafPtr port = DialogWindow(d);
      SInt16 savedFont = port->txFont, savedSize = port->txSize;
      // TextFont and TextSize act on the current port, while the saved values come from the
      // dialog's window; the two have to be the same port. The label is measured in the system
      // font at 12 points.
      TextFont(0);
      TextSize(12);
      SInt16 width = StringWidth(label);
      TextFont(savedFont);
      TextSize(savedSize);
      // The label area only shrinks: from left 10 to right 120, a 60-pixel label ends at 70, while
      // one too wide for the area keeps the template's edge.
      if (item.labelRect.left + width < item.labelRect.right) item.labelRect.right = SInt16(item.labelRect.left + width);
      Unite(bounds, item.labelRect);
      Unite(bounds, item.rect);
      break;
    }
    case kCmdoList: {
      item.labelRect = t.rect2;
      item.rect = t.rect;
      item.doubleClickButton = t.doubleClickButton;
      item.lines = t.lines;
      item.list = new (std::nothrow) ListRecord{};
      if (item.list != nullptr) {
        // The list takes a 16-bit line count, so longer lists are cut at 32767 instead of wrapping
        // to a negative number.
        const SInt16 lines = SInt16(std::min<size_t>(t.lines.size(), 32767));
        InitList(item.list, DialogWindow(d), &item.rect, lines, DialogListProc);
        // The list keeps the address of this item, so the items vector must not grow or be
        // reassigned while the list is in use.
        ListSetClientRef(item.list, reinterpret_cast<uintptr_t>(&item));
        SetListsSelectionMethod(item.list, kTrue, kFalse);
      }
      Unite(bounds, item.labelRect);
      Unite(bounds, item.rect);
      break;
    }
    case kCmdoPicture:
      item.picture = LoadPicture(t.resource);
      item.rect = t.rect;
      SizeFromPicture(&item.rect, item.picture);
      Unite(bounds, item.rect);
      break;
    case kCmdoIcon:
      item.icon = GetResource('ICON', t.resource);
      if (item.icon != nullptr) DetachResource(item.icon);
      item.rect = t.rect;
      Unite(bounds, item.rect);
      break;
    case kCmdoUserItem:
      item.userValue = t.flag;
      item.rect = t.rect;
      Unite(bounds, item.rect);
      break;
    case kCmdoPictureRadio:
      item.value = t.flag == 1 ? 1 : 0;
      item.picture = LoadPicture(t.resource);
      item.rect = t.rect;
      SizeFromPicture(&item.rect, item.picture);
      Unite(bounds, item.rect);
      break;
    case kCmdoToggle:
      item.value = t.flag == 1 ? 1 : 0;
      item.picture = LoadPicture(t.resource);
      item.pictureOn = LoadPicture(t.resourceOn);
      item.rect = t.rect;
      // A toggle has a rectangle for each of its two pictures, and both count towards the window's
      // size.
      item.rectOn = t.rect2;
      SizeFromPicture(&item.rect, item.picture);
      SizeFromPicture(&item.rectOn, item.pictureOn);
      Unite(bounds, item.rect);
      Unite(bounds, item.rectOn);
      break;
    default: break;
  }
}

/* Rings are linked in item order: a later member joins its partner's ring
   right after the partner, so a partner must come first and be of the
   same kind. */
void JoinRing(CmdoDialogRecord* d, SInt16 number, SInt16 partner) {
  CmdoItem* self = ItemAt(d, number);
  CmdoItem* p = partner != 0 && partner <= number ? ItemAt(d, partner) : nullptr;
  if (p != nullptr && p->kind == self->kind && p->nextInRing != 0) {
    // Inserting after the partner keeps the ring closed. Item 3 alone points to itself; when 4
    // joins 3 and 5 joins 4, the links run 3, 4, 5 and back to 3.
    self->nextInRing = p->nextInRing;
    p->nextInRing = number;
  } else {
    // Without a usable partner the item starts a ring of its own by pointing to itself.
    self->nextInRing = number;
  }
}

// Sizes the window round its items, then tries the remembered position: a top-left off the screen
// centres the window, an overshoot at the right or bottom slides it back, and a frame that still
// does not fit centres it after all.
void PlaceWindow(CmdoDialogRecord* d, Rect bounds, Point remembered) {
  WindowPtr w = DialogWindow(d);
  InsetRect(&bounds, -kMargin, -kMargin);
  // Right and bottom serve as width and height because local coordinates start at 0: items
  // reaching to 300 give a window 313 wide.
  SizeWindow(w, SInt16(bounds.right), SInt16(bounds.bottom), kTrue);
  Rect r = {0, 0, bounds.bottom, bounds.right};
  OffsetRect(&r, remembered.h, remembered.v);
  r.bottom = SInt16(r.bottom + kTitleBarHeight);
  ComputeDefaultWindowRect();
  Rect screen = DefaultWindowRect();
  Point topLeft = {r.top, r.left}, bottomRight = {r.bottom, r.right};
  if (!PtInRect(topLeft, &screen)) {
    CenterWindow(w);
    return;
  }
  if (!PtInRect(bottomRight, &screen)) {
    // Moves up by just the overshoot: a bottom at 790 on a screen ending at 768 lifts the window
    // by 22.
    if (r.bottom > screen.bottom) r.top = SInt16(r.top - (r.bottom - screen.bottom));
    if (r.right > screen.right) r.left = SInt16(r.left - (r.right - screen.right));
  }
  MoveWindow(w, r.left, r.top, kFalse);
  Rect frame = (**d->window.strucRgn).rgnBBox;
  // PtInRect leaves out the right and bottom edges, so 1 is taken off; a frame that ends exactly
  // at the screen's edge still counts as inside.
  Point a = {frame.top, frame.left}, b = {SInt16(frame.bottom - 1), SInt16(frame.right - 1)};
  if (!PtInRect(a, &screen) || !PtInRect(b, &screen)) CenterWindow(w);
}

// Supplies a dialog list's lines, numbered from 1, from the item stored as the list's client
// reference. A line outside the item's text is answered with 1 and nothing drawn or copied.
UInt32 DialogListProc(ListProcParams* p) {
  const CmdoItem* item = reinterpret_cast<const CmdoItem*>(ListGetClientRef(p->list));
  const SInt16 line = p->line;
  if (item == nullptr || line < 1 || size_t(line) > item->lines.size()) return 1;
  Str255 s;
  nbdetail::ToPascal(item->lines[size_t(line - 1)], s);
  if (p->message == kListDrawLine) {
    Rect r = p->lineRect;
    InsetRect(&r, 5, 0);
    FontInfo fi;
    GetFontInfo(&fi);
    MoveTo(r.left, SInt16(r.top + fi.ascent));
    DrawString(s);
  } else if (p->message == kListLineText) {
    // Copies the length byte as well as the characters, up to 256 bytes in all.
    std::memcpy(p->text, s, size_t(s[0]) + 1);
  }
  return 1;
}

}  // namespace

// Starts far off any screen, so PlaceWindow centres the window until a real position is stored.
Point gRememberedDialogPosition = {-32000, -32000};

// Returns false when the template is missing or unreadable or the window cannot be made;
// windowMade tells whether there is a window to dispose of. Items are built in a first pass, and
// choices and focus are set in a second, when all rings are complete.
bool BuildCmdoDialog(CmdoDialogRecord* d, SInt16 number, UInt32 userData, SInt16* templateKind) {
  Handle resource = GetResource('DCmd', number);
  if (resource == nullptr || *resource == nullptr) return false;
  SInt16 savedFile = CurResFile();
  // Makes the template's own file current, so that the items' pictures, icons and strings are
  // looked up there first.
  UseResFile(HomeResFile(resource));
  CmdoTemplate t;
  bool readable = ReadCmdoTemplate(reinterpret_cast<const uint8_t*>(*resource), size_t(GetHandleSize(resource)), &t);
  // Every exit after this point goes through here, so that the template is released and the
  // caller's resource file made current again.
  auto finish = [&](bool ok) {
    ReleaseResource(resource);
    UseResFile(savedFile);
    return ok;
  };
  if (!readable) return finish(false);

  *templateKind = t.windowKind;
  // A kind of 10004 gives procID 4, while the caller still receives 10004 in templateKind.
  SInt16 procID = t.windowKind >= kWindowKindFlag ? SInt16(t.windowKind - kWindowKindFlag) : t.windowKind;
  Rect start = {kMargin, kMargin, kMargin, kMargin};
  /* The window starts one pixel wide: the Window Manager places no region
     of an empty window, and the size comes from the items below anyway. */
  Rect initial = {kMargin, kMargin, SInt16(kMargin + 1), SInt16(kMargin + 1)};
  Str255 title;
  nbdetail::ToPascal(t.title, title);
  WindowPtr made = nullptr;
  if (WLNewWindow(&made, &d->window, &initial, title, kFalse, procID, kWLInFront, kTrue, SInt32(d->self)) != noErr) {
    return finish(false);
  }
  d->windowMade = true;
  // Has to precede the items: BuildItem measures label text in the current port.
  SetPort(DialogWindow(d));

  CmdoDialogStateRecord* s = d->state;
  SInt16 count = SInt16(t.items.size());
  s->itemCount = count;
  s->userData = userData;
  // All items are created at once, so links can reach later items and the addresses handed to
  // lists stay valid during the build.
  s->items.assign(size_t(count), CmdoItem{});

  Rect bounds = start;
  for (SInt16 n = 1; n <= count; ++n) {
    const CmdoTemplateItem& ti = t.items[size_t(n - 1)];
    CmdoItem& item = s->items[size_t(n - 1)];
    item.enableRule = ti.enableRule;
    for (SInt16 link : ti.links) {
      SInt32 magnitude = link < 0 ? -SInt32(link) : link;
      // A link's size names an item and its sign is kept apart. With 12 items, -5 stays -5 and
      // targets item 5, 20 becomes 12, and 0 becomes 1, so the index below is always in range.
      if (magnitude > count) link = count;
      if (link == 0) link = 1;
      item.links.push_back(link);
      SInt32 target = link < 0 ? -SInt32(link) : link;
      s->items[size_t(target - 1)].backLinks.push_back(n);
    }
    BuildItem(d, ti, n, item, &bounds);
    // Follows BuildItem because JoinRing compares the kinds that BuildItem sets.
    if (ti.kind == kCmdoRadioButton || ti.kind == kCmdoPictureRadio) JoinRing(d, n, ti.partner);
  }

  for (SInt16 n = 1; n <= count; ++n) {
    CmdoItem& item = s->items[size_t(n - 1)];
    if (item.kind == kCmdoRadioButton || item.kind == kCmdoPictureRadio) {
      // Stays the item itself when the walk round the ring meets no member that is on, so a ring
      // does not start without a choice.
      SInt16 on = n;
      for (SInt16 m = n;;) {
        if (s->items[size_t(m - 1)].value != 0) {
          on = m;
          break;
        }
        m = s->items[size_t(m - 1)].nextInRing;
        if (m == n || m == 0) break;
      }
      TurnRadioOn(d, on);
    } else if (item.kind == kCmdoPopUpMenu && item.menu != nullptr && CountMItems(item.menu) > 0) {
      SetPopUp(d, n, 1);
    } else if (IsEditField(item) || item.kind == kCmdoList) {
      // Counts every field and list, but only the first gets the focus. The selection then covers
      // its whole text; a focused list may leave no text record, hence the null test.
      if (++s->focusableCount == 1) {
        FocusItem(d, n);
        if (s->te != nullptr) TESetSelect(0, 32767, s->te);
      }
    }
  }
  finish(true);
  // Comes last, as bounds is complete only after every item has been added.
  PlaceWindow(d, bounds, gRememberedDialogPosition);
  return true;
}

// Refills the native control from the item's menu and sets its choice again; does nothing for
// items that are not combos or have no control yet.
void RebuildCombo(CmdoDialogRecord* d, CmdoItem& item) {
  if (item.kind != kCmdoComboBox || item.nativeControl == nullptr) return;
  ASI_ReBuildComboBox(item.nativeControl, item.menu, item.comboCurrent > 0 ? item.comboCurrent : 1);
  SizeControl(item.nativeControl, SInt16(item.rect.right - item.rect.left), 5);
  // The control may settle on another size than the one asked for, so the item takes its rectangle
  // back from it.
  item.rect = (**item.nativeControl).contrlRect;
  ASI_SetComboBoxSelect(item.nativeControl, item.comboCurrent);
  // Text that matches no menu line has to be put back by hand, cut to the 255 characters a Pascal
  // string holds.
  if (IsEditableCombo(item) && item.comboCurrent < 0 && item.textLength > 0 && item.text != nullptr) {
    Str255 text;
    text[0] = UInt8(item.textLength > 255 ? 255 : item.textLength);
    std::memcpy(text + 1, *item.text, text[0]);
    ASI_SetComboBoxEditText(item.nativeControl, text);
  }
  (void)d;
}

// Works in two passes: the first changes the kinds and finds the current choices, the second makes
// the controls. Items already converted are skipped in both, so a repeated call adds nothing to
// them.
void ConvertCombos(CmdoDialogRecord* d) {
  CmdoDialogStateRecord* s = d->state;
  for (SInt16 n = 1; n <= s->itemCount; ++n) {
    CmdoItem& item = s->items[size_t(n - 1)];
    if (item.kind != kCmdoPopUpMenu && item.kind != kCmdoEditTextMenu) continue;
    item.sourceKind = item.kind;
    item.kind = kCmdoComboBox;
    if (item.sourceKind == kCmdoPopUpMenu) {
      item.comboCurrent = item.current;
      item.rect = item.templateBox;
    } else {
      item.comboCurrent = kNoMenuItem;
      /* The native control shows the text from now on; the field keeps its
         record off the visible area. */
      item.rectOn = item.rect;
      OffsetRect(&item.rectOn, kOffscreenShift, 0);
      // If this field is the one being edited, the shared text record has to move off the visible
      // area with it.
      if (s->owner == n && s->te != nullptr) {
        (**s->te).destRect = item.rectOn;
        (**s->te).viewRect = item.rectOn;
      }
      Str255 field;
      FieldText(d, n, field);
      for (SInt16 m = 1; item.menu != nullptr && m <= CountMItems(item.menu); ++m) {
        Str255 line;
        GetMenuItemText(item.menu, m, line);
        // IUEqualString returns 0 for equal strings; the first matching line becomes the choice,
        // and without a match the field's text is kept as typed text.
        if (IUEqualString(line, field) == 0) {
          item.comboCurrent = m;
          break;
        }
      }
    }
  }
  for (SInt16 n = 1; n <= s->itemCount; ++n) {
    CmdoItem& item = s->items[size_t(n - 1)];
    if (item.kind != kCmdoComboBox || item.nativeControl != nullptr) continue;
    if (item.rect.right - item.rect.left < kMinimumComboWidth) item.rect.right = SInt16(item.rect.left + kMinimumComboWidth);
    item.controlNumber = ++gComboCounter;
    SInt16 style = item.sourceKind == kCmdoPopUpMenu ? kComboDropDownList : kComboEditable;
    // The creation mode is switched on for this one NewControl call and off straight after, so
    // that it does not affect controls made later.
    ASI_SystemValue(1, kComboCreationMode, 1);
    // The title argument carries the menu handle, not a string, and the minimum carries the
    // combo's style.
    item.nativeControl = NewControl(DialogWindow(d), &item.rect, reinterpret_cast<ConstStr255Param>(item.menu),
                                    kTrue, 1, style, 0, kComboBoxProc, item.controlNumber);
    ASI_SystemValue(1, kComboCreationMode, 0);
    RebuildCombo(d, item);
  }
}
