/*
** Result variables: ordinary variables of the data layer that an analysis
** display makes for its numbers, marked analysis-generated (calculation
** state 3) and naming their maker as data source, so a variable leads back
** to its analysis and only such variables are ever emptied by the
** framework. The creators answer 0 and leave nothing behind on failure.
**
** New variables take the table class's default number format, or the
** general format when the table class gives none; floating types carry its
** display format, the others display format 0.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "data_variables.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "result_variables.h"
#include "variables.h"

namespace {

// Size of the bounds arrays below, and the largest number of dimensions the shape functions
// accept.
constexpr SInt16 kAllDimensions = 4;

bool Floating(UInt32 type) { return type == kExtendedType || type == kSingleType || type == kDoubleType; }

// Element types that CreateResultVariable and Create2DAGVariable accept. kAnyType is not among
// them; only records and multi-variables use it, and they build their description directly.
bool ResultType(UInt32 type) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kTextType:
    case kObjectType:
    case kSingleType:
    case kDoubleType: return true;
    default: return false;
  }
}

// Narrower than ResultType: numbers only, no text and no objects. CreateMultiVariable and
// ConvertRecordsPtrIntoArrays share it, so arrays split from records have types that members can
// take.
bool MemberType(SInt16 type) {
  const UInt32 t = UInt32(type);
  return t == kShortType || t == kLongType || Floating(t);
}

// Asks the table class itself, not an instance, so it works before any table exists.
NumberInfo DefaultFormat() {
  DisplayNumberInfoMessage m{};
  m.header.code = kDisplayObjectGetNumberInfo;
  if (OMSendMessageToClass(&m.header, kTTableClass) == kOMDone) return m.info;
  return NumberInfo{kNumberFormatGeneral, 0, 0};
}

// Checks that the handle holds n 16-bit types, so 3 fields need at least 6 bytes; nullptr means
// unusable. The pointer leads into a handle that is not locked, so callers fetch it again after
// anything that allocates.
const SInt16* TypesOf(Handle types, SInt16 n) {
  if (types == nullptr || *types == nullptr || n < 1 || GetHandleSize(types) < Size(n) * 2) return nullptr;
  return reinterpret_cast<const SInt16*>(*types);
}

bool AnyFloating(Handle types, SInt16 n) {
  const SInt16* t = TypesOf(types, n);
  for (SInt16 k = 0; t != nullptr && k < n; ++k) {
    if (Floating(UInt32(t[k]))) return true;
  }
  return false;
}

/* The common fields; bounds point into the caller's arrays. */
VariableCreateInfo Info(ConstStr255Param name, UInt32 type, bool floating, UInt8 rowMajor, ObjectID source,
                        SInt16 dimensions, const SInt32* upper, const SInt32* lower) {
  const NumberInfo format = DefaultFormat();
  VariableCreateInfo v{};
  // A Pascal string: the first byte is the length, so a three-letter name copies 4 bytes. A null
  // name leaves the zeroed, empty one.
  if (name != nullptr) std::memcpy(v.name, name, size_t(name[0]) + 1);
  v.dataType = type;
  v.flavor = format.option;
  v.appearance = type == kTextType ? UInt32(kAppearanceNominal) : 0;
  v.storageOrder = rowMajor ? 1 : 0;
  v.category = 0;
  v.digits = floating ? format.format : 0;
  v.dimensionCount = dimensions;
  v.upper = upper;
  v.lower = lower;
  // ClearAGVariable looks for this state and leaves any variable without it alone.
  v.calcState = kAnalysisGeneratedState;
  v.dataSource = source;
  return v;
}

// The class must fit the structure behind info (plain, record or multi), since the pointer travels
// as an integer and the compiler cannot check it. The object is made in the document of its
// source.
ObjectID Make(ClassID c, ObjectID source, const void* info) {
  return OMNewObjectWithInitialization(c, OMGetObjectDocument(source), reinterpret_cast<uintptr_t>(info));
}

// All replacing of data goes through here. Null data empties the variable; the store is given only
// for text. With copy 0 the variable takes over the handle, so on success the caller must not
// dispose it.
OMStatus SendData(ObjectID v, Handle data, StringStore store, UInt8 copy) {
  VariableDataMessage m{};
  m.header.target = v;
  m.header.code = kVarReplaceData;
  m.data = data;
  m.textStore = store;
  m.copy = copy;
  return OMSendMessage(&m.header);
}

