/*
** The menu list and its tracking (see menus.h).
**
** The bar is drawn across the top of the screen, kMenuBarHeight pixels high,
** each time the Window Manager composes the screen, together with a menu
** that is pulled down or popped up; the menus' own pixels come from their
** MDEFs, called with the Window Manager port current. Tracking loops turn
** on WaitMouseUp like the Window Manager's, so a scripted drag through a
** menu is seen one mouse position at a time and ends on its mouse-up.
**
** Command codes: the frame's native menus name an item by (slot << 8) +
** item - 1. Its tool bar codes are fixed numbers built on that rule, so the
** slots are handed out in a fixed order (the bar's menus after the first,
** in bar order, each followed by the hierarchical menus its items open)
** and a freed slot is given to the next menu that needs one.
*/
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/display/display.h"
#include "platform/events/events_internal.h"
#include "platform/menus/menus_internal.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"

namespace nbmenu {

MenuList gMenus;

namespace {

constexpr SInt16 kBarLeft = 10;
constexpr SInt16 kTitlePadding = 8;
constexpr UInt16 kQuitCommand = 0xFFFF;
constexpr UInt16 kFirstSlot = 1;
constexpr SInt16 kMaxSlot = 0xEF; /* codes at 0xF000 and above are the system's */
const RGBColor kBlack = {0, 0, 0};
const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kGray = {0x8080, 0x8080, 0x8080};

SInt32 gBarDraws = 0;
/* slots[s] = the menu id holding slot s (0 = free). */
std::vector<SInt16> gSlots(1, 0);

SInt16 IdOf(MenuHandle m) { return (m && *m) ? (*m)->menuID : 0; }

std::string TitleOf(MenuHandle m) {
  return std::string(reinterpret_cast<const char*>((*m)->menuData + 1), (*m)->menuData[0]);
}

/* Title rectangles of the bar, in bar order. */
std::vector<Rect> TitleRects() {
  std::vector<Rect> rects;
  SInt16 x = kBarLeft;
  for (MenuHandle m : gMenus.bar) {
    std::string title = TitleOf(m);
    SInt16 w = qd.thePort ? TextWidth(title.data(), 0, SInt16(title.size()))
                          : SInt16(title.size() * 7);
    Rect r = {0, x, kMenuBarHeight, SInt16(x + w + 2 * kTitlePadding)};
    rects.push_back(r);
    x = r.right;
  }
  return rects;
}

/* Calls `f` with the Window Manager port current and its state restored. */
template <typename F>
void InWMPort(F f) {
  GrafPtr saved = nullptr, wm = nullptr;
  GetPort(&saved);
  GetWMgrPort(&wm);
  if (wm != nullptr) SetPort(wm);
  f();
  if (saved != nullptr) SetPort(saved);
}

void DrawBar() {
  GrafPtr port = qd.thePort;
  Rect bar = {0, port->portRect.left, kMenuBarHeight, port->portRect.right};
  RGBForeColor(&kWhite);
  PaintRect(&bar);
  RGBForeColor(&kBlack);
  MoveTo(bar.left, SInt16(bar.bottom - 1));
  LineTo(SInt16(bar.right - 1), SInt16(bar.bottom - 1));
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 base = SInt16((kMenuBarHeight - 1 - fi.ascent - fi.descent) / 2 + fi.ascent);
  std::vector<Rect> rects = TitleRects();
  for (size_t i = 0; i < gMenus.bar.size(); ++i) {
    MenuHandle m = gMenus.bar[i];
    std::string title = TitleOf(m);
    RGBForeColor(((*m)->enableFlags & 1) ? &kBlack : &kGray);
    MoveTo(SInt16(rects[i].left + kTitlePadding), base);
    DrawText(title.data(), 0, SInt16(title.size()));
    RGBForeColor(&kBlack);
    if (IdOf(m) == gMenus.hilited) {
      Rect r = rects[i];
      r.bottom = SInt16(r.bottom - 1);
      InvertRect(&r);
    }
  }
}

/* A menu's frame: a one-pixel border and a one-pixel shadow, outside its
   rectangle, as the classic Menu Manager drew it around the MDEF's area. */
void DrawMenuFrame(const Rect& r) {
  Rect border = r;
  InsetRect(&border, -1, -1);
  RGBForeColor(&kBlack);
  FrameRect(&border);
  MoveTo(SInt16(border.left + 1), border.bottom);
  LineTo(border.right, border.bottom);
  LineTo(border.right, SInt16(border.top + 1));
}

void Overlay() {
  if (PlatformMenuBarHeight() > 0) DrawBar();
  if (gMenus.open != nullptr) {
    DrawMenuFrame(gMenus.openRect);
    Rect r = gMenus.openRect;
    SInt16 none = 0;
    DefinitionOf(gMenus.open)(mDrawMsg, gMenus.open, &r, gMenus.openPoint, &none);
    if (gMenus.openItem > 0) {
      SInt16 shown = 0;
      DefinitionOf(gMenus.open)(mChooseMsg, gMenus.open, &r, gMenus.openPoint, &shown);
    }
  }
}

Rect ScreenRect() { return nbdisplay::Current()->Bounds(); }

/* Keeps an open menu on the screen and below the bar. */
Rect FitOnScreen(Rect r) {
  Rect screen = ScreenRect();
  SInt16 top = PlatformMenuBarHeight();
  if (r.bottom > screen.bottom) OffsetRect(&r, 0, SInt16(screen.bottom - r.bottom));
  if (r.top < top) OffsetRect(&r, 0, SInt16(top - r.top));
  if (r.right > screen.right) OffsetRect(&r, SInt16(screen.right - r.right), 0);
  if (r.left < screen.left) OffsetRect(&r, SInt16(screen.left - r.left), 0);
  return r;
}

void OpenMenu(MenuHandle m, const Rect& r) {
  gMenus.open = m;
  gMenus.openRect = r;
  gMenus.openItem = 0;
}

void CloseMenu() {
  gMenus.open = nullptr;
  gMenus.openItem = 0;
}

/* One step of tracking an open menu: the item under the point. */
void TrackItem(Point pt) {
  if (gMenus.open == nullptr) return;
  gMenus.openPoint = pt;
  SInt16 item = gMenus.openItem;
  Rect r = gMenus.openRect;
  InWMPort([&] { CallDefinition(gMenus.open, mChooseMsg, &r, pt, &item); });
  gMenus.openItem = item;
}

/* One step of tracking the bar: a title under the point pulls its menu
   down; elsewhere the open menu follows the point. */
void TrackBar(Point pt) {
  if (pt.v >= 0 && pt.v < kMenuBarHeight) {
    std::vector<Rect> rects;
    InWMPort([&] { rects = TitleRects(); });
    for (size_t i = 0; i < rects.size(); ++i) {
      if (!PtInRect(pt, &rects[i])) continue;
      MenuHandle m = gMenus.bar[i];
      if (m == gMenus.open) break;
      gMenus.hilited = IdOf(m);
      CalcMenuSize(m);
      Rect r = {kMenuBarHeight, rects[i].left, SInt16(kMenuBarHeight + (*m)->menuHeight),
                SInt16(rects[i].left + (*m)->menuWidth)};
      OpenMenu(m, FitOnScreen(r));
      break;
    }
  }
  TrackItem(pt);
}

SInt32 Choice(MenuHandle m, SInt16 item) {
  return (m == nullptr || item <= 0) ? 0 : SInt32((UInt32(UInt16(IdOf(m))) << 16) | UInt16(item));
}

MenuHandle FindInList(SInt16 id) {
  for (MenuHandle m : gMenus.bar)
    if (IdOf(m) == id) return m;
  for (MenuHandle m : gMenus.hier)
    if (IdOf(m) == id) return m;
  return nullptr;
}

SInt16 SlotOf(SInt16 id) {
  for (size_t s = kFirstSlot; s < gSlots.size(); ++s)
    if (gSlots[s] == id) return SInt16(s);
  return 0;
}

void GiveSlot(SInt16 id) {
  if (id == 0 || SlotOf(id) != 0) return;
  for (size_t s = kFirstSlot; s < gSlots.size(); ++s) {
    if (gSlots[s] == 0) {
      gSlots[s] = id;
      return;
    }
  }
  if (gSlots.size() <= size_t(kMaxSlot)) gSlots.push_back(id);
}

void FreeSlot(SInt16 id) {
  for (size_t s = kFirstSlot; s < gSlots.size(); ++s)
    if (gSlots[s] == id) gSlots[s] = 0;
}

void GiveSlotsTo(MenuHandle m, int depth) {
  GiveSlot(IdOf(m));
  if (depth > 8) return; /* a menu that opens itself through its items */
  for (const Item& it : ReadItems(m))
    if (it.cmd == hMenuCmd)
      if (MenuHandle sub = FindInList(SInt16(it.mark))) GiveSlotsTo(sub, depth + 1);
}

}  // namespace

void CallDefinition(MenuHandle menu, SInt16 message, Rect* rect, Point hit, SInt16* item) {
  InWMPort([&] { DefinitionOf(menu)(message, menu, rect, hit, item); });
}

void ForgetMenu(MenuHandle menu) {
  auto drop = [&](std::vector<MenuHandle>& v) { v.erase(std::remove(v.begin(), v.end(), menu), v.end()); };
  drop(gMenus.bar);
  drop(gMenus.hier);
  if (gMenus.open == menu) CloseMenu();
  if (menu && *menu && FindInList(IdOf(menu)) == nullptr) FreeSlot(IdOf(menu));
}

}  // namespace nbmenu

