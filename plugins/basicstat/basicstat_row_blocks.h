/*
** The passes of the descriptive statistics, frequencies, percentiles and
** tests read their rows a block at a time: one call hands out the numbers,
** the exclusion and missing flags, the subset cell and the nominal levels
** of a thousand rows, where a row-by-row pass would ask for each of them
** once per row.
*/
#ifndef NB_PLUGINS_BASICSTAT_ROW_BLOCKS_H
#define NB_PLUGINS_BASICSTAT_ROW_BLOCKS_H

#include <algorithm>
#include <vector>

#include "data_access.h"
#include "platform/memory/memory.h"

namespace basicstat {

/* One row of a block. */
struct BlockRow {
  bool excluded;
  /* The numbers asked for, in the order asked, NaN when missing. */
  const double* x;
  /* What IdentifyRowSubset answers (cells numbered among all cells); 0
     without a subset. */
  SInt32 cell;
  /* The levels asked for, 0 when a row has none. */
  const SInt16* levels;
};

/* Every row of the access method from its first, a block at a time, to
   use(row); use answers false to stop the pass. */
template <class Use>
void ForEachBlockRow(AccessMethod am, const std::vector<SInt16>& numbers, SubsetInfoHandle info,
                     const std::vector<SInt16>& leveled, Use&& use) {
  constexpr SInt32 kRows = 1024;
  const size_t n = numbers.size(), m = leveled.size();
  std::vector<double> x(size_t(kRows) * std::max<size_t>(n, 1));
  std::vector<UInt8> flags(static_cast<size_t>(kRows));
  std::vector<SInt32> cells(static_cast<size_t>(kRows), 0);
  std::vector<SInt16> levels(size_t(kRows) * std::max<size_t>(m, 1));
  for (Boolean first = true;; first = false) {
    const SInt32 got = AccessReadRowCells(am, first, kRows, SInt16(n), numbers.data(), x.data(), flags.data(), info, 0,
                                          cells.data(), SInt16(m), leveled.data(), levels.data());
    for (SInt32 r = 0; r < got; ++r) {
      const BlockRow row{(flags[size_t(r)] & kAccessRowExcluded) != 0, &x[size_t(r) * n], cells[size_t(r)],
                         &levels[size_t(r) * m]};
      if (!use(row)) return;
    }
    if (got < kRows) return;
  }
}

/* Values gathered record by record during a pass, in row order, each
   record's in a block of its own that is sized from the count expected or
   grows by doubling, and handed over whole at the end: the values are
   written once, where they stay. */
class GatheredValues {
 public:
  explicit GatheredValues(size_t records) : slots_(records) {}
  ~GatheredValues() {
    for (Slot& s : slots_)
      if (s.h != nullptr) DisposeHandle(s.h);
  }
  GatheredValues(const GatheredValues&) = delete;
  GatheredValues& operator=(const GatheredValues&) = delete;

  /* Room for a record's expected number of values; false when the memory
     cannot be had. */
  bool Reserve(size_t record, size_t count) { return Grow(slots_[record], count); }
  bool Add(size_t record, double x) {
    Slot& s = slots_[record];
    if (s.used == s.room && !Grow(s, std::max<size_t>(64, s.room * 2))) return false;
    reinterpret_cast<double*>(*s.h)[s.used++] = x;
    return true;
  }
  size_t RecordCount() const { return slots_.size(); }
  size_t Count(size_t record) const { return slots_[record].used; }
  const double* Values(size_t record) const {
    return slots_[record].h == nullptr ? nullptr : reinterpret_cast<const double*>(*slots_[record].h);
  }
  /* The record's block, holding just its values, now the caller's; nil
     when it got none. */
  Handle Take(size_t record) {
    Slot& s = slots_[record];
    Handle h = s.h;
    if (h != nullptr && s.used > 0) SetHandleSize(h, Size(s.used * sizeof(double)));
    if (h != nullptr && s.used == 0) {
      DisposeHandle(h);
      h = nullptr;
    }
    s = Slot{};
    return h;
  }

 private:
  struct Slot {
    Handle h = nullptr;
    size_t used = 0, room = 0;
  };
  static bool Grow(Slot& s, size_t room) {
    if (room <= s.room) return true;
    const Size bytes = Size(room * sizeof(double));
    if (s.h == nullptr) {
      s.h = NewHandle(bytes);
      if (s.h == nullptr) return false;
    } else {
      SetHandleSize(s.h, bytes);
      if (MemError() != noErr || GetHandleSize(s.h) != bytes) return false;
    }
    s.room = room;
    return true;
  }
  std::vector<Slot> slots_;
};

}  // namespace basicstat

#endif
