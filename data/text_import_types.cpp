/*
** The type each imported column takes from the scan's evidence: numbers
** when they outnumber the texts (levels for small whole numbers when the
** options ask), dates or amounts when they are most of the values, levels
** for repeated texts, else texts; then the category columns (a column
** whose levels are all among another's shares that one's category), the
** columns themselves, and the notice of a numbers column kept as texts.
*/
#include "data/text_import_engine.h"

namespace nbtext_import {

// Turns the scan's counts for a column into a finished variable, one stage after another. The type
// settled from those counts decides what the later stages do: the names line can go back to being
// data, levels columns get a category made for them or borrowed, and then the variables are
// created. The stages share columns_, whose level lists must outlive the type decision because the
// category stage reads them, while made_ runs parallel to columns_ so that the closing notice can
// read the values back. Categories must exist before the variables, which take the category's ID
// when they are created.
void Importer::DecideTypes() {
  for (ImportColumn& c : columns_) {
    const SInt64 r = rows_, t = c.texts, m = c.missing;
    // What is neither text nor missing counts as a number: 10 rows with 3 texts and 2 missing give
    // n = 5, and as 3 < 5 the column becomes numbers. Under strict typing a single text is enough
    // to prevent that.
    const SInt64 n = r - t - m;
    if (t < n && (!options_.strictTyping || t == 0)) {
      // A numbers column has no use for the collected texts. The list is released here, and Levels
      // and CheckNamesLine look only at columns that kept theirs.
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      if (options_.numbersAsLevels && c.type == kShortType && c.minimum >= 0 && c.minimum <= kMaxLevelStart &&
          SInt32(c.maximum) - c.minimum + 1 < kMaxLevelSpan) {
        c.type = kEnumType;
        c.numbersAsLevels = true;
        c.flavor = GetDefaultFlavor(kEnumType);
        c.format = 0;
        // Leaves before the date and amount tests, which would otherwise overwrite the levels type
        // just given.
        continue;
      }
      // The share is taken of the fields that are not missing, and must be exceeded: with 8 of
      // them half is 4, so 5 dates are needed, and with 7 half is 3, so 4 are enough.
      const SInt64 half = (r - m) / 2;
      if (SInt64(c.dates) > half) {
        c.type = kDateType;
        c.flavor = c.dateFlavor;
      } else if (SInt64(c.currencies) > half) {
        c.type = kCurrencyType;
        c.flavor = c.currencyFlavor;
      }
    } else if (c.levelCount > 0 && !c.noMoreLevels && !c.allTextsDistinct && (!options_.strictTyping || n < 1)) {
      // Reached when texts are at least as many as numbers, or when strict typing met a text. The
      // level list is kept, as MakeCategories takes the level names from it.
      c.type = kEnumType;
      c.flavor = GetDefaultFlavor(kEnumType);
      c.format = 0;
    } else {
      c.type = kTextType;
      c.flavor = GetDefaultFlavor(kTextType);
      c.format = 0;
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
    }
    // Catches numbers, dates and amounts for which the scan settled no flavor; the levels and text
    // branches have already set theirs.
    if (c.flavor == kUnsetFlavor) c.flavor = GetDefaultFlavor(c.type);
  }
}

// Reads the level names in list order. The list is a handle to packed 4-byte string IDs in store_,
// copied out with memcpy so that alignment does not matter; a null list gives an empty result.
std::vector<std::string> Importer::Levels(const ImportColumn& c) const {
  std::vector<std::string> out;
  for (UInt32 i = 0; c.levelList != nullptr && i < c.levelCount; ++i) {
    UInt32 k;
    std::memcpy(&k, *c.levelList + size_t(i) * 4, 4);
    Str255 s;
    SSGetString(store_, k, s);
    out.push_back(AsString(s));
  }
  return out;
}

// Takes the names line back as data when no column holds numbers, dates or amounts and each named
// column of text levels has its name among its own levels. One name that is not a level is enough
// to keep the line as names; text columns have no say in that second test.
void Importer::CheckNamesLine() {
  if (!namesLine_) return;
  for (const ImportColumn& c : columns_) {
    if (c.type != kEnumType && c.type != kTextType) return;
  }
  for (const ImportColumn& c : columns_) {
    if (c.type != kEnumType || c.name == 0 || c.numbersAsLevels) continue;
    Str255 name;
    SSGetString(store_, c.name, name);
    if (!SSIsInStringList(name, store_, c.levelCount, c.levelList)) return;
  }
  /* The first line is data after all. */
  ++rows_;
  namesLine_ = false;
  keptRows_ = false;
  for (ImportColumn& c : columns_) {
    if (c.name == 0) continue;
    Str255 name;
    SSGetString(store_, c.name, name);
    // The name now counts as a field of its column, adding one filled field and its length in
    // bytes. With c.name set to 0 below, the later stages use DefaultName instead.
    ++c.filled;
    c.filledBytes += name[0];
    SSDisposeWString(store_, &c.name);
    c.name = 0;
  }
}

void Importer::DefaultName(SInt32 column, StringPtr name) const {
  Str255 number;
  NumToString(column, number);
  GetIndString(name, kImportTexts, kColumnNameItem);
  if (name[0] > 0) ParamTextInPlace(name, number, nullptr, nullptr, nullptr);
}

OMStatus Importer::MakeCategories() {
  /* Text-level columns from the fewest levels; the larger lends. */
  std::vector<size_t> order;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].type == kEnumType && !columns_[i].numbersAsLevels) order.push_back(i);
  }
  // The stable sort keeps columns with equally many levels in column order, so of two with the
  // same levels the later one lends.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return columns_[a].levelCount < columns_[b].levelCount; });
  std::vector<std::vector<std::string>> levels(columns_.size());
  for (size_t i : order) levels[i] = Levels(columns_[i]);
  for (size_t hi = order.size(); hi-- > 0;) {
    ImportColumn& lender = columns_[order[hi]];
    // A column that already borrows does not lend. Going down from the most levels, this keeps
    // sharesWith pointing at a column with its own category, so the last loop needs one step and
    // no chain.
    if (lender.sharesWith != 0) continue;
    const auto& big = levels[order[hi]];
    for (size_t lo = 0; lo < hi; ++lo) {
      ImportColumn& c = columns_[order[lo]];
      if (c.sharesWith != 0) continue;
      const auto& small = levels[order[lo]];
      // With {No, Yes} and {Maybe, No, Yes} the first test succeeds in one pass over sorted lists;
      // the second looks each level up and so does not depend on order.
      if (std::includes(big.begin(), big.end(), small.begin(), small.end()) ||
          std::all_of(small.begin(), small.end(),
                      [&big](const std::string& s) { return std::find(big.begin(), big.end(), s) != big.end(); })) {
        // Stored 1-based, as 0 means that the column shares with none.
        c.sharesWith = SInt32(order[hi] + 1);
      }
    }
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    ImportColumn& c = columns_[i];
    if (c.type != kEnumType || c.sharesWith != 0) continue;
    const SInt32 count = c.numbersAsLevels ? SInt32(c.maximum) - c.minimum + 1 : SInt32(c.levelCount);
    if (count < 1) return kTextImportNoText;
    Str255 columnName, name;
    if (c.name != 0) {
      SSGetString(store_, c.name, columnName);
    } else {
      DefaultName(SInt32(i + 1), columnName);
    }
    GetIndString(name, kImportTexts, kCategoryNameItem);
    if (name[0] > 0) {
      ParamTextInPlace(name, columnName, nullptr, nullptr, nullptr);
    } else {
      std::memcpy(name, columnName, size_t(columnName[0]) + 1);
    }
    ObjectID category = 0;
    OSErr err = CreateCategoryVariable(document_, name, SInt16(count), &category);
    if (err != noErr) return err;
    // Recorded before its levels are filled in, so that categories_ holds it even when setting a
    // level text fails.
    categories_.push_back(category);
    c.category = category;
    for (SInt32 level = 1; level <= count; ++level) {
      Str255 text;
      if (c.numbersAsLevels) {
        MakeDefaultLevelName(SInt16(level), text);
      } else {
        CopyCStringToPascal(levels[i][size_t(level - 1)].c_str(), text);
      }
      if ((err = SetCategoryValueText(category, SInt16(level), text)) != noErr) return err;
    }
  }
  // Done after all categories are made, because a lender may stand to the right of the columns
  // that borrow from it.
  for (ImportColumn& c : columns_) {
    if (c.sharesWith != 0) c.category = columns_[size_t(c.sharesWith - 1)].category;
  }
  return noErr;
}

