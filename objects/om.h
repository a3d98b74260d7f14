/*
** The object manager: the one registry of classes and objects, and message
** delivery between them.
**
** A class is a dispatcher function that takes an OMMessage and answers an
** OMStatus; objects are entries of the registry named by ObjectID, classes by
** ClassID (both 1-based, 0 = none). Ids are indexes: nothing in the registry
** is ever found by search on the message path. The tables live in handles
** that move when they grow, so no pointer into them survives a call that may
** run a dispatcher; callers keep ids, never entry addresses.
**
** Nothing here raises: every failure is a status, 0, false or nil.
*/
#ifndef NB_INCLUDE_OM_H
#define NB_INCLUDE_OM_H

#include <cstdint>

#include "platform/types.h"

typedef UInt32 ObjectID;
typedef UInt32 ClassID;
typedef SInt16 OMStatus;

/* Statuses of the object manager itself; classes add their own above 400.
   Typed constants, so they mix with computed statuses in any expression. */
constexpr OMStatus kOMDone = 0;
constexpr OMStatus kOMInvalidObject = 1;   /* also: no parent to inherit to */
constexpr OMStatus kOMInvalidClass = 2;    /* also: not initialised, no dispatcher, unloadable library */
constexpr OMStatus kOMNotHandled = 3;
constexpr OMStatus kOMUsageError = 4;
constexpr OMStatus kOMCancelled = 5;
constexpr OMStatus kOMStoppedByUser = 401;
constexpr OMStatus kOMComputationOutOfMemory = 402;
/* The memory manager's memFullErr as a status of this type. */
constexpr OMStatus kOMNoMemory = memFullErr;
constexpr OMStatus kOMWrongRecordVersion = 807;
constexpr OMStatus kOMHarmlessRefusal = 817;

/* The lifecycle codes the object manager sends or every class may answer. */
enum : SInt32 {
  kOMClassInitialize = 1,
  kOMClassDispose = 2,
  kOMCreate = 3,
  kOMInitializeData = 4,
  kOMClone = 5,
  kOMDispose = 6,
  kOMFlatten = 7,
  kOMUnflatten = 8,
  kOMValidate = 9,
  kOMClassAcknowledge = 10,   /* accepted by every class, no effect */
  kOMGetName = 11,
  kOMSetName = 12,
  kOMResolvePath = 13,
  kOMRunTask = 14,
  kOMTaskRemoved = 15,
  kOMClassNotice = 16,
  kOMItemAcknowledge = 17,    /* accepted by the view items, no effect */
  kOMObjectAcknowledge = 18,  /* accepted by every class, no effect */
  kOMApplicationStart = 20,
  kOMStringsQuery = 21,
  kOMResolveStoredIds = 22,
  kOMContainerReference = 23,
  kOMTakeOver = 24,           /* +20 another object whose contents move into the target */
  kOMChangeNotice = 25,
  kOMClassDisplayName = 26,
  kOMRaiseDocumentIndex = 300,
  kOMNewDocumentIndex = 301,
  kOMStoredIdOfObject = 302,
  kOMObjectOfStoredId = 303,
  kOMGetDataStream = 305,
  kOMOpenDocument = 400,
  kOMSave = 403,
  kOMSaveAs = 404,
};
/* The codes below this one are the object manager's own: a class whose
   data is missing still passes them on rather than refuse them. */
constexpr SInt32 kOMLifecycleCodesEnd = 29;

/*
** The header every message begins with. The sender fills the target and the
** code; the dispatch core writes the handling class, its class data and the
** target's data handle before each dispatcher runs. Arguments follow in a
** struct per code (om_messages.h) whose first member is this header.
*/
struct OMMessage {
  ObjectID target;
  ClassID classID;
  uintptr_t classData;
  Handle data;
  SInt32 code;
};

typedef OMStatus (*OMDispatcher)(OMMessage* message);

/* Dispatcher kinds of a class entry. */
enum : UInt32 {
  kOMDispatchBuiltIn = 0,
  kOMDispatchCodeResource = 1,   /* never registered in this system */
  kOMDispatchPluginBound = 2,
  kOMDispatchPluginUnloaded = 3,
  kOMDispatchCodeResourceExtra = 4,   /* never registered in this system */
};

