/*
** Dragging a column boundary of the results grid: the column left of the
** boundary takes the horizontal move, as one undoable step.
*/
#include <algorithm>

#include "graph/spreadsheet_internal.h"
#include "om_changes.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kTableTransactionNames = 1116;
constexpr SInt16 kResizeColumnName = 11;
constexpr SInt16 kFarRight = 32765;
constexpr SInt16 kHitSlop = 3;

/* The boundary under h: its across entry, its x and the x of the one
   before it; the hit range is that of the cursor, cut short of the next
   boundary so that narrow columns keep their own. */
struct BoundaryHit {
  SInt16 entry = -1;
  SInt32 x = 0;
  SInt32 previous = 0;
};

BoundaryHit FindBoundary(const SpreadSheetRecord& r, Point point) {
  BoundaryHit hit;
  const Rect b = r.innard.item.bounds;
  if (point.h < b.left || point.h >= b.right || point.v < b.top || point.v >= b.bottom) return hit;
  const nbsheet::Axes axes = nbsheet::AxesOf(r);
  const SInt16* across = nbsheet::Sizes(axes.across, axes.acrossCount);
  if (across == nullptr) return hit;
  const SInt16 gap = nbsheet::Gap(r);
  SInt32 x = b.left;
  for (SInt16 k = 0; k <= axes.acrossCount; ++k) {
    if (across[k] == 0) continue;
    const SInt32 previous = x;
    x += gap + across[k];
    const SInt32 next = k < axes.acrossCount && across[k + 1] != 0 ? x + across[k + 1] : kFarRight;
    const SInt32 end = std::min<SInt32>(x + gap + kHitSlop, next - 1);
    if (point.h >= x - kHitSlop && point.h <= end) {
      hit.entry = k;
      hit.x = x;
      hit.previous = previous;
      return hit;
    }
  }
  return hit;
}

}  // namespace

OMStatus nbsheet::DragBoundary(ItemClickMessage& m) {
  const ObjectID self = m.header.target;
  m.outlineGiven = 0;
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self));
  if (r == nullptr) return kOMDone;
  const BoundaryHit hit = FindBoundary(*r, m.point);
  if (hit.entry < 0) return kOMDone;
  const ObjectID display = r->innard.display;
  const ObjectID viewObject = ViewItemGetView(self);
  ViewRecord* view = GetViewPtrFromId(viewObject);
  const Rect b = r->innard.item.bounds;
  const SInt16 gap = Gap(*r);
  /* The feedback is the boundary line; its left may come no closer than
     the gap and the slop to the boundary before it. */
  const Rect feedback{b.top, SInt16(hit.x), b.bottom, SInt16(hit.x)};
  const Rect limit{-kFarRight, SInt16(hit.previous + gap + kHitSlop), kFarRight, kFarRight};
  const Rect accept{-32767, -32767, 32767, 32767};
  const Point offset =
      view == nullptr ? Point{0, 0} : ViewTrackLimitedDrag(view, &feedback, m.point, &limit, &accept, 1, false);
  if (offset.h != 0) {
    Str255 name;
    GetIndString(name, kTableTransactionNames, kResizeColumnName);
    const bool opened = BeginWindowTransaction(viewObject, name) == kOMDone;
    if (OMImChanging(self, kChangeSavedOnly) == kOMDone) {
      Handle data = OMGetObjectData(self);
      SpreadSheetRecord* now = SpreadSheetOf(data);
      const Axes axes = now == nullptr ? Axes{} : AxesOf(*now);
      if (SInt16* across = Sizes(axes.across, axes.acrossCount)) {
        across[hit.entry] = SInt16(across[hit.entry] + offset.h);
        ViewItemInvalidate(self);
        SpreadSheetFitBounds(self, data, 0);
        ViewItemInvalidate(self);
      }
    }
    if (opened) EndWindowTransaction(viewObject);
  }
  m.outlineGiven = 1;
  if (display != 0) OMSendSimpleMsg(display, kItemInvalidateExtent);
  return kOMDone;
}
