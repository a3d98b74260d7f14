/*
** The analysis set: members in and out, the calculation switch passed to
** each member, disposal taking the members along, and the stored 'ASet'
** block read back (the current group kept by output identifier) or
** refused when damaged, leaving no data behind.
*/
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis_sets.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/plain_object.h"

namespace {

using antest::MappingDocument;
using antest::ReadMap;

// Exercises one analysis set through object messages and then looks at the answers, the set's data
// block and the bytes it stores. SetUp gives the stream a document and makes an empty set_; Member
// adds analyses to it in call order, so the tests know the order to expect. Storing and loading
// are two halves: Store leaves a single block in the stream, and Load rewinds it and builds a
// second set under a fresh id. The ids in that second set are settled by a further message,
// kOMResolveStoredIds, and it then shares its members with set_. Tests that resolve a copy
// therefore set its memberCount to 0 before both sets are disposed.
class AnalysisSetTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    probe_ = AddClass(antest::PlainObject, kTObjectClass, "TProbe", 'TPrb');
    // The map outlives a single test, so it is emptied here to keep entries of an earlier test out
    // of this one.
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
    set_ = Keep(OMNewObject(kTAnalysisSetClass, 0));
    ASSERT_NE(set_, 0u);
  }

  // Callers pass the header of a larger message and keep that message, so answers such as list and
  // count can be read from it after the return.
  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
  static OMStatus SendObject(ObjectID set, SInt32 code, ObjectID object) {
    AnalysisSetObjectMessage m{};
    m.object = object;
    return Send(set, code, &m.header);
  }
  // A failed send leaves the zeroed count, so the loop does not touch the list handle. The ids are
  // copied out, and the result stays valid when the set changes later.
  static std::vector<ObjectID> MembersOf(ObjectID set) {
    AnalysisSetListMessage m{};
    EXPECT_EQ(Send(set, kSetMembers, &m.header), kOMDone);
    std::vector<ObjectID> out;
    for (SInt32 i = 0; i < m.count; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*m.list)[i]);
    return out;
  }
  // The reference points into a relocatable block. Use it at once, or copy the struct, before a
  // call that may move or resize the set's data.
  static AnalysisSetData& DataOf(ObjectID set) { return *reinterpret_cast<AnalysisSetData*>(*OMGetObjectData(set)); }

  ObjectID Member() {
    const ObjectID a = NewAnalysis(1, set_);
    EXPECT_EQ(SendObject(set_, kSetAddAnalysis, a), kOMDone);
    return a;
  }

  // Yields an id that names no object yet. Load reads into such an id, and the test of a view that
  // is gone uses one as a dangling reference.
  ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  // The stream is emptied first, so what it holds afterwards is exactly one block and its length
  // can be checked.
  OMStatus Store(ObjectID set) {
    ResetStream("");
    FlattenMessage m{};
    m.stream = stream_;
    return Send(set, kOMFlatten, &m.header);
  }
  /* Reads the stream into a new set; 0 when the read failed (its status
     in *status). */
  ObjectID Load(OMStatus* status) {
    // Writing leaves the position behind the block, so reading has to go back to the start.
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    const ObjectID into = Reserve();
    UnflattenMessage m{};
    m.stream = stream_;
    *status = OMUnFlatten(kTAnalysisSetClass, into, &m);
    if (*status != kOMDone) {
      // A refused block must not leave a half-read object under the reserved id; each failing load
      // checks this.
      EXPECT_EQ(OMGetObjectData(into), nullptr);
      return 0;
    }
    return Keep(into);
  }

  ClassID probe_ = 0;
  ObjectID doc_ = 0;
};

TEST_F(AnalysisSetTest, NewSetHasNoMembersAndCalculates) {
  EXPECT_TRUE(MembersOf(set_).empty());
  EXPECT_EQ(GetCalculationState(set_), 1);
  // A new set has group 0. That differs from a set read with an unknown output identifier, which
  // gets group 1.
  EXPECT_EQ(DataOf(set_).currentGroup, 0);
}

TEST_F(AnalysisSetTest, MembersComeAndGoInOrder) {
  const ObjectID a = Member();
  const ObjectID b = Member();
  EXPECT_EQ(MembersOf(set_), (std::vector<ObjectID>{a, b}));
  EXPECT_EQ(SendObject(set_, kSetRemoveAnalysis, a), kOMDone);
  EXPECT_EQ(MembersOf(set_), (std::vector<ObjectID>{b}));
  EXPECT_EQ(SendObject(set_, kSetRemoveAnalysis, b), kOMDone);
  EXPECT_TRUE(MembersOf(set_).empty());
}

TEST_F(AnalysisSetTest, CalculationSwitchReachesEveryMemberOnlyOnChange) {
  const ObjectID a = Member();
  const ObjectID b = Member();
  SetCalculationState(set_, 0, 0);
  EXPECT_EQ(GetCalculationState(set_), 0);
  EXPECT_EQ(GetCalculationState(a), 0);
  EXPECT_EQ(GetCalculationState(b), 0);
  /* The same state again is not forwarded: a member switched on its own
     keeps its state. */
  SetCalculationState(a, 1, 0);
  // The set is already at 0, so nothing is passed on and a keeps the 1 it was given on its own.
  SetCalculationState(set_, 0, 0);
  EXPECT_EQ(GetCalculationState(a), 1);
  // Going from 0 to 1 is a change, so this one is passed on and b follows.
  SetCalculationState(set_, 1, 0);
  EXPECT_EQ(GetCalculationState(b), 1);
}

TEST_F(AnalysisSetTest, DisposingTheSetDisposesItsMembers) {
  const ObjectID a = Member();
  const ObjectID b = Member();
  // Disposal takes the address of an id, so it gets a local copy and set_ is left as it is.
  ObjectID set = set_;
  OMDisposeObject(&set);
  EXPECT_FALSE(OMObjectIsReallyHere(a));
  EXPECT_FALSE(OMObjectIsReallyHere(b));
}

