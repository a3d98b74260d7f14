// Dialog behaviours around the items: balloons, the size box, icon pop-up
// boxes that fit their choice, menus given to items, the font and size
// menus, typing to select in a list, and the position a dialog opens at,
// kept in the preferences file.
#include <gtest/gtest.h>

#include <cstring>

#include "om_preferences.h"
#include "om_streams.h"
#include "list_control.h"
#include "hints.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "tests/ui/dialog_fixture.h"

namespace {

using nbtest::DCmdWriter;
using nbtest::DialogTest;

constexpr Rect kOK = {150, 200, 170, 270};

std::vector<SInt16> gEvents;
UInt8 gBalloonAnswer = 1;

UInt8 Recording(SInt16 event, intptr_t, CmdoDialogState, ObjectID) {
  gEvents.push_back(event);
  if (event == kCmdoBalloon) return gBalloonAnswer;
  return event == kCmdoButtonHit ? 0 : 1;
}

struct WindowEventMessage {
  OMMessage header;
  EventContext* context;
};

uint32_t HelpPixelOf(const RGBColor& c) {
  return 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

class DialogItemsMore : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gEvents.clear();
    gBalloonAnswer = 1;
    ClearAllHints();
    nbtest::SetIndString(613, 6, " (not available now)");
  }

  /* Window message `code` (431 balloon, 418 click) with the mouse at a
     point local to the dialog, as the event loop sends it. */
  void SendAt(ObjectID d, SInt32 code, Point local) {
    EventContext context{};
    context.event.what = mouseDown;
    context.event.where = Global(d, local);
    context.local = local;
    context.window = Window(d);
    context.object = d;
    WindowEventMessage m{};
    m.header.target = d;
    m.header.code = code;
    m.context = &context;
    OMSendMessage(&m.header);
  }
  void AskBalloon(ObjectID d, Point local) { SendAt(d, 431, local); }

  /* An icon pop-up whose items are: icon 1 with text, icon only, text
     only. */
  DCmdWriter& IconPopUp(DCmdWriter& w, Rect box, const std::vector<SInt16>& icons) {
    w.Item(17).R({box.top, 10, box.bottom, 60}).R(box).Str("Kind").Counted("").Counted("");
    w.Pad().I16(3).Str("Alpha beta").Str(" ").Str("Gamma");
    w.Pad().I16(SInt16(icons.size()));
    for (SInt16 i : icons) w.I16(i);
    return w.Pad();
  }
};

TEST_F(DialogItemsMore, BalloonShowsHelpOfTheItemUnderTheMouse) {
  DCmdWriter w;
  w.Button(kOK, "OK", true);                                            // help "help"
  w.Item(5).I16(0).R({100, 10, 102, 300}).Pad();                         // rule: none
  w.Item(2).I16(0).R({40, 10, 60, 200}).Str("Check").Counted("").Counted("Ticks it").Pad();
  AddTemplate(700, w);
  ObjectID d = Open(700, Recording);
  ASSERT_NE(d, 0u);
  ASSERT_EQ(SetCmdoItemDisabled(d, 3), kOMDone);

  // Balloons go to the Hints window's balloon slot.
  ObjectID hints = OMNewObject(kTHintsClass, 0);
  ASSERT_NE(hints, 0u);
  ShowObjectWindow(hints);
  auto showing = [](const std::string& text) { return HintsWindowText().find(text) != std::string::npos; };
  struct Case {
    Point where;
    const char* text;
  } cases[] = {
      {{160, 230}, "help"},
      {{50, 100}, "Ticks it (not available now)"},
      {{101, 100}, nullptr},  // the rule has none, nothing else is there
  };
  for (const Case& c : cases) {
    ClearAllHints();
    AskBalloon(d, c.where);
    if (c.text != nullptr) {
      EXPECT_TRUE(showing(c.text)) << HintsWindowText();
    } else {
      EXPECT_FALSE(showing("help")) << HintsWindowText();
      EXPECT_FALSE(showing("Ticks it")) << HintsWindowText();
    }
  }

  gBalloonAnswer = 0;  // the handler keeps the balloon to itself
  ClearAllHints();
  AskBalloon(d, {50, 100});
  EXPECT_FALSE(showing("Ticks it")) << HintsWindowText();
  OMDisposeObject(&hints);
}

