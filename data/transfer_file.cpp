/*
** The transfer file ('NKDX', ".ssd"): a data set as self-describing blocks
** linked by absolute file offsets, then the data areas the blocks point to.
** Every number is a 32-bit word in the writer's byte order; the reader tells
** the order from the header's first two words and reverses every word (and
** every binary element by its width) when it differs. Names and texts are
** counted strings in the code page their 'BbbB' block names; Macintosh
** Roman data goes out as Windows 1252 and comes back converted.
**
** File order: 'AaaA' header (0, 128 bytes), the names 'BbbB' (128), one
** 'EeeE' per column (from 192), one 'DddD' per compact, 'CccC' + 'BbbB' per
** category set, 'FffF' + 'BbbB' per expression, then the data areas: column
** values (a 'TEXT' column's is a 'BbbB' that points at its texts), compact
** lists, the names, the texts, the level names, the expression bodies,
** each area padded with '*' to the next multiple of 8 (one to eight bytes).
**
** An expression's body is its text, as the user typed it; files this
** program wrote before kept the flattened expression object there, and
** are still read. After a read the criteria are compiled and evaluated and
** the formulas compiled and recalculated. The reader checks each block's fields with the statuses of
** the layout, and every offset, length and index against the file before
** it positions, allocates or looks up by it; it attaches what it made only
** after the whole file read, so a damaged file leaves the data set as it
** was.
*/
#include <algorithm>
#include <cstring>
#include <string>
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
#include "om_messages.h"
#include "om_streams.h"
#include "platform/big_endian.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

using nbdsf::MadeObjects;

// Writes a data set and reads it back through Block, which hides the byte order from the rest.
// Writing gathers the objects into lists whose positions become the file's indices, reserves the
// block region, writes the data areas while noting their offsets, and then returns to fill in the
// blocks. Reading goes from names to categories, compact lists, expressions and columns, because
// columns refer to the categories and expressions before them, and the values come last. New
// objects are held in the reader's made list until the columns are attached; compacts are built
// after that, as they need columns already in the data set.
constexpr UInt32 kMagic = 0x38313931;
// The same four bytes back to front. ValidateHeader accepts either form, since the byte order has
// been settled before it runs.
constexpr UInt32 kMagicReversed = 0x31393138;
// Read as a signed word this is -1. It marks an absent offset, an absent index and the end of a
// chain, and Count turns it into zero.
constexpr UInt32 kNone = 0xFFFFFFFF;
constexpr UInt32 kHeaderSize = 128;
constexpr UInt32 kBlockSize = 64;
constexpr UInt32 kColumnBlockSize = 128;
constexpr UInt32 kVersion = 256;
// Column blocks carry a higher version than the others because word 64 holds the formula's source
// column; ReadColumns looks at that word only from this version on.
constexpr UInt32 kColumnVersion = 257;
constexpr UInt32 kNamesAt = 128;
constexpr UInt32 kFirstColumnAt = 192;
// The seventeen header words from 0 to 64; the sum itself stands in the word after them and is not
// part of it.
constexpr UInt32 kChecksummedBytes = 68;
// Goes in word 20 of a descriptor to say that the area is an expression's text. ValidateDescriptor
// lets through only this value and 0.
constexpr UInt32 kExpressionTextWord = 4;
constexpr UInt8 kPad = '*';
constexpr UInt32 kTagB = 0x42626242, kTagC = 0x43636343, kTagE = 0x45656545, kTagF = 0x46666646,
                 kTagD = 0x44646444;
/* The data set's characters are the program's own. */
constexpr SInt16 kDataCodePage = kCodePageMacRoman;
constexpr SInt16 kMaxCompactDepth = 32;
/* Titles of the progress window. */
constexpr SInt16 kWritingItem = 1, kReadingItem = 2;
// The answer of BuildCompact that is no failure of the read: the columns then stay as they are.
constexpr OMStatus kCompactRefused = 3;

/* Expression kinds, by class; 0 and 2 name none. */
constexpr ClassID kKindClasses[] = {0,
                                    kTGenericExpressionClass,
                                    0,
                                    kTCriteriaClass,
                                    kTComplexCriteriaClass,
                                    kTRecodeMissingExpressionClass,
                                    kTRecodeContinExpressionClass,
                                    kTRandomSeriesExpressionClass,
                                    kTSeriesExpressionClass};

/* A block of 32-bit words in the file's byte order. */
class Block {
 public:
  // The bytes start at zero, so a word that is not put goes to the file as 0, not as kNone.
  Block(UInt32 size, bool reversed) : bytes_(size, 0), reversed_(reversed) {}
  // Checking the word's last byte with at() covers all four, so an offset past the end throws
  // instead of touching other memory. Reversed means big endian and otherwise little endian,
  // whatever the machine.
  void Put(UInt32 at, UInt32 v) {
    if (reversed_) {
      nbbe::PutU32(&bytes_.at(at + 3) - 3, v);
    } else {
      nble::PutU32(&bytes_.at(at + 3) - 3, v);
    }
  }
  UInt32 Get(UInt32 at) const {
    return reversed_ ? nbbe::GetU32(&bytes_.at(at + 3) - 3) : nble::GetU32(&bytes_.at(at + 3) - 3);
  }
  SInt32 Signed(UInt32 at) const { return SInt32(Get(at)); }
  /* A count where -1 and -2 say none. */
  SInt32 Count(UInt32 at) const {
    // Other negative values pass through unchanged, so that the validators can still refuse them.
    const SInt32 v = Signed(at);
    return v == -1 || v == -2 ? 0 : v;
  }
  UInt8* Data() { return bytes_.data(); }
  const UInt8* Data() const { return bytes_.data(); }
  UInt32 Size() const { return UInt32(bytes_.size()); }
  OMStatus Write(ObjectID stream) const { return DataStreamWrite(stream, bytes_.data(), Size()); }
  OMStatus Read(ObjectID stream) { return DataStreamRead(stream, bytes_.data(), Size()); }

 private:
  std::vector<UInt8> bytes_;
  bool reversed_;
};

// Starts the blocks that follow the file header, which have size, tag and version as their first
// three words. The file header is laid out differently and is built by hand in WriteBlocks.
Block Header(UInt32 size, UInt32 tag, UInt32 version, bool reversed) {
  Block b(size, reversed);
  b.Put(0, size);
  b.Put(4, tag);
  b.Put(8, version);
  return b;
}

/* ---- Writer ---- */

UInt32 TransferTypeCode(UInt32 type) {
  // TypeOfCode reads these codes back, so the two must change together. Code 0 means the type has
  // no place in the file, and Gather then refuses the data set before anything is written.
  switch (type) {
    case kShortType: return 1;
    case kLongType: return 2;
    case kExtendedType: return 3;
    case kCurrencyType: return 4;
    case kDateType: return 5;
    case kEnumType: return 6;
    case kTextType: return 7;
    default: return 0;
  }
}

// Extended numbers are given 8 bytes in the file whatever their width in memory. ValidateColumn
// accepts only fixed pairs of width and type, so a width changed here must be changed there too.
UInt32 TransferWidth(UInt32 type) { return type == kExtendedType || type == kCurrencyType ? 8 : UInt32(VariableElementWidth(type)); }

UInt32 AppearanceCode(UInt32 appearance) {
  // AppearanceOfCode is the inverse. The codes are 1, 2 and 4, and ValidateColumn refuses a 3.
  switch (appearance) {
    case kAppearanceContinuous: return 4;
    case kAppearanceNominal: return 2;
    case kAppearanceNotAnalysed: return 1;
    default: return 0;
  }
}

UInt32 ExpressionKindCode(ObjectID expression) {
  const ClassID c = OMGetObjectClass(expression);
  for (UInt32 k = 1; k < std::size(kKindClasses); ++k) {
    if (kKindClasses[k] == c && c != 0) return k;
  }
  return 0;
}

