/*
** Writing a document: every object behind its frame, then the tables, the
** string store, the slot tables and the two headers.
**
** The tables exist only while the write runs; whatever happens, the
** document holds none of them afterwards. A failed write leaves the stream
** as far as it got: keeping the previous file is the save command's work.
*/
#include "objects/document_files.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/message_texts.h"
#include "objects/object_references.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "foundation/layer_hooks.h"
#include "shell_service_hooks.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr UInt32 kIndexSpare = 32;
constexpr UInt32 kClassGrowth = 16;
constexpr UInt32 kLinkedGrowth = 8;
constexpr SInt16 kNeverSavedAlert = 601;
constexpr SInt16 kDocumentTexts = 701;
constexpr SInt16 kNeverSavedDataSetItem = 28;
constexpr SInt16 kNeverSavedOtherItem = 29;
constexpr SInt16 kSavingItem = 27;
constexpr short kSystemScriptSelector = 18;
constexpr UInt32 kFlagsRomanScript = 2;
constexpr UInt32 kFlagsOtherScript = 3;

using nbom::DocumentRecordOf;

/* Adds the class to the class table unless an entry has it. */
OMStatus NoteClass(ObjectID document, ClassID classID) {
  DocumentRecord* r = DocumentRecordOf(document);
  UInt32 n = ContainerTableCount(r->classes);
  for (UInt32 i = 1; i <= n; ++i) {
    if (nble::GetU32(ContainerTableEntry(r->classes, i, kContainerClassEntrySize)) == classID) return kOMDone;
  }
  Handle table = r->classes;
  UInt32 at = nbom::AppendTableEntry(&table, kContainerClassEntrySize, kClassGrowth);
  r = DocumentRecordOf(document);
  r->classes = table;
  if (at == 0) return kOMNoMemory;
  UInt8* e = ContainerTableEntry(table, at, kContainerClassEntrySize);
  nble::PutU32(e, classID);
  nble::PutU32(e + 8, OMGetClassCode(classID));
  return kOMDone;
}

/* The document a reference into another one would link to: a document
   stands for itself. */
ObjectID HoldingDocument(ObjectID object) {
  return OMIsMemberOf(object, kTDocumentClass) ? object : OMGetObjectDocument(object);
}

/* The object's predecessors, without those of another document that was
   never saved. Such a link could only be stored as a linked file without
   a name, which no reader can find again: it would ask for a file that
   never existed, and a refusal would abort the whole read. Whoever made
   the link makes it again when its own document is read (a view puts the
   columns of its analyses back into their data set); what the object's
   own block refers to is still recorded, with its warning. */
OMStatus WriteDependencyList(ObjectID object, ObjectID stream) {
  UInt32 n = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(object, &n, &preds);
  const ObjectID own = OMGetObjectDocument(object);
  std::vector<ObjectID> kept;
  kept.reserve(n);
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID p = reinterpret_cast<const ObjectID*>(*preds)[i];
    const ObjectID holder = HoldingDocument(p);
    ObjectID holderStream = 0;
    /* The program-wide documents have no file either; their references
       are already stored as none. */
    const bool programWide = holder == OMGetDefaultDocument() || holder == GetPreferencesDocument();
    if (holder != 0 && holder != own && !programWide && OMIsMemberOf(holder, kTDocumentClass) &&
        GetDocumentsDataStream(holder, &holderStream) == kOMDone && holderStream == 0) {
      continue;
    }
    kept.push_back(p);
  }
  if (preds != nullptr) DisposeHandle(preds);
  OMStatus status = WriteU32ToStream(stream, UInt32(kept.size()));
  /* The object is the writer: its references are stored relative to it. */
  if (status == kOMDone && !kept.empty()) status = FlattenIdArray(object, UInt32(kept.size()), kept.data(), stream);
  return status;
}

