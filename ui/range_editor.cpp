/*
** The range editor of the criteria window: a strip standing for an interval
** of a continuous variable's values (the view), the view's ends printed
** under it, a bar per chosen interval with bracket marks for included ends
** and arcs for open ones, and a centre label with the value under the
** mouse. It knows nothing of formulas; the window fills it from the text
** and writes its intervals back.
**
** Every value it makes passes through the labels' rounding, so the
** intervals hold what the labels show. A view of zero width has scale 0:
** nothing divides by it, and every bar spans the whole strip.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "data_column.h"
#include "draw_helpers.h"
#include "formula_windows.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/system/clock.h"
#include "pascal_strings.h"
#include "text_fitting.h"
#include "ui/criteria_internal.h"
#include "value_text.h"
#include "variables.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Lies outside the distances a drag within the strip can give, so Track can return it in place of
// a distance.
constexpr SInt16 kCancelled = -32768;
constexpr UInt8 kInfinityChar = 0xB0;
constexpr SInt32 kWideText = 32765;

using nbcrit::Interval;

bool IntegerType(UInt32 type) { return type == kShortType || type == kLongType; }

// The two sentinel pixels mark a bar end without a bound. They are no positions, so code that
// shifts or subtracts pixels tests for them first.
bool Sentinel(SInt16 x) { return x == kRangeMinusInfinityPixel || x == kRangePlusInfinityPixel; }

/* The kind an interval is drawn as under the relation, with its flags. */
Interval DrawnAs(const RangeEditorRecord* r, Interval v) {
  // The interval is a copy, so the stored one keeps its kind. Under "less" relations the bound is
  // taken from `high`, under "greater" ones from `low`: a stored point 5 is drawn under
  // kRangeRelationLess as all values below 5, with an open end at 5.
  switch (r->relation) {
    case kRangeRelationLess:
    case kRangeRelationLessEqual:
      v.kind = kRangeUpperOnly;
      v.lowIncluded = 1;
      v.highIncluded = r->relation == kRangeRelationLessEqual ? 1 : 0;
      break;
    case kRangeRelationGreater:
    case kRangeRelationGreaterEqual:
      v.kind = kRangeLowerOnly;
      v.lowIncluded = r->relation == kRangeRelationGreaterEqual ? 1 : 0;
      v.highIncluded = 1;
      break;
    default: break;
  }
  return v;
}

/* The bar of an interval between pixels *a and *b; false when not drawn. */
bool BarOf(const RangeEditorRecord* r, const Interval& stored, SInt16* a, SInt16* b) {
  // A missing interval has no bar. With a usable scale, an interval wholly outside the view is not
  // drawn either, while one that just touches the view's end is. An end without a bound becomes a
  // sentinel pixel.
  if (stored.Missing()) return false;
  const Interval v = DrawnAs(r, stored);
  const SInt16 left = r->strip.left;
  if (r->scale == 0) {
    *a = left;
    *b = r->strip.right;
    return true;
  }
  switch (v.kind) {
    case kRangeUpperOnly:
      if (r->viewLow > v.high) return false;
      *a = kRangeMinusInfinityPixel;
      *b = RangeEditorEndPixel(r, v.high, v.highIncluded, left);
      return true;
    case kRangeLowerOnly:
      if (r->viewHigh < v.low) return false;
      *a = RangeEditorPixelOf(r, v.low, left);
      *b = kRangePlusInfinityPixel;
      return true;
    default:
      if (r->viewHigh < v.low || r->viewLow > v.high || v.low > v.high) return false;
      // An interval whose ends are equal holds a value only if both ends are included; (3,3] is
      // empty and gets no bar.
      if (v.low == v.high && !(v.lowIncluded && v.highIncluded)) return false;
      *a = RangeEditorPixelOf(r, v.low, left);
      *b = RangeEditorEndPixel(r, v.high, v.highIncluded, left);
      return true;
  }
}

void InvalidateParts(RangeEditorRecord* r) {
  for (const Rect* p : {&r->strip, &r->lowLabel, &r->highLabel}) InvalRect(p);
}

/* Text of one value; the ends of the type for infinities. */
void AppendValue(const RangeEditorRecord* r, double value, bool low, StringPtr out) {
  // For an infinity the sign comes from `low` and not from the value, so the caller has to say
  // which end it is printing.
  if (std::isinf(value)) {
    if (low) MyCharConCat(out, '-');
    MyCharConCat(out, kInfinityChar);
    return;
  }
  Str255 text;
  CopyCStringToPascal(nbcrit::FormatValue(r, value).c_str(), text);
  MyConCat(out, text);
}

void DrawLabel(const RangeEditorRecord* r, const Rect& label, double value, SInt16 justification) {
  EraseRect(&label);
  Str255 text = {0};
  AppendValue(r, value, true, text);
  Rect line = label;
  FontInfo info{};
  GetFontInfo(&info);
  // The text box is cut to the height of one line in the current font, or to the label if that is
  // lower.
  line.bottom = SInt16(std::min<SInt32>(line.bottom, line.top + info.ascent + info.descent + info.leading));
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  DrawFittedText(text, &line, justification);
}

