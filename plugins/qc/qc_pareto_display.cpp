/*
** The Pareto chart's outputs: the bar chart of the categories in
** decreasing order of their counts (output type 1), the table of counts
** and percentages (2) and the cumulative curve drawn over the bar chart
** (3), which asks the result for its function and has no variables.
** Percentages and cumulative values are derived here from the counts.
**
** Result variables (list 1, by item type): 1 the bar values ('long'
** counts or 'doub' percentages), 2 the bar labels, 3 the table body, 4 its
** row header (the category names), 5 its column header.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/common/string_variables.h"
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_pareto.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace qc {

namespace {

using namespace nbplugin;

constexpr SInt16 kUsageTexts = 7705;
enum : SInt16 { kUsageNoVariable = 5, kUsageCellBefore = 6, kUsageSplitBefore = 7 };
/* STR# 17508. */
enum : SInt16 { kNameBarValues = 1, kNameBarLabels = 2, kNameTable = 3 };
constexpr AnalysisStatus kNoDataNote = 417;
constexpr UInt32 kTextType = 5;
constexpr UInt32 kMappedAppearance = 4;
constexpr ClassID kBarClass = kTHistogramClass, kCurveClass = kTPlottedNominalCurveClass;

// The keys are Pascal strings: the octal escape in front is the length, so \012 stands for 10
// characters and \017 for 15. A changed key needs its length changed with it.
const unsigned char kXLabelKey[] = "\012xAxisLabel";
const unsigned char kYLabelKey[] = "\012yAxisLabel";
const unsigned char kYLockedKey[] = "\013yAxisLocked";
const unsigned char kYLowerKey[] = "\017yAxisLowerBound";
const unsigned char kYUpperKey[] = "\017yAxisUpperBound";
const unsigned char kNoSmoothKey[] = "\006noSmth";

const ParetoSettings* Settings(Handle rep) {
  return rep == nullptr || RepOf(rep)->parameters == nullptr ? nullptr : ParetoSettingsOf(RepOf(rep)->parameters);
}
/* The lent results when they hold what the displays index. */
const ParetoResults* Results(const ADUpdateContext* u) {
  Handle h = u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults;
  if (h == nullptr || *h == nullptr) return nullptr;
  const ParetoResults* r = ParetoResultsOf(h);
  // Requiring a total of at least 1 lets the fill routines divide by it without a test of their
  // own.
  if (r->levelCount < 1 || r->total < 1 || r->counts == nullptr || r->order == nullptr) return nullptr;
  // Five levels need at least 20 bytes of counts and 10 bytes of order; anything shorter is
  // treated as no results.
  if (GetHandleSize(r->counts) < Size(r->levelCount) * 4 || GetHandleSize(r->order) < Size(r->levelCount) * 2)
    return nullptr;
  return r;
}
// The position counts from 0 but the level found there counts from 1. With the order 2, 3, 1 and
// counts 3, 7, 5, position 0 leads to level 2 and so to 7.
SInt32 CountAt(const ParetoResults& r, SInt32 position) { return ParetoCounts(r)[ParetoOrder(r)[position] - 1]; }

std::string NameOf(ObjectID variable) {
  Str255 name{};
  if (variable != 0) OMGetNameString(variable, name);
  return PascalText(name);
}
ObjectID Category(Handle rep) { return rep == nullptr ? 0 : FindNthUsageID(kRoleNominal, 1, RepOf(rep)->usage); }
ObjectID CountVariable(Handle rep) {
  return rep == nullptr ? 0 : FindNthUsageID(kRoleContinuous, 1, RepOf(rep)->usage);
}

/* ---- Filling the variables ---- */

bool StoreBytes(ObjectID variable, const void* bytes, Size size) {
  Handle data = NiceNewHandle(size);
  if (data == nullptr) {
    // On either failure the variable is emptied, so that it does not go on showing values from an
    // earlier result.
    ClearAGVariable(variable);
    return false;
  }
  std::memcpy(*data, bytes, size_t(size));
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    ClearAGVariable(variable);
    return false;
  }
  return true;
}

void SetType(ObjectID variable, UInt32 type, UInt8 digits) {
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  // When the type already fits, nothing is written, so the digits passed in take effect only
  // together with a change of type.
  if (a.dataType == type) return;
  a.dataType = type;
  a.digits = digits;
  qimSetVariableAttributes(variable, &a);
}

