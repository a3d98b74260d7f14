/*
** The worksheet reader's first pass: the header (fonts, formats, XF
** records, code page, date system, dimensions), the counts of each
** column's kinds of cells, and the type each column takes from them (see
** worksheet_reader_parts.h).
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
#include "plugins/excel/excel.h"
#include "plugins/excel/worksheet_reader_parts.h"
#include "string_store.h"
#include "window_class.h"
#include "window_layer.h"

namespace excel {
namespace wsread {

static bool IsFormat(UInt16 id) { return id == kFormat3 || id == kFormat4; }
static bool IsXF(UInt16 id) { return id == kXF3 || id == kXF4; }

// The body holds the height in twips at 0, the name's length at 6 and the name from 7. Font and
// size fall back together: a short record or a font this machine lacks gives -1 with the default
// size.
static void ReadFirstFont(const BiffRecord& r, WorksheetReadState* s) {
  const size_t length = std::min<size_t>(r.length, kMaxFontBody);
  if (length < 7) {
    s->fontNumber = -1;
    s->fontSize = kDefaultFontSize;
    return;
  }
  Str255 name;
  // The stored length is cut to what the record holds: a 17-byte record claiming 30 characters
  // gives a name of 10.
  name[0] = UInt8(std::min<size_t>(r.body[6], length - 7));
  std::memcpy(name + 1, r.body + 7, name[0]);
  int16_t number = -1;
  GetFNum(name, &number);
  const SInt16 size = SInt16(nble::GetU16(r.body) / kTwipsPerPoint);
  if (number < 0 || !RealFont(number, size)) {
    s->fontNumber = -1;
    s->fontSize = kDefaultFontSize;
  } else {
    s->fontNumber = number;
    s->fontSize = UInt16(size);
  }
}

/* The run of FORMAT records from `first` on; numbered from 0 again. */
static OMStatus ReadFormats(RecordInput* in, BiffRecord* r, WorksheetReadState* s) {
  // The table stays in the state, so a later run of FORMAT records classifies with the one already
  // loaded.
  if (!s->tableLoaded) {
    s->formatTableID = FindFormatTable();
    OSErr err = LoadFormatTable(s->formatTableID, false, &s->table);
    if (err != noErr) return err;
    s->tableLoaded = true;
  }
  s->formatCount = 0;
  for (;;) {
    OMStatus status = ReadBody(in, r);
    if (status != kOMDone) return status;
    // A BIFF4 FORMAT has two bytes before the length byte, BIFF3 none; the BOF's identifier kept
    // by ReadWorksheetHeader tells them apart.
    const size_t skip = s->bof > 0x0408 ? 2 : 0;
    Str255 format;
    format[0] = 0;
    // A body too short for a string leaves the format empty but still takes its slot below;
    // otherwise the numbers of the formats after it would shift.
    if (r->length > skip) {
      format[0] = UInt8(std::min<size_t>(r->body[skip], r->length - skip - 1));
      /* The tables' strings are Mac Roman: a Windows worksheet's currency
         symbols are compared converted. */
      const char* from = reinterpret_cast<const char*>(r->body + skip + 1);
      if (s->fileCodePage == kCodePageAnsi || s->fileCodePage == kCodePageAnsiToo) {
        ASI_AnsiToMacBuf(from, reinterpret_cast<char*>(format + 1), long(format[0]), kASIPlainText);
      } else {
        std::memcpy(format + 1, from, format[0]);
      }
    }
    const VariableAttributes a = ClassifyFormatString(format, s->formatTableID, s->table);
    if (EnsureRoom<VariableAttributes>(&s->attributesByFormat, s->formatCount + 1, kFormatTableStart,
                                       kFormatTableGrowth) != noErr) {
      return memFullErr;
    }
    Items<VariableAttributes>(s->attributesByFormat)[s->formatCount++] = a;
    // The next record is only peeked at, so one that is not a FORMAT stays unread for the loop in
    // ReadWorksheetHeader.
    if (!IsFormat(PeekIdentifier(in))) return kOMDone;
    status = ReadRecordHeader(in, r, nullptr, true);
    if (status != kOMDone) return status;
  }
}

