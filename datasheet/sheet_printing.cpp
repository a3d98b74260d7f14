/*
** Page setup and printing of a data set's sheet (window codes 407, 408).
**
** The sheet prints as a grid of pages, each with the row numbers and column
** headers of what it holds: columns across, rows down, a column or row cut
** at a page's edge carried to the next page unless it is the only one (then
** the next page continues it). A horizontally split sheet prints the
** attribute rows of its top pane first, as their own run of pages, then the
** data rows. All layout happens on a copy of the sheet's geometry whose one
** pane is the page, so the window on screen is not disturbed.
**
** One print document holds the whole job: the platform writes a document
** as one file, so every band of every copy goes into the same document.
** The page range of the job dialog is applied here with a page counter that
** restarts for each copy, and pages outside it are not opened; the driver
** is handed the full range so that it keeps every page it is given.
**
** A band that fails or is cancelled ends the job: no further copy starts,
** and its error has been shown once (a cancel, 128, shows nothing).
**
** The floating windows are deactivated and suspended around the page setup
** dialog, and around the whole of Print (its dialog and the job), so that
** neither dialog nor an error alert of the job sits under a floater.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_draw.h"
#include "datasheet_window.h"
#include "platform/memory/memory.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/session.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kPrintingSystemValue = 76;
constexpr SInt16 kFrameGrowth = 5;
constexpr SInt16 kFrameInset = 2;
constexpr SInt16 kAllPages = 32767;

/* The print document of the job that runs; nil outside PrintDataSetCopies
   (a band printed alone opens its own). */
TPPrPort gJobPort = nullptr;

/* The stored print record as a handle the Printing Manager takes; a record
   never set up gets the defaults. */
THPrint PrintRecordOf(const DataSetWindow* w) {
  const DataSetRecord* r = ReturnDataSetPtr(w->dataSet);
  if (r == nullptr) return nullptr;
  THPrint h = reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrint)));
  if (h == nullptr) return nullptr;
  static_assert(sizeof(TPrint) == sizeof(r->printRecord), "the stored print record");
  std::memcpy(*h, r->printRecord, sizeof(TPrint));
  if ((**h).iPrVersion == 0) PrintDefault(h);
  else PrValidate(h);
  return h;
}

void StorePrintRecord(const DataSetWindow* w, THPrint h) {
  DataSetRecord* r = ReturnDataSetPtr(w->dataSet);
  if (r != nullptr && h != nullptr) std::memcpy(r->printRecord, *h, sizeof(TPrint));
}

/* Shows a Printing Manager error; a cancel shows nothing. */
void ShowPrintError(OSErr error) {
  if (error != noErr && error != iPrAbort) ShowDiskErrorAlert(error);
}

/* After a Printing Manager call: on an error the open page and the open
   document are closed and the error shown; true when the band goes on. */
bool CheckPrintError(TPPrPort* port, bool* pageOpen, bool ownsDocument) {
  const OSErr error = PrError();
  if (error == noErr) return true;
  if (*pageOpen && *port != nullptr) PrClosePage(*port);
  *pageOpen = false;
  if (ownsDocument && *port != nullptr) PrCloseDoc(*port);
  if (ownsDocument) *port = nullptr;
  ShowPrintError(error);
  return false;
}

/* Lays the pane of the copy out on the page area. */
void LayOutPagePane(SheetGeometry& g, SInt16 pane, const Rect& area) {
  for (SheetPane& p : g.panes) p.shown = 0;
  SheetPane& p = PaneOf(g, pane);
  p.shown = 1;
  p.hasColumnHeader = 1;
  p.hasRowNumbers = 1;
  p.pane = area;
  p.header = Rect{area.top, SInt16(area.left + g.rowNumberWidth), SInt16(area.top + g.headerHeight), area.right};
  p.rowNumbers = Rect{SInt16(area.top + g.headerHeight), area.left, area.bottom, SInt16(area.left + g.rowNumberWidth)};
  p.cells = Rect{SInt16(area.top + g.headerHeight), SInt16(area.left + g.rowNumberWidth), area.bottom, area.right};
  g.content = area;
  g.cornerBox = Rect{area.top, area.left, SInt16(area.top + g.headerHeight), SInt16(area.left + g.rowNumberWidth)};
}

/* Settles a range for a page of `extent` pixels: answers the pixels used
   and the cut of the last item (0 when it ends at the edge or is carried
   to the next page). */
