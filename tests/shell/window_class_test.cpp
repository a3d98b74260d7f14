// The window class: the close question and what each answer does, the
// divider drag's arithmetic, the stagger position and the defaults that
// geometry relies on.
#include <gtest/gtest.h>

#include "om_documents.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "shell/window_class_internal.h"
#include "window_fixture.h"
#include "window_objects.h"

namespace {

using nbtest::PStr;
using shelltest::WindowScript;

class WindowClass : public shelltest::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    Str255 name;
    nbtest::SetPascal(name, "TestWindow");
    windowClass_ = OMAddClass(registry_, shelltest::TestWindowClass, kTWindowClass, 'Test', name);
    ASSERT_EQ(OMInitializeClass(windowClass_), kOMDone);
    WindowScript() = {};
  }
  ClassID windowClass_ = 0;
};

TEST_F(WindowClass, EachAnswerToTheCloseQuestionDoesItsPart) {
  constexpr UInt8 kReturn = 0x24, kC = 0x08, kD = 0x02;
  struct Case {
    const char* what;
    bool needsSaving;
    UInt8 quitting, automation;
    UInt8 keyCode;
    char key; /* answers the question */
    OMStatus saveStatus;
    bool asked;
    int saves;
    bool cancelled;
  };
  const Case cases[] = {
      {"nothing to save: no question", false, 0, 0, kReturn, 13, kOMDone, false, 0, false},
      {"Cancel keeps the window", true, 0, 0, kC, 'c', kOMDone, true, 0, true},
      {"quitting asks its own question; Don't Save closes", true, 1, 0, kD, 'd', kOMDone, true, 0, false},
      {"the update question's second button closes without saving", true, 0, 1, kD, 'd', kOMDone, true, 0, false},
      {"Save saves, then closes", true, 0, 0, kReturn, 13, kOMDone, true, 1, false},
      {"a failing save cancels the close", true, 0, 0, kReturn, 13, -34, true, 1, true},
  };
  for (const Case& c : cases) {
    WindowScript() = {};
    WindowScript().needsSaving = c.needsSaving;
    WindowScript().saveStatus = c.saveStatus;
    ObjectID document = OMNewObject(kTDocumentClass, 0);
    ObjectID window = OMNewObject(windowClass_, document);
    ASSERT_NE(window, 0u) << c.what;
    WindowPtr w = GetWindowPtrFromId(window);
    Drain();
    ParamText(PStr(""), PStr(""), PStr(""), PStr(""));
    display_->Type(c.keyCode, static_cast<UInt8>(c.key));

    WinCloseMessage m{};
    m.header.target = window;
    m.header.code = kWinClose;
    m.quitting = c.quitting;
    m.forAutomationUpdate = c.automation;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone) << c.what;
    Str255 named;
    PlatformParamText(0, named);
    EXPECT_EQ(nbtest::Text(named), c.asked ? "Data" : "") << "the question names the window's object: " << c.what;
    EventRecord left{};
    bool keyLeft = GetNextEvent(keyDownMask, &left) != 0;
    EXPECT_EQ(keyLeft, !c.asked) << c.what;
    EXPECT_EQ(WindowScript().saves, c.saves) << c.what;
    EXPECT_EQ(m.cancelled, c.cancelled ? 1 : 0) << c.what;
    EXPECT_EQ(WindowScript().disposed, c.cancelled ? 0 : 1) << c.what;
    EXPECT_EQ(WLValidWindow(w), c.cancelled) << c.what;
    if (c.cancelled) OMDisposeObject(&window);
    Drain();
  }
}

TEST_F(WindowClass, DividerPositions) {
  const struct {
    SInt16 current, offset, minimum, expected;
  } cases[] = {
      {100, 50, 40, 150},   /* an ordinary move */
      {100, -81, 40, -1},   /* below half the minimum: the divider goes away */
      {100, -75, 40, 40},   /* between half and the minimum: the minimum */
      {100, -80, 40, 40},   /* exactly half is not below it */
  };
  for (const auto& c : cases)
    EXPECT_EQ(DividerPosition(c.current, c.offset, c.minimum), c.expected) << c.current << "+" << c.offset;

  WinDividerDragMessage m{};
  m.current = 120;
  m.alternate = 120;
  EXPECT_EQ(DividerDragResult(m, Point{10, 10}, true), -1) << "a double click to where it already is";
  m.alternate = 200;
  EXPECT_EQ(DividerDragResult(m, Point{10, 10}, true), 200);
}

TEST_F(WindowClass, StaggeredWindowsStepTenPixelsAndShrinkNoFurtherThanSixty) {
  ObjectID window = OMNewObject(windowClass_, 0);
  ASSERT_NE(window, 0u);
  Point seen[3];
  for (Point& p : seen) {
    WinPointMessage m{};
    m.header.target = window;
    m.header.code = kWinStaggerPosition;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    p = m.where;
  }
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(seen[i].h - seen[i - 1].h, 10);
    EXPECT_EQ(seen[i].v - seen[i - 1].v, 10);
  }
  Rect area = DefaultWindowRect();
  EXPECT_EQ(seen[0].v, area.top) << "the first stagger position starts at the default rectangle's top";

  WinSizeMessage size{};
  size.header.target = window;
  size.header.code = kWinMinimumSize;
  ASSERT_EQ(OMSendMessage(&size.header), kOMDone);
  EXPECT_EQ(size.width, 60);
  EXPECT_EQ(size.height, 60);
  OMDisposeObject(&window);
}

TEST_F(WindowClass, TitleMessagesReadAndWriteTheWindowsTitle) {
  ObjectID window = OMNewObject(windowClass_, 0);
  Str255 name;
  OMGetNameString(window, name);
  EXPECT_EQ(nbtest::Text(name), "Data");
  ASSERT_EQ(OMSetNameString(window, PStr("Renamed")), kOMDone);
  Str255 title;
  GetWTitle(GetWindowPtrFromId(window), title);
  EXPECT_EQ(nbtest::Text(title), "Renamed");
  OMDisposeObject(&window);
}

}  // namespace
