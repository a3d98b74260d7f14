/*
** The grid's measuring: mapping its variables, the body's extents, the
** automatic transposition, the sizes of bands, rows and columns, fitting
** the bounds to them, the extent with the row notes, rescaling after a
** resize, and the text of one cell with its cell format.
**
** Across sizes are widths and down sizes heights: `columnSizes` runs across
** unless the grid is transposed. Entry 0 of either array is a label band,
** 0 when the band is absent.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data_variables.h"
#include "finger.h"
#include "graph/innard_internal.h"
#include "graph/spreadsheet_internal.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace nbsheet {

// The byte-size check compares the handle with the counts as they stand now: 4 columns need 5
// entries, 10 bytes. An array built for an earlier count therefore answers nil, and
// SpreadSheetLayout then takes its fresh arrays as they are. The result points into the handle's
// block, so don't keep it across calls that can move or dispose of that block.
SInt16* Sizes(Handle sizes, SInt16 count) {
  if (sizes == nullptr || *sizes == nullptr || count < 0 ||
      GetHandleSize(sizes) != Size((count + 1) * Size(sizeof(SInt16))))
    return nullptr;
  return reinterpret_cast<SInt16*>(*sizes);
}

SInt16 Gap(const SpreadSheetRecord& r) { return PenWidthPixels(r.lineWidth); }

// The counts travel with their arrays. A transposed grid of 3 rows and 5 columns has 3 entries
// across, from rowSizes, and 5 down, from columnSizes.
Axes AxesOf(const SpreadSheetRecord& r) {
  if (r.transposed) return Axes{r.rowSizes, r.rowCount, r.columnSizes, r.columnCount};
  return Axes{r.columnSizes, r.columnCount, r.rowSizes, r.rowCount};
}

bool HasData(const SpreadSheetRecord& r) {
  return r.bodyVariable != 0 && r.rowCount > 0 && r.columnCount > 0 && DoesVariableHaveData(r.bodyVariable);
}

void LabelText(ObjectID variable, SInt32 row, StringPtr text) {
  text[0] = 0;
  // The text is emptied again on failure, because the failed call may already have written to it.
  if (variable == 0 || GetValueAsText(variable, row, text) != noErr) text[0] = 0;
}

SInt32 LabelCount(ObjectID variable) { return variable == 0 ? 0 : std::max<SInt32>(GetVariableRowCount(variable), 0); }

// The indices follow the body's own dimensions, so callers working on a transposed grid must not
// swap them. After a true answer the caller disposes of the finger, as the layout loop does.
bool BodyValue(ObjectID body, SInt16 row, SInt16 column, Finger* value) {
  ClearFinger(value);
  const UInt32 indices[2] = {UInt32(row), UInt32(column)};
  return SendVariableGetValue(body, value, 2, indices) == noErr;
}

// The value is a 2-byte row number followed by a Pascal string, which is why the buffer takes 2 +
// 256 = 258 bytes. Notes are numbered from 1, and a false answer ends a caller's walk.
bool RowNote(Handle data, SInt16 n, SInt16* row, StringPtr text) {
  UInt8 buffer[258];
  Str255 key;
  key[0] = 9;
  std::memcpy(key + 1, "RowString", 9);
  if (InnardFindParamValue(data, key, n, sizeof buffer, buffer) != kOMDone) return false;
  std::memcpy(row, buffer, sizeof(SInt16));
  std::memcpy(text, buffer + 2, size_t(buffer[2]) + 1);
  return true;
}

void UseTextFont(const SpreadSheetRecord& r) {
  TextFont(r.textFont);
  TextSize(r.textSize);
  TextFace(r.textFace);
}

// Measures the font set in the current port, so UseTextFont must come first. With ascent 9,
// descent 2 and leading 0 the height is 13, since a leading below 1 counts as 1.
SInt16 LineHeight() {
  FontInfo info{};
  GetFontInfo(&info);
  return SInt16(info.ascent + info.descent + 2 * std::max<SInt16>(info.leading, 1));
}

// When the table has no entries or the key can't be allocated, both members keep their empty
// defaults. Find then answers false and values are shown unformatted.
CellFormats::CellFormats(const SpreadSheetRecord& r) {
  if (r.innard.indexTable != 0 && GetDBVarIndexFields(r.innard.indexTable) >= 1) {
    key = NewHandle(2 * Size(sizeof(SInt32)));
    if (key != nullptr) index = r.innard.indexTable;
  }
}

CellFormats::~CellFormats() {
  if (key != nullptr) DisposeHandle(key);
}

// Overwrites the one shared key on each call, although it is const. The key is body row, then body
// column, whether or not the grid is transposed.
bool CellFormats::Find(SInt16 row, SInt16 column, CellFormat* format) const {
  if (key == nullptr) return false;
  reinterpret_cast<SInt32*>(*key)[0] = row;
  reinterpret_cast<SInt32*>(*key)[1] = column;
  return LookUpDBVarIndex(index, key, format) == noErr;
}

// The format's kind picks the path: 1 leaves the text empty, 5 looks up a marker string, and 2 to
// 4 replace the digits and flavour before the number is written. Kinds 3 and 4 may also wrap that
// number in a template string. Without a format the value's own digits and flavour apply.
void SpreadSheetGetCellFormat(const CellFormats& formats, Handle data, SInt16 row, SInt16 column, SInt32 widthLimit,
                  const Finger* value, StringPtr text) {
  text[0] = 0;
  const SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  const Boolean alternate = r->alternateFormat;
  Finger copy = *value;
  // The copy shares whatever the value refers to, so it must not count as owner; the caller still
  // disposes of the original.
  copy.owns = 0;
  CellFormat format{};
  const bool formatted = formats.Find(row, column, &format);
  SInt16 templateItem = 0;
  if (formatted) {
    if (format.kind == 1) return;
    if (format.kind == 5) {
      SpreadSheetMarkerString(data, value, text);
      return;
    }
    if (format.kind >= 2 && format.kind <= 4) {
      copy.digits = format.digits;
      copy.flavor = format.flavour;
    }
    if (format.kind == 3) templateItem = 1;
    // Kind 4 pins finite numbers to the range 0.0001 to 0.9999 and picks a template that goes with
    // the limit. So 0.00003 becomes 0.0001 with template 2, and 0.99995 becomes 0.9999 with
    // template 3. A value such as 0.25 lies between the limits and is shown without a template.
    if (format.kind == 4 && FingerIsFiniteNumber(&copy, 0)) {
      double x = 0;
      ConvertType(&copy, &x);
      if (std::isfinite(x) && x < 0.0001) {
        ExtendedToInternal(&copy, 0.0001);
        templateItem = 2;
      } else if (std::isfinite(x) && x > 0.9999) {
        ExtendedToInternal(&copy, 0.9999);
        templateItem = 3;
      }
    }
  }
  AltMString(text, &copy, copy.digits, widthLimit, alternate);
  if (templateItem != 0) {
    Str255 number;
    // The number is saved first because loading the template overwrites text, after which the
    // number is passed in as the template's first parameter.
    std::memcpy(number, text, size_t(text[0]) + 1);
    GetIndString(text, kTableTextsList, templateItem);
    ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
  }
}

namespace {

Boolean FooterParam(Handle data, const char* name) {
  Str255 key;
  key[0] = UInt8(std::strlen(name));
  std::memcpy(key + 1, name, key[0]);
  UInt8 flag = 0;
  return InnardFindShortParam(data, key, &flag) == kOMDone && flag != 0;
}

// Compares in 32 bits and caps b before narrowing, so Max(100, 40000) gives 32767 instead of
// wrapping to a negative size.
SInt16 Max(SInt16 a, SInt32 b) { return SInt16(std::max<SInt32>(a, std::min<SInt32>(b, 32767))); }

// Both ends are included: from 0 counts the label band, from 1 leaves it out. An empty range gives
// 0.
SInt32 Sum(const SInt16* sizes, SInt16 from, SInt16 to) {
  SInt32 s = 0;
  for (SInt16 i = from; i <= to; ++i) s += sizes[i];
  return s;
}

/* G + the sum over present entries of (size + G). */
SInt32 Total(const SInt16* sizes, SInt16 count, SInt16 gap) {
  SInt32 t = gap;
  for (SInt16 i = 0; i <= count; ++i)
    if (sizes[i] > 0) t += sizes[i] + gap;
  return t;
}

