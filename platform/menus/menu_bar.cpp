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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/desktop_text.h"
#include "platform/dialogs/dialogs.h"
#include "platform/display/display.h"
#include "platform/events/events_internal.h"
#include "platform/menus/menus_internal.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/windows/shown_texts.h"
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

/* slots[s] = the menu id holding slot s (0 = free). */
std::vector<SInt16> gSlots(1, 0);
/* The item the next pop-up answers without tracking (scripted input). */
std::optional<std::string> gScriptedPopUp;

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

/* Runs `f` in the menu font (the system font at its default size, plain)
   on the current port, and puts the port's own text settings back. Bar
   titles and menu rows are measured for hit-testing and drawn on the
   screen through this one door, so a point always falls on the title or
   item drawn under it, whatever font the screen's last window title or a
   caller's window left on the port. */
template <typename F>
void InMenuFont(F f) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) {
    f();
    return;
  }
  const SInt16 font = port->txFont, size = port->txSize, face = port->txFace;
  TextFont(0);
  TextSize(0);
  TextFace(0);
  f();
  TextFont(font);
  TextSize(size);
  TextFace(face);
}

/* Calls `f` with the Window Manager port current in the menu font, and
   the port's state restored. */
template <typename F>
void InWMPort(F f) {
  GrafPtr saved = nullptr, wm = nullptr;
  GetPort(&saved);
  GetWMgrPort(&wm);
  if (wm != nullptr) SetPort(wm);
  InMenuFont(f);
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

void DrawMenus();
void WriteDrawnGeometry();
void Overlay() {
  InMenuFont(DrawMenus);
  InMenuFont(WriteDrawnGeometry);
}

void DrawMenus() {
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
    for (const SubmenuLevel& sub : gMenus.subs) {
      DrawMenuFrame(sub.rect);
      Rect sr = sub.rect;
      DefinitionOf(sub.menu)(mDrawMsg, sub.menu, &sr, sub.point, &none);
      if (sub.item > 0) {
        SInt16 shown = 0;
        DefinitionOf(sub.menu)(mChooseMsg, sub.menu, &sr, sub.point, &shown);
      }
    }
  }
}

/* What tests of the real window read to find their way: with the
   environment variable NUMBROOK_SCREEN_GEOMETRY naming a folder, each
   composed screen writes to `screen` in it the places where the bar's
   titles, the rows of the menus shown and the windows are drawn (in the
   frame window's pixels), and each choice made in a menu by the mouse is
   added to `choices`. The places are the ones the drawing above used, so
   a test that points at them points at what a user sees. */
const char* GeometryFolder() {
  static const char* folder = std::getenv("NUMBROOK_SCREEN_GEOMETRY");
  return folder != nullptr && folder[0] != 0 ? folder : nullptr;
}

std::string ShownText(const std::string& macRoman) {
  std::vector<UInt8> bytes;
  for (char c : macRoman) {
    if (c == 0) continue;
    const UInt8 ansi = nbtext::MacRomanToWindows1252(UInt8(c));
    bytes.push_back(ansi < 32 ? UInt8(' ') : ansi);
  }
  bytes.push_back(0);
  return nbdisplay::DesktopText(bytes);
}

void AppendRect(std::string* out, const Rect& r) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " %d %d %d %d", r.left, r.top, r.right, r.bottom);
  *out += buffer;
}

void DescribeMenu(std::string* out, MenuHandle menu, const Rect& rect, SInt16 highlighted) {
  char buffer[64];
  *out += "menu";
  std::snprintf(buffer, sizeof buffer, " %d", IdOf(menu));
  *out += buffer;
  AppendRect(out, rect);
  *out += "\n";
  /* A program's own MDEF keeps its rows to itself. */
  if (DefinitionOf(menu) != StandardMenuDefProc) return;
  const std::vector<Item> items = ReadItems(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    const SInt16 index = SInt16(i + 1);
    const bool separator = IsSeparator(items[i]);
    std::snprintf(buffer, sizeof buffer, "item %d %d", IdOf(menu), index);
    *out += buffer;
    AppendRect(out, StandardItemRect(rect, index));
    std::snprintf(buffer, sizeof buffer, " %d %d %d %d ", separator ? 0 : int(ItemEnabled(menu, index)),
                  int(index == highlighted), int(separator), int(items[i].cmd == hMenuCmd));
    *out += buffer;
    *out += separator ? std::string("-") : ShownText(items[i].text);
    *out += "\n";
  }
}

