/*
** Stored form of typed values, the conversions between the floating
** storage codes, and TFinger, the class whose objects each hold one value.
**
** A stored value is written field by field in the little-endian order of
** the document, never by copying the Finger: the value area holds native
** pointers and handles that mean nothing in a file. Reading trusts no count:
** a list's element block is allocated for the count read only after the
** count is found plausible for its element type, and the first failing
** element ends the list.
**
** TFinger keeps one slot table for all its instances (class data); an
** instance's data handle is not a handle but its slot number. Slots are
** recycled through a free chain, most recently freed first, and the table
** never shrinks. The slot handle moves when it grows, so no slot address is
** kept across a call that may run a dispatcher.
*/
#include "objects/objects_classes.h"
#include "stored_finger.h"

#include <algorithm>
#include <cstring>

#include "foundation/finger_values.h"
#include "foundation/memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/numerics/extended.h"
#include "platform/little_endian.h"
#include "foundation/value_text.h"

namespace {

constexpr OMStatus kNilArgument = nilHandleErr;
// Indexed by the floating storage code, so the order must match the codes that GetExtSize accepts,
// 0 to 2.
constexpr SInt16 kSizes[] = {kExtended80Size, kExtended96Size, 8};
// The header sizes are sums of their fields: 4 + 2 + 4 + 2 + 4 for a value, 2 + 4 for a list and 1
// + 1 + 4 + 4 for a range.
constexpr size_t kStoredHeaderSize = 16;
constexpr size_t kStoredListHeader = 6;
constexpr size_t kStoredRangeHeader = 10;
constexpr SInt32 kNameWidth = 32765;
/* Tried in this order when a constant typed as text is resolved. */
constexpr UInt32 kConstantTypes[] = {kShortType, kLongType, kExtendedType, kCurrencyType, kDateType,
                                     kSingleType, kDoubleType, kNullType, kLongDateType};

/* 10-byte form from the processor-order words at p, and back. */
extended80 Read80(const unsigned char* p) {
  // The exponent word is at offset 0 and the four significand words are at 2, 4, 6 and 8. Each is
  // read as little-endian whatever the processor's own order.
  extended80 x{};
  x.exp = nble::GetU16(p);
  for (int i = 0; i < 4; ++i) x.man[i] = nble::GetU16(p + 2 + 2 * i);
  return x;
}

void Write80(unsigned char* p, const extended80& x) {
  nble::PutU16(p, x.exp);
  for (int i = 0; i < 4; ++i) nble::PutU16(p + 2 + 2 * i, x.man[i]);
}

OMStatus WriteBytes(ObjectID stream, const void* bytes, UInt32 n) { return DataStreamWrite(stream, bytes, n); }

// Object 0 is written as stored id 0 without going through the id translation.
OMStatus WriteStoredId(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0) FlattenObjectId(stream, writer, object, &stored);
  return WriteU32ToStream(stream, stored);
}

/* One value of `type` held at `area` (a Finger's value area or a list
   item; an 'enum' item of a list or range holds its level in its first byte). */
OMStatus WriteValue(ObjectID writer, ObjectID stream, UInt32 type, const UInt8* area, bool item);

// The count and element type are written first, even for an empty list, and the items follow one
// by one through WriteValue.
OMStatus WriteList(ObjectID writer, ObjectID stream, const ValueList& list) {
  unsigned char header[kStoredListHeader];
  nble::PutI16(header, list.count);
  nble::PutU32(header + 2, list.elementType);
  OMStatus status = WriteBytes(stream, header, sizeof header);
  if (status != kOMDone || list.elements == nullptr || list.count <= 0) return status;
  SInt16 width = ListElementWidth(list.elementType);
  // The block must really hold count items of this width; a shorter one is refused before any item
  // is read. By then the list header is already in the stream, so a caller must treat the output
  // as unusable.
  if (width <= 0 || GetHandleSize(list.elements) < Size(list.count) * width) return kOMUsageError;
  for (SInt16 i = 0; i < list.count && status == kOMDone; ++i) {
    /* Each item is copied out first: writing may move the element block. */
    UInt8 item[kMaxValueWidth] = {};
    // The item buffer has kMaxValueWidth bytes, so no element width may exceed that. The handle is
    // dereferenced afresh for each item.
    std::memcpy(item, *list.elements + size_t(i) * size_t(width), size_t(width));
    status = WriteValue(writer, stream, list.elementType, item, true);
  }
  return status;
}

