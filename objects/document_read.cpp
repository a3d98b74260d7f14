/*
** Reading a document: message 8 and the phases the document sends itself
** (tables, linked files, foreign objects, objects, resolution, finish and
** finish open), the mapping of stored ids, and the error report that the
** writer shares.
**
** Nothing read from the file is used before it is checked: the headers and
** tables go through the container's checks, the string store and the font
** table are read under a read limit that ends at the file's end, every
** object's bytes under a limit that ends at its frame, and a dependency
** count is held against the frame before anything is made for it.
*/
#include "objects/document_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/low_memory.h"
#include "foundation/message_texts.h"
#include "objects/object_references.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "foundation/layer_hooks.h"
#include "window_hooks.h"
#include "shell_service_hooks.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"

namespace {

// Rebuilds a document from its container file in phases that the document sends to itself as
// messages. ReadDocument makes the document's record, which carries the tables, the root and the
// aborted flag from one phase to the next. A phase that fails reports the status and sets the
// flag; the object and resolve phases then do nothing, while the finish phase still runs, because
// it frees the tables and settles the linked documents. Stored ids become live ones by way of the
// object index, whose entries take reserved ids before the first object is read.
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kGoOnAlert = 614;
constexpr SInt16 kGoOnItem = 1;
constexpr SInt16 kDocumentTexts = 701;
constexpr SInt16 kAnyOtherItem = 3;
constexpr SInt16 kAskGoOnItem = 2;
constexpr SInt16 kAskUnknownClassItem = 19;
constexpr SInt16 kAskBlockVersionItem = 20;
constexpr SInt16 kVersionItem = 23;
constexpr SInt16 kNoReadingClassItem = 24;
constexpr SInt16 kResolveItem = 31;
constexpr SInt16 kNotADocumentItem = 33;
constexpr SInt16 kReadingItem = 25, kReadingOlderItem = 26;
constexpr OMStatus kOutOfFileSpace = mFulErr;

using nbom::DocumentRecordOf;

// A row gives a status its item in the text list: mFulErr picks 10 while reading and 17 while
// writing. A status with no row keeps kAnyOtherItem, and during a read the user may be asked
// whether to pass over it.
struct ErrorText {
  OMStatus status;
  SInt16 reading;
  SInt16 writing;
};

constexpr ErrorText kErrorTexts[] = {
    {dirFulErr, 4, 4},   {dskFulErr, 5, 5},   {nsvErr, 6, 6},    {ioErr, 7, 7},   {bdNamErr, 8, 8},   {fnfErr, 8, 8},
    {posErr, 9, 9},   {mFulErr, 10, 17}, {memFullErr, 10, 17}, {wPrErr, 11, 11}, {fLckdErr, 12, 12}, {vLckdErr, 13, 13},
    {extFSErr, 15, 15}, {wrPermErr, 16, 16}, {dupFNErr, 18, 18},  {opWrErr, 18, 18}, {818, kVersionItem, kVersionItem},
    {819, kNoReadingClassItem, kNoReadingClassItem}, {820, kResolveItem, kResolveItem},
    {kContainerNotADocument, kNotADocumentItem, kNotADocumentItem},
};

void SetText(StringPtr dest, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 255);
  dest[0] = UInt8(n);
  std::memcpy(dest + 1, text.data(), n);
}

/* 0x00050102 reads 5.01.02; 0x00050000 reads 5.00. */
std::string VersionText(UInt32 version) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", version);
  std::string major(hex, 4);
  size_t first = major.find_first_not_of('0');
  major = first == std::string::npos ? "" : major.substr(first);
  std::string text = major + "." + std::string(hex + 4, 2);
  if (hex[6] != '0' || hex[7] != '0') text += "." + std::string(hex + 6, 2);
  return text;
}

void ShowText(SInt16 alert, SInt16 item, ConstStr255Param name, ConstStr255Param number, bool caution,
              SInt16* answer) {
  Str255 text;
  GetIndString(text, kDocumentTexts, item);
  Str255 empty = {0};
  ParamTextInPlace(text, name, number, nullptr, nullptr);
  ParamText(text, empty, empty, empty);
  *answer = caution ? nbhooks::CautionAlert(alert) : nbhooks::StopAlert(alert);
}

