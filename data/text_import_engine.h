/*
** What the text import's engine shares between its files: the records the
** scan keeps of each column and of each piece of a spread scan, the
** importer that runs the passes, and the progress its passes report.
**
** The engine's passes live in files of their own: text_import_scan.cpp
** reads the fields on one thread, classifies them and keeps their values;
** text_import_spread.cpp cuts a large input on several threads and joins
** the pieces in row order; text_import_types.cpp decides each column's
** type and makes the categories and the columns; text_import_store.cpp
** fills the columns' data blocks; text_import_progress.cpp moves the
** progress window over the passes; text_import.cpp runs them and holds
** the exported calls.
*/
#ifndef NB_DATA_TEXT_IMPORT_ENGINE_H
#define NB_DATA_TEXT_IMPORT_ENGINE_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "busy_signals.h"
#include "char_classes.h"
#include "formula_tokenizer.h"
#include "foundation/currency_formats.h"
#include "foundation/finger_values.h"
#include "platform/numerics/numtext.h"
#include "data/data_set_files_internal.h"
#include "data/text_import_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "layer_hooks.h"
#include "clipboard_hooks.h"
#include "dialog_hooks.h"
#include "shell_service_hooks.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "thread_pool.h"
#include "platform/memory/large_vector.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/pascal.h"
#include "string_store.h"
#include "value_text.h"
#include "variables.h"