// Builds the step from a cell's XF number to its FORMAT number, in file order: if the third XF has
// 4 in its second byte, formatByXF[2] is 4. Like ReadFormats it restarts at 0 and stops before the
// first record of another kind.
static OMStatus ReadXFs(RecordInput* in, BiffRecord* r, WorksheetReadState* s) {
  s->xfCount = 0;
  for (;;) {
    OMStatus status = ReadBody(in, r);
    if (status != kOMDone) return status;
    if (EnsureRoom<UInt16>(&s->formatByXF, s->xfCount + 1, kXFTableStart, 0) != noErr) return memFullErr;
    // A record too short to name a format is entered as kNoFormat, which keeps the numbering of
    // the XFs after it.
    Items<UInt16>(s->formatByXF)[s->xfCount++] = r->length >= 2 ? r->body[1] : kNoFormat;
    if (!IsXF(PeekIdentifier(in))) return kOMDone;
    status = ReadRecordHeader(in, r, nullptr, true);
    if (status != kOMDone) return status;
  }
}

/* The header, up to and with DIMENSIONS. A failure of reading after the BOF
   is the alert of a worksheet that ends before its dimensions. */
OMStatus ReadWorksheetHeader(RecordInput* in, WorksheetReadState* s) {
  BiffRecord r;
  if (ReadRecordHeader(in, &r, nullptr, true) != kOMDone || (r.id != kBOF3 && r.id != kBOF4)) {
    return Alert(s, kNotWorksheetItem);
  }
  s->bof = r.id;
  if (SkipBody(in, r) != kOMDone) return Alert(s, kNoDimensionsItem);
  bool dimensions = false;
  OMStatus status = kOMDone;
  while (!dimensions) {
    if (StopComputation()) return kCancelled;
    status = ReadRecordHeader(in, &r, nullptr, true);
    if (status != kOMDone) break;
    switch (r.id) {
      case kDateMode:
        status = ReadBody(in, &r);
        // Only a stored 1 selects the 1904 date system; a record shorter than two bytes leaves the
        // state as it was.
        if (status == kOMDone && r.length >= 2) s->date1904 = nble::GetU16(r.body) == 1 ? 1 : 0;
        break;
      case kCodePage:
        status = ReadBody(in, &r);
        if (status == kOMDone && r.length >= 2) s->fileCodePage = nble::GetU16(r.body);
        break;
      // FILEPASS marks an encrypted worksheet, so nothing after it is read.
      case kFilePass: return Alert(s, kPasswordItem);
      case kFont:
        status = ReadBody(in, &r);
        if (status == kOMDone) ReadFirstFont(r, s);
        // Only the first FONT of a run counts. The rest are skipped here, because each would
        // otherwise reach this case again and replace it.
        while (status == kOMDone && PeekIdentifier(in) == kFont) {
          status = ReadRecordHeader(in, &r, nullptr, true);
          if (status == kOMDone) status = SkipBody(in, r);
        }
        break;
      case kFormat3:
      case kFormat4: {
        const OMStatus formats = ReadFormats(in, &r, s);
        /* Memory and the tables' resources end the reading without an alert. */
        if (formats == memFullErr || (formats != kOMDone && formats != eofErr)) return formats;
        // An eofErr is passed on to the check after the switch, leaves the loop and so ends in the
        // missing-dimensions alert.
        status = formats;
        break;
      }
      case kXF3:
      case kXF4: {
        const OMStatus xfs = ReadXFs(in, &r, s);
        if (xfs == memFullErr) return xfs;
        status = xfs;
        break;
      }
      case kDimensions:
        status = ReadBody(in, &r);
        // The four bounds below take eight bytes; a shorter body is treated as a worksheet that
        // ended early.
        if (status == kOMDone && r.length < 8) status = eofErr;
        if (status == kOMDone) {
          // The first row and column are provisional: CountCells replaces them with those of the
          // cells it finds. The column bound stays, and limits which cells are counted.
          s->firstRow = nble::GetU16(r.body);
          s->rowBound = nble::GetU16(r.body + 2);
          s->firstColumn = nble::GetU16(r.body + 4);
          /* The format holds 256 columns; a larger stored bound would only
             make tables (and then columns) for cells that cannot be there. */
          s->columnBound = UInt16(std::min<SInt32>(nble::GetU16(r.body + 6), kMaxSheetColumns));
          dimensions = true;
        }
        break;
      default: status = SkipBody(in, r); break;
    }
    if (status != kOMDone) break;
  }
  SetIndicator(s, InputPosition(*in));
  if (!dimensions) return Alert(s, kNoDimensionsItem);
  return kOMDone;
}

