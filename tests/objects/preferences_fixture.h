/*
** Fixture of the preferences and class cache tests: a private program
** folder with its own plug-in folder and a name for the preferences file,
** and starts and quits of the object manager around the preferences file
** as the start routine and the orderly end run them.
*/
#ifndef NB_TESTS_OBJECTS_PREFERENCES_FIXTURE_H
#define NB_TESTS_OBJECTS_PREFERENCES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "om.h"
#include "om_classes.h"
#include "om_plugins.h"
#include "om_preferences.h"
#include "support/recorded_alerts.h"
#include "app_paths.h"
#include "platform/files/paths.h"
#include "platform/files/simulate.h"
#include "support/string_lists.h"
#include "support/temp_folder.h"

namespace preftest {

constexpr char kPreferencesName[] = "Test Preferences";

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    savedAppFolder_ = PlatformApplicationFolder();
    app_ = temp_ / "App";
    plugins_ = app_ + "/Plug-ins";
    std::filesystem::create_directories(plugins_);
    PlatformSetApplicationFolder(app_);
    config_ = temp_ / "config";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = savedConfig != nullptr;
    if (hadConfig_) savedConfig_ = savedConfig;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    SetPluginFolderPath(plugins_);
    nbtest::SetIndString(kPreferencesNameList, kPreferencesNameItem, kPreferencesName);
    nbtest::RecordAlerts(1);
  }
  void TearDown() override {
    Quit();
    nbtest::StopRecordingAlerts();
    nbtest::ForgetIndStrings();
    SetPluginFolderPath("");
    PlatformSetApplicationFolder(savedAppFolder_);
    if (hadConfig_) setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    PlatformResetFileSimulation();
  }

  /* Start-up as far as the object manager goes: the preferences file, then
     the registry with every class installed. */
  OMStatus Start() {
    ProgramCacheState = 0;
    OpenPreferencesFile();
    OMInitGlobals();
    registry_ = OMCreateRegistry();
    OMSetDefaultDocument(0);
    return OMInstallClasses(registry_);
  }
  void Quit() {
    if (registry_ != nullptr) OMDisposeRegistry(&registry_, false);
    registry_ = nullptr;
    ClosePreferencesFile();
  }
  std::string PreferencesPath() const { return config_ + "/Numbrook/" + kPreferencesName; }

  nbtest::TempFolder temp_{"nb-preferences"};
  std::string savedAppFolder_, app_, plugins_, config_, savedConfig_;
  bool hadConfig_ = false;
  OMRegistry* registry_ = nullptr;
};

}  // namespace preftest

#endif
