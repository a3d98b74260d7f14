/*
** The browser tile driven by scripted clicks: selecting and dragging over
** lines, presses a controller takes for a drag, disclosure triangles,
** double clicks pressing the button of their modifier code, a button
** pressed with nothing selected; and the tile's stored form read back,
** with damaged blocks refused.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_shell.h"
#include "browsers.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "tests/ui/browser_fixture.h"

namespace {

using browsertest::LifecycleAnswer;
using browsertest::Patched;
using browsertest::StoredForms;
using nbtest::PStr;

/* What the tile told its controller. */
struct Heard {
  // Codes of all messages except the lifecycle ones, in order of arrival.
  std::vector<SInt32> codes;
  // Filled together with modifiers, so the same index in both belongs to one button press.
  std::vector<SInt16> buttons;
  std::vector<UInt8> modifiers;
  // Copied into the answer to each line press: 1 lets the tile go on to select, 0 claims the press
  // as the controller's drag.
  UInt8 pressAnswer = 1;
};
Heard& Log() {
  static Heard h;
  return h;
}

// Stands in for the tile's controller: it logs each notice, supplies line texts and press answers,
// and reports every message as done.
OMStatus Recorder(OMMessage* m) {
  if (LifecycleAnswer(m)) return kOMDone;
  switch (m->code) {
    case kTileButtonNotice:
      Log().buttons.push_back(OMArgs<TileButtonNotice>(m).index);
      Log().modifiers.push_back(OMArgs<TileButtonNotice>(m).modifiers);
      break;
    case kTileLinePressNotice: OMArgs<TileLinePressNotice>(m).answer = Log().pressAnswer; break;
    case kTileLineTextNotice: {
      auto& n = OMArgs<TileLineTextNotice>(m);
      n.text[0] = 1;
      // A one-letter Pascal string from the line's reference: 1 gives "A", 5 gives "E".
      n.text[1] = UInt8('A' + n.reference - 1);
      break;
    }
    default: break;
  }
  Log().codes.push_back(m->code);
  return kOMDone;
}

