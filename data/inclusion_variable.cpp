/*
** TInclusionVariable: one bit per row of a data set, set for an included
** row. Seen through the variable protocol its values are 'shor' 1 and 0.
** Row r is bit r - 1 counted from the high bit of byte 0.
**
** The stored form is the variable's, with one 'shor' element per row: the
** variable reader checks that the data fills the shape element by element,
** so the bitmap is widened for writing and narrowed again after reading.
*/
#include <algorithm>
#include <bit>
#include <cstring>

#include "data/data_classes.h"
#include "data/data_variables_internal.h"
#include "data_sheet_hooks.h"
#include "data_set.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "value_text.h"

namespace nbdata {

ObjectID DataSetOfDocument(ObjectID object) {
  const ObjectID document = OMGetObjectDocument(object);
  UInt32 n = 0;
  Handle list = nullptr;
  OMCreateObjectList(kTDataSetClass, &n, &list);
  ObjectID found = 0;
  for (UInt32 i = 0; list != nullptr && i < n && found == 0; ++i) {
    const ObjectID d = reinterpret_cast<const ObjectID*>(*list)[i];
    if (OMGetObjectDocument(d) == document) found = d;
  }
  if (list != nullptr) DisposeHandle(list);
  return found;
}

namespace {

OMStatus MarkEach(SInt32 count, Handle list) {
  OMStatus status = kOMDone;
  for (SInt32 i = 0; list != nullptr && i < count && status == kOMDone; ++i) {
    if (Size(i + 1) * 4 > GetHandleSize(list)) break;
    status = OMSendSimpleMsg(reinterpret_cast<const ObjectID*>(*list)[i], kColInclusionChanged);
  }
  return status;
}

}  // namespace

OMStatus MarkDataSetColumnsChanged(ObjectID variable) {
  auto ask = Message<ColumnWordMessage>(variable, 1791);
  if (OMSendMessage(&ask.header) != kOMDone || ask.word == 0) return kOMDone;
  const ObjectID dataSet = ask.word;
  auto columns = Message<DataSetVariablesMessage>(dataSet, kDataSetListVariables);
  columns.mode = 2;
  OMStatus status = OMSendMessage(&columns.header);
  if (status == kOMDone) status = MarkEach(columns.count, columns.list);
  if (columns.owned && columns.list != nullptr) DisposeHandle(columns.list);
  if (status != kOMDone) return status;
  auto compacts = Message<DataSetListMessage>(dataSet, kDataSetCompactList);
  if (OMSendMessage(&compacts.header) == kOMDone) status = MarkEach(compacts.count, compacts.list);
  /* The data set does not depend on its inclusion variable (the variable
     depends on it), so no change notice tells its sheet; the row numbers
     (grey for a row left out) and the statistics rows (included rows only)
     are redrawn from here, whatever changed the inclusion. */
  const SInt32 statistics[4] = {kFirstStatisticsRow, 0, kLastAttributeRow, 0};
  nbhooks::InvalidateDataSetAreas(dataSet, 1, statistics, false, true);
  return status;
}

void ValueArguments(OMMessage* m, Finger** f, SInt16* indexCount, const SInt32** indexes) {
  if (m->code == kVarGetValue || m->code == kVarSetValue) {
    VariableValueMessage& a = OMArgs<VariableValueMessage>(m);
    *f = a.value;
    *indexCount = a.indexCount;
    *indexes = a.indexes;
  } else {
    VariableValueAtMessage& a = OMArgs<VariableValueAtMessage>(m);
    *f = a.value;
    *indexCount = a.indexCount;
    *indexes = a.indexes;
  }
}

bool ShapeArguments(OMMessage* m, SInt16* count, const SInt32** upper, const SInt32** lower) {
  if (m->code == kVarSetShape) {
    VariableShapeMessage& a = OMArgs<VariableShapeMessage>(m);
    *count = a.dimensionCount;
    *upper = a.upper;
    *lower = a.lower;
  } else {
    VariableShapeAddressMessage& a = OMArgs<VariableShapeAddressMessage>(m);
    *count = a.dimensionCount;
    *upper = a.upper;
    *lower = a.lower;
  }
  return *count >= 1 && *count <= kMaxVariableDimensions && *upper != nullptr && *lower != nullptr;
}

void SetBounds(VariableRecord* v, SInt16 count, const SInt32* upper, const SInt32* lower) {
  v->dimensionCount = count;
  std::fill(v->upper, v->upper + kMaxVariableDimensions, 0);
  std::fill(v->lower, v->lower + kMaxVariableDimensions, 0);
  std::copy(upper, upper + count, v->upper);
  std::copy(lower, lower + count, v->lower);
}

OMStatus SetBoundsOnly(OMMessage* m, SInt16 required, OMStatus refused) {
  SInt16 count;
  const SInt32* upper;
  const SInt32* lower;
  if (!ShapeArguments(m, &count, &upper, &lower) || (required != 0 && count != required)) return refused;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status == kOMDone) SetBounds(Record(m->data), count, upper, lower);
  return status;
}

