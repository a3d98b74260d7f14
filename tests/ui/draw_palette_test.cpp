/*
** The drawing palette over a real view window on the headless screen: its
** layout, the rows the current tool enables, the inactive look and the
** showing rules with no view in front, cell tracking, the palette menu
** (size, choice, tear-off), part names, a style pop-up applied in one
** undoable transaction, the style menus drawn and chosen by the view's
** menu definitions, and the screen through SDL on Xvfb.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app_shell.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "view_set.h"
#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/events/events.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/pascal_text.h"
#include "support/xvfb_server.h"
#include "tests/objects/streams_fixture.h"
#include "view_shapes.h"
#include "window_class.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace {

// These are both the headless screen's size and the row length of the vectors that Shown returns,
// so the pixel at x, y is entry y * kWidth + x.
constexpr SInt16 kWidth = 800, kHeight = 600;
constexpr int kPaletteWaitMs = 10000;

bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class DrawPaletteTest : public omtest::StreamsTest {
 protected:
  // The byte order converter goes in before GetMenu reads any resource, and the display, windows
  // and menus are set up before the palette object is made. A failed assertion here skips the test
  // body but not TearDown.
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
    InitWindows();
    InitMenus();
    // hierMenu puts a menu in the part of the menu list kept for submenus and pop-ups, so it can
    // be tracked without a title in the menu bar. A menu that cannot be loaded is passed over here
    // without failing the test.
    for (SInt16 id : {13, 18}) {
      if (MenuHandle m = GetMenu(id)) InsertMenu(m, hierMenu);
    }
    document_ = OMNewObject(kTDocumentClass, 0);
    palette_ = OMNewObject(kTDrawPaletteClass, 0);
    ASSERT_NE(palette_, 0u);
    record_ = GetDrawPaletteWindow();
    ASSERT_NE(record_, nullptr);
  }
  // Takes things down in roughly the reverse of SetUp, with the transactions first. Each object is
  // checked before it is disposed of, because a test may have removed it already or SetUp may have
  // stopped early.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    CloseViews();
    if (OMValidObjectID(palette_)) OMDisposeObject(&palette_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  // The port is released before the object is disposed of, since the record that leads to the port
  // is found through the object's id. TearDown also calls this when no view was opened, so an id
  // of 0 has to be tolerated.
  void CloseViews() {
    if (ViewRecord* v = GetViewPtrFromId(viewObject_); v != nullptr && v->port != nullptr)
      win32::GdiReleasePort(v->port);
    if (OMValidObjectID(viewObject_)) OMDisposeObject(&viewObject_);
    viewObject_ = 0;
  }
  /* A view window in front, and the palette shown for it. */
  ViewRecord* ViewInFront() {
    ResetViewStagger();
    viewObject_ = OMNewObject(kTViewSetClass, document_);
    ViewRecord* view = GetViewPtrFromId(viewObject_);
    if (view == nullptr || view->port == nullptr) return nullptr;
    // A fixed place, so that the headless and SDL runs put the view at the same pixels. The false
    // leaves the window order alone; selecting the window below brings it to the front.
    MoveWindow(view->port, 20, 60, false);
    SetWTitle(view->port, nbtest::PStr("View").bytes);   // the same in both renderings of the screen test
    WLShowWindow(view->port);
    WLSelectWindow(view->port);
    ShowPalette();
    return view;
  }
  // The follow message comes after the show request because it tells the palette which view it
  // serves. The redraw is last, so it paints the rows for that view.
  void ShowPalette() {
    OMSendSimpleMsg(palette_, kWinShow);
    Follow(viewObject_);
    Redraw();
  }
  // Tells the palette which object is in front; 0 means there is none. The assertion leaves only
  // this helper when it fails, and the calling test carries on.
  void Follow(ObjectID object) {
    ItemIdsMessage m{};
    m.header.target = palette_;
    m.header.code = kPaletteFollowFront;
    m.first = object;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  // Invalidates the whole content and sends the update message straight away, instead of waiting
  // for an update event, so a test can read the pixels as soon as this returns.
  void Redraw() {
    InvalRectIn(Window(), Window()->portRect);
    OMSendSimpleMsg(palette_, kWinUpdate);
  }
  // InvalRect acts on the current port and takes that port's local coordinates, hence the switch
  // to the window and back. Leaving out the restore would change the port for whatever draws next.
  static void InvalRectIn(WindowPtr w, Rect r) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    InvalRect(&r);
    SetPort(saved);
  }
  WindowPtr Window() const { return reinterpret_cast<WindowPtr>(&record_->window); }
  // LocalToGlobal converts by the current port's origin, so the palette's port is made current
  // just for the call.
  Point Global(Point local) const {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(Window());
    LocalToGlobal(&local);
    SetPort(saved);
    return local;
  }
  // Point holds v before h. The rectangle {27, 52, 51, 76} gives v = (27 + 51) / 2 = 39 and h =
  // (52 + 76) / 2 = 64.
  static Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
  /* A click that presses at `from` and releases at `to` (local points). */
  void ClickPalette(Point from, Point to) {
    // Press and release are both supplied before the palette sees the click, because it follows
    // the mouse inside the message sent below and nothing could supply the release by then. Only
    // the press is fetched here.
    display_->Drag(Global(from), Global(to));
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    EventContext context{};
    context.event = e;
    context.window = Window();
    context.object = palette_;
    // The palette is handed the press in local coordinates, while the display was given both
    // points in global ones.
    context.local = from;
    WinEventMessage m{};
    m.header.target = palette_;
    m.header.code = kWinClick;
    m.context = &context;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  /* Pixels of a local rect of the palette that are mid-grey (disabled);
     the screen is composed once. */
  int GreyPixels(const Rect& local) {
    const std::vector<uint32_t> screen = Shown(display_->ComposedScreen());
    // One converted corner serves the whole rectangle, as local and global coordinates differ only
    // by an offset.
    const Point corner = Global(Point{0, 0});
    int n = 0;
    for (SInt16 v = local.top; v < local.bottom; ++v)
      for (SInt16 h = local.left; h < local.right; ++h) {
        const int x = corner.h + h, y = corner.v + v;
        // Points off the screen are skipped, so a palette that is partly outside cannot index
        // beyond the vector. The mask removes the alpha byte that Shown sets.
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && (screen[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) == 0x808080) ++n;
      }
    return n;
  }
  static std::vector<uint32_t> Shown(GrafPtr screen) {
    std::vector<uint32_t> out;
    // rowBytes carries flag bits besides the length, so it is masked, then divided by 4 to count
    // 32-bit pixels. A row in memory may be longer than kWidth; the copy below is packed, with
    // alpha forced to opaque so that it plays no part in comparisons.
    const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
    const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
    for (int v = 0; v < kHeight; ++v)
      for (int h = 0; h < kWidth; ++h) out.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)] | 0xFF000000u);
    return out;
  }

  // Has to be set again after another display has been installed, as the SDL test does at its end.
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  ObjectID palette_ = 0;
  ObjectID viewObject_ = 0;
  DrawPaletteRecord* record_ = nullptr;
};

