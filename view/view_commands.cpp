/*
** The view's menus: the menu commands that reach a view (417) and the
** state of the menus while a view is in front (416).
**
** Style commands of the text, colour, pattern and line menus all go through
** the view's style entry points (view_style.cpp), so that a menu and the
** drawing palette restyle the selection alike. A style command that does
** not go to an item being edited is one undoable step of its own: whatever
** transaction the window had is ended first.
*/

#include "app_shell.h"
#include "floating_windows.h"
#include "cmdo_dialogs.h"
#include "menu_helpers.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "view_groups.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "view_text.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

// IsStyleMenu and ViewMenuCommand test the ids from kFontMenuID to kPenPatternMenuID (10 to 19) as
// a range, so an id placed inside that run is treated as a style menu.
enum : SInt16 {
  kFileMenuID = 2,
  kEditMenuID = 3,
  kTextMenuID = 5,
  kViewMenuID = 6,
  kDataMenuID = 8,
  kWindowsMenuID = 9,
  kFontMenuID = 10,
  kSizeMenuID = 11,
  kFaceMenuID = 12,
  kColourMenuID = 13,
  kSymbolMenuID = 14,
  kLineWidthMenuID = 15,
  kBorderWidthMenuID = 16,
  kLineEndsMenuID = 17,
  kFillPatternMenuID = 18,
  kPenPatternMenuID = 19,
  kArrangeCommandsMenuID = 20,
};

/* Text menu items. */
constexpr SInt16 kFontItem = 1, kSizeItem = 2, kFaceItem = 3, kFontDialogItem = 4;
// ViewUpdateStyleMenus walks from kLeftItem to kRightItem, so the three justification items must
// stay consecutive.
constexpr SInt16 kLeftItem = 6, kCentreItem = 7, kRightItem = 8, kRotateLeftItem = 10, kRotateRightItem = 11;
/* Arrange menu items. */
constexpr SInt16 kDrawingSizeItem = 1, kResultsBrowserItem = 2, kArrangeDialogItem = 3, kGroupItem = 5,
                 kUngroupItem = 6, kLockItem = 7, kUnlockItem = 8, kFirstOrderItem = 10, kLastOrderItem = 13;
/* Edit menu items the view sets beside its own commands. */
constexpr SInt16 kEditSelectAllItem = 13, kEditClipboardItem = 17;
constexpr SInt16 kEditDisabledItems[] = {7, 11, 14};
/* File menu: the Close item and Save; a view can always be closed, saved
   elsewhere and printed. */
constexpr SInt16 kFileCloseItem = 4, kFileSaveItem = 6;
constexpr SInt16 kFileAlwaysItems[] = {kFileCloseItem, 7, 9, 10};

/* Texts: the style step's undo name, the Close and Select All items, and
   the lock commands' undo names when the menu does not carry them. */
constexpr SInt16 kTransactionNames = 1116, kStyleStepName = 6;
constexpr SInt16 kWindowTexts = 1001, kCloseText = 1;
constexpr SInt16 kEditTexts = 606, kSelectAllText = 3;
constexpr SInt16 kCommandNames = 1126;

/* The palette's last colour pop-up (its area + 1) picks what a colour
   from the colour menu paints. */
constexpr SInt16 kFillColourTool = 21, kBackgroundTool = 22;
constexpr UInt32 kFontDialogFromStyle = 0x01;
// The size the font dialog starts from when the selection has no common size.
constexpr SInt16 kDefaultDialogSize = 9;

// Item 0 stands for the whole menu, as in the Menu Manager calls beneath.
void SetEnabled(MenuHandle menu, SInt16 item, bool on) {
  if (menu == nullptr) return;
  if (on) {
    EnableItem(menu, item);
  } else {
    DisableItem(menu, item);
  }
}