OMStatus ValueAccess(OMMessage* m, Finger** f, SInt16* count, const SInt32** indexes, bool* reading) {
  ValueArguments(m, f, count, indexes);
  if (*indexes == nullptr || *f == nullptr) return kVarBadIndexCount;
  *reading = m->code == kVarGetValue || m->code == kVarGetValueAt;
  return *reading ? kOMDone : OMImChanging(m->target, kChangeOtherEdit);
}

OMStatus ValueAsTextBySelf(OMMessage* m, UInt16 digits) {
  VariableTextMessage& a = OMArgs<VariableTextMessage>(m);
  if (a.text != nullptr) a.text[0] = 0;
  const bool prepared = PrepVariableForAccess(m->target);
  Finger f;
  ClearFinger(&f);
  auto get = Message<VariableValueAtMessage>(m->target, kVarGetValueAt);
  get.value = &f;
  get.indexCount = a.indexCount;
  get.indexes = a.indexes;
  OMStatus status = OMSendMessage(&get.header);
  if (status == kOMDone && a.text != nullptr) MString(a.text, &f, SInt16(digits), 32765);
  DisposeFinger(&f);
  if (prepared) UnprepVariableForAccess(m->target);
  return status;
}

namespace {

bool BitSet(Handle bitmap, SInt32 bit) {
  return (reinterpret_cast<const UInt8*>(*bitmap)[bit >> 3] & (0x80 >> (bit & 7))) != 0;
}

void PutBit(Handle bitmap, SInt32 bit, bool on) {
  UInt8& byte = reinterpret_cast<UInt8*>(*bitmap)[bit >> 3];
  if (on) {
    byte = UInt8(byte | (0x80 >> (bit & 7)));
  } else {
    byte = UInt8(byte & ~(0x80 >> (bit & 7)));
  }
}

void PutBitAt(UInt8* bytes, SInt64 bit, bool on) {
  UInt8& byte = bytes[bit >> 3];
  byte = on ? UInt8(byte | (0x80 >> (bit & 7))) : UInt8(byte & ~(0x80 >> (bit & 7)));
}

Size BitmapBytes(SInt32 upper, SInt32 lower) { return upper < lower ? 0 : Size((SInt64(upper) - lower) / 8 + 1); }

SInt32 Rows(const VariableRecord& v) { return v.dimensionCount == 1 ? v.upper[0] : 0; }

/* A bitmap holds at least the bytes its bounds name; one that does not (a
   damaged record) is treated as absent rather than read past its end. */
Handle Bitmap(Handle h) {
  const VariableRecord& v = *Record(h);
  if (v.data == nullptr || v.dimensionCount != 1) return nullptr;
  return GetHandleSize(v.data) >= BitmapBytes(v.upper[0], v.lower[0]) ? v.data : nullptr;
}

OMStatus Resize(OMMessage* m, SInt16 dims, const SInt32* upper, const SInt32* lower) {
  if (dims != 1 || upper == nullptr || lower == nullptr) return kOMNotHandled;
  const SInt32 newUpper = upper[0];
  const SInt32 newLower = lower[0];
  VariableRecord* v = Record(m->data);
  const SInt32 oldRows = v->dimensionCount > 0 ? v->upper[0] : 0;
  Handle bitmap = Bitmap(m->data);
  const Size oldBytes = bitmap == nullptr ? 0 : BitmapBytes(v->upper[0], v->lower[0]);
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  const Size newBytes = BitmapBytes(newUpper, newLower);
  if (bitmap == nullptr) bitmap = v->data;
  if (bitmap == nullptr) {
    bitmap = NiceNewHandle(newBytes);
    if (bitmap == nullptr) return kOMNoMemory;
    Record(m->data)->data = bitmap;
  } else if (NiceSetHandleSize(bitmap, newBytes) != noErr) {
    return kOMNoMemory;
  }
  SetBounds(Record(m->data), 1, &newUpper, &newLower);
  /* New rows are included, also those that fall in the old last byte,
     whose bits may still hold rows deleted earlier. */
  if (newUpper > oldRows && oldBytes > 0) {
    const SInt32 end = SInt32(std::min<SInt64>(SInt64(oldBytes) * 8, SInt64(newUpper)));
    for (SInt32 bit = std::max<SInt32>(oldRows, 0); bit < end; ++bit) PutBit(bitmap, bit, true);
  }
  if (newBytes > oldBytes) std::memset(*bitmap + oldBytes, 0xFF, size_t(newBytes - oldBytes));
  return kOMDone;
}

OMStatus ResizeRows(OMMessage* m, SInt32 rows) {
  const SInt32 upper[1] = {rows};
  const SInt32 lower[1] = {1};
  return Resize(m, 1, upper, lower);
}

bool RowInBounds(const VariableRecord& v, SInt16 indexCount, const SInt32* indexes, OMStatus* status) {
  if (indexCount != 1 || indexes == nullptr) {
    *status = kVarBadIndexCount;
    return false;
  }
  if (v.dimensionCount < 1 || indexes[0] < v.lower[0] || indexes[0] > v.upper[0]) {
    *status = kVarNoElement;
    return false;
  }
  return true;
}

OMStatus Get(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  ValueArguments(m, &f, &count, &indexes);
  const VariableRecord& v = *Record(m->data);
  OMStatus status = kOMDone;
  if (!RowInBounds(v, count, indexes, &status)) return status;
  Handle bitmap = Bitmap(m->data);
  const SInt16 value = bitmap != nullptr && !BitSet(bitmap, indexes[0] - v.lower[0]) ? 0 : 1;
  DisposeFinger(f);
  f->type = kShortType;
  f->digits = SInt16(v.digits);
  f->flavor = v.flavor;
  f->owner = v.category;
  f->owns = 0;
  std::memcpy(f->value, &value, 2);
  return kOMDone;
}

OMStatus Set(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  ValueArguments(m, &f, &count, &indexes);
  OMStatus status = kOMDone;
  if (!RowInBounds(*Record(m->data), count, indexes, &status)) return status;
  if (Record(m->data)->recordValues == 1) {
    if ((status = OMImChanging(m->target, kChangeOtherEdit)) != kOMDone) return status;
    if ((status = MarkDataSetColumnsChanged(m->target)) != kOMDone) return status;
  }
  Handle bitmap = Bitmap(m->data);
  if (bitmap == nullptr) {
    const VariableRecord& v = *Record(m->data);
    bitmap = NiceNewHandle(BitmapBytes(v.upper[0], v.lower[0]));
    if (bitmap == nullptr) return kOMNoMemory;
    std::memset(*bitmap, 0xFF, size_t(GetHandleSize(bitmap)));
    if (Record(m->data)->data != nullptr) DisposeHandle(Record(m->data)->data);
    Record(m->data)->data = bitmap;
  }
  double x = 0;
  const bool include = f != nullptr && !IsMissing(f) && (ConvertType(f, &x), x != 0);
  PutBit(bitmap, indexes[0] - Record(m->data)->lower[0], include);
  return kOMDone;
}

/* The rows of a criteria's block in one message, each as Set sets it;
   while values are recorded (no bulk change open) every row keeps its own
   set so that each notes its change. */
/* Set's decision for one value as a bit: 1 for a value present and not
   zero. A criteria's truths are 'shor', so those are decided without a
   branch or the conversion call (a branch per row mispredicts on rows
   that are included at random). */
inline UInt8 IncludeBit(const Finger* f) {
  if (f->type == kShortType) {
    SInt16 v = 0;
    std::memcpy(&v, f->value, sizeof v);
    return UInt8((v != kMissingInt) & (v != 0));
  }
  double x = 0;
  return !IsMissing(f) && (ConvertType(f, &x), x != 0) ? 1 : 0;
}

/* Bits first..last (inclusive) all on or all off: the partial bytes at
   either end bit by bit, the whole bytes between in one fill. */
void PutBitRun(UInt8* bytes, SInt64 first, SInt64 last, bool on) {
  while (first <= last && (first & 7) != 0) {
    PutBitAt(bytes, first++, on);
  }
  const SInt64 whole = (last - first + 1) / 8;
  if (whole > 0) {
    std::memset(bytes + first / 8, on ? 0xFF : 0x00, size_t(whole));
    first += whole * 8;
  }
  while (first <= last) PutBitAt(bytes, first++, on);
}

/* The rows of a block in one message, each as Set sets it: rows outside
   the bounds are passed over, the rest written a byte of eight rows at a
   time (the row-by-row form tested the bounds and masked one bit per row,
   which cost as much as evaluating the criteria). While values are
   recorded (no bulk change open) every row keeps its own set so that each
   notes its change. */
OMStatus SetRows(OMMessage* m) {
  const RowValuesMessage a = OMArgs<RowValuesMessage>(m);
  if (Record(m->data)->recordValues == 1) return kOMNotHandled;
  if (a.count < 0 || (a.count > 0 && a.values == nullptr)) return paramErr;
  const VariableRecord& v = *Record(m->data);
  if (v.dimensionCount < 1 || a.count == 0) return kOMDone;
  const SInt64 lower = v.lower[0];
  const SInt64 from = std::max<SInt64>(a.firstRow, lower);
  const SInt64 to = std::min<SInt64>(SInt64(a.firstRow) + a.count - 1, v.upper[0]);
  if (from > to) return kOMDone;
  Handle bitmap = Bitmap(m->data);
  if (bitmap == nullptr) {
    bitmap = NiceNewHandle(BitmapBytes(v.upper[0], v.lower[0]));
    if (bitmap == nullptr) return kOMNoMemory;
    std::memset(*bitmap, 0xFF, size_t(GetHandleSize(bitmap)));
    if (Record(m->data)->data != nullptr) DisposeHandle(Record(m->data)->data);
    Record(m->data)->data = bitmap;
  }
  UInt8* bytes = reinterpret_cast<UInt8*>(*bitmap);
  const SInt64 firstBit = from - lower, lastBit = to - lower;
  const Finger* at = a.values + size_t(from - a.firstRow) * a.step;
  if (a.step == 0) {
    PutBitRun(bytes, firstBit, lastBit, IncludeBit(at) != 0);
    return kOMDone;
  }
  SInt64 bit = firstBit;
  for (; bit <= lastBit && (bit & 7) != 0; ++bit, at += a.step) PutBitAt(bytes, bit, IncludeBit(at) != 0);
  for (; bit + 7 <= lastBit; bit += 8) {
    UInt8 byte = 0;
    for (int k = 0; k < 8; ++k, at += a.step) byte = UInt8(byte | IncludeBit(at) << (7 - k));
    bytes[bit >> 3] = byte;
  }
  for (; bit <= lastBit; ++bit, at += a.step) PutBitAt(bytes, bit, IncludeBit(at) != 0);
  return kOMDone;
}

OMStatus InsertRows(OMMessage* m) {
  const InsertRowsMessage a = OMArgs<InsertRowsMessage>(m);
  if (Record(m->data)->dimensionCount != 1) return kOMNotHandled;
  const SInt32 old = Rows(*Record(m->data));
  if (a.count < 0 || a.afterRow < 0 || a.afterRow > old || a.count > 0x7FFFFFFF - old) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status == kOMDone) status = ResizeRows(m, old + a.count);
  if (status != kOMDone) return status;
  Handle bitmap = Bitmap(m->data);
  for (SInt32 i = old - a.afterRow - 1; bitmap != nullptr && i >= 0; --i) {
    PutBit(bitmap, a.afterRow + a.count + i, BitSet(bitmap, a.afterRow + i));
    PutBit(bitmap, a.afterRow + i, true);
  }
  const VariableRecord& v = *Record(m->data);
  if (v.dataSource != 0 && v.calcState == kCalcOnChange && !OMDoesObjectHaveAnyPreds(m->target)) {
    status = EvaluateVariableSource(v.dataSource, m->target, 0);
  }
  if (a.source != 0) return kNotSupported;
  return status;
}

