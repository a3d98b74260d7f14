/*
** TCompPerc and TCompPercResult: the comparative percentile plot's
** settings (stored as a percentile list is), its variable check and
** readiness, the options dialog (equal axes, the x = y line), the
** catalogue and its answers to new variables and settings. The shared
** protocol is the skeleton's.
**
** New settings only redraw: the percentile list is not edited, and the
** two flags change the graph's axes and line, not the results. Renames
** (25) send six flags: [0] a variable renamed, [1] exactly one variable,
** [2] and [3] the grouping variable renamed, [4] and [5] a split variable.
*/
#include <algorithm>
#include <cstring>

#include "analysis_support.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/percentile_settings.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/graph/graph_comparative.h"
#include "variable_usage.h"

namespace graph_comparative {

using namespace nbplugin;

namespace {

constexpr AnalysisStatus kStatusNeither = 501;
constexpr AnalysisStatus kStatusNoGrouping = 428;
constexpr AnalysisStatus kStatusNoContinuous = 425;
// One kind of graph, so one request count: CompNewVariables reads it as the first four bytes of
// requestCounts.
constexpr SInt16 kDisplayRequestSlots = 1;
/* The tag of a second grouping variable. */
constexpr UInt32 kSecondGrouping = 3;

// Compares the flags, then the number of percentiles, then the percentiles in order. The same
// values in a different order count as a difference: 10, 50 is not 50, 10. Equal counts are
// established before the loop, so both lists can be read up to n.
Boolean CompSettingsDiffer(Handle a, Handle b) {
  if (EqualAxes(a) != EqualAxes(b) || XEqualsYLine(a) != XEqualsYLine(b)) return true;
  const SInt16 n = PercentileCount(a);
  if (n != PercentileCount(b)) return true;
  for (SInt16 j = 0; j < n; ++j) {
    const double x = PercentileAt(a, j), y = PercentileAt(b, j);
    if (x < y || x > y) return true;
  }
  return false;
}

// A result of 0 means the analysis can run. Otherwise the status names what is lacking: the
// grouping variable, the continuous variable or both.
AnalysisStatus CompReadiness(Handle rep) {
  const bool values = CountUsage(RepOf(rep)->usage, kRoleValues) > 0;
  const bool groups = CountUsage(RepOf(rep)->usage, kRoleGroups) > 0;
  return values && groups ? 0 : values ? kStatusNoGrouping : groups ? kStatusNoContinuous : kStatusNeither;
}

/* ---- Options dialog: the two flags ---- */

enum : SInt16 { kItemOK = 1, kItemEqualAxes = 3, kItemXEqualsY = 4 };

void CompDialogOpening(ObjectID dialog, void* context) {
  Handle s = static_cast<Handle>(context);
  DlgSetCheckBox(dialog, kItemEqualAxes, EqualAxes(s) ? 1 : 0);
  DlgSetCheckBox(dialog, kItemXEqualsY, XEqualsYLine(s) ? 1 : 0);
}

// Any item other than OK leaves the settings untouched. On OK the two check boxes are stored as 0
// or 1 in the first two bytes of the settings.
void CompDialogClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  Handle s = static_cast<Handle>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  (*s)[0] = DlgGetCheckBox(state, kItemEqualAxes) ? 1 : 0;
  (*s)[1] = DlgGetCheckBox(state, kItemXEqualsY) ? 1 : 0;
}

// The dialog works on the copy, which both routines receive as their context. The answer is true
// when the dialog ran without error and was accepted.
Boolean CompOptionsDialog(Handle, Handle copy) {
  const DialogRoutines routines{CompDialogOpening, nullptr, CompDialogClosing, nullptr, copy};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kCompShell.optionsDialog, routines, &accepted);
  return status == kOMDone && accepted;
}

/* ---- Changes (1021) ---- */

OMStatus CompNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage now = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 v0 = CountUsage(now, kRoleValues), v1 = GetNewUsageCount(now, next, replace, kRoleValues);
  const SInt16 s0 = CountUsage(now, kRoleSplitBy), s1 = GetNewUsageCount(now, next, replace, kRoleSplitBy);
  const SInt16 g0 = CountUsage(now, kRoleGroups), g1 = GetNewUsageCount(now, next, replace, kRoleGroups);
  // For continuous variables just the step to or from exactly one matters: 1 to 2 updates the
  // outputs, 2 to 3 does not. For split and grouping variables any change in number does.
  if ((v0 == 1) != (v1 == 1) || s0 != s1 || g0 != g1) m.updateOutputs = 1;
  Handle counts = RepOf(rep)->requests.requestCounts;
  // The handle's size is checked before its first count is read, so a missing or empty list means
  // that nothing is requested.
  const bool requested = counts != nullptr && GetHandleSize(counts) >= 4 && reinterpret_cast<SInt32*>(*counts)[0] > 0;
  if (v0 > 0 && v1 == 0 && requested) {
    // At least one result record is examined, even when resultCount is 0. Records without a
    // display are skipped.
    const SInt32 n = std::max<SInt16>(RepOf(rep)->resultCount, 1);
    for (SInt32 i = 0; i < n; ++i) {
      const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
      if (display != 0) SyncADItems(display, kTypePlot, 1, kADViewDisplays);
    }
  }
  return kOMDone;
}

OMStatus CompNewSettings(Handle, ChangeKindMessage& m) {
  m.updateOutputs = 1;
  m.recalculate = 0;
  return kOMDone;
}

/* ---- Variable check (1001): one grouping variable ---- */

