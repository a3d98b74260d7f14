/*
** The fill routine of the c/u and p/np displays: the contents of their
** result variables, written from the chart result (AttributeResults) and
** the settings. Each filler replaces its variable's data whole or clears
** it; a failure (no result, a chart that was not computed, an array that
** is missing or too short, no memory) leaves the variable empty and the
** next variable is filled all the same.
**
** Chart 1 is the c or p chart, chart 2 the u or np chart. The charts of
** counts (c, np) plot the count of each point, the charts of rates (u, p)
** its rate.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/numerics/numtext.h"
#include "plugins/qc/qc_display.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"

namespace qc {

namespace {

// Refills the result variables of an attribute display, one per call. FillAttributeChartItem asks
// AttributeItemNeedsRefill whether the update touches the item, gathers results, settings and
// usage in a frame, and picks the filler by item type: 1 to 8 for chart 1, 9 to 16 for chart 2, 17
// to 20 for the display as a whole. The plot, limit and table fillers view the results through
// ViewChart, allocate, then view them again, because an allocation may move the block those
// pointers lead into.
constexpr SInt16 kAttributeTests = 4;
/* Bytes of the leading summary fields of AttributeResults. */
constexpr SInt32 kSummaryBytes = 36;

/* What every filler works from, read once per call. */
struct AttributeFrame {
  ChartFamily family;
  ObjectID variable;
  SInt16 itemType;
  Handle results;           /* nil: no result */
  Handle settings;          /* nil: none */
  VarUsage usage;
};

// Plain pointers into the blocks of several handles, good only until something allocates. A nil
// array does not make ViewChart fail, so each filler tests the arrays it uses.
struct ChartView {
  const AttributeResults* r;
  const AttributeChart* chart;
  const AttributePoint* points;  /* nil when missing or short */
  const UInt8* flags;            /* nil when missing or short */
  SInt32 n;
};

bool CountsChart(ChartFamily family, SInt16 chart) {
  return family == kChartCU ? chart == 1 : chart == 2;
}


/* The chart's record and the arrays it holds; false without a result. */
bool ViewChart(const AttributeFrame& f, SInt16 chart, ChartView* v) {
  const AttributeResults* r = AttributesOf(f.results);
  if (r == nullptr) return false;
  v->r = r;
  v->chart = &r->charts[chart - 1];
  // A negative count is taken as no points. ArrayOf still gives nil for a missing handle when n is
  // 0, so nil points alone do not prove an error.
  v->n = std::max<SInt32>(r->pointCount, 0);
  v->points = ArrayOf<AttributePoint>(r->points, v->n);
  v->flags = ArrayOf<UInt8>(v->chart->testFlags, v->n);
  return true;
}

double PlotValue(const AttributePoint& p, bool counts) {
  if (!counts) return p.rate;
  // The missing count is a special integer; cast directly, it would be plotted as an ordinary
  // number.
  return IsMissingLong(p.count) ? ReturnMissingDouble() : double(p.count);
}

/* A line's value at point i (0-based); missing when it has none there. */

const QCCommonSettings* AttributeCommonOf(const AttributeFrame& f) { return CommonOf(f.settings); }

bool AttributeTestsOn(const AttributeFrame& f) {
  const QCCommonSettings* s = AttributeCommonOf(f);
  return s != nullptr && TestsAreOn(*s);
}

// When this holds, tables and point labels list failed points only. Both fillers ask here, so that
// row k of the table and label k belong to the same point.
bool AttributeLabelFailures(const AttributeFrame& f) {
  const QCCommonSettings* s = AttributeCommonOf(f);
  return s != nullptr && TestsAreOn(*s) && s->tests.labelFailures != 0;
}

/* ---- The fillers ---- */

void FillAttributePlotValues(const AttributeFrame& f, SInt16 chart) {
  ChartView v{};
  // With no points a missing array is accepted and the variable becomes an empty series. The
  // chart's status is not consulted here, unlike in the limit lines and the table.
  if (!ViewChart(f, chart, &v) || (v.n > 0 && v.points == nullptr)) {
    ClearAGVariable(f.variable);
    return;
  }
  Handle data = NewSeriesData(f.variable, v.n, 1);
  if (data == nullptr) return;
  ViewChart(f, chart, &v);
  const bool counts = CountsChart(f.family, chart);
  double* out = reinterpret_cast<double*>(*data);
  for (SInt32 i = 0; i < v.n; ++i) out[i] = PlotValue(v.points[i], counts);
  ReplaceVariableData(f.variable, data, 0);
}

