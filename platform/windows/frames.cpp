/*
** Window frames: their geometry for each definition number, the hit test
** behind FindWindow, and the drawing of frames when the screen is composed.
**
** Document frames have an 18-pixel title bar between one-pixel rules, a
** one-pixel border and a one-pixel shadow to the right and below; the close
** box sits at the left of the title bar and the zoom box at the right, and
** the grow box is the content's bottom-right 15-pixel square. The boxes
** answer FindWindow only while the window is hilited, as they are drawn
** only then. Floaters have a 10-pixel title bar with the same boxes, small,
** and their title in a small size.
**
** A modal dialog frame that carries a title shows it in a title bar like a
** movable dialog's: the program's dialogs are all made with the modal frame
** and size themselves leaving room for that bar, and a dialog that names
** what it works on (the table a format dialog changes) says so only there.
** Untitled modal frames (alerts) keep the plain double border.
*/
#include <algorithm>
#include <vector>

#include "platform/display/display.h"
#include "platform/windows/wm_internal.h"

namespace nbwm {

namespace {

constexpr SInt16 kDocTitleOutset = 19;   /* top rule, 18-pixel bar, separator */
constexpr SInt16 kFloatTitleOutset = 12; /* top rule, 10-pixel bar, separator */
constexpr SInt16 kModalOutset = 8;
constexpr SInt16 kBoxSize = 11;
constexpr SInt16 kBoxInset = 8;
constexpr SInt16 kFloatBoxSize = 8;
constexpr SInt16 kFloatBoxInset = 3;
constexpr SInt16 kGrowBoxSize = 15;
constexpr SInt16 kZoomMargin = 3;
constexpr SInt16 kTitleFont = 0;
constexpr SInt16 kTitleSize = 12;
constexpr SInt16 kTitleGap = 6;
/* A floater's title is set small enough for its 10-pixel bar. */
constexpr SInt16 kFloatTitleSize = 9;
constexpr SInt16 kTitleBaseline = 5, kFloatTitleBaseline = 3;
constexpr SInt16 kFloaterZoomVariant = 8;
constexpr RGBColor kDesktopColor = {0x8080, 0x8080, 0x8080};
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

const Rect kNoRect = {0, 0, 0, 0};

Rect Outset(const Rect& c, SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  return Rect{SInt16(c.top - top), SInt16(c.left - left), SInt16(c.bottom + bottom),
              SInt16(c.right + right)};
}

bool IsFloater(SInt16 procID) {
  return procID >= kFloatingWindowFirstProcID && procID <= kFloatingWindowLastProcID;
}

bool HasGrowBox(SInt16 procID) {
  return procID == documentProc || procID == zoomDocProc;
}

}  // namespace

SInt16 ProcIDOf(WindowPeek w) {
  if (w == nullptr || w->windowDefProc == nullptr) return documentProc;
  return reinterpret_cast<WindowDefInfo*>(*w->windowDefProc)->procID;
}

extern "C" SInt16 GetWVariant(WindowPtr theWindow) {
  if (theWindow == nullptr) return 0;
  return static_cast<SInt16>(ProcIDOf(reinterpret_cast<WindowPeek>(theWindow)) & 15);
}

FrameStyle StyleOf(SInt16 procID) {
  if (IsFloater(procID)) return FrameStyle::kFloater;
  switch (procID) {
    case dBoxProc: return FrameStyle::kModal;
    case plainDBoxProc: return FrameStyle::kPlain;
    case altDBoxProc: return FrameStyle::kShadow;
    case movableDBoxProc: return FrameStyle::kMovableModal;
    default: return FrameStyle::kDocument;
  }
}

bool HasZoomBox(SInt16 procID) {
  if (IsFloater(procID)) return (procID & kFloaterZoomVariant) != 0;
  return procID == zoomDocProc || procID == zoomNoGrow;
}

Rect ContentRect(WindowPeek w) {
  return w->contRgn ? (*w->contRgn)->rgnBBox : kNoRect;
}

FrameGeometry GeometryOf(WindowPeek w) {
  FrameGeometry g;
  SInt16 procID = ProcIDOf(w);
  Rect c = ContentRect(w);
  g.style = StyleOf(procID);
  if (g.style == FrameStyle::kModal && w->titleHandle != nullptr && **w->titleHandle > 0)
    g.style = FrameStyle::kMovableModal;
  g.titleBar = g.closeBox = g.zoomBox = g.growBox = kNoRect;
  switch (g.style) {
    case FrameStyle::kDocument:
    case FrameStyle::kMovableModal: {
      g.structure = Outset(c, kDocTitleOutset, 1, 2, 2);
      g.titleBar = Rect{SInt16(c.top - kDocTitleOutset), SInt16(c.left - 1), c.top,
                        SInt16(c.right + 1)};
      if (g.style == FrameStyle::kMovableModal) break;
      SInt16 boxTop = SInt16(g.titleBar.top + 4);
      if (w->goAwayFlag)
        g.closeBox = Rect{boxTop, SInt16(c.left + kBoxInset), SInt16(boxTop + kBoxSize),
                          SInt16(c.left + kBoxInset + kBoxSize)};
      if (HasZoomBox(procID))
        g.zoomBox = Rect{boxTop, SInt16(c.right - kBoxInset - kBoxSize), SInt16(boxTop + kBoxSize),
                         SInt16(c.right - kBoxInset)};
      if (HasGrowBox(procID))
        g.growBox = Rect{SInt16(c.bottom - kGrowBoxSize), SInt16(c.right - kGrowBoxSize),
                         c.bottom, c.right};
      break;
    }
    case FrameStyle::kFloater: {
      g.structure = Outset(c, kFloatTitleOutset, 1, 2, 2);
      g.titleBar = Rect{SInt16(c.top - kFloatTitleOutset), SInt16(c.left - 1), c.top,
                        SInt16(c.right + 1)};
      SInt16 boxTop = SInt16(g.titleBar.top + 2);
      if (w->goAwayFlag)
        g.closeBox = Rect{boxTop, SInt16(c.left + kFloatBoxInset), SInt16(boxTop + kFloatBoxSize),
                          SInt16(c.left + kFloatBoxInset + kFloatBoxSize)};
      if (HasZoomBox(procID))
        g.zoomBox = Rect{boxTop, SInt16(c.right - kFloatBoxInset - kFloatBoxSize),
                         SInt16(boxTop + kFloatBoxSize), SInt16(c.right - kFloatBoxInset)};
      break;
    }
    case FrameStyle::kModal: g.structure = Outset(c, kModalOutset, kModalOutset, kModalOutset, kModalOutset); break;
    case FrameStyle::kPlain: g.structure = Outset(c, 1, 1, 1, 1); break;
    case FrameStyle::kShadow: g.structure = Outset(c, 1, 1, 3, 3); break;
  }
  return g;
}

void SetFrameRegions(WindowPeek w, const Rect& content) {
  PlatformNoteScreenChange();
  RectRgn(w->contRgn, &content);
  FrameGeometry g = GeometryOf(w);
  RectRgn(w->strucRgn, &g.structure);
}

Rect StandardState(SInt16 procID) {
  Rect desk = gWM.gray ? (*gWM.gray)->rgnBBox : kNoRect;
  SInt16 title = IsFloater(procID) ? kFloatTitleOutset : kDocTitleOutset;
  return Rect{SInt16(desk.top + kZoomMargin + title), SInt16(desk.left + kZoomMargin + 1),
              SInt16(desk.bottom - kZoomMargin - 2), SInt16(desk.right - kZoomMargin - 2)};
}

namespace {

void DrawBox(const Rect& box, bool pressed, bool zoom) {
  if (EmptyRect(&box)) return;
  Rect around = box;
  InsetRect(&around, -1, 0);
  EraseRect(&around);
  FrameRect(&box);
  if (zoom) {
    Rect inner = {box.top, box.left, SInt16(box.top + (box.bottom - box.top) / 2 + 1),
                  SInt16(box.left + (box.right - box.left) / 2 + 1)};
    FrameRect(&inner);
  }
  if (pressed) {
    Rect inner = box;
    InsetRect(&inner, 1, 1);
    InvertRect(&inner);
  }
}

void DrawTitleBar(WindowPeek w, const FrameGeometry& g) {
  const Rect& tb = g.titleBar;
  Rect bar = tb;
  InsetRect(&bar, 1, 1);
  EraseRect(&bar);
  MoveTo(tb.left, SInt16(tb.bottom - 1));
  LineTo(SInt16(tb.right - 1), SInt16(tb.bottom - 1));
  bool floater = g.style == FrameStyle::kFloater;
  if (w->hilited) {
    /* Active bars are ruled across, leaving the title and the boxes clear. */
    for (SInt16 y = SInt16(tb.top + 3); y < tb.bottom - 3; y = SInt16(y + 2)) {
      MoveTo(SInt16(tb.left + 2), y);
      LineTo(SInt16(tb.right - 3), y);
    }
  }
  if (w->titleHandle && **w->titleHandle > 0) {
    TextFont(kTitleFont);
    TextSize(floater ? kFloatTitleSize : kTitleSize);
    TextFace(normal);
    SInt16 width = StringWidth(*w->titleHandle);
    const SInt16 boxes = floater ? SInt16(kFloatBoxInset + kFloatBoxSize) : SInt16(kBoxInset + kBoxSize);
    SInt16 room = SInt16(tb.right - tb.left - 2 * (boxes + kTitleGap));
    width = std::min<SInt16>(width, std::max<SInt16>(room, 0));
    SInt16 left = SInt16(tb.left + (tb.right - tb.left - width) / 2);
    Rect clear = {SInt16(tb.top + 1), SInt16(left - kTitleGap), SInt16(tb.bottom - 1),
                  SInt16(left + width + kTitleGap)};
    EraseRect(&clear);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    Rect textArea = {tb.top, left, tb.bottom, SInt16(left + width)};
    RgnHandle clip = NewRgn();
    RectRgn(clip, &textArea);
    SectRgn(clip, saved, clip);
    SetClip(clip);
    MoveTo(left, SInt16(tb.bottom - (floater ? kFloatTitleBaseline : kTitleBaseline)));
    DrawString(*w->titleHandle);
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
  }
  if (w->hilited) {
    bool pressedClose = gWM.pressedWindow == w && gWM.pressedPart == inGoAway;
    bool pressedZoom = gWM.pressedWindow == w &&
                       (gWM.pressedPart == inZoomIn || gWM.pressedPart == inZoomOut);
    DrawBox(g.closeBox, pressedClose, false);
    DrawBox(g.zoomBox, pressedZoom, true);
  }
}

void DrawFrame(WindowPeek w) {
  FrameGeometry g = GeometryOf(w);
  Rect c = ContentRect(w);
  Rect outer = Outset(c, 1, 1, 1, 1);
  switch (g.style) {
    case FrameStyle::kDocument:
    case FrameStyle::kMovableModal:
    case FrameStyle::kFloater:
      outer.top = g.titleBar.top;
      FrameRect(&outer);
      MoveTo(SInt16(outer.right), SInt16(outer.top + 1));
      LineTo(SInt16(outer.right), outer.bottom);
      LineTo(SInt16(outer.left + 1), outer.bottom);
      DrawTitleBar(w, g);
      break;
    case FrameStyle::kModal: {
      Rect r = g.structure;
      EraseRect(&r);
      FrameRect(&r);
      InsetRect(&r, 3, 3);
      PenSize(2, 2);
      FrameRect(&r);
      PenSize(1, 1);
      break;
    }
    case FrameStyle::kPlain:
      FrameRect(&outer);
      break;
    case FrameStyle::kShadow: {
      FrameRect(&outer);
      PenSize(2, 2);
      MoveTo(outer.right, SInt16(outer.top + 2));
      LineTo(outer.right, outer.bottom);
      LineTo(SInt16(outer.left + 2), outer.bottom);
      PenSize(1, 1);
      break;
    }
  }
}

/* The one-pixel inner edge of a region in inverted gray: the region less
   its pixels whose four neighbours all lie inside it. */
void DrawOutline(RgnHandle rgn) {
  RgnHandle inner = NewRgn();
  RgnHandle shifted = NewRgn();
  if (inner && shifted) {
    CopyRgn(rgn, inner);
    const SInt16 steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : steps) {
      CopyRgn(rgn, shifted);
      OffsetRgn(shifted, s[0], s[1]);
      SectRgn(inner, shifted, inner);
    }
    DiffRgn(rgn, inner, inner);
    PenMode(patXor);
    PenPat(&qd.gray);
    PaintRgn(inner);
    PenNormal();
  }
  DisposeRgn(inner);
  DisposeRgn(shifted);
}

}  // namespace

