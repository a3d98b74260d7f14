/*
** Sampling of plotted lines and curves into pieces of pixel points.
**
** A curve y = f(x) is walked from the x axis's lower to its upper bound in
** base steps h = (hi - lo) / n. Where both ends of a step have values, the
** step is halved while the value at its midpoint strays from the chord by
** more than tol x |rise| / 2, down to h / 8 at the least: an adaptive
** refinement of the polyline in the spirit of adaptive quadrature's
** interval halving, with the chord test as the error estimate. A piece
** collects the start points of the segments that lie (after clipping) in
** the plot area; it closes with the clipped end of its last visible
** segment when the curve leaves the area or has no value, so a curve with
** a gap of missing values makes two pieces.
**
** Invariant: every loop advances x by a step of finite, non-zero size or
** does not run at all, so a range of zero width (where the base step would
** be zero) or of no finite width samples nothing.
*/
#include "graph/plot_curve_internal.h"

#include <algorithm>
#include <cmath>

#include "platform/fixmath/fixmath.h"
#include "view_set.h"

namespace nbcurve {

namespace {

constexpr double kMinTolerance = 0.01;
constexpr double kMaxTolerance = 1.0;
constexpr SInt32 kPixelsPerStep = 5;
constexpr SInt32 kMinSteps = 10;
constexpr double kFinestShare = 5.0;  /* refine while |d| > |h| / 5 */

bool Present(double y) { return std::isfinite(y); }

Point Rounded(Fixed h, Fixed v) { return Point{FixRound(v), FixRound(h)}; }

/* The pieces being built: the current one, the last visible segment's
   clipped end, the previous (unclipped) point. */
class PieceBuilder {
 public:
  PieceBuilder(const Rect& area, std::vector<Piece>* pieces) : area_(area), pieces_(pieces) {}

  /* A point where the curve has a value. */
  void Add(FixedPoint p) {
    if (!havePrevious_) {
      previous_ = p;
      havePrevious_ = true;
      return;
    }
    Fixed x1 = previous_.h, y1 = previous_.v, x2 = p.h, y2 = p.v;
    if (ClipLineToRect(&x1, &y1, &x2, &y2, &area_)) {
      current_.push_back(Rounded(x1, y1));
      lastEnd_ = Rounded(x2, y2);
    } else if (!current_.empty()) {
      CloseWithEnd();
    }
    previous_ = p;
  }

  /* A place where the curve has no value. */
  void Gap() {
    if (havePrevious_ && !current_.empty()) CloseWithEnd();
    havePrevious_ = false;
  }

  /* The end: the last segment's end point is not appended. */
  void Finish() {
    if (!current_.empty()) pieces_->push_back(std::move(current_));
    current_.clear();
  }

 private:
  void CloseWithEnd() {
    current_.push_back(lastEnd_);
    pieces_->push_back(std::move(current_));
    current_.clear();
  }

