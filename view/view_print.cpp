/*
** Page setup and printing of a view (window messages 407 and 408).
**
** A view's pages are its print record's page rect tiled over the drawing
** area; pages are numbered down the first column, then down the next, so
** page n of column c and row r (from 1) is (c - 1) x rows + r. Printing
** gives the driver only the pages inside the job's range that hold
** something up to the content's last row and column. Each printed page draws the
** items with the screen's drawing code, its origin at the page's top-left
** in view coordinates and its clip the page.
**
** Items bracket their own drawing with ViewBeginDrawing, which would make
** the view's window the current port again; the output bracket raises the
** view's drawing nesting for the time of the output so that the bracket
** leaves the printer's (or the picture's) port alone.
*/
#include <algorithm>

#include "app_shell.h"
#include "layer_hooks.h"
#include "om_messages.h"
#include "view_set.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/printing/printing.h"
#include "platform/resources/resource_manager.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/session.h"
#include "platform/windows/windows.h"
#include "view_items_metafiles.h"
#include "view_set.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kPrintingSystemValue = 76;
constexpr SInt16 kRepaginateAlert = 604;
constexpr SInt16 kRepaginateTexts = 609;
constexpr SInt16 kRepaginateTextItem = 10;
constexpr SInt16 kAlertCancel = 1;

bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

THPrint PrintRecordOf(const ViewRecord* view) {
  if (view->printRecord == nullptr || *view->printRecord == nullptr ||
      GetHandleSize(view->printRecord) < Size(sizeof(TPrint))) {
    return nullptr;
  }
  return reinterpret_cast<THPrint>(view->printRecord);
}

