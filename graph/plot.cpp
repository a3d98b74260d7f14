/*
** TPlot (class 115, parent TInnard): the base of every plot a graph holds.
** It keeps the bounds the plot asks of the graph's axes, the rectangle its
** reference-line labels cover, a 32 x 32 hit map of where marks were drawn
** (hit testing never looks at the data) and the state of the incremental
** drawing pass (graph/plot_pass.cpp).
**
** Invariants: every change of the item's bounds or extent is announced
** first (OMImChanging) and not made when that is refused; the drawCache
** and the gathering state belong to the plot and go with it; a plot
** answers the questions its subclasses refine (651-665) with what "no
** data" means, so a bare plot leaves the graph's axes alone.
*/
#include <algorithm>
#include <cstring>

#include "graph/graph_classes.h"
#include "graph/plot_internal.h"
#include "graph_reactions.h"
#include "variables.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "view_text.h"

namespace {

using namespace nbplotbase;

constexpr SInt16 kGraySaturation = 50;   /* the gray pattern of the frame drawn for 546 */

OMStatus AnswerByte(OMMessage* message, UInt8 value) {
  OMArgs<ItemByteMessage>(message).value = value;
  return kOMDone;
}

/* 3: the record is made here only when no subclass made one. */
OMStatus Create(OMMessage* message) {
  bool made = false;
  const OMStatus status = CreateRecord(message, Size(sizeof(PlotData)), &made);
  if (status == kOMDone) {
    if (PlotData* d = PlotDataOf(OMArgs<OMCreateMessage>(message).data)) PlotInitRecord(&d->plot);
  }
  return status;
}

/* 4. */
OMStatus Initialise(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  if (PlotData* d = PlotDataOf(OMGetObjectData(message->target))) PlotInitRecord(&d->plot);
  return kOMDone;
}

/* 6: the owner forgets the pending pass; the pass and the cache go before
   the innard frees the record they live in. */
OMStatus Dispose(OMMessage* message) {
  const ObjectID self = message->target;
  PlotData* d = PlotDataOf(message->data);
  if (d != nullptr && d->innard.item.owner != 0 && OMValidObjectID(d->innard.item.owner))
    ViewItemTellOwner(self, self, 0);
  /* 15 lets every class release what it keeps in the cache for a pass. */
  OMSendSimpleMsg(self, kOMTaskRemoved);
  if ((d = PlotDataOf(OMGetObjectData(self))) != nullptr && d->plot.drawCache != nullptr) {
    DisposeHandle(d->plot.drawCache);
    d->plot.drawCache = nullptr;
  }
  OMInheritMessage(message);
  return kOMDone;
}

/* 505. */
OMStatus SetBounds(ItemRectMessage& m) {
  const PlotData* d = PlotDataOf(m.header.data);
  if (d != nullptr && EqualRect(&m.rect, &d->innard.item.bounds)) return kOMDone;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) PlotComputeLabelsRect(OMGetObjectData(m.header.target));
  return status;
}

/* 513. */
OMStatus HitTest(ItemPointMessage& m) {
  m.value = kHitNothing;
  const PlotData* d = PlotDataOf(m.header.data);
  if (d != nullptr && PtInRect(m.point, &d->innard.item.bounds) && HitMapTest(m.point, &d->plot.hitMap))
    m.value = kHitInside;
  return kOMDone;
}

/* 577. */
OMStatus ComputeExtent(OMMessage* message) {
  const ObjectID self = message->target;
  PlotData* d = PlotDataOf(message->data);
  if (d == nullptr) return kOMDone;
  const Rect extent = GrownExtent(d->innard.item.bounds);
  if (!EqualRect(&extent, &d->innard.item.extent)) {
    if (OMImChanging(self, kChangeSavedOnly) != kOMDone) return kOMDone;
    if ((d = PlotDataOf(OMGetObjectData(self))) == nullptr) return kOMDone;
    d->innard.item.extent = extent;
  }
  d->innard.item.extentValid = 1;
  return kOMDone;
}

/* 518: the extent with the labels of the reference lines. */
OMStatus Extent(ItemRectMessage& m) {
  const ObjectID self = m.header.target;
  const PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  if (!d->innard.item.extentValid) OMSendSimpleMsg(self, kItemComputeExtent);
  if ((d = PlotDataOf(OMGetObjectData(self))) == nullptr) return kOMNotHandled;
  m.rect = UnionRectIgnoringEmpty(&d->innard.item.extent, &d->plot.labelsRect);
  return kOMDone;
}

/* 546: the extent framed in gray. */
OMStatus DrawFrame(OMMessage* message) {
  const ObjectID self = message->target;
  if (PlotDataOf(message->data) == nullptr) return kOMDone;
  OMSendSimpleMsg(self, kItemComputeExtent);
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const Rect frame = d->innard.item.extent;
  PenState saved;
  GetPenState(&saved);
  PenSize(1, 1);
  SetPenSaturation(kGraySaturation);
  FrameRect(&frame);
  SetPenState(&saved);
  return kOMDone;
}

