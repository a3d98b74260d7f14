// Dependency links, the dependency order, multi-pass propagation and the
// change enquirer.
#include <algorithm>

#include "change_fixture.h"
#include "om_documents.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"

namespace omtest {
namespace {

// Builds small graphs of cells, changes them inside transactions, and checks what ending a
// transaction delivers and what undoing it gives back. In each link the predecessor is named first
// and the dependent second. The fixture's log shows who was notified and at which level, and the
// cell values show whether the sums arrived in the right order. The last test leaves cells aside
// and works on an enquirer's bytes directly.
TEST_F(ChangeTest, ALinkToItselfIsRefusedSilentlyAndRecordsNothing) {
  ObjectID a = NewCell();
  ObjectID t = Begin();
  EXPECT_EQ(OMMakeDependent(a, a), kOMDone);
  EXPECT_FALSE(OMDoesObjectHaveAnyPreds(a));
  EXPECT_EQ(Flag(t, kTranNothingToUndo), 1);
  // Unlike the link to itself, a link to an id that names no object is reported as an error.
  EXPECT_EQ(OMMakeDependent(a, 9999), kOMUsageError);
  OMEndTransaction(t);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, UndoRemovesAMadeLinkAndRemakesARemovedOne) {
  ObjectID a = NewCell(), b = NewCell(), c = NewCell();
  ASSERT_EQ(OMMakeDependent(a, c), kOMDone);
  ObjectID t = Begin();
  ASSERT_EQ(OMMakeDependent(b, c), kOMDone);
  ASSERT_EQ(OMRemoveDependency(a, c), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(Predecessors(c), std::vector<ObjectID>{b});
  EXPECT_TRUE(Cells().notified.empty());  // link changes are never delivered
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Predecessors(c), std::vector<ObjectID>{a});
  ObjectID again = 0;
  // Each undo hands back a transaction that reverses it, so undoing `redo` makes the original edit
  // again. The predecessors of c go from b to a and back to b, and all three transactions must be
  // disposed of.
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(Predecessors(c), std::vector<ObjectID>{b});
  for (ObjectID* o : {&t, &redo, &again}) OMDisposeObject(o);
}

/* A record longer than the dependency store's strings (more than 8,189
   predecessors, a data set of that many columns) keeps every link, in
   order, and comes back into the store when it shrinks again. */
TEST_F(ChangeTest, AnObjectKeepsEveryOneOfTenThousandPredecessors) {
  constexpr size_t kCount = 10000;
  ObjectID dependent = NewCell();
  std::vector<ObjectID> preds;
  for (size_t i = 0; i < kCount; ++i) {
    preds.push_back(NewCell());
    ASSERT_EQ(OMMakeDependent(preds.back(), dependent), kOMDone) << i;
  }
  ASSERT_EQ(OMMakeDependent(preds[17], dependent), kOMDone);  // already there: kept once
  // Compares the order as well as the members, so linking number 17 again must neither add an
  // entry nor move the old one.
  EXPECT_EQ(Predecessors(dependent), preds);
  EXPECT_TRUE(OMDoesObjectHaveAnyPreds(dependent));
  UInt32 n = 0;
  Handle list = nullptr;
  // Checks the link from the other end, at the last predecessor, which lies well past the length
  // an ordinary record can hold.
  OMReturnObjectDependents(preds[9999], &n, &list);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[0], dependent);
  DisposeHandle(list);

