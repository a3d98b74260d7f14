/*
** The four control-chart display classes (parent TAnalysisDisplay): the
** build of the requested outputs (1928), the mapping of the variables a
** graph or table asks for (1939, 1940), the axis question of a chart's
** graphs (1944), the refreshes (1059, 1032) and the removal of the view
** displays the user threw away (25). They share one dispatcher driven by
** the family's constant tables below.
*/
#include <algorithm>
#include <cstring>

#include "busy_signals.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plots.h"
#include "plugins/common/fail_context.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/qc/qc_display.h"
#include "result_variables.h"
#include "variable_usage.h"
#include "variables.h"

namespace qc {

using namespace nbplugin;

namespace {

// Capacity of the usage, slot and flag blocks of a build. Six is the largest answer of
// OutputRoles: plotted, point labels, centre line, two limits and markers. A graph with a seventh
// role would need this constant and the roles[6] arrays raised together.
constexpr SInt16 kBuildSlots = 6;
// Added to a family's resource base to give its list of variable names, for example 17400 + 30 =
// 17430.
constexpr SInt16 kVariableNamesOffset = 30;

// DisplayFamilyOf picks a row by position, so the rows must stay in the order of the family
// numbers. Output numbers run through the chart groups first, five to a group, then the single
// tables: the individual chart has 3 groups (1 to 15), then 16, 17 and 18. A zero for the cusum
// group or the capability output means that the family has none, and the code tests for that
// before comparing.
const DisplayFamily kDisplayFamilies[] = {
    {kChartCU, 12, 2, 0, 2, 11, 12, 0, 17, 20, 17403, 17404, 17411, 17400 + kVariableNamesOffset, kCUCode, 7403},
    {kChartPNP, 12, 2, 0, 2, 11, 12, 0, 17, 20, 17303, 17304, 17311, 17300 + kVariableNamesOffset, kPNPCode, 7303},
    {kChartIndividual, 18, 3, 3, 1, 16, 17, 18, 19, 26, 17203, 17204, 17211, 17200 + kVariableNamesOffset,
     kIndividualCode, 7203},
    {kChartSubgroup, 23, 4, 4, 1, 21, 22, 23, 25, 32, 17103, 17104, 17112, 17100 + kVariableNamesOffset,
     kSubgroupCode, 7103},
};

/* One entry of an item-type map: the outputs it covers (a graph group
   stands for its four styles), the role and the item type. */
struct ItemMapEntry {
  // Exactly one of group and output is non-zero in an entry; LookUp relies on this to keep graph
  // and table entries apart.
  SInt16 group;   /* chart group of the graphs, or 0 */
  SInt16 output;  /* a table output, or 0 */
  SInt16 role;
  SInt16 item;
};

// Item 17, the point labels, serves both chart groups, so the second graph built finds the
// variable that the first one made. The item numbers also index the family's list of variable
// names, so renumbering an entry means reordering that list.
constexpr ItemMapEntry kAttributeMap[] = {
    {1, 0, kRolePlotted, 1},        {1, 0, kRoleCentreLine, 2},     {1, 0, kRoleUpperLimit, 3},
    {1, 0, kRoleLowerLimit, 4},     {1, 0, kRoleMarkers, 5},        {1, 0, kRolePointLabels, 17},
    {0, 5, kVarSpecTableBody, 6},   {0, 5, kVarSpecRowHeader, 7},   {0, 5, kVarSpecColumnHeader, 8},
    {2, 0, kRolePlotted, 9},        {2, 0, kRoleCentreLine, 10},    {2, 0, kRoleUpperLimit, 11},
    {2, 0, kRoleLowerLimit, 12},    {2, 0, kRoleMarkers, 13},       {2, 0, kRolePointLabels, 17},
    {0, 10, kVarSpecTableBody, 14}, {0, 10, kVarSpecRowHeader, 15}, {0, 10, kVarSpecColumnHeader, 16},
    {0, 11, kVarSpecTableBody, 18}, {0, 11, kVarSpecRowHeader, 19}, {0, 12, kVarSpecTableBody, 20},
};

// Item 19 is both the point labels of all three chart groups and the row header of table 10, while
// tables 5 and 15 have row headers of their own (6 and 17). Group 2 has no markers entry, which
// agrees with the marker rule in OutputRoles.
constexpr ItemMapEntry kIndividualMap[] = {
    {1, 0, kRolePlotted, 1},        {1, 0, kRoleCentreLine, 2},     {1, 0, kRoleUpperLimit, 3},
    {1, 0, kRoleLowerLimit, 4},     {1, 0, kRoleMarkers, 23},       {1, 0, kRolePointLabels, 19},
    {0, 5, kVarSpecTableBody, 5},   {0, 5, kVarSpecRowHeader, 6},   {0, 5, kVarSpecColumnHeader, 7},
    {2, 0, kRolePlotted, 8},        {2, 0, kRoleCentreLine, 9},     {2, 0, kRoleUpperLimit, 10},
    {2, 0, kRoleLowerLimit, 11},    {2, 0, kRolePointLabels, 19},   {0, 10, kVarSpecTableBody, 12},
    {0, 10, kVarSpecRowHeader, 19}, {0, 10, kVarSpecColumnHeader, 13}, {3, 0, kRolePlotted, 14},
    {3, 0, kRoleCusumLegend, 15},   {3, 0, kRoleMarkers, 24},       {3, 0, kRolePointLabels, 19},
    {0, 15, kVarSpecTableBody, 16}, {0, 15, kVarSpecRowHeader, 17}, {0, 15, kVarSpecColumnHeader, 18},
    {0, 16, kVarSpecTableBody, 20}, {0, 16, kVarSpecRowHeader, 21}, {0, 17, kVarSpecTableBody, 22},
    {0, 18, kVarSpecTableBody, 25}, {0, 18, kVarSpecRowHeader, 26},
};

// Item 25 is shared by the point labels of the four chart groups and the row headers of tables 10
// and 15. Markers exist for groups 1 and 4 alone. A role that OutputRoles lists but this map lacks
// would come out as item type 0.
constexpr ItemMapEntry kSubgroupMap[] = {
    {1, 0, kRolePlotted, 1},        {1, 0, kRoleCentreLine, 2},     {1, 0, kRoleUpperLimit, 3},
    {1, 0, kRoleLowerLimit, 4},     {1, 0, kRoleMarkers, 29},       {1, 0, kRolePointLabels, 25},
    {0, 5, kVarSpecTableBody, 5},   {0, 5, kVarSpecRowHeader, 6},   {0, 5, kVarSpecColumnHeader, 7},
    {2, 0, kRolePlotted, 8},        {2, 0, kRoleCentreLine, 9},     {2, 0, kRoleUpperLimit, 10},
    {2, 0, kRoleLowerLimit, 11},    {2, 0, kRolePointLabels, 25},   {0, 10, kVarSpecTableBody, 12},
    {0, 10, kVarSpecRowHeader, 25}, {0, 10, kVarSpecColumnHeader, 13}, {3, 0, kRolePlotted, 14},
    {3, 0, kRoleCentreLine, 15},    {3, 0, kRoleUpperLimit, 16},    {3, 0, kRoleLowerLimit, 17},
    {3, 0, kRolePointLabels, 25},   {0, 15, kVarSpecTableBody, 18}, {0, 15, kVarSpecRowHeader, 25},
    {0, 15, kVarSpecColumnHeader, 19}, {4, 0, kRolePlotted, 20},    {4, 0, kRoleCusumLegend, 21},
    {4, 0, kRoleMarkers, 30},       {4, 0, kRolePointLabels, 25},   {0, 20, kVarSpecTableBody, 22},
    {0, 20, kVarSpecRowHeader, 23}, {0, 20, kVarSpecColumnHeader, 24}, {0, 21, kVarSpecTableBody, 26},
    {0, 21, kVarSpecRowHeader, 27}, {0, 22, kVarSpecTableBody, 28}, {0, 23, kVarSpecTableBody, 31},
    {0, 23, kVarSpecRowHeader, 32},
};

// A non-zero group selects graph entries and ignores the output; group 0 selects by table output.
// In kAttributeMap, group 2 with kRoleUpperLimit gives 11, and group 0 with output 10 and
// kVarSpecRowHeader gives 15.
template <size_t N>
SInt16 LookUp(const ItemMapEntry (&map)[N], SInt16 group, SInt16 output, SInt16 role) {
  for (const ItemMapEntry& e : map)
    if (e.role == role && ((group != 0 && e.group == group) || (group == 0 && e.output == output))) return e.item;
  // 0 stands for no such item; the VarSpec mapping turns it into variable 0.
  return 0;
}

/* The data type of a graph variable's role. */
UInt32 DataTypeOfRole(SInt16 role) {
  // Labels, markers and the cusum legend hold text; the plotted values, centre line and limits are
  // doubles. The type is fixed when the variable is created, so a new text role must be added
  // here.
  return role == kRolePointLabels || role == kRoleMarkers || role == kRoleCusumLegend ? kTextType : kDoubleType;
}

/* ---- Table layouts ---- */

struct TableLayout {
  // The record kind describes a single column whose fields differ in type, listed in fields; the
  // two-dimensional kind has one dataType for the whole body and leaves fieldCount at 0.
  SInt16 kind;        /* kTableBodyTwoD or kTableBodyRecord */
  SInt16 rows, columns;
  UInt32 dataType;
  UInt8 rowMajor;
  bool rowHeader, columnHeader;
  SInt16 fieldCount;
  // Nine entries are just enough for the subgroup summary, the longest record; a longer one needs
  // a larger array.
  SInt16 fields[9];
};

/* Columns of each chart group's results table, by family and group. */
SInt16 ResultsColumns(ChartFamily family, SInt16 group) {
  // The first chart's table of a variables family has one column more than the tables of its other
  // charts; both attribute tables have six.
  switch (family) {
    case kChartCU:
    case kChartPNP: return 6;
    case kChartIndividual: return group == 1 ? 5 : 4;
    default: return group == 1 ? 6 : 5;
  }
}

// Answers false for an output that is not a table of this family, with the layout cleared;
// MakeTableVariables then declines the request. The braced initialisers follow the member order of
// TableLayout, so inserting a member shifts their meaning.
bool LayoutOf(const DisplayFamily& f, SInt16 output, TableLayout* t) {
  *t = TableLayout{};
  if (IsResultsTable(f, output)) {
    *t = TableLayout{kTableBodyTwoD, 0, ResultsColumns(f.family, ChartGroupOf(f, output)), kDoubleType, 1, true,
                     true, 0, {}};
    return true;
  }
  if (output == f.summaryOutput) {
    // A summary mixes doubles and integers in one column, hence a record: each field is one row,
    // and the row count is taken from the field count so that the two cannot disagree.
    t->kind = kTableBodyRecord;
    t->columns = 1;
    t->rowHeader = true;
    const SInt16 d = kDoubleType, l = kLongType, s = kShortType;
    switch (f.family) {
      case kChartIndividual: {
        const SInt16 x[] = {d, d, d, d, d, l, l};
        t->fieldCount = 7;
        std::copy(std::begin(x), std::end(x), t->fields);
        break;
      }
      case kChartSubgroup: {
        const SInt16 x[] = {d, d, d, d, d, d, s, l, l};
        t->fieldCount = 9;
        std::copy(std::begin(x), std::end(x), t->fields);
        break;
      }
      default: {
        const SInt16 x[] = {d, d, d, l, l, l};
        t->fieldCount = 6;
        std::copy(std::begin(x), std::end(x), t->fields);
        break;
      }
    }
    t->rows = t->fieldCount;
    return true;
  }
  if (output == f.testDefinitionsOutput) {
    *t = TableLayout{kTableBodyTwoD, 0, 1, kTextType, 0, false, false, 0, {}};
    return true;
  }
  // The test for 0 keeps an output number of 0, which a caller's list could hold, from matching a
  // family that has no capability table.
  if (f.capabilityOutput != 0 && output == f.capabilityOutput) {
    *t = TableLayout{kTableBodyTwoD, 6, 1, kDoubleType, 0, true, false, 0, {}};
    return true;
  }
  return false;
}

/* ---- The build (1928) ---- */

struct ChartBuild {
  // State shared by the steps of one build. The usage, slots and flags blocks belong to it and are
  // reused for each output, then freed in EndChartBuild; displayData and rep belong to the caller.
  FailContext fail;
  const DisplayFamily* f;
  Handle displayData;
  Handle rep;
  AnalysisStatus status;
  ViewDisplayRequest request;
  VarUsage usage;
  Handle slots;
  Handle flags;
  bool announced;
  bool signalled;
};

// The one way out of a build, for success as well as failure. Control does not come back to the
// caller, so everything the build owns is freed first, and signalled makes sure that SignalEnd
// answers a SignalStart that really took place.
[[noreturn]] void EndChartBuild(ChartBuild& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  DisposeAndClear(&b.slots);
  DisposeAndClear(&b.flags);
  if (b.signalled) {
    SignalEnd();
    b.signalled = false;
  }
  FailWithStatus(b.fail, status);
}

// The count is the first two bytes of the usage block. Rewriting it lets one block sized for six
// entries serve outputs with fewer roles; the block itself is not resized, so n must not exceed
// kBuildSlots.
void SetUsageCount(VarUsage usage, SInt16 n) { std::memcpy(*usage, &n, 2); }

// The item type doubles as the index into the family's string list, counted from 1.
void VariableName(const DisplayFamily& f, SInt16 itemType, Str255 name) {
  GetIndString(name, f.variableNames, itemType);
}

// Reads through the handle without a check; BuildChartOutputs has tested the block with
// ValidDisplayData before any output is built.
ObjectID DisplayObjectOf(Handle displayData) {
  return reinterpret_cast<const AnalysisDisplayData*>(*displayData)->display;
}

/* The variables of one graph output: found in list 1 or made, one usage
   entry per role; a new variable's flag is set. */
OMStatus MakeChartVariables(ChartBuild& b, SInt16 output) {
  SInt16 roles[6];
  const SInt16 count = OutputRoles(b.f->family, output, roles);
  UInt8* flags = reinterpret_cast<UInt8*>(*b.flags);
  // The flags are left over from the previous output and must be cleared. Flag i belongs to role i
  // and so to usage entry i + 1; BuildOneOutput pairs them by that position.
  std::memset(flags, 0, kBuildSlots);
  SInt16 pending = 0;
  SetUsageCount(b.usage, count);
  const ObjectID display = DisplayObjectOf(b.displayData);
  for (SInt16 i = 0; i < count; ++i) {
    const SInt16 t = ChartItemType(b.f->family, output, roles[i]);
    // A variable already in the list, such as point labels made for an earlier chart, is used
    // again and keeps flag 0, so it is not filled a second time.
    ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(t), 1, nullptr, 0);
    if (v == 0) {
      Str255 name;
      VariableName(*b.f, t, name);
      v = CreateResultVariable(DataTypeOfRole(roles[i]), display, name, 0);
      if (v != 0) {
        const bool cusumSeries = roles[i] == kRolePlotted || roles[i] == kRoleMarkers;
        // In a cusum graph the plotted sums and their markers are switched to row-major here,
        // before BuildOneOutput fills them; the labels and the legend are left as created.
        if (IsCusumOutput(*b.f, output) && cusumSeries) MakeVariableRowMajor(v);
        flags[i] = 1;
        // New items collect in the slots and enter the list together after the loop. That is sound
        // because the roles of one graph have different item types, so no later look-up in the
        // loop needs an item still waiting here.
        reinterpret_cast<ADItem*>(*b.slots)[pending++] = ADItem{v, t, 1, 0};
      }
    }
    // An entry is written even when no variable could be made. It then holds variable 0, which
    // keeps the positions in step and is passed over when the items are filled.
    const VarUsageEntry e{v, roles[i], kChartAppearance, 0};
    SetUsageEntry(b.usage, SInt16(i + 1), &e);
  }
  if (pending > 0) ADInsertItems(b.displayData, kADResultVariables, pending, reinterpret_cast<const ADItem*>(*b.slots));
  return kOMDone;
}

// Translates the layout into one request that makes body and headers together. Unlike
// MakeChartVariables it leaves finding and listing the variables to SetUpTableVars, and it decides
// beforehand which of them are to be filled.
OMStatus MakeTableVariables(ChartBuild& b, SInt16 output) {
  TableLayout layout;
  if (!LayoutOf(*b.f, output, &layout)) return kAnalysisNotAnswered;
  const ChartFamily family = b.f->family;
  TableVarsRequest q{};
  q.bodyType = ChartItemType(family, output, kVarSpecTableBody);
  q.bodyNumber = 1;
  q.rows = layout.rows;
  q.columns = layout.columns;
  VariableName(*b.f, q.bodyType, q.name);
  q.rowMajor = layout.rowMajor;
  if (layout.rowHeader) {
    q.rowHeaderType = ChartItemType(family, output, kVarSpecRowHeader);
    q.rowHeaderNumber = 1;
  }
  if (layout.columnHeader) {
    q.columnHeaderType = ChartItemType(family, output, kVarSpecColumnHeader);
    q.columnHeaderNumber = 1;
  }
  q.bodyKind = layout.kind;
  q.dataType = layout.dataType;
  Handle types = nullptr;
  // The record's field types travel in a temporary block of 2-byte codes, which is freed below
  // whether or not SetUpTableVars succeeds.
  if (layout.kind == kTableBodyRecord) {
    types = NiceNewHandle(Size(layout.fieldCount) * 2);
    if (types == nullptr) return memFullErr;
    std::memcpy(*types, layout.fields, size_t(layout.fieldCount) * 2);
    q.count = layout.fieldCount;
    q.types = types;
  }
  UInt8* flags = reinterpret_cast<UInt8*>(*b.flags);
  std::memset(flags, 0, kBuildSlots);
  // Flags follow the order body, row header, column header. No layout has a column header without
  // a row header, so flag 1 belongs to the row header whenever it is set. Results tables set three
  // flags, the summary two and the test definitions one.
  const SInt16 made = SInt16(1 + (layout.rowHeader ? 1 : 0) + (layout.columnHeader ? 1 : 0));
  std::memset(flags, 1, size_t(made));
  /* Shared point labels already filled for the charts are not refilled. */
  if (layout.rowHeader && q.rowHeaderType == b.f->pointLabelItem &&
      ADGetItemID(b.displayData, kADResultVariables, UInt16(q.rowHeaderType), 1, nullptr, 0) != 0)
    flags[1] = 0;
  const OMStatus status = SetUpTableVars(&q, DisplayObjectOf(b.displayData), b.usage, nullptr, b.displayData);
  if (types != nullptr) DisposeHandle(types);
  return status;
}

// Handles one output in a fixed order: variables, usage, view display, data, then the refresh of
// the view. The variables must exist before CreateViewDisplay, because the request carries their
// usage, and are filled before the view is updated from them.
void BuildOneOutput(ChartBuild& b, SInt16 output, DisplayBuildMessage& m) {
  // Checked before each output, so a stop takes effect between outputs; those finished earlier are
  // not undone here.
  if (StopComputation()) EndChartBuild(b, kBuildStopped);
  // An output that already has a view display is left alone, so asking for it again adds no second
  // one.
  if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(output), 1, nullptr, 0) != 0) return;
  // Announced once per build, and only when some output really has to be made; a request whose
  // outputs all exist changes nothing.
  if (!b.announced) {
    OMImChanging(b.request.analysisDisplay, kChangeSavedOnly);
    b.announced = true;
  }
  const DisplayFamily& f = *b.f;
  b.request.itemType = output;
  OMStatus status;
  if (IsChartGraph(f, output)) {
    // The four graph styles repeat in each group, so the class depends on the position within the
    // group: outputs 1 and 6 both give index 0, outputs 4 and 9 both give 3.
    b.request.innardClass = kChartGraphClasses[(output - 1) % kTypesPerChart];
    status = MakeChartVariables(b, output);
  } else {
    b.request.innardClass = kTableViewClass;
    status = MakeTableVariables(b, output);
  }
  if (status != kOMDone) EndChartBuild(b, status);
  const ObjectID viewDisplay = CreateViewDisplay(&b.request);
  // A view display that cannot be created ends this output alone; the loop in BuildChartOutputs
  // goes on to the next. The added mark is set only after this point.
  if (viewDisplay == 0) return;
  m.added = 1;
  UpdateDisplayRequests(b.rep, output, 1, 1);
  const DisplayUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  // Bounded by the flag block as well as by the usage count, since the loop reads one flag per
  // entry.
  const SInt16 entries = std::min<SInt16>(UsageCount(b.usage), kBuildSlots);
  for (SInt16 i = 1; i <= entries; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(b.usage, i, &e) || e.variable == 0) continue;
    if (reinterpret_cast<const UInt8*>(*b.flags)[i - 1] == 0) continue;
    // The item type is worked out again from the entry's role, so graphs and tables take the same
    // path here whichever routine filled the usage.
    const ADItem item{e.variable, ChartItemType(f.family, output, e.role), 1, 0};
    if (IsAttributeChart(f.family)) FillAttributeChartItem(f.family, &item, &u);
    else FillVariableChartItem(f.family, &item, &u);
  }
  const ADItem view{viewDisplay, output, 1, 0};
  UpdateChartView(f.family, &view, &u);
  if (ValidRep(b.rep)) RepOf(b.rep)->status = kAnalysisNoResults;
}

