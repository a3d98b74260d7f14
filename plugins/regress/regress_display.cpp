/*
** TRegrDisplay: turns a result's RegrResults into result variables and
** shows them as tables, scatter plots, lines on the regression plot and
** calculated columns of a data set. It keeps nothing of its own beyond
** the framework's three item lists; everything is rebuilt from the lent
** results, the analysis's settings and its usage.
**
** Tables 2 to 8 exist once per step of a stepwise fit (item number step
** + 1); the plots, lines and saved columns are made at the last step
** only. A build never refills an item that exists, so asking twice for
** the same outputs makes nothing new; the update message (1059) only
** refreshes what exists, gated by the kind of change it reports.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet_naming.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/regress/regress_display.h"
#include "result_variables.h"
#include "results_table.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace regress {

using namespace nbplugin;

namespace {

// The status a build ends with when StopComputation reports a stop. Items already made before the
// stop are left in place.
constexpr OMStatus kBuildStopped = 5;
// Entry of the description list that a stepwise item appends before its step number and a closing
// parenthesis.
constexpr SInt16 kDescriptionStep = 13;

// The saved columns must keep consecutive item types. SourceOfSaved, SavedColumns and the renaming
// loop all count through this range.
bool IsSaved(SInt16 type) { return type >= kItemSavedResiduals && type <= kItemSavedPredictedMissing; }

/* The per-row variable a saved column takes its values from. */
SInt16 SourceOfSaved(SInt16 type) { return SInt16(type - kItemSavedResiduals + kVarResiduals); }

// Any type other than the first two falls through to the third flag, so callers check IsSaved
// before they write through the pointer.
UInt8* SaveFlag(RegressionSettings& s, SInt16 type) {
  return type == kItemSavedResiduals ? &s.saveResiduals
         : type == kItemSavedPredicted ? &s.savePredicted
                                       : &s.savePredictedForMissing;
}

/* ---- Build (1928) ---- */

struct Build {
  // EndBuild leaves through this context, which RunInFailContext sets up in BuildRegrOutputs.
  FailContext fail;
  RegrFrame f;
  ObjectID view;
  // One usage serves the whole build. It is refilled for each item and disposed in EndBuild.
  VarUsage usage;
  // Set once the display has been told that it changes. AddRegrLinesToPlot receives its address,
  // so the notice is shared with the line code.
  bool announced;
  // True while a SignalStart still waits for its SignalEnd.
  bool signalled;
  // Becomes 1 as soon as anything is made. It is copied into the message after the fail context
  // ends, so a stopped build still reports what it added.
  UInt8 added;
};

// Every explicit end of the build body passes here, success included, so the usage and the busy
// signal are released in one place. It does not return: control resumes after RunInFailContext.
// The exits taken before NewVarUsage arrive with a null usage.
[[noreturn]] void EndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  if (b.signalled) {
    SignalEnd();
    b.signalled = false;
  }
  FailWithStatus(b.fail, status);
}

// Called just before the first real change, so a request for items that all exist sends no notice.
// Later calls do nothing.
void Announce(Build& b) {
  if (b.announced) return;
  OMImChanging(b.f.display, kChangeSavedOnly);
  b.announced = true;
}

// The request holds the build's shared usage, not one of its own. Entries set after this call but
// before CreateViewDisplay therefore still reach the new item.
ViewDisplayRequest NewRequest(const Build& b, SInt16 type, SInt16 number, ClassID innard) {
  ViewDisplayRequest r{};
  r.displayData = b.f.displayData;
  r.itemType = type;
  r.itemNumber = number;
  r.innardClass = innard;
  r.view = b.view;
  r.analysis = b.f.analysis;
  r.analysisDisplay = b.f.display;
  r.usage = b.usage;
  return r;
}

/* Outputs that read the per-row arrays need the residual pass: the
   analysis is marked so the framework computes again before showing
   them. With split variables the regression plot reads the cell's copies
   of the data, which that pass makes too. */
void NeedResidualPass(const Build& b, SInt16 type) {
  const bool residual = type == kItemResidualSummary || type == kItemResidualsPredicted ||
                        type == kItemDependentPredicted || type == kItemResidualsDependent || IsSaved(type) ||
                        (type == kItemRegressionPlot && b.f.split);
  if (residual) RepOf(b.f.rep)->status = kAnalysisNoResults;
}

// The column is computed from a per-row result variable, which must exist first and also lends its
// name. Without a source or a column the method returns with b.added untouched.
void MakeSavedColumn(Build& b, SInt16 type) {
  const ObjectID source = FindOrMakeRegrRowVariable(b.f, SourceOfSaved(type));
  if (source == 0) return;
  Str255 name;
  OMGetNameString(source, name);
  const ObjectID dataSet = b.f.s.savedColumnsDataSet;
  ViewDisplayRequest r = NewRequest(b, type, 1, kCalcColumnClass);
  // A saved column gets its source directly in CreateCalcVar, so the shared usage, which may still
  // describe another item, is kept out of its request.
  r.usage = nullptr;
  const ObjectID column = CreateCalcVar(kExtendedType, source, name, dataSet, &r);
  if (column == 0) return;
  // The data set can be 0. The column is then still made, but there are no neighbours to be unique
  // against and no width to set.
  if (dataSet != 0) {
    MakeVarNameUnique(dataSet, column, false);
    SetCalcVarWidth(column, dataSet);
  }
  NeedResidualPass(b, type);
  b.added = 1;
  UpdateDisplayRequests(b.f.rep, type, 1, 0);
  /* The column takes its values when its source changes: the source is
     filled again now, in case no later computation refills it. */
  FillRegrRowArrayVariable(b.f, ADItem{source, SourceOfSaved(type), 1, 0});
}

