// Plug-in discovery, registration parents first, and binding at the first
// message, with the fixture modules built beside the tests.
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "om_fixture.h"
#include "om_fixture_plugins.h"
#include "om_plugins.h"
#include "platform/resources/resource_manager.h"
#include "support/elf_cuts.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace omtest {
namespace {

namespace fs = std::filesystem;

class PluginTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    root_ = temp_.path();
    ASSERT_FALSE(root_.empty());
    folder_ = root_ + "/Plug-ins";
    fs::create_directory(folder_);
    RegisterBuiltInClasses(registry_);
    for (ClassID c = 1; c <= registry_->classCount; ++c) OMInitializeClass(c);
    ASSERT_TRUE(NewStartupClassList(&list_));
    ASSERT_TRUE(CopyBuiltInClassesToList(registry_, &list_));
  }
  void TearDown() override {
    DisposeStartupClassList(&list_);
    RegistryTest::TearDown();
  }
  void Install(const char* fixture, const std::string& as) {
    fs::copy_file(FixturePath(fixture), folder_ + "/" + as);
  }
  UInt32 Probe(ClassID c, OMStatus* status) {
    ProbeMessage m{};
    m.header.code = kFixtureProbe;
    *status = OMSendMessageToClass(&m.header, c);
    return m.value;
  }
  const OMClassEntry& Entry(ClassID c) {
    return reinterpret_cast<OMClassEntry*>(*registry_->classTable)[c - 1];
  }
  nbtest::TempFolder temp_{"nb-om-plugins"};
  std::string root_, folder_;
  StartupClassList list_{};
};

TEST_F(PluginTest, ScanRegistersParentsFirstAndRefusesWhatItCannotLoad) {
  Install("OMFixture.so", "Fixture.so");
  Install("OMFixtureOld.so", "Older.so");
  Install("OMNotPlugin.so", "Plain.so");
  std::ofstream(folder_ + "/Broken.so") << "not a library";
  std::ofstream(folder_ + "/Readme.txt") << "ignored";
  fs::copy_file(FixturePath("OMFixture.so"), root_ + "/Outside.so");
  fs::create_symlink(root_ + "/Outside.so", folder_ + "/Zlink.so");

  std::string companion = fs::canonical(folder_).string() + "/Fixture.rsr";
  ASSERT_EQ(PlatformCreateResFilePath(companion.c_str()), noErr);
  // A stray 'STR ' 0 in the companion file must not name a class whose
  // table entry names no string.
  SInt16 refNum = PlatformOpenResFilePath(companion.c_str(), 3);
  ASSERT_GT(refNum, 0);
  static const unsigned char kStray[] = {5, 'S', 't', 'r', 'a', 'y'};
  Handle stray = NewHandle(sizeof kStray);
  std::memcpy(*stray, kStray, sizeof kStray);
  static const unsigned char kNoName[1] = {0};
  AddResource(stray, 'STR ', 0, kNoName);
  UpdateResFile(refNum);
  CloseResFile(refNum);
  ScanPluginFolderPath(&list_, folder_.c_str());
  EXPECT_EQ(list_.libraryCount, 2u);  // the plain library was let go
  ASSERT_EQ(list_.folderCount, 1u);
  EXPECT_EQ(reinterpret_cast<PluginFolderRecord*>(*list_.folders)[0].fileCount, 5u);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().kind, 'c');
  EXPECT_EQ(nbtest::LastAlert().id, kPluginAlertID);
  EXPECT_EQ(list_.loadFailures, 2u);
  EXPECT_EQ(Text(list_.lastFailedName), "Zlink.so");  // the last of Broken.so, Zlink.so
  EXPECT_GT(PlatformResFileOfPath(companion.c_str()), 0);  // opened, and stays open

  AddClassRecordsParentsFirst(registry_, &list_);
  ClassID parent = OMLookupClassName('FxPa');
  ClassID child = OMLookupClassName('FxCh');
  ClassID orphan = OMLookupClassName('FxOr');
  ASSERT_NE(parent, 0u);
  ASSERT_NE(child, 0u);
  EXPECT_GT(parent, kBuiltInClassCount);
  EXPECT_LT(parent, child);
  EXPECT_EQ(OMGetParentClass(parent), kTObjectClass);
  EXPECT_EQ(OMGetParentClass(child), parent);
  EXPECT_EQ(OMGetParentClass(orphan), 0u);
  EXPECT_EQ(OMLookupClassName('FxMi'), 0u);  // its ordinal is not exported
  EXPECT_EQ(OMGetParentClass(OMLookupClassName('FoCh')), OMLookupClassName('FoPa'));
  Str255 oldName;
  OMGetNameOfClass(OMLookupClassName('FoCh'), true, oldName);
  EXPECT_EQ(Text(oldName), "Old child");
  OMGetNameOfClass(orphan, true, oldName);
  EXPECT_EQ(Text(oldName), "FxOr");  // no name in the table: the code stands in
  EXPECT_EQ(Entry(child).kind, kOMDispatchPluginBound);
  EXPECT_EQ(Entry(child).version, 0x200);
  EXPECT_EQ(list_.classCount, registry_->classCount);  // record i describes class i

  for (ClassID c = kBuiltInClassCount + 1; c <= registry_->classCount; ++c) OMInitializeClass(c);
  OMStatus status = 0;
  EXPECT_EQ(Probe(child, &status), kProbeBase + 1);
  EXPECT_EQ(status, kOMDone);
  OMMessage m{};
  m.code = 77;
  m.classID = orphan;
  EXPECT_EQ(OMInheritMessage(&m), kOMInvalidObject);  // a root: nowhere to inherit to
}

