/*
** Name lookup in a data set (message 13 without a keyword table), second
** step: after the data set looked the typed name up among its column names
** (data/data_set.cpp: by prefix or whole name, case ignored, a name
** spelled exactly like one column beating columns that differ in case
** only), the sheet looks it up among the level texts of the categories the
** columns use. A level found while no column was is answered as a new
** TFinger object (class 19, in no document) holding the level as a nominal
** value, which the caller disposes; a level found beside a column makes
** the name ambiguous.
**
** The level table is sorted by text with case ignored and diacritical
** marks respected, the order the search's comparison uses, so that every
** entry matching a prefix lies next to the others. It is built for each
** lookup: a lookup runs once per typed name, and a table kept between
** lookups would have to follow every category edit and column change.
**
** The search is FindByPrefix; its callback gets the entry and the search
** record, and the key (typed text and whole-name flag) lives behind the
** record's key pointer.
*/
#include <algorithm>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "finger.h"
#include "om_classes.h"
#include "platform/intl/compare.h"
#include "prefix_search.h"
#include "stored_finger.h"
#include "variables.h"

namespace {

/* The Finger layout keeps an 'enum' level in the second byte of its value. */
constexpr size_t kEnumLevelByte = 1;

struct LevelEntry {
  ObjectID category;
  SInt16 level;
};

struct LookupKey {
  const unsigned char* typed; /* length-prefixed */
  bool wholeName;
  const std::vector<LevelEntry>* levels;
};

const LookupKey& KeyOf(PrefixSearchRecord* r) { return *static_cast<const LookupKey*>(r->key); }

/* Compares the typed text with an entry's text: cut to the typed length
   when prefixes are accepted. */
SInt16 CompareTyped(const unsigned char* typed, bool wholeName, Str255 text) {
  if (!wholeName && text[0] > typed[0]) text[0] = typed[0];
  return SInt16(RelString(typed, text, false, true));
}

SInt16 CompareLevel(SInt32 entry, PrefixSearchRecord* r) {
  const LookupKey& key = KeyOf(r);
  const LevelEntry& e = (*key.levels)[size_t(entry - 1)];
  Str255 text;
  if (GetCategoryValueText(e.category, e.level, text) != noErr) return -1;
  const SInt16 order = CompareTyped(key.typed, key.wholeName, text);
  if (order == 0) r->extra = UInt32(entry);
  return order;
}

bool NameLess(ConstStr255Param a, ConstStr255Param b) { return RelString(a, b, false, true) < 0; }

/* The data set's columns; the input column (the last) uses no category. */
std::vector<ObjectID> Columns(ObjectID dataSet) {
  std::vector<ObjectID> out;
  const SInt32 columns = GetDataSetColumnCount(dataSet);
  for (SInt32 c = 1; c < columns; ++c) {
    const ObjectID v = GetDataSetColumnVariable(dataSet, c);
    if (v != 0) out.push_back(v);
  }
  return out;
}

std::vector<LevelEntry> SortedLevels(const std::vector<ObjectID>& variables) {
  std::vector<ObjectID> categories;
  for (ObjectID v : variables) {
    const ObjectID c = GetVariableCategory(v);
    if (c != 0 && std::find(categories.begin(), categories.end(), c) == categories.end()) categories.push_back(c);
  }
  std::vector<LevelEntry> out;
  for (ObjectID c : categories) {
    const SInt32 levels = std::min<SInt32>(GetVariableRowCount(c), 255);
    for (SInt32 l = 1; l <= levels; ++l) out.push_back({c, SInt16(l)});
  }
  std::vector<std::pair<std::vector<unsigned char>, LevelEntry>> keyed;
  keyed.reserve(out.size());
  for (const LevelEntry& e : out) {
    Str255 text;
    if (GetCategoryValueText(e.category, e.level, text) != noErr) text[0] = 0;
    keyed.emplace_back(std::vector<unsigned char>(text, text + text[0] + 1), e);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return NameLess(a.first.data(), b.first.data()); });
  for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

/* A TFinger object holding the level; 0 when it cannot be made. */
ObjectID NewLevelFinger(const LevelEntry& e) {
  ObjectID finger = OMNewObject(kTFingerClass, 0);
  if (finger == 0) return 0;
  Finger f;
  ClearFinger(&f);
  f.type = kEnumType;
  f.owner = e.category;
  f.value[kEnumLevelByte] = UInt8(e.level);
  if (SetFingerObjectValue(finger, &f) != kOMDone) {
    OMDisposeObject(&finger);
    return 0;
  }
  return finger;
}

}  // namespace

OMStatus DataSetResolveLevels(ObjectID dataSet, OMObjectPathMessage& m) {
  if (m.path == nullptr || m.remaining <= 0 || m.remaining > 255) return kOMDone;
  Str255 typed;
  typed[0] = UInt8(m.remaining);
  std::copy(m.path, m.path + m.remaining, typed + 1);
  const std::vector<ObjectID> variables = Columns(dataSet);
  const std::vector<LevelEntry> levels = SortedLevels(variables);
  LookupKey key{typed, m.resolve != 0, &levels};
  PrefixSearchRecord search{};
  search.count = SInt32(levels.size());
  search.compare = CompareLevel;
  search.key = &key;
  FindByPrefix(&search);
  if (search.state == kPrefixNoMatch) return kOMDone;
  /* A column found by its name makes the name ambiguous. */
  if (m.found != 0 || m.referenceKind != 0) {
    m.referenceKind = kPrefixAmbiguous;
    return kOMDone;
  }
  if (search.extra < 1 || search.extra > levels.size()) return kOMDone;
  m.found = NewLevelFinger(levels[search.extra - 1]);
  m.referenceKind = UInt32(search.state);
  m.reserved = m.found != 0 ? 1 : 0;
  return kOMDone;
}
