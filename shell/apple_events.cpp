/*
** The Apple events the program answers (open application, open and print
** documents, quit, and the private class 'Rand'), the opening of a document
** named by a path (shared by the frame's hand-over, dropped files and
** automation), and the callbacks of long Apple event exchanges.
**
** A path is used only whole: one longer than a file record's name field
** holds (255 characters) is refused with bdNamErr, never cut to a shorter
** path that might name another file.
**
** Printing documents prints every window of each and closes only what the
** event itself opened; a document the user already had open stays open.
*/
#include <cstring>

#include "om_classes.h"
#include "om_selections.h"
#include "om_streams.h"
#include "application_object.h"
#include "hints.h"
#include "platform/apple_events/apple_events.h"
#include "platform/cursors/cursors.h"
#include "platform/files/paths.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

constexpr SInt16 kErrorTexts = 614;
constexpr SInt16 kOpenApplicationText = 1;
constexpr SInt16 kQuitText = 2;
constexpr SInt16 kOpenDocumentsText = 3;
constexpr SInt16 kPrintDocumentsText = 4;
constexpr OSErr kModalInFront = 5;
constexpr SInt16 kFirstBusyCursor = 600;
constexpr SInt16 kLastBusyCursor = 604;
constexpr SInt16 kNotifyEvent = 0x3000;
constexpr SInt16 kYieldEvent = 0x3001;
constexpr size_t kMaxPathName = 255;

SInt16 gCursorCounter = kFirstBusyCursor;

OSErr MissedParameterCheck(const AppleEvent* event) {
  DescType type = 0;
  SInt32 size = 0;
  const OSErr err = AEGetAttributePtr(event, keyMissedKeywordAttr, typeWildCard, &type, nullptr, 0, &size);
  if (err == errAEDescNotFound) return noErr;
  return err == noErr ? OSErr(errAEParamMissed) : err;
}

void PutErrorText(AppleEvent* reply, SInt16 item) {
  if (reply == nullptr || reply->descriptorType == typeNull) return;
  Str255 text;
  GetIndString(text, kErrorTexts, item);
  AEPutParamPtr(reply, keyErrorString, typeChar, text + 1, text[0]);
}

OSErr Answer(OSErr status, AppleEvent* reply, SInt16 item) {
  if (status != noErr) PutErrorText(reply, item);
  return status;
}

OMStatus SendExchange(ObjectID object, SInt32 code, SInt16 eventCode, SInt16 shortValue, SInt32 longValue) {
  AppleEventExchangeMessage m{};
  m.header.target = object;
  m.header.code = code;
  m.eventCode = eventCode;
  m.shortValue = shortValue;
  m.longValue = longValue;
  return OMSendMessage(&m.header);
}

void DismissFrontAboutBox() {
  WindowPtr front = WLFrontNonFloatingWindow();
  DismissAboutBox(&front);
}

/* Prints every window object of a document as the Print command would. */
void PrintWindowsOf(ObjectID document) {
  UInt32 count = 0;
  Handle list = nullptr;
  ObjectsOfClassInDocument(document, kTWindowClass, &count, &list);
  for (UInt32 i = 0; i < count && list != nullptr; ++i) {
    const ObjectID window = reinterpret_cast<ObjectID*>(*list)[i];
    WinBusyMessage busy{};
    busy.header.target = window;
    busy.header.code = kWinBusy;
    if (OMSendMessage(&busy.header) == kOMDone && busy.busy != 0) continue;
    OMSendSimpleMsg(window, kWinPrint);
  }
  if (list != nullptr) DisposeHandle(list);
}

typedef OSErr (*DocumentAction)(OpenFileRequest* request);

OSErr OpenAction(OpenFileRequest* request) {
  OpenSpecifiedFile(request);
  return noErr;
}

OSErr HandleDocumentList(const AppleEvent* event, AppleEvent* reply, DocumentAction action, SInt16 errorItem) {
  AEDescList list{};
  OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
  SInt32 count = 0;
  if (err == noErr) err = MissedParameterCheck(event);
  if (err == noErr) err = AECountItems(&list, &count);
  if (err == noErr) {
    DismissFrontAboutBox();
    if (FrontWindowIsModal()) err = kModalInFront;
  }
  for (SInt32 i = 1; err == noErr && i <= count; ++i) {
    FSSpec spec{};
    AEKeyword keyword = 0;
    DescType type = 0;
    SInt32 size = 0;
    err = AEGetNthPtr(&list, i, typeFSS, &keyword, &type, &spec, sizeof spec, &size);
    if (err != noErr) break;
    FInfo info{};
    if (HGetFInfo(spec.vRefNum, spec.parID, spec.name, &info) != noErr) continue;
    OpenFileRequest request{};
    request.fileType = info.fdType;
    UInt8 container = 0;
    request.targetClass = FindClassForFileType(&spec, info.fdType, &container, &request.translatorClass);
    request.file = spec;
    err = action(&request);
  }
  /* The list is released on every path, not only on success. */
  if (list.dataHandle != nullptr) AEDisposeDesc(&list);
  return Answer(err, reply, errorItem);
}

