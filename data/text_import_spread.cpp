/*
** The scan of a large input on several threads: the input cut into pieces
** at line ends, each piece cut into fields on a thread of its own, the
** cells of columns that start with numbers written in place into their
** blocks where the rows were counted first, and the pieces' evidence
** joined in row order on the import's thread, so every column ends with
** what one thread would have decided.
*/
#include "data/text_import_engine.h"

namespace nbtext_import {

/* A large input is cut on several threads, in pieces of at least a
   megabyte (many per thread, so that a thread the machine holds back does
   not hold the rest up: sixteen a thread gave 20-30 ms less than four on
   the 161 MB benchmark, thirty-two no more); below a few megabytes
   starting threads costs more than it saves. */
constexpr size_t kSmallestPiece = size_t(1) << 20;
constexpr SInt64 kSmallestSpreadInput = SInt64(4) << 20;
/* How often a waiting import asks whether the user stopped it. */
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);

static ScanThreads DefaultPlan() { return {0, kSmallestPiece, kSmallestSpreadInput}; }
ScanThreads gScanPlan = DefaultPlan();

/* The threads the plan asks for, never more than the processors. */
int PlannedThreads() {
  const int processors = int(nbpool::Processors());
  return gScanPlan.threads > 0 ? std::min(gScanPlan.threads, processors) : processors;
}

/*
** Runs task(0) .. task(count - 1) on `threads` of the program's threads
** while this thread asks every few milliseconds whether the user stopped
** the import (the busy phase's question belongs to this thread). A stop is
** passed on to the tasks, which look at it now and then; answers false
** after a stop.
*/
bool RunOnThreads(int threads, size_t count, const std::function<void(size_t, const std::atomic<bool>&)>& task,
                  bool (*stopped)()) {
  std::atomic<bool> stop{false};
  const std::function<void(size_t)> each = [&](size_t k) {
    if (!stop.load(std::memory_order_relaxed)) task(k, stop);
  };
  const bool done = nbpool::RunAsking(
      unsigned(std::max(1, std::min(threads, int(count)))), count, each,
      [&] {
        if (stopped()) stop.store(true);
        return stop.load();
      },
      kStopPollInterval);
  return done && !stop.load();
}

/*
** The scan of a large input on several threads. The input, in memory, is
** cut into pieces at line ends; each piece is cut into fields on a thread
** of its own as if a row started there. A line end inside a quoted field
** makes a wrong start: the piece before then ends past the next one's
** start, and that piece is cut again from where the one before ended. The
** pieces are then joined in row order on this thread, which records the
** fields whose type evidence depends on the rows before them, so every
** column ends with what one thread would have decided.
*/
OMStatus Importer::ScanSpread(int threads) {
  spread_ = true;
  for (ImportColumn& c : columns_) c.keep->GiveUp();
  const size_t n = reader_.InputSize();
  const size_t base = reader_.SkipGap(size_t(reader_.Position()));
  const size_t span = n - base;
  const size_t wanted =
      std::max<size_t>(1, std::min(span / std::max<size_t>(gScanPlan.pieceBytes, 1), size_t(threads) * kPiecesPerThread));
  std::vector<size_t> starts{base};
  for (size_t i = 1; i < wanted; ++i) {
    const size_t at = std::max(base + span / wanted * i, starts.back());
    const size_t start = reader_.LineStartAfter(at);
    if (start == SIZE_MAX) break;
    if (start > starts.back() && start < n) starts.push_back(start);
  }
  const auto boundary = [&starts](size_t k) { return k + 1 < starts.size() ? starts[k + 1] : SIZE_MAX; };
  std::vector<size_t> firstRows(starts.size(), kNotDirect);
  ProgressPass(ImportPass::kCount, SInt64(span));
  const bool direct = PlanDirectCells(starts, &firstRows);
  if (!checkFirstAsked_ && reader_.Unchecked()) {
    bool plain = false;
    const OMStatus status = reader_.CheckParts(
        [this](size_t count, const std::function<void(size_t)>& task) {
          return RunOnThreads(
              threads_, count, [&task](size_t k, const std::atomic<bool>&) { task(k); }, Stopped);
        },
        &plain);
    if (status != noErr) return status;
    if (!plain) checkFirstAsked_ = true;
  }
  if (checkFirstAsked_) {
    ReleaseDirectCells();
    ReleaseDirectRefs();
    return memFullErr;
  }
  pieces_.resize(starts.size());
  /* The bytes cut, then joined. */
  ProgressPass(ImportPass::kScan, 2 * SInt64(span));
  const bool finished = RunOnThreads(
      threads, pieces_.size(),
      [&](size_t k, const std::atomic<bool>& stop) {
        CutPiece(pieces_[k], starts[k], boundary(k), firstRows[k], direct ? countedRows_[k] : 0, stop);
      },
      Stopped);
  if (!finished) return kTextTransferStopped;
  for (const Piece& p : pieces_) {
    if (p.status == kPieceWithoutMemory || p.status == kPieceFileChanged) {
      std::vector<Piece>().swap(pieces_);
      oneThreadAsked_ = true;
      return memFullErr;
    }
  }
  const std::atomic<bool> noStop{false};
  size_t at = base;
  for (size_t k = 0; k < pieces_.size(); ++k) {
    Piece& p = pieces_[k];
    /* Cells written in place were put where the count said the piece's
       rows go: a piece that is not where it was counted (which a count
       without quotes rules out) sends the import back to one thread. */
    if (direct && p.status == noErr && (p.start != reader_.SkipGap(starts[k]) || p.start != at ||
                                        p.rows != countedRows_[k])) {
      std::vector<Piece>().swap(pieces_);
      ReleaseDirectCells();
      ReleaseDirectRefs();
      oneThreadAsked_ = true;
      return memFullErr;
    }
    if (p.start != at) CutPiece(p, at, boundary(k), kNotDirect, 0, noStop);
    if (p.status == kPieceWithoutMemory || p.status == kPieceFileChanged) {
      std::vector<Piece>().swap(pieces_);
      oneThreadAsked_ = true;
      return memFullErr;
    }
    if (p.status != noErr) return p.status;
    const OMStatus status = JoinPiece(p);
    if (status != noErr) return status;
    at = p.end;
    ProgressAdd(SInt64(p.end - p.start));
    if (Stopped()) return kTextTransferStopped;
  }
  return noErr;
}

