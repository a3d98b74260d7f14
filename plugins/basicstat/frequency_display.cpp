/*
** The frequency distribution's outputs: the frequency table (display type
** 1), one histogram, standardized histogram and pie chart per cell (types
** 2, 3, 4, numbered 1 to m, the graph numbered j showing cell j, or cell 0
** without split variables) and the normal curves over the histograms
** (types 5, 6). The display keeps no state of its own: every refill reads
** the results the rep lends it and the current settings.
**
** Result variables (list 1, by item type): 1 the table body, 2 its row
** header (a nominal variable only), 3 its column header, 4, 5, 6 the
** values of a histogram, standardized histogram or pie chart, 7 the level
** names a nominal variable's histogram and pie chart of one number share.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "busy_signals.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "plugins/basicstat/basicstat_shared.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace basicstat_frequency {

namespace {

using namespace nbplugin;

// Codes that PlotUsage stores with a plot's variables and that FreqMapSpecs translates back to
// item types. Both places must use the same pair, or a plot's variables can no longer be found by
// role.
enum : SInt16 { kVarSpecPlotValues = 5003, kVarSpecPlotLabels = 5005 };
/* STR# 10205. */
enum : SInt16 {
  // The first three numbers follow the plotted measure: SetAxisLabels fetches item plottedMeasure
  // + 1, so measure 0 is the count, 1 the percent and 2 the relative frequency. The table code
  // numbers its measures differently (0 count, 1 relative, 2 percent) and picks the texts by name.
  kTextCount = 1, kTextPercent, kTextRelative, kTextStandardUnits, kTextExpected,
  kTextLower, kTextUpper, kTextIncluded = 9, kTextExcluded, kTextUpperIncluded, kTextUpperExcluded,
};
/* STR# 10204 items 7, 8: before the mean and the standard deviation. */
constexpr SInt16 kTitleMean = 7, kTitleSD = 8;
constexpr SInt16 kUsageTexts = 7705;
// kUsageAllCells names both cell 0 in the column headers and the total row of the table. The texts
// whose names end in Before, and kUsageOf, are joined in front of a name when FreqSetTitle
// composes a title.
enum : SInt16 { kUsageAllCells = 1, kUsageNoVariable = 5, kUsageCellBefore = 6, kUsageSplitBefore = 7, kUsageOf = 8 };
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNoDataNote = 417;
constexpr AnalysisStatus kMissingSplitNote = 432;
constexpr UInt32 kTextType = 5;
constexpr UInt32 kMappedAppearance = 4;
constexpr SInt16 kAnyRow = -32765;
constexpr SInt32 kNumberWidth = 250;
// Ends a build when StopComputation answers yes. SyncFreqDisplays hands this one status on to its
// caller and turns the other answers into kOMDone.
constexpr OMStatus kBuildStopped = 5;
constexpr ClassID kHistogramClass = kTHistogramClass, kPieClass = kTPieChartClass, kCurveClass = kTPlottedCurveClass;

// Pascal strings, so the first byte is the length in octal: \012 is 10 for xAxisLabel and \017 is
// 15 for yAxisLowerBound. Changing a key means changing its length byte too.
const unsigned char kTitleKey[] = "\005Title";
const unsigned char kXLabelKey[] = "\012xAxisLabel";
const unsigned char kYLabelKey[] = "\012yAxisLabel";
const unsigned char kYLockedKey[] = "\013yAxisLocked";
const unsigned char kYLowerKey[] = "\017yAxisLowerBound";
const unsigned char kMarkersKey[] = "\015MarkerStrings";

// Null means that there is no rep or that it has no parameters yet. The two fill entry points take
// that as nothing to do and answer kOMDone.
const FreqDistSettings* FreqSettings(Handle rep) {
  return rep == nullptr || RepOf(rep)->parameters == nullptr ? nullptr : SettingsOf(RepOf(rep)->parameters);
}
double Missing() { return ReturnMissingDouble(); }

// Results decide when there are any, since their cells are laid out for the kind of variable they
// were computed from. The usage is asked only without results, for instance when displays are
// built before a calculation.
bool IsNominal(Handle rep, Handle results) {
  if (results != nullptr) return ResultsOf(results)->isNominal != 0;
  return rep != nullptr && CountUsage(RepOf(rep)->usage, kRoleNominal) > 0;
}

// The number m of graphs of each type. Cell 0 covers all rows and gets no graph of its own once
// there are split cells: a cellCount of 4 gives graphs 1 to 3, while a cellCount of 1, or no
// results, gives one graph.
SInt16 PerCellCount(Handle results) {
  return results != nullptr && ResultsOf(results)->cellCount >= 2 ? SInt16(ResultsOf(results)->cellCount - 1) : 1;
}

/* ---- Filling the variables ---- */

void StoreTable(ObjectID variable, std::vector<double>& values, SInt32 rows, SInt32 columns) {
  // The values come column after column, and each is an 8-byte double. Whenever the data can't be
  // stored the variable is cleared, so it doesn't go on showing an older table. The dimensions are
  // set last, once the new data is in place.
  Handle data = NiceNewHandle(Size(values.size()) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  std::memcpy(*data, values.data(), values.size() * 8);
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    ClearAGVariable(variable);
    return;
  }
  Adjust2DAGVarDimensions(variable, rows, columns);
}

// Adds the flags themselves, so each must be exactly 0 or 1. The result, 0 to 3, is the number of
// observed columns per cell; FillLevelTable and SetTableFormats both compute column positions from
// it.
SInt16 ShownMeasures(const FreqDistSettings& s) { return SInt16(s.showCount + s.showRelative + s.showPercent); }

