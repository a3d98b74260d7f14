/*
** The root class's answers to open (400), save (403) and save as (404).
**
** A save writes into a fresh file beside the old one while the old file
** keeps its name; only a complete, flushed write takes the old one's place,
** in one rename. Any failed step deletes the fresh file and the document
** keeps the old one as its data stream, so a failed (or interrupted) save
** loses nothing and the document still counts as changed (nothing marks it
** saved). A save never writes into the file it replaces.
*/
#include "objects/document_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "message_texts.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/paths.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/stdfile.h"

namespace {

constexpr SInt32 kReadCache = 1024;
constexpr SInt32 kWriteCache = 1024;
constexpr SInt16 kDocumentTexts = 701;
constexpr SInt16 kNothingToOpenItem = 22;
constexpr SInt16 kOpenElsewhereItem = 18;
constexpr SInt16 kNamePatterns = 613;
constexpr SInt16 kSavePromptItem = 2;
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kWindowsTypesList = 1100;
constexpr SInt16 kAlreadyOpenItem = 3;
constexpr SInt32 kSaveTypeList = 433;
constexpr SInt32 kTranslateSave = 405;
constexpr SInt32 kSaved = 439;
constexpr UInt32 kTypeRecordSize = 144;
constexpr UInt32 kTypeRecordCount = 62;
constexpr UInt32 kTypeRecordTypes = 64;
constexpr UInt32 kTypeRecordNative = 56;
constexpr UInt32 kTypeRecordTranslator = 52;
constexpr UInt32 kTypeEntrySize = 10;
constexpr UInt32 kMaxTypes = 10;
constexpr OMStatus kLockedFile = -49;
constexpr SInt16 kTempNames = 201;
constexpr SInt16 kSetAsideNameItem = 3;
constexpr UInt8 kSetAsideNameLimit = 31;
constexpr SInt16 kSetAsideCopyItem = 32;
constexpr SInt16 kQuestionAlert = 614;
constexpr SInt16 kOpenCopyItem = 1;

constexpr OSType kForeignTypes[] = {'WMF ', 'EMF ', 'TEXT', 'PICT', 'XLS4', 'XLS5'};
constexpr OSType kNoWriteBackTypes[] = {'TEXT', 'PICT', 'XLS3', 'XLS4', 'XLS5'};

/* 433: a class's save types. */
struct SaveTypesMessage {
  OMMessage header;
  UInt32 count;
  Handle records;
};

/* 405: written through a translator class. */
struct TranslateMessage {
  OMMessage header;
  OSType creator;
  OSType fileType;
  ObjectID stream;
};

template <size_t N>
bool In(const OSType (&types)[N], OSType t) {
  for (OSType x : types) {
    if (x == t) return true;
  }
  return false;
}

void Hint(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  nbhooks::AlertHint(text[0], text + 1);
}

/* The save-type records of the object's class and its subclasses. */
std::vector<UInt8> SaveTypes(ObjectID object) {
  std::vector<UInt8> records;
  UInt32 n = 0;
  Handle classes = nullptr;
  OMCreateClassList(OMReturnObjectsRegistry(object), &n, &classes);
  ClassID own = OMGetObjectClass(object);
  for (UInt32 i = 0; i < n; ++i) {
    ClassID c = reinterpret_cast<ClassID*>(*classes)[i];
    if (c != own && !OMIsSubclass(c, own)) continue;
    SaveTypesMessage m{};
    m.header.code = kSaveTypeList;
    if (OMSendMessageToClass(&m.header, c) != kOMDone || m.records == nullptr) continue;
    Size size = GetHandleSize(m.records);
    UInt32 count = std::min<UInt32>(m.count, UInt32(size / kTypeRecordSize));
    records.insert(records.end(), *m.records, *m.records + size_t(count) * kTypeRecordSize);
    DisposeHandle(m.records);
  }
  if (classes != nullptr) DisposeHandle(classes);
  return records;
}

/* The first record whose types include `type`; nil when none. */
const UInt8* RecordFor(const std::vector<UInt8>& records, OSType type) {
  for (size_t at = 0; at + kTypeRecordSize <= records.size(); at += kTypeRecordSize) {
    const UInt8* r = records.data() + at;
    UInt16 count = std::min<UInt16>(nble::GetU16(r + kTypeRecordCount), kMaxTypes);
    for (UInt16 k = 0; k < count; ++k) {
      if (nble::GetU32(r + kTypeRecordTypes + k * kTypeEntrySize + 4) == type) return r;
    }
  }
  return nullptr;
}

/* The save dialog: a new stream on the chosen file, or 0. A file the user
   chose to replace stays until the new one is complete: the new stream then
   names a fresh file beside it and `replaced` the chosen file's stream. */
ObjectID SaveAsDialog(ObjectID object, ObjectID document, const std::vector<UInt8>& records, bool* cancelled,
                      ObjectID* replaced) {
  *cancelled = false;
  *replaced = 0;
  Str255 prompt, className, name;
  GetIndString(prompt, kNamePatterns, kSavePromptItem);
  OMGetNameOfClass(OMGetObjectClass(object), true, className);
  ParamTextInPlace(prompt, className, nullptr, nullptr, nullptr);
  nbom::NameOf(object, name);
  StandardFileReply reply{};
  StandardPutFile(prompt, name, &reply);
  if (reply.sfGood == 0) {
    *cancelled = true;
    return 0;
  }
  ObjectID open = FindOpenStreamForFile(&reply.sfFile, kTStreamClass);
  ObjectID data = 0;
  GetDocumentsDataStream(document, &data);
  if (open != 0 && open == data) return open;
  if (open != 0) {
    Str255 text, other;
    GetIndString(text, kDocumentTexts, kOpenElsewhereItem);
    nbom::NameOf(open, other);
    ParamTextInPlace(text, other, nullptr, nullptr, nullptr);
    Str255 empty = {0};
    ParamText(text, empty, empty, empty);
    nbhooks::StopAlert(kStopAlert);
    return 0;
  }
  OSType type = GetFOSType(reply.sfFile.name);
  OSType creator = 0;
  if (const UInt8* r = RecordFor(records, type)) creator = nble::GetU32(r + kTypeRecordTypes);
  ObjectID fresh = 0;
  OMStatus status = CreateDataFileStreamBeside(&reply.sfFile, creator, type, document, &fresh, replaced);
  if (status == kOMDone && *replaced == 0) status = OpenStream(fresh);
  if (status != kOMDone) {
    if (fresh != 0) {
      DeleteStream(fresh);
      OMDisposeObject(&fresh);
    }
    FileErrorAlert(reply.sfFile.name, SInt16(status), kFalse);
    return 0;
  }
  return fresh;
}

/* 304 itself: the previous stream is the caller's to keep or drop. */
void SendDataStream(ObjectID document, ObjectID stream) {
  DocumentWordMessage m{};
  m.header.target = document;
  m.header.code = kDocSetDataStream;
  m.value = stream;
  OMSendMessage(&m.header);
}

void DropStream(ObjectID* stream) {
  if (*stream == 0 || !OMValidObjectID(*stream)) return;
  CloseStream(*stream);
  DeleteStream(*stream);
  OMDisposeObject(stream);
}

OMStatus Save(ObjectID object, ObjectID given) {
  const ObjectID document = OMGetObjectDocument(object);
  Str255 oldName;
  nbom::NameOf(object, oldName);
  std::vector<UInt8> records = SaveTypes(object);
  ObjectID data = 0;
  GetDocumentsDataStream(document, &data);
  const bool saveAs = given == 0;
  ObjectID stream = given;
  bool usable = stream != 0;
  if (usable) {
    SInt32 length = 0;
    usable = ReturnStreamLength(stream, &length) == kOMDone && SetFileEOF(stream, length) == kOMDone;
  }
  /* `aside`: the document's own file, replaced once the new one is
     complete; `replacing`: another file the user chose to replace. */
  ObjectID aside = 0;
  ObjectID replacing = 0;
  bool createdHere = false;
  bool replaceOwn = usable;
  if (!usable) {
    bool cancelled = false;
    ObjectID fresh = SaveAsDialog(object, document, records, &cancelled, &replacing);
    if (fresh == 0) return cancelled ? kDocSaveCancelled : kOMNotHandled;
    if (fresh == data) {
      /* Saved as its own file: replaced as a save replaces it. */
      stream = data;
      replaceOwn = true;
    } else {
      createdHere = true;
      if (stream != 0) {
        /* The old file cannot be written: the document moves to the new one. */
        DropStream(&stream);
        SetDocumentsDataStream(document, 0);
        data = 0;
      }
      stream = fresh;
    }
  }
  if (replaceOwn) {
    /* Writing into the old file would risk the only copy: a file that
       cannot be made beside it refuses the save, and Save As remains. */
    ObjectID fresh = 0;
    OMStatus status = SetFileAside(stream, &fresh);
    if (status != kOMDone) {
      Str255 fileName;
      nbom::NameOf(stream, fileName);
      FileErrorAlert(fileName, SInt16(status), kFalse);
      return status;
    }
    aside = stream;
    stream = fresh;
  }
  OSType creator = 0, type = 0;
  nbom::StreamFileInfo(stream, nullptr, &creator, &type);
  const bool foreign = In(kForeignTypes, type);
  /* A kind of file no class offers is written in the program's own form. */
  const UInt8* record = RecordFor(records, type);
  const bool native = record != nullptr ? record[kTypeRecordNative] != 0 : !foreign;
  /* A document that moves to a new file keeps the old one's stream until
     the new file is complete, outside the document so it is not written. */
  ObjectID previous = 0;
  if (aside == 0 && !foreign && data != stream) {
    previous = data;
    if (previous != 0) OMSetObjectDocument(previous, OMGetDefaultDocument());
    SendDataStream(document, stream);
  }
  OMStatus status = StreamSetPermission(stream, kStreamReadWrite);
  if (status == kOMDone) status = PositionStream(stream, 0);
  DocumentWordMessage root{};
  root.header.target = document;
  root.header.code = kDocSetRoot;
  root.value = object;
  if (status == kOMDone) status = OMSendMessage(&root.header);
  if (status == kOMDone) {
    SetStreamCacheSize(stream, kWriteCache);
    /* A fresh file beside the old one will take the old one's name. */
    Str255 fileName;
    nbom::NameOf(aside != 0 ? aside : replacing != 0 ? replacing : stream, fileName);
    if (!foreign && !EqualString(fileName, oldName, kTrue, kTrue)) OMSetNameString(object, fileName);
  }
  if (status == kOMDone && native) {
    if (!saveAs) status = OMSendSimpleMsg(document, kDocCheckOlderFormat);
    if (status == kOMDone) {
      FlattenMessage m{};
      m.header.target = document;
      m.header.code = kOMFlatten;
      m.stream = stream;
      status = OMSendMessage(&m.header);
    }
  } else if (status == kOMDone) {
    TranslateMessage m{};
    m.header.target = object;
    m.header.code = kTranslateSave;
    m.creator = creator;
    m.fileType = type;
    m.stream = stream;
    status = OMOverride(&m.header, record != nullptr ? nble::GetU32(record + kTypeRecordTranslator) : 0);
  }
  SetStreamCacheSize(stream, 0);
  const ObjectID replaced = aside != 0 ? aside : replacing;
  if (status == kOMDone && replaced != 0) {
    status = CommitFileSetAside(replaced, stream);
    if (status != kOMDone) {
      Str255 fileName;
      nbom::NameOf(replaced, fileName);
      FileErrorAlert(fileName, SInt16(status), kFalse);
    }
  }
  if (status != kOMDone) {
    if (saveAs && status != kLockedFile) OMSetNameString(object, oldName);
    if (aside != 0) {
      /* The old file takes its name back and stays the document's, also
         when the user cancelled: the fresh file holds nothing worth keeping. */
      RestoreFileSetAside(aside, &stream);
      OMSetObjectDocument(aside, document);
      SendDataStream(document, aside);
    } else {
      /* A file the user chose to replace was never touched. */
      if (replacing != 0) {
        RestoreFileSetAside(replacing, &stream);
        OMDisposeObject(&replacing);
      }
      if (createdHere) DropStream(&stream);
      if (createdHere || previous != 0) SendDataStream(document, previous);
    }
    return status;
  }
  if (replacing != 0) OMDisposeObject(&replacing);
  if (previous != 0 && OMValidObjectID(previous)) OMDisposeObject(&previous);
  if (foreign) OMDisposeObject(&stream);
  if (aside != 0) {
    /* The old file is gone, replaced: its stream goes without a delete,
       which would now find the new file under the name. */
    if (aside == data) SendDataStream(document, stream);
    OMDisposeObject(&aside);
  }
  if (!foreign) OMSendSimpleMsg(object, kSaved);
  return kOMDone;
}

OMStatus OpenFile(FileOpenRecord* r) {
  r->document = 0;
  ObjectID stream = 0;
  Boolean exists = kFalse;
  OMStatus status = OpenDocumentFile(r, &stream, &exists);
  if (status != kOMDone) {
    FileErrorAlert(r->spec.name, SInt16(status), kTrue);
    if (stream != 0 && OMValidObjectID(stream)) OMDisposeObject(&stream);
    return kOMNotHandled;
  }
  if (stream == 0) {
    Hint(kDocumentTexts, kNothingToOpenItem);
    return kOMNotHandled;
  }
  if (exists) {
    if (r->merge != 0) Hint(kWindowsTypesList, kAlreadyOpenItem);
    r->document = OMGetObjectDocument(stream);
    OSType type = 0;
    if (nbom::StreamFileInfo(stream, nullptr, nullptr, &type) && In(kNoWriteBackTypes, type)) {
      SetDocumentsDataStream(r->document, 0);
    }
    return kOMDone;
  }
  SetStreamCacheSize(stream, kReadCache);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  ObjectID id = ids == nullptr ? 0 : reinterpret_cast<ObjectID*>(*ids)[0];
  if (ids != nullptr) DisposeHandle(ids);
  if (id == 0) {
    OMDisposeObject(&stream);
    FileErrorAlert(r->spec.name, memFullErr, kTrue);
    return kOMNotHandled;
  }
  DocumentReadMessage m{};
  m.base.stream = stream;
  m.base.merge = r->merge;
  m.target = r->target;
  status = OMUnFlatten(kTDocumentClass, id, &m.base);
  /* A read that ended on its own reported why; one that could not start
     (no memory for the document) did not. */
  if (status != kOMDone && status != kDocReadAborted) FileErrorAlert(r->spec.name, SInt16(status), kTrue);
  if (status != kOMDone) {
    /* An aborted read disposed its document and the stream with it; what
       is left is the reserved id. */
    OMDisposeObject(&id);
    if (OMValidObjectID(stream)) OMDisposeObject(&stream);
    return kOMNotHandled;
  }
  /* A template merged into another view leaves no document of its own. */
  r->document = m.base.data != nullptr ? id : 0;
  if (OMValidObjectID(stream)) SetStreamCacheSize(stream, 0);
  return kOMDone;
}

/* A copy that a save of an earlier version set aside and never got back
   to removing, readable beside the file; false when there is none. */
bool SetAsideCopy(const FSSpec& file, FSSpec* copy) {
  Str255 name;
  GetIndString(name, kTempNames, kSetAsideNameItem);
  ParamTextInPlace(name, file.name, nullptr, nullptr, nullptr);
  name[0] = std::min(name[0], kSetAsideNameLimit);
  if (name[0] == 0 || EqualString(name, file.name, false, true)) return false;
  *copy = file;
  std::memcpy(copy->name, name, size_t(name[0]) + 1);
  SInt16 refNum = 0;
  if (HOpenDF(copy->vRefNum, copy->parID, copy->name, fsRdPerm, &refNum) != noErr) return false;
  SInt32 length = 0;
  OSErr err = GetEOF(refNum, &length);
  FSClose(refNum);
  return err == noErr && length > 0;
}

/* A document that no longer opens may have been cut short by an
   interrupted save that left the previous version aside: the user is told
   and may open that copy instead. */
OMStatus Open(FileOpenRecord* r) {
  OMStatus status = OpenFile(r);
  FSSpec copy{};
  if (status == kOMDone || r->checkOpen != 0 || !SetAsideCopy(r->spec, &copy)) return status;
  Str255 text;
  GetIndString(text, kDocumentTexts, kSetAsideCopyItem);
  ParamTextInPlace(text, r->spec.name, copy.name, nullptr, nullptr);
  Str255 empty = {0};
  ParamText(text, empty, empty, empty);
  if (nbhooks::CautionAlert(kQuestionAlert) != kOpenCopyItem) return status;
  FileOpenRecord again = *r;
  again.spec = copy;
  status = OpenFile(&again);
  r->document = again.document;
  return status;
}

}  // namespace

extern "C" {

OMStatus GenericOpenDocument(OMMessage* message) {
  auto& m = OMArgs<OMOpenDocumentMessage>(message);
  if (m.record == nullptr) return kOMNotHandled;
  return Open(m.record);
}

OMStatus GenericSaveDocument(OMMessage* message, ObjectID stream) { return Save(message->target, stream); }

}  // extern "C"