TEST_F(DialogItemsMore, SizeBoxTakesItsClicksAndIsDrawn) {
  DCmdWriter w;
  w.User({0, 0, 200, 300}).Button(kOK, "OK", true);
  AddTemplate(701, w);
  ObjectID d = Open(701, Recording);
  ASSERT_NE(d, 0u);
  WindowPtr win = Window(d);
  const Point corner = {SInt16(win->portRect.bottom - 2), SInt16(win->portRect.right - 2)};

  // The event loop keeps every click in the corner square from the window
  // (its grow box area), so the dialog's own size box check is reached by
  // its click message.
  ClickAt(d, corner);
  Pump();
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), kCmdoMouseDown), 0);
  SendAt(d, 418, corner);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), kCmdoMouseDown), 1);

  ASSERT_EQ(AddGrowBoxToDCmdo(d), kOMDone);
  gEvents.clear();
  SendAt(d, 418, corner);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), kCmdoMouseDown), 0);
  SendAt(d, 418, {20, 20});  // elsewhere a click is the handler's
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), kCmdoMouseDown), 1);

  InvalRect(&win->portRect);
  Pump();
  // The size box is drawn in the corner square: on the face colour, the
  // active window's three ridges, each a light line with a dark one beside
  // it, running from the bottom edge up to the right edge.
  ASSERT_NE(reinterpret_cast<WindowPeek>(win)->hilited, 0);
  const Rect grow = GetGrowBoxRect(win);
  auto at = [&](SInt16 h, SInt16 v) {
    const Point p = Global(d, {v, h});
    return display_->Pixel(p.h, p.v);
  };
  const uint32_t face = HelpPixelOf({0xC0C0, 0xC0C0, 0xC0C0}), light = HelpPixelOf({0xFFFF, 0xFFFF, 0xFFFF}),
                 dark = HelpPixelOf({0x8080, 0x8080, 0x8080});
  EXPECT_EQ(at(SInt16(grow.left + 1), SInt16(grow.top + 1)), face);
  for (SInt16 inset : {3, 7, 11}) {
    const SInt16 bottom = SInt16(grow.bottom - 2), right = SInt16(grow.right - 2);
    EXPECT_EQ(at(SInt16(grow.left + inset), bottom), light) << inset;
    EXPECT_EQ(at(SInt16(grow.left + inset + 1), bottom), dark) << inset;
    EXPECT_EQ(at(right, SInt16(grow.top + inset)), light) << inset;
    EXPECT_EQ(at(right, SInt16(grow.top + inset + 1)), dark) << inset;
  }
}

