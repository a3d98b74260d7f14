/*
** TAnalysisResult (class 50, 'ANLR'): what one analysis computed for one
** subset cell. The result owns its cell description, its computed values,
** the private block of the plug-in's result class and its display object.
**
** The result stands between the analysis and its display. Requests that
** concern outputs are forwarded to the display, and the display reads the
** computed values through the AnalysisRep the request carries: for the
** time of the forward the result lends its values handle in the rep's
** lent-results field and its status in the request. Both are cleared once
** the display has answered, so no display keeps a handle it does not own.
** The plug-in's result class answers the computation (1057) itself.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis/analysis_classes.h"
#include "analysis/analysis_stored.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

namespace {

AnalysisResultData* Data(Handle h) { return reinterpret_cast<AnalysisResultData*>(*h); }

bool HasData(OMMessage* m) { return SetUpCurrentResult(m->data, nullptr); }

void DisposeH(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

/* The data of a new result from its creation record (zeros for 4). */
OMStatus InitializeData(ObjectID self, Handle h, ResultCreationRecord* record) {
  ResultCreationRecord none{};
  ResultCreationRecord& r = record != nullptr ? *record : none;
  AnalysisResultData* d = Data(h);
  d->result = self;
  d->results = nullptr;
  d->status = kAnalysisNoResults;
  d->privateData = nullptr;
  d->display = 0;
  d->cell = r.cell;
  d->analysis = r.analysis;
  if (r.resultDataSize > 0) {
    Handle p = NewHandleClear(Size(r.resultDataSize));
    if (p == nullptr) return memFullErr;
    Data(h)->privateData = p;
  }
  ObjectID display = 0;
  if (r.displayClass != 0) {
    DisplayCreationRecord dc{r.displayClass, self, r.analysis};
    display = OMNewObjectWithInitialization(r.displayClass, OMGetObjectDocument(self), reinterpret_cast<uintptr_t>(&dc));
  }
  Data(h)->display = display;
  r.display = display;
  return kOMDone;
}

OMStatus Create(OMCreateMessage& m) {
  Handle h = NewHandleClear(sizeof(AnalysisResultData));
  if (h == nullptr) return memFullErr;
  /* A failed create leaves no object to dispose later, so what was made
     goes here; the display is made last, after the one step that fails. */
  OMStatus status = InitializeData(m.header.target, h, reinterpret_cast<ResultCreationRecord*>(m.initArg));
  if (status != kOMDone) {
    DisposeHandle(h);
    return status;
  }
  m.data = h;
  return kOMDone;
}

OMStatus InitializeSubclassData(OMCreateMessage& m) {
  Handle h = m.data != nullptr ? m.data : m.header.data;
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(AnalysisResultData))) return nilHandleErr;
  return InitializeData(m.header.target, h, nullptr);
}

