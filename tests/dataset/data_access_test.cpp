/*
** The access method's passes over plain columns and a stacked compact, the
** numbering and counting of subset cells, and the cell arrays' layout,
** margins and refusals. Expected numbers are worked out by hand.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data_access.h"
#include "foundation/finger_values.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using dstest::kMissing;

/* A compact whose member count the test chooses; its stacked values are
   kept as the rows of a data column. */
SInt32 gMembers = 3;
// TestCompact hands this handle out as it stands. It is null except while
// CompactQueriesFollowTheMemberOrder runs; that test must set it back to null after disposing it,
// or a later compact would hand out a dead handle.
Handle gMemberIds = nullptr;
// Two depths with 2 and 3 levels describe 2 x 3 = 6 members, the number the member order test
// builds.
SInt16 gDepthLevels[2] = {2, 3};
// Laid over the message that arrives with code 2025, so the header must come first and the fields
// must keep the order and sizes the sender uses.
struct MembersReply {
  OMMessage header;
  SInt32 count;
  Handle ids;
  UInt8 adopt;
};
// The same kind of overlay for code 2028. The sender fills depth; TestCompact answers in levels
// and clump and leaves category untouched.
struct DepthReply {
  OMMessage header;
  SInt16 depth;
  SInt16 levels;
  ObjectID category;
  ObjectID clump;
};
// Answers just the messages that make an object look like a compact and passes the others to the
// data variable class. That is why Column can store stacked values in such an object and the
// access method can read them back like ordinary rows.
OMStatus TestCompact(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case 2025:
      reinterpret_cast<MembersReply*>(m)->count = gMembers;
      reinterpret_cast<MembersReply*>(m)->ids = gMemberIds;
      return kOMDone;
    case 2027: reinterpret_cast<VariableWordMessage*>(m)->word = 2; return kOMDone;
    case 2028: {
      auto* d = reinterpret_cast<DepthReply*>(m);
      // The depth is checked before it is used as an index into the two-entry level table;
      // anything outside 1 to 2 is refused with 3.
      if (d->depth < 1 || d->depth > 2) return 3;
      d->levels = gDepthLevels[d->depth - 1];
      // Gives id 901 for depth 1 and 902 for depth 2, made-up ids that the collecting test expects
      // to find after the compact's own.
      d->clump = 900 + ObjectID(d->depth);
      return kOMDone;
    }
    /* The stacked values live in the object itself, as in a data column;
       the real compact would read them from members this test has not. */
    default: return OMDispatchMessage(m, kTDataVariableClass);
  }
}

// Holds one access method and one usage at a time. Open overwrites both members, so a test that
// opens again must first trash the access method and dispose the usage, or the earlier ones are
// lost.
class DataAccessTest : public dstest::DataTest {
 protected:
  // The access method goes before the usage it was created from, and both go before the base
  // class's teardown. These calls also run after a test has released the two itself, so they must
  // cope with that.
  void TearDown() override {
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
    DataTest::TearDown();
  }

  /* A usage of (variable, role) pairs, appearance taken from the variable. */
  OSErr Open(const std::vector<std::pair<ObjectID, SInt16>>& vars, UInt8 byLevel = 0) {
    // Usage entries count from 1 while the vector counts from 0, hence i + 1 below. The position
    // in the list is also the index by which the tests later ask for a variable's value.
    usage_ = NewVarUsage(SInt16(vars.size()));
    for (size_t i = 0; i < vars.size(); ++i) {
      VarUsageEntry e{vars[i].first, vars[i].second, kUsageOwnAppearance, 0};
      SetUsageEntry(usage_, SInt16(i + 1), &e);
    }
    return CreateAccessMethod(usage_, byLevel, 0, &am_);
  }

  // The member count is a global that TestCompact reads at each query, so a later call changes
  // what compacts made earlier report as well. The class is registered once per fixture object, at
  // the first call.
  ObjectID Compact(SInt32 members, const std::vector<double>& stacked) {
    gMembers = members;
    if (compactClass_ == 0) compactClass_ = AddClass(TestCompact, kTCompactVariableClass, "TestCompact", 'TCmp');
    return Column(kDoubleType, stacked, compactClass_);
  }

  /* Every observation of a pass as (row, level, value of each index). */
  std::vector<std::vector<double>> Pass(SInt16 indexes) {
    // Position 0 of each entry is the row and position 1 the level, so the value of index i stands
    // at i + 1: r[2] is the first variable and r[3] the second.
    std::vector<std::vector<double>> out;
    for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) {
      std::vector<double> r{double(ReturnAccessCurrentRow(am_)), double(ReturnAccessCurrentLevel(am_))};
      for (SInt16 i = 1; i <= indexes; ++i) r.push_back(ReturnContinuousValue(am_, i));
      out.push_back(r);
    }
    return out;
  }

  static std::vector<double> Seq(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }

  ClassID compactClass_ = 0;
  AccessMethod am_ = nullptr;
  VarUsage usage_ = nullptr;
};

TEST_F(DataAccessTest, ShorterPlainVariableReadsMissingBeyondItsEnd) {
  ObjectID a = Column(kDoubleType, Seq(1, 10));
  ObjectID b = Column(kDoubleType, Seq(101, 112));
  ASSERT_EQ(Open({{a, 1}, {b, 2}}), noErr);
  EXPECT_TRUE(AccessRowCountsDiffer(am_));
  // The longest variable sets the row count: 12 from b, although a ends at row 10.
  EXPECT_EQ(ReturnAccessRowCount(am_), 12);
  EXPECT_EQ(ReturnAccessObsCount(am_), 12);
  EXPECT_EQ(ReturnAccessCellCount(am_), 1);
  EXPECT_EQ(ReturnAMExclusionState(am_), UInt32(kNoExclusion));
  auto rows = Pass(2);
  ASSERT_EQ(rows.size(), 12u);
  double sumA = 0;
  int missingRows = 0;
  for (auto& r : rows) {
    if (std::isnan(r[2])) {
      ++missingRows;
      EXPECT_GT(r[0], 10) << "only rows past the shorter end are missing";
    } else {
      sumA += r[2];
    }
    EXPECT_EQ(r[3], 100 + r[0]);
  }
  EXPECT_EQ(missingRows, 2);
  // The ten rows a does have add up to 1 + 2 + ... + 10 = 55, so no value was lost or read twice.
  EXPECT_EQ(sumA, 55);
  /* Role groups and the index lookups. */
  EXPECT_EQ(ReturnAccessUsageCount(am_, 2), 1);
  // Takes a role and a position within that role, and answers the variable's index over the whole
  // usage. A position past the role's end and a role nobody has both give 0.
  EXPECT_EQ(ReturnVarAccessIndex(am_, 2, 1), 2);
  EXPECT_EQ(ReturnVarAccessIndex(am_, 2, 2), 0);
  EXPECT_EQ(ReturnVarAccessIndex(am_, 7, 1), 0);
  EXPECT_EQ(FindAccessVarIndex(am_, b), 2);
  EXPECT_EQ(ReturnAccessVarID(am_, 3), 0u);
  EXPECT_EQ(GetVarAppearanceFromAccess(am_, 0), UInt32(kAppearanceNone));
  /* A by-level pass with one cell per row reads every plain row once. */
  TrashAccessMethod(&am_);
  DisposeVarUsage(&usage_);
  ASSERT_EQ(Open({{a, 1}}, 1), noErr);
  EXPECT_EQ(Pass(1).size(), 10u);
}

/* Reading rows in blocks must give what stepping row by row and copying
   each row's values gives, value for value, and leave the cursor on the
   same row: columns of several types, missing values, a shorter column,
   a text column and one of level bytes, a stacked compact, and blocks of
   several sizes. */
