/*
** A data set's reorder with each column's rows gathered on several threads:
** the columns of every storage width end byte for byte as one thread leaves
** them, undo and redo give back exactly the bytes before and after, and a
** reorder that runs out of memory part way is undone to the rows as they
** were.
*/
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_column_internal.h"
#include "data/variable_internal.h"
#include "data_set.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using dstest::DataTest;
using dstest::kMissing;
using nbtest::PStr;

constexpr SInt32 kMoveRows = 6007;           /* not a whole number of pieces */
constexpr SInt32 kMoveThreadsFrom = 1000;    /* pieces of 500 rows */

class ColumnMovesTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_NE(ds_, 0u);
  }
  void TearDown() override {
    nbdata::SetColumnMoveThreads(0, 0);
    PlatformSetAllocationLimit(limitBefore_);
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DataTest::TearDown();
  }

  /* Columns of every element width the import, typing and the transfer
     file make, with missing values among them; the rows differ from one
     another so that a misplaced row shows. */
  void MakeColumns() {
    std::vector<double> reals, wholes, days;
    std::vector<std::string> texts;
    for (SInt32 r = 0; r < kMoveRows; ++r) {
      reals.push_back(r % 13 == 0 ? kMissing : r * 0.731 - 1000.5);
      wholes.push_back(r % 17 == 0 ? kMissing : double(r % 20000 - 3000));
      days.push_back(r % 19 == 0 ? kMissing : 3.0e9 + 86400.0 * r);
      texts.push_back(r % 11 == 0 ? std::string() : "row " + std::to_string(r));
    }
    /* Narrow to wide, so that memory can run out part way. */
    columns_ = {Column(kShortType, wholes),    Column(kLongType, wholes),     Column(kDateType, days),
                Column(kSingleType, reals),    TextColumn(texts),             Column(kDoubleType, reals),
                Column(kExtendedType, reals),  Column(kLongDateType, days)};
    Handle ids = NewHandle(Size(columns_.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns_.data(), columns_.size() * sizeof(ObjectID));
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, SInt32(columns_.size()), ids, -2), kOMDone);
    DisposeHandle(ids);
    ASSERT_EQ(GetDataSetRowCount(ds_), kMoveRows);
  }

  /* Every column's elements as stored. */
  std::vector<std::string> Bytes() const {
    std::vector<std::string> out;
    for (ObjectID v : columns_) {
      const VariableRecord& w = nbdata::Column(OMGetObjectData(v))->variable;
      const size_t n = size_t(kMoveRows) * size_t(VariableElementWidth(w.dataType));
      EXPECT_GE(size_t(GetHandleSize(w.data)), n);
      out.emplace_back(reinterpret_cast<const char*>(*w.data), n);
    }
    return out;
  }

  /* A fixed shuffle of the rows (old row numbers in their new order). */
  static std::vector<UInt32> Shuffled() {
    std::vector<UInt32> order(static_cast<size_t>(kMoveRows));
    for (size_t i = 0; i < order.size(); ++i) order[i] = UInt32(i + 1);
    UInt32 state = 2024;
    for (size_t i = order.size() - 1; i > 0; --i) {
      state = state * 1664525u + 1013904223u;
      std::swap(order[i], order[(state >> 8) % (i + 1)]);
    }
    return order;
  }

  /* The reorder message with the order as a handle, made beforehand so
     that an allocation limit meets the reorder alone. */
  OMStatus Reorder(Handle list) {
    DSListMessage m{};
    m.header.target = ds_;
    m.header.code = kDSReorderRows;
    m.count = SInt32(GetHandleSize(list) / 4);
    m.list = list;
    return OMSendMessage(&m.header);
  }
  OMStatus Reorder(const std::vector<UInt32>& order) {
    Handle list = NewHandle(Size(order.size() * 4));
    std::memcpy(*list, order.data(), order.size() * 4);
    const OMStatus status = Reorder(list);
    DisposeHandle(list);
    return status;
  }

  ObjectID ds_ = 0;
  std::vector<ObjectID> columns_;
  size_t limitBefore_ = PlatformGetAllocationLimit();
};