/* ---- 1944 ---- */

OMStatus AnswerGraphQuery(const DisplayFamily& f, DisplayGraphQueryMessage& m) {
  // Only dimension 1 of a graph output is answered; tables and other dimensions are declined with
  // the message untouched.
  if (m.dimension != 1 || !IsChartGraph(f, m.itemType)) return kAnalysisNotAnswered;
  m.endInset = 0;
  m.noZeroLine = 1;
  return kOMDone;
}

/* ---- Callbacks of 1059 and 1032 ---- */

template <ChartFamily F>
OMStatus FillCallback(const ADItem* item, const ADUpdateContext* u) {
  // The callback type has no parameter for the family, so the family is built into the function:
  // each one gets its own instance, and FillProcOf and ViewProcOf choose among them.
  if (IsAttributeChart(F)) FillAttributeChartItem(F, item, u);
  else FillVariableChartItem(F, item, u);
  return kOMDone;
}

template <ChartFamily F>
OMStatus ViewCallback(const ADItem* item, const ADUpdateContext* u) {
  UpdateChartView(F, item, u);
  return kOMDone;
}

ADUpdateProc FillProcOf(ChartFamily family) {
  switch (family) {
    case kChartCU: return FillCallback<kChartCU>;
    case kChartPNP: return FillCallback<kChartPNP>;
    case kChartIndividual: return FillCallback<kChartIndividual>;
    default: return FillCallback<kChartSubgroup>;
  }
}

