/*
** TBiPlotComp, the scatter plot's analysis class: its settings and their
** stored form, the roles it takes and how it checks variables, its
** catalogue and outputs, the options dialog, and its answers to changes of
** variables and settings. The shared protocol is the plug-ins' skeleton;
** this file holds what is the scatter plot's own.
**
** Change records: 1021 kind 2 returns a VarChangeRecord (keeping the old
** usage when the x or y counts changed, so the display can find each
** plot's old pair), kind 3 a SettingsChangeRecord; 1022 frees both. The
** framework hands the same record to the results and, through
** UpdateOutputs, to the display, which refreshes only what it touches.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "hints.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_shared.h"
#include "variable_usage.h"

namespace graph_biplot {

using namespace nbplugin;

namespace {

constexpr SInt16 kStatusTexts = 15100;
constexpr SInt16 kAnalysisTexts = 15102;
constexpr SInt16 kOutputHelpList = 15104;
constexpr SInt16 kDialogNumber = 15105;
constexpr AnalysisStatus kStatusOtherFloatFormat = 440;
constexpr SInt16 kRoleCount = 4;
constexpr SInt16 kDisplayRequestSlots = 18;

/* ---- Settings ---- */

BiPlotSettings* BiPlotMutableSettings(Handle h) { return reinterpret_cast<BiPlotSettings*>(*h); }

Boolean SettingsDifferHandles(Handle a, Handle b) { return BiPlotSettingsDiffer(*SettingsOf(a), *SettingsOf(b)); }

/* Unused: the analysis writes and reads its block itself (7 and 8), since
   error specs name variables by stored id. */
void WriteUnused(BlockWriter&, Handle) {}
Handle ReadUnused(BlockReader&, UInt32) { return nullptr; }

AnalysisStatus BiPlotReadiness(Handle rep) {
  VarUsage usage = RepOf(rep)->usage;
  const bool x = CountUsage(usage, kRoleX) > 0, y = CountUsage(usage, kRoleY) > 0;
  if (x && y) return 0;
  if (x) return kStatusNoY;
  if (y) return kStatusNoX;
  // The same status a new analysis starts with, as initialStatus in kBiPlotDesc.
  return kStatusNeitherVariable;
}

/* ---- Options dialog ---- */

enum : SInt16 {
  kItemOK = 1,
  kItemNone = 4,
  kItemSpline = 5,
  kItemLoess = 6,
  kItemSpan = 7,
  kItemThreeSpan = 8,
  kItemRegression = 9,
  kItemLevel = 10,
  kItemMeanBands = 12,
  kItemSlopeBands = 13,
  kItemAllPoints = 15,
  kItemPerGroup = 16,
};
constexpr SInt16 kLevelHint = 1;
constexpr SInt16 kSpanHint = 6;
constexpr double kPercent = 100;

// The pointer leads straight into the settings handle, so it holds only while BiPlotOptionsDialog
// keeps that handle locked.
struct DialogState {
  BiPlotSettings* settings;
};

void BiPlotDialogOpening(ObjectID dialog, void* context) {
  const BiPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  // The settings store fractions and the dialog shows percentages: 0.95 appears as 95.
  // BiPlotDialogClosing divides by the same constant on the way back.
  SetUserEnteredDouble(dialog, kItemLevel, s.confidenceLevel * kPercent);
  SetUserEnteredDouble(dialog, kItemSpan, s.loessSpan * kPercent);
  // The list is indexed by the fit kind, so its order has to follow the values of the kinds, not
  // the item numbers. A stored kind above kFitThreeSpan is shown as kFitThreeSpan instead of
  // reading past the end.
  const SInt16 radios[] = {kItemNone, kItemRegression, kItemSpline, kItemLoess, kItemThreeSpan};
  DlgSetRadioButton(dialog, radios[std::min<UInt32>(s.fitKind, kFitThreeSpan)]);
  if (s.fitKind == kFitRegression) DlgSelectEditText(dialog, kItemLevel);
  if (s.fitKind == kFitLoess) DlgSelectEditText(dialog, kItemSpan);
  DlgSetCheckBox(dialog, kItemMeanBands, s.meanBands);
  DlgSetCheckBox(dialog, kItemSlopeBands, s.slopeBands);
  DlgSetRadioButton(dialog, s.perGroup ? kItemPerGroup : kItemAllPoints);
}