using namespace nbmenu;

extern "C" {

void InitMenus(void) {
  DisposeLoadedMenus();
  gMenus.bar.clear();
  gMenus.hier.clear();
  gMenus.hilited = 0;
  gMenus.pendingChoice = 0;
  CloseMenu();
  gSlots.assign(1, 0);
  gBarDraws = 0;
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', 0, reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(StandardMenuDefProc)));
  PlatformSetMenuBarHeight(kMenuBarHeight);
  PlatformSetScreenOverlay(Overlay);
  gMenus.initialized = true;
}

void InsertMenu(MenuHandle theMenu, SInt16 beforeID) {
  if (theMenu == nullptr || *theMenu == nullptr || FindInList(IdOf(theMenu)) != nullptr) return;
  if (beforeID == hierMenu) {
    gMenus.hier.push_back(theMenu);
    return;
  }
  auto at = std::find_if(gMenus.bar.begin(), gMenus.bar.end(),
                         [&](MenuHandle m) { return beforeID != 0 && IdOf(m) == beforeID; });
  gMenus.bar.insert(at, theMenu);
}

void DeleteMenu(SInt16 menuID) {
  if (MenuHandle m = FindInList(menuID)) {
    ForgetMenu(m);
    FreeSlot(menuID);
    if (gMenus.hilited == menuID) gMenus.hilited = 0;
  }
}

void ClearMenuBar(void) {
  while (!gMenus.bar.empty()) DeleteMenu(IdOf(gMenus.bar.front()));
}

MenuHandle GetMenuHandle(SInt16 menuID) { return FindInList(menuID); }

void DrawMenuBar(void) {
  ++gBarDraws;
  for (size_t i = 1; i < gMenus.bar.size(); ++i) GiveSlotsTo(gMenus.bar[i], 0);
}

void HiliteMenu(SInt16 menuID) { gMenus.hilited = menuID; }

SInt16 GetMBarHeight(void) { return PlatformMenuBarHeight(); }

SInt32 MenuSelect(Point startPt) {
  if (gMenus.pendingChoice != 0) {
    SInt32 choice = gMenus.pendingChoice;
    gMenus.pendingChoice = 0;
    gMenus.hilited = SInt16(choice >> 16);
    return choice;
  }
  TrackBar(startPt);
  while (WaitMouseUp()) TrackBar(nbevents::MouseGlobal());
  TrackBar(nbevents::MouseGlobal());
  SInt32 choice = Choice(gMenus.open, gMenus.openItem);
  CloseMenu();
  if (choice == 0) gMenus.hilited = 0;
  return choice;
}

SInt32 MenuKey(SInt16 ch) {
  int key = std::toupper(ch & 0xFF);
  auto search = [&](const std::vector<MenuHandle>& list) -> SInt32 {
    for (MenuHandle m : list) {
      if (((*m)->enableFlags & 1) == 0) continue;
      std::vector<Item> items = ReadItems(m);
      for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.cmd == 0 || it.cmd == hMenuCmd || std::toupper(it.cmd) != key) continue;
        if (!ItemEnabled(m, SInt16(i + 1))) continue;
        return Choice(m, SInt16(i + 1));
      }
    }
    return 0;
  };
  SInt32 choice = search(gMenus.bar);
  if (choice == 0) choice = search(gMenus.hier);
  if (choice != 0 && std::find(gMenus.bar.begin(), gMenus.bar.end(), FindInList(SInt16(choice >> 16))) !=
                         gMenus.bar.end())
    gMenus.hilited = SInt16(choice >> 16);
  return choice;
}

