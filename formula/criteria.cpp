/*
** TCriteria (class 34) and TComplexCriteria (class 35): a named expression
** whose truth values, while it is a data set's active criteria, are the
** rows of the data set's inclusion variable. Text, compilation, evaluation,
** dependencies and recalculation are the expression's; a criteria adds its
** name and a stored block in front of the expression's.
**
** Record: the expression's record, then the name's length (one byte) and
** 261 bytes for the name. A name is at most 255 bytes: the length byte
** cannot say more, and a longer name would come back cut to its low byte.
**
** Stored block (message 7), 16 little-endian bytes before the expression's:
**   0 u32 version 0x00010001
**   4 u32 slot of the name in the container's string store (0: no name)
**   8 8 bytes zero, not read
*/
#include <algorithm>
#include <cstring>

#include "formula/expression_internal.h"
#include "formula/formula_classes.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "user_functions.h"

namespace {

constexpr UInt32 kCriteriaStoredVersion = 0x00010001;
constexpr UInt32 kCriteriaStoredSize = 16;
constexpr size_t kNameRoom = 261;
constexpr UInt32 kLongestName = 255;
constexpr SInt16 kWordsList = 3102;
constexpr SInt16 kComplexCriteriaNameItem = 31;

struct CriteriaRecord {
  ExpressionRecord expression;
  UInt8 nameLength;
  unsigned char name[kNameRoom];
};

CriteriaRecord* CriteriaOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(CriteriaRecord))
             ? nullptr
             : reinterpret_cast<CriteriaRecord*>(*h);
}

OMStatus Create(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  if (a.data == nullptr) a.data = NiceNewHandleClear(Size(sizeof(CriteriaRecord)));
  if (a.data == nullptr) return memFullErr;
  return OMInheritMessage(m);
}

/* The expression copies its own part; the copy grows to hold the name. */
OMStatus Clone(OMMessage* m) {
  const CriteriaRecord* source = CriteriaOf(m->data);
  if (source == nullptr) return kOMNotHandled;
  const UInt8 length = source->nameLength;
  unsigned char name[kNameRoom];
  std::memcpy(name, source->name, sizeof name);
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  OMCloneMessage& a = OMArgs<OMCloneMessage>(m);
  SetHandleSize(a.newData, Size(sizeof(CriteriaRecord)));
  if (CriteriaOf(a.newData) == nullptr) {
    ExpressionRecord* copy = nbexpr::RecordOf(a.newData);
    if (copy != nullptr && copy->text != nullptr) DisposeHandle(copy->text);
    if (copy != nullptr && copy->code != nullptr) DisposeHandle(copy->code);
    DisposeHandle(a.newData);
    a.newData = nullptr;
    return memFullErr;
  }
  CriteriaRecord* made = CriteriaOf(a.newData);
  made->nameLength = length;
  std::memcpy(made->name, name, sizeof name);
  return kOMDone;
}

OMStatus GetName(OMMessage* m) {
  OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
  const CriteriaRecord* r = CriteriaOf(m->data);
  if (r == nullptr) return nilHandleErr;
  a.length = r->nameLength;
  if (a.text != nullptr) std::memcpy(a.text, r->name, r->nameLength);
  return kOMDone;
}

