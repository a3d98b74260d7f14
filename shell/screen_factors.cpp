/*
** Screen scale factors (see screen_factors.h).
*/
#include "shell/screen_factors.h"

#include "platform/win32/device_context.h"
#include "platform/win32/framework.h"

namespace {

constexpr double kDesignPixelsPerInch = 96.0;

double gHorizontal = 0.0;
double gVertical = 0.0;

/* The frame's context; before the frame exists the screen's, which
   answers the same. */
double PixelsPerInch(int index) {
  win32::CWinApp* app = win32::AfxGetApp();
  win32::CWindowDC dc(app != nullptr ? app->m_pMainWnd : nullptr);
  return dc.GetDeviceCaps(index);
}

}  // namespace

extern "C" {

double HorizontalScreenFactor(void) {
  if (gHorizontal == 0.0) gHorizontal = PixelsPerInch(win32::CDC::LOGPIXELSX) / kDesignPixelsPerInch;
  return gHorizontal;
}

double VerticalScreenFactor(void) {
  if (gVertical == 0.0) gVertical = PixelsPerInch(win32::CDC::LOGPIXELSY) / kDesignPixelsPerInch;
  return gVertical;
}
}

void ShellForgetScreenFactors() {
  gHorizontal = 0.0;
  gVertical = 0.0;
}
