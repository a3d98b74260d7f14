/*
** Fixture of the data layer's tests: the program's classes installed, a
** memory stream for stored forms, and short ways to make columns and to
** read and write their rows as numbers or text.
*/
#ifndef NB_TESTS_DATASET_DATASET_FIXTURE_H
#define NB_TESTS_DATASET_DATASET_FIXTURE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_column.h"
#include "data_types.h"
#include "om_flatten.h"
#include "support/pascal_text.h"
#include "tests/objects/streams_fixture.h"
#include "variables.h"

namespace dstest {

// NaN compares unequal even to itself, so a missing row read back must be tested with std::isnan,
// not with ==.
constexpr double kMissing = NAN;

// Objects a test makes go through Keep into made_, and TearDown disposes what is still there.
// Column, TextColumn, Selection and Load keep their objects themselves; one made by a bare
// OMNewObject must be kept or disposed by the test.
class DataTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    InitDataTypeTable();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(Redirect(stream_, file_), kOMDone);
  }
  void TearDown() override {
    // A test may already have disposed an object it kept, so each id is looked up before it is
    // disposed.
    for (ObjectID o : made_) {
      ObjectID id = o;
      if (OMObjectIsReallyHere(id)) OMDisposeObject(&id);
    }
    if (OMValidObjectID(file_)) OMDisposeObject(&file_);
    StreamsTest::TearDown();
  }

  ObjectID Keep(ObjectID o) {
    made_.push_back(o);
    return o;
  }

  /* A column of a type holding the numbers given (NaN = missing). */
  ObjectID Column(UInt32 type, const std::vector<double>& values, ClassID c = kTDataVariableClass) {
    ObjectID v = Keep(OMNewObject(c, 0));
    EXPECT_NE(v, 0u);
    // The type is set while the column has no rows, so the values go in under their final type.
    // Rows count from 1: values[0] becomes row 1.
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, 2, 0);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetNumber(v, SInt32(i + 1), values[i]);
    return v;
  }

  ObjectID TextColumn(const std::vector<std::string>& texts) {
    ObjectID v = Keep(OMNewObject(kTDataVariableClass, 0));
    SetVariableAttributeFields(v, kTextType, 0, kAppearanceContinuous, 0, 0);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(texts.size())), kOMDone);
    for (size_t i = 0; i < texts.size(); ++i) SetText(v, SInt32(i + 1), texts[i]);
    return v;
  }

  static void SetNumber(ObjectID v, SInt32 row, double x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, 8);
    if (std::isnan(x)) ReturnMissing(&f);
    // Only the first entry matters, as the send passes 1 as the number of indices.
    const UInt32 index[4] = {UInt32(row), 0, 0, 0};
    EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
  }

  static void SetText(ObjectID v, SInt32 row, const std::string& text) {
    Str255 s;
    nbtest::SetPascal(s, text.c_str());
    Finger f;
    ClearFinger(&f);
    PointFingerAtString(&f, s);
    const UInt32 index[4] = {UInt32(row), 0, 0, 0};
    EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
  }

  /* A row as a double (NaN for missing or unreadable). */
  static double Number(ObjectID v, SInt32 row) {
    Finger f;
    ClearFinger(&f);
    // A failed read and a missing value both end as NaN, so a test that must tell them apart calls
    // GetValue itself.
    if (GetValue(&f, v, UInt32(row), 0, nullptr) != noErr || IsMissing(&f)) {
      DisposeFinger(&f);
      return kMissing;
    }
    double x = 0;
    ConvertType(&f, &x);
    DisposeFinger(&f);
    return x;
  }

  static std::vector<double> Numbers(ObjectID v) {
    std::vector<double> out;
    for (SInt32 r = 1; r <= GetVariableRowCount(v); ++r) out.push_back(Number(v, r));
    return out;
  }

  static std::string Text(ObjectID v, SInt32 row) {
    Str255 s;
    GetValueAsText(v, row, s);
    // A Pascal string keeps its length in byte 0 and its characters from byte 1.
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }

  /* A variable selection of the column with the ranges given. */
  ObjectID Selection(ObjectID v, const std::vector<std::pair<SInt32, SInt32>>& ranges) {
    ObjectID s = Keep(OMNewObject(kTDataVariableSelectionClass, 0));
    EXPECT_EQ(SetSelectionVariable(s, v), kOMDone);
    // Ranges add up and include both ends: {2, 3} and {6, 7} together select four rows.
    for (auto [first, last] : ranges) EXPECT_EQ(SetVariableSelectionRanges(s, first, last), kOMDone);
    return s;
  }

  std::string StreamBytes() {
    // The position serves as the length, so this must come straight after a write; after a rewind
    // it would answer an empty string. The stream is left at its start, ready for Load.
    SInt32 length = GetLong(stream_, kFileGetPosition);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    std::string out;
    EXPECT_EQ(Read(stream_, length, &out), kOMDone);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    return out;
  }

  void ResetStream(const std::string& bytes) {
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    // Cutting the file to nothing first keeps the tail of longer, older contents from staying
    // behind the new bytes.
    EXPECT_EQ(SetLong(stream_, kFileSetEOF, 0), kOMDone);
    EXPECT_EQ(Write(stream_, bytes), kOMDone);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
  }

  // Writes at the current position and does not rewind; StreamBytes must run before Load can read
  // the object back.
  OMStatus Store(ObjectID v) {
    FlattenMessage m{};
    m.header.target = v;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    return OMSendMessage(&m.header);
  }

  /* Reads an object of the class back from the stream into a new id. */
  OMStatus Load(ClassID c, ObjectID* out) {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    EXPECT_NE(ids, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage m{};
    m.stream = stream_;
    // Reading goes into the id reserved above; on failure the id is not kept and the caller gets
    // 0.
    OMStatus status = OMUnFlatten(c, o, &m);
    *out = status == kOMDone ? Keep(o) : 0;
    return status;
  }

  ObjectID file_ = 0;
  ObjectID stream_ = 0;
  std::vector<ObjectID> made_;
};

}  // namespace dstest

#endif
