/*
** TDataSelection: the selection of a data set's sheet, a list of cell
** ranges; and the window-side queries and builders over it.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_classes.h"
#include "data/data_set_internal.h"
#include "data/variable_internal.h"
#include "data_column.h"
#include "layer_hooks.h"
#include "data_sheet_hooks.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "finger.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace {

using nbdata::Message;
using nbds::IdAt;
using nbds::Ids;

constexpr UInt32 kVersion = 0x00010001;
// Half of the block is used: version at 0, data set id at 4, four flag bytes from 8 and the range
// count at 12. The other 16 bytes are written as zero.
constexpr UInt32 kBlockSize = 32;
// Answered for the kDSel codes when the record fails its check, and by SelectionGetWindowActive
// when it has no usable record or no place for the answer.
constexpr OMStatus kInvalidSelection = 4;

// The object's data, kept in a handle that owns a second handle with the ranges. A pointer taken
// with Sel can go stale once something allocates or sends a message, so the methods below fetch it
// again after such calls.
struct SelectionRecord {
  ObjectID self;
  ObjectID dataSet;
  // Set once the ranges stand in order of their left edge. Code that adds a range or changes edges
  // must clear it, or SortRanges will skip its work.
  UInt8 sorted;
  UInt8 sorted2;
  // Starts as 1 in a new record, follows the activate and deactivate messages, and is cleared when
  // the selection is emptied.
  UInt8 highlighted;
  UInt8 live;
  // Must not exceed what the ranges handle holds; DataSelectionIsValid rejects a record whose list
  // is shorter.
  SInt32 count;
  Handle ranges;
};

// Dereferences without a check, so the handle must already have passed DataSelectionIsValid or
// have just been allocated.
SelectionRecord* Sel(Handle h) { return reinterpret_cast<SelectionRecord*>(*h); }
CellRange* RangesOf(const SelectionRecord* s) { return reinterpret_cast<CellRange*>(*s->ranges); }


// Header cells have negative rows. Whole columns are ruled out first, and both row edges must be
// below zero, so a range running from row -1 to row 5 is not a header range.
bool IsHeaderRange(const CellRange& r) { return !RangeIsWholeColumns(r) && std::max(r.top, r.bottom) < 0; }

// Checks the size of the block before reading its fields. A selection without a data set is
// accepted, and so is one without a list. The product is taken in 64 bits so that a large count
// cannot wrap round and pass.
bool DataSelectionIsValid(Handle h) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(SelectionRecord))) return false;
  const SelectionRecord* s = Sel(h);
  if (!OMValidOrNoObject(s->dataSet)) return false;
  return s->ranges == nullptr || SInt64(GetHandleSize(s->ranges)) >= SInt64(s->count) * SInt64(sizeof(CellRange));
}

struct Bounds {
  SInt32 rows = 0;
  SInt32 columns = 0;
};

// Gives 0 by 0 when the data set has no record. The column count includes the input column at the
// right, while the input row is not part of the row count.
Bounds BoundsOf(ObjectID dataSet) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  return r == nullptr ? Bounds{} : Bounds{r->rowCount, r->columnCount};
}

/* A range against the sheet's bounds, ends ordered; compacts by their
   member columns when asked. */
CellRange Normalise(const CellRange& in, ObjectID dataSet, bool expand, SInt32* compactFirst = nullptr) {
  const Bounds b = BoundsOf(dataSet);
  CellRange r = in;
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // A right edge of 0 means up to the last column and a negative one names a compact, so neither
  // is a column number to be swapped with the left edge.
  if (r.left > r.right && r.right > 0) std::swap(r.left, r.right);
  // Zero in both row edges means whole columns: with 20 rows, top 0 and bottom 0 become 1 and 20.
  // Otherwise a lone zero is filled in by itself, so top -1 with bottom 0 becomes -1 to 20.
  if (r.top == 0 && r.bottom == 0) {
    r.top = 1;
    r.bottom = b.rows;
  } else {
    if (r.top == 0) r.top = 1;
    if (r.bottom == 0) r.bottom = b.rows;
  }
  if (r.left == 0) r.left = 1;
  // The last column is the input column and is left out: with a column count of 6, a whole-row
  // range covers columns 1 to 5.
  if (r.right == 0) r.right = b.columns - 1;
  if (expand && (r.left < 0 || r.right < 0)) {
    const DataSetRecord* ds = ReturnDataSetPtr(dataSet);
    // Compact k is negative and sits at index -k - 1, so -1 is the first. The scan finds its first
    // or last member as a column number from 1. If columns 3 to 5 belong to compact -1, edges -1
    // and -1 become 3 and 5. A compact that does not exist or has no members gives 0.
    auto span = [&](SInt32 k, bool last) {
      if (ds == nullptr || -k > ds->compactCount) return SInt32(0);
      const ObjectID compact = IdAt(ds->compacts, -k - 1);
      SInt32 found = 0;
      for (SInt32 i = 0; i < ds->columnCount; ++i) {
        if (ReturnVariablesCompact(IdAt(ds->columns, i)) != compact) continue;
        found = i + 1;
        if (!last) break;
      }
      return found;
    };
    if (compactFirst != nullptr) *compactFirst = r.left;
    if (r.left < 0) r.left = span(r.left, false);
    if (r.right < 0) r.right = span(r.right, true);
  }
  return r;
}

// Orders by left edge, which puts compacts (negative) and whole rows (0) ahead of numbered
// columns. The sort is stable, so ranges with the same left edge keep the order they were added
// in.
void SortRanges(SelectionRecord* s) {
  if (s->sorted != 0 || s->ranges == nullptr) return;
  CellRange* r = RangesOf(s);
  std::stable_sort(r, r + s->count, [](const CellRange& a, const CellRange& b) { return a.left < b.left; });
  s->sorted = 1;
}

