/*
** The flat data set file ('FSTA'/'STAF') and the older layout (file type
** 0xB7446174), written and read field by field in the little-endian order
** of the machines that write them.
**
** Flat layout: a 24-byte header (rows, columns, font, size, 8 zero bytes),
** one 44-byte record per column, then the values section, each column in
** turn writing its rows (message 1780) in the data set file form.
**
** Older layout: a 512-byte header block whose first 30 bytes name the
** window-state, counts and values offsets, the file length and a checksum
** of the whole file without its own four bytes; the 416-byte window state;
** 100 bytes of counts; one 186-byte record per column and per compact node;
** one expression record (369 bytes and its body) per criterion and per
** calculated column; the values section. An expression's body is the
** expression object as the object manager flattens it, so the layout keeps
** whatever the formula classes keep without this file knowing them.
**
** Readers check every count and offset against the bytes the file holds
** before they allocate or position by it, make their columns and category
** sets off to the side and attach them only when everything was read: a
** refused file leaves the data set exactly as it was.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_set_files_internal.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_set_files.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/cursors/cursors.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"

namespace {

using nbdsf::LevelSets;
using nbdsf::MadeObjects;
using nbdsf::Record;

// Writers and readers ask MinMemCheck about this many bytes at the start and return memFullErr if
// it reports a shortage, before a byte is written or a column is made.
constexpr Size kMinimumMemory = 40960;
constexpr SInt16 kLayoutTexts = 1010;
constexpr SInt16 kLossItem = 1;
constexpr SInt16 kUnwritableItem = 2;
constexpr SInt16 kStopAlert = 601;
constexpr SInt16 kCautionAlert = 614;
constexpr SInt16 kGoOn = 1;
// Both writers pass version 2 to the columns. The flat reader passes 1 or 2 by file type, and the
// older layout's reader passes 3.
constexpr UInt32 kValuesVersion = 2;
constexpr UInt32 kOlderValuesVersion = 3;

/* Flat layout. */
constexpr UInt32 kNativeHeaderSize = 24;
constexpr UInt32 kNativeColumnSize = 44;
// The name field starts at byte 6 of the 44-byte record, so a length byte and 37 characters fill
// it exactly: 6 + 1 + 37 = 44.
constexpr UInt8 kNativeNameMax = 37;
constexpr UInt16 kMinimumWidth = 30;

/* Older layout. */
constexpr UInt32 kHeaderBlockSize = 512;
// The checksum occupies the last four of these bytes, 26 to 29. The rest of the 512-byte block
// stays as the writer first reserved it.
constexpr UInt32 kHeaderSize = 30;
constexpr UInt32 kWindowStateAt = 512;
constexpr UInt32 kWindowStateSize = 416;
// The counts follow the window state directly: 512 + 416 = 928. The writer puts the blocks down in
// sequence without positioning, so these offsets hold only while the block sizes add up to them.
constexpr UInt32 kCountsAt = 928;
constexpr UInt32 kCountsSize = 100;
constexpr UInt32 kRecordsAt = 1028;
constexpr UInt32 kColumnRecordSize = 186;
constexpr UInt32 kExpressionRecordSize = 369;
constexpr SInt32 kChecksumAt = 26;
constexpr UInt16 kOlderVersion = 1;
constexpr UInt8 kOlderNameMax = 79;
constexpr UInt8 kExpressionNameMax = 255;
/* The formula's source column in an expression record. */
constexpr size_t kSourceNameAt = 274;
constexpr UInt8 kSourceNameMax = 79;
constexpr UInt32 kCompactNodeKind = 4;
constexpr UInt32 kInputColumnKind = 3;
constexpr SInt32 kFirstHiddenPaneItem = -17;
// This limit applies when reading: a node record that claims a greater depth marks the file as
// damaged before memory is taken for its level sets.
constexpr SInt16 kMaxCompactDepth = 32;
constexpr OMStatus kCompactRefused = 3;

/* Expression kinds of the older layout, by class. */
constexpr ClassID kExpressionKinds[] = {kTGenericExpressionClass,         kTCriteriaClass,
                                        kTComplexCriteriaClass,           kTRecodeMissingExpressionClass,
                                        kTRecodeContinExpressionClass,    kTRandomSeriesExpressionClass,
                                        kTSeriesExpressionClass};

// The file stores the index into kExpressionKinds, and ReadExpressionRecord uses it to pick the
// class again. Reordering the table would therefore change the meaning of files already written;
// kTRecodeMissingExpressionClass, for example, is stored as 3. A class outside the table is stored
// as 0, the generic expression.
UInt32 ExpressionKind(ObjectID expression) {
  const ClassID c = OMGetObjectClass(expression);
  for (UInt32 k = 0; k < std::size(kExpressionKinds); ++k) {
    if (kExpressionKinds[k] == c) return k;
  }
  return 0;
}

// A column of a type not listed here stops a flat save altogether, since CheckNativeLoss refuses
// before the header is written.
bool NativeKeeps(UInt32 type) {
  return type == kShortType || type == kLongType || type == kExtendedType || type == kEnumType ||
         type == kTextType || type == kSingleType || type == kDoubleType;
}

// Both conditions matter: a column with state 1 or 2 but no data source has no expression to
// write, so it gets no expression record and its formula offset stays 0.
bool IsCalculated(ObjectID column) {
  const UInt32 state = GetVariablesCalcState(column);
  return (state == 1 || state == 2) && GetVariablesDataSource(column) != 0;
}

// Takes over the handle and disposes of it after copying the IDs out. The loop is bounded by the
// handle's size as well as by the count, so a count of 5 with a 12-byte handle yields three IDs,
// and a null handle yields an empty list.
std::vector<ObjectID> ListOf(SInt32 count, Handle list) {
  std::vector<ObjectID> out;
  for (SInt32 i = 0; list != nullptr && i < count && Size(i + 1) * 4 <= GetHandleSize(list); ++i) {
    out.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
  }
  if (list != nullptr) DisposeHandle(list);
  return out;
}

std::vector<ObjectID> Criteria(ObjectID dataSet) {
  SInt32 n = 0;
  Handle list = nullptr;
  GetDataSetCriteriaList(dataSet, &n, &list);
  return ListOf(n, list);
}