DocumentRecord* Rec(ObjectID d) { return DocumentRecordOf(d); }

void Abort(ObjectID document) {
  DocumentRecord* r = Rec(document);
  if (r != nullptr) r->aborted = 1;
}

// A document without a record counts as aborted, so the phases that test this leave it alone.
bool Aborted(ObjectID document) {
  DocumentRecord* r = Rec(document);
  return r == nullptr || r->aborted != 0;
}

/* The class now of a class stored in the file; 0 when none. */
ClassID MapClass(Handle classes, UInt32 stored) {
  // A nil table means there is nothing to translate: ReadTables drops it when every stored id
  // equals the present one. With a table, a row pairing stored 12 with present 15 turns 12 into
  // 15; an id with no row gives 0.
  if (classes == nullptr) return OMValidClassID(stored) ? stored : 0;
  UInt32 n = ContainerTableCount(classes);
  for (UInt32 i = 1; i <= n; ++i) {
    const UInt8* e = ContainerTableEntry(classes, i, kContainerClassEntrySize);
    if (nble::GetU32(e) == stored) return nble::GetU32(e + 4);
  }
  return 0;
}

/* An object of a class no one here reads (a plug-in missing) is left out;
   its kind is kept by the code the class table stores for it. */
void NoteLeftOut(ObjectID document, UInt32 storedClass) {
  DocumentRecord* r = Rec(document);
  OSType code = 0;
  UInt32 n = ContainerTableCount(r->classes);
  for (UInt32 i = 1; i <= n && code == 0; ++i) {
    const UInt8* e = ContainerTableEntry(r->classes, i, kContainerClassEntrySize);
    if (nble::GetU32(e) == storedClass) code = nble::GetU32(e + 8);
  }
  ++r->leftOutCount;
  // Each kind is listed once while each object is counted: two objects of kind A and one of B give
  // a count of 3 and the kinds A and B. A free slot holds 0, so a code of 0 matches the first free
  // one and adds nothing, and a kind that finds no slot left is counted but not listed.
  for (OSType& kind : r->leftOutKinds) {
    if (kind == code) break;
    if (kind == 0) {
      kind = code;
      break;
    }
  }
}

/* Reads the 256 bytes of the headers, as many as the file has. */
OMStatus ReadHeaders(ObjectID stream, ContainerHeader* h) {
  UInt8 bytes[kContainerObjectsStart] = {};
  UInt32 got = 0;
  OMStatus status = PositionStream(stream, 0);
  if (status == kOMDone) {
    status = DataStreamReadCount(stream, bytes, sizeof bytes, &got);
    if (status == eofErr) status = kOMDone;
  }
  if (status != kOMDone) return status;
  return ContainerParseHeaders(bytes, got, h);
}

/* A read of `what` bytes' worth of a block that must end inside the file. */
OMStatus LimitTo(ObjectID stream, UInt32 at, UInt32 fileLength) {
  // Testing `at` against the length first keeps the subtraction below from wrapping. In a file of
  // 1000 bytes, a block at 300 gets a limit of 700.
  if (at < kContainerObjectsStart || at >= fileLength) return kContainerTableDamaged;
  OMStatus status = PositionStream(stream, SInt32(at));
  if (status == kOMDone) status = StreamSetReadLimit(stream, fileLength - at);
  return status;
}

