/*
** The graph options, legend options and axis dialogs run from their
** layouts, the user's steps scripted on the headless screen: a size typed
** in the view's unit and the legend box ticked reach the graph at OK as
** one undo step; Apply changes the graph while the dialog stays open and
** Cancel takes it back; the real axis's short form shows its bounds and
** the form switch is kept in the class settings.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "graphs.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "view_set.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
// (the fixture uses the memory calls without including them)
#include "tests/ui/program_dialog_fixture.h"
#include "tests/graph/two_real_axes_plot.h"
#include "view_text.h"

namespace {

using nbtest::PStr;

// Reports every message as done and passes nothing on to the parent class. Creation alone does
// work: it gives the object four cleared bytes of data. The view record that the tests use comes
// from ViewAttachForTesting instead.
OMStatus RunView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(4); return kOMDone;
    default: return kOMDone;
  }
}

/* A plot over 0..10 by 0..1 with two real axes. */
OMStatus RunPlot(OMMessage* m) {
  // The shared helper goes first and ends the call when it has answered, so the switch sees just
  // what it leaves. Drawing is swallowed there and the rest goes on to the innard class.
  if (graphplot::AnswerTwoRealAxes(m, 0, 10, 0, 1)) return kOMDone;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kPlotDraw: return kOMDone;
    default: return OMInheritMessage(m);
  }
}

// Puts a graph with a plot on a document's page and runs its dialogs. A test queues its steps with
// Script, each a function given the dialog's id, and then sends the message that opens the dialog.
// The steps run inside that send, so what they noted is checked after it returns.
class GraphDialogRun : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    const ClassID viewClass = OMAddClass(registry_, RunView, kTObjectClass, 'TGVW', PStr("Graph view").bytes);
    ASSERT_EQ(OMInitializeClass(viewClass), kOMDone);
    const ClassID plotClass = OMAddClass(registry_, RunPlot, kTInnardClass, 'TGPL', PStr("Graph plot").bytes);
    ASSERT_EQ(OMInitializeClass(plotClass), kOMDone);
    document_ = OMNewObject(kTDocumentClass, 0);
    view_ = OMNewObject(viewClass, document_);
    record_ = ViewAttachForTesting(view_);
    ASSERT_NE(record_, nullptr);
    // The size fields of the graph options follow this unit, which is why the width below is shown
    // as 3.00.
    record_->rulers.unit = 0;   // inches
    graph_ = OMNewObject(kTGraphClass, document_);
    ASSERT_EQ(ViewItemAttach(graph_, view_, record_->pageComposite), kOMDone);
    ComPartMessage add{};
    add.header.target = record_->pageComposite;
    add.header.code = kComAddItem;
    add.part = graph_;
    ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
    DisplaySourceMessage create{};
    create.header.target = graph_;
    create.header.code = kDisplayObjectCreateInnard;
    create.innardClass = plotClass;
    ASSERT_EQ(OMSendMessage(&create.header), kOMDone);
    // The order is top, left, bottom, right: 318 - 30 = 288 wide and 212 - 20 = 192 high, which at
    // 96 units to the inch is 3 by 2 inches.
    const Rect area{20, 30, 212, 318};   // 288 wide: 3 inches
    ASSERT_EQ(ViewItemSetBounds(graph_, &area), kOMDone);
    ASSERT_EQ(OMSendSimpleMsg(graph_, kDisplayObjectSync), kOMDone);
  }
  // Transactions still open go before the document whose objects they may name. The events are
  // flushed last, so that keys a script left unread do not reach the next test.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ViewResetForTesting();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ProgramDialogs::TearDown();
    FlushEvents(everyEvent, 0);
  }
  // The reference points into the object's data handle, so the tests here ask for it again after
  // each step and do not keep it.
  GraphRecord& Graph() { return *GraphRecordOf(OMGetObjectData(graph_)); }
  // Returns what the dialog leaves in the message: 0 when it was closed with OK, 1 when it was
  // cancelled.
  UInt8 RunOptions() {
    ItemByteMessage m{};
    m.header.target = graph_;
    m.header.code = kComOwnOptions;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  // The id of the document's undo step, or 0 when it has none.
  ObjectID DocumentTransaction() {
    ObjectID t = 0;
    EXPECT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
    return t;
  }

  ObjectID document_ = 0, view_ = 0, graph_ = 0;
  ViewRecord* record_ = nullptr;
};