namespace nbtext_import {

/* The import's texts. */
constexpr SInt16 kImportTexts = 1008;
constexpr SInt16 kTooManyColumnsItem = 24;
/* The columns a file can bring: every data set keeps its input column
   beside them. */
constexpr SInt32 kMostImportedColumns = kMaxDataSetColumns - 1;
constexpr SInt16 kImportProgressItem = 15;
constexpr SInt16 kCategoryNameItem = 13;
constexpr SInt16 kDataSetNameItem = 17;
constexpr SInt16 kColumnNameItem = 20;
constexpr SInt16 kUnreadValuesItem = 21;
constexpr SInt16 kReplacedCharactersItem = 23;
constexpr SInt16 kReadAsWindowsItem = 25;
constexpr SInt16 kNulFieldsItem = 26;
constexpr SInt16 kKeptTooLargeItem = 27;

constexpr SInt16 kUnsetFlavor = 255;
/* DoStatEdits' answer for a value read with a guessed order of fields. */
constexpr SInt16 kValueInferred = 1;
constexpr SInt16 kMaxDisplayDigits = 9;
constexpr SInt16 kDefaultCurrencyFormat = 2;
constexpr UInt32 kMaxTextLevels = 255;
constexpr SInt16 kShortStart = 32767;
constexpr SInt16 kShortEnd = -32767;
constexpr SInt32 kShortLimit = 32767;
constexpr SInt16 kMaxLevelStart = 6;
constexpr SInt32 kMaxLevelSpan = 256;
constexpr SInt32 kRowsBetweenPolls = 4096;
/* Where new columns go in a data set: in order, before its input column. */
constexpr SInt32 kBeforeInputColumn = -2;

/* The order in which a field's type is tried. */
constexpr UInt32 kTypeOrder[] = {kShortType, kLongType, kExtendedType, kCurrencyType, kDateType};
constexpr int kTypeCount = 5;

/* What the scan made of a field, for keeping it. */
enum : UInt8 {
  kKeptNothing = 0, /* empty or a missing-value text: stays missing */
  kKeptWhole = 1,   /* a quick whole number */
  kKeptReal = 2,    /* a quick decimal number */
  kKeptOther = 3,   /* anything else */
};

/*
** The texts of a text column, laid out as a string store's heap (blocks of
** a slack byte, a zero byte, a 16-bit length and the characters, each at
** least 6 bytes and of even size) with its slot table, in one handle; the
** store then takes the heap over as it is. Adding a million strings one by
** one costs the store a walk of its free list each, and a copy of the heap
** would touch every page of a large column twice. The heap is either sized
** once for the strings the scan counted (Reserve) or grows while the scan
** adds them (Grow).
*/
class TextBlockBuilder {
 public:
  TextBlockBuilder() = default;
  TextBlockBuilder(const TextBlockBuilder&) = delete;
  TextBlockBuilder& operator=(const TextBlockBuilder&) = delete;
  ~TextBlockBuilder() { Clear(); }
  void Clear() {
    if (heap_ != nullptr) DisposeHandle(heap_);
    heap_ = nullptr;
    nbmem::LargeVector<UInt8>().swap(slots_);
    capacity_ = heapUsed_ = 0;
    used_ = planned_ = 0;
  }
  /* Room for the strings the scan counted; false when it cannot be had. */
  bool Reserve(UInt32 strings, UInt64 bytes) {
    planned_ = strings;
    capacity_ = std::min<UInt64>(bytes + UInt64(strings) * (kBlockOverhead + 1) + kMinBlockSize, kMaxHeapBytes);
    heap_ = NewHandle(Size(capacity_));
    if (heap_ == nullptr) return false;
    PlatformAdviseHugePages(*heap_, size_t(capacity_));
    slots_.resize(size_t(strings) * 4);
    return true;
  }
  /* Room for at least `bytes` of heap, with no limit on the strings; false
     past the heap's limit or without memory (what was added stays). */
  bool Grow(UInt64 bytes) {
    planned_ = UINT32_MAX;
    if (bytes <= capacity_) return true;
    if (bytes > kMaxHeapBytes) return false;
    if (heap_ == nullptr) {
      heap_ = NewHandle(Size(bytes));
      if (heap_ == nullptr) return false;
    } else {
      SetHandleSize(heap_, Size(bytes));
      if (MemError() != noErr) return false;
    }
    capacity_ = bytes;
    PlatformAdviseHugePages(*heap_, size_t(capacity_));
    return true;
  }
  /* The slot of a new string, 0 beyond the strings planned or the room.
     `text` is a whole Str255 (read in spans past its length). */
  UInt32 Add(const UInt8* text) {
    const UInt32 n = text[0];
    const UInt32 size = (std::max(n + kBlockOverhead, kMinBlockSize) + 1) & ~UInt32(1);
    if (used_ >= planned_ || heap_ == nullptr || capacity_ - heapUsed_ < size) return 0;
    UInt8* head = reinterpret_cast<UInt8*>(*heap_) + heapUsed_;
    head[0] = UInt8(size - kBlockOverhead - n);
    head[1] = 0;
    head[2] = UInt8(n & 0xFF);
    head[3] = UInt8(n >> 8);
    using nbtext_scan::kCopySpan;
    if (n <= nbtext_scan::kLongestSpannedCopy && capacity_ - heapUsed_ >= size + kCopySpan) {
      /* Whole spans of a fixed size, the last running into the room behind
         the block, which the next blocks overwrite. */
      for (UInt32 i = 0; i < n; i += kCopySpan) std::memcpy(head + kBlockOverhead + i, text + 1 + i, kCopySpan);
    } else {
      std::memcpy(head + kBlockOverhead, text + 1, n);
    }
    for (UInt32 i = kBlockOverhead + n; i < size; ++i) head[i] = 0;
    if (slots_.size() < size_t(used_ + 1) * 4) slots_.resize(std::max(size_t(used_ + 1) * 4, slots_.size() * 2));
    nble::PutU32(&slots_[size_t(used_) * 4], UInt32(heapUsed_));
    heapUsed_ += size;
    return ++used_;
  }
  /* The string of a slot Add gave. */
  void Get(UInt32 slot, Str255 text) const {
    const UInt8* head = reinterpret_cast<const UInt8*>(*heap_) + nble::GetU32(&slots_[size_t(slot - 1) * 4]);
    text[0] = head[2];
    std::memcpy(text + 1, head + kBlockOverhead, text[0]);
  }
  OSErr Make(StringStore* store) {
    const OSErr err = SSAdoptHeap(&heap_, UInt32(heapUsed_), slots_.data(), used_, store);
    nbmem::LargeVector<UInt8>().swap(slots_);
    return err;
  }
  UInt64 HeapUsed() const { return heapUsed_; }
  UInt64 Capacity() const { return capacity_; }
  UInt8* Heap() { return heap_ != nullptr ? reinterpret_cast<UInt8*>(*heap_) : nullptr; }
  /* The size of a string's block. */
  static UInt32 BlockSize(UInt32 n) { return (std::max(n + kBlockOverhead, kMinBlockSize) + 1) & ~UInt32(1); }
  /* Whether that many more strings of that many block bytes fit the room. */
  bool Fits(UInt64 strings, UInt64 bytes) const {
    return heap_ != nullptr && strings <= UInt64(planned_ - std::min(used_, planned_)) &&
           bytes <= capacity_ - heapUsed_ && slots_.size() >= size_t(used_ + strings) * 4;
  }
  /* The string that will be number `index` (from 0, counted from the
     strings added so far) written at `offset` past the heap used so far;
     several threads may place strings at once where they do not overlap
     (an exact copy: no span runs into the next block). Placed counts them
     once all are placed. */
  void Place(UInt32 index, UInt64 offset, const UInt8* text) {
    const UInt32 n = text[0];
    const UInt32 size = BlockSize(n);
    UInt8* head = reinterpret_cast<UInt8*>(*heap_) + heapUsed_ + offset;
    head[0] = UInt8(size - kBlockOverhead - n);
    head[1] = 0;
    head[2] = UInt8(n & 0xFF);
    head[3] = UInt8(n >> 8);
    nbtext_scan::CopyBytes(head + kBlockOverhead, text + 1, n);
    for (UInt32 i = kBlockOverhead + n; i < size; ++i) head[i] = 0;
    nble::PutU32(&slots_[size_t(used_ + index) * 4], UInt32(heapUsed_ + offset));
  }
  void Placed(UInt32 strings, UInt64 bytes) {
    used_ += strings;
    heapUsed_ += bytes;
  }
  UInt32 Strings() const { return used_; }
  void ReserveSlots(size_t strings) {
    if (slots_.size() < strings * 4) slots_.resize(strings * 4);
  }

