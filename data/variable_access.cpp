/*
** The variable access interface: one message per call, built on the stack,
** with a fixed answer when the send fails.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/variable_internal.h"
#include "data_column.h"
#include "data_types.h"
#include "message_texts.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "pascal_strings.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "variable_usage.h"
#include "platform/intl/compare.h"

namespace {

using nbdata::Message;

constexpr SInt32 kCompactDepthCode = 2027;

// The word travels both ways: its value goes out in the message and the reply is written back over
// it. Setters that pass the address of their own by-value parameter therefore lose nothing of the
// caller's. With a null pointer the reply is dropped and only the status counts.
OMStatus SendWord(ObjectID variable, SInt32 code, UInt32* word) {
  auto m = Message<VariableWordMessage>(variable, code);
  if (word != nullptr) m.word = *word;
  OMStatus status = OMSendMessage(&m.header);
  // A failed send leaves 0 here, so a caller that ignores the status cannot take the word it sent
  // for an answer.
  if (word != nullptr) *word = status == kOMDone ? m.word : 0;
  return status;
}

// The fallback stands in only for a failed send; a reply of 0 comes back as 0. Callers with a
// fallback of 0 cannot tell the two apart.
UInt32 WordOr(ObjectID variable, SInt32 code, UInt32 fallback) {
  UInt32 word = 0;
  return SendWord(variable, code, &word) == kOMDone ? word : fallback;
}

}  // namespace

extern "C" {

// Answers 0 for a failed send and for any shape that is not one-dimensional, so 0 does not prove
// that the variable is empty. The upper bound equals the row count only while the lower bound is
// 1, which is what SetVariableRowCount sends.
SInt32 GetVariableRowCount(ObjectID variable) {
  auto m = Message<VariableShapeMessage>(variable, kVarGetShape);
  if (OMSendMessage(&m.header) != kOMDone || m.dimensionCount != 1) return 0;
  return m.upper[0];
}

SInt32 MaximumRowCount(SInt32 count, Handle variables) {
  SInt32 most = 0;
  for (SInt32 i = 0; variables != nullptr && i < count; ++i) {
    // The handle is dereferenced again on each pass, so no pointer into its block is held across
    // the message, during which the block could move.
    most = std::max(most, GetVariableRowCount(reinterpret_cast<const ObjectID*>(*variables)[i]));
  }
  return most;
}

OSErr SetVariableRowCount(ObjectID variable, SInt32 count) {
  auto m = Message<VariableShapeMessage>(variable, kVarSetShape);
  m.dimensionCount = 1;
  m.upper[0] = count;
  m.lower[0] = 1;
  return OMSendMessage(&m.header);
}

// The bounds are passed on as the reply gave them, without a copy made here. On failure the count
// is 0 and both pointers are null, so check the status or the count before indexing.
OSErr GetVariableShapeByAddress(ObjectID variable, SInt16* dimensionCount, const SInt32** upper, const SInt32** lower) {
  auto m = Message<VariableShapeAddressMessage>(variable, kVarGetShapeByAddress);
  OMStatus status = OMSendMessage(&m.header);
  bool ok = status == kOMDone;
  *dimensionCount = ok ? m.dimensionCount : 0;
  *upper = ok ? m.upper : nullptr;
  *lower = ok ? m.lower : nullptr;
  return status;
}

void qimGetVariableAttributes(ObjectID variable, VariableAttributes* attributes) {
  auto m = Message<VariableAttributesMessage>(variable, kVarGetAttributes);
  if (OMSendMessage(&m.header) == kOMDone) {
    *attributes = m.attributes;
  } else {
    *attributes = VariableAttributes{};
    // A failed query must read as "no appearance", the same answer GetVariableAppearance gives for
    // variable 0.
    attributes->appearance = kAppearanceNone;
  }
}

// The message carries the whole record. To change one field, read the current attributes first and
// send the other fields back with it.
OSErr qimSetVariableAttributes(ObjectID variable, const VariableAttributes* attributes) {
  auto m = Message<VariableAttributesMessage>(variable, kVarSetAttributes);
  m.attributes = *attributes;
  return OMSendMessage(&m.header);
}

// All five outputs are written whether or not the query succeeds, so none of the pointers may be
// null.
void GetVariableAttributeFields(ObjectID variable, UInt32* dataType, UInt8* flavor, UInt32* appearance,
                                UInt16* digits, ObjectID* category) {
  VariableAttributes a;
  qimGetVariableAttributes(variable, &a);
  *dataType = a.dataType;
  *flavor = a.flavor;
  *appearance = a.appearance;
  *digits = a.digits;
  *category = a.category;
}

void SetVariableAttributeFields(ObjectID variable, UInt32 dataType, UInt8 flavor, UInt32 appearance, UInt16 digits,
                                ObjectID category) {
  // The values are matched to the members by position. Several are plain integers, so a changed
  // member order could still compile and put values in the wrong fields.
  const VariableAttributes a{dataType, flavor, appearance, digits, category};
  (void)qimSetVariableAttributes(variable, &a);
}

UInt32 GetVariableAppearance(ObjectID variable) {
  if (variable == 0) return kAppearanceNone;
  VariableAttributes a;
  qimGetVariableAttributes(variable, &a);
  return a.appearance;
}

UInt32 GetVariableDataType(ObjectID variable) {
  if (variable == 0) return 0;
  VariableAttributes a;
  qimGetVariableAttributes(variable, &a);
  return a.dataType;
}

ObjectID GetVariableCategory(ObjectID variable) {
  if (variable == 0) return 0;
  VariableAttributes a;
  qimGetVariableAttributes(variable, &a);
  return a.category;
}

UInt32 GetVariablesCalcState(ObjectID variable) { return WordOr(variable, kVarGetCalcState, 0); }
void SetVariablesCalcState(ObjectID variable, UInt32 state) { (void)SendWord(variable, kVarSetCalcState, &state); }
ObjectID GetVariablesDataSource(ObjectID variable) { return WordOr(variable, kVarGetDataSource, 0); }
ObjectID ReturnVariablesDataSet(ObjectID variable) { return WordOr(variable, kColDataSet, 0); }
void SetVariablesDataSource(ObjectID variable, ObjectID source) { (void)SendWord(variable, kVarSetDataSource, &source); }
// A failed send counts as having no data.
Boolean DoesVariableHaveData(ObjectID variable) { return WordOr(variable, kVarHasData, 0) != 0; }
ObjectID ReturnVariablesCompact(ObjectID variable) { return WordOr(variable, kVarGetCompact, 0); }

OSErr SetVariablesCompact(ObjectID variable, ObjectID compact) {
  return SendWord(variable, kVarSetCompact, &compact);
}

OSErr MakeVariableColumnMajor(ObjectID variable) {
  UInt32 order = kColumnMajor;
  return SendWord(variable, kVarSetStorageOrder, &order);
}

OSErr MakeVariableRowMajor(ObjectID variable) {
  UInt32 order = kRowMajor;
  return SendWord(variable, kVarSetStorageOrder, &order);
}

// The reply is cut to 16 bits: a word of 70000 would come back as 4464.
SInt16 GetCompactsDepth(ObjectID compact) { return SInt16(WordOr(compact, kCompactDepthCode, 0)); }

Handle ReturnVariablesDataHandle(ObjectID variable) {
  auto m = Message<VariableDataMessage>(variable, kVarGetData);
  return OMSendMessage(&m.header) == kOMDone ? m.data : nullptr;
}

// Ownership follows the status. On success the caller's handle is set to null, so it cannot be
// disposed or used by mistake; on failure it is left as it was and remains the caller's to
// dispose.
OSErr GiveDataToVariable(ObjectID variable, Handle* data) {
  auto m = Message<VariableDataMessage>(variable, kVarReplaceData);
  m.data = *data;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) *data = nullptr;
  return status;
}

// Reduces the status to yes or no, whereas UnprepVariableForAccess returns the status itself,
// which has to be compared with kOMDone.
Boolean PrepVariableForAccess(ObjectID variable) { return SendWord(variable, kVarPrep, nullptr) == kOMDone; }
OSErr UnprepVariableForAccess(ObjectID variable) { return SendWord(variable, kVarUnprep, nullptr); }

// A variable that fails to prepare does not stop the loop, and its result is dropped. A caller
// that must know which ones failed has to call PrepVariableForAccess itself.
void PrepABunchOfVariables(SInt32 count, Handle variables) {
  for (SInt32 i = 0; variables != nullptr && i < count; ++i) {
    PrepVariableForAccess(reinterpret_cast<const ObjectID*>(*variables)[i]);
  }
}

// Sends the message to each listed variable, including one whose preparation failed.
void UnprepABunchOfVariables(SInt32 count, Handle variables) {
  for (SInt32 i = 0; variables != nullptr && i < count; ++i) {
    UnprepVariableForAccess(reinterpret_cast<const ObjectID*>(*variables)[i]);
  }
}

OSErr BeginVariableBulkChange(ObjectID variable, UInt32 extra) {
  return SendWord(variable, kVarBeginBulkChange, &extra);
}

OSErr EndVariableBulkChange(ObjectID variable) { return SendWord(variable, kVarEndBulkChange, nullptr); }

void GetVariableName(ObjectID variable, StringPtr name) { OMGetNameString(variable, name); }
OSErr SetVariableName(ObjectID variable, ConstStr255Param name) { return OMSetNameString(variable, name); }

OSErr SendVariableGetValue(ObjectID variable, Finger* f, SInt16 indexCount, const UInt32* indices) {
  auto m = Message<VariableValueAtMessage>(variable, kVarGetValueAt);
  m.value = f;
  m.indexCount = indexCount;
  // Only the pointer is passed, so the caller's array must stay valid during the send. The cast
  // reads the same 32 bits as signed, so an index above 0x7FFFFFFF would turn negative.
  m.indexes = reinterpret_cast<const SInt32*>(indices);
  return OMSendMessage(&m.header);
}

OSErr SendVariableSetValue(ObjectID variable, const Finger* f, SInt16 indexCount, const UInt32 indices[4]) {
  auto m = Message<VariableValueAtMessage>(variable, kVarSetValueAt);
  // Getting and setting share one message type whose value pointer is not const. A receiver of the
  // set message must therefore leave the value unchanged.
  m.value = const_cast<Finger*>(f);
  m.indexCount = indexCount;
  m.indexes = reinterpret_cast<const SInt32*>(indices);
  return OMSendMessage(&m.header);
}

OSErr GetValueAsText(ObjectID variable, SInt32 row, StringPtr destination) {
  destination[0] = 0;
  auto m = Message<VariableTextMessage>(variable, kVarValueAsText);
  m.indexCount = 1;
  m.indexes = &row;
  m.text = destination;
  OMStatus status = OMSendMessage(&m.header);
  // Cleared a second time because a receiver may have written part of the text before it failed.
  if (status != kOMDone) destination[0] = 0;
  return status;
}

OSErr SetValueFromText(ObjectID variable, SInt32 row, ConstStr255Param text, UInt8 accept) {
  auto m = Message<VariableTextMessage>(variable, kVarValueFromText);
  Str255 copy;
  // The length byte is copied along with the characters, so a text of 5 takes 6 bytes and the
  // longest, 255, just fills the Str255. The receiver gets this copy because the message's text
  // pointer is writable.
  std::memcpy(copy, text, size_t(text[0]) + 1);
  m.indexCount = 1;
  m.indexes = &row;
  m.text = copy;
  m.accept = accept;
  return OMSendMessage(&m.header);
}

// The destination needs room for a full Str255, since the template is loaded into it and the level
// number is then substituted in place as the first of four parameters.
void MakeDefaultLevelName(SInt16 level, StringPtr destination) {
  constexpr SInt16 kLevelNameStrings = 602;
  constexpr SInt16 kLevelNameItem = 2;
  GetIndString(destination, kLevelNameStrings, kLevelNameItem);
  Str255 number;
  NumToString(level, number);
  ParamTextInPlace(destination, number, nullptr, nullptr, nullptr);
}

Boolean ItsAVariable(ObjectID object) { return OMIsMemberOf(object, kTVariableClass); }
Boolean ItsADataVariable(ObjectID object) { return OMIsMemberOf(object, kTDataVariableClass); }

// Works in two steps: a missing low end is first replaced by a default range, then a range that is
// a single point or lacks its high end is spread by 5 percent each way. A low of 40 with a missing
// high becomes 38 to 42. Enumerated and text types have no numeric range, so both ends become
// missing.
void ConvertEndpointSingularities(UInt32 dataType, double* low, double* high) {
  const double missing = ReturnMissingExtended();
  if (dataType == kEnumType || dataType == kTextType) {
    *low = missing;
    *high = missing;
    return;
  }
  // When the low end is missing, a high end that was given is discarded too.
  if (std::isnan(*low)) {
    if (dataType == kDateType || dataType == kLongDateType) {
      Finger f;
      ClearFinger(&f);
      Str255 zero = {1, '0'};
      // For dates the text "0" is converted under the variable's own type. If that yields a value,
      // both ends take it and the next step spreads them; otherwise the range is 1 to 100.
      if (DoStatEdits(zero, dataType, 0, &f) != 0) {
        *low = 1;
        *high = 100;
      } else {
        double x = 0;
        ConvertType(&f, &x);
        *low = x;
        *high = x;
      }
      // Reached on both paths; the value was cleared before the conversion, so it can be disposed
      // even when nothing was stored in it.
      DisposeFinger(&f);
    } else {
      *low = 0;
      *high = 100;
    }
  }
  if (*high == *low || std::isnan(*high) || std::isnan(*low)) {
    double h = std::isnan(*high) ? *low : *high;
    *low = h * 0.95;
    *high = h * 1.05;
    // Five percent of a small whole number does not reach the next one. For 3 the ends are 2.85
    // and 3.15, which both round to 3, so they move on to 1.85 and 4.15; 100 gives 95 and 105 and
    // needs no more.
    if ((dataType == kShortType || dataType == kLongType) && std::nearbyint(*low) == std::nearbyint(*high)) {
      *low -= 1;
      *high += 1;
    }
    // Scaling a negative value reverses the ends: -20 gives -19 and -21, swapped here to -21 and
    // -19.
    if (*high < *low) std::swap(*low, *high);
  }
}

Boolean ItsAnInclusionVariable(ObjectID object) { return OMIsMemberOf(object, kTInclusionVariableClass); }
Boolean ItsAnInputColumn(ObjectID object) { return OMIsMemberOf(object, kTInputColumnClass); }

Boolean ItsAVariableChange(ObjectID object) {
  return OMIsMemberOf(object, kTVariableValueChangeClass) || OMIsMemberOf(object, kTDataVariableChangeClass);
}

void CopyDimsAndBounds(const VariableShapeMessage* source, VariableShapeMessage* destination) {
  destination->dimensionCount = source->dimensionCount;
  std::copy(std::begin(source->upper), std::end(source->upper), std::begin(destination->upper));
}

// Looks at the class of the data source, whereas IsFormulaDrivenVariable looks at the calculation
// state. The two can differ for the same variable. In both, the class test comes first so that
// other objects are not sent variable messages.
Boolean VariableHasFormula(ObjectID object) {
  return ItsAVariable(object) && OMIsMemberOf(GetVariablesDataSource(object), kTExpressionClass);
}

Boolean IsFormulaDrivenVariable(ObjectID object) {
  return ItsAVariable(object) && GetVariablesCalcState(object) == kCalcFromSource;
}

Boolean AnyVariableHasFormula(SInt32 count, Handle variables) {
  for (SInt32 i = 0; variables != nullptr && i < count; ++i) {
    if (VariableHasFormula(reinterpret_cast<const ObjectID*>(*variables)[i])) return true;
  }
  return false;
}

Boolean AnyFormulaDrivenVariable(SInt32 count, Handle variables) {
  for (SInt32 i = 0; variables != nullptr && i < count; ++i) {
    if (IsFormulaDrivenVariable(reinterpret_cast<const ObjectID*>(*variables)[i])) return true;
  }
  return false;
}

Boolean VariableFollowsFormula(ObjectID variable) {
  constexpr SInt32 kFollowsFormula = 1792;
  auto m = Message<VariableWordMessage>(variable, kFollowsFormula);
  return OMSendMessage(&m.header) == kOMDone && m.word != 0;
}

// The message goes to the source, with the variable and selection as its arguments.
OMStatus EvaluateVariableSource(ObjectID source, ObjectID variable, ObjectID selection) {
  constexpr SInt32 kEvaluate = 1104;
  // The header must stay the first member: only its address is sent, and the receiver reaches the
  // other fields from there.
  struct EvaluateMessage {
    OMMessage header;
    ObjectID variable;
    ObjectID selection;
  };
  auto m = Message<EvaluateMessage>(source, kEvaluate);
  m.variable = variable;
  m.selection = selection;
  return OMSendMessage(&m.header);
}
}

namespace {

struct Sortable {
  ObjectID id;
  SInt32 key;
  Str255 name;
};

/* Orders by key, then by name in the international text order. */
OSErr SortBy(SInt32 count, Handle variables, SInt32 (*keyOf)(ObjectID, Handle), Handle context) {
  if (variables == nullptr || count < 2) return noErr;
  std::vector<Sortable> items(static_cast<size_t>(count));
  for (SInt32 i = 0; i < count; ++i) {
    Sortable& s = items[size_t(i)];
    s.id = reinterpret_cast<const ObjectID*>(*variables)[i];
    // Keys and names are fetched once, before sorting, so the comparison sends no messages and
    // sees values that cannot change midway, as std::sort requires.
    s.key = keyOf(s.id, context);
    OMGetNameString(s.id, s.name);
  }
  // The sort is not stable, so variables equal in both key and name may end up in either order.
  std::sort(items.begin(), items.end(), [](const Sortable& a, const Sortable& b) {
    if (a.key != b.key) return a.key < b.key;
    return IUCompString(a.name, b.name) < 0;
  });
  // The list is rewritten in place, and only after all the reading is done. The handle must hold
  // at least count ids.
  for (SInt32 i = 0; i < count; ++i) reinterpret_cast<ObjectID*>(*variables)[i] = items[size_t(i)].id;
  return noErr;
}

// The key is signed, so an appearance with its top bit set would sort before the others.
SInt32 AppearanceKey(ObjectID v, Handle) { return SInt32(GetVariableAppearance(v)); }

/* A role of 0 (no entry) sorts after every role. */
SInt32 RoleKey(ObjectID v, Handle usage) {
  const SInt16 at = LocateVarInUsage(v, usage);
  VarUsageEntry e{};
  // The tests run in this order because the entry is read only at a position that was found, and
  // its role only once it was fetched. Variables that fail any test share the largest key and are
  // ordered among themselves by name.
  if (at == 0 || !GetUsageEntry(usage, at, &e) || e.role == 0) return 0x7FFFFFFF;
  return e.role;
}

// Equal keys for all variables leave the name as the only criterion.
SInt32 NoKey(ObjectID, Handle) { return 0; }

}  // namespace

extern "C" {

OSErr SortVariablesByAppearance(SInt32 count, Handle variables) {
  return SortBy(count, variables, AppearanceKey, nullptr);
}

OSErr SortVariablesByUsage(SInt32 count, Handle variables, Handle usage) {
  // Without a usage list there are no roles to look up, so the variables are sorted by name alone.
  return SortBy(count, variables, usage == nullptr ? NoKey : RoleKey, usage);
}
}
