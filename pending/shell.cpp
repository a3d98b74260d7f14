/*
** Stand-in hints, application object, balloons and size box: an
** informational hint is shown as the status bar's text, the only place the
** stand-in has to show it, and a balloon is only recorded.
*/
#include "pending/shell.h"

#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "app_shell.h"
#include "draw_helpers.h"
#include "window_layer.h"

namespace {
ObjectID gApplicationObject = 0;
std::string gLastHint;
int gHintToggles = 0;
PendingBalloon gBalloon;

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
  gApplicationObject = 0;
  gLastHint.clear();
  gHintToggles = 0;
}
void PendingSetApplicationObject(ObjectID object) { gApplicationObject = object; }
const std::string& PendingLastInformationalHint() { return gLastHint; }
int PendingHintToggles() { return gHintToggles; }
const PendingBalloon& PendingLastBalloon() { return gBalloon; }
void PendingForgetBalloons() { gBalloon = PendingBalloon{}; }

extern "C" {

Cursor WatchCursor = {};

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

void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index) {
  gLastHint = LongListEntry(listID, index);
  SetStatusText(gLastHint.c_str());
}

void ToggleHintsWindow(void) { ++gHintToggles; }

ObjectID ApplicationObject(void) { return gApplicationObject; }

void GetGrowBoxRect(WindowPtr window, Rect* rect) {
  *rect = Rect{0, 0, 0, 0};
  if (window == nullptr) return;
  const Rect& port = window->portRect;
  const SInt16 side = GetScrollBarWidth();
  *rect = Rect{SInt16(port.bottom - side), SInt16(port.right - side), port.bottom, port.right};
}

void DrawWindowGrowBox(WindowPtr window) {
  if (window == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(window);
  DrawSizeBox3D(&window->portRect, reinterpret_cast<WindowPeek>(window)->hilited);
  SetPort(saved);
}

void ShowHintBalloon(SInt32 length, const unsigned char* text, const Rect* globalRect, Point globalMouse) {
  ++gBalloon.shown;
  gBalloon.text.assign(reinterpret_cast<const char*>(text), length > 0 && text != nullptr ? size_t(length) : 0);
  gBalloon.rect = globalRect != nullptr ? *globalRect : Rect{0, 0, 0, 0};
  gBalloon.mouse = globalMouse;
}
}
