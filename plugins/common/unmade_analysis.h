/*
** An analysis whose stored block fails after the parent class read its
** part: the rep is dropped without the object being made.
*/
#ifndef NB_PLUGINS_COMMON_UNMADE_ANALYSIS_H
#define NB_PLUGINS_COMMON_UNMADE_ANALYSIS_H

#include "analysis.h"

namespace nbplugin {

/* Frees the rep the parent read (the message's data, which becomes nil)
   and answers the status the block failed with. The rep's result entries
   are stored ids not yet resolved, which may name objects read or live
   already, so they are forgotten, not disposed. */
OMStatus DropUnmadeAnalysis(UnflattenMessage& m, OMStatus status);

}  // namespace nbplugin

#endif
