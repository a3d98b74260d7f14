/*
** TRegression, the regression's analysis class: its settings and their
** 66-byte stored record, the roles it takes variables in, its readiness,
** the outputs a user asks for mapped to display types, and its output
** catalogue. What every analysis answers alike goes to the shared class
** skeleton through kRegressionDesc.
**
** The stored record keeps its exact bytes (little-endian, doubles as raw
** IEEE values); version 0x00010001 differs only in where a simple linear
** model keeps its two band flags.
*/
#include "plugins/regress/regress_analysis.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/regress/regress_display.h"

#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/usage_checks.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace regress {

using namespace nbplugin;

namespace {

constexpr UInt32 kSettingsVersion1 = 0x00010001;
constexpr UInt32 kSettingsVersion2 = 0x00010002;
constexpr UInt32 kSettingsVersion3 = 0x00010003;
constexpr UInt32 kSettingsRecordBytes = 66;

/* Byte offsets of the stored record. */
enum : size_t {
  kAtVersion = 0,
  kAtOptionsPage = 4,
  kAtIntercept = 5,
  kAtSaveResiduals = 6,
  kAtSavePredicted = 7,
  kAtSavePredictedMissing = 8,
  kAtExcludedBlank = 9,
  kAtConfidence = 10,
  kAtDataSet = 18,
  kAtResidualArrays = 22,
  kAtForward = 26,
  kAtModelType = 44,
  kAtOldBands = 48,
  kAtModelOptions = 50,
  kAtFToRemove = 58,
};

/* Output ids: 8000 + 50 k. */
constexpr UInt32 kGroupID = 8000;
constexpr UInt32 kOutputStep = 50;
constexpr SInt16 kOutputCount = 9;
constexpr UInt16 kIdleRefreshTask = 1;

/* The role list of messages 1000 and 1753, in order. */
struct RoleRow {
  SInt16 role;
  SInt16 nameItem;
  UInt8 kind;
};
constexpr RoleRow kRoles[] = {
    {kRoleIndependent, 3, 0}, {kRoleDependent, 4, 2}, {kRoleRemove, 12, 3}, {kRoleRegrSplit, 8, 1}, {kRoleForced, 9, 0},
};
constexpr SInt16 kRoleCount = SInt16(sizeof kRoles / sizeof kRoles[0]);
constexpr size_t kRoleNameMax = 31;

/* ---- Settings ---- */

Handle NewSettings() {
  Handle h = NiceNewHandleClear(sizeof(RegressionSettings));
  if (h == nullptr) return nullptr;
  RegressionSettings* s = SettingsOf(h);
  s->includeIntercept = 1;
  s->excludedRowsBlank = 1;
  s->confidencePercent = kDefaultConfidence;
  s->forwardStepping = 1;
  s->modelType = kSimpleLinear;
  return h;
}

void PutU32(UInt8* b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> (8 * i));
}
UInt32 GetU32(const UInt8* b, size_t at) {
  UInt32 v = 0;
  for (int i = 0; i < 4; ++i) v |= UInt32(b[at + i]) << (8 * i);
  return v;
}
void PutF64(UInt8* b, size_t at, double v) {
  UInt64 bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = UInt8(bits >> (8 * i));
}
double GetF64(const UInt8* b, size_t at) {
  UInt64 bits = 0;
  for (int i = 0; i < 8; ++i) bits |= UInt64(b[at + i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace

void PackRegressionSettings(const RegressionSettings& s, UInt32 storedDataSet, UInt8* record) {
  std::memset(record, 0, kSettingsRecordBytes);
  PutU32(record, kAtVersion, kSettingsVersion3);
  record[kAtOptionsPage] = s.optionsPage;
  record[kAtIntercept] = s.includeIntercept;
  record[kAtSaveResiduals] = s.saveResiduals;
  record[kAtSavePredicted] = s.savePredicted;
  record[kAtSavePredictedMissing] = s.savePredictedForMissing;
  record[kAtExcludedBlank] = s.excludedRowsBlank;
  PutF64(record, kAtConfidence, s.confidencePercent);
  PutU32(record, kAtDataSet, storedDataSet);
  PutU32(record, kAtResidualArrays, s.residualArrays);
  record[kAtForward] = s.forwardStepping;
  PutU32(record, kAtModelType, UInt32(s.modelType));
  switch (s.modelType) {
    case kSimpleLinear:
      record[kAtModelOptions] = s.model.linear.meanConfidenceBands;
      record[kAtModelOptions + 1] = s.model.linear.slopeConfidenceLines;
      break;
    case kPolynomial:
      record[kAtModelOptions] = UInt8(UInt16(s.model.polynomialDegree));
      record[kAtModelOptions + 1] = UInt8(UInt16(s.model.polynomialDegree) >> 8);
      break;
    case kStepwise:
      PutF64(record, kAtModelOptions, s.model.stepwise.fToEnter);
      PutF64(record, kAtFToRemove, s.model.stepwise.fToRemove);
      break;
    default: break;
  }
}

bool UnpackRegressionSettings(const UInt8* record, RegressionSettings* s, UInt32* storedDataSet) {
  const UInt32 version = GetU32(record, kAtVersion);
  if (version < kSettingsVersion1 || version > kSettingsVersion3) return false;
  *s = RegressionSettings{};
  s->optionsPage = record[kAtOptionsPage];
  s->includeIntercept = record[kAtIntercept];
  s->saveResiduals = record[kAtSaveResiduals];
  s->savePredicted = record[kAtSavePredicted];
  s->savePredictedForMissing = record[kAtSavePredictedMissing];
  s->excludedRowsBlank = record[kAtExcludedBlank];
  s->confidencePercent = GetF64(record, kAtConfidence);
  *storedDataSet = GetU32(record, kAtDataSet);
  s->residualArrays = GetU32(record, kAtResidualArrays);
  s->forwardStepping = record[kAtForward];
  s->modelType = SInt32(GetU32(record, kAtModelType));
  switch (s->modelType) {
    case kSimpleLinear:
      if (version == kSettingsVersion1) {
        s->model.linear.meanConfidenceBands = record[kAtOldBands];
        s->model.linear.slopeConfidenceLines = record[kAtModelOptions];
      } else {
        s->model.linear.meanConfidenceBands = record[kAtModelOptions];
        s->model.linear.slopeConfidenceLines = record[kAtModelOptions + 1];
      }
      break;
    case kPolynomial:
      s->model.polynomialDegree = SInt16(UInt16(record[kAtModelOptions] | (record[kAtModelOptions + 1] << 8)));
      break;
    case kStepwise:
      s->model.stepwise.fToEnter = GetF64(record, kAtModelOptions);
      s->model.stepwise.fToRemove = GetF64(record, kAtFToRemove);
      break;
    default: break;
  }
  return true;
}

namespace {

/* ---- Messages ---- */

OMStatus Clone(OMCloneMessage& m) {
  if (!ValidRep(m.header.data)) return kAnalysisNotAnswered;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle copy = m.newData;
  if (copy != nullptr && RepOf(copy)->parameters != nullptr)
    SettingsOf(RepOf(copy)->parameters)->savedColumnsDataSet = 0;
  return kOMDone;
}

OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr || *settings == nullptr) return kAnalysisBadRep;
  const RegressionSettings s = *SettingsOf(settings);
  /* A saved document never names the data set of the saved columns;
     they are attached again after it is read. */
  UInt32 stored = 0;
  if (m.mode != 0 && s.savedColumnsDataSet != 0) {
    status = FlattenObjectId(m.stream, m.header.target, s.savedColumnsDataSet, &stored);
    if (status != kOMDone) return status;
  }
  UInt8 record[kSettingsRecordBytes];
  PackRegressionSettings(s, stored, record);
  return DataStreamWrite(m.stream, record, kSettingsRecordBytes);
}

OMStatus Unflatten(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  DisposeAndClear(&RepOf(rep)->parameters);
  UInt8 record[kSettingsRecordBytes];
  status = DataStreamRead(m.stream, record, kSettingsRecordBytes);
  RegressionSettings s{};
  UInt32 stored = 0;
  if (status == kOMDone && !UnpackRegressionSettings(record, &s, &stored)) status = kAnalysisBadVersion;
  Handle settings = nullptr;
  if (status == kOMDone) {
    settings = NiceNewHandleClear(sizeof(RegressionSettings));
    if (settings == nullptr) status = memFullErr;
  }
  if (status != kOMDone) {
    return DropUnmadeAnalysis(m, status);
  }
  if (GetU32(record, kAtVersion) == kSettingsVersion1 && m.mode == 0) {
    const bool recalculate = m.merge == 0 && s.modelType != kStepwise && CountUsage(RepOf(rep)->usage, kRoleForced) > 0;
    RepOf(rep)->status = recalculate ? kAnalysisToReestablish : kAnalysisNoResults;
  }
  s.savedColumnsDataSet = m.mode == 0 ? 0 : UnflattenObjectId(m.stream, &stored);
  *SettingsOf(settings) = s;
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

OMStatus Resolve(OMMessage* m) {
  Handle rep = m->data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  const bool wasPending = RepOf(rep)->status == kAnalysisToReestablish;
  if (wasPending) RepOf(rep)->status = kAnalysisNoResults;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  Handle settings = RepOf(rep)->parameters;
  if (settings != nullptr && SettingsOf(settings)->savedColumnsDataSet != 0) {
    ObjectID dataSet = SettingsOf(settings)->savedColumnsDataSet;
    if (SimpleResolutionWErr(&dataSet) != kOMDone) return kAnalysisNotAnswered;
    SettingsOf(RepOf(rep)->parameters)->savedColumnsDataSet = dataSet;
  }
  if (wasPending) {
    const AnalysisRep* r = RepOf(rep);
    for (SInt16 i = 0; i < r->resultCount; ++i) {
      const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
      if (display != 0) AppendTypedTaskToQueue(display, RepOf(rep)->analysis, kIdleRefreshTask);
    }
  }
  return kOMDone;
}

/* 21: the framework names the variable's role; the analysis adds its own
   name. */
OMStatus DescribeVariable(DescribeVariableUseMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  m.extra = SSNewStringFromRes(m.store, kRegressNotes, kNoteName);
  return kOMDone;
}

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) {
  m.count = 0;
  m.descriptions = nullptr;
  Handle h = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleDescription)));
  if (h == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kRoleCount; ++i) {
    RoleDescription d{};
    Str255 name;
    GetIndString(name, kAnalysisRoleNamesList, kRoles[i].nameItem);
    /* The field holds a length byte and 31 characters. */
    const size_t length = std::min<size_t>(name[0], kRoleNameMax);
    d.name[0] = UInt8(length);
    std::memcpy(d.name + 1, name + 1, length);
    d.role = kRoles[i].role;
    if (kRoles[i].role > 0) {
      Str255 key;
      GetIndString(key, kAnalysisRoleKeysList, kRoles[i].role);
      d.keyLetter = key[0] > 0 ? key[1] : 0;
    }
    d.shown = 1;
    d.kind = kRoles[i].kind;
    reinterpret_cast<RoleDescription*>(*h)[i] = d;
  }
  m.count = kRoleCount;
  m.descriptions = h;
  return kOMDone;
}

