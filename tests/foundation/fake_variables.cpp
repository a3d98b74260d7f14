/*
** The fake variable table of the foundation tests (fake_variables.h).
*/
#include "foundation/fake_variables.h"

#include <cstring>
#include <map>
#include <optional>

#include "layer_hooks.h"
#include "pascal_strings.h"
#include "platform/resources/resource_manager.h"
#include "platform/numerics/numtext.h"
#include "message_texts.h"
#include "value_text.h"

namespace {

// Stands for two refusals: an id that is not in the table, and a row outside 1 to the variable's
// row count.
constexpr OSErr kNoSuchVariable = 3;

struct FakeVariable {
  UInt32 type;
  SInt32 rows;
  UInt8 flavor;
  UInt16 digits;
  ObjectID category;
  // Keyed by row, counted from 1. A row gets an entry when it is first set, so a variable of 12
  // rows may hold none. The table owns the text these values point to and has to dispose of it by
  // hand.
  std::map<UInt32, Finger> values;
};

std::map<ObjectID, FakeVariable>& Variables() {
  static std::map<ObjectID, FakeVariable> variables;
  return variables;
}

// Holds a value exactly while the fake services are installed, so it also serves as the flag that
// tells whether they are.
std::optional<VariableHooks>& Saved() {
  static std::optional<VariableHooks> saved;
  return saved;
}

FakeVariable* Find(ObjectID id) {
  auto it = Variables().find(id);
  return it == Variables().end() ? nullptr : &it->second;
}

SInt32 RowCount(UInt32 variable) {
  FakeVariable* v = Find(variable);
  return v == nullptr ? 0 : v->rows;
}

// Changes the count and leaves the values alone. A value in a row past a smaller count stays in
// the map, out of reach of the row checks until the count grows again.
OSErr SetRowCount(UInt32 variable, SInt32 count) {
  FakeVariable* v = Find(variable);
  if (v == nullptr) return kNoSuchVariable;
  v->rows = count;
  return noErr;
}

// An unknown variable is reported through the outputs, since there is no error result: appearance
// 3 and zero for the rest. A known one has appearance 0.
void Attributes(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                UInt32* category) {
  FakeVariable* v = Find(variable);
  *dataType = v ? v->type : 0;
  *flavor = v ? v->flavor : 0;
  *appearance = v ? 0 : 3;
  *digits = v ? v->digits : 0;
  *category = v ? v->category : 0;
}

OSErr GetOne(UInt32 variable, Finger* f, SInt16, const UInt32* indices) {
  FakeVariable* v = Find(variable);
  if (v == nullptr || SInt32(indices[0]) > v->rows || indices[0] < 1) return kNoSuchVariable;
  auto it = v->values.find(indices[0]);
  if (it == v->values.end()) {
    // A row in range that was never set is a missing value and a success, not an error.
    ReturnMissing(f);
  } else {
    TransValue(&it->second, f);
  }
  return noErr;
}

OSErr SetOne(UInt32 variable, const Finger* f, SInt16, const UInt32 indices[4]) {
  FakeVariable* v = Find(variable);
  if (v == nullptr || SInt32(indices[0]) > v->rows || indices[0] < 1) return kNoSuchVariable;
  Finger stored;
  ClearFinger(&stored);
  // The type has to be in place before TransValue, which converts to it: a long 12 set into a
  // double variable is stored as 12.0.
  stored.type = v->type;
  stored.owner = v->category;
  TransValue(f, &stored);
  bool text = stored.type == kTextType || stored.type == kCompileMeType;
  Ptr s;
  std::memcpy(&s, stored.value, sizeof s);
  // A text that came through without ownership still points at the caller's string. The table
  // takes its own copy, so that the value outlives that string. If the copy cannot be allocated, a
  // nil text is stored as not owned.
  if (text && stored.owns == 0 && s != nullptr) {
    s = NewPtrFromPString(reinterpret_cast<StringPtr>(s));
    std::memcpy(stored.value, &s, sizeof s);
    stored.owns = s != nullptr;
  }
  auto it = v->values.find(indices[0]);
  // The assignment below would overwrite the old value's pointer, so its data is released first.
  if (it != v->values.end()) DisposeFinger(&it->second);
  v->values[indices[0]] = stored;
  return noErr;
}

OSErr ValueAsText(UInt32 variable, SInt32 index, StringPtr destination) {
  // Emptied before the checks, so a refused or unset row leaves an empty string rather than old
  // text.
  destination[0] = 0;
  FakeVariable* v = Find(variable);
  if (v == nullptr || index < 1 || index > v->rows) return kNoSuchVariable;
  auto it = v->values.find(UInt32(index));
  if (it == v->values.end()) return noErr;
  Finger copy = it->second;
  // The copy shares its string with the table. With ownership cleared, nothing can free the
  // table's text through it.
  copy.owns = 0;
  MString(destination, &copy, copy.digits, 32767);
  return noErr;
}

void DefaultLevelName(SInt16 level, StringPtr destination) {
  constexpr SInt16 kLevelNameStrings = 602;
  constexpr SInt16 kLevelNameItem = 2;
  GetIndString(destination, kLevelNameStrings, kLevelNameItem);
  Str255 number;
  NumToString(level, number);
  ParamTextInPlace(destination, number, nullptr, nullptr, nullptr);
}

}  // namespace

namespace nbtest {

void DefineFakeVariable(ObjectID variable, UInt32 dataType, SInt32 rows, UInt8 flavor, UInt16 digits,
                        ObjectID category) {
  // Hooks are saved on the first definition alone. Saving again on a second one would record the
  // fakes as the originals, and ForgetFakeVariables would then put the fakes back.
  if (!Saved().has_value()) {
    Saved() = InstalledVariableHooks();
    const VariableHooks fake = {RowCount, SetRowCount, Attributes, GetOne, SetOne, ValueAsText, DefaultLevelName};
    InstallVariableHooks(&fake);
  }
  Variables()[variable] = FakeVariable{dataType, rows, flavor, digits, category, {}};
}

void ForgetFakeVariables() {
  for (auto& [id, variable] : Variables()) {
    // Clearing the map does not release the text that the values own, so this has to come first.
    for (auto& [row, value] : variable.values) DisposeFinger(&value);
  }
  Variables().clear();
  if (Saved().has_value()) {
    InstallVariableHooks(&*Saved());
    Saved().reset();
  }
}

}  // namespace nbtest