void ComposeScreen() {
  GrafPtr screen = gWM.port;
  if (screen == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(screen);
  PenState pen;
  GetPenState(&pen);
  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  SInt16 font = screen->txFont, size = screen->txSize, face = screen->txFace;
  ClipRect(&screen->portRect);
  PenNormal();
  RGBForeColor(&kDesktopColor);
  PaintRect(&screen->portRect);
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);

  std::vector<WindowPeek> order;
  for (WindowPeek w = gWM.list; w; w = w->nextWindow)
    if (w->visible) order.push_back(w);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WindowPeek w = *it;
    DrawFrame(w);
    Rect content = ContentRect(w);
    CopyBits(&w->port.portBits, &screen->portBits, &w->port.portBits.bounds, &content, srcCopy,
             nullptr);
  }
  if (gWM.outline) {
    if (gWM.outlineClip) SetClip(gWM.outlineClip);
    DrawOutline(gWM.outline);
  }
  if (gWM.overlay) {
    ClipRect(&screen->portRect);
    gWM.overlay();
  }
  SetClip(savedClip);
  DisposeRgn(savedClip);
  SetPenState(&pen);
  TextFont(font);
  TextSize(size);
  TextFace(face);
  SetPort(saved);
}

}  // namespace nbwm

using namespace nbwm;

extern "C" {

SInt16 FindWindow(Point thePoint, WindowPtr* theWindow) {
  if (theWindow) *theWindow = nullptr;
  if (thePoint.v >= 0 && thePoint.v < gWM.menuBarHeight) return inMenuBar;
  for (WindowPeek w = gWM.list; w; w = w->nextWindow) {
    if (!w->visible || !PtInRgn(thePoint, w->strucRgn)) continue;
    if (theWindow) *theWindow = &w->port;
    FrameGeometry g = GeometryOf(w);
    if (w->hilited) {
      if (PtInRect(thePoint, &g.closeBox)) return inGoAway;
      if (PtInRect(thePoint, &g.zoomBox)) {
        Rect c = ContentRect(w);
        WStatePtr state = w->dataHandle ? reinterpret_cast<WStatePtr>(*w->dataHandle) : nullptr;
        return state && EqualRect(&c, &state->stdState) ? inZoomIn : inZoomOut;
      }
      if (PtInRect(thePoint, &g.growBox)) return inGrow;
    }
    if (PtInRgn(thePoint, w->contRgn)) return inContent;
    if (PtInRect(thePoint, &g.titleBar)) return inDrag;
    return inDesk;
  }
  return inDesk;
}

}  // extern "C"
