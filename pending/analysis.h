/*
** The analysis framework's routine the data layer calls. The framework lies
** above the data layer, so its exported header is out of reach from there;
** the routine is defined by the framework (analysis/analysis_result.cpp),
** and this is its declaration only, as in include/analysis.h.
*/
#ifndef NB_PENDING_ANALYSIS_H
#define NB_PENDING_ANALYSIS_H

#include "om.h"

extern "C" {

/* The cell description (a CellDesc handle) a result was computed for; nil
   for the only result of an unsplit analysis or when the send fails. */
Handle GetAnalysisResultCell(ObjectID result);
}

#endif
