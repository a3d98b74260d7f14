/*
** The kinds of a variable's dependents, which decide what a change to the
** variable may upset (making a compact, the attribute choices of a column).
*/
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "variables.h"

extern "C" {

OSErr GetVariableDependentKinds(ObjectID variable, UInt8* analysis, UInt8* dataVariable, UInt8* compact) {
  *analysis = *dataVariable = *compact = 0;
  constexpr ClassID kKinds[] = {kTAnalysisClass, kTDataVariableClass, kTInclusionVariableClass,
                                kTCompactVariableClass};
  Handle classes = NewHandle(sizeof kKinds);
  if (classes == nullptr) return memFullErr;
  for (size_t i = 0; i < 4; ++i) reinterpret_cast<ClassID*>(*classes)[i] = kKinds[i];
  Handle flags = nullptr;
  OSErr status = MarkDependentsOfClasses(variable, 4, classes, &flags);
  if (status == noErr) {
    *analysis = UInt8((*flags)[0]);
    *dataVariable = UInt8((*flags)[1] | (*flags)[2]);
    *compact = UInt8((*flags)[3]);
  }
  if (flags != nullptr) DisposeHandle(flags);
  DisposeHandle(classes);
  return status;
}

}  // extern "C"
