/*
** The four result classes of the control charts: each answers the
** framework's result protocol through the shared skeleton, with its
** family's computation, the record's inner arrays, its stored block and
** the partial reset after new settings.
*/
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_compute.h"
#include "plugins/qc/qc_result_records.h"
#include "plugins/qc/qc_results_iface.h"

namespace qc {

using namespace nbplugin;

namespace {

// The descriptor's resync slot takes a plain function that is not told the family. Fixing the
// family at compile time gives each class a function of its own to put there, all of them ending
// in ResyncChartResult.
template <ChartFamily F>
OMStatus ResyncOf(Handle data, UInt32 kind, uintptr_t argument, Handle rep) {
  return ResyncChartResult(F, data, kind, argument, rep);
}

AnalysisClassDesc ResultDesc(ChartFamily family, void (*compute)(ComputeContext&), ResultsFreeProc freeInner,
                             void (*write)(BlockWriter&, Handle), Handle (*read)(BlockReader&, ExtFormat),
                             OMStatus (*resync)(Handle, UInt32, uintptr_t, Handle)) {
  const FamilyInfo& f = InfoOf(family);
  AnalysisClassDesc d{};
  d.analysisCode = f.analysisCode;
  d.resultCode = f.resultCode;
  d.displayCode = f.displayCode;
  // The name number is counted from the family's base; a base of 12000, for instance, would give
  // 2001.
  d.nameID = SInt16(f.base - 10000 + 1);
  d.privateSize = f.privateSize;
  d.displayTypeCount = f.displayTypeCount;
  d.resultsSize = ResultsRecordBytes(family);
  d.compute = compute;
  d.freeResults = freeInner;
  d.writeResults = write;
  d.readResults = read;
  d.resync = resync;
  return d;
}

const AnalysisClassDesc& DescOf(ChartFamily family) {
  // The table is built on the first call and then kept, so every message of a class sees the same
  // descriptor. The two attribute families share the routines that free, write and read a record,
  // and differ in their computation and their resync function.
  static const AnalysisClassDesc descs[] = {
      ResultDesc(kChartCU, ComputeCUChart, DisposeAttributeContents, WriteAttributeBlock, ReadAttributeBlock,
                 ResyncOf<kChartCU>),
      ResultDesc(kChartPNP, ComputePNPChart, DisposeAttributeContents, WriteAttributeBlock, ReadAttributeBlock,
                 ResyncOf<kChartPNP>),
      ResultDesc(kChartIndividual, ComputeIndividualsChart, DisposeIndividualsContents, WriteIndividualsBlock,
                 ReadIndividualsBlock, ResyncOf<kChartIndividual>),
      ResultDesc(kChartSubgroup, ComputeSubgroupChart, DisposeSubgroupContents, WriteSubgroupBlock,
                 ReadSubgroupBlock, ResyncOf<kChartSubgroup>)};
  // The lookup takes families numbered 1 to 4, so the entries above must stand in the order of the
  // ChartFamily values; a new family goes at the place its number gives.
  return descs[family - 1];
}

}  // namespace

OMStatus TQCCUResult(OMMessage* m) { return DispatchResult(DescOf(kChartCU), m); }
OMStatus TQCPNPResult(OMMessage* m) { return DispatchResult(DescOf(kChartPNP), m); }
OMStatus TQCIndividualResult(OMMessage* m) { return DispatchResult(DescOf(kChartIndividual), m); }
OMStatus TQCSubgroupResult(OMMessage* m) { return DispatchResult(DescOf(kChartSubgroup), m); }

}  // namespace qc
