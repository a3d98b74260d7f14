/*
** The fill routine of the individuals and subgroup displays: the contents
** of their result variables, written from the chart result
** (IndividualsResults or SubgroupResults) and the settings. Each filler
** replaces its variable's data whole or clears it; a failure (no result,
** a chart that was not computed, an array that is missing or too short,
** no memory) leaves the variable empty and the next variable is filled all
** the same.
**
** Both families show the same kinds of variables under different item
** types, so the fill entry first tells which kind an item type is (and of
** which chart or line), and one set of fillers serves both. Chart 1 is the
** individuals or X-bar chart, chart 2 the moving-range or range chart,
** chart 3 the standard-deviation chart; only chart 1 carries tests.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "plugins/qc/qc_display.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"

namespace qc {

namespace {

// Tests are numbered from 1 to this value. FillTestDefinitions walks that range, and
// FormatViolationCodes gets it as its limit when a point's flag byte is turned into text.
constexpr SInt16 kVariableTests = 8;
/* Bytes of the leading summary fields of the two records. */
constexpr SInt32 kIndividualsSummaryBytes = 48;
// FillSummary packs the fields without gaps: six doubles, a 2-byte count and two 4-byte counts
// give 48 + 2 + 4 + 4 = 58. The individuals' record has five doubles and two 4-byte counts, 40 + 4
// + 4 = 48. Change these sizes together with the copies there.
constexpr SInt32 kSubgroupSummaryBytes = 58;

// Positions in the kCusumTexts list. This and the next one are passed as the first and last of a
// range, so the two names must stay adjacent and in this order.
constexpr SInt16 kCusumUpperName = 2;
constexpr SInt16 kCusumLowerName = 3;
// The two marks come from the same list as the names but are fetched singly, one text shared by
// all markers of a side.
constexpr SInt16 kUpperSignalMark = 5;
constexpr SInt16 kLowerSignalMark = 6;
// Entries 1 to 6 name the indices and 7 to 10 the percentages. FillCapabilityTable must write its
// rows in the same order.
constexpr SInt16 kCapabilityRowNames = 17013;

/* What an item type of either family holds. */
enum class Kind {
  kNone,
  kPlot,
  kLine,
  kChartTable,
  kPointLabels,
  kLevelNames,
  kTableHeads,
  kCusumSeries,
  kCusumNames,
  kCusumTable,
  kSummary,
  kSummaryNames,
  kTestDefinitions,
  kMarkers,
  kCusumMarkers,
  kCapability,
  kCapabilityNames,
};

/* Which labels a point-label item gives. */
enum class Labels { kChartTable, kCusumTable, kAllPoints };

// One row of the item-type tables below. Fields that a kind does not use hold 0 or kAllPoints, and
// the dispatch reads just the ones its kind needs.
struct ItemKind {
  Kind kind;
  // Chart 0 marks an item that belongs to no single chart. FillTableHeads relies on this: the
  // cusum heads carry chart 0 and so never gain the tests column.
  SInt16 chart;     /* 1-3 for plots, lines, tables and heads */
  SInt16 line;      /* 1 centre, 2 upper, 3 lower */
  Labels labels;
  SInt16 headsList; /* STR# of a table's column heads */
  SInt16 heads;     /* their count without the test column */
};

// Maps an individuals item type to its kind. Lines come in threes, so a subtraction gives the line
// number: types 2, 3, 4 become 1, 2, 3 (centre, upper, lower), and so do 9, 10, 11 for chart 2.
ItemKind IndividualsKind(SInt16 t) {
  switch (t) {
    case 1: return {Kind::kPlot, 1, 0, Labels::kAllPoints, 0, 0};
    case 8: return {Kind::kPlot, 2, 0, Labels::kAllPoints, 0, 0};
    case 2: case 3: case 4: return {Kind::kLine, 1, SInt16(t - 1), Labels::kAllPoints, 0, 0};
    case 9: case 10: case 11: return {Kind::kLine, 2, SInt16(t - 8), Labels::kAllPoints, 0, 0};
    case 5: return {Kind::kChartTable, 1, 0, Labels::kAllPoints, 0, 0};
    case 12: return {Kind::kChartTable, 2, 0, Labels::kAllPoints, 0, 0};
    case 6: return {Kind::kPointLabels, 1, 0, Labels::kChartTable, 0, 0};
    case 17: return {Kind::kPointLabels, 1, 0, Labels::kCusumTable, 0, 0};
    case 19: return {Kind::kPointLabels, 1, 0, Labels::kAllPoints, 0, 0};
    case 7: return {Kind::kTableHeads, 1, 0, Labels::kAllPoints, 17209, 4};
    case 13: return {Kind::kTableHeads, 2, 0, Labels::kAllPoints, 17210, 4};
    case 18: return {Kind::kTableHeads, 0, 0, Labels::kAllPoints, 17212, 4};
    case 14: return {Kind::kCusumSeries, 0, 0, Labels::kAllPoints, 0, 0};
    case 15: return {Kind::kCusumNames, 0, 0, Labels::kAllPoints, 0, 0};
    case 16: return {Kind::kCusumTable, 0, 0, Labels::kAllPoints, 0, 0};
    case 20: return {Kind::kSummary, 0, 0, Labels::kAllPoints, 0, 0};
    // The heads list and count are reused here for the row names of the summary: seven names for
    // the five doubles and two counts that FillSummary writes.
    case 21: return {Kind::kSummaryNames, 0, 0, Labels::kAllPoints, 17208, 7};
    case 22: return {Kind::kTestDefinitions, 0, 0, Labels::kAllPoints, 0, 0};
    case 23: return {Kind::kMarkers, 1, 0, Labels::kAllPoints, 0, 0};
    case 24: return {Kind::kCusumMarkers, 0, 0, Labels::kAllPoints, 0, 0};
    case 25: return {Kind::kCapability, 0, 0, Labels::kAllPoints, 0, 0};
    case 26: return {Kind::kCapabilityNames, 0, 0, Labels::kAllPoints, 0, 0};
    default: return {Kind::kNone, 0, 0, Labels::kAllPoints, 0, 0};
  }
}

