/*
** A graph's layout: which axes its plots want, the ranges they show,
** where they lie around the plot area (the graph's bounds), the axis
** titles, the plot frame, where the legend goes and the square plot area
** of equal axes.
**
** Everything is derived from the plots, so a relayout over unchanged data
** leaves the graph as it was: axes of the wanted class stay, a title whose
** text is unchanged is not set again, and the axes themselves store a new
** line or range only when it differs. The record lives in a relocatable
** handle and is fetched again after every send.
*/
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "graph/graph_internal.h"
#include "innards.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "view_set.h"
#include "view_text.h"

namespace nbgraph {

// Makes the list when it is nil, else grows it by one entry; duplicates are not looked for. When
// growing fails the list keeps its old entries and the caller still owns it.
bool ListAppend(Handle* list, ObjectID id) {
  if (*list == nullptr) {
    *list = NewHandle(Size(sizeof(ObjectID)));
    if (*list == nullptr) return false;
    reinterpret_cast<ObjectID*>(**list)[0] = id;
    return true;
  }
  const UInt32 n = ListCount(*list);
  SetHandleSize(*list, Size((n + 1) * sizeof(ObjectID)));
  if (MemError() != noErr || GetHandleSize(*list) < Size((n + 1) * sizeof(ObjectID))) return false;
  // The block may have moved while growing, so the handle is dereferenced only now.
  reinterpret_cast<ObjectID*>(**list)[n] = id;
  return true;
}

// Packs the entries that stay towards the front in their old order: taking 4 out of 4, 7, 4, 9
// leaves 7, 9. A list that loses its last entry becomes an empty handle, not nil, and still has to
// be disposed.
void ListRemove(Handle list, ObjectID id) {
  UInt32 n = ListCount(list);
  if (n == 0) return;
  auto* ids = reinterpret_cast<ObjectID*>(*list);
  UInt32 kept = 0;
  for (UInt32 i = 0; i < n; ++i)
    if (ids[i] != id) ids[kept++] = ids[i];
  if (kept != n) SetHandleSize(list, Size(kept * sizeof(ObjectID)));
}

Handle ListCopy(Handle list) {
  if (list == nullptr || *list == nullptr) return nullptr;
  // HandToHand overwrites the variable it is given with the new handle, so it gets a local and the
  // original handle stays known to the caller.
  Handle copy = list;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// A copy, because callers send messages while they walk the list, and the record it comes from
// must not be relied on across a send.
Handle PlotsOf(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  return g == nullptr ? nullptr : ListCopy(g->display.innards);
}

ObjectID FirstPlot(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  return g == nullptr ? 0 : ListAt(g->display.innards, 0);
}

// Dimension 0 is x and anything else y, whether or not the graph has its axes exchanged. The
// answer is 0 when there is no record, no list or a count of 0.
ObjectID FirstAxis(Handle data, int dimension) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return 0;
  return dimension == 0 ? (g->xAxisCount > 0 ? ListAt(g->xAxes, 0) : 0)
                        : (g->yAxisCount > 0 ? ListAt(g->yAxes, 0) : 0);
}

Rect RectOf(ObjectID item, SInt32 code) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone ? m.rect : Rect{-32000, -32000, -31999, -31999};
}

// Only the top is tested, so a real rectangle must never have its top at -32000.
Boolean RectIsEmptyMark(const Rect& r) { return r.top == -32000; }

void UnionIgnoringEmpty(Rect* into, const Rect& r) {
  if (RectIsEmptyMark(r)) return;
  // An empty target takes the other rectangle whole; a plain minimum would keep -32000 as top and
  // left and stretch the union far off the drawing.
  if (RectIsEmptyMark(*into)) {
    *into = r;
    return;
  }
  into->top = std::min(into->top, r.top);
  into->left = std::min(into->left, r.left);
  into->bottom = std::max(into->bottom, r.bottom);
  into->right = std::max(into->right, r.right);
}

}  // namespace nbgraph