void BiPlotDialogItemHit(ObjectID dialog, SInt16 item, void*) {
  // Only the fit buttons move the selection; a click on a check box, a number field or the group
  // buttons leaves it where it is.
  if (item != kItemNone && item != kItemSpline && item != kItemLoess && item != kItemThreeSpan &&
      item != kItemRegression)
    return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (DlgGetRadioButton(state, kItemLoess)) DlgSelectEditText(dialog, kItemSpan);
  if (DlgGetRadioButton(state, kItemRegression)) DlgSelectEditText(dialog, kItemLevel);
}

UInt8 BiPlotDialogValidate(ObjectID dialog, SInt16 item, void*) {
  if (item != kItemLevel && item != kItemSpan) return 1;
  // A field the user did not edit passes without being parsed, so a value that came from the
  // settings does not block the dialog.
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return 1;
  double v = 0;
  // Both ends are excluded: 99.9 passes, while 0, 100 and text that is not a number bring up the
  // hint and refuse the item.
  if (GetUserEnteredDouble(dialog, item, &v) && v > 0 && v < kPercent) return 1;
  Str255 hint;
  GetIndString(hint, kStatusTexts, item == kItemLevel ? kLevelHint : kSpanHint);
  DisplayErrorHint(hint[0], hint + 1);
  return 0;
}

void BiPlotDialogClosing(ObjectID dialog, SInt16 item, void* context) {
  // Leaving by any other item writes nothing, so the copy of the settings stays as it was.
  if (item != kItemOK) return;
  BiPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  s.fitKind = DlgGetRadioButton(state, kItemRegression) ? kFitRegression
              : DlgGetRadioButton(state, kItemSpline)   ? kFitSpline
              : DlgGetRadioButton(state, kItemLoess)    ? kFitLoess
              : DlgGetRadioButton(state, kItemThreeSpan) ? kFitThreeSpan
                                                         : kFitNone;
  const bool regression = s.fitKind == kFitRegression;
  // The bands belong to the regression line, so another fit clears them even if their boxes are
  // still checked.
  s.meanBands = regression ? DlgGetCheckBox(state, kItemMeanBands) : 0;
  s.slopeBands = regression ? DlgGetCheckBox(state, kItemSlopeBands) : 0;
  // Without a fit the grouping choice has no effect, and the earlier one is kept for the next time
  // a fit is chosen.
  if (s.fitKind != kFitNone) s.perGroup = DlgGetRadioButton(state, kItemPerGroup) ? 1 : 0;
  double v = 0;
  // The level is taken from the dialog only if a band uses it: 90 with mean bands becomes 0.9.
  // Without bands, or if the text cannot be read, it goes back to the default. The span below
  // follows the same rule for the loess fit.
  s.confidenceLevel = (s.meanBands || s.slopeBands) && GetUserEnteredDouble(dialog, kItemLevel, &v)
                          ? v / kPercent
                          : kDefaultConfidenceLevel;
  s.loessSpan = s.fitKind == kFitLoess && GetUserEnteredDouble(dialog, kItemSpan, &v) ? v / kPercent
                                                                                     : kDefaultLoessSpan;
}

Boolean BiPlotOptionsDialog(Handle, Handle copy) {
  // The dialog routines use a raw pointer into this handle for as long as the dialog runs, and a
  // block that moved would leave it dangling. The single exit path below unlocks it again whatever
  // the status. The first argument is not used; the edits go into the copy.
  HLock(copy);
  DialogState state{BiPlotMutableSettings(copy)};
  const DialogRoutines routines{BiPlotDialogOpening, BiPlotDialogItemHit, BiPlotDialogClosing, BiPlotDialogValidate, &state};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kDialogNumber, routines, &accepted);
  HUnlock(copy);
  return status == kOMDone && accepted;
}

/* ---- Changes (1021) ---- */

/* The display types a family adds for each requested plot kind. */
void AppendFamily(std::vector<SInt16>& out, bool points, bool lines, SInt16 first, SInt16 count) {
  for (SInt16 k = 0; k < count; ++k) {
    if (points) out.push_back(SInt16(first + k));
    if (lines) out.push_back(SInt16(first + count + k));
  }
}

// Lists the fitted display types that some settings call for, given which plots were requested.
// BiPlotNewSettings runs it on the old and the new settings and compares the lists, so a fit
// missing here would be neither added nor removed.
void FamiliesOf(const BiPlotSettings& s, bool points, bool lines, std::vector<SInt16>& out) {
  if (s.fitKind == kFitRegression) {
    AppendFamily(out, points, lines, kTypeLinePoints, 1);
    if (s.meanBands) AppendFamily(out, points, lines, kTypeBandLowPoints, 2);
    if (s.slopeBands) AppendFamily(out, points, lines, kTypeSlopeLowPoints, 2);
  }
  if (s.fitKind == kFitSpline) AppendFamily(out, points, lines, kTypeSplinePoints, 1);
  if (s.fitKind == kFitLoess) AppendFamily(out, points, lines, kTypeLoessPoints, 1);
  if (s.fitKind == kFitThreeSpan) AppendFamily(out, points, lines, kTypeThreeSpanPoints, 1);
}

