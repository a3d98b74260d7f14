// Toolbox globals at start-up: each refusal's text and opening the program's resource file.
#include <gtest/gtest.h>

#include <string>

#include "platform/modules/modules.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/globals.h"
#include "platform/win32/framework.h"
#include "shell/resource_byte_order.h"
#include "shell/toolbox_globals.h"
#include "support/test_paths.h"

namespace {

TEST(ToolboxGlobals, EachRefusalHasItsText) {
  const struct {
    SInt16 error;
    UInt16 text;
  } cases[] = {{1, 7201}, {2, 7202}, {3, 7203}, {100, 7204}, {101, 7205}, {102, 7206}, {4, 7207}, {-1, 7207}};
  for (const auto& c : cases) EXPECT_EQ(ToolboxGlobalsErrorTextID(c.error), c.text) << c.error;
}

TEST(ToolboxGlobals, AcceptedGlobalsOpenTheProgramsResourceFile) {
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  win32::HMODULE library = win32::LoadLibraryA((nbtest::BinDir() + "/NKWinRes.DLL").c_str());
  ASSERT_NE(library, nullptr);
  win32::AfxSetResourceHandle(library);

  PlatformSetApplicationResourcePath((nbtest::BinDir() + "/no-such-file.RSR").c_str());
  const std::string boxBefore = PlatformLastMessageBox();
  EXPECT_FALSE(InitToolboxGlobals());
  EXPECT_EQ(PlatformLastMessageBox(), boxBefore);  // the globals were accepted; only the file is missing

  PlatformSetApplicationResourcePath((nbtest::BinDir() + "/Numbrook.RSR").c_str());
  ASSERT_TRUE(InitToolboxGlobals());
  EXPECT_EQ(PlatformToolboxGlobal(kToolboxGlobalsQuickDrawSlot), static_cast<void*>(&qd));
  EXPECT_NE(PlatformToolboxGlobal(kToolboxGlobalsScrapSlot), nullptr);
  EXPECT_GT(PlatformApplicationResFile(), 0);

  CloseResFile(PlatformApplicationResFile());
  win32::AfxSetResourceHandle(nullptr);
  win32::FreeLibrary(library);
}

}  // namespace