/* The member identifiers of a multi-variable or object variable (913). */
Handle MemberIds(ObjectID v) {
  // Callers only read the handle they get and never dispose it. A failed message and missing data
  // both give nullptr.
  VariableDataMessage m{};
  m.header.target = v;
  m.header.code = kVarGetData;
  if (OMSendMessage(&m.header) != kOMDone || m.data == nullptr || *m.data == nullptr) return nullptr;
  return m.data;
}

bool HoldsMembers(ObjectID v) { return OMIsMemberOf(v, kTMultiVariableClass) || GetVariableDataType(v) == kObjectType; }

void ApplyFormat(ObjectID v, const NumberInfo& format) {
  // Current attributes are read first and written back with only the format changed, so the others
  // keep their values. An object variable is left out; UpdateAGVarAttributes reaches its members
  // one by one.
  VariableAttributes a{};
  qimGetVariableAttributes(v, &a);
  if (a.dataType == kObjectType) return;
  a.flavor = format.option;
  a.digits = format.format;
  (void)qimSetVariableAttributes(v, &a);
}

}  // namespace

extern "C" {

ObjectID CreateResultVariable(UInt32 dataType, ObjectID source, ConstStr255Param name, UInt8 dataVariable) {
  if (!ResultType(dataType)) return 0;
  // Bounds 1 to 0 describe a column without elements; data and length come later.
  const SInt32 upper[kAllDimensions] = {0, 0, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 0, 0, 0};
  const VariableCreateInfo info = Info(name, dataType, Floating(dataType), 0, source, 1, upper, lower);
  return Make(dataVariable ? kTDataVariableClass : kTVariableClass, source, &info);
}

ObjectID Create2DAGVariable(UInt32 dataType, SInt32 rows, SInt32 columns, ObjectID source, ConstStr255Param name,
                            UInt8 rowMajor, UInt8 dataVariable) {
  // Zero rows or columns are allowed and give an empty variable; negative ones are refused.
  if (!ResultType(dataType) || rows < 0 || columns < 0) return 0;
  const SInt32 upper[kAllDimensions] = {rows, columns, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 1, 0, 0};
  const VariableCreateInfo info = Info(name, dataType, Floating(dataType), rowMajor, source, 2, upper, lower);
  return Make(dataVariable ? kTDataVariableClass : kTVariableClass, source, &info);
}

// The unnamed second parameter is ignored. Only short and extended elements are accepted here.
ObjectID CreateMatrixVariable(UInt32 elementType, UInt32, SInt32 rows, SInt32 columns, ObjectID source,
                              ConstStr255Param name, UInt8 rowMajor) {
  if ((elementType != kShortType && elementType != kExtendedType) || rows < 0 || columns < 0) return 0;
  const SInt32 upper[kAllDimensions] = {rows, columns, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 1, 0, 0};
  const VariableCreateInfo info = Info(name, elementType, Floating(elementType), rowMajor, source, 2, upper, lower);
  return Make(kTMatrixVariableClass, source, &info);
}

ObjectID CreateRecordVariable(SInt16 fieldCount, Handle fieldTypes, UInt8 downOneColumn, ObjectID source,
                              ConstStr255Param name, UInt8 rowMajor) {
  if (fieldCount < 1 || TypesOf(fieldTypes, fieldCount) == nullptr) return 0;
  // With 3 fields, downOneColumn gives 3 rows by 1 column and fields along dimension 1; otherwise
  // 1 row by 3 columns and fields along dimension 2. These bounds and fieldDimension must agree.
  const SInt32 upper[kAllDimensions] = {downOneColumn ? fieldCount : 1, downOneColumn ? 1 : fieldCount, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 1, 0, 0};
  RecordCreateInfo info{};
  info.variable = Info(name, kAnyType, AnyFloating(fieldTypes, fieldCount), rowMajor, source, 2, upper, lower);
  info.fieldDimension = downOneColumn ? 1 : 2;
  info.fieldCount = fieldCount;
  info.types = fieldTypes;
  return Make(kTRecordVariableClass, source, &info);
}

// Makes the outer variable first, then one plain variable per type, and hands over the list of
// identifiers last. If any step fails, everything made so far is disposed and the answer is 0.
ObjectID CreateMultiVariable(SInt16 count, Handle types, UInt32 orientation, SInt32 rows, SInt32 columns,
                             ObjectID source, ConstStr255Param name, UInt8 rowMajor) {
  if (count < 1 || TypesOf(types, count) == nullptr || orientation == 2) return 0;
  // Members are columns in orientation 0 and rows otherwise, and their number must fit the shape:
  // 3 members with orientation 0 need 3 columns, whatever the number of rows.
  if (orientation == 0 ? count != columns : count != rows) return 0;
  for (SInt16 k = 0; k < count; ++k) {
    if (!MemberType(TypesOf(types, count)[k])) return 0;
  }
  const SInt32 upper[kAllDimensions] = {rows, columns, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 1, 0, 0};
  MultiCreateInfo info{};
  info.variable = Info(name, kAnyType, AnyFloating(types, count), rowMajor, source, 2, upper, lower);
  info.orientation = orientation;
  ObjectID multi = Make(kTMultiVariableClass, source, &info);
  if (multi == 0) return 0;
  // Cleared so that, after a failure, a zero entry marks a member that was never made.
  Handle ids = NewHandleClear(Size(count) * 4);
  bool ok = ids != nullptr;
  for (SInt16 k = 1; ok && k <= count; ++k) {
    Str255 memberName;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "subvar %d", int(k));
    // The text starts at byte 1 with its length in byte 0: "subvar 12" has length 9. The longest
    // possible name is 12 characters, well within the buffer.
    memberName[0] = UInt8(length);
    std::memcpy(memberName + 1, text, size_t(length));
    // Fetched through the handle on each pass, because making the previous member may have moved
    // memory.
    const UInt32 type = UInt32(TypesOf(types, count)[k - 1]);
    const SInt32 memberUpper[kAllDimensions] = {0, 0, 0, 0};
    const SInt32 memberLower[kAllDimensions] = {1, 0, 0, 0};
    const VariableCreateInfo member =
        Info(memberName, type, Floating(type), rowMajor, source, 1, memberUpper, memberLower);
    const ObjectID id = Make(kTVariableClass, source, &member);
    ok = id != 0;
    if (ok) reinterpret_cast<ObjectID*>(*ids)[k - 1] = id;
  }
  // With copy 0 the multi-variable takes the handle and with it the members, so after success
  // neither is disposed here.
  if (ok) ok = ReplaceVariableData(multi, ids, 0) == kOMDone;
  if (!ok) {
    for (SInt16 k = 0; ids != nullptr && k < count; ++k) {
      ObjectID id = reinterpret_cast<ObjectID*>(*ids)[k];
      if (id != 0) OMDisposeObject(&id);
    }
    if (ids != nullptr) DisposeHandle(ids);
    /* The multi-variable was given no members, so it disposes none. */
    OMDisposeObject(&multi);
    return 0;
  }
  return multi;
}