namespace {

using namespace nbgraph;

bool IsNumeric(ObjectID axis) { return axis != 0 && OMIsSubclass(OMGetObjectClass(axis), kTNumericAxisClass); }

// The plot writes into the caller's two entries, x first and then y. GraphScaleAxes hands the same
// pair to plot after plot to gather them, so the caller has to reset the pair beforehand.
OMStatus AskBounds(ObjectID plot, PlotAxisBounds bounds[2]) {
  PlotAxisBoundsMessage m{};
  m.header.target = plot;
  m.header.code = kPlotAxisBounds;
  m.bounds = bounds;
  return OMSendMessage(&m.header);
}

// Sets both ends to marker values. TellRange compares with exactly these to recognise a side for
// which no plot gave a bound.
void ResetBounds(PlotAxisBounds* b) {
  *b = PlotAxisBounds{};
  b->lower = kPlotBoundsResetLower;
  b->upper = kPlotBoundsResetUpper;
}

/* The first plot's axis information for a dimension, given to the axis
   when it has any. */
void PassAxisInfo(ObjectID plot, ObjectID axis, int dimension) {
  PlotAxisInfoMessage info{};
  info.header.target = plot;
  info.header.code = kPlotAxisInfo;
  info.dimension = UInt32(dimension);
  info.axis = axis;
  // An axis is left untouched unless the plot reports a positive end inset or asks for no zero
  // line.
  if (OMSendMessage(&info.header) != kOMDone || (info.endInset <= 0 && info.noZeroLine == 0)) return;
  const AxisEndInsetRecord inset{info.endInset, info.noZeroLine, 0};
  AxisSetEndInset(axis, &inset);
}

/* A new axis of class `c` for the graph: attached, told its graph and
   frame, given the first plot's innard block. 0 when any step fails (the
   axis is then disposed). */
ObjectID NewAxis(Handle data, ObjectID graph, ClassID c) {
  ObjectID axis = OMNewObject(c, OMGetObjectDocument(graph));
  if (axis == 0) return 0;
  ViewItemSetViewAndOwner(axis, ViewItemGetView(graph), graph);
  AxisGraphMessage tell{};
  tell.header.target = axis;
  tell.header.code = kAxisSetGraph;
  tell.graph = graph;
  if (OMSendMessage(&tell.header) != kOMDone) {
    OMDisposeObject(&axis);
    return 0;
  }
  GraphRecord* g = GraphRecordOf(data);
  // Frame kind 2 is the one that frames the axes, here as in GraphSetFrameKind, so that a replaced
  // axis looks like the one before it.
  AxisSetFramed(axis, g != nullptr && g->frameKind == 2 ? 1 : 0);
  const ObjectID plot = FirstPlot(data);
  DisplaySourceMessage block{};
  block.header.target = plot;
  block.header.code = kInnardGetBlock;
  // A graph without plots counts as a failure here: there is no block to hand over, and the new
  // axis is disposed.
  OMStatus status = plot != 0 ? OMSendMessage(&block.header) : kOMNotHandled;
  if (status == kOMDone) {
    /* The innard block's 18 bytes of fields, without the record's tail padding. */
    static_assert(offsetof(DisplaySourceRecord, zero) + 1 == sizeof(AxisSettingsMessage::settings));
    AxisSettingsMessage copy{};
    copy.header.target = axis;
    copy.header.code = kAxisTakeSettings;
    std::memcpy(copy.settings, &block.source, sizeof copy.settings);
    copy.source = plot;
    status = OMSendMessage(&copy.header);
  }
  // Callers test the answer for 0, so this return relies on the dispose having cleared `axis`.
  if (status != kOMDone) OMDisposeObject(&axis);
  return axis;
}

/* Replaces the axes of a dimension by one of the class its slot asks for;
   answers whether the dimension changed. */
bool ReplaceAxes(Handle data, ObjectID graph, int dimension, UInt32 slot) {
  // The hidden flag is rewritten from the slot on each call, even when the axes stay. The old axes
  // go only when a different class is wanted and the graph accepts the change.
  const ClassID c = AxisClassForKind(slot);
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return false;
  (dimension == 0 ? g->xAxisHidden : g->yAxisHidden) = slot == kAxisKindHidden ? 1 : 0;
  const ObjectID first = FirstAxis(data, dimension);
  // Without an axis, one is needed only if the slot names a class. With one, the classes must be
  // identical; a subclass would not do.
  const bool needed = first == 0 ? c != 0 : OMGetObjectClass(first) != c;
  if (!needed) return false;
  if (OMImChanging(graph, kChangeSavedOnly) != kOMDone) return false;
  // No class wanted: the axes there are kept and the answer is still true, so the caller lays out
  // and redraws.
  if (c == 0) return true;
  g = GraphRecordOf(data);
  // Titles may be anchored to an axis that is about to go, so both are released first. The record
  // is fetched again after the first call because it may have moved.
  if (g->xAxisTitle != 0) ViewItemAnchorTo(g->xAxisTitle, 0);
  if ((g = GraphRecordOf(data))->yAxisTitle != 0) ViewItemAnchorTo(g->yAxisTitle, 0);
  g = GraphRecordOf(data);
  // The list is taken out of the record before its axes are disposed, so that code running
  // meanwhile does not find dying axes in the graph.
  Handle old = dimension == 0 ? g->xAxes : g->yAxes;
  (dimension == 0 ? g->xAxes : g->yAxes) = nullptr;
  (dimension == 0 ? g->xAxisCount : g->yAxisCount) = 0;
  for (UInt32 i = 0; i < ListCount(old); ++i) {
    ObjectID axis = ListAt(old, i);
    if (axis == 0 || !OMObjectIsReallyHere(axis)) continue;
    OMSendSimpleMsg(axis, kItemInvalidate);
    // The axis leaves the graph's selection while its id is still valid.
    CompositeDeselectPart(graph, axis);
    OMDisposeObject(&axis);
  }
  if (old != nullptr) DisposeHandle(old);
  ObjectID axis = NewAxis(data, graph, c);
  // True although no axis was made, because the old ones are gone and the dimension did change.
  if (axis == 0) return true;
  Handle list = nullptr;
  if (!ListAppend(&list, axis)) {
    OMDisposeObject(&axis);
    return true;
  }
  g = GraphRecordOf(data);
  (dimension == 0 ? g->xAxes : g->yAxes) = list;
  (dimension == 0 ? g->xAxisCount : g->yAxisCount) = 1;
  PassAxisInfo(FirstPlot(data), axis, dimension);
  return true;
}

void InvalidateAxes(Handle data, int dimension) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  // Works on a copy of the list, since redraw requests are messages and the record may move during
  // them.
  Handle axes = ListCopy(dimension == 0 ? g->xAxes : g->yAxes);
  IdListSendCode(axes, kItemInvalidate);
  if (axes != nullptr) DisposeHandle(axes);
}