OMStatus Importer::MakeColumns() {
  // Each variable has one dimension, running from row 1 to rows_. The info passes pointers to
  // these arrays, so they must live through the creation.
  const SInt32 upper[1] = {rows_};
  const SInt32 lower[1] = {1};
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ImportColumn& c = columns_[i];
    VariableCreateInfo info{};
    if (c.name != 0) {
      SSGetString(store_, c.name, info.name);
    } else {
      DefaultName(SInt32(i + 1), info.name);
    }
    info.dataType = c.type;
    info.flavor = UInt8(c.flavor);
    info.appearance = c.type == kEnumType || c.type == kTextType ? kAppearanceNominal : kAppearanceContinuous;
    info.storageOrder = kColumnMajor;
    info.category = c.category;
    info.digits = UInt16(c.format);
    info.dimensionCount = 1;
    info.upper = upper;
    info.lower = lower;
    ObjectID v = OMNewObjectWithInitialization(kTDataVariableClass, document_, reinterpret_cast<uintptr_t>(&info));
    if (v == 0) return memFullErr;
    // Added in column order, so made_[i] belongs to columns_[i]; TellKeptAsText relies on that.
    made_.push_back(v);
    ProgressAt(SInt64(i + 1));
    if ((i + 1) % 64 == 0 && Stopped()) return kTextTransferStopped;
  }
  return noErr;
}

