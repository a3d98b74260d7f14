/*
** The analysis class of the analysis of variance: the user's choices (the
** variables in their roles, the design, the significance level, the means
** and plot options), the checks of variables offered to it, its readiness,
** its catalogue of thirteen outputs, and the stored form of its settings.
**
** The stored settings are one 54-byte block whose layout older documents
** also use (versions 1 and 2 differ only in what follows it); in a
** repeated-measures design saved as a document the block is followed by
** the clumps of the dependent compact, which the reader skips because the
** usage already names them. What the framework's analysis answers alike
** for every analysis goes to the shared skeleton.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_browser.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_classes.h"
#include "plugins/common/output_requests.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/analysis_rep.h"
#include "string_store.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

constexpr SInt16 kRoleFurtherDependent = 6;
constexpr SInt16 kMaxIndependents = 32;
constexpr SInt16 kMaxDepth = 32;
constexpr SInt16 kRoleCount = 4;
constexpr UInt32 kFirstOutputID = 9000, kOutputIDStep = 50;
constexpr SInt16 kOutputCount = 13;
constexpr SInt16 kHelpItems = 15;
constexpr UInt8 kFlagUsed = 1, kFlagNominal = 2, kFlagDependent = 4, kFlagClump = 8;
constexpr Size kStoredSettingsBytes = 54;
constexpr AnalysisStatus kAnalysisOtherFailure = 416;

/* The display type of output n (1-based), in catalogue order. */
constexpr SInt16 kOutputTypes[kOutputCount] = {8, 2, 10, 3, 4, 9, 11, 12, 13, 14, 15, 16, 17};
constexpr UInt8 kOutputDefault[kOutputCount] = {1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};

bool Repeated(Handle rep) {
  Handle s = RepOf(rep)->parameters;
  return s != nullptr && SettingsOf(s)->repeatedMeasures == 1;
}

ObjectID FirstDependent(VarUsage usage) { return FindNthUsageID(kRoleDependent, 1, usage); }

/* ---- Settings ---- */

void WriteStoredSettings(BlockWriter& w, const AnovaSettings& s) {
  w.U32(kSettingsVersion);
  w.I32(s.repeatedMeasures);
  w.I32(0);
  w.F64(s.alphaPercent);
  const UInt8 zeros[12] = {};
  w.Bytes(zeros, 3);
  w.U8(s.meansTopOrderOnly);
  w.I32(s.errorBarKind);
  w.U8(s.errorBarValueTyped);
  w.U8(0);
  w.F64(s.errorBarValue);
  w.I32(s.maxInteractionOrder);
  w.Bytes(zeros, 12);
}

AnovaSettings ReadStoredSettings(BlockReader& r, UInt32* version) {
  AnovaSettings s{};
  r.NeedElements(1, kStoredSettingsBytes);
  *version = r.U32();
  s.repeatedMeasures = r.I32();
  r.I32();
  s.alphaPercent = r.F64();
  UInt8 skip[12];
  r.Bytes(skip, 3);
  s.meansTopOrderOnly = r.U8();
  s.errorBarKind = r.I32();
  s.errorBarValueTyped = r.U8();
  r.U8();
  s.errorBarValue = r.F64();
  s.maxInteractionOrder = r.I32();
  r.Bytes(skip, 12);
  return s;
}

OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr) return kAnalysisBadRep;
  const AnovaSettings s = *SettingsOf(settings);
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    WriteStoredSettings(w, s);
    const ObjectID compact = FirstDependent(RepOf(rep)->usage);
    if (m.mode != 0 || s.repeatedMeasures != 1 || compact == 0) return;
    const SInt16 depth = GetVariablesDepth(compact);
    w.I16(depth);
    for (SInt16 d = 1; d <= depth; ++d) {
      UInt32 stored = 0;
      const ObjectID clump = GetClumpAtThisDepth(compact, d);
      if (clump != 0) FlattenObjectId(m.stream, m.header.target, clump, &stored);
      w.U32(stored);
    }
  });
}

/* Widens an older document's request block to the current display types. */
void WidenRequests(Handle rep) {
  DisplayRequestBlock& b = RepOf(rep)->requests;
  if (b.displayTypeCount >= kDisplayTypeCount) return;
  Handle counts = NiceNewHandleClear(Size(kDisplayTypeCount) * 4);
  if (counts == nullptr) return;
  if (b.requestCounts != nullptr) {
    const Size old = std::min<Size>(GetHandleSize(b.requestCounts), Size(kDisplayTypeCount) * 4);
    BlockMove(*b.requestCounts, *counts, old);
    DisposeHandle(b.requestCounts);
  }
  RepOf(rep)->requests.requestCounts = counts;
  RepOf(rep)->requests.displayTypeCount = kDisplayTypeCount;
}

