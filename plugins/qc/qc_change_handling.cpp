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
#include <functional>
#include <vector>

#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "plugins/qc/qc_classes.h"
#include "variable_usage.h"

namespace qc {

namespace {

constexpr UInt32 kRemovalAppearance = 4;

// NaN counts as equal to NaN, so a setting that is NaN before and after is no change. Differ(NaN,
// NaN) is false, Differ(NaN, 3) and Differ(2, 3) are true. A plain a != b would report a change on
// every comparison of two NaNs.
bool Differ(double a, double b) { return a != b && !(a != a && b != b); }

/* The UsageChangeNote byte of a limit variable of chart c. */
SInt16 LimitNoteByte(ChartFamily family, SInt16 chart) {
  // Charts count from 1 and follow the role bytes MarkRole sets. Attribute charts use bytes 0 to 5
  // for roles, so charts 1 and 2 land on 6 and 7; the other families use 0 to 4, so charts 1 to 3
  // land on 5 to 7. Either way byte 7 is the last of the 8-byte note in HandleVariableChanges.
  return SInt16((IsAttributeChart(family) ? 5 : 4) + chart);
}

/* Sets the note bytes of a used variable's role. */
void MarkRole(ChartFamily family, SInt16 role, UInt8* note) {
  // Attribute charts have a sample size role at byte 1, which pushes the nominal and split bytes
  // one place up compared with the other families.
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

// Runs step on each nonzero result. The count is read once, but the result array is fetched again
// through the handle on every pass, and the walk ends as soon as the rep is no longer valid or
// belongs to another analysis.
void ForEachResult(Handle rep, ObjectID analysis, const std::function<void(ObjectID)>& step) {
  const SInt16 results = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < results; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result != 0) step(result);
    /* A step may move the rep's block. */
    if (!ValidRep(rep) || RepOf(rep)->analysis != analysis) return;
  }
}

// Lines count from 0 here: 0 centre, 1 upper, 2 lower. The line number FindLimitVariable reports
// in HandleVariableChanges counts from 1, so the two must not be mixed.
const LimitSource& SourceAt(const ChartLimitSpec& spec, int line) {
  return line == 0 ? spec.centre : line == 1 ? spec.upper : spec.lower;
}

/* The limit variables a record names, charts 1..chartCount. */
std::vector<ObjectID> LimitVariables(const QCCommonSettings& s) {
  std::vector<ObjectID> out;
  // The clamp keeps the loop inside limitSpecs whatever count the settings record holds.
  const SInt16 charts = std::clamp<SInt16>(s.chartCount, 0, kMaxCharts);
  for (SInt16 c = 0; c < charts; ++c)
    for (int line = 0; line < 3; ++line) {
      const LimitSource& src = SourceAt(s.limitSpecs[c], line);
      // A source's variable counts only while its kind uses one, so an id left behind under
      // another kind creates no dependency. A variable named by both the upper and the lower line
      // is listed once, and so is tied or untied once.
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
  // Both lists are copied out before the first dependency call, because before and after refer
  // into handle blocks that could move during such calls.
  const std::vector<ObjectID> old = LimitVariables(before), now = LimitVariables(after);
  auto used = [&](ObjectID v) { return RepOf(rep)->usage != nullptr && LocateVarInUsage(v, RepOf(rep)->usage) > 0; };
  // With old sources A and B and new sources B and C, A loses its dependency, C gains one and B is
  // left alone. A variable that is also in the usage is skipped in both loops, since the analysis
  // depends on it for its role as well.
  for (ObjectID v : old)
    if (std::find(now.begin(), now.end(), v) == now.end() && !used(v)) OMRemoveDependency(v, analysis);
  for (ObjectID v : now)
    if (std::find(old.begin(), old.end(), v) == old.end() && !used(v)) OMMakeDependent(v, analysis);
}

bool TestParametersDiffer(const SpecialCauseTests& a, const SpecialCauseTests& b, int tests) {
  for (int t = 1; t <= tests; ++t) {
    // Parameters of a test that is off in the new settings cannot alter the results, so they are
    // ignored. The caller gets here only when the test bits are equal, so the test was on before
    // too.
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

// Copies a record from the caller's stack into a block of its own that can outlive the call.
// Returns null when no memory is left.
Ptr NewRecordCopy(const UInt8* bytes, SInt16 length) {
  Ptr p = NiceNewPtr(length);
  if (p != nullptr) std::memcpy(p, bytes, size_t(length));
  return p;
}

/* Kind 2: one byte per role of the family, set when the number of
   variables of that role changes with the accepted usage. */
void CountRoleChanges(ChartFamily family, Handle rep, VarUsage accepted, UInt8 replace, UInt8* record, bool* changed) {
  // The order of these roles is the byte order of the kind 2 record, so reordering an array
  // changes what the readers see.
  const SInt16 attributeRoles[] = {kRoleContinuous, kRoleSampleSize, kRoleNominal, kRoleSplit};
  const SInt16 variableRoles[] = {kRoleContinuous, kRoleNominal, kRoleSplit};
  const bool attribute = IsAttributeChart(family);
  const SInt16* roles = attribute ? attributeRoles : variableRoles;
  *changed = false;
  for (SInt16 i = 0; i < (attribute ? 4 : 3); ++i) {
    // Only the number of variables matters. Replacing one split variable by another gives 1 before
    // and 1 after, so the byte stays 0; adding a second gives 2 against 1 and sets it. The rep
    // must still hold its old usage at this point.
    const SInt16 after = GetNewUsageCount(RepOf(rep)->usage, accepted, replace, roles[i]);
    record[i] = after != CountUsage(RepOf(rep)->usage, roles[i]) ? 1 : 0;
    *changed = *changed || record[i];
  }
}

OMStatus NewVariables(ChartFamily family, Handle rep, ChangeKindMessage& m) {
  VarUsage accepted = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  AnalysisSyncVarDependencies(rep, accepted, replace);
  UInt8 record[4] = {};
  bool changed = false;
  CountRoleChanges(family, rep, accepted, replace, record, &changed);
  m.changeData = changed ? NewRecordCopy(record, IsAttributeChart(family) ? 4 : 3) : nullptr;
  // Without a record, because no count changed or memory ran out, the outputs are not asked to
  // update, but the results are still thrown away and calculated again.
  m.updateOutputs = m.changeData != nullptr ? 1 : 0;
  m.recalculate = 1;
  TossAllResults(rep);
  return kOMDone;
}

// Answers kind 3: compares the applied settings with the new ones, moves the dependencies, fills
// the reply and resets the results as far as the differences require.
void ResyncChartSettings(ChartFamily family, Handle rep, Handle settings, ChangeKindMessage& m) {
  // The whole reply is cleared first, so the early return below leaves a complete answer that asks
  // for nothing.
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  Handle old = RepOf(rep)->parameters;
  const Size size = Size(ChartSettingsSize(family));
  // CompareChartSettings casts both blocks to the family's full record, so a shorter block must be
  // turned away here.
  if (old == nullptr || settings == nullptr || GetHandleSize(old) < size || GetHandleSize(settings) < size) return;
  const SettingsResync r = CompareChartSettings(family, *old, *settings);
  // This needs the rep to hold the old settings still, as the old limit sources are read from
  // there.
  RetieLimitVariables(rep, *CommonOf(RepOf(rep)->parameters), *CommonOf(settings));
  m.updateOutputs = r.updateOutputs;
  m.recalculate = r.recalculate;
  SetReplyTypeList(&m.addTypes, &m.addCount, r.request, r.requestCount);
  SetReplyTypeList(&m.dropTypes, &m.dropCount, r.withdraw, r.withdrawCount);
  // Throwing everything away makes the part flags pointless, so they are sent to the results only
  // when a recalculation can keep some parts.
  if (r.toss) {
    TossAllResults(rep);
  } else if (r.recalculate) {
    RepOf(rep)->status = kAnalysisNoResults;
    const ObjectID analysis = RepOf(rep)->analysis;
    const UInt8* flags = r.resync;
    // The flags travel as an address into the local r, so they are valid only during these calls.
    ForEachResult(rep, analysis, [&](ObjectID result) {
      SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(flags));
    });
  }
  // The record is cut to the family's length; bytes past it belong to other families.
  if (r.updateOutputs) m.changeData = NewRecordCopy(r.record, InfoOf(family).settingsRecordBytes);
}

}  // namespace

namespace {

/* What the comparisons find, before it becomes the answer's flags. */
struct ResyncWork {
  // Zeroed at the start, so record bytes and flags that no comparison for the family touches read
  // as unchanged.
  SettingsResync r{};
  bool testsFlag = false;
  bool cusumFlag = false;
  bool chartFlag[kMaxCharts] = {};
  UInt8 capability = 0;
  void Outputs() { r.updateOutputs = 1; }
  // Calculating again implies refilling the outputs, so an answer that asks for a recalculation
  // also asks for a change record.
  void Again() { r.updateOutputs = r.recalculate = 1; }
};

/* Record bytes 11 to 15; `tests` is the number of tests the family has. */
void CompareTestSettings(const SpecialCauseTests& a, const SpecialCauseTests& b, int tests, ResyncWork& w) {
  UInt8* rec = w.r.record;
  // Set when the mode changes, or when the tests go from none to some or back. Going from one set
  // of tests to another in the same mode sets only byte 12.
  rec[11] = a.testMode != b.testMode || (a.testBits == 0) != (b.testBits == 0);
  rec[12] = a.testBits != b.testBits;
  rec[13] = a.showTestDefinitions != b.showTestDefinitions;
  rec[14] = a.labelFailures != b.labelFailures;
  // Parameters are compared only when mode and bits are the same and the mode is custom; otherwise
  // bytes 11 or 12 already report the change, or the custom values do not apply.
  rec[15] = !rec[11] && !rec[12] && b.testMode == kTestsCustom && TestParametersDiffer(a, b, tests);
  if (rec[11] || rec[12] || rec[14] || rec[15]) {
    w.testsFlag = true;
    w.Outputs();
  }
  // Byte 14, the labelling of failures, is left out here: it refills the outputs without a new
  // calculation.
  if (rec[11] || rec[12] || rec[15]) w.Again();
}

/* The tests, then record bytes 0 to 10: the limit method and parameter,
   the sigma zones and every chart's limit sources. */
void CompareLimitSettings(ChartFamily family, const QCCommonSettings& a, const QCCommonSettings& b, ResyncWork& w) {
  UInt8* rec = w.r.record;
  CompareTestSettings(a.tests, b.tests, IsAttributeChart(family) ? 4 : 8, w);
  if (a.limitMethod != b.limitMethod || Differ(a.limitParameter, b.limitParameter)) {
    rec[0] = 1;
    // The limit method and its parameter bear on all charts, so no part of the results is kept. A
    // changed limit source, below, resets only its own chart.
    w.r.toss = true;
    w.Again();
  }
  if (a.showSigmaZones != b.showSigmaZones) {
    rec[1] = 1;
    w.Outputs();
  }
  for (SInt16 k = 1; k <= InfoOf(family).chartCount; ++k) {
    for (int line = 0; line < 3; ++line) {
      if (LimitSourcesDiffer(SourceAt(a.limitSpecs[k - 1], line), SourceAt(b.limitSpecs[k - 1], line))) {
        // Three bytes per chart, in the order centre, upper, lower: chart 1 fills 2 to 4, chart 2
        // fills 5 to 7 and chart 3 fills 8 to 10. For the upper line of chart 2 this is 3 * 2 - 1
        // + 1 = 6.
        rec[3 * k - 1 + line] = 1;
        w.chartFlag[k - 1] = true;
      }
    }
    if (w.chartFlag[k - 1]) w.Again();
  }
}

/* Record bytes 17 to 26. Marking and labelling signals only change what
   is shown. */
void CompareCusumSettings(const CusumSettings& a, const CusumSettings& b, ResyncWork& w) {
  // The position in this array is the record byte less 17, and the two constants below index it,
  // so entries must not be moved or inserted.
  const bool differ[10] = {Differ(a.shift, b.shift),
                           Differ(a.decisionInterval, b.decisionInterval),
                           Differ(a.target, b.target),
                           Differ(a.startValue, b.startValue),
                           a.useTarget != b.useTarget,
                           a.restartAfterSignal != b.restartAfterSignal,
                           a.fastInitialResponse != b.fastInitialResponse,
                           a.markSignals != b.markSignals,
                           a.lowerBelowZero != b.lowerBelowZero,
                           a.labelSignals != b.labelSignals};
  constexpr int kMarkSignals = 7, kLabelSignals = 9;
  for (int i = 0; i < 10; ++i) {
    w.r.record[17 + i] = differ[i];
    if (!differ[i]) continue;
    w.cusumFlag = true;
    w.Outputs();
    if (i != kMarkSignals && i != kLabelSignals) w.Again();
  }
}

/* Record bytes 27 to 32: whether the capability is computed again, what
   switched, and whether its table was and is shown. */
void CompareCapabilitySettings(const CapabilitySettings& a, const CapabilitySettings& b, ResyncWork& w) {
  UInt8* rec = w.r.record;
  rec[31] = a.showIndices || a.showPercentages;
  rec[32] = b.showIndices || b.showPercentages;
  rec[28] = a.showIndices != b.showIndices;
  rec[29] = a.showPercentages != b.showPercentages;
  if (rec[28] || rec[29]) {
    w.Outputs();
    // Switching the percentages on needs a calculation; switching them off, or switching the
    // indices either way, only refills the outputs.
    rec[27] = rec[29] && b.showPercentages;
  }
  if (!rec[27]) {
    auto specDiffers = [](UInt8 useA, UInt8 useB, double va, double vb) {
      // A value matters only while its specification is in use in the new settings. A target
      // edited from 5 to 6 while unused before and after is no difference.
      return useA != useB || (useB && Differ(va, vb));
    };
    rec[30] = specDiffers(a.useSpecTarget, b.useSpecTarget, a.specTarget, b.specTarget) ||
              specDiffers(a.useUpperSpec, b.useUpperSpec, a.upperSpec, b.upperSpec) ||
              specDiffers(a.useLowerSpec, b.useLowerSpec, a.lowerSpec, b.lowerSpec);
    // Byte 30 tells that the specifications caused the recalculation. It stays 0 when the
    // percentages already caused it, as the comparison is then skipped.
    rec[27] = rec[30];
  }
  if (rec[27]) w.Again();
  w.capability = rec[27];
}

}  // namespace

// Both pointers must lead to complete settings records of the given family, since they are cast to
// its type. Nothing is changed here: the answer is returned by value for the caller to act on.
SettingsResync CompareChartSettings(ChartFamily family, const void* oldSettings, const void* newSettings) {
  ResyncWork w;
  UInt8* rec = w.r.record;
  const auto& a = *static_cast<const QCCommonSettings*>(oldSettings);
  const auto& b = *static_cast<const QCCommonSettings*>(newSettings);
  const bool attribute = IsAttributeChart(family);
  const FamilyInfo& f = InfoOf(family);

  /* What the estimate of sigma or the centre rests on: all results go. */
  if (attribute) {
    const auto& x = static_cast<const QCAttributeChartSettings*>(oldSettings)->attribute;
    const auto& y = static_cast<const QCAttributeChartSettings*>(newSettings)->attribute;
    rec[16] = x.useStandardCentre != y.useStandardCentre || Differ(x.standardCentre, y.standardCentre);
  } else {
    const auto& x = static_cast<const QCSubgroupChartSettings*>(oldSettings)->variable;
    const auto& y = static_cast<const QCSubgroupChartSettings*>(newSettings)->variable;
    rec[16] = x.sigmaMethod != y.sigmaMethod || Differ(x.specifiedSigma, y.specifiedSigma);
    if (family == kChartIndividual && static_cast<const QCIndividualChartSettings*>(oldSettings)->movingRangeSpan !=
                                          static_cast<const QCIndividualChartSettings*>(newSettings)->movingRangeSpan)
      rec[16] = rec[33] = 1;
  }
  if (rec[16]) {
    w.r.toss = true;
    w.Again();
  }

  CompareLimitSettings(family, a, b, w);
  if (!attribute) {
    const auto& x = static_cast<const QCSubgroupChartSettings*>(oldSettings)->variable;
    const auto& y = static_cast<const QCSubgroupChartSettings*>(newSettings)->variable;
    CompareCusumSettings(x.cusumSettings, y.cusumSettings, w);
    CompareCapabilitySettings(x.capabilitySettings, y.capabilitySettings, w);
  }

  /* Displays that come or go. */
  SettingsResync& r = w.r;
  // The capability display serves both indices and percentages, so it is requested when the first
  // of them comes on and withdrawn when the last goes off. Switching from one to the other keeps
  // it.
  if (!attribute && rec[31] != rec[32]) {
    if (rec[32])
      r.request[r.requestCount++] = f.capabilityType;
    else
      r.withdraw[r.withdrawCount++] = f.capabilityType;
  }
  if (rec[13]) {
    // Byte 13 says the old and new values differ, so an old value of 0 means the definitions are
    // now shown.
    if (a.tests.showTestDefinitions == 0)
      r.request[r.requestCount++] = f.testDefinitionsType;
    else
      r.withdraw[r.withdrawCount++] = f.testDefinitionsType;
  }

  /* The parts of the results a reset touches, in each family's order. */
  UInt8* flags = r.resync;
  // The flag order differs per family and is read by position. Attribute charts put the tests
  // last, while the others put them straight after chart 1.
  if (attribute) {
    flags[0] = w.chartFlag[0];
    flags[1] = w.chartFlag[1];
    flags[2] = w.testsFlag;
  } else if (family == kChartIndividual) {
    flags[0] = w.chartFlag[0];
    flags[1] = w.testsFlag;
    flags[2] = w.chartFlag[1];
    flags[3] = w.cusumFlag;
    flags[4] = w.capability;
  } else {
    flags[0] = w.chartFlag[0];
    flags[1] = w.testsFlag;
    flags[2] = w.chartFlag[1];
    flags[3] = w.chartFlag[2];
    flags[4] = w.cusumFlag;
    flags[5] = w.capability;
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
      // A resynchronise carries no settings to compare, so it sends no record and drops all
      // results.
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
  // The number of whole notes the block can hold after its header. The count stored in the block
  // is capped by it, and a block shorter than the header gives 0, so the loop never reads past the
  // end.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*enquirer)[1], UInt32(std::max<Size>(room, 0)));
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote n;
    // The note is copied out on each pass because later calls in the loop may move the enquirer's
    // block.
    std::memcpy(&n, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof n);
    const UInt32 kind = UInt32(n.kind);
    if (OMIsMemberOf(n.object, kTInclusionVariableClass)) {
      // For the inclusion variable only two kinds count: an other edit leads to a recalculation
      // below, and a plain edit only refills the outputs. It is never looked up in the usage.
      if (kind == kChangeOtherEdit) greatest = std::max<UInt32>(greatest, kChangeOtherEdit);
      if (kind == kChangeEdit) refill = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(n.object, RepOf(rep)->usage);
    SInt16 chart = 0, line = 0;
    // The usage comes first: a variable that also feeds a limit is handled by its role, and chart
    // stays 0. A variable found in neither place is skipped before it can raise the greatest
    // change.
    if (index < 1) {
      const QCCommonSettings* s = CommonOf(RepOf(rep)->parameters);
      if (s != nullptr) FindLimitVariable(n.object, *s, &chart, &line);
      if (chart == 0) continue;
    }
    greatest = ReturnGreatestChange(greatest, kind);
    if (kind == kChangeDisposed) {
      if (chart != 0) {
        // The settings are about to be edited, so the analysis is announced as changing once,
        // before the first edit, however many limit variables were disposed.
        if (!announced) {
          OMImChanging(analysis, kChangeSavedOnly);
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
        // Disposed role variables are collected and removed in one go after the loop, so the usage
        // stays intact while later notes are looked up in it.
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
      // The note bytes gathered over all changes go out together, so each result is refilled once
      // per notice and not once per variable.
      UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(note), rep);
    });
  if (greatest == kChangeOtherEdit) {
    // An analysis that has not started calculating and is postponed keeps waiting; an edit does
    // not force it to run.
    if (!(RepOf(rep)->calculationState == 0 && RepOf(rep)->status == kAnalysisPostponed)) {
      TossAllResults(rep);
      CalculateAnalysis(analysis);
    }
  } else if (greatest == kChangeDisposed && removal != nullptr) {
    // Reached only with role variables to remove. A notice that disposes of nothing but limit
    // variables leaves removal null and ends with the refill.
    UInt32 acceptance = 0;
    VarUsage rejected = nullptr;
    UseTheseVariables(analysis, removal, 0, &rejected, &acceptance);
    if (rejected != nullptr) DisposeVarUsage(&rejected);
  }
  // The removal list is still owned here after UseTheseVariables, so it is freed on every path
  // that built one, including those where another kind of change was the greatest.
  if (removal != nullptr) DisposeVarUsage(&removal);
  return kOMDone;
}

}  // namespace qc
