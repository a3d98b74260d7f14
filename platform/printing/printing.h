/*
** Printing Manager: the 120-byte print record, the driver's dialogs
** (answered by a script when there is no screen), and print jobs whose
** pages go to a PDF file through cairo.
**
** A job's printing port is an ordinary colour port with a buffer the size
** of rPage at 72 pixels per inch, so everything QuickDraw draws lands on the
** page exactly as on the screen; text is kept out of the buffer and written
** as PDF text in the same font and size, so it stays text (searchable,
** extractable). A PDF page is rPaper's size in points, with rPage's
** drawing placed at its margins; the page setup dialog (page_setup.h)
** chooses the paper and its orientation.
**
** Pages outside iFstPage..iLstPage are drawn into the port and dropped: the
** callers open and close every page and rely on the driver to skip them.
** When the high byte of prStl.wDev is 3 the driver makes the copies: every
** kept page is written iCopies times; a printer gets each page once and
** makes the copies itself.
*/
#ifndef NB_PLATFORM_PRINTING_PRINTING_H
#define NB_PLATFORM_PRINTING_PRINTING_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

#pragma pack(push, 2)
struct TPrInfo {
  SInt16 iDev;
  SInt16 iVRes;
  SInt16 iHRes;
  Rect rPage;
};
struct TPrStl {
  UInt16 wDev;
  SInt16 iPageV;
  SInt16 iPageH;
  SInt8 bPort;
  SInt8 feed;
};
struct TPrXInfo {
  SInt16 iRowBytes;
  SInt16 iBandV;
  SInt16 iBandH;
  SInt16 iDevBytes;
  SInt16 iBands;
  SInt8 bPatScale;
  SInt8 bUlThick;
  SInt8 bUlOffset;
  SInt8 bUlShadow;
  SInt8 scan;
  SInt8 bXInfoX;
};
struct TPrJob {
  SInt16 iFstPage;
  SInt16 iLstPage;
  SInt16 iCopies;
  SInt8 bJDocLoop; /* 1: spool, then PrPicFile */
  SInt8 fFromUsr;
  UInt32 pIdleProc; /* stored as 32 bits; the driver calls no idle procedure */
  UInt32 pFileName;
  SInt16 iFileVol;
  SInt8 bFileVers;
  SInt8 bJobX;
};
/* The stored print record: 120 bytes, kept raw in documents. */
struct TPrint {
  SInt16 iPrVersion;
  TPrInfo prInfo;
  Rect rPaper;
  TPrStl prStl;
  TPrInfo prInfoPT;
  TPrXInfo prXInfo;
  TPrJob prJob;
  SInt16 printX[19];
};
#pragma pack(pop)
static_assert(sizeof(TPrint) == 120, "the stored print record");
typedef TPrint* TPPrint;
typedef TPPrint* THPrint;

struct TPrPort {
  GrafPort gPort;
  QDProcs gProcs;
};
typedef TPrPort* TPPrPort;
struct TPrStatus;
typedef TPrStatus* TPPrStatus;

/* The two printer failures the disk-error alert reports with its printing
   text rather than as a disk error. */
enum : OSErr { kPrinterAccessErr = -4101, kPrinterJobErr = -8150 };

enum : SInt16 {
  iPrAbort = 128,       /* the user cancelled */
  iPrSavPFil = -1,
  kPrintNoOutput = fnfErr,
  bDraftLoop = 0,
  bSpoolLoop = 1,
  kPrintDriverCopies = 3, /* high byte of wDev: the driver makes the copies */
  kPrintRecordVersion = 3,
};

extern "C" {

void PrOpen(void);
void PrClose(void);
SInt16 PrError(void);
void PrSetError(SInt16 iErr);
void PrintDefault(THPrint hPrint);
/* Makes any stored record usable here; answers true when it changed it. */
Boolean PrValidate(THPrint hPrint);
Boolean PrStlDialog(THPrint hPrint);
Boolean PrJobDialog(THPrint hPrint);
TPPrPort PrOpenDoc(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf);
void PrCloseDoc(TPPrPort pPrPort);
void PrOpenPage(TPPrPort pPrPort, Rect* pPageFrame);
void PrClosePage(TPPrPort pPrPort);
void PrPicFile(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf, Ptr pDevBuf, TPPrStatus prStatus);
}

/* Layer calls. The PDF file a job writes; a job without one fails with
   fnfErr. Until a file (or none) is set, the job dialog asks the user for
   one with the save dialog, for that job only. The job dialog answers
   `confirm` (true at start); the page setup dialog shows itself until a
   program sets an answer, and answers `confirm` from then on. */
void PlatformSetPrintOutput(const char* path);
/* The CUPS queue the jobs go to ("name" or "name/instance"), the job
   dialog offering it first; nil or empty: the PDF file. Setting a PDF
   file with PlatformSetPrintOutput sets none. */
void PlatformSetPrintPrinter(const char* name);
void PlatformSetPrintDialogAnswer(Boolean confirm);
/* Pages written by the last job that closed. */
SInt32 PlatformPrintedSheets(void);

#endif
