/*
** Small custom-control routines shared by the dialogs and the windows: the
** missing-value text switch, the small label style and the dimmed look.
*/
#include "draw_helpers.h"
#include "app_shell.h"

#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/windows/windows.h"
#include "value_text.h"

namespace {

// Four 16-bit words; GetRectResource takes nothing from a shorter handle.
constexpr SInt16 kRectResourceSize = 8;
constexpr SInt16 kLabelSize = 8, kSmallSystemFont = -3;

}  // namespace

extern "C" {

void UseAltMissingText(void) { SetAlternateMissingText(kTrue); }

void UseStdMissingText(void) { SetAlternateMissingText(kFalse); }

// Clears every other pixel to the background, so it must run after the content it dims. The pen
// ends up normal, not as the caller had it.
void DimRect(const Rect* rect) {
  PenPat(&qd.gray);
  PenMode(patBic);
  PaintRect(rect);
  PenNormal();
}

void EraseAndInvalRect(const Rect* rect) {
  Rect r = *rect;
  // The extra pixel takes in lines drawn on the right and bottom coordinates themselves, as
  // FrameShadowRect does.
  r.right = SInt16(r.right + 1);
  r.bottom = SInt16(r.bottom + 1);
  EraseRect(&r);
  InvalRect(&r);
}

void LocalRectToGlobal(GrafPtr port, Rect* rect) {
  GrafPtr saved;
  GetPort(&saved);
  // LocalToGlobal works in the current port, hence the switch and the restore below.
  SetPort(port);
  Point tl = {rect->top, rect->left}, br = {rect->bottom, rect->right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  SetRect(rect, tl.h, tl.v, br.h, br.v);
  SetPort(saved);
}

void GetRectResource(SInt16 id, Rect* rect) {
  // A missing or short resource leaves the caller an empty rectangle.
  SetRect(rect, 0, 0, 0, 0);
  Handle h = GetResource('RECT', id);
  if (h == nullptr || *h == nullptr) return;
  if (GetHandleSize(h) >= kRectResourceSize) {
    const SInt16* f = reinterpret_cast<const SInt16*>(*h);
    // The words are stored top, left, bottom, right, while SetRect wants left, top, right, bottom.
    SetRect(rect, f[1], f[0], f[3], f[2]);
  }
}

// Nothing is saved here: font, size, mode and colours stay set in the current port.
void SetSmallLabelTextStyle(SInt16 mode, const RGBColor* fore, const RGBColor* back) {
  TextSize(kLabelSize);
  TextFont(kSmallSystemFont);
  TextFace(0);
  TextMode(mode);
  SetForeRGB(fore);
  SetBackRGB(back);
  BindTextAttributes();
}
}
