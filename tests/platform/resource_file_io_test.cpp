// The Resource Manager's file access under failure and hostile input: an
// update that cannot be written leaves the old file byte for byte and says
// why; folders, FIFOs, devices and oversized files in a resource file's
// place are refused at once; the replacement keeps the file's mode and
// never writes through a link planted beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/resources/resource_map.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::PStr;

std::string MapWithOneResource(uint8_t value) {
  nbres::ResourceFileImage image;
  nbres::ResourceEntry e;
  e.type = 'TEST';
  e.id = 128;
  e.data = {value, value, value};
  image.entries.push_back(e);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(nbres::WriteResourceFile(image, &bytes), noErr);
  return std::string(bytes.begin(), bytes.end());
}

class ResourceFileIOTest : public FilesTest {
 protected:
  void TearDown() override {
    for (SInt16 ref : resFiles_) CloseResFile(ref);
    FilesTest::TearDown();
  }
  SInt16 OpenPath(const std::string& path) {
    SInt16 ref = PlatformOpenResFilePath(path.c_str(), fsRdWrPerm);
    if (ref > 0) resFiles_.push_back(ref);
    return ref;
  }
  /* Changes the one resource of the current file, so the next update has
     something to write. */
  static void ChangeTheResource() {
    Handle h = Get1Resource('TEST', 128);
    ASSERT_NE(h, nullptr);
    SetHandleSize(h, 64);
    ASSERT_EQ(MemError(), noErr);
    std::memset(*h, 'N', 64);
    ChangedResource(h);
    ASSERT_EQ(ResError(), noErr);
  }
  std::vector<SInt16> resFiles_;
};

/* Each simulated failure, through both calls that write: the file keeps its
   old bytes exactly and the status is the one simulate.h documents. */
TEST_F(ResourceFileIOTest, FailedUpdateKeepsTheOldFileAndSaysWhy) {
  enum Failure { kDiskFull, kLocked, kReadOnlyFolder };
  struct Case {
    Failure failure;
    bool close;
    OSErr expected;
  };
  const Case cases[] = {
      {kDiskFull, false, dskFulErr}, {kDiskFull, true, dskFulErr},       {kLocked, false, fLckdErr},
      {kLocked, true, fLckdErr},     {kReadOnlyFolder, false, vLckdErr}, {kReadOnlyFolder, true, vLckdErr},
  };
  const std::string original = MapWithOneResource('o');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "failure " << c.failure << (c.close ? " on close" : " on update"));
    WriteDisk("prefs", original);
    const SInt16 ref = OpenPath(Path("prefs"));
    ASSERT_GT(ref, 0);
    ChangeTheResource();
    switch (c.failure) {
      case kDiskFull:
        PlatformSimulateDiskFull(100);
        break;
      case kLocked:
        PlatformSimulateLocked(Path("prefs"), true);
        break;
      case kReadOnlyFolder:
        PlatformSimulateReadOnlyFolder(dir_, true);
        break;
    }
    if (c.close) {
      std::erase(resFiles_, ref);
      CloseResFile(ref);
    } else {
      UpdateResFile(ref);
    }
    EXPECT_EQ(ResError(), c.expected);
    EXPECT_EQ(ReadDisk("prefs"), original);
    std::error_code ec;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_, ec), {}), 1) << "a temporary file was left";

    PlatformResetFileSimulation();
    if (!c.close) {
      UpdateResFile(ref);  // the change was kept: it goes out once the failure is gone
      EXPECT_EQ(ResError(), noErr);
      EXPECT_NE(ReadDisk("prefs"), original);
      std::erase(resFiles_, ref);
      CloseResFile(ref);
    }
  }
}