// Both fields are cleared after disposal, so Sizes answers nil until a later layout stores new
// arrays.
void DisposeSizes(SpreadSheetRecord* r) {
  if (r->columnSizes != nullptr) DisposeHandle(r->columnSizes);
  if (r->rowSizes != nullptr) DisposeHandle(r->rowSizes);
  r->columnSizes = r->rowSizes = nullptr;
}

// Decides once per record. Without data it returns before setting transposeDecided, so a later
// layout can still decide. Clearing userSized stops the layout from holding on to row sizes set
// before the decision. If the parameter is absent, the current orientation stays and still counts
// as decided.
void SpreadSheetAutoTranspose(Handle data) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r->transposeDecided || !HasData(*r)) return;
  r->userSized = 0;
  Str255 key;
  key[0] = 13;
  std::memcpy(key + 1, "AutoTranspose", 13);
  double threshold = 0;
  if (InnardFindParamType8(data, key, &threshold) == kOMDone) {
    // The record is fetched again because the parameter lookup may have moved the block it lies
    // in.
    r = SpreadSheetOf(data);
    r->transposed = SpreadSheetShouldTranspose(threshold, r->columnCount, r->rowCount);
  }
  SpreadSheetOf(data)->transposeDecided = 1;
}

/* One label variable's demands. `across`: its labels go to the top band. */
void MeasureLabels(ObjectID variable, SInt16 count, bool across, SInt16 rowHeight, SInt16* own, SInt16* band) {
  if (variable == 0 || count <= 0) return;
  /* Labels beyond the body's extent are never drawn and size nothing. */
  const SInt32 labels = std::min<SInt32>(LabelCount(variable), count);
  Str255 text;
  for (SInt32 j = 1; j <= labels; ++j) {
    LabelText(variable, j, text);
    const SInt16 w = text[0] == 0 ? 0 : TextWidth(text + 1, 0, text[0]);
    // Labels across the top need one row height in the band, even when blank, and their text
    // widens their own entry. Labels down the side work the other way: the widest text sets the
    // band's width, and each label, blank or not, gives its entry a row height. `own` is the
    // labels' own array and `band` the other one, of which just entry 0 is touched.
    if (across) {
      band[0] = Max(band[0], rowHeight);
      if (text[0] != 0) own[j] = Max(own[j], SpreadSheetTopLabelWidth(w));
    } else {
      if (text[0] != 0) band[0] = Max(band[0], SpreadSheetLeftBandWidth(w));
      own[j] = Max(own[j], rowHeight);
    }
  }
}