/* Class flags. */
enum : UInt16 {
  kOMClassHasData = 1,
  kOMClassDisplaced = 2,
  kOMClassHasPreferences = 4,
  kOMClassInitialized = 8,
};

/* Object entry flags. */
enum : UInt8 {
  kOMObjectFree = 1,
  kOMObjectBeingDisposed = 2,
  kOMObjectReserved = 4,
};

struct OMClassEntry {
  uintptr_t classData;
  ClassID parent;
  UInt32 code;
  UInt32 nameOffset;
  UInt16 version;
  UInt16 flags;
  UInt32 kind;
  OMDispatcher dispatcher;   /* kinds 0 and 2 */
  UInt32 libraryPath;        /* kind 3: name-heap offset of the library's full path */
  UInt16 ordinal;
  UInt32 extra;
};

struct OMObjectEntry {
  ClassID classID;
  ObjectID document;
  UInt32 indexInDocument;
  UInt32 dependencyRecord;
  ObjectID nextInDependencyOrder;
  UInt8 flags;
  ObjectID nextFree;
  Handle data;
};

/* One loaded (or known) plug-in library. */
struct OMModuleRecord {
  UInt32 pathOffset;
  void* module;
};

struct OMRegistry {
  UInt32 tag;
  UInt32 nameHeapSize;
  Handle nameHeap;
  UInt32 classCount;
  Handle classTable;        /* OMClassEntry[classCount] */
  SInt16 hashSize;
  Handle classHash;         /* ClassID[hashSize], nil until first needed */
  UInt32 objectCapacity;
  Handle objectTable;       /* OMObjectEntry[objectCapacity] */
  Handle dependencyStore;   /* a StringStore of dependency records */
  ObjectID freeHead;
  ObjectID freeTail;
  ObjectID dependencyOrderHead;
  UInt32 transactionCount;  /* open transactions, bottom first */
  Handle transactionStack;  /* ObjectID[transactionCount], nil when none is open */
  UInt32 disposeState;
  UInt8 undoRecording;
  UInt32 moduleCount;
  Handle moduleTable;       /* OMModuleRecord[moduleCount] */
};

enum : UInt32 {
  kOMRegistryTag = 'Obj!',
  kOMUnknownClassCode = 0x3F3F3F3F, /* '????' */
};

/* Dispose states of the registry. */
enum : UInt32 {
  kOMDisposeNormal = 0,
  kOMDisposeArmed = 1,
  kOMDisposeArmedRunning = 2,
};