void FillBarValues(ObjectID variable, const ADUpdateContext* u, const ParetoSettings& s) {
  const ParetoResults* r = Results(u);
  if (r == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const SInt32 n = r->levelCount;
  if (s.barsShowCounts) {
    // The type is set before the data in both branches, because it must agree with the width of
    // the stored elements: 4 bytes for counts, 8 for percentages.
    SetType(variable, kLongType, 0);
    std::vector<SInt32> v(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) v[size_t(i)] = CountAt(*r, i);
    StoreBytes(variable, v.data(), Size(n) * 4);
    return;
  }
  /* The graph's number format says how many decimals the percentages
     show; the chart's view is the one whose usage holds the variable. */
  NumberInfo info{0, 0, 0};
  const ObjectID chart = ADGetItemID(u->displayData, kADViewDisplays, kParetoBars, 1, nullptr, 0);
  GetADItemNumberInfo(chart, kGraphFormatClass, &info);
  SetType(variable, kDoubleType, info.option);
  const double scale = 100.0 / r->total;
  std::vector<double> v(static_cast<size_t>(n));
  // With ordered counts 7, 5 and 3 the scale is 100 / 15, and the bars become about 46.7, 33.3 and
  // 20.
  for (SInt32 i = 0; i < n; ++i) v[size_t(i)] = CountAt(*r, i) * scale;
  StoreBytes(variable, v.data(), Size(n) * 8);
}

void FillLevelNames(ObjectID variable, const ADUpdateContext* u) {
  const ParetoResults* r = Results(u);
  const ObjectID category = Category(u->rep);
  if (r == nullptr || category == 0) {
    ClearAGVariable(variable);
    return;
  }
  std::vector<std::string> names;
  names.reserve(size_t(r->levelCount));
  for (SInt32 i = 0; i < r->levelCount; ++i) {
    Str255 name{};
    // The names are fetched in the order of the counts, not of the levels, so entry i names the
    // same category as bar i and table row i.
    ReturnLevelName(category, 1, ParetoOrder(*r)[i], name);
    names.push_back(PascalText(name));
  }
  FillStringVariable(variable, names);
}

std::vector<SInt16> Columns(const ParetoSettings& s) {
  // The codes always come out in ascending order. FillBody and FillColumnHeader both take their
  // columns from here, which keeps each heading over its own figures, and TableFormats relies on
  // the same sequence.
  std::vector<SInt16> c;
  if (s.tableCounts) c.push_back(1);
  if (s.tablePercents) c.push_back(2);
  if (s.tableCumulativeCounts) c.push_back(3);
  if (s.tableCumulativePercents) c.push_back(4);
  return c;
}

void FillBody(ObjectID variable, const ADUpdateContext* u, const ParetoSettings& s) {
  const ParetoResults* r = Results(u);
  const std::vector<SInt16> columns = Columns(s);
  if (r == nullptr || columns.empty()) {
    ClearAGVariable(variable);
    return;
  }
  const SInt32 n = r->levelCount;
  const double scale = 100.0 / r->total;
  std::vector<double> v;
  v.reserve(size_t(n) * columns.size());
  // The values are laid out column by column, matching the rowMajor of 0 in TableUsage. With three
  // levels and two columns, elements 0 to 2 are the first column and 3 to 5 the second.
  for (SInt16 column : columns) {
    // The running sum starts again for each column, so both cumulative columns begin at the first
    // category.
    double cumulative = 0;
    for (SInt32 i = 0; i < n; ++i) {
      const double count = CountAt(*r, i);
      cumulative += count;
      v.push_back(column == 1 ? count : column == 2 ? count * scale : column == 3 ? cumulative : cumulative * scale);
    }
  }
  // The dimensions are set only once the data is stored; after a failure the variable has been
  // emptied and has no shape to give.
  if (StoreBytes(variable, v.data(), Size(v.size()) * 8)) Adjust2DAGVarDimensions(variable, n, SInt32(columns.size()));
}

void FillColumnHeader(ObjectID variable, const ParetoSettings& s) {
  std::vector<std::string> texts;
  for (SInt16 column : Columns(s)) texts.push_back(ListItemText(kParetoColumns, column));
  FillStringVariable(variable, texts);
}

bool ComputedByte(uintptr_t argument) {
  Handle h = reinterpret_cast<Handle>(argument);
  return h != nullptr && *h != nullptr && GetHandleSize(h) >= 1 && **reinterpret_cast<UInt8**>(h) != 0;
}

// What the private data holds depends on the kind of change: a usage note, a settings change or a
// handle to the computed flag. It may therefore be cast only inside the matching case.
bool NeedsRefill(SInt16 type, const ADUpdateContext* u) {
  const uintptr_t arg = u->privateData;
  switch (u->changeKind) {
    case kUpdateCosmetic:
      // A cosmetic change can affect only the variables that hold category names; the numbers stay
      // as they are.
      return arg != 0 && (type == kParetoBarLabels || type == kParetoRowHeader) &&
             reinterpret_cast<const ParetoUsageNote*>(arg)->category2 != 0;
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewParameters: {
      if (arg == 0) return false;
      const ParetoSettingsChange c = *reinterpret_cast<const ParetoSettingsChange*>(arg);
      // Bar values depend on the choice between counts and percentages. Labels and row headers do
      // not depend on the settings, so no settings change refills them.
      if (type == kParetoBarValues) return c.barsChanged;
      return (type == kParetoBody || type == kParetoColumnHeader) && c.tableChanged;
    }
    case kUpdateAfterCalculation:
      if (arg == 0) return true;
      // Column headings come from the settings and not from the results, so a calculation leaves
      // them alone unless no flag was passed at all. The other variables are refilled only if the
      // flag says that something was computed.
      return type != kParetoColumnHeader && ComputedByte(arg);
    default: return false;
  }
}

/* ---- Dressing the views ---- */

void SetText(ObjectID object, ConstStr255Param key, const std::string& text) {
  Str255 p;
  CopyToPascal(text, p);
  // The stored size includes the length byte, so a text of 5 characters takes 6 bytes.
  ParameterAddValue(object, key, 1, UInt32(p[0]) + 1, p);
}

void SetTitle(const ADItem* item, const ADUpdateContext* u) {
  Handle rep = u->rep;
  VarUsage usage = RepOf(rep)->usage;
  Str255 title{};
  GetIndString(title, kParetoTitles, item->type == kParetoBars ? 1 : 2);
  // Only the table names the category in its title; the chart shows it as the label of the x axis.
  if (item->type == kParetoTable) {
    Str255 name{};
    const ObjectID category = Category(rep);
    if (category != 0) OMGetNameString(category, name);
    else GetIndString(name, kUsageTexts, kUsageNoVariable);
    MyConCat(title, name);
  }
  if (const ObjectID count = CountVariable(rep); count != 0) {
    Str255 piece{};
    GetIndString(piece, kParetoTitles, 3);
    MyConCat(title, piece);
    OMGetNameString(count, piece);
    MyConCat(title, piece);
  }
  // With split variables the title also lists their names and then the cell this result belongs
  // to, if it has one.
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 piece{};
    GetIndString(piece, kUsageTexts, kUsageSplitBefore);
    MyConCat(title, piece);
    GetVarNameListForUsage(kRoleSplit, usage, piece);
    MyConCat(title, piece);
    GetIndString(piece, kUsageTexts, kUsageCellBefore);
    MyConCat(title, piece);
    const AnalysisDisplayData* d = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData);
    CellDesc cell = GetAnalysisResultCell(d->result);
    if (cell != nullptr) {
      GetCellNameFromCellDesc(cell, piece);
      MyConCat(title, piece);
    }
  }
  // The catenation is built only after the title has been stored successfully, as it works on the
  // same object.
  if (ParameterAddValue(item->object, kTitleKey, 1, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, item->object);
}

