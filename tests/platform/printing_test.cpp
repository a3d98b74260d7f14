// Print jobs: the stored record's size and defaults, and PDF files whose
// page count, page size and text follow the job's page range and copies,
// read back with poppler's pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/simulate.h"
#include "platform/memory/memory.h"
#include "platform/printing/page_setup.h"
#include "platform/printing/printers.h"
#include "platform/printing/printing.h"
#include "platform/win32/session.h"
#include "support/pascal_text.h"
#include "support/temp_folder.h"

namespace {

using nbtest::PStr;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

/* The number after "Pages:" in pdfinfo's report, -1 when absent. */
int PageCount(const std::string& info) {
  size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

bool HaveTool(const char* tool) { return !Output(std::string("command -v ") + tool).empty(); }

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGraf(&qd.thePort);
    record_ = reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrint)));
    PrOpen();
    PrintDefault(record_);
    PlatformSetPrintOutput(pdf_.c_str());
    PlatformSetPrintDialogAnswer(true);
  }
  void TearDown() override {
    PrClose();
    PlatformSetPrintOutput(nullptr);
    DisposeHandle(reinterpret_cast<Handle>(record_));
  }
  /* Opens and closes `pages` pages, each saying "Page n". */
  void PrintPages(int pages) {
    TPPrPort port = PrOpenDoc(record_, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 76, 0), 1);
    for (int n = 1; n <= pages; ++n) {
      PrOpenPage(port, nullptr);
      TextFont(21);
      TextSize(18);
      MoveTo(72, 100);
      DrawString(PStr("Page " + std::to_string(n)));
      Rect box = {150, 72, 200, 300};
      PaintRect(&box);
      PrClosePage(port);
    }
    PrCloseDoc(port);
    EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 76, 0), 0);
    EXPECT_EQ(PrError(), noErr);
  }
  nbtest::TempFolder folder_{"nb-print"};
  std::string pdf_ = folder_ / "job.pdf";
  THPrint record_ = nullptr;
};

TEST_F(Printing, DefaultRecordIsLetterAtSeventyTwoDots) {
  EXPECT_EQ(sizeof(TPrint), 120u);
  const TPrint& r = **record_;
  EXPECT_EQ(r.prInfo.rPage.right - r.prInfo.rPage.left, 576);
  EXPECT_EQ(r.prInfo.rPage.bottom - r.prInfo.rPage.top, 756);
  EXPECT_EQ(r.prInfo.iHRes, 72);
  EXPECT_EQ(r.prStl.wDev >> 8, kPrintDriverCopies);
  // A record from another printer (here, garbage) is made usable.
  std::memset(*record_, 0x5A, sizeof(TPrint));
  EXPECT_TRUE(PrValidate(record_));
  EXPECT_EQ((*record_)->iPrVersion, kPrintRecordVersion);
  PlatformSetPrintDialogAnswer(false);
  EXPECT_FALSE(PrJobDialog(record_));
  EXPECT_EQ(PrError(), iPrAbort);
}

TEST_F(Printing, PagesOutsideTheRangeAndDriverCopiesDecideTheSheets) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  struct Case {
    SInt16 first, last, copies;
    int sheets;
    const char* kept;
    const char* dropped;
  } cases[] = {
      {2, 3, 1, 2, "Page 2", "Page 1"},
      {1, 1, 3, 3, "Page 1", "Page 2"},
  };
  for (const Case& c : cases) {
    PrintDefault(record_);
    (*record_)->prJob.iFstPage = c.first;
    (*record_)->prJob.iLstPage = c.last;
    (*record_)->prJob.iCopies = c.copies;
    PrintPages(3);
    EXPECT_EQ(PlatformPrintedSheets(), c.sheets);
    std::string info = Output("pdfinfo '" + pdf_ + "' 2>&1");
    EXPECT_EQ(PageCount(info), c.sheets) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    std::string text = Output("pdftotext '" + pdf_ + "' - 2>&1");
    EXPECT_NE(text.find(c.kept), std::string::npos) << text;
    EXPECT_EQ(text.find(c.dropped), std::string::npos) << text;
  }
}

// The PDF page is the paper the page setup chose, turned for landscape,
// with the drawing at the quarter-inch margins.
TEST_F(Printing, PaperAndOrientationGiveThePdfPageSize) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  struct Case {
    SInt16 paper;
    bool landscape;
    const char* size;
    SInt16 pageWidth, pageHeight;
  } cases[] = {
      {nbprint::kUSLetter, false, "612 x 792 pts", 576, 756},
      {nbprint::kA4, true, "842 x 595 pts", 806, 559},
      {nbprint::kUSLegal, false, "612 x 1008 pts", 576, 972},
      {nbprint::kA5, true, "595 x 420 pts", 559, 384},
  };
  for (const Case& c : cases) {
    PrintDefault(record_);
    nbprint::SetPaper(*record_, c.paper, c.landscape);
    EXPECT_FALSE(PrValidate(record_));
    SInt16 paper = 0;
    bool landscape = false;
    nbprint::PaperOf(**record_, &paper, &landscape);
    EXPECT_EQ(paper, c.paper);
    EXPECT_EQ(landscape, c.landscape);
    const Rect& page = (*record_)->prInfo.rPage;
    EXPECT_EQ(page.right - page.left, c.pageWidth);
    EXPECT_EQ(page.bottom - page.top, c.pageHeight);
    PrintPages(1);
    std::string info = Output("pdfinfo '" + pdf_ + "' 2>&1");
    EXPECT_NE(info.find(c.size), std::string::npos) << c.size << "\n" << info;
  }
}