TEST_F(DrawPaletteTest, TheLayoutGivesA78By288PaletteWithItsCellsAndAreas) {
  const DrawPaletteLayout& l = record_->layout;
  EXPECT_TRUE(Same(l.content, Rect{0, 0, 288, 78}));
  struct Case {
    SInt16 part;
    Rect rect;
  } cases[] = {
      {0, {2, 2, 26, 26}},        {5, {27, 52, 51, 76}},          {8, {52, 52, 76, 76}},
      {9, {79, 2, 103, 26}},      {11, {79, 52, 103, 76}},        {kPaletteArrange, {105, 2, 124, 77}},
      {kPaletteFillPattern, {123, 40, 142, 77}},                  {kPaletteSymbolSize, {213, 40, 232, 77}},
      {kPalettePenColour, {242, 9, 266, 53}},                     {kPaletteFillColour, {254, 25, 278, 69}},
      {kPaletteColourFrame, {234, 1, 286, 77}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(l.parts[c.part], c.rect)) << "part " << c.part;
    // The frame's own centre, 260 down and 39 across, lies within both colour swatches, so the
    // frame is probed near its top-right corner at 237, 74, which is outside them.
    const Point inside = c.part == kPaletteColourFrame ? Point{SInt16(c.rect.top + 3), SInt16(c.rect.right - 3)}
                                                       : Centre(c.rect);
    // The order of the hit test matters where parts overlap. The pen swatch's centre, 254 down and
    // 31 across, is also inside the fill swatch and the frame, yet the pen swatch must win.
    EXPECT_EQ(DrawPalettePartAt(&l, inside), c.part) << "part " << c.part;
  }
  // The right edge is exclusive: cell 0 ends before 26, so a point at exactly 26 misses it.
  EXPECT_EQ(DrawPalettePartAt(&l, Point{14, 26}), kPaletteNoPart);    // between cells 0 and 1
  EXPECT_EQ(DrawPalettePartAt(&l, Point{130, 20}), kPaletteNoPart);   // on a row's label
}

