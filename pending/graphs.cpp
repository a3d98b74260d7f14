/*
** Stand-ins for axes and plots, until that work is built: class
** dispatchers that inherit everything (pending_classes.h), the axis base
** answering the axis protocol as its base does, and the routines of the
** plot drawing and axis base the graph layout calls (pending/graphs.h).
*/
#include "pending/graphs.h"

#include <algorithm>
#include <map>

#include <graphs.h> /* the exported one, not this folder's */
#include "om_changes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "view_items.h"
#include "pending/pending_classes.h"

namespace {

std::map<ObjectID, PendingAxisState>& Axes() {
  static std::map<ObjectID, PendingAxisState> axes;
  return axes;
}

bool SamePoint(Point a, Point b) { return a.h == b.h && a.v == b.v; }

}  // namespace

PendingAxisState* PendingAxisOf(ObjectID axis) {
  auto it = Axes().find(axis);
  return it == Axes().end() ? nullptr : &it->second;
}

extern "C" {

SInt32 CombineAxisKinds(SInt32 a, SInt32 b) {
  const SInt32 lo = std::min(a, b), hi = std::max(a, b);
  if (a == b) return a == 8 ? 6 : a;
  if (lo < 0) return 0;
  if (lo <= 1) return hi;
  if (lo > 6) return 0;
  if (hi > 6 && hi != 8) return 0;
  return 6;
}

void AxisUnifyRanges(ObjectID x, ObjectID y) {
  PendingAxisState* a = PendingAxisOf(x);
  PendingAxisState* b = PendingAxisOf(y);
  if (a == nullptr || b == nullptr) return;
  const double lower = std::min(a->lower, b->lower), upper = std::max(a->upper, b->upper);
  a->lower = b->lower = lower;
  a->upper = b->upper = upper;
}

/* The axis base: it stores a new line only when it differs, as the real
   one announces a change only then. */
OMStatus TAxis(OMMessage* m) {
  if (m->target == 0) return PendingClassDispatch(m);
  switch (m->code) {
    case kOMCreate: {
      /* The axis record is a bare view item's here. */
      Handle* data = &OMArgs<OMCreateMessage>(m).data;
      const bool made = *data == nullptr;
      if (made && (*data = NewHandleClear(Size(sizeof(ViewItemRecord)))) == nullptr) return memFullErr;
      const OMStatus status = PendingClassDispatch(m);
      if (status != kOMDone && made) {
        DisposeHandle(*data);
        *data = nullptr;
      }
      return status;
    }
    case kOMDispose: {
      Axes().erase(m->target);
      const OMStatus status = PendingClassDispatch(m);
      if (m->data != nullptr) DisposeHandle(m->data);
      return status;
    }
    case kAxisPlaceLine: {
      const auto& a = OMArgs<AxisPlaceLineMessage>(m);
      PendingAxisState& s = Axes()[m->target];
      if (SamePoint(s.start, a.start) && SamePoint(s.end, a.end) && s.labelSide == a.labelSide) return kOMDone;
      const OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
      if (status != kOMDone) return status;
      s.start = a.start;
      s.end = a.end;
      s.labelSide = a.labelSide;
      s.lineCount += 1;
      return kOMDone;
    }
    case kAxisFitRange: {
      const auto& a = OMArgs<AxisFitRangeMessage>(m);
      PendingAxisState& s = Axes()[m->target];
      s.lower = a.lower;
      s.upper = a.upper;
      s.fits += 1;
      return kOMDone;
    }
    case kAxisFitRangeLocked: {
      const auto& a = OMArgs<AxisFitRangeLockedMessage>(m);
      PendingAxisState& s = Axes()[m->target];
      s.lower = a.lower;
      s.upper = a.upper;
      s.fits += 1;
      return kOMDone;
    }
    case kAxisGetBounds: return kOMDone;
    case kAxisTitleAnchor: {
      const PendingAxisState& s = Axes()[m->target];
      OMArgs<AxisPointMessage>(m).point = s.start;
      return kOMDone;
    }
    case kAxisSetGraph: Axes()[m->target].graph = OMArgs<AxisWordMessage>(m).value; return kOMDone;
    case kAxisSetFramed: Axes()[m->target].framed = UInt8(OMArgs<AxisWordMessage>(m).value); return kOMDone;
    case kAxisSetEndInset: Axes()[m->target].endInset = OMArgs<AxisEndInsetMessage>(m).endInset; return kOMDone;
    case kAxisCopySettings:
    case kAxisDrawLine:
    case 633:
    case 634: return kOMDone;
    default: return PendingClassDispatch(m);
  }
}

}  // extern "C"

PENDING_CLASS(TNumericAxis)
PENDING_CLASS(TIntegerAxis)
PENDING_CLASS(TDataRowAxis)
PENDING_CLASS(TRealAxis)
PENDING_CLASS(TNominalAxis)
PENDING_CLASS(TLevelAxis)
PENDING_CLASS(TRowPlot)
PENDING_CLASS(TUnivariatePlot)
PENDING_CLASS(TUniPointPlot)
PENDING_CLASS(TUniLinePlot)
PENDING_CLASS(TUniBarPlot)
PENDING_CLASS(TBiVariatePlot)
PENDING_CLASS(TBiPointPlot)
PENDING_CLASS(TBiLinePlot)
PENDING_CLASS(TCellPlot)
PENDING_CLASS(TCellRefPlot)
PENDING_CLASS(TCellBarPlot)
PENDING_CLASS(TCellBoxPlot)
PENDING_CLASS(TCellLinePlot)
PENDING_CLASS(TCellPointPlot)
PENDING_CLASS(TCellNeedlePlot)
PENDING_CLASS(THistogram)
PENDING_CLASS(TPieChart)
PENDING_CLASS(TPlottedLine)
PENDING_CLASS(TPlottedStraightLine)
PENDING_CLASS(TPlottedCurve)
PENDING_CLASS(TPlottedNominalCurve)

extern "C" void DrawPlotSymbol(UInt32, SInt16 size, Point centre) {
  const SInt16 half = SInt16(size / 2);
  Rect r{SInt16(centre.v - half), SInt16(centre.h - half), SInt16(centre.v - half + size), SInt16(centre.h - half + size)};
  FrameRect(&r);
}
