/*
** ASCII pictures of ports for QuickDraw tests.
*/
#include "support/qd_ascii.h"

#include <sstream>

#include "support/png_port.h"
#include "support/test_paths.h"

namespace nbtest {

GrafPtr NewTestPort(int16_t width, int16_t height) {
  InitGraf(&qd.thePort);
  Rect bounds = {0, 0, height, width};
  GWorldPtr port = nullptr;
  if (NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
  SetPort(port);
  return port;
}

void DisposeTestPort(GrafPtr port) { DisposeGWorld(port); }

uint32_t PortPixel(GrafPtr port, int16_t h, int16_t v) {
  const Rect& b = port->portBits.bounds;
  int pitch = (port->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(port->portBits.baseAddr);
  return pixels[size_t(v - b.top) * size_t(pitch) + size_t(h - b.left)];
}

std::string PortAscii(GrafPtr port) {
  const Rect& b = port->portBits.bounds;
  std::string out;
  for (int v = b.top; v < b.bottom; ++v) {
    for (int h = b.left; h < b.right; ++h) {
      uint32_t px = PortPixel(port, int16_t(h), int16_t(v)) & 0xFFFFFF;
      out += px == 0 ? '#' : px == 0xFFFFFF ? '.' : '?';
    }
    out += '\n';
  }
  return out;
}

::testing::AssertionResult PortMatches(GrafPtr port, const std::string& picture) {
  std::string expected;
  std::istringstream in(picture);
  std::string line;
  while (std::getline(in, line)) {
    std::string row;
    for (char c : line)
      if (c != ' ' && c != '\t') row += c;
    if (!row.empty()) expected += row + '\n';
  }
  std::string actual = PortAscii(port);
  if (actual == expected) return ::testing::AssertionSuccess();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "port";
  for (char& c : name)
    if (c == '/') c = '_';
  std::string path = BinDir() + "/qd_" + name + ".png";
  WritePortPng(port, path);
  return ::testing::AssertionFailure() << "expected:\n" << expected << "actual:\n" << actual
                                       << "(written to " << path << ")";
}

}  // namespace nbtest