/* The variables covered, each once and in column order. */
OMStatus CoveredVariables(Handle h, bool expand, SInt32* count, Handle* ids) {
  *count = 0;
  *ids = nullptr;
  if (!DataSelectionIsValid(h)) return kOMInvalidObject;
  SortRanges(Sel(h));
  const ObjectID dataSet = Sel(h)->dataSet;
  const DataSetRecord* ds = ReturnDataSetPtr(dataSet);
  // Without a data set record the answer is an empty list, not an error.
  if (ds == nullptr) return kOMDone;
  Handle list = nullptr;
  SInt32 n = 0, lastTaken = 0;
  for (SInt32 i = 0; i < Sel(h)->count; ++i) {
    // Taken as a copy, since the list building below may move the block that holds the ranges.
    const CellRange raw = RangesOf(Sel(h))[i];
    // With compacts unexpanded, the compact's own id goes into the list in place of its members.
    // Two ranges can name the same compact, so the list is searched before the id is added.
    if (!expand && raw.left < 0) {
      const SInt32 k = raw.left;
      ds = ReturnDataSetPtr(dataSet);
      if (-k <= ds->compactCount) {
        const ObjectID compact = IdAt(ds->compacts, -k - 1);
        bool present = false;
        for (SInt32 j = 0; j < n; ++j) present = present || IdAt(list, j) == compact;
        if (!present) {
          if (NiceNewOrSetHandleSize(&list, Size(n + 1) * 4) != noErr) return kOMNoMemory;
          Ids(list)[n++] = compact;
        }
      }
      continue;
    }
    const CellRange r = Normalise(raw, dataSet, true);
    // Starting after lastTaken keeps a column from being listed twice where ranges overlap: after
    // columns 1 to 4, a range over 3 to 6 adds 5 and 6.
    for (SInt32 c = std::max(r.left, lastTaken + 1); c <= r.right; ++c) {
      // Fetched again on each pass because growing the list can move the data set's record.
      ds = ReturnDataSetPtr(dataSet);
      if (c < 1 || c > ds->columnCount) continue;
      if (NiceNewOrSetHandleSize(&list, Size(n + 1) * 4) != noErr) {
        if (list != nullptr) DisposeHandle(list);
        return kOMNoMemory;
      }
      Ids(list)[n++] = IdAt(ReturnDataSetPtr(dataSet)->columns, c - 1);
      lastTaken = c;
    }
  }
  *count = n;
  *ids = list;
  // The list now belongs to the caller, who must dispose of it. It is null when nothing was
  // covered.
  return kOMDone;
}

OMStatus AddRange(OMMessage* m) {
  const CellRange range = OMArgs<CellRangeMessage>(m).range;
  SelectionRecord* s = Sel(m->data);
  // A range that lies inside an existing one changes nothing, so no change is announced. The edges
  // are compared as stored: with whole column 3 held as rows 0 to 0, the cell in row 5 of that
  // column is still added, because 0 is not at or beyond 5.
  for (SInt32 i = 0; i < s->count; ++i) {
    const CellRange& e = RangesOf(s)[i];
    if (e.top <= range.top && e.left <= range.left && e.bottom >= range.bottom && e.right >= range.right) {
      return kOMDone;
    }
  }
  // The object manager must hear of the change before the record is touched, and a status other
  // than done stops the edit.
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  s = Sel(m->data);
  Handle ranges = s->ranges;
  // Computed in 64 bits so that the limit below is tested before the size is narrowed to Size.
  const SInt64 bytes = (SInt64(s->count) + 1) * SInt64(sizeof(CellRange));
  if (bytes > 0x7FFFFFFF) return memFullErr;
  // The list is grown through a local handle. On failure the function leaves with the record's
  // count and handle field as they were.
  OSErr err = NiceNewOrSetHandleSize(&ranges, Size(bytes));
  if (err != noErr) return err;
  s = Sel(m->data);
  // The handle is stored back because the first range creates it; until then the field is null.
  s->ranges = ranges;
  RangesOf(s)[s->count++] = range;
  s->sorted = s->sorted2 = 0;
  return kOMDone;
}

// Keeps the list handle, at size zero, so that the next AddRange can grow it again.
OMStatus Empty(OMMessage* m) {
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  SelectionRecord* s = Sel(m->data);
  s->highlighted = 0;
  s->count = 0;
  if (s->ranges != nullptr) SetHandleSize(s->ranges, 0);
  return kOMDone;
}

/* Clip: each range cut to r's columns (when r names columns) and rows (when
   it names rows); a range left with nothing goes. */
