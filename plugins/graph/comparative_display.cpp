/*
** TCompPercDisplay: group 2's percentiles plotted against group 1's, one
** point plot per cell (variable and split group), all in one graph, with
** equal axes and the x = y line when the settings ask for them. Plot n
** draws two result variables of item number n: the cell's group-1
** percentiles (x) and group-2 percentiles (y).
**
** A plot numbered beyond the results' cells (until the result drops it
** after a computation that made fewer cells) reads no cell: its variables
** are cleared and it says it has no data.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/percentile_settings.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/graph/graph_comparative.h"
#include "plugins/graph/graph_shared.h"
#include "result_variables.h"
#include "variable_usage.h"
#include "variables.h"

namespace graph_comparative {

using namespace nbplugin;

namespace {

constexpr SInt16 kTitleTexts = 15404;
constexpr SInt16 kVariableNames = 15407;
constexpr SInt16 kSplitTexts = 7705;
constexpr SInt16 kSplitByItem = 7;
constexpr SInt16 kOfVariableItem = 8;
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNoDataNote = 417;
constexpr SInt32 kParameterIdOne = 1;
constexpr UInt32 kMappedAppearance = 4;
constexpr OMStatus kBuildStopped = 5;
constexpr SInt16 kLegendUsage = 4;
constexpr SInt16 kLineSaturation = 100;

/* The roles of a plot's variables. */
enum : SInt16 { kPlotX = 3, kPlotY = 4 };

// Pascal strings: the first byte is the length, here 12 and 21 characters. The length stands in a
// literal of its own because in "\x0caxes" the escape would swallow the following a as a further
// hex digit.
const unsigned char kEqualAxesKey[] = "\x0c" "axesAreEqual";
const unsigned char kLineKey[] = "\x15" "xEqualYLineSaturation";

// What the routines below read of an analysis, gathered by CompMakeFrame. The handles are borrowed
// from the rep, so nothing here is disposed of with the frame.
struct Frame {
  Handle rep;
  VarUsage usage;
  Handle settings;
  Handle results; /* nil when there are none */
  bool split;
};

// Fails only when the rep or its settings are missing. Missing results still give a usable frame
// with nil results, so that titles, names and notes can be set without a computation.
bool CompMakeFrame(Handle rep, Frame* f) {
  if (rep == nullptr || *rep == nullptr || RepOf(rep)->parameters == nullptr) return false;
  f->rep = rep;
  f->usage = RepOf(rep)->usage;
  f->settings = RepOf(rep)->parameters;
  f->split = CountUsage(f->usage, kRoleSplitBy) > 0;
  Handle r = RepOf(rep)->lentResults;
  // The block's size is tested against the head before cellCount is read from it, then against the
  // cells that count promises. A block too short for its own count is treated as no results, which
  // lets CellOf check n against the count alone.
  f->results = r != nullptr && *r != nullptr && GetHandleSize(r) >= Size(sizeof(CompPercResults)) &&
                       CompResultsOf(r)->cellCount >= 0 &&
                       GetHandleSize(r) >= CompResultsSize(CompResultsOf(r)->cellCount)
                   ? r
                   : nullptr;
  return true;
}

/* Cell n of the results, nil beyond them. */
const CompPercCell* CellOf(const Frame& f, SInt16 n) {
  // Cells count from 1. Nil stands both for no results and for a plot numbered past the last cell,
  // so a caller that must tell them apart tests f.results itself.
  if (f.results == nullptr || n < 1 || n > CompResultsOf(f.results)->cellCount) return nullptr;
  return CompCellAt(f.results, n);
}

/* ---- Variables ---- */

void NameVariable(const Frame& f, ObjectID variable, SInt16 n) {
  Str255 name;
  PercentilePlotVariableName(n, f.usage, f.split ? RepOf(f.rep)->subsetInfo : nullptr, name);
  SetVariableName(variable, name);
}

// Puts one group's percentiles of cell n into the variable. The type less 1 picks the group's
// array, so it must be one of the two item types. A failed computation, a number beyond the cells,
// a cell with its own status (502 when a group had no values), an empty percentile list or a
// failed copy all end in clearing the variable, so former percentiles do not stay on show.
void CompFillVariable(const Frame& f, ObjectID variable, SInt16 type, SInt16 n, UInt16 status) {
  const CompPercCell* cell = status == 0 ? CellOf(f, n) : nullptr;
  Handle values = cell == nullptr || cell->status != 0 || cell->count < 1 ? nullptr : cell->percentiles[type - 1];
  if (values == nullptr || ReplaceVariableData(variable, values, 1) != kOMDone) ClearAGVariable(variable);
}

