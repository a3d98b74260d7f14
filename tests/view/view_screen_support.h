/*
** What the view screen tests share: closing a shown view with every
** window it left, reading the composed headless screen, and showing the
** view again on an SDL window over Xvfb to count the pixels that differ.
*/
#ifndef NB_TESTS_VIEW_VIEW_SCREEN_SUPPORT_H
#define NB_TESTS_VIEW_VIEW_SCREEN_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "om.h"
#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "support/xvfb_server.h"
#include "view_set.h"

namespace viewtest {

constexpr int kScreenPixelWaitMs = 10000;

/* Disposing a window leaves the device context its drawing made, so the
   view's goes first; then the view and every window left. */
inline void CloseShownView(ObjectID* view) {
  if (ViewRecord* v = GetViewPtrFromId(*view); v != nullptr && v->port != nullptr) win32::GdiReleasePort(v->port);
  if (OMValidObjectID(*view)) OMDisposeObject(view);
  *view = 0;
  while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
}

/* The screen's pixels, opaque, row by row from the top left. */
inline std::vector<uint32_t> ScreenPixels(GrafPtr screen, int width, int height) {
  std::vector<uint32_t> out;
  const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
  for (int v = 0; v < height; ++v)
    for (int h = 0; h < width; ++h) out.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)] | 0xFF000000u);
  return out;
}

/* Shows the view again (`show` answers whether it did) on an SDL window
   of the screen's size, counts the pixels that differ from `expected`,
   closes it (`close`) and puts the headless screen back. Answers the
   largest count when SDL or the view could not be shown. */
template <typename Show, typename Close>
size_t SdlPixelsDiffering(int16_t width, int16_t height, const std::vector<uint32_t>& expected, Show show,
                          Close close) {
  size_t differing = std::numeric_limits<size_t>::max();
  auto opened = nbdisplay::SdlDisplay::Open(width, height, "Numbrook");
  if (opened == nullptr) {
    ADD_FAILURE() << "SDL could not open a window on the Xvfb display";
  } else {
    auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
    InitWindows();
    if (show()) differing = nbtest::PixelsDifferingFromShown(sdl, expected, kScreenPixelWaitMs);
    else ADD_FAILURE() << "the view could not be shown over SDL";
    close();
  }
  nbdisplay::UseHeadless(width, height);
  InitWindows();
  return differing;
}

}  // namespace viewtest

#endif
