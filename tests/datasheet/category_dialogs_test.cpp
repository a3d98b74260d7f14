/*
** The category dialogs and rows inserted at a row boundary, driven by
** scripted answers to the program's own dialogs: levels added, changed,
** deleted and refused in the editor, Cancel putting the category back
** whether or not a transaction was already open, the chooser's answers
** (a category, a new one, none), the document's category list refusing to
** delete a category in use, and rows inserted, undone and cancelled; the
** sort key dialog's direction arrows over the same sheet.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_editing.h"
#include "datasheet_geometry.h"
#include "datasheet_window.h"
#include "list_control.h"
#include "modifier_keys.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "tests/ui/dialog_fixture.h"
#include "value_text.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

// Each test queues steps with Script and then calls a command that runs a dialog; the steps type
// and click in that dialog while the command waits, and the test checks the result afterwards. The
// shared sheet has one continuous column x holding 1 to 4, so a value also tells which row it came
// from.
class CategoryDialogsTest : public nbtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Installed before the program's resource file is opened and removed only after it is closed,
    // so that it is in place for as long as the file is open.
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    program_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    // A failed assertion leaves SetUp at once, but TearDown still runs. This is why TearDown tests
    // program_ and document_ before it releases them.
    ASSERT_GT(program_, 0);
    stepper_ = OMNewObject(enderClass_, 0);
    nbtest::RecordAlerts(1);
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, PStr("Sheet").bytes, &dataSet_), kOMDone);
    column_ = OMNewObject(kTDataVariableClass, document_);
    SetVariableAttributeFields(column_, kDoubleType, 0, kAppearanceContinuous, 0, 0);
    OMSetNameString(column_, PStr("x").bytes);
    ASSERT_EQ(SetVariableRowCount(column_, 4), kOMDone);
    for (SInt32 r = 1; r <= 4; ++r) {
      ASSERT_EQ(SetValueFromText(column_, r, PStr(std::to_string(r)).bytes, 1), noErr);
    }
    ASSERT_EQ(TackOneVariableOntoDataSet(dataSet_, column_), noErr);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    // The window's undo is dropped while the data set still exists; the document is disposed after
    // it.
    ForgetWindowUndo(dataSet_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    // Tasks still queued for the stepper go first, so that none is left naming a disposed object.
    RemoveAllOfObjectsTasks(stepper_);
    OMDisposeObject(&stepper_);
    if (program_ > 0) CloseResFile(program_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    DialogTest::TearDown();
  }

  // Replaces whatever steps an earlier dialog left, then queues the stepper. Call it before the
  // command under test, because that command does not return until its dialog has ended.
  void Script(std::vector<Step> steps) {
    Steps().assign(steps.begin(), steps.end());
    AppendTaskToQueue(stepper_, 0);
  }
  // The field's text is selected first so that typing replaces it. Empty text is sent as a
  // backspace, since typing nothing would leave the old text in place.
  void TypeInto(ObjectID d, SInt16 item, const std::string& text) {
    DlgSelectEditText(d, item);
    Type(text.empty() ? std::string("\x08") : text);
  }
  // Dialog items count from 1 and the vector from 0, so item 3 is items[2].
  void Press(ObjectID d, SInt16 item) { ClickIn(d, (*State(d))->items[size_t(item - 1)].rect); }
  /* A step that types a level text and adds it. */
  Step AddLevel(const std::string& text) {
    // The text is captured by value because the step runs long after AddLevel has returned.
    return [this, text](ObjectID d) {
      TypeInto(d, 7, text);
      Press(d, 3);
    };
  }
  // A null list fails the assertion, which leaves only this helper; the calling step goes on.
  static void SelectLine(ObjectID d, SInt16 item, SInt16 line) {
    ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(d), item);
    ASSERT_NE(list, nullptr);
    SetListSelection(list, line);
  }
  static void SelectObject(ObjectID d, ObjectID object) {
    ObjectListSelectObject(GetItemListPtr(GetCmdoDialogStateHdl(d), 4), object);
  }

  // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void.
  // Levels count from 1, so levels[0] becomes level 1.
  ObjectID Category(const std::string& name, const std::vector<std::string>& levels) {
    ObjectID c = 0;
    EXPECT_EQ(CreateCategoryVariable(document_, PStr(name).bytes, SInt16(levels.size()), &c), noErr);
    for (size_t k = 0; k < levels.size(); ++k) {
      EXPECT_EQ(SetCategoryValueText(c, SInt16(k + 1), PStr(levels[k]).bytes), noErr);
    }
    return c;
  }
  // A category is itself a variable with one row per level, so its row count is its number of
  // levels.
  static std::vector<std::string> Levels(ObjectID category) {
    std::vector<std::string> out;
    for (SInt32 k = 1; k <= GetVariableRowCount(category); ++k) {
      Str255 text;
      EXPECT_EQ(GetCategoryValueText(category, SInt16(k), text), noErr);
      out.push_back(nbtest::Text(text));
    }
    return out;
  }
  static std::string Name(ObjectID object) {
    Str255 name;
    OMGetNameString(object, name);
    return nbtest::Text(name);
  }
  // Reads the row count afresh on each call, so the result also shows rows that were inserted or
  // taken away.
  std::vector<std::string> Column() {
    std::vector<std::string> out;
    for (SInt32 r = 1; r <= GetVariableRowCount(column_); ++r) {
      Str255 text;
      GetValueAsText(column_, r, text);
      out.push_back(nbtest::Text(text));
    }
    return out;
  }

  // Stays -1 until a file has been opened, which keeps TearDown from closing one that never was.
  SInt16 program_ = -1;
  ObjectID stepper_ = 0, document_ = 0, dataSet_ = 0, column_ = 0;
};