TEST_F(DataAccessTest, RowsReadInBlocksAreTheRowsReadOneByOne) {
  // Each of the three parts has missing values at rows 2, 6 and 10, so blocks meet them at
  // different places.
  std::vector<double> stacked;
  for (int p = 1; p <= 3; ++p)
    for (int r = 1; r <= 10; ++r) stacked.push_back(r % 4 == 2 ? kMissing : 100 * p + r + 0.5);
  const ObjectID d = Column(kDoubleType, {1.5, kMissing, -3, 4e300, 5, 6, 7, kMissing, 9, 10});
  // Two rows shorter than its neighbours, so rows 9 and 10 are read past its end.
  const ObjectID l = Column(kLongType, {1, 2, kMissing, 4, 5, 6, 7, 8});
  const ObjectID s = Column(kShortType, {9, kMissing, 7, 6, 5, 4, 3, 2, 1, 0});
  const ObjectID f = Column(kSingleType, {0.25, 0.5, kMissing, 1, 2, 3, 4, 5, 6, 7});
  const ObjectID t = TextColumn({"a", "", "ccc", "d", "e", "f", "g", "h", "i", "j"});
  const ObjectID compact = Compact(3, stacked);
  /* Level bytes, 0 the missing one, and a row past the column's end. */
  const ObjectID levels = Keep(OMNewObject(kTDataVariableClass, 0));
  SetVariableAttributeFields(levels, kEnumType, 0, kAppearanceNominal, 0, 0);
  ASSERT_EQ(SetVariableRowCount(levels, 9), kOMDone);
  for (SInt32 r = 1; r <= 9; ++r) {
    Finger level;
    ClearFinger(&level);
    level.type = kEnumType;
    // Row 4 gets 0, rows 3, 6 and 9 get 200, and the others 2 or 3. A value of 200 would turn
    // negative if the byte were read as signed.
    level.value[kLevelByte] = UInt8(r == 4 ? 0 : r % 3 == 0 ? 200 : r % 3 + 1);
    const UInt32 index[4] = {UInt32(r), 0, 0, 0};
    ASSERT_EQ(SendVariableSetValue(levels, &level, 1, index), kOMDone);
  }
  using Vars = std::vector<std::pair<ObjectID, SInt16>>;
  const Vars sets[] = {{{d, 1}, {l, 2}, {s, 3}, {f, 4}}, {{t, 1}, {d, 2}}, {{compact, 1}, {d, 2}},
                       {{levels, 1}, {d, 2}}};
  /* A value as bytes; a text by its characters, the copy's pointer aside. */
  auto bytes = [](const Finger& v) {
    // Other types are compared as the whole finger, its type and flags included. Text can't be,
    // because each copy has its own address; its owns flag and its characters are compared
    // instead, the length being taken from the first byte.
    if (v.type != kTextType) return std::string(reinterpret_cast<const char*>(&v), sizeof v);
    Ptr text = nullptr;
    std::memcpy(&text, v.value, sizeof text);
    return std::to_string(v.owns) + "/" +
           (text == nullptr ? std::string("nil") : std::string(text + 1, size_t(UInt8(text[0]))));
  };
  // The copies belong to the caller, but only fingers that own their data may be disposed.
  auto release = [](std::vector<Finger>& values) {
    for (Finger& v : values)
      if (FingerOwnsData(&v)) DisposeFinger(&v);
  };
  for (const Vars& vars : sets) {
    for (UInt8 byLevel : {UInt8(0), UInt8(1)}) {
      ASSERT_EQ(Open(vars, byLevel), noErr);
      const SInt16 n = SInt16(vars.size());
      std::vector<std::string> oneByOne;
      std::vector<SInt32> rowsAfter;
      std::vector<Finger> row(static_cast<size_t>(n));
      // The row-by-row pass is the reference. It records each value and the observation the cursor
      // stands on after each row, and the block passes are checked against both.
      for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) {
        CopyAccessedValues(am_, n, row.data());
        for (const Finger& v : row) oneByOne.push_back(bytes(v));
        release(row);
        rowsAfter.push_back(ReturnAccessCurrentObservation(am_));
      }
      ASSERT_FALSE(oneByOne.empty());
      // With 10 rows, blocks of 3 end in a short block of 1, while blocks of 1 end in an extra
      // call that returns 0. 64 is more than the longest pass, 3 x 10 = 30 observations, so it
      // finishes in one call.
      for (SInt32 block : {1, 3, 7, 64}) {
        std::vector<std::string> inBlocks;
        std::vector<Finger> values(size_t(block) * size_t(n));
        size_t rows = 0;
        for (Boolean first = true;; first = false) {
          const SInt32 got = AccessReadRows(am_, first, block, n, values.data());
          ASSERT_GE(got, 0);
          for (SInt32 i = 0; i < got * n; ++i) inBlocks.push_back(bytes(values[size_t(i)]));
          rows += size_t(got);
          if (got > 0) {
            // rows already includes this block, so rows - 1 is the position of the block's last
            // row in the reference pass.
            EXPECT_EQ(ReturnAccessCurrentObservation(am_), rowsAfter[rows - 1]) << block;
            /* The cursor's values are the last row read. */
            std::vector<Finger> current(static_cast<size_t>(n));
            CopyAccessedValues(am_, n, current.data());
            for (SInt16 i = 0; i < n; ++i)
              EXPECT_EQ(bytes(current[size_t(i)]), bytes(values[size_t(got - 1) * size_t(n) + size_t(i)])) << block;
            release(current);
          }
          // Only the rows just read are released. values itself keeps the old pointers afterwards,
          // so releasing the whole buffer would free copies of an earlier block a second time, and
          // the next read has to write over them without freeing them.
          std::vector<Finger> used(values.begin(), values.begin() + got * n);
          release(used);
          if (got < block) break;
        }
        EXPECT_EQ(inBlocks, oneByOne) << block << " " << int(byLevel);
      }
      Finger spare[8];
      EXPECT_EQ(AccessReadRows(am_, true, 0, n, spare), 0);
      // One variable more than the usage has is an error, -1, unlike a request for no rows, which
      // is a valid 0.
      EXPECT_EQ(AccessReadRows(am_, true, 1, SInt16(n + 1), spare), -1);
      TrashAccessMethod(&am_);
      DisposeVarUsage(&usage_);
    }
  }
}

/* The cursor holds a copy of the current row's text for each text column:
   a pass must free each copy as it moves on and the last when it is
   disposed, whichever way it reads (stepping, rows in blocks, numbers in
   blocks, a block and then steps), and free none of the caller's copies.
   The memory layer counts every byte it hands out, so a pass over many
   rows that leaves the count where it found it leaked nothing. */
TEST_F(DataAccessTest, PassesOverTextsFreeEveryRowsCopy) {
  constexpr SInt32 kRows = 2000;
  std::vector<std::string> texts, shorter;
  std::vector<double> numbers;
  for (SInt32 r = 1; r <= kRows; ++r) {
    // Every hundredth text is empty, so the passes also meet texts without characters.
    texts.push_back(r % 100 == 0 ? "" : "row " + std::to_string(r));
    // Half as long as the other columns: from row 1001 on this column has no text, and the last
    // copy it gave must still be freed.
    if (r <= kRows / 2) shorter.push_back("short " + std::to_string(r));
    numbers.push_back(r % 7 == 0 ? kMissing : r * 0.5);
  }
  const ObjectID t = TextColumn(texts);
  const ObjectID u = TextColumn(shorter);
  const ObjectID d = Column(kDoubleType, numbers);
  constexpr SInt16 kN = 3;
  // Takes the number of rows just read, since a short last block leaves entries of the block
  // before it at the end of the buffer.
  auto freeRows = [](std::vector<Finger>& values, SInt32 rows) {
    for (size_t i = 0; i < size_t(rows) * kN; ++i)
      if (FingerOwnsData(&values[i])) DisposeFinger(&values[i]);
  };
  /* Each pass answers the rows it visited. */
  /* Asking each row for its value at no level answers a missing value
     and keeps no copy of the row's text. */
  auto stepping = [&] {
    SInt32 rows = 0;
    for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) {
      Finger none;
      ClearFinger(&none);
      EXPECT_FALSE(GetNominalValue(am_, 1, 0, &none));
      EXPECT_TRUE(IsMissing(&none));
      ++rows;
    }
    return rows;
  };
  auto rowBlocks = [&] {
    std::vector<Finger> values(size_t(64) * kN);
    SInt32 rows = 0;
    for (Boolean first = true;; first = false) {
      const SInt32 got = AccessReadRows(am_, first, 64, kN, values.data());
      if (got <= 0) break;
      freeRows(values, got);
      rows += got;
    }
    return rows;
  };
  auto numberBlocks = [&] {
    const SInt16 indexes[kN] = {1, 2, 3};
    std::vector<double> x(size_t(64) * kN);
    std::vector<UInt8> flags(64);
    SInt32 rows = 0;
    for (Boolean first = true;; first = false) {
      const SInt32 got = AccessReadContinuousRows(am_, first, 64, kN, indexes, x.data(), flags.data());
      if (got <= 0) break;
      rows += got;
    }
    return rows;
  };
  auto blockThenSteps = [&] {
    std::vector<Finger> values(size_t(7) * kN);
    // Seven rows come from the block and the steps must supply the other 1993; any other total
    // means that stepping didn't go on from the block's last row.
    SInt32 rows = AccessReadRows(am_, true, 7, kN, values.data());
    freeRows(values, rows);
    while (AccessNextRow(am_)) ++rows;
    return rows;
  };
  using Pass = std::function<SInt32()>;
  const std::pair<const char*, Pass> passes[] = {
      {"stepping", stepping}, {"rows in blocks", rowBlocks}, {"numbers in blocks", numberBlocks},
      {"a block, then steps", blockThenSteps}};
  for (const auto& [name, pass] : passes) {
    /* A first pass lets the columns build what they keep between passes. */
    for (int round = 0; round < 2; ++round) {
      // Taken before Open, so the comparison covers the access method and the usage as well as the
      // copied texts.
      const size_t before = PlatformBytesInUse();
      ASSERT_EQ(Open({{t, 1}, {d, 1}, {u, 1}}), noErr) << name;
      EXPECT_EQ(pass(), kRows) << name;
      TrashAccessMethod(&am_);
      DisposeVarUsage(&usage_);
      if (round == 1) {
        EXPECT_EQ(PlatformBytesInUse(), before) << name;
      }
    }
  }
}

/* Numbers read in blocks must be, bit for bit, what stepping row by row
   and asking for each row's exclusion, missing values and numbers gives,
   and leave the cursor where stepping does: plain doubles read from
   storage (missing values, an infinity, a shorter column), rows excluded
   by a shared inclusion bitmap, by each column's own inclusion and by an
   inclusion read by value, other number types (the extended, currency
   and date columns import and typing make among them), a subset cell
   narrowing the pass, and a stacked compact stepped by level. */
