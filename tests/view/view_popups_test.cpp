/*
** The view's graphic pop-up definitions (the symbol grid, the symbol-size
** column and the pattern grid): their sizes, placement, choices, what they
** draw and highlight, a pop-up through the Menu Manager; and the preference
** topic list sorted by name.
*/
#include <gtest/gtest.h>

#include <string>

#include "list_control.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "string_store.h"
#include "support/qd_ascii.h"
#include "support/wm_fixture.h"
#include "view_set.h"

namespace {

constexpr SInt16 kMenuID = 14;

/* A menu to hand the definitions, freed at the end of the test. */
class PopUpDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(80, 124);
    menu_ = NewMenu(kMenuID, reinterpret_cast<ConstStr255Param>("\x01x"));
    ASSERT_NE(menu_, nullptr);
  }
  void TearDown() override {
    DisposeMenu(menu_);
    nbtest::DisposeTestPort(port_);
  }
  void Enable(bool on) {
    if (on) {
      EnableItem(menu_, 0);
    } else {
      DisableItem(menu_, 0);
    }
  }
  /* Pops the menu up for `item`, then draws it at the port's corner. */
  Rect Show(MenuDefProcPtr proc, SInt16 item) {
    Rect r{};
    proc(mPopUpMsg, menu_, &r, Point{0, 0}, &item);
    proc(mSizeMsg, menu_, &r, Point{0, 0}, &item);
    r = Rect{0, 0, (*menu_)->menuHeight, (*menu_)->menuWidth};
    proc(mDrawMsg, menu_, &r, Point{0, 0}, &item);
    return r;
  }
  SInt16 Choose(MenuDefProcPtr proc, Rect r, Point at, SInt16 current = 0) {
    proc(mChooseMsg, menu_, &r, at, &current);
    return current;
  }
  bool Black(SInt16 h, SInt16 v) const { return nbtest::PortPixel(port_, h, v) == nbtest::kBlackPixel; }
  /* A part of the port as ASCII rows, '#' black. */
  std::string Ascii(const Rect& r) const {
    std::string out;
    for (SInt16 v = r.top; v < r.bottom; ++v) {
      for (SInt16 h = r.left; h < r.right; ++h) out += Black(h, v) ? '#' : '.';
      out += '\n';
    }
    return out;
  }
  int BlackIn(const Rect& r) const {
    int n = 0;
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h) n += Black(h, v) ? 1 : 0;
    return n;
  }
  /* The 11 by 11 box a symbol is drawn in, for a menu at (0, 0). */
  static Rect SymbolBox(SInt16 item) {
    const SInt16 left = SInt16((item - 1) % 4 * 19 + 4), top = SInt16((item - 1) / 4 * 19 + 4);
    return Rect{top, left, SInt16(top + 11), SInt16(left + 11)};
  }

  GrafPtr port_ = nullptr;
  MenuHandle menu_ = nullptr;
};

TEST_F(PopUpDefinitions, SizesAndPopUpPlacement) {
  const struct {
    MenuDefProcPtr proc;
    SInt16 width, height;
  } sizes[] = {{SymbolGridMenuProc, 76, 76}, {LineWidthPopupMenuProc, 21, 119}};
  for (const auto& c : sizes) {
    Rect none{};
    SInt16 item = 0;
    c.proc(mSizeMsg, menu_, &none, Point{0, 0}, &item);
    EXPECT_EQ((*menu_)->menuWidth, c.width);
    EXPECT_EQ((*menu_)->menuHeight, c.height);
  }
  // The point comes exchanged: h the top (200), v the left (100).
  const Point at{100, 200};
  const struct {
    MenuDefProcPtr proc;
    SInt16 given;
    Rect placed;
    SInt16 answer; /* -1: not checked */
  } cases[] = {
      {SymbolGridMenuProc, 6, {181, 81, 257, 157}, 6},     // column 1, row 1 at the point
      {SymbolGridMenuProc, 16, {143, 43, 219, 119}, 16},
      {SymbolGridMenuProc, 0, {200, 100, 276, 176}, 0},    // as item 1, answering 0
      {SymbolGridMenuProc, 17, {200, 100, 276, 176}, -1},  // out of range: item 1
      {SymbolGridMenuProc, -2, {200, 100, 276, 176}, -1},
      {LineWidthPopupMenuProc, 3, {166, 100, 285, 121}, 3},
      {LineWidthPopupMenuProc, 7, {98, 100, 217, 121}, 7},
      {LineWidthPopupMenuProc, 0, {200, 100, 319, 121}, 0},
      {LineWidthPopupMenuProc, 8, {200, 100, 319, 121}, -1},
  };
  for (const auto& c : cases) {
    Rect r{};
    SInt16 item = c.given;
    c.proc(mPopUpMsg, menu_, &r, at, &item);
    EXPECT_TRUE(r.top == c.placed.top && r.left == c.placed.left && r.bottom == c.placed.bottom &&
                r.right == c.placed.right)
        << "item " << c.given << ": " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    if (c.answer >= 0) {
      EXPECT_EQ(item, c.answer) << "item " << c.given;
    }
  }
}

