/*
** TUserFunctionSet: the part of the formula language that one kind of
** expression may use. A set keeps its functions twice (by precedence, for
** the compiler's operator walk, and by name), the word and lookup lists
** that find a function by a name, the separators the parser reads, and one
** mark bit per function, set while a formula is bound, so that the
** operator walk only tries the operators the formula names and the
** wordless ones.
**
** Positions in the name lists are 1-based positions in the list by
** precedence; a filtered copy renumbers them.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "formula/formula_classes.h"
#include "formula/function_internal.h"
#include "function_library.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_plugins.h"
#include "om_protocols.h"
#include "om_streams.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "prefix_search.h"
#include "stored_finger.h"

namespace {

// Length-prefixed like every separator in the record: the leading 1 is the length, the question
// mark the text.
constexpr unsigned char kPlaceholderText[] = {1, '?'};
// SortByName counts a first byte of 65 or more as a letter. Digits and signs such as + (43) fall
// below it, but a few symbols above the capitals pass as well.
constexpr unsigned char kFirstLetterCode = 65;

FunctionSetRecord* Record(Handle data) { return nbformula::SetRecordOf(data); }

// Copies a length-prefixed text, cut to the five characters a SeparatorText can hold: a length
// byte of 7 is stored as 5 and the last two characters are dropped. A null source gives an empty
// separator.
void SetSeparator(SeparatorText dest, const unsigned char* s) {
  UInt8 n = s == nullptr ? 0 : std::min<UInt8>(s[0], kSeparatorMax);
  dest[0] = n;
  if (n > 0) std::memcpy(dest + 1, s + 1, n);
}

// The pointer leads into the handle's block, so it must be taken again after anything that may
// move or resize that block.
template <class T>
T* Items(Handle h) {
  return h == nullptr ? nullptr : reinterpret_cast<T*>(*h);
}

// Returns the record to the state of a set without functions. The separators, the walk position
// and the browser flags are left alone. lastLookupList only borrows words or lookups, so it is
// cleared and not disposed.
void DisposeLists(FunctionSetRecord* r) {
  for (Handle* h : {&r->byPrecedence, &r->byName, &r->words, &r->lookups, &r->marks}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  r->count = r->wordCount = r->lookupCount = 0;
  r->lastLookupList = nullptr;
  r->lastFound = 0;
}

// HandToHand replaces the handle it is given, hence the local variable. Null comes back both for a
// null source and for a failed copy; a caller that must tell them apart has to look at the source.
Handle CopyOf(Handle h) {
  if (h == nullptr) return nullptr;
  Handle copy = h;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// An empty list gives a handle of length zero, so a null result means that memory ran out.
Handle HandleOfIds(const std::vector<ObjectID>& ids) {
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (h != nullptr && !ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

// Callers get a copy of their own and can send messages while they go through it, without holding
// a pointer into the handle. A handle too short for the count gives an empty list, not a partial
// one.
std::vector<ObjectID> IdsOf(Handle h, UInt32 count) {
  std::vector<ObjectID> ids;
  if (h == nullptr || GetHandleSize(h) < Size(count * sizeof(ObjectID))) return ids;
  ids.assign(Items<ObjectID>(h), Items<ObjectID>(h) + count);
  return ids;
}

// One bit per function, with a byte to spare when the count divides by eight: 7 functions take 1
// byte, 8 take 2, and none still take 1. ValidateSet expects the same size.
bool AllocateMarks(FunctionSetRecord* r) {
  r->marks = NewHandleClear(Size(r->count / 8 + 1));
  return r->marks != nullptr;
}

/* ---- lifecycle ---- */

OMStatus CreateSet(OMCreateMessage& m) {
  // The cleared block leaves all lists null and all counts zero until the build message or the
  // cache fills them. Until then marks is null too, so ValidateSet answers that the set is not
  // valid.
  Handle h = NewHandleClear(sizeof(FunctionSetRecord));
  if (h == nullptr) return kOMNotHandled;
  auto* r = reinterpret_cast<FunctionSetRecord*>(*h);
  r->signature = kFunctionSetSignature;
  UInt8 decimal = '.';
  UInt8 list = ',';
  // Both separators come from one call, but only the list separator is kept in the set.
  GetIntlSeparators(&decimal, &list);
  const unsigned char listText[2] = {1, list};
  SetSeparator(r->listSeparator, listText);
  SetSeparator(r->placeholder, kPlaceholderText);
  Str255 continuation;
  nbformula::ContinuationText(continuation);
  SetSeparator(r->continuation, continuation);
  r->walkPosition = 1;
  r->buttonsShown = 1;
  r->popUpShown = 1;
  m.data = h;
  return kOMDone;
}