// Reads the string store before the font table, because ReadFontTable takes the store. Both are
// read under a limit that is lifted before the status is tested, so a failed read does not leave
// the stream limited. Running into the limit or the file's end is reported as a damaged table.
OMStatus ReadStoreAndFonts(ObjectID document, ObjectID stream, const ContainerHeader& h, UInt32 fontAt) {
  OMStatus status = LimitTo(stream, h.storeOffset, h.fileLength);
  StringStore store = nullptr;
  if (status == kOMDone) status = SSRead(stream, &store);
  StreamSetReadLimit(stream, kNoReadLimit);
  if (status != kOMDone) return status == kStreamBeyondReadLimit || status == eofErr ? kContainerTableDamaged : status;
  Rec(document)->stringStore = store;
  /* A font table's size word must leave it inside the file. */
  UInt32 size = 0;
  status = LimitTo(stream, fontAt, h.fileLength);
  if (status == kOMDone) status = ReadU32FromStream(stream, &size);
  // The size leaves out its own four bytes: in a file of 1000 with the table at 900, at most 96
  // may follow. The word must have been read first, which shows that those four bytes exist and
  // keeps the subtraction from wrapping.
  if (status == kOMDone && (size < kFontTableHeaderSize || size > h.fileLength - fontAt - 4)) {
    status = kContainerTableDamaged;
  }
  Handle font = nullptr;
  if (status == kOMDone) status = PositionStream(stream, SInt32(fontAt));
  if (status == kOMDone) status = ReadFontTable(&font, stream, Rec(document)->stringStore);
  StreamSetReadLimit(stream, kNoReadLimit);
  if (status != kOMDone) return status == kStreamBeyondReadLimit || status == eofErr ? kContainerTableDamaged : status;
  Rec(document)->fontTable = font;
  FontTableResolveNumbers(font);
  return kOMDone;
}

OMStatus ReadTables(ObjectID document) {
  DocumentRecord* r = Rec(document);
  ObjectID stream = r->dataStream;
  OMStatus status = StreamSetPermission(stream, kStreamReadOnly);
  ContainerHeader h{};
  if (status == kOMDone) {
    UInt8 version[4] = {};
    UInt32 got = 0;
    // The version word is taken before the headers are checked, so that a refusal for an unknown
    // version can still show it. If it cannot be read, the value that ReadDocument set stands.
    if (PositionStream(stream, 4) == kOMDone && DataStreamReadCount(stream, version, 4, &got) == kOMDone) {
      Rec(document)->formatVersion = nble::GetU32(version);
    }
    status = ReadHeaders(stream, &h);
  }
  ContainerTables t{};
  if (status == kOMDone) status = ContainerReadTables(stream, &h, &t);
  if (status != kOMDone) return status;
  r = Rec(document);
  r->objectIndex = t.index;
  r->classes = t.classes;
  r->usagePairs = t.usage;
  r->foreignObjects = t.foreign;
  r->linkedFiles = t.linked;
  r->storedRoot = h.rootId;
  r->floatFormat = h.floatFormat;
  UInt32 classes = ContainerTableCount(t.classes);
  bool same = true;
  // An entry holds the stored id, the present id and the class's code, at 0, 4 and 8. The present
  // id is looked up by the code, since the same class may have another id now; one difference is
  // enough to keep the table.
  for (UInt32 i = 1; i <= classes; ++i) {
    UInt8* e = ContainerTableEntry(t.classes, i, kContainerClassEntrySize);
    ClassID now = OMLookupClassName(nble::GetU32(e + 8));
    nble::PutU32(e + 4, now);
    same = same && now == nble::GetU32(e);
  }
  if (same && t.classes != nullptr) {
    DisposeHandle(t.classes);
    Rec(document)->classes = nullptr;
  }
  r = Rec(document);
  UInt32 foreign = ContainerTableCount(r->foreignObjects);
  for (UInt32 i = 1; i <= foreign && r->classes != nullptr; ++i) {
    UInt8* e = ContainerTableEntry(r->foreignObjects, i, kContainerForeignEntrySize);
    nble::PutU32(e, MapClass(r->classes, nble::GetU32(e)));
  }
  // The slot constant is a byte offset that counts the table header, so taking off the header and
  // dividing by 4 gives the index into `slots`.
  return ReadStoreAndFonts(document, stream, h, t.slots[(UInt32(kSlotFontTable) - UInt32(kContainerTableHeaderSize)) / 4]);
}

