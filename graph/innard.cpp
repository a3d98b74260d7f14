/*
** TInnard (class 100, parent TViewItem): the inner part of a display
** object. It knows its display object, the analysis and analysis display
** whose output it shows and which output that is (item type and number,
** gathering mode and split flag), and it owns a named-parameter store and,
** when a subclass asks for one through 1429, a keyed index table.
**
** Invariants: `parameters` and `indexTable` belong to the innard alone and
** go with it; the display object and the analysis side are references.
** The innard and its display depend on `parameters`, so a parameter change
** reaches both as a change notice. Every change of the block fields is
** announced first (OMImChanging) and not made when that is refused, so an
** open transaction can record the innard for undo.
*/
#include <cstring>

#include "graph/graph_classes.h"
#include "graph/innard_internal.h"
#include "data_variables.h"
#include "om_changes.h"
#include "om_classes.h"
#include "view_set.h"

namespace {

using nbinnard::InnardOf;

/* Change kinds announced before the record changes: the attachment and
   the parameter object (any edit), and the block fields. */
constexpr ClassID kAnalysisClass = kTAnalysisClass;

void TakeBlock(InnardRecord* r, const DisplaySourceRecord& b) {
  r->analysis = b.analysis;
  r->analysisDisplay = b.analysisDisplay;
  r->itemType = b.itemType;
  r->itemNumber = b.itemNumber;
  r->requestValue = b.displayOption;
  r->requestFlag = b.displayFlag;
}

DisplaySourceRecord BlockOf(const InnardRecord& r) {
  return {r.analysis, r.analysisDisplay, r.itemType, r.itemNumber, r.requestValue, r.requestFlag, 0};
}

/* Disposes an owned object when it is still what the innard made. */
void DisposeOwned(ObjectID object, ClassID expected) {
  if (object != 0 && OMObjectIsReallyHere(object) && OMIsMemberOf(object, expected)) OMDisposeObject(&object);
}

/* Clears the references and makes the index table the class asks for. */
OMStatus SetUp(ObjectID self, Handle data) {
  InnardRecord* r = InnardOf(data);
  if (r == nullptr) return nilHandleErr;
  r->display = r->analysis = r->analysisDisplay = 0;
  r->parameters = r->indexTable = 0;
  SInt16 keyWidth = 0;
  UInt32 recordSize = 0;
  InnardGetIndexSetUp(self, &keyWidth, &recordSize);
  if (recordSize < 1) return kOMDone;
  ObjectID index = OMSimpleNewObject(kTDBVarIndexClass, self);
  if (index == 0) return memFullErr;
  IndexSetUpMessage setUp{};
  setUp.header.target = index;
  setUp.header.code = kIndexSetUp;
  setUp.keyCount = keyWidth;
  setUp.valueWidth = SInt32(recordSize);
  const OMStatus status = OMSendMessage(&setUp.header);
  if (status != kOMDone) {
    OMDisposeObject(&index);
    return status;
  }
  InnardOf(data)->indexTable = index;
  return kOMDone;
}

/* 3: the record is made here when no subclass made a larger one. */
OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(InnardRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  }
  OMStatus status = OMInheritMessage(message);
  if (status == kOMDone) status = SetUp(message->target, m.data);
  if (status != kOMDone && made) {
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

/* 4: a subclass made the record. */
OMStatus Initialise(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  return status != kOMDone ? status : SetUp(message->target, message->data);
}

/* 6: the owned objects go, then the record; the item's own dispose (which
   invalidates the item's extent) is not run: the display object owns that
   area and invalidates it itself. */
OMStatus Dispose(OMMessage* message) {
  InnardRecord* r = InnardOf(message->data);
  if (r == nullptr) return kOMDone;
  const ObjectID index = r->indexTable;
  const ObjectID parameters = r->parameters;
  r->indexTable = r->parameters = 0;
  DisposeOwned(index, kTDBVarIndexClass);
  DisposeOwned(parameters, kTParameterClass);
  OMSetObjectData(message->target, nullptr);
  DisposeHandle(message->data);
  return kOMDone;
}

/* The display object's rect for a query (517 bounds, 518 extent). */
bool DisplayRect(ObjectID display, SInt32 code, Rect* rect) {
  ItemRectMessage q{};
  q.header.target = display;
  q.header.code = code;
  if (display == 0 || OMSendMessage(&q.header) != kOMDone) return false;
  *rect = q.rect;
  return true;
}

/* 1425. */
OMStatus Attach(InnardAttachMessage& m) {
  const ObjectID self = m.header.target;
  if (InnardOf(m.header.data) == nullptr) return kOMNotHandled;
  const OMStatus status = OMImChanging(self, kChangeSavedOnly);
  if (status != kOMDone) return status;
  InnardRecord* r = InnardOf(OMGetObjectData(self));
  r->display = m.display;
  if (m.block.analysis != kInnardKeepBlock) TakeBlock(r, m.block);
  Rect bounds{};
  if (DisplayRect(m.display, kInnardDisplayBounds, &bounds)) {
    r = InnardOf(OMGetObjectData(self));
    r->item.bounds = bounds;
    r->item.extent = bounds;
  }
  return kOMDone;
}

/* 1427. */
OMStatus SetBlock(DisplaySourceMessage& m) {
  const ObjectID self = m.header.target;
  if (InnardOf(m.header.data) == nullptr) return kOMNotHandled;
  const OMStatus status = OMImChanging(self, kChangeOtherEdit);
  if (status != kOMDone) return status;
  TakeBlock(InnardOf(OMGetObjectData(self)), m.source);
  return kOMDone;
}

/* 1024: the analysis while it lives, the innard itself when it is of the
   class asked for, else whatever the analysis display finds. */
OMStatus FindSource(DataSourceMessage& m) {
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  InnardRecord* r = InnardOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  const ObjectID self = m.header.target;
  if (m.sourceClass == kAnalysisClass && r->analysis != 0 && OMObjectIsReallyHere(r->analysis)) {
    m.count = 1;
    m.source = r->analysis;
    return kOMDone;
  }
  if (OMIsMemberOf(self, m.sourceClass)) {
    m.count = 1;
    m.source = self;
    return kOMDone;
  }
  return OMForwardMessage(&m.header, r->analysisDisplay);
}

/* 1004: the usage of the innard's output, from its analysis display. */
OMStatus Usage(AnalysisUsageMessage& m) {
  m.usage = nullptr;
  InnardRecord* r = InnardOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  const DisplayItemRef spec{m.header.target, r->itemType, r->itemNumber};
  return MapVarSpecToVarUsage(r->analysisDisplay, 0, nullptr, &spec, &m.usage);
}

/* 1756: the results browser's question, answered by the analysis display
   with the innard's item; the innard adds where its display sits. */
OMStatus Describe(ItemDescriptionMessage& m) {
  InnardRecord* r = InnardOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  m.item.object = m.header.target;
  m.item.type = r->itemType;
  m.item.number = r->itemNumber;
  const ObjectID display = r->display;
  const OMStatus status = OMForwardMessage(&m.header, r->analysisDisplay);
  if (status != kOMDone) return status;
  Rect extent{};
  if (!DisplayRect(display, kInnardDisplayExtent, &extent)) return kOMDone;
  m.extra2 = extent.top;
  /* The page is the view's that shows the display object. */
  ItemIdsMessage owner{};
  owner.header.target = display;
  owner.header.code = kItemGetView;
  r = InnardOf(OMGetObjectData(m.header.target));
  ObjectID viewObject = OMSendMessage(&owner.header) == kOMDone ? owner.first : 0;
  if (viewObject == 0 && r != nullptr) viewObject = r->item.view;
  const ViewRecord* view = GetViewPtrFromId(viewObject);
  SInt16 pageWidth = 0, pageHeight = 0;
  if (view != nullptr) ViewPageSize(view, &pageWidth, &pageHeight);
  if (pageWidth > 0 && pageHeight > 0) {
    const Point corner{extent.top, extent.left};
    m.extra1 = SInt16(ViewPageIndexAtPoint(view, corner) + 1);
  }
  return kOMDone;
}

/* 2150-2154: the parameter object is made at the first of them. */
OMStatus Parameters(OMMessage* message) {
  const ObjectID self = message->target;
  InnardRecord* r = InnardOf(message->data);
  if (r == nullptr) return kOMNotHandled;
  ObjectID parameters = r->parameters;
  if (parameters == 0 || !OMObjectIsReallyHere(parameters)) {
    OMStatus status = OMImChanging(self, kChangeSavedOnly);
    if (status != kOMDone) return status;
    parameters = OMSimpleNewObject(kTParameterClass, self);
    if (parameters == 0) return memFullErr;
    r = InnardOf(OMGetObjectData(self));
    r->parameters = parameters;
    const ObjectID display = r->display;
    status = OMMakeDependent(parameters, self);
    if (status == kOMDone && display != 0) status = OMMakeDependent(parameters, display);
    if (status != kOMDone) return status;
  }
  return OMForwardMessage(message, parameters);
}

/* 1825-1830. */
OMStatus Index(OMMessage* message) {
  InnardRecord* r = InnardOf(message->data);
  if (r == nullptr || r->indexTable == 0) return kOMInvalidObject;
  return OMForwardMessage(message, r->indexTable);
}

OMStatus ToDisplay(OMMessage* message) {
  InnardRecord* r = InnardOf(message->data);
  return r == nullptr ? kOMNotHandled : OMForwardMessage(message, r->display);
}

OMStatus AnswerByte(OMMessage* message, UInt8 value) {
  OMArgs<ItemByteMessage>(message).value = value;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TInnard(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: return Initialise(message);
    /* An innard is copied as a picture of itself (521), never cloned: a
       clone would share the objects it owns. */
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return nbinnard::FlattenInnard(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbinnard::UnflattenInnard(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return nbinnard::ValidateInnard(OMArgs<OMValidateMessage>(message));
    case kOMResolveStoredIds: return nbinnard::ResolveInnard(message);
    case kItemCopyAsPicture: return AnswerByte(message, 1);
    case kItemHasOptions: return AnswerByte(message, 0);
    case kAnalysisGetUsage: return Usage(OMArgs<AnalysisUsageMessage>(message));
    case kAnalysisDataSource: return FindSource(OMArgs<DataSourceMessage>(message));
    case kInnardDisplayAddNote:
    case kInnardDisplayRemoveVolatileNotes:
    case kInnardDisplayRemoveAllNotes:
    case kInnardDisplayNumberFormatInfo: return ToDisplay(message);
    case kInnardAttachToDisplay: return Attach(OMArgs<InnardAttachMessage>(message));
    case kInnardGetDisplayObject: {
      InnardRecord* r = InnardOf(message->data);
      if (r == nullptr) return kOMNotHandled;
      OMArgs<DisplayObjectIdMessage>(message).object = r->display;
      return kOMDone;
    }
    case kInnardTakeSource: return SetBlock(OMArgs<DisplaySourceMessage>(message));
    case kInnardGetBlock: {
      InnardRecord* r = InnardOf(message->data);
      if (r == nullptr) return kOMNotHandled;
      OMArgs<DisplaySourceMessage>(message).source = BlockOf(*r);
      return kOMDone;
    }
    case kInnardIndexSetUp: {
      auto& m = OMArgs<InnardIndexSetUpMessage>(message);
      m.keyWidth = 0;
      m.recordSize = 0;
      return kOMDone;
    }
    case kInnardGatherList: {
      auto& m = OMArgs<InnardGatherListMessage>(message);
      m.count = 0;
      m.pairs = nullptr;
      return kOMDone;
    }
    case kDisplayDescribeItem: return Describe(OMArgs<ItemDescriptionMessage>(message));
    case kIndexSetUp:
    case kIndexClear:
    case kIndexGetValueWidth:
    case kIndexInsert:
    case kIndexRemove:
    case kIndexLookUp: return Index(message);
    case kParameterAdd:
    case kParameterRemove:
    case kParameterFind:
    case kParameterCount:
    case kParameterIthId: return Parameters(message);
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
