/*
** Contents of the built-in system resource file (see system_resources.h).
**
** The 256-colour table is the usual system palette: a 6 x 6 x 6 cube of the
** levels FFFF, CCCC, 9999, 6666, 3333, 0000 (white first, black left out),
** then ramps of ten red, green, blue and grey levels (EE, DD, BB, AA, 88,
** 77, 55, 44, 22, 11), then black. The 16-colour table is the standard
** 4-bit palette. Each table's seed is its depth.
*/
#include "platform/resources/system_resources.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/big_endian.h"

namespace nbres {
namespace {

constexpr int16_t kIBeamCursor = 1;
constexpr int16_t kCrossCursor = 2;
constexpr int16_t kWatchCursor = 4;

struct CursorData {
  int16_t id;
  std::array<uint16_t, 16> data;
  std::array<uint16_t, 16> mask;
  int16_t hotV, hotH;
};

const CursorData kCursors[] = {
    {kIBeamCursor,
     {0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
      0x0100, 0x0280, 0x0C60, 0x0000},
     {0x0C60, 0x0380, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
      0x0100, 0x0380, 0x0C60, 0x0000},
     7, 7},
    {kCrossCursor,
     {0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0xFFFE, 0x0100, 0x0100, 0x0100, 0x0100,
      0x0100, 0x0100, 0x0100, 0x0000},
     {0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0xFFFE, 0x0100, 0x0100, 0x0100, 0x0100,
      0x0100, 0x0100, 0x0100, 0x0000},
     7, 7},
    {kWatchCursor,
     {0x07C0, 0x07C0, 0x1FF0, 0x2108, 0x4104, 0x4104, 0x410E, 0x41C4, 0x4004, 0x4004, 0x2008, 0x1FF0,
      0x07C0, 0x07C0, 0x0000, 0x0000},
     {0x07C0, 0x07C0, 0x1FF0, 0x3FF8, 0x7FFC, 0x7FFC, 0x7FFE, 0x7FFC, 0x7FFC, 0x7FFC, 0x3FF8, 0x1FF0,
      0x07C0, 0x07C0, 0x0000, 0x0000},
     7, 7},
};

struct Rgb {
  uint16_t r, g, b;
};

const Rgb kSixteenColours[16] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0xFC00, 0xF37D, 0x052F}, {0xFFFF, 0x648A, 0x028C}, {0xDD6B, 0x08C2, 0x06A2},
    {0xF2D7, 0x0856, 0x84EC}, {0x46E3, 0x0000, 0xA53E}, {0x0000, 0x0000, 0xD400}, {0x0241, 0xAB54, 0xEAFF},
    {0x1F21, 0xB793, 0x1431}, {0x0000, 0x64AF, 0x11B0}, {0x5600, 0x2C9D, 0x0524}, {0x90D7, 0x7160, 0x3A34},
    {0xC000, 0xC000, 0xC000}, {0x8000, 0x8000, 0x8000}, {0x4000, 0x4000, 0x4000}, {0x0000, 0x0000, 0x0000},
};

std::vector<Rgb> SystemPalette256() {
  static const uint16_t kCubeLevels[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
  static const uint16_t kRampLevels[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                           0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
  std::vector<Rgb> colours;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        if (r != 5 || g != 5 || b != 5) colours.push_back({kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]});
  for (uint16_t level : kRampLevels) colours.push_back({level, 0, 0});
  for (uint16_t level : kRampLevels) colours.push_back({0, level, 0});
  for (uint16_t level : kRampLevels) colours.push_back({0, 0, level});
  for (uint16_t level : kRampLevels) colours.push_back({level, level, level});
  colours.push_back({0, 0, 0});
  return colours;
}

ResourceEntry ColourTable(int16_t id, const std::vector<Rgb>& colours) {
  ResourceEntry e;
  e.type = 'clut';
  e.id = id;
  nbbe::AppendU16(&e.data, 0);
  nbbe::AppendU16(&e.data, uint16_t(id)); /* seed */
  nbbe::AppendU16(&e.data, 0);            /* flags */
  nbbe::AppendU16(&e.data, uint16_t(colours.size() - 1));
  for (size_t i = 0; i < colours.size(); ++i) {
    nbbe::AppendU16(&e.data, uint16_t(i));
    nbbe::AppendU16(&e.data, colours[i].r);
    nbbe::AppendU16(&e.data, colours[i].g);
    nbbe::AppendU16(&e.data, colours[i].b);
  }
  return e;
}

}  // namespace

ResourceFileImage BuildSystemResources() {
  ResourceFileImage image;
  for (const CursorData& c : kCursors) {
    ResourceEntry e;
    e.type = 'CURS';
    e.id = c.id;
    for (uint16_t row : c.data) nbbe::AppendU16(&e.data, row);
    for (uint16_t row : c.mask) nbbe::AppendU16(&e.data, row);
    nbbe::AppendU16(&e.data, uint16_t(c.hotV));
    nbbe::AppendU16(&e.data, uint16_t(c.hotH));
    image.entries.push_back(std::move(e));
  }
  image.entries.push_back(ColourTable(4, std::vector<Rgb>(std::begin(kSixteenColours), std::end(kSixteenColours))));
  image.entries.push_back(ColourTable(8, SystemPalette256()));
  return image;
}

}  // namespace nbres
