// The object registry: the free list, object lifecycle, documents,
// classes and their flags, the code hash, names and dependency queries.
#include <algorithm>
#include <map>

#include "om_fixture.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "support/string_lists.h"

namespace omtest {
namespace {

// Drives the registry with small message handlers registered as classes, and checks the ids,
// links, lists and messages that result. A test adds its classes, makes objects, here with 0 for
// the document, acts on them through the OM calls and then reads back the registry or the journal
// of messages. Some handlers take their answers from file-level variables or report through them,
// so a test has to set these before the call that sends the message. Clearing the journal
// separates the messages of the preparation from those under test.
ObjectID NewOf(ClassID c) { return OMNewObject(c, 0); }

// Ids 1 to 10 fill the first table. Disposing of 5 and then 3 queues them in that order, so they
// come back as 5 and 3 while the capacity is still 10. With no free id left, the next object makes
// the table grow to 20 and gets 11.
TEST_F(RegistryTest, FreedIdsAreReusedOldestFirstAndTheTableGrowsByTen) {
  ClassID c = AddClass(Recording, 0, "Plain");
  std::vector<ObjectID> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(NewOf(c));
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 10u);
  ObjectID five = 5, three = 3;
  OMDisposeObject(&five);
  OMDisposeObject(&three);
  EXPECT_EQ(five, 0u);
  EXPECT_EQ(NewOf(c), 5u);
  EXPECT_EQ(NewOf(c), 3u);
  EXPECT_EQ(registry_->objectCapacity, 10u);
  EXPECT_EQ(NewOf(c), 11u);
  EXPECT_EQ(registry_->objectCapacity, 20u);
}

// Accepts its initialisation, so that the class itself is usable, and answers 500 to everything
// else, creation and reading included.
OMStatus Refusing(OMMessage* m) { return m->code == kOMClassInitialize ? OMStatus(kOMDone) : OMStatus(500); }

TEST_F(RegistryTest, ARefusedCreateLeavesNoTrace) {
  ClassID c = AddClass(Refusing, 0, "Refusing");
  EXPECT_EQ(NewOf(c), 0u);
  EXPECT_FALSE(OMValidObjectID(1));
  EXPECT_EQ(NewOf(AddClass(Recording, 0, "Plain")), 2u);  // 1 went to the tail
}

TEST_F(RegistryTest, ReservedIdsAreValidButReachNoClassUntilRead) {
  ClassID c = AddClass(Recording, 0, "Plain");
  Handle ids = OMReserveBlockOfObjectIDs(2, 0, nullptr);
  ASSERT_NE(ids, nullptr);
  // The id is copied out, as a pointer into the handle's block is good only while the block stays
  // where it is.
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  EXPECT_TRUE(OMValidObjectID(o));
  EXPECT_FALSE(OMObjectIsReallyHere(o));
  OMMessage m{};
  m.target = o;
  m.code = 77;
  EXPECT_EQ(OMSendMessage(&m), kOMInvalidClass);

  ClassID refusing = AddClass(Refusing, 0, "Refusing");
  UnflattenMessage u{};
  // The handler's own status comes back from a refused read, and the reservation survives it; only
  // the successful read below uses it up.
  EXPECT_EQ(OMUnFlatten(refusing, o, &u), 500);
  EXPECT_FALSE(OMObjectIsReallyHere(o));  // still reserved: can be read again
  EXPECT_EQ(OMUnFlatten(c, o, &u), kOMDone);
  EXPECT_TRUE(OMObjectIsReallyHere(o));
  EXPECT_EQ(OMUnFlatten(c, o, &u), kOMInvalidObject);  // no longer reserved
  DisposeHandle(ids);
}

TEST_F(RegistryTest, DisposingTwiceIsHarmlessAndTheIdIsFreed) {
  ClassID c = AddClass(Recording, 0, "Plain");
  const ObjectID id = NewOf(c);
  ObjectID variable = id;
  OMDisposeObject(&variable);
  EXPECT_EQ(variable, 0u);
  OMDisposeObject(&variable);
  // A stale copy of a freed id is cleared like the first variable, but no message is sent: the
  // journal below holds a single kOMDispose for the three calls.
  ObjectID stale = id;
  OMDisposeObject(&stale);
  EXPECT_EQ(stale, 0u);
  EXPECT_FALSE(OMValidObjectID(id));
  EXPECT_EQ(CodesSeenBy(c), (std::vector<SInt32>{kOMClassInitialize, kOMCreate, kOMDispose}));
}

// DisposingOther disposes of the object named here while its own disposal is under way. The call
// clears this variable, so the test keeps the id in a second one to ask about the object later.
ObjectID gNested = 0;
UInt32 gModeSeen = 99;
OMStatus DisposingOther(OMMessage* m) {
  if (m->code == kOMDispose) {
    gModeSeen = OMArgs<OMDisposeMessage>(m).mode;
    OMDisposeObject(&gNested);
  }
  return kOMDone;
}

TEST_F(RegistryTest, AnArmedDisposalTellsTheObjectAndSuppressesNestedDisposals) {
  ClassID owner = AddClass(DisposingOther, 0, "Owner");
  ClassID plain = AddClass(Recording, 0, "Plain");
  ObjectID o = NewOf(owner);
  ObjectID owned = NewOf(plain);
  gNested = owned;
  // Arming lasts for one disposal: the state is back to normal once the outer call returns. In
  // between, the nested call clears its variable but leaves the object alone.
  registry_->disposeState = kOMDisposeArmed;
  OMDisposeObject(&o);
  EXPECT_EQ(gModeSeen, kOMDisposeArmedMode);
  EXPECT_EQ(gNested, 0u);                 // the caller's variable was cleared
  EXPECT_TRUE(OMObjectIsReallyHere(owned));  // but the object lives on
  EXPECT_EQ(registry_->disposeState, kOMDisposeNormal);
}

TEST_F(RegistryTest, DisposalOutsideATransactionRemovesEveryLink) {
  ClassID c = AddClass(Recording, 0, "Plain");
  ObjectID a = NewOf(c), b = NewOf(c), d = NewOf(c);
  // The first argument is the predecessor and the second depends on it, so b stands between a and
  // d and its disposal has to clear a link on either side.
  OMMakeDependent(a, b);
  OMMakeDependent(b, d);
  OMDisposeObject(&b);
  UInt32 n = 9;
  Handle list = nullptr;
  OMReturnObjectDependents(a, &n, &list);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(OMDoesObjectHaveAnyPreds(d));
}

/* Dependents come in ascending id order whatever order the links were
   made in; a dependent disposed of stops being one at once, and the object
   that later takes its id is no dependent until it is linked. */
TEST_F(RegistryTest, DependentsFollowLinksDisposalAndReusedIds) {
  ClassID c = AddClass(Recording, 0, "Plain");
  std::vector<ObjectID> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(NewOf(c));
  const ObjectID p = ids[0];
  auto dependents = [](ObjectID o) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMReturnObjectDependents(o, &n, &list);
    std::vector<ObjectID> out;
    if (list != nullptr) out.assign(reinterpret_cast<ObjectID*>(*list), reinterpret_cast<ObjectID*>(*list) + n);
    if (list != nullptr) DisposeHandle(list);
    return out;
  };
  // The ids run from 1, so these links go to 8, 3, 10 and 5 and are listed as 3, 5, 8, 10.
  for (int i : {7, 2, 9, 4}) OMMakeDependent(p, ids[size_t(i)]);
  // A second way into ids[9] that does not start at p; it must outlast the disposal of p at the
  // end.
  OMMakeDependent(ids[2], ids[9]);
  EXPECT_EQ(dependents(p), (std::vector<ObjectID>{ids[2], ids[4], ids[7], ids[9]}));
  OMRemoveDependency(p, ids[4]);
  EXPECT_EQ(dependents(p), (std::vector<ObjectID>{ids[2], ids[7], ids[9]}));
  ObjectID gone = ids[7];
  OMDisposeObject(&gone);
  EXPECT_EQ(dependents(p), (std::vector<ObjectID>{ids[2], ids[9]}));
  // A freed id goes to the end of the free list, so objects are made until it comes round again.
  // The loop also ends on 0, when no object could be made, and the assertion after it then fails.
  ObjectID again = NewOf(c);
  while (again != ids[7] && again != 0) again = NewOf(c);
  ASSERT_EQ(again, ids[7]);
  EXPECT_EQ(dependents(p), (std::vector<ObjectID>{ids[2], ids[9]}));
  OMMakeDependent(p, again);
  EXPECT_EQ(dependents(p), (std::vector<ObjectID>{ids[2], ids[7], ids[9]}));
  // Disposal sets the variable it is given to 0, and p is const, so a copy is handed over.
  ObjectID predecessor = p;
  OMDisposeObject(&predecessor);
  EXPECT_FALSE(OMDoesObjectHaveAnyPreds(ids[7]));
  EXPECT_EQ(dependents(ids[2]), (std::vector<ObjectID>{ids[9]}));
}

