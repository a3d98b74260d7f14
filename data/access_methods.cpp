/*
** The access method: one handle holding the cursor and one entry per used
** variable, so a pass reads through the columns' direct readers and the
** inclusion bitmaps without sending a message per value.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "analysis_layer_hooks.h"
#include "busy_signals.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "data/data_access_internal.h"
#include "data/data_column_internal.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"

#include "data/access_methods_internal.h"

namespace nbaccess {

static Boolean ExcludesRows(ObjectID variable) {
  ObjectID source = ItsAClump(variable) ? GetClumpsCompact(variable) : variable;
  Handle h = GetVariablesUnivariates(source);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return kFalse;
  UnivariateStats s;
  std::memcpy(&s, *h, sizeof s);
  return s.included.count + s.included.missingCount < s.all.count + s.all.missingCount;
}

/* Only an inclusion variable keeps its rows as a bitmap; any other
   variable serving as one is read by value. */
static Handle BitmapOf(ObjectID inclusion) {
  if (inclusion == 0 || !OMIsMemberOf(inclusion, kTInclusionVariableClass)) return nullptr;
  VariableDataMessage m{};
  m.header.target = inclusion;
  m.header.code = kVarGetData;
  return OMSendMessage(&m.header) == kOMDone ? m.data : nullptr;
}

/* Whether a column's elements are its values' bytes as they stand (what
   the getter copies for a number), or an enum's level byte, which the
   getter puts in its value's level byte; texts and lists are neither. */
static bool CopiedAsStored(const ColumnRowSpan& s, const Finger& read) {
  if (s.dataType != read.type || s.values == nullptr) return false;
  if (s.dataType == kEnumType) return s.width == 1;
  return s.dataType != kTextType && s.dataType != kClusterType && s.width > 0 && s.width <= kMaxValueWidth;
}

/* The value the getter gives for `index`, from storage that holds it. */
static void StoredValue(const RowsSpan& span, SInt32 index, Finger* f) {
  *f = span.header;
  std::memset(f->value, 0, sizeof f->value);
  const UInt8* at = span.held.values + size_t(index - span.first) * size_t(span.held.width);
  if (span.held.dataType == kEnumType) f->value[kLevelByte] = at[0];
  else if (span.held.width == 8) std::memcpy(f->value, at, 8);   /* doubles: a fixed-size copy */
  else std::memcpy(f->value, at, size_t(span.held.width));
}

/* An entry's value is its own: a text or list the getter gave it is freed
   before the entry takes the next row's value, and once more when the
   cursor goes (TrashAccessMethod). A text whose `owns` is clear belongs
   to whoever gave it and is left alone. */
void ReleaseEntryValue(Finger* value) {
  if (FingerOwnsData(value)) DisposeFinger(value);
}

static Boolean LoadEntry(const AccessHeader* h, AccessEntry* e, RowsSpan* span) {
  ReleaseEntryValue(&e->value);
  SInt32 index = e->kind == kAccessPlain ? h->row : h->observation;
  if (index > e->rowCount || index < 1) {
    ReturnMissing(&e->value);
    return kTrue;
  }
  if (span != nullptr && span->usable && index >= span->first && index - span->first < span->held.count) {
    StoredValue(*span, index, &e->value);
    return kTrue;
  }
  if (e->getter == nullptr) return GetValue(&e->value, e->variable, UInt32(index), 0, nullptr) == noErr;
  if (e->getter(e->context, index, &e->value) != kOMDone) return kFalse;
  if (span != nullptr && !span->asked && e->spanReader != nullptr && span->wanted > 0) {
    span->asked = true;
    span->first = index;
    span->usable = e->spanReader(e->context, index, span->wanted, &span->held) == noErr &&
                   CopiedAsStored(span->held, e->value);
    span->header = e->value;
  }
  return kTrue;
}

static Boolean LoadAll(AccessHeader* h, Boolean stackedOnly, RowsSpan* spans = nullptr) {
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (stackedOnly && e[i].kind == kAccessPlain) continue;
    if (!LoadEntry(h, &e[i], spans != nullptr ? &spans[i] : nullptr)) return kFalse;
  }
  return kTrue;
}

/* One observation forward; `levelOnly` tells whether the row stayed. */
Boolean Step(AccessHeader* h, Boolean* levelOnly) {
  *levelOnly = kFalse;
  if (h->byLevel == 0) {
    if (h->observation + 1 > h->observationCount) return kFalse;
    ++h->observation;
    if (++h->row > h->rowCount) {
      h->row = 1;
      ++h->level;
    }
    return kTrue;
  }
  if (++h->level <= h->cellsPerRow) {
    h->observation += h->rowCount;
    *levelOnly = kTrue;
    return kTrue;
  }
  h->level = 1;
  if (++h->row > h->rowCount) {
    --h->row;
    h->level = h->cellsPerRow;
    return kFalse;
  }
  h->observation = h->row;
  return kTrue;
}

