/*
** Moving and resizing windows, and the modal tracking loops behind the
** frame's parts: dragging an outline, growing, the close and zoom boxes.
**
** The loops ask for no events: each turn reads the next native input
** through WaitMouseUp, so they follow the mouse headless as well as on a
** screen, and they end on the mouse-up that WaitMouseUp consumes. What they
** show while tracking (an outline, a pressed box) is state the screen
** composition draws, so nothing is left behind when they end.
*/
#include <algorithm>
#include <vector>

#include "platform/events/events.h"
#include "platform/events/events_internal.h"
#include "platform/windows/wm_internal.h"

namespace nbwm {

namespace {

constexpr SInt16 kOutsideHalf = -32768;

WindowPeek Peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }

Point MouseLocalTo(GrafPtr port) {
  Point p = nbevents::MouseGlobal();
  if (port) {
    p.h = SInt16(p.h - port->globalOffset.h + port->portBits.bounds.left);
    p.v = SInt16(p.v - port->globalOffset.v + port->portBits.bounds.top);
  }
  return p;
}

SInt16 Clamp(SInt32 value, SInt32 low, SInt32 high) {
  if (high < low) high = low;
  return SInt16(std::clamp(value, low, high));
}

/* Shows `rgn` (local to `port`) as the tracking outline, clipped to what the
   port may draw in. */
void ShowOutline(GrafPtr port, RgnHandle rgn) {
  if (gWM.outline == nullptr) gWM.outline = NewRgn();
  if (gWM.outline == nullptr) return;
  CopyRgn(rgn, gWM.outline);
  LocalToGlobalRgn(port, gWM.outline);
  if (gWM.outlineClip == nullptr && port) {
    gWM.outlineClip = NewRgn();
    if (gWM.outlineClip) {
      SectRgn(port->clipRgn, port->visRgn, gWM.outlineClip);
      LocalToGlobalRgn(port, gWM.outlineClip);
    }
  }
}

void HideOutline() {
  if (gWM.outline) DisposeRgn(gWM.outline);
  if (gWM.outlineClip) DisposeRgn(gWM.outlineClip);
  gWM.outline = gWM.outlineClip = nullptr;
}

Boolean TrackFrameBox(WindowPtr theWindow, SInt16 part) {
  WindowPeek w = Peek(theWindow);
  if (!IsWindow(theWindow)) return kFalse;
  FrameGeometry g = GeometryOf(w);
  Rect box = part == inGoAway ? g.closeBox : g.zoomBox;
  gWM.pressedWindow = w;
  while (WaitMouseUp())
    gWM.pressedPart = PtInRect(nbevents::MouseGlobal(), &box) ? part : SInt16(0);
  gWM.pressedWindow = nullptr;
  gWM.pressedPart = 0;
  return PtInRect(nbevents::MouseGlobal(), &box) ? kTrue : kFalse;
}

void ResizeBuffer(WindowPeek w, SInt16 width, SInt16 height) {
  GrafPtr port = &w->port;
  SInt32 oldWidth = port->portBits.bounds.right - port->portBits.bounds.left;
  SInt32 oldHeight = port->portBits.bounds.bottom - port->portBits.bounds.top;
  SInt32 keepWidth = std::min<SInt32>(oldWidth, width);
  SInt32 keepHeight = std::min<SInt32>(oldHeight, height);
  SInt32 oldPitch = (port->portBits.rowBytes & kRowBytesMask) / 4;
  std::vector<uint32_t> kept(size_t(std::max(keepWidth, 0)) * size_t(std::max(keepHeight, 0)));
  const auto* from = reinterpret_cast<const uint32_t*>(port->portBits.baseAddr);
  for (SInt32 y = 0; y < keepHeight && from; ++y)
    std::copy_n(from + size_t(y) * size_t(oldPitch), keepWidth, kept.begin() + y * keepWidth);
  Point origin = {port->portRect.top, port->portRect.left};
  if (QDSetPortBuffer(port, width, height) != noErr) return;
  auto* to = reinterpret_cast<uint32_t*>(port->portBits.baseAddr);
  SInt32 pitch = (port->portBits.rowBytes & kRowBytesMask) / 4;
  for (SInt32 y = 0; y < keepHeight; ++y)
    std::copy_n(kept.begin() + y * keepWidth, keepWidth, to + size_t(y) * size_t(pitch));
  GrafPtr saved = qd.thePort;
  qd.thePort = port;
  SetOrigin(origin.h, origin.v);
  qd.thePort = saved;
  CalcVis(w);
}

}  // namespace

}  // namespace nbwm