TEST_F(RegistryTest, DependencyQueriesFollowTheRecords) {
  ClassID c = AddClass(Recording, 0, "Plain");
  ClassID other = AddClass(Recording, 0, "Other");
  ObjectID p1 = NewOf(c), p2 = NewOf(c), d1 = NewOf(c), d2 = NewOf(other);
  // p2 is linked before p1 although its id is higher, which tells the order of linking, used for
  // predecessors, from the ascending ids used for dependents.
  OMMakeDependent(p2, d1);
  OMMakeDependent(p1, d1);
  OMMakeDependent(p1, d2);
  UInt32 n = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(d1, &n, &list);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[0], p2);  // in the order made
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[1], p1);
  DisposeHandle(list);
  OMReturnObjectDependents(p1, &n, &list);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[0], d1);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[1], d2);
  DisposeHandle(list);
  EXPECT_FALSE(OMDoesObjectHaveAnyPreds(p1));

  Handle classes = NewHandle(3 * sizeof(ClassID));
  ClassID wanted[3] = {other, c, 0};
  std::memcpy(*classes, wanted, sizeof wanted);
  Handle flags = nullptr;
  // The answer holds one byte for each class asked about, in the order asked. The one dependent of
  // p2 is d1, of class c, so the flags are 0, 1, 0, and class 0 matches nothing.
  ASSERT_EQ(MarkDependentsOfClasses(p2, 3, classes, &flags), kOMDone);
  EXPECT_EQ((*flags)[0], 0);
  EXPECT_EQ((*flags)[1], 1);
  EXPECT_EQ((*flags)[2], 0);
  DisposeHandle(flags);
  DisposeHandle(classes);
}

