/*
** The drawing-size dialog ('DCmd' 1107, arrange menu 7 item 1): the user
** drags over a grid of pages to choose how many pages across and down the
** drawing area has, never fewer than the items need.
**
** The grid's cells are at least one pixel wide and high, so a grid with
** more pages than its item has pixels still turns a click into counts
** without dividing by zero.
*/
#include <algorithm>

#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "finger.h"
#include "message_texts.h"
#include "om_classes.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "view_set.h"
#include "app_shell.h"

namespace {

constexpr SInt16 kDrawingSizeDialog = 1107;
constexpr SInt16 kOK = 1, kCancel = 2, kGridItem = 3;
constexpr SInt16 kHeightText = 6, kWidthText = 7, kPagesText = 9;
/* STR# 1104: a length in inches (9) or centimetres (10), the pages (11). */
constexpr SInt16 kSizeTexts = 1104, kInchesText = 9, kCentimetresText = 10, kPagesPattern = 11;
constexpr SInt16 kLengthDecimals = 2;
constexpr SInt32 kLengthWidth = 200;
constexpr UInt32 kInches = 0, kCentimetres = 1;
constexpr SInt32 kSixteenColors = 16;
constexpr UInt16 kHalfIntensity = 0x8000;

// The record of the running dialog, a local of DoDrawingSizeDialog. DrawingSizeInit sets its
// counts and limits, Handler lays out the grid when the dialog is built, TrackGrid changes the
// chosen counts, and DrawingSizeApply uses them after OK. Null means no dialog is up, which
// DoDrawingSizeDialog also uses to refuse a second one.
DrawingSizeRecord* gSize = nullptr;

// The extra pixel takes in the line on the far edge, since a rectangle's right and bottom are
// exclusive. With left 20, cells 10 wide and 3 across, right is 51, so the line at 50 lies inside.
Rect ChosenArea(const DrawingSizeRecord& r, SInt16 across, SInt16 down) {
  return Rect{r.gridRect.top, r.gridRect.left, SInt16(r.gridRect.top + down * r.cellHeight + 1),
              SInt16(r.gridRect.left + across * r.cellWidth + 1)};
}

void DrawGrid(const DrawingSizeRecord& r) {
  PenNormal();
  if (GetColorCount() >= kSixteenColors) {
    const RGBColor gray{kHalfIntensity, kHalfIntensity, kHalfIntensity};
    RGBColor saved;
    // The port's foreground colour is put back after the fill; otherwise the grid lines and the
    // frame would be drawn in gray.
    GetForeColor(&saved);
    RGBForeColor(&gray);
    PaintRect(&r.gridRect);
    RGBForeColor(&saved);
  } else {
    FillRect(&r.gridRect, &qd.gray);
  }
  const Rect chosen = ChosenArea(r, r.across, r.down);
  Rect erase = chosen;
  // Without the extra pixel, bottom and right are exactly the coordinates of the last grid lines.
  // The erase stops just short of them, while LineTo below includes its end point and so reaches
  // them.
  erase.bottom = SInt16(erase.bottom - 1);
  erase.right = SInt16(erase.right - 1);
  EraseRect(&erase);
  // Counting starts at 1 because the left and top edges come from the frame drawn last.
  for (SInt16 k = 1; k <= r.across; ++k) {
    MoveTo(SInt16(r.gridRect.left + k * r.cellWidth), r.gridRect.top);
    LineTo(SInt16(r.gridRect.left + k * r.cellWidth), erase.bottom);
  }
  for (SInt16 k = 1; k <= r.down; ++k) {
    MoveTo(r.gridRect.left, SInt16(r.gridRect.top + k * r.cellHeight));
    LineTo(erase.right, SInt16(r.gridRect.top + k * r.cellHeight));
  }
  FrameRect(&r.gridRect);
}

/* A length in pixels as text in the view's unit; empty for another unit. */
void LengthText(const ViewRecord* view, SInt32 pixels, Str255 text) {
  // Starts as an empty Pascal string, which is what the caller gets for another unit or for a
  // scale that is not positive and could not be divided by.
  text[0] = 0;
  const UInt32 unit = view->rulers.unit;
  // The scale is a 16.16 fixed-point number. At 96 pixels per unit, 960 pixels become 10 units,
  // shown with two decimals.
  const double perUnit = Fix2X(view->rulers.pixelsPerUnit);
  if ((unit != kInches && unit != kCentimetres) || !(perUnit > 0)) return;
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  f.flavor = 0;
  f.digits = kLengthDecimals;
  ExtendedToInternal(&f, double(pixels) / perUnit);
  Str255 number = {0};
  MString(number, &f, kLengthDecimals, kLengthWidth);
  DisposeFinger(&f);
  GetIndString(text, kSizeTexts, unit == kInches ? kInchesText : kCentimetresText);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
}

void SetTexts(const DrawingSizeRecord& r, ObjectID dialog) {
  Str255 text;
  LengthText(r.view, SInt32(r.pageWidth) * r.across, text);
  SetDynamicText(dialog, kWidthText, text);
  LengthText(r.view, SInt32(r.pageHeight) * r.down, text);
  SetDynamicText(dialog, kHeightText, text);
  Str255 across, down;
  NumToString(r.across, across);
  NumToString(r.down, down);
  GetIndString(text, kSizeTexts, kPagesPattern);
  ParamTextInPlace(text, across, down, nullptr, nullptr);
  SetDynamicText(dialog, kPagesText, text);
}

void TrackGrid(DrawingSizeRecord& r, ObjectID dialog) {
  // The body runs before the button is tested, so a short click without a drag still sets the
  // counts.
  do {
    Point p;
    GetMouse(&p);
    SInt16 across = 0, down = 0;
    DrawingSizeCountsAt(&r, p, &across, &down);
    // Nothing is redrawn while the mouse stays within the same cell.
    if (across != r.across || down != r.down) {
      const Rect before = ChosenArea(r, r.across, r.down);
      const Rect after = ChosenArea(r, across, down);
      RgnHandle a = NewRgn(), b = NewRgn();
      if (a != nullptr && b != nullptr) {
        RectRgn(a, &before);
        RectRgn(b, &after);
        // Only the cells that change are invalidated: going from 3 to 5 across with the same rows
        // marks just columns 4 and 5, which avoids flicker in the rest. If a region could not be
        // allocated this is skipped, but the counts and texts still change.
        XorRgn(a, b, a);
        InvalRgn(a);
      }
      if (a != nullptr) DisposeRgn(a);
      if (b != nullptr) DisposeRgn(b);
      r.across = across;
      r.down = down;
      SetTexts(r, dialog);
      // The loop keeps control while the button is down, so the update is sent here instead of
      // waiting for the event loop. The new counts must already be in the record, because DrawGrid
      // reads them from there. A failed send ends the tracking.
      if (OMSendSimpleMsg(dialog, kWinUpdate) != kOMDone) return;
    }
  } while (StillDown());
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gSize == nullptr || state == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: {
      Rect itemRect;
      DlgGetItemRect(state, kGridItem, &itemRect);
      // The layout has to come first: drawing, hit testing and tracking all use the grid rectangle
      // and cell sizes it sets.
      DrawingSizeLayout(gSize, &itemRect);
      InvalRect(&gSize->gridRect);
      SetTexts(*gSize, dialog);
      return 1;
    }
    case kCmdoItemHit: SetTexts(*gSize, dialog); return 1;
    case kCmdoUpdateBegins: DrawGrid(*gSize); return 1;
    case kCmdoMouseDown: {
      const auto* context = reinterpret_cast<const EventContext*>(item);
      // Clicks outside the grid answer 1 and are not tracked; a tracked click answers 0.
      if (context == nullptr || !PtInRect(context->local, &gSize->gridRect)) return 1;
      TrackGrid(*gSize, dialog);
      return 0;
    }
    case kCmdoButtonHit: return item == kOK || item == kCancel ? 0 : 1;
    default: return 1;
  }
}

}  // namespace