ADUpdateProc ViewProcOf(ChartFamily family) {
  switch (family) {
    case kChartCU: return ViewCallback<kChartCU>;
    case kChartPNP: return ViewCallback<kChartPNP>;
    case kChartIndividual: return ViewCallback<kChartIndividual>;
    default: return ViewCallback<kChartSubgroup>;
  }
}

// Must precede any cast of the block to AnalysisDisplayData; a null, emptied or short block fails.
bool ValidDisplayData(Handle data) {
  return data != nullptr && *data != nullptr && GetHandleSize(data) >= Size(sizeof(AnalysisDisplayData));
}

}  // namespace

/* ---- The family tables ---- */

const DisplayFamily& DisplayFamilyOf(ChartFamily family) {
  // An out-of-range family is clamped instead of reading outside the table: 0 gives the first row,
  // and a number past kChartSubgroup gives the last. Callers that must refuse such a number test
  // it themselves.
  const int i = std::clamp<int>(family, kChartCU, kChartSubgroup) - 1;
  return kDisplayFamilies[i];
}

// Groups count from 1: with five types to a chart, outputs 1 to 5 give 1 and 6 to 10 give 2. The
// single tables after the charts give 0, as does any output below 1; output 16 of the individual
// chart is one of these.
SInt16 ChartGroupOf(const DisplayFamily& f, SInt16 output) {
  if (output < 1 || output > f.chartGroups * kTypesPerChart) return 0;
  return SInt16((output - 1) / kTypesPerChart + 1);
}

