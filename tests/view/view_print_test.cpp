/*
** Page setup and printing of a view: the pages of a job's range printed
** column by column into a PDF (read back with pdftotext when it is there),
** copies, the note before printing a view whose pages no longer fit the
** page size (cancelled: nothing printed, nothing changed), a new page size
** laying the view out again, and printer errors shown and answered false.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "om_classes.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/temp_folder.h"
#include "tests/objects/streams_fixture.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_window_fixture.h"
#include "view_set.h"

namespace {

class ViewPrinting : public viewtest::ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    SetViewDrawingLimits(nullptr);
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
    pdf_ = folder_ / "view.pdf";
    PlatformSetPrintOutput(pdf_.c_str());
    PlatformSetPrintDialogAnswer(true);
    nbtest::RecordAlerts(2);
  }
  void TearDown() override {
    PlatformSetPrintOutput("");
    PlatformSetPrintDialogAnswer(true);
    ViewWindowsTest::TearDown();
  }

  TPrint& Record() const { return **reinterpret_cast<THPrint>(view_->printRecord); }
  void SetJob(SInt16 first, SInt16 last, SInt16 copies, bool driverCopies) const {
    Record().prJob.iFstPage = first;
    Record().prJob.iLstPage = last;
    Record().prJob.iCopies = copies;
    Record().prStl.wDev = UInt16(driverCopies ? kPrintDriverCopies << 8 : 0);
  }

  /* A text item saying `text` at the top-left of page (column, row). */
  void LabelPage(SInt16 column, SInt16 row, const std::string& text) const {
    SInt16 w, h;
    ViewPageSize(view_, &w, &h);
    const SInt16 left = SInt16((column - 1) * w + 40), top = SInt16((row - 1) * h + 40);
    ObjectID item = viewtest::AddShape(document_, view_, Rect{top, left, SInt16(top + 20), SInt16(left + 200)}, true,
                                       kTTextClass);
    ItemTextCharsMessage m{};
    m.header.target = item;
    m.header.code = kItemTakeTextChars;
    m.length = SInt16(text.size());
    m.text = text.data();
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  void LabelGrid(SInt16 columns, SInt16 rows) const {
    ASSERT_TRUE(ViewSetPageCount(view_, columns, rows));
    for (SInt16 c = 1; c <= columns; ++c)
      for (SInt16 r = 1; r <= rows; ++r) LabelPage(c, r, "Column" + std::to_string(c) + "Row" + std::to_string(r));
  }

  /* The text of each page of the PDF; empty when pdftotext is missing. */
  std::vector<std::string> PdfPages() const {
    const std::string txt = pdf_ + ".txt";
    const std::string command = "pdftotext '" + pdf_ + "' '" + txt + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(txt);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(txt.c_str());
    std::vector<std::string> pages;
    std::string page;
    for (char ch : s.str()) {
      if (ch == '\f') {
        pages.push_back(page);
        page.clear();
      } else if (ch != '\n' && ch != ' ') {
        page += ch;
      }
    }
    return pages;
  }

  nbtest::TempFolder folder_;
  std::string pdf_;
  ViewRecord* view_ = nullptr;
};

TEST_F(ViewPrinting, PagesOfTheRangeArePrintedDownEachColumnWithTheirCopies) {
  LabelGrid(2, 3);
  struct Case {
    SInt16 first, last, copies;
    bool driverCopies;
    SInt32 sheets;
  } cases[] = {
      {2, 4, 1, true, 3},     // column 1 rows 2 and 3, column 2 row 1
      {1, 9999, 1, true, 6},  // every page
      {5, 5, 2, true, 2},     // the driver makes the copies
      {2, 3, 3, false, 2},    // one job per copy: the file holds the last
      {7, 9, 1, true, 0},     // beyond the last page: nothing
  };
  for (const Case& c : cases) {
    SetJob(c.first, c.last, c.copies, c.driverCopies);
    EXPECT_TRUE(ViewPrint(view_)) << c.first << "-" << c.last;
    EXPECT_EQ(PlatformPrintedSheets(), c.sheets) << c.first << "-" << c.last;
  }
  EXPECT_EQ(nbtest::AlertCount(), 0);

  SetJob(2, 4, 1, true);
  ASSERT_TRUE(ViewPrint(view_));
  const std::vector<std::string> pages = PdfPages();
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not available";
  EXPECT_EQ(pages, (std::vector<std::string>{"Column1Row2", "Column1Row3", "Column2Row1"}));
}