/* 548-550. */
OMStatus ApplyMapping(ItemMappingMessage& m) {
  const ObjectID self = m.header.target;
  m.changed = 0;
  PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr || (m.mapping.kind != 0 && m.mapping.kind != 4)) return kOMDone;
  const Rect mapped = MappingMapRect(&m.mapping, &d->innard.item.bounds);
  if (EqualRect(&mapped, &d->innard.item.bounds)) return kOMDone;
  if (OMImChanging(self, kChangeSavedOnly) != kOMDone) return kOMDone;
  if ((d = PlotDataOf(OMGetObjectData(self))) == nullptr) return kOMDone;
  d->innard.item.bounds = mapped;
  d->plot.hitMap.frame = mapped;
  if (!MappingChangesSize(&m.mapping)) {
    d->innard.item.extent = GrownExtent(mapped);
  } else {
    d->innard.item.extentValid = 0;
  }
  if (!IsEmptySentinel(d->plot.labelsRect)) {
    const Rect labels = MappingMapRect(&m.mapping, &d->plot.labelsRect);
    d->plot.labelsRect = RectFromPointPair(Point{labels.top, labels.left}, Point{labels.bottom, labels.right});
  }
  m.changed = 1;
  return kOMDone;
}

/* 606: the axes moved; the marks and labels are stale. */
OMStatus AxesChanged(OMMessage* message) {
  PlotData* d = PlotDataOf(message->data);
  if (d == nullptr) return kOMDone;
  d->innard.item.extentValid = 0;
  d->plot.hitMapValid = 0;
  Handle plot = message->data;
  PlotInvalLabels(plot);
  PlotComputeLabelsRect(plot);
  PlotInvalLabels(plot);
  return kOMDone;
}

/* 652: the plot's bounds merged into the caller's pair. */
OMStatus MergeBounds(PlotAxisBoundsMessage& m) {
  PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr || m.bounds == nullptr) return kOMDone;
  const PlotAxisBounds own[2] = {d->plot.xBounds, d->plot.yBounds};
  for (int i = 0; i < 2; ++i) {
    PlotAxisBounds& b = m.bounds[i];
    b.lower = std::min(b.lower, own[i].lower);
    b.upper = std::max(b.upper, own[i].upper);
    b.lowerLocked = UInt8(b.lowerLocked | own[i].lowerLocked);
    b.upperLocked = UInt8(b.upperLocked | own[i].upperLocked);
  }
  d->plot.hitMapValid = 0;
  return kOMDone;
}

/* 654. */
OMStatus AxisLabel(PlotAxisTitleMessage& m) {
  if (m.title == nullptr) return kOMDone;
  m.title[0] = 0;
  if (m.dimension > 1) return kOMDone;
  Str255 text{};
  const PlotData* d = PlotDataOf(m.header.data);
  if (d != nullptr && PlotParamText(d->innard.parameters, PKey(m.dimension == 0 ? "xAxisLabel" : "yAxisLabel"), 0, text))
    std::memcpy(m.title, text, size_t(text[0]) + 1);
  return kOMDone;
}

/* 655: rows of the legend variable, at least 1. */
OMStatus EntryCount(PlotEntryCountMessage& m) {
  m.count = 1;
  const PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr || d->innard.analysisDisplay == 0) return kOMDone;
  const DisplayItemRef spec{m.header.target, d->innard.itemType, d->innard.itemNumber};
  const ObjectID legend = GetVarSpecVariable(UInt16(kPlotItemLegend), d->innard.analysisDisplay, &spec);
  if (legend == 0) return kOMDone;
  const SInt32 rows = GetVariableRowCount(legend);
  m.count = std::clamp<SInt32>(rows, 1, 32767);
  return kOMDone;
}

/* 658. */
OMStatus WantsEqualAxes(OMMessage* message) {
  const PlotData* d = PlotDataOf(message->data);
  UInt8 value = 0;
  const bool found = d != nullptr && PlotParamFirstExact(d->innard.parameters, PKey("axesAreEqual"), 1, &value);
  return AnswerByte(message, found && value != 0 ? 1 : 0);
}

/* 1304. */
OMStatus CalculationSwitch(OMMessage* message) {
  const PlotData* d = PlotDataOf(message->data);
  if (d != nullptr && d->plot.drawnCompletely == 0) ViewItemInvalidate(message->target);
  return kOMDone;
}

