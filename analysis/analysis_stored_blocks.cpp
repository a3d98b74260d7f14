/*
** The stored forms plug-ins keep their computed values in: F-test
** records, matrices, N-dimensional cell arrays and subset information, with the stream
** helpers every analysis block reader shares.
**
** Fields are little-endian, written one by one; floating values are
** written as format 2 (8-byte doubles) and read in any format the stream
** layer converts. A reader trusts nothing it read: every count is checked
** against the bytes the stream still holds before anything is allocated
** for it, and every index that later code follows (a stride into the raw
** cell block, a cell map entry) is checked against the counts it indexes,
** so a damaged block is refused instead of being walked out of bounds.
** What a failed read made is disposed; the caller's out values stay empty.
*/
#include <cstring>
#include <vector>

#include "analysis/analysis_stored.h"
#include "analysis_support.h"
#include "data_types.h"
#include "stored_finger.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace nbstored {

// Gives -1 when either stream query fails, so a caller can tell "unknown" from "nothing left". A
// position beyond the length counts as 0 bytes rather than as a negative number.
SInt64 BytesLeft(ObjectID stream) {
  SInt32 at = 0;
  SInt32 length = 0;
  if (ReturnStreamPosition(stream, &at) != kOMDone || ReturnStreamLength(stream, &length) != kOMDone) return -1;
  return length >= at ? SInt64(length) - at : 0;
}

OMStatus NeedBytes(ObjectID stream, UInt64 bytes) { return StreamCheckBytesLeft(stream, bytes); }

// An empty vector succeeds without touching the stream, so callers need not test for it.
OMStatus WriteBytes(ObjectID stream, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return kOMDone;
  return DataStreamWrite(stream, bytes.data(), UInt32(bytes.size()));
}

// The buffer is resized and zeroed before the read, so whatever it held is gone even when the read
// fails. The block readers reuse one buffer and must therefore take every field they need out of
// it before the next call.
OMStatus ReadBlock(ObjectID stream, std::vector<uint8_t>* bytes, UInt32 n) {
  bytes->assign(n, 0);
  if (n == 0) return kOMDone;
  return DataStreamRead(stream, bytes->data(), n);
}

// Object 0 is stored as 0 without asking the stream layer.
UInt32 StoredId(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0) FlattenObjectId(stream, writer, object, &stored);
  return stored;
}

// Needs four readable bytes at `at`. The identifier is decoded into a local first, because the
// stream layer takes it by address.
ObjectID MappedId(ObjectID stream, const uint8_t* at) {
  UInt32 stored = nble::GetU32(at);
  return UnflattenObjectId(stream, &stored);
}

}  // namespace nbstored

