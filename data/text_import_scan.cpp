/*
** The scan of text import on one thread: each field read in order,
** classified (the quick readers first, then the general value parser, in
** the order of the types a column may take), recorded as the evidence of
** its column's type and kept in the layout of the column's data block, so
** that the storing pass seldom reads the input again. The names line is
** read here too, and the first row looked at for a width no data set
** holds.
*/
#include "data/text_import_engine.h"

namespace nbtext_import {

bool Importer::IsMissingText(const UInt8* text) const {
  /* Nearly every field is ruled out by its first character, sparing the
     international comparison. */
  if (text[0] == 0 || !missingStarts_[text[1]]) return false;
  for (const Str255& m : missingTexts_) {
    if (m[0] > 0 && m[0] == text[0] && EqualIgnoringCase(text, m)) return true;
  }
  return false;
}

FieldType Importer::Classify(const UInt8* text, UInt32 presentType, SInt16 presentFlavor) const {
  FieldType r;
  int start = 0;
  while (start < kTypeCount - 1 && kTypeOrder[start] != presentType) ++start;
  if (IsMissingText(text)) {
    r.type = kTypeOrder[start];
    r.missing = true;
    r.missingText = true;
    return r;
  }
  /* Numbers, dates and amounts all hold digits; a word is a text at once. */
  if (!nbtext_import::HasDigit(text)) return r;
  SInt32 whole = 0;
  if (start <= 1 && nbtext_import::QuickInteger(text, &whole)) {
    r.type = start == 0 && whole >= -kShortLimit && whole <= kShortLimit ? kShortType : kLongType;
    r.whole = whole;
    r.quick = kKeptWhole;
    return r;
  }
  double real = 0;
  SInt16 decimals = 0;
  if (start <= 2 && !(start <= 1 && IsIntegerText(text)) &&
      nbtext_import::QuickReal(text, decimalChar_, &real, &decimals) && !IsMissingDouble(real)) {
    r.type = kExtendedType;
    r.decimals = decimals;
    r.quick = kKeptReal;
    r.real = real;
    return r;
  }
  /* The general parser's integer and real readers reject a text holding a
     character outside their alphabet: those tries are skipped. */
  if (numberCharsKnown_ && start <= 2) {
    bool possible = true;
    for (int i = 1; i <= text[0] && possible; ++i) possible = numberChars_[text[i]];
    if (!possible) start = 3;
  }
  for (int k = start; k < kTypeCount; ++k) {
    const UInt32 type = kTypeOrder[k];
    if (type == kCurrencyType && currencyCharsKnown_) {
      bool possible = true;
      /* The amount reader stops at a zero byte, as the set does. */
      for (int i = 1; i <= text[0] && text[i] != 0 && possible; ++i) possible = currencyChars_[text[i]];
      if (!possible) continue;
    }
    Finger f;
    ClearFinger(&f);
    f.flavor = type == presentType && presentFlavor != kUnsetFlavor ? presentFlavor : GetDefaultFlavor(type);
    const SInt16 parsed = DoStatEdits(text, type, 0, &f);
    if (parsed == kValueRead || (parsed == kValueInferred && acceptInferred_)) {
      r.type = type;
      r.missing = IsMissing(&f);
      r.flavor = f.flavor;
      if (type == kShortType && !r.missing) {
        SInt16 v;
        std::memcpy(&v, f.value, sizeof v);
        r.whole = v;
      }
      r.decimals = type == kCurrencyType ? f.digits : CountDecimalDigits(text);
      DisposeFinger(&f);
      return r;
    }
    DisposeFinger(&f);
  }
  return r;
}

/* The amount reader skips blanks and takes digits, a minus or parentheses,
   a format's two separators and the characters of its symbol (after a
   leading blank, up to a space) in either case; any other character ends
   the reading under every format. */
void Importer::MakeCurrencyChars() {
  InitCharTypeTable();
  std::vector<UInt8> symbols;
  for (int c = 0; c < 256; ++c) {
    currencyChars_[c] = CharIsBlank(UInt8(c)) || CharIsDigitClass(UInt8(c)) || c == '-' || c == '(' || c == ')';
  }
  CurrencyFormat format;
  for (SInt16 index = 0; index < CurrencyFormatCount(); ++index) {
    if (!CurrencyFormatAt(index, &format)) continue;
    currencyChars_[format.decimalSeparator] = currencyChars_[format.thousandsSeparator] = true;
    const char* const end = format.symbol + sizeof format.symbol;
    const char* symbol = format.symbol;
    if (CharIsBlank(UInt8(symbol[0]))) ++symbol;
    for (; symbol < end && *symbol != 0 && *symbol != ' '; ++symbol) symbols.push_back(UInt8(*symbol));
  }
  for (UInt8 s : symbols) {
    for (int c = 0; c < 256; ++c) currencyChars_[c] = currencyChars_[c] || CharsEqualIgnoringCase(UInt8(c), s);
  }
  currencyCharsKnown_ = true;
}

void Importer::AddColumns(SInt32 upTo) {
  if (SInt32(columns_.size()) >= upTo) return;
  while (SInt32(columns_.size()) < upTo) {
    columns_.emplace_back();
    columns_.back().missing = UInt32(rows_);
    if (spread_) columns_.back().keep->GiveUp();
  }
}

void Importer::Record(ImportColumn& c, const ImportField& f) {
  if (f.text[0] == 0) {
    ++c.missing;
    Keep(c, f, nullptr);
    return;
  }
  ++c.filled;
  c.filledBytes += f.text[0];
  const FieldType t = Classify(f.text, c.type, c.flavor);
  Keep(c, f, &t);
  if (t.type == kNoneType) {
    if (options_.textsNotLevels) c.noMoreLevels = true;
    ++c.texts;
    if (c.noMoreLevels) return;
    std::string key = AsString(f.text);
    if (c.seen.count(key) != 0) {
      c.allTextsDistinct = false;
      return;
    }
    Boolean duplicate = kFalse;
    if (SSAddToSortedStringList(f.text, store_, &c.levelCount, &c.levelList, &duplicate) != noErr) {
      c.noMoreLevels = true;
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      return;
    }
    if (duplicate) {
      c.allTextsDistinct = false;
      return;
    }
    c.seen.insert(std::move(key));
    if (c.levelCount > kMaxTextLevels) {
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      c.noMoreLevels = true;
    }
    return;
  }
  switch (t.type) {
    case kShortType:
    case kLongType:
      if (c.type != t.type) {
        c.type = t.type;
        c.flavor = GetDefaultFlavor(t.type);
      }
      break;
    case kExtendedType: {
      c.flavor = GetDefaultFlavor(kExtendedType);
      const SInt16 digits = std::min<SInt16>(t.decimals, kMaxDisplayDigits);
      c.format = std::max(c.format, digits);
      if (c.type < kExtendedType) c.type = kExtendedType;
      break;
    }
    case kCurrencyType:
      if (t.missing) break;
      ++c.currencies;
      if (c.currencyFlavor == kUnsetFlavor) {
        c.currencyFlavor = t.flavor;
        c.format = std::min<SInt16>(t.decimals, kMaxDisplayDigits);
      } else if (t.flavor != c.currencyFlavor) {
        c.currencyFlavor = GetDefaultFlavor(kCurrencyType);
        c.format = kDefaultCurrencyFormat;
      }
      break;
    case kDateType:
      if (t.missing) break;
      ++c.dates;
      if (c.dateFlavor == kUnsetFlavor) c.dateFlavor = t.flavor;
      break;
    default:
      break;
  }
  if (t.missing) {
    ++c.missing;
  } else if (c.type == kShortType && t.type == kShortType) {
    c.minimum = std::min<SInt16>(c.minimum, SInt16(t.whole));
    c.maximum = std::max<SInt16>(c.maximum, SInt16(t.whole));
  }
}

const UInt8* Importer::MissingCell(const ColumnKeep& k) const {
  static const UInt8 kNoSlot[4] = {};
  return k.mode == ColumnKeep::kTexts ? kNoSlot : missingCells_[NumberRank(k.type)];
}

/* Room for the cell of `row`, the rows before it that had no value made
   missing; false without memory. */
bool Importer::KeepRow(ColumnKeep& k, size_t row) {
  const size_t width = CellWidth(k);
  if (row >= k.capacity) {
    size_t want = std::max(row + 1, k.capacity < plannedRows_ ? plannedRows_ : k.capacity + k.capacity / 4);
    if (plannedRows_ == 0) want = std::max({row + 1, k.capacity * 2, size_t(1024)});
    if (k.cells == nullptr) {
      k.cells = NewHandle(Size(want * width));
      if (k.cells == nullptr) return false;
    } else {
      SetHandleSize(k.cells, Size(want * width));
      if (MemError() != noErr) return false;
    }
    k.capacity = want;
    PlatformAdviseHugePages(*k.cells, want * width);
  }
  UInt8* cells = reinterpret_cast<UInt8*>(*k.cells);
  const UInt8* missing = MissingCell(k);
  for (size_t r = k.rows; r < row; ++r) std::memcpy(cells + r * width, missing, width);
  k.rows = row + 1;
  return true;
}

/* The cells kept so far at the width of a wider number type, converted
   from the last so that none is overwritten before it is read. */
bool Importer::WidenCells(ColumnKeep& k, UInt32 type) {
  if (NumberRank(type) <= NumberRank(k.type)) return true;
  const size_t from = size_t(VariableElementWidth(k.type));
  const size_t to = size_t(VariableElementWidth(type));
  if (k.cells != nullptr) {
    SetHandleSize(k.cells, Size(k.capacity * to));
    if (MemError() != noErr) return false;
    PlatformAdviseHugePages(*k.cells, k.capacity * to);
    UInt8* cells = reinterpret_cast<UInt8*>(*k.cells);
    const UInt8* oldMissing = missingCells_[NumberRank(k.type)];
    const UInt8* newMissing = missingCells_[NumberRank(type)];
    for (size_t r = k.rows; r-- > 0;) {
      const UInt8* cell = cells + r * from;
      UInt8* out = cells + r * to;
      if (std::memcmp(cell, oldMissing, from) == 0) {
        std::memcpy(out, newMissing, to);
        continue;
      }
      SInt32 whole;
      if (from == 2) {
        SInt16 s;
        std::memcpy(&s, cell, sizeof s);
        whole = s;
      } else {
        std::memcpy(&whole, cell, sizeof whole);
      }
      if (type == kLongType) {
        std::memcpy(out, &whole, sizeof whole);
      } else {
        const double real = whole;
        std::memcpy(out, &real, sizeof real);
      }
    }
  }
  k.type = type;
  k.width = to;
  return true;
}

void Importer::Keep(ImportColumn& c, const ImportField& f, const FieldType* t) {
  ColumnKeep& k = *c.keep;
  if (k.mode == ColumnKeep::kGivenUp) return;
  UInt8 kind = kKeptNothing;
  if (t != nullptr && !t->missingText) {
    kind = t->quick;
    /* "-0" reads as the whole number 0 but as the real -0. */
    if (kind == kKeptWhole && t->whole == 0 && f.text[1] == '-') kind = kKeptOther;
  }
  if (kind == kKeptNothing) return; /* its cell is made missing later */
  if (k.mode == ColumnKeep::kNothingYet) {
    k.mode = kind == kKeptOther ? ColumnKeep::kTexts : ColumnKeep::kNumbers;
    k.type = kShortType;
    k.width = k.mode == ColumnKeep::kTexts ? 4 : size_t(VariableElementWidth(kShortType));
    k.rows = 0; /* the rows so far are all missing, in the cells' layout */
  }
  const size_t row = size_t(rows_);
  if (k.mode == ColumnKeep::kTexts) {
    if (!KeepRow(k, row)) return k.GiveUp();
    /* More than the block the text takes, so that Add finds room. */
    const UInt64 need = k.texts.HeapUsed() + f.text[0] + TextBlockBuilder::kBlockOverhead + TextBlockBuilder::kMinBlockSize;
    if (need > k.texts.Capacity()) {
      const UInt64 grown = plannedRows_ == 0 ? k.texts.Capacity() * 2 + 65536 : k.texts.Capacity() + k.texts.Capacity() / 4;
      const UInt64 bytes = std::min(std::max(need, grown), TextBlockBuilder::kMaxHeapBytes);
      if (need > bytes || !k.texts.Grow(bytes)) return k.GiveUp();
    }
    const UInt32 slot = k.texts.Add(f.text);
    if (slot == 0) return k.GiveUp();
    std::memcpy(reinterpret_cast<UInt8*>(*k.cells) + row * 4, &slot, sizeof slot);
    return;
  }
  /* The cells follow the column's type, which this field may widen. */
  if (t->type == kShortType || t->type == kLongType || t->type == kExtendedType) {
    if (!WidenCells(k, t->type)) return k.GiveUp();
  }
  if (!KeepRow(k, row)) return k.GiveUp();
  UInt8* cell = reinterpret_cast<UInt8*>(*k.cells) + row * k.width;
  if (kind == kKeptOther) {
    std::memcpy(cell, MissingCell(k), k.width);
    const UInt32 at = UInt32(row);
    const size_t n = k.others.size();
    k.others.resize(n + sizeof at + size_t(f.text[0]) + 1);
    std::memcpy(k.others.data() + n, &at, sizeof at);
    std::memcpy(k.others.data() + n + sizeof at, f.text, size_t(f.text[0]) + 1);
  } else if (k.type == kShortType) {
    const SInt16 v = SInt16(t->whole);
    std::memcpy(cell, &v, sizeof v);
  } else if (k.type == kLongType) {
    std::memcpy(cell, &t->whole, sizeof t->whole);
  } else {
    const double v = kind == kKeptWhole ? double(t->whole) : t->real;
    std::memcpy(cell, &v, sizeof v);
  }
}

/* Once the first rows show how many bytes a row takes, every column's
   cells and texts get room for the rows the input holds, so that they grow
   at most once more. Only a plan: a column keeps what it has if the room
   cannot be had. */
void Importer::PlanKeeps() {
  const SInt64 read = reader_.Position();
  if (rows_ <= 0 || read <= 0 || plannedRows_ != 0) return;
  const double rowsPerByte = double(rows_) / double(read);
  plannedRows_ = size_t(double(options_.inputLength) * rowsPerByte * 1.02) + 64;
  for (ImportColumn& c : columns_) {
    ColumnKeep& k = *c.keep;
    if (k.cells != nullptr && k.capacity < plannedRows_) {
      SetHandleSize(k.cells, Size(plannedRows_ * CellWidth(k)));
      if (MemError() == noErr) {
        k.capacity = plannedRows_;
        PlatformAdviseHugePages(*k.cells, k.capacity * CellWidth(k));
      }
    }
    if (k.mode == ColumnKeep::kTexts) {
      const double perRow = double(k.texts.HeapUsed()) / double(rows_);
      k.texts.Grow(UInt64(perRow * double(plannedRows_) * 1.02) + 1024);
      k.texts.ReserveSlots(plannedRows_);
    }
  }
}

/* A row wider than a data set can hold ends the import before the input
   is read through: counted on the first row, which is where such a file
   shows it, then read again from the start. */
OMStatus Importer::CheckFirstRowWidth() {
  ImportField f;
  for (;;) {
    const OMStatus status = reader_.Next(&f);
    if (status == eofErr) break;
    if (status != noErr) return status;
    if (f.column > kMostImportedColumns) return kTooManyColumns;
    if (f.rowEnd) break;
  }
  return reader_.Rewind();
}

OMStatus Importer::ReadNames(bool* names) {
  *names = false;
  std::vector<std::string> fields;
  SInt32 nuls = 0;
  ImportField f;
  for (;;) {
    OMStatus status = reader_.Next(&f);
    if (status == eofErr) break;
    if (status != noErr) return status;
    const FieldType t = Classify(f.text, kShortType, kUnsetFlavor);
    if (t.type != kNoneType && !t.missing) {
      return reader_.Rewind();
    }
    fields.push_back(AsString(f.text));
    if (f.nul) ++nuls;
    if (f.rowEnd) break;
  }
  if (fields.empty()) return reader_.Rewind();
  AddColumns(SInt32(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    Str255 name;
    CopyCStringToPascal(fields[i].c_str(), name);
    if ((columns_[i].name = SSNewPString(store_, name)) == 0) return memFullErr;
  }
  *names = true;
  nulFields_ += nuls;
  return noErr;
}

OMStatus Importer::Scan() {
  ProgressPass(ImportPass::kScan, SInt64(options_.inputLength));
  ImportField f;
  SInt32 lastColumn = 0;
  for (;;) {
    OMStatus status = reader_.Next(&f);
    if (status == eofErr) break;
    if (status != noErr) return status;
    if (f.column > kMostImportedColumns) return kTooManyColumns;
    AddColumns(f.column);
    if (f.nul) ++nulFields_;
    Record(columns_[size_t(f.column - 1)], f);
    lastColumn = f.column;
    if (f.rowEnd) {
      ++rows_;
      for (size_t k = size_t(lastColumn); k < columns_.size(); ++k) ++columns_[k].missing;
      lastColumn = 0;
      if (rows_ % kRowsBetweenPolls == 0) {
        if (rows_ == kRowsBetweenPolls) PlanKeeps();
        ProgressAt(reader_.Position());
        if (Stopped()) return kTextTransferStopped;
      }
    }
  }
  return noErr;
}

}  // namespace nbtext_import