// The two bounds lie one after the other in the bounds area, the second starting at the element
// width.
OMStatus WriteRange(ObjectID writer, ObjectID stream, const RangeValue& range) {
  unsigned char header[kStoredRangeHeader];
  header[0] = range.lowIncluded;
  header[1] = range.highIncluded;
  nble::PutU32(header + 2, range.kind);
  nble::PutU32(header + 6, range.elementType);
  OMStatus status = WriteBytes(stream, header, sizeof header);
  SInt16 width = GetLength(range.elementType);
  if (status != kOMDone) return status;
  // Both bounds have to fit, so one may take at most half of the area. Without this test the
  // second could be read from beyond it.
  if (width <= 0 || width > SInt16(sizeof range.bounds) / 2) return kOMUsageError;
  status = WriteValue(writer, stream, range.elementType, range.bounds, true);
  if (status == kOMDone) status = WriteValue(writer, stream, range.elementType, range.bounds + width, true);
  return status;
}

// Writes a value in the form that ReadValue expects, so the two switches have to change together.
// The item flag matters only to the enum type.
OMStatus WriteValue(ObjectID writer, ObjectID stream, UInt32 type, const UInt8* area, bool item) {
  unsigned char bytes[8];
  switch (type) {
    case kShortType:
      nble::PutU16(bytes, ReadAt<UInt16>(area));
      return WriteBytes(stream, bytes, 2);
    case kLongType:
    case kDateType:
    case kSingleType:
      // Dates and singles are moved as 32-bit patterns, without any numeric conversion.
      nble::PutU32(bytes, ReadAt<UInt32>(area));
      return WriteBytes(stream, bytes, 4);
    case kDoubleType:
    case kLongDateType:
      nble::PutU64(bytes, ReadAt<uint64_t>(area));
      return WriteBytes(stream, bytes, 8);
    case kExtendedType:
    case kCurrencyType: {
      // In memory these types are held as a double; FlattenExtendeds chooses the stored form.
      double x = ReadAt<double>(area);
      return FlattenExtendeds(stream, 1, &x, kTrue);
    }
    case kEnumType:
      // An enum takes two bytes in the stream, a zero and then the level. The item flag decides
      // whether the level comes from the first byte or from kLevelByte.
      bytes[0] = 0;
      bytes[1] = item ? area[0] : area[kLevelByte];
      return WriteBytes(stream, bytes, 2);
    case kTextType:
    case kCompileMeType: {
      // The text is a Pascal string written with its length byte, so 3 characters take 4 bytes. A
      // null pointer is written as a single 0, which reads back as null.
      auto text = ReadAt<const unsigned char*>(area);
      if (text == nullptr) return WriteByteToStream(stream, 0);
      return WriteBytes(stream, text, UInt32(text[0]) + 1);
    }
    case kClusterType:
      return WriteList(writer, stream, ReadAt<ValueList>(area));
    case kRangeType:
      return WriteRange(writer, stream, ReadAt<RangeValue>(area));
    case kObjectType:
      return WriteStoredId(stream, writer, ReadAt<ObjectID>(area));
    default:
      return kOMUsageError;
  }
}

OMStatus ReadValue(ObjectID stream, UInt32 type, UInt8* area, bool item);

