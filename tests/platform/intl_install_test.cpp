// The international records come from the program's resource file: the
// compiled 'itl0'/'itl1' resources hold the United States formats and names
// at their offsets, and start-up installs copies that outlive the file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "platform/intl/intl_resources.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(Handle h, int offset, int count) { return std::string(*h + offset, size_t(count)); }
std::string Slot(Handle h, int offset) { return std::string(*h + offset + 1, size_t(UInt8((*h)[offset]))); }

class IntlInstall : public ::testing::Test {
 protected:
  void TearDown() override {
    IntlRestoreDefaultResources();
    DisposeIntlNumGlobal();
  }
  /* Opens a resource file, installs from the chain, closes the file. */
  OSErr InstallFrom(const std::string& path) {
    const SInt16 ref = PlatformOpenResFilePath(path.c_str(), 1);
    EXPECT_GT(ref, 0) << path;
    const OSErr err = PlatformInstallIntlResources();
    CloseResFile(ref);
    return err;
  }
};

TEST_F(IntlInstall, ProgramResourcesAreUnitedStatesEnglish) {
  EXPECT_EQ(GetIntlResource(kIntlNumberFormats), nullptr);  // nothing before start-up
  ASSERT_EQ(InstallFrom(nbtest::BinDir() + "/Numbrook.RSR"), noErr);

  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  ASSERT_NE(itl0, nullptr);
  ASSERT_EQ(GetHandleSize(itl0), 32);
  EXPECT_EQ(Bytes(itl0, 0, 12), std::string(".,,$\0\0\xD0\0\0/\xFF\x60", 12));
  EXPECT_EQ(Bytes(itl0, 12, 9), std::string("AM\0\0PM\0\0:", 9));
  EXPECT_EQ(Bytes(itl0, 21, 9), std::string(9, '\0'));  // no suffixes, not metric
  UInt16 version;
  std::memcpy(&version, *itl0 + 30, 2);
  EXPECT_EQ(version, 0x0001);
  EXPECT_FALSE(IsMetric());
  EXPECT_EQ(GetScriptManagerVariable(smRegionCode), 0);

  Handle itl1 = GetIntlResource(kIntlNames);
  ASSERT_NE(itl1, nullptr);
  ASSERT_EQ(GetHandleSize(itl1), 332);
  const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Slot(itl1, i * 16), days[i]);
  const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Slot(itl1, 112 + i * 16), months[i]);
  EXPECT_EQ(Bytes(itl1, 304, 4), std::string("\0\xC9\0\3", 4));
  EXPECT_EQ(Bytes(itl1, 308, 20), std::string("\0\0\0\0, \0\0 \0\0\0, \0\0\0\0\0\0", 20));
  std::memcpy(&version, *itl1 + 328, 2);
  EXPECT_EQ(version, 0x0001);
}

TEST_F(IntlInstall, AnotherCountrysCompiledRecordsAndInjectionOverThem) {
  const nbtest::TempFolder folder("nb-intl");
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/intl.nbres") << R"(
resource 'itl0' 0 {
  decimal "," thousands "." listSeparator ";" currency "DM" currencyFormat 0
  dateOrder 1 shortDateFormat 0xE0 dateSeparator "." timeCycle 0 timeFormat 0xC0
  morning "" evening "" timeSeparator ":" suffixes " Uhr" " Uhr" metric 255
  region 3 version 2
}
resource 'itl1' 0 {
  days "Sonntag" "Montag" "Dienstag" "Mittwoch" "Donnerstag" "Freitag" "Samstag"
  months "Januar" "Februar" "März" "April" "Mai" "Juni" "Juli" "August"
         "September" "Oktober" "November" "Dezember"
  suppressDay 0 longDateFormat 0 dayLeadingZero 255 abbreviationLength 2
  separators "" ", " ". " " " ""
  region 3 version 2
}
)";
  const std::string tool = nbtest::BinDir() + "/../tools/nb_rescomp";
  ASSERT_EQ(std::system(("'" + tool + "' -o '" + dir + "/de.rsr' '" + dir + "/intl.nbres'").c_str()), 0);
  ASSERT_EQ(InstallFrom(dir + "/de.rsr"), noErr);

  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  ASSERT_NE(itl0, nullptr);
  EXPECT_EQ(Bytes(itl0, 0, 6), std::string(",.;DM\0", 6));
  EXPECT_EQ(Bytes(itl0, 21, 8), " Uhr Uhr");
  EXPECT_TRUE(IsMetric());
  // The version word arrives big-endian on disk and is read in processor order.
  EXPECT_EQ(GetScriptManagerVariable(smRegionCode), 3);
  Handle itl1 = GetIntlResource(kIntlNames);
  EXPECT_EQ(Slot(itl1, 112 + 2 * 16), "M\x8Arz");  // Mac Roman a-umlaut

  Handle injected = NewHandleClear(32);
  ASSERT_EQ(IntlSetResource(kIntlNumberFormats, injected), noErr);
  EXPECT_EQ(GetIntlResource(kIntlNumberFormats), injected);
  IntlRestoreDefaultResources();
  EXPECT_EQ(GetIntlResource(kIntlNumberFormats), itl0);
  DisposeHandle(injected);
}

TEST_F(IntlInstall, MissingOrShortRecordsAreNotInstalled) {
  const nbtest::TempFolder folder("nb-intl");
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/intl.nbres") << "resource 'itl0' 0, hex { 2E2C }\n";
  const std::string tool = nbtest::BinDir() + "/../tools/nb_rescomp";
  ASSERT_EQ(std::system(("'" + tool + "' -o '" + dir + "/short.rsr' '" + dir + "/intl.nbres'").c_str()), 0);
  EXPECT_EQ(InstallFrom(dir + "/short.rsr"), resNotFound);
  EXPECT_EQ(GetIntlResource(kIntlNumberFormats), nullptr);
  EXPECT_EQ(GetIntlResource(kIntlNames), nullptr);
  EXPECT_FALSE(IsMetric());
}

}  // namespace