void EndMark(SInt16 x, SInt16 top, SInt16 height, SInt16 w, bool low, bool included) {
  // QuickDraw's pen hangs to the right of and below its path, so with the pen 2 wide a high end is
  // drawn 2 pixels further left to stay inside x. For a high end at 100 and w = 3, the upright is
  // at 98 and the short strokes run from 95 to 98.
  if (included) {
    const SInt16 stroke = low ? x : SInt16(x - w - 2);
    const SInt16 bar = low ? x : SInt16(x - 2);
    MoveTo(bar, top);
    LineTo(bar, SInt16(top + height));
    MoveTo(stroke, top);
    LineTo(SInt16(stroke + w), top);
    MoveTo(stroke, SInt16(top + height));
    LineTo(SInt16(stroke + w), SInt16(top + height));
  } else {
    // The arc is half of an oval 2 * w wide. Angles start at twelve o'clock and run clockwise, so
    // -180 gives the left half for a low end and 180 the right half for a high one.
    const Rect arc{top, SInt16(low ? x : x - 2 * w), SInt16(top + height), SInt16(low ? x + 2 * w : x)};
    FrameArc(&arc, 0, SInt16(low ? -180 : 180));
  }
}

void DrawBar(const RangeEditorRecord* r, SInt16 a, SInt16 b, const Interval& v, bool selected) {
  const SInt16 t = r->strip.top, u = r->strip.bottom, l = r->strip.left, rr = r->strip.right;
  // The marks shrink on a narrow bar so that they do not overlap: a bar 4 pixels wide gets w = 2,
  // one of 2 or less gets 0. With a sentinel end the difference of the pixels means nothing, so
  // the full 3 is used.
  const SInt16 w = Sentinel(a) || Sentinel(b) ? 3 : SInt16(std::max(0, std::min(b - a - 2, 3)));
  const SInt16 h = SInt16((u - 2) - t);
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  PenSize(2, 2);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  // An end left of the strip has no mark, as the bar goes on outside the view.
  if (a >= l) EndMark(a, t, h, w, true, v.lowIncluded != 0);
  const bool ordinary = !Sentinel(a) && !Sentinel(b);
  // A bar less than 2 pixels wide has no room for the grey fill and shows by its marks alone.
  if (a != kRangePlusInfinityPixel && b != kRangeMinusInfinityPixel && !(ordinary && b - a < 2)) {
    const Rect fill{SInt16(t + 6), SInt16(std::max(a, l) + 2), SInt16(u - 6), std::min<SInt16>(b, SInt16(rr - 1))};
    const RGBColor grey = selected ? RGBColor{0x4000, 0x4000, 0x4000} : RGBColor{0xC000, 0xC000, 0xC000};
    RGBForeColor(&grey);
    PaintRect(&fill);
    RGBForeColor(&black);
  }
  // With w = 0 only the low mark is drawn, which stands for the whole bar.
  if (b <= rr && w != 0) EndMark(b, t, h, w, false, v.highIncluded != 0);
  SetPenState(&saved);
}

/* The feedback bar of a track, drawn in the exclusive-or pen. */
void XorBar(const RangeEditorRecord* r, SInt16 a, SInt16 b) {
  // A drag may run to the left, so the ends can arrive in either order. The bar is kept at least
  // one pixel wide, so equal ends still show as a thin line.
  if (a > b) std::swap(a, b);
  const Rect bar{SInt16(r->strip.top + 6), std::max(a, r->strip.left), SInt16(r->strip.bottom - 6),
                 SInt16(std::min<SInt32>(std::max<SInt32>(b, a + 1), r->strip.right))};
  PaintRect(&bar);
}

SInt16 ClampToStrip(const RangeEditorRecord* r, SInt16 x) {
  // A rectangle's right edge lies outside it, so the last pixel of the strip is right - 1.
  return SInt16(std::clamp<SInt32>(x, r->strip.left, r->strip.right - 1));
}

// kNew makes an interval from the press, kMove shifts a whole bar, and kEnd moves one end while
// the anchor pixel stays.
enum class Drag { kNew, kMove, kEnd };

/* Follows the pressed mouse; the distance from press to release, or
   kCancelled when it left the window. */
SInt16 Track(RangeEditorRecord* r, Point press, Drag mode, SInt16 a, SInt16 b, SInt16 anchor) {
  PenState saved;
  GetPenState(&saved);
  PenPat(&qd.black);
  PenMode(notPatXor);
  const SInt16 start = ClampToStrip(r, press.h);
  auto feedback = [&](SInt16 x) {
    switch (mode) {
      // Only the element-of relation spans an interval from the press to the mouse; the other
      // relations take one value, shown as a thin line at the mouse.
      case Drag::kNew: XorBar(r, r->relation == kRangeRelationElementOf ? start : x, x); break;
      case Drag::kEnd: XorBar(r, anchor, x); break;
      case Drag::kMove:
        // An end without a bound stays where it is while the other end moves.
        XorBar(r, Sentinel(a) ? a : SInt16(a + x - start), Sentinel(b) ? b : SInt16(b + x - start));
        break;
    }
  };
  if (mode != Drag::kMove) feedback(start);
  SInt16 last = start;
  bool cancelled = false;
  const Rect port = qd.thePort->portRect;
  while (StillDown()) {
    Point m;
    GetMouse(&m);
    // Leaving the window cancels the drag. Leaving just the strip does not: the position is held
    // to the strip's edge.
    if (!PtInRect(m, &port)) {
      cancelled = true;
      break;
    }
    const SInt16 x = ClampToStrip(r, m.h);
    if (x == last) continue;
    if (mode != Drag::kMove || last != start) feedback(last);
    feedback(x);
    last = x;
    const bool two = mode != Drag::kMove || (!Sentinel(a) && !Sentinel(b));
    RangeEditorShowValue(r, 1, two ? 1 : 0, mode == Drag::kEnd ? anchor : mode == Drag::kNew ? start : SInt16(a + x - start),
                         mode == Drag::kMove ? SInt16(b + x - start) : x);
  }
  // The mouse is read once more after the button is up, so that the result uses the release point
  // and not the last position seen in the loop.
  if (!cancelled) {
    Point m;
    GetMouse(&m);
    if (!PtInRect(m, &port)) cancelled = true;
    else last = ClampToStrip(r, m.h);
  }
  /* The release belongs to this press; it must not end the next one. */
  while (WaitMouseUp()) {
  }
  if (mode != Drag::kMove || last != start) feedback(last);
  SetPenState(&saved);
  // Both positions are clamped. In a strip from 20 to 120, a press at 30 released at 200 counts as
  // 119, which gives 89.
  return cancelled ? kCancelled : SInt16(last - start);
}

