/*
** Reference lines and the refreshes of the plot base. Lines are set by
** named parameters, numbered 1, 2, ... up to the first id with neither a
** value nor a variable; the axes draw them at the plot's request (632 for
** a value, 645 for every value of a variable) and answer the boxes of
** their labels, whose union is the plot's labelsRect. The labels stand
** outside the plot's bounds, so the plot's extent (518) includes them.
** Where lines lie close, the labels beside the frame stand one under the
** other: each plot's labels keep clear of its own labels drawn before and
** of those of the graph's plots made before it (a percentile plot split by
** a variable draws five lines per cell in one graph). The boxes last drawn
** are kept per plot for that, so a plot drawn again on its own finds the
** others' labels where they stand.
**
** The refresh operations tell the graph which of its parts are stale
** (607-610) and note in the plot whether the refresh could be done now:
** while the view is busy calculating, the flags stay 0 and the graph
** catches up when the calculation ends.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graph/plot_internal.h"
#include "platform/fixmath/fixmath.h"
#include "view_set.h"

using namespace nbplotbase;

namespace {

constexpr SInt16 kLabelPadding = 6;

struct LineKeys {
  const char* saturation;
  const char* label;
  const char* preLabel;
  const char* preLabelPosition;
};
constexpr LineKeys kHorizontalKeys{"horizontalLineSaturation", "horizontalLineLabel", "hLinePreLabel",
                                   "hLinePreLabelPos"};
constexpr LineKeys kVerticalKeys{"verticalLineSaturation", "verticalLineLabel", "vLinePreLabel",
                                 "vLinePreLabelPos"};

/* The end label boxes each plot drew last, in view coordinates. */
struct DrawnLabel {
  ObjectID graph;
  ObjectID plot;
  Rect box;
};
std::vector<DrawnLabel> gDrawnLabels;

/* Forgets the plot's own boxes and those of plots gone, and answers the
   boxes the plot's labels must keep clear of: those of its graph's plots
   made before it (lower ids), whose labels never give way to its own. */
std::vector<Rect> LabelsToAvoid(ObjectID graph, ObjectID plot) {
  std::erase_if(gDrawnLabels, [plot](const DrawnLabel& l) { return l.plot == plot || !OMObjectIsReallyHere(l.plot); });
  std::vector<Rect> avoid;
  for (const DrawnLabel& l : gDrawnLabels)
    if (l.graph == graph && l.plot < plot) avoid.push_back(l.box);
  return avoid;
}

bool ReadText(ObjectID store, const char* key, SInt32 id, Str255 text) {
  return PlotParamText(store, PKey(key), id, text) && text[0] > 0;
}

/* The lines of one direction drawn by the axes; their label boxes are
   united into `running`. Answers false when a variable line's variable is
   gone, which ends the sequence. */
