/*
** Push buttons the program draws itself in five looks, with their own mouse
** tracking; pop-up boxes (a shadowed field with the current choice and a
** down arrow); and the placement of pop-up menus so that a menu stays on
** the screen that holds its anchor point, moved only as far as it must.
**
** A pressed button keeps its pressed look for at least 6 ticks from the
** first press, so a quick click still shows.
*/
#include "draw_helpers.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/intl/script.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "dialogs/custom_internal.h"

namespace {

constexpr SInt32 kPressedTicks = 6;
constexpr SInt16 kRoundCorner = 6, kShadowCorner = 9;
constexpr SInt16 kArrowCell = 16, kPopUpTextInset = 11, kPopUpTextInsetRTL = 27, kPopUpArrowRoom = 27;
const RGBColor kDarkGray = {0x4000, 0x4000, 0x4000};
const RGBColor kBlackRGB = {0, 0, 0};

Rect Inset(const Rect& r, SInt16 d) {
  Rect out = r;
  InsetRect(&out, d, d);
  return out;
}

/* Styles 0 to 3 centre the label in a band as high as ascent + descent. */
void DrawCenteredLabel(ConstStr255Param label, const Rect& r) {
  if (label == nullptr) return;
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 height = SInt16(info.ascent + info.descent);
  Rect band = r;
  band.top = SInt16((r.bottom + r.top) / 2 + 1 - height / 2);
  band.bottom = SInt16(band.top + height);
  DrawFittedText(label, &band, kJustCenter);
}

/* Style 2: the rounded shape moved one pixel right and down, filled dark
   gray only where it lies inside the full rectangle and outside the shape. */
void DrawRoundedShadow(const Rect& full, const Rect& shape) {
  RgnHandle shadow = NewRgn(), body = NewRgn(), bounds = NewRgn();
  if (shadow != nullptr && body != nullptr && bounds != nullptr) {
    Rect moved = shape;
    OffsetRect(&moved, 1, 1);
    OpenRgn();
    FrameRoundRect(&moved, kShadowCorner, kShadowCorner);
    CloseRgn(shadow);
    OpenRgn();
    FrameRoundRect(&shape, kShadowCorner, kShadowCorner);
    CloseRgn(body);
    RectRgn(bounds, &full);
    SectRgn(shadow, bounds, shadow);
    DiffRgn(shadow, body, shadow);
    RGBForeColor(&kDarkGray);
    PaintRgn(shadow);
    RGBForeColor(&kBlackRGB);
  }
  if (shadow != nullptr) DisposeRgn(shadow);
  if (body != nullptr) DisposeRgn(body);
  if (bounds != nullptr) DisposeRgn(bounds);
}

Rect LessRightBottom(const Rect& r, SInt16 d) {
  return Rect{r.top, r.left, SInt16(r.bottom - d), SInt16(r.right - d)};
}

}  // namespace

