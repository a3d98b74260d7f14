/*
** A graph's reactions to changes of its plots: which parts (layout,
** interior and legend, axis scales, titles and equal axes) are out of
** date is kept in the graph record's up-to-date flags; a reaction brings
** the flagged parts up to date and sets all four flags again.
**
** A view is busy while it is drawing or its calculation is paused
** (ViewIsIdle). While it is busy the first reaction runs and marks a
** reaction pending; later ones only keep that mark, until the calculation
** switch (1304) or a refresh (1408) brings the graph up to date. The graph
** record is fetched again after every message send, since it lives in a
** relocatable handle.
*/
#include "graph_reactions.h"

#include "display_objects.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "graphs.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

/* The change kinds a graph announces: an edit of its record and a change
   of its drawing. */
constexpr UInt32 kGraphChangeEdit = kChangeSavedOnly;
constexpr UInt32 kGraphChangeDrawing = kChangeEdit;
/* The size bit of a style record's first mask word. */
constexpr UInt16 kStyleSizeBit = 0x0004;

Handle CopyOfPlots(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr || g->display.innards == nullptr) return nullptr;
  Handle copy = g->display.innards;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

UInt32 PlotCount(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  return g == nullptr ? 0 : IdListCount(g->display.innards);
}

ObjectID ListAt(Handle list, UInt32 i) { return reinterpret_cast<const ObjectID*>(*list)[i]; }

/* Sends `code` to the axes of the first list and, when all answer 0, of
   the second; the lists are copied first, since an axis may change them. */
OMStatus SendToAxes(Handle data, SInt32 code) {
  OMStatus status = kOMDone;
  for (int which = 0; which < 2 && status == kOMDone; ++which) {
    GraphRecord* g = GraphRecordOf(data);
    if (g == nullptr) return nilHandleErr;
    Handle axes = which == 0 ? g->xAxes : g->yAxes;
    if (axes == nullptr) continue;
    if (HandToHand(&axes) != noErr) return memFullErr;
    status = IdListSendCode(axes, code);
    DisposeHandle(axes);
  }
  return status;
}

void BringTitlesUp(Handle data, ObjectID graph) {
  if (OMSendSimpleMsg(graph, kDisplayReleaseTitle) != kOMDone) return;
  if (SendToAxes(data, kAxisUpdateTitles) != kOMDone) return;
  GraphEqualizeAxes(data, graph);
  GraphSetAxisTitles(data, graph);
}

void UpdatePlottedLines(Handle plots, Handle enquirer) {
  for (UInt32 i = 0; i < IdListCount(plots); ++i) {
    const ObjectID plot = ListAt(plots, i);
    if (!OMIsSubclass(OMGetObjectClass(plot), kTPlottedLineClass)) continue;
    if (enquirer != nullptr && LevelOfObjectsChange(enquirer, plot) == 0) continue;
    PlottedLineUpdateMessage m{};
    m.header.target = plot;
    m.header.code = kPlottedLineUpdate;
    m.touched = enquirer != nullptr ? 1 : 0;
    OMSendMessage(&m.header);
  }
}

void BringPartsUp(Handle data, ObjectID graph, bool relayout, bool interior, bool axes, bool titles,
                  Handle enquirer) {
  const bool any = relayout || interior || axes || titles;
  if (any) {
    SetNoteStringFromResource(kGraphNotesList, kGraphBusyNote);
    OMImChanging(graph, kGraphChangeDrawing);
  }
  if (relayout || interior) InvalItemInterior(graph);
  if (axes) SendToAxes(data, kAxisUpdateScales);
  if (relayout) GraphRelayout(data, graph);
  if (interior) {
    GraphRecord* g = GraphRecordOf(data);
    if (g != nullptr && g->legend != 0) OMSendSimpleMsg(g->legend, kLegendLayOut);
  }
  if (titles) BringTitlesUp(data, graph);
  Handle plots = CopyOfPlots(data);
  if (relayout || axes || titles) IdListSendCode(plots, kItemComputeExtent);
  if (any) OMSendSimpleMsg(graph, kItemInvalidateExtent);
  if (GraphRecord* g = GraphRecordOf(data)) {
    g->layoutCurrent = 1;
    g->legendCurrent = 1;
    g->axisScalesCurrent = 1;
    g->equalAxesCurrent = 1;
  }
  UpdatePlottedLines(plots, enquirer);
  if (plots != nullptr) DisposeHandle(plots);
}

