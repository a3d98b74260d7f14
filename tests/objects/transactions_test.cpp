// Transactions: recording, coverage, the undo stream, undo and redo,
// refusal by a dependent, abort, and the object index table.
#include <algorithm>
#include <tuple>

#include "change_fixture.h"
#include "objects/object_references.h"
#include "objects/transactions_internal.h"
#include "om_container.h"
#include "om_documents.h"
#include "platform/memory/memory.h"
#include "support/recorded_alerts.h"

namespace omtest {
namespace {

using nbom::TransactionData;

// The pointer comes from dereferencing a handle and holds only until the data moves, so the tests
// fetch it afresh for each check instead of keeping it across calls.
TransactionData* DataOf(ObjectID t) { return reinterpret_cast<TransactionData*>(*OMGetObjectData(t)); }

TEST_F(ChangeTest, AChainOfDependentsRecomputesInOnePassInDependencyOrder) {
  ObjectID a = NewCell(), b = NewCell(), c = NewCell();
  ASSERT_EQ(OMMakeDependent(b, c), kOMDone);  // links made out of order on purpose
  // OMMakeDependent(a, b) makes b follow a, so the chain runs a, b, c. Nothing links a to c
  // directly: the 5 can reach c only through b.
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ObjectID t = Begin();
  SetCell(a, 5);
  EXPECT_EQ(OMEndTransaction(t), kOMDone);
  // Each dependent is notified once, and b comes first because c takes its value from b.
  EXPECT_EQ(Cells().notified, (std::vector<ObjectID>{b, c}));
  EXPECT_EQ(CellValue(b), 5);
  EXPECT_EQ(CellValue(c), 5);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(ChangeTest, UndoRestoresTheEditAndUndoingTheRedoRestoresItAgain) {
  ObjectID a = NewCell(1), b = NewCell(1);
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ObjectID t = Begin("Set a");
  SetCell(a, 7);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_EQ(CellValue(b), 7);
  // The flag reads the other way round from what one might expect: 0 means that there is something
  // to undo.
  EXPECT_EQ(Flag(t, kTranNothingToUndo), 0);
  ObjectID redo = 0;
  // Undoing a transaction yields a second one that reverses the undo. The same call therefore
  // serves for redo, and its result is again an undo, which the direction flag tells apart: 0 for
  // redo, 1 for undo.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  ASSERT_NE(redo, 0u);
  EXPECT_EQ(CellValue(a), 1);
  EXPECT_EQ(CellValue(b), 1);
  EXPECT_EQ(Predecessors(b), std::vector<ObjectID>{a});  // same id, same links
  EXPECT_EQ(Flag(redo, kTranGetDirection), 0);           // the Edit menu offers Redo
  Str255 name;
  OMGetNameLength(redo, name);
  EXPECT_EQ(nbtest::Text(name), "Set a");
  // The redo transaction must stand on its own: the one it came from is disposed of before the
  // redo is replayed.
  OMDisposeObject(&t);
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(CellValue(a), 7);
  EXPECT_EQ(CellValue(b), 7);
  EXPECT_EQ(Flag(again, kTranGetDirection), 1);
  OMDisposeObject(&redo);
  OMDisposeObject(&again);
}

TEST_F(ChangeTest, AnUndoOfManyRecordsReadsEachBackWhateverWindowItFallsIn) {
  /* The undo forms run past several of the replay's windows (records are
     read last first), and a cell edited twice keeps its first snapshot. */
  std::vector<ObjectID> cells;
  for (int i = 0; i < 20000; ++i) cells.push_back(NewCell(i));
  ObjectID t = Begin("Many");
  for (int i = 0; i < 20000; ++i) SetCell(cells[size_t(i)], -i - 1);
  // Every seventh cell is edited a second time. Cell 7 goes from 7 to -8 and then to 35, and undo
  // must give 7, not the -8 it held before the second edit.
  for (int i = 0; i < 20000; i += 7) SetCell(cells[size_t(i)], 5 * i);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // Mismatches are summed and checked once, so a broken replay gives one failure instead of
  // thousands.
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) wrong += CellValue(cells[size_t(i)]) != i;
  EXPECT_EQ(wrong, 0);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ChangeTest, ACreatedObjectIsDisposedByUndoAndRedoneUnderItsDocumentIndex) {
  ObjectID t = Begin("New");
  ObjectID x = NewCell();
  SetCell(x, 9);  // covered by the creation: no second snapshot
  // The index is noted before the undo because it is what identifies the object afterwards; its id
  // may differ once it is made again.
  const UInt32 index = OMGetObjectIndex(x);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  // One creation and one edit give two records, although only the first needs to carry the
  // object's contents.
  EXPECT_EQ(DataOf(t)->count, 2u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // Undoing a creation leaves no cell at all, so the redo has to build the object anew from what
  // the undo saved: index, document and value 9.
  EXPECT_TRUE(ObjectsOf(cell_).empty());
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  std::vector<ObjectID> cells = ObjectsOf(cell_);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(OMGetObjectIndex(cells[0]), index);
  EXPECT_EQ(OMGetObjectDocument(cells[0]), document_);
  EXPECT_EQ(CellValue(cells[0]), 9);
  for (ObjectID* o : {&t, &redo, &again}) OMDisposeObject(o);
}

/* One transaction that disposes the object, ended (and so settled). */
ObjectID DisposeInATransaction(ObjectID object) {
  // The object's id arrives by value, so the caller's copy survives the disposal and can be used
  // to check that the id was freed. The caller owns the returned transaction and must dispose of
  // it.
  ObjectID t = 0;
  EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Clear"), &t), kOMDone);
  OMDisposeObject(&object);
  EXPECT_EQ(OMEndTransaction(t), kOMDone);
  return t;
}

TEST_F(ChangeTest, ADisposedObjectComesBackUnderAFreshIdWithItsIndexAndLinks) {
  ObjectID a = NewCell(3), b = NewCell(3);
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  const UInt32 index = OMGetObjectIndex(b);
  ObjectID t = DisposeInATransaction(b);
  EXPECT_FALSE(OMValidObjectID(b));  // freed when the transaction settled
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  std::vector<ObjectID> cells = ObjectsOf(cell_);
  ASSERT_EQ(cells.size(), 2u);
  // Two cells exist and one is a, so the other is the object that came back. It has to be found
  // this way because its new id is not known beforehand.
  ObjectID back = cells[0] == a ? cells[1] : cells[0];
  EXPECT_EQ(OMGetObjectIndex(back), index);
  EXPECT_EQ(CellValue(back), 3);
  EXPECT_EQ(Predecessors(back), std::vector<ObjectID>{a});
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

/* How many objects came before decides which ids are free, and in what
   order, when the disposed object is freed and when undo brings it back;
   an object in no document and one made after the transaction that takes
   the freed id are the cases where that order used to matter. */
class DisposedObjectIdsTest : public ChangeTest,
                              public testing::WithParamInterface<std::tuple<int, bool, bool>> {};

TEST_P(DisposedObjectIdsTest, ComesBackWhicheverIdsAreFree) {
  // The parameters are the number of objects made beforehand, whether the cells belong to a
  // document, and whether later objects should occupy the freed id before the undo.
  const auto [preexisting, inDocument, takeFreedId] = GetParam();
  std::vector<ObjectID> others;
  for (int i = 0; i < preexisting; ++i) others.push_back(OMNewObject(kTFingerClass, 0));
  if (!inDocument) OMSetDefaultDocument(0);
  // Without a document both cells are made with document 0, and the revived one must report 0
  // again.
  const ObjectID home = inDocument ? document_ : 0;
  ObjectID a = OMNewObject(cell_, home), b = OMNewObject(cell_, home);
  nble::PutI32(*OMGetObjectData(a), 3);
  nble::PutI32(*OMGetObjectData(b), 4);
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  const UInt32 index = OMGetObjectIndex(b);
  ObjectID t = DisposeInATransaction(b);
  ASSERT_FALSE(OMValidObjectID(b));
  /* Made after the transaction: takes the freed id when it is the next. */
  std::vector<ObjectID> later;
  // Objects are made until one receives b's old id, or until 200 exist, which bounds the loop when
  // that id is not handed out soon. With takeFreedId false the loop makes none.
  while (takeFreedId && (later.empty() || later.back() != b) && later.size() < 200) {
    later.push_back(OMNewObject(kTFingerClass, 0));
  }
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  std::vector<ObjectID> cells = ObjectsOf(cell_);
  ASSERT_EQ(cells.size(), 2u);
  const ObjectID back = cells[0] == a ? cells[1] : cells[0];
  EXPECT_EQ(CellValue(back), 4);
  EXPECT_EQ(OMGetObjectIndex(back), index);
  EXPECT_EQ(OMGetObjectDocument(back), home);
  EXPECT_EQ(Predecessors(back), std::vector<ObjectID>{a});
  // Had the undo read the object back into an id already in use, the object there would have
  // changed its class. Checking the class of every bystander catches that.
  for (ObjectID o : others) EXPECT_EQ(OMGetObjectClass(o), kTFingerClass) << o;
  for (ObjectID o : later) EXPECT_EQ(OMGetObjectClass(o), kTFingerClass) << o;
  /* Redo disposes it again, whatever id it came back under. */
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(ObjectsOf(cell_), std::vector<ObjectID>{a});
  for (ObjectID o : later) EXPECT_EQ(OMGetObjectClass(o), kTFingerClass) << o;
  // Ids that are 0 or no longer valid are skipped, so the cleanup works even when one of the undo
  // steps gave no transaction.
  for (ObjectID* o : {&t, &redo, &again}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }
}

// Five object counts times two flags give twenty cases.
INSTANTIATE_TEST_SUITE_P(PreexistingObjects, DisposedObjectIdsTest,
                         testing::Combine(testing::Values(0, 5, 20, 34, 20000), testing::Bool(), testing::Bool()));

TEST_F(ChangeTest, ARefusedNoticeUndoesEveryChangeOfTheTransaction) {
  ObjectID a = NewCell(1), b = NewCell(1), c = NewCell(1);
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ASSERT_EQ(OMMakeDependent(b, c), kOMDone);
  // c stands at the end of the chain a, b, c, so its refusal comes only after b has already been
  // recomputed. The rollback must therefore cover propagated changes as well as the direct edit of
  // a.
  Cells().refuses = c;
  ObjectID t = Begin();
  SetCell(a, 4);
  // Made inside the transaction, so the rollback has to remove both this cell and the link from it
  // to a.
  ObjectID extra = NewCell(8);
  ObjectID dropped = a;
  ASSERT_EQ(OMMakeDependent(extra, a), kOMDone);
  EXPECT_EQ(OMEndTransaction(t), kOMNotHandled);
  EXPECT_EQ(CellValue(a), 1);
  EXPECT_EQ(CellValue(b), 1);  // b's recompute is undone as well
  EXPECT_FALSE(OMObjectIsReallyHere(extra));
  EXPECT_EQ(Predecessors(dropped), std::vector<ObjectID>{});
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  // A refused transaction has left the stack but still exists, marked dead, and the caller must
  // dispose of it.
  EXPECT_EQ(Flag(t, kTranIsDead), 1);
  OMDisposeObject(&t);
}

/* Before the transaction settles, a disposed object is read back into its
   own id, in no document as well as in one. */
TEST_F(ChangeTest, ARefusedNoticeBringsBackAnObjectOfNoDocumentInItsOwnId) {
  OMSetDefaultDocument(0);
  ObjectID a = NewCell(1), b = NewCell(1), x = OMNewObject(cell_, 0);
  nble::PutI32(*OMGetObjectData(x), 6);
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  // Only b refuses, and x is linked to neither cell. It comes back because the whole transaction
  // is undone, not because its own disposal was turned down.
  Cells().refuses = b;
  ObjectID t = Begin();
  SetCell(a, 4);
  ObjectID gone = x;
  OMDisposeObject(&gone);
  EXPECT_EQ(OMEndTransaction(t), kOMNotHandled);
  // The check uses the original id: unlike an undo after settling, the rollback must not give the
  // object another one.
  ASSERT_TRUE(OMObjectIsReallyHere(x));
  EXPECT_EQ(OMGetObjectClass(x), cell_);
  EXPECT_EQ(OMGetObjectDocument(x), 0u);
  EXPECT_EQ(CellValue(x), 6);
  EXPECT_EQ(CellValue(a), 1);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, AFailingUndoKeepsTheTransactionAndRollsBackWhatItReplayed) {
  ObjectID a = NewCell(1), b = NewCell(1);
  ObjectID t = Begin();
  SetCell(a, 2);  // record 1: replayed last
  SetCell(b, 2);  // record 2: replayed first
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  // b is replayed first and goes back to 1; then a's restore fails, so b must return to 2.
  // Recording the edits in the other order would make the failure come first and leave nothing to
  // roll back.
  Cells().failsRestore = a;
  // The 99 shows that a failed undo clears the output instead of leaving it untouched.
  ObjectID redo = 99;
  EXPECT_EQ(OMUndoTransaction(t, &redo), 600);
  EXPECT_EQ(redo, 0u);
  ASSERT_TRUE(OMObjectIsReallyHere(t));
  EXPECT_EQ(CellValue(a), 2);
  EXPECT_EQ(CellValue(b), 2);  // its restore was rolled back
  // The redo transaction begun for the failed replay must not be left behind; t is the only one
  // remaining.
  EXPECT_EQ(ObjectsOf(kTTransactionClass), std::vector<ObjectID>{t});
  Cells().failsRestore = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);  // and it can still be undone
  EXPECT_EQ(CellValue(a), 1);
  EXPECT_EQ(CellValue(b), 1);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ChangeTest, CoverageMergesRepeatedAnnouncementsAndKeepsDisposalsOfNewObjects) {
  // x exists before the transaction begins, so its creation is not among the records counted
  // below.
  ObjectID x = NewCell();
  ObjectID t = Begin();
  OMImChanging(x, kChangeOtherEdit);
  OMImChanging(x, kChangeOtherEdit);  // same pass: covered
  EXPECT_TRUE(OMChangeAlreadyRecorded(x, kChangeOtherEdit));
  EXPECT_EQ(DataOf(t)->count, 1u);
  ObjectID y = NewCell();
  OMImChanging(y, kChangeSavedOnly);  // saved by its creation already
  // x's edit is record 1 and y's creation record 2; the saved-only change of y adds none.
  EXPECT_EQ(DataOf(t)->count, 2u);
  ObjectID gone = y;
  OMDisposeObject(&gone);  // a disposal is never covered by a creation
  EXPECT_EQ(DataOf(t)->count, 3u);
  // Records are numbered from 1, so 3 is the disposal of y. It carries a snapshot of its own even
  // though y was created in the same transaction.
  EXPECT_EQ(nbom::RecordAt(DataOf(t), 3)->snapshot, kChangeSnapshot);
  EXPECT_TRUE(OMTransactionHasChangeKind(y, kChangeDisposed));
  EXPECT_FALSE(OMTransactionHasChangeKind(x, kChangeDisposed));
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, RecordsGrowByThirtyTwoAndTheHashTableDoublesAtTheThirtyThirdObject) {
  std::vector<ObjectID> cells;
  for (int i = 0; i < 200; ++i) cells.push_back(NewCell());  // more ids than 128 slots cover
  ObjectID t = Begin();
  // Thirty-two different objects just fill the first block of records, and the hash table still
  // has its 64 slots.
  for (int i = 0; i < 32; ++i) OMImChanging(cells[i], kChangeOtherEdit);
  EXPECT_EQ(DataOf(t)->capacity, 32u);
  EXPECT_EQ(DataOf(t)->hashSize, 64u);
  OMImChanging(cells[32], kChangeOtherEdit);
  EXPECT_EQ(DataOf(t)->capacity, 64u);
  EXPECT_EQ(DataOf(t)->hashSize, 128u);
  // The mask stays one below the table size, 128 - 1 = 127, so the two fields must change
  // together.
  EXPECT_EQ(DataOf(t)->hashMask, 127u);
  // Doubling the table must carry over the entries already there: all 33 objects have to be found
  // again, while cells[33], which was never announced, must not be.
  for (int i = 0; i < 33; ++i) EXPECT_TRUE(OMChangeAlreadyRecorded(cells[i], kChangeOtherEdit)) << i;
  EXPECT_FALSE(OMChangeAlreadyRecorded(cells[33], kChangeOtherEdit));
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, TheStackRefusesWhatIsNotOnTopAndDisposalRemovesFromAnywhere) {
  ObjectID outer = Begin("Outer"), inner = Begin("Inner");
  EXPECT_EQ(OMReturnTopTransaction(), inner);
  // A live transaction below the top is a usage error, whereas an id that names no object is an
  // invalid one. Neither call may disturb the stack.
  EXPECT_EQ(OMEndTransaction(outer), kOMUsageError);
  EXPECT_EQ(OMEndTransaction(12345), kOMInvalidObject);
  // Taking out the lower transaction leaves inner on top, and inner can still be ended normally.
  OMDisposeObject(&outer);
  EXPECT_EQ(OMReturnTopTransaction(), inner);
  EXPECT_EQ(OMEndTransaction(inner), kOMDone);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  // The stack's storage goes with its last entry, so an empty stack is a null pointer.
  EXPECT_EQ(registry_->transactionStack, nullptr);
  OMDisposeObject(&inner);
}

TEST_F(ChangeTest, BeginningWithoutMemoryAnswersNoMemoryAndNoId) {
  PlatformSetAllocationLimit(0);
  ObjectID t = 77;
  EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Edit"), &t), -108);
  // The limit is lifted before anything is checked, so the rest of the test and the teardown can
  // allocate again.
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_EQ(t, 0u);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(ChangeTest, EmittingWithoutATransactionDisposesTheChangeAndRefusalIsHarmless) {
  ObjectID x = NewCell();
  // The address of this local record is passed as an integer, so the record must outlive both
  // creations that use it.
  ChangeInitRecord init{x, kChangeOtherEdit, kChangeNoSnapshot};
  ObjectID change = OMNewObjectWithInitialization(kTChangeClass, 0, reinterpret_cast<uintptr_t>(&init));
  ASSERT_NE(change, 0u);
  // Emitting takes over the change object: with no transaction to record it, the change is
  // disposed of and the answer is still success.
  EXPECT_EQ(OMEmitChange(change), kOMDone);
  EXPECT_FALSE(OMValidObjectID(change));
  ObjectID t = Begin();
  ObjectID grazer = OMNewObjectWithInitialization(kTChangeGrazerClass, 0, reinterpret_cast<uintptr_t>(&init));
  // A dead transaction records nothing and still answers 0.
  ASSERT_EQ(OMSendSimpleMsg(t, kTranAbort), kOMDone);
  EXPECT_EQ(OMEmitChangeWithInfo(grazer, x, kChangeOtherEdit, kChangeNeverSnapshot), kOMDone);
  EXPECT_FALSE(OMValidObjectID(grazer));
  EXPECT_EQ(DataOf(t)->count, 0u);
  Str255 name;
  OMGetNameLength(t, name);
  EXPECT_EQ(name[0], 0);  // a dead transaction has no name
  // A dead transaction remains on the stack until it is ended, and ending it succeeds.
  EXPECT_EQ(OMEndTransaction(t), kOMDone);
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, AnUnrecordableChangeOffersToUndoAndTheAnswerDecides) {
  struct Case {
    SInt16 answer;
    SInt32 valueAfter;
    UInt8 dead;
  };
  // Answer 2 undoes: a returns from 5 to 1 and the transaction is dead. Answer 1 carries on: a
  // keeps 5 and the transaction lives, but it can no longer be undone, so the nothing-to-undo flag
  // is 1 in both cases.
  for (const Case& k : {Case{2, 1, 1}, Case{1, 5, 0}}) {
    ObjectID a = NewCell(1), b = NewCell(1);
    ObjectID t = Begin();
    SetCell(a, 5);
    nbtest::RecordAlerts(k.answer);
    Cells().failsSnapshot = b;
    EXPECT_EQ(OMImChanging(b, kChangeOtherEdit), ioErr);  // its snapshot cannot be written
    // The failure is switched off at once, so only the one announcement above meets it.
    Cells().failsSnapshot = 0;
    EXPECT_EQ(nbtest::AlertCount(), 1) << k.answer;
    EXPECT_EQ(nbtest::LastAlert().id, kTransactionAbortAlert);
    EXPECT_EQ(CellValue(a), k.valueAfter) << k.answer;
    EXPECT_EQ(OMReturnTopTransaction(), t);
    EXPECT_EQ(Flag(t, kTranIsDead), k.dead);
    EXPECT_EQ(Flag(t, kTranNothingToUndo), 1);
    // A dead transaction keeps nothing for undo: a disposal frees at once.
    ObjectID gone = b;
    OMDisposeObject(&gone);
    // After answer 1 the disposed b keeps its id until the transaction ends; after answer 2 it is
    // gone already. Once ended, both cases agree.
    EXPECT_EQ(OMValidObjectID(b), k.dead == 0) << k.answer;
    OMEndTransaction(t);
    OMDisposeObject(&t);
    EXPECT_FALSE(OMValidObjectID(b)) << k.answer;
  }
  nbtest::StopRecordingAlerts();
}

TEST_F(ChangeTest, StoredReferencesOfATransactionCompactToOneSortedEntryPerId) {
  ObjectID other = OMNewObject(kTDocumentClass, 0);
  ObjectID x = OMNewObject(cell_, other), y = NewCell();
  ObjectID t = Begin();
  UInt32 stored = 0;
  for (ObjectID o : {y, x, y, other, x}) {
    // For a transaction the stored value is the id itself, and every call adds an entry, repeats
    // included: five calls, five entries.
    ASSERT_EQ(FlattenObjectId(t, t, o, &stored), kOMDone);
    EXPECT_EQ(stored, o);
  }
  Handle& index = DataOf(t)->document.objectIndex;
  ASSERT_EQ(ContainerTableCount(index), 5u);
  ContainerIndexEntry e = ContainerGetIndexEntry(index, 2);
  EXPECT_EQ(e.linkedFile, other);  // the other document's own id, and the index there
  EXPECT_EQ(e.index, OMGetObjectIndex(x));
  EXPECT_EQ(ContainerGetIndexEntry(index, 4).index, 0u);  // a document itself has none
  Handle foreign = nullptr, usage = nullptr;
  // A transaction keeps no foreign or usage tables, so both are passed empty and without a string
  // store. Only the index is compacted, from five entries to three.
  ASSERT_EQ(nbom::CompactObjectIndex(&index, &foreign, &usage, nullptr), kOMDone);
  std::vector<ObjectID> ids = {other, x, y};
  // Ids need not rise in the order the objects were made, so the expected list is sorted before it
  // is compared.
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ContainerTableCount(index), 3u);
  for (UInt32 i = 1; i <= 3; ++i) {
    EXPECT_EQ(ContainerGetIndexEntry(index, i).storedId, ids[i - 1]);
    // Byte 12 of an entry is where the lookup finds the object for a stored id. Made-up values
    // such as 20001 for the smallest id show that the answer comes from the table and not from the
    // id.
    nble::PutU32(ContainerTableEntry(index, i, kContainerIndexEntrySize) + 12, 20000 + i);
  }
  for (UInt32 i = 1; i <= 3; ++i) EXPECT_EQ(nbom::ObjectOfStoredId(index, ids[i - 1]), 20000 + i);
  EXPECT_EQ(nbom::ObjectOfStoredId(index, 0), 0u);
  EXPECT_EQ(nbom::ObjectOfStoredId(index, ids[2] + 1), 0u);  // not written: no object
  OMDisposeObject(&t);
}

TEST_F(ChangeTest, ADocumentSaveRecordsForeignReferencesAndCompactionMergesTheirUsage) {
  ObjectID other = OMNewObject(kTDocumentClass, 0);
  ObjectID x = OMNewObject(cell_, other), own = NewCell();
  auto* record = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(document_));
  // The test sets up by hand the index table and string store that the calls below work on.
  record->objectIndex = ContainerNewTable(0, kContainerIndexEntrySize);
  record->stringStore = SSCreate();
  UInt32 stored = 0;
  // Both references to x add an index entry and a foreign entry, giving two of each, while the
  // document's own cell adds neither. The linked file is listed once, since both lead to the same
  // document.
  for (ObjectID o : {x, own, x}) ASSERT_EQ(FlattenObjectId(document_, own, o, &stored), kOMDone);
  // Flattening may enlarge tables and move data, so the record is fetched again before it is read.
  record = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(document_));
  ASSERT_EQ(ContainerTableCount(record->objectIndex), 2u);  // the own object needs no entry
  ASSERT_EQ(ContainerTableCount(record->linkedFiles), 1u);
  EXPECT_EQ(nble::GetU32(ContainerTableEntry(record->linkedFiles, 1, kContainerLinkedFileEntrySize)), other);
  ASSERT_EQ(ContainerTableCount(record->foreignObjects), 2u);
  // In a document the entry holds positions in the other tables, here linked file 1 and foreign
  // entry 2, where a transaction's entry holds the other document's id itself.
  EXPECT_EQ(ContainerGetIndexEntry(record->objectIndex, 2).linkedFile, 1u);
  EXPECT_EQ(ContainerGetIndexEntry(record->objectIndex, 2).offsetOrForeign, 2u);
  // What two analyses said about their use of x: flags and text pairs.
  StringStore store = record->stringStore;
  auto text = [store](const char* s) { return SSNewPString(store, nbtest::PStr(s)); };
  Handle usage = ContainerNewTable(3, kContainerUsagePairSize);
  const UInt32 pairs[3][2] = {{text("mean"), text("x")}, {text("mean"), text("x")}, {text("sd"), text("x")}};
  for (const auto& p : pairs) {
    // The count at byte 4 is raised first, and then the new last entry is filled with its two
    // string numbers.
    UInt32 n = ContainerTableCount(usage) + 1;
    nble::PutU32(*usage + 4, n);
    nble::PutU32(ContainerTableEntry(usage, n, kContainerUsagePairSize), p[0]);
    nble::PutU32(ContainerTableEntry(usage, n, kContainerUsagePairSize) + 4, p[1]);
  }
  record = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(document_));
  record->usagePairs = usage;
  // The first foreign entry uses pair 1 alone, the second uses pairs 2 and 3. The four words fill
  // bytes 8 to 23 of each entry.
  const UInt32 words[2][4] = {{1, 1, 0x01, 1}, {2, 2, 0x04, 2}};  // first pair, count, usage, second word
  for (UInt32 f = 1; f <= 2; ++f) {
    UInt8* entry = ContainerTableEntry(record->foreignObjects, f, kContainerForeignEntrySize);
    for (UInt32 w = 0; w < 4; ++w) nble::PutU32(entry + 8 + 4 * w, words[f - 1][w]);
  }
  // Both foreign entries stand for x, so compaction leaves one and joins their usage. The string
  // store is needed here because the pairs refer to texts kept in it.
  ASSERT_EQ(nbom::CompactObjectIndex(&record->objectIndex, &record->foreignObjects, &record->usagePairs, store),
            kOMDone);
  record = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(document_));
  ASSERT_EQ(ContainerTableCount(record->objectIndex), 1u);
  ASSERT_EQ(ContainerTableCount(record->foreignObjects), 1u);
  // Of the three pairs, the two reading "mean" and "x" become one, which leaves two. The flags
  // 0x01 and 0x04 combine to 0x05, and the last words 1 and 2 give 3.
  const UInt8* merged = ContainerTableEntry(record->foreignObjects, 1, kContainerForeignEntrySize);
  EXPECT_EQ(nble::GetU32(merged), cell_);
  EXPECT_EQ(nble::GetU32(merged + 12), 2u);      // "mean"/"x" once, "sd"/"x"
  EXPECT_EQ(nble::GetU32(merged + 16), 0x05u);   // usage flags ORed
  EXPECT_EQ(nble::GetU32(merged + 20), 3u);
  EXPECT_EQ(ContainerTableCount(record->usagePairs), 2u);
}

}  // namespace
}  // namespace omtest
