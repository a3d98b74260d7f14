/*
** TDataVariable: the column of a data set. Values are TVariable's; the
** column adds the width, the inclusion variable, the three caches and the
** row edits. Row edits move whole blocks of elements in place, so inserting
** or cutting rows of a long column costs one pass over the moved bytes.
*/
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "data/data_classes.h"
#include "data/data_column_internal.h"
#include "foundation/missing_values.h"
#include "data_set.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_changes.h"
#include "om_protocols.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "thread_pool.h"

namespace nbdata {

void MarkStale(Handle column, UInt8 which) {
  DataVariableRecord* c = Column(column);
  if (which & kStaleUnivariates) c->univariatesOutOfDate = 1;
  if (which & kStaleIncludedMap) c->includedMapOutOfDate = 1;
  if (which & kStaleAllMap) c->allMapOutOfDate = 1;
}

bool RowIncluded(ObjectID inclusion, SInt32 row) {
  if (inclusion == 0) return true;
  Finger f;
  ClearFinger(&f);
  if (GetValue(&f, inclusion, UInt32(row), 0, nullptr) != noErr) return true;
  double x = 1;
  ConvertType(&f, &x);
  DisposeFinger(&f);
  return x != 0;
}

namespace {

constexpr UInt32 kColumnBlockVersion = 0x00010001;
constexpr UInt32 kColumnBlockSize = 38;
constexpr OMStatus kNotSupported = 6;
constexpr SInt16 kNameStrings = 2001;
constexpr SInt16 kPartNameItem = 1;

/* Rows written by a row edit are covered by the edit's own record, so the
   column records no value change for each of them meanwhile. */
class QuietValues {
 public:
  explicit QuietValues(Handle column) : column_(column), was_(Column(column)->variable.recordValues) {
    Column(column)->variable.recordValues = 0;
  }
  ~QuietValues() { Column(column_)->variable.recordValues = was_; }
  QuietValues(const QuietValues&) = delete;
  QuietValues& operator=(const QuietValues&) = delete;

 private:
  Handle column_;
  UInt8 was_;
};

SInt32 RowCount(const VariableRecord& v) { return v.dimensionCount == 1 ? v.upper[0] : 0; }

/* The data source evaluates itself into rows first..last, given as a data
   selection of that one row range. */
OMStatus EvaluateRows(ObjectID source, ObjectID variable, SInt32 first, SInt32 last) {
  ObjectID selection = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(variable));
  if (selection == 0) return kOMNoMemory;
  const CellRange range = {first, 0, last, 0};
  OMStatus status = SelectionAddRange(selection, &range);
  if (status == kOMDone) status = EvaluateVariableSource(source, variable, selection);
  OMDisposeObject(&selection);
  return status;
}

void FreeCaches(DataVariableRecord* c) {
  for (Handle* h : {&c->univariates, &c->includedMap, &c->allMap}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  c->includedLevelCount = 0;
  c->allLevelCount = 0;
}

void InitialiseColumnFields(DataVariableRecord* c) {
  c->width = 0;
  c->univariatesOutOfDate = 1;
  c->univariates = nullptr;
  c->inclusion = 0;
  c->includedMapOutOfDate = 1;
  c->includedLevelCount = 0;
  c->includedMap = nullptr;
  c->allMapOutOfDate = 1;
  c->allLevelCount = 0;
  c->allMap = nullptr;
}

OMStatus Create(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  bool allocated = false;
  if (m->code == kOMInitializeData) {
    if (a.data == nullptr) return kOMNotHandled;
  } else if (a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(DataVariableRecord)));
    if (a.data == nullptr) return kOMNotHandled;
    allocated = true;
  }
  InitialiseColumnFields(Column(a.data));
  Handle h = a.data;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone && allocated) {
    DisposeHandle(h);
    a.data = nullptr;
  }
  return status;
}

OMStatus SetShape(OMMessage* m, SInt16 count, const SInt32* upper, const SInt32* lower) {
  if (upper == nullptr || lower == nullptr) return kOMNotHandled;
  /* A table an analysis fills (a data variable of two dimensions) takes
     its shape as any variable does; a column stays a column. */
  if (Column(m->data)->variable.dimensionCount != 1) {
    const OMStatus status = OMInheritMessage(m);
    if (status == kOMDone) MarkStale(m->data, kStaleAll);
    return status;
  }
  if (count != 1 || lower[0] != 1) return kOMNotHandled;
  const VariableRecord& v = Column(m->data)->variable;
  const SInt32 old = RowCount(v);
  const SInt32 delta = upper[0] - old;
  if (v.dimensionCount == 1 && delta > 0) {
    OMStatus status = EmitDataVariableChange(m->target, kColumnChangeInsertKind, UInt32(delta), UInt32(old));
    if (status != kOMDone) return status;
    status = Reshape(m->data, count, upper, lower);
    MarkStale(m->data, kStaleAll);
    if (status != kOMDone) return status;
    const VariableRecord& after = Column(m->data)->variable;
    if (after.calcState == kCalcOnChange && after.dataSource != 0 && !OMDoesObjectHaveAnyPreds(m->target)) {
      status = EvaluateRows(after.dataSource, m->target, old + 1, upper[0]);
    }
    return status;
  }
  OMStatus status = OMInheritMessage(m);
  if (status == kOMDone) MarkStale(m->data, kStaleAll);
  return status;
}

/* A new column of the same type and attributes with `rows` rows, in no data
   set; named after this one, or by the part-of pattern when it holds fewer
   rows than this one. */