template <class Proc>
void ForEachDisplay(Handle rep, Proc proc) {
  // At least one slot is visited even if the result count is 0, because the first slot can hold a
  // display before there are results. Slots without a display are skipped.
  const SInt32 n = std::max<SInt16>(RepOf(rep)->resultCount, 1);
  for (SInt32 i = 0; i < n; ++i) {
    // The slot is looked up afresh in each round, since proc may move the block behind rep.
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display != 0) proc(display);
  }
}

OMStatus BiPlotNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage now = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 oldX = CountUsage(now, kRoleX), oldY = CountUsage(now, kRoleY), oldS = CountUsage(now, kRoleSplit);
  // The new usage is not in place yet, so the coming counts are worked out from the current usage,
  // the offered one and whether it replaces or adds.
  const SInt16 newX = GetNewUsageCount(now, next, replace, kRoleX);
  const SInt16 newY = GetNewUsageCount(now, next, replace, kRoleY);
  const SInt16 newS = GetNewUsageCount(now, next, replace, kRoleSplit);
  VarChangeRecord record{};
  record.splitCountChanged = oldS != newS;
  record.splitPresenceChanged = (oldS > 0) != (newS > 0);
  record.splitPresent = newS > 0;
  // Marks a change between one variable and another number: 1 to 3 and 3 to 1 count, 2 to 3 does
  // not.
  record.xToFromOne = oldX != newX && (oldX == 1 || newX == 1);
  record.yToFromOne = oldY != newY && (oldY == 1 || newY == 1);
  record.xyCountChanged = oldX != newX || oldY != newY;
  record.legendKindChanged = LegendKind(oldX, oldY) != LegendKind(newX, newY);
  record.oldX = oldX;
  record.oldY = oldY;
  std::vector<SInt16> rebuild;
  if (record.xyCountChanged) {
    // The old usage has to be copied now, because the framework replaces it after this answer. The
    // record owns the copy until FreeChangeData disposes of it.
    record.oldUsage = CopyVarUsage(now);
    const SInt16 pairs = PairCountOf(newX, newY);
    ForEachDisplay(rep, [&](ObjectID display) {
      for (SInt16 type : {kTypePoints, kTypeLines}) {
        if (graph::RequestCountOf(rep, type) <= 0) continue;
        // SyncADItems stands first in the condition so that every display is synchronized, even if
        // an earlier one has already put the type on the list. A type it cannot synchronize is
        // listed once for rebuilding.
        if (!SyncADItems(display, UInt16(type), UInt16(pairs), kADViewDisplays) &&
            std::find(rebuild.begin(), rebuild.end(), type) == rebuild.end())
          rebuild.push_back(type);
      }
    });
  }
  if (record.splitPresenceChanged)
    for (SInt32 i = 0; i < std::max<SInt16>(RepOf(rep)->resultCount, 1); ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      // The results get the address of the local record, which is good for the length of this call
      // only.
      if (result != 0) SyncResultForNewVars(result, rep, reinterpret_cast<uintptr_t>(&record));
    }
  const bool any = record.splitCountChanged || record.splitPresenceChanged || record.xyCountChanged ||
                   record.xToFromOne || record.yToFromOne || record.legendKindChanged;
  /* The framework rebuilds what it is asked to add once the new usage is
     in place. */
  SetReplyTypeList(&m.addTypes, &m.addCount, rebuild);
  if (any) {
    // The record outlives this routine, so it goes into a cleared block of its own, handed over
    // through changeData.
    auto* copy = reinterpret_cast<VarChangeRecord*>(NiceNewPtrClear(sizeof(VarChangeRecord)));
    if (copy == nullptr) {
      // Nobody else knows of the copied usage at this point, so it would leak if it were not
      // disposed of here.
      DisposeVarUsage(&record.oldUsage);
      return memFullErr;
    }
    *copy = record;
    m.changeData = reinterpret_cast<Ptr>(copy);
    m.updateOutputs = 1;
  } else {
    DisposeVarUsage(&record.oldUsage);
  }
  return kOMDone;
}

