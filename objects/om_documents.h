/*
** TDocument: the owner of objects. Every object belongs to one document,
** which numbers its objects (the index stored in files), keeps the stream of
** its file (its data stream), its root object, its current transaction and a
** count of dependency links from other documents. Two documents exist from
** class initialisation on: the default document, whose data stream is the
** program's own resource file, and the preferences document, whose data
** stream is the preferences file; neither stream is ever disposed with them.
*/
#ifndef NB_INCLUDE_OM_DOCUMENTS_H
#define NB_INCLUDE_OM_DOCUMENTS_H

#include "om.h"
#include "om_messages.h"
#include "platform/files/files.h"

/* Document messages beyond the object manager's own codes. */
enum : SInt32 {
  kDocReadTables = 314,
  kDocOpenLinkedFiles = 315,
  kDocRebindForeign = 316,
  kDocReadObjects = 317,
  kDocResolve = 318,
  kDocFinishRead = 319,
  kDocSetDataStream = 304,
  kDocDisposeSelf = 306,
  kDocSetTransaction = 307,
  kDocGetTransaction = 308,
  kDocSetAskAboutUse = 309,
  kDocSetRoot = 310,
  kDocUseCountUp = 311,
  kDocUseCountDown = 312,
  kDocGetUseCount = 313,
  kDocCheckOlderFormat = 320,
  kDocGetFloatFormat = 321,
  kDocGetRoot = 322,
  kDocGetChangeCount = 323,
};

enum : UInt32 {
  kDocumentFormatVersion = 0x00041000,
  kDocumentFormatVersion1 = 0x00010001,
  kDocumentFormatVersion4 = 0x00040100,
};
constexpr OMStatus kDocSaveCancelled = 816;
constexpr SInt16 kUntitledNameList = 700;
constexpr SInt16 kOlderFormatAlert = 624;

/* The data handle of a TDocument. Lives only in memory. */
struct DocumentRecord {
  ObjectID dataStream;
  Handle stringStore;
  UInt32 lastIndex;
  ObjectID transaction;
  UInt32 useCount;
  Handle linkedFiles;
  Handle objectIndex;
  Handle foreignObjects;
  Handle usagePairs;
  Handle classes;
  Handle fontTable;
  UInt32 storedRoot;
  ObjectID root;
  UInt8 substitution;
  UInt8 aborted;
  UInt8 asked;
  UInt8 askAboutUse;
  ObjectID mergeTarget;
  UInt8 linkedFileChanged;
  UInt32 formatVersion;
  UInt32 floatFormat;
  /* Raised each time another transaction becomes the current one (an
     edit, an undo, a redo), so windows can tell a save is due. */
  UInt32 changeCount;
  /* Objects the read left out because no class here reads them (a plug-in
     missing), and the kinds of the first of them by class code. The file
     they came from still holds them: a save over it asks first. */
  UInt32 leftOutCount;
  OSType leftOutKinds[4];
};

/* 304, 307, 309, 310 (one argument in); 305, 308, 313, 321, 322 (one out). */
struct DocumentWordMessage {
  OMMessage header;
  UInt32 value;
};

/* 8 to a document (through OMUnFlatten): the reader's arguments, with
   `merge` the template flag, and the object a template is merged into. */
struct DocumentReadMessage {
  UnflattenMessage base;
  ObjectID target;
};

/* 315: the merge target the opener gave and the template flag. */
struct DocumentLinkMessage {
  OMMessage header;
  ObjectID target;
  UInt8 templateFlag;
};

/* 21: how the writer uses an object of another document that it refers
   to; an analysis answers with usage words and two texts of the store. */
struct UsageQueryMessage {
  OMMessage header;
  ObjectID object;
  Handle stringStore;
  UInt32 usage;       /* out */
  UInt32 usage2;      /* out */
  UInt32 texts[2];    /* out: store indices, 0 for none */
};

/* 22: every object read maps its stored ids. */
struct ResolveIdsMessage {
  OMMessage header;
  UInt8 substitution;
};