OMStatus DeleteRows(OMMessage* m) {
  const RowEditMessage a = OMArgs<RowEditMessage>(m);
  SInt32 count = 0;
  Handle ranges = nullptr;
  OMStatus status = GetVariableSelectionRanges(a.selection, &count, &ranges);
  if (status != kOMDone) return status;
  const SInt32 rows = Rows(*Record(m->data));
  if (count < 0 || (count > 0 && (ranges == nullptr || GetHandleSize(ranges) < Size(count) * Size(sizeof(RowRange))))) {
    return kOMNotHandled;
  }
  const RowRange* r = count > 0 ? reinterpret_cast<const RowRange*>(*ranges) : nullptr;
  SInt32 covered = 0;
  for (SInt32 k = 0; k < count; ++k) {
    if (r[k].first < 1 || r[k].last < r[k].first || r[k].last > rows) return kVarNoElement;
    if (k > 0 && r[k].first <= r[k - 1].last) return kOMNotHandled;
    covered += r[k].last - r[k].first + 1;
  }
  if (count == 0) return kOMDone;
  if ((status = OMImChanging(m->target, kChangeOtherEdit)) != kOMDone) return status;
  Handle bitmap = Bitmap(m->data);
  r = reinterpret_cast<const RowRange*>(*ranges);
  SInt32 w = r[0].first;
  for (SInt32 k = 0; bitmap != nullptr && k < count; ++k) {
    const SInt32 end = k + 1 < count ? r[k + 1].first - 1 : rows;
    for (SInt32 row = r[k].last + 1; row <= end; ++row, ++w) PutBit(bitmap, w - 1, BitSet(bitmap, row - 1));
  }
  return ResizeRows(m, rows - covered);
}

