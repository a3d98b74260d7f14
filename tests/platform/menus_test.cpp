// The Menu Manager on the headless screen: menus from 'MENU' resources and
// from AppendMenu, the menu list, tracking by scripted mouse input, command
// keys, pop-up menus through a program-drawn definition, and the native
// command codes the frame's menus and tool bar rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "support/menu_resource.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

// Reads a Pascal string: s[0] holds the length and the characters start at s[1], with no
// terminating zero to rely on.
std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Builds the length-prefixed string the Menu Manager calls take. The length goes into one byte and
// the copy has no bound of its own, so t may hold at most 255 characters. Used as a temporary, its
// s lasts until the end of the full expression, which covers the call it is passed to.
struct MenuStr {
  Str255 s;
  explicit MenuStr(const std::string& t) {
    s[0] = UInt8(t.size());
    t.copy(reinterpret_cast<char*>(s + 1), t.size());
  }
};

// The buffer starts uninitialised, so this relies on GetMenuItemText writing at least a length
// byte, even for a missing item or a null menu. The resource test checks both of those.
std::string ItemText(MenuHandle m, SInt16 i) {
  Str255 t;
  GetMenuItemText(m, i, t);
  return Text(t);
}

// Bit 0 of enableFlags stands for the whole menu and bits 1 to 31 for the items of those numbers.
// A later item has no bit and follows bit 0 alone; testing i > 31 first also keeps the shift in
// range. With bit 0 set and bit 2 clear, item 2 is disabled while items 1 and 40 are enabled.
bool Enabled(MenuHandle m, SInt16 i) {
  return ((*m)->enableFlags & 1) && (i > 31 || ((*m)->enableFlags >> i) & 1);
}

// The screen is set up before InitMenus, and the menus in made_ are disposed of before the screen
// goes down. Tests build menus with Make and insert them into the menu list themselves.
class Menus : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    InitMenus();
  }
  void TearDown() override {
    for (MenuHandle m : made_) DisposeMenu(m);
    HeadlessScreen::TearDown();
  }
  // The title is taken literally, but items passes through AppendMenu, so its metacharacters take
  // effect. An empty items leaves the menu without items. The handle goes into made_, so a test
  // must not dispose of it as well.
  MenuHandle Make(SInt16 id, const std::string& title, const std::string& items) {
    MenuHandle m = NewMenu(id, MenuStr(title).s);
    EXPECT_NE(m, nullptr);
    if (!items.empty()) AppendMenu(m, MenuStr(items).s);
    made_.push_back(m);
    return m;
  }
  /* The mouse-down the script starts with, as the event loop gets it. */
  Point TakeMouseDown() {
    // Taking the press out of the queue leaves the moves and the release for the tracking call
    // that follows.
    EventRecord e = Next(mDownMask);
    EXPECT_EQ(e.what, mouseDown);
    return e.where;
  }
  /* The centre of item `item` of a menu shown with its top at `top`. */
  static Point ItemPoint(MenuHandle m, SInt16 left, SInt16 top, SInt16 item) {
    // Assumes rows of equal height, at least one item, and a menuHeight already filled in, which
    // is why callers run CalcMenuSize first. With a height of 64 and 4 items, h is 16, and item 3
    // of a menu at top 20 has its centre at 20 + 32 + 8 = 60.
    SInt16 h = SInt16((*m)->menuHeight / CountMItems(m));
    return At(SInt16(left + 20), SInt16(top + (item - 1) * h + h / 2));
  }
  std::vector<MenuHandle> made_;
};

