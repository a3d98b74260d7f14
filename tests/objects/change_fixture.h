/*
** Fixture of the transaction, propagation and parameter tests: the
** program's classes installed, and a small "cell" class whose objects hold
** one number, write it for undo and recompute themselves from their
** predecessors (the sum of their values) when a change notice comes.
*/
#ifndef NB_TESTS_OBJECTS_CHANGE_FIXTURE_H
#define NB_TESTS_OBJECTS_CHANGE_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "om_changes.h"
#include "om_fixture.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/little_endian.h"

namespace omtest {

// Supplies Cell, a small object class whose behaviour the tests steer and watch through one shared
// CellWorld. Before each test ChangeTest empties that world, registers Cell under the root object
// class and makes the document that NewCell puts its cells in. SetCell announces and stores a
// value; when a change notice arrives, Cell logs it, sums its predecessors and calls SetCell again
// if the sum differs, which carries the change onward. Putting a cell's id in one of the failure
// fields makes just that cell answer with an error.
struct CellWorld {
  std::vector<ObjectID> notified;   /* receivers of notice 25, in order */
  std::vector<UInt32> greatest;     /* GreatestChangeSeen of each notice */
  ObjectID refuses = 0;             /* answers notice 25 with 3 */
  ObjectID failsRestore = 0;        /* fails message 8 in undo mode */
  ObjectID failsSnapshot = 0;       /* fails message 7 */
  std::map<ObjectID, std::string> names;
};

// Cell is given nothing but a message, so its log and settings have to live where both it and the
// tests can reach them.
inline CellWorld& Cells() {
  static CellWorld world;
  return world;
}

inline SInt32 CellValue(ObjectID cell) {
  Handle h = OMGetObjectData(cell);
  return h == nullptr ? -1 : nble::GetI32(*h);
}

/* Announces the change first, as every object must. */
inline void SetCell(ObjectID cell, SInt32 value) {
  // The announcement must come before the write, while the object still holds the old value that
  // undo has to give back.
  OMImChanging(cell, kChangeOtherEdit);
  nble::PutI32(*OMGetObjectData(cell), value);
}

inline OMStatus Cell(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      // The block comes zeroed, so a new cell holds 0 until NewCell or SetCell writes to it.
      a.data = NewHandleClear(4);
      return a.data == nullptr ? OMStatus(-108) : kOMDone;
    }
    case kOMDispose:
      if (m->data != nullptr) DisposeHandle(m->data);
      return kOMDone;
    case kOMFlatten: {
      if (m->target == Cells().failsSnapshot) return ioErr;
      UInt8 bytes[4];
      nble::PutI32(bytes, CellValue(m->target));
      return DataStreamWrite(OMArgs<FlattenMessage>(m).stream, bytes, 4);
    }
    case kOMUnflatten: {
      auto& a = OMArgs<UnflattenMessage>(m);
      // Fails before anything is read, and only in mode 1, so the same cell can still be read in
      // other modes.
      if (a.mode == 1 && m->target == Cells().failsRestore) return 600;
      UInt8 bytes[4];
      OMStatus status = DataStreamRead(a.stream, bytes, 4);
      if (status != kOMDone) return status;
      a.data = NewHandle(4);
      std::memcpy(*a.data, bytes, 4);
      return kOMDone;
    }
    case kOMChangeNotice: {
      // Logged before the refusal is checked, so a refusing cell still shows up in the lists.
      Cells().notified.push_back(m->target);
      Cells().greatest.push_back(GreatestChangeSeen(OMArgs<OMChangeNoticeMessage>(m).enquirer));
      if (m->target == Cells().refuses) return kOMNotHandled;
      UInt32 n = 0;
      Handle preds = nullptr;
      OMReturnObjectPredecessors(m->target, &n, &preds);
      SInt32 sum = 0;
      for (UInt32 i = 0; i < n; ++i) sum += CellValue(reinterpret_cast<ObjectID*>(*preds)[i]);
      if (preds != nullptr) DisposeHandle(preds);
      // Writing only on a difference is what lets a cycle of links come to rest; otherwise each
      // notice would cause another change. With predecessors holding 2 and 2 the cell becomes 4,
      // and a notified cell without predecessors becomes 0.
      if (sum != CellValue(m->target)) SetCell(m->target, sum);
      return kOMDone;
    }
    case kOMGetName: {
      auto& a = OMArgs<OMGetNameMessage>(m);
      // Looking up a cell that has no name yet adds an empty one, so its length is 0. A caller
      // that passes no text buffer gets the length alone.
      const std::string& name = Cells().names[m->target];
      a.length = UInt32(name.size());
      if (a.text != nullptr) std::memcpy(a.text, name.data(), name.size());
      return kOMDone;
    }
    case kOMSetName: {
      auto& a = OMArgs<OMSetNameMessage>(m);
      Cells().names[m->target] = std::string(reinterpret_cast<const char*>(a.text), a.length);
      return kOMDone;
    }
    case kOMRunTask:
      SetCell(m->target, SInt32(OMArgs<OMRunTaskMessage>(m).parameter));
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

class ChangeTest : public InstalledTest {
 protected:
  void SetUp() override {
    InstalledTest::SetUp();
    // Cleared before any cell is made, so an id left in a failure field by an earlier test cannot
    // hit a new cell that gets the same id.
    Cells() = CellWorld{};
    cell_ = AddClass(Cell, kTObjectClass, "Cell", 'Cell');
    document_ = OMNewObject(kTDocumentClass, 0);
  }
  // Transactions a test left behind go first, from the top down, while the classes are still
  // installed. The loop relies on each disposal taking the top one away.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    InstalledTest::TearDown();
  }
  ObjectID NewCell(SInt32 value = 0) {
    ObjectID c = OMNewObject(cell_, document_);
    // Written without an announcement, so the starting value does not count as a change of the
    // cell.
    nble::PutI32(*OMGetObjectData(c), value);
    return c;
  }
  ObjectID Begin(const char* name = "Edit") {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(nbtest::PStr(name), &t), kOMDone);
    return t;
  }
  static UInt8 Flag(ObjectID t, SInt32 code) {
    TransactionFlagMessage m{};
    m.header.target = t;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  static std::vector<ObjectID> Predecessors(ObjectID o) {
    UInt32 n = 0;
    Handle h = nullptr;
    OMReturnObjectPredecessors(o, &n, &h);
    std::vector<ObjectID> out(n);
    if (h != nullptr) {
      std::memcpy(out.data(), *h, n * sizeof(ObjectID));
      // The list handle belongs to the caller, so it is released once its ids have been copied.
      DisposeHandle(h);
    }
    return out;
  }
  /* The live objects of a class. */
  static std::vector<ObjectID> ObjectsOf(ClassID c) {
    UInt32 n = 0;
    Handle h = nullptr;
    OMCreateObjectList(c, &n, &h);
    std::vector<ObjectID> out(n);
    if (h != nullptr) {
      std::memcpy(out.data(), *h, n * sizeof(ObjectID));
      DisposeHandle(h);
    }
    return out;
  }
  ClassID cell_ = 0;
  ObjectID document_ = 0;
};

}  // namespace omtest

#endif