extern "C" {

/* Registry */
void OMInitGlobals(void);
OMRegistry* OMCreateRegistry(void);
void OMDisposeRegistry(OMRegistry** registry, Boolean streamsOnly);
OMRegistry* OMReturnObjectsRegistry(ObjectID object);
OMRegistry* OMReturnClassRegistry(ClassID classID);
Boolean OMValidate(void);

/* Classes */
ClassID OMAddClass(OMRegistry* registry, OMDispatcher dispatcher, ClassID parent, UInt32 code,
                   ConstStr255Param name);
void OMEnhanceClass(ClassID oldClass, ClassID newClass);
OMStatus OMInitializeClass(ClassID classID);
Boolean OMValidClassID(ClassID classID);
ClassID OMGetParentClass(ClassID classID);
UInt32 OMGetClassCode(ClassID classID);
uintptr_t OMGetClassRefCon(ClassID classID);
void OMSetClassRefCon(ClassID classID, uintptr_t value);
void OMGetNameOfClass(ClassID classID, Boolean full, StringPtr dest);
ClassID OMLookupClassName(UInt32 code);
void OMCreateClassList(OMRegistry* registry, UInt32* count, Handle* list);
Boolean OMIsSubclass(ClassID classID, ClassID ancestor);
Boolean OMIsMemberOf(ObjectID object, ClassID classID);
void OMEmptyHook(void);
SInt16 OMCompareClassNames(ClassID a, ClassID b);
/* Rebuilds the class-code hash from the class table. */
void OMBuildClassHash(OMRegistry* registry);

/* Objects */
Boolean OMValidObjectID(ObjectID object);
Boolean OMObjectIsReallyHere(ObjectID object);
Boolean OMValidOrNoObject(ObjectID object);
ClassID OMGetObjectClass(ObjectID object);
ObjectID OMGetObjectDocument(ObjectID object);
UInt32 OMGetObjectIndex(ObjectID object);
Handle OMGetObjectData(ObjectID object);
void OMSetObjectData(ObjectID object, Handle data);
ObjectID OMNewObjectWithInitialization(ClassID classID, ObjectID document, uintptr_t initArg);
ObjectID OMNewObject(ClassID classID, ObjectID document);
ObjectID OMSimpleNewObject(ClassID classID, ObjectID object);
ObjectID OMCloneObject(ObjectID source, ObjectID document);
Handle OMReserveBlockOfObjectIDs(UInt32 n, ObjectID document, const UInt32* storedIndices);
struct UnflattenMessage;
OMStatus OMUnFlatten(ClassID classID, ObjectID object, UnflattenMessage* message);
void OMDisposeObject(ObjectID* object);
OMStatus OMSetObjectDocument(ObjectID object, ObjectID document);
OMStatus OMAppendObjectToDocument(ObjectID document, ObjectID object);
void OMCreateObjectList(ClassID classID, UInt32* count, Handle* list);
void OMGetObjectsInDocument(ObjectID document, UInt32* count, Handle* list);
OMStatus OMGetObjectDocIndex(ObjectID document, ObjectID writer, ObjectID object, UInt32* stored);
OMStatus FlattenObjectId(ObjectID context, ObjectID writer, ObjectID object, UInt32* stored);
ObjectID UnflattenObjectId(ObjectID context, const UInt32* stored);
ObjectID GetObjectsDataStream(ObjectID object);
/* The document of objects created with document 0. */
ObjectID OMGetDefaultDocument(void);
void OMSetDefaultDocument(ObjectID document);

/* Names */
void OMGetNameString(ObjectID object, StringPtr dest);
OMStatus OMGetNameLength(ObjectID object, StringPtr dest);
OMStatus OMSetNameString(ObjectID object, ConstStr255Param name);
Boolean IsNameTakenInClass(ObjectID object, ConstStr255Param name);
void MakeUniqueObjectName(ClassID classID, StringPtr dest);
void MakeUniqueNameForObject(ObjectID object, StringPtr dest);
void GetClassDisplayName(ClassID classID, StringPtr dest);

/* Dependencies as the registry keeps them */
Boolean OMDoesObjectHaveAnyPreds(ObjectID object);
void OMReturnObjectPredecessors(ObjectID object, UInt32* count, Handle* list);
void OMReturnObjectDependents(ObjectID object, UInt32* count, Handle* list);
OMStatus FlattenObjectPredecessors(ObjectID object, ObjectID stream);
OMStatus MarkDependentsOfClasses(ObjectID object, UInt32 n, Handle classes, Handle* flags);

/* Dispatch */
OMStatus OMDispatchMessage(OMMessage* message, ClassID classID);
OMStatus OMSendMessage(OMMessage* message);
OMStatus OMSendMessageToClass(OMMessage* message, ClassID classID);
OMStatus OMOverride(OMMessage* message, ClassID classID);
OMStatus OMInheritMessage(OMMessage* message);
OMStatus OMForwardMessage(OMMessage* message, ObjectID object);
OMStatus OMSendSimpleMsg(ObjectID object, SInt32 code);
ObjectID OMGetClassFile(ClassID classID);

/* The code-resource connection graph code asks for; no class of this system
   has one, so the entry point always stays nil. */
struct ClassCodeConnection {
  Boolean connected;
  ObjectID file;
  Handle code;
  SInt16 refNum;
  void* entryPoint;
  void* fragment;
};
void LoadClassCodeResource(ClassID classID, ClassCodeConnection* connection);
void ReleaseClassCodeResource(ClassCodeConnection* connection);

}  // extern "C"

/* The argument struct of a message, from its header. */
template <typename T>
inline T& OMArgs(OMMessage* message) {
  return *reinterpret_cast<T*>(message);
}

#endif