extern "C" {

void DrawCustomButtonFrame(ConstStr255Param label, const Rect* rect, SInt32 style) {
  PenNormal();
  const Rect& r = *rect;
  switch (style) {
    case kButtonRect: FrameRect(&r); break;
    case kButtonRounded: FrameRoundRect(&r, kRoundCorner, kRoundCorner); break;
    case kButtonRoundedShadow: {
      Rect shape = LessRightBottom(r, 1);
      FrameRoundRect(&shape, kShadowCorner, kShadowCorner);
      DrawRoundedShadow(r, shape);
      break;
    }
    case kButtonRectShadow: {
      Rect body = LessRightBottom(r, 2);
      FrameRect(&body);
      MoveTo(SInt16(r.left + 2), SInt16(r.bottom - 1));
      LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
      LineTo(SInt16(r.right - 1), SInt16(r.top + 2));
      break;
    }
    case kButton3D:
      if (label != nullptr) DrawRaisedTextButton(label, &r);
      return;
    default: return;
  }
  DrawCenteredLabel(label, r);
}

void DrawCustomButtonPressed(ConstStr255Param label, const Rect* rect, SInt32 style) {
  const Rect& r = *rect;
  switch (style) {
    case kButtonRect: {
      Rect in = Inset(r, 1);
      InvertRect(&in);
      break;
    }
    case kButtonRounded: {
      Rect in = Inset(r, 1);
      InvertRoundRect(&in, kRoundCorner, kRoundCorner);
      break;
    }
    case kButtonRoundedShadow: {
      Rect in = Inset(LessRightBottom(r, 1), 1);
      InvertRoundRect(&in, kShadowCorner, kShadowCorner);
      break;
    }
    case kButtonRectShadow: {
      Rect in = Inset(LessRightBottom(r, 2), 1);
      InvertRect(&in);
      break;
    }
    case kButton3D:
      if (label != nullptr) DrawPressedTextButton(label, &r);
      break;
    default: break;
  }
}

Boolean TrackCustomButtonStyled(ConstStr255Param label, const Rect* rect, SInt32 style, Point pt) {
  if (!PtInRect(pt, rect)) return kFalse;
  RGBBackColor(&sysFaceRGB);
  const UInt32 pressedAt = TickCount();
  DrawCustomButtonPressed(label, rect, style);
  bool inside = true;
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    const bool now = PtInRect(mouse, rect);
    if (now == inside) continue;
    inside = now;
    /* The inverted looks are undone by inverting again; the drawn ones by
       drawing the other look. */
    if (style == kButton3D) {
      inside ? DrawCustomButtonPressed(label, rect, style) : DrawCustomButtonFrame(label, rect, style);
    } else {
      DrawCustomButtonPressed(label, rect, style);
    }
  }
  Point release;
  GetMouse(&release);
  inside = PtInRect(release, rect) && inside;
  if (inside) {
    const UInt32 shown = TickCount() - pressedAt;
    UInt32 end = 0;
    if (shown < UInt32(kPressedTicks)) Delay(SInt32(kPressedTicks - shown), &end);
    if (style == kButton3D) {
      DrawCustomButtonFrame(label, rect, style);
    } else {
      DrawCustomButtonPressed(label, rect, style);
    }
  }
  return inside ? kTrue : kFalse;
}

Boolean TrackCustomButton(const Rect* rect) {
  Rect in = Inset(*rect, 1);
  bool inverted = true;
  InvertRoundRect(&in, kRoundCorner, kRoundCorner);
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    if (PtInRect(mouse, rect) != inverted) {
      inverted = !inverted;
      InvertRoundRect(&in, kRoundCorner, kRoundCorner);
    }
  }
  Point release;
  GetMouse(&release);
  const bool inside = PtInRect(release, rect) && inverted;
  if (inverted) InvertRoundRect(&in, kRoundCorner, kRoundCorner);
  return inside ? kTrue : kFalse;
}

Boolean PtInEnabledItemRect(Point pt, const EnabledItemRecord* item) {
  return item != nullptr && item->enabled && PtInRect(pt, &item->rect) ? kTrue : kFalse;
}

void FrameShadowRect(const Rect* rect) {
  FrameRect(rect);
  PenNormal();
  MoveTo(SInt16(rect->left + 1), rect->bottom);
  LineTo(rect->right, rect->bottom);
  MoveTo(rect->right, SInt16(rect->top + 1));
  LineTo(rect->right, rect->bottom);
}

/* The shell's about box draws its pop-up field through the dialog hooks. */
[[maybe_unused]] const bool gPopUpBoxInstalled = [] {
  DialogHooks hooks{};
  InstallDialogHooks(nullptr, &hooks);
  hooks.drawPopUpBox = DrawPopUpBox;
  InstallDialogHooks(&hooks, nullptr);
  return true;
}();

void DrawPopUpBox(StringPtr text, const Rect* rect) {
  RGBColor savedBack;
  GetBackColor(&savedBack);
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
  EraseRect(rect);
  FrameShadowRect(rect);
  SqueezeString(text, SInt16(rect->right - rect->left - kPopUpArrowRoom));
  const SInt16 width = StringWidth(text);
  const bool rightToLeft = GetSysDirection() != 0;
  FontInfo info;
  GetFontInfo(&info);
  RgnHandle savedClip = NewRgn();
  if (savedClip != nullptr) GetClip(savedClip);
  Rect clip = *rect;
  clip.bottom = SInt16(clip.bottom - 1);
  ClipToRectInCurrentClip(&clip);
  const SInt16 textLeft = SInt16(rect->left + (rightToLeft ? kPopUpTextInsetRTL : kPopUpTextInset));
  MoveTo(textLeft, SInt16(rect->top + info.ascent + 1));
  DrawString(text);
  Rect cell = {0, 0, 0, 0};
  if (!rightToLeft && textLeft + width < rect->right - kArrowCell) {
    cell = Rect{rect->top, SInt16(rect->right - kArrowCell), rect->bottom, rect->right};
  } else if (rightToLeft && rect->left + 2 + kArrowCell <= textLeft) {
    cell = Rect{rect->top, SInt16(rect->left + 2), rect->bottom, SInt16(rect->left + 2 + kArrowCell)};
  }
  if (!EmptyRect(&cell)) PlotNSICN(kPopUpArrowSICN, kPopUpArrowIndex, &cell, kFalse, srcOr);
  if (savedClip != nullptr) {
    SetClip(savedClip);
    DisposeRgn(savedClip);
  }
  RGBBackColor(&savedBack);
}

}  // extern "C"

