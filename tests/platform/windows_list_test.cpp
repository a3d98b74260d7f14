// Window creation, the window list and its order, activation bookkeeping,
// FindWindow's part codes, the record's fields and windows from templates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/memory/memory.h"
#include "support/wind_resource.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

class WindowList : public nbtest::HeadlessScreen {
 protected:
  static std::vector<WindowPtr> Order() {
    std::vector<WindowPtr> out;
    for (WindowPeek w = LMGetWindowList(); w; w = w->nextWindow) out.push_back(&w->port);
    return out;
  }
  static WindowPeek Peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }
  /* The activate events due now, as (window, active) pairs, consumed. */
  std::vector<std::pair<WindowPtr, bool>> Activations() {
    std::vector<std::pair<WindowPtr, bool>> out;
    EventRecord e;
    while (GetNextEvent(activMask, &e))
      out.emplace_back(reinterpret_cast<WindowPtr>(e.message), (e.modifiers & activeFlag) != 0);
    return out;
  }
};

using Activation = std::pair<WindowPtr, bool>;

TEST_F(WindowList, FindWindowAnswersThePartUnderThePoint) {
  const Rect content = {100, 100, 300, 400};  // top, left, bottom, right
  struct Case {
    int16_t procID;
    bool goAway;
    Point where;
    int16_t part;
    bool hitsWindow;
    const char* title = "Untitled";
  };
  const Case cases[] = {
      {documentProc, true, At(200, 200), inContent, true},
      {documentProc, true, At(250, 90), inDrag, true},
      {documentProc, true, At(113, 90), inGoAway, true},
      {documentProc, false, At(113, 90), inDrag, true},
      {documentProc, true, At(395, 295), inGrow, true},
      {documentProc, true, At(50, 50), inDesk, false},
      {noGrowDocProc, true, At(395, 295), inContent, true},
      {zoomDocProc, true, At(386, 90), inZoomOut, true},
      {zoomNoGrow, true, At(395, 295), inContent, true},
      {documentProc, true, At(386, 90), inDrag, true},
      {movableDBoxProc, true, At(113, 90), inDrag, true},
      {plainDBoxProc, false, At(99, 150), inDesk, true},
      {plainDBoxProc, false, At(150, 150), inContent, true},
      {dBoxProc, false, At(95, 150), inDesk, true, ""},
      /* A titled modal frame shows its title in a bar, which drags it. */
      {dBoxProc, false, At(250, 90), inDrag, true},
      {dBoxProc, false, At(95, 150), inDesk, false},
      {altDBoxProc, false, At(150, 150), inContent, true},
      {2048, true, At(250, 95), inDrag, true},
      {2048, true, At(107, 94), inGoAway, true},
      {2056, false, At(392, 94), inZoomOut, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "procID " << c.procID << " at " << c.where.h << ","
                                    << c.where.v);
    WindowPtr w = MakeWindow(content, c.procID, c.goAway, reinterpret_cast<WindowPtr>(-1), true, c.title);
    WindowPtr hit = nullptr;
    EXPECT_EQ(FindWindow(c.where, &hit), c.part);
    EXPECT_EQ(hit, c.hitsWindow ? w : nullptr);
    DisposeWindow(w);
  }
}

TEST_F(WindowList, BoxesOfAnInactiveWindowAreJustFrame) {
  WindowPtr back = MakeWindow({100, 100, 300, 400}, zoomDocProc);
  MakeWindow({350, 450, 450, 600});
  ASSERT_FALSE(Peek(back)->hilited);
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(At(113, 90), &hit), inDrag);
  EXPECT_EQ(hit, back);
  EXPECT_EQ(FindWindow(At(386, 90), &hit), inDrag);
  EXPECT_EQ(FindWindow(At(395, 295), &hit), inContent);
}

TEST_F(WindowList, FrontWindowCoversTheOneBehind) {
  WindowPtr back = MakeWindow({100, 100, 300, 400});
  WindowPtr front = MakeWindow({150, 150, 250, 250});
  WindowPtr hit = nullptr;
  EXPECT_EQ(FindWindow(At(200, 200), &hit), inContent);
  EXPECT_EQ(hit, front);
  HideWindow(front);
  EXPECT_EQ(FindWindow(At(200, 200), &hit), inContent);
  EXPECT_EQ(hit, back);
}

TEST_F(WindowList, MenuBarHeightTakesTheTopOfTheScreen) {
  PlatformSetMenuBarHeight(20);
  WindowPtr hit = FrontWindow();
  EXPECT_EQ(FindWindow(At(5, 5), &hit), inMenuBar);
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ((*GetGrayRgn())->rgnBBox.top, 20);
  PlatformSetMenuBarHeight(0);
  EXPECT_EQ(FindWindow(At(5, 5), &hit), inDesk);
  EXPECT_EQ((*GetGrayRgn())->rgnBBox.top, 0);
}