TEST_F(DataAccessTest, NumbersReadInBlocksAreTheNumbersReadRowByRow) {
  const double inf = HUGE_VAL;
  // The last value is a negative zero. It equals 0 in an ordinary comparison, so only the
  // comparison by bits below can tell whether a block read kept its sign.
  const ObjectID d = Column(kDoubleType, {1.5, kMissing, -3, inf, 5, 6, 7, kMissing, 9, 10, 11, -0.0});
  const ObjectID e = Column(kDoubleType, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
  const ObjectID l = Column(kLongType, {1, 2, kMissing, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const ObjectID f = Column(kSingleType, {0.25, 0.5, kMissing, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const ObjectID split = Column(kShortType, {1, 2, 1, 2, 1, 1, 2, 2, 1, 2, 1, 1});
  /* Shorter than the rest, with a missing, an infinite and a negative zero. */
  const ObjectID doubleSplit = Column(kDoubleType, {2, 0.5, 2, inf, kMissing, 2, -0.0, 2, 0.5, 2});
  /* The types the text import, the transfer file and typing make: reals
     held as extended numbers (an infinity is stored missing), currency,
     and dates, one past the signed range. */
  const ObjectID real = Column(kExtendedType, {1.5, kMissing, -3, inf, 5, 6, 7, kMissing, 9, 10, 11, -0.0});
  const ObjectID money = Column(kCurrencyType, {0.01, 2.5, kMissing, -4, 5, 6, 7, 8, 9, 10, 11});
  // 3.5e9 lies above 2147483647, the largest signed 32-bit number, but still fits an unsigned one.
  const ObjectID when = Column(kDateType, {3.5e9, 86400, kMissing, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const ObjectID extendedSplit = Column(kExtendedType, {2, 0.5, 2, kMissing, 2, -0.0, 2, 0.5, 2, 2, 7});
  const ObjectID dateSplit = Column(kDateType, {2, 5, 2, kMissing, 2, 2, 5, 2});
  /* What worksheets, the transfer file and typing add: level bytes, whose
     numbers are the bytes (0 the missing level), and long dates, which
     have no number. */
  const ObjectID levels = Column(kEnumType, {3, 1, kMissing, 200, 2, 1, 3, 255, 1, 2, 1});
  const ObjectID levelSplit = Column(kEnumType, {2, 1, 2, kMissing, 2, 2, 1, 2, 7, 2, 2, 1});
  const ObjectID longDates = Column(kLongDateType, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  /* Texts as the text import keeps them: numbers, words, an empty text. */
  const ObjectID words = TextColumn({"1.5", "abc", "", "-2", "1e3", "7", "8 m", "x9", "10", "11", "0"});
  {
    Finger byte;
    ClearFinger(&byte);
    ASSERT_EQ(GetValue(&byte, levels, 4, 0, nullptr), noErr);
    ASSERT_EQ(UInt32(byte.type), UInt32(kEnumType));
    ASSERT_EQ(byte.value[kLevelByte], 200) << "the level bytes hold the numbers given";
  }
  // Builds an inclusion variable from one character per row. Only the '0' rows are written; the
  // others rely on a new row being included by default.
  auto inclusion = [&](const std::string& rows) {
    const ObjectID v = Keep(OMNewObject(kTInclusionVariableClass, 0));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(rows.size())), kOMDone);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == '0') SetNumber(v, SInt32(i + 1), 0);
    return v;
  };
  // Excludes rows 3, 7 and 11. The next one excludes rows 1 and 12, so the two share no excluded
  // row and a mix-up between them shows in the flags.
  const ObjectID common = inclusion("110111011101");
  const ObjectID own = inclusion("011111111110");
  // A plain column of ones and zeros instead of an inclusion variable, so there is no bitmap and
  // each row's value has to be read. It excludes rows 4 and 9.
  const ObjectID byValue = Column(kShortType, {1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1});
  std::vector<double> stacked;
  for (int p = 1; p <= 3; ++p)
    for (int r = 1; r <= 12; ++r) stacked.push_back(r % 5 == 3 ? kMissing : 100 * p + r + 0.5);
  const ObjectID compact = Compact(3, stacked);

  using Vars = std::vector<std::pair<ObjectID, SInt16>>;
  // The indexes may come in any order, repeat or be empty: {2, 1, 2} must give the second
  // variable, the first and the second again. The inclusions are applied to d and e only.
  struct Case {
    const char* name;
    Vars vars;
    ObjectID inclusionD, inclusionE;
    UInt8 byLevel;
    bool subset;
    std::vector<SInt16> indexes;
    double splitLevel = 2;  // the subset's level, in the split column's type
  } cases[] = {
      {"doubles", {{d, 1}, {e, 1}}, 0, 0, 0, false, {2, 1, 2}},
      {"shared bitmap", {{d, 1}, {e, 1}}, common, common, 0, false, {1, 2}},
      {"own bitmaps", {{d, 1}, {e, 1}}, common, own, 0, false, {2}},
      {"by value", {{d, 1}, {e, 1}}, byValue, own, 0, false, {1, 2}},
      {"other types", {{l, 1}, {d, 1}, {f, 1}, {split, 1}}, 0, 0, 0, false, {3, 1, 4, 2}},
      {"other types excluded", {{d, 1}, {l, 1}, {e, 1}}, common, common, 0, false, {2, 3}},
      {"subset", {{d, 1}, {split, 8}}, common, 0, 0, true, {1, 2}},
      {"subset of doubles", {{d, 1}, {doubleSplit, 8}}, common, 0, 0, true, {1, 2}},
      {"subset of zeros", {{e, 1}, {doubleSplit, 8}}, 0, 0, 0, true, {2, 1}, 0.0},
      {"subset, its split not asked", {{d, 1}, {doubleSplit, 8}}, common, 0, 0, true, {1, 1}},
      {"subset of missing values", {{e, 1}, {doubleSplit, 8}}, 0, 0, 0, true, {1}, kMissing},
      {"imported types", {{real, 1}, {money, 1}, {when, 1}, {e, 1}}, 0, 0, 0, false, {3, 1, 2, 4}},
      {"imported types excluded", {{d, 1}, {real, 1}, {when, 1}}, common, 0, 0, false, {2, 3}},
      {"subset of extended numbers", {{real, 1}, {extendedSplit, 8}}, 0, 0, 0, true, {1, 2}},
      {"subset of extended zeros", {{money, 1}, {extendedSplit, 8}}, 0, 0, 0, true, {2, 1}, 0.0},
      {"subset of dates", {{real, 1}, {money, 1}, {dateSplit, 8}}, 0, 0, 0, true, {3, 2, 1}},
      {"level bytes and long dates", {{levels, 1}, {e, 1}, {longDates, 1}}, 0, 0, 0, false, {1, 2}},
      {"long dates read", {{longDates, 1}, {e, 1}}, 0, 0, 0, false, {2, 1}},
      {"level bytes excluded", {{d, 1}, {levels, 1}}, common, 0, 0, false, {2, 1}},
      {"subset of level bytes", {{real, 1}, {levelSplit, 8}}, 0, 0, 0, true, {1, 2}},
      {"subset of missing levels", {{e, 1}, {levelSplit, 8}}, 0, 0, 0, true, {2, 1}, kMissing},
      {"texts", {{words, 1}, {d, 1}, {l, 1}}, 0, 0, 0, false, {1, 2, 1}},
      {"texts excluded, not asked", {{d, 1}, {words, 1}}, common, 0, 0, false, {1}},
      {"no numbers", {{d, 1}, {e, 1}}, common, 0, 0, false, {}},
      {"compact by level", {{compact, 1}, {d, 2}}, 0, 0, 1, false, {2, 1}},
      {"compact", {{compact, 1}, {d, 2}}, 0, 0, 0, false, {1, 2}},
  };
  // Missing values read as NaN, which never equals itself, and 0.0 equals -0.0. Comparing the 64
  // bits makes equal NaNs match and keeps the two zeros apart.
  auto bits = [](double x) {
    UInt64 b;
    std::memcpy(&b, &x, 8);
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The columns are shared by the cases, so both inclusions are set each time, also to 0;
    // otherwise a case would inherit the exclusions of the one before. This is done before Open so
    // that the access method starts from the new inclusions.
    ASSERT_EQ(DataVariableSetInclusionVariable(d, c.inclusionD), noErr);
    ASSERT_EQ(DataVariableSetInclusionVariable(e, c.inclusionE), noErr);
    ASSERT_EQ(Open(c.vars, c.byLevel), noErr);
    SubsetInfoHandle info = nullptr;
    if (c.subset) {
      OSErr status = -1;
      info = CreateSubsetInfoFromAccessUsage(am_, 8, &status);
      ASSERT_EQ(status, noErr);
      ASSERT_EQ(LinkSubsetInfoAndAccessMethod(info, am_, 1, 1, 1, 1), noErr);
      Finger level;
      ClearFinger(&level);
      const ObjectID splitColumn = c.vars[1].first;
      FingerMimic(&level, splitColumn);
      Finger number;
      ClearFinger(&number);
      number.type = kDoubleType;
      // The wanted level is written as a double and then converted into the finger prepared above,
      // so one double in the case table serves columns of different types. kMissing goes the same
      // way and selects the rows whose split value is missing.
      std::memcpy(number.value, &c.splitLevel, 8);
      TransValue(&number, &level);
      ASSERT_EQ(SetAccessSubsetValues(am_, 5, 1, &level), noErr);
    }
    const SInt16 n = SInt16(c.indexes.size());
    std::vector<UInt64> byRow;
    std::vector<UInt8> flagsByRow;
    std::vector<SInt32> observations;
    // The reference pass: for each row the two flags, the asked numbers in the order of indexes,
    // and the observation.
    for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) {
      flagsByRow.push_back(UInt8((IsCurrentRowExcluded(am_) ? kAccessRowExcluded : 0) |
                                 (IsAnyOfRowMissing(am_) ? kAccessRowMissing : 0)));
      for (SInt16 index : c.indexes) {
        double x;
        GetContinuousValue(am_, index, &x);
        byRow.push_back(bits(x));
      }
      observations.push_back(ReturnAccessCurrentObservation(am_));
    }
    ASSERT_FALSE(observations.empty());
    /* Where the step that found no more rows left the cursor. */
    const SInt32 endObservation = ReturnAccessCurrentObservation(am_);
    // A block that comes back short must leave the cursor here, where the last failing step left
    // it, and not on the last row it returned. The values at this position are kept for the same
    // comparison.
    std::vector<UInt64> endValues;
    for (SInt16 index : c.indexes) endValues.push_back(bits(ReturnContinuousValue(am_, index)));
    if (c.inclusionD == common) {
      // Guards the case itself: if the common inclusion excluded nothing, equal flags would prove
      // nothing. Rows that are both excluded and missing aren't counted here.
      EXPECT_NE(std::count(flagsByRow.begin(), flagsByRow.end(), kAccessRowExcluded), 0) << "rows are excluded";
    }
    for (SInt32 block : {1, 3, 7, 64}) {
      SCOPED_TRACE(block);
      std::vector<UInt64> inBlocks;
      std::vector<UInt8> flags;
      // At least one value per row is allotted, so that data() points to real storage even in the
      // case that asks for no numbers.
      std::vector<double> values(size_t(block) * size_t(std::max<SInt16>(n, 1)));
      std::vector<UInt8> blockFlags(static_cast<size_t>(block));
      size_t rows = 0;
      for (Boolean first = true;; first = false) {
        const SInt32 got =
            AccessReadContinuousRows(am_, first, block, n, c.indexes.data(), values.data(), blockFlags.data());
        ASSERT_GE(got, 0);
        for (SInt32 i = 0; i < got * n; ++i) inBlocks.push_back(bits(values[size_t(i)]));
        flags.insert(flags.end(), blockFlags.begin(), blockFlags.begin() + got);
        rows += size_t(got);
        // A full block leaves the cursor on its last row, even when that row is also the last of
        // the pass; the next call then returns 0 rows and moves the cursor to the end.
        if (got == block) {
          EXPECT_EQ(ReturnAccessCurrentObservation(am_), observations[rows - 1]);
          for (SInt16 k = 0; k < n; ++k)
            EXPECT_EQ(bits(ReturnContinuousValue(am_, c.indexes[size_t(k)])),
                      bits(values[size_t(got - 1) * size_t(n) + size_t(k)]))
                << "the cursor holds the last row read";
        } else {
          EXPECT_EQ(ReturnAccessCurrentObservation(am_), endObservation);
          for (SInt16 k = 0; k < n; ++k)
            EXPECT_EQ(bits(ReturnContinuousValue(am_, c.indexes[size_t(k)])), endValues[size_t(k)]);
        }
        if (got < block) break;
      }
      EXPECT_EQ(flags, flagsByRow);
      EXPECT_EQ(inBlocks, byRow);
      /* The same rows laid out by columns; read with the asked columns
         only, the flags say nothing of missing values. */
      std::vector<UInt8> excludedByRow = flagsByRow;
      // The asked-columns reader is compared with the exclusion bit alone, so the missing bit is
      // cleared from a copy of the expected flags.
      for (UInt8& f : excludedByRow) f &= kAccessRowExcluded;
      for (auto [read, expected] : {std::pair{&AccessReadContinuousColumns, &flagsByRow},
                                    std::pair{&AccessReadAskedColumns, &excludedByRow}}) {
        std::vector<UInt64> byColumns;
        flags.clear();
        for (Boolean first = true;; first = false) {
          const SInt32 got = read(am_, first, block, n, c.indexes.data(), values.data(), blockFlags.data());
          ASSERT_GE(got, 0);
          // Here value k of row r stands at k x block + r, where the row layout has r x n + k. The
          // step is the size asked for and not the number of rows returned: with blocks of 7, the
          // second column starts at 7 even if only 5 rows came.
          for (SInt32 r = 0; r < got; ++r)
            for (SInt16 k = 0; k < n; ++k) byColumns.push_back(bits(values[size_t(k) * size_t(block) + size_t(r)]));
          flags.insert(flags.end(), blockFlags.begin(), blockFlags.begin() + got);
          if (got < block) break;
        }
        EXPECT_EQ(flags, *expected);
        EXPECT_EQ(byColumns, byRow);
      }
    }
    /* Stepping on from a block goes on from its last row. */
    UInt8 flag = 0;
    // Four numbers are room enough, since no case asks for more than four indexes.
    double x[4];
    ASSERT_EQ(AccessReadContinuousRows(am_, true, 1, n, c.indexes.data(), x, &flag), 1);
    if (observations.size() > 1) {
      ASSERT_TRUE(AccessNextRow(am_));
      EXPECT_EQ(ReturnAccessCurrentObservation(am_), observations[1]);
    }
    // In the cases without a subset info is still null here, so disposing has to accept that.
    DisposeSubsetInfo(&info);
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
  }
  ASSERT_EQ(Open({{d, 1}, {e, 1}}), noErr);
  const SInt16 good[] = {1}, bad[] = {3}, none[] = {0};
  double x[4];
  UInt8 flags[4];
  // No rows is a valid request and gives 0. The calls after it are refused with -1: an index past
  // the two variables, index 0, a negative row count, no flags, no indexes and no access method.
  EXPECT_EQ(AccessReadContinuousRows(am_, true, 0, 1, good, x, flags), 0);
  EXPECT_EQ(AccessReadContinuousRows(am_, true, 1, 1, bad, x, flags), -1);
  EXPECT_EQ(AccessReadContinuousRows(am_, true, 1, 1, none, x, flags), -1);
  EXPECT_EQ(AccessReadContinuousRows(am_, true, -1, 1, good, x, flags), -1);
  EXPECT_EQ(AccessReadContinuousRows(am_, true, 1, 1, good, x, nullptr), -1);
  EXPECT_EQ(AccessReadContinuousRows(am_, true, 1, 1, nullptr, x, flags), -1);
  EXPECT_EQ(AccessReadContinuousRows(nullptr, true, 1, 1, good, x, flags), -1);
}

/* A block read by cells must hand each row the cell IdentifyRowSubset
   gives and the levels GetNominalLevel gives, besides the numbers and
   flags, and leave the cursor where stepping leaves it: excluded rows
   (whose values are no levels), missing split values, two split columns
   of different types (numbered raw and among the non-empty cells), one
   split column, a text column's levels, and stacked levels. */
TEST_F(DataAccessTest, CellsReadInBlocksAreTheCellsFoundRowByRow) {
  // Rows 2 and 9 are excluded further down, while rows 2 and 8 are missing here, so row 2 carries
  // both flags.
  const ObjectID x = Column(kDoubleType, {1.5, kMissing, -3, 4, 5, 6, 7, kMissing, 9, 10, 11, 12});
  /* 2.5 stands only on an excluded row, so it is no level of the included rows. */
  const ObjectID a = Column(kDoubleType, {0.5, 2.5, 0.5, kMissing, -1, 0.5, -1, 0.5, -1, 0.5, 0.5, -0.0});
  // Together with the levels of a (-1, 0 and 0.5 on the included rows), the levels 1 and 3 give 3
  // x 2 = 6 cells. Rows 4 and 5 each lack one of the two split values and so belong to no cell.
  const ObjectID b = Column(kShortType, {3, 1, 1, 3, kMissing, 1, 3, 3, 1, 1, 3, 1});
  const ObjectID l = Column(kLongType, {7, 7, 8, 8, 9, 9, 7, kMissing, 7, 8, 9, 9});
  const ObjectID t = TextColumn({"p", "q", "", "p", "r", "q", "p", "q", "r", "p", "q", "p"});
  /* The same numbers and levels in the types the text import makes. */
  const ObjectID xx = Column(kExtendedType, {1.5, kMissing, -3, 4, 5, 6, 7, kMissing, 9, 10, 11, 12});
  const ObjectID ax = Column(kExtendedType, {0.5, 2.5, 0.5, kMissing, -1, 0.5, -1, 0.5, -1, 0.5, 0.5, -0.0});
  const ObjectID day = Column(kDateType, {3.5e9, 7, 7, 3.5e9, kMissing, 7, 9, 9, 7, 7, 9, 7});
  /* Level bytes, as worksheets and the transfer file make them; 9 stands
     only on an excluded row. */
  const ObjectID g = Column(kEnumType, {2, 9, 5, 2, 5, kMissing, 250, 2, 5, 250, 2, 5});
  const ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
  ASSERT_EQ(SetVariableRowCount(inclusion, 12), kOMDone);
  SetNumber(inclusion, 2, 0);
  SetNumber(inclusion, 9, 0);
  std::vector<double> stacked;
  for (int p = 1; p <= 3; ++p)
    for (int r = 1; r <= 12; ++r) stacked.push_back(r % 5 == 3 ? kMissing : 100 * p + r + 0.5);
  const ObjectID compact = Compact(3, stacked);
  // All these columns share one inclusion, so a value that stands only on an excluded row drops
  // out of each level list in the same way.
  for (ObjectID v : {x, a, b, l, xx, ax, day, g}) ASSERT_EQ(DataVariableSetInclusionVariable(v, inclusion), noErr);

  using Vars = std::vector<std::pair<ObjectID, SInt16>>;
  // levelIndexes names the variables whose level numbers are wanted, apart from the numbers asked
  // for in indexes. asNonEmpty chooses whether cells are numbered among all combinations or only
  // among those that occur.
  struct Case {
    const char* name;
    Vars vars;
    UInt8 byLevel;
    UInt8 asNonEmpty;
    std::vector<SInt16> indexes, levelIndexes;
  } cases[] = {
      {"two split columns", {{x, 1}, {a, 8}, {b, 8}}, 0, 0, {1}, {2, 3}},
      {"non-empty cells", {{x, 1}, {l, 2}, {a, 8}, {b, 8}}, 0, 1, {1, 3}, {2, 4}},
      {"one split column", {{x, 1}, {l, 8}}, 0, 1, {1}, {}},
      {"imported types", {{xx, 1}, {ax, 8}, {day, 8}}, 0, 1, {1}, {2, 3}},
      {"one extended split column", {{xx, 1}, {ax, 8}}, 0, 0, {1}, {2}},
      {"level bytes", {{xx, 1}, {g, 8}, {b, 8}}, 0, 1, {1}, {2, 3}},
      {"one level-byte split column", {{x, 1}, {g, 8}}, 0, 0, {1, 2}, {2}},
      {"text levels", {{x, 1}, {t, 8}, {b, 8}}, 0, 1, {1}, {2}},
      {"stacked levels", {{compact, 1}, {b, 8}}, 1, 0, {1}, {1, 2}},
      {"stacked by observation", {{compact, 1}, {a, 8}}, 0, 1, {1}, {2}},
  };
  auto bits = [](double v) {
    UInt64 u;
    std::memcpy(&u, &v, 8);
    return u;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.vars, c.byLevel), noErr);
    OSErr status = -1;
    SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am_, 8, &status);
    ASSERT_EQ(status, noErr);
    ASSERT_EQ(LinkSubsetInfoAndAccessMethod(info, am_, 0, 1, 1, 1), noErr);
    const SInt16 n = SInt16(c.indexes.size()), m = SInt16(c.levelIndexes.size());
    // Room for one two-byte level per split variable, which IdentifyRowSubset uses while it works
    // out the cell.
    Handle buffer = NewHandleClear(Size(ReturnAccessUsageCount(am_, 8)) * 2);
    // Holds what one row should give; filled once by stepping and once from the blocks, then
    // compared field by field.
    struct Row {
      UInt8 flags;
      std::vector<UInt64> values;
      SInt32 cell;
      std::vector<SInt16> levels;
    };
    std::vector<Row> byRow;
    std::vector<SInt32> observations;
    for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) {
      Row r{UInt8((IsCurrentRowExcluded(am_) ? kAccessRowExcluded : 0) |
                  (IsAnyOfRowMissing(am_) ? kAccessRowMissing : 0)),
            {}, IdentifyRowSubset(info, am_, buffer, c.asNonEmpty), {}};
      for (SInt16 index : c.indexes) r.values.push_back(bits(ReturnContinuousValue(am_, index)));
      for (SInt16 index : c.levelIndexes) {
        // Starts at -1 so that a call that wrote no level would show up instead of passing for
        // level 0.
        SInt16 level = -1;
        GetNominalLevel(am_, index, &level);
        r.levels.push_back(level);
      }
      byRow.push_back(r);
      observations.push_back(ReturnAccessCurrentObservation(am_));
    }
    ASSERT_FALSE(byRow.empty());
    const SInt32 endObservation = ReturnAccessCurrentObservation(am_);
    // Makes sure that the case contains rows without a cell, so the answer 0 is really tested.
    EXPECT_NE(std::count_if(byRow.begin(), byRow.end(), [](const Row& r) { return r.cell == 0; }), 0)
        << "some rows have no cell";
    for (SInt32 block : {1, 5, 64}) {
      SCOPED_TRACE(block);
      std::vector<Row> inBlocks;
      std::vector<double> values(size_t(block) * size_t(std::max<SInt16>(n, 1)));
      std::vector<UInt8> flags(static_cast<size_t>(block));
      std::vector<SInt32> cells(static_cast<size_t>(block));
      std::vector<SInt16> levels(size_t(block) * size_t(std::max<SInt16>(m, 1)));
      for (Boolean first = true;; first = false) {
        const SInt32 got = AccessReadRowCells(am_, first, block, n, c.indexes.data(), values.data(), flags.data(),
                                              info, c.asNonEmpty, cells.data(), m, c.levelIndexes.data(),
                                              levels.data());
        ASSERT_GE(got, 0);
        for (SInt32 r = 0; r < got; ++r) {
          Row row{flags[size_t(r)], {}, cells[size_t(r)], {}};
          for (SInt16 k = 0; k < n; ++k) row.values.push_back(bits(values[size_t(r) * size_t(n) + size_t(k)]));
          for (SInt16 k = 0; k < m; ++k) row.levels.push_back(levels[size_t(r) * size_t(m) + size_t(k)]);
          inBlocks.push_back(row);
        }
        if (got == block)
          EXPECT_EQ(ReturnAccessCurrentObservation(am_), observations[inBlocks.size() - 1]);
        else
          EXPECT_EQ(ReturnAccessCurrentObservation(am_), endObservation);
        if (got < block) break;
      }
      ASSERT_EQ(inBlocks.size(), byRow.size());
      for (size_t r = 0; r < byRow.size(); ++r) {
        EXPECT_EQ(inBlocks[r].flags, byRow[r].flags) << "row " << r;
        EXPECT_EQ(inBlocks[r].values, byRow[r].values) << "row " << r;
        EXPECT_EQ(inBlocks[r].cell, byRow[r].cell) << "row " << r;
        EXPECT_EQ(inBlocks[r].levels, byRow[r].levels) << "row " << r;
      }
    }
    /* Without a subset only the levels are asked for. */
    if (m > 0) {
      // One block of exactly the pass's length, with null for both the subset and the cells.
      // Numbers and levels need no subset, so the levels must match those of the stepping pass.
      std::vector<double> values(byRow.size() * size_t(std::max<SInt16>(n, 1)));
      std::vector<UInt8> flags(byRow.size());
      std::vector<SInt16> levels(byRow.size() * size_t(m));
      ASSERT_EQ(AccessReadRowCells(am_, true, SInt32(byRow.size()), n, c.indexes.data(), values.data(), flags.data(),
                                   nullptr, 0, nullptr, m, c.levelIndexes.data(), levels.data()),
                SInt32(byRow.size()));
      for (size_t r = 0; r < byRow.size(); ++r)
        EXPECT_EQ(std::vector<SInt16>(levels.begin() + SInt32(r) * m, levels.begin() + SInt32(r + 1) * m),
                  byRow[r].levels);
    }
    DisposeHandle(buffer);
    DisposeSubsetInfo(&info);
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
  }
  ASSERT_EQ(Open({{x, 1}, {a, 8}}), noErr);
  OSErr status = -1;
  SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am_, 8, &status);
  ASSERT_EQ(LinkSubsetInfoAndAccessMethod(info, am_, 0, 0, 0, 0), noErr);
  const SInt16 one[] = {1}, bad[] = {3};
  double values[2];
  UInt8 flags[2];
  SInt32 cells[2];
  SInt16 levels[2];
  // Each refusal breaks one rule: a subset without an array for the cells, a number index past the
  // two variables, a level index past them, levels asked for without an array, and no access
  // method.
  EXPECT_EQ(AccessReadRowCells(am_, true, 2, 1, one, values, flags, info, 0, nullptr, 0, nullptr, nullptr), -1)
      << "a subset needs room for the cells";
  EXPECT_EQ(AccessReadRowCells(am_, true, 2, 1, bad, values, flags, info, 0, cells, 0, nullptr, nullptr), -1);
  EXPECT_EQ(AccessReadRowCells(am_, true, 2, 1, one, values, flags, nullptr, 0, nullptr, 1, bad, levels), -1);
  EXPECT_EQ(AccessReadRowCells(am_, true, 2, 1, one, values, flags, nullptr, 0, nullptr, 1, one, nullptr), -1);
  EXPECT_EQ(AccessReadRowCells(nullptr, true, 2, 1, one, values, flags, nullptr, 0, nullptr, 0, nullptr, nullptr), -1);
  DisposeSubsetInfo(&info);
}

