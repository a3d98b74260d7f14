/*
** Sorting the rows of a data set by one or more key columns.
**
** The sort computes a permutation of the row numbers (entry p holds the row
** that goes to position p); the data set then moves every column, its
** inclusion variable and its row-number variable once by that permutation
** in one undoable window transaction (1877), whose undo record is the
** permutation. Nothing is reordered until the permutation is complete, so a
** user stop leaves the data as it was.
**
** Values compare as CompareFingers orders them: values of different types
** compare equal, a missing value after any other. An ascending key thus
** puts missing values last and a descending key puts them first. The
** quicksort is not stable: rows equal on every key keep whatever order it
** leaves them in.
**
** The keys are read once as numbers that order as the values do (a text key
** as the ranks of its distinct texts) and the permutation is sorted by them
** with the generic quicksort's own steps (sort_keys.cpp), so the order is
** the one the comparison of the values gives, ties included. Keys that have
** no such numbers are compared as values, through SortRowsLess and the
** generic quicksort: that comparison allocates nothing (a data column's
** values are read from its own block into Fingers on the stack; only a key
** without direct access is read through the variable), and a text key with
** ranks compares two integers.
*/
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "app_shell.h"
#include "browsers.h"
#include "busy_signals.h"
#include "cmdo_dialogs.h"
#include "data_column.h"
#include "data_set.h"
#include "draw_helpers.h"
#include "list_control.h"
#include "datasheet_commands.h"
#include "finger.h"
#include "om_classes.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "variables.h"
#include "window_transactions.h"
#include "datasheet/sort_keys.h"

namespace {

SortRowsContext& Context(SortRecord* record) { return *static_cast<SortRowsContext*>(record->context); }

UInt32* Permutation(const SortRowsContext& c) { return reinterpret_cast<UInt32*>(*c.permutation); }

/* The 'enum' element is the level, which a Finger keeps in its second byte. */
constexpr size_t kEnumLevelByte = 1;

/* Reads one value without copying it to the heap: numbers and levels into
   the Finger, a text into `text` (on the caller's stack), which the Finger
   points at. */
bool ReadDirect(const SortKeyAccess& a, UInt32 row, Finger* f, Str255 text) {
  ColumnRowSpan span{};
  if (a.span(a.context, SInt32(row), 1, &span) != noErr) return false;
  ClearFinger(f);
  f->type = span.dataType;
  if (span.count < 1 || span.values == nullptr) {
    ReturnMissing(f);
    return true;
  }
  if (span.dataType == kTextType) {
    UInt32 slot = 0;
    std::memcpy(&slot, span.values, sizeof slot);
    if (slot == 0 || span.texts == nullptr) {
      PointFingerAtString(f, nullptr);
      return true;
    }
    SSWStringPtr2Str255(SSGetWPtrToString(span.texts, slot), text);
    PointFingerAtString(f, text);
  } else if (span.dataType == kEnumType) {
    f->value[kEnumLevelByte] = span.values[0];
  } else {
    std::memcpy(f->value, span.values, size_t(std::clamp<SInt16>(span.width, 0, SInt16(sizeof f->value))));
  }
  return true;
}

SInt16 CompareKeyRows(const SortRowsContext& c, SInt32 k, ObjectID variable, UInt32 r, UInt32 s) {
  Finger a, b;
  Str255 ta, tb;
  const SortKeyAccess* access = c.access == nullptr ? nullptr : &c.access[k];
  if (access != nullptr && access->ranks != nullptr) {
    const UInt32 ra = access->ranks[r - 1], rb = access->ranks[s - 1];
    return SInt16((ra > rb) - (ra < rb));
  }
  if (access != nullptr && access->span != nullptr && ReadDirect(*access, r, &a, ta) && ReadDirect(*access, s, &b, tb)) {
    return CompareFingers(&a, &b);
  }
  ClearFinger(&a);
  ClearFinger(&b);
  (void)GetValue(&a, variable, r, 0, nullptr);
  (void)GetValue(&b, variable, s, 0, nullptr);
  const SInt16 order = CompareFingers(&a, &b);
  DisposeFinger(&a);
  DisposeFinger(&b);
  return order;
}

}  // namespace