/* ---- rows at a boundary ---- */

TEST_F(CategoryDialogsTest, RowsAreInsertedBelowTheBoundaryInOneUndoableStep) {
  // The row is the boundary's upper neighbour: 0 inserts above the first row and 4 after the last.
  // With row 3 and count 2, rows 1 to 3 stay, the new rows are 4 and 5, and old row 4 moves to 6.
  struct Case {
    SInt32 row;
    std::string count;
    std::vector<int> old; /* where rows 1-4 end up */
    SInt32 rows;
  };
  const Case cases[] = {
      {3, "2", {1, 2, 3, 6}, 6},
      {0, "1", {2, 3, 4, 5}, 5},
      {4, "3", {1, 2, 3, 4}, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.row);
    // Capturing k by reference is sound because InsertRowsAt runs the step before this pass of the
    // loop ends.
    Script({[&](ObjectID d) {
      TypeInto(d, 3, k.count);
      Type("\r");
    }});
    ASSERT_EQ(InsertRowsAt(dataSet_, k.row), kOMDone);
    EXPECT_EQ(GetDataSetRowCount(dataSet_), k.rows);
    const std::vector<std::string> now = Column();
    ASSERT_EQ(SInt32(now.size()), k.rows);
    // For r = 4 in the first case old[3] is 6, so now[5] must read "4".
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(now[size_t(k.old[size_t(r - 1)] - 1)], std::to_string(r));
    /* The new rows are empty: not one of the old values. */
    for (SInt32 r = 1; r <= k.rows; ++r) {
      // Skips the rows that hold old values, which leaves only the inserted ones to test.
      if (std::find(k.old.begin(), k.old.end(), r) != k.old.end()) continue;
      for (const char* value : {"1", "2", "3", "4"}) EXPECT_NE(now[size_t(r - 1)], value) << r;
    }
    // One undo has to remove the whole insertion, however many rows it made. It also gives the
    // next case its four starting rows back.
    UndoWindowTransaction(dataSet_);
    EXPECT_EQ(Column(), (std::vector<std::string>{"1", "2", "3", "4"}));
  }
}

