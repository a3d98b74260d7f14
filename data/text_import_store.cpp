/*
** The storing pass of text import: each column's data block filled from
** what the scan kept (the kept cells become the block as they are), from
** the pieces of a spread scan (copied side by side, the texts and levels
** placed on threads), or, when the final type needs what neither kept, by
** reading the input once more. Each block is handed to its column whole.
*/
#include "data/text_import_engine.h"

namespace nbtext_import {

/* One column's data block while the values are stored. */
struct ColumnBlock {
  UInt32 type = 0;
  SInt16 width = 0;
  SInt16 flavor = 0;
  Handle data = nullptr;
  StringStore text = nullptr;
  TextBlockBuilder texts;
  bool numbersAsLevels = false;
  SInt16 minimum = 0;
  SInt32 levelSpan = 0;
  ObjectID category = 0;
  std::unordered_map<std::string, UInt8, TextHash, std::equal_to<>> levels;
  UInt8 missing[kMaxValueWidth] = {}; /* the type's missing value */

  void FillMissing(size_t from, size_t to) {
    UInt8* at = reinterpret_cast<UInt8*>(*data);
    if (type == kEnumType || type == kTextType) {
      std::memset(at + from * size_t(width), 0, (to - from) * size_t(width));
    } else {
      for (size_t r = from; r < to; ++r) std::memcpy(at + r * size_t(width), missing, size_t(width));
    }
  }
};

/* One field's text stored as its column's type; a text that does not
   read as that type is left missing and counted. */
OMStatus Importer::StoreField(ColumnBlock& b, UInt8* at, const UInt8* text) {
  bool stored = false;
  SInt32 whole = 0;
  double real = 0;
  SInt16 decimals = 0;
  switch (b.type) {
    case kShortType:
      if (nbtext_import::QuickInteger(text, &whole) && whole >= -kShortLimit && whole <= kShortLimit) {
        const SInt16 v = SInt16(whole);
        std::memcpy(at, &v, sizeof v);
        stored = true;
      }
      break;
    case kLongType:
      if (nbtext_import::QuickInteger(text, &whole)) {
        std::memcpy(at, &whole, sizeof whole);
        stored = true;
      }
      break;
    case kExtendedType:
      if (nbtext_import::QuickReal(text, decimalChar_, &real, &decimals) && !IsMissingDouble(real)) {
        std::memcpy(at, &real, sizeof real);
        stored = true;
      }
      break;
    case kTextType: {
      const UInt32 k = b.texts.Add(text);
      std::memcpy(at, &k, sizeof k);
      if (k == 0) return memFullErr;
      stored = true;
      break;
    }
    case kEnumType:
      if (b.numbersAsLevels) {
        Finger v;
        ClearFinger(&v);
        if (DoStatEdits(text, kShortType, 0, &v) == kValueRead) {
          SInt16 number;
          std::memcpy(&number, v.value, sizeof number);
          const SInt32 level = SInt32(number) - b.minimum + 1;
          if (IsMissing(&v)) {
            stored = true;
          } else if (level >= 1 && level <= b.levelSpan) {
            at[0] = UInt8(level);
            stored = true;
          }
        }
      } else {
        auto found = b.levels.find(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
        if (found != b.levels.end()) {
          at[0] = found->second;
          stored = true;
        }
      }
      break;
    default:
      break;
  }
  if (!stored) {
    Finger v;
    ClearFinger(&v);
    v.flavor = b.flavor;
    const ObjectID owner = b.type == kEnumType && !b.numbersAsLevels ? b.category : 0;
    /* A column decided to hold dates takes a date whose order of fields
       was guessed rather than leave it missing. */
    const SInt16 parsed = b.numbersAsLevels ? SInt16(kNotAValue) : DoStatEdits(text, b.type, owner, &v);
    const bool isDate = b.type == kDateType || b.type == kLongDateType;
    if (parsed == kValueRead || (parsed == kValueInferred && (isDate || acceptInferred_))) {
      if (b.type == kEnumType) {
        at[0] = IsMissing(&v) ? 0 : v.value[kLevelByte];
      } else {
        std::memcpy(at, v.value, size_t(b.width));
      }
    } else {
      ++unread_;
    }
    DisposeFinger(&v);
  }
  return noErr;
}

/* Whether what the scan kept of every column serves its final type: a
   numbers column only when it stayed a column of the same numbers. */
bool Importer::KeptEnough() const {
  if (!keptRows_) return false;
  for (const ImportColumn& c : columns_) {
    const ColumnKeep& k = *c.keep;
    if (k.mode == ColumnKeep::kGivenUp || (k.mode == ColumnKeep::kNumbers && k.type != c.type)) return false;
  }
  return true;
}

/* The kept cells as the data block of all the rows, the rows after the
   column's last value missing. */
OMStatus Importer::TakeCells(ColumnKeep& k, ColumnBlock& b) {
  const size_t rows = size_t(rows_);
  if (rows > k.rows) {
    if (!KeepRow(k, rows - 1)) return memFullErr;
    std::memcpy(reinterpret_cast<UInt8*>(*k.cells) + (rows - 1) * CellWidth(k), MissingCell(k), CellWidth(k));
  }
  SetHandleSize(k.cells, Size(rows * CellWidth(k))); /* a shrink */
  b.data = k.cells;
  k.cells = nullptr;
  return noErr;
}

/* The values from what the scan kept, column by column, each column's
   keep released as soon as it is stored. */
OMStatus Importer::StoreKept(std::vector<ColumnBlock>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    ColumnBlock& b = blocks[i];
    ColumnKeep& k = *columns_[i].keep;
    OMStatus status = noErr;
    if (k.mode == ColumnKeep::kNumbers) {
      status = TakeCells(k, b);
      UInt8* data = status == noErr ? reinterpret_cast<UInt8*>(*b.data) : nullptr;
      /* A text is read in whole spans past its length: room behind the last. */
      const size_t othersEnd = k.others.size();
      k.others.resize(othersEnd + nbtext_scan::kCopySpan, 0);
      for (size_t at = 0, n = 0; status == noErr && at < othersEnd; ++n) {
        UInt32 row;
        std::memcpy(&row, k.others.data() + at, sizeof row);
        const UInt8* text = k.others.data() + at + sizeof row;
        at += sizeof row + size_t(text[0]) + 1;
        status = StoreField(b, data + size_t(row) * size_t(b.width), text);
        if (status == noErr && (n + 1) % size_t(kRowsBetweenPolls) == 0 && Stopped()) status = kTextTransferStopped;
      }
    } else if (k.mode == ColumnKeep::kTexts && b.type == kTextType) {
      status = TakeCells(k, b);
      if (status == noErr) status = k.texts.Make(&b.text);
    } else {
      /* Nothing kept, or texts that become another type: parsed now. */
      status = AllocateBlock(columns_[i], b);
      if (status == noErr) b.FillMissing(0, size_t(rows_));
      UInt8* data = status == noErr ? reinterpret_cast<UInt8*>(*b.data) : nullptr;
      const size_t rows = std::min(k.rows, size_t(rows_));
      Str255 text;
      for (size_t r = 0; status == noErr && k.mode == ColumnKeep::kTexts && r < rows; ++r) {
        UInt32 slot;
        std::memcpy(&slot, reinterpret_cast<const UInt8*>(*k.cells) + r * 4, sizeof slot);
        if (slot != 0) {
          k.texts.Get(slot, text);
          status = StoreField(b, data + r * size_t(b.width), text);
        }
        if (status == noErr && (r + 1) % size_t(kRowsBetweenPolls) == 0 && Stopped()) status = kTextTransferStopped;
      }
    }
    k.Clear();
    if (status != noErr) return status;
    ProgressAt(SInt64(i + 1));
    if (Stopped()) return kTextTransferStopped;
  }
  return noErr;
}

/* Whether the pieces hold every value the columns' final types need: a
   numbers column takes its quick numbers' values; any other column needs
   the texts of all its fields, which a piece did not keep of its quick
   numbers. */
bool Importer::PiecesServe() const {
  if (!keptRows_) return false;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const UInt32 type = columns_[i].type;
    if (type == kShortType || type == kLongType || type == kExtendedType) continue;
    for (const Piece& p : pieces_) {
      if (i < p.columns.size() && p.columns[i].quick) return false;
    }
  }
  return true;
}