OMStatus Reorder(OMMessage* m) {
  const ReorderRowsMessage a = OMArgs<ReorderRowsMessage>(m);
  Handle bitmap = Bitmap(m->data);
  if (bitmap == nullptr) return kOMDone;
  const SInt32 rows = Rows(*Record(m->data));
  if (a.count < 0 || rows < a.count) return kVarNoElement;
  if (a.count > 0 && (a.rows == nullptr || GetHandleSize(a.rows) < Size(a.count) * 4)) return kOMNotHandled;
  for (SInt32 i = 0; i < a.count; ++i) {
    const UInt32 p = reinterpret_cast<const UInt32*>(*a.rows)[i];
    if (p < 1 || p > UInt32(rows)) return kVarNoElement;
  }
  Handle fresh = NiceNewHandleClear(GetHandleSize(bitmap));
  if (fresh == nullptr) return kOMNoMemory;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) {
    DisposeHandle(fresh);
    return status;
  }
  bitmap = Record(m->data)->data;
  for (SInt32 i = 0; i < a.count; ++i) {
    const UInt32 p = reinterpret_cast<const UInt32*>(*a.rows)[i];
    if (BitSet(bitmap, SInt32(p) - 1)) PutBit(fresh, i, true);
  }
  DisposeHandle(bitmap);
  Record(m->data)->data = fresh;
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  Handle bitmap = Bitmap(m->data);
  if (bitmap == nullptr) return OMInheritMessage(m);
  const SInt32 rows = Record(m->data)->upper[0] - Record(m->data)->lower[0] + 1;
  Handle wide = NiceNewHandle(Size(rows) * 2);
  if (wide == nullptr) return kOMNoMemory;
  SInt16* out = reinterpret_cast<SInt16*>(*wide);
  for (SInt32 i = 0; i < rows; ++i) out[i] = BitSet(bitmap, i) ? 1 : 0;
  Record(m->data)->data = wide;
  OMStatus status = OMInheritMessage(m);
  Record(m->data)->data = bitmap;
  DisposeHandle(wide);
  return status;
}

