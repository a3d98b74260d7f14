/*
** The view window: its creation, pane layout, resizing, idle task and
** disposal, and the stagger of new windows.
**
** Layout of a window whose port rect is r (at 0, 0), s the scroll bar
** width: the calculate box is the 140 by 30 square at the top left with
** its check box centred in it; the top strip runs right of it; the
** analysis browser pane runs below it, paneWidth wide; the page area
** (content rect) fills the rest above the horizontal and left of the
** vertical scroll bar, 15 pixels in from the top and left when the rulers
** show. The minimum window is the pane or calculate box plus 85 wide and
** the top strip plus 60 high: 225 by 90 by default.
**
** Creation makes everything inside one failure point: a failure takes
** down what was made (controls, window, print record, usage lists) and
** releases the record slot, so nothing outlives it.
*/
#include <algorithm>
#include <cstring>

#include "application_object.h"
#include "draw_helpers.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "platform/controls/controls.h"
#include "platform/numerics/numtext.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "variable_usage.h"
#include "platform/memory/memory.h"
#include "view_set.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kCheckBoxId = 1100;
constexpr SInt16 kWindowRectId = 1112;
// Shares its number with kWindowRectId without a clash: this one names a string list read by
// GetIndString, the other a rectangle read by GetRectResource.
constexpr SInt16 kIdleTexts = 1112;
constexpr SInt16 kIdleOneItem = 6;
constexpr SInt16 kIdleItems = 7;
constexpr SInt16 kCheckBoxHeight = 15;
// Added to the measured title width to get the full check box width: a 60 pixel title gives an 83
// pixel control.
constexpr SInt16 kCheckBoxPadding = 23;
constexpr SInt16 kMinimumExtraWidth = 85;
constexpr SInt16 kMinimumExtraHeight = 60;
constexpr SInt16 kStaggerStep = 10;
constexpr SInt16 kWindowInset = 15;
constexpr SInt16 kSmallPaneWidth = 100;
constexpr Size kWindowMemory = 41596;
constexpr SInt16 kDocumentProc = 8;
constexpr SInt16 kGrowBoxSquare = 30;

// Top left corner for the next window, in Point order: v first, then h. ViewNextWindowRect hands
// out the value and then advances it.
Point gStagger{40, 40};

// Accepts null, but reads the signature through any other pointer, so the address must still be
// readable.
bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

SInt16 ScrollBarWidth() {
  const SInt16 s = GetScrollBarWidth();
  return s > 0 ? s : 16;
}

// Returns a handle the caller owns, or nullptr if memory is short. A printer that can't be opened
// is no failure: the record then stays zeroed except for its page rectangle, which comes from
// ViewCheckedPage.
Handle NewPrintRecord() {
  Handle h = NewHandleClear(sizeof(TPrint));
  if (h == nullptr) return nullptr;
  PrOpen();
  const bool ok = PrError() == noErr;
  if (ok) PrintDefault(reinterpret_cast<THPrint>(h));
  PrClose();
  // Dereferenced only after the printing calls, since they can move the block the handle refers
  // to.
  TPrint* record = reinterpret_cast<TPrint*>(*h);
  const Rect page = ViewCheckedPage(*h, sizeof(TPrint));
  if (!ok || !EqualRect(&page, &record->prInfo.rPage)) record->prInfo.rPage = page;
  return h;
}

// Works on a half built view, because each part is tested before it is freed, and on a second
// call, because each field is cleared afterwards. It leaves the record itself to
// ViewReleaseRecord, which must come later as the fields are read here.
void DisposeParts(ViewRecord* view) {
  if (view->printRecord != nullptr) DisposeHandle(view->printRecord);
  view->printRecord = nullptr;
  if (view->selectedUsage != nullptr) DisposeVarUsage(&view->selectedUsage);
  if (view->holdingUsage != nullptr) DisposeVarUsage(&view->holdingUsage);
  view->selectedUsage = nullptr;
  view->holdingUsage = nullptr;
  if (view->pendingInval != nullptr) DisposeRgn(view->pendingInval);
  view->pendingInval = nullptr;
  if (view->port != nullptr) {
    // The controls belong to the window, so they go before it closes; their three fields are
    // cleared with them as the handles are dead from here on.
    KillControls(view->port);
    view->hScrollBar = nullptr;
    view->vScrollBar = nullptr;
    view->calcCheckBox = nullptr;
    WLCloseWindow(view->port);
    view->port = nullptr;
  }
}

}  // namespace

