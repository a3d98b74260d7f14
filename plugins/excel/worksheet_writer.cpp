/*
** The worksheet writer: a data set as a BIFF4 worksheet, the variable names
** in the first row and each case in a row below, at most 16,384 rows (the
** names row included) and 256 columns.
**
** Records go out through one buffer written to the stream in large blocks;
** the first failed write ends the writing with its status. A value that
** cannot be read also ends it, whichever column it is in, so a worksheet
** is never reported saved with cells silently missing; the caller then
** keeps the old file as it was. Texts are written as the data set holds
** them, and CODEPAGE says which character set that is: a Mac Roman data
** set writes 0x8000, the value that names Mac Roman in a worksheet.
*/
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "browsers.h"
#include "data_access.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "string_store.h"
#include "plugins/excel/excel.h"
#include "value_text.h"
#include "variables.h"
#include "window_layer.h"

namespace excel {

namespace {

/* Records are handed to the stream in writes of a megabyte: the stream
   passes each straight to its file, and the buffer stays small enough to
   be in the processor's cache when it is handed over. */
constexpr size_t kFlushAt = size_t(1) << 20;
/* The most a row of cells takes: 256 LABELs of 255 characters with their
   headers. A row is written whole before the buffer may go out, so a
   buffer of kFlushAt and one row never grows. */
constexpr size_t kLargestRow = size_t(kMaxSheetColumns) * (4 + 8 + 255);
constexpr UInt16 kBOFWorksheet = 0x0010;
constexpr UInt16 kDate1904 = 1;
constexpr SInt16 kFontCount = 6;
constexpr UInt16 kFontFlags[kFontCount] = {0, 1, 2, 3, 0, 0};
constexpr UInt16 kFontColour = 0x7FFF;
constexpr UInt16 kDefaultCellXF = 15;
constexpr UInt16 kFirstOwnXF = 20;
/* Our XF records: font 6, cell locked with parent style XF 0, vertically
   bottom-aligned, number format and font used, the default background. */
constexpr UInt8 kOwnXFFont = 6;
constexpr UInt16 kOwnXFProtection = 0x0001;
constexpr UInt8 kOwnXFAlignment = 0x20;
constexpr UInt8 kOwnXFUsed = 0x0C;
constexpr UInt16 kOwnXFBackground = 0xCE00;
constexpr SInt16 kCancelItem = 2;
constexpr SInt32 kIndicatorEveryRows = 50;
constexpr SInt32 kLevelTextWidth = 32765;

/* Records collected and written to the stream in large blocks; each field
   is put at the end of the block, which grows only for an oversized record. */
class RecordOutput {
 public:
  explicit RecordOutput(ObjectID stream) : stream_(stream), bytes_(kFlushAt + kLargestRow) {}
  void U8(UInt8 v) { *Room(1) = v; }
  void U16(UInt16 v) { nble::PutU16(Room(2), v); }
  void U32(UInt32 v) { nble::PutU32(Room(4), v); }
  void Bytes(const void* p, size_t n) {
    if (n > 0) std::memcpy(Room(n), p, n);
  }
  void Header(UInt16 id, UInt16 length) {
    U16(id);
    U16(length);
  }
  /* `n` bytes at the end of the buffer to be filled in place. */
  UInt8* Room(size_t n) {
    if (bytes_.size() - used_ < n) [[unlikely]] Grow(n);
    UInt8* at = bytes_.data() + used_;
    used_ += n;
    return at;
  }
  /* Ends a record: the buffer goes out once it is large. */
  OMStatus End() { return used_ >= kFlushAt ? Flush() : status_; }
  OMStatus Flush() {
    if (status_ == kOMDone && used_ > 0) status_ = DataStreamWrite(stream_, bytes_.data(), UInt32(used_));
    used_ = 0;
    return status_;
  }
  OMStatus status() const { return status_; }