/* Predecessors of a new object from its dependency list. */
OMStatus ReadDependencies(ObjectID stream, ObjectID object, UInt32 length, const std::vector<ObjectID>& unread) {
  UInt32 n = 0;
  OMStatus status = ReadU32FromStream(stream, &n);
  if (status != kOMDone) return status;
  if (n == 0) return kOMDone;
  // The count word takes 4 of the frame's bytes and each id 4 more, so a frame of 24 bytes holds
  // at most 5 ids. The caller has made sure that `length` is at least 4, or the subtraction would
  // wrap.
  if (n > (length - 4) / 4) return kContainerPastLength;
  Handle ids = nullptr;
  status = ReadInObjectIndex(n, &ids, stream);
  if (status != kOMDone) return status;
  for (UInt32 k = n; k-- > 0;) {
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[k];
    if (id == 0) continue;
    if (std::find(unread.begin(), unread.end(), id) != unread.end()) {
      OMMakeDependent(id, object);
      continue;
    }
    Boolean single = kTrue;
    // `single` tells on return how to take the answer: as one object id, or as a handle to a list
    // of ids, which is disposed of here. Zeros in either are skipped.
    uintptr_t answer = ResolveContainerReference(id, &single);
    if (single) {
      if (answer != 0) OMMakeDependent(ObjectID(answer), object);
      continue;
    }
    Handle list = reinterpret_cast<Handle>(answer);
    if (list == nullptr) continue;
    Size count = GetHandleSize(list) / Size(sizeof(ObjectID));
    for (Size i = 0; i < count; ++i) {
      ObjectID p = reinterpret_cast<ObjectID*>(*list)[i];
      if (p != 0) OMMakeDependent(p, object);
    }
    DisposeHandle(list);
  }
  DisposeHandle(ids);
  return kOMDone;
}

/* One object at its frame. Answers false when the read must stop. */
bool ReadOneObject(ObjectID document, ObjectID stream, UInt32 offset, ObjectID object, UInt32 fileLength,
                   std::vector<ObjectID>& unread, UnflattenMessage base, ConstStr255Param name) {
  // `fail` reports a status and answers whether the read goes on, so a returned true can also mean
  // that the object was passed over. One passed over before it was unflattened stays in `unread`,
  // and ReadObjects disposes of it after its loop.
  auto fail = [&](OMStatus status) { return nbom::ReportDocumentError(document, status, name, true); };
  ContainerFrame frame{};
  OMStatus status = ContainerReadFrame(stream, offset, fileLength, &frame);
  if (status != kOMDone) return fail(status);
  ClassID classID = MapClass(Rec(document)->classes, frame.classId);
  /* A document inside a document is no object a file can hold. */
  if (classID == 0 || !OMValidClassID(classID) || OMIsSubclass(classID, kTDocumentClass)) {
    if (classID == 0) NoteLeftOut(document, frame.classId);
    return fail(kContainerUnknownClass);
  }
  if (frame.length < 4) return fail(kContainerPastLength);
  status = ResetStreamChecksum(stream);
  if (status == kOMDone) status = StreamSetReadLimit(stream, frame.length);
  if (status != kOMDone) return fail(status);
  bool goOn = true;
  status = ReadDependencies(stream, object, frame.length, unread);
  if (status != kOMDone) goOn = fail(status);
  if (goOn) {
    UnflattenMessage m = base;
    status = OMUnFlatten(classID, object, &m);
    if (status == kOMDone) std::erase(unread, object);
    else goOn = fail(status);
  }
  UInt32 sum = 0;
  if (goOn) {
    // Bytes the object left unread are skipped up to the limit before the sums are compared, as
    // the stored sum is for the whole frame. An unflattened object has left `unread` by then, so
    // it is kept if the user goes on despite a wrong sum.
    status = StreamSkipToReadLimit(stream);
    if (status == kOMDone) status = GetStreamChecksum(stream, &sum);
    if (status == kOMDone && sum != frame.checksum) status = kContainerObjectDamaged;
    if (status != kOMDone) goOn = fail(status);
  }
  StreamSetReadLimit(stream, kNoReadLimit);
  return goOn;
}

