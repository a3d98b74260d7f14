/*
** TCellPlotCompDisplay: the cell plot's graphs. Four result variables are
** shared by the point, line and bar plots: the plotted values (subset,
** variable, group cell; row major), the x axis labels, the legend (one
** entry per non-empty split group, only with split variables) and the
** error terms (only with error bars). Every graph shows all of them.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "innards.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_shared.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace graph_cellplot {

using namespace nbplugin;

namespace {

// The next four numbers name text lists that GetIndString and AppendItem read by item number. The
// item constants after them belong to kSplitTexts.
constexpr SInt16 kTitleTexts = 15203;
constexpr SInt16 kAxisTexts = 15206;
constexpr SInt16 kVariableNames = 15208;
constexpr SInt16 kSplitTexts = 7705;
constexpr SInt16 kSplitByItem = 7;
constexpr SInt16 kOfVariableItem = 8;
constexpr SInt16 kOneSeriesItem = 10;
// CellPlotCallback uses this note when a plot has no results and the update's result status is 0,
// so that there is still a reason to show.
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr SInt32 kParameterIdOne = 1;
constexpr UInt32 kMappedAppearance = 4;
constexpr OMStatus kBuildStopped = 5;
// Subset and variable take two of these dimensions, which leaves room for two grouping variables
// in FillNumbers.
constexpr SInt16 kMaxShapeDimensions = 4;

/* The roles a cell plot gives its variables. */
enum : SInt16 {
  kPlotItemValues = 5003,
  kPlotItemMoreValues = 5004,
  kPlotItemCellNames = 5005,
  kPlotItemLegend = 5006,
};

// CellSetTitle computes the item for an error bar kind as kTitleSd + kind - 1, so the last three
// must stay consecutive and in the order of the kinds: kind 1 gives item 7, kind 2 gives item 8.
enum : SInt16 {
  kTitleGroupedBy = 4,
  kTitleErrorBars = 5,
  kTitleErrorOpen = 6,
  kTitleSd = 7,
  kTitleSe = 8,
  kTitleCi = 9,
};

// These are Pascal strings whose first byte is the length: 11 for yAxisLocked, 15 for either
// bound. The byte has to change with the text.
const unsigned char kLockedKey[] = "\x0b" "yAxisLocked";
const unsigned char kUpperKey[] = "\x0f" "yAxisUpperBound";
const unsigned char kLowerKey[] = "\x0f" "yAxisLowerBound";

using nbplugin::Append;
using nbplugin::AppendItem;
// The number is formatted in a buffer of its own and then appended, so the text already in s is
// kept.
void CellAppendNumber(Str255 s, double v) {
  Finger f{};
  ClearFinger(&f);
  f.type = kDoubleType;
  f.flavor = kFlavorFixedTrimmed;
  f.digits = 4;
  ExtendedToInternal(&f, v);
  Str255 t;
  AltMString(t, &f, f.digits, 250, false);
  Append(s, t);
}

// What one update needs from the analysis. The settings are a copy, but usage and results still
// belong to the rep: a Frame releases neither and must not outlive it.
struct Frame {
  Handle rep;
  VarUsage usage;
  CellPlotSettings settings;
  Handle results; /* nil when there are none */
  bool split;
};

// Returns false when the rep or its parameters are missing. Missing results are no failure:
// f->results is then nil, and the callers decide what to clear or draw.
bool CellMakeFrame(Handle rep, Frame* f) {
  if (rep == nullptr || *rep == nullptr || RepOf(rep)->parameters == nullptr) return false;
  f->rep = rep;
  f->usage = RepOf(rep)->usage;
  f->settings = *CellSettingsOf(RepOf(rep)->parameters);
  f->split = CountUsage(f->usage, kRoleSplitBy) > 0;
  Handle r = RepOf(rep)->lentResults;
  // The order of the tests matters: cellCount may be read once the handle is known to hold the
  // header, and the second test then checks that all the cells it promises are there.
  f->results = r != nullptr && *r != nullptr && GetHandleSize(r) >= Size(sizeof(CellPlotResults)) &&
                       GetHandleSize(r) >= CellResultsSize(CellResultsOf(r)->cellCount)
                   ? r
                   : nullptr;
  return true;
}

/* ---- Variables ---- */

