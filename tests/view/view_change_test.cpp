/*
** Undoing and redoing a view's ruler settings, restored flag and usage
** lists through its view set change, recorded once per transaction; the
** edits recorded that way (the rulers' zero point, the holding area), and
** what a view tells its document and its browsers.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "browsers.h"
#include "hints.h"
#include "om_changes.h"
#include "om_documents.h"
#include "om_classes.h"
#include "om_streams.h"
#include "om_tasks.h"
#include "app_shell.h"
#include "platform/events/events.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/fixmath/fixmath.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/transaction_log.h"
#include "support/pascal_text.h"
#include "tests/objects/streams_fixture.h"
#include "tests/support/qd_ascii.h"
#include "tests/view/view_fixture.h"
#include "variable_usage.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

class ViewChangeTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(900, 700);
    InitWindows();
    enderClass_ = AddClass(EndModalRun, 0, "Modal run ender", 'TEnd');
    document_ = OMNewObject(kTDocumentClass, 0);
    object_ = OMNewObject(kTViewSetClass, document_);
    ASSERT_NE(object_, 0u);
    view_ = GetViewPtrFromId(object_);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    log_.DisposeAll();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(object_)) OMDisposeObject(&object_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    /* Windows a dialog run made for itself (the hints window) go with
       their objects, before the fixture frees the remaining windows. */
    for (WindowPeek w = LMGetWindowList(); w != nullptr;) {
      ObjectID owner = GetWindowObjectID(&w->port);
      w = w->nextWindow;
      if (owner != 0 && OMValidObjectID(owner)) OMDisposeObject(&owner);
    }
    /* The drawing layer's cached fonts (rotated ruler labels). */
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  ObjectID Begin() { return log_.Begin(); }
  ObjectID Undo(ObjectID t) { return log_.Undo(t); }
  /* A holding area of one entry (role only: no variable to resolve). */
  static VarUsage Holding(SInt16 role) {
    VarUsage u = NewVarUsage(1);
    VarUsageEntry e{0, role, 4, 0};
    SetUsageEntry(u, 1, &e);
    return u;
  }
  static SInt16 HeldRole(const ViewRecord* view) {
    VarUsageEntry e{};
    return view->holdingUsage != nullptr && GetUsageEntry(view->holdingUsage, 1, &e) ? e.role : -1;
  }
  void Edit(UInt16 subdivisions, SInt16 zeroH, UInt8 flag, SInt16 role) {
    ASSERT_EQ(EmitViewSetChange(object_), kOMDone);
    view_->rulers.subdivisions = subdivisions;
    view_->rulers.zeroH = zeroH;
    view_->rulers.hRuler = Rect{1, 2, 3, SInt16(4 + zeroH)};
    view_->restoredFlag = flag;
    DisposeVarUsage(&view_->holdingUsage);
    view_->holdingUsage = Holding(role);
  }
  static OMStatus EndModalRun(OMMessage* m) {
    switch (m->code) {
      case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
      case kOMClassInitialize:
      case kOMClassDispose:
      case kOMInitializeData:
      case kOMDispose: return kOMDone;
      case 14: SetModalDone(); return kOMDone;
      default: return kOMNotHandled;
    }
  }
  ClassID enderClass_ = 0;
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  ObjectID object_ = 0;
  ViewRecord* view_ = nullptr;
  nbtest::TransactionLog log_;
};

