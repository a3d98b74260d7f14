// The metafile clipboard formats through the clipboard seam: what one copy
// puts, the paste reads back unchanged; short or damaged data is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/memory/memory.h"
#include "platform/scrap/scrap.h"
#include "gdi_fixture.h"

namespace {

using namespace win32;

// Takes one picture through the clipboard in both metafile formats and checks that size, mapping
// mode and bits come back. An enhanced recording is the source, its Windows form is derived from
// it, and both are turned into clipboard data between OpenClipboard and CloseClipboard. Pasting
// builds new metafiles, so originals and pasted copies are deleted separately.
TEST(GdiClipboard, MetafilesRoundTripThroughTheClipboard) {
  // In hundredths of a millimetre, this is 96 x 48 pixels at 96 per inch, the box of the ellipse.
  RECT frame = {0, 0, 2540, 1270};
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  Ellipse(rec, 0, 0, 96, 48);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  // The first call, with no buffer, returns the size; the second fills the bytes.
  std::vector<uint8_t> wmf(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
  GetWinMetaFileBits(emf, UINT(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr);
  HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
  ASSERT_NE(mf, nullptr);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  METAFILEPICT pict = {MM_ANISOTROPIC, 2540, 1270, mf};
  EXPECT_NE(SetClipboardData(CF_METAFILEPICT, GdiMetaFilePictToClipboard(&pict)), nullptr);
  EXPECT_NE(SetClipboardData(CF_ENHMETAFILE, GdiEnhMetaFileToClipboard(emf)), nullptr);

  METAFILEPICT pasted = {};
  // The clipboard keeps ownership of the handle it returns, so the test does not dispose of it.
  HMETAFILE got = GdiMetaFilePictFromClipboard(static_cast<Handle>(GetClipboardData(CF_METAFILEPICT)), &pasted);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(pasted.mm, MM_ANISOTROPIC);
  EXPECT_EQ(pasted.xExt, 2540);
  EXPECT_EQ(pasted.yExt, 1270);
  EXPECT_EQ(pasted.hMF, got);
  EXPECT_EQ(nbtest::WmfBitsOf(got), wmf);
  HENHMETAFILE gotEnh = GdiEnhMetaFileFromClipboard(static_cast<Handle>(GetClipboardData(CF_ENHMETAFILE)));
  ASSERT_NE(gotEnh, nullptr);
  ENHMETAHEADER h;
  GetEnhMetaFileHeader(gotEnh, sizeof h, &h);
  EXPECT_EQ(h.rclFrame.right, 2540);

  /* Shorter than the record, or bits that are not a metafile. */
  Handle shortData = NewHandle(15);
  std::memset(*shortData, 0, 15);
  EXPECT_EQ(GdiMetaFilePictFromClipboard(shortData, &pasted), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  Handle junk = NewHandle(40);
  std::memset(*junk, 0x5A, 40);
  EXPECT_EQ(GdiMetaFilePictFromClipboard(junk, &pasted), nullptr);
  EXPECT_EQ(GdiEnhMetaFileFromClipboard(junk), nullptr);
  DisposeHandle(shortData);
  DisposeHandle(junk);
  EmptyClipboard();
  CloseClipboard();
  DeleteMetaFile(got);
  DeleteEnhMetaFile(gotEnh);
  DeleteMetaFile(mf);
  DeleteEnhMetaFile(emf);
}

}  // namespace
