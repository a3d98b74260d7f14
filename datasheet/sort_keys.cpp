/*
** Sorting rows by keys read once (see sort_keys.h).
**
** A key's values become doubles that order exactly as CompareFingers orders
** the values: numbers of every width convert to doubles without rounding,
** a level is its number, a text is its rank among the key's distinct texts,
** and a missing value is +infinity, which no present value reaches (an
** infinite real is itself missing). Two missing values are then equal, as
** CompareFingers has them. A descending key is negated, so every comparison
** is a plain `<` on numbers read from memory.
**
** The permutation is sorted with the steps of QuickSort (foundation/
** quick_sort.cpp): the same middle pivot, partition and order of parts.
** Rows that tie on every key thus end where the generic sort leaves them,
** and the result is the same permutation, only without a callback, a value
** read and a stop poll per comparison. Two shortcuts reach the steps'
** result with less work: a large part's partition scans blocks from both
** ends (the steps swap the entries those scans find, in pairs), and a part
** whose entries all tie is put in the order the steps leave such a part in.
** Each entry carries its first key beside its row, so the comparisons that
** the first key decides read one array in order; later keys are read by
** row. A number key alone keeps its keys and its rows (the permutation
** itself) in two arrays moved in step.
*/
#include "datasheet/sort_keys.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "busy_signals.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "platform/memory/memory.h"
#include "thread_pool.h"
#include "variables.h"

namespace nbsort {

namespace {

constexpr double kMissingKey = std::numeric_limits<double>::infinity();
/* Rows of partitioning between two stop polls. */
constexpr SInt64 kRowsBetweenPolls = SInt64(1) << 20;
constexpr int kMaxPendingParts = 32;
/* The 'enum' element is the level, which a Finger keeps in its second byte. */
constexpr size_t kEnumLevelByte = 1;

/* The number a value of `type` at `p` sorts by; false for a type that has
   none. `level` is where an 'enum' keeps its level number. */
bool NumberOf(UInt32 type, const UInt8* p, const UInt8* level, double* x) {
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType: {
      double v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingDouble(v) ? kMissingKey : v;
      return true;
    }
    case kSingleType: {
      float v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingSingle(v) ? kMissingKey : double(v);
      return true;
    }
    case kShortType: {
      SInt16 v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingInt(v) ? kMissingKey : double(v);
      return true;
    }
    case kLongType: {
      SInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingLong(v) ? kMissingKey : double(v);
      return true;
    }
    case kDateType: {
      UInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = v == 0 ? kMissingKey : double(v);
      return true;
    }
    case kObjectType: {
      /* Present objects compare equal; only the missing one (0) differs. */
      UInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = v == 0 ? kMissingKey : 0.0;
      return true;
    }
    case kEnumType: *x = *level == 0 ? kMissingKey : double(*level); return true;
    /* Every long date reads as missing. */
    case kLongDateType: *x = kMissingKey; return true;
    default: return false;
  }
}

/* The bytes a type's value takes in a column (and at the start of a Finger's
   value), 0 for a type NumberOf does not take. */
size_t WidthOf(UInt32 type) {
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType:
    case kLongDateType: return 8;
    case kSingleType:
    case kLongType:
    case kDateType:
    case kObjectType: return 4;
    case kShortType: return 2;
    case kEnumType: return 1;
    default: return 0;
  }
}

bool ReadSpan(const SortKeyAccess& access, SInt32 rows, KeyNumbers& out) {
  ColumnRowSpan span{};
  if (access.span(access.context, 1, rows, &span) != noErr) return false;
  if (span.dataType == kTextType) {
    if (access.ranks == nullptr) return false;
    for (SInt32 r = 0; r < rows; ++r) {
      const UInt32 rank = access.ranks[r];
      out[size_t(r)] = rank == kSortMissingRank ? kMissingKey : double(rank);
    }
    return true;
  }
  const size_t width = WidthOf(span.dataType);
  if (width == 0) return false;
  /* Rows past the values the column holds read as missing, as a read of
     one row answers them. */
  const SInt32 held = span.values == nullptr ? 0 : std::clamp<SInt32>(span.count, 0, rows);
  if (held > 0 && size_t(span.width) != width) return false;
  for (SInt32 r = 0; r < held; ++r) {
    const UInt8* p = span.values + size_t(r) * width;
    if (!NumberOf(span.dataType, p, p, &out[size_t(r)])) return false;
  }
  for (SInt32 r = held; r < rows; ++r) out[size_t(r)] = kMissingKey;
  return true;
}

