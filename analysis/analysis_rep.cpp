/*
** The analysis representation: creating it with its first result, freeing
** everything it owns, copying it for a clone, and counting the outputs that
** views and other clients have asked for.
**
** Invariant: the handle always has room for max(1, resultCount) result
** entries after the fixed part, and resultCount never exceeds that room;
** every routine that walks the entries trusts only that count.
*/
#include <cstring>

#include "analysis.h"
#include "analysis/analysis_internal.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"

namespace {

// The record travels as the creation argument, and the result's create step writes the new
// display's id back into it, so it must outlive the call. Without a class or an owning analysis
// nothing is created and 0 comes back.
ObjectID CreateResult(ResultCreationRecord* record, ObjectID document) {
  if (record->resultClass == 0 || record->analysis == 0) return 0;
  return OMNewObjectWithInitialization(record->resultClass, document, reinterpret_cast<uintptr_t>(record));
}

// Points straight into the counts handle, so the pointer must be fetched again after anything that
// can move memory. Nil means the rep has no counters.
SInt32* RequestCounts(const AnalysisRep* rep) {
  return rep->requests.requestCounts == nullptr ? nullptr : reinterpret_cast<SInt32*>(*rep->requests.requestCounts);
}

OMStatus SendRequestCount(ObjectID analysis, SInt16 displayType, UInt8 add, UInt8 viewFlag) {
  RequestCountMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisRequestCount;
  m.displayType = displayType;
  m.add = add;
  m.viewFlag = viewFlag;
  return OMSendMessage(&m.header);
}

}  // namespace

