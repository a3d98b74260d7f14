/*
** The sheet's stored form read back: damaged counts and sizes are refused
** without reading past the stream, scroll positions come back inside the
** sheet, the row count comes from the columns, the old versions read and
** the window block keeps its own statuses.
*/
#include <gtest/gtest.h>

#include <string>

#include "data_set.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

constexpr size_t kRangesAt = 402, kRangeEntry = 14;

class WindowStoredTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_NE(ds_, 0u);
    Handle h = NewHandle(8);
    reinterpret_cast<ObjectID*>(*h)[0] = Column(kDoubleType, {1, 2, 3, 4, 5});
    reinterpret_cast<ObjectID*>(*h)[1] = Column(kDoubleType, {6, 7});
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, 2, h, -2), kOMDone);
    DisposeHandle(h);
    ASSERT_EQ(Store(ds_), kOMDone);
    good_ = StreamBytes();
  }
  OMStatus Resolve(ObjectID o) {
    OMMessage m{};
    m.target = o;
    m.code = kOMResolveStoredIds;
    return OMSendMessage(&m);
  }
  static void Put32(std::string& b, size_t at, UInt32 v) { nble::PutU32(reinterpret_cast<UInt8*>(b.data()) + at, v); }
  ObjectID ds_ = 0;
  std::string good_;
};

TEST_F(WindowStoredTest, VersionsAndSizes) {
  struct Case {
    const char* what;
    UInt32 version;
    size_t keep; /* bytes of the stored form left in the stream */
    OMStatus status;
    UInt8 visible;
  } cases[] = {
      {"current", 0x00010003, 0, kOMDone, 0},
      {"first", 0x00010001, 0, kOMDone, 1},
      {"second", 0x00010002, 0, kOMDone, 1},
      {"unknown", 0x00020000, 0, kUnknownDataSetVersion, 0},
      {"block cut short", 0x00010003, 300, eofErr, 0},
      {"lists cut short", 0x00010003, 508 + 4, eofErr, 0},
  };
  for (const Case& c : cases) {
    std::string b = good_;
    Put32(b, 4, c.version);
    b[488] = 0;
    if (c.keep != 0) b.resize(c.keep);
    ResetStream(b);
    ObjectID back = 0;
    ASSERT_EQ(Load(kTDataSetClass, &back), c.status) << c.what;
    if (c.status != kOMDone) continue;
    EXPECT_EQ(ReturnDataSetPtr(back)->visible, c.visible) << c.what;
    /* Nothing past the stored form was read. */
    SInt32 at = 0;
    ASSERT_EQ(ReturnStreamPosition(stream_, &at), kOMDone);
    EXPECT_EQ(size_t(at), b.size()) << c.what;
  }
}

TEST_F(WindowStoredTest, ScrollPositionsComeBackInsideTheSheet) {
  std::string b = good_;
  Put32(b, kRangesAt + 0, 900);                       /* column range 1 first shown */
  Put32(b, kRangesAt + 8, 77);                        /* and its maximum */
  Put32(b, kRangesAt + kRangeEntry + 0, 0xFFFFFFF0);  /* rows: first shown -16 */
  Put32(b, kRangesAt + 3 * kRangeEntry + 0, 12);      /* attribute rows: a data row */
  ResetStream(b);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataSetClass, &back), kOMDone);
  const DataSetRecord* r = ReturnDataSetPtr(back);
  EXPECT_EQ(r->ranges[0].maximum, 3);
  EXPECT_EQ(r->ranges[0].firstShown, 1);
  EXPECT_EQ(r->ranges[1].firstShown, 1);
  EXPECT_EQ(r->ranges[3].firstShown, kFirstAttributeRow);
  EXPECT_EQ(r->ranges[3].maximum, kLastAttributeRow);
}

TEST_F(WindowStoredTest, AColumnListThatDoesNotResolveAnswers820) {
  ResetStream(good_);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataSetClass, &back), kOMDone);
  /* An entry that is no stored reference resolves to nothing. */
  DataSetRecord* r = ReturnDataSetPtr(back);
  ASSERT_GE(r->columnCount, 1);
  reinterpret_cast<ObjectID*>(*r->columns)[0] = 0x7FFFFF00;
  EXPECT_EQ(Resolve(back), kUnresolvedDataSetList);
}

}  // namespace
