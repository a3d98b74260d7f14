/*
** Stand-in window side of the shell: the window layer works on the Window
** Manager's own list (every window is a document window, none floats), a
** modal front window is what a test says, window objects are reached by
** the reference constant, and an informational hint is shown as the status
** bar's text, the only place the stand-in has to show it.
*/
#include "pending/shell.h"

#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "app_shell.h"

namespace {
bool gModalInFront = false;
WindowPtr gProgressWindow = nullptr;
ObjectID gApplicationObject = 0;
ClassID gOpeningClass = 0;
std::string gLastHint;
int gHintToggles = 0;

OMStatus SendToObject(ObjectID object, SInt32 code) { return OMSendSimpleMsg(object, code); }

/* Entry `index` (1-based) of a long string list in processor order: a
   count, then entries of a length and the bytes, padded to even. */
std::string LongListEntry(SInt16 listID, SInt16 index) {
  Handle list = GetResource('Wst#', listID);
  if (list == nullptr || *list == nullptr) return {};
  const auto* p = reinterpret_cast<const UInt8*>(*list);
  const size_t size = size_t(GetHandleSize(list));
  if (size < 2) return {};
  SInt16 count;
  std::memcpy(&count, p, 2);
  size_t at = 2;
  for (SInt16 i = 1; i <= count && at + 2 <= size; ++i) {
    SInt16 length;
    std::memcpy(&length, p + at, 2);
    at += 2;
    if (length < 0 || at + size_t(length) > size) return {};
    if (i == (index < 1 ? 1 : index)) return std::string(reinterpret_cast<const char*>(p + at), size_t(length));
    at += size_t(length) + (length % 2);
  }
  return {};
}
}  // namespace

void PendingShellReset() {
  gModalInFront = false;
  gProgressWindow = nullptr;
  gApplicationObject = 0;
  gOpeningClass = 0;
  gLastHint.clear();
  gHintToggles = 0;
}
void PendingSetModalInFront(bool modal) { gModalInFront = modal; }
void PendingSetProgressWindow(WindowPtr window) { gProgressWindow = window; }
void PendingSetApplicationObject(ObjectID object) { gApplicationObject = object; }
void PendingSetOpeningClass(ClassID target) { gOpeningClass = target; }
const std::string& PendingLastInformationalHint() { return gLastHint; }
int PendingHintToggles() { return gHintToggles; }

extern "C" {

Cursor WatchCursor = {};

WindowPtr WLFrontNonFloatingWindow(void) { return FrontWindow(); }
WindowPtr WLFirstVisibleFloatingWindow(void) { return nullptr; }
void WLSelectWindow(WindowPtr window) { SelectWindow(window); }
void WLDragWindow(WindowPtr window, Point where, const Rect* bounds) { DragWindow(window, where, bounds); }
void WLShowWindow(WindowPtr window) { ShowWindow(window); }
void WLHideWindow(WindowPtr window) { HideWindow(window); }
void WLCloseWindow(WindowPtr window) { CloseWindow(window); }
Boolean WLWindowIsAFloater(WindowPtr) { return kFalse; }
Boolean WLWindowIsModal(WindowPtr window) {
  return gModalInFront && window != nullptr && window == FrontWindow() ? kTrue : kFalse;
}
SInt16 WLGetWindowLayer(WindowPtr) { return 1; }
void WLActivateFloatersAndFirstDocumentWindow(void) {}
void WLDeactivateFloatersAndFirstDocumentWindow(void) {}
void WLSuspendFloatingWindows(void) {}
void WLResumeFloatingWindows(void) {}

WindowPtr WLNewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                      WindowPtr, Boolean goAway, SInt32 refCon) {
  return NewCWindow(storage, bounds, title, visible, procID, nullptr, goAway, refCon);
}

OMStatus SelectObjectWindow(ObjectID object) { return SendToObject(object, kMsgBringForward); }
OMStatus ShowObjectWindow(ObjectID object) { return SendToObject(object, kMsgShown); }
OMStatus HideObjectWindow(ObjectID object) { return SendToObject(object, kMsgHidden); }
UInt32 GetFrontWindowHelpContext(void) { return 1; }

void InvalidateFrontWindows(void) {
  WindowPtr front = WLFrontNonFloatingWindow();
  if (front == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(front);
  InvalRect(&front->portRect);
  SetPort(saved);
}

ClassID FindClassForFileType(const FSSpec*, OSType, UInt8* container, ClassID* translator) {
  if (container != nullptr) *container = 0;
  if (translator != nullptr) *translator = gOpeningClass;
  return gOpeningClass;
}

void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index) {
  gLastHint = LongListEntry(listID, index);
  SetStatusText(gLastHint.c_str());
}

void ToggleHintsWindow(void) { ++gHintToggles; }

WindowPtr ProgressIndicatorWindow(void) { return gProgressWindow; }

ObjectID ApplicationObject(void) { return gApplicationObject; }
}
