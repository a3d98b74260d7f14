/*
** What the chart analyses expect of their result classes, so the result
** side can be built apart from them.
**
** The result classes (TQCCUResult, TQCPNPResult, TQCIndividualResult,
** TQCSubgroupResult, declared in qc_classes.h) answer the framework's
** result protocol through the shared skeleton (nbplugin::DispatchResult);
** their computation is one entry per chart family, below. The analysis
** hands them two records, read by position:
**   - UpdateOutputs request 0 carries the UsageChangeNote of a change
**     notice (FamilyInfo::usageNoteBytes bytes);
**   - SyncResultForNewPars carries the ResyncFlags of new settings
**     (FamilyInfo::privateSize bytes, also the size of a result's private
**     block).
*/
#ifndef NB_PLUGINS_QC_QC_RESULTS_IFACE_H
#define NB_PLUGINS_QC_QC_RESULTS_IFACE_H

#include "plugins/common/analysis_skeleton.h"
#include "plugins/qc/qc_settings.h"

namespace qc {

/* Bytes of a family's results record. */
Size ResultsRecordBytes(ChartFamily family);

/* The compute entries: each reads the settings (context.rep's parameters)
   and walks the rows of the analysis's variables, filling context.results
   (ResultsRecordBytes bytes, zeroed for a new record), or leaves through
   nbplugin::FailComputation with the status the result keeps. */
void ComputeCUChart(nbplugin::ComputeContext& context);
void ComputePNPChart(nbplugin::ComputeContext& context);
void ComputeIndividualsChart(nbplugin::ComputeContext& context);
void ComputeSubgroupChart(nbplugin::ComputeContext& context);

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_RESULTS_IFACE_H
