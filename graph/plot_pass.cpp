/*
** The plot's drawing pass. A drawing request (650) does not draw the data:
** it starts a gathering pass over the plot's variables and puts the plot
** on its owner's list of pending work (575). Each idle turn the view's
** page sends 14 to the first item on that list, and the plot then hands at
** most kPlotRowsPerStep rows to its subclass's row callback, so a plot of
** a million rows never holds up the event loop for long. When the rows run
** out, the subclass finishes (659: line ends), the hit map built during
** the pass becomes the plot's, and the plot leaves the list (576), which
** ends the pass (15).
**
** A view that turns busy while a pass runs abandons it: the pass is
** redone at the next drawing, and `drawnCompletely` stays 0 so that the
** end of the calculation (1304) invalidates the plot.
*/
#include <cstdint>

#include "graph/plot_internal.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "view_items_metafiles.h"
#include "view_text.h"

namespace nbplotbase {

namespace {

struct StepContext {
  PlotRowProc callback;
  Handle drawCache;
};

Boolean RowTrampoline(UInt32 cell, Handle cellDetail, Handle values, void* context) {
  const auto* c = static_cast<const StepContext*>(context);
  return c->callback == nullptr ? true : c->callback(cell, cellDetail, values, c->drawCache);
}

UInt32 gStepCount = 0;

/* Marks the draw cache as the running step's while it lives; a step run
   inside another (a nested drawing) gets its own and gives the outer one
   back. */
class StepCacheScope {
 public:
  explicit StepCacheScope(Handle cache) : outer_(gStepCache) {
    if (cache == nullptr || *cache == nullptr) {
      gStepCache = StepCacheMemo{};
      return;
    }
    flags_ = HGetState(cache);
    HLock(cache);
    handle_ = cache;
    gStepCount = gStepCount == UINT32_MAX ? 1 : gStepCount + 1;
    gStepCache = StepCacheMemo{cache, *cache, GetHandleSize(cache), gStepCount};
  }
  ~StepCacheScope() {
    if (handle_ != nullptr) HSetState(handle_, flags_);
    gStepCache = outer_;
  }
  StepCacheScope(const StepCacheScope&) = delete;
  StepCacheScope& operator=(const StepCacheScope&) = delete;

 private:
  StepCacheMemo outer_;
  Handle handle_ = nullptr;
  SInt8 flags_ = 0;
};

/* The region a step saves the clip in, kept from step to step: a pass of a
   million rows runs 20,000 steps. Taken while a step uses it, so a nested
   step makes its own. */
RgnHandle gSpareClip = nullptr;

RgnHandle TakeClipRegion() {
  RgnHandle r = gSpareClip;
  gSpareClip = nullptr;
  return r != nullptr ? r : NewRgn();
}

void GiveClipRegion(RgnHandle r) {
  if (gSpareClip == nullptr) gSpareClip = r;
  else DisposeRgn(r);
}

/* Whether the current port's clip is a rectangle that is not empty, and
   which; setting that rectangle again makes the same region. */
bool ClipIsBox(Rect* box) {
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr || port->clipRgn == nullptr || *port->clipRgn == nullptr) return false;
  const Region& clip = **port->clipRgn;
  if (clip.rgnSize != 10 || EmptyRect(&clip.rgnBBox)) return false;
  *box = clip.rgnBBox;
  return true;
}

bool ViewIdle(ObjectID view) { return view == 0 || ViewIsIdle(view); }

/* Whether a drawing request may start a pass: graphs send 650 while their
   view draws its page, inside the view's drawing bracket, which ViewIsIdle
   counts as busy; only a view busy otherwise (calculating) holds the pass
   back. */
bool ViewCanStartPass(ObjectID view) {
  if (view == 0) return true;
  const ViewRecord* v = GetViewPtrFromId(view);
  return v != nullptr && v->calcOff == 0;
}

/* The VarSpec list the subclass gathers (1430). */
OMStatus AskGatherList(ObjectID self, UInt16* count, Handle* pairs) {
  InnardGatherListMessage m{};
  const OMStatus status = Send(m.header, self, kInnardGatherList);
  *count = status == kOMDone ? m.count : 0;
  *pairs = status == kOMDone ? m.pairs : nullptr;
  return status;
}

OMStatus BeginGathering(Handle plot, ObjectID self, UInt16 count, Handle pairs, GatherState* state) {
  GatherRequest request{};
  if (!InnardGatherRequest(plot, &request)) return nilHandleErr;
  const SInt16 n = SInt16(count > 32767 ? 32767 : count);
  if (request.mode == kGatherCells)
    return GatherCellsBegin(&request, 1, 0, n, pairs, self, kGatherValues, state);
  return GatherRowsBegin(&request, 1, 0, n, pairs, self, kGatherValues, state);
}

OMStatus StepGathering(Handle plot, StepContext* context, UInt32* count) {
  GatherRequest request{};
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || !InnardGatherRequest(plot, &request)) return nilHandleErr;
  GatherState state = d->plot.gatherState;
  if (request.mode == kGatherCells)
    return GatherCellsStep(&request, kPlotRowsPerStep, state, RowTrampoline, context, count);
  return GatherRowsStep(&request, kPlotRowsPerStep, state, RowTrampoline, context, count);
}

