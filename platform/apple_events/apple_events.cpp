/*
** Apple Event Manager (see apple_events.h).
**
** Lists and events keep their content in a record of the layer, reached
** through the descriptor's data handle (which holds only the record's
** address); every other descriptor's handle holds its data bytes. Each
** descriptor the layer answers is a copy the caller disposes, so a handler
** that disposes what it took never touches the event it was given.
*/
#include "platform/apple_events/apple_events.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>

#include "platform/events/events_internal.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/memory/memory.h"
#include "platform/text/cp1252.h"

namespace {

// Queues Apple events inside the program, dispatches them to installed handlers and gives out
// copies of their contents. Post puts a Record into Waiting and posts a high-level event carrying
// its class and id; AEProcessAppleEvent finds the first waiting Record with that pair, moves it
// behind a descriptor, and runs the handler FindHandler picks. The handler reads parameters
// through the Get calls, which end in MakeDesc or CopyOut, and writes into the reply with
// AEPutParamPtr. A Record belongs to the descriptor made for it until AEDisposeDesc deletes it.
// The handler table, the queue and the last error text are shared by all calls.
struct Item {
  DescType type = typeNull;
  std::vector<UInt8> bytes;
  std::vector<Item> list; /* the items, for typeAEList */
};

struct Record {
  std::map<AEKeyword, Item> params;
  std::map<AEKeyword, Item> attributes;
  std::vector<Item> items;
  AEEventClass eventClass = 0;
  AEEventID eventID = 0;
};

struct Handler {
  AEEventHandlerProcPtr proc;
  SInt32 refcon;
};

// Built on first use, so a handler installed during static initialization still finds a
// constructed map. Each class and id pair has one entry.
std::map<std::pair<AEEventClass, AEEventID>, Handler>& Handlers() {
  static std::map<std::pair<AEEventClass, AEEventID>, Handler> handlers;
  return handlers;
}

// Records stay in posting order, so two events with the same class and id are taken oldest first.
std::deque<Record>& Waiting() {
  static std::deque<Record> waiting;
  return waiting;
}

std::string gLastError;

// Tells a descriptor that holds a Record address from one that holds data bytes: the type must be
// list or event and the handle exactly one pointer long. RecordOf and AEDisposeDesc rely on this
// before they treat the contents as an address.
bool HasRecord(const AEDesc* d) {
  return d != nullptr && (d->descriptorType == typeAEList || d->descriptorType == typeAppleEvent) &&
         d->dataHandle != nullptr && GetHandleSize(d->dataHandle) == Size(sizeof(Record*));
}

Record* RecordOf(const AEDesc* d) {
  if (!HasRecord(d)) return nullptr;
  Record* r;
  std::memcpy(&r, *d->dataHandle, sizeof r);
  return r;
}

// Takes ownership of r in every case: the new descriptor owns it on success, and it is deleted
// here when no handle can be had, so callers must not delete it after a failure. *out is written
// only on success.
OSErr MakeRecordDesc(DescType type, Record* r, AEDesc* out) {
  Handle h = NewHandle(sizeof(Record*));
  if (h == nullptr) {
    delete r;
    return memFullErr;
  }
  std::memcpy(*h, &r, sizeof r);
  out->descriptorType = type;
  out->dataHandle = h;
  return noErr;
}

// A list gets a fresh Record with its items copied, anything else a handle with its bytes copied.
// Either way the caller owns the result and releases it with AEDisposeDesc.
OSErr MakeDesc(const Item& item, AEDesc* out) {
  if (item.type == typeAEList) {
    Record* r = new Record;
    r->items = item.list;
    return MakeRecordDesc(typeAEList, r, out);
  }
  Handle h = NewHandle(Size(item.bytes.size()));
  if (h == nullptr) return memFullErr;
  if (!item.bytes.empty()) std::memcpy(*h, item.bytes.data(), item.bytes.size());
  out->descriptorType = item.type;
  out->dataHandle = h;
  return noErr;
}

// Types are compared, not converted: a wanted type matches itself or is the wild card.
bool TypeFits(DescType have, DescType want) { return want == typeWildCard || want == have; }

// Copies no more than the buffer takes but reports the full length: a 70-byte item read with
// maximumSize 32 copies 32 bytes and sets *actualSize to 70, which is how a caller notices the
// cut. A null dataPtr asks for type and size alone. Lists are refused because their content is not
// in bytes, and a refusal leaves the outputs untouched.
OSErr CopyOut(const Item& item, DescType desired, DescType* typeCode, void* dataPtr, SInt32 maximumSize,
              SInt32* actualSize) {
  if (!TypeFits(item.type, desired) || item.type == typeAEList) return errAECoercionFail;
  if (typeCode != nullptr) *typeCode = item.type;
  if (actualSize != nullptr) *actualSize = SInt32(item.bytes.size());
  if (dataPtr != nullptr && maximumSize > 0)
    std::memcpy(dataPtr, item.bytes.data(), std::min(size_t(maximumSize), item.bytes.size()));
  return noErr;
}

// Goes from the most specific key to the least: for 'aevt' 'odoc' it tries that pair, then 'aevt'
// with any id, then any class with any id. A handler installed for any class but one fixed id is
// not among the keys tried.
const Handler* FindHandler(AEEventClass c, AEEventID id) {
  for (auto key : {std::make_pair(c, id), std::make_pair(c, AEEventID(typeWildCard)),
                   std::make_pair(AEEventClass(typeWildCard), AEEventID(typeWildCard))}) {
    auto it = Handlers().find(key);
    if (it != Handlers().end()) return &it->second;
  }
  return nullptr;
}

void Post(Record r) {
  AEEventClass c = r.eventClass;
  AEEventID id = r.eventID;
  // The record is queued before its event is posted, so the event finds it when it is processed.
  // 'odoc' (0x6F646F63) travels as v = 0x6F64 and h = 0x6F63.
  Waiting().push_back(std::move(r));
  /* The id rides in the where field, high half first, as it did. */
  Point where = {SInt16(UInt16(id >> 16)), SInt16(UInt16(id & 0xFFFF))};
  nbevents::PostEventAt(kHighLevelEvent, c, where);
}

/* A host path as an FSSpec, through the Windows-1252 form the file
   layer's path calls take. */
bool SpecOfPath(const std::string& utf8Path, FSSpec* spec) {
  std::filesystem::path p(utf8Path);
  std::string folder, name;
  // The name must fit a Str255, whose length byte reaches 255; an empty name, as from a path
  // ending in a separator, is refused.
  if (!nbtext::Utf8ToCp1252(p.parent_path().string(), &folder) ||
      !nbtext::Utf8ToCp1252(p.filename().string(), &name) || name.empty() || name.size() > 255)
    return false;
  SInt16 vRef = 0;
  SInt32 dirID = 0;
  // A bare file name has an empty parent path, so it is looked up in the current folder.
  if (ASI_DirIDFromPath(folder.empty() ? "." : folder.c_str(), &vRef, &dirID) != noErr) return false;
  Str255 pname;
  pname[0] = UInt8(name.size());
  std::memcpy(pname + 1, name.data(), name.size());
  return FSMakeFSSpec(vRef, dirID, pname, spec) == noErr;
}

}  // namespace

