/*
** The access method: one handle holding the cursor and one entry per used
** variable, so a pass reads through the columns' direct readers and the
** inclusion bitmaps without sending a message per value.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "busy_signals.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "data/data_access_internal.h"
#include "layer_hooks.h"
#include "om_classes.h"
#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"

namespace {

Boolean ExcludesRows(ObjectID variable) {
  ObjectID source = ItsAClump(variable) ? GetClumpsCompact(variable) : variable;
  Handle h = GetVariablesUnivariates(source);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return kFalse;
  UnivariateStats s;
  std::memcpy(&s, *h, sizeof s);
  return s.included.count + s.included.missingCount < s.all.count + s.all.missingCount;
}

/* Only an inclusion variable keeps its rows as a bitmap; any other
   variable serving as one is read by value. */
Handle BitmapOf(ObjectID inclusion) {
  if (inclusion == 0 || !OMIsMemberOf(inclusion, kTInclusionVariableClass)) return nullptr;
  VariableDataMessage m{};
  m.header.target = inclusion;
  m.header.code = kVarGetData;
  return OMSendMessage(&m.header) == kOMDone ? m.data : nullptr;
}

/* An entry's column storage while a block of rows is read (AccessReadRows):
   the rows first .. first + held.count - 1 and the value header a read
   through the getter gave. */
struct RowsSpan {
  SInt32 wanted = 0;   /* rows the block may still read */
  bool asked = false;
  bool usable = false;
  SInt32 first = 0;
  ColumnRowSpan held{};
  Finger header{};
};

/* Whether a column's elements are its values' bytes as they stand (what
   the getter copies for a number); enum levels, texts and lists are not. */
bool CopiedAsStored(const ColumnRowSpan& s, const Finger& read) {
  return s.dataType == read.type && s.dataType != kEnumType && s.dataType != kTextType &&
         s.dataType != kClusterType && s.width > 0 && s.width <= kMaxValueWidth && s.values != nullptr;
}

/* The value the getter gives for `index`, from storage that holds it. */
void StoredValue(const RowsSpan& span, SInt32 index, Finger* f) {
  *f = span.header;
  std::memset(f->value, 0, sizeof f->value);
  const UInt8* at = span.held.values + size_t(index - span.first) * size_t(span.held.width);
  if (span.held.width == 8) std::memcpy(f->value, at, 8);   /* doubles: a fixed-size copy */
  else std::memcpy(f->value, at, size_t(span.held.width));
}

