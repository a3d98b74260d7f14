/*
** New Variables: the dialog's count makes that many empty columns with the
** sheet's row count and the next default names, in one undoable step;
** cancelling or a count below 1 changes nothing.
*/
#include <gtest/gtest.h>

#include <string>

#include "data_set.h"
#include "datasheet_editing.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "tests/ui/dialog_fixture.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

// Fixture for running the New Variables command on a small sheet: SetUp builds a document holding
// the data set "Sheet" with two double columns of four rows. A test queues its answers to the
// dialog with Script, calls the command, then reads the columns back. GetDataSetColumnCount also
// counts the input column, so each test starts at a count of 3, not 2.
class NewVariablesTest : public nbtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    program_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(program_, 0);
    stepper_ = OMNewObject(enderClass_, 0);
    nbtest::RecordAlerts(1);
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, PStr("Sheet").bytes, &dataSet_), kOMDone);
    Handle ids = NewHandle(2 * sizeof(ObjectID));
    for (int c = 0; c < 2; ++c) {
      const ObjectID v = OMNewObject(kTDataVariableClass, document_);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      ASSERT_EQ(SetVariableRowCount(v, 4), kOMDone);
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
    }
    // Only the list of ids is passed here; the handle stays the caller's and is disposed on the
    // next line.
    ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, 2, ids, -2), kOMDone);
    DisposeHandle(ids);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(dataSet_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    // Queued tasks name the stepper, so they go before the object does.
    RemoveAllOfObjectsTasks(stepper_);
    OMDisposeObject(&stepper_);
    // TearDown also runs when an ASSERT in SetUp has failed, so the file is closed only if it was
    // really opened; program_ starts at -1 for this.
    if (program_ > 0) CloseResFile(program_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    DialogTest::TearDown();
  }
  // Replaces any earlier steps and queues the stepper. Call it before the command, because the
  // test gets no control back until the dialog has been answered.
  void Script(std::vector<std::function<void(ObjectID)>> steps) {
    Steps().assign(steps.begin(), steps.end());
    AppendTaskToQueue(stepper_, 0);
  }
  void TypeInto(ObjectID d, SInt16 item, const std::string& text) {
    DlgSelectEditText(d, item);
    // Typing replaces the text selected above. An empty string would type nothing and leave the
    // old text, so a backspace is sent to delete it.
    Type(text.empty() ? std::string("\x08") : text);
  }
  std::string ColumnName(SInt32 column) {
    Str255 name;
    GetVariableName(GetDataSetColumnVariable(dataSet_, column), name);
    return nbtest::Text(name);
  }

  SInt16 program_ = -1;
  ObjectID stepper_ = 0, document_ = 0, dataSet_ = 0;
};

TEST_F(NewVariablesTest, ThreeNewColumnsAfterTwoAreNamedThreeFourAndFive) {
  Script({[&](ObjectID d) {
    TypeInto(d, 3, "3");
    Type("\r");
  }});
  ASSERT_EQ(NewVariablesCommand(dataSet_), kOMDone);
  // The two filled columns, three new ones and the input column. The new ones take places 3 to 5
  // and the input column moves to 6.
  ASSERT_EQ(GetDataSetColumnCount(dataSet_), 6);
  for (SInt32 c = 3; c <= 5; ++c) {
    const std::string name = ColumnName(c);
    EXPECT_EQ(name.substr(name.size() - 2), " " + std::to_string(c)) << name;
    const ObjectID v = GetDataSetColumnVariable(dataSet_, c);
    EXPECT_EQ(GetVariableRowCount(v), 4);
    EXPECT_EQ(GetVariableDataType(v), UInt32(kExtendedType));
  }
  // A single Undo must take all three columns away, from 6 back to 3.
  UndoWindowTransaction(dataSet_);
  EXPECT_EQ(GetDataSetColumnCount(dataSet_), 3);
}

TEST_F(NewVariablesTest, CancelOrACountBelowOneAddsNothing) {
  struct Case {
    const char* what;
    std::string count;
    const char* key;
  };
  const Case cases[] = {{"cancelled", "2", "\x1b"}, {"zero", "0", "\r"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Script({[&](ObjectID d) {
      TypeInto(d, 3, k.count);
      Type(k.key);
    }});
    // Cancelling and a count of 0 give the same status. Both cases use one sheet, so the second
    // also relies on the first having added no column.
    EXPECT_EQ(NewVariablesCommand(dataSet_), 5);
    EXPECT_EQ(GetDataSetColumnCount(dataSet_), 3);
  }
}

}  // namespace