static Boolean RowMatchesSubset(AccessHeader* h) {
  if (h->subsetCell == nullptr) return kTrue;
  const auto* head = reinterpret_cast<const SubsetCellHead*>(*h->subsetCell);
  const auto* cells = reinterpret_cast<const SubsetCellEntry*>(head + 1);
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < head->count; ++i) {
    SInt16 index = cells[i].accessIndex;
    if (index < 1 || index > h->entryCount) return kFalse;
    if (CompareFingers(&cells[i].level, &e[index - 1].value) != 0) return kFalse;
  }
  return kTrue;
}

bool ReadsDirectly(const ColumnRowSpan& s);
bool StoredAsDouble(UInt32 type);
void DecodeNumbers(UInt32 type, const UInt8* column, SInt32 rows, double* out);
double NumberOfValue(const Finger& f);

/* The rows of the subset cell, found from the split columns' storage
   without loading any row and appended to `found`; false when the cell's split columns are not
   plain number columns whose storage holds their rows. The match is the
   one the values' comparison makes: both missing (a row past a column's
   end is missing), or the same number. */
static bool FindCellRows(AccessHeader* h, std::vector<SInt32>& found) {
  const auto* head = reinterpret_cast<const SubsetCellHead*>(*h->subsetCell);
  const auto* cells = reinterpret_cast<const SubsetCellEntry*>(head + 1);
  const AccessEntry* e = AccessEntries(h);
  const SInt16 k = head->count;
  if (k < 1) return false;
  std::vector<double> wanted(static_cast<size_t>(k));
  for (SInt16 i = 0; i < k; ++i) {
    const SInt16 index = cells[i].accessIndex;
    if (index < 1 || index > h->entryCount) return false;
    const AccessEntry& entry = e[index - 1];
    if (entry.kind != kAccessPlain || entry.spanReader == nullptr || entry.value.type != cells[i].level.type)
      return false;
    wanted[size_t(i)] = NumberOfValue(cells[i].level);
  }
  if (k == 1 && !std::isnan(wanted[0]) && StoredAsDouble(e[cells[0].accessIndex - 1].value.type)) {
    /* One split column of doubles (or of numbers held as doubles), the
       common case: its stored numbers compared as they lie (a missing or infinite one never equals a
       number), each row written and kept when it matches, without a
       branch to mispredict. Rows past the column's end are missing. */
    const AccessEntry& entry = e[cells[0].accessIndex - 1];
    const double w = wanted[0];
    const SInt32 inside = std::clamp(entry.rowCount, 0, h->rowCount);
    const size_t before = found.size();
    found.resize(before + size_t(inside));
    SInt32* out = found.data() + before;
    SInt32 matched = 0;
    for (SInt32 done = 0; done < inside;) {
      ColumnRowSpan s{};
      if (entry.spanReader(entry.context, 1 + done, inside - done, &s) != noErr || s.dataType != entry.value.type ||
          s.width != 8 || s.count < 1 || s.values == nullptr) {
        found.resize(before);
        return false;
      }
      const SInt32 got = std::min(s.count, inside - done);
      for (SInt32 r = 0; r < got; ++r) {
        out[matched] = 1 + done + r;
        matched += SInt32(StoredElement<double>(s.values + size_t(r) * 8) == w);
      }
      done += got;
    }
    found.resize(before + size_t(matched));
    return true;
  }
  constexpr SInt32 kChunk = 4096;
  std::vector<double> x(size_t(kChunk) * size_t(k));
  for (SInt32 from = 1; from <= h->rowCount; from += kChunk) {
    const SInt32 length = std::min(kChunk, h->rowCount - from + 1);
    for (SInt16 i = 0; i < k; ++i) {
      const AccessEntry& entry = e[cells[i].accessIndex - 1];
      double* column = &x[size_t(i) * size_t(kChunk)];
      const SInt32 inside = std::clamp(entry.rowCount - from + 1, 0, length);
      for (SInt32 done = 0; done < inside;) {
        ColumnRowSpan s{};
        if (entry.spanReader(entry.context, from + done, inside - done, &s) != noErr || !ReadsDirectly(s) ||
            s.count < 1 || s.values == nullptr || s.dataType != entry.value.type)
          return false;
        const SInt32 got = std::min(s.count, inside - done);
        DecodeNumbers(s.dataType, s.values, got, column + done);
        done += got;
      }
      std::fill(column + inside, column + length, NAN);
    }
    const size_t before = found.size();
    found.resize(before + size_t(length));
    SInt32* out = found.data() + before;
    SInt32 matched = 0;
    if (k == 1 && !std::isnan(wanted[0])) {
      /* One split number, the common case: a plain comparison, each row
         written and kept when it matches, without a branch to mispredict. */
      const double w = wanted[0];
      for (SInt32 r = 0; r < length; ++r) {
        out[matched] = from + r;
        matched += SInt32(x[size_t(r)] == w);
      }
    } else {
      for (SInt32 r = 0; r < length; ++r) {
        bool all = true;
        for (SInt16 i = 0; i < k && all; ++i) {
          const double v = x[size_t(i) * size_t(kChunk) + size_t(r)];
          all = v == wanted[size_t(i)] || (std::isnan(v) && std::isnan(wanted[size_t(i)]));
        }
        if (all) out[matched++] = from + r;
      }
    }
    found.resize(before + size_t(matched));
  }
  return true;
}