OMStatus Dispose(OMMessage* m) {
  Handle h = m->data;
  if (!SetUpCurrentResult(h, nullptr)) return kOMDone;
  ObjectID display = Data(h)->display;
  Data(h)->display = 0;
  if (display != 0 && OMObjectIsReallyHere(display)) OMDisposeObject(&display);
  CellDesc cell = Data(h)->cell;
  Data(h)->cell = nullptr;
  DisposeSubsetCellDesc(&cell);
  DisposeH(&Data(h)->results);
  DisposeH(&Data(h)->privateData);
  DisposeHandle(h);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus DataSource(DataSourceMessage& m) {
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  if (!HasData(&m.header)) return kOMNotHandled;
  if (m.sourceClass == kTAnalysisClass) {
    m.count = 1;
    m.source = Data(m.header.data)->analysis;
    return kOMDone;
  }
  if (m.sourceClass == kTAnalysisResultClass) {
    m.count = 1;
    m.source = m.header.target;
    return kOMDone;
  }
  return kOMNotHandled;
}

OMStatus ForwardToAnalysis(OMMessage* m) {
  if (!HasData(m)) return kOMNotHandled;
  return OMForwardMessage(m, Data(m->data)->analysis);
}

OMStatus ForwardToDisplay(OMMessage* m) {
  if (!HasData(m)) return kOMNotHandled;
  return OMForwardMessage(m, Data(m->data)->display);
}

/* The rep a request names, when it is one. */
AnalysisRep* RepOf(Handle rep) {
  return SetUpCurrentAnalysis(rep, nullptr) ? reinterpret_cast<AnalysisRep*>(*rep) : nullptr;
}

/* Lends the values and the status for the time of the forward; the kind-4
   update also hands the display the private block of a computed result. */
OMStatus LendAndForward(OMMessage* m, Handle rep, AnalysisStatus* status, uintptr_t* argument) {
  if (!HasData(m)) return kOMNotHandled;
  const AnalysisResultData d = *Data(m->data);
  if (AnalysisRep* r = RepOf(rep)) r->lentResults = d.results;
  *status = d.status;
  if (argument != nullptr) *argument = d.status == kAnalysisComputed ? reinterpret_cast<uintptr_t>(d.privateData) : 0;
  OMStatus answer = OMForwardMessage(m, d.display);
  *status = 0;
  if (AnalysisRep* r = RepOf(rep)) r->lentResults = nullptr;
  if (argument != nullptr) *argument = 0;
  return answer;
}

OMStatus UpdateOutputsAnswer(UpdateOutputsMessage& m) {
  uintptr_t* argument = m.kind == kUpdateAfterCalculation ? &m.argument : nullptr;
  return LendAndForward(&m.header, m.rep, &m.status, argument);
}

OMStatus NumberFormat(NumberFormatMessage& m) {
  if (!HasData(&m.header) || m.display != Data(m.header.data)->display) return kOMNotHandled;
  return LendAndForward(&m.header, m.rep, &m.status, nullptr);
}

OMStatus DisplayRequest(DisplayBuildMessage& m) { return LendAndForward(&m.header, m.rep, &m.status, nullptr); }

/* 1050 to 1055: the setters announce the change first and store nothing
   when the announcement fails. */
OMStatus Field(OMMessage* m) {
  if (!HasData(m)) return kOMNotHandled;
  const bool set = m->code == kResultSetAnalysis || m->code == kResultSetCell || m->code == kResultSetStatus;
  if (set) {
    OMStatus status = OMImChanging(m->target, kChangeEdit);
    if (status != kOMDone) return status;
  }
  AnalysisResultData* d = Data(m->data);
  switch (m->code) {
    case kResultSetAnalysis: d->analysis = OMArgs<ResultAnalysisMessage>(m).analysis; break;
    case kResultGetAnalysis: OMArgs<ResultAnalysisMessage>(m).analysis = d->analysis; break;
    case kResultSetCell: {
      /* The result owns its cell: a replaced description goes. */
      CellDesc old = d->cell;
      d->cell = OMArgs<ResultCellMessage>(m).cell;
      if (old != nullptr && old != d->cell) DisposeSubsetCellDesc(&old);
      break;
    }
    case kResultGetCell: OMArgs<ResultCellMessage>(m).cell = d->cell; break;
    case kResultSetStatus: d->status = OMArgs<ResultStatusMessage>(m).status; break;
    default: OMArgs<ResultStatusMessage>(m).status = d->status; break;
  }
  return kOMDone;
}

OMStatus Toss(OMMessage* m) {
  if (!HasData(m)) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeEdit);
  if (status != kOMDone) return status;
  DisposeH(&Data(m->data)->results);
  Data(m->data)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus CurveRelease(CurveReleaseMessage& m) {
  if (m.block != nullptr) DisposePtr(m.block);
  m.block = nullptr;
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  m.valid = 1;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TAnalysisResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMChangeNotice: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(m));
    case kOMInitializeData: return InitializeSubclassData(OMArgs<OMCreateMessage>(m));
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return FlattenResultBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResultBlock(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveResultBlock(OMArgs<ResolveIdentifiersMessage>(m));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(m));
    case kOMSetName:
    case kOMClassNotice: return kOMNotHandled;
    case kAnalysisDataSource: return DataSource(OMArgs<DataSourceMessage>(m));
    case kAnalysisStatusText: return ForwardToAnalysis(m);
    case kAnalysisNumberFormat: return NumberFormat(OMArgs<NumberFormatMessage>(m));
    case kResultSetAnalysis:
    case kResultGetAnalysis:
    case kResultSetCell:
    case kResultGetCell:
    case kResultSetStatus:
    case kResultGetStatus: return Field(m);
    case kResultToss: return Toss(m);
    case kResultCompute: return kOMNotHandled;
    case kResultResynchronise: return kOMDone;
    case kResultUpdateOutputs: return UpdateOutputsAnswer(OMArgs<UpdateOutputsMessage>(m));
    case kResultCurveRequest: return kOMNotHandled;
    case kResultCurveRelease: return CurveRelease(OMArgs<CurveReleaseMessage>(m));
    case kResultValue:
    case kResultReservedFirst:
    case kResultReservedFirst + 1:
    case kResultReservedFirst + 2:
    case kResultReservedFirst + 3:
    case kResultReservedFirst + 4:
    case kResultReservedLast: return kOMNotHandled;
    case kDisplayBuild:
    case kDisplayRemove: return DisplayRequest(OMArgs<DisplayBuildMessage>(m));
    case kDisplayItemListFirst:
    case kDisplayItemListSecond: return ForwardToDisplay(m);
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

Boolean SetUpCurrentResult(Handle data, UInt8* wasUnlocked) {
  if (data == nullptr || !ValidHandle(data) || GetHandleSize(data) < Size(sizeof(AnalysisResultData))) return false;
  if (wasUnlocked != nullptr) *wasUnlocked = (HGetState(data) & (1 << kHandleLockedBit)) != 0 ? 0 : 1;
  return true;
}

OMStatus TossAnalysisResult(ObjectID result) { return OMSendSimpleMsg(result, kResultToss); }

static OMStatus Resynchronise(ObjectID result, UInt32 kind, Handle rep, uintptr_t argument) {
  ResultResynchroniseMessage m{};
  m.header.target = result;
  m.header.code = kResultResynchronise;
  m.kind = kind;
  m.argument = argument;
  m.rep = rep;
  return OMSendMessage(&m.header);
}

OMStatus SyncResultForNewVars(ObjectID result, Handle rep, uintptr_t argument) {
  return Resynchronise(result, kUpdateNewVariables, rep, argument);
}

OMStatus SyncResultForNewPars(ObjectID result, Handle rep, uintptr_t argument) {
  return Resynchronise(result, kUpdateNewParameters, rep, argument);
}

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

OMStatus GetResultValue(ObjectID result, UInt16 first, UInt16 second, Finger* value) {
  ResultValueMessage m{};
  m.header.target = result;
  m.header.code = kResultValue;
  m.first = SInt16(first);
  m.second = SInt16(second);
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone && value != nullptr) std::memcpy(value, &m.value, sizeof(Finger));
  return status;
}

}  // extern "C"