class Tile : public nbtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Log() = Heard{};
    nbtest::SetIndString(5301, 1, "Select a line first.");
    recorderClass_ = OMAddClass(registry_, Recorder, 0, 'TRec', PStr("Recorder").bytes);
    ASSERT_EQ(OMInitializeClass(recorderClass_), kOMDone);
    controller_ = OMNewObject(recorderClass_, 0);
    // 300 by 300 pixels, the same size as the tile's final rectangle, so the tile fills the
    // window.
    window_ = MakeWindow({60, 20, 360, 320});
    tile_ = OMNewObject(kTBrowserTileClass, 0);
    ASSERT_NE(tile_, 0u);
    const Rect none = {0, 0, 200, 200};
    // Without a window the call succeeds but has no effect, which is why the rectangle is set
    // again after the window is assigned.
    ASSERT_EQ(BrowserTileSetRect(tile_, &none), kOMDone) << "ignored without a window";
    ASSERT_EQ(BrowserTileAssignWindow(tile_, window_), kOMDone);
    ASSERT_EQ(BrowserTileAssignController(tile_, controller_, 0), kOMDone);
    ASSERT_EQ(ConfigureBrowserTileList(tile_, false, true, true), kOMDone);
    const Rect r = {0, 0, 300, 300};
    ASSERT_EQ(BrowserTileSetRect(tile_, &r), kOMDone);
    // The cleared block leaves the first button's doubleClickCode at 0, so a double click without
    // modifiers presses that one.
    Handle buttons = NewHandleClear(2 * sizeof(BrowserTileButton));
    auto* b = reinterpret_cast<BrowserTileButton*>(*buttons);
    b[0].title[0] = 3;
    std::memcpy(b[0].title + 1, "Use", 3);
    b[0].command = 7;
    b[1].title[0] = 3;
    std::memcpy(b[1].title + 1, "Alt", 3);
    b[1].command = 9;
    b[1].doubleClickCode = kTileOptionCode;
    // The last argument is the button style, which the stored-form test later reads back as 5.
    ASSERT_EQ(BrowserTileConfigureButtons(tile_, 2, buttons, 0, 5), kOMDone);
    /* A (B, C) closed, D, E: three lines. */
    HierarchicalList h = NewHierarchicalList();
    // Entries added with this heading as parent lie below it; parent 0 means the top level. The
    // last arguments are the references that Recorder turns into letters.
    const SInt16 a = NewHierarchicalHeading(h, 0, 1);
    NewHierarchicalEntry(h, a, 2);
    NewHierarchicalEntry(h, a, 3);
    NewHierarchicalEntry(h, 0, 4);
    NewHierarchicalEntry(h, 0, 5);
    ASSERT_EQ(SetCurrentHierarchy(tile_, h), kOMDone);
    DrawBrowserTile(tile_);
    Drain();
  }
  void TearDown() override {
    // The tile goes before its controller and its window, since it refers to both.
    if (OMValidObjectID(tile_)) OMDisposeObject(&tile_);
    OMDisposeObject(&controller_);
    DisposeWindow(window_);
    DialogTest::TearDown();
  }

  /* Line n's rectangle, local. */
  Rect LineRect(SInt16 n) {
    // The region call takes a list of line numbers, here a handle holding just one. If no region
    // comes back, the result is an empty rectangle.
    Handle lines = NewHandle(sizeof(UInt32));
    *reinterpret_cast<UInt32*>(*lines) = UInt32(n);
    RgnHandle r = GetBrowserTileLinesRgn(tile_, 1, lines);
    DisposeHandle(lines);
    // The box is copied out before the region that holds it is disposed of.
    Rect box = r == nullptr ? Rect{0, 0, 0, 0} : (*r)->rgnBBox;
    if (r != nullptr) DisposeRgn(r);
    return box;
  }
  // The default of 60 pixels from the line's left edge lands on its text, well clear of the
  // disclosure triangle near 5.
  Point Mid(SInt16 n, SInt16 h = 60) {
    const Rect r = LineRect(n);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + h)};
  }
  Point ToGlobal(Point p) {
    // LocalToGlobal converts from the current port, so the tile's window has to be made current
    // first.
    SetPort(window_);
    LocalToGlobal(&p);
    return p;
  }

  /* A press the display scripts, handed to the tile as the event loop
     would; `then` moves the mouse before it comes up. */
  template <typename Then>
  void Press(Point local, UInt16 mods, Then then) {
    display_->MouseDown(ToGlobal(local), mods);
    EventRecord e = Next(mDownMask);
    // Runs before the tile sees the press: the tile tracks the mouse inside MouseOnBrowserTile, so
    // the moves and the release must already be waiting.
    then();
    EventContext c{};
    c.event = e;
    c.window = window_;
    SetPort(window_);
    c.local = e.where;
    GlobalToLocal(&c.local);
    // The modifier flags are taken from the event itself, so they show what the display made of
    // the host's keys.
    c.shift = (e.modifiers & shiftKey) != 0;
    c.option = (e.modifiers & optionKey) != 0;
    c.command = (e.modifiers & cmdKey) != 0;
    ASSERT_EQ(MouseOnBrowserTile(tile_, &c), kOMDone);
    /* The release a short press leaves queued would end the next press's
       tracking at once. */
    FlushEvents(mUpMask, 0);
  }
  // Presses and releases at one point with the same modifiers; two calls in a row on a line make a
  // double click.
  void Click(Point local, UInt16 mods = 0) {
    Press(local, mods, [&] { display_->MouseUp(ToGlobal(local), mods); });
  }

  // Selected line numbers, counted from 1. A failed call also gives an empty list, so an empty
  // result alone does not prove that the tile answered.
  std::vector<UInt32> Selected() {
    UInt16 n = 0;
    Handle lines = nullptr;
    std::vector<UInt32> out;
    if (ReturnCurrentListSelection(tile_, &n, &lines) != kOMDone) return out;
    for (UInt16 i = 0; i < n; ++i) out.push_back(reinterpret_cast<UInt32*>(*lines)[i]);
    if (lines != nullptr) DisposeHandle(lines);
    return out;
  }
  SInt16 LineCount() {
    HierarchicalList h = nullptr;
    ReturnCurrentHierarchy(tile_, &h);
    // The index is rebuilt before reading, as opening or closing a heading may have made the count
    // stale. Entries under a closed heading do not count.
    BuildHierarchicalLineIndex(h);
    return (*h)->lineCountVisible;
  }

  ClassID recorderClass_ = 0;
  ObjectID controller_ = 0;
  ObjectID tile_ = 0;
  WindowPtr window_ = nullptr;
};

TEST_F(Tile, ClicksSelectAndADragExtendsOverTheLinesCrossed) {
  Click(Mid(2));
  EXPECT_EQ(Selected(), (std::vector<UInt32>{2}));
  Press(Mid(1), 0, [&] {
    for (int i = 0; i < 3; ++i) display_->MouseMove(ToGlobal(Mid(3)));
    display_->MouseUp(ToGlobal(Mid(3)));
  });
  EXPECT_EQ(Selected(), (std::vector<UInt32>{1, 2, 3}));
  Click(Mid(3), nbdisplay::kHostCtrl);
  EXPECT_EQ(Selected(), (std::vector<UInt32>{1, 2})) << "Command toggles";
}

