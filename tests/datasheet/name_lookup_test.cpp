/*
** Name lookup in a data set (message 13): column names by prefix or whole
** name with case ignored, then the level texts of the categories the
** columns use, answered as a new TFinger object holding the level.
*/
#include <gtest/gtest.h>

#include <string>

#include "data_column.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "finger.h"
#include "om_messages.h"
#include "stored_finger.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using nbtest::PStr;

// Sends a data set a typed name as a message and checks which object, match state and flag come
// back. The fixture builds one set of four columns and ties the last to a three-level category, so
// that level texts can match as well as column names. "Group" is both a column and a level, which
// the ambiguity test relies on.
class NameLookupTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    dataSet_ = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_EQ(CreateCategoryVariable(0, PStr("Sex"), 3, &category_), noErr);
    Keep(category_);
    const char* levels[] = {"Male", "Female", "Group"};
    for (SInt16 l = 1; l <= 3; ++l) ASSERT_EQ(SetCategoryValueText(category_, l, PStr(levels[l - 1])), noErr);
    const char* names[] = {"Height", "Heart", "Weight", "Group"};
    Handle ids = NewHandle(4 * sizeof(ObjectID));
    for (int c = 0; c < 4; ++c) {
      const ObjectID v = Column(kDoubleType, {1, 2});
      SetVariableName(v, PStr(names[c]));
      // The handle is dereferenced afresh on each pass, because its block may move when memory is
      // allocated.
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
      columns_[c] = v;
    }
    SetVariableAttributeFields(columns_[3], kEnumType, 0, kAppearanceNominal, 0, category_);
    ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, 4, ids, -2), kOMDone);
    DisposeHandle(ids);
  }
  OMObjectPathMessage Lookup(const std::string& name, bool whole) {
    OMObjectPathMessage m{};
    m.header.target = dataSet_;
    m.header.code = kOMResolvePath;
    m.remaining = SInt16(name.size());
    // The path points into the caller's string, which may be a temporary, so use only the answer
    // fields of the returned message.
    m.path = reinterpret_cast<const unsigned char*>(name.data());
    m.resolve = whole ? 1 : 0;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m;
  }
  ObjectID dataSet_ = 0, category_ = 0;
  ObjectID columns_[4] = {};
};

TEST_F(NameLookupTest, ColumnsArePrefixedOrWholeWithCaseIgnored) {
  struct Case {
    const char* typed;
    bool whole;
    int column; /* index into columns_, -1 none */
    // 0 for no match, 1 for several, 2 for exactly one.
    UInt32 state;
  } cases[] = {
      {"he", false, -1, 1},         /* Height and Heart */
      {"wei", false, 2, 2},         /* Weight alone */
      {"height", true, 0, 2},       /* lower case finds the capitals */
      {"hei", true, -1, 0},         /* not a whole name */
      {"HEART", false, 1, 2},
      {"x", false, -1, 0},
  };
  for (const Case& c : cases) {
    const OMObjectPathMessage m = Lookup(c.typed, c.whole);
    EXPECT_EQ(m.referenceKind, c.state) << c.typed;
    // An ambiguous row, such as "he", leaves the found object unchecked.
    if (c.column >= 0) {
      EXPECT_EQ(m.found, columns_[c.column]) << c.typed;
    } else if (c.state == 0) {
      EXPECT_EQ(m.found, 0u) << c.typed;
    }
    EXPECT_EQ(m.reserved, 0) << c.typed;
  }
}

TEST_F(NameLookupTest, ALevelTextAloneAnswersANewFingerHoldingTheLevel) {
  OMObjectPathMessage m = Lookup("fem", false);
  ASSERT_EQ(m.referenceKind, 2u);
  ASSERT_NE(m.found, 0u);
  // A 1 here goes with an object made for this answer, which the caller disposes of; a column
  // match gives 0.
  EXPECT_EQ(m.reserved, 1);
  EXPECT_EQ(OMGetObjectClass(m.found), ClassID(kTFingerClass));
  Finger f;
  ClearFinger(&f);
  ASSERT_EQ(GetFingerObjectValue(m.found, &f), kOMDone);
  /* Copied out: the Finger's fields are packed. */
  const UInt32 type = f.type;
  const ObjectID owner = f.owner;
  // "fem" begins "Female", the second text set, hence level 2.
  const UInt8 level = f.value[1];
  EXPECT_EQ(type, UInt32(kEnumType));
  EXPECT_EQ(owner, category_);
  EXPECT_EQ(level, 2);
  OMDisposeObject(&m.found);
}

TEST_F(NameLookupTest, ANameOfBothAColumnAndALevelIsAmbiguous) {
  // The fourth column and level 3 both match; the column is still returned, and no finger is made
  // to dispose of.
  const OMObjectPathMessage m = Lookup("group", true);
  EXPECT_EQ(m.found, columns_[3]);
  EXPECT_EQ(m.referenceKind, 1u);
  EXPECT_EQ(m.reserved, 0);
}

TEST_F(NameLookupTest, AnEmptyOrOverlongNameFindsNothing) {
  // 256 is one more than a Pascal string's length byte can count. The buffer is far shorter, so
  // the length has to be refused before any characters are read.
  for (SInt16 length : {SInt16(0), SInt16(-1), SInt16(256)}) {
    OMObjectPathMessage m{};
    m.header.target = dataSet_;
    m.header.code = kOMResolvePath;
    m.remaining = length;
    m.path = reinterpret_cast<const unsigned char*>("Height");
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.found, 0u);
    EXPECT_EQ(m.referenceKind, 0u);
  }
}

}  // namespace
