/*
** The percentiles' records: settings access, making and finishing a record
** (sort once, then every requested percentile of the sorted values), and
** freeing the records' arrays.
*/
#include <cstring>

#include "analysis_support.h"
#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"

namespace basicstat_percentiles {

namespace {

// Percentiles are held as fractions of one, so 0.25 is the lower quartile.
constexpr double kDefaultPercentiles[kDefaultPercentileCount] = {0.1, 0.25, 0.5, 0.75, 0.9};

// This vouches for the header alone; whether a given percentile lies inside the handle is checked
// in PercentileAt.
bool SettingsValid(Handle settings) {
  return settings != nullptr && *settings != nullptr && GetHandleSize(settings) >= kSettingsHeader;
}

}  // namespace

// Layout: a flag in byte 0, an SInt16 count at offset 2, then the doubles from kSettingsHeader.
// The cleared allocation leaves the flag 0.
Handle NewPercentileSettings() {
  Handle h = NiceNewHandleClear(Size(kSettingsHeader + sizeof(kDefaultPercentiles)));
  if (h == nullptr) return nullptr;
  const SInt16 count = kDefaultPercentileCount;
  std::memcpy(*h + 2, &count, sizeof count);
  std::memcpy(*h + kSettingsHeader, kDefaultPercentiles, sizeof kDefaultPercentiles);
  return h;
}

// The stored count is not compared with the list's real length; PercentileAt answers missing for
// entries past the end.
SInt16 PercentileCountOf(Handle settings) {
  if (!SettingsValid(settings)) return 0;
  SInt16 count = 0;
  std::memcpy(&count, *settings + 2, sizeof count);
  return count < 0 ? SInt16(0) : count;
}

UInt8 ShowPercentileLinesOf(Handle settings) {
  return SettingsValid(settings) ? UInt8((*settings)[0]) : UInt8(0);
}

// j counts from zero: in the default list j = 2 reads 16 bytes past the header and gives 0.5.
double PercentileAt(Handle settings, SInt16 j) {
  if (!SettingsValid(settings) || j < 0) return ReturnMissingExtended();
  const Size at = kSettingsHeader + Size(j) * Size(sizeof(double));
  if (at + Size(sizeof(double)) > GetHandleSize(settings)) return ReturnMissingExtended();
  double p = 0;
  std::memcpy(&p, *settings + at, sizeof p);
  return p;
}

// The record starts without values; sortedValues must be filled in before FinishPercentileRecord
// can compute. A count of 0 or less asks for a zero-length array.
OSErr InitPercentileRecord(PercentileRecord* record, SInt16 count) {
  record->status = kRecordNoValues;
  record->valueCount = 0;
  record->sortedValues = nullptr;
  record->percentileCount = count < 0 ? SInt16(0) : count;
  record->percentileValues = NiceNewHandleClear(Size(record->percentileCount) * Size(sizeof(double)));
  return record->percentileValues == nullptr ? OSErr(402) : OSErr(0);
}

// Takes the values in whatever order they were collected and sorts them in place. Without a value
// array the status stays as InitPercentileRecord set it.
void FinishPercentileRecord(PercentileRecord* record, Handle settings) {
  if (record->sortedValues == nullptr || *record->sortedValues == nullptr) {
    record->valueCount = 0;
    return;
  }
  record->valueCount = UInt32(GetHandleSize(record->sortedValues) / Size(sizeof(double)));
  const SInt32 n = SInt32(record->valueCount);
  if (n > 1) SortRealArray(record->sortedValues, n);
  /* The record's own count bounds the walk: the settings may since have
     been read with another list. */
  const SInt16 held = record->percentileValues == nullptr
                          ? SInt16(0)
                          : SInt16(GetHandleSize(record->percentileValues) / Size(sizeof(double)));
  const SInt16 count = record->percentileCount < held ? record->percentileCount : held;
  for (SInt16 j = 0; j < count; ++j) {
    const double p = PercentileAt(settings, j);
    // A record made for five percentiles but finished with a list of three gets missing values in
    // its last two places.
    const double value =
        IsMissingExtended(p) ? ReturnMissingExtended() : CalcOnePercentile(record->sortedValues, n, p);
    std::memcpy(*record->percentileValues + Size(j) * Size(sizeof(double)), &value, sizeof value);
  }
  record->status = 0;
}

// Releases what the records own but not the block itself, which stays the caller's to dispose.
void FreePercentileResults(Handle results) {
  if (results == nullptr || *results == nullptr || GetHandleSize(results) < Size(sizeof(PercentileResults))) return;
  SInt32 total = PercResultsOf(results)->recordTotal;
  const SInt64 room =
      (GetHandleSize(results) - Size(sizeof(PercentileResults))) / Size(sizeof(PercentileRecord));
  // A total larger than the block can hold is cut down, so the loop stays inside the handle.
  if (total > room) total = SInt32(room);
  for (SInt32 r = 1; r <= total; ++r) {
    PercentileRecord* record = PercRecordOf(results, r);
    DisposeAndClear(&record->sortedValues);
    DisposeAndClear(&record->percentileValues);
  }
}

}  // namespace basicstat_percentiles

