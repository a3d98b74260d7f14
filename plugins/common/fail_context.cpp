/*
** The fail routines. Each ends in a FailJump to the owning context and
** never returns; the ones that free do so before jumping, so nothing the
** routine had made outlives the failure.
*/
#include "plugins/common/fail_context.h"

#include "memory_wrappers.h"

namespace nbplugin {

void FailWithStatus(FailContext& context, OMStatus status) {
  context.status = status;
  throw FailJump{status};
}

void JumpOnStreamError(FailContext& context) {
  if (context.status != 0) throw FailJump{context.status};
}

void JumpOnStreamErrorFreeing(FailContext& context, Handle* block) {
  if (context.status == 0) return;
  DisposeAndClear(block);
  throw FailJump{context.status};
}

void JumpOnStreamErrorFreeingResults(FailContext& context, Handle* results, ResultsFreeProc freeInner) {
  if (context.status == 0) return;
  if (*results != nullptr) {
    if (freeInner != nullptr) freeInner(*results);
    DisposeAndClear(results);
  }
  throw FailJump{context.status};
}

}  // namespace nbplugin