/*
** Whether the pieces can write the cells of the columns that start with
** numbers straight into their blocks, and from which row each piece does:
** so when no piece holds a quote (its rows are then counted exactly by
** their line ends, side by side) and the blocks can be had. A column's
** block holds a double per row of the input, which is its final block when
** the column ends as reals and is narrowed in place when it ends as whole
** numbers. Only a plan: any other column keeps its cells in the pieces.
*/
bool Importer::PlanDirectCells(const std::vector<size_t>& starts, std::vector<size_t>* firstRows) {
  const size_t n = reader_.InputSize();
  /* The columns whose first field is a quick number. */
  std::vector<bool> numbers;
  {
    FieldReader first(0, options_, false);
    first.ReadFrom(reader_, starts.front());
    ImportField f;
    while (first.Next(&f) == noErr) {
      SInt32 whole = 0;
      double real = 0;
      SInt16 decimals = 0;
      const UInt8* t = f.text;
      const bool quick =
          t[0] > 0 && !missingStarts_[t[1]] && nbtext_import::HasDigit(t) &&
          ((nbtext_import::QuickInteger(t, &whole) && !(whole == 0 && t[1] == '-')) ||
           (nbtext_import::QuickReal(t, decimalChar_, &real, &decimals, false) && !IsMissingDouble(real)));
      numbers.push_back(quick);
      if (f.rowEnd) break;
    }
  }
  if (std::find(numbers.begin(), numbers.end(), true) == numbers.end()) return false;
  countedRows_.assign(starts.size(), 0);
  std::atomic<bool> quoted{false}, high{false};
  const bool counted = RunOnThreads(
      threads_, starts.size(),
      [&](size_t k, const std::atomic<bool>&) {
        const size_t from = reader_.SkipGap(starts[k]);
        const size_t to = k + 1 < starts.size() ? starts[k + 1] : n;
        bool pieceHigh = false;
        if (from < to && !reader_.CountRows(from, to, &countedRows_[k], &pieceHigh)) quoted.store(true);
        ProgressAdd(SInt64(to - std::min(from, to)));
        if (pieceHigh) high.store(true);
      },
      Stopped);
  if (!counted || quoted.load()) return false;
  /* Every byte from the first piece on was counted; those before it (the
     names line, read as it is) are looked at here. */
  if (reader_.Unchecked()) {
    if (high.load() || !reader_.PartsPlain(0, starts.front())) {
      checkFirstAsked_ = true;
      return false;
    }
    reader_.MarkChecked();
  }
  size_t rows = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    (*firstRows)[k] = rows;
    rows += countedRows_[k];
  }
  if (rows == 0 || rows > size_t(INT32_MAX) / sizeof(double)) return false;
  Finger missing;
  ClearFinger(&missing);
  missing.type = kExtendedType;
  ReturnMissing(&missing);
  std::memcpy(&directNone_, missing.value, sizeof directNone_);
  directBlocks_.assign(numbers.size(), nullptr);
  directCells_.assign(numbers.size(), nullptr);
  directRefs_.assign(numbers.size(), {});
  for (size_t j = 0; j < numbers.size(); ++j) {
    if (!numbers[j]) {
      try {
        directRefs_[j].resize(rows);
      } catch (const std::bad_alloc&) {
        /* The pieces keep their texts' references themselves. */
      }
      continue;
    }
    Handle h = NewHandle(Size(rows * sizeof(double)));
    if (h == nullptr) {
      ReleaseDirectCells();
      ReleaseDirectRefs();
      return false;
    }
    PlatformAdviseHugePages(*h, rows * sizeof(double));
    directBlocks_[j] = h;
  }
  /* Taken once every block is made: nothing moves them while the pieces
     are cut. */
  directRefRooms_.assign(numbers.size(), nullptr);
  for (size_t j = 0; j < numbers.size(); ++j) {
    if (!directRefs_[j].empty()) directRefRooms_[j] = directRefs_[j].data();
    if (directBlocks_[j] != nullptr) directCells_[j] = reinterpret_cast<double*>(*directBlocks_[j]);
  }
  return true;
}