OMStatus Clip(OMMessage* m) {
  const CellRange c = OMArgs<CellRangeMessage>(m).range;
  // A clip that names neither rows nor columns leaves nothing, so it empties the selection.
  if (c.top == 0 && c.left == 0) return Empty(m);
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  SelectionRecord* s = Sel(m->data);
  const SInt32 cl = std::min(c.left, c.right), cr = std::max(c.left, c.right);
  const SInt32 ct = std::min(c.top, c.bottom), cb = std::max(c.top, c.bottom);
  // Runs from the end so that removing a range moves only ranges already handled.
  for (SInt32 i = s->count - 1; i >= 0; --i) {
    CellRange& r = RangesOf(s)[i];
    bool keep = true;
    // A range that is whole in this direction has no edges to compare, so it takes the clip's
    // span. Others are intersected: rows 2 to 9 cut to 5 to 12 become 5 to 9, while rows 2 to 3
    // fall outside and the range is dropped.
    auto cut = [&keep](SInt32& lo, SInt32& hi, SInt32 from, SInt32 to, bool whole) {
      if (whole) {
        lo = from;
        hi = to;
        return;
      }
      const SInt32 a = std::min(lo, hi), b = std::max(lo, hi);
      if (b < from || a > to) {
        keep = false;
        return;
      }
      lo = std::max(a, from);
      hi = std::min(b, to);
    };
    // Whether the range is whole rows is worked out before cut writes real column numbers over its
    // edges; afterwards it would no longer count as whole.
    if (c.left != 0) cut(r.left, r.right, cl, cr, RangeIsWholeRows(r));
    if (keep && c.top != 0) cut(r.top, r.bottom, ct, cb, RangeIsWholeColumns(r));
    if (!keep) {
      std::memmove(&r, &r + 1, size_t(s->count - i - 1) * sizeof(CellRange));
      s->count -= 1;
    }
  }
  SetHandleSize(s->ranges, Size(s->count) * Size(sizeof(CellRange)));
  // Cutting can change the left edges, so the old order cannot be relied on.
  s->sorted = s->sorted2 = 0;
  return kOMDone;
}

// Adds up the spans, but a single range of another kind makes the answer 0. Columns 2 to 4 with
// column 7 give 3 + 1 = 4; add one cell and the result is 0. Callers use a result above 0 as the
// test for a whole-row or whole-column selection.
SInt32 WholeCount(const SelectionRecord* s, bool rows) {
  if (s->count == 0) return 0;
  SInt32 total = 0;
  for (SInt32 i = 0; i < s->count; ++i) {
    const CellRange& r = RangesOf(s)[i];
    if (rows ? !RangeIsWholeRows(r) : !RangeIsWholeColumns(r)) return 0;
    total += rows ? std::abs(r.bottom - r.top) + 1 : std::abs(r.right - r.left) + 1;
  }
  return total;
}

bool SelectionIsAllHeaders(const SelectionRecord* s) {
  // An empty selection does not count as headers, though the loop alone would let it through.
  if (s->count == 0) return false;
  for (SInt32 i = 0; i < s->count; ++i) {
    if (!IsHeaderRange(RangesOf(s)[i])) return false;
  }
  return true;
}

// The input row is the one after the last: row 21 in a sheet of 20. Every range must lie in it. In
// a sheet without rows, whole columns hold nothing but the input row, so they count too.
bool InInputRow(const SelectionRecord* s) {
  const Bounds b = BoundsOf(s->dataSet);
  if (b.rows == 0 && WholeCount(s, false) > 0) return true;
  if (s->count == 0) return false;
  for (SInt32 i = 0; i < s->count; ++i) {
    const CellRange& r = RangesOf(s)[i];
    if (r.top != b.rows + 1 || r.bottom != b.rows + 1) return false;
  }
  return true;
}

// The input column is already in the column count, so it is column 6 of 6, with no 1 added as
// there is for rows. When it is the sole column, whole rows count as being in it.
bool InInputColumn(const SelectionRecord* s) {
  const Bounds b = BoundsOf(s->dataSet);
  if (b.columns == 1 && WholeCount(s, true) > 0) return true;
  if (s->count == 0) return false;
  for (SInt32 i = 0; i < s->count; ++i) {
    const CellRange& r = RangesOf(s)[i];
    if (r.left != b.columns || r.right != b.columns) return false;
  }
  return true;
}

// A marked data set refuses editing, deleting and appending in the checks below. A data set
// without a record counts as unmarked.
bool Marked(ObjectID dataSet) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  return r != nullptr && r->marked != 0;
}

/* Which formulas the covered variables carry: any formula, any driven. */
void FormulaFlags(Handle h, bool* anyFormula, bool* anyDriven) {
  *anyFormula = *anyDriven = false;
  SInt32 n = 0;
  Handle ids = nullptr;
  // On failure both flags stay false. Compacts are expanded so that formulas on their member
  // columns are seen.
  if (CoveredVariables(h, true, &n, &ids) != kOMDone) return;
  *anyFormula = AnyVariableHasFormula(n, ids);
  *anyDriven = AnyFormulaDrivenVariable(n, ids);
  if (ids != nullptr) DisposeHandle(ids);
}

bool MayDelete(Handle h) {
  const SelectionRecord* s = Sel(h);
  if (Marked(s->dataSet) || SelectionIsAllHeaders(s)) return false;
  const bool rows = WholeCount(s, true) > 0, columns = WholeCount(s, false) > 0;
  bool formula = false, driven = false;
  FormulaFlags(h, &formula, &driven);
  // Collecting the variables allocates memory and may sort the ranges, so the record is fetched
  // again.
  s = Sel(h);
  // Columns with a formula can go as whole rows or whole columns but not cell by cell.
  // Formula-driven ones can go only as whole columns, since rows alone fail the next test.
  if (formula && !rows && !columns) return false;
  if (driven && !columns) return false;
  return (columns && !InInputColumn(s)) || (rows && !InInputRow(s));
}

