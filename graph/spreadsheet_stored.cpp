/*
** The grid's stored block: 98 little-endian bytes after the innard's block,
** then `columnSizes` and `rowSizes`, each as a u32 byte count and the
** entries (a missing array is a count of 0). Offsets: label and body
** variables 0, 4, 8 (stored ids), tag 12, rules 16, flags 32-35, factor 36,
** counts 40 (columns) and 42 (rows), font 44, size 46, face 48, text colour
** 49, pattern 56, line width 58, line colour 62, back colour 68, zeros from
** 74.
**
** The reader takes the whole block before it changes a field. Size arrays
** are kept only when both hold exactly count + 1 entries; otherwise both go
** and the grid lays itself out again, so no drawing reads past a short
** array. Negative counts read as 0.
*/
#include <cstring>

#include "graph/innard_internal.h"
#include "graph/spreadsheet_internal.h"
#include "platform/little_endian.h"

namespace nbsheet {

namespace {

void PutColor(UInt8* at, const RGBColor& c) {
  nble::PutU16(at, c.red);
  nble::PutU16(at + 2, c.green);
  nble::PutU16(at + 4, c.blue);
}

RGBColor GetColor(const UInt8* at) { return RGBColor{nble::GetU16(at), nble::GetU16(at + 2), nble::GetU16(at + 4)}; }

}  // namespace

OMStatus Flatten(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  if (SpreadSheetOf(m.header.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self));
  if (r == nullptr) return nilHandleErr;
  const SpreadSheetRecord g = *r;
  UInt8 block[kSpreadSheetBlockSize] = {};
  const ObjectID references[3] = {g.rowLabelVariable, g.columnLabelVariable, g.bodyVariable};
  for (int i = 0; i < 3 && status == kOMDone; ++i) {
    UInt32 stored = 0;
    /* Named as the innard names its own references, so that an undo
       finds the variables again. */
    status = nbinnard::StoredId(self, m.stream, references[i], &stored);
    nble::PutU32(block + 4 * i, stored);
  }
  if (status != kOMDone) return status;
  nble::PutU32(block + 12, kSpreadSheetBlockTag);
  std::memcpy(block + 16, g.rules, kTableRuleCount);
  block[32] = g.userSized;
  block[33] = g.transposeDecided;
  block[34] = g.transposed;
  block[35] = g.alternateFormat;
  UInt32 factor = 0;
  std::memcpy(&factor, &g.rowHeightFactor, sizeof factor);
  nble::PutU32(block + 36, factor);
  nble::PutI16(block + 40, g.columnCount);
  nble::PutI16(block + 42, g.rowCount);
  nble::PutI16(block + 44, g.textFont);
  if (m.fontTable != nullptr) FlattenFont(m.fontTable, g.textFont);
  nble::PutI16(block + 46, g.textSize);
  block[48] = g.textFace;
  PutColor(block + 49, g.textColor);
  nble::PutI16(block + 56, g.linePattern);
  nble::PutU32(block + 58, UInt32(g.lineWidth));
  PutColor(block + 62, g.lineColor);
  PutColor(block + 68, g.backColor);
  status = DataStreamWrite(m.stream, block, kSpreadSheetBlockSize);
  if (status == kOMDone) status = WriteHandleToStream(m.stream, SpreadSheetOf(OMGetObjectData(self))->columnSizes);
  if (status == kOMDone) status = WriteHandleToStream(m.stream, SpreadSheetOf(OMGetObjectData(self))->rowSizes);
  return status;
}

OMStatus Unflatten(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(SpreadSheetRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (SpreadSheetOf(m.data) == nullptr) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kSpreadSheetBlockSize];
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block, kSpreadSheetBlockSize, &got);
    if (status == kOMDone && got != kSpreadSheetBlockSize) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(block + 12) != kSpreadSheetBlockTag) status = kOMWrongRecordVersion;
  Handle columns = nullptr, rows = nullptr;
  if (status == kOMDone) status = ReadHandleFromStream(m.stream, &columns);
  if (status == kOMDone) status = ReadHandleFromStream(m.stream, &rows);
  if (status == kOMDone) {
    SpreadSheetRecord* r = SpreadSheetOf(m.data);
    r->rowLabelVariable = nbinnard::LiveId(self, m.stream, nble::GetU32(block));
    r->columnLabelVariable = nbinnard::LiveId(self, m.stream, nble::GetU32(block + 4));
    r->bodyVariable = nbinnard::LiveId(self, m.stream, nble::GetU32(block + 8));
    r = SpreadSheetOf(m.data);
    std::memcpy(r->rules, block + 16, kTableRuleCount);
    r->userSized = block[32];
    r->transposeDecided = block[33];
    r->transposed = block[34];
    r->alternateFormat = block[35];
    const UInt32 factor = nble::GetU32(block + 36);
    std::memcpy(&r->rowHeightFactor, &factor, sizeof factor);
    r->columnCount = std::max<SInt16>(nble::GetI16(block + 40), 0);
    r->rowCount = std::max<SInt16>(nble::GetI16(block + 42), 0);
    const SInt16 font = nble::GetI16(block + 44);
    r->textFont = m.fontTable != nullptr ? UnflattenFont(m.fontTable, font) : font;
    r = SpreadSheetOf(m.data);
    r->textSize = nble::GetI16(block + 46);
    r->textFace = block[48];
    r->textColor = GetColor(block + 49);
    r->linePattern = nble::GetI16(block + 56);
    r->lineWidth = Fixed(nble::GetU32(block + 58));
    r->lineColor = GetColor(block + 62);
    r->backColor = GetColor(block + 68);
    if (Sizes(columns, r->columnCount) == nullptr || Sizes(rows, r->rowCount) == nullptr) {
      if (columns != nullptr) DisposeHandle(columns);
      if (rows != nullptr) DisposeHandle(rows);
      columns = rows = nullptr;
    }
    r->columnSizes = columns;
    r->rowSizes = rows;
  } else {
    if (columns != nullptr) DisposeHandle(columns);
    if (rows != nullptr) DisposeHandle(rows);
    if (made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
  }
  return status;
}

}  // namespace nbsheet
