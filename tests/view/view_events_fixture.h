/*
** A view window on a headless screen driven like a user would: scripted
** mouse clicks and drags in view coordinates, keys, and the window
** messages the event loop sends (413 activate, 418 click, 419 key, 420
** cursor). Grid snapping is off unless a test turns it on; a test may
** record the alerts shown instead of showing them.
*/
#ifndef NB_TESTS_VIEW_VIEW_EVENTS_FIXTURE_H
#define NB_TESTS_VIEW_VIEW_EVENTS_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "app_shell.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "view_set.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "shell/resource_byte_order.h"
#include "support/item_style.h"
#include "support/recorded_alerts.h"
#include "tests/objects/streams_fixture.h"
#include "tests/view/view_fixture.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "view_text.h"
#include "window_class.h"
#include "window_transactions.h"
#include "tests/support/qd_compare.h"

namespace viewtest {

class ViewEventsTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(900, 700);
    InitWindows();
    document_ = OMNewObject(kTDocumentClass, 0);
    object_ = OMNewObject(kTViewSetClass, document_);
    ASSERT_NE(object_, 0u);
    view_ = GetViewPtrFromId(object_);
    ASSERT_NE(view_, nullptr);
    ASSERT_NE(view_->port, nullptr);
    view_->rulers.snapToGrid = 0;
    ViewToolsOf(view_)->tool = 0;
    EventContext c = Context(Point{0, 0}, 0);
    c.active = 1;
    Send(kWinActivate, c);
  }
  void TearDown() override {
    if (recording_) nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(object_)) OMDisposeObject(&object_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    for (WindowPeek w = LMGetWindowList(); w != nullptr;) {
      ObjectID owner = GetWindowObjectID(&w->port);
      w = w->nextWindow;
      if (owner != 0 && OMValidObjectID(owner)) OMDisposeObject(&owner);
    }
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }

  /* The window point of a view point, and the screen point of a window
     point. */
  Point At(SInt16 h, SInt16 v) const {
    Point p{v, h};
    ViewToWindowPoint(view_, &p);
    return p;
  }
  Point Global(Point window) const {
    SetPort(view_->port);
    SetOrigin(0, 0);
    LocalToGlobal(&window);
    return window;
  }
  EventContext Context(Point window, UInt16 hostModifiers) const {
    EventContext c{};
    c.window = view_->port;
    c.object = object_;
    c.local = window;
    c.event.where = Global(window);
    c.shift = (hostModifiers & nbdisplay::kHostShift) != 0;
    c.command = (hostModifiers & nbdisplay::kHostCtrl) != 0;
    c.option = (hostModifiers & nbdisplay::kHostAlt) != 0;
    c.control = (hostModifiers & nbdisplay::kHostSuper) != 0;
    c.active = 1;
    return c;
  }
  OMStatus Send(SInt32 code, EventContext& c) {
    WinEventMessage m{};
    m.header.target = object_;
    m.header.code = code;
    m.context = &c;
    const OMStatus status = OMSendMessage(&m.header);
    view_ = GetViewPtrFromId(object_);
    return status;
  }
  /* A press at a window point, moves to another and the release there,
     handed to the view as one click. */
  void PressWindow(Point from, Point to, UInt16 mods = 0, bool doubleClick = false, int steps = 4) {
    if (from.h == to.h && from.v == to.v) {
      display_->Click(Global(from), mods);
    } else {
      display_->Drag(Global(from), Global(to), steps, mods);
    }
    EventRecord down;
    EXPECT_TRUE(GetNextEvent(mDownMask, &down));
    EventContext c = Context(from, mods);
    c.doubleClick = doubleClick ? 1 : 0;
    EXPECT_EQ(Send(kWinClick, c), kOMDone);
    FlushEvents(everyEvent, 0);
    display_->ClearInput();
  }
  void Click(Point view, UInt16 mods = 0, bool doubleClick = false) {
    PressWindow(At(view.h, view.v), At(view.h, view.v), mods, doubleClick);
  }
  void Drag(Point from, Point to, UInt16 mods = 0) { PressWindow(At(from.h, from.v), At(to.h, to.v), mods); }
  void Key(UInt8 character, bool command = false) {
    EventContext c = Context(Point{0, 0}, command ? nbdisplay::kHostCtrl : 0);
    c.character = character;
    EXPECT_EQ(Send(kWinKey, c), kOMDone);
  }
  ObjectID Shape(Rect bounds, ClassID cls = kTRectangleClass) {
    return AddShape(document_, view_, bounds, true, cls);
  }
  Rect Bounds(ObjectID item) const { return ViewItemGetRect(item, kItemGetBounds); }
  /* The style an item answers (536), and selecting it (560). */
  static ItemStyleAttributes StyleOf(ObjectID item) { return nbtest::ItemStyleOf(item); }
  static void Select(ObjectID item) { OMSendSimpleMsg(item, kItemSelect); }
  bool IsSelected(ObjectID item) const { return ViewItemTestFlags(item, kItemSelected) != 0; }
  UInt32 SelectedCount() const { return ViewGetSelectionCount(object_); }
  std::vector<ObjectID> Items() const {
    std::vector<ObjectID> ids;
    Handle list = ComGetComponentList(view_->pageComposite, true);
    for (UInt32 i = 0; list != nullptr && i < UInt32(GetHandleSize(list) / 4); ++i)
      ids.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
    if (list != nullptr) DisposeHandle(list);
    return ids;
  }
  void Undo() {
    UndoWindowTransaction(object_);
    view_ = GetViewPtrFromId(object_);
  }
  /* Turns the grid on with a step of `pixels` from zero. */
  void Grid(SInt16 pixels) {
    view_->rulers.snapToGrid = 1;
    view_->rulers.zeroH = 0;
    view_->rulers.zeroV = 0;
    view_->rulers.gridStep = Fixed(pixels) << 16;
  }
  /* Alerts are recorded (answered with item 1) instead of shown. */
  void RecordAlerts() {
    nbtest::RecordAlerts(1);
    recording_ = true;
  }
  std::string LastAlertText() const { return nbtest::AlertCount() > 0 ? nbtest::LastAlert().text : std::string(); }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  ObjectID object_ = 0;
  ViewRecord* view_ = nullptr;
  bool recording_ = false;
};

}  // namespace viewtest

#endif