TEST_F(AnalysisSetTest, StoredSetReadsBackWithGroupByOutputIdentifier) {
  const ObjectID a = Member();
  const ObjectID b = Member();
  const ObjectID view = Keep(OMNewObject(probe_, 0));
  const ObjectID tile = Keep(OMNewObject(probe_, 0));
  const SInt16 special = FindAnalysisKind(101);
  // The kind must be above 0, or the group could not be told from the 0 of a new set.
  ASSERT_GT(special, 0);
  AnalysisSetData& d = DataOf(set_);
  d.view = view;
  d.browserTile = tile;
  d.currentGroup = special;
  d.sortOrder = 2;
  d.calculationState = 0;
  ASSERT_EQ(Store(set_), kOMDone);
  const std::string bytes = StreamBytes();
  // Two members take 4 bytes each behind the header: 2 * 4 = 8.
  ASSERT_EQ(bytes.size(), kAnalysisSetHeaderBytes + 8u);
  const auto* p = reinterpret_cast<const UInt8*>(bytes.data());
  EXPECT_EQ(nble::GetU32(p), kAnalysisSetTag);
  EXPECT_EQ(nble::GetU32(p + 4), kAnalysisSetVersion);
  // Memory holds the kind's number in this run, the block its output identifier 101. Reading turns
  // 101 back into the kind, so a stored set does not depend on how the kinds are numbered.
  EXPECT_EQ(nble::GetU16(p + 16), 101);
  EXPECT_EQ(nble::GetU16(p + 18), 2);
  EXPECT_EQ(p[20], 0);
  EXPECT_EQ(nble::GetU32(p + 54), 2u);

  OMStatus status = 0;
  const ObjectID back = Load(&status);
  ASSERT_EQ(status, kOMDone);
  ResolveIdentifiersMessage r{};
  EXPECT_EQ(Send(back, kOMResolveStoredIds, &r.header), kOMDone);
  const AnalysisSetData e = DataOf(back);
  // The set's own id must be the new one, not that of the set that was stored.
  EXPECT_EQ(e.set, back);
  EXPECT_EQ(e.view, view);
  EXPECT_EQ(e.browserTile, tile);
  EXPECT_EQ(e.currentGroup, special);
  EXPECT_EQ(e.sortOrder, 2);
  EXPECT_EQ(e.calculationState, 0);
  EXPECT_EQ(MembersOf(back), (std::vector<ObjectID>{a, b}));
  /* The read set does not own the originals: give them up before the
     copy is disposed with the test. */
  DataOf(back).memberCount = 0;
}

TEST_F(AnalysisSetTest, ResolvingDropsMembersThatAreGoneAndReportsAMissingView) {
  const ObjectID a = Member();
  const ObjectID b = Member();
  ASSERT_EQ(Store(set_), kOMDone);
  std::string bytes = StreamBytes();
  /* A view id that names no object of the reading run. */
  nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + 8, Reserve());
  ResetStream(bytes);
  OMStatus status = 0;
  const ObjectID back = Load(&status);
  ASSERT_EQ(status, kOMDone);
  // Member a goes after the load but before the resolve step, which is where its id has to be
  // found dead.
  ObjectID gone = a;
  OMDisposeObject(&gone);
  ResolveIdentifiersMessage r{};
  // The status reports the lost view, yet the set stays usable: the view is cleared to 0 and b
  // remains.
  EXPECT_EQ(Send(back, kOMResolveStoredIds, &r.header), 820);
  EXPECT_EQ(DataOf(back).view, 0u);
  EXPECT_EQ(MembersOf(back), (std::vector<ObjectID>{b}));
  // With the count at 0, disposing the copy leaves b to set_.
  DataOf(back).memberCount = 0;
}

TEST_F(AnalysisSetTest, UnknownOutputIdentifierReadsAsTheFirstGroup) {
  ASSERT_EQ(Store(set_), kOMDone);
  std::string bytes = StreamBytes();
  // Only the two bytes of the group field change; the rest of the block stays good, so the load
  // succeeds.
  nble::PutU16(reinterpret_cast<UInt8*>(bytes.data()) + 16, 31000);
  ResetStream(bytes);
  OMStatus status = 0;
  const ObjectID back = Load(&status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(DataOf(back).currentGroup, 1);
}

TEST_F(AnalysisSetTest, DamagedBlocksAreRefused) {
  Member();
  ASSERT_EQ(Store(set_), kOMDone);
  const std::string good = StreamBytes();
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    size_t keep;
    OMStatus status;
  };
  // A keep of 0 leaves the block at full length. The last two cases write the correct tag again,
  // so the cut is their only damage. One member is stored, so a count of 3 runs into the end of
  // the stream, while 0xFFFFFFF0 is -16 as a signed number and is refused with the version status
  // instead.
  const Case cases[] = {
      {"tag", 0, 0x41536575, 0, kOMWrongRecordVersion},
      {"version", 4, 0x00010002, 0, kOMWrongRecordVersion},
      {"count past the end", 54, 3, 0, eofErr},
      {"huge count", 54, 0xFFFFFFF0, 0, kOMWrongRecordVersion},
      {"short header", 0, kAnalysisSetTag, 30, eofErr},
      {"member cut off", 0, kAnalysisSetTag, kAnalysisSetHeaderBytes + 2, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    // The value is written before the cut, while the block still has its full length.
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + c.at, c.value);
    if (c.keep != 0) bytes.resize(c.keep);
    ResetStream(bytes);
    OMStatus status = 0;
    EXPECT_EQ(Load(&status), 0u);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