OMStatus RoleKeys(RoleSummaryMessage& m) {
  m.count = 0;
  m.entries = nullptr;
  m.answered = 1;
  Handle h = NiceNewHandleClear(Size(kRoleCount) * Size(sizeof(RoleKeyEntry)));
  if (h == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kRoleCount; ++i) {
    RoleKeyEntry e{kRoles[i].role, 0, 0};
    if (kRoles[i].role > 0) {
      Str255 key;
      GetIndString(key, kAnalysisRoleKeysList, kRoles[i].role);
      e.keyLetter = key[0] > 0 ? key[1] : 0;
    }
    reinterpret_cast<RoleKeyEntry*>(*h)[i] = e;
  }
  m.count = kRoleCount;
  m.entries = h;
  return kOMDone;
}

SInt32 ModelTypeOf(Handle rep) {
  Handle settings = RepOf(rep)->parameters;
  return settings != nullptr && *settings != nullptr ? SettingsOf(settings)->modelType : kSimpleLinear;
}

OMStatus CheckRegressionVariables(CheckVariablesMessage& m) {
  m.accepted = nullptr;
  m.acceptance = kAcceptNone;
  m.copied = 0;
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  if (m.usage == nullptr || UsageCount(m.usage) < 1) return kOMDone;
  const ObjectID analysis = m.header.target;
  const ObjectID document = OMGetObjectDocument(analysis);
  VarUsage current = RepOf(rep)->usage;
  if (OffersRemoval(m.usage)) {
    m.accepted = m.usage;
    TagRemovedVariables(m.usage, current, analysis, document);
  } else {
    VarUsage copy = CopyVarUsage(m.usage);
    if (copy == nullptr) return kOMDone;
    m.accepted = copy;
    m.copied = 1;
    const SInt32 type = ModelTypeOf(rep);
    SInt32 dependents = CountUsage(current, kRoleDependent);
    SInt32 independents = CountUsage(current, kRoleIndependent) + CountUsage(current, kRoleForced);
    bool rolesChanged = false;
    for (SInt16 i = 1; i <= UsageCount(copy); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(copy, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      if (e.tag == kVarAccepted) {
        const bool nominal = GetVarAppearance(&e) == kAppearanceNominal;
        if (e.role == kRoleRegrSplit) {
          if (!nominal) e.tag = kVarWrongAppearance;
        } else if (nominal) {
          e.tag = kVarWrongAppearance;
        } else {
          SInt16 role = e.role;
          if (role == kRoleForced && type != kStepwise) role = kRoleIndependent;
          if (role != kRoleIndependent && role != kRoleForced && role != kRoleDependent) role = kRoleIndependent;
          rolesChanged = rolesChanged || role != e.role;
          e.role = role;
          if (role == kRoleDependent) {
            if (++dependents > 1) e.tag = kVarToClone;
          } else if (IsOnePredictorModel(type)) {
            if (++independents > 1) e.tag = kVarToClone;
          }
        }
      }
      SetUsageEntry(copy, i, &e);
    }
    if (rolesChanged) SortUsage(copy);
  }
  m.acceptance = UsageVerdict(m.accepted);
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, current);
  return kOMDone;
}