namespace {

using nbstored::NeedBytes;
using nbstored::ReadBlock;
using nbstored::WriteBytes;

/* Matrix header: version, element type, storage kind, element width,
   rows, columns, 16 reserved bytes. */
constexpr UInt32 kMatrixHeaderBytes = 38;
/* N-dimensional array header: version, dimensions, inner cells, two
   counters, rows used, rows skipped, cells with margins, 12 reserved. */
constexpr UInt32 kNDimHeaderBytes = 42;
/* Subset header: version, ready, reserved, split variables, cells,
   non-empty cells, three map flags, 17 reserved; then 20 bytes a variable. */
constexpr UInt32 kSubsetHeaderBytes = 36;
// Stored id 4, access index 2, level count 2, stride 4, reserved 8. This is the size in the
// stream, not sizeof(SubsetEntry), which sizes the block in memory.
constexpr UInt32 kSubsetEntryBytes = 20;

void AppendZeros(std::vector<uint8_t>* out, size_t n) { out->insert(out->end(), n, 0); }

// Accepts a nil handle and clears the caller's copy, so the cleanup paths can call it for handles
// that were never made.
void DisposeH(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

/* A zeroed handle of n bytes, or nil; n beyond what a handle can hold is
   a refusal of memory, not a wrapped size. */
Handle NewBlock(UInt64 n) {
  if (n > UInt64(INT32_MAX)) return nullptr;
  return NewHandleClear(Size(n));
}

// Reads `count` 32-bit integers into a new handle that the caller owns. The count must not be
// negative, since it is widened to unsigned at once. On failure *table is nil, which lets callers
// store the result in their structure before they look at the status.
OMStatus ReadI32Table(ObjectID stream, SInt32 count, Handle* table) {
  *table = nullptr;
  OMStatus status = NeedBytes(stream, UInt64(count) * 4);
  if (status != kOMDone) return status;
  std::vector<uint8_t> bytes;
  // The bytes are read before the handle is made, so a failed read has nothing to dispose.
  if ((status = ReadBlock(stream, &bytes, UInt32(count) * 4)) != kOMDone) return status;
  Handle h = NewBlock(UInt64(count) * 4);
  if (h == nullptr && count > 0) return memFullErr;
  // An empty table still gets a real handle of size 0: nil for a count of 0 is not taken as lack
  // of memory, and the caller can dereference the result.
  if (h == nullptr) h = NewHandle(0);
  if (h == nullptr) return memFullErr;
  auto* out = reinterpret_cast<SInt32*>(*h);
  for (SInt32 i = 0; i < count; ++i) out[i] = nble::GetI32(bytes.data() + size_t(i) * 4);
  *table = h;
  return kOMDone;
}

// The caller must have checked that the table holds `count` entries; FlattenSubsetInfo does so
// when it sets its three map flags.
void AppendI32Table(std::vector<uint8_t>* out, Handle table, SInt32 count) {
  const auto* in = reinterpret_cast<const SInt32*>(*table);
  for (SInt32 i = 0; i < count; ++i) nble::AppendI32(out, in[i]);
}

/* Every entry of a map lies in [low, high]. */
bool MapWithin(Handle table, SInt32 count, SInt32 low, SInt32 high) {
  // The bounds are inclusive, and an empty table passes.
  const auto* in = reinterpret_cast<const SInt32*>(*table);
  for (SInt32 i = 0; i < count; ++i) {
    if (in[i] < low || in[i] > high) return false;
  }
  return true;
}

// Both helpers return pointers into relocatable blocks. Fetch them again after a call that may
// move memory instead of keeping them; the loops below do this for each entry.
SubsetInfo* InfoOf(SubsetInfoHandle h) { return reinterpret_cast<SubsetInfo*>(*h); }
SubsetEntry* EntriesOf(SubsetInfo* s) { return reinterpret_cast<SubsetEntry*>(*s->entries); }

/* Level counts and byte strides of an N-dimensional array agree with its
   raw cell block: every index 0..levels of every dimension lands on a
   whole cell inside the block. */
bool NDimShapeSound(const NDimArray& a, SInt16 cellSize) {
  // Both handles must be non-nil even for zero dimensions, as they are dereferenced below. With no
  // dimensions the offset stays 0, and the array needs room for one cell.
  if (a.dimensionCount < 0 || a.totalCells < 0 || cellSize < 1) return false;
  const auto* levels = reinterpret_cast<const SInt16*>(*a.levelCounts);
  const auto* strides = reinterpret_cast<const SInt32*>(*a.strides);
  UInt64 lastOffset = 0;
  for (SInt16 d = 0; d < a.dimensionCount; ++d) {
    if (levels[d] < 0 || strides[d] < 0 || strides[d] % cellSize != 0) return false;
    // Levels run from 0 to levels[d] inclusive, so the farthest cell lies at the sum of stride x
    // level count. Level counts 2 and 3 with 8-byte cells and strides 8 and 24 give 16 + 72 = 88;
    // adding the cell itself makes 96 bytes, exactly the 3 x 4 = 12 cells of such an array.
    lastOffset += UInt64(strides[d]) * UInt64(levels[d]);
  }
  return lastOffset + UInt64(cellSize) <= UInt64(a.totalCells) * UInt64(cellSize);
}

}  // namespace

extern "C" {

/* ---- F-test records ---- */

OMStatus FlattenFRecord(ObjectID stream, const FRecord* record, UInt8 withFormat) {
  // With the format word the record takes 44 bytes and is read by UnflattenFRecord. Without it the
  // record takes 40 bytes, and the reader must pass kExtFormatDouble to UnflattenFRecordGivenType
  // itself.
  if (record == nullptr) return nilHandleErr;
  std::vector<uint8_t> out;
  if (withFormat) nble::AppendU32(&out, UInt32(kExtFormatDouble));
  nble::AppendU32(&out, record->state);
  nble::AppendI32(&out, record->degreesOfFreedom);
  // The order of the four values is part of the stored form; the reader assigns them by position.
  for (double x : {record->sumOfSquares, record->meanSquare, record->f, record->pValue}) {
    out.resize(out.size() + 8);
    nble::PutDouble(out.data() + out.size() - 8, x);
  }
  return WriteBytes(stream, out);
}

OMStatus UnflattenFRecordGivenType(ObjectID stream, FRecord* record, SInt32 format) {
  if (record == nullptr) return nilHandleErr;
  // A format without a known size is refused before a byte is consumed.
  if (GetExtSize(format) == 0) return kOMNotHandled;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, 8);
  // The state, the degrees of freedom and the values are held in locals until both reads have
  // succeeded, so a failed read leaves the caller's record as it was.
  double values[4] = {0, 0, 0, 0};
  if (status == kOMDone) status = UnflattenExtendedsGivenType(stream, 4, values, format);
  if (status != kOMDone) return status;
  record->state = nble::GetU32(b.data());
  record->degreesOfFreedom = nble::GetI32(b.data() + 4);
  record->sumOfSquares = values[0];
  record->meanSquare = values[1];
  record->f = values[2];
  record->pValue = values[3];
  return kOMDone;
}

OMStatus UnflattenFRecord(ObjectID stream, FRecord* record) {
  UInt32 format = 0;
  // Takes the leading format word that FlattenFRecord writes when withFormat is set. On a record
  // stored without it, this would consume the state field as the format.
  OMStatus status = ReadU32FromStream(stream, &format);
  if (status != kOMDone) return status;
  return UnflattenFRecordGivenType(stream, record, SInt32(format));
}

/* ---- Matrices ---- */

OMStatus FlattenMatrix(ObjectID stream, MatrixHandle matrix, UInt8 withFormat) {
  if (matrix == nullptr || *matrix == nullptr) return nilHandleErr;
  const MatrixHeader h = *MatHeaderOf(matrix);
  // The count follows the storage kind, not just rows x columns, and the handle must really hold
  // that many elements before the loop below reads them.
  const UInt64 count = MatStoredElementCount(h.storageKind, h.rows, h.columns);
  // Elements are 8-byte doubles for kMatExtended and 16-bit integers for the other types. The
  // element loop makes the same choice, so a new type needs both places changed, and the reader as
  // well.
  const UInt64 width = h.elementType == kMatExtended ? 8 : 2;
  if (UInt64(GetHandleSize(matrix)) < UInt64(kMatrixHeaderSize) + width * count) return paramErr;
  std::vector<uint8_t> out;
  if (withFormat) nble::AppendU32(&out, UInt32(kExtFormatDouble));
  nble::AppendU32(&out, kMatrixBlockVersion);
  nble::AppendU32(&out, h.elementType);
  nble::AppendU32(&out, h.storageKind);
  nble::AppendI16(&out, h.elementWidth);
  nble::AppendU32(&out, h.rows);
  nble::AppendU32(&out, h.columns);
  AppendZeros(&out, 16);
  const char* elements = *matrix + kMatrixHeaderSize;
  for (UInt64 i = 0; i < count; ++i) {
    if (h.elementType == kMatExtended) {
      double x;
      // Copied with memcpy, so the element address need not be aligned for its type.
      std::memcpy(&x, elements + i * 8, 8);
      out.resize(out.size() + 8);
      nble::PutDouble(out.data() + out.size() - 8, x);
    } else {
      SInt16 v;
      std::memcpy(&v, elements + i * 2, 2);
      nble::AppendI16(&out, v);
    }
  }
  return WriteBytes(stream, out);
}

OMStatus UnflattenMatrixGivenType(ObjectID stream, MatrixHandle* matrix, SInt32 format) {
  if (matrix == nullptr) return nilHandleErr;
  *matrix = nullptr;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, kMatrixHeaderBytes);
  if (status != kOMDone) return status;
  if (nble::GetU32(b.data()) != kMatrixBlockVersion) return kAnalysisBadVersion;
  const UInt32 type = nble::GetU32(b.data() + 4);
  const UInt32 kind = nble::GetU32(b.data() + 8);
  // The element width at offset 12 is skipped; the width is set from the element type once the
  // matrix exists.
  const UInt32 rows = nble::GetU32(b.data() + 14);
  const UInt32 columns = nble::GetU32(b.data() + 18);
  const bool extended = type == kMatExtended;
  // This is the width in the stream, which depends on the format the values were written in. In
  // memory an extended element takes 8 bytes whatever the format.
  const UInt64 storedWidth = extended ? UInt64(GetExtSize(format)) : 2;
  if (storedWidth == 0) return kOMNotHandled;
  /* The library takes any non-full kind for a triangle; a kind it does not
     know is its bad-storage error. */
  if (kind > kMatSymmetric || (kind != kMatFull && rows != columns)) return kOMNotHandled;
  // A matrix that is not full is square and keeps one triangle with its diagonal: a 3 x 3 one
  // stores 3 x 4 / 2 = 6 elements, not 9.
  const UInt64 count = kind == kMatFull ? UInt64(rows) * columns : UInt64(rows) * (UInt64(rows) + 1) / 2;
  // Tested before NewSizedMatrix, so a damaged row or column count is refused before a matrix of
  // that size is requested.
  if ((status = NeedBytes(stream, count * storedWidth)) != kOMDone) return status;
  MatrixHandle m = NewSizedMatrix(type, kind, rows, columns);
  // Only a real lack of memory is reported as such; another refusal by the matrix library becomes
  // kOMNotHandled.
  if (m == nullptr) return MatError() == kMatNoMemory ? OMStatus(memFullErr) : kOMNotHandled;
  if (GetLength(type) > 0) MatHeaderOf(m)->elementWidth = GetLength(type);
  if (extended) {
    std::vector<double> values(size_t(count), 0.0);
    // The stream layer converts the values to doubles in a separate buffer. *m is dereferenced
    // only after the read, so it does not matter if the block moved during it.
    status = UnflattenExtendedsGivenType(stream, UInt32(count), values.data(), format);
    if (status == kOMDone && count > 0) std::memcpy(*m + kMatrixHeaderSize, values.data(), size_t(count) * 8);
  } else {
    std::vector<uint8_t> bytes;
    status = ReadBlock(stream, &bytes, UInt32(count * 2));
    for (UInt64 i = 0; status == kOMDone && i < count; ++i) {
      SInt16 v = nble::GetI16(bytes.data() + i * 2);
      std::memcpy(*m + kMatrixHeaderSize + i * 2, &v, 2);
    }
  }
  // The matrix is handed to the caller only when it is filled completely.
  if (status != kOMDone) {
    KillMatrix(&m);
    return status;
  }
  *matrix = m;
  return kOMDone;
}