/* The rows found for the cell as it was are no longer its rows; their
   block is kept for the next cell's. */
static void ForgetCellRows(AccessHeader* h) {
  h->cellRowCount = -1;
  h->cellRowNext = 0;
  h->cellRowsUnusable = 0;
}

/* The first row from `from` on in the subset cell, past the last row when
   none is; 0 when the cell's rows cannot be found from storage, or the
   rows are stacked. The cell's rows are found once for the cell as set:
   the data stay as they are while a pass reads them. */
SInt32 NextMatchingRow(AccessHeader* h, SInt32 from) {
  if (h->byLevel != 0 || h->observation != h->row || h->observationCount != h->rowCount || h->cellRowsUnusable)
    return 0;
  if (h->cellRows == nullptr || h->cellRowCount < 0) {
    /* Found in one pass into a list kept for the next cell, then copied
       into the block sized once. */
    thread_local std::vector<SInt32> kept;
    std::vector<SInt32>& found = kept;
    bool ok = false;
    try {
      found.clear();
      ok = FindCellRows(h, found);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    const SInt32 count = ok ? SInt32(found.size()) : 0;
    const Size bytes = Size(std::max<SInt32>(count, 1)) * Size(sizeof(SInt32));
    if (ok && h->cellRows == nullptr) {
      h->cellRows = NewHandle(bytes);
    } else if (ok && GetHandleSize(h->cellRows) != bytes) {
      SetHandleSize(h->cellRows, bytes);
      if (MemError() != noErr || GetHandleSize(h->cellRows) != bytes) ok = false;
    }
    if (!ok || h->cellRows == nullptr) {
      h->cellRowsUnusable = 1;
      return 0;
    }
    if (count > 0) std::memcpy(*h->cellRows, found.data(), size_t(count) * sizeof(SInt32));
    if (found.capacity() > (size_t(1) << 22)) std::vector<SInt32>().swap(found);
    h->cellRowCount = count;
    h->cellRowNext = 0;
  }
  const auto* rows = reinterpret_cast<const SInt32*>(*h->cellRows);
  const SInt32 count = h->cellRowCount;
  SInt32 i = std::clamp(h->cellRowNext, 0, count);
  /* A pass steps forward: the next row is usually the one after the last
     found; otherwise the rows are searched, from the start when an
     earlier row is asked for. */
  if (i > 0 && rows[i - 1] >= from) i = 0;
  if (i >= count || rows[i] < from) i = SInt32(std::lower_bound(rows + i, rows + count, from) - rows);
  h->cellRowNext = i + 1;
  return i < count ? rows[i] : h->rowCount + 1;
}

static Boolean SeekSubset(AccessHeader* h) {
  while (!RowMatchesSubset(h)) {
    /* Rows that cannot match are passed over as stepping would pass them,
       and the cursor loads only the row it stops on. */
    const SInt32 next = h->row < h->rowCount ? NextMatchingRow(h, h->row + 1) : 0;
    if (next > 0) {
      const SInt32 stop = std::min(next, h->observationCount);
      h->row = h->observation = stop;
      if (!LoadAll(h, kFalse)) return kFalse;
      if (next > h->observationCount) return kFalse;
      continue;
    }
    Boolean levelOnly;
    if (!Step(h, &levelOnly)) return kFalse;
    if (!LoadAll(h, levelOnly)) return kFalse;
  }
  return kTrue;
}

/* NextRow for the common case of a block, in one go: rows that stay in
   their level (no stacked levels, no subset to seek) of plain columns
   whose storage holds the next row. The row's first n values go straight
   to `out`, and every entry's current value is the row's as LoadAll would
   leave it; false, with nothing moved, when any of that does not hold. */
bool NextRowFromStorage(AccessHeader* h, const RowsSpan* spans, SInt16 n, Finger* out) {
  if (h->byLevel != 0 || h->subsetCell != nullptr || h->observation + 1 > h->observationCount ||
      h->row + 1 > h->rowCount)
    return false;
  const SInt32 index = h->row + 1;
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    const RowsSpan& span = spans[i];
    if (e[i].kind != kAccessPlain || index > e[i].rowCount || !span.usable || index < span.first ||
        index - span.first >= span.held.count)
      return false;
  }
  ++h->observation;
  h->row = index;
  /* The first n entries' current values are given back by the caller
     (AccessReadRows) from `out` once it stops reading so. */
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (i >= n) ReleaseEntryValue(&e[i].value);
    StoredValue(spans[i], index, i < n ? &out[i] : &e[i].value);
  }
  return true;
}

