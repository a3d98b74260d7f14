/*
** Stand-in for the analysis calculation's status note until that work is
** built: the support routines show their progress notes through it.
*/
#ifndef NB_PENDING_ANALYSIS_CALC_H
#define NB_PENDING_ANALYSIS_CALC_H

#include "platform/types.h"

extern "C" {

/* Shows item `item` of string list `list` as the status note (the idle note
   when either is not positive). The stand-in shows nothing. */
void SetAnalysisNote(SInt16 list, SInt16 item);
}

#endif