// Makes one variable selection per covered column and gives it the rows of the ranges that cross
// that column. For rows 2 to 4 of columns 1 to 2 and rows 8 to 9 of column 2, column 1 is sent 2
// to 4, and column 2 is sent 2 to 4 and then 8 to 9. The caller receives both the list and the new
// objects.
OMStatus PerColumnSelections(OMMessage* m) {
  DSListMessage& a = OMArgs<DSListMessage>(m);
  a.count = 0;
  a.list = nullptr;
  SInt32 n = 0;
  Handle variables = nullptr;
  OMStatus status = CoveredVariables(m->data, true, &n, &variables);
  if (status != kOMDone) return status;
  const ObjectID dataSet = Sel(m->data)->dataSet;
  // Cleared, so that slots not yet filled read as zero if the list has to be disposed of half way.
  Handle made = n == 0 ? nullptr : NiceNewHandleClear(Size(n) * 4);
  if (n > 0 && made == nullptr) status = kOMNoMemory;
  for (SInt32 i = 0; status == kOMDone && i < n; ++i) {
    const ObjectID v = IdAt(variables, i);
    const SInt32 column = GetColumnIndexFromId(dataSet, v);
    ObjectID selection = OMNewObject(kTDataVariableSelectionClass, OMGetObjectDocument(dataSet));
    if (selection == 0) {
      status = kOMNoMemory;
      break;
    }
    // Stored before the calls that can fail, so the cleanup below also reaches this newest
    // selection.
    Ids(made)[i] = selection;
    status = SetSelectionVariable(selection, v);
    for (SInt32 k = 0; status == kOMDone && k < Sel(m->data)->count; ++k) {
      const CellRange r = Normalise(RangesOf(Sel(m->data))[k], dataSet, true);
      // A range ending above row 1 covers header cells alone and has no data rows to pass on.
      if (column < r.left || column > r.right || r.bottom < 1) continue;
      // A range that starts in the header and runs into the data is cut to begin at row 1: -1 to 5
      // becomes 1 to 5.
      status = SetVariableSelectionRanges(selection, std::max(r.top, 1), r.bottom);
    }
  }
  if (variables != nullptr) DisposeHandle(variables);
  if (status != kOMDone) {
    IdListDisposeAll(&made);
    return status;
  }
  a.count = n;
  a.list = made;
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  // Works from a copy, as the stream calls may move the record.
  const SelectionRecord s = *Sel(m->data);
  UInt8 b[kBlockSize] = {};
  UInt32 stored = 0;
  // The id of a data set that is no longer valid is not written; the field stays 0.
  if (s.dataSet != 0 && OMValidObjectID(s.dataSet)) FlattenObjectId(a.stream, m->target, s.dataSet, &stored);
  nble::PutU32(b, kVersion);
  nble::PutU32(b + 4, stored);
  b[8] = s.sorted;
  b[9] = s.sorted2;
  b[10] = s.highlighted;
  b[11] = s.live;
  nble::PutU32(b + 12, UInt32(s.count));
  OMStatus status = DataStreamWrite(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  // A selection without a list still writes a zero word, so that something stands where Unflatten
  // reads the handle.
  return s.ranges != nullptr ? WriteHandleToStream(a.stream, s.ranges) : WriteU32ToStream(a.stream, 0);
}

OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[kBlockSize];
  Handle ranges = nullptr;
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  // Data with a higher version number than this code writes is refused with status 7.
  if (status == kOMDone && nble::GetU32(b) > kVersion) status = 7;
  const SInt32 count = nble::GetI32(b + 12);
  if (status == kOMDone && count < 0) status = kOMWrongRecordVersion;
  if (status == kOMDone) status = ReadHandleFromStream(a.stream, &ranges);
  // The list must have exactly the size the count calls for. DataSelectionIsValid would accept a
  // longer one, but here a mismatch means the stored block is inconsistent.
  if (status == kOMDone &&
      SInt64(ranges == nullptr ? 0 : GetHandleSize(ranges)) != SInt64(count) * SInt64(sizeof(CellRange))) {
    status = kOMWrongRecordVersion;
  }
  // Prefers the record handed in by the message, then the object's present one, and allocates when
  // there is neither.
  Handle h = a.data != nullptr ? a.data : m->data;
  bool allocated = false;
  if (status == kOMDone && h == nullptr) {
    h = NiceNewHandleClear(Size(sizeof(SelectionRecord)));
    allocated = h != nullptr;
    if (h == nullptr) status = kOMNoMemory;
  }
  // Up to this point nothing in the record has changed, so a failed read leaves an existing
  // selection as it was and has just the new list to free.
  if (status != kOMDone) {
    if (ranges != nullptr) DisposeHandle(ranges);
    return status;
  }
  SelectionRecord* s = Sel(h);
  // A reused record still owns its earlier list, which would be lost when the field is overwritten
  // below.
  if (!allocated && s->ranges != nullptr) DisposeHandle(s->ranges);
  UInt32 stored = nble::GetU32(b + 4);
  s = Sel(h);
  s->self = m->target;
  // This id may still need mapping to a live object, which kOMResolveStoredIds does later.
  s->dataSet = UnflattenObjectId(a.stream, &stored);
  s->sorted = b[8];
  s->sorted2 = b[9];
  s->highlighted = b[10];
  s->live = b[11];
  s->count = count;
  s->ranges = ranges;
  a.data = h;
  return kOMDone;
}

OMStatus Create(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  // Initialising resets a record that is passed in; only kOMCreate goes on to allocate one.
  if (m->code == kOMInitializeData && a.data == nullptr) return kOMNotHandled;
  if (a.data == nullptr) a.data = NiceNewHandleClear(Size(sizeof(SelectionRecord)));
  if (a.data == nullptr) return kOMNotHandled;
  SelectionRecord* s = Sel(a.data);
  *s = SelectionRecord{};
  s->self = m->target;
  s->highlighted = 1;
  return kOMDone;
}