// Entry 1 is the dependent role and entry 2 the independent one. An entry is written even when no
// variable is found, with id 0, so stale ids of the previous item are overwritten and the
// positions stay fixed.
void SetRegrPlotUsage(Build& b, SInt16 type) {
  SInt16 index = 0;
  for (SInt16 role : {kRoleDependent, kRoleIndependent}) {
    // A positive code is a result variable type, -1 the analysis's dependent and -2 its predictor.
    // The residuals against predicted plot, for example, gives kVarResiduals for entry 1 and
    // kVarPredicted for entry 2.
    const SInt16 v = RegrItemForRole(type, role, b.f.split);
    ObjectID id = 0;
    if (v > 0) id = FindOrMakeRegrRowVariable(b.f, v);
    else if (v == -1) id = RegrDependent(b.f.usage);
    else if (v == -2 && b.f.oneVariable) id = RegrIndependent(b.f.usage);
    VarUsageEntry e{id, role, kMappedAppearance, 0};
    SetUsageEntry(b.usage, ++index, &e);
  }
}

// Fills and titles a new item by calling the same two callbacks that the update message uses, with
// kind kUpdateBuild. A table's variables are filled before the table itself is updated.
void RunNewItemCallbacks(Build& b, ObjectID object, SInt16 type, SInt16 number) {
  ADUpdateContext u{b.f.displayData, b.f.rep, UInt16(b.f.resultStatus), kUpdateBuild, 0};
  if (IsTable(type)) {
    for (SInt16 i = 1; i <= UsageCount(b.usage); ++i) {
      VarUsageEntry e{};
      if (!GetUsageEntry(b.usage, i, &e) || e.variable == 0) continue;
      UInt16 t = 0, n = 0, list = 0;
      // A variable that is not one of this display's result variables has no item to fill and is
      // skipped.
      if (ADIdentifyItem(b.f.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone) continue;
      const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
      UpdateRegrResultVariable(&item, &u);
    }
  }
  const ADItem item{object, type, number, 0};
  UpdateRegrViewDisplay(&item, &u);
}

// Makes one output for one step, or returns quietly when that pair has nothing to make. The order
// of the tests matters: Announce comes after all the tests that find nothing to do.
void BuildOne(Build& b, SInt16 type, SInt32 step, SInt32 last, bool* linesDone) {
  if (type < 1 || type > kRegrDisplayTypes) return;
  // With last = 2, plots, lines and saved columns are skipped at steps 0 and 1 and made at step 2,
  // while tables go on at each step.
  if (!IsTable(type) && step < last) return;
  if (type == kItemStepSummary && step > 0) return;
  if (IsSaved(type) && b.f.split) return;
  // Step 0 gives table number 1 and step 2 gives number 3. Everything that is not a table has the
  // single number 1.
  const SInt16 number = IsTable(type) ? SInt16(step + 1) : 1;
  const SInt16 list = IsSaved(type) ? kADCalculatedVariables : kADViewDisplays;
  // An existing item is left exactly as it is. This is what makes repeated requests harmless.
  if (ADGetItemID(b.f.displayData, list, UInt16(type), UInt16(number), nullptr, 0) != 0) return;
  Announce(b);
  // Lines cannot stand alone: they belong to a regression plot. BuildRegrOutputs adds them after
  // all steps, so nothing is created here.
  if (type >= kItemFittedCurve && type <= kItemUpperSlope) return;
  if (IsSaved(type)) {
    MakeSavedColumn(b, type);
    return;
  }
  ObjectID object = 0;
  ViewDisplayRequest r = NewRequest(b, type, number, IsTable(type) ? kTableViewClass : kScatterClass);
  // The table's variables have to be in the usage before the view is created from the request.
  if (IsTable(type)) {
    if (MakeRegrTableVariables(b.f, r, type, number) != kOMDone) return;
    object = CreateViewDisplay(&r);
    if (object != 0) FormatRegrProbabilityColumn(type, object);
  } else {
    // The request was filled above, but it refers to the same usage, so these entries are seen by
    // CreateViewDisplay.
    SetRegrPlotUsage(b, type);
    object = CreateViewDisplay(&r);
  }
  if (object == 0) return;
  // From here on the item exists. Marking the analysis earlier would force a new computation even
  // if the creation had failed.
  NeedResidualPass(b, type);
  b.added = 1;
  UpdateDisplayRequests(b.f.rep, type, 1, 1);
  RunNewItemCallbacks(b, object, type, number);
  // A new regression plot of a one-predictor model gets its fitted curve at once, asked for or
  // not. Bands and slope lines follow the settings, which are read from model.linear only for the
  // simple linear type.
  if (type == kItemRegressionPlot && b.f.oneVariable) {
    const bool simple = b.f.s.modelType == kSimpleLinear;
    AddRegrLinesToPlot(b.f, object, b.view, true, simple && b.f.s.model.linear.meanConfidenceBands,
                       simple && b.f.s.model.linear.slopeConfidenceLines, &b.announced);
    *linesDone = true;
  }
}

// Works in three stages: note what the list of types asks for, make the shared per-row variables,
// then build item by item and step by step. Lines wanted on a plot that was not newly built are
// added last.
OMStatus BuildRegrOutputs(DisplayBuildMessage& m) {
  Build b{};
  b.view = m.view;
  OMStatus status = RunInFailContext(b.fail, [&] {
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) EndBuild(b, kAnalysisNotAnswered);
    SignalStart();
    b.signalled = true;
    m.added = 0;
    if (!MakeRegrFrame(m.header.data, m.rep, m.status, &b.f)) EndBuild(b, kAnalysisNotAnswered);
    // The count is capped by what the handle really holds, at two bytes per type. A count of 10
    // with a 12-byte handle gives 6 types.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    // The types are copied out of the handle because later allocations may move its block while
    // the loops still read the list.
    std::vector<SInt16> types(reinterpret_cast<const SInt16*>(*m.displayTypes),
                              reinterpret_cast<const SInt16*>(*m.displayTypes) + count);
    // Without results the last step is 0, so the loop below runs once and builds everything as
    // number 1.
    const SInt32 last = b.f.results != nullptr ? ResultsOf(b.f.results)->lastStep : 0;
    const bool simple = b.f.s.modelType == kSimpleLinear;
    bool plot9 = false, lineAlone = false, bands = false, limits = false;
    for (SInt16 t : types) {
      if (t == kItemRegressionPlot && b.f.oneVariable) plot9 = true;
      // The curve counts as asked for alone only if no regression plot stands before it in the
      // list. If the plot comes later and is newly built, linesDone prevents a second set of
      // lines.
      if (t == kItemFittedCurve && b.f.oneVariable && !plot9) lineAlone = true;
      // Either limit of a pair asks for both, and only the simple linear model has them.
      if (t == kItemLowerBand || t == kItemUpperBand) bands = simple;
      if (t == kItemLowerSlope || t == kItemUpperSlope) limits = simple;
    }
    b.usage = NewVarUsage(3);
    if (b.usage == nullptr) EndBuild(b, memFullErr);
    // Collected over the whole list first, so that each per-row variable is requested once however
    // many plots and columns read it.
    bool needs[5] = {false, false, false, false, false}; /* y, x, residuals, predicted, for missing */
    for (SInt16 t : types) {
      switch (t) {
        case kItemRegressionPlot: needs[0] = needs[1] = true; break;
        case kItemResidualsPredicted: needs[2] = needs[3] = true; break;
        case kItemDependentPredicted: needs[0] = needs[3] = true; break;
        case kItemResidualsDependent: needs[2] = needs[0] = true; break;
        // With split variables BuildOne makes no saved columns, so such a request must not call
        // for their sources. A need already raised by a plot is kept.
        case kItemSavedResiduals: needs[2] = needs[2] || !b.f.split; break;
        case kItemSavedPredicted: needs[3] = needs[3] || !b.f.split; break;
        case kItemSavedPredictedMissing: needs[4] = !b.f.split; break;
        default: break;
      }
    }
    MakeRegrPlotVariables(b.f, needs[0], needs[1], needs[2], needs[3], needs[4]);
    bool linesDone = false;
    // Steps are the outer loop. For last = 1 and the types summary and regression plot, this makes
    // summary 1, then summary 2, then the plot.
    for (SInt32 s = 0; s <= last; ++s) {
      for (SInt16 t : types) {
        // Asked before each item, so a stop falls between two items rather than inside one.
        if (StopComputation()) EndBuild(b, kBuildStopped);
        BuildOne(b, t, s, last, &linesDone);
      }
    }
    // Reached when lines were asked for but no new plot brought them along. They go onto the
    // existing plot number 1; if there is none, the request for lines has no effect.
    if ((lineAlone || bands || limits) && !linesDone) {
      const ObjectID plot = ADGetItemID(b.f.displayData, kADViewDisplays, kItemRegressionPlot, 1, nullptr, 0);
      if (plot != 0 && AddRegrLinesToPlot(b.f, plot, b.view, lineAlone, bands, limits, &b.announced)) b.added = 1;
    }
    // Success also leaves through EndBuild, because that is where the usage is disposed and the
    // signal ended.
    EndBuild(b, kOMDone);
  });
  // Runs after both success and failure. The build state lives outside the fail context for this
  // reason.
  m.added = b.added;
  return status;
}

