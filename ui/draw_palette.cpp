/*
** TDrawPalette: the floating tool window of the view windows, its clicks,
** pop-ups, balloons and showing, and the palette menu's definition.
**
** The palette acts on the front non-floating window only when that window
** is a view; otherwise it draws itself inactive and ignores clicks. The
** tool, the toggle and the style it shows belong to that view. A style
** chosen from a pop-up is applied inside one window transaction of its
** own, so that one Undo takes it back.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "browsers.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "hints.h"
#include "modifier_keys.h"
#include "om_classes.h"
#include "om_messages.h"
#include "ui/ui_classes.h"
#include "view_set.h"
#include "platform/cursors/cursors.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/process/process.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/system/gestalt.h"
#include "ui/draw_palette_internal.h"
#include "view_set.h"
#include "view_text.h"
#include "window_class.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace {

using nbpalette::PaletteLook;

constexpr SInt16 kToolIcons = 144;
constexpr SInt16 kBalloons = 1102;
constexpr SInt16 kPartNames = 20411;
constexpr SInt16 kTitleList = 613;
constexpr SInt16 kTitleItem = 5;
constexpr SInt16 kStyleTransactionList = 1116;
constexpr SInt16 kStyleTransactionItem = 6;
constexpr SInt16 kFloatingKind = 2048;
/* The palette opens left of where the Variables browser opens (150 wide,
   30 from the client area's right), so that a click meant for a tool
   never lands on the browser's buttons or the browser on the tools. */
constexpr SInt16 kRightGap = 30 + 150 + 8;
constexpr SInt16 kTopGap = 40;
constexpr SInt16 kBringToFrontItem = 11;
constexpr SInt16 kSendToBackItem = 13;
constexpr SInt16 kTearOffMargin = 15;
constexpr OMStatus kNotForPalette = 6;
// FindPart stores this in referenceKind when it has filled in the caller's frame for a matching
// name.
constexpr SInt32 kPartFound = 2;
constexpr SInt32 kFlashTicks = 3;

// The one palette record, shared by the class, its window and the palette menu. It is nil until
// ClassInitialise has allocated it, and it outlives the window: disposing the object closes the
// window but keeps the record.
DrawPaletteRecord* gPalette = nullptr;

// The window is a member of the record, so a non-nil result says that the record exists, not that
// a window has been opened in it.
WindowPtr WindowOf(DrawPaletteRecord* p) { return p == nullptr ? nullptr : reinterpret_cast<WindowPtr>(&p->window); }

/* The view of the front non-floating window, nil when that is no view. */
ViewRecord* FrontView() {
  WindowPtr front = WLFrontNonFloatingWindow();
  if (front == nullptr) return nullptr;
  const ObjectID object = GetWindowObjectID(front);
  // The ID has to be non-zero and valid before its class is looked up, and the class has to be a
  // view set before the ID may be turned into a view pointer.
  if (object == 0 || !OMValidObjectID(object) || !OMIsSubclass(OMGetObjectClass(object), kTViewSetClass)) return nullptr;
  return GetViewPtrFromId(object);
}

PaletteLook LookFor(ViewRecord* view, bool highlighted) {
  // Without a view the look stays zeroed: inactive, toggle off, and a style with no field bits
  // set, so that no sample has a value to show.
  PaletteLook look{};
  look.active = view != nullptr;
  look.highlighted = highlighted;
  if (view != nullptr) {
    const ViewToolState* tools = ViewToolsOf(view);
    look.tool = tools->tool;
    look.toggleOn = tools->resizeFromCentre != 0;
    ViewStyleFieldMask(view, &look.style);
  }
  return look;
}

/* Runs `draw` in the palette window's port at origin 0, 0, clipped to the
   port, with the port restored afterwards. */
template <typename Draw>
void InPalette(Draw draw) {
  WindowPtr w = WindowOf(gPalette);
  if (w == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w);
  // With the origin at 0, 0 the layout's rectangles are the window's local coordinates, which the
  // drawing, the mouse tracking and GlobalRect rely on. The origin is set before the clip because
  // it also moves portRect.
  SetOrigin(0, 0);
  ClipRect(&w->portRect);
  draw();
  SetPort(saved);
}

