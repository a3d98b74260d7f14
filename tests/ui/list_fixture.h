/*
** A list control on the headless screen: one window, a list of named lines
** whose procedure draws nothing (so a highlighted line reads black on the
** screen), records the messages it got and can refuse mouse handling.
*/
#ifndef NB_TESTS_UI_LIST_FIXTURE_H
#define NB_TESTS_UI_LIST_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "list_control.h"
#include "support/wm_fixture.h"

namespace listtest {

struct ProcLog {
  std::vector<std::string> names;
  std::vector<SInt32> messages;
  UInt32 mouseAnswer = 1;
};

inline ProcLog& Log() {
  static ProcLog log;
  return log;
}

inline UInt32 NamesProc(ListProcParams* p) {
  Log().messages.push_back(p->message);
  switch (p->message) {
    case kListLineText: {
      if (p->line < 1 || size_t(p->line) > Log().names.size()) return 1;
      const std::string& s = Log().names[size_t(p->line - 1)];
      p->text[0] = UInt8(s.size());
      std::memcpy(p->text + 1, s.data(), s.size());
      return 1;
    }
    case kListMouseDown:
    case kListMouseTrack:
      return Log().mouseAnswer;
    default:
      return 1;
  }
}

class ListScreen : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    Log() = ProcLog{};
    window_ = MakeWindow({100, 100, 400, 500});
    SetPort(window_);
    Drain();
  }
  void TearDown() override {
    if (list_.tag == kListTag) CleanUpList(&list_);
    HeadlessScreen::TearDown();
  }
  /* A list of `n` lines named "line 1" ... unless names are given. */
  void MakeList(SInt16 n, Rect outer = {10, 10, 210, 150}) {
    for (SInt16 i = 1; i <= n; ++i) Log().names.push_back("line " + std::to_string(i));
    InitList(&list_, window_, &outer, n, NamesProc);
    DrawList(&list_);
  }
  std::vector<SInt32> Selected() const {
    std::vector<SInt32> out;
    for (SInt32 i = 0; list_.selLines != nullptr && i < list_.selCount; ++i) {
      out.push_back(reinterpret_cast<SInt32*>(*list_.selLines)[i]);
    }
    return out;
  }
  /* A local point in the middle of line n. */
  Point Mid(SInt16 n) const {
    Rect r;
    GetListRect(&list_, n, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }
  Point Global(Point local) const {
    SetPort(window_);
    LocalToGlobal(&local);
    return local;
  }
  /* The screen shows line n highlighted (black where the procedure drew
     nothing). */
  bool LooksSelected(SInt16 n) {
    const Point g = Global(Mid(n));
    return display_->Pixel(g.h, g.v) == nbtest::kBlackPixel;
  }
  /* Scripts a mouse down at a local point, takes its event and hands it to
     the list; `then` scripts what the mouse does before it comes up. */
  template <typename Then>
  bool Press(Point local, UInt16 mods, Then then, Boolean* inList = nullptr) {
    display_->MouseDown(Global(local), mods);
    then();
    EventRecord e = Next(mDownMask);
    EXPECT_EQ(e.what, mouseDown);
    SetPort(window_);
    GlobalToLocal(&e.where);
    Boolean in = false;
    Boolean twice = false;
    HitScrollList(&list_, e.where, window_, &e, &in, &twice);
    if (inList != nullptr) *inList = in;
    return twice;
  }
  bool Click(Point local, UInt16 mods = 0) {
    return Press(local, mods, [&] { display_->MouseUp(Global(local), mods); });
  }
  WindowPtr window_ = nullptr;
  ListRecord list_{};
};

}  // namespace listtest

#endif