  static constexpr UInt32 kBlockOverhead = 4;
  static constexpr UInt32 kMinBlockSize = 6;
  static constexpr UInt64 kMaxHeapBytes = 0x3F000000;

 private:
  UInt32 planned_ = 0;
  UInt32 used_ = 0;
  UInt64 capacity_ = 0;
  UInt64 heapUsed_ = 0;
  Handle heap_ = nullptr;
  /* Filled before they are read: not cleared as they grow. */
  nbmem::LargeVector<UInt8> slots_;
};

/*
** What the scan keeps of a column, so that the values are stored without
** reading the input a second time, already in the layout of the column's
** data block: a column whose first value is a quick number keeps its cells
** at the width of its type so far (widened in place when the type widens),
** with the texts of its few other fields beside them; a column whose first
** value is anything else keeps every field's text in a text heap and a
** slot per row. Most columns end with the type they started with, and then
** the cells become the data block and the heap the text store as they are:
** every cell is written once and no page of memory is filled twice. When
** the final type needs what was not kept (the texts of quick numbers, say)
** or memory ran out, the values are read from the input again instead.
*/
struct ColumnKeep {
  enum Mode : UInt8 { kNothingYet, kNumbers, kTexts, kGivenUp };
  ColumnKeep() = default;
  ColumnKeep(const ColumnKeep&) = delete;
  ColumnKeep& operator=(const ColumnKeep&) = delete;
  ~ColumnKeep() { Clear(); }
  void Clear() {
    if (cells != nullptr) DisposeHandle(cells);
    cells = nullptr;
    rows = capacity = 0;
    texts.Clear();
    std::vector<UInt8>().swap(others);
  }
  void GiveUp() {
    Clear();
    mode = kGivenUp;
  }

