/*
** Dragging a graph's own parts: which drag a selection asks for (1509),
** and the drag of a single axis (1510), which takes the title of the
** axis's dimension along and marks the part as placed by the user.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphs.h"
#include "om_classes.h"
#include "tests/graph/graph_test_plot.h"
#include "view_set.h"

namespace drawtest {
namespace {

using graphplot::NextPlot;
using graphplot::Range;

constexpr Rect kArea{20, 30, 220, 330};
// The two offsets differ in size and sign, so a swap of horizontal and vertical or a lost sign
// shows up in the compared rectangles.
constexpr SInt16 kDh = 7, kDv = -4;

struct DraggedPart {
  int drags = 0;
  Point point{};
  // Copied into the message's changed field: 1 reports a move, 0 a drag that ended where it began.
  UInt8 moves = 1;
};
DraggedPart& Dragged() {
  // One static record links the message handler, a plain function without access to the fixture,
  // to the tests. It outlives each test, so SetUp resets it.
  static DraggedPart d;
  return d;
}

/* A part that reports a fixed move of its bounds when dragged, as an axis
   does after tracking the mouse. */
OMStatus MovingPart(OMMessage* m) {
  if (m->code == kItemDrag) {
    auto& c = OMArgs<ItemClickMessage>(m);
    ++Dragged().drags;
    Dragged().point = c.point;
    // The part's own bounds are only read here. The move is reported as a mapping from the old
    // rectangle to the shifted one, and applying it is left to the graph.
    const Rect from = ViewItemGetRect(m->target, kItemGetBounds);
    Rect to = from;
    OffsetRect(&to, kDh, kDv);
    MappingInit(&c.mapping, &from, &to);
    c.changed = Dragged().moves;
    return kOMDone;
  }
  return m->code == kOMClassInitialize || m->code == kOMClassDispose ? kOMDone : OMInheritMessage(m);
}

class GraphPartsTest : public graphplot::GraphPlotTest {
 protected:
  void SetUp() override {
    GraphPlotTest::SetUp();
    Dragged() = DraggedPart{};
    // The titles have to be set before the graph is made, because NextPlot describes the plot that
    // is created next.
    NextPlot().titles[0] = "Height";
    NextPlot().titles[1] = "Weight";
    graph_ = NewLaidOutGraph(Range(0, 10), Range(-5, 5), kArea);
    ASSERT_NE(Axis(graph_, 0), 0u);
    ASSERT_NE(Axis(graph_, 1), 0u);
    ASSERT_NE(Graph(graph_).xAxisTitle, 0u);
    ASSERT_NE(Graph(graph_).yAxisTitle, 0u);
  }
  void TearDown() override {
    Select({});
    GraphPlotTest::TearDown();
  }
  // Replaces the graph's selection outright, disposing the old handle first. An empty list leaves
  // a handle of length zero rather than null, and the copy is skipped.
  void Select(const std::vector<ObjectID>& parts) {
    Handle& selected = Graph(graph_).display.composite.selected;
    if (selected != nullptr) DisposeHandle(selected);
    selected = NewHandle(Size(parts.size() * sizeof(ObjectID)));
    if (!parts.empty()) std::memcpy(*selected, parts.data(), parts.size() * sizeof(ObjectID));
  }
  UInt32 Choice() {
    // The message starts zeroed and the send status is ignored, so an unanswered question reads as
    // 0, which matches no expected choice.
    ItemWordMessage m{};
    m.header.target = graph_;
    m.header.code = kComDragChoice;
    OMSendMessage(&m.header);
    return UInt32(m.value);
  }
  ObjectID graph_ = 0;
};

TEST_F(GraphPartsTest, AnAxisAloneIsDraggedByItselfAndAPlotMovesTheContents) {
  const ObjectID x = Axis(graph_, 0), y = Axis(graph_, 1);
  const ObjectID plot = *reinterpret_cast<ObjectID*>(*Graph(graph_).display.innards);
  const ObjectID frame = Graph(graph_).frame;
  ASSERT_NE(frame, 0u);
  const struct {
    const char* what;
    std::vector<ObjectID> selected;
    UInt32 choice;
  } cases[] = {
      {"the x axis", {x}, 2},
      {"the y axis", {y}, 2},
      {"a plot", {plot}, 3},
      {"a plot and the frame", {frame, plot}, 3},
      {"an axis among others", {frame, y}, 3},
      /* Where the parents would leave the press without a move, the
         graph is grabbed whole. */
      {"the frame", {frame}, 3},
      {"nothing (the empty plot area)", {}, 3},
  };
  for (const auto& c : cases) {
    Select(c.selected);
    EXPECT_EQ(Choice(), c.choice) << c.what;
  }
}