/* The line height times the factor, rounded. A stored factor is not
   trusted: one that is no positive number counts as 1, and the height is
   kept to what a size entry can hold. */
SInt16 RowHeight(SInt16 lineHeight, float factor) {
  // Written as a negation so that a NaN factor, which fails every comparison, is caught too.
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1.0f;
  // Halves round up: a line height of 13 times 1.5 is 19.5 and gives 20.
  const double height = std::floor(double(lineHeight) * double(factor) + 0.5);
  return SInt16(std::min(height, double(kTableWidthLimit)));
}

}  // namespace

}  // namespace nbsheet

using namespace nbsheet;

extern "C" {

// The ratio is a whole-number quotient: 7 columns over 2 rows give 3, which meets a threshold of 3
// but not one of 3.5. The row count test also keeps the division from failing on zero.
Boolean SpreadSheetShouldTranspose(double threshold, SInt16 columnCount, SInt16 rowCount) {
  if (rowCount <= 0) return 0;
  return double(columnCount / rowCount) >= threshold;
}

// The 10 pixels of padding count towards the limit and the last 5 do not. Text 40 wide gives 55,
// and very wide text gives kTableLabelLimit + 5.
SInt16 SpreadSheetTopLabelWidth(SInt16 textWidth) {
  return SInt16(std::min<SInt32>(kTableLabelLimit, SInt32(textWidth) + 10) + 5);
}

// Here all the padding is under the limit, so the band never exceeds kTableLabelLimit; text 40
// wide gives 55.
SInt16 SpreadSheetLeftBandWidth(SInt16 textWidth) {
  return SInt16(std::min<SInt32>(kTableLabelLimit, SInt32(textWidth) + 15));
}

// Uses the value as a 1-based index into the "MarkerStrings" parameter. Missing values, other
// types and numbers outside 1 to 32767 leave the text empty, as does an index with no string.
void SpreadSheetMarkerString(Handle innard, const Finger* value, StringPtr text) {
  text[0] = 0;
  SInt32 n = 0;
  if (value != nullptr && !IsMissing(value)) {
    double x = 0;
    switch (value->type) {
      case kShortType:
      case kLongType:
        ConvertType(value, &x);
        n = SInt32(x);
        break;
      case kExtendedType:
      case kCurrencyType:
      case kDoubleType:
      case kSingleType:
        ConvertType(value, &x);
        x += 0.5;
        // Adding 0.5 and truncating rounds to the nearest index, so 2.6 picks string 3 and 2.4
        // string 2. The range is tested before the cast because converting an out-of-range double
        // to an integer is undefined.
        n = std::isfinite(x) && x < 2147483647.0 && x > -2147483648.0 ? SInt32(x) : 0;
        break;
      default: break;
    }
  }
  if (n < 1 || n > 32767) return;
  const InnardRecord* r = nbinnard::InnardOf(innard);
  if (r == nullptr || r->parameters == 0) return;
  Str255 key;
  key[0] = 13;
  std::memcpy(key + 1, "MarkerStrings", 13);
  UInt8 buffer[256] = {};
  UInt32 got = sizeof buffer;
  if (ParameterFindIthValue(r->parameters, key, UInt32(n), &got, buffer) != kOMDone || got < 1) return;
  // The stored length is held to the bytes received after the length byte. If 4 bytes arrive with
  // a length of 10, 3 characters are copied.
  const UInt8 length = std::min<UInt32>(buffer[0], got - 1);
  text[0] = length;
  std::memcpy(text + 1, buffer + 1, length);
}

void SpreadSheetCellText(Handle data, SInt16 row, SInt16 column, SInt32 widthLimit, const Finger* value,
                         StringPtr text) {
  text[0] = 0;
  const SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  // Makes a lookup key for this one cell. A pass over many cells should build one CellFormats and
  // call SpreadSheetGetCellFormat, as the layout does.
  const CellFormats formats(*r);
  SpreadSheetGetCellFormat(formats, data, row, column, widthLimit, value, text);
}

void SpreadSheetMapVariables(ObjectID grid, Handle data) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  // Cleared before anything can fail, so an early return leaves no old variables behind and
  // HasData answers false.
  r->rowLabelVariable = r->columnLabelVariable = r->bodyVariable = 0;
  const ObjectID display = r->innard.analysisDisplay;
  if (display == 0 || !OMObjectIsReallyHere(display)) return;
  const DisplayItemRef item{grid, r->innard.itemType, r->innard.itemNumber};
  const SInt16 roles[3] = {kVarSpecRowHeader, kVarSpecColumnHeader, kVarSpecTableBody};
  ObjectID found[3] = {};
  Handle specs = NewHandle(3 * Size(sizeof(VarSpec)));
  if (specs == nullptr) return;
  for (int i = 0; i < 3; ++i) reinterpret_cast<VarSpec*>(*specs)[i] = VarSpec{roles[i], 1};
  UInt16 count = 0;
  Handle ids = nullptr;
  // All three roles are asked for together first. Three answers are needed before position can be
  // matched to role; with fewer, there is no telling which role is absent.
  if (MapVarSpecToVarIDs(display, 3, specs, &item, &count, &ids) == kOMDone && ids != nullptr && count >= 3 &&
      GetHandleSize(ids) >= 3 * Size(sizeof(ObjectID))) {
    for (int i = 0; i < 3; ++i) found[i] = reinterpret_cast<ObjectID*>(*ids)[i];
  } else {
    /* An output that answers only the roles it has: one role at a time, so
       that a missing label cannot shift the body into a label's place. */
    for (int i = 0; i < 3; ++i) {
      // Drops the ids of the previous request before the pointer is reused; those of the last
      // round are disposed of after the loop.
      if (ids != nullptr) DisposeHandle(ids);
      ids = nullptr;
      count = 0;
      SetHandleSize(specs, Size(sizeof(VarSpec)));
      *reinterpret_cast<VarSpec*>(*specs) = VarSpec{roles[i], 1};
      if (MapVarSpecToVarIDs(display, 1, specs, &item, &count, &ids) == kOMDone && ids != nullptr && count >= 1 &&
          GetHandleSize(ids) >= Size(sizeof(ObjectID)))
        found[i] = reinterpret_cast<ObjectID*>(*ids)[0];
    }
  }
  if (ids != nullptr) DisposeHandle(ids);
  DisposeHandle(specs);
  r = SpreadSheetOf(data);
  r->rowLabelVariable = found[0];
  r->columnLabelVariable = found[1];
  r->bodyVariable = found[2];
}

