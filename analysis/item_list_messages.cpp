/*
** The item lists through a display object: the senders other objects and
** plug-ins call (InsertADItem ... SyncADItems), which the base display
** answers through the list functions, and the number-format helpers that
** pass a table's format between the table and the display that fills it.
*/
#include <cstring>

#include "analysis_display.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

namespace {

// Starts a message with every field zero, so a sender sets only what it needs and the answer
// fields read as 0 if nobody fills them. T must have a header member.
template <typename T>
T Message(ObjectID display, SInt32 code) {
  T m{};
  m.header.target = display;
  m.header.code = code;
  return m;
}

// The message code tells removal from disposal; the pattern and mode say which items are meant.
// The pattern is copied into the message, so temporaries can be passed.
OMStatus SendRemove(ObjectID display, SInt32 code, SInt16 list, ADItem pattern, SInt32 mode) {
  auto m = Message<ADRemoveMessage>(display, code);
  m.list = list;
  m.pattern = pattern;
  m.mode = mode;
  return OMSendMessage(&m.header);
}

// The patterns are passed by address, so they must stay in place until the send returns.
OMStatus SendUseCounts(ObjectID display, SInt32 code, UInt16 list, SInt32 count, const ADItem* patterns,
                       SInt32 mode) {
  auto m = Message<ADUseCountsMessage>(display, code);
  m.list = SInt16(list);
  m.count = count;
  m.patterns = patterns;
  m.mode = mode;
  return OMSendMessage(&m.header);
}

// A count larger than the handle holds is cut down: a handle with room for 3 patterns and a count
// of 5 sends 3. A handle too small for even one is not handled.
OMStatus SendUseCountList(ObjectID display, SInt32 code, UInt16 list, SInt32 count, Handle patterns, UInt32 mode) {
  if (count < 1 || patterns == nullptr) return kOMNotHandled;
  SInt32 room = SInt32(GetHandleSize(patterns) / Size(sizeof(ADItem)));
  if (count > room) count = room;
  if (count < 1) return kOMNotHandled;
  // Locked because the message carries a plain pointer into the block, which would dangle if the
  // block moved during the send.
  HLock(patterns);
  OMStatus status = SendUseCounts(display, code, list, count, reinterpret_cast<const ADItem*>(*patterns),
                                  SInt32(mode));
  // Leaves the handle unlocked whatever its state on entry, so a caller that needs it locked must
  // lock it again.
  HUnlock(patterns);
  return status;
}

// Serves both identify calls. Type and number are written even when the send fails, as 0 if the
// display left them alone, so the caller has to look at the status.
OMStatus SendIdentify(ObjectID display, ObjectID object, UInt16 list, UInt16* type, UInt16* number,
                      UInt16* foundList) {
  auto m = Message<ADIdentifyMessage>(display, kADIdentifyItem);
  m.list = SInt16(list);
  m.object = object;
  // Preset so that a message nobody answers reports no list.
  m.foundList = kADNoList;
  OMStatus status = OMSendMessage(&m.header);
  *type = m.type;
  *number = m.number;
  if (foundList != nullptr) *foundList = m.foundList;
  return status;
}

// Last resort of GetADItemNumberInfo when neither the object nor its class gives a format.
constexpr NumberInfo kGeneralFormat{kNumberFormatGeneral, 0, 0};

}  // namespace

