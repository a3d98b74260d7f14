// Enhanced metafiles: the header and record structure we write, playback
// into a rectangle, conversion to and from Windows metafiles, and damaged
// bits refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/little_endian.h"
#include "platform/quickdraw/quickdraw.h"
#include "gdi_fixture.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;

// Records a scene as an enhanced metafile, then checks its bytes, its playback and its conversion
// against the same scene drawn straight into a port. RecordScene supplies the metafile, EnhBits
// its bytes, and EnhWellFormed reads them without using the GDI code's own parser. Playback tests
// draw a reference, erase the port, play the metafile and compare the ASCII pictures. The port
// side and the recording frame both come from this constant, so a picture played into the whole
// port keeps its scale.
constexpr int16_t kSide = 48;

// The first call asks for the size and the second has to copy exactly that many bytes.
std::vector<uint8_t> EnhBits(HENHMETAFILE emf) {
  std::vector<uint8_t> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data()), bits.size());
  return bits;
}

/* An independent walk: header record first with the signature, nBytes and
   nRecords agreeing with the records, each size a positive multiple of
   four inside the bits, the end record last. */
::testing::AssertionResult EnhWellFormed(const std::vector<uint8_t>& b) {
  // The length test comes first because the header reads that follow rely on those 88 bytes.
  if (b.size() < 88 || nble::GetU32(&b[0]) != 1 || nble::GetU32(&b[4]) != 88)
    return ::testing::AssertionFailure() << "header record";
  if (nble::GetU32(&b[40]) != 0x464D4520 || nble::GetU32(&b[44]) != 0x10000) return ::testing::AssertionFailure() << "signature";
  if (nble::GetU32(&b[48]) != b.size()) return ::testing::AssertionFailure() << "nBytes";
  // The header counts as a record, so the count starts at one.
  uint32_t records = 1;
  size_t at = 88;
  while (at + 8 <= b.size()) {
    uint32_t type = nble::GetU32(&b[at]), size = nble::GetU32(&b[at + 4]);
    // A size below 8 could not hold the type and size fields, and zero would stop the walk from
    // advancing.
    if (size < 8 || size % 4 || at + size > b.size()) return ::testing::AssertionFailure() << "record at " << at;
    ++records;
    // Type 14 is the end record. It has to be 20 bytes long and finish exactly at the end of the
    // bits, and the count it completes has to equal the header's nRecords.
    if (type == 14) {
      if (at + size != b.size() || size != 20) return ::testing::AssertionFailure() << "end record";
      if (nble::GetU32(&b[52]) != records) return ::testing::AssertionFailure() << "nRecords " << records;
      return ::testing::AssertionSuccess();
    }
    at += size;
  }
  return ::testing::AssertionFailure() << "no end record";
}

void Scene(HDC dc) { nbtest::DrawGdiScene(dc, HS_CROSS); }

class GdiEnhanced : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(kSide, kSide);
    ASSERT_NE(port_, nullptr);
    dc_ = GdiCreatePortDC(port_);
  }
  void TearDown() override {
    DeleteDC(dc_);
    nbtest::DisposeTestPort(port_);
  }
  // The frame is the port's size in himetric, 1270 for 48 pixels. The caller owns the returned
  // metafile and deletes it.
  HENHMETAFILE RecordScene() {
    RECT frame = {0, 0, GdiPixelsToHimetric(kSide), GdiPixelsToHimetric(kSide)};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    EXPECT_NE(rec, nullptr);
    Scene(rec);
    return CloseEnhMetaFile(rec);
  }
  GrafPtr port_ = nullptr;
  HDC dc_ = nullptr;
};

TEST(GdiHimetric, ConvertsAtNinetySixPixelsPerInchRoundingHalfAway) {
  struct Case {
    LONG pixels, himetric;
  };
  // One pixel is 2540 / 96, or about 26.46 units, so 1 gives 26 and 3 gives 79 (79.375). Negative
  // values mirror positive ones.
  const Case cases[] = {{0, 0}, {96, 2540}, {1, 26}, {48, 1270}, {-1, -26}, {3, 79}};
  for (const Case& c : cases) EXPECT_EQ(GdiPixelsToHimetric(c.pixels), c.himetric) << c.pixels;
  EXPECT_EQ(GdiHimetricToPixels(2540), 96);
  // 13 units are 0.49 of a pixel and round to 0; 14 are 0.53 and round to 1.
  EXPECT_EQ(GdiHimetricToPixels(13), 0);
  EXPECT_EQ(GdiHimetricToPixels(14), 1);
}