Rect GlobalRect(Rect r) {
  // LocalToGlobal converts through the current port, so this has to run inside InPalette; under
  // another port the result would be offset by that window's position.
  Point a{r.top, r.left}, b{r.bottom, r.right};
  LocalToGlobal(&a);
  LocalToGlobal(&b);
  return Rect{a.v, a.h, b.v, b.h};
}

/* ---- Class and window ---- */

SInt16 ToolIconCount() {
  Handle icons = GetResource('SICN', kToolIcons);
  // A small icon is 16 by 16 pixels at one bit each, 32 bytes, so a resource of 384 bytes holds 12
  // icons. A missing resource counts as 0, which the layout treats as one row.
  return icons == nullptr ? 0 : SInt16(GetHandleSize(icons) / 32);
}

/* The palette menu: its items name the parts (cells 0-11, areas 12-21). */
void MakePaletteMenu() {
  // Both ClassInitialise and Create call this, so an existing menu is left as it is rather than
  // built twice.
  if (GetMenuHandle(kPaletteMenuID) != nullptr) return;
  MenuHandle menu = NewMenu(kPaletteMenuID, reinterpret_cast<const unsigned char*>("\0"));
  if (menu == nullptr) return;
  for (SInt16 k = 1; k <= kPaletteParts; ++k) {
    Str255 name;
    GetIndString(name, kPartNames, k);
    // An empty name becomes a single space, so that the item still exists and item k keeps
    // standing for part k - 1. The inner assignment sets the length byte to 1 and yields the index
    // of the one character.
    if (name[0] == 0) name[name[0] = 1] = ' ';
    AppendMenu(menu, name);
    // AppendMenu gives special meaning to some characters in the text, so the name is set again
    // literally.
    SetMenuItemText(menu, k, name);
  }
  SetMenuDefinition(menu, kPaletteMenuDefinition);
  // hierMenu puts the menu among the submenus instead of in the menu bar; once inserted,
  // GetMenuHandle can find it.
  InsertMenu(menu, hierMenu);
}

OMStatus ClassInitialise(OMClassInitMessage& m) {
  m.hasClassData = 1;
  // A repeated class initialisation keeps the existing record, and with it the window and the last
  // menu item.
  if (gPalette == nullptr) {
    auto* record = reinterpret_cast<DrawPaletteRecord*>(NewPtrClear(sizeof(DrawPaletteRecord)));
    if (record == nullptr) return memFullErr;
    // The layout is needed before there is a window, since the palette menu takes its size and its
    // drawing from it.
    DrawPaletteComputeLayout(ToolIconCount(), &record->layout);
    // The palette starts as if closed by the user, so FollowFront does not bring it up until Show
    // has cleared the flag.
    record->closedByUser = 1;
    gPalette = record;
  }
  // The menu procedure is registered before MakePaletteMenu attaches the definition with the same
  // ID to the menu.
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kPaletteMenuDefinition,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(DrawPaletteMenuProc)));
  /* The style pop-ups of the palette's areas are the view's menus and
     the colour and line menus. */
  RegisterViewPopupMenus();
  RegisterCustomMenuDefinitions();
  MakePaletteMenu();
  m.classData = reinterpret_cast<uintptr_t>(gPalette);
  return kOMDone;
}

