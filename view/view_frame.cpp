/*
** The parts of a view window's frame around its pages: the analysis
** browser pane at the left with its toggle button and draggable divider,
** and the header strip at the top with its two buttons (options of the
** selected analyses, format of the selected items) and the status text
** (the selection count).
**
** The pane's width is 0 or less (kept as -1) when it is closed. A divider
** dragged to less than 80 pixels snaps to 80, to less than 40 closes the
** pane; a double click on the toggle opens it at 140, or closes a pane of
** exactly 140. The widths of the header buttons are those of 'RECT' 1113
** and 1114 ('RECT' 1112 is the new view's page area).
*/
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "analysis.h"
#include "app_shell.h"
#include "browser_messages.h"
#include "busy_signals.h"
#include "draw_helpers.h"
#include "hints.h"
#include "view_set.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "view_events_internal.h"
#include "view_set.h"

using namespace nbviewevents;

namespace {

// Lays out, draws and tracks the browser pane and the header strip of a view window. The pane
// hangs on view->paneWidth: a click on the toggle or divider changes it, ViewLayoutBrowserPane
// recomputes the rectangles and passes them to the browser tile, and the invalidated area is drawn
// later. In the header, ViewHeaderButtonRect is the one source of the buttons' places, so drawing,
// clicks, balloon zones and the status text's area agree. Calls outside this code may change the
// port, origin or clip, so these are set again where drawing depends on them.
constexpr SInt16 kOpenToggleIcon = 1100;
constexpr SInt16 kClosedToggleIcon = 1101;
constexpr SInt16 kButtonRectBase = 1112;   /* slot k: 'RECT' 1112 + k */
constexpr SInt16 kButtonLabels = 1112;
constexpr SInt32 kButtonStyle = 5;
constexpr SInt16 kDividerSlop = 3;
constexpr SInt16 kDragSlop = 20;
constexpr AnalysisStatus kNoSelectedAnalysis = 438;
constexpr SInt16 kNothingSelectedAlert = 6;
constexpr SInt16 kLockedAndNotApplicableAlert = 12;
constexpr SInt16 kLockedOnlyAlert = 10;
constexpr SInt16 kNotApplicableAlert = 11;
constexpr SInt16 kDialogCancelled = 5;

// The results of ViewHeaderBalloonZone; 0 is left to mean that the point is in no zone.
enum : SInt16 {
  kStripEndText = 9,
  kOptionsButtonText = 10,
  kFormatButtonText = 11,
  kStatusText = 16,
};

// Also true for rectangles turned inside out, which the layout below produces when the strip is
// too narrow.
bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

void ButtonLabel(SInt16 k, Str255 label) { GetIndString(label, kButtonLabels, k); }

/* The outline of the divider: two one-pixel frames two pixels apart. */
RgnHandle DividerOutline(const ViewRecord* view, SInt16 h) {
  RgnHandle outline = NewRgn();
  RgnHandle inner = NewRgn();
  if (outline == nullptr || inner == nullptr) {
    if (outline != nullptr) DisposeRgn(outline);
    if (inner != nullptr) DisposeRgn(inner);
    return nullptr;
  }
  // With h at 140 the outer frame covers columns 138 to 141 and the hole 139 and 140, leaving
  // lines at 138 and 141. The caller disposes of the region returned.
  const Rect outer{view->paneRect.top, SInt16(h - 2), view->paneRect.bottom, SInt16(h + 2)};
  Rect hole = outer;
  InsetRect(&hole, 1, 1);
  RectRgn(outline, &outer);
  RectRgn(inner, &hole);
  DiffRgn(outline, inner, outline);
  DisposeRgn(inner);
  return outline;
}

void RunOptionsOfSelectedAnalyses(ViewRecord* view) {
  SInt32 count = 0;
  Handle analyses = nullptr;
  if (DetermineSelectedAnalyses(view->viewObject, 0, &count, &analyses) != kOMDone || count <= 0 ||
      analyses == nullptr) {
    // A handle can come back even when the count is 0 or the call failed, so it is released here
    // too.
    if (analyses != nullptr) DisposeHandle(analyses);
    Str255 text;
    GetNKAErrorString(kNoSelectedAnalysis, text);
    if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
    return;
  }
  // The count is held to what the handle really contains. The ids are copied and the handle
  // released before the first dialog, so nothing done in a dialog can move or change the list
  // being walked.
  const SInt32 n = std::min<SInt32>(count, SInt32(GetHandleSize(analyses) / Size(sizeof(ObjectID))));
  std::vector<ObjectID> ids(reinterpret_cast<const ObjectID*>(*analyses), reinterpret_cast<const ObjectID*>(*analyses) + n);
  DisposeHandle(analyses);
  SignalStart();
  for (ObjectID analysis : ids) {
    // Cancelling one dialog or stopping the computation skips the remaining analyses, while those
    // already handled stay as they are. Leaving by break keeps SignalEnd paired with SignalStart.
    if (DoAnalysisParametersDialog(analysis, 1, 1, 1) == kDialogCancelled || StopComputation()) break;
  }
  SignalEnd();
}

void FormatSelectedItems(ViewRecord* view) {
  const std::vector<ObjectID> selected = Selection(view);
  if (selected.empty()) {
    ShowAlertFromList(kViewAlertTexts, kNothingSelectedAlert);
    return;
  }
  // Refusals are only noted in the loop, so the other items are still formatted and at most one
  // alert follows. One locked item among three gives the locked alert after the other two have had
  // their options run.
  bool locked = false;
  bool notApplicable = false;
  for (ObjectID item : selected) {
    if (ViewItemIsLocked(item) != 0) {
      locked = true;
      continue;
    }
    ItemByteMessage has{};
    has.header.target = item;
    has.header.code = kItemHasOptions;
    if (OMSendMessage(&has.header) != kOMDone || has.value == 0) {
      notApplicable = true;
      continue;
    }
    ItemByteMessage run{};
    run.header.target = item;
    run.header.code = kItemOptions;
    // An item that fails here counts as neither locked nor unsuitable, so it raises no alert and
    // does not mark the view as changed.
    if (OMSendMessage(&run.header) != kOMDone) continue;
    if (run.value != 0) return;   /* cancelled: nothing more, no alert */
    ViewMarkChanged(view);
  }
  if (locked && notApplicable) {
    ShowAlertFromList(kViewAlertTexts, kLockedAndNotApplicableAlert);
  } else if (locked) {
    ShowAlertFromList(kViewAlertTexts, kLockedOnlyAlert);
  } else if (notApplicable) {
    ShowAlertFromList(kViewAlertTexts, kNotApplicableAlert);
  }
}

void DrawStatusText(ViewRecord* view) {
  Rect area = ViewStatusRect(view);
  if (area.right - area.left <= 4 || view->statusText[0] == 0) return;
  InsetRect(&area, 1, 1);
  EraseRect(&area);
  FontInfo info{};
  GetFontInfo(&info);
  // Measures with the port's current font, so ViewDrawHeader must have set the text font and size
  // before.
  const SInt16 width = StringWidth(view->statusText);
  // The text is set against the right edge: with area.right 300 and a width of 50 it starts at
  // 248. A text too wide for the area starts 2 pixels from the left edge instead, so its beginning
  // stays visible.
  const SInt16 left = SInt16(std::max<SInt32>(area.left + 2, SInt32(area.right) - width - 2));
  // Centres the line's height and then goes down by the ascent: top 2, bottom 18, ascent 9 and
  // descent 3 give (20 - 12) / 2 + 9 = 13.
  const SInt16 baseline =
      SInt16((area.top + area.bottom - (info.ascent + info.descent)) / 2 + info.ascent);
  MoveTo(left, baseline);
  DrawString(view->statusText);
}

}  // namespace

