/*
** The current cursor and its visibility, mirrored to the display. The arrow
** is drawn here because QuickDraw's globals start without one; InitCursor
** also puts it into qd.arrow, where the program reads it.
*/
#include "platform/cursors/cursors.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr Cursor kArrow = {
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00,
     0x4600, 0x0600, 0x0300, 0x0300, 0x0000},
    {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFE00, 0xEF00,
     0xCF00, 0x8780, 0x0780, 0x0380, 0x0000},
    {1, 1}};

constexpr SInt16 kWatchCursorID = 4;

struct CursorState {
  Cursor current = kArrow;
  SInt16 level = 0; /* 0 shown, below 0 hidden */
  bool obscured = false;
};
CursorState gCursor;

/* The system cursors handed out as handles; their values are these
   addresses. */
Cursor gArrowHandleData = kArrow;
Cursor gWatchHandleData = kArrow;
win32::HCURSOR gShownHandle = nullptr;

void Publish() {
  nbdisplay::Display* display = nbdisplay::Current();
  display->SetPointer(gCursor.current);
  display->SetPointerVisible(gCursor.level == 0 && !gCursor.obscured);
}

}  // namespace

const Cursor& PlatformCurrentCursor(void) { return gCursor.current; }

void PlatformCursorMouseMoved(void) {
  if (!gCursor.obscured) return;
  gCursor.obscured = false;
  Publish();
}

extern "C" {

Cursor WatchCursor = {};

void InitCursor(void) {
  qd.arrow = kArrow;
  gCursor = CursorState();
  Publish();
}

void SetCursor(const Cursor* crsr) {
  if (crsr == nullptr) return;
  gCursor.current = *crsr;
  Publish();
}

void HideCursor(void) {
  --gCursor.level;
  Publish();
}

void ShowCursor(void) {
  if (gCursor.level < 0) ++gCursor.level;
  Publish();
}

void ObscureCursor(void) {
  gCursor.obscured = true;
  Publish();
}

}  // extern "C"

namespace win32 {

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR cursorName) {
  if (instance != nullptr) return nullptr;
  if (cursorName == IDC_ARROW) return &gArrowHandleData;
  if (cursorName == IDC_WAIT) {
    CursHandle watch = GetCursor(kWatchCursorID);
    if (watch == nullptr || *watch == nullptr) return nullptr;
    gWatchHandleData = **watch;
    return &gWatchHandleData;
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = gShownHandle;
  if (cursor == &gArrowHandleData || cursor == &gWatchHandleData) {
    gShownHandle = cursor;
    ::SetCursor(static_cast<const Cursor*>(cursor));
  }
  return previous;
}

}  // namespace win32