TEST_F(WindowList, BehindArgumentPlacesTheNewWindow) {
  WindowPtr a = MakeWindow({10, 10, 50, 50});
  WindowPtr b = MakeWindow({10, 10, 50, 50}, documentProc, true, nullptr);
  WindowPtr c = MakeWindow({10, 10, 50, 50}, documentProc, true, a);
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{a, c, b}));
  SendBehind(c, nullptr);
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{a, b, c}));
  BringToFront(c);
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{c, a, b}));
  SendBehind(c, b);
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{a, b, c}));
}

TEST_F(WindowList, FrontWindowIsTheFirstVisibleOne) {
  WindowPtr a = MakeWindow({10, 10, 50, 50}, documentProc, true, nullptr, false);
  EXPECT_EQ(FrontWindow(), nullptr);
  WindowPtr b = MakeWindow({10, 10, 50, 50}, documentProc, true, nullptr);
  EXPECT_EQ(FrontWindow(), b);
  ShowHide(a, kTrue);
  EXPECT_EQ(FrontWindow(), a);
  EXPECT_FALSE(Peek(a)->hilited) << "ShowHide leaves highlighting alone";
  EXPECT_TRUE(Peek(b)->hilited);
}

TEST_F(WindowList, ShowHideNeitherActivatesNorReorders) {
  WindowPtr a = MakeWindow({10, 10, 50, 50});
  WindowPtr b = MakeWindow({60, 60, 90, 90}, documentProc, true, nullptr, false);
  Activations();
  ShowHide(b, kTrue);
  ShowHide(a, kFalse);
  EXPECT_TRUE(Activations().empty());
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{a, b}));
  EXPECT_TRUE(Peek(a)->hilited);
}

TEST_F(WindowList, OrderChangesStoreDeactivateAndActivate) {
  WindowPtr a = MakeWindow({10, 10, 50, 50});
  EXPECT_EQ(Activations(), (std::vector<Activation>{{a, true}}));
  WindowPtr b = MakeWindow({60, 60, 90, 90});
  EXPECT_EQ(Activations(), (std::vector<Activation>{{a, false}, {b, true}}));
  EXPECT_FALSE(Peek(a)->hilited);

  SelectWindow(a);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{b, false}, {a, true}}));
  SelectWindow(a);
  EXPECT_TRUE(Activations().empty()) << "already in front";

  HideWindow(a);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{a, false}, {b, true}}));
  HideWindow(b);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{b, false}}));
  ShowWindow(b);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{b, true}}));

  ShowWindow(a);  // a lies in front of b in the list
  EXPECT_EQ(Activations(), (std::vector<Activation>{{b, false}, {a, true}}));
  SendBehind(a, nullptr);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{a, false}, {b, true}}));
  BringToFront(a);
  EXPECT_TRUE(Activations().empty()) << "BringToFront only reorders";
}

TEST_F(WindowList, HidingABackgroundWindowActivatesNothing) {
  WindowPtr back = MakeWindow({10, 10, 50, 50});
  MakeWindow({60, 60, 90, 90});
  Activations();
  HideWindow(back);
  EXPECT_TRUE(Activations().empty());
}

TEST_F(WindowList, StoredActivationGlobalsAreHandedOut) {
  WindowPtr a = MakeWindow({10, 10, 50, 50});
  WindowPtr b = MakeWindow({60, 60, 90, 90});
  Activations();
  HiliteWindow(b, kFalse);
  LMSetCurDeactive(b);
  HiliteWindow(a, kTrue);
  FlushEvents(activMask, 0);
  LMSetCurActivate(a);
  EXPECT_EQ(LMGetCurActivate(), a);
  EXPECT_EQ(Activations(), (std::vector<Activation>{{b, false}, {a, true}}));
  EXPECT_EQ(LMGetCurActivate(), nullptr);
  EXPECT_EQ(LMGetCurDeactive(), nullptr);
}

TEST_F(WindowList, CloseWindowForgetsPendingEventsAndKeepsCallerStorage) {
  auto* storage = reinterpret_cast<WindowRecord*>(NewPtrClear(sizeof(WindowRecord)));
  Rect bounds = {20, 20, 80, 120};
  WindowPtr b = MakeWindow({100, 100, 200, 200});
  WindowPtr a = NewCWindow(storage, &bounds, reinterpret_cast<const unsigned char*>("\x01" "A"),
                           kTrue, documentProc, reinterpret_cast<WindowPtr>(-1), kTrue, 9);
  ASSERT_EQ(a, &storage->port);
  SetPort(a);
  CloseWindow(a);
  EXPECT_EQ(Order(), (std::vector<WindowPtr>{b}));
  GrafPtr current;
  GetPort(&current);
  EXPECT_NE(current, a) << "a closed window is no longer the current port";
  std::vector<EventRecord> events;
  for (EventRecord e = Next(); e.what != nullEvent; e = Next()) events.push_back(e);
  for (const EventRecord& e : events)
    EXPECT_NE(reinterpret_cast<WindowPtr>(e.message), a) << "event " << e.what;
  EXPECT_TRUE(Peek(b)->hilited);
  EXPECT_EQ(storage->refCon, 9) << "the storage stays the caller's";
  DisposePtr(reinterpret_cast<Ptr>(storage));
}

