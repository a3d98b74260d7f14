/*
** Print jobs to PDF. One job at a time: PrOpenDoc opens the cairo PDF
** surface and the printing port, PrOpenPage clears the port, PrClosePage
** paints the port's pixels onto a PDF page and writes the page's text over
** them, PrCloseDoc finishes the PDF and writes it through the file layer,
** or hands it to the printer chosen in the job dialog (printers.h), which
** then makes the copies. PrError keeps the first failure of a
** job; every call after a failure does nothing until the job closes, so a
** caller that tests PrError only at the end still gets a clean outcome.
**
** Text: the printing port's text bottleneck records each string with its
** pen position, font, face, size and colour and moves the pen as drawing
** would; the string is written with cairo in the installed family the Font
** Manager uses for that font number, converted from the font's bytes to
** Unicode, so extracted text reads as it was drawn.
*/
#include "platform/printing/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/whole_file.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/printing/job_dialog.h"
#include "platform/printing/page_setup.h"
#include "platform/printing/printers.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/stdfile.h"
#include "platform/text/cp1252.h"
#include "platform/text/macroman.h"
#include "platform/windows/windows.h"
#include "platform/win32/session.h"

namespace {

constexpr SInt16 kResolution = 72;
/* US Letter with the driver's margins (points). */
constexpr Rect kDefaultPage = {0, 0, 756, 576};
constexpr Rect kDefaultPaper = {-18, -18, 774, 594};
constexpr SInt16 kPrintingSelector = 76; /* ASI_SystemValue: 1 during a job */
/* The prompt of the PDF file a print goes to, among the file dialogs' texts. */
constexpr SInt16 kPrintTexts = 32100, kPrintToFileItem = 11, kPrintTitleItem = 12;

struct TextSpan {
  Point pen;
  std::string utf8;
  SInt16 font, face, size;
  RGBColor color;
};

struct Job {
  /* The PDF is built here and handed whole to the file layer when the job
     closes, so a print meets the same refusals and simulated failures as
     every other write, and a failed job leaves the old file as it was. */
  std::vector<uint8_t> bytes;
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  TPPrPort port = nullptr;
  bool ownsPort = false;
  GrafPtr callerPort = nullptr;
  TPrint record = {};
  SInt32 page = 0;
  SInt32 sheets = 0;
  std::vector<TextSpan> spans;
  bool pageOpen = false;
  /* The queue the PDF goes to; empty for the PDF file. */
  std::string printer;
  std::string title;
};

Job* gJob = nullptr;
/* The file of the job was chosen by the user for this job only; a program
   that sets the file (or sets none) is never asked for one. */
bool gOutputAsked = false;
bool gOutputSetByProgram = false;
SInt16 gError = noErr;
SInt32 gOpenDepth = 0;
std::string gOutput;
/* The printer jobs go to, empty for a PDF file: chosen in the job dialog,
   which offers it again next time, or set by a program. Until the user
   has chosen, the dialog offers the server's default printer. */
std::string gPrinter;
bool gPrinterChosen = false;
Boolean gDialogAnswer = true;
/* A program that answers the dialogs itself (a test) never sees the page
   setup window. */
bool gDialogAnswerSet = false;
SInt32 gLastSheets = 0;

const char* FamilyOf(SInt16 font) {
  switch (font) {
    case nbfont::kNewYork:
      return "DejaVu Serif";
    case nbfont::kMonaco:
      return "DejaVu Sans Mono";
    case nbfont::kTimes:
      return "Liberation Serif";
    case nbfont::kHelvetica:
      return "Liberation Sans";
    case nbfont::kCourier:
      return "Liberation Mono";
    default:
      return "DejaVu Sans";
  }
}

/* Whether text drawn from the pen over `width` pixels would show inside
   the port's clip: a page of a larger drawing is printed with its clip
   the page, and text of the items beyond it must not reach the sheet. */
bool TextInsideClip(GrafPtr port, SInt16 width) {
  if (port->clipRgn == nullptr || *port->clipRgn == nullptr) return true;
  FontInfo info{};
  GetFontInfo(&info);
  const Rect text{SInt16(port->pnLoc.v - info.ascent), port->pnLoc.h, SInt16(port->pnLoc.v + info.descent),
                  SInt16(port->pnLoc.h + std::max<SInt16>(width, 1))};
  Rect common;
  return SectRect(&text, &(**port->clipRgn).rgnBBox, &common);
}

void PrintText(int16_t byteCount, const void* textBuf, Point, Point) {
  if (gJob == nullptr || byteCount <= 0 || textBuf == nullptr) return;
  GrafPtr port = qd.thePort;
  const SInt16 width = TextWidth(textBuf, 0, byteCount);
  if (!TextInsideClip(port, width)) {
    Move(width, 0);
    return;
  }
  TextSpan span;
  /* Where the pixels go: the pen relative to the port's top-left, so a
     caller that moved the origin (to print a page of a larger drawing)
     gets its text where its pixels are. */
  span.pen = Point{SInt16(port->pnLoc.v - port->portRect.top), SInt16(port->pnLoc.h - port->portRect.left)};
  span.font = port->txFont;
  span.face = port->txFace;
  span.size = port->txSize == 0 ? SInt16(12) : port->txSize;
  GetForeColor(&span.color);
  const UInt8* bytes = static_cast<const UInt8*>(textBuf);
  for (int16_t i = 0; i < byteCount; ++i)
    if (char32_t c = nbfont::CharacterOf(span.font, bytes[i])) nbtext::AppendUtf8(c, &span.utf8);
  gJob->spans.push_back(std::move(span));
  Move(width, 0);
}

cairo_status_t CollectBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

bool Failed() { return gError != noErr || gJob == nullptr; }

/* The sheet a page is printed on: the record's paper when it holds the
   page, else the page itself (a record of another driver). */
Rect PaperAround(const TPrint& record) {
  const Rect& page = record.prInfo.rPage;
  const Rect& paper = record.rPaper;
  const bool holds = paper.left <= page.left && paper.top <= page.top && paper.right >= page.right &&
                     paper.bottom >= page.bottom && paper.right - paper.left <= 4 * 4095 &&
                     paper.bottom - paper.top <= 4 * 4095;
  return holds ? paper : page;
}

void PaintPage(const Rect& page) {
  cairo_t* cr = gJob->cr;
  GrafPtr port = &gJob->port->gPort;
  int width = page.right - page.left, height = page.bottom - page.top;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    gError = memFullErr;
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* dst = cairo_image_surface_get_data(image);
  int dstStride = cairo_image_surface_get_stride(image);
  size_t srcStride = size_t(port->portBits.rowBytes & kRowBytesMask);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + size_t(y) * size_t(dstStride), port->portBits.baseAddr + size_t(y) * srcStride, size_t(width) * 4);
  cairo_surface_mark_dirty(image);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(image);
  for (const TextSpan& s : gJob->spans) {
    cairo_select_font_face(cr, FamilyOf(s.font), (s.face & italic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (s.face & bold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, s.size);
    cairo_set_source_rgb(cr, s.color.red / 65535.0, s.color.green / 65535.0, s.color.blue / 65535.0);
    cairo_move_to(cr, s.pen.h, s.pen.v);
    cairo_show_text(cr, s.utf8.c_str());
  }
}

}  // namespace

void PlatformSetPrintOutput(const char* path) {
  gOutput = path != nullptr ? path : "";
  gOutputAsked = false;
  gOutputSetByProgram = true;
  gPrinter.clear();
}
void PlatformSetPrintPrinter(const char* name) {
  gPrinter = name != nullptr ? name : "";
  gPrinterChosen = true;
}
void PlatformSetPrintDialogAnswer(Boolean confirm) {
  gDialogAnswer = confirm;
  gDialogAnswerSet = true;
}
SInt32 PlatformPrintedSheets(void) { return gLastSheets; }

extern "C" {

void PrOpen(void) {
  ++gOpenDepth;
  gError = noErr;
}

void PrClose(void) {
  if (gOpenDepth > 0) --gOpenDepth;
}

SInt16 PrError(void) { return gError; }
void PrSetError(SInt16 iErr) { gError = iErr; }

void PrintDefault(THPrint hPrint) {
  if (hPrint == nullptr || *hPrint == nullptr) {
    gError = nilHandleErr;
    return;
  }
  TPrint r = {};
  r.iPrVersion = kPrintRecordVersion;
  r.prInfo = {0, kResolution, kResolution, kDefaultPage};
  r.rPaper = kDefaultPaper;
  r.prStl = {UInt16(kPrintDriverCopies << 8), SInt16(kDefaultPage.bottom), SInt16(kDefaultPage.right), 0, 0};
  r.prInfoPT = r.prInfo;
  r.prJob.iFstPage = 1;
  r.prJob.iLstPage = 9999;
  r.prJob.iCopies = 1;
  r.prJob.bJDocLoop = bDraftLoop;
  **hPrint = r;
}

Boolean PrValidate(THPrint hPrint) {
  if (hPrint == nullptr || *hPrint == nullptr) {
    gError = nilHandleErr;
    return false;
  }
  TPrint& r = **hPrint;
  const Rect& p = r.prInfo.rPage;
  bool usable = r.iPrVersion == kPrintRecordVersion && p.right > p.left && p.bottom > p.top &&
                p.right - p.left <= 4095 && p.bottom - p.top <= 4095;
  if (!usable) {
    TPrJob job = r.prJob;
    PrintDefault(hPrint);
    (*hPrint)->prJob.iCopies = std::max<SInt16>(job.iCopies, 1);
    return true;
  }
  r.prJob.pIdleProc = 0;
  if (r.prJob.iCopies < 1) r.prJob.iCopies = 1;
  return false;
}

/* The title of the front document window (floating windows have other
   kinds), in the Mac character set: what a job is named after. */
static std::string FrontDocumentTitle() {
  Str255 title = {0};
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    if (!w->visible || w->windowKind != userKind) continue;
    GetWTitle(reinterpret_cast<WindowPtr>(w), title);
    break;
  }
  return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

/* A job to the PDF file with no file set by the program asks for one with
   the save dialog, named after the front document window. */
static bool AskForOutput() {
  Str255 prompt = {0};
  std::string name = FrontDocumentTitle();
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "Untitled";
  name += ".pdf";
  Str255 defaultName;
  defaultName[0] = UInt8(std::min<size_t>(name.size(), 255));
  std::memcpy(defaultName + 1, name.data(), defaultName[0]);
  GetIndString(prompt, kPrintTexts, kPrintToFileItem);
  Str255 dialogTitle;
  GetIndString(dialogTitle, kPrintTexts, kPrintTitleItem);
  PlatformSetNextFileDialogTitle(dialogTitle);
  StandardFileReply reply{};
  StandardPutFile(prompt, defaultName, &reply);
  if (!reply.sfGood) return false;
  std::string leaf(reinterpret_cast<const char*>(reply.sfFile.name + 1), reply.sfFile.name[0]);
  std::string ending = leaf.size() >= 4 ? leaf.substr(leaf.size() - 4) : "";
  for (char& c : ending) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  if (ending != ".pdf") leaf += ".pdf";
  gOutput = PlatformStandardFileFolder() + "/" + nbtext::Cp1252ToUtf8(leaf);
  gOutputAsked = true;
  return true;
}

Boolean PrStlDialog(THPrint hPrint) {
  PrValidate(hPrint);
  if (gError != noErr) return false;
  bool confirmed = gDialogAnswer;
  if (!gDialogAnswerSet) {
    TPrint record = **hPrint;
    confirmed = nbprint::RunPageSetupDialog(&record);
    if (confirmed) **hPrint = record;
  }
  if (!confirmed) gError = iPrAbort;
  return confirmed;
}

/* The destination the dialog offers first: the last one chosen, else the
   server's default printer, else the PDF file. */
static std::string OfferedPrinter(const std::vector<nbprint::Printer>& printers) {
  if (gPrinterChosen) return gPrinter;
  for (const nbprint::Printer& p : printers)
    if (p.isDefault) return p.name;
  return {};
}

Boolean PrJobDialog(THPrint hPrint) {
  PrValidate(hPrint);
  if (gError != noErr) return false;
  bool confirmed = gDialogAnswer;
  if (!gDialogAnswerSet) {
    const std::vector<nbprint::Printer> printers = nbprint::ListPrinters();
    std::string chosen = OfferedPrinter(printers);
    TPrint record = **hPrint;
    confirmed = nbprint::RunJobDialog(&record, printers, &chosen);
    if (confirmed) {
      **hPrint = record;
      gPrinter = chosen;
      gPrinterChosen = true;
    }
  }
  if (!confirmed) gError = iPrAbort;
  if (confirmed && gPrinter.empty() && gOutput.empty() && !gOutputSetByProgram && !AskForOutput()) {
    gError = iPrAbort;
  }
  return confirmed && gError == noErr;
}

TPPrPort PrOpenDoc(THPrint hPrint, TPPrPort pPrPort, Ptr) {
  if (gError != noErr) return nullptr;
  if (gJob != nullptr || hPrint == nullptr || *hPrint == nullptr) {
    gError = paramErr;
    return nullptr;
  }
  if (gOutput.empty() && gPrinter.empty()) {
    gError = kPrintNoOutput;
    return nullptr;
  }
  PrValidate(hPrint);
  Job* job = new Job;
  job->record = **hPrint;
  job->printer = gPrinter;
  if (!job->printer.empty()) job->title = nbtext::MacRomanToUtf8(FrontDocumentTitle());
  const Rect& page = job->record.prInfo.rPage;
  const Rect paper = PaperAround(job->record);
  job->pdf = cairo_pdf_surface_create_for_stream(CollectBytes, &job->bytes, paper.right - paper.left,
                                                 paper.bottom - paper.top);
  if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(job->pdf);
    delete job;
    gError = ioErr;
    return nullptr;
  }
  job->cr = cairo_create(job->pdf);
  /* Everything is drawn in page coordinates; the margins of the paper
     stay white. */
  cairo_translate(job->cr, page.left - paper.left, page.top - paper.top);
  job->ownsPort = pPrPort == nullptr;
  job->port = job->ownsPort ? static_cast<TPPrPort>(static_cast<void*>(NewPtrClear(sizeof(TPrPort)))) : pPrPort;
  if (job->port == nullptr) {
    cairo_destroy(job->cr);
    cairo_surface_destroy(job->pdf);
    delete job;
    gError = memFullErr;
    return nullptr;
  }
  GrafPtr port = &job->port->gPort;
  GetPort(&job->callerPort);
  OpenCPort(port);
  if (QDSetPortBuffer(port, SInt16(page.right - page.left), SInt16(page.bottom - page.top)) != noErr) {
    ClosePort(port);
    SetPort(job->callerPort);
    if (job->ownsPort) DisposePtr(reinterpret_cast<Ptr>(job->port));
    cairo_destroy(job->cr);
    cairo_surface_destroy(job->pdf);
    delete job;
    gError = memFullErr;
    return nullptr;
  }
  SetOrigin(page.left, page.top);
  SetStdCProcs(&job->port->gProcs);
  job->port->gProcs.textProc = PrintText;
  port->grafProcs = &job->port->gProcs;
  gJob = job;
  ASI_SystemValue(kSystemValueSet, kPrintingSelector, 1);
  return job->port;
}

void PrOpenPage(TPPrPort pPrPort, Rect*) {
  if (Failed() || pPrPort != gJob->port) return;
  ++gJob->page;
  gJob->pageOpen = true;
  gJob->spans.clear();
  SetPort(&gJob->port->gPort);
  EraseRect(&gJob->port->gPort.portRect);
}

void PrClosePage(TPPrPort pPrPort) {
  if (Failed() || pPrPort != gJob->port || !gJob->pageOpen) return;
  gJob->pageOpen = false;
  const TPrJob& j = gJob->record.prJob;
  if (gJob->page < j.iFstPage || gJob->page > j.iLstPage) return;
  /* A printer makes the driver's copies itself; a PDF file holds them. */
  bool driverCopies = (gJob->record.prStl.wDev >> 8) == kPrintDriverCopies && gJob->printer.empty();
  SInt16 copies = driverCopies ? std::max<SInt16>(j.iCopies, 1) : SInt16(1);
  for (SInt16 c = 0; c < copies && gError == noErr; ++c) {
    PaintPage(gJob->record.prInfo.rPage);
    cairo_show_page(gJob->cr);
    ++gJob->sheets;
  }
}

void PrCloseDoc(TPPrPort pPrPort) {
  if (gJob == nullptr || pPrPort != gJob->port) return;
  Job* job = gJob;
  gJob = nullptr;
  if (qd.thePort == &job->port->gPort) SetPort(job->callerPort);
  ClosePort(&job->port->gPort);
  if (job->ownsPort) DisposePtr(reinterpret_cast<Ptr>(job->port));
  cairo_destroy(job->cr);
  cairo_surface_finish(job->pdf);
  if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS && gError == noErr) gError = ioErr;
  cairo_surface_destroy(job->pdf);
  if (gError == noErr && job->printer.empty()) gError = PlatformReplaceWholeFile(gOutput, job->bytes, 0666);
  if (gError == noErr && !job->printer.empty()) {
    const bool driverCopies = (job->record.prStl.wDev >> 8) == kPrintDriverCopies;
    const SInt16 copies = driverCopies ? std::max<SInt16>(job->record.prJob.iCopies, 1) : SInt16(1);
    gError = nbprint::SendToPrinter(job->printer, job->title, job->bytes, copies);
  }
  /* The job's objects were cairo's only ones: its font caches, which hold
     fontconfig patterns, go too, so that nothing of fontconfig is still
     held when the Font Manager lets fontconfig go at exit. */
  cairo_debug_reset_static_data();
  gLastSheets = job->sheets;
  delete job;
  if (gOutputAsked) gOutput.clear();
  gOutputAsked = false;
  ASI_SystemValue(kSystemValueSet, kPrintingSelector, 0);
}

void PrPicFile(THPrint, TPPrPort, Ptr, Ptr, TPPrStatus) {
  /* Jobs are never spooled: the pages were written as they closed. */
}

}  // extern "C"