void Importer::ReleaseDirectCells() {
  for (Handle& h : directBlocks_) {
    if (h != nullptr) DisposeHandle(h);
    h = nullptr;
  }
  directBlocks_.clear();
  directCells_.clear();
}

void Importer::ReleaseDirectRefs() {
  for (Piece& p : pieces_) {
    for (PieceColumn& c : p.columns) {
      if (c.roomRefs != nullptr) c.DropRefs();
    }
  }
  directRefs_.clear();
  directRefRooms_.clear();
}

/* One piece's fields, from `start` to the first row that starts at or
   after `boundary`. Runs on a helper thread: it touches nothing but the
   piece, the converted input and the import's fixed tables. */
void Importer::CutPiece(Piece& p, size_t start, size_t boundary, size_t firstRow, size_t countedRows,
                        const std::atomic<bool>& stop) const {
  try {
    CutPieceFields(p, start, boundary, firstRow, countedRows, stop);
  } catch (const std::bad_alloc&) {
    /* Out of memory on a helper thread: one thread, which keeps less,
       then decides what memory allows. */
    p = Piece{};
    p.start = SIZE_MAX;
    p.status = kPieceWithoutMemory;
  }
}

void Importer::CutPieceFields(Piece& p, size_t start, size_t boundary, size_t firstRow, size_t countedRows,
                              const std::atomic<bool>& stop) const {
  const size_t n = reader_.InputSize();
  p = Piece{};
  p.start = p.end = reader_.SkipGap(start);
  p.boundary = boundary;
  if (p.start >= boundary) return;
  /* The rows are at most its lines, which every column's cells are given
     room for at once. */
  const size_t last = std::min(boundary, n);
  size_t lines = 1;
  if (firstRow != kNotDirect) {
    /* The columns whose cells go straight into their blocks are there from
       the piece's first row; the others get room for its rows. */
    lines = countedRows + 1;
    p.columns.resize(directCells_.size());
    for (size_t j = 0; j < p.columns.size(); ++j) {
      PieceColumn& c = p.columns[j];
      c.plannedRows = lines;
      if (j < directRefRooms_.size() && directRefRooms_[j] != nullptr) {
        c.roomRefs = directRefRooms_[j] + firstRow;
        c.roomCapacity = countedRows;
      }
      if (directCells_[j] != nullptr) {
        c.direct = directCells_[j] + firstRow;
        c.none = directNone_;
      } else {
        c.cells.reserve(lines);
        PlatformAdviseHugePages(c.cells.data(), lines * sizeof(double));
      }
    }
  } else if (const UInt8* b = reader_.Memory(); b != nullptr) {
    for (const UInt8* at = b + p.start; at < b + last; ++lines) {
      at = static_cast<const UInt8*>(std::memchr(at, '\n', size_t(b + last - at)));
      if (at == nullptr) break;
      ++at;
    }
  } else {
    /* Read in parts, its lines are not counted: room for short rows, which
       grows if need be. */
    lines = (last - p.start) / 16 + 1;
  }
  FieldReader reader(0, options_, false);
  reader.ReadFrom(reader_, p.start);
  reader.AllowQuickNumbers(decimalChar_);
  ImportField f;
  QuickField quick;
  UInt32 row = 0;
  size_t lastColumn = 0;
  /* The bytes cut so far told to the progress window now and then. */
  SInt64 told = SInt64(p.start);
  for (;;) {
    /* Most fields of a file of numbers are read and converted in one pass
       over their characters; any other field is cut first. */
    const bool isNumber = reader.NextQuickNumber(missingStarts_, &quick);
    const OMStatus status = isNumber ? OMStatus(noErr) : reader.Next(&f);
    if (status == eofErr) {
      p.end = n;
      break;
    }
    if (status != noErr) {
      p.status = status;
      break;
    }
    const size_t column = size_t((isNumber ? quick.column : f.column) - 1);
    while (p.columns.size() <= column) {
      p.columns.emplace_back();
      PieceColumn& c = p.columns.back();
      c.plannedRows = lines;
      c.cells.reserve(lines);
      PlatformAdviseHugePages(c.cells.data(), lines * sizeof(double));
      c.open.missing = row;
    }
    if (isNumber) {
      if (quick.kind == QuickKind::kWhole) {
        PutWhole(p.columns[column], row, quick.value.whole, quick.length);
      } else {
        PutReal(p.columns[column], row, quick.value.real, quick.value.decimals, quick.length);
      }
    } else {
      if (f.nul) ++p.nulFields;
      CutField(p.columns[column], row, f.text);
    }
    lastColumn = column + 1;
    if (isNumber ? quick.rowEnd : f.rowEnd) {
      for (size_t k = lastColumn; k < p.columns.size(); ++k) {
        p.columns[k].PutNone(row);
        ++p.columns[k].open.missing;
      }
      lastColumn = 0;
      ++row;
      if (row % kRowsBetweenPolls == 0) {
        ProgressAdd(reader.Position() - told);
        told = reader.Position();
        if (stop.load(std::memory_order_relaxed)) {
          p.status = kTextTransferStopped;
          break;
        }
      }
      const size_t next = reader.SkipGapHere();
      if (next >= boundary) {
        p.end = next;
        break;
      }
    }
  }
  p.rows = row;
  ProgressAdd(std::max(SInt64(p.end), told) - told);
  for (PieceColumn& c : p.columns) c.CloseSegment();
  /* Read as the file now is, on one thread. */
  if (reader.ReadShort()) p.status = kPieceFileChanged;
}

