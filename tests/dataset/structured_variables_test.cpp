// Structured variables: containers, matrices, multi and record variables
// and the row-number variable, their values and stored forms.
#include "data_variables_fixture.h"
#include "matrix.h"

namespace dstest {
namespace {

// Reads and fills variables that take two indices. Get returns the raw status and finger, for
// tests of refusals; GetNumber is for comparing values.
class StructuredTest : public DataVariablesTest {
 protected:
  static OMStatus Get(ObjectID v, SInt32 i, SInt32 j, Finger* f) {
    const UInt32 at[4] = {UInt32(i), UInt32(j), 0, 0};
    return SendVariableGetValue(v, f, 2, at);
  }
  // A refused read and a missing cell both come back as kMissing, which is a NaN and equals
  // nothing, so an EXPECT_EQ with a number cannot pass by accident. Tests that need the reason for
  // a refusal call Get.
  static double GetNumber(ObjectID v, SInt32 i, SInt32 j) {
    Finger f;
    ClearFinger(&f);
    if (Get(v, i, j, &f) != kOMDone || IsMissing(&f)) return kMissing;
    double x = 0;
    ConvertType(&f, &x);
    return x;
  }
  // Creates a variable of class c and gives it the data by message. `info` is the address of the
  // class's creation record cast to an integer, or 0 for none, so that record must still be alive
  // during this call.
  ObjectID WithData(ClassID c, Handle data, uintptr_t info = 0) {
    ObjectID v = Keep(OMNewObjectWithInitialization(c, 0, info));
    EXPECT_NE(v, 0u);
    auto give = Msg<VariableDataMessage>(v, kVarReplaceData);
    give.data = data;
    // The record tests dispose of their handle right after this helper returns and go on reading
    // the values, so they depend on the copy asked for here.
    give.copy = 1;
    EXPECT_EQ(OMSendMessage(&give.header), kOMDone);
    return v;
  }
  static Handle Ids(std::vector<ObjectID> ids) {
    Handle h = NewHandle(Size(ids.size() * 4));
    // The data pointer of an empty vector may be null, which memcpy does not allow even for a
    // length of zero.
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * 4);
    return h;
  }
};

TEST_F(StructuredTest, AContainerResolvesToItsOnlyElementOrItsList) {
  ObjectID a = Column(kDoubleType, {1});
  ObjectID b = Column(kDoubleType, {2});
  ObjectID c = Column(kDoubleType, {3});
  const struct {
    std::vector<ObjectID> ids;
    Boolean single;
    ObjectID object;
  } cases[] = {{{a}, true, a}, {{a, b, c}, false, 0}};
  for (const auto& k : cases) {
    ObjectID container = Keep(OMNewObject(kTContainerVariableClass, 0));
    Handle ids = Ids(k.ids);
    ASSERT_EQ(GiveDataToVariable(container, &ids), kOMDone);
    Boolean single = false;
    // The answer has two forms, and `single` says which: an object id held in the integer itself,
    // or a handle to a list of ids that the caller disposes of. It must be tested before the cast.
    uintptr_t answer = ResolveContainerReference(container, &single);
    EXPECT_EQ(single, k.single);
    if (single) {
      EXPECT_EQ(ObjectID(answer), k.object);
    } else {
      Handle list = reinterpret_cast<Handle>(answer);
      // Three ids of 4 bytes each.
      ASSERT_EQ(GetHandleSize(list), 12);
      EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[2], c);
      DisposeHandle(list);
    }
  }
  Boolean single = false;
  // An empty container counts as single and answers 0, so a caller that sees `single` set must
  // still be ready for no object.
  EXPECT_EQ(ResolveContainerReference(Keep(OMNewObject(kTContainerVariableClass, 0)), &single), 0u);
  EXPECT_TRUE(single);
  EXPECT_EQ(SimpleResolution(a), a);
}