// A nil or emptied handle counts as 0, so loops over a missing selection simply do not run. At
// makes no such check: its index must be below Count. It dereferences the handle afresh on each
// call, so the block may move between calls.
UInt32 Count(Handle list) { return list == nullptr || *list == nullptr ? 0 : IdListCount(list); }
ObjectID At(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

/* The selection (a copy the caller disposes; nil for none). */
Handle Selection(const ViewRecord* view) {
  // An empty copy is disposed here, so a list that is returned holds at least one item and callers
  // have one case, nil, for nothing selected.
  Handle list = ViewGetSelectionCopy(view->viewObject);
  if (list != nullptr && Count(list) == 0) {
    DisposeHandle(list);
    return nullptr;
  }
  return list;
}

bool AnyLocked(Handle list) {
  for (UInt32 i = 0; i < Count(list); ++i)
    if (ViewItemIsLocked(At(list, i))) return true;
  return false;
}

// The text menu (5) and menus 10 to 19. ViewMenuCommand needs a case for each of these ids,
// because it opens a transaction for them before its switch.
bool IsStyleMenu(SInt16 menu) { return menu == kTextMenuID || (menu >= kFontMenuID && menu <= kPenPatternMenuID); }

// A nonzero answer to query 532 from the selected item counts as being edited; with no selected
// item the answer is false.
bool EditingSelectedItem(const ViewRecord* view) {
  const ObjectID item = ViewGetSelectedItem(view->viewObject);
  return item != 0 && ViewItemQuery532(item) != 0;
}

// Callers fill in only `present` and the matching values; the other two masks are copied from it
// here. The record is passed by value, so the caller's own is left unchanged.
void ApplyAndRedrawPalette(ViewRecord* view, ItemStyleAttributes s) {
  s.allHave = s.someHave = s.present;
  ViewApplyStyle(view, &s);
  nbfloating::DrawPaletteRedrawTools(view);
}

/* Font, face and size from the font dialog, offered when the common style
   has any of them. */
void FontDialog(ViewRecord* view) {
  ItemStyleAttributes common{};
  ViewStyleFieldMask(view, &common);
  if ((common.someHave & (kStyleFont | kStyleFace | kStyleSize)) == 0) return;
  // someHave decided whether the dialog is offered; `present` tells which values are common to the
  // selection. Items in one font but of mixed sizes open the dialog with that font and size 9; a
  // mixed font falls back to the view's text font, and a mixed face to plain.
  FontStyleRecord style{(common.present & kStyleFont) ? common.font : view->textFont,
                        UInt8((common.present & kStyleFace) ? common.face : 0),
                        (common.present & kStyleSize) ? common.size : kDefaultDialogSize};
  Str255 name = {0};
  if (!ChooseFontDialog(&style, name, nullptr, kFontDialogFromStyle) || style.size < 1) return;
  ItemStyleAttributes s{};
  // All three attributes are applied, even those the user left alone, so a selection of mixed
  // fonts or sizes becomes uniform once the dialog is accepted.
  s.present = kStyleFont | kStyleFace | kStyleSize;
  s.font = style.font;
  s.face = style.face;
  s.size = style.size;
  ApplyAndRedrawPalette(view, s);
}

// Justification is coded 0 for left, 1 for centre and -1 for right, the same values
// ViewUpdateStyleMenus compares when it ticks the items. Rotation is relative, a quarter turn on
// each command. The font, size and face items do nothing here, as those choices arrive from their
// own menus.
void TextMenuCommand(ViewRecord* view, SInt16 item) {
  switch (item) {
    case kFontDialogItem: FontDialog(view); break;
    case kLeftItem: ViewApplyStyleCommand(view, kStyleAreaJustification, 0, false); break;
    case kCentreItem: ViewApplyStyleCommand(view, kStyleAreaJustification, 1, false); break;
    case kRightItem: ViewApplyStyleCommand(view, kStyleAreaJustification, -1, false); break;
    case kRotateLeftItem:
    case kRotateRightItem: {
      ItemStyleAttributes s{};
      s.present = kStyleRotateBy;
      s.rotateBy = item == kRotateLeftItem ? -90 : 90;
      ApplyAndRedrawPalette(view, s);
      break;
    }
    default: break;
  }
}

void FontMenuCommand(ViewRecord* view, SInt16 item) {
  Str255 name = {0};
  // The font is looked up by the item's text, since its position in the menu says nothing about
  // its font number.
  GetMenuIDItemText(kFontMenuID, item, name);
  if (name[0] == 0) return;
  int16_t number = 0;
  GetFNum(name, &number);
  ViewApplyStyleCommand(view, kStyleAreaFont, number, false);
}

/* A size item's number, or for the last item (other size) the size asked
   for, starting from the common size; nothing when the dialog is cancelled. */
void SizeMenuCommand(ViewRecord* view, SInt16 item) {
  MenuHandle menu = GetMenuHandle(kSizeMenuID);
  if (menu == nullptr || item < 1 || item > CountMItems(menu)) return;
  SInt16 size = 0;
  // In a menu of ten items, 1 to 9 give the number in their text and item 10 asks for a size.
  if (item < CountMItems(menu)) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    SInt32 value = 0;
    StringToNum(text, &value);
    // The size travels as an SInt16, so a number outside 1 to 32767 is dropped rather than cut
    // short.
    if (value < 1 || value > 0x7FFF) return;
    size = SInt16(value);
  } else {
    ItemStyleAttributes common{};
    ViewStyleFieldMask(view, &common);
    // With no common size the dialog starts from 0.
    if (common.present & kStyleSize) size = common.size;
    if (!AskFontSize(&size)) return;
  }
  ViewApplyStyleCommand(view, kStyleAreaSize, size, false);
}