  // Runs through index 9996 and leaves the last three predecessors, 9997 to 9999, in their old
  // order. Linking the first one again then makes four.
  for (size_t i = 0; i + 3 < kCount; ++i) ASSERT_EQ(OMRemoveDependency(preds[i], dependent), kOMDone) << i;
  EXPECT_EQ(Predecessors(dependent), std::vector<ObjectID>(preds.end() - 3, preds.end()));
  ASSERT_EQ(OMMakeDependent(preds[0], dependent), kOMDone);
  EXPECT_EQ(Predecessors(dependent).size(), 4u);
  OMDisposeObject(&dependent);
  for (ObjectID& p : preds) OMDisposeObject(&p);
}

/* Many links to one dependent taken away at once: the rest keep their
   order, the predecessors lose the dependent, a link across documents
   leaves its count, undo makes them again, and an id that is no object
   stops the run where it stands. */
TEST_F(ChangeTest, ManyLinksToOneDependentGoTogetherAsOneByOneWouldTakeThem) {
  ObjectID other = OMNewObject(kTDocumentClass, 0);
  ObjectID dependent = NewCell();
  std::vector<ObjectID> preds;
  // Only the predecessor at index 4 lives in the other document, so that document's use count is 1
  // once all nine are linked.
  for (int i = 0; i < 9; ++i) preds.push_back(i == 4 ? OMNewObject(cell_, other) : NewCell());
  for (ObjectID p : preds) ASSERT_EQ(OMMakeDependent(p, dependent), kOMDone);
  auto uses = [other] {
    DocumentWordMessage m{};
    m.header.target = other;
    m.header.code = kDocGetUseCount;
    OMSendMessage(&m.header);
    return m.value;
  };
  ASSERT_EQ(uses(), 1u);
  const ObjectID unlinked = NewCell();
  ObjectID t = Begin();
  // The ids are out of list order, and one is the dependent itself, which is not among its own
  // predecessors. It still counts in `removed`: five ids are worked through but only four links
  // go, leaving five of the nine.
  const ObjectID going[] = {preds[8], preds[4], preds[0], dependent, preds[5]};
  UInt32 removed = 0;
  ASSERT_EQ(OMRemoveDependencies(dependent, 5, going, &removed), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(removed, 5u);
  EXPECT_EQ(Predecessors(dependent), (std::vector<ObjectID>{preds[1], preds[2], preds[3], preds[6], preds[7]}));
  EXPECT_EQ(uses(), 0u);
  auto dependents = [](ObjectID p) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMReturnObjectDependents(p, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  };
  for (ObjectID p : {preds[0], preds[4], preds[8]}) EXPECT_EQ(dependents(p), 0u) << p;
  EXPECT_EQ(dependents(preds[1]), 1u);

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  std::vector<ObjectID> back = Predecessors(dependent);
  // Both lists are sorted before they are compared: undo must bring back every link, but not
  // necessarily in its old place.
  std::sort(back.begin(), back.end());
  std::vector<ObjectID> all = preds;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(back, all);
  EXPECT_EQ(uses(), 1u);

  // The unlinked cell and preds[1] are worked through, which makes `removed` 2. The third id names
  // no object and ends the run, so the link from preds[2] stays and eight of nine remain.
  const ObjectID stopped[] = {unlinked, preds[1], 99999, preds[2]};
  EXPECT_EQ(OMRemoveDependencies(dependent, 4, stopped, &removed), kOMUsageError);
  EXPECT_EQ(removed, 2u);
  EXPECT_EQ(Predecessors(dependent).size(), preds.size() - 1);
  for (ObjectID* o : {&t, &redo}) OMDisposeObject(o);
}

TEST_F(ChangeTest, LinksAcrossDocumentsCountInThePredecessorsDocument) {
  ObjectID other = OMNewObject(kTDocumentClass, 0);
  ObjectID p = OMNewObject(cell_, other), d = NewCell();
  auto uses = [other] {
    DocumentWordMessage m{};
    m.header.target = other;
    m.header.code = kDocGetUseCount;
    OMSendMessage(&m.header);
    return m.value;
  };
  ASSERT_EQ(OMMakeDependent(p, d), kOMDone);
  ASSERT_EQ(OMMakeDependent(p, d), kOMDone);  // already there: counted once
  EXPECT_EQ(uses(), 1u);
  ASSERT_EQ(OMRemoveDependency(p, d), kOMDone);
  EXPECT_EQ(uses(), 0u);
  EXPECT_EQ(OMRemoveDependency(p, d), kOMDone);  // not linked: nothing changes
  EXPECT_EQ(uses(), 0u);
}

TEST_F(ChangeTest, EveryPredecessorIsNotifiedBeforeItsDependentsInADiamond) {
  ObjectID top = NewCell(), left = NewCell(), right = NewCell(), bottom = NewCell();
  // The lower links are made before the upper ones, so notifying cells simply in the order their
  // links were made would not give the right result.
  ASSERT_EQ(OMMakeDependent(left, bottom), kOMDone);
  ASSERT_EQ(OMMakeDependent(right, bottom), kOMDone);
  ASSERT_EQ(OMMakeDependent(top, right), kOMDone);
  ASSERT_EQ(OMMakeDependent(top, left), kOMDone);
  ObjectID t = Begin();
  SetCell(top, 2);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  // Left, right and bottom are notified once each. Top was changed directly and has no
  // predecessor, so it gets no notice. Bottom ends at 2 + 2 = 4, which needs both sides to be
  // finished first.
  ASSERT_EQ(Cells().notified.size(), 3u);
  EXPECT_EQ(Cells().notified.back(), bottom);  // once, after both of its predecessors
  EXPECT_EQ(CellValue(bottom), 4);
  EXPECT_EQ(Cells().greatest, (std::vector<UInt32>{3, 3, 3}));
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, AChangeOfKindZeroIsKeptForUndoButNeverDelivered) {
  ObjectID a = NewCell(), b = NewCell();
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ObjectID t = Begin();
  OMImChanging(a, kChangeSavedOnly);
  // Written directly, because SetCell would announce the change under a kind that is delivered to
  // b.
  nble::PutI32(*OMGetObjectData(a), 6);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_TRUE(Cells().notified.empty());
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(CellValue(a), 0);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ChangeTest, AQueuedPropagationTaskRunsAndWhatItChangesPropagatesInAFurtherPass) {
  ObjectID a = NewCell(), b = NewCell(), idle = NewCell();
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  AppendTypedTaskToQueue(idle, 5, 2);  // another type stays queued
  AppendTypedTaskToQueue(a, 42, 1);
  ObjectID t = Begin();
  // The transaction holds no change of its own. Ending it runs the task queued with type 1, which
  // sets a to 42, and a further pass then notifies b, whose sum becomes 42.
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(CellValue(a), 42);
  EXPECT_EQ(CellValue(b), 42);
  /* The program's own tasks (the application's idle task) may share the
     queue: only these two are the test's to count. */
  EXPECT_FALSE(IsTaskOnQueue(a, 42)) << "the propagation task ran and left";
  EXPECT_TRUE(IsTaskOnQueue(idle, 5)) << "the other type stays queued";
  EXPECT_EQ(CellValue(idle), 0);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, ACycleOfLinksEndsWhenNothingChangesAnyMore) {
  ObjectID a = NewCell(), b = NewCell();
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ASSERT_EQ(OMMakeDependent(b, a), kOMDone);
  ObjectID t = Begin();
  SetCell(a, 1);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(CellValue(a), 1);
  EXPECT_EQ(CellValue(b), 1);
  // b takes 1 from a, then a finds its sum already equal to its value and writes nothing, so the
  // propagation ends. The bound leaves room for one more notice.
  EXPECT_LE(Cells().notified.size(), 3u);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, TheEnquirerAnswersFromItsNotesAndRefusesABrokenTag) {
  Handle enquirer = nullptr;
  ASSERT_EQ(ResizeChangeEnquirer(&enquirer, 0), kOMDone);
  ASSERT_NE(enquirer, nullptr);
  EXPECT_EQ(GetHandleSize(enquirer), kChangeEnquirerHeaderSize);
  ASSERT_EQ(ResizeChangeEnquirer(&enquirer, 3), kOMDone);
  // The second field is the object and the third the level. Object 10 has levels 3 and 1, so 3
  // wins; the only level of object 11 is -5, which cannot beat the starting 0. The latest change,
  // 7, is the greatest fourth field.
  const ChangeNote notes[3] = {{0, 10, 3, 4}, {0, 10, 1, 7}, {0, 11, -5, 2}};
  std::memcpy(*enquirer + kChangeEnquirerHeaderSize, notes, sizeof notes);
  // The header's second word is the number of notes. It is set by hand here because the notes were
  // copied in directly.
  reinterpret_cast<UInt32*>(*enquirer)[1] = 3;
  EXPECT_EQ(LevelOfObjectsChange(enquirer, 10), 3u);
  EXPECT_EQ(LevelOfObjectsChange(enquirer, 11), 0u);  // maxima start at 0
  EXPECT_EQ(LevelOfObjectsChange(enquirer, 12), 0u);
  EXPECT_EQ(GreatestChangeSeen(enquirer), 3u);
  EXPECT_EQ(LatestChangeSeen(enquirer), 7u);
  // The levels are compared as signed numbers: taken as unsigned, the first argument would be the
  // largest value there is.
  EXPECT_EQ(ReturnGreatestChange(UInt32(-1), 2), 2u);
  ASSERT_EQ(ResizeChangeEnquirer(&enquirer, 1), kOMDone);  // never shrunk
  EXPECT_EQ(GetHandleSize(enquirer), Size(kChangeEnquirerHeaderSize + 3 * sizeof(ChangeNote)));
  // The first word is the tag. Without it, queries answer 0, and both resizing and tossing are
  // refused with the handle left alone.
  reinterpret_cast<UInt32*>(*enquirer)[0] = 0;
  EXPECT_FALSE(IsAChangeEnquirer(enquirer));
  EXPECT_EQ(GreatestChangeSeen(enquirer), 0u);
  EXPECT_EQ(ResizeChangeEnquirer(&enquirer, 9), kOMUsageError);
  EXPECT_EQ(TossChangeEnquirer(&enquirer), kOMUsageError);
  // The tag has to be put back before the enquirer can be tossed, which also sets the caller's
  // handle to null.
  reinterpret_cast<UInt32*>(*enquirer)[0] = kChangeEnquirerTag;
  EXPECT_EQ(TossChangeEnquirer(&enquirer), kOMDone);
  EXPECT_EQ(enquirer, nullptr);
}

}  // namespace
}  // namespace omtest
