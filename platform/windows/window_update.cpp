/*
** Update regions: invalidation and validation in a window's local
** coordinates, the narrowing of the visible region while an update is drawn,
** and the calls that recompute what is visible.
**
** Update regions are kept in global coordinates and clipped to the content,
** so that moving a window carries them along and nothing outside the content
** ever asks for an update. A window's buffer always holds its whole content,
** so outside an update its visible region is simply the whole buffer.
*/
#include "platform/events/events_internal.h"
#include "platform/windows/wm_internal.h"

namespace nbwm {

namespace {

void BufferOffset(GrafPtr port, SInt16* dh, SInt16* dv) {
  *dh = SInt16(port->globalOffset.h - port->portBits.bounds.left);
  *dv = SInt16(port->globalOffset.v - port->portBits.bounds.top);
}

WindowPeek CurrentWindow() {
  GrafPtr port = qd.thePort;
  return IsWindow(port) ? reinterpret_cast<WindowPeek>(port) : nullptr;
}

/* Adds (or removes) a local region of the current window. */
void ChangeUpdate(RgnHandle local, bool add) {
  WindowPeek w = CurrentWindow();
  if (w == nullptr || local == nullptr) return;
  RgnHandle global = NewRgn();
  if (global == nullptr) return;
  CopyRgn(local, global);
  LocalToGlobalRgn(&w->port, global);
  if (add) {
    SectRgn(global, w->contRgn, global);
    UnionRgn(w->updateRgn, global, w->updateRgn);
  } else {
    DiffRgn(w->updateRgn, global, w->updateRgn);
  }
  DisposeRgn(global);
}

void ChangeUpdateRect(const Rect* r, bool add) {
  if (r == nullptr) return;
  RgnHandle rgn = NewRgn();
  if (rgn == nullptr) return;
  RectRgn(rgn, r);
  ChangeUpdate(rgn, add);
  DisposeRgn(rgn);
}

/* ScrollRect reports the strip it uncovered; in a window that strip must be
   drawn again, so it joins the update region. */
void InvalidateScrolled(GrafPtr port, RgnHandle uncovered) {
  if (!IsWindow(port)) return;
  GrafPtr saved = qd.thePort;
  qd.thePort = port;
  ChangeUpdate(uncovered, true);
  qd.thePort = saved;
}

}  // namespace

void LocalToGlobalRgn(GrafPtr port, RgnHandle rgn) {
  SInt16 dh, dv;
  BufferOffset(port, &dh, &dv);
  OffsetRgn(rgn, dh, dv);
}

void GlobalToLocalRgn(GrafPtr port, RgnHandle rgn) {
  SInt16 dh, dv;
  BufferOffset(port, &dh, &dv);
  OffsetRgn(rgn, SInt16(-dh), SInt16(-dv));
}

void InstallScrollInvalidation() { QDSetScrollHook(InvalidateScrolled); }

}  // namespace nbwm

using namespace nbwm;

extern "C" {

void InvalRect(const Rect* badRect) { ChangeUpdateRect(badRect, true); }
void InvalRgn(RgnHandle badRgn) { ChangeUpdate(badRgn, true); }
void ValidRect(const Rect* goodRect) { ChangeUpdateRect(goodRect, false); }
void ValidRgn(RgnHandle goodRgn) { ChangeUpdate(goodRgn, false); }

void BeginUpdate(WindowPtr theWindow) {
  if (!IsWindow(theWindow)) return;
  auto* w = reinterpret_cast<WindowPeek>(theWindow);
  RgnHandle local = NewRgn();
  if (local == nullptr) return;
  CopyRgn(w->updateRgn, local);
  GlobalToLocalRgn(theWindow, local);
  SectRgn(theWindow->visRgn, local, theWindow->visRgn);
  DisposeRgn(local);
  /* Emptied now, so that whatever the drawing invalidates survives it. */
  SetEmptyRgn(w->updateRgn);
  nbevents::ForgetUpdateOffer(w);
  reinterpret_cast<WindowDefInfo*>(*w->windowDefProc)->inUpdate = kTrue;
}

void EndUpdate(WindowPtr theWindow) {
  if (!IsWindow(theWindow)) return;
  auto* w = reinterpret_cast<WindowPeek>(theWindow);
  RectRgn(theWindow->visRgn, &theWindow->portBits.bounds);
  reinterpret_cast<WindowDefInfo*>(*w->windowDefProc)->inUpdate = kFalse;
}

void ClipAbove(WindowPeek window) {
  if (gWM.port == nullptr) return;
  RgnHandle clip = gWM.port->clipRgn;
  SectRgn(clip, gWM.gray, clip);
  for (WindowPeek w = gWM.list; w && w != window; w = w->nextWindow)
    if (w->visible) DiffRgn(clip, w->strucRgn, clip);
}

void CalcVis(WindowPeek window) {
  if (!IsWindow(reinterpret_cast<GrafPtr>(window))) return;
  if (reinterpret_cast<WindowDefInfo*>(*window->windowDefProc)->inUpdate) return;
  RectRgn(window->port.visRgn, &window->port.portBits.bounds);
}

void CalcVisBehind(WindowPeek startWindow, RgnHandle /*clobberedRgn*/) {
  for (WindowPeek w = startWindow; w && IsWindow(&w->port); w = w->nextWindow) CalcVis(w);
}

void PaintOne(WindowPeek window, RgnHandle clobberedRgn) {
  /* Frames are composed afresh each time the screen is shown; only the
     content that was clobbered needs its owner to draw it again. */
  if (clobberedRgn == nullptr || !IsWindow(reinterpret_cast<GrafPtr>(window))) return;
  RgnHandle exposed = NewRgn();
  if (exposed == nullptr) return;
  SectRgn(clobberedRgn, window->contRgn, exposed);
  UnionRgn(window->updateRgn, exposed, window->updateRgn);
  DisposeRgn(exposed);
}

}  // extern "C"