OMStatus Create(OMCreateMessage& m) {
  if (gPalette == nullptr) return memFullErr;
  MakePaletteMenu();
  if (MenuHandle menu = GetMenuHandle(kPaletteMenuID)) CalcMenuSize(menu);
  Str255 title;
  GetIndString(title, kTitleList, kTitleItem);
  SysEnvRec world{};
  const OSErr env = SysEnvirons(1, &world);
  if (env != noErr) return env;
  /* The program's resource file may open after the classes are installed,
     so the icons are counted again for the window. */
  DrawPaletteComputeLayout(ToolIconCount(), &gPalette->layout);
  Rect bounds = gPalette->layout.content;
  ComputeDefaultWindowRect();
  const Rect client = DefaultWindowRect();
  // The content starts at 0, 0 and is kPaletteWidth wide, so this puts its right edge 188 from the
  // client area's right. With client.right at 1000 the palette ends at 812, 40 below the client
  // area's top.
  OffsetRect(&bounds, SInt16(client.right - kPaletteWidth - kRightGap), SInt16(client.top + kTopGap));
  WindowPtr window = nullptr;
  // The window is built in the record's own storage, which is what lets WindowOf find it, and it
  // is given the object's ID as its last argument.
  const SInt16 made = WLNewWindow(&window, &gPalette->window, &bounds, title, kFalse, kFloatingKind, kWLInFront,
                                  kTrue, SInt32(m.header.target));
  if (made != noErr) return made;
  // A nil window is treated as a failure even when the call reported no error.
  if (window == nullptr) return memFullErr;
  gPalette->spare = 0;
  gPalette->closedByUser = 1;
  m.data = reinterpret_cast<Handle>(gPalette);
  return kOMDone;
}

OMStatus Update() {
  WindowPtr w = WindowOf(gPalette);
  if (w == nullptr) return kOMDone;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w);
  // Drawing between BeginUpdate and EndUpdate is limited to the part that needs it, and the pair
  // clears the update region; without it the window would go on asking for updates.
  BeginUpdate(w);
  SetOrigin(0, 0);
  const bool highlighted = gPalette->window.hilited != 0;
  nbpalette::DrawPalette(gPalette->layout, LookFor(FrontView(), highlighted));
  EndUpdate(w);
  SetPort(saved);
  return kOMDone;
}

/* ---- Clicks ---- */

bool DrawCellLook(SInt16 cell, bool pressed) {
  // Draws into the current port, so callers wrap it in InPalette. The toggle state comes from the
  // front view, not from an argument. The pressed state is handed back so that TrackCell can keep
  // what it has just drawn.
  const ViewToolState* tools = ViewToolsOf(FrontView());
  nbpalette::DrawCell(gPalette->layout, cell, pressed, tools != nullptr && tools->resizeFromCentre != 0);
  return pressed;
}

/* The cell chosen by a click at `start` (tracked while the button is
   down), or kPaletteNoPart. */
SInt16 TrackCell(ViewRecord* view, Point start) {
  const SInt16 cell = DrawPalettePartAt(&gPalette->layout, start);
  if (cell < 0 || cell >= kPaletteCells) return kPaletteNoPart;
  const SInt16 current = ViewToolsOf(view)->tool;
  // Cells up to kToolSpline choose a tool and behave like radio buttons; the remaining cells are
  // commands that spring back.
  const bool toolCell = cell <= kToolSpline;
  // The current tool is raised before the clicked cell is pressed, so that two tools do not look
  // chosen at once. If both are the same cell it simply goes down again.
  if (toolCell) DrawCellLook(current, false);
  const Rect r = gPalette->layout.parts[cell];
  bool pressed = DrawCellLook(cell, true);
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    // The cell is redrawn only when the mouse crosses its edge, which avoids flicker while the
    // button is held.
    if (PtInRect(mouse, &r) != pressed) pressed = DrawCellLook(cell, !pressed);
  }
  Point release;
  GetMouse(&release);
  // The position at release decides, not the last one seen in the loop, as the mouse may have
  // moved in between.
  const bool chosen = PtInRect(release, &r);
  // A chosen tool cell is left pressed, because SelectTool is about to make it the current tool.
  if (!chosen || !toolCell) DrawCellLook(cell, false);
  return chosen ? cell : SInt16(kPaletteNoPart);
}