TEST_F(Tile, APressTheControllerTakesForADragSelectsNothing) {
  // Has the tile ask its controller about a line press before selecting; the answer 0 then leaves
  // the selection empty.
  TurnBrowserTileLineTrackingOn(tile_);
  Log().pressAnswer = 0;
  Click(Mid(2));
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(std::count(Log().codes.begin(), Log().codes.end(), kTileLinePressNotice), 1);
  Log().pressAnswer = 1;
  Click(Mid(3));
  EXPECT_EQ(Selected(), (std::vector<UInt32>{3}));
}

TEST_F(Tile, TheTriangleOpensAndClosesHeadingsAndAReleaseOffItChangesNothing) {
  const SInt16 triangle = SInt16(LineRect(1).left + 5);
  ASSERT_EQ(LineCount(), 3);
  // Opening A brings B and C into view, so 3 lines become 5.
  Click(Point{Mid(1).v, triangle});
  EXPECT_EQ(LineCount(), 5);
  EXPECT_TRUE(Selected().empty()) << "a triangle press does not select";
  Click(Point{Mid(1).v, triangle});
  EXPECT_EQ(LineCount(), 3);
  // The release is on the same line but 120 pixels in, so leaving the triangle sideways is enough
  // to cancel the press.
  Press(Point{Mid(1).v, triangle}, 0, [&] {
    display_->MouseMove(ToGlobal(Mid(1, 120)));
    display_->MouseUp(ToGlobal(Mid(1, 120)));
  });
  EXPECT_EQ(LineCount(), 3) << "released off the triangle";
  Click(Point{Mid(1).v, triangle}, nbdisplay::kHostCtrl);
  EXPECT_EQ(LineCount(), 5) << "Command opens every heading";
}

TEST_F(Tile, ADoubleClickPressesTheButtonOfItsModifierCode) {
  struct Case {
    UInt16 mods;
    SInt16 line;
    SInt16 button;
  } cases[] = {{0, 2, 1}, {nbdisplay::kHostAlt, 3, 2}};
  for (const Case& c : cases) {
    // Each case starts with an empty log, as the check below expects exactly one button press.
    Log() = Heard{};
    Click(Mid(c.line), c.mods);
    Click(Mid(c.line), c.mods);
    ASSERT_EQ(Log().buttons.size(), 1u) << c.mods;
    EXPECT_EQ(Log().buttons[0], c.button) << c.mods;
    UnselectAllBrowserTileLines(tile_);
    Pump();
  }
}

TEST_F(Tile, AButtonWithNothingSelectedShowsAHintAndSendsNothing) {
  // A Point is written vertical first: 8 down and 60 across, on the first button.
  const Point button = {8, 60};
  Press(button, 0, [&] {
    display_->MouseUp(ToGlobal(button));
    // Return is queued in advance to dismiss the hint, which appears while the press is still
    // being handled, when the test can no longer type.
    display_->Type(0, '\r');
  });
  EXPECT_EQ(ShownHint(), "Select a line first.");
  EXPECT_TRUE(Log().buttons.empty());
  Click(Mid(3));
  Press(button, 0, [&] { display_->MouseUp(ToGlobal(button)); });
  EXPECT_EQ(Log().buttons, (std::vector<SInt16>{1}));
}

TEST_F(Tile, PopUpItemsChangeOnlyWithinTheirMenu) {
  MenuHandle menu = NewMenu(300, PStr("Order").bytes);
  for (const char* item : {"One", "Two"}) AppendMenu(menu, PStr(item).bytes);
  Handle table = NewHandleClear(sizeof(BrowserTilePopUp));
  reinterpret_cast<BrowserTilePopUp*>(*table)->menu = menu;
  reinterpret_cast<BrowserTilePopUp*>(*table)->current = 1;
  ASSERT_EQ(BrowserTileConfigurePopUps(tile_, 1, table), kOMDone);
  struct Case {
    SInt16 index, item, expected;
  } cases[] = {{1, 2, 2}, {1, 3, 2}, {0, 1, 2}, {2, 1, 2}, {1, 1, 1}};
  for (const Case& c : cases) {
    SetCurrentPopUpItem(tile_, c.index, c.item);
    EXPECT_EQ(ReturnCurrentPopUpItem(tile_, 1), c.expected) << c.index << "," << c.item;
  }
  // Asking about a pop-up that does not exist gives 0, which no real item has, as items count from
  // 1.
  EXPECT_EQ(ReturnCurrentPopUpItem(tile_, 2), 0);
}

/* ---- Stored form ---- */

