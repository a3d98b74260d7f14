/*
** Style commands and the common style of a view's selection.
**
** A style command restyles the selected items (537 to each, inside one
** drawing bracket), or with nothing selected sets the view's default style,
** which new items take. The common style is what the palette and the menus
** show: the selected items' styles merged field by field, or the default
** style restricted to the fields the current tool's items use.
*/
#include <algorithm>
#include <cstring>

#include "draw_helpers.h"
#include "floating_windows.h"
#include "hints.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/display/display.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_text.h"

namespace {

constexpr SInt16 kLockedAlertList = 1109;
constexpr SInt16 kLockedAlertItem = 4;
// The style bits ViewApplyStyle may store in the view. The upper four are masked off there and
// also when the defaults are reported.
constexpr UInt16 kDefaultStyleFields = 0x0FFF;

// Widths in 16.16 fixed point, indexed by menu item minus 1: item 4 gives 4 << 16, a width of 4.
constexpr Fixed kBorderWidths[] = {0, 1 << 16, 2 << 16, 4 << 16, 6 << 16};

bool SameColour(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* Whether the field `bit` holds the same value in both records (the face
   is merged apart and never compared here). */
bool SameField(const ItemStyleAttributes& a, const ItemStyleAttributes& b, UInt16 bit) {
  switch (bit) {
    case kStyleFont: return a.font == b.font;
    case kStyleSize: return a.size == b.size;
    case kStylePenColor: return SameColour(a.color, b.color);
    case kStyleJustification: return a.justification == b.justification;
    case kStyleFillPattern: return a.fillPattern == b.fillPattern;
    case kStylePenPattern: return a.penPattern == b.penPattern;
    case kStylePenWidth: return a.penWidth == b.penWidth;
    case kStyleArrowheads: return a.lineEnds == b.lineEnds;
    case kStyleFillColor: return SameColour(a.fillColor, b.fillColor);
    case kStyleBackground: return SameColour(a.secondColor, b.secondColor);
    // The two ovals and the kind count as one field, so a difference in any of the three makes the
    // corner differ.
    case kStyleCorner:
      return a.cornerOvalWidth == b.cornerOvalWidth && a.cornerOvalHeight == b.cornerOvalHeight &&
             a.cornerKind == b.cornerKind;
    case kStyleRotateBy: return a.rotateBy == b.rotateBy;
    // No value goes with this bit here, and CopyField has no case for it either; it can be present
    // but never differing.
    case kStyleRotation: return true;
    case kStylePlotSymbol: return a.plotSymbol == b.plotSymbol;
    // This bit stands for the plot symbol's size, in CopyField and in ViewStyleForCommand too.
    case kStyleLineWidth: return a.plotSymbolSize == b.plotSymbolSize;
    default: return true;
  }
}

// Takes over one field, for a bit the common style does not have yet. The face is not handled
// here, since ViewMergeItemStyle combines it separately. A new field needs a case both here and in
// SameField; without one its bit would count as equal and its value would be lost.
void CopyField(ItemStyleAttributes* to, const ItemStyleAttributes& from, UInt16 bit) {
  switch (bit) {
    case kStyleFont: to->font = from.font; break;
    case kStyleSize: to->size = from.size; break;
    case kStylePenColor: to->color = from.color; break;
    case kStyleJustification: to->justification = from.justification; break;
    case kStyleFillPattern: to->fillPattern = from.fillPattern; break;
    case kStylePenPattern: to->penPattern = from.penPattern; break;
    case kStylePenWidth: to->penWidth = from.penWidth; break;
    case kStyleArrowheads: to->lineEnds = from.lineEnds; break;
    case kStyleFillColor: to->fillColor = from.fillColor; break;
    case kStyleBackground: to->secondColor = from.secondColor; break;
    case kStyleCorner:
      to->cornerOvalWidth = from.cornerOvalWidth;
      to->cornerOvalHeight = from.cornerOvalHeight;
      to->cornerKind = from.cornerKind;
      break;
    case kStyleRotateBy: to->rotateBy = from.rotateBy; break;
    case kStylePlotSymbol: to->plotSymbol = from.plotSymbol; break;
    case kStyleLineWidth: to->plotSymbolSize = from.plotSymbolSize; break;
    default: break;
  }
}

/* The selected items of the view (a new id list, nil when none). */
Handle SelectedItems(const ViewRecord* view) {
  // Nil also stands for a view without a page composite and for a message that was not answered.
  // An empty list is disposed of and turned into nil, so callers test only for nil. A list that is
  // returned belongs to the caller, who must dispose of it.
  if (view == nullptr || view->pageComposite == 0) return nullptr;
  ItemWordMessage ask{};
  ask.header.target = view->pageComposite;
  ask.header.code = kComSelectedCopy;
  if (OMSendMessage(&ask.header) != kOMDone) return nullptr;
  Handle list = reinterpret_cast<Handle>(ask.value);
  if (list != nullptr && IdListCount(list) == 0) {
    DisposeHandle(list);
    return nullptr;
  }
  return list;
}

// The block's address is taken from the handle at each call, so no pointer into the list is held
// across the messages sent between calls. The index is not checked; callers stay below
// IdListCount.
ObjectID IdAt(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

bool AnyLocked(Handle list) {
  const UInt32 n = IdListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (ViewItemIsLocked(IdAt(list, i))) return true;
  }
  return false;
}

bool AskByteOf(ObjectID item, SInt32 code) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  // An item that does not answer the message counts as a no.
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

RGBColor ColourOfMenuItem(SInt16 item) {
  RGBColor rgb{0, 0, 0};
  /* With fewer than 16 colours the colour menu has no first (white) row. */
  const SInt16 fewer = GetColorCount() < 16 ? 1 : 0;
  // Below 16 colours each row moves down by one palette index: item 1 asks for index 0 instead of
  // 1.
  GetPaletteRGB(&rgb, SInt16(item - fewer));
  return rgb;
}

}  // namespace

extern "C" {

// Folds one item into the common style. It reads common->present but changes it only for the first
// item; the caller must afterwards set it to the fields that still agree, as
// ViewGatherSelectionStyle does, because the next call relies on it.
void ViewMergeItemStyle(ItemStyleAttributes* common, const ItemStyleAttributes* item, UInt16* differing,
                        Boolean first) {
  if (common == nullptr || item == nullptr || differing == nullptr) return;
  if (first) {
    *common = *item;
    *differing = 0;
    return;
  }
  const UInt16 present = common->present;
  for (UInt32 b = 0; b < 16; ++b) {
    const UInt16 bit = UInt16(1u << b);
    if (bit == kStyleFace || (item->present & bit) == 0) continue;
    // A field both have is compared. A field only the item has is taken over, unless it already
    // differed. With sizes 12, 14 and 14, the second item marks the size as differing and the
    // caller removes it from present; without the test on differing, the third item would bring it
    // back as if all agreed.
    if ((present & bit) != 0) {
      if (!SameField(*common, *item, bit)) *differing = UInt16(*differing | bit);
    } else if ((*differing & bit) == 0) {
      CopyField(common, *item, bit);
    }
  }
  // Faces are intersected, not compared: 3 and 1 give 1, the style bits all of them share. The
  // face is therefore never marked as differing.
  if ((present & kStyleFace) != 0 && (item->present & kStyleFace) != 0) {
    common->face = UInt8(common->face & item->face);
  } else if ((present & kStyleFace) == 0 && (item->present & kStyleFace) != 0) {
    common->face = item->face;
  }
  // allHave shrinks to the fields every item has; someHave grows to those at least one has. The
  // item's allHave is added too, so someHave holds even if an item fills in only the former.
  common->allHave = UInt16(common->allHave & item->allHave);
  common->someHave = UInt16(common->someHave | item->allHave | item->someHave);
}

void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style) {
  if (style == nullptr) return;
  *style = ItemStyleAttributes{};
  const UInt32 n = items == nullptr ? 0 : IdListCount(items);
  bool first = true;
  UInt16 differing = 0;
  UInt16 everyPresent = 0;
  for (UInt32 i = 0; i < n; ++i) {
    ItemStyleAttributes answer{};
    ItemStyleMessage m{};
    m.header.target = IdAt(items, i);
    m.header.code = kItemGetStyle;
    m.style = &answer;
    // An item that does not answer is skipped without using up the first flag, so the merge still
    // starts from a real answer.
    if (OMSendMessage(&m.header) != kOMDone) continue;
    ViewMergeItemStyle(style, &answer, &differing, first);
    // A union, not an intersection: with a text item that has a font and an oval that has none,
    // the font stays present. Which fields all items have is told by allHave instead.
    everyPresent = first ? answer.present : UInt16(everyPresent | answer.present);
    first = false;
    /* Present are the fields met so far that all agreed on. */
    style->present = UInt16(everyPresent & ~differing);
  }
}

// Which style bits apply to the items a tool makes. Each mask has its upper four bits set, but
// ViewStyleFieldMask strips them with kDefaultStyleFields, so the text tool's 0xF01F leaves
// 0x001F. Tools not listed restrict nothing.
UInt16 ViewToolFieldMask(SInt16 tool) {
  switch (tool) {
    case kToolText: return 0xF01F;
    case kToolLine: return 0xF1C8;
    case kToolArc: return 0xF3E8;
    case kToolRoundRect: return 0xFAE8;
    case kToolRectangle:
    case kToolOval:
    case kToolPolygon:
    case kToolSpline: return 0xF2E8;
    default: return 0xFFFF;
  }
}

ViewToolState* ViewToolsOf(ViewRecord* view) { return view == nullptr ? nullptr : &view->tools; }

// Fills in the common style from the selection if there is one, else from the view's defaults.
// With no view the style comes back zeroed, so no field is present.
void ViewStyleFieldMask(ViewRecord* view, ItemStyleAttributes* style) {
  if (style == nullptr) return;
  *style = ItemStyleAttributes{};
  if (view == nullptr) return;
  Handle selected = SelectedItems(view);
  if (selected != nullptr) {
    ViewGatherSelectionStyle(selected, style);
    DisposeHandle(selected);
  } else {
    style->font = view->textFont;
    style->face = view->textFace;
    style->size = view->textSize;
    style->color = view->penColor;
    style->justification = view->textJustification;
    style->fillPattern = view->fillPattern;
    style->penPattern = view->penPattern;
    style->penWidth = view->penWidth;
    style->lineEnds = view->arrowheads;
    style->fillColor = view->fillColor;
    style->secondColor = view->background;
    style->cornerOvalWidth = view->cornerOvalWidth;
    style->cornerOvalHeight = view->cornerOvalHeight;
    style->cornerKind = view->cornerKind;
    style->plotSymbol = view->tools.plotSymbol;
    style->plotSymbolSize = view->tools.plotSymbolSize;
    const UInt16 mask = UInt16(kDefaultStyleFields & ViewToolFieldMask(view->tools.tool));
    // The defaults are a single source and cannot disagree, so the three masks are equal.
    style->present = mask;
    style->allHave = mask;
    style->someHave = mask;
  }
  // The answer is now current. ViewApplyStyle sets the flag again whenever it has run on a valid
  // view.
  view->selectionStyleStale = 0;
}

// Returns false for bad arguments or when a locked item blocks the command. It returns true even
// when none of the given fields is one the view keeps, in which case nothing is stored or redrawn.
Boolean ViewApplyStyle(ViewRecord* view, const ItemStyleAttributes* style) {
  if (view == nullptr || view->signature != kViewSignature || style == nullptr) return false;
  Handle selected = SelectedItems(view);
  Boolean applied = true;
  if (selected == nullptr) {
    const UInt16 m = UInt16(style->present & kDefaultStyleFields);
    if (m != 0) {
      if (m & kStyleFont) view->textFont = style->font;
      if (m & kStyleFace) view->textFace = style->face;
      if (m & kStyleSize) view->textSize = style->size;
      if (m & kStylePenColor) view->penColor = style->color;
      if (m & kStyleJustification) view->textJustification = style->justification;
      if (m & kStyleFillPattern) view->fillPattern = style->fillPattern;
      if (m & kStylePenPattern) view->penPattern = style->penPattern;
      if (m & kStylePenWidth) view->penWidth = style->penWidth;
      if (m & kStyleArrowheads) view->arrowheads = style->lineEnds;
      if (m & kStyleFillColor) view->fillColor = style->fillColor;
      if (m & kStyleCorner) {
        view->cornerOvalWidth = style->cornerOvalWidth;
        view->cornerOvalHeight = style->cornerOvalHeight;
        view->cornerKind = style->cornerKind;
      }
      if (m & kStyleBackground) {
        view->background = style->secondColor;
        // The background shows in the whole content rectangle, while ViewRefresh below invalidates
        // only the drawing area.
        ViewInvalWindowRect(view, &view->contentRect);
      }
      ViewRefresh(view);
    }
  } else if (AnyLocked(selected)) {
    Str255 text;
    GetIndString(text, kLockedAlertList, kLockedAlertItem);
    // The text is a Pascal string: its length is in byte 0 and its characters start at byte 1.
    DisplayAlertHint(text[0], text + 1);
    applied = false;
  } else {
    // The message takes a pointer it may write through, so the caller's const style is copied
    // first.
    ItemStyleAttributes s = *style;
    // ViewEndDrawing must follow on every path, so the loop must not be left early.
    ViewBeginDrawing(view);
    const UInt32 n = IdListCount(selected);
    for (UInt32 i = 0; i < n; ++i) {
      ItemStyleMessage m{};
      m.header.code = kItemSetStyle;
      m.style = &s;
      m.allParts = 1;
      SendMessageToComponent(IdAt(selected, i), &m.header);
    }
    ViewEndDrawing(view);
  }
  if (selected != nullptr) DisposeHandle(selected);
  view->selectionStyleStale = 1;
  return applied;
}

Boolean ViewStyleForCommand(SInt16 area, SInt16 item, Boolean bothColours, ItemStyleAttributes* s) {
  /* Justification and font carry their value (0 and -1 are justifications,
     0 is a font); every other area counts menu items from 1. */
  const SInt16 lowest = area == kStyleAreaJustification ? -1 : area == kStyleAreaFont ? 0 : 1;
  // The lower bound also protects the table lookups below, which use item - 1 as an index.
  // Justification is the only area with an upper bound here; the two tables check theirs in their
  // own cases. On failure at this point s is left untouched, while later failures leave it zeroed.
  if (s == nullptr || item < lowest || (area == kStyleAreaJustification && item > 1)) return false;
  *s = ItemStyleAttributes{};
  switch (area) {
    // Fill patterns are stored as zero or negative numbers: item 1 gives 0 and item 3 gives -2.
    // Pen patterns keep the item number as it is.
    case kStyleAreaFillPattern: s->present = kStyleFillPattern; s->fillPattern = SInt16(1 - item); break;
    case kStyleAreaPenPattern: s->present = kStylePenPattern; s->penPattern = item; break;
    case kStyleAreaBorderWidth:
      if (item > SInt16(std::size(kBorderWidths))) return false;
      s->present = kStylePenWidth;
      s->penWidth = kBorderWidths[item - 1];
      break;
    // Stored from 0, so the first menu item means 0.
    case kStyleAreaLineEnds: s->present = kStyleArrowheads; s->lineEnds = UInt32(item - 1); break;
    case kStyleAreaSymbol: s->present = kStylePlotSymbol; s->plotSymbol = UInt32(item); break;
    case kStyleAreaSymbolSize: s->present = kStyleLineWidth; s->plotSymbolSize = UInt32(item); break;
    case kStyleAreaPenColour:
    case kStyleAreaFillColour: {
      const RGBColor rgb = ColourOfMenuItem(item);
      // Both colours are filled in whatever the area, and present alone decides which of them is
      // applied. With bothColours set, the area no longer matters.
      s->color = rgb;
      s->fillColor = rgb;
      s->present = area == kStyleAreaPenColour ? kStylePenColor : kStyleFillColor;
      if (bothColours) s->present = kStylePenColor | kStyleFillColor;
      break;
    }
    case kStyleAreaBackground: s->present = kStyleBackground; s->secondColor = ColourOfMenuItem(item); break;
    case kStyleAreaFace: {
      // Item 1 gives 0, which clears the face, and each later item gives a single bit: item 2
      // gives 1 and item 8 gives 64. The command replaces the face and does not add to it.
      static constexpr UInt8 kFaces[] = {0, 1, 2, 4, 8, 16, 32, 64};
      if (item > SInt16(std::size(kFaces))) return false;
      s->present = kStyleFace;
      s->face = kFaces[item - 1];
      break;
    }
    case kStyleAreaJustification: s->present = kStyleJustification; s->justification = SInt16(item); break;
    case kStyleAreaFont: s->present = kStyleFont; s->font = item; break;
    case kStyleAreaSize: s->present = kStyleSize; s->size = item; break;
    default: return false;
  }
  // A command is a single source, so the fields it sets are also those that all and some have.
  s->allHave = s->present;
  s->someHave = s->present;
  return true;
}

void ViewApplyStyleCommand(ViewRecord* view, SInt16 area, SInt16 item, Boolean bothColours) {
  if (view == nullptr) return;
  ItemStyleAttributes s{};
  if (!ViewStyleForCommand(area, item, bothColours, &s)) return;
  /* Values kept by the view only while nothing is selected: the symbol and
     its size, which the palette shows for new plots' items. */
  Handle selected = SelectedItems(view);
  // ViewApplyStyle has no branch that stores these two in the view, so it is done here. It fetches
  // the selection again for itself, which is why this list is only tested and disposed of.
  if (selected == nullptr) {
    if (s.present & kStylePlotSymbol) view->tools.plotSymbol = s.plotSymbol;
    if (s.present & kStyleLineWidth) view->tools.plotSymbolSize = s.plotSymbolSize;
  } else {
    DisposeHandle(selected);
  }
  ViewApplyStyle(view, &s);
  // Comes after the style is applied so that the palette is redrawn from the new state. It also
  // runs when locked items refused the command.
  nbfloating::DrawPaletteRedrawTools(view);
}

void ViewRefresh(ViewRecord* view) {
  if (view == nullptr) return;
  view->fullRedraw = 1;
  ViewInvalRect(view, &view->drawingArea);
}

// Enables everything first and then disables by rule, so the result depends only on the present
// selection and the view's flag, not on the menu's earlier state. Items 1 to 4 and 9 are never
// disabled here.
void ViewUpdateArrangeMenu(ViewRecord* view) {
  MenuHandle menu = GetMenuHandle(kViewArrangeMenu);
  if (menu == nullptr || view == nullptr) return;
  // Item 0 stands for the menu as a whole.
  EnableItem(menu, 0);
  for (SInt16 i = 1; i <= 13; ++i) EnableItem(menu, i);
  const bool restricted = view->menuFlag != 0;
  Handle selected = SelectedItems(view);
  const UInt32 n = selected == nullptr ? 0 : IdListCount(selected);
  bool anyGroup = false, anyLocked = false, anyUnlocked = false;
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID item = IdAt(selected, i);
    if (OMGetObjectClass(item) == kTGroupClass) anyGroup = true;
    // Both flags can be set at once, for a mixed selection.
    if (ViewItemIsLocked(item)) anyLocked = true; else anyUnlocked = true;
  }
  if (!anyGroup || restricted) DisableItem(menu, 6);
  // Item 5 needs at least two items, none of them locked.
  if (n < 2 || anyLocked || restricted) DisableItem(menu, 5);
  // A single item whose text is being edited turns off both 7 and 8, whether it is locked or not.
  if (n == 1 && AskByteOf(IdAt(selected, 0), kItemIsEditingText)) {
    DisableItem(menu, 7);
    DisableItem(menu, 8);
  } else if (n > 0 && !restricted) {
    // Item 7 needs at least one unlocked item and item 8 at least one locked one, so a mixed
    // selection keeps both.
    if (!anyUnlocked) DisableItem(menu, 7);
    if (!anyLocked) DisableItem(menu, 8);
  } else {
    DisableItem(menu, 7);
    DisableItem(menu, 8);
  }
  // Items 10 to 13 need a selection without a locked item.
  if (n == 0 || anyLocked || restricted) {
    for (SInt16 i = 10; i <= 13; ++i) DisableItem(menu, i);
  }
  if (selected != nullptr) DisposeHandle(selected);
}

/* Picture comments around an item recorded as a picture: the line-width
   scale (views draw at 1/1), then back to 1/1. */
static void LineWidthComment() {
  GrafPtr port = nullptr;
  GetPort(&port);
  // picSave is set only while the port records a picture, so ordinary drawing writes no comment.
  if (port == nullptr || port->picSave == nullptr) return;
  Handle scale = NewHandle(sizeof(Point));
  // Without memory the comment is left out and the drawing goes on.
  if (scale == nullptr) return;
  *reinterpret_cast<Point*>(*scale) = Point{1, 1};
  PicComment(SetLineWidth, SInt16(sizeof(Point)), scale);
  // The comment's data is in the picture by now, and the handle is still ours to dispose of.
  DisposeHandle(scale);
}

// Beginning and resetting write the same 1/1 scale, so they differ only in when they are called.
// Drawing at another scale would need its own value here, with the reset staying at 1/1.
void BeginLineWidthComment(void) { LineWidthComment(); }
void ResetLineWidthComment(void) { LineWidthComment(); }

}  // extern "C"
