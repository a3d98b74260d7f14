// Pictures: the recorded form, playback equal to drawing directly, comments
// kept, streaming through putPicProc, and damaged pictures refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

constexpr int16_t kSide = 48;

/* Everything the bottlenecks carry: pens, patterns, modes, colours, every
   shape kind, regions, bits, text. */
void DrawScene() {
  Rect r = {2, 2, 20, 30};
  PenSize(2, 3);
  FrameRect(&r);
  PenNormal();
  Rect o = {4, 6, 18, 26};
  FillOval(&o, &qd.gray);
  Rect rr = {22, 2, 40, 20};
  PaintRoundRect(&rr, 10, 6);
  Rect a = {22, 24, 46, 46};
  PaintArc(&a, 30, 200);
  PenMode(patXor);
  MoveTo(0, 0);
  LineTo(47, 30);
  PenNormal();
  PolyHandle poly = OpenPoly();
  MoveTo(30, 2);
  LineTo(46, 10);
  LineTo(34, 18);
  LineTo(30, 2);
  ClosePoly();
  PaintPoly(poly);
  KillPoly(poly);
  RgnHandle rgn = NewRgn(), other = NewRgn();
  SetRectRgn(rgn, 1, 42, 10, 47);
  SetRectRgn(other, 12, 44, 20, 48);
  UnionRgn(rgn, other, rgn);
  InvertRgn(rgn);
  DisposeRgn(rgn);
  DisposeRgn(other);
  RGBColor red = {0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect small = {8, 36, 12, 44};
  PaintRect(&small);
  RGBColor black = {0, 0, 0};
  RGBForeColor(&black);
  uint8_t bits[2] = {0xA5, 0x5A};
  BitMap bm = {reinterpret_cast<Ptr>(bits), 1, {0, 0, 2, 8}};
  Rect src = {0, 0, 2, 8}, dst = {40, 30, 44, 46};
  CopyBits(&bm, &qd.thePort->portBits, &src, &dst, srcOr, nullptr);
  // A wide 1-bit image (packed rows) and a 32-bit one through a mask.
  uint8_t wideBits[2 * 8];
  for (int i = 0; i < 16; ++i) wideBits[i] = uint8_t(i * 37 + 11);
  BitMap wide1 = {reinterpret_cast<Ptr>(wideBits), 8, {0, 0, 2, 64}};
  Rect wideDst = {44, 0, 48, 32};
  CopyBits(&wide1, &qd.thePort->portBits, &wide1.bounds, &wideDst, srcCopy, nullptr);
  GrafPtr self = qd.thePort;
  GWorldPtr colour = nullptr;
  Rect cb = {0, 0, 4, 4};
  if (NewGWorld(&colour, 32, &cb, nullptr, nullptr, 0) == noErr) {
    SetPort(colour);
    RGBColor blue = {0, 0, 0xFFFF};
    RGBForeColor(&blue);
    Rect half = {0, 0, 4, 2};
    PaintRect(&half);
    SetPort(self);
    RgnHandle mask = NewRgn();
    SetRectRgn(mask, 40, 0, 46, 3);
    Rect to = {0, 38, 8, 46};
    CopyBits(&colour->portBits, &self->portBits, &cb, &to, srcCopy, mask);
    DisposeRgn(mask);
    DisposeGWorld(colour);
  }
  SetPort(self);
  TextSize(9);
  MoveTo(3, 16);
  DrawString(reinterpret_cast<const unsigned char*>("\x04" "Ab\xC9x"));
  Rect clip = {0, 0, 48, 24};
  ClipRect(&clip);
  Rect wide = {30, 0, 34, 48};
  PaintRect(&wide);
  Rect open = {-32767, -32767, 32767, 32767};
  ClipRect(&open);
}

std::string Blank() {
  std::string s;
  for (int i = 0; i < kSide; ++i) s += std::string(size_t(kSide), '.') + "\n";
  return s;
}

class QDPictures : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(kSide, kSide); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }

  PicHandle Record(bool withComments = false) {
    OpenCPicParams params = {{0, 0, kSide, kSide}, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    if (withComments) {
      Handle data = NewHandle(6);
      std::memcpy(*data, "\x01\x02\x03\x04\x05\x06", 6);
      PicComment(TextBegin, 6, data);
      DisposeHandle(data);
      PicComment(picGrpEnd, 0, nullptr);
    }
    DrawScene();
    ClosePicture();
    return pic;
  }
  GrafPtr port_ = nullptr;
};

