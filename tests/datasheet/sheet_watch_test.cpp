/*
** The watch while a long sheet's statistics rows are first made: shown
** only when the sheet has more than 1000 rows and the attribute pane
** reaches the statistics rows.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "datasheet_window.h"
#include "platform/cursors/cursors.h"
#include "platform/display/headless.h"
#include "platform/quickdraw/quickdraw.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using nbtest::PStr;

class SheetWatch : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(800, 600);
    InitWindows();
    savedWatch_ = WatchCursor;
    std::memset(&WatchCursor, 0, sizeof WatchCursor);
    WatchCursor.data[0] = 0x5A5A; /* told apart from the arrow */
  }
  void TearDown() override {
    if (w_ != nullptr) DisposeDataSetWindow(&w_);
    WatchCursor = savedWatch_;
    InitCursor();
    DataTest::TearDown();
  }
  static bool WatchShown() { return std::memcmp(&PlatformCurrentCursor(), &WatchCursor, sizeof(Cursor)) == 0; }
  Cursor savedWatch_{};
  DataSetWindow* w_ = nullptr;
};

TEST_F(SheetWatch, ShownWhileALongSheetsStatisticsAreFirstMade) {
  struct Case {
    SInt32 rows;
    SInt64 attributeScroll; /* rows the attribute pane moves down */
    bool watch;
  } cases[] = {
      {2000, 5, true},  /* the mean row comes into view */
      {1000, 5, false}, /* not long enough to be worth it */
      {2000, 0, false}, /* only the type to decimals rows are shown */
  };
  for (const Case& c : cases) {
    ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_NE(ds, 0u);
    std::vector<double> values(size_t(c.rows));
    for (SInt32 r = 0; r < c.rows; ++r) values[size_t(r)] = r % 7;
    Handle ids = NewHandle(2 * Size(sizeof(ObjectID)));
    for (int k = 0; k < 2; ++k) reinterpret_cast<ObjectID*>(*ids)[k] = Column(kDoubleType, values);
    ASSERT_EQ(TackVariablesOntoDataSet(ds, 2, ids, -2), kOMDone);
    DisposeHandle(ids);
    w_ = NewDataSetWindow(ds, PStr("Long"));
    ASSERT_NE(w_, nullptr);
    ASSERT_TRUE(w_->g.panes[0].shown);
    InitCursor();
    if (c.attributeScroll != 0) {
      EXPECT_GT(ScrollDataSetRange(w_, 4, c.attributeScroll), 0);
      EXPECT_GT(w_->g.ranges[3].lastShown, kAttrDigitsRow);
    } else {
      SetPort(w_->port);
      InvalRect(&w_->port->portRect);
      DataSetUpdate(w_);
    }
    EXPECT_EQ(WatchShown(), c.watch) << c.rows << " rows, scrolled " << c.attributeScroll;
    DisposeDataSetWindow(&w_);
  }
}

}  // namespace
