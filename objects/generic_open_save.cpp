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
#include <ctime>
#include <string>
#include <vector>

#include "foundation/menu_helpers.h"
#include "foundation/message_texts.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "om_streams.h"
#include "foundation/layer_hooks.h"
#include "shell_service_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/paths.h"
#include "platform/files/whole_file.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/stdfile.h"

namespace {

constexpr SInt32 kReadCache = 1024;
/* A save goes to its file in writes of this size (a larger block of
   its own goes as it is): each write costs a call into the system. */
constexpr SInt32 kWriteCache = 1 << 20;
constexpr SInt16 kDocumentTexts = 701;
constexpr SInt16 kNothingToOpenItem = 22;
constexpr SInt16 kOpenElsewhereItem = 18;
constexpr SInt16 kNamePatterns = 613;
constexpr SInt16 kSavePromptItem = 2;
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kWindowsTypesList = 1100;
constexpr SInt16 kAlreadyOpenItem = 3;
constexpr UInt8 kMaxKindName = 31;
/* The dialog offers the first formats up to this many. */
constexpr size_t kMaxSaveKinds = 30;
constexpr SInt16 kFileErrorTexts = 202;
constexpr SInt16 kNoSuchFormatItem = 23;
constexpr OMStatus kLockedFile = opWrErr;
constexpr SInt16 kTempNames = 201;
constexpr SInt16 kSetAsideNameItem = 3;
constexpr UInt8 kSetAsideNameLimit = 31;
constexpr SInt16 kSetAsideCopyItem = 32;
constexpr SInt16 kQuestionAlert = 614;
constexpr SInt16 kOpenCopyItem = 1;
constexpr SInt16 kLeftOutItem = 34;
constexpr SInt16 kSaveAnywayItem = 1;

constexpr OSType kForeignTypes[] = {'WMF ', 'EMF ', 'TEXT', 'PICT', 'XLS4', 'XLS5'};
constexpr OSType kNoWriteBackTypes[] = {'TEXT', 'PICT', 'XLS3', 'XLS4', 'XLS5'};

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
std::vector<TranslatorTypeList> SaveTypes(ObjectID object) {
  std::vector<TranslatorTypeList> records;
  UInt32 n = 0;
  Handle classes = nullptr;
  OMCreateClassList(OMReturnObjectsRegistry(object), &n, &classes);
  ClassID own = OMGetObjectClass(object);
  for (UInt32 i = 0; i < n; ++i) {
    ClassID c = reinterpret_cast<ClassID*>(*classes)[i];
    if (c != own && !OMIsSubclass(c, own)) continue;
    FileTypesMessage m{};
    m.header.code = kWinClassSaveTypes;
    if (OMSendMessageToClass(&m.header, c) != kOMDone || m.records == nullptr) continue;
    /* Records come from classes, plug-ins among them: only whole records
       inside the handle are taken, with their counts held to the layout. */
    const size_t whole = size_t(GetHandleSize(m.records)) / sizeof(TranslatorTypeList);
    const size_t count = std::min<size_t>(m.count < 0 ? 0 : size_t(m.count), whole);
    const auto* given = reinterpret_cast<const TranslatorTypeList*>(*m.records);
    for (size_t k = 0; k < count; ++k) {
      TranslatorTypeList r = given[k];
      r.pairCount = std::clamp<SInt16>(r.pairCount, 0, kMaxTranslatorPairs);
      r.menuName[0] = std::min<UInt8>(r.menuName[0], kMaxKindName);
      records.push_back(r);
    }
    DisposeHandle(m.records);
  }
  if (classes != nullptr) DisposeHandle(classes);
  return records;
}

/* The first record whose types include `type`; nil when none. */
const TranslatorTypeList* RecordFor(const std::vector<TranslatorTypeList>& records, OSType type) {
  for (const TranslatorTypeList& r : records) {
    for (SInt16 k = 0; k < r.pairCount; ++k) {
      if (r.pairs[k].fileType == type) return &r;
    }
  }
  return nullptr;
}

/* The record the save dialog settles on for a name's type: the first of
   the pop-up's entries that is that one kind of file alone. */
const TranslatorTypeList* SoleRecordFor(const std::vector<TranslatorTypeList>& records, OSType type) {
  for (size_t i = 0; i < records.size() && i < kMaxSaveKinds; ++i) {
    if (records[i].pairCount == 1 && records[i].pairs[0].fileType == type) return &records[i];
  }
  return nullptr;
}

/* The pop-up's records: an entry without a name of its own shows the
   file-type table's description of its type. */
Handle FormatRecords(const std::vector<TranslatorTypeList>& records) {
  Handle h = NewHandleClear(Size(records.size() * sizeof(TranslatorTypeList)));
  if (h == nullptr) return nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    TranslatorTypeList r = records[i];
    const FileTypeEntry* row = r.pairCount > 0 ? PlatformFindFileType(r.pairs[0].fileType) : nullptr;
    if (r.menuName[0] == 0 && row != nullptr) {
      const size_t n = std::min<size_t>(std::strlen(row->description), kMaxKindName);
      r.menuName[0] = UInt8(n);
      std::memcpy(r.menuName + 1, row->description, n);
    }
    std::memcpy(*h + i * sizeof r, &r, sizeof r);
  }
  return h;
}

