/*
** Metafile units, recording a drawing as EMF and WMF, the ".emf" and
** ".wmf" content as the GDI's own readers take it back, and metafiles taken
** from and played off the clipboard.
*/
#include <cmath>

#include "draw_fixture.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/scrap/scrap.h"
#include "platform/win32/system_calls.h"
#include "support/qd_ascii.h"
#include "view_items_metafiles.h"

namespace drawtest {
namespace {

using namespace win32;

// At 1024 pixels over 320 mm, and 768 over 240 mm, a pixel is 31.25 hundredths of a millimetre
// both ways, so 1000 pixels give 31250. The rectangles are left, top, right, bottom, and
// ConvertRectToHimetric rewrites them in place, which is why each case is copied first. A bottom
// of 2 gives 62.5, stored as 63, so halves round away from zero too.
TEST(MetafileUnits, DeviceAndFixedConversionsRoundBothWays) {
  struct Case {
    SInt32 in[4];
    SInt16 direction;
    SInt32 out[4];
  };
  const Case cases[] = {
      {{0, 0, 1000, 768}, kPixelsToHimetric, {0, 0, 31250, 24000}},
      {{0, 0, 31250, 24000}, kHimetricToPixels, {0, 0, 1000, 768}},
      {{-3, 1, 3, 2}, kPixelsToHimetric, {-94, 31, 94, 63}},   // -93.75 rounds away from zero
  };
  for (const Case& c : cases) {
    SInt32 r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    ConvertRectToHimetric(r, 1024, 768, 320, 240, c.direction);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.out[i]) << i;
  }
  // The fixed conversion takes no device sizes. It counts 26 units to the pixel, so 96 becomes
  // 2496 and 48 becomes 1248, and the way back is exact.
  SInt32 fixed[4] = {0, 0, 96, 48};
  ConvertRectFixedHimetric(fixed, kPixelsToHimetric);
  EXPECT_EQ(fixed[2], 2496);
  EXPECT_EQ(fixed[3], 1248);
  ConvertRectFixedHimetric(fixed, kHimetricToPixels);
  EXPECT_EQ(fixed[2], 96);
  EXPECT_EQ(fixed[3], 48);
}

// Gives each test a 40 by 30 port that the recordings are measured against and played into. The
// port must outlive its device context, so TearDown releases the context first and disposes the
// port after it.
class Metafiles : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    port_ = nbtest::NewTestPort(40, 30);
  }
  void TearDown() override {
    GdiReleasePort(port_);   // the bridge made the port a device context
    nbtest::DisposeTestPort(port_);
    DrawTest::TearDown();
  }
  /* A black 10 by 10 square at (5, 5), recorded as an enhanced metafile. */
  HENHMETAFILE RecordSquare() {
    HDC screen = ASI_GetCurrentDC();
    MetafileSaveDC(screen);
    // Rect is top, left, bottom, right, so this is 30 high and 40 wide, the size of the port.
    const Rect area{0, 0, 30, 40};
    HDC dc = CreateEnhMetafileDC(screen, &area);
    EXPECT_NE(dc, nullptr);
    // From here PaintRect draws into the metafile. The context answered is the one drawn into
    // before, and it is needed below to put things back.
    HDC previous = SwapMetafileDC(dc, kRecordingEnhMetafile);
    EXPECT_TRUE(IsRecordingMetafile());
    EXPECT_FALSE(IsRecordingWinMetafile());
    const Rect square{5, 5, 15, 15};
    PaintRect(&square);
    // Closing ends the recording and turns the metafile's context into a handle that can be
    // played, so the painting has to come before it.
    HENHMETAFILE emf = CloseEnhMetafileDC(dc);
    // As with the GDI's RestoreDC, -1 means the state saved last, the one from MetafileSaveDC
    // above. The swap after it also clears the recording kind.
    MetafileRestoreDC(previous, -1);
    SwapMetafileDC(previous, kRecordingNothing);
    EXPECT_FALSE(IsRecordingMetafile());
    // The caller owns the handle and deletes it.
    return emf;
  }
  // Looks at one pixel inside the square and one outside it, so a port painted black all over
  // fails as well as an empty one. The mask drops the top byte, which is no part of the colour.
  bool SquareShown(GrafPtr port) {
    return (nbtest::PortPixel(port, 10, 10) & 0xFFFFFF) == 0 && (nbtest::PortPixel(port, 25, 25) & 0xFFFFFF) != 0;
  }
  GrafPtr port_ = nullptr;
};