SInt16 Adjust2DAGVarDimensions(ObjectID variable, SInt32 rows, SInt32 columns) {
  VariableShapeMessage m{};
  m.header.target = variable;
  m.header.code = kVarSetShape;
  // Fewer than one column means a single dimension: 10 rows and 0 columns give a plain column of
  // 10, while 10 and 1 give two dimensions.
  m.dimensionCount = columns >= 1 ? 2 : 1;
  m.upper[0] = rows;
  m.lower[0] = 1;
  if (columns >= 1) {
    m.upper[1] = columns;
    m.lower[1] = 1;
  }
  return OMSendMessage(&m.header);
}

SInt16 AdjustAGVarDimensions(ObjectID variable, UInt32 dimensions, Handle sizes) {
  // The sizes are 16-bit values, so 3 dimensions need at least 6 bytes.
  if (dimensions < 1 || dimensions > UInt32(kAllDimensions) || sizes == nullptr || *sizes == nullptr ||
      GetHandleSize(sizes) < Size(dimensions) * 2) {
    return paramErr;
  }
  SInt32 upper[kAllDimensions] = {0, 0, 0, 0};
  const SInt32 lower[kAllDimensions] = {1, 1, 1, 1};
  // Widened into a local array, since the message wants 32-bit bounds by address. Each dimension
  // runs from 1 to its size.
  for (UInt32 d = 0; d < dimensions; ++d) upper[d] = reinterpret_cast<const SInt16*>(*sizes)[d];
  VariableShapeAddressMessage m{};
  m.header.target = variable;
  m.header.code = kVarSetShapeByAddress;
  m.dimensionCount = SInt16(dimensions);
  m.upper = upper;
  m.lower = lower;
  return OMSendMessage(&m.header);
}

OMStatus ReplaceVariableData(ObjectID variable, Handle data, UInt8 copy) { return SendData(variable, data, nullptr, copy); }

OMStatus ReplaceStringVariableData(ObjectID variable, Handle indices, StringStore store, UInt8 copy) {
  return SendData(variable, indices, store, copy);
}

