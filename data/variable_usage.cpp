/*
** Usage lists. Entries are packed at odd offsets, so every access copies
** the 14 bytes out or in rather than pointing into the handle.
*/
#include "variable_usage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "index.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "data_column.h"
#include "variables.h"

namespace {

constexpr SInt32 kReturnUsageCode = 1004;
constexpr SInt16 kUsageStrings = 7705;
constexpr SInt16 kNoVariableItem = 5;
constexpr SInt16 kNameStrings = 2001;
constexpr SInt16 kJoinItem = 8;
constexpr OMStatus kWrongVersion = 7;

// Two bytes of count plus 14 for each entry: 3 entries take 16 + 28 = 44. The size is at least 16,
// so an empty list still has room for one entry.
Size SizeFor(SInt32 count) { return count < 2 ? 16 : 16 + Size(kUsageEntrySize) * (count - 1); }
// Indexes start at 1: entry 1 lies at byte 2, entry 3 at byte 30.
size_t Offset(SInt32 index) { return 2 + size_t(kUsageEntrySize) * size_t(index - 1); }

bool Valid(VarUsage list) { return list != nullptr && *list != nullptr && GetHandleSize(list) >= 2; }

// Limits the stored count to what the handle can hold, so loops up to it stay inside the block. A
// count of 5 in a 30-byte handle gives (30 - 2) / 14 = 2. An invalid list counts as empty.
SInt16 Count(VarUsage list) {
  if (!Valid(list)) return 0;
  SInt16 n;
  std::memcpy(&n, *list, 2);
  const Size room = (GetHandleSize(list) - 2) / kUsageEntrySize;
  return SInt16(std::clamp<SInt32>(n, 0, SInt32(room)));
}

void SetCount(VarUsage list, SInt16 n) { std::memcpy(*list, &n, 2); }

// Does not check the index; callers must keep it between 1 and Count.
VarUsageEntry Read(VarUsage list, SInt32 index) {
  VarUsageEntry e{};
  const char* at = *list + Offset(index);
  std::memcpy(&e.variable, at, 4);
  std::memcpy(&e.role, at + 4, 2);
  std::memcpy(&e.appearance, at + 6, 4);
  std::memcpy(&e.tag, at + 10, 4);
  return e;
}

void Write(VarUsage list, SInt32 index, const VarUsageEntry& e) {
  char* at = *list + Offset(index);
  std::memcpy(at, &e.variable, 4);
  std::memcpy(at + 4, &e.role, 2);
  std::memcpy(at + 6, &e.appearance, 4);
  std::memcpy(at + 10, &e.tag, 4);
}

// Returns a copy, so callers can change, resize or dispose the list while they walk its entries.
std::vector<VarUsageEntry> Entries(VarUsage list) {
  std::vector<VarUsageEntry> out;
  for (SInt16 i = 1; i <= Count(list); ++i) out.push_back(Read(list, i));
  return out;
}

/* Replaces the list's entries (a nil list for none, unless keepEmpty). */
OSErr Store(VarUsage* list, const std::vector<VarUsageEntry>& entries, bool keepEmpty = false) {
  if (entries.empty() && !keepEmpty) {
    DisposeVarUsage(list);
    return noErr;
  }
  Handle h = *list;
  // Works on a local handle, so *list still holds the old list if the resize fails.
  OSErr err = NiceNewOrSetHandleSize(&h, SizeFor(SInt32(entries.size())));
  if (err != noErr) return err;
  *list = h;
  // Clears the whole block, because an empty list keeps 14 bytes that no entry fills.
  std::memset(*h, 0, size_t(GetHandleSize(h)));
  SetCount(h, SInt16(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) Write(h, SInt32(i + 1), entries[i]);
  return noErr;
}

/* The place after the first run of a role, or the end. */
size_t AfterFirstRun(const std::vector<VarUsageEntry>& entries, SInt16 role) {
  // For roles 1, 2, 2, 3, 2 the place for role 2 is 3, just before the 3; the later 2 is not
  // looked at. A role that is absent gives the end, 5.
  size_t i = 0;
  while (i < entries.size() && entries[i].role != role) ++i;
  if (i == entries.size()) return i;
  while (i < entries.size() && entries[i].role == role) ++i;
  return i;
}

// The first entry's role decides for the whole list, so removals and additions are not told apart
// entry by entry here.
bool IsRemoval(VarUsage list) {
  if (Count(list) < 1) return false;
  const SInt16 role = Read(list, 1).role;
  return role == kUsageRemoveA || role == kUsageRemoveB;
}

void Name(ObjectID variable, StringPtr text) { OMGetNameString(variable, text); }

}  // namespace

extern "C" {

// All entries start zeroed but already count, so the caller fills them with SetUsageEntry. A
// negative count gives nil.
VarUsage NewVarUsage(SInt16 count) {
  if (count < 0) return nullptr;
  Handle h = NiceNewHandleClear(SizeFor(count));
  if (h != nullptr) SetCount(h, count);
  return h;
}

void DisposeVarUsage(VarUsage* list) {
  if (*list != nullptr) DisposeHandle(*list);
  *list = nullptr;
}

// The caller owns the copy. Nil means the copy failed.
VarUsage CopyVarUsage(VarUsage list) {
  Handle copy = nullptr;
  if (NiceHandToHand(list, &copy) != noErr) return nullptr;
  return copy;
}

// Asks the object for its list by message. The header comes first in the struct so that the
// handler can reach the list field behind it, and that field stays nil unless it is filled in.
VarUsage ReturnVarUsage(ObjectID object) {
  struct {
    OMMessage header;
    VarUsage list;
  } m{};
  m.header.target = object;
  m.header.code = kReturnUsageCode;
  return OMSendMessage(&m.header) == kOMDone ? m.list : nullptr;
}

SInt16 UsageCount(VarUsage list) { return Count(list); }

// True as soon as one variable has more rows than the maximum; exactly the maximum still passes.
Boolean VarLengthExceedsMax(VarUsage list, SInt32 maximum) {
  for (SInt16 i = 1; i <= Count(list); ++i) {
    if (GetVariableRowCount(Read(list, i).variable) > maximum) return true;
  }
  return false;
}

// Leaves *entry untouched when the index is out of range.
Boolean GetUsageEntry(VarUsage list, SInt16 index, VarUsageEntry* entry) {
  if (index < 1 || index > Count(list)) return false;
  *entry = Read(list, index);
  return true;
}

// An index out of range is ignored without notice; this never lengthens the list.
void SetUsageEntry(VarUsage list, SInt16 index, const VarUsageEntry* entry) {
  if (index >= 1 && index <= Count(list)) Write(list, index, *entry);
}

// An entry may carry its own appearance or the marker kUsageOwnAppearance, in which case the
// variable's current attribute is looked up.
UInt32 GetVarAppearance(const VarUsageEntry* entry) {
  if (entry->appearance != kUsageOwnAppearance) return entry->appearance;
  VariableAttributes a;
  qimGetVariableAttributes(entry->variable, &a);
  return a.appearance;
}

UInt32 GetVarAppearanceFromUsage(VarUsage list, SInt16 index) {
  if (index < 1 || index > Count(list)) return kAppearanceNone;
  const VarUsageEntry e = Read(list, index);
  return GetVarAppearance(&e);
}

// Counts only the first unbroken run of the role. For roles 2, 2, 3, 2 the answer for role 2 is 2,
// while FindNthUsageIndex would still find a third one at entry 4.
SInt16 CountUsage(VarUsage list, SInt16 role) {
  if (role < 1) return 0;
  const SInt16 n = Count(list);
  SInt16 i = 1;
  while (i <= n && Read(list, i).role != role) ++i;
  SInt16 run = 0;
  while (i <= n && Read(list, i).role == role) {
    ++run;
    ++i;
  }
  return run;
}

// Tells how many entries of a role there would be after accepting, without changing either list.
// With 3 current and 2 accepted the answer is 5, or 2 when replacing.
SInt16 GetNewUsageCount(VarUsage current, VarUsage accepted, UInt8 replace, SInt16 role) {
  if (!Valid(accepted)) return replace ? 0 : CountUsage(current, role);
  if (IsRemoval(accepted)) {
    SInt16 count = CountUsage(current, role);
    if (count <= 0) return count;
    // Only variables that hold this role now lower the count. With 3 in the role and a removal
    // naming two variables, one of them in this role, 2 remain.
    for (const VarUsageEntry& e : Entries(accepted)) {
      if (LocateVarInUsageGivenUsageConstant(e.variable, role, current) != 0) --count;
    }
    return count;
  }
  return SInt16(CountUsage(accepted, role) + (replace ? 0 : CountUsage(current, role)));
}

ObjectID FirstCompactInUsage(VarUsage list) {
  for (const VarUsageEntry& e : Entries(list)) {
    if (OMIsMemberOf(e.variable, kTCompactVariableClass)) return e.variable;
  }
  return 0;
}

// Gives the 1-based position of the first entry for the variable in any role, or 0 when it is not
// there, which is why 0 can never be a valid index.
SInt16 LocateVarInUsage(ObjectID variable, VarUsage list) {
  for (SInt16 i = 1; i <= Count(list); ++i) {
    if (Read(list, i).variable == variable) return i;
  }
  return 0;
}

SInt16 LocateVarInUsageGivenUsageConstant(ObjectID variable, SInt16 role, VarUsage list) {
  for (SInt16 i = 1; i <= Count(list); ++i) {
    const VarUsageEntry e = Read(list, i);
    if (e.variable == variable && e.role == role) return i;
  }
  return 0;
}

// Gives the position among entries of the role, not in the list: for roles 1, 2, 2 the variable at
// entry 3 is number 2 of role 2.
SInt16 FindVarIndexGivenUsage(ObjectID variable, SInt16 role, VarUsage list) {
  SInt16 seen = 0;
  for (SInt16 i = 1; i <= Count(list); ++i) {
    const VarUsageEntry e = Read(list, i);
    if (e.role != role) continue;
    ++seen;
    if (e.variable == variable) return seen;
  }
  return 0;
}

// Counts across the whole list, not just the first run. An n below 1 never matches and gives 0.
SInt16 FindNthUsageIndex(SInt16 role, SInt16 n, VarUsage list) {
  SInt16 seen = 0;
  for (SInt16 i = 1; i <= Count(list); ++i) {
    if (Read(list, i).role == role && ++seen == n) return i;
  }
  return 0;
}

SInt16 EndOfUsageRun(SInt16 role, VarUsage list) {
  const std::vector<VarUsageEntry> entries = Entries(list);
  const size_t after = AfterFirstRun(entries, role);
  // AfterFirstRun gives the end both for an absent role and for a run that closes the list, so a
  // second look tells them apart. The place after the run equals the 1-based index of its last
  // entry: roles 1, 2, 2, 3 give 3 for role 2.
  return after == entries.size() && std::none_of(entries.begin(), entries.end(),
                                                  [role](const VarUsageEntry& e) { return e.role == role; })
             ? 0
             : SInt16(after);
}

ObjectID FindNthUsageID(SInt16 role, SInt16 n, VarUsage list) {
  const SInt16 i = FindNthUsageIndex(role, n, list);
  return i == 0 ? 0 : Read(list, i).variable;
}

void GetUsageCountString(SInt16 role, VarUsage list, StringPtr text) { NumToString(CountUsage(list, role), text); }

// Puts a string from the resources in place of a missing variable, where GetVarNameForNthUsage
// leaves the text empty.
void AltGetVarNameForNthUsage(SInt16 role, SInt16 n, VarUsage list, StringPtr text) {
  const ObjectID v = FindNthUsageID(role, n, list);
  if (v == 0) {
    GetIndString(text, kUsageStrings, kNoVariableItem);
  } else {
    Name(v, text);
  }
}

void GetVarNameForNthUsage(SInt16 role, SInt16 n, VarUsage list, StringPtr text) {
  text[0] = 0;
  const ObjectID v = FindNthUsageID(role, n, list);
  if (v != 0) Name(v, text);
}

void GetLevelNameForNthUsage(SInt16 role, SInt16 n, SInt32 level, SInt32 rowSet, VarUsage list, StringPtr text) {
  text[0] = 0;
  const SInt16 i = FindNthUsageIndex(role, n, list);
  // Only a variable used as nominal gets a level name; otherwise the text stays empty.
  if (i == 0 || GetVarAppearanceFromUsage(list, i) != kAppearanceNominal) return;
  ReturnLevelName(Read(list, i).variable, rowSet == 1 ? kIncludedRows : kAllRows, level, text);
}

// Builds the list by joining what it has so far with the next name. The caller's text must have
// room for a full Str255.
void GetVarNameListForUsage(SInt16 role, VarUsage list, StringPtr text) {
  text[0] = 0;
  bool first = true;
  for (const VarUsageEntry& e : Entries(list)) {
    if (e.role != role) continue;
    Str255 name;
    Name(e.variable, name);
    if (first) {
      std::memcpy(text, name, size_t(name[0]) + 1);
      first = false;
      continue;
    }
    Str255 joined, sofar;
    // Fetched again for each name because ParamTextInPlace overwrites the pattern with the result.
    GetIndString(joined, kNameStrings, kJoinItem);
    std::memcpy(sofar, text, size_t(text[0]) + 1);
    ParamTextInPlace(joined, sofar, name, nullptr, nullptr);
    std::memcpy(text, joined, size_t(joined[0]) + 1);
  }
}

void SortUsage(VarUsage list) {
  std::vector<VarUsageEntry> entries = Entries(list);
  if (entries.size() < 2) return;
  // A stable sort keeps variables of the same role in their order. The number of entries does not
  // change, so they are written back without a resize.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const VarUsageEntry& a, const VarUsageEntry& b) { return a.role < b.role; });
  for (size_t i = 0; i < entries.size(); ++i) Write(list, SInt32(i + 1), entries[i]);
}

// Adds the entry behind the first run of its role, or at the end if the role is new. A nil list is
// fine: it has no entries, and Store sets *list to the new handle.
OSErr InsertOneVariableIntoUsage(const VarUsageEntry* entry, VarUsage* list) {
  std::vector<VarUsageEntry> entries = Entries(*list);
  entries.insert(entries.begin() + ptrdiff_t(AfterFirstRun(entries, entry->role)), *entry);
  return Store(list, entries);
}

// Drops the variable from every role it has. When the last entry goes, Store disposes the list and
// sets *list to nil.
void RemoveVariableFromUsage(ObjectID variable, VarUsage* list) {
  if (!Valid(*list)) return;
  std::vector<VarUsageEntry> entries = Entries(*list);
  std::erase_if(entries, [variable](const VarUsageEntry& e) { return e.variable == variable; });
  (void)Store(list, entries);
}

void RemoveVariablesFromUsage(VarUsage variables, VarUsage* list) {
  if (!Valid(variables)) return;
  for (const VarUsageEntry& e : Entries(variables)) RemoveVariableFromUsage(e.variable, list);
}

OSErr InsertUsageEntries(VarUsage add, VarUsage* list) {
  if (!Valid(*list)) {
    VarUsage copy = CopyVarUsage(add);
    // Copying a nil list is no failure, so only a non-nil one without a copy reports lack of
    // memory.
    if (copy == nullptr && add != nullptr) return memFullErr;
    *list = copy;
    return noErr;
  }
  std::vector<VarUsageEntry> entries = Entries(*list);
  size_t place = 0;
  bool started = false;
  SInt16 role = 0;
  for (const VarUsageEntry& e : Entries(add)) {
    // The place is looked up when the role changes and then moves on with each entry, which keeps
    // the added ones in order. Adding a and b of role 1 to roles 1, 1, 2 puts them at places 2 and
    // 3; without the step b would land before a.
    if (!started || e.role != role) {
      place = AfterFirstRun(entries, e.role);
      role = e.role;
      started = true;
    }
    entries.insert(entries.begin() + ptrdiff_t(place), e);
    ++place;
  }
  return Store(list, entries);
}

// Treats the accepted list as a whole, as either a removal or an addition. When replacing, the
// current list is disposed first, so accepted must be a different handle, and an invalid accepted
// list leaves *current nil.
OSErr AcceptVariables(VarUsage accepted, VarUsage* current, UInt8 replace) {
  if (replace) DisposeVarUsage(current);
  if (!Valid(accepted)) return noErr;
  if (IsRemoval(accepted)) {
    RemoveVariablesFromUsage(accepted, current);
    return noErr;
  }
  if (replace) {
    *current = CopyVarUsage(accepted);
    return *current == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  }
  return InsertUsageEntries(accepted, current);
}

// Decides entry by entry, in list order, so one list can mix removals and additions. Entries with
// a nonzero tag are skipped. If an insertion fails, the changes made before it remain.
OSErr ApplyAcceptedEntries(VarUsage accepted, VarUsage* current, UInt8 replace) {
  if (replace) DisposeVarUsage(current);
  for (const VarUsageEntry& e : Entries(accepted)) {
    if (e.tag != 0) continue;
    if (e.role == kUsageRemoveA || e.role == kUsageRemoveB) {
      RemoveVariableFromUsage(e.variable, current);
    } else if (OSErr err = InsertOneVariableIntoUsage(&e, current); err != noErr) {
      return err;
    }
  }
  return noErr;
}

// Gives a new list that the caller owns, or nil when no entry has the role.
VarUsage ExtractOneUsage(VarUsage list, SInt16 role) {
  std::vector<VarUsageEntry> entries = Entries(list);
  std::erase_if(entries, [role](const VarUsageEntry& e) { return e.role != role; });
  VarUsage out = nullptr;
  (void)Store(&out, entries);
  return out;
}

// Rebuilds by insertion, so entries of a role end up together even if they were apart in the
// source. A failed insertion ends the loop and returns what was gathered so far.
VarUsage ExtractOneAcceptResult(VarUsage list, UInt32 tag) {
  VarUsage out = nullptr;
  for (const VarUsageEntry& e : Entries(list)) {
    if (e.tag == tag && InsertOneVariableIntoUsage(&e, &out) != noErr) break;
  }
  return out;
}

void MergeVariableUsages(VarUsage* target, VarUsage source) {
  if (Count(source) == 0) return;
  for (const VarUsageEntry& e : Entries(source)) {
    const SInt16 at = LocateVarInUsage(e.variable, *target);
    if (at == 0) {
      (void)InsertOneVariableIntoUsage(&e, target);
    } else {
      VarUsageEntry found = Read(*target, at);
      // The same variable in the same role stays a single entry with the target's appearance and
      // tag. In different roles, say 1 in the target and 2 in the source, it remains one entry
      // whose role becomes kUsageConflict.
      if (found.role != e.role) {
        found.role = kUsageConflict;
        Write(*target, at, found);
      }
    }
  }
  SortUsage(*target);
}

void VarUsageToIndex(VarUsage list, SInt32* count, Handle* index) {
  *count = 0;
  *index = NiceNewHandle(0);
  UInt32 n = 0;
  for (const VarUsageEntry& e : Entries(list)) {
    if (*index != nullptr) AppendToIndex(e.variable, &n, *index);
  }
  *count = SInt32(n);
  // No variables gives a nil index, not an empty handle.
  if (n == 0 && *index != nullptr) DisposeAndClear(index);
}

OMStatus FlattenVarUsage(ObjectID writer, ObjectID stream, VarUsage list) {
  UInt8 head[6];
  nble::PutU32(head, kVarUsageVersion);
  // A nil list is stored with a count of -1, so that reading can tell it from a list with no
  // entries.
  nble::PutU16(head + 4, UInt16(list == nullptr ? -1 : Count(list)));
  OMStatus status = DataStreamWrite(stream, head, sizeof head);
  for (const VarUsageEntry& e : Entries(list)) {
    if (status != kOMDone) break;
    UInt8 b[kUsageEntrySize];
    UInt32 stored = 0;
    if (e.variable != 0) FlattenObjectId(stream, writer, e.variable, &stored);
    nble::PutU32(b, stored);
    nble::PutU16(b + 4, UInt16(e.role));
    nble::PutU32(b + 6, e.appearance);
    nble::PutU32(b + 10, e.tag);
    status = DataStreamWrite(stream, b, sizeof b);
  }
  return status;
}

// Reads what FlattenVarUsage writes, or the same form without the leading version when tagExpected
// is 0. *list is set only after all entries are in, so it stays nil on failure.
OMStatus ReadVarUsage(ObjectID, ObjectID stream, VarUsage* list, UInt8 tagExpected) {
  *list = nullptr;
  OMStatus status;
  if (tagExpected) {
    UInt32 version = 0;
    if ((status = ReadU32FromStream(stream, &version)) != kOMDone) return status;
    if (version != kVarUsageVersion) return kWrongVersion;
  }
  UInt8 two[2];
  if ((status = DataStreamRead(stream, two, 2)) != kOMDone) return status;
  const SInt16 count = nble::GetI16(two);
  // The mark of a nil list: success, with *list left nil.
  if (count == -1) return kOMDone;
  if (count < -1) return kOMNotHandled;
  VarUsage h = NewVarUsage(count);
  if (h == nullptr) return memFullErr;
  for (SInt16 i = 1; i <= count; ++i) {
    UInt8 b[kUsageEntrySize];
    if ((status = DataStreamRead(stream, b, sizeof b)) != kOMDone) {
      DisposeHandle(h);
      return status;
    }
    UInt32 stored = nble::GetU32(b);
    const VarUsageEntry e{UnflattenObjectId(stream, &stored), nble::GetI16(b + 4), nble::GetU32(b + 6),
                          nble::GetU32(b + 10)};
    Write(h, i, e);
  }
  *list = h;
  return kOMDone;
}

OMStatus UnflattenVarUsage(ObjectID reader, ObjectID stream, VarUsage* list) {
  return ReadVarUsage(reader, stream, list, 1);
}

// Replaces each container by its members and keeps the order of the list. An entry for a container
// of 3 becomes 3 entries with the same role, appearance and tag.
OMStatus ResolveVarUsageContainers(VarUsage* list) {
  if (*list == nullptr) return kOMNotHandled;
  std::vector<VarUsageEntry> entries = Entries(*list);
  std::vector<VarUsageEntry> out;
  for (const VarUsageEntry& e : entries) {
    Boolean single = true;
    const uintptr_t answer = ResolveContainerReference(e.variable, &single);
    if (single) {
      // With single set the answer is itself an object id, and an id of 0 drops the entry.
      if (answer != 0) out.push_back({ObjectID(answer), e.role, e.appearance, e.tag});
      continue;
    }
    // Otherwise the answer is a handle to an array of ids, which is released here once its members
    // are copied. Nil counts as no members.
    Handle members = reinterpret_cast<Handle>(answer);
    const Size n = members == nullptr ? 0 : GetHandleSize(members) / Size(sizeof(ObjectID));
    for (Size k = 0; k < n; ++k) {
      out.push_back({reinterpret_cast<const ObjectID*>(*members)[k], e.role, e.appearance, e.tag});
    }
    if (members != nullptr) DisposeHandle(members);
  }
  (void)Store(list, out);
  return kOMDone;
}
}