// Works in three passes: reserve ids for the objects stored in this file, read the objects, then
// dispose of those that stayed empty. Reserving first lets an object refer to one that comes later
// in the file.
OMStatus ReadObjects(ObjectID document) {
  DocumentRecord* r = Rec(document);
  ObjectID stream = r->dataStream;
  const UInt32 n = ContainerTableCount(r->objectIndex);
  std::vector<UInt32> indices(n), offsets(n);
  for (UInt32 i = 1; i <= n; ++i) {
    ContainerIndexEntry e = ContainerGetIndexEntry(r->objectIndex, i);
    // Entries of linked files get index 0, the mark by which the next two loops skip them. The
    // offsets are copied now because the same field of the entry is about to take the live id.
    indices[i - 1] = e.linkedFile == 0 ? e.index : 0;
    offsets[i - 1] = e.offsetOrForeign;
  }
  Handle ids = n == 0 ? nullptr : OMReserveBlockOfObjectIDs(n, document, indices.data());
  if (n > 0 && ids == nullptr) return kOMNoMemory;
  std::vector<ObjectID> unread;
  r = Rec(document);
  for (UInt32 i = 1; i <= n; ++i) {
    if (indices[i - 1] == 0) continue;
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[i - 1];
    // From here on the entry's offsetOrForeign is the object's id and no longer its place in the
    // file: an entry with offset 300 whose reserved id is 40 now reads 40.
    nble::PutU32(ContainerTableEntry(r->objectIndex, i, kContainerIndexEntrySize) + 12, id);
    if (id != 0) unread.push_back(id);
  }
  if (ids != nullptr) DisposeHandle(ids);
  UInt32 storedRoot = r->storedRoot;
  ObjectID root = UnflattenObjectId(stream, &storedRoot);
  r = Rec(document);
  r->root = root;
  SInt32 length = 0;
  ReturnStreamLength(stream, &length);
  UnflattenMessage base{};
  base.stream = stream;
  base.fontTable = r->fontTable;
  base.merge = r->substitution;
  base.spare = r->linkedFileChanged != 0 || ExtTypesFromDifferentPlatforms(SInt32(r->floatFormat), kExtFormatDouble)
                   ? 1
                   : 0;
  base.stringStore = r->stringStore;
  base.mode = 0;
  Str255 name;
  nbom::DataStreamName(document, name);
  Str255 title;
  GetIndString(title, kDocumentTexts, r->formatVersion == kDocumentFormatVersion ? kReadingItem : kReadingOlderItem);
  ParamTextInPlace(title, name, nullptr, nullptr, nullptr);
  void* progress = nbhooks::ShowProgress(title, SInt32(n));
  SSPrep(base.stringStore);
  for (UInt32 i = 1; i <= n; ++i) {
    nbhooks::ProgressValue(progress, SInt32(i));
    if (indices[i - 1] == 0) continue;
    r = Rec(document);
    ObjectID object = ContainerGetIndexEntry(r->objectIndex, i).offsetOrForeign;
    if (object == 0) continue;
    if (!ReadOneObject(document, stream, offsets[i - 1], object, UInt32(length), unread, base, name)) {
      Abort(document);
      break;
    }
  }
  nbhooks::RemoveProgress(progress);
  SSUnprep(Rec(document)->stringStore);
  SetStreamCacheSize(stream, 0);
  /* An object whose block could not be read is not left reserved: stored
     ids of it then find no object rather than a hollow one. */
  for (UInt32 i = 1; i <= n && !unread.empty(); ++i) {
    r = Rec(document);
    ContainerIndexEntry e = ContainerGetIndexEntry(r->objectIndex, i);
    if (e.linkedFile != 0 || std::find(unread.begin(), unread.end(), e.offsetOrForeign) == unread.end()) continue;
    std::erase(unread, e.offsetOrForeign);
    ObjectID hollow = e.offsetOrForeign;
    nble::PutU32(ContainerTableEntry(r->objectIndex, i, kContainerIndexEntrySize) + 12, 0);
    OMDisposeObject(&hollow);
  }
  // The root is looked up again because the loop above may have disposed of the very object that
  // the first lookup named.
  r = Rec(document);
  storedRoot = r->storedRoot;
  root = UnflattenObjectId(stream, &storedRoot);
  Rec(document)->root = root;
  return kOMDone;
}