bool ErrorSpecChanged(const ErrorSpec& a, const ErrorSpec& b) {
  if (a.kind != b.kind) return true;
  // Only the part that the kind uses is compared. A constant error whose unused variable id
  // differs is unchanged, and so is a variable error with another leftover value.
  if (a.kind == kErrorConstant || a.kind == kErrorProportion) return a.value != b.value;
  return a.kind == kErrorVariable && a.variable != b.variable;
}

OMStatus BiPlotNewSettings(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle current = RepOf(rep)->parameters;
  if (next == nullptr || current == nullptr) return kOMDone;
  const bool points = graph::RequestCountOf(rep, kTypePoints) > 0, lines = graph::RequestCountOf(rep, kTypeLines) > 0;
  // Both settings are copied out, because calls further down, such as TossAllResults, may move the
  // blocks behind the handles.
  const BiPlotSettings o = *SettingsOf(current), n = *SettingsOf(next);
  if (!points && !lines) {
    /* Nothing shows the results, but results computed under the old
       settings must not outlive them: the next display would show them. */
    if (o.fitKind != n.fitKind || o.perGroup != n.perGroup || o.loessSpan != n.loessSpan) {
      TossAllResults(rep);
      m.recalculate = 1;
    }
    return kOMDone;
  }
  /* The fitted families before and after: what differs is added or
     removed. */
  std::vector<SInt16> before, after, add, drop;
  FamiliesOf(o, points, lines, before);
  FamiliesOf(n, points, lines, after);
  // Going from a regression with mean bands to a spline, with only points requested, drops three
  // types (the line and the two bands) and adds one.
  for (SInt16 t : after)
    if (std::find(before.begin(), before.end(), t) == before.end()) add.push_back(t);
  for (SInt16 t : before)
    if (std::find(after.begin(), after.end(), t) == after.end()) drop.push_back(t);
  // With loess on both sides the two lists are equal, so a new span would go unnoticed without
  // this test.
  const bool loessSpanChanged = n.fitKind == kFitLoess && o.fitKind == kFitLoess && o.loessSpan != n.loessSpan;
  if (loessSpanChanged) {
    /* A new span replaces the curves: drop and add again. */
    AppendFamily(drop, points, lines, kTypeLoessPoints, 1);
    AppendFamily(add, points, lines, kTypeLoessPoints, 1);
  }
  SetReplyTypeList(&m.addTypes, &m.addCount, add);
  SetReplyTypeList(&m.dropTypes, &m.dropCount, drop);

  const bool split = CountUsage(RepOf(rep)->usage, kRoleSplit) > 0;
  // Relies on no fit and regression having values below kFitSpline. None to regression is no curve
  // change, while regression to loess and spline to none are.
  const bool curveChanged = o.fitKind != n.fitKind && (o.fitKind >= kFitSpline || n.fitKind >= kFitSpline);
  const bool regressionSwitched = (o.fitKind == kFitRegression) != (n.fitKind == kFitRegression);
  m.recalculate = 0;
  if (n.fitKind == kFitNone) {
    // Removing the fit needs no new results as a rule, but those of a per-group regression are
    // tossed. They are calculated again only if there is a split variable; otherwise the plot does
    // without them.
    if (regressionSwitched && o.perGroup) {
      TossAllResults(rep);
      m.recalculate = split ? 1 : 0;
    }
  } else if ((o.perGroup != n.perGroup && split) || curveChanged || loessSpanChanged) {
    // Without a split variable there is one group, so switching between all points and per group
    // changes no curve and keeps the results.
    TossAllResults(rep);
    m.recalculate = 1;
  } else if (regressionSwitched) {
    // What gets here is a switch from no fit to regression: the other switches were taken by the
    // branches above. If the first result already holds computed results they are kept.
    const ObjectID result = AnalysisRepResults(RepOf(rep))[0].result;
    Handle data = result == 0 ? nullptr : OMGetObjectData(result);
    if (data != nullptr && reinterpret_cast<AnalysisResultData*>(*data)->results == nullptr) {
      /* A plot without a fit computed no line. The analysis's own status
         decides whether the calculation runs at all, so it says "no
         results" as well; both are announced, so that Undo and Redo carry
         them with the settings. */
      OMImChanging(result, kChangeEdit);
      OMImChanging(RepOf(rep)->analysis, kChangeEdit);
      // The data is fetched again after the announcements instead of relying on the handle from
      // before them.
      data = OMGetObjectData(result);
      reinterpret_cast<AnalysisResultData*>(*data)->status = kAnalysisNoResults;
      RepOf(rep)->status = kAnalysisNoResults;
      m.recalculate = 1;
    }
  }
  SettingsChangeRecord record{};
  record.xErrorChanged = ErrorSpecChanged(o.xErrorSpec, n.xErrorSpec);
  record.yErrorChanged = ErrorSpecChanged(o.yErrorSpec, n.yErrorSpec);
  const bool bandsOn = n.meanBands || n.slopeBands;
  // The level counts only while a band shows it: going from 0.95 to 0.99 without bands changes
  // nothing on the plot.
  record.levelChanged = bandsOn && o.confidenceLevel != n.confidenceLevel;
  record.bandsSwitched = (o.meanBands != n.meanBands) || (o.slopeBands != n.slopeBands);
  record.fitKindChanged = o.fitKind != n.fitKind;
  // The grouping and the loess span have no field in this record; they are dealt with above, by
  // recalculating and by the lists of types to add and drop.
  if (record.xErrorChanged || record.yErrorChanged || record.levelChanged || record.fitKindChanged ||
      record.bandsSwitched) {
    auto* copy = reinterpret_cast<SettingsChangeRecord*>(NiceNewPtrClear(sizeof(SettingsChangeRecord)));
    if (copy == nullptr) return memFullErr;
    *copy = record;
    m.changeData = reinterpret_cast<Ptr>(copy);
    m.updateOutputs = 1;
  }
  return kOMDone;
}