OMStatus NewVariableLike(ObjectID variable, SInt32 rows, bool rename, ObjectID* created) {
  *created = 0;
  const VariableRecord v = Column(OMGetObjectData(variable))->variable;
  ObjectID n = OMNewObject(kTDataVariableClass, OMGetObjectDocument(variable));
  if (n == 0) return kOMNoMemory;
  const VariableAttributes a{v.dataType, UInt8(v.flavor), v.appearance, v.digits, v.category};
  OMStatus status = qimSetVariableAttributes(n, &a);
  if (status == kOMDone && rows > 0) status = SetVariableRowCount(n, rows);
  if (status == kOMDone) {
    Column(OMGetObjectData(n))->width = Column(OMGetObjectData(variable))->width;
    Str255 name;
    OMGetNameLength(variable, name);
    if (rename && name[0] > 0) {
      Str255 pattern;
      GetIndString(pattern, kNameStrings, kPartNameItem);
      if (pattern[0] > 0) {
        ParamTextInPlace(pattern, name, nullptr, nullptr, nullptr);
        std::memcpy(name, pattern, size_t(pattern[0]) + 1);
      }
    }
    if (name[0] > 0) status = SetVariableName(n, name);
  }
  if (status != kOMDone) {
    OMDisposeObject(&n);
    return status;
  }
  *created = n;
  return kOMDone;
}

struct Ranges {
  SInt32 count = 0;
  Handle handle = nullptr;
  SInt32 rows = 0;
  const RowRange& operator[](SInt32 i) const { return reinterpret_cast<const RowRange*>(*handle)[i]; }
};

OMStatus ReadRanges(ObjectID selection, SInt32 rowCount, Ranges* r) {
  OMStatus status = GetVariableSelectionRanges(selection, &r->count, &r->handle);
  if (status != kOMDone) return status;
  if (r->count < 0 || (r->count > 0 && r->handle == nullptr) ||
      (r->handle != nullptr && Size(r->count) * Size(sizeof(RowRange)) > GetHandleSize(r->handle))) {
    return kOMNotHandled;
  }
  for (SInt32 i = 0; i < r->count; ++i) {
    const RowRange& range = (*r)[i];
    if (range.first < 1 || range.last < range.first || range.last > rowCount) return kVarNoElement;
    if (i > 0 && range.first <= (*r)[i - 1].last) return kOMNotHandled;
  }
  r->rows = CountRangeElements(r->count, r->handle);
  return kOMDone;
}

/* Copies the visited rows into rows 1..k of `target`, optionally setting
   them missing in the column afterwards. */
OMStatus CopyRowsOut(OMMessage* m, const Ranges& r, ObjectID target, bool clear) {
  Finger f;
  ClearFinger(&f);
  SInt32 k = 0;
  OMStatus status = kOMDone;
  PrepVariableForAccess(target);
  for (SInt32 i = 0; i < r.count && status == kOMDone; ++i) {
    const RowRange range = r[i];
    for (SInt32 row = range.first; row <= range.last && status == kOMDone; ++row) {
      const VariableRecord& v = Column(m->data)->variable;
      MimicRecord(v, &f);
      status = ReadElement(v, UInt32(row), &f);
      if (status == kOMDone) {
        VariableRecord& t = Column(OMGetObjectData(target))->variable;
        status = WriteElement(t, UInt32(++k), &f);
      }
      DisposeFinger(&f);
      if (status == kOMDone && clear) SetElementsMissing(Column(m->data)->variable, UInt32(row), UInt32(row));
    }
  }
  UnprepVariableForAccess(target);
  if (clear) MarkStale(m->data, kStaleAll);
  MarkStale(OMGetObjectData(target), kStaleAll);
  return status;
}

OMStatus InsertRows(OMMessage* m) {
  const InsertRowsMessage a = OMArgs<InsertRowsMessage>(m);
  const SInt32 rows = RowCount(Column(m->data)->variable);
  if (a.count < 0 || a.afterRow < 0 || a.afterRow > rows || a.count > 0x7FFFFFFF - rows) return kOMNotHandled;
  if (a.count == 0) return kOMDone;
  OMStatus status = EmitDataVariableChange(m->target, kColumnChangeInsertKind, UInt32(a.count), UInt32(a.afterRow));
  if (status != kOMDone) return status;
  const SInt32 upper[1] = {rows + a.count};
  const SInt32 lower[1] = {1};
  status = Reshape(m->data, 1, upper, lower);
  MarkStale(m->data, kStaleAll);
  if (status != kOMDone) return status;
  VariableRecord& v = Column(m->data)->variable;
  const SInt16 width = VariableElementWidth(v.dataType);
  if (width > 0 && v.data != nullptr) {
    UInt8* base = reinterpret_cast<UInt8*>(*v.data);
    std::rotate(base + Size(a.afterRow) * width, base + Size(rows) * width, base + Size(rows + a.count) * width);
  }
  if (a.source != 0) {
    if (!PrepVariableForAccess(a.source)) return kOMNotHandled;
    Finger f;
    ClearFinger(&f);
    QuietValues quiet(m->data);
    for (SInt32 i = 0; i < a.count && status == kOMDone; ++i) {
      if (GetValue(&f, a.source, UInt32(a.firstSourceRow + i), 0, nullptr) == noErr) {
        const UInt32 index[4] = {UInt32(a.afterRow + 1 + i), 0, 0, 0};
        status = SendVariableSetValue(m->target, &f, 1, index);
      }
      DisposeFinger(&f);
    }
    UnprepVariableForAccess(a.source);
    MarkStale(m->data, kStaleAll);
  }
  const VariableRecord& after = Column(m->data)->variable;
  if (status == kOMDone && after.calcState == kCalcOnChange && after.dataSource != 0 &&
      !OMDoesObjectHaveAnyPreds(m->target)) {
    status = EvaluateRows(after.dataSource, m->target, 1, rows + a.count);
  }
  return status;
}