// Puts the bytes into a new handle and gives that to the variable without a second copy. If memory
// is short, the variable is emptied and the allocation tried once more, so its old data is gone
// even when the second try fails.
SInt16 CopyDataToVariable(ObjectID variable, const void* bytes, SInt32 count) {
  if (count < 0 || (bytes == nullptr && count > 0)) return paramErr;
  Handle h = NewHandle(count);
  if (h == nullptr) {
    /* The variable's old data may be what keeps memory short. */
    (void)SendData(variable, nullptr, nullptr, 0);
    h = NewHandle(count);
    if (h == nullptr) return memFullErr;
  }
  if (count > 0) std::memcpy(*h, bytes, size_t(count));
  const OMStatus status = SendData(variable, h, nullptr, 0);
  // A refused handle still belongs to this function; an accepted one belongs to the variable.
  if (status != kOMDone) DisposeHandle(h);
  return status;
}

// Empties the data but keeps the variable, and with it the references others hold. A variable with
// members keeps its identifier list: each member is emptied and the shape then set to nothing,
// because clearing the list itself would lose the members.
void ClearAGVariable(ObjectID variable) {
  VariableWordMessage state{};
  state.header.target = variable;
  state.header.code = kVarGetCalcState;
  if (OMSendMessage(&state.header) != kOMDone || state.word != kAnalysisGeneratedState) return;
  if (!HoldsMembers(variable)) {
    (void)SendData(variable, nullptr, nullptr, 0);
    return;
  }
  Handle ids = MemberIds(variable);
  if (ids == nullptr) return;
  const Size n = GetHandleSize(ids) / 4;
  // The identifiers are copied out first, since the messages in the loop may move the variable's
  // own handle.
  std::vector<ObjectID> members(reinterpret_cast<const ObjectID*>(*ids), reinterpret_cast<const ObjectID*>(*ids) + n);
  for (ObjectID member : members) {
    if (member != 0) (void)SendData(member, nullptr, nullptr, 0);
  }
  VariableShapeAddressMessage shape{};
  shape.header.target = variable;
  shape.header.code = kVarGetShapeByAddress;
  if (OMSendMessage(&shape.header) != kOMDone || shape.dimensionCount < 1 || shape.dimensionCount > kAllDimensions) {
    return;
  }
  // Zero upper bounds with the lower bounds kept make every dimension empty: 10 by 3 with lower
  // bounds of 1 becomes 1 to 0 both ways. The number of dimensions stays.
  SInt32 upper[kAllDimensions] = {0, 0, 0, 0};
  SInt32 lower[kAllDimensions] = {0, 0, 0, 0};
  for (SInt16 d = 0; d < shape.dimensionCount; ++d) lower[d] = shape.lower[d];
  VariableShapeAddressMessage set{};
  set.header.target = variable;
  set.header.code = kVarSetShapeByAddress;
  set.dimensionCount = shape.dimensionCount;
  set.upper = upper;
  set.lower = lower;
  (void)OMSendMessage(&set.header);
}

// Gives member k the handle at index k. A member that refuses its data ends the update; those
// before it keep their new data, and the outer shape is not adjusted.
void UpdateObjectVar(ObjectID variable, Handle dataHandles, SInt16 count, UInt8 copy, UInt8 resize) {
  if (dataHandles == nullptr || *dataHandles == nullptr || count < 1) return;
  if (GetHandleSize(dataHandles) < Size(count) * Size(sizeof(Handle))) return;
  if (OMImChanging(variable, kChangeOtherEdit) != kOMDone) return;
  Handle ids = MemberIds(variable);
  if (ids == nullptr) return;
  // The smaller of the two numbers, so neither the identifiers nor the data handles are read past
  // their end.
  const SInt16 members = SInt16(std::min<Size>(GetHandleSize(ids) / 4, count));
  SInt32 longest = 0;
  for (SInt16 k = 0; k < members; ++k) {
    const ObjectID member = reinterpret_cast<const ObjectID*>(*ids)[k];
    if (member == 0) continue;
    Handle data = reinterpret_cast<Handle*>(*dataHandles)[k];
    if (SendData(member, data, nullptr, copy) != kOMDone) return;
    if (resize) {
      VariableShapeMessage shape{};
      shape.header.target = member;
      shape.header.code = kVarGetShape;
      // The outer shape must hold the longest member, so that length is collected from the members
      // after they have their data.
      if (OMSendMessage(&shape.header) == kOMDone && shape.upper[0] > longest) longest = shape.upper[0];
    }
  }
  if (!resize) return;
  VariableWordMessage orientation{};
  orientation.header.target = variable;
  orientation.header.code = kMultiGetOrientation;
  if (OMSendMessage(&orientation.header) != kOMDone) return;
  // Orientation 0 has members as columns: 3 members, the longest with 12 elements, give 12 by 3.
  // Orientation 1 turns this into 3 by 12; any other value leaves the shape alone.
  if (orientation.word == 0) (void)Adjust2DAGVarDimensions(variable, longest, count);
  if (orientation.word == 1) (void)Adjust2DAGVarDimensions(variable, count, longest);
}