TEST_F(PluginTest, AnUnloadedLibraryIsBoundAtTheFirstMessageToAnyOfItsClasses) {
  Install("OMFixture.so", "Fixture.so");
  const std::string path = folder_ + "/Fixture.so";
  ClassID parent = OMAddUnloadedPluginClass(registry_, path.c_str(), 129, kTObjectClass, 'FxPa', nullptr);
  ClassID child = OMAddUnloadedPluginClass(registry_, path.c_str(), 128, parent, 'FxCh', nullptr);
  ClassID missing = OMAddUnloadedPluginClass(registry_, path.c_str(), 131, parent, 'FxMi', nullptr);
  for (ClassID c : {parent, child, missing}) {
    ASSERT_NE(c, 0u);
    // A cached class keeps the initialised flag without being sent message 1.
    reinterpret_cast<OMClassEntry*>(*registry_->classTable)[c - 1].flags = kOMClassInitialized;
  }
  EXPECT_EQ(Entry(child).kind, kOMDispatchPluginUnloaded);
  const std::string companion = folder_ + "/Fixture.rsr";
  ASSERT_EQ(PlatformCreateResFilePath(companion.c_str()), noErr);
  EXPECT_LE(PlatformResFileOfPath(companion.c_str()), 0);
  OMStatus status = 0;
  EXPECT_EQ(Probe(child, &status), kProbeBase + 1);
  EXPECT_EQ(status, kOMDone);
  EXPECT_GT(PlatformResFileOfPath(companion.c_str()), 0);  // opened with the library
  // The whole library was bound at once.
  EXPECT_EQ(Entry(parent).kind, kOMDispatchPluginBound);
  EXPECT_NE(Entry(parent).dispatcher, nullptr);
  ASSERT_EQ(registry_->moduleCount, 1u);
  EXPECT_NE(reinterpret_cast<OMModuleRecord*>(*registry_->moduleTable)[0].module, nullptr);
  for (int i = 0; i < 2; ++i) {
    Probe(missing, &status);
    EXPECT_EQ(status, kOMInvalidClass);
  }
  EXPECT_EQ(Probe(parent, &status), kProbeBase + 2);
}