/* One object: frame at p, dependency list and the object's own block. */
OMStatus WriteObject(ObjectID document, ObjectID stream, ObjectID object, UInt32 number) {
  SInt32 p = 0;
  OMStatus status = ReturnStreamPosition(stream, &p);
  if (status != kOMDone) return status;
  DocumentRecord* r = DocumentRecordOf(document);
  UInt8* e = ContainerTableEntry(r->objectIndex, number, kContainerIndexEntrySize);
  nble::PutU32(e, object);
  nble::PutU32(e + 4, 0);
  nble::PutU32(e + 8, OMGetObjectIndex(object));
  nble::PutU32(e + 12, UInt32(p));
  status = PositionStream(stream, p + SInt32(kContainerFrameSize));
  if (status == kOMDone) status = ResetStreamChecksum(stream);
  if (status != kOMDone) return status;
  /* Dependency lists say nothing about use: no analysis is asked. */
  DocumentRecordOf(document)->askAboutUse = 0;
  status = WriteDependencyList(object, stream);
  DocumentRecordOf(document)->askAboutUse = 1;
  if (status != kOMDone) return status;
  r = DocumentRecordOf(document);
  FlattenMessage m{};
  m.header.target = object;
  m.header.code = kOMFlatten;
  m.stream = stream;
  m.fontTable = r->fontTable;
  m.stringStore = r->stringStore;
  m.mode = 0;
  status = OMSendMessage(&m.header);
  if (status != kOMDone) return status;
  if (DocumentRecordOf(document)->aborted != 0) return kDocSaveCancelled;
  SInt32 end = 0;
  ContainerFrame frame{};
  frame.classId = OMGetObjectClass(object);
  status = ReturnStreamPosition(stream, &end);
  if (status == kOMDone) status = GetStreamChecksum(stream, &frame.checksum);
  if (status != kOMDone) return status;
  frame.length = UInt32(end - (p + SInt32(kContainerFrameSize)));
  status = NoteClass(document, frame.classId);
  if (status == kOMDone) status = ContainerWriteFrame(stream, UInt32(p), &frame);
  if (status == kOMDone) status = PositionStream(stream, end);
  return status;
}

/* The objects written: the document's, without its data stream and the
   stream being written (nor the file object behind that stream). */
OMStatus ListObjects(ObjectID document, ObjectID stream, Handle* list, UInt32* count) {
  OMGetObjectsInDocument(document, count, list);
  if (*list == nullptr) return *count == 0 ? kOMDone : kOMNoMemory;
  ObjectID data = 0;
  GetDocumentsDataStream(document, &data);
  StreamFileMessage f{};
  f.header.target = stream;
  f.header.code = kStreamGetFile;
  ObjectID file = OMSendMessage(&f.header) == kOMDone ? f.file : 0;
  ObjectID* ids = reinterpret_cast<ObjectID*>(**list);
  UInt32 kept = 0;
  for (UInt32 i = 0; i < *count; ++i) {
    if (ids[i] == data || ids[i] == stream || ids[i] == file || ids[i] == document) continue;
    ids[kept++] = ids[i];
  }
  *count = kept;
  return kOMDone;
}

/* A linked-file entry filled from its document's file; a document that was
   never saved keeps only its id, after the user was warned once. */
void FillLinkedFile(ObjectID document, UInt32 number, const FSSpec* origin) {
  DocumentRecord* r = DocumentRecordOf(document);
  UInt8* e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
  ObjectID linked = nble::GetU32(e);
  ObjectID stream = 0;
  GetDocumentsDataStream(linked, &stream);
  FSSpec spec{};
  if (!nbom::StreamFileInfo(stream, &spec, nullptr, nullptr)) {
    Str255 text;
    GetIndString(text, kDocumentTexts,
                 DocumentHoldsClass(linked, kTDataSetClass) ? kNeverSavedDataSetItem : kNeverSavedOtherItem);
    Str255 empty = {0};
    ParamText(text, empty, empty, empty);
    nbhooks::CautionAlert(kNeverSavedAlert);
    return;
  }
  Str255 volume, relative, full;
  GetVolumeName(spec.vRefNum, volume);
  if (volume[0] < 255) volume[++volume[0]] = ':';
  relative[0] = full[0] = 0;
  GetFullAndRelativePaths(origin, &spec, relative, full);
  UInt32 date = GetFileModDate(&spec);
  r = DocumentRecordOf(document);
  StringStore store = r->stringStore;
  UInt32 words[10] = {0,
                      SSNewPString(store, spec.name),
                      SSNewPString(store, volume),
                      UInt32(spec.parID),
                      SSNewPString(store, relative),
                      SSNewPString(store, full),
                      date,
                      0,
                      0,
                      0};
  r = DocumentRecordOf(document);
  e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
  for (UInt32 i = 0; i < 10; ++i) nble::PutU32(e + 4 * i, words[i]);
}