/* ---- Mapping (1939, 1940) ---- */

OMStatus MapRegrVarSpec(VarSpecMapMessage& m) {
  // Cleared first, so that each early return leaves a null answer rather than an old handle.
  m.answer = nullptr;
  Handle data = m.header.data;
  RegrFrame f{};
  if (!MakeRegrFrame(data, nullptr, 0, &f)) return kAnalysisNotAnswered;
  const SInt16 type = m.item.type;
  if (IsSaved(type)) {
    // A saved column maps to the per-row variable it is computed from, returned under the single
    // role 0.
    const ObjectID v = ADGetItemID(data, kADResultVariables, UInt16(SourceOfSaved(type)), UInt16(m.item.number),
                                   nullptr, 0);
    return AnswerMappedVariables(&m.header, {0}, {v});
  }
  if (type < 1 || type > kItemUpperSlope) return kAnalysisNotAnswered;
  // With several predictors the plot has no one variable for its horizontal axis. The message then
  // counts as handled, with an empty answer.
  if (type == kItemRegressionPlot && !f.oneVariable) return kOMDone;
  // The roles handed to RequestedRoles as its fallback. Line items have none.
  std::vector<SInt16> fallback;
  if (IsTable(type)) {
    fallback = {kVarSpecTableBody, kVarSpecRowHeader};
    // Types 1, 2 and 4 have no column header variable, so the role is offered only where the role
    // table holds a positive type.
    if (RegrItemForRole(type, kVarSpecColumnHeader, f.split) > 0) fallback.push_back(kVarSpecColumnHeader);
  } else if (IsPlot(type)) {
    fallback = {kRoleIndependent, kRoleDependent};
  }
  const std::vector<SInt16> roles = RequestedRoles(m, fallback);
  std::vector<ObjectID> ids;
  // A role without a variable still adds a 0, so that roles and ids keep the same length and order
  // for AnswerMappedVariables.
  for (SInt16 role : roles) {
    const SInt16 v = RegrItemForRole(type, role, f.split);
    ObjectID id = 0;
    if (v > 0) id = ADGetItemID(data, kADResultVariables, UInt16(v), UInt16(m.item.number), nullptr, 0);
    else if (v == -1) id = RegrDependent(f.usage);
    else if (v == -2) id = RegrIndependent(f.usage);
    ids.push_back(id);
  }
  return AnswerMappedVariables(&m.header, roles, ids);
}

