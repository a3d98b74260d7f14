/*
** The numbers of the distribution-free survival plots: step curves of
** survival, cumulative hazard and log-log values per leaf cell, the
** life table's hazard and density per interval, the failure and censor
** marks that ride on a survival curve, the times of the dot plots, and
** the axis bounds that fit them.
*/
#include <cfenv>
#include <cmath>

#include "foundation/missing_values.h"
#include "plugins/survival/survival_np_display.h"

namespace survival {

namespace {

// A borrowed view of a record's floating-point columns: it owns nothing, so the handle behind
// values must stay valid and in place while it is used. In its default state count is 0 and every
// lookup gives missing.
struct Table {
  const double* values = nullptr;
  Size count = 0;
  SInt16 stride = 0;
  UInt32 set = 0;
  /* Column k of row i, missing when not stored. */
  double At(SInt32 row, int column) const {
    // Stored slots count from 1, and 0 means the column is not in the set. With stride 3, row 2
    // and slot 1 read element 2 * 3 + 1 - 1 = 6.
    const SInt32 slot = NPSurvStoredSlot(column, set);
    const Size at = Size(row) * Size(stride) + Size(slot) - 1;
    return slot == 0 || at >= count ? ReturnMissingExtended() : values[at];
  }
};

Table FloatingTable(const NPSurvResultRecord& r) {
  Table t;
  if (r.header.values == nullptr || *r.header.values == nullptr) return t;
  t.values = reinterpret_cast<const double*>(*r.header.values);
  t.count = GetHandleSize(r.header.values) / Size(sizeof(double));
  t.stride = r.header.columnCount;
  t.set = r.header.columnSet;
  return t;
}

// Zero survival has no finite logarithm, so it becomes missing, not infinity. The log-log form
// below also excludes 1, where the inner logarithm is 0.
double MinusLog(double v) { return std::isfinite(v) && v > 0 ? -std::log(v) : ReturnMissingExtended(); }
double LogMinusLog(double v) {
  return std::isfinite(v) && v > 0 && v < 1 ? std::log(-std::log(v)) : ReturnMissingExtended();
}

}  // namespace

SInt16 NPSurvItemTypeFor(SInt16 type, SInt16 role, bool) {
  switch (role) {
    case kRoleBody:
      if (type >= 1 && type <= 5) return SInt16(type == 1 ? 1 : type == 2 ? 4 : type == 3 ? 7 : type == 4 ? 9 : 12);
      return 0;
    case kRoleRows: {
      static const SInt16 rows[] = {0, 3, 6, 0, 11, 14};
      return type >= 1 && type <= 5 ? rows[type] : SInt16(0);
    }
    case kRoleColumns: {
      static const SInt16 columns[] = {0, 2, 5, 8, 10, 13};
      return type >= 1 && type <= 5 ? columns[type] : SInt16(0);
    }
    // Indexed by type - 6, like the y table below. The two must stay aligned, since entry k of
    // each makes one plot: type 6 pairs x item 15 with y item 19, and types 9 and 10 share the
    // interval midpoints of item 26.
    case kRolePlotX: {
      static const SInt16 x[] = {15, 31, 16, 26, 26, 30, 29, 17, 18};
      return type >= 6 && type <= 14 ? x[type - 6] : SInt16(0);
    }
    case kRolePlotY: {
      static const SInt16 y[] = {19, 22, 23, 24, 25, 28, 27, 20, 21};
      return type >= 6 && type <= 14 ? y[type - 6] : SInt16(0);
    }
    case kRoleSaved: return type >= 15 && type <= kNPDisplayTypes ? SInt16(type + 36) : SInt16(0);
    default: return 0;
  }
}

// The product of graphs and perGraph is always G * S after both are raised to at least 1. With G =
// 3 and S = 2, grouping 1 gives one graph of six curves, and other values give three graphs of
// two.
void NPSurvCurveLayout(SInt32 grouping, SInt32 G, SInt32 S, SInt32* graphs, SInt32* perGraph) {
  G = std::max<SInt32>(G, 1), S = std::max<SInt32>(S, 1);
  if (grouping == 1) *graphs = 1, *perGraph = G * S;
  else if (grouping == 2) *graphs = G, *perGraph = S;
  else if (S < 2) *graphs = 1, *perGraph = G;
  else *graphs = G, *perGraph = S;
}

SInt32 NPSurvDotGraphCount(SInt32 grouping, SInt32 G, SInt32 S) {
  G = std::max<SInt32>(G, 1);
  if (grouping == 1) return 1;
  if (grouping == 2) return G;
  return S < 2 ? 1 : G;
}

// Widens the bounds in place to multiples of a round step; non-finite bounds or an empty range
// leave them unchanged. On a linear axis only the top moves: 0 to 95 gets a margin of 0.95, p = 10
// and step 10, so the top becomes 100.
void NiceAxisBounds(bool logAxis, double bounds[2]) {
  const double lo = bounds[0], hi = bounds[1];
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double m = !logAxis ? hi / 100 : hi == lo ? std::fabs(hi) / 50 : (hi - lo) / 50;
  const double L = logAxis ? lo - m : lo, H = hi + m;
  const double range = H - L;
  if (range > 0 && std::isfinite(range)) {
    const double p = std::pow(10.0, std::floor(std::log10(range)));
    double s = 0.1;
    // The first step that cuts the range into more than 5 and at most 10 parts wins, so order
    // matters: 0.25 is reached only when 0.2 would give more than 10 parts, as for a range of 2.2
    // * p.
    for (const double step : {1.0, 0.5, 0.2, 0.25, 0.1}) {
      const double ratio = range / (p * step);
      if (ratio > 5 && ratio <= 10) {
        s = step;
        break;
      }
    }
    const double u = s * p;
    double top = std::floor(H / u) * u;
    if (top < H) top += u;
    bounds[1] = top;
    if (logAxis) bounds[0] = std::floor(L / u) * u;
  }
  std::fesetround(mode);
}

// A tolerance ten decades below the leading digit of n * x: 5 intervals of width 100 give 500,
// hence 1e-8. A zero product has no finite logarithm and yields 0.
double NPSurvTimeTolerance(double n, double x) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double e = std::log10(n * x);
  std::fesetround(mode);
  if (!std::isfinite(e)) return 0;
  return std::pow(10.0, std::floor(e) - 10);
}

