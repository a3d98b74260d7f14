/*
** The descriptive statistics analysis ('DESC'), its result ('DSCR') and
** its display ('DSCD'): the class description the shared skeleton answers
** from, and the analysis's own reactions to new variables, new settings
** and change notices.
**
** New variables keep what they can: when neither the grouping variables
** nor both role counts change, the results keep the table that did not
** change and the next calculation redoes the other. Whenever that path is
** not taken (memory short, no table requested, grouping involved) the
** results are tossed, so no result outlives the usage it was made for.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/basicstat/basicstat_shared.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"

namespace basicstat_descriptive {

namespace {

using namespace nbplugin;

constexpr UInt32 kOutputOrdinaryID = 1050;
constexpr UInt32 kOutputSpecialID = 1000;
constexpr Size kMemoryReserveCheck = 8;
constexpr UInt32 kSettingsVersion = 0x00010001;

AnalysisStatus DescStatsReadiness(Handle rep) {
  VarUsage u = RepOf(rep)->usage;
  return CountUsage(u, kRoleContinuous) < 1 && CountUsage(u, kRoleNominal) < 1 ? kAnalysisNeedsVariables : 0;
}

/* ---- 1021 ---- */

void AppendType(Handle list, SInt16* count, SInt16 type) {
  if (list == nullptr) return;
  reinterpret_cast<SInt16*>(*list)[(*count)++] = type;
}

void FinishTypeList(Handle* list, SInt16 count) {
  if (*list == nullptr) return;
  if (count == 0) DisposeAndClear(list);
  else SetHandleSize(*list, Size(count) * 2);
}

void ResyncEveryResult(Handle rep, UInt32 kind, uintptr_t argument) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result == 0) continue;
    if (kind == kUpdateNewVariables) SyncResultForNewVars(result, rep, argument);
    else SyncResultForNewPars(result, rep, argument);
  }
}

void DescStatsNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  const bool requested = DisplayIsRequested(requests, kDescContinuousTable) ||
                         DisplayIsRequested(requests, kDescNominalTable);
  if (!requested || MinMemCheck(kMemoryReserveCheck)) {
    TossAllResults(rep);
    return;
  }
  Handle add = NewHandleClear(4), drop = NewHandleClear(4);
  VarUsage current = RepOf(rep)->usage;
  const SInt16 new1 = GetNewUsageCount(current, next, replace, kRoleContinuous);
  const SInt16 new2 = GetNewUsageCount(current, next, replace, kRoleNominal);
  const SInt16 new8 = GetNewUsageCount(current, next, replace, kRoleSplit);
  const bool changed1 = new1 != CountUsage(current, kRoleContinuous);
  const bool changed2 = new2 != CountUsage(current, kRoleNominal);
  const SInt16 old8 = CountUsage(current, kRoleSplit);
  if (new1 + new2 != 0) {
    const bool has1 = DisplayIsRequested(requests, kDescContinuousTable);
    const bool has2 = DisplayIsRequested(requests, kDescNominalTable);
    if (new1 == 0 && has1) AppendType(drop, &m.dropCount, kDescContinuousTable);
    if (new1 > 0 && !has1) AppendType(add, &m.addCount, kDescContinuousTable);
    if (new2 == 0 && has2) AppendType(drop, &m.dropCount, kDescNominalTable);
    if (new2 > 0 && !has2) AppendType(add, &m.addCount, kDescNominalTable);
  }
  if (old8 != new8 || new8 > 0 || (changed1 && changed2) || ((changed1 || changed2) && new1 + new2 == 0)) {
    TossAllResults(rep);
  } else {
    OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
    RepOf(rep)->status = kAnalysisNoResults;
    const UInt8 flags[2] = {UInt8(changed1), UInt8(changed2)};
    ResyncEveryResult(rep, kUpdateNewVariables, reinterpret_cast<uintptr_t>(flags));
  }
  m.updateOutputs = old8 != new8;
  FinishTypeList(&add, m.addCount);
  FinishTypeList(&drop, m.dropCount);
  m.addTypes = add;
  m.dropTypes = drop;
}

void DescStatsNewParameters(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return;
  const DescStatsSettings old = *SettingsOf(RepOf(rep)->parameters);
  const DescStatsSettings now = *SettingsOf(next);
  const bool trim = !(old.trimProportion == now.trimProportion);
  const bool divisor = old.divideByN != now.divideByN;
  if (!trim && !divisor && old.statMask == now.statMask && old.nominalMask == now.nominalMask) return;
  DescParChange change{};
  change.settings = next;
  change.grouping = CountUsage(RepOf(rep)->usage, kRoleSplit) > 0;
  change.trimChanged = trim;
  change.divisorChanged = divisor;
  change.ordersChosen = (now.statMask & kOrderMask) != 0;
  change.statMaskChanged = old.statMask != now.statMask;
  change.nominalMaskChanged = old.nominalMask != now.nominalMask;
  change.statMaskFromZero = change.statMaskChanged && old.statMask == 0;
  change.nominalMaskFromZero = change.nominalMaskChanged && old.nominalMask == 0;
  const bool newOrders = (now.statMask & kOrderMask) && !(old.statMask & kOrderMask);
  const bool newShape = (now.statMask & kShapeMask) && !(old.statMask & kShapeMask);
  change.newPassNeeded = newOrders || newShape;
  change.orderWidened = !newOrders && OrderBySelection(old.statMask) && (now.statMask & kOrderMask) &&
                        !OrderBySelection(now.statMask);
  /* Ungrouped moments come from the columns' summaries, which leave the
     geometric and harmonic means untaken unless the list asks for them:
     a list that gains one calculates its moments afresh. */
  const bool newMeansOfLogs = !change.grouping && MeansOfLogsAsked(now.statMask) && !MeansOfLogsAsked(old.statMask);
  if ((change.grouping && (trim || newOrders || change.orderWidened)) || newMeansOfLogs) {
    TossAllResults(rep);
  } else {
    OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
    ResyncEveryResult(rep, kUpdateNewParameters, reinterpret_cast<uintptr_t>(&change));
  }
  m.updateOutputs = 1;
  m.recalculate = 1;
  Ptr copy = NiceNewPtr(sizeof change);
  if (copy != nullptr) std::memcpy(copy, &change, sizeof change);
  m.changeData = copy;
  RepOf(rep)->status = kAnalysisNoResults;
}

