// Named parameters: the sorted store, its finds, its stored form, and the
// undo of additions, removals and replacements.
#include <functional>
#include <string>

#include "change_fixture.h"
#include "om_container.h"
#include "om_streams.h"
#include "support/string_lists.h"

namespace omtest {
namespace {

using nbtest::PStr;

// Drives a parameter store through its exported functions and messages, from sorted inserts to
// undo and the reading of a damaged stored block. Each test starts with a new store made in the
// fixture's document. Tests edit it with Add and compare Listing, which walks a key's ids by
// position and fetches each text through Value. The stream tests reuse this fixture and pass the
// store through a memory file: it is written, captured as bytes, altered, and read into a new
// object.
class ParameterTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    store_ = OMNewObject(kTParameterClass, document_);
    ASSERT_NE(store_, 0u);
  }
  OMStatus Add(const char* key, SInt32 id, const std::string& value) {
    return ParameterAddValue(store_, PStr(key), id, UInt32(value.size()), value.data());
  }
  std::string Value(const char* key, SInt32 id) {
    UInt32 size = 0;
    if (ParameterFindValueForThisID(store_, PStr(key), id, &size, nullptr) != kOMDone) return "<none>";
    std::string out(size, '\0');
    EXPECT_EQ(ParameterFindValueForThisID(store_, PStr(key), id, &size, out.data()), kOMDone);
    out.resize(size);
    return out;
  }
  /* Every entry as "key:id=value", in stored order. */
  std::vector<std::string> Listing() {
    std::vector<std::string> out;
    // Only these keys are listed, and in this order, so an entry under another key never shows up
    // in the result.
    for (const char* key : {"Title", "lineSlope", "xAxisLabel"}) {
      for (UInt32 i = 1;; ++i) {
        ParameterMessage m{};
        m.header.target = store_;
        m.header.code = kParameterIthId;
        CopyKey(m.key, key);
        // The id field carries the position in, counted from 1. The entry's real id comes back in
        // length, and the cast to signed keeps ids such as -4 intact.
        m.id = SInt32(i);
        if (OMSendMessage(&m.header) != kOMDone) break;
        out.push_back(std::string(key) + ":" + std::to_string(SInt32(m.length)) + "=" + Value(key, SInt32(m.length)));
      }
    }
    return out;
  }
  // Writes the length in byte 0, the text after it and zeros up to byte 31. The key may have at
  // most 31 characters, as nothing here checks it.
  static void CopyKey(unsigned char* to, const char* key) {
    std::memset(to, 0, 32);
    to[0] = UInt8(std::strlen(key));
    std::memcpy(to + 1, key, to[0]);
  }
  ObjectID store_ = 0;
};

TEST_F(ParameterTest, EntriesStaySortedByKeyThenIdAndReplacingKeepsTheCount) {
  ASSERT_EQ(Add("Title", 2, "second"), kOMDone);
  ASSERT_EQ(Add("Title", 1, "first"), kOMDone);
  // Ids sort as signed numbers, so -4 comes before 1.
  ASSERT_EQ(Add("Title", -4, "negative"), kOMDone);
  ASSERT_EQ(Add("xAxisLabel", 0, "x"), kOMDone);
  ASSERT_EQ(Add("Title", 2, "again"), kOMDone);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Title:-4=negative", "Title:1=first", "Title:2=again",
                                                 "xAxisLabel:0=x"}));
  // The count takes the place of ^0: five adds, one of them a replacement, give 4. The string is
  // forgotten before the check so that it cannot reach another test.
  nbtest::SetIndString(613, 10, "Parameter(^0)");
  Str255 name;
  OMGetNameLength(store_, name);
  nbtest::ForgetIndStrings();
  EXPECT_EQ(nbtest::Text(name), "Parameter(4)");
}

TEST_F(ParameterTest, FindsAnswerByTheCallersBufferAndRefuseWhatIsNotThere) {
  ASSERT_EQ(Add("Title", 1, "0123456789"), kOMDone);
  char small[4];
  // Ten bytes do not fit in four. The call still answers kOMDone and only the size of 0 tells, so
  // a caller must look at both.
  UInt32 size = sizeof small;
  EXPECT_EQ(ParameterFindValueForThisID(store_, PStr("Title"), 1, &size, small), kOMDone);
  EXPECT_EQ(size, 0u);
  // The 99 shows that a failed find writes 0 itself and does not leave the size alone.
  size = 99;
  EXPECT_EQ(ParameterFindValueForThisID(store_, PStr("Title"), 7, &size, small), kOMNotHandled);
  EXPECT_EQ(size, 0u);
  size = 99;
  EXPECT_EQ(ParameterFindIthValue(store_, PStr("Title"), 2, &size, small), kOMNotHandled);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Add("Title", 3, ""), kOMNotHandled);  // an empty value cannot be stored
  EXPECT_EQ(ParameterRemove(store_, PStr("Title"), 7), kOMNotHandled);
  // A key longer than 31 characters is cut to 31 by the exported functions.
  const std::string longKey(40, 'k');
  ASSERT_EQ(Add(longKey.c_str(), 1, "v"), kOMDone);
  EXPECT_EQ(Value(std::string(31, 'k').c_str(), 1), "v");
}