Boolean FirstRow(AccessHeader* h, RowsSpan* spans) {
  if (h->observationCount < 1) return kFalse;
  h->row = h->observation = 1;
  h->level = 1;
  if (!LoadAll(h, kFalse, spans)) return kFalse;
  return SeekSubset(h);
}

Boolean NextRow(AccessHeader* h, RowsSpan* spans) {
  /* Within a subset cell the next row of the cell is found from the split
     columns' storage, and only that row is loaded. */
  if (h->subsetCell != nullptr && h->row < h->rowCount) {
    const SInt32 next = NextMatchingRow(h, h->row + 1);
    if (next > 0) {
      h->row = h->observation = std::min(next, h->observationCount);
      if (!LoadAll(h, kFalse, spans) || next > h->observationCount) return kFalse;
      return SeekSubset(h);
    }
  }
  Boolean levelOnly;
  if (!Step(h, &levelOnly) || !LoadAll(h, levelOnly, spans)) return kFalse;
  return SeekSubset(h);
}

static void DisposeSubsetCell(Handle* cell) {
  if (*cell == nullptr) return;
  auto* head = reinterpret_cast<SubsetCellHead*>(**cell);
  auto* cells = reinterpret_cast<SubsetCellEntry*>(head + 1);
  for (SInt16 i = 0; i < head->count; ++i) DisposeFinger(&cells[i].level);
  DisposeHandle(*cell);
  *cell = nullptr;
}

/* The exclusion test of the current row (IsCurrentRowExcluded). */
bool RowExcluded(AccessHeader* h) {
  if (h->exclusionState == kNoExclusion) return false;
  if (h->inclusion != 0) return IsRowExcludedByInclusion(h->inclusion, h->bitmap, h->row);
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (e[i].inclusion != 0 && IsRowExcludedByInclusion(e[i].inclusion, e[i].bitmap, h->row)) return true;
  }
  return false;
}

/* IsAnyOfRowMissing of the current row. */
bool RowMissing(AccessHeader* h) {
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (IsMissing(&e[i].value)) return true;
  }
  return false;
}

static void PrepAll(AccessHeader* h, Boolean prep) {
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (e[i].variable == 0) continue;
    if (prep) {
      PrepVariableForAccess(e[i].variable);
    } else {
      UnprepVariableForAccess(e[i].variable);
    }
  }
}

}  // namespace nbaccess

using namespace nbaccess;

AccessHeader* AccessHead(AccessMethod am) {
  auto* h = reinterpret_cast<AccessHeader*>(HandleSpan(am, sizeof(AccessHeader)).At(0));
  return h != nullptr && h->tag == kAccessTag ? h : nullptr;
}

AccessEntry* AccessEntryAt(AccessMethod am, SInt16 index) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || index < 1 || index > h->entryCount) return nullptr;
  return &AccessEntries(h)[index - 1];
}