/* The pass is over: the owner takes the plot off its list and sends 15;
   an owner that keeps no list (a plot outside a view) sends nothing, so
   the pass is ended here then. */
void LeaveList(ObjectID self) {
  ViewItemTellOwner(self, self, 1);
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d != nullptr && d->plot.gatherState != nullptr) OMSendSimpleMsg(self, kOMTaskRemoved);
}

}  // namespace

StepCacheMemo gStepCache{};

void EndGathering(Handle plot, GatherState* state) {
  if (*state == nullptr) return;
  GatherRequest request{};
  InnardGatherRequest(plot, &request);
  if (request.mode == kGatherCells) GatherCellsEnd(state);
  else GatherRowsEnd(state);
  *state = nullptr;
}

void EndPass(Handle plot) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  GatherState state = d->plot.gatherState;
  d->plot.gatherState = nullptr;
  EndGathering(plot, &state);
  d = PlotDataOf(plot);
  if (d != nullptr && d->plot.drawCache != nullptr && *d->plot.drawCache != nullptr &&
      GetHandleSize(d->plot.drawCache) >= Size(sizeof(PlotDrawContext))) {
    PlotEndDrawing(reinterpret_cast<PlotDrawContext*>(*d->plot.drawCache));
  }
}

/* 650 after the subclass prepared its drawCache and rowCallback. */
OMStatus StartDrawing(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return kOMDone;
  const bool canDraw = ViewCanStartPass(d->innard.item.view);
  if (d->innard.analysisDisplay == 0 || !canDraw) {
    d->plot.drawnCompletely = d->innard.analysisDisplay == 0 ? 1 : 0;
    return kOMDone;
  }
  /* A pass still running is replaced, never leaked. */
  if (d->plot.gatherState != nullptr) {
    GatherState state = d->plot.gatherState;
    d->plot.gatherState = nullptr;
    EndGathering(plot, &state);
    d = PlotDataOf(plot);
  }
  d->plot.drawDone = 0;
  d->plot.drawnCompletely = 0;
  Rect frame = d->plot.hitMap.frame;
  GraphBounds(d, &frame);
  if (!d->plot.hitMapValid) HitMapClear(&d->plot.hitMap, &frame);
  else d->plot.hitMap.frame = frame;

  UInt16 count = 0;
  Handle pairs = nullptr;
  AskGatherList(self, &count, &pairs);
  if (pairs == nullptr) {
    /* Nothing to gather: no pass is pending. */
    if ((d = PlotDataOf(plot)) != nullptr) d->plot.drawDone = 1;
    return kOMDone;
  }
  GatherState state = nullptr;
  const OMStatus status = BeginGathering(plot, self, count, pairs, &state);
  DisposeHandle(pairs);
  d = PlotDataOf(plot);
  if (status != kOMDone || d == nullptr) {
    EndGathering(plot, &state);
    if (d != nullptr) d->plot.drawDone = 1;
    return status;
  }
  d->plot.gatherState = state;
  return ViewItemQueueDeferredDraw(self, self);
}

