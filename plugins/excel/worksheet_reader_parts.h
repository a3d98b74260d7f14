/*
** What the worksheet reader's two files share: the reader's limits and
** codes, the table helpers, the format tables the cell records consult and
** the taking of the next record. worksheet_scan.cpp reads the header and
** counts the cells of the first pass; worksheet_reader.cpp reads the values
** of the second and makes the columns.
*/
#ifndef NB_PLUGINS_EXCEL_WORKSHEET_READER_PARTS_H
#define NB_PLUGINS_EXCEL_WORKSHEET_READER_PARTS_H

#include <cstddef>
#include "memory_wrappers.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "plugins/excel/excel.h"

namespace excel::wsread {

constexpr size_t kCellHeaderSize = 6;
constexpr size_t kMaxFontBody = 262;
constexpr UInt8 kMaxTextLength = 255;
constexpr SInt32 kFormatTableStart = 75;
constexpr SInt32 kFormatTableGrowth = 25;
constexpr SInt32 kXFTableStart = 75;
constexpr SInt32 kIndicatorEvery = 100;
/* The cell passes ask whether the user stopped once every this many
   records: each asking reads the clock, which costs more than reading a
   record, and 64 records take well under a millisecond. */
constexpr SInt32 kStopPollEvery = 64;
constexpr UInt32 kWin32s = 0;
/* Day 1 of the 1900 system is day 1462 of the 1904 system, counted back. */
constexpr double kDays1900To1904 = 1462;
constexpr UInt8 kLastDateFlavor = 26;
constexpr UInt8 kOverflowDateFlavor = 17;
constexpr UInt16 kNoFormat = 0xFFFF;
constexpr double kLargestShort = 32767;
constexpr double kLargestLong = 2147483647;
constexpr size_t kStringBlockOverhead = 4;
constexpr size_t kStringBlockMinimum = 6;
constexpr size_t kFirstHeapSize = 64 * 1024;
/* A store's heap offsets are 32-bit; the store refuses larger heaps. */
constexpr size_t kMaxHeapSize = 0x3F000000;

/* Values of a FORMULA result whose bytes 6 and 7 are 0xFFFF. */
enum : UInt8 { kResultText = 0, kResultBoolean = 1, kResultError = 2, kResultEmpty = 3 };


template <class T>
T* Items(Handle h) {
  return reinterpret_cast<T*>(*h);
}

/* Grows a table handle to hold `count` items of `T`. */
template <class T>
OSErr EnsureRoom(Handle* h, SInt32 count, SInt32 start, SInt32 growth) {
  const Size now = *h == nullptr ? 0 : GetHandleSize(*h);
  if (Size(count) * Size(sizeof(T)) <= now) return noErr;
  SInt32 room = now == 0 ? start : SInt32(now / Size(sizeof(T)));
  while (room < count) room += growth > 0 ? growth : room;
  return NiceNewOrSetHandleSize(h, Size(room) * Size(sizeof(T)));
}

OMStatus SkipBody(RecordInput* in, const BiffRecord& r);

/* The format tables as the cell records consult them, taken once for a
   pass: nothing grows them while cells are read. */
struct CellFormats {
  const UInt16* formatByXF = nullptr;
  SInt32 xfCount = 0;
  const VariableAttributes* attributes = nullptr;
  SInt32 formatCount = 0;

  CellFormats() = default;
  explicit CellFormats(const WorksheetReadState* s) {
    if (s == nullptr) return;
    if (s->formatByXF != nullptr) {
      formatByXF = Items<UInt16>(s->formatByXF);
      xfCount = s->xfCount;
    }
    if (s->attributesByFormat != nullptr) {
      attributes = Items<VariableAttributes>(s->attributesByFormat);
      formatCount = s->formatCount;
    }
  }
};

/* The next record: its header, and for a cell or a STRING its whole body
   in the window, with the cell header and the cell's format; any other
   record's body is passed over. A record that lies in the window already,
   as all but about one record per window does, is taken without a call. */
[[gnu::always_inline]] inline OMStatus TakeRecord(RecordInput* in, BiffRecord* r, const CellFormats& formats) {
  r->position = InputPosition(*in);
  r->body = nullptr;
  r->cell = false;
  r->row = r->column = r->xf = 0;
  r->format = VariableAttributes{};
  if (in->filled - in->at < 4) {
    const OMStatus status = NeedBytes(in, 4);
    if (status != kOMDone) return status;
  }
  const UInt8* p = in->window + in->at;
  r->id = nble::GetU16(p);
  r->length = nble::GetU16(p + 2);
  in->at += 4;
  if (!IsCellRecord(r->id) && r->id != kString) {
    if (in->filled - in->at >= r->length) {
      in->at += r->length;
      return kOMDone;
    }
    return SkipBody(in, *r);
  }
  if (in->filled - in->at < r->length) {
    const OMStatus status = NeedBytes(in, r->length);
    if (status != kOMDone) return status;
  }
  r->body = in->window + in->at;
  in->at += r->length;
  if (r->id == kString || r->length < kCellHeaderSize) return kOMDone;
  r->cell = true;
  r->row = nble::GetU16(r->body);
  r->column = nble::GetU16(r->body + 2);
  r->xf = nble::GetU16(r->body + 4);
  if (r->xf >= formats.xfCount) return kOMDone;
  const UInt16 number = formats.formatByXF[r->xf];
  if (number >= formats.formatCount) return kOMDone;
  r->format = formats.attributes[number];
  return kOMDone;
}

/* Reads the next record of the cell area; false at its end (EOF, a record
   that ends the cells, or the file ending on a record boundary). */
[[gnu::always_inline]] inline OMStatus NextCellRecord(RecordInput* in, const CellFormats& formats, BiffRecord* r,
                                                      bool* more) {
  *more = false;
  if (InputPosition(*in) >= in->length) return kOMDone;
  OMStatus status = TakeRecord(in, r, formats);
  if (status != kOMDone) return status;
  *more = true;
  return kOMDone;
}

/* The characters a LABEL or STRING keeps of those its body holds. */
size_t TextLength(const UInt8* p, size_t available);

/* The bytes of a string store's block for n characters: slack byte, zero
   byte, 16-bit length, the characters, an even size of at least 6. */
size_t StringBlockSize(size_t n);

double ReadDouble(const UInt8* p);

bool CellFits(const BiffRecord& r);

OMStatus Alert(WorksheetReadState* s, SInt16 item);

void SetIndicator(WorksheetReadState* s, SInt64 value);

OMStatus ReadBody(RecordInput* in, BiffRecord* r);

/* The next record's identifier, the position left as it was; 0 at the end. */
UInt16 PeekIdentifier(RecordInput* in);

/* The header, up to and with DIMENSIONS. A failure of reading after the BOF
   is the alert of a worksheet that ends before its dimensions. */
OMStatus ReadWorksheetHeader(RecordInput* in, WorksheetReadState* s);

void AddCellCounts(const CellCounts& cell, CellCounts* into);

OMStatus CountCells(RecordInput* in, WorksheetReadState* s, CellCounts* firstRow, CellCounts* otherRows);

VariableAttributes ChooseColumnType(const CellCounts& c);

}  // namespace excel::wsread

#endif
