/*
** Drawing the sheet headless: grid lines, values right-justified, an
** excluded row's number in grey, the input row's pattern and the grey past
** the sheet, compact headers with their level bands, and drawing only what
** the area asks for.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "datasheet_draw.h"
#include "support/png_port.h"
#include "support/scratch_resources.h"
#include "support/qd_ascii.h"

namespace {

constexpr uint32_t kBlackPixel = 0x000000, kWhitePixel = 0xFFFFFF, kMiddleGreyPixel = 0x808080;

void Put(StringPtr out, const std::string& s) {
  out[0] = UInt8(s.size());
  std::memcpy(out + 1, s.data(), s.size());
}

/* Columns 1..n-1 of numbers (value = row x 10 + column), the input column
   last; rows listed in `excluded` are excluded. Columns 2 and 3 form a
   compact of depth 1 with two levels when `compact`. */
class FakeSource : public SheetSource {
 public:
  FakeSource(SInt32 columns, std::set<SInt32> excluded, bool compact = false)
      : columns_(columns), excluded_(std::move(excluded)), compact_(compact) {}
  SInt32 ColumnCount() const override { return columns_; }
  void ColumnName(SInt32 column, StringPtr name) const override { Put(name, "C" + std::to_string(column)); }
  bool CellText(SInt32 column, SInt32 row, StringPtr text, bool* left) const override {
    ++reads;
    *left = false;
    Put(text, std::to_string(row * 10 + column));
    return true;
  }
  bool RowExcluded(SInt32 row) const override { return excluded_.count(row) != 0; }
  void AttributeText(SInt32, SInt32, StringPtr text) const override { text[0] = 0; }
  bool ColumnCompact(SInt32 column, SheetCompact* k) const override {
    if (!compact_ || column < 2 || column > 3) return false;
    *k = SheetCompact{2, 3, 1};
    return true;
  }
  void CompactName(SInt32, StringPtr name) const override { Put(name, "K"); }
  SInt16 MemberLevel(SInt32 column, SInt16) const override { return SInt16(column - 1); }
  void LevelName(SInt32 column, SInt16, StringPtr name) const override { Put(name, column == 2 ? "a" : "b"); }
  SInt16 LevelCount(SInt32, SInt16) const override { return 2; }
  mutable long reads = 0;

 private:
  SInt32 columns_;
  std::set<SInt32> excluded_;
  bool compact_;
};

SheetGeometry SheetFor(SInt32 rows, SInt32 columns, SInt16 headerHeight, SInt16 width, SInt16 height) {
  SheetGeometry g;
  ResetDataSetPanes(g);
  FontInfo f;
  GetFontInfo(&f);
  g.rowHeight = RowHeightFor(f);
  g.headerHeight = headerHeight;
  g.rowNumberWidth = 30;
  SetColumnWidths(g, std::vector<SInt16>(size_t(columns), 50));
  g.ranges[0].maximum = g.ranges[2].maximum = columns;
  g.ranges[1].maximum = rows + 1;
  g.ranges[1].lastShown = 1;
  LayoutDataSetWindow(g, Rect{0, 0, height, width}, SheetChromeMetrics{});
  SetRangeExtents(g);
  return g;
}

class SheetDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(kWidth, kHeight);
    TextFont(0);
    TextSize(12);
  }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  uint32_t Pixel(SInt32 h, SInt32 v) { return nbtest::PortPixel(port_, int16_t(h), int16_t(v)) & 0xFFFFFF; }
  /* The colours met in a rectangle. */
  std::set<uint32_t> Colours(const Rect& r) {
    std::set<uint32_t> out;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) out.insert(Pixel(h, v));
    return out;
  }
  static constexpr SInt16 kWidth = 300, kHeight = 240;
  GrafPtr port_ = nullptr;
};

TEST_F(SheetDrawTest, DrawsGridValuesExcludedRowsAndTheInputRow) {
  const SheetGeometry g = SheetFor(3, 3, 20, kWidth, kHeight);
  FakeSource source(3, {2});
  DrawDataSetGrid(g, source, g.port);
  if (getenv("NB_SHEET_PNG")) nbtest::WritePortPng(port_, "/tmp/sheet_plain.png");
  const SheetPane& p = g.panes[1];
  const SInt16 rh = g.rowHeight;
  /* Right grid line of column 1, bottom grid line of row 1. */
  EXPECT_EQ(Pixel(p.cells.left + 49, p.cells.top + 5), kBlackPixel);
  EXPECT_EQ(Pixel(p.cells.left + 20, p.cells.top + rh - 1), kBlackPixel);
  /* Row 1's value (11) sits at the right of its cell: ink near the right,
     none near the left. */
  const Rect cell = PaneCellRect(g, 2, 1, 1);
  EXPECT_TRUE(Colours(Rect{SInt16(cell.top + 1), SInt16(cell.right - 25), cell.bottom, SInt16(cell.right - 5)}).count(kBlackPixel));
  EXPECT_FALSE(Colours(Rect{SInt16(cell.top + 1), SInt16(cell.left + 2), SInt16(cell.bottom - 1), SInt16(cell.left + 20)})
                   .count(kBlackPixel));
  /* Row 1's number in black, excluded row 2's in grey only. */
  const Rect one = PaneCellRect(g, 2, 0, 1);
  const Rect two = PaneCellRect(g, 2, 0, 2);
  EXPECT_TRUE(Colours(Rect{SInt16(one.top + 1), 2, SInt16(one.bottom - 1), SInt16(g.rowNumberWidth - 4)}).count(kBlackPixel));
  const std::set<uint32_t> grey = Colours(Rect{SInt16(two.top + 1), 2, SInt16(two.bottom - 1), SInt16(g.rowNumberWidth - 4)});
  EXPECT_TRUE(grey.count(kMiddleGreyPixel));
  EXPECT_FALSE(grey.count(kBlackPixel));
  /* The input row carries the pattern; below it the sheet ends in grey. */
  const Rect input = PaneCellRect(g, 2, 1, 4);
  const std::set<uint32_t> pattern = Colours(Rect{SInt16(input.top + 1), SInt16(input.left + 1), SInt16(input.bottom - 1),
                                                  SInt16(input.right - 1)});
  EXPECT_TRUE(pattern.count(0x404040));
  EXPECT_EQ(Pixel(p.cells.left + 10, p.cells.bottom - 3), kMiddleGreyPixel);
  EXPECT_EQ(Pixel(p.cells.right - 3, p.cells.top + 3), kMiddleGreyPixel);
}

