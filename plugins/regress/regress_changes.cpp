/*
** What a regression does when its settings or variables change: which
** outputs come and go, whether the model must be fitted again or the
** results adjust in place (new confidence limits, or a residual pass to
** run again), and the saved columns, which follow the dependent
** variable's data set and are taken out of it when they cannot be kept.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_access.h"
#include "datasheet_naming.h"
#include "hints.h"
#include "om_changes.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_display.h"
#include "plugins/regress/regress_engine.h"
#include "probability.h"
#include "variable_usage.h"
#include "variables.h"

namespace regress {

using namespace nbplugin;

namespace {

bool Several(SInt32 type) { return type == kMultipleLinear || type == kStepwise; }
bool BandsOn(const RegressionSettings& s) {
  return s.modelType == kSimpleLinear && (s.model.linear.meanConfidenceBands || s.model.linear.slopeConfidenceLines);
}

}  // namespace

RegrParameterChanges CompareRegressionSettings(Handle rep, const RegressionSettings& c, const RegressionSettings& n) {
  RegrParameterChanges r{};
  UInt8* b = r.changes;
  b[kChangeFamily] = Several(c.modelType) != Several(n.modelType);
  b[kChangeStepwise] = (c.modelType == kStepwise) != (n.modelType == kStepwise);
  const bool plot = Requested(rep, kItemRegressionPlot);
  b[kChangeBands] = plot && BandsOn(c) != BandsOn(n);
  b[kChangeLevel] = c.confidencePercent != n.confidencePercent && n.confidencePercent > 0 && n.modelType != kStepwise &&
                    (Requested(rep, kItemConfidence) || (plot && BandsOn(n)));
  b[kChangePolynomial] = (n.modelType == kPolynomial &&
                          (c.modelType != kPolynomial || c.model.polynomialDegree != n.model.polynomialDegree)) ||
                         (c.modelType == kPolynomial && n.modelType != kPolynomial);
  b[kChangeIntercept] = c.includeIntercept != n.includeIntercept;
  b[kChangeExcludedRows] = c.excludedRowsBlank != n.excludedRowsBlank;
  b[kChangeNewIntercept] = n.includeIntercept;
  r.confidencePercent = n.confidencePercent;
  return r;
}

bool RegressionRefitNeeded(const RegressionSettings& c, const RegressionSettings& n, const RegrParameterChanges& r) {
  if (c.modelType != n.modelType || c.includeIntercept != n.includeIntercept || c.forwardStepping != n.forwardStepping)
    return true;
  if (n.modelType == kPolynomial) return r.changes[kChangePolynomial] != 0;
  if (n.modelType == kStepwise)
    return c.model.stepwise.fToEnter != n.model.stepwise.fToEnter ||
           c.model.stepwise.fToRemove != n.model.stepwise.fToRemove;
  return false;
}

namespace {

UInt8 SaveFlagOf(const RegressionSettings& s, SInt16 type) {
  return type == kItemSavedResiduals ? s.saveResiduals
         : type == kItemSavedPredicted ? s.savePredicted
                                       : s.savePredictedForMissing;
}

ObjectID DisplayOf(Handle rep, SInt32 i) { return AnalysisRepResults(RepOf(rep))[i].display; }
ObjectID ResultOf(Handle rep, SInt32 i) { return AnalysisRepResults(RepOf(rep))[i].result; }
ObjectID FirstDisplay(Handle rep) { return RepOf(rep)->resultCount > 0 ? DisplayOf(rep, 0) : 0; }

/* Saved columns are kept only for one display and a dependent that is
   not compact. */
bool SavedColumnsPossible(VarUsage usage) {
  if (CountUsage(usage, kRoleRegrSplit) > 0) return false;
  const ObjectID dependent = FindNthUsageID(kRoleDependent, 1, usage);
  return dependent == 0 || !ItsACompact(dependent);
}

void SavedColumnsHint() { DisplayNonBalloonHintFromRes(kStatusTexts, kHintSavedColumns, 'STR#', kInformationalHint, 0); }

Ptr CopyOf(const void* record, Size size) {
  Ptr p = NewPtr(size);
  if (p != nullptr) std::memcpy(p, record, size_t(size));
  return p;
}

}  // namespace