/*
** A text column's texts placed in its store side by side, when none of
** them may be a missing-value text: each piece's strings take their slots
** and places in the heap after those of the pieces before it, so the store
** is the one adding them in row order makes. Anything else is left to the
** storing in row order that follows (which finds the pieces' texts gone
** when this placed them).
*/
OMStatus Importer::StorePieceTexts(ColumnBlock& b, size_t column, const std::vector<size_t>& firstRow, UInt8* cells) {
  if (b.type != kTextType || b.texts.Strings() != 0) return noErr;
  const size_t count = pieces_.size();
  std::vector<UInt64> strings(count + 1, 0), bytes(count + 1, 0);
  std::atomic<bool> unsure{false};
  const auto piece = [&](size_t k) -> PieceColumn* {
    return column < pieces_[k].columns.size() ? &pieces_[k].columns[column] : nullptr;
  };
  bool finished = RunOnThreads(
      threads_, count,
      [&](size_t k, const std::atomic<bool>&) {
        PieceColumn* pc = piece(k);
        UInt64 n = 0, room = 0;
        for (const TextRef& ref : pc != nullptr ? pc->Refs() : std::span<TextRef>()) {
          const UInt8* text = pc->texts.data() + ref.text;
          /* Ruled out by its first character, as most are; else the
             international comparison, on the import's thread. */
          if (text[0] == 0 || missingStarts_[text[1]]) {
            unsure.store(true);
            return;
          }
          ++n;
          room += TextBlockBuilder::BlockSize(text[0]);
        }
        strings[k + 1] = n;
        bytes[k + 1] = room;
      },
      Stopped);
  if (!finished) return kTextTransferStopped;
  if (unsure.load()) return noErr;
  for (size_t k = 0; k < count; ++k) {
    strings[k + 1] += strings[k];
    bytes[k + 1] += bytes[k];
  }
  if (!b.texts.Fits(strings[count], bytes[count])) return noErr;
  finished = RunOnThreads(
      threads_, count,
      [&](size_t k, const std::atomic<bool>&) {
        PieceColumn* pc = piece(k);
        UInt32 index = UInt32(strings[k]);
        UInt64 offset = bytes[k];
        for (const TextRef& ref : pc != nullptr ? pc->Refs() : std::span<TextRef>()) {
          const UInt8* text = pc->texts.data() + ref.text;
          b.texts.Place(index, offset, text);
          offset += TextBlockBuilder::BlockSize(text[0]);
          const UInt32 slot = b.texts.Strings() + index + 1;
          std::memcpy(cells + (firstRow[k] + ref.row) * sizeof slot, &slot, sizeof slot);
          ++index;
        }
      },
      Stopped);
  if (!finished) return kTextTransferStopped;
  b.texts.Placed(UInt32(strings[count]), bytes[count]);
  for (size_t k = 0; k < count; ++k) {
    if (PieceColumn* pc = piece(k)) {
      std::vector<UInt8>().swap(pc->texts);
      pc->DropRefs();
    }
  }
  return noErr;
}

