/*
** The three item lists of an analysis display, worked on its data handle:
** finding by pattern (wildcards on either side), inserting without
** duplicates, removing with or without the objects, use counts shared by
** the view displays that show a result variable, syncing the items of a
** type to a number, and the walks with callbacks.
**
** Invariants kept: the items of list n follow those of the lists before it
** without gaps; the handle keeps room for one item (the spare slot zero)
** when every list is empty; counts are never negative. A walk takes its
** count once and locates the list again for every item, because a callback
** may move the handle.
*/
#include <cstring>
#include <utility>

#include "analysis/display_internal.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"

namespace nbdisplay {

// Every use of the lists starts from this dereference. The pointer holds only until the block
// moves, so the code below fetches it again after a resize, a message or a callback instead of
// keeping it.
AnalysisDisplayData* Data(Handle h) { return reinterpret_cast<AnalysisDisplayData*>(*h); }

// Gate for the public functions: ItemPtr and TakeOut check nothing themselves, so a handle must
// pass here before they see it. It must be large enough for an empty display, have no negative
// count, and have room for all the items its counts claim.
Boolean Valid(Handle h) {
  if (h == nullptr || !ValidHandle(h)) return false;
  Size size = GetHandleSize(h);
  if (size < AnalysisDisplayDataSize(0)) return false;
  const AnalysisDisplayData* d = Data(h);
  // Summed in 64 bits, because three large 32-bit counts could wrap to a small total and slip past
  // the size test.
  SInt64 total = 0;
  for (SInt32 c : d->counts) {
    if (c < 0) return false;
    total += c;
  }
  return total <= (size - Size(sizeof(AnalysisDisplayData))) / Size(sizeof(ADItem));
}

SInt32 Total(Handle h) {
  const AnalysisDisplayData* d = Data(h);
  return d->counts[0] + d->counts[1] + d->counts[2];
}

// A list number outside 1 to 3 counts as empty, so loops up to this count do nothing for it.
SInt32 Count(Handle h, SInt32 list) { return list >= 1 && list <= 3 ? Data(h)->counts[list - 1] : 0; }

// Zero-based index of the list's first item in the shared array. With counts 2, 3 and 1, list 1
// starts at 0, list 2 at 2 and list 3 at 5.
SInt32 First(Handle h, SInt32 list) {
  SInt32 first = 0;
  for (SInt32 l = 1; l < list && l <= 3; ++l) first += Data(h)->counts[l - 1];
  return first;
}

// Positions are one-based, hence the minus one: with counts 2, 3 and 1, position 3 of list 2 is
// index 2 + 3 - 1 = 4. The position is not checked; the caller keeps it within 1 to Count.
ADItem* ItemPtr(Handle h, SInt32 list, SInt32 position) {
  return AnalysisDisplayItems(Data(h)) + First(h, list) + position - 1;
}

// Returns a copy, which stays usable when the block moves or the item is taken out.
ADItem ItemAt(Handle h, SInt32 list, SInt32 position) { return *ItemPtr(h, list, position); }

// Answers the one-based position of the first match at or after start, or 0. Callers resume a
// search by passing the last position back as start. An invalid handle also gives 0, so a search
// after a callback needs no check of its own.
SInt32 Find(Handle h, SInt32 list, SInt32 start, const ADItem& pattern, SInt32 mode) {
  if (!Valid(h) || start < 1) return 0;
  for (SInt32 i = start; i <= Count(h, list); ++i)
    if (ADItemsMatch(&pattern, ItemPtr(h, list, i), mode)) return i;
  return 0;
}

// The handle must be valid here. The task is queued for the analysis instead of being carried out
// in the middle of a removal; a display without an analysis queues nothing.
void QueueLeaveUnshown(Handle h) {
  ObjectID analysis = Data(h)->analysis;
  if (analysis != 0) AppendTypedTaskToQueue(analysis, kAnalysisTaskLeaveUnshown, 1);
}

// Looks through the objects that depend on the variable for the first data set, and answers 0 when
// there is none. The list of dependents is disposed here.
ObjectID DataSetOfVariable(ObjectID variable) {
  UInt32 count = 0;
  Handle list = nullptr;
  OMReturnObjectDependents(variable, &count, &list);
  ObjectID found = 0;
  if (list != nullptr) {
    Size room = GetHandleSize(list) / Size(sizeof(ObjectID));
    // Bounded by the reported count and by what the handle really holds, whichever is smaller.
    for (UInt32 i = 0; i < count && Size(i) < room && found == 0; ++i) {
      ObjectID o = reinterpret_cast<ObjectID*>(*list)[i];
      if (OMIsMemberOf(o, kTDataSetClass)) found = o;
    }
    DisposeHandle(list);
  }
  return found;
}

namespace {

/* The variables an item of list 2 or 3 uses, as its display answers 1939
   with an empty role-and-ordinal list. */
Handle VariablesUsedBy(Handle h, const ADItem& item, SInt32 list) {
  VarSpecMapMessage m{};
  m.header.target = Data(h)->display;
  m.header.code = kDisplayMapVarSpecToIDs;
  m.list = SInt16(list);
  m.item = {item.object, item.type, item.number};
  // On failure an answer already filled in is disposed, so the caller gets either a handle it must
  // dispose or nullptr.
  if (m.header.target == 0 || OMSendMessage(&m.header) != kOMDone) {
    if (m.answer != nullptr) DisposeHandle(m.answer);
    return nullptr;
  }
  return m.answer;
}

/* The innard goes; its table or graph goes with its last innard, so that
   no empty frame stays in the view. */
void RemoveViewDisplay(ObjectID innard) {
  // The owner has to be asked for first; once the innard is gone there is nothing left to ask.
  ObjectID owner = GetDisplayObjectInnardBelongsto(innard);
  GetRidOfDisplayObject(&innard);
  // The owner may have gone together with the innard, so it is checked before a message is sent to
  // it.
  if (owner == 0 || !OMObjectIsReallyHere(owner)) return;
  DisplayObjectIdMessage m{};
  m.header.target = owner;
  m.header.code = kDisplayObjectGetInnard;
  if (OMSendMessage(&m.header) != kOMDone || m.object == 0) GetRidOfDisplayObject(&owner);
}

}  // namespace

/* Takes the item out; the last remaining item is only cleared so that the
   handle keeps its spare slot. */
OMStatus TakeOut(Handle h, SInt32 list, SInt32 position) {
  SInt32 total = Total(h);
  SInt32 at = First(h, list) + position - 1;
  ADItem* items = AnalysisDisplayItems(Data(h));
  // Closes the gap by moving every later item down one slot, those of later lists included. With 6
  // items and the removed one at index 4, one item moves. Source and target overlap, so memcpy
  // would not do.
  std::memmove(items + at, items + at + 1, size_t(total - at - 1) * sizeof(ADItem));
  std::memset(items + total - 1, 0, sizeof(ADItem));
  // The count drops before the block shrinks, so the counts never claim more items than the block
  // holds.
  Data(h)->counts[list - 1] -= 1;
  if (total > 1) {
    SetHandleSize(h, AnalysisDisplayDataSize(total - 1));
    if (MemError() != noErr) return memFullErr;
  }
  return kOMDone;
}

// Works in a fixed order: ask the display which variables the item uses, take the item out, lower
// the analysis's display count, dispose the object, then release the used variables. The release
// can come back here through ReleaseUse, but only for result variables, which ask for no used
// variables, so the recursion ends one level down.
OMStatus RemoveItemAt(Handle h, SInt32 list, SInt32 position, Boolean dispose) {
  ADItem item = ItemAt(h, list, position);
  // Settled before anything changes. A zero object, one that no longer exists, or a call without
  // dispose leaves only the list entry to remove.
  Boolean present = dispose && item.object != 0 && OMObjectIsReallyHere(item.object);
  Handle used = nullptr;
  ObjectID dataSet = 0;
  if (list == kADCalculatedVariables || list == kADViewDisplays) {
    used = VariablesUsedBy(h, item, list);
    /* A calculated variable has one source; a longer answer is not its. */
    if (used != nullptr && list == kADCalculatedVariables && GetHandleSize(used) > Size(sizeof(ObjectID))) {
      DisposeHandle(used);
      used = nullptr;
    }
    // Looked up while the variable still exists; the disposal further down needs the data set to
    // remove the variable from it.
    if (list == kADCalculatedVariables && present) dataSet = DataSetOfVariable(item.object);
    /* The answer came from the subclass: its data may have been moved. */
    position = Find(h, list, position, item, kADMatchAll) == position ? position : Find(h, list, 1, item, kADMatchAll);
    // The item vanished while the display was answering, so there is nothing left to take out;
    // only the answer has to be disposed.
    if (position == 0) {
      if (used != nullptr) DisposeHandle(used);
      return kOMNotHandled;
    }
  }
  OMStatus status = TakeOut(h, list, position);
  if (status != kOMDone) {
    if (used != nullptr) DisposeHandle(used);
    return status;
  }
  // Read from the handle again, because TakeOut may have resized the block.
  ObjectID analysis = Data(h)->analysis;
  if ((list == kADCalculatedVariables || list == kADViewDisplays) && analysis != 0 &&
      OMObjectIsReallyHere(analysis))
    DecrementAnalysisDisplayCount(analysis, item.type, list == kADViewDisplays ? 1 : 0);
  // Disposal follows the removal from the list, so a search made while the object goes away no
  // longer finds this entry.
  if (present) {
    ObjectID object = item.object;
    if (list == kADResultVariables) OMDisposeObject(&object);
    else if (list == kADCalculatedVariables) {
      if (dataSet != 0) RemoveAndDisposeVariable(dataSet, &object);
      else OMDisposeObject(&object);
    } else RemoveViewDisplay(object);
  }
  // Each variable the item used loses one use. If a view display showed variables 8 and 9 with use
  // counts 2 and 1, 8 stays with count 1 and 9 is removed and disposed.
  if (used != nullptr) {
    SInt32 n = SInt32(GetHandleSize(used) / Size(sizeof(ObjectID)));
    for (SInt32 i = 0; i < n; ++i) {
      // Fetched through the handle on each pass, since releasing a variable can dispose objects
      // and move memory.
      ObjectID variable = reinterpret_cast<ObjectID*>(*used)[i];
      if (variable != 0) ReleaseUse(h, kADResultVariables, variable);
    }
    DisposeHandle(used);
  }
  return kOMDone;
}

// Gives up one use and removes the item with its object when that was the last. Only the object is
// compared, so the zeros for type and number in the pattern do not matter.
OMStatus ReleaseUse(Handle h, SInt32 list, ObjectID object) {
  ADItem pattern{object, 0, 0, 0};
  SInt32 at = Find(h, list, 1, pattern, kADMatchObject);
  if (at == 0) return kOMNotHandled;
  ADItem* item = ItemPtr(h, list, at);
  // A count of 3 becomes 2 and 2 becomes 1. An item at 1, or at 0 because no use was ever counted,
  // falls through to removal.
  if (item->useCount >= 2) {
    item->useCount -= 1;
    return kOMDone;
  }
  return RemoveItemAt(h, list, at, true);
}

}  // namespace nbdisplay

