/*
** What picture recording and playback share: the opcodes and constants of
** the stored picture format.
**
** Stored layout relied on by documents, ".pict" export and the clipboard:
** i16 size (low 16 bits of the byte count), Rect frame, then big-endian
** opcodes; version 2 opcodes are two bytes and every opcode starts on an
** even offset.
*/
#ifndef NB_PLATFORM_QUICKDRAW_PICTURE_FORMAT_H
#define NB_PLATFORM_QUICKDRAW_PICTURE_FORMAT_H

#include <cstdint>

#include "platform/quickdraw/quickdraw.h"

namespace nbqd::pict {

/* Opcodes. */
enum : uint16_t {
  kOpNop = 0x0000,
  kOpClip = 0x0001,
  kOpBkPat = 0x0002,
  kOpTxFont = 0x0003,
  kOpTxFace = 0x0004,
  kOpTxMode = 0x0005,
  kOpSpExtra = 0x0006,
  kOpPnSize = 0x0007,
  kOpPnMode = 0x0008,
  kOpPnPat = 0x0009,
  kOpFillPat = 0x000A,
  kOpOvSize = 0x000B,
  kOpOrigin = 0x000C,
  kOpTxSize = 0x000D,
  kOpFgColor = 0x000E,
  kOpBkColor = 0x000F,
  kOpTxRatio = 0x0010,
  kOpVersion = 0x0011,
  kOpPnLocHFrac = 0x0015,
  kOpChExtra = 0x0016,
  kOpRGBFgCol = 0x001A,
  kOpRGBBkCol = 0x001B,
  kOpHiliteMode = 0x001C,
  kOpHiliteColor = 0x001D,
  kOpDefHilite = 0x001E,
  kOpOpColor = 0x001F,
  kOpLine = 0x0020,
  kOpLineFrom = 0x0021,
  kOpShortLine = 0x0022,
  kOpShortLineFrom = 0x0023,
  kOpLongText = 0x0028,
  kOpDHText = 0x0029,
  kOpDVText = 0x002A,
  kOpDHDVText = 0x002B,
  kOpRect = 0x0030,
  kOpSameRect = 0x0038,
  kOpRRect = 0x0040,
  kOpSameRRect = 0x0048,
  kOpOval = 0x0050,
  kOpSameOval = 0x0058,
  kOpArc = 0x0060,
  kOpSameArc = 0x0068,
  kOpPoly = 0x0070,
  kOpRgn = 0x0080,
  kOpBitsRect = 0x0090,
  kOpBitsRgn = 0x0091,
  kOpPackBitsRect = 0x0098,
  kOpPackBitsRgn = 0x0099,
  kOpDirectBitsRect = 0x009A,
  kOpDirectBitsRgn = 0x009B,
  kOpShortComment = 0x00A0,
  kOpLongComment = 0x00A1,
  kOpEndPic = 0x00FF,
  kOpHeader = 0x0C00,
};

constexpr uint16_t kVersion2Word = 0x02FF;
constexpr int16_t kExtendedVersion2 = -2;
constexpr int16_t kVersion2 = -1;
constexpr Fixed kSeventyTwoDpi = 0x00480000;
constexpr int32_t kPicHeaderBytes = 10;
constexpr int32_t kMaxTextChunk = 255;
constexpr int16_t kPutChunk = 0x4000;
constexpr int16_t kPixMapVersion = 0;
constexpr int16_t kUnpacked = 1;
constexpr int16_t kDirectPixelType = 16;
constexpr int32_t kRowBytesPackLimit = 8;
constexpr int32_t kLongRowCount = 250;
constexpr uint32_t kPixMapBaseAddrMarker = 0x000000FF;

}  // namespace nbqd::pict

#endif