/* One data area: its offset and length in the file. */
struct Area {
  // An area that is not written keeps kNone, as the texts entry of a column that holds no texts
  // does.
  UInt32 at = kNone;
  UInt32 length = 0;
};

// A position in columns, compacts, categories or expressions is the index the file uses for that
// object. The other vectors run parallel to these, so nothing may be reordered once Gather has
// filled them.
struct TransferWriter {
  ObjectID dataSet = 0;
  ObjectID stream = 0;
  bool reversed = false;
  SInt16 fileCodePage = kDataCodePage;
  SInt16 conversion = kNoConversion;
  std::vector<ObjectID> columns, compacts, categories, expressions;
  std::vector<SInt32> columnSet, columnFormula, columnSource;
  std::vector<std::vector<SInt32>> compactSets, compactMembers;
  std::vector<Area> values, lists, texts, levels, bodies;
  Area names;
  nbdsf::FileProgress* progress = nullptr;
};

OMStatus Pad(ObjectID stream) {
  SInt32 at = 0;
  OMStatus status = ReturnStreamPosition(stream, &at);
  if (status != kOMDone) return status;
  const UInt8 pad[8] = {kPad, kPad, kPad, kPad, kPad, kPad, kPad, kPad};
  // At position 45 this writes 3 bytes, up to 48; at 48 it writes a full 8, so there is at least
  // one pad byte after each area.
  return DataStreamWrite(stream, pad, UInt32(8 - (at % 8)));
}

OMStatus Position(ObjectID stream, UInt32* at) {
  SInt32 p = 0;
  OMStatus status = ReturnStreamPosition(stream, &p);
  *at = UInt32(p);
  return status;
}

/* Writes bytes as one data area and pads after it. */
OMStatus WriteArea(ObjectID stream, const std::vector<UInt8>& bytes, Area* area) {
  // The offset is taken before the bytes go out, and the length leaves the padding out. An empty
  // area still gets a valid offset and its padding.
  OMStatus status = Position(stream, &area->at);
  area->length = UInt32(bytes.size());
  if (status == kOMDone && !bytes.empty()) status = DataStreamWrite(stream, bytes.data(), area->length);
  return status == kOMDone ? Pad(stream) : status;
}

/* The object's own name; empty when it keeps none (the object manager
   would otherwise make one up from its class). */
void ObjectName(ObjectID object, StringPtr name) {
  name[0] = 0;
  if (ItsAVariable(object)) {
    GetVariableName(object, name);
    return;
  }
  OMGetNameMessage m{};
  m.header.target = object;
  m.header.code = kOMGetName;
  // The text goes in behind the length byte, which is set only when the object answers; on any
  // other status the name stays empty.
  m.text = name + 1;
  if (OMSendMessage(&m.header) == kOMDone) name[0] = UInt8(std::min<UInt32>(m.length, 255));
}

void AppendName(std::vector<UInt8>* out, ConstStr255Param name, SInt16 conversion) {
  const size_t at = out->size();
  out->insert(out->end(), name, name + name[0] + 1);
  // Converts in place behind the length byte, which is written before and not adjusted, so the
  // conversion has to keep the number of bytes.
  ConvertCodePageText(conversion, out->data() + at + 1, name[0]);
}

// Gives -1 for no object and for one not in the list, which goes into the file as its mark for
// none.
SInt32 IndexOf(const std::vector<ObjectID>& list, ObjectID o) {
  if (o == 0) return -1;
  const auto it = std::find(list.begin(), list.end(), o);
  return it == list.end() ? -1 : SInt32(it - list.begin());
}

// Adds a category once and returns its index, so two columns that share a category name the same
// block, and share it again after a read.
SInt32 AddCategory(TransferWriter& w, ObjectID category) {
  if (category == 0) return -1;
  SInt32 k = IndexOf(w.categories, category);
  if (k < 0) {
    w.categories.push_back(category);
    k = SInt32(w.categories.size()) - 1;
  }
  return k;
}

OMStatus Gather(TransferWriter& w) {
  w.columns = nbdsf::DataSetColumns(w.dataSet);
  for (ObjectID v : w.columns) {
    const UInt32 type = GetVariableDataType(v);
    if (TransferTypeCode(type) == 0) return kDataSetFileTypeUnwritable;
  }
  SInt32 n = 0;
  Handle list = nullptr;
  GetDataSetCriteriaList(w.dataSet, &n, &list);
  // Criteria enter the expression list first and the columns' formulas follow. The list handles
  // belong to this function, which disposes of them after copying.
  for (SInt32 i = 0; list != nullptr && i < n; ++i) w.expressions.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
  if (list != nullptr) DisposeHandle(list);
  list = nullptr;
  GetDataSetCompactList(w.dataSet, &n, &list);
  for (SInt32 i = 0; list != nullptr && i < n; ++i) w.compacts.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
  if (list != nullptr) DisposeHandle(list);
  w.fileCodePage = kDataCodePage == kCodePageMacRoman ? SInt16(kCodePageWindowsLatin) : SInt16(kDataCodePage);
  w.conversion = ChooseCodePageConversion(kDataCodePage, w.fileCodePage);
  for (ObjectID v : w.columns) {
    w.columnSet.push_back(AddCategory(w, GetVariableCategory(v)));
    const UInt32 state = GetVariablesCalcState(v);
    // Only in calculation states 1 and 2 is the column's data source taken as a formula; in the
    // others the column is written without one.
    const ObjectID formula = state == 1 || state == 2 ? GetVariablesDataSource(v) : 0;
    // Both lists get a -1 for each column first, which is then overwritten when there is a
    // formula. That keeps them parallel to columns.
    w.columnFormula.push_back(-1);
    w.columnSource.push_back(-1);
    if (formula != 0) {
      w.expressions.push_back(formula);
      w.columnFormula.back() = SInt32(w.expressions.size()) - 1;
      const ObjectID source = nbdsf::ExpressionSource(formula);
      const auto at = std::find(w.columns.begin(), w.columns.end(), source);
      // A source that is not a column of this data set stays -1, and the formula is read back
      // without a source.
      if (source != 0 && at != w.columns.end()) w.columnSource.back() = SInt32(at - w.columns.begin());
    }
  }
  for (ObjectID c : w.compacts) {
    const SInt16 depth = GetVariablesDepth(c);
    std::vector<SInt32> sets, members;
    for (SInt16 d = 1; d <= depth; ++d) sets.push_back(AddCategory(w, GetCategoryAtThisDepth(c, d)));
    SInt32 count = 0;
    Handle m = nullptr;
    GetCompactsMembers(c, &count, &m);
    // Entry i needs (i + 1) * 4 bytes of the handle, so a count larger than the handle holds ends
    // the loop early instead of reading past it.
    for (SInt32 i = 0; m != nullptr && i < count && Size(i + 1) * 4 <= GetHandleSize(m); ++i) {
      // A member that is not among the columns is written as -1; on reading, BuildCompacts then
      // leaves that compact out.
      members.push_back(IndexOf(w.columns, reinterpret_cast<ObjectID*>(*m)[i]));
    }
    w.compactSets.push_back(sets);
    w.compactMembers.push_back(members);
  }
  return kOMDone;
}

