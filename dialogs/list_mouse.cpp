/*
** The list control's mouse and keyboard: clicks in the scroll bar or the
** lines, selection by click, shift-click, command-click and dragging with
** automatic scrolling one line per tracking pass, double clicks, the
** standard keys and selection by typed prefix.
**
** While a click is tracked the selection is the committed lines plus the
** pending range (or minus it, for a command-click that removes); the range
** is committed at release and cleared on every way out, so no range ever
** outlives ListHit. The scroll bar's 32-bit reference constant cannot hold
** a record's address, so the list being scrolled is remembered here for the
** length of the tracking instead.
*/
#include <algorithm>
#include <cstring>

#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/system/clock.h"
#include "dialogs/list_internal.h"

using namespace nblist;

namespace {

// A tick is about a sixtieth of a second, so a pause of more than about three quarters of a second
// starts a new prefix.
constexpr UInt32 kTypeAheadTicks = 45;
constexpr SInt16 kKeyHome = 1;
constexpr SInt16 kKeyEnd = 4;
constexpr SInt16 kKeyBackspace = 8;
constexpr SInt16 kKeyPageUp = 11;
constexpr SInt16 kKeyPageDown = 12;
constexpr SInt16 kKeyUp = 30;
constexpr SInt16 kKeyDown = 31;
constexpr SInt16 kFirstPrintable = 32;

// Set by HitScrollList just around TrackControl and null otherwise, which makes ListScrollAction
// return at once when called outside tracking.
ListRecord* gScrollingList = nullptr;

// Walks from n by step, which must not be zero, and returns 0 when it leaves the list without
// finding a selectable line or starts outside it. The 32-bit counter can step past the last SInt16
// line without wrapping.
SInt16 FirstSelectableFrom(const ListRecord* list, SInt32 n, SInt32 step) {
  for (; n >= 1 && n <= list->lineCount; n += step) {
    if (IsLineSelectable(list, SInt16(n))) return SInt16(n);
  }
  return 0;
}

Point Relative(Point pt, const Rect& r) { return Point{SInt16(pt.v - r.top), SInt16(pt.h - r.left)}; }

/* Everything ListHit changed in the port, undone on every way out. */
class ClickScope {
 public:
  // The port member is built before this body runs, so the clip saved here belongs to the list's
  // port.
  explicit ClickScope(ListRecord* list) : list_(list), port_(list) {
    clip_ = NewRgn();
    if (clip_ != nullptr) GetClip(clip_);
  }
  // This body runs before the port member is destroyed, so the clip goes back while the list's
  // port is still current. Clearing the range here covers each early return in ListHit.
  ~ClickScope() {
    list_->rangeFirst = 0;
    list_->rangeLast = 0;
    list_->rangeRemoves = 0;
    if (clip_ != nullptr) {
      SetClip(clip_);
      DisposeRgn(clip_);
    }
  }
  ClickScope(const ClickScope&) = delete;
  ClickScope& operator=(const ClickScope&) = delete;