TEST_F(ColumnMovesTest, ThreadedMovesMatchOneThreadAndUndoGivesBackTheBytes) {
  MakeColumns();
  const std::vector<std::string> before = Bytes();
  const std::vector<UInt32> order = Shuffled();

  /* One thread: the reference, and its undo. */
  nbdata::SetColumnMoveThreads(1, kMoveThreadsFrom);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("sort"), &t), kOMDone);
  ASSERT_EQ(Reorder(order), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  const std::vector<std::string> oneThread = Bytes();
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  ASSERT_EQ(Bytes(), before);
  for (ObjectID* o : {&t, &redo}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }

  /* Element i of each column is old element order[i], whatever its width. */
  for (size_t c = 0; c < columns_.size(); ++c) {
    const size_t width = before[c].size() / size_t(kMoveRows);
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(oneThread[c].compare(i * width, width, before[c], (order[i] - 1) * width, width), 0)
          << "column " << c << " row " << i + 1;
    }
  }

  nbdata::SetColumnMoveThreads(4, kMoveThreadsFrom);
  const UInt32 threadedBefore = nbdata::ThreadedColumnMoves();
  ASSERT_EQ(OMBeginTransaction(PStr("sort"), &t), kOMDone);
  ASSERT_EQ(Reorder(order), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(nbdata::ThreadedColumnMoves() - threadedBefore, UInt32(columns_.size()));
  const std::vector<std::string> threaded = Bytes();
  EXPECT_EQ(threaded, oneThread);
  EXPECT_EQ(Text(columns_[4], 1), order[0] % 11 == 1 ? "" : "row " + std::to_string(order[0] - 1));

  /* Undo, redo and undo again (the undo moves each column on its own). */
  ObjectID again = 0, last = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Bytes(), before);
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(Bytes(), threaded);
  ASSERT_EQ(OMUndoTransaction(again, &last), kOMDone);
  EXPECT_EQ(Bytes(), before);
  for (ObjectID* o : {&t, &redo, &again, &last}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }
}

/* Memory running out at any column (its new block, or its change record):
   the columns moved before it are put back by the transaction's undo, the
   others were never touched. */
TEST_F(ColumnMovesTest, AReorderOutOfMemoryPartWayIsUndoneToTheRowsAsTheyWere) {
  MakeColumns();
  nbdata::SetColumnMoveThreads(4, kMoveThreadsFrom);
  const std::vector<std::string> before = Bytes();
  const std::vector<UInt32> order = Shuffled();
  Handle list = NewHandle(Size(order.size() * 4));
  std::memcpy(*list, order.data(), order.size() * 4);
  bool failedPartWay = false;
  for (size_t room = 0; room <= size_t(kMoveRows) * 8 + 65536; room += 2048) {
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(PStr("sort"), &t), kOMDone);
    PlatformSetAllocationLimit(PlatformBytesInUse() + room);
    const OMStatus status = Reorder(list);
    PlatformSetAllocationLimit(limitBefore_);
    if (status == kOMDone) {
      ASSERT_EQ(OMEndTransaction(t), kOMDone);
      OMDisposeObject(&t);
      break;
    }
    failedPartWay = failedPartWay || Bytes() != before;
    /* A change record that found no room aborted the transaction, whose
       undo has then run already; otherwise the caller undoes it. */
    ObjectID redo = 0;
    (void)OMUndoTransaction(t, &redo);
    ASSERT_EQ(Bytes(), before) << "room for " << room << " bytes";
    for (ObjectID* o : {&t, &redo}) {
      if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
    }
  }
  DisposeHandle(list);
  EXPECT_TRUE(failedPartWay);
}

}  // namespace