SortKeyAccess SortKeyDirectAccess(ObjectID variable) {
  SortKeyAccess a;
  FastAccessMessage m{};
  m.header.target = variable;
  m.header.code = kColFastAccess;
  if (OMSendMessage(&m.header) != kOMDone || m.spanReader == nullptr) return a;
  ColumnRowSpan probe{};
  if (m.spanReader(m.context, 1, 0, &probe) != noErr) return a;
  a.span = m.spanReader;
  a.context = m.context;
  return a;
}

/* A hash of a Str255's length and characters, eight bytes at a time (the
   bytes past the text's end are not read into it). */
UInt32 TextHash(const unsigned char* text) {
  const size_t n = size_t(text[0]) + 1;
  UInt64 h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    UInt64 word;
    std::memcpy(&word, text + i, sizeof word);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < n) {
    UInt64 word = 0;
    std::memcpy(&word, text + i, n - i);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 29;
  return UInt32(h ^ (h >> 32));
}

namespace {

/* The distinct texts met so far, each kept once and numbered from 0 in the
   order met: equal texts in different slots are told apart by their bytes,
   as the Str255 the comparison would see (a slot the store does not hold
   reads as the empty text). */
class TextNumbers {
 public:
  TextNumbers(StringStore texts, const SSReadingView& view) : texts_(texts), view_(view), table_(1024, 0) {}

  /* The text number of a slot. */
  UInt32 OfSlot(UInt32 slot) {
    Str255 text;
    const UInt8* stored = SSViewString(view_, slot);
    SSWStringPtr2Str255(stored != nullptr ? static_cast<const void*>(stored) : SSGetWPtrToString(texts_, slot), text);
    return OfText(text);
  }

  /* The number of a text already met, or kNotMet; reads only, so that
     several threads may ask at once while no text is added. */
  static constexpr UInt32 kNotMet = 0xFFFFFFFF;
  UInt32 Find(const unsigned char* text) const {
    const size_t mask = table_.size() - 1;
    for (size_t probe = TextHash(text) & mask; table_[probe] != 0; probe = (probe + 1) & mask) {
      const unsigned char* other = pool_.data() + at_[table_[probe] - 1];
      if (other[0] == text[0] && std::memcmp(other + 1, text + 1, text[0]) == 0) return table_[probe] - 1;
    }
    return kNotMet;
  }

  UInt32 OfText(const unsigned char* text) {
    const UInt32 hash = TextHash(text);
    size_t mask = table_.size() - 1, probe = hash & mask;
    while (table_[probe] != 0) {
      const unsigned char* other = Text(table_[probe] - 1);
      if (other[0] == text[0] && std::memcmp(other + 1, text + 1, text[0]) == 0) return table_[probe] - 1;
      probe = (probe + 1) & mask;
    }
    at_.push_back(pool_.size());
    pool_.insert(pool_.end(), text, text + text[0] + 1);
    table_[probe] = UInt32(at_.size());
    if (2 * at_.size() > table_.size()) {
      /* Grow and put every text back. */
      std::vector<UInt32> bigger(table_.size() * 2, 0);
      mask = bigger.size() - 1;
      for (UInt32 d = 1; d <= at_.size(); ++d) {
        size_t q = TextHash(Text(d - 1)) & mask;
        while (bigger[q] != 0) q = (q + 1) & mask;
        bigger[q] = d;
      }
      table_.swap(bigger);
    }
    return UInt32(at_.size() - 1);
  }

  size_t Count() const { return at_.size(); }
  unsigned char* Text(size_t number) { return pool_.data() + at_[number]; }