OSErr OpenApplicationHandler(const AppleEvent* event, AppleEvent* reply, SInt32) {
  return Answer(MissedParameterCheck(event), reply, kOpenApplicationText);
}

OSErr OpenDocumentsHandler(const AppleEvent* event, AppleEvent* reply, SInt32) {
  return HandleDocumentList(event, reply, OpenAction, kOpenDocumentsText);
}

OSErr PrintDocumentsHandler(const AppleEvent* event, AppleEvent* reply, SInt32) {
  return HandleDocumentList(event, reply, PrintDocumentRequest, kPrintDocumentsText);
}

/* The quit handler's reference is the main loop's context; the handler
   reaches it through the shell's record, as a 32-bit reference cannot hold
   an address. */
OSErr QuitHandler(const AppleEvent* event, AppleEvent* reply, SInt32) {
  OSErr err = MissedParameterCheck(event);
  EventContext* context = Globals().mainContext;
  if (err == noErr) {
    if (FrontWindowIsModal() || context == nullptr) {
      err = errAEEventFailed;
    } else {
      Quit(context);
      if (!context->quit) err = errAEEventFailed;
    }
  }
  return Answer(err, reply, kQuitText);
}

OSErr PrivateClassHandler(const AppleEvent* event, AppleEvent* reply, SInt32) {
  return Answer(MissedParameterCheck(event), reply, 0);
}

}  // namespace

OSErr PrintDocumentRequest(OpenFileRequest* request) {
  /* A document the user has open is printed where it stands and kept. */
  const ObjectID stream = FindOpenStreamForFile(&request->file, kTStreamClass);
  if (stream != 0) {
    PrintWindowsOf(OMGetObjectDocument(stream));
    return noErr;
  }
  OpenFileMessage m{};
  m.header.target = ApplicationObject();
  m.header.code = kOMOpenDocument;
  m.request = request;
  const OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) return status;
  ObjectID document = request->result;
  if (document == 0) return noErr;
  PrintWindowsOf(document);
  OMDisposeObject(&document);
  return noErr;
}

}  // namespace nbshell

using namespace nbshell;

extern "C" {

void InstallAppleEventHandlers(EventContext* quitReference) {
  SInt32 response = 0;
  if (Gestalt('evnt', &response) != noErr) return;
  if (quitReference != nullptr) Globals().mainContext = quitReference;
  AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, OpenApplicationHandler, 0, kFalse);
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, OpenDocumentsHandler, 0, kFalse);
  AEInstallEventHandler(kCoreEventClass, kAEPrintDocuments, PrintDocumentsHandler, 0, kFalse);
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, QuitHandler, 0, kFalse);
  AEInstallEventHandler('Rand', typeWildCard, PrivateClassHandler, 0, kFalse);
}

void DisposeAppleEvents(void) {}

Boolean MayInteractWithUser(void) { return kTrue; }

OSErr OpenDocumentByPath(const char* path, ObjectID* document) {
  if (path == nullptr) return paramErr;
  const OSErr exists = FileExists(path, kPathMustBeFile);
  if (exists != noErr) return exists;
  const size_t length = std::strlen(path);
  if (length > kMaxPathName) return bdNamErr;
  Str255 name;
  name[0] = UInt8(length);
  std::memcpy(name + 1, path, length);
  FSSpec spec{};
  const OSErr made = FSMakeFSSpec(0, 0, name, &spec);
  if (made != noErr) return made;
  DismissFrontAboutBox();
  OpenFileRequest request{};
  request.fileType = GetFOSType(spec.name);
  UInt8 container = 0;
  request.targetClass = FindClassForFileType(nullptr, request.fileType, &container, &request.translatorClass);
  request.file = spec;
  const ObjectID opened = OpenSpecifiedFile(&request);
  if (opened != 0) {
    SelectSoleDocumentWindow(opened);
    if (document != nullptr) *document = opened;
  }
  return noErr;
}

OSErr OpenFileByPath(const char* path) { return OpenDocumentByPath(path, nullptr); }

void AppleEventsNotifyProc(ObjectID object, SInt16 eventCode, SInt16 shortValue, SInt32 longValue) {
  if (eventCode == kNotifyEvent) SendExchange(object, kAppleEventNotifyMessage, eventCode, shortValue, longValue);
}

void AppleEventsYieldProc(ObjectID object, SInt16 eventCode, SInt16 shortValue, SInt32 longValue) {
  if (eventCode != kYieldEvent) return;
  if (SendExchange(object, kAppleEventYieldMessage, eventCode, shortValue, longValue) == kOMDone) return;
  EventContext context{};
  DoAnEvent(&context, &Globals().mainLastClick);
  if (gCursorCounter < kFirstBusyCursor || gCursorCounter > kLastBusyCursor) gCursorCounter = kFirstBusyCursor;
  if (CursHandle cursor = GetCursor(gCursorCounter)) SetCursor(*cursor);
  ++gCursorCounter;
}
}