TEST_F(RegistryTest, AddClassChecksItsParent) {
  ClassID a = AddClass(Recording, 0, "A");
  // With one class present, parent 1 is the highest allowed. With two, parent 3 is refused with 0
  // and the count stays 2.
  EXPECT_EQ(AddClass(Recording, a, "B"), a + 1);            // parent = the count
  UInt32 before = registry_->classCount;
  EXPECT_EQ(AddClass(Recording, before + 1, "C"), 0u);      // count + 1
  EXPECT_EQ(registry_->classCount, before);
  EXPECT_EQ(OMAddClass(registry_, nullptr, 0, 'None', nullptr), 0u);
}

// What Initialising writes into the message and returns; it must be in gInitAnswer before the
// class is initialised.
struct InitAnswer {
  uintptr_t classData;
  UInt8 hasData;
  UInt8 preferences;
  OMStatus status;
};
InitAnswer gInitAnswer;
// Codes other than kOMClassInitialize go to Recording, which also ends the recursion: the message
// 77 sent below comes back into this function and takes that path. The initialisation never
// reaches Recording, so it is noted here by hand. args refers to the message's own storage, which
// is how the answer gets back to the sender.
OMStatus Initialising(OMMessage* m) {
  if (m->code != kOMClassInitialize) return Recording(m);
  Note(m);
  auto& args = OMArgs<OMClassInitMessage>(m);
  args.classData = gInitAnswer.classData;
  args.hasClassData = gInitAnswer.hasData;
  args.offersPreferences = gInitAnswer.preferences;
  // A class may already send itself class messages while it initialises.
  OMMessage self{};
  self.code = 77;
  EXPECT_EQ(OMSendMessageToClass(&self, m->classID), kOMNotHandled);
  return gInitAnswer.status;
}