/* The most items a stored list can have: an i16 count. */
OMStatus ReadList(ObjectID stream, UInt8* area) {
  // A count of zero or less reads no items and gives a list without an element block.
  unsigned char header[kStoredListHeader];
  OMStatus status = DataStreamRead(stream, header, sizeof header);
  if (status != kOMDone) return status;
  ValueList list{};
  list.count = nble::GetI16(header);
  list.elementType = nble::GetU32(header + 2);
  list.elements = nullptr;
  if (list.count > 0) {
    SInt16 width = ListElementWidth(list.elementType);
    if (width <= 0) return kOMUsageError;
    // The block is cleared, so items that are never reached after a failure are zero rather than
    // leftover bytes.
    list.elements = NiceNewHandleClear(Size(list.count) * width);
    if (list.elements == nullptr) return kOMNoMemory;
    for (SInt16 i = 0; i < list.count && status == kOMDone; ++i) {
      UInt8 one[kMaxValueWidth] = {};
      status = ReadValue(stream, list.elementType, one, true);
      // The item is copied even when reading it failed, so anything it had already allocated
      // remains reachable from the list. The handle is dereferenced only after the read, which may
      // have moved the block.
      std::memcpy(*list.elements + size_t(i) * size_t(width), one, size_t(width));
    }
  }
  // The list is stored on failure as well. The caller then holds the partly filled block and can
  // release it together with the value.
  WriteAt(area, list);
  return status;
}

// Reads the header and then the two bounds, laid out as WriteRange leaves them. Nested lists and
// ranges are refused here, so a range cannot recurse into another one.
OMStatus ReadRange(ObjectID stream, UInt8* area) {
  unsigned char header[kStoredRangeHeader];
  OMStatus status = DataStreamRead(stream, header, sizeof header);
  if (status != kOMDone) return status;
  RangeValue range{};
  range.lowIncluded = header[0];
  range.highIncluded = header[1];
  range.kind = nble::GetU32(header + 2);
  range.elementType = nble::GetU32(header + 6);
  SInt16 width = GetLength(range.elementType);
  /* Bounds of a text or list type would not fit the value area: no writer makes them. */
  if (width <= 0 || width > SInt16(sizeof range.bounds) / 2 || IsTextType(range.elementType) ||
      range.elementType == kClusterType || range.elementType == kRangeType) {
    return kOMUsageError;
  }
  status = ReadValue(stream, range.elementType, range.bounds, true);
  if (status == kOMDone) status = ReadValue(stream, range.elementType, range.bounds + width, true);
  WriteAt(area, range);
  return status;
}

// Reads a value of the given type into the area. The fixed-size types are stored only after a
// complete read, so a failure leaves the area as the caller prepared it.
OMStatus ReadValue(ObjectID stream, UInt32 type, UInt8* area, bool item) {
  unsigned char bytes[8] = {};
  OMStatus status = kOMDone;
  switch (type) {
    case kShortType:
      status = DataStreamRead(stream, bytes, 2);
      if (status == kOMDone) WriteAt(area, nble::GetU16(bytes));
      return status;
    case kLongType:
    case kDateType:
    case kSingleType:
      status = DataStreamRead(stream, bytes, 4);
      if (status == kOMDone) WriteAt(area, nble::GetU32(bytes));
      return status;
    case kDoubleType:
    case kLongDateType:
      status = DataStreamRead(stream, bytes, 8);
      if (status == kOMDone) WriteAt(area, nble::GetU64(bytes));
      return status;
    case kExtendedType:
    case kCurrencyType: {
      double x = 0;
      status = UnflattenExtendeds(stream, 1, &x);
      if (status == kOMDone) WriteAt(area, x);
      return status;
    }
    case kEnumType:
      status = DataStreamRead(stream, bytes, 2);
      // The level is the second of the two bytes. It goes to the first byte of an item, or to
      // kLevelByte in a Finger's value area.
      if (status == kOMDone) area[item ? 0 : kLevelByte] = bytes[1];
      return status;
    case kTextType:
    case kCompileMeType: {
      // The pointer is cleared before the first read, so every early return leaves null and not a
      // stray address. A stored length of 0 also ends here with null.
      WriteAt<Ptr>(area, nullptr);
      unsigned char length = 0;
      status = DataStreamRead(stream, &length, 1);
      if (status != kOMDone || length == 0) return status;
      Ptr text = NiceNewPtr(Size(length) + 1);
      if (text == nullptr) return kOMNoMemory;
      text[0] = char(length);
      status = DataStreamRead(stream, text + 1, length);
      if (status != kOMDone) {
        // A text cut short is released at once. The area still holds null, so nobody can dispose
        // it a second time.
        DisposePtr(text);
        return status;
      }
      WriteAt<Ptr>(area, text);
      return kOMDone;
    }
    case kClusterType:
      return ReadList(stream, area);
    case kRangeType:
      return ReadRange(stream, area);
    case kObjectType:
      status = DataStreamRead(stream, bytes, 4);
      if (status == kOMDone) {
        // The id goes through UnflattenObjectId here; ResolveFingerObjectIDs later puts the result
        // through SimpleResolution.
        UInt32 stored = nble::GetU32(bytes);
        WriteAt(area, UnflattenObjectId(stream, &stored));
      }
      return status;
    default:
      return kOMUsageError;
  }
}

