/*
** The list control: set-up, layout, scrolling and the selection model.
**
** The owner gives an outer rectangle (lines and scroll bar); every re-layout
** starts again from the list area widened by the scroll-bar width, so a list
** keeps its place. Without keepRect the area is shrunk to whole lines; with
** it, at most one of topOffset (the top line pushed up) and bottomOverhang
** (the last slot cut) is non-zero, and scrolling trades one for the other so
** that the line the user scrolled to is always whole.
**
** Selected lines are kept ascending without duplicates; a click's pending
** range lives only while ListHit runs. Every selection change takes the
** highlight region before and after and inverts only their difference, so
** unchanged lines never flicker.
*/
#include <algorithm>
#include <cstring>

#include "draw_helpers.h"
#include "window_layer.h"
#include "platform/memory/memory.h"
#include "platform/system/bits.h"
#include "dialogs/list_internal.h"

namespace nblist {

// Without a proc the answer is 1, the value ListHighlightRegion takes as a request to build the
// region itself, so a list with no proc still highlights its selected lines.
UInt32 CallProc(ListRecord* list, ListProcParams* params) {
  if (list->proc == nullptr) return 1;
  return list->proc(params);
}

// The value-initialised block leaves the other parameters zero or null; a caller fills in what its
// message needs, as ListHighlightRegion does with rgn.
ListProcParams MakeParams(ListRecord* list, SInt32 message) {
  ListProcParams p{};
  p.list = list;
  p.message = message;
  return p;
}

// Switches to the list's window before reading the font, so the saved font and size belong to the
// port that TextFont and TextSize then change. With no window the current port is used instead.
ListPort::ListPort(const ListRecord* list) {
  GetPort(&saved_);
  if (list->window != nullptr) SetPort(list->window);
  font_ = qd.thePort->txFont;
  size_ = qd.thePort->txSize;
  TextFont(list->fontNum);
  TextSize(list->fontSize);
}

// The font goes back while the list's port is still current; calling SetPort first would put it
// into the wrong port.
ListPort::~ListPort() {
  TextFont(font_);
  TextSize(size_);
  SetPort(saved_);
}

// The 2-pixel inset on each side accounts for the 4 that LayOutLines takes off the height before
// counting lines.
Rect InnerRect(const ListRecord* list) {
  Rect r = list->listRect;
  InsetRect(&r, 2, 2);
  return r;
}

SInt16 LastVisibleSlot(const ListRecord* list) {
  return SInt16(std::min<SInt32>(list->topLine + list->visibleLines - 1, list->lineCount));
}

// Call this before changing the selection and hand the result to FinishHighlight, which disposes
// it. Null means there is nothing to invert on screen, or no memory for the region;
// FinishHighlight then does nothing.
RgnHandle HighlightBefore(ListRecord* list) {
  if (list->state != kListActive || list->window == nullptr) return nullptr;
  RgnHandle rgn = NewRgn();
  if (rgn != nullptr) ListHighlightRegion(list, rgn);
  return rgn;
}

void FinishHighlight(ListRecord* list, RgnHandle before) {
  if (before == nullptr) return;
  RgnHandle after = NewRgn();
  if (after != nullptr) {
    ListHighlightRegion(list, after);
    XorRgn(before, after, before);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(list->window);
    InvertRgn(before);
    SetPort(saved);
    DisposeRgn(after);
  }
  DisposeRgn(before);
}

}  // namespace nblist

using namespace nblist;