OMStatus CompCheckVariables(OMMessage* msg) {
  OMStatus status = OMInheritMessage(msg);
  CheckVariablesMessage& m = OMArgs<CheckVariablesMessage>(msg);
  if (status != kOMDone || !ValidRep(msg->data)) return status;
  VarUsage offered = m.accepted;
  if (offered == nullptr || UsageCount(offered) < 1) return kOMDone;
  VarUsageEntry first{};
  GetUsageEntry(offered, 1, &first);
  // An offer whose first entry has a negative role is accepted whole, without counting grouping
  // variables.
  if (first.role < 0) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  // Counting starts with the grouping variables already in use. With none in use, the first one
  // offered is kept and later ones are retagged; with one in use, all those offered are retagged.
  SInt16 groupings = CountUsage(RepOf(msg->data)->usage, kRoleGroups);
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(offered); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(offered, i, &e)) continue;
    if (e.tag == kVarAccepted && e.role == kRoleGroups) {
      if (groupings > 0) {
        e.tag = kSecondGrouping;
        SetUsageEntry(offered, i, &e);
        // A refused entry is not counted as accepted. Two grouping variables and one continuous
        // variable, all tagged accepted, leave 2 of 3, hence kAcceptSome.
        continue;
      }
      ++groupings;
    }
    if (e.tag == kVarAccepted) ++accepted;
  }
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(offered) ? kAcceptAll : kAcceptSome;
  // The final checks may replace the acceptance just computed. They are skipped when no variable
  // is left to check.
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(offered, RepOf(msg->data)->usage);
  return kOMDone;
}

/* ---- Stored settings: a percentile list's block ---- */

OMStatus FlattenSettings(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return FlattenPercentileSettings(m.stream, RepOf(rep)->parameters);
}

OMStatus UnflattenSettings(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The rep is taken from m.data, and not until the inherited step has succeeded.
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  Handle settings = nullptr;
  status = UnflattenPercentileSettings(m.stream, &settings, true);
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  // The present parameters are given up after the new block has been read in full. From then on
  // the rep owns the new handle.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

/* ---- Outputs and catalogue ---- */

constexpr SInt16 kNames = 15403;
constexpr SInt16 kDescriptionsList = 15405;

// Both output kinds lead to the same plot type; they differ in the output number under which they
// are offered. The tables below repeat these pairs and must stay in step.
const OutputMapping kOutputs[] = {{kOutputOrdinary, 54050, kTypePlot}, {kOutputSpecialSecond, 7050, kTypePlot}};
const CatalogueEntry kOrdinaryOutputs[] = {{0, 54050, kNames, 1, 1}};
const CatalogueEntry kSecondOutputs[] = {{0, 7050, kNames, 1, 1}};
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 0, nullptr, 1, kOrdinaryOutputs},
    {kOutputSpecialSecond, 0, nullptr, 1, kSecondOutputs},
};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 54050, kDescriptionsList, 1},
    {kOutputSpecialSecond, 7050, kDescriptionsList, 1},
};

/* ---- Change notice (25): which roles' variables were renamed ---- */

void CompRenameFlags(SInt16 role, UInt8* flags) {
  if (role == kRoleValues) flags[0] = 1;
  if (role == kRoleGroups) flags[2] = flags[3] = 1;
  if (role == kRoleSplitBy) flags[4] = flags[5] = 1;
}

// Unlike the other flags, this one reports a state, not a rename: whether exactly one continuous
// variable is in use.
void CompRenameFinish(Handle rep, UInt8* flags) { flags[1] = CountUsage(RepOf(rep)->usage, kRoleValues) == 1 ? 1 : 0; }

}  // namespace

// The extern gives the constant external linkage, which a const at namespace scope would not have
// by default. The routines for writing and reading settings are null because TCompPerc handles
// flattening and unflattening itself.
extern const AnalysisClassDesc kCompPercDesc = {
    .analysisCode = kCompShell.analysisCode,
    .resultCode = kCompShell.resultCode,
    .displayCode = kCompShell.displayCode,
    .nameID = kCompShell.nameID,
    .privateSize = 1,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kDisplayRequestSlots,
    .initialStatus = kStatusNeither,
    .rolesAlike = 0,
    .itemDescriptionList = kCompShell.itemDescriptions,
    .newSettings = NewCompSettings,
    .writeSettings = nullptr,
    .readSettings = nullptr,
    .settingsDiffer = CompSettingsDiffer,
    .settingsVersions = {kPluginBlockVersion, 0},
    .readiness = CompReadiness,
    .optionsDialog = CompOptionsDialog,
    .changes = {.newVariables = CompNewVariables, .newSettings = CompNewSettings, .toss = nullptr},
    .outputs = kOutputs,
    .outputCount = SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(CompPercResults),
    .compute = ComputeCompPerc,
    .freeResults = FreeCompResults,
    .writeResults = WriteCompResults,
    .readResults = ReadCompResults,
    .resync = ResyncCompResult,
    .viewClass = CompViewClass,
    .setUpVariables = nullptr,
    .variableCallback = CompVariableCallback,
    .viewDisplayCallback = CompPlotCallback,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

// Storage, the variable check and change notices are handled here, ahead of the shared dispatch
// that answers everything else from the description.
OMStatus TCompPerc(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenSettings(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenSettings(OMArgs<UnflattenMessage>(m));
    case kAnalysisCheckVariables: return CompCheckVariables(m);
    case kOMChangeNotice: return RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), CompRenameFlags, CompRenameFinish);
    default: return DispatchAnalysis(kCompPercDesc, m);
  }
}

// The class notice is declined here and so does not reach the shared result code.
OMStatus TCompPercResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassNotice: return kAnalysisNotAnswered;
    default: return DispatchResult(kCompPercDesc, m);
  }
}

}  // namespace graph_comparative
