/*
** Stand-ins for the analysis result class and its senders, until that work
** lands: enough of the base result for an analysis to create, compute, toss
** and dispose its results (data initialised from the creation record, the
** display made, the cell, status and update requests answered).
*/
#include <cstring>

#include "analysis.h"
#include "om_changes.h"
#include "platform/memory/memory.h"

namespace {

AnalysisResultData* Data(Handle h) { return reinterpret_cast<AnalysisResultData*>(*h); }

OMStatus Create(OMCreateMessage& m) {
  Handle h = NewHandleClear(sizeof(AnalysisResultData));
  if (h == nullptr) return memFullErr;
  auto* record = reinterpret_cast<ResultCreationRecord*>(m.initArg);
  AnalysisResultData* d = Data(h);
  d->result = m.header.target;
  d->status = kAnalysisNoResults;
  if (record != nullptr) {
    d->cell = record->cell;
    d->analysis = record->analysis;
    if (record->resultDataSize > 0) {
      Handle p = NewHandleClear(record->resultDataSize);
      Data(h)->privateData = p;
    }
    if (record->displayClass != 0) {
      DisplayCreationRecord dr{record->displayClass, m.header.target, record->analysis};
      ObjectID display = OMNewObjectWithInitialization(record->displayClass, OMGetObjectDocument(m.header.target),
                                                       reinterpret_cast<uintptr_t>(&dr));
      Data(h)->display = display;
      record->display = display;
    }
  }
  m.data = h;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  Handle h = m->data;
  if (h == nullptr) return kOMDone;
  ObjectID display = Data(h)->display;
  if (display != 0 && OMObjectIsReallyHere(display)) OMDisposeObject(&display);
  CellDesc cell = Data(h)->cell;
  if (cell != nullptr) DisposeSubsetCellDesc(&cell);
  if (Data(h)->results != nullptr) DisposeHandle(Data(h)->results);
  if (Data(h)->privateData != nullptr) DisposeHandle(Data(h)->privateData);
  DisposeHandle(h);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus Toss(OMMessage* m) {
  if (m->data == nullptr) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeEdit);
  if (status != kOMDone) return status;
  Handle results = Data(m->data)->results;
  if (results != nullptr) DisposeHandle(results);
  Data(m->data)->results = nullptr;
  Data(m->data)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus LendAndForward(OMMessage* m, Handle rep, AnalysisStatus* status) {
  if (m->data == nullptr) return kOMNotHandled;
  ObjectID display = Data(m->data)->display;
  if (display == 0) return kOMNotHandled;
  if (rep != nullptr && *rep != nullptr) reinterpret_cast<AnalysisRep*>(*rep)->lentResults = Data(m->data)->results;
  *status = Data(m->data)->status;
  OMStatus answer = OMForwardMessage(m, display);
  *status = 0;
  if (rep != nullptr && *rep != nullptr) reinterpret_cast<AnalysisRep*>(*rep)->lentResults = nullptr;
  return answer;
}

}  // namespace

extern "C" {

OMStatus TAnalysisResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(m));
    case kOMDispose: return Dispose(m);
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = 1; return kOMDone;
    case kResultGetCell:
      if (m->data == nullptr) return kOMNotHandled;
      OMArgs<ResultCellMessage>(m).cell = Data(m->data)->cell;
      return kOMDone;
    case kResultGetStatus:
      if (m->data == nullptr) return kOMNotHandled;
      OMArgs<ResultStatusMessage>(m).status = Data(m->data)->status;
      return kOMDone;
    case kResultSetStatus: {
      if (m->data == nullptr) return kOMNotHandled;
      OMStatus status = OMImChanging(m->target, kChangeEdit);
      if (status == kOMDone) Data(m->data)->status = OMArgs<ResultStatusMessage>(m).status;
      return status;
    }
    case kResultToss: return Toss(m);
    case kResultResynchronise: return kOMDone;
    case kResultUpdateOutputs: {
      auto& u = OMArgs<UpdateOutputsMessage>(m);
      return LendAndForward(m, u.rep, &u.status);
    }
    case kDisplayBuild:
    case kDisplayRemove: {
      auto& b = OMArgs<DisplayBuildMessage>(m);
      return LendAndForward(m, b.rep, &b.status);
    }
    default: return OMInheritMessage(m);
  }
}

OMStatus TossAnalysisResult(ObjectID result) { return OMSendSimpleMsg(result, kResultToss); }

OMStatus UpdateOutputs(ObjectID result, UInt32 kind, uintptr_t argument, Handle rep) {
  UpdateOutputsMessage m{};
  m.header.target = result;
  m.header.code = kResultUpdateOutputs;
  m.kind = kind;
  m.argument = argument;
  m.rep = rep;
  return OMSendMessage(&m.header);
}

CellDesc GetAnalysisResultCell(ObjectID result) {
  ResultCellMessage m{};
  m.header.target = result;
  m.header.code = kResultGetCell;
  return OMSendMessage(&m.header) == kOMDone ? m.cell : nullptr;
}

}  // extern "C"
