/*
** Stand-ins for the analysis framework's routines that the data layer
** calls, until that work is built.
*/
#ifndef NB_PENDING_ANALYSIS_H
#define NB_PENDING_ANALYSIS_H

#include "om.h"

extern "C" {

/* The cell description (a CellDesc handle) a result was computed for; the
   stand-in has no results and answers nil. */
Handle GetAnalysisResultCell(ObjectID result);
}

#endif