// The same for the subgroup family. The numbers are not shared between families: type 14 is the
// chart 3 plot here but the cusum series for individuals, so a type means nothing without its
// family.
ItemKind SubgroupKind(SInt16 t) {
  switch (t) {
    case 1: return {Kind::kPlot, 1, 0, Labels::kAllPoints, 0, 0};
    case 8: return {Kind::kPlot, 2, 0, Labels::kAllPoints, 0, 0};
    case 14: return {Kind::kPlot, 3, 0, Labels::kAllPoints, 0, 0};
    case 2: case 3: case 4: return {Kind::kLine, 1, SInt16(t - 1), Labels::kAllPoints, 0, 0};
    case 9: case 10: case 11: return {Kind::kLine, 2, SInt16(t - 8), Labels::kAllPoints, 0, 0};
    case 15: case 16: case 17: return {Kind::kLine, 3, SInt16(t - 14), Labels::kAllPoints, 0, 0};
    case 5: return {Kind::kChartTable, 1, 0, Labels::kAllPoints, 0, 0};
    case 12: return {Kind::kChartTable, 2, 0, Labels::kAllPoints, 0, 0};
    case 18: return {Kind::kChartTable, 3, 0, Labels::kAllPoints, 0, 0};
    case 6: return {Kind::kPointLabels, 1, 0, Labels::kChartTable, 0, 0};
    case 23: return {Kind::kPointLabels, 1, 0, Labels::kCusumTable, 0, 0};
    case 25: return {Kind::kLevelNames, 0, 0, Labels::kAllPoints, 0, 0};
    // Subgroup tables have five heads where individuals have four, because each row starts with
    // the subgroup's count.
    case 7: return {Kind::kTableHeads, 1, 0, Labels::kAllPoints, 17109, 5};
    case 13: return {Kind::kTableHeads, 2, 0, Labels::kAllPoints, 17110, 5};
    case 19: return {Kind::kTableHeads, 3, 0, Labels::kAllPoints, 17111, 5};
    case 24: return {Kind::kTableHeads, 0, 0, Labels::kAllPoints, 17113, 5};
    case 20: return {Kind::kCusumSeries, 0, 0, Labels::kAllPoints, 0, 0};
    case 21: return {Kind::kCusumNames, 0, 0, Labels::kAllPoints, 0, 0};
    case 22: return {Kind::kCusumTable, 0, 0, Labels::kAllPoints, 0, 0};
    case 26: return {Kind::kSummary, 0, 0, Labels::kAllPoints, 0, 0};
    // Nine names, matching the six doubles and three counts of the subgroup summary.
    case 27: return {Kind::kSummaryNames, 0, 0, Labels::kAllPoints, 17108, 9};
    case 28: return {Kind::kTestDefinitions, 0, 0, Labels::kAllPoints, 0, 0};
    case 29: return {Kind::kMarkers, 1, 0, Labels::kAllPoints, 0, 0};
    case 30: return {Kind::kCusumMarkers, 0, 0, Labels::kAllPoints, 0, 0};
    case 31: return {Kind::kCapability, 0, 0, Labels::kAllPoints, 0, 0};
    case 32: return {Kind::kCapabilityNames, 0, 0, Labels::kAllPoints, 0, 0};
    default: return {Kind::kNone, 0, 0, Labels::kAllPoints, 0, 0};
  }
}


/* The result as the fillers read it: one shape for both families. Every
   array pointer is nil when the array is missing or shorter than the
   count, so no filler reads past what the record holds. The pointers are
   taken again after any allocation, as handles may move. */
struct ResultView {
  // Tells which of the two point arrays applies; the other one stays nil.
  bool subgroups;
  // Number of points or subgroups, never negative, since ViewResult raises a negative count to 0.
  SInt32 n;
  const IndividualPoint* individuals;
  const SubgroupStats* stats;
  // Indexed by chart number less one. The entries point into the result record itself, so a
  // non-nil entry says nothing about success; the chart's own status must still be looked at.
  // Individuals have no third chart, and its entry is nil.
  const ChartLimits* charts[3];
  const UInt8* flags;
  SInt16 testStatus;
  SInt16 cusumStatus;
  const CusumPoint* cusum;
  SInt16 capabilityStatus;
  const CapabilityIndices* capability;

  // Value and SubgroupLevel index these arrays without a check, so a filler has to ask this before
  // it reads a point.
  bool HasPoints() const { return subgroups ? stats != nullptr : individuals != nullptr; }
  /* The plotted statistic of a chart at point i. */
  double Value(SInt16 chart, SInt32 i) const {
    // A chart number other than 1 or 2 gives the standard deviation here, and for individuals
    // anything but 1 gives the moving range. The caller must pass a chart the family has.
    if (subgroups) return chart == 1 ? stats[i].mean : chart == 2 ? stats[i].range : stats[i].sd;
    return chart == 1 ? individuals[i].value : individuals[i].movingRange;
  }
};

// What every filler needs for one variable. It keeps handles, not pointers into them, so it stays
// usable across allocations, and ViewResult can derive fresh pointers from it at any time.
struct FillFrame {
  ChartFamily family;
  ObjectID variable;
  Handle results;  /* nil: no result */
  Handle settings; /* nil: none */
  VarUsage usage;
};