// A page of a larger drawing is printed with its clip the page: text of
// the drawing beyond the clip leaves nothing on the sheet, as its pixels
// do not.
TEST_F(Printing, TextOutsideTheClipIsNotPrinted) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  TPPrPort port = PrOpenDoc(record_, nullptr, nullptr);
  ASSERT_NE(port, nullptr);
  PrOpenPage(port, nullptr);
  Rect clip = {0, 0, 300, 576};
  ClipRect(&clip);
  TextFont(21);
  TextSize(12);
  MoveTo(72, 100);
  DrawString(PStr("Inside"));
  MoveTo(72, 500);
  DrawString(PStr("Outside"));
  MoveTo(72, 306);
  DrawString(PStr("Straddling"));
  PrClosePage(port);
  PrCloseDoc(port);
  ASSERT_EQ(PrError(), noErr);
  std::string text = Output("pdftotext '" + pdf_ + "' - 2>&1");
  EXPECT_NE(text.find("Inside"), std::string::npos) << text;
  EXPECT_NE(text.find("Straddling"), std::string::npos) << text;
  EXPECT_EQ(text.find("Outside"), std::string::npos) << text;
}

TEST_F(Printing, JobWithoutAnOutputFailsCleanly) {
  PlatformSetPrintOutput(nullptr);
  EXPECT_EQ(PrOpenDoc(record_, nullptr, nullptr), nullptr);
  EXPECT_EQ(PrError(), kPrintNoOutput);
  PrOpenPage(nullptr, nullptr);
  PrClosePage(nullptr);
  PrCloseDoc(nullptr);
  EXPECT_EQ(PrError(), kPrintNoOutput) << "the first failure is kept";
}

/* A printer the job dialog offered may be gone by the time the job is
   sent: without a print server the job fails with the printer status the
   alert tells apart, and neither the PDF file nor a success is left. */
TEST_F(Printing, JobToAPrinterWithoutAServerFailsAndWritesNoFile) {
  const char* before = std::getenv("CUPS_SERVER");
  const std::string saved = before != nullptr ? before : "";
  setenv("CUPS_SERVER", (folder_ / "no-server").c_str(), 1);
  EXPECT_TRUE(nbprint::ListPrinters().empty());
  PlatformSetPrintPrinter("Nowhere");
  TPPrPort port = PrOpenDoc(record_, nullptr, nullptr);
  ASSERT_NE(port, nullptr);
  PrOpenPage(port, nullptr);
  Rect box = {10, 10, 60, 60};
  PaintRect(&box);
  PrClosePage(port);
  PrCloseDoc(port);
  EXPECT_EQ(PrError(), kPrinterAccessErr);
  EXPECT_FALSE(std::ifstream(pdf_).good());
  if (before != nullptr) {
    setenv("CUPS_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
}

/* The PDF goes through the file layer: each refusal it simulates fails the
   job with the file layer's status and leaves the old file as it was. */
TEST_F(Printing, SimulatedWriteFailuresFailTheJobAndKeepTheOldFile) {
  const std::string folder = folder_.path();
  struct Case {
    const char* name;
    void (*simulate)(const std::string& pdf, const std::string& folder);
    OSErr status;
  };
  const Case cases[] = {
      {"locked file", [](const std::string& pdf, const std::string&) { PlatformSimulateLocked(pdf, true); },
       fLckdErr},
      {"write-protected folder",
       [](const std::string&, const std::string& dir) { PlatformSimulateReadOnlyFolder(dir, true); }, vLckdErr},
      {"full disk", [](const std::string&, const std::string&) { PlatformSimulateDiskFull(100); }, dskFulErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nbtest::WriteDiskFile(pdf_, "old");
    c.simulate(pdf_, folder);
    TPPrPort port = PrOpenDoc(record_, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    PrOpenPage(port, nullptr);
    PrClosePage(port);
    PrCloseDoc(port);
    EXPECT_EQ(PrError(), c.status);
    PlatformResetFileSimulation();
    EXPECT_EQ(nbtest::ReadDiskFile(pdf_), "old");
    PrSetError(noErr);
  }
}

}  // namespace