/* A quick whole number of `length` characters: its cell and the evidence
   of the column's range. */
void Importer::PutWhole(PieceColumn& c, UInt32 row, SInt32 whole, UInt32 length) const {
  c.Put(row, double(whole));
  c.quick = true;
  ++c.open.filled;
  c.open.filledBytes += length;
  if (whole >= -kShortLimit && whole <= kShortLimit) {
    c.open.shorts = true;
    c.open.minimum = std::min<SInt16>(c.open.minimum, SInt16(whole));
    c.open.maximum = std::max<SInt16>(c.open.maximum, SInt16(whole));
  } else {
    c.open.longs = true;
  }
}

/* A quick decimal number: its cell and its decimals. */
void Importer::PutReal(PieceColumn& c, UInt32 row, double real, SInt16 decimals, UInt32 length) const {
  c.Put(row, real);
  c.quick = true;
  ++c.open.filled;
  c.open.filledBytes += length;
  c.open.reals = true;
  c.open.digits = std::max(c.open.digits, std::min<SInt16>(decimals, kMaxDisplayDigits));
}

/* A field as Classify and Record would take it whatever the column held
   before, or an event when that is not so. */
void Importer::CutField(PieceColumn& c, UInt32 row, const UInt8* text) const {
  const UInt32 length = text[0];
  if (length == 0) {
    c.PutNone(row);
    ++c.open.missing;
    return;
  }
  SInt32 whole = 0;
  double real = 0;
  SInt16 decimals = 0;
  if (missingStarts_[text[1]]) {
    /* A missing-value text, perhaps: the international comparison. */
  } else if (!nbtext_import::HasDigit(text)) {
    c.PutNone(row);
    if (options_.textsNotLevels) {
      c.KeepRepeatedText(row, text);
    } else if (c.overflowed) {
      c.KeepText(row, text);
    } else {
      /* Looked up by its bytes: most texts repeat, and a key made for each
         would cost an allocation a row. */
      UInt32 at = 0;
      if (c.FindShared(text, &at)) {
        c.open.textRepeated = true;
        c.Refer(row, at);
      } else if (c.sharedTexts.size() < kMostPieceLevels) {
        at = c.AddShared(text);
        c.Refer(row, at);
        c.AddEvent(at);
        return;
      } else {
        c.overflowed = true;
        c.AddEvent(kLevelsOverflow);
        c.KeepText(row, text);
      }
    }
    ++c.open.texts;
    ++c.open.filled;
    c.open.filledBytes += length;
    return;
  } else if (nbtext_import::QuickInteger(text, &whole)) {
    /* "-0" is the whole number 0 but the real -0. */
    if (!(whole == 0 && text[1] == '-')) return PutWhole(c, row, whole, length);
  } else if (nbtext_import::QuickReal(text, decimalChar_, &real, &decimals, false) &&
             std::isfinite(real)) {
    return PutReal(c, row, real, decimals, length);
  }
  c.PutNone(row);
  c.AddEvent(c.KeepText(row, text));
}

