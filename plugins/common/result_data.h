/*
** Steps on a result's data handle (AnalysisResultData) that the result
** classes take alike: dropping one the parent read from a stream when the
** plug-in's part of the block fails, and computing with the result's
** results lent to the rep, where the analysis's computation looks for them.
*/
#ifndef NB_PLUGINS_COMMON_RESULT_DATA_H
#define NB_PLUGINS_COMMON_RESULT_DATA_H

#include "analysis.h"
#include "plugins/common/stored_blocks.h"

namespace nbplugin {

/* Frees a result's data that the parent read but that does not become an
   object (the message's data, which becomes nil): its cell, private block,
   results (their inner handles first, through freeParts when there is
   one) and the handle itself; answers the status the block failed with. */
OMStatus DropUnmadeResult(UnflattenMessage& m, OMStatus status, ResultsFreeProc freeParts = nullptr);

/* 7: a results block of a present byte and, when the result has results
   and the stream keeps them (AnalysisResultsShouldFlatten), the values
   `write` puts after it; written after the parent's part. */
OMStatus FlattenPresentResults(FlattenMessage& m, void (*write)(BlockWriter& writer, Handle results));

/* What every 1057 starts with: 3 for a result or a rep the framework
   rejects, the status of announcing the result's change when that fails,
   else 0. */
OMStatus BeginResultCompute(ResultComputeMessage& m);

/* The computation of a result whose computation reads the rep's lent
   results: rep and the result's private block. */
typedef OMStatus (*LentResultsComputation)(Handle rep, Handle privateData);

/* 1057: lends the result's results to the rep for the computation (which
   may replace them), takes them back, stores the status in the result and
   the message; answers 401 when the computation was stopped, else 0. */
OMStatus ComputeWithLentResults(ResultComputeMessage& m, LentResultsComputation compute);

}  // namespace nbplugin

#endif