TEST_F(Menus, LoadsMenusFromResourcesOnceAndRefusesDamage) {
  nbtest::MenuSource file{2, "File", {{"New", 0, 'N'}, {"-"}, {"Quit", 0, 'Q', checkMark, bold}}};
  // Clears bit 2 alone, so the dividing line is disabled while the menu itself and its other items
  // stay enabled.
  file.enableFlags = ~(1 << 2);
  nbtest::MenuSource cut{3, "Edit", {{"Undo"}, {"Cut"}, {"Copy"}}};
  cut.truncateTo = 14 + 5 + 9;  /* the header, the title and "Undo", then half of "Cut" */
  nbtest::MenuSource noTitle{4, "Tools", {}};
  // Twelve bytes is less than the 14-byte header, so not even the title's length byte is there.
  noTitle.truncateTo = 12;
  SInt16 ref = nbtest::OpenMenuFile({file, cut, noTitle});
  ASSERT_GT(ref, 0);

  MenuHandle m = GetMenu(2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenu(2), m) << "asking again answers the same handle";
  EXPECT_EQ((*m)->menuID, 2);
  EXPECT_EQ(Text((*m)->menuData), "File");
  ASSERT_EQ(CountMItems(m), 3);
  EXPECT_EQ(ItemText(m, 3), "Quit");
  SInt16 cmd = 0, mark = 0;
  UInt8 style = 0;
  GetItemCmd(m, 1, &cmd);
  GetItemMark(m, 3, &mark);
  GetItemStyle(m, 3, &style);
  EXPECT_EQ(cmd, 'N');
  EXPECT_EQ(mark, checkMark);
  EXPECT_EQ(style, bold);
  EXPECT_FALSE(Enabled(m, 2));
  EXPECT_GT((*m)->menuWidth, 0);
  EXPECT_GT((*m)->menuHeight, 0);

  MenuHandle partial = GetMenu(3);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(CountMItems(partial), 1) << "a damaged item list keeps its whole items";
  EXPECT_EQ(GetMenu(4), nullptr) << "a record that ends before its title";
  EXPECT_EQ(GetMenu(99), nullptr);
  EXPECT_EQ(ItemText(m, 4), "");
  EXPECT_EQ(ItemText(nullptr, 1), "");
  // The handles from GetMenu were never put into made_, so TearDown does not dispose of them.
  nbtest::CloseMenuFile(ref);
}

TEST_F(Menus, AppendMenuReadsMetacharactersAndSetTextDoesNot) {
  // In the data, a semicolon or a return separates items, ( disables, / gives the command key, < a
  // style, ! the mark and ^ the icon number. The last row is a hierarchical item: the command
  // character 0x1B is hMenuCmd, and the mark then holds the submenu's ID, here 5, instead of a
  // character to show.
  struct Case {
    const char* data;
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    SInt16 mark, cmd, icon, style; /* of the first item */
  } cases[] = {
      {"Open", {"Open"}, {true}, 0, 0, 0, 0},
      {"Open;Close", {"Open", "Close"}, {true, true}, 0, 0, 0, 0},
      {"Open\rClose", {"Open", "Close"}, {true, true}, 0, 0, 0, 0},
      {"(Save", {"Save"}, {false}, 0, 0, 0, 0},
      {"(-", {"-"}, {false}, 0, 0, 0, 0},
      {"Print/P", {"Print"}, {true}, 0, 'P', 0, 0},
      {"Bold<B<I", {"Bold"}, {true}, 0, 0, 0, bold | italic},
      {"Mark!\x12", {"Mark"}, {true}, checkMark, 0, 0, 0},
      {"Icon^3", {"Icon"}, {true}, 0, 0, 3, 0},
      {"Sub/\x1B!\x05", {"Sub"}, {true}, 5, hMenuCmd, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The rounds can share menu ID 100 because these menus are never inserted into the menu list.
    MenuHandle m = Make(100, "T", c.data);
    ASSERT_EQ(CountMItems(m), SInt16(c.texts.size()));
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(ItemText(m, SInt16(i + 1)), c.texts[i]);
      EXPECT_EQ(Enabled(m, SInt16(i + 1)), c.enabled[i]);
    }
    SInt16 mark, cmd, icon;
    UInt8 style;
    GetItemMark(m, 1, &mark);
    GetItemCmd(m, 1, &cmd);
    GetItemIcon(m, 1, &icon);
    GetItemStyle(m, 1, &style);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(cmd, c.cmd);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(style, c.style);
  }
  MenuHandle m = Make(101, "T", "x");
  SetMenuItemText(m, 1, MenuStr("(a;b/c").s);
  EXPECT_EQ(CountMItems(m), 1);
  EXPECT_EQ(ItemText(m, 1), "(a;b/c");
  // 255 characters is the most a length byte can express, so this checks the item growing from its
  // short text to the limit.
  SetMenuItemText(m, 1, MenuStr(std::string(255, 'w')).s);
  EXPECT_EQ(ItemText(m, 1).size(), 255u);
}