// Both counts come from the body's bounds, ends included, so 1 to 5 gives 5. An absent variable, a
// failed message, an empty range or anything but two dimensions sets both to 0. The cap of 32000
// leaves room for count + 1 and for the 16-bit loop counters to step past the end.
void SpreadSheetRecount(Handle data) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  VariableShapeMessage shape{};
  shape.header.target = r->bodyVariable;
  shape.header.code = kVarGetShape;
  SInt16 rows = 0, columns = 0;
  if (r->bodyVariable != 0 && OMSendMessage(&shape.header) == kOMDone && shape.dimensionCount == 2 &&
      shape.lower[0] <= shape.upper[0] && shape.lower[1] <= shape.upper[1]) {
    rows = SInt16(std::min<SInt32>(shape.upper[0] - shape.lower[0] + 1, 32000));
    columns = SInt16(std::min<SInt32>(shape.upper[1] - shape.lower[1] + 1, 32000));
  }
  r = SpreadSheetOf(data);
  r->rowCount = rows;
  r->columnCount = columns;
}

// Uses the variables and counts already in the record, so SpreadSheetMapVariables and
// SpreadSheetRecount have to run before it when the body changes. The new sizes are built in
// separate arrays, because the old row sizes are still needed to carry over their proportions. A
// forced layout does not keep the user's row sizes.
void SpreadSheetLayout(ObjectID grid, Handle data, UInt8 forced) {
  if (SpreadSheetOf(data) == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  /* Sizes are measured with the view's port current: the caller's port
     (a dialog's that just closed, say) may not measure text at all. */
  if (ViewRecord* view = GetViewPtrFromId(ViewItemGetView(grid)); view != nullptr && view->port != nullptr)
    SetPort(view->port);
  // Comes before measuring because the orientation decides which array receives widths and which
  // heights.
  SpreadSheetAutoTranspose(data);
  SpreadSheetRecord* r = SpreadSheetOf(data);
  // The extra entry is the label band. Starting from zero lets Max grow each entry and leaves the
  // band at 0 when there are no labels.
  Handle newColumns = NewHandleClear((r->columnCount + 1) * Size(sizeof(SInt16)));
  Handle newRows = NewHandleClear((r->rowCount + 1) * Size(sizeof(SInt16)));
  if (newColumns == nullptr || newRows == nullptr) {
    if (newColumns != nullptr) DisposeHandle(newColumns);
    if (newRows != nullptr) DisposeHandle(newRows);
    return;
  }
  // Locked because the raw pointers taken below stay in use across calls that may move memory.
  HLock(newColumns);
  HLock(newRows);
  r = SpreadSheetOf(data);
  UseTextFont(*r);
  RGBForeColor(&r->textColor);
  RGBBackColor(&r->backColor);
  const SInt16 lineHeight = LineHeight();
  const SInt16 rowHeight = RowHeight(lineHeight, r->rowHeightFactor);
  SInt16* columns = reinterpret_cast<SInt16*>(*newColumns);
  SInt16* rows = reinterpret_cast<SInt16*>(*newRows);
  const bool transposed = r->transposed != 0;
  /* Column labels run across unless transposed; row labels the other way. */
  MeasureLabels(r->columnLabelVariable, r->columnCount, !transposed, rowHeight, columns, rows);
  r = SpreadSheetOf(data);
  MeasureLabels(r->rowLabelVariable, r->rowCount, transposed, rowHeight, rows, columns);
  r = SpreadSheetOf(data);
  const bool hasData = HasData(*r);
  if (hasData) {
    const CellFormats formats(*r);
    const ObjectID body = r->bodyVariable;
    const SInt16 rowCount = r->rowCount, columnCount = r->columnCount;
    // The loops run in body order and these two pointers turn the result around. In a transposed
    // grid, body value (2, 5) is shown in row 5, column 2: its height goes to columns[5] and its
    // width to rows[2].
    SInt16* down = transposed ? columns : rows;
    SInt16* across = transposed ? rows : columns;
    if (PrepVariableForAccess(body)) {
      Finger value;
      Str255 text;
      for (SInt16 i = 1; i <= rowCount; ++i) {
        for (SInt16 j = 1; j <= columnCount; ++j) {
          const SInt16 shownRow = transposed ? j : i;
          const SInt16 shownColumn = transposed ? i : j;
          // True once for each shown row. It stands before the value is read, so a row whose
          // values can't be read still gets its height.
          if ((transposed ? i : j) == 1) down[shownRow] = Max(down[shownRow], rowHeight);
          if (!BodyValue(body, i, j, &value)) continue;
          SpreadSheetGetCellFormat(formats, data, i, j, kTableWidthLimit, &value, text);
          DisposeFinger(&value);
          // Ten pixels of padding are added, so text 50 wide asks for 60. An empty text still asks
          // for 10.
          across[shownColumn] = Max(across[shownColumn], SInt32(StringWidth(text)) + 10);
        }
      }
      UnprepVariableForAccess(body);
    }
  }
  HUnlock(newColumns);
  HUnlock(newRows);
  r = SpreadSheetOf(data);
  if (hasData) {
    SInt16* oldRows = Sizes(r->rowSizes, r->rowCount);
    // Old sizes are used just when both arrays match the present counts. Otherwise, as on a first
    // layout or after the body changed shape, the new arrays are stored unscaled.
    if (Sizes(r->columnSizes, r->columnCount) == nullptr || oldRows == nullptr) {
      DisposeSizes(r);
      r->columnSizes = newColumns;
      r->rowSizes = newRows;
    } else {
      DisposeHandle(r->columnSizes);
      r->columnSizes = newColumns;
      SInt16* fresh = reinterpret_cast<SInt16*>(*newRows);
      const SInt32 oldSum = Sum(oldRows, 1, r->rowCount);
      const SInt32 newSum = Sum(fresh, 1, r->rowCount);
      // The user's row sizes stay if the new content needs no more room in total. In that case the
      // old array is kept whole, its band entry included.
      if (r->userSized && !forced && newSum <= oldSum) {
        DisposeHandle(newRows);
      } else {
        // Spreads the new total in the old proportions: rows of 10 and 30 with a new total of 80
        // become 20 and 60. Entry 0 is outside the loop and keeps its newly measured band size. An
        // old total of 0 has no proportions and would divide by zero.
        if (oldSum != 0)
          for (SInt16 i = 1; i <= r->rowCount; ++i) fresh[i] = SInt16(SInt32(oldRows[i]) * newSum / oldSum);
        DisposeHandle(r->rowSizes);
        r->rowSizes = newRows;
      }
    }
  } else {
    // With no data the counts go to 0 along with the arrays, so the two stay in step for later
    // callers.
    r->columnCount = r->rowCount = 0;
    DisposeSizes(r);
    DisposeHandle(newColumns);
    DisposeHandle(newRows);
  }
  SetPort(saved);
  SpreadSheetFitBounds(grid, data, 1);
}

// Moves the right and bottom edges to fit the sizes and leaves the top left corner in place.
// fromLayout matters for a grid that is too large: a layout then empties it, while a resize shows
// the hint and keeps the sizes and bounds. The extent is recomputed in either case, even when
// there is nothing to fit.
void SpreadSheetFitBounds(ObjectID grid, Handle data, UInt8 fromLayout) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  const Axes axes = AxesOf(*r);
  const SInt16* across = Sizes(axes.across, axes.acrossCount);
  const SInt16* down = Sizes(axes.down, axes.downCount);
  if (r->rowCount > 0 && r->columnCount >= 1 && across != nullptr && down != nullptr) {
    const SInt16 gap = Gap(*r);
    const SInt32 width = Total(across, axes.acrossCount, gap);
    const SInt32 height = Total(down, axes.downCount, gap);
    // Tested on the 32-bit totals, before they are narrowed to the 16-bit edges of a Rect.
    if (SizeExceedsDrawingLimit(width, height, 18)) {
      DisplayInformationalHintFromRes(kTableHintList, kTableTooLargeItem);
      if (fromLayout) {
        r->columnCount = r->rowCount = 0;
        DisposeSizes(r);
      }
    } else {
      const Rect b = r->innard.item.bounds;
      const Rect fitted{b.top, b.left, SInt16(b.top + height), SInt16(b.left + width)};
      ViewItemSetBounds(grid, &fitted);
    }
  }
  SpreadSheetRecomputeExtent(grid, data);
  r = SpreadSheetOf(data);
  if (r != nullptr && r->innard.display != 0) OMSendSimpleMsg(r->innard.display, kItemInvalidateExtent);
}