  Mode mode = kNothingYet;
  UInt32 type = kShortType; /* of the cells while keeping numbers */
  size_t width = 2;         /* of a cell */
  Handle cells = nullptr;
  size_t rows = 0;     /* cells written, missing ones included */
  size_t capacity = 0; /* cells the handle has room for */
  TextBlockBuilder texts;
  /* Fields of a numbers column that are not quick numbers: a 4-byte row
     and the text with its length byte, each. */
  std::vector<UInt8> others;
};

/* Texts hashed and compared by their bytes, so that a field's text is
   looked up without a string made for it. */
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct ImportColumn {
  UInt32 name = 0; /* in the import's store, 0 for none */
  UInt32 type = kShortType;
  SInt16 flavor = kUnsetFlavor;
  SInt16 format = 0;
  ObjectID category = 0;
  SInt32 sharesWith = 0; /* 1-based */
  UInt32 levelCount = 0;
  Handle levelList = nullptr;
  bool numbersAsLevels = false;
  bool noMoreLevels = false;
  bool allTextsDistinct = true;
  SInt16 minimum = kShortStart;
  SInt16 maximum = kShortEnd;
  UInt32 texts = 0;
  UInt32 missing = 0;
  UInt32 filled = 0;     /* fields with characters, and their characters: */
  UInt64 filledBytes = 0; /* the sizes a text column's store is planned for */
  UInt32 dates = 0;
  SInt16 dateFlavor = kUnsetFlavor;
  UInt32 currencies = 0;
  SInt16 currencyFlavor = kUnsetFlavor;
  TextSet seen; /* the level texts, for a quick repeat check */
  std::unique_ptr<ColumnKeep> keep = std::make_unique<ColumnKeep>();
};

/* What one field reads as while scanning. */
struct FieldType {
  UInt32 type = kNoneType; /* none: a text */
  bool missing = false;
  SInt16 flavor = 0;
  SInt16 decimals = 0;
  SInt32 whole = 0; /* the value of a 'shor' */
  bool missingText = false; /* one of the missing-value texts */
  UInt8 quick = kKeptOther; /* kKeptWhole (whole) or kKeptReal (real) when a quick reader took it */
  double real = 0;
};

/*
** What one thread made of a piece of the input: for each column a cell per
** row (the quick numbers' values; NaN for every other field), the texts of
** the fields that are not quick numbers, and the evidence the type decision
** needs. Fields whose record depends on what the rows before them made of
** the column (anything for the general parser, missing-value texts, level
** texts) are kept as events to be recorded in row order when the pieces are
** joined; the fields between two events are summed in a segment, whose
** effect does not depend on their order.
*/
struct PieceSegment {
  UInt32 missing = 0;
  UInt32 texts = 0;
  UInt32 filled = 0;
  UInt64 filledBytes = 0;
  bool shorts = false; /* a quick whole number of the short range */
  bool longs = false;  /* one past it */
  bool reals = false;  /* a quick decimal */
  bool textRepeated = false;
  SInt16 minimum = kShortStart;
  SInt16 maximum = kShortEnd;
  SInt16 digits = 0; /* the most decimals of the reals, as the format counts them */
  bool Empty() const { return missing == 0 && filled == 0; }
};

struct PieceEvent {
  UInt32 segments; /* the segments recorded before it */
  UInt32 text;     /* where its text is in the piece column's texts, or kLevelsOverflow */
};
constexpr UInt32 kLevelsOverflow = UINT32_MAX;
/* Distinct texts a piece follows for a column's levels; past this many
   the column has more levels than it may keep, unless the comparison of
   the level list takes many of them for one (then one thread decides). */
constexpr size_t kMostPieceLevels = 1024;
/* The first shared texts a piece meets, compared byte for byte before the
   hash is asked: a column of repeated texts seldom has more. */
constexpr size_t kFrontShared = 8;

/* A text field of a piece: its row, and where its text (length byte first)
   is in the piece column's texts. */
struct TextRef {
  UInt32 row;
  UInt32 text;
};

struct PieceColumn {
  /* A cell per row of the piece: here, or straight in the column's block of
     the rows of every piece (`direct`, at the piece's first row), where a
     field that is no quick number leaves `none` (the extended missing
     value) rather than NaN. Here, the cells end at the last quick number:
     those of the rows past it are NaN (a column of texts has none). */
  std::vector<double> cells;
  double* direct = nullptr;
  double none = std::numeric_limits<double>::quiet_NaN();
  /* The texts, each with its length byte: a shared text once however
     often it comes (a column of a few repeated texts keeps a few bytes, not
     a copy of each field), any other text each time. The level texts the
     piece follows are shared; in a column whose texts stay texts, so are
     the first few distinct ones while they keep repeating. */
  std::vector<UInt8> texts;
  /* A text field each, in row order: in the piece's own list, or in the
     column's room of a reference per row of every piece (`roomRefs`, at
     the piece's first row, `roomCapacity` its rows counted). */
  std::vector<TextRef> ownRefs;
  TextRef* roomRefs = nullptr;
  size_t roomCount = 0;
  size_t roomCapacity = 0;
  /* Where each shared text is in `texts` (increasing), and its bytes'
     lookup. */
  std::vector<UInt32> sharedTexts;
  std::unordered_map<std::string, UInt32, TextHash, std::equal_to<>> seen;
  std::vector<PieceSegment> segments;
  std::vector<PieceEvent> events;
  PieceSegment open;
  bool overflowed = false;
  bool quick = false; /* a quick number was read */
  size_t plannedRows = 0;

