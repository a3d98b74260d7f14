/*
** The window side's test fixture: a headless screen, the program's resource file
** in the program's byte order, a registry with the program's classes, the
** window layer's state fresh, and alerts answered by the test (1 unless it
** says otherwise). The resource files the fixture and the installation
** opened are closed again, and only those.
*/
#ifndef NB_TESTS_SHELL_WINDOW_FIXTURE_H
#define NB_TESTS_SHELL_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <set>

#include "om.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "shell/window_layer_internal.h"
#include "support/open_resource_files.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"

namespace shelltest {

class LayerTest : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    filesBefore_ = nbtest::OpenResourceFiles();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    programFile_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(programFile_, 0);
    OMInitGlobals();
    registry_ = OMCreateRegistry();
    ASSERT_NE(registry_, nullptr);
    OMSetDefaultDocument(0);
    ASSERT_EQ(OMInstallClasses(registry_), kOMDone);
    /* Installing may open further files; the program's own comes first. */
    UseResFile(programFile_);
    WLResetLayerState();
    nbtest::RecordAlerts(1);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    OMDisposeRegistry(&registry_, false);
    OMSetDefaultDocument(0);
    WLResetLayerState();
    nbtest::CloseResourceFilesOpenedSince(filesBefore_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    HeadlessScreen::TearDown();
  }

  SInt16 programFile_ = 0;
  OMRegistry* registry_ = nullptr;
  std::set<SInt16> filesBefore_;
};

}  // namespace shelltest

#endif