TEST_F(DrawPaletteTest, TheLineToolEnablesThePenRowsAndNotTheFillRows) {
  ViewRecord* view = ViewInFront();
  ASSERT_NE(view, nullptr);
  DrawPaletteSelectTool(view, kToolLine);
  EXPECT_EQ(ViewToolsOf(view)->tool, kToolLine);
  ItemStyleAttributes style{};
  // Fills the mask from the view as it stands with the line tool chosen; nothing has been drawn or
  // selected in this test.
  ViewStyleFieldMask(view, &style);
  for (UInt16 bit : {kStylePenColor, kStylePenPattern, kStylePenWidth, kStyleArrowheads})
    EXPECT_NE(style.someHave & bit, 0) << std::hex << bit;
  for (UInt16 bit : {kStyleFillPattern, kStyleFillColor}) EXPECT_EQ(style.someHave & bit, 0) << std::hex << bit;
  Redraw();
  // A label fills the space left of its row's control. The fill pattern control spans 123 to 142
  // from column 40, which gives a label area of 125 to 140 down and 2 to 38 across.
  const Rect* p = record_->layout.parts;
  /* The labels without the sunken lines around the rows. */
  const Rect fillLabel{SInt16(p[kPaletteFillPattern].top + 2), 2, SInt16(p[kPaletteFillPattern].bottom - 2),
                       SInt16(p[kPaletteFillPattern].left - 2)};
  const Rect penLabel{SInt16(p[kPalettePenPattern].top + 2), 2, SInt16(p[kPalettePenPattern].bottom - 2),
                      SInt16(p[kPalettePenPattern].left - 2)};
  // Text covers only part of its area, so one grey pixel is enough to show dimming, whereas the
  // enabled label must have none at all.
  EXPECT_GT(GreyPixels(fillLabel), 0) << "the fill row's label is dimmed";
  EXPECT_EQ(GreyPixels(penLabel), 0) << "the pen row's label is enabled";
}

TEST_F(DrawPaletteTest, WithNoViewInFrontThePaletteIsHiddenDrawsInactiveAndIgnoresClicks) {
  OMSendSimpleMsg(palette_, kWinShow);
  Follow(0);
  EXPECT_FALSE(record_->window.visible);
  // Shows the window through the Window Manager, going round the palette's own rule that keeps it
  // hidden, so that its inactive drawing can be examined.
  ShowWindow(Window());
  Redraw();
  const Rect* p = record_->layout.parts;
  EXPECT_GT(GreyPixels(Rect{p[kPalettePenPattern].top, 0, p[kPalettePenPattern].bottom, 40}), 0);
  ClickPalette(Centre(p[kToolOval]), Centre(p[kToolOval]));   // nothing happens, nothing breaks

  ViewRecord* view = ViewInFront();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(record_->window.visible);
  WinCloseMessage close{};   // the close box: hidden until shown on request
  close.header.target = palette_;
  close.header.code = kWinClose;
  ASSERT_EQ(OMSendMessage(&close.header), kOMDone);
  // Being hidden for want of a view and being closed are different states. The first ended above
  // as soon as a view came to the front; after a close, following the same view must not bring the
  // palette back.
  Follow(viewObject_);
  EXPECT_FALSE(record_->window.visible);
}

