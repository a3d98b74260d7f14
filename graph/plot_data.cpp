/*
** Plot data gathering, the shared part: lookups of the variables behind an
** output (an item of an analysis display: object, item type, item number),
** one whole gathering in the request's mode, and the number of cells a
** row gathering sorts its rows into. The walks themselves live in
** plot_data_cells.cpp (mode 1) and plot_data_rows.cpp (mode 2).
**
** Every lookup answers "nothing" (0, nil, false) for a display that is not
** a live object or that cannot map the item, so plots keep their defaults.
*/
#include "graph/plot_data_internal.h"
#include "analysis.h"
#include "variables.h"
#include "variable_usage.h"

extern "C" {

// Maps the item to a temporary usage, with no extra pairs, and counts the entries that carry the
// role. The usage belongs to this call and is disposed before returning, so only the number gets
// out.
SInt32 CountVarSpecRole(SInt32 role, ObjectID display, const DisplayItemRef* spec) {
  if (spec == nullptr || display == 0 || !OMObjectIsReallyHere(display)) return 0;
  VarUsage usage = nullptr;
  if (MapVarSpecToVarUsage(display, 0, nullptr, spec, &usage) != kOMDone) return 0;
  const SInt32 count = usage == nullptr ? 0 : CountUsage(usage, SInt16(role));
  if (usage != nullptr) DisposeVarUsage(&usage);
  return count;
}

Boolean HasVarSpecRole(SInt32 role, ObjectID display, const DisplayItemRef* spec) {
  return CountVarSpecRole(role, display, spec) != 0;
}

// Passes a list of one pair, the item type and number asked for, along with the spec, and takes
// the first variable ID of the answer; further IDs are dropped.
ObjectID GetVarSpecItemVariable(UInt16 itemType, UInt16 itemNumber, ObjectID display, const DisplayItemRef* spec) {
  if (spec == nullptr || display == 0 || !OMObjectIsReallyHere(display)) return 0;
  Handle pairs = NewHandle(Size(sizeof(VarSpec)));
  if (pairs == nullptr) return 0;
  *reinterpret_cast<VarSpec*>(*pairs) = VarSpec{SInt16(itemType), SInt16(itemNumber)};
  UInt16 count = 0;
  Handle ids = nullptr;
  const OMStatus status = MapVarSpecToVarIDs(display, 1, pairs, spec, &count, &ids);
  // The pair list is needed only during the mapping, so it is freed here before the status is
  // looked at, which covers the failing path too.
  DisposeHandle(pairs);
  ObjectID variable = 0;
  // The ID is copied out before its handle is disposed; the count test keeps an empty list from
  // being read.
  if (status == kOMDone && ids != nullptr && count > 0) variable = *reinterpret_cast<const ObjectID*>(*ids);
  if (ids != nullptr) DisposeHandle(ids);
  return variable;
}

ObjectID GetVarSpecVariable(UInt16 itemType, ObjectID display, const DisplayItemRef* spec) {
  return GetVarSpecItemVariable(itemType, 1, display, spec);
}

UInt8 VarSpecVariableHasData(UInt16 itemType, ObjectID display, const DisplayItemRef* spec) {
  const ObjectID variable = GetVarSpecVariable(itemType, display, spec);
  return variable != 0 && DoesVariableHaveData(variable) ? 1 : 0;
}

// Both outputs are cleared first, so an early return leaves a zero count and a nil handle. On
// success with dimensions, the caller owns the handle of extents. An extent is upper + 1 - lower:
// bounds 1 to 5 give 5, and so do 0 to 4.
OMStatus GetVarSpecVariableDims(UInt16 itemType, ObjectID display, const DisplayItemRef* spec, SInt16* count,
                                Handle* extents) {
  *count = 0;
  *extents = nullptr;
  const ObjectID variable = GetVarSpecVariable(itemType, display, spec);
  if (variable == 0) return kOMNotHandled;
  VariableShapeAddressMessage shape{};
  shape.header.target = variable;
  shape.header.code = kVarGetShapeByAddress;
  const OMStatus status = OMSendMessage(&shape.header);
  if (status != kOMDone) return status;
  // A variable without dimensions is a success with a nil handle, so callers must check the count
  // before reading extents.
  if (shape.dimensionCount <= 0) return kOMDone;
  if (shape.dimensionCount > kMaxVariableDimensions || shape.upper == nullptr || shape.lower == nullptr)
    return kOMNotHandled;
  Handle h = NewHandle(Size(shape.dimensionCount) * Size(sizeof(SInt16)));
  if (h == nullptr) return memFullErr;
  for (SInt16 d = 0; d < shape.dimensionCount; ++d)
    reinterpret_cast<SInt16*>(*h)[d] = SInt16(shape.upper[d] + 1 - shape.lower[d]);
  *count = shape.dimensionCount;
  *extents = h;
  return kOMDone;
}

void GatherPlotData(const GatherRequest* request, UInt8 splitAllowed, UInt8 busy, SInt16 pairCount, Handle pairs,
                    ObjectID specObject, UInt32 valueKind, void* context, GatherCallback callback) {
  if (request == nullptr) return;
  GatherState state = nullptr;
  UInt32 count = 0;
  if (request->mode == kGatherCells) {
    // A failed begin has already released its state and left it nil, so returning without the end
    // call leaks nothing.
    if (GatherCellsBegin(request, splitAllowed, busy, pairCount, pairs, specObject, valueKind, &state) != kOMDone)
      return;
    GatherCellsStep(request, kGatherNoLimit, state, callback, context, &count);
    GatherCellsEnd(&state);
  } else if (request->mode == kGatherRows) {
    if (GatherRowsBegin(request, splitAllowed, busy, pairCount, pairs, specObject, valueKind, &state) != kOMDone)
      return;
    GatherRowsStep(request, kGatherNoLimit, state, callback, context, &count);
    GatherRowsEnd(&state);
  }
}

UInt32 GatherCellCount(const GatherRequest* request) {
  if (request == nullptr || request->mode != kGatherRows) return 0;
  if (!request->split) return 1;
  SubsetInfoHandle subsets = GetSubsetInfo(request->analysis);
  // Without subsets the row gathering does not split and hands out each row as cell 1, hence one
  // cell here.
  if (subsets == nullptr || *subsets == nullptr) return 1;
  const SInt32 cells = reinterpret_cast<const SubsetInfo*>(*subsets)->cellCount;
  // Clamped before the cast, since -1 would become 4294967295 cells.
  return cells < 0 ? 0 : UInt32(cells);
}

}  // extern "C"
