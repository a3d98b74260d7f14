/*
** A column's values as one block, in the data set file form (floating values
** as 10-byte extended numbers, texts as counted strings) and the transfer
** file form (raw elements, byte-reversed on request). Whole columns move
** with single reads and writes; floating values are converted in chunks
** through one buffer.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/data_column_internal.h"
#include "data_set_files.h"
#include "data_types.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"

namespace nbdata {

namespace {

// Elements handled per pass, so the buffer for 10-byte numbers stays at 15360 bytes however long
// the column is.
constexpr SInt32 kChunk = 1536;
constexpr SInt32 kExtendedSize = 10;

// A column with other than one dimension counts as having no rows, so ClearTexts does nothing to
// it and the writers refuse any positive row count.
SInt32 RowsOf(const VariableRecord& v) { return v.dimensionCount == 1 ? v.upper[0] : 0; }

// WriteValues sends these types through TransValue to get a double before the 10-byte conversion.
// Both transfer directions refuse them with kOMNotHandled.
bool WrittenAsExtended(UInt32 type) {
  return type == kSingleType || type == kDoubleType || type == kNullType || type == kLongDateType;
}

/* Empties every text element, freeing the strings they named. */
void ClearTexts(Handle column) {
  VariableRecord& v = Column(column)->variable;
  if (v.data == nullptr) return;
  UInt32* k = reinterpret_cast<UInt32*>(*v.data);
  const SInt32 rows = RowsOf(v);
  for (SInt32 i = 0; i < rows; ++i) {
    // A key is checked against the store before its string is disposed; one the store doesn't know
    // is simply zeroed.
    if (k[i] != 0 && v.textStore != nullptr && SSValidIndex(v.textStore, k[i])) SSDisposeWString(v.textStore, &k[i]);
    k[i] = 0;
  }
}

// The row counts from 1. An empty text stores nothing and leaves the element as it was, so the
// elements must have been cleared beforehand, as ReadTexts does.
OMStatus StoreText(Handle column, SInt32 row, ConstStr255Param text) {
  if (text[0] == 0) return kOMDone;
  VariableRecord& v = Column(column)->variable;
  if (v.textStore == nullptr) return kOMNotHandled;
  const UInt32 k = SSNewPString(v.textStore, text);
  if (k == 0) return kOMNoMemory;
  // The column is dereferenced again because making the string can allocate, and an allocation may
  // move the block a handle points to.
  reinterpret_cast<UInt32*>(*Column(column)->variable.data)[row - 1] = k;
  return kOMDone;
}

// Clearing first frees the old strings and leaves key 0 in each element, which is what an empty
// text needs. If a read or store fails, the rows before it keep their new texts and the later ones
// stay empty.
OMStatus ReadTexts(ObjectID stream, Handle column, SInt32 rows, SInt16 conversion) {
  ClearTexts(column);
  for (SInt32 row = 1; row <= rows; ++row) {
    Str255 text;
    OMStatus status = ReadPString(text, stream);
    if (status != kOMDone) return status;
    // Byte 0 holds the length and is not converted. The conversion replaces byte for byte, so the
    // length remains right.
    if (conversion != 0) ConvertCodePageText(conversion, text + 1, text[0]);
    if ((status = StoreText(column, row, text)) != kOMDone) return status;
  }
  return kOMDone;
}

// The store is prepared for the whole loop. A failed write ends the loop through its condition
// instead of returning, so the matching SSUnprep still runs.
OMStatus WriteTexts(ObjectID stream, Handle column, SInt32 rows, SInt16 conversion) {
  const VariableRecord& v = Column(column)->variable;
  if (v.textStore != nullptr) SSPrep(v.textStore);
  OMStatus status = kOMDone;
  for (SInt32 row = 1; row <= rows && status == kOMDone; ++row) {
    const VariableRecord& w = Column(column)->variable;
    UInt32 k = 0;
    std::memcpy(&k, *w.data + Size(row - 1) * 4, 4);
    Str255 text = {0};
    // A zero or unknown key leaves the text empty, and it is still written: the reader expects
    // exactly one counted string per row.
    if (k != 0 && w.textStore != nullptr && SSValidIndex(w.textStore, k)) SSGetString(w.textStore, k, text);
    if (conversion != 0) ConvertCodePageText(conversion, text + 1, text[0]);
    status = WritePString(text, stream);
  }
  if (Column(column)->variable.textStore != nullptr) SSUnprep(Column(column)->variable.textStore);
  return status;
}