SInt32 SettlePage(SheetGeometry& g, SInt16 range, SInt16 extent, SInt16* cut) {
  SheetRange& r = RangeOf(g, range);
  r.extent = extent;
  SInt32 unused = SettleRangeEnd(g, range, -1);
  *cut = r.lastCut;
  if (r.lastCut > 0 && r.lastShown > r.firstShown) {
    const SInt64 size = RangeIsColumnRange(range) ? ColumnWidthFromEdges(g, r.lastShown) : r.itemSize;
    unused += SInt32(size - r.lastCut);
    --r.lastShown;
    *cut = 0;
  }
  r.lastCut = 0;
  r.extent = SInt16(extent - unused);
  return extent - unused;
}

void NextPage(SheetGeometry& g, SInt16 range, SInt16 cut) {
  SheetRange& r = RangeOf(g, range);
  if (cut == 0) {
    r.firstShown = r.lastShown + 1;
    r.firstHidden = 0;
  } else {
    const SInt64 size = RangeIsColumnRange(range) ? ColumnWidthFromEdges(g, r.lastShown) : r.itemSize;
    r.firstShown = r.lastShown;
    r.firstHidden = SInt16(size - cut);
  }
}

void DrawPage(const DataSetWindow* w, const SheetGeometry& g, SInt16 pane) {
  const SheetPane& p = g.panes[pane - 1];
  TextFont(w->font);
  TextSize(w->size);
  SetOrigin(-kPrintMargin, -kPrintMargin);
  ClipRect(&p.pane);
  DataSetSheetSource source(w->dataSet);
  DrawDataSetPane(g, source, pane, p.pane, false);
  SetOrigin(0, 0);
  Rect everything{-32000, -32000, 32000, 32000};
  ClipRect(&everything);
  Rect frame = p.pane;
  frame.right = SInt16(frame.right + kFrameGrowth);
  frame.bottom = SInt16(frame.bottom + kFrameGrowth);
  FrameRect(&frame);
  InsetRect(&frame, kFrameInset, kFrameInset);
  FrameRect(&frame);
}

SInt16 PrintBand(DataSetWindow* w, THPrint record, SInt16 pane, SInt16* pageCounter) {
  SheetGeometry g = w->g;
  const Rect& page = (**record).prInfo.rPage;
  const Rect area{page.top, page.left, SInt16(page.bottom - 2 * kPrintMargin), SInt16(page.right - 2 * kPrintMargin)};
  LayOutPagePane(g, pane, area);
  const SInt16 columns = PaneColumnRange(pane), rows = PaneRowRange(pane);
  SheetRange& cr = RangeOf(g, columns);
  SheetRange& rr = RangeOf(g, rows);
  rr.itemSize = g.rowHeight;
  const SInt16 columnExtent = SInt16(area.right - area.left - g.rowNumberWidth);
  const SInt16 rowExtent = SInt16(area.bottom - area.top - g.headerHeight);
  if (columnExtent <= 0 || rowExtent <= 0) return 1;
  const SInt16 first = (**record).prJob.iFstPage, last = (**record).prJob.iLstPage;

  const bool ownsDocument = gJobPort == nullptr;
  TPPrPort port = gJobPort;
  bool pageOpen = false;
  cr.firstShown = cr.minimum;
  cr.firstHidden = 0;
  while (cr.firstShown <= cr.maximum) {
    SInt16 columnCut = 0;
    const SInt32 usedWidth = SettlePage(g, columns, columnExtent, &columnCut);
    rr.firstShown = rr.minimum;
    rr.firstHidden = 0;
    while (rr.firstShown <= rr.maximum) {
      SInt16 rowCut = 0;
      const SInt32 usedHeight = SettlePage(g, rows, rowExtent, &rowCut);
      SheetPane& p = PaneOf(g, pane);
      p.pane.bottom = SInt16(p.pane.top + g.headerHeight + usedHeight);
      p.pane.right = SInt16(p.pane.left + g.rowNumberWidth + usedWidth);
      ++*pageCounter;
      if (*pageCounter >= first && *pageCounter <= last) {
        if (port == nullptr) {
          port = PrOpenDoc(record, nullptr, nullptr);
          if (!CheckPrintError(&port, &pageOpen, ownsDocument)) return 0;
        }
        PrOpenPage(port, nullptr);
        pageOpen = true;
        if (!CheckPrintError(&port, &pageOpen, ownsDocument)) return 0;
        DrawPage(w, g, pane);
        PrClosePage(port);
        pageOpen = false;
        if (!CheckPrintError(&port, &pageOpen, ownsDocument)) return 0;
      }
      p.pane = area;
      NextPage(g, rows, rowCut);
    }
    NextPage(g, columns, columnCut);
  }
  if (ownsDocument && port != nullptr) {
    PrCloseDoc(port);
    if (!CheckPrintError(&port, &pageOpen, false)) return 0;
  }
  return 1;
}

}  // namespace