 private:
  ListRecord* list_;
  ListPort port_;
  RgnHandle clip_ = nullptr;
};

/* Sets the pending range and inverts what it changed on the screen. */
void ShowRange(ListRecord* list, SInt16 first, SInt16 last) {
  // This has to come before the range fields change, or both regions would be equal and nothing
  // would be inverted.
  RgnHandle before = HighlightBefore(list);
  list->rangeFirst = first;
  list->rangeLast = last;
  FinishHighlight(list, before);
}

// Fills in one mouse message and returns the procedure's answer; 1 lets the standard handling go
// on.
UInt32 SendMouse(ListRecord* list, SInt32 message, SInt16 line, SInt16 downLine, Point pt, Point downPt,
                 Boolean shift, Boolean command) {
  ListProcParams p = MakeParams(list, message);
  p.line = line;
  Rect r;
  FindWhere(list, pt.v, nullptr, &r);
  // For -1 and 0 the rectangle from FindWhere is empty, so the position stays in port coordinates
  // instead of being relative to a line.
  if (line >= 1) GetListRect(list, line, &r);
  p.lineRect = r;
  p.where = Relative(pt, r);
  p.downLine = downLine;
  Rect downRect;
  // Once automatic scrolling has moved the pressed line out of view, its rectangle is empty and
  // downWhere is no longer relative to the line.
  GetListRect(list, downLine, &downRect);
  p.downWhere = Relative(downPt, downRect);
  p.shift = shift ? 1 : 0;
  p.command = command ? 1 : 0;
  return CallProc(list, &p);
}

/* One pass of the tracking loop: the line under the mouse, scrolling the
   list by one line when the mouse is above or below it. */
SInt16 TrackedLine(ListRecord* list, SInt16 line) {
  const SInt16 lastSlot = SInt16(list->topLine + list->visibleLines - 1);
  if (line == -1) {
    if (list->topLine >= 2) {
      // Whether the range touches the old top line must be read before the scroll changes topLine.
      // If it did, its start moves to the line just revealed.
      const bool follow = list->rangeFirst == list->topLine;
      ScrollListLines(list, 1);
      if (follow) list->rangeFirst = list->topLine;
    }
    // Picks the first selectable line from the top down, or the top line itself if there is none,
    // in which case the range may cover a line that cannot be selected.
    const SInt16 down = FirstSelectableFrom(list, list->topLine, 1);
    return down != 0 ? down : list->topLine;
  }
  if (line == 0) {
    if (lastSlot < list->lineCount) {
      line = SInt16(lastSlot + 1);
      const bool follow = list->rangeLast == lastSlot;
      ScrollListLines(list, -1);
      if (follow) list->rangeLast = line;
    } else {
      line = list->lineCount;
    }
  } else if (line > list->lineCount) {
    line = list->lineCount;
  }
  const SInt16 up = FirstSelectableFrom(list, line, -1);
  return up != 0 ? up : line;
}

}  // namespace