TEST_F(ViewPrinting, MessagesRouteToPageSetupAndPrint) {
  LabelGrid(1, 2);
  SetJob(1, 9999, 1, true);
  ASSERT_EQ(OMSendSimpleMsg(view_->viewObject, kWinPrint), kOMDone);
  EXPECT_EQ(PlatformPrintedSheets(), 2);
  PlatformSetPrintDialogAnswer(false);
  std::remove(pdf_.c_str());
  ASSERT_EQ(OMSendSimpleMsg(view_->viewObject, kWinPrint), kOMDone);
  EXPECT_FALSE(nbtest::DiskEntryExists(pdf_));   // cancelled: no job
  ASSERT_EQ(OMSendSimpleMsg(view_->viewObject, kWinPageSetup), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 0);   // a cancelled dialog is no error
}

TEST_F(ViewPrinting, PagesThatNoLongerFitAskFirstAndCancellingPrintsNothing) {
  LabelGrid(2, 2);
  const Rect before = view_->drawingArea;
  /* A smaller page: the area is no longer whole pages. */
  Record().prInfo.rPage = Rect{0, 0, 500, 400};
  SetJob(1, 9999, 1, true);
  std::remove(pdf_.c_str());
  nbtest::RecordAlerts(1);
  EXPECT_FALSE(ViewPrint(view_));
  ASSERT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().id, 604);
  EXPECT_NE(nbtest::LastAlert().text.find("page size"), std::string::npos) << nbtest::LastAlert().text;
  EXPECT_FALSE(nbtest::DiskEntryExists(pdf_));
  EXPECT_EQ(view_->drawingArea.right, before.right);
  EXPECT_EQ(view_->drawingArea.bottom, before.bottom);

  /* Going on lays the view out in whole pages of the new size first. */
  nbtest::RecordAlerts(2);
  EXPECT_TRUE(ViewPrint(view_));
  const SInt32 across = (before.right - before.left + 399) / 400;
  const SInt32 down = (before.bottom - before.top + 499) / 500;
  EXPECT_EQ(view_->drawingArea.right - view_->drawingArea.left, across * 400);
  EXPECT_EQ(view_->drawingArea.bottom - view_->drawingArea.top, down * 500);
  /* The labels lie in the first two columns and rows of the new pages;
     the empty pages past them are not printed. */
  EXPECT_EQ(PlatformPrintedSheets(), 4);
}

TEST_F(ViewPrinting, EmptyPagesPastTheContentAreNotPrinted) {
  ASSERT_TRUE(ViewSetPageCount(view_, 2, 3));
  LabelPage(1, 1, "TopLeft");
  LabelPage(1, 2, "BelowIt");
  SetJob(1, 9999, 1, true);
  ASSERT_TRUE(ViewPrint(view_));
  // Column 1 rows 1 and 2 only: row 3 and the second column hold nothing.
  EXPECT_EQ(PlatformPrintedSheets(), 2);
  const std::vector<std::string> pages = PdfPages();
  if (pages.empty()) GTEST_SKIP() << "pdftotext is not available";
  EXPECT_EQ(pages, (std::vector<std::string>{"TopLeft", "BelowIt"}));
}

TEST_F(ViewPrinting, PageSetupLaysTheViewOutAgainOnlyWhenThePageChanged) {
  LabelGrid(2, 2);
  const Rect before = view_->drawingArea;
  EXPECT_TRUE(ViewPageSetup(view_));
  EXPECT_EQ(view_->drawingArea.right, before.right);
  EXPECT_EQ(view_->drawingArea.bottom, before.bottom);

  Record().prInfo.rPage = Rect{0, 0, 300, 250};
  EXPECT_TRUE(ViewPageSetup(view_));
  EXPECT_EQ((view_->drawingArea.right - view_->drawingArea.left) % 250, 0);
  EXPECT_EQ((view_->drawingArea.bottom - view_->drawingArea.top) % 300, 0);
  EXPECT_GE(view_->drawingArea.right, before.right);
  EXPECT_GE(view_->drawingArea.bottom, before.bottom);
  EXPECT_EQ(nbtest::AlertCount(), 0);
}

TEST_F(ViewPrinting, APrinterErrorIsShownAndAnsweredFalse) {
  LabelGrid(1, 1);
  SetJob(1, 9999, 1, true);
  PlatformSetPrintOutput("");   // the job cannot open its output
  /* The printer's error is a stop alert of its own: Return answers it. */
  PostEvent(keyDown, 0x240D);
  EXPECT_FALSE(ViewPrint(view_));
  EventRecord left{};
  EXPECT_FALSE(EventAvail(keyDownMask, &left));   // the alert took the key
}

}  // namespace