void WriteGeometryFile(const char* name, const std::string& text, bool append) {
  const std::string path = std::string(GeometryFolder()) + "/" + name;
  if (append) {
    if (FILE* f = std::fopen(path.c_str(), "a")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    return;
  }
  /* Written whole and renamed, so a reader never sees half a screen. */
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  std::rename(temporary.c_str(), path.c_str());
}

/* After its window's line, each text the window shows that tests read:
   "text LEFT TOP RIGHT BOTTOM TEXT" in the frame's pixels. An alert's
   static texts and button titles are its items'; other windows note
   theirs. */
void DescribeShownTexts(std::string* out, WindowPtr window) {
  const WindowPeek w = reinterpret_cast<WindowPeek>(window);
  const Rect& content = (**w->contRgn).rgnBBox;
  const Rect& port = window->portRect;
  auto describe = [&](Rect r, const std::string& text) {
    OffsetRect(&r, SInt16(content.left - port.left), SInt16(content.top - port.top));
    *out += "text";
    AppendRect(out, r);
    *out += " " + ShownText(text) + "\n";
  };
  if (window == PlatformFrontAlert()) {
    const SInt16 count = CountDITL(window);
    for (SInt16 i = 1; i <= count; ++i) {
      SInt16 type = 0;
      Handle h = nullptr;
      Rect box{};
      GetDialogItem(window, i, &type, &h, &box);
      /* Its buttons' titles too, where a hand clicks them. */
      if ((type & ~itemDisable) != statText && (type & ~itemDisable) != (ctrlItem | btnCtrl)) continue;
      Str255 text;
      GetDialogItemText(window, i, text);
      describe(box, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    }
  }
  for (const PlatformShownText& t : PlatformShownTexts(window)) describe(t.local, t.text);
}

void WriteDrawnGeometry() {
  if (GeometryFolder() == nullptr) return;
  std::string out;
  char buffer[64];
  const std::vector<Rect> rects = TitleRects();
  for (size_t i = 0; i < gMenus.bar.size(); ++i) {
    MenuHandle m = gMenus.bar[i];
    std::snprintf(buffer, sizeof buffer, "title %d %d", int(i + 1), IdOf(m));
    out += buffer;
    AppendRect(&out, rects[i]);
    std::snprintf(buffer, sizeof buffer, " %d %d ", int(((*m)->enableFlags & 1) != 0), int(IdOf(m) == gMenus.hilited));
    out += buffer;
    out += ShownText(TitleOf(m));
    out += "\n";
  }
  if (gMenus.open != nullptr) {
    DescribeMenu(&out, gMenus.open, gMenus.openRect, gMenus.openItem);
    for (const SubmenuLevel& sub : gMenus.subs) DescribeMenu(&out, sub.menu, sub.rect, sub.item);
  }
  /* Windows front to back: structure (title bar and frame included) and
     content rectangles, highlighted flag, kind, modal flag, title. */
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    if (!w->visible) continue;
    out += "window";
    AppendRect(&out, (**w->strucRgn).rgnBBox);
    AppendRect(&out, (**w->contRgn).rgnBBox);
    /* A dialog frame (plain, shadowed or movable) holds a modal dialog. */
    const SInt16 variant = GetWVariant(reinterpret_cast<WindowPtr>(w));
    const bool modal = w->windowKind == dialogKind || (variant >= 1 && variant <= 3) || variant == 5;
    std::snprintf(buffer, sizeof buffer, " %d %d %d ", int(w->hilited != 0), int(w->windowKind), int(modal));
    out += buffer;
    Str255 title;
    GetWTitle(reinterpret_cast<WindowPtr>(w), title);
    out += ShownText(std::string(reinterpret_cast<const char*>(title + 1), title[0]));
    out += "\n";
    DescribeShownTexts(&out, reinterpret_cast<WindowPtr>(w));
  }
  static std::string last;
  if (out == last) return;
  last = out;
  WriteGeometryFile("screen", out, false);
}

MenuHandle FindInList(SInt16 id);
void NoteChoice(SInt32 choice, const char* how) {
  if (GeometryFolder() == nullptr) return;
  std::string line = how;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " %d %d ", int(choice >> 16), int(choice & 0xFFFF));
  line += buffer;
  MenuHandle m = FindInList(SInt16(choice >> 16));
  const std::vector<Item> items = m != nullptr ? ReadItems(m) : std::vector<Item>();
  const SInt16 item = SInt16(choice & 0xFFFF);
  if (choice != 0 && item >= 1 && size_t(item) <= items.size()) line += ShownText(items[size_t(item - 1)].text);
  line += "\n";
  WriteGeometryFile("choices", line, true);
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
  gMenus.subs.clear();
}