// The palette tool used last decides which colour is set, with the pen as the default. `both` is
// true when the command came with a modifier; it is passed on for fill and pen, while the
// background ignores it.
void ColourMenuCommand(ViewRecord* view, SInt16 item, bool both) {
  switch (nbfloating::DrawPaletteLastMenuItem()) {
    case kFillColourTool: ViewApplyStyleCommand(view, kStyleAreaFillColour, item, both); break;
    case kBackgroundTool: ViewApplyStyleCommand(view, kStyleAreaBackground, item, false); break;
    default: ViewApplyStyleCommand(view, kStyleAreaPenColour, item, both); break;
  }
}

void LineWidthCommand(ViewRecord* view, SInt16 item) {
  ItemStyleAttributes s{};
  s.present = kStyleLineWidth;
  // The line width travels in plotSymbolSize; the kStyleLineWidth bit marks it as a width.
  s.plotSymbolSize = UInt32(LineWidthForMenuItem(item));
  ApplyAndRedrawPalette(view, s);
}

/* Lock (539) or unlock (540) every selected item, one undoable step. */
void LockSelection(ViewRecord* view, SInt16 item) {
  Str255 name = {0};
  GetMenuIDItemText(kViewArrangeMenu, item, name);
  // Item 7 (lock) takes string 1 and item 8 (unlock) string 2.
  if (name[0] == 0) GetIndString(name, kCommandNames, SInt16(item - kLockItem + 1));
  const ObjectID self = view->viewObject;
  // The arrange menu is not a style menu, so ViewMenuCommand has opened no transaction and this
  // command opens its own. If that fails the items are still changed, but the transaction is not
  // ended below, since it was never begun here.
  const bool began = BeginWindowTransaction(self, name) == kOMDone;
  Handle selected = Selection(view);
  ViewBeginDrawing(view);
  // Count is 0 for a nil selection, so drawing and the transaction are still closed in the normal
  // way.
  for (UInt32 i = 0; i < Count(selected); ++i) {
    const ObjectID part = At(selected, i);
    ViewItemSendWithByte(part, kItemLocked, item == kLockItem ? kItemSetFlags : kItemClearFlags);
    OMSendSimpleMsg(part, kItemInvalidateHandles);
  }
  ViewEndDrawing(view);
  if (selected != nullptr) DisposeHandle(selected);
  ViewQueueIdleTask(view);
  if (began) EndWindowTransaction(self);
}

// Does nothing when there is no results browser or it has no window.
void ShowResultsBrowser() {
  const ObjectID browser = nbfloating::ResultsBrowser();
  ObjectID window = 0;
  if (browser == 0 || nbfloating::GrazerGetWindow(browser, &window) != kOMDone || window == 0) return;
  ShowObjectWindow(window);
  SelectObjectWindow(window);
}

