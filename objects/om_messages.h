/*
** The argument records of the messages the object manager sends or that
** every class may answer, one struct per code, each beginning with the
** OMMessage header. Records live only in memory, so fields have native sizes;
** a sender builds one on its stack for one call.
*/
#ifndef NB_INCLUDE_OM_MESSAGES_H
#define NB_INCLUDE_OM_MESSAGES_H

#include "om.h"

/* 1: class initialise (object 0). */
struct OMClassInitMessage {
  OMMessage header;
  uintptr_t classData;        /* out */
  UInt8 hasClassData;         /* out: the class keeps class data even when 0 */
  UInt8 offersPreferences;    /* out: the class offers preference panels */
};

/* 225 (to a class whose initialisation offered preference panels): its
   panels. The sender clears the answers; the class answers `single` 1 for
   one panel named after the class, or `count` panels whose names it put
   into `store`, their indices (u32) in `names`, which the sender disposes. */
enum : SInt32 {
  kOMListPreferencePanels = 225,
  kOMShowPreferencePanel = 226,
};
struct OMPreferencePanelsMessage {
  OMMessage header;
  Handle store;               /* the sender's StringStore */
  UInt8 single;               /* out */
  SInt16 count;               /* out */
  Handle names;               /* out */
};

/* 226: the class runs its settings dialog for one panel (1-based). */
struct OMShowPreferencePanelMessage {
  OMMessage header;
  UInt16 panel;
};

/* 3: create; 4: initialise data a subclass allocated (same layout). */
struct OMCreateMessage {
  OMMessage header;
  uintptr_t initArg;
  Handle data;                /* out */
  UInt8 announceEdit;         /* out: announce change kind 2 */
  UInt8 announceOtherEdit;    /* out: announce change kind 3 */
};

/* 5: clone, sent to the source object. */
struct OMCloneMessage {
  OMMessage header;
  ObjectID newObject;
  Handle newData;             /* out */
};

/* 6: dispose. */
enum : UInt32 {
  kOMDisposeOrdinary = 0,
  kOMDisposeArmedMode = 1,
  kOMDisposeWithDocument = 2,
};
struct OMDisposeMessage {
  OMMessage header;
  UInt32 mode;
};

/* 8: unflatten; the reader's arguments, then the data handle out. */
struct UnflattenMessage {
  OMMessage header;
  ObjectID stream;
  Handle fontTable;
  UInt8 merge;
  UInt8 spare;
  Handle stringStore;
  UInt32 mode;
  Handle data;                /* out */
};

/* 9: validate. */
struct OMValidateMessage {
  OMMessage header;
  UInt8 valid;                /* out */
};

/* 11: get name. Only the low byte of the length counts. */
struct OMGetNameMessage {
  OMMessage header;
  UInt32 length;              /* out */
  unsigned char* text;        /* the caller's 255-byte area */
};

/* 12: set name. */
struct OMSetNameMessage {
  OMMessage header;
  UInt32 length;
  const unsigned char* text;
};

/* 13: resolve an object path; components are separated by this code. */
enum : unsigned char { kOMPathSeparator = 20 };
enum : UInt32 { kOMReferenceKindObject = 2 };
struct OMObjectPathMessage {
  OMMessage header;
  SInt16 remaining;           /* length of the path left */
  const unsigned char* path;
  UInt8 resolve;
  ObjectID found;             /* out */
  UInt32 referenceKind;       /* out */
  UInt8 reserved;             /* out: 0 */
  Rect* frame;                /* nil = not wanted */
};

/* 14: run a queued task. */
struct OMRunTaskMessage {
  OMMessage header;
  UInt32 parameter;
  UInt32 notify;              /* out: non-zero asks for the done notification */
};

/* 15: the object's queued task is removed unrun. */
struct OMTaskRemovedMessage {
  OMMessage header;
  UInt32 parameter;
};

/* 23: container reference. */
struct OMContainerReferenceMessage {
  OMMessage header;
  UInt8 isReference;          /* out */
  ObjectID container;         /* out */
  uintptr_t extra;            /* out: a handle of ids when not a single object */
};

/* 25: change notice. */
struct OMChangeNoticeMessage {
  OMMessage header;
  Handle enquirer;
};

/* 26: class display name, sent to a class. */
struct OMClassDisplayNameMessage {
  OMMessage header;
  ClassID classID;
  StringPtr name;             /* out */
};

/* 300: raise a document's index counter past the largest index read. */
struct OMRaiseIndexMessage {
  OMMessage header;
  UInt32 largestIndex;
};

/* 301: a new index in the document. */
struct OMNewIndexMessage {
  OMMessage header;
  UInt32 index;               /* out */
};

/* 302: the stored id of an object reference. */
struct OMStoredIdMessage {
  OMMessage header;
  ObjectID writer;
  ObjectID object;
  UInt32 storedID;            /* out */
};

/* 303: the object of a stored id. */
struct OMObjectOfStoredIdMessage {
  OMMessage header;
  UInt32 storedID;
  ObjectID object;            /* out */
};

/* 305: the document's data stream. */
struct OMDataStreamMessage {
  OMMessage header;
  ObjectID stream;            /* out */
};

/* 400: open a document. */
struct FileOpenRecord;
struct OMOpenDocumentMessage {
  OMMessage header;
  FileOpenRecord* record;
};

#endif