OMStatus RegressionNewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  if (next == nullptr || *next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const RegressionSettings c = *SettingsOf(RepOf(rep)->parameters), n = *SettingsOf(next);
  RegrParameterChanges r = CompareRegressionSettings(rep, c, n);
  std::vector<SInt16> add, drop;
  auto requested = [&](SInt16 t) { return Requested(rep, t); };
  auto dropIfRequested = [&](SInt16 t) {
    if (requested(t)) drop.push_back(t);
  };
  for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t) {
    if (!requested(t) && SaveFlagOf(n, t)) add.push_back(t);
    if (requested(t) && !SaveFlagOf(n, t))
      for (SInt32 i = 0; i < RepOf(rep)->resultCount; ++i)
        if (DisplayOf(rep, i) != 0) DisposeOneADType(DisplayOf(rep, i), UInt16(t), kADCalculatedVariables);
  }
  if (!add.empty() && !SavedColumnsPossible(RepOf(rep)->usage)) SavedColumnsHint();
  const bool entering = n.modelType == kStepwise && c.modelType != kStepwise;
  const bool leaving = c.modelType == kStepwise && n.modelType != kStepwise;
  if (entering) {
    add.push_back(kItemStepSummary);
    if (requested(kItemCoefficients)) {
      drop.push_back(kItemCoefficients);
      add.push_back(kItemInModel);
      add.push_back(kItemNotInModel);
    }
  }
  if (leaving) {
    const bool tables = requested(kItemInModel) || requested(kItemNotInModel);
    for (SInt16 t : {kItemStepSummary, kItemInModel, kItemNotInModel}) dropIfRequested(t);
    if (tables) add.push_back(kItemCoefficients);
  }
  if (c.modelType == kSimpleLinear && n.modelType != kSimpleLinear)
    for (SInt16 t = kItemLowerBand; t <= kItemUpperSlope; ++t) dropIfRequested(t);
  const bool plot = requested(kItemRegressionPlot);
  if (plot && r.changes[kChangeFamily]) {
    if (IsOnePredictorModel(n.modelType)) add.push_back(kItemFittedCurve);
    else drop.push_back(kItemFittedCurve);
  }
  if (plot && IsOnePredictorModel(c.modelType) && IsOnePredictorModel(n.modelType)) {
    if (c.modelType == n.modelType) {
      if (n.modelType == kSimpleLinear) {
        auto pair = [&](UInt8 was, UInt8 now, SInt16 first) {
          if (was == now) return;
          auto& list = now ? add : drop;
          list.push_back(first);
          list.push_back(SInt16(first + 1));
        };
        pair(c.model.linear.meanConfidenceBands, n.model.linear.meanConfidenceBands, kItemLowerBand);
        pair(c.model.linear.slopeConfidenceLines, n.model.linear.slopeConfidenceLines, kItemLowerSlope);
      }
    } else {
      /* Another curve: the item is made anew for the new model. */
      drop.push_back(kItemFittedCurve);
      add.push_back(kItemFittedCurve);
    }
  }
  const bool refit = RegressionRefitNeeded(c, n, r);
  if (leaving) {
    for (SInt32 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID display = DisplayOf(rep, i);
      if (display == 0) continue;
      for (SInt16 t = kItemSummary; t <= kItemUpperSlope; ++t) {
        if (t == kItemCoefficients || t == kItemInModel || t == kItemNotInModel || !requested(t)) continue;
        SyncADItems(display, UInt16(t), 1, kADViewDisplays);
        if (CountADItems(display, kADViewDisplays, UInt16(t)) == 0 &&
            std::find(add.begin(), add.end(), t) == add.end())
          add.push_back(t);
      }
    }
  }
  if (!refit) {
    if (r.changes[kChangeLevel] || r.changes[kChangeExcludedRows])
      for (SInt32 i = 0; i < RepOf(rep)->resultCount; ++i)
        if (ResultOf(rep, i) != 0) SyncResultForNewPars(ResultOf(rep, i), rep, reinterpret_cast<uintptr_t>(&r));
    if (!add.empty()) OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
    if (r.changes[kChangeExcludedRows] || !add.empty()) {
      m.recalculate = 1;
      RepOf(rep)->status = kAnalysisNoResults;
    }
  } else {
    TossAllResults(rep);
    m.recalculate = 1;
  }
  bool changed = false;
  for (int i = kChangeFamily; i <= kChangeIntercept; ++i) changed = changed || r.changes[i] != 0;
  if (changed) {
    m.changeData = CopyOf(&r, sizeof r);
    m.updateOutputs = m.changeData != nullptr ? 1 : 0;
  }
  SetReplyTypeList(&m.addTypes, &m.addCount, add);
  SetReplyTypeList(&m.dropTypes, &m.dropCount, drop);
  return kOMDone;
}