/* Sets the row count, and checks that the data then holds every row. */
OMStatus Prepare(ObjectID variable, Handle column, SInt32 rows) {
  if (rows < 0) return kOMNotHandled;
  OMStatus status = SetVariableRowCount(variable, rows);
  if (status != kOMDone) return status;
  const VariableRecord& v = Column(column)->variable;
  const SInt16 width = VariableElementWidth(v.dataType);
  // Setting the row count can succeed without the block being large enough, so the size is checked
  // before anything is read straight into it: 3 rows of width 8 need at least 24 bytes.
  if (width == 0 || (rows > 0 && (v.data == nullptr || GetHandleSize(v.data) < Size(rows) * width))) {
    return kOMNotHandled;
  }
  return kOMDone;
}

OMStatus ReadValues(OMMessage* m) {
  const ColumnValuesMessage a = OMArgs<ColumnValuesMessage>(m);
  OMStatus status = Prepare(m->target, m->data, a.rows);
  if (status != kOMDone) return status;
  const UInt32 type = Column(m->data)->variable.dataType;
  if (type == kTextType) return ReadTexts(a.stream, m->data, a.rows, 0);
  if (type == kExtendedType || type == kCurrencyType) {
    std::vector<UInt8> buffer(size_t(kChunk) * kExtendedSize);
    for (SInt32 done = 0; done < a.rows && status == kOMDone; done += kChunk) {
      // The last pass takes what is left: 4000 rows go as 1536, 1536 and 928.
      const SInt32 n = std::min(kChunk, a.rows - done);
      status = DataStreamRead(a.stream, buffer.data(), UInt32(n) * kExtendedSize);
      if (status != kOMDone) break;
      // The data pointer is taken after the stream read, as a pointer taken earlier could be out
      // of date if the block moved during the call.
      double* to = reinterpret_cast<double*>(*Column(m->data)->variable.data) + done;
      for (SInt32 i = 0; i < n; ++i) {
        double x;
        ConvertExtendedTypes(kExtFormat80, buffer.data() + Size(i) * kExtendedSize, kExtFormatDouble, &x);
        std::memcpy(to + i, &x, sizeof x);
      }
    }
  } else {
    const SInt16 width = VariableElementWidth(type);
    status = DataStreamRead(a.stream, *Column(m->data)->variable.data, UInt32(a.rows) * UInt32(width));
  }
  if (status == kOMDone && a.version == 1 && type == kExtendedType) {
    /* Files of the first version wrote a missing value as a NaN whose lowest
       16 bits read as -32768; every other zero or NaN reads as zero. */
    UInt8* at = reinterpret_cast<UInt8*>(*Column(m->data)->variable.data);
    // The pointer advances in the loop header so that the continue below, which leaves ordinary
    // numbers alone, still steps to the next element.
    for (SInt32 i = 0; i < a.rows; ++i, at += 8) {
      double x;
      std::memcpy(&x, at, 8);
      if (!(x == 0.0 || std::isnan(x))) continue;
      SInt16 low;
      std::memcpy(&low, at, 2);
      x = low == -32768 ? ReturnMissingDouble() : 0.0;
      std::memcpy(at, &x, 8);
    }
  }
  // Done after a failed read too, since part of the column may already have been overwritten.
  MarkStale(m->data, kStaleAll);
  return status;
}