TEST_F(RegistryTest, ClassInitialisationSetsTheFlagsFromTheAnswer) {
  struct Case {
    InitAnswer answer;
    UInt16 flags;
  };
  // Class data counts as present when the flag is set, even with the value 0, or when the value is
  // not 0, even without the flag, as 0x55 shows. A failing status leaves no flag set and no class
  // data, whatever else was answered.
  const Case cases[] = {
      {{0, 0, 0, kOMDone}, kOMClassInitialized},
      {{0, 1, 0, kOMDone}, kOMClassInitialized | kOMClassHasData},
      {{0x55, 0, 1, kOMDone}, kOMClassInitialized | kOMClassHasData | kOMClassHasPreferences},
      {{0, 0, 0, -192}, 0},
  };
  for (const Case& c : cases) {
    gInitAnswer = c.answer;
    ClassID id = AddClass(Initialising, 0, "Init", 'Init', false);
    EXPECT_EQ(OMInitializeClass(id), c.answer.status);
    // Class ids start at 1 and table entries at 0. The pointer is taken anew after each AddClass,
    // as it leads into a handle's block that may move when the table grows.
    OMClassEntry* e = reinterpret_cast<OMClassEntry*>(*registry_->classTable) + (id - 1);
    EXPECT_EQ(e->flags, c.flags);
    EXPECT_EQ(OMGetClassRefCon(id), c.answer.status == kOMDone ? c.answer.classData : 0u);
  }
  // The class that failed answers 2 and its dispatcher is not called.
  Journal().clear();
  // classCount is also the id of the class added last, here the one whose initialisation failed.
  OMMessage m{};
  m.code = 77;
  EXPECT_EQ(OMSendMessageToClass(&m, registry_->classCount), kOMInvalidClass);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(RegistryTest, DuplicateCodesLookUpTheLowestIdAlsoAfterARebuild) {
  ClassID first = AddClass(Recording, 0, "First", 'DCmd');
  // Adding i changes the last character, so the fillers run from 'F000' to 'F00C', all different,
  // and put twenty entries between the two classes that share a code.
  for (int i = 0; i < 20; ++i) AddClass(Recording, 0, "Filler", 'F000' + i);
  ClassID second = AddClass(Recording, 0, "Second", 'DCmd');
  EXPECT_NE(second, 0u);
  EXPECT_EQ(OMLookupClassName('DCmd'), first);
  OMBuildClassHash(registry_);
  EXPECT_EQ(OMLookupClassName('DCmd'), first);
  EXPECT_EQ(OMLookupClassName('Nope'), 0u);
}

TEST_F(RegistryTest, ClassNamesCodesAndComparisons) {
  ClassID alpha = AddClass(Recording, 0, "Alpha", 'OBJ!');
  ClassID beta = AddClass(Recording, alpha, "beta", 'Beta');
  Str255 name;
  // The second argument chooses the text: true gives the class name, false the four bytes of the
  // class code. An id without a class gives question marks either way, and sorts before any real
  // class below.
  OMGetNameOfClass(beta, true, name);
  EXPECT_EQ(Text(name), "beta");
  OMGetNameOfClass(alpha, false, name);
  const char memoryOrder[] = {0x21, 0x4A, 0x42, 0x4F};  // 'OBJ!' as it lies in memory
  EXPECT_EQ(Text(name), std::string(memoryOrder, 4));
  OMGetNameOfClass(99, true, name);
  EXPECT_EQ(Text(name), "????");
  EXPECT_EQ(OMGetClassCode(99), 0x3F3F3F3Fu);
  EXPECT_EQ(OMCompareClassNames(alpha, alpha), 0);
  EXPECT_EQ(OMCompareClassNames(99, alpha), -1);
  EXPECT_EQ(OMCompareClassNames(alpha, 99), 1);
  EXPECT_EQ(OMCompareClassNames(alpha, beta), -1);  // case-sensitive: 'A' < 'b'
  EXPECT_TRUE(OMIsSubclass(beta, alpha));
  EXPECT_FALSE(OMIsSubclass(alpha, beta));
  EXPECT_FALSE(OMIsSubclass(0, 0));
}

OMStatus Named(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMCreate:
      return kOMDone;
    case kOMGetName: {
      auto& args = OMArgs<OMGetNameMessage>(m);
      // Objects are told apart by id alone: the first one made has id 1 and is "odd", the second
      // has id 2 and is "Even".
      const char* text = m->target % 2 == 0 ? "Even" : "odd";
      args.length = 0x300 | UInt32(std::strlen(text));  // only the low byte counts
      std::memcpy(args.text, text, std::strlen(text));
      return kOMDone;
    }
    default:
      return kOMNotHandled;
  }
}

