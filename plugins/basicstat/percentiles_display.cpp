/*
** The percentiles' outputs: the percentile table (display type 1, one per
** analysis: a row per percentile, a column per variable and cell) and the
** percentile plots (display type 2, numbered k = 1 ... P, one per variable
** and non-empty cell, all in one graph: the sorted values against their
** plotting positions in percent), with their titles, axis labels,
** reference lines and notes.
**
** Result variables (list 1, by item type): 1 the table body, 2 its row
** header, 3 its column header, 4 and 5 plot k's x and y values. The
** display keeps no state of its own: every refill reads the results the
** rep lends it and the analysis's settings, and reads each record only as
** far as the record's own percentile count.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plots.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "plugins/basicstat/basicstat_shared.h"
#include "plugins/common/percentile_settings.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace basicstat_percentiles {

namespace {

using namespace nbplugin;

enum : SInt16 { kRolePlotX = 3, kRolePlotY = 4 };
constexpr UInt32 kMappedAppearance = 4;
constexpr ClassID kPlotClass = kTBiPointPlotClass;
constexpr UInt32 kTableOption = 1, kPlotOption = 2;
constexpr SInt32 kNumberWidth = 250;
constexpr UInt32 kLegendUsage = 4;
constexpr double kAxisLower = 0.0, kAxisUpper = 100.0;
constexpr SInt16 kLineCount = 5;
// With the default list the middle line, the 50th percentile, is the strongest, the 25th and 75th
// are the faintest, and the 10th and 90th lie between.
constexpr SInt16 kLineSaturations[kLineCount] = {50, 12, 100, 12, 50};
constexpr SInt16 kAxisEndInset = 10;

constexpr SInt16 kUsageTexts = 7705;
constexpr SInt16 kUsageSplitBefore = 7;
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNoDataNote = 417;
constexpr AnalysisStatus kMissingSplitNote = 432;

// The keys are Pascal strings whose first byte is the length in octal: \012 is 10 for xAxisLabel
// and \030 is 24 for horizontalLineSaturation. A changed key needs a new length byte.
const unsigned char kTitleKey[] = "\005Title";
const unsigned char kXLabelKey[] = "\012xAxisLabel";
const unsigned char kYLabelKey[] = "\012yAxisLabel";
const unsigned char kLegendKey[] = "\013LegendUsage";
const unsigned char kXLockedKey[] = "\013xAxisLocked";
const unsigned char kXLowerKey[] = "\017xAxisLowerBound";
const unsigned char kXUpperKey[] = "\017xAxisUpperBound";
const unsigned char kLineValueKey[] = "\023horizontalLineValue";
const unsigned char kLineLabelKey[] = "\023horizontalLineLabel";
const unsigned char kLineSaturationKey[] = "\030horizontalLineSaturation";

/* STR# 10308: the names of the result variables. */
constexpr SInt16 kVariableNames = 10308;
enum : SInt16 { kTableNameItem = 1, kPlotNameItem = 2 };

Handle PercSettings(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->parameters; }
VarUsage UsageOf(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->usage; }

// The stored size counts the length byte as well, so the text Title takes 6 bytes.
OMStatus SetText(ObjectID object, ConstStr255Param key, ConstStr255Param text) {
  return ParameterAddValue(object, key, 1, UInt32(text[0]) + 1, text);
}

bool SingleVariable(Handle rep) { return CountUsage(UsageOf(rep), kRoleContinuous) == 1; }

/* The record's status and values, only as far as its own counts go. */
struct RecordView {
  bool ok = false;
  SInt32 n = 0;
  // Points into the results block, so it lasts only as long as the block stays put. Nil means that
  // there is no such record; a record with ok false exists but carries a status, such as 400 for
  // no values.
  const PercentileRecord* record = nullptr;
};

RecordView ViewRecord(Handle results, SInt32 r) {
  RecordView v;
  if (results == nullptr || r < 1 || r > PercResultsOf(results)->recordTotal) return v;
  v.record = PercRecordOf(results, r);
  v.ok = v.record->status == 0;
  v.n = SInt32(v.record->valueCount);
  return v;
}

/* Entry j (0-based) of a record's percentiles; missing past its count or
   its array. */