/* 14: one step of at most kPlotRowsPerStep rows. */
OMStatus DrawStep(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = OMGetObjectData(self);
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return kOMDone;
  if (d->plot.gatherState == nullptr) {
    d->plot.drawDone = 1;
    LeaveList(self);
    return kOMDone;
  }
  if (!d->innard.item.extentValid) OMSendSimpleMsg(self, kItemComputeExtent);
  if ((d = PlotDataOf(plot)) == nullptr) return kOMDone;

  GrafPtr port = nullptr;
  GetPort(&port);
  const bool intoPicture = port != nullptr && port->picSave != nullptr;
  const ObjectID viewObject = d->innard.item.view;
  ViewRecord* view = viewObject != 0 && !intoPicture ? GetViewPtrFromId(viewObject) : nullptr;
  RgnHandle savedClip = nullptr;
  Rect clipBox{};
  bool clipIsBox = false;
  if (view != nullptr) {
    ViewBeginDrawing(view);
    /* A rectangular clip is kept as its rectangle: copying the region in
       and out was a good part of a step's own cost. */
    clipIsBox = ClipIsBox(&clipBox);
    if (!clipIsBox) {
      savedClip = TakeClipRegion();
      if (savedClip != nullptr) GetClip(savedClip);
    }
  }

  StepContext context{d->plot.rowCallback, d->plot.drawCache};
  UInt32 rows = 0;
  OMStatus status = kOMDone;
  {
    const StepCacheScope scope(context.drawCache);
    status = StepGathering(plot, &context, &rows);
  }
  bool done = true;
  if (status == kOMDone) {
    done = SInt32(rows) < kPlotRowsPerStep;
    if (done) {
      PlotCacheMessage finish{};
      finish.drawCache = context.drawCache;
      Send(finish.header, self, kPlotFinishDrawing);
      d = PlotDataOf(plot);
      if (d != nullptr && !d->plot.hitMapValid && d->plot.drawCache != nullptr &&
          GetHandleSize(d->plot.drawCache) >= Size(sizeof(PlotDrawContext))) {
        d->plot.hitMap = reinterpret_cast<const PlotDrawContext*>(*d->plot.drawCache)->hitMap;
        d->plot.hitMapValid = 1;
      }
    }
  }

  if (savedClip != nullptr) {
    SetClip(savedClip);
    GiveClipRegion(savedClip);
  }
  if (clipIsBox) {
    Rect now{};
    if (!ClipIsBox(&now) || !EqualRect(&now, &clipBox)) ClipRect(&clipBox);
  }
  if (view != nullptr) ViewEndDrawing(view);

  if (status != kOMDone) {
    OMSendSimpleMsg(self, kOMTaskRemoved);
    if ((d = PlotDataOf(plot)) != nullptr) d->plot.drawDone = 1;
    return status;
  }
  if ((d = PlotDataOf(plot)) == nullptr) return kOMDone;
  d->plot.drawnCompletely = done ? 1 : 0;
  /* Output drawn into a printer's page or a metafile runs inside the
     view's drawing bracket, and its pass must reach the last row. */
  if (!ViewIdle(d->innard.item.view) && !GetDrawEverythingSwitch()) done = true;
  d->plot.drawDone = done ? 1 : 0;
  if (done) LeaveList(self);
  return kOMDone;
}

}  // namespace nbplotbase