void Round(const RangeEditorRecord* r, Interval* v) {
  RangeEditorRoundToDisplay(r, &v->low);
  RangeEditorRoundToDisplay(r, &v->high);
}

/* Stores the edited interval, merges when asked and selects by low. */
void StoreAndSelect(RangeEditorRecord* r, std::vector<Interval> list, const Interval& v, bool merge) {
  // The list is a copy, so the caller's stays as it was. Sorting comes before merging because a
  // merge keeps the earlier entry of a pair, which leaves the result in order by low end.
  nbcrit::SortIntervals(&list);
  if (merge) nbcrit::MergeIntervals(&list);
  nbcrit::SetIntervals(r, list);
  // `selected` counts from 1, with -1 for none. An equal low end decides at once; failing that, an
  // interval that contains the new low is taken. If 3 to 8 is merged into 1 to 5, no low is 3, but
  // the result 1 to 8 contains 3 and is selected.
  r->selected = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const bool same = list[i].low == v.low || (std::isinf(list[i].low) && std::isinf(v.low));
    if (!list[i].Missing() && same) {
      r->selected = SInt16(i + 1);
      break;
    }
    /* The new low may have been swallowed by a merge. */
    if (!list[i].Missing() && list[i].low <= v.low && v.low <= list[i].high) r->selected = SInt16(i + 1);
  }
}

/* Dragging one end of the view by its label; true when the ends came out
   inverted and changed places. */
void DragViewEnd(RangeEditorRecord* r, Point press, bool lowEnd) {
  // The ends and the scale at the press are held for the whole drag. The end is computed from
  // them, so the changing view does not shift the value under the mouse, and a cancel can put the
  // old view back.
  const double heldLow = r->viewLow, heldHigh = r->viewHigh, heldScale = r->scale;
  Finger f;
  ClearFinger(&f);
  f.type = r->type;
  // The dragged end is kept between the smallest and the largest value that the editor's type can
  // hold.
  double smallest = -kInf, largest = kInf;
  ReturnSmallestFingerOfType(&f);
  ConvertType(&f, &smallest);
  ClearFinger(&f);
  f.type = r->type;
  ReturnLargestFingerOfType(&f);
  ConvertType(&f, &largest);
  const Rect& label = lowEnd ? r->lowLabel : r->highLabel;
  const SInt16 edge = lowEnd ? label.left : SInt16(label.right - 2);
  PenState saved;
  GetPenState(&saved);
  PenPat(&qd.black);
  PenMode(notPatXor);
  PenSize(2, 1);
  auto handle = [&](SInt16 x) {
    MoveTo(x, r->strip.top);
    LineTo(x, label.bottom);
  };
  SInt16 shown = edge;
  handle(shown);
  const Rect port = qd.thePort->portRect;
  bool cancelled = false;
  SInt16 lastH = press.h;
  UInt32 lastTick = TickCount();
  double end = lowEnd ? heldLow : heldHigh;
  while (StillDown()) {
    Point m;
    GetMouse(&m);
    if (!PtInRect(m, &port)) {
      cancelled = true;
      break;
    }
    const SInt16 offset = SInt16(m.h - press.h);
    const double held = lowEnd ? heldLow : heldHigh;
    if (m.h != lastH) {
      // The distance is turned into values with the held scale: at 0.5 per pixel, 10 pixels to the
      // right raise the end by 5.
      end = held + offset * heldScale;
      lastH = m.h;
    } else if (TickCount() != lastTick) {
      // While the mouse rests, each new clock tick seen here moves the end by 1 in the direction
      // of the drag, provided the position lies beyond the held view. With scale 0 a pixel has no
      // width in values, and this stepping is the only way the end can move.
      const double at = std::round(held + offset * heldScale);
      if ((offset != 0 && (at < heldLow || at > heldHigh)) || heldScale == 0) end += offset < 0 ? -1 : offset > 0 ? 1 : 0;
    }
    lastTick = TickCount();
    end = std::clamp(end, smallest, largest);
    handle(shown);
    shown = SInt16(edge + offset);
    handle(shown);
    // Only the end itself is stored during the drag. The scale still belongs to the old view until
    // RangeEditorSetView runs after the release.
    if (lowEnd) r->viewLow = end;
    else r->viewHigh = end;
    DrawLabel(r, label, end, lowEnd ? -1 : 1);
  }
  handle(shown);
  SetPenState(&saved);
  while (WaitMouseUp()) {
  }
  if (cancelled) {
    RangeEditorSetView(heldLow, heldHigh, r);
    InvalidateParts(r);
    return;
  }
  double low = r->viewLow, high = r->viewHigh;
  // An end dragged past the other one changes places with it, so the view does not stay inverted.
  if (low > high) std::swap(low, high);
  RangeEditorRoundToDisplay(r, &low);
  RangeEditorRoundToDisplay(r, &high);
  RangeEditorSetView(low, high, r);
  InvalidateParts(r);
}