/* Reads every row through the variable, as the comparison without a direct
   reader does; values of different types compare equal there, which no
   number says, so a key whose rows differ in type is refused. */
bool ReadThroughVariable(ObjectID variable, SInt32 rows, KeyNumbers& out) {
  UInt32 type = 0;
  for (SInt32 r = 1; r <= rows; ++r) {
    Finger f;
    ClearFinger(&f);
    (void)GetValue(&f, variable, UInt32(r), 0, nullptr);
    if (r == 1) type = f.type;
    const bool ok = f.type == type && WidthOf(f.type) > 0 &&
                    NumberOf(f.type, f.value, f.value + kEnumLevelByte, &out[size_t(r - 1)]);
    DisposeFinger(&f);
    if (!ok) return false;
  }
  return true;
}

struct Entry {
  double key;
  UInt32 row;
};

/* An entry whose first key is a whole number that orders as the key's
   number does (half the memory of an Entry, compared as integers). */
struct WholeEntry {
  UInt32 key;
  UInt32 row;
};

/* The entries a sort moves, position p (from 0) read, written and swapped
   through one of these. Packed keeps each entry whole in one array. */
template <typename E>
struct PackedEntries {
  using Value = E;
  E* e;
  E Get(SInt32 p) const { return e[p]; }
  void Set(SInt32 p, const E& x) const { e[p] = x; }
  void Swap(SInt32 a, SInt32 b) const { std::swap(e[a], e[b]); }
};

/* Split keeps the keys and the rows in two arrays: the rows are then the
   permutation itself, which nothing need be written back to, and the keys
   take half the fresh memory of whole entries, in a block the reorder
   takes for a column afterwards. A partition's scans read the keys alone. */
struct SplitEntries {
  using Value = Entry;
  double* key;
  UInt32* row;
  Entry Get(SInt32 p) const { return Entry{key[p], row[p]}; }
  void Set(SInt32 p, const Entry& x) const {
    key[p] = x.key;
    row[p] = x.row;
  }
  void Swap(SInt32 a, SInt32 b) const {
    std::swap(key[a], key[b]);
    std::swap(row[a], row[b]);
  }
};

/* A first key's numbers that are all whole numbers within 2^31 - 2 of
   zero or infinite (ranks, levels, counts, and the missing value) go into
   entries as whole numbers: -infinity 0, x at x + 2^31, +infinity 2^32 - 1.
   The map keeps every `<` and every tie (-0 with +0) of the numbers, so the
   sort takes the same steps on them. */
constexpr double kLargestWhole = 2147483646.0; /* 2^31 - 2 */

inline bool WholeKeyNumber(double x) { return std::isinf(x) || (std::fabs(x) <= kLargestWhole && x == std::trunc(x)); }

bool AllWhole(const KeyNumbers& numbers) { return std::all_of(numbers.begin(), numbers.end(), WholeKeyNumber); }

inline UInt32 WholeKey(double x) {
  constexpr SInt64 kZeroAt = SInt64(1) << 31;
  if (std::isinf(x)) return x > 0 ? 0xFFFFFFFFu : 0u;
  return UInt32(SInt64(x) + kZeroAt);
}

/* Less by the first key, then by the later ones read by row. */
struct ByKeys {
  const double* const* later;
  size_t laterCount;
  template <typename E>
  bool operator()(const E& a, const E& b) const {
    if (a.key < b.key) return true;
    if (b.key < a.key) return false;
    for (size_t k = 0; k < laterCount; ++k) {
      const double x = later[k][a.row - 1], y = later[k][b.row - 1];
      if (x < y) return true;
      if (y < x) return false;
    }
    return false;
  }
};

struct ByFirstKey {
  template <typename E>
  bool operator()(const E& a, const E& b) const {
    return a.key < b.key;
  }
};