TEST_F(QDPictures, PlaybackGivesTheSamePixelsAsDrawingDirectly) {
  DrawScene();
  std::string direct = nbtest::PortAscii(port_);
  std::vector<uint32_t> directPixels;
  for (int16_t v = 0; v < kSide; ++v)
    for (int16_t h = 0; h < kSide; ++h) directPixels.push_back(nbtest::PortPixel(port_, h, v));
  EraseRect(&port_->portRect);
  PicHandle pic = Record();
  EXPECT_TRUE(nbtest::PortMatches(port_, Blank())) << "recording must not draw";
  Rect frame = {0, 0, kSide, kSide};
  PenSize(5, 5);  // the caller's state does not leak into playback
  TextSize(20);
  DrawPicture(pic, &frame);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_TRUE(nbtest::PortMatches(port_, direct));
  for (int16_t v = 0; v < kSide; ++v)
    for (int16_t h = 0; h < kSide; ++h)
      ASSERT_EQ(nbtest::PortPixel(port_, h, v), directPixels[size_t(v * kSide + h)]) << h << "," << v;
  EXPECT_EQ(port_->pnSize.h, 5);  // and comes back afterwards
  EXPECT_EQ(port_->txSize, 20);
  KillPicture(pic);
}

TEST_F(QDPictures, RecordedBytesFollowTheExtendedVersionTwoLayout) {
  PicHandle pic = Record(true);
  Size size = GetHandleSize(Handle(pic));
  EXPECT_EQ(uint16_t((**pic).picSize), uint16_t(size & 0xFFFF));
  EXPECT_EQ((**pic).picFrame.right, kSide);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
  // Version opcode and version, then the header opcode with version -2,
  // 72 dpi both ways and the source rectangle.
  const uint8_t header[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x48,
                            0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, kSide,
                            0x00, kSide, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(p + 10, header, sizeof header), 0);
  EXPECT_EQ(p[size - 2], 0x00);
  EXPECT_EQ(p[size - 1], 0xFF);
  // The long comment keeps its kind, size and six bytes; the short one its kind.
  const uint8_t longComment[] = {0x00, 0xA1, 0x00, 150, 0x00, 0x06, 1, 2, 3, 4, 5, 6};
  const uint8_t shortComment[] = {0x00, 0xA0, 0x00, 141};
  auto contains = [&](const uint8_t* what, size_t n) {
    for (Size i = 10; i + Size(n) <= size; i += 2)
      if (std::memcmp(p + i, what, n) == 0) return true;
    return false;
  };
  EXPECT_TRUE(contains(longComment, sizeof longComment));
  // The scene's images: 1-bit unpacked and packed rows, 32-bit through a mask.
  const uint8_t bitsRect[] = {0x00, 0x90, 0x00, 0x01}, packBitsRect[] = {0x00, 0x98, 0x00, 0x08},
                directBitsRgn[] = {0x00, 0x9B, 0x00, 0x00, 0x00, 0xFF};
  EXPECT_TRUE(contains(bitsRect, sizeof bitsRect));
  EXPECT_TRUE(contains(packBitsRect, sizeof packBitsRect));
  EXPECT_TRUE(contains(directBitsRgn, sizeof directBitsRgn));
  EXPECT_TRUE(contains(shortComment, sizeof shortComment));
  // Playing it back still works with the comments in it.
  Rect frame = {0, 0, kSide, kSide};
  DrawPicture(pic, &frame);
  EXPECT_EQ(QDError(), noErr);
  KillPicture(pic);
}