// The last type of each group is its results table, so a remainder of 0 separates the table from
// the graphs: 6 to 9 are graphs, 10 is not.
bool IsChartGraph(const DisplayFamily& f, SInt16 output) {
  return ChartGroupOf(f, output) != 0 && output % kTypesPerChart != 0;
}

bool IsResultsTable(const DisplayFamily& f, SInt16 output) {
  return ChartGroupOf(f, output) != 0 && output % kTypesPerChart == 0;
}

bool IsChartTable(const DisplayFamily& f, SInt16 output) {
  return IsResultsTable(f, output) || (output > f.chartGroups * kTypesPerChart && output <= f.lastOutput);
}

// Without the test for 0, a family with no cusum would match on its summary output, whose chart
// group is also 0.
bool IsCusumOutput(const DisplayFamily& f, SInt16 output) {
  return f.cusumGroup != 0 && ChartGroupOf(f, output) == f.cusumGroup;
}

// Joins an output and a role to the item type of the variable that holds the data. Results tables
// pass group 0 although they lie inside a chart group, because the maps list them by output
// number. The answer is 0 for a family, output or role that does not exist.
SInt16 ChartItemType(ChartFamily family, SInt16 output, SInt16 role) {
  if (family < kChartCU || family > kChartSubgroup) return 0;
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (output < 1 || output > f.lastOutput) return 0;
  const SInt16 group = IsChartGraph(f, output) ? ChartGroupOf(f, output) : 0;
  switch (family) {
    case kChartIndividual: return LookUp(kIndividualMap, group, output, role);
    case kChartSubgroup: return LookUp(kSubgroupMap, group, output, role);
    default: return LookUp(kAttributeMap, group, output, role);
  }
}