void FillAttributeLimitLine(const AttributeFrame& f, SInt16 chart, SInt16 line) {
  ChartView v{};
  if (!ViewChart(f, chart, &v)) {
    ClearAGVariable(f.variable);
    return;
  }
  const ChartLine& l = line == 1 ? v.chart->centre : line == 2 ? v.chart->upper : v.chart->lower;
  // Only a line that varies by point has data to store; a constant one leaves its variable empty.
  if (v.chart->status != 0 || l.constant || ArrayOf<double>(l.perPoint, v.n) == nullptr) {
    ClearAGVariable(f.variable);
    return;
  }
  Handle data = NewSeriesData(f.variable, v.n, 1);
  if (data == nullptr) return;
  ViewChart(f, chart, &v);
  // The reference taken above leads into the results block, so the line is chosen again from the
  // fresh view.
  const ChartLine& again = line == 1 ? v.chart->centre : line == 2 ? v.chart->upper : v.chart->lower;
  std::memcpy(*data, *again.perPoint, size_t(v.n) * 8);
  ReplaceVariableData(f.variable, data, 0);
}

void FillAttributeChartTable(const AttributeFrame& f, SInt16 chart) {
  ChartView v{};
  if (!ViewChart(f, chart, &v) || v.points == nullptr || v.chart->status != 0) {
    ClearAGVariable(f.variable);
    return;
  }
  // The sixth column numbers the failed points. The count must agree with FillAttributeTableHeads,
  // which applies the same test, or headings and columns would part.
  const SInt32 columns = AttributeTestsOn(f) ? 6 : 5;
  const bool filter = AttributeLabelFailures(f);
  // Filtering needs valid test flags. Without the filter, a table whose tests failed to run is
  // still shown, with zeros in the sixth column if it has one.
  if (filter && (v.chart->testStatus != 0 || v.flags == nullptr)) {
    ClearAGVariable(f.variable);
    return;
  }
  // Room is made for all points, and for one row at least; the block is cut to the rows really
  // written further down.
  Handle data = NiceNewHandle(Size(std::max<SInt32>(v.n, 1)) * columns * 8);
  if (data == nullptr) {
    ClearAGVariable(f.variable);
    return;
  }
  ViewChart(f, chart, &v);
  const bool counts = CountsChart(f.family, chart);
  const bool numbered = v.chart->testStatus == 0 && v.flags != nullptr;
  double* out = reinterpret_cast<double*>(*data);
  SInt32 rows = 0, flagged = 0;
  for (SInt32 i = 0; i < v.n; ++i) {
    const bool failed = numbered && v.flags[i] != 0;
    if (filter && !failed) continue;
    double* row = out + Size(rows) * columns;
    row[0] = double(v.points[i].size);
    row[1] = PlotValue(v.points[i], counts);
    row[2] = LineAt(v.chart->centre, i, v.n);
    row[3] = LineAt(v.chart->upper, i, v.n);
    row[4] = LineAt(v.chart->lower, i, v.n);
    // Failed points are numbered in order and the others get 0: flags 0, 0xA0, 0, 0x80 give 0, 1,
    // 0, 2. With the filter on, just two rows remain, numbered 1 and 2.
    if (columns == 6) row[5] = failed ? double(++flagged) : 0.0;
    ++rows;
  }
  if (filter && rows == 0) {
    DisposeHandle(data);
    ClearAGVariable(f.variable);
    return;
  }
  SetHandleSize(data, Size(rows) * columns * 8);
  ReplaceVariableData(f.variable, data, 0);
  Adjust2DAGVarDimensions(f.variable, rows, columns);
}

void NumberText(SInt32 i, Str255 text) { NumToString(i, text); }

/* The label variable's level of point i (0-based). */
SInt32 PointLevel(const ChartView& v, SInt32 i) { return v.points[i].level > 0 ? v.points[i].level : i + 1; }

/* A cell of a split holds only some levels, each point noting its own. */
bool SomeLevels(const ChartView& v) {
  // One point with a level of its own is enough; PointLevel then falls back to position plus one
  // for points without.
  return v.points != nullptr && std::any_of(v.points, v.points + v.n, [](const AttributePoint& p) { return p.level > 0; });
}

