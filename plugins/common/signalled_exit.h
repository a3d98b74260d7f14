/*
** The exit of a long routine that may have started the busy signal (a
** display build): the signal ends exactly once, on the normal exit and on
** every failure alike, before the routine leaves through its fail context.
*/
#ifndef NB_PLUGINS_COMMON_SIGNALLED_EXIT_H
#define NB_PLUGINS_COMMON_SIGNALLED_EXIT_H

#include "plugins/common/fail_context.h"

namespace nbplugin {

/* Ends the busy signal when `signalled` says it was started (and clears
   it), then jumps to the context with the status (0 for the normal exit). */
[[noreturn]] void EndSignalledRoutine(FailContext& fail, bool& signalled, OMStatus status);

}  // namespace nbplugin

#endif