OMStatus WriteValues(TransferWriter& w) {
  const SInt32 rows = GetDataSetRowCount(w.dataSet);
  OMStatus status = kOMDone;
  for (size_t c = 0; c < w.columns.size() && status == kOMDone; ++c) {
    // Steps once per column here and once more in WriteBlocks, which is why WriteTransfer sets the
    // progress to twice the column count.
    if (w.progress->Step()) return kDataSetFileStopped;
    Area& a = w.values[c];
    if ((status = Position(w.stream, &a.at)) != kOMDone) break;
    if (GetVariableDataType(w.columns[c]) == kTextType) {
      // Holds the place with 64 zero bytes. The descriptor needs the offset and length of the
      // texts, which are written later, so WriteBlocks comes back to fill it.
      status = Block(kBlockSize, w.reversed).Write(w.stream);  // pointed at the texts later
    } else {
      TransferValuesMessage m{};
      m.header.target = w.columns[c];
      // The column writes its own values to the stream; swap tells it to reverse each element to
      // match the blocks.
      m.header.code = kColWriteTransfer;
      m.stream = w.stream;
      m.version = kVersion;
      m.rows = rows;
      m.swap = w.reversed ? 1 : 0;
      status = OMSendMessage(&m.header);
    }
    UInt32 end = 0;
    if (status == kOMDone) status = Position(w.stream, &end);
    // The length is measured from the stream position, so it is what the column really wrote,
    // without the padding that follows.
    a.length = end - a.at;
    if (status == kOMDone) status = Pad(w.stream);
  }
  return status;
}

std::vector<UInt8> Words(const std::vector<SInt32>& words, bool reversed) {
  std::vector<UInt8> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    if (reversed) {
      nbbe::PutU32(out.data() + i * 4, UInt32(words[i]));
    } else {
      nble::PutU32(out.data() + i * 4, UInt32(words[i]));
    }
  }
  return out;
}

OMStatus WriteAreas(TransferWriter& w) {
  OMStatus status = WriteValues(w);
  for (size_t k = 0; k < w.compacts.size() && status == kOMDone; ++k) {
    std::vector<SInt32> words = w.compactSets[k];
    // The level set indices come first, then the member columns: a compact of depth 2 with 6
    // members has 8 words, 32 bytes. ReadCompacts splits them again by the depth in the block.
    words.insert(words.end(), w.compactMembers[k].begin(), w.compactMembers[k].end());
    status = WriteArea(w.stream, Words(words, w.reversed), &w.lists[k]);
  }
  std::vector<UInt8> names;
  Str255 name;
  // The order here fixes the number in word 12 of each block: data set 0, then columns, compacts,
  // categories and expressions. With 3 columns and 1 compact the first category is name 5. A
  // change of order must be made in WriteBlocks as well.
  ObjectName(w.dataSet, name);
  AppendName(&names, name, w.conversion);
  for (ObjectID v : w.columns) {
    GetVariableName(v, name);
    AppendName(&names, name, w.conversion);
  }
  for (const auto* list : {&w.compacts, &w.categories, &w.expressions}) {
    for (ObjectID o : *list) {
      ObjectName(o, name);
      AppendName(&names, name, w.conversion);
    }
  }
  if (status == kOMDone) status = WriteArea(w.stream, names, &w.names);
  const SInt32 rows = GetDataSetRowCount(w.dataSet);
  for (size_t c = 0; c < w.columns.size() && status == kOMDone; ++c) {
    if (GetVariableDataType(w.columns[c]) != kTextType) continue;
    Area& a = w.texts[c];
    if ((status = Position(w.stream, &a.at)) != kOMDone) break;
    TransferValuesMessage m{};
    m.header.target = w.columns[c];
    m.header.code = kColWriteTransfer;
    m.stream = w.stream;
    m.version = kVersion;
    m.rows = rows;
    // The texts go out in the file's code page and the column does the converting, unlike the
    // names, which AppendName converts.
    m.fileCodePage = w.fileCodePage;
    m.dataCodePage = kDataCodePage;
    status = OMSendMessage(&m.header);
    UInt32 end = 0;
    if (status == kOMDone) status = Position(w.stream, &end);
    a.length = end - a.at;
    if (status == kOMDone) status = Pad(w.stream);
  }
  for (size_t k = 0; k < w.categories.size() && status == kOMDone; ++k) {
    std::vector<UInt8> levels;
    const SInt32 n = GetVariableRowCount(w.categories[k]);
    // A category is itself a variable whose rows are its level names, numbered from 1.
    for (SInt32 row = 1; row <= n; ++row) {
      GetCategoryValueText(w.categories[k], SInt16(row), name);
      AppendName(&levels, name, w.conversion);
    }
    status = WriteArea(w.stream, levels, &w.levels[k]);
  }
  for (size_t k = 0; k < w.expressions.size() && status == kOMDone; ++k) {
    std::vector<UInt8> text;
    status = nbdsf::ExpressionTextBytes(w.expressions[k], &text);
    if (status == kOMDone && !text.empty()) ConvertCodePageText(w.conversion, text.data(), SInt32(text.size()));
    if (status == kOMDone) status = WriteArea(w.stream, text, &w.bodies[k]);
  }
  return status;
}

// Describes an area of strings by their number, code page, byte length and offset. The names, the
// level names, the expression bodies and the text columns all use this one layout, which
// ValidateDescriptor checks.
Block Descriptor(bool reversed, SInt32 count, UInt32 word20, SInt16 codePage, const Area& area) {
  Block b = Header(kBlockSize, kTagB, kVersion, reversed);
  b.Put(12, UInt32(count));
  b.Put(20, word20);
  b.Put(24, UInt32(SInt32(codePage)));
  b.Put(28, area.length);
  b.Put(32, area.at);
  return b;
}

/* The next block of a chain: its own offset plus `step`, none for the last. */
UInt32 Next(size_t k, size_t count, UInt32 at, UInt32 step) { return k + 1 < count ? at + step : kNone; }

