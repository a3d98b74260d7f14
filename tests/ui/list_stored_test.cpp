/*
** The stored 'List' and 'Hier' blocks: their exact layout, round trips
** through a memory stream with the owner translating reference values,
** sorting by object names, and damaged or foreign blocks refused without
** anything left allocated.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "list_control.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "tests/objects/om_fixture.h"
#include "tests/ui/named_objects.h"
#include "dialogs/list_internal.h"

namespace {

using Bytes = std::vector<UInt8>;

using listtest::Names;

// Gives a test a stream redirected to a memory file, so that written blocks can be compared offset
// by offset and read back, and an owner object whose class shifts reference values by 1000 on
// their way to the stream. Tests of damaged blocks leave the stream aside and hand byte vectors to
// ReadList and ReadHier.
class Stored : public omtest::InstalledTest {
 protected:
  void SetUp() override {
    InstalledTest::SetUp();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(StreamRedirect(stream_, file_), kOMDone);
    ownerClass_ = AddClass(listtest::NamedObjects, kTObjectClass, "ListOwner", 'LOwn');
    ASSERT_NE(ownerClass_, 0u);
    owner_ = OMNewObject(ownerClass_, 0);
    ASSERT_NE(owner_, 0u);
  }
  void TearDown() override {
    // The stream goes before the file it is redirected to. TearDown also runs when an assertion
    // stops SetUp halfway, hence the checks that the objects exist.
    if (OMValidObjectID(stream_)) OMDisposeObject(&stream_);
    if (OMValidObjectID(file_)) OMDisposeObject(&file_);
    Names().clear();
    InstalledTest::TearDown();
  }
  // Takes the stream position as the length, so it must be called right after writing, before
  // anything moves the position. It rewinds once to read the bytes and again so that the next
  // reader starts at the front.
  Bytes Written() {
    SInt32 length = 0;
    EXPECT_EQ(ReturnStreamPosition(stream_, &length), kOMDone);
    EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
    Bytes out(static_cast<size_t>(length), 0);
    if (length > 0) {
      EXPECT_EQ(DataStreamRead(stream_, out.data(), UInt32(length)), kOMDone);
    }
    EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
    return out;
  }
  ObjectID file_ = 0;
  ObjectID stream_ = 0;
  ClassID ownerClass_ = 0;
  ObjectID owner_ = 0;
};

OSErr ReadList(const Bytes& b, ListRecord* list) {
  // The reader works straight on the vector's memory, so b has to outlive the call.
  nblist::MemoryBytes m{b.data(), UInt32(b.size()), 0};
  return nblist::ReadListRecordFrom(nblist::FromMemory(&m), nullptr, list);
}

OSErr ReadHier(const Bytes& b, HierarchicalList* out) {
  nblist::MemoryBytes m{b.data(), UInt32(b.size()), 0};
  return nblist::ReadHierarchicalListFrom(nblist::FromMemory(&m), 0, out);
}

TEST_F(Stored, ListRecordHasItsLayoutAndRoundTrips) {
  ListRecord list{};
  list.tag = kListTag;
  list.topLine = 3;
  list.listRect = Rect{10, 20, 110, 220};
  list.lineHeight = 12;
  list.fontSize = 9;
  list.state = kListInactive;
  list.multiple = 1;
  list.keepRect = 1;
  list.topOffset = 4;
  list.growBox = 1;
  list.lineCount = 12;
  list.selCount = 2;
  list.selLines = NewHandle(8);
  reinterpret_cast<SInt32*>(*list.selLines)[0] = 2;
  reinterpret_cast<SInt32*>(*list.selLines)[1] = 9;
  list.selectableBits = NewHandle(2);
  (*list.selectableBits)[0] = char(0xBF);
  (*list.selectableBits)[1] = char(0xFF);
  Handle table = FontTableNew(nullptr);
  ASSERT_EQ(WriteListRecord(&list, stream_, table), noErr);
  const Bytes b = Written();
  // A header of 64 bytes, two selected lines of 4 bytes, the 4-byte length of the bit set and its
  // 2 bytes, 78 in all. The second selected line is therefore at 68 and the length at 72.
  ASSERT_EQ(b.size(), 64u + 8 + 4 + 2);
  EXPECT_EQ(nble::GetU32(b.data()), kListTag);
  EXPECT_EQ(nble::GetU32(b.data() + 4), 0x00010001u);
  // This is the left side of the rectangle, the second of its four 16-bit fields.
  EXPECT_EQ(nble::GetI16(b.data() + 14), 20);
  EXPECT_EQ(nble::GetU32(b.data() + 26), kListInactive);
  EXPECT_EQ(b[38], 1);
  EXPECT_EQ(nble::GetI16(b.data() + 46), 2);
  EXPECT_EQ(nble::GetI32(b.data() + 68), 9);
  EXPECT_EQ(nble::GetU32(b.data() + 72), 2u);

  ListRecord back{};
  ASSERT_EQ(ReadListRecord(stream_, table, &back), noErr);
  EXPECT_EQ(back.topLine, 3);
  EXPECT_TRUE(EqualRect(&back.listRect, &list.listRect));
  EXPECT_EQ(back.lineCount, 12);
  EXPECT_EQ(back.selCount, 2);
  EXPECT_EQ(reinterpret_cast<SInt32*>(*back.selLines)[1], 9);
  EXPECT_FALSE(IsLineSelectable(&back, 2));
  EXPECT_TRUE(IsLineSelectable(&back, 3));
  EXPECT_EQ(back.proc, nullptr);
  EXPECT_EQ(back.scrollBar, nullptr);
  // Reading gave back its own handles, so both records are cleaned up.
  CleanUpList(&back);
  CleanUpList(&list);
  FontTableDispose(&table);
}

/* A sound 'List' block of `lines` lines with the given selected lines. */
Bytes ListBlock(SInt16 lines, std::vector<SInt32> selected, UInt32 bitBytes = 0) {
  // The header offsets follow the layout test: line count at 40, selected count at 46, and the
  // variable part from 64 on. The selected lines go in unchecked, so a case can pass wrong numbers
  // or a wrong order. The bit set is filled with 0xFF, which marks its lines selectable.
  Bytes b(64, 0);
  nble::PutU32(b.data(), kListTag);
  nble::PutU32(b.data() + 4, 0x00010001);
  nble::PutI16(b.data() + 8, 1);
  nble::PutI16(b.data() + 20, 12);
  nble::PutU32(b.data() + 26, kListActive);
  nble::PutI16(b.data() + 40, lines);
  nble::PutI16(b.data() + 46, SInt16(selected.size()));
  for (SInt32 n : selected) nble::AppendI32(&b, n);
  nble::AppendU32(&b, bitBytes);
  b.resize(b.size() + bitBytes, 0xFF);
  return b;
}