using namespace nbwm;

extern "C" {

void MoveWindow(WindowPtr theWindow, SInt16 hGlobal, SInt16 vGlobal, Boolean front) {
  WindowPeek w = Peek(theWindow);
  if (!IsWindow(theWindow)) return;
  Rect c = ContentRect(w);
  SInt16 dh = SInt16(hGlobal - c.left), dv = SInt16(vGlobal - c.top);
  OffsetRgn(w->strucRgn, dh, dv);
  OffsetRgn(w->contRgn, dh, dv);
  OffsetRgn(w->updateRgn, dh, dv);
  theWindow->globalOffset.h = SInt16(theWindow->globalOffset.h + dh);
  theWindow->globalOffset.v = SInt16(theWindow->globalOffset.v + dv);
  if (front) SelectWindow(theWindow);
}

void SizeWindow(WindowPtr theWindow, SInt16 w, SInt16 h, Boolean fUpdate) {
  WindowPeek win = Peek(theWindow);
  if (!IsWindow(theWindow) || w <= 0 || h <= 0) return;
  Rect old = ContentRect(win);
  ResizeBuffer(win, w, h);
  Rect now = {old.top, old.left, SInt16(old.top + h), SInt16(old.left + w)};
  if (theWindow->portBits.bounds.right - theWindow->portBits.bounds.left != w) return;
  SetFrameRegions(win, now);
  SectRgn(win->updateRgn, win->contRgn, win->updateRgn);
  if (fUpdate) {
    RgnHandle added = NewRgn();
    RgnHandle before = NewRgn();
    if (added && before) {
      RectRgn(before, &old);
      DiffRgn(win->contRgn, before, added);
      UnionRgn(win->updateRgn, added, win->updateRgn);
    }
    DisposeRgn(added);
    DisposeRgn(before);
  }
}

SInt32 GrowWindow(WindowPtr theWindow, Point startPt, const Rect* sizeRect) {
  WindowPeek w = Peek(theWindow);
  if (!IsWindow(theWindow)) return 0;
  Rect c = ContentRect(w);
  FrameGeometry g = GeometryOf(w);
  SInt32 width0 = c.right - c.left, height0 = c.bottom - c.top;
  Rect limits = sizeRect ? *sizeRect : Rect{1, 1, 32767, 32767};
  SInt16 width = SInt16(width0), height = SInt16(height0);
  RgnHandle outline = NewRgn();
  auto track = [&] {
    Point m = nbevents::MouseGlobal();
    width = Clamp(width0 + m.h - startPt.h, limits.left, limits.right);
    height = Clamp(height0 + m.v - startPt.v, limits.top, limits.bottom);
    if (outline == nullptr || gWM.port == nullptr) return;
    Rect frame = {g.structure.top, g.structure.left, SInt16(c.top + height + 1),
                  SInt16(c.left + width + 1)};
    RectRgn(outline, &frame);
    ShowOutline(gWM.port, outline);
  };
  while (WaitMouseUp()) track();
  track();
  HideOutline();
  DisposeRgn(outline);
  if (width == width0 && height == height0) return 0;
  return SInt32(UInt32(UInt16(height)) << 16 | UInt16(width));
}

void ZoomWindow(WindowPtr theWindow, SInt16 partCode, Boolean front) {
  WindowPeek w = Peek(theWindow);
  if (!IsWindow(theWindow) || w->dataHandle == nullptr) return;
  auto* state = reinterpret_cast<WStatePtr>(*w->dataHandle);
  Rect target;
  if (partCode == inZoomOut) {
    state->userState = ContentRect(w);
    target = state->stdState;
  } else if (partCode == inZoomIn) {
    target = state->userState;
  } else {
    return;
  }
  MoveWindow(theWindow, target.left, target.top, kFalse);
  SizeWindow(theWindow, SInt16(target.right - target.left), SInt16(target.bottom - target.top),
             kFalse);
  GrafPtr saved = qd.thePort;
  qd.thePort = theWindow;
  EraseRect(&theWindow->portRect);
  qd.thePort = saved;
  UnionRgn(w->updateRgn, w->contRgn, w->updateRgn);
  if (front) SelectWindow(theWindow);
}

Boolean TrackBox(WindowPtr theWindow, Point /*thePt*/, SInt16 partCode) {
  return TrackFrameBox(theWindow, partCode);
}

Boolean TrackGoAway(WindowPtr theWindow, Point /*thePt*/) {
  return TrackFrameBox(theWindow, inGoAway);
}

SInt32 DragGrayRgn(RgnHandle theRgn, Point startPt, const Rect* limitRect, const Rect* slopRect,
                   SInt16 axis, DragGrayRgnProcPtr actionProc) {
  GrafPtr port = qd.thePort;
  const Rect open = {-32767, -32767, 32767, 32767};
  Rect limit = limitRect ? *limitRect : open;
  Rect slop = slopRect ? *slopRect : limit;
  RgnHandle moved = NewRgn();
  SInt16 dh = 0, dv = 0;
  bool inside = true;
  auto track = [&] {
    Point m = MouseLocalTo(port);
    inside = PtInRect(m, &slop);
    Point pinned = {Clamp(m.v, limit.top, limit.bottom - 1), Clamp(m.h, limit.left, limit.right - 1)};
    dh = axis == vAxisOnly ? SInt16(0) : SInt16(pinned.h - startPt.h);
    dv = axis == hAxisOnly ? SInt16(0) : SInt16(pinned.v - startPt.v);
    if (moved == nullptr || theRgn == nullptr) return;
    if (inside) {
      CopyRgn(theRgn, moved);
      OffsetRgn(moved, dh, dv);
      ShowOutline(port, moved);
    } else if (gWM.outline) {
      SetEmptyRgn(gWM.outline);
    }
  };
  while (WaitMouseUp()) {
    track();
    if (actionProc) actionProc();
  }
  track();
  HideOutline();
  DisposeRgn(moved);
  if (!inside) return kDragReleasedOutside;
  return SInt32(UInt32(UInt16(dv)) << 16 | UInt16(dh));
}

void DragWindow(WindowPtr theWindow, Point startPt, const Rect* boundsRect) {
  WindowPeek w = Peek(theWindow);
  if (!IsWindow(theWindow) || gWM.port == nullptr || !WaitMouseUp()) return;
  bool command = (nbevents::CurrentModifiers() & cmdKey) != 0;
  Rect bounds = boundsRect ? *boundsRect : (*gWM.gray)->rgnBBox;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(gWM.port);
  RgnHandle savedClip = NewRgn();
  RgnHandle outline = NewRgn();
  SInt32 offset = kDragReleasedOutside;
  if (savedClip && outline) {
    GetClip(savedClip);
    SetClip(gWM.gray);
    ClipAbove(command ? w : Peek(FrontWindow()));
    CopyRgn(w->strucRgn, outline);
    offset = DragGrayRgn(outline, startPt, &bounds, &bounds, noConstraint, nullptr);
    SetClip(savedClip);
  }
  DisposeRgn(savedClip);
  DisposeRgn(outline);
  SetPort(saved);
  SInt16 dv = SInt16(UInt32(offset) >> 16), dh = SInt16(offset & 0xFFFF);
  if (dv != kOutsideHalf) {
    Rect c = ContentRect(w);
    MoveWindow(theWindow, SInt16(c.left + dh), SInt16(c.top + dv), kFalse);
  }
  if (!command) SelectWindow(theWindow);
}

}  // extern "C"