double RecordPercentile(const PercentileRecord& record, SInt16 j) {
  // The array's real size is checked as well as the count: five percentiles take 40 bytes, so j =
  // 4 needs all 40 and j = 5 is missing.
  if (j < 0 || j >= record.percentileCount || record.percentileValues == nullptr ||
      *record.percentileValues == nullptr || Size(j + 1) * 8 > GetHandleSize(record.percentileValues))
    return ReturnMissingExtended();
  double x = 0;
  std::memcpy(&x, *record.percentileValues + Size(j) * 8, sizeof x);
  return x;
}

/* ---- Filling the variables ---- */

void StoreDoubles(ObjectID variable, const std::vector<double>& values) {
  // A failed allocation or replacement empties the variable instead of leaving old values in it,
  // and PercAddNotes then finds no data and says so.
  Handle data = NiceNewHandle(Size(values.size()) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  if (!values.empty()) std::memcpy(*data, values.data(), values.size() * 8);
  if (ReplaceVariableData(variable, data, 0) != kOMDone) ClearAGVariable(variable);
}

// The values are laid out column by column, as the table's body expects with rowMajor 0: one run
// of count percentiles for each variable and cell, with the cells of one variable side by side.
void PercFillBody(ObjectID variable, Handle rep, Handle results) {
  const SInt16 count = PercentileCountOf(PercSettings(rep));
  if (results == nullptr || count < 1) {
    ClearAGVariable(variable);
    return;
  }
  const PercentileResults head = *PercResultsOf(results);
  const SInt32 records = head.recordTotal;
  std::vector<double> values;
  values.reserve(size_t(count) * size_t(std::max<SInt32>(records, 0)));
  for (SInt16 v = 1; v <= head.variableTotal; ++v) {
    for (SInt16 c = 0; c < head.cellTotal; ++c) {
      // Records are stored by cell, then variable, but read here by variable, then cell. With 2
      // variables and 3 cells the columns take records 1, 3, 5, 2, 4, 6.
      const RecordView rv = ViewRecord(results, SInt32(c) * head.variableTotal + v);
      // The rows follow the settings' count, while RecordPercentile stops at the record's own. A
      // shorter or failed record is padded with missing values, so every column keeps the same
      // length.
      for (SInt16 j = 0; j < count; ++j)
        values.push_back(rv.ok ? RecordPercentile(*rv.record, j) : ReturnMissingExtended());
    }
  }
  Handle data = NiceNewHandle(Size(values.size()) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  if (!values.empty()) std::memcpy(*data, values.data(), values.size() * 8);
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    ClearAGVariable(variable);
    return;
  }
  // The shape is set last, once the flat values are in. It fits because recordTotal is the number
  // of cells times the number of variables, which is the number of columns pushed above.
  Adjust2DAGVarDimensions(variable, count, records);
}

std::string PercentileLabel(double percent, const NumberInfo& info) {
  Finger f{};
  f.type = kExtendedType;
  f.digits = SInt16(info.format);
  f.flavor = 1;
  std::memcpy(f.value, &percent, sizeof percent);
  Str255 text;
  AltMString(text, &f, f.digits, kNumberWidth, info.spare != 0);
  return PascalText(text);
}

void PercFillRowHeader(ObjectID variable, Handle rep, Handle displayData) {
  Handle settings = PercSettings(rep);
  const SInt16 count = PercentileCountOf(settings);
  if (count < 1) {
    ClearAGVariable(variable);
    return;
  }
  /* The format is the table's: its display object's, which holds the
     innard that list 3 names. */
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  const ObjectID innard = ADGetItemID(displayData, kADViewDisplays, kPercTable, 1, nullptr, 0);
  const ObjectID table = innard == 0 ? 0 : GetDisplayObjectInnardBelongsto(innard);
  GetADItemNumberInfo(table != 0 ? table : innard, kTableFormatClass, &info);
  // The stored percentiles are fractions, so 0.25 is labelled as 25. The labels come from the
  // settings, not the results, and can therefore be filled before anything is computed.
  FillStringVariable(variable, count, [&](StringStore store, SInt32 j) {
    Str255 p;
    CopyToPascal(PercentileLabel(100 * PercentileAt(settings, SInt16(j)), info), p);
    return SSNewPString(store, p);
  });
}

void PercFillColumnHeader(ObjectID variable, Handle rep, Handle results, UInt32 kind) {
  // Without results the header is emptied only after a calculation; any other update leaves the
  // old header standing.
  if (results == nullptr) {
    if (kind == kUpdateAfterCalculation) ClearAGVariable(variable);
    return;
  }
  const unsigned char separator[] = "\002: ";
  FillHeaderWithVarNCellNames(variable, UsageOf(rep), basicstat::SubsetsOfRep(rep), kRoleContinuous, separator, 1, 1);
}

// Computes one plotting position for each sorted value, counting from 1. FillPlotY picks its
// record in the same way, so x and y pair up entry by entry.
void FillPlotX(ObjectID variable, Handle results, SInt16 k) {
  const RecordView rv = ViewRecord(results, PercentilePlotRecord(results, k));
  if (!rv.ok || rv.n < 1) {
    ClearAGVariable(variable);
    return;
  }
  std::vector<double> positions(size_t(rv.n));
  for (SInt32 i = 1; i <= rv.n; ++i) positions[size_t(i - 1)] = PercentilePlotPosition(i, rv.n);
  StoreDoubles(variable, positions);
}

void FillPlotY(ObjectID variable, Handle results, SInt16 k) {
  const RecordView rv = ViewRecord(results, PercentilePlotRecord(results, k));
  if (!rv.ok || rv.n < 1 || rv.record->sortedValues == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  // The handle passed here still belongs to the record, unlike the fresh one in StoreDoubles, and
  // the last argument differs accordingly: 1 here, 0 there.
  if (ReplaceVariableData(variable, rv.record->sortedValues, 1) != kOMDone) ClearAGVariable(variable);
}

// Decides whether a plot's y variable needs a new name. The meaning of privateData depends on the
// change kind: a pointer to attribute flags for a cosmetic change, a handle after a calculation.
// It must not be read before the kind is known.
bool Renamed(const ADUpdateContext* u) {
  switch (u->changeKind) {
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateCosmetic: {
      if (u->privateData == 0) return false;
      const PercentileAttributeFlags f = *reinterpret_cast<const PercentileAttributeFlags*>(u->privateData);
      // A renamed split variable affects the names in any case. A renamed continuous variable
      // matters here only when there are several; with a single one the y axis label is updated
      // instead.
      return f.splitChangedToo || (f.continuousChanged && !SingleVariable(u->rep));
    }
    case kUpdateAfterCalculation: {
      Handle arg = reinterpret_cast<Handle>(u->privateData);
      return arg == nullptr || (*arg != nullptr && (*arg)[0] != 0);
    }
    default: return false;
  }
}

// A cosmetic change touches only the column header, which holds names.
bool PercRefilled(SInt16 type, const ADUpdateContext* u) {
  switch (u->changeKind) {
    case kUpdateCosmetic: return type == kPercColumnHeaderItem;
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateAfterCalculation: {
      Handle arg = reinterpret_cast<Handle>(u->privateData);
      if (arg == nullptr) return true;
      // After a calculation the row header is left alone, since it depends on the settings and the
      // number format; the other variables are refilled when the first byte of the handle is set.
      return type != kPercRowHeaderItem && *arg != nullptr && (*arg)[0] != 0;
    }
    default: return false;
  }
}

/* ---- Titles, labels, lines, notes ---- */

bool PercTitleWanted(const ADUpdateContext* u) {
  bool yes = false;
  switch (u->changeKind) {
    case kUpdateCosmetic:
      yes = u->privateData != 0 && reinterpret_cast<const PercentileAttributeFlags*>(u->privateData)->splitChanged;
      break;
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: yes = true; break;
    case kUpdateNewVariables:
      yes = u->privateData != 0 && reinterpret_cast<const PercentileUsageChange*>(u->privateData)->splitCountChanged;
      break;
    default: break;
  }
  return yes || ADNeedToUpdateTitleCatenation(SInt32(u->changeKind));
}

// The display type doubles as the item number in the title list. The split variables' names are
// appended only when there are any, and the catenation is built only once the title has been
// stored.
void PercSetTitle(const ADItem* item, const ADUpdateContext* u) {
  VarUsage usage = UsageOf(u->rep);
  std::string title = ListItemText(kPercTitles, item->type);
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleSplit, usage, names);
    title += ListItemText(kUsageTexts, kUsageSplitBefore) + PascalText(names);
  }
  Str255 p;
  CopyToPascal(title, p);
  if (SetText(item->object, kTitleKey, p) == kOMDone) ADBuildTitleCatenation(usage, item->object);
}