TEST_F(StructuredTest, MatrixElementsFollowTheStorageKind) {
  for (UInt32 kind : {kMatSymmetric, kMatLowerTriangle}) {
    // The pass before ends with a damaged stream, so each pass begins with an empty one.
    ResetStream("");
    MatrixHandle m = NewSizedMatrix(kMatExtended, kind, 3, 3);
    *reinterpret_cast<double*>(GetElement(m, 3, 1)) = 4.25;
    ObjectID v = Keep(OMNewObject(kTMatrixVariableClass, 0));
    SetVariableAttributeFields(v, kExtendedType, 0, kAppearanceContinuous, 2, 0);
    auto give = Msg<VariableDataMessage>(v, kVarReplaceData);
    give.data = m;
    ASSERT_EQ(OMSendMessage(&give.header), kOMDone);
    EXPECT_EQ(GetNumber(v, 3, 1), 4.25);
    Finger f;
    ClearFinger(&f);
    // The read succeeds for both kinds. In the symmetric matrix (1, 3) is the same element as (3,
    // 1); in the lower triangle nothing is stored there, and the answer is a missing value of text
    // type, not an error.
    ASSERT_EQ(Get(v, 1, 3, &f), kOMDone);
    if (kind == kMatSymmetric) {
      EXPECT_EQ(GetNumber(v, 1, 3), 4.25);
    } else {
      EXPECT_EQ(UInt32(f.type), UInt32(kTextType));
      EXPECT_TRUE(IsMissing(&f));
    }
    EXPECT_EQ(Get(v, 4, 1, &f), kVarNoElement);
    // One index, as for a plain column, is refused with its own status, distinct from the one for
    // an index out of range.
    EXPECT_EQ(GetValue(&f, v, 1, 0, nullptr), kVarBadIndexCount);
    // Stored and read back whole.
    ASSERT_EQ(Store(v), kOMDone);
    const std::string bytes = StreamBytes();
    ObjectID back = 0;
    ASSERT_EQ(Load(kTMatrixVariableClass, &back), kOMDone);
    EXPECT_EQ(GetNumber(back, 3, 1), 4.25);
    EXPECT_TRUE(DoesVariableHaveData(back));
    // A stored count the stream cannot hold is refused before allocating.
    std::string damaged = bytes;
    // Counted back from the end: six doubles, since both kinds keep 3 x 4 / 2 = 6 elements of a 3
    // by 3 matrix, then a 38-byte header with the row count at offset 14. The bytes set are the
    // high ones of two little-endian counts, which turns 3 into 0x40000003, over a thousand
    // million.
    const size_t rowsAt = damaged.size() - 6 * 8 - 38 + 14;
    damaged[rowsAt + 3] = 0x40;
    damaged[rowsAt + 7] = 0x40;
    ResetStream(damaged);
    EXPECT_NE(Load(kTMatrixVariableClass, &back), kOMDone);
  }
}

TEST_F(StructuredTest, MultiVariablesReadTheirPartsByOrientation) {
  // The parts are not passed to Keep, because the multi variable disposes of them, as the end of
  // the test checks.
  ObjectID a = OMNewObject(kTDataVariableClass, 0);
  ObjectID b = OMNewObject(kTDataVariableClass, 0);
  for (ObjectID p : {a, b}) {
    SetVariableAttributeFields(p, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    ASSERT_EQ(SetVariableRowCount(p, 6), kOMDone);
  }
  SetNumber(b, 5, 55);
  SetNumber(a, 2, 12);
  MultiCreateInfo info{};
  info.orientation = 0;
  ObjectID multi = WithData(kTMultiVariableClass, Ids({a, b}), reinterpret_cast<uintptr_t>(&info));
  const SInt32 upper[2] = {6, 2};
  const SInt32 lower[2] = {1, 1};
  auto shape = Msg<VariableShapeMessage>(multi, kVarSetShape);
  shape.dimensionCount = 2;
  std::copy(upper, upper + 2, shape.upper);
  std::copy(lower, lower + 2, shape.lower);
  ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
  // With orientation 0 the second index picks the part and the first the row: (5, 2) is row 5 of
  // b, and (2, 1) is row 2 of a.
  EXPECT_EQ(GetNumber(multi, 5, 2), 55);
  EXPECT_EQ(GetNumber(multi, 2, 1), 12);
  Finger f;
  ClearFinger(&f);
  EXPECT_EQ(Get(multi, 7, 1, &f), kVarNoElement);
  EXPECT_TRUE(DoesVariableHaveData(multi));
  // Message 1376 sets the orientation and 1375, sent below, answers it. The shape does not turn by
  // itself here: the test swaps the bounds to 2 by 6 and sends them again, after which b's fifth
  // value is at (2, 5).
  auto turn = Msg<VariableWordMessage>(multi, 1376);
  turn.word = 1;
  ASSERT_EQ(OMSendMessage(&turn.header), kOMDone);
  std::swap(shape.upper[0], shape.upper[1]);
  ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
  EXPECT_EQ(GetNumber(multi, 2, 5), 55);
  // The stored form keeps orientation and parts (as stored ids: outside a
  // document they name no object of this run).
  ASSERT_EQ(Store(multi), kOMDone);
  (void)StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTMultiVariableClass, &back), kOMDone);
  auto orientation = Msg<VariableWordMessage>(back, 1375);
  ASSERT_EQ(OMSendMessage(&orientation.header), kOMDone);
  EXPECT_EQ(orientation.word, 1u);
  // Two part ids of 4 bytes each.
  EXPECT_EQ(GetHandleSize(ReturnVariablesDataHandle(back)), 8);
  // Disposing the multi variable disposes its parts.
  OMDisposeObject(&multi);
  EXPECT_FALSE(OMObjectIsReallyHere(a));
  EXPECT_FALSE(OMObjectIsReallyHere(b));
}

