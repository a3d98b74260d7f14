// Message dispatch: the send rules, inheritance with its conversions of
// create, clone and the class-level codes, and forwarding.
#include <new>

#include "om_fixture.h"

namespace omtest {
namespace {

// Sets up a two-level hierarchy, a recording root and a child that passes messages on, with one
// live object of the child. Dispatchers note what they receive in the journal, in order of
// arrival.
class DispatchTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    root_ = AddClass(Recording, 0, "Root", 'Root');
    child_ = AddClass(Inheriting, root_, "Child", 'Chld');
    object_ = OMNewObject(child_, 0);
    ASSERT_NE(object_, 0u);
    // Creating the classes and the object has already sent messages; clearing them lets each test
    // count its own from zero.
    Journal().clear();
  }
  ClassID root_ = 0, child_ = 0;
  ObjectID object_ = 0;
};

TEST_F(DispatchTest, SendRulesAnswerTheDocumentedStatuses) {
  ClassID uninitialised = AddClass(Recording, 0, "Cold", 'Cold', false);
  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to this plain function pointer and all
    // three ways of sending share one table.
    OMStatus (*send)(OMMessage*, ClassID, ObjectID);
    ObjectID target;
    ClassID classID;
    OMStatus expected;
  };
  auto send = [](OMMessage* m, ClassID, ObjectID) { return OMSendMessage(m); };
  auto toClass = [](OMMessage* m, ClassID c, ObjectID) { return OMSendMessageToClass(m, c); };
  auto over = [](OMMessage* m, ClassID c, ObjectID) { return OMOverride(m, c); };
  // Taken after the class above was added, so it is the first id past the end; taken earlier, it
  // would name that class.
  const ClassID beyond = registry_->classCount + 1;
  // An override answers kOMInvalidObject for a bad class as well as for a bad object, while a send
  // to a class answers kOMInvalidClass. A class send does not need a valid object.
  const Case cases[] = {
      {"send to object 0", send, 0, 0, kOMInvalidObject},
      {"send to an id never handed out", send, 999, 0, kOMInvalidObject},
      {"send to a live object", send, object_, 0, kOMNotHandled},
      {"to class 0", toClass, object_, 0, kOMInvalidClass},
      {"to a class beyond the count", toClass, object_, beyond, kOMInvalidClass},
      {"to an uninitialised class", toClass, 0, uninitialised, kOMInvalidClass},
      {"override with an invalid object", over, 0, root_, kOMInvalidObject},
      {"override with an invalid class", over, object_, beyond, kOMInvalidObject},
      {"override at any class", over, object_, root_, kOMNotHandled},
  };
  for (const Case& c : cases) {
    OMMessage m{};
    m.target = c.target;
    m.code = 77;
    EXPECT_EQ(c.send(&m, c.classID, c.target), c.expected) << c.what;
  }
  // A refused message must not reach the dispatcher at all.
  EXPECT_TRUE(CodesSeenBy(uninitialised).empty());
}

TEST_F(DispatchTest, MessageToAClassClearsTargetAndDataButAnInvalidOneLeavesTarget) {
  OMMessage m{};
  m.target = object_;
  m.code = 77;
  // The class is checked before the header is changed, so the target survives a refusal.
  EXPECT_EQ(OMSendMessageToClass(&m, 0), kOMInvalidClass);
  EXPECT_EQ(m.target, object_);
  // A marker rather than a real handle, there only to show that the send clears the field.
  m.data = reinterpret_cast<Handle>(1);
  EXPECT_EQ(OMSendMessageToClass(&m, root_), kOMNotHandled);
  EXPECT_EQ(m.target, 0u);
  EXPECT_EQ(m.data, nullptr);
}

TEST_F(DispatchTest, CoreFillsHandlingClassItsDataAndTheObjectsHandle) {
  OMSetClassRefCon(child_, 0xC0DE);
  Handle data = NewHandle(4);
  OMSetObjectData(object_, data);
  OMMessage m{};
  m.target = object_;
  m.code = 77;
  OMSendMessage(&m);
  // One send leaves two entries: the child's comes first, then the root's when the child inherits.
  // Both dispatchers work on the same header, which the core fills for each in turn.
  ASSERT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[0].handling, child_);
  EXPECT_EQ(Journal()[0].classData, 0xC0DEu);
  EXPECT_EQ(Journal()[0].data, data);
  EXPECT_EQ(Journal()[1].handling, root_);
  // After inheriting, the header is the child's again.
  EXPECT_EQ(m.classID, child_);
  // Detached before it is disposed, so the object does not go on holding a dead handle.
  OMSetObjectData(object_, nullptr);
  DisposeHandle(data);
}