struct ByFirstKeyDescending {
  template <typename E>
  bool operator()(const E& a, const E& b) const {
    return b.key < a.key;
  }
};

/* Below this many entries a sort stays on this thread: starting threads
   costs more than they save. */
constexpr SInt32 kThreadedSortFrom = SInt32(1) << 17;
/* The threads a large sort uses at most, this one not counted (it asks
   whether the user stopped while they work). */
constexpr unsigned kSortThreads = 4;
/* A part left after a partition goes to the threads when it holds more than
   this share of the entries; smaller ones are sorted where they were made. */
constexpr SInt32 kSharesPerSort = 64;
/* How often this thread asks whether the user stopped while others sort. */
constexpr auto kThreadedStopPoll = std::chrono::milliseconds(20);

SInt32 gThreadedSortFrom = kThreadedSortFrom;
unsigned gSortThreads = 0; /* 0: kSortThreads, or the processors if fewer */
std::atomic<UInt32> gThreadedSorts{0};

unsigned SortThreads() {
  if (gSortThreads != 0) return gSortThreads;
  return nbpool::ThreadsUpTo(kSortThreads);
}

/* A part of the entries, positions `left` to `right`, and what is known of
   its entries: each orders at or after `low` and at or before `high` where
   those are known (a partition's pivot bounds the parts it leaves). */
template <typename E>
struct Part {
  SInt32 left, right;
  E low, high;
  bool hasLow, hasHigh;
};

template <typename E>
Part<E> Whole(SInt32 n) {
  return Part<E>{1, n, E{}, E{}, false, false};
}

/* QuickSort's steps over m entries that all tie do not look at the entries:
   every comparison answers false, so each partition swaps the part end for
   end and halves it, and where each entry ends depends on m alone. Such a
   part is put in that order in one pass instead of being partitioned again
   level by level (rows of a few thousand distinct texts tie in parts of a
   few hundred). The orders are made as the sort meets their sizes, by the
   same steps on the positions, and kept for the length of one sort; every
   thread reads them. */
class TieOrders {
 public:
  static constexpr SInt32 kLargest = 2048;

  TieOrders() {
    for (auto& order : orders_) order.store(nullptr, std::memory_order_relaxed);
  }
  TieOrders(const TieOrders&) = delete;
  TieOrders& operator=(const TieOrders&) = delete;
  ~TieOrders() {
    for (auto& order : orders_) delete[] order.load(std::memory_order_relaxed);
  }

  /* The order m tied entries end in (entry order[p] goes to position p,
     counted from 0), or nil for m past kLargest or without memory. */
  const UInt16* For(SInt32 m);

 private:
  std::array<std::atomic<UInt16*>, kLargest + 1> orders_;
};

/* Entries scanned at a time from each end in a large partition. */
constexpr SInt32 kScanBlock = 128;

