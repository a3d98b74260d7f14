/*
** Ports and the QuickDraw globals: opening and closing ports, the 32-bit
** buffers they draw into, the current port, origins, clipping, pen and
** colour state, and the conversion between local and global coordinates.
**
** A port's buffer starts at the local point portBits.bounds.topLeft; moving
** the origin moves portBits.bounds, portRect and visRgn together and leaves
** the clip region, the pen and the pixels where they are. A port that owns
** its buffer frees it when closed; a port never frees pixels it was lent.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

QDGlobals qd;

namespace nbqd {

namespace {

OSErr gQDError = noErr;
uint32_t gScreenChanges = 0;

constexpr int16_t kColorPortVersion = int16_t(0xC000);
constexpr int16_t kWideOpen = 32767;
constexpr int16_t kMaxBufferWidth = kRowBytesMask / 4;
constexpr int16_t kDefaultScreenWidth = 1024;
constexpr int16_t kDefaultScreenHeight = 768;
constexpr Fixed kSeventyTwoDpi = 0x00480000;

constexpr Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern kWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Pattern kGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr Pattern kLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
constexpr Pattern kDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

struct ClassicColor {
  int32_t code;
  RGBColor rgb;
};

/* The eight colours of the original model, as pure primaries. */
constexpr ClassicColor kClassicColors[] = {
    {whiteColor, {0xFFFF, 0xFFFF, 0xFFFF}}, {blackColor, {0, 0, 0}},
    {yellowColor, {0xFFFF, 0xFFFF, 0}},     {magentaColor, {0xFFFF, 0, 0xFFFF}},
    {redColor, {0xFFFF, 0, 0}},             {cyanColor, {0, 0xFFFF, 0xFFFF}},
    {greenColor, {0, 0xFFFF, 0}},           {blueColor, {0, 0, 0xFFFF}},
};

void OffsetBounds(Rect* r, int32_t dh, int32_t dv) {
  OffsetRect(r, int16_t(dh), int16_t(dv));
}

void SyncPixMap(GrafPtr port) {
  if (port->portPixMap == nullptr) return;
  PixMap* pm = *port->portPixMap;
  pm->baseAddr = port->portBits.baseAddr;
  pm->rowBytes = int16_t(kPixMapFlag | (port->portBits.rowBytes & kRowBytesMask));
  pm->bounds = port->portBits.bounds;
}

}  // namespace

void SetQDError(OSErr err) { gQDError = err; }

uint32_t PixelOf(const RGBColor& c) {
  return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 |
         uint32_t(c.blue >> 8);
}

uint32_t* PortPixels(GrafPtr port, int32_t* width, int32_t* height, int32_t* pitch) {
  ++gScreenChanges;
  const BitMap& bm = port->portBits;
  if (bm.baseAddr == nullptr || (bm.rowBytes & kPortBitsFlag) != kPortBitsFlag) return nullptr;
  *width = bm.bounds.right - bm.bounds.left;
  *height = bm.bounds.bottom - bm.bounds.top;
  *pitch = (bm.rowBytes & kRowBytesMask) / 4;
  return reinterpret_cast<uint32_t*>(bm.baseAddr);
}

bool PortClipRect(GrafPtr port, Rect* r) {
  const Region* vis = port->visRgn ? *port->visRgn : nullptr;
  const Region* clip = port->clipRgn ? *port->clipRgn : nullptr;
  if (vis == nullptr || clip == nullptr || vis->rgnSize != 10 || clip->rgnSize != 10) return false;
  if (!SectRect(&port->portBits.bounds, &vis->rgnBBox, r) || !SectRect(r, &clip->rgnBBox, r))
    *r = Rect{0, 0, 0, 0};
  return true;
}

bool PortDrawBox(GrafPtr port, Box* box) {
  int32_t width, height, pitch;
  if (PortPixels(port, &width, &height, &pitch) == nullptr) return false;
  Rect r;
  if (!PortClipRect(port, &r)) r = PortClip(port).Bounds();
  if (EmptyRect(&r)) return false;
  *box = Box{r.left, r.top, r.right, r.bottom};
  return true;
}

