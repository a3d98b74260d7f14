/*
** View displays: the tables and graphs a display places in a view, made
** and addressed through their display objects, and the requests with which
** views ask an analysis for display types and give them up.
**
** A view display is known in the display's list 3 by its innard (the
** spreadsheet of a table, a plot of a graph), never by the display object:
** a graph may show several plots of one or more displays.
*/
#include <cstring>

#include "analysis/analysis_internal.h"
#include "analysis_display.h"
#include "data_variables.h"
#include "om_changes.h"
#include "om_classes.h"
#include "view_services.h"
#include "platform/memory/memory.h"

namespace {

// CreateLineOrCurveDisplay compares class IDs numerically against these two ends, so the IDs of
// the classes it is to accept must lie between them.
constexpr ClassID kFirstLineOrCurve = kTPlottedStraightLineClass;
constexpr ClassID kLastLineOrCurve = kTPlottedNominalCurveClass;

// The ID travels both ways: the caller's value goes into the message and the reply overwrites it,
// even when the status reports failure. Callers must therefore check the status before using the
// object.
OMStatus SendId(ObjectID target, SInt32 code, ObjectID* object) {
  DisplayObjectIdMessage m{};
  m.header.target = target;
  m.header.code = code;
  m.object = *object;
  OMStatus status = OMSendMessage(&m.header);
  *object = m.object;
  return status;
}

// innardClass matters when a display object is to create its innard. JoinDisplayObject passes 0,
// because there the innard already exists and only takes the source.
OMStatus SendSource(ObjectID target, SInt32 code, const DisplaySourceRecord& source, ClassID innardClass) {
  DisplaySourceMessage m{};
  m.header.target = target;
  m.header.code = code;
  m.source = source;
  m.innardClass = innardClass;
  return OMSendMessage(&m.header);
}

// The presence test keeps an object that is already gone from being disposed again. Only the local
// copy of the ID is handed over, so the caller's variable keeps its old value.
void DisposeIfHere(ObjectID object) {
  if (object != 0 && OMObjectIsReallyHere(object)) OMDisposeObject(&object);
}

/* Adds a new innard to the display object an existing innard belongs to. */
ObjectID JoinDisplayObject(ObjectID view, const DisplaySourceRecord& source, ObjectID existing, ClassID innardClass) {
  ObjectID owner = GetDisplayObjectInnardBelongsto(existing);
  if (owner == 0) return 0;
  ObjectID innard = OMSimpleNewObject(innardClass, view);
  if (innard == 0) return 0;
  // The innard takes its source before it is offered to the owner, and the owner isn't asked if
  // that fails. A failure of either step disposes the new innard, so none is left without a
  // display object.
  if (SendSource(innard, kInnardTakeSource, source, 0) != kOMDone ||
      SendId(owner, kDisplayObjectAddInnard, &innard) != kOMDone) {
    DisposeIfHere(innard);
    return 0;
  }
  return innard;
}

ObjectID NewDisplayObject(ObjectID pageComposite, ClassID displayClass, ObjectID view,
                          const DisplaySourceRecord& source, ClassID innardClass, UInt8 graphSetting) {
  ObjectID object = OMSimpleNewObject(displayClass, view);
  if (object == 0) return 0;
  // The object is attached to its view and page, given its graph setting and placed before it is
  // told to create its innard. The setting applies only to graph classes and is thus already
  // stored when the innard is made.
  nbviews::ViewItemAttach(object, view, pageComposite);
  if (OMIsSubclass(displayClass, kTGraphClass)) nbviews::GraphStoreSetting(object, graphSetting);
  nbviews::ViewPlaceAndAddItem(view, object);
  // By now the object is an item of the view, so it has to be taken off there as well as disposed,
  // which GetRidOfDisplayObject does.
  if (SendSource(object, kDisplayObjectCreateInnard, source, innardClass) != kOMDone) {
    GetRidOfDisplayObject(&object);
    return 0;
  }
  Rect extent{};
  // Marks the area of the new item for redrawing. If the extent can't be had, only this step is
  // skipped.
  if (nbviews::ViewItemExtent(object, &extent) == kOMDone) nbviews::ViewInvalRect(view, &extent);
  ObjectID innard = 0;
  // The display object made the innard itself, so its ID has to be asked for.
  if (SendId(object, kDisplayObjectGetInnard, &innard) != kOMDone) return 0;
  return innard;
}

/* Makes the display object (or joins an existing one) and answers the new
   innard, selected in its view, with the variable browser pointed there. */
ObjectID NewViewDisplayObject(ClassID displayClass, ObjectID view, const DisplaySourceRecord& source, ObjectID existing,
                           ClassID innardClass, UInt8 graphSetting) {
  ObjectID pageComposite = 0;
  // Without a page composite nothing has been created yet, so there is nothing to undo.
  if (!nbviews::ViewPageComposite(view, &pageComposite)) return 0;
  // When an existing innard is given, displayClass and graphSetting are not used, since the
  // display object is already there.
  ObjectID innard = existing != 0 ? JoinDisplayObject(view, source, existing, innardClass)
                                  : NewDisplayObject(pageComposite, displayClass, view, source, innardClass, graphSetting);
  if (innard == 0) return 0;
  // Both ways of making the innard return only its ID, so the display object to select is looked
  // up from it.
  ObjectID object = GetDisplayObjectInnardBelongsto(innard);
  if (object != 0) nbviews::SelectViewItem(object);
  nbanalysis::ConfigureBrowserFor(view);
  return innard;
}

DisplaySourceRecord SourceOf(const ViewDisplayRequest& r) {
  // The values are matched to the fields by position, so their order must follow the declaration
  // of DisplaySourceRecord.
  return {r.analysis, r.analysisDisplay, r.itemType, r.itemNumber, r.displayOption, r.displayFlag, 0};
}

/* Steps shared by both makers: the innard depends on its display and
   enters list 3 (or the pending list). */
Boolean EnterList(ViewDisplayRequest& r, ObjectID innard) {
  // Whenever this function returns false it has also disposed the innard if it was still there, so
  // the callers simply return 0.
  if (OMMakeDependent(r.analysisDisplay, innard) != kOMDone) {
    DisposeIfHere(innard);
    return false;
  }
  const ADItem item{innard, r.itemType, r.itemNumber, 0};
  if (r.pendingList3 != nullptr) {
    // The pending list has a fixed room given by the size of its handle and is never grown here.
    // With room for three items and a count of 2, the item goes to index 2 and the count becomes
    // 3; the next one is refused and its innard disposed.
    Size room = GetHandleSize(r.pendingList3) / Size(sizeof(ADItem));
    if (r.pendingCount3 >= 0 && r.pendingCount3 < room) {
      reinterpret_cast<ADItem*>(*r.pendingList3)[r.pendingCount3] = item;
      r.pendingCount3 += 1;
      return true;
    }
  } else if (ADInsertItems(r.displayData, kADViewDisplays, 1, &item) == kOMDone) {
    return true;
  }
  DisposeIfHere(innard);
  return false;
}

/* Each variable shown becomes a predecessor of the innard and gains one
   use in list 1. */
void CountUses(ViewDisplayRequest& r, ObjectID innard) {
  SInt16 n = UsageCount(r.usage);
  // Without a scratch handle the room is 0, and each variable is then counted by a call of its
  // own.
  Size scratchRoom = r.scratchItems != nullptr ? GetHandleSize(r.scratchItems) / Size(sizeof(ADItem)) : 0;
  SInt32 written = 0;
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(r.usage, i, &e) || e.variable == 0) continue;
    OMMakeDependent(e.variable, innard);
    // Only the object is filled in, because kADMatchObject is the matching asked for; the zeros
    // are not meant as a type or number.
    const ADItem pattern{e.variable, 0, 0, 0};
    // Variables are gathered in the scratch list as far as it has room, and the rest are counted
    // at once. With five variables and room for three, two get single calls here and three go
    // together after the loop, so each still gains one use.
    if (written < scratchRoom) reinterpret_cast<ADItem*>(*r.scratchItems)[written++] = pattern;
    else ADIncrUseCounts(r.displayData, kADResultVariables, 1, &pattern, kADMatchObject);
  }
  if (written > 0) {
    // The call receives a raw pointer into the block, so the handle is locked to keep it from
    // moving while lists are being changed.
    HLock(r.scratchItems);
    ADIncrUseCounts(r.displayData, kADResultVariables, written, reinterpret_cast<ADItem*>(*r.scratchItems),
                    kADMatchObject);
    HUnlock(r.scratchItems);
  }
}