// The name taken from the string list is a first one; the build's call of CompVariableCallback
// replaces it through NameVariable.
ObjectID MakeVariable(ObjectID display, SInt16 type) {
  Str255 name;
  GetIndString(name, kVariableNames, type);
  return CreateResultVariable(kExtendedType, display, name, 1);
}

/* ---- Graph parameters ---- */

void CompSetTitle(const Frame& f, ObjectID plot) {
  Str255 title{};
  AppendItem(title, kTitleTexts, 1);
  Str255 name;
  // One graph holds the plots of all the variables, so the title names a variable only when there
  // is exactly one.
  if (CountUsage(f.usage, kRoleValues) == 1) {
    AppendItem(title, kSplitTexts, kOfVariableItem);
    GetVarNameForNthUsage(kRoleValues, 1, f.usage, name);
    Append(title, name);
  }
  AppendItem(title, kTitleTexts, 2);
  AltGetVarNameForNthUsage(kRoleGroups, 1, f.usage, name);
  Append(title, name);
  if (f.split) {
    AppendItem(title, kSplitTexts, kSplitByItem);
    GetVarNameListForUsage(kRoleSplitBy, f.usage, name);
    Append(title, name);
  }
  // The size counts the length byte as well as the characters: a title of 20 characters is stored
  // as 21 bytes.
  ParameterAddValue(plot, graph::kTitleKey, kParameterIdOne, title[0] + 1u, title);
  ADBuildTitleCatenation(f.usage, plot);
}

// Level 1 of the grouping variable labels x and level 2 labels y, the same order in which the
// computation fills percentiles[0] and percentiles[1]. The two must stay in step or the axes would
// be named the wrong way round.
void SetAxisLabels(const Frame& f, ObjectID plot) {
  Str255 label;
  GetLevelNameForNthUsage(kRoleGroups, 1, 1, 1, f.usage, label);
  ParameterAddValue(plot, graph::kXLabelKey, kParameterIdOne, label[0] + 1u, label);
  GetLevelNameForNthUsage(kRoleGroups, 1, 2, 1, f.usage, label);
  ParameterAddValue(plot, graph::kYLabelKey, kParameterIdOne, label[0] + 1u, label);
}

// A setting that is off removes its parameter instead of storing a zero, which undoes the value an
// earlier call stored.
void SetAxesAndLine(const Frame& f, ObjectID plot) {
  if (EqualAxes(f.settings)) {
    const UInt8 on = 1;
    ParameterAddValue(plot, kEqualAxesKey, kParameterIdOne, sizeof on, &on);
  } else {
    ParameterRemove(plot, kEqualAxesKey, kParameterIdOne);
  }
  if (XEqualsYLine(f.settings)) {
    const SInt16 saturation = kLineSaturation;
    ParameterAddValue(plot, kLineKey, kParameterIdOne, sizeof saturation, &saturation);
  } else {
    ParameterRemove(plot, kLineKey, kParameterIdOne);
  }
}

// The build takes an answer of 0 to mean that the variable has not been made yet.
ObjectID ListOneVariable(Handle displayData, SInt16 type, SInt16 n) {
  return ADGetItemID(displayData, kADResultVariables, UInt16(type), UInt16(n), nullptr, 0);
}

/* ---- Build (1928) ---- */

struct Build {
  FailContext fail;
  // The usage of the plot being made. The build owns it, and CompEndBuild disposes of whichever
  // one is held at the end.
  VarUsage usage = nullptr;
  bool signalled = false;
};

// Every path out of the build's body, success included, ends here and does not return, so the
// usage is released and the signalled state handed on in one place.
[[noreturn]] void CompEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