TEST_F(StructuredTest, RecordFieldsHaveTypedOffsetsAndRefuseOtherTypes) {
  Handle types = NewHandle(6);
  const SInt16 t[3] = {kLongType, kExtendedType, kShortType};
  std::memcpy(*types, t, 6);
  RecordCreateInfo info{};
  info.fieldDimension = 2;
  info.fieldCount = 3;
  info.types = types;
  // The fields are packed without padding: the long at 0, the double at 4 and the short at 12, 14
  // bytes in all. A C++ struct could align the double differently, so the bytes are copied in one
  // by one.
  Handle bytes = NewHandleClear(14);
  const SInt32 l = 70000;
  const double x = 2.5;
  const SInt16 s = -3;
  std::memcpy(*bytes, &l, 4);
  std::memcpy(*bytes + 4, &x, 8);
  std::memcpy(*bytes + 12, &s, 2);
  ObjectID rec = WithData(kTRecordVariableClass, bytes, reinterpret_cast<uintptr_t>(&info));
  DisposeHandle(bytes);
  DisposeHandle(types);
  SInt16 dims = 0;
  const SInt32* upper = nullptr;
  const SInt32* lower = nullptr;
  ASSERT_EQ(GetVariableShapeByAddress(rec, &dims, &upper, &lower), kOMDone);
  EXPECT_EQ(dims, 2);
  // Field dimension 2 lays the fields along the second index, so the shape is 1 by 3.
  EXPECT_EQ(upper[0], 1);
  EXPECT_EQ(upper[1], 3);
  EXPECT_EQ(GetNumber(rec, 1, 1), 70000);
  EXPECT_EQ(GetNumber(rec, 1, 2), 2.5);
  EXPECT_EQ(GetNumber(rec, 9, 3), -3);  // the other index is not looked at
  Finger f;
  ClearFinger(&f);
  EXPECT_EQ(Get(rec, 1, 4, &f), kVarNoElement);
  Str255 text;
  nbtest::SetPascal(text, "word");
  PointFingerAtString(&f, text);
  const UInt32 at[4] = {1, 2, 0, 0};
  // Text offered to a numeric field gets the same status as a field that does not exist, and the
  // old value stays.
  EXPECT_EQ(SendVariableSetValue(rec, &f, 2, at), kVarNoElement);
  EXPECT_EQ(GetNumber(rec, 1, 2), 2.5);
  auto fields = Msg<RecordFieldsMessage>(rec, 1378);
  ASSERT_EQ(OMSendMessage(&fields.header), kOMDone);
  EXPECT_EQ(fields.fieldCount, 3);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*fields.types)[1], kExtendedType);
  // The types handle that came with the answer is the caller's to dispose of.
  DisposeHandle(fields.types);
  ASSERT_EQ(Store(rec), kOMDone);
  const std::string stored = StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTRecordVariableClass, &back), kOMDone);
  EXPECT_EQ(GetNumber(back, 1, 1), 70000);
  EXPECT_EQ(GetNumber(back, 1, 2), 2.5);
  EXPECT_EQ(GetNumber(back, 1, 3), -3);
  // A record size below what its fields take is refused.
  std::string damaged = stored;
  // Back from the end lie 14 data bytes, three field descriptions of 16 bytes and the last 24
  // bytes of the header, which begin with the record size. 13 is one less than 4 + 8 + 2.
  damaged[damaged.size() - 14 - 3 * 16 - 24] = 13;
  ResetStream(damaged);
  EXPECT_EQ(Load(kTRecordVariableClass, &back), kOMWrongRecordVersion);
}