extern "C" {

/* ---- Stagger ---- */

void ResetViewStagger(void) {
  // The default rectangle must be recomputed before it is read. With its top left at v 40, h 5,
  // the stagger restarts at h 5 on a screen of at most 512 by 384, h 12 up to 640 by 480, and h 33
  // on larger ones.
  ComputeDefaultWindowRect();
  const Rect r = DefaultWindowRect();
  gStagger = Point{r.top, r.left};
  if (!ScreenIsAtMost512x384()) gStagger.h = SInt16(gStagger.h + (ScreenIsAtMost640x480() ? 7 : 28));
}

Point ViewStaggerPoint(void) { return gStagger; }

Rect ViewNextWindowRect(const Rect* defaultRect, const Rect* rect1112) {
  // Starts again at the first position when fewer than two views are listed or when the next
  // corner would leave too little room at the right or bottom. The test isn't repeated after the
  // reset.
  if (ViewListCount() < 2 || SInt32(gStagger.h) + rect1112->right + kDefaultPaneWidth > defaultRect->right - kWindowInset ||
      SInt32(gStagger.v) + 90 > defaultRect->bottom - kWindowInset) {
    ResetViewStagger();
  }
  // Only the top left corner moves; right and bottom stay 15 inside the default rectangle. With a
  // default right of 630, corners at h 47 and 57 give windows 568 and then 558 wide.
  Rect r{gStagger.v, gStagger.h, SInt16(defaultRect->bottom - kWindowInset), SInt16(defaultRect->right - kWindowInset)};
  gStagger.v = SInt16(gStagger.v + kStaggerStep);
  gStagger.h = SInt16(gStagger.h + kStaggerStep);
  return r;
}

/* ---- Layout ---- */

void ViewLayoutRects(ViewRecord* view, const Rect* port, SInt16 s, SInt16 checkBoxWidth) {
  // Works on a copy moved to 0, 0, so a port whose origin is shifted yields the same layout.
  Rect r = *port;
  OffsetRect(&r, SInt16(-r.left), SInt16(-r.top));
  view->calcBoxRect = Rect{r.top, r.left, SInt16(r.top + kCalcBoxHeight), SInt16(r.left + kCalcBoxWidth)};
  const Rect& box = view->calcBoxRect;
  // For the 30 high box this is (0 + 30 - 15) / 2 = 7, so the check box spans 7 to 22.
  const SInt16 top = SInt16((box.top + box.bottom - kCheckBoxHeight) / 2);
  const SInt16 left = SInt16((box.left + box.right - checkBoxWidth) / 2);
  view->checkBoxRect = Rect{top, left, SInt16(top + kCheckBoxHeight), SInt16(left + checkBoxWidth)};
  view->topStripRect = Rect{r.top, SInt16(box.right - 1), box.bottom, r.right};
  // A pane width of -1 means no pane: paneRect becomes empty and the + 1 below puts the content's
  // left edge at exactly 0.
  const SInt16 pane = view->paneWidth;
  view->paneRect = Rect{box.bottom, r.left, r.bottom, SInt16(r.left + pane)};
  // A 500 wide, 400 high window with a 140 pane and 16 pixel scroll bars gets top 31, left 141,
  // bottom 384, right 484 before any ruler inset.
  view->contentRect = Rect{SInt16(view->topStripRect.bottom + 1), SInt16(r.left + pane + 1), SInt16(r.bottom - s),
                           SInt16(r.right - s)};
  if (view->rulers.rulersShown != 0) {
    view->contentRect.left = SInt16(view->contentRect.left + kRulerThickness);
    view->contentRect.top = SInt16(view->contentRect.top + kRulerThickness);
  }
  const Rect& c = view->contentRect;
  const Rect& d = view->drawingArea;
  Rect& v = view->visibleRect;
  // The marker coordinate stands for a visible rectangle not set yet; it must be replaced before
  // the sums below use it.
  if (v.left == kEmptyCoordinate) v = Rect{0, 0, 0, 0};
  // When the drawing area is smaller than the page area in a direction, that direction scrolls
  // back to 0. Otherwise left and top keep the scroll position, and only right and bottom follow
  // the new content size.
  if (d.right - d.left < c.right - c.left) v.left = 0;
  if (d.bottom - d.top < c.bottom - c.top) v.top = 0;
  v.right = SInt16(v.left + (c.right - c.left));
  v.bottom = SInt16(v.top + (c.bottom - c.top));
  ViewComputeRulers(view);
  // Without a pane the zoom box starts at -1, so its left border falls just outside the port.
  const SInt16 zoomLeft = pane > 0 ? pane : SInt16(r.left - 1);
  view->zoomBoxRect = Rect{SInt16(r.bottom - s), zoomLeft, SInt16(r.bottom + 1), SInt16(zoomLeft + s)};
  view->messageRect = kViewEmptyRect;
  // Neighbouring rectangles overlap by one pixel to share a border, and the bars reach one pixel
  // past the port to hide their outer edge. In the 500 by 400 example the zoom box spans 140 to
  // 156 and this bar 155 to 485.
  view->hScrollRect = Rect{c.bottom, SInt16(view->zoomBoxRect.right - 1), SInt16(r.bottom + 1), SInt16(c.right + 1)};
  view->vScrollRect = Rect{view->topStripRect.bottom, c.right, SInt16(c.bottom + 1), SInt16(r.right + 1)};
  view->growRect = Rect{view->vScrollRect.bottom, view->hScrollRect.right, r.bottom, r.right};
}

// Reads the rectangles left by ViewLayoutRects, so a layout must have run first. A hidden pane
// measures -1 and the calculate box then decides the width.
void ViewMinimumSize(const ViewRecord* view, SInt16* width, SInt16* height) {
  const SInt16 pane = SInt16(view->paneRect.right - view->paneRect.left);
  const SInt16 box = SInt16(view->calcBoxRect.right - view->calcBoxRect.left);
  *width = SInt16(std::max(pane, box) + kMinimumExtraWidth);
  *height = SInt16(view->topStripRect.bottom - view->topStripRect.top + kMinimumExtraHeight);
}

void ViewLayout(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  /* The title is measured in the window's own port: the current one may be
     any other (another window, or the screen after a window closed). */
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(view->port);
  SInt16 checkBoxWidth = kCheckBoxPadding;
  if (view->calcCheckBox != nullptr) {
    Str255 title;
    GetControlTitle(view->calcCheckBox, title);
    // StringWidth measures with the current port's font, size and face, so these are set first.
    // Restoring the saved port at the end doesn't undo them in this window.
    TextFont(view->appFont);
    TextSize(view->appSize);
    TextFace(0);
    checkBoxWidth = SInt16(StringWidth(title) + kCheckBoxPadding);
  }
  ViewLayoutRects(view, &view->port->portRect, ScrollBarWidth(), checkBoxWidth);
  if (view->calcCheckBox != nullptr) {
    SizeControl(view->calcCheckBox, checkBoxWidth, kCheckBoxHeight);
    MoveControl(view->calcCheckBox, view->checkBoxRect.left, view->checkBoxRect.top);
  }
  SetPort(saved);
}

void ViewLayoutFrame(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  ViewRestorePort(view);
  ViewLayout(view);
  ControlHandle bars[2] = {view->hScrollBar, view->vScrollBar};
  const Rect* rects[2] = {&view->hScrollRect, &view->vScrollRect};
  for (int i = 0; i < 2; ++i) {
    // The bars are hidden while they move, change size and get their range, and are shown again
    // once at their new place. The range is set after ViewLayout because that updates the visible
    // rectangle.
    if (bars[i] == nullptr) continue;
    HideControl(bars[i]);
    MoveControl(bars[i], rects[i]->left, rects[i]->top);
    SizeControl(bars[i], SInt16(rects[i]->right - rects[i]->left), SInt16(rects[i]->bottom - rects[i]->top));
    ViewSetScrollBarRange(view, bars[i]);
    ShowControl(bars[i]);
  }
  RedrawWindowGrowBox(view->port);
  (void)kGrowBoxSquare;
}

/* The window's name for the frame's new layout after a size change. */
void ViewRelayout(ViewRecord* view) { ViewLayoutFrame(view); }

void ViewResizeWindow(ViewRecord* view, SInt16 width, SInt16 height) {
  if (!Valid(view) || view->port == nullptr) return;
  ViewRestorePort(view);
  // Takes the size as given; ViewMinimumSize isn't applied here.
  SizeWindow(view->port, width, height, true);
  ViewRelayout(view);
  InvalRect(&view->port->portRect);
}

/* The frame code's name for the same resizing. */
void ViewResize(ViewRecord* view, SInt16 width, SInt16 height) { ViewResizeWindow(view, width, height); }

/* ---- Idle task ---- */

void ViewQueueIdleTask(ViewRecord* view) {
  if (!Valid(view)) return;
  // Queues only when the object has no entry yet, so repeated calls don't pile up tasks.
  if (GetObjectsTaskQueueEntry(view->viewObject) == 0) AppendTaskToQueue(view->viewObject, 0);
}

void ViewRefreshStatusText(ViewRecord* view) {
  if (!Valid(view)) return;
  ItemWordMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kViewSelectedObjectCount;
  // No page composite, or a message that isn't answered, counts as nothing selected and gives an
  // empty text.
  if (view->pageComposite == 0 || OMSendMessage(&m.header) != kOMDone) m.value = 0;
  Str255 text;
  text[0] = 0;
  if (m.value >= 1) {
    Str255 number, word;
    NumToString(SInt32(std::min<uintptr_t>(m.value, INT32_MAX)), number);
    GetIndString(word, kIdleTexts, m.value == 1 ? kIdleOneItem : kIdleItems);
    // Builds a Pascal string, length byte first: a count of 12 and a five letter word give length
    // 2, then 3 with the space, then 8. The room left limits the copy to 255 characters.
    std::memcpy(text, number, size_t(number[0]) + 1);
    if (text[0] < 255) text[++text[0]] = ' ';
    const size_t room = std::min<size_t>(word[0], size_t(255 - text[0]));
    std::memcpy(text + 1 + text[0], word + 1, room);
    text[0] = UInt8(text[0] + room);
  }
  // Caps what goes into statusText at 31 characters plus the length byte.
  if (text[0] > 31) text[0] = 31;
  // Comparing the length byte along with the characters catches any change; an equal text returns
  // without redrawing.
  if (std::memcmp(text, view->statusText, size_t(text[0]) + 1) == 0) return;
  std::memcpy(view->statusText, text, size_t(text[0]) + 1);
  if (view->port == nullptr) return;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(view->port);
  SetOrigin(0, 0);
  ClipRect(&view->port->portRect);
  ViewDrawHeader(view);
  SetPort(saved);
}

void ViewMarkChanged(ViewRecord* view) {
  if (Valid(view)) OMSendSimpleMsg(view->viewObject, kWinDocumentChanged);
}

/* ---- Creation and disposal ---- */

ViewRecord* ViewCreateWindow(ObjectID object, ConstStr255Param title, SInt16 font, SInt16 size) {
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  if (MinMemCheck(kWindowMemory)) return nullptr;   /* true: memory is short */
  ViewRecord* view = ViewAllocateRecord(object);
  if (view == nullptr) return nullptr;
  // Relies on a fresh record holding null in the parts not made yet. Parts go before the record
  // that names them, and the port is set back last, after the new window is gone.
  auto fail = [&]() -> ViewRecord* {
    DisposeParts(view);
    ViewReleaseRecord(view);
    SetPort(savedPort);
    return nullptr;
  };
  view->printRecord = NewPrintRecord();
  if (view->printRecord == nullptr) return fail();
  Rect r1112{0, 0, 0, 0};
  GetRectResource(kWindowRectId, &r1112);
  ComputeDefaultWindowRect();
  const Rect defaultRect = DefaultWindowRect();
  const Rect bounds = ViewNextWindowRect(&defaultRect, &r1112);
  WindowPtr window = nullptr;
  if (WLNewWindow(&window, nullptr, &bounds, title, false, kDocumentProc, nullptr, true, SInt32(object)) != noErr ||
      window == nullptr) {
    return fail();
  }
  view->port = window;
  SetPort(window);
  // A nonzero preference byte hides the pane by storing -1; otherwise small screens get the
  // narrower one.
  view->paneWidth = GetAppPreferenceByte(0) != 0 ? SInt16(-1)
                    : ScreenIsAtMost512x384()    ? kSmallPaneWidth
                                                 : kDefaultPaneWidth;
  const Rect none{0, 0, 0, 0};
  Str255 empty;
  empty[0] = 0;
  // Both bars start hidden, with an empty rectangle and no range; ViewLayoutFrame places and shows
  // them.
  view->vScrollBar = NewControl(window, &none, empty, false, 0, 0, 0, scrollBarProc, 0);
  view->hScrollBar = NewControl(window, &none, empty, false, 0, 0, 0, scrollBarProc, 0);
  if (view->vScrollBar == nullptr || view->hScrollBar == nullptr) return fail();
  ViewInitRecordDefaults(view, font, size);
  view->calcCheckBox = GetNewControl(kCheckBoxId, window);
  if (view->calcCheckBox == nullptr) return fail();
  SetControlValue(view->calcCheckBox, 1);
  view->selectedUsage = NewVarUsage(0);
  view->holdingUsage = NewVarUsage(0);
  if (view->selectedUsage == nullptr || view->holdingUsage == nullptr) return fail();
  SetPort(savedPort);
  return view;
}

void ViewDisposeWindow(ViewRecord** pointer) {
  if (pointer == nullptr || !Valid(*pointer)) return;
  ViewRecord* view = *pointer;
  // The page composite goes first, while the window and record still exist. It is disposed through
  // a local copy of its ID, and only if the object is still present.
  if (view->pageComposite != 0 && OMObjectIsReallyHere(view->pageComposite)) {
    ObjectID composite = view->pageComposite;
    OMDisposeObject(&composite);
  }
  view->pageComposite = 0;
  DisposeParts(view);
  ViewReleaseRecord(view);
  *pointer = nullptr;
}

// Makes a record without creating a window, print record or controls.
ViewRecord* ViewAttachRecordForTesting(ObjectID viewObject) {
  ViewRecord* view = ViewAllocateRecord(viewObject);
  if (view == nullptr) return nullptr;
  ViewInitRecordDefaults(view, 0, 9);
  // Set after the defaults so that these values win. The three rectangles match, so nothing is
  // scrolled.
  view->drawingArea = Rect{0, 0, 500, 500};
  view->visibleRect = Rect{0, 0, 500, 500};
  view->contentRect = Rect{0, 0, 500, 500};
  view->penWidth = 0x10000;
  /* Item tests set the style they draw with; square corners unless set. */
  view->cornerOvalWidth = 0;
  view->cornerOvalHeight = 0;
  return view;
}

}  // extern "C"