// Lets the objects turn their stored ids into live ones, which has to wait until the object loop
// is over, as an id may name an object read later. Only kContainerResolveFailed stops the loop.
// The phase answers kOMDone even then; the aborted flag carries the failure.
OMStatus Resolve(ObjectID document) {
  const UInt32 n = ContainerTableCount(Rec(document)->objectIndex);
  for (UInt32 i = 1; i <= n; ++i) {
    DocumentRecord* r = Rec(document);
    ContainerIndexEntry e = ContainerGetIndexEntry(r->objectIndex, i);
    if (e.linkedFile != 0 || !OMObjectIsReallyHere(e.offsetOrForeign)) continue;
    ResolveIdsMessage m{};
    m.header.target = e.offsetOrForeign;
    m.header.code = kOMResolveStoredIds;
    m.substitution = r->substitution;
    if (OMSendMessage(&m.header) == kContainerResolveFailed) {
      Str255 name;
      nbom::DataStreamName(document, name);
      nbom::ReportDocumentError(document, kContainerResolveFailed, name, true);
      Abort(document);
      break;
    }
  }
  return kOMDone;
}

// The answer is dropped here: a read phase that fails leaves its mark in the document's record,
// where the later phases look for it.
void SendPhase(ObjectID document, SInt32 code) {
  OMMessage m{};
  m.target = document;
  m.code = code;
  OMSendMessage(&m);
}

void SendLinkPhase(ObjectID document, ObjectID target, UInt8 templateFlag) {
  DocumentLinkMessage m{};
  m.header.target = document;
  m.header.code = kDocOpenLinkedFiles;
  m.target = target;
  m.templateFlag = templateFlag;
  OMSendMessage(&m.header);
}

// Frees what the read held and settles the documents it opened, whether or not it was aborted.
// Substitutes are found through the object index, so they go before it; the string store goes
// last, after the linked documents have been resolved and started.
OMStatus Finish(ObjectID document) {
  DocumentRecord* r = Rec(document);
  if (r == nullptr) return kOMDone;
  if (r->substitution != 0) {
    UInt32 n = ContainerTableCount(r->objectIndex);
    for (UInt32 i = 1; i <= n; ++i) {
      ContainerIndexEntry e = ContainerGetIndexEntry(Rec(document)->objectIndex, i);
      ObjectID substitute = e.offsetOrForeign;
      if (e.linkedFile != 0 && substitute != 0) OMDisposeObject(&substitute);
    }
  }
  r = Rec(document);
  for (Handle* table : {&r->objectIndex, &r->foreignObjects, &r->usagePairs, &r->classes}) {
    if (*table != nullptr) DisposeHandle(*table);
    *table = nullptr;
  }
  Handle font = r->fontTable;
  r->fontTable = nullptr;
  FontTableDispose(&font);
  r = Rec(document);
  Handle linked = r->linkedFiles;
  r->linkedFiles = nullptr;
  bool aborted = r->aborted != 0;
  UInt32 count = ContainerTableCount(linked);
  std::vector<std::pair<ObjectID, SInt32>> docs;
  for (UInt32 i = 1; i <= count; ++i) {
    const UInt8* e = ContainerTableEntry(linked, i, kContainerLinkedFileEntrySize);
    docs.emplace_back(nble::GetU32(e), SInt32(nble::GetU32(e + 4)));
  }
  if (linked != nullptr) DisposeHandle(linked);
  // The documents opened by this read are all finished before the next loop starts the first of
  // them, so a starting document meets no half-read neighbour. After an aborted read, one opened
  // here is finished without being resolved and then disposed of, while one that was already open
  // is left alone.
  for (auto& [d, state] : docs) {
    if (d == 0 || state != kLinkOpenedHere || !OMValidObjectID(d)) continue;
    if (!aborted) SendPhase(d, kDocResolve);
    SendPhase(d, kDocFinishRead);
  }
  for (auto& [d, state] : docs) {
    if (d == 0 || !OMValidObjectID(d)) continue;
    if (aborted && state != kLinkAlreadyOpen) OMDisposeObject(&d);
    else if (!aborted && state == kLinkOpenedHere) SendPhase(d, kOMApplicationStart);
  }
  r = Rec(document);
  StringStore store = r->stringStore;
  r->stringStore = nullptr;
  if (store != nullptr) {
    while (SSIsPrepped(store)) SSUnprep(store);
    SSDispose(&store);
  }
  return kOMDone;
}

/* A template read into `target` (a view): every object read moves to the
   target's document, then the target takes the root's contents over (24).
   False when the target refused. */