/* The included rows' summary read from an inclusion variable's bitmap
   is the one its values give row by row (a column holding the same ones
   and zeros); rows past the inclusion's end are included. */
TEST_F(DataAccessTest, IncludedSummaryFromABitmapIsTheOneFromValues) {
  const ObjectID d = Column(kDoubleType, {1.5, 2, kMissing, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Two rows shorter than d and excluding rows 2, 3 and 9, as the column of ones and zeros below
  // does. Rows 11 and 12 lie past both ends and count as included.
  const ObjectID bitmap = Keep(OMNewObject(kTInclusionVariableClass, 0));
  ASSERT_EQ(SetVariableRowCount(bitmap, 10), kOMDone);
  const ObjectID byValue = Column(kShortType, {1, 0, 0, 1, 1, 1, 1, 1, 0, 1});
  for (SInt32 row : {2, 3, 9}) SetNumber(bitmap, row, 0);
  auto included = [&](ObjectID inclusion) {
    EXPECT_EQ(DataVariableSetInclusionVariable(d, inclusion), noErr);
    Handle h = GetVariablesUnivariates(d);
    UnivariateStats s{};
    // A null or short handle leaves the summary at zero. Two such failures would agree with each
    // other, so the count is also checked against a fixed number below.
    if (h != nullptr && GetHandleSize(h) >= Size(sizeof s)) std::memcpy(&s, *h, sizeof s);
    return s.included;
  };
  const UnivariateBlock fromValues = included(byValue);
  const UnivariateBlock fromBitmap = included(bitmap);
  // 12 rows less the 3 excluded ones leave 9. The only missing value of d is in row 3, which is
  // excluded.
  EXPECT_EQ(fromBitmap.count, 9);
  EXPECT_EQ(fromBitmap.missingCount, 0) << "the missing row is excluded";
  EXPECT_EQ(fromBitmap.count, fromValues.count);
  EXPECT_EQ(fromBitmap.missingCount, fromValues.missingCount);
  EXPECT_EQ(fromBitmap.sum, fromValues.sum);
  EXPECT_EQ(fromBitmap.mean, fromValues.mean);
  EXPECT_EQ(fromBitmap.variance, fromValues.variance);
}

TEST_F(DataAccessTest, ExclusionFollowsEachVariablesInclusion) {
  ObjectID keepAll = Column(kShortType, {1, 1, 1, 1});
  ObjectID dropSecond = Column(kShortType, {1, 0, 1, 1});
  ObjectID a = Column(kDoubleType, {1, 2, 3, 4});
  ObjectID b = Column(kDoubleType, {5, 6, 7, 8});
  auto excludedRows = [&] {
    std::vector<SInt32> rows;
    for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_))
      if (IsCurrentRowExcluded(am_)) rows.push_back(ReturnAccessCurrentRow(am_));
    return rows;
  };
  // The state depends on the inclusions' contents as well as on their presence: one that drops no
  // row counts as no exclusion. The same dropping inclusion on both variables is common, and
  // differing ones, or one variable without any, are mixed. A row is excluded as soon as one
  // variable excludes it.
  struct Case {
    ObjectID inclusionA, inclusionB;
    UInt32 state;
    std::vector<SInt32> excluded;
  } cases[] = {
      {keepAll, keepAll, kNoExclusion, {}},
      {dropSecond, dropSecond, kCommonExclusion, {2}},
      {keepAll, dropSecond, kMixedExclusion, {2}},
      {0, dropSecond, kMixedExclusion, {2}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DataVariableSetInclusionVariable(a, c.inclusionA), noErr);
    ASSERT_EQ(DataVariableSetInclusionVariable(b, c.inclusionB), noErr);
    ASSERT_EQ(Open({{a, 1}, {b, 1}}), noErr);
    EXPECT_EQ(ReturnAMExclusionState(am_), c.state);
    EXPECT_EQ(excludedRows(), c.excluded);
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
  }
}