TEST_F(PluginTest, AClassOfARemovedLibraryAnswersTwoEveryTime) {
  const std::string path = folder_ + "/Gone.so";
  ClassID first = OMAddUnloadedPluginClass(registry_, path.c_str(), 128, kTObjectClass, 'Gon1', nullptr);
  ClassID second = OMAddUnloadedPluginClass(registry_, path.c_str(), 129, kTObjectClass, 'Gon2', nullptr);
  for (ClassID c : {first, second}) {
    reinterpret_cast<OMClassEntry*>(*registry_->classTable)[c - 1].flags = kOMClassInitialized;
  }
  for (ClassID c : {first, first, second}) {
    OMStatus status = 0;
    Probe(c, &status);
    EXPECT_EQ(status, kOMInvalidClass) << c;
    EXPECT_EQ(Entry(c).kind, kOMDispatchPluginUnloaded) << c;  // tried again next time
  }
}

TEST_F(PluginTest, TheCompanionFileReplacesTheLastExtension) {
  Install("OMFixture.so", "Fix.ture.so");
  std::string companion = fs::canonical(folder_).string() + "/Fix.ture.rsr";
  ASSERT_EQ(PlatformCreateResFilePath(companion.c_str()), noErr);
  ScanPluginFolderPath(&list_, folder_.c_str());
  EXPECT_GT(PlatformResFileOfPath(companion.c_str()), 0);
  UInt64 time = 0;
  EXPECT_TRUE(GetFileLastWriteTime((folder_ + "/Fix.ture.so").c_str(), &time));
  EXPECT_GT(time, 116444736000000000ULL);  // after 1970 in 100-ns ticks since 1601
  EXPECT_FALSE(GetFileLastWriteTime((folder_ + "/none.so").c_str(), &time));
}

/* Every user reads one listing of the folder: the libraries' names in name
   order, nothing else. A folder whose entries change is listed again, both
   when it has long been settled and when the change comes in the same
   clock tick as the listing before it. */
TEST_F(PluginTest, TheFolderListingFollowsTheFolder) {
  for (const char* name : {"b.so", "a.so", ".so", "c.so.old", "notes.txt"}) std::ofstream(folder_ + "/" + name) << "x";
  std::string folder;
  std::vector<std::string> names;
  ASSERT_TRUE(ListPluginFolderPath(folder_.c_str(), &folder, &names));
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(folder_.c_str(), resolved), nullptr);
  EXPECT_EQ(folder, resolved);
  EXPECT_EQ(names, (std::vector<std::string>{"a.so", "b.so"}));

  std::ofstream(folder_ + "/0.so") << "x";
  ASSERT_TRUE(ListPluginFolderPath(folder_.c_str(), &folder, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"0.so", "a.so", "b.so"})) << "a change at once after a listing";

  /* A listing is kept only once the folder's times are two seconds old. */
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_TRUE(ListPluginFolderPath(folder_.c_str(), &folder, &names));
  ASSERT_TRUE(ListPluginFolderPath(folder_.c_str(), &folder, &names));
  EXPECT_EQ(names.size(), 3u) << "the kept listing";
  fs::remove(folder_ + "/a.so");
  ASSERT_TRUE(ListPluginFolderPath(folder_.c_str(), &folder, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"0.so", "b.so"})) << "a settled folder changed";

  EXPECT_FALSE(ListPluginFolderPath((root_ + "/none").c_str(), &folder, &names));
}

/* An interrupted copy of a plug-in used to crash start-up inside dlopen;
   every cut copy now counts as a library that did not load. */