AnalysisStatus RegressionReadiness(Handle rep) {
  VarUsage usage = RepOf(rep)->usage;
  const SInt32 d = CountUsage(usage, kRoleDependent);
  const SInt32 i = CountUsage(usage, kRoleIndependent) + CountUsage(usage, kRoleForced);
  const SInt32 type = ModelTypeOf(rep);
  if (d == 1 && i > 0) return kAnalysisComputed;
  if (d == 0 && i > 0) return kNoDependent;
  if (IsOnePredictorModel(type)) return d == 1 ? kNoIndependentOne : kNoVariablesOne;
  if (type == kMultipleLinear) return d == 1 ? kNoIndependentMultiple : kNoVariablesMultiple;
  return d == 1 ? kNoIndependentStepwise : kNoVariablesStepwise;
}

/* The display types of output k (8000 + 50 k) in order; 0 ends. */
void TypesOfOutput(SInt32 k, bool stepwise, SInt16 out[2]) {
  static const SInt16 kTypes[kOutputCount + 1] = {0, 2, 3, 5, 8, 4, 9, 10, 11, 12};
  out[0] = out[1] = 0;
  if (k < 1 || k > kOutputCount) return;
  if (k == 3 && stepwise) {
    out[0] = kItemInModel;
    out[1] = kItemNotInModel;
    return;
  }
  out[0] = kTypes[k];
}