// The table of a nominal variable: one row per level plus a total row, and for each cell one
// column per shown measure. With 3 levels, 2 cells, and count and percent shown, that is 4 rows by
// 4 columns, 16 values.
void FillLevelTable(ObjectID variable, Handle results, const FreqDistSettings& s) {
  if (results == nullptr || ResultsOf(results)->cells == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const FreqDistResults r = *ResultsOf(results);
  const SInt32 levels = LHeader(r.cells)->levelCount, rows = levels + 1;
  const SInt16 k = ShownMeasures(s);
  std::vector<double> v;
  v.reserve(size_t(rows) * size_t(r.cellCount) * size_t(k));
  for (SInt32 c = 0; c < r.cellCount; ++c) {
    const LevelCell cell = LCells(r.cells)[c];
    // A cell that failed still gets its columns, filled with missing values. Leaving them out
    // would shift the later cells away from their column headers.
    const bool ok = cell.status == 0 && cell.counts != nullptr;
    auto column = [&](int measure) {
      for (SInt32 l = 1; l <= rows; ++l) {
        if (!ok) {
          v.push_back(Missing());
          continue;
        }
        // Element 0 of the counts is the total and the levels start at 1, so the total is read for
        // the last row. Counts of 10, 2, 3, 5 give the rows 2, 3, 5, 10, and with a cell total of
        // 10 the percents 20, 30, 50, 100.
        const double n = l == rows ? Counts(cell.counts)[0] : Counts(cell.counts)[l];
        const double f = n / cell.total;
        v.push_back(measure == 0 ? n : measure == 1 ? f : f * 100);
      }
    };
    if (s.showCount) column(0);
    if (s.showRelative) column(1);
    if (s.showPercent) column(2);
  }
  StoreTable(variable, v, rows, SInt32(r.cellCount) * k);
}

// The table of a continuous variable: the lower and upper bounds come first, then the columns of
// each cell. With the normal fit on, every observed column is followed by its expected one, so 2
// cells showing only counts make 2 + 2 * 2 = 6 columns.
void FillIntervalTable(ObjectID variable, Handle results, const FreqDistSettings& s) {
  if (results == nullptr || ResultsOf(results)->cells == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const FreqDistResults r = *ResultsOf(results);
  const IntervalHeader h = *IHeader(r.cells);
  const SInt32 n = h.intervalCount, rows = n + 1;
  std::vector<double> v;
  // The bounds are a running sum, so an interval's upper bound is exactly the next one's lower
  // bound. A start of 0 and a width of 5 with 3 intervals give lower bounds 0, 5, 10 and upper
  // bounds 5, 10, 15.
  double bound = h.start;
  std::vector<double> lower, upper;
  for (SInt32 i = 0; i < n; ++i) {
    lower.push_back(bound);
    bound += h.width;
    upper.push_back(bound);
  }
  /* The total row's markers: nothing under the lower bounds, the total's
     text under the upper ones. */
  lower.push_back(0.0);
  // These last two entries are marker numbers, not bounds. SetTableFormats gives the same two
  // cells a marker format and stores the text that goes with them, so the two functions must agree
  // on the row.
  upper.push_back(1.0);
  v.insert(v.end(), lower.begin(), lower.end());
  v.insert(v.end(), upper.begin(), upper.end());
  SInt32 columns = 2;
  for (SInt32 c = 0; c < r.cellCount; ++c) {
    const IntervalCell cell = ICells(r.cells)[c];
    // Values outside the intervals don't spoil a cell: its counts are still shown. Expected values
    // are checked separately, so a cell without them keeps its observed columns and shows missing
    // values only in the expected ones.
    const bool ok = (cell.status == 0 || cell.status == kValuesOutside) && cell.counts != nullptr;
    const bool expectedOk = ok && cell.expected != nullptr;
    auto column = [&](bool expected, int measure) {
      ++columns;
      for (SInt32 i = 1; i <= rows; ++i) {
        // As with levels, element 0 belongs in the total row. It is used for the observed and the
        // expected arrays alike, so both must keep their total there.
        const SInt32 e = i == rows ? 0 : i;
        if (!(expected ? expectedOk : ok)) {
          v.push_back(Missing());
          continue;
        }
        const double x = expected ? reinterpret_cast<const double*>(*cell.expected)[e] : double(Counts(cell.counts)[e]);
        const double f = x / cell.valueCount;
        v.push_back(measure == 0 ? x : measure == 1 ? f : f * 100);
      }
    };
    // The order count, relative, percent, each followed by its expected column, is repeated in
    // FreqFillColumnHeader. The two loops must change together, or the headers name the wrong
    // columns.
    for (int measure = 0; measure < 3; ++measure) {
      const UInt8 shown = measure == 0 ? s.showCount : measure == 1 ? s.showRelative : s.showPercent;
      if (!shown) continue;
      column(false, measure);
      if (s.normalFit) column(true, measure);
    }
  }
  StoreTable(variable, v, rows, columns);
}

// The variable recorded in the results comes first, because the usage may have changed since they
// were computed. Without it, the first nominal variable in the usage is taken, then the first
// continuous one. The answer is 0 when there is neither.
ObjectID CountedVariable(Handle rep, Handle results) {
  if (results != nullptr && ResultsOf(results)->variable != 0) return ResultsOf(results)->variable;
  if (rep == nullptr) return 0;
  VarUsage u = RepOf(rep)->usage;
  for (SInt16 role : {kRoleNominal, kRoleContinuous}) {
    for (SInt16 i = 1; u != nullptr && i <= UsageCount(u); ++i) {
      VarUsageEntry e{};
      if (GetUsageEntry(u, i, &e) && e.role == role) return e.variable;
    }
  }
  return 0;
}

// Serves both the table's row header and the plots' level names. Only the row header gets an extra
// name at the end, for the total row; the plot values leave the total out, so an extra name there
// would have no value to go with.
void FillLevelNames(ObjectID variable, Handle rep, Handle results, bool rowHeader) {
  const ObjectID counted = CountedVariable(rep, results);
  if (counted == 0) {
    ClearAGVariable(variable);
    return;
  }
  Str255 total;
  GetIndString(total, kUsageTexts, kUsageAllCells);
  FillHeaderWithLevelNames(variable, counted, rowHeader ? total : nullptr, rowHeader ? kHeaderExtraLast : kHeaderNoExtra);
}

// Text put before a measure's name in the column header: nothing without split variables, the text
// for all cells for cell 0, otherwise the cell's name. The trailing space separates it from the
// measure.
std::string CellPrefix(Handle rep, SInt32 cell) {
  SubsetInfoHandle info = basicstat::SubsetsOfRep(rep);
  if (info == nullptr) return "";
  if (cell == 0) return ListItemText(kUsageTexts, kUsageAllCells) + " ";
  Str255 name;
  GetCellName(info, cell, 1, name);
  return PascalText(name) + " ";
}

void FreqFillColumnHeader(ObjectID variable, Handle rep, Handle results, const FreqDistSettings& s, UInt32 kind) {
  if (results == nullptr) {
    // Without results the header is emptied only after a calculation, when the old columns no
    // longer apply. For other changes it keeps its present texts.
    if (kind == kUpdateAfterCalculation) ClearAGVariable(variable);
    return;
  }
  const FreqDistResults r = *ResultsOf(results);
  // Several cells can't be told apart without the subset information that names them, so no header
  // is better than one with equal names.
  if (r.cellCount > 1 && basicstat::SubsetsOfRep(rep) == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  std::vector<std::string> texts;
  // Only a continuous variable has the two bounds columns; a nominal one shows its level names in
  // the row header instead. Each interval includes exactly one of its ends, so when the lower
  // bound is included the upper one is marked excluded, and the other way round.
  if (!r.isNominal) {
    texts.push_back(ListItemText(kFreqColumnTexts, kTextLower) +
                    ListItemText(kFreqColumnTexts, s.lowerBoundIncluded ? kTextIncluded : kTextExcluded));
    texts.push_back(ListItemText(kFreqColumnTexts, kTextUpper) +
                    ListItemText(kFreqColumnTexts, s.lowerBoundIncluded ? kTextUpperExcluded : kTextUpperIncluded));
  }
  for (SInt32 c = 0; c < r.cellCount; ++c) {
    const std::string prefix = CellPrefix(rep, c);
    for (int measure = 0; measure < 3; ++measure) {
      const UInt8 shown = measure == 0 ? s.showCount : measure == 1 ? s.showRelative : s.showPercent;
      if (!shown) continue;
      const std::string name = ListItemText(kFreqColumnTexts, measure == 0 ? kTextCount : measure == 1 ? kTextRelative : kTextPercent);
      texts.push_back(prefix + name);
      if (s.normalFit && !r.isNominal) texts.push_back(ListItemText(kFreqColumnTexts, kTextExpected) + prefix + name);
    }
  }
  FillStringVariable(variable, texts);
}

// Turns a graph's number into the cell it shows. Graph 2 shows cell 2 with split variables;
// without them graph 1 shows cell 0, which holds all rows.
SInt16 CellOf(Handle rep, SInt16 number) { return basicstat::SubsetsOfRep(rep) != nullptr ? number : 0; }

void FillPlotValues(ObjectID variable, SInt16 type, SInt16 number, Handle rep, Handle results,
                    const FreqDistSettings& s) {
  Handle source = nullptr;
  if (results != nullptr) {
    const FreqDistResults& r = *ResultsOf(results);
    // A pie chart has a source only while the counts are not cumulative, since slices of running
    // totals would not add up to a whole. With cumulative counts the source stays null and the
    // pie's values are cleared; OutputStatus sets the matching note.
    if (type == kStandardizedValues) source = r.standardized;
    else if (type == kHistogramValues || s.nonCumulative) source = r.cells;
  }
  const SInt16 cell = CellOf(rep, number);
  // The source is tested first on purpose: it is null whenever the results are, so the cell count
  // is read only from results that exist.
  if (source == nullptr || cell < 0 || cell >= ResultsOf(results)->cellCount) {
    ClearAGVariable(variable);
    return;
  }
  const FreqDistResults r = *ResultsOf(results);
  SInt16 n = 0, status = 0;
  Handle counts = nullptr;
  double divisor = 0;
  // Each branch picks the count array and the divisor that belongs to it: inCount for standardized
  // intervals, total for levels, valueCount for intervals. The array has its total in element 0
  // and n usable elements after it.
  if (type == kStandardizedValues) {
    const StandardizedCell c = SCells(r.standardized)[cell];
    n = c.intervalCount;
    counts = c.counts;
    status = c.status;
    divisor = c.inCount;
  } else if (r.isNominal) {
    const LevelCell c = LCells(r.cells)[cell];
    n = LHeader(r.cells)->levelCount;
    counts = c.counts;
    status = c.status;
    divisor = c.total;
  } else {
    const IntervalCell c = ICells(r.cells)[cell];
    n = IHeader(r.cells)->intervalCount;
    counts = c.counts;
    status = c.status;
    divisor = c.valueCount;
  }
  if ((status != 0 && status != kValuesOutside) || counts == nullptr || n < 1) {
    ClearAGVariable(variable);
    return;
  }
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  // Counts are stored as 4-byte integers, percents and relative frequencies as 8-byte doubles.
  // Switching the plotted measure therefore changes the variable's type, and this has to happen
  // before data of the new kind is written.
  const UInt32 wantType = s.plottedMeasure == 0 ? kLongType : kExtendedType;
  const UInt8 wantFlavor = s.plottedMeasure == 0 ? 0 : 3;
  if (a.dataType != wantType || a.flavor != wantFlavor) {
    a.dataType = wantType;
    a.flavor = wantFlavor;
    qimSetVariableAttributes(variable, &a);
  }
  if (s.plottedMeasure == 0) {
    // Starts at element 1 to leave out the total, which would otherwise be drawn as a bar or slice
    // of its own.
    CopyDataToVariable(variable, Counts(counts) + 1, SInt32(n) * 4);
    return;
  }
  std::vector<double> v;
  for (SInt16 i = 1; i <= n; ++i) {
    const double x = Counts(counts)[i];
    // Here 1 is the percent and 2 the relative frequency, the reverse of the table's measures. A
    // count of 3 with a divisor of 12 is plotted as 25 for measure 1 and as 0.25 for measure 2.
    v.push_back(s.plottedMeasure == 1 ? x * 100 / divisor : x / divisor);
  }
  Handle data = NiceNewHandle(Size(v.size()) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  std::memcpy(*data, v.data(), v.size() * 8);
  if (ReplaceVariableData(variable, data, 0) != kOMDone) ClearAGVariable(variable);
}

// Decides whether a change touches a variable's contents. What privateData points to depends on
// the change kind, so it may be cast only inside the matching case. Item types 4 to 6 must stay
// consecutive, because the parameter case tests them as a range.
bool VariableRefilled(SInt16 type, const ADUpdateContext* u) {
  const uintptr_t arg = u->privateData;
  switch (u->changeKind) {
    case kUpdateCosmetic: {
      if (arg == 0) return false;
      const FreqRenameFlags f = *reinterpret_cast<const FreqRenameFlags*>(arg);
      // Only texts can go stale through a renaming: level names appear in the row header and the
      // plot labels, cell names in the column header. The numbers stay as they are.
      if (type == kRowHeaderItem || type == kLabelsItem) return f.nominal;
      return type == kColumnHeaderItem && f.split2;
    }
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewParameters: {
      if (arg == 0) return false;
      const FreqParChange c = *reinterpret_cast<const FreqParChange*>(arg);
      if (c.refinish) return false;
      // The body depends on all three changes. The header doesn't mention cumulation, so it needs
      // refilling only when columns come, go or change. The plotted measure concerns the plots
      // alone.
      if (type == kBodyItem) return c.cumulationChanged || c.normalFitChanged || c.columnsChanged;
      if (type == kColumnHeaderItem) return c.normalFitChanged || c.columnsChanged;
      if (type >= kHistogramValues && type <= kPieValues) return c.cumulationChanged || c.measureChanged;
      return false;
    }
    case kUpdateAfterCalculation: {
      /* The argument is the result's private-data handle, not the block. */
      Handle flags = reinterpret_cast<Handle>(arg);
      // Flags that are absent or too short to hold the structure say nothing about what changed,
      // so everything is refilled.
      if (flags == nullptr || *flags == nullptr || GetHandleSize(flags) < Size(sizeof(FreqOutputFlags))) return true;
      const FreqOutputFlags f = *reinterpret_cast<const FreqOutputFlags*>(*flags);
      if (type == kStandardizedValues) return f.standardizedChanged;
      return f.countsChanged;
    }
    default: return false;
  }
}

/* ---- View displays ---- */

bool FreqTitleWanted(SInt16 type, const ADUpdateContext* u, bool split) {
  const uintptr_t arg = u->privateData;
  bool yes = false;
  switch (u->changeKind) {
    case kUpdateCosmetic:
      if (arg != 0) {
        const FreqRenameFlags f = *reinterpret_cast<const FreqRenameFlags*>(arg);
        yes = type == kFreqTable ? (f.counted || f.split) : type == kPieChart ? (f.counted || f.split || f.split2)
                                                                               : (f.nominal || f.split || f.split2);
      }
      break;
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables:
      if (arg != 0) {
        // The titles of the table and the pie chart name the counted variable, those of the
        // histograms don't. A new counted variable therefore leaves the histogram titles alone.
        const FreqVarChange c = *reinterpret_cast<const FreqVarChange*>(arg);
        yes = type == kHistogram || type == kStandardizedHistogram ? c.splitChanged
                                                                   : (c.countedChanged || c.splitChanged);
      }
      break;
    case kUpdateAfterCalculation:
      if (arg == 0) return true;
      {
        const FreqOutputFlags f = *reinterpret_cast<const FreqOutputFlags*>(arg);
        if (type == kStandardizedHistogram) yes = f.standardizedChanged;
        else if (type != kFreqTable) yes = split && f.countsChanged;
      }
      break;
    // Only the standardized histogram has numbers in its title, the mean and the standard
    // deviation, so only that title has to follow the number format.
    case kUpdateNumberFormat: yes = type == kStandardizedHistogram; break;
    default: break;
  }
  return yes || ADNeedToUpdateTitleCatenation(SInt32(u->changeKind));
}

// Writes a number the way the object's own graph format asks for. The general format is preset and
// stays in force if the lookup doesn't fill in another. The value travels as raw bytes in a typed
// Finger, so the type must be set to double.
std::string Formatted(ObjectID object, double value) {
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  GetADItemNumberInfo(object, kGraphFormatClass, &info);
  Finger f{};
  f.type = kDoubleType;
  f.digits = SInt16(info.format);
  f.flavor = SInt16(info.option);
  std::memcpy(f.value, &value, sizeof value);
  Str255 text;
  AltMString(text, &f, f.digits, kNumberWidth, info.spare != 0);
  return PascalText(text);
}

void FreqSetTitle(const ADItem* item, const ADUpdateContext* u) {
  Handle rep = u->rep;
  Handle results = basicstat::LentResultsOf(u);
  const SInt16 type = item->type;
  VarUsage usage = RepOf(rep)->usage;
  // The display type doubles as the number of its title text, so types 1 to 4 must keep matching
  // the first four items of that list. Items 7 and 8 hold the words before the mean and the
  // standard deviation.
  std::string title = ListItemText(kFreqTitles, type);
  const ObjectID counted = CountedVariable(rep, results);
  if (type == kFreqTable || type == kPieChart) {
    Str255 name;
    if (counted != 0) OMGetNameString(counted, name);
    else GetIndString(name, kUsageTexts, kUsageNoVariable);
    title += ListItemText(kUsageTexts, kUsageOf) + PascalText(name);
  }
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleSplit, usage, names);
    title += ListItemText(kUsageTexts, kUsageSplitBefore) + PascalText(names);
    // The table shows all cells at once, so its title lists the split variables but no single
    // cell. A graph's title adds the name of the cell with its own number.
    if (type != kFreqTable && basicstat::SubsetsOfRep(rep) != nullptr) {
      Str255 cell;
      GetCellName(basicstat::SubsetsOfRep(rep), item->number, 1, cell);
      title += ListItemText(kUsageTexts, kUsageCellBefore) + PascalText(cell);
    }
  }
  if (type == kStandardizedHistogram) {
    // Both stay missing values unless results for a continuous variable with this cell exist, so
    // the title can be composed before any calculation. They come from the interval cell, not from
    // the standardized one.
    double mean = Missing(), sd = Missing();
    const SInt16 cell = CellOf(rep, item->number);
    if (results != nullptr && !ResultsOf(results)->isNominal && ResultsOf(results)->cells != nullptr &&
        cell < ResultsOf(results)->cellCount) {
      mean = ICells(ResultsOf(results)->cells)[cell].mean;
      sd = ICells(ResultsOf(results)->cells)[cell].sd;
    }
    title += ListItemText(kFreqTitles, kTitleMean) + Formatted(item->object, mean) + ListItemText(kFreqTitles, kTitleSD) +
             Formatted(item->object, sd);
  }
  Str255 p;
  CopyToPascal(title, p);
  // The size is the length byte plus the characters, as the parameter holds the whole Pascal
  // string. The catenation is built only after the title has been stored successfully.
  if (ParameterAddValue(item->object, kTitleKey, 1, UInt32(p[0]) + 1, p) == kOMDone)
    ADBuildTitleCatenation(usage, item->object);
}

void SetAxisLabels(const ADItem* item, const ADUpdateContext* u, const FreqDistSettings& s) {
  const UInt32 kind = u->changeKind;
  const uintptr_t arg = u->privateData;
  const bool always = kind == kUpdateBuild || kind == kUpdateResynchronise || kind == kUpdateRefresh;
  bool x = always, y = always;
  // Reads just the first byte of either change record, so the first field of both FreqRenameFlags
  // and FreqVarChange decides whether the x label is rewritten. Putting another field in front
  // would silently change this test.
  if ((kind == kUpdateCosmetic || kind == kUpdateNewVariables) && arg != 0)
    x = *reinterpret_cast<const UInt8*>(arg) != 0;
  if (kind == kUpdateNewParameters && arg != 0) y = reinterpret_cast<const FreqParChange*>(arg)->measureChanged;
  if (x) {
    Str255 name{};
    const ObjectID counted = CountedVariable(u->rep, basicstat::LentResultsOf(u));
    if (counted != 0) OMGetNameString(counted, name);
    std::string label = PascalText(name);
    if (item->type == kStandardizedHistogram) label = ListItemText(kFreqColumnTexts, kTextStandardUnits) + label;
    Str255 p;
    CopyToPascal(label, p);
    ParameterAddValue(item->object, kXLabelKey, 1, UInt32(p[0]) + 1, p);
  }
  if (y) {
    Str255 p;
    // Relies on the first three column texts being in the order of the plotted measures: 0 fetches
    // the count text, 1 the percent and 2 the relative frequency.
    GetIndString(p, kFreqColumnTexts, SInt16(s.plottedMeasure + 1));
    ParameterAddValue(item->object, kYLabelKey, 1, UInt32(p[0]) + 1, p);
  }
}

/* Where the histogram or pie chart of a continuous variable draws its
   bins: the interval header's start and width, or the standardized cell's
   in standard-deviation units. */
void SetIntervalGeometry(const ADItem* item, const ADUpdateContext* u, const FreqDistSettings& s) {
  Handle results = basicstat::LentResultsOf(u);
  if (results == nullptr) {
    // Without results there are no bins to describe, so start and width are removed rather than
    // left from an earlier calculation. The same happens further down when the cell can't be used.
    ParameterRemove(item->object, kLeftEdgeKey, 1);
    ParameterRemove(item->object, kWidthKey, 1);
    return;
  }
  const FreqDistResults& r = *ResultsOf(results);
  if (r.isNominal) return;
  const SInt16 cell = CellOf(u->rep, item->number);
  double start = 0, width = 0;
  bool ok = false;
  if (r.cells != nullptr && cell < r.cellCount) {
    if (item->type == kStandardizedHistogram) {
      if (r.standardized != nullptr) {
        const StandardizedCell c = SCells(r.standardized)[cell];
        ok = c.status == 0 || c.status == kValuesOutside;
        start = c.start;
        width = c.width;
      }
    } else if (item->type == kHistogram || s.nonCumulative) {
      // All cells share the start and width in the interval header, which keeps split histograms
      // comparable. Standardized cells each carry their own, because each is scaled by itself.
      const IntervalCell c = ICells(r.cells)[cell];
      ok = c.status == 0 || c.status == kValuesOutside;
      start = IHeader(r.cells)->start;
      width = IHeader(r.cells)->width;
    }
  }
  if (!ok) {
    ParameterRemove(item->object, kLeftEdgeKey, 1);
    ParameterRemove(item->object, kWidthKey, 1);
    return;
  }
  ParameterAddValue(item->object, kLeftEdgeKey, 1, sizeof start, &start);
  ParameterAddValue(item->object, kWidthKey, 1, sizeof width, &width);
}

// Finds the one status that explains an output, or 0. The status that came with the update wins;
// after it come absent results, the status of the shown cell, the cumulative pie and last a check
// that there is data to show.
AnalysisStatus OutputStatus(const ADItem* item, const ADUpdateContext* u, const FreqDistSettings& s) {
  Handle results = basicstat::LentResultsOf(u);
  AnalysisStatus status = u->resultStatus;
  if (results == nullptr && status == 0) status = kNoResultsNote;
  if (results != nullptr && status == 0) {
    const FreqDistResults& r = *ResultsOf(results);
    const SInt16 cell = CellOf(u->rep, item->number);
    if (item->type == kFreqTable) {
      // The table covers all cells but can report one status only, so it takes that of cell 0.
      // Other cells that failed show up as missing values in their columns.
      status = r.isNominal ? 0 : r.cells == nullptr ? kAnalysisNoMemory : ICells(r.cells)[0].status;
    } else if (item->type == kStandardizedHistogram) {
      status = r.isNominal ? kNotForNominal
                           : r.standardized == nullptr || cell >= r.cellCount ? kAnalysisNoMemory
                                                                              : SCells(r.standardized)[cell].status;
    } else if (r.cells == nullptr || cell >= r.cellCount) {
      status = kAnalysisNoMemory;
    } else {
      status = r.isNominal ? LCells(r.cells)[cell].status : ICells(r.cells)[cell].status;
    }
    // Comes after the cell's status and replaces it: while the counts are cumulative no pie is
    // drawn, whatever state the cell is in.
    if (item->type == kPieChart && !s.nonCumulative) status = kCumulativePie;
  }
  if (status == 0) {
    const SInt16 itemType = item->type == kFreqTable ? kBodyItem
                            : item->type == kHistogram ? kHistogramValues
                            : item->type == kStandardizedHistogram ? kStandardizedValues
                                                                   : kPieValues;
    // Even with a status of 0 the variable may have been cleared for lack of memory, so the
    // variable itself is asked. This works only if variables are filled before their view display,
    // the order FillNew keeps.
    const ObjectID first = ADGetItemID(u->displayData, kADResultVariables, UInt16(itemType),
                                       UInt16(item->type == kFreqTable ? 1 : item->number), nullptr, 0);
    if (first == 0 || !DoesVariableHaveData(first)) status = kNoDataNote;
    else if (item->type == kFreqTable && IsNominal(u->rep, results) && s.normalFit) status = kNotForNominal;
  }
  return status;
}

void FreqAddNotes(const ADItem* item, const ADUpdateContext* u, AnalysisStatus status) {
  Str255 text;
  text[0] = 0;
  Handle results = basicstat::LentResultsOf(u);
  if (status == 0) {
    // A display without a problem can still carry a note: rows that could not be assigned to a
    // cell because of missing split values. With any other status that status supplies the text,
    // and an empty text adds no note.
    if (results != nullptr && ResultsOf(results)->unsplitRows) GetNKAErrorString(kMissingSplitNote, text);
  } else {
    GetAnalysisErrorString(RepOf(u->rep)->analysis, status, text);
  }
  if (text[0] != 0) AddNoteToDisplayObject(item->object, text, 1);
}

void SetTableFormats(const ADItem* item, Handle results, const FreqDistSettings& s) {
  // The old formats go first, because a change of shown measures moves the count columns and would
  // leave their format on other columns.
  ClearSpreadSheetCellFormatting(item->object);
  const bool nominal = ResultsOf(results)->isNominal;
  const SInt16 k = ShownMeasures(s);
  // The distance between the count columns of neighbouring cells. With three measures and the
  // normal fit it is 6, so a continuous variable's counts are in columns 3, 9, 15; a nominal one
  // with three measures has them in columns 1, 4, 7.
  const SInt16 step = nominal ? k : SInt16(k * (s.normalFit ? 2 : 1));
  const SInt16 first = nominal ? 1 : 3;
  const UInt8 counts[8] = {2, 0, 0, 0, 0, 0, 2, 0};
  if (s.showCount && step > 0)
    for (SInt32 c = 0; c < ResultsOf(results)->cellCount; ++c)
      SetSpreadSheetCellFormatting(item->object, counts, kAnyRow, SInt16(first + c * step));
  if (nominal || ResultsOf(results)->cells == nullptr) return;
  const SInt16 lastRow = SInt16(IHeader(ResultsOf(results)->cells)->intervalCount + 1);
  const UInt8 marker[8] = {5, 0, 0, 0, 0, 0, 0, 0};
  SetSpreadSheetCellFormatting(item->object, marker, lastRow, 1);
  SetSpreadSheetCellFormatting(item->object, marker, lastRow, 2);
  Str255 total;
  GetIndString(total, kUsageTexts, kUsageAllCells);
  ParameterAddValue(item->object, kMarkersKey, 1, UInt32(total[0]) + 1, total);
}

// A plotted curve follows the histogram it lies over, so it is redrawn when cumulation, columns or
// the measure change, and after a calculation only if the counts of its own histogram did. Other
// kinds of change leave it alone.
bool CurveRedrawn(SInt16 type, const ADUpdateContext* u) {
  const uintptr_t arg = u->privateData;
  if (u->changeKind == kUpdateNewParameters && arg != 0) {
    const FreqParChange c = *reinterpret_cast<const FreqParChange*>(arg);
    return !c.refinish && (c.cumulationChanged || c.columnsChanged || c.measureChanged);
  }
  if (u->changeKind == kUpdateAfterCalculation) {
    if (arg == 0) return true;
    const FreqOutputFlags f = *reinterpret_cast<const FreqOutputFlags*>(arg);
    return type == kNormalCurve ? f.countsChanged : f.standardizedChanged;
  }
  return false;
}

/* ---- Build ---- */

struct Build {
  FailContext fail;
  Handle displayData;
  Handle rep;
  ObjectID display;
  AnalysisStatus status;
  ViewDisplayRequest request;
  // View displays made during this build but not yet in the display's list. Lookups pass this list
  // along so that a display made a moment ago is found; FreqDisplayBuild inserts them together at
  // the end.
  Handle pending3;
  SInt16 pendingCount3;
  // New result variables waiting to be inserted. Unlike the view displays they are inserted by
  // PlotUsage itself, because FillNew must be able to identify them straight away.
  Handle pending1;
  SInt16 pendingCount1;
  bool announced;
  bool signalled;
};

// The way out of a build once it has been signalled, for success as well as failure. It frees the
// pending lists, which may still be null on an early exit, and does not return, so callers need no
// code after it.
[[noreturn]] void FreqEndBuild(Build& b, OMStatus status) {
  DisposeAndClear(&b.pending3);
  DisposeAndClear(&b.pending1);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

ObjectID FreqPlotVariable(Build& b, SInt16 itemType, SInt16 j, UInt32 dataType, SInt16 nameItem, UInt8 dataVariable,
                      bool* made) {
  *made = false;
  // Looks in the display's list and among the pending items before making anything. That is how
  // the histogram and the pie chart of one number come to share their level names. The flag made
  // tells the caller which of the two happened.
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), UInt16(j), b.pending1, b.pendingCount1);
  if (v != 0) return v;
  Str255 name;
  GetIndString(name, kFreqVariableNames, nameItem);
  v = CreateResultVariable(dataType, b.display, name, dataVariable);
  if (v == 0) return 0;
  const ADItem item{v, itemType, j, 0};
  std::memcpy(*b.pending1 + Size(b.pendingCount1) * Size(sizeof(ADItem)), &item, sizeof item);
  ++b.pendingCount1;
  *made = true;
  return v;
}

/* The usage of one new view display: its variables and their roles. */
VarUsage PlotUsage(Build& b, SInt16 type, SInt16 j, bool nominal, ObjectID* existingLabels) {
  const FreqDistSettings& s = *FreqSettings(b.rep);
  const SInt16 valuesType = type == kHistogram ? kHistogramValues : type == kStandardizedHistogram ? kStandardizedValues : kPieValues;
  bool made = false;
  const ObjectID values = FreqPlotVariable(b, valuesType, j, s.plottedMeasure == 0 ? kLongType : kExtendedType,
                                       kPlotValuesName, 1, &made);
  if (values == 0) return nullptr;
  ObjectID labels = 0;
  if (nominal && type != kStandardizedHistogram) {
    labels = FreqPlotVariable(b, kLabelsItem, j, kTextType, kPlotLabelsName, 0, &made);
    // Labels that existed before are already filled. Reporting them lets FillNew skip them instead
    // of writing the same names again.
    if (labels != 0 && !made) *existingLabels = labels;
  }
  VarUsage u = NewVarUsage(labels != 0 ? 2 : 1);
  if (u == nullptr) return nullptr;
  VarUsageEntry e{values, kVarSpecPlotValues, kMappedAppearance, 0};
  SetUsageEntry(u, 1, &e);
  if (labels != 0) {
    VarUsageEntry l{labels, kVarSpecPlotLabels, kMappedAppearance, 0};
    SetUsageEntry(u, 2, &l);
  }
  // Must happen before the usage is returned: FillNew looks each variable up in the display's list
  // and passes over those it can't identify, which would leave a new plot empty.
  if (b.pendingCount1 > 0) {
    ADInsertItems(b.displayData, kADResultVariables, b.pendingCount1, reinterpret_cast<const ADItem*>(*b.pending1));
    b.pendingCount1 = 0;
  }
  return u;
}

VarUsage TableUsage(Build& b, bool nominal) {
  VarUsage u = NewVarUsage(3);
  if (u == nullptr) return nullptr;
  TableVarsRequest q{};
  q.bodyType = kBodyItem;
  q.bodyNumber = 1;
  GetIndString(q.name, kFreqVariableNames, kTableName);
  q.rowMajor = 0;
  // An item type of 0 stands for no row header, as a continuous variable's rows are described by
  // the two bounds columns in the body.
  q.rowHeaderType = nominal ? kRowHeaderItem : 0;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = kColumnHeaderItem;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kExtendedType;
  q.dataVariable = 0;
  if (SetUpTableVars(&q, b.display, u, nullptr, b.displayData) != kOMDone) DisposeVarUsage(&u);
  return u;
}

// Fills the variables first and the view display last, because the view's notes depend on whether
// its variable has data. The kUpdateBuild kind makes every variable and title count as changed, so
// no change record is needed.
void FillNew(Build& b, ObjectID viewDisplay, SInt16 type, SInt16 j, VarUsage usage, ObjectID skip) {
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  for (SInt16 i = 1; usage != nullptr && i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e) || e.variable == 0 || e.variable == skip) continue;
    UInt16 t = 0, n = 0, list = 0;
    if (ADIdentifyItem(b.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone) continue;
    const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
    FillFreqVariable(&item, &u);
  }
  const ADItem view{viewDisplay, type, j, 0};
  FillFreqViewDisplay(&view, &u);
}