/* The label variable's level of subgroup i (0-based). */
SInt32 SubgroupLevel(const ResultView& v, SInt32 i) { return v.stats[i].level > 0 ? v.stats[i].level : i + 1; }

// Builds a view from the frame's result. False means that there is no record at all; true still
// allows nil arrays and failed parts, so each filler goes on to check the statuses and arrays it
// uses.
bool ViewResult(const FillFrame& f, ResultView* v) {
  *v = ResultView{};
  if (f.family == kChartSubgroup) {
    const SubgroupResults* r = SubgroupsOf(f.results);
    if (r == nullptr) return false;
    v->subgroups = true;
    v->n = std::max<SInt32>(r->subgroupCount, 0);
    // ArrayOf is asked for the clamped count, so an array that passes covers every index below n.
    v->stats = ArrayOf<SubgroupStats>(r->subgroups, v->n);
    v->charts[0] = &r->meanLimits;
    v->charts[1] = &r->rangeLimits;
    v->charts[2] = &r->sdLimits;
    v->flags = ArrayOf<UInt8>(r->testFlags, v->n);
    v->testStatus = r->testStatus;
    v->cusumStatus = r->cusumStatus;
    v->cusum = ArrayOf<CusumPoint>(r->cusum, v->n);
    v->capabilityStatus = r->capabilityStatus;
    v->capability = &r->capability;
    return true;
  }
  const IndividualsResults* r = IndividualsOf(f.results);
  if (r == nullptr) return false;
  v->n = std::max<SInt32>(r->pointCount, 0);
  v->individuals = ArrayOf<IndividualPoint>(r->points, v->n);
  v->charts[0] = &r->individualsLimits;
  v->charts[1] = &r->rangeLimits;
  v->charts[2] = nullptr;
  v->flags = ArrayOf<UInt8>(r->testFlags, v->n);
  v->testStatus = r->testStatus;
  v->cusumStatus = r->cusumStatus;
  v->cusum = ArrayOf<CusumPoint>(r->cusum, v->n);
  v->capabilityStatus = r->capabilityStatus;
  v->capability = &r->capability;
  return true;
}

// Any line number other than 1 or 2 gives the lower line.
const ChartLine& LineOf(const ChartLimits& c, SInt16 line) {
  return line == 1 ? c.centre : line == 2 ? c.upper : c.lower;
}

/* A line's value at point i (0-based); missing when it has none there. */


const QCCommonSettings* CommonOfFrame(const FillFrame& f) { return CommonOf(f.settings); }
const QCVariableSettings* VariablesOfFrame(const FillFrame& f) { return VariableOf(f.settings); }

bool TestsOn(const FillFrame& f) {
  const QCCommonSettings* s = CommonOfFrame(f);
  return s != nullptr && TestsAreOn(*s);
}

// True when the chart 1 table and its labels are to list failing points alone. It needs the tests
// to be on as well, so a filtered chart 1 table always has the tests column.
bool LabelFailures(const FillFrame& f) {
  const QCCommonSettings* s = CommonOfFrame(f);
  return s != nullptr && TestsAreOn(*s) && s->tests.labelFailures != 0;
}

// The cusum counterpart of LabelFailures. It does not depend on the tests being on.
bool LabelSignals(const FillFrame& f) {
  const QCVariableSettings* s = VariablesOfFrame(f);
  return s != nullptr && s->cusumSettings.labelSignals != 0;
}

void Clear(const FillFrame& f) { ClearAGVariable(f.variable); }

/* A series of doubles, one per point (or `series` per point, series
   first): shaped, filled by `valueOf` (series index, point), replaced. */
template <class ValueOf>
void ReplaceSeries(const FillFrame& f, SInt32 n, SInt32 series, ValueOf valueOf) {
  // The allocation comes before the view on purpose: it may move handles, and pointers taken
  // earlier would then be stale.
  Handle data = NewSeriesData(f.variable, n, series);
  if (data == nullptr) return;
  ResultView v{};
  if (!ViewResult(f, &v)) {
    DisposeHandle(data);
    Clear(f);
    return;
  }
  double* out = reinterpret_cast<double*>(*data);
  // Series lie one after the other, not interleaved. With n = 5, point 2 of series 1 goes to index
  // 1 * 5 + 2 = 7. valueOf must not allocate, as the view and out stay in use throughout the loop.
  for (SInt32 s = 0; s < series; ++s)
    for (SInt32 i = 0; i < n; ++i) out[Size(s) * n + i] = valueOf(v, s, i);
  ReplaceVariableData(f.variable, data, 0);
}

/* ---- The fillers ---- */

void FillPlotValues(const FillFrame& f, SInt16 chart) {
  ResultView v{};
  // A result with no points passes and gives an empty series, while points that are counted but
  // not available clear the variable. The status of the chart's limits is not consulted.
  if (!ViewResult(f, &v) || (v.n > 0 && !v.HasPoints())) {
    Clear(f);
    return;
  }
  ReplaceSeries(f, v.n, 1, [chart](const ResultView& w, SInt32, SInt32 i) { return w.Value(chart, i); });
}