void RenameRole(VarUsage usage, SInt16 from, SInt16 to) {
  for (SInt16 i = 1; usage != nullptr && i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(usage, i, &e) && e.role == from) {
      e.role = to;
      SetUsageEntry(usage, i, &e);
    }
  }
}

OMStatus Unflatten(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  DisposeAndClear(&RepOf(rep)->parameters);
  FailContext context;
  AnovaSettings s{};
  bool older = false;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    UInt32 version = 0;
    s = ReadStoredSettings(r, &version);
    if (version < kSettingsOldestVersion || version > kSettingsVersion) FailWithStatus(context, kAnalysisBadVersion);
    if (version != kSettingsVersion && m.mode == 0) {
      RepOf(rep)->status = kAnalysisNoResults;
      s.maxInteractionOrder = 0;
      older = true;
    }
    if (m.mode != 0 || s.repeatedMeasures != 1) return;
    if (version == kSettingsVersion) {
      const SInt16 depth = r.I16();
      r.NeedElements(depth, 4);
      for (SInt16 d = 0; d < depth; ++d) r.U32();
    } else {
      r.U32();
    }
  });
  Handle settings = status == kOMDone ? NiceNewHandleClear(sizeof(AnovaSettings)) : nullptr;
  if (status == kOMDone && settings == nullptr) status = memFullErr;
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  if (s.errorBarKind == 0) {
    s.errorBarValueTyped = 0;
    s.errorBarValue = 0.0;
  }
  *SettingsOf(settings) = s;
  RepOf(rep)->parameters = settings;
  RepOf(rep)->byLevelAccess = s.repeatedMeasures == 1 ? 1 : 0;
  if (older) {
    RepOf(rep)->status = kAnalysisToReestablish;
    WidenRequests(rep);
    if (s.repeatedMeasures != 0) RenameRole(RepOf(rep)->usage, kRoleNominal, kRoleIndependent);
  }
  return kOMDone;
}

/* ---- Variables ---- */