// A rename matters only while there is one continuous variable, because only then does the label
// carry its name. New variables matter only when the count moves to or from one.
bool YLabelWanted(const ADUpdateContext* u) {
  switch (u->changeKind) {
    case kUpdateCosmetic:
      return u->privateData != 0 &&
             reinterpret_cast<const PercentileAttributeFlags*>(u->privateData)->continuousChanged &&
             SingleVariable(u->rep);
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables:
      return u->privateData != 0 &&
             reinterpret_cast<const PercentileUsageChange*>(u->privateData)->singleVariableChanged;
    default: return false;
  }
}

void SetYLabel(const ADItem* item, const ADUpdateContext* u) {
  Str255 label;
  VarUsage usage = UsageOf(u->rep);
  if (CountUsage(usage, kRoleContinuous) == 1) GetVarNameForNthUsage(kRoleContinuous, 1, usage, label);
  else GetIndString(label, kPercAxisLabels, 2);
  SetText(item->object, kYLabelKey, label);
}

}  // namespace

/* The reference lines at the record's first five percentiles (never past
   its own count: a shorter list leaves the later lines away). */
void SetPercentileLines(const ADItem* item, Handle rep, SInt32 record, UInt32 kind, Handle results) {
  const bool on = ShowPercentileLinesOf(PercSettings(rep)) != 0;
  const ObjectID plot = item->object;
  bool removed = false;
  // Old lines are removed in two cases: the switch is on but a calculation or a format change
  // finds no results, or new settings have turned the switch off. With the switch off, other
  // changes leave the plot untouched.
  if (((kind == kUpdateAfterCalculation || kind == kUpdateNumberFormat) && on && results == nullptr) ||
      (kind == kUpdateNewParameters && !on)) {
    ParameterRemoveAllValues(plot, kLineValueKey);
    ParameterRemoveAllValues(plot, kLineLabelKey);
    ParameterRemoveAllValues(plot, kLineSaturationKey);
    removed = true;
  }
  if (!on || results == nullptr) return;
  const RecordView rv = ViewRecord(results, record);
  if (rv.record == nullptr) return;
  Str255 label;
  label[0] = 0;
  // A lone variable without split cells needs no name on its lines, so the label stays empty.
  if (CountUsage(UsageOf(rep), kRoleContinuous) > 1 || basicstat::SubsetsOfRep(rep) != nullptr)
    PercentilePlotVariableName(item->number, UsageOf(rep), basicstat::SubsetsOfRep(rep), label);
  const SInt16 lines = std::min<SInt16>(kLineCount, rv.record->percentileCount);
  for (SInt16 i = 1; i <= kLineCount; ++i) {
    if (i > lines) {
      ParameterRemove(plot, kLineValueKey, i);
      ParameterRemove(plot, kLineLabelKey, i);
      ParameterRemove(plot, kLineSaturationKey, i);
      continue;
    }
    // A record with a nonzero status still sets its lines, but at missing values, which overwrites
    // the positions of an earlier result.
    const double value = rv.ok ? RecordPercentile(*rv.record, SInt16(i - 1)) : ReturnMissingExtended();
    ParameterAddValue(plot, kLineValueKey, i, sizeof value, &value);
    if (label[0] != 0) ParameterAddValue(plot, kLineLabelKey, i, UInt32(label[0]) + 1, label);
    else if (!removed) ParameterRemove(plot, kLineLabelKey, i);
    const SInt16 saturation = kLineSaturations[i - 1];
    ParameterAddValue(plot, kLineSaturationKey, i, sizeof saturation, &saturation);
  }
}

