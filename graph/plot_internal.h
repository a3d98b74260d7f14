/*
** What the plot base's files share: small senders of the messages a plot
** exchanges with itself, its graph and its axes.
*/
#ifndef NB_GRAPH_PLOT_INTERNAL_H
#define NB_GRAPH_PLOT_INTERNAL_H

#include <vector>

#include "plots.h"
#include "om_flatten.h"
#include "view_items.h"

namespace nbplotbase {

/* A named-parameter key as a Pascal string (keys are at most 31 bytes). */
struct PKey {
  unsigned char bytes[32];
  explicit PKey(const char* name) {
    size_t n = 0;
    while (name[n] != 0 && n < 31) ++n;
    bytes[0] = static_cast<unsigned char>(n);
    for (size_t i = 0; i < n; ++i) bytes[i + 1] = static_cast<unsigned char>(name[i]);
  }
  operator ConstStr255Param() const { return bytes; }
};

inline OMStatus Send(OMMessage& header, ObjectID target, SInt32 code) {
  header.target = target;
  header.code = code;
  return OMSendMessage(&header);
}

/* A byte answer; `fallback` when the message fails. */
inline UInt8 AskByte(ObjectID target, SInt32 code, UInt8 fallback = 0) {
  ItemByteMessage m{};
  return target != 0 && Send(m.header, target, code) == kOMDone ? m.value : fallback;
}

/* A rect answer; false when the message fails. */
inline bool AskRect(ObjectID target, SInt32 code, Rect* rect) {
  ItemRectMessage m{};
  if (target == 0 || Send(m.header, target, code) != kOMDone) return false;
  *rect = m.rect;
  return true;
}

/* The extent the base gives itself: the bounds grown by a pixel. */
inline Rect GrownExtent(const Rect& bounds) {
  return Rect{SInt16(bounds.top - 1), SInt16(bounds.left - 1), SInt16(bounds.bottom + 1), SInt16(bounds.right + 1)};
}

inline bool IsEmptySentinel(const Rect& r) { return r.top == kEmptyMarkerRect.top; }

/* The graph's bounds (517 to the display); false without a graph. */
inline bool GraphBounds(const PlotData* d, Rect* rect) {
  return d != nullptr && AskRect(d->innard.display, kItemGetBounds, rect);
}

/* The reference lines of one direction (ids 1, 2, ... up to the first gap). */
inline std::vector<RefLineSpec> RefLines(ObjectID store, RefLineDirection direction) {
  const SInt32 n = PlotParamRefLines(store, direction, nullptr, 0);
  std::vector<RefLineSpec> lines(size_t(n > 0 ? n : 0));
  if (n > 0) PlotParamRefLines(store, direction, lines.data(), n);
  return lines;
}

/* A finite number in a Finger of a numeric type. */
bool FiniteNumber(const Finger& f, double* x);

/* The draw cache of the drawing step that runs, looked up once for all its
   rows: the handle (locked for the step), its block and its size; all nil
   outside a step. `step` numbers the steps (0 outside one), so what a row
   reads once a step can tell a new step from the one it read in. */
struct StepCacheMemo {
  Handle handle;
  Ptr block;
  Size size;
  UInt32 step;
};
extern StepCacheMemo gStepCache;
inline const StepCacheMemo& CurrentStepCache() { return gStepCache; }

/* Ends a gathering in the plot's request mode. */
void EndGathering(Handle plot, GatherState* state);

/* Ends a pass's gathering and frees the context's loaded handles (15). */
void EndPass(Handle plot);

/* 3: the record of `size` bytes made when no subclass made one (and freed
   again when the parents fail); `made` tells which. */
OMStatus CreateRecord(OMMessage* message, Size size, bool* made);

/* The stored block (7, 8). */
OMStatus FlattenPlot(FlattenMessage& m);
OMStatus UnflattenPlot(UnflattenMessage& m);

/* The drawing pass (650, 14). */
OMStatus StartDrawing(OMMessage* message);
OMStatus DrawStep(OMMessage* message);

}  // namespace nbplotbase

#endif
