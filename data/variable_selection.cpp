/*
** TDataVariableSelection: a variable and a sorted list of disjoint row
** ranges, the argument of every row edit of a column. Also the column's
** small access functions and the category variable class.
*/
#include <algorithm>
#include <cstring>

#include "data/data_classes.h"
#include "data/data_column_internal.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

using nbdata::Message;

constexpr OMStatus kNotSupported = 6;
constexpr UInt32 kSelectionVersion = 0x00010001;
// The block holds the version at byte 0, the stored variable id at 4 and the range count at 8. The
// remaining 16 bytes are written as zeros, and Unflatten does not look at them.
constexpr UInt32 kSelectionBlockSize = 28;

// The record owns its ranges handle, which stays null until a first range is added or read from a
// stream. The handle holds count entries sorted by first row, with no row in two entries.
struct SelectionRecord {
  ObjectID variable;
  SInt32 count;
  Handle ranges;
};

// The pointer is good until the record's block moves, so callers fetch it again after calls that
// may allocate or resize memory.
SelectionRecord* Sel(Handle h) { return reinterpret_cast<SelectionRecord*>(*h); }

RowRange* RangesOf(Handle h) { return reinterpret_cast<RowRange*>(*Sel(h)->ranges); }

// Adds one range, then sorts and merges the whole list in place, so ranges may arrive in any order
// and may overlap. A 0 for first means row 1, and a 0 for last means the variable's last row.
OMStatus AddRange(OMMessage* m) {
  const SelectionRangeMessage& a = OMArgs<SelectionRangeMessage>(m);
  // This test sees the raw arguments, before the zeros are replaced: 0 to 0 passes and selects all
  // rows, while 5 to 0 is refused.
  if (a.last < a.first) return kOMNotHandled;
  RowRange range{a.first == 0 ? 1 : a.first, a.last == 0 ? GetVariableRowCount(Sel(m->data)->variable) : a.last};
  // Catches what the replaced zeros can produce: 0 to 0 on a variable without rows becomes 1 to 0,
  // and 8 to 0 has already been refused above.
  if (range.last < range.first) return kOMNotHandled;
  SelectionRecord* s = Sel(m->data);
  Handle ranges = s->ranges;
  // Computed in 64 bits so that a large count cannot wrap before it is compared with the limit of
  // a 32-bit size.
  const SInt64 bytes = (SInt64(s->count) + 1) * SInt64(sizeof(RowRange));
  if (bytes > 0x7FFFFFFF) return memFullErr;
  OSErr err = NiceNewOrSetHandleSize(&ranges, Size(bytes));
  if (err != noErr) return err;
  // Growing the ranges may move memory, so the record is fetched again before the new handle is
  // stored in it.
  s = Sel(m->data);
  s->ranges = ranges;
  RowRange* r = RangesOf(m->data);
  r[s->count] = range;
  s->count += 1;
  std::stable_sort(r, r + s->count, [](const RowRange& x, const RowRange& y) { return x.first < y.first; });
  SInt32 kept = 1;
  for (SInt32 i = 1; i < s->count; ++i) {
    // Ranges merge when they share a row, not when they merely adjoin: 1-3 and 4-6 stay two
    // entries. With 1-3 and 8-9 held, adding 2-8 sorts to 1-3, 2-8, 8-9 and folds into 1-9.
    if (r[i].first <= r[kept - 1].last) {
      // The larger end is kept because a range can lie inside the one before it, as 2-4 does in
      // 1-10.
      r[kept - 1].last = std::max(r[kept - 1].last, r[i].last);
    } else {
      r[kept++] = r[i];
    }
  }
  if (kept != s->count) {
    s->count = kept;
    // The handle's size must match the count, because Flatten writes the whole handle and
    // Unflatten refuses a size that differs.
    SetHandleSize(s->ranges, Size(kept) * Size(sizeof(RowRange)));
  }
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  // Works on a copy of the record, since the stream calls below may move its block.
  const SelectionRecord s = *Sel(m->data);
  UInt8 b[kSelectionBlockSize] = {};
  UInt32 stored = 0;
  if (s.variable != 0) FlattenObjectId(stream, m->target, s.variable, &stored);
  nble::PutU32(b, kSelectionVersion);
  nble::PutU32(b + 4, stored);
  nble::PutU32(b + 8, UInt32(s.count));
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone) status = WriteHandleToStream(stream, s.ranges);
  return status;
}