TEST_F(DrawPaletteTest, ACellIsChosenOnlyWhenTheButtonIsReleasedOverIt) {
  ViewRecord* view = ViewInFront();
  ASSERT_NE(view, nullptr);
  const Rect* p = record_->layout.parts;
  // Pressed on the oval and released on the rectangle, so neither is chosen and the tool is still
  // the arrow.
  ClickPalette(Centre(p[kToolOval]), Centre(p[kToolRectangle]));
  EXPECT_EQ(ViewToolsOf(view)->tool, kToolArrow);
  ClickPalette(Centre(p[kToolRectangle]), Centre(p[kToolRectangle]));
  EXPECT_EQ(ViewToolsOf(view)->tool, kToolRectangle);
  EXPECT_EQ(ViewToolsOf(view)->previousTool, kToolArrow);
  // Cell 11 is not checked as a tool: what it must change is a setting kept beside the tool in the
  // view's record.
  ClickPalette(Centre(p[11]), Centre(p[11]));
  EXPECT_EQ(ViewToolsOf(view)->resizeFromCentre, 1);
}

TEST_F(DrawPaletteTest, ThePaletteMenuSizesChoosesAndTearsOff) {
  ASSERT_NE(ViewInFront(), nullptr);
  MenuHandle menu = GetMenuHandle(kPaletteMenuID);
  ASSERT_NE(menu, nullptr);
  // Sizing needs neither a rectangle nor an item, so both are null; the result is left in the
  // menu's own width and height fields.
  DrawPaletteMenuProc(mSizeMsg, menu, nullptr, Point{0, 0}, nullptr);
  EXPECT_EQ((**menu).menuWidth, 78);
  EXPECT_EQ((**menu).menuHeight, 288);
  // The menu's 288 by 78 size placed at 100 down and 300 across. Hits are global, so {110, 310} is
  // the local point 10, 10 in cell 0, and a cell's item number is its part number plus one.
  Rect menuRect{100, 300, 388, 378};
  struct Case {
    Point hit;
    SInt16 item;
  } cases[] = {
      {{110, 310}, 1},                    // the arrow tool's cell
      {{100 + 114, 300 + 30}, 13},        // the arrange button
      {{100 + 50, 300 + 1}, 0},           // between cells
      {{300, 600}, kPaletteTornOff},      // outside the menu, inside the client area
  };
  for (const Case& c : cases) {
    // Starts at -1, which no case expects, so an item the procedure failed to write would show up.
    SInt16 item = -1;
    DrawPaletteMenuProc(mChooseMsg, menu, &menuRect, c.hit, &item);
    EXPECT_EQ(item, c.item) << c.hit.h << "," << c.hit.v;
    EXPECT_EQ(DrawPaletteLastMenuItem(), c.item);
  }
  // The last case in the table was the one outside the menu, and its point is kept as the place
  // for the torn-off palette.
  EXPECT_EQ(record_->tearOffPoint.h, 600);
  EXPECT_EQ(record_->tearOffPoint.v, 300);
  // Item 0 stands for the whole menu. The same point chose item 1 while the menu was enabled.
  DisableItem(menu, 0);
  SInt16 item = -1;
  DrawPaletteMenuProc(mChooseMsg, menu, &menuRect, Point{110, 310}, &item);
  EXPECT_EQ(item, 0) << "a disabled palette menu chooses nothing";
  EnableItem(menu, 0);
}