OMStatus DescChangeKind(OMMessage* msg) {
  Handle rep = msg->data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  ChangeKindMessage& m = OMArgs<ChangeKindMessage>(msg);
  switch (m.kind) {
    case kUpdateNewVariables:
      basicstat::ClearChangeReplies(m);
      if (m.argument != nullptr) AnalysisSyncVarDependencies(rep, m.argument->value, m.argument->replace);
      DescStatsNewVariables(rep, m);
      m.changeData = nullptr;
      m.recalculate = 1;
      break;
    case kUpdateNewParameters:
      basicstat::ClearChangeReplies(m);
      DescStatsNewParameters(rep, m);
      break;
    case kUpdateResynchronise:
      basicstat::ClearChangeReplies(m);
      m.updateOutputs = 1;
      m.recalculate = 1;
      TossAllResults(rep);
      break;
    default: return kAnalysisNotAnswered;
  }
  m.rep = rep;
  return kOMDone;
}

void DescRenameFlags(SInt16 role, UInt8 flags[4]) {
  if (role == kRoleContinuous) flags[0] = 1;
  if (role == kRoleNominal) flags[1] = 1;
  if (role == kRoleSplit) flags[2] = flags[3] = 1;
}

/* ---- Catalogue and outputs ---- */

const OutputMapping kOutputs[] = {
    {kOutputOrdinary, kOutputOrdinaryID, kDescContinuousTable},
    {kOutputSpecialFirst, kOutputSpecialID, kDescContinuousTable},
};
const CatalogueEntry kOrdinaryOutputs[] = {{0, kOutputOrdinaryID, kDescNames, 1, 1}};
const CatalogueEntry kSpecialOutputs[] = {{0, kOutputSpecialID, kDescNames, 1, 1}};
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 0, nullptr, 1, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kSpecialOutputs},
};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, kOutputOrdinaryID, kDescHelp, 1},
    {kOutputSpecialFirst, kOutputSpecialID, kDescHelp, 1},
};

ClassID DescViewClass(SInt16) { return kTableViewClass; }

const AnalysisClassDesc kDesc = {
    .analysisCode = kDescCode,
    .resultCode = kDescResultCode,
    .displayCode = kDescDisplayCode,
    .nameID = kDescNameID,
    .privateSize = sizeof(DescPrivate),
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = 2,
    .initialStatus = kAnalysisNeedsVariables,
    .rolesAlike = 1,
    .itemDescriptionList = kDescItemHelp,
    .newSettings = NewDescStatsSettings,
    .writeSettings = FlattenDescStatsSettings,
    .readSettings = UnflattenDescStatsSettings,
    .settingsDiffer = DescStatsSettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = DescStatsReadiness,
    .optionsDialog = DoDescStatsDialog,
    .changes = {.newVariables = nullptr, .newSettings = nullptr, .toss = nullptr},
    .outputs = kOutputs,
    .outputCount = SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(DescStatsResults),
    .compute = ComputeDescStats,
    .freeResults = FreeDescStatsResults,
    .writeResults = FlattenDescStatsResults,
    .readResults = UnflattenDescStatsResults,
    .resync = ResyncDescStats,
    .viewClass = DescViewClass,
    .setUpVariables = SetUpDescStatsVariables,
    .variableCallback = UpdateDescStatsVariable,
    .viewDisplayCallback = UpdateDescStatsTable,
    .mappedVariable = DescStatsMappedVariable,
    .mapItemNumber = 0,
};

}  // namespace

}  // namespace basicstat_descriptive

OMStatus TDescStats(OMMessage* m) {
  switch (m->code) {
    case kAnalysisChangeKind: return basicstat_descriptive::DescChangeKind(m);
    case kOMChangeNotice:
      return nbplugin::RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), basicstat_descriptive::DescRenameFlags, nullptr);
    default: return nbplugin::DispatchAnalysis(basicstat_descriptive::kDesc, m);
  }
}

OMStatus TDescStatsResult(OMMessage* m) { return nbplugin::DispatchResult(basicstat_descriptive::kDesc, m); }

OMStatus TDescStatsDisplay(OMMessage* m) {
  if (m->code == kAnalysisNumberFormat) return basicstat_descriptive::RefillDescStatsHeader(m);
  return nbplugin::DispatchDisplay(basicstat_descriptive::kDesc, m);
}
