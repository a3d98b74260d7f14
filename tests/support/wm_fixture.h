/*
** A headless screen for Window Manager, event and cursor tests: QuickDraw,
** a fresh 640 x 480 headless display, the Window Manager and the arrow
** cursor, with helpers that make windows, pump events and read pixels. Every
** window still in the list at the end is disposed.
*/
#ifndef NB_TESTS_SUPPORT_WM_FIXTURE_H
#define NB_TESTS_SUPPORT_WM_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"

namespace nbtest {

class HeadlessScreen : public ::testing::Test {
 protected:
  static constexpr int16_t kWidth = 640;
  static constexpr int16_t kHeight = 480;

  void SetUp() override;
  void TearDown() override;

  /* A window of the given content rectangle, made visible in front unless
     told otherwise; the title is ASCII. */
  WindowPtr MakeWindow(Rect content, int16_t procID = documentProc, bool goAway = true,
                       WindowPtr behind = reinterpret_cast<WindowPtr>(-1), bool visible = true,
                       const std::string& title = "Untitled");

  /* One WaitNextEvent with no sleep. */
  EventRecord Next(uint16_t mask = everyEvent);
  /* Handles events until a null event: updates are drawn as an empty
     BeginUpdate/EndUpdate, everything else is dropped. */
  void Drain();

  /* The content rectangle in global coordinates. */
  static Rect ContentOf(WindowPtr w);
  /* The window's update region is exactly the union of these global
     rectangles (none: empty). */
  static bool UpdateIs(WindowPtr w, std::initializer_list<Rect> globalRects);

  nbdisplay::HeadlessDisplay* display_ = nullptr;
};

/* Points read as (h, v) like the screen. */
inline Point At(int16_t h, int16_t v) { return Point{v, h}; }

/* A pixel is black / white. */
constexpr uint32_t kBlackPixel = 0xFF000000u;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

}  // namespace nbtest

#endif
