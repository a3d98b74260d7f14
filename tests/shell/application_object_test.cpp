// The application object: its stored preferences (defaults, a damaged
// record, the checksum of what it writes), program start and the first
// idle moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "application_object.h"
#include "browsers.h"
#include "hints.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "om_transactions.h"
#include "support/pascal_text.h"
#include "om_classes.h"
#include "support/finger_values.h"
#include "support/recalc_preference.h"
#include "support/scratch_preferences.h"
#include "variables.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "shell_fixture.h"

namespace {

class Application : public shelltest::ShellTest {
 protected:
  void SetUp() override { Install(""); }
  void TearDown() override {
    ShellTest::TearDown();
    nbtest::DropScratchPreferences();
    ResetAppPreferences();
  }
  /* The record is read when the class is initialised. */
  void Install(const std::string& record) {
    if (app_ != nullptr) ShellTest::TearDown();
    nbtest::UseScratchPreferences();
    ResetAppPreferences();
    if (!record.empty()) nbtest::SetNamedPreferenceBytes("APPL", record);
    ShellTest::SetUp();
    /* The fixture's stand-in answers for opening files; here the program's
       own application object is under test. */
    ReplaceApplicationObject(previousApp_);
    ClearTaskQueue();
  }
  static std::string Stored(const AppPreferences& p) {
    UInt8 bytes[kAppPreferencesBytes];
    EXPECT_TRUE(StoreAppPreferences(p, bytes));
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
};

TEST_F(Application, WithoutARecordTheDefaultsApply) {
  ASSERT_NE(ApplicationObject(), 0u);
  SInt16 font = -1, size = -1;
  GetAppFontAndSize(&font, &size);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(font, GetAppFont());
  EXPECT_EQ(GetAppPreferenceByte(0), 0);
  EXPECT_EQ(GetAppPreferenceByte(1), 0);
  EXPECT_EQ(GetAppPreferenceByte(2), 1);
  EXPECT_EQ(GetAppPreferenceByte(3), 0) << "no fourth option";
  EXPECT_TRUE(LoadAppPreferencesFlag());
}

TEST_F(Application, TheStoredRecordIsChecksummedOverItsOtherThirtyBytes) {
  AppPreferences p{};
  p.startup = 0;
  p.tempInSystem = 0;
  p.font = -2;  // bytes FE FF: both count as negative
  p.size = 12;
  p.options[0] = 0x90;
  p.options[2] = 1;
  const std::string bytes = Stored(p);
  ASSERT_EQ(bytes.size(), 34u);
  SInt32 sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (i < 4 || i >= 8) sum += SInt8(bytes[i]);
  const UInt32 checksum = UInt8(bytes[4]) | UInt8(bytes[5]) << 8 | UInt8(bytes[6]) << 16 | UInt32(UInt8(bytes[7])) << 24;
  EXPECT_EQ(checksum, UInt32(sum));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x01\x00", 4)) << "version 0x00010002, little-endian";
  EXPECT_EQ(UInt8(bytes[10]), 0xFE);
  EXPECT_EQ(UInt8(bytes[12]), 12);
}

TEST_F(Application, OnlyASoundRecordIsUsedAndADamagedOneIsRemoved) {
  AppPreferences p{};
  p.tempInSystem = 0;
  p.font = 4;
  p.size = 12;
  p.options[1] = 1;
  std::string damaged = Stored(p);
  damaged[12] = 13;
  std::string older = Stored(p);
  older[0] = 1;
  struct Case {
    const char* what;
    std::string record;
    bool used;
  } cases[] = {{"a sound record", Stored(p), true},
               {"a wrong checksum", damaged, false},
               {"another version", older, false},
               {"a short record", Stored(p).substr(0, 20), false}};
  for (const Case& c : cases) {
    Install(c.record);
    SInt16 font = 0, size = 0;
    GetAppFontAndSize(&font, &size);
    EXPECT_EQ(size, c.used ? 12 : 8) << c.what;
    EXPECT_EQ(LoadAppPreferencesFlag() != 0, !c.used) << c.what;
    EXPECT_EQ(GetAppPreferenceByte(1), c.used ? 1 : 0) << c.what;
    if (!c.used && c.record.size() == 34) {
      EXPECT_EQ(nbtest::NamedPreferenceBytes("APPL"), "") << c.what << ": removed from the file";
    }
  }
}

TEST_F(Application, ProgramStartMakesTheToolObjectsInOrderAndTheIdleTaskShowsHints) {
  ObjectID app = ApplicationObject();
  ASSERT_NE(app, 0u);
  /* The fixture's start-up sent the program start (20). */
  EXPECT_TRUE(OMIsMemberOf(ExpressionCategory(), kTCategoryTypeVariableClass)) << "the keyword category";
  EXPECT_TRUE(OMIsMemberOf(ResultsBrowser(), kTResultsGrazerClass));
  ObjectID hints = ApplicationHintsObject();
  ASSERT_NE(hints, 0u);
  EXPECT_TRUE(OMIsMemberOf(hints, kTHintsClass));
  EXPECT_FALSE(HintsWindowShowing()) << "made hidden until the first idle moment";

  EXPECT_FALSE(StartupIdlePassed());
  EXPECT_EQ(OMSendSimpleMsg(app, kOMRunTask), kOMDone);
  EXPECT_TRUE(StartupIdlePassed());
  EXPECT_TRUE(HintsWindowShowing()) << "hints are wished by default";
  EXPECT_EQ(ApplicationHintsObject(), hints);
}

/* The row-set keywords bind only to the category the program start makes:
   x = 2, 4, 9, missing, 5 with rows 2 and 5 excluded. */
TEST_F(Application, FormulasOverRowSetsBindToTheKeywordCategoryOfTheProgramStart) {
  ASSERT_NE(ExpressionCategory(), 0u);
  InitDataTypeTable();
  nbtest::UseRecalcPreference(0);
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  ObjectID dataSet = 0;
  ASSERT_EQ(CreateNewDataSet(doc, kTDataSetClass, nbtest::PStr("Rows"), &dataSet), kOMDone);
  auto column = [&](const char* name, const std::vector<double>& values) {
    ObjectID v = OMNewObject(kTDataVariableClass, doc);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(v, nbtest::PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) {
      Finger f = nbtest::Make(kDoubleType, values[i]);
      if (std::isnan(values[i])) ReturnMissing(&f);
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    return v;
  };
  const ObjectID x = column("x", {2, 4, 9, NAN, 5});
  const ObjectID result = column("r", {0, 0, 0, 0, 0});
  Handle ids = NewHandle(2 * sizeof(ObjectID));
  reinterpret_cast<ObjectID*>(*ids)[0] = x;
  reinterpret_cast<ObjectID*>(*ids)[1] = result;
  ASSERT_EQ(TackVariablesOntoDataSet(dataSet, 2, ids, -2), kOMDone);
  DisposeHandle(ids);
  ASSERT_EQ(DataVariableSetInclusionVariable(x, column("in", {1, 0, 1, 1, 0})), noErr);

  struct Case {
    const char* text;
    double mean;
  } cases[] = {{"Mean(x, AllRows)", (2 + 4 + 9 + 5) / 4.0},
               {"Mean(x, IncludedRows)", (2 + 9) / 2.0},
               {"Mean(x, ExcludedRows)", (4 + 5) / 2.0}};
  for (const Case& c : cases) {
    ObjectID formula = OMNewObject(kTGenericExpressionClass, doc);
    ASSERT_EQ(ExpressionSetText(formula, UInt32(std::strlen(c.text)), c.text), kOMDone);
    ASSERT_EQ(ExpressionCompile(formula, dataSet, result), kOMDone) << c.text;
    ASSERT_EQ(ExpressionEvaluate(formula, result, 0), kOMDone) << c.text;
    for (UInt32 row = 1; row <= 5; ++row) {
      Finger f;
      ClearFinger(&f);
      double got = NAN;
      if (GetValue(&f, result, row, 0, nullptr) == noErr && !IsMissing(&f)) ConvertType(&f, &got);
      DisposeFinger(&f);
      EXPECT_DOUBLE_EQ(got, c.mean) << c.text << " row " << row;
    }
  }
  while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
  OMDisposeObject(&doc);
}

}  // namespace
