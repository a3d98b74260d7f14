// Windows metafiles: the bytes we record, the structure every recording
// keeps, playback that matches direct drawing, enumeration with rewriting,
// the placeable header, and damaged bits refused without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/little_endian.h"
#include "platform/quickdraw/quickdraw.h"
#include "gdi_fixture.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;

/* An independent walk of the structure: the header's size and longest
   record agree with the records, every size stays inside, the end record
   is last and nothing follows it. */
::testing::AssertionResult WellFormed(const std::vector<uint8_t>& b) {
  // The header takes nine 16-bit words, so 18 bytes is the least that can be read here, and a file
  // made of whole words never has an odd length.
  if (b.size() < 18 || b.size() % 2) return ::testing::AssertionFailure() << "short or odd";
  if (nble::GetU16(&b[0]) != 1 || nble::GetU16(&b[2]) != 9 || nble::GetU16(&b[4]) != 0x0300)
    return ::testing::AssertionFailure() << "header fields";
  // The header counts the file in words, not bytes, hence the doubling before the comparison.
  if (nble::GetU32(&b[6]) * 2 != b.size()) return ::testing::AssertionFailure() << "size field";
  uint32_t longest = 0;
  size_t at = 18;
  // Six bytes must remain before a record is read: four for its size and two for its function
  // number.
  while (at + 6 <= b.size()) {
    uint32_t words = nble::GetU32(&b[at]);
    // A record is at least three words, its own size and function. Accepting a size of zero would
    // leave the position unchanged and loop forever.
    if (words < 3 || at + words * 2 > b.size()) return ::testing::AssertionFailure() << "record at " << at;
    // The maximum is taken before the test for the end record, so the end record's own three words
    // count towards the longest.
    longest = std::max(longest, words);
    if (nble::GetU16(&b[at + 4]) == 0) {
      if (words != 3 || at + 6 != b.size()) return ::testing::AssertionFailure() << "end record not last";
      if (nble::GetU32(&b[12]) != longest) return ::testing::AssertionFailure() << "longest record field";
      return ::testing::AssertionSuccess();
    }
    at += words * 2;
  }
  // Reached when the records run out, or fewer than six bytes are left, without a record of
  // function 0.
  return ::testing::AssertionFailure() << "no end record";
}

// Takes any DC, so the same calls can draw straight to the port and into a recording, and the two
// results can be compared.
void MetafileScene(HDC dc) { nbtest::DrawGdiScene(dc, HS_DIAGCROSS); }

// Runs the drawing calls against a recording DC and returns the handle that closing it yields,
// which the caller must delete. The null check is an EXPECT because an ASSERT can only be used in
// a function returning void.
HMETAFILE Record(const std::function<void(HDC)>& draw) {
  HDC rec = CreateMetaFileA(nullptr);
  EXPECT_NE(rec, nullptr);
  draw(rec);
  return CloseMetaFile(rec);
}

class GdiMetafile : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(48, 48);
    ASSERT_NE(port_, nullptr);
    dc_ = GdiCreatePortDC(port_);
  }
  // The DC goes first because it draws on the port.
  void TearDown() override {
    DeleteDC(dc_);
    nbtest::DisposeTestPort(port_);
  }
  GrafPtr port_ = nullptr;
  HDC dc_ = nullptr;
};