/*
** One partition of QuickSort's steps around the value x (the middle entry's),
** from i = left and j = right to where the steps leave i and j. The steps
** swap the k-th entry from the left that does not order before x with the
** k-th from the right that x does not order before, for as long as the
** first lies at or before the second, and only those entries move; so in a
** large part the two ends are scanned a block at a time, the positions of
** such entries noted without a branch on each comparison (on keys in no
** order half of those branches were guessed wrong), and the noted entries
** swapped in pairs. Blocks scanned from the two ends never overlap, so each
** pair lies in the right order; where too few entries are left between them
** for a block, the steps go on one entry at a time from the last pair
** swapped, as they would have. The result, ties included, is the steps'.
*/
template <typename S, typename Less>
void Partition(S e, const typename S::Value& x, Less less, SInt32* iAt, SInt32* jAt) {
  SInt32 i = *iAt, j = *jAt;
  if (j - i + 1 >= 2 * kScanBlock) {
    UInt8 fromLeft[kScanBlock], fromRight[kScanBlock];
    SInt32 nextLeft = 0, leftCount = 0, nextRight = 0, rightCount = 0;
    SInt32 leftBase = 0, rightBase = 0;
    SInt32 low = i, high = j; /* not yet scanned: low..high */
    for (;;) {
      if (nextLeft == leftCount) {
        if (high - low + 1 < kScanBlock) break;
        nextLeft = leftCount = 0;
        const SInt32 block = low - 1;
        for (SInt32 t = 0; t < kScanBlock; ++t) {
          fromLeft[leftCount] = UInt8(t);
          leftCount += !less(e.Get(block + t), x);
        }
        leftBase = low;
        low += kScanBlock;
      }
      if (nextRight == rightCount) {
        if (high - low + 1 < kScanBlock) break;
        nextRight = rightCount = 0;
        const SInt32 block = high - 1;
        for (SInt32 t = 0; t < kScanBlock; ++t) {
          fromRight[rightCount] = UInt8(t);
          rightCount += !less(x, e.Get(block - t));
        }
        rightBase = high;
        high -= kScanBlock;
      }
      const SInt32 pairs = std::min(leftCount - nextLeft, rightCount - nextRight);
      for (SInt32 k = 0; k < pairs; ++k) {
        e.Swap(leftBase + fromLeft[nextLeft + k] - 1, rightBase - fromRight[nextRight + k] - 1);
      }
      if (pairs > 0) {
        i = leftBase + fromLeft[nextLeft + pairs - 1] + 1;
        j = rightBase - fromRight[nextRight + pairs - 1] - 1;
        nextLeft += pairs;
        nextRight += pairs;
      }
    }
  }
  /* From the start (a part is never empty: the loop's first turn is made)
     or from the last pair swapped above, whose turn found i <= j. */
  while (i <= j) {
    while (less(e.Get(i - 1), x)) ++i;
    while (less(x, e.Get(j - 1))) --j;
    if (i <= j) {
      e.Swap(i - 1, j - 1);
      ++i;
      --j;
    }
  }
  *iAt = i;
  *jAt = j;
}

/* QuickSort's steps over the entries of `whole` (positions 1..n at
   0..n-1). The pivot stays the same entry while its position follows the
   swaps, so it is compared from a copy. A part that `handOff` takes is
   sorted elsewhere: each part is sorted by the same steps wherever it is,
   as its entries are no other part's, so the result does not depend on
   which thread sorts it. A part whose bounds tie is put in its tie order
   when `ties` has it (see TieOrders). `stopped` is asked every
   kRowsBetweenPolls rows, first before any work. */
template <typename S, typename Less, typename Stopped, typename HandOff>
bool HoarePart(S e, Part<typename S::Value> whole, Less less, Stopped stopped, HandOff handOff, TieOrders* ties) {
  using E = typename S::Value;
  Part<E> stack[kMaxPendingParts];
  int depth = 0;
  stack[depth++] = whole;
  SInt64 sincePoll = kRowsBetweenPolls;
  std::unique_ptr<E[]> scratch;
  while (depth > 0) {
    Part<E> part = stack[--depth];
    SInt32& left = part.left;
    SInt32& right = part.right;
    while (left < right) {
      sincePoll += right - left;
      if (sincePoll >= kRowsBetweenPolls) {
        sincePoll = 0;
        if (stopped()) return false;
      }
      if (ties != nullptr && part.hasLow && part.hasHigh && !less(part.low, part.high) &&
          right - left < TieOrders::kLargest) {
        const SInt32 m = right - left + 1;
        const UInt16* order = ties->For(m);
        if (order != nullptr && scratch == nullptr) scratch.reset(new (std::nothrow) E[TieOrders::kLargest]);
        if (order != nullptr && scratch != nullptr) {
          for (SInt32 p = 0; p < m; ++p) scratch[p] = e.Get(left - 1 + order[p]);
          for (SInt32 p = 0; p < m; ++p) e.Set(left - 1 + p, scratch[p]);
          break;
        }
      }
      const E x = e.Get(left + (right - left) / 2 - 1);
      SInt32 i = left, j = right;
      Partition(e, x, less, &i, &j);
      /* Entries up to j order at or before x, those from i at or after it.
         The larger part waits (on the stack or with the threads) and the
         smaller goes on, so that the stack holds at most log2 n parts. */
      if (j - left < right - i) {
        const Part<E> later{i, right, x, part.high, true, part.hasHigh};
        if (i < right && !handOff(later)) stack[depth++] = later;
        right = j;
        part.high = x;
        part.hasHigh = true;
      } else {
        const Part<E> later{left, j, part.low, x, part.hasLow, true};
        if (left < j && !handOff(later)) stack[depth++] = later;
        left = i;
        part.low = x;
        part.hasLow = true;
      }
    }
  }
  return true;
}

