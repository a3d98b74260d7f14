/*
** Stand-ins for later sheet work: the window's recalculation preference
** (0 unless a test sets it); a column's default width by the window's own
** rule.
*/
#include "pending/datasheet.h"

#include "data_column.h"
#include "datasheet_window.h"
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

namespace {
UInt8 gRecalcPreference = 0;
}

extern "C" UInt8 DataSetRecalcPreference(void) { return gRecalcPreference; }
extern "C" void PendingSetDataSetRecalcPreference(UInt8 value) { gRecalcPreference = value; }

extern "C" void SetVariableDefaultWidth(ObjectID variable) {
  Str255 name;
  GetVariableName(variable, name);
  (void)SetVariableWidth(variable, UInt16(DefaultColumnWidth(name)));
}
