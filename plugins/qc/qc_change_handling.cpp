/*
** How the chart analyses meet changes: the change notice of a transaction
** (25) for their used variables, the variables their limit sources name
** and the data set's inclusion variable; and the change kinds (1021) sent
** before new variables or new settings are applied. The answers decide
** whether the results are thrown away or reset in part, which outputs are
** refilled, which displays come or go and whether to calculate again.
**
** The change records are read by position by the results and displays:
** their byte orders are fixed per family (FamilyInfo gives the lengths).
** The analysis depends on its limit variables exactly while its applied
** settings name them: the dependencies follow the sources when new
** settings arrive (kind 3), never while a dialog edits a copy.
*/
#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "plugins/qc/qc_classes.h"
#include "variable_usage.h"

namespace qc {

namespace {

constexpr UInt32 kRemovalAppearance = 4;

bool Differ(double a, double b) { return a != b && !(a != a && b != b); }

/* The UsageChangeNote byte of a limit variable of chart c. */
SInt16 LimitNoteByte(ChartFamily family, SInt16 chart) {
  return SInt16((IsAttributeChart(family) ? 5 : 4) + chart);
}

/* Sets the note bytes of a used variable's role. */
void MarkRole(ChartFamily family, SInt16 role, UInt8* note) {
  const bool attribute = IsAttributeChart(family);
  switch (role) {
    case kRoleContinuous: note[0] = 1; break;
    case kRoleSampleSize:
      if (attribute) note[1] = 1;
      break;
    case kRoleNominal:
      note[attribute ? 2 : 1] = 1;
      note[attribute ? 3 : 2] = 1;
      break;
    case kRoleSplit:
      note[attribute ? 4 : 3] = 1;
      note[attribute ? 5 : 4] = 1;
      break;
    default: break;
  }
}

void ForEachResult(Handle rep, ObjectID analysis, const std::function<void(ObjectID)>& step) {
  const SInt16 results = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < results; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result != 0) step(result);
    /* A step may move the rep's block. */
    if (!ValidRep(rep) || RepOf(rep)->analysis != analysis) return;
  }
}

const LimitSource& SourceAt(const ChartLimitSpec& spec, int line) {
  return line == 0 ? spec.centre : line == 1 ? spec.upper : spec.lower;
}

/* The limit variables a record names, charts 1..chartCount. */
std::vector<ObjectID> LimitVariables(const QCCommonSettings& s) {
  std::vector<ObjectID> out;
  const SInt16 charts = std::clamp<SInt16>(s.chartCount, 0, kMaxCharts);
  for (SInt16 c = 0; c < charts; ++c)
    for (int line = 0; line < 3; ++line) {
      const LimitSource& src = SourceAt(s.limitSpecs[c], line);
      if (KindHasVariable(src.kind) && src.variable != 0 &&
          std::find(out.begin(), out.end(), src.variable) == out.end())
        out.push_back(src.variable);
    }
  return out;
}

/* The analysis's dependencies on limit variables, from the old sources
   to the new; a variable the usage holds keeps its dependency. */
void RetieLimitVariables(Handle rep, const QCCommonSettings& before, const QCCommonSettings& after) {
  const ObjectID analysis = RepOf(rep)->analysis;
  const std::vector<ObjectID> old = LimitVariables(before), now = LimitVariables(after);
  auto used = [&](ObjectID v) { return RepOf(rep)->usage != nullptr && LocateVarInUsage(v, RepOf(rep)->usage) > 0; };
  for (ObjectID v : old)
    if (std::find(now.begin(), now.end(), v) == now.end() && !used(v)) OMRemoveDependency(v, analysis);
  for (ObjectID v : now)
    if (std::find(old.begin(), old.end(), v) == old.end() && !used(v)) OMMakeDependent(v, analysis);
}

bool TestParametersDiffer(const SpecialCauseTests& a, const SpecialCauseTests& b, int tests) {
  for (int t = 1; t <= tests; ++t) {
    if (!TestIsOn(b.testBits, t)) continue;
    bool d = false;
    switch (t) {
      case 1: d = Differ(a.beyondSigma, b.beyondSigma); break;
      case 2: d = a.runLength != b.runLength; break;
      case 3: d = a.trendLength != b.trendLength; break;
      case 4: d = a.alternatingLength != b.alternatingLength; break;
      case 5:
        d = a.zoneACount != b.zoneACount || a.zoneAWindow != b.zoneAWindow || Differ(a.zoneASigma, b.zoneASigma);
        break;
      case 6:
        d = a.zoneBCount != b.zoneBCount || a.zoneBWindow != b.zoneBWindow || Differ(a.zoneBSigma, b.zoneBSigma);
        break;
      case 7:
        d = a.stratificationLength != b.stratificationLength ||
            Differ(a.stratificationSigma, b.stratificationSigma);
        break;
      case 8: d = a.mixtureLength != b.mixtureLength || Differ(a.mixtureSigma, b.mixtureSigma); break;
    }
    if (d) return true;
  }
  return false;
}

