/*
** TGraph (class 99): the display object of a graph. It adds to the display
** object a plot frame, x and y axes, two axis titles and a legend, keeps
** them current with its plots (graph_layout.cpp, graph_reactions.cpp) and
** owns the graph class settings (graph_settings.cpp). Codes it does not
** answer go to TDisplayObject.
*/
#include <cstring>

#include "graph/graph_internal.h"
#include "graph_reactions.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "view_set.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

/* The graph's defaults, over the display object's fields (3 and 4). */
void SetDefaults(Handle data) {
  // A handle without a graph record is left as it is, so callers need not test the data before
  // they ask for defaults.
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  // The settings are copied into a local array before the record is filled. A missing handle, or
  // one shorter than kGraphSettingsSize, is replaced by GraphDefaultClassSettings, so every byte
  // read below has been set.
  Handle settings = GraphGetClassSettings();
  UInt8 s[kGraphSettingsSize];
  if (settings != nullptr && GetHandleSize(settings) >= Size(kGraphSettingsSize))
    std::memcpy(s, *settings, kGraphSettingsSize);
  else GraphDefaultClassSettings(s);
  g->frame = 0;
  g->xAxisCount = g->yAxisCount = 0;
  g->xAxes = g->yAxes = nullptr;
  g->axesExchanged = 0;
  // The kind is stored lowest byte first and put together by shifts, so the bytes 2, 0, 0, 0 give
  // 2 on a machine of either byte order. The casts to UInt32 keep a high byte of 128 or more from
  // being shifted into the sign of an int.
  g->frameKind = s[kGraphSetFrameKind] | UInt32(s[kGraphSetFrameKind + 1]) << 8 |
                 UInt32(s[kGraphSetFrameKind + 2]) << 16 | UInt32(s[kGraphSetFrameKind + 3]) << 24;
  g->xAxisTitle = g->yAxisTitle = 0;
  // Hidden is the state that makes GraphDrawParts draw bare lines in place of axes, so a graph
  // without axes still shows its left and bottom sides. CreatePlot clears both flags for a plot
  // that takes no axes.
  g->xAxisHidden = g->yAxisHidden = 1;
  g->legend = 0;
  g->legendShown = g->legendChosen = 0;
  // Zero means out of date. The stale messages in TGraph clear these same flags, so a new graph
  // starts as if each of them had already arrived.
  g->layoutCurrent = g->legendCurrent = g->axisScalesCurrent = g->equalAxesCurrent = 0;
  g->changeDeferred = g->rangeIncludesRefLines = 0;
  g->display.numberInfo = settings != nullptr
                              ? NumberInfo{UInt16(s[kGraphSetDecimals] | s[kGraphSetDecimals + 1] << 8),
                                           s[kGraphSetFlavor], s[kGraphSetAlternate]}
                              : kDisplayInitialNumberInfo;
  ViewItemRecord& item = g->display.composite.item;
  // Only bottom and right are written. They hold the height and the width as such, which is the
  // graph's size as long as top and left are zero.
  item.bounds.bottom = SInt16(s[kGraphSetHeight] | s[kGraphSetHeight + 1] << 8);
  item.bounds.right = SInt16(s[kGraphSetWidth] | s[kGraphSetWidth + 1] << 8);
  item.extent = item.bounds;
}

// The settings handle becomes the class data and is not disposed here. When it cannot be
// allocated, the message is left untouched and memFullErr is returned.
OMStatus ClassInitialise(OMClassInitMessage& m) {
  Handle settings = NewHandle(Size(kGraphSettingsSize));
  if (settings == nullptr) return memFullErr;
  GraphReadClassSettings(reinterpret_cast<UInt8*>(*settings));
  m.classData = reinterpret_cast<uintptr_t>(settings);
  m.hasClassData = 1;
  m.offersPreferences = 1;
  return kOMDone;
}

// The defaults are written after the inherited creation has succeeded, because they replace number
// format and bounds in the display object's part of the same record. Setting them earlier would
// let the inherited code overwrite them.
OMStatus Create(OMMessage* m) {
  const OMStatus status = CreateRecordThenInherit<GraphRecord>(m);
  if (status == kOMDone) SetDefaults(OMArgs<OMCreateMessage>(m).data);
  return status;
}