// Pins the exact bytes. CreatePen takes no DC, so the recorder first meets the pen at
// SelectObject, and that one call has to yield both the creation record and the selection of slot
// 0.
TEST_F(GdiMetafile, RecordsTheStandardBytes) {
  HMETAFILE mf = Record([](HDC dc) {
    HPEN pen = CreatePen(PS_INSIDEFRAME, 3, RGB(0x11, 0x22, 0x33));
    SelectObject(dc, pen);
    Rectangle(dc, 1, 2, 300, -4);
    // The pen is still selected in the recording DC here, and the call must still produce a delete
    // record for its slot.
    DeleteObject(pen);
  });
  ASSERT_NE(mf, nullptr);
  // The sizes add up as 9 header words + 8 + 4 + 7 + 4 + 3 = 35, or 0x23. The rectangle's
  // arguments are stored last to first, so -4 comes first as FC FF and 300 follows as 2C 01.
  const std::vector<uint8_t> expected = {
      0x01, 0x00, 0x09, 0x00, 0x00, 0x03,              // memory metafile, 9 header words, version 3
      0x23, 0x00, 0x00, 0x00,                          // 35 words in all
      0x01, 0x00,                                      // one object slot
      0x08, 0x00, 0x00, 0x00, 0x00, 0x00,              // longest record 8 words, no members
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02,              // CreatePenIndirect
      0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00,  // SelectObject 0
      0x07, 0x00, 0x00, 0x00, 0x1B, 0x04,              // Rectangle bottom, right, top, left
      0xFC, 0xFF, 0x2C, 0x01, 0x02, 0x00, 0x01, 0x00,
      0x04, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00,  // DeleteObject 0
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00,              // end
  };
  std::vector<uint8_t> bits = nbtest::WmfBitsOf(mf);
  EXPECT_EQ(bits, expected);
  EXPECT_TRUE(WellFormed(bits));
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafile, PlaybackMatchesDirectDrawingAndCopiesKeepTheBytes) {
  MetafileScene(dc_);
  std::string direct = nbtest::PortAscii(port_);
  // One pixel's colour value is kept beside the text picture, so that playback is also checked for
  // the right colour at that point.
  uint32_t directBlue = nbtest::PortPixel(port_, 16, 2);
  // Without this erase the direct drawing would still be on the port, and a playback that drew
  // nothing would pass.
  EraseRect(&port_->portRect);

  HMETAFILE mf = Record(MetafileScene);
  ASSERT_NE(mf, nullptr);
  std::vector<uint8_t> bits = nbtest::WmfBitsOf(mf);
  EXPECT_TRUE(WellFormed(bits));
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), bits.size()) << "callers ask twice and compare";
  HMETAFILE copy = CopyMetaFileA(mf, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(nbtest::WmfBitsOf(copy), bits);
  // Playback below uses this handle, rebuilt from raw bytes, so loading is tested together with
  // playing.
  HMETAFILE again = SetMetaFileBitsEx(UINT(bits.size()), bits.data());
  ASSERT_NE(again, nullptr);

  EXPECT_TRUE(PlayMetaFile(dc_, again));
  EXPECT_TRUE(nbtest::PortMatches(port_, direct));
  EXPECT_EQ(nbtest::PortPixel(port_, 16, 2), directBlue);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), GetStockObject(BLACK_PEN)) << "playing leaves the DC as it was";
  for (HMETAFILE m : {mf, copy, again}) DeleteMetaFile(m);
}

