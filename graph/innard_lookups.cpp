/*
** The innard's C interface: what plots and the spreadsheet read through
** the innard's data handle (its named parameters, the variables of its
** output) and the index table set-up a class asks for.
**
** The named-parameter lookups answer 3 for every kind of absence (no
** parameter object, no such key or index, a value of another size), so a
** caller treats 3 as "not set" and keeps its default. A lookup never makes
** the parameter object: only the parameter messages do.
*/
#include "graph/innard_internal.h"
#include "om_changes.h"
#include "variables.h"

namespace {

constexpr UInt8 kParameterKeyLimit = 31;

/* The innard's item with another object in front. */
bool ItemOf(Handle innard, ObjectID object, DisplayItemRef* spec, ObjectID* display) {
  const InnardRecord* r = nbinnard::InnardOf(innard);
  if (r == nullptr || !OMValidObjectID(r->analysisDisplay)) return false;
  *spec = DisplayItemRef{object, r->itemType, r->itemNumber};
  *display = r->analysisDisplay;
  return true;
}

}  // namespace

extern "C" {

OMStatus InnardFindParamValue(Handle innard, ConstStr255Param key, SInt16 index, UInt32 size, void* buffer) {
  const InnardRecord* r = nbinnard::InnardOf(innard);
  if (r == nullptr || key == nullptr || key[0] > kParameterKeyLimit || buffer == nullptr) return kOMNotHandled;
  const ObjectID parameters = r->parameters;
  if (parameters == 0 || !OMObjectIsReallyHere(parameters)) return kOMNotHandled;
  UInt32 got = size;
  const OMStatus status = ParameterFindIthValue(parameters, key, UInt32(index < 1 ? 0 : index), &got, buffer);
  if (status != kOMDone || got != size) return kOMNotHandled;
  return kOMDone;
}

OMStatus InnardFindParamType8(Handle innard, ConstStr255Param key, void* buffer) {
  return InnardFindParamValue(innard, key, 1, 8, buffer);
}

OMStatus InnardFindParamType2(Handle innard, ConstStr255Param key, void* buffer) {
  return InnardFindParamValue(innard, key, 1, 2, buffer);
}

OMStatus InnardFindShortParam(Handle innard, ConstStr255Param key, void* buffer) {
  return InnardFindParamValue(innard, key, 1, 1, buffer);
}

UInt8 InnardVariableHasData(Handle innard, ObjectID object, SInt32 itemType) {
  DisplayItemRef spec{};
  ObjectID display = 0;
  if (!ItemOf(innard, object, &spec, &display)) return 0;
  return VarSpecVariableHasData(UInt16(itemType), display, &spec);
}

void InnardGetVariableName(StringPtr name, Handle innard, ObjectID object, SInt32 itemType) {
  if (name == nullptr) return;
  name[0] = 0;
  DisplayItemRef spec{};
  ObjectID display = 0;
  if (!ItemOf(innard, object, &spec, &display)) return;
  const ObjectID variable = GetVarSpecVariable(UInt16(itemType), display, &spec);
  if (variable != 0) GetVariableName(variable, name);
}

void InnardGetIndexSetUp(ObjectID innard, SInt16* keyWidth, UInt32* recordSize) {
  InnardIndexSetUpMessage m{};
  m.header.target = innard;
  m.header.code = kInnardIndexSetUp;
  const bool ok = OMSendMessage(&m.header) == kOMDone;
  *keyWidth = ok ? m.keyWidth : 0;
  *recordSize = ok ? m.recordSize : 0;
}

Boolean InnardGatherRequest(Handle innard, GatherRequest* request) {
  const InnardRecord* r = nbinnard::InnardOf(innard);
  if (r == nullptr || request == nullptr) return false;
  *request = GatherRequest{r->analysis, r->analysisDisplay, r->itemType, r->itemNumber, r->requestValue,
                           r->requestFlag};
  return true;
}

}  // extern "C"