TEST_F(ParameterTest, ThousandsOfEntriesAreFoundInOrderWhateverTheOrderTheyCameIn) {
  // A chart keeps a marker text per flagged point under one key, between
  // other keys; added in a scrambled order, each is found, and the key's
  // entries come out by id.
  constexpr SInt32 kPerKey = 1000;
  for (SInt32 i = 0; i < kPerKey; ++i) {
    // For example, i = 1 gives 919 - 500 = 419 and i = 2 gives 838 - 500 = 338. The ids run from
    // -500 to 499.
    const SInt32 id = (i * 7919) % kPerKey - kPerKey / 2;  // every id once (7919 is prime), scrambled
    for (const char* key : {"xAxisLabel", "Title", "lineSlope"})
      ASSERT_EQ(Add(key, id, std::string(key) + std::to_string(id)), kOMDone);
  }
  // Steps of 37 test 28 ids and hit both ends, since -500 + 27 * 37 = 499.
  for (SInt32 id = -kPerKey / 2; id < kPerKey / 2; id += 37)
    for (const char* key : {"Title", "lineSlope", "xAxisLabel"}) EXPECT_EQ(Value(key, id), key + std::to_string(id));
  EXPECT_EQ(Value("Title", kPerKey), "<none>");
  const std::vector<std::string> listing = Listing();
  ASSERT_EQ(listing.size(), size_t(3 * kPerKey));
  EXPECT_EQ(listing.front(), "Title:" + std::to_string(-kPerKey / 2) + "=Title" + std::to_string(-kPerKey / 2));
  // The Title entries fill positions 0 to 999, so position 1000 is the first of lineSlope.
  EXPECT_EQ(listing[kPerKey], "lineSlope:" + std::to_string(-kPerKey / 2) + "=lineSlope" + std::to_string(-kPerKey / 2));
  EXPECT_EQ(listing.back(), "xAxisLabel:" + std::to_string(kPerKey / 2 - 1) + "=xAxisLabel" +
                                std::to_string(kPerKey / 2 - 1));
  ASSERT_EQ(ParameterRemoveAllValues(store_, PStr("lineSlope")), kOMDone);
  EXPECT_EQ(Listing().size(), size_t(2 * kPerKey));
  EXPECT_EQ(Value("xAxisLabel", 0), "xAxisLabel0");
}

TEST_F(ParameterTest, RemovingAllValuesOfAKeyKeepsTheOtherKeys) {
  // This key sorts between the other two, so its removal has to close a gap in the middle.
  for (SInt32 id : {3, 1, 2}) ASSERT_EQ(Add("lineSlope", id, "s"), kOMDone);
  ASSERT_EQ(Add("Title", 1, "t"), kOMDone);
  ASSERT_EQ(Add("xAxisLabel", 1, "x"), kOMDone);
  ASSERT_EQ(ParameterRemoveAllValues(store_, PStr("lineSlope")), kOMDone);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Title:1=t", "xAxisLabel:1=x"}));
}

TEST_F(ParameterTest, UndoPutsBackWhatWasAddedRemovedOrReplacedWhateverItsLength) {
  const std::string big(2000, 'b');  // longer than any fixed buffer
  ASSERT_EQ(Add("Title", 1, big), kOMDone);
  ASSERT_EQ(Add("Title", 5, "five"), kOMDone);
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  // Adding id 3 lands between 1 and 5. The other two cases hit the 2000-byte entry, so their undo
  // has to bring back the long text.
  const Case cases[] = {
      {"add", [&] { ASSERT_EQ(Add("Title", 3, "three"), kOMDone); }},
      {"remove", [&] { ASSERT_EQ(ParameterRemove(store_, PStr("Title"), 1), kOMDone); }},
      {"replace", [&] { ASSERT_EQ(Add("Title", 1, "short"), kOMDone); }},
  };
  // Taken once for all cases, because each case ends with an undo that returns the store to this
  // state.
  const std::vector<std::string> before = Listing();
  for (const Case& k : cases) {
    ObjectID t = Begin(k.what);
    k.edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    const std::vector<std::string> after = Listing();
    // Catches an edit that did nothing, which would let the undo checks below pass without proving
    // anything.
    EXPECT_NE(after, before) << k.what;
    ObjectID redo = 0;
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone) << k.what;
    EXPECT_EQ(Listing(), before) << k.what;
    ObjectID again = 0;
    // Undoing a transaction yields another that reverses it, so undoing redo applies the edit
    // again.
    ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone) << k.what;
    EXPECT_EQ(Listing(), after) << k.what;
    ObjectID last = 0;
    ASSERT_EQ(OMUndoTransaction(again, &last), kOMDone) << k.what;
    for (ObjectID* o : {&t, &redo, &again, &last}) OMDisposeObject(o);
  }
}

