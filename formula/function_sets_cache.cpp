/*
** The cache of a function set: resource 'USet' in the preferences file,
** named after the expression class that owns the set, so that a start-up
** need not filter and sort the functions and build the name lists again.
**
** Layout (little-endian): version, checksum, the program resource file's
** identifier, the three separators (6 bytes each), the function count, the
** offsets of the two function lists (stored as 1-based positions in the
** list of all function objects, which the function cache keeps in entry
** order), the counts and offsets of the word and lookup lists (10-byte
** items), then the blocks at even offsets. Every count, offset, position
** and pool offset is checked before the set takes anything; a cache whose
** checksum does not match is refused.
*/
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "formula/function_internal.h"
#include "function_library.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

// Byte offsets into the packed image, not a struct. Three 6-byte separators from 12 on put the
// count at 30, so the 32-bit fields after them are not on 4-byte boundaries. Moving a field
// changes what the writer, the reader and the layout check all rely on.
enum : UInt32 {
  kVersionAt = 0,
  kChecksumAt = 4,
  kFileIDAt = 8,
  kListSeparatorAt = 12,
  kPlaceholderAt = 18,
  kContinuationAt = 24,
  kCountAt = 30,
  kByPrecedenceAt = 34,
  kByNameAt = 38,
  kWordCountAt = 42,
  kWordsAt = 46,
  kLookupCountAt = 50,
  kLookupsAt = 54,
  kHeaderSize = 58,
  kSeparatorSize = 6,
  kItemSize = 10,
};

/* All function objects in entry order; empty when there are none. */
std::vector<ObjectID> AllFunctions() {
  AllFunctionsMessage all{};
  all.header.code = kAllFunctionsMessage;
  std::vector<ObjectID> ids;
  if (OMSendMessageToClass(&all.header, kTUserFunctionClass) == kOMDone && all.functions != nullptr) {
    ids.assign(reinterpret_cast<const ObjectID*>(*all.functions),
               reinterpret_cast<const ObjectID*>(*all.functions) + all.count);
  }
  // The list is the caller's to dispose, so it is released even when the message failed but still
  // left a handle.
  if (all.functions != nullptr) DisposeHandle(all.functions);
  return ids;
}

// Keeps the next block at an even offset, which BlockFits demands. Header (58), positions (4) and
// items (10) are all even sizes, so a byte is added only if one of them becomes odd.
void PadToEven(std::vector<UInt8>* out) {
  if (out->size() % 2 != 0) out->push_back(0);
}

void AppendItems(std::vector<UInt8>* out, Handle items, UInt32 count) {
  for (UInt32 i = 0; i < count; ++i) {
    // Written field by field, 4 + 4 + 1 + 1 = 10 bytes, so padding in the struct never reaches the
    // file.
    const FunctionNameItem& item = reinterpret_cast<const FunctionNameItem*>(*items)[i];
    nble::AppendU32(out, item.position);
    nble::AppendU32(out, item.text);
    out->push_back(item.unique);
    out->push_back(item.laterWord);
  }
}

bool BlockFits(UInt32 size, UInt32 offset, UInt32 count, UInt32 width) {
  // The sum is done in 64 bits: a count of 0x40000000 with width 4 would wrap to 0 in 32 bits and
  // pass. An empty block may start right at the end, e.g. offset 58 in a 58-byte image.
  return offset >= kHeaderSize && offset % 2 == 0 && UInt64(offset) + UInt64(count) * width <= size;
}

// The first byte is the separator's length; the text follows it in the same 6-byte field.
bool SoundSeparator(std::span<const UInt8> b, UInt32 at) { return b[at] <= kSeparatorMax; }

/* The functions a stored list names, or false when a position is not one. */
bool ReadFunctions(std::span<const UInt8> b, UInt32 at, UInt32 count, const std::vector<ObjectID>& all,
                   std::vector<ObjectID>* ids) {
  ids->clear();
  for (UInt32 i = 0; i < count; ++i) {
    UInt32 position = nble::ReadU32(b, at + i * 4);
    // Positions are 1-based: with three functions 1 to 3 pass, and 3 yields all[2]. Zero is
    // refused, since position - 1 would wrap.
    if (position == 0 || position > all.size()) return false;
    ids->push_back(all[position - 1]);
  }
  return true;
}

bool ReadItems(std::span<const UInt8> b, UInt32 at, UInt32 count, UInt32 functionCount,
               const FormulaParseContext& pool, std::vector<FunctionNameItem>* items) {
  items->clear();
  for (UInt32 i = 0; i < count; ++i) {
    size_t p = at + size_t(i) * kItemSize;
    FunctionNameItem item{nble::ReadU32(b, p), nble::ReadU32(b, p + 4), b[p + 8], b[p + 9]};
    // An item's position is bounded by the set's own function count, not by the number of all
    // functions.
    if (item.position == 0 || item.position > functionCount) return false;
    // Only the offset is stored, not the name, so it must lead to a string in the pool of the
    // running library.
    if (nbformula::PoolString(pool, item.text) == nullptr) return false;
    items->push_back(item);
  }
  return true;
}