// Takes each display back to a single item for every requested plot type and disposes of its
// result variables. The message is not needed for that.
OMStatus BiPlotRemoval(Handle rep, ChangeKindMessage&) {
  ForEachDisplay(rep, [&](ObjectID display) {
    for (SInt16 type : {kTypePoints, kTypeLines})
      if (graph::RequestCountOf(rep, type) > 0) SyncADItems(display, UInt16(type), 1, kADViewDisplays);
    DisposeOneADType(display, 1, kADResultVariables);
  });
  return kOMDone;
}

/* ---- Outputs and catalogue ---- */

const OutputMapping kOutputs[] = {
    {kOutputOrdinary, 51050, kTypePoints},      {kOutputOrdinary, 51100, kTypeLines},
    {kOutputSpecialFirst, 4050, kTypePoints},   {kOutputSpecialFirst, 4100, kTypeLines},
    {kOutputSpecialSecond, 3050, kTypePoints},  {kOutputSpecialSecond, 3100, kTypeLines},
};
const CatalogueEntry kOrdinaryGroups[] = {{0, 51000, kAnalysisTexts, 1, 0}};
// The first number of each entry repeats the group's own number in kOrdinaryGroups, and the second
// has to match an output in kOutputs. kSecondOutputs is built the same way on 3000.
const CatalogueEntry kOrdinaryOutputs[] = {{51000, 51050, kAnalysisTexts, 2, 1}, {51000, 51100, kAnalysisTexts, 3, 0}};
const CatalogueEntry kSecondGroups[] = {{0, 3000, kAnalysisTexts, 1, 0}};
const CatalogueEntry kSecondOutputs[] = {{3000, 3050, kAnalysisTexts, 2, 1}, {3000, 3100, kAnalysisTexts, 3, 0}};
const CatalogueEntry kFirstOutputs[] = {{0, 4050, kAnalysisTexts, 4, 1}};
// The counts are written by hand and have to follow the arrays: a new row in kOrdinaryOutputs is
// not seen until the 2 here becomes 3.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 2, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kFirstOutputs},
    {kOutputSpecialSecond, 1, kSecondGroups, 2, kSecondOutputs},
};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 51000, kOutputHelpList, 1},      {kOutputOrdinary, 51050, kOutputHelpList, 2},
    {kOutputOrdinary, 51100, kOutputHelpList, 3},      {kOutputSpecialFirst, 4000, kOutputHelpList, 1},
    {kOutputSpecialFirst, 4050, kOutputHelpList, 2},   {kOutputSpecialFirst, 4100, kOutputHelpList, 3},
    {kOutputSpecialSecond, 3000, kOutputHelpList, 1},  {kOutputSpecialSecond, 3050, kOutputHelpList, 2},
    {kOutputSpecialSecond, 3100, kOutputHelpList, 3},
};

ClassID BiPlotViewClass(SInt16 type) {
  // The type minus one is the index into plotClasses, so the points and lines types have to keep
  // the first two values.
  if (type == kTypePoints || type == kTypeLines) return kBiPlotShell.plotClasses[type - 1];
  // The slope bands are found by range, which needs their four types to stay next to each other.
  // They are straight like the line itself, while the mean bands fall through to the curve class.
  const bool straight = type == kTypeLinePoints || type == kTypeLineLines ||
                        (type >= kTypeSlopeLowPoints && type <= kTypeSlopeHighLines);
  return straight ? kStraightLineViewClass : kCurveViewClass;
}