void EndTextEditing(ViewRecord* view, ObjectID* remembered) {
  // Ends the text editing of a single selected item and then deselects everything. With several
  // items or none selected no item is asked, but the deselection still takes place.
  const ObjectID single = ViewGetSelectionCount(view->viewObject) == 1 ? ViewGetSelectedItem(view->viewObject) : 0;
  if (single != 0) {
    ItemByteMessage editing{};
    editing.header.target = single;
    editing.header.code = kItemIsEditingText;
    if (OMSendMessage(&editing.header) == kOMDone && editing.value != 0) {
      ItemByteMessage accepts{};
      accepts.header.target = single;
      accepts.header.code = kItemEditHasText;
      // The item is reported only when it answers that its edit has text. Otherwise `remembered`
      // is not touched, so the caller sets it to 0 beforehand; nil means that the caller does not
      // want to know.
      if (remembered != nullptr && OMSendMessage(&accepts.header) == kOMDone && accepts.value != 0) *remembered = single;
      OMSendSimpleMsg(single, kItemHideForText);
    }
  }
  OMSendSimpleMsg(view->viewObject, kViewDeselectAll);
}

void SelectTool(ViewRecord* view, SInt16 tool, bool doubleClick) {
  ViewToolState* tools = ViewToolsOf(view);
  if (tools == nullptr || tool < kToolArrow || tool > kToolSpline) return;
  const SInt16 t = tools->tool;
  // The first click of a double click on the arrow has already made it the tool, so the second
  // finds the arrow in t and flips single selection mode.
  if (t == kToolArrow && doubleClick) ViewSetSingleSelectionMode(view, !ViewGetSingleSelectionMode(view));
  // Leaving the text tool ends its editing. On the way to the arrow the item that was edited is
  // selected again, after EndTextEditing has deselected everything; other tools leave the view
  // without a selection.
  if (t == kToolText) {
    ViewBeginDrawing(view);
    ObjectID remembered = 0;
    EndTextEditing(view, &remembered);
    if (remembered != 0 && tool == kToolArrow) OMSendSimpleMsg(remembered, kItemSelect);
    ViewEndDrawing(view);
  }
  // The style shown belongs to the selection or the tool, so a change of tool makes it out of
  // date.
  if (tool != t) view->selectionStyleStale = 1;
  // The state is fetched again because the messages above have run item and view code since it was
  // first taken.
  tools = ViewToolsOf(view);
  tools->previousTool = t;
  tools->tool = tool;
  // A drawing tool starts with nothing selected, whichever tool was in use before.
  if (tool != kToolArrow) {
    ViewBeginDrawing(view);
    EndTextEditing(view, nullptr);
    ViewEndDrawing(view);
  }
  if (view->selectionStyleStale != 0) DrawPaletteRedrawTools(view);
}

/* The pop-up menu of each style area, by the application's menu slots. */
SInt16 MenuSlotOf(SInt16 area) {
  // One slot for each area from kPaletteArrange on, in the order of the part numbers: area 12
  // gives 20, area 13 gives 18, and the last three areas share 13. A new area needs its entry at
  // the same position, and anything outside the range gives 0.
  static constexpr SInt16 kSlots[] = {20, 18, 19, 16, 17, 14, 15, 13, 13, 13};
  return area >= kPaletteArrange && area < kPaletteParts ? kSlots[area - kPaletteArrange] : 0;
}

