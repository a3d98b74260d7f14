/*
** The worksheet reader: a BIFF3 or BIFF4 worksheet becomes the columns of
** the new data set that message 401 names.
**
** Two passes over the file. The first reads the header (fonts, formats, XF
** records, code page, date system, dimensions) and counts, per column, the
** kinds of cells it holds; from the counts it chooses each column's type and
** whether the first row names the columns. The second reads the values into
** new variables, which join the data set only when everything was read: on
** any failure they are disposed and the data set keeps no column.
**
** Every field is taken from a record whose whole body is in hand and is
** checked against that body's length; a cell record too short for its fixed
** fields is passed over in both passes alike, so the counts and the values
** always describe the same cells. A text FORMULA takes its text only from a
** STRING record directly after it; any other record there is read as itself.
*/
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "browsers.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "pascal_strings.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/win32/system_calls.h"
#include "string_store.h"
#include "plugins/excel/excel.h"
#include "window_class.h"
#include "window_layer.h"
#include "plugins/excel/worksheet_reader_parts.h"

namespace excel {

namespace wsread {

/* The bytes each cell record needs beyond the cell header. */
static size_t CellBodyNeeded(UInt16 id) {
  switch (id) {
    case kNumber: return kCellHeaderSize + 8;
    case kRK: return kCellHeaderSize + 4;
    case kLabel: return kCellHeaderSize + 2;
    case kBoolErr: return kCellHeaderSize + 2;
    default: return kCellHeaderSize + 8; /* FORMULA: its result */
  }
}

bool CellFits(const BiffRecord& r) { return r.cell && r.length >= CellBodyNeeded(r.id); }

/* The characters a LABEL or STRING keeps of those its body holds. */
size_t TextLength(const UInt8* p, size_t available) {
  return available < 2 ? 0 : std::min<size_t>({nble::GetU16(p), available - 2, kMaxTextLength});
}

/* The bytes of a string store's block for n characters: slack byte, zero
   byte, 16-bit length, the characters, an even size of at least 6. */
size_t StringBlockSize(size_t n) {
  return (std::max<size_t>(n + kStringBlockOverhead, kStringBlockMinimum) + 1) & ~size_t(1);
}

double ReadDouble(const UInt8* p) {
  const UInt64 bits = UInt64(nble::GetU32(p)) | UInt64(nble::GetU32(p + 4)) << 32;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

void Dispose(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

OMStatus Alert(WorksheetReadState* s, SInt16 item) {
  RemoveIndicator(&s->indicator);
  Str255 text, empty = {0};
  GetIndString(text, kMessageTexts, item);
  ParamText(text, empty, empty, empty);
  WLStopAlert(kStopAlertID, nullptr);
  return kCancelled;
}

static void SetIndicatorText(WorksheetReadState* s, SInt16 item) {
  if (s->indicator == nullptr) return;
  Str255 text;
  GetIndString(text, kIndicatorTexts, item);
  UpdateIndicatorText(s->indicator, text);
}

void SetIndicator(WorksheetReadState* s, SInt64 value) {
  if (s->indicator != nullptr) UpdateIndicatorValue(s->indicator, SInt32(std::min<SInt64>(value, INT32_MAX)));
}

OMStatus SkipBody(RecordInput* in, const BiffRecord& r) {
  const SInt32 end = InputPosition(*in) + r.length;
  if (end > in->length) return eofErr;
  return SeekInput(in, end);
}

OMStatus ReadBody(RecordInput* in, BiffRecord* r) {
  OMStatus status = NeedBytes(in, r->length);
  if (status != kOMDone) return status;
  r->body = in->window + in->at;
  in->at += r->length;
  return kOMDone;
}

/* The next record's identifier, the position left as it was; 0 at the end. */
UInt16 PeekIdentifier(RecordInput* in) {
  if (NeedBytes(in, 4) != kOMDone) return 0;
  return nble::GetU16(in->window + in->at);
}

static void ConvertText(const UInt8* p, size_t n, const WorksheetReadState* s, UInt8* into) {
  const char* from = reinterpret_cast<const char*>(p);
  char* to = reinterpret_cast<char*>(into);
  const bool fileAnsi = s->fileCodePage == kCodePageAnsi || s->fileCodePage == kCodePageAnsiToo;
  const bool fileMac = s->fileCodePage == kCodePageMacRoman || s->fileCodePage == kCodePageMacRomanWindows;
  if (s->dataSetCodePage == kCodePageMacRomanWindows && fileAnsi) {
    ASI_AnsiToMacBuf(from, to, long(n), kASIPlainText);
  } else if (s->dataSetCodePage == kCodePageAnsi && fileMac) {
    ASI_MacToAnsiBuf(from, to, long(n), kASIPlainText);
  } else {
    std::memcpy(to, from, n);
  }
}

static void ReadText(const UInt8* p, size_t available, const WorksheetReadState* s, Str255 text) {
  const size_t n = TextLength(p, available);
  ConvertText(p + 2, n, s, text + 1);
  text[0] = UInt8(n);
}

/* The value of one cell into `f`; a text result stays in `text`. */
static OMStatus ReadCellValue(RecordInput* in, const WorksheetReadState* s, const BiffRecord& r, Finger* f, Str255 text) {
  const UInt8* b = r.body;
  auto number = [f](double x) {
    f->type = kExtendedType;
    ExtendedToInternal(f, x);
  };
  auto boolean = [f](UInt8 value) {
    f->type = kShortType;
    ExtendedToInternal(f, value);
  };
  switch (r.id) {
    case kNumber: number(ReadDouble(b + 6)); return kOMDone;
    case kRK: number(DecodeRK(nble::GetU32(b + 6))); return kOMDone;
    case kLabel:
      ReadText(b + 6, r.length - 6, s, text);
      PointFingerAtString(f, text);
      return kOMDone;
    case kBoolErr:
      if (b[7] == 0) boolean(b[6]);
      return kOMDone;
    default: break;
  }
  if (nble::GetU16(b + 12) != 0xFFFF) {
    number(ReadDouble(b + 6));
    return kOMDone;
  }
  if (b[6] == kResultBoolean) boolean(b[8]);
  if (b[6] != kResultText) return kOMDone;
  /* Only a STRING directly after the formula is its text. */
  const SInt32 back = InputPosition(*in);
  if (PeekIdentifier(in) != kString) return kOMDone;
  BiffRecord next;
  OMStatus status = ReadRecordHeader(in, &next, s, false);
  if (status != kOMDone) return SeekInput(in, back);
  ReadText(next.body, next.length, s, text);
  PointFingerAtString(f, text);
  return kOMDone;
}

/* One column's values while the cells are read: its data block in the
   variable's own layout, filled in place, and for a text column the heap
   of its string store, its blocks added end to end. The column joins
   its variable whole once every cell is read, instead of a message and a
   string allocation per cell. */
struct ColumnFill {
  Finger like;               /* the variable's type, flavor and digits */
  size_t width = 0;
  Handle data = nullptr;
  Handle heap = nullptr;     /* string blocks in the store's layout */
  size_t heapUsed = 0;
  size_t heapRoom = 0;       /* the heap's size */
  UInt32 strings = 0;        /* blocks in the heap, slot k the k-th */
  bool full = false;         /* the heap could not grow */

  ColumnFill() { ClearFinger(&like); }
  ColumnFill(const ColumnFill&) = delete;
  ColumnFill& operator=(const ColumnFill&) = delete;
  ~ColumnFill() {
    Dispose(&data);
    Dispose(&heap);
  }

  /* Room for `more` heap bytes, the heap doubling as it fills. */
  bool Room(size_t more) {
    if (heapUsed + more <= heapRoom) return true;
    const size_t want = std::max(heapUsed + more, std::max(heapRoom * 2, kFirstHeapSize));
    if (want > kMaxHeapSize) return false;
    if (heap == nullptr) {
      heap = NewHandle(Size(want));
      if (heap == nullptr) return false;
    } else if (NiceSetHandleSize(heap, Size(want)) != noErr) {
      return false;
    }
    heapRoom = want;
    return true;
  }

  /* A string block of `n` characters: slack byte, zero byte, 16-bit
     length, the characters (put in place by `put`), an even size of at
     least 6. Answers the new slot, 0 without memory. */
  template <class Put>
  UInt32 AddBlock(size_t n, Put put) {
    const size_t size = StringBlockSize(n);
    if (!Room(size)) {
      full = true;
      return 0;
    }
    UInt8* block = reinterpret_cast<UInt8*>(*heap) + heapUsed;
    block[0] = UInt8(size - kStringBlockOverhead - n);
    block[1] = 0;
    nble::PutU16(block + 2, UInt16(n));
    put(block + kStringBlockOverhead);
    for (size_t i = kStringBlockOverhead + n; i < size; ++i) block[i] = 0;
    heapUsed += size;
    return ++strings;
  }

  UInt32 AddText(const UInt8* text) {
    return AddBlock(text[0], [text](UInt8* to) { std::memcpy(to, text + 1, text[0]); });
  }

  /* A cell's value stored as the variable would store it: converted to its
     type when it is of another, a text added to the store. False when the
     text's store cannot grow. */
  bool Store(size_t index, const Finger& f) {
    UInt8* at = reinterpret_cast<UInt8*>(*data) + index * width;
    if (like.type == kTextType) {
      Finger converted = like;
      const Finger* text = &f;
      if (f.type != kTextType) {
        TransValue(&f, &converted);
        text = &converted;
      }
      const UInt8* s = nullptr;
      std::memcpy(&s, text->value, sizeof s);
      const UInt32 slot = s != nullptr && s[0] > 0 ? AddText(s) : 0;
      std::memcpy(at, &slot, sizeof slot);
      if (text == &converted) DisposeFinger(&converted);
      return !full;
    }
    if (f.type == like.type) {
      std::memcpy(at, f.value, width);
    } else {
      Finger converted = like;
      TransValue(&f, &converted);
      std::memcpy(at, converted.value, width);
      DisposeFinger(&converted);
    }
    return true;
  }
};

/* The blocks of the columns' values, every element missing. */
static OSErr MakeColumnFills(const WorksheetReadState& s, Handle variables, SInt32 columns, SInt32 rows,
                      std::vector<ColumnFill>* fills) {
  try {
    *fills = std::vector<ColumnFill>(size_t(columns));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  for (SInt32 i = 0; i < columns; ++i) {
    ColumnFill& c = (*fills)[size_t(i)];
    VariableAttributes a{};
    qimGetVariableAttributes(Items<ObjectID>(variables)[i], &a);
    c.like.type = a.dataType;
    c.like.digits = SInt16(a.digits);
    c.like.owner = a.category;
    c.like.flavor = a.flavor;
    c.width = size_t(VariableElementWidth(a.dataType));
    if (c.width == 0) return paramErr;
    c.data = NewHandle(Size(rows) * Size(c.width));
    if (c.data == nullptr) return memFullErr;
    UInt8* at = reinterpret_cast<UInt8*>(*c.data);
    if (a.dataType == kTextType) {
      std::memset(at, 0, size_t(rows) * c.width);
      /* The heap is made once at the size the column's labels need. */
      const size_t column = size_t(s.firstColumn) + size_t(i);
      const size_t labels = column < s.labelBytes.size() ? s.labelBytes[column] : 0;
      if (labels > 0 && labels <= kMaxHeapSize && !c.Room(labels)) return memFullErr;
      continue;
    }
    Finger missing;
    ClearFinger(&missing);
    missing.type = a.dataType;
    ReturnMissing(&missing);
    if (c.width == sizeof(UInt64)) {
      for (SInt32 r = 0; r < rows; ++r) std::memcpy(at + size_t(r) * sizeof(UInt64), missing.value, sizeof(UInt64));
    } else {
      for (SInt32 r = 0; r < rows; ++r) std::memcpy(at + size_t(r) * c.width, missing.value, c.width);
    }
  }
  return noErr;
}

/* Each variable takes its column's block and string store, then its rows
   (the block already holds them, so nothing is allocated again). */
static OMStatus GiveColumnFills(Handle variables, SInt32 rows, std::vector<ColumnFill>* fills) {
  /* The slot table of one store at a time: the blocks were added end to
     end, slot k's the k-th, so their offsets are read off the heap. */
  std::vector<UInt32> slots;
  for (size_t i = 0; i < fills->size(); ++i) {
    ColumnFill& c = (*fills)[i];
    const ObjectID v = Items<ObjectID>(variables)[i];
    StringStore store = nullptr;
    if (c.full) return memFullErr;
    if (c.strings > 0) {
      try {
        slots.resize(c.strings);
      } catch (const std::bad_alloc&) {
        return memFullErr;
      }
      const UInt8* heap = reinterpret_cast<const UInt8*>(*c.heap);
      size_t offset = 0;
      for (UInt32 k = 0; k < c.strings; ++k) {
        nble::PutU32(&slots[k], UInt32(offset));
        offset += kStringBlockOverhead + nble::GetU16(heap + offset + 2) + heap[offset];
      }
      SetHandleSize(c.heap, Size(c.heapUsed)); /* a shrink */
      const OSErr err = SSAdoptHeap(&c.heap, UInt32(c.heapUsed), slots.data(), c.strings, &store);
      if (err != noErr) return err;
    }
    VariableDataMessage m{};
    m.header.target = v;
    m.header.code = kVarReplaceData;
    m.data = c.data;
    m.textStore = store;
    m.copy = 0;
    const OMStatus status = OMSendMessage(&m.header);
    if (status != kOMDone) {
      if (store != nullptr) SSDispose(&store);
      return status;
    }
    c.data = nullptr;
    const OSErr err = SetVariableRowCount(v, rows);
    if (err != noErr) return err;
  }
  return kOMDone;
}

}  // namespace wsread

using namespace wsread;

double SerialToSeconds(double serial, bool date1904) {
  if (!date1904 && serial >= 1.0) serial -= kDays1900To1904;
  return serial * kSecondsPerDay;
}

OMStatus ReadRecordHeader(RecordInput* in, BiffRecord* r, const WorksheetReadState* s, bool headerOnly) {
  if (headerOnly) {
    *r = BiffRecord{};
    r->position = InputPosition(*in);
    OMStatus status = NeedBytes(in, 4);
    if (status != kOMDone) return status;
    const UInt8* p = in->window + in->at;
    r->id = nble::GetU16(p);
    r->length = nble::GetU16(p + 2);
    in->at += 4;
    return kOMDone;
  }
  return TakeRecord(in, r, CellFormats(s));
}

OMStatus ScanWorksheet(RecordInput* in, WorksheetReadState* s) {
  Str255 title;
  GetIndString(title, kIndicatorTexts, 1);
  s->indicator = ShowStoppableIndicator(title, SInt32(std::min<SInt64>(SInt64(in->length) * 2, INT32_MAX)));
  if (s->indicator != nullptr) MakeNotesShowInThisIndicator(s->indicator);
  SetIndicatorText(s, 2);
  OMStatus status = ReadWorksheetHeader(in, s);
  if (status != kOMDone) return status;
  const SInt32 cellArea = InputPosition(*in);
  const Size columns = Size(s->columnBound);
  Handle first = NewHandleClear(columns * Size(sizeof(CellCounts)));
  Handle other = NewHandleClear(columns * Size(sizeof(CellCounts)));
  s->columnAttributes = NewHandleClear(columns * Size(sizeof(VariableAttributes)));
  if ((columns > 0 && (first == nullptr || other == nullptr || s->columnAttributes == nullptr))) status = memFullErr;
  try {
    s->labelBytes.assign(size_t(columns), 0);
  } catch (const std::bad_alloc&) {
    status = memFullErr;
  }
  if (status == kOMDone) {
    SetIndicatorText(s, 3);
    /* Without columns no cell is counted, and the tables are not touched. */
    CellCounts* firstCounts = first != nullptr ? Items<CellCounts>(first) : nullptr;
    CellCounts* otherCounts = other != nullptr ? Items<CellCounts>(other) : nullptr;
    status = CountCells(in, s, firstCounts, otherCounts);
  }
  if (status == kOMDone) {
    for (SInt32 i = 0; i < s->columnCount; ++i) {
      CellCounts c = Items<CellCounts>(other)[s->firstColumn + i];
      if (s->namesRow == 0) AddCellCounts(Items<CellCounts>(first)[s->firstColumn + i], &c);
      Items<VariableAttributes>(s->columnAttributes)[i] = ChooseColumnType(c);
    }
    if (s->columnAttributes != nullptr) {
      SetHandleSize(s->columnAttributes, Size(s->columnCount) * Size(sizeof(VariableAttributes)));
    }
    status = SeekInput(in, cellArea);
  }
  Dispose(&first);
  Dispose(&other);
  if (status != kOMDone) Dispose(&s->columnAttributes);
  return status;
}

namespace {

OMStatus ReadCells(RecordInput* in, WorksheetReadState* s, Handle variables, std::vector<ColumnFill>* fills) {
  const SInt64 length = in->length;
  if (s->firstCellPosition == 0) {
    SetIndicator(s, 2 * length);
    return kOMDone;
  }
  OMStatus status = SeekInput(in, s->firstCellPosition);
  SInt32 records = 0;
  const CellFormats formats(s);
  while (status == kOMDone) {
    if (records % kStopPollEvery == 0 && StopComputation()) return kCancelled;
    if (++records % kIndicatorEvery == 0) SetIndicator(s, length + InputPosition(*in));
    BiffRecord r;
    bool more = false;
    status = NextCellRecord(in, formats, &r, &more);
    if (status != kOMDone || !more) break;
    if (CellFits(r) && r.column < s->columnBound && r.row >= s->firstRow && r.column >= s->firstColumn &&
        r.column - s->firstColumn < s->columnCount) {
      const SInt32 row = r.row - s->firstRow;
      const SInt32 column = r.column - s->firstColumn;
      /* The counting pass saw every row, so each cell has its element. */
      const SInt32 index = s->namesRow != 0 ? row - 1 : row;
      ColumnFill& fill = (*fills)[size_t(column)];
      const bool data = index >= 0 && index < s->dataRowCount;
      /* The common cells go straight into their column: a number into a
         column of numbers, a label into a column of texts, as the Finger
         path below would store them. */
      if (data && fill.like.type == kExtendedType && (r.id == kNumber || r.id == kRK)) {
        double x = r.id == kNumber ? ReadDouble(r.body + 6) : DecodeRK(nble::GetU32(r.body + 6));
        if (r.format.dataType == kDateType) x = SerialToSeconds(x, s->date1904 != 0);
        std::memcpy(reinterpret_cast<UInt8*>(*fill.data) + size_t(index) * sizeof x, &x, sizeof x);
      } else if (data && fill.like.type == kTextType && r.id == kLabel) {
        const size_t n = TextLength(r.body + 6, r.length - 6);
        UInt32 slot = 0;
        if (n > 0) {
          slot = fill.AddBlock(n, [&](UInt8* to) { ConvertText(r.body + 8, n, s, to); });
          if (fill.full) status = memFullErr;
        }
        std::memcpy(reinterpret_cast<UInt8*>(*fill.data) + size_t(index) * sizeof slot, &slot, sizeof slot);
      } else {
        Finger f;
        ClearFinger(&f);
        Str255 text;
        text[0] = 0;
        status = ReadCellValue(in, s, r, &f, text);
        if (status != kOMDone) break;
        if (s->namesRow == 0 || row != 0) {
          if (f.type == kExtendedType && r.format.dataType == kDateType) {
            double x = 0;
            ConvertType(&f, &x);
            ExtendedToInternal(&f, SerialToSeconds(x, s->date1904 != 0));
          }
          if (data && !fill.Store(size_t(index), f)) status = memFullErr;
        } else if (f.type == kTextType) {
          SetVariableName(Items<ObjectID>(variables)[column], text);
        }
      }
    }
    if (EndsCells(r.id)) break;
  }
  SetIndicator(s, 2 * length);
  return status;
}

}  // namespace

void DisposeReadState(WorksheetReadState* s) {
  Dispose(&s->formatByXF);
  Dispose(&s->attributesByFormat);
  Dispose(&s->columnAttributes);
}

OMStatus ReadWorksheet(OMMessage* /* message */, ObjectID dataSet) {
  WorksheetReadState s;
  const ObjectID document = OMGetObjectDocument(dataSet);
  ObjectID stream = 0;
  OMStatus status = GetDocumentsDataStream(document, &stream);
  if (status == kOMDone && stream == 0) status = paramErr;
  if (status != kOMDone) return status;

  Str255 name, suffix;
  OMGetNameString(stream, name);
  win32::OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  const bool win32s = win32::GetVersionExA(&version) && version.dwPlatformId == kWin32s;
  GetIndString(suffix, kMessageTexts, win32s ? kNameSuffixWin32sItem : kNameSuffixItem);
  MyConCat(name, suffix);
  OMSetNameString(dataSet, name);

  SignalStart();
  RecordInput in;
  status = PositionStream(stream, 0);
  if (status == kOMDone) status = OpenRecordInput(stream, &in);
  if (status == kOMDone) status = ScanWorksheet(&in, &s);
  Handle variables = nullptr;
  SInt32 made = 0;
  if (status == kOMDone) {
    SInt16 codePage = 0;
    s.dataSetCodePage = GetDataSetCodePage(dataSet, &codePage) == noErr ? UInt16(codePage) : UInt16(kCodePageAnsi);
    SetIndicatorText(&s, 4);
    variables = NewHandleClear(Size(s.columnCount) * Size(sizeof(ObjectID)));
    if (variables == nullptr && s.columnCount > 0) status = memFullErr;
    for (SInt32 i = 0; status == kOMDone && i < s.columnCount; ++i) {
      const ObjectID v = OMNewObject(kTDataVariableClass, document);
      if (v == 0) {
        status = memFullErr;
        break;
      }
      Items<ObjectID>(variables)[made++] = v;
      const VariableAttributes a = Items<VariableAttributes>(s.columnAttributes)[i];
      status = qimSetVariableAttributes(v, &a);
    }
  }
  if (status == kOMDone) {
    std::vector<ColumnFill> fills;
    status = MakeColumnFills(s, variables, made, s.dataRowCount, &fills);
    if (status == kOMDone) {
      SetIndicatorText(&s, 5);
      status = ReadCells(&in, &s, variables, &fills);
    }
    if (status == kOMDone && s.dataRowCount != 0) status = GiveColumnFills(variables, s.dataRowCount, &fills);
  }
  if (status == kOMDone && made > 0) status = TackVariablesOntoDataSet(dataSet, made, variables, -2);
  if (status != kOMDone) {
    for (SInt32 i = 0; i < made; ++i) {
      ObjectID v = Items<ObjectID>(variables)[i];
      if (OMValidObjectID(v)) OMDisposeObject(&v);
    }
  }
  Dispose(&variables);
  DisposeReadState(&s);
  SignalEnd();
  RemoveIndicator(&s.indicator);
  if (status != kOMDone) return status;
  if (s.fontNumber != -1) SetDataSetFontNSize(dataSet, s.fontNumber, SInt16(s.fontSize));
  ShowObjectWindow(dataSet);
  SelectObjectWindow(dataSet);
  return kOMDone;
}

}  // namespace excel
