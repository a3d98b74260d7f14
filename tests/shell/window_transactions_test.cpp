// Window transactions and notes: what ends up offered for undo and in the
// Edit menu, the refusals, and where notes go.
#include <gtest/gtest.h>

#include <string>

#include "om_documents.h"
#include "om_transactions.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "shell/shell_internal.h"
#include "shell_fixture.h"
#include "window_fixture.h"
#include "window_objects.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;
using nbtest::Text;
using shelltest::CellValue;
using shelltest::SetCell;
using shelltest::WindowScript;

// Begins and ends transactions through a window object and checks what its document then holds for
// undo, what the Edit menu offers and how often the window was told of a change. The first fixture
// builds one document with a window and a cell, plus an Edit menu of a single item. A cell change
// made between begin and end is what makes a transaction worth keeping. The window class counts
// its messages in a script shared by the whole process, so the fixture resets it. A second fixture
// runs the program's own frame, where notes can be read from the status bar.
class WindowTransactions : public shelltest::LayerTest {
 protected:
  // The base goes first because Add() needs its registry. The document comes before the window and
  // the cell, which are both created in it.
  void SetUp() override {
    LayerTest::SetUp();
    cellClass_ = Add(shelltest::TestCellClass, kTObjectClass, "TestCell");
    windowClass_ = Add(shelltest::TestWindowClass, kTWindowClass, "TestWindow");
    edit_ = NewMenu(3, PStr("Edit"));
    AppendMenu(edit_, PStr("Undo"));
    InsertMenu(edit_, 0);
    // The script is a static that outlives the test, so counts left by an earlier one are cleared
    // before the window exists.
    WindowScript() = {};
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_NE(document_, 0u);
    window_ = OMNewObject(windowClass_, document_);
    ASSERT_NE(window_, 0u);
    cell_ = OMNewObject(cellClass_, document_);
    ASSERT_NE(cell_, 0u);
  }
  // Disposes any transaction still open, one at a time from the top, so a test that stopped
  // halfway leaves none behind. This needs the registry, which the base disposes afterwards.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    // The menu leaves the menu bar before its memory is freed.
    DeleteMenu(3);
    DisposeMenu(edit_);
    LayerTest::TearDown();
  }
  // Registers the class and initializes it at once, so that objects of it can be made as soon as
  // this returns.
  ClassID Add(OMDispatcher d, ClassID parent, const char* name) {
    Str255 pname;
    nbtest::SetPascal(pname, name);
    ClassID c = OMAddClass(registry_, d, parent, 'Test', pname);
    EXPECT_EQ(OMInitializeClass(c), kOMDone);
    return c;
  }
  // Returns 0 when the document has no transaction, open or finished.
  ObjectID DocumentTransaction() const {
    ObjectID t = 0;
    GetDocumentsTransaction(document_, &t);
    return t;
  }
  std::string UndoText() const {
    Str255 text;
    GetMenuItemText(edit_, 1, text);
    return Text(text);
  }
  static std::string Name(ObjectID object) {
    Str255 name;
    OMGetNameString(object, name);
    return Text(name);
  }
  // Bit 0 of enableFlags stands for the whole menu and bit 1 for its first item, hence the mask 2
  // for Undo.
  bool UndoEnabled() const { return ((**edit_).enableFlags & 2) != 0; }

  ClassID cellClass_ = 0, windowClass_ = 0;
  ObjectID document_ = 0, window_ = 0, cell_ = 0;
  MenuHandle edit_ = nullptr;
};

TEST_F(WindowTransactions, OnlyChangesThatCanBeUndoneReachTheEditMenu) {
  ASSERT_EQ(BeginWindowTransaction(window_, PStr("Typing")), noErr);
  EXPECT_EQ(EndWindowTransaction(window_), noErr);
  EXPECT_EQ(DocumentTransaction(), 0u) << "nothing changed: nothing to undo";
  EXPECT_EQ(WindowScript().documentChanges, 0) << "and the document is not marked changed";
  EXPECT_EQ(UndoText(), "Can't Undo");
  EXPECT_FALSE(UndoEnabled());

  ASSERT_EQ(BeginWindowTransaction(window_, PStr("Typing")), noErr);
  // Taken while the transaction is open, to show later that the very same object stays on offer
  // after the end.
  ObjectID typing = DocumentTransaction();
  // SetCell announces the change before writing, which is how the open transaction comes to record
  // the old value.
  SetCell(cell_, 5);
  EXPECT_EQ(EndWindowTransaction(window_), noErr);
  EXPECT_EQ(DocumentTransaction(), typing);
  EXPECT_EQ(WindowScript().documentChanges, 1);
  EXPECT_EQ(UndoText(), "Undo Typing");
  EXPECT_TRUE(UndoEnabled());

  // One message serves for both directions: sent again after an undo, it carries out the redo then
  // on offer.
  OMMessage undo{};
  undo.target = window_;
  undo.code = kWinUndo;
  ASSERT_EQ(OMSendMessage(&undo), kOMDone);
  // The cell's data was created cleared, so its value before the change to 5 was 0.
  EXPECT_EQ(CellValue(cell_), 0) << "undo puts the cell back";
  ObjectID redo = DocumentTransaction();
  EXPECT_NE(redo, 0u);
  // Undoing does not flip the old transaction but leaves a different object in its place, so an id
  // kept from before the undo is out of date.
  EXPECT_NE(redo, typing);
  EXPECT_EQ(UndoText(), "Redo Typing");
  ASSERT_EQ(OMSendMessage(&undo), kOMDone);
  EXPECT_EQ(CellValue(cell_), 5) << "redo makes the change again";
  EXPECT_EQ(UndoText(), "Undo Typing") << "undoing the redo offers the change again";

  ASSERT_EQ(BeginNonUndoableWindowTransaction(window_), noErr);
  EXPECT_EQ(Name(DocumentTransaction()), "?\xC0") << "beginning drops the earlier undo";
  SetCell(cell_, 9);
  EXPECT_EQ(EndWindowTransaction(window_), noErr);
  EXPECT_EQ(DocumentTransaction(), 0u) << "a non-undoable change is dropped as it ends";
  EXPECT_FALSE(UndoEnabled());
}