/* Values or error terms in the variable's order: subset, variable, group
   cell (the results keep subset, group cell, variable). */
void FillNumbers(const Frame& f, ObjectID variable, bool errors) {
  if (f.results == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  // The header is copied, so the counts can be used after the allocations below without going
  // through the results handle again.
  const CellPlotResults head = *CellResultsOf(f.results);
  const SInt32 n = head.cellCount;
  // At least one element is requested, so an empty result does not ask for a block of size zero.
  Handle data = NiceNewHandleClear(Size(n < 1 ? 1 : n) * Size(sizeof(double)));
  // The shape is subset, variable, then one dimension per grouping variable. With 2 subsets, 3
  // variables and groupings of 2 and 4 levels it is 2, 3, 2, 4. The subset dimension is at least
  // 1.
  std::vector<SInt16> sizes = {SInt16(std::max<SInt16>(head.subsetCount, 1)), head.varCount};
  SubsetInfoHandle g = head.groupInfo;
  if (g != nullptr) {
    const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*g);
    if (2 + s->variableCount <= kMaxShapeDimensions) {
      for (SInt16 k = 0; k < s->variableCount; ++k)
        sizes.push_back(reinterpret_cast<const SubsetEntry*>(*s->entries)[k].levelCount);
    } else {
      // Three or more grouping variables would exceed the four dimensions, so all group cells
      // share a single one.
      sizes.push_back(head.groupCount);
    }
  }
  // Two bytes per dimension, as the sizes are SInt16.
  Handle shape = NiceNewHandleClear(Size(sizes.size()) * 2);
  if (data == nullptr || shape == nullptr) {
    DisposeAndClear(&data);
    DisposeAndClear(&shape);
    ClearAGVariable(variable);
    return;
  }
  std::memcpy(*shape, sizes.data(), sizes.size() * 2);
  double* out = reinterpret_cast<double*>(*data);
  const double missing = ReturnMissingExtended();
  SInt32 at = 0;
  // The loop order produces the row major layout that MakeCellVariable declares. Subsets,
  // variables and group cells must multiply to no more than cellCount, from which data was sized.
  for (SInt16 s = 1; s <= head.subsetCount; ++s)
    for (SInt16 v = 1; v <= head.varCount; ++v)
      for (SInt16 gc = 1; gc <= head.groupCount; ++gc) {
        // CellAt counts from 1, and in the results the variable runs fastest. With 2 variables and
        // 3 group cells, subset 2, variable 2, group cell 1 is cell ((1 * 3) + 0) * 2 + 2 = 8, and
        // its value goes to out[9].
        const CellPlotCell& c = *CellAt(f.results, ((s - 1) * head.groupCount + (gc - 1)) * head.varCount + v);
        double x = missing;
        if (errors) x = CellErrorTerm(c, f.settings.errorBarKind, f.settings.errorBarValue);
        else if (f.settings.showSums) x = c.count >= 1 ? c.sum : missing;
        else x = c.mean;
        out[at++] = x;
      }
  AdjustAGVarDimensions(variable, UInt32(sizes.size()), shape);
  DisposeAndClear(&shape);
  // The data handle is released here whether or not the call succeeds, unlike the legend's
  // handles, which the variable keeps.
  if (ReplaceVariableData(variable, data, 1) != kOMDone) ClearAGVariable(variable);
  DisposeAndClear(&data);
}

// Picks the shortest labels that still tell the points apart: variable and cell names together for
// several variables, cell names alone for one variable with two or more groups, otherwise the
// variable's name. It also works without results, when there is no group information and one group
// is assumed.
void CellFillLabels(const Frame& f, ObjectID variable) {
  const SInt16 vars = CountUsage(f.usage, kRoleValues);
  SubsetInfoHandle g = f.results != nullptr ? CellResultsOf(f.results)->groupInfo : nullptr;
  const SInt32 groups = f.results != nullptr ? CellResultsOf(f.results)->groupCount : 1;
  if (vars > 1) {
    const unsigned char separator[] = "\x02: ";
    FillHeaderWithVarNCellNames(variable, f.usage, g, kRoleValues, separator, 0, 0);
  } else if (groups >= 2) {
    const unsigned char none[] = "\x00";
    FillHeaderWithVarNCellNames(variable, nullptr, g, 0, none, 0, 0);
  } else {
    FillHeaderWithVarNames(variable, f.usage, kRoleValues, nullptr, kHeaderNoExtra);
  }
}

