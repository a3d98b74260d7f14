/*
** Stand-ins for the regression's display class, its computation entry and
** its reaction to new settings, until they are built: the result computes
** through the shared skeleton; the display shows three plain tables (summary,
** analysis of variance, coefficients of the last step) and builds nothing
** for its other display types; the options dialog accepts the settings as
** they are.
*/
#include <cstring>
#include <vector>

#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_engine.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "probability.h"
#include "result_variables.h"

namespace regress {

using namespace nbplugin;

namespace {

/* Lists of the stand-in tables' texts in the companion file. */
constexpr SInt16 kStandInColumns = 10820;
constexpr SInt16 kStandInRows = 10821;
constexpr SInt16 kColumnHeaderOffset = 20;
constexpr SInt16 kRowHeaderOffset = 40;
constexpr SInt16 kTableColumns = 5;

bool Shown(SInt16 type) { return type == kItemSummary || type == kItemAnova || type == kItemCoefficients; }

}  // namespace

/* No dialog yet: the copy comes back as it went in, as an OK without
   changes would leave it. */
Boolean RegressionOptionsDialog(Handle, Handle) { return true; }

Boolean RegressionSettingsDiffer(Handle a, Handle b) {
  return std::memcmp(*a, *b, sizeof(RegressionSettings)) != 0;
}

void ComputeRegressionResult(ComputeContext& c) {
  /* The engine decides from a nil record that it must fit. */
  if (c.madeResults) {
    DisposeHandle(c.results);
    c.results = nullptr;
    RepOf(c.rep)->lentResults = nullptr;
  }
  const OMStatus status = ComputeRegression(c.rep, c.privateData);
  c.results = RepOf(c.rep)->lentResults;
  if (status != kOMDone) FailWithStatus(c.fail, status);
}

void FreeRegressionResults(Handle results) { DisposeRegrResults(results); }

ClassID RegressionViewClass(SInt16) { return kTableViewClass; }

Boolean SetUpRegressionVariables(BuildContext& c, SInt16 type) {
  if (!Shown(type)) return false;
  Handle results = RepOf(c.rep)->lentResults;
  const SInt16 p = results != nullptr ? ResultsOf(results)->termCount
                                      : SInt16(CountUsage(RepOf(c.rep)->usage, kRoleIndependent));
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rows = type == kItemSummary ? 1 : type == kItemAnova ? 3 : SInt16(p + 1);
  q.columns = kTableColumns;
  GetIndString(q.name, kOutputNames, type == kItemSummary ? 1 : type == kItemAnova ? 2 : 3);
  q.rowMajor = 1;
  q.columnHeaderType = SInt16(kColumnHeaderOffset + type);
  q.columnHeaderNumber = 1;
  q.rowHeaderType = type == kItemSummary ? 0 : SInt16(kRowHeaderOffset + type);
  q.rowHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

OMStatus FillRegressionVariable(const ADItem* item, const ADUpdateContext* u) {
  if (item->type > kRowHeaderOffset) {
    /* The variables may arrive after the table: the names follow them. */
    if (item->type == kRowHeaderOffset + kItemAnova) {
      FillHeaderWithIndStrings(item->object, kStandInRows, 2, 4, nullptr, kHeaderNoExtra);
    } else if (u->rep != nullptr) {
      Str255 intercept;
      GetIndString(intercept, kStandInRows, 1);
      FillHeaderWithVarNames(item->object, RepOf(u->rep)->usage, kRoleIndependent, intercept, 1);
    }
    return kOMDone;
  }
  if (item->type > kColumnHeaderOffset) {
    if (u->changeKind != 1) return kOMDone;
    const SInt16 type = SInt16(item->type - kColumnHeaderOffset);
    const SInt16 first = type == kItemSummary ? 1 : type == kItemAnova ? 6 : 11;
    FillHeaderWithIndStrings(item->object, kStandInColumns, first, SInt16(first + kTableColumns - 1), nullptr,
                             kHeaderNoExtra);
    return kOMDone;
  }
  Handle results = u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults;
  if (results == nullptr || (u->resultStatus != 0) || !Shown(item->type)) {
    ClearAGVariable(item->object);
    return kOMDone;
  }
  const RegrResults r = *ResultsOf(results);
  const RegrStep& step = StepsOf(r.steps)[r.lastStep];
  const double missing = ReturnMissingExtended();
  std::vector<double> values;
  switch (item->type) {
    case kItemSummary:
      values = {double(step.rowsUsed), step.r, step.rSquared, step.adjustedRSquared, step.rmsResidual};
      break;
    case kItemAnova:
      for (int line = 0; line < kAnovaLines; ++line) {
        const FRecord& f = step.anova[line];
        const bool tested = f.state == kFComplete;
        const bool meanSquare = f.state == kFComplete || f.state == kFMeanSquareKnown;
        values.insert(values.end(), {double(f.degreesOfFreedom), f.sumOfSquares, meanSquare ? f.meanSquare : missing,
                                     tested ? f.f : missing, tested ? f.pValue : missing});
      }
      break;
    default:
      for (SInt16 k = 0; k <= r.termCount; ++k) {
        const RegrCoef& c = CoefsOf(step.coefficients)[k];
        if (c.kind == kCoefOut) values.insert(values.end(), {missing, missing, missing, missing, missing});
        else values.insert(values.end(), {c.coefficient, c.standardError, c.standardized, c.t, c.pValue});
      }
      break;
  }
  Adjust2DAGVarDimensions(item->object, SInt32(values.size() / kTableColumns), kTableColumns);
  return CopyDataToVariable(item->object, values.data(), Size(values.size() * sizeof(double)));
}

SInt16 MappedRegressionVariable(SInt16 type, SInt16 code) {
  if (!Shown(type)) return -1;
  switch (code) {
    case kVarSpecTableBody: return type;
    case kVarSpecColumnHeader: return SInt16(kColumnHeaderOffset + type);
    case kVarSpecRowHeader: return type == kItemSummary ? 0 : SInt16(kRowHeaderOffset + type);
    default: return 0;
  }
}

OMStatus TRegrDisplay(OMMessage* m) { return DispatchDisplay(kRegressionDesc, m); }

}  // namespace regress