TEST_F(CategoryDialogsTest, ACancelledOrRefusedInsertionChangesNothingAndLeavesNothingToUndo) {
  /* A row outside 0..row count is refused before any dialog. */
  EXPECT_EQ(InsertRowsAt(dataSet_, 5), 206);
  // With four rows the valid boundaries are 0 to 4, so 5 and -1 lie just outside on either side.
  // No script is queued, as no dialog is expected.
  EXPECT_EQ(InsertRowsAt(dataSet_, -1), 206);
  Script({[&](ObjectID d) {
    TypeInto(d, 3, "9");
    Type("\x1b");
  }});
  // 5 is the status of a cancelled dialog, here as in EditCategory.
  EXPECT_EQ(InsertRowsAt(dataSet_, 2), 5);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 4);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  // Nothing may remain in either place: no transaction on top of the stack and none kept with the
  // document for undo.
  ObjectID kept = 0;
  EXPECT_EQ(GetDocumentsTransaction(document_, &kept), kOMDone);
  EXPECT_EQ(kept, 0u);
  /* A count the field refuses keeps the dialog open; Cancel then ends it. */
  Script({[&](ObjectID d) {
            TypeInto(d, 3, "0");
            Type("\r");
          },
          [&](ObjectID d) {
            // This step finds the refused count still in the field, which shows that Return did
            // not close the dialog.
            EXPECT_EQ(Text(d, 3), "0");
            Type("\x1b");
          }});
  EXPECT_EQ(InsertRowsAt(dataSet_, 2), 5);
  EXPECT_EQ(GetDataSetRowCount(dataSet_), 4);
}

TEST_F(CategoryDialogsTest, CommandClickOnARowBoundaryOfTheSheetInsertsRowsThere) {
  DataSetWindow* w = NewDataSetWindow(dataSet_, PStr("Sheet").bytes);
  ASSERT_NE(w, nullptr);
  ShowWindow(w->port);
  SelectWindow(w->port);
  // The pane rectangles read below come from this layout, so it has to be brought up to date
  // first.
  RelayoutDataSetWindow(w);
  /* On the line below row 2 in the row numbers of the bottom-left pane. */
  const Rect strip = w->g.panes[1].rowNumbers;
  // Only the bottom edge of this cell is used. It gives the height of the line under row 2, while
  // the row number strip gives the horizontal position.
  const Rect cell = PaneCellRect(w->g, 2, 1, 2);
  EventContext e{};
  e.local = Point{SInt16(cell.bottom), SInt16((strip.left + strip.right) / 2)};
  // LocalToGlobal converts by the current port, so the sheet's port must be set before the event's
  // position is turned into a global one.
  SetPort(w->port);
  e.event.where = e.local;
  LocalToGlobal(&e.event.where);
  e.event.what = mouseDown;
  e.command = 1;
  e.window = w->port;
  e.object = dataSet_;
  WinEventMessage m{};
  m.header.target = dataSet_;
  m.header.code = kWinClick;
  m.context = &e;
  // Queued before the message is sent, because handling the click opens the dialog and the send
  // returns only after it has closed.
  Script({[&](ObjectID d) {
    TypeInto(d, 3, "2");
    Type("\r");
  }});
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  const std::vector<std::string> now = Column();
  // The sheet now reads 1, 2, new, new, 3, 4, which puts old row 3 at index 4.
  ASSERT_EQ(now.size(), 6u);
  EXPECT_EQ(now[1], "2");
  EXPECT_EQ(now[4], "3");
  // The window shows the data set, so it goes before TearDown disposes the document that holds it.
  DisposeDataSetWindow(&w);
}

/* ---- the category editor ---- */