// Zero and ids whose object is no longer here are passed over, so a graph that never got all its
// parts can be taken down by the same calls. The id is a copy, so the caller's variable keeps its
// value.
void DisposeId(ObjectID id) {
  if (id != 0 && OMObjectIsReallyHere(id)) OMDisposeObject(&id);
}

OMStatus Dispose(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  if (status == kOMDone) {
    if (GraphRecord* g = GraphRecordOf(m->data)) {
      /* The parts leave the record before they go, so nothing their
         disposal sends finds them half taken apart. */
      const ObjectID frame = g->frame, xTitle = g->xAxisTitle, yTitle = g->yAxisTitle, legend = g->legend;
      // The two list handles are held in locals for the loop below. Each is disposed only after
      // the axes it names, since ListAt still reads it until then.
      Handle lists[2] = {g->xAxes, g->yAxes};
      g->frame = g->xAxisTitle = g->yAxisTitle = g->legend = 0;
      g->xAxes = g->yAxes = nullptr;
      g->xAxisCount = g->yAxisCount = 0;
      DisposeId(frame);
      for (Handle list : lists) {
        for (UInt32 i = 0; i < ListCount(list); ++i) DisposeId(ListAt(list, i));
        if (list != nullptr) DisposeHandle(list);
      }
      DisposeId(xTitle);
      DisposeId(yTitle);
      DisposeId(legend);
    }
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  return kOMDone;
}

// Zero stands for a part the graph does not have, which is a valid state; any other id must name a
// valid object.
bool ValidOrZero(ObjectID id) { return id == 0 || OMValidObjectID(id); }

// The display object judges first, and its verdict can only be lowered here, never raised. The
// result travels in m.valid, so kOMDone is returned for an invalid graph too.
OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  if (m.valid == 0) return kOMDone;
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) {
    m.valid = 0;
    return kOMDone;
  }
  for (Handle list : {g->xAxes, g->yAxes})
    for (UInt32 i = 0; i < ListCount(list); ++i)
      if (!ValidOrZero(ListAt(list, i))) m.valid = 0;
  if (!ValidOrZero(g->xAxisTitle) || !ValidOrZero(g->yAxisTitle) || !ValidOrZero(g->legend)) m.valid = 0;
  return kOMDone;
}

/* Bounds (505): the plots and the frame follow, the axes are laid out
   along the new plot area. */
OMStatus SetBounds(Handle data, ObjectID self, const Rect& bounds) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return kOMNotHandled;
  const Rect old = g->display.composite.item.bounds;
  const bool same = old.top == bounds.top && old.left == bounds.left && old.bottom == bounds.bottom &&
                    old.right == bounds.right;
  // Equal bounds end the call only when the frame object is here. Without one the full path runs
  // even for the same rectangle, so that GraphFitFrame is reached.
  if (same && g->frame != 0 && OMObjectIsReallyHere(g->frame)) return kOMDone;
  // The change is announced before the first write, while the record still holds the old values. A
  // refusal returns with nothing altered.
  OMStatus status = OMImChanging(self, kChangeSavedOnly);
  if (status != kOMDone) return status;
  // The record lives in a relocatable block, and a call that allocates or sends messages may move
  // it. A pointer taken before such a call must be fetched again, which is why g is read anew
  // throughout these functions.
  g = GraphRecordOf(data);
  g->display.composite.item.bounds = bounds;
  g->display.composite.item.extentValid = 0;
  Handle plots = PlotsOf(data);
  for (UInt32 i = 0; i < ListCount(plots); ++i) ViewItemSetBounds(ListAt(plots, i), &bounds);
  // PlotsOf gives a list that its caller must dispose. The loop runs over this list and not over
  // the record, so it needs no valid record pointer while the plots answer.
  if (plots != nullptr) DisposeHandle(plots);
  GraphLayoutAxes(data, self);
  GraphFitFrame(data, self);
  status = OMSendSimpleMsg(self, kDisplayPlaceNotes);
  if ((g = GraphRecordOf(data)) != nullptr && g->legend != 0) OMSendSimpleMsg(g->legend, kItemPlaceAtAnchor);
  OMSendSimpleMsg(self, kItemInvalidate);
  return status;
}