SInt32 PopUpMenuSelect(MenuHandle menu, SInt16 top, SInt16 left, SInt16 popUpItem) {
  if (menu == nullptr || *menu == nullptr) return 0;
  Rect r = {0, 0, 0, 0};
  SInt16 item = popUpItem;
  Point exchanged = {left, top}; /* v = left, h = top, as pop-up MDEFs expect */
  CallDefinition(menu, mPopUpMsg, &r, exchanged, &item);
  OpenMenu(menu, FitOnScreen(r));
  TrackItem(nbevents::MouseGlobal());
  while (WaitMouseUp()) TrackItem(nbevents::MouseGlobal());
  TrackItem(nbevents::MouseGlobal());
  SInt32 choice = Choice(gMenus.open, gMenus.openItem);
  CloseMenu();
  return choice;
}

void ASI_EventMenuSel(UInt16 commandCode) {
  gMenus.pendingChoice = 0;
  if (commandCode == 0) return;
  SInt32 choice = 0;
  if (commandCode == kQuitCommand) {
    MenuHandle file = gSlots.size() > kFirstSlot && gSlots[kFirstSlot] ? FindInList(gSlots[kFirstSlot]) : nullptr;
    choice = Choice(file, CountMItems(file));
  } else {
    size_t slot = commandCode >> 8;
    MenuHandle m = slot >= kFirstSlot && slot < gSlots.size() && gSlots[slot] ? FindInList(gSlots[slot]) : nullptr;
    SInt16 item = SInt16((commandCode & 0xFF) + 1);
    if (m != nullptr && item <= CountMItems(m)) choice = Choice(m, item);
  }
  if (choice == 0) return;
  gMenus.pendingChoice = choice;
  nbevents::PostEventAt(mouseDown, 0, Point{0, 0});
}

Boolean ASI_GetCmdEnabled(UInt16 commandCode) {
  size_t slot = commandCode >> 8;
  if (slot < kFirstSlot || slot >= gSlots.size() || gSlots[slot] == 0) return false;
  MenuHandle m = FindInList(gSlots[slot]);
  SInt16 item = SInt16((commandCode & 0xFF) + 1);
  return m != nullptr && item <= CountMItems(m) && ItemEnabled(m, item);
}

}  // extern "C"

UInt16 PlatformMenuCommandCode(SInt16 menuID, SInt16 item) {
  SInt16 slot = SlotOf(menuID);
  if (slot == 0 || item < 1 || item > 256) return 0;
  return UInt16((slot << 8) + item - 1);
}

SInt32 PlatformMenuBarDraws(void) { return gBarDraws; }