// Makes one string per entry and hands the variable an index list with its string store. Several
// entries need the rep's subset information for their names; a single entry can do without it and
// gets a fixed text. No entries, or a failed allocation, leaves the variable cleared.
void CellFillLegend(const Frame& f, ObjectID variable, SInt32 entries) {
  SubsetInfoHandle subsets = RepOf(f.rep)->subsetInfo;
  if (entries < 1 || (entries > 1 && subsets == nullptr)) {
    ClearAGVariable(variable);
    return;
  }
  StringStore store = SSCreate();
  Handle indices = NiceNewHandleClear(Size(entries) * 4);
  if (store == nullptr || indices == nullptr) {
    if (store != nullptr) SSDispose(&store);
    DisposeAndClear(&indices);
    ClearAGVariable(variable);
    return;
  }
  for (SInt32 i = 1; i <= entries; ++i) {
    Str255 name;
    if (subsets != nullptr) {
      const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*subsets);
      /* Without a numbering of the non-empty groups, every group has values. */
      GetCellName(subsets, i, s->nonEmptyToCell != nullptr ? 1 : 0, name);
    } else {
      GetIndString(name, kSplitTexts, kOneSeriesItem);
    }
    reinterpret_cast<UInt32*>(*indices)[i - 1] = SSNewPString(store, name);
  }
  /* The variable takes the indices and the strings. */
  if (ReplaceStringVariableData(variable, indices, store, 0) != kOMDone) {
    // After a failure nothing was handed over, so both the store and the indices are still this
    // function's to release.
    SSDispose(&store);
    DisposeAndClear(&indices);
    ClearAGVariable(variable);
  }
}

// Sends a variable to the filler for its item type. The kind of change matters for the legend
// alone, where it decides how the entries are counted.
void CellFillVariable(const Frame& f, ObjectID variable, SInt16 type, UInt32 kind) {
  switch (type) {
    case kItemValues: FillNumbers(f, variable, false); break;
    case kItemErrors: FillNumbers(f, variable, true); break;
    case kItemLabels: CellFillLabels(f, variable); break;
    case kItemLegend: {
      // Without results there are no entries, and CellFillLegend clears the variable.
      SInt32 entries = f.results != nullptr ? CellResultsOf(f.results)->subsetCount : 0;
      // A cosmetic change alters names, not the number of groups, so the count is taken from the
      // legend's present shape instead of the results. If the variable can't answer, the count is
      // 0 and the legend is cleared.
      if (kind == kUpdateCosmetic) {
        VariableShapeAddressMessage q{};
        q.header.target = variable;
        q.header.code = kVarGetShapeByAddress;
        entries = OMSendMessage(&q.header) == kOMDone && q.dimensionCount >= 1 && q.upper != nullptr ? q.upper[0] : 0;
      }
      CellFillLegend(f, variable, entries);
      break;
    }
    default: break;
  }
}

// Decides whether a change makes a variable's contents out of date. The argument points to flag
// bytes whose meaning depends on the kind: in a cosmetic change bytes 0 and 2 concern the labels
// and byte 4 the legend, while for new parameters byte 0 concerns the values and byte 2 the error
// terms. Without flags, neither kind refills anything.
bool Refills(SInt16 type, UInt32 kind, uintptr_t argument, bool computed) {
  const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
  switch (kind) {
    case kUpdateCosmetic:
      if (flags == nullptr) return false;
      return (type == kItemLabels && (flags[0] || flags[2])) || (type == kItemLegend && flags[4]);
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewParameters:
      if (flags == nullptr) return false;
      return (type == kItemValues && flags[0]) || (type == kItemErrors && flags[2]);
    case kUpdateAfterCalculation: return computed;
    default: return false;
  }
}

/* ---- Graph parameters ---- */