// Chart 0 asks for the labels of all points and is never filtered; it views chart 1, since both
// charts share the points array. Names come from the label variable if there is one, otherwise
// points are numbered from 1.
void FillAttributePointLabels(const AttributeFrame& f, SInt16 chart) {
  const ObjectID label = LabelVariableOf(f.usage);
  const bool filter = chart != 0 && AttributeLabelFailures(f);
  ChartView v{};
  const bool have = ViewChart(f, chart == 0 ? 1 : chart, &v);
  // Without results the labels can still be filled if a label variable exists and no filter
  // applies, as its level names suffice.
  if ((filter || label == 0) && !have) {
    ClearAGVariable(f.variable);
    return;
  }
  if (filter) {
    if (v.chart->status != 0 || v.chart->testStatus != 0 || v.flags == nullptr) {
      ClearAGVariable(f.variable);
      return;
    }
    // Levels or numbers are collected before any string is stored, so the callback reads nothing
    // from the results. If points 2 and 5 fail and note levels 4 and 9, those two levels are
    // named; with no label variable the texts are "2" and "5".
    std::vector<SInt32> failed;
    for (SInt32 i = 0; i < v.n; ++i)
      if (v.flags[i] != 0) failed.push_back(label != 0 && v.points != nullptr ? PointLevel(v, i) : i + 1);
    if (failed.empty()) {
      ClearAGVariable(f.variable);
      return;
    }
    ReplaceStrings(f.variable, SInt32(failed.size()), [&](SInt32 k, Str255 text) {
      if (label != 0) ReturnLevelName(label, 1, failed[size_t(k)], text);
      else NumberText(failed[size_t(k)], text);
      return true;
    });
    return;
  }
  if (label != 0 && have && SomeLevels(v)) {
    ReplaceStrings(f.variable, v.n, [&](SInt32 i, Str255 text) {
      // Storing strings may allocate, so the points are looked up anew for each text.
      ChartView w{};
      if (!ViewChart(f, 1, &w) || w.points == nullptr || i >= w.n) return false;
      ReturnLevelName(label, 1, PointLevel(w, i), text);
      return true;
    });
    return;
  }
  if (label != 0) {
    FillHeaderWithLevelNames(f.variable, label, nullptr, kHeaderNoExtra);
    return;
  }
  // The header routine takes a 16-bit count: 40000 points would turn into -25536. Longer series
  // are numbered string by string below.
  if (v.n <= kMaxHeaderItems) {
    if (v.n < 1) {
      ClearAGVariable(f.variable);
      return;
    }
    const unsigned char empty[1] = {0};
    FillHeaderWithIncrementingString(f.variable, empty, 1, SInt16(v.n), nullptr, kHeaderNoExtra);
    return;
  }
  ReplaceStrings(f.variable, v.n, [](SInt32 i, Str255 text) {
    NumberText(i + 1, text);
    return true;
  });
}

// The p/np lists run against the chart order: chart 1 takes 17310 and chart 2 takes 17309.
SInt16 HeadsList(ChartFamily family, SInt16 chart) {
  if (family == kChartCU) return chart == 1 ? 17409 : 17410;
  return chart == 1 ? 17310 : 17309;
}

void FillAttributeTableHeads(const AttributeFrame& f, SInt16 chart) {
  FillHeaderWithIndStrings(f.variable, HeadsList(f.family, chart), 1, AttributeTestsOn(f) ? 6 : 5, nullptr, kHeaderNoExtra);
}

void FillAttributeViolationMarkers(const AttributeFrame& f, SInt16 chart) {
  ChartView v{};
  if (!ViewChart(f, chart, &v)) {
    ClearAGVariable(f.variable);
    return;
  }
  if (ShapeSeriesVariable(f.variable, v.n, 1) != kOMDone || v.chart->testStatus != 0 || v.flags == nullptr) {
    ClearAGVariable(f.variable);
    return;
  }
  // Each point gets an entry, empty when it passed, so that entry i stays with point i. Flags 0xA0
  // become "1, 3".
  ReplaceStrings(f.variable, v.n, [&](SInt32 i, Str255 text) {
    const UInt8* flags = ArrayOf<UInt8>(v.chart->testFlags, v.n);
    if (flags == nullptr || flags[i] == 0) return false;
    FormatViolationCodes(flags[i], kAttributeTests, text);
    return true;
  });
}

void FillAttributeSummary(const AttributeFrame& f) {
  const AttributeResults* r = AttributesOf(f.results);
  if (r == nullptr) {
    ClearAGVariable(f.variable);
    return;
  }
  /* The six leading fields, packed as the record's cells expect. */
  UInt8 bytes[kSummaryBytes];
  // Field by field, three doubles at 0, 8 and 16 and three 4-byte integers at 24, 28 and 32 fill
  // the 36 bytes without gaps.
  std::memcpy(bytes, &r->sigmaMultiplier, 8);
  std::memcpy(bytes + 8, &r->limitProbability, 8);
  std::memcpy(bytes + 16, &r->centre, 8);
  std::memcpy(bytes + 24, &r->nonEmptyCount, 4);
  std::memcpy(bytes + 28, &r->totalSize, 4);
  std::memcpy(bytes + 32, &r->missingRows, 4);
  CopyDataToVariable(f.variable, bytes, kSummaryBytes);
}