SpanSet PortClip(GrafPtr port) {
  Rect area = port->portBits.bounds;
  const Region* vis = port->visRgn ? *port->visRgn : nullptr;
  const Region* clip = port->clipRgn ? *port->clipRgn : nullptr;
  bool visRect = vis && vis->rgnSize == 10;
  bool clipRect = clip && clip->rgnSize == 10;
  if (visRect && clipRect) {
    Rect r;
    if (!SectRect(&area, &vis->rgnBBox, &r) || !SectRect(&r, &clip->rgnBBox, &r)) return SpanSet();
    return RectSpans(r);
  }
  SpanSet s = RectSpans(area);
  if (vis) s = CombineSpans(s, LoadRgn(port->visRgn), SetOp::kSect);
  if (clip) s = CombineSpans(s, LoadRgn(port->clipRgn), SetOp::kSect);
  return s;
}

}  // namespace nbqd

using namespace nbqd;

extern "C" {

OSErr QDError(void) { return gQDError; }

void InitGraf(void* /*globalPtr*/) {
  std::memset(&qd, 0, sizeof qd);
  qd.randSeed = 1;
  qd.black = kBlack;
  qd.white = kWhite;
  qd.gray = kGray;
  qd.ltGray = kLtGray;
  qd.dkGray = kDkGray;
  qd.screenBits.bounds = Rect{0, 0, kDefaultScreenHeight, kDefaultScreenWidth};
  qd.thePort = nullptr;
  gQDError = noErr;
}

void InitPort(GrafPtr port) {
  port->device = 0;
  port->portRect = port->portBits.bounds;
  RectRgn(port->visRgn, &port->portBits.bounds);
  SetRectRgn(port->clipRgn, -kWideOpen, -kWideOpen, kWideOpen, kWideOpen);
  port->bkPat = kWhite;
  port->fillPat = kBlack;
  port->pnLoc = Point{0, 0};
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  port->pnPat = kBlack;
  port->pnVis = 0;
  port->txFont = 0;
  port->txFace = 0;
  port->txMode = srcOr;
  port->txSize = 0;
  port->spExtra = 0;
  port->fgColor = blackColor;
  port->bkColor = whiteColor;
  port->colrBit = 0;
  port->patStretch = 0;
  port->picSave = nullptr;
  port->rgnSave = nullptr;
  port->polySave = nullptr;
  port->grafProcs = nullptr;
  port->rgbFgColor = RGBColor{0, 0, 0};
  port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  port->chExtra = 0;
  SetPort(port);
}

void OpenPort(GrafPtr port) {
  std::memset(port, 0, sizeof *port);
  port->visRgn = NewRgn();
  port->clipRgn = NewRgn();
  port->portBits = qd.screenBits;
  InitPort(port);
}

void OpenCPort(CGrafPtr port) {
  OpenPort(port);
  port->portVersion = kColorPortVersion;
  port->portPixMap = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
  if (port->portPixMap) {
    PixMap* pm = *port->portPixMap;
    pm->pixelType = 16; /* direct pixels */
    pm->pixelSize = 32;
    pm->cmpCount = 3;
    pm->cmpSize = 8;
    pm->hRes = kSeventyTwoDpi;
    pm->vRes = kSeventyTwoDpi;
    SyncPixMap(port);
  }
}

namespace {
void (*gPortClosing)(GrafPtr) = nullptr;
}  // namespace

void QDSetPortClosingHook(void (*hook)(GrafPtr port)) { gPortClosing = hook; }

void ClosePort(GrafPtr port) {
  if (port == nullptr) return;
  if (gPortClosing != nullptr) gPortClosing(port);
  DiscardRgnRecorder(port);
  DiscardPicRecorder(port);
  port->polySave = nullptr; /* the polygon's handle belongs to its caller */
  DisposeRgn(port->visRgn);
  DisposeRgn(port->clipRgn);
  port->visRgn = port->clipRgn = nullptr;
  if (port->portPixMap) DisposeHandle(Handle(port->portPixMap));
  port->portPixMap = nullptr;
  std::free(port->ownedPixels);
  port->ownedPixels = nullptr;
  port->portBits.baseAddr = nullptr;
  if (qd.thePort == port) qd.thePort = nullptr;
}

void CloseCPort(CGrafPtr port) { ClosePort(port); }

OSErr QDSetPortBuffer(GrafPtr port, int16_t width, int16_t height) {
  ++gScreenChanges;
  if (port == nullptr || width < 0 || height < 0 || width > kMaxBufferWidth) return paramErr;
  size_t count = size_t(width) * size_t(height);
  void* pixels = std::malloc(std::max<size_t>(count, 1) * 4);
  if (pixels == nullptr) return memFullErr;
  std::fill_n(static_cast<uint32_t*>(pixels), count, 0xFFFFFFFFu);
  std::free(port->ownedPixels);
  port->ownedPixels = pixels;
  port->portBits.baseAddr = static_cast<Ptr>(pixels);
  port->portBits.rowBytes = int16_t(kPortBitsFlag | (width * 4));
  port->portBits.bounds = Rect{0, 0, height, width};
  port->portRect = port->portBits.bounds;
  RectRgn(port->visRgn, &port->portRect);
  SyncPixMap(port);
  return noErr;
}

OSErr NewGWorld(GWorldPtr* offscreen, int16_t pixelDepth, const Rect* boundsRect,
                CTabHandle /*cTable*/, void* /*aGDevice*/, int32_t /*flags*/) {
  /* Every buffer is 32-bit; depth 0 asks for the deepest. */
  if (offscreen == nullptr || boundsRect == nullptr || EmptyRect(boundsRect) ||
      (pixelDepth != 0 && pixelDepth != 32))
    return paramErr;
  GrafPtr saved = qd.thePort;
  auto* port = static_cast<GrafPtr>(std::calloc(1, sizeof(GrafPort)));
  if (port == nullptr) return memFullErr;
  OpenCPort(port);
  OSErr err = port->visRgn && port->clipRgn && port->portPixMap
                  ? QDSetPortBuffer(port, int16_t(boundsRect->right - boundsRect->left),
                                    int16_t(boundsRect->bottom - boundsRect->top))
                  : OSErr(memFullErr);
  qd.thePort = saved;
  if (err != noErr) {
    ClosePort(port);
    std::free(port);
    return err;
  }
  GrafPtr keep = qd.thePort;
  qd.thePort = port;
  SetOrigin(boundsRect->left, boundsRect->top);
  qd.thePort = keep;
  *offscreen = port;
  return noErr;
}

void DisposeGWorld(GWorldPtr offscreen) {
  if (offscreen == nullptr) return;
  ClosePort(offscreen);
  std::free(offscreen);
}

void SetPort(GrafPtr port) { qd.thePort = port; }

void GetPort(GrafPtr* port) { *port = qd.thePort; }

Boolean IsColorPort(GrafPtr port) {
  return port && (port->portVersion & kColorPortVersion) == kColorPortVersion;
}

void SetOrigin(int16_t h, int16_t v) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  int32_t dh = h - port->portRect.left, dv = v - port->portRect.top;
  if (dh == 0 && dv == 0) return;
  OffsetBounds(&port->portRect, dh, dv);
  OffsetBounds(&port->portBits.bounds, dh, dv);
  OffsetRgn(port->visRgn, int16_t(dh), int16_t(dv));
  SyncPixMap(port);
}