struct TitlesDue {
  bool title, xLabel, yLabel;
};

TitlesDue Due(SInt16 type, const ADUpdateContext* u) {
  const uintptr_t arg = u->privateData;
  const bool chart = type == kParetoBars;
  TitlesDue d{false, false, false};
  switch (u->changeKind) {
    case kUpdateCosmetic:
      if (arg != 0) {
        const ParetoUsageNote n = *reinterpret_cast<const ParetoUsageNote*>(arg);
        // The chart's title does not contain the category's name, so a change of category touches
        // the title of the table only; for the chart it changes the x label.
        d.title = n.count || n.split || n.split2 || (!chart && n.category);
        d.xLabel = n.category;
      }
      break;
    case kUpdateBuild:
    case kUpdateRefresh: d = {true, true, true}; break;
    case kUpdateNewVariables:
      if (arg != 0) {
        const ParetoUsageCount c = *reinterpret_cast<const ParetoUsageCount*>(arg);
        d.title = c.count || c.split || (!chart && c.category);
        d.xLabel = c.category;
      }
      break;
    case kUpdateNewParameters:
      // The y label says whether the bars are counts or percentages, so of the settings only that
      // choice makes it due.
      d.yLabel = arg != 0 && reinterpret_cast<const ParetoSettingsChange*>(arg)->barsChanged;
      break;
    case kUpdateResynchronise: d = {true, true, false}; break;
    default: break;
  }
  // The catenation may need renewing although none of the names changed; setting the title again
  // does that, since SetTitle rebuilds it.
  if (!d.title) d.title = ADNeedToUpdateTitleCatenation(SInt32(u->changeKind));
  return d;
}