/* Removes the visited rows from the column, last range first. */
void RemoveRows(Handle h, const Ranges& r) {
  VariableRecord& v = Column(h)->variable;
  const SInt16 width = VariableElementWidth(v.dataType);
  SInt32 rows = RowCount(v);
  if (width == 0 || v.data == nullptr) return;
  UInt8* base = reinterpret_cast<UInt8*>(*v.data);
  for (SInt32 i = r.count - 1; i >= 0; --i) {
    const RowRange range = r[i];
    if (v.dataType == kTextType && v.textStore != nullptr) {
      for (SInt32 row = range.first; row <= range.last; ++row) {
        UInt32 k;
        std::memcpy(&k, base + Size(row - 1) * width, 4);
        if (k != 0 && SSValidIndex(v.textStore, k)) SSDisposeWString(v.textStore, &k);
      }
    }
    std::memmove(base + Size(range.first - 1) * width, base + Size(range.last) * width,
                 size_t(rows - range.last) * size_t(width));
    rows -= range.last - range.first + 1;
  }
  v.upper[0] = rows;
  SetHandleSize(v.data, Size(rows) * width);
  if (v.dataType == kTextType && v.textStore != nullptr && !SSIsPrepped(v.textStore)) SSCompact(v.textStore);
}

OMStatus EditRows(OMMessage* m) {
  RowEditMessage& a = OMArgs<RowEditMessage>(m);
  a.newVariable = 0;
  const SInt32 rows = RowCount(Column(m->data)->variable);
  Ranges r;
  OMStatus status = ReadRanges(a.selection, rows, &r);
  if (status != kOMDone) return status;
  ObjectID created = 0;
  status = NewVariableLike(m->target, r.rows, r.rows < rows, &created);
  if (status != kOMDone) return status;
  const bool clear = m->code == kColClearRows;
  status = CopyRowsOut(m, r, created, clear);
  if (status == kOMDone && clear) {
    status = EmitDataVariableChange(m->target, kColumnChangeClearKind, a.selection, created);
  }
  if (status == kOMDone && (m->code == kColCutRows || m->code == kColDeleteRows)) {
    RemoveRows(m->data, r);
    MarkStale(m->data, kStaleAll);
    status = EmitDataVariableChange(m->target, kColumnChangeCutKind, a.selection, created);
    const VariableRecord& after = Column(m->data)->variable;
    if (status == kOMDone && after.calcState == kCalcOnChange && after.dataSource != 0 &&
        !OMDoesObjectHaveAnyPreds(m->target)) {
      status = EvaluateRows(after.dataSource, m->target, 1, RowCount(after));
    }
  }
  if (status != kOMDone || m->code == kColDeleteRows) {
    if (status != kOMDone && clear) (void)OMImChanging(m->target, kChangeOtherEdit);
    OMDisposeObject(&created);
    return status;
  }
  a.newVariable = created;
  return kOMDone;
}

OMStatus FillRows(OMMessage* m) {
  const FillRowsMessage a = OMArgs<FillRowsMessage>(m);
  const SInt32 rows = RowCount(Column(m->data)->variable);
  Ranges r;
  OMStatus status = ReadRanges(a.selection, rows, &r);
  if (status != kOMDone) return status;
  if (OMReturnTopTransaction() != 0) {
    ObjectID kept = 0;
    status = NewVariableLike(m->target, r.rows, r.rows < rows, &kept);
    if (status == kOMDone) status = CopyRowsOut(m, r, kept, false);
    if (status == kOMDone) status = EmitDataVariableChange(m->target, kColumnChangeFillKind, a.selection, kept);
    /* The transaction keeps the disposed copy for its undo. */
    if (kept != 0) OMDisposeObject(&kept);
    if (status != kOMDone) return status;
  }
  const SInt32 sourceRows = a.source == 0 ? 0 : GetVariableRowCount(a.source);
  /* Levels of another category are carried over by their names. */
  SInt16 levels = 0;
  Handle translation = nullptr;
  const VariableRecord& target = Column(m->data)->variable;
  const ObjectID sourceCategory = a.source == 0 ? 0 : GetVariableCategory(a.source);
  if (target.dataType == kEnumType && GetVariableDataType(a.source) == kEnumType && target.category != 0 &&
      sourceCategory != 0 && sourceCategory != target.category &&
      BuildLevelTranslation(sourceCategory, target.category, &levels, &translation) == noErr &&
      IsIdentityTranslation(levels, translation)) {
    DisposeHandle(translation);
    translation = nullptr;
  }
  if (a.source != 0 && !PrepVariableForAccess(a.source)) {
    if (translation != nullptr) DisposeHandle(translation);
    return kOMNotHandled;
  }
  Finger f;
  ClearFinger(&f);
  SInt32 from = 1;
  QuietValues quiet(m->data);
  for (SInt32 i = 0; i < r.count && status == kOMDone; ++i) {
    for (SInt32 row = r[i].first; row <= r[i].last && status == kOMDone; ++row) {
      MimicRecord(Column(m->data)->variable, &f);
      OSErr err = a.source == 0 ? OSErr(kVarNoElement) : GetValue(&f, a.source, UInt32(from), 0, nullptr);
      if (err == kVarNoElement) {
        MimicRecord(Column(m->data)->variable, &f);
        ReturnMissing(&f);
      } else if (err != noErr) {
        status = err;
        break;
      } else if (translation != nullptr) {
        const UInt8 level = f.value[1];
        SInt16 to = 0;
        if (level >= 1 && level <= levels) std::memcpy(&to, *translation + Size(level - 1) * 2, 2);
        f.value[1] = UInt8(to);
      }
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      status = SendVariableSetValue(m->target, &f, 1, index);
      DisposeFinger(&f);
      ++from;
      if (a.repeat && sourceRows > 0) from = ((from - 1) % sourceRows) + 1;
    }
  }
  DisposeFinger(&f);
  if (a.source != 0) UnprepVariableForAccess(a.source);
  if (translation != nullptr) DisposeHandle(translation);
  MarkStale(m->data, kStaleAll);
  return status;
}

/* The reads of a gather land anywhere in the old block, each a miss of
   the caches: each is asked for this many elements ahead, so that many are
   on their way at once, where the processor's own look-ahead keeps far
   fewer waiting (it halved a large column's gather on the machines
   measured). */
constexpr SInt32 kGatherReadAhead = 128;

/* Element i of `to` from element order[i] of `from` (1-based), with the
   common widths copied as words. */
