/*
** The registry record and its class table: creation and disposal at start
** and quit, class registration, initialisation, the class-code hash and the
** class queries.
**
** Class ids are given in registration order and never change, so the entry
** of class c is always at index c - 1. The code hash is open addressing
** with upward linear probing and no deletion; inserting in id order keeps
** the lowest id first on every probe path, which is why two classes may
** share a code and lookup still answers the older one.
*/
#include <cstdlib>
#include <cstring>

#include "foundation/memory_wrappers.h"
#include "foundation/string_store.h"
#include "objects/registry_internal.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_plugins.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"

namespace {

OMRegistry* gRegistry = nullptr;


Handle NewEmpty() { return NewHandle(0); }

void DisposeIfAny(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

/* Home slot (1-based) of a code: the code taken as signed, the remainder
   with the sign of the dividend, its magnitude. */
SInt32 HomeSlot(UInt32 code, SInt16 size) {
  SInt32 remainder = SInt32(code) % SInt32(size);
  return std::abs(remainder) + 1;
}

ClassID* HashSlots(OMRegistry* r) { return reinterpret_cast<ClassID*>(*r->classHash); }

void InsertIntoHash(OMRegistry* r, ClassID c) {
  if (r->classHash == nullptr || SInt32(c) * 4 / 3 > r->hashSize) {
    OMBuildClassHash(r);
    return;
  }
  SInt16 size = r->hashSize;
  SInt32 slot = HomeSlot(nbom::ClassAt(r, c)->code, size);
  ClassID* slots = HashSlots(r);
  for (SInt32 probes = 0; probes < size; ++probes) {
    if (slots[slot - 1] == 0) {
      slots[slot - 1] = c;
      return;
    }
    slot = slot == size ? 1 : slot + 1;
  }
}

}  // namespace

namespace nbom {

OMRegistry* Registry() { return gRegistry; }

OMClassEntry* ValidClass(ClassID c) {
  if (gRegistry == nullptr || c < 1 || c > gRegistry->classCount) return nullptr;
  return ClassAt(gRegistry, c);
}

bool AppendToNameHeap(OMRegistry* r, const unsigned char* text, UInt32 length, UInt32* offset) {
  if (length > 255) length = 255;
  UInt32 start = r->nameHeapSize + (r->nameHeapSize & 1);
  UInt32 end = start + 1 + length + 1;
  SetHandleSize(r->nameHeap, Size(end));
  if (MemError() != noErr) return false;
  unsigned char* heap = reinterpret_cast<unsigned char*>(*r->nameHeap);
  if (start > r->nameHeapSize) heap[r->nameHeapSize] = 0;
  heap[start] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(heap + start + 1, text, length);
  heap[start + 1 + length] = 0;
  r->nameHeapSize = end;
  *offset = start;
  return true;
}

const unsigned char* NameAt(OMRegistry* r, UInt32 offset) {
  if (r->nameHeap == nullptr || offset >= r->nameHeapSize) return nullptr;
  const unsigned char* name = reinterpret_cast<const unsigned char*>(*r->nameHeap) + offset;
  if (offset + 1 + name[0] > r->nameHeapSize) return nullptr;
  return name;
}

}  // namespace nbom

using nbom::ClassAt;

extern "C" {

void OMInitGlobals(void) { gRegistry = nullptr; }

OMRegistry* OMCreateRegistry(void) {
  auto* r = reinterpret_cast<OMRegistry*>(NewPtrClear(sizeof(OMRegistry)));
  if (r == nullptr) return nullptr;
  r->tag = kOMRegistryTag;
  r->undoRecording = 1;
  r->nameHeap = NewEmpty();
  r->classTable = NewEmpty();
  r->objectTable = NewEmpty();
  r->moduleTable = NewEmpty();
  r->dependencyStore = SSCreate();
  if (r->nameHeap == nullptr || r->classTable == nullptr || r->objectTable == nullptr ||
      r->moduleTable == nullptr || r->dependencyStore == nullptr) {
    DisposeIfAny(&r->nameHeap);
    DisposeIfAny(&r->classTable);
    DisposeIfAny(&r->objectTable);
    DisposeIfAny(&r->moduleTable);
    if (r->dependencyStore != nullptr) SSDispose(&r->dependencyStore);
    DisposePtr(reinterpret_cast<Ptr>(r));
    return nullptr;
  }
  if (gRegistry == nullptr) gRegistry = r;
  return r;
}

void OMDisposeRegistry(OMRegistry** registry, Boolean streamsOnly) {
  if (registry == nullptr || *registry == nullptr) return;
  OMRegistry* r = *registry;
  /* Ids are re-derived each turn: message 6 may grow or move the tables. */
  for (ObjectID o = 1; o <= r->objectCapacity; ++o) {
    OMObjectEntry* e = nbom::ObjectAt(r, o);
    if ((e->flags & kOMObjectFree) != 0) continue;
    ClassID c = e->classID;
    bool dispose = streamsOnly ? (c != 0 && OMIsSubclass(c, kTStreamClass))
                               : (c >= kTStreamClass && c <= r->classCount);
    if (!dispose) continue;
    OMDisposeMessage m{};
    m.header.target = o;
    m.header.code = kOMDispose;
    m.mode = kOMDisposeOrdinary;
    OMSendMessage(&m.header);
    nbom::ObjectAt(r, o)->flags |= kOMObjectFree;
  }
  /* File objects hear nothing (the platform closes their files), but their
     records are this registry's memory, released with it once the streams
     that use them are gone. */
  for (ObjectID o = 1; !streamsOnly && o <= r->objectCapacity; ++o) {
    OMObjectEntry* e = nbom::ObjectAt(r, o);
    if ((e->flags & kOMObjectFree) == 0 && e->classID != 0 && e->classID < kTStreamClass) DisposeIfAny(&e->data);
  }
  for (ClassID c = r->classCount; c >= kTStreamClass; --c) {
    UInt16 flags = ClassAt(r, c)->flags;
    if ((flags & kOMClassHasData) != 0 && (flags & kOMClassInitialized) != 0) {
      OMMessage m{};
      m.code = kOMClassDispose;
      OMSendMessageToClass(&m, c);
    }
  }
  FreePluginLibraries(r);
  /* At quit the tables could be left to the process's end; they are
     released anyway so that a leak check sees only real leaks. */
  DisposeIfAny(&r->nameHeap);
  DisposeIfAny(&r->classTable);
  DisposeIfAny(&r->classHash);
  DisposeIfAny(&r->objectTable);
  DisposeIfAny(&r->moduleTable);
  DisposeIfAny(&r->transactionStack);
  r->transactionCount = 0;
  if (r->dependencyStore != nullptr) SSDispose(&r->dependencyStore);
  nbom::ForgetMovedRecords(r);
  if (r == gRegistry) {
    gRegistry = nullptr;
    /* The default document was an object of this registry. */
    OMSetDefaultDocument(0);
  }
  DisposePtr(reinterpret_cast<Ptr>(r));
  *registry = nullptr;
}

OMRegistry* OMReturnObjectsRegistry(ObjectID object) { return object == 0 ? nullptr : gRegistry; }
OMRegistry* OMReturnClassRegistry(ClassID classID) { return classID == 0 ? nullptr : gRegistry; }
Boolean OMValidate(void) { return gRegistry != nullptr; }

ClassID OMAddClass(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code,
                   ConstStr255Param name) {
  if (gRegistry == nullptr || registry == nullptr || dispatcher == nullptr) return 0;
  OMRegistry* r = registry;
  if (parent != 0 && (parent < 1 || parent > r->classCount)) return 0;
  UInt32 oldSize = r->classCount * sizeof(OMClassEntry);
  SetHandleSize(r->classTable, Size(oldSize + sizeof(OMClassEntry)));
  if (MemError() != noErr) return 0;
  UInt32 nameOffset = 0;
  static const unsigned char kEmpty[1] = {0};
  const unsigned char* text = name != nullptr ? name : kEmpty;
  if (!nbom::AppendToNameHeap(r, text + 1, text[0], &nameOffset)) {
    SetHandleSize(r->classTable, Size(oldSize));
    return 0;
  }
  ClassID c = ++r->classCount;
  OMClassEntry* e = ClassAt(r, c);
  *e = OMClassEntry{};
  e->parent = parent;
  e->code = code;
  e->nameOffset = nameOffset;
  e->version = 0x100;
  e->kind = kOMDispatchBuiltIn;
  e->dispatcher = dispatcher;
  InsertIntoHash(r, c);
  return c;
}

void OMEnhanceClass(ClassID oldClass, ClassID newClass) {
  OMClassEntry* a = nbom::ValidClass(oldClass);
  OMClassEntry* b = nbom::ValidClass(newClass);
  if (a == nullptr || b == nullptr || oldClass == newClass) return;
  OMClassEntry saved = *a;
  *a = *b;
  *b = saved;
  b->flags |= kOMClassDisplaced;
  a->parent = newClass;
  OMBuildClassHash(gRegistry);
}

OMStatus OMInitializeClass(ClassID classID) {
  OMClassEntry* e = nbom::ValidClass(classID);
  if (e == nullptr) return kOMInvalidClass;
  e->flags = UInt16(kOMClassInitialized | (e->flags & kOMClassDisplaced));
  OMClassInitMessage m{};
  m.header.code = kOMClassInitialize;
  OMStatus status = OMSendMessageToClass(&m.header, classID);
  e = ClassAt(gRegistry, classID);
  if (status != kOMDone) {
    e->flags &= UInt16(~kOMClassInitialized);
    return status;
  }
  e->classData = m.classData;
  if (m.classData != 0 || m.hasClassData != 0) e->flags |= kOMClassHasData;
  if (m.offersPreferences != 0) e->flags |= kOMClassHasPreferences;
  e->flags |= kOMClassInitialized;
  return kOMDone;
}

Boolean OMValidClassID(ClassID classID) { return nbom::ValidClass(classID) != nullptr; }

ClassID OMGetParentClass(ClassID classID) {
  OMClassEntry* e = nbom::ValidClass(classID);
  return e == nullptr ? 0 : e->parent;
}

UInt32 OMGetClassCode(ClassID classID) {
  OMClassEntry* e = nbom::ValidClass(classID);
  return e == nullptr ? kOMUnknownClassCode : e->code;
}

uintptr_t OMGetClassRefCon(ClassID classID) {
  OMClassEntry* e = nbom::ValidClass(classID);
  return e == nullptr ? 0 : e->classData;
}

void OMSetClassRefCon(ClassID classID, uintptr_t value) {
  OMClassEntry* e = nbom::ValidClass(classID);
  if (e != nullptr) e->classData = value;
}

void OMGetNameOfClass(ClassID classID, Boolean full, StringPtr dest) {
  OMClassEntry* e = nbom::ValidClass(classID);
  if (e == nullptr) {
    dest[0] = 4;
    std::memset(dest + 1, '?', 4);
    return;
  }
  if (!full) {
    /* The code's bytes as they lie in memory, which is what object paths
       carry and read back with the same copy. */
    dest[0] = 4;
    std::memcpy(dest + 1, &e->code, 4);
    return;
  }
  const unsigned char* name = nbom::NameAt(gRegistry, e->nameOffset);
  if (name == nullptr) {
    dest[0] = 0;
    return;
  }
  std::memcpy(dest, name, size_t(name[0]) + 1);
}

void OMBuildClassHash(OMRegistry* r) {
  if (r == nullptr) return;
  SInt32 size = SInt32(2 * r->classCount + 1);
  if (size > 0x7FFF) size = 0x7FFF;
  Handle fresh = NewHandleClear(Size(size) * Size(sizeof(ClassID)));
  if (fresh == nullptr) return;
  DisposeIfAny(&r->classHash);
  r->classHash = fresh;
  r->hashSize = SInt16(size);
  ClassID* slots = HashSlots(r);
  for (ClassID c = 1; c <= r->classCount; ++c) {
    if ((ClassAt(r, c)->flags & kOMClassDisplaced) != 0) continue;
    SInt32 slot = HomeSlot(ClassAt(r, c)->code, r->hashSize);
    for (SInt32 probes = 0; probes < size; ++probes) {
      if (slots[slot - 1] == 0) {
        slots[slot - 1] = c;
        break;
      }
      slot = slot == size ? 1 : slot + 1;
    }
  }
}

ClassID OMLookupClassName(UInt32 code) {
  OMRegistry* r = gRegistry;
  if (r == nullptr) return 0;
  if (r->classHash == nullptr) OMBuildClassHash(r);
  if (r->classHash == nullptr || r->hashSize < 1) return 0;
  SInt16 size = r->hashSize;
  SInt32 slot = HomeSlot(code, size);
  const ClassID* slots = HashSlots(r);
  for (SInt32 probes = 0; probes < size; ++probes) {
    ClassID c = slots[slot - 1];
    if (c == 0) return 0;
    if (c <= r->classCount && ClassAt(r, c)->code == code) return c;
    slot = slot == size ? 1 : slot + 1;
  }
  return 0;
}

void OMCreateClassList(OMRegistry* registry, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  if (registry == nullptr) return;
  Handle h = NewHandle(Size(registry->classCount * sizeof(ClassID)));
  if (h == nullptr) return;
  UInt32 n = 0;
  for (ClassID c = 1; c <= registry->classCount; ++c) {
    if ((ClassAt(registry, c)->flags & kOMClassDisplaced) != 0) continue;
    reinterpret_cast<ClassID*>(*h)[n++] = c;
  }
  SetHandleSize(h, Size(n * sizeof(ClassID)));
  *count = n;
  *list = h;
}

Boolean OMIsSubclass(ClassID classID, ClassID ancestor) {
  OMRegistry* r = gRegistry;
  if (r == nullptr || classID == 0) return false;
  /* A parent is always registered before its child, so the walk strictly
     descends and ends; the bound guards a table damaged by enhancement. */
  for (UInt32 steps = 0; classID != 0 && steps <= r->classCount; ++steps) {
    if (classID == ancestor) return true;
    if (classID > r->classCount) return false;
    classID = ClassAt(r, classID)->parent;
  }
  return false;
}

Boolean OMIsMemberOf(ObjectID object, ClassID classID) {
  return OMIsSubclass(OMGetObjectClass(object), classID);
}

void OMEmptyHook(void) {}

SInt16 OMCompareClassNames(ClassID a, ClassID b) {
  if (a == b) return 0;
  if (!OMValidClassID(a)) return -1;
  if (!OMValidClassID(b)) return 1;
  Str255 nameA;
  Str255 nameB;
  OMGetNameOfClass(a, true, nameA);
  OMGetNameOfClass(b, true, nameB);
  return RelString(nameA, nameB, true, false);
}

}  // extern "C"