TEST_F(GdiEnhanced, HeaderDescribesTheRecording) {
  HENHMETAFILE emf = RecordScene();
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> bits = EnhBits(emf);
  EXPECT_TRUE(EnhWellFormed(bits));
  ENHMETAHEADER h;
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), 88u);
  EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(h.rclFrame.right, 1270);
  EXPECT_EQ(h.rclFrame.bottom, 1270);
  EXPECT_EQ(h.nBytes, bits.size());
  EXPECT_EQ(h.nHandles, 4) << "the metafile itself, the pen, the hatch and the stock pen";
  // A null file name makes the copy in memory.
  HENHMETAFILE copy = CopyEnhMetaFileA(emf, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(EnhBits(copy), bits);
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiEnhanced, PlaysIntoItsFrameAsDrawnAndScales) {
  Scene(dc_);
  std::string direct = nbtest::PortAscii(port_);
  EraseRect(&port_->portRect);
  HENHMETAFILE emf = RecordScene();
  ASSERT_NE(emf, nullptr);
  RECT whole = {0, 0, kSide, kSide};
  EXPECT_TRUE(PlayEnhMetaFile(dc_, emf, &whole));
  EXPECT_TRUE(nbtest::PortMatches(port_, direct));
  EXPECT_EQ(GetMapMode(dc_), MM_TEXT) << "playing leaves the caller's mapping";

  /* Into the top-left quarter: nothing lands outside it but the half pixel
     that rounding the last row and column may give. */
  EraseRect(&port_->portRect);
  RECT quarter = {0, 0, kSide / 2, kSide / 2};
  EXPECT_TRUE(PlayEnhMetaFile(dc_, emf, &quarter));
  bool inside = false;
  for (int16_t v = 0; v < kSide; ++v)
    for (int16_t h = 0; h < kSide; ++h) {
      bool ink = (nbtest::PortPixel(port_, h, v) & 0xFFFFFF) != 0xFFFFFF;
      // The quarter covers columns and rows 0 to 23; index 24 is tolerated for rounding, and from
      // 25 on the port has to be blank.
      if (h > kSide / 2 || v > kSide / 2) EXPECT_FALSE(ink) << h << "," << v;
      else inside |= ink;
    }
  // Without this, a playback that drew nothing would pass the loop above.
  EXPECT_TRUE(inside);
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiEnhanced, APicturePlayedIntoARecordingLandsWhereItWouldOnTheScreen) {
  /* A 20-pixel picture with a mapping of its own (its window origin moved)
     and no pen, so that only placement and scale can differ. */
  const RECT innerFrame = {0, 0, GdiPixelsToHimetric(20), GdiPixelsToHimetric(20)};
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &innerFrame, nullptr);
  ASSERT_NE(rec, nullptr);
  SetWindowOrgEx(rec, 100, 100, nullptr);
  SelectObject(rec, GetStockObject(NULL_PEN));
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  // Less the window origin of 100, 100, the square runs from (2, 4) to (16, 18) within the
  // 20-pixel picture.
  Rectangle(rec, 102, 104, 116, 118);
  HENHMETAFILE inner = CloseEnhMetaFile(rec);
  ASSERT_NE(inner, nullptr);
  const RECT whole = {0, 0, kSide, kSide};
  // The first target is 20 pixels wide and keeps the scale; the second is 40 and doubles it,
  // moving the square's left edge from 2 to about 4 pixels inside the target.
  const RECT targets[] = {{10, 6, 30, 26}, {4, 4, 44, 44}};
  for (const RECT& target : targets) {
    SCOPED_TRACE(target.left);
    EraseRect(&port_->portRect);
    EXPECT_TRUE(PlayEnhMetaFile(dc_, inner, &target));
    const std::string direct = nbtest::PortAscii(port_);
    const RECT outerFrame = {0, 0, GdiPixelsToHimetric(kSide), GdiPixelsToHimetric(kSide)};
    HDC outerRec = CreateEnhMetaFileA(nullptr, nullptr, &outerFrame, nullptr);
    ASSERT_NE(outerRec, nullptr);
    // The picture is replayed into a second recording instead of the port. Playing that recording
    // at its own size has to give the pixels of the direct playback, so the inner mapping must
    // combine with the target rectangle.
    EXPECT_TRUE(PlayEnhMetaFile(outerRec, inner, &target));
    HENHMETAFILE outer = CloseEnhMetaFile(outerRec);
    ASSERT_NE(outer, nullptr);
    EraseRect(&port_->portRect);
    EXPECT_TRUE(PlayEnhMetaFile(dc_, outer, &whole));
    EXPECT_TRUE(nbtest::PortMatches(port_, direct));
    DeleteEnhMetaFile(outer);
  }
  DeleteEnhMetaFile(inner);
}