OMStatus WriteBlocks(TransferWriter& w, UInt32 end) {
  const size_t nc = w.columns.size(), nk = w.compacts.size(), ns = w.categories.size(), ne = w.expressions.size();
  // The block positions follow from the counts alone. With 3 columns, 1 compact and 2 categories
  // the compacts start at 576, the categories at 640 and the expressions at 896. Categories and
  // expressions take 128 bytes each, as a descriptor follows the block.
  const UInt32 compactsAt = kFirstColumnAt + UInt32(nc) * kColumnBlockSize;
  const UInt32 setsAt = compactsAt + UInt32(nk) * kBlockSize;
  const UInt32 expressionsAt = setsAt + UInt32(ns) * 2 * kBlockSize;
  const SInt32 rows = GetDataSetRowCount(w.dataSet);
  Block h(kHeaderSize, w.reversed);
  h.Put(0, kMagic);
  // The reader needs this word together with the first to tell the byte order, so it must stay
  // kNone.
  h.Put(4, kNone);
  h.Put(8, kHeaderSize);
  h.Put(12, kVersion);
  h.Put(16, UInt32(rows));
  h.Put(20, UInt32(nc));
  h.Put(24, UInt32(nk));
  h.Put(28, UInt32(ns));
  h.Put(32, UInt32(ne));
  h.Put(36, kNone);
  h.Put(40, kNamesAt);
  h.Put(44, kFirstColumnAt);
  h.Put(48, nk > 0 ? compactsAt : kNone);
  h.Put(52, ns > 0 ? setsAt : kNone);
  h.Put(56, ne > 0 ? expressionsAt : kNone);
  h.Put(60, kNone);
  h.Put(64, kNone);
  SInt32 sum = 0;
  // Adds the bytes as signed values after all the words before the sum are set. Byte order does
  // not change the total, as the same bytes are added in either case. A word changed after this
  // loop would make ValidateHeader refuse the file.
  for (UInt32 i = 0; i < kChecksummedBytes; ++i) sum += SInt8(h.Data()[i]);
  h.Put(68, UInt32(sum));
  // Ends the file after the last area's padding, so nothing of a longer earlier content remains,
  // and then goes back to the start for the blocks. From here to the expressions they are written
  // one after another without positioning, so their order must match the offsets worked out above.
  OMStatus status = SetFileEOF(w.stream, SInt32(end));
  if (status == kOMDone) status = PositionStream(w.stream, 0);
  if (status == kOMDone) status = h.Write(w.stream);
  // The data set's own name counts too, hence the 1.
  const SInt32 nameCount = SInt32(1 + nc + nk + ns + ne);
  if (status == kOMDone) status = Descriptor(w.reversed, nameCount, 0, w.fileCodePage, w.names).Write(w.stream);
  for (size_t c = 0; c < nc && status == kOMDone; ++c) {
    const ObjectID v = w.columns[c];
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(v, &type, &flavor, &appearance, &digits, &category);
    const UInt32 state = GetVariablesCalcState(v);
    const UInt32 at = kFirstColumnAt + UInt32(c) * kColumnBlockSize;
    Block b = Header(kColumnBlockSize, kTagE, kColumnVersion, w.reversed);
    b.Put(12, UInt32(c + 1));
    b.Put(16, AppearanceCode(appearance));
    b.Put(20, TransferTypeCode(type));
    // Sign-extended from one byte, so a flavor of 255 is written as -1; ReadColumns takes a
    // negative flavor as the default for the type.
    b.Put(24, UInt32(SInt32(SInt8(flavor))));
    b.Put(28, TransferWidth(type));
    // States 0 to 3 are stored as 1 to 4, and any other state as 1. ReadColumns takes the 1 off
    // again.
    b.Put(32, state <= 3 ? state + 1 : 1);
    b.Put(36, UInt32(SInt32(SInt16(digits))));
    b.Put(40, UInt32(w.columnSet[c]));
    b.Put(44, UInt32(w.columnFormula[c]));
    b.Put(48, kNone);
    b.Put(52, w.values[c].length);
    b.Put(56, w.values[c].at);
    b.Put(60, Next(c, nc, at, kColumnBlockSize));
    b.Put(64, UInt32(w.columnSource[c]));
    status = b.Write(w.stream);
  }
  for (size_t k = 0; k < nk && status == kOMDone; ++k) {
    const UInt32 at = compactsAt + UInt32(k) * kBlockSize;
    Block b = Header(kBlockSize, kTagD, kVersion, w.reversed);
    b.Put(12, UInt32(nc + k + 1));
    b.Put(16, UInt32(w.compactSets[k].size()));
    b.Put(20, UInt32(w.compactMembers[k].size()));
    // The list's length in bytes is (depth + members) * 4, which ReadCompacts checks against the
    // two counts above.
    b.Put(24, w.lists[k].length);
    b.Put(28, w.lists[k].at);
    b.Put(32, Next(k, nk, at, kBlockSize));
    status = b.Write(w.stream);
  }
  for (size_t k = 0; k < ns && status == kOMDone; ++k) {
    const UInt32 at = setsAt + UInt32(k) * 2 * kBlockSize;
    const SInt32 levels = GetVariableRowCount(w.categories[k]);
    Block b = Header(kBlockSize, kTagC, kVersion, w.reversed);
    b.Put(12, UInt32(nc + nk + k + 1));
    b.Put(16, UInt32(levels));
    b.Put(20, kBlockSize);
    // The descriptor stands directly behind its block, so the next category in the chain is two
    // blocks further on.
    b.Put(24, at + kBlockSize);
    b.Put(28, Next(k, ns, at, 2 * kBlockSize));
    status = b.Write(w.stream);
    if (status == kOMDone) status = Descriptor(w.reversed, levels, 0, w.fileCodePage, w.levels[k]).Write(w.stream);
  }
  for (size_t k = 0; k < ne && status == kOMDone; ++k) {
    const UInt32 at = expressionsAt + UInt32(k) * 2 * kBlockSize;
    Block b = Header(kBlockSize, kTagF, kVersion, w.reversed);
    b.Put(12, UInt32(nc + nk + ns + k + 1));
    b.Put(16, ExpressionKindCode(w.expressions[k]));
    b.Put(20, kNone);
    b.Put(24, kNone);
    b.Put(28, at + kBlockSize);
    b.Put(32, Next(k, ne, at, 2 * kBlockSize));
    status = b.Write(w.stream);
    if (status == kOMDone) {
      // The count is 1 because the body is a single text. It carries no length byte, so its size
      // is the area's length.
      status = Descriptor(w.reversed, 1, kExpressionTextWord, w.fileCodePage, w.bodies[k]).Write(w.stream);
    }
  }
  for (size_t c = 0; c < nc && status == kOMDone; ++c) {
    if (w.progress->Step()) return kDataSetFileStopped;
    if (GetVariableDataType(w.columns[c]) != kTextType) continue;
    // Goes back to the 64 bytes WriteValues reserved for this text column and puts the real
    // descriptor there.
    status = PositionStream(w.stream, SInt32(w.values[c].at));
    if (status == kOMDone) status = Descriptor(w.reversed, rows, 0, w.fileCodePage, w.texts[c]).Write(w.stream);
  }
  // Leaves the stream at the end of the file instead of at the last descriptor written.
  if (status == kOMDone) status = PositionStream(w.stream, SInt32(end));
  return status;
}

/* ---- Reader ---- */

struct ReadColumn {
  // Gathers what ReadColumns learns from a block, so that the values can be read and the formulas
  // linked in later passes. The indices keep -1 for none.
  ObjectID variable = 0;
  UInt32 type = 0;
  UInt32 calcState = 0;
  UInt32 valuesAt = 0;
  UInt32 valuesLength = 0;
  SInt32 formula = -1;
  SInt32 source = -1;
  /* 'TEXT': where its texts are and in which code page. */
  UInt32 textsAt = 0;
  UInt32 textsLength = 0;
  SInt16 codePage = 0;
};

/* A compact as its block and lists give it: 0-based indices of its
   level sets (depth 1 first) and of its member columns. */
struct ReadCompact {
  SInt32 blockNumber = 0;
  std::vector<SInt32> sets;
  std::vector<SInt32> members;
};

// Carries the state of one read through its steps. The categories and expressions are in file
// order, so the indices in later blocks are looked up in them directly, after a check against
// their size.
struct TransferReader {
  ObjectID dataSet;
  ObjectID document;
  ObjectID stream;
  UInt32 fileLength = 0;
  bool reversed = false;
  SInt32 rows = 0;
  std::vector<std::string> names;
  std::vector<ObjectID> categories;
  std::vector<ObjectID> expressions;
  std::vector<ReadColumn> columns;
  std::vector<ReadCompact> compacts;
  MadeObjects made;
  nbdsf::FileProgress* progress = nullptr;
};

OMStatus ReadBlockAt(TransferReader& r, UInt32 at, Block* b) {
  // The sum is formed in 64 bits so that an offset near the top of the range cannot wrap around:
  // 0xFFFFFFF0 plus 64 is past any file length here, while in 32 bits it would become 48. An
  // offset of kNone is refused the same way.
  if (UInt64(at) + b->Size() > r.fileLength) return kDataSetFileDamaged;
  OMStatus status = PositionStream(r.stream, SInt32(at));
  return status == kOMDone ? b->Read(r.stream) : status;
}

bool InFile(const TransferReader& r, UInt32 at, UInt32 length) { return UInt64(at) + length <= r.fileLength; }

OMStatus ValidateDescriptor(const Block& b) {
  // Each check has its own status, so the number returned tells which field was refused. The
  // checks run in order and the first that fails is reported.
  if (b.Signed(0) < 64) return -5049;
  if (b.Get(4) != kTagB) return -5048;
  if (b.Signed(8) < 256) return -5047;
  if (b.Count(12) < 0) return -5046;
  const SInt32 w20 = b.Signed(20);
  // Values 1 to 3 get a status of their own, apart from values that are out of range altogether.
  if (w20 >= 1 && w20 <= 3) return -5045;
  if (w20 != 0 && w20 != 4) return -5044;
  if (b.Count(28) < 0) return -5043;
  const SInt32 page = b.Signed(24);
  if (page != kCodePageJapanese && page != kCodePageWindowsLatin && page != kCodePageMacRoman &&
      page != kCodePageMacJapanese) {
    return -5042;
  }
  return kOMDone;
}

