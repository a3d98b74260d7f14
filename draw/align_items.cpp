/*
** Align and distribute: the arithmetic that moves rectangles to a common
** edge or centre, or spaces them evenly between the two outermost ones, and
** its application to a view's selected items in one undoable transaction.
**
** Along an axis a rect has a near edge (left or top), a far edge (right or
** bottom) and a mid, (near + far) >> 1. Both passes use the union of the
** rects as they were before any move; the vertical pass sees the rects the
** horizontal pass moved. Items are moved, never resized, and locked items
** count in the arrangement (union, order, span) but stay where they are.
*/
#include <algorithm>
#include <numeric>
#include <vector>

#include "item_geometry.h"
#include "item_view_services.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

// Rearranges rectangles in place and turns the result into item moves. ArrangeRects runs one axis
// routine twice, and Axis swaps the edges so the same arithmetic serves both directions.
// AlignSelectedItems collects the selected items, arranges an array of their bounds, then maps
// each unlocked item from its present bounds to the new ones. Items and rects are matched by
// index, so both must keep the same order.
constexpr SInt16 kDrawingTransactionNames = 20400;
constexpr SInt16 kAlignItemsName = 4;

struct Axis {
  bool horizontal;
  SInt16 Near(const Rect& r) const { return horizontal ? r.left : r.top; }
  SInt16 Far(const Rect& r) const { return horizontal ? r.right : r.bottom; }
  SInt16 NearAcross(const Rect& r) const { return horizontal ? r.top : r.left; }
  SInt16 FarAcross(const Rect& r) const { return horizontal ? r.bottom : r.right; }
  void Offset(Rect* r, SInt32 by) const {
    if (horizontal)
      OffsetRect(r, SInt16(by), 0);
    else
      OffsetRect(r, 0, SInt16(by));
  }
};

// The shift rounds down on both sides of zero: edges -3 and 0 give -2, where dividing by 2 would
// give -1.
SInt32 Mid(SInt32 a, SInt32 b) { return (a + b) >> 1; }

void ArrangeAxis(const Axis& axis, UInt32 mode, UInt32 choice, SInt32 n, Rect* rects, const Rect& u) {
  if (mode == kAlignModeAlign) {
    for (SInt32 i = 0; i < n; ++i) {
      Rect& r = rects[i];
      switch (choice) {
        case kAlignNearEdges: axis.Offset(&r, axis.Near(u) - axis.Near(r)); break;
        case kAlignCentres: axis.Offset(&r, Mid(axis.Near(u), axis.Far(u)) - Mid(axis.Near(r), axis.Far(r))); break;
        case kAlignFarEdges: axis.Offset(&r, axis.Far(u) - axis.Far(r)); break;
        default: break;
      }
    }
    return;
  }
  if (mode != kAlignModeDistribute || n < 1) return;
  SInt32 total = 0;
  for (SInt32 i = 0; i < n; ++i) total += axis.Far(rects[i]) - axis.Near(rects[i]);
  // Rects level along the axis are ordered by their position across it. Equal gaps sort by near
  // edge, so the last rect is the one that starts furthest along, even if another reaches further.
  auto key = [&](const Rect& r) -> std::pair<SInt32, SInt32> {
    switch (choice) {
      case kAlignCentres: return {Mid(axis.Near(r), axis.Far(r)), Mid(axis.NearAcross(r), axis.FarAcross(r))};
      case kAlignFarEdges: return {axis.Far(r), axis.FarAcross(r)};
      default: return {axis.Near(r), axis.NearAcross(r)};
    }
  };
  std::vector<SInt32> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](SInt32 a, SInt32 b) { return key(rects[a]) < key(rects[b]); });
  const Rect first = rects[order.front()], last = rects[order.back()];
  SInt32 span = 0;
  switch (choice) {
    case kAlignCentres: span = Mid(axis.Near(last), axis.Far(last)) - Mid(axis.Near(first), axis.Far(first)); break;
    case kAlignFarEdges: span = axis.Far(last) - axis.Far(first); break;
    case kAlignEqualGaps: span = axis.Far(last) - axis.Near(first); break;
    default: span = axis.Near(last) - axis.Near(first); break;
  }
  Fixed step = kFixedOne;
  if (n >= 2) {
    // Equal gaps share out the span less the rects' own lengths: 10, 20 and 10 over a span of 100
    // leave 60, a step of 30. Lengths that exceed the span give a negative step, so neighbours
    // overlap.
    const SInt32 numer = choice == kAlignEqualGaps ? span - total : span;
    step = FixRatio(SInt16(std::clamp<SInt32>(numer, -32768, 32767)), SInt16(std::min<SInt32>(n - 1, 32767)));
  }
  const Rect* previous = &rects[order.front()];
  // The first and last in order stay put, so distributing two rects moves nothing.
  for (SInt32 i = 1; i < n - 1; ++i) {
    Rect& r = rects[order[size_t(i)]];
    // Multiplying before rounding keeps errors from adding up: a span of 100 over 4 rects steps by
    // 33.33, giving offsets 33 and 67.
    const SInt32 off = FixRound(Fixed(std::clamp<int64_t>(int64_t(step) * i, INT32_MIN, INT32_MAX)));
    switch (choice) {
      case kAlignNearEdges: axis.Offset(&r, axis.Near(first) + off - axis.Near(r)); break;
      case kAlignCentres:
        axis.Offset(&r, Mid(axis.Near(first), axis.Far(first)) + off - Mid(axis.Near(r), axis.Far(r)));
        break;
      case kAlignFarEdges: axis.Offset(&r, axis.Far(first) + off - axis.Far(r)); break;
      // The previous rect is already in its final place, so gaps are laid one after another; what
      // rounding leaves over falls in the last gap.
      case kAlignEqualGaps: axis.Offset(&r, axis.Far(*previous) + FixRound(step) - axis.Near(r)); break;
      default: break;
    }
    previous = &r;
  }
}

