// The program's picture drawn for the desktop's clipboard: its frame read
// from the picture's header (both version 2 forms), drawn at one pixel a
// point on white, refused when it names no usable frame, and encoded as a
// PNG that decodes to the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/display/desktop_picture.h"
#include "platform/gdi/gdi.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"

namespace {

constexpr uint32_t kDesktopWhite = 0xFFFFFF;
constexpr uint32_t kDesktopBlack = 0x000000;

/* A black box at (30, 40)-(50, 60) and a red one at (80, 200)-(100, 215)
   recorded in a picture of frame (10, 20)-(110, 220), as the scrap
   carries it: the opcodes without the size and frame in front. */
std::vector<UInt8> RecordedScrapPicture(bool extended) {
  InitGraf(&qd.thePort);
  const Rect bounds{0, 0, 200, 300};
  GWorldPtr world = nullptr;
  EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(world);
  const Rect frame{10, 20, 110, 220};
  PicHandle pic = nullptr;
  if (extended) {
    OpenCPicParams params{};
    params.srcRect = frame;
    params.hRes = params.vRes = 0x00480000;
    params.version = -2;
    pic = OpenCPicture(&params);
  } else {
    pic = OpenPicture(&frame);
  }
  const Rect black{30, 40, 50, 60};
  PaintRect(&black);
  RGBColor red = {0xFFFF, 0, 0};
  RGBForeColor(&red);
  const Rect redBox{80, 200, 100, 215};
  PaintRect(&redBox);
  ClosePicture();
  SetPort(saved);
  DisposeGWorld(world);
  std::vector<UInt8> bytes;
  if (pic == nullptr) return bytes;
  const size_t size = size_t(GetHandleSize(reinterpret_cast<Handle>(pic)));
  const auto* p = reinterpret_cast<const UInt8*>(*pic);
  bytes.assign(p + 10, p + size);
  KillPicture(pic);
  return bytes;
}

TEST(DesktopPicture, EitherHeaderGivesTheFrameAndThePictureDrawsInItOnWhite) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "OpenCPicture" : "OpenPicture");
    const nbdisplay::Raster r = nbdisplay::RasterOfScrapPicture(RecordedScrapPicture(extended));
    ASSERT_EQ(r.width, 200);
    ASSERT_EQ(r.height, 100);
    ASSERT_EQ(r.pixels.size(), 200u * 100u);
    auto at = [&](int h, int v) { return r.pixels[size_t(v - 10) * 200 + size_t(h - 20)]; };
    EXPECT_EQ(at(20, 10), kDesktopWhite) << "the frame's corner";
    EXPECT_EQ(at(40, 30), kDesktopBlack) << "the black box's first pixel";
    EXPECT_EQ(at(59, 49), kDesktopBlack) << "its last";
    EXPECT_EQ(at(60, 50), kDesktopWhite) << "just beyond it";
    EXPECT_EQ(at(207, 90), 0xFF0000u) << "the red box";
    EXPECT_EQ(at(219, 109), kDesktopWhite) << "the far corner";
  }
}

TEST(DesktopPicture, BytesNamingNoUsableFrameGiveNoPicture) {
  const std::vector<UInt8> good = RecordedScrapPicture(false);
  ASSERT_GT(good.size(), 30u);
  std::vector<UInt8> versionOne = {0x11, 0x01, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0xFF};
  std::vector<UInt8> cut(good.begin(), good.begin() + 20);
  std::vector<UInt8> empty = good;
  /* Right edge moved onto the left one: Fixed left at header byte 4, right at 12. */
  std::memcpy(empty.data() + 6 + 12, empty.data() + 6 + 4, 4);
  std::vector<UInt8> huge = good;
  const UInt8 far[4] = {0x7D, 0x00, 0x00, 0x00}; /* 32000 */
  std::memcpy(huge.data() + 6 + 12, far, 4);
  std::memcpy(huge.data() + 6 + 16, far, 4);
  for (const std::vector<UInt8>& bytes : {versionOne, cut, empty, huge, std::vector<UInt8>{}}) {
    const nbdisplay::Raster r = nbdisplay::RasterOfScrapPicture(bytes);
    EXPECT_EQ(r.width, 0);
    EXPECT_TRUE(r.pixels.empty());
  }
}

/* A drawing copied as an enhanced metafile: its frame, written in
   hundredths of a millimetre from the screen's pixels (1024 across 271 mm,
   768 down 203 mm), comes back as the same pixels, and the black box drawn
   in it lands where it was drawn. */
TEST(DesktopPicture, AnEnhancedMetafileDrawsAtItsFramesSizeInPixels) {
  using namespace win32;
  InitGraf(&qd.thePort);
  const RECT frame{2646, 1322, 2646 + 2382, 1322 + 1057}; /* (100, 50)-(190, 90) in pixels */
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 110, 60, 150, 80);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  std::vector<UInt8> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);

  const nbdisplay::Raster r = nbdisplay::RasterOfEnhancedMetafile(bits);
  ASSERT_EQ(r.width, 90);
  ASSERT_EQ(r.height, 40);
  auto at = [&](int h, int v) { return r.pixels[size_t(v) * 90 + size_t(h)]; };
  EXPECT_EQ(at(0, 0), kDesktopWhite);
  EXPECT_EQ(at(15, 15), kDesktopBlack) << "inside the box";
  EXPECT_EQ(at(60, 15), kDesktopWhite) << "right of it";
  EXPECT_EQ(at(15, 35), kDesktopWhite) << "below it";
  EXPECT_TRUE(nbdisplay::RasterOfEnhancedMetafile({1, 2, 3, 4}).pixels.empty()) << "no metafile";
}

TEST(DesktopPicture, ThePngDecodesToTheSamePixels) {
  nbdisplay::Raster r;
  r.width = 7;
  r.height = 3;
  for (int i = 0; i < r.width * r.height; ++i) r.pixels.push_back(uint32_t(i * 0x0A1B2C) & 0xFFFFFF);
  const std::vector<UInt8> png = nbdisplay::EncodePng(r);
  ASSERT_GT(png.size(), 8u);
  const UInt8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0);
  EXPECT_EQ(image.width, 7u);
  EXPECT_EQ(image.height, 3u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "an opaque picture";
  image.format = PNG_FORMAT_RGB;
  std::vector<UInt8> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  for (size_t i = 0; i < r.pixels.size(); ++i)
    EXPECT_EQ((uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2], r.pixels[i]) << i;

  EXPECT_TRUE(nbdisplay::EncodePng(nbdisplay::Raster{}).empty());
  nbdisplay::Raster cutShort = r;
  cutShort.pixels.pop_back();
  EXPECT_TRUE(nbdisplay::EncodePng(cutShort).empty());
}

}  // namespace