// Keeps the top of the y axis at the value the cumulative curve ends on: the total for counts, 100
// for percentages. Without the curve no bound is set here.
void AxisBound(const ADItem* item, const ADUpdateContext* u, const ParetoSettings& s) {
  const uintptr_t arg = u->privateData;
  bool set = false;
  switch (u->changeKind) {
    case kUpdateBuild: set = s.showCumulativeCurve; break;
    case kUpdateNewParameters:
      if (arg != 0) {
        const ParetoSettingsChange c = *reinterpret_cast<const ParetoSettingsChange*>(arg);
        // When the curve is switched off its bound is removed, so the axis is no longer held at
        // the height the curve needed.
        if (c.curveChanged && !s.showCumulativeCurve) {
          ParameterRemove(item->object, kYUpperKey, 1);
          return;
        }
        // Switching between counts and percentages changes the unit of the axis, so a bound set
        // for the curve must follow. A total of 15 needs a bound of 15 for counts but 100 for
        // percentages.
        set = c.curveChanged || (c.barsChanged && s.showCumulativeCurve);
      }
      break;
    // A new calculation can change the total but not the 100 percent, so only the bound for counts
    // is set again.
    case kUpdateAfterCalculation: set = s.showCumulativeCurve && s.barsShowCounts; break;
    default: break;
  }
  if (!set) return;
  const ParetoResults* r = Results(u);
  const double bound = s.barsShowCounts ? (r == nullptr ? 0.0 : double(r->total)) : 100.0;
  ParameterAddValue(item->object, kYUpperKey, 1, sizeof bound, &bound);
}

void TableFormats(const ADItem* item, const ADUpdateContext* u, const ParetoSettings& s) {
  const bool due = u->changeKind == kUpdateBuild || (u->changeKind == kUpdateNewParameters && u->privateData != 0 &&
                                          reinterpret_cast<const ParetoSettingsChange*>(u->privateData)->tableChanged);
  if (!due) return;
  // Formats belong to column positions, and the columns may just have changed, so the old ones are
  // cleared before new ones are set.
  ClearSpreadSheetCellFormatting(item->object);
  /* Kind 2, 0 decimal places, flavor 2: the counts show as whole numbers. */
  const UInt8 whole[8] = {2, 0, 0, 0, 0, 0, 2, 0};
  if (s.tableCounts) SetSpreadSheetCellFormatting(item->object, whole, kAnyRow, 1);
  // The position is 1 plus the number of columns shown before it: with counts and percentages both
  // on, cumulative counts are column 3; with percentages alone before them, column 2.
  if (s.tableCumulativeCounts)
    SetSpreadSheetCellFormatting(item->object, whole, kAnyRow, SInt16(1 + s.tableCounts + s.tablePercents));
}

