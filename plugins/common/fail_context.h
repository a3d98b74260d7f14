/*
** The fail context of the plug-ins' long routines (computations, stored
** blocks, display builds). A routine sets its context on entry with
** RunInFailContext; anything deep inside that cannot go on calls one of
** the fail routines below, which frees what the routine asked it to free,
** stores the status and unwinds to the context as a FailJump exception, so
** destructors of the frames in between run. The exception never leaves
** RunInFailContext, and so never crosses a dispatcher. A standard
** container that cannot grow ends the routine the same way, with the
** out-of-memory status, so the routine's own clean-up still runs.
*/
#ifndef NB_PLUGINS_COMMON_FAIL_CONTEXT_H
#define NB_PLUGINS_COMMON_FAIL_CONTEXT_H

#include <new>

#include "om.h"

namespace nbplugin {

struct FailContext {
  OMStatus status = 0;
};

/* What a fail routine throws: the status the context returns. */
struct FailJump {
  OMStatus status;
};

/* The inner handles of a results record, freed by the analysis's own
   routine before the record itself is disposed. */
typedef void (*ResultsFreeProc)(Handle results);

/* Stores the status in the context and jumps to it. */
[[noreturn]] void FailWithStatus(FailContext& context, OMStatus status);
/* After a stream read or write: jumps when the context's status is not 0. */
void JumpOnStreamError(FailContext& context);
/* The same, disposing the settings block being built first. */
void JumpOnStreamErrorFreeing(FailContext& context, Handle* block);
/* The same, freeing the results being read (inner handles, then the
   record) first. */
void JumpOnStreamErrorFreeingResults(FailContext& context, Handle* results, ResultsFreeProc freeInner);

/* Runs body inside the context and answers the context's status: 0 when
   the body ran to its end, else the status a fail routine stored. */
template <class Body>
OMStatus RunInFailContext(FailContext& context, Body&& body) {
  try {
    body();
  } catch (const FailJump& jump) {
    context.status = jump.status;
  } catch (const std::bad_alloc&) {
    context.status = kOMComputationOutOfMemory;
  }
  return context.status;
}

}  // namespace nbplugin

#endif