/* ---- Item description (1756) ---- */

OMStatus DescribeRegrDisplayItem(ItemDescriptionMessage& m) {
  // All answers are cleared before the frame is made, so a display without a usable analysis is
  // described as empty.
  m.analysisClass = 0;
  m.usage = nullptr;
  m.description = 0;
  m.cellName = 0;
  RegrFrame f{};
  if (!MakeRegrFrame(m.header.data, nullptr, 0, &f)) return kOMDone;
  m.analysisClass = OMLookupClassName(kRegressionCode);
  m.usage = f.usage;
  // The texts are stored as ids in the caller's string store. Without a store only the class and
  // the usage can be answered.
  if (m.store == nullptr) return kOMDone;
  const SInt16 t = m.item.type;
  if (t > 0) {
    std::string text = RegrText(kItemDescriptions, t);
    // Only these items carry a step in their text. The step summary covers all steps, and the
    // regression plot is left out as well.
    if (f.s.modelType == kStepwise && t != kItemStepSummary && t != kItemRegressionPlot) {
      text += RegrText(kItemDescriptions, kDescriptionStep);
      // These plots exist once, as number 1, but show the last step. Their step is therefore read
      // from the result and not from the item number; a question mark stands in when it cannot be
      // read.
      if (t >= kItemResidualsPredicted && t <= kItemResidualsDependent) {
        Finger value;
        ClearFinger(&value);
        SInt32 last = 0;
        if (GetResultValue(f.result, 1, 1, &value) == kOMDone) {
          std::memcpy(&last, value.value, sizeof last);
          text += std::to_string(last);
        } else {
          text += "?";
        }
      } else {
        // Table numbers run one ahead of the steps, so table 3 is described as step 2.
        text += std::to_string(m.item.number - 1);
      }
      text += ")";
    }
    Str255 s;
    RegrPascal(text, s);
    m.description = SSNewPString(m.store, s);
  }
  // The cell belongs to a computed result. Without one the name stays 0.
  CellDesc cell = f.result != 0 ? GetAnalysisResultCell(f.result) : nullptr;
  if (cell != nullptr) {
    Str255 name;
    GetCellNameFromCellDesc(cell, name);
    m.cellName = SSNewPString(m.store, name);
  }
  return kOMDone;
}

/* ---- Items the user disposed (25) ---- */

OMStatus RegrDisplayChanged(OMMessage* m) {
  // Handles outputs that were disposed from outside: each is removed from the display's lists, and
  // for a saved column the analysis's settings stop asking for it, so that the column is no longer
  // recorded as wanted.
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  if (m->data == nullptr || enquirer == nullptr || !IsAChangeEnquirer(enquirer)) return kAnalysisNotAnswered;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*m->data)->analysis;
  bool announced = false;
  // The second 32-bit word of the enquirer's block is the number of notes. The notes themselves
  // start after the header.
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  for (UInt32 i = 0; i < count; ++i) {
    // The note is copied and the handle dereferenced anew in each pass, so a block moved by the
    // calls below does no harm.
    const ChangeNote note = reinterpret_cast<const ChangeNote*>(*enquirer + kChangeEnquirerHeaderSize)[i];
    if (note.kind != kChangeDisposed || note.object == 0) continue;
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(m->data, 0, note.object, &type, &number, &list) != kOMDone) continue;
    // A disposed result variable is left in its list. Only views and calculated columns are
    // handled here.
    if (list != kADCalculatedVariables && list != kADViewDisplays) continue;
    const ADItem pattern{note.object, SInt16(type), SInt16(number), 0};
    ADRemoveItems(m->data, SInt16(list), &pattern, 1, 0);
    Handle settings = analysis != 0 ? ReturnAnalysisParameters(analysis) : nullptr;
    // Tables, plots and lines have no save flag, so for them the removal above is all there is to
    // do.
    if (!IsSaved(SInt16(type)) || settings == nullptr) continue;
    // The analysis is told once, before the first write to its settings, however many columns
    // went.
    if (!announced) {
      OMImChanging(analysis, kChangeSavedOnly);
      announced = true;
    }
    RegressionSettings& s = *SettingsOf(settings);
    *SaveFlag(s, SInt16(type)) = 0;
    // The target data set is forgotten only with the last flag. If residuals and predicted values
    // were saved, disposing one keeps the data set and disposing the other sets it to 0.
    if (!s.saveResiduals && !s.savePredicted && !s.savePredictedForMissing) s.savedColumnsDataSet = 0;
  }
  return kOMDone;
}

/* ---- Saved columns (1020 and the first step of 1059) ---- */

std::vector<ObjectID> SavedColumns(Handle data) {
  // Collected in the order of the item types, which is also the order in which the columns are
  // handed to the data set.
  std::vector<ObjectID> ids;
  for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t) {
    const ObjectID v = ADGetItemID(data, kADCalculatedVariables, UInt16(t), 1, nullptr, 0);
    if (v != 0) ids.push_back(v);
  }
  return ids;
}