void Notes(const ADItem* item, const ADUpdateContext* u) {
  const UInt32 kind = u->changeKind;
  if (kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh) return;
  // A refresh adds its note again below, so the volatile items are taken off the display first.
  if (kind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(item->object);
  AnalysisStatus code = u->resultStatus;
  // A status of 0 is not enough for a display without a note: the results must be usable, and the
  // variable shown must hold data. The first of these that fails decides the note.
  if (code == 0 && Results(u) == nullptr) code = kNoResultsNote;
  if (code == 0) {
    const SInt16 dataItem = item->type == kParetoBars ? kParetoBarValues : kParetoBody;
    const ObjectID v = ADGetItemID(u->displayData, kADResultVariables, UInt16(dataItem), 1, nullptr, 0);
    if (v == 0 || !DoesVariableHaveData(v)) code = kNoDataNote;
  }
  AddStatusNote(item->object, RepOf(u->rep)->analysis, code);
}

/* ---- Build ---- */

struct Build {
  FailContext fail;
  Handle displayData;
  Handle rep;
  ObjectID display;
  AnalysisStatus status;
  ViewDisplayRequest request;
  // Views made during this build are collected here and entered in the display's own list in a
  // single step at the end. Lookups during the build must therefore be given this list and its
  // count as well.
  Handle pending3;
  SInt16 pendingCount3;
  bool announced;
  bool signalled;
};

[[noreturn]] void EndBuild(Build& b, OMStatus status) {
  // The way out for success and failure alike. The pending list is freed here, so its items must
  // already have been inserted when a build ends well.
  DisposeAndClear(&b.pending3);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

ObjectID ChartVariable(Build& b, SInt16 itemType, UInt32 dataType, SInt16 nameItem) {
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), 1, nullptr, 0);
  // A variable that already exists is used again, so building another view does not create a
  // second one of the same type.
  if (v != 0) return v;
  Str255 name;
  GetIndString(name, kParetoVariableNames, nameItem);
  v = CreateResultVariable(dataType, b.display, name, 0);
  if (v == 0) return 0;
  const ADItem item{v, itemType, 1, 0};
  // The new variable is listed at once, because FillNew and Notes find variables through the
  // display's list.
  ADInsertItems(b.displayData, kADResultVariables, 1, &item);
  return v;
}

VarUsage ChartUsage(Build& b) {
  // The settings are used without a test because BuildParetoDisplays has already refused a rep
  // that has none.
  const ParetoSettings& s = *Settings(b.rep);
  const ObjectID values = ChartVariable(b, kParetoBarValues, s.barsShowCounts ? kLongType : kDoubleType, kNameBarValues);
  const ObjectID labels = ChartVariable(b, kParetoBarLabels, kTextType, kNameBarLabels);
  if (values == 0 || labels == 0) return nullptr;
  VarUsage u = NewVarUsage(2);
  if (u == nullptr) return nullptr;
  VarUsageEntry e{values, kParetoRoleValues, kMappedAppearance, 0};
  SetUsageEntry(u, 1, &e);
  VarUsageEntry l{labels, kParetoRoleLabels, kMappedAppearance, 0};
  SetUsageEntry(u, 2, &l);
  return u;
}

VarUsage TableUsage(Build& b) {
  VarUsage u = NewVarUsage(3);
  if (u == nullptr) return nullptr;
  TableVarsRequest q{};
  q.bodyType = kParetoBody;
  q.bodyNumber = 1;
  GetIndString(q.name, kParetoVariableNames, kNameTable);
  q.rowMajor = 0;
  q.rowHeaderType = kParetoRowHeader;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = kParetoColumnHeader;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 0;
  if (SetUpTableVars(&q, b.display, u, nullptr, b.displayData) != kOMDone) DisposeVarUsage(&u);
  return u;
}

void FillNew(Build& b, ObjectID viewDisplay, SInt16 type, VarUsage usage) {
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  // The variables are filled before the view is dressed, because Notes checks whether they hold
  // data and would otherwise report none. The curve passes no usage, so for it the loop does
  // nothing.
  for (SInt16 i = 1; usage != nullptr && i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e) || e.variable == 0) continue;
    UInt16 t = 0, n = 0, list = 0;
    // The usage entry gives only the variable's ID; its item type, which FillParetoItem needs to
    // choose the content, has to be looked up.
    if (ADIdentifyItem(b.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone) continue;
    const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
    FillParetoItem(&item, &u);
  }
  const ADItem view{viewDisplay, type, 1, 0};
  ParetoViewUpdate(&view, &u);
}