namespace nbanalysis {

// The pointer holds only until the handle moves; callers take it again after allocating or calling
// other objects.
AnalysisRep* Rep(Handle rep) { return reinterpret_cast<AnalysisRep*>(*rep); }

// A handle shorter than the fixed part gives 0, and a trailing partial entry is not counted.
SInt32 ResultRoom(Handle rep) {
  Size bytes = GetHandleSize(rep) - static_cast<Size>(sizeof(AnalysisRep));
  return bytes <= 0 ? 0 : SInt32(bytes / static_cast<Size>(sizeof(AnalysisResultEntry)));
}

SInt32 ResultCount(Handle rep) {
  SInt32 n = Rep(rep)->resultCount;
  SInt32 room = ResultRoom(rep);
  return n < 0 ? 0 : (n > room ? room : n);
}

// Returns a copy, so the entry stays usable when a later call moves the rep. The index is not
// checked; keep it below ResultCount.
AnalysisResultEntry Result(Handle rep, SInt32 i) { return AnalysisRepResults(Rep(rep))[i]; }

// A result can be created while its display could not; then the id is returned with *display set
// to 0, and the caller must handle both.
ObjectID NewResult(ObjectID analysis, CellDesc cell, ClassID resultClass, ClassID displayClass, UInt16 size,
                   ObjectID* display) {
  ResultCreationRecord record{cell, analysis, resultClass, displayClass, size, 0};
  ObjectID result = CreateResult(&record, OMGetObjectDocument(analysis));
  *display = result != 0 ? record.display : 0;
  return result;
}

// Any resize failure is reported as memFullErr. resultCount is left alone, so the caller has to
// keep it within the new room.
OSErr SetResultRoom(Handle rep, SInt32 results) {
  OSErr err = NiceSetHandleSize(rep, AnalysisRepSize(results));
  return err == noErr ? noErr : memFullErr;
}

void FirstResultClasses(Handle rep, ClassID* resultClass, ClassID* displayClass) {
  *resultClass = *displayClass = 0;
  for (SInt32 i = 0; i < ResultCount(rep); ++i) {
    AnalysisResultEntry e = Result(rep, i);
    if (e.result == 0) continue;
    *resultClass = OMGetObjectClass(e.result);
    *displayClass = e.display != 0 ? OMGetObjectClass(e.display) : 0;
    return;
  }
}

// The clone gets one fresh result of the source's classes instead of the computed ones; its
// request counts start at zero. If the source has no existing result, both classes are 0, the
// set-up cannot create a result and the clone fails with nil.
Handle CloneRep(Handle source, ObjectID clone) {
  Handle copy = NiceNewHandleClear(AnalysisRepSize(1));
  if (copy == nullptr) return nullptr;
  AnalysisRep* s = Rep(source);
  ClassID resultClass = 0, displayClass = 0;
  FirstResultClasses(source, &resultClass, &displayClass);
  AnalysisInitRecord init{s->analysisSet, s->calculationState};
  OSErr err = InitAnalysisRep(copy, clone, resultClass, displayClass, s->resultDataSize, s->countRowsPerCell,
                              s->resultsPerCell, s->requests.displayTypeCount, &init);
  if (err == noErr) {
    Rep(copy)->byLevelAccess = Rep(source)->byLevelAccess;
    Handle parameters = Rep(source)->parameters;
    if (parameters != nullptr) {
      // The parameters are duplicated because each rep disposes its own handle.
      Handle p = nullptr;
      err = NiceHandToHand(parameters, &p);
      if (err == noErr) Rep(copy)->parameters = p;
    }
  }
  if (err != noErr) {
    // Tossing frees what the rep owns but not the rep's handle, which has to go separately
    // afterwards.
    TossAnalysisRep(copy);
    DisposeHandle(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace nbanalysis

using nbanalysis::Rep;

extern "C" {

// Checks only; it does not lock. wasUnlocked is written only on success.
Boolean SetUpCurrentAnalysis(Handle rep, UInt8* wasUnlocked) {
  if (rep == nullptr || !ValidHandle(rep) || GetHandleSize(rep) < AnalysisRepSize(0)) return false;
  if (wasUnlocked != nullptr) *wasUnlocked = IsLocked(rep) ? 0 : 1;
  return true;
}

// Expects room for at least one result entry, since the first one is written without a check. On
// failure the rep may be partly filled, and the caller tosses it, as CloneRep does.
OMStatus InitAnalysisRep(Handle rep, ObjectID analysis, ClassID resultClass, ClassID displayClass,
                         UInt16 resultDataSize, UInt8 countRowsPerCell, UInt8 resultsPerCell,
                         SInt16 displayTypeCount, const AnalysisInitRecord* init) {
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  AnalysisRep* r = Rep(rep);
  r->analysis = analysis;
  r->status = kAnalysisNotInitialised;
  r->analysisSet = init != nullptr ? init->analysisSet : 0;
  r->calculationState = init != nullptr ? init->calculationState : 0;
  r->countRowsPerCell = countRowsPerCell;
  r->resultsPerCell = resultsPerCell;
  r->byLevelAccess = 0;
  r->parameters = nullptr;
  r->usage = nullptr;
  r->accessMethod = nullptr;
  r->subsetInfo = nullptr;
  r->lentResults = nullptr;
  r->resultDataSize = resultDataSize;
  SInt16 types = displayTypeCount < 0 ? 0 : displayTypeCount;
  r->requests = DisplayRequestBlock{types, 0, 0, nullptr};
  Handle counts = NiceNewHandleClear(static_cast<Size>(types) * 4);
  // The allocation may have moved the rep, so the pointer is taken again.
  r = Rep(rep);
  AnalysisResultEntry* first = AnalysisRepResults(r);
  if (counts == nullptr) {
    // A count of 0 keeps a later toss from walking entries that were never filled.
    r->resultCount = 0;
    first->result = 0;
    first->display = 0;
    return memFullErr;
  }
  r->requests.requestCounts = counts;
  r->resultCount = 1;
  ObjectID display = 0;
  ObjectID result = nbanalysis::NewResult(analysis, nullptr, resultClass, displayClass, resultDataSize, &display);
  first = AnalysisRepResults(Rep(rep));
  // Both ids are stored even when the display is missing, so that a toss can still find and
  // dispose the result.
  first->result = result;
  first->display = display;
  return result == 0 || display == 0 ? kAnalysisNotAnswered : kOMDone;
}

void TossAnalysisRep(Handle rep) {
  if (!SetUpCurrentAnalysis(rep, nullptr)) return;
  SInt32 n = nbanalysis::ResultCount(rep);
  for (SInt32 i = 0; i < n; ++i) {
    ObjectID result = AnalysisRepResults(Rep(rep))[i].result;
    // The entry is emptied before its object is disposed, so code run by the disposal finds no id
    // of a dying result here.
    AnalysisRepResults(Rep(rep))[i] = AnalysisResultEntry{0, 0};
    if (result != 0 && OMObjectIsReallyHere(result)) OMDisposeObject(&result);
  }
  AnalysisRep* r = Rep(rep);
  r->resultCount = 0;
  DisposeAndClear(&r->parameters);
  DisposeVarUsage(&Rep(rep)->usage);
  if (Rep(rep)->accessMethod != nullptr) TrashAccessMethod(&Rep(rep)->accessMethod);
  if (Rep(rep)->subsetInfo != nullptr) DisposeSubsetInfo(&Rep(rep)->subsetInfo);
  if (Rep(rep)->analysis != 0) OMImChanging(Rep(rep)->analysis, kChangeEdit);
  r = Rep(rep);
  DisposeAndClear(&r->requests.requestCounts);
  r->requests.calculationTotal = 0;
  r->requests.viewTotal = 0;
  r->status = kAnalysisNotInitialised;
}

void SetAnalysisStatus(ObjectID analysis, AnalysisStatus status) {
  Handle rep = OMGetObjectData(analysis);
  if (!SetUpCurrentAnalysis(rep, nullptr)) return;
  // An unchanged status is not announced as a change.
  if (Rep(rep)->status == status) return;
  OMImChanging(analysis, kChangeEdit);
  Rep(rep)->status = status;
}

// Display types count from 1: type 3 uses slot 2 and needs at least 12 bytes of counters. A
// removal must pass the same viewFlag as its addition, because the counter per type does not
// record which total was raised.
void UpdateDisplayRequests(Handle rep, SInt16 displayType, UInt8 add, UInt8 viewFlag) {
  if (!SetUpCurrentAnalysis(rep, nullptr)) return;
  AnalysisRep* r = Rep(rep);
  SInt32* counts = RequestCounts(r);
  if (counts == nullptr || displayType < 1 || displayType > r->requests.displayTypeCount) return;
  if (GetHandleSize(r->requests.requestCounts) < static_cast<Size>(displayType) * 4) return;
  // Removing a request that was never counted is ignored, which keeps the counter from going below
  // zero and leaves the totals alone.
  if (!add && counts[displayType - 1] < 1) return;
  OMImChanging(r->analysis, kChangeEdit);
  r = Rep(rep);
  SInt32 step = add ? 1 : -1;
  RequestCounts(r)[displayType - 1] += step;
  if (viewFlag)
    r->requests.viewTotal += step;
  else
    r->requests.calculationTotal += step;
}

OMStatus IncrementAnalysisDisplayCount(ObjectID analysis, SInt16 displayType, UInt8 viewFlag) {
  return SendRequestCount(analysis, displayType, 1, viewFlag);
}

OMStatus DecrementAnalysisDisplayCount(ObjectID analysis, SInt16 displayType, UInt8 viewFlag) {
  return SendRequestCount(analysis, displayType, 0, viewFlag);
}

OMStatus GetRequestedDisplayList(ObjectID analysis, SInt16* count, Handle* displayTypes) {
  RequestedDisplaysMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisRequestedDisplays;
  OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *displayTypes = status == kOMDone ? m.displayTypes : nullptr;
  // A failed answer may still carry a list; the caller is given nil, so it is freed here.
  if (status != kOMDone && m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  return status;
}

}  // extern "C"

namespace nbanalysis {

// Lists the types with a positive count, in ascending order. Counts of 2, 0, 1 give n = 2, a
// 4-byte handle and the types 1 and 3. When nothing is requested the answer is kOMDone with a nil
// list, so callers must test the count before using the handle.
OMStatus RequestedDisplays(Handle rep, SInt16* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  AnalysisRep* r = Rep(rep);
  SInt32* counts = RequestCounts(r);
  if (counts == nullptr) return kOMDone;
  SInt16 types = r->requests.displayTypeCount;
  if (GetHandleSize(r->requests.requestCounts) < static_cast<Size>(types) * 4) return kOMDone;
  SInt16 n = 0;
  for (SInt16 t = 0; t < types; ++t)
    if (counts[t] > 0) ++n;
  if (n == 0) return kOMDone;
  Handle out = NiceNewHandle(static_cast<Size>(n) * 2);
  if (out == nullptr) return memFullErr;
  // Allocating the list can move memory, so the counters are located again before the second pass.
  counts = RequestCounts(Rep(rep));
  SInt16* p = reinterpret_cast<SInt16*>(*out);
  for (SInt16 t = 0; t < types; ++t)
    if (counts[t] > 0) *p++ = SInt16(t + 1);
  *count = n;
  *list = out;
  return kOMDone;
}

}  // namespace nbanalysis