TEST_F(DispatchTest, InheritingFromARootOrClassCodesToAnOrdinaryParentAnswersOne) {
  ClassID lazy = AddClass(InheritingAll, root_, "Lazy", 'Lazy', false);
  // InheritingAll passes even the initialize message to its parent. An ordinary parent does not
  // take class-level codes, so the refusal comes back as the result of the initialization.
  EXPECT_EQ(OMInitializeClass(lazy), kOMInvalidObject);
  EXPECT_EQ(CodesSeenBy(root_), std::vector<SInt32>{});
  for (SInt32 code : {kOMClassDispose, kOMClassNotice}) {
    Journal().clear();
    OMMessage m{};
    m.code = code;
    EXPECT_EQ(OMSendMessageToClass(&m, child_), kOMInvalidObject) << code;
    EXPECT_TRUE(CodesSeenBy(root_).empty()) << code;
  }
  OMMessage m{};
  // Here the header is filled by hand: root_ has no parent to inherit from, and 0 names no class.
  m.classID = root_;
  m.code = 77;
  EXPECT_EQ(OMInheritMessage(&m), kOMInvalidObject);
  m.classID = 0;
  EXPECT_EQ(OMInheritMessage(&m), kOMInvalidObject);
}

TEST_F(DispatchTest, ClassMessagesReachADisplacedParent) {
  ClassID older = AddClass(Recording, root_, "Older", 'Enhc');
  ClassID newer = AddClass(Inheriting, root_, "Newer", 'Enhc');
  // The two ids trade places: the older id now reaches the new dispatcher, and the newer id names
  // the displaced class.
  OMEnhanceClass(older, newer);
  // The newer class now answers at the older id with the displaced class
  // as its parent.
  EXPECT_EQ(OMGetParentClass(older), newer);
  Journal().clear();
  OMMessage m{};
  m.code = kOMClassNotice;
  // Unlike an ordinary parent, a displaced one does receive class-level codes, so the inherited
  // notice is handled. It is recorded under the newer id.
  EXPECT_EQ(OMSendMessageToClass(&m, older), kOMDone);
  EXPECT_EQ(CodesSeenBy(newer), std::vector<SInt32>{kOMClassNotice});
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateClassList(registry_, &count, &list);
  // The displaced class stays reachable as a parent but is left out of the list, so callers do not
  // meet the enhanced class twice.
  for (UInt32 i = 0; i < count; ++i) EXPECT_NE(reinterpret_cast<ClassID*>(*list)[i], newer);
  DisposeHandle(list);
}

// A subclass that allocates the data block and inherits create.
Handle gAllocated = nullptr;
OMStatus AllocatingChild(OMMessage* m) {
  Note(m);
  if (m->code == kOMCreate) {
    auto& args = OMArgs<OMCreateMessage>(m);
    gAllocated = NewHandleClear(16);
    // Setting the handle before inheriting tells the core that the block exists, so the parent
    // gets kOMInitializeData instead of kOMCreate.
    args.data = gAllocated;
    OMStatus status = OMInheritMessage(m);
    // The parent below overwrites initArg with 7 and announceEdit with 1. After the conversion
    // back, the child must find its own code and arguments again.
    EXPECT_EQ(m->code, kOMCreate);
    EXPECT_EQ(args.initArg, 42u);
    EXPECT_EQ(args.data, gAllocated);
    EXPECT_EQ(args.announceEdit, 0);
    return status;
  }
  if (m->code == kOMClone) {
    OMArgs<OMCloneMessage>(m).newData = NewHandleClear(16);
    return OMInheritMessage(m);
  }
  return m->code == kOMClassInitialize ? OMStatus(kOMDone) : OMInheritMessage(m);
}

// A parent that writes results into create's arguments.
OMStatus ScribblingParent(OMMessage* m) {
  Note(m);
  // Allocates only for a true create; when a subclass has brought the block, just the other
  // arguments are overwritten.
  if (m->code == kOMCreate || m->code == kOMInitializeData) {
    auto& args = OMArgs<OMCreateMessage>(m);
    if (m->code == kOMCreate) args.data = NewHandleClear(8);
    args.initArg = 7;
    args.announceEdit = 1;
    return kOMDone;
  }
  return m->code == kOMClassInitialize || m->code == kOMClone || m->code == kOMDispose ? kOMDone
                                                                                       : kOMNotHandled;
}

TEST_F(DispatchTest, CreateIsConvertedToFourForTheParentAndBackAfterwards) {
  ClassID parent = AddClass(ScribblingParent, 0, "Parent", 'Prnt');
  ClassID child = AddClass(AllocatingChild, parent, "Allocating", 'Allo');
  Journal().clear();
  // The 42 is the argument that AllocatingChild expects to find unchanged after inheriting.
  ObjectID o = OMNewObjectWithInitialization(child, 0, 42);
  ASSERT_NE(o, 0u);
  ASSERT_EQ(Journal().size(), 2u);
  const Seen& atParent = Journal()[1];
  EXPECT_EQ(atParent.handling, parent);
  EXPECT_EQ(atParent.code, kOMInitializeData);
  // The header's handle is already the child's block when the parent runs, not only the one in the
  // arguments.
  EXPECT_EQ(atParent.data, gAllocated);
  EXPECT_EQ(atParent.arg24, gAllocated);
  EXPECT_EQ(OMGetObjectData(o), gAllocated);
  DisposeHandle(gAllocated);
  OMSetObjectData(o, nullptr);
}

