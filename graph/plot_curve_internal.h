/*
** The sampling of plotted lines and curves into pieces of pixel points,
** apart from the plot objects that keep the pieces as polygons: a straight
** line on axes that are not both linear, a curve y = f(x) over a numeric x
** axis with adaptive steps, and a curve y = f(t) across the levels of a
** category axis. The caller supplies the mapping to pixels and the plot
** area; pieces end where the curve leaves the area or has no value.
*/
#ifndef NB_GRAPH_PLOT_CURVE_INTERNAL_H
#define NB_GRAPH_PLOT_CURVE_INTERNAL_H

#include <functional>
#include <vector>

#include "platform/types.h"
#include "plots.h"
#include "plotted_lines.h"

namespace nbcurve {

/* An evaluator as analyses supply it (messages 1060 and 1061): a missing
   answer (NaN or infinite) means the curve has no point there. */
using CurveEvaluator = CurveEvaluatorProc;

/* Fixed pixel coordinates of a value pair (the caller swaps them when the
   graph's axes are exchanged). */
struct FixedPoint {
  Fixed h, v;
};
using MapProc = std::function<FixedPoint(double x, double y)>;
using Piece = std::vector<Point>;

/* The refinement tolerance from "stepF" (thousandths): clamped to
   [0.01, 1.0]; 1.0 when the parameter is absent. */
double CurveTolerance(bool present, SInt16 stepF);
/* Steps over an axis item of that size: max(max(width, height) / 5, 10). */
SInt32 CurveStepCount(const Rect& axisBounds);

/* The curve over [lo, hi] with base step (hi - lo) / n, refined where the
   midpoint strays from the chord by more than tol of the rise. A range of
   zero width, or one that is not a finite number, samples nothing.
   `evaluations` (when given) counts the evaluator's calls. */
std::vector<Piece> SampleCurve(CurveEvaluator f, Ptr context, double lo, double hi, SInt32 n, double tol,
                               const MapProc& map, const Rect& area, SInt32* evaluations);

/* The straight line y = slope x + intercept over [lo, hi] in n steps (n + 1
   segments), the piece ending where it leaves the area after entering it. */
Piece SampleStraightLine(float slope, float intercept, float lo, float hi, SInt32 n, const MapProc& map,
                         const Rect& area);

/* The category curve: `levels` levels whose pixels along the axis are
   levelPixel(k) (k from 1), band width `band` pixels (negative when the
   axes are exchanged), `n` the step count before rounding up to whole
   sub-steps per level; mapY gives the pixel of a y value across the axis
   and `exchanged` swaps the coordinates of each point. */
std::vector<Piece> SampleCategoryCurve(CurveEvaluator f, Ptr context, SInt32 levels,
                                       const std::function<double(SInt32)>& levelPixel, double band, SInt32 n,
                                       const std::function<Fixed(double y)>& mapY, bool exchanged, const Rect& area,
                                       SInt32* evaluations);

/* ---- The plotted line classes' records (after the PlotRecord) ---- */

struct PlottedLineRecord {
  Handle segments;  /* the view items drawing the line, in creation order */
  UInt8 drawn;      /* the items match the parameters and axes */
  /* 0 from reading a document's stored ids until they are resolved (22):
     until then the list names no objects of ours and is never acted on.
     A list read back by an undo names live objects. */
  UInt8 segmentsResolved;
};
struct PlottedLineData {
  PlotData base;
  PlottedLineRecord line;
};
struct PlottedStraightLineRecord {
  float slope;
  float intercept;
  UInt8 haveParameters;
  UInt8 spare;
};
struct PlottedStraightLineData {
  PlotData base;
  PlottedLineRecord line;
  PlottedStraightLineRecord straight;
};

PlottedLineData* LineOf(Handle h);
PlottedStraightLineData* StraightOf(Handle h);

/* The pieces' ids. */
std::vector<ObjectID> Segments(ObjectID self);
/* Disposes the pieces (detached from their view first) and the list. */
void DisposeSegments(ObjectID self);
bool AppendSegment(ObjectID self, ObjectID item);
/* A polygon item of the points in the plot's view, owned by the plot. */
ObjectID NewPolygonPiece(ObjectID self, const Piece& points);
/* The pen pattern of "lineOrCurveSaturation" given to every piece (537). */
void ApplySaturationPattern(ObjectID self);
/* 536 of an item into `style`; false when refused. */
bool ReadItemStyle(ObjectID item, ItemStyleAttributes* style);
void ApplyItemStyle(ObjectID item, ItemStyleAttributes* style);
/* The size of the x axis item's bounds: max(width, height) / 5, at least 10. */
SInt32 StepCountForAxis(ObjectID axis);

/* 665 of the three drawing classes: announce unless the caller did, then
   `compute`, whose answer becomes `drawn`. */
OMStatus Recompute(OMMessage* message, bool (*compute)(ObjectID self));

}  // namespace nbcurve

#endif
