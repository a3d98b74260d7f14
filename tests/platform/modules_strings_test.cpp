// LoadStringA: the resource library's strings from its own file, a plug-in
// module's from its companion file, Windows truncation, and the resource
// chain left as it was found.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using win32::HMODULE;
using win32::LoadStringA;

std::string ResolvedLibrary(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

class ModuleStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = win32::LoadLibraryA((nbtest::BinDir() + "/NKWinRes.DLL").c_str());
    ASSERT_NE(library_, nullptr);
    libraryFile_ = ResolvedLibrary(nbtest::BinDir() + "/NKWinRes.rsr");
  }
  void TearDown() override { win32::FreeLibrary(library_); }

  std::string Load(HMODULE module, win32::UINT id, int max, int* length) {
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    *length = LoadStringA(module, id, buffer, max);
    return std::string(buffer);
  }

  HMODULE library_ = nullptr;
  std::string libraryFile_;
};

TEST_F(ModuleStrings, ResourceLibraryStringsAndWindowsTruncation) {
  const SInt16 current = CurResFile();
  const struct {
    win32::UINT id;
    int max;
    const char* text;
    int length;
  } cases[] = {
      {7200, 300, "Numbrook", 8},
      {7207, 300, "The system interface could not be started.", 42},
      {7200, 9, "Numbrook", 8},  // exactly fits with its terminator
      {7200, 8, "Numbroo", 7},   // one short: max - 1 characters
      {7200, 1, "", 0},
      {7212, 300, "", 0},  // no such string in an existing block
      {9999, 300, "", 0},  // no such block
  };
  for (const auto& c : cases) {
    int length = -1;
    EXPECT_EQ(Load(library_, c.id, c.max, &length), c.text) << c.id << "/" << c.max;
    EXPECT_EQ(length, c.length) << c.id << "/" << c.max;
  }
  char untouched = 'q';
  EXPECT_EQ(LoadStringA(library_, 7200, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'q');
  // Neither the current file nor the chain changed.
  EXPECT_EQ(CurResFile(), current);
  EXPECT_EQ(PlatformResFileOfPath(libraryFile_.c_str()), -1);
}

TEST_F(ModuleStrings, AnOpenFileStaysOpenAndTheCurrentFileIsRestored) {
  const SInt16 ref = PlatformOpenResFilePath(libraryFile_.c_str(), 1);
  ASSERT_GT(ref, 0);
  UseResFile(0);
  int length = 0;
  EXPECT_EQ(Load(library_, 7200, 300, &length), "Numbrook");
  EXPECT_EQ(CurResFile(), 0);
  EXPECT_EQ(PlatformResFileOfPath(libraryFile_.c_str()), ref);
  CloseResFile(ref);
}

TEST_F(ModuleStrings, PluginStringsComeFromItsCompanionFileInTheWindowsCharacterSet) {
  const nbtest::TempFolder folder("nb-modstr");
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  fs::copy_file(nbtest::BinDir() + "/Plug-ins/Anova.so", dir + "/Probe.so");
  std::ofstream(dir + "/probe.nbres") << "stringtable { 42 \"Caf\xC3\xA9 \xE2\x80\x93 table\" }\n";
  const std::string tool = nbtest::BinDir() + "/../tools/nb_rescomp";
  ASSERT_EQ(std::system(("'" + tool + "' -o '" + dir + "/Probe.rsr' '" + dir + "/probe.nbres'").c_str()), 0);

  HMODULE plugin = win32::LoadLibraryA((dir + "/Probe.so").c_str());
  ASSERT_NE(plugin, nullptr);
  int length = 0;
  // e acute 0xE9 and en dash 0x96 in Windows-1252.
  EXPECT_EQ(Load(plugin, 42, 300, &length), "Caf\xE9 \x96 table");
  EXPECT_EQ(length, 12);
  EXPECT_EQ(Load(plugin, 7200, 300, &length), "");  // the library's strings are not the module's

  // Without its companion file a module has no strings.
  fs::remove(dir + "/Probe.rsr");
  EXPECT_EQ(Load(plugin, 42, 300, &length), "");
  EXPECT_EQ(length, 0);
  win32::FreeLibrary(plugin);
  EXPECT_EQ(Load(plugin, 42, 300, &length), "");  // no longer a module
}

}  // namespace
