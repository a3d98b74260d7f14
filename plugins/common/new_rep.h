/*
** A new analysis's rep (message 3): room for one result, initialised by
** the analysis; a rep that cannot be initialised is tossed and disposed,
** so no half-made analysis is left behind.
*/
#ifndef NB_PLUGINS_COMMON_NEW_REP_H
#define NB_PLUGINS_COMMON_NEW_REP_H

#include <functional>

#include "analysis.h"

namespace nbplugin {

/* `initialise` gets the new rep, the analysis object and the message's
   initial record; its status is answered when it fails. memFullErr when
   the rep cannot be made. */
typedef std::function<OMStatus(Handle rep, ObjectID analysis, const AnalysisInitRecord* init)> RepInitialiser;
OMStatus CreateAnalysisRep(OMCreateMessage& m, const RepInitialiser& initialise);

}  // namespace nbplugin

#endif
