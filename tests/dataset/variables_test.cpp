/*
** Variables: shapes and element addressing, typed values and conversion,
** attributes, bulk brackets, and the stored form read back in every
** version with damaged blocks refused.
*/
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {

using VariableTest = DataTest;

// Sends dims as given, apart from the number of bounds, so a test can claim five dimensions while
// at most four bounds are copied into the message. Bounds not supplied stay 0.
OMStatus Shape(ObjectID v, SInt16 dims, std::vector<SInt32> upper, std::vector<SInt32> lower) {
  VariableShapeMessage m{};
  m.header.target = v;
  m.header.code = kVarSetShape;
  m.dimensionCount = dims;
  for (size_t i = 0; i < upper.size() && i < 4; ++i) m.upper[i] = upper[i];
  for (size_t i = 0; i < lower.size() && i < 4; ++i) m.lower[i] = lower[i];
  return OMSendMessage(&m.header);
}

// Reads or writes one element, depending on code: the Finger receives the value for kVarGetValueAt
// and supplies it for kVarSetValueAt. The message only points at the indexes, so they are held by
// value in this call until the reply is back.
OMStatus ValueAt(ObjectID v, std::vector<SInt32> indexes, Finger* f, SInt32 code = kVarGetValueAt) {
  VariableValueAtMessage m{};
  m.header.target = v;
  m.header.code = code;
  m.value = f;
  m.indexCount = SInt16(indexes.size());
  m.indexes = indexes.data();
  return OMSendMessage(&m.header);
}

Finger Short(SInt16 x) {
  Finger f;
  ClearFinger(&f);
  f.type = kShortType;
  std::memcpy(f.value, &x, 2);
  return f;
}

SInt16 AsShort(const Finger& f) {
  SInt16 x;
  std::memcpy(&x, f.value, 2);
  return x;
}

TEST_F(VariableTest, AShapeReplyCopiesItsCountAndUpperBounds) {
  ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 0, 0);
  // The variable has no dimensions before this; setting a row count gives it one, which is the
  // count of 1 checked below.
  ASSERT_EQ(SetVariableRowCount(v, 7), kOMDone);
  VariableShapeMessage get{};
  get.header.target = v;
  get.header.code = kVarGetShape;
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  VariableShapeMessage copy{};
  copy.lower[0] = 9;
  CopyDimsAndBounds(&get, &copy);
  EXPECT_EQ(copy.dimensionCount, 1);
  EXPECT_EQ(copy.upper[0], 7);
  EXPECT_EQ(copy.lower[0], 9) << "only the count and the upper bounds travel";
}

TEST_F(VariableTest, ShapesAreCheckedAndGrowingKeepsRowsAndAddsMissingOnes) {
  ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
  VariableShapeMessage get{};
  get.header.target = v;
  get.header.code = kVarGetShape;
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  EXPECT_EQ(get.dimensionCount, 0);
  EXPECT_EQ(get.upper[0], 0);

  // The two bad counts are answered differently: 0 is not handled, while 5 is reported as done and
  // changes nothing. For 5 the status tells the caller nothing, so the row count is checked as
  // well.
  EXPECT_EQ(Shape(v, 0, {}, {}), kOMNotHandled);
  EXPECT_EQ(Shape(v, 5, {1, 1, 1, 1}, {1, 1, 1, 1}), kOMDone);  // ignored
  EXPECT_EQ(GetVariableRowCount(v), 0);

  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 0, 0);
  ASSERT_EQ(SetVariableRowCount(v, 10), kOMDone);
  // Row r holds 1.5 times r, so row 10 is 15.0 and the five rows left after shrinking are 1.5 to
  // 7.5. Rows 11 to 15 are never written and must read as missing, not as 0.
  for (SInt32 r = 1; r <= 10; ++r) SetNumber(v, r, r * 1.5);
  ASSERT_EQ(SetVariableRowCount(v, 15), kOMDone);
  EXPECT_EQ(Number(v, 10), 15.0);
  for (SInt32 r = 11; r <= 15; ++r) EXPECT_TRUE(std::isnan(Number(v, r))) << r;
  ASSERT_EQ(SetVariableRowCount(v, 5), kOMDone);
  EXPECT_EQ(Numbers(v), (std::vector<double>{1.5, 3, 4.5, 6, 7.5}));
}