// Keeps two tallies for a cell. The first is its kind, where a date or currency format outweighs
// the value; the second, in the switch at the end, is the look of its format. A 3 in a plain
// numeric format thus adds to shorts and also to one of the flavor counts.
static void CountNumber(double x, const VariableAttributes& f, CellCounts* c) {
  c->cells += 1;
  if (f.dataType == kDateType) {
    c->dates += 1;
  } else if (f.dataType == kCurrencyType) {
    c->currency += 1;
  } else if (std::isfinite(x) && std::fabs(x) <= kLargestShort && x == std::trunc(x)) {
    /* What the round trip below finds for the common cases, without it: a
       whole number a short holds (the short's missing value excluded), or
       any other whole number a long holds, or a finite fraction. */
    c->shorts += 1;
  } else if (std::isfinite(x) && std::fabs(x) <= kLargestLong && x == std::trunc(x)) {
    c->longs += 1;
  } else if (std::isfinite(x) && x != std::trunc(x)) {
    c->reals += 1;
  } else {
    // Left for the round trip are values that are not finite and whole numbers beyond a long. A
    // type is taken only if converting to it and back gives an equal, non-missing value; short is
    // tried before long, and reals take the rest.
    Finger e, narrow, back;
    ClearFinger(&e);
    e.type = kExtendedType;
    ExtendedToInternal(&e, x);
    ClearFinger(&narrow);
    narrow.type = kShortType;
    TransValue(&e, &narrow);
    ClearFinger(&back);
    back.type = kExtendedType;
    TransValue(&narrow, &back);
    if (!IsMissing(&narrow) && CompareFingers(&e, &back) == 0) {
      c->shorts += 1;
    } else {
      ClearFinger(&narrow);
      narrow.type = kLongType;
      TransValue(&e, &narrow);
      ClearFinger(&back);
      back.type = kExtendedType;
      TransValue(&narrow, &back);
      if (!IsMissing(&narrow) && CompareFingers(&e, &back) == 0) {
        c->longs += 1;
      } else {
        c->reals += 1;
      }
    }
  }
  switch (f.dataType) {
    case kExtendedType:
      c->largestDecimals = std::max<UInt32>(c->largestDecimals, f.digits);
      if (f.flavor == 2) {
        (f.digits == 0 ? c->flavor2Whole : c->flavor2Decimals) += 1;
      } else if (f.flavor == 3) {
        c->flavor3 += 1;
      } else {
        c->otherFlavor += 1;
      }
      break;
    case kCurrencyType:
      // The region is overwritten, not counted, so the column's last currency cell decides it.
      c->currencyRegion = f.flavor;
      (f.digits == 0 ? c->currencyWhole : c->currencyDecimals) += 1;
      break;
    case kDateType: {
      // Flavor 12 is counted as 11, and flavors past the last one share the overflow entry, which
      // keeps the index inside dateFlavors.
      UInt8 flavor = f.flavor == 12 ? 11 : f.flavor;
      if (flavor > kLastDateFlavor) flavor = kOverflowDateFlavor;
      c->dateFlavors[flavor] += 1;
      break;
    }
    default: break;
  }
}

// Reads at fixed offsets without checking the length, so CellFits must have accepted the record.
// The value follows six bytes of row, column and XF.
static void CountCell(const BiffRecord& r, CellCounts* c) {
  const UInt8* b = r.body;
  switch (r.id) {
    case kNumber: CountNumber(ReadDouble(b + 6), r.format, c); break;
    case kRK: CountNumber(DecodeRK(nble::GetU32(b + 6)), r.format, c); break;
    case kLabel:
      c->cells += 1;
      c->texts += 1;
      break;
    case kBoolErr:
      c->cells += 1;
      c->longs += 1;
      break;
    default:
      // Any other record is read as a FORMULA. 0xFFFF in the top two bytes of its result means the
      // result is not a number, and byte 6 then gives its kind.
      if (nble::GetU16(b + 12) != 0xFFFF) {
        CountNumber(ReadDouble(b + 6), r.format, c);
        break;
      }
      // A result that is neither text nor boolean adds to cells alone. That is enough to make
      // cells differ from texts, so a first row holding one is not taken for names.
      c->cells += 1;
      if (b[6] == kResultText) c->texts += 1;
      if (b[6] == kResultBoolean) c->shorts += 1;
      break;
  }
}