  void Put(UInt32 row, double v) {
    if (direct != nullptr) {
      direct[row] = v;
    } else {
      if (cells.size() < row) cells.resize(row, std::numeric_limits<double>::quiet_NaN());
      cells.push_back(v);
    }
  }
  void PutNone(UInt32 row) {
    if (direct != nullptr) direct[row] = none;
  }
  void CloseSegment() {
    if (open.Empty()) return;
    segments.push_back(open);
    open = PieceSegment{};
  }
  void Refer(UInt32 row, UInt32 text) {
    if (roomRefs != nullptr) {
      if (roomCount < roomCapacity) {
        roomRefs[roomCount++] = {row, text};
        return;
      }
      /* More rows than counted (the piece is not where it was counted,
         which sends the import back to one thread): its own list. */
      ownRefs.assign(roomRefs, roomRefs + roomCount);
      roomRefs = nullptr;
    }
    /* A column that has texts has them in most of its rows. */
    if (ownRefs.empty()) ownRefs.reserve(plannedRows);
    ownRefs.push_back({row, text});
  }
  std::span<TextRef> Refs() {
    return roomRefs != nullptr ? std::span<TextRef>(roomRefs, roomCount) : std::span<TextRef>(ownRefs);
  }
  void KeepFirstRefs(size_t count) {
    if (roomRefs != nullptr) {
      roomCount = std::min(roomCount, count);
    } else {
      ownRefs.resize(std::min(ownRefs.size(), count));
    }
  }
  void DropRefs() {
    std::vector<TextRef>().swap(ownRefs);
    roomRefs = nullptr;
    roomCount = roomCapacity = 0;
  }
  /* A text kept for its row alone: room for the piece's rows at its size
     at the first, so that a column of texts seldom grows. */
  UInt32 KeepText(UInt32 row, const UInt8* text) {
    if (!textsPlanned_) {
      textsPlanned_ = true;
      texts.reserve(texts.size() + plannedRows * (size_t(text[0]) + 1));
    }
    const UInt32 at = AddText(text);
    Refer(row, at);
    return at;
  }
  /* A text of a column whose texts stay texts: kept once while the
     column's texts repeat. */
  void KeepRepeatedText(UInt32 row, const UInt8* text) {
    if (sharing_) {
      UInt32 at = 0;
      if (FindShared(text, &at)) {
        ++repeats_;
        Refer(row, at);
        return;
      }
      if (sharedTexts.size() < kMostPieceLevels) {
        Refer(row, AddShared(text));
        return;
      }
      /* Full of texts that hardly come again: each is kept as it comes. */
      sharing_ = repeats_ >= sharedTexts.size();
    }
    KeepText(row, text);
  }
  /* Where the shared text `text` is, when the piece met it before. */
  bool FindShared(const UInt8* text, UInt32* at) const {
    const size_t front = std::min(sharedTexts.size(), kFrontShared);
    for (size_t k = 0; k < front; ++k) {
      const UInt8* shared = texts.data() + sharedTexts[k];
      if (shared[0] == text[0] && std::memcmp(shared + 1, text + 1, text[0]) == 0) {
        *at = sharedTexts[k];
        return true;
      }
    }
    if (sharedTexts.size() <= kFrontShared) return false;
    const auto found = seen.find(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
    if (found == seen.end()) return false;
    *at = found->second;
    return true;
  }
  UInt32 AddShared(const UInt8* text) {
    const UInt32 at = AddText(text);
    sharedTexts.push_back(at);
    seen.emplace(std::string(reinterpret_cast<const char*>(text + 1), text[0]), at);
    return at;
  }
  void AddEvent(UInt32 text) {
    CloseSegment();
    events.push_back({UInt32(segments.size()), text});
  }

 private:
  UInt32 AddText(const UInt8* text) {
    const size_t at = texts.size();
    texts.insert(texts.end(), text, text + size_t(text[0]) + 1);
    return UInt32(at);
  }
  bool textsPlanned_ = false;
  bool sharing_ = true;
  size_t repeats_ = 0;
};

struct Piece {
  size_t start = 0;    /* its first field */
  size_t boundary = 0; /* its rows are those that start before this */
  size_t end = 0;      /* the first field after its last row */
  UInt32 rows = 0;
  UInt32 nulFields = 0; /* fields that held a zero byte */
  std::vector<PieceColumn> columns;
  OMStatus status = noErr;
};

const double kNoQuickNumber = std::numeric_limits<double>::quiet_NaN();
/* A piece whose cells stay its own. */
constexpr size_t kNotDirect = SIZE_MAX;
/* A piece's status when its thread ran out of memory. */
constexpr OMStatus kPieceWithoutMemory = -30001;
/* A piece's status when the file it read came short: it changed meanwhile. */
constexpr OMStatus kPieceFileChanged = -30002;

struct ColumnBlock;

class Importer {
 public:
  /* `checkLater`: a file read in parts is looked at for bytes past ASCII
     in the pass that counts its rows, not in one of its own. */
  Importer(ObjectID stream, TextImportOptions* options, bool fromFile, bool mayspread, bool checkLater)
      : stream_(stream), options_(*options), reader_(stream, *options, fromFile), maySpread_(mayspread),
        checkLater_(checkLater) {}
  ~Importer() { Release(false); }