extern "C" {

// Returns true when the click belonged to the bar or the list, even if no part of the bar was hit.
// The bar is tested first. outInList is set just for clicks in the list area, and the call returns
// after tracking has ended.
Boolean HitScrollList(ListRecord* list, Point pt, WindowPtr window, const EventRecord* event,
                      Boolean* outInList, Boolean* outDoubleClick) {
  if (outInList != nullptr) *outInList = false;
  if (outDoubleClick != nullptr) *outDoubleClick = false;
  if (list == nullptr || event == nullptr) return false;
  if (list->scrollBar != nullptr) {
    Rect bar = (*list->scrollBar)->contrlRect;
    if (PtInRect(pt, &bar)) {
      ControlHandle hit = nullptr;
      const SInt16 part = FindControl(pt, window, &hit);
      if (part != kControlNoPart && hit == list->scrollBar) {
        gScrollingList = list;
        // While the thumb is dragged the Control Manager calls an action procedure without
        // arguments, so none is passed. The list is scrolled once, after TrackControl has set the
        // new value.
        if (part == inThumb) {
          TrackControl(hit, pt, nullptr);
          ListScrollAction(hit, inThumb);
        } else {
          TrackControl(hit, pt, ListScrollAction);
        }
        gScrollingList = nullptr;
      }
      return true;
    }
  }
  if (!PtInRect(pt, &list->listRect)) return false;
  Boolean shift = (event->modifiers & shiftKey) != 0;
  Boolean command = (event->modifiers & cmdKey) != 0;
  // Option, Control, or Shift together with Command turn the click into a plain one, so ListHit
  // gets at most one modifier from here.
  if ((event->modifiers & (optionKey | controlKey)) != 0 || (shift && command)) {
    shift = false;
    command = false;
  }
  const Boolean twice = ListHit(list, pt, event->when, shift, command);
  if (outInList != nullptr) *outInList = true;
  if (outDoubleClick != nullptr) *outDoubleClick = twice;
  return true;
}

// Turns a part of the scroll bar into a line count for ScrollListLines: positive moves toward the
// first line, negative toward the last. It also serves as the action procedure, called again and
// again while the button is held.
void ListScrollAction(ControlHandle control, SInt16 part) {
  ListRecord* list = gScrollingList;
  if (list == nullptr || control == nullptr || list->scrollBar != control || part == kControlNoPart) return;
  // With 20 lines, topLine 3 and 5 visible, 13 lines lie below and 2 above. The value is negative
  // when the list ends before the last slot, hence the bounds of 0 further down.
  const SInt32 below = list->lineCount - list->topLine - list->visibleLines + 1;
  const SInt32 above = list->topLine - 1;
  SInt32 n = 0;
  // At either end no lines may be left to move by while a line is still cut; this flag makes the
  // scroll call happen even with a count of 0.
  bool uncover = false;
  switch (part) {
    case inUpButton:
      n = std::min<SInt32>(1, above);
      uncover = list->topOffset != 0;
      break;
    case inDownButton:
      n = -std::min<SInt32>(1, std::max<SInt32>(below, 0));
      uncover = list->bottomOverhang != 0;
      break;
    case inPageUp:
      // A page keeps one line in view: with 5 visible and 10 above, it moves 4. If the top line is
      // cut it moves 5, as that line was not fully shown.
      n = std::min<SInt32>(list->visibleLines - 1, above);
      if (list->topOffset > 0) n = std::min<SInt32>(n + 1, above);
      uncover = list->topOffset != 0;
      break;
    case inPageDown:
      n = -std::min<SInt32>(list->visibleLines - 1, std::max<SInt32>(below, 0));
      if (list->bottomOverhang > 0) n = -std::min<SInt32>(list->visibleLines, std::max<SInt32>(below, 0));
      uncover = list->bottomOverhang != 0;
      break;
    case inThumb: {
      /* With a cut line the last value means the last line whole and the
         top line cut: the line before the value goes on top. */
      SInt32 target = GetControlValue(control);
      const bool offset = list->topOffset != 0 || list->bottomOverhang != 0;
      if (offset && target > 1 && target == GetControlMaximum(control)) --target;
      // The thumb gives an absolute top line: going from topLine 3 to value 10 yields -7, toward
      // the end.
      n = list->topLine - target;
      break;
    }
    default:
      return;
  }
  if (n != 0 || uncover) ScrollListLines(list, SInt16(n));
}

// Compares with the anchor line and time left by the previous click, so it must run before ListHit
// changes them. An empty or inactive list and a line that cannot be selected give false.
Boolean ListDoubleClicked(const ListRecord* list, Point pt, UInt32 when) {
  if (list == nullptr || list->lineCount < 1 || list->state != kListActive) return false;
  SInt16 line = 0;
  FindWhere(list, pt.v, &line, nullptr);
  if (line < 1 || line > list->lineCount || !IsLineSelectable(list, line)) return false;
  // Unsigned subtraction gives the right elapsed time even when the tick count wraps around
  // between the clicks.
  return line == list->anchorLine && when - list->clickTicks <= GetDblTime();
}

// Tracks a click from press to release: the procedure is asked first, then a pending range follows
// the mouse, and the range is committed at the end. Returns whether the press was a double click.
Boolean ListHit(ListRecord* list, Point pt, UInt32 when, Boolean shift, Boolean command) {
  if (list == nullptr) return false;
  Boolean twice = ListDoubleClicked(list, pt, when);
  if (list->lineCount < 1 || list->state != kListActive) return twice;
  ClickScope scope(list);
  SInt16 line = 0;
  FindWhere(list, pt.v, &line, nullptr);
  // A click outside the lines clears the selection, while one on a line that cannot be selected,
  // tested next, leaves it alone.
  if (line < 1 || line > list->lineCount) {
    ListDeselect(list);
    return twice;
  }
  if (!IsLineSelectable(list, line)) return twice;
  const bool extend = shift && list->multiple && GetListSelectCount(list) > 0;
  const bool toggle = command && list->toggle && list->multiple;
  if (!extend && !toggle) {
    ListDeselect(list);
    list->anchorLine = line;
  }
  // The binary search needs selLines in ascending order. It must run before a range is pending,
  // since its answer decides whether a command-click adds or removes.
  const bool wasListed = list->selLines != nullptr &&
                         std::binary_search(reinterpret_cast<SInt32*>(*list->selLines),
                                            reinterpret_cast<SInt32*>(*list->selLines) + list->selCount,
                                            SInt32(line));
  const SInt16 downLine = line;
  const Point downPt = pt;
  const UInt32 handled = SendMouse(list, kListMouseDown, line, downLine, pt, downPt, shift, command);
  Rect clip = list->listRect;
  if (list->scrollBar != nullptr) UnionRect(&clip, &(*list->scrollBar)->contrlRect, &clip);
  InsetRect(&clip, 2, 2);
  ClipRect(&clip);
  // Another answer skips the selection at the press, but the tracking loop below still runs and
  // asks again on each pass.
  if (handled == 1) {
    const bool cutTop = line == list->topLine && list->topOffset != 0;
    const bool cutBottom = line == list->topLine + list->visibleLines - 1 && list->bottomOverhang != 0;
    if (cutTop || cutBottom) {
      // A count of 0 moves by no whole line; it is there to bring the cut line fully into view
      // before it is highlighted.
      ScrollListLines(list, 0);
      ClipRect(&clip);
    }
    SInt16 first = line;
    SInt16 last = line;
    if (extend) {
      if (list->anchorLine == 0) {
        const SInt32* lines = reinterpret_cast<SInt32*>(*list->selLines);
        const SInt32 lastListed = lines[list->selCount - 1];
        list->anchorLine = SInt16(lastListed < line ? lastListed : lines[0]);
      }
      first = std::min(list->anchorLine, line);
      last = std::max(list->anchorLine, line);
    }
    if (toggle) {
      twice = false;
      // The direction has to be set before ShowRange, which works out the new highlight from it. A
      // command-click does not count as a double click.
      list->rangeRemoves = wasListed ? 1 : 0;
      list->anchorLine = line;
    }
    ShowRange(list, first, last);
  }
  list->clickTicks = when;
  // The drag turns around this fixed line: with anchor 5, the mouse on 9 gives 5 to 9, and moving
  // back to 3 gives 3 to 5.
  const SInt16 anchor = list->anchorLine != 0 ? list->anchorLine : line;
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    SInt16 now = 0;
    FindWhere(list, mouse.v, &now, nullptr);
    if (now > list->lineCount) now = list->lineCount;
    if (SendMouse(list, kListMouseTrack, now, downLine, mouse, downPt, shift, command) != 1) continue;
    // Over a line that cannot be selected the range stays as it was. Values -1 and 0 pass this
    // test on purpose, because TrackedLine scrolls for them.
    if (now >= 1 && now <= list->lineCount && !IsLineSelectable(list, now)) continue;
    now = TrackedLine(list, now);
    ClipRect(&clip);
    if (now < 1) continue;
    if (list->multiple) {
      ShowRange(list, std::min(anchor, now), std::min(std::max(anchor, now), list->lineCount));
    } else {
      ShowRange(list, now, now);
    }
  }
  // The commit must come before the scope's destructor clears the range. The mouse-up message
  // follows it, so the procedure is told after the selection is settled, and its answer is
  // ignored.
  ListCommitRange(list, list->rangeFirst, list->rangeLast, list->rangeRemoves);
  ListProcParams up = MakeParams(list, kListMouseUp);
  CallProc(list, &up);
  return twice;
}