void ArrangeMenuCommand(ViewRecord* view, SInt16 item) {
  switch (item) {
    case kDrawingSizeItem: DoDrawingSizeDialog(view); break;
    case kResultsBrowserItem: ShowResultsBrowser(); break;
    case kArrangeDialogItem: DoArrangeItemsDialog(view); break;
    case kGroupItem: GroupSelectedItems(view); break;
    case kUngroupItem: UngroupSelectedItems(view); break;
    case kLockItem:
    case kUnlockItem: LockSelection(view, item); break;
    default:
      // The order items (10 to 13) are passed on by their item number, so renumbering the menu
      // also changes what ViewArrangeSelection receives. Other items are ignored.
      if (item >= kFirstOrderItem && item <= kLastOrderItem) (void)ViewArrangeSelection(view->viewObject, item);
      break;
  }
}

/* Menu 8: the data commands need a data set. */
void UpdateDataMenu() {
  MenuHandle data = GetMenuHandle(kDataMenuID);
  if (data == nullptr) return;
  // The menu starts fully enabled and the exceptions are then turned off, so items disabled by an
  // earlier call come back once a data set exists.
  EnableWholeMenu(kDataMenuID);
  for (SInt16 item : {1, 2, 14}) DisableItem(data, item);
  UInt32 count = 0;
  Handle list = nullptr;
  AllObjectsOfClass(kTDataSetClass, &count, &list);
  // Only the count matters here; the list that comes with it still has to be disposed.
  if (list != nullptr) DisposeHandle(list);
  if (count > 0) return;
  for (SInt16 item : {4, 5, 6, 7, 8, 10, 11, 13}) DisableItem(data, item);
}

}  // namespace