void AlertNoOutput() {
  Str255 text{};
  GetNKAErrorString(kAnalysisNoOutputAdded, text);
  nbanalysis::AlertHint(text[0], text + 1);
}

}  // namespace

extern "C" {

// A spreadsheet innard leads to a table and any other class to a graph; only the graph receives
// graphSetting. Uses are counted last, after the innard has entered its list, because a refused
// innard is disposed and must not leave counts behind.
ObjectID CreateViewDisplay(ViewDisplayRequest* r) {
  if (r == nullptr) return 0;
  const DisplaySourceRecord source = SourceOf(*r);
  ObjectID innard = r->innardClass == kTSpreadSheetClass
                        ? NewViewDisplayObject(kTTableClass, r->view, source, r->existingInnard, r->innardClass, 0)
                        : NewViewDisplayObject(kTGraphClass, r->view, source, r->existingInnard, r->innardClass,
                                            r->graphSetting);
  if (innard == 0 || !EnterList(*r, innard)) return 0;
  if (r->usage != nullptr) CountUses(*r, innard);
  return innard;
}

// Accepts just the range of line and curve classes and makes or joins a graph with setting 0.
// Unlike CreateViewDisplay it doesn't go through the usage, so it adds no use counts and no
// dependence on the variables.
ObjectID CreateLineOrCurveDisplay(ViewDisplayRequest* r) {
  if (r == nullptr || r->innardClass < kFirstLineOrCurve || r->innardClass > kLastLineOrCurve) return 0;
  ObjectID innard = NewViewDisplayObject(kTGraphClass, r->view, SourceOf(*r), r->existingInnard, r->innardClass, 0);
  if (innard == 0 || !EnterList(*r, innard)) return 0;
  return innard;
}

OMStatus GetDisplayObjectNumberInfo(ObjectID displayObject, NumberInfo* info) {
  DisplayNumberInfoMessage m{};
  m.header.target = displayObject;
  m.header.code = kDisplayObjectGetNumberInfo;
  OMStatus status = OMSendMessage(&m.header);
  // The caller's record is written only on success, so defaults put there beforehand survive a
  // failure.
  if (status == kOMDone) *info = m.info;
  return status;
}

OMStatus SetDisplayObjectNumberInfo(ObjectID displayObject, const NumberInfo* info) {
  DisplayNumberInfoMessage m{};
  m.header.target = displayObject;
  m.header.code = kDisplayObjectSetNumberInfo;
  m.info = *info;
  return OMSendMessage(&m.header);
}

// Asks a class instead of an object, so the message has no target and the class is passed to the
// send.
OMStatus GetDisplayClassNumberInfo(ClassID displayClass, NumberInfo* info) {
  DisplayNumberInfoMessage m{};
  m.header.code = kDisplayObjectGetNumberInfo;
  OMStatus status = OMSendMessageToClass(&m.header, displayClass);
  if (status == kOMDone) *info = m.info;
  return status;
}

// An answer of 0 means either that the message failed or that the innard has no display object;
// callers treat both alike.
ObjectID GetDisplayObjectInnardBelongsto(ObjectID object) {
  ObjectID owner = 0;
  return SendId(object, kInnardGetDisplayObject, &owner) == kOMDone ? owner : 0;
}

// The object leaves its view before it is disposed, while its ID is still usable. The caller's ID
// ends as 0 in every case, including one that was stale on entry, so a second call does nothing.
void GetRidOfDisplayObject(ObjectID* object) {
  if (object == nullptr) return;
  if (*object != 0 && OMValidObjectID(*object) && OMObjectIsReallyHere(*object)) {
    nbviews::ViewItemTakeOffView(*object);
    OMDisposeObject(object);
  }
  *object = 0;
}

OMStatus RemoveVolatilesFromDisplayObject(ObjectID displayObject) {
  return OMSendSimpleMsg(displayObject, kDisplayRemoveVolatile);
}

OMStatus AddNoteToDisplayObject(ObjectID displayObject, ConstStr255Param text, UInt8 flag) {
  DisplayNoteMessage m{};
  m.header.target = displayObject;
  m.header.code = kDisplayObjectAddNote;
  // The message carries the caller's pointer, so the text must stay in place until the send
  // returns.
  m.text = text;
  m.flag = flag;
  return OMSendMessage(&m.header);
}

// The cell is addressed by a key of two 32-bit numbers, row then column, widened from the 16-bit
// arguments. The key belongs to this function and lasts only for the send; if it can't be
// allocated, the format is not set.
void SetSpreadSheetCellFormatting(ObjectID spreadSheet, const UInt8* format, SInt16 row, SInt16 column) {
  Handle key = NewHandle(2 * sizeof(SInt32));
  if (key == nullptr) return;
  reinterpret_cast<SInt32*>(*key)[0] = row;
  reinterpret_cast<SInt32*>(*key)[1] = column;
  CellFormatMessage m{};
  m.header.target = spreadSheet;
  m.header.code = kSpreadSheetInsertCellFormat;
  m.key = key;
  // The number of bytes copied is fixed by the message field, so format must point to at least
  // that many.
  std::memcpy(m.format, format, sizeof m.format);
  OMSendMessage(&m.header);
  DisposeHandle(key);
}

OMStatus ClearSpreadSheetCellFormatting(ObjectID spreadSheet) {
  return OMSendSimpleMsg(spreadSheet, kSpreadSheetClearCellFormats);
}

// Up to one source is returned in source, and two or more in list, with the other output left at 0
// or null. A returned list then belongs to the caller, who must dispose it.
OMStatus GetDisplaySourceList(ObjectID object, ClassID sourceClass, UInt16* count, ObjectID* source, Handle* list) {
  *count = 0;
  *source = 0;
  *list = nullptr;
  DataSourceMessage m{};
  m.header.target = object;
  m.header.code = kAnalysisDataSource;
  m.sourceClass = sourceClass;
  OMStatus status = OMSendMessage(&m.header);
  // A failed reply may still carry a handle. It is released here, since the caller gets only the
  // status and cleared outputs.
  if (status != kOMDone) {
    if (m.sources != nullptr) DisposeHandle(m.sources);
    return status;
  }
  *count = m.count < 0 ? 0 : UInt16(m.count);
  // A negative count is reported as 0 and also lands here. A handle that came with so short a
  // reply is not passed on and is released.
  if (m.count < 2) {
    *source = m.source;
    if (m.sources != nullptr) DisposeHandle(m.sources);
  } else {
    *list = m.sources;
  }
  return status;
}

OMStatus SyncDisplayObject(ObjectID object) { return OMSendSimpleMsg(object, kDisplayObjectSync); }

Boolean DisplayIsRequested(const DisplayRequestBlock* requests, SInt16 displayType) {
  if (requests == nullptr || requests->requestCounts == nullptr) return false;
  // Display types are numbered from 1, while the counts are stored from index 0.
  if (displayType < 1 || displayType > requests->displayTypeCount) return false;
  // The declared number of types is not relied on alone: type 3 reads the third count, so the
  // handle must hold at least 12 bytes.
  if (Size(displayType) * Size(sizeof(SInt32)) > GetHandleSize(requests->requestCounts)) return false;
  return reinterpret_cast<const SInt32*>(*requests->requestCounts)[displayType - 1] > 0;
}

SInt32 GetDisplayCount(ObjectID analysis, UInt16 displayType) {
  RequestCountOfTypeMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisRequestCountOfType;
  m.displayType = SInt16(displayType);
  // A failed message also gives 0, so the caller can't tell it from a type that nobody requested.
  return OMSendMessage(&m.header) == kOMDone ? m.count : 0;
}

// Passes the request to the analysis and calculates only when something was really added. The
// status is then that of the calculation, so added can be set although the call reports a failure.
OMStatus RequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes, UInt8 calculate,
                         UInt8 alert, UInt8* added) {
  *added = 0;
  // An empty request succeeds without a progress note and without the alert.
  if (count < 1 || displayTypes == nullptr) return kOMDone;
  nbanalysis::Note(kNoteRequestingDisplays);
  RequestDisplaysMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisRequestDisplays;
  m.view = view;
  m.count = count;
  m.displayTypes = displayTypes;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) {
    *added = m.added;
    if (m.added && calculate) status = CalculateAnalysis(analysis);
    else if (!m.added && alert) AlertNoOutput();
  }
  // Reached after success and failure alike, so the note set above doesn't stay on display.
  nbanalysis::IdleNote();
  return status;
}

// Mirrors the request with the same message fields, but neither calculates nor alerts.
OMStatus UnrequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes) {
  if (count < 1 || displayTypes == nullptr) return kOMDone;
  RequestDisplaysMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisUnrequestDisplays;
  m.view = view;
  m.count = count;
  m.displayTypes = displayTypes;
  return OMSendMessage(&m.header);
}

// Has the analysis translate the outputs into display types and then goes on through
// RequestDisplays, which takes over calculating, alerting and setting added.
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
  if (status == kOMDone && m.displayCount >= 1 && m.displayTypes != nullptr) {
    status = RequestDisplays(analysis, view, m.displayCount, m.displayTypes, calculate, alert, added);
    // The handle came with the reply and is released here after use; RequestDisplays only reads
    // from it for its message.
    DisposeHandle(m.displayTypes);
    return status;
  }
  if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  // Reached when the message failed or named no display types. RequestDisplays has not run on this
  // path, so the alert can't appear twice.
  if (alert) AlertNoOutput();
  return status;
}

}  // extern "C"