// The copied record holds the same list handle as the original, so the list is duplicated too.
// Otherwise disposing of one selection would free the ranges of the other.
OMStatus Clone(OMMessage* m) {
  OMCloneMessage& a = OMArgs<OMCloneMessage>(m);
  Handle copy = nullptr;
  OSErr err = NiceHandToHand(m->data, &copy);
  if (err != noErr) return err;
  Handle ranges = nullptr;
  if (Sel(m->data)->ranges != nullptr) {
    err = NiceHandToHand(Sel(m->data)->ranges, &ranges);
    if (err != noErr) {
      // Frees the copied record alone: its ranges field still refers to the original's list, which
      // must survive.
      DisposeHandle(copy);
      return err;
    }
  }
  Sel(copy)->ranges = ranges;
  Sel(copy)->self = a.newObject;
  a.newData = copy;
  return kOMDone;
}

UInt8 Flag(bool b) { return b ? 1 : 0; }

}  // namespace

extern "C" {

// The order of the tests matters. Class messages and those that build a record come first because
// they need no existing data; validation precedes the validity check so that it can answer no; the
// remaining cases may then rely on a valid record.
OMStatus TDataSelection(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge:
    case kOMChangeNotice: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    case kOMUnflatten: return Unflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  if (m->code == kOMValidate) {
    OMArgs<OMValidateMessage>(m).valid = Flag(DataSelectionIsValid(m->data));
    return kOMDone;
  }
  // A broken record gives status 4 for the selection's own codes, kDSelAddRange to kDSelGetPane.
  // Other messages go to the inherited class, so the cases below do not see it.
  if (!DataSelectionIsValid(m->data)) return m->code >= kDSelAddRange && m->code <= kDSelGetPane ? kInvalidSelection : OMInheritMessage(m);
  SelectionRecord* s = Sel(m->data);
  switch (m->code) {
    case kOMClone: return Clone(m);
    case kOMDispose:
      if (s->ranges != nullptr) DisposeHandle(s->ranges);
      DisposeHandle(m->data);
      // Clears the object's data so that it does not keep a handle that has just been freed.
      OMSetObjectData(m->target, nullptr);
      return kOMDone;
    case kOMFlatten: return Flatten(m);
    // Turns the id read from the stream into that of the live data set; 0 stays 0.
    case kOMResolveStoredIds: {
      ObjectID ds = s->dataSet;
      if (ds != 0) ds = SimpleResolution(ds);
      Sel(m->data)->dataSet = ds;
      return kOMDone;
    }
    case kSelectionSetOwner: {
      OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
      if (status == kOMDone) Sel(m->data)->dataSet = OMArgs<SelectionValueMessage>(m).value;
      return status;
    }
    case kSelectionGetOwner: OMArgs<SelectionOwnerMessage>(m).owner = s->dataSet; return kOMDone;
    case kSelectionUpdateInputWindow: return kOMDone;
    case kSelectionActivate:
    case kSelectionDeactivate: s->highlighted = m->code == kSelectionActivate ? 1 : 0; return kOMDone;
    case kSelectionEmpty: return Empty(m);
    /* The region lies in the sheet's window, which the sheet lays out. */
    case kSelectionRegion: return OMStatus(nbhooks::DataSetSheetMessage(m));
    case kSelectionIdle: return kOMDone;
    // The value is matched against the ids of the covered variables, with compacts replaced by
    // their members. Once a match is found the result stays 1.
    case kSelectionTestItem: {
      SelectionTestMessage& a = OMArgs<SelectionTestMessage>(m);
      SInt32 n = 0;
      Handle ids = nullptr;
      OMStatus status = CoveredVariables(m->data, true, &n, &ids);
      a.result = 0;
      for (SInt32 i = 0; status == kOMDone && i < n; ++i) a.result = Flag(a.result != 0 || IdAt(ids, i) == a.value);
      if (ids != nullptr) DisposeHandle(ids);
      return status;
    }
    case kDSelAddRange: return AddRange(m);
    case kDSelWholeRows: OMArgs<DSelCountMessage>(m).count = WholeCount(s, true); return kOMDone;
    case kDSelWholeColumns: OMArgs<DSelCountMessage>(m).count = WholeCount(s, false); return kOMDone;
    case kDSelVariables: {
      DSelVariablesMessage& a = OMArgs<DSelVariablesMessage>(m);
      OMStatus status = CoveredVariables(m->data, a.expandCompacts != 0, &a.count, &a.ids);
      a.exists = Flag(a.ids != nullptr);
      return status;
    }
    case kDSelVariableSelections: return PerColumnSelections(m);
    // Hands out the record's own list, not a copy. The caller must not dispose of it, and the next
    // edit may move or change it.
    case kDSelRanges: {
      DSListMessage& a = OMArgs<DSListMessage>(m);
      a.count = s->count;
      a.list = s->ranges;
      return kOMDone;
    }
    case kDSelTakesKeys: OMArgs<DSelFlagMessage>(m).flag = 1; return kOMDone;
    case kDSelTrackClick:
    case kDSelTrackClickGuarded:
    case kDSelShowActiveCell: return OMStatus(nbhooks::DataSetSheetMessage(m));
    // Refuses as soon as one covered variable has a formula or is formula-driven, even if the
    // others are plain data.
    case kDSelMayEdit: {
      bool formula = false, driven = false;
      FormulaFlags(m->data, &formula, &driven);
      s = Sel(m->data);
      OMArgs<DSelFlagMessage>(m).flag = Flag(!Marked(s->dataSet) && !SelectionIsAllHeaders(s) && !formula && !driven);
      return kOMDone;
    }
    // A selection of headers alone can take a paste when there is a column besides the input
    // column, which is why the count must exceed 1.
    case kDSelMayPaste:
      OMArgs<DSelFlagMessage>(m).flag =
          Flag(!InInputRow(s) && !InInputColumn(s) && (!SelectionIsAllHeaders(s) || BoundsOf(s->dataSet).columns > 1));
      return kOMDone;
    case kDSelMayDelete: OMArgs<DSelFlagMessage>(m).flag = Flag(MayDelete(m->data)); return kOMDone;
    // Including and excluding works on whole rows, so a selection of cells or whole columns
    // answers no.
    case kDSelMayInclude:
      OMArgs<DSelFlagMessage>(m).flag = Flag(WholeCount(s, true) > 0 && !InInputRow(s) && !SelectionIsAllHeaders(s));
      return kOMDone;
    case kDSelMayAppend:
      OMArgs<DSelFlagMessage>(m).flag = Flag(!Marked(s->dataSet) && (InInputRow(s) || InInputColumn(s)));
      return kOMDone;
    case kDSelUpdatePlacement:
    case kDSelSetPane:
    case kDSelSetFont: return kOMDone;
    case kDSelSetLive: s->live = OMArgs<DSelFlagMessage>(m).flag; return kOMDone;
    case kDSelClip: return Clip(m);
    case kDSelSelectCell: {
      const DSelCellMessage a = OMArgs<DSelCellMessage>(m);
      OMStatus status = Empty(m);
      if (status != kOMDone) return status;
      // Handled here without being sent, so the fields the object manager would fill in, the data
      // and the class, are copied from the message in hand.
      CellRangeMessage add = Message<CellRangeMessage>(m->target, kDSelAddRange);
      add.header.data = m->data;
      add.header.classID = m->classID;
      add.range = CellRange{a.row, a.column, a.row, a.column};
      return AddRange(&add.header);
    }
    case kDSelGetPane: OMArgs<DSelCountMessage>(m).count = 0; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

OMStatus SelectionAddRange(ObjectID selection, const CellRange* range) {
  auto m = Message<CellRangeMessage>(selection, kDSelAddRange);
  m.range = *range;
  return OMSendMessage(&m.header);
}

// On success the list still belongs to the selection. On failure the caller gets 0 and null.
OMStatus SelectionGetRanges(ObjectID selection, SInt32* count, Handle* ranges) {
  auto m = Message<DSListMessage>(selection, kDSelRanges);
  OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *ranges = status == kOMDone ? m.list : nullptr;
  return status;
}

// A failed message reads as 0, so a bad selection looks like one without whole rows or columns.
static SInt32 WholeQuery(ObjectID selection, SInt32 code) {
  auto m = Message<DSelCountMessage>(selection, code);
  return OMSendMessage(&m.header) == kOMDone ? m.count : 0;
}

SInt32 CountSelectedWholeRows(ObjectID selection) { return WholeQuery(selection, kDSelWholeRows); }

SInt32 CountSelectedWholeColumns(ObjectID selection) { return WholeQuery(selection, kDSelWholeColumns); }

Boolean SelectionHasWholeRows(ObjectID selection) { return CountSelectedWholeRows(selection) > 0; }

Boolean SelectionHasWholeColumns(ObjectID selection) { return CountSelectedWholeColumns(selection) > 0; }

// Answers false unless there is exactly one range; two ranges that together form one block do not
// pass.
static bool OneRange(ObjectID selection, CellRange* r) {
  SInt32 n = 0;
  Handle ranges = nullptr;
  if (SelectionGetRanges(selection, &n, &ranges) != kOMDone || n != 1 || ranges == nullptr) return false;
  *r = *reinterpret_cast<const CellRange*>(*ranges);
  return true;
}

// Looks at the stored edges. Zeros rule out whole rows and columns, while a header cell, with its
// negative row, passes.
Boolean SelectionIsOneCell(ObjectID selection) {
  CellRange r{};
  return OneRange(selection, &r) && r.top != 0 && r.left != 0 && r.top == r.bottom && r.left == r.right;
}

Boolean SelectionIsOneWholeColumn(ObjectID selection) {
  CellRange r{};
  return OneRange(selection, &r) && r.top == 0 && r.left != 0 && r.left == r.right;
}

// The class is checked before the data is read as a SelectionRecord. The pointer is meant for
// immediate use, as it points into a handle.
static const SelectionRecord* RecordOf(ObjectID selection) {
  if (!OMIsMemberOf(selection, kTDataSelectionClass)) return nullptr;
  Handle h = OMGetObjectData(selection);
  return DataSelectionIsValid(h) ? Sel(h) : nullptr;
}

Boolean SelectionInInputRow(ObjectID selection) {
  const SelectionRecord* s = RecordOf(selection);
  return s != nullptr && InInputRow(s);
}

Boolean SelectionInInputColumn(ObjectID selection) {
  const SelectionRecord* s = RecordOf(selection);
  return s != nullptr && InInputColumn(s);
}

// With 20 rows and a column count of 6, columns alone give rows 0 to 0 and columns 1 to 5; rows
// alone give rows 1 to 20 and columns 0 to 0; both give rows 1 to 20 and columns 1 to 6. The last
// form reaches the input column, the first stops short of it.
static OMStatus AddFor(ObjectID selection, ObjectID dataSet, bool columns, bool rows) {
  const Bounds b = BoundsOf(dataSet);
  const CellRange r{rows ? 1 : 0, columns ? 1 : 0, rows ? b.rows : 0, columns ? (rows ? b.columns : b.columns - 1) : 0};
  return SelectionAddRange(selection, &r);
}

OMStatus SelectAllColumnRanges(ObjectID selection) {
  return AddFor(selection, SelectionGetOwner(selection), true, false);
}

OMStatus SelectAllRowRanges(ObjectID selection) { return AddFor(selection, SelectionGetOwner(selection), false, true); }

// Takes its bounds from the data set passed in, not from the selection's owner. It is the function
// data_hooks.cpp installs for the object manager's change classes.
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return kOMNotHandled;
  return AddFor(selection, dataSet, true, true);
}

// Stretches the ranges over newly appended rows and columns. The top left corner stays: with 3
// rows added, a range in row 21 becomes rows 21 to 24.
OMStatus SelectionExtendForAppend(ObjectID selection, SInt32 addedColumns, SInt32 addedRows) {
  if (addedColumns < 0 || addedRows < 0) return kOMNotHandled;
  if (!OMIsMemberOf(selection, kTDataSelectionClass) || !DataSelectionIsValid(OMGetObjectData(selection))) return kOMNotHandled;
  OMStatus status = OMImChanging(selection, kChangeOtherEdit);
  if (status != kOMDone) return status;
  SelectionRecord* s = Sel(OMGetObjectData(selection));
  for (SInt32 i = 0; i < s->count; ++i) {
    CellRange& r = RangesOf(s)[i];
    if (addedRows > 0) {
      // In a sheet without rows, whole columns stand for the input row, which is row 1 there. They
      // get that real row first, so that adding 3 gives rows 1 to 4 and not 0 to 3.
      if (RangeIsWholeColumns(r)) r.top = r.bottom = 1;
      r.bottom += addedRows;
    }
    if (addedColumns > 0) {
      // The same for whole rows in a sheet with just the input column, which is column 1.
      if (RangeIsWholeRows(r)) r.left = r.right = 1;
      r.right += addedColumns;
    }
  }
  return kOMDone;
}

// Collects runs of rows whose value is one and adds each run as a whole-row range. The caller owns
// the new selection.
OMStatus SelectRowsWhereTrue(ObjectID variable, ObjectID* selection) {
  *selection = 0;
  ObjectID s = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(variable));
  if (s == 0) return kOMNotHandled;
  const SInt32 rows = GetVariableRowCount(variable);
  SInt32 start = 0;
  OMStatus status = kOMDone;
  // Goes one past the last row, where counts stays false, to close a run that reaches the end.
  // Values 1, 1, 0, 1 give rows 1 to 2 at row 3 and rows 4 to 4 at row 5.
  for (SInt32 row = 1; status == kOMDone && row <= rows + 1; ++row) {
    bool counts = false;
    if (row <= rows) {
      Finger f;
      ClearFinger(&f);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      status = SendVariableGetValue(variable, &f, 1, index);
      // A missing value does not count, so it ends a run just as a zero does.
      if (status == kOMDone && !IsMissing(&f)) counts = IsOne(&f);
      // Released before the status is tested, so a failed read does not leave it behind.
      DisposeFinger(&f);
      if (status != kOMDone) break;
    }
    // Rows are numbered from 1, so a start of 0 can mean that no run is open.
    if (counts && start == 0) start = row;
    if (!counts && start != 0) {
      const CellRange r{start, 0, row - 1, 0};
      status = SelectionAddRange(s, &r);
      start = 0;
    }
  }
  // A selection holding part of the runs is not handed back; the output stays 0.
  if (status != kOMDone) {
    OMDisposeObject(&s);
    return status;
  }
  *selection = s;
  return kOMDone;
}
}