// The row notes lie to the right of the bounds, so the extent grows by the widest note plus the
// gap and 5, then by 3 on each side. With a right edge of 200, a note 40 wide and a gap of 1, it
// ends at 200 + 46 + 3 = 249.
void SpreadSheetRecomputeExtent(ObjectID grid, Handle data) {
  (void)grid;
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  UseTextFont(*r);
  const SInt16 gap = Gap(*r);
  SInt32 widest = 0;
  Str255 text;
  SInt16 row = 0;
  // The first absent note ends the walk, so notes after a break in the numbering are not measured.
  // The bound on n keeps the 16-bit counter from overflowing.
  for (SInt16 n = 1; n < 32767 && RowNote(data, n, &row, text); ++n)
    widest = std::max<SInt32>(widest, StringWidth(text) + gap + 5);
  r = SpreadSheetOf(data);
  Rect e = r->innard.item.bounds;
  e.right = SInt16(std::min<SInt32>(e.right + widest, 32767));
  InsetRect(&e, -3, -3);
  r->innard.item.extent = e;
  r->innard.item.extentValid = 1;
}

// Scales the sizes to new bounds, keeping their proportions, then refits the bounds because
// whole-number division loses pixels. With sizes 10, 20, 20, a gap of 1 and an extent of 101, 97
// pixels are shared out as 19, 38 and 38, and the refitted width is 99.
void SpreadSheetResizeToBounds(ObjectID grid, Handle data) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  const Axes axes = AxesOf(*r);
  SInt16* across = Sizes(axes.across, axes.acrossCount);
  SInt16* down = Sizes(axes.down, axes.downCount);
  if (across == nullptr || down == nullptr) return;
  const SInt16 gap = Gap(*r);
  const Rect b = r->innard.item.bounds;
  const auto rescale = [gap](SInt16* sizes, SInt16 count, SInt32 extent) {
    const SInt32 available = std::max<SInt32>(0, extent - (count + 2) * gap);
    // At least 1, so that sizes that are all 0 don't divide by zero.
    const SInt32 total = std::max<SInt32>(Sum(sizes, 0, count), 1);
    for (SInt16 i = 0; i <= count; ++i) sizes[i] = SInt16(SInt32(sizes[i]) * available / total);
  };
  rescale(across, axes.acrossCount, b.right - b.left + 1);
  rescale(down, axes.downCount, b.bottom - b.top + 1);
  SpreadSheetFitBounds(grid, data, 0);
}

