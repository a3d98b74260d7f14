/*
** Linked documents: opening the documents whose objects a document being
** read refers to (message 315), finding those objects again (316), and the
** container-variable substitutes that stand in for them when they cannot
** all be found.
**
** A linked file is looked for by the path relative to the reading
** document's folder, then by its full path, then by its name in that
** folder, and only then is the user asked; the stored volume and folder
** numbers are not trusted, since the files may have moved together.
*/
#include "objects/document_files.h"

#include <cstring>
#include <vector>

#include "foundation/layer_hooks.h"
#include "dialog_hooks.h"
#include "shell_service_hooks.h"
#include "foundation/message_texts.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr SInt32 kReadCache = 1024;
constexpr SInt16 kSubstituteTexts = 1101;
constexpr SInt16 kSubstituteNameItem = 7;
constexpr SInt16 kLocateTexts = 200, kReplacePromptItem = 2;
constexpr SInt16 kDialogOK = 1;
constexpr UInt32 kSubstituteMade = 2;
constexpr UInt32 kUsageCompact = 0x04;
constexpr UInt32 kUsageContinuous = 0x01;
constexpr UInt32 kUsageNominal = 0x02;
constexpr UInt32 kAppearanceContinuous = 0;
constexpr UInt32 kAppearanceNominal = 1;
constexpr UInt32 kAppearanceNone = 3;
constexpr OSType kDataSetFileType = 'DOBJ';
constexpr OSType kViewSetFileType = 'STFF';

/* Linked-file entry words. */
enum : UInt32 { kLinkDocument = 0, kLinkName = 4, kLinkRelative = 16, kLinkFull = 20, kLinkDate = 24 };
/* Foreign entry words. */
enum : UInt32 { kForeignClass = 0, kForeignName = 4, kForeignUsage = 16 };

using nbom::DocumentRecordOf;

DocumentRecord* Rec(ObjectID d) { return DocumentRecordOf(d); }

/* A text of the store, taken out and freed. */
void TakeText(ObjectID document, UInt32 number, UInt32 word, StringPtr text) {
  text[0] = 0;
  DocumentRecord* r = Rec(document);
  UInt8* e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
  UInt32 k = nble::GetU32(e + word);
  if (k == 0 || r->stringStore == nullptr || !SSValidIndex(r->stringStore, k)) return;
  SSGetString(r->stringStore, k, text);
  SSDisposeWString(Rec(document)->stringStore, &k);
}

/* The data set the user picks to stand for every linked file; false when
   the choice was cancelled, which also drops the substitutes. */
bool AskForReplacement(ObjectID document, FSSpec* spec) {
  Str255 prompt, name;
  GetIndString(prompt, kLocateTexts, kReplacePromptItem);
  OMGetNameString(document, name);
  ParamTextInPlace(prompt, name, nullptr, nullptr, nullptr);
  StandardFileReply reply{};
  nbhooks::ChooseFileToOpen(kTDataSetClass, prompt, &reply);
  if (reply.sfGood == 0) {
    Rec(document)->substitution = 0;
    return false;
  }
  *spec = reply.sfFile;
  return true;
}

bool IsProgramResourceFile(ConstStr255Param name) {
  if (name[0] == 0 || ApplicationResourceFileObject == 0) return false;
  Str255 own;
  nbom::NameOf(ApplicationResourceFileObject, own);
  return own[0] != 0 && EqualString(own, name, false, true);
}

void StoredName(ObjectID document, const UInt8* foreign, StringPtr name);

/* The name under which the document's objects knew the data set that
   linked file `number` held: the name of its foreign data set entry. */
void DataSetNameOfLink(ObjectID document, UInt32 number, StringPtr name) {
  name[0] = 0;
  DocumentRecord* r = Rec(document);
  const UInt32 n = ContainerTableCount(r->objectIndex);
  for (UInt32 i = 1; i <= n && name[0] == 0; ++i) {
    r = Rec(document);
    const ContainerIndexEntry e = ContainerGetIndexEntry(r->objectIndex, i);
    if (e.linkedFile != number) continue;
    const UInt8* fe = ContainerTableEntry(r->foreignObjects, e.offsetOrForeign, kContainerForeignEntrySize);
    if (fe == nullptr || nble::GetU32(fe + kForeignClass) != kTDataSetClass) continue;
    StoredName(document, fe, name);
  }
}