/*
** A column of levels named by texts: each piece's texts that name a level
** (every one but a missing-value text or one the column does not list)
** give their cells side by side. The lookup changes nothing, so the cells
** are those storing in row order gives; the texts left in each piece, in
** their order, go to that storing. A level text the piece kept once is
** looked up once.
*/
OMStatus Importer::StorePieceLevels(ColumnBlock& b, size_t column, const std::vector<size_t>& firstRow,
                                    UInt8* cells) {
  if (b.type != kEnumType || b.numbersAsLevels || b.levels.empty()) return noErr;
  constexpr SInt32 kNoLevel = -1;
  const auto levelOf = [&](const UInt8* text) {
    /* Ruled out as missing by its first character; else left to the
       international comparison on the import's thread. */
    if (text[0] == 0 || missingStarts_[text[1]]) return kNoLevel;
    const auto found = b.levels.find(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
    return found != b.levels.end() ? SInt32(found->second) : kNoLevel;
  };
  const bool finished = RunOnThreads(
      threads_, pieces_.size(),
      [&](size_t k, const std::atomic<bool>&) {
        if (column >= pieces_[k].columns.size()) return;
        PieceColumn& pc = pieces_[k].columns[column];
        std::vector<SInt32> levels(pc.sharedTexts.size());
        for (size_t j = 0; j < levels.size(); ++j) levels[j] = levelOf(pc.texts.data() + pc.sharedTexts[j]);
        const UInt32* levelsFrom = pc.sharedTexts.data();
        const UInt32* levelsTo = levelsFrom + pc.sharedTexts.size();
        size_t left = 0;
        const std::span<TextRef> refs = pc.Refs();
        for (const TextRef& ref : refs) {
          /* The level texts' places increase: the piece's few are searched. */
          const UInt32* kept = std::lower_bound(levelsFrom, levelsTo, ref.text);
          const SInt32 level = kept != levelsTo && *kept == ref.text ? levels[size_t(kept - levelsFrom)]
                                                                     : levelOf(pc.texts.data() + ref.text);
          if (level != kNoLevel) {
            cells[(firstRow[k] + ref.row) * size_t(b.width)] = UInt8(level);
          } else {
            refs[left++] = ref;
          }
        }
        pc.KeepFirstRefs(left);
      },
      Stopped);
  return finished ? OMStatus(noErr) : kTextTransferStopped;
}

/* The pieces' cells copied into each column's block once, side by side;
   then the fields that were not quick numbers stored in row order, as a
   reading of the input again would store them. */
OMStatus Importer::StorePieces(std::vector<ColumnBlock>& blocks) {
  /* A column of numbers whose cells the pieces wrote in place has its
     block already (one of whole numbers narrowed there); any other gets
     its block. */
  std::vector<bool> inPlace(blocks.size(), false);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const UInt32 type = blocks[i].type;
    if (i < directBlocks_.size() && directBlocks_[i] != nullptr &&
        (type == kExtendedType || type == kShortType || type == kLongType)) {
      blocks[i].data = directBlocks_[i];
      directBlocks_[i] = nullptr;
      inPlace[i] = true;
      if (type != kExtendedType && !NarrowInPlace(blocks[i], size_t(rows_))) return kTextTransferStopped;
      continue;
    }
    const OMStatus status = AllocateBlock(columns_[i], blocks[i]);
    if (status != noErr) return status;
  }
  std::vector<const double*> direct(blocks.size(), nullptr);
  for (size_t i = 0; i < blocks.size() && i < directBlocks_.size(); ++i) {
    if (directBlocks_[i] != nullptr) direct[i] = reinterpret_cast<const double*>(*directBlocks_[i]);
  }
  /* The texts' room is touched side by side before one thread fills it. */
  for (ColumnBlock& b : blocks) {
    if (b.type != kTextType || b.texts.Capacity() == 0) continue;
    UInt8* heap = b.texts.Heap();
    const size_t bytes = size_t(b.texts.Capacity());
    constexpr size_t kPage = 4096;
    constexpr size_t kTouchedAtOnce = size_t(4) << 20;
    RunOnThreads(
        threads_, (bytes + kTouchedAtOnce - 1) / kTouchedAtOnce,
        [heap, bytes](size_t task, const std::atomic<bool>&) {
          const size_t end = std::min(bytes, (task + 1) * kTouchedAtOnce);
          for (size_t at = task * kTouchedAtOnce; at < end; at += kPage) heap[at] = 0;
        },
        Stopped);
  }
  std::vector<size_t> firstRow(pieces_.size() + 1, 0);
  for (size_t k = 0; k < pieces_.size(); ++k) firstRow[k + 1] = firstRow[k] + pieces_[k].rows;
  std::vector<UInt8*> data(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) data[i] = reinterpret_cast<UInt8*>(*blocks[i].data);
  const size_t columns = blocks.size();
  const bool finished = RunOnThreads(
      threads_, pieces_.size() * columns,
      [&](size_t task, const std::atomic<bool>&) {
        const size_t k = task / columns, i = task % columns;
        ProgressAdd(1);
        if (inPlace[i]) return;
        ColumnBlock& b = blocks[i];
        const size_t from = firstRow[k], to = firstRow[k + 1];
        const bool numbers = b.type == kShortType || b.type == kLongType || b.type == kExtendedType;
        const size_t width = size_t(b.width);
        UInt8* out = data[i] + from * width;
        /* The blocks' addresses were taken before: this thread asks the
           memory manager nothing. */
        if (!numbers || (direct[i] == nullptr && i >= pieces_[k].columns.size())) {
          if (b.type == kEnumType || b.type == kTextType) {
            std::memset(out, 0, (to - from) * width);
          } else {
            for (size_t r = from; r < to; ++r, out += width) std::memcpy(out, b.missing, width);
          }
          return;
        }
        const double* cells = direct[i] != nullptr ? direct[i] + from : pieces_[k].columns[i].cells.data();
        const size_t known = direct[i] != nullptr ? to - from : pieces_[k].columns[i].cells.size();
        for (size_t r = 0; r < to - from; ++r, out += width) {
          const double v = r < known ? cells[r] : kNoQuickNumber;
          /* NaN here, the extended missing value in place: no quick number. */
          if (!std::isfinite(v)) {
            std::memcpy(out, b.missing, width);
          } else if (b.type == kShortType) {
            const SInt16 cell = SInt16(v);
            std::memcpy(out, &cell, sizeof cell);
          } else if (b.type == kLongType) {
            const SInt32 cell = SInt32(v);
            std::memcpy(out, &cell, sizeof cell);
          } else {
            std::memcpy(out, &v, sizeof v);
          }
        }
      },
      Stopped);
  ReleaseDirectCells();
  if (!finished) return kTextTransferStopped;
  for (size_t i = 0; i < blocks.size(); ++i) {
    OMStatus status = StorePieceTexts(blocks[i], i, firstRow, data[i]);
    if (status == noErr) status = StorePieceLevels(blocks[i], i, firstRow, data[i]);
    if (status != noErr) return status;
  }
  size_t stored = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    ColumnBlock& b = blocks[i];
    for (size_t k = 0; k < pieces_.size(); ++k) {
      if (i >= pieces_[k].columns.size()) continue;
      PieceColumn& pc = pieces_[k].columns[i];
      std::vector<double>().swap(pc.cells);
      /* A text is read in whole spans past its length: room behind the last. */
      pc.texts.resize(pc.texts.size() + nbtext_scan::kCopySpan, 0);
      for (const TextRef& ref : pc.Refs()) {
        const UInt8* text = pc.texts.data() + ref.text;
        if (IsMissingText(text)) continue;
        UInt8* cell = reinterpret_cast<UInt8*>(*b.data) + (firstRow[k] + ref.row) * size_t(b.width);
        const OMStatus status = StoreField(b, cell, text);
        if (status != noErr) return status;
        if (++stored % size_t(kRowsBetweenPolls) == 0 && Stopped()) return kTextTransferStopped;
      }
      std::vector<UInt8>().swap(pc.texts);
      pc.DropRefs();
    }
    ProgressAt(SInt64(pieces_.size() * blocks.size() + i + 1));
    if (Stopped()) return kTextTransferStopped;
  }
  ReleaseDirectRefs();
  return noErr;
}

