/*
** Stand-in substitution dialog (see substitution.h).
*/
#include "pending/substitution.h"

#include <utility>

namespace {
SInt16 gAnswer = 1;
std::function<void(Handle, UInt32)> gHook;
int gRuns = 0;
}  // namespace

extern "C" SInt16 RunSubstitutionDialog(ObjectID, Handle substitutes, UInt32 count) {
  ++gRuns;
  if (gHook) gHook(substitutes, count);
  return gAnswer;
}

void PendingScriptSubstitution(SInt16 answer, std::function<void(Handle, UInt32)> hook) {
  gAnswer = answer;
  gHook = std::move(hook);
  gRuns = 0;
}

int PendingSubstitutionRuns() { return gRuns; }