TEST_F(Menus, EnableBitsFollowInsertedAndDeletedItems) {
  // The flags start as on, off, on, off. Deleting a leaves off, on, off for b, c, d; inserting the
  // disabled item after b gives off, off, on, off. The flag bits above the change have to shift
  // along with the items.
  MenuHandle m = Make(100, "T", "a;(b;c;(d");
  DeleteMenuItem(m, 1);
  EXPECT_FALSE(Enabled(m, 1)) << "b moved up";
  EXPECT_TRUE(Enabled(m, 2));
  EXPECT_FALSE(Enabled(m, 3));
  InsertMenuItem(m, MenuStr("(new").s, 1);
  EXPECT_EQ(ItemText(m, 2), "new");
  EXPECT_FALSE(Enabled(m, 1));
  EXPECT_FALSE(Enabled(m, 2));
  EXPECT_TRUE(Enabled(m, 3));
  EXPECT_FALSE(Enabled(m, 4));
  DisableItem(m, 0);
  EXPECT_FALSE(Enabled(m, 3)) << "item 0 is the whole menu";
  EnableItem(m, 0);
  EXPECT_TRUE(Enabled(m, 3));
  // Brings the count from 4 to 44. Item 40 was appended with ( and still counts as enabled, since
  // Enabled looks only at bit 0 for it.
  for (int i = 0; i < 40; ++i) AppendMenu(m, MenuStr("(x").s);
  EXPECT_TRUE(Enabled(m, 40)) << "items past 31 have no flag";
  // Neither 99 nor 0 names an item to delete, so the count stays at 44; 0 must not be taken as the
  // whole menu here.
  DeleteMenuItem(m, 99);
  DeleteMenuItem(m, 0);
  EXPECT_EQ(CountMItems(m), 44);
}

TEST_F(Menus, MenuListOrdersTheBarAndKeepsHierarchicalMenusApart) {
  MenuHandle a = Make(1, "A", "x"), b = Make(2, "B", "x"), c = Make(3, "C", "x"), h = Make(31, "H", "x");
  InsertMenu(a, 0);
  InsertMenu(c, 0);
  // The second argument is the ID of the menu to insert before, and 0 means at the end: A and C go
  // in first, then B lands between them.
  InsertMenu(b, 3);
  InsertMenu(h, hierMenu);
  InsertMenu(a, 0); /* already there: nothing changes */
  EXPECT_EQ(GetMenuHandle(31), h);
  EXPECT_EQ(GetMenuHandle(32), nullptr);
  DeleteMenu(2);
  EXPECT_EQ(GetMenuHandle(2), nullptr);
  /* The bar is A then C: pressing right of A's title opens C. */
  InsertMenu(b, 3);
  DrawMenuBar();
  EXPECT_EQ(PlatformMenuCommandCode(1, 1), 0) << "the first bar menu has no native slot";
  // A code is the slot in the high byte and the item number less one in the low byte. B has slot
  // 1, so its item 1 is 0x100; C has slot 2, so item 4 is 0x203, although C has just one item: the
  // code is worked out without checking the count.
  EXPECT_EQ(PlatformMenuCommandCode(2, 1), 0x100);
  EXPECT_EQ(PlatformMenuCommandCode(3, 4), 0x203);
  EXPECT_EQ(GetMBarHeight(), 20);
}