/* ---- Messages of the class ---- */

OMStatus BiPlotWriteSettingsBlock(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisNotAnswered;
  // The inherited part is written first, then the version, then the settings.
  // BiPlotReadSettingsBlock reads in the same order, so neither can be changed alone.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  FailContext context;
  // A failure while writing ends the block and comes back as the status, so the steps inside need
  // no checks of their own.
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    w.U32(kSettingsVersion2);
    WriteBiPlotSettings(w, RepOf(rep)->parameters, m.stream, m.header.target);
  });
}

OMStatus BiPlotReadSettingsBlock(UnflattenMessage& m) {
  // The inherited read comes first because m.data is taken as the analysis only after it.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisNotAnswered;
  FailContext context;
  Handle settings = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    const UInt32 version = r.Version({kSettingsVersion2, kSettingsVersion1});
    settings = ReadBiPlotSettings(r, version, m.stream);
    // A missing handle is turned into a failure inside the context, so the code below has a single
    // status to test.
    if (settings == nullptr) FailWithStatus(context, memFullErr);
  });
  // The analysis has been set up by now but lacks its settings, so a failed read has to drop it
  // instead of just returning.
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  // The analysis already holds a settings handle at this point. It is disposed of only after the
  // stored settings were read in full.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  /* Results of another float format are not read (the result checks the
     same bytes); the analysis says so until it is recalculated. */
  if (m.spare != 0 && m.merge == 0) RepOf(rep)->status = kStatusOtherFloatFormat;
  return kOMDone;
}

// Error specs name their variables by stored id, which has to be resolved after the inherited part
// has done its own ids. A spec of another kind, or one with the id 0, has nothing to resolve.
OMStatus ResolveErrorVariables(ResolveIdentifiersMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.header.data == nullptr) return status;
  Handle settings = RepOf(m.header.data)->parameters;
  if (settings == nullptr) return kOMDone;
  for (ErrorSpec* e : {&BiPlotMutableSettings(settings)->xErrorSpec, &BiPlotMutableSettings(settings)->yErrorSpec})
    if (e->kind == kErrorVariable && e->variable != 0) SimpleResolutionWErr(&e->variable);
  return kOMDone;
}

void KeyOf(SInt16 item, UInt8* key) {
  Str255 text;
  // The strings are Pascal strings: text[0] is the length and text[1] the first character. An
  // empty string gives the key 0, meaning none.
  GetIndString(text, kAnalysisRoleKeysList, item);
  *key = text[0] > 0 ? text[1] : 0;
}

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) {
  struct Row {
    UInt8 kind;
    SInt16 role;
    // The names of x and y come from the plug-in's own list, while all keys come from the shared
    // list, so name and key need separate item numbers.
    SInt16 nameList, nameItem, keyItem;
  };
  const Row rows[kRoleCount] = {
      {0, kRoleX, kAnalysisTexts, 5, 3},
      {2, kRoleY, kAnalysisTexts, 6, 4},
      {3, kRoleRemove, kAnalysisRoleNamesList, 12, 12},
      {1, kRoleSplit, kAnalysisRoleNamesList, 8, 8},
  };
  // The count stays 0 until every row is filled, so a failed allocation reports no roles.
  m.count = 0;
  m.descriptions = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleDescription)));
  if (m.descriptions == nullptr) return memFullErr;
  for (SInt16 i = 0; i < kRoleCount; ++i) {
    RoleDescription d{};
    Str255 name;
    GetIndString(name, rows[i].nameList, rows[i].nameItem);
    // A name is cut to 31 characters, so that with its length byte the copy is at most 32 bytes: a
    // name of 40 characters is stored as its first 31.
    if (name[0] > 31) name[0] = 31;
    std::memcpy(d.name, name, name[0] + 1u);
    d.role = rows[i].role;
    KeyOf(rows[i].keyItem, &d.keyLetter);
    d.shown = 1;
    d.kind = rows[i].kind;
    // The handle is dereferenced in each round, since fetching strings from resources can move its
    // block.
    reinterpret_cast<RoleDescription*>(*m.descriptions)[i] = d;
  }
  m.count = kRoleCount;
  return kOMDone;
}

