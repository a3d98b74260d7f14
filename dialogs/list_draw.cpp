/*
** The list control's geometry and drawing: where each line lies, drawing
** lines through the owner's procedure with the highlight inverted over
** them, the whole list with its bevel and scroll bar, the focus frame, the
** state changes between hidden, shown, inactive and active, and changing
** the line count of a shown list in place.
**
** Line n lies (n - topLine) line heights below the top of the list area
** inset by 2, moved up by topOffset; nothing outside the visible slots has
** a rectangle. Drawing always restores the caller's port, font and clip.
*/
#include <algorithm>
#include <cstring>

#include "draw_helpers.h"
#include "window_layer.h"
#include "platform/memory/memory.h"
#include "dialogs/list_internal.h"

using namespace nblist;

namespace {

// The frame rectangle is pushed out by 3 and the pen draws 2 wide inside it, so one pixel between
// the list and its focus frame stays untouched.
constexpr SInt16 kFocusFrameWidth = 2;
constexpr SInt16 kFocusFrameOutset = 3;

/* The list area joined with the scroll bar. */
Rect ListAndBarRect(const ListRecord* list) {
  Rect r = list->listRect;
  if (list->scrollBar != nullptr) {
    Rect bar = (*list->scrollBar)->contrlRect;
    r.right = std::max(r.right, bar.right);
  }
  return r;
}

// InvalRect works on the current port, in its local coordinates, so the list's window has to be
// the port for the call. The caller's port is put back afterwards.
void InvalInPort(const ListRecord* list, const Rect* r) {
  if (list->window == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(list->window);
  InvalRect(r);
  SetPort(saved);
}

void DrawFocusFrame(const ListRecord* list, bool erase) {
  if (list->window == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(list->window);
  PenState pen;
  GetPenState(&pen);
  Rect r = ListAndBarRect(list);
  InsetRect(&r, -kFocusFrameOutset, -kFocusFrameOutset);
  PenSize(kFocusFrameWidth, kFocusFrameWidth);
  // The pattern follows the state at the moment of the call. patBic clears the pixels the pattern
  // would set, so a black pen wipes the whole frame and a gray one clears just its own dots.
  // Remove a frame drawn in black before the list becomes inactive.
  PenPat(list->state == kListInactive ? &qd.gray : &qd.black);
  if (erase) PenMode(patBic);
  FrameRect(&r);
  SetPenState(&pen);
  SetPort(saved);
}

}  // namespace

extern "C" {

void GetListRect(const ListRecord* list, SInt16 n, Rect* out) {
  if (out == nullptr) return;
  *out = Rect{0, 0, 0, 0};
  if (list == nullptr || n < list->topLine || n > LastVisibleSlot(list)) return;
  Rect r = InnerRect(list);
  r.top = SInt16(r.top + (n - list->topLine) * list->lineHeight - list->topOffset);
  r.bottom = SInt16(r.top + list->lineHeight);
  *out = r;
}

// Cuts the rectangle from GetListRect to listRect, which still includes the 2-pixel border.
// Callers test for an empty result, not for an error code.
void GetClippedListRect(const ListRecord* list, SInt16 n, Rect* out) {
  if (out == nullptr) return;
  GetListRect(list, n, out);
  if (list == nullptr || EmptyRect(out)) return;
  Rect area = list->listRect;
  if (!SectRect(out, &area, out)) *out = Rect{0, 0, 0, 0};
}

// The inverse of GetListRect, by vertical position alone. Above the inner area the line is -1,
// below it 0, both with an empty rectangle. The result may lie past lineCount, so callers check
// that. A null list leaves both outputs unset.
void FindWhere(const ListRecord* list, SInt16 v, SInt16* outLine, Rect* outRect) {
  if (list == nullptr) return;
  const Rect inner = InnerRect(list);
  SInt16 line = 0;
  Rect r = {0, 0, 0, 0};
  if (v < inner.top) {
    line = -1;
  } else if (v < inner.bottom) {
    // Adding topOffset counts from the true top of the cut first line. With inner top 10, height
    // 12, topLine 3 and offset 4, v = 30 gives 24 / 12 + 3 = 5, and v = 29 gives 23 / 12 + 3 = 4.
    // The lower bound of 1 prevents a division by zero.
    line = SInt16((v - inner.top + list->topOffset) / std::max<SInt16>(1, list->lineHeight) + list->topLine);
    r = inner;
    r.top = SInt16(inner.top + (line - list->topLine) * list->lineHeight - list->topOffset);
    r.bottom = SInt16(r.top + list->lineHeight);
  }
  if (outLine != nullptr) *outLine = line;
  if (outRect != nullptr) *outRect = r;
}

void DrawLineInList(ListRecord* list, SInt16 n) {
  if (list == nullptr || n < list->topLine || n > LastVisibleSlot(list)) return;
  ListPort port(list);
  ListProcParams p = MakeParams(list, kListDrawLine);
  p.line = n;
  GetListRect(list, n, &p.lineRect);
  p.selected = IsListSelected(list, n) ? 1 : 0;
  // The procedure receives the parameters by pointer and may change them, so the highlight uses a
  // copy of the rectangle taken before the call.
  const Rect lineRect = p.lineRect;
  // An answer of 1 asks for the standard highlight. With another answer, or in a list that is not
  // active, the line stays as the procedure left it.
  if (CallProc(list, &p) != 1 || list->state != kListActive) return;
  RgnHandle highlight = NewRgn();
  RgnHandle line = NewRgn();
  if (highlight != nullptr && line != nullptr) {
    ListHighlightRegion(list, highlight);
    RectRgn(line, &lineRect);
    // The highlight region covers the whole selection; without this intersection, drawing one line
    // would invert the other selected lines too.
    SectRgn(highlight, line, highlight);
    InvertRgn(highlight);
  }
  if (highlight != nullptr) DisposeRgn(highlight);
  if (line != nullptr) DisposeRgn(line);
}

void RedrawTheseListLines(ListRecord* list, SInt32 count, Handle lines) {
  if (list == nullptr || lines == nullptr || list->window == nullptr) return;
  // The count is cut to what the handle really holds, so a count that is too large cannot read
  // past its end.
  count = std::min<SInt32>(count, SInt32(GetHandleSize(lines) / Size(sizeof(SInt32))));
  ListPort port(list);
  for (SInt32 i = 0; i < count; ++i) {
    // The handle is dereferenced anew on each pass because drawing calls the owner's procedure,
    // which may move memory. The range test runs on the 32-bit value, before it is narrowed to
    // SInt16.
    const SInt32 n = reinterpret_cast<SInt32*>(*lines)[i];
    if (n < list->topLine || n > LastVisibleSlot(list)) continue;
    Rect r;
    GetClippedListRect(list, SInt16(n), &r);
    // Erasing first removes an earlier inversion; DrawLineInList inverts again, and inverting over
    // old pixels would turn the highlight off.
    EraseRect(&r);
    DrawLineInList(list, SInt16(n));
  }
}

void RedrawListSelection(ListRecord* list) {
  if (list != nullptr) RedrawTheseListLines(list, list->selCount, list->selLines);
}

void DrawList(ListRecord* list) {
  if (list == nullptr || list->state == kListHidden || list->window == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(list->window);
  Rect outline = ListAndBarRect(list);
  outline.right = SInt16(outline.right + 2);
  // Nothing is drawn or validated when the list and its bar lie wholly outside the port's clip
  // region.
  if (!RectInRgn(&outline, qd.thePort->clipRgn)) {
    SetPort(saved);
    return;
  }
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  RgnHandle savedClip = NewRgn();
  // Without a region to hold the caller's clip it could not be restored, so the list is not drawn
  // at all.
  if (savedClip == nullptr) {
    SetPort(saved);
    return;
  }
  GetClip(savedClip);
  DrawSunkenBevel(&outline);
  Rect inner = InnerRect(list);
  ClipRect(&inner);
  EraseRect(&inner);
  // In the kListShownEmpty state the bevel and a blank interior are drawn, but the list area is
  // not validated, so a pending update for it stays pending.
  if (list->state != kListShownEmpty) {
    ListPort port(list);
    const SInt16 last = LastVisibleSlot(list);
    for (SInt16 n = list->topLine; n <= last; ++n) DrawLineInList(list, n);
    ValidRect(&list->listRect);
  }
  if (list->scrollBar != nullptr) {
    Rect bar = (*list->scrollBar)->contrlRect;
    ClipRect(&bar);
    Draw1Control(list->scrollBar);
    ValidRect(&bar);
  }
  if (list->growBox) {
    Rect box;
    GetListGrowBoxRect(list, &box);
    // The clip is still the inner area or the scroll bar at this point, and either could cut the
    // grow box off.
    SetClip(savedClip);
    OffsetRect(&box, 0, -1);
    DrawSizeBox3D(&box, list->state == kListActive);
    FrameRect(&box);
  }
  SetClip(savedClip);
  DisposeRgn(savedClip);
  RGBForeColor(&fore);
  RGBBackColor(&back);
  SetPort(saved);
}

void FrameList(ListRecord* list) {
  if (list != nullptr) DrawFocusFrame(list, false);
}

void UnframeList(ListRecord* list) {
  if (list != nullptr) DrawFocusFrame(list, true);
}

// The new state is stored first, then shown in one of two ways: a change between active and
// inactive inverts the highlight at once, while other changes invalidate the area for the next
// update. Without a window the state is just recorded.
void SetListState(ListRecord* list, UInt32 state) {
  if (list == nullptr || list->state == state) return;
  const UInt32 old = list->state;
  list->state = state;
  if (list->window == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(list->window);
  if (list->scrollBar != nullptr) {
    if (old == kListHidden) ShowControl(list->scrollBar);
    // A highlight value of 0 makes the control usable and 255 shows it as inactive.
    HiliteControl(list->scrollBar, state == kListActive ? 0 : 255);
  }
  const bool flip = (old == kListInactive && state == kListActive) || (old == kListActive && state == kListInactive);
  if (flip) {
    /* The lines stay; only their highlight comes or goes. */
    const UInt32 keep = list->state;
    // The region is worked out as for an active list in both directions. Inverting the same pixels
    // then adds the highlight or takes it away, and the requested state is put back below.
    list->state = kListActive;
    RgnHandle rgn = NewRgn();
    RgnHandle clip = NewRgn();
    if (rgn != nullptr && clip != nullptr) {
      ListHighlightRegion(list, rgn);
      RectRgn(clip, &list->listRect);
      SectRgn(rgn, clip, rgn);
      InvertRgn(rgn);
    }
    if (rgn != nullptr) DisposeRgn(rgn);
    if (clip != nullptr) DisposeRgn(clip);
    list->state = keep;
  } else {
    Rect area = list->listRect;
    // Coming from a higher state value, the border is left out of the update because it stays as
    // it is. This depends on the numeric order of the state constants.
    if (state == kListShownEmpty && old > state) InsetRect(&area, 2, 2);
    InvalRect(&area);
    if (state == kListHidden && list->scrollBar != nullptr) HideControl(list->scrollBar);
  }
  SetPort(saved);
}

// The caller owns the returned region and must dispose of it. It is null when it could not be
// allocated, and empty for a null list or null lines. Lines out of view are skipped, and a cut
// line adds just the part inside listRect.
RgnHandle ListLinesRegion(const ListRecord* list, SInt32 count, Handle lines) {
  RgnHandle rgn = NewRgn();
  if (rgn == nullptr || list == nullptr || lines == nullptr) return rgn;
  RgnHandle one = NewRgn();
  if (one == nullptr) return rgn;
  count = std::min<SInt32>(count, SInt32(GetHandleSize(lines) / Size(sizeof(SInt32))));
  for (SInt32 i = 0; i < count; ++i) {
    const SInt32 n = reinterpret_cast<SInt32*>(*lines)[i];
    if (n < list->topLine || n > LastVisibleSlot(list)) continue;
    Rect r;
    GetClippedListRect(list, SInt16(n), &r);
    RectRgn(one, &r);
    UnionRgn(rgn, one, rgn);
  }
  DisposeRgn(one);
  return rgn;
}

Boolean ListScrollToTopIfFits(ListRecord* list) {
  if (list == nullptr) return false;
  if (list->topLine < 2 && list->topOffset < 1) return false;
  // Counts the lines from the top line to the end: with 6 lines and topLine 4 that is 3, fewer
  // than 5 visible lines, so the list goes back to the top.
  if (list->lineCount - list->topLine + 1 >= list->visibleLines) return false;
  list->topOffset = 0;
  SetListControls(list, 1);
  InvalInPort(list, &list->listRect);
  return true;
}

// The buffer needs room for a length byte and up to 255 characters. An invalid line number gives
// an empty string, and the procedure's answer is not looked at.
void ListGetText(ListRecord* list, SInt16 n, StringPtr out) {
  if (out == nullptr) return;
  out[0] = 0;
  if (list == nullptr || n < 1 || n > list->lineCount) return;
  ListProcParams p = MakeParams(list, kListLineText);
  p.line = n;
  CallProc(list, &p);
  std::memcpy(out, p.text, size_t(p.text[0]) + 1);
}

void ListSetLineCount(ListRecord* list, SInt16 n) {
  if (list == nullptr || n < 0 || n == list->lineCount) return;
  const SInt16 old = list->lineCount;
  GrafPtr saved;
  GetPort(&saved);
  if (list->window != nullptr) SetPort(list->window);
  // With the pen hidden, the changes to the scroll bar draw nothing; it is drawn once after
  // ShowPen. The two calls must stay paired on the same port.
  HidePen();
  list->lineCount = n;
  const bool active = list->state == kListActive;
  if (list->scrollBar != nullptr) {
    // The maximum is the highest possible top line: 20 lines with 5 visible give 16. When all
    // lines fit it stays 1, and the bar is then active just for a cut line.
    const SInt16 max = SInt16(std::max(1, n - list->visibleLines + 1));
    SetControlMaximum(list->scrollBar, max);
    const bool offset = list->topOffset != 0 || list->bottomOverhang != 0;
    HiliteControl(list->scrollBar, ((max != 1 || offset) && active) ? 0 : 255);
  }
  SetListControls(list, 1);
  ShowPen();
  if (list->scrollBar != nullptr && active) Draw1Control(list->scrollBar);
  if (list->window != nullptr) {
    // Both ends are clamped against the new lineCount, set above. Growing from 5 to 8 lines gives
    // 6 to 8; shrinking from 8 to 5 gives 5 to 5, and the area is then stretched to the bottom to
    // clear the lines that went away.
    const SInt16 firstChanged = ClampLineToVisible(list, SInt16(std::min(old, n) + 1));
    const SInt16 lastChanged = ClampLineToVisible(list, n);
    Rect inner = InnerRect(list);
    Rect area = inner;
    area.top = SInt16(inner.top + (firstChanged - list->topLine) * list->lineHeight - list->topOffset);
    area.bottom = SInt16(inner.top + (std::max(lastChanged, firstChanged) - list->topLine + 1) * list->lineHeight -
                         list->topOffset);
    area.top = std::max(area.top, inner.top);
    area.bottom = std::min(area.bottom, inner.bottom);
    if (n < old) area.bottom = inner.bottom;
    if (area.top < area.bottom) {
      EraseRect(&area);
      InvalRect(&area);
    }
  }
  SetPort(saved);
  if (list->selectableBits != nullptr && n > old) {
    const Size had = GetHandleSize(list->selectableBits);
    // One bit per line, eight to a byte: 17 lines need 16 / 8 + 1 = 3 bytes. Added bytes are
    // filled with ones. The handle is not cut when the count falls.
    const Size want = (n - 1) / 8 + 1;
    if (want > had) {
      SetHandleSize(list->selectableBits, want);
      if (MemError() == noErr) {
        std::memset(*list->selectableBits + had, 0xFF, size_t(want - had));
      }
    }
  }
}

SInt16 ClampLineToVisible(const ListRecord* list, SInt16 n) {
  if (list == nullptr) return n;
  if (n < list->topLine) return list->topLine;
  // The last line is the smaller of the last slot and the line count: topLine 3 with 5 visible
  // gives 7, or 6 in a list of 6 lines.
  const SInt16 last = SInt16(std::min<SInt32>(list->topLine + list->visibleLines - 1, list->lineCount));
  if (n > last) return last;
  return n;
}

}  // extern "C"
