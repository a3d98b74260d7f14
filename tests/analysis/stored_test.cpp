/*
** Stored analyses and results: the base blocks of TAnalysis and
** TAnalysisResult and the stored forms plug-ins keep their values in
** (F-test records, matrices, N-dimensional cell arrays, subset
** information). Good blocks go round byte for byte; older forms read;
** stored results count only when they were stored and the file keeps its
** numbers as the program does; damaged blocks are refused with their
** status and leave nothing behind (the sanitizer build sees leaks).
*/
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis/analysis_stored.h"
#include "analysis_support.h"
#include "om_tasks.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"
#include "support/finger_values.h"
#include "support/view_keep_results.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

/* Little-endian bytes built field by field, as a stored block is. */
struct Bytes {
  std::string s;
  // Each builder method appends at the end and returns the object, so a chain of calls lists the
  // fields in stream order. A wrong width in one call shifts every field after it.
  Bytes& U8(UInt8 v) {
    s.push_back(char(v));
    return *this;
  }
  // Low byte first: U16(0x1234) appends 34 12. U32 is built from this in the same order, low half
  // before high half. Signed values are passed by casting, which keeps their bits.
  Bytes& U16(UInt16 v) { return U8(UInt8(v)).U8(UInt8(v >> 8)); }
  Bytes& U32(UInt32 v) { return U16(UInt16(v)).U16(UInt16(v >> 16)); }
  Bytes& Zeros(size_t n) {
    s.append(n, '\0');
    return *this;
  }
  Bytes& Double(double x) {
    unsigned char b[8];
    nble::PutDouble(b, x);
    s.append(reinterpret_cast<const char*>(b), 8);
    return *this;
  }
  Bytes& Raw(const std::string& more) {
    s += more;
    return *this;
  }
};

// Overwrites four bytes in place without changing the string's length or checking it, so at + 4
// must lie within the string. The damage tables below use it to spoil one field of a good block.
void PutU32At(std::string* s, size_t at, UInt32 v) { nble::PutU32(s->data() + at, v); }
void PutU16At(std::string* s, size_t at, UInt16 v) { nble::PutU16(s->data() + at, v); }

class StoredTest : public dstest::DataTest {
 protected:
  // Some tests change the view setting and some reads queue a calculation. Both would outlive the
  // test and affect the next one, so they are undone here before the base fixture is taken down.
  void TearDown() override {
    nbtest::RestoreViewClassSettings();
    ClearTaskQueue();
    DataTest::TearDown();
  }

  /* The bytes written by one call, the stream emptied first. */
  std::string Written(const std::function<OMStatus(ObjectID)>& write) {
    // Starting from an empty stream makes the returned bytes exactly those of this call, with the
    // block at offset 0. It also discards what the stream held, so callers pass the bytes back
    // through ResetStream before reading.
    ResetStream("");
    EXPECT_EQ(write(stream_), kOMDone);
    return StreamBytes();
  }

  static Handle HandleOf(const std::vector<SInt32>& values) {
    Handle h = NewHandleClear(Size(values.size() * 4));
    // The copy is skipped for an empty vector, whose data() may be null. The handle then has size
    // 0 but is not null, and the caller owns it in either case.
    if (!values.empty()) std::memcpy(*h, values.data(), values.size() * 4);
    return h;
  }
  static std::vector<SInt32> ValuesOf(Handle h) {
    // A null handle gives an empty vector, which lets tests compare a missing table with {}. A
    // handle of size 0 gives the same answer, so this function can't tell the two apart.
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const SInt32*>(*h);
    return std::vector<SInt32>(p, p + GetHandleSize(h) / 4);
  }
};

/* ---- F-test records and matrices ---- */