struct Collect {
  std::vector<ObjectID> items;
};

}  // namespace

extern "C" void ArrangeRects(SInt32 count, Rect* rects, const AlignSettings* settings) {
  if (count <= 0 || rects == nullptr || settings == nullptr) return;
  Rect u = rects[0];
  for (SInt32 i = 1; i < count; ++i) UnionRect(&u, &rects[i], &u);
  ArrangeAxis(Axis{true}, settings->horizontalMode, settings->horizontalChoice, count, rects, u);
  // The first pass can affect this one only through the across positions, which settle the order
  // of level rects.
  ArrangeAxis(Axis{false}, settings->verticalMode, settings->verticalChoice, count, rects, u);
}

extern "C" OMStatus AlignSelectedItems(ObjectID view, const AlignSettings* settings) {
  const UInt32 n = ViewGetSelectionCount(view);
  if (n < 2 || (settings->horizontalMode == kAlignModeNone && settings->verticalMode == kAlignModeNone))
    return kOMDone;
  Str255 name;
  GetIndString(name, kDrawingTransactionNames, kAlignItemsName);
  // Once this succeeds, every path must reach EndWindowTransaction, or the transaction stays open.
  if (BeginWindowTransaction(view, name) != kOMDone) return kOMDone;
  Collect selected;
  ComDoToEach(
      ViewGetPageComposite(view), 1, 0, 0,
      [](ObjectID part, void* data) -> SInt16 {
        static_cast<Collect*>(data)->items.push_back(part);
        return 0;
      },
      &selected);
  std::vector<Rect> rects;
  for (ObjectID item : selected.items) rects.push_back(ViewItemGetRect(item, kItemGetBounds));
  ArrangeRects(SInt32(rects.size()), rects.data(), settings);
  for (size_t i = 0; i < selected.items.size(); ++i) {
    const ObjectID item = selected.items[i];
    if (ViewItemIsLocked(item)) continue;
    // ArrangeRects overwrote the first reading, so the bounds are read again as the mapping's
    // source. Sizes don't change, so comparing the top-left corner is enough to pass over an item
    // that needn't move.
    const Rect bounds = ViewItemGetRect(item, kItemGetBounds);
    if (bounds.left == rects[i].left && bounds.top == rects[i].top) continue;
    ItemMapping mapping;
    MappingInit(&mapping, &bounds, &rects[i]);
    ViewItemApplyMapping(item, &mapping);
  }
  EndWindowTransaction(view);
  return kOMDone;
}
