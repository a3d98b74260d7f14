/*
** Level texts of a category: what is refused, what is only questioned,
** and which alerts stop the edit.
*/
#include <gtest/gtest.h>

#include "data_column.h"
#include "datasheet_editing.h"
#include "om_documents.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/recorded_alerts.h"
#include "value_text.h"
#include "variables.h"

namespace {

using nbtest::PStr;

// Holds a document whose category has levels red and blue, with fixed missing value texts and
// recorded alerts. The test passes candidate texts to LevelTextError and the resulting code to
// ShowCategoryError, whose answer and alert must both match the table.
class CategoryChecksTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    nbtest::RecordAlerts(1);
    GetMissingValueText(standard_, kFalse);
    GetMissingValueText(alternate_, kTrue);
    // The texts in force were saved just above, so "?" is certain to be the missing symbol here
    // and TearDown can put the old ones back.
    SetMissingValueTexts(PStr("?").bytes, PStr("•").bytes);
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateCategoryVariable(document_, PStr("Colours").bytes, 2, &category_), noErr);
    ASSERT_EQ(SetValueFromText(category_, 1, PStr("red").bytes, 1), noErr);
    ASSERT_EQ(SetValueFromText(category_, 2, PStr("blue").bytes, 1), noErr);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    SetMissingValueTexts(standard_, alternate_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DataTest::TearDown();
  }
  Str255 standard_{}, alternate_{};
  ObjectID document_ = 0, category_ = 0;
};

TEST_F(CategoryChecksTest, LevelTextsAreRefusedOrQuestionedByTheirForm) {
  // Levels 1 and 2 exist, so level 3 stands for one about to be added. "blue" is a duplicate
  // there, but not at level 2, which already holds it.
  struct Case {
    const char* text;
    SInt32 level;
    SInt16 code;
    bool stops;
  };
  const Case cases[] = {
      {"green", 3, kLevelOk, false},
      {"", 3, kLevelEmpty, true},
      {"?", 3, kLevelIsMissingSymbol, true},
      {"blue", 3, kLevelDuplicate, true},
      {"blue", 2, kLevelOk, false},  // its own text
      {"2nd", 3, kLevelStartsWithNumber, false},
      {"\"quoted\"", 3, kLevelNotAName, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const SInt16 code = LevelTextError(PStr(k.text).bytes, k.level, category_);
    EXPECT_EQ(code, k.code);
    const int before = nbtest::AlertCount();
    EXPECT_EQ(ShowCategoryError(code), k.stops);
    // An accepted text stays silent; a refused or questioned one raises exactly one alert.
    EXPECT_EQ(nbtest::AlertCount(), before + (code == kLevelOk ? 0 : 1));
    if (code != kLevelOk) {
      EXPECT_EQ(nbtest::LastAlert().kind, k.stops ? 's' : 'c');
    }
  }
}

}  // namespace