// Fills out with one coordinate series of a plot item. The x and y series come from separate
// calls, so paired types must emit the same number of points. After a false return, out may hold a
// partial series and must not be used.
bool NPSurvPlotValues(Handle record, const NPSurvSettings& settings, SInt16 type, SInt32 number,
                      std::vector<double>& out) {
  out.clear();
  if (record == nullptr || *record == nullptr) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (r.header.rows == nullptr || *r.header.rows == nullptr) return false;
  const bool lifeTable = settings.estimator == kLifeTable;
  const Table f = FloatingTable(r);
  const double w = r.width;
  const SInt32 N = r.N;
  const double missing = ReturnMissingExtended();

  /* Interval positions of the life table, the same for every cell. */
  if (lifeTable && (type == 15 || type == 16 || type == 26 || type == 31)) {
    if (N < 0 || !(w > 0)) return false;
    // Every interval end appears twice to draw the vertical drop. N = 2 and w = 10 give 0, 10, 10,
    // 20, 20, matching the 2N + 1 survival values of type 19.
    if (type == 15) {
      out.push_back(0);
      for (SInt32 i = 1; i <= N; ++i) out.push_back(w * i), out.push_back(w * i);
    } else {
      for (SInt32 i = 1; i <= N + 1; ++i) {
        const double start = (i - 1) * w;
        out.push_back(type == 16 ? std::log(start) : type == 26 ? (i - 0.5) * w : start);
      }
    }
    return true;
  }
  // Interval midpoints and the columns behind types 24 and 25 exist only for the life table.
  if (type == 26 || ((type == 24 || type == 25) && !lifeTable)) return false;

  SInt32 cell = 0, first = 0;
  if (!NPSurvCellOfItem(record, number, &cell, &first)) return false;
  const SInt32 usable = CellsOf(record)[cell].usable;
  const Size rowCount = GetHandleSize(r.header.rows) / Size(sizeof(SurvivalRowRecord));
  // Checked before any row is read, because the loops below index the raw block directly.
  if (usable < 0 || Size(first) + Size(usable) > rowCount) return false;
  const SurvivalRowRecord* obs = reinterpret_cast<const SurvivalRowRecord*>(*r.header.rows);
  const bool lastCensored = usable > 0 && obs[first + usable - 1].censored != 0;
  // Each cell owns N + 1 consecutive interval rows: with N = 4, item 2 starts at row 5.
  const SInt32 intervalRow = (number - 1) * (N + 1);

  // Types 20 and 21 are left out because they mark single observations, and so need the loop over
  // rows below.
  if (lifeTable && type >= 19 && type <= 25 && type != 20 && type != 21) {
    if (f.values == nullptr) return false;
    const int column = type == 24 ? 14 : type == 25 ? 16 : 11;
    if (NPSurvStoredSlot(column, f.set) == 0) return false;
    for (SInt32 i = 0; i <= N; ++i) {
      const double v = f.At(intervalRow + i, column);
      switch (type) {
        case 19:
          // Each level is held across its interval, so it is written twice, except the last, which
          // has no following step.
          out.push_back(v);
          if (i < N) out.push_back(v);
          break;
        case 22: out.push_back(MinusLog(v)); break;
        case 23: out.push_back(LogMinusLog(v)); break;
        default: out.push_back(v); break;
      }
    }
    return !out.empty();
  }

  // A series takes either failures or censored rows, never both. Types 17 and 20 use the same
  // filter, as do 18 and 21, which keeps their points paired.
  const bool takeCensored = type == 18 || type == 21;
  if (type == 15) out.push_back(0);
  if (type == 19) out.push_back(1);
  /* Life-table marks sit on the step of the interval that holds them. */
  SInt32 interval = 1;
  double intervalSurvival = 1.0, tolerance = 0;
  bool toleranceKnown = false;
  double last = 1.0;
  for (SInt32 i = 0; i < usable; ++i) {
    const SurvivalRowRecord o = obs[first + i];
    if ((o.censored != 0) != takeCensored) continue;
    /* The record is packed: its time is read by value. */
    const double time = o.time;
    const bool needsSurvival = type >= 19 && type <= 23;
    double v = missing;
    if (needsSurvival) {
      if (lifeTable) {
        if (!toleranceKnown) tolerance = NPSurvTimeTolerance(N, w), toleranceKnown = true;
        // The interval only moves forward, so rows must be in ascending time within the cell. A
        // time on a boundary belongs to the later interval: w = 10 and time 20 end at interval 3,
        // row offset 2. The tolerance keeps rounding in w * interval from holding such a time
        // back.
        while (interval <= N && w * interval - tolerance <= o.time) {
          ++interval;
          intervalSurvival = f.At(intervalRow + interval - 1, 11);
        }
        v = intervalSurvival;
      } else {
        if (f.values == nullptr || NPSurvStoredSlot(4, f.set) == 0) return false;
        v = f.At(first + i, 4);
      }
    }
    switch (type) {
      case 15: out.push_back(time), out.push_back(time); break;
      case 16: out.push_back(time > 0 ? std::log(time) : missing); break;
      case 17:
      case 18:
      case 31: out.push_back(time); break;
      // Old level, then new level at the same time. Failures at 5 and 8 with survival 0.8 and 0.6
      // give x 0, 5, 5, 8, 8 and y 1, 1, 0.8, 0.8, 0.6.
      case 19: out.push_back(last), out.push_back(v), last = v; break;
      case 20:
      case 21: out.push_back(v); break;
      case 22: out.push_back(MinusLog(v)); break;
      case 23: out.push_back(LogMinusLog(v)); break;
      default: return false;
    }
  }
  // A censored last row extends the curve flat to its time, adding one point to both x and y. The
  // unary plus makes a value, so no reference binds to the packed field.
  if (lastCensored && type == 15) out.push_back(+obs[first + usable - 1].time);
  if (lastCensored && type == 19) out.push_back(last);
  return !out.empty();
}