OMStatus RegressionOutputsToDisplays(OutputsOfRequestMessage& m) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  if (m.outputID != kOutputOrdinary || m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr)
    return kOMDone;
  const RegressionSettings s = *SettingsOf(RepOf(rep)->parameters);
  const bool stepwise = s.modelType == kStepwise;
  const SInt32 ids = SInt32(std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4));
  /* The reply is sized from what the ids will add, so an id asked twice or
     an output that makes two tables never writes past it. */
  SInt32 room = stepwise ? 1 : 0;
  for (SInt32 i = 0; i < ids; ++i) {
    SInt16 types[2];
    TypesOfOutput((SInt32(reinterpret_cast<const UInt32*>(*m.outputItems)[i]) - SInt32(kGroupID)) / SInt32(kOutputStep),
                  stepwise, types);
    room += (types[0] != 0) + (types[1] != 0);
  }
  room += s.saveResiduals + s.savePredicted + s.savePredictedForMissing;
  if (room == 0) return kOMDone;
  Handle h = NiceNewHandleClear(Size(room) * 2);
  if (h == nullptr) return kOMDone;
  SInt16 made = 0;
  auto append = [&](SInt16 type) {
    if (made < room) reinterpret_cast<SInt16*>(*h)[made++] = type;
  };
  if (stepwise) append(kItemStepSummary);
  for (SInt32 i = 0; i < ids; ++i) {
    SInt16 types[2];
    TypesOfOutput((SInt32(reinterpret_cast<const UInt32*>(*m.outputItems)[i]) - SInt32(kGroupID)) / SInt32(kOutputStep),
                  stepwise, types);
    for (SInt16 t : types)
      if (t != 0) append(t);
  }
  if (s.saveResiduals) append(kItemSavedResiduals);
  if (s.savePredicted) append(kItemSavedPredicted);
  if (s.savePredictedForMissing) append(kItemSavedPredictedMissing);
  SetHandleSize(h, Size(made) * 2);
  m.displayCount = made;
  m.displayTypes = h;
  return kOMDone;
}