void PopUpArea(ViewRecord* view, SInt16 area) {
  ItemStyleAttributes style{};
  ViewStyleFieldMask(view, &style);
  // The arrange menu does not depend on a style field, so it opens in any case, with its texts
  // brought up to date first. The other areas open only when their bit is in style.present.
  if (area == kPaletteArrange) {
    UpdateViewMenuTexts(view);
  } else if ((style.present & DrawPaletteFieldBit(area)) == 0) {
    return;
  }
  MenuHandle menu = GetMenuHandle(MenuSlotOf(area));
  if (menu == nullptr) return;
  const Rect r = gPalette->layout.parts[area];
  // The menu opens level with the top of the area, at the palette's right edge, so that it does
  // not cover the tools.
  const SInt32 chosen = PopUpMenuAtRect(menu, 0, Point{r.top, gPalette->layout.content.right}, &r);
  // The Command key is read as soon as the menu closes, since ViewApplyStyleCommand takes it as an
  // argument and the user may let go of it.
  const bool command = IsCommandKeyDown();
  const SInt16 item = SInt16(chosen & 0xFFFF);
  if (chosen == 0 || item <= 0) return;
  // Part number plus one, the same numbering as the palette menu's items, so
  // DrawPaletteLastMenuItem answers alike for both ways of choosing.
  gPalette->lastMenuItem = SInt16(area + 1);
  if (area == kPaletteArrange) {
    DoArrangeCommand(view, item);
    return;
  }
  const ObjectID single = ViewGetSelectionCount(view->viewObject) == 1 ? ViewGetSelectedItem(view->viewObject) : 0;
  ItemByteMessage editing{};
  editing.header.target = single;
  editing.header.code = kItemIsEditingText;
  // The item is asked only when exactly one is selected; with single at 0 no message is sent.
  const bool editingText = single != 0 && OMSendMessage(&editing.header) == kOMDone && editing.value != 0;
  bool opened = false;
  // While an item's text is being edited the style is applied without a transaction of its own.
  // Otherwise a transaction still open on the window is ended first, so that it does not take in
  // the style change.
  if (!editingText) {
    EndWindowTransaction(view->viewObject);
    Str255 name;
    GetIndString(name, kStyleTransactionList, kStyleTransactionItem);
    opened = BeginWindowTransaction(view->viewObject, name) == kOMDone;
  }
  ViewApplyStyleCommand(view, area, item, command);
  // Ends only the transaction begun here; if beginning it failed, the style has still been applied
  // but there is nothing to end.
  if (opened) EndWindowTransaction(view->viewObject);
}

OMStatus Click(WinEventMessage& m) {
  ViewRecord* view = FrontView();
  const auto* context = static_cast<const EventContext*>(m.context);
  if (view == nullptr || gPalette == nullptr || context == nullptr) return kOMDone;
  const Point point = context->local;
  SInt16 cell = kPaletteNoPart;
  InPalette([&] {
    // The top of the arrange row separates the cells from the areas. Cells are tracked until the
    // button is released and acted on afterwards, outside the palette's port; areas open their
    // pop-up at once.
    if (point.v < gPalette->layout.parts[kPaletteArrange].top) {
      nbpalette::UsePaletteFont(true);
      cell = TrackCell(view, point);
    }
  });
  if (point.v >= gPalette->layout.parts[kPaletteArrange].top) {
    const SInt16 area = DrawPalettePartAt(&gPalette->layout, point);
    if (area >= kPaletteArrange) InPalette([&] { PopUpArea(view, area); });
    return kOMDone;
  }
  // The cells after the tools: 9 brings the selection to the front, 10 sends it to the back, 11
  // flips resizing from the centre. A click released outside its cell arrives as kPaletteNoPart
  // and does nothing.
  if (cell == 9) {
    ViewArrangeSelection(view->viewObject, kBringToFrontItem);
  } else if (cell == 10) {
    ViewArrangeSelection(view->viewObject, kSendToBackItem);
  } else if (cell == 11) {
    ViewToolState* tools = ViewToolsOf(view);
    tools->resizeFromCentre = tools->resizeFromCentre != 0 ? 0 : 1;
    InPalette([&] {
      nbpalette::UsePaletteFont(true);
      // TrackCell drew the cell with the old state, so it is drawn once more to show the icon of
      // the new one.
      DrawCellLook(11, false);
    });
  } else if (cell >= kToolArrow && cell <= kToolSpline) {
    // SelectTool draws in the view, so the port is saved around it and the caller finds its own
    // port again.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SelectTool(view, cell, context->doubleClick != 0);
    SetPort(saved);
  }
  return kOMDone;
}

/* ---- Balloons, part names, showing ---- */

OMStatus Balloon(WinEventMessage& m) {
  const auto* context = static_cast<const EventContext*>(m.context);
  if (gPalette == nullptr || context == nullptr) return kOMDone;
  const SInt16 part = DrawPalettePartAt(&gPalette->layout, context->local);
  if (part < 0) return kOMDone;
  Rect global{};
  // The conversion needs the palette's port; the balloon itself is shown after the port has been
  // restored.
  InPalette([&] { global = GlobalRect(gPalette->layout.parts[part]); });
  const Point tip{SInt16((global.top + global.bottom) / 2), SInt16((global.left + global.right) / 2)};
  // Balloon texts are numbered from 1, so part 0 uses string 1. The tip is the centre of the part.
  DisplayBalloonHintFromRes(kBalloons, SInt16(part + 1), &global, tip);
  return kOMDone;
}