bool BuildOne(Build& b, SInt16 type) {
  if (StopComputation()) EndBuild(b, kBuildStopped);
  // The lookup covers the pending list too, so a type that is asked for twice in one request is
  // built once.
  if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), 1, b.pending3, b.pendingCount3) != 0) return false;
  // The change is announced once, just before the first view is made. A request whose views all
  // exist already announces nothing.
  if (!b.announced) {
    OMImChanging(b.display, kChangeSavedOnly);
    b.announced = true;
  }
  ViewDisplayRequest& q = b.request;
  q.itemType = type;
  q.itemNumber = 1;
  q.existingInnard = 0;
  q.pendingCount3 = b.pendingCount3;
  VarUsage usage = nullptr;
  ObjectID made = 0;
  if (type == kParetoCurve) {
    q.innardClass = kCurveClass;
    q.displayOption = 0;
    q.usage = nullptr;
    // The curve is drawn into the bar chart, which may be an existing one or one made earlier in
    // this build. If both are requested and neither exists, the chart must come first in the list,
    // or the curve is skipped.
    q.existingInnard = ADGetItemID(b.displayData, kADViewDisplays, kParetoBars, 1, b.pending3, b.pendingCount3);
    if (q.existingInnard == 0) return false;
    made = CreateLineOrCurveDisplay(&q);
  } else {
    q.innardClass = type == kParetoBars ? kBarClass : kTableViewClass;
    q.displayOption = type == kParetoBars ? 2 : 1;
    usage = type == kParetoBars ? ChartUsage(b) : TableUsage(b);
    if (usage == nullptr) EndBuild(b, memFullErr);
    q.usage = usage;
    made = CreateViewDisplay(&q);
  }
  if (made != 0) {
    // The creating call works on the count in the request; it is taken over only on success, so a
    // failed view does not lengthen the pending list.
    b.pendingCount3 = q.pendingCount3;
    UpdateDisplayRequests(b.rep, type, 1, 1);
    FillNew(b, made, type, usage);
  }
  // The request is kept for the next view, so its pointer to the usage is cleared before the usage
  // is disposed of.
  q.usage = nullptr;
  DisposeVarUsage(&usage);
  return made != 0;
}

}  // namespace

// Bars and table each have their own roles; a pair that does not belong together gives 0, as does
// the curve, which has no variables.
SInt16 ParetoItemType(SInt16 outputType, SInt16 role) {
  if (outputType == kParetoBars) {
    if (role == kParetoRoleValues) return kParetoBarValues;
    if (role == kParetoRoleLabels) return kParetoBarLabels;
  }
  if (outputType == kParetoTable) {
    if (role == kVarSpecTableBody) return kParetoBody;
    if (role == kVarSpecRowHeader) return kParetoRowHeader;
    if (role == kVarSpecColumnHeader) return kParetoColumnHeader;
  }
  return 0;
}

OMStatus FillParetoItem(const ADItem* item, const ADUpdateContext* u) {
  // Whether a refill is due is decided first, so a change that does not concern this variable
  // leaves its data untouched.
  if (u->rep == nullptr || !NeedsRefill(item->type, u)) return kOMDone;
  const ParetoSettings* s = Settings(u->rep);
  if (s == nullptr) return kOMDone;
  switch (item->type) {
    case kParetoBarValues: FillBarValues(item->object, u, *s); break;
    case kParetoBarLabels:
    case kParetoRowHeader: FillLevelNames(item->object, u); break;
    case kParetoBody: FillBody(item->object, u, *s); break;
    case kParetoColumnHeader: FillColumnHeader(item->object, *s); break;
    default: break;
  }
  return kOMDone;
}

OMStatus ParetoViewUpdate(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  const ParetoSettings* sp = Settings(u->rep);
  if (sp == nullptr) return kOMDone;
  // A copy is taken because the settings lie in a handle's block and are still read after calls
  // that store parameters and text.
  const ParetoSettings s = *sp;
  const UInt32 kind = u->changeKind;
  const uintptr_t arg = u->privateData;
  if (item->type == kParetoCurve) {
    if (kind == kUpdateBuild) {
      const UInt8 on = 1;
      ParameterAddValue(item->object, kNoSmoothKey, 1, sizeof on, &on);
    }
    // The curve has no variable whose refilling would redraw it, so it is redrawn explicitly: when
    // the bars change unit, which its function follows, and after a calculation that computed
    // something.
    const bool redraw =
        (kind == kUpdateNewParameters && arg != 0 && reinterpret_cast<const ParetoSettingsChange*>(arg)->barsChanged) ||
        (kind == kUpdateAfterCalculation && (arg == 0 || ComputedByte(arg)));
    if (redraw) UpdatePlottedCurve(item->object);
    return kOMDone;
  }
  if (item->type != kParetoBars && item->type != kParetoTable) return kOMDone;
  const TitlesDue due = Due(item->type, u);
  if (due.title) SetTitle(item, u);
  if (item->type == kParetoBars) {
    if (due.xLabel) SetText(item->object, kXLabelKey, NameOf(Category(u->rep)));
    if (due.yLabel) SetText(item->object, kYLabelKey, ListItemText(kParetoColumns, s.barsShowCounts ? 1 : 2));
    // Locking the axis and setting its lower bound to 0 happens only when the chart is built;
    // later updates do not write these two values again.
    if (kind == kUpdateBuild) {
      const UInt8 locked = 1;
      const double lower = 0.0;
      ParameterAddValue(item->object, kYLockedKey, 1, sizeof locked, &locked);
      ParameterAddValue(item->object, kYLowerKey, 1, sizeof lower, &lower);
    }
    AxisBound(item, u, s);
  } else {
    TableFormats(item, u, s);
  }
  Notes(item, u);
  return kOMDone;
}