extern "C" {

/* ---- The browser pane ---- */

SInt16 ViewBrowserWidthAfterDrag(SInt16 width) {
  // The closing limit itself still opens the pane: with limits of 40 and 80, 39 gives -1, 40 gives
  // 80 and 81 stays 81. Negative widths, from a drag past the left edge, close it.
  if (width < kBrowserCloseWidth) return -1;
  return width < kBrowserSnapWidth ? kBrowserSnapWidth : width;
}

// A pane of any other width goes to the default first, so a wide pane needs two double clicks to
// close.
SInt16 ViewBrowserWidthAfterDoubleClick(SInt16 width) { return width == kDefaultPaneWidth ? SInt16(-1) : kDefaultPaneWidth; }

Boolean ViewLayoutBrowserPane(ViewRecord* view) {
  if (!Valid(view)) return false;
  if (view->paneWidth <= 0) view->paneWidth = -1;
  // Must come before the messages below, which hand the tile the pane's new rectangle.
  ViewRelayout(view);
  if (view->browserTile == 0) return true;
  TileRectMessage rect{};
  rect.header.target = view->browserTile;
  rect.header.code = kTileSetRect;
  rect.rect = view->paneRect;
  TileFontMessage font{};
  font.header.target = view->browserTile;
  font.header.code = kTileSetFont;
  font.font = view->appFont;
  font.size = UInt16(view->appSize);
  // The font is sent only once the rectangle was accepted. If either fails the tile is disposed of
  // and its id cleared, so later drawing and activation pass it over; the pane keeps its width. A
  // view without a tile counts as success.
  if (OMSendMessage(&rect.header) == kOMDone && OMSendMessage(&font.header) == kOMDone) return true;
  OMDisposeObject(&view->browserTile);
  view->browserTile = 0;
  return false;
}

Boolean ViewToggleHit(const ViewRecord* view, Point p) {
  if (!Valid(view)) return false;
  if (PtInRect(p, &view->zoomBoxRect)) return true;
  // The divider is caught up to 3 pixels to either side: at a width of 140, from 137 to 143. A
  // closed pane has no divider, only the button.
  return view->paneWidth > 0 && p.v >= view->paneRect.top && p.v < view->paneRect.bottom &&
         std::abs(p.h - view->paneWidth) <= kDividerSlop;
}

Boolean ViewClickBrowserToggle(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || view->port == nullptr || c == nullptr) return false;
  SInt16 width = view->paneWidth;
  if (c->doubleClick != 0) {
    width = ViewBrowserWidthAfterDoubleClick(view->paneWidth > 0 ? view->paneWidth : SInt16(-1));
  } else {
    const bool open = view->paneWidth > 0;
    // A closed pane has no divider to pick up, so the outline starts under the pointer and its
    // final place becomes the new width: pressed at 5 and dragged by 95 gives 100.
    const SInt16 from = open ? view->paneWidth : c->local.h;
    RgnHandle outline = DividerOutline(view, from);
    if (outline == nullptr) return false;
    Rect limit = view->contentRect;
    // An open pane is added to the limits, as the divider could otherwise not be dragged to the
    // left over it.
    if (open) UnionRect(&limit, &view->paneRect, &limit);
    Rect slop = limit;
    InsetRect(&slop, SInt16(-kDragSlop), SInt16(-kDragSlop));
    const SInt32 moved = DragGrayRgn(outline, c->local, &limit, &slop, hAxisOnly, nullptr);
    DisposeRgn(outline);
    // The low word is the horizontal distance, signed: 0xFFEC is -20. A click without movement
    // gives 0 and leaves the pane alone.
    const SInt16 dh = SInt16(moved & 0xFFFF);
    if (moved == kDragReleasedOutside || dh == 0) return false;
    width = ViewBrowserWidthAfterDrag(SInt16(from + dh));
  }
  if (width <= 0) width = -1;
  // All widths of 0 or less mean closed, so going from closed to closed is no change and causes no
  // redraw.
  if (width == view->paneWidth || (width <= 0 && view->paneWidth <= 0)) return false;
  view->paneWidth = width;
  SetPort(view->port);
  SetOrigin(0, 0);
  // Everything from the pane's top down is redrawn over the full width, since the pages beside the
  // pane move with it. The top is read before the new layout replaces paneRect.
  Rect below = view->port->portRect;
  below.top = view->paneRect.top;
  InvalRect(&below);
  (void)ViewLayoutBrowserPane(view);
  return true;
}

