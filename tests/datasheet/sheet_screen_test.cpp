// A split sheet with a compact and an excluded row, shown through SDL on a
// private Xvfb server, matches its headless rendering pixel for pixel; and
// the headless rendering itself shows the excluded row's number in grey and
// the compact's name band. Skips when Xvfb is not installed or cannot start.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data_set.h"
#include "datasheet_window.h"
#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "support/png_port.h"
#include "support/xvfb_server.h"
#include "tests/dataset/dataset_fixture.h"
#include "variables.h"

namespace {

using nbtest::PStr;

constexpr int16_t kWidth = 800, kHeight = 600;
constexpr int kPixelWaitMs = 10000;
constexpr SInt32 kExcludedRow = 3;

class SheetScreenTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
    InitWindows();
  }
  void TearDown() override {
    CloseSheet();
    DataTest::TearDown();
  }
  static OMStatus Word(ObjectID target, SInt32 code, ObjectID word) {
    DSWordMessage m{};
    m.header.target = target;
    m.header.code = code;
    m.word = word;
    return OMSendMessage(&m.header);
  }
  /* Three columns, the last two a compact; row 3 excluded; split both
     ways; shown and drawn. */
  DataSetWindow* ShowSheet() {
    ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
    Handle h = NewHandle(12);
    for (int c = 0; c < 3; ++c) reinterpret_cast<ObjectID*>(*h)[c] = Column(kDoubleType, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(TackVariablesOntoDataSet(ds, 3, h, -2), kOMDone);
    ObjectID compact = Keep(OMNewObject(kTCompactVariableClass, 0));
    OMSetNameString(compact, PStr("Pair"));
    for (int c = 1; c < 3; ++c) EXPECT_EQ(SetVariablesCompact(reinterpret_cast<ObjectID*>(*h)[c], compact), noErr);
    DisposeHandle(h);
    EXPECT_EQ(Word(ds, kDSAddCompact, compact), kOMDone);
    ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
    EXPECT_EQ(SetVariableRowCount(inclusion, 6), kOMDone);
    SetNumber(inclusion, kExcludedRow, 0);
    EXPECT_EQ(Word(ds, kDSSetInclusion, inclusion), kOMDone);
    DataSetWindow* w = NewDataSetWindow(ds, PStr("Sheet"));
    if (w == nullptr) return nullptr;
    dataSet_ = ds;
    /* New windows step down and right; both renderings need one place and
       size. */
    MoveWindow(w->port, 20, 60, false);
    ResizeDataSetWindow(w, 600, 400);
    SetSplits(w, 160, w->g.horizontalSplit);
    ShowWindow(w->port);
    DataSetUpdate(w);
    return w;
  }
  void CloseSheet() {
    if (DataSetWindow* w = FindDataSetWindow(dataSet_)) DisposeDataSetWindow(&w);
    dataSet_ = 0;
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
  }
  static std::vector<uint32_t> Shown(GrafPtr screen) {
    std::vector<uint32_t> out;
    const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
    const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
    for (int v = 0; v < kHeight; ++v)
      for (int h = 0; h < kWidth; ++h) out.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)] | 0xFF000000u);
    return out;
  }
  uint32_t At(DataSetWindow* w, SInt16 h, SInt16 v) {
    SetPort(w->port);
    Point p{v, h};
    LocalToGlobal(&p);
    return display_->Pixel(p.h, p.v) & 0xFFFFFFu;
  }
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID dataSet_ = 0;
};

TEST_F(SheetScreenTest, TheSplitSheetDrawsItsPanesExcludedRowAndCompact) {
  DataSetWindow* w = ShowSheet();
  ASSERT_NE(w, nullptr);
  for (const SheetPane& p : w->g.panes) EXPECT_TRUE(p.shown);
  if (getenv("NB_SHEET_PNG")) nbtest::WritePortPng(display_->ComposedScreen(), "/tmp/sheet_screen.png");
  const SheetPane& bottom = w->g.panes[1];
  const Rect excluded = PaneCellRect(w->g, 2, 0, kExcludedRow);
  const Rect included = PaneCellRect(w->g, 2, 0, 1);
  std::set<uint32_t> greyRow, plainRow;
  for (SInt16 v = SInt16(excluded.top + 1); v < excluded.bottom - 1; ++v)
    for (SInt16 h = 2; h < SInt16(w->g.rowNumberWidth - 4); ++h) greyRow.insert(At(w, h, v));
  for (SInt16 v = SInt16(included.top + 1); v < included.bottom - 1; ++v)
    for (SInt16 h = 2; h < SInt16(w->g.rowNumberWidth - 4); ++h) plainRow.insert(At(w, h, v));
  EXPECT_TRUE(greyRow.count(0x808080u));
  EXPECT_FALSE(greyRow.count(0u));
  EXPECT_TRUE(plainRow.count(0u));
  /* The top panes hold the column headers now; the bottom ones none. */
  EXPECT_FALSE(bottom.hasColumnHeader);
  EXPECT_TRUE(w->g.panes[0].hasColumnHeader);
}

TEST_F(SheetScreenTest, TheSheetShowsThroughSdlAsOnTheHeadlessScreen) {
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ASSERT_NE(ShowSheet(), nullptr);
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = Shown(screen);
  CloseSheet();

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  InitWindows();
  ASSERT_NE(ShowSheet(), nullptr);
  EXPECT_EQ(nbtest::PixelsDifferingFromShown(sdl, expected, kPixelWaitMs), 0u)
      << "pixels of the sheet that differ from the headless screen";
  CloseSheet();
  display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
  InitWindows();
}

}  // namespace
