/*
** The headless screen fixture.
*/
#include "support/wm_fixture.h"

#include "platform/cursors/cursors.h"

namespace nbtest {

void HeadlessScreen::SetUp() {
  InitGraf(&qd.thePort);
  display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
  InitWindows();
  InitCursor();
  GrafPtr wmgr = nullptr;
  GetWMgrPort(&wmgr);
  ASSERT_NE(wmgr, nullptr);
}

void HeadlessScreen::TearDown() {
  while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
}

WindowPtr HeadlessScreen::MakeWindow(Rect content, int16_t procID, bool goAway, WindowPtr behind,
                                     bool visible, const std::string& title) {
  Str255 pascal;
  pascal[0] = uint8_t(title.size());
  for (size_t i = 0; i < title.size(); ++i) pascal[i + 1] = uint8_t(title[i]);
  return NewCWindow(nullptr, &content, pascal, visible, procID, behind, goAway, 0);
}

EventRecord HeadlessScreen::Next(uint16_t mask) {
  EventRecord e{};
  WaitNextEvent(mask, &e, 0, nullptr);
  return e;
}

void HeadlessScreen::Drain() {
  for (int guard = 0; guard < 1000; ++guard) {
    EventRecord e = Next();
    if (e.what == nullEvent) return;
    if (e.what == updateEvt) {
      auto w = reinterpret_cast<WindowPtr>(e.message);
      BeginUpdate(w);
      EndUpdate(w);
    }
  }
  ADD_FAILURE() << "events never ran out";
}

Rect HeadlessScreen::ContentOf(WindowPtr w) {
  return (*reinterpret_cast<WindowPeek>(w)->contRgn)->rgnBBox;
}

bool HeadlessScreen::UpdateIs(WindowPtr w, std::initializer_list<Rect> globalRects) {
  RgnHandle expected = NewRgn();
  RgnHandle piece = NewRgn();
  for (const Rect& r : globalRects) {
    RectRgn(piece, &r);
    UnionRgn(expected, piece, expected);
  }
  bool same = EqualRgn(expected, reinterpret_cast<WindowPeek>(w)->updateRgn);
  DisposeRgn(piece);
  DisposeRgn(expected);
  return same;
}

}  // namespace nbtest