/* The part of a name from its last '.', not at its start; empty when none. */
void ExtensionOf(ConstStr255Param name, StringPtr extension) {
  extension[0] = 0;
  for (UInt8 i = name[0]; i > 1; --i) {
    if (name[i] != '.') continue;
    extension[0] = UInt8(name[0] - i + 1);
    std::memcpy(extension + 1, name + i, extension[0]);
    return;
  }
}

/* A name takes the extension of the chosen format's type in place of one
   the file-type table knows (in lower case, as names on this desktop go);
   an extension the table does not know stays part of the name. */
bool SetExtension(StringPtr name, OSType type) {
  const FileTypeEntry* row = PlatformFindFileType(type);
  if (row == nullptr) return false;
  Str255 extension;
  ExtensionOf(name, extension);
  if (extension[0] > 0 && GetFOSType(name) != kUnknownFileType) name[0] = UInt8(name[0] - extension[0]);
  char ext[4] = {'.', 0, 0, 0};
  size_t n = 1;
  for (char c : row->extension) {
    if (c == '\0' || c == ' ') break;
    ext[n++] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  }
  if (n == 1 || name[0] + n > 255) return false;
  std::memcpy(name + 1 + name[0], ext, n);
  name[0] = UInt8(name[0] + n);
  return true;
}

/* The pop-up's entry (1 the first) of a record, 0 for none. */
SInt16 EntryOf(const std::vector<TranslatorTypeList>& records, const TranslatorTypeList* record) {
  return record == nullptr ? 0 : SInt16(record - records.data() + 1);
}

/* The save dialog: a new stream on the chosen file, or 0. The pop-up
   starts on the format of the default name's extension. A format the user
   picks there wins, and the name takes its extension; otherwise the name's
   extension decides when one format is that kind of file alone, and a
   name without an extension takes the pop-up's format. An extension no
   format offers is refused and the dialog asks again. A file that is
   there is written over only when the user answered the replace question
   for it (the dialog's for the name confirmed, this one's for a name the
   format's extension changed). A file the user chose to replace stays
   until the new one is complete: the new stream then names a fresh file
   beside it and `replaced` the chosen file's stream. */
