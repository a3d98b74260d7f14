// The Control Manager on the headless screen: values stay in their range,
// hit testing answers the documented part codes, and tracking follows a
// scripted drag, calling the action procedure while an arrow is held.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/session.h"
#include "platform/controls/controls.h"
#include "support/pascal_text.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;
using nbtest::PStr;

class Controls : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    window_ = MakeWindow({100, 100, 300, 400});
    SetPort(window_);
    Drain();
  }
  void TearDown() override {
    KillControls(window_);
    HeadlessScreen::TearDown();
  }
  Point Global(Point local) {
    LocalToGlobal(&local);
    return local;
  }
  EventRecord TakeMouseDown() {
    EventRecord e = Next(mDownMask);
    EXPECT_EQ(e.what, mouseDown);
    GlobalToLocal(&e.where);
    return e;
  }
  WindowPtr window_ = nullptr;
};

std::vector<SInt16> gActions;
void RecordAction(ControlHandle, SInt16 part) { gActions.push_back(part); }

TEST_F(Controls, ValueStaysInsideItsRange) {
  Rect r = {10, 180, 110, 196};
  ControlHandle bar = NewControl(window_, &r, PStr(""), true, 50, 0, 100, scrollBarProc, 7);
  ASSERT_NE(bar, nullptr);
  struct Case {
    void (*set)(ControlHandle, SInt16);
    SInt16 arg, value, min, max;
  } cases[] = {
      {SetControlValue, 200, 100, 0, 100},   {SetControlValue, -5, 0, 0, 100},
      {SetControlValue, 40, 40, 0, 100},     {SetControlMaximum, 20, 20, 0, 20},
      {SetControlMinimum, 30, 30, 30, 30},   {SetControlMaximum, 10, 30, 30, 30},
  };
  for (const Case& c : cases) {
    c.set(bar, c.arg);
    EXPECT_EQ(GetControlValue(bar), c.value);
    EXPECT_EQ(GetControlMinimum(bar), c.min);
    EXPECT_EQ(GetControlMaximum(bar), c.max);
  }
  EXPECT_EQ(GetControlReference(bar), 7);
  EXPECT_EQ((*bar)->contrlOwner, window_);
}

TEST_F(Controls, FindControlAnswersPartsAndSkipsInactive) {
  Rect br = {10, 10, 30, 80}, cr = {40, 10, 56, 120}, sr = {10, 180, 110, 196};
  ControlHandle button = NewControl(window_, &br, PStr("OK"), true, 0, 0, 1, pushButProc, 0);
  ControlHandle box = NewControl(window_, &cr, PStr("Check"), true, 0, 0, 1, checkBoxProc, 0);
  ControlHandle bar = NewControl(window_, &sr, PStr(""), true, 0, 0, 10, scrollBarProc, 0);
  struct Case {
    Point pt;
    SInt16 part;
    ControlHandle control;
  } cases[] = {
      {At(20, 20), inButton, button},     {At(50, 48), inCheckBox, box},
      {At(188, 15), inUpButton, bar},     {At(188, 105), inDownButton, bar},
      {At(188, 30), inThumb, bar},        {At(188, 80), inPageDown, bar},
      {At(150, 150), kControlNoPart, nullptr},
  };
  for (const Case& c : cases) {
    ControlHandle hit = nullptr;
    EXPECT_EQ(FindControl(c.pt, window_, &hit), c.part) << c.pt.h << "," << c.pt.v;
    EXPECT_EQ(hit, c.control);
  }
  SetControlValue(bar, 10);
  ControlHandle hit = nullptr;
  EXPECT_EQ(FindControl(At(188, 30), window_, &hit), inPageUp);
  HiliteControl(button, kControlInactivePart);
  EXPECT_EQ(FindControl(At(20, 20), window_, &hit), kControlNoPart);
  EXPECT_EQ(hit, nullptr);
  SetControlMaximum(bar, 0);
  EXPECT_EQ(FindControl(At(188, 15), window_, &hit), kControlNoPart) << "an empty range has no parts";
}

TEST_F(Controls, ButtonCountsOnlyWhenReleasedInside) {
  Rect br = {10, 10, 30, 80};
  ControlHandle button = NewControl(window_, &br, PStr("OK"), true, 0, 0, 1, pushButProc, 0);
  display_->Drag(Global(At(20, 20)), Global(At(200, 150)));
  EventRecord e = TakeMouseDown();
  EXPECT_EQ(TrackControl(button, e.where, nullptr), kControlNoPart);
  display_->Drag(Global(At(20, 20)), Global(At(40, 25)));
  e = TakeMouseDown();
  EXPECT_EQ(TrackControl(button, e.where, nullptr), inButton);
  EXPECT_EQ((*button)->contrlHilite, 0) << "the pressed look goes on release";
  EXPECT_EQ(display_->PendingInput(), 0u);
}

TEST_F(Controls, ArrowCallsTheActionWhileHeldInside) {
  Rect sr = {10, 180, 110, 196};
  ControlHandle bar = NewControl(window_, &sr, PStr(""), true, 0, 0, 10, scrollBarProc, 0);
  gActions.clear();
  // Down on the down arrow, moves inside, one outside, up outside.
  display_->MouseDown(Global(At(188, 100)));
  for (int16_t i = 0; i < 6; ++i) display_->MouseMove(Global(At(188, int16_t(100 + i % 3))));
  display_->MouseMove(Global(At(300, 150)));
  display_->MouseUp(Global(At(300, 150)));
  EventRecord e = TakeMouseDown();
  EXPECT_EQ(TrackControl(bar, e.where, RecordAction), kControlNoPart);
  EXPECT_GE(gActions.size(), 3u);
  for (SInt16 part : gActions) EXPECT_EQ(part, inDownButton);
  size_t held = gActions.size();
  display_->Click(Global(At(188, 100)));
  e = TakeMouseDown();
  SetControlAction(bar, RecordAction);
  EXPECT_EQ(TrackControl(bar, e.where, kControlOwnAction), inDownButton);
  EXPECT_GT(gActions.size(), held);
}