/* Locates, opens and, for a container, starts reading one linked file;
   with `replace` the file is the one the user picks instead, and a
   `front` data set's document stands for it without a question. */
void OpenOne(ObjectID document, UInt32 number, bool replace, ObjectID front) {
  Str255 name, relative, full;
  TakeText(document, number, kLinkName, name);
  TakeText(document, number, kLinkRelative, relative);
  TakeText(document, number, kLinkFull, full);
  DocumentRecord* r = Rec(document);
  UInt8* e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
  UInt32 storedDate = nble::GetU32(e + kLinkDate);
  FSSpec folder{};
  nbom::StreamFileInfo(r->dataStream, &folder, nullptr, nullptr);
  FSSpec spec{};
  std::memcpy(spec.name, name, name[0] + 1u);
  Str255 knownAs;
  knownAs[0] = 0;
  if (name[0] == 0) DataSetNameOfLink(document, number, knownAs);
  ObjectID linked = 0;
  SInt32 state = kLinkNotOpened;
  bool asked = false;
  /* Earlier saves linked to the program's own resource file for objects a
     run makes afresh: that link is never opened, and what it stood for
     reads as nothing, without a question. */
  const bool programFile = IsProgramResourceFile(name);
  if (front != 0) {
    linked = OMGetObjectDocument(front);
    state = kLinkAlreadyOpen;
  }
  for (; !programFile && linked == 0;) {
    if (replace && !asked) {
      asked = true;
      if (!AskForReplacement(document, &spec)) spec.name[0] = 0;
    } else {
      nbom::LocateFileKnownAs(&spec, &folder, relative, full, kTDataSetClass, knownAs);
    }
    if (spec.name[0] == 0) break;
    ObjectID open = FindOpenStreamForFile(&spec, kTStreamClass);
    if (open != 0) {
      linked = OMGetObjectDocument(open);
      state = kLinkAlreadyOpen;
      break;
    }
    FileOpenRecord record{};
    record.spec = spec;
    ObjectID stream = 0;
    Boolean exists = kFalse;
    OMStatus status = OpenDocumentFile(&record, &stream, &exists);
    if (status == kOMDone && stream != 0 && exists) {
      /* Read by its own class (text, a transfer file): done already. */
      linked = OMGetObjectDocument(stream);
      state = kLinkNotOpened;
      break;
    }
    if (status == kOMDone && stream != 0) {
      linked = OMNewObject(kTDocumentClass, 0);
      if (linked == 0) {
        OMDisposeObject(&stream);
        break;
      }
      SetDocumentsDataStream(linked, stream);
      state = kLinkOpenedHere;
      break;
    }
    FileErrorAlert(spec.name, SInt16(status), kTrue);
    /* The file is there but does not open: the user is asked for it. */
    spec.vRefNum = 1;
    spec.parID = 1;
    relative[0] = full[0] = 0;
  }
  if (linked == 0 && !programFile) {
    r = Rec(document);
    r->aborted = 1;
    e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
    nble::PutU32(e + kLinkDocument, 0);
    nble::PutU32(e + kLinkName, UInt32(kLinkNotOpened));
    return;
  }
  if (linked == 0) {
    e = ContainerTableEntry(Rec(document)->linkedFiles, number, kContainerLinkedFileEntrySize);
    nble::PutU32(e + kLinkDocument, 0);
    nble::PutU32(e + kLinkName, UInt32(kLinkNotOpened));
    return;
  }
  r = Rec(document);
  e = ContainerTableEntry(r->linkedFiles, number, kContainerLinkedFileEntrySize);
  nble::PutU32(e + kLinkDocument, linked);
  nble::PutU32(e + kLinkName, UInt32(state));
  FSSpec now{};
  OSType type = 0;
  ObjectID stream = 0;
  GetDocumentsDataStream(linked, &stream);
  if (!nbom::StreamFileInfo(stream, &now, nullptr, &type) || GetFileModDate(&now) != storedDate ||
      (type != kDataSetFileType && type != kViewSetFileType)) {
    Rec(document)->linkedFileChanged = 1;
  }
  if (state != kLinkOpenedHere) return;
  /* Its own links are bound before its objects are read, so that stored
     ids of its foreign objects never pass for objects while it reads. */
  OMMessage m{};
  m.target = linked;
  m.code = kDocReadTables;
  OMSendMessage(&m);
  DocumentLinkMessage link{};
  link.header.target = linked;
  link.header.code = kDocOpenLinkedFiles;
  OMSendMessage(&link.header);
  m.code = kDocRebindForeign;
  OMSendMessage(&m);
  m.code = kDocReadObjects;
  OMSendMessage(&m);
  DocumentRecord* lr = Rec(linked);
  if (lr == nullptr || lr->aborted != 0) Rec(document)->aborted = 1;
}