void BuildOne(Build& b, SInt16 type, SInt16 j, bool nominal) {
  if (StopComputation()) FreqEndBuild(b, kBuildStopped);
  // A display that exists already, in the list or still pending, is left as it is. Repeating a
  // build therefore adds only what is lacking.
  if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(j), b.pending3, b.pendingCount3) != 0) return;
  // The change is announced once per build and before the first new object, so a build that adds
  // nothing leaves the display unmarked.
  if (!b.announced) {
    OMImChanging(b.display, kChangeSavedOnly);
    b.announced = true;
  }
  ViewDisplayRequest& q = b.request;
  q.itemType = type;
  q.itemNumber = j;
  q.existingInnard = 0;
  q.pendingCount3 = b.pendingCount3;
  VarUsage usage = nullptr;
  ObjectID skip = 0, made = 0;
  if (type == kNormalCurve || type == kStandardNormalCurve) {
    q.innardClass = kCurveClass;
    q.displayOption = 0;
    q.usage = nullptr;
    // A curve is drawn into the histogram of the same number, looked up among the pending displays
    // too. If there is none yet, no curve is made, so the list of types must name a histogram
    // before its curve.
    q.existingInnard = ADGetItemID(b.displayData, kADViewDisplays, type == kNormalCurve ? kHistogram : kStandardizedHistogram,
                                   UInt16(j), b.pending3, b.pendingCount3);
    if (q.existingInnard == 0) return;
    made = CreateLineOrCurveDisplay(&q);
  } else {
    q.innardClass = type == kFreqTable ? kTableViewClass : type == kPieChart ? kPieClass : kHistogramClass;
    q.displayOption = type == kFreqTable ? 1 : 2;
    usage = type == kFreqTable ? TableUsage(b, nominal) : PlotUsage(b, type, j, nominal, &skip);
    if (usage == nullptr) return;
    q.usage = usage;
    made = CreateViewDisplay(&q);
  }
  if (made != 0) {
    b.pendingCount3 = q.pendingCount3;
    // The request is recorded per type, not per graph, so only the first number does it.
    if (j == 1) UpdateDisplayRequests(b.rep, type, 1, 1);
    if (type == kStandardizedHistogram) RepOf(b.rep)->status = kAnalysisNoResults;
    if (type <= kPieChart) FillNew(b, made, type, j, usage, skip);
  }
  // The request is reused for the next display, so its usage pointer is cleared before the usage
  // it points to is disposed of.
  q.usage = nullptr;
  DisposeVarUsage(&usage);
}

}  // namespace