OMStatus RoleSummary(RoleSummaryMessage& m) {
  const SInt16 roles[kRoleCount] = {kRoleX, kRoleY, kRoleRemove, kRoleSplit};
  m.count = 0;
  m.entries = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleKeyEntry)));
  if (m.entries == nullptr) return memFullErr;
  for (SInt16 i = 0; i < kRoleCount; ++i) {
    RoleKeyEntry e{roles[i], 0, 0};
    // The role number doubles as the item number in the key list, so only positive roles can be
    // looked up; the others keep the key 0.
    if (roles[i] > 0) KeyOf(roles[i], &e.keyLetter);
    reinterpret_cast<RoleKeyEntry*>(*m.entries)[i] = e;
  }
  m.count = kRoleCount;
  m.answered = 1;
  return kOMDone;
}

OMStatus BiPlotCheckVariables(CheckVariablesMessage& m) {
  // The answer starts as "nothing accepted", and the early returns below rely on that.
  m.accepted = nullptr;
  m.acceptance = kAcceptNone;
  m.copied = 0;
  if (m.usage == nullptr || UsageCount(m.usage) < 1) return kOMDone;
  Handle rep = m.header.data;
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisNotAnswered;
  const ObjectID analysis = m.header.target;
  const ObjectID document = OMGetObjectDocument(analysis);
  VarUsage current = RepOf(rep)->usage;
  VarUsage list = m.usage;
  // A list offered for removal is tagged in place. Any other list is copied first, because roles
  // may be changed and entries sorted, and copied tells the caller that the accepted list is a
  // separate one.
  if (OffersRemoval(list)) {
    for (SInt16 i = 1; i <= UsageCount(list); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(list, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      SetUsageEntry(list, i, &e);
    }
  } else {
    list = CopyVarUsage(m.usage);
    if (list == nullptr) return kOMDone;
    m.copied = 1;
    bool moved = false;
    for (SInt16 i = 1; i <= UsageCount(list); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(list, i, &e);
      UInt32 verdict = VarOKForAnalysis(&e, current, analysis, document);
      // A variable already in the analysis may be taken again as x or y, for instance to plot it
      // against several others. As a split variable it stays refused.
      if (verdict == kVarAlreadyUsed && e.role != kRoleSplit) verdict = kVarAccepted;
      if (verdict == kVarAccepted) {
        // Splitting needs groups, so a variable that is not nominal is turned down for that role
        // even if the general check accepted it.
        if (e.role == kRoleSplit && GetVarAppearanceFromUsage(list, i) != kAppearanceNominal)
          verdict = kVarWrongAppearance;
        else if (e.role != kRoleX && e.role != kRoleY && e.role != kRoleSplit) {
          // A variable offered without one of the plot's roles becomes an x variable. That can
          // break the order of the list, so it is sorted once after the loop.
          e.role = kRoleX;
          moved = true;
        }
      }
      e.tag = verdict;
      SetUsageEntry(list, i, &e);
    }
    if (moved) SortUsage(list);
  }
  m.accepted = list;
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(list); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(list, i, &e);
    if (e.tag == kVarAccepted) ++accepted;
  }
  // With three variables offered, three accepted gives all, two gives some and none gives none.
  // DoFinalVarChecks then has the last word, but only if something was accepted.
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(list) ? kAcceptAll : kAcceptSome;
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(list, current);
  return kOMDone;
}

/* 1020: results of another float format leave the plots to be refreshed
   and the analysis to be calculated again. */
