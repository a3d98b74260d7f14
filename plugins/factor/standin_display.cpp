/*
** Stand-ins for the factor analysis's result and display classes and its
** options dialog, until they are built. The dialog accepts the settings as
** they are, as an OK without changes would leave them. The result runs the two passes of a calculation on 1057
** and keeps the record it gets back (none after a failure); it stores no
** results, so a document read again computes afresh. The display shows
** two loading tables, the unrotated factors and the orthogonal solution,
** one row per variable and one column per factor, and builds nothing for
** its other display types.
*/
#include <vector>

#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"
#include "result_variables.h"

namespace factor {

using namespace nbplugin;

namespace {

/* Texts of the stand-in tables in the companion file: the table names,
   then the column header's base. */
constexpr SInt16 kStandInTexts = 11320;
constexpr SInt16 kColumnBaseItem = 3;
constexpr SInt16 kTypeOrthogonal = 10;
constexpr SInt16 kColumnHeaderOffset = 30;
constexpr SInt16 kRowHeaderOffset = 60;

bool Shown(SInt16 type) { return type == kTypeUnrotated || type == kTypeOrthogonal; }

AnalysisResultData* ResultOf(Handle data) { return reinterpret_cast<AnalysisResultData*>(*data); }
bool ValidResult(Handle data) { return data != nullptr && SetUpCurrentResult(data, nullptr); }

OMStatus RunPass(ResultComputeMessage& m, SInt32 code, UInt32 calcClass) {
  ResultComputeMessage pass = m;
  pass.header.code = code;
  pass.status = 0;
  const OMStatus status = OMOverride(&pass.header, OMLookupClassName(calcClass));
  return status != kOMDone ? status : pass.status;
}

OMStatus Compute(ResultComputeMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  OMStatus status = OMImChanging(m.header.target, 0);
  if (status != kOMDone) return status;
  Handle rep = m.rep;
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisNotAnswered;
  RepOf(rep)->lentResults = ResultOf(data)->results;
  ResultOf(data)->results = nullptr;
  status = RunPass(m, kFactorSetupPass, kFactorSetupCode);
  if (status == 0) status = RunPass(m, kFactorSolutionPass, kFactorCalcCode);
  Handle record = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = nullptr;
  if (status != 0) DisposeFactorResultRecord(&record);
  ResultOf(data)->results = record;
  ResultOf(data)->status = AnalysisStatus(status);
  m.status = AnalysisStatus(status);
  SetAnalysisNote(kNoteList, kNoteName);
  return status == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

OMStatus DisposeResult(OMMessage* m) {
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  Handle record = ResultOf(m->data)->results;
  ResultOf(m->data)->results = nullptr;
  DisposeFactorResultRecord(&record);
  return OMInheritMessage(m);
}

OMStatus Toss(OMMessage* m) {
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  if (ResultOf(m->data)->results == nullptr) return kOMDone;
  const OMStatus status = OMImChanging(m->target, 0);
  if (status != kOMDone) return status;
  Handle record = ResultOf(m->data)->results;
  ResultOf(m->data)->results = nullptr;
  DisposeFactorResultRecord(&record);
  ResultOf(m->data)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus Unflatten(UnflattenMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone && ValidResult(m.data)) ResultOf(m.data)->status = kAnalysisNoResults;
  return status;
}

}  // namespace

Boolean FactorOptionsDialog(Handle, Handle) { return true; }

OMStatus TFactorResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kOMDispose: return DisposeResult(m);
    case kOMFlatten: return OMInheritMessage(m);
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kResultToss: return Toss(m);
    case kResultCompute: return Compute(OMArgs<ResultComputeMessage>(m));
    default: return DispatchResult(kFactorDesc, m);
  }
}

ClassID FactorViewClass(SInt16) { return kTableViewClass; }

Boolean SetUpFactorVariables(BuildContext& c, SInt16 type) {
  if (!Shown(type)) return false;
  const SInt16 p = SInt16(CountUsage(RepOf(c.rep)->usage, kRoleAnalysis));
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rows = p > 0 ? p : 1;
  q.columns = 1;
  GetIndString(q.name, kStandInTexts, type == kTypeUnrotated ? 1 : 2);
  q.rowMajor = 1;
  q.columnHeaderType = SInt16(kColumnHeaderOffset + type);
  q.columnHeaderNumber = 1;
  q.rowHeaderType = SInt16(kRowHeaderOffset + type);
  q.rowHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

OMStatus FillFactorVariable(const ADItem* item, const ADUpdateContext* u) {
  Handle record = u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults;
  const bool have = record != nullptr && u->resultStatus == 0;
  if (item->type > kRowHeaderOffset) {
    if (u->rep != nullptr) FillHeaderWithVarNames(item->object, RepOf(u->rep)->usage, kRoleAnalysis, nullptr, 1);
    return kOMDone;
  }
  const SInt16 type = SInt16(item->type > kColumnHeaderOffset ? item->type - kColumnHeaderOffset : item->type);
  MatrixHandle loadings = nullptr;
  if (have) loadings = type == kTypeUnrotated ? RecordOf(record)->unrotatedLoadings : RecordOf(record)->orthogonalLoadings;
  const SInt16 k = have ? RecordOf(record)->factorsRetained : 0;
  if (item->type > kColumnHeaderOffset) {
    if (loadings != nullptr && k > 0) {
      Str255 base;
      GetIndString(base, kStandInTexts, kColumnBaseItem);
      FillHeaderWithIncrementingString(item->object, base, 1, k, nullptr, kHeaderNoExtra);
    }
    return kOMDone;
  }
  if (loadings == nullptr || k < 1) {
    ClearAGVariable(item->object);
    return kOMDone;
  }
  const SInt16 p = RecordOf(record)->variableCount;
  std::vector<double> values(size_t(p) * size_t(k));
  for (SInt16 i = 1; i <= p; ++i)
    for (SInt16 j = 1; j <= k; ++j) values[size_t(i - 1) * size_t(k) + size_t(j - 1)] = MatRef(loadings, UInt32(j), UInt32(i));
  Adjust2DAGVarDimensions(item->object, p, k);
  return CopyDataToVariable(item->object, values.data(), SInt32(values.size() * sizeof(double)));
}

/* A new table is named after its loadings. */
OMStatus TitleFactorTable(const ADItem* item, const ADUpdateContext* u) {
  if (u->changeKind != 1 || !Shown(item->type)) return kOMDone;
  Str255 title;
  GetIndString(title, kStandInTexts, item->type == kTypeUnrotated ? 1 : 2);
  static const unsigned char kTitleKey[] = "\x05Title";
  ParameterAddValue(item->object, kTitleKey, 1, UInt32(title[0]) + 1, title);
  return kOMDone;
}

SInt16 MappedFactorVariable(SInt16 type, SInt16 code) {
  if (!Shown(type)) return -1;
  switch (code) {
    case kVarSpecTableBody: return type;
    case kVarSpecColumnHeader: return SInt16(kColumnHeaderOffset + type);
    case kVarSpecRowHeader: return SInt16(kRowHeaderOffset + type);
    default: return 0;
  }
}

OMStatus TFactorDisplay(OMMessage* m) { return DispatchDisplay(kFactorDesc, m); }

}  // namespace factor