TEST_F(WindowList, RecordFieldsAsCreated) {
  WindowPtr w = MakeWindow({40, 30, 140, 230}, zoomDocProc, true,
                           reinterpret_cast<WindowPtr>(-1), true, "Data 1");
  WindowPeek p = Peek(w);
  EXPECT_EQ(reinterpret_cast<GrafPtr>(p), w) << "the port comes first";
  EXPECT_EQ(p->windowKind, userKind);
  EXPECT_TRUE(p->visible);
  EXPECT_TRUE(p->hilited);
  EXPECT_TRUE(p->goAwayFlag);
  EXPECT_TRUE(p->spareFlag);
  ASSERT_NE(p->dataHandle, nullptr);
  auto* state = reinterpret_cast<WStatePtr>(*p->dataHandle);
  EXPECT_TRUE(EqualRect(&state->userState, &(*p->contRgn)->rgnBBox));
  Rect expectedContent = {40, 30, 140, 230};
  EXPECT_TRUE(EqualRect(&(*p->contRgn)->rgnBBox, &expectedContent));
  Rect local = {0, 0, 100, 200};
  EXPECT_TRUE(EqualRect(&w->portRect, &local));
  Point origin = {0, 0};
  LocalToGlobal(&origin);
  EXPECT_EQ(origin.h, 30);
  EXPECT_EQ(origin.v, 40);

  Str255 title;
  GetWTitle(w, title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Data 1");
  SetWTitle(w, reinterpret_cast<const unsigned char*>("\x05Other"));
  GetWTitle(w, title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Other");
  SetWRefCon(w, 0x12345678);
  EXPECT_EQ(GetWRefCon(w), 0x12345678);

  WindowPtr plain = MakeWindow({10, 10, 20, 20}, documentProc, false);
  EXPECT_FALSE(Peek(plain)->spareFlag);
  EXPECT_EQ(Peek(plain)->dataHandle, nullptr);
}

TEST_F(WindowList, InvisibleWindowHasNothingToDrawUntilShown) {
  WindowPtr w = MakeWindow({10, 10, 50, 60}, documentProc, true,
                           reinterpret_cast<WindowPtr>(-1), false);
  EXPECT_EQ(Next().what, nullEvent);
  ShowWindow(w);
  EXPECT_TRUE(UpdateIs(w, {Rect{10, 10, 50, 60}}));
}

TEST_F(WindowList, NewWindowRefusesWhatItCannotMake) {
  Rect inverted = {50, 50, 10, 10};
  EXPECT_EQ(NewWindow(nullptr, &inverted, nullptr, kTrue, 0, nullptr, kFalse, 0), nullptr);
  EXPECT_EQ(NewWindow(nullptr, nullptr, nullptr, kTrue, 0, nullptr, kFalse, 0), nullptr);
  Rect tooWide = {0, 0, 10, 5000};
  EXPECT_EQ(NewWindow(nullptr, &tooWide, nullptr, kTrue, 0, nullptr, kFalse, 0), nullptr);
  EXPECT_EQ(LMGetWindowList(), nullptr);
}

TEST_F(WindowList, TemplateResourceMakesTheWindow) {
  SInt16 ref = nbtest::OpenWindowTemplateFile(3100, Rect{60, 70, 160, 270}, zoomDocProc, true,
                                              true, 77, "Formula");
  ASSERT_GT(ref, 0);
  WindowPtr w = GetNewCWindow(3100, nullptr, reinterpret_cast<WindowPtr>(-1));
  ASSERT_NE(w, nullptr);
  WindowPeek p = Peek(w);
  Rect expected = {60, 70, 160, 270};
  EXPECT_TRUE(EqualRect(&(*p->contRgn)->rgnBBox, &expected));
  EXPECT_TRUE(p->visible);
  EXPECT_TRUE(p->goAwayFlag);
  EXPECT_TRUE(p->spareFlag);
  EXPECT_EQ(p->refCon, 77);
  Str255 title;
  GetWTitle(w, title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Formula");
  EXPECT_EQ(GetNewWindow(3101, nullptr, nullptr), nullptr) << "no such resource";
  nbtest::CloseWindowTemplateFile(ref);

  ref = nbtest::OpenWindowTemplateFile(3102, Rect{60, 70, 160, 270}, 0, true, true, 0, "Long title",
                                       22);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(GetNewWindow(3102, nullptr, nullptr), nullptr) << "title runs past the record";
  nbtest::CloseWindowTemplateFile(ref);
}

}  // namespace