void ClipRect(const Rect* r) {
  if (GrafPtr port = qd.thePort) RectRgn(port->clipRgn, r);
}

void GetClip(RgnHandle rgn) {
  if (GrafPtr port = qd.thePort) CopyRgn(port->clipRgn, rgn);
}

void SetClip(RgnHandle rgn) {
  if (GrafPtr port = qd.thePort) CopyRgn(rgn, port->clipRgn);
}

/* Global = local less the origin's offset into the buffer, plus where the
   buffer sits on the screen (set by whoever places the port, such as the
   Window Manager for a window). */
void LocalToGlobal(Point* pt) {
  if (GrafPtr port = qd.thePort) {
    pt->h = int16_t(pt->h - port->portBits.bounds.left + port->globalOffset.h);
    pt->v = int16_t(pt->v - port->portBits.bounds.top + port->globalOffset.v);
  }
}

void GlobalToLocal(Point* pt) {
  if (GrafPtr port = qd.thePort) {
    pt->h = int16_t(pt->h + port->portBits.bounds.left - port->globalOffset.h);
    pt->v = int16_t(pt->v + port->portBits.bounds.top - port->globalOffset.v);
  }
}

/* ---- Pen ---- */

void PenNormal(void) {
  if (GrafPtr port = qd.thePort) {
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = kBlack;
  }
}