TEST_F(PopUpDefinitions, ChoicesEnabledOrNot) {
  const Rect grid{10, 10, 86, 86}, column{10, 10, 129, 31};
  const struct {
    MenuDefProcPtr proc;
    const Rect* rect;
    Point at;
    SInt16 item;
  } cases[] = {
      {SymbolGridMenuProc, &grid, {10, 10}, 1},       {SymbolGridMenuProc, &grid, {10, 70}, 4},
      {SymbolGridMenuProc, &grid, {29, 10}, 5},       {SymbolGridMenuProc, &grid, {47, 47}, 6},
      {SymbolGridMenuProc, &grid, {85, 85}, 16},      {SymbolGridMenuProc, &grid, {9, 10}, 0},
      {SymbolGridMenuProc, &grid, {50, 86}, 0},       {LineWidthPopupMenuProc, &column, {10, 10}, 1},
      {LineWidthPopupMenuProc, &column, {27, 20}, 2}, {LineWidthPopupMenuProc, &column, {128, 30}, 7},
      {LineWidthPopupMenuProc, &column, {129, 20}, 0}, {LineWidthPopupMenuProc, &column, {50, 31}, 0},
  };
  for (bool enabled : {true, false}) {
    Enable(enabled);
    for (const auto& c : cases) {
      EXPECT_EQ(Choose(c.proc, *c.rect, c.at), c.item)
          << (enabled ? "enabled" : "disabled") << " at " << c.at.v << "," << c.at.h;
    }
  }
}