namespace {

constexpr SInt16 kActiveHilite = 0;
constexpr SInt16 kInactiveHilite = 255;
constexpr SInt16 kInactiveHiliteAlso = 254;

// The pointer leads into a relocatable block, so it holds only until something may move memory;
// fetch it again after an allocation.
SInt32* SelectedLines(const ListRecord* list) {
  return list->selLines == nullptr ? nullptr : reinterpret_cast<SInt32*>(*list->selLines);
}

// The binary search depends on selLines being ascending, an order that ListCommitRange keeps when
// it merges.
Boolean IsInSelLines(const ListRecord* list, SInt16 n) {
  const SInt32* lines = SelectedLines(list);
  if (lines == nullptr) return false;
  return std::binary_search(lines, lines + list->selCount, SInt32(n));
}

void DisposeAndClear(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

// The lower bound is applied last, so an empty list yields 1, a line that does not exist. Callers
// turn away lineCount below 1 first.
SInt16 ClampLine(const ListRecord* list, SInt16 n) {
  if (n > list->lineCount) n = list->lineCount;
  if (n < 1) n = 1;
  return n;
}

/* The scroll bar's rectangle for an outer rectangle. */
Rect ScrollBarRectFor(const ListRecord* list, const Rect& outer) {
  // With an outer right edge of 200 and a bar 16 wide, the bar spans 183 to 199. Callers then set
  // the list's right edge to bar.left + 1 = 184, so list and bar overlap by one pixel.
  Rect bar = outer;
  InsetRect(&bar, 1, 1);
  bar.left = SInt16(bar.right - GetScrollBarWidth());
  if (list->growBox) bar.bottom = SInt16(bar.bottom - GetScrollBarWidth());
  return bar;
}

/* The outer rectangle of the current layout. */
Rect OuterRect(const ListRecord* list) {
  // Exact inverse of the narrowing to bar.left + 1: 184 + 16 gives back 200. If one formula
  // changes, the other must follow, or the list drifts sideways at each layout.
  Rect outer = list->listRect;
  outer.right = SInt16(outer.right + GetScrollBarWidth());
  return outer;
}

void LayOutLines(ListRecord* list) {
  // A line height of zero would divide by zero below.
  const SInt16 lh = std::max<SInt16>(1, list->lineHeight);
  const SInt32 h = std::max<SInt32>(0, list->listRect.bottom - list->listRect.top - 4);
  if (!list->keepRect) {
    // A rectangle 100 high leaves h = 96; at 15 per line that is 6 lines, and the bottom moves up
    // to top + 94. Laying out again at 94 gives 6 lines once more, so repeated layouts do not
    // shrink the list further.
    list->visibleLines = SInt16(std::max<SInt32>(1, h / lh));
    list->listRect.bottom = SInt16(lh * list->visibleLines + list->listRect.top + 4);
    list->topOffset = 0;
    list->bottomOverhang = 0;
    return;
  }
  // Rounded up, so a partly showing line counts as a slot. With h = 96 and a line height of 15
  // there are 7 slots needing 105 pixels, and cut is 15 - 6 = 9, the part that does not fit.
  list->visibleLines = SInt16(std::max<SInt32>(1, (h + lh - 1) / lh));
  const SInt16 cut = SInt16(lh - h % lh);
  // A pushed-up top line survives only if the offset still makes the height come out in whole
  // lines, as 9 + 96 = 105 does for 15. Otherwise the offset is dropped below and the area
  // redrawn, since its lines were drawn shifted.
  if (list->topOffset != 0 && list->bottomOverhang == 0 && (list->topOffset + h) % lh == 0) {
    list->topOffset = cut;
    return;
  }
  if (list->topOffset != 0 && list->window != nullptr) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(list->window);
    InvalRect(&list->listRect);
    SetPort(saved);
  }
  list->topOffset = 0;
  // An overhang exists only when there are enough lines to reach the last slot; a shorter list has
  // nothing there to cut.
  list->bottomOverhang = (list->visibleLines <= list->lineCount && h % lh != 0) ? cut : 0;
}

/* Lays out within the unchanged outer rectangle. */
void ReLayOut(ListRecord* list) {
  list->listRect = OuterRect(list);
  MakeListPartsJive(list);
}

/* Erases and redraws the lines first..last that show, under the clip the
   caller set. */
void DrawLines(ListRecord* list, SInt32 first, SInt32 last) {
  // Callers may pass a range wider than the screen. It is trimmed to existing lines in view, so
  // slots past the last line are neither erased nor drawn here.
  first = std::max<SInt32>(first, list->topLine);
  last = std::min<SInt32>(last, LastVisibleSlot(list));
  for (SInt32 n = first; n <= last; ++n) {
    Rect r;
    GetClippedListRect(list, SInt16(n), &r);
    EraseRect(&r);
    DrawLineInList(list, SInt16(n));
  }
}

void MakeScrollBar(ListRecord* list, const Rect& bar, SInt16 max) {
  static const unsigned char kNoTitle[1] = {0};
  list->scrollBar = NewControl(list->window, &bar, kNoTitle, true, 1, 1, max, scrollBarProc, 0);
  if (list->scrollBar != nullptr) HiliteControl(list->scrollBar, max > 1 ? kActiveHilite : kInactiveHilite);
}

}  // namespace

