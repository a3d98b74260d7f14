// Cursors: the arrow, hide and show nesting, obscuring until the mouse
// moves, cursors from 'CURS' resources, the frames of a busy animation and
// the Windows-style system cursors.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cursors/cursors.h"
#include "platform/resources/resource_manager.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

class Cursors : public nbtest::HeadlessScreen {
 protected:
  static bool Load(SInt16 id, Cursor* out) {
    CursHandle h = GetCursor(id);
    if (h == nullptr || *h == nullptr) return false;
    *out = **h;
    return true;
  }
  bool Shows(const Cursor& c) const {
    return std::memcmp(&display_->Pointer(), &c, sizeof c) == 0;
  }
};

TEST_F(Cursors, InitCursorShowsTheArrowAndUndoesHiding) {
  HideCursor();
  HideCursor();
  EXPECT_FALSE(display_->PointerVisible());
  InitCursor();
  EXPECT_TRUE(display_->PointerVisible());
  EXPECT_TRUE(Shows(qd.arrow));
  EXPECT_EQ(qd.arrow.hotSpot.h, 1);
  EXPECT_EQ(qd.arrow.hotSpot.v, 1);
  for (int row = 0; row < 16; ++row)
    EXPECT_EQ(qd.arrow.data[row] & ~qd.arrow.mask[row], 0) << "ink lies inside the mask";
}

TEST_F(Cursors, HidingNestsAndShowingStopsAtVisible) {
  HideCursor();
  HideCursor();
  ShowCursor();
  EXPECT_FALSE(display_->PointerVisible());
  ShowCursor();
  EXPECT_TRUE(display_->PointerVisible());
  ShowCursor();
  HideCursor();
  EXPECT_FALSE(display_->PointerVisible()) << "showing never banks visibility";
}

TEST_F(Cursors, ObscuredUntilTheMouseMoves) {
  ObscureCursor();
  EXPECT_FALSE(display_->PointerVisible());
  display_->MouseMove(At(3, 4));
  Button();
  EXPECT_TRUE(display_->PointerVisible());
  HideCursor();
  ObscureCursor();
  display_->MouseMove(At(9, 9));
  Button();
  EXPECT_FALSE(display_->PointerVisible()) << "still hidden by HideCursor";
}

TEST_F(Cursors, SystemCursorsComeFromTheResourceFileAndAnimate) {
  Cursor frames[3];
  const SInt16 ids[] = {1, 2, 4};  // I-beam, cross, watch
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Load(ids[i], &frames[i])) << ids[i];
  EXPECT_NE(std::memcmp(&frames[0], &frames[2], sizeof(Cursor)), 0);
  for (const Cursor& c : frames) {
    SetCursor(&c);
    EXPECT_TRUE(Shows(c));
  }
  SetCursor(nullptr);
  EXPECT_TRUE(Shows(frames[2])) << "nil changes nothing";
  Cursor none;
  EXPECT_FALSE(Load(31999, &none));
}

TEST_F(Cursors, WindowsWaitCursorIsTheWatch) {
  Cursor watch;
  ASSERT_TRUE(Load(4, &watch));
  win32::HCURSOR wait = win32::LoadCursor(nullptr, win32::IDC_WAIT);
  win32::HCURSOR arrow = win32::LoadCursor(nullptr, win32::IDC_ARROW);
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(arrow, nullptr);
  win32::SetCursor(arrow);
  EXPECT_EQ(win32::SetCursor(wait), arrow);
  EXPECT_TRUE(Shows(watch));
  EXPECT_EQ(win32::LoadCursor(nullptr, reinterpret_cast<win32::LPCSTR>(uintptr_t(1))), nullptr);
}

}  // namespace