template <typename Word>
void GatherWords(UInt8* to, const UInt8* from, const UInt32* order, SInt32 count) {
  const auto copy = [&](SInt32 i) {
    Word w;
    std::memcpy(&w, from + size_t(order[i] - 1) * sizeof(Word), sizeof(Word));
    std::memcpy(to + size_t(i) * sizeof(Word), &w, sizeof(Word));
  };
  SInt32 i = 0;
  for (const SInt32 asked = count - kGatherReadAhead; i < asked; ++i) {
    __builtin_prefetch(from + size_t(order[i + kGatherReadAhead] - 1) * sizeof(Word));
    copy(i);
  }
  for (; i < count; ++i) copy(i);
}

void GatherRows(UInt8* to, const UInt8* from, const UInt32* order, SInt32 count, SInt16 width) {
  switch (width) {
    case 1: GatherWords<UInt8>(to, from, order, count); return;
    case 2: GatherWords<UInt16>(to, from, order, count); return;
    case 4: GatherWords<UInt32>(to, from, order, count); return;
    case 8: GatherWords<UInt64>(to, from, order, count); return;
    default:
      for (SInt32 i = 0; i < count; ++i) {
        std::memcpy(to + size_t(i) * size_t(width), from + size_t(order[i] - 1) * size_t(width), size_t(width));
      }
  }
}

/*
** Moving a column's rows into their new order. The gather reads the old
** block at random, so a large column is gathered in pieces of rows on up to
** four threads; everything else (the new block, the undo record, putting
** the block in place) stays on this thread, column after column in the
** data set's order, as the records and an aborted record's undo expect.
** Columns are not gathered side by side: each would need its new block
** before the one before it had given its old block back, and the first
** touch of fresh pages costs more than the gather (one after another, the
** heap hands each column the pages the last one left).
**
** While a data set reorders, the pieces are offered to the program's
** threads. This thread takes pieces too and waits only for the pieces a
** helper has begun, never for a helper to start or end: on a loaded
** machine a thread started for each column kept every column waiting for
** the scheduler. A column reordered on its own (an undo puts the columns
** back one record at a time) is gathered on this thread.
*/
constexpr SInt32 kThreadedMovesFrom = SInt32(1) << 17;
constexpr unsigned kColumnMoveThreads = 4;
/* Small enough that a helper the machine holds back in the middle of one
   keeps the column waiting only briefly. */
constexpr SInt32 kMovePieceRows = SInt32(1) << 14;

/* While a data set reorders its columns: the order they share, once it was
   found to name only rows 1..checkedCount, and the block the last column
   gave up, kept for the next column of its size: a fresh block's first
   touch (a fault for every page, and the kernel's clearing of it) cost
   several times its gather, and the heap does not reliably hand the next
   column the block the last one left. */
struct ColumnMoves {
  bool on = false;
  Handle checkedOrder = nullptr;
  SInt32 checkedCount = -1;
  Handle spare = nullptr;
  /* The block offered for this reorder (OfferReorderBlock), kept until a
     column of its size takes it. */
  Handle offered = nullptr;
} gColumnMoves;

/* A block for a column's gathered rows: a kept one of the size, else the
   spare when it is at most twice the size (the first column of 4-byte
   values after those of 8), shrunk, the pages past its size given back; a
   fresh block's first touch cost more than the gather (several
   milliseconds a column on a virtual machine). The offered block is left
   for a column of its size. A fresh one has its huge pages touched here,
   before the gather's threads fill it (see PlatformTouchHugePages). */
Handle NewColumnBlock(Size size) {
  for (const bool exact : {true, false}) {
    for (Handle* kept : {&gColumnMoves.offered, &gColumnMoves.spare}) {
      if (*kept == nullptr) continue;
      const Size have = GetHandleSize(*kept);
      if (exact ? have != size : (kept != &gColumnMoves.spare || have <= size || have - size > size)) continue;
      Handle block = *kept;
      *kept = nullptr;
      HSetState(block, 0);
      if (!exact) {
        SetHandleSize(block, size);
        PlatformReleaseSlack(block);
      }
      return block;
    }
  }
  Handle block = NiceNewHandle(size);
  if (block != nullptr && gColumnMoves.on) PlatformTouchHugePages(*block, size_t(size));
  return block;
}

/* A column's old block, kept as the spare while a data set reorders. */
void GiveUpColumnBlock(Handle block) {
  if (!gColumnMoves.on) {
    DisposeHandle(block);
    return;
  }
  if (gColumnMoves.spare != nullptr) DisposeHandle(gColumnMoves.spare);
  gColumnMoves.spare = block;
}

/* The moves' state back to none, the blocks kept given back. */
void ResetColumnMoves() {
  if (gColumnMoves.spare != nullptr) DisposeHandle(gColumnMoves.spare);
  if (gColumnMoves.offered != nullptr) DisposeHandle(gColumnMoves.offered);
  gColumnMoves = ColumnMoves{};
}

/* The block offered for the next data set reorder (OfferReorderBlock). */
Handle gOfferedBlock = nullptr;

unsigned gColumnMoveThreadsSet = 0; /* 0: kColumnMoveThreads, or the processors if fewer */
SInt32 gThreadedMovesFromSet = kThreadedMovesFrom;
std::atomic<UInt32> gThreadedColumnMoves{0};

unsigned ColumnMoveThreads() {
  if (gColumnMoveThreadsSet != 0) return gColumnMoveThreadsSet;
  return nbpool::ThreadsUpTo(kColumnMoveThreads);
}

/* GatherRows for a column, on the program's threads from the threads'
   size on. A column reordered alone (an undo's replay, one column at a
   time) stays on this thread: the threads' start and end cost it more
   than they saved. The pieces are offered to the helpers as the gather is
   made, so that this thread writes the column's undo record meanwhile (the
   first column's holds the whole order, as long to write as a gather),
   and it takes the pieces left in Finish. */