const UInt16* TieOrders::For(SInt32 m) {
  if (m < 2 || m > kLargest) return nullptr;
  if (const UInt16* order = orders_[size_t(m)].load(std::memory_order_acquire)) return order;
  std::unique_ptr<UInt16[]> made(new (std::nothrow) UInt16[size_t(m)]);
  if (made == nullptr) return nullptr;
  for (SInt32 p = 0; p < m; ++p) made[p] = UInt16(p);
  /* The steps with every comparison false, on the positions themselves. */
  (void)HoarePart(
      PackedEntries<UInt16>{made.get()}, Whole<UInt16>(m), [](UInt16, UInt16) { return false; }, [] { return false; },
      [](const Part<UInt16>&) { return false; }, nullptr);
  UInt16* expected = nullptr;
  if (orders_[size_t(m)].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
    return made.release();
  }
  return expected; /* another thread made it first: the same order */
}

template <typename S, typename Less>
bool HoareSortHere(S e, SInt32 n, Less less, TieOrders* ties) {
  using E = typename S::Value;
  return HoarePart(
      e, Whole<E>(n), less, [] { return StopComputation(); }, [](const Part<E>&) { return false; }, ties);
}

/*
** The sort of many entries on several threads. The parts the partitions
** leave are independent, so the threads take the large ones from a shared
** list (a part taken partitions itself and hands its large parts back) and
** each part ends as it would on one thread: the permutation is the same,
** ties included. This thread only asks whether the user stopped (the busy
** phase's question belongs to it) and tells the others to give up.
*/
template <typename S, typename Less>
class SharedSort {
  using E = typename S::Value;

 public:
  SharedSort(S e, SInt32 n, Less less, TieOrders* ties)
      : e_(e), less_(less), ties_(ties), n_(n), share_(std::max<SInt32>(n / kSharesPerSort, 1)) {
    waiting_.reserve(size_t(n / share_) + 2);
    waiting_.push_back(Whole<E>(n));
    unfinished_ = 1;
  }

  /* False after a stop; the entries are then in no particular order. */
  bool Run(unsigned threads) {
    asker_ = std::this_thread::get_id();
    ++gThreadedSorts;
    /* Each of the threads' shares takes parts until none is left; a share
       begun after that ends at once. */
    const bool done = nbpool::RunAsking(
        threads, threads, [this](size_t) { Work(); },
        [this] {
          if (!StopComputation()) return false;
          const std::lock_guard<std::mutex> hold(lock_);
          stop_.store(true);
          partAdded_.notify_all();
          return true;
        },
        kThreadedStopPoll);
    return done && !stop_.load();
  }

 private:
  /* Whether the user stopped: the pool's threads look at what this thread
     found; where no helper came and this thread takes a share itself, it
     asks as it goes, as a sort on this thread alone does. */
  bool Stopped() {
    if (stop_.load(std::memory_order_relaxed)) return true;
    if (std::this_thread::get_id() != asker_ || !StopComputation()) return false;
    stop_.store(true);
    return true;
  }

  void Work() {
    const auto stopped = [this] { return Stopped(); };
    const auto handOff = [this](const Part<E>& p) {
      if (p.right - p.left < share_) return false;
      const std::lock_guard<std::mutex> hold(lock_);
      waiting_.push_back(p); /* never beyond the room reserved: waiting parts are disjoint */
      ++unfinished_;
      partAdded_.notify_one();
      return true;
    };
    const bool asker = std::this_thread::get_id() == asker_;
    for (;;) {
      Part<E> part;
      {
        std::unique_lock<std::mutex> hold(lock_);
        const auto ready = [this] { return !waiting_.empty() || unfinished_ == 0 || stop_.load(); };
        if (asker) {
          while (!partAdded_.wait_for(hold, kThreadedStopPoll, ready)) {
            hold.unlock();
            const bool asked = Stopped();
            hold.lock();
            if (asked) partAdded_.notify_all();
          }
        } else {
          partAdded_.wait(hold, ready);
        }
        if (waiting_.empty() || stop_.load()) return;
        part = waiting_.back();
        waiting_.pop_back();
      }
      if (!HoarePart(e_, part, less_, stopped, handOff, ties_)) {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_.store(true);
        partAdded_.notify_all();
        return;
      }
      const std::lock_guard<std::mutex> hold(lock_);
      if (--unfinished_ == 0) partAdded_.notify_all();
    }
  }