OMStatus ShowLegend(Handle data, ObjectID self, bool show) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return kOMNotHandled;
  // The flag is compared as a truth value, so asking for the present state ends here, with no
  // announcement and no redraw.
  if ((g->legendShown != 0) == show) return kOMDone;
  // A refused announcement leaves the flag alone but still answers kOMDone. A caller that must
  // know whether the legend changed has to look at legendShown.
  if (OMImChanging(self, kChangeSavedOnly) != kOMDone) return kOMDone;
  if (show) GraphPlaceLegend(data, self);
  if ((g = GraphRecordOf(data)) == nullptr) return kOMDone;
  // The legend's area needs a redraw in both directions, to draw it or to clear it. On hiding,
  // this happens before the flag drops, while PartList still counts the legend among the visible
  // parts.
  if (g->legend != 0) OMSendSimpleMsg(g->legend, kItemInvalidate);
  if ((g = GraphRecordOf(data)) != nullptr) g->legendShown = show ? 1 : 0;
  return kOMDone;
}

/* 1406: the plot is made by the display object; the graph then makes its
   legend when it has none. */
OMStatus CreatePlot(OMMessage* m) {
  const ObjectID self = m->target;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  GraphRecord* g = GraphRecordOf(m->data);
  if (g == nullptr) return kOMNotHandled;
  // The legend is made once and then kept, since hiding it or deleting it by kComDeletePart leaves
  // its id in the record. Making it does not show it: legendShown is not touched here.
  if (g->legend == 0) {
    ObjectID legend = OMNewObject(kTLegendClass, OMGetObjectDocument(self));
    if (legend == 0) return memFullErr;
    // The legend gets its view and owner before the record names it and before GraphPlaceLegend
    // runs, so nothing finds it through the graph while it belongs to none.
    ViewItemSetViewAndOwner(legend, ViewItemGetView(self), self);
    if ((g = GraphRecordOf(m->data)) != nullptr) g->legend = legend;
    GraphPlaceLegend(m->data, self);
  }
  GraphUpdateLegend(m->data, self);
  // The question goes to the first plot, which need not be the one just made. If it takes no axes,
  // both hidden flags are cleared; with the axis lists empty as well, GraphDrawParts then draws
  // neither bare sides nor frame edges.
  const ObjectID plot = FirstPlot(m->data);
  ItemByteMessage noAxes{};
  noAxes.header.target = plot;
  noAxes.header.code = kPlotTakesNoAxes;
  if (plot != 0 && OMSendMessage(&noAxes.header) == kOMDone && noAxes.value == 1 &&
      (g = GraphRecordOf(m->data)) != nullptr)
    g->xAxisHidden = g->yAxisHidden = 0;
  return kOMDone;
}

/* 1409: the class's default size, then equal axes. */
OMStatus ResetSize(Handle data, ObjectID self) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return kOMNotHandled;
  Handle settings = GraphGetClassSettings();
  UInt8 s[kGraphSettingsSize];
  if (settings != nullptr && GetHandleSize(settings) >= Size(kGraphSettingsSize))
    std::memcpy(s, *settings, kGraphSettingsSize);
  else GraphDefaultClassSettings(s);
  // The top left corner stays and only the far sides move: with top at 40 and a default height of
  // 200, bottom becomes 240.
  Rect& b = g->display.composite.item.bounds;
  b.bottom = SInt16(b.top + SInt16(s[kGraphSetHeight] | s[kGraphSetHeight + 1] << 8));
  b.right = SInt16(b.left + SInt16(s[kGraphSetWidth] | s[kGraphSetWidth + 1] << 8));
  g->display.composite.item.extentValid = 0;
  /* The frame holds the plot area from now on: a graph without one takes
     the union of its parts as its bounds whenever its extent is asked
     for, and what its parts cover depends on whether its plots already
     have data, so the same plot would settle at another size. */
  GraphFitFrame(data, self);
  // Axes are equalized only when the graph holds at least one plot. The record is fetched again
  // because GraphFitFrame may have moved it.
  if ((g = GraphRecordOf(data)) != nullptr && ListCount(g->display.innards) > 0) GraphEqualizeAxes(data, self);
  return kOMDone;
}