OMStatus UnflattenMatrix(ObjectID stream, MatrixHandle* matrix) {
  // Cleared here too, because a failed read of the format word returns before
  // UnflattenMatrixGivenType can do it.
  if (matrix != nullptr) *matrix = nullptr;
  UInt32 format = 0;
  OMStatus status = ReadU32FromStream(stream, &format);
  if (status != kOMDone) return status;
  return UnflattenMatrixGivenType(stream, matrix, SInt32(format));
}

/* ---- N-dimensional cell arrays ---- */

OMStatus FlattenNDimArray(ObjectID stream, NDimArray* array, NDimCellWriter writer) {
  if (array == nullptr) return nilHandleErr;
  const SInt16 k = array->dimensionCount;
  // An array without dimensions may come without its two tables; otherwise each table must hold k
  // entries, of 2 bytes for level counts and 4 for strides.
  if (k < 0 || (k > 0 && (array->levelCounts == nullptr || array->strides == nullptr))) return paramErr;
  if (k > 0 && (GetHandleSize(array->levelCounts) < Size(k) * 2 || GetHandleSize(array->strides) < Size(k) * 4))
    return paramErr;
  std::vector<uint8_t> out;
  nble::AppendU32(&out, kNDimArrayBlockVersion);
  nble::AppendI16(&out, k);
  nble::AppendI32(&out, array->innerCells);
  nble::AppendI32(&out, array->emptyCells);
  nble::AppendI32(&out, array->rowTotal);
  nble::AppendI32(&out, array->rowsUsed);
  nble::AppendI32(&out, array->rowsSkipped);
  nble::AppendI32(&out, array->totalCells);
  AppendZeros(&out, 12);
  // All level counts come first, then all strides. The reader finds the strides at offset 2k and
  // the block size at 6k.
  for (SInt16 d = 0; d < k; ++d) nble::AppendI16(&out, reinterpret_cast<const SInt16*>(*array->levelCounts)[d]);
  for (SInt16 d = 0; d < k; ++d) nble::AppendI32(&out, reinterpret_cast<const SInt32*>(*array->strides)[d]);
  // This is the size of the cells in memory, even when a writer callback stores them in another
  // length. The reader compares it with totalCells x cellSize and does not use it to skip over the
  // cells.
  const UInt32 blockSize = array->cells == nullptr ? 0 : UInt32(GetHandleSize(array->cells));
  nble::AppendU32(&out, blockSize);
  if (blockSize == 0) return WriteBytes(stream, out);
  // Without a writer the cells go out as raw memory, byte for byte, and must be read back without
  // a reader callback. This suits only cells that hold no handles or object references.
  if (writer == nullptr) {
    const size_t at = out.size();
    out.resize(at + blockSize);
    std::memcpy(out.data() + at, *array->cells, blockSize);
    return WriteBytes(stream, out);
  }
  // The header and tables must be in the stream before the first callback, since each callback
  // writes straight to it.
  OMStatus status = WriteBytes(stream, out);
  const SInt64 cells = array->cellSize > 0 ? SInt64(blockSize) / array->cellSize : 0;
  // The callback gets an address inside the block, so the block is locked for the loop. The
  // earlier state is then restored rather than simply unlocking, as the caller may have locked it
  // already.
  const SInt8 state = HGetState(array->cells);
  HLock(array->cells);
  for (SInt64 i = 0; i < cells && status == kOMDone; ++i) status = writer(array, *array->cells + i * array->cellSize, stream);
  HSetState(array->cells, state);
  return status;
}

