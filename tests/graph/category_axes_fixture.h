/*
** Fixture of the category axes' tests: a 480 x 480 port to draw and
** measure labels in, and axes placed in the graph fixture's frame, which
** answers the graph's bounds.
*/
#ifndef NB_TESTS_GRAPH_CATEGORY_AXES_FIXTURE_H
#define NB_TESTS_GRAPH_CATEGORY_AXES_FIXTURE_H

#include "graph_axes.h"
#include "graph_fixture.h"
#include "support/qd_ascii.h"

namespace graphtest {

class CategoryAxisTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    InitGraf(&qd.thePort);
    GetPort(&savedPort_);
    const Rect bounds{0, 0, 480, 480};
    ASSERT_EQ(NewGWorld(&port_, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetPort(port_);
    EraseRect(&bounds);
  }
  void TearDown() override {
    SetPort(savedPort_);
    if (port_ != nullptr) DisposeGWorld(port_);
    GraphTest::TearDown();
  }

  /* An axis of class c in the frame (which answers the graph's bounds),
     its line from `start` to `end`, labels on `side`. */
  ObjectID NewAxis(ClassID c, Point start, Point end, SInt32 side) {
    ObjectID axis = OMNewObject(c, document_);
    EXPECT_NE(axis, 0u);
    AxisGraphMessage g{};
    g.header.target = axis;
    g.header.code = kAxisSetGraph;
    g.graph = frame_;
    EXPECT_EQ(OMSendMessage(&g.header), kOMDone);
    EXPECT_EQ(AxisSetLine(axis, start, end, side), kOMDone);
    return axis;
  }

  /* Whether the port's pixel differs from the corner's (white). */
  bool Ink(int h, int v) const {
    GrafPtr port = reinterpret_cast<GrafPtr>(port_);
    return nbtest::PortPixel(port, SInt16(h), SInt16(v)) != nbtest::PortPixel(port, 0, 0);
  }

  GrafPtr savedPort_ = nullptr;
  GWorldPtr port_ = nullptr;
};

}  // namespace graphtest

#endif