class ColumnGather {
 public:
  ColumnGather(UInt8* to, const UInt8* from, const UInt32* order, SInt32 count, SInt16 width)
      : to_(to), from_(from), order_(order), count_(count), width_(width) {
    const unsigned threads = !gColumnMoves.on || count < gThreadedMovesFromSet ? 1 : ColumnMoveThreads();
    if (threads < 2) return;
    /* A column of the threads' size is two pieces at least. */
    pieceRows_ = std::clamp<SInt32>(gThreadedMovesFromSet / 2, 1, kMovePieceRows);
    const size_t pieces = size_t((SInt64(count) + pieceRows_ - 1) / pieceRows_);
    ++gThreadedColumnMoves;
    piece_ = [this](size_t piece) {
      const size_t at = piece * size_t(pieceRows_);
      GatherRows(to_ + at * size_t(width_), from_, order_ + at,
                 SInt32(std::min<size_t>(size_t(pieceRows_), size_t(count_) - at)), width_);
    };
    set_.emplace(unsigned(std::min<size_t>(threads, pieces)) - 1, pieces, piece_);
  }
  ColumnGather(const ColumnGather&) = delete;
  ColumnGather& operator=(const ColumnGather&) = delete;

  /* The whole column gathered. */
  void Finish() {
    if (set_.has_value()) {
      (void)set_->Finish();
    } else {
      GatherRows(to_, from_, order_, count_, width_);
    }
  }
  /* No piece begins from now on; those begun are waited for, so that the
     blocks can go. */
  void Abandon() {
    if (set_.has_value()) (void)set_->Withdraw();
  }

 private:
  UInt8* const to_;
  const UInt8* const from_;
  const UInt32* const order_;
  const SInt32 count_;
  const SInt16 width_;
  SInt32 pieceRows_ = 0;
  std::function<void(size_t)> piece_;
  std::optional<nbpool::TaskSet> set_; /* after piece_, which it runs */
};

OMStatus ReorderRows(OMMessage* m) {
  const ReorderRowsMessage a = OMArgs<ReorderRowsMessage>(m);
  const VariableRecord& v = Column(m->data)->variable;
  const SInt32 rows = RowCount(v);
  if (a.count != rows) return kVarNoElement;
  if (v.data == nullptr) return kOMDone;
  const SInt16 width = VariableElementWidth(v.dataType);
  if (width == 0 || a.rows == nullptr || GetHandleSize(a.rows) < Size(a.count) * 4) return kOMNotHandled;
  /* The columns of one data set get the same order: it is checked once. */
  if (!gColumnMoves.on || gColumnMoves.checkedOrder != a.rows || gColumnMoves.checkedCount != a.count) {
    const UInt32* order = reinterpret_cast<const UInt32*>(*a.rows);
    for (SInt32 i = 0; i < a.count; ++i) {
      if (order[i] < 1 || order[i] > UInt32(rows)) return kVarNoElement;
    }
    if (gColumnMoves.on) {
      gColumnMoves.checkedOrder = a.rows;
      gColumnMoves.checkedCount = a.count;
    }
  }
  Handle fresh = NewColumnBlock(GetHandleSize(v.data));
  if (fresh == nullptr) return kOMNoMemory;
  ColumnGather gather(reinterpret_cast<UInt8*>(*fresh), reinterpret_cast<const UInt8*>(*v.data),
                      reinterpret_cast<const UInt32*>(*a.rows), a.count, width);
  /* The undo record keeps the order, not the column. */
  OMStatus status = EmitColumnReorderChange(m->target, a.count, a.rows);
  if (status != kOMDone) {
    gather.Abandon();
    DisposeHandle(fresh);
    return status;
  }
  gather.Finish();
  VariableRecord& w = Column(m->data)->variable;
  GiveUpColumnBlock(w.data);
  w.data = fresh;
  MarkStale(m->data, w.dataType == kTextType ? UInt8(kStaleIncludedMap | kStaleAllMap) : UInt8(kStaleAll));
  return kOMDone;
}

/* A change of a column with values to 'enum': each value becomes its level
   number among the distinct values of all rows. */
OMStatus ChangeToEnum(OMMessage* m, const VariableAttributes& a) {
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  const SInt32 rows = RowCount(Column(m->data)->variable);
  Handle levels = NiceNewHandleClear(Size(rows));
  if (levels == nullptr) return kOMNoMemory;
  PrepVariableForAccess(m->target);
  Finger f;
  ClearFinger(&f);
  /* Level maps are handles of their own: building them moves no value. */
  const HandleSpan values = ElementSpan(Column(m->data)->variable);
  for (SInt32 row = 1; row <= rows; ++row) {
    MimicRecord(Column(m->data)->variable, &f);
    if (ReadElement(Column(m->data)->variable, values, UInt32(row), &f) == kOMDone) {
      SInt16 level = OrdValue(m->target, &f, kAllRows);
      (*levels)[row - 1] = char(level > 0 && level < 256 ? level : 0);
    }
    DisposeFinger(&f);
  }
  UnprepVariableForAccess(m->target);
  VariableRecord& v = Column(m->data)->variable;
  const ObjectID oldCategory = v.category;
  if (v.data != nullptr) DisposeHandle(v.data);
  if (v.textStore != nullptr) SSDispose(&v.textStore);
  v.data = levels;
  v.dataType = kEnumType;
  v.category = a.category;
  v.flavor = SInt8(a.flavor);
  v.appearance = a.appearance;
  v.digits = a.digits;
  MarkStale(m->data, kStaleAll);
  if (oldCategory != a.category) {
    if (oldCategory != 0) (void)OMRemoveDependency(oldCategory, m->target);
    if (a.category != 0) (void)OMMakeDependent(a.category, m->target);
  }
  return kOMDone;
}

OMStatus SetAttributes(OMMessage* m) {
  const VariableAttributes a = OMArgs<VariableAttributesMessage>(m).attributes;
  const VariableRecord& v = Column(m->data)->variable;
  if (v.data != nullptr && v.dataType != kEnumType && v.dataType != 0 && a.dataType == kEnumType) {
    return ChangeToEnum(m, a);
  }
  OMStatus status = OMInheritMessage(m);
  MarkStale(m->data, kStaleAll);
  return status;
}