OMStatus OpenLinked(ObjectID document, ObjectID target, UInt8 templateFlag) {
  DocumentRecord* r = Rec(document);
  /* A template goes into the object the opener named even when it links
     no file (a page of drawings only): without the target it would open
     as a view of its own beside the one it was chosen for. */
  if (r->linkedFiles == nullptr) {
    if (templateFlag != 0) r->mergeTarget = target;
    return kOMDone;
  }
  /* A template's references all go through substitutes, into the object
     the opener named. */
  bool replace = false;
  if (templateFlag != 0) {
    r->mergeTarget = target;
    r->substitution = 1;
    replace = true;
  } else {
    UInt32 mergeTarget = 0;
    UInt8 substitution = 0, replaceLinks = 0;
    const SInt16 choice = nbhooks::OpenIntoDialog(&mergeTarget, &substitution, &replaceLinks);
    r = Rec(document);
    if (choice == kOpenIntoCancelled) r->aborted = 1;
    if (choice == kOpenIntoChosen) {
      r->mergeTarget = mergeTarget;
      r->substitution = substitution;
      replace = replaceLinks != 0;
    }
  }
  SSPrep(r->stringStore);
  UInt32 n = ContainerTableCount(r->linkedFiles);
  bool gotOne = false;
  /* A template shows the data set whose window is nearest the front, when
     one is open, in place of the data set it was made with; with none open
     the user picks the data set at once, since a template is made to be
     used with other data than its own. */
  const ObjectID front = templateFlag != 0 ? nbhooks::FrontWindowObjectOfClass(kTDataSetClass) : 0;
  for (UInt32 i = 1; i <= n; ++i) {
    r = Rec(document);
    if (r->aborted != 0 || (replace && gotOne)) {
      UInt8* e = ContainerTableEntry(r->linkedFiles, i, kContainerLinkedFileEntrySize);
      nble::PutU32(e + kLinkDocument, 0);
      nble::PutU32(e + kLinkName, UInt32(kLinkNotOpened));
      continue;
    }
    OpenOne(document, i, replace, front);
    r = Rec(document);
    gotOne = gotOne || nble::GetU32(ContainerTableEntry(r->linkedFiles, i, kContainerLinkedFileEntrySize)) != 0;
  }
  SSUnprep(Rec(document)->stringStore);
  return kOMDone;
}

/* Whether a reference may be given a substitute. The flags are the OR of
   every reference to the object, and the analysis that uses a variable
   also lists it among the objects it depends on, a reference that says
   nothing about use and so marks it not offered: the analysis' own answer
   (the appearance it wants) must win, or a template's analyses would lose
   their variables without the user being asked. */
bool OfferedForSubstitution(UInt32 usage) {
  return (usage & kUsageNotOffered) == 0 || (usage & (kUsageCompact | kUsageContinuous | kUsageNominal)) != 0;
}

/* Appearance a substitute must have for these usage flags. */
UInt32 WantedAppearance(UInt32 usage) {
  if ((usage & kUsageCompact) != 0) return kAppearanceNone;
  if ((usage & kUsageContinuous) != 0) return kAppearanceContinuous;
  if ((usage & kUsageNominal) != 0) return kAppearanceNominal;
  return kAppearanceContinuous;
}