using namespace nbdisplay;

namespace {

Boolean Same(SInt32 a, SInt32 b, SInt32 wildcard) { return a == b || a == wildcard || b == wildcard; }

// An item is a duplicate if its object is already in the list under any type and number, or if its
// type and number are taken by another object. Two searches are needed because one match mode
// cannot express that "or".
Boolean HasCounterpart(Handle h, SInt32 list, const ADItem& item) {
  ADItem byObject{item.object, 0, 0, 0};
  ADItem byNumber{0, item.type, item.number, 0};
  return Find(h, list, 1, byObject, kADMatchObject) != 0 || Find(h, list, 1, byNumber, kADMatchTypeNumber) != 0;
}

/* Opens a gap of n slots at the end of the list (later lists move up). */
void OpenGap(Handle h, SInt32 list, SInt32 n) {
  // The block must already have room for n more items. With counts 2, 3 and 1, a gap of 2 in list
  // 2 has its end at 5, and the one item of list 3 moves from index 5 to 7. The new slots hold
  // leftover bytes until the caller fills them, though the count already includes them.
  SInt32 total = Total(h);
  SInt32 end = First(h, list) + Count(h, list);
  ADItem* items = AnalysisDisplayItems(Data(h));
  std::memmove(items + end + n, items + end, size_t(total - end) * sizeof(ADItem));
  Data(h)->counts[list - 1] += n;
}

// Tells whether the pattern has wildcards in all the fields the mode compares, so that it covers
// every item. ADRemoveItems demands this before it works on all lists at once.
Boolean AllCompared(const ADItem& p, SInt32 mode) {
  Boolean object = p.object == kADAnyObject;
  Boolean typeNumber = p.type == kADAnyValue && p.number == kADAnyValue;
  switch (mode) {
    case kADMatchAll: return object && typeNumber;
    case kADMatchObject: return object;
    case kADMatchTypeNumber: return typeNumber;
    default: return false;
  }
}

}  // namespace