void PenSize(int16_t width, int16_t height) {
  if (GrafPtr port = qd.thePort) port->pnSize = Point{height, width};
}

void PenMode(int16_t mode) {
  if (GrafPtr port = qd.thePort) port->pnMode = mode;
}

void PenPat(ConstPatternParam pat) {
  if (GrafPtr port = qd.thePort) port->pnPat = *pat;
}

void BackPat(ConstPatternParam pat) {
  if (GrafPtr port = qd.thePort) port->bkPat = *pat;
}

void HidePen(void) {
  if (GrafPtr port = qd.thePort) --port->pnVis;
}

void ShowPen(void) {
  if (GrafPtr port = qd.thePort) ++port->pnVis;
}

void GetPen(Point* pt) {
  if (GrafPtr port = qd.thePort) *pt = port->pnLoc;
}

void GetPenState(PenState* s) {
  if (GrafPtr port = qd.thePort) {
    s->pnLoc = port->pnLoc;
    s->pnSize = port->pnSize;
    s->pnMode = port->pnMode;
    s->pnPat = port->pnPat;
  }
}

void SetPenState(const PenState* s) {
  if (GrafPtr port = qd.thePort) {
    port->pnLoc = s->pnLoc;
    port->pnSize = s->pnSize;
    port->pnMode = s->pnMode;
    port->pnPat = s->pnPat;
  }
}

void MoveTo(int16_t h, int16_t v) {
  if (GrafPtr port = qd.thePort) {
    port->pnLoc = Point{v, h};
    RecordPolyPoint(port, port->pnLoc, true);
  }
}

void Move(int16_t dh, int16_t dv) {
  if (GrafPtr port = qd.thePort) MoveTo(int16_t(port->pnLoc.h + dh), int16_t(port->pnLoc.v + dv));
}

void StuffHex(void* thingPtr, ConstStr255Param s) {
  /* Pairs of hex digits become bytes until the text ends or stops being
     hex; nothing past the last whole pair is written. */
  auto digit = [](unsigned char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  auto* out = static_cast<uint8_t*>(thingPtr);
  for (int i = 1; i + 1 <= s[0]; i += 2) {
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) break;
    *out++ = uint8_t(hi << 4 | lo);
  }
}

/* ---- Colour ---- */

void RGBForeColor(const RGBColor* color) {
  if (GrafPtr port = qd.thePort) {
    port->rgbFgColor = *color;
    port->fgColor = int32_t(PixelOf(*color) & 0xFFFFFF);
  }
}

void RGBBackColor(const RGBColor* color) {
  if (GrafPtr port = qd.thePort) {
    port->rgbBkColor = *color;
    port->bkColor = int32_t(PixelOf(*color) & 0xFFFFFF);
  }
}

void GetForeColor(RGBColor* color) {
  if (GrafPtr port = qd.thePort) *color = port->rgbFgColor;
}

void GetBackColor(RGBColor* color) {
  if (GrafPtr port = qd.thePort) *color = port->rgbBkColor;
}

void ForeColor(int32_t color) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  for (const ClassicColor& c : kClassicColors)
    if (c.code == color) port->rgbFgColor = c.rgb;
  port->fgColor = color;
}

void BackColor(int32_t color) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  for (const ClassicColor& c : kClassicColors)
    if (c.code == color) port->rgbBkColor = c.rgb;
  port->bkColor = color;
}

}  // extern "C"

void PlatformNoteScreenChange(void) { ++gScreenChanges; }
uint32_t PlatformScreenChangeCount(void) { return gScreenChanges; }