TEST_F(VariableTest, IndexesAddressElementsInStorageOrder) {
  ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
  SetVariableAttributeFields(v, kShortType, 0, kAppearanceContinuous, 0, 0);
  ASSERT_EQ(Shape(v, 2, {3, 4}, {1, 1}), kOMDone);
  for (SInt16 i = 1; i <= 3; ++i) {
    for (SInt16 j = 1; j <= 4; ++j) {
      // The value spells its own indexes, 23 for (2, 3), so a wrong address shows which element
      // was read.
      Finger f = Short(SInt16(10 * i + j));
      ASSERT_EQ(ValueAt(v, {i, j}, &f, kVarSetValueAt), kOMDone);
    }
  }
  Finger f;
  ClearFinger(&f);
  ASSERT_EQ(ValueAt(v, {2, 1}, &f), kOMDone);
  EXPECT_EQ(AsShort(f), 21);
  // Row major keeps the bytes: (2, 1) is now the fifth element, which column
  // major filled with (2, 2).
  ASSERT_EQ(MakeVariableRowMajor(v), kOMDone);
  ASSERT_EQ(ValueAt(v, {2, 1}, &f), kOMDone);
  EXPECT_EQ(AsShort(f), 22);

  // One index is too few for two dimensions. In the others an index lies just outside its bounds:
  // 0 is below 1, 4 is above 3 and 5 is above 4.
  struct Case {
    std::vector<SInt32> indexes;
    OMStatus status;
  } cases[] = {{{2}, kVarBadIndexCount}, {{0, 1}, kVarNoElement}, {{4, 1}, kVarNoElement}, {{1, 5}, kVarNoElement}};
  for (const Case& c : cases) {
    // Starts with a real value, so the check below shows that a failed read turns the Finger into
    // a missing value and does not leave the old 7 for a caller who ignores the status.
    Finger g = Short(7);
    EXPECT_EQ(ValueAt(v, c.indexes, &g), c.status);
    EXPECT_TRUE(IsMissing(&g));
  }
}

TEST_F(VariableTest, ValuesOfAnotherTypeAreConvertedAndTheCallersFingerKept) {
  ObjectID v = Column(kShortType, {0, 0});
  Str255 text;
  nbtest::SetPascal(text, "42");
  Finger f;
  ClearFinger(&f);
  // The Finger only points at text and does not own it. The conversion to the column's type must
  // therefore happen elsewhere: afterwards the Finger still has the text type, the same pointer
  // and owns at 0.
  PointFingerAtString(&f, text);
  const UInt32 row1[4] = {1, 0, 0, 0};
  ASSERT_EQ(SendVariableSetValue(v, &f, 1, row1), kOMDone);
  EXPECT_EQ(Number(v, 1), 42.0);
  EXPECT_EQ(UInt32(f.type), kTextType);
  StringPtr kept = nullptr;
  std::memcpy(&kept, f.value, sizeof kept);
  EXPECT_EQ(kept, text);
  EXPECT_EQ(f.owns, 0);

  // Text values are owned by the Finger they are read into.
  ObjectID t = TextColumn({"alpha", "", "gamma"});
  EXPECT_EQ(Text(t, 1), "alpha");
  EXPECT_EQ(Text(t, 3), "gamma");
  Finger g;
  ClearFinger(&g);
  // An empty text is stored as a missing value, and reading it succeeds: the status is noErr and
  // only IsMissing tells the caller.
  ASSERT_EQ(GetValue(&g, t, 2, 0, nullptr), noErr);
  EXPECT_TRUE(IsMissing(&g));
  ASSERT_EQ(GetValue(&g, t, 1, 0, nullptr), noErr);
  EXPECT_EQ(g.owns, 1);
  DisposeFinger(&g);
}

/* A text read as text goes from the store to the caller's buffer: with no
   byte left to allocate it still reads, so a reader of a million labels
   takes no block per label. Missing and absent rows read empty. */