TEST_F(DispatchTest, CreateInheritedFirstLetsTheParentAllocate) {
  ClassID parent = AddClass(ScribblingParent, 0, "Parent", 'Prnt');
  ClassID child = AddClass(Inheriting, parent, "Lazy", 'Lazy');
  Journal().clear();
  ObjectID o = OMNewObject(child, 0);
  ASSERT_NE(o, 0u);
  const Seen& atParent = Journal()[1];
  // The child inherits without setting a handle, so the code is not converted and the parent
  // allocates.
  EXPECT_EQ(atParent.code, kOMCreate);
  // The journal entry is made before the parent stores its handle, so it shows the null that was
  // passed in.
  EXPECT_EQ(atParent.arg24, nullptr);
  Handle data = OMGetObjectData(o);
  EXPECT_NE(data, nullptr);
  DisposeHandle(data);
  OMSetObjectData(o, nullptr);
}

TEST_F(DispatchTest, CloneGivesTheNewObjectTheSubclassHandleBeforeTheParentRuns) {
  ClassID parent = AddClass(ScribblingParent, 0, "Parent", 'Prnt');
  ClassID child = AddClass(AllocatingChild, parent, "Allocating", 'Allo');
  ObjectID o = OMNewObjectWithInitialization(child, 0, 42);
  Journal().clear();
  ObjectID copy = OMCloneObject(o, 0);
  ASSERT_NE(copy, 0u);
  ASSERT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[1].code, kOMClone);
  // The parent already sees the id of the copy in the message.
  EXPECT_EQ(Journal()[1].arg20, copy);
  // ScribblingParent allocates nothing for a clone, so the copy's handle must have come from the
  // child's newData.
  EXPECT_NE(OMGetObjectData(copy), nullptr);
  EXPECT_EQ(OMGetObjectClass(copy), child);
  for (ObjectID id : {o, copy}) {
    DisposeHandle(OMGetObjectData(id));
    OMSetObjectData(id, nullptr);
  }
}

OMStatus HeaderScribbler(OMMessage* m) {
  // These two must succeed normally, or there would be no object to forward to. Any other message
  // has its header overwritten and a result stored behind it.
  if (m->code == kOMClassInitialize || m->code == kOMCreate) return kOMDone;
  m->target = 999;
  m->classID = 0;
  m->code = -1;
  m->classData = 1;
  OMArgs<OMNewIndexMessage>(m).index = 55;
  return 9;
}

TEST_F(DispatchTest, ForwardRestoresTheHeaderAndKeepsTheResults) {
  ClassID scribbler = AddClass(HeaderScribbler, 0, "Scribbler", 'Scrb');
  ObjectID receiver = OMNewObject(scribbler, 0);
  ASSERT_NE(receiver, 0u);
  OMNewIndexMessage m{};
  m.header.target = object_;
  m.header.classID = child_;
  m.header.code = kOMNewDocumentIndex;
  // Copied before forwarding, as the receiver writes into the same message.
  const OMMessage before = m.header;
  // The receiver's own status, 9, comes back unchanged.
  EXPECT_EQ(OMForwardMessage(&m.header, receiver), 9);
  EXPECT_EQ(m.header.target, before.target);
  EXPECT_EQ(m.header.classID, before.classID);
  EXPECT_EQ(m.header.classData, before.classData);
  EXPECT_EQ(m.header.code, before.code);
  // The index lies after the header, so it counts as a result and is not restored.
  EXPECT_EQ(m.index, 55u);
}

/* A dispatcher whose container cannot grow answers out of memory for that
   one message; the sender and the next message go on as usual. */
OMStatus Exhausted(OMMessage* m) {
  // Only code 77 throws; creation and other codes go to Recording, so the object can be made and
  // used again.
  if (m->code == 77) throw std::bad_alloc();
  return Recording(m);
}

TEST_F(DispatchTest, AFailedAllocationUnderADispatcherAnswersOutOfMemory) {
  const ClassID starved = AddClass(Exhausted, 0, "Starved", 'Strv');
  const ObjectID o = OMNewObject(starved, 0);
  ASSERT_NE(o, 0u);
  OMMessage m{};
  m.target = o;
  m.code = 77;
  // The exception stops inside the send and becomes a status, so it does not unwind through the
  // sender.
  EXPECT_EQ(OMSendMessage(&m), OMStatus(memFullErr));
  // The same message and object are used again, to show that the failure left no lasting state in
  // dispatch.
  m.code = 78;
  EXPECT_EQ(OMSendMessage(&m), kOMNotHandled);
}

}  // namespace
}  // namespace omtest