extern "C" {

OSErr CreateAccessMethod(VarUsage usage, UInt8 byLevel, UInt8 allowStop, AccessMethod* out) {
  *out = nullptr;
  SInt16 count = UsageCount(usage);
  if (usage == nullptr || count < 1) return kAccessNoUsage;
  AccessMethod am = NewHandleClear(Size(sizeof(AccessHeader) + count * sizeof(AccessEntry)));
  if (am == nullptr) return kAccessNoMemory;
  {
    auto* h = reinterpret_cast<AccessHeader*>(*am);
    h->tag = kAccessTag;
    h->byLevel = byLevel;
    h->prepCount = 1;
    h->cellsPerRow = 1;
    h->level = 1;
    h->entryCount = 0; /* grows as entries are prepared, so a failure unprepares only those */
  }
  OSErr status = noErr;
  Boolean differ = kFalse, excluded = kFalse;
  ObjectID firstStacked = 0;
  Boolean firstIsClump = kFalse;
  SInt32 stackedRows = 0, plainRows = 0;
  Boolean anyPlain = kFalse;
  for (SInt16 i = 1; i <= count && status == noErr; ++i) {
    VarUsageEntry u;
    GetUsageEntry(usage, i, &u);
    AccessHeader* h = reinterpret_cast<AccessHeader*>(*am);
    if (i == 1 || reinterpret_cast<AccessGroup*>(*h->groups)[h->groupCount - 1].role != u.role) {
      Handle groups = h->groups;
      Size want = Size((h->groupCount + 1) * sizeof(AccessGroup));
      if (groups == nullptr) {
        groups = NewHandleClear(want);
      } else {
        SetHandleSize(groups, want);
        if (MemError() != noErr) groups = nullptr;
      }
      if (groups == nullptr) {
        status = kAccessNoMemory;
        break;
      }
      h = reinterpret_cast<AccessHeader*>(*am);
      h->groups = groups;
      reinterpret_cast<AccessGroup*>(*groups)[h->groupCount++] = AccessGroup{u.role, 1, i};
    } else {
      ++reinterpret_cast<AccessGroup*>(*h->groups)[h->groupCount - 1].count;
    }
    if (!PrepVariableForAccess(u.variable)) {
      status = kAccessCannotPrep;
      break;
    }
    AccessEntry e{};
    e.variable = u.variable;
    e.inclusion = GetInclusionVariable(u.variable);
    Boolean hasExcluded = e.inclusion != 0 && ExcludesRows(u.variable);
    h = reinterpret_cast<AccessHeader*>(*am);
    if (i == 1) {
      h->inclusion = e.inclusion;
      h->bitmap = BitmapOf(e.inclusion);
      e.bitmap = h->bitmap;
      excluded = hasExcluded;
    } else if (e.inclusion == h->inclusion) {
      e.bitmap = h->bitmap;
    } else {
      e.bitmap = BitmapOf(e.inclusion);
      differ = kTrue;
      if (!excluded) excluded = hasExcluded;
    }
    ClearFinger(&e.value);
    FingerMimic(&e.value, u.variable);
    FastAccessMessage fast{};
    fast.header.target = u.variable;
    fast.header.code = kColFastAccess;
    if (OMSendMessage(&fast.header) == kOMDone) {
      e.rowCount = fast.rowCount;
      e.getter = fast.reader;
      e.spanReader = fast.spanReader;
      e.context = fast.context;
    } else {
      e.rowCount = GetVariableRowCount(u.variable);
    }
    if (ItsACompact(u.variable)) {
      e.kind = kAccessCompact;
      e.appearance = kAppearanceContinuous;
    } else if (ItsAClump(u.variable)) {
      e.kind = kAccessClump;
      e.appearance = kAppearanceNominal;
    } else {
      e.kind = kAccessPlain;
      e.appearance = GetVarAppearance(&u);
      if (e.appearance == kAppearanceNominal && !IsNominal(u.variable, kIncludedRows)) status = kAccessNoLevels;
      if (anyPlain && e.rowCount != plainRows) h->rowCountsDiffer = 1;
      if (!anyPlain || e.rowCount > plainRows) plainRows = e.rowCount;
      anyPlain = kTrue;
    }
    if (e.kind != kAccessPlain) {
      if (firstStacked == 0) {
        firstStacked = u.variable;
        firstIsClump = e.kind == kAccessClump;
        stackedRows = e.rowCount;
      } else if (e.rowCount != stackedRows && status == noErr) {
        status = kAccessRowCountsDisagree;
      }
    }
    h = reinterpret_cast<AccessHeader*>(*am);
    AccessEntries(h)[i - 1] = e;
    h->entryCount = i;
    if (status == noErr && allowStop && StopComputation()) status = kAccessStopped;
  }
  AccessHeader* h = reinterpret_cast<AccessHeader*>(*am);
  if (status == noErr) {
    if (differ) {
      h->inclusion = 0;
      h->bitmap = nullptr;
      h->exclusionState = excluded ? kMixedExclusion : kNoExclusion;
    } else {
      h->exclusionState = excluded ? kCommonExclusion : kNoExclusion;
    }
    if (stackedRows < 1) {
      h->rowCount = h->observationCount = plainRows;
    } else if (h->rowCountsDiffer) {
      status = kAccessRowCountsDisagree;
    } else {
      ObjectID compact = firstIsClump ? GetClumpsCompact(firstStacked) : firstStacked;
      SInt32 cells = GetCompactMemberCount(compact);
      if (cells < 1) cells = 1;
      if (cells > 32767) cells = 32767;
      h = reinterpret_cast<AccessHeader*>(*am);
      h->cellsPerRow = SInt16(cells);
      h->observationCount = stackedRows;
      if (anyPlain && plainRows == stackedRows) {
        h->rowCount = stackedRows;
      } else {
        h->rowCount = stackedRows / cells;
        if (anyPlain && h->rowCount != plainRows) status = kAccessRowCountsDisagree;
      }
    }
  }
  if (status != noErr) {
    TrashAccessMethod(&am);
    return status;
  }
  *out = am;
  return noErr;
}

void TrashAccessMethod(AccessMethod* am) {
  if (am == nullptr || *am == nullptr) return;
  auto* h = reinterpret_cast<AccessHeader*>(**am);
  if (GetHandleSize(*am) >= Size(sizeof(AccessHeader)) && h->tag == kAccessTag) {
    DisposeSubsetCell(&h->subsetCell);
    if (h->cellRows != nullptr) DisposeHandle(h->cellRows);
    h->cellRows = nullptr;
    if (h->groups != nullptr) DisposeHandle(h->groups);
    h->groups = nullptr;
    if (h->prepCount > 0) PrepAll(reinterpret_cast<AccessHeader*>(**am), kFalse);
    h = reinterpret_cast<AccessHeader*>(**am);
    AccessEntry* e = AccessEntries(h);
    for (SInt16 i = 0; i < h->entryCount; ++i) DisposeFinger(&e[i].value);
  }
  DisposeHandle(*am);
  *am = nullptr;
}

void PrepAccessMethod(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr) return;
  if (h->prepCount++ == 0) PrepAll(h, kTrue);
}