OMStatus CheckVariables(CheckVariablesMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  m.accepted = nullptr;
  m.copied = 0;
  m.acceptance = kAcceptNone;
  VarUsage usage = m.usage;
  if (usage == nullptr || UsageCount(usage) == 0) return kOMDone;
  const VarUsage current = RepOf(rep)->usage;
  const ObjectID analysis = m.header.target;
  const ObjectID document = OMGetObjectDocument(analysis);
  SInt16 accepted = 0, count = UsageCount(usage);
  if (OffersRemoval(usage)) {
    for (SInt16 i = 1; i <= count; ++i) {
      VarUsageEntry e{};
      GetUsageEntry(usage, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      SetUsageEntry(usage, i, &e);
      accepted += e.tag == kVarAccepted ? 1 : 0;
    }
    m.accepted = usage;
  } else {
    VarUsage copy = CopyVarUsage(usage);
    if (copy == nullptr) return kOMDone;
    const bool repeated = Repeated(rep);
    SInt16 dependents = SInt16(CountUsage(current, kRoleDependent)), factors = 0;
    bool reordered = false;
    for (SInt16 i = 1; i <= count; ++i) {
      VarUsageEntry e{};
      GetUsageEntry(copy, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      if (e.tag == kVarAccepted) {
        if (e.role < kRoleIndependent || e.role == 5 || e.role == 7 || e.role > kRoleSplit) {
          e.role = kRoleIndependent;
          reordered = true;
        } else if (e.role == kRoleFurtherDependent) {
          e.role = kRoleDependent;
          reordered = true;
        }
        const UInt32 appearance = GetVarAppearance(&e);
        if (repeated && ItsAClump(e.variable)) {
          e.tag = kVarCompactLevelsDiffer;
        } else if (e.role == kRoleSplit) {
          if (appearance != kAppearanceNominal) e.tag = kVarWrongAppearance;
        } else if (e.role == kRoleDependent && appearance != kAppearanceContinuous) {
          e.tag = kVarWrongAppearance;
        } else if (repeated && e.role == kRoleIndependent && appearance == kAppearanceContinuous) {
          e.tag = kVarWrongAppearance;
        } else if (repeated && e.role == kRoleDependent) {
          if (!ItsACompact(e.variable) || GetVariablesDepth(e.variable) > kMaxDepth) {
            e.tag = kVarCompactLevelsDiffer;
          } else if (++dependents >= 2) {
            e.tag = kVarToClone;
          }
        } else if (e.role == kRoleIndependent && ++factors > kMaxIndependents) {
          e.tag = kVarToClone;
        }
      }
      SetUsageEntry(copy, i, &e);
      accepted += e.tag == kVarAccepted ? 1 : 0;
    }
    if (reordered) SortUsage(copy);
    m.accepted = copy;
    m.copied = 1;
  }
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == count ? kAcceptAll : kAcceptSome;
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, current);
  return kOMDone;
}

AnalysisStatus Readiness(Handle rep) {
  const VarUsage usage = RepOf(rep)->usage;
  const SInt16 d = CountUsage(usage, kRoleDependent), f = CountUsage(usage, kRoleIndependent);
  const bool repeated = Repeated(rep);
  if (d == 0) return repeated ? kStatusNeedCompact : f == 0 ? kStatusNothingAssigned : kStatusNeedDependent;
  if (!repeated) return f == 0 ? kStatusNeedFactor : 0;
  const ObjectID compact = FirstDependent(usage);
  if (!ItsACompact(compact) || GetVariablesDepth(compact) < 1) return kStatusNotCompact;
  const SInt16 depth = GetVariablesDepth(compact);
  for (SInt16 k = 1; k <= depth; ++k) {
    const ObjectID clump = GetClumpAtThisDepth(compact, k);
    if (clump == 0) return kAnalysisOtherFailure;
    if (LocateVarInUsage(clump, usage) > 0) return kStatusClumpInUsage;
  }
  return 0;
}

OMStatus DescribeVariable(DescribeVariableUseMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  const VarUsage usage = RepOf(rep)->usage;
  if (Repeated(rep)) {
    const ObjectID compact = FirstDependent(usage);
    if (compact != 0 && m.variable == compact) {
      m.flags |= kFlagDependent;
      m.stringIndex = SSNewStringFromRes(m.store, kAnalysisRoleUseNamesList, kRoleDependent);
      m.extra = SSNewStringFromRes(m.store, kNameList, 1);
      return kOMDone;
    }
    for (SInt16 k = 1; compact != 0 && ItsACompact(compact) && k <= GetVariablesDepth(compact); ++k) {
      if (GetClumpAtThisDepth(compact, k) == m.variable) {
        m.flags |= kFlagClump;
        m.stringIndex = 0;
        m.extra = 0;
        return kOMDone;
      }
    }
  }
  const SInt16 index = usage == nullptr ? 0 : LocateVarInUsage(m.variable, usage);
  VarUsageEntry e{};
  if (index < 1 || !GetUsageEntry(usage, index, &e)) return kAnalysisNotAnswered;
  m.stringIndex = SSNewStringFromRes(m.store, kAnalysisRoleUseNamesList, e.role);
  m.extra = SSNewStringFromRes(m.store, kNameList, 1);
  m.flags |= GetVarAppearanceFromUsage(usage, index) == kAppearanceNominal ? kFlagNominal : kFlagUsed;
  return kOMDone;
}

/* The key character of a positive role: the first character of its item
   of the role keys list. */
UInt8 RoleKey(SInt16 role) {
  if (role < 1) return 0;
  Str255 text{};
  GetIndString(text, kAnalysisRoleKeysList, role);
  return text[0] > 0 ? text[1] : 0;
}

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) {
  struct Row {
    SInt16 item, role;
    UInt8 kind;
  };
  static constexpr Row kRows[kRoleCount] = {
      {3, kRoleIndependent, 0}, {4, kRoleDependent, 2}, {12, kRoleRemove, 3}, {8, kRoleSplit, 1}};
  m.count = 0;
  m.descriptions = nullptr;
  Handle h = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleDescription)));
  if (h == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kRoleCount; ++i) {
    RoleDescription d{};
    Str255 name{};
    GetIndString(name, kAnalysisRoleNamesList, kRows[i].item);
    /* The stored name is a Str31: longer names are clipped. */
    const UInt8 length = std::min<UInt8>(name[0], 31);
    d.name[0] = length;
    std::memcpy(d.name + 1, name + 1, length);
    d.role = kRows[i].role;
    d.keyLetter = RoleKey(kRows[i].role);
    d.shown = 1;
    d.kind = kRows[i].kind;
    reinterpret_cast<RoleDescription*>(*h)[i] = d;
  }
  m.count = kRoleCount;
  m.descriptions = h;
  return kOMDone;
}