/* Level 0 is the menu pulled down or popped up, level k > 0 submenu k. */
size_t LevelCount() { return gMenus.open != nullptr ? 1 + gMenus.subs.size() : 0; }
MenuHandle LevelMenu(size_t k) { return k == 0 ? gMenus.open : gMenus.subs[k - 1].menu; }
Rect& LevelRect(size_t k) { return k == 0 ? gMenus.openRect : gMenus.subs[k - 1].rect; }
SInt16& LevelItem(size_t k) { return k == 0 ? gMenus.openItem : gMenus.subs[k - 1].item; }
Point& LevelPoint(size_t k) { return k == 0 ? gMenus.openPoint : gMenus.subs[k - 1].point; }

bool IsHierarchicalItem(MenuHandle menu, SInt16 item) {
  if (menu == nullptr || item <= 0) return false;
  std::vector<Item> items = ReadItems(menu);
  return size_t(item) <= items.size() && items[size_t(item - 1)].cmd == hMenuCmd;
}

/* The submenu an enabled hierarchical item of level `level` opens: a menu
   of the hierarchical list with the id in the item's mark, not open at
   that level or before it (a menu that names itself or an outer level
   opens nothing). */
MenuHandle SubmenuOf(size_t level, SInt16 item) {
  MenuHandle menu = LevelMenu(level);
  if (!IsHierarchicalItem(menu, item) || !ItemEnabled(menu, item)) return nullptr;
  const SInt16 id = SInt16(ReadItems(menu)[size_t(item - 1)].mark);
  for (MenuHandle sub : gMenus.hier) {
    if (IdOf(sub) != id) continue;
    for (size_t k = 0; k <= level; ++k)
      if (LevelMenu(k) == sub) return nullptr;
    return sub;
  }
  return nullptr;
}

/* Pulls `sub` out beside item `item` of level `parent`: its top at the
   item's top, to the right of the parent, or to its left when the screen
   ends first. A program MDEF does not say where its items lie, so there
   the submenu's top is the point's. */
void PullOut(size_t parent, SInt16 item, MenuHandle sub, Point pt) {
  CalcMenuSize(sub);
  const Rect outer = LevelRect(parent);
  SInt16 top = pt.v;
  if (DefinitionOf(LevelMenu(parent)) == StandardMenuDefProc)
    InWMPort([&] { top = StandardItemRect(outer, item).top; });
  const SInt16 width = (*sub)->menuWidth, height = (*sub)->menuHeight;
  Rect r = {top, outer.right, SInt16(top + height), SInt16(outer.right + width)};
  if (r.right > ScreenRect().right) OffsetRect(&r, SInt16(outer.left - width - r.left), 0);
  SubmenuLevel level;
  level.menu = sub;
  level.rect = FitOnScreen(r);
  level.point = pt;
  gMenus.subs.push_back(level);
}

/* One step of tracking the open menus: the deepest level under the point
   takes it (outside them all, the deepest level shows no item); a level
   whose item changes loses the submenus after it, and a hierarchical item
   pulls its submenu out. The levels before keep the items that opened
   their submenus. */