// Reads the block and then the ranges, in the order Flatten wrote them. The record is changed
// after every check has passed, so a bad stream leaves an existing selection as it was.
OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  // Fills the message's handle if it has one, else the object's own, else a new one. On failure
  // just the new one is disposed, as the others belong to the caller or the object.
  Handle h = a.data != nullptr ? a.data : m->data;
  bool allocated = false;
  if (h == nullptr) {
    h = NiceNewHandleClear(Size(sizeof(SelectionRecord)));
    if (h == nullptr) return memFullErr;
    allocated = true;
  }
  UInt8 b[kSelectionBlockSize];
  Handle ranges = nullptr;
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) > kSelectionVersion) status = 7;
  const SInt32 count = nble::GetI32(b + 8);
  if (status == kOMDone) status = ReadHandleFromStream(a.stream, &ranges);
  /* The ranges must be as many as the block counts, each in order. */
  if (status == kOMDone) {
    // A null handle counts as size 0, so it passes with a count of 0 and fails with a larger one.
    const Size size = ranges == nullptr ? 0 : GetHandleSize(ranges);
    bool ok = count >= 0 && SInt64(size) == SInt64(count) * SInt64(sizeof(RowRange));
    for (SInt32 i = 0; ok && i < count; ++i) {
      const RowRange* r = reinterpret_cast<const RowRange*>(*ranges);
      // The same rule AddRange keeps: 1-3 followed by 4-6 is accepted, 1-3 followed by 3-6 is not.
      ok = r[i].first >= 1 && r[i].last >= r[i].first && (i == 0 || r[i].first > r[i - 1].last);
    }
    if (!ok) status = kOMWrongRecordVersion;
  }
  if (status != kOMDone) {
    if (ranges != nullptr) DisposeHandle(ranges);
    if (allocated) DisposeHandle(h);
    return status;
  }
  UInt32 stored = nble::GetU32(b + 4);
  SelectionRecord* s = Sel(h);
  if (s->ranges != nullptr) DisposeHandle(s->ranges);
  s->variable = UnflattenObjectId(a.stream, &stored);
  s->count = count;
  s->ranges = ranges;
  a.data = h;
  return kOMDone;
}

}  // namespace

// Messages that can arrive without object data are answered in the first switch. The null test
// between the two switches lets the cases of the second use the record unchecked.
extern "C" OMStatus TDataVariableSelection(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: {
      OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
      if (m->code == kOMInitializeData) {
        if (a.data == nullptr) return kOMNotHandled;
        std::memset(*a.data, 0, sizeof(SelectionRecord));
        return kOMDone;
      }
      a.data = NiceNewHandleClear(Size(sizeof(SelectionRecord)));
      return a.data == nullptr ? kOMNotHandled : kOMDone;
    }
    case kOMClone: return kNotSupported;
    case kOMUnflatten: return Unflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMDispose:
      // The ranges go first, because their handle is stored in the record disposed next.
      if (Sel(m->data)->ranges != nullptr) DisposeHandle(Sel(m->data)->ranges);
      DisposeHandle(m->data);
      OMSetObjectData(m->target, nullptr);
      return kOMDone;
    case kOMFlatten: return Flatten(m);
    case kOMValidate: {
      const SelectionRecord* s = Sel(m->data);
      OMArgs<OMValidateMessage>(m).valid = OMValidOrNoObject(s->variable) ? 1 : 0;
      return kOMDone;
    }
    case kOMResolveStoredIds: {
      ObjectID v = Sel(m->data)->variable;
      if (v != 0) v = SimpleResolution(v);
      Sel(m->data)->variable = v;
      return kOMDone;
    }
    case kSelSetVariable: Sel(m->data)->variable = OMArgs<SelectionVariableMessage>(m).variable; return kOMDone;
    case kSelGetVariable: OMArgs<SelectionVariableMessage>(m).variable = Sel(m->data)->variable; return kOMDone;
    case kSelAddRowRange: return AddRange(m);
    case kSelReserved: return kNotSupported;
    case kSelGetRowRanges: {
      SelectionRangesMessage& a = OMArgs<SelectionRangesMessage>(m);
      a.count = Sel(m->data)->count;
      // Hands out the record's own handle, not a copy. The receiver must not dispose it, and a
      // later added range may resize or reorder it.
      a.ranges = Sel(m->data)->ranges;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

/* Category variables: 'TEXT' variables whose row k names level k. */
extern "C" OMStatus TCategoryTypeVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kVarSetAttributes:
      // Refuses a change to another data type before the inherited code sees it, which keeps the
      // level names text.
      if (OMArgs<VariableAttributesMessage>(m).attributes.dataType != kTextType) return kOMNotHandled;
      return OMInheritMessage(m);
    default: return OMInheritMessage(m);
  }
}