extern "C" {

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerProcPtr handler,
                            SInt32 handlerRefcon, Boolean) {
  if (handler == nullptr) return paramErr;
  Handlers()[{theAEEventClass, theAEEventID}] = Handler{handler, handlerRefcon};
  return noErr;
}

// A null handler removes whatever is installed for the pair; otherwise the installed handler must
// be the one given, or the entry stays and the call answers errAEEventNotHandled.
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerProcPtr handler,
                           Boolean) {
  auto it = Handlers().find({theAEEventClass, theAEEventID});
  if (it == Handlers().end() || (handler != nullptr && it->second.proc != handler)) return errAEEventNotHandled;
  Handlers().erase(it);
  return noErr;
}

OSErr AEProcessAppleEvent(const EventRecord* theEventRecord) {
  if (theEventRecord == nullptr || theEventRecord->what != kHighLevelEvent) return errAEEventNotHandled;
  AEEventClass c = AEEventClass(theEventRecord->message);
  // Puts back together the id that Post split. The UInt16 casts keep a half with its top bit set
  // from being sign-extended over the other half.
  AEEventID id = (UInt32(UInt16(theEventRecord->where.v)) << 16) | UInt16(theEventRecord->where.h);
  auto& waiting = Waiting();
  auto it = std::find_if(waiting.begin(), waiting.end(),
                         [&](const Record& r) { return r.eventClass == c && r.eventID == id; });
  if (it == waiting.end()) return errAEEventNotHandled;
  // The record leaves the queue before the handler runs, so the event is used up even when no
  // handler is found or the handler fails.
  Record* event = new Record(std::move(*it));
  waiting.erase(it);
  AppleEvent ev{}, reply{};
  if (MakeRecordDesc(typeAppleEvent, event, &ev) != noErr) return memFullErr;
  Record* replyRecord = new Record;
  if (MakeRecordDesc(typeAppleEvent, replyRecord, &reply) != noErr) {
    AEDisposeDesc(&ev);
    return memFullErr;
  }
  const Handler* h = FindHandler(c, id);
  OSErr result = h != nullptr ? h->proc(&ev, &reply, h->refcon) : OSErr(errAEEventNotHandled);
  // Reads the reply through the raw pointer, so this must come before the reply is disposed below.
  // A reply without an error text, or an event without a handler, clears the text kept from the
  // event before.
  auto errs = replyRecord->params.find(keyErrorString);
  gLastError = errs == replyRecord->params.end()
                   ? std::string()
                   : std::string(errs->second.bytes.begin(), errs->second.bytes.end());
  AEDisposeDesc(&ev);
  AEDisposeDesc(&reply);
  return result;
}