extern "C" {

Boolean DrawingSizeInit(const ViewRecord* view, DrawingSizeRecord* r) {
  if (view == nullptr || r == nullptr) return false;
  *r = DrawingSizeRecord{};
  // The constness is dropped because DrawingSizeApply changes the view later; this function only
  // reads it.
  r->view = const_cast<ViewRecord*>(view);
  ViewPageSize(view, &r->pageWidth, &r->pageHeight);
  // Later divisions by the page size rely on both sides being at least 1.
  if (r->pageWidth < 1 || r->pageHeight < 1) return false;
  ViewDrawingAreaPages(view, &r->across, &r->down);
  r->across = std::max<SInt16>(1, r->across);
  r->down = std::max<SInt16>(1, r->down);
  // Taken after the counts are raised to 1, so that DrawingSizeApply can tell whether the user
  // changed anything.
  r->startAcross = r->across;
  r->startDown = r->down;
  Rect extent{0, 0, 0, 0};
  r->minAcross = 1;
  r->minDown = 1;
  if (ViewCompositeExtent(view, &extent) && !EmptyRect(&extent)) {
    /* The extent is measured from the drawing area's top-left. */
    const SInt32 right = SInt32(extent.right) - view->drawingArea.left;
    const SInt32 bottom = SInt32(extent.bottom) - view->drawingArea.top;
    // With pages 720 wide, an extent ending at 719 needs one page and one ending at 720 needs two:
    // an end exactly on a page edge counts the next page as well.
    r->minAcross = SInt16(std::max<SInt32>(1, right / r->pageWidth + 1));
    r->minDown = SInt16(std::max<SInt32>(1, bottom / r->pageHeight + 1));
  }
  const Rect max = ViewMaxDrawingRect();
  const SInt32 maxWidth = SInt32(max.right) - max.left;
  const SInt32 maxHeight = SInt32(max.bottom) - max.top;
  // The upper limit is never below the present count or the minimum. If 4 pages fit the maximum
  // area but the view already has 5, the limit is 5, so opening the dialog does not force the
  // drawing to shrink.
  r->maxAcross = SInt16(std::max<SInt32>({r->across, maxWidth / r->pageWidth, r->minAcross}));
  r->maxDown = SInt16(std::max<SInt32>({r->down, maxHeight / r->pageHeight, r->minDown}));
  return true;
}

void DrawingSizeLayout(DrawingSizeRecord* r, const Rect* item) {
  if (r == nullptr || item == nullptr) return;
  const SInt32 width = SInt32(item->right) - item->left;
  const SInt32 height = SInt32(item->bottom) - item->top;
  // The grid has one column and one row more than can be chosen, so some gray stays visible beyond
  // the largest choice. An item 205 wide with a limit of 9 gives 10 columns of 20 pixels.
  r->cellWidth = SInt16(std::max<SInt32>(1, width / (r->maxAcross + 1)));
  r->cellHeight = SInt16(std::max<SInt32>(1, height / (r->maxDown + 1)));
  const SInt32 gridWidth = SInt32(r->cellWidth) * (r->maxAcross + 1);
  const SInt32 gridHeight = SInt32(r->cellHeight) * (r->maxDown + 1);
  // Centres the grid in its item: 200 pixels in 205 start 2 further in. When cells are held at one
  // pixel the difference can be negative, and the grid then overhangs on both sides.
  const SInt32 left = item->left + ((width - gridWidth) >> 1);
  const SInt32 top = item->top + ((height - gridHeight) >> 1);
  // The far edges are capped at the largest 16-bit value, as a wrapped edge would turn negative
  // and leave an empty rectangle.
  r->gridRect = Rect{SInt16(top), SInt16(left), SInt16(std::min<SInt32>(INT16_MAX, top + gridHeight)),
                     SInt16(std::min<SInt32>(INT16_MAX, left + gridWidth))};
}

void DrawingSizeCountsAt(const DrawingSizeRecord* r, Point p, SInt16* across, SInt16* down) {
  if (r == nullptr || across == nullptr || down == nullptr) return;
  // Also covers a record that has not been laid out, whose cell sizes are still zero.
  const SInt32 w = std::max<SInt16>(1, r->cellWidth);
  const SInt32 h = std::max<SInt16>(1, r->cellHeight);
  /* Integer division truncates toward zero: a point left of or above the
     grid still counts as the first cell, and the clamp keeps the minimum. */
  const SInt32 a = (SInt32(p.h) - r->gridRect.left) / w + 1;
  // With top 20 and cells 10 high, v = 45 gives 25 / 10 + 1 = 3. The upper bounds passed to clamp
  // below are raised to the minimum because std::clamp requires low not to exceed high.
  const SInt32 d = (SInt32(p.v) - r->gridRect.top) / h + 1;
  *across = SInt16(std::clamp<SInt32>(a, r->minAcross, std::max(r->minAcross, r->maxAcross)));
  *down = SInt16(std::clamp<SInt32>(d, r->minDown, std::max(r->minDown, r->maxDown)));
}

Boolean DrawingSizeApply(const DrawingSizeRecord* r) {
  if (r == nullptr || r->view == nullptr) return false;
  // Unchanged counts also return false, so false does not by itself mean failure.
  if (r->across == r->startAcross && r->down == r->startDown) return false;
  const SInt16 across = std::max(r->across, r->minAcross);
  const SInt16 down = std::max(r->down, r->minDown);
  if (r->view->port != nullptr) {
    SetPort(r->view->port);
    // The origin is set before the clip because SetOrigin changes portRect, which the clip is then
    // taken from. The port keeps this origin and clip afterwards.
    SetOrigin(0, 0);
    ClipRect(&r->view->port->portRect);
  }
  return ViewSetPageCount(r->view, across, down);
}

void DoDrawingSizeDialog(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature || gSize != nullptr) return;
  DrawingSizeRecord record{};
  // Done before the dialog object exists, so a view without a usable page size leaves nothing to
  // dispose of.
  if (!DrawingSizeInit(view, &record)) return;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return;
  gSize = &record;
  SInt16 ending = 0;
  if (GetNewCmdoDialog(dialog, kDrawingSizeDialog, Handler, 0) == kOMDone &&
      DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kOK) {
    DrawingSizeApply(&record);
  }
  // Cleared before disposal, so that late Handler calls find no record and return early.
  gSize = nullptr;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
}

}  // extern "C"