TEST_F(CategoryDialogsTest, TheEditorAddsChangesAndDeletesLevels) {
  const ObjectID c = Category("Colours", {});
  // In the editor, item 6 is the name, 7 the level text and 8 the list of levels; items 3, 4 and 5
  // add, change and delete a level.
  Script({AddLevel("red"), AddLevel("green"), AddLevel("blue"),
          [&](ObjectID d) {
            /* The list's line 2 chosen: its text comes to the field. */
            SelectLine(d, 8, 2);
            // The levels are in the category while the dialog is still open, so additions do not
            // wait for OK.
            EXPECT_EQ(Levels(c), (std::vector<std::string>{"red", "green", "blue"}));
          },
          [&](ObjectID d) {
            TypeInto(d, 7, "teal");
            Press(d, 4);
          },
          [&](ObjectID d) {
            SelectLine(d, 8, 1);
            Press(d, 5);
          },
          [&](ObjectID d) {
            TypeInto(d, 6, "Hues");
            Type("\r");
          }});
  ASSERT_EQ(EditCategory(c), kOMDone);
  EXPECT_EQ(Name(c), "Hues");
  EXPECT_EQ(Levels(c), (std::vector<std::string>{"teal", "blue"}));
}

TEST_F(CategoryDialogsTest, CancelPutsTheNameAndLevelsBackWithOrWithoutAnOpenTransaction) {
  // Both passes must give the same result. The category names differ because the first one is
  // still in the document during the second pass.
  for (bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside a transaction" : "own transaction");
    const ObjectID c = Category(outer ? "Sizes" : "Shapes", {"small", "large"});
    ObjectID transaction = 0;
    if (outer) {
      ASSERT_EQ(OMBeginTransaction(PStr("Outer").bytes, &transaction), kOMDone);
    }
    Script({AddLevel("medium"),
            [&](ObjectID d) {
              SelectLine(d, 8, 1);
              Press(d, 5);
            },
            [&](ObjectID d) {
              TypeInto(d, 6, "Renamed");
              // Small is gone and medium was appended, so the edits have already reached the
              // category and Cancel has real changes to take back.
              EXPECT_EQ(Levels(c), (std::vector<std::string>{"large", "medium"}));
              Type("\x1b");
            }});
    EXPECT_EQ(EditCategory(c), 5);
    EXPECT_EQ(Name(c), outer ? "Sizes" : "Shapes");
    EXPECT_EQ(Levels(c), (std::vector<std::string>{"small", "large"}));
    if (outer) {
      // Cancel may undo only the editor's own work; the transaction opened by the caller must
      // still be on top.
      EXPECT_EQ(OMReturnTopTransaction(), transaction);
      (void)OMEndTransaction(transaction);
      OMDisposeObject(&transaction);
    } else {
      EXPECT_EQ(OMReturnTopTransaction(), 0u);
    }
  }
}

TEST_F(CategoryDialogsTest, OKIsRefusedForATakenNameOrNoLevels) {
  (void)Category("Colours", {"red"});
  const ObjectID c = Category("Other", {});
  int alerts = 0;
  Script({[&](ObjectID) {
            // Counted inside the step, just before Return, so that the next step measures only the
            // alert which that key causes.
            alerts = nbtest::AlertCount();
            Type("\r");
          },
          [&](ObjectID d) {
            /* Still open, after the "needs a level" stop. */
            EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
            EXPECT_EQ(nbtest::LastAlert().id, 600);
            EXPECT_EQ(nbtest::LastAlert().text, "A category needs at least one level.");
            // Add is pressed without typing a text, and the editor supplies "Level 1", as the last
            // check confirms.
            Press(d, 3);
          },
          [&](ObjectID d) {
            // Differs from the existing "Colours" only in case, so the check for a taken name must
            // ignore case.
            TypeInto(d, 6, "COLOURS");
            Type("\r");
          },
          [&](ObjectID d) {
            EXPECT_EQ(nbtest::LastAlert().text, "Another category of this document has that name.");
            // The field can be corrected and OK tried again, since the refusal left the editor
            // open.
            TypeInto(d, 6, "Shades");
            Type("\r");
          }});
  ASSERT_EQ(EditCategory(c), kOMDone);
  EXPECT_EQ(Name(c), "Shades");
  EXPECT_EQ(Levels(c), (std::vector<std::string>{"Level 1"}));
}