void StoredName(ObjectID document, const UInt8* foreign, StringPtr name) {
  name[0] = 0;
  DocumentRecord* r = Rec(document);
  UInt32 k = nble::GetU32(foreign + kForeignName);
  if (k != 0 && r->stringStore != nullptr && SSValidIndex(r->stringStore, k)) SSGetString(r->stringStore, k, name);
}

/* The object of the linked document that a foreign entry names. */
ObjectID Match(ObjectID linked, UInt32 index, ClassID classID, ConstStr255Param name) {
  ObjectID found = index == 0 ? linked : FindObjectByDocIndex(linked, index);
  if (found == 0) return 0;
  Str255 now;
  nbom::NameOf(found, now);
  if (IUEqualString(now, name) != 0) return 0;
  if (classID != 0 && OMGetObjectClass(found) != classID) return 0;
  return found;
}

ObjectID MakeSubstitute(ConstStr255Param storedName, ObjectID found) {
  /* Container variables belong to the data layer above; the dialog layer
     makes them together with the dialog that fills them. */
  ObjectID substitute = nbhooks::NewSubstituteVariable(found);
  if (substitute == 0) return 0;
  Str255 name;
  GetIndString(name, kSubstituteTexts, kSubstituteNameItem);
  ParamTextInPlace(name, storedName, nullptr, nullptr, nullptr);
  OMSetNameString(substitute, name);
  return substitute;
}

void SetWord3(ObjectID document, UInt32 number, ObjectID object) {
  nble::PutU32(ContainerTableEntry(Rec(document)->objectIndex, number, kContainerIndexEntrySize) + 12, object);
}