OMStatus BiPlotReestablish(OMMessage* m) {
  Handle rep = m->data;
  // An analysis with another status takes the inherited path. Only the float-format status set by
  // BiPlotReadSettingsBlock is handled here, and it is replaced at the end so that this branch
  // does not run again for it.
  if (rep == nullptr || RepOf(rep)->status != kStatusOtherFloatFormat) return OMInheritMessage(m);
  ForEachDisplay(rep, [&](ObjectID display) {
    Handle data = OMGetObjectData(display);
    for (SInt16 type : {kTypePoints, kTypeLines}) {
      const ObjectID object = data == nullptr ? 0 : ADGetItemID(data, kADViewDisplays, UInt16(type), 1, nullptr, 0);
      if (object != 0) SyncDisplayObject(object);
    }
  });
  RepOf(rep)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus FreeChangeData(FreeChangeDataMessage& m) {
  if (m.changeData == nullptr) return kOMDone;
  // The kind tells which record the pointer leads to. Only the one for new variables owns
  // something, and that has to go before the block that points to it.
  if (m.kind == kUpdateNewVariables) DisposeVarUsage(&reinterpret_cast<VarChangeRecord*>(m.changeData)->oldUsage);
  DisposePtr(m.changeData);
  // Clearing the pointer makes a second call return at once.
  m.changeData = nullptr;
  return kOMDone;
}

struct ForwardState {
  CalculationStateMessage* message;
};
OMStatus BiPlotForwardToItem(const ADItem* item, uintptr_t refCon) {
  auto* s = reinterpret_cast<ForwardState*>(refCon);
  // Each item gets a copy of the message, so setting its target does not change the one being
  // answered. The item's own answer is dropped.
  CalculationStateMessage f = *s->message;
  f.header.target = item->object;
  OMSendMessage(&f.header);
  return kOMDone;
}

OMStatus BiPlotCalculationState(CalculationStateMessage& m) {
  Handle rep = m.header.data;
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisNotAnswered;
  if (m.state == RepOf(rep)->calculationState) return kOMDone;
  // The change is announced before the state is written. If the announcement fails, the old state
  // stays.
  OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  RepOf(rep)->calculationState = m.state;
  const BiPlotSettings s = *SettingsOf(RepOf(rep)->parameters);
  const bool noSplit = CountUsage(RepOf(rep)->usage, kRoleSplit) == 0;
  const AnalysisStatus st = RepOf(rep)->status;
  // The plots hear of a new nonzero state only when they have something to show: results that are
  // good, or a postponed calculation where neither groups nor a fit are wanted, so that the points
  // can be drawn without results.
  if (m.state != 0 && (st == 0 || (st == kAnalysisPostponed && noSplit && s.fitKind == kFitNone))) {
    ForwardState f{&m};
    ForEachDisplay(rep, [&](ObjectID display) {
      DoForEachADItem(display, kADViewDisplays, BiPlotForwardToItem, reinterpret_cast<uintptr_t>(&f));
    });
  }
  return kOMDone;
}

}  // namespace

// The table through which DispatchAnalysis reaches this class. A const object at namespace scope
// is local to its file by default, so extern is needed to make it visible elsewhere. The settings
// writer and reader named here do nothing, because TBiPlotComp answers kOMFlatten and kOMUnflatten
// before the table is consulted. The initializers have to stay in the order in which the fields
// are declared.
extern const AnalysisClassDesc kBiPlotDesc = {
    .analysisCode = kBiPlotShell.analysisCode,
    .resultCode = kBiPlotShell.resultCode,
    .displayCode = kBiPlotShell.displayCode,
    .nameID = kBiPlotShell.nameID,
    .privateSize = 1,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kDisplayRequestSlots,
    .initialStatus = kStatusNeitherVariable,
    .rolesAlike = 0,
    .itemDescriptionList = kBiPlotShell.itemDescriptions,
    .newSettings = NewBiPlotSettings,
    .writeSettings = WriteUnused,
    .readSettings = ReadUnused,
    .settingsDiffer = SettingsDifferHandles,
    .settingsVersions = {kSettingsVersion2, kSettingsVersion1},
    .readiness = BiPlotReadiness,
    .optionsDialog = BiPlotOptionsDialog,
    .changes = {.newVariables = BiPlotNewVariables, .newSettings = BiPlotNewSettings, .toss = BiPlotRemoval},
    .outputs = kOutputs,
    .outputCount = SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(BiPlotResults),
    .compute = ComputeBiPlot,
    .freeResults = FreeBiPlotResults,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = ResyncResult,
    .viewClass = BiPlotViewClass,
    .setUpVariables = nullptr,
    .variableCallback = BiPlotLegendCallback,
    .viewDisplayCallback = BiPlotPlotCallback,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

OMStatus TBiPlotComp(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return BiPlotWriteSettingsBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return BiPlotReadSettingsBlock(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveErrorVariables(OMArgs<ResolveIdentifiersMessage>(m));
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisRoleSummary: return RoleSummary(OMArgs<RoleSummaryMessage>(m));
    case kAnalysisCheckVariables: return BiPlotCheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisReestablish: return BiPlotReestablish(m);
    case kAnalysisFreeChangeData: return FreeChangeData(OMArgs<FreeChangeDataMessage>(m));
    case kAnalysisSetCalculationState: return BiPlotCalculationState(OMArgs<CalculationStateMessage>(m));
    // Turned away here on purpose, so this message does not reach the shared dispatch.
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    // Whatever is not listed above goes to the shared protocol with this class's table. A case
    // added here therefore takes precedence over the shared answer.
    default: return DispatchAnalysis(kBiPlotDesc, m);
  }
}

}  // namespace graph_biplot
