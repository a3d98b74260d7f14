/*
** Stored forms: a Finger's exact bytes, floating values in older formats,
** the string store's block with damage refused, and the document class.
*/
#include <cstring>

#include "foundation/finger_values.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "platform/numerics/extended.h"
#include "stored_finger.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

// Puts a stream over a file kept in memory, so that stored forms can be compared byte by byte. The
// tests write through the stream, take what was written with Bytes and read it back from the
// start.
class Flatten : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    InitDataTypeTable();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(Redirect(stream_, file_), kOMDone);
  }
  void TearDown() override {
    // A test may have disposed the file already, so the id is checked first.
    if (OMValidObjectID(file_)) OMDisposeObject(&file_);
    StreamsTest::TearDown();
  }
  std::string Bytes() {
    // The position, not the end of the file, gives the length, so call this right after writing.
    // Cases that start again at 0 may leave bytes of a longer earlier case behind, and these are
    // not returned.
    SInt32 length = GetLong(stream_, kFileGetPosition);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    std::string out;
    EXPECT_EQ(Read(stream_, length, &out), kOMDone);
    // Rewinds again so that the caller can read the stored form back without positioning the
    // stream.
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    return out;
  }
  ObjectID file_ = 0;
  ObjectID stream_ = 0;
};

/* The 16 stored header bytes of a Finger without owner. */
std::string Header(SInt16 digits, SInt16 flavor, UInt32 type) {
  // The length is passed because a plain C string would end at the first zero byte.
  std::string h("\x01\x00\x01\x00", 4);
  // Numbers go low byte first whatever the host's order: digits 2 becomes 02 00. The parts add up
  // to 4 + 2 + 4 + 2 + 4 = 16 bytes.
  h += char(digits & 0xFF);
  h += char(digits >> 8);
  h += std::string(4, '\0');
  h += char(flavor & 0xFF);
  h += char(flavor >> 8);
  for (int i = 0; i < 4; ++i) h += char((type >> (8 * i)) & 0xFF);
  return h;
}

// Copies n bytes into a new handle, which a list value can then hold as its elements. The copy
// does not depend on the caller's buffer.
Handle Elements(const void* bytes, Size n) {
  Handle h = NewHandle(n);
  std::memcpy(*h, bytes, size_t(n));
  return h;
}