Handle NewTypeList(const SInt16* types, SInt16 count) {
  if (count == 0) return nullptr;
  Handle h = NiceNewHandle(Size(count) * 2);
  if (h != nullptr) std::memcpy(*h, types, size_t(count) * 2);
  return h;
}

Ptr NewRecordCopy(const UInt8* bytes, SInt16 length) {
  Ptr p = NiceNewPtr(length);
  if (p != nullptr) std::memcpy(p, bytes, size_t(length));
  return p;
}

OMStatus NewVariables(ChartFamily family, Handle rep, ChangeKindMessage& m) {
  VarUsage accepted = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  AnalysisSyncVarDependencies(rep, accepted, replace);
  const SInt16 attributeRoles[] = {kRoleContinuous, kRoleSampleSize, kRoleNominal, kRoleSplit};
  const SInt16 variableRoles[] = {kRoleContinuous, kRoleNominal, kRoleSplit};
  const bool attribute = IsAttributeChart(family);
  const SInt16* roles = attribute ? attributeRoles : variableRoles;
  const SInt16 count = attribute ? 4 : 3;
  UInt8 record[4] = {};
  bool any = false;
  for (SInt16 i = 0; i < count; ++i) {
    const SInt16 after = GetNewUsageCount(RepOf(rep)->usage, accepted, replace, roles[i]);
    record[i] = after != CountUsage(RepOf(rep)->usage, roles[i]) ? 1 : 0;
    any = any || record[i];
  }
  m.changeData = any ? NewRecordCopy(record, count) : nullptr;
  m.updateOutputs = any ? 1 : 0;
  m.recalculate = 1;
  TossAllResults(rep);
  return kOMDone;
}

void ResyncChartSettings(ChartFamily family, Handle rep, Handle settings, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  Handle old = RepOf(rep)->parameters;
  const Size size = Size(ChartSettingsSize(family));
  if (old == nullptr || settings == nullptr || GetHandleSize(old) < size || GetHandleSize(settings) < size) return;
  const SettingsResync r = CompareChartSettings(family, *old, *settings);
  RetieLimitVariables(rep, *CommonOf(RepOf(rep)->parameters), *CommonOf(settings));
  m.updateOutputs = r.updateOutputs;
  m.recalculate = r.recalculate;
  m.addTypes = NewTypeList(r.request, r.requestCount);
  m.addCount = m.addTypes == nullptr ? 0 : r.requestCount;
  m.dropTypes = NewTypeList(r.withdraw, r.withdrawCount);
  m.dropCount = m.dropTypes == nullptr ? 0 : r.withdrawCount;
  if (r.toss) {
    TossAllResults(rep);
  } else if (r.recalculate) {
    RepOf(rep)->status = kAnalysisNoResults;
    const ObjectID analysis = RepOf(rep)->analysis;
    const UInt8* flags = r.resync;
    ForEachResult(rep, analysis, [&](ObjectID result) {
      SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(flags));
    });
  }
  if (r.updateOutputs) m.changeData = NewRecordCopy(r.record, InfoOf(family).settingsRecordBytes);
}

}  // namespace