extern "C" {

// The use count takes no part in a match, and an unknown mode matches nothing.
Boolean ADItemsMatch(const ADItem* pattern, const ADItem* item, SInt32 mode) {
  Boolean object = pattern->object == item->object || pattern->object == kADAnyObject || item->object == kADAnyObject;
  Boolean type = Same(pattern->type, item->type, kADAnyValue);
  Boolean number = Same(pattern->number, item->number, kADAnyValue);
  switch (mode) {
    case kADMatchAll: return object && type && number;
    case kADMatchObject: return object;
    case kADMatchTypeNumber: return type && number;
    default: return false;
  }
}

// Hands out a pointer into the block itself, good only until the handle next moves or changes.
// List 0 gives all items as one run, which works because the lists lie without gaps. An invalid
// handle or an empty list gives nullptr and 0.
void ADGetItemList(Handle data, SInt32 list, ADItem** items, SInt32* count) {
  *items = nullptr;
  *count = 0;
  if (!Valid(data) || list < 0 || list > 3) return;
  SInt32 n = list == 0 ? Total(data) : Count(data, list);
  if (n < 1) return;
  *items = AnalysisDisplayItems(Data(data)) + (list == 0 ? 0 : First(data, list));
  *count = n;
}

// The pending items, which need not be in the display yet, are searched first and win over the
// list. They are compared exactly, while the search in the list honours wildcards.
ObjectID ADGetItemID(Handle data, SInt32 list, UInt16 type, UInt16 number, Handle pending, SInt32 pendingCount) {
  if (pending != nullptr && pendingCount > 0) {
    SInt32 room = SInt32(GetHandleSize(pending) / Size(sizeof(ADItem)));
    const ADItem* items = reinterpret_cast<const ADItem*>(*pending);
    for (SInt32 i = 0; i < pendingCount && i < room; ++i)
      if (items[i].type == SInt16(type) && items[i].number == SInt16(number)) return items[i].object;
  }
  ADItem pattern{0, SInt16(type), SInt16(number), 0};
  SInt32 at = Find(data, list, 1, pattern, kADMatchTypeNumber);
  return at == 0 ? 0 : ItemAt(data, list, at).object;
}

OMStatus ADIdentifyItem(Handle data, SInt32 list, ObjectID object, UInt16* type, UInt16* number, UInt16* foundList) {
  *type = 0;
  *number = 0;
  *foundList = kADNoList;
  ADItem pattern{object, 0, 0, 0};
  // List 0 runs l from 1 to 3 and the first list with the object wins; any other number makes a
  // single pass over that list.
  for (SInt32 l = list == 0 ? 1 : list; l <= (list == 0 ? 3 : list); ++l) {
    SInt32 at = Find(data, l, 1, pattern, kADMatchObject);
    if (at == 0) continue;
    ADItem item = ItemAt(data, l, at);
    *type = UInt16(item.type);
    *number = UInt16(item.number);
    *foundList = UInt16(l);
    return kOMDone;
  }
  return kOMNotHandled;
}

UInt32 ADCountItems(Handle data, SInt32 list, SInt16 type) {
  if (!Valid(data)) return 0;
  UInt32 n = 0;
  for (SInt32 l = list == 0 ? 1 : list; l <= (list == 0 ? 3 : list); ++l)
    for (SInt32 i = 1; i <= Count(data, l); ++i)
      if (Same(type, ItemPtr(data, l, i)->type, kADAnyValue)) ++n;
  return n;
}

// The callback gets a copy, so changes it makes there are not stored. One that removes the current
// item makes the walk skip: with A, B, C and D, removing A at index 0 moves C to index 1, and B is
// never visited.
OMStatus ADDoForEachItem(Handle data, SInt32 list, ADItemProc proc, uintptr_t refCon) {
  if (!Valid(data) || proc == nullptr || list < 0 || list > 3) return kOMNotHandled;
  SInt32 n = list == 0 ? Total(data) : Count(data, list);
  for (SInt32 i = 0; i < n; ++i) {
    if (!Valid(data) || i >= (list == 0 ? Total(data) : Count(data, list))) break;
    ADItem copy = AnalysisDisplayItems(Data(data))[(list == 0 ? 0 : First(data, list)) + i];
    proc(&copy, refCon);
  }
  return kOMDone;
}

// Makes room for all items first, then copies them as one block when none has a counterpart, or
// one at a time when some do. The items must stay in place during the call, since they are read
// after the handle is resized.
OMStatus ADInsertItems(Handle data, SInt32 list, SInt32 count, const ADItem* items) {
  if (!Valid(data) || list < 1 || list > 3 || count < 1 || items == nullptr) return kOMNotHandled;
  Boolean counterparts = false;
  for (SInt32 i = 0; i < count && !counterparts; ++i) counterparts = HasCounterpart(data, list, items[i]);
  // Announced before anything is touched, so a refusal leaves the lists as they were.
  OMStatus status = OMImChanging(Data(data)->display, kChangeEdit);
  if (status != kOMDone) return status;
  SInt32 total = Total(data);
  // Grows once for the largest possible result, so OpenGap cannot run out of room. The first item
  // of an empty display needs no growth, because it takes the spare slot.
  if (total + count > 1) {
    SetHandleSize(data, AnalysisDisplayDataSize(total + count));
    if (MemError() != noErr) return memFullErr;
  }
  if (!counterparts) {
    OpenGap(data, list, count);
    // Count already includes the new items: with 3 held and 2 added it is 5, and copying starts at
    // position 5 - 2 + 1 = 4.
    std::memcpy(ItemPtr(data, list, Count(data, list) - count + 1), items, size_t(count) * sizeof(ADItem));
  } else {
    for (SInt32 i = 0; i < count; ++i) {
      // Checked again for each item, so one inserted earlier in this loop also blocks a later
      // duplicate.
      if (HasCounterpart(data, list, items[i])) continue;
      OpenGap(data, list, 1);
      *ItemPtr(data, list, Count(data, list)) = items[i];
    }
    // Gives back the room of skipped items: with 4 held and 3 offered, one a duplicate, the block
    // grew for 7 and is cut to 6.
    SetHandleSize(data, AnalysisDisplayDataSize(Total(data)));
  }
  if (list == kADViewDisplays)
    for (SInt32 i = 0; i < count; ++i) SyncDisplayObject(items[i].object);
  return kOMDone;
}

void ADIncrUseCounts(Handle data, SInt32 list, SInt32 count, const ADItem* patterns, SInt32 mode) {
  if (!Valid(data) || list < 1 || list > 3 || patterns == nullptr) return;
  for (SInt32 i = 0; i < count; ++i) {
    SInt32 at = Find(data, list, 1, patterns[i], mode);
    if (at == 0) continue;
    ADItem* item = ItemPtr(data, list, at);
    // Stops at 32767, the largest signed 16-bit value, so the count cannot wrap to a negative one.
    if (item->useCount < 32767) item->useCount += 1;
  }
}

OMStatus ADRemoveItems(Handle data, SInt16 list, const ADItem* pattern, SInt32 mode, UInt8 dispose) {
  if (!Valid(data) || pattern == nullptr || list < 0 || list > 3) return kOMNotHandled;
  if (list == 0 && !AllCompared(*pattern, mode)) return kOMNotHandled;
  // The caller's pattern may point into the very items that removal shifts, so a copy is used for
  // the whole walk.
  const ADItem p = *pattern;
  OMStatus failure = kOMDone;
  Boolean announced = false;
  SInt32 removed = 0;
  for (SInt32 l = list == 0 ? 1 : list; l <= (list == 0 ? 3 : list) && failure == kOMDone; ++l) {
    // The search resumes at the same position, because a removal moves the next item into it.
    for (SInt32 at = Find(data, l, 1, p, mode); at != 0; at = Find(data, l, at, p, mode)) {
      // Announced once, and only when a match exists, so a pattern that matches nothing announces
      // no edit.
      if (!announced) {
        failure = OMImChanging(Data(data)->display, kChangeEdit);
        if (failure != kOMDone) break;
        announced = true;
      }
      failure = RemoveItemAt(data, l, at, dispose != 0);
      if (failure != kOMDone) break;
      ++removed;
    }
  }
  // Reached after a failure as well, and tests what list 3 holds now, whichever list was being
  // worked on.
  if (Valid(data) && Count(data, kADViewDisplays) == 0) QueueLeaveUnshown(data);
  if (failure != kOMDone) return failure;
  return removed == 0 ? kOMNotHandled : kOMDone;
}

// Removes the items of the type numbered above n and reports whether exactly n are left. For
// numbers 1 to 4 and n = 3, item 4 goes and exact is 1. For numbers 1 and 3 nothing goes, and
// exact is 0 because one is missing.
OMStatus ADSyncItems(Handle data, SInt32 list, SInt16 type, SInt16 n, UInt8* exact) {
  *exact = 0;
  if (!Valid(data) || list < 1 || list > 3) return kOMNotHandled;
  OMStatus status = kOMDone;
  Boolean announced = false;
  SInt32 kept = 0;
  for (SInt32 at = 1; at <= Count(data, list);) {
    ADItem item = ItemAt(data, list, at);
    if (item.type != type) {
      ++at;
      continue;
    }
    if (item.number <= n) {
      ++kept;
      ++at;
      continue;
    }
    if (!announced) {
      status = OMImChanging(Data(data)->display, kChangeEdit);
      if (status != kOMDone) break;
      announced = true;
    }
    // The position is not advanced afterwards, since the next item has moved into it.
    status = RemoveItemAt(data, list, at, true);
    if (status != kOMDone) break;
  }
  *exact = kept == n ? 1 : 0;
  if (list == kADViewDisplays && n < 1) QueueLeaveUnshown(data);
  return status;
}

void GetADItemDescription(Handle data, UInt32 classCode, SInt32 stringList, UInt8 cellName,
                          ItemDescriptionMessage* record) {
  record->analysisClass = 0;
  record->usage = nullptr;
  record->description = 0;
  record->cellName = 0;
  if (!Valid(data)) return;
  record->analysisClass = OMLookupClassName(classCode);
  record->usage = GetAnalysisVariables(Data(data)->analysis);
  // Without a string store no text can be made, but the class and the usage are already filled in.
  if (record->store == nullptr) return;
  // The item's type serves as the one-based index into the string list, so types below 1 get no
  // description.
  if (stringList > 0 && record->item.type > 0)
    record->description = SSNewStringFromRes(record->store, SInt16(stringList), record->item.type);
  if (cellName) {
    CellDesc cell = GetAnalysisResultCell(Data(data)->result);
    if (cell != nullptr) {
      Str255 name{};
      GetCellNameFromCellDesc(cell, name);
      record->cellName = SSNewPString(record->store, name);
    }
  }
}

OMStatus UpdateADItems(Handle data, Handle rep, UInt16 resultStatus, UInt32 changeKind, uintptr_t privateData,
                       ADUpdateProc list1, ADUpdateProc list3) {
  if (!Valid(data)) return kOMNotHandled;
  const ADUpdateContext context{data, rep, resultStatus, changeKind, privateData};
  // Result variables are all visited before the first view display; calculated variables are not
  // walked. A list without a procedure is skipped.
  const std::pair<SInt32, ADUpdateProc> walks[] = {{kADResultVariables, list1}, {kADViewDisplays, list3}};
  for (const auto& [list, proc] : walks) {
    if (proc == nullptr) continue;
    SInt32 n = Count(data, list);
    for (SInt32 i = 1; i <= n && Valid(data) && i <= Count(data, list); ++i) {
      ADItem copy = ItemAt(data, list, i);
      proc(&copy, &context);
    }
  }
  return kOMDone;
}

}  // extern "C"