OMStatus WriteTablesAndHeader(ObjectID document, ObjectID stream) {
  UInt32 slots[kContainerSlotCount] = {};
  auto slot = [&slots](UInt32 at) -> UInt32* { return &slots[(at - kContainerTableHeaderSize) / 4]; };
  DocumentRecord* r = DocumentRecordOf(document);
  OMStatus status = ContainerWriteTable(stream, r->objectIndex, kContainerIndexEntrySize, slot(kSlotObjectIndex));
  r = DocumentRecordOf(document);
  if (status == kOMDone) {
    status = ContainerWriteTable(stream, r->foreignObjects, kContainerForeignEntrySize, slot(kSlotForeignObjects));
  }
  r = DocumentRecordOf(document);
  if (status == kOMDone) status = ContainerWriteTable(stream, r->usagePairs, kContainerUsagePairSize, slot(kSlotUsagePairs));
  SInt32 at = 0;
  if (status == kOMDone) status = ReturnStreamPosition(stream, &at);
  *slot(kSlotFontTable) = UInt32(at);
  r = DocumentRecordOf(document);
  if (status == kOMDone) status = WriteFontTable(r->fontTable, stream);
  for (UInt32 copy = 0; copy < 2 && status == kOMDone; ++copy) {
    r = DocumentRecordOf(document);
    status = ContainerWriteTable(stream, r->linkedFiles, kContainerLinkedFileEntrySize,
                                 slot(copy == 0 ? kSlotLinkedFiles1 : kSlotLinkedFiles2));
    r = DocumentRecordOf(document);
    if (status == kOMDone) {
      status = ContainerWriteTable(stream, r->classes, kContainerClassEntrySize,
                                   slot(copy == 0 ? kSlotClasses1 : kSlotClasses2));
    }
  }
  if (status != kOMDone) return status;
  ContainerHeader h{};
  h.version = kContainerVersionCurrent;
  h.floatFormat = kExtFormatDouble;
  h.flags = GetScriptManagerVariable(kSystemScriptSelector) == 1 ? kFlagsRomanScript : kFlagsOtherScript;
  r = DocumentRecordOf(document);
  ObjectID root = r->root;
  status = FlattenObjectId(stream, document, root, &h.rootId);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &at);
  h.storeOffset = UInt32(at);
  if (status == kOMDone) status = SSWrite(DocumentRecordOf(document)->stringStore, stream, 0);
  if (status == kOMDone) status = ContainerWriteSlots(stream, slots, &h.slotTable[0]);
  if (status == kOMDone) status = ContainerWriteSlots(stream, slots, &h.slotTable[1]);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &at);
  if (status != kOMDone) return status;
  h.fileLength = UInt32(at);
  UInt8 header[kContainerHeaderSize];
  ContainerBuildHeader(&h, header);
  status = PositionStream(stream, 0);
  if (status == kOMDone) status = DataStreamWrite(stream, header, sizeof header);
  if (status == kOMDone) status = DataStreamWrite(stream, header, sizeof header);
  if (status == kOMDone) status = SetFileEOF(stream, SInt32(h.fileLength));
  return status;
}

OMStatus Write(ObjectID document, ObjectID stream) {
  DocumentRecord* r = DocumentRecordOf(document);
  ObjectID root = r->root;
  if (root == 0 || OMGetObjectDocument(root) != document) return kDocStatusRootElsewhere;
  OMStatus status = StreamSetPermission(stream, kStreamWriteOnly);
  if (status != kOMDone) return status;
  Handle list = nullptr;
  UInt32 count = 0;
  status = ListObjects(document, stream, &list, &count);
  if (status != kOMDone) return status;
  r = DocumentRecordOf(document);
  Handle font = FontTableNew(r->stringStore);
  r = DocumentRecordOf(document);
  r->fontTable = font;
  Handle index = ContainerNewTable(count + kIndexSpare, kContainerIndexEntrySize);
  r = DocumentRecordOf(document);
  r->objectIndex = index;
  if (font == nullptr || index == nullptr) {
    if (list != nullptr) DisposeHandle(list);
    return kOMNoMemory;
  }
  nble::PutU32(*index + 4, count);
  status = PositionStream(stream, SInt32(kContainerObjectsStart));
  Str255 title, name;
  GetIndString(title, kDocumentTexts, kSavingItem);
  nbom::FileNameKnown(stream, name);
  ParamTextInPlace(title, name, nullptr, nullptr, nullptr);
  SetCursor(&WatchCursor);
  void* progress = nbhooks::ShowProgress(title, SInt32(count));
  for (UInt32 i = 0; i < count && status == kOMDone; ++i) {
    nbhooks::ProgressValue(progress, SInt32(i + 1));
    status = WriteObject(document, stream, reinterpret_cast<ObjectID*>(*list)[i], i + 1);
  }
  nbhooks::RemoveProgress(progress);
  if (list != nullptr) DisposeHandle(list);
  if (status != kOMDone) return status;
  r = DocumentRecordOf(document);
  Handle foreign = r->foreignObjects, usage = r->usagePairs;
  index = r->objectIndex;
  status = nbom::CompactObjectIndex(&index, &foreign, &usage, r->stringStore);
  r = DocumentRecordOf(document);
  r->objectIndex = index;
  r->foreignObjects = foreign;
  r->usagePairs = usage;
  if (status != kOMDone) return status;
  FSSpec origin{};
  nbom::StreamFileInfo(stream, &origin, nullptr, nullptr);
  UInt32 linked = ContainerTableCount(DocumentRecordOf(document)->linkedFiles);
  for (UInt32 i = 1; i <= linked; ++i) FillLinkedFile(document, i, &origin);
  UInt32 foreignCount = ContainerTableCount(DocumentRecordOf(document)->foreignObjects);
  for (UInt32 i = 1; i <= foreignCount && status == kOMDone; ++i) {
    r = DocumentRecordOf(document);
    status = NoteClass(document, nble::GetU32(ContainerTableEntry(r->foreignObjects, i, kContainerForeignEntrySize)));
  }
  if (status == kOMDone) status = WriteTablesAndHeader(document, stream);
  if (status == kOMDone) status = FlushStream(stream);
  if (status == kOMDone) status = SetStreamCacheSize(stream, 0);
  return status;
}

