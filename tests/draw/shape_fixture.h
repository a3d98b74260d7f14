/*
** Fixture of the shape tests: the view item fixture with shapes made in
** the stand-in view, scripted creation (500), style messages, undo of one
** transaction, and an off-screen port to draw into.
*/
#ifndef NB_TESTS_DRAW_SHAPE_FIXTURE_H
#define NB_TESTS_DRAW_SHAPE_FIXTURE_H

#include <vector>

#include "draw_fixture.h"
#include "om_classes.h"
#include "platform/events/events_internal.h"
#include "om_documents.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "view_shapes.h"

namespace drawtest {

/* The document's undoable transaction, 0 when there is none. */
inline ObjectID DocumentTransaction(ObjectID document) {
  ObjectID t = 0;
  EXPECT_EQ(GetDocumentsTransaction(document, &t), kOMDone);
  return t;
}

class ShapeTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    view_->penWidth = 0x00010000;
    view_->penPattern = 1;
    view_->penColor = RGBColor{0, 0, 0};
    view_->fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  }
  /* A shape of class `c` attached to the view (taking its style). */
  ObjectID NewShape(ClassID c, Rect bounds = Rect{0, 0, 0, 0}) {
    ObjectID item = OMNewObject(c, document_);
    EXPECT_NE(item, 0u);
    Attach(item, page_);
    if (!EqualRect(&bounds, &kNone)) {
      EXPECT_EQ(SetBounds(item, bounds), kOMDone);
    }
    return item;
  }
  /* Made by the tool: a click at `click`, then the scripted drag. */
  ObjectID Create(ClassID c, Point click, const std::vector<Point>& track, bool shift = false) {
    ObjectID item = NewShape(c);
    ViewScriptMouseForTesting(track, shift);
    ItemPointMessage m{};
    m.header.target = item;
    m.header.code = kItemCreateByDrag;
    m.point = click;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return item;
  }
  template <typename T>
  T Record(ObjectID item) {
    Handle h = OMGetObjectData(item);
    EXPECT_NE(h, nullptr);
    EXPECT_GE(GetHandleSize(h), Size(sizeof(T)));
    return *reinterpret_cast<T*>(*h);
  }
  static ItemStyleAttributes Style(ObjectID item) {
    ItemStyleAttributes a{};
    ItemStyleMessage m{};
    m.header.target = item;
    m.header.code = kItemGetStyle;
    m.style = &a;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return a;
  }
  static void SetStyle(ObjectID item, const ItemStyleAttributes& a) {
    ItemStyleAttributes copy = a;
    ItemStyleMessage m{};
    m.header.target = item;
    m.header.code = kItemSetStyle;
    m.style = &copy;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  static void SetPenWidth(ObjectID item, Fixed width) {
    ItemStyleAttributes a{};
    a.present = kStylePenWidth;
    a.penWidth = width;
    SetStyle(item, a);
  }
  static bool Valid(ObjectID item) {
    OMValidateMessage m{};
    m.header.target = item;
    m.header.code = kOMValidate;
    m.valid = 1;
    OMSendMessage(&m.header);
    return m.valid != 0;
  }
  /* Runs `change` in one transaction, then undoes it; `between` sees the
     changed state. Answers the redo transaction (the caller disposes it). */
  template <typename Change, typename Between>
  ObjectID DoThenUndo(Change change, Between between) {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Change"), &t), kOMDone);
    change();
    EXPECT_EQ(OMEndTransaction(t), kOMDone);
    between();
    ObjectID redo = 0;
    EXPECT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    OMDisposeObject(&t);
    return redo;
  }
  /* A copy of `item` read back from its stored form. */
  ObjectID ReadBack(ObjectID item) {
    const std::string bytes = Stored(item);
    ObjectID copy = OMNewObject(OMGetObjectClass(item), document_);
    EXPECT_EQ(Read(copy, bytes), kOMDone);
    // The view and owner ids (bytes 4-11) name objects of the writer's document.
    EXPECT_EQ(Stored(copy).substr(12), bytes.substr(12));
    return copy;
  }
  void Draw(ObjectID item) { OMSendSimpleMsg(item, kItemDraw); }

  static constexpr Rect kNone{0, 0, 0, 0};
};


/* Shapes made by clicking (polygons, splines): a 200 by 200 port and an
   empty event queue, the tool's later mouse-downs posted before it runs. */
class ClickedShapeTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    port_ = nbtest::NewTestPort(200, 200);
    FlushEvents(everyEvent, 0);
  }
  void TearDown() override {
    FlushEvents(everyEvent, 0);
    nbtest::DisposeTestPort(port_);
    ShapeTest::TearDown();
  }
  /* The class's tool: a click at `first`, then mouse-downs at `clicks`. */
  ObjectID ClickOut(ClassID c, Point first, const std::vector<Point>& clicks) {
    for (const Point& p : clicks) nbevents::PostEventAt(mouseDown, 0, p);
    ObjectID shape = NewShape(c);
    ItemPointMessage m{};
    m.header.target = shape;
    m.header.code = kItemCreateByDrag;
    m.point = first;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return shape;
  }
  GrafPtr port_ = nullptr;
};

}  // namespace drawtest

#endif
