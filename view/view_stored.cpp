/*
** The stored block of a view: 292 little-endian bytes that every document
** holding a view carries, written field by field (never as a struct).
**
** Bytes 188 to 251 follow the layout of ItemStyleAttributes (188 is its
** position 0), so the style mask is always 0x0FFF. The print record is kept
** as the 120 raw bytes of the Printing Manager. Readers accept any tag
** whose high half is 0x0001; later tags than 0x00010003 keep a pane of 140
** whatever offset 266 holds.
**
** A reader never trusts what it reads to divide by or to walk with: a
** print record whose page is empty or larger than 16384 pixels gets the
** default 720 by 960 page, subdivisions are brought into 1..16, a drawing
** area is rounded up to whole pages, and one that does not start at the
** maximum drawing area's origin or would not fit in it becomes one page.
*/
#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/printing/printing.h"
#include "platform/memory/memory.h"
#include "view_set.h"

namespace {

constexpr UInt16 kStyleMaskAll = 0x0FFF;
constexpr UInt16 kStoredResolution = 96;
constexpr UInt32 kFirstTag = 0x00010001;
constexpr UInt32 kPaneOffsetLastTag = 0x00010003;
constexpr size_t kPageOffset = offsetof(TPrint, prInfo) + offsetof(TPrInfo, rPage);

void PutRect(UInt8* at, const Rect& r) {
  nble::PutI16(at, r.top);
  nble::PutI16(at + 2, r.left);
  nble::PutI16(at + 4, r.bottom);
  nble::PutI16(at + 6, r.right);
}

Rect GetRect(const UInt8* at) {
  return Rect{nble::GetI16(at), nble::GetI16(at + 2), nble::GetI16(at + 4), nble::GetI16(at + 6)};
}

void PutRGB(UInt8* at, const RGBColor& c) {
  nble::PutU16(at, c.red);
  nble::PutU16(at + 2, c.green);
  nble::PutU16(at + 4, c.blue);
}

RGBColor GetRGB(const UInt8* at) { return RGBColor{nble::GetU16(at), nble::GetU16(at + 2), nble::GetU16(at + 4)}; }

}  // namespace