template <class T>
Handle HandleOf(const std::vector<T>& v) {
  // An empty vector still asks for a handle, of size zero, so the caller can take null to mean a
  // failed allocation.
  Handle h = NewHandle(Size(v.size() * sizeof(T)));
  if (h != nullptr && !v.empty()) std::memcpy(*h, v.data(), v.size() * sizeof(T));
  return h;
}

/* The layout checks that need nothing but the bytes. */
bool LayoutIsSound(std::span<const UInt8> b) {
  // Must come first: the header reads below need 58 bytes, and the upper limit keeps the cast to
  // UInt32 from losing bits.
  if (b.size() < kHeaderSize || b.size() > 0x7FFFFFFF) return false;
  UInt32 size = UInt32(b.size());
  UInt32 count = nble::ReadU32(b, kCountAt);
  return SoundSeparator(b, kListSeparatorAt) && SoundSeparator(b, kPlaceholderAt) &&
         SoundSeparator(b, kContinuationAt) && BlockFits(size, nble::ReadU32(b, kByPrecedenceAt), count, 4) &&
         BlockFits(size, nble::ReadU32(b, kByNameAt), count, 4) &&
         BlockFits(size, nble::ReadU32(b, kWordsAt), nble::ReadU32(b, kWordCountAt), kItemSize) &&
         BlockFits(size, nble::ReadU32(b, kLookupsAt), nble::ReadU32(b, kLookupCountAt), kItemSize);
}

}  // namespace

// Runs the layout checks on plain bytes; version, checksum, positions and pool offsets are not
// looked at here.
extern "C" Boolean FunctionSetCacheImageIsSound(const void* bytes, UInt32 size) {
  return bytes != nullptr && LayoutIsSound({static_cast<const UInt8*>(bytes), size});
}