  const S e_;
  const Less less_;
  TieOrders* const ties_;
  const SInt32 n_;
  const SInt32 share_;
  std::mutex lock_;
  std::condition_variable partAdded_;
  std::vector<Part<E>> waiting_;
  SInt32 unfinished_ = 0; /* parts waiting or being sorted */
  std::atomic<bool> stop_{false};
  std::thread::id asker_;
};

/* QuickSort's permutation of the entries, on several threads when there
   are many. */
template <typename S, typename Less>
bool HoareSort(S e, SInt32 n, Less less) {
  if (n < 2) return true;
  std::unique_ptr<TieOrders> ties(new (std::nothrow) TieOrders);
  const unsigned threads = SortThreads();
  if (threads < 2 || n < gThreadedSortFrom) return HoareSortHere(e, n, less, ties.get());
  /* The first question comes before any work, as on one thread. */
  if (StopComputation()) return false;
  try {
    SharedSort<S, Less> sort(e, n, less, ties.get());
    return sort.Run(threads);
  } catch (const std::bad_alloc&) {
    return HoareSortHere(e, n, less, ties.get());
  }
}

}  // namespace

void SetSortThreads(unsigned threads, SInt32 minimumRows) {
  gSortThreads = std::min(threads, 64u);
  gThreadedSortFrom = minimumRows > 1 ? minimumRows : kThreadedSortFrom;
}

UInt32 ThreadedSorts() { return gThreadedSorts.load(); }

unsigned SortThreadsFor(SInt32 rows) { return rows < gThreadedSortFrom ? 1 : SortThreads(); }

void RunOnSortThreads(unsigned threads, size_t count, const std::function<void(size_t)>& task) {
  (void)nbpool::Run(threads, count, task);
}

