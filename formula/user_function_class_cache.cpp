/*
** The function table's cache: resource 'ULib' in the preferences file,
** named after the class. It lets a start-up skip parsing every spelling
** and asking every handler for its attributes; only the handlers are
** looked up again.
**
** Layout (little-endian, the processor's order): a 50-byte header (version,
** the number format's version, script, decimal character and list
** separator, checksum, the program resource file's identifier, then count
** and offset of each block), then the blocks: library names (260 bytes,
** relative to the plug-in folder), entries (32 bytes), the string pool, the
** pattern nodes (32 bytes), each at an even offset.
**
** The cache is only as good as what it was made from: another program
** file, script or number format makes it stale, and so does a checksum
** that does not match. Every count and offset is checked against the bytes
** there before anything is copied, every entry's spelling and pattern root
** against the pool and nodes, every library name against the plug-in
** folder's rules. An empty table is never written: a start-up whose
** libraries all failed would otherwise be remembered.
*/
#include <cstring>
#include <span>
#include <vector>

#include "formula/function_internal.h"
#include "function_library.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_plugins.h"
#include "om_streams.h"
#include "platform/intl/intl_resources.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

// Each offset is the one before plus that field's width, for example the checksum at 10 with 4
// bytes and the file identifier at 14. Some 4-byte fields are therefore not on a multiple of 4,
// which is why the fields are read and written through the nble helpers and not through a struct.
enum : UInt32 {
  kVersionAt = 0,
  kFormatVersionAt = 4,
  kScriptAt = 6,
  kDecimalAt = 8,
  kListSeparatorAt = 9,
  kChecksumAt = 10,
  kFileIDAt = 14,
  kLibraryCountAt = 18,
  kLibrariesAt = 22,
  kEntryCountAt = 26,
  kEntriesAt = 30,
  kPoolSizeAt = 34,
  kPoolAt = 38,
  kNodeCountAt = 42,
  kNodesAt = 46,
  kHeaderSize = 50,
};

/* Entry fields. */
enum : UInt32 {
  // These offsets describe the stored form, not UserFunctionEntry in memory, so the struct can
  // change without changing the file. The last field, 2 bytes at 30, ends the 32-byte record.
  kEntryPrecedence = 0,
  kEntryGroups = 2,
  kEntryExtra = 6,
  kEntryFlags = 8,
  kEntryRoot = 12,
  kEntrySpelling = 16,
  kEntryObject = 20,
  kEntryHandler = 24,
  kEntryLibrary = 28,
  kEntryOrdinal = 30,
};

/* Node fields. */
enum : UInt32 {
  // As with the entries, this is the stored form alone. The flag takes one byte at 22, and byte 23
  // stays 0 so that value starts at 24.
  kNodeTextStart = 0,
  kNodeTextEnd = 4,
  kNodeText = 8,
  kNodePrevious = 12,
  kNodeNext = 16,
  kNodeKind = 20,
  kNodeFlag = 22,
  kNodeValue = 24,
  kNodeFunction = 28,
};

/* Where the number format stands now: what a cache must have been made under. */
struct FormatStamp {
  SInt16 formatVersion;
  SInt16 script;
  UInt8 decimal;
  UInt8 listSeparator;
};

// Writer and reader both take the stamp from here, so the two are comparable. Without a usable
// number format resource the version is -1 on either side, and such a cache still matches as long
// as that stays so.
FormatStamp CurrentFormat() {
  FormatStamp s{};
  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  s.formatVersion = itl0 != nullptr && *itl0 != nullptr && GetHandleSize(itl0) >= kItl0Size
                        ? SInt16(nble::GetU16(*itl0 + kItl0Version))
                        : SInt16(-1);
  s.script = IntlScript();
  GetIntlSeparators(&s.decimal, &s.listSeparator);
  return s;
}

// Run after the library names and after the pool, so that the next block begins at an even offset,
// as BlockFits demands: 51 bytes become 52.
void PadToEven(std::vector<UInt8>* out) {
  if (out->size() % 2 != 0) out->push_back(0);
}

/* The blocks of a sound image. */
struct CacheImage {
  UInt32 libraryCount, libraries;
  UInt32 entryCount, entries;
  UInt32 poolSize, pool;
  UInt32 nodeCount, nodes;
};