TEST_F(Controls, ThumbDragSetsTheValueOnRelease) {
  // Track of 100 - 3 * 16 = 52 pixels of travel for 0..52.
  Rect sr = {10, 180, 110, 196};
  ControlHandle bar = NewControl(window_, &sr, PStr(""), true, 0, 0, 52, scrollBarProc, 0);
  display_->Drag(Global(At(188, 30)), Global(At(188, 56)), 3);
  EventRecord e = TakeMouseDown();
  EXPECT_EQ(TrackControl(bar, e.where, nullptr), inThumb);
  EXPECT_EQ(GetControlValue(bar), 26);
  display_->Drag(Global(At(188, 60)), Global(At(188, 300)), 3);
  e = TakeMouseDown();
  EXPECT_EQ(TrackControl(bar, e.where, nullptr), inThumb);
  EXPECT_EQ(GetControlValue(bar), 52) << "pinned to the end of the track";
}

TEST_F(Controls, DisposeUnlinksAndKillEmptiesTheList) {
  Rect r = {10, 10, 30, 80};
  ControlHandle a = NewControl(window_, &r, PStr("A"), true, 0, 0, 1, pushButProc, 0);
  ControlHandle b = NewControl(window_, &r, PStr("B"), false, 0, 0, 1, pushButProc, 0);
  ControlHandle c = NewControl(window_, &r, PStr("C"), true, 0, 0, 1, pushButProc, 0);
  EXPECT_EQ(PlatformFirstControl(window_), c);
  DisposeControl(b);
  EXPECT_EQ((*c)->nextControl, a);
  KillControls(window_);
  EXPECT_EQ(PlatformFirstControl(window_), nullptr);
}

TEST_F(Controls, PushButtonDrawsItsFrameAndInvertsWhenPressed) {
  Rect br = {10, 10, 30, 80};
  ControlHandle button = NewControl(window_, &br, PStr("OK"), true, 0, 0, 1, pushButProc, 0);
  Point edge = Global(At(45, 10)), inside = Global(At(14, 20));
  EXPECT_EQ(display_->Pixel(edge.h, edge.v), nbtest::kBlackPixel);
  EXPECT_EQ(display_->Pixel(inside.h, inside.v), nbtest::kWhitePixel);
  HiliteControl(button, inButton);
  EXPECT_EQ(display_->Pixel(inside.h, inside.v), nbtest::kBlackPixel);
  HideControl(button);
  EXPECT_EQ(display_->Pixel(edge.h, edge.v), nbtest::kWhitePixel);
}

TEST_F(Controls, ComboBoxKeepsItsItemsSelectionAndText) {
  MenuHandle menu = NewMenu(300, PStr("x"));
  AppendMenu(menu, PStr("One;Two;Three"));
  Rect r = {10, 10, 30, 150};
  ControlHandle combo = NewControl(window_, &r, reinterpret_cast<ConstStr255Param>(menu), false, 1,
                                   kComboDropDownList, 0, kComboBoxProc, 3);
  DisposeMenu(menu);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(ASI_GetComboBoxSelect(combo), 1);
  ASI_SetComboBoxSelect(combo, 3);
  Str255 text;
  ASI_GetComboBoxEditText(combo, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Three");
  ASI_SetComboBoxSelect(combo, 9);
  EXPECT_EQ(ASI_GetComboBoxSelect(combo), 0) << "an item past the list selects nothing";
  EXPECT_EQ(GetControlReference(combo), 3);
  ASI_EnableControl(combo, false);
  EXPECT_FALSE(ASI_IsControlEnabled(combo));
  EXPECT_EQ(ASI_GetComboBoxSelectAsControl(combo), 0);
  SInt32 ref = ASI_AddControlFont(4, 9);
  EXPECT_GE(ref, 0);
  EXPECT_EQ(ASI_AddControlFont(4, 9), ref);
  ASI_SetControlFont(combo, ref);
  ASI_FlushControlFonts();
  /* A press in the box drops the list down; letting go on an item selects
     it, letting go elsewhere changes nothing. */
  ASI_EnableControl(combo, true);
  ShowControl(combo);
  ASI_SetComboBoxSelect(combo, 1);
  const Point in = At(50, 15);
  PlatformChooseNextPopUpItem("Two");
  EXPECT_NE(TrackControl(combo, in, nullptr), kControlNoPart);
  EXPECT_EQ(ASI_GetComboBoxSelect(combo), 2);
  PlatformChooseNextPopUpItem("Four");
  EXPECT_EQ(TrackControl(combo, in, nullptr), kControlNoPart);
  EXPECT_EQ(ASI_GetComboBoxSelect(combo), 2);
  /* The height a caller sizes a combo box to is its dropped list's: the
     box itself keeps the platform's combo height. */
  SizeControl(combo, 120, 5);
  const Rect sized = (**combo).contrlRect;
  EXPECT_EQ(sized.right - sized.left, 120);
  EXPECT_EQ(sized.bottom - sized.top, ASI_SystemValue(kSystemValueRead, 64, 0));
}

}  // namespace