TEST_F(CategoryDialogsTest, LevelTextsAreRefusedOrQuestionedAndTheLevelLimitHolds) {
  // This fixture does not set the missing value text, so the test asks for the one in force.
  Str255 missing;
  GetMissingValueText(missing, kFalse);
  std::vector<std::string> many;
  // One level short of the limit of 255, so that a single accepted Add reaches it.
  for (int k = 1; k <= 254; ++k) many.push_back("L" + std::to_string(k));
  const ObjectID c = Category("Many", many);
  int alerts = 0;
  Script({[&](ObjectID d) {
            alerts = nbtest::AlertCount();
            TypeInto(d, 7, nbtest::Text(missing));
            Press(d, 3);
          },
          [&](ObjectID d) {
            /* Refused with a stop: nothing added. */
            EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
            EXPECT_EQ(nbtest::LastAlert().kind, 's');
            EXPECT_EQ(GetVariableRowCount(c), 254);
            // The refused text took up no level, so Add must still be enabled at 254.
            EXPECT_NE(DlgGetEnableState(State(d), 3), 0);
            TypeInto(d, 7, "2nd");
            Press(d, 3);
          },
          [&](ObjectID d) {
            /* Questioned (number first), then the 255th level's caution;
               added, and Add is disabled. */
            EXPECT_EQ(nbtest::AlertCount(), alerts + 3);
            // The three alerts are the stop for the missing symbol, the question about "2nd" and
            // the caution about the limit. Only the last can be inspected here, so the count
            // vouches for the question.
            EXPECT_EQ(nbtest::LastAlert().kind, 'c');
            EXPECT_EQ(nbtest::LastAlert().text, "A category can have at most 255 levels.");
            EXPECT_EQ(GetVariableRowCount(c), 255);
            EXPECT_EQ(DlgGetEnableState(State(d), 3), 0);
            // Deleting L1 brings the count back to 254, which must enable Add again.
            SelectLine(d, 8, 1);
            Press(d, 5);
          },
          [&](ObjectID d) {
            EXPECT_EQ(GetVariableRowCount(c), 254);
            EXPECT_NE(DlgGetEnableState(State(d), 3), 0);
            Type("\r");
          }});
  ASSERT_EQ(EditCategory(c), kOMDone);
  const std::vector<std::string> levels = Levels(c);
  ASSERT_EQ(levels.size(), 254u);
  // L1 was deleted and "2nd" added at the end, so the list runs from L2 to "2nd" and still has 254
  // levels.
  EXPECT_EQ(levels.front(), "L2");
  EXPECT_EQ(levels.back(), "2nd");
}

/* ---- the chooser ---- */

