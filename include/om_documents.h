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

/* Document messages beyond the object manager's own codes. */
enum : SInt32 {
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
};

/* 304, 307, 309, 310 (one argument in); 305, 308, 313, 321, 322 (one out). */
struct DocumentWordMessage {
  OMMessage header;
  UInt32 value;
};

extern "C" {

OMStatus GetDocumentsDataStream(ObjectID document, ObjectID* stream);
OMStatus SetDocumentsDataStream(ObjectID document, ObjectID stream);
OMStatus GetDocumentsTransaction(ObjectID document, ObjectID* transaction);
OMStatus SetDocumentsTransaction(ObjectID document, ObjectID transaction);
SInt32 GetDocumentsFormatLevel(ObjectID document);
Boolean DocumentHoldsClass(ObjectID document, ClassID classID);
/* The built-in document whose data stream is the preferences file. */
ObjectID GetPreferencesDocument(void);
}

#endif
