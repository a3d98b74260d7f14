/*
** Setting a document's file aside while it is replaced, putting it back,
** and never losing it when either cannot be done; blocks of handles.
*/
#include <cstring>

#include "om_flatten.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

class FileAside : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_NE(doc_, 0u);
  }
  void TearDown() override {
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    StreamsTest::TearDown();
  }
  ObjectID StreamOn(const std::string& leaf) {
    ObjectID s = NewFile(leaf, kTStreamClass);
    EXPECT_EQ(OMSetObjectDocument(s, doc_), kOMDone);
    return s;
  }
  ObjectID doc_ = 0;
};

TEST_F(FileAside, ReplacementFileTakesTheNameAndRestoringBringsTheOriginalBack) {
  for (const std::string& leaf : {std::string("Report"), std::string(31, 'A')}) {
    SCOPED_TRACE(leaf);
    const std::string aside = ("Previous " + leaf).substr(0, 31);
    WriteDisk(leaf, "original");
    ObjectID old = StreamOn(leaf);
    ObjectID fresh = 0;
    ASSERT_EQ(SetFileAside(old, &fresh), kOMDone);
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(OMGetObjectDocument(fresh), doc_);
    EXPECT_EQ(OMGetObjectDocument(old), OMGetDefaultDocument());
    EXPECT_EQ(ReadDisk(aside), "original");
    EXPECT_TRUE(Exists(leaf));
    EXPECT_EQ(ReadDisk(leaf), "");
    FSSpec spec{};
    ASSERT_EQ(Info(old, &spec), kOMDone);
    EXPECT_EQ(Text(spec.name), aside);

    ASSERT_EQ(RestoreFileSetAside(old, &fresh), kOMDone);
    EXPECT_EQ(fresh, 0u);
    EXPECT_EQ(ReadDisk(leaf), "original");
    EXPECT_FALSE(Exists(aside));
    ASSERT_EQ(Info(old, &spec), kOMDone);
    EXPECT_EQ(Text(spec.name), leaf);
    OMDisposeObject(&old);
  }
}

TEST_F(FileAside, NothingIsLostWhenTheFileCannotBeSetAside) {
  WriteDisk("Report", "original");
  WriteDisk("Previous Report", "older");
  ObjectID old = StreamOn("Report");
  ObjectID fresh = 0;
  EXPECT_NE(SetFileAside(old, &fresh), kOMDone);
  EXPECT_EQ(fresh, 0u);
  EXPECT_EQ(ReadDisk("Report"), "original");
  EXPECT_EQ(ReadDisk("Previous Report"), "older");
  EXPECT_EQ(OMGetObjectDocument(old), doc_);
  FSSpec spec{};
  ASSERT_EQ(Info(old, &spec), kOMDone);
  EXPECT_EQ(Text(spec.name), "Report");
}

TEST_F(FileAside, UniqueResourceReplacesTheOneOfTheSameName) {
  constexpr ResType kType = FOUR_CHAR("TEST");
  ObjectID rf = NewFile("prefs", kTResourceFileClass);
  ASSERT_EQ(Simple(rf, kFileCreate), kOMDone);
  Str255 name;
  SetPascal(name, "EXPW");
  SInt16 ids[2] = {};
  for (int round = 0; round < 2; ++round) {
    Handle h = NewHandle(4);
    std::memcpy(*h, round == 0 ? "old!" : "new!", 4);
    ASSERT_EQ(AddUniqueResource(rf, &h, kType, name, 0), kOMDone);
    EXPECT_EQ(h, nullptr);
    ResourceByNameMessage m{};
    m.header.target = rf;
    m.header.code = kResourceFileGetByName;
    m.type = kType;
    m.name = name;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    ASSERT_NE(m.resource, nullptr);
    EXPECT_EQ(std::string(*m.resource, 4), round == 0 ? "old!" : "new!");
    ResType type = 0;
    Str255 got;
    GetResInfo(m.resource, &ids[round], &type, got);
  }
  // The old resource is gone: its id is free or was given to the new one.
  Handle old = nullptr;
  if (StreamGetResource(rf, kType, ids[0], &old) == kOMDone) {
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(std::string(*old, 4), "new!");
  }
  Handle h = nullptr;
  EXPECT_EQ(AddUniqueResource(rf, &h, kType, name, 0), -109);
  EXPECT_EQ(StreamGetResource(0, kType, 1, &h), kOMInvalidObject);
}

TEST(HandleBlocks, CopyAndAppendStayInsideTheirHandles) {
  Handle source = NewHandle(6);
  std::memcpy(*source, "abcdef", 6);
  Handle part = CopyHandleBlock(source, 3, 2);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::string(*part, 3), "cde");
  DisposeHandle(part);
  EXPECT_EQ(CopyHandleBlock(source, 3, 4), nullptr);
  EXPECT_EQ(CopyHandleBlock(source, -1, 0), nullptr);

  Handle three = NewHandle(3);
  std::memcpy(*three, "xyz", 3);
  Handle destination = NewHandleClear(8);
  Size offset = 0;
  EXPECT_EQ(AppendHandleBlock(destination, three, &offset), 0);
  EXPECT_EQ(offset, 4);  // the next block starts on an even offset
  EXPECT_EQ(AppendHandleBlock(destination, three, &offset), 4);
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(std::string(*destination, 8), std::string("xyz\0xyz\0", 8));
  EXPECT_EQ(AppendHandleBlock(destination, three, &offset), 8);  // no room: nothing written
  EXPECT_EQ(offset, 8);
  DisposeHandle(destination);
  DisposeHandle(three);
  DisposeHandle(source);
}

TEST(FontSizes, TheSizeMenuGivesASizeTheFontHas) {
  Str255 title;
  SetPascal(title, "Size");
  MenuHandle menu = NewMenu(11, title);
  ASSERT_NE(menu, nullptr);
  for (const char* item : {"9", "12", "18", "Other"}) {
    Str255 text;
    SetPascal(text, item);
    AppendMenu(menu, text);
  }
  InsertMenu(menu, 0);
  SInt16 size = 10;
  ParseFontSizeMenu(GetAppFont(), &size);
  EXPECT_TRUE(RealFont(GetAppFont(), size));
  if (RealFont(GetAppFont(), 12)) {
    EXPECT_EQ(size, 12);  // the nearest size above comes first
  }
  size = 10;
  ParseFontSizeMenu(-12345, &size);  // no such font: no size is real
  EXPECT_EQ(size, GetDefFontSize());
  DeleteMenu(11);
  DisposeMenu(menu);
}

}  // namespace
}  // namespace omtest