TEST_F(ViewChangeTest, UndoPutsBackTheSettingsFlagAndHoldingAreaAndRedoTheEdit) {
  DisposeVarUsage(&view_->holdingUsage);
  view_->holdingUsage = Holding(7);
  view_->rulers.subdivisions = 8;
  view_->rulers.zeroH = 0;
  view_->rulers.hRuler = Rect{1, 2, 3, 4};
  view_->restoredFlag = 1;
  ObjectID t = Begin();
  Edit(5, 30, 0, 9);
  Edit(3, 60, 0, 11);   // a second edit in the same transaction records nothing more
  ASSERT_EQ(OMEndTransaction(t), kOMDone);

  ObjectID redo = Undo(t);
  view_ = GetViewPtrFromId(object_);
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->rulers.subdivisions, 8);
  EXPECT_EQ(view_->rulers.zeroH, 0);
  EXPECT_EQ(view_->rulers.hRuler.right, 4) << "the ruler rects come back too";
  EXPECT_EQ(view_->restoredFlag, 1);
  EXPECT_EQ(HeldRole(view_), 7);

  Undo(redo);
  EXPECT_EQ(view_->rulers.subdivisions, 3);
  EXPECT_EQ(view_->rulers.zeroH, 60);
  EXPECT_EQ(view_->rulers.hRuler.right, 64);
  EXPECT_EQ(view_->restoredFlag, 0);
  EXPECT_EQ(HeldRole(view_), 11);
}

TEST_F(ViewChangeTest, ANilUsageComesBackNilAndNothingIsRecordedOutsideATransaction) {
  ASSERT_EQ(EmitViewSetChange(object_), kOMDone);   // no transaction: nothing, no failure
  DisposeVarUsage(&view_->selectedUsage);
  view_->selectedUsage = nullptr;
  ObjectID t = Begin();
  ASSERT_EQ(EmitViewSetChange(object_), kOMDone);
  view_->selectedUsage = Holding(2);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  Undo(t);
  EXPECT_EQ(view_->selectedUsage, nullptr);
}

/* The dialog opens with the count selected: typed keys replace it, Return
   confirms; a count beyond 16 does not close the dialog, and the view keeps
   its count when it is dismissed. */
TEST_F(ViewChangeTest, TheRulerDialogSetsTheCountAndRefusesOneBeyondSixteen) {
  struct Case {
    const char* typed;
    UInt16 expected;
  } cases[] = {{"4", 4}, {"99", 8}};
  for (const Case& c : cases) {
    view_->rulers.subdivisions = 8;
    view_->rulers.unit = 0;
    ViewComputeRulers(view_);
    for (const char* k = c.typed; *k != 0; ++k) display_->Type(0, UInt8(*k));
    display_->Type(kKeyCodeReturn, '\r');
    /* Ends a run the keys did not end, when the queued input is used up. */
    ObjectID ender = OMNewObject(enderClass_, 0);
    AppendTaskToQueue(ender, 0);
    DoArrangeCommand(view_, 5);
    RemoveAllOfObjectsTasks(ender);
    OMDisposeObject(&ender);
    EXPECT_EQ(view_->rulers.subdivisions, c.expected) << c.typed;
    EXPECT_EQ(view_->rulers.unit, 0u);
    EXPECT_EQ(view_->rulers.gridStep, FixDiv(view_->rulers.pixelsPerUnit, Long2Fix(c.expected)));
  }
}

/* ---- Clipboard flavours of copied items ---- */

class ViewClipboardTest : public ViewChangeTest {
 protected:
  void TearDown() override {
    if (items_ != nullptr) DisposeHandle(items_);
    ViewSetMetafileOutput(true);
    ViewChangeTest::TearDown();
  }
  void AddShape(Rect bounds) {
    const ObjectID item = viewtest::AddShape(document_, view_, bounds, false);
    const Size n = items_ == nullptr ? 0 : GetHandleSize(items_);
    if (items_ == nullptr) items_ = NewHandle(0);
    SetHandleSize(items_, n + Size(sizeof item));
    std::memcpy(*items_ + n, &item, sizeof item);
  }
  static Rect Extent(ObjectID item) {
    ItemRectMessage get{};
    get.header.target = item;
    get.header.code = kItemGetExtent2;
    EXPECT_EQ(OMSendMessage(&get.header), kOMDone);
    return get.rect;
  }
  ObjectID Item(int i) const { return reinterpret_cast<ObjectID*>(*items_)[i]; }
  UInt32 Count() const { return UInt32(GetHandleSize(items_) / Size(sizeof(ObjectID))); }
  template <class M>
  OMStatus SendToClass(M& m, SInt32 code) {
    m.header.code = code;
    return OMSendMessageToClass(&m.header, kTViewSetItemCompositeClass);
  }
  Handle items_ = nullptr;
};