std::map<ObjectID, std::array<UInt8, 256>>& KnownNames() {
  static std::map<ObjectID, std::array<UInt8, 256>> names;
  return names;
}

}  // namespace

namespace nbom {

void SetFileKnownAs(ObjectID stream, ConstStr255Param name) {
  if (name == nullptr) {
    KnownNames().erase(stream);
    return;
  }
  std::array<UInt8, 256>& kept = KnownNames()[stream];
  std::memcpy(kept.data(), name, size_t(name[0]) + 1);
}

void FileNameKnown(ObjectID stream, StringPtr name) {
  const auto known = KnownNames().find(stream);
  if (known == KnownNames().end()) {
    NameOf(stream, name);
    return;
  }
  std::memcpy(name, known->second.data(), size_t(known->second[0]) + 1);
}

DocumentRecord* DocumentRecordOf(ObjectID document) {
  Handle h = OMGetObjectData(document);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DocumentRecord))) return nullptr;
  return reinterpret_cast<DocumentRecord*>(*h);
}

void DisposeWorkTables(ObjectID document) {
  DocumentRecord* r = DocumentRecordOf(document);
  if (r == nullptr) return;
  for (Handle* table : {&r->linkedFiles, &r->objectIndex, &r->foreignObjects, &r->usagePairs, &r->classes}) {
    if (*table != nullptr) DisposeHandle(*table);
    *table = nullptr;
  }
  Handle font = r->fontTable;
  StringStore store = r->stringStore;
  r->fontTable = nullptr;
  r->stringStore = nullptr;
  FontTableDispose(&font);
  if (store != nullptr) {
    while (SSIsPrepped(store)) SSUnprep(store);
    SSDispose(&store);
  }
}

void NameOf(ObjectID object, StringPtr name) {
  name[0] = 0;
  if (object != 0 && OMValidObjectID(object)) OMGetNameString(object, name);
}

OMStatus WriteDocument(ObjectID document, ObjectID stream) {
  if (DocumentRecordOf(document) == nullptr) return kOMNotHandled;
  DisposeWorkTables(document);
  StringStore store = SSCreate();
  DocumentRecord* r = DocumentRecordOf(document);
  r->stringStore = store;
  r->aborted = 0;
  r->formatVersion = kDocumentFormatVersion;
  OMStatus status = store == nullptr ? kOMNoMemory : Write(document, stream);
  if (status != kOMDone && status != kDocSaveCancelled) {
    /* A save writes into a fresh file that takes the name of the
       document's file, or of the file the user chose, only when complete:
       the user knows that name. */
    ObjectID known = 0;
    if (GetDocumentsDataStream(document, &known) != kOMDone || known == 0) known = stream;
    Str255 name;
    FileNameKnown(known, name);
    ReportDocumentError(document, status, name, false);
  }
  DisposeWorkTables(document);
  return status;
}

}  // namespace nbom