void CellSetTitle(const Frame& f, ObjectID plot, SInt16 type, UInt32 kind) {
  Str255 title{};
  AppendItem(title, kTitleTexts, type);
  if (CountUsage(f.usage, kRoleGroups) > 0) {
    AppendItem(title, kTitleTexts, kTitleGroupedBy);
    Str255 names;
    GetVarNameListForUsage(kRoleGroups, f.usage, names);
    Append(title, names);
  }
  if (f.split) {
    AppendItem(title, kSplitTexts, kSplitByItem);
    Str255 names;
    GetVarNameListForUsage(kRoleSplitBy, f.usage, names);
    Append(title, names);
  }
  const SInt32 k = f.settings.errorBarKind;
  // The range test also protects the item computed below, which would point to an unrelated text
  // for a kind outside it.
  if (k >= kErrorSd && k <= kErrorT) {
    AppendItem(title, kTitleTexts, kTitleErrorBars);
    if (kind != kUpdateNewParameters) AppendItem(title, kTitleTexts, kTitleErrorOpen);
    // The kErrorT kind keeps its value as a fraction, so 0.95 is written as 95. The other kinds
    // show the value as stored.
    CellAppendNumber(title, k == kErrorT ? f.settings.errorBarValue * 100 : f.settings.errorBarValue);
    AppendItem(title, kTitleTexts, SInt16(kTitleSd + k - 1));
  }
  // The size covers the length byte as well as the characters: a title of 20 characters is stored
  // as 21 bytes.
  ParameterAddValue(plot, graph::kTitleKey, kParameterIdOne, title[0] + 1u, title);
  ADBuildTitleCatenation(f.usage, plot);
}

void CellSetYLabel(const Frame& f, ObjectID plot) {
  Str255 label{};
  AppendItem(label, kAxisTexts, f.settings.showSums ? 2 : 1);
  // The variable is named here when there is exactly one and the plot is grouped, since
  // CellFillLabels then puts just the cell names on the x axis once there are two or more groups.
  // In the other cases the x labels carry the variable names.
  if (CountUsage(f.usage, kRoleValues) == 1 && CountUsage(f.usage, kRoleGroups) >= 1) {
    AppendItem(label, kSplitTexts, kOfVariableItem);
    Str255 name;
    GetVarNameListForUsage(kRoleValues, f.usage, name);
    Append(label, name);
  }
  ParameterAddValue(plot, graph::kYLabelKey, kParameterIdOne, label[0] + 1u, label);
}

/* A bar plot whose bars all rise (or all fall) starts its axis at 0. */
void LockBarAxis(const Frame& f, ObjectID plot) {
  bool positive = false, negative = false;
  const SInt32 n = CellResultsOf(f.results)->cellCount;
  // The search ends as soon as both signs have been seen, as nothing later can change the outcome.
  for (SInt32 k = 1; k <= n && !(positive && negative); ++k) {
    const CellPlotCell& c = *CellAt(f.results, k);
    if (c.count < 1) continue;
    // A sum of exactly 0 counts as rising, so a plot whose bars are all 0 gets its lower bound at
    // 0.
    if (c.sum >= 0) positive = true;
    else negative = true;
  }
  const UInt8 locked = 1;
  const double zero = 0.0;
  // With bars on both sides of 0, a lock left by earlier results would cut some of them off, so
  // all three parameters go. If no cell has observations, none of the branches runs and the axis
  // stays as it was.
  if (positive && negative) {
    ParameterRemove(plot, kLockedKey, kParameterIdOne);
    ParameterRemove(plot, kUpperKey, kParameterIdOne);
    ParameterRemove(plot, kLowerKey, kParameterIdOne);
  } else if (positive) {
    ParameterAddValue(plot, kLockedKey, kParameterIdOne, 1, &locked);
    // The opposite bound may remain from a time when all bars fell. Left in place, it would hold
    // the top of the axis at 0.
    ParameterRemove(plot, kUpperKey, kParameterIdOne);
    ParameterAddValue(plot, kLowerKey, kParameterIdOne, sizeof zero, &zero);
  } else if (negative) {
    ParameterAddValue(plot, kLockedKey, kParameterIdOne, 1, &locked);
    ParameterRemove(plot, kLowerKey, kParameterIdOne);
    ParameterAddValue(plot, kUpperKey, kParameterIdOne, sizeof zero, &zero);
  }
}