/* The class record of TFinger, its class data. */
struct SlotTable {
  // The number of slots in the table, free ones included. It only grows.
  UInt32 count;
  Handle slots;   /* Finger[count] */
  // Number of the slot freed last, or 0 when the chain is empty. Slot numbers start at 1 so that 0
  // can mean none.
  UInt32 freeHead;
  UInt32 zero;
};

// The class data word is itself the handle of the table. A null result means that the class has no
// table, and callers have to test for it.
SlotTable* TableOf(uintptr_t classData) {
  Handle h = reinterpret_cast<Handle>(classData);
  return h == nullptr || *h == nullptr ? nullptr : reinterpret_cast<SlotTable*>(*h);
}

SlotTable* ClassTable() { return TableOf(OMGetClassRefCon(kTFingerClass)); }

// Slot n is element n - 1, and slot 0 or a number beyond the count gives null. The address holds
// only until the table grows, so callers look the slot up again after any call that might create a
// TFinger.
Finger* SlotFinger(UInt32 slot) {
  SlotTable* t = ClassTable();
  if (t == nullptr || slot == 0 || slot > t->count || t->slots == nullptr) return nullptr;
  return reinterpret_cast<Finger*>(*t->slots) + (slot - 1);
}

// A free slot keeps the number of the next free slot at the start of its value area, so the chain
// needs no storage of its own.
UInt32 NextFreeOf(const Finger* f) { return ReadAt<UInt32>(f->value); }

// Takes the head of the free chain, or adds one slot at the end. After slots 2 and 3 are freed in
// that order, the next calls return 3, then 2, and then a new slot. 0 means out of memory, with
// the table unchanged.
UInt32 TakeSlot() {
  SlotTable* t = ClassTable();
  if (t == nullptr) return 0;
  UInt32 slot = t->freeHead;
  if (slot != 0 && SlotFinger(slot) != nullptr) {
    t->freeHead = NextFreeOf(SlotFinger(slot));
  } else {
    UInt32 count = t->count + 1;
    if (t->slots == nullptr) {
      Handle h = NiceNewHandle(Size(sizeof(Finger)));
      if (h == nullptr) return 0;
      // The class table is itself a handle block that the allocation may have moved, so its
      // address is fetched again before it is written to.
      ClassTable()->slots = h;
    } else if (NiceSetHandleSize(t->slots, Size(count) * Size(sizeof(Finger))) != noErr) {
      return 0;
    }
    t = ClassTable();
    // The count is raised only once the storage exists, so a failed growth never leaves a counted
    // slot without memory.
    t->count = count;
    slot = count;
  }
  ClearFinger(SlotFinger(slot));
  return slot;
}