namespace {

void PercAddNotes(const ADItem* item, const ADUpdateContext* u, Handle results, SInt32 record) {
  if (u->changeKind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(item->object);
  AnalysisStatus s = 0;
  // The first problem found gives the note: the result's status, then absent results, then the
  // plot's own record, then empty variables. One plot can thus carry a note while its neighbours
  // draw normally.
  if (results == nullptr || u->resultStatus != 0) {
    s = u->resultStatus != 0 ? AnalysisStatus(u->resultStatus) : kNoResultsNote;
  } else if (item->type == kPercPlot) {
    const RecordView rv = ViewRecord(results, record);
    s = rv.record == nullptr ? kNoResultsNote : rv.record->status;
  }
  if (s == 0) {
    if (item->type == kPercTable) {
      const ObjectID body = ADGetItemID(u->displayData, kADResultVariables, kPercBodyItem, UInt16(item->number), nullptr, 0);
      if (body == 0 || !DoesVariableHaveData(body)) s = kNoDataNote;
    } else {
      const ObjectID x = ADGetItemID(u->displayData, kADResultVariables, kPercPlotXItem, UInt16(item->number), nullptr, 0);
      const ObjectID y = ADGetItemID(u->displayData, kADResultVariables, kPercPlotYItem, UInt16(item->number), nullptr, 0);
      if (x == 0 || !DoesVariableHaveData(x) || y == 0 || !DoesVariableHaveData(y)) s = kNoDataNote;
    }
  }
  Str255 text;
  text[0] = 0;
  if (s != 0) {
    if (GetAnalysisErrorString(RepOf(u->rep)->analysis, s, text) != kOMDone) text[0] = 0;
  } else if (item->type == kPercTable && PercResultsOf(results)->missingGroupRows == 1) {
    GetNKAErrorString(kMissingSplitNote, text);
  }
  if (text[0] != 0) AddNoteToDisplayObject(item->object, text, 1);
}

/* ---- Build ---- */

struct Build {
  FailContext fail;
  Handle displayData;
  Handle rep;
  ObjectID display;
  AnalysisStatus status;
  ViewDisplayRequest request;
  // The result variables of the type being built. The table uses entries 1 to 3; with P plots the
  // x variables take 1 to P and the y variables P + 1 to 2P.
  VarUsage work;
  // Result variables created but not yet entered in the display's list; lookups search here too,
  // so that none is made twice.
  Handle pending1;
  SInt16 pendingCount1;
  VarUsage viewUsage;
  // New views waiting to be entered in list 3; nil when at most one view is expected.
  Handle pending3;
  bool announced;
  bool signalled;
  // The first plot found or made; later plots are added to its graph.
  ObjectID firstPlot;
};

// The one way out of a build, for success and failure alike. It does not return, so whatever the
// build allocates for its own use must be kept in the Build record and released here.
[[noreturn]] void PercEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.work);
  DisposeAndClear(&b.pending1);
  DisposeVarUsage(&b.viewUsage);
  DisposeAndClear(&b.pending3);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

// Sets up the body and both headers in one request. The column order chosen here must agree with
// the order in which PercFillBody writes.
bool TableVariables(Build& b) {
  TableVarsRequest q{};
  q.bodyType = kPercBodyItem;
  q.bodyNumber = 1;
  GetIndString(q.name, kVariableNames, kTableNameItem);
  q.rowMajor = 0;
  q.rowHeaderType = kPercRowHeaderItem;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = kPercColumnHeaderItem;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kExtendedType;
  q.dataVariable = 0;
  return SetUpTableVars(&q, b.display, b.work, nullptr, b.displayData) == kOMDone;
}

// Returns an existing variable, entered or pending, before creating one. A new one goes at the end
// of the pending list, whose room for 2P items covers an x and a y for every plot. 0 means that
// creation failed.
ObjectID PercPlotVariable(Build& b, SInt16 type, SInt16 k) {
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(type), UInt16(k), b.pending1, b.pendingCount1);
  if (v != 0) return v;
  Str255 name;
  GetIndString(name, kVariableNames, kPlotNameItem);
  v = CreateResultVariable(kExtendedType, b.display, name, 1);
  if (v == 0) return 0;
  const ADItem item{v, type, k, 0};
  std::memcpy(*b.pending1 + Size(b.pendingCount1) * Size(sizeof(ADItem)), &item, sizeof item);
  ++b.pendingCount1;
  return v;
}