TEST_F(VariableTest, TextsReadAsTextTakeNoBlockAndMissingOnesReadEmpty) {
  // The third text has 255 characters, the most a Str255 can hold with its one-byte length.
  ObjectID t = TextColumn({"alpha", "", std::string(255, 'x')});
  const size_t limit = PlatformGetAllocationLimit();
  // With the limit at what is already in use, any further block from the platform's allocator
  // would be refused. The results are kept in locals and checked only after the limit is restored.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  Str255 text;
  const OSErr first = GetValueAsText(t, 1, text);
  const std::string alpha(reinterpret_cast<const char*>(text + 1), text[0]);
  const OSErr missing = GetValueAsText(t, 2, text);
  // The same buffer serves every read, so its length byte is saved before the next call overwrites
  // it.
  const UInt8 missingLength = text[0];
  const OSErr longest = GetValueAsText(t, 3, text);
  const UInt8 longestLength = text[0];
  // Row 4 does not exist. The call fails and must also empty the buffer, which still holds the 255
  // characters of row 3.
  const OSErr beyond = GetValueAsText(t, 4, text);
  const UInt8 beyondLength = text[0];
  PlatformSetAllocationLimit(limit);
  EXPECT_EQ(first, noErr);
  EXPECT_EQ(alpha, "alpha");
  EXPECT_EQ(missing, noErr);
  EXPECT_EQ(missingLength, 0);
  EXPECT_EQ(longest, noErr);
  EXPECT_EQ(longestLength, 255);
  EXPECT_EQ(beyond, kVarNoElement);
  EXPECT_EQ(beyondLength, 0);
}

TEST_F(VariableTest, ChangingTheTypeConvertsEveryValueAndDigitsAreLimited) {
  ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
  SetVariableAttributeFields(v, kShortType, 0, kAppearanceContinuous, 0, 0);
  ASSERT_EQ(SetVariableRowCount(v, 3), kOMDone);
  SetNumber(v, 1, 7);
  SetNumber(v, 2, -12);
  // Changing the type rewrites the stored values: 7 becomes the text "7". Row 3 was never set, and
  // its missing short becomes a missing text, read as empty, not as "0".
  SetVariableAttributeFields(v, kTextType, 0, kAppearanceContinuous, 0, 0);
  EXPECT_EQ(GetVariableDataType(v), kTextType);
  EXPECT_EQ(Text(v, 1), "7");
  EXPECT_EQ(Text(v, 2), "-12");
  EXPECT_EQ(Text(v, 3), "");

  // Twelve digits are asked for and 9 are kept, the most a variable accepts. The appearance in the
  // same call is still applied.
  SetVariableAttributeFields(v, kTextType, 0, kAppearanceNominal, 12, 0);
  VariableAttributes a;
  qimGetVariableAttributes(v, &a);
  EXPECT_EQ(a.digits, 9);
  EXPECT_EQ(a.appearance, kAppearanceNominal);
  EXPECT_EQ(GetVariableAppearance(0), kAppearanceNone);
  EXPECT_EQ(GetVariableAppearance(9999), kAppearanceNone);
}

TEST_F(VariableTest, ReplacingTheDataOfASuppliedColumnSetsItsLength) {
  const SInt32 upper = 1, lower = 1;
  VariableCreateInfo info{};
  info.dataType = kDoubleType;
  info.dimensionCount = 1;
  // The create info carries pointers to the bounds, so upper and lower must live until the object
  // has been made.
  info.upper = &upper;
  info.lower = &lower;
  info.calcState = kCalcFromSource;
  ObjectID v = Keep(OMNewObjectWithInitialization(kTVariableClass, 0, reinterpret_cast<uintptr_t>(&info)));
  // 24 bytes are three doubles of 8 bytes, so the row count becomes 3 in place of the 1 declared
  // at creation. The variable takes the handle over and sets data to null, so the test does not
  // dispose of it.
  Handle data = NewHandleClear(24);
  ASSERT_EQ(GiveDataToVariable(v, &data), kOMDone);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(GetVariableRowCount(v), 3);
  EXPECT_TRUE(DoesVariableHaveData(v));
}