TEST_F(Flatten, EveryStoredTypeHasItsExactBytesAndRoundTrips) {
  struct Case {
    const char* name;
    UInt32 type;
    std::string value;  // what the value area holds, in memory order
    std::string stored;  // the bytes after the header
  };
  const SInt16 seven = 7;
  // Four different bytes, so a wrong byte order shows: the stored form is 04 03 02 01.
  const SInt32 big = 0x01020304;
  const double half = 1.5;  // 0x3FF8000000000000
  // 0x3FF8000000000000 with its low byte first: six zero bytes, then F8 and 3F.
  const std::string x15("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8);
  // Takes the value as it lies in the host's memory, while the stored strings below are fixed
  // bytes.
  auto raw = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
  // Extended and currency values have a four-byte word, 02 00 00 00, before the eight bytes of the
  // double, which a plain double lacks. The enum's two bytes are stored in the order they have in
  // memory, and an object value of zero is four zero bytes.
  const Case cases[] = {
      {"short", kShortType, raw(&seven, 2), std::string("\x07\x00", 2)},
      {"long", kLongType, raw(&big, 4), "\x04\x03\x02\x01"},
      {"date", kDateType, raw(&big, 4), "\x04\x03\x02\x01"},
      {"double", kDoubleType, raw(&half, 8), x15},
      {"extended", kExtendedType, raw(&half, 8), std::string("\x02\x00\x00\x00", 4) + x15},
      {"currency", kCurrencyType, raw(&half, 8), std::string("\x02\x00\x00\x00", 4) + x15},
      {"enum", kEnumType, std::string("\x00\x05", 2), std::string("\x00\x05", 2)},
      {"empty object", kObjectType, std::string(4, '\0'), std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger f;
    ClearFinger(&f);
    f.type = c.type;
    // Digits and flavor differ and are not zero, so a reader or writer that swapped or dropped
    // them would be noticed.
    f.digits = 2;
    f.flavor = 3;
    std::memcpy(f.value, c.value.data(), c.value.size());
    ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
    EXPECT_EQ(Bytes(), Header(2, 3, c.type) + c.stored);
    Finger back;
    // Starts at the header because Bytes left the stream at 0. The finger is not cleared first:
    // the reader has to fill in all that is compared below.
    ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
    EXPECT_EQ(UInt32{back.type}, c.type);
    EXPECT_EQ(SInt16{back.digits}, 2);
    EXPECT_EQ(SInt16{back.flavor}, 3);
    // Only the bytes that belong to this type are compared; the rest of the value area has no
    // meaning for it.
    EXPECT_EQ(std::memcmp(back.value, f.value, c.value.size()), 0);
    EXPECT_EQ(CompareFingers(&f, &back), 0);
  }
}

TEST_F(Flatten, TextsListsRangesAndMissingValuesRoundTrip) {
  // Text, and the empty text that reads back as no text at all.
  for (const char* text : {"ab", ""}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger f;
    ClearFinger(&f);
    f.type = kTextType;
    // For the empty text the value area stays zero, which is a nil pointer.
    std::memset(f.value, 0, sizeof f.value);
    Str255 s;
    SetPascal(s, text);
    const unsigned char* chars = s;
    // The finger holds a pointer to the characters, not the characters. It points at the local
    // string, so this finger is not disposed, while the one read back owns its copy and is.
    if (s[0] > 0) std::memcpy(f.value, &chars, sizeof chars);
    ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
    // A text is stored as a Pascal string, length byte first: "ab" is 02 61 62 and the empty text
    // a single 00.
    EXPECT_EQ(Bytes(), Header(0, 0, kTextType) + std::string(reinterpret_cast<const char*>(s), s[0] + 1u));
    Finger back;
    ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
    Ptr got = nullptr;
    std::memcpy(&got, back.value, sizeof got);
    EXPECT_EQ(CompareFingers(&f, &back), 0);
    if (s[0] == 0) {
      EXPECT_EQ(got, nullptr);
      EXPECT_TRUE(IsMissing(&back));
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(Text(reinterpret_cast<StringPtr>(got)), "ab");
      EXPECT_EQ(UInt8{back.owns}, 1);
    }
    DisposeFinger(&back);
  }

  // A list of three longs, and a missing list.
  const SInt32 items[] = {1, -2, 300};
  struct ListCase { SInt16 count; UInt32 type; bool withElements; std::string stored; };
  // A list is a two-byte count, a four-byte element type and the elements: 2 + 4 + 3 * 4 = 18
  // bytes, with -2 as FE FF FF FF and 300, which is 0x12C, as 2C 01 00 00. The missing list has
  // count -1, stored as FF FF, keeps its type and ends after six bytes.
  const ListCase lists[] = {
      {3, kLongType, true,
       std::string("\x03\x00\x02\x00\x00\x00\x01\x00\x00\x00\xFE\xFF\xFF\xFF\x2C\x01\x00\x00", 18)},
      {-1, kShortType, false, std::string("\xFF\xFF\x01\x00\x00\x00", 6)},
  };
  for (const ListCase& c : lists) {
    SCOPED_TRACE(c.count);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger f;
    ClearFinger(&f);
    f.type = kClusterType;
    // The missing list has no handle at all, and reading it back must give nil too, not an empty
    // handle.
    ValueList list{c.count, c.type, c.withElements ? Elements(items, sizeof items) : nullptr};
    std::memcpy(f.value, &list, sizeof list);
    ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
    EXPECT_EQ(Bytes(), Header(0, 0, kClusterType) + c.stored);
    Finger back;
    ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
    ValueList got;
    std::memcpy(&got, back.value, sizeof got);
    EXPECT_EQ(SInt16{got.count}, c.count);
    EXPECT_EQ(UInt32{got.elementType}, c.type);
    if (c.withElements) {
      ASSERT_NE(Handle{got.elements}, nullptr);
      EXPECT_EQ(std::memcmp(*got.elements, items, sizeof items), 0);
    } else {
      EXPECT_EQ(Handle{got.elements}, nullptr);
    }
    DisposeFinger(&back);
    DisposeFinger(&f);
  }

  // A range of shorts from -1 (included) to 9 (excluded).
  {
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger f;
    ClearFinger(&f);
    f.type = kRangeType;
    RangeValue r{};
    r.lowIncluded = 1;
    r.highIncluded = 0;
    r.kind = 2;
    r.elementType = kShortType;
    const SInt16 ends[] = {-1, 9};
    // The two ends lie next to each other at the element's own size, two bytes each here. Stored
    // they are FF FF and 09 00, after one byte for each included flag and four each for kind and
    // type: 14 bytes.
    std::memcpy(r.bounds, ends, sizeof ends);
    std::memcpy(f.value, &r, sizeof r);
    ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
    EXPECT_EQ(Bytes(), Header(0, 0, kRangeType) +
                           std::string("\x01\x00\x02\x00\x00\x00\x01\x00\x00\x00\xFF\xFF\x09\x00", 14));
    Finger back;
    ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
    RangeValue got;
    std::memcpy(&got, back.value, sizeof got);
    EXPECT_EQ(UInt8{got.lowIncluded}, 1);
    EXPECT_EQ(UInt8{got.highIncluded}, 0);
    EXPECT_EQ(UInt32{got.kind}, 2u);
    EXPECT_EQ(UInt32{got.elementType}, UInt32(kShortType));
    EXPECT_EQ(std::memcmp(got.bounds, ends, sizeof ends), 0);
  }

  // Missing numbers stay missing.
  for (UInt32 type : {kShortType, kLongType, kExtendedType, kDoubleType, kSingleType}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger f;
    ClearFinger(&f);
    f.type = type;
    ReturnMissing(&f);
    ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
    // The stored bytes are not compared here, so the stream is rewound by hand instead of by
    // Bytes.
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    Finger back;
    ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
    EXPECT_TRUE(IsMissing(&back));
  }
}

TEST_F(Flatten, ConstantsTypedAsTextBecomeFingerObjects) {
  ObjectID finger = OMNewObject(kTFingerClass, 0);
  ASSERT_NE(finger, 0u);
  struct Case { const char* text; UInt32 type; double value; };
  // Type 0 marks a text that is no constant. An empty text is one: it gives a text finger whose
  // pointer is nil.
  const Case cases[] = {{"12", kShortType, 12}, {"12.5", kExtendedType, 12.5}, {"", kTextType, 0}, {"zz", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OMObjectPathMessage m{};
    m.header.target = finger;
    m.header.code = kOMResolvePath;
    m.path = reinterpret_cast<const unsigned char*>(c.text);
    // The path is passed with its length and has no length byte in front, unlike the Pascal
    // strings used elsewhere.
    m.remaining = SInt16(std::strlen(c.text));
    m.resolve = 1;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    if (c.type == 0) {
      // Not finding anything is no error: the message still answers kOMDone, so a caller has to
      // look at found. There is nothing to dispose in this case.
      EXPECT_EQ(m.found, 0u);
      continue;
    }
    ASSERT_NE(m.found, 0u);
    EXPECT_EQ(m.referenceKind, 2u);
    Finger got;
    ClearFinger(&got);
    ASSERT_EQ(GetFingerObjectValue(m.found, &got), kOMDone);
    EXPECT_EQ(UInt32{got.type}, c.type);
    if (c.type == kShortType) {
      EXPECT_EQ(ReadAt<SInt16>(got.value), 12);
    } else if (c.type == kExtendedType) {
      // An extended value is held as a double in memory, so it is read as one.
      EXPECT_EQ(ReadAt<double>(got.value), 12.5);
    } else {
      EXPECT_EQ(ReadAt<Ptr>(got.value), nullptr);
    }
    // The value taken out and the object found are released separately.
    DisposeFinger(&got);
    OMDisposeObject(&m.found);
  }
  OMDisposeObject(&finger);
}

TEST_F(Flatten, WrongVersionTagAndTypesWithoutValueAreRefused) {
  Finger f;
  ClearFinger(&f);
  f.type = kNullType;
  EXPECT_EQ(FlattenFinger(stream_, stream_, &f), kOMUsageError);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  // Sixteen bytes are a full header, so the refusal comes from what the header says and not from
  // the stream ending early.
  ASSERT_EQ(Write(stream_, std::string(16, '\x09')), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  EXPECT_EQ(UnflattenFinger(0, stream_, &f), kOMWrongRecordVersion);
}

TEST_F(Flatten, TenByteValuesAreConvertedAcrossChunkBoundaries) {
  constexpr UInt32 n = 1001;
  std::string stored;
  for (UInt32 i = 0; i < n; ++i) {
    // Multiples of a quarter from -3 to 247 are exact in both formats, so the values read back can
    // be compared for equality without a tolerance.
    double x = i * 0.25 - 3;
    unsigned char ten[10];
    ConvertExtendedTypes(kExtFormatDouble, &x, kExtFormat80, ten);
    stored.append(reinterpret_cast<char*>(ten), 10);
  }
  ASSERT_EQ(Write(stream_, stored), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  std::vector<double> back(n, 0);
  ASSERT_EQ(UnflattenExtendedsGivenType(stream_, n, back.data(), kExtFormat80), kOMDone);
  for (UInt32 i = 0; i < n; ++i) EXPECT_EQ(back[i], i * 0.25 - 3) << i;
  // The stream is at its end by now, yet the answer is not eofErr: an unknown format is refused
  // before anything is read.
  EXPECT_EQ(UnflattenExtendedsGivenType(stream_, 1, back.data(), 7), kOMNotHandled);
}

TEST_F(Flatten, StringStoreBlockRoundTripsAndDamageIsRefused) {
  StringStore store = SSCreate();
  Str255 a, b;
  SetPascal(a, "alpha");
  SetPascal(b, "beta");
  UInt32 ka = SSNewPString(store, a);
  UInt32 kb = SSNewPString(store, b);
  ASSERT_EQ(SSWrite(store, stream_, 2), kOMDone);
  std::string block = Bytes();
  StringStore back = nullptr;
  ASSERT_EQ(SSRead(stream_, &back), kOMDone);
  // Keys handed out by the first store are used on the one read back: they must stay valid,
  // because they are what other stored data would refer to.
  Str255 text;
  SSGetString(back, kb, text);
  EXPECT_EQ(Text(text), "beta");
  SSGetString(back, ka, text);
  EXPECT_EQ(Text(text), "alpha");
  SSDispose(&back);

  // One damage: the four bytes at offset `at` are replaced by `value`, low byte first. Version
  // 0x00010002 becomes 02 00 01 00 at offset 4.
  struct Case { size_t at; UInt32 value; OSErr expected; };
  const Case cases[] = {
      {0, 'XXXX', kStringStoreDamaged},     // tag
      {4, 0x00010002, kStringStoreTooNew},  // version
      {40, 0x7FFF0000, kStringStoreDamaged},// first slot's offset past the heap
      {8, 999, kStringStoreDamaged},        // free-slot head past the table
      {12, 3, kStringStoreDamaged},         // free-block head odd
  };
  for (const Case& c : cases) {
    // Each case starts from the good block, so only one field is wrong at a time. The length stays
    // the same, so writing from 0 replaces the previous case completely.
    std::string damaged = block;
    unsigned char* p = reinterpret_cast<unsigned char*>(damaged.data()) + c.at;
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(c.value >> (8 * i));
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    ASSERT_EQ(Write(stream_, damaged), kOMDone);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    EXPECT_EQ(SSRead(stream_, &back), c.expected) << c.at;
    EXPECT_EQ(back, nullptr);
  }
  SSDispose(&store);
}

/* A store of more texts than the writer puts in one part: the slot table
   goes out in parts and the stream still gets the stored block byte for
   byte, which reads back. */
TEST_F(Flatten, AStringStoreOfManyTextsWritesItsStoredBlockInParts) {
  constexpr UInt32 kTexts = 40000;
  StringStore store = SSCreate();
  std::vector<UInt32> keys;
  for (UInt32 i = 0; i < kTexts; ++i) {
    Str255 text;
    SetPascal(text, ("text " + std::to_string(i)).c_str());
    keys.push_back(SSNewPString(store, text));
  }
  Handle block = nullptr;
  // Builds the whole block in one handle. It gives the bytes that SSWrite, which sends the block
  // in parts, has to match.
  ASSERT_EQ(SSFlattenBlock(store, 2, &block), noErr);
  const std::string expected(*block, size_t(GetHandleSize(block)));
  DisposeHandle(block);
  ASSERT_EQ(SSWrite(store, stream_, 2), kOMDone);
  // Compared as a plain condition so that a failure does not print both blocks, which are very
  // long.
  EXPECT_TRUE(Bytes() == expected) << "the bytes differ";
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  StringStore back = nullptr;
  ASSERT_EQ(SSRead(stream_, &back), kOMDone);
  // The first and last texts, and two neighbours on either side of 16384, a power of two where a
  // table sent in parts could go wrong.
  for (UInt32 i : {0u, 16383u, 16384u, kTexts - 1}) {
    Str255 text;
    SSGetString(back, keys[i], text);
    EXPECT_EQ(Text(text), "text " + std::to_string(i));
  }
  SSDispose(&back);
  SSDispose(&store);
}

/* The stream gets the stored block byte for byte, whether the heap goes
   out from the store's own memory (no free blocks) or from the block (a
   removed text's free block, blanked), and each reads back. */
TEST_F(Flatten, StringStoreWritesItsStoredBlockByteForByte) {
  StringStore store = SSCreate();
  std::vector<UInt32> keys;
  for (const char* word : {"alpha", "beta", "a text longer than sixteen bytes", ""}) {
    Str255 text;
    SetPascal(text, word);
    keys.push_back(SSNewPString(store, text));
  }
  std::string expected;
  for (bool removed : {false, true}) {
    // The second turn removes "beta", which leaves a free block in the heap, and writes the same
    // store again.
    if (removed) SSDisposeWString(store, &keys[1]);
    Handle block = nullptr;
    ASSERT_EQ(SSFlattenBlock(store, 2, &block), noErr);
    // Sets the second block right behind the first. The position has to be taken before expected
    // grows, and set anew each turn because Bytes rewinds the stream.
    ASSERT_EQ(PositionStream(stream_, SInt32(expected.size())), kOMDone);
    expected.append(*block, size_t(GetHandleSize(block)));
    DisposeHandle(block);
    ASSERT_EQ(SSWrite(store, stream_, 2), kOMDone);
    EXPECT_EQ(Bytes().substr(0, expected.size()), expected) << (removed ? "with a free block" : "without");
  }
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  // Both blocks are read one after the other without positioning, so the first read has to stop
  // exactly at the end of its block. Only keys that outlive the removal are asked for.
  for (int block = 0; block < 2; ++block) {
    StringStore back = nullptr;
    ASSERT_EQ(SSRead(stream_, &back), kOMDone);
    Str255 text;
    SSGetString(back, keys[2], text);
    EXPECT_EQ(Text(text), "a text longer than sixteen bytes");
    SSGetString(back, keys[0], text);
    EXPECT_EQ(Text(text), "alpha");
    SSDispose(&back);
  }
  SSDispose(&store);
}

TEST_F(Flatten, IdListsKeepZerosAndAnEmptyListReadsNil) {
  ASSERT_EQ(WriteU32ToStream(stream_, 0), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  UInt32 count = 9;
  // Neither this nor the count of 9 is a real value: they show that the reader sets both even when
  // the list is empty.
  Handle ids = reinterpret_cast<Handle>(1);
  EXPECT_EQ(ReadObjectListFromStream(&count, &ids, stream_), kOMDone);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ids, nullptr);
}

TEST_F(Flatten, StoredSizesPastTheEndAndMissingFontTablesAreRefused) {
  // Three words: a size of 0x10000000 with only eight bytes behind it, a filler, and at offset 8 a
  // size of 0 for the font table.
  ASSERT_EQ(WriteU32ToStream(stream_, 0x10000000), kOMDone);
  ASSERT_EQ(WriteU32ToStream(stream_, 7), kOMDone);
  ASSERT_EQ(WriteU32ToStream(stream_, 0), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  Handle h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(ReadHandleFromStream(stream_, &h), eofErr);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(PositionStream(stream_, 8), kOMDone);
  EXPECT_EQ(ReadFontTable(&h, stream_, nullptr), kOMTableDamaged);  // stored with size 0
  EXPECT_EQ(h, nullptr);
}

/* A count read from a stream is held to the bytes that follow it before
   anything is made for it: with allocations capped far below what the count
   asks for, each reader answers -39, not -108, and leaves its out value nil. */
TEST_F(Flatten, CountsPastTheStreamsEndAreRefusedBeforeAllocating) {
  struct Case {
    const char* reader;
    UInt32 count;
    // Returns the reader's own status, or 1 when it left an out value uncleared. As 1 is not
    // eofErr, one comparison in the loop covers both.
    OMStatus (*read)(ObjectID stream, UInt32 count);
  };
  // The counts are far beyond the data: 0x0FFFFFFF doubles of eight bytes would need 2147483640
  // bytes. Some readers take the count from the stream and ignore the argument; others are given
  // it and start at the first word.
  const Case cases[] = {
      {"object list", 0x20000000,
       [](ObjectID s, UInt32) {
         UInt32 n = 7;
         Handle ids = reinterpret_cast<Handle>(1);
         const OMStatus status = ReadObjectListFromStream(&n, &ids, s);
         return ids == nullptr && n == 0 ? status : OMStatus(1);
       }},
      {"object index", 0x1FFFFFFF,
       [](ObjectID s, UInt32 count) {
         Handle ids = reinterpret_cast<Handle>(1);
         const OMStatus status = ReadInObjectIndex(count, &ids, s);
         return ids == nullptr ? status : OMStatus(1);
       }},
      {"double array", 0x0FFFFFFF,
       [](ObjectID s, UInt32 count) {
         Handle values = reinterpret_cast<Handle>(1);
         const OMStatus status = UnflattenExtendedArray(s, count, &values);
         return values == nullptr ? status : OMStatus(1);
       }},
      {"ten-byte array", 0x0FFFFFFF,
       [](ObjectID s, UInt32 count) {
         Handle values = reinterpret_cast<Handle>(1);
         const OMStatus status = UnflattenExtendedArrayGivenType(s, count, &values, kExtFormat80);
         return values == nullptr ? status : OMStatus(1);
       }},
      {"handle", 0x7FFFFFF0,
       [](ObjectID s, UInt32) {
         Handle h = reinterpret_cast<Handle>(1);
         const OMStatus status = ReadHandleFromStream(s, &h);
         return h == nullptr ? status : OMStatus(1);
       }},
      {"counted elements", 0xFFFFFFFF,
       [](ObjectID s, UInt32) {
         UInt32 n = 7;
         // With 16 bytes an element the count asks for 68719476720 bytes, more than 32 bits can
         // hold.
         const OMStatus status = ReadCountFromStream(s, 16, &n);
         return n == 0 ? status : OMStatus(1);
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    ASSERT_EQ(WriteU32ToStream(stream_, c.count), kOMDone);
    /* The 136 bytes of a small damaged list: far fewer than the count asks. */
    ASSERT_EQ(Write(stream_, std::string(132, '\x01')), kOMDone);
    ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
    const size_t limit = PlatformGetAllocationLimit();
    PlatformSetAllocationLimit(1 << 20);
    const OMStatus status = c.read(stream_, c.count);
    // Restored before the check, so that neither the failure message nor the next case's writes
    // run under the cap of 1048576 bytes.
    PlatformSetAllocationLimit(limit);
    EXPECT_EQ(status, eofErr) << c.reader;
  }
  /* Inside a read limit, the limit is the end. */
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  // The limit is the last position that may be read, not a length: from 0 a limit of 7 leaves
  // eight bytes, so 8 passes and 9 fails.
  ASSERT_EQ(StreamSetReadLimit(stream_, 7), kOMDone);
  EXPECT_EQ(StreamCheckBytesLeft(stream_, 8), kOMDone);
  EXPECT_EQ(StreamCheckBytesLeft(stream_, 9), eofErr);
  ASSERT_EQ(StreamSetReadLimit(stream_, kNoReadLimit), kOMDone);
  EXPECT_EQ(StreamCheckBytesLeft(stream_, 136), kOMDone);
  EXPECT_EQ(StreamCheckBytesLeft(stream_, 137), eofErr);
  // 2 to the power of 32 would become 0 if cut to 32 bits and would then pass, so the size must be
  // compared at full width.
  EXPECT_EQ(StreamCheckBytesLeft(stream_, 0x100000000ull), eofErr);
}

TEST_F(Flatten, DocumentsNumberTheirObjectsAndNameThemselves) {
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  ASSERT_NE(doc, 0u);
  OMNewIndexMessage n{};
  n.header.target = doc;
  n.header.code = kOMNewDocumentIndex;
  ASSERT_EQ(OMSendMessage(&n.header), kOMDone);
  EXPECT_EQ(n.index, 1u);
  OMRaiseIndexMessage r{};
  r.header.target = doc;
  r.header.code = kOMRaiseDocumentIndex;
  r.largestIndex = 10;
  ASSERT_EQ(OMSendMessage(&r.header), kOMDone);
  // Raising to a lower number has no effect: after 10 and then 5 the next index is 11. Otherwise
  // an index could be given out twice.
  r.largestIndex = 5;
  ASSERT_EQ(OMSendMessage(&r.header), kOMDone);
  ASSERT_EQ(OMSendMessage(&n.header), kOMDone);
  EXPECT_EQ(n.index, 11u);

  Str255 name;
  OMGetNameString(doc, name);
  EXPECT_EQ(Text(name), "Untitled");
  EXPECT_EQ(GetDocumentsFormatLevel(doc), kExtFormatDouble);

  ObjectID def = OMGetDefaultDocument();
  ASSERT_NE(def, 0u);
  // The default document answers kOMDone but stays alive, so other code can go on using it. For
  // the same reason only doc is disposed at the end.
  EXPECT_EQ(OMSendSimpleMsg(def, kDocDisposeSelf), kOMDone);
  EXPECT_TRUE(OMValidObjectID(def));
  ObjectID stream = 0;
  ASSERT_EQ(GetDocumentsDataStream(def, &stream), kOMDone);
  EXPECT_EQ(stream, ApplicationResourceFileObject);
  OMDisposeObject(&doc);
}

}  // namespace
}  // namespace omtest