void DrawLines(Handle plot, ObjectID self, bool horizontal, ObjectID valueAxis, ObjectID lineAxis, Rect* running,
               std::vector<Rect>* avoid) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  const ObjectID store = d->innard.parameters;
  const ObjectID display = d->innard.analysisDisplay;
  const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
  const LineKeys& keys = horizontal ? kHorizontalKeys : kVerticalKeys;
  for (const RefLineSpec& line : RefLines(store, horizontal ? kHorizontalLines : kVerticalLines)) {
    SInt16 saturation = 0;
    UInt32 length = 0;
    if (!PlotParamRead(store, PKey(keys.saturation), line.id, 2, &saturation, &length) || length != 2) continue;
    Str255 label{}, preLabel{};
    const bool hasLabel = ReadText(store, keys.label, line.id, label);
    if (!line.atVariable) {
      const bool hasPreLabel = ReadText(store, keys.preLabel, line.id, preLabel);
      SInt32 position = 0;
      const bool hasPosition =
          PlotParamRead(store, PKey(keys.preLabelPosition), line.id, 4, &position, &length) && length == 4;
      AxisMapValueMessage map{};
      map.value = float(line.value);
      if (valueAxis == 0 || Send(map.header, valueAxis, kAxisMapValue) != kOMDone) continue;
      AxisReferenceLineMessage m{};
      m.otherAxis = valueAxis;
      m.position = map.pixel;
      m.saturation = saturation;
      m.endLabel = hasLabel ? label : nullptr;
      m.startLabel = hasPreLabel ? preLabel : nullptr;
      m.startLabelPosition = hasPreLabel && hasPosition ? position : 0;
      m.avoid = avoid->empty() ? nullptr : avoid->data();
      m.avoidCount = SInt16(std::min<size_t>(avoid->size(), 0x7FFF));
      if (lineAxis != 0 && Send(m.header, lineAxis, kAxisDrawReferenceLine) == kOMDone) {
        *running = UnionRectIgnoringEmpty(running, &m.textBox);
        /* A start label's box is united into the answer too; only a
           lone end label's box is kept for the labels after it. */
        if (hasLabel && !hasPreLabel && !IsEmptySentinel(m.textBox)) {
          avoid->push_back(m.textBox);
          const PlotData* now = PlotDataOf(plot);
          if (now != nullptr) gDrawnLabels.push_back(DrawnLabel{now->innard.display, self, m.textBox});
        }
      }
    } else {
      const ObjectID variable =
          GetVarSpecItemVariable(UInt16(line.itemType), UInt16(line.itemNumber), display, &spec);
      if (variable == 0) return;
      AxisCategoryLineMessage m{};
      m.otherAxis = valueAxis;
      m.variable = variable;
      m.saturation = saturation;
      m.label = hasLabel ? label : nullptr;
      m.textBox = kEmptyMarkerRect;
      if (lineAxis != 0 && Send(m.header, lineAxis, kAxisDrawCategoryLine) == kOMDone)
        *running = UnionRectIgnoringEmpty(running, &m.textBox);
    }
  }
}

/* The text style of an axis's labels (536), else the port's as it is. */
void UseAxisTextStyle(ObjectID axis) {
  ItemStyleAttributes style{};
  ItemStyleMessage m{};
  m.style = &style;
  if (axis == 0 || Send(m.header, axis, kItemGetStyle) != kOMDone) return;
  TextFont(style.font);
  TextFace(style.face);
  TextSize(style.size);
}

SInt16 PaddedWidth(ConstStr255Param text) { return SInt16(StringWidth(text) + kLabelPadding); }

void Unite(Rect* into, Rect box) { *into = UnionRectIgnoringEmpty(into, &box); }