/* A block lies inside the image at an even offset past the header. */
bool BlockFits(UInt32 size, UInt32 offset, UInt32 count, UInt32 width) {
  // Computed in 64 bits, because count times width can pass 32 bits and wrap to a small number
  // that seems to fit. Three 32-byte records at offset 50 end at 146, so the image needs at least
  // 146 bytes. An empty block still needs an even offset past the header.
  UInt64 end = UInt64(offset) + UInt64(count) * width;
  return offset >= kHeaderSize && offset % 2 == 0 && end <= size;
}

/* A stored library name: a plain file name of the plug-in folder, ended
   inside its 260 bytes. */
bool SoundLibraryName(const UInt8* name) {
  // The ending zero has to lie within the 260 bytes, and an empty name is refused. With '/', "."
  // and ".." refused as well, the name cannot step out of the plug-in folder by way of its path.
  const void* end = std::memchr(name, 0, kStoredLibraryPathSize);
  if (end == nullptr || end == name) return false;
  size_t length = size_t(static_cast<const UInt8*>(end) - name);
  if (std::memchr(name, '/', length) != nullptr) return false;
  return !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.');
}

// Checks in an order where each step makes the next one possible: the header's size before its
// fields, the blocks' bounds before their records, and the pool's bounds before the spellings in
// it.
bool ReadImage(std::span<const UInt8> b, CacheImage* image) {
  if (b.size() < kHeaderSize || b.size() > 0x7FFFFFFF) return false;
  UInt32 size = UInt32(b.size());
  // Collected in a local and handed over at the very end, so a refused image leaves the caller's
  // CacheImage as it was.
  CacheImage i{};
  i.libraryCount = nble::ReadU32(b, kLibraryCountAt);
  i.libraries = nble::ReadU32(b, kLibrariesAt);
  i.entryCount = nble::ReadU32(b, kEntryCountAt);
  i.entries = nble::ReadU32(b, kEntriesAt);
  i.poolSize = nble::ReadU32(b, kPoolSizeAt);
  i.pool = nble::ReadU32(b, kPoolAt);
  i.nodeCount = nble::ReadU32(b, kNodeCountAt);
  i.nodes = nble::ReadU32(b, kNodesAt);
  // An image without entries is refused because WriteFunctionCache does not produce one.
  if (i.libraryCount > 0x7FFF || i.entryCount == 0) return false;
  if (!BlockFits(size, i.libraries, i.libraryCount, kStoredLibraryPathSize) ||
      !BlockFits(size, i.entries, i.entryCount, kStoredEntrySize) || !BlockFits(size, i.pool, i.poolSize, 1) ||
      !BlockFits(size, i.nodes, i.nodeCount, kStoredNodeSize)) {
    return false;
  }
  for (UInt32 k = 0; k < i.libraryCount; ++k) {
    if (!SoundLibraryName(b.data() + i.libraries + k * kStoredLibraryPathSize)) return false;
  }
  for (UInt32 k = 0; k < i.entryCount; ++k) {
    size_t at = i.entries + k * kStoredEntrySize;
    UInt32 root = nble::ReadU32(b, at + kEntryRoot);
    UInt32 spelling = nble::ReadU32(b, at + kEntrySpelling);
    UInt32 object = nble::ReadU32(b, at + kEntryObject);
    // A cleared entry was reset to defaults and refers to nothing, so its other fields are not
    // judged. It keeps its place all the same, since the objects' indexes count it.
    if (object == 0) continue;
    // Roots are 1-based, so a root equal to nodeCount is the last node and 0 is a spelling that
    // did not parse. Library numbers are 0-based, so one equal to libraryCount is already outside.
    if (root > i.nodeCount || nble::ReadU16(b, at + kEntryLibrary) >= i.libraryCount) return false;
    // The same rule as in PoolString: the length byte and all its characters must lie in the pool.
    // The sum is made in 64 bits so that it cannot wrap.
    if (spelling >= i.poolSize || UInt64(spelling) + 1 + b[i.pool + spelling] > i.poolSize) return false;
  }
  for (UInt32 k = 0; k < i.nodeCount; ++k) {
    size_t at = i.nodes + k * kStoredNodeSize;
    // A link is a 1-based node number with 0 for none, so every value up to and including
    // nodeCount is allowed.
    for (UInt32 link : {kNodePrevious, kNodeNext}) {
      if (nble::ReadU32(b, at + link) > i.nodeCount) return false;
    }
    // In a group node, value is the number of its first member, which StepPattern follows. For
    // other kinds it is not tested as a node number.
    if (SInt16(nble::ReadU16(b, at + kNodeKind)) == kNodeGroup && nble::ReadU32(b, at + kNodeValue) > i.nodeCount) {
      return false;
    }
  }
  *image = i;
  return true;
}

