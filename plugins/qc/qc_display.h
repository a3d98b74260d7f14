/*
** What the four control-chart displays show and the routines that show
** it. A display keeps its result variables in list 1 under the item types
** of its family's map (ChartItemType) and its graphs and tables in list 3
** under their output types. The build makes both; on every update the
** family's fill routine refills the variables (FillAttributeChartItem for
** c/u and p/np, FillVariableChartItem for individuals and subgroup), and
** UpdateChartView dresses each graph and table: title, axis titles,
** centre and limit lines, sigma zones, reference line, marker column,
** count formats and notes.
**
** Output types come in groups of five per chart: four graph styles (line,
** needle, bar, point plot), then the chart's results table; the family's
** other tables follow. Every table is a spreadsheet (view class 102).
*/
#ifndef NB_PLUGINS_QC_QC_DISPLAY_H
#define NB_PLUGINS_QC_QC_DISPLAY_H

#include "analysis_display.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_result_records.h"
#include "result_variables.h"
#include "string_store.h"

namespace qc {

/* A handle's array of n elements; nil when it is missing or shorter. */
template <class T>
const T* ArrayOf(Handle h, SInt32 n) {
  if (h == nullptr || *h == nullptr || n < 0 || GetHandleSize(h) < Size(n) * Size(sizeof(T))) return nullptr;
  return reinterpret_cast<const T*>(*h);
}
/* A limit line's value at point i of n: its constant, or the point's own
   value (missing when the array is short). */
inline double LineAt(const ChartLine& line, SInt32 i, SInt32 n) {
  if (line.constant) return line.value;
  const double* values = ArrayOf<double>(line.perPoint, n);
  return values == nullptr ? ReturnMissingDouble() : values[i];
}
/* The most items a table's header may have. */
constexpr SInt32 kMaxHeaderItems = 32767;

/* What every fill and view routine receives: the display's data, the
   analysis's rep, the result status (0 results, 400 none), the update
   kind and its argument. */
typedef ADUpdateContext DisplayUpdateContext;

/* ---- Usage roles of the chart graphs ---- */
enum : SInt16 {
  kRoleMarkers = 10,
  kRolePlotted = 5003,
  kRolePointLabels = 5005,
  kRoleCusumLegend = 5006,
  kRoleCentreLine = 5011,
  kRoleUpperLimit = 10001,
  kRoleLowerLimit = 10002,
};
constexpr UInt32 kChartAppearance = 4;

/* ---- Update kinds of the fill and view routines ----
   The shared update kinds (analysis/analysis.h) with what the chart's
   arguments carry: kUpdateCosmetic a UsageChangeNote, kUpdateBuild 0,
   kUpdateNewVariables a UsageCountChange, kUpdateNewParameters a
   SettingsChangeRecord, kUpdateAfterCalculation nil or the parts handle,
   kUpdateNumberFormat a NumberInfo*. */

/* ---- Output types ---- */
constexpr SInt16 kGraphsPerChart = 4;
constexpr SInt16 kTypesPerChart = 5;
/* View classes of the four graph styles, and of every table. */
constexpr ClassID kChartGraphClasses[kGraphsPerChart] = {kTCellLinePlotClass, kTCellNeedlePlotClass,
                                                         kTCellBarPlotClass, kTCellPointPlotClass};

/* The display facts of one family (they never change at run time). */
struct DisplayFamily {
  ChartFamily family;
  SInt16 lastOutput;          /* 12, 12, 18, 23 */
  SInt16 chartGroups;         /* groups of five, the cusum group included */
  SInt16 cusumGroup;          /* 0: none */
  SInt16 markerGroup;         /* graphs with violation markers: groups 1.. this (attribute 2, else 1) */
  SInt16 summaryOutput;
  SInt16 testDefinitionsOutput;
  SInt16 capabilityOutput;    /* 0: none */
  SInt16 pointLabelItem;      /* 17, 19, 25 */
  SInt16 lastItemType;        /* 20, 26, 32 */
  SInt16 titleList;           /* B + 3 */
  SInt16 descriptionList;     /* B + 4 */
  SInt16 axisList;            /* B + 11 (subgroup B + 12) */
  SInt16 variableNames;       /* B + 30: item t names the variable of item type t */
  UInt32 analysisCode;
  ClassID nameID;             /* 'STR ' of the display class */
};

const DisplayFamily& DisplayFamilyOf(ChartFamily family);

/* The chart group of an output type: 1.. chartGroups, 0 for the other
   tables and for types outside the family. */
SInt16 ChartGroupOf(const DisplayFamily& f, SInt16 outputType);
/* A graph output (one of the four styles of a chart group). */
bool IsChartGraph(const DisplayFamily& f, SInt16 outputType);
/* The results table of a chart group (5, 10, 15, 20). */
bool IsResultsTable(const DisplayFamily& f, SInt16 outputType);
/* Any table the family shows. */
bool IsChartTable(const DisplayFamily& f, SInt16 outputType);
bool IsCusumOutput(const DisplayFamily& f, SInt16 outputType);

/* The family's item-type map: the result variable of (output type,
   usage role), 0 for a pair the family does not show. */
SInt16 ChartItemType(ChartFamily family, SInt16 outputType, SInt16 role);

/* The usage roles of an output, in order: a graph's usage, or a table's
   default VarSpec roles. The count, 0 for a type the family has not. */
SInt16 OutputRoles(ChartFamily family, SInt16 outputType, SInt16 roles[6]);

/* ---- Shared helpers of the fill and view routines ---- */

/* The results the rep holds for the current result, nil when none. */
Handle ResultsOfContext(const DisplayUpdateContext* u);
/* The settings block of the context's rep, nil when missing or short. */
Handle SettingsOfContext(const DisplayUpdateContext* u);
bool TestsAreOn(const QCCommonSettings& s);
/* The first role-2 variable of the usage, 0 when none. */
ObjectID LabelVariableOf(VarUsage usage);

/* Sends 922 to the variable: extents series, 1, n with lower bounds 1;
   -108 when the blocks cannot be had. */
OMStatus ShapeSeriesVariable(ObjectID variable, SInt32 n, SInt32 series);
/* The variable shaped so and a handle for its n x series doubles; nil,
   with the variable cleared, when either cannot be had. */
Handle NewSeriesData(ObjectID variable, SInt32 n, SInt32 series);
/* The numbers of the tests whose bits are set among tests 1..lastTest,
   joined by ", ": 0xA0 gives "1, 3". */
void FormatViolationCodes(UInt8 flags, SInt16 lastTest, Str255 text);
/* One row of the test definitions table: the standard text of the test,
   or with customised tests "t) " and its parameters in words. */
void FormatTestDefinition(const SpecialCauseTests& tests, SInt16 test, Str255 text);

/* ---- Filling the result variables (list 1) ---- */

/* Whether an attribute display refills one variable for an update. */
Boolean AttributeItemNeedsRefill(SInt16 itemType, UInt32 kind, uintptr_t argument);
/* The same for an individuals or subgroup display. */
Boolean VariableItemNeedsRefill(ChartFamily family, SInt16 itemType, UInt32 kind, uintptr_t argument);
/* The fill entries; every failure ends in an emptied variable. */
void FillAttributeChartItem(ChartFamily family, const ADItem* item, const DisplayUpdateContext* u);
void FillVariableChartItem(ChartFamily family, const ADItem* item, const DisplayUpdateContext* u);

/* ---- Titles ---- */

Boolean ChartTitleNeedsUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument);
/* Stores "Title" 1 on the view display and has "Title" 2 rebuilt. */
void BuildChartTitle(ChartFamily family, const ADItem& viewDisplay, VarUsage usage, Handle settings, CellDesc cell);
/* The limits part of a title; empty outside charts 1-3. */
void DescribeChartLimits(ChartFamily family, SInt16 outputType, Handle settings, const NumberInfo& format,
                         Str255 text);