// Everything is summed except the decimals, where the larger wins, and the currency region, where
// the latest wins.
void AddCellCounts(const CellCounts& cell, CellCounts* into) {
  into->cells += cell.cells;
  into->reals += cell.reals;
  into->otherFlavor += cell.otherFlavor;
  into->flavor2Whole += cell.flavor2Whole;
  into->flavor2Decimals += cell.flavor2Decimals;
  into->flavor3 += cell.flavor3;
  into->largestDecimals = std::max(into->largestDecimals, cell.largestDecimals);
  into->longs += cell.longs;
  into->shorts += cell.shorts;
  into->texts += cell.texts;
  into->dates += cell.dates;
  for (size_t k = 0; k <= kLastDateFlavor; ++k) into->dateFlavors[k] += cell.dateFlavors[k];
  into->currency += cell.currency;
  // A cell without currency has region 0, which must not wipe out the region already found.
  if (cell.currency > 0) into->currencyRegion = cell.currencyRegion;
  into->currencyWhole += cell.currencyWhole;
  into->currencyDecimals += cell.currencyDecimals;
}

// An inclusive range of row or column numbers, none negative. Until Take is called, low is
// INT32_MAX and high is -1, so the bounds mean nothing while Empty is true.
struct Extent {
  SInt32 low = INT32_MAX;
  SInt32 high = -1;
  void Take(SInt32 v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool Empty() const { return high < 0; }
};

// Reads the cells once, after ReadWorksheetHeader has filled the formats and the column bound. The
// row of the first cell is counted apart from the others, as it may hold names. Both arrays are
// indexed by sheet column and need columnBound zeroed entries.
OMStatus CountCells(RecordInput* in, WorksheetReadState* s, CellCounts* firstRow, CellCounts* otherRows) {
  CellCounts total{};
  Extent rows, firstColumns, otherColumns;
  bool seen = false;
  SInt32 firstSeenRow = 0;
  SInt32 records = 0;
  const CellFormats formats(s);
  for (;;) {
    if (records % kStopPollEvery == 0 && StopComputation()) return kCancelled;
    if (!seen || records % kIndicatorEvery == 0) SetIndicator(s, InputPosition(*in));
    ++records;
    // Taken before the read, so that firstCellPosition lies at or before the first cell's header
    // and a reader starting there meets that cell.
    const SInt32 position = InputPosition(*in);
    BiffRecord r;
    bool more = false;
    OMStatus status = NextCellRecord(in, formats, &r, &more);
    if (status != kOMDone) return status;
    if (!more) break;
    // The column test also guards the indexing of labelBytes, firstRow and otherRows.
    if (CellFits(r) && r.column < s->columnBound) {
      if (r.id == kLabel) {
        const size_t n = TextLength(r.body + 6, r.length - 6);
        if (n > 0) s->labelBytes[r.column] += StringBlockSize(n);
      }
      if (!seen) {
        seen = true;
        s->firstCellPosition = position;
        firstSeenRow = r.row;
      }
      rows.Take(r.row);
      if (r.row == firstSeenRow) {
        CellCounts cell{};
        CountCell(r, &cell);
        firstColumns.Take(r.column);
        AddCellCounts(cell, &firstRow[r.column]);
        // Despite its name, total covers the first seen row only; the test for a names row rests
        // on that.
        total.cells += cell.cells;
        total.reals += cell.reals;
        total.longs += cell.longs;
        total.shorts += cell.shorts;
        total.texts += cell.texts;
        total.dates += cell.dates;
        total.currency += cell.currency;
        total.largestDecimals = std::max(total.largestDecimals, cell.largestDecimals);
      } else {
        /* Counted straight into the column: adding a cell's own counts
           comes to the same. */
        otherColumns.Take(r.column);
        CountCell(r, &otherRows[r.column]);
      }
    }
    if (EndsCells(r.id)) break;
  }
  SetIndicator(s, InputPosition(*in));
  // Without cells, the first row and column keep the values from DIMENSIONS.
  if (!seen) {
    s->columnCount = 0;
    s->dataRowCount = 0;
    return kOMDone;
  }
  // Spans count both ends and any empty rows between: cells in rows 0 and 9 give 10.
  const SInt32 rowSpan = rows.high - rows.low + 1;
  s->firstRowSpan = firstColumns.high - firstColumns.low + 1;
  s->otherRowsSpan = rowSpan < 2 || otherColumns.Empty() ? 0 : otherColumns.high - otherColumns.low + 1;
  // The columns cover both parts: a first row over columns 1 to 3 and others over 0 to 2 give low
  // 0, high 3 and four columns.
  const SInt32 lowColumn = otherColumns.Empty() ? firstColumns.low : std::min(firstColumns.low, otherColumns.low);
  const SInt32 highColumn = otherColumns.Empty() ? firstColumns.high : std::max(firstColumns.high, otherColumns.high);
  s->columnCount = highColumn - lowColumn + 1;
  bool otherRowsAllText = true;
  for (SInt32 c = otherColumns.low; !otherColumns.Empty() && c <= otherColumns.high; ++c) {
    if (otherRows[c].cells > otherRows[c].texts) otherRowsAllText = false;
  }
  // The first row is taken as names when all its cells are text, a second row exists and some
  // column below has a cell that is not text. "Name" and "Age" above nine rows with numeric ages
  // give a names row and 9 data rows; a sheet of nothing but text keeps its first row as data.
  s->namesRow = total.cells == total.texts && rowSpan >= 2 && !otherRowsAllText ? 1 : 0;
  s->dataRowCount = s->namesRow != 0 ? rowSpan - 1 : rowSpan;
  s->firstRow = UInt16(rows.low);
  s->firstColumn = UInt16(lowColumn);
  return kOMDone;
}

// The tests run in order, and the first that holds decides: text, date, currency, whole numbers,
// then reals.
VariableAttributes ChooseColumnType(const CellCounts& c) {
  VariableAttributes a{};
  const UInt32 half = c.cells / 2;
  // Text must outnumber the other kinds: three texts against three numbers make a numeric column.
  // An empty column fails this test too and ends as extended with 3 digits.
  if (c.dates + c.currency + c.reals + c.longs + c.shorts < c.texts) {
    a.dataType = kTextType;
    a.flavor = UInt8(GetDefaultFlavor(kTextType));
    a.appearance = kAppearanceNominal;
  } else if (c.dates > half) {
    a.dataType = kDateType;
    a.flavor = kOverflowDateFlavor;
    for (UInt8 k = 0; k <= kLastDateFlavor; ++k) {
      // At most one flavor can hold more than half of the dates; if none does, the overflow flavor
      // set above stands.
      if (c.dateFlavors[k] > c.dates / 2) a.flavor = k;
    }
  } else if (c.currency > half) {
    a.dataType = kCurrencyType;
    // The region code is narrowed to a signed byte before the lookup, so 255 is looked up as -1.
    a.flavor = UInt8(CurrencyRegionCodeToFlavor(SInt16(SInt8(UInt8(c.currencyRegion)))));
    a.digits = c.currencyDecimals > 0 ? 2 : 0;
  } else if (c.reals == 0) {
    // One long makes the whole column long, since shorts fit in a long but not the reverse.
    a.dataType = c.longs == 0 && c.shorts == 0 ? kExtendedType : c.longs == 0 ? kShortType : kLongType;
    a.flavor = UInt8(GetDefaultFlavor(a.dataType));
    if (a.dataType == kExtendedType) a.digits = 3;
  } else {
    a.dataType = kExtendedType;
    a.digits = UInt16(c.largestDecimals);
    // The flavors are measured against all cells, texts included: of 10 cells, at least 6 must
    // have flavor 3.
    if (c.flavor3 > half) {
      a.flavor = 3;
    } else if (c.flavor2Whole + c.flavor2Decimals > half) {
      a.flavor = 2;
      // Flavor 2 drops the largest decimals found and shows either 0 or 2, where one cell with
      // decimals is enough for 2.
      a.digits = c.flavor2Decimals == 0 ? 0 : 2;
    } else {
      a.flavor = UInt8(GetDefaultFlavor(kExtendedType));
    }
  }
  return a;
}

/* A LABEL's or STRING's text: at most 255 characters, in the data set's
   character set. Mac Roman files say 0x8000 (as written) or 10000. */
/* `n` characters of the file into the data set's character set. */

}  // namespace wsread
}  // namespace excel