std::vector<uint8_t> gStreamed;
void CollectPicData(const void* data, int16_t count) {
  const auto* b = static_cast<const uint8_t*>(data);
  gStreamed.insert(gStreamed.end(), b, b + count);
  StdPutPic(data, count);
}

TEST_F(QDPictures, EveryByteGoesThroughThePutPicProc) {
  QDProcs procs;
  SetStdProcs(&procs);
  procs.putPicProc = CollectPicData;
  port_->grafProcs = &procs;
  gStreamed.clear();
  PicHandle pic = Record(true);
  port_->grafProcs = nullptr;
  Size size = GetHandleSize(Handle(pic));
  ASSERT_EQ(Size(gStreamed.size()), size);
  EXPECT_EQ(std::memcmp(gStreamed.data() + 10, reinterpret_cast<const uint8_t*>(*pic) + 10, size_t(size - 10)), 0);
  // The streamed header is the stored form: big-endian frame.
  EXPECT_EQ(gStreamed[8], 0);
  EXPECT_EQ(gStreamed[9], kSide);
  KillPicture(pic);
}

TEST_F(QDPictures, ScaledPlaybackMapsTheFrameOntoTheDestination) {
  GWorldPtr big = nullptr;
  Rect bounds = {0, 0, 32, 32};
  ASSERT_EQ(NewGWorld(&big, 32, &bounds, nullptr, nullptr, 0), noErr);
  Rect frame = {0, 0, 16, 16};
  PicHandle pic = OpenPicture(&frame);
  Rect r = {2, 3, 6, 9};
  PaintRect(&r);
  ClosePicture();
  SetPort(big);
  DrawPicture(pic, &bounds);
  std::string expected;
  for (int y = 0; y < 32; ++y)
    expected += (y >= 4 && y < 12) ? "......############..............\n" : "................................\n";
  EXPECT_TRUE(nbtest::PortMatches(big, expected));
  SetPort(port_);
  DisposeGWorld(big);
  KillPicture(pic);
}

TEST_F(QDPictures, DamagedPicturesAreRefusedAndDrawNothing) {
  PicHandle pic = Record(true);
  Size size = GetHandleSize(Handle(pic));
  std::vector<uint8_t> good(reinterpret_cast<uint8_t*>(*pic), reinterpret_cast<uint8_t*>(*pic) + size);
  Rect frame = {0, 0, kSide, kSide};
  const std::string blank = Blank();
  // Every truncation loses the end-of-picture opcode or part of an opcode.
  for (Size cut = 0; cut < size; ++cut) {
    Handle h = NewHandle(cut);
    std::memcpy(*h, good.data(), size_t(cut));
    EraseRect(&port_->portRect);
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    ASSERT_EQ(QDError(), pictureDataErr) << "cut at " << cut;
    ASSERT_TRUE(nbtest::PortMatches(port_, blank)) << "cut at " << cut;
    DisposeHandle(h);
  }
  // Counts that point past the end: a comment's data size, a wrong version.
  struct Patch { size_t offset; std::vector<uint8_t> bytes; } patches[] = {
      {10, {0x00, 0x11, 0x03, 0xFF}},
  };
  for (const Patch& patch : patches) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
    Handle h = NewHandle(Size(bad.size()));
    std::memcpy(*h, bad.data(), bad.size());
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    EXPECT_EQ(QDError(), pictureDataErr);
    DisposeHandle(h);
  }
  for (size_t i = 10; i + 6 <= good.size(); i += 2) {
    if (good[i] == 0x00 && good[i + 1] == 0xA1) {
      std::vector<uint8_t> bad = good;
      bad[i + 4] = 0x7F;  // data size far past the end
      Handle h = NewHandle(Size(bad.size()));
      std::memcpy(*h, bad.data(), bad.size());
      EraseRect(&port_->portRect);
      DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
      EXPECT_EQ(QDError(), pictureDataErr);
      EXPECT_TRUE(nbtest::PortMatches(port_, blank));
      DisposeHandle(h);
      break;
    }
  }
  // Arbitrary corruption never reads outside the handle (the sanitizer build
  // watches); whatever it draws, it returns.
  for (size_t i = 10; i < good.size(); i += 3) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x5A;
    Handle h = NewHandle(Size(bad.size()));
    std::memcpy(*h, bad.data(), bad.size());
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    DisposeHandle(h);
  }
  KillPicture(pic);
}