ObjectID SaveAsDialog(ObjectID object, ObjectID document, const std::vector<TranslatorTypeList>& records,
                      bool* cancelled, ObjectID* replaced) {
  *cancelled = false;
  *replaced = 0;
  Str255 prompt, className, name;
  GetIndString(prompt, kNamePatterns, kSavePromptItem);
  OMGetNameOfClass(OMGetObjectClass(object), true, className);
  ParamTextInPlace(prompt, className, nullptr, nullptr, nullptr);
  nbom::NameOf(object, name);
  const size_t offered = std::min(records.size(), kMaxSaveKinds);
  /* A document without a file of its own (one read from a text file or a
     worksheet keeps none) is offered in the class's first format, its own,
     under its name with that format's extension: taking the proposal must
     never write over the file it was read from. */
  ObjectID ownFile = 0;
  if (GetDocumentsDataStream(document, &ownFile) != noErr) ownFile = 0;
  if (ownFile == 0 && !records.empty() && records[0].pairCount > 0 && In(kForeignTypes, GetFOSType(name)))
    SetExtension(name, records[0].pairs[0].fileType);
  SInt16 initial = EntryOf(records, SoleRecordFor(records, GetFOSType(name)));
  if (initial == 0) initial = 1;
  Handle popup = FormatRecords(records);
  FillFormatPopupMenu(SInt32(offered), popup, initial);
  /* The dialog renames the proposal when the user picks another format. */
  std::vector<OSType> popupTypes;
  for (size_t i = 0; i < offered; ++i) popupTypes.push_back(records[i].pairCount > 0 ? records[i].pairs[0].fileType : 0);
  PlatformSetFormatPopupTypes(popupTypes);
  StandardFileReply reply{};
  const TranslatorTypeList* chosen = nullptr;
  /* A class that lists no kinds of file saves under the name's own type. */
  TranslatorTypeList byOwnName{};
  for (;;) {
    StandardPutFile(prompt, name, &reply);
    if (reply.sfGood == 0) break;
    if (records.empty()) {
      byOwnName.pairCount = 1;
      byOwnName.pairs[0].fileType = GetFOSType(reply.sfFile.name);
      chosen = &byOwnName;
      break;
    }
    std::memcpy(name, reply.sfFile.name, size_t(reply.sfFile.name[0]) + 1);
    SInt16 picked = PlatformFormatPopupChoice();
    if (picked < 1 || size_t(picked) > offered) picked = initial;
    const TranslatorTypeList* byName = SoleRecordFor(records, GetFOSType(name));
    Str255 extension;
    ExtensionOf(name, extension);
    const TranslatorTypeList* byPopup = nullptr;
    if (picked != initial || (byName == nullptr && extension[0] == 0)) byPopup = &records[size_t(picked) - 1];
    if (byPopup == nullptr && byName != nullptr) {
      chosen = byName;
      break;
    }
    Str255 named;
    std::memcpy(named, name, size_t(name[0]) + 1);
    if (byPopup != nullptr && byPopup->pairCount > 0 && SetExtension(named, byPopup->pairs[0].fileType)) {
      FSSpec spec{};
      const OSErr made = FSMakeFSSpec(reply.sfFile.vRefNum, reply.sfFile.parID, named, &spec);
      /* The dialog asked about the name as typed; the format's extension
         can name another file that is there, and it is not written over
         unless the user says so. Cancel goes back to the dialog. */
      if (made == noErr && !EqualString(named, name, kTrue, kTrue) && !PlatformAskToReplaceFile(spec.name)) continue;
      if (made == noErr || made == fnfErr) {
        reply.sfFile = spec;
        chosen = byPopup;
        break;
      }
    }
    initial = picked;
    Str255 text;
    GetIndString(text, kFileErrorTexts, kNoSuchFormatItem);
    ParamTextInPlace(text, extension, nullptr, nullptr, nullptr);
    Str255 empty = {0};
    ParamText(text, empty, empty, empty);
    nbhooks::StopAlert(kStopAlert);
  }
  FillFormatPopupMenu(0, nullptr, 0);
  PlatformSetFormatPopupTypes({});
  if (popup != nullptr) DisposeHandle(popup);
  if (chosen == nullptr) {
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
  ObjectID fresh = 0;
  OMStatus status = CreateDataFileStreamBeside(&reply.sfFile, chosen->pairs[0].creator, chosen->pairs[0].fileType,
                                               document, &fresh, replaced);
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

/* A document read without objects no class here reads still has them in its
   file; writing over that file loses them for good, so the user is told
   how many and of which kinds (class codes: their plug-in, which would name
   them, is what is missing) and may keep the file. True to go on. */
bool AgreesToLeaveOut(ObjectID document, ObjectID file) {
  const DocumentRecord* r = nbom::DocumentRecordOf(document);
  if (r == nullptr || r->leftOutCount == 0) return true;
  std::string kinds;
  for (OSType kind : r->leftOutKinds) {
    if (kind == 0) continue;
    if (!kinds.empty()) kinds += ", ";
    for (int shift = 24; shift >= 0; shift -= 8) kinds += char((kind >> shift) & 0xFF);
  }
  const std::string count = std::to_string(r->leftOutCount);
  Str255 name, number, kindText, text;
  nbom::NameOf(file, name);
  number[0] = UInt8(count.size());
  std::memcpy(number + 1, count.data(), count.size());
  kindText[0] = UInt8(std::min<size_t>(kinds.size(), 255));
  std::memcpy(kindText + 1, kinds.data(), kindText[0]);
  GetIndString(text, kDocumentTexts, kLeftOutItem);
  ParamTextInPlace(text, name, number, kindText, nullptr);
  Str255 empty = {0};
  ParamText(text, empty, empty, empty);
  return nbhooks::CautionAlert(kQuestionAlert) == kSaveAnywayItem;
}

OMStatus Save(ObjectID object, ObjectID given) {
  const ObjectID document = OMGetObjectDocument(object);
  Str255 oldName;
  nbom::NameOf(object, oldName);
  std::vector<TranslatorTypeList> records = SaveTypes(object);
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
  if (replaceOwn && !AgreesToLeaveOut(document, stream)) return kDocSaveCancelled;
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
  const TranslatorTypeList* record = RecordFor(records, type);
  const bool native = record != nullptr ? record->container != 0 : !foreign;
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
    /* A fresh file beside the old one will take the old one's name; what
       the write reports names that file. */
    Str255 fileName;
    nbom::NameOf(aside != 0 ? aside : replacing != 0 ? replacing : stream, fileName);
    if (!foreign && !EqualString(fileName, oldName, kTrue, kTrue)) OMSetNameString(object, fileName);
    nbom::SetFileKnownAs(stream, fileName);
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
    m.header.code = kWinWriteByType;
    m.creator = creator;
    m.fileType = type;
    m.stream = stream;
    status = OMOverride(&m.header, record != nullptr ? record->translatorClass : 0);
  }
  nbom::SetFileKnownAs(stream, nullptr);
  /* The write's last bytes reach the file here: a failure is the save's. */
  const OMStatus flushed = SetStreamCacheSize(stream, 0);
  if (status == kOMDone && flushed != kOMDone) {
    status = flushed;
    Str255 fileName;
    nbom::NameOf(aside != 0 ? aside : replacing != 0 ? replacing : stream, fileName);
    FileErrorAlert(fileName, SInt16(status), kFalse);
  }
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
  if (!foreign) {
    /* The document's file now holds what the document holds: either the
       user let the left-out objects go, or they stay in the file it was
       read from, which the document no longer writes. */
    if (DocumentRecord* r = nbom::DocumentRecordOf(document); r != nullptr) r->leftOutCount = 0;
    OMSendSimpleMsg(object, kWinSavedNotice);
  }
  return kOMDone;
}

OMStatus OpenFile(FileOpenRecord* r) {
  r->document = 0;
  ObjectID stream = 0;
  Boolean exists = kFalse;
  OMStatus status = OpenDocumentFile(r, &stream, &exists);
  /* A template is read afresh even when its file is open as a document of
     its own (a view saved into the templates folder): the open document
     stays as it is and the template's copy goes where the opener asked. */
  if (status == kOMDone && exists && r->merge != 0 && stream != 0 && OMIsMemberOf(stream, kTStreamClass)) {
    exists = kFalse;
    status = NewReadStream(r->spec, &stream);
  }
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
    /* The answer is the open stream, or the object its own class read the
       file into: either way the document's data stream is the file. */
    ObjectID data = 0;
    GetDocumentsDataStream(r->document, &data);
    OSType type = 0;
    if (nbom::StreamFileInfo(data != 0 ? data : stream, nullptr, nullptr, &type) && In(kNoWriteBackTypes, type)) {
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
  /* A save killed part-way left its unfinished file beside the document. */
  PlatformRemoveStaleTemporaries(&r->spec, std::time(nullptr));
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