// Entry point for one result variable, called by FillNew and by updates. VariableRefilled filters
// out changes that don't concern the item; what passes is rebuilt completely from the lent results
// and the current settings.
OMStatus FillFreqVariable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || !VariableRefilled(item->type, u)) return kOMDone;
  const FreqDistSettings* s = FreqSettings(u->rep);
  if (s == nullptr) return kOMDone;
  Handle results = basicstat::LentResultsOf(u);
  switch (item->type) {
    case kBodyItem:
      if (IsNominal(u->rep, results)) FillLevelTable(item->object, results, *s);
      else FillIntervalTable(item->object, results, *s);
      break;
    case kRowHeaderItem:
    case kLabelsItem: FillLevelNames(item->object, u->rep, results, item->type == kRowHeaderItem); break;
    case kColumnHeaderItem: FreqFillColumnHeader(item->object, u->rep, results, *s, u->changeKind); break;
    case kHistogramValues:
    case kStandardizedValues:
    case kPieValues: FillPlotValues(item->object, item->type, item->number, u->rep, results, *s); break;
    default: break;
  }
  return kOMDone;
}

OMStatus FillFreqViewDisplay(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  const FreqDistSettings* sp = FreqSettings(u->rep);
  if (sp == nullptr) return kOMDone;
  const FreqDistSettings s = *sp;
  const SInt16 type = item->type;
  const UInt32 kind = u->changeKind;
  // Curves have no title, labels or notes of their own; at most they are redrawn.
  if (type == kNormalCurve || type == kStandardNormalCurve) {
    if (CurveRedrawn(type, u)) UpdatePlottedCurve(item->object);
    return kOMDone;
  }
  if (type < kFreqTable || type > kPieChart) return kOMDone;
  const bool split = CountUsage(RepOf(u->rep)->usage, kRoleSplit) > 0;
  if (FreqTitleWanted(type, u, split)) FreqSetTitle(item, u);
  if (type == kHistogram || type == kStandardizedHistogram) SetAxisLabels(item, u, s);
  // Bars start from a fixed zero. This is set only when the histogram is built, so later updates
  // don't overwrite these two parameters.
  if (kind == kUpdateBuild && (type == kHistogram || type == kStandardizedHistogram)) {
    const UInt8 locked = 1;
    const double lower = 0.0;
    ParameterAddValue(item->object, kYLockedKey, 1, sizeof locked, &locked);
    ParameterAddValue(item->object, kYLowerKey, 1, sizeof lower, &lower);
  }
  const uintptr_t arg = u->privateData;
  bool refresh = kind == kUpdateRefresh;
  if (kind == kUpdateNewParameters && arg != 0) {
    const FreqParChange c = *reinterpret_cast<const FreqParChange*>(arg);
    // The only parameter changes that alter a note here: cumulation makes a pie chart possible or
    // impossible, and the normal fit decides whether a nominal table gets its note.
    refresh = !c.refinish && ((type == kPieChart && c.cumulationChanged) || (type == kFreqTable && c.normalFitChanged));
  }
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || refresh) {
    // Old volatile parts go before the new note is added, so that repeated refreshes don't pile up
    // notes.
    if (refresh) RemoveVolatilesFromDisplayObject(item->object);
    if (type != kFreqTable) SetIntervalGeometry(item, u, s);
    FreqAddNotes(item, u, OutputStatus(item, u, s));
  }
  Handle results = basicstat::LentResultsOf(u);
  if (type == kFreqTable && results != nullptr && (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateNewParameters))
    SetTableFormats(item, results, s);
  return kOMDone;
}