// Writes a limit line that varies from point to point. A constant line has no series here, so its
// variable is cleared, as it is when the chart's status is not 0.
void FillLimitLine(const FillFrame& f, SInt16 chart, SInt16 line) {
  ResultView v{};
  if (!ViewResult(f, &v) || v.charts[chart - 1] == nullptr) {
    Clear(f);
    return;
  }
  const ChartLimits& c = *v.charts[chart - 1];
  const ChartLine& l = LineOf(c, line);
  if (c.status != 0 || l.constant || ArrayOf<double>(l.perPoint, v.n) == nullptr) {
    Clear(f);
    return;
  }
  // The lambda captures the chart and line numbers and looks the line up again in the fresh view.
  // Capturing c or l would keep references into a record that the allocation may have moved.
  ReplaceSeries(f, v.n, 1, [chart, line](const ResultView& w, SInt32, SInt32 i) {
    return LineAt(LineOf(*w.charts[chart - 1], line), i, w.n);
  });
}

/* Rows of a table, kept by `keep` (point) and written by `write` (row
   start, point); shrunk to the rows kept. An empty filtered table is
   cleared. */
template <class Keep, class Write>
void ReplaceTable(const FillFrame& f, SInt32 n, SInt32 columns, bool filter, Keep keep, Write write) {
  // Room for all n rows of 8-byte doubles, since the number kept is not known yet. With n = 0 one
  // row is still reserved, and it is cut off again below.
  Handle data = NiceNewHandle(Size(std::max<SInt32>(n, 1)) * columns * 8);
  if (data == nullptr) {
    Clear(f);
    return;
  }
  ResultView v{};
  if (!ViewResult(f, &v)) {
    DisposeHandle(data);
    Clear(f);
    return;
  }
  double* out = reinterpret_cast<double*>(*data);
  SInt32 rows = 0;
  for (SInt32 i = 0; i < n; ++i) {
    // Without a filter, keep is never called, so callers may pass one that reads flags which are
    // nil in that case.
    if (filter && !keep(v, i)) continue;
    // Kept rows are packed from the start, while i stays the point's own index. If points 1 and 3
    // are kept in a table of 6 columns, their rows start at 0 and 6 and the data shrinks to 2 * 6
    // * 8 = 96 bytes.
    write(v, out + Size(rows) * columns, i);
    ++rows;
  }
  // Only a filtered table is cleared when empty; an unfiltered one with no points goes on as a
  // table of zero rows.
  if (filter && rows == 0) {
    DisposeHandle(data);
    Clear(f);
    return;
  }
  SetHandleSize(data, Size(rows) * columns * 8);
  ReplaceVariableData(f.variable, data, 0);
  // The row and column counts are set after the data is in place and must describe exactly the
  // size just given to it.
  Adjust2DAGVarDimensions(f.variable, rows, columns);
}

// Writes one row per point: the subgroup count where there is one, the plotted value, centre,
// upper and lower limits, and on chart 1 with tests on a tests column.
void FillChartTable(const FillFrame& f, SInt16 chart) {
  ResultView v{};
  if (!ViewResult(f, &v) || !v.HasPoints() || v.charts[chart - 1] == nullptr || v.charts[chart - 1]->status != 0) {
    Clear(f);
    return;
  }
  const bool tests = chart == 1 && TestsOn(f);
  const bool filter = chart == 1 && LabelFailures(f);
  // The keep function reads the flags unchecked, so filtering is allowed only when the tests
  // succeeded and the flags are there. Unfiltered, a lack of flags just puts 0 in the tests
  // column.
  if (filter && (v.testStatus != 0 || v.flags == nullptr)) {
    Clear(f);
    return;
  }
  const SInt32 lead = v.subgroups ? 1 : 0;
  // A subgroup chart 1 table with tests has 1 + 4 + 1 = 6 columns, an individuals one 0 + 4 + 1 =
  // 5. FillTableHeads must reach the same totals.
  const SInt32 columns = lead + 4 + (tests ? 1 : 0);
  // Running number of the failing points, kept across rows by reference. It relies on ReplaceTable
  // writing each row once and in point order.
  SInt32 flagged = 0;
  ReplaceTable(
      f, v.n, columns, filter, [](const ResultView& w, SInt32 i) { return w.flags[i] != 0; },
      [&](const ResultView& w, double* row, SInt32 i) {
        // The limits are taken from the view passed in, not from v, whose pointers date from
        // before the table was allocated.
        const ChartLimits& c = *w.charts[chart - 1];
        if (lead != 0) row[0] = double(w.stats[i].count);
        row[lead] = w.Value(chart, i);
        row[lead + 1] = LineAt(c.centre, i, w.n);
        row[lead + 2] = LineAt(c.upper, i, w.n);
        row[lead + 3] = LineAt(c.lower, i, w.n);
        if (tests) {
          const bool failed = w.testStatus == 0 && w.flags != nullptr && w.flags[i] != 0;
          // Failing points are numbered 1, 2, 3 and the others get 0: flags of 0, 4, 0, 1 give 0,
          // 1, 0, 2 in this column.
          row[lead + 4] = failed ? double(++flagged) : 0.0;
        }
      });
}

/* The label of point i (0-based): its level of the label variable (the
   individual's row level, or the subgroup's own), else its number. */
void PointLabel(const ResultView& v, ObjectID label, SInt32 i, Str255 text) {
  // A length byte of 0 makes the text an empty Pascal string before anything else is tried.
  text[0] = 0;
  if (label == 0) {
    NumToString(i + 1, text);
    return;
  }
  // A subgroup without a recorded level falls back on its position, so subgroup index 2 uses level
  // 3. The view must have points here.
  const SInt32 level = v.subgroups ? SubgroupLevel(v, i) : SInt32(v.individuals[i].labelLevel);
  ReturnLevelName(label, 1, level, text);
}

/* The names of the subgroups' levels, one per point: every level of the
   label variable, or in a cell of a split only the levels its rows hold. */