/* A view object ends its transactions through its own id, and it does not
   answer the document-changed notice: the change is still the one to undo. */
TEST_F(WindowTransactions, AnUnansweredChangeNoticeKeepsTheUndo) {
  // An object of the cell class stands in for the view: it has a document but passes the change
  // notice on to its parent class, where the test window would count it.
  const ObjectID plain = OMNewObject(cellClass_, document_);
  ASSERT_NE(plain, 0u);
  ASSERT_EQ(BeginWindowTransaction(plain, PStr("Change Options")), noErr);
  const ObjectID options = DocumentTransaction();
  SetCell(cell_, 3);
  EXPECT_EQ(EndWindowTransaction(plain), noErr);
  EXPECT_EQ(DocumentTransaction(), options);
}

constexpr UInt8 kReturnKeyCode = 0x24;

/* Alert hints go to alert 601 (the default): its text is the hint. */
std::string ShownHint() {
  Str255 text;
  // Reads back the first alert parameter, which still holds the hint after the alert has closed.
  PlatformParamText(0, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

TEST_F(WindowTransactions, RefusalsShowTheirNumberAsAnAlertHint) {
  // A refusal puts up an alert, so the Return that dismisses it is queued before the call. The
  // second refusal needs its own.
  display_->Type(kReturnKeyCode, 13);
  EXPECT_EQ(BeginWindowTransaction(0, PStr("X")), kWTNoDocument);
  EXPECT_EQ(ShownHint(), "The change could not be started (error 1).");

  ASSERT_EQ(BeginWindowTransaction(window_, PStr("Typing")), noErr);
  // Kept so that the refused second begin can be shown to have neither replaced nor renamed the
  // open transaction.
  ObjectID open = DocumentTransaction();
  display_->Type(kReturnKeyCode, 13);
  EXPECT_EQ(BeginWindowTransaction(window_, PStr("Again")), kWTAlreadyOpen);
  EXPECT_EQ(ShownHint(), "The change could not be started (error 4).");
  EXPECT_EQ(DocumentTransaction(), open) << "the open transaction stays untouched";
  EXPECT_EQ(Name(open), "Typing");
  EXPECT_EQ(EndWindowTransaction(window_), noErr);
}

TEST_F(WindowTransactions, NotesReachTheStatusBarAndTheLastNote) {
  // Longer than kMaxNoteLength, so the size checked below proves that the last note is cut.
  std::string longNote(100, 'n');
  EXPECT_EQ(SetNoteStringForWindow(window_, PStr(longNote.c_str())), kOMDone);
  EXPECT_EQ(Text(LastNote()).size(), size_t(kMaxNoteLength));
  EXPECT_EQ(IdleNoteShown(), 0);

  EXPECT_EQ(SetNoteStringForWindow(window_, nullptr), kOMNotHandled);

  // Neither call returns anything to compare; list 0 and a real list must both simply be accepted
  // here, without the program's frame.
  SetNoteStringFromResource(0, 3);
  SetNoteStringFromResource(615, 1);
}

/* Notes in the program's own frame: the status bar shows them. */
class WindowNotes : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Str255 name;
    nbtest::SetPascal(name, "NotedWindow");
    // ShellTest sets up the registry itself, so it is looked up through a class known to be in it.
    const ClassID c = OMAddClass(OMReturnClassRegistry(kTObjectClass), shelltest::TestWindowClass, kTWindowClass,
                                 'Test', name);
    ASSERT_EQ(OMInitializeClass(c), kOMDone);
    document_ = OMNewObject(kTDocumentClass, 0);
    window_ = OMNewObject(c, document_);
    ASSERT_NE(window_, 0u);
  }
  // Reads the text the frame's status bar holds, so a test sees what is shown and not merely what
  // was sent.
  static std::string StatusBar() { return nbshell::Frame()->m_wndStatusBar.m_text; }
  ObjectID document_ = 0, window_ = 0;
};

TEST_F(WindowNotes, NotesReachTheStatusBar) {
  display_->AdvanceClock(120);
  // A null text brings up the idle text, which is kept as the yardstick for the last check.
  SetStatusText(nullptr);
  const std::string idle = StatusBar();
  ASSERT_FALSE(idle.empty()) << "the idle text";
  const std::string longNote(100, 'n');
  EXPECT_EQ(SetNoteStringForWindow(window_, PStr(longNote.c_str())), kOMDone);
  EXPECT_EQ(StatusBar(), longNote) << "the status bar shows the whole note";
  EXPECT_EQ(Text(LastNote()).size(), size_t(kMaxNoteLength)) << "the last note is cut";

  SetNoteStringFromResource(615, 1);
  // A note taken from a resource is shown as it stands: ^0 is not filled in, unlike in the alert
  // hint, where the same sentence carries the error number.
  EXPECT_EQ(StatusBar(), "The change could not be started (error ^0).");
  SetNoteStringFromResource(0, 3);
  EXPECT_EQ(StatusBar(), idle) << "no list: the idle text replaces the note at once";
}

}  // namespace