TEST_F(DataAccessTest, CompactStacksBesidePlainRows) {
  /* Member p holds 100 p + r at its row r. */
  std::vector<double> stacked;
  for (int p = 1; p <= 3; ++p)
    for (int r = 1; r <= 10; ++r) stacked.push_back(100 * p + r);
  ObjectID compact = Compact(3, stacked);
  ObjectID plain = Column(kDoubleType, Seq(1, 10));
  ASSERT_EQ(Open({{compact, 1}, {plain, 2}}), noErr);
  EXPECT_EQ(ReturnAccessCellCount(am_), 3);
  EXPECT_EQ(ReturnAccessRowCount(am_), 10);
  // The row count is that of one member, and the observations are 3 members x 10 rows.
  EXPECT_EQ(ReturnAccessObsCount(am_), 30);
  EXPECT_EQ(GetVarAppearanceFromAccess(am_, 1), UInt32(kAppearanceContinuous));
  auto plainPass = Pass(2);
  ASSERT_EQ(plainPass.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    // Without by-level the pass runs through one member after the other. The fifteenth observation
    // (i = 14) is level 2, row 5, with the stacked value 205 beside the plain value 5.
    int level = int(i / 10) + 1, row = int(i % 10) + 1;
    EXPECT_EQ(plainPass[i][0], row) << i;
    EXPECT_EQ(plainPass[i][1], level) << i;
    EXPECT_EQ(plainPass[i][2], 100 * level + row) << "observation " << i + 1;
    EXPECT_EQ(plainPass[i][3], row) << "plain row r pairs with r, r + 10 and r + 20";
  }
  TrashAccessMethod(&am_);
  DisposeVarUsage(&usage_);
  ASSERT_EQ(Open({{compact, 1}, {plain, 2}}, 1), noErr);
  auto byLevel = Pass(2);
  ASSERT_EQ(byLevel.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    // By level, the level changes fastest. The same i = 14 is now row 5, level 3, with the value
    // 305.
    int row = int(i / 3) + 1, level = int(i % 3) + 1;
    EXPECT_EQ(byLevel[i][0], row) << i;
    EXPECT_EQ(byLevel[i][2], 100 * level + row) << "each row visited once per level";
    EXPECT_EQ(byLevel[i][3], row);
  }
}