OMStatus Unflatten(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  VariableRecord* v = Record(a.data);
  if (v->data != nullptr) {
    if (v->dataType != kShortType || v->dimensionCount != 1) {
      DisposeHandle(v->data);
      v->data = nullptr;
    } else {
      const SInt32 rows = SInt32(GetHandleSize(v->data) / 2);
      Handle bitmap = NiceNewHandleClear(BitmapBytes(v->upper[0], v->lower[0]));
      if (bitmap == nullptr) return kOMNoMemory;
      v = Record(a.data);
      const SInt16* in = reinterpret_cast<const SInt16*>(*v->data);
      for (SInt32 i = 0; i < rows && i / 8 < GetHandleSize(bitmap); ++i) PutBit(bitmap, i, in[i] != 0);
      DisposeHandle(v->data);
      v->data = bitmap;
    }
  }
  if (a.mode == 1) status = MarkDataSetColumnsChanged(m->target);
  return status;
}

OMStatus Create(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  Handle h = OMArgs<OMCreateMessage>(m).data;
  if (status == kOMDone && h != nullptr) Record(h)->dataType = kShortType;
  return status;
}

}  // namespace

}  // namespace nbdata

using namespace nbdata;

extern "C" OMStatus TInclusionVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return Create(m);
    case kOMUnflatten: return Unflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMFlatten: return Flatten(m);
    case kOMDispose:
      /* The criteria that fills the variable belongs to the data set's
         criteria list, which outlives this variable. */
      Record(m->data)->dataSource = 0;
      return OMInheritMessage(m);
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = 1; return kOMDone;
    case kVarSetShape: {
      VariableShapeMessage& a = OMArgs<VariableShapeMessage>(m);
      return Resize(m, a.dimensionCount, a.upper, a.lower);
    }
    case kVarSetShapeByAddress: {
      VariableShapeAddressMessage& a = OMArgs<VariableShapeAddressMessage>(m);
      return Resize(m, a.dimensionCount, a.upper, a.lower);
    }
    case kVarGetValue:
    case kVarGetValueAt: return Get(m);
    case kVarSetValue:
    case kVarSetValueAt: return Set(m);
    case kVarReservedFirst:
    case kVarSetAttributes: return kOMNotHandled;
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kVarBeginBulkChange: {
      OMStatus status = OMInheritMessage(m);
      return status == kOMDone ? MarkDataSetColumnsChanged(m->target) : status;
    }
    case kColInsertRows: return InsertRows(m);
    case kColSetRowValues: return SetRows(m);
    case kColClearRows:
    case kColCutRows:
    case kColCopyRows:
    case kColFillRows:
    case kColReserved: return kNotSupported;
    case kColDeleteRows: return DeleteRows(m);
    case kColReorderRows: return Reorder(m);
    case kColDataSet: OMArgs<ColumnWordMessage>(m).word = DataSetOfDocument(m->target); return kOMDone;
    default: return OMInheritMessage(m);
  }
}