/* The description of a file to open (400). `checkOpen` 0: a document of the
   same file that is already open is used instead of opening it again. */
struct FileOpenRecord {
  OSType fileType;
  ClassID targetClass;
  ClassID translatorClass;
  UInt8 merge;
  UInt32 checkOpen;
  ObjectID target;
  ObjectID document; /* out */
  FSSpec spec;
};

/* The kinds of file a class reads (432) or writes (433): one record per
   entry of the dialogs' format pop-up. Classes build it, the Open dialog's
   cache keeps it, so its layout is fixed at 144 bytes. */
constexpr SInt16 kMaxTranslatorPairs = 10;

#pragma pack(push, 2)
struct TranslatorTypePair {
  OSType creator;
  OSType fileType;
  SInt16 creatorSignificant;
};
struct TranslatorTypeList {
  unsigned char menuName[32]; /* length-prefixed, at most 31 characters */
  ClassID targetClass;        /* the class that opens (or owns) these files */
  ClassID translatorClass;    /* the class that reads or writes them */
  UInt8 container;            /* 1: the program's document containers */
  UInt8 reserved;
  SInt16 pairCount;
  TranslatorTypePair pairs[kMaxTranslatorPairs];
};
#pragma pack(pop)
static_assert(sizeof(TranslatorTypeList) == 144, "the record as classes build it and the cache keeps it");

/* 432 (class message): the records of the kinds of file a class reads. */
enum : SInt32 { kWinClassFileTypes = 432, kWinClassSaveTypes = 433 };
/* 401: the object of a new document reads the document's data stream, a
   file of its class's own kind (+20 the FileOpenRecord). */
enum : SInt32 { kOMOpenWithTranslator = 401 };
struct FileTypesMessage {
  OMMessage header;
  SInt32 count;   /* in/out */
  Handle records; /* out: the class allocates it */
};

/* The statuses of a write or a read beyond the container's own. */
constexpr OMStatus kDocStatusRootElsewhere = 4;
constexpr OMStatus kDocReadAborted = 3;
constexpr OMStatus kDocBadBlockVersion = 7;
constexpr OMStatus kDocNoReadingClass = 819;

/* Open states of a linked-file entry while a document is read. */
enum : SInt32 {
  kLinkAlreadyOpen = -2,
  kLinkNotOpened = -3,
  kLinkOpenedHere = -4,
};

/* Substitution: a foreign entry whose usage has this bit is not offered. */
constexpr UInt32 kUsageNotOffered = 0x08;

extern "C" {

OMStatus GetDocumentsDataStream(ObjectID document, ObjectID* stream);
OMStatus SetDocumentsDataStream(ObjectID document, ObjectID stream);
OMStatus GetDocumentsTransaction(ObjectID document, ObjectID* transaction);
OMStatus SetDocumentsTransaction(ObjectID document, ObjectID transaction);
/* The document's change count (0 for no document). */
UInt32 GetDocumentsChangeCount(ObjectID document);
SInt32 GetDocumentsFormatLevel(ObjectID document);
Boolean DocumentHoldsClass(ObjectID document, ClassID classID);
/* The built-in document whose data stream is the preferences file. */
ObjectID GetPreferencesDocument(void);

/* The object of `document` with that index; 0 when none. */
ObjectID FindObjectByDocIndex(ObjectID document, UInt32 index);
/* The first object of `document` of exactly `classID` whose name equals
   `name` (international comparison); 0 when none. */
ObjectID FindObjectByClassAndName(ConstStr255Param name, ClassID classID, ObjectID document);
/* A new stream of its own on `file`, opened read-only with a read cache,
   even when some document has the file open. */
OMStatus NewReadStream(const FSSpec& file, ObjectID* stream);
/* Opens a document container file: the stream found open on it (its
   document already exists), or a new read stream on it. */
OMStatus OpenDocumentFile(FileOpenRecord* record, ObjectID* stream, Boolean* exists);
}

#endif