TEST_F(DrawPaletteTest, PartNamesFindTheirRectangles) {
  ASSERT_NE(ViewInFront(), nullptr);
  struct Case {
    const char* name;
    SInt16 part;
  } cases[] = {{"arrow", 0}, {"ARRANGE", kPaletteArrange}, {"Second Colour", kPaletteColourFrame}, {"nothing", -1}};
  for (const Case& c : cases) {
    Rect found{};
    OMObjectPathMessage m{};
    m.header.target = palette_;
    m.header.code = kOMResolvePath;
    // The name is passed as plain characters with a separate length, not as a Pascal string with a
    // leading length byte.
    m.remaining = SInt16(std::strlen(c.name));
    m.path = reinterpret_cast<const unsigned char*>(c.name);
    m.frame = &found;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    if (c.part < 0) {
      EXPECT_EQ(m.referenceKind, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(m.referenceKind, 2u) << c.name;
    const Rect r = record_->layout.parts[c.part];
    // The layout is in local coordinates but the answer comes back in global ones, so the expected
    // corner is converted before comparing.
    const Point topLeft = Global(Point{r.top, r.left});
    EXPECT_EQ(found.top, topLeft.v) << c.name;
    EXPECT_EQ(found.left, topLeft.h) << c.name;
  }
}

TEST_F(DrawPaletteTest, AColourChosenFromItsPopUpIsOneUndoableTransaction) {
  ViewRecord* view = ViewInFront();
  ASSERT_NE(view, nullptr);
  ObjectID shape = OMNewObject(kTRectangleClass, document_);
  ItemIdsMessage attach{};
  attach.header.target = shape;
  attach.header.code = kItemAttach;
  // The new shape is told its view and its composite, then the composite is told to add it, and
  // only then is it selected. The selection is what the palette's colour choice will act on.
  attach.first = viewObject_;
  attach.second = view->pageComposite;
  ASSERT_EQ(OMSendMessage(&attach.header), kOMDone);
  ComPartMessage add{};
  add.header.target = view->pageComposite;
  add.header.code = kComAddItem;
  add.part = shape;
  ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(shape, kItemSelect), kOMDone);
  // Asks the shape itself each time, so the three readings reflect its stored style and not what
  // the palette displays.
  auto penColour = [&] {
    ItemStyleAttributes s{};
    ItemStyleMessage m{};
    m.header.target = shape;
    m.header.code = kItemGetStyle;
    m.style = &s;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return s.color;
  };
  const RGBColor before = penColour();
  const Rect swatch = record_->layout.parts[kPalettePenColour];
  // The release is worked out from here: 2 * 16 + 6 = 38 pixels down is inside the third item,
  // which covers 32 to 47 when items are 16 high.
  const Point menuTopLeft = Global(Point{swatch.top, record_->layout.content.right});
  // Released on the third item of the colour menu that pops up at the palette's right edge.
  const Point release{SInt16(menuTopLeft.v + 2 * 16 + 6), SInt16(menuTopLeft.h + 20)};
  // The whole gesture is given in advance, because the pop-up tracks the mouse while the click
  // message is still being handled. The press is fetched before the move and release are added.
  display_->MouseDown(Global(Centre(swatch)));
  EventRecord e{};
  ASSERT_TRUE(GetNextEvent(mDownMask, &e));
  display_->MouseMove(release);
  display_->MouseUp(release);
  EventContext context{};
  context.event = e;
  context.local = Centre(swatch);
  WinEventMessage m{};
  m.header.target = palette_;
  m.header.code = kWinClick;
  m.context = &context;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(DrawPaletteLastMenuItem(), kPalettePenColour + 1);
  const RGBColor after = penColour();
  // Any one differing component will do; the test does not fix which colour the third item holds.
  EXPECT_FALSE(after.red == before.red && after.green == before.green && after.blue == before.blue);
  // A single undo has to restore all three components, which shows the choice was recorded as one
  // step.
  UndoWindowTransaction(viewObject_);
  const RGBColor undone = penColour();
  EXPECT_TRUE(undone.red == before.red && undone.green == before.green && undone.blue == before.blue);
}

TEST_F(DrawPaletteTest, TheStylePopUpsAreDrawnAndChosenByTheViewsDefinitions) {
  // The program's menus name the definitions the palette's class registered.
  const struct {
    SInt16 menu;
    MenuDefProcPtr definition;
    Point release; /* from the menu's top-left, item 1 there */
    // The grids have four columns. A pattern release at 24 down, 43 across with 19-pixel cells is
    // row 1, column 2, so 1 * 4 + 2 + 1 = 7. The text grid's 29, 113 with cells 24 high and 36
    // wide is row 1, column 3, which gives 8.
    SInt16 item;
  } cases[] = {
      {14, PatternPopupMenuProc, {19 + 5, 2 * 19 + 5}, 7},
      {15, LineWidthPopupMenuProc, {2 * 17 + 3, 10}, 3},
      {19, TextPopupMenuProc, {24 + 5, 3 * 36 + 5}, 8},
      {16, PenSizeMenuProc, {2 * 18 + 5, 10}, 3},
  };
  for (const auto& c : cases) {
    MenuHandle m = GetMenu(c.menu);
    ASSERT_NE(m, nullptr) << c.menu;
    // The menu resource names its definition by number, and the lookup returns the procedure
    // registered under it. Comparing addresses proves that the menu will be drawn by the expected
    // one.
    const ProcPtr registered = ASI_CodeResource(kCodeResourceLookup, 'MDEF', GetMenuDefinition(m), nullptr);
    EXPECT_EQ(registered, reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(c.definition))) << c.menu;
    // PopUpMenuSelect requires the menu to be in the menu list; it is taken out again at the end
    // of each round.
    InsertMenu(m, hierMenu);
    CalcMenuSize(m);
    const Point release{SInt16(200 + c.release.v), SInt16(100 + c.release.h)};
    display_->Drag(Point{200, 100}, release);
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    // The menu number is in the high word and the item in the low one: menu 14 with item 7 is 14 *
    // 65536 + 7 = 917511.
    EXPECT_EQ(PopUpMenuSelect(m, 200, 100, 0), SInt32(c.menu) << 16 | c.item) << c.menu;
    DeleteMenu(c.menu);
  }
  // The colour grid draws the colour menu's swatches.
  MenuHandle colours = GetMenu(13);
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(ASI_CodeResource(kCodeResourceLookup, 'MDEF', GetMenuDefinition(colours), nullptr),
            reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(ColorPaletteMenuProc)));
}