extern "C" Handle GetInclusionBitmap(ObjectID variable) {
  if (variable == 0 || !OMIsMemberOf(variable, kTInclusionVariableClass)) return nullptr;
  return ReturnVariablesDataHandle(variable);
}

extern "C" Boolean IsRowExcludedInBitmap(Handle bitmap, SInt32 row) {
  if (bitmap == nullptr || row < 1 || Size((row - 1) / 8) >= GetHandleSize(bitmap)) return false;
  return !BitSet(bitmap, row - 1);
}

/* The excluded rows are the clear bits among the bitmap's first `rows`
   (rows past its end are included); the bitmap's size is asked once and
   its bytes counted a word at a time. */
extern "C" OSErr CountIncludedRows(ObjectID variable, SInt32* count) {
  const SInt32 rows = GetVariableRowCount(variable);
  *count = rows;
  Handle bitmap = GetInclusionBitmap(variable);
  if (bitmap == nullptr || rows < 1) return noErr;
  const SInt64 bits = std::min<SInt64>(SInt64(GetHandleSize(bitmap)) * 8, rows);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*bitmap);
  const SInt64 wholeBytes = bits / 8;
  SInt64 set = 0, at = 0;
  for (; at + 8 <= wholeBytes; at += 8) {
    UInt64 word;
    std::memcpy(&word, bytes + at, sizeof word);
    set += std::popcount(word);
  }
  for (; at < wholeBytes; ++at) set += std::popcount(unsigned(bytes[at]));
  /* The last byte's first bits (bit 0 is the byte's highest). */
  if (const int left = int(bits % 8)) set += std::popcount(unsigned(bytes[wholeBytes] >> (8 - left)));
  *count = SInt32(rows - (bits - set));
  return noErr;
}