// Answers the index of the entry that ends at the boundary near h, 0 being the label band, or -1.
// With left 10, gap 1 and sizes 50 and 40, the boundaries start at 61 and 102, so h from 58 to 65
// gives 0 and from 99 to 106 gives 1. Where two ranges overlap, the left one wins.
SInt16 SpreadSheetBoundaryAt(Handle data, SInt16 h) {
  const SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return -1;
  const Axes axes = AxesOf(*r);
  const SInt16* across = Sizes(axes.across, axes.acrossCount);
  if (across == nullptr) return -1;
  const SInt16 gap = Gap(*r);
  SInt32 x = r->innard.item.bounds.left;
  for (SInt16 k = 0; k <= axes.acrossCount; ++k) {
    // An absent entry takes no gap either, in step with Total, which sets the width of the bounds.
    if (across[k] == 0) continue;
    x += gap + across[k];
    if (h >= x - 3 && h <= x + gap + 3) return k;
  }
  return -1;
}

// The caller's array needs room for count + 2 lines, or count + 1 with a footer, whose last entry
// gets no line. Sizes 50, 40, 30 with gap 1 and origin 10 give lines at 10, 61, 102 and 133; with
// a footer the one at 102 is last.
SInt16 SpreadSheetRuleLines(const SInt16* sizes, SInt16 count, SInt16 gap, Boolean footer, SInt16 origin,
                            UInt8 firstByte, TableRuleLine* lines) {
  const SInt16 n = footer ? SInt16(count - 1) : count;
  SInt16 made = 0;
  lines[made++] = TableRuleLine{origin, firstByte};
  SInt32 at = origin;
  for (SInt16 k = 0; k <= n; ++k) {
    at += sizes[k] + gap;
    // The byte tells the lines apart: firstByte at the origin, + 1 after entry 0, + 2 for inner
    // lines and + 3 for the last. If entry 0 is also the last, + 1 wins.
    const UInt8 byte = UInt8(firstByte + (k == 0 ? 1 : k == n ? 3 : 2));
    lines[made++] = TableRuleLine{SInt16(at), byte};
  }
  return made;
}

}  // extern "C"

namespace nbsheet {
Boolean Footer(Handle data, bool rows) { return FooterParam(data, rows ? "RowFooter" : "ColumnFooter"); }
}  // namespace nbsheet