OMStatus FreqDisplayBuild(OMMessage* m) {
  DisplayBuildMessage& msg = OMArgs<DisplayBuildMessage>(m);
  Build b{};
  b.displayData = m->data;
  b.rep = msg.rep;
  b.display = m->target;
  b.status = msg.status;
  if (b.displayData == nullptr || !ValidRep(b.rep)) return kAnalysisNotAnswered;
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    if (msg.count < 1 || msg.displayTypes == nullptr || *msg.displayTypes == nullptr) FreqEndBuild(b, kAnalysisNotAnswered);
    msg.added = 0;
    Handle results = RepOf(b.rep)->lentResults;
    const bool nominal = IsNominal(b.rep, results);
    const SInt16 perCell = PerCellCount(results);
    // The count in the message is cut to what the handle really holds, at 2 bytes per type, so the
    // loops never read past its end.
    const SInt32 count = SInt32(std::min<Size>(msg.count, GetHandleSize(msg.displayTypes) / 2));
    SInt32 total = 0;
    // An upper bound for the pending list: one table, or one graph per cell for any other type.
    // Types 1, 2 and 4 with 3 split cells give 1 + 3 + 3 = 7. Displays that exist already are
    // counted as well, which only makes the list larger than needed.
    for (SInt32 i = 0; i < count; ++i)
      total += reinterpret_cast<const SInt16*>(*msg.displayTypes)[i] == kFreqTable ? 1 : perCell;
    b.request.displayData = b.displayData;
    b.request.view = msg.view;
    b.request.analysis = reinterpret_cast<const AnalysisDisplayData*>(*b.displayData)->analysis;
    b.request.analysisDisplay = b.display;
    // A single display needs no pending list. The list stays null then, which is why the loop
    // below also compares the number of view displays to notice that something was added.
    if (total > 1) {
      b.pending3 = NiceNewHandleClear(Size(total) * Size(sizeof(ADItem)));
      if (b.pending3 == nullptr) FreqEndBuild(b, memFullErr);
    }
    b.pending1 = NiceNewHandleClear(3 * Size(sizeof(ADItem)));
    if (b.pending1 == nullptr) FreqEndBuild(b, memFullErr);
    b.request.pendingList3 = b.pending3;
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 type = reinterpret_cast<const SInt16*>(*msg.displayTypes)[i];
      if (type < kFreqTable || type > kStandardNormalCurve) continue;
      const SInt16 last = type == kFreqTable ? 1 : perCell;
      for (SInt16 j = 1; j <= last; ++j) {
        const SInt16 before = b.pendingCount3;
        const UInt32 had = ADCountItems(b.displayData, kADViewDisplays, kADAnyValue);
        BuildOne(b, type, j, nominal);
        if (b.pendingCount3 > before || ADCountItems(b.displayData, kADViewDisplays, kADAnyValue) > had) msg.added = 1;
      }
    }
    if (b.pending3 != nullptr && b.pendingCount3 > 0)
      ADInsertItems(b.displayData, kADViewDisplays, b.pendingCount3, reinterpret_cast<const ADItem*>(*b.pending3));
    FreqEndBuild(b, kOMDone);
  });
}

