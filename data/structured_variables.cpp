/*
** Variables over other storage: a container of variables, a matrix of the
** matrix library, a row of part variables (multi), one record of typed
** fields, and the row-number variable that answers each row with itself.
**
** The multi and record variables write the variable's own stored part
** first and then theirs; that part ends with an empty data header, since
** their data (a list of variables, a record's bytes) is not elements.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_classes.h"
#include "data/data_variables_internal.h"
#include "data_types.h"
#include "matrix.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"

namespace nbdata {
namespace {

// Stamped at the head of the matrix, multi and record parts. The readers accept no other value and
// answer kBadTag for one. A matrix variable carries it twice: before the variable's own part, and
// again inside the matrix block.
constexpr UInt32 kStructVersion = 0x00010001;

// Both bounds are inclusive, so with bounds 1 to 3 the index 3 is in and 4 is out. It reads one
// index per dimension and has no count to check against, so the caller must first know that the
// count equals dimensionCount, as MultiAddress does.
bool InBounds(const VariableRecord& v, const SInt32* indexes) {
  for (SInt16 d = 0; d < v.dimensionCount; ++d) {
    if (indexes[d] < v.lower[d] || indexes[d] > v.upper[d]) return false;
  }
  return true;
}

/* Passes a flatten on to the variable with the data block set aside. */
OMStatus InheritWithoutData(OMMessage* m) {
  // While the inherited flatten runs, the record really has no data or text store. Both are put
  // back whether that call succeeds or fails, so the callers can use the data again as soon as
  // this returns. The record is reached through its handle each time, not by a pointer held across
  // the call.
  Handle data = Record(m->data)->data;
  StringStore text = Record(m->data)->textStore;
  Record(m->data)->data = nullptr;
  Record(m->data)->textStore = nullptr;
  OMStatus status = OMInheritMessage(m);
  Record(m->data)->data = data;
  Record(m->data)->textStore = text;
  return status;
}

/* Reads the variable's part into a record of `size` bytes, allocated here
   when the message brings none. */
OMStatus InheritUnflatten(OMMessage* m, Size size, bool* allocated) {
  // A class with a record longer than VariableRecord passes its own size here, so the block is
  // already long enough for its extra fields when the inherited method fills the leading part.
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  *allocated = false;
  if (a.data == nullptr) {
    a.data = NiceNewHandleClear(size);
    if (a.data == nullptr) return kOMNoMemory;
    *allocated = true;
  }
  // The handle is kept aside and put back after the inherited call, so the callers go on with the
  // same record that was passed down.
  Handle h = a.data;
  OMStatus status = OMInheritMessage(m);
  a.data = h;
  // Only the variable part is wanted. A data handle that came with it is freed, which leaves the
  // field null for the matrix, the part list or the record's bytes that the caller reads next.
  if (status == kOMDone && Record(h)->data != nullptr) {
    DisposeHandle(Record(h)->data);
    Record(h)->data = nullptr;
  }
  return status;
}

// Undoes a failed unflatten. It frees the data as a plain handle, so a matrix must not be in the
// record yet. A record the message brought keeps its block with these fields cleared; only one
// allocated here is freed as well.
void DropRecord(OMMessage* m, bool allocated) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  // There is no record at all when InheritUnflatten could not allocate one.
  if (a.data == nullptr) return;
  VariableRecord* v = Record(a.data);
  if (v->data != nullptr) DisposeHandle(v->data);
  v->data = nullptr;
  if (v->textStore != nullptr) SSDispose(&v->textStore);
  StringStore names = NamesStore();
  // The name is an index into a shared store, so it is given back only if the store exists and
  // still knows the index.
  if (v->name != 0 && names != nullptr && SSValidIndex(names, v->name)) SSDisposeWString(names, &v->name);
  v->name = 0;
  if (allocated) {
    DisposeHandle(a.data);
    a.data = nullptr;
  }
}

/* ---- TContainerVariable ---- */

OMStatus ContainerReference(OMMessage* m) {
  // Turns the variable's data, a block of 4-byte object IDs, into one of two answers: a reference
  // to a single object (or to none), or a handle with the whole list. A 12-byte block holds three
  // IDs and takes the second form.
  OMContainerReferenceMessage& a = OMArgs<OMContainerReferenceMessage>(m);
  auto get = Message<VariableDataMessage>(m->target, kVarGetData);
  OMStatus status = OMSendMessage(&get.header);
  if (status != kOMDone) return status;
  // Cleared first, so that extra is nonzero only when a list is handed out.
  a.extra = 0;
  const SInt32 n = get.data == nullptr ? 0 : SInt32(GetHandleSize(get.data) / 4);
  if (get.data == nullptr) {
    a.isReference = 1;
    a.container = 0;
  } else if (n == 1) {
    a.isReference = 1;
    a.container = reinterpret_cast<const ObjectID*>(*get.data)[0];
  } else {
    // A list goes out as a copy, so the receiver never holds the variable's own block. A handle of
    // zero length also comes here and gives an empty list, unlike a null handle, which gives a
    // reference to 0.
    Handle copy = get.data;
    if (NiceHandToHand(get.data, &copy) != noErr) return kOMNoMemory;
    a.isReference = 0;
    a.container = 0;
    a.extra = reinterpret_cast<uintptr_t>(copy);
  }
  return kOMDone;
}

/* ---- TMatrixVariable ---- */

constexpr UInt32 kMatrixBlockSize = 38;

