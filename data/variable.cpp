/*
** TVariable: the class of every variable. The elements of a variable are
** packed by type in one handle and addressed by positions computed from the
** bounds, so a row loop costs no allocation.
*/
#include <algorithm>
#include <cstring>

#include "data/data_classes.h"
#include "data/variable_internal.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "pascal_strings.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "value_text.h"

namespace nbdata {

namespace {

// Class-wide state, kept in one handle whose address is the class reference constant. Variable
// names live together in the names store, and each record holds the index of its own entry.
// prepared rises with each Prep of a variable and falls again in Unprep, without going below zero.
struct VariableClassData {
  StringStore names;
  UInt32 prepared;
};

// Dereferences the handle on each call instead of caching the pointer, because a handle's block
// may move when memory is allocated. Returns null before ClassInitialise has succeeded and after
// ClassDispose has cleared the reference constant, so callers must test the result.
VariableClassData* ClassData() {
  Handle h = reinterpret_cast<Handle>(OMGetClassRefCon(kTVariableClass));
  return h == nullptr ? nullptr : reinterpret_cast<VariableClassData*>(*h);
}

// A type with an element width of zero has no packed elements, so the value paths answer
// kOMNotHandled for it. Clusters are tested separately because reading one gives a missing value
// instead of an error.
bool HasStorage(UInt32 type) { return VariableElementWidth(type) > 0; }

}  // namespace

StringStore NamesStore() {
  VariableClassData* c = ClassData();
  return c == nullptr ? nullptr : c->names;
}

// Multiplies the extents of the dimensions in use; bounds 1..3 and 0..1 give 3 * 2 = 6. Zero
// stands for every shape that cannot be addressed: a bad dimension count, an upper bound below its
// lower one, or more than 0x7FFFFFFF elements.
UInt32 ElementCount(const VariableRecord& v) {
  if (v.dimensionCount < 1 || v.dimensionCount > kMaxVariableDimensions) return 0;
  UInt64 count = 1;
  for (SInt16 d = 0; d < v.dimensionCount; ++d) {
    // The subtraction is done in 64 bits because the distance between two 32-bit bounds can
    // overflow 32 bits.
    SInt64 extent = SInt64(v.upper[d]) - SInt64(v.lower[d]) + 1;
    if (extent <= 0) return 0;
    count *= UInt64(extent);
    // Testing inside the loop keeps the product itself from overflowing: a count of at most 31
    // bits times an extent of at most 2^32 still fits in 64 bits.
    if (count > 0x7FFFFFFF) return 0;
  }
  return UInt32(count);
}

// Turns indexes into a position counted from 1, leaving 0 free to mean "no such element". With
// bounds 1..3 and 1..4, indexes (2, 3) give 1 + 2 * 1 + 1 * 4 = 7 in row-major order, and 1 + 1 *
// 1 + 2 * 3 = 8 in the other order.
UInt32 ElementPosition(const VariableRecord& v, SInt16 indexCount, const SInt32* indexes) {
  if (v.dimensionCount < 1 || v.dimensionCount > kMaxVariableDimensions || indexCount > v.dimensionCount ||
      indexCount < 1) {
    return 0;
  }
  UInt64 position = 1, stride = 1;
  for (SInt16 k = 0; k < v.dimensionCount; ++k) {
    // The dimension visited first has stride 1 and so varies fastest in storage. Row-major order
    // starts from the last dimension, any other order from the first.
    SInt16 d = v.storageOrder == kRowMajor ? SInt16(v.dimensionCount - 1 - k) : k;
    // Indexes left off the end default to the lower bound, so a short list addresses the first
    // element of the remaining dimensions. GetValueCommon and SetValueCommon are stricter and
    // require a full list.
    SInt32 index = d < indexCount ? indexes[d] : v.lower[d];
    if (index < v.lower[d] || index > v.upper[d]) return 0;
    position += UInt64(SInt64(index) - v.lower[d]) * stride;
    stride *= UInt64(SInt64(v.upper[d]) - v.lower[d] + 1);
  }
  return position > 0x7FFFFFFF ? 0 : UInt32(position);
}

// Gives a Finger the type and format of the variable but leaves its value bytes alone. Ownership
// is cleared without disposing anything, so a Finger that still owns text must go through
// DisposeFinger first or that block is lost.
void MimicRecord(const VariableRecord& v, Finger* f) {
  f->owns = 0;
  f->type = v.dataType;
  f->digits = SInt16(v.digits);
  f->owner = v.category;
  f->flavor = v.flavor;
}

// The span covers the data handle as it is now. After anything that may resize or replace the
// data, take a new span, as WriteElement does once it has stored a text.
HandleSpan ElementSpan(const VariableRecord& v) { return HandleSpan(v.data, size_t(VariableElementWidth(v.dataType))); }

namespace {

/* The read itself, shared by both forms so that the one-element form costs
   no more calls than the handle check. */
inline OMStatus ReadFrom(const VariableRecord& v, const HandleSpan& data, UInt32 position, Finger* f) {
  if (v.dataType == kClusterType) {
    ReturnMissing(f);
    return kOMDone;
  }
  const size_t width = data.width();
  if (width == 0) return kOMNotHandled;
  // Positions count from 1 and span elements from 0. Position 0 is caught first, since subtracting
  // 1 from it would wrap round to a huge unsigned number.
  const UInt8* at = position == 0 ? nullptr : data.At(position - 1);
  if (at == nullptr) {
    ReturnMissing(f);
    return kVarNoElement;
  }
  // Types narrower than the value field fill just part of it, so the rest is zeroed to keep bytes
  // of an earlier value from showing through.
  std::memset(f->value, 0, sizeof f->value);
  switch (v.dataType) {
    case kEnumType:
      f->value[kLevelByte] = at[0];
      break;
    case kTextType: {
      // A text element is an index into the variable's text store. Index 0, or one the store does
      // not recognise, reads as a null text with kOMDone, so an empty cell is not an error.
      UInt32 index = ReadAt<UInt32>(at);
      Ptr text = nullptr;
      if (index != 0 && v.textStore != nullptr && SSValidIndex(v.textStore, index)) {
        Str255 s;
        SSGetString(v.textStore, index, s);
        text = NewPtrFromPString(s);
        if (text == nullptr) return kOMNoMemory;
        // The text is a fresh block owned by the Finger, and the caller has to release it with
        // DisposeFinger. GetTextElementInto is the route that avoids this allocation.
        f->owns = 1;
      }
      SetValueOf(f, text);
      break;
    }
    case kDoubleType:
      std::memcpy(f->value, at, 8);
      break;
    default:
      std::memcpy(f->value, at, width);
      break;
  }
  return kOMDone;
}

}  // namespace

/* A span of another width than the type's is refused, not misread. */
OMStatus ReadElement(const VariableRecord& v, const HandleSpan& data, UInt32 position, Finger* f) {
  if (v.dataType != kClusterType && data.width() != size_t(VariableElementWidth(v.dataType))) return kOMNotHandled;
  return ReadFrom(v, data, position, f);
}

// Takes its span from the record with the type's own width, so the width test of the other form is
// not needed here.
OMStatus ReadElement(const VariableRecord& v, UInt32 position, Finger* f) {
  return ReadFrom(v, HandleSpan(v.data, size_t(VariableElementWidth(v.dataType))), position, f);
}

// Expects the Finger to hold the variable's own type already; SetValueCommon and ConvertValues
// convert before calling. The span must lie over v.data, because a text write takes the address
// again from there. A span of the wrong width is answered with kVarNoElement.
OMStatus WriteElement(VariableRecord& v, const HandleSpan& data, UInt32 position, const Finger* f) {
  const SInt16 width = VariableElementWidth(v.dataType);
  if (width == 0) return kOMNotHandled;
  UInt8* at = position == 0 || data.width() != size_t(width) ? nullptr : data.At(position - 1);
  if (at == nullptr) return kVarNoElement;
  switch (v.dataType) {
    case kEnumType:
      at[0] = f->value[kLevelByte];
      break;
    case kTextType: {
      if (v.textStore == nullptr) return kOMNotHandled;
      const unsigned char* s = ValueOf<const unsigned char*>(f);
      UInt32 index = 0;
      // A null or empty text is stored as index 0, the same bytes as a missing text, and takes no
      // entry in the store.
      if (s != nullptr && s[0] > 0) {
        index = SSNewPString(v.textStore, s);
        if (index == 0) return kOMNotHandled;
        /* Allocating the text may have reached the grow zone: the block is
           checked again rather than believed where it was. */
        at = ElementSpan(v).At(position - 1);
        if (at == nullptr) return kVarNoElement;
      }
      // The old text is released after the new one has been stored, so a failure to store leaves
      // the element with its previous text.
      UInt32 old = ReadAt<UInt32>(at);
      if (old != 0 && SSValidIndex(v.textStore, old)) SSDisposeWString(v.textStore, &old);
      WriteAt<UInt32>(at, index);
      break;
    }
    default:
      std::memcpy(at, f->value, size_t(width));
      break;
  }
  return kOMDone;
}

OMStatus WriteElement(VariableRecord& v, UInt32 position, const Finger* f) {
  return WriteElement(v, ElementSpan(v), position, f);
}

// Fills positions first to last, both included and counted from 1, so first must be at least 1.
// Text indexes are overwritten without releasing the texts they refer to, which suits newly added
// elements and not ones in use.
void SetElementsMissing(VariableRecord& v, UInt32 first, UInt32 last) {
  const SInt16 width = VariableElementWidth(v.dataType);
  if (width == 0 || v.data == nullptr || first > last) return;
  Finger missing;
  ClearFinger(&missing);
  missing.type = v.dataType;
  ReturnMissing(&missing);
  const Size size = GetHandleSize(v.data);
  UInt8* base = reinterpret_cast<UInt8*>(*v.data);
  // Also stops at the end of the handle: element p needs p * width bytes, so with 8-byte elements
  // a 20-byte handle takes p = 2 (16 bytes) but not p = 3 (24 bytes).
  for (UInt32 p = first; p <= last && Size(p) * width <= size; ++p) {
    UInt8* at = base + Size(p - 1) * width;
    // Enum levels and text indexes use zero bytes for missing. The other types copy the pattern
    // that ReturnMissing chose for the type.
    if (v.dataType == kEnumType || v.dataType == kTextType) {
      std::memset(at, 0, size_t(width));
    } else {
      std::memcpy(at, missing.value, size_t(width));
    }
  }
}

namespace {

VariableRecord* Rec(OMMessage* m) { return Record(m->data); }

// Clears everything, so data and text store start out null and the name index 0. recordValues
// starts at 1, which lets SetValueCommon record old values inside a transaction.
void InitialiseRecord(VariableRecord* v, ObjectID object) {
  std::memset(v, 0, sizeof *v);
  v->object = object;
  v->appearance = kAppearanceContinuous;
  v->recordValues = 1;
}

// Copies the description into the record but allocates no elements: data stays null until a later
// reshape or data replacement. Null bounds become 0, and a dimension count out of range leaves the
// record without dimensions.
OMStatus ApplyCreateInfo(Handle h, const VariableCreateInfo* info) {
  if (info == nullptr) return kOMDone;
  UInt32 name = 0;
  if (info->name[0] > 0) {
    StringStore names = NamesStore();
    // The name goes into the store before the record is dereferenced, because storing it may
    // allocate and move the record. Index 0 from the store means failure.
    if (names == nullptr || (name = SSNewPString(names, info->name)) == 0) return kOMNoMemory;
  }
  VariableRecord* v = Record(h);
  v->name = name;
  v->dataType = info->dataType;
  v->flavor = SInt8(info->flavor);
  v->appearance = info->appearance;
  v->storageOrder = info->storageOrder;
  v->category = info->category;
  v->digits = info->digits;
  v->calcState = info->calcState;
  v->dataSource = info->dataSource;
  if (info->dimensionCount >= 0 && info->dimensionCount <= kMaxVariableDimensions) {
    v->dimensionCount = info->dimensionCount;
    for (SInt16 d = 0; d < info->dimensionCount; ++d) {
      v->upper[d] = info->upper != nullptr ? info->upper[d] : 0;
      v->lower[d] = info->lower != nullptr ? info->lower[d] : 0;
    }
  }
  return kOMDone;
}

// Serves two messages. kOMInitializeData must bring its own handle, while kOMCreate may leave it
// null and have one allocated here.
OMStatus Create(OMMessage* m) {
  OMCreateMessage& c = OMArgs<OMCreateMessage>(m);
  Handle h = c.data;
  bool allocated = false;
  if (h == nullptr) {
    if (m->code == kOMInitializeData) return kOMNotHandled;
    h = NiceNewHandleClear(Size(sizeof(VariableRecord)));
    if (h == nullptr) return kOMNotHandled;
    allocated = true;
  }
  InitialiseRecord(Record(h), m->target);
  OMStatus status = ApplyCreateInfo(h, reinterpret_cast<const VariableCreateInfo*>(c.initArg));
  if (status != kOMDone) {
    // Only a handle allocated here is released on failure; one that came with the message stays
    // with the sender.
    if (allocated) DisposeHandle(h);
    return status;
  }
  c.data = h;
  return kOMDone;
}

// Releases what the record owns but not the record's own handle. Each field is cleared as it goes,
// so a second call finds nothing left to free. Clone passes false for disposeSource because the
// source object belongs to the original variable.
void FreeContents(VariableRecord* v, bool disposeSource) {
  if (v->data != nullptr) DisposeHandle(v->data);
  v->data = nullptr;
  if (v->textStore != nullptr) SSDispose(&v->textStore);
  if (disposeSource && v->dataSource != 0 && v->calcState != kCalcFromSource && OMObjectIsReallyHere(v->dataSource)) {
    ObjectID source = v->dataSource;
    // The reference is cleared before the source is disposed, so anything that looks at this
    // record during the disposal no longer finds the source.
    v->dataSource = 0;
    OMDisposeObject(&source);
  }
  StringStore names = NamesStore();
  if (v->name != 0 && names != nullptr && SSValidIndex(names, v->name)) SSDisposeWString(names, &v->name);
  v->name = 0;
}

OMStatus Clone(OMMessage* m) {
  OMCloneMessage& c = OMArgs<OMCloneMessage>(m);
  Handle copy = m->data;
  if (NiceHandToHand(m->data, &copy) != noErr || copy == nullptr) return kOMNoMemory;
  VariableRecord* v = Record(copy);
  v->object = c.newObject;
  // The copied bytes still name the original's data, texts and name. They are cleared before
  // anything can fail, so that cleaning up a half-made clone cannot free what the original owns.
  v->data = nullptr;
  v->textStore = nullptr;
  v->name = 0;
  const VariableRecord* source = Rec(m);
  OMStatus status = kOMDone;
  // The clone gets its own entry in the shared names store. Sharing the index would let renaming
  // or disposing one variable take the name away from the other.
  if (source->name != 0 && NamesStore() != nullptr) {
    Str255 name;
    SSGetString(NamesStore(), source->name, name);
    UInt32 k = SSNewPString(NamesStore(), name);
    if (k == 0) status = kOMNoMemory;
    Record(copy)->name = k;
  }
  if (status == kOMDone && source->data != nullptr) {
    Handle data = nullptr;
    if (NiceHandToHand(source->data, &data) != noErr) status = kOMNoMemory;
    Record(copy)->data = data;
  }
  if (status == kOMDone && Rec(m)->textStore != nullptr) {
    StringStore text = SSClone(Rec(m)->textStore);
    if (text == nullptr) status = kOMNoMemory;
    Record(copy)->textStore = text;
  }
  if (status != kOMDone) {
    // On failure the clone drops its source reference and frees just the pieces duplicated so far,
    // then its own record handle. newData is set on success alone.
    Record(copy)->dataSource = 0;
    FreeContents(Record(copy), false);
    DisposeHandle(copy);
    return status;
  }
  c.newData = copy;
  return kOMDone;
}

// The verdict goes into the message and the status is kOMDone either way. A zero category, compact
// or source passes, but the record's own object ID must be valid.
OMStatus Validate(OMMessage* m) {
  OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
  const VariableRecord* v = Rec(m);
  bool ok = v != nullptr && OMValidObjectID(v->object) && OMValidOrNoObject(v->category) &&
            OMValidOrNoObject(v->compact) && OMValidOrNoObject(v->dataSource) &&
            (v->textStore == nullptr || SSValidate(v->textStore)) &&
            (v->name == 0 || (NamesStore() != nullptr && SSValidIndex(NamesStore(), v->name)));
  a.valid = ok ? 1 : 0;
  return kOMDone;
}

OMStatus GetName(OMMessage* m) {
  OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
  a.length = 0;
  const VariableRecord* v = Rec(m);
  if (v->name != 0 && NamesStore() != nullptr) {
    Str255 name;
    SSGetString(NamesStore(), v->name, name);
    // Byte 0 of a Pascal string is its length, so the characters start at name + 1. No terminator
    // is added, and the caller's buffer must have room for up to 255 bytes.
    std::memcpy(a.text, name + 1, name[0]);
    a.length = name[0];
  }
  return kOMDone;
}

OMStatus SetName(OMMessage* m) {
  OMSetNameMessage& a = OMArgs<OMSetNameMessage>(m);
  StringStore names = NamesStore();
  if (names == nullptr) return kOMNotHandled;
  // The change is announced before the name is touched; a refusal leaves the old name standing.
  // The record is fetched again afterwards because the announcement may move it.
  OMStatus status = EmitVariableIncidentalChange(m->target, 2);
  if (status != kOMDone) return status;
  UInt32 k = Rec(m)->name;
  // Names are cut to 255 bytes, the most a Str255 can hold when GetName and Clone read them back.
  SInt32 length = SInt32(std::min<UInt32>(a.length, 255));
  if (length == 0) {
    if (k != 0) SSDisposeWString(names, &k);
    Rec(m)->name = 0;
  } else {
    // The first name makes a new entry and a later one replaces the existing entry. The index
    // returned is stored in both cases, as a replacement need not keep the old index.
    UInt32 stored = k == 0 ? SSNewWString(names, length, a.text) : SSReplaceString(names, &k, length, a.text);
    if (stored == 0) return kOMNoMemory;
    Rec(m)->name = stored;
  }
  if (SSIsItTimeToCompact(names)) SSCompact(names);
  return kOMDone;
}

OMStatus GetShape(OMMessage* m) {
  VariableShapeMessage& a = OMArgs<VariableShapeMessage>(m);
  const VariableRecord* v = Rec(m);
  a.dimensionCount = v->dimensionCount;
  // Both arrays are cleared over their full length, so dimensions beyond the count read as 0
  // instead of whatever the caller had there.
  std::fill(a.upper, a.upper + kMaxVariableDimensions, 0);
  std::fill(a.lower, a.lower + kMaxVariableDimensions, 0);
  if (v->dimensionCount > kMaxVariableDimensions) return kVarBadIndexCount;
  for (SInt16 d = 0; d < v->dimensionCount; ++d) {
    a.upper[d] = v->upper[d];
    a.lower[d] = v->lower[d];
  }
  return kOMDone;
}

}  // namespace

// Sets new bounds and resizes the data to match. Elements keep their positions, not their indexes:
// going from 1..10 to 2 by 5 leaves all ten values in place and merely addresses them differently.
// Added positions are set to missing.
OMStatus Reshape(Handle h, SInt16 count, const SInt32* upper, const SInt32* lower) {
  VariableRecord* v = Record(h);
  if (count < 1 || count > kMaxVariableDimensions || upper == nullptr || lower == nullptr) return kOMNotHandled;
  // The bounds are copied to the stack first, because the pointers may lead into this very record
  // (kVarGetShapeByAddress hands out such pointers) and the allocations below can move it.
  SInt32 newUpper[kMaxVariableDimensions] = {};
  SInt32 newLower[kMaxVariableDimensions] = {};
  std::copy(upper, upper + count, newUpper);
  std::copy(lower, lower + count, newLower);
  // A variable in this state records its bounds alone; no storage is allocated or resized for it
  // here.
  if (v->calcState == kCalcFromSource) {
    v->dimensionCount = count;
    std::copy(newUpper, newUpper + kMaxVariableDimensions, v->upper);
    std::copy(newLower, newLower + kMaxVariableDimensions, v->lower);
    return kOMDone;
  }
  const SInt16 width = VariableElementWidth(v->dataType);
  const UInt32 oldCount = v->data == nullptr ? 0 : ElementCount(*v);
  if (v->data == nullptr) {
    Handle data = NiceNewHandle(0);
    if (data == nullptr) return kOMNoMemory;
    Record(h)->data = data;
    v = Record(h);
  }
  // The old size has to be read before the resize, as it tells later which elements are new.
  const Size oldSize = GetHandleSize(v->data);
  v->dimensionCount = count;
  std::copy(newUpper, newUpper + kMaxVariableDimensions, v->upper);
  std::copy(newLower, newLower + kMaxVariableDimensions, v->lower);
  UInt32 newCount = ElementCount(*v);
  Size newSize = Size(newCount) * width;
  OSErr err = NiceSetHandleSize(v->data, newSize);
  v = Record(h);
  if (err != noErr) return kOMNoMemory;
  if (v->dataType == kTextType && v->textStore == nullptr) {
    StringStore text = SSCreate();
    v = Record(h);
    if (text == nullptr) {
      DisposeHandle(v->data);
      v->data = nullptr;
      return kOMNoMemory;
    }
    v->textStore = text;
  }
  // Starts after the last old element. Growing ten 8-byte values to fifteen gives max(80 / 8, 10)
  // + 1 = 11, so positions 11 to 15 become missing. Without this they would hold whatever bytes
  // the enlarged handle contains.
  if (newSize > oldSize && width > 0) SetElementsMissing(*v, std::max(UInt32(oldSize / width), oldCount) + 1, newCount);
  return kOMDone;
}

namespace {

// OMImChanging is called in both forms, but its refusal stops the reshape only when checkChange is
// set. kVarSetShape sets it and kVarSetShapeByAddress does not.
OMStatus SetShape(OMMessage* m, SInt16 count, const SInt32* upper, const SInt32* lower, bool checkChange) {
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (checkChange && status != kOMDone) return status;
  if (count > kMaxVariableDimensions) return kOMDone;
  return Reshape(m->data, count, upper, lower);
}

// The common read behind the value messages. The Finger takes on the variable's format before any
// test, so even a failed read leaves it correctly typed, and a wrong index count or absent element
// also leaves it missing. It must not own text on entry.
OMStatus GetValueCommon(OMMessage* m, Finger* f, SInt16 indexCount, const SInt32* indexes) {
  VariableRecord* v = Rec(m);
  MimicRecord(*v, f);
  if (indexCount != v->dimensionCount) {
    ReturnMissing(f);
    return kVarBadIndexCount;
  }
  if (!HasStorage(v->dataType) && v->dataType != kClusterType) return kOMNotHandled;
  UInt32 position = ElementPosition(*v, indexCount, indexes);
  if (position == 0 || v->data == nullptr) {
    ReturnMissing(f);
    return kVarNoElement;
  }
  return ReadElement(*v, position, f);
}

OMStatus SetValueCommon(OMMessage* m, const Finger* f, SInt16 indexCount, const SInt32* indexes) {
  VariableRecord* v = Rec(m);
  // The old value is read and recorded before the write, while it still exists. This happens just
  // inside a transaction and outside a bulk change. An element that cannot be read records
  // nothing, and the tests below then report the error.
  if (OMReturnTopTransaction() != 0 && v->recordValues == 1) {
    Finger old;
    ClearFinger(&old);
    if (GetValueCommon(m, &old, indexCount, indexes) == kOMDone) {
      (void)EmitVariableValueChange(m->target, indexCount, indexes, &old);
    }
    DisposeFinger(&old);
    // Reading and recording may have allocated memory, so the record pointer is taken again.
    v = Rec(m);
  }
  if (indexCount != v->dimensionCount) return kVarBadIndexCount;
  if (v->dataType == kClusterType || !HasStorage(v->dataType)) return kOMNotHandled;
  UInt32 position = ElementPosition(*v, indexCount, indexes);
  if (position == 0 || v->data == nullptr) return kVarNoElement;
  if (f->type == v->dataType) return WriteElement(*v, position, f);
  // A value of another type is converted through a temporary Finger that carries the variable's
  // type and category. The temporary may own text, so it is disposed after the write.
  Finger converted;
  ClearFinger(&converted);
  MimicRecord(*v, &converted);
  TransValue(f, &converted);
  OMStatus status = WriteElement(*Rec(m), position, &converted);
  DisposeFinger(&converted);
  return status;
}

// Calls nest: the text store is prepared on the first Prep and released by the matching last
// Unprep. Each Prep therefore needs its own Unprep, on error paths too, as ValueAsText and
// ValueFromText show.
void Prep(OMMessage* m) {
  VariableRecord* v = Rec(m);
  if (++v->prepCount == 1 && v->dataType == kTextType && v->textStore != nullptr) SSPrep(v->textStore);
  if (VariableClassData* c = ClassData()) ++c->prepared;
}

void Unprep(OMMessage* m) {
  VariableRecord* v = Rec(m);
  if (v->prepCount > 0 && --v->prepCount == 0 && v->dataType == kTextType && v->textStore != nullptr) {
    SSUnprep(v->textStore);
  }
  if (v->prepCount < 0) v->prepCount = 0;
  if (VariableClassData* c = ClassData(); c != nullptr && c->prepared > 0) --c->prepared;
}

// Converts every element into a new handle and, for text, a new store. The record is switched to
// the new storage first, so that WriteElement fills it, while a copy of the old record serves as
// the source of the reads. The old storage is freed only when all elements have converted.
OMStatus ConvertValues(OMMessage* m, const VariableAttributes& a) {
  Handle h = m->data;
  VariableRecord* v = Record(h);
  const UInt32 count = ElementCount(*v);
  const SInt16 newWidth = VariableElementWidth(a.dataType);
  // From here until the end this copy holds the sole reference to the old data and text store; one
  // of the two exits below must either free them or put them back.
  VariableRecord old = *v;
  Handle data = NiceNewHandleClear(Size(count) * newWidth);
  if (data == nullptr) return kOMNoMemory;
  StringStore text = nullptr;
  if (a.dataType == kTextType && (text = SSCreate()) == nullptr) {
    DisposeHandle(data);
    return kOMNoMemory;
  }
  v = Record(h);
  v->dataType = a.dataType;
  v->category = a.category;
  v->data = data;
  v->textStore = text;
  Finger in, out;
  ClearFinger(&in);
  ClearFinger(&out);
  OMStatus status = kOMDone;
  for (UInt32 p = 1; p <= count && status == kOMDone; ++p) {
    MimicRecord(old, &in);
    status = ReadElement(old, p, &in);
    // An element beyond the end of the old data was read as missing, and it is converted as a
    // missing value instead of ending the conversion.
    if (status == kVarNoElement) status = kOMDone;
    if (status != kOMDone) break;
    MimicRecord(*Record(h), &out);
    TransValue(&in, &out);
    status = WriteElement(*Record(h), p, &out);
    // Both Fingers may own a text block after each pass. Releasing them here keeps MimicRecord,
    // which clears ownership, from dropping those blocks on the next pass.
    DisposeFinger(&in);
    DisposeFinger(&out);
  }
  DisposeFinger(&in);
  DisposeFinger(&out);
  v = Record(h);
  // A failure restores the old data, texts, type and category. Appearance, flavor and digits are
  // assigned after this point, so they need no restoring.
  if (status != kOMDone) {
    DisposeHandle(v->data);
    if (v->textStore != nullptr) SSDispose(&v->textStore);
    v->data = old.data;
    v->textStore = old.textStore;
    v->dataType = old.dataType;
    v->category = old.category;
    return status;
  }
  if (old.data != nullptr) DisposeHandle(old.data);
  if (old.textStore != nullptr) SSDispose(&old.textStore);
  v->appearance = a.appearance;
  v->flavor = SInt8(a.flavor);
  v->digits = a.digits;
  return kOMDone;
}

// Moves the variable's dependency from its old category to the new one. ChangeNotice takes account
// of changes in the category, so the dependency has to follow the field. ID 0 means no category.
void MoveCategory(ObjectID variable, ObjectID from, ObjectID to) {
  if (from == to) return;
  if (from != 0) (void)OMRemoveDependency(from, variable);
  if (to != 0) (void)OMMakeDependent(to, variable);
}

OMStatus SetAttributes(OMMessage* m) {
  const VariableAttributes a = OMArgs<VariableAttributesMessage>(m).attributes;
  VariableRecord* v = Rec(m);
  // With the type unchanged this counts as an incidental change; a new type is announced as a
  // general edit because the stored values may be rewritten.
  OMStatus status = a.dataType == v->dataType ? EmitVariableIncidentalChange(m->target, 3) : OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  v = Rec(m);
  const ObjectID oldCategory = v->category;
  // Conversion is needed only when a typed variable already has data. Otherwise the new type can
  // simply be written into the record below.
  if (v->dataType != 0 && a.dataType != v->dataType && v->data != nullptr) {
    Prep(m);
    status = ConvertValues(m, a);
    // Dependencies move only after a successful conversion, because a failed one puts the old
    // category back.
    if (status == kOMDone) MoveCategory(m->target, oldCategory, a.category);
    Unprep(m);
    return status;
  }
  MoveCategory(m->target, oldCategory, a.category);
  v = Rec(m);
  v->dataType = a.dataType;
  v->category = a.category;
  v->appearance = a.appearance;
  v->flavor = SInt8(a.flavor);
  v->digits = std::min<UInt16>(a.digits, 9);
  if (v->dataType == kTextType && v->textStore == nullptr) {
    StringStore text = SSCreate();
    if (text == nullptr) return kOMNoMemory;
    Rec(m)->textStore = text;
  }
  return kOMDone;
}

// With copy set the variable duplicates the data and text store it is given; without it, it takes
// over the caller's own, which the caller must then not free. All copies are made before the old
// contents are released, so a failed copy leaves the variable as it was.
OMStatus ReplaceData(OMMessage* m) {
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  VariableDataMessage& a = OMArgs<VariableDataMessage>(m);
  VariableRecord* v = Rec(m);
  if (v->calcState == kCalcFromSource && v->dimensionCount < 1) return kOMNotHandled;
  Handle data = a.data;
  if (a.copy && data != nullptr && NiceHandToHand(a.data, &data) != noErr) return kOMNotHandled;
  StringStore text = v->textStore;
  if (v->dataType == kTextType && a.textStore != v->textStore) {
    text = a.textStore;
    if (a.copy && text != nullptr && (text = SSClone(a.textStore)) == nullptr) {
      if (data != a.data) DisposeHandle(data);
      return kOMNotHandled;
    }
  }
  v = Rec(m);
  // The caller may pass back the handle the variable already holds, as obtained from kVarGetData;
  // it must not be disposed in that case.
  if (v->data != nullptr && v->data != data) DisposeHandle(v->data);
  v->data = data;
  if (text != v->textStore) {
    if (v->textStore != nullptr) SSDispose(&v->textStore);
    v->textStore = text;
  }
  if (v->calcState == kCalcFromSource) {
    if (data == nullptr) {
      std::fill(v->upper, v->upper + v->dimensionCount, 0);
    } else if (v->dimensionCount == 1 && VariableElementWidth(v->dataType) > 0) {
      // The upper bound follows from the size of the data: 40 bytes of 8-byte elements with a
      // lower bound of 1 give 1 + 5 - 1 = 5.
      v->upper[0] = v->lower[0] + SInt32(GetHandleSize(data) / VariableElementWidth(v->dataType)) - 1;
    }
  }
  return kOMDone;
}

OMStatus HasData(OMMessage* m) {
  const VariableRecord* v = Rec(m);
  bool has = v->data != nullptr;
  // For object elements in this state, having a handle is not enough: at least one listed object
  // must be a variable with data. The scan stops at the first such one and passes over zero IDs
  // and the variable's own.
  if (v->calcState == kCalcFromSource && v->dataType == kObjectType && has) {
    has = false;
    const UInt32 count = std::min<UInt32>(ElementCount(*v), UInt32(GetHandleSize(v->data) / 4));
    for (UInt32 i = 0; i < count && !has; ++i) {
      // The data is dereferenced again on each pass, since the question put to another variable
      // may move memory.
      ObjectID id = ReadAt<ObjectID>(reinterpret_cast<const UInt8*>(*Rec(m)->data), size_t(i) * 4);
      if (id != 0 && id != m->target && ItsAVariable(id)) has = DoesVariableHaveData(id);
    }
  }
  OMArgs<VariableWordMessage>(m).word = has ? 1 : 0;
  return kOMDone;
}

/* A text element read for its text alone: the Finger points at the
   caller's stack copy of the stored text instead of a block of its own, so
   a reader of a million labels (a category axis measuring them) takes no
   block per label. Bounds and missing texts are as for any read. */
OMStatus GetTextElementInto(OMMessage* m, Finger* f, SInt16 indexCount, const SInt32* indexes, Str255 text) {
  const VariableRecord* v = Rec(m);
  MimicRecord(*v, f);
  ReturnMissing(f);
  if (indexCount != v->dimensionCount) return kVarBadIndexCount;
  const UInt32 position = ElementPosition(*v, indexCount, indexes);
  if (position == 0 || v->data == nullptr) return kVarNoElement;
  const HandleSpan data = ElementSpan(*v);
  const UInt8* at = data.At(position - 1);
  if (at == nullptr) return kVarNoElement;
  const UInt32 index = ReadAt<UInt32>(at);
  if (index != 0 && v->textStore != nullptr && SSValidIndex(v->textStore, index)) {
    SSGetString(v->textStore, index, text);
    std::memset(f->value, 0, sizeof f->value);
    SetValueOf(f, static_cast<const unsigned char*>(text));
    // The text belongs to the caller's buffer, so DisposeFinger must not free it, and the Finger
    // is usable only as long as that buffer lives.
    f->owns = 0;
  }
  return kOMDone;
}

OMStatus ValueAsText(OMMessage* m) {
  VariableTextMessage& a = OMArgs<VariableTextMessage>(m);
  a.text[0] = 0;
  Prep(m);
  Finger f;
  ClearFinger(&f);
  // Has to stay in scope until MString has run, because for a text variable the Finger points into
  // it.
  Str255 stored;
  OMStatus status = Rec(m)->dataType == kTextType ? GetTextElementInto(m, &f, a.indexCount, a.indexes, stored)
                                                  : GetValueCommon(m, &f, a.indexCount, a.indexes);
  if (status == kOMDone) MString(a.text, &f, SInt16(Rec(m)->digits), 32765);
  DisposeFinger(&f);
  Unprep(m);
  return status;
}

// Parses the text by the variable's type and category, then stores it through SetValueCommon, so
// recording works as for any write. A parse result of 0 is taken as is and 1 only if the caller
// set accept; any other result is refused before the variable is touched.
OMStatus ValueFromText(OMMessage* m) {
  VariableTextMessage& a = OMArgs<VariableTextMessage>(m);
  VariableRecord* v = Rec(m);
  Finger f;
  ClearFinger(&f);
  MimicRecord(*v, &f);
  SInt16 parsed = DoStatEdits(a.text, v->dataType, v->category, &f);
  if (parsed != 0 && !(parsed == 1 && a.accept)) {
    DisposeFinger(&f);
    return kVarTextDoesNotParse;
  }
  Prep(m);
  OMStatus status = SetValueCommon(m, &f, a.indexCount, a.indexes);
  Unprep(m);
  DisposeFinger(&f);
  return status;
}

void GetIncidentals(const VariableRecord& v, VariableIncidentals* i) {
  i->flavor = UInt8(v.flavor);
  i->appearance = v.appearance;
  i->storageOrder = v.storageOrder;
  i->calcState = v.calcState;
  i->category = v.category;
  i->digits = v.digits;
  i->compact = v.compact;
  i->dataSource = v.dataSource;
}

// Writes the fields as given once the change is accepted. No element is converted or moved and no
// dependency is changed; SetAttributes is the route that does such work.
OMStatus SetIncidentals(OMMessage* m) {
  OMStatus status = EmitVariableIncidentalChange(m->target, 3);
  if (status != kOMDone) return status;
  const VariableIncidentals* i = OMArgs<VariableIncidentalsMessage>(m).incidentals;
  VariableRecord* v = Rec(m);
  v->flavor = SInt8(i->flavor);
  v->appearance = i->appearance;
  v->storageOrder = i->storageOrder;
  v->calcState = i->calcState;
  v->category = i->category;
  v->digits = i->digits;
  v->compact = i->compact;
  v->dataSource = i->dataSource;
  return kOMDone;
}

OMStatus SetCalcState(OMMessage* m) {
  const UInt32 state = OMArgs<VariableWordMessage>(m).word;
  const UInt32 old = Rec(m)->calcState;
  if (state != old) {
    // Going down from 2 to 1 or 0, or from 1 to 0, is announced as kind 2 and any other change as
    // kind 3. So 2 to 1 gives 2, while 0 to 2 gives 3.
    bool lesser = (old == 2 && (state == 0 || state == 1)) || (old == 1 && state == 0);
    (void)EmitVariableIncidentalChange(m->target, lesser ? 2 : 3);
    Rec(m)->calcState = state;
  }
  return kOMDone;
}

OMStatus Word(OMMessage* m, UInt32 value) {
  OMArgs<VariableWordMessage>(m).word = value;
  return kOMDone;
}

OMStatus ResolveReferences(OMMessage* m) {
  ObjectID* fields[] = {&Rec(m)->compact, &Rec(m)->category, &Rec(m)->dataSource, &Rec(m)->spareReference};
  ObjectID values[4];
  // The IDs are copied out before any is resolved, because the pointers above lead into the record
  // and resolving may move it. The results are written back through a newly fetched record in the
  // same order.
  for (int i = 0; i < 4; ++i) values[i] = *fields[i];
  for (int i = 0; i < 4; ++i) values[i] = values[i] == 0 ? 0 : SimpleResolution(values[i]);
  VariableRecord* v = Rec(m);
  v->compact = values[0];
  v->category = values[1];
  v->dataSource = values[2];
  v->spareReference = values[3];
  return kOMDone;
}

/* 2650: how scripting describes a variable. */
struct ScriptingDescription {
  OMMessage header;
  UInt8 flags[4];
  ClassID classID;
};

/* A formula column in calc state 2 asks its source to recalculate; any
   other variable passes on the greatest change of its source, and a renamed
   or reshaped category reaches the variable as a change of its attributes. */
OMStatus ChangeNotice(OMMessage* m) {
  constexpr SInt32 kRecalculate = 1112;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  // A copy of the record, not a pointer, since the message sent below may move the original.
  const VariableRecord v = *Rec(m);
  UInt32 kind = 0;
  if (v.calcState == kCalcOnChange) {
    if (v.dataSource != 0) {
      struct {
        OMMessage header;
        Handle enquirer;
        ObjectID variable;
      } recalc{};
      recalc.header.target = v.dataSource;
      recalc.header.code = kRecalculate;
      recalc.enquirer = enquirer;
      // Tells the source which variable is asking. In this state the source's change adds nothing
      // to kind, so the variable reports a change of its own only on account of its category.
      recalc.variable = m->target;
      OMStatus status = OMSendMessage(&recalc.header);
      if (status != kOMDone) return status;
    }
  } else if (v.dataSource != 0) {
    kind = LevelOfObjectsChange(enquirer, v.dataSource);
  }
  // A category change of level 3 or more counts as level 2 here. With a source change of 1 the
  // result is 2; with a source change of 3 it stays 3.
  if (v.category != 0 && LevelOfObjectsChange(enquirer, v.category) >= 3) kind = std::max<UInt32>(kind, 2);
  return kind == 0 ? kOMDone : OMImChanging(m->target, kind);
}

OMStatus ClassInitialise(OMMessage* m) {
  OMClassInitMessage& a = OMArgs<OMClassInitMessage>(m);
  Handle h = NiceNewHandleClear(Size(sizeof(VariableClassData)));
  StringStore names = h == nullptr ? nullptr : SSCreate();
  if (names == nullptr) {
    if (h != nullptr) DisposeHandle(h);
    // Failure still answers kOMDone, with no class data. NamesStore then has nothing to return,
    // and its callers are written for that: SetName answers kOMNotHandled and GetName an empty
    // name.
    a.classData = 0;
    return kOMDone;
  }
  reinterpret_cast<VariableClassData*>(*h)->names = names;
  a.classData = reinterpret_cast<uintptr_t>(h);
  a.hasClassData = 1;
  return kOMDone;
}

OMStatus ClassDispose(OMMessage* m) {
  Handle h = reinterpret_cast<Handle>(m->classData);
  if (h != nullptr) {
    StringStore names = reinterpret_cast<VariableClassData*>(*h)->names;
    SSDispose(&names);
    DisposeHandle(h);
    // Clearing the reference constant makes ClassData return null from now on, instead of
    // following a handle that has been freed.
    OMSetClassRefCon(m->classID, 0);
  }
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  if (m->data == nullptr) return kOMDone;
  FreeContents(Rec(m), true);
  DisposeHandle(m->data);
  // The object must forget the handle just disposed; TVariable treats an object without data as
  // having nothing more to release.
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

}  // namespace

OMStatus FlattenVariable(OMMessage* m);
OMStatus UnflattenVariable(OMMessage* m);

}  // namespace nbdata

using namespace nbdata;

// The entry point for messages to the class and its objects. Messages that can arrive without a
// record are handled in the first switch. The second relies on m->data being non-null, so a new
// case that uses Rec belongs there.
extern "C" OMStatus TVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return ClassInitialise(m);
    case kOMClassDispose: return ClassDispose(m);
    case kOMClassNotice: return kOMDone;
    case kOMUnflatten: return UnflattenVariable(m);
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    default: break;
  }
  // Disposing an object that has no record succeeds at once; any other message for it goes to the
  // inherited class.
  if (m->data == nullptr) return m->code == kOMDispose ? OMStatus(kOMDone) : OMInheritMessage(m);
  switch (m->code) {
    case kOMClone: return Clone(m);
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return FlattenVariable(m);
    case kOMValidate: return Validate(m);
    case kOMClassAcknowledge: return kOMDone;
    case kOMGetName: return GetName(m);
    case kOMSetName: return SetName(m);
    case kOMResolveStoredIds: return ResolveReferences(m);
    case kOMChangeNotice: return ChangeNotice(m);
    case kOMScriptDescribe: {
      ScriptingDescription& a = OMArgs<ScriptingDescription>(m);
      a.flags[0] = 0;
      a.flags[1] = a.flags[2] = a.flags[3] = 1;
      a.classID = m->classID;
      return kOMDone;
    }
    case kOMScriptMatch: return kOMDone;
    case kVarGetShape: return GetShape(m);
    case kVarSetShape: {
      VariableShapeMessage& a = OMArgs<VariableShapeMessage>(m);
      return SetShape(m, a.dimensionCount, a.upper, a.lower, true);
    }
    case kVarSetShapeByAddress: {
      VariableShapeAddressMessage& a = OMArgs<VariableShapeAddressMessage>(m);
      return SetShape(m, a.dimensionCount, a.upper, a.lower, false);
    }
    // Returns pointers into the record itself, not copies. They hold only until the record moves,
    // so the caller should use them before anything that allocates memory.
    case kVarGetShapeByAddress: {
      VariableShapeAddressMessage& a = OMArgs<VariableShapeAddressMessage>(m);
      a.dimensionCount = Rec(m)->dimensionCount;
      a.upper = Rec(m)->upper;
      a.lower = Rec(m)->lower;
      return kOMDone;
    }
    case kVarGetValue: {
      VariableValueMessage& a = OMArgs<VariableValueMessage>(m);
      return GetValueCommon(m, a.value, a.indexCount, a.indexes);
    }
    case kVarGetValueAt: {
      VariableValueAtMessage& a = OMArgs<VariableValueAtMessage>(m);
      return GetValueCommon(m, a.value, a.indexCount, a.indexes);
    }
    case kVarSetValue: {
      VariableValueMessage& a = OMArgs<VariableValueMessage>(m);
      return SetValueCommon(m, a.value, a.indexCount, a.indexes);
    }
    case kVarSetValueAt: {
      VariableValueAtMessage& a = OMArgs<VariableValueAtMessage>(m);
      return SetValueCommon(m, a.value, a.indexCount, a.indexes);
    }
    case kVarReservedFirst:
    case kVarReservedSecond:
    case kVarReservedThird:
    case kVarReservedFourth: return kOMNotHandled;
    case kVarGetCalcState: return Word(m, Rec(m)->calcState);
    case kVarSetCalcState: return SetCalcState(m);
    case kVarGetDataSource: return Word(m, Rec(m)->dataSource);
    case kVarSetDataSource: {
      ObjectID source = OMArgs<VariableWordMessage>(m).word;
      if (source != Rec(m)->dataSource) {
        (void)EmitVariableIncidentalChange(m->target, 2);
        Rec(m)->dataSource = source;
      }
      return kOMDone;
    }
    case kVarGetAttributes: {
      const VariableRecord* v = Rec(m);
      OMArgs<VariableAttributesMessage>(m).attributes = {v->dataType, UInt8(v->flavor), v->appearance, v->digits,
                                                         v->category};
      return kOMDone;
    }
    case kVarSetAttributes: return SetAttributes(m);
    // Hands out the variable's own handle and text store. They remain the variable's property, and
    // the caller must not dispose them.
    case kVarGetData: {
      VariableDataMessage& a = OMArgs<VariableDataMessage>(m);
      a.data = Rec(m)->data;
      a.textStore = Rec(m)->dataType == kTextType ? Rec(m)->textStore : nullptr;
      return kOMDone;
    }
    case kVarGetCompact: return Word(m, Rec(m)->compact);
    case kVarPrep: Prep(m); return kOMDone;
    case kVarUnprep: Unprep(m); return kOMDone;
    case kVarSetCompact: {
      OMStatus status = EmitVariableIncidentalChange(m->target, 3);
      if (status == kOMDone) Rec(m)->compact = OMArgs<VariableWordMessage>(m).word;
      return status;
    }
    case kVarReplaceData: return ReplaceData(m);
    case kVarHasData: return HasData(m);
    case kVarGetStorageOrder: return Word(m, Rec(m)->storageOrder);
    // Only the order is changed. The elements stay where they are, and ElementPosition from then
    // on maps the same indexes to other positions when there is more than one dimension.
    case kVarSetStorageOrder: {
      OMStatus status = EmitVariableIncidentalChange(m->target, 3);
      if (status == kOMDone) Rec(m)->storageOrder = OMArgs<VariableWordMessage>(m).word;
      return status;
    }
    case kVarValueAsText: return ValueAsText(m);
    case kVarValueFromText: return ValueFromText(m);
    // The cast through UInt16 keeps a negative count from being sign-extended across the 32-bit
    // word.
    case kVarGetPrepCount: return Word(m, UInt32(UInt16(Rec(m)->prepCount)));
    case kVarGetIncidentals:
      GetIncidentals(*Rec(m), OMArgs<VariableIncidentalsMessage>(m).incidentals);
      return kOMDone;
    case kVarSetIncidentals: return SetIncidentals(m);
    // Announces one general change and then turns off the recording of single values in
    // SetValueCommon. Repeated calls are not counted, so the first kVarEndBulkChange turns
    // recording on again.
    case kVarBeginBulkChange:
      if (Rec(m)->recordValues == 1) {
        OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
        if (status != kOMDone) return status;
        Rec(m)->recordValues = 0;
      }
      return kOMDone;
    case kVarEndBulkChange: Rec(m)->recordValues = 1; return kOMDone;
    default: return OMInheritMessage(m);
  }
}