TEST_F(DataAccessTest, CompactRowCountsMustAgree) {
  std::vector<double> stacked(30, 1.0);
  ObjectID compact = Compact(3, stacked);
  struct Case {
    int plainRows;
    OSErr status;
    SInt32 rowCount;
  } cases[] = {{30, noErr, 30}, {10, noErr, 10}, {12, kAccessRowCountsDisagree, 0}};
  for (const Case& c : cases) {
    ObjectID plain = Column(kDoubleType, std::vector<double>(size_t(c.plainRows), 2.0));
    EXPECT_EQ(Open({{compact, 1}, {plain, 2}}), c.status) << c.plainRows;
    EXPECT_EQ(ReturnAccessRowCount(am_), c.rowCount) << c.plainRows;
    if (c.status != noErr) {
      EXPECT_EQ(am_, nullptr);
    }
    TrashAccessMethod(&am_);
    DisposeVarUsage(&usage_);
  }
  ObjectID other = Column(kDoubleType, std::vector<double>(27, 1.0), OMGetObjectClass(compact));
  EXPECT_EQ(Open({{compact, 1}, {other, 1}}), kAccessRowCountsDisagree) << "two compacts of different lengths";
  DisposeVarUsage(&usage_);
  EXPECT_EQ(CreateAccessMethod(nullptr, 0, 0, &am_), kAccessNoUsage);
}

TEST_F(DataAccessTest, SubsetCellsNumberTheLastVariableFastest) {
  /* A has 3 levels and B 2; C is missing on the rows that would fill
     cells other than 2 (A1 B2) and 5 (A3 B1). */
  ObjectID a = Column(kShortType, {1, 1, 3, 2, 1, 2});
  // With 2 levels in b, a row's cell is (a - 1) x 2 + b. Rows 1 and 2 give cell 2 and row 3 gives
  // 5; rows 4 to 6 would give 3, 1 and 4 but have no value in c.
  ObjectID b = Column(kShortType, {2, 2, 1, 1, 1, 2});
  ObjectID c = Column(kDoubleType, {5, 6, 7, kMissing, kMissing, kMissing});
  ASSERT_EQ(Open({{c, 1}, {a, 8}, {b, 8}}), noErr);
  OSErr status = -1;
  SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am_, 8, &status);
  ASSERT_EQ(status, noErr);
  ASSERT_NE(info, nullptr);
  const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*info);
  const SubsetEntry* e = reinterpret_cast<const SubsetEntry*>(*s->entries);
  EXPECT_EQ(s->cellCount, 6);
  // The stride is the number of cells one level step moves: 2 for a and 1 for b. Levels (2, 1) are
  // cell 1 x 2 + 1 = 3, and cell 6 leads back to levels (3, 2).
  EXPECT_EQ(e[0].stride, 2);
  EXPECT_EQ(e[1].stride, 1);
  Handle levels = NewHandleClear(4);
  auto* l = reinterpret_cast<SInt16*>(*levels);
  l[0] = 2, l[1] = 1;
  EXPECT_EQ(GetCellFromLevels(info, levels), 3);
  GetCellLevels(info, 6, levels);
  l = reinterpret_cast<SInt16*>(*levels);
  EXPECT_EQ(l[0], 3);
  EXPECT_EQ(l[1], 2);

  ASSERT_EQ(LinkSubsetInfoAndAccessMethod(info, am_, 1, 1, 1, 1), noErr);
  s = reinterpret_cast<const SubsetInfo*>(*info);
  EXPECT_EQ(s->nonEmptyCount, 2);
  // The first map goes from the position among the non-empty cells to the cell number and the
  // second one back, with 0 for an empty cell. The row counts are stored by non-empty position, so
  // {2, 1} belongs to cells 2 and 5.
  std::vector<SInt32> map(reinterpret_cast<SInt32*>(*s->nonEmptyToCell), reinterpret_cast<SInt32*>(*s->nonEmptyToCell) + 2);
  EXPECT_EQ(map, (std::vector<SInt32>{2, 5}));
  std::vector<SInt32> inverse(reinterpret_cast<SInt32*>(*s->cellToNonEmpty),
                              reinterpret_cast<SInt32*>(*s->cellToNonEmpty) + 6);
  EXPECT_EQ(inverse, (std::vector<SInt32>{0, 1, 0, 0, 2, 0}));
  std::vector<SInt32> rows(reinterpret_cast<SInt32*>(*s->rowsPerCell), reinterpret_cast<SInt32*>(*s->rowsPerCell) + 2);
  EXPECT_EQ(rows, (std::vector<SInt32>{2, 1}));
  // Cell 3 is empty and cell 7 doesn't exist, and both give 0. In the other direction a position
  // past the two non-empty cells gives 0 as well.
  EXPECT_EQ(GetNonEmptyCellIndex(3, info), 0);
  EXPECT_EQ(GetNonEmptyCellIndex(5, info), 2);
  EXPECT_EQ(GetNonEmptyCellIndex(7, info), 0);
  EXPECT_EQ(GetCellIndexFromNonEmpty(2, info), 5);
  EXPECT_EQ(GetCellIndexFromNonEmpty(3, info), 0);

  /* The current subset cell narrows a pass to the rows of A3 B1. */
  Finger want[2];
  ClearFinger(&want[0]);
  ClearFinger(&want[1]);
  FingerMimic(&want[0], a);
  FingerMimic(&want[1], b);
  const SInt16 three = 3, one = 1;
  // The split columns are short integers, so the two bytes are copied into fingers of the columns'
  // own type with no conversion.
  std::memcpy(want[0].value, &three, 2);
  std::memcpy(want[1].value, &one, 2);
  ASSERT_EQ(SetAccessSubsetValues(am_, 1, 2, want), noErr);
  std::vector<double> seen;
  for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_)) seen.push_back(ReturnContinuousValue(am_, 1));
  EXPECT_EQ(seen, (std::vector<double>{7}));
  ASSERT_TRUE(AccessFirstRow(am_));
  // The last argument selects the numbering: 5 is the cell among all six, and 2 is its position
  // among the non-empty ones.
  EXPECT_EQ(IdentifyRowSubset(info, am_, levels, 0), 5);
  EXPECT_EQ(IdentifyRowSubset(info, am_, levels, 1), 2);
  const SInt16 nine = 9;
  std::memcpy(want[0].value, &nine, 2);
  ASSERT_EQ(SetAccessSubsetValues(am_, 1, 2, want), noErr);
  EXPECT_FALSE(AccessFirstRow(am_)) << "no row holds that cell";
  DisposeHandle(levels);
  DisposeSubsetInfo(&info);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(LinkSubsetInfoAndAccessMethod(nullptr, am_, 0, 1, 1, 1), kAccessNoSubset);
}