// The recording sets no mapping of its own, so the caller's applies: 100 logical units span 8
// pixels, and the rectangle (0,0)-(100,50) lands on device (0,0)-(8,4).
TEST_F(GdiMetafile, PlaysUnderTheCallersMapping) {
  HMETAFILE mf = Record([](HDC dc) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 100, 50);
  });
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 100, 100, nullptr);
  SetViewportExtEx(dc_, 8, 8, nullptr);
  EXPECT_TRUE(PlayMetaFile(dc_, mf));
  // The right and bottom edges are exclusive: (7,3) is the last black pixel, while column 8 and
  // row 4 stay white. The mask drops the top byte, which is not part of the colour.
  EXPECT_EQ(nbtest::PortPixel(port_, 7, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(port_, 8, 3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(nbtest::PortPixel(port_, 7, 4) & 0xFFFFFF, 0xFFFFFFu);
  DeleteMetaFile(mf);
}

// State passed to the callback through its LPARAM. The count of records seen is at least 1 when it
// is compared with stopAt, so the default of -1 never stops the enumeration.
struct Rewrites {
  std::vector<WORD> seen;
  int stopAt = -1;
};

// Returns nonzero to go on and zero to stop. Two window records are turned into relative changes
// of the caller's mapping, palette selections are skipped, and everything else is played as it
// stands.
int RewritingCallback(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
  Rewrites* r = reinterpret_cast<Rewrites*>(data);
  // Recorded before the stop test, so the record that stops the enumeration is counted too.
  r->seen.push_back(record->rdFunction);
  if (int(r->seen.size()) == r->stopAt) return 0;
  switch (record->rdFunction) {
    // Parameters are stored in reverse, y in rdParm[0] and x in rdParm[1]. They are unsigned
    // words, so the cast is needed to bring back negative values.
    case META_SETWINDOWORG: return OffsetWindowOrgEx(dc, int16_t(record->rdParm[1]), int16_t(record->rdParm[0]), nullptr);
    case META_SETWINDOWEXT: return ScaleWindowExtEx(dc, int16_t(record->rdParm[1]), 1, int16_t(record->rdParm[0]), 1, nullptr);
    case META_SELECTPALETTE: return 1;
    default: return PlayMetaFileRecord(dc, table, record, UINT(objects));
  }
}

TEST_F(GdiMetafile, EnumerationRewritesRecordsAndStopsAtTheFirstFailure) {
  HMETAFILE mf = Record([](HDC dc) {
    // This record reaches the callback's default case and sets the mode the caller already has.
    // The caller's extents must survive it for the pixels checked below to come out.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 4, 0, nullptr);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 4, 0, 6, 2);
  });
  /* The caller's mapping: window 1:1 over a viewport of 16, so the window
     origin the metafile sets becomes an offset and its extent a scale. */
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 1, 1, nullptr);
  SetViewportExtEx(dc_, 16, 16, nullptr);
  Rewrites r;
  EXPECT_TRUE(EnumMetaFile(dc_, mf, RewritingCallback, reinterpret_cast<LPARAM>(&r)));
  /* Rectangle (4,0)-(6,2) less the origin 4, window scaled to 2: device 0..16. */
  EXPECT_EQ(nbtest::PortPixel(port_, 15, 15) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(port_, 16, 15) & 0xFFFFFF, 0xFFFFFFu);
  // The first record delivered is the SetMapMode call, so the header itself is not passed to the
  // callback.
  EXPECT_EQ(r.seen.front(), 0x0103);

  Rewrites stop;
  stop.stopAt = 2;
  // The callback returns 0 on its second record. The enumeration must report that as failure and
  // deliver nothing further.
  EXPECT_FALSE(EnumMetaFile(dc_, mf, RewritingCallback, reinterpret_cast<LPARAM>(&stop)));
  EXPECT_EQ(stop.seen.size(), 2u);
  DeleteMetaFile(mf);
}

TEST(GdiPlaceable, HeaderCarriesKeyBoxAndChecksum) {
  BYTE h[22];
  GdiPlaceableHeader(100, 50, 96, h);
  // The last word is the XOR of the ten before it: 0xCDD7 ^ 0x9AC6 = 0x5711, then 100, 50 and 96
  // give 0x5775, 0x5747 and 0x5727, stored low byte first as 27 57.
  const BYTE expected[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 100, 0, 50, 0, 96, 0, 0, 0, 0, 0, 0x27, 0x57};
  EXPECT_EQ(std::memcmp(h, expected, 22), 0);
  int16_t w = 0, ht = 0;
  EXPECT_TRUE(GdiReadPlaceableHeader(h, 22, &w, &ht));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(ht, 50);
  // Flips one bit of the stored checksum and leaves the other fields intact, so only the checksum
  // can cause the refusal.
  h[20] ^= 1;
  EXPECT_FALSE(GdiReadPlaceableHeader(h, 22, &w, &ht));
  // The untouched header is used here, so the length, one byte short, is the only thing wrong.
  EXPECT_FALSE(GdiReadPlaceableHeader(expected, 21, &w, &ht));
}

TEST_F(GdiMetafile, DamagedBitsAreRefused) {
  HMETAFILE mf = Record(MetafileScene);
  const std::vector<uint8_t> good = nbtest::WmfBitsOf(mf);
  DeleteMetaFile(mf);
  // Patches one little-endian field in a fresh copy, so the cases don't affect each other. Offset
  // 18 is the first record's size, 2 the header length and 4 the version.
  auto with = [&](size_t at, uint32_t value, int bytes) {
    std::vector<uint8_t> b = good;
    if (bytes == 4) nble::PutU32(&b[at], value); else nble::PutU16(&b[at], uint16_t(value));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bits;
  };
  const Case refusedOnLoad[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 18)},
      {"cut inside a record", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"end record missing", std::vector<uint8_t>(good.begin(), good.end() - 6)},
      {"record of size zero", with(18, 0, 4)},
      {"record reaching past the end", with(18, 0x7FFFFFFF, 4)},
      {"wrong header length", with(2, 8, 2)},
      {"unknown version", with(4, 0x0200, 2)},
  };
  for (const Case& c : refusedOnLoad) {
    EXPECT_EQ(SetMetaFileBitsEx(UINT(c.bits.size()), c.bits.data()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
  }
  /* Records whose own size is short for their function, or that name a
     missing object, load but stop playback with a failure. */
  HMETAFILE shortEllipse = Record([](HDC dc) { Ellipse(dc, 0, 0, 4, 4); });
  std::vector<uint8_t> b = nbtest::WmfBitsOf(shortEllipse);
  // An Ellipse record is seven words: three of size and function, four of parameters. The size is
  // cut to 4 and bytes 26 to 31 are removed, which leaves one parameter.
  nble::PutU32(&b[18], 4);                        /* 4 words: one parameter for four */
  b.erase(b.begin() + 26, b.begin() + 32);
  // The header's total must follow the cut, from 19 words to 16. Otherwise the loader would refuse
  // the file and playback would never be reached.
  nble::PutU32(&b[6], uint32_t(b.size() / 2));
  HMETAFILE loaded = SetMetaFileBitsEx(UINT(b.size()), b.data());
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(PlayMetaFile(dc_, loaded));
  // The structure is sound, 16 words with one object slot, but the record selects slot 5. Loading
  // therefore succeeds and only playing can find the error.
  std::vector<uint8_t> select = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2D, 0x01,
                                 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  HMETAFILE badSlot = SetMetaFileBitsEx(UINT(select.size()), select.data());
  ASSERT_NE(badSlot, nullptr);
  EXPECT_FALSE(PlayMetaFile(dc_, badSlot));
  /* A RestoreDC reaching below the states the metafile saved pops nothing
     of the caller's: its pen and mix mode come back after playing. */
  std::vector<uint8_t> popper = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x04, 0x00, 0x00, 0x00, 0x27, 0x01, 0xFF, 0xFF,              // RestoreDC -1
                                 0x04, 0x00, 0x00, 0x00, 0x04, 0x01, 0x07, 0x00,              // SetROP2 xor
                                 0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x00, 0x00, 0x01, 0x00,  // CreatePen
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00,              // SelectObject 0
                                 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The literal leaves the total size at zero, and it is filled in from the vector's length, 64
  // bytes or 32 words.
  nble::PutU32(&popper[6], uint32_t(popper.size() / 2));
  HMETAFILE pops = SetMetaFileBitsEx(UINT(popper.size()), popper.data());
  ASSERT_NE(pops, nullptr);
  // Gives the metafile's RestoreDC a caller's state that it could wrongly pop. With nothing saved,
  // the check at the end would prove nothing.
  SaveDC(dc_);
  EXPECT_FALSE(PlayMetaFile(dc_, pops)) << "the RestoreDC fails";
  EXPECT_EQ(GetROP2(dc_), R2_COPYPEN);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_TRUE(RestoreDC(dc_, -1)) << "the caller's own saved state is still there";
  for (HMETAFILE m : {shortEllipse, loaded, badSlot, pops}) DeleteMetaFile(m);
  // A file name is refused: recording goes to memory, with a null name as in Record.
  EXPECT_EQ(CreateMetaFileA("/tmp/anything.wmf"), nullptr);
}

// The recorder is left in its initial mapping mode, yet the call must succeed and leave a record.
TEST_F(GdiMetafile, ExtentsAreRecordedWhateverTheRecordersMappingMode) {
  HMETAFILE mf = Record([](HDC dc) { EXPECT_TRUE(SetWindowExtEx(dc, 300, 200, nullptr)); });
  ASSERT_NE(mf, nullptr);
  std::vector<uint8_t> bits = nbtest::WmfBitsOf(mf);
  // Header, one record of five words (size, function and two parameters) and the end record.
  ASSERT_EQ(bits.size(), 18u + 10u + 6u);
  EXPECT_EQ(nble::GetU16(&bits[22]), META_SETWINDOWEXT);
  // Height comes before width, since the parameters are stored in reverse.
  EXPECT_EQ(nble::GetI16(&bits[24]), 200);
  EXPECT_EQ(nble::GetI16(&bits[26]), 300);
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafile, ObjectDeletedWhileASavedStateHoldsItIsFreedAfterPlaying) {
  HMETAFILE mf = Record([](HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, pen);
    SaveDC(dc);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // The current pen is black by now, but the state saved above still refers to the red one.
    // RestoreDC selects it again later, so playback can't free it at this record.
    DeleteObject(pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 4, 0);
    RestoreDC(dc, -1);
  });
  ASSERT_NE(mf, nullptr);
  EXPECT_TRUE(PlayMetaFile(dc_, mf));
  // The line was drawn between the delete and the restore, so it must be black, not red.
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), GetStockObject(BLACK_PEN));
  DeleteMetaFile(mf); /* the sanitizer build reports the pen if it leaked */
}

}  // namespace
