/*
** Stand-ins for the analysis set and for the result variables' number
** format, until that work is built.
*/
#ifndef NB_PENDING_ANALYSIS_DISPLAY_H
#define NB_PENDING_ANALYSIS_DISPLAY_H

#include <vector>

#include "analysis.h"
#include <analysis_display.h>  /* the exported one, not this folder's */
#include "om.h"

/* Messages of the analysis set the framework sends. */
enum : SInt32 { kPendingSetCompanionView = 1301, kPendingSetTakeAnalysis = 1305 };
struct PendingSetObjectMessage {
  OMMessage header;
  ObjectID object;            /* in for 1305 and 1306, out for 1301 */
};

extern "C" {
/* The analysis set's companion view (1301) and taking an analysis (1305). */
ObjectID ReturnCompanionView(ObjectID analysisSet);
OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis);
/* Applies a number format to a result variable; recorded for tests. */
void UpdateAGVarAttributes(ObjectID variable, const NumberInfo* info);
}

/* Tests: the number formats applied, in order. */
struct PendingNumberFormatCall {
  ObjectID variable;
  NumberInfo info;
};
std::vector<PendingNumberFormatCall>& PendingNumberFormatCalls();

#endif