/* A data set makes its inclusion variable when a criteria window first
   opens, long after analyses may have taken the column: an analysis that
   reads the column's rows follows the new variable, as a formula does, or
   a criteria made active later would not reach it. */
/* The calculation state of a column whose values a formula gives. */
constexpr UInt32 kCalcStateFormula = 2;

/* 1115 to the formula a column is calculated from: the formula moves the
   column's dependency from the old inclusion variable to the new one. The
   formulas lie above the columns; the layout is the formula layer's
   ExpressionInclusionMessage (expressions.h). */
constexpr SInt32 kMoveInclusionCode = 1115;
struct MoveInclusionMessage {
  OMMessage header;
  ObjectID oldInclusion;
  ObjectID newInclusion;
  ObjectID dependent;
};

OMStatus SetInclusion(OMMessage* m) {
  const ObjectID inclusion = OMArgs<ColumnWordMessage>(m).word;
  /* A formula column's formula depends on the inclusion variable for the
     column; it must follow first, and its refusal leaves all as it was. */
  if (GetVariablesCalcState(m->target) == kCalcStateFormula) {
    const ObjectID source = GetVariablesDataSource(m->target);
    if (source != 0 && OMValidObjectID(source)) {
      MoveInclusionMessage tell{};
      tell.header.target = source;
      tell.header.code = kMoveInclusionCode;
      tell.oldInclusion = Column(m->data)->inclusion;
      tell.newInclusion = inclusion;
      tell.dependent = m->target;
      const OMStatus told = OMSendMessage(&tell.header);
      if (told != kOMDone && told != kOMNotHandled) return told;
    }
  }
  const bool changed = Column(m->data)->inclusion != inclusion;
  Column(m->data)->inclusion = inclusion;
  MarkStale(m->data, kStaleUnivariates | kStaleIncludedMap);
  if (!changed || inclusion == 0 || !OMValidObjectID(inclusion)) return kOMDone;
  UInt32 count = 0;
  Handle dependents = nullptr;
  OMReturnObjectDependents(m->target, &count, &dependents);
  if (dependents == nullptr) return kOMDone;
  count = std::min<UInt32>(count, UInt32(GetHandleSize(dependents) / Size(sizeof(ObjectID))));
  std::vector<ObjectID> analyses;
  for (UInt32 i = 0; i < count; ++i) {
    const ObjectID d = reinterpret_cast<const ObjectID*>(*dependents)[i];
    if (d != 0 && OMIsMemberOf(d, kTAnalysisClass)) analyses.push_back(d);
  }
  DisposeHandle(dependents);
  OMStatus status = kOMDone;
  for (ObjectID analysis : analyses)
    if (status == kOMDone) status = OMMakeDependent(inclusion, analysis);
  return status;
}

OMStatus LevelMap(OMMessage* m) {
  LevelMapMessage& a = OMArgs<LevelMapMessage>(m);
  const bool included = a.included != 0;
  BuildLevelMap(m->target, m->data, included);
  const DataVariableRecord* c = Column(m->data);
  a.inclusion = included ? c->inclusion : 0;
  a.levelCount = included ? c->includedLevelCount : c->allLevelCount;
  a.map = included ? c->includedMap : c->allMap;
  const UInt8 stale = included ? c->includedMapOutOfDate : c->allMapOutOfDate;
  return stale ? kOMNotHandled : kOMDone;
}

OMStatus Univariates(OMMessage* m) {
  BuildUnivariates(m->target, m->data, OMArgs<UnivariatesMessage>(m).withoutMeansOfLogs == 0);
  OMArgs<UnivariatesMessage>(m).stats = Column(m->data)->univariates;
  return Column(m->data)->univariatesOutOfDate ? kOMNotHandled : kOMDone;
}

OMStatus FastReader(Handle context, SInt32 row, Finger* f) {
  const VariableRecord& v = Column(context)->variable;
  MimicRecord(v, f);
  if (row < 1 || row > RowCount(v)) {
    ReturnMissing(f);
    return kVarNoElement;
  }
  return ReadElement(v, UInt32(row), f);
}

/* The rows of a formula's block in one message: what kVarSetValue does
   for each, less the dispatch. A recorded change keeps its record per
   value, so that case stays with kVarSetValue. */
OMStatus SetRowValues(OMMessage* m) {
  const RowValuesMessage a = OMArgs<RowValuesMessage>(m);
  VariableRecord& v = Column(m->data)->variable;
  if (OMReturnTopTransaction() != 0 && v.recordValues == 1) return kOMNotHandled;
  if (v.dimensionCount != 1 || v.dataType == kClusterType || v.dataType == kTextType || v.dataType == kCompileMeType ||
      VariableElementWidth(v.dataType) <= 0) {
    return kOMNotHandled;
  }
  if (a.count < 0 || (a.count > 0 && a.values == nullptr)) return paramErr;
  const HandleSpan data = ElementSpan(v);
  bool written = false;
  /* A formula's numbers into a column of doubles, rows one after the
     other: the elements as one run and the conversion inline. */
  const SInt32 lastRow = a.firstRow + std::max<SInt32>(a.count, 1) - 1;
  const UInt32 first = a.count > 0 ? ElementPosition(v, 1, &a.firstRow) : 0;
  UInt8* run = first != 0 && ElementPosition(v, 1, &lastRow) == first + UInt32(a.count) - 1
                   ? data.Run(first - 1, size_t(a.count))
                   : nullptr;
  SInt32 r = 0;
  if (run != nullptr && v.dataType == kDoubleType) {
    const double missing = ReturnMissingDouble();
    for (; r < a.count; ++r) {
      const Finger* f = a.values + size_t(r) * a.step;
      double x;
      std::memcpy(&x, f->value, sizeof x);
      /* A double is written as it is, NaN and all; an extended number is
         converted, which makes any missing one the missing double. */
      if (f->type == kExtendedType) {
        if (!std::isfinite(x)) x = missing;
      } else if (f->type != kDoubleType) {
        break;
      }
      std::memcpy(run + size_t(r) * sizeof x, &x, sizeof x);
      written = true;
    }
  }
  for (; r < a.count; ++r) {
    const Finger* f = a.values + size_t(r) * a.step;
    const SInt32 row = a.firstRow + r;
    const UInt32 position = ElementPosition(v, 1, &row);
    if (position == 0) continue;
    if (f->type == v.dataType) {
      written |= WriteElement(v, data, position, f) == kOMDone;
      continue;
    }
    Finger converted;
    ClearFinger(&converted);
    MimicRecord(v, &converted);
    TransValue(f, &converted);
    written |= WriteElement(v, data, position, &converted) == kOMDone;
    DisposeFinger(&converted);
  }
  if (written) MarkStale(m->data, kStaleAll);
  return kOMDone;
}