TEST_F(ParameterTest, AChangeNamesTheKeyAndIdItTouched) {
  ObjectID change = OMNewObject(kTParameterChangeClass, 0);
  ParameterChangeMessage m{};
  m.header.target = change;
  m.header.code = kParameterChangeReplaced;
  CopyKey(m.key, "Title");
  m.id = -2;
  m.length = 3;
  m.value = "old";
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ParameterChangeRecord record{};
  ASSERT_EQ(GetParameterChangeRecord(change, &record), kOMDone);
  EXPECT_EQ(record.operation, kParameterReplacedOp);
  EXPECT_EQ(nbtest::Text(record.key), "Title");
  EXPECT_EQ(record.id, -2);
  m.key[0] = 32;  // longer than a key may be
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  OMDisposeObject(&change);
  // The record still holds the earlier answer, so the failing call has to clear the operation
  // itself.
  EXPECT_EQ(GetParameterChangeRecord(12345, &record), kOMInvalidObject);
  EXPECT_EQ(record.operation, 0u);
}

class ParameterStreamTest : public ParameterTest {
 protected:
  void SetUp() override {
    ParameterTest::SetUp();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(StreamRedirect(stream_, file_), kOMDone);
  }
  // The stream goes before the file it was redirected to, and the inherited fixture goes last.
  void TearDown() override {
    OMDisposeObject(&stream_);
    OMDisposeObject(&file_);
    ParameterTest::TearDown();
  }
  OMStatus Write(ObjectID object) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    return OMSendMessage(&m.header);
  }
  // Takes the current position as the length, so it must directly follow a Write that began at 0.
  std::string Bytes() {
    SInt32 length = 0;
    ReturnStreamPosition(stream_, &length);
    std::string out(size_t(length), '\0');
    PositionStream(stream_, 0);
    EXPECT_EQ(DataStreamRead(stream_, out.data(), UInt32(length)), kOMDone);
    return out;
  }
  // Cutting the file to nothing first keeps old bytes from trailing a shorter block. The last
  // rewind lets Read start at the beginning.
  void Replace(const std::string& bytes) {
    PositionStream(stream_, 0);
    SetFileEOF(stream_, 0);
    ASSERT_EQ(DataStreamWrite(stream_, bytes.data(), UInt32(bytes.size())), kOMDone);
    PositionStream(stream_, 0);
  }
  // The reserved id is handed out before the read is tried, so the caller has it even on failure
  // and can check that no object lives there.
  OMStatus Read(ObjectID* into) {
    Handle ids = OMReserveBlockOfObjectIDs(1, document_, nullptr);
    *into = *reinterpret_cast<ObjectID*>(*ids);
    DisposeHandle(ids);
    UnflattenMessage m{};
    m.stream = stream_;
    return OMUnFlatten(kTParameterClass, *into, &m);
  }
  ObjectID file_ = 0, stream_ = 0;
};

TEST_F(ParameterStreamTest, TheStoredFormReadsBackAndADamagedOneIsRefused) {
  ASSERT_EQ(Add("xAxisLabel", 1, "x"), kOMDone);
  ASSERT_EQ(Add("Title", 2, "t2"), kOMDone);
  ASSERT_EQ(Write(store_), kOMDone);
  const std::string bytes = Bytes();
  // A 22-byte header is followed by at least 12 bytes for each of the two entries.
  ASSERT_GE(bytes.size(), 22u + 24u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x01\x00\x01\x00\x02\x00", 6));
  EXPECT_EQ(bytes.substr(6, 16), std::string(16, '\0'));
  Replace(bytes);
  ObjectID copy = 0;
  ASSERT_EQ(Read(&copy), kOMDone);
  // Listing reads store_, so the copy takes its place for the check and is then swapped back.
  std::swap(copy, store_);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Title:2=t2", "xAxisLabel:1=x"}));
  std::swap(copy, store_);

  std::string badTag = bytes;
  badTag[0] = 9;
  std::string swapped = bytes;  // the two entries out of order
  // Exchanges bytes 22 to 33 with bytes 34 to 45, putting xAxisLabel ahead of Title.
  std::swap_ranges(swapped.begin() + 22, swapped.begin() + 34, swapped.begin() + 34);
  struct Case {
    std::string bytes;
    OMStatus status;
  };
  // A cut block fails with whatever the stream answers at its end.
  for (const Case& k : {Case{badTag, kOMWrongRecordVersion}, Case{swapped, kContainerObjectDamaged},
                        Case{bytes.substr(0, 30), kOMDone}}) {
    Replace(k.bytes);
    ObjectID id = 0;
    OMStatus status = Read(&id);
    // In this table kOMDone stands for any failure. It marks the block cut at 30 bytes, 8 into the
    // first entry.
    if (k.status != kOMDone) EXPECT_EQ(status, k.status);
    else EXPECT_NE(status, kOMDone);
    EXPECT_FALSE(OMObjectIsReallyHere(id));
    OMDisposeObject(&id);
  }
}

}  // namespace
}  // namespace omtest