// An empty block still gets a handle of size 0, so to ReadFunctionCache nil means that memory ran
// out and not that the block was empty.
Handle CopyBlock(std::span<const UInt8> b, UInt32 offset, UInt32 length) {
  Handle h = NewHandle(Size(length));
  if (h != nullptr && length > 0) std::memcpy(*h, b.data() + offset, length);
  return h;
}

// Both the writer and the reader name the resource through this, so the reader asks for exactly
// the name that was written.
void ClassName(Str255 name) { OMGetNameOfClass(kTUserFunctionClass, false, name); }

/* Drops what a refused read had already put in place: its objects and the
   table, so that registration starts from nothing. */
void DropReadTable(UserFunctionLibrary* lib) {
  // The IDs are copied out before the first object is disposed: each disposal comes back to
  // DisposeFunction, which clears entries or shrinks the table while a loop over it would still be
  // running.
  std::vector<ObjectID> objects;
  auto* entries = reinterpret_cast<UserFunctionEntry*>(*lib->entries);
  for (UInt32 k = 0; k < lib->entryCount; ++k) {
    if (entries[k].object != 0) objects.push_back(entries[k].object);
  }
  for (ObjectID o : objects) OMDisposeObject(&o);
  lib->entryCount = 0;
  // The handles are emptied but kept, because CreateFunction and AppendSpelling grow them in place
  // when registration runs afterwards.
  SetHandleSize(lib->entries, 0);
  SetHandleSize(lib->patterns.pool, 0);
  SetHandleSize(lib->patterns.nodes, 0);
  lib->patterns.poolSize = 0;
  lib->patterns.nodeCount = 0;
  lib->patterns.root = 0;
}

// Every refused read leaves through here, so the program's cache state records that the function
// cache was not used, whatever the reason. The status is passed on unchanged.
OMStatus Refuse(OMStatus status) {
  ProgramCacheState |= kCacheStateFunctionCacheNotUsed;
  return status;
}

}  // namespace

// Judges the structure alone: version, checksum, number format and program file are compared in
// ReadFunctionCache, so a sound image may still be refused there.
extern "C" Boolean FunctionCacheImageIsSound(const void* bytes, UInt32 size) {
  CacheImage image{};
  return bytes != nullptr && ReadImage({static_cast<const UInt8*>(bytes), size}, &image);
}

