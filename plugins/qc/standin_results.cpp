/*
** Stand-in for the result classes of the control charts and their
** computation, until they are built: the four result classes answer the
** framework's protocol through the shared skeleton, and every compute
** entry fails with 400 (no results), which the analysis shows as its
** status. Nothing is stored beyond the skeleton's empty results block.
*/
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_results_iface.h"

namespace qc {

using namespace nbplugin;

namespace {

/* The record the stand-in computations never fill. */
constexpr Size kStandInRecordBytes = 8;

Handle NoResultsRead(BlockReader&, ExtFormat) { return nullptr; }
void NoResultsWritten(BlockWriter&, Handle) {}

AnalysisClassDesc ResultDesc(ChartFamily family, void (*compute)(ComputeContext&)) {
  const FamilyInfo& f = InfoOf(family);
  AnalysisClassDesc d{};
  d.analysisCode = f.analysisCode;
  d.resultCode = f.resultCode;
  d.displayCode = f.displayCode;
  d.nameID = SInt16(f.base - 10000 + 1);
  d.privateSize = f.privateSize;
  d.displayTypeCount = f.displayTypeCount;
  d.resultsSize = ResultsRecordBytes(family);
  d.compute = compute;
  d.writeResults = NoResultsWritten;
  d.readResults = NoResultsRead;
  return d;
}

const AnalysisClassDesc& DescOf(ChartFamily family) {
  static const AnalysisClassDesc descs[] = {
      ResultDesc(kChartCU, ComputeCUChart), ResultDesc(kChartPNP, ComputePNPChart),
      ResultDesc(kChartIndividual, ComputeIndividualsChart), ResultDesc(kChartSubgroup, ComputeSubgroupChart)};
  return descs[family - 1];
}

}  // namespace

Size ResultsRecordBytes(ChartFamily) { return kStandInRecordBytes; }

void ComputeCUChart(ComputeContext& c) { FailComputation(c, kAnalysisNoResults); }
void ComputePNPChart(ComputeContext& c) { FailComputation(c, kAnalysisNoResults); }
void ComputeIndividualsChart(ComputeContext& c) { FailComputation(c, kAnalysisNoResults); }
void ComputeSubgroupChart(ComputeContext& c) { FailComputation(c, kAnalysisNoResults); }

OMStatus TQCCUResult(OMMessage* m) { return DispatchResult(DescOf(kChartCU), m); }
OMStatus TQCPNPResult(OMMessage* m) { return DispatchResult(DescOf(kChartPNP), m); }
OMStatus TQCIndividualResult(OMMessage* m) { return DispatchResult(DescOf(kChartIndividual), m); }
OMStatus TQCSubgroupResult(OMMessage* m) { return DispatchResult(DescOf(kChartSubgroup), m); }

}  // namespace qc