/* Plots the notice says were disposed leave the plot list and the notes'
   sources; answers whether any did, or the refusal of the announcement. */
OMStatus ForgetDisposedPlots(ObjectID graph, Handle data, Handle enquirer, bool* removed) {
  *removed = false;
  Handle plots = CopyOfPlots(data);
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < IdListCount(plots); ++i) {
    const ObjectID plot = ListAt(plots, i);
    if (LevelOfObjectsChange(enquirer, plot) != kChangeDisposed) continue;
    if (!*removed && (status = OMImChanging(graph, kGraphChangeEdit)) != kOMDone) break;
    *removed = true;
    DisplayObjectForgetInnard(graph, plot);
  }
  if (plots != nullptr) DisposeHandle(plots);
  return status;
}

}  // namespace

extern "C" {

OMStatus GraphReactToChanges(Handle data, ObjectID graph, UInt8 relayout, UInt8 interior, UInt8 axes, UInt8 titles,
                             Handle enquirer) {
  if (GraphRecordOf(data) == nullptr) return kOMNotHandled;
  const ObjectID view = ViewItemGetView(graph);
  const bool idle = view == 0 || ViewIsIdle(view);
  GraphRecord* g = GraphRecordOf(data);
  if (idle || g->changeDeferred == 0)
    BringPartsUp(data, graph, relayout != 0, interior != 0, axes != 0, titles != 0, enquirer);
  if ((g = GraphRecordOf(data)) != nullptr) g->changeDeferred = idle ? 0 : 1;
  SetIdleNote();
  return kOMDone;
}

OMStatus GraphHandleChangeNotice(Handle data, ObjectID graph, Handle enquirer, OMMessage* message) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return kOMNotHandled;
  g->display.previousExtent = g->display.composite.item.extent;
  const ObjectID owner = g->display.composite.item.owner;
  if (owner != 0 && LevelOfObjectsChange(enquirer, owner) == kChangeDisposed) return kOMDone;
  bool removed = false;
  const OMStatus status = ForgetDisposedPlots(graph, data, enquirer, &removed);
  if (status != kOMDone) return status;
  if (PlotCount(data) > 0 && (g = GraphRecordOf(data)) != nullptr) {
    if (removed) {
      g->layoutCurrent = g->legendCurrent = g->axisScalesCurrent = g->equalAxesCurrent = 0;
      GraphUpdateLegend(data, graph);
      g = GraphRecordOf(data);
    }
    GraphReactToChanges(data, graph, g->layoutCurrent == 0, g->legendCurrent == 0, g->axisScalesCurrent == 0,
                        g->equalAxesCurrent == 0, enquirer);
  }
  return OMInheritMessage(message);
}

OMStatus GraphRefresh(Handle data, ObjectID graph) {
  GraphReactToChanges(data, graph, 1, 1, 1, 1, nullptr);
  return kOMDone;
}

OMStatus GraphCatchUp(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return kOMNotHandled;
  GraphReactToChanges(data, graph, g->layoutCurrent == 0, g->legendCurrent == 0, g->axisScalesCurrent == 0,
                      g->equalAxesCurrent == 0, nullptr);
  return kOMDone;
}

SInt16 ItemTextSize(ObjectID item) {
  ItemStyleAttributes style{};
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemGetStyle;
  m.style = &style;
  if (OMSendMessage(&m.header) != kOMDone || (style.present & kStyleSizeBit) == 0) return 0;
  return style.size;
}

}  // extern "C"