std::vector<ObjectID> Compacts(ObjectID dataSet) {
  SInt32 n = 0;
  Handle list = nullptr;
  GetDataSetCompactList(dataSet, &n, &list);
  return ListOf(n, list);
}

// The text goes into the alert through ParamText, and *answer receives what the alert returns. The
// status is kOMDone whatever the user chose, so a caller that offers a choice has to look at the
// answer.
OMStatus ShowLayoutAlert(SInt16 item, bool stop, SInt16* answer) {
  Str255 text, empty = {0};
  GetIndString(text, kLayoutTexts, item);
  ParamText(text, empty, empty, empty);
  *answer = stop ? nbhooks::StopAlert(kStopAlert) : nbhooks::CautionAlert(kCautionAlert);
  return kOMDone;
}

// One message serves both directions, with the code selecting reading or writing. Neither
// direction carries a position, so the caller must have the stream standing where the column's
// values begin.
OMStatus SendColumnValues(ObjectID column, SInt32 code, ObjectID stream, UInt32 version, SInt32 rows) {
  ColumnValuesMessage m{};
  m.header.target = column;
  m.header.code = code;
  m.stream = stream;
  m.version = version;
  m.rows = rows;
  return OMSendMessage(&m.header);
}

/* The end of a writer or reader: a failure is reported once, with the
   file's name; the user's own refusal (5) shows nothing. */
OMStatus Finish(ObjectID stream, OMStatus status, bool reading = false) {
  if (status != kOMDone && status != kDataSetFileCancelled) {
    Str255 name;
    OMGetNameString(stream, name);
    FileErrorAlert(name, SInt16(status), reading ? kTrue : kFalse);
  }
  return status;
}

/* ---- Flat layout ---- */

OMStatus CheckNativeLoss(ObjectID dataSet, const std::vector<ObjectID>& columns) {
  // The types are checked before the losses, so the user is not asked to accept a loss for a file
  // that cannot be written anyway. Both refusals return kDataSetFileCancelled because an alert has
  // already been shown and Finish must not add another.
  SInt16 answer = 0;
  for (ObjectID v : columns) {
    if (!NativeKeeps(GetVariableDataType(v))) {
      ShowLayoutAlert(kUnwritableItem, true, &answer);
      return kDataSetFileCancelled;
    }
  }
  // Criteria, compacts and a calculation state other than 0 have no place in the flat records. One
  // of them is enough to ask the user, and only the answer kGoOn lets the save continue.
  bool loses = !Criteria(dataSet).empty() || !Compacts(dataSet).empty();
  for (ObjectID v : columns) loses = loses || GetVariablesCalcState(v) != 0;
  if (!loses) return kOMDone;
  ShowLayoutAlert(kLossItem, false, &answer);
  return answer == kGoOn ? kOMDone : kDataSetFileCancelled;
}

// The memory check, the user's decision and the font lookup come before the first write, so a
// refusal there leaves the stream untouched. After that the order is fixed by the reader: header,
// one record per column, then the values in the same column order.
OMStatus WriteNative(ObjectID dataSet, ObjectID stream) {
  if (MinMemCheck(kMinimumMemory)) return memFullErr;
  InitCursor();
  const std::vector<ObjectID> columns = nbdsf::DataSetColumns(dataSet);
  OMStatus status = CheckNativeLoss(dataSet, columns);
  if (status != kOMDone) return status;
  const SInt32 rows = GetDataSetRowCount(dataSet);
  SInt16 font = 0, size = 0;
  if ((status = GetDataSetFontNSize(dataSet, &font, &size)) != kOMDone) return status;
  Record header(kNativeHeaderSize);
  header.U32(0, UInt32(rows));
  header.U32(4, UInt32(columns.size()));
  // Going through SInt32 extends the sign, so the reader gets the same number back when it cuts
  // the field to 16 bits: -1 is stored as 0xFFFFFFFF and read as -1.
  header.U32(8, UInt32(SInt32(font)));
  header.U32(12, UInt32(SInt32(size)));
  if ((status = header.Write(stream)) != kOMDone) return status;
  LevelSets sets(stream);
  for (ObjectID v : columns) {
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(v, &type, &flavor, &appearance, &digits, &category);
    SInt16 setNumber = 0;
    if ((status = sets.NumberOf(category, &setNumber)) != kOMDone) return status;
    Str255 name;
    GetVariableName(v, name);
    Record r(kNativeColumnSize);
    r.U8(1, UInt8(nbdsf::StoredTypeCode(type)));
    // This field has two meanings. An enum column stores its level set number here and other
    // columns store their digits, so an enum column's digits are not kept and ReadNative sets them
    // to 0.
    r.U16(2, type == kEnumType ? UInt16(setNumber) : digits);
    r.U16(4, GetVariableWidth(v));
    r.Name(6, name, kNativeNameMax);
    if ((status = r.Write(stream)) != kOMDone) return status;
  }
  for (ObjectID v : columns) {
    if ((status = SendColumnValues(v, kColWriteValues, stream, kValuesVersion, rows)) != kOMDone) return status;
  }
  return kOMDone;
}

/* The smallest number of bytes a column's values take in a flat file. */
UInt64 MinimumValueBytes(UInt32 type, SInt32 rows, bool extendedAsTen) {
  // A text value has no fixed width, so each row is counted as one byte. The result is a lower
  // bound used to refuse impossible row counts, not the exact size.
  if (type == kTextType) return UInt64(rows);
  if (type == kExtendedType || type == kCurrencyType) return UInt64(rows) * (extendedAsTen ? 10 : 8);
  // A negative element width is raised to 0 before it becomes unsigned, as it would otherwise turn
  // into a huge byte count. The product is taken in 64 bits, so large row counts do not wrap.
  return UInt64(rows) * UInt64(std::max<SInt16>(VariableElementWidth(type), 0));
}