  OMStatus Run(SInt32* count, Handle* columns);
  SInt32 Unread() const { return unread_; }
  SInt32 Replaced() const { return replaced_; }
  /* Fields (values and names) that held a zero byte and were read as empty. */
  SInt32 NulFields() const { return nulFields_; }
  const UInt8* KeptAsText() const { return keptAsText_; }
  /* The file was read as Windows-1252: it held bytes past ASCII that are
     no UTF-8 throughout. */
  bool ReadAsWindows() const { return readAsWindows_; }
  /* The spread scan met what only one thread decides: run again so. */
  bool OneThreadAsked() const { return oneThreadAsked_; }
  /* The file read in parts has bytes past ASCII after all: run again with
     the file looked at first (it is then read whole and converted). */
  bool CheckFirstAsked() const { return checkFirstAsked_; }

 private:
  void PrepareTables();
  OMStatus OpenInput(bool spread);
  OMStatus Scan();
  OMStatus ScanSpread(int threads);
  void CutPiece(Piece& p, size_t start, size_t boundary, size_t firstRow, size_t countedRows,
                const std::atomic<bool>& stop) const;
  void CutPieceFields(Piece& p, size_t start, size_t boundary, size_t firstRow, size_t countedRows,
                      const std::atomic<bool>& stop) const;
  bool PlanDirectCells(const std::vector<size_t>& starts, std::vector<size_t>* firstRows);
  void ReleaseDirectCells();
  void ReleaseDirectRefs();
  bool NarrowInPlace(ColumnBlock& b, size_t rows);
  void CutField(PieceColumn& c, UInt32 row, const UInt8* text) const;
  void PutWhole(PieceColumn& c, UInt32 row, SInt32 whole, UInt32 length) const;
  void PutReal(PieceColumn& c, UInt32 row, double real, SInt16 decimals, UInt32 length) const;
  OMStatus JoinPiece(Piece& p);
  void AddSegment(ImportColumn& c, const PieceSegment& s) const;
  bool PiecesServe() const;
  OMStatus StorePieces(std::vector<ColumnBlock>& blocks);
  OMStatus StorePieceTexts(ColumnBlock& b, size_t column, const std::vector<size_t>& firstRow, UInt8* cells);
  OMStatus StorePieceLevels(ColumnBlock& b, size_t column, const std::vector<size_t>& firstRow, UInt8* cells);
  OMStatus ReadNames(bool* names);
  OMStatus CheckFirstRowWidth();
  void AddColumns(SInt32 upTo);
  void Record(ImportColumn& c, const ImportField& f);
  FieldType Classify(const UInt8* text, UInt32 presentType, SInt16 presentFlavor) const;
  void DecideTypes();
  void CheckNamesLine();
  OMStatus MakeCategories();
  OMStatus MakeColumns();
  OMStatus StoreValues();
  /* The notice for the first column kept as texts though it holds
     numbers: its name, the row of its first value that is no number, and
     why; empty when there is none. */
  void TellKeptAsText(StringPtr notice) const;
  void Keep(ImportColumn& c, const ImportField& f, const FieldType* t);
  bool KeepRow(ColumnKeep& k, size_t row);
  bool WidenCells(ColumnKeep& k, UInt32 type);
  const UInt8* MissingCell(const ColumnKeep& k) const;
  void PlanKeeps();
  bool KeptEnough() const;
  OMStatus StoreField(ColumnBlock& b, UInt8* at, const UInt8* text);
  OMStatus AllocateBlock(const ImportColumn& c, ColumnBlock& b);
  OMStatus TakeCells(ColumnKeep& k, ColumnBlock& b);
  OMStatus StoreKept(std::vector<ColumnBlock>& blocks);
  bool IsMissingText(const UInt8* text) const;
  void MakeCurrencyChars();
  std::vector<std::string> Levels(const ImportColumn& c) const;
  void DefaultName(SInt32 column, StringPtr name) const;
  void Release(bool keepMade);