namespace nbformula {

OMStatus WriteFunctionSetCache(ObjectID set, ObjectID file, ConstStr255Param name) {
  Handle data = OMGetObjectData(set);
  if (file == 0 || data == nullptr || GetHandleSize(data) < Size(sizeof(FunctionSetRecord))) return kOMNotHandled;
  std::vector<ObjectID> all = AllFunctions();
  if (all.empty()) return kOMDone;
  UInt32 fileID = 0;
  ProgramResourceFileID(&fileID);
  // A reference into a relocatable block, so it is taken after the calls that send messages and
  // last used before NewHandle below, which may move the block.
  const auto& r = *reinterpret_cast<const FunctionSetRecord*>(*data);
  if (r.signature != kFunctionSetSignature || r.byPrecedence == nullptr || r.byName == nullptr) return kOMNotHandled;

  std::vector<UInt8> out(kHeaderSize, 0);
  nble::PutU32(&out[kVersionAt], kFunctionSetCacheVersion);
  nble::PutU32(&out[kFileIDAt], fileID);
  std::memcpy(&out[kListSeparatorAt], r.listSeparator, kSeparatorSize);
  std::memcpy(&out[kPlaceholderAt], r.placeholder, kSeparatorSize);
  std::memcpy(&out[kContinuationAt], r.continuation, kSeparatorSize);
  nble::PutU32(&out[kCountAt], r.count);
  for (auto [list, at] : {std::pair{r.byPrecedence, kByPrecedenceAt}, std::pair{r.byName, kByNameAt}}) {
    // Each offset is the image's size just before its block is appended. With three functions the
    // lists start at 58 and 70 and the words at 82; two words then put the lookups at 102.
    nble::PutU32(&out[at], UInt32(out.size()));
    for (UInt32 i = 0; i < r.count; ++i) {
      ObjectID function = reinterpret_cast<const ObjectID*>(*list)[i];
      auto found = std::find(all.begin(), all.end(), function);
      // A function missing from the full list has no position to store, so nothing is written at
      // all.
      if (found == all.end()) return kOMNotHandled;
      nble::AppendU32(&out, UInt32(found - all.begin()) + 1);
    }
  }
  nble::PutU32(&out[kWordCountAt], r.wordCount);
  nble::PutU32(&out[kWordsAt], UInt32(out.size()));
  AppendItems(&out, r.words, r.wordCount);
  PadToEven(&out);
  nble::PutU32(&out[kLookupCountAt], r.lookupCount);
  nble::PutU32(&out[kLookupsAt], UInt32(out.size()));
  AppendItems(&out, r.lookups, r.lookupCount);

  Handle resource = NewHandle(Size(out.size()));
  if (resource == nullptr) return OMStatus(memFullErr);
  std::memcpy(*resource, out.data(), out.size());
  // Done last, so that the checksum sees every other field filled in. The field is 0 now but holds
  // the checksum when read back; its address goes along on both sides because its own content must
  // not alter the result.
  nble::PutU32(*resource + kChecksumAt, ChecksumHandle(resource, *resource + kChecksumAt));
  return AddUniqueResource(file, &resource, kFunctionSetCacheType, name, 0);
}

OMStatus ReadFunctionSetCache(ObjectID set, ObjectID file, ConstStr255Param name) {
  UserFunctionLibrary* lib = FunctionLibrary();
  UInt32 fileID = 0;
  std::vector<ObjectID> all = AllFunctions();
  if (lib == nullptr || file == 0 || all.empty()) return kOMNotHandled;
  ProgramResourceFileID(&fileID);
  ResourceByNameMessage get{};
  get.header.target = file;
  get.header.code = kResourceFileGetByName;
  get.type = kFunctionSetCacheType;
  get.name = name;
  if (OMSendMessage(&get.header) != kOMDone || get.resource == nullptr || *get.resource == nullptr) {
    return kOMNotHandled;
  }
  Handle copy = get.resource;
  // HandToHand puts a duplicate in `copy`, so the handle disposed below is ours and the resource
  // itself is left alone.
  if (HandToHand(&copy) != noErr) return kOMNotHandled;
  std::span<const UInt8> b(reinterpret_cast<const UInt8*>(*copy), size_t(GetHandleSize(copy)));
  OMStatus status = kOMDone;
  std::vector<ObjectID> byPrecedence, byName;
  std::vector<FunctionNameItem> words, lookups;
  // The size test guards the reads after it, and the checksum is compared before any count or
  // offset is used.
  if (b.size() < kHeaderSize || nble::ReadU32(b, kVersionAt) != kFunctionSetCacheVersion ||
      nble::ReadU32(b, kChecksumAt) != ChecksumHandle(copy, *copy + kChecksumAt) || !LayoutIsSound(b)) {
    status = kFunctionCacheUnusable;
  } else if (nble::ReadU32(b, kFileIDAt) != fileID) {
    // The image is intact but was made with another program resource file, so it gets a status of
    // its own, apart from a damaged one.
    status = kFunctionCacheStale;
  } else {
    UInt32 count = nble::ReadU32(b, kCountAt);
    bool sound = ReadFunctions(b, nble::ReadU32(b, kByPrecedenceAt), count, all, &byPrecedence) &&
                 ReadFunctions(b, nble::ReadU32(b, kByNameAt), count, all, &byName) &&
                 ReadItems(b, nble::ReadU32(b, kWordsAt), nble::ReadU32(b, kWordCountAt), count, lib->patterns,
                           &words) &&
                 ReadItems(b, nble::ReadU32(b, kLookupsAt), nble::ReadU32(b, kLookupCountAt), count, lib->patterns,
                           &lookups);
    if (!sound) status = kFunctionCacheUnusable;
  }
  SeparatorText separators[3];
  if (status == kOMDone) {
    // `b` points into the copy, so the separators must be saved before it is disposed.
    std::memcpy(separators[0], b.data() + kListSeparatorAt, kSeparatorSize);
    std::memcpy(separators[1], b.data() + kPlaceholderAt, kSeparatorSize);
    std::memcpy(separators[2], b.data() + kContinuationAt, kSeparatorSize);
  }
  DisposeHandle(copy);
  if (status != kOMDone) return status;

  // All five blocks are allocated before the record is touched, so a failure leaves the set with
  // its old lists. The cleared marks take count / 8 + 1 bytes: 3 for 16 functions, and 1 even for
  // none.
  Handle handles[5] = {HandleOf(byPrecedence), HandleOf(byName), HandleOf(words), HandleOf(lookups),
                       NewHandleClear(Size(byPrecedence.size() / 8 + 1))};
  bool made = true;
  for (Handle h : handles) made = made && h != nullptr;
  // Fetched only after the allocations, since they may move the record's block and leave an
  // earlier pointer stale.
  Handle data = OMGetObjectData(set);
  auto* r = data == nullptr ? nullptr : reinterpret_cast<FunctionSetRecord*>(*data);
  if (!made || r == nullptr || r->signature != kFunctionSetSignature) {
    for (Handle h : handles) {
      if (h != nullptr) DisposeHandle(h);
    }
    return kOMNotHandled;
  }
  // Nothing from here on can fail, so the record is not left holding a disposed handle.
  for (Handle* h : {&r->byPrecedence, &r->byName, &r->words, &r->lookups, &r->marks}) {
    if (*h != nullptr) DisposeHandle(*h);
  }
  std::memcpy(r->listSeparator, separators[0], kSeparatorSize);
  std::memcpy(r->placeholder, separators[1], kSeparatorSize);
  std::memcpy(r->continuation, separators[2], kSeparatorSize);
  r->count = UInt32(byPrecedence.size());
  r->byPrecedence = handles[0];
  r->byName = handles[1];
  r->words = handles[2];
  r->wordCount = UInt32(words.size());
  r->lookups = handles[3];
  r->lookupCount = UInt32(lookups.size());
  r->marks = handles[4];
  // The search and walk state goes back to its start, because it may refer to the lists just
  // disposed; the walk counts from 1.
  r->lastFound = 0;
  r->lastLookupList = nullptr;
  r->walkPosition = 1;
  return kOMDone;
}

}  // namespace nbformula
