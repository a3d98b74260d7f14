/*
** Smoothers and curve evaluation of the scatter plot.
**
**  - The natural cubic spline is the tridiagonal recurrence of the classic
**    interpolating spline (second derivatives zero at both ends), as in
**    Forsythe, Malcolm and Moler, "Computer Methods for Mathematical
**    Computations" (1977); it interpolates exactly and agrees with any
**    natural interpolating spline through the same points to rounding.
**  - LOWESS is Cleveland's locally weighted line, "Robust Locally Weighted
**    Regression and Smoothing Scatterplots", JASA 74 (1979), with tricube
**    neighbourhood weights, one bisquare robustness pass (two fits in all)
**    and the fit at every point (no interpolation). The neighbour count is
**    floor(n f + 0.5), so it matches the reference formulation only where n f
**    is a whole number; the robustness weights drop Cleveland's near-zero
**    and near-one cut-offs, which moves values by about 1e-5 at most.
**  - The running-lines smoother and the three-span choice follow Friedman's
**    variable-span smoother, "A Variable Span Smoother", Stanford LCS
**    Technical Report 5 (1984): running least-squares lines updated point
**    by point, cross-validated residuals smoothed with the middle span, and
**    a per-point blend of the two nearest spans. Spans are whole point
**    counts (0.05, 0.2 and 0.5 of n, rounded) and, after a slide, the
**    leverage uses the window count plus one; both are this program's own
**    and stored curves depend on them.
** All routines are O(n) per pass except LOWESS, which costs n times the
** neighbour count, and the sorts.
*/
#include "plugins/graph/graph_biplot_smoothers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "busy_signals.h"
#include "data_types.h"
#include "index.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace graph_biplot {