// Brings the plots to n per type after the number of cells may have changed. Types for which
// SyncADItems answers 0 are collected and built in one message. The table is not among them, as it
// exists once whatever the number of cells.
OMStatus SyncFreqDisplays(Handle rep, ObjectID result, SInt16 n, bool withStatus) {
  Handle data = OMGetObjectData(result);
  if (!ValidResult(data)) return kOMDone;
  const AnalysisResultData d = *reinterpret_cast<const AnalysisResultData*>(*data);
  if (d.display == 0 || RepOf(rep)->parameters == nullptr) return kOMDone;
  const bool fit = SettingsOf(RepOf(rep)->parameters)->normalFit != 0;
  SInt16 list[6];
  SInt16 count = 0;
  for (SInt16 type : {kHistogram, kStandardizedHistogram, kPieChart}) {
    if (!DisplayIsRequested(&RepOf(rep)->requests, type)) continue;
    // A histogram goes into the list before its curve, because BuildOne makes a curve only where
    // the histogram is already there. At most five entries arise: two histograms, their two curves
    // and the pie chart.
    if (SyncADItems(d.display, UInt16(type), UInt16(n), kADViewDisplays) == 0) list[count++] = type;
    if (type == kPieChart) continue;
    const SInt16 curve = type == kHistogram ? kNormalCurve : kStandardNormalCurve;
    if (!fit) {
      // With the fit switched off the curves are removed altogether, while the histograms under
      // them stay.
      DisposeOneADType(d.display, UInt16(curve), kADViewDisplays);
    } else if (SyncADItems(d.display, UInt16(curve), UInt16(n), kADViewDisplays) == 0) {
      list[count++] = curve;
    }
  }
  if (count == 0) return kOMDone;
  Handle types = NewDisplayTypeList(list, count);
  if (types == nullptr) return kOMDone;
  const OMStatus answer = RebuildWithLentResults(d.display, rep, d.results, withStatus ? d.status : 0, types, count);
  return answer == kBuildStopped ? kBuildStopped : kOMDone;
}