TEST_F(Stored, DamagedListBlocksAreRefused) {
  Bytes cut = ListBlock(4, {1, 2});
  // The whole block is 64 + 8 + 4 = 76 bytes. Cutting at 68 keeps the first selected line while
  // the header still promises two.
  cut.resize(68);
  struct Case {
    const char* what;
    Bytes bytes;
    OSErr status;
  } cases[] = {
      {"sound", ListBlock(5, {1, 5}, 1), noErr},
      {"no lines", ListBlock(0, {}), noErr},
      {"more selected than lines", ListBlock(1, {1, 1}), kListFormDamaged},
      {"line beyond the count", ListBlock(4, {5}), kListFormDamaged},
      {"line 0", ListBlock(4, {0}), kListFormDamaged},
      {"descending", ListBlock(4, {3, 2}), kListFormDamaged},
      {"bit set too long", ListBlock(4, {}, 5000), kListFormDamaged},
      {"cut in the lines", cut, eofErr},
      {"cut in the header", Bytes(10, 0), eofErr},
  };
  for (Case& c : cases) {
    ListRecord list{};
    EXPECT_EQ(ReadList(c.bytes, &list), c.status) << c.what;
    // A refusal may come after part of the block was taken in, so both handles must be nil again;
    // otherwise the caller would be left with half a list.
    if (c.status != noErr) {
      EXPECT_EQ(list.selLines, nullptr) << c.what;
      EXPECT_EQ(list.selectableBits, nullptr) << c.what;
    }
    CleanUpList(&list);
  }
  Bytes foreign = ListBlock(2, {});
  // One version above the one the writer stores is refused.
  nble::PutU32(foreign.data() + 4, 0x00010002);
  ListRecord list{};
  EXPECT_EQ(ReadList(foreign, &list), kListFormDamaged);
  Bytes negative = ListBlock(2, {});
  // Offset 40 holds the line count, which is read as signed.
  nble::PutI16(negative.data() + 40, -3);
  EXPECT_EQ(ReadList(negative, &list), kListFormDamaged);
}