/* Tells one axis its range from the gathered bounds (the user's fixed
   bounds of a numeric axis win); answers whether the dimension has no
   data to show. A category axis takes its levels from its source, not from
   the gathered bounds, which cell plots leave reset along it: it is never
   hidden for them. */
bool TellRange(ObjectID axis, const PlotAxisBounds& b, const AxisBoundsMessage& fixed) {
  if (!IsNumeric(axis)) {
    // The message is skipped only when the bounds are reversed and no variable is named. A
    // variable alone is enough, since the levels come from it.
    if (b.upper >= b.lower || b.axisVariable != 0) {
      AxisRangeMessage m{};
      m.header.target = axis;
      m.header.code = kAxisFitRange;
      m.lower = m.dataMin = b.lower;
      m.upper = m.dataMax = b.upper;
      m.lowerLocked = b.lowerLocked;
      m.upperLocked = b.upperLocked;
      m.axisVariable = b.axisVariable;
      m.barAxis = b.barAxis;
      OMSendMessage(&m.header);
    }
    return false;
  }
  AxisRangeLocksMessage m{};
  m.header.target = axis;
  m.header.code = kAxisFitRangeWithLocks;
  // A fixed bound passes through float on its way, so 0.1 arrives as about 0.100000001. Each side
  // is chosen separately: a fixed lower end can go with an upper end from the data.
  m.lower = fixed.lowerLocked ? double(float(fixed.lower)) : double(b.lower);
  m.upper = fixed.upperLocked ? double(float(fixed.upper)) : double(b.upper);
  // The data's own range is passed unchanged next to the range to show, even where a fixed bound
  // replaces it.
  m.dataMin = b.lower;
  m.dataMax = b.upper;
  m.lowerLocked = fixed.lowerLocked ? 1 : 0;
  m.upperLocked = fixed.upperLocked ? 1 : 0;
  // A lock that comes from the plots is passed on only where the user has fixed nothing, so a side
  // never carries both kinds.
  m.lowerParamLocked = fixed.lowerLocked ? 0 : b.lowerLocked;
  m.upperParamLocked = fixed.upperLocked ? 0 : b.upperLocked;
  m.axisVariable = b.axisVariable;
  m.barAxis = b.barAxis;
  OMSendMessage(&m.header);
  // No data means that either end still has its reset value or that the ends are reversed. The
  // axis has been told its range by then in any case.
  return b.lower == kPlotBoundsResetLower || b.upper == kPlotBoundsResetUpper || b.upper < b.lower;
}