TEST_F(VariableTest, StoredFormHasItsExactBytesAndRoundTrips) {
  ObjectID bare = Keep(OMNewObject(kTVariableClass, 0));
  ASSERT_EQ(Store(bare), kOMDone);
  std::string bytes = StreamBytes();
  // Without a name or dimensions there is nothing between the 2-byte name length, the block and
  // the data header. The length is the two zero bytes in front of the block tag.
  ASSERT_EQ(bytes.size(), 2u + kVariableBlockSize + kVariableDataHeaderSize);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x00\x00\x20\x72\x61\x56", 6));
  EXPECT_EQ(bytes.substr(2 + kVariableBlockSize), std::string(kVariableDataHeaderSize, '\0'));

  for (UInt32 type : {kDoubleType, kExtendedType}) {
    ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
    SetVariableAttributeFields(v, type, 0, kAppearanceNominal, 3, 0);
    ASSERT_EQ(SetVariableRowCount(v, 3), kOMDone);
    SetNumber(v, 1, 1.25);
    SetNumber(v, 3, -8);
    Str255 name;
    nbtest::SetPascal(name, "height");
    ASSERT_EQ(SetVariableName(v, name), kOMDone);
    // Raises the prep count to 1 before storing, so that the field read back at the end differs
    // from the 0 of a fresh variable. It is lowered again once the bytes are written.
    ASSERT_TRUE(PrepVariableForAccess(v));
    ResetStream("");
    ASSERT_EQ(Store(v), kOMDone);
    UnprepVariableForAccess(v);
    std::string stored = StreamBytes();
    // The 2-byte name length, the six letters of "height", the block, then one upper and one lower
    // bound of 4 bytes each. The data header follows, with the count first and the size after it.
    const size_t header = 2 + 6 + kVariableBlockSize + 8;
    EXPECT_EQ(nble::GetU32(stored.data() + header), 3u);
    EXPECT_EQ(nble::GetU32(stored.data() + header + 4), 24u);
    // Extended values are stored in 8 bytes like doubles, so three take 24 either way; what sets
    // them apart is 4 more bytes, which the size field does not include.
    const size_t tag = type == kExtendedType ? 4 : 0;
    EXPECT_EQ(stored.size(), header + kVariableDataHeaderSize + tag + 24);

    ObjectID back = 0;
    ASSERT_EQ(Load(kTVariableClass, &back), kOMDone);
    EXPECT_EQ(GetVariableDataType(back), type);
    EXPECT_EQ(GetVariableAppearance(back), kAppearanceNominal);
    Str255 got;
    GetVariableName(back, got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]), "height");
    EXPECT_EQ(Number(back, 1), 1.25);
    EXPECT_TRUE(std::isnan(Number(back, 2)));
    EXPECT_EQ(Number(back, 3), -8.0);
    UInt32 prep = 0;
    VariableWordMessage m{};
    m.header.target = back;
    m.header.code = kVarGetPrepCount;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    prep = m.word;
    EXPECT_EQ(prep, 1u);  // the prep count written is read back unchanged
  }

  ObjectID t = TextColumn({"one", "two"});
  ResetStream("");
  ASSERT_EQ(Store(t), kOMDone);
  StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataVariableClass, &back), kOMDone);
  EXPECT_EQ(Text(back, 2), "two");
}

/* The bytes of an unnamed one-dimensional variable: block, bounds and data
   header, with the fields a case changes. */
std::string Block(UInt32 version, UInt32 type, SInt16 dims, SInt32 rows, UInt32 count, UInt32 size) {
  // Begins with a name length of 0 and a zeroed block; only the tag, version, type and dimension
  // count are then filled in.
  std::string b(2 + kVariableBlockSize, '\0');
  char* p = b.data() + 2;
  nble::PutU32(p, kVariableBlockTag);
  nble::PutU32(p + 4, version);
  nble::PutU32(p + 8, type);
  nble::PutU16(p + 32, UInt16(dims));
  // All upper bounds come first, then all lower bounds, which are 1. The loops stop at four and do
  // not run for a negative count, so a bad dimension count changes the field in the block without
  // unbounded growth behind it.
  for (SInt16 d = 0; d < dims && d < 4; ++d) b += std::string("\0\0\0\0", 4);
  for (SInt16 d = 0; d < dims && d < 4; ++d) b += std::string("\1\0\0\0", 4);
  // Takes b.data() afresh because appending the bounds may have moved the string's buffer, which
  // leaves p pointing at the old one. Only a one-dimensional block gets its row count; the other
  // upper bounds stay 0.
  if (dims == 1) nble::PutU32(b.data() + 2 + kVariableBlockSize, UInt32(rows));
  std::string header(kVariableDataHeaderSize, '\0');
  nble::PutU32(header.data(), count);
  nble::PutU32(header.data() + 4, size);
  return b + header;
}

