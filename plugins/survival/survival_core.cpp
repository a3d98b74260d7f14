/*
** The survival arithmetic on plain arrays. Products of counts are formed in
** floating point so that large cells cannot overflow; a value that has no
** subject behind it (a division by zero) becomes the missing double.
*/
#include "plugins/survival/survival_core.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "foundation/missing_values.h"
#include "probability.h"

namespace survival {

double Missing() { return ReturnMissingExtended(); }

namespace {

// Infinities and NaN both become missing, so the formulas below divide first and test the outcome
// here.
double OrMissing(double x) { return std::isfinite(x) ? x : Missing(); }

/* The largest double the quartile test allows above a level: 1 + 23·2^-52. */
constexpr double kQuartileSlack = 1.000000000000005;

/* What a quartile keeps from the failure that reached it: the time and
   survival before it and the standard error of S at it. */
struct QuartileContext {
  // found marks a quartile whose time is settled. pending marks one whose standard error still
  // waits for the next distinct failure time.
  bool found = false, pending = false;
  double t0 = 0, s0 = 0, seS = 0;
};

/* The standard error of a quartile: that of S over the slope of the curve
   between the failure before the quartile and the next failure (time t,
   survival s). */
double QuantileStdError(const QuartileContext& q, double t, double s) {
  // Time rises and survival falls between the two failures, so both differences are negative and
  // the quotient is positive. A missing seS makes the result missing.
  return OrMissing((q.t0 - t) * q.seS / (s - q.s0));
}

}  // namespace

// Returns 0 when each level falls in one set and at least one is failed; otherwise 506, 507 or
// 508. The sets are filled in every case, so with 508 the decided levels can still be read from
// them.
int32_t SplitCensorWords(const std::vector<CensorWordMatch>& levels, std::vector<bool>* censored,
                         std::vector<bool>* failed) {
  censored->assign(levels.size(), false);
  failed->assign(levels.size(), false);
  bool sawCensored = false, sawFailed = false, undecided = false;
  for (size_t i = 0; i < levels.size(); ++i) {
    const CensorWordMatch m = levels[i];
    // Equal flags mean that the level matched both words or neither; it then enters neither set.
    if (m.censoredWord == m.failedWord) {
      undecided = true;
    } else if (m.censoredWord) {
      (*censored)[i] = true;
      sawCensored = true;
    } else {
      (*failed)[i] = true;
      sawFailed = true;
    }
  }
  // A lack of failed levels outranks undecided ones: one censored and one undecided level give
  // 507, not 508.
  if (!sawFailed) return sawCensored ? 507 : 506;
  return undecided ? 508 : 0;
}

// Here no level is undecided: each lands in exactly one set. With zeroCensored the zero levels are
// censored, without it the nonzero ones are.
void SplitCensorValues(const std::vector<bool>& isZero, bool zeroCensored, std::vector<bool>* censored,
                       std::vector<bool>* failed) {
  censored->assign(isZero.size(), false);
  failed->assign(isZero.size(), false);
  for (size_t i = 0; i < isZero.size(); ++i) {
    const bool c = isZero[i] == zeroCensored;
    (*censored)[i] = c;
    (*failed)[i] = !c;
  }
}

// Returns true when two failures of one cell share a time. Without groupKey the groups are mixed
// within a stratum, which is the order RankTest walks.
bool SortObservations(std::vector<Observation>& obs, bool groupKey) {
  std::sort(obs.begin(), obs.end(), [groupKey](const Observation& a, const Observation& b) {
    if (a.stratum != b.stratum) return a.stratum < b.stratum;
    if (groupKey && a.group != b.group) return a.group < b.group;
    if (a.time != b.time) return a.time < b.time;
    // At equal times failures come first, so a subject censored at that time still counts as at
    // risk for them. The row breaks the remaining ties and makes the order repeatable.
    if (a.censored != b.censored) return a.censored < b.censored;
    return a.row < b.row;
  });
  // Comparing neighbours is enough, because the sort puts failures with the same keys and time
  // side by side.
  for (size_t i = 1; i < obs.size(); ++i) {
    const Observation& a = obs[i - 1];
    const Observation& b = obs[i];
    if (!a.censored && !b.censored && a.time == b.time && a.stratum == b.stratum &&
        (!groupKey || a.group == b.group))
      return true;
  }
  return false;
}

// Adds the leaf cells into their margins. Cell (s + 1) * gi + si is a leaf, and index 0 on either
// axis is a total: with s = 2, the leaf si = 1, gi = 2 is cell 7 and adds to cells 1 and 6. Totals
// accumulate, so they must be zero on entry.
void SumCellCounts(CellCounts* cells, int s, int g) {
  auto add = [](CellCounts& to, const CellCounts& from) {
    to.usable += from.usable;
    to.failures += from.failures;
    to.censored += from.censored;
    to.missing += from.missing;
    to.invalid += from.invalid;
  };
  if (s == 0) {
    for (int i = 1; i <= g; ++i) add(cells[0], cells[i]);
  } else {
    for (int gi = 1; gi <= g; ++gi)
      for (int si = 1; si <= s; ++si) {
        add(cells[si], cells[(s + 1) * gi + si]);
        add(cells[(s + 1) * gi], cells[(s + 1) * gi + si]);
      }
    // The grand total sums the si margins, so this must follow the loops that fill them. When g is
    // 0, cells 1 to s are themselves the leaves.
    for (int si = 1; si <= s; ++si) add(cells[0], cells[si]);
  }
  const int total = (s + 1) * (g + 1);
  for (int i = 1; i < total; ++i)
    if (cells[i].usable > 0) cells[i].percentCensored = cells[i].censored * 100.0 / cells[i].usable;
}

void LifeTableIntervals(double largest, bool widthGiven, int16_t count, double width, int16_t* n, double* w) {
  if (!widthGiven) {
    *n = count;
    *w = largest / count;
    return;
  }
  *w = width;
  // Rounding may fall short of the largest time, and the next line then adds an interval. With
  // largest 10 and width 4, 2.5 rounds to 2, which covers only 8, so 3 intervals result.
  int16_t intervals = static_cast<int16_t>(std::nearbyint(largest / width));
  if (intervals * width < largest) ++intervals;
  *n = intervals;
}

// Needs one cell's run sorted by time with failures before censored rows. Each case gets a value,
// and tied failures share the same survival and standard error. The extremes are only widened,
// never reset, so they can gather over several cells.
void ProductLimitCell(const Observation* run, int32_t count, double* survival, double* se, int32_t* remaining,
                      CurveExtremes* extremes) {
  double n = count;
  double s = 1.0;
  double v = 0.0;
  double sigma = 0.0;
  int32_t left = count;
  int32_t i = 0;
  while (i < count) {
    int32_t d = 1;
    if (!run[i].censored) {
      while (i + d < count && !run[i + d].censored && run[i + d].time == run[i].time) ++d;
      // n is the number at risk just before this time. Four subjects with a failure, a censoring
      // and a failure give 0.75, then 0.75, then 0.75 * (1 - 1/2) = 0.375.
      s *= 1.0 - d / n;
      if (s > 0.0 && s < extremes->smallestSurvival) extremes->smallestSurvival = s;
      if (s < 1.0 && s > extremes->largestSurvivalBelowOne) extremes->largestSurvivalBelowOne = s;
      // When everyone at risk fails, the variance term would divide by zero; survival is then 0
      // and its standard error is set to 0.
      if (d < n) {
        v += d / ((n - d) * n);
        sigma = s * std::sqrt(v);
      } else {
        sigma = 0.0;
      }
    }
    for (int32_t k = 0; k < d; ++k, ++i) {
      --left;
      survival[i] = s;
      if (se) se[i] = sigma;
      if (remaining) remaining[i] = left;
    }
    n -= d;
  }
}

// Fills intervals + 1 rows, so the array must have room for the extra one. The first pass builds
// the curve; the second needs all its survivals to find the median residual times.
void LifeTableCell(const Observation* run, int32_t count, int16_t intervals, double w, LifeTableRow* rows,
                   CurveExtremes* extremes) {
  // The caller's rounding mode is restored at the end, so a return added in between would have to
  // restore it too.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // A tolerance ten decimal places below the leading digit of the range: for a range of 50 it is
  // 1e-9. Upper bounds sit this much lower, so a time on a boundary goes to the later interval
  // despite rounding in the repeated sums.
  const double eps = std::pow(10.0, std::floor(std::log(intervals * w) / std::log(10.0)) - 10.0);
  double n = count;
  double s = 1.0;
  double sigma = 0.0;
  double vs = 0.0;
  double vf = 0.0;
  double upper = -eps;
  int32_t taken = 0;
  // The extra row at j = intervals takes times on the last boundary: with 3 intervals of width 4,
  // a time of 12 lands in row 3.
  for (int j = 0; j <= intervals; ++j) {
    LifeTableRow& r = rows[j];
    upper += w;
    int32_t d = 0, c = 0;
    while (n - d - c > 0 && taken < count && run[taken].time < upper) {
      if (run[taken].censored) ++c; else ++d;
      ++taken;
    }
    // Withdrawn subjects count as half exposed: 10 entering with 2 withdrawn give 9.
    const double eff = n - c / 2.0;
    r.entering = static_cast<int32_t>(n);
    r.withdrawn = c;
    r.failing = d;
    r.effective = eff;
    // Survival and its error are those at the start of the interval; this interval's failures show
    // only in the next row.
    r.survival = s;
    r.seSurvival = sigma;
    if (eff != 0.0) {
      const double q = d / eff;
      const double p = 1.0 - q;
      const double next = p * s;
      // The survival after the extra row is stored in no row, so it must not touch the extremes.
      if (j < intervals) {
        if (next > 0.0 && next < extremes->smallestSurvival) extremes->smallestSurvival = next;
        if (next < 1.0 && next > extremes->largestSurvivalBelowOne) extremes->largestSurvivalBelowOne = next;
      }
      r.q = q;
      r.seQ = OrMissing(std::sqrt(q * p / eff));
      r.hazard = OrMissing(2.0 * q / (w * (1.0 + p)));
      // Without failures q is 0 and this becomes zero times infinity, hence missing.
      r.seHazard = OrMissing(r.hazard * std::sqrt((1.0 - std::pow(r.hazard * w / 2.0, 2)) / (eff * q)));
      r.density = OrMissing(s * q / w);
      // vf still holds only the earlier intervals here, so this line must stay ahead of the update
      // below.
      r.seDensity = OrMissing(r.density * std::sqrt(p / (q * eff) + vf));
      // Only the numerator for now; the second pass divides it by the density of the interval
      // where survival halves.
      r.seMedianResidual = OrMissing(s / (2.0 * std::sqrt(eff)));
      vs += q / (p * eff);
      vf += q / (p * eff);
      sigma = OrMissing(next * std::sqrt(vs));
      if (r.hazard > extremes->largestHazard) extremes->largestHazard = r.hazard;
      if (r.density > extremes->largestDensity) extremes->largestDensity = r.density;
      s = next;
    } else {
      // Reached once nobody is left. This row still shows the last survival, stored above, while
      // later rows get a missing one.
      r.q = r.seQ = r.hazard = r.seHazard = r.density = r.seDensity = r.seMedianResidual = Missing();
      sigma = Missing();
      s = Missing();
    }
    n -= d + c;
  }
  for (int j = 0; j <= intervals; ++j) {
    LifeTableRow& r = rows[j];
    const double half = r.survival / 2.0;
    int k = 1;
    // Finds the interval in which survival drops below half of row j's. Missing survivals fail
    // both comparisons, so a curve that ends too early leaves k past the end.
    if (j < intervals)
      while (k <= intervals && !(rows[k - 1].survival >= half && half > rows[k].survival)) ++k;
    if (j == intervals || k > intervals) {
      r.medianResidual = r.seMedianResidual = Missing();
      continue;
    }
    const double a = rows[k - 1].survival, b = rows[k].survival;
    // With w = 4 and survivals 1, 0.8, 0.4, row 0 seeks 0.5 and stops at k = 2: 4 * (1 + 0.3 /
    // 0.4) = 7.
    r.medianResidual = w * ((k - 1 - j) + (a - half) / (a - b));
    r.seMedianResidual = OrMissing(r.seMedianResidual / rows[k - 1].density);
  }
  std::fesetround(saved);
}

// survival must run parallel to run, as ProductLimitCell leaves it. Without a failure all the
// estimates stay missing.
Quartiles ProductLimitQuartiles(const Observation* run, int32_t count, const double* survival) {
  Quartiles out;
  for (int k = 0; k < 3; ++k) out.time[k] = out.se[k] = Missing();
  out.mean = out.seMean = Missing();
  out.lastCensored = 0;
  int32_t failures = 0;
  for (int32_t i = 0; i < count; ++i) failures += run[i].censored ? 0 : 1;
  if (count == 0 || failures == 0) return out;
  out.lastCensored = run[count - 1].censored;

  // The mean is the area under the step curve from 0 to the last failure; later censored times do
  // not extend it. It is needed before the main loop, which starts from the whole area.
  double mean = 0.0, t0 = 0.0, s0 = 1.0;
  for (int32_t i = 0; i < count; ++i) {
    if (run[i].censored) continue;
    mean += (run[i].time - t0) * s0;
    t0 = run[i].time;
    s0 = survival[i];
  }
  out.mean = mean;

  QuartileContext q[3];
  double n = count, area = mean, w = 0.0, m = 0.0;
  t0 = 0.0;
  s0 = 1.0;
  double lastT = 0.0, lastS = 1.0;
  int32_t i = 0;
  while (i < count) {
    int32_t d = 1;
    if (!run[i].censored) {
      while (i + d < count && !run[i + d].censored && run[i + d].time == run[i].time) ++d;
      const double t = run[i].time;
      const double s = survival[i];
      // area becomes what remains under the curve to the right of t. For failures at 2 and 5 the
      // mean is 3.5 and 1.5 remains at 2, so m = 0.5 * 1.5 * 1.5 = 1.125 and seMean = sqrt(1.125 *
      // 2 / 1) = 1.5.
      area -= (t - t0) * s0;
      double seS = Missing();
      if (d < n) {
        const double a = d / ((n - d) * n);
        m += a * area * area;
        w += a;
        seS = s * std::sqrt(w);
      }
      for (int k = 0; k < 3; ++k) {
        // Tested before the quartile search, so that a failure reaching a quartile does not also
        // serve as its own next failure.
        if (q[k].pending) {
          out.se[k] = QuantileStdError(q[k], t, s);
          q[k].pending = false;
        }
        // k = 0, 1, 2 stand for the levels 0.75, 0.5 and 0.25. The slack lets a survival that
        // rounding left just above a level still reach it.
        if (!q[k].found && s <= kQuartileSlack - (k + 1) * 0.25) {
          out.time[k] = t;
          q[k] = {true, true, t0, s0, seS};
        }
      }
      t0 = t;
      s0 = s;
      lastT = t;
      lastS = s;
    }
    i += d;
    n -= d;
  }
  // No failure followed the one that reached the quartile, so the slope ends at that failure
  // itself.
  for (int k = 0; k < 3; ++k)
    if (q[k].pending) out.se[k] = QuantileStdError(q[k], lastT, lastS);
  if (failures >= 2) out.seMean = std::sqrt(m * failures / (failures - 1.0));
  return out;
}

void LifeTableQuartiles(const LifeTableRow* rows, int16_t n, double w, double time[3], double se[3]) {
  static const double kLevels[3] = {0.75, 0.5, 0.25};
  // j is not reset between quartiles: the levels descend, so each search resumes where the last
  // one stopped, and one interval can hold several quartiles. Row n must exist.
  int j = 0;
  for (int k = 0; k < 3; ++k) {
    const double p = kLevels[k];
    time[k] = se[k] = Missing();
    while (j < n && !(p <= rows[j].survival && rows[j + 1].survival < p)) ++j;
    if (j >= n) continue;
    const double sj = rows[j].survival, sn = rows[j + 1].survival;
    time[k] = w * (j + (sj - p) / (sj - sn));
    se[k] = OrMissing(std::sqrt(p * (1.0 - p) / rows[j].effective) / rows[j].density);
  }
}

std::vector<double> EqualTrendScores(int s) {
  std::vector<double> c(s);
  // Scores are evenly spaced whole numbers that sum to zero: -3, -1, 1, 3 for four, and -1, 0, 1
  // for three.
  for (int i = 0; i < s; ++i) c[i] = (s % 2 == 0) ? (2.0 * i + 1 - s) : (i - (s - 1) / 2.0);
  return c;
}

// Here s counts the groups and g the strata, numbered from 1, with stratum 0 when g is 0. obs must
// be sorted by stratum and then time, without the group key. pairs, when given, is added to, so it
// needs zeroed room for s entries per stratum.
int32_t RankTest(const std::vector<Observation>& obs, int s, int g, RankWeight weight, double rho,
                 const std::vector<double>& scores, ChiSquare* result, ObservedExpected* pairs) {
  const bool trend = !scores.empty();
  // The differences between observed and expected sum to zero over the groups, so the general test
  // drops the last group to keep V invertible. The trend test inverts nothing and keeps all.
  const int k = trend ? s : s - 1;
  std::vector<double> u(k, 0.0), v(size_t(k) * k, 0.0);
  std::vector<double> atRisk(s + 1), fail(s + 1);
  size_t i = 0;
  for (int stratum = (g == 0 ? 0 : 1); stratum <= g; ++stratum) {
    std::fill(atRisk.begin(), atRisk.end(), 0.0);
    const size_t first = i;
    while (i < obs.size() && obs[i].stratum == stratum) atRisk[obs[i++].group] += 1.0;
    double n = double(i - first);
    double tilde = 1.0, hat = 1.0;
    size_t r = first;
    while (r < i) {
      if (obs[r].censored) {
        atRisk[obs[r].group] -= 1.0;
        n -= 1.0;
        ++r;
        continue;
      }
      std::fill(fail.begin(), fail.end(), 0.0);
      double d = 0.0;
      const double t = obs[r].time;
      while (r < i && !obs[r].censored && obs[r].time == t) {
        fail[obs[r].group] += 1.0;
        d += 1.0;
        ++r;
      }
      double wt = 1.0;
      switch (weight) {
        case kLogRank: break;
        case kGehan: wt = n; break;
        case kTaroneWare: wt = std::sqrt(n); break;
        case kPetoPrentice:
          // This weight includes the current failures, whereas hat below is used before its update
          // and so is the survival just before t.
          tilde *= 1.0 - d / (n + 1.0);
          wt = tilde;
          break;
        case kHarringtonFleming:
          wt = std::pow(hat, rho);
          hat *= 1.0 - d / n;
          break;
      }
      const double e = d * wt / n;
      for (int a = 0; a < k; ++a) u[a] += wt * fail[a + 1] - atRisk[a + 1] * e;
      // The test also keeps n - 1 from being zero, since with one subject at risk d equals n.
      if (d < n) {
        const double c = (n - d) * d * wt * wt / ((n - 1.0) * n * n);
        for (int a = 0; a < k; ++a)
          for (int b = 0; b < k; ++b)
            v[size_t(a) * k + b] += c * atRisk[b + 1] * ((a == b ? n : 0.0) - atRisk[a + 1]);
      }
      if (pairs) {
        const int base = (g == 0 ? 0 : stratum - 1) * s;
        for (int a = 1; a <= s; ++a) {
          pairs[base + a - 1].observed += wt * fail[a];
          pairs[base + a - 1].expected += atRisk[a] * e;
        }
      }
      // The failures leave the risk set only now, because the sums above need everyone at risk at
      // t.
      for (int a = 1; a <= s; ++a) atRisk[a] -= fail[a];
      n -= d;
    }
  }
  if (trend) {
    double cu = 0.0, cvc = 0.0;
    for (int a = 0; a < k; ++a) {
      cu += scores[a] * u[a];
      for (int b = 0; b < k; ++b) cvc += scores[a] * v[size_t(a) * k + b] * scores[b];
    }
    result->df = 1;
    result->chiSquare = cu * cu / cvc;
  } else {
    // Gauss-Jordan sweep of V in place leaves -V^-1; U'V^-1U follows.
    for (int p = 0; p < k; ++p) {
      const double piv = v[size_t(p) * k + p];
      // A pivot near zero ends the test with result untouched, though pairs is already filled.
      if (std::fabs(piv) < 1e-10) return 416;
      for (int a = 0; a < k; ++a)
        for (int b = 0; b < k; ++b)
          if (a != p && b != p) v[size_t(a) * k + b] -= v[size_t(a) * k + p] * v[size_t(p) * k + b] / piv;
      // The pivot row and column are scaled only after the other elements have used their old
      // values, and the pivot itself comes last.
      for (int a = 0; a < k; ++a)
        if (a != p) {
          v[size_t(a) * k + p] /= piv;
          v[size_t(p) * k + a] /= piv;
        }
      v[size_t(p) * k + p] = -1.0 / piv;
    }
    double q = 0.0;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b) q -= u[a] * v[size_t(a) * k + b] * u[b];
    result->df = k;
    result->chiSquare = q;
  }
  result->p = OldProbChi(result->df, result->chiSquare, 0);
  return 0;
}

}  // namespace survival