extern "C" {

OSErr SetSelectionVariable(ObjectID selection, ObjectID variable) {
  auto m = Message<SelectionVariableMessage>(selection, kSelSetVariable);
  m.variable = variable;
  return OMSendMessage(&m.header);
}

ObjectID GetSelectionVariable(ObjectID selection) {
  auto m = Message<SelectionVariableMessage>(selection, kSelGetVariable);
  return OMSendMessage(&m.header) == kOMDone ? m.variable : 0;
}

// Adds to the ranges already selected rather than replacing them, so repeated calls build up a
// list.
OSErr SetVariableSelectionRanges(ObjectID selection, SInt32 first, SInt32 last) {
  auto m = Message<SelectionRangeMessage>(selection, kSelAddRowRange);
  m.first = first;
  m.last = last;
  return OMSendMessage(&m.header);
}

OSErr GetVariableSelectionRanges(ObjectID selection, SInt32* count, Handle* ranges) {
  auto m = Message<SelectionRangesMessage>(selection, kSelGetRowRanges);
  OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *ranges = status == kOMDone ? m.ranges : nullptr;
  return status;
}

SInt32 CountRangeElements(SInt32 count, Handle ranges) {
  SInt32 rows = 0;
  for (SInt32 i = 0; ranges != nullptr && i < count; ++i) {
    const RowRange& r = reinterpret_cast<const RowRange*>(*ranges)[i];
    // Both ends are included: 1-3 and 5-5 give 3 + 1 = 4 rows.
    rows += r.last - r.first + 1;
  }
  return rows;
}

// Returns the row count of the largest selection, not the sum. A selection that fails to answer is
// skipped.
SInt32 MaxSelectedRangeCount(SInt32 count, Handle selections) {
  SInt32 most = 0;
  for (SInt32 i = 0; selections != nullptr && i < count; ++i) {
    SInt32 n = 0;
    Handle ranges = nullptr;
    if (GetVariableSelectionRanges(reinterpret_cast<const ObjectID*>(*selections)[i], &n, &ranges) == kOMDone) {
      most = std::max(most, CountRangeElements(n, ranges));
    }
  }
  return most;
}

UInt16 GetVariableWidth(ObjectID variable) {
  auto m = Message<ColumnWordMessage>(variable, kColGetWidth);
  return OMSendMessage(&m.header) == kOMDone ? UInt16(m.word) : 70;
}

OSErr SetVariableWidth(ObjectID variable, UInt16 width) {
  auto m = Message<ColumnWordMessage>(variable, kColSetWidth);
  m.word = width;
  return OMSendMessage(&m.header);
}

ObjectID GetInclusionVariable(ObjectID variable) {
  auto m = Message<ColumnWordMessage>(variable, kColGetInclusion);
  return OMSendMessage(&m.header) == kOMDone ? m.word : 0;
}

Boolean ItsACategoryVariable(ObjectID object) { return OMIsMemberOf(object, kTCategoryTypeVariableClass); }

OSErr CreateCategoryVariable(ObjectID document, ConstStr255Param name, SInt16 rows, ObjectID* variable) {
  *variable = 0;
  VariableCreateInfo info{};
  // A Pascal string starts with its length, so a name of 3 characters copies 4 bytes.
  std::memcpy(info.name, name, size_t(name[0]) + 1);
  info.dataType = kTextType;
  info.appearance = kAppearanceNominal;
  ObjectID v = OMNewObjectWithInitialization(kTCategoryTypeVariableClass, document, reinterpret_cast<uintptr_t>(&info));
  if (v == 0) return kOMNotHandled;
  // If the rows cannot be set, the new variable is disposed and the caller is left with 0 and the
  // error.
  OSErr err = SetVariableRowCount(v, rows);
  if (err != noErr) {
    OMDisposeObject(&v);
    return err;
  }
  *variable = v;
  return noErr;
}

OSErr SetCategoryValueText(ObjectID variable, SInt16 row, ConstStr255Param text) {
  Finger f;
  ClearFinger(&f);
  Str255 copy;
  std::memcpy(copy, text, size_t(text[0]) + 1);
  // The finger refers to the local copy, which lasts until this function returns.
  PointFingerAtString(&f, copy);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  return SendVariableSetValue(variable, &f, 1, index);
}

OSErr GetCategoryValueText(ObjectID variable, SInt16 row, StringPtr text) { return GetValueAsText(variable, row, text); }
}