void Importer::TellKeptAsText(StringPtr notice) const {
  constexpr UInt8 kEllipsis = 0xC9; /* a cut field's last character */
  notice[0] = 0;
  for (size_t i = 0; i < columns_.size() && i < made_.size(); ++i) {
    const ImportColumn& c = columns_[i];
    if ((c.type != kTextType && c.type != kEnumType) || c.texts == 0) continue;
    // Without any number among its fields the column was not a numbers column, so there is nothing
    // to tell.
    if (SInt64(rows_) - SInt64(c.texts) - SInt64(c.missing) <= 0) continue;
    /* A numbers column kept as texts: its first text is the reason. Only
       a number too large to hold is told: a column with words among its
       numbers is a text column the user can see as such, and telling it
       would stop every such import with a notice. */
    for (SInt32 r = 1; r <= rows_; ++r) {
      Str255 text;
      GetValueAsText(made_[i], r, text);
      if (text[0] == 0 || IsMissingText(text)) continue;
      if (Classify(text, kShortType, kUnsetFlavor).type != kNoneType) continue;
      const bool cutNumber = text[text[0]] == kEllipsis && nbtext_import::HasDigit(text);
      // The first text that does not read as a number decides for the whole column: an ordinary
      // word ends the search here and the next column is tried. Only one notice is made, for the
      // first column that qualifies.
      if (!cutNumber && !RealTextTooLarge(text, kExtendedType)) break;
      Str255 name, row;
      GetVariableName(made_[i], name);
      NumToString(r, row);
      GetIndString(notice, kImportTexts, kKeptTooLargeItem);
      ParamTextInPlace(notice, name, row, nullptr, nullptr);
      return;
    }
  }
}

}  // namespace nbtext_import
