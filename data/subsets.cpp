/*
** Subsets: the cells formed by the levels of split variables, numbered
** with the last variable fastest, and the maps between cell numbers and
** the numbers of the cells that hold rows.
*/
#include <cstring>

#include "busy_signals.h"
#include "data/data_access_internal.h"
#include "data/data_column_internal.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "message_texts.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "platform/memory/memory.h"

namespace {

// Builds a numbering of the combinations of levels of several variables and converts between
// combined numbers, individual levels, numbers among occupied cells, and names. Creation sets each
// variable's stride and the total number of cells; linking then looks up the access indexes,
// counts rows and stores the requested maps. The lookups read those maps, and with neither map
// stored they return the number they were given. Cell, level and non-empty numbers start at 1, and
// 0 means no such cell or a missing level. Cell descriptions keep values as well as levels, so
// their cell can be worked out again against another numbering.
SubsetInfo* Info(SubsetInfoHandle h) { return h != nullptr ? reinterpret_cast<SubsetInfo*>(*h) : nullptr; }
SubsetEntry* Entries(SubsetInfo* s) { return reinterpret_cast<SubsetEntry*>(*s->entries); }

// Nulling each field after disposal lets a new count start clean, and makes the lookups treat the
// map as absent rather than follow a dead handle.
void DisposeTables(SubsetInfo* s) {
  for (Handle* t : {&s->nonEmptyToCell, &s->cellToNonEmpty, &s->rowsPerCell}) {
    if (*t != nullptr) DisposeHandle(*t);
    *t = nullptr;
  }
}

// Runs once for a row that falls in this cell. The counter is copied in and out with memcpy, so
// the cell's address need not be aligned for a 32-bit integer. Only a step from 0 to 1 lowers
// emptyCells, so further rows in the same cell leave it unchanged.
OSErr CountRow(NDimCalc* calc, void* cell) {
  SInt32 n;
  std::memcpy(&n, cell, sizeof n);
  if (n++ == 0) --calc->array->emptyCells;
  std::memcpy(cell, &n, sizeof n);
  ++calc->array->rowTotal;
  return noErr;
}

// Replaces the tables of an earlier count with those asked for. A single variable takes its counts
// straight from the column; two or more go through an n-dimensional array with one 4-byte counter
// for each cell. Linking must have filled in accessIndex beforehand, because both paths read it.
OSErr CountCells(SubsetInfoHandle info, AccessMethod am, UInt8 wantMap, UInt8 wantInverse, UInt8 wantRows) {
  SubsetInfo* s = Info(info);
  DisposeTables(s);
  if (!wantMap && !wantInverse && !wantRows) return noErr;
  if (s->variableCount == 1) {
    if (s->cellCount < 1) return kAccessOneLevel;
    // With one variable the cell number is the level number, and a level without rows still gets a
    // number. No map is therefore built, even when one is requested, and the lookups return their
    // argument.
    s->nonEmptyCount = s->cellCount;
    if (wantRows) {
      Handle rows = NewHandleClear(Size(s->cellCount) * 4);
      if (rows == nullptr) return kAccessNoMemory;
      SInt16 index = Entries(Info(info))[0].accessIndex;
      for (SInt32 l = 1; l <= Info(info)->cellCount; ++l) {
        reinterpret_cast<SInt32*>(*rows)[l - 1] = ReturnLevelCount(am, index, SInt16(l), 1);
      }
      Info(info)->rowsPerCell = rows;
    }
    if (StopComputation()) return kAccessStopped;
    return noErr;
  }
  SInt16 k = s->variableCount;
  NDimArray array;
  InitNDimArray(&array);
  NDimCalc calc{};
  calc.cellSize = 4;
  calc.dimensionCount = k;
  calc.accessIndexes = NewHandleClear(Size(k) * 2);
  if (calc.accessIndexes == nullptr) return kAccessNoMemory;
  for (SInt16 i = 0; i < k; ++i) reinterpret_cast<SInt16*>(*calc.accessIndexes)[i] = Entries(Info(info))[i].accessIndex;
  calc.addRow = CountRow;
  calc.accessMethod = am;
  calc.array = &array;
  /* The counter keeps the number of still-empty cells; the builder clears
     the record, so the count starts at the first row. */
  struct Start {
    // The test on rowTotal keeps a later call from resetting the count once rows have been added.
    static OSErr Init(NDimCalc* c, void*) {
      if (c->array->emptyCells == 0 && c->array->rowTotal == 0) c->array->emptyCells = c->array->innerCells;
      return noErr;
    }
  };
  calc.initCell = Start::Init;
  OSErr status = BuildNDimArray(&calc);
  DisposeHandle(calc.accessIndexes);
  if (status != noErr) return status;
  s = Info(info);
  // The difference is the number of cells that received at least one row. Zero means no row fell
  // in any cell, which ends the count with kAccessOneLevel.
  SInt32 nonEmpty = array.innerCells - array.emptyCells;
  Handle levels = NewHandleClear(Size(k) * 2);
  if (nonEmpty < 1 || levels == nullptr) {
    if (levels != nullptr) DisposeHandle(levels);
    DiposeNDimArray(&array, nullptr);
    return nonEmpty < 1 ? kAccessOneLevel : kAccessNoMemory;
  }
  s->nonEmptyCount = nonEmpty;
  Boolean full = nonEmpty == s->cellCount;
  // When every cell holds rows both numberings are the same, so the maps would only repeat their
  // own positions. rowsPerCell is still built.
  if (full) wantMap = wantInverse = 0;
  if (wantMap) s->nonEmptyToCell = NewHandleClear(Size(nonEmpty) * 4);
  if (wantInverse) s->cellToNonEmpty = NewHandleClear(Size(s->cellCount) * 4);
  if (wantRows) s->rowsPerCell = NewHandleClear(Size(nonEmpty) * 4);
  // A failed allocation only sets the status here. The loop below is then skipped, and the shared
  // exit releases whichever tables were obtained.
  if ((wantMap && s->nonEmptyToCell == nullptr) || (wantInverse && s->cellToNonEmpty == nullptr) ||
      (wantRows && s->rowsPerCell == nullptr)) {
    status = kAccessNoMemory;
  }
  for (SInt16 i = 0; i < k; ++i) reinterpret_cast<SInt16*>(*levels)[i] = 1;
  SInt32 next = 0;
  // Walks the cells in number order while levels advances in step, so cell and levels must move
  // together. If six cells hold rows only in 1, 3 and 6, nonEmptyToCell becomes 1, 3, 6 and
  // cellToNonEmpty becomes 1, 0, 2, 0, 0, 3. rowsPerCell has one count for each occupied cell,
  // here three, and is indexed by the non-empty number.
  for (SInt32 cell = 1; cell <= s->cellCount && status == noErr; ++cell) {
    SInt32 n;
    std::memcpy(&n, FindCell(&array, levels), 4);
    if (n > 0) {
      ++next;
      if (s->nonEmptyToCell) reinterpret_cast<SInt32*>(*s->nonEmptyToCell)[next - 1] = cell;
      if (s->cellToNonEmpty) reinterpret_cast<SInt32*>(*s->cellToNonEmpty)[cell - 1] = next;
      if (s->rowsPerCell) reinterpret_cast<SInt32*>(*s->rowsPerCell)[next - 1] = n;
    }
    AltGoToNextCell(&array, levels);
    if (StopComputation()) status = kAccessStopped;
  }
  // A stop in mid-loop leaves tables filled only in part, so none of them is kept.
  if (status != noErr) DisposeTables(s);
  DisposeHandle(levels);
  DiposeNDimArray(&array, nullptr);
  return status;
}

}  // namespace