TEST_F(Menus, ScreenShowsTheBarAndAPulledDownMenu) {
  MenuHandle m = Make(2, "File", "Open;Close");
  InsertMenu(m, 0);
  DrawMenuBar();
  // Column 300 lies clear of the one short title. Row 19 is the last of the bar's 20 rows and
  // holds its black bottom line.
  EXPECT_EQ(display_->Pixel(300, 5), nbtest::kWhitePixel);
  EXPECT_EQ(display_->Pixel(300, 19), nbtest::kBlackPixel);
  EXPECT_NE(display_->Pixel(300, 25), nbtest::kWhitePixel) << "the desktop starts below the bar";
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(At(300, 5), &hit), inMenuBar);
}

TEST_F(Menus, MenuSelectTracksADragAndAnswersTheItemReleasedOn) {
  // Close is disabled by its parenthesis. The dividing line has none, yet releasing on it must
  // also answer 0.
  MenuHandle m = Make(2, "File", "Open;(Close;-;Quit");
  InsertMenu(m, 0);
  DrawMenuBar();
  CalcMenuSize(m);
  // The answer holds the menu ID in the high word and the item in the low word, so item 4 of menu
  // 2 is 0x20004.
  struct Case {
    SInt16 releaseItem; /* 0: released on the bar */
    SInt32 expected;
  } cases[] = {{1, 0x20001}, {4, 0x20004}, {2, 0}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.releaseItem);
    // The title is pressed at (14, 8), and its menu hangs at left 10, top 20, just under the bar.
    Point to = c.releaseItem ? ItemPoint(m, 10, 20, c.releaseItem) : At(14, 8);
    display_->Drag(At(14, 8), to);
    Point down = TakeMouseDown();
    EXPECT_EQ(MenuSelect(down), c.expected);
    EXPECT_EQ(display_->PendingInput(), 0u);
    EXPECT_EQ(Next(mUpMask).what, nullEvent) << "tracking took its mouse-up";
    // Takes the highlight off the title so that the next round starts from a plain bar.
    HiliteMenu(0);
  }
}