TEST_F(Metafiles, EmfFileContentPlaysBackTheDrawing) {
  HENHMETAFILE emf = RecordSquare();
  ASSERT_NE(emf, nullptr);
  EXPECT_EQ(nbtest::PortPixel(port_, 10, 10) & 0xFFFFFF, 0xFFFFFFu);   // drawn into the metafile only
  ObjectID stream = nbfuzz::NewMemoryStream();
  ASSERT_EQ(WriteEnhMetafileBits(stream, emf), noErr);
  const std::string bits = Contents(stream);
  // The GDI parses the bytes itself here, so a malformed file gives a null handle and not just a
  // wrong picture.
  HENHMETAFILE back = SetEnhMetaFileBits(UINT(bits.size()), reinterpret_cast<const BYTE*>(bits.data()));
  ASSERT_NE(back, nullptr);
  ENHMETAHEADER header{};
  ASSERT_EQ(GetEnhMetaFileHeader(back, sizeof header, &header), sizeof header);
  // The header's frame is in hundredths of a millimetre. The expected value is worked out from the
  // screen's own capabilities, because the size of a pixel differs from one display to the next.
  SInt32 frame[4] = {0, 0, 40, 30};
  HDC dc = ASI_GetCurrentDC();
  ConvertRectToHimetric(frame, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, HORZSIZE),
                        GetDeviceCaps(dc, VERTSIZE), kPixelsToHimetric);
  EXPECT_EQ(header.rclFrame.right, frame[2]);
  EXPECT_EQ(header.rclFrame.bottom, frame[3]);
  // The port was still white at (10, 10) above, so a black pixel after this can only come from the
  // bytes read back.
  PlayClipboardEnhMetafile(back, 0);
  EXPECT_TRUE(SquareShown(port_)) << nbtest::PortAscii(port_);
  DeleteEnhMetafileHandle(back);
  DeleteEnhMetafileHandle(emf);
}

TEST_F(Metafiles, WmfFileHasAPlaceableHeaderInNinetySixthsOfAnInch) {
  HENHMETAFILE emf = RecordSquare();
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER header{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
  ObjectID stream = nbfuzz::NewMemoryStream();
  ASSERT_EQ(WriteEnhAsWinMetafile(stream, emf), noErr);
  const std::string bytes = Contents(stream);
  // The size less the header is passed on below, and being unsigned it would wrap for a shorter
  // stream.
  ASSERT_GT(bytes.size(), size_t(kPlaceableHeaderBytes));
  int16_t width = 0;
  int16_t height = 0;
  ASSERT_TRUE(GdiReadPlaceableHeader(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()), &width, &height));
  // There are 2540 hundredths of a millimetre in an inch.
  const double inchesWide = (header.rclFrame.right - header.rclFrame.left) / 2540.0;
  EXPECT_EQ(width, int16_t(std::lround(inchesWide * 96)));
  // The units per inch follow the 4-byte key, the 2-byte handle and the 8-byte box, so their low
  // byte is at offset 14.
  EXPECT_EQ(UInt8(bytes[14]), 96);
  // SetMetaFileBitsEx expects the plain metafile header first and knows nothing of the placeable
  // one, so that is skipped.
  HMETAFILE wmf = SetMetaFileBitsEx(UINT(bytes.size() - kPlaceableHeaderBytes),
                                    reinterpret_cast<const BYTE*>(bytes.data() + kPlaceableHeaderBytes));
  ASSERT_NE(wmf, nullptr);
  DeleteMetaFile(wmf);
  DeleteEnhMetafileHandle(emf);
}