// Writes a 42-byte head and then the elements. The head is the float format (4 bytes) and a
// 38-byte block whose fields end at byte 26 of the head; the rest stays zero. Everything is
// little-endian, whatever the machine's own order.
OMStatus WriteMatrix(ObjectID stream, MatrixHandle matrix) {
  const MatrixHeader h = *MatHeaderOf(matrix);
  UInt8 b[4 + kMatrixBlockSize] = {};
  nble::PutU32(b, kExtFormatDouble);
  nble::PutU32(b + 4, kStructVersion);
  nble::PutU32(b + 8, h.elementType);
  nble::PutU32(b + 12, h.storageKind);
  nble::PutU16(b + 16, UInt16(h.elementWidth));
  nble::PutU32(b + 18, h.rows);
  nble::PutU32(b + 22, h.columns);
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  // Kinds other than full store fewer elements than rows times columns. ReadMatrix counts n(n+1)/2
  // for them, so a symmetric 4 by 4 matrix has 10 elements and not 16.
  const UInt32 n = MatStoredElementCount(h.storageKind, h.rows, h.columns);
  const UInt8* at = reinterpret_cast<const UInt8*>(*matrix) + kMatrixHeaderSize;
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) {
    UInt8 e[8];
    if (h.elementType == kMatExtended) {
      double x;
      std::memcpy(&x, at + size_t(i) * 8, 8);
      nble::PutDouble(e, x);
      status = DataStreamWrite(stream, e, 8);
    } else {
      SInt16 x;
      std::memcpy(&x, at + size_t(i) * 2, 2);
      nble::PutU16(e, UInt16(x));
      status = DataStreamWrite(stream, e, 2);
    }
  }
  return status;
}

/* The matrix's stored header is checked against the library's kinds and a
   size that the stream's byte count allows before anything is allocated. */
OMStatus ReadMatrix(ObjectID stream, UInt32 size, MatrixHandle* out) {
  *out = nullptr;
  UInt8 b[4 + kMatrixBlockSize];
  // The size counts the 42-byte head too, so anything smaller can't be a matrix.
  if (size < sizeof b) return kOMWrongRecordVersion;
  OMStatus status = DataStreamRead(stream, b, sizeof b);
  if (status != kOMDone) return status;
  const ExtFormat format = ExtFormat(nble::GetU32(b));
  if (nble::GetU32(b + 4) != kStructVersion) return kBadTag;
  const UInt32 type = nble::GetU32(b + 8);
  const UInt32 kind = nble::GetU32(b + 12);
  const UInt32 rows = nble::GetU32(b + 18);
  const UInt32 columns = nble::GetU32(b + 22);
  const SInt16 floatWidth = GetExtSize(format);
  if ((type != kMatShort && type != kMatExtended) || kind > kMatSymmetric || floatWidth <= 0) {
    return kOMWrongRecordVersion;
  }
  // The packed count below is worked out from the rows alone, which is right only for a square
  // matrix.
  if (kind != kMatFull && rows != columns) return kOMWrongRecordVersion;
  // Worked out in 64 bits, since two 32-bit sizes can multiply past 32 bits: 65536 by 65536 gives
  // 4294967296, one more than the next test lets through.
  const UInt64 count = kind == kMatFull ? UInt64(rows) * columns : UInt64(rows) * (UInt64(rows) + 1) / 2;
  const UInt64 width = type == kMatExtended ? UInt64(floatWidth) : 2;
  // The size must match exactly. A full 3 by 2 matrix of doubles needs 6 * 8 = 48 bytes after the
  // head, so only 90 is accepted; a symmetric 3 by 3 of shorts needs 6 * 2 + 42 = 54.
  if (count > 0xFFFFFFFFu || count * width != UInt64(size) - sizeof b) return kOMWrongRecordVersion;
  // Keeps a stored size larger than the rest of the stream from causing a large allocation.
  if (UInt64(size) - sizeof b > RemainingStreamBytes(stream)) return kOMWrongRecordVersion;
  MatrixHandle m = NewSizedMatrix(type, kind, rows, columns);
  if (m == nullptr) return kOMNoMemory;
  for (UInt64 i = 0; i < count && status == kOMDone; ++i) {
    UInt8 e[12];
    status = DataStreamRead(stream, e, UInt32(width));
    if (status != kOMDone) break;
    // The address is taken from the handle again after each read, so it stays right if the block
    // has moved meanwhile.
    UInt8* at = reinterpret_cast<UInt8*>(*m) + kMatrixHeaderSize;
    if (type == kMatExtended) {
      double x = 0;
      // In memory a float element is a double of 8 bytes whatever the stream used. A double only
      // needs its byte order settled; other formats go through the converter. That is why the
      // stream steps by width but the matrix by 8.
      if (format == kExtFormatDouble) {
        x = nble::GetDouble(e);
      } else {
        ConvertExtendedTypes(format, e, kExtFormatDouble, &x);
      }
      std::memcpy(at + i * 8, &x, 8);
    } else {
      const SInt16 x = nble::GetI16(e);
      std::memcpy(at + i * 2, &x, 2);
    }
  }
  if (status != kOMDone) {
    // A half-filled matrix is not handed on: out stays null on every failure, and the caller has
    // only its record to undo.
    KillMatrix(&m);
    return status;
  }
  *out = m;
  return kOMDone;
}

// The order on the stream is version, variable part, byte size, matrix. MatrixUnflatten reads in
// that same order, so the two must change together.
OMStatus MatrixFlatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  OMStatus status = WriteU32ToStream(stream, kStructVersion);
  if (status == kOMDone) status = InheritWithoutData(m);
  const MatrixHandle matrix = Record(m->data)->data;
  if (status != kOMDone) return status;
  // A size of 0 stands for no matrix, and the reader then leaves the data null. A matrix without
  // elements still writes its head, so the two cases stay apart.
  if (matrix == nullptr) return WriteU32ToStream(stream, 0);
  const MatrixHeader h = *MatHeaderOf(matrix);
  const UInt32 n = MatStoredElementCount(h.storageKind, h.rows, h.columns);
  // Must agree with what WriteMatrix puts out, because ReadMatrix compares it to the byte. A full
  // 3 by 2 matrix of doubles gives 4 + 38 + 6 * 8 = 90.
  const UInt32 size = 4 + kMatrixBlockSize + n * (h.elementType == kMatExtended ? 8 : 2);
  status = WriteU32ToStream(stream, size);
  return status == kOMDone ? WriteMatrix(stream, matrix) : status;
}