bool RectInside(const Rect& inner, const Rect& outer) {
  return !IsEmptySentinel(outer) && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

extern "C" {

Boolean PlotLineEndPoints(Handle plot, ObjectID self, float slope, float intercept, Point* p1, Point* p2) {
  PlotDrawContext c{};
  if (!PlotBeginDrawing(plot, self, &c)) return false;
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(plot, &xAxis, &yAxis);
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  AxisGetRange(xAxis, &x0, &x1);
  AxisGetRange(yAxis, &y0, &y1);
  float ax, ay, bx, by;
  bool exists = true;
  if (std::isnan(slope)) {
    exists = x0 <= intercept && intercept <= x1;
    ax = bx = intercept;
    ay = y0;
    by = y1;
  } else {
    ax = x0, ay = slope * x0 + intercept;
    bx = x1, by = slope * x1 + intercept;
    for (float* end : {&ay, &by}) {
      float* x = end == &ay ? &ax : &bx;
      if (*end >= y0 && *end <= y1) continue;
      const float bound = *end < y0 ? y0 : y1;
      *x = (bound - intercept) / slope;
      *end = bound;
      if (!(*x >= x0 && *x <= x1)) exists = false;
    }
  }
  if (exists) {
    Fixed h1 = PlotMapValue(c.xMapContext, ax, c.xMap), v1 = PlotMapValue(c.yMapContext, ay, c.yMap);
    Fixed h2 = PlotMapValue(c.xMapContext, bx, c.xMap), v2 = PlotMapValue(c.yMapContext, by, c.yMap);
    if (c.axesExchanged) {
      std::swap(h1, v1);
      std::swap(h2, v2);
    }
    exists = ClipLineToRect(&h1, &v1, &h2, &v2, &c.plotArea);
    if (exists) {
      *p1 = Point{FixRound(v1), FixRound(h1)};
      *p2 = Point{FixRound(v2), FixRound(h2)};
    }
  }
  PlotEndDrawing(&c);
  return exists;
}

void PlotDrawReferenceLines(Handle plot, ObjectID self) {
  Rect running = kEmptyMarkerRect;
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(plot, &xAxis, &yAxis);
  const PlotData* d = PlotDataOf(plot);
  std::vector<Rect> avoid = LabelsToAvoid(d != nullptr ? d->innard.display : 0, self);
  DrawLines(plot, self, true, yAxis, xAxis, &running, &avoid);
  DrawLines(plot, self, false, xAxis, yAxis, &running, &avoid);
  d = PlotDataOf(plot);
  SInt16 saturation = 0;
  if (d != nullptr && PlotParamFirstExact(d->innard.parameters, PKey("xEqualYLineSaturation"), 2, &saturation) &&
      saturation > 0) {
    Point p1{}, p2{};
    if (PlotLineEndPoints(plot, self, 1.0f, 0.0f, &p1, &p2)) {
      PenState saved;
      GetPenState(&saved);
      SetPenSaturation(saturation);
      MoveTo(p1.h, p1.v);
      LineTo(p2.h, p2.v);
      SetPenState(&saved);
    }
  }
  if (PlotData* r = PlotDataOf(plot)) {
    const Rect estimate = r->plot.labelsRect;
    r->plot.labelsRect = running;
    /* The estimate is made from the plot's bounds, often before its axes
       are laid out, and the labels stand where the axes put them: the parts
       drawn outside it were clipped away, so they are drawn again now that
       the extent holds them. */
    if (!IsEmptySentinel(running) && !RectInside(running, estimate)) {
      PlotInvalLabels(plot);
      /* The graph's extent was united from the estimate: made again, it
         holds the labels, so that moving or removing the graph erases
         them with it. */
      const ObjectID graph = r->innard.display;
      if (graph != 0) OMSendSimpleMsg(graph, kItemComputeExtent);
    }
  }
}

void PlotComputeLabelsRect(Handle plot) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  d->plot.labelsRect = kEmptyMarkerRect;
  if (d->innard.item.view == 0) return;
  const Rect e = GrownExtent(d->innard.item.bounds);
  const ObjectID store = d->innard.parameters;
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(plot, &xAxis, &yAxis);
  const bool exchanged = GraphAxesExchanged(d->innard.display) != 0;
  const ViewRecord* view = GetViewPtrFromId(d->innard.item.view);
  GrafPtr port = nullptr;
  GetPort(&port);
  const SInt16 savedFont = port != nullptr ? port->txFont : 0, savedSize = port != nullptr ? port->txSize : 0;
  const SInt16 savedFace = port != nullptr ? port->txFace : 0;
  Rect labels = kEmptyMarkerRect;
  for (int pass = 0; pass < 2; ++pass) {
    const bool horizontal = pass == 0;
    if (view != nullptr) {
      TextFont(view->textFont);
      TextSize(view->textSize);
      TextFace(view->textFace);
    }
    UseAxisTextStyle(horizontal != exchanged ? yAxis : xAxis);
    const LineKeys& keys = horizontal ? kHorizontalKeys : kVerticalKeys;
    for (const RefLineSpec& line : RefLines(store, horizontal ? kHorizontalLines : kVerticalLines)) {
      Str255 text{};
      if (ReadText(store, keys.label, line.id, text)) {
        const SInt16 w = PaddedWidth(text);
        if (horizontal) {
          Unite(&labels, exchanged ? Rect{SInt16(e.top - w), e.left, e.top, e.right}
                                   : Rect{e.top, e.right, e.bottom, SInt16(e.right + w)});
        } else {
          Unite(&labels, exchanged ? Rect{e.top, e.right, e.bottom, SInt16(e.right + w)}
                                   : Rect{SInt16(e.top - w), e.left, e.top, e.right});
        }
      }
      if (ReadText(store, keys.preLabel, line.id, text)) {
        const SInt16 w = PaddedWidth(text);
        if (horizontal) {
          Unite(&labels, exchanged ? Rect{SInt16(e.bottom - w), e.left, e.bottom, e.right}
                                   : Rect{e.top, e.left, e.bottom, SInt16(e.left + w)});
        } else {
          Unite(&labels, exchanged ? Rect{e.top, e.left, e.bottom, SInt16(e.left + w)}
                                   : Rect{SInt16(e.bottom - w), e.left, e.bottom, e.right});
        }
      }
    }
  }
  if (port != nullptr) {
    TextFont(savedFont);
    TextSize(savedSize);
    TextFace(UInt8(savedFace));
  }
  if ((d = PlotDataOf(plot)) != nullptr) d->plot.labelsRect = labels;
}

void PlotInvalLabels(Handle plot) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || d->innard.item.view == 0 || IsEmptySentinel(d->plot.labelsRect)) return;
  ViewRecord* view = GetViewPtrFromId(d->innard.item.view);
  const Rect r = d->plot.labelsRect;
  if (view != nullptr) ViewInvalRect(view, &r);
}