TEST_F(PopUpDefinitions, SymbolsAsDrawn) {
  Show(SymbolGridMenuProc, 0);
  const struct {
    SInt16 item;
    const char* picture;
  } cases[] = {
      {5, "....###....\n....###....\n....###....\n....###....\n###########\n###########\n"
          "###########\n....###....\n....###....\n....###....\n....###....\n"},
      {13, "###########\n##.......##\n#.#.....#.#\n#..#...#..#\n#...#.#...#\n#....#....#\n"
           "#...#.#...#\n#..#...#..#\n#.#.....#.#\n##.......##\n###########\n"},
      {12, "###########\n###########\n##.......##\n##.......##\n##.......##\n##.......##\n"
           "##.......##\n##.......##\n##.......##\n###########\n###########\n"},
      {6, "###.....###\n####...####\n#####.#####\n.#########.\n..#######..\n...#####...\n"
          "..#######..\n.#########.\n#####.#####\n####...####\n###.....###\n"},
      {8, "###########\n###########\n###########\n###########\n###########\n###########\n"
          "###########\n###########\n###########\n###########\n###########\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ascii(SymbolBox(c.item)), c.picture) << "symbol " << c.item;
  // Item 3, the triangle up: apex at the middle of the top, base on the box's last row.
  const Rect t = SymbolBox(3);
  for (const auto& [h, v] : {std::pair{t.left + 5, t.top}, {t.left, t.bottom - 1}, {t.left + 10, t.bottom - 1}})
    EXPECT_TRUE(Black(SInt16(h), SInt16(v))) << h << "," << v;
  EXPECT_FALSE(Black(t.left, t.top));
  EXPECT_FALSE(Black(SInt16(t.left + 5), SInt16(t.top + 6))) << "framed, not filled";
  EXPECT_TRUE(Black(SInt16(t.left + 5), SInt16(t.top + 6 + 19))) << "item 7's filled oval";
  EXPECT_EQ(Ascii(SymbolBox(3)).substr(0, 12), ".....#.....\n");
  // Item 14 points down: its apex is on the last row, its base the first.
  EXPECT_EQ(Ascii(SymbolBox(14)).substr(0, 12), "###########\n");
  // Item 4, the diamond: its four corners, and nothing in the box's corner.
  const Rect d = SymbolBox(4);
  for (const auto& [h, v] : {std::pair{d.left + 5, d.top}, {d.left, d.top + 5}, {d.left + 5, d.top + 10}, {d.left + 10, d.top + 5}})
    EXPECT_TRUE(Black(SInt16(h), SInt16(v))) << h << "," << v;
  EXPECT_FALSE(Black(d.left, d.top));
  // Item 16 is the diamond with its middle row drawn from the left to right - 1.
  EXPECT_EQ(Ascii(SymbolBox(16)).substr(5 * 12, 12), "###########\n");
  // Item 11: the right half filled, the left half open.
  const Rect half = SymbolBox(11);
  EXPECT_TRUE(Black(SInt16(half.left + 7), SInt16(half.top + 5)));
  EXPECT_FALSE(Black(SInt16(half.left + 3), SInt16(half.top + 5)));
  // Nothing outside the boxes.
  EXPECT_EQ(BlackIn(Rect{0, 0, 4, 76}), 0);
}

TEST_F(PopUpDefinitions, SymbolHighlightFollowsTheChoiceAndADisabledMenuIsGrayed) {
  // A pixel just inside the cell's corner, white in the drawing and reached
  // by no neighbour's grown highlight, shows it.
  const auto lit = [&](SInt16 item) {
    return Black(SInt16((item - 1) % 4 * 19 + 1), SInt16((item - 1) / 4 * 19 + 1));
  };
  Rect r = Show(SymbolGridMenuProc, 6);
  EXPECT_TRUE(lit(6)) << "the current item is shown highlighted";
  EXPECT_FALSE(lit(7));
  EXPECT_EQ(Choose(SymbolGridMenuProc, r, Point{20, 40}, 6), 7);
  EXPECT_FALSE(lit(6));
  EXPECT_TRUE(lit(7));
  SInt16 item = 7;
  SymbolGridMenuProc(mDrawMsg, menu_, &r, Point{20, 40}, &item);  // drawn again while it is up
  EXPECT_TRUE(lit(7));
  EXPECT_EQ(Choose(SymbolGridMenuProc, r, Point{20, 40}, 0), 7);
  EXPECT_TRUE(lit(7)) << "a repeated choice leaves the highlight";
  EXPECT_EQ(Choose(SymbolGridMenuProc, r, Point{100, 40}, 7), 0);
  EXPECT_FALSE(lit(7));
  EXPECT_EQ(BlackIn(SymbolBox(8)), 121);

  Enable(false);
  r = Show(SymbolGridMenuProc, 6);
  EXPECT_FALSE(lit(6)) << "no highlight on a disabled menu";
  EXPECT_EQ(BlackIn(SymbolBox(8)), 60) << "every other pixel cleared";
  EXPECT_EQ(Choose(SymbolGridMenuProc, r, Point{20, 40}), 7);
}

TEST_F(PopUpDefinitions, AFillGridShowsItsFirstItemAsTextAndThePatternsAfterIt) {
  // The port is 124 x 80: the first two rows of the 3 x 3 fill grid.
  AppendMenu(menu_, reinterpret_cast<ConstStr255Param>("\x04None"));
  const Rect r = Show(PatternGridMenuProc, 1);
  const Rect first{0, 0, 23, 35}, second{0, 36, 23, 71};
  const int text = BlackIn(first);
  EXPECT_GT(text, 0) << "the first item's text\n" << Ascii(first);
  EXPECT_LT(text, 23 * 35 / 3) << "small text on a clear cell\n" << Ascii(first);
  // Centred: as much ink left of the middle as right of it, within a column.
  const int left = BlackIn(Rect{0, 0, 23, 17}), right = BlackIn(Rect{0, 18, 23, 35});
  EXPECT_NEAR(left, right, text / 4 + 2) << Ascii(first);
  EXPECT_NE(BlackIn(second), BlackIn(first)) << "the second cell is a brush fill";
  EXPECT_TRUE(Black(35, 10)) << "the grid lines between cells are the menu's pen";
  (void)r;
}

TEST_F(PopUpDefinitions, SymbolSizeDotsAndHighlight) {
  Rect r = Show(LineWidthPopupMenuProc, 0);
  EXPECT_EQ(r.right - r.left, 21);
  const Rect largest{102, 0, 119, 21};
  const int ringPixels = BlackIn(largest);
  const SInt16 diameters[] = {5, 1, 3, 5, 7, 11, 15};
  for (SInt16 k = 1; k <= 7; ++k) {
    const Rect cell{SInt16((k - 1) * 17), 0, SInt16(k * 17), 21};
    SInt16 top = 999, left = 999, bottom = -1, right = -1;
    for (SInt16 v = cell.top; v < cell.bottom; ++v)
      for (SInt16 h = cell.left; h < cell.right; ++h)
        if (Black(h, v)) {
          top = std::min(top, v);
          left = std::min(left, h);
          bottom = std::max(bottom, SInt16(v + 1));
          right = std::max(right, SInt16(h + 1));
        }
    const SInt16 d = diameters[k - 1];
    EXPECT_EQ(right - left, d) << "item " << k;
    EXPECT_EQ(bottom - top, d) << "item " << k;
    EXPECT_EQ(left, (21 - d) / 2) << "item " << k;
    EXPECT_EQ(top - cell.top, (17 - d) / 2) << "item " << k;
  }
  // Size 0: the circle struck from its bottom-left to its top-right.
  EXPECT_EQ(Ascii(Rect{6, 8, 11, 13}), ".####\n#..##\n#.#.#\n##..#\n####.\n");
  EXPECT_EQ(Ascii(Rect{8 + 17, 10, 9 + 17, 11}), "#\n") << "size 1 is one pixel";

  const auto lit = [&](SInt16 item) { return Black(0, SInt16((item - 1) * 17)); };
  EXPECT_EQ(Choose(LineWidthPopupMenuProc, r, Point{20, 5}), 2);
  EXPECT_TRUE(lit(2));
  EXPECT_EQ(Choose(LineWidthPopupMenuProc, r, Point{40, 5}, 2), 3);
  EXPECT_FALSE(lit(2));
  EXPECT_TRUE(lit(3));
  SInt16 item = 3;
  LineWidthPopupMenuProc(mDrawMsg, menu_, &r, Point{40, 5}, &item);
  EXPECT_FALSE(lit(3)) << "drawing shows no highlight";
  EXPECT_EQ(Choose(LineWidthPopupMenuProc, r, Point{40, 5}, 0), 3);
  EXPECT_TRUE(lit(3));
  EXPECT_EQ(Choose(LineWidthPopupMenuProc, r, Point{40, 30}, 3), 0);
  EXPECT_FALSE(lit(3));

  Enable(false);
  r = Show(LineWidthPopupMenuProc, 7);
  const int grayed = BlackIn(largest);
  EXPECT_GT(grayed, 0);
  EXPECT_LT(grayed, ringPixels) << "grayed: part of the largest circle cleared";
  EXPECT_EQ(Choose(LineWidthPopupMenuProc, r, Point{110, 5}), 7);
}

/* A pop-up menu naming the registered definition, chosen with the mouse. */
class PopUpThroughTheMenuManager : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    InitMenus();
    RegisterViewPopupMenus();
  }
  SInt32 PopUp(SInt16 id, SInt16 definition, Point release) {
    MenuHandle m = NewMenu(id, reinterpret_cast<ConstStr255Param>("\x01x"));
    SetMenuDefinition(m, definition);
    InsertMenu(m, hierMenu);
    CalcMenuSize(m);
    display_->Drag(nbtest::At(100, 200), release);
    EventRecord e = Next(mDownMask);
    EXPECT_EQ(e.what, mouseDown);
    const SInt32 chosen = PopUpMenuSelect(m, 200, 100, 0);
    DeleteMenu(id);
    DisposeMenu(m);
    return chosen;
  }
};