void EraseCentre(RangeEditorRecord* r) {
  EraseRect(&r->centreLabel);
  // NaN stands for "nothing shown", so the next RangeEditorShowValue draws even if the value is
  // the one shown before.
  r->shownValue = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

namespace nbcrit {

bool Interval::Missing() const { return std::isnan(low) || std::isnan(high); }

// Reads the stored ranges into a vector of copies; edits take effect only through SetIntervals.
// The count is limited to what the handle really holds. A range that cannot be read becomes a
// missing interval and is not dropped, so positions still match `selected`.
std::vector<Interval> Intervals(const RangeEditorRecord* r) {
  std::vector<Interval> out;
  const ValueList& list = r->intervals;
  Handle h = list.elements;
  if (h == nullptr || *h == nullptr || list.count <= 0) return out;
  const SInt32 fits = SInt32(GetHandleSize(h) / Size(sizeof(RangeValue)));
  const SInt32 n = std::min<SInt32>(list.count, fits);
  for (SInt32 i = 0; i < n; ++i) {
    RangeValue range;
    std::memcpy(&range, *h + i * sizeof(RangeValue), sizeof range);
    Interval v;
    if (!FromRangeValue(range, &v)) v.low = v.high = std::numeric_limits<double>::quiet_NaN();
    out.push_back(v);
  }
  return out;
}

// Replaces the stored list; it neither draws nor touches `selected`. The count is a 16-bit field,
// hence the limit of 32767. When memory cannot be had, it returns false before the record is
// changed, so the old list stays valid. The ends are stored as extended values whatever the
// editor's type.
bool SetIntervals(RangeEditorRecord* r, const std::vector<Interval>& list) {
  const Size bytes = Size(list.size() * sizeof(RangeValue));
  if (list.size() > 32767) return false;
  Handle h = r->intervals.elements;
  if (h == nullptr) {
    h = NewHandle(bytes);
    if (h == nullptr) return false;
  } else {
    SetHandleSize(h, bytes);
    if (MemError() != noErr) return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const RangeValue range = ToRangeValue(list[i], kExtendedType);
    std::memcpy(*h + i * sizeof(RangeValue), &range, sizeof range);
  }
  r->intervals.elements = h;
  r->intervals.count = SInt16(list.size());
  r->intervals.elementType = kRangeType;
  return true;
}

void SortIntervals(std::vector<Interval>* list) {
  std::stable_sort(list->begin(), list->end(), [](const Interval& a, const Interval& b) {
    // Missing intervals go behind all others and count as equal among themselves, which keeps the
    // ordering consistent for the sort. Entries with equal low ends keep their order.
    if (a.Missing() || b.Missing()) return !a.Missing() && b.Missing();
    const double la = a.kind == kRangeUpperOnly ? -kInf : a.low, lb = b.kind == kRangeUpperOnly ? -kInf : b.low;
    return la < lb;
  });
}

namespace {
double LowOf(const Interval& v) { return v.kind == kRangeUpperOnly ? -kInf : v.low; }
double HighOf(const Interval& v) { return v.kind == kRangeLowerOnly ? kInf : v.high; }

/* True when b lies wholly above a (touching ends count as apart only when
   neither is included). */
bool Above(const Interval& a, const Interval& b) {
  const double ah = HighOf(a), bl = LowOf(b);
  if (bl > ah) return true;
  // [1,3) and (3,5] are apart, since neither holds 3; [1,3] and (3,5] are not. Ends meeting at an
  // infinity do not count as apart.
  return bl == ah && !std::isinf(ah) && !(a.highIncluded || b.lowIncluded);
}
}  // namespace

bool MergeIntervals(std::vector<Interval>* list) {
  bool changed = false;
  // Works from the end of the list and puts the union into the earlier entry, which is itself
  // compared when j comes down to it. A chain therefore joins fully: of 1 to 3, 2 to 6 and 5 to 9,
  // the third goes into the second as 2 to 9, and that into the first as 1 to 9.
  for (size_t j = list->size(); j >= 2; --j) {
    for (size_t i = j - 1; i >= 1; --i) {
      Interval& a = (*list)[i - 1];
      const Interval& b = (*list)[j - 1];
      bool join = false;
      // A missing interval joins only another missing one, so at most one is left.
      if (a.Missing() || b.Missing()) join = a.Missing() && b.Missing();
      else join = !Above(a, b) && !Above(b, a);
      if (!join) continue;
      if (!a.Missing()) {
        Interval m;
        const double al = LowOf(a), bl = LowOf(b), ah = HighOf(a), bh = HighOf(b);
        m.low = std::min(al, bl);
        // The flag comes from the interval that supplies the end. If both supply the same end, it
        // is included when either includes it: (1,3] and [1,2) give [1,3].
        m.lowIncluded = al == bl ? (a.lowIncluded || b.lowIncluded) : al < bl ? a.lowIncluded : b.lowIncluded;
        m.high = std::max(ah, bh);
        m.highIncluded = ah == bh ? (a.highIncluded || b.highIncluded) : ah > bh ? a.highIncluded : b.highIncluded;
        // A union without a bound on either side is kept as kRangeUpperOnly with an infinite high
        // end.
        m.kind = std::isinf(m.low) ? kRangeUpperOnly : std::isinf(m.high) ? kRangeLowerOnly : kRangeBothBounds;
        a = m;
      }
      list->erase(list->begin() + SInt32(j - 1));
      changed = true;
      break;
    }
  }
  return changed;
}

// The two ends lie one after the other in `bounds`, each `width` bytes long, so with 8 bytes the
// high end starts at byte 8. An element type of unusable width leaves the bounds zero. NaN is
// written as the type's missing value, which FromRangeValue reads back as NaN.
RangeValue ToRangeValue(const Interval& v, UInt32 elementType) {
  RangeValue range{};
  range.lowIncluded = v.lowIncluded;
  range.highIncluded = v.highIncluded;
  range.kind = v.kind;
  range.elementType = elementType;
  const SInt16 width = GetLength(elementType);
  if (width <= 0 || width > 8) return range;
  const double ends[2] = {v.low, v.high};
  for (int k = 0; k < 2; ++k) {
    Finger f;
    ClearFinger(&f);
    f.type = elementType;
    if (std::isnan(ends[k])) ReturnMissing(&f);
    else ExtendedToInternal(&f, ends[k]);
    std::memcpy(range.bounds + k * width, f.value, size_t(width));
  }
  return range;
}

bool FromRangeValue(const RangeValue& range, Interval* v) {
  // Returns false before writing to `v` if the element type has no usable width.
  const SInt16 width = GetLength(range.elementType);
  if (width <= 0 || width > 8) return false;
  double ends[2];
  for (int k = 0; k < 2; ++k) {
    Finger f;
    ClearFinger(&f);
    f.type = range.elementType;
    std::memcpy(f.value, range.bounds + k * width, size_t(width));
    ends[k] = std::numeric_limits<double>::quiet_NaN();
    if (!IsMissing(&f)) ConvertType(&f, &ends[k]);
  }
  v->lowIncluded = range.lowIncluded != 0;
  v->highIncluded = range.highIncluded != 0;
  // A kind beyond the known ones is read as an interval with both bounds.
  v->kind = range.kind <= kRangeLowerOnly ? range.kind : kRangeBothBounds;
  // The unbounded side becomes an infinity whatever the range stores there. An upper-only range
  // holding 7 and a missing value gives minus infinity to 7, as the fallback below takes the bound
  // from the other place.
  v->low = v->kind == kRangeUpperOnly ? -kInf : ends[0];
  v->high = v->kind == kRangeLowerOnly ? kInf : ends[1];
  /* A one-sided range read from text keeps its value in both bounds. */
  if (v->kind == kRangeUpperOnly && std::isnan(v->high)) v->high = ends[0];
  if (v->kind == kRangeLowerOnly && std::isnan(v->low)) v->low = ends[1];
  return true;
}

// Prints with the editor's type, flavor and digits; type 0 is printed as extended.
// RangeEditorRoundToDisplay reads this text back, so a change of format here also changes the
// values that are stored.
std::string FormatValue(const RangeEditorRecord* r, double value) {
  Finger f;
  ClearFinger(&f);
  f.type = r->type == 0 ? UInt32(kExtendedType) : r->type;
  f.flavor = r->flavor;
  f.digits = r->digits;
  ExtendedToInternal(&f, value);
  Str255 text = {0};
  MString(text, &f, r->digits, kWideText);
  DisposeFinger(&f);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace nbcrit

extern "C" {

// The record is cleared without releasing anything, so one that holds an intervals handle must go
// through RangeEditorDispose first. The view from 0 to -1 is inverted on purpose of the tests
// elsewhere: RangeEditorDraw then shows an empty strip and RangeEditorClick refuses the click.
void RangeEditorSetUp(RangeEditorRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->type = kExtendedType;
  r->dataLow = r->viewLow = 0.0;
  r->dataHigh = r->viewHigh = -1.0;
  r->shownValue = std::numeric_limits<double>::quiet_NaN();
  r->selected = -1;
  r->relation = kRangeRelationElementOf;
  r->intervals.elementType = kRangeType;
  RangeEditorSetView(r->viewLow, r->viewHigh, r);
}

void RangeEditorDispose(RangeEditorRecord* r) {
  if (r->intervals.elements != nullptr) DisposeHandle(r->intervals.elements);
  r->intervals.elements = nullptr;
  r->intervals.count = 0;
}

void RangeEditorSetView(double low, double high, RangeEditorRecord* r) {
  r->viewLow = low;
  r->viewHigh = high;
  // The scale is the value width of one pixel and depends on the strip, so this must be called
  // again when the strip's width changes. An integer view counts both ends: 1 to 10 over 100
  // pixels is ten values, scale 0.1, where a continuous view has 0.09.
  const SInt32 width = r->strip.right - r->strip.left;
  const double span = IntegerType(r->type) ? high - low + 1 : high - low;
  r->scale = width > 0 && span > 0 ? span / width : 0;
}

// `offset` is counted from the strip's left edge. For integers the fraction is cut off: with low
// end 1 and scale 0.1, offset 37 gives 3.7, then 3, then the value 4, so each integer owns ten
// pixels.
double RangeEditorValueAt(const RangeEditorRecord* r, SInt16 offset) {
  if (offset == kRangePlusInfinityPixel) return kInf;
  if (offset == kRangeMinusInfinityPixel) return -kInf;
  double t = offset * r->scale;
  if (IntegerType(r->type)) t = std::trunc(t);
  return t + r->viewLow;
}

SInt16 RangeEditorPixelOf(const RangeEditorRecord* r, double value, SInt16 left) {
  // Without a scale, or for an infinite or missing value, the left edge is the answer. Otherwise
  // this reverses RangeEditorValueAt: value 4 in a view from 1 at scale 0.1, with the strip at 20,
  // is at pixel 50.
  if (r->scale == 0 || !std::isfinite(value)) return left;
  const double x = std::rint((value - r->viewLow) / r->scale + left);
  /* Values far outside the view stay off the strip without wrapping. */
  return SInt16(std::clamp(x, -32000.0, 32000.0));
}

SInt16 RangeEditorEndPixel(const RangeEditorRecord* r, double value, UInt8 included, SInt16 left) {
  // An included integer end reaches to the last pixel of its value, one before the next integer
  // begins. With the strip at 20 and scale 0.1 from 1, the interval [4,4] covers pixels 50 to 59.
  if (IntegerType(r->type) && included) return SInt16(RangeEditorPixelOf(r, value + 1, left) - 1);
  return RangeEditorPixelOf(r, value, left);
}

// Rounds by printing the value and reading the text back: if 3.14159 prints as 3.14, it becomes
// 3.14. Only extended and currency values are treated. If the text does not read back as a finite
// value, the old value stays.
void RangeEditorRoundToDisplay(const RangeEditorRecord* r, double* value) {
  if ((r->type != kExtendedType && r->type != kCurrencyType) || !std::isfinite(*value)) return;
  const std::string text = nbcrit::FormatValue(r, *value);
  Str255 p;
  CopyCStringToPascal(text.c_str(), p);
  Finger f;
  ClearFinger(&f);
  f.type = r->type;
  f.flavor = r->flavor;
  f.digits = r->digits;
  if (DoStatEdits(p, r->type, 0, &f) == kValueRead && !IsMissing(&f)) {
    double back = *value;
    ConvertType(&f, &back);
    if (std::isfinite(back)) *value = back;
  }
  DisposeFinger(&f);
}

void RangeEditorDraw(RangeEditorRecord* r) {
  // The strip is drawn here in full, also outside an update event, so an update still pending for
  // it is taken back.
  ValidRect(&r->strip);
  // The bevel covers only the middle of the strip. The end marks reach into the five pixels above
  // and below it, so these bands are erased separately.
  Rect band{r->strip.top, r->strip.left, SInt16(r->strip.top + 5), r->strip.right};
  EraseRect(&band);
  band = Rect{SInt16(r->strip.bottom - 5), r->strip.left, r->strip.bottom, r->strip.right};
  EraseRect(&band);
  Rect inside = r->strip;
  InsetRect(&inside, 0, 5);
  DrawSunkenBevel(&inside);
  InsetRect(&inside, 2, 2);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor savedBack;
  GetBackColor(&savedBack);
  RGBBackColor(&white);
  EraseRect(&inside);
  RGBBackColor(&savedBack);
  if (r->viewLow > r->viewHigh) return;
  DrawLabel(r, r->lowLabel, r->viewLow, -1);
  DrawLabel(r, r->highLabel, r->viewHigh, 1);
  RgnHandle old = NewRgn();
  GetClip(old);
  // Bars may run past the view on either side; the clip keeps them inside the strip, and the old
  // clip is put back afterwards.
  ClipRect(&r->strip);
  const std::vector<Interval> list = nbcrit::Intervals(r);
  for (size_t i = 0; i < list.size(); ++i) {
    SInt16 a = 0, b = 0;
    if (!BarOf(r, list[i], &a, &b)) continue;
    DrawBar(r, a, b, DrawnAs(r, list[i]), SInt32(i + 1) == r->selected);
  }
  SetClip(old);
  DisposeRgn(old);
}

// Takes window pixels, not offsets from the strip. Two values are printed low end first with a
// colon between them, so they are exchanged if they arrive reversed. The sentinels are compared
// before the strip's left edge is subtracted, as they would not be recognized after it.
void RangeEditorValueText(RangeEditorRecord* r, UInt8 twoValues, SInt16 x1, SInt16 x2, StringPtr text) {
  text[0] = 0;
  if (twoValues && x2 < x1) std::swap(x1, x2);
  double first = x1 == kRangeMinusInfinityPixel ? -kInf : RangeEditorValueAt(r, SInt16(x1 - r->strip.left));
  RangeEditorRoundToDisplay(r, &first);
  AppendValue(r, first, true, text);
  if (!twoValues) return;
  double second = x2 == kRangePlusInfinityPixel ? kInf : RangeEditorValueAt(r, SInt16(x2 - r->strip.left));
  RangeEditorRoundToDisplay(r, &second);
  MyCharConCat(text, ':');
  AppendValue(r, second, false, text);
}

void RangeEditorShowValue(RangeEditorRecord* r, UInt8 force, UInt8 twoValues, SInt16 x1, SInt16 x2) {
  // `force` only skips the test that the mouse is over the strip; an unchanged value is still not
  // drawn again.
  if (!force) {
    Point m;
    GetMouse(&m);
    if (!PtInRect(m, &r->strip)) return;
  }
  if (twoValues && x2 < x1) std::swap(x1, x2);
  double first = x1 == kRangeMinusInfinityPixel ? -kInf : RangeEditorValueAt(r, SInt16(x1 - r->strip.left));
  double second = !twoValues ? 0 : x2 == kRangePlusInfinityPixel ? kInf : RangeEditorValueAt(r, SInt16(x2 - r->strip.left));
  RangeEditorRoundToDisplay(r, &first);
  RangeEditorRoundToDisplay(r, &second);
  const double print = std::isinf(first) && first < 0 ? second : (std::isinf(second) ? first : first + second);
  if (!std::isnan(r->shownValue) && print == r->shownValue) return;
  r->shownValue = print;
  Str255 text = {0};
  RangeEditorValueText(r, twoValues, x1, x2, text);
  EraseRect(&r->centreLabel);
  Rect fit = r->centreLabel;
  fit.right = SInt16(fit.right - 1);
  RgnHandle old = NewRgn();
  GetClip(old);
  ClipRect(&r->centreLabel);
  DrawFittedText(text, &fit, 0);
  SetClip(old);
  DisposeRgn(old);
}

void RangeEditorDeselect(RangeEditorRecord* r) {
  if (r->selected > 0) InvalRect(&r->strip);
  r->selected = -1;
}

void RangeEditorRefresh(RangeEditorRecord* r) {
  // The range used when the editor has no variable; type, flavor and digits then stay as they are.
  double low = 1.0, high = 100.0;
  if (r->variable != 0) {
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(r->variable, &type, &flavor, &appearance, &digits, &category);
    // The type has to be stored before RangeEditorSetView below, which computes the scale
    // differently for integers.
    r->type = type;
    r->flavor = flavor;
    r->digits = SInt16(digits);
    RetMinMax(r->variable, 1, &low, &high);
    ConvertEndpointSingularities(type, &low, &high);
  }
  r->dataLow = low;
  r->dataHigh = high;
  RangeEditorSetView(low, high, r);
  InvalidateParts(r);
}

void RangeEditorAdd(RangeEditorRecord* r, UInt8 merge, const Finger* range) {
  // Anything but a range value is ignored, and so is a range that cannot be read. An accepted one
  // is stored and selected; drawing is left to the caller.
  if (range == nullptr || range->type != kRangeType) return;
  RangeValue value;
  std::memcpy(&value, range->value, sizeof value);
  Interval v;
  if (!nbcrit::FromRangeValue(value, &v)) return;
  std::vector<Interval> list = nbcrit::Intervals(r);
  list.push_back(v);
  StoreAndSelect(r, list, v, merge != 0);
}

Boolean RangeEditorMergeOverlaps(RangeEditorRecord* r) {
  std::vector<Interval> list = nbcrit::Intervals(r);
  // With nothing to join, the list is not written again and the answer is false.
  if (!nbcrit::MergeIntervals(&list)) return false;
  return nbcrit::SetIntervals(r, list);
}

Boolean RangeEditorNormalise(RangeEditorRecord* r) {
  // The relations up to kRangeRelationEqual take one value, so the order of these constants
  // matters here and in RangeEditorClick. For them the list is cut to its first interval and that
  // one reduced to a point.
  if (r->relation > kRangeRelationEqual) return false;
  std::vector<Interval> list = nbcrit::Intervals(r);
  if (list.empty()) return false;
  bool changed = list.size() > 1;
  list.resize(1);
  Interval& v = list[0];
  if (!v.Missing()) {
    // A one-sided interval becomes the point at its finite end. A two-sided one takes its low end
    // with both ends included: [2,8) becomes [2,2].
    if (v.kind == kRangeLowerOnly) {
      v.kind = kRangeBothBounds;
      v.high = v.low;
      changed = true;
    } else if (v.kind == kRangeUpperOnly) {
      v.kind = kRangeBothBounds;
      v.low = v.high;
      changed = true;
    } else if (!(v.low == v.high && v.lowIncluded == v.highIncluded)) {
      v.high = v.low;
      v.lowIncluded = v.highIncluded = 1;
      changed = true;
    }
  }
  if (!changed) return false;
  return nbcrit::SetIntervals(r, list);
}

// Returns true only when a drag on the strip has edited the intervals. Clicks on the labels change
// just the view and return false, as do clicks elsewhere and cancelled drags.
Boolean RangeEditorClick(RangeEditorRecord* r, Point where, UInt8 lowIncluded, UInt8 highIncluded, UInt8 merge) {
  if (r->viewLow > r->viewHigh) return false;
  const bool lowLabel = PtInRect(where, &r->lowLabel) != 0;
  if (lowLabel || PtInRect(where, &r->highLabel)) {
    const UInt32 now = TickCount();
    // A second click on a label within the double-click time goes back to the full range instead
    // of starting a drag. Zero in `lastClick` means no earlier click, which is why a tick count of
    // 0 is stored as 1.
    if (r->lastClick != 0 && now - r->lastClick <= GetDblTime()) {
      r->lastClick = 0;
      RangeEditorRefresh(r);
    } else {
      r->lastClick = now == 0 ? 1 : now;
      DragViewEnd(r, where, lowLabel);
    }
    EraseCentre(r);
    return false;
  }
  if (!PtInRect(where, &r->strip)) {
    EraseCentre(r);
    return false;
  }
  // A click on the strip between two label clicks keeps them from counting as a double click.
  r->lastClick = 0;
  std::vector<Interval> list = nbcrit::Intervals(r);
  SInt16 hit = 0, a = 0, b = 0;
  // The loop runs down without stopping, so where bars overlap the one with the lowest number is
  // hit.
  for (SInt32 i = SInt32(list.size()); i >= 1; --i) {
    SInt16 ia = 0, ib = 0;
    if (!BarOf(r, list[size_t(i - 1)], &ia, &ib)) continue;
    if (ia <= where.h && where.h <= ib) {
      hit = SInt16(i);
      a = ia;
      b = ib;
    }
  }
  Drag mode = Drag::kNew;
  SInt16 anchor = 0;
  std::vector<Interval> putAside;
  if (hit > 0) {
    // A press more than 2 pixels from both finite ends moves the bar, a nearer one drags that end.
    // For a bar from 50 to 90, a press at 70 moves it and one at 51 drags the low end with 90 as
    // anchor. An end without a bound cannot be grabbed.
    const bool farFromA = Sentinel(a) || where.h - a > 2;
    const bool farFromB = Sentinel(b) || b - where.h > 2;
    if (r->relation == kRangeRelationEqual || (farFromA && farFromB)) {
      mode = Drag::kMove;
    } else {
      mode = Drag::kEnd;
      // On a bar so narrow that both ends are near, the closer end is taken, and the low one when
      // the distances are equal.
      const bool nearA = !Sentinel(a) && (Sentinel(b) || where.h - a <= b - where.h);
      anchor = nearA ? b : a;
    }
    if (hit != r->selected) {
      r->selected = hit;
      RangeEditorDraw(r);
    }
  } else if (r->relation <= kRangeRelationEqual) {
    // Under a one-value relation a new press replaces the interval. The old list is kept so that a
    // cancelled drag can restore it.
    putAside = list;
    list.clear();
    nbcrit::SetIntervals(r, list);
    RangeEditorDraw(r);
  }
  const SInt16 dx = Track(r, where, mode, a, b, anchor);
  if (dx == kCancelled) {
    if (!putAside.empty()) nbcrit::SetIntervals(r, putAside);
    RangeEditorDraw(r);
    return false;
  }
  const SInt16 left = r->strip.left;
  const SInt16 press = ClampToStrip(r, where.h), release = SInt16(press + dx);
  Interval v;
  if (mode == Drag::kNew) {
    v.kind = kRangeBothBounds;
    v.lowIncluded = lowIncluded;
    v.highIncluded = highIncluded;
    const double at = RangeEditorValueAt(r, SInt16(release - left));
    if (r->relation <= kRangeRelationEqual) {
      v.low = v.high = at;
      // The side that the relation leaves without a bound is marked as included; the other side
      // keeps the caller's flag. For equality both ends are included.
      if (r->relation <= kRangeRelationLessEqual || r->relation == kRangeRelationEqual) v.lowIncluded = 1;
      if (r->relation == kRangeRelationGreater || r->relation == kRangeRelationGreaterEqual ||
          r->relation == kRangeRelationEqual) {
        v.highIncluded = 1;
      }
    } else {
      v.low = RangeEditorValueAt(r, SInt16(press - left));
      v.high = at;
      if (v.low > v.high) std::swap(v.low, v.high);
    }
    Round(r, &v);
    list.push_back(v);
  } else {
    v = list[size_t(hit - 1)];
    const Interval drawn = DrawnAs(r, v);
    if (drawn.kind != kRangeBothBounds) {
      /* Only the finite end moves; a point kept by the relation stays a point. */
      const bool lowFinite = drawn.kind == kRangeLowerOnly;
      // Starts from the end's own pixel rather than from the press, so a press slightly beside the
      // end does not make it jump.
      const SInt16 old = lowFinite ? a : b;
      const double moved = RangeEditorValueAt(r, SInt16(old + dx - left));
      if (v.kind == kRangeBothBounds) v.low = v.high = moved;
      else if (lowFinite) v.low = moved;
      else v.high = moved;
    } else if (mode == Drag::kMove) {
      // The high end follows from the new low end and the old width, not from its own pixel, so
      // moving does not stretch the interval by pixel steps.
      const double width = v.high - v.low;
      v.low = RangeEditorValueAt(r, SInt16(a + dx - left));
      v.high = v.low + width;
    } else {
      double one = RangeEditorValueAt(r, SInt16(anchor - left));
      double two = RangeEditorValueAt(r, SInt16(ClampToStrip(r, release) - left));
      // An end dragged past its anchor changes places with it. The included flags stay with the
      // low and the high side and do not follow the dragged end.
      if (one > two) std::swap(one, two);
      v.low = one;
      v.high = two;
    }
    Round(r, &v);
    list[size_t(hit - 1)] = v;
  }
  StoreAndSelect(r, list, v, merge != 0);
  RangeEditorDraw(r);
  return true;
}

}  // extern "C"