TEST_F(DrawPaletteTest, ThePaletteShowsThroughSdlAsOnTheHeadlessScreen) {
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ViewRecord* view = ViewInFront();
  ASSERT_NE(view, nullptr);
  DrawPaletteSelectTool(view, kToolLine);
  ViewUpdate(view);
  Redraw();
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = Shown(screen);
  // The palette's place on the screen is noted while its window still exists, since it is needed
  // after the window has gone.
  const Point corner = Global(Point{0, 0});
  Rect palette = record_->layout.content;
  OffsetRect(&palette, corner.h, corner.v);
  // The view and palette are removed while the headless display is still installed, then made
  // afresh under SDL.
  CloseViews();
  OMDisposeObject(&palette_);

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  // Ownership moves to the display layer, and the returned pointer is borrowed, cast back to the
  // type the pixel comparison takes.
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  InitWindows();
  palette_ = OMNewObject(kTDrawPaletteClass, 0);
  ASSERT_NE(palette_, 0u);
  view = ViewInFront();
  ASSERT_NE(view, nullptr);
  DrawPaletteSelectTool(view, kToolLine);
  ViewUpdate(view);
  Redraw();
  /* The palette must look as it did headless; the view beside it only as
     this run composed it (its status strip follows the run's own state). */
  std::vector<uint32_t> wanted = Shown(sdl->ComposedScreen());
  for (SInt16 v = palette.top; v < palette.bottom; ++v)
    for (SInt16 h = palette.left; h < palette.right; ++h) {
      // A palette reaching past the screen edge is clipped here, because both vectors hold only
      // the screen's own pixels.
      if (v < 0 || h < 0 || v >= kHeight || h >= kWidth) continue;
      wanted[size_t(v) * kWidth + size_t(h)] = expected[size_t(v) * kWidth + size_t(h)];
    }
  EXPECT_EQ(nbtest::PixelsDifferingFromShown(sdl, wanted, kPaletteWaitMs), 0u)
      << "pixels of the palette that differ from the headless screen";
  // The headless pixels were laid over the same screen position, so the comparison means something
  // only if the new palette opened exactly there.
  const Point again = Global(Point{0, 0});
  EXPECT_EQ(again.h, corner.h);
  EXPECT_EQ(again.v, corner.v);
  CloseViews();
  OMDisposeObject(&palette_);
  display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
  InitWindows();
}

}  // namespace