// Writes the first a.rows rows, which may be fewer than the column has. Asking for more gives
// kVarNoElement, and zero rows succeed without touching the stream.
OMStatus WriteValues(OMMessage* m) {
  const ColumnValuesMessage a = OMArgs<ColumnValuesMessage>(m);
  const VariableRecord& v = Column(m->data)->variable;
  const UInt32 type = v.dataType;
  const SInt16 width = VariableElementWidth(type);
  if (a.rows < 0 || a.rows > RowsOf(v)) return kVarNoElement;
  if (a.rows == 0) return kOMDone;
  if (v.data == nullptr || width == 0 || GetHandleSize(v.data) < Size(a.rows) * width) return kOMNotHandled;
  if (type == kTextType) return WriteTexts(a.stream, m->data, a.rows, 0);
  OMStatus status = kOMDone;
  std::vector<UInt8> buffer(size_t(kChunk) * kExtendedSize);
  if (type == kExtendedType || type == kCurrencyType || WrittenAsExtended(type)) {
    // Access stays prepared across all chunks; the loops below end through the status and never
    // return, so it is undone exactly once.
    if (!PrepVariableForAccess(m->target)) return kVarNoElement;
    Finger in, out;
    ClearFinger(&in);
    ClearFinger(&out);
    for (SInt32 done = 0; done < a.rows && status == kOMDone; done += kChunk) {
      const SInt32 n = std::min(kChunk, a.rows - done);
      for (SInt32 i = 0; i < n; ++i) {
        double x;
        const VariableRecord& w = Column(m->data)->variable;
        if (WrittenAsExtended(type)) {
          MimicRecord(w, &in);
          // Elements are numbered from 1 while done and i count from 0: the first value of the
          // second chunk is element 1537.
          ReadElement(w, UInt32(done + i + 1), &in);
          ClearFinger(&out);
          // The wanted type is set before TransValue, which converts to it; the result is then
          // taken as an 8-byte double.
          out.type = kExtendedType;
          TransValue(&in, &out);
          std::memcpy(&x, out.value, 8);
        } else {
          std::memcpy(&x, *w.data + Size(done + i) * 8, 8);
        }
        ConvertExtendedTypes(kExtFormatDouble, &x, kExtFormat80, buffer.data() + Size(i) * kExtendedSize);
      }
      status = DataStreamWrite(a.stream, buffer.data(), UInt32(n) * kExtendedSize);
    }
    UnprepVariableForAccess(m->target);
    return status;
  }
  // The stream gets a pointer directly into the block, so the block is locked to keep it from
  // moving during the write.
  HLock(v.data);
  status = DataStreamWrite(a.stream, *v.data, UInt32(a.rows) * UInt32(width));
  HUnlock(Column(m->data)->variable.data);
  return status;
}

OMStatus ReadTransfer(OMMessage* m) {
  const TransferValuesMessage a = OMArgs<TransferValuesMessage>(m);
  const UInt32 type = Column(m->data)->variable.dataType;
  if (WrittenAsExtended(type)) return kOMNotHandled;
  OMStatus status = Prepare(m->target, m->data, a.rows);
  if (status != kOMDone) return status;
  if (type == kTextType) {
    // Reading converts from the file's code page to the data set's; WriteTransfer passes the same
    // two the other way round.
    const SInt16 conversion = ChooseCodePageConversion(a.fileCodePage, a.dataCodePage);
    StringStore& store = Column(m->data)->variable.textStore;
    // The given length includes one length byte per row, which the string store does not need: 500
    // bytes for 100 rows leave 400 of text. A total no larger than the row count gives 0.
    const UInt32 text = a.textLength > a.rows ? UInt32(a.textLength - a.rows) : 0;
    if (store != nullptr && !SSPreallocate(store, UInt32(a.rows), text)) return kOMNoMemory;
    status = ReadTexts(a.stream, m->data, a.rows, conversion);
    if (Column(m->data)->variable.textStore != nullptr) SSDropSpareSlots(&Column(m->data)->variable.textStore);
  } else {
    const SInt16 width = VariableElementWidth(type);
    UInt8* data = reinterpret_cast<UInt8*>(*Column(m->data)->variable.data);
    status = DataStreamRead(a.stream, data, UInt32(a.rows) * UInt32(width));
    // Bytes are reversed in place, and only once the whole read has succeeded.
    if (status == kOMDone && a.swap) SwapElementBytes(data, width, a.rows);
  }
  MarkStale(m->data, kStaleAll);
  return status;
}