void UnPrepAccessMethod(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || h->prepCount == 0) return;
  if (--h->prepCount == 0) PrepAll(h, kFalse);
}

UInt32 ReturnAMExclusionState(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->exclusionState : UInt32(kNoExclusion);
}
SInt32 ReturnAccessRowCount(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->rowCount : 0;
}
SInt16 ReturnAccessCellCount(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->cellsPerRow : 0;
}
Boolean AccessRowCountsDiffer(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return Boolean(h != nullptr && h->rowCountsDiffer != 0);
}
SInt32 ReturnAccessCurrentRow(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->row : 0;
}
SInt32 ReturnAccessCurrentObservation(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->observation : 0;
}
SInt16 ReturnAccessCurrentLevel(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h ? h->level : 0;
}

SInt32 ReturnAccessObsCount(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr) return 0;
  if (h->subsetCell == nullptr) return h->observationCount;
  const auto* head = reinterpret_cast<const SubsetCellHead*>(*h->subsetCell);
  SInt32 n = head->observations;
  if (head->count == 1 && h->cellsPerRow > 1) {
    const auto* cell = reinterpret_cast<const SubsetCellEntry*>(head + 1);
    AccessEntry* e = AccessEntryAt(am, cell->accessIndex);
    if (e == nullptr || e->kind != kAccessClump) n *= h->cellsPerRow;
  }
  return n;
}

SInt16 ReturnAccessUsageCount(AccessMethod am, SInt16 role) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || h->groups == nullptr) return 0;
  const auto* g = reinterpret_cast<const AccessGroup*>(*h->groups);
  for (SInt16 i = 0; i < h->groupCount; ++i) {
    if (g[i].role == role) return g[i].count;
  }
  return 0;
}

SInt16 ReturnVarAccessIndex(AccessMethod am, SInt16 role, SInt16 n) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || h->groups == nullptr) return 0;
  const auto* g = reinterpret_cast<const AccessGroup*>(*h->groups);
  for (SInt16 i = 0; i < h->groupCount; ++i) {
    if (g[i].role == role) return n >= 1 && n <= g[i].count ? SInt16(g[i].first + n - 1) : 0;
  }
  return 0;
}

SInt16 FindAccessVarIndex(AccessMethod am, ObjectID variable) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr) return 0;
  AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (e[i].variable == variable) return SInt16(i + 1);
  }
  return 0;
}

ObjectID ReturnAccessVarID(AccessMethod am, SInt16 index) {
  AccessEntry* e = AccessEntryAt(am, index);
  return e ? e->variable : 0;
}

UInt32 GetVarAppearanceFromAccess(AccessMethod am, SInt16 index) {
  AccessEntry* e = AccessEntryAt(am, index);
  return e ? e->appearance : kAppearanceNone;
}