extern "C" {

// Asks the column for its level map and reads the row count stored two bytes into the level's
// entry. The result is 0 for an unknown variable, a negative level, a level beyond levelCount, or
// a map too short to contain the entry.
SInt32 ReturnLevelCount(AccessMethod am, SInt16 index, SInt16 level, UInt8 includedOnly) {
  AccessEntry* e = AccessEntryAt(am, index);
  /* Level 0 counts the rows whose value is missing: the map's head entry. */
  if (e == nullptr || level < 0) return 0;
  LevelMapMessage m{};
  m.header.target = e->variable;
  m.header.code = kColGetLevelMap;
  m.included = includedOnly;
  if (OMSendMessage(&m.header) != kOMDone || m.map == nullptr || level > m.levelCount) return 0;
  UInt32 type = GetVariableDataType(e->variable);
  if (type != kEnumType) {
    // The head entry comes before level 1, so reading level 3 needs room for four entries.
    if (Size(level + 1) * nbdata::MapEntrySize(type) > GetHandleSize(m.map)) return 0;
    return SInt32(nble::GetU32(reinterpret_cast<const UInt8*>(FindEntryAddress(m.map, level, type)) + 2));
  }
  // An enum map is indexed by the value's level byte, not by its position among the levels in use.
  // UnOrdValue turns the position into that value first; level 0 needs no conversion, because the
  // head entry is at index 0.
  SInt32 entry = level;
  if (level > 0) {
    Finger f;
    ClearFinger(&f);
    UnOrdValue(e->variable, level, includedOnly ? kIncludedRows : kAllRows, &f);
    entry = f.value[kLevelByte];
  }
  if (Size(entry + 1) * kLevelMapHeadSize > GetHandleSize(m.map)) return 0;
  return SInt32(nble::GetU32(reinterpret_cast<const UInt8*>(*m.map) + Size(entry) * kLevelMapHeadSize + 2));
}

// The variables handle holds at least count object IDs and stays the caller's to dispose. On
// success the caller owns the result; on failure the result is null and status gives the reason.
SubsetInfoHandle CreateSubsetInfo(SInt16 count, Handle variables, OSErr* status) {
  *status = paramErr;
  if (count < 1 || variables == nullptr || GetHandleSize(variables) < Size(count) * Size(sizeof(ObjectID)))
    return nullptr;
  SubsetInfoHandle h = NewHandleClear(sizeof(SubsetInfo));
  Handle entries = NewHandleClear(Size(count) * Size(sizeof(SubsetEntry)));
  *status = kAccessNoMemory;
  if (h == nullptr || entries == nullptr) {
    if (h != nullptr) DisposeHandle(h);
    if (entries != nullptr) DisposeHandle(entries);
    return nullptr;
  }
  Info(h)->entries = entries;
  Info(h)->variableCount = count;
  // Kept in 64 bits so that an oversized product is noticed before it is narrowed. The running
  // value is at most 0x7FFFFFFF before it is multiplied by a 16-bit level count, so the product
  // itself cannot overflow.
  SInt64 stride = 1;
  *status = noErr;
  // Runs from last to first, because a stride is the product of the level counts after it. Levels
  // 2, 3 and 4 give strides 12, 4 and 1, and 24 cells.
  for (SInt16 i = SInt16(count - 1); i >= 0 && *status == noErr; --i) {
    ObjectID v = reinterpret_cast<const ObjectID*>(*variables)[i];
    SInt16 levels = GetVariableNumLevels(v, 1);
    SubsetEntry& e = Entries(Info(h))[i];
    e.variable = v;
    e.levelCount = levels;
    e.stride = SInt32(stride);
    stride *= levels;
    if (levels < 1) *status = kAccessOneLevel;
    else if (stride > 0x7FFFFFFF) *status = kAccessNoMemory;
    else if (StopComputation()) *status = kAccessStopped;
  }
  if (*status != noErr) {
    DisposeSubsetInfo(&h);
    return nullptr;
  }
  Info(h)->cellCount = SInt32(stride);
  // Until rows are counted, every cell is taken as non-empty.
  Info(h)->nonEmptyCount = SInt32(stride);
  Info(h)->renumber = 1;
  return h;
}

// A role without variables gives null with status noErr, so callers must check status to tell no
// subsets from a failure.
SubsetInfoHandle CreateSubsetInfoFromAccessUsage(AccessMethod am, SInt16 role, OSErr* status) {
  *status = noErr;
  SInt16 n = ReturnAccessUsageCount(am, role);
  if (n < 1) return nullptr;
  Handle ids = NewHandleClear(Size(n) * Size(sizeof(ObjectID)));
  if (ids == nullptr) {
    *status = kAccessNoMemory;
    return nullptr;
  }
  for (SInt16 k = 1; k <= n; ++k) {
    reinterpret_cast<ObjectID*>(*ids)[k - 1] = ReturnAccessVarID(am, ReturnVarAccessIndex(am, role, k));
  }
  SubsetInfoHandle info = CreateSubsetInfo(n, ids, status);
  DisposeHandle(ids);
  return info;
}

void DisposeSubsetInfo(SubsetInfoHandle* info) {
  if (info == nullptr || *info == nullptr) return;
  SubsetInfo* s = Info(*info);
  DisposeTables(s);
  if (s->entries != nullptr) DisposeHandle(s->entries);
  DisposeHandle(*info);
  *info = nullptr;
}

// Access indexes are stored first because the count reads them, and the subset cell is made only
// after a successful count. With none of the three tables requested, no rows are counted.
OSErr LinkSubsetInfoAndAccessMethod(SubsetInfoHandle info, AccessMethod am, UInt8 makeSubsetCell,
                                    UInt8 wantNonEmptyToCell, UInt8 wantCellToNonEmpty, UInt8 wantRowsPerCell) {
  if (info == nullptr || AccessHead(am) == nullptr) return kAccessNoSubset;
  for (SInt16 i = 0; i < Info(info)->variableCount; ++i) {
    SubsetEntry& e = Entries(Info(info))[i];
    e.accessIndex = FindAccessVarIndex(am, e.variable);
    if (StopComputation()) return kAccessStopped;
  }
  OSErr status = CountCells(info, am, wantNonEmptyToCell, wantCellToNonEmpty, wantRowsPerCell);
  if (status == noErr && makeSubsetCell) status = MakeAccessSubsetCell(am, info);
  return status;
}

// Binary search that skips zero entries; the nonzero ones must be ascending. Returns a position
// starting at 1, or 0 if the value is absent. In the table 1, 0, 0, 6 a search for 6 probes
// position 2, falls back to 1, continues from 3 and finds 6 at position 4.
SInt32 SearchCellMap(const SInt32* table, SInt32 count, SInt32 value) {
  SInt32 low = 1, high = count;
  while (low <= high) {
    SInt32 mid = low + (high - low) / 2;
    SInt32 probe = mid;
    while (probe >= low && table[probe - 1] == 0) --probe;
    // Nothing from low to mid is filled, so the probe moves upward instead. If that also finds
    // nothing, the whole remaining range is zeros.
    if (probe < low) {
      probe = mid;
      while (probe <= high && table[probe - 1] == 0) ++probe;
      if (probe > high) return 0;
    }
    SInt32 x = table[probe - 1];
    if (x == value) return probe;
    if (x < value) {
      // Everything between the probe and mid is zero, so the search can resume beyond the larger
      // of the two.
      low = (probe >= mid ? probe : mid) + 1;
    } else {
      high = probe - 1;
    }
  }
  return 0;
}

// Prefers the direct table and otherwise searches the ascending list of occupied cells. A cell
// without rows gives 0 in both cases.
SInt32 GetNonEmptyCellIndex(SInt32 cell, SubsetInfoHandle info) {
  SubsetInfo* s = Info(info);
  if (s == nullptr || cell < 1 || cell > s->cellCount) return 0;
  if (s->cellToNonEmpty != nullptr) return reinterpret_cast<const SInt32*>(*s->cellToNonEmpty)[cell - 1];
  if (s->nonEmptyToCell == nullptr) return cell;
  return SearchCellMap(reinterpret_cast<const SInt32*>(*s->nonEmptyToCell), s->nonEmptyCount, cell);
}

// Without the forward map this scans cellToNonEmpty from the start, so its cost grows with the
// number of cells.
SInt32 GetCellIndexFromNonEmpty(SInt32 nonEmpty, SubsetInfoHandle info) {
  SubsetInfo* s = Info(info);
  if (s == nullptr || nonEmpty < 1 || nonEmpty > s->nonEmptyCount) return 0;
  if (s->nonEmptyToCell != nullptr) return reinterpret_cast<const SInt32*>(*s->nonEmptyToCell)[nonEmpty - 1];
  if (s->cellToNonEmpty == nullptr) return nonEmpty;
  const auto* t = reinterpret_cast<const SInt32*>(*s->cellToNonEmpty);
  for (SInt32 c = 0; c < s->cellCount; ++c) {
    if (t[c] == nonEmpty) return c + 1;
  }
  return 0;
}

// Levels must be exactly one 16-bit slot for each variable; a handle of another size is zeroed
// throughout. A cell out of range gives level 0 for every variable.
void GetCellLevels(SubsetInfoHandle info, SInt32 cell, Handle levels) {
  SubsetInfo* s = Info(info);
  if (s == nullptr || levels == nullptr) return;
  SInt16 k = s->variableCount;
  if (GetHandleSize(levels) != Size(k) * 2) {
    std::memset(*levels, 0, size_t(GetHandleSize(levels)));
    return;
  }
  auto* out = reinterpret_cast<SInt16*>(*levels);
  const SubsetEntry* e = Entries(s);
  for (SInt16 i = 0; i < k; ++i) {
    // With strides 12, 4, 1 and level counts 2, 3, 4, cell 18 uses 17: 17/12%2+1 is 2, 17/4%3+1 is
    // 2 and 17%4+1 is 2.
    out[i] = cell < 1 || cell > s->cellCount ? 0 : SInt16((cell - 1) / e[i].stride % e[i].levelCount + 1);
  }
}

// Inverse of GetCellLevels: levels 2, 2, 2 with strides 12, 4, 1 give 1+12+4+1, or 18. One level
// out of range, such as 0 for a missing value, makes the whole result 0.
SInt32 GetCellFromLevels(SubsetInfoHandle info, Handle levels) {
  SubsetInfo* s = Info(info);
  if (s == nullptr || levels == nullptr || GetHandleSize(levels) != Size(s->variableCount) * 2) return 0;
  const auto* l = reinterpret_cast<const SInt16*>(*levels);
  const SubsetEntry* e = Entries(s);
  SInt32 cell = 1;
  for (SInt16 i = 0; i < s->variableCount; ++i) {
    if (l[i] < 1 || l[i] > e[i].levelCount) return 0;
    cell += (l[i] - 1) * e[i].stride;
  }
  return cell;
}

// With several variables, levels is also an output that receives the level of each variable. With
// one variable the level is returned directly, and neither levels nor asNonEmpty is used.
SInt32 IdentifyRowSubset(SubsetInfoHandle info, AccessMethod am, Handle levels, UInt8 asNonEmpty) {
  SubsetInfo* s = Info(info);
  if (s == nullptr || AccessHead(am) == nullptr) return 0;
  if (s->variableCount == 1) {
    SInt16 level;
    GetNominalLevel(am, Entries(s)[0].accessIndex, &level);
    return level;
  }
  if (levels == nullptr || GetHandleSize(levels) != Size(s->variableCount) * 2) return 0;
  for (SInt16 i = 0; i < s->variableCount; ++i) {
    SInt16 level;
    GetNominalLevel(am, Entries(Info(info))[i].accessIndex, &level);
    reinterpret_cast<SInt16*>(*levels)[i] = level;
  }
  SInt32 cell = GetCellFromLevels(info, levels);
  return asNonEmpty && cell != 0 ? GetNonEmptyCellIndex(cell, info) : cell;
}

}  // extern "C"