// With three plots the x variables land in entries 1 to 3 and the y variables in 4 to 6; BuildType
// relies on this when it pairs entry k with entry plots + k. All new variables are entered in one
// step, and the count is reset so that they are not entered again.
bool PlotVariables(Build& b, SInt16 plots) {
  for (SInt16 k = 1; k <= plots; ++k) {
    VarUsageEntry e{PercPlotVariable(b, kPercPlotXItem, k), kRolePlotX, kMappedAppearance, 0};
    SetUsageEntry(b.work, k, &e);
  }
  for (SInt16 k = 1; k <= plots; ++k) {
    VarUsageEntry e{PercPlotVariable(b, kPercPlotYItem, k), kRolePlotY, kMappedAppearance, 0};
    SetUsageEntry(b.work, SInt16(plots + k), &e);
  }
  if (b.pendingCount1 > 0)
    ADInsertItems(b.displayData, kADResultVariables, b.pendingCount1, reinterpret_cast<const ADItem*>(*b.pending1));
  b.pendingCount1 = 0;
  return true;
}

// Fills the variables through the ordinary update path with the build kind, for which PercRefilled
// and Renamed both say yes. Plot numbers are recovered by counting the x and y entries in order.
void FillWork(Build& b, SInt16 type, SInt16 plots) {
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  const SInt16 entries = type == kPercTable ? SInt16(3) : SInt16(2 * plots);
  SInt16 xSeen = 0, ySeen = 0;
  for (SInt16 i = 1; i <= entries; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(b.work, i, &e) || e.variable == 0) continue;
    SInt16 itemType = 0, number = 1;
    if (type == kPercTable) {
      itemType = e.role == kVarSpecTableBody ? kPercBodyItem : e.role == kVarSpecRowHeader ? kPercRowHeaderItem
                                                                                           : kPercColumnHeaderItem;
    } else if (e.role == kRolePlotX) {
      itemType = kPercPlotXItem;
      number = ++xSeen;
    } else {
      itemType = kPercPlotYItem;
      number = ++ySeen;
    }
    const ADItem item{e.variable, itemType, number, 0};
    UpdatePercentileVariable(&item, &u);
  }
}