OMStatus SetName(OMMessage* m) {
  const OMSetNameMessage& a = OMArgs<OMSetNameMessage>(m);
  CriteriaRecord* r = CriteriaOf(m->data);
  if (r == nullptr) return nilHandleErr;
  if (a.length > kLongestName) return kOMUsageError;
  if (a.length > 0 && a.text == nullptr) return paramErr;
  /* The old name goes into the transaction, so Undo gives it back. */
  const OMStatus status = EmitNameChange(m->target);
  if (status != kOMDone) return status;
  r = CriteriaOf(m->data);
  if (r == nullptr) return nilHandleErr;
  r->nameLength = UInt8(a.length);
  if (a.length > 0) std::memmove(r->name, a.text, a.length);
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const CriteriaRecord* r = CriteriaOf(m->data);
  if (r == nullptr) return nilHandleErr;
  UInt32 slot = 0;
  if (r->nameLength > 0) {
    if (a.stringStore == nullptr) return nilHandleErr;
    unsigned char name[kNameRoom];
    std::memcpy(name, r->name, r->nameLength);
    slot = SSNewWString(a.stringStore, SInt32(r->nameLength), name);
    if (slot == 0) return memFullErr;
  }
  UInt8 b[kCriteriaStoredSize] = {};
  nble::PutU32(b, kCriteriaStoredVersion);
  nble::PutU32(b + 4, slot);
  const OMStatus status = DataStreamWrite(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  return OMInheritMessage(m);
}

/* The stored name of a slot, answering its length: empty when the store
   holds no such string; never more than the record can say. */
UInt8 ReadStoredName(StringStore store, UInt32 slot, unsigned char name[kNameRoom]) {
  if (slot == 0 || store == nullptr || !SSValidIndex(store, slot)) return 0;
  Ptr p = SSGetWPtrToString(store, slot);
  if (p == nullptr) return 0;
  SInt16 n = 0;
  std::memcpy(&n, p, sizeof n);
  if (n <= 0) return 0;
  const UInt32 length = std::min(UInt32(n), kLongestName);
  std::memcpy(name, p + sizeof n, length);
  return UInt8(length);
}

OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[kCriteriaStoredSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kCriteriaStoredVersion) return kOMWrongRecordVersion;
  Handle h = a.data != nullptr ? a.data : m->data;
  const bool made = h == nullptr;
  if (made) {
    h = NiceNewHandleClear(Size(sizeof(CriteriaRecord)));
  } else if (GetHandleSize(h) < Size(sizeof(CriteriaRecord))) {
    const Size old = GetHandleSize(h);
    SetHandleSize(h, Size(sizeof(CriteriaRecord)));
    if (GetHandleSize(h) == Size(sizeof(CriteriaRecord))) std::memset(*h + old, 0, sizeof(CriteriaRecord) - size_t(old));
  }
  if (CriteriaOf(h) == nullptr) {
    if (made && h != nullptr) DisposeHandle(h);
    return memFullErr;
  }
  unsigned char name[kNameRoom];
  const UInt8 length = ReadStoredName(a.stringStore, nble::GetU32(b + 4), name);
  a.data = h;
  status = OMInheritMessage(m);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(h);
      a.data = nullptr;
      if (m->data == h) OMSetObjectData(m->target, nullptr);
    }
    return status;
  }
  CriteriaRecord* r = CriteriaOf(a.data);
  if (r == nullptr) return kOMWrongRecordVersion;
  r->nameLength = length;
  std::memcpy(r->name, name, length);
  return kOMDone;
}

UInt8 EveryFunction(UInt16, UInt32, UInt32) { return 1; }

}  // namespace

extern "C" {

OMStatus TCriteria(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return Create(m);
    case kOMClone: return Clone(m);
    case kOMFlatten: return Flatten(m);
    case kOMUnflatten: return Unflatten(m);
    case kOMGetName: return GetName(m);
    case kOMSetName: return SetName(m);
    case kExprGetWindowClass: OMArgs<ExpressionObjectMessage>(m).object = kTCriteriaWindowClass; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

OMStatus TComplexCriteria(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: {
      OMClassInitMessage& a = OMArgs<OMClassInitMessage>(m);
      a.classData = NewFunctionSetForClass(kTComplexCriteriaClass, EveryFunction);
      a.hasClassData = 1;
      return kOMDone;
    }
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    case kExprGetFunctionSet:
      OMArgs<ExpressionObjectMessage>(m).object = UInt32(OMGetClassRefCon(kTComplexCriteriaClass));
      return kOMDone;
    case kExprGetWindowClass:
      OMArgs<ExpressionObjectMessage>(m).object = kTComplexCriteriaWindowClass;
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

ObjectID NewComplexCriteriaFromText(ObjectID document, ConstStr255Param name, UInt32 length, const void* text) {
  ObjectID criteria = OMNewObject(kTComplexCriteriaClass, document);
  if (criteria == 0) return 0;
  Str255 title;
  GetIndString(title, kWordsList, kComplexCriteriaNameItem);
  ParamTextInPlace(title, name, nullptr, nullptr, nullptr);
  OMSetNameMessage n{};
  n.header.target = criteria;
  n.header.code = kOMSetName;
  n.length = title[0];
  n.text = title + 1;
  if (OMSendMessage(&n.header) != kOMDone || ExpressionSetText(criteria, length, text) != kOMDone) {
    OMDisposeObject(&criteria);
    return 0;
  }
  return criteria;
}

}  // extern "C"
