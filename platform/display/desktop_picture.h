/*
** Pictures crossing to the desktop's clipboard: the program's picture, as
** the Scrap Manager puts it ("Mac-PICT": the opcodes without the size and
** frame in front of them), or the enhanced metafile every copied picture
** and drawing also goes out as, drawn at its own size and handed on as a
** PNG, the form other programs paste.
*/
#ifndef NB_PLATFORM_DISPLAY_DESKTOP_PICTURE_H
#define NB_PLATFORM_DISPLAY_DESKTOP_PICTURE_H

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace nbdisplay {

/* Pixels as 0x00RRGGBB, row after row. */
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

/* The most pixels a picture is drawn with for the desktop (a picture's
   frame may name up to 32767 x 32767 points). */
constexpr int64_t kMostDesktopPixels = int64_t(1) << 24;

/* The picture drawn on white at one pixel a point, the size of its frame;
   empty when the bytes name no frame (a version 1 picture, a cut header)
   the frame is empty, above kMostDesktopPixels or wider than a port can
   be. */
Raster RasterOfScrapPicture(const std::vector<UInt8>& bytes);
/* An enhanced metafile's bits (the clipboard's CF_ENHMETAFILE) played on
   white into its frame, the frame turned back into pixels at the screen's
   resolution as the program made it from them; empty as above, or when the
   bits are not a metafile. */
Raster RasterOfEnhancedMetafile(const std::vector<UInt8>& bits);
/* The raster as an 8-bit RGB PNG; empty when there is nothing to encode
   or the encoder fails. */
std::vector<UInt8> EncodePng(const Raster& raster);

}  // namespace nbdisplay

#endif