/* 1500: the display object's parts, then the legend, the frame and the
   axes with their titles (the data row axis's partner first). */
OMStatus PartList(ComPartListMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (status != kOMDone || g == nullptr) return status;
  // ListAppend takes the address of the handle, so the list is kept in a local and written back at
  // the end. That is done even after a failed append, so the message has the current handle in
  // either case.
  Handle list = m.list;
  const bool all = m.includeHidden != 0;
  // Once an append fails, ok stays false and the short circuit skips the later ones. The loops
  // still run to their end, so each axis copy is disposed.
  bool ok = true;
  if (g->legend != 0 && (all || g->legendShown)) ok = ok && ListAppend(&list, g->legend);
  g = GraphRecordOf(m.header.data);
  if (g->frame != 0) ok = ok && ListAppend(&list, g->frame);
  g = GraphRecordOf(m.header.data);
  // A data row axis in first place of the x list reverses the order: k = 0 then gives d = 1, the y
  // side, and k = 1 gives d = 0. Otherwise x comes first.
  const ObjectID firstX = ListAt(g->xAxes, 0);
  const bool yFirst = firstX != 0 && OMGetObjectClass(firstX) == kTDataRowAxisClass;
  for (int k = 0; k < 2; ++k) {
    const int d = yFirst ? 1 - k : k;
    g = GraphRecordOf(m.header.data);
    Handle axes = d == 0 ? g->xAxes : g->yAxes;
    const bool hidden = (d == 0 ? g->xAxisHidden : g->yAxisHidden) != 0;
    // A hidden dimension leaves out its title as well as its axes, unless the caller asked for
    // hidden parts.
    if (axes == nullptr || (!all && hidden)) continue;
    const ObjectID title = d == 0 ? g->xAxisTitle : g->yAxisTitle;
    // The axes are copied first because appending to the result can move the record that g points
    // into.
    Handle copy = ListCopy(axes);
    if (title != 0) ok = ok && ListAppend(&list, title);
    for (UInt32 i = 0; i < ListCount(copy); ++i) ok = ok && ListAppend(&list, ListAt(copy, i));
    if (copy != nullptr) DisposeHandle(copy);
  }
  m.list = list;
  return ok ? kOMDone : OMStatus(memFullErr);
}

OMStatus RemovePart(OMMessage* m) {
  // The part is struck from whichever field or list names it before the display object sees the
  // message, so the inherited work finds no reference to it here. The counts are then derived from
  // the lists, which keeps them right whether or not the part was an axis.
  const ObjectID part = OMArgs<ItemIdsMessage>(m).first;
  if (GraphRecord* g = GraphRecordOf(m->data)) {
    if (g->frame == part) g->frame = 0;
    if (g->xAxisTitle == part) g->xAxisTitle = 0;
    if (g->yAxisTitle == part) g->yAxisTitle = 0;
    if (g->legend == part) g->legend = 0;
    ListRemove(g->xAxes, part);
    g = GraphRecordOf(m->data);
    ListRemove(g->yAxes, part);
    g = GraphRecordOf(m->data);
    g->xAxisCount = SInt32(ListCount(g->xAxes));
    g->yAxisCount = SInt32(ListCount(g->yAxes));
  }
  return OMInheritMessage(m);
}

/* 1506: bare lines for hidden axes, the frame's edges, the plots and the
   axis lines. Every line takes an axis's pen (or a plain one): the pen left
   by the parts drawn before is the frame item's, which is zero wide. */