OMStatus SpanReader(Handle context, SInt32 firstRow, SInt32 count, ColumnRowSpan* span) {
  const VariableRecord& v = Column(context)->variable;
  *span = ColumnRowSpan{};
  span->dataType = v.dataType;
  span->width = VariableElementWidth(v.dataType);
  if (firstRow < 1 || count < 0) return paramErr;
  if (span->width <= 0 || v.dataType == kClusterType) return kNotSupported;
  /* Only rows the block really holds: a block shorter than the shape gives
     its rows missing through the row reader too. */
  const HandleSpan data = ElementSpan(v);
  const SInt64 last = std::min<SInt64>(RowCount(v), SInt64(data.count()));
  const SInt64 available = std::clamp<SInt64>(last - firstRow + 1, 0, count);
  span->count = SInt32(available);
  if (available > 0) span->values = data.At(size_t(firstRow - 1));
  span->texts = v.dataType == kTextType ? v.textStore : nullptr;
  return noErr;
}

OMStatus Flatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  const DataVariableRecord c = *Column(m->data);
  UInt8 b[kColumnBlockSize] = {};
  UInt32 inclusion = 0;
  if (c.inclusion != 0) FlattenObjectId(stream, m->target, c.inclusion, &inclusion);
  nble::PutU32(b + 0, kColumnBlockVersion);
  nble::PutU16(b + 4, c.width);
  nble::PutU32(b + 6, inclusion);
  b[10] = c.univariatesOutOfDate || c.univariates == nullptr ? 1 : 0;
  b[11] = c.includedMapOutOfDate || c.includedMap == nullptr ? 1 : 0;
  b[12] = c.allMapOutOfDate || c.allMap == nullptr ? 1 : 0;
  nble::PutU16(b + 14, UInt16(c.includedLevelCount));
  nble::PutU16(b + 16, UInt16(c.allLevelCount));
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone && b[10] == 0) status = WriteUnivariates(stream, m->data);
  if (status == kOMDone) status = WriteLevelMap(stream, m->data, true);
  if (status == kOMDone) status = WriteLevelMap(stream, m->data, false);
  if (status == kOMDone) status = OMInheritMessage(m);
  return status;
}

OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  bool allocated = false;
  if (a.data == nullptr && m->data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(DataVariableRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  Handle h = a.data != nullptr ? a.data : m->data;
  a.data = h;
  DataVariableRecord* c = Column(h);
  InitialiseColumnFields(c);
  UInt8 b[kColumnBlockSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kColumnBlockVersion) status = 7;
  if (status == kOMDone) {
    c = Column(h);
    c->width = nble::GetU16(b + 4);
    UInt32 inclusion = nble::GetU32(b + 6);
    c->inclusion = UnflattenObjectId(a.stream, &inclusion);
    c->univariatesOutOfDate = b[10] != 0;
    c->includedMapOutOfDate = b[11] != 0;
    c->allMapOutOfDate = b[12] != 0;
    const UInt8 univariatesStale = b[10];
    if (!univariatesStale) status = ReadUnivariates(a.stream, h);
    if (status == kOMDone) status = ReadLevelMap(a.stream, h, true);
    if (status == kOMDone) status = ReadLevelMap(a.stream, h, false);
  }
  if (status == kOMDone && a.mode == 1) MarkStale(h, kStaleUnivariates | kStaleIncludedMap);
  if (status == kOMDone) status = OMInheritMessage(m);
  if (status != kOMDone) {
    FreeCaches(Column(h));
    MarkStale(h, kStaleAll);
    if (allocated) {
      DisposeHandle(h);
      a.data = nullptr;
    }
  }
  return status;
}

OMStatus Dispose(OMMessage* m) {
  if (m->data != nullptr) FreeCaches(Column(m->data));
  return OMInheritMessage(m);
}

OMStatus Clone(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  Handle copy = OMArgs<OMCloneMessage>(m).newData;
  DataVariableRecord* c = Column(copy);
  c->univariates = nullptr;
  c->includedMap = nullptr;
  c->allMap = nullptr;
  c->includedLevelCount = 0;
  c->allLevelCount = 0;
  MarkStale(copy, kStaleAll);
  return kOMDone;
}

OMStatus ChangeNotice(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  const ObjectID inclusion = Column(m->data)->inclusion;
  if (inclusion == 0) return kOMDone;
  const UInt32 level = LevelOfObjectsChange(OMArgs<OMChangeNoticeMessage>(m).enquirer, inclusion);
  if (level == 3 || level == 4) {
    MarkStale(m->data, kStaleUnivariates | kStaleIncludedMap);
    return OMImChanging(m->target, kChangeOtherEdit);
  }
  return kOMDone;
}

}  // namespace

void BeginColumnMoves() {
  ResetColumnMoves();
  gColumnMoves.on = true;
  gColumnMoves.offered = gOfferedBlock;
  gOfferedBlock = nullptr;
}

void EndColumnMoves() { ResetColumnMoves(); }

