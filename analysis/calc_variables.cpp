/*
** Calculated columns that analysis displays add to data sets: a
** TCalcVariable whose values come from a result variable (its data source),
** recorded in list 2 of the display that made it.
**
** The column enters the display's list (or the caller's pending list)
** before it is appended to the data set, and the use of its source is
** counted last: every step that can fail then comes before the data set
** holds the column, so a failure disposes a column nothing refers to yet.
*/
#include "analysis_display.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "layer_hooks.h"
#include "data_sheet_hooks.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "result_variables.h"
#include "variables.h"

namespace {

constexpr UInt16 kPlainFormat = 0;
constexpr UInt16 kFloatFormat = 3;

/* The appearance and display format of a column of that type; false for
   a type a calculated column cannot have. */
bool AttributesOfType(UInt32 type, UInt32* appearance, UInt16* format) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kObjectType: *appearance = kAppearanceContinuous; *format = kPlainFormat; return true;
    case kExtendedType:
    case kSingleType:
    case kDoubleType: *appearance = kAppearanceContinuous; *format = kFloatFormat; return true;
    case kTextType: *appearance = kAppearanceNominal; *format = kPlainFormat; return true;
    default: return false;
  }
}

OMStatus SetSource(ObjectID variable, ObjectID source) {
  VariableWordMessage m{};
  m.header.target = variable;
  m.header.code = kVarSetDataSource;
  m.word = source;
  return OMSendMessage(&m.header);
}

/* Steps 2-5: source, attributes, an empty shape and the name. */
bool Configure(ObjectID v, UInt32 type, ObjectID source, ConstStr255Param name) {
  VariableAttributes a{};
  if (!AttributesOfType(type, &a.appearance, &a.digits)) return false;
  a.dataType = type;
  if (source != 0 && SetSource(v, source) != kOMDone) return false;
  if (qimSetVariableAttributes(v, &a) != noErr) return false;
  if (Adjust2DAGVarDimensions(v, 0, 0) != kOMDone) return false;
  return name == nullptr || SetVariableName(v, name) == noErr;
}

/* The column's item in list 2, or in the caller's pending list. */
bool EnterList2(ViewDisplayRequest* r, ObjectID v) {
  const ADItem item{v, r->itemType, r->itemNumber, 0};
  if (r->pendingList2 == nullptr) {
    return r->displayData != nullptr && ADInsertItems(r->displayData, kADCalculatedVariables, 1, &item) == kOMDone;
  }
  const Size room = GetHandleSize(r->pendingList2) / Size(sizeof(ADItem));
  if (r->pendingCount2 < 0 || r->pendingCount2 >= room) return false;
  reinterpret_cast<ADItem*>(*r->pendingList2)[r->pendingCount2] = item;
  r->pendingCount2 += 1;
  return true;
}

void LeaveList2(ViewDisplayRequest* r, ObjectID v) {
  if (r->pendingList2 != nullptr) {
    r->pendingCount2 -= 1;
    return;
  }
  const ADItem pattern{v, 0, 0, 0};
  (void)ADRemoveItems(r->displayData, kADCalculatedVariables, &pattern, kADMatchObject, 0);
}

ObjectID Fail(ObjectID v) {
  if (v != 0 && OMObjectIsReallyHere(v)) OMDisposeObject(&v);
  return 0;
}

}  // namespace

extern "C" {

void SetCalcVarWidth(ObjectID variable, ObjectID dataSet) {
  if (variable == 0 || dataSet == 0) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  MakeCurPortTheDataSet(dataSet);
  nbhooks::SetVariableDefaultWidth(variable);
  SetPort(saved);
}

ObjectID CreateCalcVar(UInt32 dataType, ObjectID source, ConstStr255Param name, ObjectID dataSet,
                       ViewDisplayRequest* request) {
  if (request == nullptr) return 0;
  const ObjectID document = source != 0 ? OMGetObjectDocument(source) : OMGetObjectDocument(request->analysisDisplay);
  const ObjectID v = OMNewObject(kTCalcVariableClass, document);
  if (v == 0) return 0;
  if (!Configure(v, dataType, source, name)) return Fail(v);
  if (OMMakeDependent(request->analysisDisplay, v) != kOMDone) return Fail(v);
  if (source != 0 && OMMakeDependent(source, v) != kOMDone) return Fail(v);
  if (!EnterList2(request, v)) return Fail(v);
  if (dataSet != 0) {
    SetCalcVarWidth(v, dataSet);
    if (TackOneVariableOntoDataSet(dataSet, v) != noErr) {
      LeaveList2(request, v);
      return Fail(v);
    }
  }
  if (source != 0 && request->displayData != nullptr) {
    const ADItem pattern{source, 0, 0, 0};
    ADIncrUseCounts(request->displayData, kADResultVariables, 1, &pattern, kADMatchObject);
  }
  return v;
}

}  // extern "C"