/* 1408: the bounds again, then the graph's layout, legend and scales. */
OMStatus Refresh(OMMessage* message) {
  const ObjectID self = message->target;
  OMStatus status = OMSendSimpleMsg(self, kPlotRecomputeBounds);
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  const ObjectID graph = d != nullptr ? d->innard.display : 0;
  for (SInt32 code : {kGraphLayoutStale, kGraphLegendStale, kGraphScalesStale}) {
    if (status == kOMDone) status = OMSendSimpleMsg(graph, code);
  }
  if (status == kOMDone) status = OMImChanging(self, kChangeOtherEdit);
  return status;
}

/* 22: the axis variables read as stored ids are resolved with the rest. */
OMStatus ResolveIds(OMMessage* message) {
  PlotData* d = PlotDataOf(message->data);
  if (d != nullptr) {
    d->plot.xBounds.axisVariable = SimpleResolution(d->plot.xBounds.axisVariable);
    d->plot.yBounds.axisVariable = SimpleResolution(d->plot.yBounds.axisVariable);
  }
  return OMInheritMessage(message);
}

/* 1944: the analysis display's answer for this plot's item. */
OMStatus AxisInfo(PlotAxisInfoMessage& m) {
  m.endInset = 0;
  m.noZeroLine = 0;
  const PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  DisplayGraphQueryMessage q{};
  q.dimension = m.dimension;
  q.plot = m.header.target;
  q.itemType = d->innard.itemType;
  q.itemNumber = d->innard.itemNumber;
  const OMStatus status = Send(q.header, d->innard.analysisDisplay, kDisplayGraphQuery);
  if (status == kOMDone) {
    m.endInset = q.endInset;
    m.noZeroLine = q.noZeroLine;
  }
  return status;
}

}  // namespace

namespace nbplotbase {

OMStatus CreateRecord(OMMessage* message, Size size, bool* made) {
  auto& m = OMArgs<OMCreateMessage>(message);
  *made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(size);
    if (m.data == nullptr) return memFullErr;
    *made = true;
  }
  const OMStatus status = PlotDataOf(m.data) == nullptr ? OMStatus(nilHandleErr) : OMInheritMessage(message);
  if (status != kOMDone && *made) {
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace nbplotbase

extern "C" {

PlotData* PlotDataOf(Handle plot) {
  return plot == nullptr || *plot == nullptr || GetHandleSize(plot) < Size(sizeof(PlotData))
             ? nullptr
             : reinterpret_cast<PlotData*>(*plot);
}

void PlotInitRecord(PlotRecord* r) {
  *r = PlotRecord{};
  PlotAxisBounds pair[2];
  PlotResetBounds(pair);
  r->xBounds = pair[0];
  r->yBounds = pair[1];
  r->axesRefreshed = r->legendRefreshed = r->marksRefreshed = r->labelsRefreshed = 1;
  r->labelsRect = kEmptyMarkerRect;
  r->drawDone = 1;
}

OMStatus TPlot(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: return Initialise(message);
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return FlattenPlot(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return UnflattenPlot(OMArgs<UnflattenMessage>(message));
    case kOMResolveStoredIds: return ResolveIds(message);
    case kOMRunTask: return DrawStep(message);
    case kOMTaskRemoved: EndPass(message->data); return kOMDone;
    case kOMChangeNotice: return kOMDone;
    case kItemSetBounds: return SetBounds(OMArgs<ItemRectMessage>(message));
    case kItemHitTest: return HitTest(OMArgs<ItemPointMessage>(message));
    case kItemGetExtent2: return Extent(OMArgs<ItemRectMessage>(message));
    case kItemDraw: return kOMDone;
    case kItemDrawHandles: return DrawFrame(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kGraphAxesChanged: return AxesChanged(message);
    case kPlotDraw: return StartDrawing(message);
    case kPlotAxisKinds:
    case kPlotRecomputeBounds:
    case kPlotLegendEntry:
    case kPlotFinishDrawing:
    case kPlottedLineUpdate: return kOMDone;
    case kPlotAxisBounds: return MergeBounds(OMArgs<PlotAxisBoundsMessage>(message));
    case kPlotAxisTitle: return AxisLabel(OMArgs<PlotAxisTitleMessage>(message));
    case kPlotLegendEntryCount: return EntryCount(OMArgs<PlotEntryCountMessage>(message));
    case kPlotLegendEntries: return kOMNotHandled;
    case kPlotWantsEqualAxes: return WantsEqualAxes(message);
    case kPlotInvalLabels: PlotInvalLabels(message->data); return kOMDone;
    case kPlotIncludesZero:
    case kPlotTakesNoAxes: return AnswerByte(message, 0);
    case kPlotHasNoData: return AnswerByte(message, 1);
    case kPlotGetMargin: OMArgs<ItemRectMessage>(message).rect = Rect{0, 0, 0, 0}; return kOMDone;
    case kGraphCalculationSwitch: return CalculationSwitch(message);
    case kDisplayObjectSync: return Refresh(message);
    case kPlotAxisInfo: return AxisInfo(OMArgs<PlotAxisInfoMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