TEST_F(GdiEnhanced, ConvertsToWindowsMetafileAndBack) {
  HENHMETAFILE emf = RecordScene();
  ASSERT_NE(emf, nullptr);
  UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr);
  // A Windows metafile header alone takes 18 bytes, so more means there are records.
  ASSERT_GT(size, 18u);
  std::vector<uint8_t> wmf(size);
  ASSERT_EQ(GetWinMetaFileBits(emf, size, wmf.data(), MM_ANISOTROPIC, nullptr), size);
  /* The mapping comes first: MM_ANISOTROPIC, window origin, window extent. */
  EXPECT_EQ(nble::GetU16(&wmf[22]), 0x0103);
  EXPECT_EQ(nble::GetU16(&wmf[24]), MM_ANISOTROPIC);
  EXPECT_EQ(nble::GetU16(&wmf[30]), META_SETWINDOWORG);
  EXPECT_EQ(nble::GetU16(&wmf[40]), META_SETWINDOWEXT);
  // Windows metafile parameters are stored last first, so this is the vertical extent.
  EXPECT_EQ(nble::GetI16(&wmf[42]), kSide);
  HMETAFILE mf = SetMetaFileBitsEx(size, wmf.data());
  ASSERT_NE(mf, nullptr);

  /* Played under a caller's mapping of the window onto the port, the
     Windows metafile draws what the enhanced one draws. */
  RECT whole = {0, 0, kSide, kSide};
  PlayEnhMetaFile(dc_, emf, &whole);
  std::string fromEnh = nbtest::PortAscii(port_);
  EraseRect(&port_->portRect);
  // The metafile sets its own window origin and extent, but the viewport extent has to come from
  // the caller.
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetViewportExtEx(dc_, kSide, kSide, nullptr);
  EXPECT_TRUE(PlayMetaFile(dc_, mf));
  EXPECT_TRUE(nbtest::PortMatches(port_, fromEnh));

  // The extents given here become the frame of the converted metafile, checked below as 1270.
  METAFILEPICT pict = {MM_ANISOTROPIC, GdiPixelsToHimetric(kSide), GdiPixelsToHimetric(kSide), nullptr};
  HENHMETAFILE back = SetWinMetaFileBits(size, wmf.data(), nullptr, &pict);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(EnhWellFormed(EnhBits(back)));
  ENHMETAHEADER h;
  GetEnhMetaFileHeader(back, sizeof h, &h);
  EXPECT_EQ(h.rclFrame.right, GdiPixelsToHimetric(kSide));
  DeleteEnhMetaFile(back);
  DeleteMetaFile(mf);
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiEnhanced, DamagedBitsAreRefused) {
  HENHMETAFILE emf = RecordScene();
  const std::vector<uint8_t> good = EnhBits(emf);
  DeleteEnhMetaFile(emf);
  // Gives a copy of the good bits with one 32-bit field replaced, so each case starts from intact
  // data.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    nble::PutU32(&b[at], value);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bits;
  };
  // Offset 92 is the size field of the first record after the 88-byte header. 0x7FFFFFF0 is a
  // multiple of four, so it fails on its reach alone, and 10 is large enough for the two leading
  // fields, so it fails on alignment alone. Cutting 20 bytes removes exactly the end record.
  const Case cases[] = {
      {"empty", {}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 80)},
      {"end record missing", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"bad signature", with(40, 0x12345678)},
      {"header size past the bits", with(4, 0x10000)},
      {"nBytes disagrees", with(48, uint32_t(good.size() + 4))},
      {"first record size zero", with(92, 0)},
      {"first record size past the end", with(92, 0x7FFFFFF0)},
      {"first record size not a multiple of four", with(92, 10)},
      {"description outside the header", with(60, 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetEnhMetaFileBits(UINT(c.bits.size()), c.bits.data()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
  }
  /* A create-pen record too short for its fields loads, but will not play. */
  std::vector<uint8_t> shortPen = good;
  size_t at = 88;
  while (nble::GetU32(&shortPen[at]) != 38) at += nble::GetU32(&shortPen[at + 4]);
  nble::PutU32(&shortPen[at + 4], 12);
  // A create-pen record has 28 bytes; keeping 12 leaves the type, size and handle index but drops
  // the pen's description.
  shortPen.erase(shortPen.begin() + long(at + 12), shortPen.begin() + long(at + 28));
  // With nBytes corrected and the record count unchanged, the structure is still consistent, so
  // loading succeeds and the missing fields only matter on playback or conversion.
  nble::PutU32(&shortPen[48], uint32_t(shortPen.size()));
  HENHMETAFILE loaded = SetEnhMetaFileBits(UINT(shortPen.size()), shortPen.data());
  ASSERT_NE(loaded, nullptr);
  RECT whole = {0, 0, kSide, kSide};
  EXPECT_FALSE(PlayEnhMetaFile(dc_, loaded, &whole));
  EXPECT_EQ(GetWinMetaFileBits(loaded, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);
  DeleteEnhMetaFile(loaded);
  // A file name for the recording is refused.
  EXPECT_EQ(CreateEnhMetaFileA(nullptr, "/tmp/x.emf", nullptr, nullptr), nullptr);
}

}  // namespace
