// The drawing helpers and custom controls on a headless screen: button looks
// and tracking, pop-up boxes and menu placement, the palette and pen-size
// menu definitions, small icons, colours, the port state and the size box.
#include <gtest/gtest.h>

#include <cstring>

#include "draw_helpers.h"
#include "om_preferences.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "support/scratch_resources.h"
#include "support/wm_fixture.h"
#include "dialogs/custom_internal.h"

namespace {

// Keeps the high byte of each 16-bit channel and packs them as an opaque 0xFFRRGGBB word, the form
// in which the port and display pixels are compared. {0, 0, 0xFFFF} gives 0xFF0000FF.
uint32_t PixelOf(const RGBColor& c) {
  return 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

/* A colour table of `count` entries, black first and white last, grays
   between. */
std::vector<char> ColorTableBytes(int count) {
  // Sized from the offset of ctTable, not sizeof(ColorTable), so the block holds the header and
  // exactly count entries.
  std::vector<char> bytes(offsetof(ColorTable, ctTable) + sizeof(ColorSpec) * size_t(count));
  auto* t = reinterpret_cast<ColorTable*>(bytes.data());
  // ctSize holds the index of the last entry, not the number of entries: 16 entries store 15.
  t->ctSize = SInt16(count - 1);
  for (int i = 0; i < count; ++i) {
    // A single entry is black, which also avoids dividing by zero. With 16 entries the gray step
    // is 0xFFFF / 15 = 0x1111, so entry 15 comes out as exactly 0xFFFF.
    UInt16 v = count == 1 ? 0 : UInt16(0xFFFF * i / (count - 1));
    t->ctTable[i].value = SInt16(i);
    t->ctTable[i].rgb = {v, v, v};
  }
  return bytes;
}

/* An arrow-like 'SICN' list of `count` icons; icon i has its row i set. */
std::vector<char> SicnBytes(int count) {
  // An icon takes 32 bytes: 16 rows of 16 one-bit pixels, two bytes to a row.
  std::vector<char> bytes(size_t(32 * count), 0);
  for (int i = 0; i < count; ++i) {
    // Icon i starts at 32 * i and its row i lies 2 * i bytes further on. The fifth icon (i = 4)
    // gets bytes 136 and 137. A count above 16 would put the row outside its own icon.
    bytes[size_t(32 * i + 2 * i)] = char(0xFF);
    bytes[size_t(32 * i + 2 * i + 1)] = char(0xFF);
  }
  return bytes;
}

// Owns a scratch resource file and at most one test port. Resources that a test adds go with that
// file, so tests can reuse the same type and ID.
class CustomControls : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    InitMenus();
    refNum_ = nbtest::OpenScratchResFile("custom");
    ASSERT_NE(refNum_, -1);
  }
  // Undoes SetUp in reverse, with the port first. A port still recorded in port_ is disposed here,
  // so a test that disposes its own must set port_ back to null or it would be freed twice.
  void TearDown() override {
    if (port_ != nullptr) nbtest::DisposeTestPort(port_);
    nbtest::CloseScratchResFile(refNum_);
    HeadlessScreen::TearDown();
  }
  // Overwrites port_ without disposing the previous port, so a loop has to dispose the old one
  // first. Tests draw right after this call without SetPort and so count on the new port being
  // current.
  GrafPtr Port(int16_t w, int16_t h) {
    port_ = nbtest::NewTestPort(w, h);
    return port_;
  }
  SInt16 refNum_ = -1;
  GrafPtr port_ = nullptr;
};