// The record is copied first, so for a moment the clone holds the source's own list handles; each
// is then replaced by a copy, because two sets sharing a handle would both dispose it.
OMStatus CloneSet(OMCloneMessage& m) {
  FunctionSetRecord* source = Record(m.header.data);
  if (source == nullptr) return kOMNotHandled;
  Handle h = m.header.data;
  if (HandToHand(&h) != noErr) return kOMNotHandled;
  auto* r = reinterpret_cast<FunctionSetRecord*>(*h);
  source = Record(m.header.data);
  Handle* mine[] = {&r->byPrecedence, &r->byName, &r->words, &r->lookups, &r->marks};
  Handle theirs[] = {source->byPrecedence, source->byName, source->words, source->lookups, source->marks};
  bool ok = true;
  for (size_t i = 0; i < 5; ++i) {
    *mine[i] = CopyOf(theirs[i]);
    // A failed copy does not end the loop. Every slot must hold the clone's own copy or null
    // before DisposeLists runs on it, or the source's lists would be disposed. A list the source
    // lacks is no failure.
    ok = ok && (theirs[i] == nullptr || *mine[i] != nullptr);
  }
  // The borrowed list must be the clone's own counterpart, not a handle that goes away with the
  // source.
  r->lastLookupList = source->lastLookupList == source->words ? r->words
                      : source->lastLookupList == source->lookups ? r->lookups
                                                                  : nullptr;
  if (!ok) {
    DisposeLists(r);
    DisposeHandle(h);
    return kOMNotHandled;
  }
  m.newData = h;
  return kOMDone;
}

OMStatus DisposeSet(OMMessage* m) {
  FunctionSetRecord* r = Record(m->data);
  if (r != nullptr) {
    DisposeLists(r);
    r->signature = 0;
  }
  // The data handle is disposed even when it is not recognised as a set record; only the lists
  // inside it need the signature check first.
  if (m->data != nullptr) DisposeHandle(m->data);
  return kOMDone;
}

OMStatus ValidateSet(OMValidateMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  m.valid = 0;
  if (r == nullptr) return kOMDone;
  // A missing list is acceptable only for a count of zero, and a handle larger than needed passes.
  // Marks need at least one byte, so a null marks handle fails even for an empty set.
  auto fits = [](Handle h, UInt32 count, size_t width) {
    return h == nullptr ? count == 0 : GetHandleSize(h) >= Size(count * width);
  };
  m.valid = fits(r->byPrecedence, r->count, sizeof(ObjectID)) && fits(r->byName, r->count, sizeof(ObjectID)) &&
                    fits(r->words, r->wordCount, sizeof(FunctionNameItem)) &&
                    fits(r->lookups, r->lookupCount, sizeof(FunctionNameItem)) &&
                    fits(r->marks, r->count / 8 + 1, 1)
                ? 1
                : 0;
  return kOMDone;
}

/* ---- building ---- */

/* Filters a list from the last function to the first. With a filter each
   function is told its verdict; without, its enabled flag decides. */
