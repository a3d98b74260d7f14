/*
** Apple Event Manager, as far as the program's handlers use it: handlers
** installed by class and id, events delivered as high-level events (kind
** 23) and dispatched by AEProcessAppleEvent, parameters and attributes read
** by keyword, lists of FSSpecs, and the error text put into the
** reply.
**
** Events come from this program's own edges: the command line and dropped
** files become an open-documents event ('aevt' 'odoc') whose direct object
** is a list of 'fss ' items; the hand-over of a second start does the same.
** The event waits in the layer until the high-level event that announces it
** is processed (its message holds the class, its where field the id, as the
** classic event record did); events are processed in the order posted.
*/
#ifndef NB_PLATFORM_APPLE_EVENTS_APPLE_EVENTS_H
#define NB_PLATFORM_APPLE_EVENTS_APPLE_EVENTS_H

#include <string>
#include <vector>

#include "platform/events/events.h"
#include "platform/types.h"

typedef FourCharCode DescType;
typedef FourCharCode AEKeyword;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;

struct AEDesc {
  DescType descriptorType;
  Handle dataHandle; /* the layer's own record for lists and events */
};
typedef AEDesc AEDescList;
typedef AEDesc AppleEvent;

typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theEvent, AppleEvent* reply, SInt32 handlerRefcon);

enum : SInt16 {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,
  errAEBadListItem = -1705,
  errAEEventNotHandled = -1708,
  errAEReplyNotValid = -1709,
  errAEEventFailed = -1711,
  errAEParamMissed = -1715,
};

enum : FourCharCode {
  kCoreEventClass = 'aevt',
  kAEOpenApplication = 'oapp',
  kAEOpenDocuments = 'odoc',
  kAEPrintDocuments = 'pdoc',
  kAEQuitApplication = 'quit',
  keyDirectObject = '----',
  keyMissedKeywordAttr = 'miss',
  keyErrorString = 'errs',
  typeWildCard = '****',
  typeAEList = 'list',
  typeAppleEvent = 'aevt',
  typeFSS = 'fss ',
  typeChar = 'TEXT',
  typeNull = 'null',
};

extern "C" {

/* Installing again for the same class and id replaces the handler. */
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerProcPtr handler, SInt32 handlerRefcon, Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerProcPtr handler, Boolean isSysHandler);
/* Dispatches the Apple event a high-level event announced: the handler for
   its class and id, else for its class and any id; errAEEventNotHandled
   when there is none or no event is waiting. */
OSErr AEProcessAppleEvent(const EventRecord* theEventRecord);

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result);
OSErr AECountItems(const AEDescList* theAEDescList, SInt32* theCount);
OSErr AEGetNthPtr(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, SInt32 maximumSize, SInt32* actualSize);
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, SInt32 maximumSize, SInt32* actualSize);
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    SInt32 dataSize);
OSErr AEDisposeDesc(AEDesc* theAEDesc);
}

/* Layer calls. Posts an open-documents (or print-documents) event for files
   named by host paths (UTF-8); a path that names no file, or whose name has
   no Windows-1252 form, is left out. Answers how many files went in; nothing
   is posted when none did. */
int PlatformPostOpenDocuments(const std::vector<std::string>& paths, bool print = false);
/* Posts an event with no parameters (open application, quit). */
void PlatformPostAppleEvent(AEEventClass eventClass, AEEventID eventID);
/* The 'errs' text the last handler put into its reply, for tests. */
std::string PlatformLastAppleEventError();

#endif