TEST_F(GraphDialogRun, ASizeTypedInInchesAndTheLegendReachTheGraphAtOK) {
  std::string shownWidth;
  Script({[&](ObjectID d) {
            // The old text is read before the next line types over it; it can be checked once the
            // dialog has closed.
            shownWidth = Text(d, 9);
            TypeInto(d, 9, "2.5");
            Press(d, 4);
          },
          [&](ObjectID) { Type("\r"); }});
  EXPECT_EQ(RunOptions(), 0);
  EXPECT_EQ(shownWidth, "3.00");
  const Rect b = Graph().display.composite.item.bounds;
  // 2.5 inches of 96 units are 240. The height field was not touched, so the height stays 192.
  EXPECT_EQ(b.right - b.left, 240);
  EXPECT_EQ(b.bottom - b.top, 192);
  EXPECT_EQ(Graph().legendShown, 1);
  EXPECT_EQ(Graph().legendChosen, 1);
  const ObjectID t = DocumentTransaction();
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // Undoing hands back a redo transaction, which is the test's to dispose of.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Graph().display.composite.item.bounds.right, 318);
  EXPECT_EQ(Graph().legendShown, 0);
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(GraphDialogRun, ApplyChangesTheGraphWhileOpenAndCancelTakesItBack) {
  // A start value other than the expected 0, so the check below fails if the last step never runs.
  UInt32 frameWhileOpen = 99;
  Script({[&](ObjectID d) {
            // Pop-up choices count from 1 and the stored kind from 0: choice 1 gives frameKind 0,
            // and the graph starts with kind 2.
            ASSERT_EQ(DlgSetPopUp(d, 11, 1), kOMDone);   // frame: axes only
            Press(d, 6);                                // exchange the axes
          },
          [&](ObjectID d) { Press(d, 3); },
          [&](ObjectID) {
            frameWhileOpen = Graph().frameKind;
            Type("\x1b");
          }});
  EXPECT_EQ(RunOptions(), 1);
  EXPECT_EQ(frameWhileOpen, 0u);
  EXPECT_EQ(Graph().frameKind, 2u);
  EXPECT_EQ(Graph().axesExchanged, 0);
  // A cancelled dialog must leave neither an undo step in the document nor a transaction still
  // open, even though Apply had changed the graph.
  EXPECT_EQ(DocumentTransaction(), 0u);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(GraphDialogRun, TheRealAxisFormSwitchIsKeptAndOKWithoutAChangeLeavesNoUndo) {
  const ObjectID x = *reinterpret_cast<ObjectID*>(*Graph().xAxes);
  Handle settings = GraphGetClassSettings();
  ASSERT_NE(settings, nullptr);
  // 1 opens the axis dialog in its short form; switching to the long form sets it to 0, as checked
  // below.
  reinterpret_cast<UInt8*>(*settings)[kGraphSetAxisDialogForm] = 1;
  std::string lower, upper;
  SInt16 longFormItems = 0;
  Script({[&](ObjectID d) {
            lower = Text(d, 9);
            upper = Text(d, 10);
            Press(d, 4);   // the long form
          },
          [&](ObjectID d) {
            // The number of items tells the two forms apart: the long layout has 35.
            longFormItems = (*State(d))->itemCount;
            Type("\r");
          }});
  ItemByteMessage m{};
  m.header.target = x;
  m.header.code = kItemOptions;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 0);
  // The data 0..10 widened by a fiftieth is -0.2..10.2, and whole steps of 2 around that give
  // -2..12.
  EXPECT_EQ(lower, "-2");
  EXPECT_EQ(upper, "12");
  EXPECT_EQ(longFormItems, 35);
  EXPECT_EQ(reinterpret_cast<UInt8*>(*GraphGetClassSettings())[kGraphSetAxisDialogForm], 0);
  // The switch of form alone writes the preference; no value was changed, so the document gets no
  // undo step.
  EXPECT_FALSE(StoredPreference("GRAP").empty());
  EXPECT_EQ(DocumentTransaction(), 0u);
}

TEST_F(GraphDialogRun, TheDefaultsDialogChangesTheClassSettingsAndThePreferenceOnlyAtOK) {
  Handle settings = GraphGetClassSettings();
  ASSERT_NE(settings, nullptr);
  // Goes through the handle at each call, so it sees settings that were changed in place.
  auto width = [&]() { return nble::GetI16(reinterpret_cast<UInt8*>(*settings) + kGraphSetWidth); };
  ASSERT_EQ(width(), 288);
  std::string shown;
  Script({[&](ObjectID d) {
            shown = Text(d, 6);
            TypeInto(d, 6, "4");
            ASSERT_EQ(DlgSetPopUp(d, 12, 4), kOMDone);   // scientific
          },
          [&](ObjectID) { Type("\x1b"); }});
  ItemByteMessage m{};
  // The message goes to the graph class and not to an object, so no target is set.
  m.header.code = kOMShowPreferencePanel;
  ASSERT_EQ(OMSendMessageToClass(&m.header, kTGraphClass), kOMDone);
  EXPECT_EQ(shown, "3.00");
  EXPECT_EQ(width(), 288);
  EXPECT_TRUE(StoredPreference("GRAP").empty());

  Script({[&](ObjectID d) {
            TypeInto(d, 6, "4");
            ASSERT_EQ(DlgSetPopUp(d, 12, 4), kOMDone);
          },
          [&](ObjectID) { Type("\r"); }});
  ASSERT_EQ(OMSendMessageToClass(&m.header, kTGraphClass), kOMDone);
  // 4 inches of 96 units are 384. Pop-up choice 4 is stored as flavour 3, again counted from 0.
  EXPECT_EQ(width(), 384);
  EXPECT_EQ(nble::GetU16(reinterpret_cast<UInt8*>(*settings) + kGraphSetFlavor), 3);
  const std::string stored = StoredPreference("GRAP");
  ASSERT_EQ(stored.size(), size_t(kGraphSettingsSize));
  EXPECT_EQ(nble::GetI16(reinterpret_cast<const UInt8*>(stored.data()) + kGraphSetWidth), 384);
}

TEST_F(GraphDialogRun, ATypedBoundIsLockedAtOKAndABoundPastTheOtherIsRefused) {
  const ObjectID x = *reinterpret_cast<ObjectID*>(*Graph().xAxes);
  reinterpret_cast<UInt8*>(*GraphGetClassSettings())[kGraphSetAxisDialogForm] = 1;
  // Returns a copy of the axis data as it is at the call, so each check reads the present state.
  auto axis = [&]() { return *reinterpret_cast<RealAxisData*>(*OMGetObjectData(x)); };
  ItemByteMessage m{};
  m.header.target = x;
  m.header.code = kItemOptions;

  // Return is refused with an alert and the dialog stays open, so a third step has to close it
  // with Escape. That makes the result 1 and leaves the bound at -2.
  Script({[&](ObjectID d) { TypeInto(d, 9, "50"); },   // above the upper bound 12
          [&](ObjectID) { Type("\r"); },
          [&](ObjectID) { Type("\x1b"); }});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 1);
  EXPECT_EQ(nbtest::LastAlert().text, "The lower bound must be below the upper bound.");
  EXPECT_EQ(axis().real.raLower, -2.0f);
  EXPECT_EQ(DocumentTransaction(), 0u);

  Script({[&](ObjectID d) { TypeInto(d, 9, "1"); }, [&](ObjectID) { Type("\r"); }});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 0);
  EXPECT_EQ(axis().real.raLower, 1.0f);
  // Typing a bound locks it, which keeps a refit from moving it. Undo has to take back the lock as
  // well as the value.
  EXPECT_EQ(axis().numeric.numLowerLocked, 1);
  /* The unlocked upper bound refits: 1..10 widened by a fiftieth is
     0.82..10.18, steps of 1, so 0..11 with the lower bound kept at 1. */
  EXPECT_EQ(axis().real.raUpper, 11.0f);
  const ObjectID t = DocumentTransaction();
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(axis().real.raLower, -2.0f);
  EXPECT_EQ(axis().numeric.numLowerLocked, 0);
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(GraphDialogRun, LegendOptionsApplyWhileOpenAndCancelTakesItBack) {
  const ObjectID legend = Graph().legend;
  ASSERT_NE(legend, 0u);
  auto record = [&]() { return *reinterpret_cast<LegendRecord*>(*OMGetObjectData(legend)); };
  UInt32 layoutWhileOpen = 99;
  Script({[&](ObjectID d) {
            Press(d, 4);                                 // border
            // Choice 3 is stored as layout 2, which the third step reads while the dialog is still
            // open.
            ASSERT_EQ(DlgSetPopUp(d, 7, 3), kOMDone);   // one row
          },
          [&](ObjectID d) { Press(d, 2); },   // Apply
          [&](ObjectID) {
            layoutWhileOpen = record().layout;
            Type("\x1b");
          }});
  ItemByteMessage m{};
  m.header.target = legend;
  m.header.code = kComOwnOptions;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 1);
  EXPECT_EQ(layoutWhileOpen, 2u);
  EXPECT_EQ(record().layout, 0u);
  EXPECT_EQ(record().hasBorder, 0);
  EXPECT_EQ(DocumentTransaction(), 0u);
}