/* The graph's first axis of a dimension is swapped for the moving part,
   which the graph then drags as it would the axis. */
TEST_F(GraphPartsTest, ADraggedAxisTakesTheTitleOfItsDimensionAlong) {
  const ClassID movingClass = AddClass(MovingPart, item_, "MovingPart", 'TMvP');
  for (int d = 0; d < 2; ++d) {
    // The drag runs once with a move and once without, since the title and the placed flag must
    // change only in the first case.
    for (UInt8 moves : {UInt8(1), UInt8(0)}) {
      Dragged() = DraggedPart{};
      Dragged().moves = moves;
      const ObjectID part = OMNewObject(movingClass, document_);
      ASSERT_EQ(ViewItemAttach(part, viewObject_, graph_), kOMDone);
      SetBounds(part, Rect{100, 100, 110, 200});
      Handle list = d == 0 ? Graph(graph_).xAxes : Graph(graph_).yAxes;
      // This reference points into the handle's block, so it is used at once, before later calls
      // can allocate. The restore below looks the slot up afresh.
      ObjectID& first = *reinterpret_cast<ObjectID*>(*list);
      const ObjectID axis = first;
      first = part;
      Select({part});
      const GraphRecord& g = Graph(graph_);
      const ObjectID own = d == 0 ? g.xAxisTitle : g.yAxisTitle;
      const ObjectID other = d == 0 ? g.yAxisTitle : g.xAxisTitle;
      const Rect ownBefore = Bounds(own), otherBefore = Bounds(other);

      ItemClickMessage m{};
      m.header.target = graph_;
      m.header.code = kItemDrag;
      // The point is v 21, h 31, outside the part's bounds, which start at 100, 100. The part
      // therefore gets the drag through the selection, not by lying under the click.
      m.point = Point{SInt16(kArea.top + 1), SInt16(kArea.left + 1)};
      EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
      EXPECT_EQ(Dragged().drags, 1) << d;
      EXPECT_EQ(Dragged().point.h, m.point.h) << "the click reaches the part";
      EXPECT_EQ(Dragged().point.v, m.point.v);
      EXPECT_EQ(m.changed, 0) << "the graph moved the part itself";

      // With a move, {100, 100, 110, 200} shifted by 7 across and -4 down becomes {96, 107, 106,
      // 207}.
      Rect moved = Rect{100, 100, 110, 200};
      Rect ownAfter = ownBefore;
      if (moves != 0) {
        OffsetRect(&moved, kDh, kDv);
        OffsetRect(&ownAfter, kDh, kDv);
      }
      const Rect b = Bounds(part), t = Bounds(own), o = Bounds(other);
      EXPECT_EQ(std::memcmp(&b, &moved, sizeof b), 0) << d << " moves " << int(moves);
      EXPECT_EQ(std::memcmp(&t, &ownAfter, sizeof t), 0) << d << " moves " << int(moves);
      EXPECT_EQ(std::memcmp(&o, &otherBefore, sizeof o), 0) << d;
      EXPECT_EQ(ViewItemTestFlags(part, kItemPlacedByUser) != 0, moves != 0) << d;

      // The selection and the axis list must both let go of the part before it is detached and
      // disposed, or the graph would keep the ID of a dead object into the next round.
      Select({});
      *reinterpret_cast<ObjectID*>(*(d == 0 ? Graph(graph_).xAxes : Graph(graph_).yAxes)) = axis;
      ViewItemSetViewAndOwner(part, 0, 0);
      // Disposal takes a pointer to the ID, and part is const, so a copy is passed.
      ObjectID gone = part;
      OMDisposeObject(&gone);
    }
  }
}

}  // namespace
}  // namespace drawtest