/* ---- The header strip ---- */

Rect ViewHeaderButtonRect(const ViewRecord* view, SInt16 k) {
  if (!Valid(view) || (k != 1 && k != 2)) return Rect{0, 0, 0, 0};
  Rect strip = view->topStripRect;
  InsetRect(&strip, 4, 4);
  SInt16 left = strip.left;
  Rect slot{0, 0, 0, 0};
  // Each slot starts 4 pixels after the one before, so slot 2 needs slot 1 worked out first. With
  // strip.left 4 and widths of 60 and 50 the slots run from 4 to 64 and from 68 to 118. The right
  // edge is cut at the strip's; a slot left with no width is returned as all zeros.
  for (SInt16 i = 1; i <= k; ++i) {
    Rect r{0, 0, 0, 0};
    GetRectResource(SInt16(kButtonRectBase + i), &r);
    const SInt16 width = SInt16(std::max(0, r.right - r.left));
    slot = Rect{strip.top, left, strip.bottom, SInt16(std::min<SInt32>(left + width, strip.right))};
    left = SInt16(slot.right + 4);
  }
  if (Empty(slot)) return Rect{0, 0, 0, 0};
  return slot;
}

SInt16 ViewTopStripTextEnd(const ViewRecord* view) {
  if (!Valid(view)) return 0;
  const Rect second = ViewHeaderButtonRect(view, 2);
  // Without a second button the whole strip counts as taken, which leaves ViewStatusRect empty and
  // so hides the status text.
  return Empty(second) ? view->topStripRect.right : second.right;
}

