// The keyed index: exact and wildcard lookup, replacement and removal,
// refused keys, the stored form and undo.
#include "data_variables_fixture.h"

namespace dstest {
namespace {

// Drives one index through the insert and lookup calls and the kIndexRemove message. Keys travel
// as handles of 4-byte fields. The helpers dispose of each key handle they make once the call
// returns, so a test can write its keys as plain lists of numbers.
class KeyedIndexTest : public DataVariablesTest {
 protected:
  /* k = 2, 4-byte values: {3, 7} -> A, {wildcard, 7} -> B. */
  ObjectID TwoEntries() {
    ObjectID index = Keep(OMNewObject(kTDBVarIndexClass, 0));
    // Two key fields and values of 4 bytes. Insert and LookUp pass the address of a UInt32, so the
    // value width has to stay 4.
    EXPECT_EQ(SetUpDBVarIndex(index, 0, 2, 4), kOMDone);
    Insert(index, {3, 7}, 'AAAA');
    Insert(index, {kIndexWildcard, 7}, 'BBBB');
    return index;
  }
  static void Insert(ObjectID index, std::initializer_list<SInt32> key, UInt32 value) {
    Handle k = Key(key);
    EXPECT_EQ(InsertIntoDBVarIndex(index, k, &value), kOMDone);
    DisposeHandle(k);
  }
  // Clears the answer before asking, so that after a refused lookup a test compares with 0 and not
  // with an earlier answer.
  static OMStatus LookUp(ObjectID index, std::initializer_list<SInt32> key, UInt32* value) {
    Handle k = Key(key);
    *value = 0;
    OMStatus status = LookUpDBVarIndex(index, k, value);
    DisposeHandle(k);
    return status;
  }
  static OMStatus Remove(ObjectID index, std::initializer_list<SInt32> key) {
    IndexEntryMessage m{};
    m.header.target = index;
    m.header.code = kIndexRemove;
    m.key = Key(key);
    OMStatus status = OMSendMessage(&m.header);
    DisposeHandle(m.key);
    return status;
  }
};

TEST_F(KeyedIndexTest, ExactKeysBeatWildcardsAndUnmatchedKeysAreRefused) {
  ObjectID index = TwoEntries();
  const struct {
    SInt32 a, b;
    OMStatus status;
    UInt32 value;
  } cases[] = {{3, 7, kOMDone, 'AAAA'}, {5, 7, kOMDone, 'BBBB'}, {5, 8, kOMNotHandled, 0}};
  // {3, 7} fits both entries and takes the exact one; {5, 7} fits only the wildcard entry; {5, 8}
  // fits neither, because both entries hold an exact 7 in the second field.
  for (const auto& c : cases) {
    UInt32 value = 0;
    EXPECT_EQ(LookUp(index, {c.a, c.b}, &value), c.status) << c.a << "," << c.b;
    EXPECT_EQ(value, c.value) << c.a << "," << c.b;
  }
  // An entry matching only by wildcards loses to one with an exact field.
  ObjectID deep = Keep(OMNewObject(kTDBVarIndexClass, 0));
  ASSERT_EQ(SetUpDBVarIndex(deep, 0, 2, 4), kOMDone);
  // The entry with two wildcards goes in first. {4, 9} fits both entries, so a search that stopped
  // at the first match in order of insertion would answer 1 instead of 2.
  Insert(deep, {kIndexWildcard, kIndexWildcard}, 1);
  Insert(deep, {kIndexWildcard, 9}, 2);
  UInt32 value = 0;
  EXPECT_EQ(LookUp(deep, {4, 9}, &value), kOMDone);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(LookUp(deep, {4, 8}, &value), kOMDone);
  EXPECT_EQ(value, 1u);
}

TEST_F(KeyedIndexTest, InsertReplacesInPlaceAndRemoveNeedsTheExactKey) {
  ObjectID index = TwoEntries();
  Insert(index, {3, 7}, 'CCCC');
  EXPECT_EQ(GetDBVarIndexFields(index), 2);
  UInt32 value = 0;
  EXPECT_EQ(LookUp(index, {3, 7}, &value), kOMDone);
  EXPECT_EQ(value, 'CCCC');
  // Removal compares the fields as stored. A lookup of {5, 7} succeeds through the wildcard, but
  // no entry is filed under that key; the next line names the entry by passing the wildcard
  // itself.
  EXPECT_EQ(Remove(index, {5, 7}), kOMNotHandled);
  EXPECT_EQ(Remove(index, {kIndexWildcard, 7}), kOMDone);
  EXPECT_EQ(GetDBVarIndexFields(index), 1);
  EXPECT_EQ(LookUp(index, {5, 7}, &value), kOMNotHandled);
  // An 18-byte header and one entry: two 4-byte key fields and a 4-byte value. With two entries
  // the block took 18 + 24 = 42 bytes.
  EXPECT_EQ(GetHandleSize(OMGetObjectData(index)), 18 + 12);
}

TEST_F(KeyedIndexTest, MalformedKeysAndShapesAreRefused) {
  ObjectID index = TwoEntries();
  UInt32 value = 0;
  // Three fields make 12 bytes where this index takes 2 x 4 = 8, so insert, lookup and remove must
  // each refuse the key and leave both entries in place.
  Handle wide = Key({3, 7, 1});
  EXPECT_EQ(InsertIntoDBVarIndex(index, wide, &value), kOMNotHandled);
  EXPECT_EQ(LookUpDBVarIndex(index, wide, &value), kOMNotHandled);
  IndexEntryMessage m{};
  m.header.target = index;
  m.header.code = kIndexRemove;
  m.key = wide;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  DisposeHandle(wide);
  EXPECT_EQ(GetDBVarIndexFields(index), 2);
  EXPECT_EQ(SetUpDBVarIndex(index, 0, 2, 0), kOMNotHandled);
  EXPECT_EQ(SetUpDBVarIndex(index, 0, -1, 4), kOMNotHandled);
  Handle key = Key({1, 1});
  EXPECT_EQ(LookUpDBVarIndex(index, key, nullptr), kOMNotHandled);
  DisposeHandle(key);
  // Not set up yet: no value width.
  ObjectID fresh = Keep(OMNewObject(kTDBVarIndexClass, 0));
  key = NewHandle(0);
  EXPECT_EQ(InsertIntoDBVarIndex(fresh, key, &value), kOMNotHandled);
  DisposeHandle(key);
}

TEST_F(KeyedIndexTest, StoredFormReadsBackAndDamagedBlocksAreRefused) {
  ObjectID index = TwoEntries();
  ASSERT_EQ(Store(index), kOMDone);
  const std::string bytes = StreamBytes();
  ASSERT_EQ(bytes.substr(20 + 4, 4), "IVBD");  // after the version block and the handle's length
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDBVarIndexClass, &back), kOMDone);
  UInt32 value = 0;
  // No entry holds a 9, so this answer shows that the wildcard field kept its meaning through the
  // stored form.
  EXPECT_EQ(LookUp(back, {9, 7}, &value), kOMDone);
  EXPECT_EQ(value, 'BBBB');