TEST_F(PopUpThroughTheMenuManager, TheRegisteredDefinitionsChoose) {
  // Menus popped up with no current item have item 1's cell at (100, 200).
  EXPECT_EQ(PopUp(14, 128, nbtest::At(100 + 19 * 2 + 5, 200 + 19 + 5)), SInt32(14 << 16 | 7));
  EXPECT_EQ(PopUp(15, 134, nbtest::At(110, 200 + 17 * 4 + 3)), SInt32(15 << 16 | 5));
  EXPECT_EQ(PopUp(19, 130, nbtest::At(100 + 36 * 3 + 5, 200 + 24 + 5)), SInt32(19 << 16 | 8));
  EXPECT_EQ(PopUp(14, 128, nbtest::At(400, 400)), 0) << "released outside";
}

TEST(StringListTest, TopicsSortByNameWithTheirClassAndNumber) {
  StringList list{SSCreate(), nullptr, 0};
  ASSERT_NE(list.store, nullptr);
  const char* names[] = {"\x05Gamma", "\x05""alpha", "\x04""Beta", "\x05""Delta", "\x05""Alpha"};
  for (UInt32 k = 0; k < 5; ++k) {
    const StringListEntry e{100 + k, UInt16(k + 1), SSNewPString(list.store, reinterpret_cast<ConstStr255Param>(names[k]))};
    ASSERT_EQ(StringListAppend(&list, &e), noErr);
  }
  EXPECT_EQ(GetHandleSize(list.entries), 50) << "10 bytes an entry";
  StringListSort(&list);
  std::string order;
  for (SInt32 i = 1; i <= list.count; ++i) {
    Str255 name;
    StringListGetString(&list, i, name);
    StringListEntry e{};
    ASSERT_TRUE(StringListEntryAt(&list, i, &e));
    EXPECT_EQ(e.topic, e.classID - 99) << "class and topic travel with the name";
    order += std::string(reinterpret_cast<const char*>(name + 1), name[0]).substr(0, 2) + " ";
  }
  // The international order: letter case second to the letters.
  ASSERT_EQ(order.size(), 15u);
  EXPECT_EQ(order.substr(6), "Be De Ga ");
  EXPECT_EQ(order.substr(0, 6) == "Al al " || order.substr(0, 6) == "al Al ", true) << order;

  Str255 name = {3, 'x', 'y', 'z'};
  StringListGetString(&list, 6, name);
  EXPECT_EQ(name[0], 0) << "outside the list: empty";
  StringListEntry none{};
  EXPECT_FALSE(StringListEntryAt(&list, 0, &none));

  // The list control names a line from the list it was given.
  ListRecord record{};
  ListSetClientRef(&record, reinterpret_cast<uintptr_t>(&list));
  ListProcParams request{};
  request.list = &record;
  request.message = kListLineText;
  request.line = 3;
  EXPECT_EQ(StringListDrawItem(&request), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.text + 1), request.text[0]), "Beta");
  // Drawing erases the line and writes the name 5 pixels in from its left.
  GrafPtr port = nbtest::NewTestPort(100, 16);
  const Rect line{0, 0, 16, 100};
  PaintRect(&line);
  request.message = kListDrawLine;
  request.lineRect = line;
  EXPECT_EQ(StringListDrawItem(&request), 1u);
  int margin = 0, text = 0;
  for (SInt16 v = 0; v < 16; ++v)
    for (SInt16 h = 0; h < 100; ++h) {
      const bool black = nbtest::PortPixel(port, h, v) == nbtest::kBlackPixel;
      (h < 5 ? margin : text) += black ? 1 : 0;
    }
  EXPECT_EQ(margin, 0);
  EXPECT_GT(text, 10);
  EXPECT_LT(text, 95 * 16 / 2) << "erased, then written";
  nbtest::DisposeTestPort(port);
  StringListDispose(&list);
  SSDispose(&list.store);
}

}  // namespace