// Makes what is missing and keeps what is there: first the variables of all plots, since a plot's
// usage needs their IDs, then the plots. With 6 cells and plots 1 to 4 present, it adds the
// variables and plots of 5 and 6 to the graph the others are in.
OMStatus CompBuildOutputs(DisplayBuildMessage& m) {
  Build b{};
  Handle data = m.header.data;
  const ObjectID display = m.header.target;
  OMStatus status = RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    m.added = 0;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) CompEndBuild(b, kAnalysisNotAnswered);
    Frame f{};
    if (!CompMakeFrame(m.rep, &f)) CompEndBuild(b, kAnalysisNotAnswered);
    // The types are 2-byte entries, so the count is cut to what the handle holds: a count of 5
    // with a 6-byte handle reads 3.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    bool wanted = false;
    for (SInt32 i = 0; i < count; ++i) wanted |= reinterpret_cast<const SInt16*>(*m.displayTypes)[i] == kTypePlot;
    if (!wanted) CompEndBuild(b, kOMDone);
    // Without results, or with no cells, one plot is still wanted; it carries the note that says
    // why nothing is drawn.
    const SInt16 plots = SInt16(std::clamp<SInt32>(f.results != nullptr ? CompResultsOf(f.results)->cellCount : 1, 1,
                                                   0x7FFF));
    // Leaves before the display is announced as changing, so a build with nothing to add does not
    // mark it.
    if (ADCountItems(data, kADViewDisplays, kTypePlot) == UInt32(plots)) CompEndBuild(b, kOMDone);
    OMImChanging(display, kChangeSavedOnly);
    for (SInt16 n = 1; n <= plots; ++n)
      for (SInt16 type : {kItemGroup1, kItemGroup2}) {
        if (ListOneVariable(data, type, n) != 0) continue;
        const ObjectID v = MakeVariable(display, type);
        if (v == 0) CompEndBuild(b, memFullErr);
        const ADItem item{v, type, n, 0};
        if (InsertADItem(display, kADResultVariables, &item) != kOMDone) CompEndBuild(b, memFullErr);
      }
    // The first plot found or made supplies the graph; each later one is created inside it, which
    // keeps all cells in a single graph.
    ObjectID graph = 0;
    for (SInt16 n = 1; n <= plots; ++n) {
      // Asked once per plot. Plots made before the stop are not taken out here.
      if (StopComputation()) CompEndBuild(b, kBuildStopped);
      const ObjectID existing = ADGetItemID(data, kADViewDisplays, kTypePlot, UInt16(n), nullptr, 0);
      if (existing != 0) {
        if (graph == 0) graph = existing;
        continue;
      }
      // Releases the usage of the plot made on the previous turn before a new one takes its place.
      DisposeVarUsage(&b.usage);
      b.usage = NewVarUsage(2);
      if (b.usage == nullptr) CompEndBuild(b, memFullErr);
      const VarUsageEntry x{ListOneVariable(data, kItemGroup1, n), kPlotX, kMappedAppearance, 0};
      const VarUsageEntry y{ListOneVariable(data, kItemGroup2, n), kPlotY, kMappedAppearance, 0};
      SetUsageEntry(b.usage, 1, &x);
      SetUsageEntry(b.usage, 2, &y);
      ViewDisplayRequest r{};
      r.displayData = data;
      r.itemType = kTypePlot;
      r.itemNumber = n;
      r.innardClass = CompViewClass(kTypePlot);
      r.view = m.view;
      r.existingInnard = graph;
      r.displayOption = 2;
      r.displayFlag = 0;
      r.analysis = graph::DisplayDataOf(data)->analysis;
      r.analysisDisplay = display;
      r.usage = b.usage;
      const ObjectID plot = CreateViewDisplay(&r);
      // A plot that cannot be created is passed over and the build goes on to the next cell.
      if (plot == 0) continue;
      if (graph == 0) graph = plot;
      m.added = 1;
      UpdateDisplayRequests(f.rep, kTypePlot, 1, 1);
      const SInt16 legend = kLegendUsage;
      ParameterAddValue(plot, graph::kLegendUsageKey, kParameterIdOne, sizeof legend, &legend);
      // The callbacks are called directly, as for a build update, to give the new items their
      // names, data, title and notes. The variables go first because the plot's callback looks at
      // whether they hold data.
      ADUpdateContext u{data, f.rep, UInt16(m.status), kUpdateBuild, 0};
      for (SInt16 type : {kItemGroup1, kItemGroup2}) {
        const ADItem v{ListOneVariable(data, type, n), type, n, 0};
        CompVariableCallback(&v, &u);
      }
      const ADItem item{plot, kTypePlot, n, 0};
      CompPlotCallback(&item, &u);
    }
    CompEndBuild(b, kOMDone);
  });
  return status;
}

/* ---- Variable specifications (1939, 1940): x and y of the plot ---- */

SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType != kTypePlot) return -1;
  return code == kPlotX ? kItemGroup1 : code == kPlotY ? kItemGroup2 : 0;
}

OMStatus CompMapSpecs(VarSpecMapMessage& m) {
  m.answer = nullptr;
  if (m.item.type != kTypePlot) return kAnalysisNotAnswered;
  Handle data = m.header.data;
  const std::vector<SInt16> roles = RequestedRoles(m, {kPlotX, kPlotY});
  std::vector<ObjectID> ids;
  for (SInt16 role : roles) {
    const SInt16 type = MappedVariable(kTypePlot, role);
    // A role without a variable still adds a 0, so that ids and roles match entry by entry.
    ids.push_back(type > 0 ? ListOneVariable(data, type, m.item.number) : 0);
  }
  return AnswerMappedVariables(&m.header, roles, ids);
}

}  // namespace