TEST_F(Metafiles, WindowsMetafileRecordingFillsItsHolder) {
  HDC screen = ASI_GetCurrentDC();
  MetafileSaveDC(screen);
  HDC dc = nullptr;
  // The rectangle is empty, yet the extents checked below are those of the 40 by 30 port.
  const Rect origin{0, 0, 0, 0};
  Handle holder = CreateWinMetafileDC(screen, &origin, &dc);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(dc, nullptr);
  HDC previous = SwapMetafileDC(dc, kRecordingWinMetafile);
  EXPECT_TRUE(IsRecordingWinMetafile());
  const Rect square{5, 5, 15, 15};
  PaintRect(&square);
  // The holder is closed, not the context, and it then carries the finished metafile in its
  // picture.
  CloseWinMetafileDC(holder);
  MetafileRestoreDC(previous, -1);
  SwapMetafileDC(previous, kRecordingNothing);
  const auto* h = reinterpret_cast<MetafileHolder*>(*holder);
  EXPECT_EQ(h->picture.mm, MM_ANISOTROPIC);
  EXPECT_EQ(h->picture.xExt, 40 * kFixedHimetricPerPixel);
  EXPECT_EQ(h->picture.yExt, 30 * kFixedHimetricPerPixel);
  ASSERT_NE(h->picture.hMF, nullptr);
  ObjectID stream = nbfuzz::NewMemoryStream();
  ASSERT_EQ(WriteWinMetafileBits(stream, holder), noErr);
  const std::string bytes = Contents(stream);
  int16_t width = 0;
  int16_t height = 0;
  ASSERT_TRUE(GdiReadPlaceableHeader(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()), &width, &height));
  // 40 pixels at 26 units are 1040, and 1040 * 96 / 2540 is 39.3, so the header says 39 and not
  // 40.
  EXPECT_EQ(width, int16_t(std::lround(40 * 26 * 96 / 2540.0)));
  PlayClipboardMetafilePict(holder, 0);
  EXPECT_TRUE(SquareShown(port_)) << nbtest::PortAscii(port_);
  EXPECT_TRUE(DeleteWinMetafileHandle(holder));
}

TEST_F(Metafiles, MetafilesAreTakenFromAndPlayedOffTheClipboard) {
  HENHMETAFILE emf = RecordSquare();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, GdiEnhMetaFileToClipboard(emf)), nullptr);
  // Both extents are 0, the case in which the reader has to supply a size. The metafile itself is
  // closed with nothing recorded in it, as only the extents matter here.
  METAFILEPICT picture{MM_ANISOTROPIC, 0, 0, nullptr};
  HDC dc = CreateMetaFileA(nullptr);
  picture.hMF = CloseMetaFile(dc);
  ASSERT_NE(SetClipboardData(CF_METAFILEPICT, GdiMetaFilePictToClipboard(&picture)), nullptr);
  CloseClipboard();
  // The clipboard was given a converted copy, so the test still deletes its own metafile.
  DeleteMetaFile(picture.hMF);

  HENHMETAFILE taken = nullptr;
  ASSERT_EQ(GetClipboardEnhMetafile(&taken), noErr);
  ASSERT_NE(taken, nullptr);
  Handle holder = nullptr;
  ASSERT_EQ(GetClipboardMetafilePict(&holder), noErr);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(reinterpret_cast<MetafileHolder*>(*holder)->picture.xExt, 100);   // no size given: 100 by 100
  EXPECT_EQ(reinterpret_cast<MetafileHolder*>(*holder)->picture.yExt, 100);
  // The clipboard must still hold the recording at this point, so it is emptied only at the end,
  // where it is also left clean for the next test.
  PlayClipboardEnhMetafile(nullptr, 0);   // straight off the clipboard
  EXPECT_TRUE(SquareShown(port_)) << nbtest::PortAscii(port_);
  DeleteWinMetafileHandle(holder);
  DeleteEnhMetafileHandle(taken);
  DeleteEnhMetafileHandle(emf);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

}  // namespace
}  // namespace drawtest