OMStatus Rebind(ObjectID document) {
  DocumentRecord* r = Rec(document);
  const UInt32 n = ContainerTableCount(r->objectIndex);
  if (r->aborted != 0) {
    /* Foreign numbers must never pass for objects. */
    for (UInt32 i = 1; i <= n; ++i) {
      if (ContainerGetIndexEntry(Rec(document)->objectIndex, i).linkedFile != 0) SetWord3(document, i, 0);
    }
    return kOMDone;
  }
  std::vector<SubstituteRecord> list;
  const bool wasSubstituting = r->substitution != 0;
  bool leftWithout = false;
  for (UInt32 i = 1; i <= n; ++i) {
    r = Rec(document);
    ContainerIndexEntry e = ContainerGetIndexEntry(r->objectIndex, i);
    if (e.linkedFile == 0) continue;
    const UInt8* fe = ContainerTableEntry(r->foreignObjects, e.offsetOrForeign, kContainerForeignEntrySize);
    const UInt8* le = ContainerTableEntry(r->linkedFiles, e.linkedFile, kContainerLinkedFileEntrySize);
    ObjectID linked = le == nullptr ? 0 : nble::GetU32(le + kLinkDocument);
    if (fe == nullptr) {
      /* A reference without a foreign entry can only be the document. */
      SetWord3(document, i, e.index == 0 ? linked : 0);
      continue;
    }
    Str255 name;
    StoredName(document, fe, name);
    fe = ContainerTableEntry(Rec(document)->foreignObjects, e.offsetOrForeign, kContainerForeignEntrySize);
    const ClassID classID = nble::GetU32(fe + kForeignClass);
    const UInt32 usage = nble::GetU32(fe + kForeignUsage);
    list.push_back({0, 0, e.offsetOrForeign, i});
    ObjectID found = linked == 0 ? 0 : Match(linked, e.index, classID, name);
    if (found == 0 && linked != 0) {
      Rec(document)->substitution = 1;
      found = classID == 0 ? 0 : FindObjectByClassAndName(name, classID, linked);
      if (found != 0 && !wasSubstituting && !leftWithout) Rec(document)->substitution = 0;
    }
    if (found == 0) leftWithout = true;
    if (found != 0 && OfferedForSubstitution(usage) && OMIsMemberOf(found, kTVariableClass)) {
      UInt32 type = 0, appearance = 0, category = 0;
      UInt8 flavor = 0;
      UInt16 format = 0;
      /* Variables live a layer above; their attributes come through the
         hook the data layer installs. */
      nbhooks::VariableAttributeFields(found, &type, &flavor, &appearance, &format, &category);
      UInt32 wanted = WantedAppearance(usage);
      bool fits = appearance == wanted ||
                  (wanted == kAppearanceNone && OMIsMemberOf(found, kTCompactVariableClass));
      if (!fits) {
        Rec(document)->substitution = 1;
        found = 0;
      }
    }
    SetWord3(document, i, found);
  }
  if (Rec(document)->substitution == 0 || list.empty()) return kOMDone;
  for (size_t k = list.size(); k-- > 0;) {
    r = Rec(document);
    const UInt8* fe = ContainerTableEntry(r->foreignObjects, list[k].foreign, kContainerForeignEntrySize);
    if (!OfferedForSubstitution(nble::GetU32(fe + kForeignUsage))) {
      SetWord3(document, list[k].indexEntry, 0);
      list.erase(list.begin() + std::ptrdiff_t(k));
      continue;
    }
    Str255 name;
    StoredName(document, fe, name);
    ObjectID found = ContainerGetIndexEntry(Rec(document)->objectIndex, list[k].indexEntry).offsetOrForeign;
    ObjectID substitute = MakeSubstitute(name, found);
    if (substitute == 0) {
      Rec(document)->aborted = 1;
      SetWord3(document, list[k].indexEntry, 0);
      continue;
    }
    SetWord3(document, list[k].indexEntry, substitute);
    list[k].substitute = substitute;
    list[k].state = kSubstituteMade;
  }
  if (Rec(document)->aborted != 0 || list.empty()) return kOMDone;
  Handle records = NewHandle(Size(list.size() * sizeof(SubstituteRecord)));
  if (records == nullptr) {
    Rec(document)->aborted = 1;
    return kOMNoMemory;
  }
  std::memcpy(*records, list.data(), list.size() * sizeof(SubstituteRecord));
  std::vector<UInt32> usages;
  for (const SubstituteRecord& k : list) {
    const UInt8* fe = ContainerTableEntry(Rec(document)->foreignObjects, k.foreign, kContainerForeignEntrySize);
    usages.push_back(fe == nullptr ? 0 : nble::GetU32(fe + kForeignUsage));
  }
  /* Only OK goes on: a cancelled dialog, and one that could not be built
     or run, leave the references unchosen. */
  if (nbhooks::SubstitutionDialog(document, records, UInt32(list.size()), usages.data()) != kDialogOK) {
    Rec(document)->aborted = 1;
  }
  DisposeHandle(records);
  return kOMDone;
}

/* The first object of the document, in the document's order, that fits. */
template <class Fits>
ObjectID FirstObjectOf(ObjectID document, Fits fits) {
  UInt32 count = 0;
  Handle objects = nullptr;
  OMGetObjectsInDocument(document, &count, &objects);
  ObjectID found = 0;
  for (UInt32 i = 0; i < count && found == 0; ++i) {
    ObjectID o = reinterpret_cast<ObjectID*>(*objects)[i];
    if (fits(o)) found = o;
  }
  if (objects != nullptr) DisposeHandle(objects);
  return found;
}

/* The file's own class reads it (401 at the translator class) into a new
   object of a new document whose data stream is the file; the answer is
   that object. Everything made is disposed on a failure. */
OMStatus ReadWithTranslator(FileOpenRecord* record, ClassID reader, ClassID translator, OSType type,
                            ObjectID fresh, ObjectID* answer, Boolean* exists) {
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  if (document == 0) {
    OMDisposeObject(&fresh);
    return kOMNoMemory;
  }
  SetDocumentsDataStream(document, fresh);
  ObjectID object = OMNewObject(reader, document);
  if (object == 0) {
    OMDisposeObject(&document);
    return kOMNoMemory;
  }
  FileOpenRecord read = *record;
  read.fileType = type;
  read.targetClass = reader;
  read.translatorClass = translator;
  OMOpenDocumentMessage m{};
  m.header.target = object;
  m.header.code = kOMOpenWithTranslator;
  m.record = &read;
  const OMStatus status = OMOverride(&m.header, translator != 0 ? translator : reader);
  if (status != kOMDone) {
    OMDisposeObject(&document);
    return status;
  }
  ObjectID data = 0;
  GetDocumentsDataStream(document, &data);
  if (data != 0) SetStreamCacheSize(data, 0);
  *answer = object;
  *exists = kTrue;
  return kOMDone;
}

}  // namespace