// Columns are built and filled while only the made list knows them, and attached at the end. Keep
// is called only once AttachColumns has succeeded. A new step that can fail belongs before the
// attachment and must add what it creates to the list.
OMStatus ReadNative(ObjectID dataSet, ObjectID stream, OSType fileType) {
  const UInt32 version = fileType == kNativeDataSetType ? 1 : 2;
  const ObjectID document = OMGetObjectDocument(dataSet);
  OMStatus status = PositionStream(stream, 0);
  Record header(kNativeHeaderSize);
  if (status == kOMDone) status = header.Read(stream);
  if (status != kOMDone) return status;
  const SInt32 rows = SInt32(header.GetU32(0));
  const SInt32 n = SInt32(header.GetU32(4));
  const SInt32 left = nbdsf::BytesLeft(stream);
  // The column count is tested against the bytes that follow the header before a column is made:
  // three columns need 3 * 44 = 132 bytes. Negative counts are refused first, because the cast to
  // unsigned would turn them into very large ones.
  if (rows < 0 || rows > kMaxDataSetRows || n < 0 || n > kMaxDataSetColumns ||
      UInt64(n) * kNativeColumnSize > UInt64(std::max(left, 0))) {
    return kDataSetFileDamaged;
  }
  MadeObjects made;
  LevelSets sets(stream);
  std::vector<ObjectID> columns;
  UInt64 valueBytes = 0;
  for (SInt32 c = 0; c < n; ++c) {
    Record r(kNativeColumnSize);
    if ((status = r.Read(stream)) != kOMDone) return status;
    ObjectID v = OMNewObject(kTDataVariableClass, document);
    if (v == 0) return memFullErr;
    // Each column joins the list as soon as it exists, so the early returns further down the loop
    // do not lose track of it.
    made.Add(v);
    columns.push_back(v);
    Str255 name;
    r.GetName(6, kNativeColumnSize - 6, name);
    SetVariableName(v, name);
    const UInt32 type = nbdsf::TypeOfStoredCode(r.GetU8(1));
    ObjectID category = 0;
    UInt16 digits = r.GetU16(2);
    if (type == kEnumType) {
      if ((status = sets.CategoryOf(SInt16(r.GetU16(2)), document, &category)) != kOMDone) return status;
      made.Add(category);
      digits = 0;
    }
    // The flat record has no field for the appearance, so it is derived from the type. The flavor
    // passed below is likewise the type's default, whereas the older layout stores both.
    const UInt32 appearance = type == kEnumType   ? kAppearanceNominal
                              : type == kTextType ? kAppearanceNotAnalysed
                                                  : kAppearanceContinuous;
    SetVariableAttributeFields(v, type, UInt8(GetDefaultFlavor(type)), appearance, digits, category);
    SetVariableWidth(v, std::max<UInt16>(r.GetU16(4), kMinimumWidth));
    // The minimum sizes are summed over the columns because their values lie one after another.
    // With 1000 rows, an extended column adds 10000 bytes and a text column 1000, so at least
    // 11000 bytes must remain after the records.
    valueBytes += MinimumValueBytes(type, rows, true);
  }
  if (valueBytes > UInt64(std::max(nbdsf::BytesLeft(stream), 0))) return kDataSetFileDamaged;
  for (ObjectID v : columns) {
    // A column of kNoneType gets no message, so the stream does not move and the next column's
    // values are read from the same position.
    if (GetVariableDataType(v) == kNoneType) continue;
    if ((status = SendColumnValues(v, kColReadValues, stream, version, rows)) != kOMDone) return status;
  }
  SetDataSetFontNSize(dataSet, SInt16(header.GetU32(8)), SInt16(header.GetU32(12)));
  if ((status = nbdsf::AttachColumns(dataSet, columns)) != kOMDone) return status;
  made.Keep();
  OMSendSimpleMsg(dataSet, kWinSavedNotice);
  return kOMDone;
}

/* ---- Older layout ---- */

/* The nodes of a compact in pre-order: one at depth 1, below each node of
   depth d < D one per level of depth d. */