// The value has to be disposed before the link is written, because the link overwrites the value
// area where its pointers are kept. A bad slot number is ignored.
void FreeSlot(UInt32 slot) {
  Finger* f = SlotFinger(slot);
  if (f == nullptr) return;
  DisposeFinger(f);
  ClearFinger(f);
  WriteAt<UInt32>(f->value, ClassTable()->freeHead);
  ClassTable()->freeHead = slot;
}

// The cleared record is a valid empty table: no slots, no block and no free chain. TakeSlot
// allocates the first block when it is needed.
OMStatus InitializeClass(OMClassInitMessage& m) {
  Handle h = NiceNewHandleClear(Size(sizeof(SlotTable)));
  if (h == nullptr) return kOMNoMemory;
  m.classData = reinterpret_cast<uintptr_t>(h);
  m.hasClassData = 1;
  return kOMDone;
}

// The data field carries the slot number cast to a Handle. It must never be dereferenced or passed
// to the memory calls.
OMStatus CreateInstance(OMCreateMessage& m) {
  UInt32 slot = TakeSlot();
  if (slot == 0) return kOMNoMemory;
  m.data = reinterpret_cast<Handle>(uintptr_t(slot));
  return kOMDone;
}

OMStatus CloneInstance(OMCloneMessage& m) {
  UInt32 slot = TakeSlot();
  if (slot == 0) return kOMNoMemory;
  m.newData = reinterpret_cast<Handle>(uintptr_t(slot));
  return kOMDone;
}