/*
** A block of whole numbers that the pieces wrote as doubles, narrowed where
** it stands, which spares a fresh block's pages: row r's cell goes over the
** bytes of rows before r (a cell is at most half a double), so once the
** rows before a are narrowed, rows a to 2a are narrowed side by side.
*/
bool Importer::NarrowInPlace(ColumnBlock& b, size_t rows) {
  UInt8* bytes = reinterpret_cast<UInt8*>(*b.data);
  const size_t width = size_t(b.width);
  const auto narrow = [&b, bytes, width](size_t from, size_t to) {
    for (size_t r = from; r < to; ++r) {
      double v;
      std::memcpy(&v, bytes + r * sizeof v, sizeof v);
      UInt8* out = bytes + r * width;
      /* The extended missing value where a field was no quick number. */
      if (!std::isfinite(v)) {
        std::memcpy(out, b.missing, width);
      } else if (b.type == kShortType) {
        const SInt16 cell = SInt16(v);
        std::memcpy(out, &cell, sizeof cell);
      } else {
        const SInt32 cell = SInt32(v);
        std::memcpy(out, &cell, sizeof cell);
      }
    }
  };
  constexpr size_t kRowsATask = size_t(1) << 16;
  /* In row order on one thread, each cell is read before it is written over. */
  size_t done = std::min(rows, kRowsATask);
  narrow(0, done);
  while (done < rows) {
    const size_t to = std::min(rows, done * 2);
    const bool finished = RunOnThreads(
        threads_, (to - done + kRowsATask - 1) / kRowsATask,
        [&narrow, done, to](size_t task, const std::atomic<bool>&) {
          narrow(done + task * kRowsATask, std::min(to, done + (task + 1) * kRowsATask));
        },
        Stopped);
    if (!finished) return false;
    done = to;
  }
  SetHandleSize(b.data, Size(rows * width)); /* a shrink */
  return true;
}