OMStatus SavedColumnsDataSet(ColumnDataSetMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  Handle settings = RepOf(rep)->parameters;
  m.dataSet = settings != nullptr && *settings != nullptr ? SettingsOf(settings)->savedColumnsDataSet : 0;
  return kOMDone;
}

/* 25: renamed variables reach the displays with what was renamed
   (update kind 0 and RegrRenameFlags), so a title or label changes only
   where it names them; new data, excluded rows and removed variables are
   the framework's (a recalculation, a removal usage). */
OMStatus RegressionChangeNotice(OMChangeNoticeMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || m.enquirer == nullptr || !IsAChangeEnquirer(m.enquirer)) return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr || UsageCount(RepOf(rep)->usage) < 1) return kOMDone;
  const Size room = (GetHandleSize(m.enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*m.enquirer)[1], UInt32(room));
  bool relabel = false;
  RegrRenameFlags flags{};
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    std::memcpy(&note, *m.enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.kind != SInt32(kChangeEdit)) continue;
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      relabel = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, RepOf(rep)->usage);
    VarUsageEntry e{};
    if (index < 1 || !GetUsageEntry(RepOf(rep)->usage, index, &e)) continue;
    relabel = true;
    if (e.role == kRoleIndependent || e.role == kRoleForced) flags.independent = 1;
    if (e.role == kRoleDependent) flags.dependent = 1;
    if (e.role == kRoleRegrSplit) flags.split = 1;
  }
  if (relabel) {
    const SInt32 type = ModelTypeOf(rep);
    flags.oneVariable = type == kSimpleLinear || type == kPolynomial;
    const ObjectID analysis = m.header.target;
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(&flags), rep);
      rep = OMGetObjectData(analysis);
      if (!ValidRep(rep)) return kOMDone;
    }
  }
  return OMInheritMessage(&m.header);
}

/* 1020, after the view document is read: the saved columns go back into
   the dependent variable's data set, which each display is told. */
OMStatus ReattachSavedColumns(OMMessage* m) {
  Handle rep = m->data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  if (RepOf(rep)->status == kAnalysisToReestablish) return OMInheritMessage(m);
  Handle settings = RepOf(rep)->parameters;
  bool saved = false;
  for (SInt16 t = kItemSavedResiduals; t <= kItemSavedPredictedMissing; ++t)
    saved = saved || DisplayIsRequested(&RepOf(rep)->requests, t);
  const ObjectID dependent = FindNthUsageID(kRoleDependent, 1, RepOf(rep)->usage);
  const ObjectID dataSet = dependent != 0 ? ReturnVariablesDataSet(dependent) : 0;
  if (!saved || settings == nullptr || dataSet == 0) return kOMDone;
  SettingsOf(settings)->savedColumnsDataSet = dataSet;
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display == 0) continue;
    ColumnDataSetMessage d{};
    d.header.target = display;
    d.header.code = kAnalysisReestablish;
    d.column = dataSet;
    OMSendMessage(&d.header);
  }
  return kOMDone;
}