extern "C" {

// The item is passed by address and not locked here, so it must not sit in a block that can move
// during the send.
OMStatus InsertADItem(ObjectID display, UInt16 list, const ADItem* item) {
  auto m = Message<ADInsertMessage>(display, kADInsertItems);
  m.list = SInt16(list);
  m.count = 1;
  m.items = item;
  return OMSendMessage(&m.header);
}

OMStatus InsertADItemList(ObjectID display, UInt16 list, SInt32 count, Handle items) {
  if (count < 1 || items == nullptr) return kOMNotHandled;
  // Unlike the use-count lists, a handle too short for the count is refused as a whole, so no part
  // of the items is inserted. The product is formed in Size.
  if (Size(count) * Size(sizeof(ADItem)) > GetHandleSize(items)) return kOMNotHandled;
  auto m = Message<ADInsertMessage>(display, kADInsertItems);
  m.list = SInt16(list);
  m.count = count;
  /* The display copies the items before anything can move this handle. */
  HLock(items);
  m.items = reinterpret_cast<const ADItem*>(*items);
  OMStatus status = OMSendMessage(&m.header);
  HUnlock(items);
  return status;
}

// Object 0 is only a filler, since the mode compares type and number.
OMStatus DisposeOneADItem(ObjectID display, UInt16 type, UInt16 number, UInt16 list) {
  return SendRemove(display, kADDisposeItems, SInt16(list), {0, SInt16(type), SInt16(number), 0}, kADMatchTypeNumber);
}

// The wildcard number makes the pattern match every item of this type, whatever its number.
OMStatus DisposeOneADType(ObjectID display, UInt16 type, UInt16 list) {
  return SendRemove(display, kADDisposeItems, SInt16(list), {0, SInt16(type), kADAnyValue, 0}, kADMatchTypeNumber);
}

// Wildcards in both compared fields cover every item, which is what AllCompared asks of a removal
// across all lists.
OMStatus DisposeAllADItems(ObjectID display) {
  return SendRemove(display, kADDisposeItems, kADAllLists, {0, kADAnyValue, kADAnyValue, 0}, kADMatchTypeNumber);
}

OMStatus RemoveOneADItem(ObjectID display, ObjectID object) {
  return SendRemove(display, kADRemoveItems, kADAllLists, {object, 0, 0, 0}, kADMatchObject);
}

// Matches by object alone; the zero type and number are not compared and do not limit the removal.
OMStatus RemoveOneADItemFromList(ObjectID display, ObjectID object, UInt16 list) {
  return SendRemove(display, kADRemoveItems, SInt16(list), {object, 0, 0, 0}, kADMatchObject);
}

// Gives 0 both when the send fails and when no item matches, so a caller cannot tell the two
// apart.
ObjectID ReturnADItemID(ObjectID display, UInt16 type, UInt16 number, UInt16 list) {
  auto m = Message<ADItemIDMessage>(display, kADReturnItemID);
  m.list = SInt16(list);
  m.type = SInt16(type);
  m.number = SInt16(number);
  return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
}

// Passes list 0 to leave the list open and reports the one found through the last argument.
OMStatus IdentifyADItem(ObjectID display, ObjectID object, UInt16* type, UInt16* number, UInt16* list) {
  return SendIdentify(display, object, 0, type, number, list);
}

// The caller names the list, so the found list is not handed back.
OMStatus IdentifyADItemInList(ObjectID display, ObjectID object, UInt16 list, UInt16* type, UInt16* number) {
  return SendIdentify(display, object, list, type, number, nullptr);
}

// A failed send reads as 0, the same as an empty list.
UInt32 CountADItems(ObjectID display, UInt16 list, UInt16 type) {
  auto m = Message<ADCountMessage>(display, kADCountItems);
  m.list = SInt16(list);
  m.type = SInt16(type);
  return OMSendMessage(&m.header) == kOMDone ? m.count : 0;
}

SInt16 GetADItemUseCount(ObjectID display, UInt16 list, UInt16 type, UInt16 number) {
  auto m = Message<ADUseCountMessage>(display, kADGetUseCount);
  m.list = SInt16(list);
  m.pattern = {0, SInt16(type), SInt16(number), 0};
  m.mode = kADMatchTypeNumber;
  return OMSendMessage(&m.header) == kOMDone ? m.useCount : 0;
}

// Object 0 is refused before anything is sent. The count is narrowed to a signed 16-bit field, so
// it must not exceed 32767.
OMStatus SetADItemUseCount(ObjectID display, UInt16 list, ObjectID object, UInt16 count) {
  if (object == 0) return kOMNotHandled;
  auto m = Message<ADUseCountMessage>(display, kADSetUseCount);
  m.list = SInt16(list);
  m.pattern = {object, 0, 0, 0};
  m.mode = kADMatchObject;
  m.useCount = SInt16(count);
  return OMSendMessage(&m.header);
}

// The pattern lives on this stack frame, which is enough because the message is answered before
// the call returns. DecrementADItemUseCount is the matching call; it sends kADReleaseUses with the
// same kind of pattern.
OMStatus IncrementADItemUseCount(ObjectID display, UInt16 list, ObjectID object) {
  if (object == 0) return kOMNotHandled;
  const ADItem pattern{object, 0, 0, 0};
  return SendUseCounts(display, kADIncrementUseCounts, list, 1, &pattern, kADMatchObject);
}

OMStatus DecrementADItemUseCount(ObjectID display, UInt16 list, ObjectID object) {
  if (object == 0) return kOMNotHandled;
  const ADItem pattern{object, 0, 0, 0};
  return SendUseCounts(display, kADReleaseUses, list, 1, &pattern, kADMatchObject);
}

OMStatus IncrementADItemListUseCounts(ObjectID display, UInt16 list, SInt32 count, Handle patterns, UInt32 mode) {
  return SendUseCountList(display, kADIncrementUseCounts, list, count, patterns, mode);
}

OMStatus DecrementADItemListUseCounts(ObjectID display, UInt16 list, SInt32 count, Handle patterns, UInt32 mode) {
  return SendUseCountList(display, kADReleaseUses, list, count, patterns, mode);
}

// On success the caller receives the answer handle and has to dispose it. On failure both outputs
// stay empty and a partly built answer is disposed here.
OMStatus MapVarSpecToVarIDs(ObjectID display, UInt16 count, Handle specs, const DisplayItemRef* item,
                            UInt16* idCount, Handle* ids) {
  *idCount = 0;
  *ids = nullptr;
  auto m = Message<VarSpecMapMessage>(display, kDisplayMapVarSpecToIDs);
  m.count = SInt16(count);
  m.specs = specs;
  // Without an item the message keeps a zeroed one.
  if (item != nullptr) m.item = *item;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    if (m.answer != nullptr) DisposeHandle(m.answer);
    return status;
  }
  *ids = m.answer;
  // The number of identifiers comes from the handle's size: three 4-byte identifiers make 12 bytes
  // and a count of 3. A success without a handle leaves it 0.
  if (m.answer != nullptr) *idCount = UInt16(GetHandleSize(m.answer) / Size(sizeof(ObjectID)));
  return status;
}

