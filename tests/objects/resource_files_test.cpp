/*
** TResourceFile and TResource: storing, replacing and reading resources
** through streams, the write-back rules, creating the fork, and the
** program-wide resource-file objects.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

constexpr ResType kType = FOUR_CHAR("TEST");

class ResourceFiles : public StreamsTest {
 protected:
  ObjectID NewResourceFile(const std::string& leaf) {
    ObjectID rf = NewFile(leaf, kTResourceFileClass);
    FSSpec spec = Spec(leaf);
    EXPECT_EQ(SetSpec(rf, &spec, 'Rand', 'pref'), kOMDone);
    EXPECT_EQ(Simple(rf, kFileCreate), kOMDone);
    return rf;
  }

  /* Stores `bytes` as resource (kType, id) the way the program does. */
  OMStatus Store(ObjectID rf, SInt16 id, const char* name, const std::string& bytes, UInt16 attributes = 0) {
    ObjectID r = OMNewObject(kTResourceClass, 0);
    EXPECT_NE(r, 0u);
    EXPECT_EQ(Redirect(r, rf), kOMDone);
    Str255 pname;
    SetPascal(pname, name);
    EXPECT_EQ(ResourceStreamSetResource(r, kType, id, pname, attributes), kOMDone);
    EXPECT_EQ(Write(r, bytes), kOMDone);
    EXPECT_EQ(SetLong(r, kFileSetEOF, SInt32(bytes.size())), kOMDone);
    OMStatus status = Simple(r, kStreamFlush);
    OMDisposeObject(&r);
    return status;
  }

  static OMStatus ById(ObjectID rf, SInt16 id, Handle* h) {
    ResourceByIDMessage m{};
    m.header.target = rf;
    m.header.code = kResourceFileGetByID;
    m.type = kType;
    m.id = id;
    OMStatus s = OMSendMessage(&m.header);
    *h = m.resource;
    return s;
  }

  static std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }
};

TEST_F(ResourceFiles, StoredResourceReplacesTheOldOneAndSurvivesClosing) {
  ObjectID rf = NewResourceFile("prefs");
  ASSERT_EQ(Store(rf, 128, "first", "payload"), kOMDone);
  Handle h = nullptr;
  ASSERT_EQ(ById(rf, 128, &h), kOMDone);
  EXPECT_EQ(Bytes(h), "payload");
  EXPECT_EQ(GetResAttrs(h) & 0x7C, 0);  // attributes 0 keep the defaults

  ASSERT_EQ(Store(rf, 128, "second", "newer bytes", 0x20), kOMDone);
  ASSERT_EQ(ById(rf, 128, &h), kOMDone);
  EXPECT_EQ(Bytes(h), "newer bytes");
  EXPECT_EQ(GetResAttrs(h) & 0x7C, 0x20);

  ResourceByNameMessage byName{};
  byName.header.target = rf;
  byName.header.code = kResourceFileGetByName;
  byName.type = kType;
  Str255 first, second;
  SetPascal(first, "first");
  SetPascal(second, "second");
  byName.name = first;
  EXPECT_EQ(OMSendMessage(&byName.header), resNotFound);
  byName.name = second;
  EXPECT_EQ(OMSendMessage(&byName.header), kOMDone);
  EXPECT_NE(byName.resource, nullptr);

  ResourceUniqueIDMessage unique{};
  unique.header.target = rf;
  unique.header.code = kResourceFileUniqueID;
  unique.type = kType;
  ASSERT_EQ(OMSendMessage(&unique.header), kOMDone);
  EXPECT_NE(unique.id, 128);

  /* The file was opened for each operation and left idle: close it for
     real, then read again from the disk. */
  ASSERT_EQ(Close(rf, true), kOMDone);
  EXPECT_EQ(RefNum(rf), -1);
  ASSERT_EQ(ById(rf, 128, &h), kOMDone);
  EXPECT_EQ(Bytes(h), "newer bytes");
  EXPECT_EQ(ById(rf, 129, &h), resNotFound);
  EXPECT_EQ(h, nullptr);
}