/* A segment's fields as Record takes them one by one: counts add up, a
   whole number of the short range keeps a short column's range, a larger
   one makes it long, a decimal (or any number once it is extended) makes
   it extended with the most decimals. */
void Importer::AddSegment(ImportColumn& c, const PieceSegment& s) const {
  c.missing += s.missing;
  c.texts += s.texts;
  c.filled += s.filled;
  c.filledBytes += s.filledBytes;
  if (s.texts > 0 && options_.textsNotLevels) c.noMoreLevels = true;
  if (s.textRepeated && !c.noMoreLevels) c.allTextsDistinct = false;
  if (c.type == kShortType && s.shorts) {
    c.minimum = std::min(c.minimum, s.minimum);
    c.maximum = std::max(c.maximum, s.maximum);
  }
  if (s.reals || (c.type == kExtendedType && (s.shorts || s.longs))) {
    c.flavor = GetDefaultFlavor(kExtendedType);
    if (s.reals) c.format = std::max(c.format, s.digits);
    c.type = kExtendedType;
  } else if (s.longs && c.type != kLongType) {
    c.type = kLongType;
    c.flavor = GetDefaultFlavor(kLongType);
  }
}

/* A piece's evidence added to the columns, in row order. */
OMStatus Importer::JoinPiece(Piece& p) {
  if (p.columns.size() > size_t(kMostImportedColumns)) return kTooManyColumns;
  AddColumns(SInt32(p.columns.size()));
  ImportField f;
  for (size_t j = 0; j < p.columns.size(); ++j) {
    ImportColumn& c = columns_[j];
    const PieceColumn& pc = p.columns[j];
    size_t s = 0;
    for (const PieceEvent& e : pc.events) {
      for (; s < e.segments; ++s) AddSegment(c, pc.segments[s]);
      if (e.text == kLevelsOverflow) {
        if (c.noMoreLevels) continue;
        oneThreadAsked_ = true;
        return memFullErr;
      }
      const UInt8* text = pc.texts.data() + e.text;
      std::memcpy(f.text, text, size_t(text[0]) + 1);
      Record(c, f);
    }
    for (; s < pc.segments.size(); ++s) AddSegment(c, pc.segments[s]);
  }
  for (size_t j = p.columns.size(); j < columns_.size(); ++j) columns_[j].missing += p.rows;
  rows_ += SInt32(p.rows);
  nulFields_ += SInt32(p.nulFields);
  return noErr;
}

ScanThreads DefaultScanThreads() { return DefaultPlan(); }
void SetScanThreads(const ScanThreads& plan) { gScanPlan = plan; }

}  // namespace nbtext_import