extern "C" {

// Edit commands leave at once for ViewEditCommand, without the transaction and menu updates below.
// The rest run through the switch, after which the menus or the palette are brought up to date
// with the new state.
OMStatus ViewMenuCommand(ViewRecord* view, SInt16 menu, SInt16 item, UInt8 modifier) {
  if (view == nullptr || view->signature != kViewSignature) return kOMNotHandled;
  if (menu == kEditMenuID) return ViewEditCommand(view, item);
  const ObjectID self = view->viewObject;
  bool began = false;
  // While the selected item is being edited the style goes to that item, so the transaction
  // already open is left running. Otherwise it is ended first and the style command gets a step of
  // its own.
  if (IsStyleMenu(menu) && !EditingSelectedItem(view)) {
    EndWindowTransaction(self);
    Str255 name;
    GetIndString(name, kTransactionNames, kStyleStepName);
    began = BeginWindowTransaction(self, name) == kOMDone;
  }
  switch (menu) {
    case kTextMenuID: TextMenuCommand(view, item); break;
    case kViewArrangeMenu: ArrangeMenuCommand(view, item); break;
    case kFontMenuID: FontMenuCommand(view, item); break;
    case kSizeMenuID: SizeMenuCommand(view, item); break;
    case kFaceMenuID: ViewApplyStyleCommand(view, kStyleAreaFace, item, false); break;
    case kColourMenuID: ColourMenuCommand(view, item, modifier != 0); break;
    case kSymbolMenuID: ViewApplyStyleCommand(view, kStyleAreaSymbol, item, false); break;
    case kLineWidthMenuID: LineWidthCommand(view, item); break;
    case kBorderWidthMenuID: ViewApplyStyleCommand(view, kStyleAreaBorderWidth, item, false); break;
    case kLineEndsMenuID: ViewApplyStyleCommand(view, kStyleAreaLineEnds, item, false); break;
    case kFillPatternMenuID: ViewApplyStyleCommand(view, kStyleAreaFillPattern, item, false); break;
    case kPenPatternMenuID: ViewApplyStyleCommand(view, kStyleAreaPenPattern, item, false); break;
    case kArrangeCommandsMenuID:
      if (item >= 1 && item <= 7) DoArrangeCommand(view, item);
      break;
    // This return skips EndWindowTransaction. No transaction is left open by it, because every
    // style menu has a case above and `began` is therefore false here.
    default: return kOMNotHandled;
  }
  if (began) EndWindowTransaction(self);
  ViewUpdateArrangeMenu(view);
  ViewUpdateEditMenu(view);
  // The text, font, size and face menus (5, 10 to 12) have their ticks and enabling refreshed; the
  // other style menus (13 to 19) redraw the palette's tools instead.
  if (menu == kTextMenuID || (menu >= kFontMenuID && menu <= kFaceMenuID)) {
    ViewUpdateStyleMenus(view);
  } else if (IsStyleMenu(menu)) {
    nbfloating::DrawPaletteRedrawTools(view);
  }
  return kOMDone;
}

// Sets the Edit items from the selection, the view's item count and the clipboard. It is called
// after each handled command outside the Edit menu as well as when the menus are adjusted, so it
// must set both the enabled and the disabled state.
void ViewUpdateEditMenu(ViewRecord* view) {
  MenuHandle edit = GetMenuHandle(kEditMenuID);
  if (edit == nullptr || view == nullptr) return;
  const ObjectID self = view->viewObject;
  UpdateUndoMenuItem(self);
  Handle selected = Selection(view);
  const UInt32 n = Count(selected);
  if (n == 0) {
    for (SInt16 item : {kViewEditCut, kViewEditCopy, kViewEditClear, kViewEditDuplicate, kViewEditShowSelection})
      DisableItem(edit, item);
  } else {
    /* A single item that takes the Edit commands itself has set them. */
    if (!(n == 1 && ViewItemUpdateEditMenu(At(selected, 0)) != 0)) {
      // One locked item among several is enough to disable Cut and Clear; Copy and Duplicate stay
      // enabled, as they leave the originals in place.
      const bool locked = AnyLocked(selected);
      SetEnabled(edit, kViewEditCut, !locked);
      SetEnabled(edit, kViewEditClear, !locked);
      EnableItem(edit, kViewEditCopy);
      EnableItem(edit, kViewEditDuplicate);
    }
    EnableItem(edit, kViewEditShowSelection);
  }
  if (selected != nullptr) DisposeHandle(selected);
  // These two do not depend on the selection: Select All needs an item in the view, and Paste
  // needs data on the clipboard.
  SetEnabled(edit, kViewEditSelectAll, ViewGetItemCount(self) > 0);
  SetEnabled(edit, kViewEditPaste, AppClipboardHasData() != 0);
  /* The single-selection mode is switched from here, so it stays enabled. */
  EnableItem(edit, kViewEditSingleSelection);
  CheckItem(edit, kViewEditSingleSelection, ViewGetSingleSelectionMode(view));
  InvalMenuBar(kFalse);
}

// Two masks are used: someHave enables an item when part of the selection has the attribute, while
// `present` allows a tick or mark only for a value common to the selection.
void ViewUpdateStyleMenus(ViewRecord* view) {
  MenuHandle text = GetMenuHandle(kTextMenuID);
  if (text == nullptr || view == nullptr) return;
  ItemStyleAttributes s{};
  ViewStyleFieldMask(view, &s);
  Handle selected = Selection(view);
  const bool locked = AnyLocked(selected);
  // The first item's id is read before the list is disposed, for the rotation test further down.
  const ObjectID first = Count(selected) > 0 ? At(selected, 0) : 0;
  if (selected != nullptr) DisposeHandle(selected);
  // One locked item disables the whole text menu; the items and ticks inside keep their earlier
  // state until the next call with nothing locked.
  if (locked) {
    DisableItem(text, 0);
    return;
  }
  EnableItem(text, 0);
  const UInt16 any = s.someHave;
  SetEnabled(text, kFontItem, (any & kStyleFont) != 0);
  SetEnabled(text, kFaceItem, (any & kStyleFace) != 0);
  SetEnabled(text, kSizeItem, (any & kStyleSize) != 0);
  SetEnabled(text, kFontDialogItem, (any & (kStyleFont | kStyleFace | kStyleSize)) != 0);
  for (SInt16 item = kLeftItem; item <= kRightItem; ++item) SetEnabled(text, item, (any & kStyleJustification) != 0);
  // Rotation is offered only when the style mask has it and the first selected item is not being
  // edited.
  const bool rotates = (s.present & kStyleRotateBy) != 0 && !(first != 0 && ViewItemQuery532(first) != 0);
  SetEnabled(text, kRotateLeftItem, rotates);
  SetEnabled(text, kRotateRightItem, rotates);
  if (s.present & (kStyleFont | kStyleSize)) {
    constexpr SInt16 kMixedFace = 255;
    // Attributes without a common value are passed as -1 for the font, 0 for the size and 255 for
    // the face. A selection in one font with mixed sizes gives that font and size 0.
    MarkFontMenu((s.present & kStyleFont) ? s.font : SInt16(-1), (s.present & kStyleSize) ? s.size : SInt16(0),
                 (s.present & kStyleFace) ? SInt16(s.face) : kMixedFace);
  }
  // Without a common justification all three ticks are cleared.
  const bool justified = (s.present & kStyleJustification) != 0;
  CheckItem(text, kLeftItem, justified && s.justification == 0);
  CheckItem(text, kCentreItem, justified && s.justification == 1);
  CheckItem(text, kRightItem, justified && s.justification == -1);
}

// Each menu is enabled as a whole before its items are set. The order matters for the text menu:
// ViewUpdateStyleMenus may disable it again for a locked selection, and enabling it afterwards
// would undo that.
void ViewAdjustMenus(ViewRecord* view) {
  if (view == nullptr) return;
  if (MenuHandle file = GetMenuHandle(kFileMenuID)) {
    Str255 title = {0};
    // With no port the title stays an empty string, and the Close text is still set.
    if (view->port != nullptr) GetWTitle(view->port, title);
    SetMenuItemFromList(file, kFileCloseItem, kWindowTexts, kCloseText, title);
    EnableItem(file, 0);
    for (SInt16 item : kFileAlwaysItems) EnableItem(file, item);
    SetEnabled(file, kFileSaveItem, view->menuFlag == 0);
  }
  if (MenuHandle edit = GetMenuHandle(kEditMenuID)) {
    EnableItem(edit, 0);
    SetMenuItemFromList(edit, kEditSelectAllItem, kEditTexts, kSelectAllText, nullptr);
    EnableItem(edit, kEditClipboardItem);
    for (SInt16 item : kEditDisabledItems) DisableItem(edit, item);
  }
  ViewUpdateEditMenu(view);
  if (MenuHandle text = GetMenuHandle(kTextMenuID)) EnableItem(text, 0);
  ViewUpdateStyleMenus(view);
  ViewUpdateArrangeMenu(view);
  if (MenuHandle views = GetMenuHandle(kViewMenuID)) EnableItem(views, 0);
  UpdateDataMenu();
  UpdateViewMenuTexts(view);
  EnableWholeMenu(kWindowsMenuID);
  CheckWindowsMenuItems();
  InvalMenuBar(kFalse);
}

// Handles two messages: kWinAdjustMenus sets up the menus, and any other code is read as a menu
// command, so only messages with MenuCommandMessage arguments may be routed here. A target that is
// not a view goes to the parent class.
OMStatus ViewMenuMessage(OMMessage* message) {
  ViewRecord* view = GetViewPtrFromId(message->target);
  if (view == nullptr) return OMInheritMessage(message);
  if (message->code == kWinAdjustMenus) {
    ViewAdjustMenus(view);
    return kOMDone;
  }
  const auto& m = OMArgs<MenuCommandMessage>(message);
  const OMStatus status = ViewMenuCommand(view, m.menu, m.item, m.command);
  // Commands of menus the view does not handle pass to the parent class. An Edit command does not:
  // its status is returned as it is, even when it is kOMNotHandled.
  if (status == kOMNotHandled && m.menu != kEditMenuID) return OMInheritMessage(message);
  return status;
}

}  // extern "C"