void TrackItem(Point pt) {
  if (gMenus.open == nullptr) return;
  size_t at = LevelCount() - 1;
  for (size_t k = LevelCount(); k-- > 0;) {
    if (PtInRect(pt, &LevelRect(k))) {
      at = k;
      break;
    }
  }
  MenuHandle menu = LevelMenu(at);
  LevelPoint(at) = pt;
  SInt16 item = LevelItem(at);
  Rect r = LevelRect(at);
  InWMPort([&] { CallDefinition(menu, mChooseMsg, &r, pt, &item); });
  LevelItem(at) = item;
  MenuHandle sub = SubmenuOf(at, item);
  const bool keepsItsSubmenu = at + 1 < LevelCount() && LevelMenu(at + 1) == sub && sub != nullptr;
  if (!PtInRect(pt, &LevelRect(at))) return;
  if (keepsItsSubmenu) {
    gMenus.subs.resize(at + 1);
    return;
  }
  gMenus.subs.resize(at);
  if (sub != nullptr) PullOut(at, item, sub, pt);
}

/* The answer when the button comes up: the item under the point in the
   deepest level that holds it; a hierarchical item is no choice once its
   submenu is out. */
SInt32 Choice(MenuHandle m, SInt16 item);
SInt32 ReleasedChoice(Point pt) {
  if (LevelCount() <= 1) return Choice(gMenus.open, gMenus.openItem);
  for (size_t k = LevelCount(); k-- > 0;) {
    if (!PtInRect(pt, &LevelRect(k))) continue;
    if (k + 1 < LevelCount() && IsHierarchicalItem(LevelMenu(k), LevelItem(k))) return 0;
    return Choice(LevelMenu(k), LevelItem(k));
  }
  return 0;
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
  for (size_t k = 0; k < gMenus.subs.size(); ++k) {
    if (gMenus.subs[k].menu != menu) continue;
    gMenus.subs.resize(k);
    break;
  }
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
  PlatformNoteScreenChange();
  for (size_t i = 1; i < gMenus.bar.size(); ++i) GiveSlotsTo(gMenus.bar[i], 0);
}

void HiliteMenu(SInt16 menuID) {
  if (gMenus.hilited != menuID) PlatformNoteScreenChange();
  gMenus.hilited = menuID;
}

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
  SInt32 choice = ReleasedChoice(nbevents::MouseGlobal());
  CloseMenu();
  if (choice == 0) gMenus.hilited = 0;
  NoteChoice(choice, "menu");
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
  if (gScriptedPopUp.has_value()) {
    const std::string wanted = *gScriptedPopUp;
    gScriptedPopUp.reset();
    const std::vector<Item> items = ReadItems(menu);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].text == wanted && ItemEnabled(menu, SInt16(i + 1))) return Choice(menu, SInt16(i + 1));
    return 0;
  }
  Rect r = {0, 0, 0, 0};
  SInt16 item = popUpItem;
  Point exchanged = {left, top}; /* v = left, h = top, as pop-up MDEFs expect */
  CallDefinition(menu, mPopUpMsg, &r, exchanged, &item);
  OpenMenu(menu, FitOnScreen(r));
  TrackItem(nbevents::MouseGlobal());
  while (WaitMouseUp()) TrackItem(nbevents::MouseGlobal());
  TrackItem(nbevents::MouseGlobal());
  SInt32 choice = ReleasedChoice(nbevents::MouseGlobal());
  CloseMenu();
  NoteChoice(choice, "popup");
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

MenuHandle PlatformMenuBarMenu(SInt16 index) {
  if (index < 1 || size_t(index) > gMenus.bar.size()) return nullptr;
  return gMenus.bar[size_t(index - 1)];
}

void PlatformPostMenuChoice(SInt16 menuID, SInt16 item) {
  gMenus.pendingChoice = SInt32((UInt32(UInt16(menuID)) << 16) | UInt16(item));
  nbevents::PostEventAt(mouseDown, 0, Point{0, 0});
}

void PlatformChooseNextPopUpItem(const std::string& macRoman) { gScriptedPopUp = macRoman; }