  Rect area_;
  std::vector<Piece>* pieces_;
  Piece current_;
  Point lastEnd_{0, 0};
  FixedPoint previous_{0, 0};
  bool havePrevious_ = false;
};

double Evaluate(CurveEvaluator f, Ptr context, double x, SInt32* evaluations) {
  if (evaluations != nullptr) ++*evaluations;
  return f(x, context);
}

}  // namespace

double CurveTolerance(bool present, SInt16 stepF) {
  if (!present) return kMaxTolerance;
  return std::clamp(double(stepF) / 1000.0, kMinTolerance, kMaxTolerance);
}

SInt32 CurveStepCount(const Rect& b) {
  const SInt32 size = std::max<SInt32>(b.right - b.left, b.bottom - b.top);
  return std::max<SInt32>(size / kPixelsPerStep, kMinSteps);
}

std::vector<Piece> SampleCurve(CurveEvaluator f, Ptr context, double lo, double hi, SInt32 n, double tol,
                               const MapProc& map, const Rect& area, SInt32* evaluations) {
  std::vector<Piece> pieces;
  if (evaluations != nullptr) *evaluations = 0;
  if (f == nullptr || n < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return pieces;
  const double h = double(float((hi - lo) / double(n)));
  if (!(h > 0) || !std::isfinite(h)) return pieces;
  PieceBuilder builder(area, &pieces);
  double x = lo;
  double y = Evaluate(f, context, x, evaluations);
  if (Present(y)) builder.Add(map(x, y));
  while (float(x) <= float(hi)) {
    double d = h;
    double y1 = Evaluate(f, context, x + h, evaluations);
    if (Present(y) && Present(y1)) {
      do {
        const double m = d / 2;
        const double ym = Evaluate(f, context, x + m, evaluations);
        if (!Present(ym)) {
          y1 = ym;
          break;
        }
        if (std::fabs(ym - (y + y1) / 2) < tol * std::fabs(y1 - y) / 2) break;
        y1 = ym;
        d = m;
      } while (std::fabs(d) > h / kFinestShare);
    }
    const double next = x + d;
    /* A step lost below x's precision would never end the walk. */
    if (!(next > x)) break;
    x = next;
    y = y1;
    if (Present(y)) builder.Add(map(x, y));
    else builder.Gap();
  }
  builder.Finish();
  return pieces;
}

Piece SampleStraightLine(float slope, float intercept, float lo, float hi, SInt32 n, const MapProc& map,
                         const Rect& area) {
  Piece points;
  if (n < 1 || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return points;
  const float step = (hi - lo) / float(n);
  float x = lo;
  float y = slope * x + intercept;
  FixedPoint previous = map(x, y);
  Point lastEnd{0, 0};
  for (SInt32 k = 1; k <= n + 1; ++k) {
    x += step;
    y = slope * x + intercept;
    const FixedPoint p = map(x, y);
    Fixed x1 = previous.h, y1 = previous.v, x2 = p.h, y2 = p.v;
    if (ClipLineToRect(&x1, &y1, &x2, &y2, &area)) {
      points.push_back(Rounded(x1, y1));
      lastEnd = Rounded(x2, y2);
    } else if (!points.empty()) {
      points.push_back(lastEnd);
      break;
    }
    previous = p;
  }
  return points;
}

std::vector<Piece> SampleCategoryCurve(CurveEvaluator f, Ptr context, SInt32 levels,
                                       const std::function<double(SInt32)>& levelPixel, double band, SInt32 n,
                                       const std::function<Fixed(double y)>& mapY, bool exchanged, const Rect& area,
                                       SInt32* evaluations) {
  std::vector<Piece> pieces;
  if (evaluations != nullptr) *evaluations = 0;
  if (f == nullptr || levels < 1 || !std::isfinite(band)) return pieces;
  const SInt32 wanted = std::max<SInt32>(std::max<SInt32>(n, kMinSteps), levels);
  const SInt32 sub = (wanted + levels - 1) / levels;
  const double w = band / sub;
  const double halfBand = band / 2;
  PieceBuilder builder(area, &pieces);
  auto point = [&](double x, double y) {
    const Fixed across = mapY(y), along = X2Fix(x);
    return exchanged ? FixedPoint{across, along} : FixedPoint{along, across};
  };
  double t = 1.0;
  double y = Evaluate(f, context, t, evaluations);
  if (Present(y)) builder.Add(point(levelPixel(1) - halfBand, y));
  for (SInt32 k = 1; k <= levels; ++k) {
    double x = levelPixel(k) - halfBand;
    const SInt32 steps = k == levels ? sub + 1 : sub;
    for (SInt32 j = 1; j <= steps; ++j) {
      t += 1.0 / sub;
      x += w;
      y = Evaluate(f, context, t, evaluations);
      if (Present(y)) builder.Add(point(x, y));
      else builder.Gap();
    }
  }
  builder.Finish();
  return pieces;
}

}  // namespace nbcurve
