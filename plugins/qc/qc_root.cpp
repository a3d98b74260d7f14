/*
** TQualityControl, the root of the control charts. It has no objects of
** its own; it writes and reads the common block, describes and resolves
** the variables the limit sources name, gives the status texts of the
** plug-in's common codes, adds the catalogue's output kind 401 and runs
** the limits dialog for the options dialogs.
**
** Only the first chartCount specs of a record are in use, and never more
** than the three the record holds: every walk over them is bounded by
** both, whatever a damaged record claims.
*/
#include <algorithm>

#include "om_flatten.h"
#include "om_messages.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_classes.h"
#include "string_store.h"

namespace qc {

namespace {

constexpr SInt16 kOutputKindNameItem = 1;
/* STR# 17007 items 5 to 7 describe a centre, upper and lower variable. */
constexpr SInt16 kFirstUseItem = 5;
constexpr UInt8 kUsedFlag = 1;

LimitSource& LimitSourceOf(ChartLimitSpec& spec, SInt16 line) {
  return line == 1 ? spec.centre : line == 2 ? spec.upper : spec.lower;
}

SInt16 SpecsInUse(const QCCommonSettings& s) { return std::clamp<SInt16>(s.chartCount, 0, kMaxCharts); }

OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return FlattenCommonSettings(rep, m.stream, m.header.target);
}

OMStatus UnflattenRoot(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  status = ValidRep(m.data) ? UnflattenCommonSettings(m.data, m.stream) : kAnalysisNotAnswered;
  if (status != kOMDone) DropUnreadLevel(m);
  return status;
}

OMStatus Describe(DescribeVariableUseMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) return status;
  return DescribeLimitVariableUse(m, m.header.data);
}

OMStatus Resolve(ResolveIdentifiersMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return ResolveLimitVariables(m.header.data);
}

}  // namespace

OMStatus CommonStatusText(StatusTextMessage& m) {
  m.extra = 0;
  if (m.status >= kAnalysisFirstFrameworkStatus && m.status <= kAnalysisLastFrameworkStatus) {
    GetNKAErrorString(m.status, m.text);
    return kOMDone;
  }
  if (m.status >= 500 && m.status <= 549) {
    GetIndString(m.text, kCommonStatusList, SInt16(m.status - 499));
    return kOMDone;
  }
  return kAnalysisNotAnswered;
}

namespace {

OMStatus OutputKind(OutputKindMessage& m) {
  m.outputID = 0;
  m.name[0] = 0;
  if (m.kind != 1) return kAnalysisNotAnswered;
  m.outputID = kQCOutputKind;
  GetIndString(m.name, kCatalogueNames, kOutputKindNameItem);
  return kOMDone;
}

OMStatus LimitsDialog(LimitsDialogMessage& m) {
  return RunLimitsDialog(m.chartCount, m.specs, m.chartNamesList, m.header.target);
}

}  // namespace

void FindLimitVariable(ObjectID variable, const QCCommonSettings& s, SInt16* chart, SInt16* line) {
  *chart = 0;
  *line = 0;
  if (variable == 0) return;
  for (SInt16 c = 0; c < SpecsInUse(s); ++c) {
    const LimitSource* sources[] = {&s.limitSpecs[c].centre, &s.limitSpecs[c].upper, &s.limitSpecs[c].lower};
    for (SInt16 i = 0; i < 3; ++i) {
      if (KindHasVariable(sources[i]->kind) && sources[i]->variable == variable) {
        *chart = SInt16(c + 1);
        *line = SInt16(i + 1);
        return;
      }
    }
  }
}

OMStatus DescribeLimitVariableUse(DescribeVariableUseMessage& m, Handle rep) {
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  const QCCommonSettings* s = CommonOf(RepOf(rep)->parameters);
  if (s == nullptr) return kAnalysisNotAnswered;
  SInt16 chart = 0, line = 0;
  FindLimitVariable(m.variable, *s, &chart, &line);
  if (chart == 0) return kAnalysisNotAnswered;
  m.flags |= kUsedFlag;
  m.stringIndex = SSNewStringFromRes(m.store, kLimitsTexts, SInt16(kFirstUseItem + line - 1));
  m.extra = 0;
  return kOMDone;
}

OMStatus ResolveLimitVariables(Handle rep) {
  if (!ValidRep(rep)) return kOMDone;
  QCCommonSettings* s = CommonOf(RepOf(rep)->parameters);
  if (s == nullptr) return kOMDone;
  for (SInt16 c = 0; c < SpecsInUse(*s); ++c) {
    for (SInt16 line = 1; line <= 3; ++line) {
      LimitSource& src = LimitSourceOf(s->limitSpecs[c], line);
      if (KindHasVariable(src.kind) && src.variable != 0) {
        const ObjectID object = SimpleResolution(src.variable);
        /* Resolution may move the handle's block. */
        s = CommonOf(RepOf(rep)->parameters);
        LimitSourceOf(s->limitSpecs[c], line).variable = object;
      }
    }
  }
  return kOMDone;
}

OMStatus TQualityControl(OMMessage* m) {
  OMStatus status = kOMDone;
  if (AnswerAsAbstractLevel(m->code, &status)) return status;
  switch (m->code) {
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenRoot(OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return Describe(OMArgs<DescribeVariableUseMessage>(m));
    case kOMResolveStoredIds: return Resolve(OMArgs<ResolveIdentifiersMessage>(m));
    case kQCTestsDialog:
    case kQCCusumDialog:
    case kQCCapabilityDialog: return kAnalysisNotAnswered;
    case kAnalysisStatusText: return CommonStatusText(OMArgs<StatusTextMessage>(m));
    case kAnalysisOutputKindCount: OMArgs<OutputKindCountMessage>(m).count = 1; return kOMDone;
    case kAnalysisOutputKind: return OutputKind(OMArgs<OutputKindMessage>(m));
    case kQCLimitsDialog: return LimitsDialog(OMArgs<LimitsDialogMessage>(m));
    default: return OMInheritMessage(m);
  }
}

}  // namespace qc