TEST_F(DataAccessTest, SingleSplitVariableNeedsNoMaps) {
  ObjectID a = Column(kShortType, {4, 7, 4, kMissing, 9, 4});
  ASSERT_EQ(Open({{a, 8}}), noErr);
  OSErr status = -1;
  SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(am_, 8, &status);
  ASSERT_EQ(status, noErr);
  ASSERT_EQ(LinkSubsetInfoAndAccessMethod(info, am_, 0, 1, 1, 1), noErr);
  const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*info);
  EXPECT_EQ(s->cellCount, 3);
  EXPECT_EQ(s->nonEmptyCount, 3);
  // With one split variable each level comes from a value that occurs, so no cell is empty and
  // both numberings agree. The maps stay null, and the lookups must then return the number itself,
  // as the call for cell 2 checks.
  EXPECT_EQ(s->nonEmptyToCell, nullptr);
  EXPECT_EQ(s->cellToNonEmpty, nullptr);
  std::vector<SInt32> rows(reinterpret_cast<SInt32*>(*s->rowsPerCell), reinterpret_cast<SInt32*>(*s->rowsPerCell) + 3);
  // The levels are 4, 7 and 9 in ascending order; 4 stands on three rows, and the missing value
  // counts nowhere.
  EXPECT_EQ(rows, (std::vector<SInt32>{3, 1, 1}));
  EXPECT_EQ(GetNonEmptyCellIndex(2, info), 2);
  std::vector<SInt32> cells;
  for (Boolean more = AccessFirstRow(am_); more; more = AccessNextRow(am_))
    cells.push_back(IdentifyRowSubset(info, am_, nullptr, 1));
  EXPECT_EQ(cells, (std::vector<SInt32>{1, 2, 1, 0, 3, 1})) << "a missing split value has cell 0";
  DisposeSubsetInfo(&info);
}

TEST_F(DataAccessTest, CellNamesAndDescriptionsFollowTheLevels) {
  ObjectID a = TextColumn({"north", "south", "north", "east"});
  ObjectID b = TextColumn({"hi", "lo", "lo", "hi"});
  Handle ids = NewHandle(8);
  const ObjectID both[] = {a, b};
  std::memcpy(*ids, both, 8);
  OSErr status = -1;
  SubsetInfoHandle info = CreateSubsetInfo(2, ids, &status);
  ASSERT_EQ(status, noErr);
  /* A: east, north, south; B: hi, lo. Cell 4 is (north, lo). */
  Str255 name;
  GetCellName(info, 4, 0, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "north, lo");
  CellDesc desc = BuildSubsetCellDesc(info, nullptr, 4);
  ASSERT_NE(desc, nullptr);
  // The entries follow the head directly in the same handle, one per split variable. Cell 4 is (2
  // - 1) x 2 + 2, so both levels are 2.
  const auto* entries = reinterpret_cast<const CellDescEntry*>(reinterpret_cast<const CellDescHead*>(*desc) + 1);
  EXPECT_EQ(entries[0].level, 2);
  EXPECT_EQ(entries[1].level, 2);
  EXPECT_TRUE(FingerOwnsData(&entries[0].value)) << "the description keeps its own text";
  // The description is still used after this, against newly built subsets, so it must not depend
  // on the one it was built from.
  DisposeSubsetInfo(&info);

  /* With east gone, north is level 1 and the cell becomes 2. */
  SetText(a, 4, "west");
  info = CreateSubsetInfo(2, ids, &status);
  ASSERT_EQ(status, noErr);
  // The levels are found again by their text and not by their old numbers. The first variable now
  // has north, south and west, so north is 1 and lo stays 2: cell (1 - 1) x 2 + 2 = 2.
  ASSERT_TRUE(UpdateCellDescLevels(desc, info));
  EXPECT_EQ(reinterpret_cast<const CellDescHead*>(*desc)->cell, 2u);
  GetCellNameFromCellDesc(desc, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "north, lo");
  /* A level that no longer occurs cannot be found. */
  SetText(a, 1, "up");
  SetText(a, 3, "up");
  DisposeSubsetInfo(&info);
  info = CreateSubsetInfo(2, ids, &status);
  // Rows 1 and 3 were the only ones with north, so its text matches no level of the new subset.
  EXPECT_FALSE(UpdateCellDescLevels(desc, info));
  DisposeSubsetCellDesc(&desc);
  EXPECT_EQ(desc, nullptr);
  DisposeSubsetInfo(&info);
  DisposeHandle(ids);
}

/* Cells count rows; margins add their cells. */
OSErr AddOne(NDimCalc* calc, void* cell) {
  // The cell is raw memory of cellSize bytes, so the count is copied out and back instead of being
  // reached through a cast pointer.
  SInt32 n;
  std::memcpy(&n, cell, 4);
  ++n;
  std::memcpy(cell, &n, 4);
  // The callback itself keeps the row total; one that leaves this out reports no rows.
  ++calc->array->rowTotal;
  return noErr;
}
// The cell is only read and the margin grows. Both hold a plain count here, so adding them is
// enough.
OSErr AddInto(NDimCalc*, void* cell, void* margin) {
  SInt32 a, b;
  std::memcpy(&a, cell, 4);
  std::memcpy(&b, margin, 4);
  b += a;
  std::memcpy(margin, &b, 4);
  return noErr;
}

TEST_F(DataAccessTest, CellArrayLayoutCountsAndMargins) {
  ObjectID a = Column(kShortType, {1, 2, 1, 2, 1, kMissing});
  ObjectID b = Column(kShortType, {1, 2, 3, 3, 3, 1});
  ObjectID c = Column(kShortType, {1, 1, 2, 2, 2, 1});
  ASSERT_EQ(Open({{a, 1}, {b, 1}, {c, 1}}), noErr);
  NDimArray array;
  NDimCalc calc{};
  calc.cellSize = 4;
  calc.dimensionCount = 2;
  calc.accessIndexes = NewHandleClear(6);
  auto* idx = reinterpret_cast<SInt16*>(*calc.accessIndexes);
  // Three indexes are set up at once for the three-dimensional part; while dimensionCount is 2,
  // only the first two are dimensions.
  idx[0] = 1, idx[1] = 2, idx[2] = 3;
  calc.addRow = AddOne;
  calc.accessMethod = am_;
  calc.array = &array;
  ASSERT_EQ(BuildNDimArray(&calc), noErr);
  // Each dimension has an extra place, index 0, for its margin: (2 + 1) x (3 + 1) = 12 cells, of
  // which 2 x 3 = 6 are inner ones. Strides are in bytes: one step in b is 4, and one step in a is
  // 4 places x 4 = 16.
  EXPECT_EQ(array.totalCells, 12);
  EXPECT_EQ(array.innerCells, 6);
  EXPECT_EQ(reinterpret_cast<SInt32*>(*array.strides)[0], 16);
  EXPECT_EQ(reinterpret_cast<SInt32*>(*array.strides)[1], 4);
  EXPECT_EQ(array.rowsUsed, 5);
  EXPECT_EQ(array.rowsSkipped, 1) << "the row with a missing value";
  Handle at = NewHandleClear(4);
  auto cellAt = [&](SInt16 i, SInt16 j) {
    reinterpret_cast<SInt16*>(*at)[0] = i;
    reinterpret_cast<SInt16*>(*at)[1] = j;
    SInt32 n;
    std::memcpy(&n, FindCell(&array, at), 4);
    return n;
  };
  // The indexes are still zero here, and (0, 0) is the very start of the cells.
  EXPECT_EQ(static_cast<UInt8*>(FindCell(&array, at)) - reinterpret_cast<UInt8*>(*array.cells), 0);
  // Rows 3 and 5 have a = 1 and b = 3, and only row 4 has a = 2 and b = 3.
  EXPECT_EQ(cellAt(1, 3), 2);
  EXPECT_EQ(cellAt(2, 3), 1);
  reinterpret_cast<SInt16*>(*at)[0] = 2;
  reinterpret_cast<SInt16*>(*at)[1] = 3;
  // 2 x 16 + 3 x 4 = 44 bytes from the start.
  EXPECT_EQ(static_cast<UInt8*>(FindCell(&array, at)) - reinterpret_cast<UInt8*>(*array.cells), 44);
  DiposeNDimArray(&array, nullptr);

  /* Kept missing rows go to the margin of their dimension. */
  calc.keepMissing = 1;
  ASSERT_EQ(BuildNDimArray(&calc), noErr);
  EXPECT_EQ(array.rowsUsed, 6);
  // Row 6 has no a but b = 1, so it is counted at index 0 of a and index 1 of b, and all six rows
  // are now used.
  EXPECT_EQ(cellAt(0, 1), 1);
  DiposeNDimArray(&array, nullptr);

  /* Three dimensions with margins: every margin is the sum of its cells. */
  calc.keepMissing = 0;
  calc.dimensionCount = 3;
  calc.buildMargins = AddInto;
  ASSERT_EQ(BuildNDimArray(&calc), noErr);
  Handle at3 = NewHandleClear(6);
  auto cell3 = [&](SInt16 i, SInt16 j, SInt16 k) {
    auto* p = reinterpret_cast<SInt16*>(*at3);
    p[0] = i, p[1] = j, p[2] = k;
    SInt32 n;
    std::memcpy(&n, FindCell(&array, at3), 4);
    return n;
  };
  // An index of 0 sums over its dimension, so (0, 0, 0) holds all five complete rows. Only row 2
  // has a = 2 and c = 1, which makes the last of these checks 1.
  EXPECT_EQ(cell3(0, 0, 0), 5);
  EXPECT_EQ(cell3(1, 0, 0), 3) << "rows with a = 1";
  EXPECT_EQ(cell3(0, 3, 2), 3) << "rows with b = 3 and c = 2";
  EXPECT_EQ(cell3(2, 0, 1), 1);
  DiposeNDimArray(&array, nullptr);
  DisposeHandle(at3);
  DisposeHandle(at);
  DisposeHandle(calc.accessIndexes);
}