TEST_F(DialogItemsMore, IconPopUpBoxFitsItsCurrentItem) {
  const Rect box = {20, 70, 80, 400};
  DCmdWriter w;
  IconPopUp(w, box, {1, 2, 0});
  IconPopUp(w, {100, 70, 110, 400}, {1, 0, 0});  // shorter than an icon
  AddTemplate(702, w);
  ObjectID d = Open(702);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  const SInt16 middle = (20 + 80) / 2;

  SetPort(Window(d));
  TextFont(0);
  TextSize(12);
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 height = SInt16(info.ascent + info.descent);
  auto width = [](const char* t) {
    Str255 p;
    nbtest::SetPascal(p, t);
    return StringWidth(p);
  };
  struct Case {
    SInt16 item, menuItem;
    Rect expected;
  } cases[] = {
      // icon and text: 43 + text + 11, then 32 for the arrow; 16 above and
      // below the middle, then 2 more at the bottom
      {1, 1, {SInt16(middle - 16), 70, SInt16(middle + 18), SInt16(70 + 43 + width("Alpha beta") + 11 + 32)}},
      // an icon and a blank text
      {1, 2, {SInt16(middle - 16), 70, SInt16(middle + 18), SInt16(70 + 43 + 32)}},
      // text alone
      {1, 3,
       {SInt16(middle - height / 2), 70, SInt16(middle + height - height / 2 + 2), SInt16(70 + width("Gamma") + 11 + 32)}},
      // the template box bounds the icon's height
      {2, 1, {100, 70, 110, SInt16(70 + 43 + width("Alpha beta") + 11 + 32)}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DlgSetPopUp(d, c.item, c.menuItem), kOMDone);
    Rect r;
    DlgGetItemRect(s, c.item, &r);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.item << "/" << c.menuItem << ": " << r.top << "," << r.left
                                            << "," << r.bottom << "," << r.right;
  }
  DlgSetPopUpAutoSizeFlag(d, 1, 0);
  ASSERT_EQ(DlgSetPopUp(d, 1, 1), kOMDone);
  Rect r;
  DlgGetItemRect(s, 1, &r);
  EXPECT_TRUE(EqualRect(&r, &box));
}

TEST_F(DialogItemsMore, ItemsTakeNewMenus) {
  DCmdWriter w;
  w.PopUp({10, 10, 26, 60}, {10, 70, 26, 200}, "Pick", {"a", "b"});
  w.Item(9).R({40, 10, 56, 60}).R({40, 70, 56, 200}).I16(6).I16(0).I16(12).Str("Size").Counted("12");
  w.Str("").Str("").Counted("").Counted("").Counted("").Pad().I16(1).Str("9").Pad();
  w.Static({80, 10, 96, 200}, "text");
  AddTemplate(703, w);
  ObjectID d = Open(703);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);

  MenuHandle three = NewMenu(30001, reinterpret_cast<ConstStr255Param>("\x01x"));
  for (const char* t : {"\x01x", "\x01y", "\x01z"}) AppendMenu(three, reinterpret_cast<ConstStr255Param>(t));
  ASSERT_EQ(DlgSetItemMenu(d, 1, three), kOMDone);
  EXPECT_EQ((*s)->items[0].menu, three);
  EXPECT_EQ(DlgGetPopUp(s, 1), 1);
  EXPECT_EQ(GetMenuHandle(30001), three);

  MenuHandle sizes = NewMenu(30002, reinterpret_cast<ConstStr255Param>("\x01s"));
  for (const char* t : {"\x01" "9", "\x02" "10", "\x02" "12"}) AppendMenu(sizes, reinterpret_cast<ConstStr255Param>(t));
  ASSERT_EQ(DlgSetItemMenu(d, 2, sizes), kOMDone);
  EXPECT_EQ(DlgGetPopUp(s, 2), 3);  // the combo box's line equal to the field's "12"

  EXPECT_EQ(DlgSetItemMenu(d, 3, sizes), kOMDone);  // a static text keeps none
  EXPECT_EQ((*s)->items[2].menu, nullptr);
  EXPECT_EQ(DlgSetItemMenu(d, 4, sizes), kOMNotHandled);
  EXPECT_EQ(DlgSetItemMenu(d, 0, sizes), kOMNotHandled);
  EXPECT_EQ(DlgSetItemMenu(ObjectID(0), 1, sizes), nilHandleErr);
}