void DescribeComputedLimits(ChartFamily family, const QCCommonSettings& s, const NumberInfo& format, Str255 text);
void DescribeLimitSource(ChartFamily family, const LimitSource& source, Str255 text);
/* A number as the view display's format writes it. */
void FormatDisplayNumber(double value, const NumberInfo& format, Str255 text);

/* ---- View parameters (list 3) ---- */

void UpdateChartView(ChartFamily family, const ADItem* viewDisplay, const DisplayUpdateContext* u);
Boolean AxisLabelNeedsUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument, bool yAxis);
Boolean ControlLinesNeedUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument);
Boolean SigmaZonesNeedUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument);
Boolean ReferenceLineNeedsUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument);
Boolean TableMarksNeedUpdate(ChartFamily family, SInt16 outputType, UInt32 kind, uintptr_t argument);
void SetChartAxisLabel(ChartFamily family, const ADItem& viewDisplay, VarUsage usage, bool yAxis);
void SetControlLine(ChartFamily family, const ADItem& viewDisplay, SInt16 line, Handle rep);
void SetSigmaZoneLines(ChartFamily family, const ADItem& viewDisplay, Handle rep);
void SetChartReferenceLine(ChartFamily family, const ADItem& viewDisplay, Handle rep);
void SetTableMarks(ChartFamily family, const ADItem& viewDisplay, Handle rep, UInt32 kind);
/* The code of the note a view display shows while results exist; 0 none. */
SInt16 ViewDisplayStatus(ChartFamily family, Handle rep, SInt16 outputType);
/* 526 when a marker table holds fewer marker texts than its chart has
   failed points (its store is full), so some rows show no test numbers;
   else 0. */
SInt16 MarkerTextsStatus(ChartFamily family, const ADItem& viewDisplay, Handle rep);

/* The sigma of the plotted statistic a chart's zones are drawn with, or
   false when the chart shows no zones. Exposed for the tests. */
bool SigmaZoneSpacing(ChartFamily family, SInt16 chart, Handle rep, double* centre, double* sigma);

/* ---- The display classes ---- */

OMStatus DispatchChartDisplay(ChartFamily family, OMMessage* m);
OMStatus BuildChartOutputs(ChartFamily family, DisplayBuildMessage& m);
OMStatus MapChartVarSpecs(ChartFamily family, VarSpecMapMessage& m);
OMStatus DropDisposedViewDisplays(ChartFamily family, Handle displayData, Handle enquirer);

/* Replaces a variable's strings, or clears it when the texts cannot be
   stored; `textOf` gives the text of entry i, or false for an empty one. */
template <class TextOf>
void ReplaceStrings(ObjectID variable, SInt32 count, TextOf textOf) {
  Handle refs = NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * 4);
  StringStore store = refs == nullptr ? nullptr : SSCreate();
  if (refs == nullptr || store == nullptr) {
    if (refs != nullptr) DisposeHandle(refs);
    ClearAGVariable(variable);
    return;
  }
  Str255 text;
  for (SInt32 i = 0; i < count; ++i) {
    if (!textOf(i, text)) continue;
    const UInt32 ref = SSNewPString(store, text);
    if (ref == 0) {
      SSDispose(&store);
      DisposeHandle(refs);
      ClearAGVariable(variable);
      return;
    }
    reinterpret_cast<UInt32*>(*refs)[i] = ref;
  }
  if (count < 1) SetHandleSize(refs, 0);
  ReplaceStringVariableData(variable, refs, store, 0);
}

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_DISPLAY_H
