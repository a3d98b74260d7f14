/*
** PNG output of a port's 32-bit buffer through libpng's simplified API.
*/
#include "platform/display/port_png.h"

#include <png.h>

#include <vector>

namespace nbdisplay {

bool WritePortPng(GrafPtr port, const std::string& path) {
  if (port == nullptr || port->portBits.baseAddr == nullptr) return false;
  const Rect& b = port->portBits.bounds;
  const int width = b.right - b.left;
  const int height = b.bottom - b.top;
  const int pitch = (port->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(port->portBits.baseAddr);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t px = pixels[size_t(y) * size_t(pitch) + size_t(x)];
      uint8_t* out = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      out[0] = uint8_t(px >> 16);
      out[1] = uint8_t(px >> 8);
      out[2] = uint8_t(px);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace nbdisplay