OMStatus UnflattenNDimArray(ObjectID stream, NDimArray* array, SInt16 cellSize, NDimCellReader reader) {
  if (array == nullptr) return nilHandleErr;
  // The caller's array is reset at once and the work is done in a local one, so the caller sees
  // either an initialized array or a complete one.
  InitNDimArray(array);
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, kNDimHeaderBytes);
  if (status != kOMDone) return status;
  const UInt32 version = nble::GetU32(b.data());
  if (version != kNDimArrayBlockVersion && version != kNDimArrayBlockOldVersion) return kAnalysisBadVersion;
  NDimArray a;
  InitNDimArray(&a);
  a.dimensionCount = nble::GetI16(b.data() + 4);
  a.innerCells = nble::GetI32(b.data() + 6);
  a.emptyCells = nble::GetI32(b.data() + 10);
  a.rowTotal = nble::GetI32(b.data() + 14);
  a.rowsUsed = nble::GetI32(b.data() + 18);
  a.rowsSkipped = nble::GetI32(b.data() + 22);
  a.totalCells = nble::GetI32(b.data() + 26);
  // The cell size is not stored. The caller must pass the size the array was written with, or the
  // block size check below fails.
  a.cellSize = cellSize;
  const SInt16 k = a.dimensionCount;
  if (k < 0 || cellSize < 1) return kAnalysisBadVersion;
  // Six bytes a dimension, 2 for its level count and 4 for its stride, plus the 4-byte block size.
  if ((status = NeedBytes(stream, UInt64(k) * 6 + 4)) != kOMDone) return status;
  // One spare element in each request keeps it above zero bytes when there are no dimensions. The
  // handles are trimmed to their true size after the read.
  a.levelCounts = NewBlock(UInt64(k) * 2 + 2);
  a.strides = NewBlock(UInt64(k) * 4 + 4);
  if (a.levelCounts == nullptr || a.strides == nullptr) status = memFullErr;
  if (status == kOMDone) status = ReadBlock(stream, &b, UInt32(k) * 6 + 4);
  if (status == kOMDone) {
    SetHandleSize(a.levelCounts, Size(k) * 2);
    SetHandleSize(a.strides, Size(k) * 4);
    auto* levels = reinterpret_cast<SInt16*>(*a.levelCounts);
    auto* strides = reinterpret_cast<SInt32*>(*a.strides);
    UInt64 withMargins = 1;
    for (SInt16 d = 0; d < k; ++d) {
      levels[d] = nble::GetI16(b.data() + size_t(d) * 2);
      strides[d] = nble::GetI32(b.data() + size_t(k) * 2 + size_t(d) * 4);
      // Each dimension contributes its levels plus one margin: level counts 2 and 3 give 3 x 4 =
      // 12 cells. Multiplying stops once the product passes INT32_MAX, so it cannot wrap in 64
      // bits and still shows as too large in the test below.
      if (levels[d] < 0 || strides[d] < 0) status = kAnalysisBadVersion;
      else if (withMargins <= UInt64(INT32_MAX)) withMargins *= UInt64(levels[d]) + 1;
    }
    /* The older block did not store the cell count with margins. */
    if (version == kNDimArrayBlockOldVersion) {
      if (withMargins > UInt64(INT32_MAX)) status = kAnalysisBadVersion;
      else a.totalCells = SInt32(withMargins);
    }
    if (a.totalCells < 0) status = kAnalysisBadVersion;
  }
  if (status == kOMDone) {
    const UInt32 blockSize = nble::GetU32(b.data() + size_t(k) * 6);
    // A block size of 0 is valid and leaves the cells nil; the shape is then not tested against a
    // cell block.
    if (blockSize != 0) {
      const UInt64 expected = UInt64(a.totalCells) * UInt64(cellSize);
      if (!NDimShapeSound(a, cellSize) || UInt64(blockSize) != expected) status = kAnalysisBadVersion;
      // Only raw cells have a known length in the stream. With a reader callback the stored length
      // is the callback's matter and cannot be checked here.
      if (status == kOMDone && reader == nullptr) status = NeedBytes(stream, blockSize);
      if (status == kOMDone) {
        a.cells = NewBlock(expected);
        if (a.cells == nullptr) status = memFullErr;
      }
      if (status == kOMDone && reader == nullptr) {
        std::vector<uint8_t> raw;
        status = ReadBlock(stream, &raw, blockSize);
        if (status == kOMDone) std::memcpy(*a.cells, raw.data(), blockSize);
      }
      if (status == kOMDone && reader != nullptr) {
        /* Cells are handed out by address; the block stays put meanwhile. */
        HLock(a.cells);
        for (SInt32 i = 0; status == kOMDone && i < a.totalCells; ++i) {
          status = reader(&a, *a.cells + Size(i) * cellSize, stream);
        }
        HUnlock(a.cells);
      }
    }
  }
  // Up to this point the three handles belong to the local array; on success the assignment below
  // passes them to the caller.
  if (status != kOMDone) {
    DisposeH(&a.cells);
    DisposeH(&a.levelCounts);
    DisposeH(&a.strides);
    return status;
  }
  *array = a;
  return kOMDone;
}