TEST_F(ResourceFileIOTest, ReplacementKeepsThePrivateModeAndIgnoresPlantedLinks) {
  WriteDisk("prefs", MapWithOneResource('o'));
  ASSERT_EQ(chmod(Path("prefs").c_str(), 0600), 0);
  // The old writer's fixed temporary name, planted as a link to a victim.
  WriteDisk("victim", "precious");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("prefs.nbtmp").c_str()), 0);

  const SInt16 ref = OpenPath(Path("prefs"));
  ASSERT_GT(ref, 0);
  ChangeTheResource();
  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  struct stat st;
  ASSERT_EQ(stat(Path("prefs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadDisk("victim"), "precious");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"prefs", "prefs.nbtmp", "victim"}));
}

/* Whatever stands in a resource file's place that is no regular file is
   refused at once with the status a missing file gets. A FIFO used to block
   the open for ever, /dev/zero to be read without end, a folder to throw. */
TEST_F(ResourceFileIOTest, NonRegularFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo.rsr").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder.rsr").c_str(), 0700), 0);
  // Larger than the layout's 32-bit offsets address; sparse, so it costs nothing.
  const int fd = open(Path("huge.rsr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(UINT32_MAX) + 1), 0);
  close(fd);

  struct Case {
    std::string path;
    OSErr expected;
  };
  const Case cases[] = {
      {Path("fifo.rsr"), resFNotFound},
      {Path("folder.rsr"), resFNotFound},
      {"/dev/zero", resFNotFound},
      {Path("huge.rsr"), mapReadErr},
  };
  const SInt16 before = CurResFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(OpenPath(c.path), -1);
    EXPECT_EQ(ResError(), c.expected);
    EXPECT_EQ(OpenResFile(PStr(c.path)), -1);  // the plug-in scan's way to a companion file
    EXPECT_EQ(ResError(), c.expected);
    EXPECT_EQ(CurResFile(), before);
  }
}

/* The same through FSSpecs, where the sidecar of a data file is what is
   read or created. */
TEST_F(ResourceFileIOTest, SidecarThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* name;
    bool fifo;
  };
  const Case cases[] = {{"folder.dat", false}, {"fifo.dat", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDisk(c.name, "data");
    const std::string sidecar = Path(std::string(c.name) + ".rsrc");
    ASSERT_EQ(c.fifo ? mkfifo(sidecar.c_str(), 0600) : mkdir(sidecar.c_str(), 0700), 0);

    EXPECT_EQ(HOpenResFile(vol_, dirID_, PStr(c.name), fsRdWrPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    HCreateResFile(vol_, dirID_, PStr(c.name));
    EXPECT_EQ(ResError(), dupFNErr);
    struct stat st;
    ASSERT_EQ(lstat(sidecar.c_str(), &st), 0);
    EXPECT_EQ(c.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
  }
  // The data file itself as a folder, or a FIFO named as a resource-only file.
  ASSERT_EQ(mkfifo(Path("lone.fifo").c_str(), 0600), 0);
  EXPECT_EQ(HOpenResFile(vol_, dirID_, PStr("lone.fifo"), fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
  HCreateResFile(vol_, dirID_, PStr("lone.fifo"));
  EXPECT_EQ(ResError(), dupFNErr);
}

TEST_F(ResourceFileIOTest, CreatedFileAppearsInTheCatalogueWithAnEmptyMap) {
  HCreateResFile(vol_, dirID_, PStr("new prefs"));
  ASSERT_EQ(ResError(), noErr);
  CInfoPBRec pb{};
  Str255 name;
  pb.ioNamePtr = name;
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  pb.ioFDirIndex = 1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(nbtest::Name(name), "new prefs");
  const std::string bytes = ReadDisk("new prefs");
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &image), noErr);
  EXPECT_TRUE(image.entries.empty());

  PlatformSimulateReadOnlyFolder(dir_, true);
  HCreateResFile(vol_, dirID_, PStr("refused"));
  EXPECT_EQ(ResError(), vLckdErr);
  EXPECT_FALSE(Exists("refused"));
}

}  // namespace