/* Places a title against its axis unless the user placed it. */
void PlaceTitle(ObjectID title, ObjectID axis, SInt32 anchorKind, SInt16 angle) {
  // A missing title or axis is simply skipped, so callers may pass 0 for either.
  if (title == 0 || axis == 0 || !OMObjectIsReallyHere(title)) return;
  if (ViewItemTestFlags(title, kItemPlacedByUser) != 0) return;
  // Redraw is asked for at the old place here and at the new one at the end; without the first,
  // the old text would remain on screen.
  OMSendSimpleMsg(title, kItemInvalidate);
  ItemStyleAttributes style{};
  style.present = kStyleRotation;
  style.rotation = angle;
  ItemStyleMessage rotate{};
  rotate.header.target = title;
  rotate.header.code = kItemSetStyle;
  rotate.style = &style;
  OMSendMessage(&rotate.header);
  AxisPointMessage anchor{};
  anchor.header.target = axis;
  anchor.header.code = kAxisGetTitlePoint;
  // If the axis gives no point, the title is placed at 0, 0 but is still anchored to the axis.
  if (OMSendMessage(&anchor.header) != kOMDone) anchor.point = Point{0, 0};
  ViewItemPlaceAt(title, anchorKind, anchor.point);
  ViewItemAnchorTo(title, axis);
  OMSendSimpleMsg(title, kItemInvalidate);
}

// Gives all axes of the list the same line. Callers pass a copy of the record's list, because each
// pass sends messages while the loop still needs it.
void LayOutLine(Handle axes, Point start, Point end, SInt32 side) {
  for (UInt32 i = 0; i < ListCount(axes); ++i) {
    AxisLineMessage m{};
    m.header.target = ListAt(axes, i);
    m.header.code = kAxisSetLine;
    m.start = start;
    m.end = end;
    m.labelSide = side;
    OMSendMessage(&m.header);
    OMSendSimpleMsg(ListAt(axes, i), kItemInvalidate);
  }
}

bool TextEquals(ObjectID item, ConstStr255Param text) {
  ItemTextEqualsMessage m{};
  m.header.target = item;
  m.header.code = kItemTextEquals;
  // The text is a Pascal string: byte 0 is the length and the characters follow it. If the title
  // cannot answer, the texts count as different and the title is set again.
  m.length = text[0];
  m.text = reinterpret_cast<const char*>(text + 1);
  return OMSendMessage(&m.header) == kOMDone && m.equal != 0;
}

void SetOneTitle(Handle data, ObjectID graph, int dimension) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr || (dimension == 0 ? g->xAxes : g->yAxes) == nullptr) return;
  const bool exchanged = g->axesExchanged != 0;
  // Normally y is upright and x lies flat; exchanged axes turn this round. For x (dimension 0)
  // without exchange, true == false gives flat, and for y, false == false gives upright.
  const bool upright = (dimension == 0) == exchanged;
  const SInt16 angle = upright ? -90 : 0;
  const SInt32 kind = upright ? 3 : 1;
  Str255 text = {0};
  PlotAxisTitleMessage ask{};
  ask.header.target = FirstPlot(data);
  ask.header.code = kPlotAxisTitle;
  ask.dimension = UInt32(dimension);
  ask.title = text;
  // A failed query may have left something in the buffer, so the text is emptied and treated as no
  // title.
  if (ask.header.target == 0 || OMSendMessage(&ask.header) != kOMDone) text[0] = 0;
  g = GraphRecordOf(data);
  ObjectID title = dimension == 0 ? g->xAxisTitle : g->yAxisTitle;
  // An id whose object has gone counts as no title, so a new one is made if there is text.
  if (title != 0 && !OMObjectIsReallyHere(title)) title = 0;
  if (text[0] == 0) {
    if (title == 0) return;
    OMSendSimpleMsg(title, kItemInvalidate);
    // The record forgets the title before it is disposed, so it never names a disposed object.
    g = GraphRecordOf(data);
    (dimension == 0 ? g->xAxisTitle : g->yAxisTitle) = 0;
    OMDisposeObject(&title);
    return;
  }
  if (title != 0) {
    if (!TextEquals(title, text)) {
      OMSendSimpleMsg(title, kItemInvalidate);
      ViewItemSetTextString(title, text);
    }
  } else {
    title = ViewNewAnchoredTextItem(ViewItemGetView(graph), graph, text);
    if (title == 0) return;
    g = GraphRecordOf(data);
    (dimension == 0 ? g->xAxisTitle : g->yAxisTitle) = title;
  }
  // The extent is computed before placing because the text, and with it the size, may just have
  // changed.
  OMSendSimpleMsg(title, kItemComputeExtent);
  PlaceTitle(title, FirstAxis(data, dimension), kind, angle);
}

}  // namespace