ClassID CompViewClass(SInt16 type) { return type == kTypePlot ? kCompShell.plotClasses[0] : 0; }

OMStatus CompVariableCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type != kItemGroup1 && item->type != kItemGroup2) return kOMDone;
  Frame f{};
  if (!CompMakeFrame(u->rep, &f)) return kOMDone;
  const UInt32 kind = u->changeKind;
  // Read as flag bytes only for a cosmetic change, and tested for nil there.
  const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
  bool name = false, refill = false;
  switch (kind) {
    // Flag 0 works together with flag 1: with flag 1 clear the variables are renamed, with it set
    // CompPlotCallback rebuilds the title instead. The data are left alone either way.
    case kUpdateCosmetic: name = flags != nullptr && (flags[5] || (flags[0] && !flags[1])); break;
    case kUpdateBuild:
    case kUpdateRefresh: name = refill = true; break;
    /* After any computation, also one that failed: the shared skeleton
       clears the computed flag when a computation starts, and a failed
       one must not leave the former percentiles on show. */
    case kUpdateAfterCalculation: name = refill = true; break;
    default: break;
  }
  if (name) NameVariable(f, item->object, item->number);
  if (refill) CompFillVariable(f, item->object, item->type, item->number, u->resultStatus);
  return kOMDone;
}

OMStatus CompPlotCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type != kTypePlot) return kOMDone;
  Frame f{};
  if (!CompMakeFrame(u->rep, &f)) return kOMDone;
  const ObjectID plot = item->object;
  const SInt16 n = item->number;
  const UInt32 kind = u->changeKind;
  const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
  // Title, axis labels and axes belong to the graph the plots share, so plot 1 sets them for all.
  if (n == 1) {
    const bool title = (kind == kUpdateCosmetic && flags != nullptr && (flags[4] || flags[2] || (flags[0] && flags[1]))) ||
                       kind == kUpdateBuild || kind == kUpdateNewVariables || kind == kUpdateResynchronise || kind == kUpdateRefresh ||
                       (kind != kUpdateCosmetic && ADNeedToUpdateTitleCatenation(SInt32(kind)));
    if (title) CompSetTitle(f, plot);
    const bool labels = (kind == kUpdateCosmetic && flags != nullptr && flags[3]) || kind == kUpdateBuild ||
                        kind == kUpdateAfterCalculation || kind == kUpdateRefresh;
    if (labels) SetAxisLabels(f, plot);
    if (kind == kUpdateBuild || kind == kUpdateNewParameters) SetAxesAndLine(f, plot);
  }
  // The note depends on the results, so other kinds of change end here.
  if (kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh) return kOMDone;
  // Sent before the note is chosen and added, so it cannot take away the one added below.
  if (kind == kUpdateRefresh) OMSendSimpleMsg(plot, kDisplayRemoveVolatile);
  const AnalysisStatus status = AnalysisStatus(u->resultStatus);
  AnalysisStatus note = 0;
  const CompPercCell* cell = CellOf(f, n);
  // The widest cause wins: the computation's status, then missing results, a plot beyond the
  // cells, and the cell's own status. With 4 cells and status 0, plot 5 gets kNoDataNote.
  if (f.results == nullptr || status != 0) {
    note = status != 0 ? status : kNoResultsNote;
  } else if (cell == nullptr) {
    note = kNoDataNote;
  } else if (cell->status != 0) {
    note = cell->status;
  } else {
    // A cell with status 0 can still have nothing to draw: with no percentiles in the settings its
    // count is 0 and CompFillVariable has cleared both variables.
    const ObjectID x = ListOneVariable(u->displayData, kItemGroup1, n);
    const ObjectID y = ListOneVariable(u->displayData, kItemGroup2, n);
    if (x == 0 || y == 0 || !DoesVariableHaveData(x) || !DoesVariableHaveData(y)) note = kNoDataNote;
  }
  // Also called with 0, when there is nothing to report.
  AddStatusNote(plot, graph::DisplayDataOf(u->displayData)->analysis, note);
  return kOMDone;
}

// Building and variable mapping are answered here; other messages go to the shared dispatcher with
// this analysis's description.
OMStatus TCompPercDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return CompBuildOutputs(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return CompMapSpecs(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(kCompPercDesc, m);
  }
}

}  // namespace graph_comparative