OMStatus MatrixUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt32 tag = 0;
  OMStatus status = ReadU32FromStream(a.stream, &tag);
  if (status != kOMDone) return status;
  if (tag != kStructVersion) return kBadTag;
  // Makes InheritUnflatten allocate a new record in each case, so the failure path below frees it.
  a.data = nullptr;
  bool allocated = false;
  status = InheritUnflatten(m, Size(sizeof(VariableRecord)), &allocated);
  UInt32 size = 0;
  if (status == kOMDone) status = ReadU32FromStream(a.stream, &size);
  MatrixHandle matrix = nullptr;
  if (status == kOMDone && size > 0) status = ReadMatrix(a.stream, size, &matrix);
  if (status != kOMDone) {
    // The matrix is still null here, since ReadMatrix hands one out only on success. The record
    // therefore holds nothing that DropRecord would have to treat as a matrix.
    DropRecord(m, allocated);
    return status;
  }
  Record(a.data)->data = matrix;
  return kOMDone;
}

// Reads or writes one cell directly in the matrix block. Both the variable's type and the matrix's
// element type decide what happens: shorts go with shorts and extended with extended, and any
// other pair reads as missing and writes nothing.
OMStatus MatrixValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  bool reading = true;
  ValueArguments(m, &f, &count, &indexes);
  if (indexes == nullptr || f == nullptr) return kVarBadIndexCount;
  const VariableRecord v = *Record(m->data);
  MatrixHandle matrix = v.data;
  if (matrix == nullptr) return kVarNoElement;
  if (count != 2 || v.dimensionCount != 2) return kVarBadIndexCount;
  if (OMStatus access = ValueAccess(m, &f, &count, &indexes, &reading); access != kOMDone) return access;
  // Prepares the variable only if nobody has done so yet, and remembers that. From here to the
  // matching unprepare at the end there is no early return, which keeps the two calls paired; a
  // new exit must keep that.
  const bool prepared = v.prepCount == 0 && PrepVariableForAccess(m->target);
  const MatrixHeader h = *MatHeaderOf(matrix);
  OMStatus status = kOMDone;
  // Rows and columns count from 1. The test for less than 1 comes before the casts, because a
  // negative index would turn into a huge unsigned number.
  if (indexes[0] < 1 || indexes[1] < 1 || UInt32(indexes[0]) > h.rows || UInt32(indexes[1]) > h.columns) {
    status = kVarNoElement;
  } else {
    Ptr at = GetElement(matrix, UInt32(indexes[0]), UInt32(indexes[1]));
    if (reading) {
      // What the finger held is released before its fields are overwritten.
      DisposeFinger(f);
      MimicRecord(v, f);
      // The library may give no address for a cell within the bounds. Such a cell reads as a
      // missing value of text type, and a write to it is passed over.
      if (at == nullptr) {
        f->type = kTextType;
        ReturnMissing(f);
      } else if (v.dataType == kShortType && h.elementType == kMatShort) {
        std::memcpy(f->value, at, 2);
      } else if (v.dataType == kExtendedType && h.elementType == kMatExtended) {
        std::memcpy(f->value, at, 8);
      } else {
        ReturnMissing(f);
      }
    } else if (at != nullptr && f != nullptr && !IsMissing(f)) {
      double x = 0;
      ConvertType(f, &x);
      if (v.dataType == kShortType && h.elementType == kMatShort) {
        // Out-of-range numbers stop at the ends of a short and fractions are cut off: 40000 is
        // stored as 32767 and 2.9 as 2.
        const SInt16 s = SInt16(std::clamp(x, -32768.0, 32767.0));
        std::memcpy(at, &s, 2);
      } else if (v.dataType == kExtendedType && h.elementType == kMatExtended) {
        std::memcpy(at, &x, 8);
      }
    }
  }
  if (prepared) UnprepVariableForAccess(m->target);
  return status;
}

// The inherited method installs the new data first. The bounds are then taken from the matrix
// itself, 1 to rows and 1 to columns, so that the variable's shape follows what it holds. With no
// matrix the bounds stay as the inherited method left them.
OMStatus MatrixReplace(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  MatrixHandle matrix = Record(m->data)->data;
  if (matrix == nullptr) return kOMDone;
  VariableRecord* v = Record(m->data);
  const SInt32 upper[2] = {SInt32(MatHeaderOf(matrix)->rows), SInt32(MatHeaderOf(matrix)->columns)};
  const SInt32 lower[2] = {1, 1};
  SetBounds(v, 2, upper, lower);
  return kOMDone;
}

/* ---- TMultiVariable ---- */

struct MultiRecord {
  // Must stay first: the inherited methods and Record() treat the same block as a plain
  // VariableRecord. Its data handle holds the parts' object IDs.
  VariableRecord variable;
  // With 0 the second index picks the part and the first the row; with 1 it is the other way
  // round. Any other value can be stored, but then no cell has an address.
  UInt32 orientation;
};

MultiRecord* Multi(Handle h) { return reinterpret_cast<MultiRecord*>(*h); }

// The count is not stored anywhere; it follows from the handle's size at 4 bytes an ID, so a
// 12-byte list has three parts.
SInt32 PartCount(Handle h) {
  Handle parts = Multi(h)->variable.data;
  return parts == nullptr ? 0 : SInt32(GetHandleSize(parts) / 4);
}

// Parts are numbered from 1. Nothing is checked here, so k must lie within 1 to PartCount, which
// also rules out a null list.
ObjectID Part(Handle h, SInt32 k) { return reinterpret_cast<const ObjectID*>(*Multi(h)->variable.data)[k - 1]; }

// Disposes the part objects but leaves the list handle, now full of zeros, in the record.
// PartCount therefore still gives the old number afterwards.
void DisposeParts(Handle h) {
  for (SInt32 k = PartCount(h); k >= 1; --k) {
    ObjectID part = Part(h, k);
    // The slot is cleared before its object goes, so that code running during the disposal does
    // not find the ID of a dying part in the list.
    reinterpret_cast<ObjectID*>(*Multi(h)->variable.data)[k - 1] = 0;
    if (part != 0 && OMObjectIsReallyHere(part)) OMDisposeObject(&part);
  }
}