extern "C" {

// Kinds 4, 5 and 6 share one class, so a move between them keeps the existing axis in ReplaceAxes.
// Kinds not listed give 0, no axis.
ClassID AxisClassForKind(UInt32 kind) {
  switch (kind) {
    case 3: return kTDataRowAxisClass;
    case 4:
    case 5:
    case 6: return kTRealAxisClass;
    case 7: return kTNominalAxisClass;
    case 8: return kTLevelAxisClass;
    default: return 0;
  }
}

// Reduces what the plots want to one kind per slot, then replaces axes whose class no longer fits.
// A change in either dimension lays out both and sets both titles, since they share the plot area.
void GraphChooseAxes(Handle data, ObjectID graph) {
  Handle plots = PlotsOf(data);
  UInt32 slots[4] = {0, 0, 0, 0};
  bool any = false;
  bool xLevel = false, yLevel = false;
  ObjectID xLevelSet = 0, yLevelSet = 0;
  for (UInt32 i = 0; i < ListCount(plots); ++i) {
    PlotAxisKindsMessage m{};
    m.header.target = ListAt(plots, i);
    m.header.code = kPlotAxisKinds;
    // Preset to hidden, so a slot that a plot does not fill in asks for no axis.
    for (UInt32& k : m.kinds) k = kAxisKindHidden;
    if (OMSendMessage(&m.header) != kOMDone) continue;
    PlotAxisBounds b[2];
    ResetBounds(&b[0]);
    ResetBounds(&b[1]);
    // The first plot that answers sets the slots as they are; later ones are merged into them. A
    // plot that fails is passed over and does not count as the first.
    if (!any) {
      any = true;
      std::copy(std::begin(m.kinds), std::end(m.kinds), slots);
      if (m.kinds[0] == kAxisKindLevel || m.kinds[1] == kAxisKindLevel) {
        AskBounds(m.header.target, b);
        if (m.kinds[0] == kAxisKindLevel) xLevel = true, xLevelSet = b[0].axisVariable;
        if (m.kinds[1] == kAxisKindLevel) yLevel = true, yLevelSet = b[1].axisVariable;
      }
      continue;
    }
    // The bounds are asked for only while a level axis is still shared, because only then is their
    // variable compared.
    if ((m.kinds[0] == kAxisKindLevel && xLevel) || (m.kinds[1] == kAxisKindLevel && yLevel))
      AskBounds(m.header.target, b);
    // Plots with the same level variable keep the level axis without merging. The first plot that
    // differs clears xLevel for good, and from then on the kinds are combined; y works the same
    // way.
    if (xLevel && m.kinds[0] == kAxisKindLevel && b[0].axisVariable == xLevelSet) {
    } else {
      xLevel = false;
      slots[0] = CombineAxisKinds(slots[0], m.kinds[0]);
    }
    if (yLevel && m.kinds[1] == kAxisKindLevel && b[1].axisVariable == yLevelSet) {
    } else {
      yLevel = false;
      slots[1] = CombineAxisKinds(slots[1], m.kinds[1]);
    }
    slots[2] = CombineAxisKinds(slots[2], m.kinds[2]);
    slots[3] = CombineAxisKinds(slots[3], m.kinds[3]);
  }
  if (plots != nullptr) DisposeHandle(plots);
  // When no plot answered, the present axes stay instead of being hidden.
  if (!any) return;
  // Both dimensions are handled before the answers are tested, so a change in x never causes y to
  // be skipped.
  const bool xChanged = ReplaceAxes(data, graph, 0, slots[0]);
  const bool yChanged = ReplaceAxes(data, graph, 1, slots[1]);
  if (!xChanged && !yChanged) return;
  GraphLayoutAxes(data, graph);
  GraphSetAxisTitles(data, graph);
  if (xChanged) InvalidateAxes(data, 0);
  if (yChanged) InvalidateAxes(data, 1);
}

void GraphScaleAxes(Handle data, Handle plots, ObjectID xAxis, ObjectID yAxis) {
  PlotAxisBounds b[2];
  ResetBounds(&b[0]);
  ResetBounds(&b[1]);
  AxisBoundsMessage fixed[2]{};
  const ObjectID axes[2] = {xAxis, yAxis};
  for (int d = 0; d < 2; ++d) {
    if (!IsNumeric(axes[d])) continue;
    fixed[d].header.target = axes[d];
    fixed[d].header.code = kAxisGetBounds;
    if (OMSendMessage(&fixed[d].header) != kOMDone) {
      // With both locks at 0, TellRange ignores these values and follows the data.
      fixed[d].lower = kPlotBoundsResetLower;
      fixed[d].upper = kPlotBoundsResetUpper;
      fixed[d].lowerLocked = fixed[d].upperLocked = 0;
    }
  }
  // One pair of bounds collects all plots, so the axes are told a range only after the last plot
  // has answered.
  for (UInt32 i = 0; i < ListCount(plots); ++i) AskBounds(ListAt(plots, i), b);
  for (int d = 0; d < 2; ++d) {
    if (axes[d] == 0) continue;
    if (!TellRange(axes[d], b[d], fixed[d])) continue;
    // This only ever sets the flag; ReplaceAxes is what clears it again, when GraphChooseAxes runs
    // first in a relayout.
    if (GraphRecord* g = GraphRecordOf(data)) (d == 0 ? g->xAxisHidden : g->yAxisHidden) = 1;
  }
}

void GraphLayoutAxes(Handle data, ObjectID) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  const Rect r = g->display.composite.item.bounds;
  // From here on the axes are sorted by direction, not by dimension: when exchanged, the y axes
  // run along the bottom and the x axes up the left side.
  const bool exchanged = g->axesExchanged != 0;
  Handle across = ListCopy(exchanged ? g->yAxes : g->xAxes);
  Handle upright = ListCopy(exchanged ? g->xAxes : g->yAxes);
  // Points are vertical first. For bounds 20, 30, 220, 330 (top, left, bottom, right) this line
  // runs from 220, 30 to 220, 330, and the upright one from 220, 30 up to 20, 30, so it starts at
  // the bottom.
  LayOutLine(across, Point{r.bottom, r.left}, Point{r.bottom, r.right}, 1);
  // The axes get their line before the title, because PlaceTitle asks the axis where its title
  // goes.
  if (ListCount(across) > 0 && (g = GraphRecordOf(data)) != nullptr)
    PlaceTitle(exchanged ? g->yAxisTitle : g->xAxisTitle, ListAt(across, 0), 1, 0);
  LayOutLine(upright, Point{r.bottom, r.left}, Point{r.top, r.left}, 0);
  if (ListCount(upright) > 0 && (g = GraphRecordOf(data)) != nullptr)
    PlaceTitle(exchanged ? g->xAxisTitle : g->yAxisTitle, ListAt(upright, 0), 3, -90);
  if (across != nullptr) DisposeHandle(across);
  if (upright != nullptr) DisposeHandle(upright);
}