TEST_F(Stored, HierarchicalListRoundTripsThroughItsOwner) {
  HierarchicalList h = NewHierarchicalList();
  const SInt16 a = NewHierarchicalHeading(h, 0, 7);
  NewHierarchicalEntry(h, a, 8);
  NewHierarchicalEntry(h, 0, 9);
  OpenAllHeadings(h);
  // Index 1 is entry number 2, the child with reference 8. It is marked selected so that the flag
  // can be found in its stored record.
  reinterpret_cast<HierarchicalEntry*>(*(*h)->entries)[1].selected = 1;
  ASSERT_EQ(WriteHierarchicalList(h, owner_, stream_), noErr);
  const Bytes b = Written();
  // A 32-byte header, five 2-byte index slots and three 24-byte entries make 114 bytes. There are
  // more slots than entries, so the two counts are stored separately.
  ASSERT_EQ(b.size(), 32u + 2 * 5 + 3 * 24);
  EXPECT_EQ(nble::GetU32(b.data()), kHierTag);
  EXPECT_EQ(nble::GetI32(b.data() + 8), 5);
  EXPECT_EQ(nble::GetI32(b.data() + 12), 3);
  EXPECT_EQ(nble::GetU16(b.data() + 32), 1);
  // The slots end at 32 + 10 = 42, and another 24 bytes skip the first entry. In the second, byte
  // 5 is the selected flag, offset 8 the depth and offset 16 the reference value, stored by the
  // owner as 8 + 1000.
  const UInt8* second = b.data() + 42 + 24;
  EXPECT_EQ(second[5], 1);
  EXPECT_EQ(nble::GetI32(second + 8), 2);
  EXPECT_EQ(nble::GetU32(second + 16), 1008u);

  // Starts from a value that is not nil, so the reader is seen to set the variable itself.
  HierarchicalList back = reinterpret_cast<HierarchicalList>(1);
  ASSERT_EQ(ReadHierarchicalList(stream_, owner_, &back), noErr);
  ASSERT_TRUE(ValidHierarchicalList(back));
  // The index comes back marked stale, and the line lookups below must still work. Finding 8 at
  // entry 2 shows that the owner took the 1000 off again.
  EXPECT_EQ((*back)->indexStale, 1);
  EXPECT_EQ(FindThisRefconsElement(back, 8), 2);
  EXPECT_EQ(MapHeadingToEntry(back, 1), 1);
  EXPECT_EQ(GetLinesElement(back, 3), 3);
  HierarchicalEntry info{};
  GetHierarchicalEntrysInfo(back, 1, &info);
  EXPECT_EQ(info.childCount, 1);
  EXPECT_EQ(info.open, 1);
  TossHierarchicalList(&back);
  TossHierarchicalList(&h);
}

