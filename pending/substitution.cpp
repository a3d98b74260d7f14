/*
** Stand-in substitution dialog (see substitution.h).
*/
#include "pending/substitution.h"

#include <utility>

#include "platform/memory/memory.h"

namespace {
SInt16 gAnswer = 1;
std::function<void(Handle, UInt32)> gHook;
int gRuns = 0;
}  // namespace

extern "C" ObjectID NewSubstituteVariable(ObjectID found) {
  ObjectID container = OMNewObject(kTContainerVariableClass, 0);
  Handle rows = container == 0 ? nullptr : OMGetObjectData(container);
  if (rows != nullptr) *reinterpret_cast<ObjectID*>(*rows) = found;
  return container;
}

extern "C" ObjectID SubstituteVariableRow(ObjectID container) {
  Handle rows = OMValidObjectID(container) ? OMGetObjectData(container) : nullptr;
  return rows == nullptr ? 0 : *reinterpret_cast<ObjectID*>(*rows);
}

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