void FillSubgroupLevelNames(const FillFrame& f, ObjectID label) {
  ResultView v{};
  // The order of the tests matters: the scan reads v.stats only once the view and its points are
  // known to exist.
  const bool someLevels = ViewResult(f, &v) && v.HasPoints() &&
                          std::any_of(v.stats, v.stats + v.n, [](const SubgroupStats& g) { return g.level > 0; });
  // With no subgroup carrying a level of its own, the names are those of the label variable itself
  // and the result is not needed.
  if (!someLevels) {
    FillHeaderWithLevelNames(f.variable, label, nullptr, kHeaderNoExtra);
    return;
  }
  ReplaceStrings(f.variable, v.n, [&](SInt32 i, Str255 text) {
    // The view is taken again for every string, because storing the previous one may have moved
    // the result.
    ResultView w{};
    if (!ViewResult(f, &w) || !w.HasPoints()) return false;
    PointLabel(w, label, i, text);
    return true;
  });
}

/* The labels of the points a filter keeps; cleared when none is kept. */
template <class Keep>
void ReplaceKeptLabels(const FillFrame& f, const ResultView& v, ObjectID label, Keep keep) {
  // The kept indices are copied out first, as v can only be relied on until strings are stored.
  // With points 1 and 4 kept, string 0 labels point 1 and string 1 labels point 4.
  std::vector<SInt32> kept;
  for (SInt32 i = 0; i < v.n; ++i)
    if (keep(v, i)) kept.push_back(i);
  if (kept.empty()) {
    Clear(f);
    return;
  }
  ReplaceStrings(f.variable, SInt32(kept.size()), [&](SInt32 k, Str255 text) {
    ResultView w{};
    if (!ViewResult(f, &w) || !w.HasPoints()) return false;
    PointLabel(w, label, kept[size_t(k)], text);
    return true;
  });
}

// Labels the points 1 to n when there is no label variable; no points clears the variable.
void FillNumbers(const FillFrame& f, SInt32 n) {
  if (n < 1) {
    Clear(f);
    return;
  }
  // The narrowing to SInt16 is reached only within kMaxHeaderItems. Longer runs are written string
  // by string instead.
  if (n <= kMaxHeaderItems) {
    const unsigned char empty[1] = {0};
    FillHeaderWithIncrementingString(f.variable, empty, 1, SInt16(n), nullptr, kHeaderNoExtra);
    return;
  }
  ReplaceStrings(f.variable, n, [](SInt32 i, Str255 text) {
    NumToString(i + 1, text);
    return true;
  });
}

// Labels for one of three uses. The two table uses can be narrowed to failing or signalling
// points, and must then keep the same points as the table beside them, or labels and rows would no
// longer line up.
void FillIndividualLabels(const FillFrame& f, Labels which) {
  ResultView v{};
  if (!ViewResult(f, &v)) {
    Clear(f);
    return;
  }
  const ObjectID label = LabelVariableOf(f.usage);
  const bool filter = which == Labels::kChartTable   ? LabelFailures(f)
                      : which == Labels::kCusumTable ? LabelSignals(f)
                                                     : false;
  // Plain numbering needs nothing but the count, so it is done before any status is checked. With
  // a filter on, the work continues even without a label variable, and PointLabel supplies the
  // numbers.
  if (!filter && label == 0) {
    FillNumbers(f, v.n);
    return;
  }
  if (which == Labels::kChartTable) {
    if (v.charts[0]->status != 0 || (filter && (v.testStatus != 0 || v.flags == nullptr))) {
      Clear(f);
      return;
    }
  } else if (which == Labels::kCusumTable) {
    // Filtering needs status 0 and the points' signals; without it, any status that CusumComputed
    // accepts will do. FillCusumTable applies the same split.
    if (filter ? (v.cusumStatus != 0 || v.cusum == nullptr) : !CusumComputed(v.cusumStatus)) {
      Clear(f);
      return;
    }
  }
  if (v.n > 0 && !v.HasPoints()) {
    Clear(f);
    return;
  }
  // Flags or signals are read only when filtering, which is when the checks above have made sure
  // that they exist.
  ReplaceKeptLabels(f, v, label, [filter, which](const ResultView& w, SInt32 i) {
    if (!filter) return true;
    return which == Labels::kChartTable ? w.flags[i] != 0 : w.cusum[i].signal != 0;
  });
}

// Unlike individuals, subgroups without a label variable get no labels, filtered or not.
void FillSubgroupLabels(const FillFrame& f, Labels which) {
  const ObjectID label = LabelVariableOf(f.usage);
  if (label == 0) {
    Clear(f);
    return;
  }
  const bool filter = which == Labels::kChartTable ? LabelFailures(f) : LabelSignals(f);
  if (!filter) {
    FillSubgroupLevelNames(f, label);
    return;
  }
  ResultView v{};
  if (!ViewResult(f, &v)) {
    Clear(f);
    return;
  }
  // These conditions guard the array that the keep function reads below: flags for the chart
  // table, cusum points for the cusum table.
  if (which == Labels::kChartTable ? (v.charts[0]->status != 0 || v.testStatus != 0 || v.flags == nullptr)
                                   : (v.cusumStatus != 0 || v.cusum == nullptr)) {
    Clear(f);
    return;
  }
  ReplaceKeptLabels(f, v, label, [which](const ResultView& w, SInt32 i) {
    return which == Labels::kChartTable ? w.flags[i] != 0 : w.cusum[i].signal != 0;
  });
}

void FillPointLabels(const FillFrame& f, Labels which) {
  if (f.family == kChartSubgroup) FillSubgroupLabels(f, which);
  else FillIndividualLabels(f, which);
}

/* The column heads of a table; a chart 1 table has the tests column while
   tests are on. */