// Tells whether a change touches anything CellSetTitle writes. The flag bytes are read according
// to the kind, and missing flags mean no change. A new number format matters just when error bars
// put a number in the title; kinds not listed are left to the title catenation's own test.
bool TitleChanges(const Frame& f, UInt32 kind, uintptr_t argument) {
  const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
  switch (kind) {
    case kUpdateCosmetic: return flags != nullptr && (flags[1] || flags[3]);
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables: return flags != nullptr && (flags[3] || flags[4]);
    case kUpdateNewParameters: return flags != nullptr && (flags[0] || flags[1] || flags[2]);
    case kUpdateNumberFormat: return f.settings.errorBarKind != kErrorNone;
    default: return ADNeedToUpdateTitleCatenation(SInt32(kind));
  }
}

/* ---- Build (1928) ---- */

struct Build {
  FailContext fail;
  VarUsage usage = nullptr;
  bool signalled = false;
};

// The build's exit for success and failure alike. It does not return, so the code after a call can
// rely on the tested condition. The usage list is released before control leaves.
[[noreturn]] void CellEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

void VariableName(SInt16 itemType, Str255 name) { GetIndString(name, kVariableNames, itemType); }

// The reverse mapping is in CellMapSpecs; the two must agree, or a plot's variables would be
// looked up under the wrong role.
SInt16 RoleOf(SInt16 itemType) {
  switch (itemType) {
    case kItemValues: return kPlotItemValues;
    case kItemLabels: return kPlotItemCellNames;
    case kItemLegend: return kPlotItemLegend;
    default: return kPlotItemMoreValues;
  }
}

// First makes sure the shared variables exist and lists them with their roles, then creates one
// graph for each requested type that the display does not have yet. m.added is set to 1 once a
// graph has been made.
OMStatus CellBuildOutputs(DisplayBuildMessage& m) {
  Build b{};
  Handle data = m.header.data;
  const ObjectID display = m.header.target;
  OMStatus status = RunInFailContext(b.fail, [&] {
    SignalStart();
    // Set directly after SignalStart, so that CellEndBuild can tell the exit routine whether the
    // start took place.
    b.signalled = true;
    m.added = 0;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) CellEndBuild(b, kAnalysisNotAnswered);
    Frame f{};
    if (!CellMakeFrame(m.rep, &f)) CellEndBuild(b, kAnalysisNotAnswered);
    const bool errors = f.settings.errorBarKind != kErrorNone;
    // Values, labels, legend, errors is also the order in which CellMapSpecs lists the roles when
    // it is given no specifications.
    std::vector<SInt16> itemTypes = {kItemValues, kItemLabels};
    if (f.split) itemTypes.push_back(kItemLegend);
    if (errors) itemTypes.push_back(kItemErrors);
    for (SInt16 t : itemTypes) {
      // A variable that an earlier build made is reused as it stands, so the graphs share one set.
      // A new one is filled at once, before any graph reads it.
      ObjectID v = ADGetItemID(data, kADResultVariables, UInt16(t), 1, nullptr, 0);
      if (v == 0) {
        v = MakeCellVariable(display, t);
        if (v == 0) CellEndBuild(b, memFullErr);
        CellFillVariable(f, v, t, 1);
      }
      VarUsageEntry e{v, RoleOf(t), kMappedAppearance, 0};
      if (InsertOneVariableIntoUsage(&e, &b.usage) != noErr) CellEndBuild(b, memFullErr);
    }
    // The count is limited to what the handle holds at two bytes per type: a count of 5 with a 6
    // byte handle gives 3.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    bool announced = false;
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      if (type < kTypePoints || type > kTypeBars) continue;
      if (StopComputation()) CellEndBuild(b, kBuildStopped);
      // A display holds one graph of each type, so a type that is already there, or is listed
      // twice, is skipped.
      if (ADGetItemID(data, kADViewDisplays, UInt16(type), 1, nullptr, 0) != 0) continue;
      // The display is told of the change once, before the first new graph, and not at all if
      // there is nothing to add.
      if (!announced) {
        OMImChanging(display, kChangeSavedOnly);
        announced = true;
      }
      ViewDisplayRequest r{};
      r.displayData = data;
      r.itemType = type;
      r.itemNumber = 1;
      r.innardClass = CellViewClass(type);
      /* The plots read their values cell by cell, by the variables' indices. */
      r.displayOption = kGatherCells;
      r.view = m.view;
      r.analysis = graph::DisplayDataOf(data)->analysis;
      r.analysisDisplay = display;
      r.usage = b.usage;
      const ObjectID plot = CreateViewDisplay(&r);
      // A graph that can't be created is passed over, and the remaining types are still tried.
      if (plot == 0) continue;
      m.added = 1;
      UpdateDisplayRequests(f.rep, type, 1, 1);
      // The new graph gets its title, axis label, bar axis and any note from the same callback
      // that serves later updates, called here with the build kind.
      ADUpdateContext u{data, f.rep, UInt16(m.status), kUpdateBuild, 0};
      const ADItem item{plot, type, 1, 0};
      CellPlotCallback(&item, &u);
    }
    CellEndBuild(b, kOMDone);
  });
  return status;
}