namespace {

constexpr SInt16 kNamePatternList = 2001;
constexpr SInt16 kNamePatternItem = 8;

CellDescHead* DescHead(CellDesc d) { return reinterpret_cast<CellDescHead*>(*d); }
// The entries follow the head directly in the same block.
CellDescEntry* DescEntries(CellDesc d) { return reinterpret_cast<CellDescEntry*>(DescHead(d) + 1); }

// Checks that the block is large enough for the count it declares, so that loops over the entries
// stay inside it.
Boolean DescIsSound(CellDesc d) {
  if (d == nullptr || GetHandleSize(d) < Size(sizeof(CellDescHead))) return kFalse;
  SInt16 n = DescHead(d)->count;
  return n >= 0 && GetHandleSize(d) >= Size(sizeof(CellDescHead) + n * sizeof(CellDescEntry));
}

void LevelName(ObjectID variable, SInt16 level, StringPtr name) {
  ReturnLevelName(variable, kIncludedRows, level, name);
}

// The pattern text decides how two names are combined, so order and separator come from the
// resource. If the pattern is empty, name keeps what it had.
void JoinName(StringPtr name, ConstStr255Param next) {
  Str255 pattern;
  GetIndString(pattern, kNamePatternList, kNamePatternItem);
  if (pattern[0] == 0) return;
  Str255 soFar;
  std::memcpy(soFar, name, size_t(name[0]) + 1);
  ParamTextInPlace(pattern, soFar, next, nullptr, nullptr);
  std::memcpy(name, pattern, size_t(pattern[0]) + 1);
}

// A clump carries its level in the value itself, while other variables have the value looked up
// among the levels of included rows. A missing value gives 0, which callers treat as no level.
SInt16 ResolveLevel(const CellDescEntry& e) {
  if (IsMissing(&e.value)) return 0;
  if (ItsAClump(e.variable)) return e.value.value[kLevelByte];
  return OrdValue(e.variable, &e.value, kIncludedRows);
}

}  // namespace