OMStatus MultiCreate(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  bool allocated = false;
  if (a.data == nullptr) {
    // This message initializes a record that already exists, so without one there is nothing to
    // do. The create message may allocate its own.
    if (m->code == kOMInitializeData) return kOMNotHandled;
    a.data = NiceNewHandleClear(Size(sizeof(MultiRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  const auto* info = reinterpret_cast<const MultiCreateInfo*>(a.initArg);
  // Set before the inherited call, so the record is complete when that runs. Without create
  // information the parts lie along the second dimension.
  Multi(a.data)->orientation = info == nullptr ? 0 : info->orientation;
  Handle h = a.data;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) {
    // Only a record allocated here is freed again, and the message then goes back without one. A
    // record the caller brought stays with the caller.
    if (allocated) DisposeHandle(h);
    a.data = allocated ? nullptr : a.data;
    return status;
  }
  /* Elements the variable may have made for its shape are not parts. */
  if (Multi(h)->variable.data != nullptr) {
    DisposeHandle(Multi(h)->variable.data);
    Multi(h)->variable.data = nullptr;
  }
  return kOMDone;
}

/* The part and its row for the indexes; 0 when they name none. */
OMStatus MultiAddress(OMMessage* m, SInt16 count, const SInt32* indexes, ObjectID* part, UInt32* row) {
  const MultiRecord r = *Multi(m->data);
  if (r.variable.data == nullptr) return kVarNoElement;
  if (count != 2 || r.variable.dimensionCount != 2) return kVarBadIndexCount;
  // This compares the indexes with the variable's bounds, which can be set apart from the list. A
  // cell within them can still lie past the last part, hence the second test against PartCount
  // below.
  if (!InBounds(r.variable, indexes)) return kVarNoElement;
  SInt32 k;
  if (r.orientation == 0) {
    // The index is itself the part's number. For indexes 5 and 2, orientation 0 gives row 5 of
    // part 2, while orientation 1 gives row 2 of part 5.
    k = indexes[1];
    *row = UInt32(indexes[0]);
  } else if (r.orientation == 1) {
    k = indexes[0];
    *row = UInt32(indexes[1]);
  } else {
    return kVarNoElement;
  }
  if (k < 1 || k > PartCount(m->data)) return kVarNoElement;
  *part = Part(m->data, k);
  return kOMDone;
}

// Holds no values itself: it works out part and row and passes the read or write on to that part.
OMStatus MultiValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  bool reading = true;
  if (OMStatus access = ValueAccess(m, &f, &count, &indexes, &reading); access != kOMDone) return access;
  ObjectID part = 0;
  UInt32 row = 0;
  OMStatus status = MultiAddress(m, count, indexes, &part, &row);
  // A read reports why no cell was found, whereas a write answers kVarBadIndexCount for every such
  // failure.
  if (status != kOMDone) return reading ? status : OMStatus(kVarBadIndexCount);
  if (!reading) return SetValue(f, part, row);
  const bool prepared = PrepVariableForAccess(part);
  // A part that can't give the value makes the cell missing instead of failing the read, so the
  // status is still kOMDone. The finger is emptied before it is set up again.
  if (GetValue(f, part, row, 0, nullptr) != noErr) {
    DisposeFinger(f);
    f->type = kTextType;
    ReturnMissing(f);
  }
  if (prepared) UnprepVariableForAccess(part);
  return kOMDone;
}

OMStatus MultiReplace(OMMessage* m) {
  // Asked before anything is touched, so that a refusal leaves the variable as it was.
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  if (Multi(m->data)->orientation > 1) return kOMNotHandled;
  const VariableDataMessage& a = OMArgs<VariableDataMessage>(m);
  Handle copy = nullptr;
  // The copy is made before the old parts are disposed, so running out of memory costs nothing.
  // Only the list is copied: the objects it names become this variable's parts, and DisposeParts
  // will dispose them later.
  if (a.data != nullptr && NiceHandToHand(a.data, &copy) != noErr) return kOMNotHandled;
  DisposeParts(m->data);
  if (Multi(m->data)->variable.data != nullptr) DisposeHandle(Multi(m->data)->variable.data);
  Multi(m->data)->variable.data = copy;
  return kOMDone;
}

// True when at least one part has data and no dimension is empty. With bounds 1 to 0 in either
// direction the answer is 0, whatever the parts hold.
OMStatus MultiHasData(OMMessage* m) {
  const VariableRecord v = Multi(m->data)->variable;
  bool any = false;
  for (SInt32 k = 1; k <= PartCount(m->data) && !any; ++k) any = DoesVariableHaveData(Part(m->data, k));
  for (SInt16 d = 0; d < v.dimensionCount; ++d) any = any && v.upper[d] >= v.lower[d];
  OMArgs<VariableWordMessage>(m).word = any ? 1 : 0;
  return kOMDone;
}

OMStatus MultiFlatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  OMStatus status = InheritWithoutData(m);
  if (status != kOMDone) return status;
  const SInt32 n = PartCount(m->data);
  // A 28-byte head: version, orientation and the list's length in bytes (12 for three parts), with
  // zeros after that. With no parts the object index is left out altogether, and the reader skips
  // it likewise for a length of 0.
  UInt8 b[28] = {};
  nble::PutU32(b, kStructVersion);
  nble::PutU32(b + 4, Multi(m->data)->orientation);
  nble::PutU32(b + 8, UInt32(n) * 4);
  status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone && n > 0) status = WriteOutObjectIndex(m->target, UInt32(n), Multi(m->data)->variable.data, stream);
  return status;
}