namespace {

constexpr double kFlatXTolerance = 1e-10;
/* Bisquare weights reach zero at six median absolute residuals. */
constexpr double kRobustScale = 6.0;
constexpr double kScaleEpsilonFraction = 0.001;
constexpr double kSmallSpanFraction = 0.05;
constexpr double kMiddleSpanFraction = 0.2;
constexpr double kLargeSpanFraction = 0.5;
/* Below this many points a single middle span is used. */
constexpr SInt32 kFewestForThreeSpans = 60;
constexpr SInt32 kSmallestSingleSpan = 4;
constexpr SInt32 kSingleSpanFloor = 3;

/* A work array of n doubles; nil when memory is short. */
double* NewDoubles(SInt32 n) { return reinterpret_cast<double*>(NiceNewPtr(Size(std::max<SInt32>(n, 1)) * 8)); }
void FreeDoubles(double** p) {
  Ptr q = reinterpret_cast<Ptr>(*p);
  DisposeAndClearPtr(&q);
  *p = nullptr;
}

/* Ascending sort of doubles that polls for a user stop at every
   comparison; answers the sort's stop flag. The sort numbers positions
   from 1. */
Boolean LessPolling(SortRecord* record, SInt32 i, SInt32 j) {
  if (StopComputation()) {
    record->stop = 1;
    return false;
  }
  const double* v = static_cast<const double*>(record->context);
  return v[i - 1] < v[j - 1];
}
void SwapDoubles(SortRecord* record, SInt32 i, SInt32 j) {
  double* v = static_cast<double*>(record->context);
  std::swap(v[i - 1], v[j - 1]);
}

SInt16 SortDoubles(double* values, SInt32 n) {
  SortRecord record{n, LessPolling, SwapDoubles, values, 0};
  return QuickSort(&record) != 0 ? kSmoothStopped : kSmoothDone;
}

double Median(const double* sorted, SInt32 n) {
  if (n % 2 == 1 || n < 2) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
}

/* Four doubles at a time: the compiler's vector extension, which the
   processors without wide registers run as pairs. */
typedef double Four __attribute__((vector_size(32)));
#define NB_LOAD_FOUR(name, p) \
  Four name;                  \
  std::memcpy(&name, (p), sizeof name)
#define NB_SUM_FOUR(v) (((v)[0] + (v)[1]) + ((v)[2] + (v)[3]))

/* The weighted line through the window lo..hi of point i, fitted at x[i]:
   WeightedLineFit's decisions, with the tricube weights formed as the
   sums are taken, a reciprocal of the window's half-width in place of a
   division per point (a zero half-width gives every point weight 1), and
   the sums taken four ways at once (which moves them by rounding only).
   Built for two instruction sets, the wider chosen where it runs. */
__attribute__((target_clones("avx2", "default"))) double WindowFit(const double* x, const double* y, SInt32 lo,
                                                                    SInt32 hi, SInt32 i, const double* rw,
                                                                    double* w) {
  const double xi = x[i];
  const double h = std::max(xi - x[lo], x[hi] - xi);
  const double scale = h != 0 ? 1 / h : 0;
  const SInt32 m = hi - lo + 1;
  const Four zero = {0, 0, 0, 0};
  Four sw = zero, swx = zero, swxx = zero, sy = zero, swy = zero;
  SInt32 k = lo;
  for (; k + 3 <= hi; k += 4) {
    NB_LOAD_FOUR(xv, x + k);
    NB_LOAD_FOUR(yv, y + k);
    const Four d = (xv - xi) * scale;
    const Four u = d < 0 ? -d : d;
    const Four c = 1 - u * u * u;
    Four v = u > 1 ? zero : c * c * c;
    if (rw != nullptr) {
      NB_LOAD_FOUR(r4, rw + k);
      v *= r4;
    }
    std::memcpy(w + k, &v, sizeof v);
    sw += v;
    swx += v * xv;
    swxx += v * xv * xv;
    sy += yv;
    swy += v * yv;
  }
  double tw = NB_SUM_FOUR(sw), twx = NB_SUM_FOUR(swx), twxx = NB_SUM_FOUR(swxx), ty = NB_SUM_FOUR(sy),
         twy = NB_SUM_FOUR(swy);
  for (; k <= hi; ++k) {
    const double u = std::fabs((x[k] - xi) * scale);
    const double c = 1 - u * u * u;
    double v = u > 1 ? 0 : c * c * c;
    if (rw != nullptr) v *= rw[k];
    w[k] = v;
    tw += v;
    twx += v * x[k];
    twxx += v * x[k] * x[k];
    ty += y[k];
    twy += v * y[k];
  }
  if (tw == 0) return ty / m;
  const double xbar = twx / tw;
  const double v = (twxx - 2 * xbar * twx) / tw + xbar * xbar;
  if ((std::fabs(xbar) + 1) * kFlatXTolerance > v) return twy / tw;
  Four num = zero, den = zero;
  for (k = lo; k + 3 <= hi; k += 4) {
    NB_LOAD_FOUR(xv, x + k);
    NB_LOAD_FOUR(wv, w + k);
    NB_LOAD_FOUR(yv, y + k);
    const Four d = xv - xbar;
    const Four wd = wv * d;
    num += wd * yv;
    den += wd * d;
  }
  double tnum = NB_SUM_FOUR(num), tden = NB_SUM_FOUR(den);
  for (; k <= hi; ++k) {
    const double d = x[k] - xbar, wd = w[k] * d;
    tnum += wd * y[k];
    tden += wd * d;
  }
  if (tden == 0) return twy / tw;
  const double slope = tnum / tden;
  const double intercept = (twy - slope * twx) / tw;
  return xi * slope + intercept;
}
#undef NB_LOAD_FOUR
#undef NB_SUM_FOUR

/* One LOWESS pass over every point; rw is used when robust. */
void LoessPass(const double* x, const double* y, SInt32 n, SInt32 r, double* w, const double* rw, bool robust,
               double* fitted) {
  SInt32 lo = 0, hi = r - 1;
  for (SInt32 i = 0; i < n; ++i) {
    while (hi < n - 1 && x[hi + 1] - x[i] < x[i] - x[lo]) {
      ++lo;
      ++hi;
    }
    fitted[i] = WindowFit(x, y, lo, hi, i, robust ? rw : nullptr, w);
  }
}

/* Running sums of one window: count, means, centred cross products and
   squares. */
struct Window {
  double m, xm, ym, c, v;
};

void AddFirstPoints(const double* x, const double* y, SInt32 last, Window* s) {
  s->xm = (x[0] + x[1]) / 2;
  s->ym = (y[0] + y[1]) / 2;
  s->c = (x[0] - s->xm) * (y[0] - s->ym) + (x[1] - s->xm) * (y[1] - s->ym);
  s->v = (x[0] - s->xm) * (x[0] - s->xm) + (x[1] - s->xm) * (x[1] - s->xm);
  s->m = 2;
  for (SInt32 k = 2; k <= last; ++k) {
    s->xm = (s->m * s->xm + x[k]) / (s->m + 1);
    s->ym = (s->m * s->ym + y[k]) / (s->m + 1);
    const double g = (s->m + 1) / s->m;
    s->c += g * (x[k] - s->xm) * (y[k] - s->ym);
    s->v += g * (x[k] - s->xm) * (x[k] - s->xm);
    s->m += 1;
  }
}

/* The factors of a slide from a window of mp points: reciprocals taken
   once per window size rather than divisions at every point, which keep
   the running means within rounding of the divided forms. */
struct SlideFactors {
  double mp = -1, addReciprocal = 0, dropReciprocal = 0, gAdd = 0, gDrop = 0;
  void For(double points) {
    if (points == mp) return;
    mp = points;
    const double m = points + 1;
    addReciprocal = 1 / (points + 1);
    dropReciprocal = 1 / (m - 1);
    gAdd = (points + 1) / points;
    gDrop = (m - 1) / m;
  }
};

/* Moves the window one point right: adds point hi + 1, drops point lo. */
inline void Slide(const double* x, const double* y, SInt32* lo, SInt32* hi, Window* s, SlideFactors* f) {
  const double mp = double(*hi - *lo + 1);
  f->For(mp);
  *hi += 1;
  const SInt32 a = *hi, b = *lo;
  const double xa = (mp * s->xm + x[a]) * f->addReciprocal;
  const double ya = (mp * s->ym + y[a]) * f->addReciprocal;
  s->m = mp + 1;
  s->xm = (s->m * xa - x[b]) * f->dropReciprocal;
  s->ym = (s->m * ya - y[b]) * f->dropReciprocal;
  s->c += f->gAdd * (x[a] - xa) * (y[a] - ya) - f->gDrop * (x[b] - s->xm) * (y[b] - s->ym);
  s->v += f->gAdd * (x[a] - xa) * (x[a] - xa) - f->gDrop * (x[b] - s->xm) * (x[b] - s->xm);
  *lo += 1;
}

}  // namespace

