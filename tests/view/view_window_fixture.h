/*
** A fixture with real view windows over a headless screen: the program's
** resources, an application clipboard, a document and views made in it,
** and what the tests ask of a view (its items, its selection, undo).
*/
#ifndef NB_TESTS_VIEW_VIEW_WINDOW_FIXTURE_H
#define NB_TESTS_VIEW_VIEW_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app_shell.h"
#include "om_classes.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "tests/objects/streams_fixture.h"
#include "tests/view/view_fixture.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "window_class.h"
#include "window_transactions.h"
#include "tests/support/qd_compare.h"

namespace viewtest {

// Sets up and tears down the process-wide state that view tests share, and turns object messages
// into plain C++ values they can compare. SetUp builds from the base streams outward to the
// document; TearDown removes objects first and the base last. Tests call NewView, then Shape to
// fill it, and read results back through Items, Selected and Bounds, whose send failures are
// recorded without stopping the test.
class ViewWindowsTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(900, 700);
    InitWindows();
    nbtest::RecordAlerts(1);
    // A failure here returns from SetUp and skips the test body, but TearDown still runs, with
    // document_ at 0 and views_ empty.
    ASSERT_EQ(CreateAppClipboard(), noErr);
    document_ = OMNewObject(kTDocumentClass, 0);
  }
  // Transactions go first, then views, then their document. Each id is checked before disposal
  // because an earlier disposal, or the test itself, may already have removed the object.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    for (ObjectID v : views_) {
      if (OMValidObjectID(v)) OMDisposeObject(&v);
    }
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    for (WindowPeek w = LMGetWindowList(); w != nullptr;) {
      ObjectID owner = GetWindowObjectID(&w->port);
      // Step on before disposing the owner, as that may free the window w points to.
      w = w->nextWindow;
      if (owner != 0 && OMValidObjectID(owner)) OMDisposeObject(&owner);
    }
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    nbtest::StopRecordingAlerts();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  ViewRecord* NewView() {
    ObjectID v = OMNewObject(kTViewSetClass, document_);
    EXPECT_NE(v, 0u);
    views_.push_back(v);
    return GetViewPtrFromId(v);
  }
  ObjectID Shape(const ViewRecord* view, Rect bounds) { return AddShape(document_, view, bounds); }
  // Takes ownership of the handle: the ids are copied out and it is disposed, so callers must not
  // use it again.
  static std::vector<ObjectID> Ids(Handle h) {
    std::vector<ObjectID> ids;
    for (UInt32 i = 0; i < IdListCount(h); ++i) ids.push_back(reinterpret_cast<const ObjectID*>(*h)[i]);
    if (h != nullptr) DisposeHandle(h);
    return ids;
  }
  /* Every item of the view, front first. */
  static std::vector<ObjectID> Items(const ViewRecord* view) {
    ComPartListMessage m{};
    m.header.target = view->pageComposite;
    m.header.code = kComPartList;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return Ids(m.list);
  }
  static std::vector<ObjectID> Selected(const ViewRecord* view) {
    ItemWordMessage m{};
    m.header.target = view->pageComposite;
    m.header.code = kComSelectedCopy;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    // The message's value word carries a handle here, which Ids disposes.
    return Ids(reinterpret_cast<Handle>(m.value));
  }
  static Rect Bounds(ObjectID item) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemGetBounds;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.rect;
  }
  static void Select(ObjectID item) { EXPECT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone); }
  static std::string ListText(SInt16 list, SInt16 item) {
    Str255 text;
    GetIndString(text, list, item);
    // Pascal string: byte 0 is the length, so 3,'C','u','t' gives "Cut".
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  std::vector<ObjectID> views_;
};

}  // namespace viewtest

#endif