void FillTableHeads(const FillFrame& f, const ItemKind& k) {
  // The head count follows the table's columns: 5 becomes 6 for a subgroup chart 1 with tests on,
  // 4 becomes 5 for individuals.
  const SInt16 last = SInt16(k.heads + (k.chart == 1 && TestsOn(f) ? 1 : 0));
  FillHeaderWithIndStrings(f.variable, k.headsList, 1, last, nullptr, kHeaderNoExtra);
}

void FillCusumSeries(const FillFrame& f) {
  ResultView v{};
  if (!ViewResult(f, &v) || !CusumComputed(v.cusumStatus) || (v.n > 0 && v.cusum == nullptr)) {
    Clear(f);
    return;
  }
  // Upper sums come first and lower sums second, the order in which the cusum names are filled.
  ReplaceSeries(f, v.n, 2, [](const ResultView& w, SInt32 s, SInt32 i) {
    return s == 0 ? w.cusum[i].upperSum : w.cusum[i].lowerSum;
  });
}

void FillCusumTable(const FillFrame& f) {
  ResultView v{};
  if (!ViewResult(f, &v)) {
    Clear(f);
    return;
  }
  const bool filter = LabelSignals(f);
  // The signal filter reads the cusum points, and the count column of a subgroup table reads the
  // statistics, so both are checked before any row is written.
  if ((filter ? v.cusumStatus != 0 : !CusumComputed(v.cusumStatus)) || (v.n > 0 && v.cusum == nullptr) ||
      (v.subgroups && v.n > 0 && v.stats == nullptr)) {
    Clear(f);
    return;
  }
  const SInt32 lead = v.subgroups ? 1 : 0;
  ReplaceTable(
      f, v.n, lead + 4, filter, [](const ResultView& w, SInt32 i) { return w.cusum[i].signal != 0; },
      [lead](const ResultView& w, double* row, SInt32 i) {
        const CusumPoint& p = w.cusum[i];
        if (lead != 0) row[0] = double(w.stats[i].count);
        row[lead] = p.z;
        row[lead + 1] = p.upperSum;
        row[lead + 2] = p.lowerSum;
        row[lead + 3] = double(p.signal);
      });
}

// Gives text markers for cusum signals as two series of string references, upper then lower. It
// needs the markSignals setting as well as a cusum with status 0.
void FillCusumMarkers(const FillFrame& f) {
  const QCVariableSettings* s = VariablesOfFrame(f);
  ResultView v{};
  if (s == nullptr || s->cusumSettings.markSignals == 0 || !ViewResult(f, &v)) {
    Clear(f);
    return;
  }
  if (ShapeSeriesVariable(f.variable, v.n, 2) != kOMDone || v.cusumStatus != 0 || v.cusum == nullptr) {
    Clear(f);
    return;
  }
  // Two runs of n 4-byte references, zeroed so that points without a signal need no further work.
  Handle refs = NiceNewHandleClear(Size(std::max<SInt32>(v.n, 1)) * 2 * 4);
  StringStore store = refs == nullptr ? nullptr : SSCreate();
  if (refs == nullptr || store == nullptr) {
    if (refs != nullptr) DisposeHandle(refs);
    Clear(f);
    return;
  }
  /* One text for every upper signal and one for every lower: a failed
     store leaves those markers empty. */
  const UInt32 upper = SSNewStringFromRes(store, kCusumTexts, kUpperSignalMark);
  const UInt32 lower = SSNewStringFromRes(store, kCusumTexts, kLowerSignalMark);
  // Making the store and its strings may have moved the result, so the view is taken again before
  // the signals are read. From here on, a failure has to dispose of both the store and the
  // references.
  if (!ViewResult(f, &v) || v.cusum == nullptr) {
    SSDispose(&store);
    DisposeHandle(refs);
    Clear(f);
    return;
  }
  UInt32* out = reinterpret_cast<UInt32*>(*refs);
  for (SInt32 i = 0; i < v.n; ++i) {
    // A signal of 1 marks the upper series, 2 the lower, and other values leave both empty. With n
    // = 4, a lower signal at point 2 goes to index 4 + 2 = 6.
    if (v.cusum[i].signal == 1) out[i] = upper;
    else if (v.cusum[i].signal == 2) out[Size(v.n) + i] = lower;
  }
  if (v.n < 1) SetHandleSize(refs, 0);
  // The references mean something only together with the store they came from, so both are handed
  // over in one call.
  ReplaceStringVariableData(f.variable, refs, store, 0);
}

// Writes the capability figures as a single column. Either block can be switched off, and with
// both off the variable is cleared.
void FillCapabilityTable(const FillFrame& f) {
  ResultView v{};
  const QCVariableSettings* s = VariablesOfFrame(f);
  if (!ViewResult(f, &v) || v.capabilityStatus != 0 || s == nullptr) {
    Clear(f);
    return;
  }
  const bool indices = s->capabilitySettings.showIndices != 0;
  const bool percentages = s->capabilitySettings.showPercentages != 0;
  const CapabilityIndices& c = *v.capability;
  std::vector<double> rows;
  // The values are gathered in a vector before the handle is allocated, so c is no longer read
  // once the record may have moved. Their order has to match kCapabilityRowNames.
  if (indices) rows.insert(rows.end(), {c.cp, c.cpm, c.cpu, c.cpl, c.cpk, c.k});
  if (percentages) rows.insert(rows.end(), {c.observedAbove, c.expectedAbove, c.observedBelow, c.expectedBelow});
  if (rows.empty()) {
    Clear(f);
    return;
  }
  Handle data = NiceNewHandle(Size(rows.size()) * 8);
  if (data == nullptr) {
    Clear(f);
    return;
  }
  std::memcpy(*data, rows.data(), rows.size() * 8);
  ReplaceVariableData(f.variable, data, 0);
  Adjust2DAGVarDimensions(f.variable, SInt32(rows.size()), 1);
}