TEST_F(RegistryTest, NamesComeFromMessageElevenWithAFallback) {
  ClassID named = AddClass(Named, 0, "Named");
  ClassID plain = AddClass(Recording, 0, "Plain");
  ObjectID odd = NewOf(named);   // 1
  ObjectID even = NewOf(named);  // 2
  ObjectID quiet = NewOf(plain);
  Str255 name;
  OMGetNameString(even, name);
  EXPECT_EQ(Text(name), "Even");
  OMGetNameString(quiet, name);
  EXPECT_EQ(Text(name), "Plain, index 0");
  OMGetNameString(77, name);
  EXPECT_EQ(Text(name), "Invalid Object!");
  // This call has no fallback: it passes on that the object did not answer and leaves a length of
  // 0.
  EXPECT_EQ(OMGetNameLength(quiet, name), kOMNotHandled);
  EXPECT_EQ(name[0], 0);

  Str255 probe;
  SetPascal(probe, "EVEN");
  // The object passed in supplies the class to search and is itself left out, so that it can keep
  // its own name.
  EXPECT_TRUE(IsNameTakenInClass(odd, probe));    // case is not significant
  EXPECT_FALSE(IsNameTakenInClass(even, probe));  // only the object itself has it
}

OMStatus Nameless(OMMessage* m) {
  if (m->code == kOMGetName) return kOMDone;  // answers an empty name
  return Recording(m);
}

TEST_F(RegistryTest, AUniqueNameSearchEndsEvenWhenTheTemplateDoesNotNumber) {
  // Without the program's resources the name template is empty, so every
  // number gives the same (taken) name; the search must still end.
  ClassID c = AddClass(Nameless, 0, "Nameless");
  OMNewObject(c, 0);
  OMNewObject(c, 0);
  Str255 name;
  // That the call returns at all is the point: a search that stopped only at a free name would run
  // forever here.
  MakeUniqueObjectName(c, name);
  EXPECT_EQ(name[0], 0);
}

TEST_F(RegistryTest, ObjectListsByClassAndByDocument) {
  ClassID c = AddClass(Recording, 0, "Plain");
  ClassID sub = AddClass(Recording, c, "Sub");
  UInt32 n = 9;
  Handle list = reinterpret_cast<Handle>(1);
  OMCreateObjectList(c, &n, &list);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list, nullptr);
  ObjectID a = NewOf(c);
  // Made between a and b to show that the list takes objects of the class itself and passes over
  // those of a subclass.
  NewOf(sub);
  ObjectID b = NewOf(c);
  OMCreateObjectList(c, &n, &list);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[0], a);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[1], b);
  DisposeHandle(list);
  OMCreateObjectList(99, &n, &list);
  EXPECT_EQ(n, 0u);
}

// With the program's classes: documents, the default document, indexes.
class DocumentTest : public InstalledTest {
 protected:
  void SetUp() override {
    // The base has to run first, as a class whose parent is not yet registered would be refused.
    InstalledTest::SetUp();
    plain_ = AddClass(Recording, kTObjectClass, "Plain", 'Plan');
    change_ = AddClass(Recording, kTChangeClass, "Change", 'Chng');
  }
  ClassID plain_ = 0, change_ = 0;
};