OMStatus FindPart(OMObjectPathMessage& m) {
  MenuHandle menu = GetMenuHandle(kPaletteMenuID);
  if (menu == nullptr || gPalette == nullptr || m.path == nullptr || m.remaining < 0) return kOMDone;
  // Item k stands for parts[k - 1], so the loop must not run past the layout's parts even if the
  // menu has more items.
  const SInt16 items = std::min<SInt16>(CountMItems(menu), kPaletteParts);
  for (SInt16 k = 1; k <= items; ++k) {
    Str255 name;
    GetMenuItemText(menu, k, name);
    // Compares the remaining path text with the Pascal string's characters, whose count is in
    // name[0]; 0 means equal. The first match wins, and without one the message is left unchanged.
    if (IntlMagIDStringIgnoringCase(m.path, name + 1, m.remaining, name[0]) != 0) continue;
    if (m.frame != nullptr) {
      InPalette([&] { *m.frame = GlobalRect(gPalette->layout.parts[k - 1]); });
      m.referenceKind = kPartFound;
    }
    return kOMDone;
  }
  return kOMDone;
}

OMStatus FollowFront(ItemIdsMessage& m) {
  WindowPtr w = WindowOf(gPalette);
  if (w == nullptr) return kOMDone;
  const ObjectID object = m.first;
  WindowPtr front = WLFrontNonFloatingWindow();
  // The object named in the message has to be a view with a view record and also own the front
  // non-floating window, so a message about a window that is no longer in front does not show the
  // palette.
  const bool view = object != 0 && OMValidObjectID(object) && OMIsSubclass(OMGetObjectClass(object), kTViewSetClass) &&
                    GetViewPtrFromId(object) != nullptr && front != nullptr && GetWindowObjectID(front) == object;
  // Hiding here leaves closedByUser alone. A palette that was open therefore returns with the next
  // view window, while one closed by its close box stays hidden.
  if (view && gPalette->closedByUser == 0) {
    WLShowWindow(w);
  } else if (!view) {
    WLHideWindow(w);
  }
  return kOMDone;
}

OMStatus CloseBox(OMMessage* message) {
  // The close box hides the window instead of disposing of it, so Show can bring the same palette
  // back.
  HideObjectWindow(message->target);
  if (gPalette != nullptr) gPalette->closedByUser = 1;
  OMArgs<WinCloseMessage>(message).cancelled = 0;
  return kOMDone;
}

OMStatus Show(OMMessage* message) {
  // Cleared before the inherited handling shows the window, so that FollowFront may show it again
  // later.
  if (gPalette != nullptr) gPalette->closedByUser = 0;
  return OMInheritMessage(message);
}

/* ---- The palette menu ---- */

void FrameTwice(const Rect& r, SInt16 pen, const Pattern* pattern, SInt32 pause) {
  PenNormal();
  PenSize(pen, pen);
  // Drawing the same frame twice in patXor restores the pixels beneath, so nothing has to be saved
  // or redrawn. The pause between is in ticks of a sixtieth of a second: 3 ticks are about 50 ms.
  PenMode(patXor);
  if (pattern != nullptr) PenPat(pattern);
  FrameRect(&r);
  UInt32 ticks = 0;
  Delay(pause, &ticks);
  FrameRect(&r);
  PenNormal();
}

// Bit 0 of enableFlags stands for the menu as a whole; the higher bits are for single items.
bool MenuEnabled(MenuHandle menu) { return menu != nullptr && ((**menu).enableFlags & 1) != 0; }