TEST_F(ViewClipboardTest, FlavoursFollowTheMetafileSettingAndAShortListIsTakenAsItIs) {
  AddShape(Rect{10, 10, 40, 60});
  ViewFlavoursMessage m{};
  m.count = 50;   // claims more than the list holds
  m.items = items_;
  ViewSetMetafileOutput(false);
  ASSERT_EQ(SendToClass(m, kDataSetClipboardKinds), kOMDone);
  EXPECT_EQ(m.flavours, 1 << 1);
  EXPECT_EQ(m.preferred, 1u);
  ViewSetMetafileOutput(true);
  ASSERT_EQ(SendToClass(m, kDataSetClipboardKinds), kOMDone);
  EXPECT_TRUE(m.preferred == 5u || m.preferred == 6u);
  EXPECT_EQ(m.flavours, 1 << m.preferred);
}

TEST_F(ViewClipboardTest, APictureIsWrittenAndOtherFlavoursAnswerTheirStatus) {
  AddShape(Rect{10, 10, 40, 60});
  AddShape(Rect{50, 20, 80, 90});
  ObjectID stream = NewMemoryStream();
  ASSERT_NE(stream, 0u);
  ViewWriteFlavourMessage m{};
  m.count = Count();
  m.items = items_;
  m.stream = stream;
  struct Case {
    UInt32 flavour;
    OMStatus expected;
  } cases[] = {{1, kOMDone}, {2, 3}, {9, 4}};   // rectangles hold no text
  for (const Case& c : cases) {
    m.flavour = c.flavour;
    EXPECT_EQ(SendToClass(m, kDataSetClipboardWrite), c.expected) << c.flavour;
  }
  auto* file = reinterpret_cast<MemoryFileRecord*>(*OMGetObjectData(MemoryStreamFile(stream)));
  EXPECT_GT(GetHandleSize(file->contents), 10);
  m.count = 0;
  m.flavour = 1;
  EXPECT_EQ(SendToClass(m, kDataSetClipboardWrite), 3) << "nothing to draw";
  DisposeMemoryStream(stream);
}

TEST_F(ViewClipboardTest, DrawingTheClipboardPutsTheItemsFourPixelsInsideTheRect) {
  AddShape(Rect{10, 10, 40, 60});
  AddShape(Rect{50, 20, 80, 90});
  SetPort(view_->port);
  ViewDrawClipboardMessage m{};
  m.rect = Rect{100, 200, 300, 400};
  m.count = Count();
  m.items = items_;
  ASSERT_EQ(SendToClass(m, kDataSetClipboardDraw), kOMDone);
  const Rect a = Extent(Item(0));
  const Rect b = Extent(Item(1));
  EXPECT_EQ(std::min(a.left, b.left), 204);
  EXPECT_EQ(std::min(a.top, b.top), 104);
  EXPECT_EQ(a.bottom - a.top, b.bottom - b.top) << "sizes kept";
}

TEST_F(ViewChangeTest, AChangeOfAnObjectThatIsNoViewIsRefused) {
  ObjectID change = OMNewObject(kTViewSetChangeClass, 0);
  ASSERT_NE(change, 0u);
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = document_;
  EXPECT_EQ(OMSendMessage(&set.header), -109);
  OMMessage validate{};
  validate.target = change;
  validate.code = kOMValidate;
  EXPECT_EQ(OMSendMessage(&validate), kOMNotHandled);
  OMDisposeObject(&change);
}

}  // namespace

/* ---- The rulers' zero point, the holding area, the browsers, saving ---- */