Rect PageRect(const ViewRecord* view) {
  THPrint record = PrintRecordOf(view);
  return record == nullptr ? Rect{0, 0, 0, 0} : (**record).prInfo.rPage;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

void Reactivate(ViewRecord* view) {
  if (view->port != nullptr) ActivateWindowObject(view->port, true);
}

/* After a change of page size: the content is drawn again, the page grid
   follows the new size and the program's drawing limit is recomputed. */
void AfterRepagination(ViewRecord* view) {
  if (view->port != nullptr) ViewInvalWindowRect(view, &view->contentRect);
  ViewRepaginate(view);
  SetViewDrawingLimits(nullptr);
}

void DrawPage(ViewRecord* view, const Rect& page) {
  SetOrigin(page.left, page.top);
  ClipRect(&page);
  RGBBackColor(&view->background);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  if (Color2Index(&view->background) != Color2Index(&white)) EraseRect(&page);
  ViewDrawAllItems(view);
  BackColor(whiteColor);
}

/* The bottom-right corner of everything on the page composite, in view
   coordinates; the drawing area's top-left when it holds nothing. */
Point ContentCorner(ViewRecord* view) {
  Point corner{view->drawingArea.top, view->drawingArea.left};
  if (view->pageComposite == 0) return corner;
  ComDoToEachComponent(view->pageComposite, true, [](ObjectID item, void* data) -> SInt16 {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemGetExtent2;
    if (OMSendMessage(&m.header) != kOMDone || EmptyRect(&m.rect)) return 0;
    auto* c = static_cast<Point*>(data);
    c->v = std::max(c->v, m.rect.bottom);
    c->h = std::max(c->h, m.rect.right);
    return 0;
  }, &corner);
  return corner;
}

/* One copy: false after a printing error, which has been shown. The page
   grid keeps room beyond the content to grow into; pages past the last
   row and column that hold anything are not printed, so a print never
   ends with an empty sheet. Pages keep their numbers, and the job's
   range is applied here: the driver is given only the pages that print. */
bool PrintOneCopy(ViewRecord* view, THPrint record) {
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const Rect& area = view->drawingArea;
  const SInt32 columns = (SInt32(area.right) - area.left + pageWidth - 1) / pageWidth;
  const SInt32 rows = (SInt32(area.bottom) - area.top + pageHeight - 1) / pageHeight;
  const Point corner = ContentCorner(view);
  const SInt32 usedColumns = std::clamp<SInt32>((SInt32(corner.h) - area.left + pageWidth - 1) / pageWidth, 1, columns);
  const SInt32 usedRows = std::clamp<SInt32>((SInt32(corner.v) - area.top + pageHeight - 1) / pageHeight, 1, rows);
  const SInt32 first = (**record).prJob.iFstPage;
  const SInt32 last = (**record).prJob.iLstPage;
  (**record).prJob.iFstPage = 1;
  (**record).prJob.iLstPage = SInt16(std::min<SInt32>(INT16_MAX, columns * rows));
  TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
  (**record).prJob.iFstPage = SInt16(first);
  (**record).prJob.iLstPage = SInt16(last);
  OSErr error = PrError();
  if (port == nullptr && error == noErr) error = ioErr;
  if (error != noErr) {
    if (port != nullptr) PrCloseDoc(port);
    ShowDiskErrorAlert(error);
    return false;
  }
  bool done = false;
  for (SInt32 c = 1; c <= columns && !done && error == noErr; ++c) {
    for (SInt32 r = 1; r <= rows && !done && error == noErr; ++r) {
      const SInt32 n = (c - 1) * rows + r;
      if (n >= last) done = true;
      if (n < first || n > last || c > usedColumns || r > usedRows) continue;
      PrOpenPage(port, nullptr);
      error = PrError();
      if (error != noErr) break;
      const SInt32 left = area.left + (c - 1) * pageWidth;
      const SInt32 top = area.top + (r - 1) * pageHeight;
      const Rect page{SInt16(top), SInt16(left), SInt16(top + pageHeight), SInt16(left + pageWidth)};
      DrawPage(view, page);
      PrClosePage(port);
      error = PrError();
    }
  }
  PrCloseDoc(port);
  if (error == noErr) error = PrError();
  if (error == noErr && (**record).prJob.bJDocLoop == bSpoolLoop) {
    PrintPictFile(record);
    error = PrError();
  }
  if (error != noErr) {
    ShowDiskErrorAlert(error);
    return false;
  }
  return true;
}

/* False when a copy failed (its error has been shown). */
bool PrintCopies(ViewRecord* view, THPrint record) {
  ViewSendToSelectedItem(view->viewObject, kItemHideForText);
  const bool driverCopies = ((**record).prStl.wDev >> 8) == kPrintDriverCopies;
  const bool spooled = (**record).prJob.bJDocLoop == bSpoolLoop;
  const SInt16 copies = driverCopies || spooled ? 1 : std::max<SInt16>((**record).prJob.iCopies, 1);
  for (SInt16 i = 0; i < copies; ++i) {
    if (!PrintOneCopy(view, record)) return false;
  }
  return true;
}

/* Whether the drawing area is a whole number of pages of the current
   size. */
bool WholePages(const ViewRecord* view) {
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt32 width = SInt32(view->drawingArea.right) - view->drawingArea.left;
  const SInt32 height = SInt32(view->drawingArea.bottom) - view->drawingArea.top;
  return width % pageWidth == 0 && height % pageHeight == 0;
}

/* The output bracket: the items draw into the current port, whatever the
   view's own window is, and everything counts as visible. */
class OutputBracket {
 public:
  explicit OutputBracket(ViewRecord* view)
      : view_(view), nesting_(view->drawingNesting), everything_(SetDrawEverythingSwitch(true)) {
    view_->drawingNesting = std::max<SInt32>(nesting_, 0) + 1;
  }
  ~OutputBracket() {
    SetDrawEverythingSwitch(everything_);
    view_->drawingNesting = nesting_;
  }
  OutputBracket(const OutputBracket&) = delete;
  OutputBracket& operator=(const OutputBracket&) = delete;

 private:
  ViewRecord* view_;
  SInt32 nesting_;
  Boolean everything_;
};

}  // namespace