void SetColumnMoveThreads(unsigned threads, SInt32 minimumRows) {
  gColumnMoveThreadsSet = std::min(threads, 64u);
  gThreadedMovesFromSet = minimumRows > 1 ? minimumRows : kThreadedMovesFrom;
}

UInt32 ThreadedColumnMoves() { return gThreadedColumnMoves.load(); }

}  // namespace nbdata

namespace nbdata {
/* The first data set of the object's document (data/inclusion_variable.cpp). */
ObjectID DataSetOfDocument(ObjectID object);
}  // namespace nbdata

using namespace nbdata;

extern "C" void OfferReorderBlock(Handle block) {
  if (gOfferedBlock != nullptr) DisposeHandle(gOfferedBlock);
  gOfferedBlock = block;
}

namespace {

/* The column's rows a bulk change is about to write: those of the data
   selection it names, else the whole column. The caller's selection is
   read, never narrowed, since the writer still walks its rows. */
OMStatus RedrawBulkRows(ObjectID variable, ObjectID selection) {
  const ObjectID dataSet = DataSetOfDocument(variable);
  if (dataSet == 0 || ReturnDataSetPtr(dataSet) == nullptr) return kOMDone;
  const SInt32 column = GetColumnIndexFromId(dataSet, variable);
  if (column <= 0) return kOMDone;
  const CellRange whole{0, column, 0, column};
  if (selection == 0 || !OMIsMemberOf(selection, kTDataSelectionClass)) {
    return InvalidateRowsAndColumns(dataSet, &whole, false);
  }
  SInt32 count = 0;
  Handle ranges = nullptr;
  if (SelectionGetRanges(selection, &count, &ranges) != kOMDone || ranges == nullptr ||
      GetHandleSize(ranges) < Size(count) * Size(sizeof(CellRange))) {
    return InvalidateRowsAndColumns(dataSet, &whole, false);
  }
  OMStatus status = kOMDone;
  for (SInt32 i = 0; i < count && status == kOMDone; ++i) {
    const CellRange r = reinterpret_cast<const CellRange*>(*ranges)[i];
    if (r.right != 0 && (column < std::min(r.left, r.right) || column > std::max(r.left, r.right))) continue;
    const CellRange rows{r.top, column, r.bottom, column};
    status = InvalidateRowsAndColumns(dataSet, &rows, false);
  }
  return status;
}

/* 933: the sheet shows the column's cells afresh when values stop being
   recorded one by one, since the change notices of the rows written
   meanwhile never reach it. */
OMStatus BeginBulkChange(OMMessage* m) {
  const bool recording = Column(m->data)->variable.recordValues == 1;
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !recording) return status;
  return RedrawBulkRows(m->target, ObjectID(OMArgs<VariableWordMessage>(m).word));
}

}  // namespace

extern "C" OMStatus TDataVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    case kOMUnflatten: return Unflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMClone: return Clone(m);
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return Flatten(m);
    case kOMChangeNotice: return ChangeNotice(m);
    case kVarSetShape: {
      VariableShapeMessage& a = OMArgs<VariableShapeMessage>(m);
      return SetShape(m, a.dimensionCount, a.upper, a.lower);
    }
    case kVarSetShapeByAddress: {
      VariableShapeAddressMessage& a = OMArgs<VariableShapeAddressMessage>(m);
      return SetShape(m, a.dimensionCount, a.upper, a.lower);
    }
    case kVarSetValue:
    case kVarSetValueAt:
    case kVarReplaceData: {
      OMStatus status = OMInheritMessage(m);
      if (status == kOMDone) MarkStale(m->data, kStaleAll);
      return status;
    }
    case kVarSetAttributes: return SetAttributes(m);
    case kColSetInclusion: return SetInclusion(m);
    case kColGetInclusion: OMArgs<ColumnWordMessage>(m).word = Column(m->data)->inclusion; return kOMDone;
    case kColGetLevelMap: return LevelMap(m);
    case kColGetUnivariates: return Univariates(m);
    case kColGetWidth: OMArgs<ColumnWordMessage>(m).word = Column(m->data)->width; return kOMDone;
    case kColSetWidth: Column(m->data)->width = UInt16(OMArgs<ColumnWordMessage>(m).word); return kOMDone;
    case kColInsertRows: return InsertRows(m);
    case kColClearRows:
    case kColCutRows:
    case kColCopyRows:
    case kColDeleteRows: return EditRows(m);
    case kColFillRows: return FillRows(m);
    case kColReadValues:
    case kColWriteValues:
    case kColReadTransfer:
    case kColWriteTransfer: return ColumnValues(m);
    case kColReserved: return kNotSupported;
    case kColFollowsFormula: {
      const VariableRecord& v = Column(m->data)->variable;
      ColumnWordMessage& a = OMArgs<ColumnWordMessage>(m);
      a.word = v.calcState == kCalcFromSource ? 1 : 0;
      if ((v.calcState == kCalcOnRequest || v.calcState == kCalcOnChange) && v.dataSource != 0) {
        return OMForwardMessage(m, v.dataSource);
      }
      return kOMDone;
    }
    case kColReorderRows: return ReorderRows(m);
    case kColDataSet: OMArgs<ColumnWordMessage>(m).word = DataSetOfDocument(m->target); return kOMDone;
    case kColInclusionChanged: MarkStale(m->data, kStaleUnivariates | kStaleIncludedMap); return kOMDone;
    case kColFastAccess: {
      FastAccessMessage& a = OMArgs<FastAccessMessage>(m);
      a.rowCount = RowCount(Column(m->data)->variable);
      a.reader = FastReader;
      a.context = m->data;
      a.spanReader = SpanReader;
      return kOMDone;
    }
    case kColSetRowValues: return SetRowValues(m);
    case kVarBeginBulkChange: return BeginBulkChange(m);
    case kOMGetName: return AnswerMemberName(m);
    case kOMScriptFurtherQuery:
    case kOMScriptFinalQuery: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}