Rect ViewStatusRect(const ViewRecord* view) {
  if (!Valid(view)) return Rect{0, 0, 0, 0};
  const Rect& strip = view->topStripRect;
  Rect area{strip.top, SInt16(ViewTopStripTextEnd(view) + 4), strip.bottom, SInt16(strip.right - 1)};
  InsetRect(&area, 2, 2);
  // An empty area comes back with no width or height rather than inside out, so callers can
  // subtract its edges and test points against it.
  if (Empty(area)) return Rect{area.top, area.left, area.top, area.left};
  return area;
}

void ViewDrawHeader(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  PenNormal();
  TextFont(view->textFont);
  TextSize(view->textSize);
  TextFace(0);
  BackColor(whiteColor);
  RgnHandle savedClip = NewRgn();
  if (savedClip != nullptr) GetClip(savedClip);
  const Rect& strip = view->topStripRect;
  EraseRect(&strip);
  DrawEtchedFrame(&strip);
  MoveTo(strip.left, SInt16(strip.bottom - 1));
  LineTo(SInt16(strip.right - 1), SInt16(strip.bottom - 1));
  Rect inner = strip;
  InsetRect(&inner, 1, 1);
  DrawEtchedFrame(&inner);
  Rect buttons{strip.top, strip.left, strip.bottom, ViewTopStripTextEnd(view)};
  InsetRect(&buttons, 1, 1);
  if (!Empty(buttons) && !Empty(ViewHeaderButtonRect(view, 1))) {
    // Keeps the buttons' drawing inside their frame. The saved clip is put back before the status
    // text, which lies to the right of it.
    ClipRect(&buttons);
    DrawEtchedFrame(&buttons);
    for (SInt16 k = 1; k <= 2; ++k) {
      const Rect slot = ViewHeaderButtonRect(view, k);
      if (Empty(slot)) continue;
      Str255 label;
      ButtonLabel(k, label);
      DrawCustomButtonFrame(label, &slot, kButtonStyle);
    }
  }
  if (savedClip != nullptr) {
    SetClip(savedClip);
    DisposeRgn(savedClip);
  }
  DrawStatusText(view);
}