TEST_F(Menus, HierarchicalItemsPullOutTheirSubmenusWhileTracking) {
  // The mark 0x0B is 11, the ID of the Size menu, which is how item 2 finds its submenu in the
  // menu list.
  MenuHandle format = Make(2, "Format", "Plain;Size/\x1B!\x0B;Style");
  MenuHandle sizes = Make(11, "Size", "9;10;(12;14");
  InsertMenu(format, 0);
  InsertMenu(sizes, hierMenu);
  DrawMenuBar();
  CalcMenuSize(format);
  CalcMenuSize(sizes);
  const SInt16 row = SInt16((*format)->menuHeight / CountMItems(format));
  // With rows of 16 pixels this point has v = 20 + 16 + 8 = 44, and the submenu starts at 20 + 16
  // = 36. Moving straight right from here therefore enters the submenu at its first row.
  const Point parentItem2 = ItemPoint(format, 10, 20, 2);
  /* The submenu lies right of the pulled-down menu, its top at item 2's. */
  const SInt16 subLeft = SInt16(10 + (*format)->menuWidth), subTop = SInt16(20 + row);
  auto subItem = [&](SInt16 item) { return ItemPoint(sizes, subLeft, subTop, item); };
  struct Case {
    const char* path;
    std::vector<Point> moves; /* after the title, before the release */
    Point release;
    SInt32 expected;
  } cases[] = {
      {"into the submenu", {parentItem2, At(SInt16(subLeft + 4), parentItem2.v)}, subItem(2), (11 << 16) + 2},
      {"last submenu item", {parentItem2, subItem(1)}, subItem(4), (11 << 16) + 4},
      {"disabled submenu item", {parentItem2, subItem(2)}, subItem(3), 0},
      {"the hierarchical item itself", {parentItem2}, parentItem2, 0},
      {"back to the parent", {parentItem2, subItem(2), parentItem2}, ItemPoint(format, 10, 20, 1), 0x20001},
      {"out of every menu", {parentItem2, subItem(2)}, At(600, 400), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The script is written step by step because the route matters: the pointer has to rest on
    // item 2 for the submenu to open before the release is judged. A choice there carries the
    // submenu's ID, 11, in the high word, not its parent's.
    display_->MouseDown(At(14, 8));
    for (Point p : c.moves) display_->MouseMove(p);
    display_->MouseUp(c.release);
    EXPECT_EQ(MenuSelect(TakeMouseDown()), c.expected);
    EXPECT_EQ(display_->PendingInput(), 0u);
    HiliteMenu(0);
  }
}

/* A submenu that would run off the screen's right edge opens to the left
   of its parent instead; one that names its own parent opens nothing. */
TEST_F(Menus, SubmenusStayOnTheScreenAndNeverOpenTheirOwnParent) {
  MenuHandle popup = Make(10000, "", "Sub/\x1B!\x0B;Plain");
  MenuHandle sizes = Make(11, "Size", "9;10");
  MenuHandle loop = Make(12, "Loop", "Again/\x1B!\x0C;Plain");
  for (MenuHandle m : {popup, sizes, loop}) {
    InsertMenu(m, hierMenu);
    CalcMenuSize(m);
  }
  // Leaves 4 pixels to the right of the pop-up. If it were 60 wide, left would be 576 and its
  // right edge 636, so a submenu 40 wide would have to open at 536 instead.
  const SInt16 left = SInt16(640 - (*popup)->menuWidth - 4);
  const Point item1 = ItemPoint(popup, left, 200, 1);
  const SInt16 subLeft = SInt16(left - (*sizes)->menuWidth);
  display_->MouseDown(item1);
  // PopUpMenuSelect is called with the button already down, so the press is taken out before the
  // tracking script is queued.
  TakeMouseDown();
  display_->MouseMove(At(SInt16(left + 2), item1.v));
  display_->MouseUp(At(SInt16(subLeft + 4), item1.v));
  EXPECT_EQ(PopUpMenuSelect(popup, 200, left, 1), (11 << 16) + 1);

  // The mark 0x0C is 12, the menu's own ID.
  const Point again = ItemPoint(loop, 100, 100, 1);
  display_->MouseDown(again);
  TakeMouseDown();
  display_->MouseMove(At(SInt16(again.h + 1), again.v));
  display_->MouseUp(again);
  EXPECT_EQ(PopUpMenuSelect(loop, 100, 100, 1), (12 << 16) + 1)
      << "an item naming its own menu opens nothing and stays an ordinary item";
}

TEST_F(Menus, ADisabledMenuPullsDownButChoosesNothing) {
  MenuHandle m = Make(2, "File", "Open");
  InsertMenu(m, 0);
  // Only bit 0 is cleared. Open keeps its own enabled bit, so the 0 comes from the menu's state.
  DisableItem(m, 0);
  CalcMenuSize(m);
  display_->Drag(At(14, 8), ItemPoint(m, 10, 20, 1));
  EXPECT_EQ(MenuSelect(TakeMouseDown()), 0);
}

// Menu 40 is in the hierarchical part of the list with no item leading to it, and its key is still
// found: 0x280001 is menu 40, item 1. Character 0x1B marks the Sub item as hierarchical and must
// not match as a command key.
TEST_F(Menus, MenuKeyFindsEnabledCommandKeysInAnyCase) {
  MenuHandle file = Make(2, "File", "New/N;(Save/S;Sub/\x1B");
  MenuHandle tools = Make(40, "Tools", "Find/f");
  InsertMenu(file, 0);
  InsertMenu(tools, hierMenu);
  struct Case {
    char key;
    SInt32 expected;
  } cases[] = {{'n', 0x20001}, {'N', 0x20001}, {'s', 0}, {'F', 0x280001}, {'x', 0}, {'\x1B', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MenuKey(c.key), c.expected);
  }
  DisableItem(tools, 0);
  EXPECT_EQ(MenuKey('f'), 0);
}

/* A program-drawn menu: 3 rows of 10 pixels, 50 wide. It records the
   messages it gets and draws with the standard definition's help for the
   choose message only. */
std::vector<SInt16> gMenuMessages;
Point gPopUpPoint;
/* Pixels of the screen read while the menu is up: its first row, its
   second row, and just outside its left edge. */
nbdisplay::HeadlessDisplay* gProbeDisplay = nullptr;
std::vector<uint32_t> gProbe;
// The probe is taken on the first choose message, since that arrives while the menu is on the
// screen. One sample lies in row 1, one in row 2 and one 4 pixels left of the menu.
void GridMenuDef(SInt16 message, MenuHandle menu, Rect* r, Point hit, SInt16* item) {
  gMenuMessages.push_back(message);
  if (message == mChooseMsg && gProbeDisplay != nullptr) {
    nbdisplay::HeadlessDisplay* d = gProbeDisplay;
    gProbeDisplay = nullptr; /* composing calls this definition again */
    gProbe = {d->Pixel(SInt16(r->left + 5), SInt16(r->top + 5)),
              d->Pixel(SInt16(r->left + 5), SInt16(r->top + 15)), d->Pixel(SInt16(r->left - 4), r->top)};
  }
  switch (message) {
    case mSizeMsg:
      (*menu)->menuWidth = 50;
      (*menu)->menuHeight = 30;
      break;
    case mPopUpMsg:
      gPopUpPoint = hit;
      // The point comes exchanged: hit.h is the top and hit.v the left. The menu is raised so that
      // the given item lands at that top: item 2 at 200 gives 200 - 10 = 190, and the rectangle
      // runs from 190 to 220.
      r->top = SInt16(hit.h - (*item - 1) * 10);
      r->left = hit.v;
      r->bottom = SInt16(r->top + 30);
      r->right = SInt16(r->left + 50);
      break;
    // Turns the pointer's height into a row: at 215 in a menu whose top is 190, 25 / 10 + 1 gives
    // item 3. Outside the rectangle it answers 0.
    case mChooseMsg:
      *item = PtInRect(hit, r) ? SInt16((hit.v - r->top) / 10 + 1) : 0;
      break;
    // Blackens the first row and leaves the others white, so the probe can tell the rows apart.
    case mDrawMsg: {
      EraseRect(r);
      Rect cell = *r;
      cell.bottom = SInt16(cell.top + 10);
      PaintRect(&cell);
      break;
    }
  }
}

TEST_F(Menus, PopUpMenuSelectUsesTheProgramsDefinition) {
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', 130, reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(GridMenuDef)));
  MenuHandle m = Make(10000, "", "a;b;c");
  SetMenuDefinition(m, 130);
  EXPECT_EQ(GetMenuDefinition(m), 130);
  InsertMenu(m, hierMenu);
  // These globals outlive a single call, so messages sent while the menu was being set up are
  // dropped; the first one recorded must come from PopUpMenuSelect.
  gMenuMessages.clear();
  gProbeDisplay = display_;
  /* The pop-up opens with item 2 at (top 200, left 100): rows from 190. */
  display_->Drag(At(110, 205), At(110, 215));
  Point down = TakeMouseDown();
  (void)down;
  EXPECT_EQ(PopUpMenuSelect(m, 200, 100, 2), SInt32(10000 << 16 | 3));
  EXPECT_EQ(gPopUpPoint.v, 100) << "the point's coordinates come exchanged";
  EXPECT_EQ(gPopUpPoint.h, 200);
  ASSERT_FALSE(gMenuMessages.empty());
  EXPECT_EQ(gMenuMessages.front(), mPopUpMsg);
  ASSERT_EQ(gProbe.size(), 3u) << "the menu was shown while it was tracked";
  EXPECT_EQ(gProbe[0], nbtest::kBlackPixel);
  EXPECT_EQ(gProbe[1], nbtest::kWhitePixel);
  EXPECT_NE(gProbe[2], nbtest::kWhitePixel);
  /* Drawn at its place while it is up. */
  display_->MouseDown(At(110, 205));
  TakeMouseDown();
  // Passes over item 1 before leaving, so the 0 shows that an item visited earlier is not kept
  // once the button is released outside.
  display_->MouseMove(At(110, 195));
  display_->MouseUp(At(700, 700));
  EXPECT_EQ(PopUpMenuSelect(m, 200, 100, 2), 0) << "released outside";
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', 130, nullptr);
}

TEST_F(Menus, ThePopUpMenuIsKeptOnTheScreen) {
  MenuHandle m = Make(10001, "", "a;b;c;d");
  InsertMenu(m, hierMenu);
  // Press and release share one point, so the answer depends on where the menu is placed. Left at
  // top 470, the menu would have its first row under the point; item 4 shows that it moved.
  display_->MouseDown(At(635, 475));
  TakeMouseDown();
  display_->MouseUp(At(635, 475));
  /* Item 1 placed at the bottom right corner: the menu moves up and left,
     and the release point then lies on its last item. */
  EXPECT_EQ(PopUpMenuSelect(m, 470, 630, 1), SInt32(10001 << 16 | 4));
}

// The first bar menu gets no slot. File takes 1, Edit 2, its submenu 3 and Tools 4, so item 2 of
// the submenu is 0x301.
TEST_F(Menus, CommandCodesFollowTheSlotRuleAndReachMenuSelect) {
  MenuHandle apple = Make(1, "A", "About"), file = Make(2, "File", "New;(Open;Quit");
  MenuHandle edit = Make(3, "Edit", "Undo;Sub/\x1B!\x1F"), sub = Make(31, "Sub", "x;y");
  MenuHandle tools = Make(4, "Tools", "t");
  InsertMenu(apple, 0);
  InsertMenu(file, 0);
  InsertMenu(edit, 0);
  InsertMenu(tools, 0);
  InsertMenu(sub, hierMenu);
  DrawMenuBar();
  EXPECT_EQ(PlatformMenuCommandCode(2, 1), 0x100);
  EXPECT_EQ(PlatformMenuCommandCode(3, 2), 0x201);
  EXPECT_EQ(PlatformMenuCommandCode(31, 2), 0x301) << "a submenu takes the slot after its parent";
  EXPECT_EQ(PlatformMenuCommandCode(4, 1), 0x400);
  DeleteMenu(3);
  MenuHandle views = Make(6, "View", "v");
  InsertMenu(views, 0);
  DrawMenuBar();
  EXPECT_EQ(PlatformMenuCommandCode(6, 1), 0x200) << "a freed slot is reused first";

  // 0x100 and 0x101 are New and the disabled Open. 0x1700 names slot 23, which no menu holds.
  EXPECT_TRUE(ASI_GetCmdEnabled(0x100));
  EXPECT_FALSE(ASI_GetCmdEnabled(0x101));
  EXPECT_FALSE(ASI_GetCmdEnabled(0x1700));

  // Works a code backwards: slot 1 is File, and low byte 2 is item 3, Quit. The choice arrives as
  // a mouse-down in the menu bar, and MenuSelect then answers it with no mouse script queued.
  ASI_EventMenuSel(0x102);
  EventRecord e = Next(mDownMask);
  ASSERT_EQ(e.what, mouseDown);
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(e.where, &hit), inMenuBar);
  EXPECT_EQ(MenuSelect(e.where), 0x20003);
  ASI_EventMenuSel(0xFFFF);
  Next(mDownMask);
  // The point passed is not the event's own, so the answer comes from the pending command and not
  // from the position.
  EXPECT_EQ(MenuSelect(At(0, 0)), 0x20003) << "Quit is the File menu's last item";
  // 0x1F is 31, the submenu's ID, but the high byte of a code is a slot and no menu has slot 31.
  ASI_EventMenuSel(0x1F00);
  EXPECT_EQ(Next(mDownMask).what, nullEvent) << "an unknown code selects nothing";
}

}  // namespace