TEST_F(SheetDrawTest, APopUpRowsMarkIsTheTallestThatFitsItsLabel) {
  /* Icon k of the scratch list has only its row k - 1 inked, so the row
     found inked tells which icon was drawn, and where. */
  const SInt16 file = nbtest::OpenScratchResFile("popup_marks");
  ASSERT_NE(file, -1);
  std::vector<char> icons(32 * 9, 0);
  for (int k = 1; k <= 9; ++k) icons[size_t(32 * (k - 1) + 2 * (k - 1))] = icons[size_t(32 * (k - 1) + 2 * (k - 1) + 1)] = char(0xFF);
  nbtest::AddScratchResource('SICN', 151, icons);
  struct Case {
    SInt16 height;  // of the label rectangle
    int icon;       // 0: no mark
    SInt16 mark;    // the mark's height
  } cases[] = {{10, 0, 0}, {11, 1, 9}, {14, 2, 11}, {15, 3, 13}, {17, 4, 15}, {30, 4, 15}};
  for (const Case& c : cases) {
    EraseRect(&port_->portRect);
    const Rect label{20, 10, SInt16(20 + c.height), 60};
    DrawPopUpIcon(label);
    int inked = -1;
    for (SInt16 v = 0; v < 60 && inked < 0; ++v)
      if (Pixel(label.left + 2, v) == kBlackPixel) inked = v;
    if (c.icon == 0) {
      EXPECT_EQ(inked, -1) << c.height;
      continue;
    }
    /* The box's top lies half the mark above the label's middle, 2 pixels
       in from its left edge. */
    const int top = (label.top + label.bottom) / 2 - c.mark / 2;
    EXPECT_EQ(inked, top + c.icon - 1) << c.height;
    EXPECT_EQ(Pixel(label.left + 1, inked), kWhitePixel) << c.height;
  }
  nbtest::CloseScratchResFile(file);
}

TEST_F(SheetDrawTest, CompactHeaderDrawsItsNameBandOverItsMembers) {
  FontInfo f;
  GetFontInfo(&f);
  const SheetGeometry g = SheetFor(2, 4, ColumnHeaderHeight(f, 1), kWidth, kHeight);
  FakeSource source(4, {}, true);
  DrawDataSetGrid(g, source, g.port);
  if (getenv("NB_SHEET_PNG")) nbtest::WritePortPng(port_, "/tmp/sheet_compact.png");
  const SheetPane& p = g.panes[1];
  const SInt16 line = HeaderLineHeight(f);
  const SInt16 bandY = SInt16(p.header.top + g.headerHeight - 3 - line);
  /* The band's line runs across both members; no grid line cuts the name
     band between them, but one separates the member names below. */
  EXPECT_EQ(Pixel(p.cells.left + 60, bandY), kBlackPixel);
  EXPECT_EQ(Pixel(p.cells.left + 95, bandY), kBlackPixel);
  EXPECT_NE(Pixel(p.cells.left + 99, p.header.top + 2), kBlackPixel);
  EXPECT_EQ(Pixel(p.cells.left + 99, bandY + 3), kBlackPixel);
  /* The compact's right border reaches the header top. */
  EXPECT_EQ(Pixel(p.cells.left + 149, p.header.top + 2), kBlackPixel);
}

TEST_F(SheetDrawTest, DrawsOnlyTheCellsUnderTheArea) {
  SheetGeometry g = SheetFor(100000, 6, 20, kWidth, kHeight);
  FakeSource source(7, {});
  DrawDataSetGrid(g, source, g.port);
  const long whole = source.reads;
  source.reads = 0;
  const Rect cell = PaneCellRect(g, 2, 2, 3);
  DrawDataSetPane(g, source, 2, cell, true);
  EXPECT_LE(source.reads, 4);
  EXPECT_GT(whole, 20);
  /* Far down the sheet the same number of cells is read. */
  source.reads = 0;
  g.ranges[1].firstShown = 99000;
  SettleRangeEnd(g, 2, -1);
  DrawDataSetGrid(g, source, g.port);
  EXPECT_EQ(source.reads, whole);
}

}  // namespace
