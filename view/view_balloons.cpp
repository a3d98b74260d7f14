/*
** Balloon help of a view window (message 431). The frame parts each have
** a text of the long string list 'Wst#' 1100, shown over the part; inside
** the page area the page composite asks the topmost item under the mouse
** for its own balloon (527) and shows the view's page text when no item
** has one. The browser pane's tile answers for itself when it can.
**
** Rects go to the hints in global coordinates; the balloon's tip is the
** event's own mouse point, passed through unchanged.
*/
#include <algorithm>

#include "app_shell.h"
#include "browser_messages.h"
#include "hints.h"
#include "om_selections.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_set.h"

namespace {

enum : SInt16 {
  kCalculateText = 1,
  kHScrollText = 2,
  kVScrollText = 3,
  kCornerText = 5,
  kHRulerText = 6,
  kVRulerText = 7,
  kRulerBandText = 8,
  kToggleText = 4,
  kPagesText = 12,
  kPaneText = 13,
  kElsewhereText = 14,
};

/* A window rect of the view in global coordinates (the port at (0, 0)). */
Rect GlobalRect(const ViewRecord* view, Rect r) {
  GrafPtr saved;
  GetPort(&saved);
  SetPort(view->port);
  SetOrigin(0, 0);
  Point a{r.top, r.left}, b{r.bottom, r.right};
  LocalToGlobal(&a);
  LocalToGlobal(&b);
  SetPort(saved);
  return Rect{a.v, a.h, b.v, b.h};
}

void ShowFromList(const ViewRecord* view, SInt16 item, const Rect& windowRect, Point tip) {
  const Rect global = GlobalRect(view, windowRect);
  DisplayBalloonHintFromRes(kViewBalloonTexts, item, &global, tip);
}

bool In(Point p, const Rect& r) { return PtInRect(p, &r); }

/* The rulers' zones (shown rulers only): the corner, each ruler, and the
   band beyond the pages where a ruler is cut short. */
SInt16 RulerZone(const ViewRecord* view, Point p, Rect* zone) {
  const ViewRulerSettings& s = view->rulers;
  if (s.rulersShown == 0) return 0;
  if (In(p, s.rulerCorner)) {
    *zone = s.rulerCorner;
    return kCornerText;
  }
  if (In(p, s.hRuler)) {
    *zone = s.hRuler;
    return kHRulerText;
  }
  if (In(p, s.vRuler)) {
    *zone = s.vRuler;
    return kVRulerText;
  }
  const Rect band{s.rulerCorner.top, s.rulerCorner.left, view->contentRect.bottom, view->contentRect.right};
  if (In(p, band) && !In(p, view->contentRect)) {
    *zone = band;
    return kRulerBandText;
  }
  return 0;
}

bool PaneTakesBalloon(const ViewRecord* view, EventContext* context) {
  if (view->browserTile == 0) return false;
  TileEventMessage m{};
  m.header.target = view->browserTile;
  m.header.code = kWinPointHelp;
  m.context = context;
  return OMSendMessage(&m.header) == kOMDone;
}

}  // namespace

extern "C" {

OMStatus ViewFrameBalloon(ViewRecord* view, EventContext* context) {
  if (view == nullptr || view->signature != kViewSignature || view->port == nullptr || context == nullptr)
    return kOMNotHandled;
  const Point p = context->local;
  const Point tip = context->event.where;
  if (In(p, view->contentRect)) {
    if (view->pageComposite == 0) return kOMDone;
    WindowEventMessage forward{};
    forward.header.target = view->pageComposite;
    forward.header.code = kWinPointHelp;
    forward.context = context;
    return OMSendMessage(&forward.header);
  }
  Rect zone{};
  SInt16 item = RulerZone(view, p, &zone);
  if (item == 0 && In(p, view->calcBoxRect)) {
    zone = view->calcBoxRect;
    item = kCalculateText;
  }
  if (item == 0 && In(p, view->hScrollRect)) {
    zone = view->hScrollRect;
    item = kHScrollText;
  }
  if (item == 0 && In(p, view->vScrollRect)) {
    zone = view->vScrollRect;
    item = kVScrollText;
  }
  if (item == 0 && ViewToggleHit(view, p)) {
    zone = view->zoomBoxRect;
    item = kToggleText;
  }
  if (item == 0) item = ViewHeaderBalloonZone(view, p, &zone);
  if (item == 0 && view->paneWidth > 0 && In(p, view->paneRect)) {
    if (PaneTakesBalloon(view, context)) return kOMDone;
    zone = view->paneRect;
    item = kPaneText;
  }
  if (item == 0) {
    zone = Rect{p.v, p.h, SInt16(p.v + 1), SInt16(p.h + 1)};
    item = kElsewhereText;
  }
  ShowFromList(view, item, zone, tip);
  return kOMDone;
}

OMStatus ViewPageBalloon(ObjectID page, ViewRecord* view, EventContext* context) {
  if (view == nullptr || view->signature != kViewSignature || view->port == nullptr || context == nullptr)
    return kOMNotHandled;
  Point at = context->local;
  ViewWindowToViewPoint(view, &at);
  /* The topmost item under the mouse: the list comes front first. */
  ComPartListMessage items{};
  items.header.target = page;
  items.header.code = kComPartList;
  ObjectID hit = 0;
  if (OMSendMessage(&items.header) == kOMDone && items.list != nullptr) {
    const UInt32 n = IdListCount(items.list);
    for (UInt32 i = 0; i < n && hit == 0; ++i) {
      ItemPointMessage ask{};
      ask.header.target = reinterpret_cast<const ObjectID*>(*items.list)[i];
      ask.header.code = kItemHitTest;
      ask.point = at;
      if (OMSendMessage(&ask.header) == kOMDone && ask.value != kHitNothing) hit = ask.header.target;
    }
    DisposeHandle(items.list);
  }
  if (hit != 0) {
    ItemBalloonMessage ask{};
    ask.header.target = hit;
    ask.header.code = kItemBalloonHelp;
    ask.point = at;
    const OMStatus status = OMSendMessage(&ask.header);
    if (status == kOMDone && ask.found != 0) {
      Rect hot = ask.rect;
      ViewToWindowRect(view, &hot);
      const Rect global = GlobalRect(view, hot);
      if (ask.text != nullptr) {
        const SInt32 length = std::min<SInt32>(ask.length, GetHandleSize(ask.text));
        DisplayBalloonHint(length, reinterpret_cast<const unsigned char*>(*ask.text), &global, context->event.where);
        DisposeHandle(ask.text);
      }
      return kOMDone;
    }
    if (ask.text != nullptr) DisposeHandle(ask.text);
  }
  ShowFromList(view, kPagesText, view->contentRect, context->event.where);
  return kOMDone;
}

}  // extern "C"