extern "C" {

/* ---- Set-up and lifetime ---- */

void InitList(ListRecord* list, WindowPtr window, const Rect* rect, SInt16 lineCount, ListProc proc) {
  if (list == nullptr || rect == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  if (window != nullptr) SetPort(window);
  // Every field is overwritten without disposing anything, so a record already in use must go
  // through CleanUpList first, as ReInitList does. This also resets growBox, keepRect and any
  // pending range.
  std::memset(static_cast<void*>(list), 0, sizeof(ListRecord));
  list->fontNum = qd.thePort->txFont;
  list->fontSize = qd.thePort->txSize;
  FontInfo info;
  GetFontInfo(&info);
  list->lineHeight = SInt16(std::max(1, info.ascent + info.descent + 1));
  list->tag = kListTag;
  list->window = window;
  Rect outer = *rect;
  // The division takes 2 off the height but the next line adds 4 back, so the list can end up
  // taller than asked: height 92 at 15 per line gives 6 lines and 94. The dirty area is therefore
  // the union of both rectangles.
  list->visibleLines = SInt16(std::max(1, (outer.bottom - outer.top - 2) / list->lineHeight));
  outer.bottom = SInt16(list->lineHeight * list->visibleLines + outer.top + 4);
  if (window != nullptr) {
    Rect dirty;
    UnionRect(rect, &outer, &dirty);
    InsetRect(&dirty, -2, -2);
    InvalRect(&dirty);
  }
  const Rect bar = ScrollBarRectFor(list, outer);
  list->listRect = outer;
  list->listRect.right = SInt16(bar.left + 1);
  list->topLine = 1;
  list->state = kListActive;
  list->multiple = 1;
  list->toggle = 1;
  list->lineCount = std::max<SInt16>(0, lineCount);
  list->proc = proc;
  if (window != nullptr) {
    MakeScrollBar(list, bar, SInt16(std::max(1, list->lineCount - list->visibleLines + 1)));
    InvalRect(&bar);
  }
  // Sent once the fields and the scroll bar are in place, so the proc sees a complete list and may
  // change it, for instance by setting clientRef.
  ListProcParams p = MakeParams(list, kListInit);
  CallProc(list, &p);
  SetPort(saved);
}

void ReInitList(ListRecord* list, SInt16 lineCount, ListProc proc) {
  if (list == nullptr) return;
  WindowPtr window = list->window;
  // Taken before the clean-up and the reset in InitList, which wipes listRect.
  const Rect outer = OuterRect(list);
  const uintptr_t oldRef = list->clientRef;
  // The dispose message sees a clientRef of 0. Afterwards the old value returns unless the new
  // proc set its own while handling kListInit.
  list->clientRef = 0;
  CleanUpList(list);
  InitList(list, window, &outer, lineCount, proc);
  if (list->clientRef == 0) list->clientRef = oldRef;
}

void CleanUpList(ListRecord* list) {
  if (list == nullptr) return;
  // The proc hears first, while clientHandle, the selection and the scroll bar still exist. A proc
  // that disposes clientHandle itself must also clear the field, or it would be disposed a second
  // time below.
  ListProcParams p = MakeParams(list, kListDispose);
  CallProc(list, &p);
  DisposeAndClear(&list->clientHandle);
  list->lineCount = 0;
  DisposeAndClear(&list->selLines);
  list->selCount = 0;
  DisposeAndClear(&list->selectableBits);
  if (list->scrollBar != nullptr) DisposeControl(list->scrollBar);
  list->scrollBar = nullptr;
}

Boolean ValidListRecord(const ListRecord* list) {
  if (list == nullptr || list->tag != kListTag) return false;
  if (list->window != nullptr && !WLValidWindow(list->window)) return false;
  return true;
}

void AttachListRecord(ListRecord* list, ListProc proc, WindowPtr window, Handle clientHandle,
                      uintptr_t clientRef) {
  if (list == nullptr) return;
  // Unlike InitList this keeps the rest of the record, so listRect, lineHeight and lineCount must
  // already be filled in. Handles or a scroll bar it refers to are replaced without being
  // disposed.
  list->proc = proc;
  list->window = window;
  list->clientHandle = clientHandle;
  list->clientRef = clientRef;
  if (window != nullptr) {
    // The bar starts out empty because ReLayOut gives it its real size, position and range.
    const Rect empty = {0, 0, 0, 0};
    MakeScrollBar(list, empty, 1);
  }
  ReLayOut(list);
}

uintptr_t ListGetClientRef(const ListRecord* list) { return list == nullptr ? 0 : list->clientRef; }

void ListSetClientRef(ListRecord* list, uintptr_t ref) {
  if (list != nullptr) list->clientRef = ref;
}

/* ---- Layout ---- */

void MakeListPartsJive(ListRecord* list) {
  if (list == nullptr) return;
  // On entry listRect must hold the outer rectangle, not the list area. Calling this twice without
  // widening in between takes the scroll-bar width off twice; ReLayOut does the widening.
  const Rect outer = list->listRect;
  const Rect bar = ScrollBarRectFor(list, outer);
  list->listRect.right = SInt16(bar.left + 1);
  LayOutLines(list);
  if (list->scrollBar != nullptr) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(list->window);
    // With the pen hidden, resizing and moving the bar draw nothing in between; it appears at its
    // final place.
    HidePen();
    SizeControl(list->scrollBar, SInt16(bar.right - bar.left), SInt16(bar.bottom - bar.top));
    MoveControl(list->scrollBar, bar.left, bar.top);
    ShowPen();
    if (list->state != kListHidden && !EmptyRect(&list->listRect)) {
      ShowControl(list->scrollBar);
    } else {
      HideControl(list->scrollBar);
    }
    SetPort(saved);
  }
  UpdateNameCount(list);
}

void MuckWithListSizes(ListRecord* list, const Rect* outerRect, SInt16 lineHeight, Boolean keepRect) {
  if (list == nullptr || outerRect == nullptr) return;
  // Changes the layout without erasing the old one, so the caller has to see to redrawing. A
  // lineHeight of 0 or less keeps the present height.
  list->keepRect = keepRect ? 1 : 0;
  list->listRect = *outerRect;
  if (lineHeight > 0) list->lineHeight = lineHeight;
  MakeListPartsJive(list);
}

void ResizeList(ListRecord* list, const Rect* outerRect) {
  if (list == nullptr || outerRect == nullptr) return;
  // Compared in list-area form, since listRect does not include the scroll bar. When whole-line
  // rounding has shortened the list, asking for the same unrounded height again does not match and
  // lays out anew.
  Rect wanted = *outerRect;
  wanted.right = SInt16(ScrollBarRectFor(list, *outerRect).left + 1);
  if (EqualRect(&wanted, &list->listRect)) return;
  GrafPtr saved;
  GetPort(&saved);
  if (list->window != nullptr) SetPort(list->window);
  list->fontNum = qd.thePort->txFont;
  list->fontSize = qd.thePort->txSize;
  if (list->state != kListHidden && list->window != nullptr) {
    PenState pen;
    GetPenState(&pen);
    if (list->scrollBar != nullptr) {
      // Copied out of the control record, which sits in a relocatable block, before its address is
      // passed to drawing calls.
      Rect barRect = (*list->scrollBar)->contrlRect;
      EraseRect(&barRect);
      InvalRect(&barRect);
    }
    // With the top line pushed up, all lines will shift when the offset is reset below, so the
    // whole area is erased. Otherwise the exclusive-or of old inner and new outer area erases just
    // what differs and keeps lines common to both on screen.
    if (list->topOffset != 0) {
      EraseRect(&list->listRect);
      InvalRect(&list->listRect);
    } else {
      Rect oldInner = InnerRect(list);
      Rect newOuter = *outerRect;
      InsetRect(&newOuter, -2, -2);
      RgnHandle a = NewRgn();
      RgnHandle b = NewRgn();
      if (a != nullptr && b != nullptr) {
        RectRgn(a, &oldInner);
        RectRgn(b, &newOuter);
        XorRgn(a, b, a);
        EraseRgn(a);
        InvalRgn(a);
      }
      if (a != nullptr) DisposeRgn(a);
      if (b != nullptr) DisposeRgn(b);
    }
    PenMode(patCopy);
    SetPenState(&pen);
  }
  list->listRect = *outerRect;
  list->topOffset = 0;
  MakeListPartsJive(list);
  if (list->state != kListHidden && list->window != nullptr) {
    if (list->scrollBar != nullptr) {
      Rect barRect = (*list->scrollBar)->contrlRect;
      InvalRect(&barRect);
    }
    FrameRect(&list->listRect);
  }
  SetPort(saved);
}

void SetListGrowBoxState(ListRecord* list, Boolean on) {
  // growBox holds 0 or 1, so the argument is brought to the same form before comparing; an
  // unchanged state causes no layout.
  if (list == nullptr || UInt8(on ? 1 : 0) == list->growBox) return;
  list->growBox = on ? 1 : 0;
  ReLayOut(list);
}

void ListSetFont(ListRecord* list, SInt16 font, SInt16 size) {
  if (list == nullptr) return;
  list->fontNum = font;
  list->fontSize = size;
  // The list's window remains the current port, with the new font set, after this returns; a
  // caller drawing elsewhere must set its port again.
  if (list->window != nullptr) SetPort(list->window);
  TextFont(font);
  TextSize(size);
  FontInfo info;
  GetFontInfo(&info);
  // Same formula as in InitList, so a list set up in a font and one switched to it get equal line
  // heights.
  list->lineHeight = SInt16(std::max(1, info.ascent + info.descent + 1));
  ReLayOut(list);
  if (list->window != nullptr) {
    InvalRect(&list->listRect);
    if (list->scrollBar != nullptr) {
      Rect barRect = (*list->scrollBar)->contrlRect;
      InvalRect(&barRect);
    }
  }
}

void GetListGrowBoxRect(const ListRecord* list, Rect* out) {
  if (out == nullptr) return;
  *out = Rect{0, 0, 0, 0};
  if (list == nullptr || !list->growBox) return;
  // The box fills the gap ScrollBarRectFor leaves under the bar: an outer bottom of 200 and a
  // width of 16 end the bar at 183, and the box runs from 183 to 199.
  Rect bar = ScrollBarRectFor(list, OuterRect(list));
  out->left = bar.left;
  out->right = bar.right;
  out->top = bar.bottom;
  out->bottom = SInt16(bar.bottom + GetScrollBarWidth());
}

Boolean HitInListGrowBox(const ListRecord* list, Point pt) {
  Rect box;
  // Without a grow box the rectangle is empty and contains no point, so no separate test is
  // needed.
  GetListGrowBoxRect(list, &box);
  return PtInRect(pt, &box);
}

/* ---- Line count and scrolling ---- */

void ChangedListNameCount(ListRecord* list) {
  if (list == nullptr) return;
  // The caller stores the new lineCount first; this only adapts to it. Selection and selectable
  // bits go because they are kept by line number and sized for the old count.
  DisposeAndClear(&list->selLines);
  list->selCount = 0;
  DisposeAndClear(&list->selectableBits);
  if (list->topOffset > list->lineCount) list->topOffset = 0;
  if (list->bottomOverhang > list->lineCount) list->bottomOverhang = 0;
  LayOutLines(list);
  UpdateNameCount(list);
}

void UpdateNameCount(ListRecord* list) {
  if (list == nullptr || list->scrollBar == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(list->window);
  const bool active = list->state == kListActive;
  HidePen();
  const bool offset = list->topOffset != 0 || list->bottomOverhang != 0;
  HiliteControl(list->scrollBar,
                (list->lineCount <= 1 && !offset) ? kInactiveHilite : (active ? kActiveHilite : kInactiveHilite));
  // Runs before the erasing below because it may move topLine back to 1, and the visibility test
  // relies on topLine.
  SetListControls(list, list->topLine);
  ShowPen();
  if (active) {
    Draw1Control(list->scrollBar);
    Rect rest = list->listRect;
    rest.bottom = SInt16(rest.bottom - 2);
    rest.left = SInt16(rest.left + 2);
    rest.right = SInt16(rest.right - 2);
    rest.top = SInt16(rest.top + 2);
    // Finds the blank part under the last line. If that line shows, erasing starts at its bottom;
    // if it lies further down, nothing is blank; if it is above topLine, as with an empty list,
    // the whole inside is erased.
    const SInt16 last = list->lineCount;
    if (last >= list->topLine && IsLineVisible(list, last)) {
      Rect lastRect;
      GetListRect(list, last, &lastRect);
      rest.top = lastRect.bottom;
    } else if (last >= list->topLine) {
      rest.top = rest.bottom;
    }
    if (rest.top < rest.bottom) EraseRect(&rest);
  }
  SetPort(saved);
}

void SetListControls(ListRecord* list, SInt16 top) {
  if (list == nullptr) return;
  if (list->lineCount != 0 && top > list->lineCount) top = 1;
  list->topLine = std::max<SInt16>(1, top);
  if (list->scrollBar == nullptr) return;
  const bool offset = list->topOffset != 0 || list->bottomOverhang != 0;
  SetControlMinimum(list->scrollBar, 1);
  SetControlMaximum(list->scrollBar,
                    SInt16(std::max(list->lineCount - list->visibleLines, 0) + 1 + (offset ? 1 : 0)));
  SetControlValue(list->scrollBar,
                  SInt16(list->topLine + ((list->topOffset != 0 && list->bottomOverhang == 0) ? 1 : 0)));
  // The bar is activated only if it was inactive, so a part highlighted while the mouse is down
  // keeps its highlight.
  const UInt8 hilite = (*list->scrollBar)->contrlHilite;
  if (top < 2 && list->lineCount <= list->visibleLines && !offset) {
    HiliteControl(list->scrollBar, kInactiveHilite);
  } else if (list->state != kListActive) {
    HiliteControl(list->scrollBar, kInactiveHilite);
  } else if (hilite == kInactiveHilite || hilite == kInactiveHiliteAlso) {
    HiliteControl(list->scrollBar, kActiveHilite);
  }
}

void PositionSelection(ListRecord* list, SInt16 mode) {
  if (list == nullptr) return;
  const SInt16 first = ListFirstSelected(list);
  SInt32 top = 1;
  if (first != 0) {
    switch (mode) {
      case 0:
        top = std::max(1, first - list->visibleLines + 1);
        break;
      case 1: {
        bool anyVisible = false;
        const SInt32* lines = SelectedLines(list);
        for (SInt32 i = 0; i < list->selCount && lines != nullptr && !anyVisible; ++i) {
          anyVisible = IsLineVisible(list, SInt16(lines[i]));
        }
        // The extra test on first covers a pending range, whose lines are not yet in selLines.
        if (anyVisible || IsLineVisible(list, first)) {
          top = list->topLine;
        } else {
          top = first - list->visibleLines / 2 + 1;
          top = std::min<SInt32>(top, list->lineCount - list->visibleLines + 1);
          top = std::max<SInt32>(top, 1);
        }
        break;
      }
      default:
        top = first;
        break;
    }
  }
  if (list->scrollBar != nullptr && GetControlValue(list->scrollBar) == top) return;
  if (list->scrollBar == nullptr && list->topLine == top) return;
  SetListControls(list, SInt16(top));
  if (list->window != nullptr) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(list->window);
    InvalRect(&list->listRect);
    SetPort(saved);
  }
}

void ScrollListLines(ListRecord* list, SInt16 n) {
  if (list == nullptr) return;
  const SInt16 lh = list->lineHeight;
  // A positive n moves the contents down and topLine towards 1. The distance is not shortened when
  // topLine stops at 1, so the caller must keep n within the lines available.
  SInt32 distance = SInt32(n) * lh;
  SInt32 first = 0;
  SInt32 last = -1;
  const SInt32 magnitude = n < 0 ? -n : n;
  if (magnitude < list->visibleLines) {
    if (n < 0) {
      first = list->topLine + list->visibleLines;
    } else if (n > 0) {
      first = list->topLine - n;
    } else {
      first = list->topOffset != 0 ? list->topLine : list->topLine + list->visibleLines - 1;
    }
    last = first + std::max<SInt32>(magnitude, 1) - 1;
  }
  // The traded offset joins the distance. With 15-pixel lines, an overhang of 9 and n = -1, the
  // contents move up 24, so the new last line is whole. The line that was cut must be redrawn too,
  // hence first drops by one.
  if (n <= 0 && list->bottomOverhang != 0) {
    distance -= list->bottomOverhang;
    list->topOffset = list->bottomOverhang;
    list->bottomOverhang = 0;
    first -= 1;
  } else if (list->topOffset != 0) {
    distance += list->topOffset;
    list->bottomOverhang = list->topOffset;
    list->topOffset = 0;
    last += 1;
  }
  list->topLine = SInt16(std::max<SInt32>(1, list->topLine - n));
  // A move of a page or more keeps no line on screen, so the whole new page is drawn.
  if (magnitude >= list->visibleLines) {
    first = list->topLine;
    last = list->topLine + list->visibleLines - 1;
  }
  SetListControls(list, list->topLine);
  if (list->window == nullptr || list->state == kListHidden) return;
  ListPort port(list);
  RgnHandle savedClip = NewRgn();
  RgnHandle update = NewRgn();
  // The position has already changed, so without the regions the whole list is invalidated and
  // redrawn by a later update.
  if (savedClip == nullptr || update == nullptr) {
    if (savedClip != nullptr) DisposeRgn(savedClip);
    if (update != nullptr) DisposeRgn(update);
    InvalRect(&list->listRect);
    return;
  }
  GetClip(savedClip);
  Rect inner = InnerRect(list);
  ClipRect(&inner);
  ScrollRect(&inner, 0, SInt16(distance), update);
  // ScrollRect may report more than the uncovered lines, for instance where another window hid
  // part of the list. The range is widened to match; a result of 0 from FindWhere is ignored.
  Rect box = (*update)->rgnBBox;
  if (!EmptyRect(&box)) {
    SInt16 top = 0;
    SInt16 bottom = 0;
    Rect ignored;
    FindWhere(list, box.top, &top, &ignored);
    FindWhere(list, SInt16(box.bottom - 1), &bottom, &ignored);
    if (top > 0) first = std::min<SInt32>(first, top);
    if (bottom > 0) last = std::max<SInt32>(last, bottom);
  }
  // Clipping to the update region keeps DrawLines from touching pixels the scroll already put in
  // place.
  SetClip(update);
  DrawLines(list, first, last);
  SetClip(savedClip);
  DisposeRgn(savedClip);
  DisposeRgn(update);
}

/* ---- Selection ---- */

void SetListsSelectionMethod(ListRecord* list, Boolean single, Boolean toggle) {
  // Asking for single selection again leaves the selection alone; other calls clear it. Toggling
  // is stored only together with multiple selection.
  if (list == nullptr || (single && !list->multiple)) return;
  list->multiple = single ? 0 : 1;
  list->toggle = (list->multiple && toggle) ? 1 : 0;
  ListDeselect(list);
}

Boolean IsListSelected(const ListRecord* list, SInt16 n) {
  if (list == nullptr) return false;
  // Inside a pending range the range decides, whatever selLines says; outside it the stored lines
  // do.
  if (list->rangeFirst != 0 && n >= list->rangeFirst && n <= list->rangeLast) return !list->rangeRemoves;
  return IsInSelLines(list, n);
}

SInt16 ListFirstSelected(const ListRecord* list) {
  if (list == nullptr) return 0;
  SInt16 first = 0;
  const SInt32* lines = SelectedLines(list);
  if (lines != nullptr && list->selCount > 0) first = SInt16(lines[0]);
  if (list->rangeFirst != 0 && !list->rangeRemoves && (first == 0 || list->rangeFirst < first)) {
    first = list->rangeFirst;
  }
  if (list->rangeFirst != 0 && list->rangeRemoves) {
    /* Listed lines inside a removing range are not selected. */
    first = 0;
    for (SInt32 i = 0; lines != nullptr && i < list->selCount; ++i) {
      if (lines[i] < list->rangeFirst || lines[i] > list->rangeLast) {
        first = SInt16(lines[i]);
        break;
      }
    }
  }
  return first;
}

SInt16 GetListSelectCount(const ListRecord* list) {
  if (list == nullptr) return 0;
  // Starts from the stored lines and counts only what the range changes. With 2, 3 and 5 stored
  // and a range of 3 to 6, adding brings in 4 and 6 for a total of 5, and removing takes 3 and 5
  // for a total of 1.
  SInt32 count = list->selCount;
  if (list->rangeFirst != 0) {
    for (SInt32 n = list->rangeFirst; n <= list->rangeLast; ++n) {
      const bool listed = IsInSelLines(list, SInt16(n));
      if (list->rangeRemoves && listed) --count;
      if (!list->rangeRemoves && !listed) ++count;
    }
  }
  return SInt16(count);
}

void SetLineState(ListRecord* list, SInt16 n, Boolean selectable) {
  if (list == nullptr || n < 1 || n > list->lineCount) return;
  if (list->selectableBits == nullptr) {
    if (selectable) return;
    list->selectableBits = NewHandle((list->lineCount - 1) / 8 + 1);
    if (list->selectableBits == nullptr) return;
    std::memset(*list->selectableBits, 0xFF, size_t(GetHandleSize(list->selectableBits)));
  }
  if (GetHandleSize(list->selectableBits) <= (n - 1) / 8) return;
  if (selectable) {
    BitSet(*list->selectableBits, n - 1);
  } else {
    BitClr(*list->selectableBits, n - 1);
  }
}

Boolean IsLineSelectable(const ListRecord* list, SInt16 n) {
  // Lines outside the list or beyond the bit block answer true, so callers must check the range
  // themselves.
  if (list == nullptr || n < 1 || n > list->lineCount || list->selectableBits == nullptr) return true;
  if (GetHandleSize(list->selectableBits) <= (n - 1) / 8) return true;
  return BitTst(*list->selectableBits, n - 1);
}

Boolean IsLineVisible(const ListRecord* list, SInt16 n) {
  // Counts slots, not lines: a partly cut line is visible, and so is a slot number past the last
  // line.
  return list != nullptr && n >= list->topLine && n <= list->topLine + list->visibleLines - 1;
}

void SetListSelection(ListRecord* list, SInt16 n) {
  if (list == nullptr || list->lineCount < 1) return;
  n = ClampLine(list, n);
  if (!IsLineSelectable(list, n)) return;
  if (list->selCount == 1 && SelectedLines(list)[0] == n) return;
  // Allocated before anything changes, so running out of memory leaves the old selection and its
  // highlight intact.
  Handle single = NewHandle(sizeof(SInt32));
  if (single == nullptr) return;
  *reinterpret_cast<SInt32*>(*single) = n;
  RgnHandle before = HighlightBefore(list);
  DisposeAndClear(&list->selLines);
  list->selLines = single;
  list->selCount = 1;
  FinishHighlight(list, before);
}

void AddToListSelection(ListRecord* list, SInt16 n) {
  if (list == nullptr || list->lineCount < 1) return;
  if (!list->multiple) {
    SetListSelection(list, n);
    return;
  }
  n = ClampLine(list, n);
  if (!IsLineSelectable(list, n)) return;
  RgnHandle before = HighlightBefore(list);
  // A range of one line, so the merge in ListCommitRange keeps the order and avoids a duplicate.
  // It also ends any pending range.
  ListCommitRange(list, n, n, false);
  FinishHighlight(list, before);
}

void RemoveFromListSelection(ListRecord* list, SInt16 n) {
  if (list == nullptr || list->lineCount < 1) return;
  n = ClampLine(list, n);
  RgnHandle before = HighlightBefore(list);
  ListCommitRange(list, n, n, true);
  FinishHighlight(list, before);
}

void ListDeselect(ListRecord* list) {
  if (list == nullptr) return;
  if (list->selCount == 0 && list->selLines == nullptr && list->rangeFirst == 0) return;
  if (list->state == kListActive && list->window != nullptr) {
    RgnHandle rgn = NewRgn();
    RgnHandle clip = NewRgn();
    if (rgn != nullptr && clip != nullptr) {
      // The region is built from the selection, so it must be taken and inverted before the fields
      // below are cleared.
      ListHighlightRegion(list, rgn);
      Rect area = list->listRect;
      InsetRect(&area, 0, 2);
      RectRgn(clip, &area);
      SectRgn(rgn, clip, rgn);
      GrafPtr saved;
      GetPort(&saved);
      SetPort(list->window);
      InvertRgn(rgn);
      SetPort(saved);
    }
    if (rgn != nullptr) DisposeRgn(rgn);
    if (clip != nullptr) DisposeRgn(clip);
  }
  DisposeAndClear(&list->selLines);
  list->rangeFirst = 0;
  list->rangeLast = 0;
  list->selCount = 0;
}

void ListCommitRange(ListRecord* list, SInt16 first, SInt16 last, Boolean removes) {
  if (list == nullptr) return;
  const auto clearRange = [list] {
    list->rangeFirst = 0;
    list->rangeLast = 0;
    list->rangeRemoves = 0;
  };
  if (first == 0 || last == 0 || first > last) {
    clearRange();
    return;
  }
  // A range without a single selectable line changes nothing, even when removing.
  bool anySelectable = false;
  for (SInt32 n = first; n <= last && !anySelectable; ++n) anySelectable = IsLineSelectable(list, SInt16(n));
  if (!anySelectable) {
    clearRange();
    return;
  }
  // Removing lines forgets the anchor line and click time, even if nothing turns out to be stored.
  if (removes) {
    list->anchorLine = 0;
    list->clickTicks = 0;
  }
  const SInt32* lines = SelectedLines(list);
  if (lines == nullptr && removes) {
    clearRange();
    return;
  }
  // Room for the worst case, where no line of the range is stored yet; SetHandleSize trims the
  // block afterwards.
  SInt32 room = list->selCount + (removes ? 0 : last - first + 1);
  Handle merged = NewHandle(Size(std::max<SInt32>(room, 1)) * Size(sizeof(SInt32)));
  if (merged == nullptr) {
    clearRange();
    return;
  }
  // Fetched again because NewHandle may have moved the block. Nothing may allocate while lines and
  // out are in use.
  lines = SelectedLines(list);
  SInt32* out = reinterpret_cast<SInt32*>(*merged);
  SInt32 count = 0;
  SInt32 i = 0;
  // Merges in three steps: stored lines before the range, the range itself, then stored lines
  // after it. With 2, 5 and 9 stored and a range of 4 to 6, adding gives 2, 4, 5, 6, 9 and
  // removing gives 2, 9. Stored lines inside the range are skipped, which prevents duplicates.
  for (; i < list->selCount && lines[i] < first; ++i) out[count++] = lines[i];
  if (!removes) {
    for (SInt32 n = first; n <= last; ++n) {
      if (IsLineSelectable(list, SInt16(n))) out[count++] = n;
    }
  }
  for (; i < list->selCount; ++i) {
    if (lines[i] > last) out[count++] = lines[i];
  }
  SetHandleSize(merged, Size(std::max<SInt32>(count, 1)) * Size(sizeof(SInt32)));
  DisposeAndClear(&list->selLines);
  // An empty selection is kept as a null handle, the form ListDeselect tests for.
  if (count == 0) {
    DisposeHandle(merged);
  } else {
    list->selLines = merged;
  }
  list->selCount = SInt16(count);
  clearRange();
}

void ListHighlightRegion(ListRecord* list, RgnHandle rgn) {
  if (list == nullptr || rgn == nullptr) return;
  // Emptied first, so the caller has a valid region even if the proc adds nothing or the work
  // stops early.
  SetEmptyRgn(rgn);
  ListProcParams p = MakeParams(list, kListHighlightRegion);
  p.rgn = rgn;
  // Any answer other than 1 means the proc's region stands as it is.
  if (CallProc(list, &p) != 1) return;
  RgnHandle one = NewRgn();
  if (one == nullptr) return;
  const SInt16 last = LastVisibleSlot(list);
  for (SInt16 n = list->topLine; n <= last; ++n) {
    if (!IsListSelected(list, n) || !IsLineSelectable(list, n)) continue;
    Rect r;
    // The clipped rectangle keeps the highlight of a partly cut line within the part that shows.
    GetClippedListRect(list, n, &r);
    RectRgn(one, &r);
    UnionRgn(rgn, one, rgn);
  }
  DisposeRgn(one);
}

}  // extern "C"
