// Resource files by FSSpec: where a file's resource fork lives (its
// own bytes for a resource-only file, a sidecar beside a data file), that
// HOpenResFile, HCreateResFile and HOpenRF agree on it, and the statuses.
#include "files_fixture.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

using nbtest::FilesTest;
using nbtest::PStr;

class ResForkTest : public FilesTest {
 protected:
  void TearDown() override {
    for (SInt16 ref : resFiles_) CloseResFile(ref);
    FilesTest::TearDown();
  }
  SInt16 OpenRes(const std::string& name, SInt8 permission = fsCurPerm) {
    SInt16 ref = HOpenResFile(vol_, dirID_, PStr(name), permission);
    if (ref > 0) resFiles_.push_back(ref);
    return ref;
  }
  void CloseRes(SInt16 ref) {
    std::erase(resFiles_, ref);
    CloseResFile(ref);
  }
  /* Adds one 'TEST' 128 resource holding `bytes` to the current file. */
  static void AddTestResource(const std::string& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, 'TEST', 128, PStr(""));
    ASSERT_EQ(ResError(), noErr);
  }
  SInt32 RsrcForkLength(const std::string& name) {
    SInt16 rf;
    SInt32 eof = -1;
    EXPECT_EQ(HOpenRF(vol_, dirID_, PStr(name), fsRdPerm, &rf), noErr);
    EXPECT_EQ(GetEOF(rf, &eof), noErr);
    FSClose(rf);
    return eof;
  }
  std::vector<SInt16> resFiles_;
};

TEST_F(ResForkTest, ResourceOnlyFileHoldsTheMapAsItsWholeContent) {
  HCreateResFile(vol_, dirID_, PStr("Prefs"));
  ASSERT_EQ(ResError(), noErr);
  ASSERT_TRUE(Exists("Prefs"));
  EXPECT_FALSE(Exists("Prefs.rsrc"));
  SInt16 ref = OpenRes("Prefs");
  ASSERT_GT(ref, 0);
  EXPECT_EQ(CurResFile(), ref);
  AddTestResource("abc");
  CloseRes(ref);

  // Big-endian header: data at 256, so the file starts 00 00 01 00.
  const std::string disk = ReadDisk("Prefs");
  ASSERT_GE(disk.size(), 16u);
  EXPECT_EQ(disk.substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_FALSE(Exists("Prefs.rsrc"));
  // The plain resource fork is the same bytes.
  EXPECT_EQ(RsrcForkLength("Prefs"), SInt32(disk.size()));

  ref = OpenRes("Prefs", fsRdPerm);
  ASSERT_GT(ref, 0);
  Handle h = Get1Resource('TEST', 128);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 3), "abc");
}

TEST_F(ResForkTest, DataFileKeepsItsResourcesInTheSidecar) {
  WriteDisk("Sheet.nkd", "data of the document, not a resource map at all");
  HCreateResFile(vol_, dirID_, PStr("Sheet.nkd"));
  ASSERT_EQ(ResError(), noErr);
  ASSERT_TRUE(Exists("Sheet.nkd.rsrc"));
  SInt16 ref = OpenRes("Sheet.nkd");
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Count1Resources('TEST'), 0);
  AddTestResource("xyz");
  CloseRes(ref);
  EXPECT_EQ(ReadDisk("Sheet.nkd"), "data of the document, not a resource map at all");
  EXPECT_EQ(RsrcForkLength("Sheet.nkd"), SInt32(ReadDisk("Sheet.nkd.rsrc").size()));

  // An empty new file is taken for a data file too, so data written after
  // its map cannot overwrite the map.
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("New.nkd"), 'Rand', 'DOBJ'), noErr);
  HCreateResFile(vol_, dirID_, PStr("New.nkd"));
  ASSERT_EQ(ResError(), noErr);
  EXPECT_TRUE(Exists("New.nkd.rsrc"));
  EXPECT_EQ(ReadDisk("New.nkd"), "");
}

TEST_F(ResForkTest, EmptyingThroughThePlainForkThenCreatingGivesAnEmptyMap) {
  HCreateResFile(vol_, dirID_, PStr("Cache"));
  SInt16 ref = OpenRes("Cache");
  ASSERT_GT(ref, 0);
  AddTestResource("old");
  CloseRes(ref);

  // The way the program resets a resource file it does not hold open.
  SInt16 rf;
  ASSERT_EQ(HOpenRF(vol_, dirID_, PStr("Cache"), fsCurPerm, &rf), noErr);
  ASSERT_EQ(SetEOF(rf, 0), noErr);
  ASSERT_EQ(FSClose(rf), noErr);
  HCreateResFile(vol_, dirID_, PStr("Cache"));
  EXPECT_EQ(ResError(), noErr);

  ref = OpenRes("Cache");
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Count1Resources('TEST'), 0);
}

TEST_F(ResForkTest, FailuresAnswerMinusOneAndTheToolboxStatus) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("Empty"), 'Rand', 'TEXT'), noErr);
  WriteDisk("Plain.txt", "just some text that is longer than a header");
  WriteDisk("Doc", "data");
  WriteDisk("Doc.rsrc", std::string(64, '\x7F'));
  // A header whose areas fit but whose map is nonsense: resource-only, damaged.
  std::string damaged(16 + 30, '\0');
  damaged[3] = 16;    // data offset 16
  damaged[7] = 16;    // map offset 16
  damaged[15] = 30;   // map length 30
  damaged[16 + 25] = 200;  // type list far past the map
  WriteDisk("Damaged", damaged);
  ASSERT_EQ(mkdir(Path("Folder").c_str(), 0755), 0);

  const struct {
    const char* name;
    OSErr status;
  } cases[] = {
      {"Missing", fnfErr},  {"Empty", eofErr},    {"Plain.txt", eofErr},
      {"Doc", mapReadErr},  {"Damaged", mapReadErr}, {"Folder", fnfErr},
      {"NoSuchFolder/x", dirNFErr},
  };
  const SInt16 before = CurResFile();
  for (const auto& c : cases) {
    EXPECT_EQ(OpenRes(c.name), -1) << c.name;
    EXPECT_EQ(ResError(), c.status) << c.name;
    EXPECT_EQ(CurResFile(), before) << c.name;
  }
  EXPECT_EQ(HOpenResFile(-5, dirID_, PStr("Doc"), fsCurPerm), -1);
  EXPECT_EQ(ResError(), nsvErr);
}

TEST_F(ResForkTest, CreateLeavesExistingMapsAloneAndHonoursProtectedFolders) {
  HCreateResFile(vol_, dirID_, PStr("Prefs"));
  ASSERT_EQ(ResError(), noErr);
  const std::string first = ReadDisk("Prefs");
  HCreateResFile(vol_, dirID_, PStr("Prefs"));
  EXPECT_EQ(ResError(), dupFNErr);
  EXPECT_EQ(ReadDisk("Prefs"), first);

  ASSERT_EQ(mkdir(Path("Folder").c_str(), 0755), 0);
  HCreateResFile(vol_, dirID_, PStr("Folder"));
  EXPECT_EQ(ResError(), dupFNErr);

  PlatformSimulateReadOnlyFolder(dir_, true);
  HCreateResFile(vol_, dirID_, PStr("Other"));
  EXPECT_EQ(ResError(), vLckdErr);
  EXPECT_FALSE(Exists("Other"));
}

}  // namespace