 private:
  [[gnu::noinline]] void Grow(size_t n) { bytes_.resize(std::max(bytes_.size() * 2, used_ + n)); }
  ObjectID stream_;
  std::vector<UInt8> bytes_;
  size_t used_ = 0;
  OMStatus status_ = kOMDone;
};

struct Column {
  ObjectID variable;
  UInt32 dataType;
  UInt16 xf;
  SInt32 rows;  /* a row beyond a shorter variable's own rows stays empty */
  /* A plain data column's values are read from spans of its own block, as
     its row reader would give them, instead of a message per cell. */
  ColumnSpanReader spanReader = nullptr;
  Handle context = nullptr;
  Finger model{};  /* a cell's Finger fields but the value */
};

/* One run of a column's rows, and its strings' store seen once. */
struct ColumnRun {
  ColumnRowSpan span{};
  SSReadingView texts{};
  UInt8 kind = 0;  /* SpanKind of the span's elements */
};

/* Rows read from each column's span at a time. */
constexpr SInt32 kSpanRows = 4096;

void PascalOf(SInt16 list, SInt16 item, Str255 text) { GetIndString(text, list, item); }

OMStatus WriteFonts(RecordOutput* out, SInt16 font, SInt16 size) {
  Str255 name;
  GetFontName(font, name);
  if (name[0] == 0) GetFontName(GetAppFont(), name);
  if (size == 0) size = kDefaultFontSize;
  for (SInt16 k = 0; k < kFontCount; ++k) {
    out->Header(kFont, UInt16(name[0] + 7));
    out->U16(UInt16(size * kTwipsPerPoint));
    out->U16(kFontFlags[k]);
    out->U16(kFontColour);
    out->U8(name[0]);
    out->Bytes(name + 1, name[0]);
    OMStatus status = out->End();
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

/* The tables' strings are Mac Roman; a worksheet in the Windows character
   set gets them converted, so its currency symbols show as themselves. */
OMStatus WriteFormat(RecordOutput* out, ConstStr255Param format, bool ansi) {
  Str255 text;
  text[0] = format[0];
  if (ansi) {
    ASI_MacToAnsiBuf(reinterpret_cast<const char*>(format + 1), reinterpret_cast<char*>(text + 1), long(format[0]),
                     kASIPlainText);
  } else {
    std::memcpy(text + 1, format + 1, format[0]);
  }
  out->Header(kFormat4, UInt16(text[0] + 3));
  out->U16(0);
  out->U8(text[0]);
  out->Bytes(text + 1, text[0]);
  return out->End();
}

/* A currency variable's flavor is the index of its display format, while
   the tables name a currency by its region: the entries are matched with
   the region of a table's currency whose format is the variable's, and a
   currency no table names takes the table's default rather than the
   entries of a region whose code happens to equal its index. */
SInt16 MatchVariableFormat(VariableAttributes a, const FormatTable& table) {
  if (a.dataType != kCurrencyType) return MatchFormatEntry(a, table);
  for (const FormatEntry& e : table.entries) {
    if (e.dataType == kCurrencyType && UInt8(CurrencyRegionCodeToFlavor(SInt16(SInt8(e.flavor)))) == a.flavor) {
      a.flavor = e.flavor;
      return MatchFormatEntry(a, table);
    }
  }
  return a.digits == 0 ? table.currencyDefault : table.currencyDecimalsDefault;
}

/* A fixed block of the resource file, byte for byte. */
OMStatus WriteBlock(RecordOutput* out, ResType type) {
  Handle h = GetResource(type, kFixedBlocksID);
  if (h == nullptr) return ResError() != noErr ? OMStatus(ResError()) : OMStatus(memFullErr);
  LoadResource(h);
  if (ResError() != noErr) return ResError();
  if (*h == nullptr) return memFullErr;
  out->Bytes(*h, size_t(GetHandleSize(h)));
  return out->End();
}

/* BUILTINFMTCOUNT, the FORMAT records, the XF records: each variable gets
   the XF of its matched format entry, 15 for the general format. */
OMStatus WriteFormatsAndXFs(RecordOutput* out, SInt16 tableID, bool ansi, std::vector<Column>* columns) {
  FormatTable table;
  OMStatus status = LoadFormatTable(tableID, false, &table);
  if (status != noErr) return status;
  const SInt16 builtIn = table.builtInCount;
  out->Header(kBuiltInFormatCount, 2);
  out->U16(UInt16(builtIn));
  status = out->End();
  std::vector<SInt16> entryOfXF; /* XF 20 onward */
  for (Column& c : *columns) {
    VariableAttributes a{};
    qimGetVariableAttributes(c.variable, &a);
    c.dataType = a.dataType;
    const SInt16 e = MatchVariableFormat(a, table);
    if (e == 0) {
      c.xf = kDefaultCellXF;
      continue;
    }
    auto at = std::find(entryOfXF.begin(), entryOfXF.end(), e);
    if (at == entryOfXF.end()) at = entryOfXF.insert(entryOfXF.end(), e);
    c.xf = UInt16(kFirstOwnXF + (at - entryOfXF.begin()));
  }
  for (SInt16 k = 1; status == kOMDone && k <= builtIn; ++k) {
    Str255 item;
    PascalOf(tableID, k, item);
    status = WriteFormat(out, item, ansi);
  }
  std::vector<UInt16> formatOfXF;
  SInt32 next = builtIn;
  for (SInt16 e : entryOfXF) {
    if (e < builtIn) {
      formatOfXF.push_back(UInt16(e));
      continue;
    }
    Str255 item;
    PascalOf(tableID, SInt16(e + 1), item);
    if (status == kOMDone) status = WriteFormat(out, item, ansi);
    formatOfXF.push_back(UInt16(next++));
  }
  if (status == kOMDone) status = WriteBlock(out, kXFBlockType);
  for (size_t k = 0; status == kOMDone && k < formatOfXF.size(); ++k) {
    out->Header(kXF4, 12);
    out->U8(kOwnXFFont);
    out->U8(UInt8(formatOfXF[k]));
    out->U16(kOwnXFProtection);
    out->U8(kOwnXFAlignment);
    out->U8(kOwnXFUsed);
    out->U16(kOwnXFBackground);
    out->U32(0);
    status = out->End();
  }
  return status;
}

void CellHeader(RecordOutput* out, UInt16 id, UInt16 length, SInt32 row, size_t column, UInt16 xf) {
  UInt8* p = out->Room(10);
  nble::PutU16(p, id);
  nble::PutU16(p + 2, length);
  nble::PutU16(p + 4, UInt16(row));
  nble::PutU16(p + 6, UInt16(column));
  nble::PutU16(p + 8, xf);
}

void Label(RecordOutput* out, SInt32 row, size_t column, UInt16 xf, const UInt8* text, size_t n) {
  CellHeader(out, kLabel, UInt16(n + 8), row, column, xf);
  UInt8* p = out->Room(2 + n);
  nble::PutU16(p, UInt16(n));
  if (n > 0) std::memcpy(p + 2, text, n);
}

void Label(RecordOutput* out, SInt32 row, size_t column, UInt16 xf, ConstStr255Param text) {
  Label(out, row, column, xf, text + 1, text[0]);
}

void NumberCell(RecordOutput* out, SInt32 row, size_t column, UInt16 xf, double x) {
  CellHeader(out, kNumber, 14, row, column, xf);
  nble::PutDouble(out->Room(8), x);
}

/* The element types whose cells are written straight from a span's bytes:
   their missing value and their number read as IsMissing and ConvertType
   read them, and texts. Any other type goes through a Finger. */
enum SpanKind : UInt8 { kOtherKind, kShortKind, kLongKind, kRealKind, kSingleKind, kDateKind, kTextKind };

UInt8 SpanKindOf(UInt32 type) {
  switch (type) {
    case kShortType: return kShortKind;
    case kLongType: return kLongKind;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: return kRealKind;
    case kSingleType: return kSingleKind;
    case kDateType: return kDateKind;
    case kTextType: return kTextKind;
    default: return kOtherKind;
  }
}

/* What the writing of spans needs once: the missing values of the integer
   types, and the widest character of the port's font. A text is shortened
   to the level text width (MString) only when it is measured wider than
   that; n characters are never wider than n of the widest one, so shorter
   texts are copied without being measured. */
struct SpanWriting {
  SInt16 missingShort = 0;
  SInt32 missingLong = 0;
  SInt32 widestCharacter = 0;

  SpanWriting() : missingShort(ReturnMissingInt()), missingLong(ReturnMissingLong()) {
    for (SInt16 c = 0; c < 256; ++c) widestCharacter = std::max<SInt32>(widestCharacter, CharWidth(c));
  }
  bool FitsUnmeasured(size_t n) const { return SInt64(n) * std::max<SInt32>(widestCharacter, 0) <= kLevelTextWidth; }
};

/* The cell of a column's run at `k`, as the row reader gives it: the
   column's Finger fields, the element's bytes, a text in `held`. */
void CellFromRun(const Column& col, const ColumnRun& run, SInt32 k, Str255 held, Finger* f) {
  *f = col.model;
  std::memset(f->value, 0, sizeof f->value);
  const UInt8* at = run.span.values + size_t(k) * size_t(run.span.width);
  if (run.span.dataType == kTextType) {
    UInt32 slot = 0;
    std::memcpy(&slot, at, sizeof slot);
    const UInt8* text = nullptr;
    if (slot != 0 && SSViewHasSlot(run.texts, slot)) {
      SSWStringPtr2Str255(SSViewString(run.texts, slot), held);
      text = held;
    }
    std::memcpy(f->value, &text, sizeof text);
  } else {
    std::memcpy(f->value, at, size_t(run.span.width));
  }
}

/* The cell of a run's element `k` written straight from its bytes: the
   same record the Finger of that element gives below, or none for a
   missing value. False for a text that must be measured, which the caller
   writes through its Finger. */
bool WriteSpanCell(RecordOutput* out, SInt32 row, size_t column, const Column& col, const ColumnRun& run, SInt32 k,
                   const SpanWriting& how) {
  const UInt8* at = run.span.values + size_t(k) * size_t(run.span.width);
  double x = 0;
  switch (run.kind) {
    case kShortKind: {
      SInt16 v;
      std::memcpy(&v, at, sizeof v);
      if (v == how.missingShort) return true;
      x = v;
      break;
    }
    case kLongKind: {
      SInt32 v;
      std::memcpy(&v, at, sizeof v);
      if (v == how.missingLong) return true;
      x = v;
      break;
    }
    case kRealKind:
      std::memcpy(&x, at, sizeof x);
      if (!std::isfinite(x)) return true;
      break;
    case kSingleKind: {
      float v;
      std::memcpy(&v, at, sizeof v);
      if (!std::isfinite(v)) return true;
      x = v;
      break;
    }
    case kDateKind: {
      UInt32 v;
      std::memcpy(&v, at, sizeof v);
      if (v == 0) return true;
      x = v;
      break;
    }
    case kTextKind: {
      UInt32 slot;
      std::memcpy(&slot, at, sizeof slot);
      if (slot == 0 || !SSViewHasSlot(run.texts, slot)) return true;
      /* As SSWStringPtr2Str255 takes a stored string: at most 255 bytes. */
      const UInt8* held = SSViewString(run.texts, slot);
      size_t n = 0;
      if (held != nullptr && (reinterpret_cast<uintptr_t>(held) & 1) == 0) {
        SInt16 length;
        std::memcpy(&length, held, sizeof length);
        n = size_t(std::clamp<int>(length, 0, 255));
      }
      if (!how.FitsUnmeasured(n)) return false;
      Label(out, row, column, col.xf, n > 0 ? held + 2 : nullptr, n);
      return true;
    }
    default: return false;
  }
  if (col.dataType == kDateType) x /= kSecondsPerDay;
  NumberCell(out, row, column, col.xf, x);
  return true;
}

OMStatus WriteRow(RecordOutput* out, SInt32 row, const std::vector<Column>& columns, const std::vector<ColumnRun>& runs,
                  SInt32 k, const SpanWriting& how) {
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    if (row == 0) {
      Str255 name;
      GetVariableName(col.variable, name);
      Label(out, 0, c, kDefaultCellXF, name);
      continue;
    }
    if (row > col.rows) continue;
    if (col.spanReader != nullptr && k < runs[c].span.count && runs[c].kind != kOtherKind &&
        WriteSpanCell(out, row, c, col, runs[c], k, how)) {
      continue;
    }
    Finger f;
    Str255 held;
    if (col.spanReader != nullptr && k < runs[c].span.count) {
      CellFromRun(col, runs[c], k, held, &f);
    } else {
      ClearFinger(&f);
      const OSErr err = GetValue(&f, col.variable, UInt32(row), 0, nullptr);
      if (err != noErr) {
        DisposeFinger(&f);
        return err;
      }
    }
    if (IsMissing(&f)) {
      DisposeFinger(&f);
      continue;
    }
    if (f.type == kTextType || f.type == kEnumType) {
      Str255 text;
      MString(text, &f, 0, kLevelTextWidth);
      Label(out, row, c, col.xf, text);
    } else {
      Finger e;
      ClearFinger(&e);
      e.type = kExtendedType;
      TransValue(&f, &e);
      double x = 0;
      ConvertType(&e, &x);
      if (col.dataType == kDateType) x /= kSecondsPerDay;
      NumberCell(out, row, c, col.xf, x);
    }
    DisposeFinger(&f);
  }
  return out->End();
}

/* DIMENSIONS, after the size alert when the data set is larger than a
   worksheet; 816 when the user cancels. */
OMStatus WriteDimensions(RecordOutput* out, WorksheetWriteState* s) {
  SInt64 rows = SInt64(s->rowCount) + 1;
  if (rows > kMaxSheetRows || s->variableCount > kMaxSheetColumns) {
    rows = std::min<SInt64>(rows, kMaxSheetRows);
    s->variableCount = std::min(s->variableCount, kMaxSheetColumns);
    Str255 text, empty = {0};
    GetIndString(text, kMessageTexts, kTooLargeItem);
    ParamText(text, empty, empty, empty);
    if (WLCautionAlert(kCautionAlertID, nullptr) == kCancelItem) return kCancelled;
  }
  out->Header(kDimensions, 10);
  out->U16(0);
  out->U16(UInt16(rows));
  out->U16(0);
  out->U16(UInt16(s->variableCount));
  out->U16(0);
  s->rowCount = SInt32(rows - 1);
  return out->End();
}

/* Spans for the columns of the data layer's own class only: a subclass may
   answer its values otherwise, so it is asked cell by cell, and so are
   levels, whose element is not the value's layout. */
void TakeSpanReaders(std::vector<Column>* columns) {
  for (Column& c : *columns) {
    if (c.rows < 1 || OMGetObjectClass(c.variable) != kTDataVariableClass) continue;
    if (GetVariableDataType(c.variable) == kEnumType) continue;
    FastAccessMessage m{};
    m.header.target = c.variable;
    m.header.code = kColFastAccess;
    if (OMSendMessage(&m.header) != kOMDone || m.reader == nullptr || m.spanReader == nullptr) continue;
    ColumnRowSpan probe{};
    if (m.spanReader(m.context, 1, 0, &probe) != noErr) continue;
    Finger f;
    ClearFinger(&f);
    m.reader(m.context, 1, &f);
    c.model = f;
    c.model.owns = 0;
    DisposeFinger(&f);
    c.spanReader = m.spanReader;
    c.context = m.context;
  }
}

OMStatus WriteCellRows(RecordOutput* out, WorksheetWriteState* s, const std::vector<Column>& all) {
  std::vector<Column> columns(all.begin(), all.begin() + s->variableCount);
  if (s->rowCount > 0) PrepABunchOfVariables(s->variableCount, s->variables);
  TakeSpanReaders(&columns);
  std::vector<ColumnRun> runs(columns.size());
  const SpanWriting how;
  OMStatus status = WriteRow(out, 0, columns, runs, 0, how);
  for (SInt32 first = 1; status == kOMDone && first <= s->rowCount; first += kSpanRows) {
    const SInt32 chunk = std::min(kSpanRows, s->rowCount - first + 1);
    for (size_t i = 0; i < columns.size(); ++i) {
      runs[i] = ColumnRun{};
      const Column& c = columns[i];
      if (c.spanReader != nullptr && c.spanReader(c.context, first, chunk, &runs[i].span) != noErr) {
        runs[i].span = ColumnRowSpan{};
      }
      /* Nothing changes a store while rows are written: its handle is
         checked once per run. */
      SSBeginReading(runs[i].span.texts, &runs[i].texts);
      runs[i].kind = SpanKindOf(runs[i].span.dataType);
    }
    for (SInt32 k = 0; k < chunk; ++k) {
      const SInt32 r = first + k;
      status = WriteRow(out, r, columns, runs, k, how);
      if (status != kOMDone) break;
      if (s->indicator != nullptr && r % kIndicatorEveryRows == 0) UpdateIndicatorValue(s->indicator, r);
    }
  }
  if (s->rowCount > 0) UnprepABunchOfVariables(s->variableCount, s->variables);
  return status;
}

OMStatus WriteSheet(ObjectID dataSet, ObjectID stream, WorksheetWriteState* s) {
  UInt32 count = 0;
  OMStatus status = TellMeYourVariables(dataSet, &count, &s->variables);
  if (status != kOMDone) return status;
  s->variableCount = SInt32(count);
  s->rowCount = count > 0 && s->variables != nullptr ? MaximumRowCount(SInt32(count), s->variables) : 0;
  status = GetDataSetFontNSize(dataSet, &s->fontNumber, &s->fontSize);
  if (status != kOMDone) return status;
  std::vector<Column> columns;
  for (UInt32 i = 0; i < count; ++i) {
    const ObjectID v = reinterpret_cast<ObjectID*>(*s->variables)[i];
    columns.push_back({v, 0, 0, GetVariableRowCount(v)});
  }

  /* Nobody reads the sum of a worksheet's stream; summing would pass over
     every byte once more. */
  StreamStopChecksum(stream);
  RecordOutput out(stream);
  out.Header(kBOF4, 6);
  out.U16(0);
  out.U16(kBOFWorksheet);
  out.U16(0);
  SInt16 codePage = 0;
  if (GetDataSetCodePage(dataSet, &codePage) != noErr) codePage = SInt16(kCodePageAnsi);
  if (UInt16(codePage) == kCodePageMacRomanWindows) codePage = SInt16(kCodePageMacRoman);
  out.Header(kCodePage, 2);
  out.U16(UInt16(codePage));
  const bool ansi = UInt16(codePage) == kCodePageAnsi || UInt16(codePage) == kCodePageAnsiToo;
  out.Header(kDateMode, 2);
  out.U16(kDate1904);
  s->formatTableID = FindFormatTable();
  status = WriteFonts(&out, s->fontNumber, s->fontSize);
  if (status == kOMDone) status = WriteFormatsAndXFs(&out, s->formatTableID, ansi, &columns);
  if (status == kOMDone) status = WriteBlock(&out, kStyleBlockType);
  if (status == kOMDone) status = WriteDimensions(&out, s);
  if (status != kOMDone) return status;
  if (SInt64(s->variableCount) * (SInt64(s->rowCount) + 1) > 0) {
    Str255 title;
    GetIndString(title, kIndicatorTexts, 6);
    s->indicator = ShowNoStopIndicator(title, s->rowCount);
  }
  status = WriteCellRows(&out, s, columns);
  if (status != kOMDone) return status;
  out.Header(kEOF, 0);
  status = out.Flush();
  if (status != kOMDone) return status;
  SInt32 end = 0;
  status = ReturnStreamPosition(stream, &end);
  if (status == kOMDone) status = SetFileEOF(stream, end);
  if (s->indicator != nullptr) UpdateIndicatorValue(s->indicator, s->rowCount);
  return status;
}

}  // namespace

OMStatus WriteWorksheet(ObjectID dataSet, ObjectID stream) {
  WorksheetWriteState s;
  OMStatus status;
  try {
    status = WriteSheet(dataSet, stream, &s);
  } catch (const std::bad_alloc&) {
    status = memFullErr;
  }
  RemoveIndicator(&s.indicator);
  if (s.xfByVariable != nullptr) DisposeHandle(s.xfByVariable);
  if (s.variables != nullptr) DisposeHandle(s.variables);
  return status;
}

}  // namespace excel