namespace {

/* 2382, 2383 and 2386 carry a point or the window's event context. */
struct SelectionPointMessage {
  // The header comes first so that a pointer to it can be sent as a plain message and cast back to
  // the full struct by the receiver.
  OMMessage header;
  Point where;
  UInt8 inside; /* out */
};
struct SelectionClickMessage {
  OMMessage header;
  const EventContext* event;
};

OMStatus SendFlag(ObjectID selection, SInt32 code, UInt8 flag) {
  auto m = Message<DSelFlagMessage>(selection, code);
  m.flag = flag;
  return OMSendMessage(&m.header);
}

// Treats a failed message as no, so callers cannot tell refusal from an invalid selection.
bool AskFlag(ObjectID selection, SInt32 code) {
  auto m = Message<DSelFlagMessage>(selection, code);
  return OMSendMessage(&m.header) == kOMDone && m.flag != 0;
}

/* The ranges of a selection, copied; false when they cannot be had. */
bool CopyRanges(ObjectID selection, std::vector<CellRange>* out) {
  SInt32 n = 0;
  Handle h = nullptr;
  if (SelectionGetRanges(selection, &n, &h) != kOMDone) return false;
  // The count is held to what the handle really contains, so the copy cannot run past its end.
  const SInt32 held = h == nullptr ? 0 : SInt32(GetHandleSize(h) / Size(sizeof(CellRange)));
  for (SInt32 i = 0; i < std::min(n, held); ++i) out->push_back(reinterpret_cast<const CellRange*>(*h)[i]);
  return true;
}

}  // namespace

