/*
** The numeric routines behind the scatter plot's fitted curves: dropping
** near-equal x before a spline, the natural cubic spline, LOWESS with its
** weighted line, the running-lines smoother and the three-span smoother
** built on it, and the two evaluators that turn a cell's stored points into
** curve values. Every routine takes points sorted by x ascending, works in
** doubles, allocates only short-lived work arrays (or takes a caller's, so
** that a run of large cells touches fresh memory once) and reports failure
** by a small code: 0 done, 1 out of memory, 2 stopped by the user.
*/
#ifndef NB_PLUGINS_GRAPH_BIPLOT_SMOOTHERS_H
#define NB_PLUGINS_GRAPH_BIPLOT_SMOOTHERS_H

#include <cmath>

#include "platform/types.h"

namespace graph_biplot {

enum : SInt16 {
  kSmoothDone = 0,
  kSmoothNoMemory = 1,
  kSmoothStopped = 2,
};

/* WeightedLineFit's answers. */
enum : SInt16 {
  kLineFitted = 0,
  kLineFlat = 1,
  kLineNoWeight = 2,
};

/* Points closer in x than this fraction of the range are one point to the
   spline. */
inline constexpr double kNearEqualFraction = 1e-6;

/* Removes every point whose x lies within 1e-6 of the range of the last
   kept x; the first point of each run is kept with its own y. */
void DropNearEqualX(double* x, double* y, SInt32* n);

/* The rule of DropNearEqualX over any records with an x: xAt(i) is record
   i's x (ascending), move(to, from) puts record `from` at `to` (to < from).
   Answers the count kept. Compacting as it goes is the same as removing
   one record at a time and moving the rest down, in one pass. */
template <typename XAt, typename Move>
SInt32 KeepFirstOfNearEqualX(SInt32 count, XAt xAt, Move move) {
  if (count < 2) return count;
  const double first = xAt(0), last = xAt(count - 1);
  const double tol = std::fabs(last - first) * kNearEqualFraction;
  if (tol == 0) return 0;
  double a = first;
  SInt32 kept = 1;
  for (SInt32 i = 1; i < count; ++i) {
    const double x = xAt(i);
    if (x - a <= tol) continue;
    a = x;
    if (kept != i) move(kept, i);
    ++kept;
  }
  return kept;
}

/* Work storage a caller keeps across calls: a growing array of doubles,
   freed by FreeSmootherWork. */
struct SmootherWork {
  double* p = nullptr;
  SInt32 room = 0;
};
/* At least `count` doubles of the work storage; nil when memory is short. */
double* SmootherWorkArea(SmootherWork* work, SInt32 count);
void FreeSmootherWork(SmootherWork* work);

/* Second derivatives of the natural cubic spline through the points; work
   (n doubles) is taken from `work` when given. */
SInt16 SplineSecondDerivatives(const double* x, const double* y, SInt32 n, double* y2, SmootherWork* work = nullptr);

/* The second derivatives of `count` natural splines through the same x,
   y[c] into y2[c]: the numbers SplineSecondDerivatives gives for each.
   The terms of x alone are formed once (work: 3n doubles), each curve's
   recurrence keeps its terms in its own y2, and four curves run side by
   side. */
SInt16 SplineSecondDerivativesOfMany(const double* x, SInt32 n, const double* const* y, double* const* y2,
                                     SInt32 count, SmootherWork* work);

/* LOWESS with span fraction f and one robustness pass. */
SInt16 Loess(const double* x, const double* y, SInt32 n, double f, double* fitted);

/* Weighted least-squares line through m points. */
SInt16 WeightedLineFit(const double* x, const double* y, const double* w, SInt32 m, double* intercept,
                       double* slope);

/* Local straight lines over windows of 2 floor(J / 2) + 1 points; the
   cross-validated residuals are produced when cvResiduals is not nil. */
void RunningLinesSmooth(const double* x, const double* y, SInt32 n, SInt32 span, double* smooth,
                        double* cvResiduals);

/* The spans the three-span smoother uses for n points: one span (the
   others 0) below 60 points, else three. */
void ThreeSpanSpans(SInt32 n, SInt32 spans[3]);

/* Running lines of three spans, blended point by point by the span whose
   smoothed cross-validated residual is least. */
SInt16 ThreeSpanSmooth(const double* x, const double* y, SInt32 n, double* fitted, SmootherWork* work = nullptr);

/* The curves' values at t: missing outside [x[0], x[n-1]] and for fewer
   than two points. */
double SplineValueAt(const double* x, const double* y, const double* y2, SInt32 n, double t);
double LinearValueAt(const double* x, const double* y, SInt32 n, double t);

}  // namespace graph_biplot

#endif
