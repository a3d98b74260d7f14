/*
** Cell gathering (mode 1): walks every combination of indices of the
** N-dimensional result variables of an output, odometer fashion with the
** last dimension fastest, and hands each cell's values to a callback. All
** variables must have the same number of dimensions; each dimension runs
** to the largest highest index over the variables. The variables stay
** prepared (916) from the begin call to the end call, which releases them
** (917). A cell where no variable answers its value ends the walk.
*/
#include <algorithm>

#include "graph/plot_data_internal.h"
#include "busy_signals.h"
#include "data_access.h"
#include "finger.h"
#include "variables.h"

namespace {

using nbgather::CellGatherRecord;
using nbgather::kCellStateTag;

CellGatherRecord* CellsOf(Handle h) { return nbgather::StateOf<CellGatherRecord>(h, kCellStateTag); }

ObjectID* Variables(const CellGatherRecord* s) { return reinterpret_cast<ObjectID*>(*s->variables); }
Finger* Values(const CellGatherRecord* s) { return reinterpret_cast<Finger*>(*s->values); }

void DisposeIf(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

/* Releases the values the variables answered (texts they copied). */
void ReleaseValues(CellGatherRecord* s) {
  if (s->values == nullptr) return;
  Finger* values = Values(s);
  for (SInt16 i = 0; i < s->variableCount; ++i) {
    if (FingerOwnsData(&values[i])) DisposeFinger(&values[i]);
  }
}

/* Everything a begin call made, and the busy phase; the variables were
   prepared only when `prepared`. */
void DisposeCells(Handle state, bool prepared) {
  CellGatherRecord* s = CellsOf(state);
  if (s == nullptr) return;
  if (prepared && s->variables != nullptr) {
    for (SInt16 i = 0; i < s->variableCount; ++i) OMSendSimpleMsg(Variables(CellsOf(state))[i], kVarUnprep);
    s = CellsOf(state);
  }
  if (s->busy) SignalEnd();
  ReleaseValues(s);
  DisposeIf(&s->indices);
  DisposeIf(&s->values);
  DisposeIf(&s->variables);
  DisposeIf(&s->extents);
  DisposeIf(&s->indexWords);
  DisposeHandle(state);
}

/* One variable's shape: its dimension count and highest indices. */
OMStatus AskShape(ObjectID variable, VariableShapeAddressMessage* shape) {
  OMSendSimpleMsg(variable, kVarPrep);
  *shape = VariableShapeAddressMessage{};
  shape->header.target = variable;
  shape->header.code = kVarGetShapeByAddress;
  const OMStatus status = OMSendMessage(&shape->header);
  OMSendSimpleMsg(variable, kVarUnprep);
  return status;
}

/* The extents: the largest highest index of each dimension over all
   variables; 3 when the variables do not agree on their dimensions. */
OMStatus MeasureExtents(Handle state) {
  const SInt16 n = CellsOf(state)->variableCount;
  for (SInt16 i = 0; i < n; ++i) {
    VariableShapeAddressMessage shape;
    if (AskShape(Variables(CellsOf(state))[i], &shape) != kOMDone || shape.dimensionCount < 0 ||
        shape.dimensionCount > kMaxVariableDimensions || (shape.dimensionCount > 0 && shape.upper == nullptr)) {
      return kOMNotHandled;
    }
    CellGatherRecord* s = CellsOf(state);
    if (i == 0) {
      s->dimensions = shape.dimensionCount;
      Handle extents = NewHandleClear(Size(shape.dimensionCount) * Size(sizeof(SInt32)));
      if (extents == nullptr) return memFullErr;
      CellsOf(state)->extents = extents;
      s = CellsOf(state);
    } else if (shape.dimensionCount != s->dimensions) {
      DisposeIf(&s->extents);
      return kOMNotHandled;
    }
    auto* extents = reinterpret_cast<SInt32*>(*s->extents);
    for (SInt16 d = 0; d < s->dimensions; ++d) extents[d] = std::max(extents[d], shape.upper[d]);
  }
  return kOMDone;
}

OMStatus BeginCells(const GatherRequest& request, UInt8 passCell, SInt16 pairCount, Handle pairs,
                    ObjectID specObject, Handle state) {
  const DisplayItemRef spec{specObject, request.itemType, request.itemNumber};
  UInt16 count = 0;
  Handle ids = nullptr;
  OMStatus status = MapVarSpecToVarIDs(request.analysisDisplay, UInt16(std::max<SInt16>(pairCount, 0)), pairs,
                                       &spec, &count, &ids);
  if (status != kOMDone) return status;
  if (ids == nullptr) return memFullErr;
  CellsOf(state)->variables = ids;
  CellsOf(state)->variableCount = SInt16(std::min<UInt16>(count, 0x7FFF));
  Handle values = NewHandleClear(Size(CellsOf(state)->variableCount) * Size(sizeof(Finger)));
  if (values == nullptr) return memFullErr;
  CellsOf(state)->values = values;
  for (SInt16 i = 0; i < CellsOf(state)->variableCount; ++i) ClearFinger(&Values(CellsOf(state))[i]);
  status = MeasureExtents(state);
  if (status != kOMDone) return status;
  const SInt16 dims = CellsOf(state)->dimensions;
  Handle indices = NewHandle(Size(dims) * Size(sizeof(SInt16)));
  Handle words = indices == nullptr ? nullptr : NewHandleClear(Size(dims) * Size(sizeof(SInt32)));
  if (words == nullptr) {
    if (indices != nullptr) DisposeHandle(indices);
    return memFullErr;
  }
  for (SInt16 d = 0; d < dims; ++d) reinterpret_cast<SInt16*>(*indices)[d] = 1;
  CellGatherRecord* s = CellsOf(state);
  s->indices = indices;
  s->indexWords = words;
  s->passCell = passCell;
  return kOMDone;
}

/* Asks every variable for its value at the current indices; false when
   none answered. */
bool ReadCell(CellGatherRecord* s) {
  const auto* indices = reinterpret_cast<const SInt16*>(*s->indices);
  auto* words = reinterpret_cast<SInt32*>(*s->indexWords);
  for (SInt16 d = 0; d < s->dimensions; ++d) words[d] = indices[d];
  bool any = false;
  for (SInt16 i = 0; i < s->variableCount; ++i) {
    VariableValueAtMessage m{};
    m.header.target = Variables(s)[i];
    m.header.code = kVarGetValueAt;
    m.value = &Values(s)[i];
    m.indexCount = s->dimensions;
    m.indexes = words;
    if (OMSendMessage(&m.header) == kOMDone) any = true;
  }
  return any;
}

}  // namespace

extern "C" {

OMStatus GatherCellsBegin(const GatherRequest* request, UInt8 passCell, UInt8 busy, SInt16 pairCount, Handle pairs,
                          ObjectID specObject, UInt32 valueKind, GatherState* state) {
  if (state == nullptr) return kOMNotHandled;
  *state = nullptr;
  if (request == nullptr || valueKind != kGatherValues) return kOMNotHandled;
  Handle h = NewHandleClear(Size(sizeof(CellGatherRecord)));
  if (h == nullptr) return memFullErr;
  reinterpret_cast<CellGatherRecord*>(*h)->tag = kCellStateTag;
  if (busy) {
    SignalStart();
    CellsOf(h)->busy = 1;
  }
  const OMStatus status = BeginCells(*request, passCell, pairCount, pairs, specObject, h);
  if (status != kOMDone) {
    DisposeCells(h, false);
    return status;
  }
  for (SInt16 i = 0; i < CellsOf(h)->variableCount; ++i) OMSendSimpleMsg(Variables(CellsOf(h))[i], kVarPrep);
  *state = h;
  return kOMDone;
}

OMStatus GatherCellsStep(const GatherRequest*, SInt32 limit, GatherState state, GatherCallback callback,
                         void* context, UInt32* count) {
  if (count != nullptr) *count = 0;
  CellGatherRecord* s = CellsOf(state);
  if (s == nullptr || callback == nullptr) return kOMNotHandled;
  bool stopped = false;
  UInt32 visited = 0;
  HLock(s->values);
  while (!s->finished && (limit < 0 || visited < UInt32(limit))) {
    ReleaseValues(s);
    if (!ReadCell(s)) {
      s->finished = 1;
      break;
    }
    s->cellNumber += 1;
    visited += 1;
    const bool pass = s->passCell != 0;
    if (!callback(pass ? s->cellNumber : 1, pass ? s->indices : nullptr, s->values, context)) {
      CellsOf(state)->finished = 1;
      break;
    }
    s = CellsOf(state);
    if (!Alt2GoToNextCell(s->extents, s->indices, s->dimensions)) s->finished = 1;
    if (s->busy && StopComputation()) {
      stopped = true;
      break;
    }
  }
  s = CellsOf(state);
  HUnlock(s->values);
  if (count != nullptr) *count = visited;
  return stopped ? kOMCancelled : kOMDone;
}

OMStatus GatherCellsEnd(GatherState* state) {
  if (state == nullptr) return kOMDone;
  DisposeCells(*state, true);
  *state = nullptr;
  return kOMDone;
}

}  // extern "C"