class StoredTile : public Tile {
 protected:
  std::string Store(ObjectID object) { return forms_.Store(object); }
  OMStatus Load(const std::string& bytes, ObjectID* out) { return forms_.Load(kTBrowserTileClass, bytes, out); }
  StoredForms forms_;
};

TEST_F(StoredTile, ReadsBackItsButtonsPopUpsListAndOutline) {
  MenuHandle menu = NewMenu(301, PStr("Order").bytes);
  for (const char* item : {"One", "Two", "Three"}) AppendMenu(menu, PStr(item).bytes);
  Handle table = NewHandleClear(sizeof(BrowserTilePopUp));
  reinterpret_cast<BrowserTilePopUp*>(*table)->menu = menu;
  reinterpret_cast<BrowserTilePopUp*>(*table)->current = 3;
  ASSERT_EQ(BrowserTileConfigurePopUps(tile_, 1, table), kOMDone);
  // Selects a line before storing, so that the copy has a selection to bring back.
  Click(Mid(3));
  const std::string bytes = Store(tile_);
  ObjectID copy = 0;
  ASSERT_EQ(Load(bytes, &copy), kOMDone);
  // The copy has no controller or window; its buttons are asked for by message and compared with
  // those SetUp configured.
  TileButtonsMessage b{};
  b.header.target = copy;
  b.header.code = kTileGetButtons;
  ASSERT_EQ(OMSendMessage(&b.header), kOMDone);
  ASSERT_EQ(b.count, 2);
  const auto* read = reinterpret_cast<const BrowserTileButton*>(*b.table);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read[1].title + 1), read[1].title[0]), "Alt");
  EXPECT_EQ(read[1].doubleClickCode, kTileOptionCode);
  EXPECT_EQ(ReturnCurrentPopUpItem(copy, 1), 3);
  EXPECT_EQ(ReturnListLineSelectedCount(copy), 1);
  HierarchicalList h = nullptr;
  ASSERT_EQ(ReturnCurrentHierarchy(copy, &h), kOMDone);
  ASSERT_NE(h, nullptr);
  // Counts all entries, including B and C under the closed heading, although only three lines are
  // visible.
  EXPECT_EQ((*h)->entryCount, 5);
  OMDisposeObject(&copy);
}

TEST_F(StoredTile, AnOlderBlockReadsWithButtonStyleOneAndDamageIsRefused) {
  const std::string bytes = Store(tile_);
  // Each damaged block is a fresh copy of the good one with a few bytes replaced, so a case tests
  // one fault at a time.
  auto patched = [&](size_t at, std::initializer_list<UInt8> with) { return Patched(bytes, at, with); };
  // The older form lacks the four bytes of button style at offset 46, so they are cut out and the
  // version in byte 0 is set to 1.
  std::string older = bytes.substr(0, 46) + bytes.substr(50);
  older[0] = 1;
  struct Case {
    const char* what;
    std::string block;
    // Numbers are stored low byte first: {0xFF, 0xFF} is -1 as a button count, {5, 0} claims 5
    // rows for 2 buttons, and {0xFF, 0x7F} asks for 32767 pop-ups.
    OMStatus status;
  } cases[] = {
      {"the older version", older, kOMDone},
      {"another version", patched(0, {3}), 7},
      {"a negative button count", patched(32, {0xFF, 0xFF}), kOMNotHandled},
      {"rows not the count", patched(34, {5, 0}), kOMNotHandled},
      {"too many pop-ups", patched(52, {0xFF, 0x7F}), kOMNotHandled},
      {"cut short", bytes.substr(0, bytes.size() - 3), eofErr},
  };
  for (const Case& c : cases) {
    ObjectID copy = 0;
    const OMStatus s = Load(c.block, &copy);
    // For the shortened block any failure will do; eofErr in the table only marks that case.
    if (c.status == eofErr) {
      EXPECT_NE(s, kOMDone) << c.what;
    } else {
      EXPECT_EQ(s, c.status) << c.what;
    }
    // A refused block leaves no tile to examine.
    if (s != kOMDone) continue;
    TileButtonsMessage b{};
    b.header.target = copy;
    b.header.code = kTileGetButtons;
    OMSendMessage(&b.header);
    EXPECT_EQ(b.count, 2) << c.what;
    const std::string again = Store(copy);
    ASSERT_GE(again.size(), 50u);
    // The case is recognised by comparing text pointers, which works because c refers to the
    // array's own element. A block without a style reads as 1 and is stored again with that value
    // at offset 46.
    EXPECT_EQ(nble::GetU32(again.data() + 46), c.what == cases[0].what ? 1u : 5u) << c.what;
    OMDisposeObject(&copy);
  }
}

}  // namespace