OMStatus AttachSavedRegrColumns(OMMessage* m) {
  // The message's column field is used here as the id of the data set.
  const ObjectID dataSet = OMArgs<ColumnDataSetMessage>(m).column;
  const std::vector<ObjectID> ids = SavedColumns(m->data);
  if (ids.empty() || dataSet == 0) return kOMDone;
  // Four bytes for each id, in a temporary handle that is disposed right after the call. If memory
  // is short the columns are simply not attached.
  Handle h = NiceNewHandleClear(Size(ids.size()) * 4);
  if (h == nullptr) return kOMDone;
  std::memcpy(*h, ids.data(), ids.size() * 4);
  TackVariablesOntoDataSet(dataSet, SInt32(ids.size()), h, -2);  // before the input column
  DisposeHandle(h);
  return kOMDone;
}

void RefreshSavedRegrColumnNames(const RegrFrame& f, UInt32 kind, uintptr_t value) {
  // The argument is read as rename flags only for a cosmetic change, since other kinds pass
  // something else in it. A refresh renames regardless.
  const bool renamed = kind == kUpdateRefresh || (kind == kUpdateCosmetic && value != 0 &&
                                     reinterpret_cast<const RegrRenameFlags*>(value)->dependent != 0);
  if (!renamed) return;
  const std::string dependent = RegrName(RegrDependent(f.usage));
  for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t) {
    const ObjectID v = ADGetItemID(f.displayData, kADCalculatedVariables, UInt16(t), 1, nullptr, 0);
    if (v == 0) continue;
    Str255 name;
    // Residuals, predicted and predicted for missing take prefixes 2, 3 and 4 of the list. The
    // name is cut to 255 bytes by RegrPascal.
    RegrPascal(RegrText(kSavedColumnPrefixes, SInt16(t - kItemSavedResiduals + 2)) + dependent, name);
    OMSetNameString(v, name);
    // Must follow the renaming, since it is the new name that could clash with another column.
    if (f.s.savedColumnsDataSet != 0) MakeVarNameUnique(f.s.savedColumnsDataSet, v, false);
  }
}

OMStatus UpdateRegrOutputs(OMMessage* m) {
  auto& u = OMArgs<UpdateOutputsMessage>(m);
  RegrFrame f{};
  // Saved columns are named here because the two callbacks below deal only with result variables
  // and views. A failed frame skips this step but not the general update.
  if (MakeRegrFrame(m->data, u.rep, u.status, &f)) RefreshSavedRegrColumnNames(f, u.kind, u.argument);
  return UpdateADItems(m->data, u.rep, UInt16(u.status), u.kind, u.argument, UpdateRegrResultVariable,
                       UpdateRegrViewDisplay);
}

/* ---- The refresh task after a document is read (14) ---- */

OMStatus RefreshRegrDisplayNames(OMMessage* m) {
  RegrFrame f{};
  // Stepwise fits are left alone. For the other models there is one step, so looking up number 1
  // is enough in all that follows.
  if (!MakeRegrFrame(m->data, nullptr, 0, &f) || f.s.modelType == kStepwise) return kOMDone;
  ADUpdateContext u{f.displayData, f.rep, 0, kUpdateResynchronise, 0};
  const ObjectID header = ADGetItemID(f.displayData, kADResultVariables, kVarTermRows, 1, nullptr, 0);
  if (header != 0) FillRegrTableHeader(f, ADItem{header, kVarTermRows, 1, 0});
  if (f.oneVariable) {
    const ObjectID plot = ADGetItemID(f.displayData, kADViewDisplays, kItemRegressionPlot, 1, nullptr, 0);
    if (plot != 0) {
      SetRegrAxisLabel(f, ADItem{plot, kItemRegressionPlot, 1, 0}, true, true);
      // The plot is tied again to the variables it is drawn from before the name of the
      // independent row variable is renewed.
      RetieRegrPlotDependencies(f, plot, kItemRegressionPlot);
      const ObjectID x = ADGetItemID(f.displayData, kADResultVariables, kVarIndependent, 1, nullptr, 0);
      if (x != 0) NameRegrRowArrayVariable(f, ADItem{x, kVarIndependent, 1, 0});
    }
    for (SInt16 t = kItemFittedCurve; t <= kItemUpperBand; ++t) {
      const ObjectID line = ADGetItemID(f.displayData, kADViewDisplays, UInt16(t), 1, nullptr, 0);
      if (line != 0) UpdatePlottedCurve(line);
    }
  }
  for (SInt16 t : {kItemSummary, kItemAnova, kItemResidualSummary, kItemCoefficients, kItemConfidence}) {
    const ObjectID table = ADGetItemID(f.displayData, kADViewDisplays, UInt16(t), 1, nullptr, 0);
    if (table != 0) SetRegrDisplayTitle(f, ADItem{table, t, 1, 0}, 0);
  }
  (void)u;
  return kOMDone;
}

/* 1032: the view display of the item refreshes; table 8's level follows
   its number format. */
OMStatus RegrDisplayNumberFormatChanged(OMMessage* m) {
  // The inherited handling runs first, and a status other than done ends the message before
  // anything here is touched.
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  auto& n = OMArgs<NumberFormatMessage>(m);
  ADUpdateContext u{m->data, n.rep, UInt16(n.status), n.kind, 0};
  const ADItem item{n.item.object, n.item.type, n.item.number, 0};
  UpdateRegrViewDisplay(&item, &u);
  if (n.item.type != kItemConfidence) return kOMDone;
  // Table 8 has its confidence limits named in a separate column header variable of the same
  // number, so refreshing the view is not enough.
  const ObjectID header =
      ADGetItemID(m->data, kADResultVariables, kVarLimitColumns, UInt16(n.item.number), nullptr, 0);
  if (header == 0) return kAnalysisNotAnswered;
  RegrFrame f{};
  if (!MakeRegrFrame(m->data, n.rep, n.status, &f)) return kOMDone;
  FillRegrTableHeader(f, ADItem{header, kVarLimitColumns, n.item.number, 0});
  return kOMDone;
}

}  // namespace