bool MergeInto(ObjectID document, ObjectID target, ObjectID root) {
  // The objects change documents first, so that they belong to the target's document when it takes
  // over the root, and do not go when the document they were read into is disposed of.
  const ObjectID into = OMGetObjectDocument(target);
  UInt32 n = 0;
  Handle list = nullptr;
  OMGetObjectsInDocument(document, &n, &list);
  for (UInt32 i = 0; i < n && list != nullptr; ++i) {
    (void)OMAppendObjectToDocument(into, reinterpret_cast<const ObjectID*>(*list)[i]);
  }
  if (list != nullptr) DisposeHandle(list);
  DocumentWordMessage m{};
  m.header.target = target;
  m.header.code = kOMTakeOver;
  m.value = root;
  return OMSendMessage(&m.header) == kOMDone;
}

/* The document that the last finish open merged away and disposed, so the
   reader that sent it knows it is gone. */
ObjectID gMergedAway = 0;

}  // namespace

namespace nbom {

void DataStreamName(ObjectID document, StringPtr name) {
  name[0] = 0;
  DocumentRecord* r = Rec(document);
  if (r != nullptr) NameOf(r->dataStream, name);
}

static bool ReportWithRoom(ObjectID document, OMStatus status, ConstStr255Param name, bool reading);

bool ReportDocumentError(ObjectID document, OMStatus status, ConstStr255Param name, bool reading) {
  if (status == kDocSaveCancelled) return false;
  /* The failure may be that memory ran out: the texts and alerts use the
     room held back for them. */
  BeginAlertRoom();
  const bool goOn = ReportWithRoom(document, status, name, reading);
  EndAlertRoom();
  return goOn;
}

static bool ReportWithRoom(ObjectID document, OMStatus status, ConstStr255Param name, bool reading) {
  SInt16 item = kAnyOtherItem;
  for (const ErrorText& e : kErrorTexts) {
    if (e.status == status) item = reading ? e.reading : e.writing;
  }
  Str255 number;
  SetText(number, std::to_string(status));
  if (status == kContainerUnknownVersion) {
    DocumentRecord* r = Rec(document);
    SetText(number, VersionText(r == nullptr ? 0 : r->formatVersion));
  }
  SInt16 answer = 0;
  // Only a status with no text of its own can be passed over, and lack of memory cannot. The
  // question is put once per document: of two such failures the first asks and, if the user goes
  // on, the second answers true without an alert. A refusal falls through to the stop alert and
  // answers false.
  if (reading && item == kAnyOtherItem && status != kDocNoReadingClass && status != kOutOfFileSpace &&
      status != kOMNoMemory) {
    DocumentRecord* r = Rec(document);
    if (r != nullptr && r->asked != 0) return true;
    if (r != nullptr) r->asked = 1;
    SInt16 ask = status == kContainerUnknownClass ? kAskUnknownClassItem
                 : status == kDocBadBlockVersion || status == kOMWrongRecordVersion ? kAskBlockVersionItem
                                                  : kAskGoOnItem;
    ShowText(kGoOnAlert, ask, name, number, true, &answer);
    if (answer == kGoOnItem) return true;
  }
  ShowText(kStopAlert, item, name, number, false, &answer);
  return false;
}

/* A phase that failed as a whole ends the read. */
OMStatus EndRead(ObjectID document, OMStatus status, bool dropTables) {
  // The user's answer is not used below: a phase that failed as a whole leaves nothing to go on
  // with, so the flag is set either way.
  if (status == kOMDone) return status;
  Str255 name;
  DataStreamName(document, name);
  ReportDocumentError(document, status, name, true);
  if (dropTables) DisposeWorkTables(document);
  Abort(document);
  return status;
}

OMStatus ReadDocumentTables(ObjectID document) {
  DocumentRecord* r = Rec(document);
  if (r == nullptr) return kOMNotHandled;
  r->aborted = 0;
  return EndRead(document, ReadTables(document), true);
}

OMStatus ReadDocumentObjects(ObjectID document) {
  if (Aborted(document)) return kOMDone;
  // The tables stay after a failure here: Finish needs the linked files' table to dispose of the
  // documents this read opened, and it frees the others itself.
  return EndRead(document, ReadObjects(document), false);
}

OMStatus ResolveDocumentObjects(ObjectID document) {
  if (Aborted(document)) return kOMDone;
  return Resolve(document);
}

OMStatus FinishDocumentRead(ObjectID document) { return Finish(document); }

// Does nothing for an aborted read, whose document ReadDocument disposes of. If a merge target
// accepts, this document is disposed of here and gMergedAway tells ReadDocument so.
OMStatus FinishDocumentOpen(ObjectID document) {
  if (Aborted(document)) return kOMDone;
  DocumentRecord* r = Rec(document);
  ObjectID root = r->root;
  const ObjectID target = r->mergeTarget;
  if (target != 0 && OMObjectIsReallyHere(target) && MergeInto(document, target, root)) {
    if (root != 0 && OMValidObjectID(root)) OMDisposeObject(&root);
    gMergedAway = document;
    ObjectID self = document;
    OMDisposeObject(&self);
    nbhooks::SelectObjectWindow(target);
    return kOMDone;
  }
  /* A target that refused leaves the template showing as a view of its
     own rather than in a window nobody opens. */
  if (root != 0 && OMObjectIsReallyHere(root)) OMSendSimpleMsg(root, kOMApplicationStart);
  return kOMDone;
}

// Runs the phases in order with no test between them, as those that need a good read look at the
// flag themselves. On return `data` holds the record's handle, or nil when the document was merged
// away, which is a success, or aborted, which is not.
OMStatus ReadDocument(DocumentReadMessage* m) {
  const ObjectID self = m->base.header.target;
  Handle data = NewHandleClear(sizeof(DocumentRecord));
  if (data == nullptr) return kOMNoMemory;
  DocumentRecord* r = reinterpret_cast<DocumentRecord*>(*data);
  r->askAboutUse = 1;
  r->formatVersion = kDocumentFormatVersion;
  r->floatFormat = kExtFormatDouble;
  // The record is attached before the first message goes out, since the phases find it through the
  // document.
  OMSetObjectData(self, data);
  SetDocumentsDataStream(self, m->base.stream);
  SendPhase(self, kDocReadTables);
  SendLinkPhase(self, m->target, m->base.merge);
  SendPhase(self, kDocRebindForeign);
  SetCursor(&WatchCursor);
  SendPhase(self, kDocReadObjects);
  SendPhase(self, kDocResolve);
  SendPhase(self, kDocFinishRead);
  if (m->base.merge != 0) {
    /* A template keeps no file: saving it must ask for a new one. */
    SetDocumentsDataStream(self, 0);
    ObjectID root = Rec(self)->root;
    if (root != 0) {
      Str255 unique;
      MakeUniqueNameForObject(root, unique);
    }
  }
  gMergedAway = 0;
  SendPhase(self, kOMApplicationStart);
  // This test must come before the one for an aborted read: a document merged away has been
  // disposed of, and Aborted takes a missing record for a failed read.
  if (gMergedAway == self) {
    /* Merged into another document and disposed: nothing is left here
       for the opener, whose reserved id is already free. */
    gMergedAway = 0;
    m->base.data = nullptr;
    return kOMDone;
  }
  if (Aborted(self)) {
    /* The document goes with everything read into it; the reserved id
       that OMUnFlatten keeps is the opener's to free. */
    OMSendSimpleMsg(self, kOMDispose);
    m->base.data = nullptr;
    return kDocReadAborted;
  }
  r = Rec(self);
  ObjectID root = r->root, stream = r->dataStream;
  // Gives the root the name of its file, which may have been renamed since it was saved. A
  // template has no stream by now, so it keeps the name it was given above.
  if (root != 0 && stream != 0 && OMObjectIsReallyHere(root)) {
    Str255 fileName, rootName;
    NameOf(stream, fileName);
    NameOf(root, rootName);
    // The comparison ignores case but not accents, so a root named Report in a file named report
    // keeps its name.
    if (!EqualString(fileName, rootName, kFalse, kTrue)) OMSetNameString(root, fileName);
  }
  m->base.data = OMGetObjectData(self);
  return kOMDone;
}

}  // namespace nbom