bool ReadKeyNumbers(ObjectID variable, const SortKeyAccess& access, SInt32 rows, bool ascending, KeyNumbers* out) {
  try {
    out->assign(size_t(std::max<SInt32>(rows, 0)), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (rows < 1) return true;
  const bool read = access.span != nullptr ? ReadSpan(access, rows, *out) : ReadThroughVariable(variable, rows, *out);
  if (!read) return false;
  if (!ascending) {
    for (double& x : *out) x = -x;
  }
  return true;
}

namespace {

/* The sort's entries are fresh memory, whose first touch costs a fault for
   every page: a large block of them is one of whole huge pages (see
   PlatformAllocateLarge), not one the heap places anywhere, whose ends (and
   all of it where the advice comes late) would fault 4 KB at a time, about
   500 faults for a million rows, each dearer on a virtual machine than the
   sort's passes over its page. */
struct FreeLarge {
  size_t bytes = 0;
  void operator()(void* block) const { PlatformFreeLarge(block, bytes); }
};
template <typename E>
using Entries = std::unique_ptr<E[], FreeLarge>;

/* Room for `rows` entries, left unset; throws std::bad_alloc. */
template <typename E>
Entries<E> NewEntries(SInt32 rows) {
  static_assert(std::is_trivial_v<E>);
  const size_t bytes = size_t(std::max<SInt32>(rows, 1)) * sizeof(E);
  void* block = PlatformAllocateLarge(bytes);
  if (block == nullptr) throw std::bad_alloc();
  PlatformTouchHugePages(block, bytes);
  return Entries<E>(static_cast<E*>(block), FreeLarge{bytes});
}

/* The caller's room for `rows` entries, its huge pages touched, else a
   block of the sort's own in `own`; nil without memory. */
template <typename E>
E* RoomOrOwn(void* room, SInt32 rows, Entries<E>* own) {
  if (room != nullptr) {
    PlatformTouchHugePages(room, size_t(rows) * sizeof(E));
    return static_cast<E*>(room);
  }
  try {
    *own = NewEntries<E>(rows);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return own->get();
}

/* task(from, to) for blocks of the positions 0..rows - 1 that together
   cover them, on threads for a large sort (a pass that fills or reads the
   entries, whose fresh pages are most of its cost). */
template <typename Task>
void OverBlocks(SInt32 rows, Task task) {
  constexpr size_t kBlocksPerThread = 4;
  const unsigned threads = SortThreadsFor(rows);
  const size_t blocks = threads > 1 ? size_t(threads) * kBlocksPerThread : 1;
  RunOnSortThreads(threads, blocks,
                   [&](size_t b) { task(size_t(rows) * b / blocks, size_t(rows) * (b + 1) / blocks); });
}

/* The sorted entries' rows into the permutation. */
template <typename E>
void WriteBack(const E* entries, SInt32 rows, UInt32* permutation) {
  PlatformTouchHugePages(permutation, size_t(rows) * sizeof(UInt32));
  OverBlocks(rows, [&](size_t from, size_t to) {
    for (size_t p = from; p < to; ++p) permutation[p] = entries[p].row;
  });
}

/* The sort over entries of type E, whose first key `keyOf` gives by row
   (from 0); the keys after the first are `keys` from `laterFrom` on. */
template <typename E, typename KeyOf>
SortOutcome SortEntries(const std::vector<KeyNumbers>& keys, size_t laterFrom, SInt32 rows, UInt32* permutation,
                        KeyOf keyOf) {
  Entries<E> entries;
  std::vector<const double*> later;
  try {
    /* Left unset until the fill below. */
    entries = NewEntries<E>(rows);
    for (size_t k = laterFrom; k < keys.size(); ++k) later.push_back(keys[k].data());
  } catch (const std::bad_alloc&) {
    return SortOutcome::kNoMemory;
  }
  OverBlocks(rows, [&](size_t from, size_t to) {
    for (size_t p = from; p < to; ++p) entries[p] = E{keyOf(permutation[p] - 1), permutation[p]};
  });
  const PackedEntries<E> packed{entries.get()};
  const bool done = later.empty() ? HoareSort(packed, rows, ByFirstKey{})
                                  : HoareSort(packed, rows, ByKeys{later.data(), later.size()});
  if (!done) return SortOutcome::kStopped;
  WriteBack(entries.get(), rows, permutation);
  return SortOutcome::kSorted;
}

}  // namespace

SortOutcome SortPermutation(const std::vector<KeyNumbers>& keys, SInt32 rows, UInt32* permutation) {
  if (rows < 2 || keys.empty()) return SortOutcome::kSorted;
  const KeyNumbers& first = keys.front();
  /* A first key of whole numbers (a text key's ranks, levels, counts)
     sorts in entries of half the size. */
  if (AllWhole(first)) {
    return SortEntries<WholeEntry>(keys, 1, rows, permutation, [&first](UInt32 r) { return WholeKey(first[r]); });
  }
  return SortEntries<Entry>(keys, 1, rows, permutation, [&first](UInt32 r) { return first[r]; });
}

bool SortRowsByNumberKey(const SortKeyAccess& access, SInt32 rows, bool ascending, UInt32* permutation,
                         SortOutcome* outcome, void* room) {
  if (access.span == nullptr) return false;
  ColumnRowSpan span{};
  if (access.span(access.context, 1, std::max<SInt32>(rows, 0), &span) != noErr || span.dataType == kTextType) {
    return false;
  }
  const size_t width = WidthOf(span.dataType);
  if (width == 0) return false;
  const SInt32 held = span.values == nullptr ? 0 : std::clamp<SInt32>(span.count, 0, rows);
  if (held > 0 && size_t(span.width) != width) return false;
  const UInt32 type = span.dataType;
  const UInt8* values = span.values;
  if (rows < 2) {
    double x;
    if (held > 0 && !NumberOf(type, values, values, &x)) return false;
    *outcome = SortOutcome::kSorted;
    return true;
  }
  static_assert(sizeof(double) == kSingleKeyEntryBytes && sizeof(WholeEntry) == kSingleKeyEntryBytes);
  Entries<double> own;
  double* const keys = RoomOrOwn(room, rows, &own);
  if (keys == nullptr) {
    *outcome = SortOutcome::kNoMemory;
    return true;
  }
  /* Position p holds row p + 1 (the order 1..n): its number, as
     ReadKeyNumbers makes it, goes to keys[p], in one pass over the stored
     values that also asks whether every row has a number and whether all
     are whole (see AllWhole). */
  std::atomic<bool> read{true}, whole{true};
  OverBlocks(rows, [&](size_t from, size_t to) {
    bool blockWhole = true;
    for (size_t p = from; p < to; ++p) {
      double x = kMissingKey;
      if (p < size_t(held)) {
        const UInt8* at = values + p * width;
        if (!NumberOf(type, at, at, &x)) {
          read.store(false, std::memory_order_relaxed);
          return;
        }
        blockWhole = blockWhole && WholeKeyNumber(x);
      }
      keys[p] = ascending ? x : -x;
    }
    if (!blockWhole) whole.store(false, std::memory_order_relaxed);
  });
  if (!read.load()) return false;
  if (whole.load()) {
    /* Whole keys sort in whole entries of the same size, made in place. */
    UInt8* const bytes = reinterpret_cast<UInt8*>(keys);
    OverBlocks(rows, [&](size_t from, size_t to) {
      for (size_t p = from; p < to; ++p) {
        double x;
        std::memcpy(&x, bytes + p * sizeof x, sizeof x);
        const WholeEntry w{WholeKey(x), permutation[p]};
        std::memcpy(bytes + p * sizeof w, &w, sizeof w);
      }
    });
    WholeEntry* const entries = reinterpret_cast<WholeEntry*>(bytes);
    if (!HoareSort(PackedEntries<WholeEntry>{entries}, rows, ByFirstKey{})) {
      *outcome = SortOutcome::kStopped;
      return true;
    }
    WriteBack(entries, rows, permutation);
    *outcome = SortOutcome::kSorted;
    return true;
  }
  /* The permutation is the rows' array: a stopped sort leaves it in no
     particular order, which the caller does not use. */
  *outcome = HoareSort(SplitEntries{keys, permutation}, rows, ByFirstKey{}) ? SortOutcome::kSorted
                                                                           : SortOutcome::kStopped;
  return true;
}

SortOutcome SortRowsByWrittenRanks(bool ascending, SInt32 rows, UInt32* permutation,
                                   const std::function<bool(UInt32* at, size_t stride)>& write, void* room) {
  if (rows < 2) return SortOutcome::kSorted;
  /* The writer fills the entries' two words in place. */
  static_assert(sizeof(WholeEntry) == kSingleKeyEntryBytes && sizeof(WholeEntry) == 2 * sizeof(UInt32) &&
                offsetof(WholeEntry, key) == 0 && offsetof(WholeEntry, row) == sizeof(UInt32));
  Entries<WholeEntry> own;
  WholeEntry* const entries = RoomOrOwn(room, rows, &own);
  if (entries == nullptr) return SortOutcome::kNoMemory;
  if (!write(&entries[0].key, 2)) return SortOutcome::kNoMemory;
  /* ReadKeyNumbers makes a rank r the number r (-r descending) and a
     missing text +infinity (-infinity), and WholeKey maps those to
     r + 2^31 (2^31 - r) and 2^32 - 1 (0). The ranks as written, with the
     missing rank the largest, keep every `<` and tie of those ascending,
     and with `>` in place of `<` descending, so the sort takes the same
     steps on them. */
  const PackedEntries<WholeEntry> packed{entries};
  const bool done = ascending ? HoareSort(packed, rows, ByFirstKey{}) : HoareSort(packed, rows, ByFirstKeyDescending{});
  if (!done) return SortOutcome::kStopped;
  WriteBack(entries, rows, permutation);
  return SortOutcome::kSorted;
}

}  // namespace nbsort