// The caller keeps lastKeyTicks and typed between calls, as they hold the prefix typed so far;
// typed needs room for 256 bytes. Either may be null, which leaves just the navigation keys
// working.
void ListDoStdKeys(ListRecord* list, SInt16 key, UInt32* lastKeyTicks, StringPtr typed) {
  if (list == nullptr) return;
  SInt16 target = 0;
  switch (key) {
    case kKeyHome:
      target = FirstSelectableFrom(list, 1, 1);
      break;
    case kKeyEnd:
      target = FirstSelectableFrom(list, list->lineCount, -1);
      break;
    case kKeyUp:
      target = FirstSelectableFrom(list, ListFirstSelected(list) - 1, -1);
      break;
    case kKeyDown: {
      const SInt16 first = ListFirstSelected(list);
      target = first == 0 ? 0 : FirstSelectableFrom(list, first + 1, 1);
      break;
    }
    case kKeyPageUp: {
      // The page keys scroll without changing the selection, and by all visible lines, where the
      // scroll bar keeps one in view.
      const SInt16 n = SInt16(std::min<SInt32>(list->visibleLines, list->topLine - 1));
      if (n > 0) ScrollListLines(list, n);
      return;
    }
    case kKeyPageDown: {
      const SInt32 below = list->lineCount - list->topLine - list->visibleLines + 1;
      const SInt16 n = SInt16(std::min<SInt32>(list->visibleLines, below));
      if (n > 0) ScrollListLines(list, SInt16(-n));
      return;
    }
    default:
      break;
  }
  if (key == kKeyHome || key == kKeyEnd || key == kKeyUp || key == kKeyDown) {
    if (target != 0) {
      SetListSelection(list, target);
      PositionSelection(list, 1);
    }
    return;
  }
  if (key < kFirstPrintable && key != kKeyBackspace) return;
  if (lastKeyTicks == nullptr || typed == nullptr) return;
  const UInt32 now = TickCount();
  // The difference is unsigned, so a wrapped tick count does no harm. After "ab", a "c" that comes
  // 50 ticks later starts the new prefix "c".
  if (now - *lastKeyTicks > kTypeAheadTicks) typed[0] = 0;
  if (key == kKeyBackspace) {
    if (typed[0] > 0) --typed[0];
  } else if (typed[0] < 255) {
    typed[++typed[0]] = UInt8(key);
  }
  if (typed[0] > 0) {
    SInt16 line = 0;
    Boolean unique = true;
    // The first match is taken even when others share the prefix; the uniqueness result is not
    // used here.
    FindMatch(typed, list, false, &line, &unique);
    if (line != 0 && line != ListFirstSelected(list)) {
      SetListSelection(list, line);
      PositionSelection(list, 1);
    }
  }
  *lastKeyTicks = now;
}

void FindMatch(ConstStr255Param typed, ListRecord* list, Boolean sameLength, SInt16* outLine,
               Boolean* outUnique) {
  if (outLine != nullptr) *outLine = 0;
  if (outUnique != nullptr) *outUnique = true;
  if (typed == nullptr || list == nullptr) return;
  SInt16 found = 0;
  for (SInt16 n = 1; n <= list->lineCount && n > 0; ++n) {
    if (!IsLineSelectable(list, n)) continue;
    Str255 text;
    ListGetText(list, n, text);
    if (sameLength && text[0] != typed[0]) continue;
    // Cutting the text to the typed length makes this a prefix test: for "be", "Berlin" becomes
    // "Be", and the comparison ignores case and accents.
    if (text[0] > typed[0]) text[0] = typed[0];
    if (!EqualString(text, typed, false, false)) continue;
    if (found == 0) {
      found = n;
    } else {
      if (outUnique != nullptr) *outUnique = false;
      break;
    }
  }
  if (outLine != nullptr) *outLine = found;
}

}  // extern "C"