OMStatus FreqMapSpecs(OMMessage* m) {
  VarSpecMapMessage& msg = OMArgs<VarSpecMapMessage>(m);
  const SInt16 type = msg.item.type, number = msg.item.number;
  if (type < kFreqTable || type > kPieChart) return kAnalysisNotAnswered;
  msg.answer = nullptr;
  Handle data = m->data;
  std::vector<SInt16> codes;
  // No list of specs means a request for everything the display uses. The level names are then
  // included only if this graph has them, which is the case for plots of a nominal variable.
  if (msg.count < 1 || msg.specs == nullptr || *msg.specs == nullptr) {
    if (type == kFreqTable) codes = {kVarSpecTableBody, kVarSpecRowHeader, kVarSpecColumnHeader};
    else codes = {kVarSpecPlotValues};
    if (type != kFreqTable && ADGetItemID(data, kADResultVariables, kLabelsItem, UInt16(number), nullptr, 0) != 0)
      codes.push_back(kVarSpecPlotLabels);
  } else {
    const SInt32 n = SInt32(std::min<Size>(msg.count, GetHandleSize(msg.specs) / Size(sizeof(VarSpec))));
    for (SInt32 i = 0; i < n; ++i) codes.push_back(reinterpret_cast<const VarSpec*>(*msg.specs)[i].role);
  }
  // The same role leads to different variables depending on the display: plot values mean item
  // type 4 for a histogram, 5 for a standardized one and 6 for a pie chart. Roles that a display
  // doesn't have give 0.
  auto itemType = [&](SInt16 code) -> SInt16 {
    switch (type) {
      case kFreqTable:
        return code == kVarSpecTableBody ? kBodyItem : code == kVarSpecRowHeader ? kRowHeaderItem
               : code == kVarSpecColumnHeader ? kColumnHeaderItem : 0;
      case kHistogram: return code == kVarSpecPlotValues ? kHistogramValues : code == kVarSpecPlotLabels ? kLabelsItem : 0;
      case kStandardizedHistogram: return code == kVarSpecPlotValues ? kStandardizedValues : 0;
      default: return code == kVarSpecPlotValues ? kPieValues : code == kVarSpecPlotLabels ? kLabelsItem : 0;
    }
  };
  const SInt32 count = SInt32(codes.size());
  const bool ids = m->code == kDisplayMapVarSpecToIDs;
  Handle answer = ids ? NiceNewHandleClear(Size(count) * 4) : NewVarUsage(SInt16(count));
  if (answer == nullptr) return memFullErr;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 t = itemType(codes[size_t(i)]);
    // An unknown role gets the variable 0 but keeps its place, so the n-th answer still belongs to
    // the n-th spec asked for.
    const ObjectID v = t == 0 ? 0 : ADGetItemID(data, kADResultVariables, UInt16(t), UInt16(number), nullptr, 0);
    if (ids) {
      reinterpret_cast<UInt32*>(*answer)[i] = v;
    } else {
      VarUsageEntry e{v, codes[size_t(i)], kMappedAppearance, 0};
      SetUsageEntry(answer, SInt16(i + 1), &e);
    }
  }
  msg.answer = answer;
  return kOMDone;
}

OMStatus FreqItemDescription(OMMessage* m) {
  ItemDescriptionMessage& msg = OMArgs<ItemDescriptionMessage>(m);
  const AnalysisDisplayData* d = reinterpret_cast<const AnalysisDisplayData*>(*m->data);
  // Only graphs of types 2 to 4 show a single cell, so only they can have a cell name in their
  // description, and only when the analysis has subset information.
  const bool cellName = msg.item.type >= kHistogram && msg.item.type <= kPieChart && GetSubsetInfo(d->analysis) != nullptr;
  GetADItemDescription(m->data, kFreqCode, kFreqItemHelp, cellName ? 1 : 0, &msg);
  return kOMDone;
}

}  // namespace basicstat_frequency
