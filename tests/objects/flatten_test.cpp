/*
** Stored forms: a Finger's exact bytes, floating values in older formats,
** the string store's block with damage refused, and the document class.
*/
#include <cstring>

#include "om_documents.h"
#include "om_flatten.h"
#include "platform/numerics/extended.h"
#include "stored_finger.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

class Flatten : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(Redirect(stream_, file_), kOMDone);
  }
  void TearDown() override {
    if (OMValidObjectID(file_)) OMDisposeObject(&file_);
    StreamsTest::TearDown();
  }
  std::string Bytes() {
    SInt32 length = GetLong(stream_, kFileGetPosition);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    std::string out;
    EXPECT_EQ(Read(stream_, length, &out), kOMDone);
    EXPECT_EQ(SetLong(stream_, kFileSetPosition, 0), kOMDone);
    return out;
  }
  ObjectID file_ = 0;
  ObjectID stream_ = 0;
};

TEST_F(Flatten, ShortFingerIsStoredFieldByFieldLittleEndian) {
  Finger f;
  ClearFinger(&f);
  f.type = kShortType;
  f.digits = 2;
  f.flavor = 3;
  SInt16 seven = 7;
  std::memcpy(f.value, &seven, 2);
  ASSERT_EQ(FlattenFinger(stream_, stream_, &f), kOMDone);
  EXPECT_EQ(Bytes(), std::string("\x01\x00\x01\x00\x02\x00\x00\x00\x00\x00\x03\x00\x01\x00\x00\x00\x07\x00", 18));
  Finger back;
  ASSERT_EQ(UnflattenFinger(0, stream_, &back), kOMDone);
  EXPECT_EQ(back.type, kShortType);
  EXPECT_EQ(back.digits, 2);
  EXPECT_EQ(CompareFingers(&f, &back), 0);
}

TEST_F(Flatten, WrongVersionTagAndTypesWithoutValueAreRefused) {
  Finger f;
  ClearFinger(&f);
  f.type = kNullType;
  EXPECT_EQ(FlattenFinger(stream_, stream_, &f), kOMUsageError);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  ASSERT_EQ(Write(stream_, std::string(16, '\x09')), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  EXPECT_EQ(UnflattenFinger(0, stream_, &f), kOMWrongRecordVersion);
}

TEST_F(Flatten, TenByteValuesAreConvertedAcrossChunkBoundaries) {
  constexpr UInt32 n = 1001;
  std::string stored;
  for (UInt32 i = 0; i < n; ++i) {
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
  Str255 text;
  SSGetString(back, kb, text);
  EXPECT_EQ(Text(text), "beta");
  SSGetString(back, ka, text);
  EXPECT_EQ(Text(text), "alpha");
  SSDispose(&back);

  struct Case { size_t at; UInt32 value; OSErr expected; };
  const Case cases[] = {
      {0, 'XXXX', kStringStoreDamaged},     // tag
      {4, 0x00010002, kStringStoreTooNew},  // version
      {40, 0x7FFF0000, kStringStoreDamaged},// first slot's offset past the heap
      {8, 999, kStringStoreDamaged},        // free-slot head past the table
      {12, 3, kStringStoreDamaged},         // free-block head odd
  };
  for (const Case& c : cases) {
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

TEST_F(Flatten, IdListsKeepZerosAndAnEmptyListReadsNil) {
  ASSERT_EQ(WriteU32ToStream(stream_, 0), kOMDone);
  ASSERT_EQ(PositionStream(stream_, 0), kOMDone);
  UInt32 count = 9;
  Handle ids = reinterpret_cast<Handle>(1);
  EXPECT_EQ(ReadObjectListFromStream(&count, &ids, stream_), kOMDone);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ids, nullptr);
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
  EXPECT_EQ(OMSendSimpleMsg(def, kDocDisposeSelf), kOMDone);
  EXPECT_TRUE(OMValidObjectID(def));
  ObjectID stream = 0;
  ASSERT_EQ(GetDocumentsDataStream(def, &stream), kOMDone);
  EXPECT_EQ(stream, ApplicationResourceFileObject);
  OMDisposeObject(&doc);
}

}  // namespace
}  // namespace omtest
