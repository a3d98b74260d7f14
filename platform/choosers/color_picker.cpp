/*
** The colour picker's window and modal loop. Each bar holds a component's
** high byte; a component whose bar never moved is answered with the exact
** 16-bit value it came in with, so confirming at once changes nothing.
*/
#include "platform/choosers/color_picker.h"

#include <algorithm>
#include <cstring>

#include "platform/choosers/chooser_texts.h"
#include "platform/choosers/modal_window.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"

namespace {

// Runs a modal window in which three scroll bars edit the red, green and blue of a colour.
// GetColor builds a Picker on its stack, and RunModal hands clicks to Click and redraws to
// DrawAll. Bar changes set the moved flags, from which Current works out the colour for both the
// swatch and the answer. gPicker must point at the open Picker while the loop runs, because the
// tracking callback has no other way to reach it.
constexpr SInt16 kTextsID = 32101;
enum : SInt16 { kOKText = 1, kCancelText = 2, kRedText = 3, kGreenText = 4, kBlueText = 5 };
constexpr Rect kDialogSize = {0, 0, 170, 300};
constexpr Rect kPromptBox = {8, 10, 24, 290};
constexpr Rect kOldSwatch = {32, 10, 62, 60};
constexpr Rect kNewSwatch = {62, 10, 92, 60};
// The bars' tops fall at 36, 58 and 80; the labels use the same step.
constexpr SInt16 kBarTop = 36, kBarStep = 22, kLabelLeft = 70, kBarLeft = 120, kBarRight = 290;
constexpr Rect kOKBox = {136, 210, 156, 290};
constexpr Rect kCancelBox = {136, 120, 156, 200};
constexpr SInt16 kPageStep = 16;

struct Picker {
  WindowPtr window = nullptr;
  ControlHandle bars[3] = {nullptr, nullptr, nullptr};
  ControlHandle ok = nullptr, cancel = nullptr;
  RGBColor in = {0, 0, 0};
  bool moved[3] = {false, false, false};
  Str255 prompt = {0};
};

Picker* gPicker = nullptr;

UInt16 Component(const RGBColor& c, int i) { return i == 0 ? c.red : i == 1 ? c.green : c.blue; }

// Multiplying by 257 repeats the byte in both halves, so 255 gives 65535 and 0x80 gives 0x8080. An
// input of 0x1234 starts its bar at 0x12 and stays 0x1234 until the bar is marked moved; from then
// on the same bar position gives 0x1212.
RGBColor Current(const Picker& p) {
  UInt16 parts[3];
  for (int i = 0; i < 3; ++i)
    parts[i] = p.moved[i] ? UInt16(GetControlValue(p.bars[i]) * 257) : Component(p.in, i);
  return RGBColor{parts[0], parts[1], parts[2]};
}

void DrawSwatches(const Picker& p) {
  RGBColor saved;
  GetForeColor(&saved);
  RGBColor now = Current(p);
  RGBForeColor(&p.in);
  PaintRect(&kOldSwatch);
  RGBForeColor(&now);
  PaintRect(&kNewSwatch);
  RGBForeColor(&saved);
  // The old swatch ends at 62, where the new one starts, so one frame from 32 to 92 encloses both.
  Rect frame = {kOldSwatch.top, kOldSwatch.left, kNewSwatch.bottom, kNewSwatch.right};
  FrameRect(&frame);
}

void DrawAll(const Picker& p) {
  EraseRect(&p.window->portRect);
  MoveTo(kPromptBox.left, SInt16(kPromptBox.bottom - 4));
  DrawString(p.prompt);
  for (int i = 0; i < 3; ++i) {
    Str255 label;
    nbchoosers::ChooserText(kTextsID, SInt16(kRedText + i), label);
    MoveTo(kLabelLeft, SInt16(kBarTop + i * kBarStep + 12));
    DrawString(label);
  }
  DrawSwatches(p);
  DrawControls(p.window);
}

// Called by TrackControl while an arrow or page area is held. It sets the value itself, marks the
// bar as moved and repaints the swatches, so the colour follows during the press.
void BarAction(ControlHandle c, SInt16 part) {
  SInt16 step = part == inUpButton ? -1 : part == inDownButton ? 1
                : part == inPageUp ? -kPageStep : part == inPageDown ? kPageStep : 0;
  SetControlValue(c, SInt16(GetControlValue(c) + step));
  for (int i = 0; i < 3; ++i)
    if (gPicker->bars[i] == c) gPicker->moved[i] = true;
  DrawSwatches(*gPicker);
}

/* 1 confirmed, -1 cancelled, 0 going on. */
SInt16 Click(Picker& p, Point local) {
  ControlHandle c = nullptr;
  SInt16 part = FindControl(local, p.window, &c);
  if (c == nullptr) return 0;
  if (c == p.ok || c == p.cancel) {
    // Zero means the mouse was released outside the button, so the dialog goes on.
    if (TrackControl(c, local, nullptr) == 0) return 0;
    return c == p.ok ? 1 : -1;
  }
  if (part == inThumb) {
    // The thumb is tracked without an action, so its flag is set and the swatches are repainted
    // only once, after the release.
    if (TrackControl(c, local, nullptr) != 0) {
      for (int i = 0; i < 3; ++i)
        if (p.bars[i] == c) p.moved[i] = true;
      DrawSwatches(p);
    }
  } else {
    TrackControl(c, local, BarAction);
  }
  return 0;
}

}  // namespace

extern "C" {

Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
  if (inColor == nullptr || outColor == nullptr) return false;
  Picker p;
  p.in = *inColor;
  if (prompt != nullptr) std::memcpy(p.prompt, prompt, size_t(prompt[0]) + 1);
  if (where.h == 0 && where.v == 0) where = nbchoosers::CentredOnScreen(kDialogSize);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  p.window = nbchoosers::NewModalWindow(kDialogSize, where);
  if (p.window == nullptr) return false;
  Str255 title;
  nbchoosers::ChooserText(kTextsID, kOKText, title);
  p.ok = NewControl(p.window, &kOKBox, title, true, 0, 0, 1, pushButProc, 0);
  nbchoosers::ChooserText(kTextsID, kCancelText, title);
  p.cancel = NewControl(p.window, &kCancelBox, title, true, 0, 0, 1, pushButProc, 0);
  for (int i = 0; i < 3; ++i) {
    Rect r = {SInt16(kBarTop + i * kBarStep), kBarLeft, SInt16(kBarTop + i * kBarStep + 16), kBarRight};
    p.bars[i] = NewControl(p.window, &r, reinterpret_cast<ConstStr255Param>("\0"), true,
                           SInt16(Component(p.in, i) >> 8), 0, 255, scrollBarProc, i);
  }
  gPicker = &p;
  SInt16 outcome = nbchoosers::RunModal(
      p.window, [&](Point local) { return Click(p, local); }, [&] { DrawAll(p); });
  // Read while the window and its bars still exist; any outcome other than OK leaves *outColor
  // alone.
  if (outcome == 1) *outColor = Current(p);
  gPicker = nullptr;
  nbchoosers::CloseModalWindow(p.window);
  SetPort(saved);
  return outcome == 1;
}

}  // extern "C"
