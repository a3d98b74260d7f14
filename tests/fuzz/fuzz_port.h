/*
** The small off-screen port the drawing fuzz targets play into, made once
** per process: drawing cost must follow this port's size, not what the
** input asks for, so every target draws into the same 64 x 64 pixels.
*/
#ifndef NB_TESTS_FUZZ_FUZZ_PORT_H
#define NB_TESTS_FUZZ_FUZZ_PORT_H

#include "platform/quickdraw/quickdraw.h"

namespace nbfuzz {

constexpr int16_t kPortSide = 64;

inline GWorldPtr SmallPort() {
  static GWorldPtr port = [] {
    InitGraf(&qd.thePort);
    GWorldPtr made = nullptr;
    Rect bounds = {0, 0, kPortSide, kPortSide};
    NewGWorld(&made, 32, &bounds, nullptr, nullptr, 0);
    return made;
  }();
  return port;
}

}  // namespace nbfuzz

#endif