extern "C" {

void ViewBuildStoredBlock(const ViewRecord* view, Boolean zoomed, const Rect* userState, SInt16 storedFont,
                          UInt32 storedComposite, UInt32 storedAnalysisSet, UInt32 storedBrowserTile,
                          UInt8 b[kViewBlockBytes]) {
  std::memset(b, 0, kViewBlockBytes);
  nble::PutU32(b, kViewBlockTag);
  b[4] = zoomed ? 1 : 0;
  b[5] = view->calcOff;
  PutRect(b + 6, *userState);
  if (view->printRecord != nullptr && *view->printRecord != nullptr) {
    const size_t have = std::min<size_t>(size_t(GetHandleSize(view->printRecord)), sizeof(TPrint));
    std::memcpy(b + 14, *view->printRecord, have);
  }
  PutRect(b + 134, view->drawingArea);
  PutRect(b + 142, view->visibleRect);
  const ViewRulerSettings& s = view->rulers;
  b[150] = s.snapToGrid;
  b[151] = s.rulersShown;
  b[152] = s.gridShown;
  b[153] = s.pageBreaksShown;
  nble::PutU32(b + 154, s.unit);
  PutRGB(b + 158, s.gridColour);
  nble::PutU16(b + 164, s.subdivisions);
  nble::PutI16(b + 168, s.zeroV);
  nble::PutI16(b + 170, s.zeroH);
  PutRGB(b + 172, s.pageBreakColour);
  b[186] = view->trackFlag;
  nble::PutU16(b + 188, kStyleMaskAll);
  nble::PutI16(b + 194, storedFont);
  b[196] = view->textFace;
  nble::PutI16(b + 198, view->textSize);
  PutRGB(b + 200, view->penColor);
  nble::PutI16(b + 208, view->fillPattern);
  nble::PutI16(b + 210, view->penPattern);
  nble::PutI32(b + 212, view->penWidth);
  PutRGB(b + 220, view->fillColor);
  PutRGB(b + 226, view->background);
  nble::PutI32(b + 232, view->cornerOvalWidth);
  nble::PutI32(b + 236, view->cornerOvalHeight);
  nble::PutU32(b + 240, view->cornerKind);
  nble::PutU32(b + 254, storedComposite);
  nble::PutU32(b + 258, storedAnalysisSet);
  nble::PutU32(b + 262, storedBrowserTile);
  nble::PutI16(b + 266, view->paneWidth);
  nble::PutU16(b + 268, kStoredResolution);
  nble::PutU16(b + 270, kStoredResolution);
}

OMStatus ViewParseStoredBlock(std::span<const UInt8> bytes, ViewStoredState* out) {
  if (bytes.size() < kViewBlockBytes) return eofErr;
  const UInt8* b = bytes.data();
  ViewStoredState st{};
  st.tag = nble::GetU32(b);
  if ((st.tag >> 16) != 0x0001) return kViewBadVersion;
  st.zoomed = b[4];
  if (st.tag > kFirstTag) {
    st.calcOff = b[5] != 0 ? 1 : 0;
  } else {
    st.deriveCalcOff = 1;
  }
  st.userState = GetRect(b + 6);
  std::memcpy(st.printRecord, b + 14, sizeof st.printRecord);
  const Rect page = ViewCheckedPage(st.printRecord, sizeof st.printRecord);
  std::memcpy(st.printRecord + kPageOffset, &page, sizeof page);
  const SInt32 pageWidth = page.right - page.left;
  const SInt32 pageHeight = page.bottom - page.top;
  /* Whole pages from the maximum drawing area's origin, within it. */
  const Rect stored = GetRect(b + 134);
  const Rect max = ViewMaxDrawingRect();
  const SInt32 width = SInt32(stored.right) - stored.left;
  const SInt32 height = SInt32(stored.bottom) - stored.top;
  const SInt32 across = width <= 0 ? 0 : (width - 1) / pageWidth + 1;
  const SInt32 down = height <= 0 ? 0 : (height - 1) / pageHeight + 1;
  if (stored.left != max.left || stored.top != max.top || across < 1 || down < 1 ||
      max.left + across * pageWidth > max.right || max.top + down * pageHeight > max.bottom) {
    st.drawingArea = Rect{max.top, max.left, SInt16(max.top + pageHeight), SInt16(max.left + pageWidth)};
  } else {
    st.drawingArea = Rect{max.top, max.left, SInt16(max.top + down * pageHeight), SInt16(max.left + across * pageWidth)};
  }
  st.visibleRect = GetRect(b + 142);
  ViewRulerSettings& s = st.rulers;
  s.snapToGrid = b[150];
  s.rulersShown = b[151];
  s.gridShown = b[152];
  s.pageBreaksShown = b[153];
  s.unit = nble::GetU32(b + 154);
  s.gridColour = GetRGB(b + 158);
  s.subdivisions = std::clamp<UInt16>(nble::GetU16(b + 164), kMinSubdivisions, kMaxSubdivisions);
  s.zeroV = nble::GetI16(b + 168);
  s.zeroH = nble::GetI16(b + 170);
  s.pageBreakColour = GetRGB(b + 172);
  s.rulerMark = Point{kEmptyCoordinate, kEmptyCoordinate};
  st.trackFlag = b[186];
  st.textFont = nble::GetI16(b + 194);
  st.textFace = b[196];
  st.textSize = nble::GetI16(b + 198);
  st.penColor = GetRGB(b + 200);
  st.fillPattern = nble::GetI16(b + 208);
  st.penPattern = nble::GetI16(b + 210);
  st.penWidth = nble::GetI32(b + 212);
  st.fillColor = GetRGB(b + 220);
  st.background = GetRGB(b + 226);
  st.cornerOvalWidth = nble::GetI32(b + 232);
  st.cornerOvalHeight = nble::GetI32(b + 236);
  st.cornerKind = nble::GetU32(b + 240);
  st.storedComposite = nble::GetU32(b + 254);
  st.storedAnalysisSet = nble::GetU32(b + 258);
  st.storedBrowserTile = nble::GetU32(b + 262);
  st.paneWidth = st.tag <= kPaneOffsetLastTag ? nble::GetI16(b + 266) : kDefaultPaneWidth;
  if (st.paneWidth < -1) st.paneWidth = -1;
  *out = st;
  return noErr;
}

void ViewApplyStoredState(ViewRecord* view, const ViewStoredState* st) {
  view->calcOff = st->calcOff;
  view->deriveCalcOff = st->deriveCalcOff;
  view->openZoomed = st->zoomed;
  if (view->printRecord != nullptr && size_t(GetHandleSize(view->printRecord)) >= sizeof st->printRecord) {
    std::memcpy(*view->printRecord, st->printRecord, sizeof st->printRecord);
  }
  view->drawingArea = st->drawingArea;
  view->visibleRect = st->visibleRect;
  ViewRulerSettings& s = view->rulers;
  const ViewRulerSettings& r = st->rulers;
  s.snapToGrid = r.snapToGrid;
  s.rulersShown = r.rulersShown;
  s.gridShown = r.gridShown;
  s.pageBreaksShown = r.pageBreaksShown;
  s.unit = r.unit;
  s.gridColour = r.gridColour;
  s.subdivisions = r.subdivisions;
  s.zeroV = r.zeroV;
  s.zeroH = r.zeroH;
  s.pageBreakColour = r.pageBreakColour;
  s.rulerMark = r.rulerMark;
  view->trackFlag = st->trackFlag;
  view->textFont = st->textFont;
  view->textFace = st->textFace;
  view->textSize = st->textSize;
  view->penColor = st->penColor;
  view->fillPattern = st->fillPattern;
  view->penPattern = st->penPattern;
  view->penWidth = st->penWidth;
  view->fillColor = st->fillColor;
  view->background = st->background;
  view->cornerOvalWidth = st->cornerOvalWidth;
  view->cornerOvalHeight = st->cornerOvalHeight;
  view->cornerKind = st->cornerKind;
  view->paneWidth = st->paneWidth;
  ViewRoundPagesUp(view);
}

}  // extern "C"