SInt16 ChooseInMenu(MenuHandle menu, const Rect& menuRect, Point hit) {
  if (!MenuEnabled(menu)) return 0;
  if (PtInRect(hit, &menuRect)) {
    // The layout starts at 0, 0, so subtracting the menu's corner gives layout coordinates. With
    // the menu at top 100, left 200, a hit at v 130, h 260 becomes 30, 60, which is cell 5 and so
    // item 6.
    const Point local{SInt16(hit.v - menuRect.top), SInt16(hit.h - menuRect.left)};
    SInt16 part = DrawPalettePartAt(&gPalette->layout, local);
    if (part >= kPaletteFillPattern) {
      ItemStyleAttributes style{};
      ViewRecord* view = FrontView();
      if (view != nullptr) ViewStyleFieldMask(view, &style);
      // A style area counts only if the view's style has its field. With no view the style is
      // empty and these areas are all refused; the cells and the arrange row are not tested.
      if ((style.present & DrawPaletteFieldBit(part)) == 0) part = kPaletteNoPart;
    }
    if (part < 0) return 0;
    Rect r = gPalette->layout.parts[part];
    OffsetRect(&r, menuRect.left, menuRect.top);
    InsetRect(&r, 1, 1);
    FrameTwice(r, 2, nullptr, kFlashTicks);
    const SInt16 item = SInt16(part + 1);
    // The procedure is called again and again while the menu is down, so the balloon is replaced
    // only when the item differs from the last one.
    if (item != gPalette->lastMenuItem && HMGetBalloons()) {
      HMRemoveBalloon();
      Point tip{SInt16((r.top + r.bottom) / 2), SInt16(r.right - 4)};
      HMShowMenuBalloon(item, kPaletteMenuID, 0, 0, tip, nullptr, 0, 0, 0);
    }
    return item;
  }
  // Outside the menu the mouse may be tearing the palette off. The hit has to lie in the default
  // window area, less a margin at its top.
  ComputeDefaultWindowRect();
  Rect limit = DefaultWindowRect();
  limit.top = SInt16(limit.top + kTearOffMargin);
  if (!PtInRect(hit, &limit)) return 0;
  const SInt16 width = SInt16(gPalette->layout.content.right - gPalette->layout.content.left);
  const SInt16 height = SInt16(gPalette->layout.content.bottom - gPalette->layout.content.top);
  Rect outline{SInt16(hit.v - height / 2), SInt16(hit.h - width / 2), 0, 0};
  // The outline is centred on the hit but kept below the limit's top. With a height of 288, a hit
  // at v 120 and a limit of 55, the top would be -24, so it becomes 55 and the bottom 343.
  if (outline.top < limit.top) outline.top = limit.top;
  outline.bottom = SInt16(outline.top + height);
  outline.right = SInt16(outline.left + width);
  FrameTwice(outline, 1, &qd.gray, 1);
  // The point is kept in the record because the menu result can only say that a tear-off took
  // place, not where.
  gPalette->tearOffPoint = hit;
  return kPaletteTornOff;
}

}  // namespace