TEST_F(QDPictures, ClosingAPortMidRecordingLosesNothingElse) {
  GWorldPtr scratch = nullptr;
  Rect bounds = {0, 0, 8, 8};
  ASSERT_EQ(NewGWorld(&scratch, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetPort(scratch);
  PicHandle pic = OpenPicture(&bounds);
  RgnHandle rgn = NewRgn();
  OpenRgn();
  FrameRect(&bounds);
  DisposeGWorld(scratch);  // the recorders go with the port; the handles stay the caller's
  EXPECT_EQ(qd.thePort, nullptr);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ((**pic).picFrame.right, 8);
  KillPicture(pic);
  DisposeRgn(rgn);
  SetPort(port_);
  // Killed while recording: the recording stops and the pen shows again.
  pic = OpenPicture(&bounds);
  KillPicture(pic);
  ClosePicture();
  EXPECT_EQ(port_->pnVis, 0);
  EXPECT_EQ(port_->picSave, nullptr);
}

/* A picture assembled by hand; the header is native in memory. */
PicHandle HandMade(const Rect& frame, const std::vector<uint8_t>& body) {
  Handle h = NewHandleClear(Size(10 + body.size()));
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (**pic).picSize = int16_t(10 + body.size());
  (**pic).picFrame = frame;
  std::memcpy(*h + 10, body.data(), body.size());
  return pic;
}

TEST_F(QDPictures, VersionOnePicturesPlay) {
  // Version 1: one-byte opcodes, no padding. PaintRect (0x31) rows 2..5,
  // columns 1..3; PnSize is never needed for a paint.
  Rect frame = {0, 0, 16, 16};
  PicHandle pic = HandMade(frame, {0x11, 0x01, 0x31, 0, 2, 0, 1, 0, 6, 0, 4, 0xFF});
  DrawPicture(pic, &frame);
  EXPECT_EQ(QDError(), noErr);
  std::string expected;
  for (int y = 0; y < kSide; ++y)
    expected += (y >= 2 && y < 6 ? ".###" + std::string(kSide - 4, '.') : std::string(kSide, '.')) + "\n";
  EXPECT_TRUE(nbtest::PortMatches(port_, expected));
  KillPicture(pic);
}

TEST_F(QDPictures, ImagesLargerThanTheirBytesAreRefused) {
  Rect frame = {0, 0, 16, 16};
  const std::vector<uint8_t> header = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE, 0, 0, 0, 0x48, 0, 0,
                                       0, 0x48, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 0, 0, 0};
  for (uint8_t op : {0x90, 0x98}) {
    std::vector<uint8_t> body = header;
    // rowBytes 0x1000, bounds 0,0 to 32767,32767, then src, dst, mode and a
    // handful of image bytes.
    const uint8_t image[] = {0x00, op,   0x10, 0x00, 0, 0, 0, 0, 0x7F, 0xFF, 0x7F, 0xFF,
                             0,    0,    0,    0,    0, 16, 0, 16, 0, 0, 0, 0, 0, 16, 0, 16,
                             0,    0,    0x00, 0x05, 1, 2, 3, 4, 5, 6, 0x00, 0xFF};
    body.insert(body.end(), std::begin(image), std::end(image));
    PicHandle pic = HandMade(frame, body);
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), pictureDataErr) << int(op);
    KillPicture(pic);
  }
}

}  // namespace
