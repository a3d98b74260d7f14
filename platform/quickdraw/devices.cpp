/*
** Screens as Color QuickDraw describes them. The program sees one device,
** the main screen: active, 32-bit direct pixels, its rectangle always the
** current qd.screenBits.bounds (the display sets that when it learns the
** screen's size). Colour indexes on direct pixels are the colours
** themselves, so white's index is 0xFFFFFF and black's is 0.
**
** The depth the main device reports (and MainScreenDepth answers) is 32
** unless a test sets another, to see how the program draws for a shallower
** screen; the pixels stay direct whatever it says.
**
** The system highlight colour is a low-memory global that starts as a light
** blue; palettes need no activating, since nothing here draws through a
** colour lookup table.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace {

constexpr int16_t kDirectDevice = 2;
constexpr int16_t kDirectPixelType = 16;
constexpr Fixed kSeventyTwoDpi = 0x00480000;
constexpr int16_t kDisplayDepth = 32;

int16_t gReportedDepth = kDisplayDepth;

GDevice gMainDevice;
GDPtr gMainDevicePtr = &gMainDevice;
PixMap gMainPixMap;
PixMapPtr gMainPixMapPtr = &gMainPixMap;

GDHandle MainDevice() {
  gMainDevice.gdType = kDirectDevice;
  gMainDevice.gdFlags = int16_t((1 << mainScreen) | (1 << screenDevice) | (1u << screenActive));
  gMainDevice.gdRect = qd.screenBits.bounds;
  gMainDevice.gdNextGD = nullptr;
  gMainPixMap.bounds = qd.screenBits.bounds;
  gMainPixMap.pixelType = kDirectPixelType;
  gMainPixMap.pixelSize = gReportedDepth;
  gMainPixMap.cmpCount = 3;
  gMainPixMap.cmpSize = 8;
  gMainPixMap.hRes = kSeventyTwoDpi;
  gMainPixMap.vRes = kSeventyTwoDpi;
  gMainDevice.gdPMap = &gMainPixMapPtr;
  return &gMainDevicePtr;
}

}  // namespace

extern "C" {

SInt16 MainScreenDepth(void) { return (*(*MainDevice())->gdPMap)->pixelSize; }

GDHandle GetDeviceList(void) { return MainDevice(); }
GDHandle GetMainDevice(void) { return MainDevice(); }
GDHandle GetNextDevice(GDHandle curDevice) { return curDevice ? (*curDevice)->gdNextGD : nullptr; }

GDHandle GetMaxDevice(const Rect* globalRect) {
  GDHandle main = MainDevice();
  Rect meet;
  if (globalRect == nullptr || !SectRect(globalRect, &(*main)->gdRect, &meet)) return nullptr;
  return main;
}

Boolean TestDeviceAttribute(GDHandle gdh, int16_t attribute) {
  if (gdh == nullptr || *gdh == nullptr || attribute < 0 || attribute > 15) return false;
  return (uint16_t((*gdh)->gdFlags) >> attribute) & 1;
}

int32_t Color2Index(const RGBColor* myColor) {
  return myColor ? int32_t(nbqd::PixelOf(*myColor) & 0xFFFFFF) : 0;
}

void ActivatePalette(GrafPtr /*srcWindow*/) {}

}  // extern "C"

bool PlatformSetMainScreenDepth(int16_t depth) {
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
      gReportedDepth = depth;
      return true;
    default:
      return false;
  }
}