class ViewRulerZeroTest : public ViewChangeTest {
 protected:
  void SetUp() override {
    ViewChangeTest::SetUp();
    view_->rulers.unit = 0;   // inches: 96 pixels, 8 subdivisions of 12
    view_->rulers.subdivisions = 8;
    view_->rulers.snapToGrid = 1;
    DoArrangeCommand(view_, 1);   // rulers on
    ASSERT_EQ(view_->rulers.rulersShown, 1);
    corner_ = Point{SInt16(view_->rulers.rulerCorner.top + 5), SInt16(view_->rulers.rulerCorner.left + 5)};
  }
  /* The window point of a view point. */
  Point At(SInt16 h, SInt16 v) const {
    Point p{v, h};
    ViewToWindowPoint(view_, &p);
    return p;
  }
  /* Presses at a window point, drags to another and releases there. */
  Boolean Drag(Point from, Point to) {
    SetPort(view_->port);
    SetOrigin(0, 0);
    Point a = from, b = to;
    LocalToGlobal(&a);
    LocalToGlobal(&b);
    display_->Drag(a, b, 3);
    EventRecord down;
    EXPECT_TRUE(GetNextEvent(mDownMask, &down));
    const Boolean taken = ViewDragRulerZero(view_, from);
    FlushEvents(everyEvent, 0);
    return taken;
  }
  /* The window's pending update in window coordinates. */
  bool Pending(Point p) const {
    SetPort(view_->port);
    Point global = p;
    LocalToGlobal(&global);
    return PtInRgn(global, reinterpret_cast<WindowPeek>(view_->port)->updateRgn);
  }
  void ValidateAll() {
    SetPort(view_->port);
    SetOrigin(0, 0);
    ValidRect(&view_->port->portRect);
  }
  Point corner_{};
};

/* Dropped on the pages both coordinates move (snapped to the grid), in a
   ruler only that ruler's, in the corner the zero point goes home; a
   release off the rulers and pages changes nothing. */
TEST_F(ViewRulerZeroTest, TheDropPlaceDecidesWhichCoordinatesMove) {
  const ViewRulerSettings& s = view_->rulers;
  const Point inH{SInt16(s.hRuler.top + 5), At(101, 0).h};
  const Point inV{At(0, 61).v, SInt16(s.vRuler.left + 5)};
  const Point outside{SInt16(view_->paneRect.top + 40), SInt16(view_->paneRect.left + 10)};
  struct Case {
    const char* what;
    Point start, drop;
    SInt16 zeroV, zeroH;    // before
    Boolean taken;
    SInt16 newV, newH;
  } cases[] = {
      {"pages", corner_, At(50, 29), 0, 0, true, 24, 48},   // 29/12 = 2.4 -> 24; 50/12 = 4.2 -> 48
      {"horizontal ruler", corner_, inH, 0, 0, true, 0, 96},
      {"vertical ruler", inH, inV, 12, 12, true, 60, 12},   // (61 - 12)/12 = 4.1 -> 12 + 48
      {"corner", inV, corner_, 24, 48, true, 0, 0},
      {"outside", corner_, outside, 24, 48, false, 24, 48},
      {"click on the pages", At(10, 10), At(50, 29), 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    view_->rulers.zeroV = c.zeroV;
    view_->rulers.zeroH = c.zeroH;
    EXPECT_EQ(Drag(c.start, c.drop), c.taken) << c.what;
    EXPECT_EQ(s.zeroV, c.newV) << c.what;
    EXPECT_EQ(s.zeroH, c.newH) << c.what;
  }
}

TEST_F(ViewRulerZeroTest, AMoveIsOneUndoableStep) {
  view_->changed = 0;
  ASSERT_TRUE(Drag(corner_, At(50, 29)));
  EXPECT_EQ(view_->changed, 1);
  ObjectID t = 0;
  ASSERT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
  ASSERT_NE(t, 0u);
  UndoWindowTransaction(object_);
  view_ = GetViewPtrFromId(object_);
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->rulers.zeroV, 0);
  EXPECT_EQ(view_->rulers.zeroH, 0);
  UndoWindowTransaction(object_);   // redo
  EXPECT_EQ(view_->rulers.zeroV, 24);
  EXPECT_EQ(view_->rulers.zeroH, 48);
}

/* With the grid shown, a move by whole inches leaves the grid lines where
   they are and redraws only the ruler that moved; any other move redraws
   the whole page area. */