OMStatus BuildParetoDisplays(OMMessage* m) {
  DisplayBuildMessage& msg = OMArgs<DisplayBuildMessage>(m);
  Build b{};
  b.displayData = m->data;
  b.rep = msg.rep;
  b.display = m->target;
  b.status = msg.status;
  // These tests come before the fail context and SignalStart, so a plain return is enough here.
  // Past that point the routine must leave through EndBuild.
  if (b.displayData == nullptr || !ValidRep(b.rep) ||
      Settings(b.rep) == nullptr)
    return kAnalysisNotAnswered;
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    // Recorded straight after the signal starts, so that EndBuild can pass on whether there is one
    // to end.
    b.signalled = true;
    if (msg.count < 1 || msg.displayTypes == nullptr || *msg.displayTypes == nullptr) EndBuild(b, kAnalysisNotAnswered);
    msg.added = 0;
    // The count in the message is limited by the size of the list, at 2 bytes a type: a count of 5
    // with a 6-byte handle gives 3.
    const SInt32 count = SInt32(std::min<Size>(msg.count, GetHandleSize(msg.displayTypes) / 2));
    b.request.displayData = b.displayData;
    b.request.view = msg.view;
    b.request.analysis = reinterpret_cast<const AnalysisDisplayData*>(*b.displayData)->analysis;
    b.request.analysisDisplay = b.display;
    // There is room for one pending item per requested type, and for at least one, so the size
    // asked for is never zero.
    b.pending3 = NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * Size(sizeof(ADItem)));
    if (b.pending3 == nullptr) EndBuild(b, memFullErr);
    b.request.pendingList3 = b.pending3;
    for (SInt32 i = 0; i < count; ++i) {
      // The list is reached through its handle on every pass, since building a view can allocate
      // memory in between.
      const SInt16 type = reinterpret_cast<const SInt16*>(*msg.displayTypes)[i];
      // Unknown types are passed over, so they do not keep the remaining ones from being built.
      if (type < kParetoBars || type > kParetoCurve) continue;
      if (BuildOne(b, type)) msg.added = 1;
    }
    // This has to come before EndBuild, which frees the pending list and does not return.
    if (b.pendingCount3 > 0)
      ADInsertItems(b.displayData, kADViewDisplays, b.pendingCount3, reinterpret_cast<const ADItem*>(*b.pending3));
    EndBuild(b, kOMDone);
  });
}

OMStatus MapParetoVarSpecs(OMMessage* m) {
  VarSpecMapMessage& msg = OMArgs<VarSpecMapMessage>(m);
  const SInt16 type = msg.item.type;
  // The curve is not answered here because it has no variables to map.
  if (type != kParetoBars && type != kParetoTable) return kAnalysisNotAnswered;
  msg.answer = nullptr;
  const std::vector<SInt16> roles =
      RequestedRoles(msg, type == kParetoBars ? std::vector<SInt16>{kParetoRoleValues, kParetoRoleLabels}
                                              : std::vector<SInt16>{kVarSpecTableBody, kVarSpecRowHeader,
                                                                    kVarSpecColumnHeader});
  const SInt16 number = msg.item.number;
  return AnswerVarSpecMap(m, roles, [&](SInt16 role, SInt16* itemType, SInt16* itemNumber) {
    *itemType = ParetoItemType(type, role);
    *itemNumber = number;
  });
}

}  // namespace qc