TEST_F(ResourceFiles, NilNameAnswersNotFoundWithoutOpeningTheFile) {
  ObjectID rf = NewResourceFile("prefs");
  ResourceByNameMessage m{};
  m.header.target = rf;
  m.header.code = kResourceFileGetByName;
  m.type = kType;
  m.name = nullptr;
  EXPECT_EQ(OMSendMessage(&m.header), resNotFound);
  EXPECT_EQ(RefNum(rf), -1);
  std::string got;
  EXPECT_EQ(Read(rf, 1, &got), kOMNotHandled);  // no byte access to a fork
}

TEST_F(ResourceFiles, FlushWritesBackOnlyDescribedChangedResources) {
  ObjectID rf = NewResourceFile("prefs");
  ObjectID undescribed = OMNewObject(kTResourceClass, 0);
  ASSERT_EQ(Redirect(undescribed, rf), kOMDone);
  ASSERT_EQ(Write(undescribed, "bytes"), kOMDone);
  EXPECT_EQ(Simple(undescribed, kStreamFlush), kOMDone);

  ObjectID unwritten = OMNewObject(kTResourceClass, 0);
  ASSERT_EQ(Redirect(unwritten, rf), kOMDone);
  Str255 empty = {0};
  ASSERT_EQ(ResourceStreamSetResource(unwritten, kType, 128, empty, 0), kOMDone);
  EXPECT_EQ(Simple(unwritten, kStreamFlush), kOMDone);

  Handle h = nullptr;
  EXPECT_EQ(ById(rf, 128, &h), resNotFound);
  EXPECT_EQ(ResourceStreamSetResource(unwritten, kType, 128, nullptr, 0), kOMUsageError);
  EXPECT_EQ(SetWord(unwritten, kStreamSetPermission, kStreamReadOnly), kOMUsageError);
}

TEST_F(ResourceFiles, CreatingTheForkAgainLeavesAnEmptyMapAndTheRecordsType) {
  ObjectID rf = NewResourceFile("prefs");
  ASSERT_EQ(Store(rf, 128, "", "old"), kOMDone);
  ASSERT_EQ(Close(rf, true), kOMDone);
  ASSERT_EQ(Simple(rf, kFileCreate), kOMDone);
  Handle h = nullptr;
  EXPECT_EQ(ById(rf, 128, &h), resNotFound);
  FInfo info{};
  FSSpec spec = Spec("prefs");
  ASSERT_EQ(HGetFInfo(vol_, dirID_, spec.name, &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR("pref"));
  EXPECT_EQ(info.fdCreator, FOUR_CHAR("Rand"));
}

TEST_F(ResourceFiles, ResourceStreamReadsReplacedContentsAndKeepsItsName) {
  ObjectID r = OMNewObject(kTResourceClass, 0);
  Handle h = NewHandle(5);
  std::memcpy(*h, "hello", 5);
  ASSERT_EQ(ResourceStreamSetContents(r, h), kOMDone);
  DisposeHandle(h);
  std::string got;
  ASSERT_EQ(Read(r, 5, &got), kOMDone);
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(ResourceStreamSetContents(r, nullptr), kOMUsageError);
  ASSERT_EQ(Close(r, true), kOMDone);

  Str255 name;
  SetPascal(name, "Colour table");
  ASSERT_EQ(OMSetNameString(r, name), kOMDone);
  unsigned char back[256];
  OMGetNameString(r, back);
  EXPECT_EQ(Text(back), "Colour table");
}

TEST_F(ResourceFiles, ProgramWideObjectsExistAndAMissingPreferencesFileFails) {
  EXPECT_TRUE(OMValidObjectID(ApplicationResourceFileObject));
  ASSERT_TRUE(OMValidObjectID(PreferencesFileObject));
  EXPECT_EQ(RefNum(PreferencesFileObject), -1);
  Handle h = nullptr;
  EXPECT_NE(ById(PreferencesFileObject, 128, &h), kOMDone);
  EXPECT_EQ(h, nullptr);
}

}  // namespace
}  // namespace omtest