TEST_F(StoredTest, FRecordsGoRoundAndReadOlderFloatFormats) {
  // 12.5 / 3 has no finite binary form, so it uses the whole mantissa and would show any loss of
  // precision on the way through the stream.
  const FRecord r{kFComplete, 3, 12.5, 12.5 / 3, 2.75, 0.0625};
  for (UInt8 withFormat : {0, 1}) {
    const std::string bytes = Written([&](ObjectID s) { return FlattenFRecord(s, &r, withFormat); });
    // State and degrees of freedom take 4 bytes each and the four doubles 32, which makes 40. The
    // leading format code adds 4.
    ASSERT_EQ(bytes.size(), size_t(withFormat ? 44 : 40));
    ResetStream(bytes);
    FRecord back{};
    // Bytes written without the code don't say how their numbers are stored, so that reader has to
    // be given the format as an argument.
    ASSERT_EQ(withFormat ? UnflattenFRecord(stream_, &back) : UnflattenFRecordGivenType(stream_, &back, 2), kOMDone);
    // Comparing the raw bytes is stricter than comparing doubles: a changed last bit or a changed
    // sign of zero would also fail.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  }
  /* The 10- and 12-byte extended forms of older files. */
  for (SInt32 format : {kExtFormat80, kExtFormat96}) {
    // Built by hand in the order the reader expects: format code, state, degrees of freedom, then
    // the four numbers in the given width.
    Bytes b;
    b.U32(UInt32(format)).U32(kFSumsKnown).U32(7);
    // The values cover a negative number and a large exponent. Each is a double to begin with, so
    // widening it and narrowing it again is exact and the checks below can ask for equality.
    for (double x : {40.0, -0.375, 1e300, 0.5}) {
      // The buffer has room for the larger form. Only GetExtSize bytes of it are appended, because
      // padding after a 10-byte number would shift the next one.
      unsigned char wide[12] = {};
      ConvertExtendedTypes(kExtFormatDouble, &x, format, wide);
      b.s.append(reinterpret_cast<const char*>(wide), size_t(GetExtSize(format)));
    }
    ResetStream(b.s);
    FRecord back{};
    ASSERT_EQ(UnflattenFRecord(stream_, &back), kOMDone);
    EXPECT_EQ(back.state, UInt32(kFSumsKnown));
    EXPECT_EQ(back.degreesOfFreedom, 7);
    EXPECT_EQ(back.sumOfSquares, 40.0);
    EXPECT_EQ(back.meanSquare, -0.375);
    EXPECT_EQ(back.f, 1e300);
    EXPECT_EQ(back.pValue, 0.5);
  }
  // Format code 9 is followed by a full 40 bytes, so the refusal comes from the code and not from
  // a short stream.
  ResetStream(Bytes().U32(9).Zeros(40).s);
  FRecord untouched{};
  EXPECT_EQ(UnflattenFRecord(stream_, &untouched), kOMNotHandled);
}

TEST_F(StoredTest, MatricesGoRoundByteForByte) {
  struct Case {
    UInt32 type;
    UInt32 kind;
    UInt32 rows;
    UInt32 columns;
  };
  // The last row has no elements at all: its block is the 38 fixed bytes, plus the code if there
  // is one, and it must still come back as a matrix of the same handle size.
  const Case cases[] = {
      {kMatExtended, kMatFull, 2, 3},
      {kMatShort, kMatSymmetric, 3, 3},
      {kMatExtended, kMatLowerTriangle, 4, 4},
      {kMatExtended, kMatFull, 0, 0},
  };
  for (const Case& c : cases) {
    for (UInt8 withFormat : {0, 1}) {
      SCOPED_TRACE(c.type * 100 + c.kind * 10 + withFormat);
      MatrixHandle m = NewSizedMatrix(c.type, c.kind, c.rows, c.columns);
      ASSERT_NE(m, nullptr);
      // The count depends on the storage kind, so the fill loop and the expected size follow what
      // is really stored and not simply rows times columns.
      const UInt32 n = MatStoredElementCount(c.kind, c.rows, c.columns);
      const size_t width = c.type == kMatExtended ? 8 : 2;
      for (UInt32 i = 0; i < n; ++i) {
        // Elements follow the header directly. They are put in with memcpy because the header size
        // need not leave the address aligned for a double.
        char* at = *m + kMatrixHeaderSize + i * width;
        if (c.type == kMatExtended) {
          // Gives a different value at each index, such as 1/3 at 0 and 0.25 - 2 = -1.75 at 1, so
          // swapped or shifted elements are noticed.
          double x = 1.0 / (i + 3) - 2.0 * i;
          std::memcpy(at, &x, 8);
        } else {
          SInt16 v = SInt16(i * 1000 - 7000);
          std::memcpy(at, &v, 2);
        }
      }
      const std::string bytes = Written([&](ObjectID s) { return FlattenMatrix(s, m, withFormat); });
      // For the full 2 x 3 matrix of doubles this is 38 + 6 * 8 = 86 bytes, or 90 with the format
      // code in front.
      EXPECT_EQ(bytes.size(), (withFormat ? 4u : 0u) + 38 + n * width);
      ResetStream(bytes);
      MatrixHandle back = nullptr;
      ASSERT_EQ(withFormat ? UnflattenMatrix(stream_, &back) : UnflattenMatrixGivenType(stream_, &back, 2), kOMDone);
      // The sizes must agree before the bytes are compared, or memcmp could read past the end of
      // the shorter block. The comparison covers the header as well as the elements.
      ASSERT_EQ(GetHandleSize(back), GetHandleSize(m));
      EXPECT_EQ(std::memcmp(*back, *m, size_t(GetHandleSize(m))), 0);
      // Writing the copy again also catches a field that the reader changes and the writer depends
      // on.
      EXPECT_EQ(Written([&](ObjectID s) { return FlattenMatrix(s, back, withFormat); }), bytes);
      KillMatrix(&back);
      KillMatrix(&m);
    }
  }
  // A null matrix is an error to the writer and not an empty block, unlike a null subset
  // information further down.
  EXPECT_EQ(FlattenMatrix(stream_, nullptr, 1), nilHandleErr);
}

TEST_F(StoredTest, DamagedMatricesAreRefused) {
  /* A 2 x 2 full matrix of doubles behind its format code. */
  const std::string good = Bytes()
                               .U32(kExtFormatDouble)
                               .U32(kMatrixBlockVersion)
                               .U32(kMatExtended)
                               .U32(kMatFull)
                               .U16(8)
                               .U32(2)
                               .U32(2)
                               .Zeros(16)
                               .Double(1)
                               .Double(2)
                               .Double(3)
                               .Double(4)
                               .s;
  struct Case {
    const char* what;
    // Changes a copy of the good block. Each entry aims at one rule, so the expected status can be
    // traced to one check.
    std::function<void(std::string*)> damage;
    OMStatus status;
  };
  // Offsets in the good block: format code 0, version 4, element type 8, storage kind 12, the two
  // dimensions 18 and 22, elements from 42, 74 bytes in all. With 0x10000 in both dimensions the
  // element count is 2^32, which wraps to 0 in 32 bits. A reader counting that way would find
  // nothing to read and accept the block, so eofErr is expected. The truncated case ends inside
  // the last double.
  const Case cases[] = {
      {"version", [](std::string* s) { PutU32At(s, 4, 0x00010002); }, kAnalysisBadVersion},
      {"format code", [](std::string* s) { PutU32At(s, 0, 9); }, kOMNotHandled},
      {"storage kind", [](std::string* s) { PutU32At(s, 12, 7); }, kOMNotHandled},
      {"triangle not square", [](std::string* s) { PutU32At(s, 12, kMatSymmetric), PutU32At(s, 22, 3); },
       kOMNotHandled},
      {"element type", [](std::string* s) { PutU32At(s, 8, 5); }, kOMNotHandled},
      {"rows beyond the stream", [](std::string* s) { PutU32At(s, 18, 0x10000), PutU32At(s, 22, 0x10000); },
       eofErr},
      {"truncated", [](std::string* s) { s->resize(s->size() - 3); }, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so damage doesn't add up from one case to the next.
    std::string bytes = good;
    c.damage(&bytes);
    ResetStream(bytes);
    // Starts as an invalid non-null pointer, so the null found after the refusal must have been
    // put there by the reader. The reader may not dispose of or follow what it finds here.
    MatrixHandle m = reinterpret_cast<MatrixHandle>(uintptr_t(1));
    EXPECT_EQ(UnflattenMatrix(stream_, &m), c.status);
    EXPECT_EQ(m, nullptr);
  }
}

/* ---- N-dimensional cell arrays ---- */

/* Two dimensions of 2 and 3 levels, margins at index 0: 3 x 4 cells of
   one double each, numbered by their offset. */
NDimArray TwoWayArray() {
  NDimArray a;
  InitNDimArray(&a);
  a.dimensionCount = 2;
  a.cellSize = 8;
  // Each dimension has one index more than its levels, for the margin: (2 + 1) * (3 + 1) = 12
  // cells, of which 2 * 3 = 6 are inner ones. The sizes of the handles below follow from these
  // numbers.
  a.totalCells = 12;
  a.innerCells = 6;
  a.emptyCells = 1;
  a.rowTotal = 40;
  a.rowsUsed = 37;
  a.rowsSkipped = 3;
  a.levelCounts = NewHandleClear(4);
  a.strides = NewHandleClear(8);
  reinterpret_cast<SInt16*>(*a.levelCounts)[0] = 2;
  reinterpret_cast<SInt16*>(*a.levelCounts)[1] = 3;
  // Strides are in bytes. The last dimension steps by one cell of 8 bytes and the first by a row
  // of four, 32. Index (1, 2) is therefore at 32 + 16 = 48, which is cell 6 with the value 7.5.
  reinterpret_cast<SInt32*>(*a.strides)[0] = 32;
  reinterpret_cast<SInt32*>(*a.strides)[1] = 8;
  a.cells = NewHandleClear(96);
  // Multiples of 1.25 up to 13.75 are whole numbers when multiplied by 4, at most 55, so they also
  // survive the one-byte form of the cell callbacks below.
  for (int i = 0; i < 12; ++i) reinterpret_cast<double*>(*a.cells)[i] = i * 1.25;
  // The struct is returned by value but its three handles are not duplicated. The caller has to
  // release them with DiposeNDimArray.
  return a;
}

bool SameArray(const NDimArray& a, const NDimArray& b) {
  // Two handles match when both are null or when size and contents agree. Null against an empty
  // handle counts as different, so a reader that allocates where the source had nothing is caught.
  auto same = [](Handle x, Handle y) {
    if (x == nullptr || y == nullptr) return x == y;
    return GetHandleSize(x) == GetHandleSize(y) && std::memcmp(*x, *y, size_t(GetHandleSize(x))) == 0;
  };
  return a.dimensionCount == b.dimensionCount && a.cellSize == b.cellSize && a.totalCells == b.totalCells &&
         a.innerCells == b.innerCells && a.emptyCells == b.emptyCells && a.rowTotal == b.rowTotal &&
         a.rowsUsed == b.rowsUsed && a.rowsSkipped == b.rowsSkipped && same(a.cells, b.cells) &&
         same(a.levelCounts, b.levelCounts) && same(a.strides, b.strides);
}

/* A cell written as its value times 4 in one byte, and read back so. */
OSErr WriteQuarterCell(NDimArray*, void* cell, ObjectID stream) {
  double x;
  std::memcpy(&x, cell, 8);
  // Exact only for multiples of 0.25 from 0 to 63.75. The value 1.25 becomes the byte 5, and
  // anything outside the range would not come back the same.
  return WriteByteToStream(stream, UInt8(x * 4));
}
OSErr ReadQuarterCell(NDimArray*, void* cell, ObjectID stream) {
  // Starts at 0 because the cell is filled below whether or not the read succeeds. The returned
  // status is what tells the caller about a failure.
  UInt8 b = 0;
  OSErr status = DataStreamRead(stream, &b, 1);
  double x = b / 4.0;
  std::memcpy(cell, &x, 8);
  return status;
}
// The callback gets no context argument, so it counts its calls here. The counter must be set to 0
// before each walk, or the fifth call comes at the wrong cell.
int gResolved = 0;
// Returns an error at the fifth cell to show that the walk stops there and hands back that same
// value.
OSErr ResolveUntilFifth(NDimArray*, void*) { return ++gResolved == 5 ? OSErr(3) : OSErr(noErr); }

TEST_F(StoredTest, NDimArraysGoRoundRawOrThroughCellCallbacks) {
  NDimArray a = TwoWayArray();
  for (NDimCellWriter writer : {static_cast<NDimCellWriter>(nullptr), &WriteQuarterCell}) {
    const std::string bytes = Written([&](ObjectID s) { return FlattenNDimArray(s, &a, writer); });
    // The fixed part is 42 bytes, followed by the level counts (4), the strides (8) and the block
    // size (4). Raw cells then add 96 bytes for 154 in all, while the callback adds one byte per
    // cell for 70.
    EXPECT_EQ(bytes.size(), 42u + 4 + 8 + 4 + (writer == nullptr ? 96 : 12));
    ResetStream(bytes);
    NDimArray back;
    // The reader must be given the partner of the writer used, since cells of 8 raw bytes and
    // cells of one byte are laid out differently.
    ASSERT_EQ(UnflattenNDimArray(stream_, &back, 8, writer == nullptr ? nullptr : &ReadQuarterCell), kOMDone);
    EXPECT_TRUE(SameArray(a, back));
    EXPECT_EQ(Written([&](ObjectID s) { return FlattenNDimArray(s, &back, writer); }), bytes);
    DiposeNDimArray(&back, nullptr);
  }
  gResolved = 0;
  EXPECT_EQ(NDimArrayResolveReferences(&a, 8, &ResolveUntilFifth), 3);
  // The array has twelve cells, so a count of 5 proves that the remaining seven were not visited
  // after the error.
  EXPECT_EQ(gResolved, 5);
  EXPECT_EQ(NDimArrayResolveReferences(&a, 8, nullptr), kOMDone);
  DiposeNDimArray(&a, nullptr);
}

TEST_F(StoredTest, OlderNDimArrayCountsItsCellsWithMargins) {
  /* Dimensions of 3 and 4 levels, no cells: (3 + 1) x (4 + 1). */
  ResetStream(Bytes().U32(kNDimArrayBlockOldVersion).U16(2).Zeros(20).U32(0).Zeros(12)
                  .U16(3).U16(4).U32(40).U32(8).U32(0).s);
  NDimArray a;
  ASSERT_EQ(UnflattenNDimArray(stream_, &a, 8, nullptr), kOMDone);
  // The stored total is 0, so 20 has to come from the level counts. It agrees with the stored
  // strides: five cells of 8 bytes make 40.
  EXPECT_EQ(a.totalCells, 20);
  EXPECT_EQ(a.cells, nullptr);
  DiposeNDimArray(&a, nullptr);
}

TEST_F(StoredTest, DamagedNDimArraysAreRefused) {
  NDimArray a = TwoWayArray();
  const std::string good = Written([&](ObjectID s) { return FlattenNDimArray(s, &a, nullptr); });
  DiposeNDimArray(&a, nullptr);
  // Level counts follow the 42 fixed bytes, two of 2 bytes each, then two strides of 4 bytes, then
  // the size of the cell block. The cells themselves start at 58.
  constexpr size_t kLevels = 42, kStrides = 46, kBlockSize = 54;
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    OMStatus status;
  };
  // In the good block the last cell starts at 2 * 32 + 3 * 8 = 88 and ends at 96, the block size.
  // A first stride of 64 moves it to 152, and a second level count of 4 moves it to 96, just past
  // the end. A stride of 4 would overlap cells of 8. For cells beyond the stream, 0x100000 cells
  // of 8 bytes do match the size 0x800000, so the block agrees with itself and only the bytes are
  // missing.
  const Case cases[] = {
      {"version", [](std::string* s) { PutU32At(s, 0, 0x00010003); }, kAnalysisBadVersion},
      {"negative dimensions", [](std::string* s) { PutU16At(s, 4, 0xFFFF); }, kAnalysisBadVersion},
      {"negative level count", [&](std::string* s) { PutU16At(s, kLevels, 0xFFFE); }, kAnalysisBadVersion},
      {"stride past the block", [&](std::string* s) { PutU32At(s, kStrides, 64); }, kAnalysisBadVersion},
      {"level count past the block", [&](std::string* s) { PutU16At(s, kLevels + 2, 4); }, kAnalysisBadVersion},
      {"stride inside a cell", [&](std::string* s) { PutU32At(s, kStrides + 4, 4); }, kAnalysisBadVersion},
      {"block size not the cells'", [&](std::string* s) { PutU32At(s, kBlockSize, 88); }, kAnalysisBadVersion},
      {"cells beyond the stream",
       [&](std::string* s) { PutU32At(s, 26, 0x100000), PutU32At(s, kBlockSize, 0x800000); }, eofErr},
      {"dimensions beyond the stream", [](std::string* s) { PutU16At(s, 4, 30000); }, eofErr},
      {"truncated cells", [](std::string* s) { s->resize(s->size() - 1); }, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(&bytes);
    ResetStream(bytes);
    NDimArray back;
    EXPECT_EQ(UnflattenNDimArray(stream_, &back, 8, nullptr), c.status);
    // Null handles after a refusal mean the caller has nothing to release, even when the damage
    // was found after the level counts or strides had been read.
    EXPECT_EQ(back.cells, nullptr);
    EXPECT_EQ(back.levelCounts, nullptr);
    EXPECT_EQ(back.strides, nullptr);
  }
}

/* ---- Subset information ---- */

/* Two split variables of 2 and 3 levels: 6 cells, 4 of them with rows and
   the maps between them, or without maps all 6 with rows. */
SubsetInfoHandle SixCells(bool maps) {
  // The block starts zeroed, so without maps the three map handles stay null.
  SubsetInfoHandle h = NewHandleClear(sizeof(SubsetInfo));
  auto* s = reinterpret_cast<SubsetInfo*>(*h);
  s->renumber = 1;
  s->variableCount = 2;
  s->cellCount = 6;
  s->nonEmptyCount = maps ? 4 : 6;
  Handle entries = NewHandleClear(2 * sizeof(SubsetEntry));
  // The fields are variable, access index, level count and stride. Two levels with stride 3 and
  // three levels with stride 1 reach the offset (2 - 1) * 3 + (3 - 1) * 1 = 5, the last of six
  // cells. The variable stays 0 here and NewRep fills it in.
  reinterpret_cast<SubsetEntry*>(*entries)[0] = SubsetEntry{0, 3, 2, 3};
  reinterpret_cast<SubsetEntry*>(*entries)[1] = SubsetEntry{0, 4, 3, 1};
  // h is dereferenced again because allocating the entries may move a relocatable block, after
  // which a pointer taken earlier would be stale.
  reinterpret_cast<SubsetInfo*>(*h)->entries = entries;
  if (maps) {
    // Cells are numbered from 1, and 0 in the second table marks an empty cell. The third
    // non-empty cell is cell 4, entry 4 of the second table leads back to 3, and the third row
    // count gives it 7 rows. The first two tables must stay inverse to each other.
    const std::vector<std::vector<SInt32>> tables = {{1, 2, 4, 6}, {1, 2, 0, 3, 0, 4}, {5, 1, 7, 2}};
    Handle made[3];
    for (int i = 0; i < 3; ++i) {
      made[i] = NewHandleClear(Size(tables[i].size() * 4));
      std::memcpy(*made[i], tables[i].data(), tables[i].size() * 4);
    }
    // The pointer is taken again after the three allocations, for the same reason as with the
    // entries.
    s = reinterpret_cast<SubsetInfo*>(*h);
    s->nonEmptyToCell = made[0];
    s->cellToNonEmpty = made[1];
    s->rowsPerCell = made[2];
  }
  return h;
}

TEST_F(StoredTest, SubsetInformationGoesRoundWithOrWithoutItsMaps) {
  for (bool maps : {true, false}) {
    SCOPED_TRACE(maps);
    SubsetInfoHandle info = SixCells(maps);
    const std::string bytes = Written([&](ObjectID s) { return FlattenSubsetInfo(s, s, info); });
    // One flag byte, a head of 36, two entries of 20 and, with maps, 4 + 6 + 4 numbers of 4 bytes:
    // 133 bytes with the maps and 77 without.
    EXPECT_EQ(bytes.size(), 1u + 36 + 40 + (maps ? 14 * 4 : 0));
    ResetStream(bytes);
    SubsetInfoHandle back = nullptr;
    ASSERT_EQ(UnflattenSubsetInfo(stream_, &back), kOMDone);
    ASSERT_NE(back, nullptr);
    // Only the struct is copied. Its handles still belong to back, so they may be used until
    // DisposeSubsetInfo below and not after it.
    const SubsetInfo s = *reinterpret_cast<SubsetInfo*>(*back);
    EXPECT_EQ(s.renumber, 1);
    EXPECT_EQ(s.cellCount, 6);
    EXPECT_EQ(s.nonEmptyCount, maps ? 4 : 6);
    ASSERT_EQ(s.variableCount, 2);
    const SubsetEntry e = reinterpret_cast<SubsetEntry*>(*s.entries)[0];
    EXPECT_EQ(e.accessIndex, 3);
    EXPECT_EQ(e.levelCount, 2);
    EXPECT_EQ(e.stride, 3);
    EXPECT_EQ(ValuesOf(s.nonEmptyToCell), maps ? std::vector<SInt32>({1, 2, 4, 6}) : std::vector<SInt32>{});
    EXPECT_EQ(ValuesOf(s.cellToNonEmpty), maps ? std::vector<SInt32>({1, 2, 0, 3, 0, 4}) : std::vector<SInt32>{});
    EXPECT_EQ(ValuesOf(s.rowsPerCell), maps ? std::vector<SInt32>({5, 1, 7, 2}) : std::vector<SInt32>{});
    EXPECT_EQ(Written([&](ObjectID s) { return FlattenSubsetInfo(s, s, back); }), bytes);
    DisposeSubsetInfo(&back);
    DisposeSubsetInfo(&info);
  }
  /* None at all is the one flag byte. */
  EXPECT_EQ(Written([&](ObjectID s) { return FlattenSubsetInfo(s, s, nullptr); }), std::string(1, '\0'));
  ResetStream(std::string(1, '\0'));
  // Starts non-null so that the null below shows the reader storing "none" itself, together with a
  // status of success.
  SubsetInfoHandle none = reinterpret_cast<SubsetInfoHandle>(uintptr_t(1));
  EXPECT_EQ(UnflattenSubsetInfo(stream_, &none), kOMDone);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(SubsetInfoResolveReferences(nullptr), nilHandleErr);
}

TEST_F(StoredTest, DamagedSubsetInformationIsRefused) {
  SubsetInfoHandle info = SixCells(true);
  const std::string good = Written([&](ObjectID s) { return FlattenSubsetInfo(s, s, info); });
  DisposeSubsetInfo(&info);
  // The head follows the flag byte, the two entries of 20 bytes start at 37 and the maps at 77.
  // The maps then lie at 77 (four numbers), 93 (six) and 117 (four).
  constexpr size_t kHead = 1, kEntries = 37, kMaps = 77;
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    OMStatus status;
  };
  // An entry holds its level count at 6 and its stride at 8. Four levels in the second entry reach
  // the offset 3 + 3 = 6, one past the last cell. The maps may name cells 1 to 6 and non-empty
  // cells 0 to 4, so 7, 0 in the first map and 5 are refused. For cells beyond the stream, the
  // raised stride still stays below the raised cell count, so the failure is the missing bytes.
  const Case cases[] = {
      {"version", [](std::string* s) { PutU32At(s, kHead, 2); }, kAnalysisBadVersion},
      {"no split variable", [](std::string* s) { PutU16At(s, kHead + 6, 0); }, kAnalysisBadVersion},
      {"more non-empty cells than cells", [](std::string* s) { PutU32At(s, kHead + 12, 7); }, kAnalysisBadVersion},
      {"fewer non-empty cells than cells and no map",
       [](std::string* s) {
         (*s)[kHead + 16] = (*s)[kHead + 17] = (*s)[kHead + 18] = 0;
         // The maps' bytes go along with their three flags, so the block is complete as it
         // describes itself. What remains wrong is 4 non-empty cells out of 6 with nothing to say
         // which.
         s->resize(kMaps);
       },
       kAnalysisBadVersion},
      {"level count 0", [](std::string* s) { PutU16At(s, kEntries + 6, 0); }, kAnalysisBadVersion},
      {"stride 0", [](std::string* s) { PutU32At(s, kEntries + 20 + 8, 0); }, kAnalysisBadVersion},
      {"levels past the cells", [](std::string* s) { PutU16At(s, kEntries + 20 + 6, 4); }, kAnalysisBadVersion},
      {"map to a cell past the last", [](std::string* s) { PutU32At(s, kMaps + 12, 7); }, kAnalysisBadVersion},
      {"map to cell 0", [](std::string* s) { PutU32At(s, kMaps, 0); }, kAnalysisBadVersion},
      {"map past the non-empty cells", [](std::string* s) { PutU32At(s, kMaps + 16 + 20, 5); }, kAnalysisBadVersion},
      {"negative row count", [](std::string* s) { PutU32At(s, kMaps + 40, 0xFFFFFFFF); }, kAnalysisBadVersion},
      {"cells beyond the stream",
       [](std::string* s) { PutU32At(s, kHead + 8, 0x7FFFFFFF), PutU32At(s, kEntries + 8, 0x10000000); }, eofErr},
      {"truncated map", [](std::string* s) { s->resize(s->size() - 2); }, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(&bytes);
    ResetStream(bytes);
    SubsetInfoHandle back = nullptr;
    EXPECT_EQ(UnflattenSubsetInfo(stream_, &back), c.status);
    EXPECT_EQ(back, nullptr);
  }
}

/* ---- The analysis and result blocks ---- */

/* A document whose stored ids are the objects' own ids, so that references
   written and read outside a whole document's save and read come back. */
OMStatus IdentityDocument(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    // The stored id is the object's own id, and the case below turns it back the same way. A
    // reference therefore survives only while the object itself lives, which holds within one
    // test.
    case kOMStoredIdOfObject: OMArgs<OMStoredIdMessage>(m).storedID = OMArgs<OMStoredIdMessage>(m).object; return kOMDone;
    case kOMObjectOfStoredId:
      OMArgs<OMObjectOfStoredIdMessage>(m).object = OMArgs<OMObjectOfStoredIdMessage>(m).storedID;
      return kOMDone;
    // Everything else goes to the parent class, so the object otherwise behaves as an ordinary
    // document.
    default: return OMInheritMessage(m);
  }
}

class BlockTest : public StoredTest {
 protected:
  void SetUp() override {
    StoredTest::SetUp();
    const ClassID c = AddClass(IdentityDocument, kTDocumentClass, "TIdentityDocument", 'TIdD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_NE(doc_, 0u);
    // Must come after the base SetUp, which provides the stream, and before any block is written
    // or read, since references are translated by the stream's document.
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
    // Plain columns serve as the referenced objects, because the block functions are called
    // directly and need only valid ids. Number 0 plays the analysis, 1 and 3 the results, 2 and 4
    // their displays and 5 the analysis set.
    for (int i = 0; i < 6; ++i) objects_.push_back(Column(kDoubleType, {1.0 * i}));
    analysis_ = objects_[0];
  }

  /* A representation with two results, three display types, a usage of
     two variables and six subset cells. */
  Handle NewRep() {
    // The result entries lie behind the fixed part in the same block, so the size must be asked
    // for with the number of results set below.
    Handle rep = NewHandleClear(AnalysisRepSize(2));
    auto* r = reinterpret_cast<AnalysisRep*>(*rep);
    r->analysis = analysis_;
    r->analysisSet = objects_[5];
    r->status = kAnalysisComputed;
    r->calculationState = 1;
    r->countRowsPerCell = 1;
    r->resultsPerCell = 1;
    r->byLevelAccess = 1;
    r->resultDataSize = 12;
    r->requests = DisplayRequestBlock{3, 2, 1, HandleOf({1, 0, 2})};
    r->resultCount = 2;
    AnalysisRepResults(r)[0] = AnalysisResultEntry{objects_[1], objects_[2]};
    AnalysisRepResults(r)[1] = AnalysisResultEntry{objects_[3], objects_[4]};
    // Usage and subset information are built in locals first, because their allocations may move
    // the rep. The pointer r is fetched again before they are stored.
    VarUsage usage = nullptr;
    for (const VarUsageEntry& e : {VarUsageEntry{objects_[1], 1, 0, 0}, VarUsageEntry{objects_[2], kRoleSplit, 1, 0}})
      EXPECT_EQ(InsertOneVariableIntoUsage(&e, &usage), noErr);
    SubsetInfoHandle subset = SixCells(true);
    reinterpret_cast<SubsetEntry*>(*reinterpret_cast<SubsetInfo*>(*subset)->entries)[0].variable = objects_[2];
    reinterpret_cast<SubsetEntry*>(*reinterpret_cast<SubsetInfo*>(*subset)->entries)[1].variable = objects_[3];
    r = reinterpret_cast<AnalysisRep*>(*rep);
    r->usage = usage;
    r->subsetInfo = subset;
    return rep;
  }
  static void FreeRep(Handle* rep) { nbstored::DisposeReadRep(rep); }
  // The reference points into the handle's block. Don't keep it across a call that may move or
  // dispose of the block; tests that need the values longer copy the struct.
  static AnalysisRep& RepOf(Handle rep) { return *reinterpret_cast<AnalysisRep*>(*rep); }

  /* A result's data: a cell of two split variables and a private block. */
  Handle NewResultData(ObjectID self) {
    Handle data = NewHandleClear(sizeof(AnalysisResultData));
    // The cell description is a head followed directly by one entry per split variable. The count
    // of 2 in the head must match the space reserved here.
    CellDesc cell = NewHandleClear(Size(sizeof(CellDescHead) + 2 * sizeof(CellDescEntry)));
    auto* head = reinterpret_cast<CellDescHead*>(*cell);
    *head = CellDescHead{3, 5, 2};
    auto* entries = reinterpret_cast<CellDescEntry*>(head + 1);
    entries[0] = CellDescEntry{objects_[2], 4, 2, nbtest::Make(kDoubleType, 2.5)};
    // The owner is set explicitly so that the round trip can show the difference between the two
    // write modes.
    entries[0].value.owner = objects_[2];
    entries[1] = CellDescEntry{objects_[3], 5, 1, nbtest::Make(kLongType, SInt32(-7))};
    Handle p = NewHandleClear(6);
    std::memcpy(*p, "\x01\x02\x03\x04\x05\x06", 6);
    *reinterpret_cast<AnalysisResultData*>(*data) =
        AnalysisResultData{self, cell, analysis_, kAnalysisComputed, nullptr, p, objects_[4]};
    return data;
  }
  static void FreeResultData(Handle* data) {
    if (*data == nullptr) return;
    // The struct is copied out first so that the inner handles can be released before the block
    // that holds them.
    AnalysisResultData d = *reinterpret_cast<AnalysisResultData*>(**data);
    DisposeSubsetCellDesc(&d.cell);
    if (d.privateData != nullptr) DisposeHandle(d.privateData);
    DisposeHandle(*data);
    *data = nullptr;
  }

  std::string WriteBlock(bool analysis, Handle data, UInt8 mode) {
    // Calls the block writer directly with a message filled in by hand. The target and data come
    // from the message, so no object of the analysis class has to exist.
    return Written([&](ObjectID s) {
      FlattenMessage m{};
      m.header.target = analysis ? analysis_ : objects_[1];
      m.header.data = data;
      m.stream = s;
      m.mode = mode;
      return analysis ? FlattenAnalysisBlock(m) : FlattenResultBlock(m);
    });
  }
  // Fills in the read message by hand and calls the block reader. The two flags at the end say
  // that the bytes come from a machine with another byte order or float format, as the status test
  // below names them.
  OMStatus ReadBlock(bool analysis, const std::string& bytes, Handle* data, UInt32 mode = 0, UInt8 merge = 0,
                     UInt8 spare = 0) {
    ResetStream(bytes);
    UnflattenMessage m{};
    m.header.target = analysis ? analysis_ : objects_[1];
    m.stream = stream_;
    m.mode = mode;
    m.merge = merge;
    m.spare = spare;
    // An invalid non-null start value, so a null result after a refusal must come from the reader.
    // It is copied out on failure too, which the damage test relies on.
    m.data = reinterpret_cast<Handle>(uintptr_t(1));
    OMStatus status = analysis ? UnflattenAnalysisBlock(m) : UnflattenResultBlock(m);
    *data = m.data;
    return status;
  }

  ObjectID doc_ = 0;
  ObjectID analysis_ = 0;
  std::vector<ObjectID> objects_;
};

TEST_F(BlockTest, AnalysisBlockGoesRoundByteForByte) {
  Handle rep = NewRep();
  const std::string bytes = WriteBlock(true, rep, 1);
  // In stream order: 44 fixed bytes, the request block of 32 with three counts of 4, two results
  // of two ids each, the usage with 14 bytes per variable, and the subset information of 133 bytes
  // with its maps. Together 271.
  EXPECT_EQ(bytes.size(), 44u + 32 + 12 + 16 + (6 + 2 * 14) + (1 + 36 + 40 + 56));
  Handle back = nullptr;
  ASSERT_EQ(ReadBlock(true, bytes, &back, 1), kOMDone);
  const AnalysisRep r = RepOf(back);
  EXPECT_EQ(r.analysis, analysis_);
  EXPECT_EQ(r.analysisSet, objects_[5]);
  EXPECT_EQ(r.status, kAnalysisComputed);
  EXPECT_EQ(r.calculationState, 1);
  EXPECT_EQ(r.countRowsPerCell, 1);
  EXPECT_EQ(r.resultsPerCell, 1);
  EXPECT_EQ(r.byLevelAccess, 1);
  EXPECT_EQ(r.resultDataSize, 12);
  // The rep was made with these three handles null. The checks make sure the reader doesn't leave
  // stray values in them.
  EXPECT_EQ(r.parameters, nullptr);
  EXPECT_EQ(r.accessMethod, nullptr);
  EXPECT_EQ(r.lentResults, nullptr);
  EXPECT_EQ(r.requests.displayTypeCount, 3);
  EXPECT_EQ(r.requests.calculationTotal, 2);
  EXPECT_EQ(r.requests.viewTotal, 1);
  EXPECT_EQ(ValuesOf(r.requests.requestCounts), std::vector<SInt32>({1, 0, 2}));
  ASSERT_EQ(r.resultCount, 2);
  EXPECT_EQ(AnalysisRepResults(&RepOf(back))[1].result, objects_[3]);
  EXPECT_EQ(AnalysisRepResults(&RepOf(back))[1].display, objects_[4]);
  EXPECT_EQ(UsageCount(r.usage), 2);
  EXPECT_EQ(FindNthUsageID(kRoleSplit, 1, r.usage), objects_[2]);
  ASSERT_NE(r.subsetInfo, nullptr);
  EXPECT_EQ(WriteBlock(true, back, 1), bytes);
  FreeRep(&back);
  FreeRep(&rep);
}

TEST_F(BlockTest, ResultBlockGoesRoundByteForByte) {
  Handle data = NewResultData(objects_[1]);
  // Both modes use the same source data, so the differences in what comes back are due to the mode
  // alone.
  for (UInt8 mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const std::string bytes = WriteBlock(false, data, mode);
    Handle back = nullptr;
    ASSERT_EQ(ReadBlock(false, bytes, &back, mode), kOMDone);
    const AnalysisResultData d = *reinterpret_cast<AnalysisResultData*>(*back);
    EXPECT_EQ(d.result, objects_[1]);
    EXPECT_EQ(d.analysis, analysis_);
    EXPECT_EQ(d.display, objects_[4]);
    // In mode 0 this also depends on the view setting, which this test doesn't set: with results
    // not stored the status would come back as kAnalysisNoResults, as the next test shows.
    EXPECT_EQ(d.status, kAnalysisComputed);
    EXPECT_EQ(d.results, nullptr);
    ASSERT_NE(d.privateData, nullptr);
    EXPECT_EQ(std::string(*d.privateData, 6), "\x01\x02\x03\x04\x05\x06");
    ASSERT_NE(d.cell, nullptr);
    const auto* head = reinterpret_cast<const CellDescHead*>(*d.cell);
    EXPECT_EQ(head->nonEmpty, 3u);
    EXPECT_EQ(head->cell, 5u);
    ASSERT_EQ(head->count, 2);
    const auto* e = reinterpret_cast<const CellDescEntry*>(head + 1);
    EXPECT_EQ(e[0].variable, objects_[2]);
    EXPECT_EQ(e[0].accessIndex, 4);
    EXPECT_EQ(e[0].level, 2);
    EXPECT_EQ(nbtest::Read<double>(e[0].value), 2.5);
    /* A document keeps no owner object of the run; an undo record does. */
    const ObjectID owner = e[0].value.owner; /* a packed field, read by value */
    EXPECT_EQ(owner, mode == 0 ? 0u : objects_[2]);
    EXPECT_EQ(nbtest::Read<SInt32>(e[1].value), -7);
    // In mode 0 the copy has lost its owner object, yet the bytes are the same, because the owner
    // isn't part of what that mode stores.
    EXPECT_EQ(WriteBlock(false, back, mode), bytes);
    FreeResultData(&back);
  }
  FreeResultData(&data);
}

TEST_F(BlockTest, StoredStatusCountsOnlyWithTrustedResults) {
  struct Case {
    const char* what;
    UInt8 writeMode;
    bool viewStoresResults;
    UInt32 readMode;
    UInt8 merge;
    UInt8 spare;
    AnalysisStatus status;
    bool calculationQueued;  /* by the result read */
  };
  // Writing in mode 1 makes the status count whatever the view setting, and writing in mode 0
  // makes it depend on that setting. Either foreign-format flag overrides both, and so does a mode
  // the reader doesn't know. The calculation is queued only in the row that reads in mode 1 and
  // finds no results.
  const Case cases[] = {
      {"undo record", 1, true, 1, 0, 0, kAnalysisComputed, false},
      {"document, results stored", 0, true, 0, 0, 0, kAnalysisComputed, false},
      {"document, results not stored", 0, false, 0, 0, 0, kAnalysisNoResults, false},
      {"undo read of a block without results", 0, false, 1, 0, 0, kAnalysisNoResults, true},
      {"byte-order flag", 1, true, 0, 1, 0, kAnalysisNoResults, false},
      {"float-format flag", 1, true, 0, 0, 1, kAnalysisNoResults, false},
      {"unknown flatten mode", 7, true, 0, 0, 0, kAnalysisNoResults, false},
  };
  Handle rep = NewRep();
  Handle data = NewResultData(objects_[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must be set before the block is written and read, since both happen within the ReadBlock
    // statements below.
    nbtest::UseViewKeepResults(c.viewStoresResults);
    Handle back = nullptr;
    ASSERT_EQ(ReadBlock(true, WriteBlock(true, rep, c.writeMode), &back, c.readMode, c.merge, c.spare), kOMDone);
    EXPECT_EQ(RepOf(back).status, c.status);
    /* Cells numbered under another number layout are rebuilt. */
    EXPECT_EQ(RepOf(back).subsetInfo != nullptr, c.merge == 0 && c.spare == 0);
    FreeRep(&back);
    // Empties the queue after the analysis block has been read, so that a task found below was
    // queued by reading the result block.
    ClearTaskQueue();
    ASSERT_EQ(ReadBlock(false, WriteBlock(false, data, c.writeMode), &back, c.readMode, c.merge, c.spare), kOMDone);
    EXPECT_EQ(reinterpret_cast<AnalysisResultData*>(*back)->status, c.status);
    // The task is looked up under the analysis the result refers to and not under the result that
    // was read.
    EXPECT_EQ(IsTaskOnQueue(analysis_, kAnalysisTaskCalculate), c.calculationQueued);
    FreeResultData(&back);
  }
  FreeResultData(&data);
  FreeRep(&rep);
}

TEST_F(BlockTest, OlderAnalysisBlockRenumbersPluginRoles) {
  // Pairs of stored role and role expected after reading. Roles up to 10 stay as they are, 11 to
  // 22 move to 5000 to 5011, so 15 becomes 5000 + (15 - 11) = 5004, and 23, just past that range,
  // becomes 0.
  const std::vector<std::pair<SInt16, SInt16>> roles = {{-3, -3}, {-1, -1}, {1, 1},     {10, 10},
                                                        {11, 5000}, {15, 5004}, {22, 5011}, {23, 0}};
  Bytes b;
  b.U32(kAnalysisBlockOldVersion).Zeros(12).U16(0).U8(1).Zeros(25);
  b.U32(kDisplayRequestBlockVersion).U16(0).Zeros(26);
  b.U16(UInt16(roles.size()));
  // Each usage entry takes 14 bytes: the variable, the role and two further numbers. The cast
  // keeps the bits of a negative role, so -3 is stored as 0xFFFD and must be read back as signed.
  for (const auto& r : roles) b.U32(objects_[1]).U16(UInt16(r.first)).U32(0).U32(0);
  // A flag byte of 0 ends the block: no subset information follows.
  b.U8(0);
  Handle back = nullptr;
  ASSERT_EQ(ReadBlock(true, b.s, &back), kOMDone);
  ASSERT_EQ(UsageCount(RepOf(back).usage), SInt16(roles.size()));
  for (SInt16 i = 0; i < SInt16(roles.size()); ++i) {
    VarUsageEntry e{};
    // Usage entries are counted from 1, the table of roles from 0.
    ASSERT_TRUE(GetUsageEntry(RepOf(back).usage, SInt16(i + 1), &e));
    EXPECT_EQ(e.role, roles[size_t(i)].second) << "stored role " << roles[size_t(i)].first;
  }
  EXPECT_EQ(RepOf(back).resultCount, 0);
  FreeRep(&back);
}

TEST_F(BlockTest, DamagedAnalysisAndResultBlocksAreRefused) {
  Handle rep = NewRep();
  Handle data = NewResultData(objects_[1]);
  const std::string analysisBlock = WriteBlock(true, rep, 1);
  const std::string resultBlock = WriteBlock(false, data, 1);
  // The strings hold their own copies of the bytes, so the sources can go before the blocks are
  // damaged.
  FreeRep(&rep);
  FreeResultData(&data);
  // Where the request block starts in an analysis block and the cell description in a result
  // block, each right after the fixed part. Both change if a fixed part gains a field.
  constexpr size_t kRequests = 44, kCell = 34;
  struct Case {
    const char* what;
    bool analysis;
    std::function<void(std::string*)> damage;
    OMStatus status;
  };
  // Three display types need 12 bytes of counts, so a size of 8 is refused. The subset case counts
  // back from the end over maps (56), entries (40) and head (36), then writes 9 non-empty cells
  // where there are 6 cells. The oversized counts, 30000 results or cell variables, are valid as
  // numbers, so they fail as eofErr and not as a bad version.
  const Case cases[] = {
      {"analysis version", true, [](std::string* s) { PutU32At(s, 0, 0x00010003); }, kAnalysisBadVersion},
      {"negative result count", true, [](std::string* s) { PutU16At(s, 16, 0xFFFF); }, kAnalysisBadVersion},
      {"results beyond the stream", true, [](std::string* s) { PutU16At(s, 16, 30000); }, eofErr},
      {"request block version", true, [](std::string* s) { PutU32At(s, kRequests, 2); }, kAnalysisBadVersion},
      {"negative display types", true, [](std::string* s) { PutU16At(s, kRequests + 4, 0xFFFF); },
       kAnalysisBadVersion},
      {"counts not one per type", true, [](std::string* s) { PutU32At(s, kRequests + 14, 8); }, kAnalysisBadVersion},
      {"negative request count", true, [](std::string* s) { PutU32At(s, kRequests + 32, 0xFFFFFFFF); },
       kAnalysisBadVersion},
      {"damaged subset information", true, [](std::string* s) { PutU32At(s, s->size() - 56 - 40 - 36 + 12, 9); },
       kAnalysisBadVersion},
      {"truncated usage", true, [](std::string* s) { s->resize(44 + 32 + 12 + 16 + 10); }, eofErr},
      {"result version", false, [](std::string* s) { PutU32At(s, 0, 0x00010002); }, kAnalysisBadVersion},
      {"cell version", false, [](std::string* s) { PutU32At(s, kCell + 4, 0x00010002); }, kAnalysisBadVersion},
      {"negative cell variables", false, [](std::string* s) { PutU16At(s, kCell + 4 + 12, 0xFFFF); },
       kAnalysisBadVersion},
      {"cell variables beyond the stream", false, [](std::string* s) { PutU16At(s, kCell + 4 + 12, 30000); },
       eofErr},
      {"negative level", false, [](std::string* s) { PutU16At(s, kCell + 4 + 30 + 6, 0xFFFF); },
       kAnalysisBadVersion},
      {"private block beyond the stream", false, [](std::string* s) { PutU16At(s, 10, 0x7000); }, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.analysis ? analysisBlock : resultBlock;
    c.damage(&bytes);
    Handle back = nullptr;
    EXPECT_EQ(ReadBlock(c.analysis, bytes, &back), c.status);
    EXPECT_EQ(back, nullptr);
  }
}

TEST_F(BlockTest, ResolvingMapsReferencesOrDefersToReestablishment) {
  for (UInt8 readFlag : {0, 1}) {
    SCOPED_TRACE(readFlag);
    // Resolving changes the rep and the result data in place, so each pass needs fresh ones.
    Handle rep = NewRep();
    ResolveIdentifiersMessage m{};
    m.header.target = analysis_;
    m.header.data = rep;
    m.readFlag = readFlag;
    EXPECT_EQ(ResolveAnalysisBlock(m), kOMDone);
    // With the flag set the computed status is given up and the analysis is marked for
    // re-establishing. Without it the status stays as it was.
    EXPECT_EQ(RepOf(rep).status, readFlag ? kAnalysisToReestablish : kAnalysisComputed);
    EXPECT_EQ(AnalysisRepResults(&RepOf(rep))[0].display, objects_[2]);
    FreeRep(&rep);

    Handle data = NewResultData(objects_[1]);
    // The same message is used again for the result, so readFlag still holds the value of this
    // pass.
    m.header.target = objects_[1];
    m.header.data = data;
    EXPECT_EQ(ResolveResultBlock(m), kOMDone);
    const AnalysisResultData d = *reinterpret_cast<AnalysisResultData*>(*data);
    EXPECT_EQ(d.analysis, analysis_);
    if (readFlag) {
      // With the flag set the cell description is dropped and not resolved, so code that runs
      // after this must cope with a result that has no cell.
      EXPECT_EQ(d.cell, nullptr);
    } else {
      ASSERT_NE(d.cell, nullptr);
      const auto* e = reinterpret_cast<const CellDescEntry*>(reinterpret_cast<const CellDescHead*>(*d.cell) + 1);
      EXPECT_EQ(e[0].variable, objects_[2]);
      const ObjectID owner = e[0].value.owner;
      // The test data had the variable itself as owner. Finding its category here shows that
      // resolving sets the owner anew and doesn't keep the old one.
      EXPECT_EQ(owner, GetVariableCategory(objects_[2]));
    }
    FreeResultData(&data);
  }
  // A message of zeros has no rep to work on, which must give an error status and not a crash.
  ResolveIdentifiersMessage bad{};
  EXPECT_EQ(ResolveAnalysisBlock(bad), kAnalysisBadRep);
}

}  // namespace