OMStatus WriteTransfer(OMMessage* m) {
  const TransferValuesMessage a = OMArgs<TransferValuesMessage>(m);
  const VariableRecord& v = Column(m->data)->variable;
  const UInt32 type = v.dataType;
  if (WrittenAsExtended(type)) return kOMNotHandled;
  if (a.rows < 0 || a.rows > RowsOf(v)) return kVarNoElement;
  if (a.rows == 0) return kOMDone;
  const SInt16 width = VariableElementWidth(type);
  if (v.data == nullptr) {
    /* Values supplied through 923 only: each as an 8-byte double. */
    if (!PrepVariableForAccess(m->target)) return kVarNoElement;
    OMStatus status = kOMDone;
    Finger in, out;
    ClearFinger(&in);
    for (SInt32 row = 1; row <= a.rows && status == kOMDone; ++row) {
      GetValue(&in, m->target, UInt32(row), 0, nullptr);
      ClearFinger(&out);
      out.type = kExtendedType;
      TransValue(&in, &out);
      // The fetched value is disposed on each turn before the next GetValue; the write uses only
      // the converted copy in out.
      DisposeFinger(&in);
      status = DataStreamWrite(a.stream, out.value, 8);
    }
    UnprepVariableForAccess(m->target);
    return status;
  }
  if (width == 0 || GetHandleSize(v.data) < Size(a.rows) * width) return kOMNotHandled;
  /* Texts go out from the data set's code page into the file's. */
  if (type == kTextType) return WriteTexts(a.stream, m->data, a.rows, ChooseCodePageConversion(a.dataCodePage,
                                                                                              a.fileCodePage));
  if (!a.swap) {
    HLock(v.data);
    OMStatus status = DataStreamWrite(a.stream, *v.data, UInt32(a.rows) * UInt32(width));
    HUnlock(Column(m->data)->variable.data);
    return status;
  }
  // Reversal works on a chunk-sized copy, so the column itself keeps its byte order and stays
  // usable while the file is written.
  std::vector<UInt8> copy(size_t(kChunk) * size_t(width));
  OMStatus status = kOMDone;
  for (SInt32 done = 0; done < a.rows && status == kOMDone; done += kChunk) {
    const SInt32 n = std::min(kChunk, a.rows - done);
    std::memcpy(copy.data(), *Column(m->data)->variable.data + Size(done) * width, size_t(n) * size_t(width));
    SwapElementBytes(copy.data(), width, n);
    status = DataStreamWrite(a.stream, copy.data(), UInt32(n) * UInt32(width));
  }
  return status;
}

}  // namespace

// Entry point for the four whole-column messages; another code gets kOMNotHandled.
OMStatus ColumnValues(OMMessage* m) {
  switch (m->code) {
    case kColReadValues: return ReadValues(m);
    case kColWriteValues: return WriteValues(m);
    case kColReadTransfer: return ReadTransfer(m);
    case kColWriteTransfer: return WriteTransfer(m);
    default: return kOMNotHandled;
  }
}

}  // namespace nbdata

void SwapElementBytes(void* data, SInt32 width, SInt32 count) {
  // Other widths, such as single bytes, are left unchanged. With width 4, the bytes 01 02 03 04
  // become 04 03 02 01, so a second call restores them.
  if (width != 2 && width != 4 && width != 8) return;
  UInt8* bytes = static_cast<UInt8*>(data);
  for (SInt32 i = 0; i < count; ++i) std::reverse(bytes + Size(i) * width, bytes + Size(i + 1) * width);
}