 private:
  StringStore texts_;
  SSReadingView view_;
  std::vector<unsigned char> pool_;
  std::vector<size_t> at_;
  std::vector<UInt32> table_; /* text number + 1, open addressing */
};

/* From this many rows of slots rising with the rows, blocks of rows are
   numbered on several threads, each with its own texts, and the blocks'
   texts then numbered once more together; the ranks come from the texts
   alone, so they are the same. */
constexpr SInt32 kBlocksPerThread = 4;
/* From this many distinct texts their sort is shared among the threads. */
constexpr size_t kTextsSortedInPiecesFrom = 1024;

}  // namespace

namespace {

/* Whether a key is a text read in place, which has ranks. */
bool HasTextRanks(const SortKeyAccess& access, SInt32 rows, ColumnRowSpan* span) {
  if (access.span == nullptr || rows < 1) return false;
  if (access.span(access.context, 1, rows, span) != noErr || span->dataType != kTextType) return false;
  return span->count <= 0 || (span->values != nullptr && span->width == SInt16(sizeof(UInt32)));
}

/* Where the ranks go: row r's at at[r * stride], and with `withRows` its
   row number (r + 1) beside it, at at[r * stride + 1]: a sort's entries
   take them in place. Every row is written, first by Start. */
struct RankSink {
  UInt32* at;
  size_t stride;
  bool withRows;
  UInt32& operator[](size_t r) const { return at[r * stride]; }
  void Start(size_t r, UInt32 value) const {
    at[r * stride] = value;
    if (withRows) at[r * stride + 1] = UInt32(r + 1);
  }
};

/* The ranks of a text key into `ranks`; false when the key has none (see
   HasTextRanks) or the memory is lacking. */
bool WriteTextKeyRanks(const SortKeyAccess& access, SInt32 rows, const RankSink& ranks) {
  ColumnRowSpan span{};
  if (!HasTextRanks(access, rows, &span)) return false;
  try {
    /* Rows past the values the column holds read as missing, as ReadDirect
       answers them. */
    const size_t held = span.texts == nullptr ? 0 : size_t(std::clamp<SInt32>(span.count, 0, rows));
    /* Each row owns its slot, so equal texts sit in different slots; each
       distinct text is numbered once. Row r's text number goes into
       ranks[r] until the ranks replace it. */
    SSReadingView view;
    (void)SSBeginReading(span.texts, &view);
    TextNumbers numbers(span.texts, view);
    /* Rows and slots need not run in the same order (a sort moves the slots
       with the rows), so the slots are read in their own order: the store is
       then read front to back instead of at random. */
    constexpr UInt32 kUnread = 0xFFFFFFFF, kWanted = 0xFFFFFFFE;
    auto slotOf = [&span](size_t r) {
      UInt32 slot = 0;
      std::memcpy(&slot, span.values + r * sizeof(UInt32), sizeof slot);
      return slot;
    };
    /* Slots that rise with the rows (a column as the import or typing made
       it; a missing text holds none) are read in row order as they stand. */
    bool rising = true;
    for (size_t r = 0, last = 0; r < held && rising; ++r) {
      const UInt32 slot = slotOf(r);
      if (slot == 0) continue;
      rising = slot > last;
      last = slot;
    }
    const unsigned threads = rising ? nbsort::SortThreadsFor(SInt32(held)) : 1;
    if (threads < 2) {
      for (size_t r = 0; r < size_t(rows); ++r) ranks.Start(r, kSortMissingRank);
    }
    /* With blocks: block b's text numbers among all the texts. */
    std::vector<std::vector<UInt32>> together;
    if (threads > 1) {
      const size_t blocks = size_t(threads) * kBlocksPerThread;
      std::vector<std::unique_ptr<TextNumbers>> ofBlock(blocks);
      for (auto& b : ofBlock) b = std::make_unique<TextNumbers>(span.texts, view);
      std::atomic<bool> lacking{false};
      /* Each block writes every one of its rows, those past the values
         held as missing. */
      nbsort::RunOnSortThreads(threads, blocks, [&](size_t b) {
        try {
          const size_t from = held * b / blocks, end = held * (b + 1) / blocks;
          for (size_t r = from; r < end; ++r) {
            const UInt32 slot = slotOf(r);
            ranks.Start(r, slot != 0 ? ofBlock[b]->OfSlot(slot) : kSortMissingRank);
          }
          const size_t pastFrom = held + (size_t(rows) - held) * b / blocks;
          const size_t pastEnd = held + (size_t(rows) - held) * (b + 1) / blocks;
          for (size_t r = pastFrom; r < pastEnd; ++r) ranks.Start(r, kSortMissingRank);
        } catch (const std::bad_alloc&) {
          lacking = true;
        }
      });
      if (lacking) return false;
      /* Each block's numbers are then those of the texts together: the
         first block's texts are numbered here, the other blocks look theirs
         up on the threads (the table is only read meanwhile), and the texts
         none of those held are numbered here after, block by block. */
      together.resize(blocks);
      for (size_t b = 0; b < blocks; ++b) together[b].resize(ofBlock[b]->Count());
      for (size_t d = 0; d < together[0].size(); ++d) together[0][d] = numbers.OfText(ofBlock[0]->Text(d));
      nbsort::RunOnSortThreads(threads, blocks - 1, [&](size_t b) {
        for (size_t d = 0; d < together[b + 1].size(); ++d) {
          together[b + 1][d] = numbers.Find(ofBlock[b + 1]->Text(d));
        }
      });
      for (size_t b = 1; b < blocks; ++b) {
        for (size_t d = 0; d < together[b].size(); ++d) {
          if (together[b][d] == TextNumbers::kNotMet) together[b][d] = numbers.OfText(ofBlock[b]->Text(d));
        }
      }
      ofBlock.clear();
    } else if (rising) {
      for (size_t r = 0; r < held; ++r) {
        const UInt32 slot = slotOf(r);
        if (slot != 0) ranks[r] = numbers.OfSlot(slot);
      }
    } else {
      std::vector<UInt32> ofSlot(size_t(view.slotCount) + 1, kUnread);
      for (size_t r = 0; r < held; ++r) {
        const UInt32 slot = slotOf(r);
        if (slot != 0 && slot <= view.slotCount) ofSlot[slot] = kWanted;
      }
      for (UInt32 slot = 1; slot <= view.slotCount; ++slot) {
        if (ofSlot[slot] == kWanted) ofSlot[slot] = numbers.OfSlot(slot);
      }
      for (size_t r = 0; r < held; ++r) {
        const UInt32 slot = slotOf(r);
        if (slot != 0) ranks[r] = slot <= view.slotCount ? ofSlot[slot] : numbers.OfSlot(slot);
      }
    }
    auto compare = [&numbers](size_t x, size_t y) {
      Finger a, b;
      PointFingerAtString(&a, numbers.Text(x));
      PointFingerAtString(&b, numbers.Text(y));
      return CompareFingers(&a, &b);
    };
    const auto less = [&compare](size_t x, size_t y) { return compare(x, y) < 0; };
    std::vector<size_t> order(numbers.Count());
    for (size_t d = 0; d < order.size(); ++d) order[d] = d;
    /* A rank is the number of classes of equal texts before its text's, so
       any sort of the texts gives the same ranks: many texts are sorted in
       pieces on the threads and the pieces merged. */
    const size_t pieces = threads > 1 && order.size() >= kTextsSortedInPiecesFrom ? size_t(threads) : 1;
    const auto piece = [&order, pieces](size_t p) { return order.begin() + std::ptrdiff_t(order.size() * p / pieces); };
    nbsort::RunOnSortThreads(threads, pieces, [&](size_t p) { std::sort(piece(p), piece(p + 1), less); });
    for (size_t width = 1; width < pieces; width *= 2) {
      nbsort::RunOnSortThreads(threads, (pieces + 2 * width - 1) / (2 * width), [&](size_t m) {
        const size_t from = m * 2 * width;
        if (from + width < pieces) {
          std::inplace_merge(piece(from), piece(from + width), piece(std::min(from + 2 * width, pieces)), less);
        }
      });
    }
    /* Texts that compare equal share a rank: whether each text differs from
       the one before is asked on the threads, the ranks counted here. */
    std::vector<UInt8> differs(order.size(), 0);
    nbsort::RunOnSortThreads(threads, pieces, [&](size_t p) {
      for (size_t n = std::max<size_t>(order.size() * p / pieces, 1), end = order.size() * (p + 1) / pieces; n < end;
           ++n) {
        differs[n] = compare(order[n - 1], order[n]) != 0;
      }
    });
    std::vector<UInt32> rankOf(numbers.Count(), 0);
    UInt32 rank = 0;
    for (size_t n = 1; n < order.size(); ++n) {
      rank += differs[n];
      rankOf[order[n]] = rank;
    }
    if (together.empty()) {
      for (size_t r = 0; r < held; ++r) {
        if (ranks[r] != kSortMissingRank) ranks[r] = rankOf[ranks[r]];
      }
    } else {
      const size_t blocks = together.size();
      nbsort::RunOnSortThreads(threads, blocks, [&](size_t b) {
        const std::vector<UInt32>& number = together[b];
        for (size_t r = held * b / blocks, end = held * (b + 1) / blocks; r < end; ++r) {
          if (ranks[r] != kSortMissingRank) ranks[r] = rankOf[number[ranks[r]]];
        }
      });
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

SortRanks SortTextKeyRanks(const SortKeyAccess& access, SInt32 rows) {
  ColumnRowSpan span{};
  if (!HasTextRanks(access, rows, &span)) return {};
  SortRanks ranks;
  try {
    ranks.reserve(size_t(rows));
    PlatformAdviseHugePages(ranks.data(), ranks.capacity() * sizeof(UInt32));
    /* Left unset here: the ranks' writer writes every row. */
    ranks.resize(size_t(rows));
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!WriteTextKeyRanks(access, rows, RankSink{ranks.data(), 1, false})) return {};
  return ranks;
}


Boolean SortRowsLess(SortRecord* record, SInt32 i, SInt32 j) {
  SortRowsContext& c = Context(record);
  if (c.stop != 0 || StopComputation()) {
    c.stop = 1;
    record->stop = 1;
    return false;
  }
  if (i == j) return false;
  const UInt32 r = Permutation(c)[i - 1];
  const UInt32 s = Permutation(c)[j - 1];
  const SortKey* keys = reinterpret_cast<const SortKey*>(*c.keys);
  for (SInt32 k = 0; k < c.keyCount; ++k) {
    const SInt16 order = CompareKeyRows(c, k, keys[k].variable, r, s);
    if (order < 0) return keys[k].ascending != 0;
    if (order > 0) return keys[k].ascending == 0;
  }
  return false;
}

void SortRowsSwap(SortRecord* record, SInt32 i, SInt32 j) {
  UInt32* p = Permutation(Context(record));
  std::swap(p[i - 1], p[j - 1]);
}

OMStatus SortDataSetRows(ObjectID dataSet, const SortKey* keys, SInt32 keyCount, ConstStr255Param undoName) {
  if (ReturnDataSetPtr(dataSet) == nullptr || keys == nullptr || keyCount < 1) return paramErr;
  const SInt32 rows = GetDataSetRowCount(dataSet);
  SortRowsContext c{};
  c.keyCount = keyCount;
  c.keys = NewHandle(Size(keyCount) * Size(sizeof(SortKey)));
  c.permutation = NewHandle(Size(std::max<SInt32>(rows, 1)) * Size(sizeof(UInt32)));
  if (c.keys == nullptr || c.permutation == nullptr) {
    if (c.keys != nullptr) DisposeHandle(c.keys);
    if (c.permutation != nullptr) DisposeHandle(c.permutation);
    return memFullErr;
  }
  std::copy(keys, keys + keyCount, reinterpret_cast<SortKey*>(*c.keys));
  for (SInt32 p = 0; p < rows; ++p) Permutation(c)[p] = UInt32(p + 1);
  (void)SetDataSetSelection(dataSet, 0);

  std::vector<bool> prepared(size_t(keyCount), false);
  std::vector<SortKeyAccess> access(static_cast<size_t>(keyCount));
  std::vector<SortRanks> ranks(static_cast<size_t>(keyCount));
  std::vector<nbsort::KeyNumbers> numbers(static_cast<size_t>(keyCount));
  SignalStart();
  bool byNumbers = true;
  nbsort::SortOutcome outcome = nbsort::SortOutcome::kNoMemory;
  /* The helpers every pass of the sort shares, gone before the columns
     move (those have their own). */
  std::optional<nbsort::SortCrew> crew;
  crew.emplace(rows);
  for (SInt32 k = 0; k < keyCount; ++k) {
    prepared[size_t(k)] = PrepVariableForAccess(keys[k].variable) != 0;
    access[size_t(k)] = SortKeyDirectAccess(keys[k].variable);
    ColumnRowSpan span{};
    if (keyCount == 1 && HasTextRanks(access[0], rows, &span)) {
      /* A text key alone is sorted from its ranks, written straight into
         the sort's entries, in the steps the numbers made of them would
         take; without them its texts are compared. */
      outcome = nbsort::SortRowsByWrittenRanks(keys[0].ascending != 0, rows, Permutation(c),
                                               [&access, rows](UInt32* at, size_t stride) {
                                                 return WriteTextKeyRanks(access[0], rows, RankSink{at, stride, true});
                                               });
      byNumbers = false;
      break;
    }
    ranks[size_t(k)] = SortTextKeyRanks(access[size_t(k)], rows);
    if (!ranks[size_t(k)].empty()) access[size_t(k)].ranks = ranks[size_t(k)].data();
    if (byNumbers) {
      byNumbers = nbsort::ReadKeyNumbers(keys[k].variable, access[size_t(k)], rows, keys[k].ascending != 0,
                                         &numbers[size_t(k)]);
    }
  }
  if (byNumbers) {
    for (SInt32 k = 0; k < keyCount; ++k) {
      access[size_t(k)].ranks = nullptr;
      SortRanks().swap(ranks[size_t(k)]);
    }
  }
  if (byNumbers) outcome = nbsort::SortPermutation(numbers, rows, Permutation(c));
  std::vector<nbsort::KeyNumbers>().swap(numbers);
  if (outcome == nbsort::SortOutcome::kStopped) {
    c.stop = 1;
  } else if (outcome == nbsort::SortOutcome::kNoMemory) {
    /* Keys that are not all numbers, or no memory for the entries: the
       values are compared as they stand. */
    c.access = access.data();
    SortRecord record{};
    record.count = rows;
    record.less = SortRowsLess;
    record.swap = SortRowsSwap;
    record.context = &c;
    (void)QuickSort(&record);
  }
  crew.reset();
  SignalEnd();
  for (SInt32 k = 0; k < keyCount; ++k) {
    if (prepared[size_t(k)]) (void)UnprepVariableForAccess(keys[k].variable);
  }

  OMStatus status = kOMDone;
  if (c.stop != 0) {
    status = kOMStoppedByUser;
  } else {
    const SInt16 begun = BeginWindowTransaction(dataSet, undoName);
    status = begun;
    if (begun == 0) {
      DSListMessage m{};
      m.header.target = dataSet;
      m.header.code = kDSReorderRows;
      m.count = rows;
      m.list = c.permutation;
      status = OMSendMessage(&m.header);
      if (status != kOMDone) {
        UndoWindowTransaction(dataSet);
        ForgetWindowUndo(dataSet);
      } else {
        (void)EndWindowTransaction(dataSet);
      }
    }
  }
  DisposeHandle(c.permutation);
  DisposeHandle(c.keys);
  return status;
}

/* ---- the sort dialog ('DCmd' 1024) ---- */

namespace {

/* The undo name when the dialog has none: 'STR#' 1022 item 17. */
constexpr SInt16 kSortTexts = 1022, kSortUndoName = 17;
constexpr SInt16 kOK = 1, kAddKeys = 3, kRemoveKeys = 4, kAvailableList = 6, kKeyList = 7;
constexpr SInt16 kIconBox = 16;
constexpr SInt16 kAscendingIcon = 1, kDescendingIcon = 2;
constexpr SInt16 kSrcCopy = 0;

struct SortDialogData {
  std::vector<ObjectID> variables; /* every variable, in the data set's order */
  std::vector<SortKey> keys;
  SInt16 focus = 0;                /* the list last clicked */
};
/* The dialog is modal: its data lives on the running command's stack. */
SortDialogData* gSort = nullptr;

void SetEnabledItem(ObjectID dialog, SInt16 item, bool on) {
  if (on) (void)SetCmdoItemEnabled(dialog, item);
  else (void)SetCmdoItemDisabled(dialog, item);
}

bool IsKey(const SortDialogData& d, ObjectID v) {
  return std::any_of(d.keys.begin(), d.keys.end(), [v](const SortKey& k) { return k.variable == v; });
}

std::vector<ObjectID> Available(const SortDialogData& d) {
  std::vector<ObjectID> out;
  for (ObjectID v : d.variables) {
    if (!IsKey(d, v)) out.push_back(v);
  }
  return out;
}

std::string NameOf(ObjectID v) {
  Str255 name;
  GetVariableName(v, name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

/* The key list's lines: the direction's icon at the left, then the name. */
UInt32 SortKeyListProc(ListProcParams* p) {
  if (gSort == nullptr || p->line < 1 || size_t(p->line) > gSort->keys.size()) return 1;
  SortKey& key = gSort->keys[size_t(p->line - 1)];
  Rect box = p->lineRect;
  box.right = SInt16(box.left + kIconBox);
  box.bottom = SInt16(box.top + kIconBox);
  if (p->message == kListDrawLine) {
    PlotNSICN(kSortKeyIcons, key.ascending != 0 ? kAscendingIcon : kDescendingIcon, &box, false, kSrcCopy);
    Str255 name;
    GetVariableName(key.variable, name);
    FontInfo fi;
    GetFontInfo(&fi);
    MoveTo(SInt16(box.right + 4), SInt16(p->lineRect.top + fi.ascent));
    DrawString(name);
  } else if (p->message == kListLineText) {
    GetVariableName(key.variable, p->text);
  }
  return 1;
}

/* The arrow box of the key line under a local point, or 0. */
SInt16 ArrowLineAt(ListRecord* keys, Point local, Rect* box) {
  if (keys == nullptr || !PtInRect(local, &keys->listRect)) return 0;
  SInt16 line = 0;
  FindWhere(keys, local.v, &line, nullptr);
  if (line < 1 || line > keys->lineCount || size_t(line) > gSort->keys.size()) return 0;
  Rect r;
  GetClippedListRect(keys, line, &r);
  *box = r;
  box->right = SInt16(box->left + kIconBox);
  box->bottom = SInt16(std::min<SInt32>(r.bottom, r.top + kIconBox));
  return PtInRect(local, box) ? line : 0;
}

/* A press on a key's arrow is taken before the list sees it, so that the
   selection stays as it was: the box is inverted while the mouse is
   inside it, and a release inside flips the key's direction. Answers
   whether the press was on an arrow. */
bool TrackArrow(ListRecord* keys, Point local) {
  Rect box;
  const SInt16 line = ArrowLineAt(keys, local, &box);
  if (line == 0) return false;
  bool inside = true;
  InvertRect(&box);
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    if (PtInRect(mouse, &box) != inside) {
      inside = !inside;
      InvertRect(&box);
    }
  }
  if (inside) {
    InvertRect(&box);
    SortKey& key = gSort->keys[size_t(line - 1)];
    key.ascending = key.ascending != 0 ? 0 : 1;
    DrawLineInList(keys, line);
  }
  return true;
}

void FillLists(ObjectID dialog, CmdoDialogState state) {
  CmdoItem& available = (*state)->items[kAvailableList - 1];
  available.lines.clear();
  for (ObjectID v : Available(*gSort)) available.lines.push_back(NameOf(v));
  if (available.list != nullptr) {
    ReInitList(available.list, SInt16(std::min<size_t>(available.lines.size(), 32767)), available.list->proc);
    SetListsSelectionMethod(available.list, false, false);
  }
  CmdoItem& keys = (*state)->items[kKeyList - 1];
  keys.lines.clear();
  for (const SortKey& k : gSort->keys) keys.lines.push_back(NameOf(k.variable));
  if (keys.list != nullptr) {
    ReInitList(keys.list, SInt16(std::min<size_t>(keys.lines.size(), 32767)), SortKeyListProc);
    SetListsSelectionMethod(keys.list, false, false);
    ListDeselect(keys.list);
  }
  SetEnabledItem(dialog, kOK, !gSort->keys.empty());
  SetEnabledItem(dialog, kAddKeys, false);
  SetEnabledItem(dialog, kRemoveKeys, false);
}

UInt8 SortDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (state == nullptr || gSort == nullptr || (*state)->itemCount < kKeyList) return event == kCmdoButtonHit ? 0 : 1;
  ListRecord* available = GetItemListPtr(state, kAvailableList);
  ListRecord* keys = GetItemListPtr(state, kKeyList);
  switch (event) {
    case kCmdoBuilt: FillLists(dialog, state); return 1;
    case kCmdoMouseDown: {
      const auto* context = reinterpret_cast<const EventContext*>(item);
      return context != nullptr && TrackArrow(keys, context->local) ? 0 : 1;
    }
    case kCmdoItemHit:
      if (item == kAvailableList || item == kKeyList) {
        gSort->focus = SInt16(item);
        ListRecord* other = item == kAvailableList ? keys : available;
        if (other != nullptr) ListDeselect(other);
      }
      SetEnabledItem(dialog, kAddKeys,
                     gSort->focus == kAvailableList && available != nullptr && GetListSelectCount(available) > 0);
      SetEnabledItem(dialog, kRemoveKeys,
                     gSort->focus == kKeyList && keys != nullptr && GetListSelectCount(keys) > 0);
      SetEnabledItem(dialog, kOK, !gSort->keys.empty());
      return 1;
    case kCmdoButtonHit:
      if (item == kAddKeys && available != nullptr) {
        const std::vector<ObjectID> shown = Available(*gSort);
        for (SInt16 n = 1; n <= available->lineCount && size_t(n) <= shown.size(); ++n) {
          if (IsListSelected(available, n)) gSort->keys.push_back({shown[size_t(n - 1)], 1});
        }
        FillLists(dialog, state);
        return 1;
      }
      if (item == kRemoveKeys && keys != nullptr) {
        for (SInt16 n = keys->lineCount; n >= 1; --n) {
          if (IsListSelected(keys, n) && size_t(n) <= gSort->keys.size()) {
            gSort->keys.erase(gSort->keys.begin() + (n - 1));
          }
        }
        FillLists(dialog, state);
        return 1;
      }
      return 0;
    default: return 1;
  }
}

}  // namespace

OMStatus SortRowsCommand(ObjectID dataSet) {
  UInt32 count = 0;
  Handle all = nullptr;
  if (TellMeYourVariables(dataSet, &count, &all) != kOMDone || all == nullptr) return kOMDone;
  SortDialogData data;
  const UInt32 held = UInt32(GetHandleSize(all) / Size(sizeof(ObjectID)));
  const ObjectID* ids = reinterpret_cast<const ObjectID*>(*all);
  data.variables.assign(ids, ids + std::min(count, held));
  DisposeHandle(all);
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return kOMDone;
  gSort = &data;
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, kSortDialog, SortDialogHandler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  Str255 name;
  OMGetNameString(dialog, name);
  if (name[0] == 0) GetIndString(name, kSortTexts, kSortUndoName);
  gSort = nullptr;
  OMDisposeObject(&dialog);
  if (status != kOMDone || ending != kOK || data.keys.empty()) return kOMDone;
  return SortDataSetRows(dataSet, data.keys.data(), SInt32(data.keys.size()), name);
}