void BuildType(Build& b, SInt16 type, SInt16 plots, DisplayBuildMessage& m) {
  const SInt16 wanted = type == kPercTable ? SInt16(1) : plots;
  // A type whose views are all present is left untouched, and the display is not marked as
  // changing.
  if (SInt32(ADCountItems(b.displayData, kADViewDisplays, type)) == wanted) return;
  if (!b.announced) {
    OMImChanging(b.display, kChangeSavedOnly);
    b.announced = true;
  }
  if (!(type == kPercTable ? TableVariables(b) : PlotVariables(b, plots))) return;
  FillWork(b, type, plots);
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  for (SInt16 k = 1; k <= wanted; ++k) {
    if (StopComputation()) PercEndBuild(b, kBuildStopped);
    // Both the entered and the pending views are searched, so a build adds only what is lacking,
    // and an existing first plot still serves as the graph for new ones.
    const ObjectID existing = ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(k), b.pending3,
                                          b.request.pendingCount3);
    if (existing != 0) {
      if (type == kPercPlot && b.firstPlot == 0) b.firstPlot = existing;
      continue;
    }
    ViewDisplayRequest& q = b.request;
    q.itemType = type;
    q.itemNumber = k;
    // Zero for the first plot asks for a new graph; later plots name the first one and join it.
    // The table always gets its own.
    q.existingInnard = type == kPercPlot ? b.firstPlot : 0;
    DisposeVarUsage(&b.viewUsage);
    b.viewUsage = NewVarUsage(type == kPercTable ? 3 : 2);
    if (b.viewUsage == nullptr) PercEndBuild(b, memFullErr);
    VarUsageEntry e{};
    if (type == kPercTable) {
      q.innardClass = kTableViewClass;
      q.displayOption = kTableOption;
      for (SInt16 i = 1; i <= 3; ++i) {
        GetUsageEntry(b.work, i, &e);
        SetUsageEntry(b.viewUsage, i, &e);
      }
    } else {
      q.innardClass = kPlotClass;
      q.displayOption = kPlotOption;
      GetUsageEntry(b.work, k, &e);
      SetUsageEntry(b.viewUsage, 1, &e);
      GetUsageEntry(b.work, SInt16(plots + k), &e);
      SetUsageEntry(b.viewUsage, 2, &e);
    }
    q.usage = b.viewUsage;
    const ObjectID made = CreateViewDisplay(&q);
    // A view that cannot be made is skipped and the rest are still tried.
    if (made == 0) continue;
    if (type == kPercPlot && b.firstPlot == 0) b.firstPlot = made;
    m.added = 1;
    UpdateDisplayRequests(b.rep, type, 1, 1);
    if (type == kPercPlot) {
      const SInt16 legend = SInt16(kLegendUsage);
      ParameterAddValue(made, kLegendKey, 1, sizeof legend, &legend);
      // The axis belongs to the graph that all plots share, so it is fixed at 0 to 100 percent
      // once, through the first plot.
      if (k == 1) {
        const UInt8 locked = 1;
        ParameterAddValue(made, kXLockedKey, 1, sizeof locked, &locked);
        ParameterAddValue(made, kXLowerKey, 1, sizeof kAxisLower, &kAxisLower);
        ParameterAddValue(made, kXUpperKey, 1, sizeof kAxisUpper, &kAxisUpper);
      }
    }
    // Title, labels, lines and notes come last: the notes check whether the variables hold data,
    // so FillWork must already have run.
    const ADItem item{made, type, k, 0};
    UpdatePercentileViewDisplay(&item, &u);
  }
}