namespace nbformula {

bool ProgramResourceFileID(UInt32* id) {
  *id = 0;
  // The identifier is already 0 when this returns early. The writer and the reader ignore the
  // result and go on with that 0, so both treat a program file that cannot be asked in the same
  // way.
  if (ApplicationResourceFileObject == 0 || !OMValidObjectID(ApplicationResourceFileObject)) return false;
  FSSpec spec{};
  FileSpecMessage m{};
  m.header.target = ApplicationResourceFileObject;
  m.header.code = kFileGetInfo;
  m.spec = &spec;
  if (OMSendMessage(&m.header) != kOMDone) return false;
  *id = m.fileID;
  return true;
}

OMStatus WriteFunctionCache(ObjectID file) {
  UserFunctionLibrary* lib = FunctionLibrary();
  if (lib == nullptr || file == 0) return kOMNotHandled;
  UInt32 live = 0;
  const auto* entries = reinterpret_cast<const UserFunctionEntry*>(*lib->entries);
  for (UInt32 k = 0; k < lib->entryCount; ++k) live += entries[k].object != 0 ? 1 : 0;
  // Cleared places do not count as functions. A table holding nothing else is treated as empty:
  // the call succeeds and the file stays untouched.
  if (live == 0) return kOMDone;

  UInt32 fileID = 0;
  ProgramResourceFileID(&fileID);
  UInt32 libraryCount = 0;
  Handle names = nullptr;
  FunctionLibraryNames(&libraryCount, &names);
  FormatStamp format = CurrentFormat();

  // The header is reserved as zeros and filled in as the blocks are appended behind it, since each
  // block's offset is simply the size reached so far. With 2 libraries, the names begin at 50 and
  // take 520 bytes, so the entries begin at 570. Inserting can move the vector's storage, so
  // header fields are addressed afresh each time.
  std::vector<UInt8> out(kHeaderSize, 0);
  nble::PutU32(&out[kVersionAt], kFunctionCacheVersion);
  nble::PutI16(&out[kFormatVersionAt], format.formatVersion);
  nble::PutI16(&out[kScriptAt], format.script);
  out[kDecimalAt] = format.decimal;
  out[kListSeparatorAt] = format.listSeparator;
  nble::PutU32(&out[kFileIDAt], fileID);

  nble::PutU32(&out[kLibraryCountAt], libraryCount);
  nble::PutU32(&out[kLibrariesAt], UInt32(out.size()));
  if (libraryCount > 0) out.insert(out.end(), *names, *names + libraryCount * kStoredLibraryPathSize);
  if (names != nullptr) DisposeHandle(names);
  PadToEven(&out);

  nble::PutU32(&out[kEntryCountAt], lib->entryCount);
  nble::PutU32(&out[kEntriesAt], UInt32(out.size()));
  // Fetched again, because the calls since the count above may have moved the table's block.
  entries = reinterpret_cast<const UserFunctionEntry*>(*lib->entries);
  // Cleared entries are written too, so that the positions, the order and entryCount come back as
  // they were.
  for (UInt32 k = 0; k < lib->entryCount; ++k) {
    const UserFunctionEntry& e = entries[k];
    // Zeroed first, so the bytes not filled below are the same in every image. The handler's place
    // stays 0: an address from this run means nothing in the next, and BindLibraryEntryPoints
    // looks it up again.
    UInt8 stored[kStoredEntrySize] = {};
    nble::PutU16(stored + kEntryPrecedence, e.precedence);
    nble::PutU32(stored + kEntryGroups, e.groups);
    nble::PutU16(stored + kEntryExtra, e.extra);
    nble::PutU32(stored + kEntryFlags, e.flags);
    nble::PutU32(stored + kEntryRoot, e.patternRoot);
    nble::PutU32(stored + kEntrySpelling, e.spelling);
    // The reader takes from this merely whether the place was in use; the ID itself is replaced by
    // a new one.
    nble::PutU32(stored + kEntryObject, e.object);
    nble::PutU16(stored + kEntryLibrary, e.library);
    nble::PutU16(stored + kEntryOrdinal, e.ordinal);
    out.insert(out.end(), stored, stored + kStoredEntrySize);
  }

  const FormulaParseContext& c = lib->patterns;
  nble::PutU32(&out[kPoolSizeAt], c.poolSize);
  nble::PutU32(&out[kPoolAt], UInt32(out.size()));
  if (c.poolSize > 0) out.insert(out.end(), *c.pool, *c.pool + c.poolSize);
  PadToEven(&out);

  nble::PutU32(&out[kNodeCountAt], c.nodeCount);
  nble::PutU32(&out[kNodesAt], UInt32(out.size()));
  // Counts from 1 because PatternNode takes 1-based numbers. The upper bound is nodeCount itself,
  // so its result is not nil here.
  for (UInt32 k = 1; k <= c.nodeCount; ++k) {
    const FormulaParseNode& n = *PatternNode(c, k);
    UInt8 stored[kStoredNodeSize] = {};
    nble::PutU32(stored + kNodeTextStart, n.textStart);
    nble::PutU32(stored + kNodeTextEnd, n.textEnd);
    nble::PutU32(stored + kNodeText, n.text);
    nble::PutU32(stored + kNodePrevious, n.previous);
    nble::PutU32(stored + kNodeNext, n.next);
    nble::PutI16(stored + kNodeKind, n.kind);
    stored[kNodeFlag] = n.flag;
    nble::PutU32(stored + kNodeValue, n.value);
    nble::PutU32(stored + kNodeFunction, n.function);
    out.insert(out.end(), stored, stored + kStoredNodeSize);
  }

  Handle resource = NewHandle(Size(out.size()));
  if (resource == nullptr) return OMStatus(memFullErr);
  std::memcpy(*resource, out.data(), out.size());
  // Made last, when every count, offset and block is in place. A byte changed after this would
  // make ReadFunctionCache refuse the image.
  nble::PutU32(*resource + kChecksumAt, ChecksumHandle(resource, *resource + kChecksumAt));
  Str255 name;
  ClassName(name);
  return AddUniqueResource(file, &resource, kFunctionCacheType, name, 0);
}

OMStatus ReadFunctionCache(ObjectID file) {
  UserFunctionLibrary* lib = FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  // Refused before the file is asked, so a program told not to use its caches goes straight on to
  // registration.
  if ((ProgramCacheState & kCacheStateNotUsed) != 0 || file == 0) return Refuse(kOMNotHandled);
  UInt32 fileID = 0;
  ProgramResourceFileID(&fileID);
  Str255 name;
  ClassName(name);
  ResourceByNameMessage get{};
  get.header.target = file;
  get.header.code = kResourceFileGetByName;
  get.type = kFunctionCacheType;
  get.name = name;
  if (OMSendMessage(&get.header) != kOMDone || get.resource == nullptr || *get.resource == nullptr) {
    return Refuse(kOMNotHandled);
  }
  /* A copy: sending messages below may move or purge the resource. */
  Handle copy = get.resource;
  // HandToHand replaces the handle in copy with one to a duplicate. If it fails, copy still refers
  // to the file's resource, so it is not disposed on that path.
  if (HandToHand(&copy) != noErr) return Refuse(kOMNotHandled);
  std::span<const UInt8> b(reinterpret_cast<const UInt8*>(*copy), size_t(GetHandleSize(copy)));
  OMStatus status = kOMDone;
  CacheImage image{};
  FormatStamp now = CurrentFormat();
  // The size comes first, as the fields after it are read from the header. Anything failing here
  // is unusable as data, while the branches below find a well-formed cache made under other
  // conditions and call it stale.
  if (b.size() < kHeaderSize || nble::ReadU32(b, kVersionAt) != kFunctionCacheVersion ||
      nble::ReadU32(b, kChecksumAt) != ChecksumHandle(copy, *copy + kChecksumAt) || !ReadImage(b, &image)) {
    status = kFunctionCacheUnusable;
  } else if (SInt16(nble::ReadU16(b, kFormatVersionAt)) != now.formatVersion ||
             SInt16(nble::ReadU16(b, kScriptAt)) != now.script || b[kDecimalAt] != now.decimal ||
             b[kListSeparatorAt] != now.listSeparator) {
    // The two kinds of staleness leave different marks in the cache state, so that a changed
    // number format can be told from a changed program file.
    ProgramCacheState |= kCacheStateNumberFormatChanged;
    status = kFunctionCacheStale;
  } else if (nble::ReadU32(b, kFileIDAt) != fileID) {
    ProgramCacheState |= kCacheStateInvalid;
    status = kFunctionCacheStale;
  }
  if (status != kOMDone) {
    DisposeHandle(copy);
    return Refuse(status);
  }

  // Decoded into vectors of the in-memory structs, which start zeroed. The entry points therefore
  // stay nil until BindLibraryEntryPoints has run.
  std::vector<UserFunctionEntry> entries(image.entryCount);
  UInt32 live = 0;
  for (UInt32 k = 0; k < image.entryCount; ++k) {
    size_t at = image.entries + k * kStoredEntrySize;
    UserFunctionEntry& e = entries[k];
    e.precedence = nble::ReadU16(b, at + kEntryPrecedence);
    e.groups = nble::ReadU32(b, at + kEntryGroups);
    e.extra = nble::ReadU16(b, at + kEntryExtra);
    e.flags = nble::ReadU32(b, at + kEntryFlags);
    e.patternRoot = nble::ReadU32(b, at + kEntryRoot);
    e.spelling = nble::ReadU32(b, at + kEntrySpelling);
    e.object = nble::ReadU32(b, at + kEntryObject);
    e.library = nble::ReadU16(b, at + kEntryLibrary);
    e.ordinal = nble::ReadU16(b, at + kEntryOrdinal);
    live += e.object != 0 ? 1 : 0;
  }
  std::vector<FormulaParseNode> nodes(image.nodeCount);
  for (UInt32 k = 0; k < image.nodeCount; ++k) {
    size_t at = image.nodes + k * kStoredNodeSize;
    FormulaParseNode& n = nodes[k];
    n.textStart = nble::ReadU32(b, at + kNodeTextStart);
    n.textEnd = nble::ReadU32(b, at + kNodeTextEnd);
    n.text = nble::ReadU32(b, at + kNodeText);
    n.previous = nble::ReadU32(b, at + kNodePrevious);
    n.next = nble::ReadU32(b, at + kNodeNext);
    n.kind = SInt16(nble::ReadU16(b, at + kNodeKind));
    n.flag = b[at + kNodeFlag];
    n.value = nble::ReadU32(b, at + kNodeValue);
    n.function = nble::ReadU32(b, at + kNodeFunction);
  }
  Handle paths = CopyBlock(b, image.libraries, image.libraryCount * kStoredLibraryPathSize);
  Handle pool = CopyBlock(b, image.pool, image.poolSize);
  // All four blocks are made before the library is touched. If one is missing, the others are
  // freed and the old table is still whole.
  Handle entryBlock = NewHandle(Size(entries.size() * sizeof(UserFunctionEntry)));
  Handle nodeBlock = NewHandle(Size(nodes.size() * sizeof(FormulaParseNode)));
  // The span b looks into this copy and must not be used below this line. Everything needed from
  // it is in the vectors and the new handles by now.
  DisposeHandle(copy);
  if (paths == nullptr || pool == nullptr || entryBlock == nullptr || nodeBlock == nullptr) {
    for (Handle h : {paths, pool, entryBlock, nodeBlock}) {
      if (h != nullptr) DisposeHandle(h);
    }
    return Refuse(OMStatus(memFullErr));
  }
  std::memcpy(*entryBlock, entries.data(), entries.size() * sizeof(UserFunctionEntry));
  if (!nodes.empty()) std::memcpy(*nodeBlock, nodes.data(), nodes.size() * sizeof(FormulaParseNode));

  // The library takes over the new handles here, so they are not freed in this function; the old
  // ones go first, or they would leak.
  DisposeHandle(lib->entries);
  lib->entries = entryBlock;
  lib->entryCount = image.entryCount;
  DisposeHandle(lib->patterns.pool);
  DisposeHandle(lib->patterns.nodes);
  if (lib->patterns.constants != nullptr) DisposeHandle(lib->patterns.constants);
  lib->patterns = FormulaParseContext{image.poolSize, pool, image.nodeCount, nodeBlock, image.nodeCount, 0, nullptr};
  lib->compilations = 0;
  // AdoptCachedEntry begins its search at this position, so it has to be back at the start before
  // the first object is unflattened.
  lib->nextCachedEntry = 0;

  /* Objects come back without an identity of their own until each takes
     its entry; a cleared entry stays without one. */
  auto* table = reinterpret_cast<UserFunctionEntry*>(*lib->entries);
  for (UInt32 k = 0; k < lib->entryCount; ++k) {
    if (table[k].object != 0) table[k].object = kOMUnknownClassCode;
  }
  // Reserves one ID for each live entry. With entries 1, 3 and 4 in use and 2 cleared, three
  // objects are made, and they adopt the indexes 1, 3 and 4 in that order.
  Handle ids = OMReserveBlockOfObjectIDs(live, 0, nullptr);
  bool made = ids != nullptr;
  for (UInt32 k = 0; made && k < live; ++k) {
    // The handle is dereferenced anew in each round, since unflattening an object sends messages
    // and can move the block. The first failure ends the loop through made.
    ObjectID id = reinterpret_cast<const ObjectID*>(*ids)[k];
    UnflattenMessage m{};
    made = id != 0 && OMUnFlatten(kTUserFunctionClass, id, &m) == kOMDone;
  }
  if (ids != nullptr) DisposeHandle(ids);
  // Comes after the objects, once every live entry has its owner. If it fails, the objects just
  // made are dropped again with the table, as functions without handlers would be of no use.
  if (made) made = BindLibraryEntryPoints(image.libraryCount, paths) == kOMDone;
  DisposeHandle(paths);
  if (!made) {
    DropReadTable(lib);
    return Refuse(kOMNotHandled);
  }
  return kOMDone;
}

// Gives the object the next entry that still carries the marker set by ReadFunctionCache. Writing
// the object's own ID over the marker keeps a second object from taking the same entry.
OMStatus AdoptCachedEntry(ObjectID object, UInt32* index) {
  UserFunctionLibrary* lib = FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  auto* table = reinterpret_cast<UserFunctionEntry*>(*lib->entries);
  // Steps over cleared places. The position is kept in the library between calls, so adopting the
  // whole table passes over it once instead of starting again for each object.
  while (lib->nextCachedEntry < lib->entryCount && table[lib->nextCachedEntry].object != kOMUnknownClassCode) {
    ++lib->nextCachedEntry;
  }
  // More objects than marked entries: the surplus one is refused, and ReadFunctionCache takes that
  // as a failed read.
  if (lib->nextCachedEntry >= lib->entryCount) return kOMNotHandled;
  table[lib->nextCachedEntry].object = object;
  *index = ++lib->nextCachedEntry;
  return kOMDone;
}

}  // namespace nbformula