extern "C" {

SubsetInfoHandle CreateSubsetInfoFromUsage(VarUsage usage, SInt16 role, OSErr* status) {
  *status = noErr;
  SInt16 first = FindNthUsageIndex(role, 1, usage);
  SInt16 n = CountUsage(usage, role);
  if (first < 1 || n < 1) return nullptr;
  Handle ids = NewHandleClear(Size(n) * Size(sizeof(ObjectID)));
  if (ids == nullptr) {
    *status = kAccessNoMemory;
    return nullptr;
  }
  // Relies on the entries of one role standing next to each other, starting at first.
  for (SInt16 k = 0; k < n; ++k) {
    VarUsageEntry e{};
    GetUsageEntry(usage, SInt16(first + k), &e);
    reinterpret_cast<ObjectID*>(*ids)[k] = e.variable;
  }
  SubsetInfoHandle info = CreateSubsetInfo(n, ids, status);
  DisposeHandle(ids);
  return info;
}

// Takes the access indexes from the caller instead of from info, so info need not be linked to
// this access method. A null info means all rows form one cell, number 1. kTrue says only that the
// lookup ran: cell is still 0 when a level is missing.
Boolean GetRowSubsetCell(SubsetInfoHandle info, AccessMethod am, Handle accessIndexes, SInt32* cell, Handle levels) {
  *cell = 0;
  if (AccessHead(am) == nullptr) return kFalse;
  if (info == nullptr) {
    *cell = 1;
    return kTrue;
  }
  SubsetInfo* s = Info(info);
  if (accessIndexes == nullptr || GetHandleSize(accessIndexes) < Size(s->variableCount) * 2) return kFalse;
  const auto* access = reinterpret_cast<const SInt16*>(*accessIndexes);
  if (s->variableCount == 1) {
    *cell = ReturnNominalLevel(am, access[0]);
    return kTrue;
  }
  if (levels == nullptr || GetHandleSize(levels) != Size(s->variableCount) * 2) return kFalse;
  for (SInt16 i = 0; i < s->variableCount; ++i) reinterpret_cast<SInt16*>(*levels)[i] = ReturnNominalLevel(am, access[i]);
  *cell = GetCellFromLevels(info, levels);
  return kTrue;
}

// With an access method n is a non-empty number and is translated to a cell; without one it is the
// cell number itself and nonEmpty is stored as 0. The caller releases the result with
// DisposeSubsetCellDesc.
CellDesc BuildSubsetCellDesc(SubsetInfoHandle info, AccessMethod am, SInt32 n) {
  if (info == nullptr || n < 1) return nullptr;
  SInt16 k = Info(info)->variableCount;
  CellDesc d = NewHandleClear(Size(sizeof(CellDescHead) + k * sizeof(CellDescEntry)));
  if (d == nullptr) return nullptr;
  Boolean withAccess = AccessHead(am) != nullptr;
  SInt32 cell = withAccess ? GetCellIndexFromNonEmpty(n, info) : n;
  DescHead(d)->nonEmpty = withAccess ? UInt32(n) : 0;
  DescHead(d)->cell = UInt32(cell);
  DescHead(d)->count = k;
  for (SInt16 i = 0; i < k; ++i) {
    const SubsetEntry e = Entries(Info(info))[i];
    CellDescEntry& out = DescEntries(d)[i];
    out.variable = e.variable;
    out.accessIndex = e.accessIndex;
    out.level = cell < 1 || cell > Info(info)->cellCount ? 0 : SInt16((cell - 1) / e.stride % e.levelCount + 1);
    Finger value;
    ClearFinger(&value);
    if (withAccess) {
      ReturnNominalValue(am, e.accessIndex, out.level, &value);
    } else if (ItsAClump(e.variable)) {
      FingerMimic(&value, e.variable);
      value.value[kLevelByte] = UInt8(out.level);
    } else {
      UnOrdValue(e.variable, out.level, kIncludedRows, &value);
    }
    /* The description outlives the column's strings, so it keeps its own. */
    Finger owned;
    ClearFinger(&owned);
    CopyFinger(&value, &owned);
    Ptr text = IsTextType(value.type) && !IsMissing(&value) ? ValueOf<Ptr>(&value) : nullptr;
    // A text value that is still borrowed is duplicated as a length byte plus characters, and owns
    // marks the copy as the description's. This must happen before value is disposed. If memory
    // runs out, the entry becomes missing instead of keeping the borrowed pointer.
    if (text != nullptr && owned.owns == 0) {
      const auto* p = reinterpret_cast<const UInt8*>(text);
      Ptr copy = NewPtr(Size(p[0]) + 1);
      if (copy != nullptr) {
        std::memcpy(copy, p, size_t(p[0]) + 1);
        SetValueOf(&owned, copy);
        owned.owns = 1;
      } else {
        ReturnMissing(&owned);
      }
    }
    DisposeFinger(&value);
    DescEntries(d)[i].value = owned;
  }
  return d;
}

void DisposeSubsetCellDesc(CellDesc* desc) {
  if (desc == nullptr || *desc == nullptr) return;
  // When the declared count does not fit the block, the entries are not walked and only the block
  // is released.
  if (DescIsSound(*desc)) {
    for (SInt16 i = 0; i < DescHead(*desc)->count; ++i) DisposeFinger(&DescEntries(*desc)[i].value);
  }
  DisposeHandle(*desc);
  *desc = nullptr;
}

// Recomputes levels from the stored values and matches entries by variable, so the order may
// differ from that of info. On kFalse the head keeps its former cell numbers, though entries
// already visited may have changed. After kTrue, nonEmpty can still be 0 if the cell has no rows.
Boolean UpdateCellDescLevels(CellDesc desc, SubsetInfoHandle info) {
  if (!DescIsSound(desc) || info == nullptr) return kFalse;
  SInt16 k = Info(info)->variableCount;
  if (DescHead(desc)->count != k) return kFalse;
  SInt32 cell = 1;
  for (SInt16 i = 0; i < k; ++i) {
    const SubsetEntry e = Entries(Info(info))[i];
    SInt16 j = 0;
    while (j < k && DescEntries(desc)[j].variable != e.variable) ++j;
    if (j == k) return kFalse;
    CellDescEntry& d = DescEntries(desc)[j];
    d.accessIndex = e.accessIndex;
    d.level = ResolveLevel(d);
    if (d.level < 1 || d.level > e.levelCount) return kFalse;
    cell += (d.level - 1) * e.stride;
  }
  DescHead(desc)->cell = UInt32(cell);
  DescHead(desc)->nonEmpty = UInt32(GetNonEmptyCellIndex(cell, info));
  return kTrue;
}

// Decodes the cell into levels and joins their names in variable order. The name stays empty for a
// null info or a cell out of range.
void GetCellName(SubsetInfoHandle info, SInt32 n, UInt8 nIsNonEmpty, StringPtr name) {
  name[0] = 0;
  if (info == nullptr) return;
  SInt32 cell = nIsNonEmpty ? GetCellIndexFromNonEmpty(n, info) : n;
  if (cell < 1 || cell > Info(info)->cellCount) return;
  for (SInt16 i = 0; i < Info(info)->variableCount; ++i) {
    const SubsetEntry e = Entries(Info(info))[i];
    Str255 level;
    LevelName(e.variable, SInt16((cell - 1) / e.stride % e.levelCount + 1), level);
    if (i == 0) {
      std::memcpy(name, level, size_t(level[0]) + 1);
    } else {
      JoinName(name, level);
    }
  }
}

// Uses the levels stored in the description, so after a change of levels UpdateCellDescLevels has
// to run first for the name to match.
void GetCellNameFromCellDesc(CellDesc desc, StringPtr name) {
  name[0] = 0;
  if (!DescIsSound(desc)) return;
  for (SInt16 i = 0; i < DescHead(desc)->count; ++i) {
    const CellDescEntry& e = DescEntries(desc)[i];
    Str255 level;
    LevelName(e.variable, e.level, level);
    if (i == 0) {
      std::memcpy(name, level, size_t(level[0]) + 1);
    } else {
      JoinName(name, level);
    }
  }
}

}  // extern "C"