/* ---- Mapping (1939, 1940) ---- */

OMStatus MapSpecs(VarSpecMapMessage& m) {
  const SInt16 type = m.item.type;
  if (type != kPercTable && type != kPercPlot) return kAnalysisNotAnswered;
  m.answer = nullptr;
  Handle data = m.header.data;
  std::vector<SInt16> codes;
  // An empty request stands for all the variables of the view: body and headers for the table, x
  // and y for a plot. Otherwise the count is limited to the specs that the handle really holds.
  if (m.count < 1 || m.specs == nullptr || *m.specs == nullptr) {
    if (type == kPercTable) codes = {kVarSpecTableBody, kVarSpecRowHeader, kVarSpecColumnHeader};
    else codes = {kRolePlotX, kRolePlotY};
  } else {
    const SInt32 n = SInt32(std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    for (SInt32 i = 0; i < n; ++i) codes.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  }
  const bool ids = m.header.code == kDisplayMapVarSpecToIDs;
  const SInt32 count = SInt32(codes.size());
  // Room for at least one id is allocated even for an empty list, and the handle is cut to the
  // true count at the end.
  Handle answer = ids ? NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * 4) : NewVarUsage(SInt16(count));
  if (answer == nullptr) return memFullErr;
  for (SInt32 i = 0; i < count; ++i) {
    // A role without a variable still takes its place in the answer, with id 0, so entry i always
    // answers spec i.
    const SInt16 itemType = kPercDesc.mappedVariable(type, codes[size_t(i)]);
    const ObjectID v = itemType > 0 ? ADGetItemID(data, kADResultVariables, UInt16(itemType), UInt16(m.item.number), nullptr, 0) : 0;
    if (ids) {
      reinterpret_cast<UInt32*>(*answer)[i] = v;
    } else {
      VarUsageEntry e{v, codes[size_t(i)], kMappedAppearance, 0};
      SetUsageEntry(answer, SInt16(i + 1), &e);
    }
  }
  if (ids) SetHandleSize(answer, Size(count) * 4);
  m.answer = answer;
  return kOMDone;
}

/* 1032: the row header follows the table's number format. */
OMStatus NumberFormatChanged(OMMessage* msg) {
  // The inherited handler runs first because PercFillRowHeader reads the format from the table's
  // display object, not from this message.
  OMStatus status = OMInheritMessage(msg);
  if (status != kOMDone) return status;
  const NumberFormatMessage& m = OMArgs<NumberFormatMessage>(msg);
  if (m.item.type != kPercTable) return kOMDone;
  const ObjectID header = ADGetItemID(msg->data, kADResultVariables, kPercRowHeaderItem, UInt16(m.item.number), nullptr, 0);
  if (header == 0) return kAnalysisNotAnswered;
  PercFillRowHeader(header, m.rep, msg->data);
  return kOMDone;
}

}  // namespace

OMStatus UpdatePercentileVariable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  Handle results = basicstat::LentResultsOf(u);
  // Naming is settled apart from refilling: a cosmetic change can rename a plot's y variable
  // although its values stay as they are.
  if (item->type == kPercPlotYItem && Renamed(u)) {
    Str255 name;
    PercentilePlotVariableName(item->number, UsageOf(u->rep), basicstat::SubsetsOfRep(u->rep), name);
    OMSetNameString(item->object, name);
  }
  if (!PercRefilled(item->type, u)) return kOMDone;
  switch (item->type) {
    case kPercBodyItem: PercFillBody(item->object, u->rep, results); break;
    case kPercRowHeaderItem: PercFillRowHeader(item->object, u->rep, u->displayData); break;
    case kPercColumnHeaderItem: PercFillColumnHeader(item->object, u->rep, results, u->changeKind); break;
    case kPercPlotXItem: FillPlotX(item->object, results, item->number); break;
    case kPercPlotYItem: FillPlotY(item->object, results, item->number); break;
    default: break;
  }
  return kOMDone;
}