OMStatus MultiUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  bool allocated = false;
  OMStatus status = InheritUnflatten(m, Size(sizeof(MultiRecord)), &allocated);
  UInt8 b[28];
  if (status == kOMDone) status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kStructVersion) status = kBadTag;
  const UInt32 bytes = status == kOMDone ? nble::GetU32(b + 8) : 0;
  // The length must be whole 4-byte IDs and no more than the stream still has, which limits what
  // ReadInObjectIndex is asked to make.
  if (status == kOMDone && (bytes % 4 != 0 || bytes > RemainingStreamBytes(a.stream))) status = kOMWrongRecordVersion;
  Handle parts = nullptr;
  if (status == kOMDone && bytes > 0) status = ReadInObjectIndex(bytes / 4, &parts, a.stream);
  if (status != kOMDone) {
    DropRecord(m, allocated);
    return status;
  }
  // The extra fields are filled only once everything has been read, so DropRecord never meets a
  // part list. The IDs are still the stored ones; the kOMResolveStoredIds case in TMultiVariable
  // replaces them.
  Multi(a.data)->orientation = nble::GetU32(b + 4);
  Multi(a.data)->variable.data = parts;
  return kOMDone;
}

/* ---- TRecordVariable ---- */

struct RecordField {
  UInt32 type;
  // Bytes from the start of the record's data. SetFields works it out from the widths of the
  // fields before this one.
  UInt32 offset;
};

// The variable part comes first for the inherited methods' sake. Its data handle holds the bytes
// of a single record, laid out as the field table says; that table is a second handle, which this
// class has to free itself.
struct RecordRecord {
  VariableRecord variable;
  // Which index numbers the fields, 1 or 2. RecordAddress uses it less 1 as an array position, so
  // no other value may get in here.
  SInt16 fieldDimension;
  SInt16 fieldCount;
  Handle fields; /* fieldCount x RecordField */
};

RecordRecord* Rec(Handle h) { return reinterpret_cast<RecordRecord*>(*h); }

// Widths in memory, where an extended value is a double of 8 bytes. A stream may use another width
// for it. 0 marks a type that a record can't hold.
SInt16 FieldWidth(UInt32 type) {
  switch (type) {
    case kShortType: return 2;
    case kLongType:
    case kSingleType: return 4;
    case kExtendedType:
    case kDoubleType: return 8;
    default: return 0;
  }
}

bool FieldTypeAccepted(UInt32 type) { return FieldWidth(type) > 0; }

// Fields are numbered from 1. The entry is returned by value, so it stays good after the table's
// handle moves or is resized.
RecordField Field(Handle h, SInt32 k) { return reinterpret_cast<const RecordField*>(*Rec(h)->fields)[k - 1]; }

// Fields lie end to end without padding. A short, a double and a long take 2 + 8 + 4 = 14 bytes,
// at offsets 0, 2 and 10.
Size RecordBytes(Handle h) {
  Size total = 0;
  for (SInt32 k = 1; k <= Rec(h)->fieldCount; ++k) total += FieldWidth(Field(h, k).type);
  return total;
}

// Makes the bounds fit the field table: three fields along dimension 1 give 3 by 1, along
// dimension 2 they give 1 by 3.
OMStatus SetRecordShape(Handle h) {
  RecordRecord* r = Rec(h);
  SInt32 upper[2] = {1, 1};
  const SInt32 lower[2] = {1, 1};
  /* Only 1 and 2 are ever taken as the field dimension; a record that holds
     neither numbers its fields down the first. */
  upper[r->fieldDimension == 2 ? 1 : 0] = r->fieldCount;
  SetBounds(&r->variable, 2, upper, lower);
  return kOMDone;
}

/* Takes the field dimension (when 1 or 2), the count and the types; the
   offsets follow from the widths. */
OMStatus SetFields(Handle h, UInt16 dimension, SInt16 count, const SInt16* types) {
  // Count and types are all checked before the table is resized, so a refused list leaves the old
  // fields in force.
  if (count < 1) return kOMNotHandled;
  for (SInt16 k = 0; k < count; ++k) {
    if (!FieldTypeAccepted(UInt32(types[k]))) return kOMNotHandled;
  }
  if (NiceNewOrSetHandleSize(&Rec(h)->fields, Size(count) * Size(sizeof(RecordField))) != noErr) return kOMNoMemory;
  // The record is looked up only after the allocation above, since a pointer taken earlier could
  // be out of date by then.
  RecordRecord* r = Rec(h);
  // Any other dimension leaves the present one, so the record must already hold 1 or 2 when this
  // is called.
  if (dimension == 1 || dimension == 2) r->fieldDimension = SInt16(dimension);
  r->fieldCount = count;
  UInt32 offset = 0;
  RecordField* fields = reinterpret_cast<RecordField*>(*r->fields);
  for (SInt16 k = 0; k < count; ++k) {
    fields[k] = {UInt32(types[k]), offset};
    offset += UInt32(FieldWidth(UInt32(types[k])));
  }
  return SetRecordShape(h);
}