SettingsResync CompareChartSettings(ChartFamily family, const void* oldSettings, const void* newSettings) {
  SettingsResync r{};
  const auto& a = *static_cast<const QCCommonSettings*>(oldSettings);
  const auto& b = *static_cast<const QCCommonSettings*>(newSettings);
  const bool attribute = IsAttributeChart(family);
  const FamilyInfo& f = InfoOf(family);
  UInt8* rec = r.record;
  bool testsFlag = false, cusumFlag = false;
  bool chartFlag[kMaxCharts] = {};
  auto outputs = [&] { r.updateOutputs = 1; };
  auto again = [&] { r.updateOutputs = r.recalculate = 1; };

  /* 1. What the estimate of sigma or the centre rests on. */
  if (attribute) {
    const auto& x = static_cast<const QCAttributeChartSettings*>(oldSettings)->attribute;
    const auto& y = static_cast<const QCAttributeChartSettings*>(newSettings)->attribute;
    if (x.useStandardCentre != y.useStandardCentre || Differ(x.standardCentre, y.standardCentre)) {
      rec[16] = 1;
      r.toss = true;
      again();
    }
  } else {
    const auto& x = static_cast<const QCSubgroupChartSettings*>(oldSettings)->variable;
    const auto& y = static_cast<const QCSubgroupChartSettings*>(newSettings)->variable;
    if (x.sigmaMethod != y.sigmaMethod || Differ(x.specifiedSigma, y.specifiedSigma)) rec[16] = 1;
    if (family == kChartIndividual && static_cast<const QCIndividualChartSettings*>(oldSettings)->movingRangeSpan !=
                                          static_cast<const QCIndividualChartSettings*>(newSettings)->movingRangeSpan)
      rec[16] = rec[33] = 1;
    if (rec[16]) {
      r.toss = true;
      again();
    }
  }

  /* 2. Special-cause tests. */
  const SpecialCauseTests& ta = a.tests;
  const SpecialCauseTests& tb = b.tests;
  rec[11] = ta.testMode != tb.testMode || (ta.testBits == 0) != (tb.testBits == 0);
  rec[12] = ta.testBits != tb.testBits;
  rec[13] = ta.showTestDefinitions != tb.showTestDefinitions;
  rec[14] = ta.labelFailures != tb.labelFailures;
  rec[15] = !rec[11] && !rec[12] && tb.testMode == kTestsCustom && TestParametersDiffer(ta, tb, attribute ? 4 : 8);
  if (rec[11] || rec[12] || rec[14] || rec[15]) {
    testsFlag = true;
    outputs();
  }
  if (rec[11] || rec[12] || rec[15]) again();

  /* 3. Limits. */
  if (a.limitMethod != b.limitMethod || Differ(a.limitParameter, b.limitParameter)) {
    rec[0] = 1;
    r.toss = true;
    again();
  }
  if (a.showSigmaZones != b.showSigmaZones) {
    rec[1] = 1;
    outputs();
  }

  /* 4. Limit sources of each chart. */
  for (SInt16 k = 1; k <= f.chartCount; ++k) {
    const ChartLimitSpec& sa = a.limitSpecs[k - 1];
    const ChartLimitSpec& sb = b.limitSpecs[k - 1];
    for (int line = 0; line < 3; ++line) {
      if (LimitSourcesDiffer(SourceAt(sa, line), SourceAt(sb, line))) {
        rec[3 * k - 1 + line] = 1;
        chartFlag[k - 1] = true;
      }
    }
    if (chartFlag[k - 1]) again();
  }

  UInt8 capability = 0;
  if (!attribute) {
    const auto& x = static_cast<const QCSubgroupChartSettings*>(oldSettings)->variable;
    const auto& y = static_cast<const QCSubgroupChartSettings*>(newSettings)->variable;
    /* 5. Cusum. */
    const CusumSettings& ca = x.cusumSettings;
    const CusumSettings& cb = y.cusumSettings;
    const bool cusum[10] = {Differ(ca.shift, cb.shift),
                            Differ(ca.decisionInterval, cb.decisionInterval),
                            Differ(ca.target, cb.target),
                            Differ(ca.startValue, cb.startValue),
                            ca.useTarget != cb.useTarget,
                            ca.restartAfterSignal != cb.restartAfterSignal,
                            ca.fastInitialResponse != cb.fastInitialResponse,
                            ca.markSignals != cb.markSignals,
                            ca.lowerBelowZero != cb.lowerBelowZero,
                            ca.labelSignals != cb.labelSignals};
    for (int i = 0; i < 10; ++i) {
      rec[17 + i] = cusum[i];
      if (!cusum[i]) continue;
      cusumFlag = true;
      outputs();
      /* Marking and labelling signals only change what is shown. */
      if (i != 7 && i != 9) again();
    }
    /* 6. Capability. */
    const CapabilitySettings& pa = x.capabilitySettings;
    const CapabilitySettings& pb = y.capabilitySettings;
    rec[31] = pa.showIndices || pa.showPercentages;
    rec[32] = pb.showIndices || pb.showPercentages;
    rec[28] = pa.showIndices != pb.showIndices;
    rec[29] = pa.showPercentages != pb.showPercentages;
    if (rec[28] || rec[29]) {
      outputs();
      rec[27] = rec[29] && pb.showPercentages;
    }
    if (!rec[27]) {
      auto specDiffers = [](UInt8 useA, UInt8 useB, double va, double vb) {
        return useA != useB || (useB && Differ(va, vb));
      };
      rec[30] = specDiffers(pa.useSpecTarget, pb.useSpecTarget, pa.specTarget, pb.specTarget) ||
                specDiffers(pa.useUpperSpec, pb.useUpperSpec, pa.upperSpec, pb.upperSpec) ||
                specDiffers(pa.useLowerSpec, pb.useLowerSpec, pa.lowerSpec, pb.lowerSpec);
      rec[27] = rec[30];
    }
    if (rec[27]) again();
    capability = rec[27];
  }

  /* 7. Displays that come or go. */
  if (!attribute && rec[31] != rec[32]) {
    if (rec[32])
      r.request[r.requestCount++] = f.capabilityType;
    else
      r.withdraw[r.withdrawCount++] = f.capabilityType;
  }
  if (rec[13]) {
    if (ta.showTestDefinitions == 0)
      r.request[r.requestCount++] = f.testDefinitionsType;
    else
      r.withdraw[r.withdrawCount++] = f.testDefinitionsType;
  }

  /* The parts of the results a reset touches. */
  UInt8* flags = r.resync;
  if (attribute) {
    flags[0] = chartFlag[0];
    flags[1] = chartFlag[1];
    flags[2] = testsFlag;
  } else if (family == kChartIndividual) {
    flags[0] = chartFlag[0];
    flags[1] = testsFlag;
    flags[2] = chartFlag[1];
    flags[3] = cusumFlag;
    flags[4] = capability;
  } else {
    flags[0] = chartFlag[0];
    flags[1] = testsFlag;
    flags[2] = chartFlag[1];
    flags[3] = chartFlag[2];
    flags[4] = cusumFlag;
    flags[5] = capability;
  }
  return r;
}