OMStatus ValidateHeader(const Block& h) {
  if (h.Get(0) != kMagic && h.Get(0) != kMagicReversed) return -4999;
  if (h.Get(4) != 0 && h.Get(4) != kNone) return -4998;
  // A file may carry kNone here in place of a sum, and is then accepted without this check.
  if (h.Get(68) != kNone) {
    SInt32 sum = 0;
    for (UInt32 i = 0; i < kChecksummedBytes; ++i) sum += SInt8(h.Data()[i]);
    if (UInt32(sum) != h.Get(68)) return -4983;
  }
  const SInt32 size = h.Signed(8);
  if (size < SInt32(kHeaderSize)) return -4997;
  if (h.Get(12) != kVersion) return -4996;
  // Covers the six words from 16 to 36, starting with the rows, columns, compacts, categories and
  // expressions, with statuses from -4995 to -4990.
  for (UInt32 k = 0; k < 6; ++k) {
    if (h.Count(16 + k * 4) < 0) return OMStatus(-4995 + SInt32(k));
  }
  // Pairs each count with the offset of its first block 24 bytes further on, such as the columns
  // in words 20 and 44. When the count is above zero the offset must lie at or behind the end of
  // the header.
  for (UInt32 k = 0; k < 5; ++k) {
    if (h.Count(20 + k * 4) > 0 && h.Signed(44 + k * 4) < size) return OMStatus(-4988 + SInt32(k));
  }
  if (h.Get(40) == kNone) return -4989;
  return kOMDone;
}

// Takes a block it may change, although it changes nothing, so that it fits the validate parameter
// of ReadWithDescriptor alongside ValidateExpression.
OMStatus ValidateCategory(Block& b) {
  if (b.Signed(0) < 64) return -5149;
  if (b.Get(4) != kTagC) return -5148;
  if (b.Signed(8) < 256) return -5147;
  if (b.Signed(12) < -1) return -5146;
  if (b.Count(16) < 0) return -5145;
  // A size of -1 or -2 for the following descriptor stands for the usual 64 bytes.
  const SInt32 following = b.Signed(20) == -1 || b.Signed(20) == -2 ? 64 : b.Signed(20);
  if (following != 0 && following < 64) return -5144;
  if (b.Signed(28) < -1) return -5143;
  return kOMDone;
}

OMStatus ValidateCompact(const Block& b) {
  if (b.Signed(0) < 64) return -5199;
  if (b.Signed(8) < 256) return -5198;
  if (b.Signed(12) < -1) return -5197;
  // A compact needs at least one level set and one member; the counts are compared with the lists'
  // length only in ReadCompacts.
  if (b.Signed(16) < 1) return -5196;
  if (b.Signed(20) < 1) return -5195;
  if (b.Signed(24) < -1 || b.Signed(24) % 4 != 0) return -5194;
  if (b.Signed(28) < -1) return -5193;
  if (b.Signed(32) < -1) return -5192;
  return kOMDone;
}

OMStatus ValidateColumn(Block& b) {
  if (b.Signed(0) < 128) return -5299;
  if (b.Get(4) != kTagE) return -5298;
  if (b.Signed(8) < 256) return -5297;
  if (b.Signed(12) < -1) return -5296;
  const UInt32 appearance = b.Get(16);
  if (appearance != 0 && appearance != 1 && appearance != 2 && appearance != 4) return -5295;
  const UInt32 width = b.Get(28), type = b.Get(20);
  // Width and type must agree, because ReadColumns sizes the values area from the width while the
  // column reads by its type.
  const bool matches = (width == 1 && type == 6) || (width == 2 && type == 1) ||
                       (width == 4 && (type == 2 || type == 5 || type == 7)) || (width == 8 && (type == 3 || type == 4));
  if (!matches) return -5294;
  // Two fields are repaired instead of refused: a state of 0 becomes 1, which ReadColumns turns
  // into 0, and negative digits become 3. The caller must go on with this same block to see the
  // changes.
  if (b.Get(32) == 0) b.Put(32, 1);
  if (b.Get(32) < 1 || b.Get(32) > 4) return -5293;
  if (b.Signed(36) < 0) b.Put(36, 3);
  // The seven words from 40 to 64 hold indices, offsets and lengths for which -1 means none;
  // anything lower is refused.
  for (UInt32 k = 0; k < 7; ++k) {
    if (b.Signed(40 + k * 4) < -1) return OMStatus(-5292 + SInt32(k));
  }
  return kOMDone;
}

OMStatus ValidateExpression(Block& b) {
  if (b.Signed(0) < 64) return -5149;
  if (b.Get(4) != kTagF) return -5148;
  if (b.Signed(8) < 256) return -5147;
  if (b.Signed(12) < -1) return -5146;
  // This limit also keeps ReadExpressions within kKindClasses, which has nine entries, 0 to 8.
  if (b.Get(16) > 8) return -5145;
  if (b.Signed(24) == -1) b.Put(24, 64);
  if (b.Signed(24) < 64) return -5143;
  if (b.Signed(32) < -1) return -5142;
  return kOMDone;
}

/* Reads the counted strings of an area, each converted. */
OMStatus ReadStrings(TransferReader& r, const Block& d, std::vector<std::string>* out) {
  const SInt32 count = d.Count(12);
  const UInt32 length = UInt32(d.Count(28)), at = d.Get(32);
  /* The area is checked whatever its count says: its length alone sizes the
     buffer. */
  if (!InFile(r, at, length) || UInt32(count) > length) return kDataSetFileDamaged;
  // By now the area is known to lie in the file and to have at least one byte per string, the
  // least a counted string takes. The buffer and the loop are therefore bounded by the file's
  // size.
  std::vector<UInt8> bytes(length);
  OMStatus status = kOMDone;
  if (length > 0 && (status = PositionStream(r.stream, SInt32(at))) == kOMDone) {
    status = DataStreamRead(r.stream, bytes.data(), length);
  }
  if (status != kOMDone) return status;
  const SInt16 conversion = ChooseCodePageConversion(SInt16(d.Signed(24)), kDataCodePage);
  size_t p = 0;
  for (SInt32 k = 0; k < count; ++k) {
    // Checks that the length byte and then all its characters lie in the buffer. With 10 bytes and
    // p = 7, a length of 2 just fits and a length of 3 is damage.
    if (p >= bytes.size() || p + 1 + bytes[p] > bytes.size()) return kDataSetFileDamaged;
    std::string s(reinterpret_cast<const char*>(bytes.data() + p + 1), bytes[p]);
    ConvertCodePageText(conversion, reinterpret_cast<UInt8*>(s.data()), SInt32(s.size()));
    out->push_back(s);
    // Steps by the length in the untouched buffer; the conversion worked on the copy.
    p += 1 + bytes[p];
  }
  return kOMDone;
}

// Looks up the name by the number in a block's word 12. Categories and compacts ask for the number
// itself as a name when there is none; columns and expressions take the empty result and are left
// unnamed by their callers.
void NameFor(const TransferReader& r, SInt32 blockNumber, StringPtr name, bool numberWhenNone) {
  name[0] = 0;
  if (blockNumber >= 0 && size_t(blockNumber) < r.names.size() && !r.names[size_t(blockNumber)].empty()) {
    const std::string& s = r.names[size_t(blockNumber)];
    name[0] = UInt8(std::min<size_t>(s.size(), 255));
    std::memcpy(name + 1, s.data(), name[0]);
  } else if (numberWhenNone) {
    const std::string s = std::to_string(blockNumber);
    name[0] = UInt8(s.size());
    std::memcpy(name + 1, s.data(), s.size());
  }
}