Boolean LoadEntry(const AccessHeader* h, AccessEntry* e, RowsSpan* span) {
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

Boolean LoadAll(AccessHeader* h, Boolean stackedOnly, RowsSpan* spans = nullptr) {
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

Boolean RowMatchesSubset(AccessHeader* h) {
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

Boolean SeekSubset(AccessHeader* h) {
  while (!RowMatchesSubset(h)) {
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
  for (SInt16 i = 0; i < h->entryCount; ++i) StoredValue(spans[i], index, i < n ? &out[i] : &e[i].value);
  return true;
}

Boolean FirstRow(AccessHeader* h, RowsSpan* spans = nullptr) {
  if (h->observationCount < 1) return kFalse;
  h->row = h->observation = 1;
  h->level = 1;
  if (!LoadAll(h, kFalse, spans)) return kFalse;
  return SeekSubset(h);
}

Boolean NextRow(AccessHeader* h, RowsSpan* spans = nullptr) {
  Boolean levelOnly;
  if (!Step(h, &levelOnly) || !LoadAll(h, levelOnly, spans)) return kFalse;
  return SeekSubset(h);
}

void DisposeSubsetCell(Handle* cell) {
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

/* GetContinuousValue's answer for a value the cursor holds. */
double ContinuousOf(const Finger& value) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  TransValue(&value, &f);
  if (IsMissing(&f)) return NAN;
  double x;
  std::memcpy(&x, f.value, sizeof x);
  return x;
}

/* A bitmap of included rows as the exclusion test reads it. */
bool ExcludedInBitmap(const HandleSpan& bitmap, SInt32 row) {
  const UInt8* byte = bitmap.At(size_t(row - 1) / 8);
  return byte != nullptr && (*byte & (0x80 >> ((row - 1) % 8))) == 0;
}

/*
** The common case of a block of numbers: rows of plain number columns
** that need no subset seek and no stacked level, excluded (if at all) by
** inclusion bitmaps. Such rows are read column by column straight from
** the columns' storage and bitmaps, each checked once for the block.
*/
bool ReadableDirectly(AccessHeader* h) {
  if (h->byLevel != 0 || h->subsetCell != nullptr) return false;
  const AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (e[i].kind != kAccessPlain || e[i].getter == nullptr || e[i].spanReader == nullptr) return false;
    if (h->exclusionState != kNoExclusion && h->inclusion == 0 && e[i].inclusion != 0 && e[i].bitmap == nullptr)
      return false;
  }
  return h->exclusionState == kNoExclusion || h->inclusion == 0 || h->bitmap != nullptr;
}

/* The number types whose stored elements are read directly, each as
   GetContinuousValue converts it: its missing value (and a floating NaN or
   infinity) is NaN, any other value the number itself. */
bool ReadsDirectly(const ColumnRowSpan& s) {
  switch (s.dataType) {
    case kDoubleType: return s.width == 8;
    case kSingleType:
    case kLongType: return s.width == 4;
    case kShortType: return s.width == 2;
    default: return false;
  }
}

template <class T>
T StoredElement(const UInt8* at) {
  T x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

/* Rows 0 .. rows - 1 of a column's storage as numbers into out. */
void DecodeNumbers(UInt32 type, const UInt8* column, SInt32 rows, double* out) {
  switch (type) {
    case kDoubleType:
      for (SInt32 r = 0; r < rows; ++r) {
        const double x = StoredElement<double>(column + size_t(r) * 8);
        out[r] = std::isfinite(x) ? x : NAN;
      }
      break;
    case kSingleType:
      for (SInt32 r = 0; r < rows; ++r) {
        const float x = StoredElement<float>(column + size_t(r) * 4);
        out[r] = std::isfinite(x) ? double(x) : NAN;
      }
      break;
    case kLongType:
      for (SInt32 r = 0; r < rows; ++r) {
        const SInt32 x = StoredElement<SInt32>(column + size_t(r) * 4);
        out[r] = x == kMissingLong ? NAN : double(x);
      }
      break;
    case kShortType:
      for (SInt32 r = 0; r < rows; ++r) {
        const SInt16 x = StoredElement<SInt16>(column + size_t(r) * 2);
        out[r] = x == kMissingInt ? NAN : double(x);
      }
      break;
    default:
      for (SInt32 r = 0; r < rows; ++r) out[r] = NAN;
      break;
  }
}

/* Up to `count` rows on from the cursor read directly (see above); 0 when
   the next rows cannot be, and the caller then steps the usual way. */
SInt32 ReadDirectly(AccessHeader* h, bool fromFirst, SInt32 count, SInt16 n, const SInt16* indexes, double* values,
                    UInt8* flags) {
  /* Plain rows never wrap into a second level: the observation is the row. */
  if (!fromFirst && (h->observation != h->row || h->level != 1)) return 0;
  const SInt32 start = fromFirst ? 1 : h->row + 1;
  SInt32 want = std::min({count, h->observationCount - start + 1, h->rowCount - start + 1});
  if (want <= 0) return 0;
  AccessEntry* e = AccessEntries(h);
  std::vector<ColumnRowSpan> spans(size_t(h->entryCount));
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    ColumnRowSpan& s = spans[size_t(i)];
    if (e[i].spanReader(e[i].context, start, want, &s) != noErr || !ReadsDirectly(s) ||
        (s.count > 0 && s.values == nullptr))
      return 0;
    /* Rows past the variable's end read missing; a row inside it that the
       storage does not hold is left to the getter. */
    const SInt32 inside = std::clamp(e[i].rowCount - start + 1, 0, want);
    if (s.count < inside) want = s.count;
  }
  if (want <= 0) return 0;
  std::fill(flags, flags + want, UInt8(0));
  if (h->exclusionState != kNoExclusion) {
    std::vector<HandleSpan> bitmaps;
    if (h->inclusion != 0) {
      bitmaps.emplace_back(h->bitmap, 1);
    } else {
      for (SInt16 i = 0; i < h->entryCount; ++i)
        if (e[i].inclusion != 0) bitmaps.emplace_back(e[i].bitmap, 1);
    }
    for (const HandleSpan& bitmap : bitmaps)
      for (SInt32 r = 0; r < want; ++r)
        if (ExcludedInBitmap(bitmap, start + r)) flags[r] |= kAccessRowExcluded;
  }
  /* Each column's numbers once, NaN for missing: the row's flag from all
     of them, the values asked for copied out. */
  std::vector<double> numbers(size_t(want) * size_t(h->entryCount));
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    double* column = numbers.data() + size_t(i) * size_t(want);
    const SInt32 inside = std::clamp(e[i].rowCount - start + 1, 0, want);
    DecodeNumbers(spans[size_t(i)].dataType, spans[size_t(i)].values, inside, column);
    std::fill(column + inside, column + want, NAN);
    for (SInt32 r = 0; r < want; ++r)
      if (std::isnan(column[r])) flags[r] |= kAccessRowMissing;
  }
  for (SInt16 k = 0; k < n; ++k) {
    const double* column = numbers.data() + size_t(indexes[k] - 1) * size_t(want);
    for (SInt32 r = 0; r < want; ++r) values[size_t(r) * size_t(n) + size_t(k)] = column[r];
  }
  /* The cursor as stepping would leave it, each entry holding the last
     row's value as its reader gives it. */
  h->row = h->observation = start + want - 1;
  h->level = 1;
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (h->row > e[i].rowCount) ReturnMissing(&e[i].value);
    else (void)e[i].getter(e[i].context, h->row, &e[i].value);
  }
  return want;
}

void PrepAll(AccessHeader* h, Boolean prep) {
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

}  // namespace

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

/* The record is looked up once for the whole block, locked meanwhile, and
   a column that hands out its rows' storage is read from it: after one
   row read through the getter gives the value's header (the column's
   type, digits, owner and flavour), a later row of the same block held in
   the storage is that header with the row's element, which is all the
   getter makes of a number. */
SInt32 AccessReadRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, Finger* out) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || count < 0 || n < 1 || n > h->entryCount || (count > 0 && out == nullptr)) return -1;
  const SInt8 flags = HGetState(am);
  HLock(am);
  /* Storage is read only while every entry reads through its column's
     getter, which only reads: nothing then resizes a column meanwhile. */
  bool onlyGetters = true;
  for (SInt16 i = 0; i < h->entryCount; ++i) onlyGetters = onlyGetters && AccessEntries(h)[i].getter != nullptr;
  std::vector<RowsSpan> spans(onlyGetters ? size_t(h->entryCount) : 0);
  for (RowsSpan& span : spans) span.wanted = count;
  RowsSpan* spanned = spans.empty() ? nullptr : spans.data();
  SInt32 read = 0;
  /* The row whose first n values stand only in `out`, -1 for none. */
  SInt32 pending = -1;
  auto settle = [&] {
    if (pending < 0) return;
    AccessEntry* e = AccessEntries(h);
    for (SInt16 i = 0; i < n; ++i) e[i].value = out[size_t(pending) * size_t(n) + size_t(i)];
    pending = -1;
  };
  for (; read < count; ++read) {
    Finger* row = &out[size_t(read) * size_t(n)];
    if (read > 0 && spanned != nullptr && NextRowFromStorage(h, spanned, n, row)) {
      pending = read;
      continue;
    }
    settle();
    if (!(first && read == 0 ? FirstRow(h, spanned) : NextRow(h, spanned))) break;
    const AccessEntry* e = AccessEntries(h);
    for (SInt16 i = 0; i < n; ++i) CopyFinger(&e[i].value, &row[i]);
  }
  settle();
  HSetState(am, flags);
  return read;
}