OMStatus RoleKeys(RoleSummaryMessage& m) {
  static constexpr SInt16 kRoles[kRoleCount] = {kRoleDependent, kRoleIndependent, kRoleRemove, kRoleSplit};
  m.count = 0;
  m.entries = nullptr;
  m.answered = 1;
  Handle h = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleKeyEntry)));
  if (h == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kRoleCount; ++i)
    reinterpret_cast<RoleKeyEntry*>(*h)[i] = RoleKeyEntry{kRoles[i], RoleKey(kRoles[i]), 0};
  m.count = kRoleCount;
  m.entries = h;
  return kOMDone;
}

/* ---- Outputs and catalogue ---- */

/* Output n (1-based) of an id, 0 for none. */
SInt32 OutputOfID(UInt32 id) {
  const SInt32 k = (SInt32(id) - SInt32(kFirstOutputID)) / SInt32(kOutputIDStep);
  return k >= 1 && k <= kOutputCount ? k : 0;
}

OMStatus OutputsWanted(OutputsOfRequestMessage& m) {
  return AnswerOutputTypes(m, [](UInt32 id) {
    const SInt32 n = OutputOfID(id);
    return n > 0 ? kOutputTypes[n - 1] : SInt16(0);
  });
}

OMStatus HeadingCount(OutputItemCountMessage& m) {
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  m.count = 2;
  return kOMDone;
}

OMStatus Heading(OutputItemMessage& m) {
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  if (m.index == 1) {
    m.parentKey = 0;
    m.key = kAnalysisGroupID;
    GetIndString(m.name, kNameList, 1);
    m.selectable = 0;
  } else if (m.index == 2) {
    m.parentKey = kAnalysisGroupID;
    m.key = kComparisonGroupID;
    GetIndString(m.name, kOutputNamesList, kComparisonGroupNameItem);
    m.selectable = 0;
  }
  return kOMDone;
}

OMStatus OutputCount(OutputItemCountMessage& m) {
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  m.count = kOutputCount;
  return kOMDone;
}

OMStatus Output(OutputItemMessage& m) {
  if (m.outputID != kOutputOrdinary || m.index < 1 || m.index > kOutputCount) return kAnalysisNotAnswered;
  m.parentKey = m.index >= 7 ? kComparisonGroupID : kAnalysisGroupID;
  m.key = kFirstOutputID + kOutputIDStep * UInt32(m.index);
  GetIndString(m.name, kOutputNamesList, m.index);
  m.selectable = kOutputDefault[m.index - 1];
  return kOMDone;
}

OMStatus OutputHelp(OutputHelpMessage& m) {
  const SInt32 item = (SInt32(m.key) - SInt32(kFirstOutputID)) / SInt32(kOutputIDStep) + 1;
  if (item <= kHelpItems) {
    m.listID = kOutputHelpList;
    m.item = SInt16(item);
    return kOMDone;
  }
  m.listID = 0;
  return kAnalysisNotAnswered;
}

}  // namespace

Handle NewAnovaSettings() {
  Handle h = NiceNewHandleClear(sizeof(AnovaSettings));
  if (h != nullptr) {
    AnovaSettings* s = SettingsOf(h);
    s->repeatedMeasures = 0;
    s->alphaPercent = 5.0;
    s->meansTopOrderOnly = 1;
  }
  return h;
}

AnalysisStatus AnovaReadiness(Handle rep) { return Readiness(rep); }

OMStatus DispatchAnovaAnalysis(const AnalysisClassDesc& desc, OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMChangeNotice: return AnovaChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return DescribeVariable(OMArgs<DescribeVariableUseMessage>(m));
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest: return OutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisChangeKind: {
      const UInt32 kind = OMArgs<ChangeKindMessage>(m).kind;
      if (kind != kUpdateNewVariables && kind != kUpdateNewParameters && kind != kUpdateResynchronise)
        return kAnalysisNotAnswered;
      return DispatchAnalysis(desc, m);
    }
    case kAnalysisOutputKindCount:
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    case kAnalysisHeadingCount: return HeadingCount(OMArgs<OutputItemCountMessage>(m));
    case kAnalysisHeading: return Heading(OMArgs<OutputItemMessage>(m));
    case kAnalysisEntryCount: return OutputCount(OMArgs<OutputItemCountMessage>(m));
    case kAnalysisEntry: return Output(OMArgs<OutputItemMessage>(m));
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    case kAnalysisRoleSummary: return RoleKeys(OMArgs<RoleSummaryMessage>(m));
    default: return DispatchAnalysis(desc, m);
  }
}

}  // namespace anova