OMStatus UpdatePercentileViewDisplay(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || (item->type != kPercTable && item->type != kPercPlot)) return kOMDone;
  Handle results = basicstat::LentResultsOf(u);
  const UInt32 kind = u->changeKind;
  // Title and axis labels are set through item 1 only, as the plots share one graph.
  if (item->number == 1 && PercTitleWanted(u)) PercSetTitle(item, u);
  SInt32 record = 0;
  if (item->type == kPercPlot) {
    if (item->number == 1 && YLabelWanted(u)) SetYLabel(item, u);
    if (item->number == 1 && (kind == kUpdateBuild || kind == kUpdateRefresh)) {
      Str255 label;
      GetIndString(label, kPercAxisLabels, 1);
      SetText(item->object, kXLabelKey, label);
    }
    // Without split cells, plot k shows record k. With them the pooled cell's records are passed
    // over: with 2 variables, plot 1 shows record 3 and plot 4 record 6. FillPlotX and FillPlotY
    // find theirs through PercentilePlotRecord, and the two must agree.
    if (results != nullptr)
      record = PercResultsOf(results)->cellTotal < 2 ? item->number : PercResultsOf(results)->variableTotal + item->number;
    if (kind == kUpdateBuild || kind == kUpdateNewParameters || kind == kUpdateAfterCalculation || kind == kUpdateNumberFormat)
      SetPercentileLines(item, u->rep, record, kind, results);
  }
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) PercAddNotes(item, u, results, record);
  return kOMDone;
}

OMStatus BuildPercentileOutputs(OMMessage* msg) {
  DisplayBuildMessage& m = OMArgs<DisplayBuildMessage>(msg);
  Build b{};
  b.displayData = msg->data;
  b.rep = m.rep;
  b.display = msg->target;
  b.status = m.status;
  if (b.displayData == nullptr || !ValidRep(b.rep)) return kAnalysisNotAnswered;
  // PercEndBuild leaves through this context, so everything that may fail or stop has to run
  // inside it.
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) PercEndBuild(b, kAnalysisNotAnswered);
    m.added = 0;
    const SInt16 plots = PercentilePlotCount(RepOf(b.rep)->lentResults, b.status);
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    // An upper limit on the views this build can add, counted from the requested types; it sizes
    // the pending list.
    SInt32 views = 0;
    for (SInt32 i = 0; i < count; ++i)
      views += reinterpret_cast<const SInt16*>(*m.displayTypes)[i] == kPercTable ? 1 : plots;
    // One usage serves both types, so it needs room for the larger: one plot needs 2 entries but
    // the table 3, while two plots already need 4.
    b.work = NewVarUsage(SInt16(plots > 1 ? 2 * plots : 3));
    b.pending1 = NiceNewHandleClear(Size(std::max<SInt16>(SInt16(2 * plots), 3)) * Size(sizeof(ADItem)));
    b.viewUsage = NewVarUsage(3);
    if (views > 1) b.pending3 = NiceNewHandleClear(Size(views) * Size(sizeof(ADItem)));
    if (b.work == nullptr || b.pending1 == nullptr || b.viewUsage == nullptr || (views > 1 && b.pending3 == nullptr))
      PercEndBuild(b, memFullErr);
    b.request.displayData = b.displayData;
    b.request.view = m.view;
    b.request.analysis = reinterpret_cast<const AnalysisDisplayData*>(*b.displayData)->analysis;
    b.request.analysisDisplay = b.display;
    b.request.pendingList3 = b.pending3;
    for (SInt32 i = 0; i < count; ++i) {
      if (StopComputation()) PercEndBuild(b, kBuildStopped);
      const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      if (type != kPercTable && type != kPercPlot) continue;
      BuildType(b, type, plots, m);
    }
    // The new views enter the display's list together, after every requested type has been built.
    if (b.pending3 != nullptr && b.request.pendingCount3 > 0)
      ADInsertItems(b.displayData, kADViewDisplays, b.request.pendingCount3, reinterpret_cast<const ADItem*>(*b.pending3));
    PercEndBuild(b, kOMDone);
  });
}

OMStatus PercentileGraphQuery(OMMessage* msg) {
  DisplayGraphQueryMessage& m = OMArgs<DisplayGraphQueryMessage>(msg);
  // Only the plot's dimension 0 is answered here; other queries are declined.
  if (m.dimension != 0 || m.itemType != kPercPlot) return kAnalysisNotAnswered;
  m.endInset = kAxisEndInset;
  m.noZeroLine = 0;
  return kOMDone;
}

OMStatus PercentileDisplayExtra(OMMessage* msg, bool* handled) {
  *handled = true;
  switch (msg->code) {
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapSpecs(OMArgs<VarSpecMapMessage>(msg));
    case kAnalysisNumberFormat: return NumberFormatChanged(msg);
    // The status returned with handled false carries no meaning; TPercentilesDisplay then passes
    // the message on.
    default: *handled = false; return kOMDone;
  }
}

}  // namespace basicstat_percentiles