OMStatus RegressionNewVariablesReaction(Handle rep, ChangeKindMessage& m) {
  VarUsage accepted = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.addCount = 0;
  m.addTypes = nullptr;
  VarUsage u = RepOf(rep)->usage;
  auto changedRole = [&](SInt16 role) { return GetNewUsageCount(u, accepted, replace, role) != CountUsage(u, role); };
  const bool independents = changedRole(kRoleIndependent) || changedRole(kRoleForced);
  const bool dependent = changedRole(kRoleDependent);
  Handle settings = RepOf(rep)->parameters;
  const SInt32 type = settings != nullptr ? SettingsOf(settings)->modelType : kSimpleLinear;
  if (independents || dependent) {
    const RegrVariableChangeFlags flags{UInt8(independents), UInt8(dependent),
                                        UInt8(type == kSimpleLinear || type == kPolynomial)};
    m.changeData = CopyOf(&flags, sizeof flags);
    m.updateOutputs = m.changeData != nullptr ? 1 : 0;
  }
  if (settings == nullptr) return kOMDone;
  const RegressionSettings s = *SettingsOf(settings);
  if (!(s.saveResiduals || s.savePredicted || s.savePredictedForMissing)) return kOMDone;
  if (!changedRole(kRoleRegrSplit) && !dependent) return kOMDone;
  VarUsage v = CopyVarUsage(u);
  if (v == nullptr && u != nullptr) return kOMDone;
  if (AcceptVariables(accepted, &v, replace) != noErr) {
    DisposeVarUsage(&v);
    return kOMDone;
  }
  const bool okU = SavedColumnsPossible(u), okV = SavedColumnsPossible(v);
  const ObjectID display = FirstDisplay(rep);
  if (okU && okV) {
    if (dependent) {
      const ObjectID x = CountUsage(u, kRoleDependent) == 0 ? FindNthUsageID(kRoleDependent, 1, accepted) : 0;
      AttachSavedColumns(rep, display, x);
    }
  } else if (!okU && okV) {
    const ObjectID y = FindNthUsageID(kRoleDependent, 1, v);
    SettingsOf(RepOf(rep)->parameters)->savedColumnsDataSet = y != 0 ? ReturnVariablesDataSet(y) : 0;
    std::vector<SInt16> add;
    for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t)
      if (SaveFlagOf(s, t) && !Requested(rep, t)) add.push_back(t);
    SetReplyTypeList(&m.addTypes, &m.addCount, add);
  } else if (okU && !okV) {
    SavedColumnsHint();
    bool disposed = false;
    for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t) {
      if (!Requested(rep, t) || display == 0) continue;
      DisposeOneADType(display, UInt16(t), kADCalculatedVariables);
      disposed = true;
    }
    if (disposed) SettingsOf(RepOf(rep)->parameters)->savedColumnsDataSet = 0;
  }
  DisposeVarUsage(&v);
  return kOMDone;
}

OMStatus RegressionVariablesDroppedReaction(Handle rep, ChangeKindMessage&) {
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr) return kOMDone;
  const RegressionSettings s = *SettingsOf(settings);
  if (s.saveResiduals || s.savePredicted || s.savePredictedForMissing) AttachSavedColumns(rep, FirstDisplay(rep), 0);
  return kOMDone;
}

void AttachSavedColumns(Handle rep, ObjectID display, ObjectID variable) {
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr || display == 0) return;
  ObjectID dataSet = SettingsOf(settings)->savedColumnsDataSet;
  Str255 detached;
  GetIndString(detached, kSplitWordsList, kDetachedItem);
  std::string name;
  if (variable != 0) {
    dataSet = ReturnVariablesDataSet(variable);
    Str255 v;
    OMGetNameString(variable, v);
    name.assign(reinterpret_cast<const char*>(v + 1), v[0]);
  } else {
    name.assign(reinterpret_cast<const char*>(detached + 1), detached[0]);
  }
  for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t) {
    const ObjectID column = ReturnADItemID(display, UInt16(t), 1, kADCalculatedVariables);
    if (column == 0) continue;
    if (variable == 0 && SettingsOf(settings)->savedColumnsDataSet != 0)
      DSRemoveOneVariable(SettingsOf(settings)->savedColumnsDataSet, column, 0);
    Str255 prefix, full;
    GetIndString(prefix, kSavedColumnPrefixes, SInt16(t - kItemSavedResiduals + 2));
    const std::string text = std::string(reinterpret_cast<const char*>(prefix + 1), prefix[0]) + name;
    full[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(full + 1, text.data(), full[0]);
    OMSetNameString(column, full);
    if (variable != 0 && dataSet != 0) {
      MakeVarNameUnique(dataSet, column, false);
      SetCalcVarWidth(column, dataSet);
      TackOneVariableOntoDataSet(dataSet, column);
    }
  }
  SettingsOf(settings)->savedColumnsDataSet = variable != 0 ? dataSet : 0;
}

/* The result's side: limits at the new level from the same fit, or the
   residual pass marked to run again. */
void AdjustRegrResults(Handle results, const RegrParameterChanges& r) {
  if (results == nullptr || ResultsOf(results)->steps == nullptr) return;
  RegrResults& h = *ResultsOf(results);
  if (r.changes[kChangeLevel]) {
    RegrStep& step = StepsOf(h.steps)[0];
    const SInt32 df = step.anova[kAnovaResidual].degreesOfFreedom;
    const double t = ReturnT(1 - r.confidencePercent / 100, df);
    for (SInt16 k = r.changes[kChangeNewIntercept] ? 0 : 1; step.coefficients != nullptr && k <= h.termCount; ++k) {
      RegrCoef& e = CoefsOf(step.coefficients)[k];
      if (e.kind != kCoefIn || !(e.standardError > 0)) continue;
      e.lower = e.coefficient - e.standardError * t;
      e.upper = e.coefficient + e.standardError * t;
      if (e.limitState == kLimitsNoLevel) e.limitState = kLimitsPresent;
    }
  }
  if (r.changes[kChangeExcludedRows]) {
    h.status = kAnalysisNoResults;
    RegrStep& last = StepsOf(h.steps)[h.lastStep];
    DisposeAndClear(&last.residuals);
    DisposeAndClear(&last.predicted);
    DisposeAndClear(&last.predictedMissing);
  }
}

}  // namespace regress