std::vector<ObjectID> FilterFunctions(const std::vector<ObjectID>& functions, FunctionFilter filter) {
  std::vector<ObjectID> kept;
  for (size_t i = functions.size(); i-- > 0;) {
    UInt32 flags = 0, groups = 0;
    UInt16 precedence = 0, extra = 0;
    // A function that does not answer for its attributes is dropped, and is not told a verdict.
    if (GetFunctionAttributes(functions[i], &flags, &precedence, &groups, &extra) == kFalse) continue;
    bool keep = false;
    if (filter != nullptr) {
      // Only an answer of exactly 1 keeps the function; other nonzero values reject it.
      keep = filter(precedence, groups, flags) == 1;
      // The verdict goes to the function object itself, which all sets share. BuildFromClassSet
      // depends on this: it filters by name first and then reads the enabled flag to filter the
      // list by precedence.
      EnableFunctionMessage m{};
      m.header.target = functions[i];
      m.header.code = kEnableFunctionMessage;
      m.enable = keep ? 1 : 0;
      OMSendMessage(&m.header);
    } else {
      keep = (flags & kFunctionEnabled) != 0;
    }
    if (keep) kept.push_back(functions[i]);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

/* Names from a letter on come first, then digits and symbols; within each
   part, by text without regard to case. */
void SortByName(std::vector<ObjectID>* ids) {
  // Equal names keep their incoming order, which is the order by precedence when
  // BuildFromAllFunctions calls this. So abs comes before sin, and both come before +.
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  static const unsigned char kEmpty[1] = {0};
  auto name = [lib](ObjectID o) -> const unsigned char* {
    UserFunctionEntry* e = nbformula::EntryOfFunction(o);
    const unsigned char* s = e == nullptr ? nullptr : nbformula::PoolString(lib->patterns, e->spelling);
    return s == nullptr ? kEmpty : s;
  };
  std::stable_sort(ids->begin(), ids->end(), [&](ObjectID a, ObjectID b) {
    const unsigned char* sa = name(a);
    const unsigned char* sb = name(b);
    bool aLetter = sa[0] > 0 && sa[1] >= kFirstLetterCode;
    bool bLetter = sb[0] > 0 && sb[1] >= kFirstLetterCode;
    if (aLetter != bLetter) return aLetter;
    return RelString(sa, sb, false, true) < 0;
  });
}

// The function class sorts the identifiers inside the handle, and they are read back from there
// whatever the status. The list may be used only when the status is kOMDone.
OMStatus SortByPrecedence(std::vector<ObjectID>* ids) {
  Handle h = HandleOfIds(*ids);
  if (h == nullptr) return kOMComputationOutOfMemory;
  SortByPrecedenceMessage m{};
  m.header.code = kSortByPrecedenceMessage;
  m.functions = h;
  m.count = UInt32(ids->size());
  OMStatus status = OMSendMessageToClass(&m.header, kTUserFunctionClass);
  *ids = IdsOf(h, UInt32(ids->size()));
  DisposeHandle(h);
  return status;
}

// The order of steps matters: filter, sort by precedence, and only then build the name lists,
// because their positions count places in the list by precedence. On failure the record may be
// partly filled; BuildSet takes it over and disposes what is there.
OMStatus BuildFromAllFunctions(FunctionSetRecord* r, FunctionFilter filter) {
  AllFunctionsMessage all{};
  all.header.code = kAllFunctionsMessage;
  OMStatus status = OMSendMessageToClass(&all.header, kTUserFunctionClass);
  if (status != kOMDone) return status;
  std::vector<ObjectID> ids = IdsOf(all.functions, all.count);
  if (all.functions != nullptr) DisposeHandle(all.functions);
  ids = FilterFunctions(ids, filter);
  if ((status = SortByPrecedence(&ids)) != kOMDone) return status;
  std::vector<ObjectID> byName = ids;
  SortByName(&byName);

  BuildNameListsMessage lists{};
  lists.header.code = kBuildNameListsMessage;
  lists.count = UInt32(ids.size());
  lists.functions = HandleOfIds(ids);
  if (lists.functions == nullptr) return kOMComputationOutOfMemory;
  status = OMSendMessageToClass(&lists.header, kTUserFunctionClass);
  DisposeHandle(lists.functions);
  if (status != kOMDone) return status;
  r->byPrecedence = HandleOfIds(ids);
  r->byName = HandleOfIds(byName);
  r->count = UInt32(ids.size());
  r->words = lists.words;
  r->wordCount = lists.wordCount;
  r->lookups = lists.lookups;
  r->lookupCount = lists.lookupCount;
  return r->byPrecedence != nullptr && r->byName != nullptr ? kOMDone : kOMComputationOutOfMemory;
}

/* Keeps the items of enabled functions, renumbered into the new list. */
Handle FilterItems(Handle items, UInt32* count, const std::vector<UInt32>& newPosition) {
  std::vector<FunctionNameItem> kept;
  for (UInt32 i = 0; i < *count; ++i) {
    FunctionNameItem item = Items<FunctionNameItem>(items)[i];
    // A zero in newPosition means that the function was left out. With three functions and the
    // second disabled, newPosition is 1, 0, 2: an item at position 3 moves to 2, and an item at
    // position 2 is dropped. Items keep their relative order, which the search depends on.
    if (item.position == 0 || item.position > newPosition.size() || newPosition[item.position - 1] == 0) continue;
    item.position = newPosition[item.position - 1];
    kept.push_back(item);
  }
  Handle h = NewHandle(Size(kept.size() * sizeof(FunctionNameItem)));
  if (h != nullptr && !kept.empty()) std::memcpy(*h, kept.data(), kept.size() * sizeof(FunctionNameItem));
  *count = UInt32(kept.size());
  return h;
}

// Derives a set from the class set's finished lists, which spares sorting and building the name
// lists again.
OMStatus BuildFromClassSet(FunctionSetRecord* r, const FunctionSetRecord* classSet, FunctionFilter filter) {
  std::vector<ObjectID> byName = IdsOf(classSet->byName, classSet->count);
  std::vector<ObjectID> byPrecedence = IdsOf(classSet->byPrecedence, classSet->count);
  std::vector<ObjectID> keptByName = FilterFunctions(byName, filter);
  r->wordCount = classSet->wordCount;
  r->lookupCount = classSet->lookupCount;
  // Equal sizes mean that nothing was filtered out, so all positions still hold and the name lists
  // can be copied unchanged.
  if (keptByName.size() == byName.size()) {
    r->byPrecedence = HandleOfIds(byPrecedence);
    r->byName = HandleOfIds(byName);
    r->count = UInt32(byName.size());
    r->words = CopyOf(classSet->words);
    r->lookups = CopyOf(classSet->lookups);
  } else {
    std::vector<ObjectID> keptByPrecedence;
    std::vector<UInt32> newPosition(byPrecedence.size(), 0);
    for (size_t i = 0; i < byPrecedence.size(); ++i) {
      UserFunctionEntry* e = nbformula::EntryOfFunction(byPrecedence[i]);
      // Reads the flag as FilterFunctions has just left it, so both lists must keep the same
      // functions.
      if (e == nullptr || (e->flags & kFunctionEnabled) == 0) continue;
      keptByPrecedence.push_back(byPrecedence[i]);
      newPosition[i] = UInt32(keptByPrecedence.size());
    }
    r->byPrecedence = HandleOfIds(keptByPrecedence);
    r->byName = HandleOfIds(keptByName);
    r->count = UInt32(keptByPrecedence.size());
    r->words = FilterItems(classSet->words, &r->wordCount, newPosition);
    r->lookups = FilterItems(classSet->lookups, &r->lookupCount, newPosition);
  }
  bool ok = r->byPrecedence != nullptr && r->byName != nullptr && r->words != nullptr && r->lookups != nullptr;
  return ok ? kOMDone : kOMComputationOutOfMemory;
}

// The old lists go first, so a failed build leaves the set empty and not with its former
// functions.
OMStatus BuildSet(BuildFunctionSetMessage& m) {
  ObjectID self = m.header.target;
  FunctionSetRecord* r = Record(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  DisposeLists(r);
  ClassFunctionSetMessage get{};
  get.header.code = kGetClassFunctionSetMessage;
  OMSendMessageToClass(&get.header, kTUserFunctionClass);
  // The class set cannot be derived from itself, so a rebuild of it starts from all functions. The
  // same happens while no class set exists, as when FinishFunctionRegistration has cleared it
  // before making the new one.
  FunctionSetRecord* classSet =
      get.set != 0 && get.set != self && OMValidObjectID(get.set) ? Record(OMGetObjectData(get.set)) : nullptr;
  // The lists are collected in a local record because building sends messages; the set's own
  // record is fetched again afterwards and filled in one go.
  FunctionSetRecord built{};
  OMStatus status = classSet != nullptr ? BuildFromClassSet(&built, classSet, m.filter)
                                        : BuildFromAllFunctions(&built, m.filter);
  r = Record(m.header.data);
  r->byPrecedence = built.byPrecedence;
  r->byName = built.byName;
  r->count = built.count;
  r->words = built.words;
  r->wordCount = built.wordCount;
  r->lookups = built.lookups;
  r->lookupCount = built.lookupCount;
  // The size of the marks follows from the final count, so they can only be allocated now.
  if (status == kOMDone && !AllocateMarks(r)) status = kOMComputationOutOfMemory;
  if (status != kOMDone) DisposeLists(r);
  return status;
}

/* ---- names ---- */

struct NameKey {
  // Plain characters counted by length, without a length byte in front.
  const unsigned char* name;
  SInt16 length;
  bool exact;
  const FormulaParseContext* context;
};

// Compares the wanted name with one table entry, numbered from 1, and returns the order as
// RelString gives it. An entry whose text cannot be read from the pool compares as an empty
// string.
SInt16 CompareNameItem(SInt32 entry, PrefixSearchRecord* record) {
  const auto* key = static_cast<const NameKey*>(record->key);
  const auto& item = static_cast<const FunctionNameItem*>(record->table)[entry - 1];
  const unsigned char* text = nbformula::PoolString(*key->context, item.text);
  Str255 itemText = {0};
  if (text != nullptr) std::memcpy(itemText, text, size_t(text[0]) + 1);
  // For an abbreviation the entry is cut to the length of the name: si against sin compares si
  // with si and matches. A shorter entry stays whole and so does not match.
  if (!key->exact && itemText[0] > key->length) itemText[0] = UInt8(key->length);
  Str255 name;
  name[0] = UInt8(key->length);
  std::memcpy(name + 1, key->name, size_t(key->length));
  SInt16 order = RelString(name, itemText, false, true);
  // A match on an entry that is not unique is reported through the search state, which ResolveName
  // turns into kNameSeveral.
  if (order == 0 && item.unique == 0) record->state = kPrefixAmbiguous;
  return order;
}

/* The compilation is announced around a lookup: the pattern context must
   not be rebuilt while its strings are compared. */
const FormulaParseContext* BeginNameWork() {
  // EndNameWork must follow in every case, even when this returns null, because the beginning has
  // been announced by then.
  OMMessage begins{};
  begins.code = kCompilationBeginsMessage;
  OMSendMessageToClass(&begins, kTUserFunctionClass);
  FunctionPatternMessage pattern{};
  pattern.header.code = kFunctionPatternMessage;
  return OMSendMessageToClass(&pattern.header, kTUserFunctionClass) == kOMDone ? pattern.context : nullptr;
}

void EndNameWork() {
  OMMessage ends{};
  ends.code = kCompilationEndsMessage;
  OMSendMessageToClass(&ends, kTUserFunctionClass);
}

ObjectID WordAsFinger(const FormulaParseContext& c, UInt32 offset) {
  const unsigned char* s = nbformula::PoolString(c, offset);
  if (s == nullptr) return 0;
  // The word is copied out of the pool before the object is made, so the finger is built from
  // local text.
  Str255 word;
  std::memcpy(word, s, size_t(s[0]) + 1);
  ObjectID finger = OMNewObject(kTFingerClass, 0);
  if (finger == 0) return 0;
  Finger f;
  ClearFinger(&f);
  PointFingerAtString(&f, word);
  if (SetFingerObjectValue(finger, &f) != kOMDone) OMDisposeObject(&finger);
  return finger;
}

// Finds a function by whole word or by abbreviation. A name that is not found is still answered
// with kOMDone, with kind left at kNameNotFound; kOMNotHandled means the question could not be
// asked.
OMStatus ResolveName(ResolveNameMessage& m) {
  m.object = 0;
  m.kind = kNameNotFound;
  m.temporary = 0;
  FunctionSetRecord* r = Record(m.header.data);
  // CompareNameItem copies the name into a Str255, which is why 255 characters is the limit.
  if (r == nullptr || m.name == nullptr || m.length < 0 || m.length > 255) return kOMNotHandled;
  const FormulaParseContext* context = BeginNameWork();
  if (context == nullptr) {
    EndNameWork();
    return kOMNotHandled;
  }
  r = Record(m.header.data);
  Handle list = m.exact != 0 ? r->words : r->lookups;
  UInt32 count = m.exact != 0 ? r->wordCount : r->lookupCount;
  NameKey key{m.name, m.length, m.exact != 0, context};
  PrefixSearchRecord search{};
  search.count = SInt32(count);
  search.compare = CompareNameItem;
  search.key = &key;
  search.table = list == nullptr ? nullptr : *list;
  if (count > 0 && list != nullptr) FindByPrefix(&search);
  EndNameWork();
  r->lastLookupList = list;
  if (search.result < 1) return kOMDone;
  // A position from 1 in whichever list was searched. MarkWord uses it as a place in the word list
  // and therefore compares the text again before it marks anything.
  r->lastFound = UInt32(search.result);
  const FunctionNameItem item = Items<FunctionNameItem>(list)[search.result - 1];
  if (item.position == 0 || item.position > r->count) return kOMDone;
  // Even for kNameSeveral an object is given: the function of the entry the search ended on.
  m.kind = search.state == kPrefixAmbiguous ? kNameSeveral : kNameFound;
  m.object = Items<ObjectID>(r->byPrecedence)[item.position - 1];
  // For a single match by abbreviation on an item with laterWord set, the answer is a new finger
  // object on the word, not the function. temporary tells the caller that the object was made for
  // this answer. If no finger can be made, the function itself stands.
  if (m.exact == 0 && item.laterWord != 0 && m.kind == kNameFound) {
    ObjectID finger = WordAsFinger(*context, item.text);
    if (finger != 0) {
      m.object = finger;
      m.temporary = 1;
    }
  }
  return kOMDone;
}

// Position 10 is bit 9, which lies in byte 1 with the value 2. Positions outside the list are
// ignored.
void SetMark(FunctionSetRecord* r, UInt32 position) {
  if (position == 0 || position > r->count || r->marks == nullptr) return;
  UInt32 bit = position - 1;
  (*r->marks)[bit / 8] = char(UInt8((*r->marks)[bit / 8]) | UInt8(1u << (bit % 8)));
}

// Without marks every function counts as unmarked, and the operator walk then yields only
// functions flagged as having no word.
bool Marked(const FunctionSetRecord* r, UInt32 position) {
  if (position == 0 || position > r->count || r->marks == nullptr) return false;
  UInt32 bit = position - 1;
  return (UInt8((*r->marks)[bit / 8]) & (1u << (bit % 8))) != 0;
}

OMStatus ClearMarks(OMMessage* m) {
  FunctionSetRecord* r = Record(m->data);
  if (r == nullptr) return kOMNotHandled;
  if (r->marks != nullptr) std::memset(*r->marks, 0, size_t(GetHandleSize(r->marks)));
  return kOMDone;
}

/* Marks the function of the word last found and of every neighbour in the
   word list with the same text: each spelling that has the word. */
OMStatus MarkWord(MarkWordMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  if (r == nullptr || m.name == nullptr) return kOMNotHandled;
  const FormulaParseContext* context = BeginNameWork();
  r = Record(m.header.data);
  if (context != nullptr && r->lastFound >= 1 && r->lastFound <= r->wordCount && r->words != nullptr) {
    const auto* items = Items<FunctionNameItem>(r->words);
    auto same = [&](UInt32 i) {
      const unsigned char* s = nbformula::PoolString(*context, items[i - 1].text);
      return s != nullptr && RelString(s, m.name, false, true) == 0;
    };
    // lastFound may stem from a search in the other list or for another name. If the text there
    // differs, nothing is marked and the message is still answered as done.
    if (same(r->lastFound)) {
      SetMark(r, items[r->lastFound - 1].position);
      // Equal texts lie side by side, so each direction stops at the first different one. If
      // entries 4 to 6 share the word and 5 was found, 5 is marked, then 4, then 6. The index test
      // comes first and keeps same from reading before or past the list.
      for (UInt32 i = r->lastFound - 1; i >= 1 && same(i); --i) SetMark(r, items[i - 1].position);
      for (UInt32 i = r->lastFound + 1; i <= r->wordCount && same(i); ++i) SetMark(r, items[i - 1].position);
    }
  }
  EndNameWork();
  return kOMDone;
}

// Only the position is reset; the marks stay as they are and have a message of their own for
// clearing.
OMStatus StartWalk(OMMessage* m) {
  FunctionSetRecord* r = Record(m->data);
  if (r == nullptr) return kOMNotHandled;
  r->walkPosition = 1;
  return kOMDone;
}

OMStatus NextOperator(NextOperatorMessage& m) {
  while (true) {
    FunctionSetRecord* r = Record(m.header.data);
    // The record is fetched anew on each pass, since asking a function for its attributes sends a
    // message. kOMNotHandled is also how the end of the walk is reported.
    if (r == nullptr) return kOMNotHandled;
    if (r->walkPosition == 0 || r->walkPosition > r->count) return kOMNotHandled;
    // The position advances before the tests, so a skipped function is not tried again and the
    // next message goes on from there.
    UInt32 position = r->walkPosition++;
    ObjectID function = Items<ObjectID>(r->byPrecedence)[position - 1];
    bool marked = Marked(r, position);
    UInt32 flags = 0, groups = 0;
    UInt16 precedence = 0, extra = 0;
    if (GetFunctionAttributes(function, &flags, &precedence, &groups, &extra) == kFalse || precedence == 0) {
      continue;
    }
    // An operator with a word takes part only when that word was marked; one without a word cannot
    // be marked by name and is always offered.
    if ((flags & kFunctionNoWord) == 0 && !marked) continue;
    m.function = function;
    m.precedence = precedence;
    m.flags = flags;
    return kOMDone;
  }
}

// First means first in the order by precedence. A mask with several bits accepts a function that
// has at least one of them.
OMStatus FirstInGroup(FirstFunctionInGroupMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  m.function = 0;
  if (r == nullptr) return kOMNotHandled;
  std::vector<ObjectID> ids = IdsOf(r->byPrecedence, r->count);
  for (ObjectID function : ids) {
    UInt32 flags = 0, groups = 0;
    UInt16 precedence = 0, extra = 0;
    if (GetFunctionAttributes(function, &flags, &precedence, &groups, &extra) != kFalse && (groups & m.mask) != 0) {
      m.function = function;
      return kOMDone;
    }
  }
  return kOMInvalidObject;
}

OMStatus GetSeparators(SeparatorsMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  const SeparatorText* from[] = {&r->listSeparator, &r->placeholder, &r->continuation};
  unsigned char* to[] = {m.listSeparator, m.placeholder, m.continuation};
  for (size_t i = 0; i < 3; ++i) {
    // A null destination is skipped, so a caller can ask for just one separator. Up to six bytes
    // are written: the length and five characters.
    if (to[i] != nullptr) std::memcpy(to[i], *from[i], size_t((*from[i])[0]) + 1);
  }
  return kOMDone;
}

OMStatus SetSeparators(SeparatorsMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  // Null leaves a separator unchanged, whereas a text of length zero makes it empty.
  if (m.listSeparator != nullptr) SetSeparator(r->listSeparator, m.listSeparator);
  if (m.placeholder != nullptr) SetSeparator(r->placeholder, m.placeholder);
  if (m.continuation != nullptr) SetSeparator(r->continuation, m.continuation);
  return kOMDone;
}

// The flags are only stored here; the tile takes them up when it is next configured. There the
// pop-up is shown for exactly 1, the button for any nonzero value.
OMStatus SetBrowserFlags(BrowserFlagsMessage& m) {
  FunctionSetRecord* r = Record(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  r->buttonsShown = m.buttons;
  r->popUpShown = m.popUp;
  return kOMDone;
}

// Each function gets a fresh message that carries only the code, so arguments of the original do
// not reach it. The functions' answers are ignored.
OMStatus TellEveryFunction(OMMessage* m) {
  FunctionSetRecord* r = Record(m->data);
  if (r == nullptr) return kOMDone;
  for (ObjectID function : IdsOf(r->byPrecedence, r->count)) {
    OMMessage each{};
    each.target = function;
    each.code = m->code;
    OMSendMessage(&each);
  }
  return kOMDone;
}

}  // namespace

namespace nbformula {

// The gate through which the set's methods reach their record. The size is checked before the
// signature is read; whether the lists match their counts is left to ValidateSet.
FunctionSetRecord* SetRecordOf(Handle data) {
  if (data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(FunctionSetRecord))) return nullptr;
  auto* r = reinterpret_cast<FunctionSetRecord*>(*data);
  return r->signature == kFunctionSetSignature ? r : nullptr;
}

}  // namespace nbformula

extern "C" {

// Precedence and groups are preset, so a function that answers without setting them reports the
// defaults. The results are written only on success; on failure the caller's variables keep their
// values.
Boolean GetFunctionAttributes(ObjectID function, UInt32* flags, UInt16* precedence, UInt32* groups, UInt16* extra) {
  UserFunctionMessage m{};
  m.header.target = function;
  m.header.code = kUserFunctionAttributes;
  m.precedence = kDefaultPrecedence;
  m.groups = kGroupPreset;
  if (function == 0 || OMSendMessage(&m.header) != kOMDone) return false;
  *flags = m.flags;
  *precedence = m.precedence;
  *groups = m.groups;
  *extra = m.extra;
  return true;
}

// Returns a ready set or 0. The cached copy is filed under the name of the expression class, and
// the filter is not run when it can be read.
ObjectID NewFunctionSetForClass(ClassID expressionClass, FunctionFilter filter) {
  ObjectID set = OMNewObject(kTUserFunctionSetClass, 0);
  if (set == 0) return 0;
  Str255 name;
  OMGetNameOfClass(expressionClass, false, name);
  if ((ProgramCacheState & kCacheStateFunctionCacheNotUsed) == 0 &&
      nbformula::ReadFunctionSetCache(set, PreferencesFileObject, name) == kOMDone) {
    return set;
  }
  // The build works on the same object the cache read was tried on; BuildSet first disposes
  // whatever lists it holds.
  BuildFunctionSetMessage build{};
  build.header.target = set;
  build.header.code = kBuildFunctionSetMessage;
  build.filter = filter;
  if (OMSendMessage(&build.header) != kOMDone) {
    OMDisposeObject(&set);
    return 0;
  }
  // The outcome of writing the cache is ignored, because the set is complete without it.
  nbformula::WriteFunctionSetCache(set, PreferencesFileObject, name);
  return set;
}

OMStatus TUserFunctionSet(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMInitializeData:
    case kOMClassAcknowledge:
    case kOMClassNotice:
      return kOMDone;
    case kOMCreate: return CreateSet(OMArgs<OMCreateMessage>(message));
    case kOMClone: return CloneSet(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return DisposeSet(message);
    case kOMFlatten:
    case kOMUnflatten:
    case kOMGetName:
      // Sets do not go through the general flatten messages; their cache is read and written by
      // direct calls in NewFunctionSetForClass.
      return kOMNotHandled;
    case kOMValidate: return ValidateSet(OMArgs<OMValidateMessage>(message));
    case kOMResolvePath: return ResolveName(OMArgs<ResolveNameMessage>(message));
    case kBuildFunctionSetMessage: return BuildSet(OMArgs<BuildFunctionSetMessage>(message));
    case kClearWordMarksMessage: return ClearMarks(message);
    case kMarkWordMessage: return MarkWord(OMArgs<MarkWordMessage>(message));
    case kStartOperatorWalkMessage: return StartWalk(message);
    case kNextOperatorMessage: return NextOperator(OMArgs<NextOperatorMessage>(message));
    case kFirstFunctionInGroupMessage: return FirstInGroup(OMArgs<FirstFunctionInGroupMessage>(message));
    case kGetSeparatorsMessage: return GetSeparators(OMArgs<SeparatorsMessage>(message));
    case kSetSeparatorsMessage: return SetSeparators(OMArgs<SeparatorsMessage>(message));
    case kSetBrowserFlagsMessage: return SetBrowserFlags(OMArgs<BrowserFlagsMessage>(message));
    case kOMScriptMatch: return TellEveryFunction(message);
    case kTileBrowserOpenNotice:
    case kTileDrawLineNotice:
    case kTileBrowserCloseNotice:
    case kTileButtonNotice:
    case kTilePopUpNotice:
    case kTileAssignedNotice:
    case kTileLineTextNotice:
      return nbformula::FunctionSetBrowserMessage(message);
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