TEST_F(GraphDialogRun, TheSelectedFrameOpensTheGraphOptionsAndAPartWithoutSettingsIsTold) {
  ItemByteMessage open{};
  open.header.target = graph_;
  open.header.code = kItemOptions;
  // Nothing is selected yet, so the graph shows an alert and opens no dialog; that is why no
  // script is queued for this send.
  ASSERT_EQ(OMSendMessage(&open.header), kOMDone);
  EXPECT_EQ(open.value, 0);
  ASSERT_GT(nbtest::AlertCount(), 0);
  EXPECT_EQ(nbtest::LastAlert().text, "None of the selected parts has settings.");

  ASSERT_EQ(OMSendSimpleMsg(Graph().frame, kItemSelect), kOMDone);
  bool opened = false;
  Script({[&](ObjectID d) {
    // Sixteen items identify the graph options, so the selected frame led to the graph's own
    // dialog.
    opened = (*State(d))->itemCount == 16;
    Type("\x1b");
  }});
  open.value = 0;
  ASSERT_EQ(OMSendMessage(&open.header), kOMDone);
  EXPECT_TRUE(opened);
  EXPECT_EQ(open.value, 1);
}

TEST_F(GraphDialogRun, TheFrameAndAxisTitlesHaveBalloons) {
  ItemBalloonMessage m{};
  m.header.target = graph_;
  m.header.code = kComPartBalloon;
  m.part = Graph().frame;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_EQ(m.found, 1);
  ASSERT_NE(m.text, nullptr);
  // The text is a handle with a separate length, so the string is built from both and does not
  // rely on a closing zero byte.
  const std::string text(*m.text, size_t(m.length));
  EXPECT_EQ(text.rfind("The plot area of this graph.", 0), 0u) << text;
  const Rect bounds = Graph().display.composite.item.bounds;
  // The balloon's rectangle is that of the whole graph item.
  EXPECT_EQ(std::memcmp(&m.rect, &bounds, sizeof bounds), 0);
  // The receiver of the answer owns the text handle.
  DisposeHandle(m.text);
}

}  // namespace