void GraphSetAxisTitles(Handle data, ObjectID graph) {
  SetOneTitle(data, graph, 0);
  SetOneTitle(data, graph, 1);
}

void GraphUpdateLegend(Handle data, ObjectID) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr || g->legend == 0 || !OMObjectIsReallyHere(g->legend)) return;
  LegendPlotsMessage m{};
  m.header.target = g->legend;
  m.header.code = kLegendSetPlots;
  // The legend is handed the graph's own plot list, not a copy, so it must not be disposed or kept
  // by way of this message.
  m.plots = g->display.innards;
  OMSendMessage(&m.header);
}

void GraphPlaceLegend(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr || g->legend == 0 || !OMObjectIsReallyHere(g->legend)) return;
  // Taken out of the record first, since GraphAnchorRect sends messages and the record may move.
  const ObjectID legend = g->legend;
  const Rect r = GraphAnchorRect(data, graph);
  // Ten units to the right at half height: a rectangle with top 20, bottom 220 and right 330 gives
  // 120 down and 340 across.
  ViewItemPlaceAt(legend, 7, Point{SInt16((r.top + r.bottom) >> 1), SInt16(r.right + 10)});
  ViewItemAnchorTo(legend, graph);
}

void GraphEnsureFrame(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  // A frame id whose object is gone counts as no frame and gets replaced.
  if (g == nullptr || (g->frame != 0 && OMObjectIsReallyHere(g->frame))) return;
  OMImChanging(graph, kChangeEdit);
  ObjectID frame = OMNewObject(kTRectangleClass, OMGetObjectDocument(graph));
  if (frame == 0) return;
  ViewItemSetViewAndOwner(frame, ViewItemGetView(graph), graph);
  if ((g = GraphRecordOf(data)) != nullptr) g->frame = frame;
}

