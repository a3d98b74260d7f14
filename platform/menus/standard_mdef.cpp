/*
** The standard text menu definition ('MDEF' 0): one row per item in the
** current port's font, a check mark column at the left, the command key at
** the right, disabled items in gray, separators as a gray rule. Program
** MDEFs hand it the messages they do not draw themselves, so it must work
** on any menu rectangle it is given and keep no state of its own.
*/
#include <algorithm>
#include <string>

#include "platform/menus/menus_internal.h"
#include "platform/resources/resource_manager.h"

namespace {

using nbmenu::Item;

constexpr SInt16 kMarkLeft = 2;
constexpr SInt16 kTextLeft = 14;
constexpr SInt16 kRightMargin = 10;
constexpr SInt16 kCommandGap = 16;
/* The words before a shortcut's letter ("Ctrl+") in the program's texts. */
constexpr SInt16 kMenuKeyTexts = 32110;
constexpr SInt16 kSubmenuColumn = 14;
constexpr SInt16 kMinItemHeight = 16;
constexpr SInt16 kItemPadding = 4;
constexpr SInt16 kFallbackCharWidth = 7;
const RGBColor kBlack = {0, 0, 0};
const RGBColor kGray = {0x8080, 0x8080, 0x8080};

SInt16 ItemHeight() {
  if (qd.thePort == nullptr) return kMinItemHeight;
  FontInfo fi;
  GetFontInfo(&fi);
  return std::max<SInt16>(kMinItemHeight, SInt16(fi.ascent + fi.descent + fi.leading + kItemPadding));
}

/* A leading 0 byte only keeps a text that starts with '-' from reading as
   a separator; it is not shown. */
SInt16 ShownStart(const Item& it) { return SInt16(!it.text.empty() && it.text[0] == '\0'); }

/* How an item's keyboard shortcut is shown: the modifier's name, then the
   letter. */
std::string ShortcutText(const Item& it) {
  Str255 prefix;
  GetIndString(prefix, kMenuKeyTexts, 1);
  std::string text(reinterpret_cast<const char*>(prefix + 1), prefix[0]);
  text += char(it.cmd);
  return text;
}

SInt16 ShortcutWidth(const Item& it) {
  const std::string text = ShortcutText(it);
  if (qd.thePort == nullptr) return SInt16(text.size() * kFallbackCharWidth);
  return TextWidth(text.data(), 0, SInt16(text.size()));
}

SInt16 TextWidthOf(const Item& it) {
  if (qd.thePort == nullptr) return SInt16(it.text.size() * kFallbackCharWidth);
  SInt16 face = qd.thePort->txFace;
  TextFace(it.style);
  SInt16 first = ShownStart(it);
  SInt16 w = TextWidth(it.text.data(), first, SInt16(it.text.size() - size_t(first)));
  TextFace(face);
  return w;
}

void SizeMenu(MenuHandle menu) {
  std::vector<Item> items = nbmenu::ReadItems(menu);
  SInt16 width = 0;
  SInt16 shortcuts = 0;
  for (const Item& it : items)
    if (it.cmd != 0 && it.cmd != hMenuCmd) shortcuts = std::max(shortcuts, ShortcutWidth(it));
  for (const Item& it : items) {
    SInt16 w = SInt16(kTextLeft + TextWidthOf(it) + kRightMargin);
    if (it.cmd == hMenuCmd) w = SInt16(w + kSubmenuColumn);
    else if (it.cmd != 0) w = SInt16(w + kCommandGap + shortcuts);
    width = std::max(width, w);
  }
  (*menu)->menuWidth = width;
  (*menu)->menuHeight = SInt16(items.size() * size_t(ItemHeight()));
}

Rect ItemRect(const Rect& menuRect, SInt16 item) {
  SInt16 h = ItemHeight();
  Rect r = menuRect;
  r.top = SInt16(menuRect.top + (item - 1) * h);
  r.bottom = SInt16(r.top + h);
  return r;
}

/* The check mark has no glyph in the fonts the screen uses (it is a
   control character in Mac Roman), so it is drawn: a short stroke down to
   the baseline and a long one up, two pixels thick. */
void DrawCheckMark(SInt16 left, SInt16 base) {
  for (SInt16 d = 0; d < 2; ++d) {
    MoveTo(SInt16(left + d), SInt16(base - 4));
    LineTo(SInt16(left + 3 + d), SInt16(base - 1));
    LineTo(SInt16(left + 9 + d), SInt16(base - 9));
  }
}

void DrawItem(MenuHandle menu, const Rect& r, SInt16 index, const Item& it) {
  if (nbmenu::IsSeparator(it)) {
    RGBForeColor(&kGray);
    SInt16 mid = SInt16((r.top + r.bottom) / 2);
    MoveTo(r.left, mid);
    LineTo(SInt16(r.right - 1), mid);
    RGBForeColor(&kBlack);
    return;
  }
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 base = SInt16(r.top + (r.bottom - r.top - fi.ascent - fi.descent) / 2 + fi.ascent);
  RGBForeColor(nbmenu::ItemEnabled(menu, index) ? &kBlack : &kGray);
  if (it.mark == checkMark && it.cmd != hMenuCmd) {
    DrawCheckMark(SInt16(r.left + kMarkLeft), base);
  } else if (it.mark != 0 && it.cmd != hMenuCmd) {
    MoveTo(SInt16(r.left + kMarkLeft), base);
    DrawChar(it.mark);
  }
  SInt16 face = qd.thePort->txFace;
  TextFace(it.style);
  MoveTo(SInt16(r.left + kTextLeft), base);
  SInt16 first = ShownStart(it);
  DrawText(it.text.data(), first, SInt16(it.text.size() - size_t(first)));
  TextFace(face);
  if (it.cmd == hMenuCmd) {
    /* A small right-pointing triangle: the item opens a submenu. */
    SInt16 x = SInt16(r.right - kSubmenuColumn + 4), mid = SInt16((r.top + r.bottom) / 2);
    for (SInt16 d = 0; d < 4; ++d) {
      MoveTo(SInt16(x + d), SInt16(mid - 3 + d));
      LineTo(SInt16(x + d), SInt16(mid + 3 - d));
    }
  } else if (it.cmd != 0) {
    /* Shortcuts are right-aligned, so their letters line up. */
    const std::string shortcut = ShortcutText(it);
    MoveTo(SInt16(r.right - kRightMargin - ShortcutWidth(it)), base);
    DrawText(shortcut.data(), 0, SInt16(shortcut.size()));
  }
  RGBForeColor(&kBlack);
}

void Draw(MenuHandle menu, const Rect& menuRect) {
  EraseRect(&menuRect);
  std::vector<Item> items = nbmenu::ReadItems(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    SInt16 index = SInt16(i + 1);
    DrawItem(menu, ItemRect(menuRect, index), index, items[i]);
  }
}

SInt16 ItemAt(MenuHandle menu, const Rect& menuRect, Point pt) {
  if (!PtInRect(pt, &menuRect)) return 0;
  std::vector<Item> items = nbmenu::ReadItems(menu);
  SInt16 index = SInt16((pt.v - menuRect.top) / ItemHeight() + 1);
  if (index < 1 || size_t(index) > items.size()) return 0;
  const Item& it = items[size_t(index - 1)];
  if (nbmenu::IsSeparator(it) || !nbmenu::ItemEnabled(menu, index)) return 0;
  return index;
}

void Choose(MenuHandle menu, const Rect& menuRect, Point pt, SInt16* whichItem) {
  SInt16 now = ItemAt(menu, menuRect, pt);
  if (now == *whichItem) return;
  if (*whichItem > 0) {
    Rect old = ItemRect(menuRect, *whichItem);
    InvertRect(&old);
  }
  if (now > 0) {
    Rect r = ItemRect(menuRect, now);
    InvertRect(&r);
  }
  *whichItem = now;
}

/* hitPt carries the top in h and the left in v. */
void PopUpPlace(MenuHandle menu, Rect* menuRect, Point hitPt, SInt16 item) {
  if ((*menu)->menuWidth <= 0 && (*menu)->menuHeight <= 0) SizeMenu(menu);
  SInt16 top = hitPt.h, left = hitPt.v;
  SInt16 before = SInt16(std::max<SInt16>(item, 1) - 1);
  menuRect->top = SInt16(top - before * ItemHeight());
  menuRect->left = left;
  menuRect->bottom = SInt16(menuRect->top + (*menu)->menuHeight);
  menuRect->right = SInt16(left + (*menu)->menuWidth);
}

}  // namespace

namespace nbmenu {
Rect StandardItemRect(const Rect& menuRect, SInt16 item) { return ItemRect(menuRect, item); }
}  // namespace nbmenu

void StandardMenuDefProc(SInt16 message, MenuHandle theMenu, Rect* menuRect, Point hitPt,
                         SInt16* whichItem) {
  if (theMenu == nullptr || *theMenu == nullptr || menuRect == nullptr) return;
  SInt16 none = 0;
  if (whichItem == nullptr) whichItem = &none;
  switch (message) {
    case mSizeMsg:
      SizeMenu(theMenu);
      break;
    case mDrawMsg:
      if (qd.thePort != nullptr) Draw(theMenu, *menuRect);
      break;
    case mChooseMsg:
      if (qd.thePort != nullptr) Choose(theMenu, *menuRect, hitPt, whichItem);
      break;
    case mPopUpMsg:
      PopUpPlace(theMenu, menuRect, hitPt, *whichItem);
      break;
    default:
      break;
  }
}