TEST_F(DialogItemsMore, FontAndSizeMenusFollowTheApplicationMenus) {
  MenuHandle fonts = NewMenu(10, reinterpret_cast<ConstStr255Param>("\x04" "Font"));
  for (const char* t : {"\x07" "Chicago", "\x06" "Geneva", "\x05" "Times"}) AppendMenu(fonts, reinterpret_cast<ConstStr255Param>(t));
  SetItemCmd(fonts, 3, 'T');
  SetItemIcon(fonts, 2, 7);
  SetMenuDefinition(fonts, 130);
  InsertMenu(fonts, 0);
  MenuHandle sizes = NewMenu(11, reinterpret_cast<ConstStr255Param>("\x04" "Size"));
  for (const char* t : {"\x01" "9", "\x02" "10", "\x02" "13", "\x02" "(-", "\x06" "Other\xC9"}) {
    AppendMenu(sizes, reinterpret_cast<ConstStr255Param>(t));
  }
  InsertMenu(sizes, 0);

  MenuHandle fontCopy = NewMenu(30010, reinterpret_cast<ConstStr255Param>("\x01" "f"));
  CopyMenu(fonts, fontCopy);
  ASSERT_EQ(CountMItems(fontCopy), 3);
  Str255 text;
  GetMenuItemText(fontCopy, 3, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Times");
  SInt16 key = 0, icon = 0;
  GetItemCmd(fontCopy, 3, &key);
  GetItemIcon(fontCopy, 2, &icon);
  EXPECT_EQ(key, 'T');
  EXPECT_EQ(icon, 7);
  EXPECT_EQ(GetMenuDefinition(fontCopy), 130);
  MenuHandle sizeCopy = NewMenu(30011, reinterpret_cast<ConstStr255Param>("\x01" "s"));
  CopyMenu(sizes, sizeCopy);
  EXPECT_EQ(CountMItems(sizeCopy), 3);  // without the separator and "Other..."

  DCmdWriter w;
  w.PopUp({10, 10, 26, 60}, {10, 70, 26, 200}, "Font", {"-"});
  w.Item(9).R({40, 10, 56, 60}).R({40, 70, 56, 200}).I16(1).I16(0).I16(12).Str("Size").Counted("10");
  w.Str("").Str("").Counted("").Counted("").Counted("").Pad().I16(1).Str("9").Pad();
  AddTemplate(704, w);
  ObjectID d = Open(704);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  ASSERT_EQ(DlgSetItemMenu(d, 1, fontCopy), kOMDone);
  ASSERT_EQ(DlgSetItemMenu(d, 2, sizeCopy), kOMDone);

  struct Case {
    SInt16 font, expected;
  } cases[] = {{nbfont::kTimes, 3}, {nbfont::kApplFont, 2}, {12345, 2}, {nbfont::kSystemFont, 1}};
  for (const Case& c : cases) {
    DlgSetFontMenu(d, 1, c.font);
    EXPECT_EQ(DlgGetPopUp(s, 1), c.expected) << c.font;
  }

  // Chicago is current: its real sizes turn outline while the mouse is on
  // the size menu's button, and nothing changes elsewhere.
  CmdoItem& sizeItem = (*s)->items[1];
  CmdoItem& fontItem = (*s)->items[0];
  EventContext context{};
  context.local = {SInt16(sizeItem.menuButton.top + 1), SInt16(sizeItem.menuButton.left + 1)};
  DlgCheckMouseInFontSize(&context, &sizeItem, &fontItem);
  for (SInt16 i = 1; i <= 3; ++i) {
    GetMenuItemText(sizeCopy, i, text);
    SInt32 size = 0;
    StringToNum(text, &size);
    UInt8 style = 0xFF;
    GetItemStyle(sizeCopy, i, &style);
    EXPECT_EQ(style, RealFont(nbfont::kSystemFont, SInt16(size)) ? 0x08 : 0) << size;
  }
  SetItemStyle(sizeCopy, 1, 0x01);
  context.local = {0, 0};
  DlgCheckMouseInFontSize(&context, &sizeItem, &fontItem);
  UInt8 style = 0;
  GetItemStyle(sizeCopy, 1, &style);
  EXPECT_EQ(style, 0x01);
  DeleteMenu(10);
  DeleteMenu(11);
  DisposeMenu(fonts);
  DisposeMenu(sizes);
}

TEST_F(DialogItemsMore, TypingSelectsTheListLineThatBeginsWithIt) {
  DCmdWriter w;
  w.List({10, 10, 26, 100}, {30, 10, 120, 200}, 0, {"alpha", "Beta", "bench", "gamma"});
  w.Button(kOK, "OK");
  AddTemplate(705, w);
  ObjectID d = Open(705);
  ASSERT_NE(d, 0u);
  ListRecord* list = GetItemListPtr(State(d), 1);
  ASSERT_NE(list, nullptr);

  Type("be");
  Pump();
  EXPECT_EQ(ListFirstSelected(list), 2);
  Type("n");
  Pump();
  EXPECT_EQ(ListFirstSelected(list), 3);
  (*State(d))->typeAheadTime -= 46;  // a pause of 46 ticks starts a new search
  Type("g");
  Pump();
  EXPECT_EQ(ListFirstSelected(list), 4);
  display_->Type(0, 1);  // Home
  Pump();
  EXPECT_EQ(ListFirstSelected(list), 1);
  // The typed text lives in the dialog's state between keys.
  EXPECT_EQ((*State(d))->typeAhead[0], 1);
  EXPECT_EQ((*State(d))->typeAhead[1], 'g');
}

/* The preferences file is a scratch resource file; the position is its
   'RECT' 128. */
class RememberedPosition : public DialogTest {
 protected:
  void SetUp() override {
    prefs_ = nbtest::OpenScratchResFile("prefs");
    ASSERT_GT(prefs_, 0);
    savedRefNum_ = PreferencesRefNum;
    PreferencesRefNum = prefs_;
  }
  void Start(bool withRecord) {
    if (withRecord) {
      UseResFile(prefs_);
      const SInt16 r[4] = {120, 200, 120, 200};
      std::vector<char> bytes(8);
      std::memcpy(bytes.data(), r, 8);
      nbtest::AddScratchResource('RECT', 128, bytes);
    }
    DialogTest::SetUp();
  }
  void TearDown() override {
    DialogTest::TearDown();
    PreferencesRefNum = savedRefNum_;
    nbtest::CloseScratchResFile(prefs_);
  }
  Point Stored() {
    SInt16 saved = CurResFile();
    UseResFile(prefs_);
    Handle h = Get1Resource('RECT', 128);
    UseResFile(saved);
    if (h == nullptr || GetHandleSize(h) < 8) return {-1, -1};
    const SInt16* f = reinterpret_cast<const SInt16*>(*h);
    return {f[0], f[1]};
  }
  ObjectID OpenPlain() {
    DCmdWriter w(4, "Placed");
    w.Button(kOK, "OK", true);
    AddTemplate(710, w);
    return Open(710);
  }
  void CloseModalAfterMoving(ObjectID d, SInt16 h, SInt16 v) {
    MoveWindow(Window(d), h, v, kFalse);
    ClickIn(d, kOK);
    RunModal(d);
    ObjectID gone = d;
    OMDisposeObject(&gone);
  }
  SInt16 prefs_ = -1, savedRefNum_ = -1;
};

TEST_F(RememberedPosition, FirstDialogOpensWhereTheLastRunLeftOne) {
  Start(true);
  ObjectID d = OpenPlain();
  ASSERT_NE(d, 0u);
  Point origin = Origin(d);
  EXPECT_EQ(origin.v, 120);
  EXPECT_EQ(origin.h, 200);
  CloseModalAfterMoving(d, 150, 90);
  EXPECT_EQ(Stored().v, 90);
  EXPECT_EQ(Stored().h, 150);
}

TEST_F(RememberedPosition, WithoutARecordTheDialogIsCentredAndTheCloseWritesOne) {
  Start(false);
  ObjectID d = OpenPlain();
  ASSERT_NE(d, 0u);
  EXPECT_EQ(Stored().v, -1);
  CloseModalAfterMoving(d, 60, 70);
  EXPECT_EQ(Stored().v, 70);
  EXPECT_EQ(Stored().h, 60);
  ObjectID again = OpenPlain();
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Origin(again).v, 70);
  EXPECT_EQ(Origin(again).h, 60);
}

}  // namespace