// Makes the frame if needed, sets its pen width to 0 whatever the kind, and then records the kind
// and tells the axes. The kind is recorded even when no frame could be made.
void GraphSetFrameKind(Handle data, ObjectID graph, UInt32 kind) {
  GraphEnsureFrame(data, graph);
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  if (g->frame != 0) {
    ItemStyleAttributes style{};
    style.present = 0x80;
    style.penWidth = 0;
    ItemStyleMessage m{};
    m.header.target = g->frame;
    m.header.code = kItemSetStyle;
    m.style = &style;
    m.allParts = 1;
    OMSendMessage(&m.header);
  }
  if ((g = GraphRecordOf(data)) == nullptr) return;
  g->frameKind = kind;
  for (int d = 0; d < 2; ++d) {
    g = GraphRecordOf(data);
    Handle axes = ListCopy(d == 0 ? g->xAxes : g->yAxes);
    for (UInt32 i = 0; i < ListCount(axes); ++i) {
      // Existing axes are told here; ones made later read the recorded kind in NewAxis.
      AxisSetFramed(ListAt(axes, i), kind == 2 ? 1 : 0);
    }
    if (axes != nullptr) DisposeHandle(axes);
  }
}

void GraphFitFrame(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  // A missing frame is made by setting the present kind again, which also gives it its pen width.
  if (g->frame == 0 || !OMObjectIsReallyHere(g->frame)) GraphSetFrameKind(data, graph, g->frameKind);
  // Making the frame can fail, so its id is checked again.
  if ((g = GraphRecordOf(data)) == nullptr || g->frame == 0) return;
  const ObjectID frame = g->frame;
  ViewItemSetBounds(frame, &g->display.composite.item.bounds);
  OMSendSimpleMsg(frame, kItemComputeExtent);
}

Rect GraphAnchorRect(Handle data, ObjectID) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return Rect{-32000, -32000, -31999, -31999};
  Rect r = g->display.composite.item.bounds;
  if (g->frameKind == 2) {
    const bool exchanged = g->axesExchanged != 0;
    for (int d = 0; d < 2; ++d) {
      const ObjectID axis = FirstAxis(data, d);
      SInt16 overhang = 2;
      if (axis != 0) {
        AxisPairMessage m{};  /* {plot side, label side} */
        m.header.target = axis;
        m.header.code = kAxisGetTickOverhangs;
        // An axis that does not answer adds nothing, while a missing axis keeps the 2 set above.
        overhang = OMSendMessage(&m.header) == kOMDone ? m.second : 0;
      }
      /* Without an axis the edge moves out by 2 whatever the exchange. */
      const bool atTop = axis == 0 ? d == 0 : (d == 0) != exchanged;
      // Without exchange the x axis pushes out the top and y the right, the sides opposite to
      // them. Overhangs of 5 and 3 turn top 20 into 15 and right 330 into 333; exchanged axes
      // trade sides.
      if (atTop) r.top = SInt16(r.top - overhang);
      else r.right = SInt16(r.right + overhang);
    }
  }
  Handle plots = PlotsOf(data);
  for (UInt32 i = 0; i < ListCount(plots); ++i) UnionIgnoringEmpty(&r, RectOf(ListAt(plots, i), kItemGetExtent2));
  if (plots != nullptr) DisposeHandle(plots);
  return r;
}