TEST_F(VariableTest, OlderCurrencyFormsAreReadByTheirElementSize) {
  // The version is the same for both widths, so the reader can tell them apart only by dividing
  // size by count: 20 / 2 is 10 bytes an element and 24 / 2 is 12.
  for (UInt32 width : {10u, 12u}) {
    std::string bytes = Block(0x00010002, kCurrencyType, 1, 2, 2, 2 * width);
    for (double x : {2.5, -4.0}) {
      std::string element(width, '\0');
      ConvertExtendedTypes(kExtFormatDouble, &x, width == 10 ? kExtFormat80 : kExtFormat96, element.data());
      bytes += element;
    }
    ResetStream(bytes);
    ObjectID back = 0;
    ASSERT_EQ(Load(kTVariableClass, &back), kOMDone) << width;
    EXPECT_EQ(Numbers(back), (std::vector<double>{2.5, -4.0})) << width;
  }
}

TEST_F(VariableTest, DamagedBlocksAreRefusedAndLeaveNothingBehind) {
  std::string badTag = Block(0x00010004, kShortType, 1, 2, 2, 4) + "abcd";
  badTag[2] = 'X';
  // Each case breaks one rule. Two shorts take 4 bytes, so a size of 6 disagrees with the count;
  // three shorts do take 6, but the shape has two rows; 21 bytes do not divide between two
  // currency values. In the huge case count and size agree, 0x40000000 times 2, and only the data
  // is absent.
  struct Case {
    const char* name;
    std::string bytes;
    OMStatus status;
  } cases[] = {
      {"tag", badTag, kOMNotHandled},
      {"version", Block(0x00010005, kShortType, 1, 2, 2, 4) + "abcd", 7},
      {"five dimensions", Block(0x00010004, kShortType, 5, 2, 2, 4) + "abcd", kOMWrongRecordVersion},
      {"negative dimensions", Block(0x00010004, kShortType, -1, 2, 2, 4), kOMWrongRecordVersion},
      {"size against count", Block(0x00010004, kShortType, 1, 2, 2, 6) + "abcdef", kOMWrongRecordVersion},
      {"count against shape", Block(0x00010004, kShortType, 1, 2, 3, 6) + "abcdef", kOMWrongRecordVersion},
      {"huge size, short stream", Block(0x00010004, kShortType, 1, 0x40000000, 0x40000000, 0x80000000u), eofErr},
      {"currency size", Block(0x00010001, kCurrencyType, 1, 2, 2, 21) + std::string(21, '\0'),
       kOMWrongRecordVersion},
      {"short stream", Block(0x00010004, kDoubleType, 1, 2, 2, 16) + "abc", eofErr},
  };
  for (const Case& c : cases) {
    ResetStream(c.bytes);
    ObjectID back = 0;
    OMStatus status = Load(kTVariableClass, &back);
    // For streams that end early eofErr only marks the case: any failure passes, and the exact
    // status is not checked.
    if (c.status == eofErr) {
      EXPECT_NE(status, kOMDone) << c.name;
    } else {
      EXPECT_EQ(status, c.status) << c.name;
    }
    EXPECT_EQ(back, 0u) << c.name;
  }
}

TEST_F(VariableTest, TheFoundationsReadAndWriteRealVariables) {
  ObjectID v = Column(kLongType, {5});
  Finger in;
  ClearFinger(&in);
  in.type = kDoubleType;
  const double x = 7.6;
  std::memcpy(in.value, &x, 8);
  // The column has one row, so writing row 4 first extends it to four. The double 7.6 is rounded
  // to 8 for the long type, where cutting it off would give 7.
  ASSERT_EQ(SetValue(&in, v, 4), noErr);  // grows the column first
  EXPECT_EQ(GetVariableRowCount(v), 4);
  EXPECT_EQ(Number(v, 4), 8.0);  // rounded into the column's type
  Finger f;
  ClearFinger(&f);
  FingerMimic(&f, v);
  EXPECT_EQ(UInt32(f.type), kLongType);
  EXPECT_EQ(SInt16(f.digits), 2);
}

}  // namespace
}  // namespace dstest