TEST_F(ViewRulerZeroTest, TheGridIsRedrawnOnlyWhenItsLinesMove) {
  view_->rulers.gridShown = 1;
  const ViewRulerSettings& s = view_->rulers;
  const Point page = At(300, 300);
  const Point hRuler{SInt16(s.hRuler.top + 5), SInt16(s.hRuler.left + 300)};
  const Point vRuler{SInt16(s.vRuler.top + 300), SInt16(s.vRuler.left + 5)};
  struct Case {
    const char* what;
    SInt16 dropH;
    bool pageRedrawn, vRulerRedrawn;
  } cases[] = {{"whole inch", 96, false, false}, {"half inch", 48, true, true}};
  for (const Case& c : cases) {
    view_->rulers.zeroV = 0;
    view_->rulers.zeroH = 0;
    ValidateAll();
    ASSERT_TRUE(Drag(corner_, Point{SInt16(s.hRuler.top + 5), At(c.dropH, 0).h})) << c.what;
    EXPECT_EQ(s.zeroH, c.dropH) << c.what;
    EXPECT_TRUE(Pending(hRuler)) << c.what;
    EXPECT_EQ(Pending(page), c.pageRedrawn) << c.what;
    EXPECT_EQ(Pending(vRuler), c.vRulerRedrawn) << c.what;
  }
}

/* The ruler marks are drawn in an inverting mode. Rulers drawn afresh
   (an update) lose the mark; the view draws it once more, so that moving
   the mouse on erases it: no stray mark is left where it was. */
TEST_F(ViewRulerZeroTest, AMarkRedrawnWithTheRulersIsErasedByTheNextMove) {
  const ViewRulerSettings& s = view_->rulers;
  auto strip = [&] {
    std::vector<UInt32> pixels;
    for (SInt16 h = s.hRuler.left; h < s.hRuler.right; ++h)
      for (SInt16 v = s.hRuler.top; v < s.hRuler.bottom; ++v)
        pixels.push_back(nbtest::PortPixel(view_->port, h, v) & 0xFFFFFFu);
    return pixels;
  };
  auto track = [&](Point p) {
    SetPort(view_->port);
    SetOrigin(0, 0);
    ViewTrackRulerMarks(view_, p);
  };
  const Point first = At(96, 96), second = At(192, 144);
  ViewUpdate(view_);
  track(second);
  const std::vector<UInt32> markAtSecondOnly = strip();
  track(Point{kEmptyCoordinate, kEmptyCoordinate});
  track(first);
  ASSERT_EQ(s.rulerMark.h, first.h);
  ViewUpdate(view_);
  EXPECT_EQ(s.rulerMark.h, first.h) << "the mark is still the one on the screen";
  track(second);
  EXPECT_EQ(strip(), markAtSecondOnly) << "no mark is left at the first place";
}

/* Variables dropped on a view with nothing selected wait in its holding
   area, once each, with the view depending on them; the next analysis
   takes them out, which undo reverses. */