void PlotRefreshAxes(Handle plot, ObjectID self, Boolean idle) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  bool ok = OMSendSimpleMsg(d->innard.display, kGraphLayoutStale) == kOMDone;
  if (ok && idle) {
    d = PlotDataOf(plot);
    const PlotAxisBounds x = d->plot.xBounds, y = d->plot.yBounds;
    ok = OMSendSimpleMsg(self, kPlotRecomputeBounds) == kOMDone;
    if ((d = PlotDataOf(plot)) == nullptr) return;
    if (std::memcmp(&x, &d->plot.xBounds, sizeof x) != 0 || std::memcmp(&y, &d->plot.yBounds, sizeof y) != 0)
      d->innard.item.extentValid = 0;
  }
  if ((d = PlotDataOf(plot)) != nullptr) d->plot.axesRefreshed = ok && idle ? 1 : 0;
}

void PlotRefreshLegend(Handle plot, Boolean idle) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  const bool ok = OMSendSimpleMsg(d->innard.display, kGraphLegendStale) == kOMDone;
  if ((d = PlotDataOf(plot)) != nullptr) d->plot.legendRefreshed = ok && idle ? 1 : 0;
}

void PlotRefreshMarks(Handle plot, Boolean idle) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  const bool ok = OMSendSimpleMsg(d->innard.display, kGraphScalesStale) == kOMDone;
  if ((d = PlotDataOf(plot)) == nullptr) return;
  d->plot.hitMapValid = 0;
  d->plot.marksRefreshed = ok && idle ? 1 : 0;
}

void PlotRefreshLabels(Handle plot, Boolean idle) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  const bool ok = OMSendSimpleMsg(d->innard.display, kGraphTitlesStale) == kOMDone;
  if ((d = PlotDataOf(plot)) == nullptr) return;
  if (d->plot.labelsRefreshed == 0 && !idle) return;
  if (ok) {
    if (idle) {
      PlotInvalLabels(plot);
      PlotComputeLabelsRect(plot);
    }
    PlotInvalLabels(plot);
  }
  if ((d = PlotDataOf(plot)) != nullptr) d->plot.labelsRefreshed = ok && idle ? 1 : 0;
}

}  // extern "C"