TEST_F(DocumentTest, ObjectsWithoutADocumentJoinTheDefaultOneExceptDocumentsAndChanges) {
  ObjectID home = OMGetDefaultDocument();
  ASSERT_NE(home, 0u);
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  EXPECT_EQ(OMGetObjectDocument(doc), 0u);
  EXPECT_EQ(OMGetObjectDocument(OMNewObject(change_, 0)), 0u);
  ObjectID a = OMNewObject(plain_, 0);
  ObjectID b = OMNewObject(plain_, 0);
  EXPECT_EQ(OMGetObjectDocument(a), home);
  EXPECT_EQ(OMGetObjectIndex(b), OMGetObjectIndex(a) + 1);
  ObjectID inDoc = OMNewObject(plain_, doc);
  EXPECT_EQ(OMGetObjectDocument(inDoc), doc);
  EXPECT_EQ(OMGetObjectIndex(inDoc), 1u);
  EXPECT_EQ(OMNewObject(plain_, a), 0u);  // a is no document

  UInt32 n = 9;
  Handle list = nullptr;
  ObjectID empty = OMNewObject(kTDocumentClass, 0);
  // Unlike OMCreateObjectList, which gives a null handle when it finds nothing, this returns a
  // handle even for an empty document, and the caller has to dispose of it.
  OMGetObjectsInDocument(empty, &n, &list);
  EXPECT_EQ(n, 0u);
  ASSERT_NE(list, nullptr);
  DisposeHandle(list);

  // Moving an object gives it a new index from the counter of the document it joins, so a becomes
  // number 1 there.
  EXPECT_EQ(OMAppendObjectToDocument(empty, a), kOMDone);
  EXPECT_EQ(OMGetObjectDocument(a), empty);
  EXPECT_EQ(OMGetObjectIndex(a), 1u);
  EXPECT_EQ(OMAppendObjectToDocument(a, b), kOMInvalidObject);
  EXPECT_EQ(OMSetObjectDocument(a, 0), kOMDone);
  EXPECT_EQ(OMGetObjectDocument(a), home);
}

// The names KeepsNames answers with, by object id. An object without an entry answers
// kOMNotHandled, as all do while they are being made, since a test can fill the map only once it
// knows their ids.
std::map<ObjectID, std::string> gNames;
OMStatus KeepsNames(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMCreate:
    case kOMDispose:
      return kOMDone;
    case kOMGetName: {
      auto it = gNames.find(m->target);
      if (it == gNames.end()) return kOMNotHandled;
      auto& args = OMArgs<OMGetNameMessage>(m);
      args.length = UInt32(it->second.size());
      std::memcpy(args.text, it->second.data(), it->second.size());
      return kOMDone;
    }
    default:
      return OMInheritMessage(m);
  }
}

TEST_F(DocumentTest, UniqueNamesCountOnlyTheClassItselfAndTakenNamesTheDocumentsMembers) {
  nbtest::SetIndString(613, 1, "^0 #^1");
  ClassID widget = AddClass(KeepsNames, kTObjectClass, "Widget", 'Wdgt');
  ClassID gadget = AddClass(KeepsNames, widget, "Gadget", 'Gdgt');
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  ObjectID a = OMNewObject(widget, 0), b = OMNewObject(widget, 0);
  ObjectID sub = OMNewObject(gadget, 0), away = OMNewObject(widget, doc);
  gNames = {{a, "widget #1"}, {b, "Widget #2"}, {sub, "Widget #3"}, {away, "Elsewhere"}};

  Str255 name;
  // ^0 stands for the class name and ^1 for a number counted up from 1. a holds "widget #1" and b
  // "Widget #2", so 3 is the first free number; sub has that very name but is a Gadget.
  MakeUniqueObjectName(widget, name);
  EXPECT_EQ(Text(name), "Widget #3");  // case is not significant; a subclass's object is not counted
  MakeUniqueNameForObject(sub, name);
  EXPECT_EQ(Text(name), "Gadget #1");

  Str255 probe;
  SetPascal(probe, "WIDGET #3");
  // Here the search does reach subclasses, so the name held by sub counts as taken for a.
  EXPECT_TRUE(IsNameTakenInClass(a, probe));    // members of subclasses count here
  SetPascal(probe, "Elsewhere");
  EXPECT_FALSE(IsNameTakenInClass(a, probe));   // but only in the object's document
  EXPECT_FALSE(IsNameTakenInClass(away, probe));
  // The map outlives the test, and a later registry hands out the same ids, so old names must not
  // stay behind.
  gNames.clear();
  nbtest::ForgetIndStrings();
}

TEST_F(DocumentTest, DisposingTheRegistryForgetsItsDefaultDocument) {
  ASSERT_NE(OMGetDefaultDocument(), 0u);
  OMDisposeRegistry(&registry_, false);
  EXPECT_EQ(OMGetDefaultDocument(), 0u);
  EXPECT_FALSE(OMValidate());
}

