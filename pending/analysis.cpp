/*
** Stand-ins for the analysis framework's display side and the analysis
** set, until that work is built: class dispatchers that inherit everything
** (pending_classes.h), display requests kept as counts on the analysis, and
** view displays and their notes kept in lists tests can read.
*/
#include "pending/analysis_display.h"

#include <map>

#include "pending/pending_classes.h"
#include "platform/memory/memory.h"

PENDING_CLASS(TAnalysisDisplay)
PENDING_CLASS(TAnalysisSet)

namespace {

std::multimap<ObjectID, ObjectID>& ViewDisplays() {
  static std::multimap<ObjectID, ObjectID> displays;
  return displays;
}

OMStatus SendRequest(SInt32 code, ObjectID analysis, ObjectID view, SInt16 count, Handle types, UInt8* added) {
  RequestDisplaysMessage m{};
  m.header.target = analysis;
  m.header.code = code;
  m.view = view;
  m.count = count;
  m.displayTypes = types;
  OMStatus status = OMSendMessage(&m.header);
  if (added != nullptr) *added = m.added;
  return status;
}

SInt16 TypeAt(Handle types, SInt16 i) { return reinterpret_cast<SInt16*>(*types)[i]; }

SInt16 UsableCount(SInt16 count, Handle types) {
  if (types == nullptr || count < 1) return 0;
  Size room = GetHandleSize(types) / 2;
  return count > room ? SInt16(room) : count;
}

}  // namespace

void PendingAddViewDisplay(ObjectID display, ObjectID displayObject) {
  ViewDisplays().emplace(display, displayObject);
}

std::vector<PendingDisplayNote>& PendingDisplayNotes() {
  static std::vector<PendingDisplayNote> notes;
  return notes;
}

void PendingAnalysisDisplayReset() {
  ViewDisplays().clear();
  PendingDisplayNotes().clear();
}

extern "C" {

OMStatus RequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes, UInt8 calculate,
                         UInt8, UInt8* added) {
  if (added != nullptr) *added = 0;
  SInt16 n = UsableCount(count, displayTypes);
  for (SInt16 i = 0; i < n; ++i) IncrementAnalysisDisplayCount(analysis, TypeAt(displayTypes, i), view != 0);
  OMStatus status = SendRequest(kAnalysisRequestDisplays, analysis, view, n, displayTypes, added);
  if (status == kOMDone && calculate) status = CalculateAnalysis(analysis);
  return status;
}

OMStatus UnrequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes) {
  SInt16 n = UsableCount(count, displayTypes);
  for (SInt16 i = 0; i < n; ++i) DecrementAnalysisDisplayCount(analysis, TypeAt(displayTypes, i), view != 0);
  return SendRequest(kAnalysisUnrequestDisplays, analysis, view, n, displayTypes, nullptr);
}

OMStatus RequestOutputs(ObjectID analysis, ObjectID view, SInt16 outputID, SInt16 count, Handle outputIDs,
                        UInt8 calculate, UInt8 alert, UInt8* added) {
  *added = 0;
  OutputsOfRequestMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisOutputsOfRequest;
  m.outputID = outputID;
  m.count = count;
  m.outputItems = outputIDs;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone || m.displayCount < 1 || m.displayTypes == nullptr) {
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
    return status;
  }
  status = RequestDisplays(analysis, view, m.displayCount, m.displayTypes, calculate, alert, added);
  *added = 1;
  DisposeHandle(m.displayTypes);
  return status;
}

OMStatus AddNoteToDisplayObject(ObjectID displayObject, ConstStr255Param text, UInt8) {
  PendingDisplayNotes().push_back({displayObject, std::vector<unsigned char>(text + 1, text + 1 + text[0])});
  return kOMDone;
}

OMStatus DoForEachADItem(ObjectID display, UInt16, AnalysisViewDisplayProc proc, uintptr_t refCon) {
  auto range = ViewDisplays().equal_range(display);
  std::vector<ObjectID> objects;
  for (auto it = range.first; it != range.second; ++it) objects.push_back(it->second);
  for (ObjectID o : objects) {
    OMStatus status = proc(display, o, refCon);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus GetDisplaySourceList(ObjectID object, ClassID sourceClass, SInt16* count, ObjectID* source, Handle* list) {
  DataSourceMessage m{};
  m.header.target = object;
  m.header.code = kAnalysisDataSource;
  m.sourceClass = sourceClass;
  OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *source = status == kOMDone ? m.source : 0;
  *list = status == kOMDone ? m.sources : nullptr;
  return status;
}

ObjectID ReturnCompanionView(ObjectID analysisSet) {
  if (analysisSet == 0) return 0;
  PendingSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kPendingSetCompanionView;
  return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
}

OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis) {
  if (analysisSet == 0) return kOMNotHandled;
  PendingSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kPendingSetTakeAnalysis;
  m.object = analysis;
  return OMSendMessage(&m.header);
}

}  // extern "C"

/* ---- The view's selection services the results browser calls ---- */

std::vector<std::string>& PendingViewSelectionCalls() {
  static std::vector<std::string> calls;
  return calls;
}

extern "C" {

OMStatus ViewSendToSelectedItem(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("item " + std::to_string(code));
  return kOMDone;
}

OMStatus ViewSendToViewObject(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("view " + std::to_string(code));
  return kOMDone;
}

OMStatus SelectViewItemOfObject(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("select " + std::to_string(object));
  return kOMDone;
}

OMStatus ViewScrollItemIntoView(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("scroll " + std::to_string(object));
  return kOMDone;
}

}  // extern "C"