// Same course as MapVarSpecToVarIDs, but the answer is a usage record, so a failed one is released
// with DisposeVarUsage and not as a plain handle.
OMStatus MapVarSpecToVarUsage(ObjectID display, UInt16 count, Handle specs, const DisplayItemRef* item,
                              VarUsage* usage) {
  *usage = nullptr;
  auto m = Message<VarSpecMapMessage>(display, kDisplayMapVarSpecToUsage);
  m.count = SInt16(count);
  m.specs = specs;
  if (item != nullptr) m.item = *item;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    if (m.answer != nullptr) DisposeVarUsage(&m.answer);
    return status;
  }
  *usage = m.answer;
  return status;
}

// Items still waiting to be inserted are looked up first, by exact type and number; only when none
// fits is the display asked. The loop is bounded by the handle's size as well as by the count
// given.
ObjectID AltReturnADItemID(ObjectID display, SInt16 type, SInt16 number, UInt16 list, Handle pending,
                           SInt32 pendingCount) {
  if (pending != nullptr && pendingCount > 0) {
    SInt32 room = SInt32(GetHandleSize(pending) / Size(sizeof(ADItem)));
    const ADItem* items = reinterpret_cast<const ADItem*>(*pending);
    for (SInt32 i = 0; i < pendingCount && i < room; ++i)
      if (items[i].type == type && items[i].number == number) return items[i].object;
  }
  return ReturnADItemID(display, UInt16(type), UInt16(number), list);
}

// Returns only whether the number of items is now exact. A failed send gives 0 too, so 0 does not
// prove that items are missing.
UInt8 SyncADItems(ObjectID display, UInt16 type, UInt16 n, UInt16 list) {
  auto m = Message<ADSyncMessage>(display, kADSyncItems);
  m.list = SInt16(list);
  m.type = SInt16(type);
  m.n = SInt16(n);
  return OMSendMessage(&m.header) == kOMDone ? m.exact : 0;
}

// The callback runs while the message is being answered, so whatever refCon refers to must last
// until this returns.
OMStatus DoForEachADItem(ObjectID display, UInt16 list, ADItemProc proc, uintptr_t refCon) {
  auto m = Message<ADForEachMessage>(display, kADForEachItem);
  m.list = SInt16(list);
  m.proc = proc;
  m.refCon = refCon;
  return OMSendMessage(&m.header);
}

// Tries the object first, then its class, then the general format. A zero argument or a failed
// query moves on to the next source, so info is filled in whichever way it goes.
void GetADItemNumberInfo(ObjectID displayObject, ClassID displayClass, NumberInfo* info) {
  if (displayObject != 0 && GetDisplayObjectNumberInfo(displayObject, info) == kOMDone) return;
  if (displayClass != 0 && GetDisplayClassNumberInfo(displayClass, info) == kOMDone) return;
  *info = kGeneralFormat;
}

OMStatus SendDisplayNumberInfoToAnalysis(ObjectID object, const DisplaySourceRecord* source,
                                         const NumberInfo* info) {
  if (source == nullptr) return kOMNotHandled;
  NumberFormatMessage m{};
  m.header.target = source->analysis;
  m.header.code = kAnalysisNumberFormat;
  m.kind = kUpdateNumberFormat;
  // The cast is there because the message field is not const; the format is passed by address, not
  // copied.
  m.format = const_cast<NumberInfo*>(info);
  m.display = source->analysisDisplay;
  // Pairs the object with the item type and number from its source record, so the message says
  // which item the format belongs to.
  m.item = {object, source->itemType, source->itemNumber};
  return OMSendMessage(&m.header);
}

}  // extern "C"