void GraphDrawParts(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  // All that drawing needs is copied out of the record first. The calls below send messages to
  // axes and plots, and g is not used after them.
  const Rect r = g->display.composite.item.bounds;
  const bool xHidden = g->xAxisHidden != 0 || g->xAxes == nullptr;
  const bool yShown = g->yAxes != nullptr && g->yAxisHidden == 0;
  const bool hasX = g->xAxes != nullptr, hasY = g->yAxes != nullptr;
  const bool xHiddenFlag = g->xAxisHidden != 0, yHiddenFlag = g->yAxisHidden != 0;
  const UInt32 frameKind = g->frameKind;
  const bool mirrored = frameKind == 2;
  const bool anyHidden = xHiddenFlag || yHiddenFlag;
  const ObjectID x = FirstAxis(data, 0), y = FirstAxis(data, 1);
  const Point bottomLeft{r.bottom, r.left}, bottomRight{r.bottom, r.right};
  const Point topLeft{r.top, r.left}, topRight{r.top, r.right};
  /* A bare line's mirrored ticks go to the opposite edge of the plot area,
     the distance across it. */
  if (anyHidden) {
    // The distance is the plot area's extent across the line: with top 10 and bottom 210, the x
    // side's mirrored ticks lie 200 away. A dimension with no axis list counts as hidden here, but
    // only when at least one hidden flag is set.
    if (xHidden) AxisDrawFrameSide(bottomRight, bottomLeft, true, mirrored, SInt16(r.bottom - r.top), x);
    if (!yShown) AxisDrawFrameSide(topLeft, bottomLeft, false, mirrored, SInt16(r.right - r.left), y);
  }
  // Kinds 1 and 2 both close the plot area with its top and right edges. Kind 2 also asks for
  // mirrored ticks on the bare lines above, and other kinds draw neither.
  if (frameKind == 1 || frameKind == 2) {
    if (hasX || xHiddenFlag) AxisDrawFrameLine(topRight, topLeft, x);
    if (hasY || yHiddenFlag) AxisDrawFrameLine(topRight, bottomRight, y);
  }
  Handle plots = PlotsOf(data);
  IdListSendCode(plots, kPlotDraw);
  if (plots != nullptr) DisposeHandle(plots);
  // The axis lines are drawn after the plots, so they lie on top of them. With either dimension
  // hidden this last pass is skipped for both, and an x axis that fails ends it before y.
  if (anyHidden) return;
  if (x != 0 && OMSendSimpleMsg(x, kAxisDrawLineOnly) != kOMDone) return;
  if (y != 0) OMSendSimpleMsg(y, kAxisDrawLineOnly);
}

}  // namespace