/* ---- Shared by the display's files ---- */

bool MakeRegrFrame(Handle displayData, Handle rep, AnalysisStatus resultStatus, RegrFrame* f) {
  // Collects what the other functions need from the display's data and the analysis. On false the
  // frame may be only partly filled and must not be used.
  if (displayData == nullptr || *displayData == nullptr) return false;
  const AnalysisDisplayData d = *reinterpret_cast<const AnalysisDisplayData*>(*displayData);
  f->displayData = displayData;
  f->display = d.display;
  f->result = d.result;
  f->analysis = d.analysis;
  // Callers without a rep at hand pass null and get the analysis object's own data.
  if (rep == nullptr && d.analysis != 0) rep = OMGetObjectData(d.analysis);
  if (rep == nullptr || *rep == nullptr) return false;
  f->rep = rep;
  f->usage = RepOf(rep)->usage;
  Handle settings = RepOf(rep)->parameters;
  // Defaults for an analysis without settings: simple linear, with intercept, at the default
  // confidence. Stored settings replace all of them together.
  f->s = RegressionSettings{};
  f->s.includeIntercept = 1;
  f->s.modelType = kSimpleLinear;
  f->s.confidencePercent = kDefaultConfidence;
  if (settings != nullptr && *settings != nullptr) f->s = *SettingsOf(settings);
  // The results are only lent and are not disposed by this display. An emptied handle is turned
  // into null, so that callers need a single test.
  f->results = RepOf(rep)->lentResults;
  if (f->results != nullptr && *f->results == nullptr) f->results = nullptr;
  f->resultStatus = resultStatus;
  f->split = CountUsage(f->usage, kRoleRegrSplit) > 0;
  f->oneVariable = IsOnePredictorModel(f->s.modelType);
  return true;
}

// The one table of which variable plays which role. It returns a positive result variable type, -1
// for the analysis's dependent, -2 for its predictor, or 0 for no such role.
SInt16 RegrItemForRole(SInt16 type, SInt16 role, bool split) {
  // Indexed by table type, then by body, row header and column header. Type 7 with the column
  // header gives 17. Types 5 and 6 share body 5 and row header 12 and differ only in the column
  // header. Row 0 merely keeps the index equal to the type.
  static const SInt16 kTableRoles[9][3] = {
      {0, 0, 0}, {1, 8, 0}, {2, 9, 0}, {3, 10, 14}, {4, 11, 0}, {5, 12, 15}, {5, 12, 16}, {6, 13, 17}, {7, 24, 18},
  };
  if (IsTable(type) && role >= kVarSpecTableBody && role <= kVarSpecColumnHeader)
    return kTableRoles[type][role - kVarSpecTableBody];
  // With split variables the plots read the cell's own copies; otherwise they read the analysis's
  // variables directly.
  const SInt16 dependent = split ? kVarDependent : -1;
  const SInt16 independent = split ? kVarIndependent : -2;
  if (role == kRoleIndependent) {
    switch (type) {
      case kItemRegressionPlot: return independent;
      case kItemResidualsPredicted:
      case kItemDependentPredicted: return kVarPredicted;
      case kItemResidualsDependent: return dependent;
      default: return 0;
    }
  }
  if (role == kRoleDependent) {
    switch (type) {
      case kItemRegressionPlot:
      case kItemDependentPredicted: return dependent;
      case kItemResidualsPredicted:
      case kItemResidualsDependent: return kVarResiduals;
      default: return 0;
    }
  }
  constexpr SInt16 kSourceRole = 5010;
  if (role == kSourceRole && IsSaved(type)) return SourceOfSaved(type);
  return 0;
}

ObjectID RegrDependent(VarUsage usage) { return FindNthUsageID(kRoleDependent, 1, usage); }

// A forced predictor takes precedence over an ordinary one. The result is 0 if the usage has
// neither.
ObjectID RegrIndependent(VarUsage usage) {
  const ObjectID forced = FindNthUsageID(kRoleForced, 1, usage);
  return forced != 0 ? forced : FindNthUsageID(kRoleIndependent, 1, usage);
}