// Lists the roles an output needs, in the order in which the usage entries are laid out. For the
// subgroup chart, output 1 has six roles, output 6 has five (no markers) and output 16 has four:
// plotted, labels, legend and markers. The caller's array must hold six.
SInt16 OutputRoles(ChartFamily family, SInt16 output, SInt16 roles[6]) {
  if (family < kChartCU || family > kChartSubgroup) return 0;
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (output < 1 || output > f.lastOutput) return 0;
  SInt16 n = 0;
  if (IsChartGraph(f, output)) {
    const SInt16 group = ChartGroupOf(f, output);
    roles[n++] = kRolePlotted;
    roles[n++] = kRolePointLabels;
    if (group == f.cusumGroup) {
      roles[n++] = kRoleCusumLegend;
    } else {
      roles[n++] = kRoleCentreLine;
      roles[n++] = kRoleUpperLimit;
      roles[n++] = kRoleLowerLimit;
    }
    // Markers go to the groups up to markerGroup and to the cusum. A graph's group is at least 1,
    // so a cusumGroup of 0 matches nothing here or above.
    if (group <= f.markerGroup || group == f.cusumGroup) roles[n++] = kRoleMarkers;
    return n;
  }
  roles[n++] = kVarSpecTableBody;
  if (IsResultsTable(f, output)) {
    roles[n++] = kVarSpecRowHeader;
    roles[n++] = kVarSpecColumnHeader;
  } else if (output == f.summaryOutput || output == f.capabilityOutput) {
    roles[n++] = kVarSpecRowHeader;
  }
  return n;
}