extern "C" {

void ViewDrawAllItems(ViewRecord* view) {
  if (!Valid(view)) return;
  OutputBracket bracket(view);
  BeginLineWidthComment();
  if (view->pageComposite != 0) {
    ComWalkMessage walk{};
    walk.header.target = view->pageComposite;
    walk.header.code = kComWalk;
    walk.includeHidden = 1;
    walk.backwards = 1; /* back to front, as the screen draws them */
    walk.callback = ViewDrawItemIfNeeded;
    OMSendMessage(&walk.header);
  }
  ViewNotifyContentChanged(view);
  ResetLineWidthComment();
}

void ViewRepaginate(ViewRecord* view) {
  if (!Valid(view)) return;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const Rect& area = view->drawingArea;
  const Rect max = ViewMaxDrawingRect();
  SInt32 across = (SInt32(area.right) - area.left + pageWidth - 1) / pageWidth;
  SInt32 down = (SInt32(area.bottom) - area.top + pageHeight - 1) / pageHeight;
  /* Pages that would reach past the program's limit are left out. */
  across = std::clamp<SInt32>(across, 1, std::max<SInt32>(1, (SInt32(max.right) - area.left) / pageWidth));
  down = std::clamp<SInt32>(down, 1, std::max<SInt32>(1, (SInt32(max.bottom) - area.top) / pageHeight));
  if (!ViewSetPageCount(view, SInt16(across), SInt16(down))) {
    view->drawingArea.right = SInt16(area.left + pageWidth);
    view->drawingArea.bottom = SInt16(area.top + pageHeight);
  }
}

Boolean ViewPageSetup(ViewRecord* view) {
  if (!Valid(view)) return false;
  THPrint record = PrintRecordOf(view);
  if (record == nullptr) return false;
  PrOpen();
  if (const OSErr error = PrError(); error != noErr) {
    PrClose();
    ShowDiskErrorAlert(error);
    return false;
  }
  const Rect oldPage = PageRect(view);
  Boolean confirmed = false;
  {
    FloatingWindowsAside aside;
    confirmed = PrStlDialog(record);
  }
  PrClose();
  if (confirmed) ViewMarkChanged(view);
  if (!(WholePages(view) && SameRect(oldPage, PageRect(view)))) AfterRepagination(view);
  Reactivate(view);
  return confirmed;
}

Boolean ViewPrint(ViewRecord* view) {
  if (!Valid(view)) return false;
  THPrint record = PrintRecordOf(view);
  if (record == nullptr) return false;
  Boolean confirmed = false;
  bool repaginated = false;
  {
    FloatingWindowsAside aside;
    PrOpen();
    OSErr error = PrError();
    if (error == noErr) {
      confirmed = PrJobDialog(record);
      if (confirmed && !WholePages(view)) {
        PrClose();
        aside.End();
        Str255 text;
        GetIndString(text, kRepaginateTexts, kRepaginateTextItem);
        static const unsigned char kEmpty[] = {0};
        ParamText(text, kEmpty, kEmpty, kEmpty);
        if (nbhooks::NoteAlert(kRepaginateAlert) == kAlertCancel) {
          Reactivate(view);
          return false;
        }
        ViewRepaginate(view);
        repaginated = true;
        aside.Begin();
        PrOpen();
        error = PrError();
      }
    }
    if (error != noErr) {
      confirmed = false;
      ShowDiskErrorAlert(error);
    } else if (confirmed) {
      (void)ASI_SystemValue(kSystemValueSet, kPrintingSystemValue, 1);
      BeginPrinting(record);
      /* A job that failed is not reported as printed. */
      if (!PrintCopies(view, record)) confirmed = false;
      EndPrinting();
      (void)ASI_SystemValue(kSystemValueSet, kPrintingSystemValue, 0);
    }
    PrClose();
  }
  if (repaginated) AfterRepagination(view);
  Reactivate(view);
  return confirmed;
}

}  // extern "C"