std::string RegrName(ObjectID object) {
  if (object == 0) return std::string();
  Str255 name;
  // The length byte is cleared first, so the string is empty if no name is written.
  name[0] = 0;
  OMGetNameString(object, name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

std::string RegrText(SInt16 list, SInt16 item) {
  Str255 s;
  s[0] = 0;
  GetIndString(s, list, item);
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Writes a value in the number format set for this object and number class, so that text in titles
// and notes can match the numbers shown.
std::string RegrNumber(ObjectID object, ClassID numberClass, double value) {
  NumberInfo info{};
  GetADItemNumberInfo(object, numberClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  /* A number format holds the digits first, then the flavour. */
  f.flavor = SInt16(info.option);
  f.digits = SInt16(info.format);
  // The double is copied as bytes into the Finger's value field, which matches the extended type
  // set above.
  std::memcpy(f.value, &value, sizeof value);
  Str255 text;
  AltMString(text, &f, f.digits, 250, false);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void RegrPascal(const std::string& text, Str255 out) {
  // A Pascal string has one length byte, so 300 characters are cut to 255.
  const size_t n = std::min<size_t>(text.size(), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

/* ---- The two callbacks of 1059 and the build ---- */

OMStatus UpdateRegrResultVariable(const ADItem* item, const ADUpdateContext* u) {
  RegrFrame f{};
  if (!MakeRegrFrame(u->displayData, u->rep, AnalysisStatus(u->resultStatus), &f)) return kOMDone;
  const SInt16 t = item->type;
  const UInt32 kind = u->changeKind;
  const uintptr_t value = u->privateData;
  // The switch below only decides. The first flag renames row variables other than the independent
  // one, the second renames that one, and the third refills values.
  bool name = false, nameIndependent = false, data = false;
  switch (kind) {
    case kUpdateCosmetic: {
      const RegrRenameFlags r = value != 0 ? *reinterpret_cast<const RegrRenameFlags*>(value) : RegrRenameFlags{};
      name = r.dependent != 0;
      nameIndependent = r.independent != 0;
      // These row headers contain predictor names as their values, so a renamed predictor means
      // refilling them, not renaming the variable.
      data = r.independent != 0 && (t == kVarTermRows || t == 13 || t == kVarLimitRows);
      break;
    }
    case kUpdateNewVariables: {
      const RegrVariableChangeFlags r =
          value != 0 ? *reinterpret_cast<const RegrVariableChangeFlags*>(value) : RegrVariableChangeFlags{1, 1, 0};
      name = r.dependents != 0;
      nameIndependent = r.independents != 0;
      data = (t == kVarTermRows || t == kVarLimitRows) && f.s.modelType != kStepwise;
      break;
    }
    case kUpdateNewParameters: {
      if (value == 0) break;
      const RegrParameterChanges& r = *reinterpret_cast<const RegrParameterChanges*>(value);
      // A new confidence level changes the limits in body 7 and their column header. The
      // polynomial degree or the intercept changes which rows there are.
      data = ((t == 7 || t == kVarLimitColumns) && r.changes[kChangeLevel]) ||
             ((t == kVarTermRows || t == kVarLimitRows) &&
              (r.changes[kChangePolynomial] || r.changes[kChangeIntercept]));
      break;
    }
    case kUpdateAfterCalculation: {
      // For this kind the argument is a handle to compute flags, not a plain pointer. Without
      // flags it is unknown what ran, so everything is refilled.
      Handle flags = reinterpret_cast<Handle>(value);
      if (flags == nullptr || *flags == nullptr) {
        data = true;
        break;
      }
      const RegrComputeFlags c = *reinterpret_cast<const RegrComputeFlags*>(*flags);
      // Variables that depend on the fit are refilled only if the fit ran, and those from the
      // per-row pass only if that pass ran. Body 4 belongs to the second group.
      const bool fitTypes = t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 7 || t == 12 || t == 13 || t == 24;
      const bool residualTypes = t == 4 || (t >= kVarResiduals && t <= kVarIndependent);
      data = (c.fitted && fitTypes) || (c.residualsRan && residualTypes);
      break;
    }
    case kUpdateNumberFormat: break;
    case kUpdateResynchronise:
      name = nameIndependent = true;
      data = t == kVarTermRows || t == kVarLimitRows;
      break;
    // Building and refreshing arrive here and redo everything.
    default: name = nameIndependent = data = true; break;
  }
  // Row variables are finished here. The variables of tables, handled further down, are refilled
  // but not renamed.
  if (t >= kVarResiduals && t <= kVarIndependent) {
    if (t == kVarIndependent ? nameIndependent : name) NameRegrRowArrayVariable(f, *item);
    if (data) FillRegrRowArrayVariable(f, *item);
    return kOMDone;
  }
  if (!data) return kOMDone;
  // Types 1 to 7 are table bodies; what remains are row and column headers.
  if (t >= 1 && t <= 7) FillRegrTableBody(f, *item);
  else FillRegrTableHeader(f, *item);
  return kOMDone;
}

OMStatus UpdateRegrViewDisplay(const ADItem* item, const ADUpdateContext* u) {
  RegrFrame f{};
  if (!MakeRegrFrame(u->displayData, u->rep, AnalysisStatus(u->resultStatus), &f)) return kOMDone;
  const SInt16 t = item->type;
  const ObjectID object = item->object;
  const UInt32 kind = u->changeKind;
  const uintptr_t value = u->privateData;
  // The argument means something different for each kind, so each set of flags stays zero unless
  // its own kind is being reported. The tests below can then read all three freely.
  RegrRenameFlags rename{};
  RegrVariableChangeFlags counts{};
  RegrParameterChanges pars{};
  if (kind == kUpdateCosmetic && value != 0) rename = *reinterpret_cast<const RegrRenameFlags*>(value);
  if (kind == kUpdateNewVariables && value != 0) counts = *reinterpret_cast<const RegrVariableChangeFlags*>(value);
  if (kind == kUpdateNewParameters && value != 0) pars = *reinterpret_cast<const RegrParameterChanges*>(value);
  const bool notes = kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh;
  // Old notes are removed before new ones are attached at the end; otherwise each computation
  // would add another. Lines are cleared here only on a refresh.
  if (kind == kUpdateRefresh || (notes && (IsTable(t) || IsPlot(t)))) RemoveVolatilesFromDisplayObject(object);
  // Only without a split do the plots read the analysis's variables directly, so only then must
  // they be tied to the new ones.
  if (IsPlot(t) && kind == kUpdateNewVariables && !f.split && (counts.independents || counts.dependents))
    RetieRegrPlotDependencies(f, object, t);
  const bool first = item->number == 1;
  if (t == kItemFittedCurve) {
    const bool redraw = first && (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateNumberFormat || kind == kUpdateRefresh ||
                                  (kind == kUpdateCosmetic && (rename.independent || rename.dependent)));
    if (!redraw) return kOMDone;
    /* The equation note is made again: the old one goes first. */
    if (kind == kUpdateNumberFormat || kind == kUpdateCosmetic) RemoveVolatilesFromDisplayObject(object);
    // The simple model draws a straight line; the other types that reach this item go through the
    // curve routine.
    if (f.s.modelType == kSimpleLinear) UpdateRegrFittedLine(f, *item, kind);
    else UpdateRegrFittedCurve(f, *item);
    return kOMDone;
  }
  if (t >= kItemLowerBand && t <= kItemUpperSlope) {
    // A new confidence level moves these limits without a new fit, so it redraws them too, unlike
    // the fitted curve.
    const bool redraw = first && (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh ||
                                  (kind == kUpdateNewParameters && pars.changes[kChangeLevel]));
    if (redraw) UpdateRegrLimitLine(f, *item, kind);
    return kOMDone;
  }
  if (!IsTable(t) && !IsPlot(t)) return kOMDone;
  bool title = false;
  switch (kind) {
    case kUpdateCosmetic:
    case kUpdateBuild:
    case kUpdateAfterCalculation:
    case kUpdateRefresh: title = true; break;
    case kUpdateNewVariables: title = IsTable(t) && (counts.independents || counts.dependents); break;
    case kUpdateNewParameters:
      // Becoming or ceasing to be stepwise changes the titles that name a step, which leaves out
      // the step summary and the regression plot.
      if (pars.changes[kChangeStepwise]) title = t != kItemStepSummary && t != kItemRegressionPlot;
      else if (IsTable(t)) title = pars.changes[kChangeFamily];
      else if (t == kItemRegressionPlot) title = pars.changes[kChangeBands] || pars.changes[kChangeLevel];
      break;
    case kUpdateNumberFormat:
      // These titles depend on the number format: table 8, and a regression plot that shows bands
      // or slope limits.
      title = t == kItemConfidence ||
              (t == kItemRegressionPlot && f.s.modelType == kSimpleLinear &&
               (f.s.model.linear.meanConfidenceBands || f.s.model.linear.slopeConfidenceLines));
      break;
    case kUpdateResynchronise: title = IsTable(t); break;
    default: break;
  }
  if (title) {
    // Residual plots are number 1 even when they show, say, step 4, so the step is passed
    // explicitly. Tables pass 0.
    const bool lastStep = IsPlot(t) && t != kItemRegressionPlot && f.s.modelType == kStepwise && f.results != nullptr;
    SetRegrDisplayTitle(f, *item, lastStep ? ResultsOf(f.results)->lastStep : 0);
  }
  if (IsPlot(t)) {
    bool horizontal = false, vertical = false;
    switch (kind) {
      case kUpdateCosmetic:
        vertical = rename.dependent != 0;
        // Off the regression plot, the horizontal axis shows the dependent or its predicted
        // values, so its label follows the dependent's name.
        horizontal = t == kItemRegressionPlot ? rename.independent != 0 : rename.dependent != 0;
        break;
      case kUpdateNewVariables:
        vertical = counts.dependents != 0;
        horizontal = t == kItemRegressionPlot ? counts.independents != 0 : counts.dependents != 0;
        break;
      case kUpdateBuild:
      case kUpdateResynchronise:
      case kUpdateRefresh: horizontal = vertical = true; break;
      default: break;
    }
    if (horizontal || vertical) SetRegrAxisLabel(f, *item, horizontal, vertical);
    if (t == kItemRegressionPlot && kind == kUpdateNewParameters && pars.changes[kChangeFamily] && f.oneVariable)
      SyncDisplayObject(object);
  }
  if (t == kItemStepSummary && (kind == kUpdateBuild || kind == kUpdateRefresh)) {
    // The cell format is set once, when the table is made. The marker strings are written again on
    // each refresh.
    if (kind == kUpdateBuild) {
      const CellFormat marker{5, 0, 0};
      SetSpreadSheetCellFormatting(object, reinterpret_cast<const UInt8*>(&marker), 6, 1);
    }
    // A Pascal string key: 0x0d is the length 13 of the word that follows.
    static const unsigned char kMarkerKey[] = "\x0d" "MarkerStrings";
    for (SInt16 k = 1; k <= 2; ++k) {
      Str255 text;
      GetIndString(text, kSavedColumnPrefixes, SInt16(kForwardMarker + k - 1));
      // The size counts the length byte as well, so a marker of 5 characters is stored as 6 bytes.
      ParameterAddValue(object, kMarkerKey, k, text[0] + 1u, text);
    }
  }
  if (IsTable(t) && (kind == kUpdateNewParameters || kind == kUpdateAfterCalculation || kind == kUpdateRefresh))
    FormatRegrTableCells(f, *item);
  // Comes last, after the old notes were removed at the start for the same kinds of change.
  if (notes) AttachRegrStatusNote(f, *item);
  return kOMDone;
}

// Routes each message to its handler and gives the framework's DispatchDisplay whatever has no
// case here, together with the regression's description.
OMStatus TRegrDisplay(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMTaskRemoved: return kOMDone;
    case kOMRunTask: return RefreshRegrDisplayNames(m);
    case kOMChangeNotice: return RegrDisplayChanged(m);
    case kAnalysisReestablish: return AttachSavedRegrColumns(m);
    case kAnalysisNumberFormat: return RegrDisplayNumberFormatChanged(m);
    case kResultUpdateOutputs: return UpdateRegrOutputs(m);
    case kDisplayDescribeItem: return DescribeRegrDisplayItem(OMArgs<ItemDescriptionMessage>(m));
    case kDisplayBuild: return BuildRegrOutputs(OMArgs<DisplayBuildMessage>(m));
    // Both mapping messages share one handler, which passes the message header on to
    // AnswerMappedVariables.
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapRegrVarSpec(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(kRegressionDesc, m);
  }
}

}  // namespace regress