namespace {

/* The screen the menu must stay on: the device that holds the anchor, or
   else the first that meets the menu. */
Rect ScreenFor(Point anchor, const Rect& menu) {
  for (GDHandle device = GetDeviceList(); device != nullptr; device = GetNextDevice(device)) {
    if (PtInRect(anchor, &(**device).gdRect)) return (**device).gdRect;
  }
  for (GDHandle device = GetDeviceList(); device != nullptr; device = GetNextDevice(device)) {
    Rect meet;
    if (SectRect(&menu, &(**device).gdRect, &meet)) return (**device).gdRect;
  }
  RgnHandle gray = GetGrayRgn();
  return gray != nullptr ? (**gray).rgnBBox : qd.screenBits.bounds;
}

SInt16 Shift(SInt16 low, SInt16 high, SInt16 screenLow, SInt16 screenHigh) {
  if (high > screenHigh) return SInt16(screenHigh - high);
  if (low < screenLow) return SInt16(screenLow - low);
  return 0;
}

/* Wholly inside, not merely meeting: the rectangle's region is its own
   intersection with the region (the desktop can have holes between
   screens that a bounding box would hide). */
bool RectWithinRgn(const Rect* r, RgnHandle rgn) {
  RgnHandle own = NewRgn(), common = NewRgn();
  bool inside = false;
  if (own != nullptr && common != nullptr) {
    RectRgn(own, r);
    SectRgn(own, rgn, common);
    inside = !EmptyRgn(own) && EqualRgn(own, common);
  }
  if (own != nullptr) DisposeRgn(own);
  if (common != nullptr) DisposeRgn(common);
  return inside;
}

}  // namespace

Point PlacePopUpMenu(MenuHandle menu, SInt16 item, Point global) {
  Rect r = {global.v, global.h, SInt16(global.v + (**menu).menuHeight), SInt16(global.h + (**menu).menuWidth)};
  const SInt16 mdef = GetMenuDefinition(menu);
  if (mdef != 0) {
    Point exchanged = {global.h, global.v};
    SInt16 which = item;
    DoMDef(mPopUpMsg, menu, &r, exchanged, &which, mdef);
  }
  RgnHandle desk = GetGrayRgn();
  if (desk != nullptr && RectWithinRgn(&r, desk)) return global;
  const Rect screen = ScreenFor(global, r);
  global.h = SInt16(global.h + Shift(r.left, r.right, screen.left, screen.right));
  global.v = SInt16(global.v + Shift(r.top, r.bottom, screen.top, screen.bottom));
  return global;
}

extern "C" {

SInt32 PopUpMenuAtRect(MenuHandle menu, SInt16 item, Point pt, const Rect*) {
  if (menu == nullptr) return 0;
  LocalToGlobal(&pt);
  GrafPtr saved;
  GetPort(&saved);
  GrafPtr wm = nullptr;
  GetCWMgrPort(&wm);
  if (wm != nullptr) SetPort(wm);
  CalcMenuSize(menu);
  pt = PlacePopUpMenu(menu, item, pt);
  SetPort(saved);
  return PopUpMenuSelect(menu, pt.v, pt.h, item);
}

SInt32 DoMDef(SInt16 message, MenuHandle menu, Rect* rect, Point hitPt, SInt16* item, SInt16 mdefID) {
  ProcPtr proc = ASI_CodeResource(kCodeResourceLookup, 'MDEF', mdefID, nullptr);
  if (proc == nullptr) return 0;
  reinterpret_cast<MenuDefProcPtr>(reinterpret_cast<void (*)()>(proc))(message, menu, rect, hitPt, item);
  return 1;
}

}  // extern "C"
