/*
** Category variables: matching typed text to a level, translating levels
** between two categories, and the 'Sets' resource a category is kept as.
*/
#include <cstring>
#include <initializer_list>

#include "data_column.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "om_changes.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"

namespace {

constexpr ResType kCategorySetType = 'Sets';

// The three getters share one signature so that FindTextAmongRows can search different texts for
// the same rows. This one needs context to point to the category's id; the others ignore it.
void NameGetter(void* context, SInt32 row, StringPtr text, UInt32) {
  GetValueAsPString(*static_cast<ObjectID*>(context), row, text);
}

void DefaultNameGetter(void*, SInt32 row, StringPtr text, UInt32) { MakeDefaultLevelName(SInt16(row), text); }

// Lets a level be found by its number: row 12 offers the text "12".
void NumberGetter(void*, SInt32 row, StringPtr text, UInt32) { NumToString(row, text); }

}  // namespace

extern "C" {

Boolean VariableHasCategory(ObjectID variable) { return GetVariableCategory(variable) != 0; }

// Returns the status along with the count, so a caller can tell a failed request from an empty
// variable; both give 0 rows. The upper bound of the first dimension serves as the count.
OSErr GetVariableRowCountStatus(ObjectID variable, UInt16* rows) {
  VariableShapeMessage m{};
  m.header.target = variable;
  m.header.code = kVarGetShape;
  OMStatus status = OMSendMessage(&m.header);
  *rows = status == kOMDone && m.dimensionCount >= 1 ? UInt16(m.upper[0]) : 0;
  return status;
}

// The text is emptied first, so a value that cannot be read gives an empty string. The finger is
// cleared before use and disposed on both outcomes.
void GetValueAsPString(ObjectID variable, SInt32 row, StringPtr text) {
  text[0] = 0;
  Finger f;
  ClearFinger(&f);
  if (GetValue(&f, variable, UInt32(row), 0, nullptr) == noErr) MString(text, &f, f.digits, 32767);
  DisposeFinger(&f);
}

// Gives the first matching row, and sets unique only when no other row matches. Typing "ma"
// against Male, Female and Mauve gives row 1 with unique 0; "mal" gives row 1 with unique 1.
void FindTextAmongRows(ConstStr255Param text, UInt8 whole, SInt32 rows, RowTextGetter getter, void* context,
                       SInt16* row, UInt8* unique, UInt32 extra) {
  *row = 0;
  *unique = 0;
  // Empty text would otherwise match every row as a prefix.
  if (text[0] == 0) return;
  for (SInt32 r = 1; r <= rows; ++r) {
    Str255 candidate;
    getter(context, r, candidate, extra);
    // A shorter candidate cannot match. The test also guards the next step, which may only shorten
    // the candidate, never lengthen it over bytes that were not filled in.
    if (text[0] > candidate[0]) continue;
    // Cutting the candidate to the typed length turns the equality test into a prefix test. The
    // two false flags make that test ignore case and diacritical marks.
    if (!whole) candidate[0] = text[0];
    if (!EqualString(text, candidate, false, false)) continue;
    if (*row == 0) {
      *row = SInt16(r);
      *unique = 1;
    } else {
      *unique = 0;
      // A second match settles the answer, so the remaining rows need not be read.
      return;
    }
  }
}

void FindCategoryLevelByText(ObjectID category, ConstStr255Param text, SInt16* row, UInt8* unique) {
  *row = 0;
  *unique = 0;
  const SInt32 rows = GetVariableRowCount(category);
  PrepVariableForAccess(category);
  ObjectID context = category;
  // The order is the priority: level names, then default names, then numbers. The first kind with
  // a match ends the search even if it is ambiguous, so "2" finds a level named "2nd" before level
  // number 2.
  for (RowTextGetter getter : {NameGetter, DefaultNameGetter, NumberGetter}) {
    FindTextAmongRows(text, 0, rows, getter, &context, row, unique, 0);
    if (*row != 0) break;
  }
  UnprepVariableForAccess(category);
}

// Builds a table of 16-bit entries in which entry i is the target level equal to source level i,
// or 0 for none. Source levels low, mid, high and target levels high, low give 2, 0, 1. On success
// the caller owns the handle.
OSErr BuildLevelTranslation(ObjectID source, ObjectID target, SInt16* count, Handle* translation) {
  *count = 0;
  *translation = nullptr;
  if (!ItsACategoryVariable(source) || !ItsACategoryVariable(target)) return kOMNotHandled;
  if (!PrepVariableForAccess(source)) return kOMNotHandled;
  if (!PrepVariableForAccess(target)) {
    // The source is already prepared here, so its prep has to be undone before leaving.
    UnprepVariableForAccess(source);
    return kOMNotHandled;
  }
  const SInt32 n = GetVariableRowCount(source);
  const SInt32 m = GetVariableRowCount(target);
  // The cleared block supplies the 0 for source levels without a match; nothing writes those
  // entries later.
  Handle h = NiceNewHandleClear(Size(n) * 2);
  OSErr err = h == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  Finger a, b;
  ClearFinger(&a);
  ClearFinger(&b);
  for (SInt32 i = 1; err == noErr && i <= n; ++i) {
    GetValue(&a, source, UInt32(i), 0, nullptr);
    for (SInt32 j = 1; j <= m; ++j) {
      GetValue(&b, target, UInt32(j), 0, nullptr);
      const bool equal = CompareFingers(&a, &b) == 0;
      DisposeFinger(&b);
      if (equal) {
        const SInt16 k = SInt16(j);
        std::memcpy(*h + Size(i - 1) * 2, &k, 2);
        // The first match wins, so duplicate values in the target map to the lowest level number.
        break;
      }
    }
    DisposeFinger(&a);
  }
  UnprepVariableForAccess(source);
  UnprepVariableForAccess(target);
  if (err == noErr) {
    *count = SInt16(n);
    *translation = h;
  }
  return err;
}

// A null table is not an identity, but a count of 0 with a handle is. The handle must hold at
// least count entries. True says nothing about further levels the target may have.
Boolean IsIdentityTranslation(SInt16 count, Handle translation) {
  if (translation == nullptr) return false;
  for (SInt16 i = 1; i <= count; ++i) {
    SInt16 k;
    std::memcpy(&k, *translation + Size(i - 1) * 2, 2);
    if (k != i) return false;
  }
  return true;
}

// An id of 0 means no category on that side. The new dependency is attempted even if removing the
// old one failed, and the first error is the one returned.
OSErr MoveCategoryDependency(ObjectID variable, ObjectID from, ObjectID to) {
  if (from == to) return noErr;
  OSErr err = noErr;
  if (from != 0) err = OMRemoveDependency(from, variable);
  if (to != 0) {
    OSErr made = OMMakeDependent(to, variable);
    if (err == noErr) err = made;
  }
  return err;
}

SInt16 NewCategorySetID(ConstStr255Param name, Handle data) {
  UInt16 sum = 0;
  // Each byte b adds b * b + b, kept to 16 bits: a byte of 3 adds 12. Equal contents and names
  // therefore start from the same id.
  auto add = [&sum](UInt8 b) { sum = UInt16(sum + b * b + b); };
  if (data != nullptr) {
    const Size n = GetHandleSize(data);
    for (Size i = 0; i < n; ++i) add(UInt8((*data)[i]));
  }
  for (UInt16 i = 0; i <= name[0]; ++i) add(name[i]);
  const Boolean loading = LMGetResLoad();
  // With loading off, GetResource can show whether an id is taken without reading the resource in.
  // The earlier setting is restored after the search, and only if it was on.
  if (loading) SetResLoad(false);
  UInt16 id = sum;
  while (id == 0 || GetResource(kCategorySetType, SInt16(id)) != nullptr) id = UInt16(id + 1);
  if (loading) SetResLoad(true);
  // The search runs over the unsigned range and skips 0 when it wraps, so ids above 32767 come out
  // negative.
  return SInt16(id);
}

// Reads a 16-bit level count followed by one Pascal string per level, the form WriteCategorySet
// produces. The resource's own name becomes the category's name, and the caller's id stays 0 on
// every failure.
OSErr ReadCategorySet(ObjectID stream, SInt32 id, ObjectID document, ObjectID* variable) {
  *variable = 0;
  Handle set = nullptr;
  OSErr err = StreamGetResource(stream, kCategorySetType, SInt16(id), &set);
  if (err != noErr) return err;
  if (set == nullptr) return resNotFound;
  const Size size = GetHandleSize(set);
  if (size < 2) return kOMWrongRecordVersion;
  SInt16 resId;
  ResType type;
  Str255 name;
  GetResInfo(set, &resId, &type, name);
  UInt16 n;
  std::memcpy(&n, *set, 2);
  ObjectID v = 0;
  if ((err = CreateCategoryVariable(document, name, SInt16(n), &v)) != noErr) return err;
  Size at = 2;
  for (UInt16 k = 1; k <= n && err == noErr; ++k) {
    /* Each name must lie inside the resource. */
    if (at >= size || at + 1 + UInt8((*set)[at]) > size) {
      err = kOMWrongRecordVersion;
      break;
    }
    Str255 text;
    std::memcpy(text, *set + at, size_t(UInt8((*set)[at])) + 1);
    // Steps over the length byte and the characters: a name "Low" at offset 2 puts the next one at
    // 6.
    at += 1 + text[0];
    err = SetCategoryValueText(v, SInt16(k), text);
  }
  if (err != noErr) {
    // A category filled only in part is disposed, not handed back.
    OMDisposeObject(&v);
    return err;
  }
  *variable = v;
  return noErr;
}

OSErr WriteCategorySet(ObjectID stream, ObjectID variable, SInt16* id) {
  *id = 0;
  const SInt32 n = GetVariableRowCount(variable);
  Handle set = NiceNewHandle(2);
  if (set == nullptr) return memFullErr;
  const UInt16 count = UInt16(n);
  std::memcpy(*set, &count, 2);
  PrepVariableForAccess(variable);
  OSErr err = noErr;
  for (SInt32 k = 1; k <= n && err == noErr; ++k) {
    Str255 text;
    GetCategoryValueText(variable, SInt16(k), text);
    // The extra byte is the length byte, which the reader needs to find the next name.
    err = NicePtrAndHand(text, set, text[0] + 1);
  }
  UnprepVariableForAccess(variable);
  if (err != noErr) {
    DisposeHandle(set);
    return err;
  }
  Str255 name;
  GetVariableName(variable, name);
  *id = NewCategorySetID(name, set);
  ResourceAddMessage add{};
  add.header.target = stream;
  add.header.code = kResourceFileAdd;
  add.contents = set;
  add.type = kCategorySetType;
  add.id = *id;
  add.name = name;
  err = OMSendMessage(&add.header);
  // Disposed here only when the add failed. After a success the handle was passed on with the
  // message and must not be freed.
  if (err != noErr) DisposeHandle(set);
  return err;
}
}