void GetAccessVarName(AccessMethod am, SInt16 index, StringPtr name) {
  name[0] = 0;
  AccessEntry* e = AccessEntryAt(am, index);
  if (e != nullptr) GetVariableName(e->variable, name);
}

SInt16 ReturnNumLevels(AccessMethod am, SInt16 index, UInt8 includedOnly) {
  AccessEntry* e = AccessEntryAt(am, index);
  return e ? GetVariableNumLevels(e->variable, includedOnly) : 0;
}

void GetAccessLevelName(AccessMethod am, SInt16 index, SInt16 level, UInt8 includedOnly, StringPtr name) {
  name[0] = 0;
  AccessEntry* e = AccessEntryAt(am, index);
  if (e == nullptr) return;
  ObjectID variable = e->variable;
  if (e->kind != kAccessClump) {
    ReturnLevelName(variable, includedOnly ? kIncludedRows : kAllRows, level, name);
    return;
  }
  if (level < 1) {
    name[0] = 1;
    name[1] = '?';
    return;
  }
  ObjectID category = GetVariableCategory(variable);
  if (category == 0 || level > GetVariableRowCount(category)) {
    MakeDefaultLevelName(level, name);
    return;
  }
  GetValueAsText(category, level, name);
}

Boolean AccessFirstRow(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h != nullptr && FirstRow(h);
}

Boolean AccessNextRow(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h != nullptr && NextRow(h);
}

Boolean IsRowExcludedByInclusion(ObjectID inclusion, Handle bitmap, SInt32 row) {
  if (row < 1) return kFalse;
  if (bitmap != nullptr) return ExcludedInBitmap(HandleSpan(bitmap, 1), row);
  if (inclusion == 0) return kFalse;
  Finger f;
  ClearFinger(&f);
  f.type = kShortType;
  if (GetValue(&f, inclusion, UInt32(row), 0, nullptr) != noErr) return kFalse;
  Finger word;
  ClearFinger(&word);
  word.type = kShortType;
  TransValue(&f, &word);
  SInt16 x;
  std::memcpy(&x, word.value, sizeof x);
  DisposeFinger(&f);
  return !IsMissing(&word) && x == 0;
}

Boolean IsCurrentRowExcluded(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h != nullptr && RowExcluded(h);
}

Boolean IsAnyOfRowMissing(AccessMethod am) {
  AccessHeader* h = AccessHead(am);
  return h != nullptr && RowMissing(h);
}

Boolean IsAnyOfUsageMissing(AccessMethod am, SInt16 role) {
  SInt16 n = ReturnAccessUsageCount(am, role);
  for (SInt16 k = 1; k <= n; ++k) {
    AccessEntry* e = AccessEntryAt(am, ReturnVarAccessIndex(am, role, k));
    if (e != nullptr && IsMissing(&e->value)) return kTrue;
  }
  return kFalse;
}

Boolean ReturnAccessedValue(AccessMethod am, SInt16 index, Finger* out) {
  AccessEntry* e = AccessEntryAt(am, index);
  if (e == nullptr) {
    ReturnMissing(out);
    return kFalse;
  }
  TransValue(&e->value, out);
  return !IsMissing(out);
}

Boolean GetContinuousValue(AccessMethod am, SInt16 index, double* out) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  Boolean ok = ReturnAccessedValue(am, index, &f);
  if (ok) {
    std::memcpy(out, f.value, sizeof *out);
  } else {
    *out = NAN;
  }
  return ok;
}

double ReturnContinuousValue(AccessMethod am, SInt16 index) {
  double x;
  GetContinuousValue(am, index, &x);
  return x;
}

SInt16 ReturnNominalLevel(AccessMethod am, SInt16 index) {
  AccessEntry* e = AccessEntryAt(am, index);
  if (e == nullptr || e->kind == kAccessCompact) return 0;
  if (e->kind == kAccessClump) return e->value.value[kLevelByte];
  return OrdValue(e->variable, &e->value, kIncludedRows);
}

Boolean GetNominalLevel(AccessMethod am, SInt16 index, SInt16* level) {
  AccessEntry* e = AccessEntryAt(am, index);
  *level = 0;
  if (e == nullptr || IsMissing(&e->value)) return kFalse;
  *level = ReturnNominalLevel(am, index);
  return *level > 0;
}

void ReturnNominalValue(AccessMethod am, SInt16 index, SInt16 level, Finger* out) {
  AccessEntry* e = AccessEntryAt(am, index);
  if (e == nullptr || e->kind == kAccessCompact) {
    ClearFinger(out);
    return;
  }
  if (e->kind == kAccessClump) {
    CopyFinger(&e->value, out);
    out->value[kLevelByte] = UInt8(level);
    return;
  }
  UnOrdValue(e->variable, level, kIncludedRows, out);
}