// Once the slot is back in the chain, the object's data is set to null so that the old number
// cannot reach a slot that another instance may have taken.
OMStatus DisposeInstance(OMMessage* m) {
  FreeSlot(UInt32(reinterpret_cast<uintptr_t>(m->data)));
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus FlattenInstance(FlattenMessage& m) {
  Finger* slot = SlotFinger(UInt32(reinterpret_cast<uintptr_t>(m.header.data)));
  if (slot == nullptr) return kOMInvalidObject;
  /* Copied out: writing may run dispatchers that grow the slot table. */
  Finger f = *slot;
  return FlattenFinger(m.header.target, m.stream, &f);
}

// The value is read into a local first and a slot is taken only after success, so a damaged record
// uses up no slot. Both failure paths release whatever had been read.
OMStatus UnflattenInstance(UnflattenMessage& m) {
  Finger f;
  ClearFinger(&f);
  OMStatus status = UnflattenFinger(m.header.target, m.stream, &f);
  if (status != kOMDone) {
    DisposeFinger(&f);
    return status;
  }
  // The slot is taken after all reading is done and looked up again for the assignment. Its plain
  // copy takes over the local's storage, so the local is not disposed on success.
  UInt32 slot = TakeSlot();
  if (slot == 0) {
    DisposeFinger(&f);
    return kOMNoMemory;
  }
  *SlotFinger(slot) = f;
  m.data = reinterpret_cast<Handle>(uintptr_t(slot));
  return kOMDone;
}

// The name is the value formatted as text. The receiving buffer must have room for 255 bytes, and
// the text goes into it without its length byte.
OMStatus GetName(OMGetNameMessage& m) {
  if (m.text == nullptr) return kNilArgument;
  Finger* slot = SlotFinger(UInt32(reinterpret_cast<uintptr_t>(m.header.data)));
  if (slot == nullptr) return kOMInvalidObject;
  // A plain copy is enough, and it is not disposed: the slot still owns the storage. Formatting
  // from the copy avoids holding a slot address during the call.
  Finger f = *slot;
  Str255 text;
  MString(text, &f, f.digits, kNameWidth);
  std::memcpy(m.text, text + 1, text[0]);
  m.length = text[0];
  return kOMDone;
}

// Parses the text as a new value of the current type. Text that does not parse leaves the old
// value in place and still returns done, so the status does not tell whether the value changed.
OMStatus SetName(OMSetNameMessage& m) {
  if (m.text == nullptr) return kNilArgument;
  UInt32 slot = UInt32(reinterpret_cast<uintptr_t>(m.header.data));
  Finger* current = SlotFinger(slot);
  if (current == nullptr) return kOMInvalidObject;
  Str255 text;
  // A Pascal string holds at most 255 characters, so a length of 300 is cut to 255.
  text[0] = UInt8(std::min<UInt32>(m.length, 255));
  std::memcpy(text + 1, m.text, text[0]);
  Finger copy;
  CopyFinger(current, &copy);
  if (DoStatEdits(text, copy.type, copy.owner, &copy) == kNotAValue) {
    DisposeFinger(&copy);
    return kOMDone;
  }
  // The slot is looked up again, since parsing may have grown the table. The old value is released
  // before the copy, with its storage, takes its place.
  DisposeFinger(SlotFinger(slot));
  *SlotFinger(slot) = copy;
  return kOMDone;
}

// Turns constant text into a new TFinger object. The types are tried in the order of
// kConstantTypes and the first that accepts the text wins. Text that none accepts returns done
// with found at 0.
OMStatus ResolvePath(OMObjectPathMessage& m) {
  m.found = 0;
  m.referenceKind = 0;
  m.reserved = 0;
  if (!m.resolve) return kOMDone;
  Str255 text;
  // The limits keep the length within a Pascal string: -1 becomes 0 and 300 becomes 255.
  text[0] = UInt8(std::clamp<SInt16>(m.remaining, 0, 255));
  if (text[0] > 0 && m.path != nullptr) std::memcpy(text + 1, m.path, text[0]);
  Finger f;
  ClearFinger(&f);
  /* ClearFinger leaves the value area alone; the missing text is a nil pointer. */
  std::memset(f.value, 0, sizeof f.value);
  bool found = false;
  // Empty text is not parsed at all. It becomes a text value with a nil pointer, and the loop
  // below ends at its first test.
  if (text[0] == 0) {
    f.type = kTextType;
    found = true;
  }
  for (UInt32 type : kConstantTypes) {
    if (found) break;
    ClearFinger(&f);
    f.flavor = GetDefaultFlavor(type);
    if (DoStatEdits(text, type, 0, &f) != kNotAValue) {
      found = true;
    } else {
      // A rejected attempt may have left something behind, so the Finger is disposed before the
      // next type starts afresh.
      DisposeFinger(&f);
    }
  }
  if (!found) return kOMDone;
  ObjectID object = OMNewObject(kTFingerClass, 0);
  if (object == 0) {
    DisposeFinger(&f);
    return kOMNoMemory;
  }
  m.referenceKind = kOMReferenceKindObject;
  m.found = object;
  // The window path in root_object.cpp leaves this field 0; it is 1 here, where the object has
  // just been created for the request.
  m.reserved = 1;
  // Setting the value makes a copy, so the local Finger is still ours to dispose. If it fails, the
  // status is returned with the new object's id already in found.
  OMStatus status = SetFingerObjectValue(object, &f);
  DisposeFinger(&f);
  return status;
}

// Handles the three value messages. Set and get copy the Finger, so each side keeps its own
// storage, while the raw form moves it in without a copy.
OMStatus ValueMessage(FingerValueMessage& m) {
  if (m.finger == nullptr) return kNilArgument;
  UInt32 slot = UInt32(reinterpret_cast<uintptr_t>(m.header.data));
  if (SlotFinger(slot) == nullptr) return kOMInvalidObject;
  switch (m.header.code) {
    case kFingerSetValue: {
      Finger copy;
      // The copy is made before the old value is disposed, so the source is still intact if it
      // shares storage with the slot.
      CopyFinger(m.finger, &copy);
      DisposeFinger(SlotFinger(slot));
      *SlotFinger(slot) = copy;
      return kOMDone;
    }
    case kFingerGetValue:
      CopyFinger(SlotFinger(slot), m.finger);
      return kOMDone;
    default:
      // The raw form takes over the caller's storage. The given Finger must not share any with the
      // old value, which is released first, and the caller must not dispose it afterwards.
      DisposeFinger(SlotFinger(slot));
      *SlotFinger(slot) = *m.finger;
      return kOMDone;
  }
}

OMStatus ResolveIds(OMMessage* m) {
  Finger* slot = SlotFinger(UInt32(reinterpret_cast<uintptr_t>(m->data)));
  if (slot == nullptr) return kOMInvalidObject;
  // The ids are resolved in a copy, and the slot is looked up again for the write, so no slot
  // address is held across the calls.
  Finger f = *slot;
  ResolveFingerObjectIDs(&f);
  *SlotFinger(UInt32(reinterpret_cast<uintptr_t>(m->data))) = f;
  return kOMDone;
}

OMStatus SendValue(ObjectID object, SInt32 code, Finger* f) {
  FingerValueMessage m{};
  m.header.target = object;
  m.header.code = code;
  m.finger = f;
  return OMSendMessage(&m.header);
}

}  // namespace