Boolean DataSetPageSetup(DataSetWindow* w) {
  PrOpen();
  Boolean confirmed = false;
  if (const OSErr error = PrError(); error != noErr) {
    ShowPrintError(error);
  } else if (THPrint record = PrintRecordOf(w)) {
    {
      FloatingWindowsAside aside;
      confirmed = PrStlDialog(record);
    }
    if (confirmed) StorePrintRecord(w, record);
    DisposeHandle(reinterpret_cast<Handle>(record));
    PrClose();
  } else {
    PrClose();
  }
  ActivateWindowObject(w->port, true);
  return confirmed;
}

SInt16 PrintPaneBand(DataSetWindow* w, SInt16 pane, SInt16* pageCounter) {
  THPrint record = PrintRecordOf(w);
  if (record == nullptr) return 0;
  const SInt16 done = PrintBand(w, record, pane, pageCounter);
  DisposeHandle(reinterpret_cast<Handle>(record));
  return done;
}

Boolean PrintDataSetCopies(DataSetWindow* w) {
  THPrint record = PrintRecordOf(w);
  if (record == nullptr) return false;
  RelayoutDataSetWindow(w);
  const bool driverCopies = ((**record).prStl.wDev >> 8) == kPrintDriverCopies;
  const SInt16 passes = driverCopies ? SInt16(1) : std::max<SInt16>((**record).prJob.iCopies, 1);
  /* The driver keeps every page it is given: the range is applied here. */
  THPrint driverRecord = reinterpret_cast<THPrint>(NewHandle(sizeof(TPrint)));
  if (driverRecord == nullptr) {
    DisposeHandle(reinterpret_cast<Handle>(record));
    return false;
  }
  **driverRecord = **record;
  (**driverRecord).prJob.iFstPage = 1;
  (**driverRecord).prJob.iLstPage = kAllPages;
  bool ok = true;
  gJobPort = PrOpenDoc(driverRecord, nullptr, nullptr);
  if (PrError() != noErr) {
    if (gJobPort != nullptr) PrCloseDoc(gJobPort);
    gJobPort = nullptr;
    ShowPrintError(PrError());
    ok = false;
  }
  const bool split = w->g.horizontalSplit > 0;
  for (SInt16 pass = 0; ok && pass < passes; ++pass) {
    SInt16 counter = 0;
    if (split) ok = PrintBand(w, record, 1, &counter) != 0;
    if (ok) ok = PrintBand(w, record, 2, &counter) != 0;
  }
  /* A failed band has shown its error already. */
  if (gJobPort != nullptr) {
    PrCloseDoc(gJobPort);
    if (ok && PrError() != noErr) {
      ShowPrintError(PrError());
      ok = false;
    }
  }
  gJobPort = nullptr;
  DisposeHandle(reinterpret_cast<Handle>(driverRecord));
  DisposeHandle(reinterpret_cast<Handle>(record));
  return ok;
}

Boolean DataSetPrint(DataSetWindow* w) {
  FloatingWindowsAside aside;
  PrOpen();
  Boolean confirmed = false;
  if (const OSErr error = PrError(); error != noErr) {
    ShowPrintError(error);
  } else if (THPrint record = PrintRecordOf(w)) {
    confirmed = PrJobDialog(record);
    if (confirmed) {
      StorePrintRecord(w, record);
      (void)ASI_SystemValue(kSystemValueSet, kPrintingSystemValue, 1);
      BeginPrinting(record);
      (void)PrintDataSetCopies(w);
      EndPrinting();
      (void)ASI_SystemValue(kSystemValueSet, kPrintingSystemValue, 0);
    }
    DisposeHandle(reinterpret_cast<Handle>(record));
  }
  PrClose();
  aside.End();
  ActivateWindowObject(w->port, true);
  return confirmed;
}