/* ---- The build ---- */

OMStatus BuildChartOutputs(ChartFamily family, DisplayBuildMessage& m) {
  // Requests that cannot be served are declined before anything is allocated or signalled, so
  // these returns have nothing to release.
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  if (!ValidDisplayData(m.header.data)) return kAnalysisNotAnswered;
  // Zeroed so that EndChartBuild finds null handles and false marks if the build ends while its
  // blocks are still being allocated.
  ChartBuild b{};
  b.f = &DisplayFamilyOf(family);
  b.displayData = m.header.data;
  b.rep = m.rep;
  b.status = m.status;
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    m.added = 0;
    const AnalysisDisplayData* dd = reinterpret_cast<const AnalysisDisplayData*>(*b.displayData);
    b.request.displayData = b.displayData;
    b.request.itemNumber = 1;
    b.request.view = m.view;
    b.request.displayOption = 1;
    b.request.displayFlag = 0;
    b.request.analysis = ValidRep(b.rep) ? RepOf(b.rep)->analysis : dd->analysis;
    b.request.analysisDisplay = m.header.target;
    b.request.graphSetting = 1;
    b.usage = NewVarUsage(kBuildSlots);
    b.slots = NiceNewHandleClear(Size(kBuildSlots) * Size(sizeof(ADItem)));
    b.flags = NiceNewHandleClear(kBuildSlots);
    if (b.usage == nullptr || b.slots == nullptr || b.flags == nullptr) EndChartBuild(b, memFullErr);
    b.request.usage = b.usage;
    // The stated count is held to what the block contains, at 2 bytes per output number: a count
    // of 5 with a 6-byte block gives 3.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    for (SInt32 i = 0; i < count; ++i) {
      // The block is reached through its handle at each turn, since building an output allocates
      // memory and the list may have moved.
      const SInt16 output = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      BuildOneOutput(b, output, m);
    }
    EndChartBuild(b, kOMDone);
  });
}