OMStatus NDimArrayResolveReferences(NDimArray* array, SInt16 cellSize, NDimCellResolver resolver) {
  // Having nothing to resolve counts as success, so callers need not test for missing cells or a
  // missing resolver.
  if (array == nullptr || resolver == nullptr || array->cells == nullptr || cellSize < 1) return kOMDone;
  const SInt64 cells = SInt64(GetHandleSize(array->cells)) / cellSize;
  for (SInt64 i = 0; i < cells; ++i) {
    // The cell address is taken afresh from the handle on each round, as a resolver may move
    // memory. The first failure ends the walk, and cells already resolved stay so.
    OMStatus status = resolver(array, *array->cells + i * cellSize);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

/* ---- Subset information ---- */

OMStatus FlattenSubsetInfo(ObjectID owner, ObjectID stream, SubsetInfoHandle info) {
  std::vector<uint8_t> out;
  // A missing subset is stored as a single 0 byte; a present one starts with 1, followed by the
  // header.
  if (info == nullptr || *info == nullptr) {
    out.push_back(0);
    return WriteBytes(stream, out);
  }
  const SubsetInfo s = *InfoOf(info);
  if (s.variableCount < 0 || (s.variableCount > 0 && s.entries == nullptr) ||
      (s.entries != nullptr && GetHandleSize(s.entries) < Size(s.variableCount) * Size(sizeof(SubsetEntry))))
    return paramErr;
  // A map shorter than its count is treated as absent: its flag is written as 0 and its entries
  // are left out, so nothing is read past its end.
  const bool toCell = s.nonEmptyToCell != nullptr && GetHandleSize(s.nonEmptyToCell) >= Size(s.nonEmptyCount) * 4;
  const bool toNonEmpty = s.cellToNonEmpty != nullptr && GetHandleSize(s.cellToNonEmpty) >= Size(s.cellCount) * 4;
  const bool rows = s.rowsPerCell != nullptr && GetHandleSize(s.rowsPerCell) >= Size(s.nonEmptyCount) * 4;
  out.push_back(1);
  nble::AppendU32(&out, kSubsetInfoBlockVersion);
  out.push_back(s.renumber);
  out.push_back(0);
  nble::AppendI16(&out, s.variableCount);
  nble::AppendI32(&out, s.cellCount);
  nble::AppendI32(&out, s.nonEmptyCount);
  out.push_back(toCell ? 1 : 0);
  out.push_back(toNonEmpty ? 1 : 0);
  out.push_back(rows ? 1 : 0);
  AppendZeros(&out, 17);
  for (SInt16 i = 0; i < s.variableCount; ++i) {
    const SubsetEntry e = EntriesOf(InfoOf(info))[i];
    nble::AppendU32(&out, nbstored::StoredId(stream, owner, e.variable));
    nble::AppendI16(&out, e.accessIndex);
    nble::AppendI16(&out, e.levelCount);
    nble::AppendI32(&out, e.stride);
    AppendZeros(&out, 8);
  }
  // The maps have no tags of their own. The three header flags and this fixed order are all the
  // reader has to tell them apart.
  if (toCell) AppendI32Table(&out, s.nonEmptyToCell, s.nonEmptyCount);
  if (toNonEmpty) AppendI32Table(&out, s.cellToNonEmpty, s.cellCount);
  if (rows) AppendI32Table(&out, s.rowsPerCell, s.nonEmptyCount);
  return WriteBytes(stream, out);
}

OMStatus UnflattenSubsetInfo(ObjectID stream, SubsetInfoHandle* info) {
  if (info == nullptr) return nilHandleErr;
  *info = nullptr;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, 1);
  // A stored 0 byte means no subset: the result is success with *info nil, so callers must test
  // the handle as well as the status.
  if (status != kOMDone || b[0] == 0) return status;
  if ((status = ReadBlock(stream, &b, kSubsetHeaderBytes)) != kOMDone) return status;
  if (nble::GetU32(b.data()) != kSubsetInfoBlockVersion) return kAnalysisBadVersion;
  SubsetInfo s{};
  s.renumber = b[4];
  s.variableCount = nble::GetI16(b.data() + 6);
  s.cellCount = nble::GetI32(b.data() + 8);
  s.nonEmptyCount = nble::GetI32(b.data() + 12);
  const bool toCell = b[16] != 0;
  const bool toNonEmpty = b[17] != 0;
  const bool rows = b[18] != 0;
  // These bounds come first because the counts are converted to unsigned in the size calculations
  // that follow.
  if (s.variableCount < 1 || s.cellCount < 1 || s.nonEmptyCount < 0 || s.nonEmptyCount > s.cellCount)
    return kAnalysisBadVersion;
  /* Without a map a non-empty cell number is taken as the cell number, so
     only a subset whose cells are all non-empty may come without one. */
  if (!toCell && !toNonEmpty && s.nonEmptyCount != s.cellCount) return kAnalysisBadVersion;
  // Two variables, 6 cells, 4 of them non-empty, and all three maps give 4 + 6 + 4 = 14 entries,
  // so 2 x 20 + 14 x 4 = 96 bytes must remain.
  const UInt64 tables = (toCell ? UInt64(s.nonEmptyCount) : 0) + (toNonEmpty ? UInt64(s.cellCount) : 0) +
                        (rows ? UInt64(s.nonEmptyCount) : 0);
  if ((status = NeedBytes(stream, UInt64(s.variableCount) * kSubsetEntryBytes + tables * 4)) != kOMDone)
    return status;
  SubsetInfoHandle h = NewHandleClear(sizeof(SubsetInfo));
  if (h == nullptr) return memFullErr;
  // The fields are copied into the new handle before the allocation is tested, with the map
  // handles still nil. From here on DisposeSubsetInfo can clean up after a failure at any step.
  s.entries = NewBlock(UInt64(s.variableCount) * sizeof(SubsetEntry));
  *InfoOf(h) = s;
  if (s.entries == nullptr) status = memFullErr;
  if (status == kOMDone) status = ReadBlock(stream, &b, UInt32(s.variableCount) * kSubsetEntryBytes);
  /* The cells a level combination can reach must all exist: the cell
     numbering takes (level - 1) x stride summed over the variables. */
  UInt64 lastCell = 1;
  for (SInt16 i = 0; status == kOMDone && i < s.variableCount; ++i) {
    const uint8_t* r = b.data() + size_t(i) * kSubsetEntryBytes;
    SubsetEntry e{};
    e.variable = nbstored::MappedId(stream, r);
    e.accessIndex = nble::GetI16(r + 4);
    e.levelCount = nble::GetI16(r + 6);
    e.stride = nble::GetI32(r + 8);
    // Levels and strides count from 1; a level count of 0 would also make the unsigned product
    // below huge.
    if (e.levelCount < 1 || e.stride < 1) {
      status = kAnalysisBadVersion;
      break;
    }
    // Level counts 2 and 3 with strides 1 and 2 reach cell 1 + 1 x 1 + 2 x 2 = 6, so the subset
    // must have at least 6 cells.
    lastCell += UInt64(e.levelCount - 1) * UInt64(e.stride);
    EntriesOf(InfoOf(h))[i] = e;
  }
  if (status == kOMDone && lastCell > UInt64(s.cellCount)) status = kAnalysisBadVersion;
  Handle table = nullptr;
  if (status == kOMDone && toCell) {
    // The table goes into the structure before the status is tested, so a table that is read but
    // then refused is disposed with the rest. Only the handle's copy gets the maps; the local `s`
    // serves for its counts.
    status = ReadI32Table(stream, s.nonEmptyCount, &table);
    InfoOf(h)->nonEmptyToCell = table;
    // Cell numbers start at 1, so 0 is refused here.
    if (status == kOMDone && !MapWithin(table, s.nonEmptyCount, 1, s.cellCount)) status = kAnalysisBadVersion;
  }
  if (status == kOMDone && toNonEmpty) {
    status = ReadI32Table(stream, s.cellCount, &table);
    InfoOf(h)->cellToNonEmpty = table;
    // In this direction 0 is accepted, which leaves a value for a cell that has no non-empty
    // number.
    if (status == kOMDone && !MapWithin(table, s.cellCount, 0, s.nonEmptyCount)) status = kAnalysisBadVersion;
  }
  if (status == kOMDone && rows) {
    status = ReadI32Table(stream, s.nonEmptyCount, &table);
    InfoOf(h)->rowsPerCell = table;
    // With INT32_MAX as the upper bound, only negative row counts are refused.
    if (status == kOMDone && !MapWithin(table, s.nonEmptyCount, 0, INT32_MAX)) status = kAnalysisBadVersion;
  }
  if (status != kOMDone) {
    DisposeSubsetInfo(&h);
    return status;
  }
  *info = h;
  return kOMDone;
}

OMStatus SubsetInfoResolveReferences(SubsetInfoHandle info) {
  if (info == nullptr || *info == nullptr) return nilHandleErr;
  for (SInt16 i = 0; i < InfoOf(info)->variableCount; ++i) {
    // Resolved in a local and written back through freshly fetched pointers, since the entries
    // block may move during the call.
    ObjectID variable = EntriesOf(InfoOf(info))[i].variable;
    // One variable that fails to resolve, or resolves to 0, makes the whole subset unusable.
    // Entries before it keep their resolved identifiers, so after a failure the table is partly
    // converted.
    if (SimpleResolutionWErr(&variable) != kOMDone || variable == 0) return kOMNotHandled;
    EntriesOf(InfoOf(info))[i].variable = variable;
  }
  return kOMDone;
}

}  // extern "C"