namespace nbom {

bool StreamFileInfo(ObjectID stream, FSSpec* spec, OSType* creator, OSType* type) {
  FSSpec local{};
  FileSpecMessage m{};
  m.header.target = stream;
  m.header.code = kFileGetInfo;
  m.spec = spec != nullptr ? spec : &local;
  if (stream == 0 || OMSendMessage(&m.header) != kOMDone) return false;
  if (creator != nullptr) *creator = m.creator;
  if (type != nullptr) *type = m.fileType;
  return true;
}

OMStatus OpenLinkedFiles(ObjectID document, ObjectID target, UInt8 templateFlag) {
  if (Rec(document) == nullptr) return kOMNotHandled;
  if (Rec(document)->aborted != 0) return kOMDone;
  return OpenLinked(document, target, templateFlag);
}

OMStatus RebindForeignObjects(ObjectID document) {
  if (Rec(document) == nullptr) return kOMNotHandled;
  return Rebind(document);
}

}  // namespace nbom

extern "C" {

ObjectID FindObjectByDocIndex(ObjectID document, UInt32 index) {
  return FirstObjectOf(document, [index](ObjectID o) { return OMGetObjectIndex(o) == index && OMObjectIsReallyHere(o); });
}

ObjectID FindObjectByClassAndName(ConstStr255Param name, ClassID classID, ObjectID document) {
  return FirstObjectOf(document, [name, classID](ObjectID o) {
    if (OMGetObjectClass(o) != classID) return false;
    Str255 now;
    nbom::NameOf(o, now);
    return IUEqualString(now, name) == 0;
  });
}

OMStatus NewReadStream(const FSSpec& file, ObjectID* out) {
  *out = 0;
  ObjectID stream = OMNewObject(kTStreamClass, 0);
  if (stream == 0) return kOMNoMemory;
  FSSpec spec = file;
  FileSpecMessage m{};
  m.header.target = stream;
  m.header.code = kFileSetSpec;
  m.spec = &spec;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) status = OpenStream(stream);
  if (status == kOMDone) status = SetStreamCacheSize(stream, kReadCache);
  if (status == kOMDone) status = StreamSetPermission(stream, kStreamReadOnly);
  if (status != kOMDone) {
    OMDisposeObject(&stream);
    return status;
  }
  *out = stream;
  return kOMDone;
}

OMStatus OpenDocumentFile(FileOpenRecord* record, ObjectID* stream, Boolean* exists) {
  *stream = 0;
  *exists = kFalse;
  FSSpec spec = record->spec;
  ResolveAliasSpec(&spec);
  ObjectID open = FindOpenStreamForFile(&spec, kTStreamClass);
  if (open != 0) {
    *exists = kTrue;
    *stream = open;
    return StreamSetPermission(open, kStreamReadOnly);
  }
  if (FindOpenStreamForFile(&spec, kTFileClass) != 0) return kOMDone;
  ObjectID fresh = 0;
  if (OMStatus status = NewReadStream(spec, &fresh); status != kOMDone) return status;
  /* A kind of file some class reads by itself (text, a transfer file, a
     worksheet) becomes a new object of that class in a new document. A type
     no class lists is still read as a container: documents copied from
     elsewhere may have lost their type, and the container's own header
     check tells the user when the file is not one. */
  OSType type = record->fileType;
  nbom::StreamFileInfo(fresh, nullptr, nullptr, &type);
  UInt8 container = 1;
  UInt32 translator = 0;
  const ClassID reader = nbhooks::LookupFileTypeClasses(&spec, type, &container, &translator);
  if (reader == 0 || container != 0) {
    *stream = fresh;
    return kOMDone;
  }
  return ReadWithTranslator(record, reader, translator, type, fresh, stream, exists);
}

}  // extern "C"