/* ---- Variable specifications (1939, 1940) ---- */

OMStatus CellMapSpecs(VarSpecMapMessage& m) {
  m.answer = nullptr;
  if (m.item.type < kTypePoints || m.item.type > kTypeBars || m.item.number != 1) return kAnalysisNotAnswered;
  Handle data = m.header.data;
  std::vector<SInt16> roles;
  if (m.count > 0 && m.specs != nullptr && *m.specs != nullptr) {
    const SInt32 n = SInt32(std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    for (SInt32 i = 0; i < n; ++i) roles.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  } else {
    roles = {kPlotItemValues, kPlotItemCellNames};
    if (ADGetItemID(data, kADResultVariables, kItemLegend, 1, nullptr, 0) != 0) roles.push_back(kPlotItemLegend);
    if (ADGetItemID(data, kADResultVariables, kItemErrors, 1, nullptr, 0) != 0) roles.push_back(kPlotItemMoreValues);
  }
  std::vector<ObjectID> ids;
  for (SInt16 role : roles) {
    const SInt16 t = role == kPlotItemValues      ? kItemValues
                     : role == kPlotItemMoreValues ? kItemErrors
                     : role == kPlotItemCellNames  ? kItemLabels
                     : role == kPlotItemLegend     ? kItemLegend
                                                   : 0;
    // An unknown role, or one without a variable, gives 0 instead of being dropped, so the answer
    // keeps one entry per role in the order asked.
    ids.push_back(t == 0 ? 0 : ADGetItemID(data, kADResultVariables, UInt16(t), 1, nullptr, 0));
  }
  if (m.header.code == kDisplayMapVarSpecToIDs) {
    // The block is allocated with room for at least one ID and then set to its true size, so an
    // empty list is answered with an empty handle instead of a failure.
    Handle h = NiceNewHandleClear(Size(std::max<size_t>(ids.size(), 1) * 4));
    if (h == nullptr) return memFullErr;
    SetHandleSize(h, Size(ids.size() * 4));
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * 4);
    m.answer = h;
    return kOMDone;
  }
  VarUsage usage = NewVarUsage(SInt16(ids.size()));
  if (usage == nullptr) return memFullErr;
  for (size_t i = 0; i < ids.size(); ++i) {
    VarUsageEntry e{ids[i], roles[i], kMappedAppearance, 0};
    // Usage entries count from 1, the vectors from 0.
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  m.answer = usage;
  return kOMDone;
}

}  // namespace

ClassID CellViewClass(SInt16 type) {
  /* The shell lists the bar, line and point classes in that order. */
  switch (type) {
    case kTypePoints: return kCellShell.plotClasses[2];
    case kTypeLines: return kCellShell.plotClasses[1];
    case kTypeBars: return kCellShell.plotClasses[0];
    default: return 0;
  }
}

// Creates the variable, ties the graphs that already exist to it and records it as an item of the
// display. The caller fills it. The result is 0 if it can't be created or recorded.
ObjectID MakeCellVariable(ObjectID display, SInt16 itemType) {
  Str255 name;
  VariableName(itemType, name);
  const bool numbers = itemType == kItemValues || itemType == kItemErrors;
  const ObjectID v = CreateResultVariable(numbers ? kExtendedType : kTextType, display, name, 0);
  if (v == 0) return 0;
  // FillNumbers writes with the last dimension running fastest, so the variable has to be marked
  // row major to be read correctly.
  if (numbers) MakeVariableRowMajor(v);
  Handle data = OMGetObjectData(display);
  SInt16 plots = 0;
  // The graphs found here are counted into the item's last field. Error terms added to a display
  // that shows points, lines and bars give 3.
  for (SInt16 t = kTypePoints; t <= kTypeBars; ++t) {
    const ObjectID plot = data == nullptr ? 0 : ADGetItemID(data, kADViewDisplays, UInt16(t), 1, nullptr, 0);
    if (plot == 0) continue;
    OMMakeDependent(v, plot);
    ++plots;
  }
  const ADItem item{v, itemType, 1, plots};
  if (InsertADItem(display, kADResultVariables, &item) != kOMDone) return 0;
  return v;
}