  ObjectID stream_;
  TextImportOptions options_;
  FieldReader reader_;
  ObjectID document_ = 0;
  StringStore store_ = nullptr;
  std::vector<ImportColumn> columns_;
  SInt32 rows_ = 0;
  bool namesLine_ = false;
  std::vector<ObjectID> categories_;
  std::vector<ObjectID> made_;
  Str255 missingTexts_[2];
  /* The characters a missing-value text can start with, in either case. */
  bool missingStarts_[256] = {};
  UInt8 decimalChar_ = '.';
  /* The characters the integer and real parsers can take; a text with any
     other cannot be one of those numbers. Empty (all false) when the texts
     are normalized first, as then any text may still become a number. */
  bool numberChars_[256] = {};
  bool numberCharsKnown_ = false;
  /* Likewise the characters an amount can hold under any currency format:
     blanks, digits, signs, parentheses, the formats' separators and the
     letters of their symbols in either case. */
  bool currencyChars_[256] = {};
  bool currencyCharsKnown_ = false;
  SInt32 unread_ = 0;
  SInt32 replaced_ = 0;
  bool readAsWindows_ = false;
  SInt32 nulFields_ = 0;
  Str255 keptAsText_ = {0};
  /* The data set preference that takes values read with a guessed order
     of fields without asking. */
  bool acceptInferred_ = false;
  /* The scan's rows are the rows stored: false once the names line turns
     out to be data, which the scan did not keep. */
  bool keptRows_ = true;
  /* The missing value of a short, a long and an extended cell. */
  UInt8 missingCells_[3][8] = {};
  /* The rows the input is thought to hold, once the first rows are read. */
  size_t plannedRows_ = 0;
  bool maySpread_ = false;
  bool checkLater_ = false;
  bool checkFirstAsked_ = false;
  /* The scan ran on several threads: the columns keep nothing, the pieces
     hold the values. */
  bool spread_ = false;
  bool oneThreadAsked_ = false;
  int threads_ = 1;
  std::vector<Piece> pieces_;
  /* The blocks of the columns whose cells the pieces write in place (nil
     for the others), their addresses while the pieces are cut, what a cell
     that is no quick number holds there, and the rows each piece was
     counted to hold. */
  std::vector<Handle> directBlocks_;
  std::vector<double*> directCells_;
  /* For each column whose first field is no quick number, room for a text
     reference per row, which the pieces fill from their first rows. */
  std::vector<nbmem::LargeVector<TextRef>> directRefs_;
  std::vector<TextRef*> directRefRooms_;
  double directNone_ = 0;
  std::vector<size_t> countedRows_;
};

inline bool EqualIgnoringCase(const UInt8* a, const UInt8* b) { return EqualString(a, b, kFalse, kFalse); }

inline std::string AsString(const UInt8* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

inline bool IsIntegerText(const UInt8* text) {
  int i = 1;
  if (i <= text[0] && (text[i] == '+' || text[i] == '-')) ++i;
  if (i > text[0]) return false;
  for (; i <= text[0]; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

/* A numbers column's cell type ranks: short, long, extended. */
inline int NumberRank(UInt32 type) {
  switch (type) {
    case kShortType: return 0;
    case kLongType: return 1;
    case kExtendedType: return 2;
    default: return -1;
  }
}

inline size_t CellWidth(const ColumnKeep& k) { return k.width; }

/* How the scan is spread over threads (tests may change it). */
extern ScanThreads gScanPlan;
/* Pieces of the input a thread is given, so that a thread the machine
   holds back does not hold the rest up. */
constexpr size_t kPiecesPerThread = 16;
/* The threads the plan asks for, never more than the processors. */
int PlannedThreads();
/*
** Runs task(0) .. task(count - 1) on `threads` of the program's threads
** while this thread asks every few milliseconds whether the user stopped
** the import (the busy phase's question belongs to this thread). A stop is
** passed on to the tasks, which look at it now and then; answers false
** after a stop.
*/
bool RunOnThreads(int threads, size_t count, const std::function<void(size_t, const std::atomic<bool>&)>& task,
                  bool (*stopped)());

/* The progress window's range: fine enough for any bar on the screen. */
constexpr SInt32 kImportBarUnits = 10000;
/* The window shown over an import from a file, moved from this thread. */
void ProgressStart(nbdsf::FileProgress* window);
/* The passes begin (again, after a run that asked for another): what is
   left of the bar is shared out among them. */
void ProgressAttempt();
/* The import is done: the bar full. */
void ProgressFinish();
/* The window goes. */
void ProgressEnd();

}  // namespace nbtext_import

#endif