TEST_F(DataAccessTest, CellArrayRefusesOneLevelAndOneRow) {
  ObjectID single = Column(kShortType, {4, 4, 4});
  ObjectID two = Column(kShortType, {1, 2, kMissing});
  ObjectID oneRow = Column(kDoubleType, {1, kMissing, kMissing});
  ASSERT_EQ(Open({{single, 1}, {two, 1}, {oneRow, 1}}), noErr);
  NDimArray array;
  NDimCalc calc{};
  calc.cellSize = 4;
  calc.dimensionCount = 1;
  calc.accessIndexes = NewHandleClear(2);
  calc.addRow = AddOne;
  calc.accessMethod = am_;
  calc.array = &array;
  reinterpret_cast<SInt16*>(*calc.accessIndexes)[0] = 1;
  // Index 1 is the column that holds only the value 4, and a dimension needs more than one level.
  EXPECT_EQ(BuildNDimArray(&calc), kAccessOneLevel);
  EXPECT_EQ(array.cells, nullptr);
  reinterpret_cast<SInt16*>(*calc.accessIndexes)[0] = 2;
  // The chosen column has two levels and two rows with values. The refusal comes from the third
  // column, which isn't a dimension: a row with a missing value in any variable of the usage
  // doesn't count, and only row 1 is complete.
  EXPECT_EQ(BuildNDimArray(&calc), kAccessTooFewRows) << "only one row has no missing value";
  EXPECT_EQ(array.cells, nullptr);
  EXPECT_EQ(array.totalCells, 0);
  DisposeHandle(calc.accessIndexes);
}

/* Keeps each used row's values: the variables come in order 1..V. */
OSErr KeepValue(NDimCalc* calc, void* cell) {
  // The callback isn't told which variable it is called for, so it counts along in userData. With
  // two variables the counter goes 1, 2, 1, 2, which is right only if the calls come row by row
  // with the variables in order.
  auto* next = static_cast<SInt16*>(calc->userData);
  double x = ReturnContinuousValue(calc->accessMethod, *next);
  std::memcpy(cell, &x, 8);
  *next = SInt16(*next % ReturnAccessUsageCount(calc->accessMethod, 1) + 1);
  ++calc->array->rowTotal;
  return noErr;
}

TEST_F(DataAccessTest, TwoWayTableShrinksToTheRowsUsed) {
  ObjectID x = Column(kDoubleType, {1, kMissing, 3, 4, 5});
  ObjectID y = Column(kDoubleType, {10, 20, 30, kMissing, 50});
  ASSERT_EQ(Open({{x, 1}, {y, 1}}), noErr);
  NDimArray array;
  SInt16 next = 1;
  NDimCalc calc{};
  calc.cellSize = 8;
  calc.addRow = KeepValue;
  calc.accessMethod = am_;
  calc.array = &array;
  // The counter must start at 1, the first variable's index. The dimensions and access indexes are
  // left at zero, since for this table they follow from the access method.
  calc.userData = &next;
  ASSERT_EQ(Load2WayTable(&calc), noErr);
  // Rows 2 and 4 each lack a value, which leaves 3 of 5. The table then has (3 + 1) x (2 + 1) = 12
  // places, 3 x 2 = 6 of them inner, and takes 12 x 8 = 96 bytes.
  EXPECT_EQ(reinterpret_cast<SInt16*>(*array.levelCounts)[0], 3);
  EXPECT_EQ(array.totalCells, 12);
  EXPECT_EQ(array.innerCells, 6);
  EXPECT_EQ(GetHandleSize(array.cells), 96);
  const double* cells = reinterpret_cast<const double*>(*array.cells);
  /* Row r, variable v at r x 3 + v: rows 1, 3 and 5 were used. */
  EXPECT_EQ(cells[1 * 3 + 1], 1);
  EXPECT_EQ(cells[2 * 3 + 2], 30);
  EXPECT_EQ(cells[3 * 3 + 1], 5);
  EXPECT_EQ(cells[3 * 3 + 2], 50);
  DiposeNDimArray(&array, nullptr);
}

TEST_F(DataAccessTest, CompactQueriesFollowTheMemberOrder) {
  ObjectID compact = Compact(6, std::vector<double>(6, 1.0));
  std::vector<ObjectID> members;
  gMemberIds = NewHandle(6 * sizeof(ObjectID));
  for (int p = 0; p < 6; ++p) {
    members.push_back(Column(kDoubleType, {double(p)}));
    // The link is needed in both directions: each member names its compact, and the compact's
    // answer lists the members through gMemberIds.
    ASSERT_EQ(SetVariablesCompact(members.back(), compact), noErr);
    std::memcpy(*gMemberIds + p * 4, &members.back(), 4);
  }
  ObjectID plain = Column(kDoubleType, {1});
  EXPECT_TRUE(ItsACompact(compact));
  EXPECT_FALSE(ItsACompact(plain));
  EXPECT_EQ(GetVariablesCompact(members[4]), compact);
  EXPECT_EQ(GetCompactsFirstMember(compact), members[0]);
  EXPECT_EQ(GetCompactsLastMember(compact), members[5]);
  /* Member 5 of depths (2, 3): level 2 at both depths. */
  EXPECT_EQ(GetMembersLevelAtDepth(members[4], 1), 2);
  EXPECT_EQ(GetMembersLevelAtDepth(members[4], 2), 2);
  // TestCompact refuses a depth of 3, and that shows up as level 0, as does asking about a column
  // that belongs to no compact.
  EXPECT_EQ(GetMembersLevelAtDepth(members[4], 3), 0);
  EXPECT_EQ(GetMembersLevelAtDepth(plain, 1), 0);
  EXPECT_TRUE(CompactsHaveSameLevels(compact, compact));
  EXPECT_FALSE(CompactsHaveSameLevels(compact, plain));

  Handle vars = NewHandle(5 * sizeof(ObjectID));
  const ObjectID list[] = {plain, members[0], members[1], members[2], plain};
  std::memcpy(*vars, list, sizeof list);
  SInt32 n = 0;
  Handle found = nullptr;
  ASSERT_EQ(CollectCompactsOfVariables(5, vars, &n, &found), noErr);
  ASSERT_EQ(n, 3);
  std::vector<ObjectID> got(reinterpret_cast<ObjectID*>(*found), reinterpret_cast<ObjectID*>(*found) + 3);
  // Three members of the same compact lead to one entry for it, followed by the ids of its two
  // depths. The plain columns at both ends add nothing.
  EXPECT_EQ(got, (std::vector<ObjectID>{compact, 901, 902}));
  DisposeHandle(found);
  // With a count of 1 only the plain column is looked at, and the handle from before must be
  // replaced by null.
  ASSERT_EQ(CollectCompactsOfVariables(1, vars, &n, &found), noErr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(found, nullptr);
  DisposeHandle(vars);
  DisposeHandle(gMemberIds);
  gMemberIds = nullptr;
}

TEST(DataAccessPure, MemberLevelsAndCellMapSearch) {
  const SInt16 counts[] = {2, 3};
  struct Case {
    SInt32 member;
    SInt16 depth, level;
  } cases[] = {{5, 1, 2}, {5, 2, 2}, {1, 1, 1}, {3, 2, 3}, {4, 1, 2}, {6, 2, 3}, {7, 1, 0}, {1, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(MemberLevelAtDepth(c.member, c.depth, 2, counts), c.level) << c.member;

  // Zeros are holes and the other values ascend, so the search has to step over holes to decide
  // which way to go. Positions count from 1 and 0 means not found, shown for values before,
  // between and after the stored ones.
  const SInt32 table[] = {0, 2, 0, 0, 5, 0, 9, 0};
  struct Find {
    SInt32 value, at;
  } finds[] = {{2, 2}, {5, 5}, {9, 7}, {3, 0}, {10, 0}, {1, 0}};
  for (const Find& f : finds) EXPECT_EQ(SearchCellMap(table, 8, f.value), f.at) << f.value;
  const SInt32 holes[] = {0, 0, 0};
  EXPECT_EQ(SearchCellMap(holes, 3, 1), 0);

  Handle counts32 = NewHandleClear(8);
  Handle odometer = NewHandleClear(4);
  reinterpret_cast<SInt32*>(*counts32)[0] = 2;
  reinterpret_cast<SInt32*>(*counts32)[1] = 3;
  auto* at = reinterpret_cast<SInt16*>(*odometer);
  at[0] = 1, at[1] = 1;
  std::vector<int> walked;
  while (Alt2GoToNextCell(counts32, odometer, 2)) walked.push_back(at[0] * 10 + at[1]);
  // The step comes before the note, so the starting place 11 isn't in the list. The last index
  // runs fastest, and after 23 the walk answers false.
  EXPECT_EQ(walked, (std::vector<int>{12, 13, 21, 22, 23}));
  at[0] = 0, at[1] = 1;
  walked.clear();
  while (Alt2GoToNextCell(counts32, odometer, 2)) walked.push_back(at[0] * 10 + at[1]);
  // Starting from (0, 1), only the second index moves, so a walk can stay inside the margin of the
  // first dimension.
  EXPECT_EQ(walked, (std::vector<int>{2, 3})) << "a zero index is held";
  DisposeHandle(counts32);
  DisposeHandle(odometer);

  Handle bitmap = NewHandleClear(2);
  // The highest bit of a byte is its first row: 0xA0 is 1010 0000, rows 1 and 3, and the lowest
  // bit of the second byte is row 16. Row 17 has no bit in the two bytes and counts as included.
  reinterpret_cast<UInt8*>(*bitmap)[0] = 0xA0; /* rows 1 and 3 included */
  reinterpret_cast<UInt8*>(*bitmap)[1] = 0x01; /* row 16 included */
  struct Row {
    SInt32 row;
    bool excluded;
  } rows[] = {{1, false}, {2, true}, {3, false}, {8, true}, {15, true}, {16, false}, {17, false}};
  for (const Row& r : rows) EXPECT_EQ(IsRowExcludedByInclusion(0, bitmap, r.row) != 0, r.excluded) << r.row;
  DisposeHandle(bitmap);
}

}  // namespace
