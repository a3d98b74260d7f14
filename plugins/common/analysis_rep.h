/*
** An analysis's rep at the two ends of its making: created for message 3
** and initialised by the analysis, or dropped when the stored block it is
** read from fails after the parent class read its part.
*/
#ifndef NB_PLUGINS_COMMON_ANALYSIS_REP_H
#define NB_PLUGINS_COMMON_ANALYSIS_REP_H

#include <functional>

#include "analysis.h"

namespace nbplugin {

/* Initialises a new rep for the analysis object. */
typedef std::function<OMStatus(ObjectID analysis, Handle rep, const AnalysisInitRecord* init)> RepInitialiser;

/* 3: a new rep of one result entry, made current before anything is put
   in it (memFullErr when it cannot be made), then initialised; a failed
   initialisation tosses and frees it and answers its status. On success
   the message's data is the rep. */
OMStatus CreateAnalysisRep(OMCreateMessage& m, const RepInitialiser& initialise);

/* Frees the rep the parent read (the message's data, which becomes nil)
   and answers the status the block failed with. The rep's result entries
   are stored ids not yet resolved, which may name objects read or live
   already, so they are forgotten, not disposed. */
OMStatus DropUnmadeAnalysis(UnflattenMessage& m, OMStatus status);

}  // namespace nbplugin

#endif