UInt32 CompactNodeCount(ObjectID compact) {
  const SInt16 depth = GetVariablesDepth(compact);
  // Each pass adds the nodes at depth d and then works out how many lie one level deeper. Level
  // counts 2, 3 and 4 give 1 + 2 + 6 = 9 nodes; the last width, 24, counts members and is not
  // added. The total is capped at 0x7FFFFFFF, and leaving the loop there also keeps the 64-bit
  // products from overflowing.
  UInt64 total = 0, width = 1;
  for (SInt16 d = 1; d <= depth; ++d) {
    total += width;
    width *= UInt64(std::max<SInt16>(GetLevelCountAtThisDepth(compact, d), 0));
    if (total > 0x7FFFFFFF || width > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return UInt32(total);
}

/* The numbers of a compact's leaves in pre-order, numbering from *next. */
void LeafNumbers(ObjectID compact, SInt16 d, SInt16 depth, UInt32* next, std::vector<UInt32>* leaves) {
  // A node takes its number before its children do, the same order WriteCompactNodes uses; the
  // leaf numbers in the column records match the node records only while both agree. With *next at
  // 5, depth 2 and three levels at depth 1, the top node is 5 and the leaves are 6, 7 and 8.
  const UInt32 own = (*next)++;
  if (d >= depth) {
    leaves->push_back(own);
    return;
  }
  const SInt16 levels = GetLevelCountAtThisDepth(compact, d);
  for (SInt16 k = 0; k < levels; ++k) LeafNumbers(compact, SInt16(d + 1), depth, next, leaves);
}

// The offsets are shared with RestoreWindowState and must change in both. The font name takes 256
// bytes from 130 to 385, and the four pane positions start six bytes apart at 392, 398, 404 and
// 410, with four bytes of each used here.
void WriteWindowState(ObjectID dataSet, Record* w) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return;
  w->U8(0, r->openZoomed);
  for (int k = 0; k < 4; ++k) w->U16(2 + size_t(k) * 2, UInt16(r->userState[k]));
  std::memcpy(w->Data() + 10, r->printRecord, sizeof r->printRecord);
  Str255 fontName;
  // The font is stored by name because font numbers can differ from one system to another; the
  // reader looks the number up again with GetFNum.
  GetFontName(r->font, fontName);
  w->Name(130, fontName, 255);
  w->U16(386, UInt16(r->size));
  w->U16(388, UInt16(r->verticalSplit));
  w->U16(390, UInt16(r->horizontalSplit));
  for (int p = 0; p < 4; ++p) w->U32(392 + size_t(p) * 6, UInt32(r->ranges[p].firstShown));
}

void RestoreWindowState(ObjectID dataSet, const Record& w) {
  Str255 fontName;
  w.GetName(130, 256, fontName);
  SInt16 font = 0;
  GetFNum(fontName, &font);
  SetDataSetFontNSize(dataSet, font, SInt16(w.GetU16(386)));
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return;
  r->openZoomed = w.GetU8(0) != 0;
  for (int k = 0; k < 4; ++k) r->userState[k] = SInt16(w.GetU16(2 + size_t(k) * 2));
  std::memcpy(r->printRecord, w.Data() + 10, sizeof r->printRecord);
  r->verticalSplit = SInt16(w.GetU16(388));
  r->horizontalSplit = SInt16(w.GetU16(390));
  for (int p = 0; p < 4; ++p) {
    SInt32 top = SInt32(w.GetU32(392 + size_t(p) * 6));
    // First rows from -17 to -1 are replaced by kFirstAttributeRow: a stored -5 is changed, while
    // 0 and -18 are kept as read.
    if (top >= kFirstHiddenPaneItem && top <= -1) top = kFirstAttributeRow;
    r->ranges[p].firstShown = top;
  }
}

// Holds what the steps of WriteOlder share. The lists are filled at its start, and recordAt runs
// parallel to columns, gaining one position per record written, so that the offsets can be patched
// in later.
struct OlderWriter {
  ObjectID dataSet;
  ObjectID stream;
  std::vector<ObjectID> columns;
  std::vector<ObjectID> compacts;
  std::vector<ObjectID> criteria;
  std::vector<SInt32> recordAt;  /* file position of each column record */
  LevelSets sets;
  OlderWriter(ObjectID d, ObjectID s) : dataSet(d), stream(s), sets(s) {}
};

/* The record and the expression's text; the record names the formula's
   source column so that a reader can tie it again. */
OMStatus WriteExpressionRecord(ObjectID stream, ObjectID expression, UInt32 flag) {
  // The body is flattened before the record is written because the record, which comes first in
  // the file, has to state the body's length.
  std::vector<UInt8> body;
  OMStatus status = nbdsf::ExpressionTextBytes(expression, &body);
  if (status != kOMDone) return status;
  Record r(kExpressionRecordSize);
  Str255 name;
  OMGetNameString(expression, name);
  r.Name(0, name, kExpressionNameMax);
  r.U32(262, ExpressionKind(expression));
  r.U32(266, flag);
  r.U32(270, UInt32(body.size()));
  // A source that no longer exists leaves the name field empty, and the reader then ties the
  // expression to no column.
  if (const ObjectID source = nbdsf::ExpressionSource(expression); source != 0 && OMValidObjectID(source)) {
    Str255 sourceName;
    GetVariableName(source, sourceName);
    r.Name(kSourceNameAt, sourceName, kSourceNameMax);
  }
  if ((status = r.Write(stream)) != kOMDone) return status;
  return body.empty() ? kOMDone : DataStreamWrite(stream, body.data(), UInt32(body.size()));
}

/* One compact's nodes in pre-order from node number `first`; `member` is
   the 1-based column of the first member under the next leaf. */
OMStatus WriteCompactNodes(ObjectID stream, ObjectID compact, SInt16 depth, const std::vector<SInt16>& setNumbers,
                           SInt16 d, UInt32 parent, UInt32* next, UInt32* member, ConstStr255Param name) {
  // Column numbers run from 1 to n and node numbers carry on from n + 1. With four columns and a
  // compact of two levels by two, the top is node 5 and points at node 6; leaf 6 points at member
  // column 1 and leaf 7 at column 3, provided the first member is column 1.
  const UInt32 own = (*next)++;
  const SInt16 levels = GetLevelCountAtThisDepth(compact, d);
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  GetVariableAttributeFields(compact, &type, &flavor, &appearance, &digits, &category);
  Record r(kColumnRecordSize);
  if (d == 1) r.Name(0, name, kOlderNameMax);
  r.U32(80, nbdsf::StoredTypeCode(type));
  r.U8(84, flavor);
  r.U32(86, appearance);
  r.U16(92, digits);
  r.U16(96, UInt16(setNumbers[size_t(d - 1)]));
  r.U32(98, parent);
  r.U32(142, kCompactNodeKind);
  // The order of these two writes matters because the fields overlap. The depth is written as four
  // bytes at 150, and the level count then covers its upper two, which are zero. Depth 2 with 3
  // levels leaves 02 00 03 00 00 00. In the reverse order the depth's zero half would wipe out the
  // low half of the level count.
  r.U32(150, UInt32(depth - d + 1));
  r.U32(152, UInt32(levels));
  /* A node below depth D points at its first child, numbered next. */
  r.U32(146, d < depth ? *next : *member);
  // Only leaves move the member number on, each by its own level count, so the next leaf starts
  // where this one's members end.
  if (d == depth) *member += UInt32(levels);
  OMStatus status = r.Write(stream);
  for (SInt16 k = 0; d < depth && k < levels && status == kOMDone; ++k) {
    status = WriteCompactNodes(stream, compact, depth, setNumbers, SInt16(d + 1), own, next, member, name);
  }
  return status;
}

// Writes the file front to back, noting positions on the way, and then goes back to fill in what
// was not known earlier: first the offsets in the column records, then the header, and last the
// checksum over the finished file.
OMStatus WriteOlder(OlderWriter& w) {
  if (MinMemCheck(kMinimumMemory)) return memFullErr;
  InitCursor();
  const ObjectID stream = w.stream;
  w.columns = nbdsf::DataSetColumns(w.dataSet);
  w.compacts = Compacts(w.dataSet);
  w.criteria = Criteria(w.dataSet);
  const UInt32 n = UInt32(w.columns.size());
  UInt64 nodes = 0;
  for (ObjectID c : w.compacts) nodes += CompactNodeCount(c);
  if (nodes > 0x7FFFFFFF) return kTooManyColumns;
  const SInt32 rows = GetDataSetRowCount(w.dataSet);
  // An empty block holds the header's place so that what follows lands at its fixed offset; the
  // real header needs the file length and the values offset, which are not yet known.
  OMStatus status = Record(kHeaderBlockSize).Write(stream);
  Record window(kWindowStateSize);
  WriteWindowState(w.dataSet, &window);
  if (status == kOMDone) status = window.Write(stream);
  Record counts(kCountsSize);
  counts.U32(0, UInt32(w.criteria.size()));
  counts.U32(4, n);
  counts.U32(8, UInt32(nodes));
  // This is the number of the first compact node, as columns take 1 to n: with 10 columns it is
  // 11.
  counts.U32(12, n + 1);
  counts.U32(16, UInt32(rows));
  if (status == kOMDone) status = counts.Write(stream);
  /* Each compact's leaves go to its members in column order, L(D) members
     per leaf; node numbers run on from one compact to the next. */
  std::vector<UInt32> leafOf(n, 0);
  {
    UInt32 node = n + 1;
    std::vector<ObjectID> seen;
    for (UInt32 c = 0; c < n; ++c) {
      const ObjectID compact = GetVariablesCompact(w.columns[c]);
      // A compact is handled once, at its first member column. Numbering it again for its other
      // members would use up node numbers that no record has.
      if (compact == 0 || std::find(seen.begin(), seen.end(), compact) != seen.end()) continue;
      seen.push_back(compact);
      std::vector<UInt32> leaves;
      LeafNumbers(compact, 1, GetVariablesDepth(compact), &node, &leaves);
      // The count is raised to at least 1 because it is used as a divisor below.
      const UInt32 perLeaf = UInt32(std::max<SInt16>(GetLevelCountAtThisDepth(compact, GetVariablesDepth(compact)), 1));
      UInt32 k = 0;
      for (UInt32 m = c; m < n; ++m) {
        if (GetVariablesCompact(w.columns[m]) != compact) continue;
        // Members are dealt out to the leaves in runs. With two per leaf and leaves 6 and 7,
        // members 0 and 1 get 6 and members 2 and 3 get 7. A member beyond the last leaf keeps 0,
        // the same value as a column outside any compact.
        if (k / perLeaf < leaves.size()) leafOf[m] = leaves[k / perLeaf];
        ++k;
      }
    }
  }
  for (UInt32 c = 0; c < n && status == kOMDone; ++c) {
    const ObjectID v = w.columns[c];
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(v, &type, &flavor, &appearance, &digits, &category);
    SInt16 setNumber = 0;
    if ((status = w.sets.NumberOf(category, &setNumber)) != kOMDone) break;
    // Columns of these two types are written with the extended type's default flavor and no digits
    // instead of their own format.
    const bool noFormat = type == kNullType || type == kLongDateType;
    Str255 name;
    GetVariableName(v, name);
    Record r(kColumnRecordSize);
    r.Name(0, name, kOlderNameMax);
    r.U32(80, nbdsf::StoredTypeCode(type));
    r.U8(84, noFormat ? UInt8(GetDefaultFlavor(kExtendedType)) : flavor);
    r.U32(86, appearance);
    r.U16(92, noFormat ? 0 : digits);
    r.U16(94, GetVariableWidth(v));
    r.U16(96, UInt16(setNumber));
    r.U32(98, leafOf[c]);
    SInt32 at = 0;
    ReturnStreamPosition(stream, &at);
    // The position is kept because bytes 146 to 153 of this record are filled in only after the
    // formulas and values have been written.
    w.recordAt.push_back(at);
    status = r.Write(stream);
  }
  UInt32 next = n + 1;
  for (size_t k = 0; k < w.compacts.size() && status == kOMDone; ++k) {
    const ObjectID compact = w.compacts[k];
    const SInt16 depth = GetVariablesDepth(compact);
    std::vector<SInt16> setNumbers(size_t(std::max<SInt16>(depth, 0)), 0);
    for (SInt16 d = 1; d <= depth && status == kOMDone; ++d) {
      // Nodes at the same depth share one level set, so the numbers are fetched once per depth
      // here and not again for each node.
      status = w.sets.NumberOf(GetCategoryAtThisDepth(compact, d), &setNumbers[size_t(d - 1)]);
    }
    if (status != kOMDone || depth < 1) continue;
    UInt32 member = UInt32(std::max<SInt32>(GetColumnIndexFromId(w.dataSet, GetCompactsFirstMember(compact)), 0));
    Str255 name;
    OMGetNameString(compact, name);
    status = WriteCompactNodes(stream, compact, depth, setNumbers, 1, 0, &next, &member, name);
  }
  for (ObjectID c : w.criteria) {
    if (status == kOMDone) status = WriteExpressionRecord(stream, c, 0);
  }
  // A formula offset of 0 means the column has no formula. No real record can start there, since
  // the file header occupies that position.
  std::vector<SInt32> formulaAt(n, 0), valuesAt(n, 0);
  for (UInt32 c = 0; c < n && status == kOMDone; ++c) {
    if (!IsCalculated(w.columns[c])) continue;
    ReturnStreamPosition(stream, &formulaAt[c]);
    // Calculation state 2 is stored as flag 1 and state 1 as flag 0; ReadOlder turns an odd flag
    // back into 2 and an even one into 1.
    status = WriteExpressionRecord(stream, GetVariablesDataSource(w.columns[c]),
                                   GetVariablesCalcState(w.columns[c]) == 2 ? 1 : 0);
  }
  SInt32 dataOffset = 0;
  if (status == kOMDone) status = ReturnStreamPosition(stream, &dataOffset);
  for (UInt32 c = 0; c < n && status == kOMDone; ++c) {
    ReturnStreamPosition(stream, &valuesAt[c]);
    status = SendColumnValues(w.columns[c], kColWriteValues, stream, kValuesVersion, rows);
  }
  SInt32 length = 0;
  if (status == kOMDone) status = ReturnStreamPosition(stream, &length);
  /* The offsets are known only now; patch them into the column records. */
  for (UInt32 c = 0; c < n && status == kOMDone; ++c) {
    Record offsets(8);
    offsets.U32(0, UInt32(formulaAt[c]));
    offsets.U32(4, UInt32(valuesAt[c]));
    status = PositionStream(stream, w.recordAt[c] + 146);
    if (status == kOMDone) status = offsets.Write(stream);
  }
  // The first four bytes are not set here, and ReadOlder takes a file for this layout only if they
  // are zero.
  Record header(kHeaderSize);
  header.U32(4, kOlderDataSetType);
  header.U16(8, kOlderVersion);
  header.U32(10, UInt32(length));
  header.U32(14, kWindowStateAt);
  header.U32(18, kCountsAt);
  header.U32(22, UInt32(dataOffset));
  if (status == kOMDone) status = PositionStream(stream, 0);
  if (status == kOMDone) status = header.Write(stream);
  // Everything else has to be in place before the checksum is computed, because a later change to
  // any byte outside the checksum field would make it wrong. Writing the sum itself does no harm,
  // as its own four bytes are left out.
  if (status == kOMDone) status = FlushStream(stream);
  if (status != kOMDone) return status;
  Record sum(4);
  sum.U32(0, ComputeStreamChecksum(stream, kChecksumAt));
  status = PositionStream(stream, kChecksumAt);
  if (status == kOMDone) status = sum.Write(stream);
  // Leaves the stream at the end of the file and not just behind the checksum at byte 30.
  if (status == kOMDone) status = PositionStream(stream, length);
  return status;
}

/* One column entry of the older layout while reading. */
struct OlderEntry {
  UInt32 leaf = 0;
  UInt32 kind = 0;
  UInt32 expressionAt = 0;
  UInt32 valuesAt = 0;
  // Remembers the formula object so that it can be recalculated once the columns belong to the
  // data set.
  ObjectID expression = 0;
};

/* The column of that name among those read, 0 for none. */
ObjectID ColumnNamed(const std::vector<ObjectID>& columns, ConstStr255Param name) {
  // The length byte is compared along with the characters, so the match is exact, including case.
  // If two columns share a name, the first in file order is taken.
  for (ObjectID c : columns) {
    Str255 its;
    GetVariableName(c, its);
    if (std::memcmp(its, name, size_t(name[0]) + 1) == 0) return c;
  }
  return 0;
}

OMStatus ReadExpressionRecord(ObjectID stream, const std::vector<ObjectID>& columns, ObjectID document,
                              SInt32 fileLength, ObjectID* expression, UInt32* flag) {
  *expression = 0;
  Record r(kExpressionRecordSize);
  OMStatus status = r.Read(stream);
  if (status != kOMDone) return status;
  const UInt32 kind = r.GetU32(262);
  const UInt32 length = r.GetU32(270);
  const SInt32 left = nbdsf::BytesLeft(stream);
  // The kind is used as an index into the class table and the length sizes the buffer, so both are
  // tested before either use.
  if (kind >= std::size(kExpressionKinds) || left < 0 || length > UInt32(left) || fileLength < 0) {
    return kDataSetFileDamaged;
  }
  *flag = r.GetU32(266);
  std::vector<UInt8> body(length);
  if (length > 0 && (status = DataStreamRead(stream, body.data(), length)) != kOMDone) return status;
  if ((status = nbdsf::ExpressionFromStored(kExpressionKinds[kind], body, kNoConversion, document, expression)) !=
      kOMDone) {
    return status;
  }
  Str255 name;
  r.GetName(0, 261, name);
  if (name[0] != 0) OMSetNameString(*expression, name);
  /* The source column is named; it is one of the columns just read. */
  Str255 sourceName;
  r.GetName(kSourceNameAt, kSourceNameMax + 1, sourceName);
  if (sourceName[0] != 0) {
    const ObjectID source = ColumnNamed(columns, sourceName);
    // A name that matches none of the columns is not an error: the expression is kept without a
    // source column.
    if (source != 0 && (status = nbdsf::SetExpressionSource(*expression, source)) != kOMDone) return status;
  }
  return kOMDone;
}

/* The compacts of the node records, each tree in pre-order: its depth-1
   node names it and gives the depth D, it and the first child at each
   depth below give the level sets and counts, and the first member column
   is the one the depth-D node of that chain names. The rest of the tree
   repeats what those give and is passed over. */
OMStatus ReadCompactTrees(const std::vector<Record>& nodes, const std::vector<ObjectID>& columns,
                          ObjectID document, LevelSets& sets, MadeObjects& made, std::vector<ObjectID>* compacts) {
  size_t k = 0;
  while (k < nodes.size()) {
    const Record& top = nodes[k];
    const SInt16 depth = SInt16(top.GetU16(150));
    // In pre-order the first child follows its parent directly, so the chain down to depth D is
    // simply the next D records. They must all be present before the loop below indexes them.
    if (depth < 1 || depth > kMaxCompactDepth || k + size_t(depth) > nodes.size()) return kDataSetFileDamaged;
    Handle categories = NewHandleClear(Size(depth) * Size(sizeof(ObjectID)));
    if (categories == nullptr) return memFullErr;
    // Level counts 2 and 3 give 2 * 3 = 6 members and 1 + 2 = 3 nodes, so the next tree starts
    // three records further on.
    UInt64 members = 1, treeNodes = 0, width = 1;
    OMStatus status = kOMDone;
    for (SInt16 d = 1; d <= depth && status == kOMDone; ++d) {
      const Record& node = nodes[k + size_t(d - 1)];
      const UInt32 levels = node.GetU32(152);
      treeNodes += width;
      members *= levels;
      width *= levels;
      // Testing members at each depth stops the product long before it could overflow. A level
      // count of at least 1 also keeps the node count above zero, so the outer loop moves forward
      // with each tree.
      if (levels < 1 || levels > UInt32(kMaxLevels) || members > columns.size()) {
        status = kDataSetFileDamaged;
        break;
      }
      ObjectID category = 0;
      status = sets.CategoryOf(SInt16(node.GetU16(96)), document, &category);
      made.Add(category);
      reinterpret_cast<ObjectID*>(*categories)[d - 1] = category;
    }
    const UInt32 first = nodes[k + size_t(depth - 1)].GetU32(146);
    // Column numbers in the file count from 1. Six members starting at column 3 need at least 2 +
    // 6 = 8 columns, and a first column of 0 is refused before it is used as an index below.
    if (status == kOMDone &&
        (k + treeNodes > nodes.size() || first < 1 || UInt64(first) - 1 + members > columns.size())) {
      status = kDataSetFileDamaged;
    }
    Handle ids = status == kOMDone ? NewHandle(Size(members) * Size(sizeof(ObjectID))) : nullptr;
    if (status == kOMDone && ids == nullptr) status = memFullErr;
    if (status == kOMDone) {
      // The file names only the first member; the others are the columns right after it, so the
      // whole run is copied in one piece.
      std::memcpy(*ids, &columns[first - 1], size_t(members) * sizeof(ObjectID));
      Str255 name;
      top.GetName(0, 80, name);
      ObjectID compact = 0;
      status = BuildCompact(document, SInt32(members), ids, name, depth, categories, &compact);
      /* A set of level names that does not fit its depth's level count
         makes no compact: the file contradicts itself. */
      if (status == kCompactRefused) status = kDataSetFileDamaged;
      if (status == kOMDone) {
        made.Add(compact);
        // The clumps that come with the compact are entered separately, so the list covers them as
        // well as the compact itself.
        for (SInt16 d = 1; d <= depth; ++d) made.Add(GetClumpAtThisDepth(compact, d));
        compacts->push_back(compact);
      }
    }
    if (ids != nullptr) DisposeHandle(ids);
    DisposeHandle(categories);
    if (status != kOMDone) return status;
    k += size_t(treeNodes);
  }
  return kOMDone;
}

// Checks the header, checksum and counts, then reads columns, nodes, criteria, formulas and values
// in that order. Compacts refer to columns by number and expressions by name, so the column
// records must be complete before either is read.
OMStatus ReadOlder(ObjectID dataSet, ObjectID stream) {
  if (MinMemCheck(kMinimumMemory)) return memFullErr;
  InitCursor();
  const ObjectID document = OMGetObjectDocument(dataSet);
  SInt32 fileLength = 0;
  OMStatus status = ReturnStreamLength(stream, &fileLength);
  if (status == kOMDone) status = PositionStream(stream, 0);
  Record header(kHeaderSize);
  if (status == kOMDone) status = header.Read(stream);
  if (status != kOMDone) return status;
  if (header.GetU32(0) != 0) return kDataSetFileNotOlder;
  // Only the result kChecksumDamagedStop ends the reading; with other results it goes on. The stop
  // is passed on as a cancellation, for which Finish shows no alert.
  if (VerifyStreamChecksum(stream, header.GetU32(kChecksumAt), kChecksumAt) == kChecksumDamagedStop) {
    return kDataSetFileCancelled;
  }
  if (SInt16(header.GetU16(8)) > SInt16(kOlderVersion)) return kDataSetFileTooNew;
  const UInt32 windowAt = header.GetU32(14), countsAt = header.GetU32(18);
  const UInt64 length = UInt64(std::max(fileLength, 0));
  // The sums are taken in 64 bits so that an offset near the top of the 32-bit range cannot wrap
  // round and pass the test.
  if (UInt64(windowAt) + kWindowStateSize > length || UInt64(countsAt) + kCountsSize > length) {
    return kDataSetFileDamaged;
  }
  Record window(kWindowStateSize), counts(kCountsSize);
  if ((status = PositionStream(stream, SInt32(windowAt))) == kOMDone) status = window.Read(stream);
  if (status == kOMDone && (status = PositionStream(stream, SInt32(countsAt))) == kOMDone) status = counts.Read(stream);
  if (status != kOMDone) return status;
  const UInt32 criteriaCount = counts.GetU32(0), n = counts.GetU32(4), nodes = counts.GetU32(8);
  const SInt32 rows = SInt32(counts.GetU32(16));
  const SInt32 left = nbdsf::BytesLeft(stream);
  /* Records follow the counts; every one of them must be in the file. */
  if (rows < 0 || rows > kMaxDataSetRows || n > UInt32(kMaxDataSetColumns) || left < 0 ||
      (UInt64(n) + nodes) * kColumnRecordSize + UInt64(criteriaCount) * kExpressionRecordSize > UInt64(left)) {
    return kDataSetFileDamaged;
  }
  MadeObjects made;
  LevelSets sets(stream);
  std::vector<ObjectID> columns;
  std::vector<OlderEntry> entries(n);
  for (UInt32 c = 0; c < n; ++c) {
    Record r(kColumnRecordSize);
    if ((status = r.Read(stream)) != kOMDone) return status;
    OlderEntry& e = entries[c];
    e.leaf = r.GetU32(98);
    e.kind = r.GetU32(142);
    e.expressionAt = r.GetU32(146);
    e.valuesAt = r.GetU32(150);
    if (e.expressionAt != 0 && UInt64(e.expressionAt) + kExpressionRecordSize > length) return kDataSetFileDamaged;
    if (e.valuesAt > length) return kDataSetFileDamaged;
    ObjectID v = OMNewObject(e.kind == kInputColumnKind ? kTInputColumnClass : kTDataVariableClass, document);
    if (v == 0) return memFullErr;
    made.Add(v);
    columns.push_back(v);
    Str255 name;
    r.GetName(0, 80, name);
    SetVariableName(v, name);
    const UInt32 type = nbdsf::TypeOfStoredCode(r.GetU32(80));
    ObjectID category = 0;
    if (type == kEnumType) {
      if ((status = sets.CategoryOf(SInt16(r.GetU16(96)), document, &category)) != kOMDone) return status;
      made.Add(category);
    }
    SetVariableAttributeFields(v, type, r.GetU8(84), r.GetU32(86), r.GetU16(92), category);
    SetVariableWidth(v, r.GetU16(94));
    // Each column has its own values offset, so it is tested alone against the bytes from there to
    // the end of the file, where the flat layout tests one sum for all columns.
    if (MinimumValueBytes(type, rows, true) > length - std::min<UInt64>(e.valuesAt, length)) {
      return kDataSetFileDamaged;
    }
  }
  std::vector<Record> nodeRecords;
  for (UInt32 k = 0; k < nodes; ++k) {
    nodeRecords.emplace_back(kColumnRecordSize);
    if ((status = nodeRecords.back().Read(stream)) != kOMDone) return status;
  }
  std::vector<ObjectID> compacts;
  if ((status = ReadCompactTrees(nodeRecords, columns, document, sets, made, &compacts)) != kOMDone) return status;
  std::vector<ObjectID> criteria;
  for (UInt32 k = 0; k < criteriaCount; ++k) {
    ObjectID e = 0;
    UInt32 flag = 0;
    if ((status = ReadExpressionRecord(stream, columns, document, fileLength, &e, &flag)) != kOMDone) return status;
    made.Add(e);
    criteria.push_back(e);
  }
  // Formulas are read after all columns exist because a formula's source may be a column that
  // comes later in the file.
  for (UInt32 c = 0; c < n; ++c) {
    OlderEntry& e = entries[c];
    if (e.expressionAt == 0) continue;
    UInt32 flag = 0;
    if ((status = PositionStream(stream, SInt32(e.expressionAt))) != kOMDone) return status;
    if ((status = ReadExpressionRecord(stream, columns, document, fileLength, &e.expression, &flag)) != kOMDone) {
      return status;
    }
    made.Add(e.expression);
    SetVariablesCalcState(columns[c], flag % 2 == 0 ? 1 : 2);
    SetVariablesDataSource(columns[c], e.expression);
  }
  for (UInt32 c = 0; c < n; ++c) {
    if (GetVariableDataType(columns[c]) == kNoneType) continue;
    // An offset of 0 means no position was recorded, and the values are then read from wherever
    // the stream stands.
    if (entries[c].valuesAt != 0 && (status = PositionStream(stream, SInt32(entries[c].valuesAt))) != kOMDone) {
      return status;
    }
    if ((status = SendColumnValues(columns[c], kColReadValues, stream, kOlderValuesVersion, rows)) != kOMDone) {
      return status;
    }
  }
  if ((status = nbdsf::AttachColumns(dataSet, columns)) != kOMDone) return status;
  for (ObjectID c : compacts) {
    if ((status = AddCompactToDataSet(dataSet, c)) != kOMDone) return status;
  }
  // From here on nothing returns a failure: the objects belong to the data set, and the steps that
  // follow only restore the window, update the counts and compile.
  made.Keep();
  RestoreWindowState(dataSet, window);
  UpdateDataSetRowCount(dataSet);
  for (ObjectID c : compacts) UpdateCompactRowCount(c);
  for (ObjectID c : criteria) AddCriteriaToDataSet(dataSet, c);
  /* Formulas are compiled and their columns recalculated as the
     preference says; criteria are only compiled. A text that no longer
     compiles opens its window rather than failing the read. */
  for (UInt32 c = 0; c < n; ++c) {
    if (entries[c].expression != 0)
      (void)nbdsf::RecalcReadExpression(dataSet, columns[c], entries[c].expression, true, false);
  }
  // Criteria belong to no column, so 0 is passed in the column's place.
  for (ObjectID c : criteria) (void)nbdsf::RecalcReadExpression(dataSet, 0, c, false, true);
  OMSendSimpleMsg(dataSet, kWinSavedNotice);
  return kOMDone;
}

// Without a document or a data stream there is no file whose name an alert could show, so the
// readers return this paramErr directly and do not go through Finish.
OMStatus DataStreamOf(ObjectID dataSet, ObjectID* stream) {
  *stream = 0;
  const ObjectID document = OMGetObjectDocument(dataSet);
  if (document == 0 || GetDocumentsDataStream(document, stream) != kOMDone || *stream == 0) return paramErr;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus WriteNativeDataSet(ObjectID dataSet, ObjectID stream) { return Finish(stream, WriteNative(dataSet, stream)); }

OMStatus WriteOlderDataSet(ObjectID dataSet, ObjectID stream) {
  OMStatus status;
  {
    // The inner block ends the writer, together with its LevelSets, before Finish can put up an
    // alert.
    OlderWriter w(dataSet, stream);
    status = WriteOlder(w);
  }
  return Finish(stream, status);
}

OMStatus ReadNativeDataSet(ObjectID dataSet) {
  ObjectID stream = 0;
  OMStatus status = DataStreamOf(dataSet, &stream);
  if (status != kOMDone) return status;
  if (MinMemCheck(kMinimumMemory)) return Finish(stream, memFullErr, true);
  InitCursor();
  NameTheDataSet(stream, dataSet);
  /* The flat layout's two file types differ in how missing values read. */
  FSSpec spec{};
  FileSpecMessage info{};
  info.header.target = stream;
  info.header.code = kFileGetInfo;
  info.spec = &spec;
  // If the file information cannot be had, the type falls back to kNativeDataSetType2, and the
  // values are read as version 2.
  const OSType type = OMSendMessage(&info.header) == kOMDone && info.fileType == kNativeDataSetType
                          ? kNativeDataSetType
                          : kNativeDataSetType2;
  return Finish(stream, ReadNative(dataSet, stream, type), true);
}

OMStatus ReadOlderDataSet(ObjectID dataSet) {
  ObjectID stream = 0;
  OMStatus status = DataStreamOf(dataSet, &stream);
  if (status != kOMDone) return status;
  NameTheDataSet(stream, dataSet);
  return Finish(stream, ReadOlder(dataSet, stream), true);
}

// *handled tells whether the file is of a kind known here, not whether reading it worked; a
// damaged file still sets it to true and returns its error. The file name is consulted only when
// the type matches none of the data set layouts, and it may be null.
OMStatus DataSetReadOwnFile(ObjectID dataSet, OSType fileType, ConstStr255Param fileName, Boolean* handled) {
  *handled = kTrue;
  if (fileType == kNativeDataSetType || fileType == kNativeDataSetType2) return ReadNativeDataSet(dataSet);
  if (fileType == kOlderDataSetType) return ReadOlderDataSet(dataSet);
  if (fileType == kTransferFileType || (fileName != nullptr && IsTransferFileName(fileName))) {
    return ReadTransferFile(dataSet);
  }
  *handled = kFalse;
  return kOMNotHandled;
}

OMStatus DataSetWriteOwnFile(ObjectID dataSet, OSType fileType, ObjectID stream, Boolean* handled) {
  *handled = kTrue;
  OMStatus status = kOMNotHandled;
  if (fileType == kNativeDataSetType || fileType == kNativeDataSetType2) {
    status = WriteNativeDataSet(dataSet, stream);
  } else if (fileType == kOlderDataSetType) {
    status = WriteOlderDataSet(dataSet, stream);
  } else if (fileType == kTransferFileType) {
    // Transfer files return at once, so the saved notice below is sent only for the flat and older
    // layouts.
    return WriteTransferFile(dataSet, stream);
  } else {
    *handled = kFalse;
    return kOMNotHandled;
  }
  /* Only a complete file lets the data set count as saved. */
  if (status == kOMDone) OMSendSimpleMsg(dataSet, kWinSavedNotice);
  return status;
}

}  // extern "C"