TEST_F(ViewChangeTest, TheHoldingAreaKeepsDroppedVariablesUntilTheyAreTaken) {
  const ObjectID a = viewtest::AddShape(document_, view_, Rect{0, 0, 10, 10}, false);
  const ObjectID b = viewtest::AddShape(document_, view_, Rect{0, 0, 10, 10}, false);
  auto usage = [](std::vector<std::pair<ObjectID, SInt16>> entries) {
    VarUsage u = NewVarUsage(SInt16(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      VarUsageEntry e{entries[i].first, entries[i].second, kUsageOwnAppearance, 0};
      SetUsageEntry(u, SInt16(i + 1), &e);
    }
    return u;
  };
  auto held = [&]() {
    std::vector<ObjectID> ids;
    for (SInt16 i = 1; i <= UsageCount(view_->holdingUsage); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(view_->holdingUsage, i, &e);
      ids.push_back(e.variable);
    }
    return ids;
  };
  VarUsage drop = usage({{a, 1}, {b, 2}, {a, 1}});
  ASSERT_EQ(ViewUpdateHoldingArea(object_, drop), kOMDone);
  DisposeVarUsage(&drop);
  EXPECT_EQ(held(), (std::vector<ObjectID>{a, b}));

  ObjectID t = Begin();
  VarUsage taken = ReturnHoldingAreaVariables(object_);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(UsageCount(taken), 2);
  DisposeVarUsage(&taken);
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(ReturnHoldingAreaVariables(object_), nullptr) << "nothing waits any more";
  Undo(t);
  EXPECT_EQ(held(), (std::vector<ObjectID>{a, b}));

  VarUsage remove = usage({{a, -1}, {b, -2}});
  ASSERT_EQ(ViewUpdateHoldingArea(object_, remove), kOMDone);
  DisposeVarUsage(&remove);
  EXPECT_TRUE(held().empty());
  ASSERT_NE(view_->holdingUsage, nullptr) << "an emptied area is an empty usage";
  EXPECT_EQ(ViewUpdateHoldingArea(document_, nullptr), kOMInvalidObject) << "not a view";

  /* A held variable reported disposed (kind 4) leaves the area; a notice
     claiming more notes than it holds is read only as far as it goes. */
  drop = usage({{a, 1}, {b, 1}});
  ASSERT_EQ(ViewUpdateHoldingArea(object_, drop), kOMDone);
  DisposeVarUsage(&drop);
  struct Notice {
    UInt32 tag, count;
    ChangeNote notes[2];
  } body{kChangeEnquirerTag, 9, {{0, b, 3, 1}, {0, a, 4, 2}}};
  Handle enquirer = NewHandle(sizeof body);
  std::memcpy(*enquirer, &body, sizeof body);
  OMChangeNoticeMessage notice{};
  notice.header.target = object_;
  notice.header.code = kOMChangeNotice;
  notice.enquirer = enquirer;
  ASSERT_EQ(OMSendMessage(&notice.header), kOMDone);
  DisposeHandle(enquirer);
  EXPECT_EQ(held(), std::vector<ObjectID>{b}) << "only the disposed one goes";
}

/* Marking the view saved takes the document's change count; undoing an
   edit afterwards changes the document without telling the view, and
   the view wants saving again. */
TEST_F(ViewChangeTest, NeedingToBeSavedFollowsTheDocumentsChangeCount) {
  auto needs = [&]() {
    WinByteMessage m{};
    m.header.target = object_;
    m.header.code = kWinNeedsSaving;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.answer;
  };
  view_->changed = 0;
  EXPECT_EQ(needs(), 0);
  ASSERT_EQ(BeginWindowTransaction(object_, nbtest::PStr("Edit")), noErr);
  ASSERT_EQ(EmitViewSetChange(object_), kOMDone);
  view_->rulers.zeroH = 30;
  EndWindowTransaction(object_);   // the test document has no file to mark
  EXPECT_EQ(needs(), 1);
  ASSERT_EQ(OMSendSimpleMsg(object_, kWinSavedNotice), kOMDone);
  EXPECT_EQ(needs(), 0);
  UndoWindowTransaction(object_);
  EXPECT_EQ(GetViewPtrFromId(object_)->rulers.zeroH, 0);
  EXPECT_EQ(view_->changed, 0);
  EXPECT_EQ(needs(), 1);
}

/* The variable browser follows the view whose selection changed. */
TEST_F(ViewChangeTest, SelectionChangesPointTheVariableBrowserAtTheView) {
  static std::vector<ObjectID> sources;
  sources.clear();
  const ClassID browserClass = AddClass(
      [](OMMessage* m) -> OMStatus {
        switch (m->code) {
          case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
          case kGrazerSetSource: sources.push_back(OMArgs<GrazerObjectMessage>(m).object); return kOMDone;
          case kOMClassInitialize:
          case kOMClassDispose:
          case kOMInitializeData:
          case kOMDispose: return kOMDone;
          default: return kOMNotHandled;
        }
      },
      0, "Recording browser", 'TRBr');
  ObjectID browser = OMNewObject(browserClass, 0);
  const ObjectID saved = VariableBrowser();
  SetVariableBrowser(browser);
  const ObjectID item = viewtest::AddShape(document_, view_, Rect{10, 10, 40, 40});
  ItemIdsMessage select{};
  select.header.target = view_->pageComposite;
  select.header.code = kItemPartSelected;
  select.first = item;
  ASSERT_EQ(OMSendMessage(&select.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(object_, kViewDeselectAll), kOMDone);
  SetVariableBrowser(saved);
  OMDisposeObject(&browser);
  EXPECT_EQ(sources, (std::vector<ObjectID>{object_, object_}));
}

/* Balloons: each frame part shows its text of the view's list, the pages
   the item under the mouse (its own text) or the pages' text. */
TEST_F(ViewRulerZeroTest, BalloonsShowTheTextOfThePartUnderTheMouse) {
  auto entry = [](SInt16 item) {
    Handle list = GetResource(kLongStringListType, kViewBalloonTexts);
    const UInt8* text = nullptr;
    SInt32 length = 0;
    EXPECT_NE(list, nullptr);
    if (list == nullptr || !FindLongStringEntry(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)),
                                                item, &text, &length))
      return std::string();
    return std::string(reinterpret_cast<const char*>(text), size_t(length));
  };
  auto balloon = [&](Point local) {
    ClearAllHints();
    EventContext c{};
    c.window = view_->port;
    c.object = object_;
    c.local = local;
    SetPort(view_->port);
    SetOrigin(0, 0);
    c.event.where = local;
    LocalToGlobal(&c.event.where);
    WindowEventMessage m{};
    m.header.target = object_;
    m.header.code = kWinPointHelp;
    m.context = &c;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return HintsWindowText();
  };
  ToggleHintsWindow();   // balloons go to the hints window while it shows
  ASSERT_TRUE(HintsWindowShowing());
  /* A rectangle with a balloon of its own. */
  const ClassID talking = AddClass(
      [](OMMessage* m) -> OMStatus {
        if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
        if (m->code != kItemBalloonHelp) return OMInheritMessage(m);
        auto& b = OMArgs<ItemBalloonMessage>(m);
        b.text = NewHandle(4);
        std::memcpy(*b.text, "Mine", 4);
        b.length = 4;
        b.rect = Rect{100, 100, 160, 200};
        b.found = 1;
        return kOMDone;
      },
      kTRectangleClass, "Talking rectangle", 'TTlk');
  viewtest::AddShape(document_, view_, Rect{100, 100, 160, 200}, true, talking);
  const ViewRulerSettings& s = view_->rulers;
  EXPECT_EQ(balloon(At(20, 20)), entry(12)) << "the pages";
  EXPECT_EQ(balloon(At(100, 130)), "Mine") << "on the frame of the (unfilled) shape";
  EXPECT_EQ(balloon(Point{SInt16(view_->calcBoxRect.top + 5), SInt16(view_->calcBoxRect.left + 5)}), entry(1));
  EXPECT_EQ(balloon(Point{SInt16(s.hRuler.top + 5), SInt16(s.hRuler.left + 40)}), entry(6));
  EXPECT_EQ(balloon(corner_), entry(5));
  EXPECT_EQ(balloon(Point{SInt16(view_->vScrollRect.top + 30), SInt16(view_->vScrollRect.left + 5)}), entry(3));
}

/* The calculate box is measured in the view's own window whatever port is
   current, and the current port keeps its font. */
TEST_F(ViewChangeTest, TheLayoutMeasuresInTheViewsOwnWindow) {
  ViewLayout(view_);
  const SInt16 width = SInt16(view_->checkBoxRect.right - view_->checkBoxRect.left);
  ASSERT_GT(width, 23) << "the title's width and the box";
  const Rect bounds{100, 100, 200, 300};
  WindowPtr other = NewWindow(nullptr, &bounds, nbtest::PStr("Other").bytes, false, 0, nullptr, false, 0);
  ASSERT_NE(other, nullptr);
  SetPort(other);
  TextSize(24);
  ViewLayout(view_);
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(current, other);
  EXPECT_EQ(other->txSize, 24);
  EXPECT_EQ(view_->checkBoxRect.right - view_->checkBoxRect.left, width);
  DisposeWindow(other);
}