TEST_F(PluginTest, PlugInsCutShortAreCountedAsNotLoaded) {
  const std::string image = nbtest::ReadWholeFile(nbtest::BinDir() + "/Plug-ins/BasicStat.so");
  const std::vector<size_t> cuts = nbtest::DamagingCuts(image);
  ASSERT_FALSE(cuts.empty());
  for (size_t cut : cuts) {
    std::ofstream(folder_ + "/Cut" + std::to_string(cut) + ".so", std::ios::binary) << image.substr(0, cut);
  }
  ScanPluginFolderPath(&list_, folder_.c_str());
  EXPECT_EQ(list_.loadFailures, cuts.size());
  EXPECT_EQ(list_.libraryCount, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 1);
}

/* The folder's name is UTF-8 on disk; the companion must open by that name
   and not through a Windows-1252 reading of it. */
TEST_F(PluginTest, CompanionsOpenUnderAFolderWithANonAsciiName) {
  const std::string folder = root_ + "/Jos\xC3\xA9/Plug-ins";
  fs::create_directories(folder);
  fs::copy_file(FixturePath("OMFixture.so"), folder + "/Fixture.so");
  const std::string companion = fs::canonical(folder).string() + "/Fixture.rsr";
  ASSERT_EQ(PlatformCreateResFilePath(companion.c_str()), noErr);
  ScanPluginFolderPath(&list_, folder.c_str());
  EXPECT_EQ(list_.loadFailures, 0u);
  EXPECT_EQ(list_.libraryCount, 1u);
  EXPECT_GT(PlatformResFileOfPath(companion.c_str()), 0);
}

/* A companion that is there but cannot be trusted or read refuses its
   library, at the scan and at binding alike; none of them may hang or crash. */
TEST_F(PluginTest, RefusedCompanionsCountAsLibrariesThatDidNotLoad) {
  std::ofstream(root_ + "/Outside.rsr") << "";
  ASSERT_EQ(PlatformCreateResFilePath((root_ + "/Outside.rsr").c_str()), noErr);
  Install("OMFixture.so", "Alink.so");
  fs::create_symlink(root_ + "/Outside.rsr", folder_ + "/Alink.rsr");
  Install("OMFixture.so", "Bfolder.so");
  fs::create_directory(folder_ + "/Bfolder.rsr");
  Install("OMFixture.so", "Cfifo.so");
  ASSERT_EQ(::mkfifo((folder_ + "/Cfifo.rsr").c_str(), 0600), 0);
  Install("OMFixture.so", "Ddamaged.so");
  std::ofstream(folder_ + "/Ddamaged.rsr") << "no resource map here, only some text";
  Install("OMFixture.so", "Edangling.so");
  fs::create_symlink(folder_ + "/nowhere.rsr", folder_ + "/Edangling.rsr");
  Install("OMFixture.so", "Good.so");
  const std::string good = fs::canonical(folder_).string() + "/Good.rsr";
  ASSERT_EQ(PlatformCreateResFilePath(good.c_str()), noErr);

  ScanPluginFolderPath(&list_, folder_.c_str());
  EXPECT_EQ(list_.loadFailures, 5u);
  EXPECT_EQ(Text(list_.lastFailedName), "Edangling.so");
  EXPECT_EQ(list_.libraryCount, 1u);
  EXPECT_GT(PlatformResFileOfPath(good.c_str()), 0);
  EXPECT_LE(PlatformResFileOfPath((root_ + "/Outside.rsr").c_str()), 0);

  const std::string fifoLibrary = folder_ + "/Cfifo.so";
  ClassID c = OMAddUnloadedPluginClass(registry_, fifoLibrary.c_str(), 128, kTObjectClass, 'FfCh', nullptr);
  ASSERT_NE(c, 0u);
  reinterpret_cast<OMClassEntry*>(*registry_->classTable)[c - 1].flags = kOMClassInitialized;
  OMStatus status = 0;
  Probe(c, &status);
  EXPECT_EQ(status, kOMInvalidClass);
  EXPECT_EQ(Entry(c).kind, kOMDispatchPluginUnloaded);  // tried again next time
}

}  // namespace
}  // namespace omtest