double* SmootherWorkArea(SmootherWork* work, SInt32 count) {
  if (count < 1) count = 1;
  if (work->p != nullptr && work->room >= count) return work->p;
  FreeSmootherWork(work);
  work->p = reinterpret_cast<double*>(NiceNewPtr(Size(count) * 8));
  work->room = work->p != nullptr ? count : 0;
  return work->p;
}

void FreeSmootherWork(SmootherWork* work) {
  FreeDoubles(&work->p);
  work->room = 0;
}

void DropNearEqualX(double* x, double* y, SInt32* n) {
  *n = KeepFirstOfNearEqualX(
      *n, [x](SInt32 i) { return x[i]; },
      [x, y](SInt32 to, SInt32 from) {
        x[to] = x[from];
        y[to] = y[from];
      });
}

SInt16 SplineSecondDerivatives(const double* x, const double* y, SInt32 n, double* y2, SmootherWork* work) {
  if (n <= 0) return kSmoothDone;
  double* u = work != nullptr ? SmootherWorkArea(work, n) : NewDoubles(n);
  if (u == nullptr) return kSmoothNoMemory;
  y2[0] = y2[n - 1] = 0;
  if (n > 2) {
    u[0] = 0;
    /* Each slope serves two points: the same quotient of the same
       differences, so one division less a point. */
    double before = (y[1] - y[0]) / (x[1] - x[0]);
    for (SInt32 i = 1; i <= n - 2; ++i) {
      const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
      const double p = sig * y2[i - 1] + 2;
      y2[i] = (sig - 1) / p;
      const double after = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
      u[i] = after - before;
      before = after;
      u[i] = (6 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    for (SInt32 k = n - 2; k >= 1; --k) y2[k] = y2[k + 1] * y2[k] + u[k];
  }
  if (work == nullptr) FreeDoubles(&u);
  return kSmoothDone;
}

namespace {

/* Curves c of the recurrences of SplineSecondDerivatives on shared x
   terms, Lanes of them at a time so that their chains of divisions
   overlap; every operation is the single-curve routine's, in its order.
   On entry sig, p and f hold each interior point's sig, p and factor. */
template <int Lanes>
void SplineLanes(const double* x, SInt32 n, const double* sig, const double* p, const double* f,
                 const double* const* y, double* const* y2) {
  double before[Lanes], u[Lanes];
  for (int c = 0; c < Lanes; ++c) {
    before[c] = (y[c][1] - y[c][0]) / (x[1] - x[0]);
    u[c] = 0;
    y2[c][0] = 0;
  }
  for (SInt32 i = 1; i <= n - 2; ++i) {
    const double dx = x[i + 1] - x[i], w = x[i + 1] - x[i - 1];
    for (int c = 0; c < Lanes; ++c) {
      const double after = (y[c][i + 1] - y[c][i]) / dx;
      const double d = after - before[c];
      before[c] = after;
      u[c] = (6 * d / w - sig[i] * u[c]) / p[i];
      y2[c][i] = u[c];
    }
  }
  for (int c = 0; c < Lanes; ++c) y2[c][n - 1] = 0;
  for (SInt32 k = n - 2; k >= 1; --k)
    for (int c = 0; c < Lanes; ++c) y2[c][k] = y2[c][k + 1] * f[k] + y2[c][k];
}

}  // namespace

SInt16 SplineSecondDerivativesOfMany(const double* x, SInt32 n, const double* const* y, double* const* y2,
                                     SInt32 count, SmootherWork* work) {
  if (n <= 0 || count <= 0) return kSmoothDone;
  if (n <= 2) {
    for (SInt32 c = 0; c < count; ++c) y2[c][0] = y2[c][n - 1] = 0;
    return kSmoothDone;
  }
  double* area = SmootherWorkArea(work, 3 * n);
  if (area == nullptr) return kSmoothNoMemory;
  double* sig = area;
  double* p = area + size_t(n);
  double* f = area + 2 * size_t(n);
  f[0] = 0;
  for (SInt32 i = 1; i <= n - 2; ++i) {
    sig[i] = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    p[i] = sig[i] * f[i - 1] + 2;
    f[i] = (sig[i] - 1) / p[i];
  }
  SInt32 c = 0;
  for (; c + 4 <= count; c += 4) SplineLanes<4>(x, n, sig, p, f, y + c, y2 + c);
  for (; c + 2 <= count; c += 2) SplineLanes<2>(x, n, sig, p, f, y + c, y2 + c);
  for (; c < count; ++c) SplineLanes<1>(x, n, sig, p, f, y + c, y2 + c);
  return kSmoothDone;
}

SInt16 WeightedLineFit(const double* x, const double* y, const double* w, SInt32 m, double* intercept,
                       double* slope) {
  double sw = 0, swx = 0, swxx = 0, sy = 0, swy = 0;
  for (SInt32 k = 0; k < m; ++k) {
    sw += w[k];
    swx += w[k] * x[k];
    swxx += w[k] * x[k] * x[k];
    sy += y[k];
    swy += w[k] * y[k];
  }
  if (sw == 0) {
    *slope = ReturnMissingExtended();
    *intercept = sy / m;
    return kLineNoWeight;
  }
  const double xbar = swx / sw;
  const double v = (swxx - 2 * xbar * swx) / sw + xbar * xbar;
  if ((std::fabs(xbar) + 1) * kFlatXTolerance > v) {
    *slope = ReturnMissingExtended();
    *intercept = swy / sw;
    return kLineFlat;
  }
  double num = 0, den = 0;
  for (SInt32 k = 0; k < m; ++k) {
    const double d = x[k] - xbar;
    num += w[k] * y[k] * d;
    den += w[k] * d * d;
  }
  if (den == 0) {
    *slope = ReturnMissingExtended();
    *intercept = swy / sw;
    return kLineFlat;
  }
  *slope = num / den;
  *intercept = (swy - *slope * swx) / sw;
  return kLineFitted;
}

SInt16 Loess(const double* x, const double* y, SInt32 n, double f, double* fitted) {
  SInt32 r = SInt32(std::floor(n * f + 0.5));
  if (r <= 3) {
    std::copy(y, y + n, fitted);
    return kSmoothDone;
  }
  if (r > n) r = n;
  double* w = NewDoubles(n);
  double* rw = NewDoubles(n);
  if (w == nullptr || rw == nullptr) {
    if (w != nullptr) FreeDoubles(&w);
    if (rw != nullptr) FreeDoubles(&rw);
    return kSmoothNoMemory;
  }
  SInt16 result = kSmoothDone;
  bool robust = false;
  for (int pass = 0; pass < 2; ++pass) {
    LoessPass(x, y, n, r, w, rw, robust, fitted);
    if (pass == 1) break;
    for (SInt32 i = 0; i < n; ++i) rw[i] = std::fabs(fitted[i] - y[i]);
    if (SortDoubles(rw, n) != kSmoothDone) {
      result = kSmoothStopped;
      break;
    }
    const double m = Median(rw, n);
    if (m == 0) continue;
    for (SInt32 i = 0; i < n; ++i) {
      const double u = std::fabs((fitted[i] - y[i]) / kRobustScale);
      const double q = 1 - (u / m) * (u / m);
      rw[i] = u > m ? 0 : q * q;
    }
    robust = true;
  }
  FreeDoubles(&w);
  FreeDoubles(&rw);
  return result;
}

void RunningLinesSmooth(const double* x, const double* y, SInt32 n, SInt32 span, double* smooth,
                        double* cvResiduals) {
  if (n <= 0) return;
  const SInt32 h = span / 2;
  if (h == 0 || n < 2) {
    std::copy(y, y + n, smooth);
    return;
  }
  SInt32 lo = n / 4, hi = n - 1 - lo;
  double d = 0;
  while (hi < n) {
    d = x[hi] - x[lo];
    if (d > 0) break;
    ++hi;
    --lo;
  }
  if (d <= 0) {
    double sum = 0;
    for (SInt32 i = 0; i < n; ++i) sum += y[i];
    std::fill(smooth, smooth + n, sum / n);
    return;
  }
  const double eps = (kScaleEpsilonFraction * d) * (kScaleEpsilonFraction * d);
  lo = 0;
  hi = std::min(2 * h, n - 1);
  Window s{};
  AddFirstPoints(x, y, hi, &s);
  SlideFactors factors;
  for (SInt32 i = 0; i < n; ++i) {
    const bool flat = s.v <= eps;
    const double b = flat ? 0 : s.c / s.v;
    smooth[i] = flat ? s.ym : x[i] * b + (s.ym - b * s.xm);
    if (cvResiduals != nullptr) {
      const double lev = flat ? 0 : 1 / s.m + (x[i] - s.xm) * (x[i] - s.xm) / s.v;
      cvResiduals[i] = std::fabs((y[i] - smooth[i]) / (1 - lev));
    }
    if (i >= h && hi < n - 1) Slide(x, y, &lo, &hi, &s, &factors);
  }
}

void ThreeSpanSpans(SInt32 n, SInt32 spans[3]) {
  spans[0] = spans[1] = spans[2] = 0;
  if (n < kFewestForThreeSpans) {
    SInt32 j = SInt32(std::floor(n * kMiddleSpanFraction));
    if (j < kSmallestSingleSpan) j = kSingleSpanFloor;
    spans[1] = j;
    return;
  }
  spans[0] = SInt32(std::floor(n * kSmallSpanFraction + 0.5));
  spans[1] = SInt32(std::floor(n * kMiddleSpanFraction + 0.5));
  spans[2] = SInt32(std::floor(n * kLargeSpanFraction + 0.5));
}

SInt16 ThreeSpanSmooth(const double* x, const double* y, SInt32 n, double* fitted, SmootherWork* work) {
  if (n < 4) {
    std::copy(y, y + n, fitted);
    return kSmoothDone;
  }
  SInt32 spans[3];
  ThreeSpanSpans(n, spans);
  if (spans[0] == 0) {
    RunningLinesSmooth(x, y, n, spans[1], fitted, nullptr);
    return kSmoothDone;
  }
  /* Nine arrays of n: the chosen spans, their smooth, the cross-validated
     residuals, and each span's smooth and smoothed residuals. */
  SmootherWork own;
  double* area = SmootherWorkArea(work != nullptr ? work : &own, 9 * n);
  if (area == nullptr) return kSmoothNoMemory;
  double* chosen = area;
  double* final = area + size_t(n);
  double* residuals = area + 2 * size_t(n);
  double* smooth[3] = {area + 3 * size_t(n), area + 4 * size_t(n), area + 5 * size_t(n)};
  double* resid[3] = {area + 6 * size_t(n), area + 7 * size_t(n), area + 8 * size_t(n)};
  for (int k = 0; k < 3; ++k) {
    RunningLinesSmooth(x, y, n, spans[k], smooth[k], residuals);
    RunningLinesSmooth(x, residuals, n, spans[1], resid[k], nullptr);
  }
  for (SInt32 i = 0; i < n; ++i) {
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (resid[k][i] < resid[best][i]) best = k;
    chosen[i] = spans[best];
  }
  RunningLinesSmooth(x, chosen, n, spans[1], final, nullptr);
  for (SInt32 i = 0; i < n; ++i) {
    const double s = std::clamp(final[i], double(spans[0]), double(spans[2]));
    const double d = spans[1] - s;
    if (d <= 0) {
      const double g = -d / (spans[2] - spans[1]);
      fitted[i] = g * smooth[2][i] + (1 - g) * smooth[1][i];
    } else {
      const double g = d / (spans[1] - spans[0]);
      fitted[i] = g * smooth[0][i] + (1 - g) * smooth[1][i];
    }
  }
  FreeSmootherWork(&own);
  return kSmoothDone;
}

namespace {

/* The bracketing interval of t, or false when the curve has no value
   there (also when t is an end point: *exact then holds the value). */
bool Bracket(const double* x, const double* y, SInt32 n, double t, SInt32* lo, SInt32* hi, double* exact,
             bool* isExact) {
  *isExact = false;
  if (n < 2) return false;
  if (t == x[0] || t == x[n - 1]) {
    *exact = t == x[0] ? y[0] : y[n - 1];
    *isExact = true;
    return false;
  }
  if (!(t > x[0] && t < x[n - 1])) return false;
  SInt32 a = 0, b = n - 1;
  while (b - a > 1) {
    const SInt32 mid = (b + a) / 2;
    if (t < x[mid])
      b = mid;
    else
      a = mid;
  }
  if (!(x[b] - x[a] > 0)) return false;
  *lo = a;
  *hi = b;
  return true;
}

}  // namespace

double SplineValueAt(const double* x, const double* y, const double* y2, SInt32 n, double t) {
  SInt32 lo = 0, hi = 0;
  double exact = 0;
  bool isExact = false;
  if (!Bracket(x, y, n, t, &lo, &hi, &exact, &isExact)) return isExact ? exact : ReturnMissingExtended();
  const double h = x[hi] - x[lo];
  const double a = (x[hi] - t) / h, b = (t - x[lo]) / h;
  return a * y[lo] + b * y[hi] + (h * h / 6) * ((b * b * b - b) * y2[hi] + (a * a * a - a) * y2[lo]);
}

double LinearValueAt(const double* x, const double* y, SInt32 n, double t) {
  SInt32 lo = 0, hi = 0;
  double exact = 0;
  bool isExact = false;
  if (!Bracket(x, y, n, t, &lo, &hi, &exact, &isExact)) return isExact ? exact : ReturnMissingExtended();
  return y[lo] + (t - x[lo]) * (y[hi] - y[lo]) / (x[hi] - x[lo]);
}

}  // namespace graph_biplot