void UpdateAGVarAttributes(ObjectID variable, const NumberInfo* format) {
  // Without a format the class default is fetched once, so the variable and all its members get
  // the same one.
  const NumberInfo f = format != nullptr ? *format : DefaultFormat();
  ApplyFormat(variable, f);
  if (!HoldsMembers(variable)) return;
  (void)OMImChanging(variable, kChangeOtherEdit);
  Handle ids = MemberIds(variable);
  if (ids == nullptr) return;
  const Size n = GetHandleSize(ids) / 4;
  // Copied out because setting a member's attributes may move the handle the identifiers came
  // from.
  std::vector<ObjectID> members(reinterpret_cast<const ObjectID*>(*ids), reinterpret_cast<const ObjectID*>(*ids) + n);
  for (ObjectID member : members) {
    if (member != 0) ApplyFormat(member, f);
  }
}

// Turns rows of records into one array per field and answers a handle of handles, which the caller
// must dispose along with the arrays in it. The records must not move during the call, since
// memory is allocated while the pointer is in use.
Handle ConvertRecordsPtrIntoArrays(const void* records, SInt32 count, UInt32 stride, SInt16 fields,
                                   Handle fieldTypes, UInt32 firstOffset, Handle fieldCounts) {
  const SInt16* types = TypesOf(fieldTypes, fields);
  if (records == nullptr || count < 0 || types == nullptr) return nullptr;
  if (fieldCounts != nullptr && (*fieldCounts == nullptr || GetHandleSize(fieldCounts) < Size(count) * 2)) {
    return nullptr;
  }
  // Cleared so that the failure path can tell arrays already made from slots still empty.
  Handle out = NewHandleClear(Size(fields) * Size(sizeof(Handle)));
  if (out == nullptr) return nullptr;
  auto fail = [&]() -> Handle {
    for (SInt16 k = 0; k < fields; ++k) {
      Handle h = reinterpret_cast<Handle*>(*out)[k];
      if (h != nullptr) DisposeHandle(h);
    }
    DisposeHandle(out);
    return nullptr;
  };
  std::vector<Size> widths(size_t(fields), 0);
  for (SInt16 k = 0; k < fields; ++k) {
    // Read through the handle again on each pass, because the allocation in this loop may have
    // moved it.
    const UInt32 type = UInt32(reinterpret_cast<const SInt16*>(*fieldTypes)[k]);
    if (!MemberType(SInt16(type))) return fail();
    widths[size_t(k)] = VariableElementWidth(type);
    // Cleared memory, so fields a short record lacks read as zero in the result.
    Handle h = NewHandleClear(Size(count) * widths[size_t(k)]);
    if (h == nullptr) return fail();
    reinterpret_cast<Handle*>(*out)[k] = h;
  }
  const UInt8* base = static_cast<const UInt8*>(records);
  for (SInt32 r = 0; r < count; ++r) {
    SInt16 f = fields;
    if (fieldCounts != nullptr) {
      const SInt16 own = reinterpret_cast<const SInt16*>(*fieldCounts)[r];
      // Clamps the record's own field count: with 4 fields, -1 becomes 0, 2 stays 2 and 9 becomes
      // 4.
      f = own < 0 ? 0 : (own < fields ? own : fields);
    }
    // Records lie stride bytes apart and their fields begin firstOffset bytes in: with stride 20
    // and offset 4, record 2 is read from byte 44. Fields follow each other without padding, each
    // as wide as its type.
    const UInt8* p = base + Size(r) * Size(stride) + firstOffset;
    for (SInt16 k = 0; k < f; ++k) {
      const Size w = widths[size_t(k)];
      UInt8* dest = reinterpret_cast<UInt8*>(*reinterpret_cast<Handle*>(*out)[k]) + Size(r) * w;
      // Copied bytewise, since a packed field need not be aligned for its type.
      std::memcpy(dest, p, size_t(w));
      p += w;
    }
  }
  return out;
}

Handle ConvertRecordsIntoArrays(Handle records, SInt32 count, UInt32 stride, SInt16 fields, Handle fieldTypes,
                                UInt32 firstOffset, Handle fieldCounts) {
  if (records == nullptr || *records == nullptr) return nullptr;
  return ConvertRecordsPtrIntoArrays(*records, count, stride, fields, fieldTypes, firstOffset, fieldCounts);
}

}  // extern "C"
