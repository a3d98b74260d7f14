/*
** Stand-in substitution dialog (see substitution.h).
*/
#include "pending/substitution.h"

#include <utility>

#include "platform/memory/memory.h"
#include "variables.h"

namespace {
SInt16 gAnswer = 1;
std::function<void(Handle, UInt32)> gHook;
int gRuns = 0;
}  // namespace

/* The container variable's rows are its data: one object id per row. */
static Handle ContainerRows(ObjectID container) {
  if (!OMValidObjectID(container)) return nullptr;
  VariableDataMessage get{};
  get.header.target = container;
  get.header.code = kVarGetData;
  return OMSendMessage(&get.header) == kOMDone ? get.data : nullptr;
}

extern "C" ObjectID NewSubstituteVariable(ObjectID found) {
  ObjectID container = OMNewObject(kTContainerVariableClass, 0);
  if (container == 0) return 0;
  Handle rows = NewHandle(sizeof(ObjectID));
  if (rows != nullptr) *reinterpret_cast<ObjectID*>(*rows) = found;
  if (rows == nullptr || GiveDataToVariable(container, &rows) != noErr) {
    if (rows != nullptr) DisposeHandle(rows);
    OMDisposeObject(&container);
    return 0;
  }
  return container;
}

extern "C" ObjectID SubstituteVariableRow(ObjectID container) {
  Handle rows = ContainerRows(container);
  return rows == nullptr || GetHandleSize(rows) < Size(sizeof(ObjectID)) ? 0 : *reinterpret_cast<ObjectID*>(*rows);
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