extern "C" {

DrawPaletteRecord* GetDrawPaletteWindow(void) { return gPalette; }

SInt16 DrawPaletteLastMenuItem(void) { return gPalette == nullptr ? 0 : gPalette->lastMenuItem; }

// Redraws the arrange picture, the style rows and the swatches, but not the cells. A hidden
// palette is skipped.
void DrawPaletteRedrawTools(ViewRecord* view) {
  WindowPtr w = WindowOf(gPalette);
  if (w == nullptr || gPalette->window.visible == 0 || view == nullptr) return;
  InPalette([&] {
    nbpalette::UsePaletteFont(true);
    ItemStyleAttributes style{};
    ViewStyleFieldMask(view, &style);
    nbpalette::DrawStyle(gPalette->layout, &style, true);
  });
}

void DrawPaletteSelectTool(ViewRecord* view, SInt16 tool) {
  const ViewToolState* tools = ViewToolsOf(view);
  if (tools == nullptr || gPalette == nullptr) return;
  // A click has its cells redrawn by TrackCell; a tool chosen in another way has them redrawn
  // here. This comes before SelectTool, which overwrites the old tool.
  if (tools->tool != tool && WindowOf(gPalette) != nullptr) {
    const SInt16 old = tools->tool;
    InPalette([&] {
      nbpalette::UsePaletteFont(true);
      DrawCellLook(old, false);
      DrawCellLook(tool, true);
    });
  }
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SelectTool(view, tool, false);
  SetPort(saved);
}

void DrawPaletteMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem) {
  if (menu == nullptr) return;
  switch (message) {
    case mSizeMsg:
      (**menu).menuWidth = gPalette == nullptr ? 0 : SInt16(gPalette->layout.content.right - gPalette->layout.content.left);
      (**menu).menuHeight = gPalette == nullptr ? 0 : SInt16(gPalette->layout.content.bottom - gPalette->layout.content.top);
      break;
    case mDrawMsg: {
      if (gPalette == nullptr || menuRect == nullptr) break;
      PortState state;
      SavePortState(&state);
      // Moves the origin so that the layout's corner falls on the menu's: a menu at left 200, top
      // 100 gets the origin -200, -100. The saved port state undoes this and the clip.
      SetOrigin(SInt16(gPalette->layout.content.left - menuRect->left), SInt16(gPalette->layout.content.top - menuRect->top));
      ClipRect(&gPalette->layout.content);
      // A disabled menu is drawn as if there were no view. The menu has no highlighting of its own
      // to follow, so the current tool is shown pressed whenever there is a view.
      PaletteLook look = LookFor(MenuEnabled(menu) ? FrontView() : nullptr, true);
      nbpalette::DrawPalette(gPalette->layout, look);
      RestorePortState(&state);
      // Forgetting the last item here lets the first item reached after drawing show its balloon.
      gPalette->lastMenuItem = 0;
      break;
    }
    case mChooseMsg: {
      if (gPalette == nullptr || menuRect == nullptr || whichItem == nullptr) break;
      *whichItem = ChooseInMenu(menu, *menuRect, hitPt);
      // Stored after the choice, because ChooseInMenu compares the new item with the previous one.
      gPalette->lastMenuItem = *whichItem;
      break;
    }
    default: break;
  }
}

OMStatus TDrawPalette(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialise(OMArgs<OMClassInitMessage>(message));
    // These messages are answered as done without reaching the inherited handling: the palette has
    // no document, clipboard or printing of its own.
    case kOMClassDispose:
    case kOMFlatten:
    case kOMUnflatten:
    case kOMClassAcknowledge:
    case kOMOpenDocument:
    case kOMSave:
    case kOMSaveAs:
    case kWinWriteByType:
    case kWinRevert:
    case kWinPageSetup:
    case kWinPrint:
    case kWinCut:
    case kWinCopy:
    case kWinPaste:
    case kWinClear:
    case kWinActivate:
    case kWinGrow:
    case kWinAdjustMenus:
    case kWinMenuCommand:
    case kWinKey:
    case kWinResized: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData:
    case kOMClone: return kOMNotHandled;
    case kOMDispose:
      // Only the window is closed. The record stays in gPalette, so a later Create can open a
      // window in it again.
      if (WindowPtr w = WindowOf(gPalette); w != nullptr && message->data != nullptr) WLCloseWindow(w);
      return kOMDone;
    case kOMValidate: OMArgs<OMValidateMessage>(message).valid = 1; return kOMDone;
    case kOMResolvePath: return FindPart(OMArgs<OMObjectPathMessage>(message));
    case kOMRunTask:
    case kOMTaskRemoved:
    case kOMChangeNotice:
    case kGrazerGetListed: return kNotForPalette;
    case kWinClose: return CloseBox(message);
    case kWinUpdate: return Update();
    case kWinClick: return Click(OMArgs<WinEventMessage>(message));
    case kWinAdjustCursor: InitCursor(); return kOMDone;
    case kWinShow: return Show(message);
    case kWinPointHelp: return Balloon(OMArgs<WinEventMessage>(message));
    // Answering 0 keeps the palette out of the Windows menu.
    case kWinListedInWindowsMenu: OMArgs<WinByteMessage>(message).answer = 0; return kOMDone;
    case kPaletteFollowFront: return FollowFront(OMArgs<ItemIdsMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