// Brings one shared variable up to date. Refills decides whether the change concerns it; after
// that, valid results mean a refill, while missing results or an error status clear the numbers.
OMStatus CellVariableCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->number != 1 || item->type < kItemValues || item->type > kItemErrors) return kOMDone;
  Frame f{};
  if (!CellMakeFrame(u->rep, &f)) return kOMDone;
  const UInt32 kind = u->changeKind;
  const bool computed = f.results != nullptr;
  if (!Refills(item->type, kind, u->privateData, computed)) {
    // After a calculation without results the old numbers no longer describe anything, so values
    // and error terms are cleared even though nothing is refilled.
    if (kind == kUpdateAfterCalculation && (item->type == kItemValues || item->type == kItemErrors))
      ClearAGVariable(item->object);
    return kOMDone;
  }
  // Names do not depend on a successful calculation, so labels and legend are still filled here.
  // The exception is the labels right after a calculation, which are cleared with the numbers.
  if (f.results == nullptr || u->resultStatus != 0) {
    if (item->type == kItemValues || item->type == kItemErrors) ClearAGVariable(item->object);
    else if (kind == kUpdateAfterCalculation && item->type == kItemLabels) ClearAGVariable(item->object);
    else CellFillVariable(f, item->object, item->type, kind);
    return kOMDone;
  }
  CellFillVariable(f, item->object, item->type, kind);
  return kOMDone;
}

// Updates one graph's title and y label as the change requires. After a build, refresh or
// calculation it goes on to the bar axis or, if there is nothing valid to plot, a note that says
// why.
OMStatus CellPlotCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->number != 1 || item->type < kTypePoints || item->type > kTypeBars) return kOMDone;
  Frame f{};
  if (!CellMakeFrame(u->rep, &f)) return kOMDone;
  const ObjectID plot = item->object;
  const UInt32 kind = u->changeKind;
  const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
  if (TitleChanges(f, kind, u->privateData)) CellSetTitle(f, plot, item->type, kind);
  // New parameters touch the y label just when byte 0 is set, the same byte that makes Refills
  // renew the values. The pointer is tested before the byte is read.
  const bool label = kind <= 7 && kind != kUpdateAfterCalculation && kind != kUpdateNumberFormat &&
                     !(kind == kUpdateNewParameters && (flags == nullptr || !flags[0]));
  if (label) CellSetYLabel(f, plot);
  if (kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh) return kOMDone;
  // The note below is added as volatile. Removing the old ones first keeps a refresh from showing
  // the same note twice.
  if (kind == kUpdateRefresh) OMSendSimpleMsg(plot, kDisplayRemoveVolatile);
  AnalysisStatus note = 0;
  // A status reported by the update takes precedence over the general note for missing results.
  // The bar axis is examined when results exist and the status is 0, as LockBarAxis reads the
  // cells.
  if (f.results == nullptr || u->resultStatus != 0) note = u->resultStatus != 0 ? AnalysisStatus(u->resultStatus) : kNoResultsNote;
  else if (item->type == kTypeBars) LockBarAxis(f, plot);
  if (note != 0) {
    Str255 text;
    text[0] = 0;
    const OMStatus status = GetAnalysisErrorString(graph::DisplayDataOf(u->displayData)->analysis, note, text);
    if (status != kOMDone) return status;
    if (text[0] > 0) AddNoteToDisplayObject(plot, text, kVolatileNote);
  }
  return kOMDone;
}

// Building and the two mapping requests are answered here; all other messages go to the shared
// display code with this plot's description.
OMStatus TCellPlotCompDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return CellBuildOutputs(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return CellMapSpecs(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(kCellPlotDesc, m);
  }
}

}  // namespace graph_cellplot