// An analysis hands its record a data block of its own layout, which may
// run past the fields (a trailing flag). The stored size is what a reader
// takes, the fields' widths; a record stored with the whole block by an
// earlier save still reads, its spare bytes passed over.
TEST_F(StructuredTest, ARecordStoresItsFieldsAndReadsPastSpareBytes) {
  Handle types = NewHandle(4);
  const SInt16 t[2] = {kLongType, kExtendedType};
  std::memcpy(*types, t, 4);
  RecordCreateInfo info{};
  info.fieldDimension = 1;
  info.fieldCount = 2;
  info.types = types;
  Handle bytes = NewHandleClear(14);
  const SInt32 l = 41;
  const double x = -0.75;
  std::memcpy(*bytes, &l, 4);
  std::memcpy(*bytes + 4, &x, 8);
  (*bytes)[12] = 1;  // the spare flag
  ObjectID rec = WithData(kTRecordVariableClass, bytes, reinterpret_cast<uintptr_t>(&info));
  DisposeHandle(bytes);
  DisposeHandle(types);
  ASSERT_EQ(Store(rec), kOMDone);
  const std::string stored = StreamBytes();
  // The stored record ends with a 32-byte header, 16 bytes for each field and the data. The record
  // size is at offset 8 of the header: 4 + 8 = 12 here, although the block given had 14 bytes.
  const size_t block = stored.size() - 12 - 2 * 16 - 32;
  EXPECT_EQ(std::uint8_t(stored[block + 8]), 12u);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTRecordVariableClass, &back), kOMDone);
  EXPECT_EQ(GetNumber(back, 1, 1), 41);
  EXPECT_EQ(GetNumber(back, 2, 1), -0.75);

  // As the earlier form had it: size 14 and the two spare bytes, then
  // whatever the stream holds next.
  std::string older = stored + std::string("\x01\x00", 2) + "next";
  older[block + 8] = 14;
  ResetStream(older);
  ASSERT_EQ(Load(kTRecordVariableClass, &back), kOMDone);
  EXPECT_EQ(GetNumber(back, 2, 1), -0.75);
  std::string rest;
  // Shows where the load left the stream. Had it stopped after the 12 field bytes, these four
  // would be the two spare bytes and "ne".
  ASSERT_EQ(Read(stream_, 4, &rest), kOMDone);
  EXPECT_EQ(rest, "next");
}

// A stored field dimension is 1 or 2; any other leaves the fields numbered
// down the first index, never an index before the first.
TEST_F(StructuredTest, ARecordWithAnotherStoredFieldDimensionNumbersItsFieldsDown) {
  Handle types = NewHandle(4);
  const SInt16 t[2] = {kShortType, kShortType};
  std::memcpy(*types, t, 4);
  RecordCreateInfo info{};
  // Created along the second index, a 1 by 2 shape, so the 2 by 1 shape expected below can only
  // come from the altered dimension.
  info.fieldDimension = 2;
  info.fieldCount = 2;
  info.types = types;
  Handle bytes = NewHandleClear(4);
  const SInt16 v[2] = {7, 9};
  std::memcpy(*bytes, v, 4);
  ObjectID rec = WithData(kTRecordVariableClass, bytes, reinterpret_cast<uintptr_t>(&info));
  DisposeHandle(bytes);
  DisposeHandle(types);
  ASSERT_EQ(Store(rec), kOMDone);
  std::string stored = StreamBytes();
  const size_t block = stored.size() - 4 - 2 * 16 - 32;
  for (const std::uint8_t dimension : {0, 3, 0xFF}) {
    SCOPED_TRACE(int(dimension));
    // Both bytes of the 16-bit dimension are overwritten in every pass, so one buffer serves them
    // all. The values read are 0, 0x0303 = 771 and 0xFFFF, which is -1 when signed.
    stored[block + 4] = char(dimension);
    stored[block + 5] = char(dimension);
    ResetStream(stored);
    ObjectID back = 0;
    ASSERT_EQ(Load(kTRecordVariableClass, &back), kOMDone);
    SInt16 dims = 0;
    const SInt32* upper = nullptr;
    const SInt32* lower = nullptr;
    ASSERT_EQ(GetVariableShapeByAddress(back, &dims, &upper, &lower), kOMDone);
    EXPECT_EQ(upper[0], 2);
    EXPECT_EQ(upper[1], 1);
    EXPECT_EQ(GetNumber(back, 2, 1), 9);
  }
}

TEST_F(StructuredTest, TheRowNumberVariableAnswersEveryRowWithItsNumber) {
  ObjectID v = Keep(OMNewObject(kTRowNumberVariableClass, 0));
  ASSERT_EQ(SetVariableRowCount(v, 10), kOMDone);
  EXPECT_EQ(GetVariableDataType(v), UInt32(kLongType));
  // The row count of 10 does not limit the answer: row 1000 still gives 1000.
  EXPECT_EQ(Number(v, 1000), 1000);
  EXPECT_EQ(Text(v, 7), "7");
  const VariableAttributes a{kDoubleType, 0, kAppearanceContinuous, 2, 0};
  EXPECT_EQ(qimSetVariableAttributes(v, &a), kOMUsageError);
  Finger f;
  ClearFinger(&f);
  // The finger has the variable's own type, so the refusal below is not about a type mismatch: the
  // row numbers cannot be set.
  f.type = kLongType;
  const UInt32 at[4] = {1, 0, 0, 0};
  EXPECT_EQ(SendVariableSetValue(v, &f, 1, at), kOMNotHandled);
}

}  // namespace
}  // namespace dstest