SInt32 AccessReadContinuousRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                                double* values, UInt8* flags) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || count < 0 || n < 0) return -1;
  if (count > 0 && (flags == nullptr || (n > 0 && (indexes == nullptr || values == nullptr)))) return -1;
  for (SInt16 k = 0; k < n; ++k)
    if (indexes[k] < 1 || indexes[k] > h->entryCount) return -1;
  const SInt8 state = HGetState(am);
  HLock(am);
  bool direct = ReadableDirectly(h);
  bool onlyGetters = true;
  for (SInt16 i = 0; i < h->entryCount; ++i) onlyGetters = onlyGetters && AccessEntries(h)[i].getter != nullptr;
  std::vector<RowsSpan> spans(onlyGetters && !direct ? size_t(h->entryCount) : 0);
  for (RowsSpan& span : spans) span.wanted = count;
  RowsSpan* spanned = spans.empty() ? nullptr : spans.data();
  SInt32 read = 0;
  bool started = !first;
  while (read < count) {
    if (direct) {
      const SInt32 got = ReadDirectly(h, !started, count - read, n, indexes, values + size_t(read) * size_t(n),
                                      flags + read);
      if (got > 0) {
        read += got;
        started = true;
        continue;
      }
      /* What follows (the end, or a row only the getter reads) is stepped. */
      direct = false;
    }
    if (!(started ? NextRow(h, spanned) : FirstRow(h, spanned))) break;
    started = true;
    flags[read] = UInt8((RowExcluded(h) ? kAccessRowExcluded : 0) | (RowMissing(h) ? kAccessRowMissing : 0));
    const AccessEntry* e = AccessEntries(h);
    for (SInt16 k = 0; k < n; ++k)
      values[size_t(read) * size_t(n) + size_t(k)] = ContinuousOf(e[indexes[k] - 1].value);
    ++read;
  }
  HSetState(am, state);
  return read;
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
    CopyFinger(&e->value, out);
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
  head->observations = observations;
  auto* cells = reinterpret_cast<SubsetCellEntry*>(head + 1);
  for (SInt16 i = 0; i < count; ++i) {
    DisposeFinger(&cells[i].level);
    CopyFinger(&levels[i], &cells[i].level);
  }
  return noErr;
}

}  // extern "C"
