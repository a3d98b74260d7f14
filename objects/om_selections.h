/*
** Selections and id lists. TSelection fixes the selection protocol
** (messages 1900 to 1914) that its subclasses implement; the wrappers send
** one message each. An id list is a handle of ObjectIDs whose count is its
** size / 4; a missing list (nil) is the empty list, entries may be 0, and
** every function that does not sort keeps the order.
*/
#ifndef NB_INCLUDE_OM_SELECTIONS_H
#define NB_INCLUDE_OM_SELECTIONS_H

#include "om.h"

enum : SInt32 {
  kSelectionSetOwner = 1900,
  kSelectionGetOwner = 1901,
  kSelectionRegion = 1902,
  kSelectionUpdateInputWindow = 1903,
  kSelectionActivate = 1904,
  kSelectionDeactivate = 1905,
  kSelectionEmpty = 1906,
  kSelectionIdle = 1907,
  kSelectionKeyDown = 1912,
  kSelectionAdjustCursor = 1913,
  kSelectionTestItem = 1914,
};

/* 1900, 1913. */
struct SelectionValueMessage {
  OMMessage header;
  UInt32 value;
};

/* 1901. */
struct SelectionOwnerMessage {
  OMMessage header;
  ObjectID owner;   /* out */
};

/* 1902: a region the caller invalidates and disposes. */
struct SelectionRegionMessage {
  OMMessage header;
  Handle region;    /* out */
};

/* 1912: fields of the key event the data set window handles. */
struct SelectionKeyMessage {
  OMMessage header;
  UInt8 keyByte;
  UInt8 keyBytes[4];
  UInt32 eventWord;
};

/* 1914. */
struct SelectionTestMessage {
  OMMessage header;
  UInt32 value;
  UInt8 result;     /* out */
};

extern "C" {

OMStatus TSelection(OMMessage* message);

OMStatus SelectionMessage1900(ObjectID selection, UInt32 value);
ObjectID SelectionGetOwner(ObjectID selection);
Handle SelectionQuery1902(ObjectID selection);
void SelectionUpdateInputWindow(ObjectID selection);
OMStatus SelectionMessage1904(ObjectID selection);
OMStatus SelectionMessage1905(ObjectID selection);
OMStatus SelectionMessage1906(ObjectID selection);
OMStatus SelectionDisposeUnlessKept(ObjectID* selection);
void SelectionMessage1907(ObjectID selection);
/* record: the caller's event record; bytes 32, 34-37 and the u32 at 6 go out. */
OMStatus SelectionMessage1912(ObjectID selection, const void* record);
OMStatus SelectionMessage1913(ObjectID selection, UInt32 value);
UInt8 SelectionTestItem(ObjectID selection, UInt32 value);

UInt32 IdListCount(Handle list);
Boolean IdListAllValid(Handle list);
Boolean IdListNoStaleIds(Handle list);
void IdListAddUnique(ObjectID id, Handle* list);
void IdListKeepPresent(UInt32* count, Handle* list);
OMStatus IdListSendCode(Handle list, SInt32 code);
void IdListForwardMessage(Handle list, OMMessage* message);
void IdListForwardMessageBackwards(Handle list, OMMessage* message);
Handle IdListClone(Handle list, ObjectID document);
void IdListDisposeAll(Handle* list);
OSErr IdListSortByName(UInt32 count, Handle list);
UInt32 IdListFindByName(ConstStr255Param name, UInt32 count, Handle list);
void ObjectsOfClassInDocument(ObjectID document, ClassID classID, UInt32* count, Handle* list);
void AllObjectsOfClass(ClassID classID, UInt32* count, Handle* list);

}  // extern "C"

#endif
