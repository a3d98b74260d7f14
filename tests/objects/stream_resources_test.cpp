/*
** Replacing a document's file through a fresh one beside it, giving the
** fresh one up, and never losing the original when either cannot be done;
** blocks of handles.
*/
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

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

/* The original keeps its name throughout: the new content goes to a fresh
   file beside it, which either takes its place whole or goes. */
TEST_F(FileAside, FreshFileReplacesTheOriginalWholeOrGoes) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "restored");
    WriteDisk("Report", "original");
    WriteDisk("Previous Report", "older");
    ObjectID old = StreamOn("Report");
    ObjectID fresh = 0;
    ASSERT_EQ(SetFileAside(old, &fresh), kOMDone);
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(OMGetObjectDocument(fresh), doc_);
    EXPECT_EQ(OMGetObjectDocument(old), OMGetDefaultDocument());
    FSSpec spec{};
    ASSERT_EQ(Info(fresh, &spec), kOMDone);
    const std::string beside = Text(spec.name);
    EXPECT_EQ(beside.rfind(".nb-", 0), 0u);
    ASSERT_EQ(StreamSetPermission(fresh, kStreamReadWrite), kOMDone);
    ASSERT_EQ(PositionStream(fresh, 0), kOMDone);
    ASSERT_EQ(DataStreamWrite(fresh, "new", 3), kOMDone);
    EXPECT_EQ(ReadDisk("Report"), "original") << "nothing is written into the original";

    if (commit) {
      ASSERT_EQ(CommitFileSetAside(old, fresh), kOMDone);
      EXPECT_EQ(ReadDisk("Report"), "new");
      ASSERT_EQ(Info(fresh, &spec), kOMDone);
      EXPECT_EQ(Text(spec.name), "Report");
      EXPECT_GT(StreamReturnRefNum(fresh), 0) << "open again under the name";
      OMDisposeObject(&fresh);
    } else {
      ASSERT_EQ(RestoreFileSetAside(old, &fresh), kOMDone);
      EXPECT_EQ(fresh, 0u);
      EXPECT_EQ(ReadDisk("Report"), "original");
    }
    EXPECT_FALSE(Exists(beside));
    EXPECT_EQ(ReadDisk("Previous Report"), "older");
    OMDisposeObject(&old);
    EXPECT_TRUE(Exists("Report")) << "disposing the old stream deletes nothing";
  }
}

/* Save As to a name no file has yet: the content goes to a fresh file
   beside it, which takes the name only once complete, with the mode a file
   made there would have; given up, it leaves no file under the name. */
TEST_F(FileAside, ANewNameGetsItsFileOnlyWhenTheContentIsComplete) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "restored");
    const FSSpec chosen = Spec("Chosen");
    ObjectID replaced = 0, fresh = 0;
    ASSERT_EQ(CreateDataFileStreamBeside(&chosen, 'NkBk', 'STFF', doc_, &fresh, &replaced), kOMDone);
    ASSERT_NE(replaced, 0u);
    ASSERT_NE(fresh, 0u);
    EXPECT_FALSE(Exists("Chosen")) << "nothing stands under the name while it is written";
    FSSpec spec{};
    ASSERT_EQ(Info(fresh, &spec), kOMDone);
    const std::string beside = Text(spec.name);
    EXPECT_EQ(beside.rfind(".nb-", 0), 0u);
    ASSERT_EQ(StreamSetPermission(fresh, kStreamReadWrite), kOMDone);
    ASSERT_EQ(PositionStream(fresh, 0), kOMDone);
    ASSERT_EQ(DataStreamWrite(fresh, "new", 3), kOMDone);
    EXPECT_FALSE(Exists("Chosen"));
    if (commit) {
      ASSERT_EQ(CommitFileSetAside(replaced, fresh), kOMDone);
      EXPECT_EQ(ReadDisk("Chosen"), "new");
      const mode_t mask = umask(022);
      umask(mask);
      struct stat st {};
      ASSERT_EQ(stat(Path("Chosen").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
      OMDisposeObject(&fresh);
    } else {
      ASSERT_EQ(RestoreFileSetAside(replaced, &fresh), kOMDone);
      EXPECT_FALSE(Exists("Chosen"));
    }
    EXPECT_FALSE(Exists(beside));
    OMDisposeObject(&replaced);
    std::filesystem::remove(Path("Chosen"));
  }
}

TEST_F(FileAside, NothingIsLostWhenNoFileCanBeMadeBesideIt) {
  WriteDisk("Report", "original");
  PlatformSimulateReadOnlyFolder(dir_, true);
  ObjectID old = StreamOn("Report");
  ObjectID fresh = 0;
  EXPECT_EQ(SetFileAside(old, &fresh), OMStatus(vLckdErr));
  EXPECT_EQ(fresh, 0u);
  EXPECT_EQ(ReadDisk("Report"), "original");
  EXPECT_EQ(OMGetObjectDocument(old), doc_);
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