/* ---- VarSpec mapping ---- */

OMStatus MapChartVarSpecs(ChartFamily family, VarSpecMapMessage& m) {
  // Cleared first so that an early return leaves no stale answer. On success the new block passes
  // to the caller and is not freed here.
  m.answer = nullptr;
  const DisplayFamily& f = DisplayFamilyOf(family);
  const SInt16 output = m.item.type;
  if (output < 1 || output > f.lastOutput || m.item.number != 1) return kAnalysisNotAnswered;
  if (!ValidDisplayData(m.header.data)) return kAnalysisNotAnswered;
  SInt16 roles[6];
  SInt32 count = 0;
  Handle specs = nullptr;
  // With no specs given, the output's own default roles are used, each with the item number as its
  // ordinal. Otherwise the caller's specs are duplicated; either way the loop reads a block that
  // this routine owns and frees.
  if (m.count < 1 || m.specs == nullptr || *m.specs == nullptr) {
    count = OutputRoles(family, output, roles);
    specs = NiceNewHandleClear(Size(count) * Size(sizeof(VarSpec)));
    if (specs == nullptr) return memFullErr;
    for (SInt32 i = 0; i < count; ++i) reinterpret_cast<VarSpec*>(*specs)[i] = VarSpec{roles[i], m.item.number};
  } else {
    count = SInt32(std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    const OSErr err = NiceHandToHand(m.specs, &specs);
    if (err != noErr) return err;
  }
  // The message code decides the form of the answer: a plain array of 4-byte variable numbers, or
  // a usage that carries the roles too. The loop below must test the same code when it writes.
  Handle answer = m.header.code == kDisplayMapVarSpecToIDs ? NiceNewHandleClear(Size(count) * 4)
                                                           : NewVarUsage(SInt16(count));
  if (answer == nullptr) {
    DisposeAndClear(&specs);
    return memFullErr;
  }
  for (SInt32 i = 0; i < count; ++i) {
    const VarSpec spec = reinterpret_cast<const VarSpec*>(*specs)[i];
    const SInt16 t = ChartItemType(family, output, spec.role);
    // An unknown role gives variable 0 but still takes its place, so entry i of the answer belongs
    // to spec i.
    ObjectID v = t == 0 ? 0 : ADGetItemID(m.header.data, kADResultVariables, UInt16(t), UInt16(spec.ordinal), nullptr, 0);
    // A centre line variable that exists but has no data is reported as absent; the other roles
    // are answered without this test.
    if (spec.role == kRoleCentreLine && v != 0 && !DoesVariableHaveData(v)) v = 0;
    if (m.header.code == kDisplayMapVarSpecToIDs) {
      reinterpret_cast<UInt32*>(*answer)[i] = v;
    } else {
      const VarUsageEntry e{v, spec.role, kChartAppearance, 0};
      SetUsageEntry(answer, SInt16(i + 1), &e);
    }
  }
  DisposeAndClear(&specs);
  m.answer = answer;
  return kOMDone;
}

/* ---- Thrown-away view displays (25) ---- */

OMStatus DropDisposedViewDisplays(ChartFamily family, Handle displayData, Handle enquirer) {
  // Takes disposed view displays off the display's list and, when the last test definitions or
  // capability table has gone, turns off the setting that asked for it. Other outputs are just
  // removed from the list.
  if (!ValidDisplayData(displayData) || enquirer == nullptr || *enquirer == nullptr || !IsAChangeEnquirer(enquirer))
    return kAnalysisNotAnswered;
  const DisplayFamily& f = DisplayFamilyOf(family);
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*displayData)->analysis;
  // The number of notes that fit in the block limits the stored count. A block shorter than its
  // header gives a negative room, which is raised to 0 before the unsigned conversion that would
  // make it huge.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*enquirer)[1], UInt32(std::max<Size>(room, 0)));
  bool announced = false;
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    // Each note is copied out, so the later calls in the loop work from a local value and not from
    // a pointer into the block.
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.kind != SInt32(kChangeDisposed)) continue;
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(displayData, kADAllLists, note.object, &type, &number, &list) != kOMDone ||
        list != kADViewDisplays)
      continue;
    // The type was read by ADIdentifyItem before the removal and is still needed after it, to tell
    // which settings the output belongs to.
    const ADItem pattern{note.object, SInt16(type), SInt16(number), 0};
    ADRemoveItems(displayData, kADViewDisplays, &pattern, kADMatchObject, 0);
    const SInt16 output = SInt16(type);
    const bool definitions = output == f.testDefinitionsOutput;
    const bool capability = f.capabilityOutput != 0 && output == f.capabilityOutput;
    if (!definitions && !capability) continue;
    Handle settings = ReturnAnalysisParameters(analysis);
    // Counted after the removal above: while another display of the same output remains, the
    // setting stays on.
    if (CommonOf(settings) == nullptr || GetDisplayCount(analysis, UInt16(output)) >= 1) continue;
    if (capability && VariableOf(settings) == nullptr) continue;
    if (!announced) {
      OMImChanging(analysis, kChangeSavedOnly);
      announced = true;
      // The settings are fetched again after the announcement instead of trusting the handle
      // obtained before it, and are tested again for the same reason.
      settings = ReturnAnalysisParameters(analysis);
      if (CommonOf(settings) == nullptr) continue;
    }
    if (definitions) {
      CommonOf(settings)->tests.showTestDefinitions = 0;
    } else if (QCVariableSettings* v = VariableOf(settings)) {
      CapabilitySettings& c = v->capabilitySettings;
      // The specification limits and target go along with the two display choices: their use is
      // switched off and their values become missing, so a capability table asked for later does
      // not take up the old limits.
      c.showIndices = c.showPercentages = c.useUpperSpec = c.useLowerSpec = c.useSpecTarget = 0;
      c.upperSpec = c.lowerSpec = c.specTarget = ReturnMissingDouble();
    }
  }
  return kOMDone;
}