  struct Damage {
    const char* what;
    size_t at;
    char byte;
  } damages[] = {
      {"version", 3, 2},          // version 0x02010001
      {"magic", 24, 'X'},         // not 'DBVI'
      {"key width", 24 + 10, 9},  // not 4 x k
      {"entry count", 24 + 14, 3},  // three entries in a block of two
  };
  // Each pass starts from the intact bytes and changes one, so a refusal belongs to that field
  // alone. Three entries, for example, would need 18 + 3 x 12 = 54 bytes, and the block has 42.
  for (const auto& d : damages) {
    std::string copy = bytes;
    copy[d.at] = d.byte;
    ResetStream(copy);
    ObjectID bad = 0;
    EXPECT_EQ(Load(kTDBVarIndexClass, &bad), kOMWrongRecordVersion) << d.what;
  }
}

TEST_F(KeyedIndexTest, EditsUndoAndRedo) {
  ObjectID index = TwoEntries();
  ObjectID t = Transact([&] {
    Insert(index, {4, 4}, 'DDDD');
    EXPECT_EQ(Remove(index, {3, 7}), kOMDone);
  });
  // One entry added and one removed leave the count at 2, as it was before; only the lookups below
  // tell the edited state from the restored one.
  EXPECT_EQ(GetDBVarIndexFields(index), 2);
  ObjectID redo = Undo(t);
  UInt32 value = 0;
  EXPECT_EQ(GetDBVarIndexFields(index), 2);
  EXPECT_EQ(LookUp(index, {3, 7}, &value), kOMDone);
  EXPECT_EQ(value, 'AAAA');
  EXPECT_EQ(LookUp(index, {4, 4}, &value), kOMNotHandled);
  ObjectID again = Undo(redo);
  EXPECT_EQ(LookUp(index, {4, 4}, &value), kOMDone);
  EXPECT_EQ(LookUp(index, {3, 7}, &value), kOMDone);
  // The redo removed {3, 7} again, so the key now falls to the wildcard entry: the lookup still
  // succeeds, but with the other value.
  EXPECT_EQ(value, 'BBBB');
  OMDisposeObject(&again);
}

}  // namespace
}  // namespace dstest