namespace basicstat_percentiles {

// Closes the gaps left by cells without values and records the old and new numbering in info.
// Example with m = 3, n = 2 and cell 2 empty: records 7-8 move to 5-6, nonEmptyToCell becomes {1,
// 3} and cellToNonEmpty {1, 0, 2}.
OSErr DropEmptyPercentileCells(Handle results, SubsetInfoHandle info) {
  if (results == nullptr || *results == nullptr || info == nullptr || *info == nullptr) return paramErr;
  const SInt32 m = reinterpret_cast<SubsetInfo*>(*info)->cellCount;
  const SInt32 n = PercResultsOf(results)->variableTotal;
  // One group of n records precedes those of the m cells, hence m + 1. It is never tested for
  // values or moved.
  if (m < 0 || n < 0 || PercResultsOf(results)->cellTotal != m + 1 ||
      PercResultsOf(results)->recordTotal != (m + 1) * n ||
      GetHandleSize(results) < PercentileResultsSize(SInt64(m + 1) * n))
    return paramErr;

  const Size mapBytes = Size(m < 1 ? 1 : m) * 4;
  Handle toCell = NiceNewHandleClear(mapBytes);
  Handle toKept = NiceNewHandleClear(mapBytes);
  // Both maps must exist before the old ones are disposed, so running out of memory leaves info
  // unchanged.
  if (toCell == nullptr || toKept == nullptr) {
    DisposeAndClear(&toCell);
    DisposeAndClear(&toKept);
    return kOMComputationOutOfMemory;
  }
  SubsetInfo* s = reinterpret_cast<SubsetInfo*>(*info);
  DisposeAndClear(&s->nonEmptyToCell);
  DisposeAndClear(&s->cellToNonEmpty);
  // From here info owns the maps, also when the function later returns early.
  s->nonEmptyToCell = toCell;
  s->cellToNonEmpty = toKept;

  SInt32 k = 1;
  bool stopped = false;
  for (SInt32 cell = 1; cell <= m && !stopped; ++cell) {
    /* Cell `cell` sits where non-empty cell k would: earlier empty cells
       have been moved over. */
    const SInt32 first = k * n + 1;
    bool hasValues = false;
    // One variable with values is enough to keep the whole cell.
    for (SInt32 v = 0; v < n && !hasValues; ++v) hasValues = PercRecordOf(results, first + v)->sortedValues != nullptr;
    if (hasValues) {
      reinterpret_cast<SInt32*>(*toCell)[k - 1] = cell;
      reinterpret_cast<SInt32*>(*toKept)[cell - 1] = k;
      ++k;
    } else {
      // Free before moving, since the move overwrites these handles. Even a record without values
      // can own a percentile array.
      for (SInt32 v = 0; v < n; ++v) {
        PercentileRecord* record = PercRecordOf(results, first + v);
        DisposeAndClear(&record->sortedValues);
        DisposeAndClear(&record->percentileValues);
      }
      const SInt32 following = (m - cell) * n;
      if (following > 0)
        BlockMove(PercRecordOf(results, first + n), PercRecordOf(results, first),
                  Size(following) * Size(sizeof(PercentileRecord)));
      /* The vacated records must not keep copies of moved handles: a
         failure after this point frees every record it still counts. */
      std::memset(static_cast<void*>(PercRecordOf(results, first + following)), 0,
                  size_t(n) * sizeof(PercentileRecord));
    }
    stopped = StopComputation();
  }
  // The totals still have their old values here, which is why vacated records were zeroed.
  if (stopped) return kOMStoppedByUser;
  if (k == 1) return 404;

  s = reinterpret_cast<SubsetInfo*>(*info);
  s->nonEmptyCount = k - 1;
  PercentileResults* r = PercResultsOf(results);
  // k is the kept cells plus the leading group.
  r->cellTotal = SInt16(k);
  r->recordTotal = k * n;
  if (k - 1 < m) {
    // cellToNonEmpty keeps its m entries because it is indexed by the original cell number.
    NiceSetHandleSize(s->nonEmptyToCell, Size(k - 1) * 4);
    NiceSetHandleSize(results, PercentileResultsSize(r->recordTotal));
  } else {
    // With no cell dropped both maps would be the identity, so they are removed.
    DisposeAndClear(&s->nonEmptyToCell);
    DisposeAndClear(&s->cellToNonEmpty);
  }
  return 0;
}

}  // namespace basicstat_percentiles