void FillAttributeTestDefinitions(const AttributeFrame& f) {
  const QCCommonSettings* s = AttributeCommonOf(f);
  if (s == nullptr || !TestsAreOn(*s)) {
    ClearAGVariable(f.variable);
    return;
  }
  // Copied by value, so the callback does not depend on the settings block staying in place while
  // strings are stored.
  const SpecialCauseTests tests = s->tests;
  std::vector<SInt16> shown;
  for (SInt16 t = 1; t <= kAttributeTests; ++t)
    if (TestIsOn(tests.testBits, t)) shown.push_back(t);
  // Possible even with tests on, when the set bits all belong to tests above 4.
  if (shown.empty()) {
    ClearAGVariable(f.variable);
    return;
  }
  ReplaceStrings(f.variable, SInt32(shown.size()), [&](SInt32 k, Str255 text) {
    FormatTestDefinition(tests, shown[size_t(k)], text);
    return true;
  });
  Adjust2DAGVarDimensions(f.variable, SInt32(shown.size()), 1);
}

}  // namespace

/* ---- The refresh rule ---- */

Boolean AttributeItemNeedsRefill(SInt16 t, UInt32 kind, uintptr_t argument) {
  // What the argument is depends on the update kind, so these bytes may be read only in the cases
  // where it points to a change record; after a calculation it is a handle.
  const UInt8* a = reinterpret_cast<const UInt8*>(argument);
  const bool labels = t == 7 || t == 15 || t == 17;
  switch (kind) {
    case kUpdateCosmetic: return labels && a != nullptr && a[3] != 0;
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables: return labels && a != nullptr && a[2] != 0;
    case kUpdateNewParameters: {
      if (a == nullptr) return false;
      // Plotted values, limit lines and the summary do not react to a settings change here; they
      // wait for the calculation that follows.
      if (t == 5 || t == 8 || t == 13 || t == 16) return a[11] != 0;
      if (t == 6 || t == 7 || t == 14 || t == 15) return a[11] != 0 || a[14] != 0;
      if (t == 20) return a[11] != 0 || a[12] != 0 || a[15] != 0;
      return false;
    }
    case kUpdateAfterCalculation: {
      // Headings and test definitions hold no calculated numbers.
      if (t == 8 || t == 16 || t == 19 || t == 20) return false;
      Handle parts = reinterpret_cast<Handle>(argument);
      // Without a usable parts record it is unknown what was recalculated, so the remaining items
      // are all refilled.
      if (parts == nullptr || *parts == nullptr || GetHandleSize(parts) < Size(kAttributePartsBytes)) return true;
      const UInt8* p = reinterpret_cast<const UInt8*>(*parts);
      // Byte 0 concerns both charts, byte 1 chart 1 and byte 2 chart 2: bytes 0, 0, 1 refill items
      // 9 to 15 and leave 1 to 7 alone.
      if (t >= 1 && t <= 7) return p[0] != 0 || p[1] != 0;
      if (t >= 9 && t <= 15) return p[0] != 0 || p[2] != 0;
      if (t == 17 || t == 18) return p[0] != 0;
      return false;
    }
    case kUpdateResynchronise: return labels;
    default: return false;
  }
}

/* ---- The fill entry ---- */

void FillAttributeChartItem(ChartFamily family, const ADItem* item, const DisplayUpdateContext* u) {
  if (item == nullptr || u == nullptr || item->number != 1 || item->object == 0) return;
  // A refused item keeps its present contents; it is not cleared.
  if (!AttributeItemNeedsRefill(item->type, u->changeKind, u->privateData)) return;
  AttributeFrame f{family, item->object, item->type, ResultsOfContext(u), SettingsOfContext(u),
              ValidRep(u->rep) ? RepOf(u->rep)->usage : nullptr};
  const SInt16 t = item->type;
  const SInt16 chart = t >= 9 && t <= 16 ? 2 : 1;
  switch (t) {
    case 1:
    case 9: FillAttributePlotValues(f, chart); break;
    case 2:
    case 3:
    case 4: FillAttributeLimitLine(f, 1, SInt16(t - 1)); break;
    case 10:
    case 11:
    case 12: FillAttributeLimitLine(f, 2, SInt16(t - 9)); break;
    case 5:
    case 13: FillAttributeViolationMarkers(f, chart); break;
    case 6:
    case 14: FillAttributeChartTable(f, chart); break;
    case 7:
    case 15: FillAttributePointLabels(f, chart); break;
    case 17: FillAttributePointLabels(f, 0); break;
    case 8:
    case 16: FillAttributeTableHeads(f, chart); break;
    case 18: FillAttributeSummary(f); break;
    case 19:
      // Six headings, one for each field that FillAttributeSummary packs.
      FillHeaderWithIndStrings(f.variable, family == kChartCU ? 17408 : 17308, 1, 6, nullptr, kHeaderNoExtra);
      break;
    case 20: FillAttributeTestDefinitions(f); break;
    default: break;
  }
}

}  // namespace qc