/* A 'Hier' block: slots, then entries as (depth, children). */
Bytes HierBlock(UInt32 version, std::vector<UInt16> slots, std::vector<std::pair<SInt32, SInt32>> entries,
                SInt32 link = 0) {
  // Slot and entry counts come from the vectors, so they agree with what follows unless a case
  // patches them. One link value goes into every entry, and the reference value is 55 throughout.
  Bytes b(32, 0);
  nble::PutU32(b.data(), kHierTag);
  nble::PutU32(b.data() + 4, version);
  nble::PutI32(b.data() + 8, SInt32(slots.size()));
  nble::PutI32(b.data() + 12, SInt32(entries.size()));
  for (UInt16 s : slots) nble::AppendU16(&b, s);
  for (auto [depth, children] : entries) {
    Bytes r(24, 0);
    nble::PutI32(r.data(), link);
    nble::PutI32(r.data() + 8, depth);
    nble::PutI32(r.data() + 12, children);
    nble::PutU32(r.data() + 16, 55);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

TEST_F(Stored, DamagedOrNewerHierBlocksLeaveTheVariableNil) {
  // In outline order: a top entry with one child, that child, and a second top entry.
  const std::vector<std::pair<SInt32, SInt32>> sound = {{1, 1}, {2, 0}, {1, 0}};
  Bytes huge = HierBlock(0x00010001, {}, {});
  // At 24 bytes an entry, this count would overflow a 32-bit size. It has to be refused as
  // damaged, not reported as a block that ends too soon.
  nble::PutI32(huge.data() + 12, 0x7FFFFFFF);
  Bytes cut = HierBlock(0x00010001, {1}, sound);
  cut.resize(cut.size() - 1);
  struct Case {
    const char* what;
    Bytes bytes;
    OSErr status;
  } cases[] = {
      {"sound", HierBlock(0x00010001, {1, 0}, sound), noErr},
      {"older version", HierBlock(0x00010000, {1}, sound), noErr},
      {"stale child count", HierBlock(0x00010001, {1}, {{1, 3}, {2, 0}}), noErr},
      {"newer version", HierBlock(0x00010002, {1}, sound), kListFormDamaged},
      {"slot past the entries", HierBlock(0x00010001, {4}, sound), kListFormDamaged},
      {"first entry too deep", HierBlock(0x00010001, {}, {{2, 0}}), kListFormDamaged},
      {"depth jumps two levels", HierBlock(0x00010001, {}, {{1, 1}, {3, 0}}), kListFormDamaged},
      {"negative child count", HierBlock(0x00010001, {}, {{1, -1}}), kListFormDamaged},
      {"link past the entries", HierBlock(0x00010001, {}, {{1, 0}}, 2), kListFormDamaged},
      {"entry count beyond a list", huge, kListFormDamaged},
      {"cut short", cut, eofErr},
  };
  // A child count that is merely too high, 3 where one child follows, is accepted, but a negative
  // one is refused. A slot of 0 is fine, while slot 4 with three entries or link 2 with one entry
  // points past the end.
  for (Case& c : cases) {
    // The junk pointer shows that a failed read really sets the variable to nil.
    HierarchicalList h = reinterpret_cast<HierarchicalList>(1);
    EXPECT_EQ(ReadHier(c.bytes, &h), c.status) << c.what;
    EXPECT_EQ(h == nullptr, c.status != noErr) << c.what;
    if (h != nullptr) {
      /* A read list works: its index builds and its outline can grow. */
      OpenAllHeadings(h);
      EXPECT_GT(GetLinesElement(h, 1), 0) << c.what;
      EXPECT_GT(NewHierarchicalEntry(h, 0, 1), 0) << c.what;
      TossHierarchicalList(&h);
    }
  }
}

TEST_F(Stored, SortingByNameUsesTheObjectsNames) {
  HierarchicalList h = NewHierarchicalList();
  std::vector<ObjectID> objects;
  for (const char* name : {"pears", "Apples", "apricots", "Zucchini"}) {
    ObjectID o = OMNewObject(ownerClass_, 0);
    Names()[o] = name;
    objects.push_back(o);
  }
  const SInt16 heading = NewHierarchicalHeading(h, 0, objects[3]);
  NewHierarchicalEntry(h, heading, objects[0]);
  NewHierarchicalEntry(h, heading, objects[2]);
  NewHierarchicalEntry(h, 0, objects[1]);
  // Siblings are sorted among themselves, and a heading takes its children along. Zucchini with
  // pears and apricots, then Apples, becomes Apples, then Zucchini with apricots and pears, which
  // is objects 1, 3, 2, 0.
  SortObjectHiearchyByName(h);
  // Points into the handle's block, so it is taken after the sort and used before the list is
  // tossed.
  const auto* e = reinterpret_cast<HierarchicalEntry*>(*(*h)->entries);
  EXPECT_EQ(std::vector<UInt32>({e[0].refcon, e[1].refcon, e[2].refcon, e[3].refcon}),
            std::vector<UInt32>({objects[1], objects[3], objects[2], objects[0]}));
  TossHierarchicalList(&h);
  for (ObjectID o : objects) OMDisposeObject(&o);
}

}  // namespace