TEST_F(CategoryDialogsTest, TheChooserAnswersTheSelectedCategoryNoneOrANewOne) {
  // In the chooser, item 4 is the list of categories; items 1, 2 and 3 choose the selected one,
  // make a new one and answer none.
  const ObjectID a = Category("Apples", {"x"});
  const ObjectID b = Category("Bananas", {"y"});
  /* The current category is selected to begin with. */
  Script({[&](ObjectID) { Type("\r"); }});
  EXPECT_EQ(ChooseCategory(document_, column_, b), b);
  Script({[&](ObjectID d) {
    SelectObject(d, a);
    Press(d, 1);
  }});
  // The document is given as 0 here, yet Apples can still be chosen; column_ belongs to the same
  // document.
  EXPECT_EQ(ChooseCategory(0, column_, b), a);
  Script({[&](ObjectID d) { Press(d, 3); }});
  EXPECT_EQ(ChooseCategory(document_, column_, a), 0u);
  /* Choose without a selection stays; the run then ends with none. */
  Script({[&](ObjectID d) { Press(d, 1); }});
  EXPECT_EQ(ChooseCategory(document_, column_, 0), 0u);
  /* New: an empty category named after the column, edited. */
  Script({[&](ObjectID d) { Press(d, 2); }, AddLevel("low"), [&](ObjectID) { Type("\r"); }});
  // Pressing New opens the editor from within the chooser, so the second and third steps act on
  // the editor. Its OK ends both dialogs and the new category is the answer.
  const ObjectID made = ChooseCategory(document_, column_, a);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(OMGetObjectDocument(made), document_);
  EXPECT_EQ(Name(made), "Levels of x");
  EXPECT_EQ(Levels(made), (std::vector<std::string>{"low"}));
  /* A new category whose editing is cancelled is not kept. */
  UInt32 before = 0, after = 0;
  // The objects of the class are counted before and after, because a category left behind would
  // not show in the chooser's answer. The list handle that comes with each count is disposed here.
  Handle list = nullptr;
  OMCreateObjectList(kTCategoryTypeVariableClass, &before, &list);
  if (list != nullptr) DisposeHandle(list);
  // The Escape goes to the editor opened by New, so this cancels the new category rather than a
  // choice.
  Script({[&](ObjectID d) { Press(d, 2); }, [&](ObjectID) { Type("\x1b"); }});
  EXPECT_EQ(ChooseCategory(document_, column_, a), 0u);
  OMCreateObjectList(kTCategoryTypeVariableClass, &after, &list);
  if (list != nullptr) DisposeHandle(list);
  EXPECT_EQ(after, before);
}

TEST_F(CategoryDialogsTest, AContinuousRecodeTakesTheChosenCategoryOrIsNotMade) {
  const ObjectID c = Category("Bands", {"low", "high"});
  const SInt32 columns = GetDataSetColumnCount(dataSet_);
  // Answering none has to stop the command before a column is added, so the column count must not
  // change.
  Script({[&](ObjectID d) { Press(d, 3); }});
  EXPECT_EQ(NewDerivedColumnFrom(dataSet_, kTRecodeContinExpressionClass, column_), 0u);
  EXPECT_EQ(GetDataSetColumnCount(dataSet_), columns);
  Script({[&](ObjectID d) {
    SelectObject(d, c);
    Press(d, 1);
  }});
  const ObjectID recoded = NewDerivedColumnFrom(dataSet_, kTRecodeContinExpressionClass, column_);
  ASSERT_NE(recoded, 0u);
  // The source column holds doubles, but its recode holds levels, so the new column has the
  // enumerated type and takes its texts from the chosen category.
  EXPECT_EQ(GetVariableDataType(recoded), UInt32(kEnumType));
  EXPECT_EQ(GetVariableCategory(recoded), c);
}

/* ---- the document's category list ---- */