void FillCapabilityNames(const FillFrame& f) {
  const QCVariableSettings* s = VariablesOfFrame(f);
  if (s == nullptr) {
    Clear(f);
    return;
  }
  // Selects a stretch of the names: both blocks give 1 to 10, indices alone 1 to 6, percentages
  // alone 7 to 10. With neither, the range is 7 to 6, which the test below turns into a clear.
  const SInt16 first = s->capabilitySettings.showIndices != 0 ? 1 : 7;
  const SInt16 last = s->capabilitySettings.showPercentages != 0 ? 10 : 6;
  if (first < last) FillHeaderWithIndStrings(f.variable, kCapabilityRowNames, first, last, nullptr, kHeaderNoExtra);
  else Clear(f);
}

void FillSummary(const FillFrame& f) {
  /* The leading fields, packed as the record's cells expect. */
  UInt8 bytes[kSubgroupSummaryBytes];
  if (f.family == kChartSubgroup) {
    const SubgroupResults* r = SubgroupsOf(f.results);
    if (r == nullptr) {
      Clear(f);
      return;
    }
    const double d[6] = {r->sigmaMultiplier, r->limitProbability, r->sigma,
                         r->grandMean,       r->expectedRange,    r->expectedSD};
    // The fields are copied one by one at fixed offsets, since a plain struct could be padded: the
    // 2-byte count at 48 puts the next at 50, which is not a multiple of 4.
    std::memcpy(bytes, d, 48);
    std::memcpy(bytes + 48, &r->nonEmptyCount, 2);
    std::memcpy(bytes + 50, &r->validCount, 4);
    std::memcpy(bytes + 54, &r->missingCount, 4);
    CopyDataToVariable(f.variable, bytes, kSubgroupSummaryBytes);
    return;
  }
  const IndividualsResults* r = IndividualsOf(f.results);
  if (r == nullptr) {
    Clear(f);
    return;
  }
  const double d[5] = {r->sigmaMultiplier, r->limitProbability, r->sigma, r->mean, r->meanRange};
  std::memcpy(bytes, d, 40);
  std::memcpy(bytes + 40, &r->validCount, 4);
  std::memcpy(bytes + 44, &r->missingCount, 4);
  // The buffer has the size of the larger subgroup record; only the first 48 bytes are filled and
  // passed on here.
  CopyDataToVariable(f.variable, bytes, kIndividualsSummaryBytes);
}

void FillTestDefinitions(const FillFrame& f) {
  const QCCommonSettings* s = CommonOfFrame(f);
  if (s == nullptr || !TestsAreOn(*s)) {
    Clear(f);
    return;
  }
  // Taken by value, because storing the strings may move the settings handle while the callback
  // still needs the tests.
  const SpecialCauseTests tests = s->tests;
  std::vector<SInt16> shown;
  // Collects the numbers of the tests that are on. With tests 1 and 3 on, string 0 defines test 1
  // and string 1 defines test 3.
  for (SInt16 t = 1; t <= kVariableTests; ++t)
    if (TestIsOn(tests.testBits, t)) shown.push_back(t);
  ReplaceStrings(f.variable, SInt32(shown.size()), [&](SInt32 k, Str255 text) {
    FormatTestDefinition(tests, shown[size_t(k)], text);
    return true;
  });
  Adjust2DAGVarDimensions(f.variable, SInt32(shown.size()), 1);
}

void FillViolationMarkers(const FillFrame& f) {
  ResultView v{};
  if (!ViewResult(f, &v)) {
    Clear(f);
    return;
  }
  // The variable is shaped as one series before the strings go in. The view from before that call
  // is used afterwards only for its count, status and nil check, not to read flags.
  if (ShapeSeriesVariable(f.variable, v.n, 1) != kOMDone || v.testStatus != 0 || v.flags == nullptr) {
    Clear(f);
    return;
  }
  ReplaceStrings(f.variable, v.n, [&](SInt32 i, Str255 text) {
    ResultView w{};
    // A point without flags gets no text; for the others, FormatViolationCodes turns the flag byte
    // into the marker.
    if (!ViewResult(f, &w) || w.flags == nullptr || w.flags[i] == 0) return false;
    FormatViolationCodes(w.flags[i], kVariableTests, text);
    return true;
  });
}

// Tests bytes at the given offsets without a bounds check, so the caller must know that the record
// is long enough.
bool AnyOf(const UInt8* bytes, std::initializer_list<int> which) {
  for (int b : which)
    if (bytes[b] != 0) return true;
  return false;
}

}  // namespace

/* ---- The refresh rule ---- */