/* A block and the descriptor its word `descriptorAt` points at, both
   checked. */
OMStatus ReadWithDescriptor(TransferReader& r, UInt32 at, OMStatus (*validate)(Block&), UInt32 descriptorAt,
                            Block* b, Block* d) {
  OMStatus status = ReadBlockAt(r, at, b);
  if (status == kOMDone) status = validate(*b);
  // The descriptor's offset is taken only after the block has passed its own checks, and
  // ReadBlockAt then checks that offset against the file.
  if (status == kOMDone) status = ReadBlockAt(r, b->Get(descriptorAt), d);
  return status == kOMDone ? ValidateDescriptor(*d) : status;
}

OMStatus ReadCategorySets(TransferReader& r, const Block& h) {
  const SInt32 ns = h.Count(28);
  UInt32 at = h.Get(52);
  for (SInt32 k = 0; k < ns; ++k) {
    Block c(kBlockSize, r.reversed), d(kBlockSize, r.reversed);
    OMStatus status = ReadWithDescriptor(r, at, ValidateCategory, 24, &c, &d);
    if (status != kOMDone) return status;
    const SInt32 levels = c.Count(16);
    // The descriptor must count exactly as many strings as the category has levels, because the
    // loop below takes one name for each level.
    if (levels > kMaxLevels || d.Count(12) != levels) return kDataSetFileDamaged;
    std::vector<std::string> names;
    if ((status = ReadStrings(r, d, &names)) != kOMDone) return status;
    Str255 name;
    NameFor(r, c.Signed(12), name, true);
    ObjectID category = 0;
    if ((status = CreateCategoryVariable(r.document, name, SInt16(levels), &category)) != kOMDone) return status;
    // Handed to made at once, so that a failure in a later step still finds it there.
    r.made.Add(category);
    r.categories.push_back(category);
    for (SInt32 row = 0; row < levels; ++row) {
      Str255 text;
      text[0] = UInt8(names[size_t(row)].size());
      std::memcpy(text + 1, names[size_t(row)].data(), text[0]);
      if ((status = SetCategoryValueText(category, SInt16(row + 1), text)) != kOMDone) return status;
    }
    // The chain ends at its mark or after the header's count of blocks, so blocks that point back
    // at each other cannot keep the loop going. Fewer sets than counted are accepted; later
    // lookups compare with the number really read.
    if (c.Get(28) == kNone) break;
    at = c.Get(28);
  }
  return kOMDone;
}

/* Each compact's lists are read here; the compact is built once its
   member columns are in the data set. */
OMStatus ReadCompacts(TransferReader& r, const Block& h) {
  const SInt32 nk = h.Count(24);
  UInt32 at = h.Get(48);
  for (SInt32 k = 0; k < nk; ++k) {
    Block b(kBlockSize, r.reversed);
    OMStatus status = ReadBlockAt(r, at, &b);
    if (status == kOMDone) status = ValidateCompact(b);
    if (status != kOMDone) return status;
    ReadCompact c;
    c.blockNumber = b.Signed(12);
    // A length of -1 becomes 0, and the check below then refuses it, as depth and members are each
    // at least 1.
    const UInt32 depth = b.Get(16), members = b.Get(20), length = UInt32(std::max(b.Signed(24), 0));
    /* The lists hold D + m words; a depth or member count the lists cannot
       hold is a damaged block. */
    if (UInt64(depth) + members > length / 4 || !InFile(r, b.Get(28), length)) return kDataSetFileDamaged;
    // Only the words the two counts call for are read, even when the list area is longer. The sum
    // cannot overflow, having been compared in 64 bits with a quarter of the length.
    std::vector<UInt8> words(size_t(depth + members) * 4);
    if ((status = PositionStream(r.stream, SInt32(b.Get(28)))) == kOMDone) {
      status = DataStreamRead(r.stream, words.data(), UInt32(words.size()));
    }
    if (status != kOMDone) return status;
    for (size_t i = 0; i < depth + members; ++i) {
      const UInt8* w = words.data() + i * 4;
      const SInt32 v = SInt32(r.reversed ? nbbe::GetU32(w) : nble::GetU32(w));
      (i < depth ? c.sets : c.members).push_back(v);
    }
    r.compacts.push_back(std::move(c));
    if (b.Get(32) == kNone) break;
    at = b.Get(32);
  }
  return kOMDone;
}

/* The compacts over the attached columns. A compact whose lists name a
   column or a level set the file does not hold, or whose levels do not
   multiply to its member count, cannot be built: its columns stay plain
   columns rather than the whole file being refused. */