namespace {

OSErr StoreRow(ObjectID variable, SInt32 row, SInt16 value) {
  Finger f;
  ClearFinger(&f);
  f.type = kShortType;
  std::memcpy(f.value, &value, 2);
  return SetValue(&f, variable, UInt32(row));
}

struct SelectionWordMessage {
  OMMessage header;
  SInt32 word;
};

struct SelectionRangesOutMessage {
  OMMessage header;
  SInt32 count;
  Handle ranges;
};

}  // namespace

extern "C" OSErr SetSelectedRowsExcluded(ObjectID selection, ObjectID inclusion, SInt32 mode) {
  auto whole = Message<SelectionWordMessage>(selection, 2377);
  if (OMSendMessage(&whole.header) != kOMDone || whole.word == 0) return kOMNotHandled;
  auto get = Message<SelectionRangesOutMessage>(selection, 2381);
  OSErr status = OMSendMessage(&get.header);
  if (status != noErr) return status;
  if (get.count < 0 || (get.count > 0 && (get.ranges == nullptr || GetHandleSize(get.ranges) < Size(get.count) * 16))) {
    return kOMNotHandled;
  }
  if ((status = BeginVariableBulkChange(inclusion, 0)) != noErr) return status;
  const SInt32 rows = GetVariableRowCount(inclusion);
  for (SInt32 k = 0; k < get.count && status == noErr; ++k) {
    const SInt32* r = reinterpret_cast<const SInt32*>(*get.ranges) + 4 * k;
    const SInt32 top = std::max<SInt32>(std::min(r[0], r[2]), 1);
    const SInt32 bottom = std::min(std::max(r[0], r[2]), rows);
    for (SInt32 row = top; row <= bottom && status == noErr; ++row) {
      SInt16 value = mode == 1 ? 1 : 0;
      if (mode == 2) {
        Handle bitmap = GetInclusionBitmap(inclusion);
        value = bitmap != nullptr && IsRowExcludedInBitmap(bitmap, row) ? 1 : 0;
      }
      status = StoreRow(inclusion, row, value);
    }
  }
  const OSErr end = EndVariableBulkChange(inclusion);
  return status != noErr ? status : end;
}

extern "C" OSErr IncludeAllRows(ObjectID inclusion) {
  OSErr status = BeginVariableBulkChange(inclusion, 0);
  if (status != noErr) return status;
  const SInt32 rows = GetVariableRowCount(inclusion);
  /* One message for every row; a variable that takes its rows one by one
     (values recorded, another class) is set row by row. */
  Finger one;
  ClearFinger(&one);
  one.type = kShortType;
  const SInt16 included = 1;
  std::memcpy(one.value, &included, sizeof included);
  auto all = Message<RowValuesMessage>(inclusion, kColSetRowValues);
  all.firstRow = 1;
  all.count = rows;
  all.values = &one;
  all.step = 0;
  if (rows <= 0 || OMSendMessage(&all.header) != kOMDone) {
    for (SInt32 row = 1; row <= rows && status == noErr; ++row) status = StoreRow(inclusion, row, 1);
  }
  const OSErr end = EndVariableBulkChange(inclusion);
  return status != noErr ? status : end;
}

extern "C" OSErr ResetDataSetInclusion(ObjectID dataSet) {
  auto get = Message<ColumnWordMessage>(dataSet, kDataSetGetInclusion);
  OSErr status = OMSendMessage(&get.header);
  if (status == noErr && get.word != 0) status = IncludeAllRows(get.word);
  if (status != noErr) return status;
  auto drop = Message<ColumnWordMessage>(dataSet, kDataSetSetActiveCriteria);
  return OMSendMessage(&drop.header);
}