// Finds the run of rows behind one dot graph. If all strata share a graph, or there is only one,
// the run is the whole of cell 0.
bool NPSurvDotRange(Handle record, SInt32 grouping, SInt32 number, SInt32* first, SInt32* count, bool* allStrata) {
  *first = 0, *count = 0, *allStrata = false;
  if (record == nullptr || *record == nullptr) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  *allStrata = (grouping == 0 && r.G >= 2 && r.S < 2) || (grouping == 1 && r.G > 1);
  if (!*allStrata && r.G > 1) {
    if (number < 1 || number > r.G) return false;
    // With S >= 2 the cells summed here lie S + 1 apart, so for S = 2 they are cells 3, 6 and so
    // on. The usable counts of the earlier ones add up to the first row: counts 10 and 7 put
    // number 2 at row 10 with 7 rows.
    const SInt32 factor = r.S >= 2 ? r.S + 1 : 1;
    for (SInt32 g = 1; g < number; ++g) *first += CellsOf(record)[g * factor].usable;
    *count = CellsOf(record)[number * factor].usable;
    return true;
  }
  *count = CellsOf(record)[0].usable;
  return true;
}

// Returns a test as its bit position plus 1, or 0 for none. For the details display, number picks
// the nth set bit: bits 2 and 4 with number 2 give 5. Other displays get a test only when exactly
// one bit is set.
SInt16 NPSurvSelectedTest(SInt16 displayType, SInt32 number, UInt8 tests) {
  SInt32 seen = 0;
  SInt16 only = 0;
  for (int bit = 0; bit <= 4; ++bit) {
    if (!(tests & (1u << bit))) continue;
    ++seen;
    if (displayType == kNPTestDetails && seen == number) return SInt16(bit + 1);
    only = SInt16(bit + 1);
  }
  return displayType != kNPTestDetails && seen == 1 ? only : SInt16(0);
}

// A level of 0 means the item is not tied to that factor. With both factors in use the group runs
// fastest: S = 3 and number 5 give stratum 4 / 3 + 1 = 2 and group 4 % 3 + 1 = 2.
void NPSurvItemLevels(SInt16 type, SInt32 number, SInt32 grouping, SInt32 G, SInt32 S, SInt32* stratum,
                      SInt32* group) {
  *stratum = 0, *group = 0;
  if (G < 2 && S < 2) return;
  if (type == 11 || type == 12) {
    /* A dot graph stands for a stratum when the strata are not all shown
       in one graph. */
    const bool allStrata = (grouping == 0 && G >= 2 && S < 2) || (grouping == 1 && G > 1);
    if (!allStrata && G > 1) *stratum = number;
    return;
  }
  if (S < 2) *stratum = number;
  else if (G < 2) *group = number;
  else *stratum = (number - 1) / S + 1, *group = (number - 1) % S + 1;
}

}  // namespace survival