// Only the first plot is asked. If it wants equal axes, both get one range and the plot area
// becomes square, which then requires frame, plots, axes and legend to follow.
void GraphEqualizeAxes(Handle data, ObjectID graph) {
  const ObjectID plot = FirstPlot(data);
  if (plot == 0) return;
  ItemByteMessage wants{};
  wants.header.target = plot;
  wants.header.code = kPlotWantsEqualAxes;
  if (OMSendMessage(&wants.header) != kOMDone || wants.value != 1) return;
  const ObjectID x = FirstAxis(data, 0), y = FirstAxis(data, 1);
  if (x != 0 && y != 0) AxisUnifyRanges(x, y);
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  Rect r = g->display.composite.item.bounds;
  // Already square: unifying the ranges was enough, and nothing is marked as changed.
  if (r.right - r.left == r.bottom - r.top) return;
  // Asked for while the old bounds still apply, so that the strip given up on the right is redrawn
  // too.
  OMSendSimpleMsg(graph, kItemInvalidate);
  if (OMImChanging(graph, kChangeSavedOnly) != kOMDone) return;
  g = GraphRecordOf(data);
  // The height decides and only the right edge moves: 300 by 200 becomes 200 by 200, and 100 by
  // 200 widens to 200.
  r.right = SInt16(r.left + (r.bottom - r.top));
  g->display.composite.item.bounds = r;
  g->display.composite.item.extentValid = 0;
  GraphFitFrame(data, graph);
  Handle plots = PlotsOf(data);
  for (UInt32 i = 0; i < ListCount(plots); ++i) ViewItemSetBounds(ListAt(plots, i), &r);
  GraphLayoutAxes(data, graph);
  /* An axis picks its ticks for the length it has when its range is
     fitted: fitted again along the shorter side, it shows the ticks that a
     graph square from the start shows. */
  if (x != 0 && y != 0) {
    GraphScaleAxes(data, plots, x, y);
    // Scaling fits each axis to its own data again, which undoes the common range, so the two are
    // unified once more.
    AxisUnifyRanges(x, y);
  }
  if (plots != nullptr) DisposeHandle(plots);
  // Last, because the legend hangs on the right edge that has just moved.
  GraphPlaceLegend(data, graph);
}

// The order matters: the frame is fitted to the bounds, then the axes are chosen, scaled and laid
// out on them. Titles are asked for again only if GraphChooseAxes changed an axis, and the legend
// is not placed here.
void GraphRelayout(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return;
  const bool framed = g->frameKind == 2;
  // The extent as drawn so far, joined at the end with the new one so that both areas are redrawn.
  // This is done for frame kind 2 only.
  Rect before = framed ? RectOf(graph, kItemGetExtent2) : Rect{};
  /* The frame is the graph's innard: without it the graph's bounds follow
     the union of its parts, so the axes, the frame edges and the mirrored
     ticks would each lie on a different rectangle. A graph made for an
     analysis gets its frame with its size; a graph still without one
     gets it at its first layout. */
  if ((g = GraphRecordOf(data)) == nullptr) return;
  const Rect plotArea = g->display.composite.item.bounds;
  const ObjectID frame = g->frame != 0 && OMObjectIsReallyHere(g->frame) ? g->frame : 0;
  const Rect framedArea = frame != 0 ? RectOf(frame, kItemGetBounds) : Rect{};
  // Skipped when the frame already matches, so repeating a layout does not touch it.
  if (frame == 0 || !EqualRect(&plotArea, &framedArea)) GraphFitFrame(data, graph);
  GraphChooseAxes(data, graph);
  // Read only now, because GraphChooseAxes may have disposed the earlier axes.
  const ObjectID x = FirstAxis(data, 0), y = FirstAxis(data, 1);
  if (x == 0 && y == 0) return;
  Handle plots = PlotsOf(data);
  GraphScaleAxes(data, plots, x, y);
  if (plots != nullptr) DisposeHandle(plots);
  GraphLayoutAxes(data, graph);
  if (!framed) return;
  UnionIgnoringEmpty(&before, RectOf(graph, kItemGetExtent2));
  ViewRecord* view = GetViewPtrFromId(ViewItemGetView(graph));
  if (view != nullptr && !RectIsEmptyMark(before)) ViewInvalRect(view, &before);
}

void InvalItemInterior(ObjectID item) {
  ViewRecord* view = GetViewPtrFromId(ViewItemGetView(item));
  if (view == nullptr) return;
  Rect interior = ViewItemGetRect(item, kItemGetBounds);
  // The outermost unit on each side is left out, so the item's edge is not redrawn.
  InsetRect(&interior, 1, 1);
  ViewInvalRect(view, &interior);
}

UInt8 GraphAxesExchanged(ObjectID graph) {
  ItemByteMessage m{};
  m.header.target = graph;
  m.header.code = kGraphAxesExchanged;
  // A graph that does not answer counts as not exchanged.
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

}  // extern "C"