/* A column's data block, and the room of its texts, for its final type. */
OMStatus Importer::AllocateBlock(const ImportColumn& c, ColumnBlock& b) {
  b.data = NewHandle(Size(rows_) * b.width);
  if (b.data == nullptr) return memFullErr;
  PlatformAdviseHugePages(*b.data, size_t(rows_) * size_t(b.width));
  if (c.type == kTextType && !b.texts.Reserve(c.filled, c.filledBytes)) return memFullErr;
  return noErr;
}

OMStatus Importer::StoreValues() {
  std::vector<ColumnBlock> blocks(columns_.size());
  auto release = [&blocks]() {
    for (ColumnBlock& b : blocks) {
      if (b.data != nullptr) DisposeHandle(b.data);
      if (b.text != nullptr) SSDispose(&b.text);
    }
  };
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ImportColumn& c = columns_[i];
    ColumnBlock& b = blocks[i];
    b.type = c.type;
    b.width = VariableElementWidth(c.type);
    b.flavor = c.flavor;
    b.category = c.category;
    b.numbersAsLevels = c.numbersAsLevels;
    b.minimum = c.minimum;
    b.levelSpan = SInt32(c.maximum) - c.minimum + 1;
    Finger missing;
    ClearFinger(&missing);
    missing.type = c.type;
    ReturnMissing(&missing);
    std::memcpy(b.missing, missing.value, size_t(b.width));
    if (c.type == kEnumType && !c.numbersAsLevels) {
      const ImportColumn& lender = c.sharesWith != 0 ? columns_[size_t(c.sharesWith - 1)] : c;
      const std::vector<std::string> names = Levels(lender);
      for (size_t k = 0; k < names.size(); ++k) b.levels.emplace(names[k], UInt8(k + 1));
    }
  }

  OMStatus status = noErr;
  if (spread_ && PiecesServe()) {
    /* The pieces hold all that is stored now: the input goes first, so
       that the columns' blocks do not come on top of it. Each piece's
       cells of each column are copied, then each column's other fields
       stored. */
    ProgressPass(ImportPass::kStore, SInt64((pieces_.size() + 1) * blocks.size()));
    reader_.ReleaseWhole();
    status = StorePieces(blocks);
  } else if (KeptEnough()) {
    ProgressPass(ImportPass::kStore, SInt64(blocks.size()));
    status = StoreKept(blocks);
  } else {
    std::vector<Piece>().swap(pieces_);
    ReleaseDirectCells();
    ReleaseDirectRefs();
    for (ImportColumn& c : columns_) c.keep->Clear();
    for (size_t i = 0; status == noErr && i < blocks.size(); ++i) {
      status = AllocateBlock(columns_[i], blocks[i]);
      if (status == noErr) blocks[i].FillMissing(0, size_t(rows_));
    }
    if (status == noErr) status = reader_.Rewind();
    /* The input read once more. */
    ProgressPass(ImportPass::kStore, SInt64(options_.inputLength));
    ImportField f;
    SInt32 row = 1;
    bool skipping = namesLine_;
    while (status == noErr) {
      status = reader_.Next(&f);
      if (status != noErr) break;
      if (skipping) {
        skipping = !f.rowEnd;
        continue;
      }
      if (row <= rows_ && f.column <= SInt32(blocks.size()) && f.text[0] > 0 && !IsMissingText(f.text)) {
        ColumnBlock& b = blocks[size_t(f.column - 1)];
        status = StoreField(b, reinterpret_cast<UInt8*>(*b.data) + size_t(row - 1) * size_t(b.width), f.text);
      }
      if (f.rowEnd) {
        ++row;
        if (row % kRowsBetweenPolls == 0) {
          ProgressAt(reader_.Position());
          if (Stopped()) status = kTextTransferStopped;
        }
      }
    }
  }
  if (status == eofErr) status = noErr;
  for (size_t i = 0; status == noErr && i < blocks.size(); ++i) {
    if (blocks[i].type == kTextType && blocks[i].text == nullptr) status = blocks[i].texts.Make(&blocks[i].text);
  }
  for (size_t i = 0; status == noErr && i < blocks.size(); ++i) {
    VariableDataMessage m{};
    m.header.target = made_[i];
    m.header.code = kVarReplaceData;
    m.data = blocks[i].data;
    m.textStore = blocks[i].text;
    m.copy = 0;
    status = OMSendMessage(&m.header);
    if (status == kOMDone) {
      blocks[i].data = nullptr;
      blocks[i].text = nullptr;
    }
  }
  release();
  return status;
}

}  // namespace nbtext_import