OMStatus ChartChangeNotice(ChartFamily family, Handle rep, ChangeKindMessage& m) {
  m.rep = rep;
  switch (m.kind) {
    case kUpdateNewVariables:
    case kUpdateResynchronise:
      m.addCount = m.dropCount = 0;
      m.addTypes = m.dropTypes = nullptr;
      if (m.kind == kUpdateNewVariables) return NewVariables(family, rep, m);
      m.changeData = nullptr;
      m.updateOutputs = m.recalculate = 1;
      TossAllResults(rep);
      return kOMDone;
    case kUpdateNewParameters:
      ResyncChartSettings(family, rep, m.argument == nullptr ? nullptr : m.argument->value, m);
      return kOMDone;
    default: return kAnalysisNotAnswered;
  }
}

OMStatus HandleVariableChanges(ChartFamily family, ObjectID analysis, Handle rep, Handle enquirer) {
  if (!ValidRep(rep) || enquirer == nullptr || !IsAChangeEnquirer(enquirer)) return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr) return kOMDone;
  UInt8 note[8] = {};
  VarUsage removal = nullptr;
  UInt32 greatest = 0;
  bool refill = false, announced = false;
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*enquirer)[1], UInt32(std::max<Size>(room, 0)));
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote n;
    std::memcpy(&n, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof n);
    const UInt32 kind = UInt32(n.kind);
    if (OMIsMemberOf(n.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) greatest = std::max<UInt32>(greatest, kChangeOtherEdit);
      if (kind == kChangeEdit) refill = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(n.object, RepOf(rep)->usage);
    SInt16 chart = 0, line = 0;
    if (index < 1) {
      const QCCommonSettings* s = CommonOf(RepOf(rep)->parameters);
      if (s != nullptr) FindLimitVariable(n.object, *s, &chart, &line);
      if (chart == 0) continue;
    }
    greatest = ReturnGreatestChange(greatest, kind);
    if (kind == kChangeDisposed) {
      if (chart != 0) {
        if (!announced) {
          OMImChanging(analysis, 0);
          announced = true;
        }
        QCCommonSettings* s = CommonOf(RepOf(rep)->parameters);
        LimitSource& src = line == 1   ? s->limitSpecs[chart - 1].centre
                           : line == 2 ? s->limitSpecs[chart - 1].upper
                                       : s->limitSpecs[chart - 1].lower;
        src.value = 0.0;
        refill = true;
        note[LimitNoteByte(family, chart)] = 1;
      } else {
        const VarUsageEntry e{n.object, kRoleRemoveDisposed, kRemovalAppearance, 0};
        InsertOneVariableIntoUsage(&e, &removal);
      }
    } else if (kind == kChangeEdit) {
      refill = true;
      if (chart != 0) {
        note[LimitNoteByte(family, chart)] = 1;
      } else {
        VarUsageEntry e{};
        if (GetUsageEntry(RepOf(rep)->usage, index, &e)) MarkRole(family, e.role, note);
      }
    }
  }
  if (refill)
    ForEachResult(rep, analysis, [&](ObjectID result) {
      UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(note), rep);
    });
  if (greatest == kChangeOtherEdit) {
    if (!(RepOf(rep)->calculationState == 0 && RepOf(rep)->status == kAnalysisPostponed)) {
      TossAllResults(rep);
      CalculateAnalysis(analysis);
    }
  } else if (greatest == kChangeDisposed && removal != nullptr) {
    UInt32 acceptance = 0;
    UseTheseVariables(analysis, removal, 0, nullptr, &acceptance);
  }
  if (removal != nullptr) DisposeVarUsage(&removal);
  return kOMDone;
}

}  // namespace qc