OMStatus BuildCompacts(TransferReader& r) {
  for (const ReadCompact& c : r.compacts) {
    // Stays true while the lists can be used. Once a column or level set index is out of range it
    // turns false, the remaining entries are filled with 0 and BuildCompact is not called.
    bool whole = !c.sets.empty() && c.sets.size() <= size_t(kMaxCompactDepth);
    const SInt16 depth = whole ? SInt16(c.sets.size()) : 0;
    Handle members = NewHandle(Size(c.members.size()) * Size(sizeof(ObjectID)));
    Handle categories = NewHandle(Size(depth) * Size(sizeof(ObjectID)));
    OMStatus status = members == nullptr || categories == nullptr ? OMStatus(memFullErr) : kOMDone;
    for (size_t i = 0; status == kOMDone && i < c.members.size(); ++i) {
      const SInt32 k = c.members[i];
      whole = whole && k >= 0 && size_t(k) < r.columns.size();
      reinterpret_cast<ObjectID*>(*members)[i] = whole ? r.columns[size_t(k)].variable : 0;
    }
    for (SInt16 d = 0; status == kOMDone && d < depth; ++d) {
      const SInt32 k = c.sets[size_t(d)];
      whole = whole && k >= 0 && size_t(k) < r.categories.size();
      reinterpret_cast<ObjectID*>(*categories)[d] = whole ? r.categories[size_t(k)] : 0;
    }
    ObjectID compact = 0;
    if (status == kOMDone && whole) {
      Str255 name;
      NameFor(r, c.blockNumber, name, true);
      status = BuildCompact(r.document, SInt32(c.members.size()), members, name, depth, categories, &compact);
      if (status == kCompactRefused) status = kOMDone;
    }
    // Both handles are released here on success and on failure alike, and only then is a built
    // compact added to the data set.
    if (members != nullptr) DisposeHandle(members);
    if (categories != nullptr) DisposeHandle(categories);
    if (status == kOMDone && compact != 0) status = AddCompactToDataSet(r.dataSet, compact);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus ReadExpressions(TransferReader& r, const Block& h) {
  const SInt32 ne = h.Count(32);
  UInt32 at = h.Get(56);
  for (SInt32 k = 0; k < ne; ++k) {
    Block f(kBlockSize, r.reversed), d(kBlockSize, r.reversed);
    OMStatus status = ReadWithDescriptor(r, at, ValidateExpression, 28, &f, &d);
    if (status != kOMDone) return status;
    // Kinds 0 and 2 have no class in the table, so a block with either is refused as damaged.
    const ClassID c = kKindClasses[f.Get(16)];
    if (c == 0) return kDataSetFileDamaged;
    const UInt32 length = UInt32(d.Count(28));
    if (!InFile(r, d.Get(32), length)) return kDataSetFileDamaged;
    std::vector<UInt8> body(length);
    if (length > 0 && (status = PositionStream(r.stream, SInt32(d.Get(32)))) == kOMDone) {
      status = DataStreamRead(r.stream, body.data(), length);
    }
    ObjectID e = 0;
    const SInt16 conversion = ChooseCodePageConversion(SInt16(d.Signed(24)), kDataCodePage);
    // Takes the body as raw bytes together with the conversion, because a body may be a typed text
    // or an older flattened object.
    if (status == kOMDone) status = nbdsf::ExpressionFromStored(c, body, conversion, r.document, &e);
    if (status != kOMDone) return status;
    r.made.Add(e);
    r.expressions.push_back(e);
    Str255 name;
    NameFor(r, f.Signed(12), name, false);
    if (name[0] != 0) OMSetNameString(e, name);
    if (f.Get(32) == kNone) break;
    at = f.Get(32);
  }
  return kOMDone;
}

UInt32 TypeOfCode(UInt32 code) {
  // The position in this table is the code that TransferTypeCode gives, with 0 for no type.
  constexpr UInt32 types[] = {kNoneType, kShortType, kLongType, kExtendedType, kCurrencyType,
                              kDateType, kEnumType,  kTextType};
  return code < std::size(types) ? types[code] : kNoneType;
}

UInt32 AppearanceOfCode(UInt32 code) {
  switch (code) {
    case 1: return kAppearanceNotAnalysed;
    case 2: return kAppearanceNominal;
    case 4: return kAppearanceContinuous;
    default: return kAppearanceNone;
  }
}

OMStatus ReadColumns(TransferReader& r, const Block& h) {
  const SInt32 nc = h.Count(20);
  UInt32 at = h.Get(44);
  for (SInt32 k = 0; k < nc; ++k) {
    Block e(kColumnBlockSize, r.reversed);
    OMStatus status = ReadBlockAt(r, at, &e);
    if (status == kOMDone) status = ValidateColumn(e);
    if (status != kOMDone) return status;
    ReadColumn c;
    c.type = TypeOfCode(e.Get(20));
    c.calcState = e.Get(32) - 1;
    c.valuesAt = e.Get(56);
    c.valuesLength = UInt32(std::max(e.Signed(52), 0));
    // A text column has only its 64-byte descriptor here. Others need rows times width: 1000 rows
    // of 8 bytes take 8000. The product is formed in 64 bits so that it cannot wrap around.
    const UInt64 need = c.type == kTextType ? kBlockSize : UInt64(r.rows) * e.Get(28);
    // The area may be longer than needed but not shorter. Testing the length first also guarantees
    // that need fits in 32 bits before it is narrowed for InFile.
    if (c.valuesLength < need || !InFile(r, c.valuesAt, UInt32(need))) return kDataSetFileDamaged;
    const SInt32 set = e.Signed(40), formula = e.Signed(44);
    // A formula index outside the expressions read becomes -1, and the column then keeps its
    // values without a formula.
    c.formula = formula >= 0 && size_t(formula) < r.expressions.size() ? formula : -1;
    c.source = e.Get(8) >= kColumnVersion ? e.Signed(64) : -1;
    c.variable = OMNewObject(kTDataVariableClass, r.document);
    if (c.variable == 0) return kDataSetFileDamaged;
    r.made.Add(c.variable);
    const SInt32 flavor = e.Signed(24);
    const ObjectID category = set >= 0 && size_t(set) < r.categories.size() ? r.categories[size_t(set)] : 0;
    SetVariableAttributeFields(c.variable, c.type, flavor < 0 ? UInt8(GetDefaultFlavor(c.type)) : UInt8(flavor),
                               AppearanceOfCode(e.Get(16)), UInt16(e.Get(36)), category);
    Str255 name;
    NameFor(r, e.Signed(12), name, false);
    if (name[0] != 0) SetVariableName(c.variable, name);
    r.columns.push_back(c);
    if (e.Get(60) == kNone) break;
    at = e.Get(60);
  }
  // Unlike the categories and expressions, a chain of columns that ends early is refused, as the
  // data set would lack columns.
  if (r.columns.size() != size_t(nc)) return kDataSetFileDamaged;
  return kOMDone;
}

OMStatus ReadColumnValues(TransferReader& r) {
  // Goes over the columns twice: first for the binary values and the descriptors of the texts,
  // then for the texts themselves, which the writer places in areas further on. Each pass steps
  // the progress once per column.
  for (ReadColumn& c : r.columns) {
    if (r.progress->Step()) return kDataSetFileStopped;
    OMStatus status = PositionStream(r.stream, SInt32(c.valuesAt));
    if (status != kOMDone) return status;
    if (c.type == kTextType) {
      Block d(kBlockSize, r.reversed);
      if ((status = d.Read(r.stream)) == kOMDone) status = ValidateDescriptor(d);
      if (status != kOMDone) return status;
      c.textsAt = d.Get(32);
      c.textsLength = UInt32(d.Count(28));
      c.codePage = SInt16(d.Signed(24));
      // There must be one text per row, and each takes at least its length byte, so 500 rows need
      // 500 bytes or more. This is settled before the column is asked to read.
      if (d.Count(12) != r.rows || c.textsLength < UInt32(r.rows) || !InFile(r, c.textsAt, c.textsLength)) {
        return kDataSetFileDamaged;
      }
      continue;
    }
    TransferValuesMessage m{};
    m.header.target = c.variable;
    m.header.code = kColReadTransfer;
    m.stream = r.stream;
    m.version = kVersion;
    m.rows = r.rows;
    m.swap = r.reversed ? 1 : 0;
    if ((status = OMSendMessage(&m.header)) != kOMDone) return status;
  }
  for (ReadColumn& c : r.columns) {
    if (r.progress->Step()) return kDataSetFileStopped;
    if (c.type != kTextType) continue;
    OMStatus status = PositionStream(r.stream, SInt32(c.textsAt));
    /* The texts must not run past their area. */
    if (status == kOMDone) status = StreamSetReadLimit(r.stream, c.textsLength);
    TransferValuesMessage m{};
    m.header.target = c.variable;
    m.header.code = kColReadTransfer;
    m.stream = r.stream;
    m.version = kVersion;
    m.rows = r.rows;
    m.swap = r.reversed ? 1 : 0;
    m.fileCodePage = c.codePage;
    m.dataCodePage = kDataCodePage;
    m.textLength = SInt32(c.textsLength);
    if (status == kOMDone) status = OMSendMessage(&m.header);
    // The limit is lifted before the status is looked at, so it does not stay on the stream when
    // the texts fail to read.
    StreamSetReadLimit(r.stream, kNoReadLimit);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus ReadTransfer(TransferReader& r) {
  SInt32 length = 0;
  OMStatus status = ReturnStreamLength(r.stream, &length);
  if (status != kOMDone) return status;
  r.fileLength = UInt32(std::max(length, 0));
  UInt8 first[8];
  if ((status = PositionStream(r.stream, 0)) == kOMDone) status = DataStreamRead(r.stream, first, 8);
  if (status != kOMDone) return status;
  const UInt32 w0 = nble::GetU32(first), w1 = nble::GetU32(first + 4);
  // The file is first looked at as little endian. When the magic reads straight, the second word
  // must be kNone for that order to stand; otherwise a second word of 0 means little endian and
  // anything else reversed.
  r.reversed = w0 == kMagic ? w1 != kNone : w1 != 0;
  Block h(kHeaderSize, r.reversed);
  if ((status = ReadBlockAt(r, 0, &h)) == kOMDone) status = ValidateHeader(h);
  if (status != kOMDone) return status;
  r.rows = h.Count(16);
  // Bounds the rows and columns before any object is made or any buffer is sized from them.
  if (r.rows > kMaxDataSetRows || h.Count(20) > kMaxDataSetColumns) return kDataSetFileDamaged;
  Block names(kBlockSize, r.reversed);
  if ((status = ReadBlockAt(r, h.Get(40), &names)) == kOMDone) status = ValidateDescriptor(names);
  if (status == kOMDone) status = ReadStrings(r, names, &r.names);
  // Categories and expressions must be read before the columns, which turn their indices into
  // these objects at once. Compacts only note their indices here.
  if (status == kOMDone) status = ReadCategorySets(r, h);
  if (status == kOMDone) status = ReadCompacts(r, h);
  if (status == kOMDone) status = ReadExpressions(r, h);
  if (status == kOMDone) status = ReadColumns(r, h);
  // Twice the columns, for the two passes of ReadColumnValues.
  nbdsf::FileProgress progress(kReadingItem, 2 * SInt32(r.columns.size()));
  r.progress = &progress;
  if (status == kOMDone) status = ReadColumnValues(r);
  if (status != kOMDone) return status;
  std::vector<ObjectID> ids;
  for (const ReadColumn& c : r.columns) {
    ids.push_back(c.variable);
    if (c.formula < 0) continue;
    const ObjectID formula = r.expressions[size_t(c.formula)];
    const ObjectID source = c.source >= 0 && size_t(c.source) < r.columns.size() ? r.columns[size_t(c.source)].variable : 0;
    // The source is known as a variable only now that all columns exist, since a formula's source
    // may be a later column. This happens before the columns are attached.
    if ((status = nbdsf::SetExpressionSource(formula, source)) != kOMDone) return status;
    SetVariablesCalcState(c.variable, c.calcState);
    SetVariablesDataSource(c.variable, formula);
  }
  if ((status = nbdsf::AttachColumns(r.dataSet, ids)) != kOMDone) return status;
  // From here the new objects belong to the data set, so made must give them up. A failure in a
  // later step returns its status but leaves the columns in place.
  r.made.Keep();
  if ((status = BuildCompacts(r)) != kOMDone) return status;
  // Name 0 is the data set's own; an empty one leaves the present name alone.
  if (!r.names.empty() && !r.names[0].empty()) {
    Str255 name;
    NameFor(r, 0, name, false);
    OMSetNameString(r.dataSet, name);
  }
  for (ObjectID e : r.expressions) {
    const ClassID c = OMGetObjectClass(e);
    // Only criteria are added to the data set's list. Formulas are reached through the columns
    // whose data source they are.
    if (c == kTCriteriaClass || c == kTComplexCriteriaClass) AddCriteriaToDataSet(r.dataSet, e);
  }
  /* The criteria are compiled and evaluated now, so that the rows they
     leave out are marked; the formulas are compiled and their columns
     recalculated as the recalculation preference says. A text that no
     longer compiles opens its window rather than failing the read. */
  for (ObjectID e : r.expressions) {
    const ClassID c = OMGetObjectClass(e);
    if (c == kTCriteriaClass || c == kTComplexCriteriaClass) (void)nbdsf::RecalcReadExpression(r.dataSet, 0, e, true, true);
  }
  for (const ReadColumn& c : r.columns) {
    if (c.formula >= 0) (void)nbdsf::RecalcReadExpression(r.dataSet, c.variable, r.expressions[size_t(c.formula)], true, false);
  }
  OMSendSimpleMsg(r.dataSet, kWinSavedNotice);
  return kOMDone;
}

}  // namespace

namespace nbdsf {

OMStatus WriteTransfer(ObjectID dataSet, ObjectID stream, bool reversed) {
  if (MinMemCheck(40960)) return memFullErr;  // true when memory is short
  TransferWriter w;
  w.dataSet = dataSet;
  w.stream = stream;
  w.reversed = reversed;
  OMStatus status = Gather(w);
  if (status != kOMDone) return status;
  nbdsf::FileProgress progress(kWritingItem, 2 * SInt32(w.columns.size()));
  w.progress = &progress;
  // The areas are sized here so that WriteAreas can fill them by index; they start out as kNone
  // with length 0.
  w.values.resize(w.columns.size());
  w.texts.resize(w.columns.size());
  w.lists.resize(w.compacts.size());
  w.levels.resize(w.categories.size());
  w.bodies.resize(w.expressions.size());
  // Must agree with the offsets in WriteBlocks, or the blocks would run into the first data area.
  // With 3 columns, 1 compact, 2 categories and 1 expression it is 192 + 384 + 64 + 384 = 1024
  // bytes.
  const UInt32 blocks = kFirstColumnAt + UInt32(w.columns.size()) * kColumnBlockSize +
                        UInt32(w.compacts.size()) * kBlockSize +
                        UInt32(w.categories.size() + w.expressions.size()) * 2 * kBlockSize;
  /* Placeholders first: the blocks get their final fields once the areas
     behind them have their offsets. */
  std::vector<UInt8> zeros(blocks, 0);
  status = DataStreamWrite(stream, zeros.data(), blocks);
  if (status == kOMDone) status = WriteAreas(w);
  UInt32 end = 0;
  if (status == kOMDone) status = Position(stream, &end);
  if (status == kOMDone) status = WriteBlocks(w, end);
  return status;
}

}  // namespace nbdsf

extern "C" {

OMStatus WriteTransferFile(ObjectID dataSet, ObjectID stream) { return nbdsf::WriteTransfer(dataSet, stream, false); }

OMStatus ReadTransferFile(ObjectID dataSet) {
  TransferReader r{};
  r.dataSet = dataSet;
  r.document = OMGetObjectDocument(dataSet);
  // Reads from the stream the data set's document already has; without a document or a stream
  // there is nothing to read and the caller gets paramErr.
  if (r.document == 0 || GetDocumentsDataStream(r.document, &r.stream) != kOMDone || r.stream == 0) return paramErr;
  NameTheDataSet(r.stream, dataSet);
  return ReadTransfer(r);
}

OMStatus ReadTransferBlock(ObjectID stream, UInt32 tag, void* buffer, UInt32 size, Boolean reversed) {
  constexpr UInt32 kTagA = 0x41616141;
  // The file header and column blocks need 128 bytes, the others 64. A smaller buffer is refused
  // before reading, as the validators look at words up to that size.
  const UInt32 least = tag == kTagA || tag == kTagE ? kHeaderSize : kBlockSize;
  if (buffer == nullptr || size < least) return paramErr;
  Block b(size, reversed != 0);
  OMStatus status = b.Read(stream);
  if (status != kOMDone) return status;
  switch (tag) {
    case kTagA: status = ValidateHeader(b); break;
    case kTagB: status = ValidateDescriptor(b); break;
    case kTagC: status = ValidateCategory(b); break;
    case kTagD: status = ValidateCompact(b); break;
    case kTagE: status = ValidateColumn(b); break;
    case kTagF: status = ValidateExpression(b); break;
    default: return paramErr;
  }
  /* The caller gets every word in its own order, as validated. */
  for (UInt32 at = 0; at + 4 <= size; at += 4) {
    // Fetched through Get after validation, so the caller sees the repaired fields too. The words
    // are copied even when the validator refused the block, and its status is returned with them;
    // an unknown tag leaves the buffer untouched.
    const UInt32 word = b.Get(at);
    std::memcpy(static_cast<UInt8*>(buffer) + at, &word, sizeof word);
  }
  return status;
}

Boolean IsTransferFileName(ConstStr255Param name) {
  if (name == nullptr || name[0] < 4) return kFalse;
  // Points at the last four characters of the counted string: "data.ssd" has length 8, so end is
  // name + 5, the dot. Names under four characters were turned away above, which keeps this inside
  // the string.
  const UInt8* end = name + name[0] - 3;
  auto lower = [](UInt8 c) { return UInt8(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return end[0] == '.' && lower(end[1]) == 's' && lower(end[2]) == 's' && lower(end[3]) == 'd';
}

}  // extern "C"