extern "C" {

// The result points into the handle's block, so it holds only until something moves that block.
// Callers test it for null.
GraphRecord* GraphRecordOf(Handle data) { return RecordAs<GraphRecord>(data); }

OMStatus GraphFlatten(FlattenMessage& m);
OMStatus GraphUnflatten(OMMessage* m);

// The class's single entry point: the code picks a helper, and unlisted codes go to the display
// object. A message to the class itself has target 0, for which g stays null, so cases that use
// the record test g and not the target.
OMStatus TGraph(OMMessage* m) {
  const ObjectID self = m->target;
  GraphRecord* g = self != 0 ? GraphRecordOf(m->data) : nullptr;
  switch (m->code) {
    case kOMClassInitialize: return ClassInitialise(OMArgs<OMClassInitMessage>(m));
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMItemAcknowledge:
    case kOMObjectAcknowledge: return kOMDone;
    case kOMCreate: return Create(m);
    // The defaults are set only when the inherited step succeeded, since they overwrite fields it
    // has filled; the answer is kOMDone either way.
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(m);
      if (status == kOMDone) SetDefaults(OMArgs<OMCreateMessage>(m).data);
      return kOMDone;
    }
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return GraphFlatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return GraphUnflatten(m);
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(m));
    case kOMChangeNotice:
      return GraphHandleChangeNotice(m->data, self, OMArgs<OMChangeNoticeMessage>(m).enquirer, m);
    case kOMListPreferencePanels: OMArgs<OMPreferencePanelsMessage>(m).single = 1; return kOMDone;
    case kOMShowPreferencePanel:
      // With a target, the request concerns an object and goes to the display object. Without one
      // it concerns the class, and the dialog works on the shared settings that SetDefaults reads
      // for new graphs.
      if (self != 0) return OMInheritMessage(m);
      GraphDefaultsDialog(GraphGetClassSettings());
      return kOMDone;
    case kItemOptions: return GraphOpenSettings(OMArgs<ItemByteMessage>(m));
    // The answer byte is 1 when the dialog was cancelled or could not begin, and 0 after OK.
    case kComOwnOptions: return AnswerByte(m, GraphOptionsDialog(self, m->data));
    case kItemGetStyle: return GraphGetStyle(OMArgs<ItemStyleMessage>(m));
    case kItemSetStyle: return GraphSetStyle(OMArgs<ItemStyleMessage>(m));
    case kComPartBalloon: return GraphPartBalloon(OMArgs<ItemBalloonMessage>(m));
    case kItemExportText: return GraphExportText(OMArgs<ItemExportTextMessage>(m));
    case kComDragChoice: return GraphDragChoice(OMArgs<ItemWordMessage>(m));
    case kComDragOther: return GraphDragPart(OMArgs<ItemClickMessage>(m));
    case kDisplayNotePoint:
      if (g == nullptr) return kOMNotHandled;
      OMArgs<DisplayPointMessage>(m).point = GraphNotePoint(m->data);
      return kOMDone;
    case kDisplayTitlePoint:
      if (g == nullptr) return kOMNotHandled;
      OMArgs<DisplayPointMessage>(m).point = GraphTitlePoint(m->data, self);
      return kOMDone;
    case kItemSetBounds: return SetBounds(m->data, self, OMArgs<ItemRectMessage>(m).rect);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: {
      /* The parts invalidate their own extents where they go, but the
         mirrored ticks beyond the frame's far sides belong to no part's
         extent: only the graph's covers them. */
      const OMStatus status = OMInheritMessage(m);
      /* A new size maps the axis titles as boxes, which leaves them
         short of where their axes now stand (a squashed graph kept its
         title at the old distance): they are placed at their axes again,
         as a new layout places them. */
      const ItemMapping mapping = OMArgs<ItemMappingMessage>(m).mapping;
      // Only a mapping that changes the size leads to a new layout. A plain move, such as the one
      // KeepOnPage in the options dialog sends, carries the parts along through the inherited step
      // alone.
      if (status == kOMDone && MappingChangesSize(&mapping) && GraphRecordOf(m->data) != nullptr)
        GraphLayoutAxes(m->data, self);
      ViewItemInvalidate(self);
      return status;
    }
    case kItemPartDeselected: return RemovePart(m);
    case kItemAnchorRect:
    case kComExtraArea: OMArgs<ItemRectMessage>(m).rect = GraphAnchorRect(m->data, self); return kOMDone;
    case kGraphAxesExchanged: return AnswerByte(m, g != nullptr ? g->axesExchanged : 0);
    case kGraphFirstAxis: {
      auto& a = OMArgs<GraphDimensionMessage>(m);
      // Any dimension other than 0 is taken as y, so FirstAxis is only asked for 0 or 1.
      a.axis = FirstAxis(m->data, a.dimension == 0 ? 0 : 1);
      return kOMDone;
    }
    case kGraphRelayoutNow: GraphRelayout(m->data, self); return kOMDone;
    case kGraphShowLegend: return ShowLegend(m->data, self, true);
    case kGraphHideLegend: return ShowLegend(m->data, self, false);
    case kGraphReserved: return kOMNotHandled;
    case kGraphAxesChanged: {
      Handle plots = PlotsOf(m->data);
      const OMStatus status = IdListSendCode(plots, kGraphAxesChanged);
      if (plots != nullptr) DisposeHandle(plots);
      return status;
    }
    // The stale messages just clear a flag and do no layout themselves, so they can be sent many
    // times in a row at little cost. Without a record they are still answered as done.
    case kGraphLayoutStale:
      if (g != nullptr) g->layoutCurrent = 0;
      return kOMDone;
    case kGraphLegendStale:
      if (g != nullptr) g->legendCurrent = 0;
      return kOMDone;
    case kGraphScalesStale:
      if (g != nullptr) g->axisScalesCurrent = 0;
      return kOMDone;
    case kGraphTitlesStale:
      if (g != nullptr) g->equalAxesCurrent = 0;
      return OMSendSimpleMsg(self, kDisplayReleaseTitle);
    case kGraphLegendChosen: return AnswerByte(m, g != nullptr ? g->legendChosen : 0);
    case kGraphRangeIncludesRefLines: return AnswerByte(m, g != nullptr ? g->rangeIncludesRefLines : 0);
    case kGraphSetSetting: {
      if (g == nullptr) return kOMNotHandled;
      const UInt8 value = OMArgs<ItemByteMessage>(m).value;
      // An unchanged value returns before the announcement, so setting it again records no change.
      if (g->rangeIncludesRefLines == value) return kOMDone;
      const OMStatus status = OMImChanging(self, kChangeSavedOnly);
      if (status != kOMDone) return status;
      if ((g = GraphRecordOf(m->data)) != nullptr) g->rangeIncludesRefLines = value;
      return kOMDone;
    }
    case kGraphCalculationSwitch: return GraphCatchUp(m->data, self);
    case kDisplayObjectAddInnard: {
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone || (g = GraphRecordOf(m->data)) == nullptr) return kOMDone;
      if (g->frame != 0) OMSendSimpleMsg(g->frame, kItemInvalidate);
      GraphUpdateLegend(m->data, self);
      return kOMDone;
    }
    case kDisplayObjectCreateInnard: return CreatePlot(m);
    case kDisplayObjectSync: return GraphRefresh(m->data, self);
    case kDisplayInnardCreated: return ResetSize(m->data, self);
    case kViewCompositeQuery: return AnswerByte(m, 0);
    case kComPartList: return PartList(OMArgs<ComPartListMessage>(m));
    case kComDrawOver: GraphDrawParts(m->data); return kOMDone;
    case kComInnard: OMArgs<ItemWordMessage>(m).value = g != nullptr ? g->frame : 0; return kOMDone;
    case kComMayDelete: {
      auto& a = OMArgs<ComPartMessage>(m);
      if (g == nullptr) return OMInheritMessage(m);
      // Titles and the legend may be deleted, while the frame and the axes may not. Any other
      // part, a plot for example, is left for the display object to decide.
      if (a.part == g->xAxisTitle || a.part == g->yAxisTitle || a.part == g->legend) a.answer = 1;
      else if (a.part == g->frame || ListCount(g->xAxes) + ListCount(g->yAxes) > 0) {
        bool axis = a.part == g->frame;
        for (Handle list : {g->xAxes, g->yAxes})
          for (UInt32 i = 0; i < ListCount(list); ++i) axis = axis || ListAt(list, i) == a.part;
        if (!axis) return OMInheritMessage(m);
        a.answer = 0;
      } else return OMInheritMessage(m);
      return kOMDone;
    }
    case kComDeletePart: {
      auto& a = OMArgs<ComPartMessage>(m);
      // Deleting the legend only hides and deselects it. The object and its id stay with the
      // graph, so kGraphShowLegend can bring the same legend back.
      if (g != nullptr && a.part == g->legend && a.part != 0) {
        ShowLegend(m->data, self, false);
        OMSendSimpleMsg(a.part, kItemDeselect);
        CompositeDeselectPart(self, a.part);
        return kOMDone;
      }
      if (g != nullptr && a.part != 0 && (a.part == g->xAxisTitle || a.part == g->yAxisTitle)) {
        // The title's id leaves the record before the inherited deletion runs, so that the record
        // does not go on naming a deleted object. The announcement comes first, while the id is
        // still in place.
        if (OMImChanging(self, kChangeSavedOnly) == kOMDone && (g = GraphRecordOf(m->data)) != nullptr) {
          if (g->xAxisTitle == a.part) g->xAxisTitle = 0;
          else g->yAxisTitle = 0;
        }
      }
      return OMInheritMessage(m);
    }
    case kComAnswersNo: OMArgs<ComPartMessage>(m).answer = 0; return kOMDone;
    case kComRefused: return kOMNotHandled;
    case kComPlaceParts:
      if (g != nullptr) {
        // The braces copy the three ids before the first message goes out, so the loop stays valid
        // even if placing a part moves the record.
        for (ObjectID part : {g->xAxisTitle, g->yAxisTitle, g->legend})
          if (part != 0) OMSendSimpleMsg(part, kItemPlaceAtAnchor);
      }
      return OMInheritMessage(m);
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