// The result is reset before the lookup, so after a failure it is an empty descriptor that
// AEDisposeDesc accepts.
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result) {
  if (result == nullptr) return paramErr;
  *result = AEDesc{typeNull, nullptr};
  Record* r = RecordOf(theAppleEvent);
  if (r == nullptr) return errAENotAEDesc;
  auto it = r->params.find(theAEKeyword);
  if (it == r->params.end()) return errAEDescNotFound;
  if (!TypeFits(it->second.type, desiredType)) return errAECoercionFail;
  return MakeDesc(it->second, result);
}

OSErr AECountItems(const AEDescList* theAEDescList, SInt32* theCount) {
  Record* r = RecordOf(theAEDescList);
  if (r == nullptr || theAEDescList->descriptorType != typeAEList) return errAEWrongDataType;
  if (theCount != nullptr) *theCount = SInt32(r->items.size());
  return noErr;
}

// Items count from 1, so index 1 reads items[0]. List items have no keyword of their own, and the
// wild card is answered in its place.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, SInt32 maximumSize, SInt32* actualSize) {
  Record* r = RecordOf(theAEDescList);
  if (r == nullptr || theAEDescList->descriptorType != typeAEList) return errAEWrongDataType;
  if (index < 1 || size_t(index) > r->items.size()) return errAEBadListItem;
  if (theAEKeyword != nullptr) *theAEKeyword = typeWildCard;
  return CopyOut(r->items[size_t(index - 1)], desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, SInt32 maximumSize, SInt32* actualSize) {
  Record* r = RecordOf(theAppleEvent);
  if (r == nullptr) return errAENotAEDesc;
  auto it = r->attributes.find(theAEKeyword);
  if (it == r->attributes.end()) return errAEDescNotFound;
  return CopyOut(it->second, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

// Putting the same keyword again replaces the earlier value. A null pointer is accepted with size
// 0 and stores an empty item.
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    SInt32 dataSize) {
  Record* r = RecordOf(theAppleEvent);
  if (r == nullptr) return errAEReplyNotValid;
  if (dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  Item item;
  item.type = typeCode;
  const UInt8* p = static_cast<const UInt8*>(dataPtr);
  item.bytes.assign(p, p + dataSize);
  r->params[theAEKeyword] = std::move(item);
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (theAEDesc == nullptr) return noErr;
  // The record goes first, since its address is held in the handle freed next. Resetting the
  // descriptor afterwards makes a second dispose of the same variable do nothing.
  delete RecordOf(theAEDesc);
  if (theAEDesc->dataHandle != nullptr) DisposeHandle(theAEDesc->dataHandle);
  *theAEDesc = AEDesc{typeNull, nullptr};
  return noErr;
}

}  // extern "C"

int PlatformPostOpenDocuments(const std::vector<std::string>& paths, bool print) {
  Item list;
  list.type = typeAEList;
  for (const std::string& path : paths) {
    // Zeroed first, because the whole struct is copied as bytes below, including any part the
    // lookup leaves unset.
    FSSpec spec{};
    if (!SpecOfPath(path, &spec)) continue;
    Item fss;
    fss.type = typeFSS;
    const UInt8* b = reinterpret_cast<const UInt8*>(&spec);
    fss.bytes.assign(b, b + sizeof spec);
    list.list.push_back(std::move(fss));
  }
  if (list.list.empty()) return 0;
  Record r;
  r.eventClass = kCoreEventClass;
  r.eventID = print ? kAEPrintDocuments : kAEOpenDocuments;
  // Counted before the list is moved into the record. With three paths of which one cannot be
  // resolved, a single event with two items is posted and 2 is answered.
  int count = int(list.list.size());
  r.params[keyDirectObject] = std::move(list);
  Post(std::move(r));
  return count;
}

// The record has no parameters, so a handler asking for the direct object gets errAEDescNotFound.
void PlatformPostAppleEvent(AEEventClass eventClass, AEEventID eventID) {
  Record r;
  r.eventClass = eventClass;
  r.eventID = eventID;
  Post(std::move(r));
}

std::string PlatformLastAppleEventError() { return gLastError; }