extern "C" {

OMStatus SelectionSetOwner(ObjectID selection, ObjectID dataSet) {
  auto m = Message<SelectionValueMessage>(selection, kSelectionSetOwner);
  m.value = dataSet;
  return OMSendMessage(&m.header);
}

// On success the caller owns the list and must dispose of it, unlike the one from
// SelectionGetRanges.
OMStatus SelectionGetColumnVariables(ObjectID selection, Boolean expandCompacts, SInt32* count, Handle* ids) {
  auto m = Message<DSelVariablesMessage>(selection, kDSelVariables);
  m.expandCompacts = expandCompacts ? 1 : 0;
  const OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *ids = status == kOMDone ? m.ids : nullptr;
  // The outputs have been set to 0 and null, so a list left by a failed message must be freed
  // here.
  if (status != kOMDone && m.ids != nullptr) DisposeHandle(m.ids);
  return status;
}

/* The name the older file and clipboard code used for the same question. */
OMStatus SelectionGetExtent(ObjectID selection, Boolean expandCompacts, SInt32* count, Handle* ids) {
  return SelectionGetColumnVariables(selection, expandCompacts, count, ids);
}

Boolean SelectionContainsPoint(ObjectID selection, Point where) {
  if (selection == 0) return false;
  auto m = Message<SelectionPointMessage>(selection, kDSelContainsPoint);
  m.where = where;
  return OMSendMessage(&m.header) == kOMDone && m.inside != 0;
}

OMStatus SelectionTrackClickGuarded(ObjectID selection, const EventContext* event) {
  auto m = Message<SelectionClickMessage>(selection, kDSelTrackClickGuarded);
  m.event = event;
  return OMSendMessage(&m.header);
}

OMStatus SelectionTrackClick(ObjectID selection, const EventContext* event) {
  auto m = Message<SelectionClickMessage>(selection, kDSelTrackClick);
  m.event = event;
  return OMSendMessage(&m.header);
}

Boolean SelectionTakesKeys(ObjectID selection) { return AskFlag(selection, kDSelTakesKeys); }

OMStatus SelectionShowActiveCell(ObjectID selection) { return OMSendSimpleMsg(selection, kDSelShowActiveCell); }

// Having no selection is fine here and counts as done.
OMStatus SelectionUpdatePlacement(ObjectID selection) {
  return selection == 0 ? kOMDone : OMSendSimpleMsg(selection, kDSelUpdatePlacement);
}

OMStatus SelectionSetPane(ObjectID selection, SInt16 pane) {
  auto m = Message<DSelCountMessage>(selection, kDSelSetPane);
  m.count = pane;
  return OMSendMessage(&m.header);
}

SInt16 SelectionGetPane(ObjectID selection) {
  auto m = Message<DSelCountMessage>(selection, kDSelGetPane);
  return OMSendMessage(&m.header) == kOMDone ? SInt16(m.count) : 0;
}

// Reports highlighted, the flag of the activate and deactivate messages. SelectionSetActive below
// writes the separate live flag.
OMStatus SelectionGetWindowActive(ObjectID selection, Boolean* active) {
  const SelectionRecord* s = RecordOf(selection);
  if (s == nullptr || active == nullptr) return kInvalidSelection;
  *active = s->highlighted != 0;
  return kOMDone;
}

OMStatus SelectionSetActive(ObjectID selection, Boolean active) {
  return SendFlag(selection, kDSelSetLive, active ? 1 : 0);
}

OMStatus SelectionSetFont(ObjectID selection, SInt16 font, SInt16 size) {
  auto m = Message<DSFontMessage>(selection, kDSelSetFont);
  m.font = font;
  m.size = size;
  return OMSendMessage(&m.header);
}

// Sends the clip message: the present ranges are cut to this one and it is not added to them. A
// range with zero top and left therefore empties the selection.
OMStatus SelectionSetRanges(ObjectID selection, const CellRange* range) {
  auto m = Message<CellRangeMessage>(selection, kDSelClip);
  m.range = *range;
  return OMSendMessage(&m.header);
}

// Empties the selection and then adds the one cell. Column comes before row here, the reverse of
// the order in CellRange.
OMStatus SelectionSetCell(ObjectID selection, SInt32 column, SInt32 row) {
  auto m = Message<DSelCellMessage>(selection, kDSelSelectCell);
  m.column = column;
  m.row = row;
  return OMSendMessage(&m.header);
}

Boolean IsDataSelection(ObjectID object) { return object != 0 && OMIsMemberOf(object, kTDataSelectionClass); }

Boolean IsColumnNameEditor(ObjectID object) { return object != 0 && OMIsMemberOf(object, kTColumnNameEditClass); }

// Compacts are held as negative column numbers. A selection without ranges answers true, as all_of
// does for an empty list.
Boolean SelectionIsCompactsOnly(ObjectID selection) {
  std::vector<CellRange> ranges;
  if (!CopyRanges(selection, &ranges)) return false;
  return std::all_of(ranges.begin(), ranges.end(), [](const CellRange& r) { return r.left < 0; });
}

// Applies to whole-column selections alone; a selected cell in the column answers false. Edges are
// compared as stored, so members of a selected compact are not matched by their column numbers.
Boolean SelectionIncludesColumn(ObjectID selection, SInt32 column) {
  std::vector<CellRange> ranges;
  if (!SelectionHasWholeColumns(selection) || !CopyRanges(selection, &ranges)) return false;
  return std::any_of(ranges.begin(), ranges.end(),
                     [column](const CellRange& r) { return r.left <= column && column <= r.right; });
}

Boolean SelectionIncludesRow(ObjectID selection, SInt32 row) {
  std::vector<CellRange> ranges;
  if (!SelectionHasWholeRows(selection) || !CopyRanges(selection, &ranges)) return false;
  return std::any_of(ranges.begin(), ranges.end(), [row](const CellRange& r) { return r.top <= row && row <= r.bottom; });
}

// Gives the corner of the first range in list order, as stored: the row is 0 for whole columns and
// the column is 0 for whole rows. Both are also 0 when nothing is selected, so the pair 0 and 0
// means no position.
void SelectionFirstRange(ObjectID dataSet, SInt32* column, SInt32* row) {
  *column = *row = 0;
  const ObjectID selection = GetDataSetSelection(dataSet);
  std::vector<CellRange> ranges;
  if (selection == 0 || !CopyRanges(selection, &ranges) || ranges.empty()) return;
  *column = ranges.front().left;
  *row = ranges.front().top;
}

}  // extern "C"
