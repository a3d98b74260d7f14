/*
** The Toolbox start-up that runs the program, and the shell's way to it.
**
** The shell lies below the drawing layer, so it reaches both services of
** this file through the drawing hooks installed when the library loads:
** its run step starts the Toolbox here (which returns only when the
** program has ended) and its exit frees the GDI objects the drawing bridge
** keeps.
**
** QuickDraw and the Window Manager are started by the shell's instance
** initialisation already, since the frame's session needs them; starting
** them a second time would forget the ports and windows made since, so
** they are started here only when nothing has started them.
*/
#include "app_shell.h"
#include "rgb_colors.h"
#include "drawing_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/intl_resources.h"
#include "platform/menus/menus.h"
#include "platform/numerics/fenv.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/system/gestalt.h"
#include "platform/textedit/textedit.h"
#include "platform/win32/session.h"
#include "platform/windows/windows.h"
#include "view_items_gdi.h"

namespace {

constexpr UInt16 kStartFPUControlWord = 0x01FE;
/* The porting layer's setting that a start for automation turns off. */
constexpr SInt16 kAutomationSetting = 77;

bool gStartedForAutomation = false;

void RunToolboxFor(Boolean automation) {
  gStartedForAutomation = automation != 0;
  InitToolbox();
}

void ReleaseGdiCaches() {
  DeleteCachedGdiObjects();
  DeleteRotatedTextFont();
}

void InstallDrawingServices() {
  const DrawingHooks hooks{RunToolboxFor, ReleaseGdiCaches, DataSetCodePageFont};
  InstallDrawingHooks(&hooks);
}

[[maybe_unused]] const bool gInstalled = (InstallDrawingServices(), true);

}  // namespace

extern "C" void InitToolbox(void) {
  SetFPUControlWord(kStartFPUControlWord);
  const bool started = qd.thePort != nullptr;
  if (!started) InitGraf(&qd.thePort);
  InitFonts();
  if (!started) InitWindows();
  InitMenus();
  TEInit();
  InitDialogs(nullptr);
  InitAllPacks();
  ReadSystem3DColors();
  if (gStartedForAutomation) ASI_SystemValue(kSystemValueSet, kAutomationSetting, 0);
  StartApplication();
  DisposeIntlNumGlobal();
}