Boolean VariableItemNeedsRefill(ChartFamily family, SInt16 t, UInt32 kind, uintptr_t argument) {
  const bool subgroup = family == kChartSubgroup;
  const UInt8* a = reinterpret_cast<const UInt8*>(argument);
  // The items whose text comes from the label variable. They alone react to cosmetic, new-variable
  // and resynchronise updates.
  const bool labels = subgroup ? (t == 6 || t == 23 || t == 25) : (t == 6 || t == 17 || t == 19);
  switch (kind) {
    case kUpdateCosmetic: return labels && a != nullptr && a[2] != 0;
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables: return labels && a != nullptr && a[1] != 0;
    case kUpdateNewParameters: {
      if (a == nullptr) return false;
      /* The items of the tests, the cusum labels and the capability keep
         their own numbers in each family. */
      const SInt16 heads = 7, markers = subgroup ? 29 : 23, cusumData = subgroup ? 22 : 16,
                   cusumRows = subgroup ? 23 : 17, definitions = subgroup ? 28 : 22, cusumMarks = subgroup ? 30 : 24,
                   capability = subgroup ? 31 : 25, capabilityNames = subgroup ? 32 : 26;
      // Types 5 and 6, the chart 1 table and its labels, have the same numbers in both families,
      // so they need no constant above.
      if (t == 5 || t == 6) return AnyOf(a, {11, 14});
      if (t == heads || t == markers) return a[11] != 0;
      if (t == cusumData || t == cusumRows) return a[26] != 0;
      if (t == definitions) return AnyOf(a, {11, 12, 15});
      if (t == cusumMarks) return a[24] != 0;
      // The capability values are held back when byte 27 is set, even if byte 28 or 29 is too; the
      // row names below are refilled in either case.
      if (t == capability) return AnyOf(a, {28, 29}) && a[27] == 0;
      if (t == capabilityNames) return AnyOf(a, {28, 29});
      return false;
    }
    case kUpdateAfterCalculation: {
      Handle parts = reinterpret_cast<Handle>(argument);
      const Size bytes = subgroup ? kSubgroupPartsBytes : kIndividualsPartsBytes;
      // When the parts are missing or too short to read, every item is refilled rather than risk
      // leaving old values on display.
      if (parts == nullptr || *parts == nullptr || GetHandleSize(parts) < bytes) return true;
      const UInt8* p = reinterpret_cast<const UInt8*>(*parts);
      if (subgroup) {
        // Byte 0 counts for every result item, and one further byte belongs to each part: 1 to 3
        // for the charts, 4 for the cusum, 5 for capability. Heads and names, such as type 7, do
        // not depend on the results and are left out.
        if ((t >= 1 && t <= 6) || t == 29) return AnyOf(p, {0, 1});
        if (t >= 8 && t <= 12) return AnyOf(p, {0, 2});
        if (t >= 14 && t <= 18) return AnyOf(p, {0, 3});
        if (t == 20 || t == 22 || t == 23 || t == 30) return AnyOf(p, {0, 4});
        if (t == 25 || t == 26) return p[0] != 0;
        if (t == 31) return p[5] != 0;
        return false;
      }
      // With no third chart, the individuals' bytes move up: 3 stands for the cusum and 4 for
      // capability.
      if ((t >= 1 && t <= 6) || t == 23) return AnyOf(p, {0, 1});
      if (t >= 8 && t <= 12) return AnyOf(p, {0, 2});
      if (t == 14 || t == 16 || t == 17 || t == 24) return AnyOf(p, {0, 3});
      if (t == 19 || t == 20) return p[0] != 0;
      if (t == 25) return p[4] != 0;
      return false;
    }
    case kUpdateResynchronise: return labels;
    default: return false;
  }
}

/* ---- The fill entry ---- */

void FillVariableChartItem(ChartFamily family, const ADItem* item, const DisplayUpdateContext* u) {
  if (item == nullptr || u == nullptr || item->number != 1 || item->object == 0) return;
  if (family != kChartIndividual && family != kChartSubgroup) return;
  // This has to come before any filler runs, since each of them replaces or clears the variable's
  // data.
  if (!VariableItemNeedsRefill(family, item->type, u->changeKind, u->privateData)) return;
  // Without a valid rep the usage is nil, and LabelVariableOf is then asked with nil.
  const FillFrame f{family, item->object, ResultsOfContext(u), SettingsOfContext(u),
                    ValidRep(u->rep) ? RepOf(u->rep)->usage : nullptr};
  const ItemKind k = family == kChartSubgroup ? SubgroupKind(item->type) : IndividualsKind(item->type);
  switch (k.kind) {
    case Kind::kPlot: FillPlotValues(f, k.chart); break;
    case Kind::kLine: FillLimitLine(f, k.chart, k.line); break;
    case Kind::kChartTable: FillChartTable(f, k.chart); break;
    case Kind::kPointLabels: FillPointLabels(f, k.labels); break;
    case Kind::kLevelNames: {
      const ObjectID label = LabelVariableOf(f.usage);
      if (label == 0) Clear(f);
      else if (f.family == kChartSubgroup) FillSubgroupLevelNames(f, label);
      else FillHeaderWithLevelNames(f.variable, label, nullptr, kHeaderNoExtra);
      break;
    }
    case Kind::kTableHeads: FillTableHeads(f, k); break;
    case Kind::kCusumSeries: FillCusumSeries(f); break;
    case Kind::kCusumNames:
      // The names are fixed texts, so they are filled whether or not a cusum was computed.
      FillHeaderWithIndStrings(f.variable, kCusumTexts, kCusumUpperName, kCusumLowerName, nullptr, kHeaderNoExtra);
      break;
    case Kind::kCusumTable: FillCusumTable(f); break;
    case Kind::kSummary: FillSummary(f); break;
    case Kind::kSummaryNames:
      FillHeaderWithIndStrings(f.variable, k.headsList, 1, k.heads, nullptr, kHeaderNoExtra);
      break;
    case Kind::kTestDefinitions: FillTestDefinitions(f); break;
    case Kind::kMarkers: FillViolationMarkers(f); break;
    case Kind::kCusumMarkers: FillCusumMarkers(f); break;
    case Kind::kCapability: FillCapabilityTable(f); break;
    case Kind::kCapabilityNames: FillCapabilityNames(f); break;
    case Kind::kNone: break;
  }
}

}  // namespace qc