TEST_F(DocumentTest, ReservingWithStoredIndicesRaisesTheDocumentsCounter) {
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  // A stored index of 0 reserves nothing and leaves 0 in its place in the list. The others keep
  // their indices 4 and 9, and the document goes on counting after the highest, so the next object
  // gets 10.
  const UInt32 stored[3] = {4, 0, 9};
  Handle ids = OMReserveBlockOfObjectIDs(3, doc, stored);
  ASSERT_NE(ids, nullptr);
  const ObjectID* got = reinterpret_cast<ObjectID*>(*ids);
  EXPECT_EQ(got[1], 0u);
  EXPECT_EQ(OMGetObjectIndex(got[0]), 4u);
  EXPECT_EQ(OMGetObjectIndex(got[2]), 9u);
  EXPECT_EQ(OMGetObjectIndex(OMNewObject(plain_, doc)), 10u);
  DisposeHandle(ids);
}

TEST_F(DocumentTest, AnObjectDisposedInATransactionIsKeptDeadAndItsPredecessorsHear) {
  // Both objects are of one class, so the journal check at the end sees the notice to the
  // predecessor and the messages to the disposed object in one sequence.
  ClassID c = plain_;
  ObjectID pred = NewOf(c), o = NewOf(c);
  ASSERT_EQ(OMMakeDependent(pred, o), kOMDone);
  ObjectID transaction = 0;
  ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Dispose"), &transaction), kOMDone);
  Journal().clear();
  ObjectID variable = o;
  OMDisposeObject(&variable);
  EXPECT_EQ(variable, 0u);
  EXPECT_TRUE(OMValidObjectID(o));
  EXPECT_FALSE(OMObjectIsReallyHere(o));
  EXPECT_TRUE(OMDoesObjectHaveAnyPreds(o));  // links stay until settled
  UInt32 n = 0;
  Handle members = nullptr;
  OMGetObjectsInDocument(OMGetDefaultDocument(), &n, &members);  // dead entries included
  ASSERT_NE(members, nullptr);
  const ObjectID* ids = reinterpret_cast<ObjectID*>(*members);
  // The id is still among the document's members; the same search below must run to the end, as
  // the list by class leaves dead objects out.
  EXPECT_NE(std::find(ids, ids + n, o), ids + n);
  DisposeHandle(members);
  OMCreateObjectList(c, &n, &members);  // but no longer an object of its class
  ASSERT_NE(members, nullptr);
  ids = reinterpret_cast<ObjectID*>(*members);
  EXPECT_EQ(std::find(ids, ids + n, o), ids + n);
  DisposeHandle(members);
  // The predecessor was told with a one-note enquirer, and the transaction
  // took the object's snapshot (7), before message 6.
  EXPECT_EQ(CodesSeenBy(c), (std::vector<SInt32>{kOMChangeNotice, kOMFlatten, kOMDispose}));
}

TEST_F(RegistryTest, QuitDisposesOnlyStreamsAndTellsClassesWithData) {
  ClassID file = AddClass(Recording, 0, "File");
  ClassID other = AddClass(Recording, 0, "Other");
  ClassID stream = AddClass(Recording, 0, "Stream");
  ASSERT_EQ(stream, 3u);
  // Set before AddClass, which initialises the class at once. Answering that it has data is what
  // makes the class hear of the registry's end.
  gInitAnswer = {0, 1, 0, kOMDone};
  ClassID withData = AddClass(Initialising, stream, "Cached", 'Cach');
  ObjectID s = NewOf(withData);
  NewOf(other);
  NewOf(file);
  Journal().clear();
  // With true, as at quit, only s, whose class descends from Stream, is disposed of one by one;
  // the objects of File and Other go without a message. The class with data is told last, after
  // its object.
  OMDisposeRegistry(&registry_, true);
  EXPECT_EQ(registry_, nullptr);
  ASSERT_GE(Journal().size(), 2u);
  EXPECT_EQ(Journal()[0].code, kOMDispose);
  EXPECT_EQ(Journal()[0].target, s);
  EXPECT_EQ(Journal().back().code, kOMClassDispose);
  EXPECT_EQ(Journal().back().handling, withData);
  EXPECT_TRUE(CodesSeenBy(other).empty());
  EXPECT_TRUE(CodesSeenBy(file).empty());
}

}  // namespace
}  // namespace omtest