/* ---- Catalogue ---- */

const CatalogueEntry kGroups[] = {{0, kGroupID, kRegressNotes, kNoteName, 0}};
const CatalogueEntry kOutputs[kOutputCount] = {
    {kGroupID, 8050, kOutputNames, 1, 1}, {kGroupID, 8100, kOutputNames, 2, 1}, {kGroupID, 8150, kOutputNames, 3, 1},
    {kGroupID, 8200, kOutputNames, 4, 0}, {kGroupID, 8250, kOutputNames, 5, 0}, {kGroupID, 8300, kOutputNames, 6, 0},
    {kGroupID, 8350, kOutputNames, 7, 0}, {kGroupID, 8400, kOutputNames, 8, 0}, {kGroupID, 8450, kOutputNames, 9, 0},
};
const CatalogueKind kCatalogue[] = {{kOutputOrdinary, 1, kGroups, kOutputCount, kOutputs}};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 8000, kOutputDescriptions, 1}, {kOutputOrdinary, 8050, kOutputDescriptions, 2},
    {kOutputOrdinary, 8100, kOutputDescriptions, 3}, {kOutputOrdinary, 8150, kOutputDescriptions, 5},
    {kOutputOrdinary, 8200, kOutputDescriptions, 6}, {kOutputOrdinary, 8250, kOutputDescriptions, 4},
    {kOutputOrdinary, 8300, kOutputDescriptions, 7}, {kOutputOrdinary, 8350, kOutputDescriptions, 8},
    {kOutputOrdinary, 8400, kOutputDescriptions, 9}, {kOutputOrdinary, 8450, kOutputDescriptions, 10},
};

}  // namespace

const AnalysisClassDesc kRegressionDesc = {
    .analysisCode = kRegressionCode,
    .resultCode = kRegrResultCode,
    .displayCode = kRegrDisplayCode,
    .nameID = kRegressionNameID,
    .privateSize = sizeof(RegrComputeFlags),
    .countRowsPerCell = 1,
    .resultsPerCell = 1,
    .displayTypeCount = kRegrDisplayTypes,
    .initialStatus = kNoVariablesOne,
    .rolesAlike = 0,
    .itemDescriptionList = 0,
    .newSettings = NewSettings,
    .writeSettings = nullptr,
    .readSettings = nullptr,
    .settingsDiffer = RegressionSettingsDiffer,
    .settingsVersions = {kSettingsVersion3, 0},
    .readiness = RegressionReadiness,
    .optionsDialog = RunRegressionOptions,
    .changes = {.newVariables = RegressionNewVariablesReaction, .newSettings = RegressionNewSettingsReaction, .toss = RegressionVariablesDroppedReaction},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(RegrResults),
    .compute = nullptr,
    .freeResults = FreeRegressionResults,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = nullptr,
    .viewClass = nullptr,
    .setUpVariables = nullptr,
    .variableCallback = UpdateRegrResultVariable,
    .viewDisplayCallback = UpdateRegrViewDisplay,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

OMStatus TRegression(OMMessage* m) {
  switch (m->code) {
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(m));
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return Resolve(m);
    case kAnalysisDescribeVariable: return DescribeVariable(OMArgs<DescribeVariableUseMessage>(m));
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisCheckVariables: return CheckRegressionVariables(OMArgs<CheckVariablesMessage>(m));
    case kOMInitializeData:
    case kAnalysisReadiness:
    case kAnalysisChangeKind:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return DispatchAnalysis(kRegressionDesc, m);
    case kAnalysisOutputsOfRequest: return RegressionOutputsToDisplays(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisColumnDataSet: return SavedColumnsDataSet(OMArgs<ColumnDataSetMessage>(m));
    case kOMChangeNotice: return RegressionChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisReestablish: return ReattachSavedColumns(m);
    case kAnalysisRoleSummary: return RoleKeys(OMArgs<RoleSummaryMessage>(m));
    default: return DispatchAnalysis(kRegressionDesc, m);
  }
}

}  // namespace regress