// Compares whole pictures, one character to a pixel. The pressed pictures show just the filled
// interior: each case starts on a fresh port, and the pressed call does not add the frame itself.
TEST_F(CustomControls, ButtonLooksByStyle) {
  struct Case {
    SInt32 style;
    bool pressed;
    const char* picture;
  } cases[] = {
      {kButtonRect, false, "######\n#....#\n#....#\n#....#\n######\n......"},
      {kButtonRect, true, "......\n.####.\n.####.\n.####.\n......\n......"},
      {kButtonRectShadow, false, "####..\n#..#..\n####.#\n.....#\n..####\n......"},
      {kButtonRectShadow, true, "......\n.##...\n......\n......\n......\n......"},
      {kButtonInvisible, false, "......\n......\n......\n......\n......\n......"},
  };
  // Rect order is top, left, bottom, right, so the button is 5 high and 6 wide. The sixth row of
  // the port stays blank in the pictures and catches drawing below the rectangle.
  const Rect r = {0, 0, 5, 6};
  for (const Case& c : cases) {
    GrafPtr port = Port(6, 6);
    if (c.pressed) {
      DrawCustomButtonPressed(nullptr, &r, c.style);
    } else {
      DrawCustomButtonFrame(nullptr, &r, c.style);
    }
    EXPECT_TRUE(nbtest::PortMatches(port, c.picture)) << c.style << (c.pressed ? " pressed" : "");
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

// Runs three attempts on one button in a real window and compares the same interior pixel with its
// normal look after each one.
TEST_F(CustomControls, TrackingAnswersWhetherTheReleaseWasInside) {
  WindowPtr w = MakeWindow({50, 50, 150, 250});
  SetPort(w);
  const Rect button = {10, 10, 30, 80};
  EraseRect(&w->portRect);
  DrawCustomButtonFrame(nullptr, &button, kButtonRect);
  // Points are given as v, h: 20 down and 40 across, inside the button's 10 to 30 by 10 to 80.
  Point inside = {20, 40};
  // The tracker takes local coordinates, while the simulated mouse and the display pixels use
  // global ones, so both forms are kept.
  Point globalInside = inside;
  LocalToGlobal(&globalInside);
  const uint32_t before = display_->Pixel(globalInside.h, globalInside.v);

  // Outside the button: false at once, nothing drawn.
  EXPECT_FALSE(TrackCustomButtonStyled(nullptr, &button, kButtonRect, {50, 150}));
  EXPECT_EQ(display_->Pixel(globalInside.h, globalInside.v), before);

  // A click inside shows pressed at least 6 ticks and ends in the normal look.
  display_->Click(globalInside);
  // Takes the mouse-down off the queue before tracking starts, as an event loop would before it
  // calls the tracker.
  ASSERT_EQ(Next(mDownMask).what, mouseDown);
  const UInt32 start = TickCount();
  EXPECT_TRUE(TrackCustomButtonStyled(nullptr, &button, kButtonRect, inside));
  EXPECT_GE(TickCount() - start, 6u);
  EXPECT_EQ(display_->Pixel(globalInside.h, globalInside.v), before);

  // Pressed inside, released outside.
  Point globalOutside = {60, 200};
  // v 60 is below the button's bottom at 30 and h 200 is right of its edge at 80, so the release
  // counts as outside.
  LocalToGlobal(&globalOutside);
  display_->Drag(globalInside, globalOutside);
  ASSERT_EQ(Next(mDownMask).what, mouseDown);
  EXPECT_FALSE(TrackCustomButton(&button));
  EXPECT_EQ(display_->Pixel(globalInside.h, globalInside.v), before);
}

TEST_F(CustomControls, SmallIconsCheckTheirIndexAndResource) {
  nbtest::AddScratchResource('SICN', 151, SicnBytes(5));
  const Rect r = {0, 0, 16, 16};
  struct Case {
    // The index counts from 1. List 151 holds five icons, so 5 is the last valid one, while 0 and
    // 6 fall just outside; list 152 does not exist.
    SInt16 id, index;
    bool erased, drawn;
  } cases[] = {{151, 5, false, true}, {151, 0, true, false}, {151, 6, true, false}, {152, 1, false, false}};
  for (const Case& c : cases) {
    GrafPtr port = Port(16, 16);
    const RGBColor red = {0xFFFF, 0, 0};
    // A red background tells an erased rectangle from an untouched one, which stays white.
    RGBBackColor(&red);
    PlotNSICN(c.id, c.index, &r, kFalse, srcCopy);
    // Row 4 of icon 5 is set; a drawn icon keeps the back colour elsewhere,
    // an erased rectangle is all back colour, a missing list leaves white.
    EXPECT_EQ(nbtest::PortPixel(port, 3, 4) == 0xFF000000u, c.drawn) << c.id << "/" << c.index;
    // Row 9 is clear in icon 5, so it turns red both when the icon is copied and when the
    // rectangle is erased. It stays white when the list is missing.
    EXPECT_EQ(nbtest::PortPixel(port, 3, 9) == 0xFFFF0000u, c.erased || c.drawn) << c.id << "/" << c.index;
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

TEST_F(CustomControls, AppearanceIconsAreInTheForeColourOrGreyAndLeaveIt) {
  nbtest::AddScratchResource('SICN', 153, SicnBytes(3));
  const Rect r = {0, 0, 16, 16};
  for (bool plain : {true, false}) {
    GrafPtr port = Port(16, 16);
    const RGBColor blue = {0, 0, 0xFFFF};
    RGBForeColor(&blue);
    DrawAppearanceIcon(&r, 2, plain ? kTrue : kFalse);
    // Icon 2 sets row 1: in the foreground colour, or grey when not plain.
    EXPECT_EQ(nbtest::PortPixel(port, 3, 1), plain ? PixelOf(blue) : 0xFF808080u) << plain;
    EXPECT_EQ(nbtest::PortPixel(port, 3, 2), 0xFFFFFFFFu) << plain;
    RGBColor after{};
    // Read back after drawing: the grey used for the non-plain look must not remain as the port's
    // foreground colour.
    GetForeColor(&after);
    EXPECT_EQ(PixelOf(after), PixelOf(blue)) << plain;
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

TEST_F(CustomControls, SmallIconFamilyByScreenDepth) {
  ASSERT_GT(GetColorCount(), 16);  // this screen takes the 8-bit icon
  std::vector<char> ics8(256, 0);  // index 0: white in the system table
  // An 'ics8' has one byte per pixel and 16 bytes per row, so row 7 starts at byte 112.
  for (int h = 0; h < 16; ++h) ics8[size_t(16 * 7 + h)] = char(0xFF);  // row 7: black
  nbtest::AddScratchResource('ics8', 300, ics8);
  nbtest::AddScratchResource('ics#', 300, std::vector<char>(64, char(0xFF)));  // all black if taken
  struct Case {
    SInt16 id;
    // White in row 2 proves that the 8-bit icon was used, since the one-bit family would make it
    // black. ID 301 has no resources, so both rows show the red background.
    uint32_t row7, row2;
  } cases[] = {{300, 0xFF000000u, 0xFFFFFFFFu}, {301, 0xFFFF0000u, 0xFFFF0000u}};
  for (const Case& c : cases) {
    GrafPtr port = Port(20, 20);
    const RGBColor red = {0xFFFF, 0, 0};
    RGBBackColor(&red);  // a missing family erases in the back colour
    const Rect r = {2, 2, 18, 18};
    DrawSmallIcon(c.id, &r);
    EXPECT_EQ(nbtest::PortPixel(port, 5, 2 + 7), c.row7) << c.id;
    EXPECT_EQ(nbtest::PortPixel(port, 5, 2 + 2), c.row2) << c.id;
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

TEST_F(CustomControls, PopUpBoxShowsTheArrowOnlyWhenTheTextLeavesRoom) {
  nbtest::AddScratchResource('SICN', 151, SicnBytes(5));
  struct Case {
    SInt16 width;
    const char* text;
    bool arrow;
  } cases[] = {{120, "ab", true}, {20, "abc", false}};
  for (const Case& c : cases) {
    GrafPtr port = Port(130, 24);
    // The box is 18 pixels high, so the 16-pixel icon cell starts at (2 + 20 - 16) / 2 = 3 and the
    // arrow's set row is row 7 of the port.
    const Rect box = {2, 2, 20, SInt16(2 + c.width)};
    Str255 text;
    nbtest::SetPascal(text, c.text);
    DrawPopUpBox(text, &box);
    bool black = false;
    // Scans the right end of the box but leaves out its last column, so a frame along the edge
    // cannot be mistaken for the arrow.
    for (SInt16 h = SInt16(box.right - 16); h < box.right - 1; ++h) {
      // Icon 5's set row is row 4 of the 16-pixel cell centred vertically.
      if (nbtest::PortPixel(port, h, SInt16((box.top + box.bottom - 16) / 2 + 4)) == 0xFF000000u) black = true;
    }
    EXPECT_EQ(black, c.arrow) << c.width;
    if (c.arrow) {
      // DrawPopUpBox receives a writable string, and the width is measured after the call: in the
      // 120-pixel box the text may take at most 93 pixels.
      EXPECT_LE(StringWidth(text), c.width - 27) << "the caller's text is squeezed";
    }
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

// The menu size is set by hand to 100 by 80, so the expected positions follow from the screen
// bounds alone. A menu that would cross the bottom or right edge is moved back until it just fits;
// one above or left of the screen starts at its corner.
TEST_F(CustomControls, PopUpMenusStayOnTheScreen) {
  MenuHandle menu = NewMenu(300, reinterpret_cast<ConstStr255Param>("\x01m"));
  (**menu).menuWidth = 100;
  (**menu).menuHeight = 80;
  const Rect screen = qd.screenBits.bounds;
  struct Case {
    Point at, expected;
  } cases[] = {
      {{100, 100}, {100, 100}},
      {{SInt16(screen.bottom - 20), SInt16(screen.right - 30)},
       {SInt16(screen.bottom - 80), SInt16(screen.right - 100)}},
      {{SInt16(screen.top - 10), SInt16(screen.left - 5)}, {screen.top, screen.left}},
  };
  for (const Case& c : cases) {
    Point p = PlacePopUpMenu(menu, 1, c.at);
    EXPECT_EQ(p.h, c.expected.h) << c.at.h << "," << c.at.v;
    EXPECT_EQ(p.v, c.expected.v) << c.at.h << "," << c.at.v;
  }
  DisposeMenu(menu);
}

TEST_F(CustomControls, PaletteMenuGridFollowsTheTable) {
  ASSERT_GT(GetColorCount(), 256);  // table 1 serves this screen
  MenuHandle menu = NewMenu(301, reinterpret_cast<ConstStr255Param>("\x01p"));
  struct Case {
    int entries;
    // The sizes are 20 pixels per cell plus 2: 8 * 20 + 2 = 162 and 32 * 20 + 2 = 642 for 256
    // entries, 4 * 20 + 2 = 82 both ways for 16.
    SInt16 width, height;
    SInt16 item, left, top;
  } cases[] = {
      // the point carries the top (300) in h and the left (200) in v
      {256, 162, 642, 9, 200 - 2 * 20, 300 - 2 * 20},  // 8 columns, 32 rows
      {16, 82, 82, 5, 200 - 2 * 20, 300 - 2 * 20},     // 4 columns
      {16, 82, 82, 99, 200 - 20, 300 - 20},            // beyond the table: item 0
  };
  for (const Case& c : cases) {
    // Each case replaces table 1. The old one must leave the resource file before its handle is
    // disposed, or the file would still refer to freed memory and the lookup could find the wrong
    // table.
    Handle old = Get1Resource(kAppColorTableType, 1);
    if (old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    nbtest::AddScratchResource(kAppColorTableType, 1, ColorTableBytes(c.entries));
    Rect r = {0, 0, 0, 0};
    SInt16 item = 0;
    ColorPaletteMenuProc(mSizeMsg, menu, &r, Point{0, 0}, &item);
    EXPECT_EQ((**menu).menuWidth, c.width);
    EXPECT_EQ((**menu).menuHeight, c.height);
    // item is both input and output: the wanted item goes in, and 0 comes back when it lies beyond
    // the table, as 99 does with 16 entries.
    item = c.item;
    ColorPaletteMenuProc(mPopUpMsg, menu, &r, Point{200, 300}, &item);
    EXPECT_EQ(r.left, c.left) << c.entries << "/" << c.item;
    EXPECT_EQ(r.top, c.top) << c.entries << "/" << c.item;
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(item, c.item > c.entries ? 0 : c.item);
  }
  // Choosing: the cell under the point, numbered from 1; outside, 0.
  Rect r = {0, 0, 82, 82};
  GrafPtr port = Port(90, 90);
  SInt16 item = -1;
  ColorPaletteMenuProc(mChooseMsg, menu, &r, Point{30, 50}, &item);
  // The 16-entry table from the last case is still in place, so there are 4 columns. v 30 falls in
  // row 1 and h 50 in column 2, giving item 7. The next point, at v 85, is below the 82-pixel
  // rectangle.
  EXPECT_EQ(item, 1 * 4 + 2 + 1);
  ColorPaletteMenuProc(mChooseMsg, menu, &r, Point{85, 10}, &item);
  EXPECT_EQ(item, 0);
  (void)port;
  DisposeMenu(menu);
}

TEST_F(CustomControls, PenSizeMenuItemsAreEighteenPixelsHigh) {
  MenuHandle menu = NewMenu(302, reinterpret_cast<ConstStr255Param>("\x01w"));
  Rect r = {0, 0, 0, 0};
  SInt16 item = 3;
  PenSizeMenuProc(mPopUpMsg, menu, &r, Point{40, 70}, &item);
  // Five items of 18 pixels make the menu 90 high, and it is 50 wide: the bottom is 70 + 90 = 160
  // and the right is 40 + 50 = 90.
  const Rect placed = {70, 40, 160, 90};  // the point carries the top in h
  EXPECT_TRUE(EqualRect(&r, &placed));
  EXPECT_EQ(item, 0);
  PenSizeMenuProc(mSizeMsg, menu, &r, Point{0, 0}, &item);
  EXPECT_EQ((**menu).menuWidth, 50);
  EXPECT_EQ((**menu).menuHeight, 90);
  GrafPtr port = Port(60, 100);
  Rect menuRect = {0, 0, 90, 50};
  PenSizeMenuProc(mDrawMsg, menu, &menuRect, Point{0, 0}, &item);
  // Item 5 (width 6) is a solid band from 9 - 3 down; item 1 is dashed.
  EXPECT_EQ(nbtest::PortPixel(port, 20, 4 * 18 + 6), 0xFF000000u);
  // Item 5 covers rows 72 to 89 with its middle at 81. The band of 6 starts at 78 and ends with
  // 83, so row 84 must be white again.
  EXPECT_EQ(nbtest::PortPixel(port, 20, 4 * 18 + 11), 0xFF000000u);
  EXPECT_EQ(nbtest::PortPixel(port, 20, 4 * 18 + 12), 0xFFFFFFFFu);
  struct Case {
    // Inside the menu the item is v / 18 + 1: 40 gives 3 and 89 gives 5. v 95 is below the menu
    // and h 60 is right of it, so both give 0.
    SInt16 v, h, expected;
  } cases[] = {{0, 10, 1}, {40, 10, 3}, {89, 49, 5}, {95, 10, 0}, {40, 60, 0}};
  for (const Case& c : cases) {
    PenSizeMenuProc(mChooseMsg, menu, &menuRect, Point{c.v, c.h}, &item);
    EXPECT_EQ(item, c.expected) << c.v << "," << c.h;
  }
  DisposeMenu(menu);
}

TEST_F(CustomControls, ClassicColoursReduceByHalfIntensity) {
  struct Case {
    // Each channel is judged separately, with 0x8000 as the lowest value that counts as on:
    // {0x8000, 0x7FFF, 0x8000} keeps red and blue and becomes magenta. The way back gives full or
    // zero intensity, so the original shade is lost.
    RGBColor in;
    SInt32 classic;
    RGBColor back;
  } cases[] = {
      {{0x8000, 0x7FFF, 0x8000}, magentaColor, {0xFFFF, 0, 0xFFFF}},
      {{0, 0, 0}, blackColor, {0, 0, 0}},
      {{0xFFFF, 0xFFFF, 0xFFFF}, whiteColor, {0xFFFF, 0xFFFF, 0xFFFF}},
      {{0x7FFF, 0x8000, 0x8000}, cyanColor, {0, 0xFFFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassicColorOf(&c.in), c.classic);
    RGBColor back;
    ASSERT_TRUE(RGBOfClassicColor(c.classic, &back));
    EXPECT_TRUE(EqualRGB(&back, &c.back)) << c.classic;
  }
  RGBColor unchanged = {1, 2, 3};
  // A value that is not a classic colour is refused, and the caller's colour keeps its contents.
  EXPECT_FALSE(RGBOfClassicColor(12345, &unchanged));
  EXPECT_EQ(unchanged.red, 1);
}

TEST_F(CustomControls, NearestPaletteIndexNeedsSixteenEntries) {
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF}, nearBlack = {0x0100, 0x0200, 0x0000};
  struct Case {
    // With 16 grays, white matches the last entry, 15, and nearBlack is closer to 0 than to the
    // next step at 0x1111. With 8 entries the answer is 0 although white sits at index 7.
    int entries;
    RGBColor colour;
    SInt16 expected;
  } cases[] = {{16, white, 15}, {16, nearBlack, 0}, {8, white, 0}, {0, white, 0}};
  for (const Case& c : cases) {
    Handle old = Get1Resource(kAppColorTableType, 1);
    if (old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    // With 0 entries nothing is added after the removal above, so this case runs without a table
    // in the scratch file.
    if (c.entries > 0) nbtest::AddScratchResource(kAppColorTableType, 1, ColorTableBytes(c.entries));
    EXPECT_EQ(FindNearestPaletteIndex(&c.colour), c.expected) << c.entries;
  }
  // A table that claims more entries than it holds is read as far as it goes.
  std::vector<char> bytes = ColorTableBytes(16);
  // The header now claims 256 entries while the data holds 16, so a search that relied on ctSize
  // would read past the end of the block.
  reinterpret_cast<ColorTable*>(bytes.data())->ctSize = 255;
  Handle old = Get1Resource(kAppColorTableType, 1);
  if (old != nullptr) {
    RemoveResource(old);
    DisposeHandle(old);
  }
  nbtest::AddScratchResource(kAppColorTableType, 1, bytes);
  EXPECT_EQ(FindNearestPaletteIndex(&white), 15);
  RGBColor entry = {1, 1, 1};
  // Items count from 1 here, so 17 is the first beyond the stored data and leaves the colour as it
  // was, while 16 reads the last entry, white.
  GetPaletteRGB(&entry, 17);
  EXPECT_EQ(entry.red, 1);
  GetPaletteRGB(&entry, 16);
  EXPECT_TRUE(EqualRGB(&entry, &white));
}

TEST_F(CustomControls, PortStateComesBackWhole) {
  GrafPtr port = Port(40, 40);
  const RGBColor red = {0xFFFF, 0, 0}, blue = {0, 0, 0xFFFF};
  RGBForeColor(&red);
  TextFont(3);
  TextSize(10);
  PortState state;
  // Saved once the red, font 3 and size 10 are set; everything changed below must return to these
  // values or to the new port's defaults, such as a pen of 1.
  SavePortState(&state);
  RGBForeColor(&blue);
  TextFont(4);
  TextSize(24);
  PenSize(3, 3);
  // Moves the port's coordinate system, so portRect.left becomes 5 until the restore brings it
  // back to 0.
  SetOrigin(5, 5);
  Rect small = {0, 0, 4, 4};
  ClipRect(&small);
  RestorePortState(&state);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_TRUE(EqualRGB(&fore, &red));
  EXPECT_EQ(port->txFont, 3);
  EXPECT_EQ(port->txSize, 10);
  EXPECT_EQ(port->pnSize.h, 1);
  EXPECT_EQ(port->portRect.left, 0);
  // The saved clip region is cleared from the state by the restore, so a state serves for one
  // restore of the clip.
  EXPECT_EQ(state.clip, nullptr);
  EXPECT_GT((**port->clipRgn).rgnBBox.right, 4);
}

TEST_F(CustomControls, SizeBoxGripOnlyWhenActive) {
  // The port is sized from the scroll bar width, 4 pixels larger each way, which leaves room
  // outside the square at the top left.
  const SInt16 side = GetScrollBarWidth();
  for (bool active : {true, false}) {
    GrafPtr port = Port(SInt16(side + 4), SInt16(side + 4));
    Rect r = port->portRect;
    DrawSizeBox3D(&r, active);
    // (R - 1, B) lies on the d = 1 stroke, (R - 3, B) on the d = 3 one.
    const SInt16 R = SInt16(r.right - 2), B = SInt16(r.bottom - 2);
    // When inactive, both probes show the plain face colour, so the square is still painted but
    // without the grip strokes.
    EXPECT_EQ(nbtest::PortPixel(port, SInt16(R - 1), B), PixelOf(active ? sysShadowRGB : sysFaceRGB));
    EXPECT_EQ(nbtest::PortPixel(port, SInt16(R - 3), B), PixelOf(active ? sysHighlightRGB : sysFaceRGB));
    EXPECT_EQ(nbtest::PortPixel(port, 0, 0), 0xFFFFFFFFu);  // outside the square
    nbtest::DisposeTestPort(port);
    port_ = nullptr;
  }
}

}  // namespace