Boolean GetNominalValue(AccessMethod am, SInt16 index, SInt16 level, Finger* out) {
  AccessEntry* e = AccessEntryAt(am, index);
  if (e == nullptr || IsMissing(&e->value)) {
    ReturnMissing(out);
    return kFalse;
  }
  if (level < 1) {
    /* The missing value of the entry's type: its header, not a copy of
       its text, which nothing would then free. */
    *out = e->value;
    ReturnMissing(out);
    return kFalse;
  }
  ReturnNominalValue(am, index, level, out);
  return !IsMissing(out);
}

void CopyAccessedValues(AccessMethod am, SInt16 n, Finger* out) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || n < 1 || n > h->entryCount) return;
  for (SInt16 i = 0; i < n; ++i) CopyFinger(&AccessEntries(h)[i].value, &out[i]);
}

}  // extern "C"

OSErr MakeAccessSubsetCell(AccessMethod am, SubsetInfoHandle info) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr) return paramErr;
  DisposeSubsetCell(&h->subsetCell);
  ForgetCellRows(h);
  if (info == nullptr) return noErr;
  const auto* si = reinterpret_cast<const SubsetInfo*>(*info);
  SInt16 n = si->variableCount;
  Handle cell = NewHandleClear(Size(sizeof(SubsetCellHead) + n * sizeof(SubsetCellEntry)));
  if (cell == nullptr) return kAccessNoMemory;
  auto* head = reinterpret_cast<SubsetCellHead*>(*cell);
  head->count = n;
  auto* cells = reinterpret_cast<SubsetCellEntry*>(head + 1);
  const auto* entries = reinterpret_cast<const SubsetEntry*>(*si->entries);
  for (SInt16 i = 0; i < n; ++i) {
    cells[i].accessIndex = entries[i].accessIndex;
    ClearFinger(&cells[i].level);
    FingerMimic(&cells[i].level, entries[i].variable);
    if (StopComputation()) {
      DisposeSubsetCell(&cell);
      return kAccessStopped;
    }
  }
  h = AccessHead(am);
  h->subsetCell = cell;
  return noErr;
}

extern "C" {

void SetCurrentSubset(ObjectID result, AccessMethod am, SubsetInfoHandle info) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || h->subsetCell == nullptr) return;
  Handle desc = nbhooks::AnalysisResultCell(result);
  if (desc == nullptr || GetHandleSize(desc) < Size(sizeof(CellDescHead))) return;
  const auto* head = reinterpret_cast<const CellDescHead*>(*desc);
  const SInt16 n = head->count;
  if (n < 0 || GetHandleSize(desc) < Size(sizeof(CellDescHead) + n * sizeof(CellDescEntry))) return;
  SInt32 observations = h->observationCount;
  const auto* s = info != nullptr ? reinterpret_cast<const SubsetInfo*>(*info) : nullptr;
  if (s != nullptr && s->rowsPerCell != nullptr && head->nonEmpty >= 1 &&
      SInt32(head->nonEmpty) <= SInt32(GetHandleSize(s->rowsPerCell) / 4)) {
    observations = reinterpret_cast<const SInt32*>(*s->rowsPerCell)[head->nonEmpty - 1];
  }
  ForgetCellRows(h);
  auto* cell = reinterpret_cast<SubsetCellHead*>(*h->subsetCell);
  cell->observations = observations;
  auto* cells = reinterpret_cast<SubsetCellEntry*>(cell + 1);
  const auto* entries = reinterpret_cast<const CellDescEntry*>(head + 1);
  for (SInt16 i = 0; i < cell->count && i < n; ++i) {
    DisposeFinger(&cells[i].level);
    CopyFinger(&entries[i].value, &cells[i].level);
  }
}

OSErr SetAccessSubsetValues(AccessMethod am, SInt32 observations, SInt16 count, const Finger* levels) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || h->subsetCell == nullptr) return paramErr;
  auto* head = reinterpret_cast<SubsetCellHead*>(*h->subsetCell);
  if (count != head->count || levels == nullptr) return paramErr;
  ForgetCellRows(h);
  head->observations = observations;
  auto* cells = reinterpret_cast<SubsetCellEntry*>(head + 1);
  for (SInt16 i = 0; i < count; ++i) {
    DisposeFinger(&cells[i].level);
    CopyFinger(&levels[i], &cells[i].level);
  }
  return noErr;
}

}  // extern "C"