OMStatus RecordCreate(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  bool allocated = false;
  if (a.data == nullptr) {
    if (m->code == kOMInitializeData) return kOMNotHandled;
    a.data = NiceNewHandleClear(Size(sizeof(RecordRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  Handle h = a.data;
  // The table exists, with one zeroed entry to match the count of 1, before the inherited method
  // runs. Record methods that it may reach therefore find a table of the right length.
  Rec(h)->fields = NiceNewHandleClear(Size(sizeof(RecordField)));
  if (Rec(h)->fields == nullptr) {
    if (allocated) DisposeHandle(h);
    a.data = allocated ? nullptr : a.data;
    return kOMNoMemory;
  }
  Rec(h)->fieldDimension = 1;
  Rec(h)->fieldCount = 1;
  OMStatus status = OMInheritMessage(m);
  if (status == kOMDone && Rec(h)->variable.data != nullptr) {
    DisposeHandle(Rec(h)->variable.data);
    Rec(h)->variable.data = nullptr;
  }
  const auto* info = reinterpret_cast<const RecordCreateInfo*>(a.initArg);
  if (status == kOMDone && info != nullptr) {
    // The types are 16-bit values in a handle. It must be at least 2 bytes a field long, or
    // SetFields would read past its end.
    if (info->types == nullptr || info->fieldCount < 1 || GetHandleSize(info->types) < Size(info->fieldCount) * 2) {
      status = kOMNotHandled;
    } else {
      status = SetFields(h, info->fieldDimension, info->fieldCount, reinterpret_cast<const SInt16*>(*info->types));
    }
  }
  if (status != kOMDone) {
    // The table is reached through the record, so it has to go before the record does.
    DisposeHandle(Rec(h)->fields);
    Rec(h)->fields = nullptr;
    if (allocated) DisposeHandle(h);
    a.data = allocated ? nullptr : a.data;
  }
  return status;
}

/* The field the indexes name, 1-based; 0 when none. */
OMStatus RecordAddress(Handle h, SInt16 count, const SInt32* indexes, SInt32* field) {
  const RecordRecord& r = *Rec(h);
  if (count != 2 || r.variable.dimensionCount != 2) return kVarBadIndexCount;
  *field = indexes[r.fieldDimension - 1];
  if (*field < 1 || *field > r.fieldCount) return kVarNoElement;
  const RecordField f = Field(h, *field);
  // Changing the fields does not resize the data, so a field can reach past the bytes there are.
  // With 12 bytes of data, a 4-byte field at offset 10 would end at 14 and is refused.
  if (Size(f.offset) + FieldWidth(f.type) > GetHandleSize(r.variable.data)) return kVarNoElement;
  return kOMDone;
}

OMStatus RecordValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  bool reading = true;
  if (OMStatus access = ValueAccess(m, &f, &count, &indexes, &reading); access != kOMDone) return access;
  if (Rec(m->data)->variable.data == nullptr) return kVarNoElement;
  SInt32 k = 0;
  OMStatus status = RecordAddress(m->data, count, indexes, &k);
  if (status != kOMDone) return reading ? status : OMStatus(kVarBadIndexCount);
  const RecordField field = Field(m->data, k);
  UInt8* at = reinterpret_cast<UInt8*>(*Rec(m->data)->variable.data) + field.offset;
  const size_t width = size_t(FieldWidth(field.type));
  if (!reading) {
    // Unlike a matrix cell, a field converts nothing: the value must come in the field's exact
    // type, and then its bytes are copied as they are.
    if (f->type != field.type) return kVarNoElement;
    std::memcpy(at, f->value, width);
    return kOMDone;
  }
  const VariableRecord& v = Rec(m->data)->variable;
  // The finger is rebuilt from the field's own type, with digits and flavor from the variable. The
  // value's bytes are copied into it, so it is marked as owning nothing.
  DisposeFinger(f);
  f->type = field.type;
  f->digits = SInt16(v.digits);
  f->flavor = v.flavor;
  f->owner = 0;
  f->owns = 0;
  std::memcpy(f->value, at, width);
  return kOMDone;
}

OMStatus RecordSetFields(OMMessage* m) {
  const RecordFieldsMessage& a = OMArgs<RecordFieldsMessage>(m);
  // A request with bad arguments is turned down before the change is announced.
  if (a.fieldCount < 1 || a.types == nullptr || GetHandleSize(a.types) < Size(a.fieldCount) * 2) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  return SetFields(m->data, a.fieldDimension, a.fieldCount, reinterpret_cast<const SInt16*>(*a.types));
}

OMStatus RecordGetFields(OMMessage* m) {
  RecordFieldsMessage& a = OMArgs<RecordFieldsMessage>(m);
  const SInt16 n = Rec(m->data)->fieldCount;
  // The types go out in a new handle, as 16-bit values in field order, which is the form
  // RecordSetFields takes. Offsets are left out because they follow from the types.
  a.types = NiceNewHandle(Size(n) * 2);
  if (a.types == nullptr) return kOMNoMemory;
  for (SInt16 k = 0; k < n; ++k) {
    const SInt16 type = SInt16(Field(m->data, k + 1).type);
    std::memcpy(*a.types + Size(k) * 2, &type, 2);
  }
  a.fieldCount = n;
  a.fieldDimension = UInt16(Rec(m->data)->fieldDimension);
  return kOMDone;
}

OMStatus RecordFlatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  OMStatus status = InheritWithoutData(m);
  if (status != kOMDone) return status;
  const RecordRecord r = *Rec(m->data);
  // A 32-byte head: version, field dimension, field count, data size and float format, then zeros.
  // After it come 16 bytes for each field and last the record's bytes. A size of 0 tells the
  // reader that there is no data.
  UInt8 b[32] = {};
  nble::PutU32(b, kStructVersion);
  nble::PutU16(b + 4, UInt16(r.fieldDimension));
  nble::PutU16(b + 6, UInt16(r.fieldCount));
  /* The size is the fields' widths, which is all a reader takes: a data
     handle may have been handed over longer than the fields need. */
  const Size recordBytes = RecordBytes(m->data);
  const Size held = r.variable.data == nullptr ? 0 : GetHandleSize(r.variable.data);
  nble::PutU32(b + 8, r.variable.data == nullptr ? 0 : UInt32(recordBytes));
  nble::PutU32(b + 12, kExtFormatDouble);
  status = DataStreamWrite(stream, b, sizeof b);
  for (SInt32 k = 1; k <= r.fieldCount && status == kOMDone; ++k) {
    UInt8 f[16] = {};
    nble::PutU32(f, Field(m->data, k).type);
    nble::PutU32(f + 4, Field(m->data, k).offset);
    status = DataStreamWrite(stream, f, sizeof f);
  }
  if (status == kOMDone && r.variable.data != nullptr) {
    // With fields of 14 bytes and a handle of 10, ten bytes are copied and four zeros follow. With
    // a handle of 20, only the first 14 are written.
    const Size kept = std::min(held, recordBytes);
    if (kept > 0) status = DataStreamWrite(stream, *Rec(m->data)->variable.data, UInt32(kept));
    /* A handle shorter than the fields reads as zeros past its end. */
    const std::vector<UInt8> zeros(size_t(recordBytes - kept), 0);
    if (status == kOMDone && !zeros.empty()) status = DataStreamWrite(stream, zeros.data(), UInt32(zeros.size()));
  }
  return status;
}

/* Every field's type must be one a record holds, and the stored size must
   be the sum of the stored widths: a record is read only when each field
   lies inside it. 'exte' fields of another floating format are widened to
   doubles one by one. */
OMStatus RecordUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  bool allocated = false;
  OMStatus status = InheritUnflatten(m, Size(sizeof(RecordRecord)), &allocated);
  if (status == kOMDone) {
    // With a null table SetFields allocates a new one, and the clean-up below can tell whether
    // there is one to free.
    Rec(a.data)->fields = nullptr;
    /* What a stored dimension other than 1 or 2 leaves in place. */
    Rec(a.data)->fieldDimension = 1;
  }
  UInt8 b[32];
  if (status == kOMDone) status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kStructVersion) status = kBadTag;
  const SInt16 count = status == kOMDone ? nble::GetI16(b + 6) : 0;
  const UInt32 size = status == kOMDone ? nble::GetU32(b + 8) : 0;
  const ExtFormat format = status == kOMDone ? ExtFormat(nble::GetU32(b + 12)) : kExtFormatDouble;
  const SInt16 floatWidth = GetExtSize(format);
  if (status == kOMDone && (count < 1 || floatWidth <= 0)) status = kOMWrongRecordVersion;
  Handle types = status == kOMDone ? NiceNewHandle(Size(count) * 2) : nullptr;
  if (status == kOMDone && types == nullptr) status = kOMNoMemory;
  UInt64 stored = 0;
  for (SInt16 k = 0; k < count && status == kOMDone; ++k) {
    UInt8 f[16];
    status = DataStreamRead(a.stream, f, sizeof f);
    const UInt32 type = nble::GetU32(f);
    if (status == kOMDone && !FieldTypeAccepted(type)) status = kOMWrongRecordVersion;
    if (status == kOMDone) {
      const SInt16 t = SInt16(type);
      std::memcpy(*types + Size(k) * 2, &t, 2);
      // Sums the widths in the stream, which may differ from those in memory. Should the stream's
      // floats take 10 bytes, a short and an extended field count 12 here, though they fill 10
      // bytes in the record.
      stored += type == kExtendedType ? UInt64(floatWidth) : UInt64(FieldWidth(type));
    }
  }
  if (status == kOMDone) {
    // Offsets are worked out anew from the types and the stored ones are not used, so the fields
    // can't overlap or leave gaps.
    status = SetFields(a.data, nble::GetU16(b + 4), count, reinterpret_cast<const SInt16*>(*types));
  }
  if (types != nullptr) DisposeHandle(types);
  /* Bytes past the fields' widths were written by a version that stored the
     whole data handle; they are passed over. */
  if (status == kOMDone && size != 0 && size < stored) status = kOMWrongRecordVersion;
  Handle bytes = nullptr;
  if (status == kOMDone && size != 0) {
    // Sized by the widths in memory, not by the size in the stream. Only the loop below uses the
    // stream's widths.
    bytes = NiceNewHandleClear(RecordBytes(a.data));
    if (bytes == nullptr) status = kOMNoMemory;
    for (SInt32 k = 1; k <= Rec(a.data)->fieldCount && status == kOMDone; ++k) {
      const RecordField field = Field(a.data, k);
      UInt8 raw[12];
      const UInt32 width = field.type == kExtendedType ? UInt32(floatWidth) : UInt32(FieldWidth(field.type));
      status = DataStreamRead(a.stream, raw, width);
      if (status != kOMDone) break;
      if (field.type == kExtendedType && format != kExtFormatDouble) {
        double x = 0;
        ConvertExtendedTypes(format, raw, kExtFormatDouble, &x);
        std::memcpy(*bytes + field.offset, &x, 8);
      } else {
        std::memcpy(*bytes + field.offset, raw, width);
      }
    }
    // The size was checked to be no less than stored, so the difference can't wrap around. The
    // rest is read and dropped in pieces: 600 spare bytes go as 256, 256 and 88, leaving the
    // stream at the end of this variable.
    for (UInt64 spare = size - stored; spare > 0 && status == kOMDone;) {
      UInt8 skipped[256];
      const UInt32 n = UInt32(std::min<UInt64>(spare, sizeof skipped));
      status = DataStreamRead(a.stream, skipped, n);
      spare -= n;
    }
  }
  if (status != kOMDone) {
    if (bytes != nullptr) DisposeHandle(bytes);
    // DropRecord knows only the variable part, so the field table has to be freed before it. There
    // may be no record at all if the first allocation failed.
    if (a.data != nullptr && Rec(a.data)->fields != nullptr) {
      DisposeHandle(Rec(a.data)->fields);
      Rec(a.data)->fields = nullptr;
    }
    DropRecord(m, allocated);
    return status;
  }
  // Stays null for a stored size of 0: the record then has its fields but no data, and RecordValue
  // answers kVarNoElement.
  Rec(a.data)->variable.data = bytes;
  return kOMDone;
}

