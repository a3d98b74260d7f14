/*
** Stand-in event loop, menu bar and main frame services: an activation
** only hilites, the frame is the whole screen, and the menu and status
** bar calls are recorded.
*/
#include "pending/shell_loop.h"

#include "platform/quickdraw/quickdraw.h"

namespace {
PendingShellLoopLog gLog;
bool gImmediateUpdates = false;
}  // namespace

void PendingShellLoopReset() {
  gLog = PendingShellLoopLog{};
  gImmediateUpdates = false;
}
Boolean ImmediateUpdatesNested() { return gImmediateUpdates ? kTrue : kFalse; }
void PendingSetImmediateUpdatesNested(bool on) { gImmediateUpdates = on; }
const PendingShellLoopLog& PendingShellLoop() { return gLog; }
void MarkWindowsMenuForRebuild() { ++gLog.windowsMenuRebuilds; }

extern "C" {

void ActivateWindowObject(WindowPtr window, Boolean activate) {
  if (window != nullptr) HiliteWindow(window, activate);
}

Boolean FrontWindowIsModal(void) { return kFalse; }
Boolean MayInteractWithUser(void) { return kTrue; }

void InvalMenuBar(Boolean) { ++gLog.menuBarRedraws; }
void EnableWholeMenu(SInt16) {}
void CheckWindowsMenuItems(void) {}

void ClientAreaMacRect(Rect* rect) { *rect = qd.screenBits.bounds; }

void CenterRectOnFrame(Rect* rect) {
  if (EmptyRect(rect)) return;
  Rect frame;
  ClientAreaMacRect(&frame);
  SInt16 width = static_cast<SInt16>(rect->right - rect->left);
  SInt16 height = static_cast<SInt16>(rect->bottom - rect->top);
  SInt16 left = static_cast<SInt16>(frame.left + (frame.right - frame.left - width) / 2);
  SInt16 top = static_cast<SInt16>(frame.top + (frame.bottom - frame.top - height) / 2);
  SetRect(rect, left, top, static_cast<SInt16>(left + width), static_cast<SInt16>(top + height));
}

void SetStatusText(const char* text) {
  ++gLog.statusTexts;
  gLog.statusText = text == nullptr ? "<idle>" : text;
}
}