TEST_F(CategoryDialogsTest, TheListDeletesOnlyCategoriesNothingUses) {
  const ObjectID used = Category("Used", {"a"});
  const ObjectID spare = Category("Spare", {"b"});
  // This nominal column refers to the category, which is what makes its deletion be refused below.
  const ObjectID nominal = OMNewObject(kTDataVariableClass, document_);
  SetVariableAttributeFields(nominal, kEnumType, 0, kAppearanceNominal, 0, used);
  ASSERT_EQ(TackOneVariableOntoDataSet(dataSet_, nominal), noErr);
  int alerts = 0;
  Script({[&](ObjectID d) {
            // In this list, item 4 holds the categories; item 1 edits the selected one, item 2
            // deletes it and item 3 ends the dialog.
            alerts = nbtest::AlertCount();
            SelectObject(d, used);
            Press(d, 2);
          },
          [&](ObjectID d) {
            EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
            EXPECT_EQ(nbtest::LastAlert().id, 600);
            EXPECT_EQ(nbtest::LastAlert().text, "This category is used by other objects and cannot be deleted.");
            SelectObject(d, spare);
            Press(d, 2);
          },
          [&](ObjectID d) {
            /* Gone from the document (kept only for undo). */
            EXPECT_FALSE(ItsACategoryVariable(spare));
            // A category in use cannot be deleted but may still be edited, so its new name must
            // hold afterwards.
            SelectObject(d, used);
            Press(d, 1);
          },
          [&](ObjectID d) {
            /* The editor over the list. */
            TypeInto(d, 6, "In use");
            Type("\r");
          },
          [&](ObjectID d) { Press(d, 3); }});
  EXPECT_EQ(EditCategoryList(dataSet_, document_), kOMDone);
  EXPECT_TRUE(OMValidObjectID(used));
  EXPECT_EQ(Name(used), "In use");
  // The refusal, the deletion and the nested edit must leave no transaction open once the list has
  // closed.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

/* A press on a key's arrow flips its direction at once and leaves the key
   list's selection as it was, selected line or none. */
TEST_F(CategoryDialogsTest, TheSortKeyArrowFlipsTheDirectionWithoutTouchingTheSelection) {
  // A new key starts ascending, so one press sorts downwards and a second press restores the
  // upward order.
  struct Case {
    const char* what;
    bool selectFirst;
    int arrowPresses;
    std::vector<std::string> sorted;
  } cases[] = {
      {"one press, nothing selected", false, 1, {"4", "3", "2", "1"}},
      {"one press on the selected key", true, 1, {"4", "3", "2", "1"}},
      {"two presses", false, 2, {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    /* Rows 3, 1, 4, 2 so that either direction moves them. */
    const char* start[] = {"3", "1", "4", "2"};
    for (SInt32 r = 1; r <= 4; ++r) ASSERT_EQ(SetValueFromText(column_, r, PStr(start[r - 1]).bytes, 1), noErr);
    std::vector<SInt16> selectedAfter;
    auto keyList = [this](ObjectID d) { return GetItemListPtr(State(d), 7); };
    // The arrow is hit close to the line's left edge, 4 pixels in and 4 down, where a press must
    // not count as selecting the line.
    auto arrow = [this, keyList](ObjectID d) {
      Rect line;
      GetListRect(keyList(d), 1, &line);
      ClickAt(d, Point{SInt16(line.top + 4), SInt16(line.left + 4)});
    };
    std::vector<Step> steps = {
        [this](ObjectID d) {
          Rect line;
          GetListRect(GetItemListPtr(State(d), 6), 1, &line);
          ClickIn(d, line);
        },
        [this](ObjectID d) { Press(d, 3); },
    };
    if (c.selectFirst) {
      steps.push_back([this, keyList](ObjectID d) {
        Rect line;
        GetListRect(keyList(d), 1, &line);
        // Clicks near the right end of the line, well away from the arrow, so that the key is
        // selected without its direction changing.
        ClickAt(d, Point{SInt16((line.top + line.bottom) / 2), SInt16(line.right - 10)});
      });
    }
    for (int n = 0; n < c.arrowPresses; ++n) {
      steps.push_back(arrow);
      // The count is read in a step of its own, after the one that made the press. The vector is
      // captured by reference and outlives the dialog.
      steps.push_back([&selectedAfter, keyList](ObjectID d) {
        selectedAfter.push_back(GetListSelectCount(keyList(d)));
      });
    }
    steps.push_back([this](ObjectID d) { Press(d, 1); });
    Script(steps);
    ASSERT_EQ(SortRowsCommand(dataSet_), kOMDone);
    EXPECT_EQ(Column(), c.sorted);
    // Makes sure that the reading steps really ran; with an empty vector the loop below would pass
    // without testing anything.
    ASSERT_EQ(selectedAfter.size(), size_t(c.arrowPresses));
    for (SInt16 count : selectedAfter) EXPECT_EQ(count, c.selectFirst ? 1 : 0);
    // Drops the undo of this sort before the next case writes its starting values.
    ForgetWindowUndo(dataSet_);
  }
}

}  // namespace