namespace {

/* A block offered for the reorder (a sort's scratch, left as the sort left
   it) becomes the new block of the first column of its size, whose rows
   end as they do without it; a block no column takes is given back. */
TEST_F(ColumnMovesTest, AnOfferedBlockBecomesTheFirstColumnOfItsSize) {
  MakeColumns();
  nbdata::SetColumnMoveThreads(4, kMoveThreadsFrom);
  const std::vector<std::string> before = Bytes();
  const std::vector<UInt32> order = Shuffled();
  ASSERT_EQ(Reorder(order), kOMDone);
  const std::vector<std::string> plain = Bytes();
  std::vector<UInt32> back(order.size());
  for (size_t i = 0; i < order.size(); ++i) back[order[i] - 1] = UInt32(i + 1);
  ASSERT_EQ(Reorder(back), kOMDone);
  ASSERT_EQ(Bytes(), before);

  constexpr Size kWide = 8; /* the double column's element width */
  constexpr int kScratchByte = 0xA5;
  const ObjectID wide = columns_[5];
  ASSERT_EQ(VariableElementWidth(nbdata::Column(OMGetObjectData(wide))->variable.dataType), kWide);
  Handle unsized = NewHandle(3);
  OfferReorderBlock(unsized); /* replaced, so given back, by the next offer */
  Handle offered = NewHandle(Size(kMoveRows) * kWide);
  std::memset(*offered, kScratchByte, size_t(GetHandleSize(offered)));
  OfferReorderBlock(offered);
  ASSERT_EQ(Reorder(order), kOMDone);
  EXPECT_EQ(nbdata::Column(OMGetObjectData(wide))->variable.data, offered);
  EXPECT_EQ(Bytes(), plain);

  /* A block no column has the size of is given back by the reorder. */
  OfferReorderBlock(NewHandle(Size(kMoveRows) + 1));
  ASSERT_EQ(Reorder(back), kOMDone);
  EXPECT_EQ(Bytes(), before);
}

/* A column of 4-byte values after one of 8 takes the block the wider
   column gave up, shrunk, rather than a fresh one; its rows end as they
   would in any block, and an undo gives back the bytes before. */
TEST_F(ColumnMovesTest, ANarrowColumnAfterAWideOneTakesItsOldBlock) {
  std::vector<double> reals, wholes;
  for (SInt32 r = 0; r < kMoveRows; ++r) {
    reals.push_back(r % 13 == 0 ? kMissing : r * 0.25 - 7);
    wholes.push_back(r % 17 == 0 ? kMissing : double(r - 3000));
  }
  columns_ = {Column(kDoubleType, reals), Column(kLongType, wholes)};
  Handle ids = NewHandle(Size(columns_.size() * sizeof(ObjectID)));
  std::memcpy(*ids, columns_.data(), columns_.size() * sizeof(ObjectID));
  ASSERT_EQ(TackVariablesOntoDataSet(ds_, SInt32(columns_.size()), ids, -2), kOMDone);
  DisposeHandle(ids);
  const std::vector<std::string> before = Bytes();
  const Handle wideBlock = nbdata::Column(OMGetObjectData(columns_[0]))->variable.data;
  const std::vector<UInt32> order = Shuffled();
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("sort"), &t), kOMDone);
  ASSERT_EQ(Reorder(order), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  const VariableRecord& narrow = nbdata::Column(OMGetObjectData(columns_[1]))->variable;
  EXPECT_EQ(narrow.data, wideBlock);
  EXPECT_EQ(GetHandleSize(narrow.data), Size(kMoveRows) * 4);
  const std::vector<std::string> after = Bytes();
  for (size_t c = 0; c < columns_.size(); ++c) {
    const size_t width = before[c].size() / size_t(kMoveRows);
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(after[c].substr(i * width, width), before[c].substr(size_t(order[i] - 1) * width, width))
          << "column " << c << ", row " << i + 1;
    }
  }
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Bytes(), before);
  for (ObjectID* o : {&t, &redo}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }
}

}  // namespace
