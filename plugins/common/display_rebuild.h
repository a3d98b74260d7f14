/*
** A result's display asked to build view displays again (1928) after a
** calculation changed how many it needs; a build that reads the results
** finds them lent to the rep, as an update does.
*/
#ifndef NB_PLUGINS_COMMON_DISPLAY_REBUILD_H
#define NB_PLUGINS_COMMON_DISPLAY_REBUILD_H

#include "analysis.h"
#include "analysis_display.h"

namespace nbplugin {

/* Sends 1928 to `display` for the `count` types in `types` (a list the
   call disposes), in the companion view of the rep's analysis set;
   answers the build's status. */
OMStatus SendDisplayBuild(ObjectID display, Handle rep, AnalysisStatus status, Handle types, SInt16 count);

/* The same with `results` lent to the rep for the build and the rep's own
   lent results put back after it. */
OMStatus RebuildWithLentResults(ObjectID display, Handle rep, Handle results, AnalysisStatus status, Handle types,
                                SInt16 count);

}  // namespace nbplugin

#endif