/* ---- The dispatcher ---- */

OMStatus DispatchChartDisplay(ChartFamily family, OMMessage* m) {
  // Routes each message to the routine above that answers it, with the family as the only
  // difference between the four classes. Codes not listed go to the parent class.
  const DisplayFamily& f = DisplayFamilyOf(family);
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMChangeNotice: return DropDisposedViewDisplays(family, m->data, OMArgs<OMChangeNoticeMessage>(m).enquirer);
    case kAnalysisNumberFormat: {
      // The parent handles the new number format first, and the view is refreshed only if that
      // succeeded.
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      return RefreshOneViewDisplay(m->data, OMArgs<NumberFormatMessage>(m), ViewProcOf(family));
    }
    case kResultUpdateOutputs: {
      auto& u = OMArgs<UpdateOutputsMessage>(m);
      // Both callbacks are handed over: one refills result variables, the other redraws view
      // displays.
      return UpdateADItems(m->data, u.rep, UInt16(u.status), u.kind, u.argument, FillProcOf(family), ViewProcOf(family));
    }
    case kDisplayDescribeItem:
      GetADItemDescription(m->data, f.analysisCode, f.descriptionList, 1, &OMArgs<ItemDescriptionMessage>(m));
      return kOMDone;
    case kDisplayBuild: return BuildChartOutputs(family, OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapChartVarSpecs(family, OMArgs<VarSpecMapMessage>(m));
    case kDisplayGraphQuery: return AnswerGraphQuery(f, OMArgs<DisplayGraphQueryMessage>(m));
    default: return OMInheritMessage(m);
  }
}

// The four class procedures differ only in the family they pass on; behaviour special to one chart
// belongs in the family table or the maps.
OMStatus TQCCUDisplay(OMMessage* m) { return DispatchChartDisplay(kChartCU, m); }
OMStatus TQCPNPDisplay(OMMessage* m) { return DispatchChartDisplay(kChartPNP, m); }
OMStatus TQCIndividualDisplay(OMMessage* m) { return DispatchChartDisplay(kChartIndividual, m); }
OMStatus TQCSubgroupDisplay(OMMessage* m) { return DispatchChartDisplay(kChartSubgroup, m); }

}  // namespace qc