extern "C" {

// Unknown codes give 0, which ConvertExtendedTypes uses as its test for a supported format.
SInt16 GetExtSize(SInt32 format) { return format >= 0 && format <= 2 ? kSizes[format] : 0; }

// The 10- and 12-byte forms count as one platform and the double as another: 80 against 96 is
// false, 80 against double is true. An unknown first code gives false.
Boolean ExtTypesFromDifferentPlatforms(SInt32 a, SInt32 b) {
  if (a == kExtFormat80 || a == kExtFormat96) return b != kExtFormat80 && b != kExtFormat96;
  return a == kExtFormatDouble && b != kExtFormatDouble;
}

// An unsupported code on either side leaves the destination untouched.
void ConvertExtendedTypes(SInt32 from, const void* source, SInt32 to, void* destination) {
  if (GetExtSize(from) == 0 || GetExtSize(to) == 0) return;
  const auto* in = static_cast<const unsigned char*>(source);
  auto* out = static_cast<unsigned char*>(destination);
  if (from == to) {
    // memmove allows the source and destination to overlap, as when a value is converted in place.
    std::memmove(out, in, size_t(GetExtSize(from)));
    return;
  }
  /* Everything goes through the 10-byte form: word at 0, significand from 2. */
  unsigned char ten[kExtended80Size];
  if (from == kExtFormatDouble) {
    double x;
    std::memcpy(&x, in, sizeof x);
    extended80 e{};
    ldtox80(&x, &e);
    Write80(ten, e);
  } else if (from == kExtFormat96) {
    // The 12-byte form has two filler bytes after the exponent word, so its significand starts at
    // 4 and not at 2.
    std::memcpy(ten, in, 2);
    std::memcpy(ten + 2, in + 4, 8);
  } else {
    std::memcpy(ten, in, sizeof ten);
  }
  if (to == kExtFormatDouble) {
    extended80 e = Read80(ten);
    double x = x80told(&e);
    std::memcpy(out, &x, sizeof x);
  } else if (to == kExtFormat96) {
    std::memcpy(out, ten, 2);
    // The filler is given a copy of the exponent word, so no byte of the destination is left
    // unset.
    std::memcpy(out + 2, ten, 2);
    std::memcpy(out + 4, ten + 2, 8);
  } else {
    std::memcpy(out, ten, sizeof ten);
  }
}

// Writes the fixed header and then the value. An owner of 0 stays 0; otherwise its stored id is
// written, never the live one.
OMStatus FlattenFinger(ObjectID writer, ObjectID stream, const Finger* f) {
  if (f == nullptr) return kNilArgument;
  unsigned char header[kStoredHeaderSize];
  UInt32 owner = 0;
  if (f->owner != 0) FlattenObjectId(stream, writer, f->owner, &owner);
  nble::PutU32(header, kStoredFingerVersion);
  nble::PutI16(header + 4, f->digits);
  nble::PutU32(header + 6, owner);
  nble::PutI16(header + 10, f->flavor);
  nble::PutU32(header + 12, f->type);
  OMStatus status = DataStreamWrite(stream, header, sizeof header);
  if (status != kOMDone) return status;
  // The value is written from a copy because f may point into memory that moves while the stream
  // is written.
  Finger copy = *f;
  return WriteValue(writer, stream, copy.type, copy.value, false);
}

// A failed header read or an unknown version returns before f is touched, so the caller must have
// initialised f if it disposes it on failure.
OMStatus UnflattenFinger(ObjectID, ObjectID stream, Finger* f) {
  if (f == nullptr) return kNilArgument;
  unsigned char header[kStoredHeaderSize];
  OMStatus status = DataStreamRead(stream, header, sizeof header);
  if (status != kOMDone) return status;
  if (nble::GetU32(header) != kStoredFingerVersion) return kOMWrongRecordVersion;
  ClearFinger(f);
  // ClearFinger does not reach the value area. Zeroing it means that a read failing midway leaves
  // null pointers there instead of leftover bytes.
  std::memset(f->value, 0, sizeof f->value);
  f->digits = nble::GetI16(header + 4);
  UInt32 owner = nble::GetU32(header + 6);
  f->owner = UnflattenObjectId(stream, &owner);
  f->flavor = nble::GetI16(header + 10);
  f->type = nble::GetU32(header + 12);
  // ReadValue allocates the text block, so a text value is marked as owning its storage.
  f->owns = IsTextType(f->type) ? 1 : 0;
  return ReadValue(stream, f->type, f->value, false);
}

// The owner is put through SimpleResolution for every value, the value itself only when its type
// is kObjectType.
OMStatus ResolveFingerObjectIDs(Finger* f) {
  if (f == nullptr) return kNilArgument;
  f->owner = SimpleResolution(f->owner);
  if (f->type == kObjectType) SetValueOf(f, SimpleResolution(ValueOf<ObjectID>(f)));
  return kOMDone;
}

Boolean IsFingerObject(ObjectID object) { return OMIsMemberOf(object, kTFingerClass); }

// On failure the Finger is set to missing, so a caller that ignores the status does not read stale
// contents. On success the caller owns the copy and has to dispose it.
OMStatus GetFingerObjectValue(ObjectID object, Finger* f) {
  OMStatus status = SendValue(object, kFingerGetValue, f);
  if (status != kOMDone && f != nullptr) ReturnMissing(f);
  return status;
}

// The cast only satisfies the shared message type: the handler for this code copies from the
// Finger and does not change it.
OMStatus SetFingerObjectValue(ObjectID object, const Finger* f) {
  return SendValue(object, kFingerSetValue, const_cast<Finger*>(f));
}

// On success the object owns the Finger's storage and the caller must not dispose it. On failure
// it was not taken over and remains the caller's.
OMStatus SetFingerObjectValueRaw(ObjectID object, const Finger* f) {
  return SendValue(object, kFingerSetValueRaw, const_cast<Finger*>(f));
}

// Codes not listed go up to the parent class. Messages that depend on the data field must be
// handled here, since inherited code could not know that it holds a slot number.
OMStatus TFinger(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return InitializeClass(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return CreateInstance(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: return kOMNotHandled;
    case kOMClone: return CloneInstance(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return DisposeInstance(message);
    case kOMFlatten: return FlattenInstance(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return UnflattenInstance(OMArgs<UnflattenMessage>(message));
    case kOMValidate: OMArgs<OMValidateMessage>(message).valid = 1; return kOMDone;
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kOMSetName: return SetName(OMArgs<OMSetNameMessage>(message));
    case kOMResolvePath: return ResolvePath(OMArgs<OMObjectPathMessage>(message));
    case kOMResolveStoredIds: return ResolveIds(message);
    case kFingerSetValue:
    case kFingerGetValue:
    case kFingerSetValueRaw: return ValueMessage(OMArgs<FingerValueMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