void ViewDrawFrame(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  SetPort(view->port);
  SetOrigin(0, 0);
  ClipRect(&view->port->portRect);
  if (!Empty(view->zoomBoxRect)) DrawSmallIconButton(view->paneWidth > 0 ? kOpenToggleIcon : kClosedToggleIcon, &view->zoomBoxRect);
  ViewDrawHeader(view);
  ClipRect(&view->port->portRect);
  if (view->paneWidth > 0) {
    if (view->browserTile != 0) OMSendSimpleMsg(view->browserTile, kTileDraw);
    // Drawing the tile may leave another port, origin or clip behind, so all three are set again
    // before the divider.
    SetPort(view->port);
    SetOrigin(0, 0);
    ClipRect(&view->port->portRect);
    PenNormal();
    // A rectangle's right edge lies outside it, so this line is the first column beside the pane
    // and the tile does not cover it.
    MoveTo(view->paneRect.right, view->paneRect.top);
    LineTo(view->paneRect.right, SInt16(view->paneRect.bottom - 1));
  }
  DrawControls(view->port);
}

OMStatus ViewClickHeader(ViewRecord* view, EventContext* c) {
  if (!Valid(view) || view->port == nullptr || c == nullptr) return kOMNotHandled;
  SetPort(view->port);
  SetOrigin(0, 0);
  Rect strip = view->topStripRect;
  InsetRect(&strip, 3, 3);
  ClipRect(&strip);
  for (SInt16 k = 1; k <= 2; ++k) {
    const Rect slot = ViewHeaderButtonRect(view, k);
    if (Empty(slot) || !PtInRect(c->local, &slot)) continue;
    Str255 label;
    ButtonLabel(k, label);
    const Boolean inside = TrackCustomButtonStyled(label, &slot, kButtonStyle, c->local);
    // The clip is opened again before the button's action, which may show dialogs and alerts.
    // Releasing outside the button does nothing, but the click still counts as handled.
    ClipRect(&view->port->portRect);
    if (!inside) return kOMDone;
    if (k == 1) {
      RunOptionsOfSelectedAnalyses(view);
    } else {
      FormatSelectedItems(view);
    }
    return kOMDone;
  }
  ClipRect(&view->port->portRect);
  return kOMDone;
}

SInt16 ViewHeaderBalloonZone(const ViewRecord* view, Point p, Rect* zone) {
  if (!Valid(view) || zone == nullptr) return 0;
  const Rect& strip = view->topStripRect;
  if (!PtInRect(p, &strip)) return 0;
  // Only the strip's last two columns count here, and they are tested first. The zone handed back
  // is wider than the one tested: with strip.right 500 the hit is at 498 or 499 and the zone runs
  // from 498 to 522.
  const Rect end{SInt16(strip.top + 2), SInt16(strip.right - 2), SInt16(strip.bottom - 2), strip.right};
  if (PtInRect(p, &end)) {
    *zone = Rect{SInt16(strip.top + 1), end.left, SInt16(strip.bottom - 1), SInt16(end.left + 24)};
    return kStripEndText;
  }
  for (SInt16 k = 1; k <= 2; ++k) {
    const Rect slot = ViewHeaderButtonRect(view, k);
    if (!Empty(slot) && PtInRect(p, &slot)) {
      *zone = slot;
      return k == 1 ? kOptionsButtonText : kFormatButtonText;
    }
  }
  // This zone does not depend on there being a status text. When nothing is hit, zone is left as
  // the caller had it.
  const Rect text = ViewStatusRect(view);
  if (PtInRect(p, &text)) {
    *zone = text;
    return kStatusText;
  }
  return 0;
}

}  // extern "C"