/* ---- TRowNumberVariable ---- */

OMStatus RowNumberValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  ValueArguments(m, &f, &count, &indexes);
  // The index count must match the variable's own number of dimensions, since the answer is taken
  // straight from the indexes.
  if (indexes == nullptr || f == nullptr || count != Record(m->data)->dimensionCount) return kVarBadIndexCount;
  DisposeFinger(f);
  f->type = kLongType;
  f->digits = 0;
  f->owner = 0;
  f->flavor = 0;
  f->owns = 0;
  // The first index is the value: asking for row 7 gives 7. No data is read, so the answer needs
  // no storage and does not depend on any.
  std::memcpy(f->value, &indexes[0], 4);
  return kOMDone;
}

}  // namespace
}  // namespace nbdata

using namespace nbdata;

extern "C" OMStatus TContainerVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    // Without a record there is no variable to ask for its data, so the message goes to the
    // inherited method.
    case kOMContainerReference: return m->data == nullptr ? OMInheritMessage(m) : ContainerReference(m);
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TMatrixVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMResolveStoredIds: return kOMDone;
    // Handled ahead of the test for m->data, because unflattening is what makes the record. The
    // multi and record classes do the same for create and unflatten.
    case kOMUnflatten: return MatrixUnflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMDispose: {
      // The matrix is taken out of the record before it is killed, so the inherited dispose finds
      // no data and can't free it a second time as a plain handle.
      MatrixHandle matrix = Record(m->data)->data;
      Record(m->data)->data = nullptr;
      if (matrix != nullptr) KillMatrix(&matrix);
      return OMInheritMessage(m);
    }
    case kOMFlatten: return MatrixFlatten(m);
    case kVarGetValue:
    case kVarGetValueAt:
    case kVarSetValue:
    case kVarSetValueAt: return MatrixValue(m);
    case kVarReplaceData: return MatrixReplace(m);
    case kVarHasData: {
      MatrixHandle matrix = Record(m->data)->data;
      OMArgs<VariableWordMessage>(m).word =
          matrix != nullptr && MatHeaderOf(matrix)->rows > 0 && MatHeaderOf(matrix)->columns > 0 ? 1 : 0;
      return kOMDone;
    }
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kVarSetShape:
    case kVarSetShapeByAddress: return SetBoundsOnly(m, 0, kVarBadIndexCount);
    case kVarValueFromText: return kOMNotHandled;
    case kMultiGetOrientation:
    case kMultiSetOrientation:
    case kRecordSetFields:
    case kRecordGetFields: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TMultiVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return MultiCreate(m);
    case kOMUnflatten: return MultiUnflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    // The variable disposes its parts along with itself. A second record with the same list would
    // lead to the same objects being disposed twice.
    case kOMClone: return kOMNotHandled;
    case kOMDispose:
      // The parts go first, while the list that names them still exists.
      DisposeParts(m->data);
      return OMInheritMessage(m);
    case kOMFlatten: return MultiFlatten(m);
    case kOMResolveStoredIds: {
      // The variable's own IDs are resolved first. Then each part's ID from the stream is replaced
      // in place by the one it resolves to; after a failure the list is left alone.
      OMStatus status = OMInheritMessage(m);
      for (SInt32 k = 1; status == kOMDone && k <= PartCount(m->data); ++k) {
        const ObjectID resolved = SimpleResolution(Part(m->data, k));
        reinterpret_cast<ObjectID*>(*Multi(m->data)->variable.data)[k - 1] = resolved;
      }
      return status;
    }
    case kVarGetValue:
    case kVarGetValueAt:
    case kVarSetValue:
    case kVarSetValueAt: return MultiValue(m);
    case kVarReplaceData: return MultiReplace(m);
    case kVarHasData: return MultiHasData(m);
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kVarValueFromText: return kOMNotHandled;
    case kVarSetShape:
    case kVarSetShapeByAddress: return SetBoundsOnly(m, 0, kVarBadIndexCount);
    case kMultiGetOrientation: OMArgs<VariableWordMessage>(m).word = Multi(m->data)->orientation; return kOMDone;
    case kMultiSetOrientation: {
      OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
      // Stored without a check. MultiAddress and MultiReplace refuse values other than 0 and 1
      // when they come to use it.
      if (status == kOMDone) Multi(m->data)->orientation = OMArgs<VariableWordMessage>(m).word;
      return status;
    }
    case kRecordSetFields:
    case kRecordGetFields: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TRecordVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMResolveStoredIds: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return RecordCreate(m);
    case kOMUnflatten: return RecordUnflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMClone: return kOMNotHandled;
    case kOMDispose:
      // The inherited dispose has no knowledge of the field table, so it is freed here while the
      // record can still be reached.
      if (Rec(m->data)->fields != nullptr) DisposeHandle(Rec(m->data)->fields);
      Rec(m->data)->fields = nullptr;
      return OMInheritMessage(m);
    case kOMFlatten: return RecordFlatten(m);
    case kVarGetValue:
    case kVarGetValueAt:
    case kVarSetValue:
    case kVarSetValueAt: return RecordValue(m);
    case kVarReplaceData: {
      OMStatus status = OMInheritMessage(m);
      // New data does not change the fields, so the bounds are set from the table again, over
      // whatever the inherited method made of them. When the data was removed they are left alone.
      if (status == kOMDone && Rec(m->data)->variable.data != nullptr) status = SetRecordShape(m->data);
      return status;
    }
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kVarValueFromText: return kOMNotHandled;
    case kVarSetShape:
    case kVarSetShapeByAddress: return SetBoundsOnly(m, 0, kVarBadIndexCount);
    case kMultiGetOrientation:
    case kMultiSetOrientation: return kOMNotHandled;
    case kRecordSetFields: return RecordSetFields(m);
    case kRecordGetFields: return RecordGetFields(m);
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TRowNumberVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      OMStatus status = OMInheritMessage(m);
      Handle h = OMArgs<OMCreateMessage>(m).data;
      // The type is fixed once the inherited create has made the record. It matches what
      // RowNumberValue puts in the finger, and the kVarSetAttributes case below keeps it from
      // being changed.
      if (status == kOMDone && h != nullptr) Record(h)->dataType = kLongType;
      return status;
    }
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kVarSetShape:
    case kVarSetShapeByAddress: return SetBoundsOnly(m, 1, kVarBadIndexCount);
    case kVarGetValue:
    case kVarGetValueAt: return RowNumberValue(m);
    // Values follow from the row alone, so each way of storing one is turned down.
    case kVarSetValue:
    case kVarReplaceData:
    case kVarSetValueAt:
    case kVarValueFromText: return kOMNotHandled;
    case kVarValueAsText: return ValueAsTextBySelf(m, 0);
    case kVarSetAttributes:
      return OMArgs<VariableAttributesMessage>(m).attributes.dataType == kLongType ? OMInheritMessage(m)
                                                                                   : kOMUsageError;
    // Row numbers stay where they are when rows move, since each row answers with its position.
    // There is nothing to rearrange, and only the change is announced.
    case kColReorderRows: return OMImChanging(m->target, kChangeOtherEdit);
    default: return OMInheritMessage(m);
  }
}
