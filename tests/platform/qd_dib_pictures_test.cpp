// The Windows-picture form: a marked handle holding a picture header and a
// DIB plays scaled into its destination at every supported depth, and a
// damaged bitmap is refused without drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using nbtest::PortMatches;

struct DibFixture {
  int32_t width;
  int32_t height; /* negative: rows stored top-down */
  uint16_t bitCount;
  uint32_t coloursUsed;
  std::vector<uint32_t> table; /* 0x00RRGGBB */
  std::vector<uint8_t> rows;   /* as stored, padding included */
};

void PutLE(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> DibBytes(const DibFixture& d) {
  std::vector<uint8_t> b;
  PutLE(&b, 40, 4);
  PutLE(&b, uint32_t(d.width), 4);
  PutLE(&b, uint32_t(d.height), 4);
  PutLE(&b, 1, 2);
  PutLE(&b, d.bitCount, 2);
  PutLE(&b, 0, 4);                          // uncompressed
  PutLE(&b, uint32_t(d.rows.size()), 4);    // image size
  PutLE(&b, 2800, 4);
  PutLE(&b, 2800, 4);
  PutLE(&b, d.coloursUsed, 4);
  PutLE(&b, 0, 4);
  for (uint32_t c : d.table) {
    b.push_back(uint8_t(c));        // blue
    b.push_back(uint8_t(c >> 8));   // green
    b.push_back(uint8_t(c >> 16));  // red
    b.push_back(0);
  }
  b.insert(b.end(), d.rows.begin(), d.rows.end());
  return b;
}

/* The header is the in-memory picture header (native), the DIB follows. */
PicHandle WinPicture(const std::vector<uint8_t>& dib, int16_t width, int16_t height) {
  Handle h = NewHandle(Size(10 + dib.size()));
  if (h == nullptr) return nullptr;
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (*pic)->picSize = int16_t(10 + dib.size());
  (*pic)->picFrame = Rect{0, 0, height, width};
  if (!dib.empty()) std::memcpy(reinterpret_cast<uint8_t*>(*h) + 10, dib.data(), dib.size());
  HSetCBit(h);
  return pic;
}

class QDDibPictures : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  GrafPtr port_ = nullptr;
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// The image, 3 x 2, top row first:   # . #
//                                    . # .
// stored at each depth (rows bottom-up unless the height is negative).
const DibFixture kImages[] = {
    {3, 2, 1, 0, {kWhite, kBlack}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}},
    {3, 2, 4, 2, {kWhite, kBlack}, {0x01, 0x00, 0, 0, 0x10, 0x10, 0, 0}},
    {3, 2, 8, 2, {kWhite, kBlack}, {0, 1, 0, 0, 1, 0, 1, 0}},
    {3, -2, 8, 0, std::vector<uint32_t>(256, kBlack), {}},  // rows filled below
    {3, 2, 24, 0, {}, {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0,
                       0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}},
    {3, 2, 32, 0, {}, {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0,
                       0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}},
};

DibFixture Image(size_t i) {
  DibFixture d = kImages[i];
  if (d.height < 0) {
    // Top-down with a full table whose index 0 is white.
    d.table[0] = kWhite;
    d.rows = {1, 0, 1, 0, 0, 1, 0, 0};
  }
  return d;
}

TEST_F(QDDibPictures, PlaysOneToOneAndScaledAtEveryDepth) {
  const std::string expected =
      "................\n"
      "..#.#...........\n"
      "...#............\n"
      "................\n"
      "##..##..........\n"
      "##..##..........\n"
      "..##............\n"
      "..##............\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n";
  for (size_t i = 0; i < std::size(kImages); ++i) {
    SCOPED_TRACE(testing::Message() << "image " << i);
    EraseRect(&port_->portRect);
    PicHandle pic = WinPicture(DibBytes(Image(i)), 3, 2);
    ASSERT_NE(pic, nullptr);
    Rect same = {1, 2, 3, 5}, twice = {4, 0, 8, 6};
    DrawPicture(pic, &same);
    EXPECT_EQ(QDError(), noErr);
    DrawPicture(pic, &twice);
    EXPECT_TRUE(PortMatches(port_, expected));
    KillPicture(pic);
  }
}

TEST_F(QDDibPictures, ColoursKeepTheirChannelsAndStrayIndexesReadBlack) {
  // 24-bit pixels are stored blue, green, red.
  PicHandle direct = WinPicture(DibBytes({1, 1, 24, 0, {}, {0x10, 0x20, 0x30, 0}}), 1, 1);
  // Two table entries; index 1 is a colour, index 7 lies past the table.
  PicHandle indexed =
      WinPicture(DibBytes({2, 1, 8, 2, {kWhite, 0x405060}, {1, 7, 0, 0}}), 2, 1);
  Rect a = {0, 0, 1, 1}, b = {0, 4, 1, 6};
  DrawPicture(direct, &a);
  DrawPicture(indexed, &b);
  EXPECT_EQ(nbtest::PortPixel(port_, 0, 0), 0xFF302010u);
  EXPECT_EQ(nbtest::PortPixel(port_, 4, 0), 0xFF405060u);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 0), 0xFF000000u);
  KillPicture(direct);
  KillPicture(indexed);
}

TEST_F(QDDibPictures, MarkKeepsTheSizeAndRecordingReplaysTheSamePixels) {
  std::vector<uint8_t> dib = DibBytes(Image(0));
  PicHandle pic = WinPicture(dib, 3, 2);
  EXPECT_EQ(GetHandleSize(Handle(pic)), Size(10 + dib.size()));
  HSetCBit(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);

  // Drawn while another picture records, it is recorded as an image.
  OpenCPicParams params = {{0, 0, 16, 16}, 0x00480000, 0x00480000, -2, 0, 0};
  PicHandle outer = OpenCPicture(&params);
  Rect twice = {4, 0, 8, 6};
  DrawPicture(pic, &twice);
  ClosePicture();
  DrawPicture(pic, &twice);
  std::string direct = nbtest::PortAscii(port_);
  EraseRect(&port_->portRect);
  DrawPicture(outer, &params.srcRect);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(nbtest::PortAscii(port_), direct);
  KillPicture(outer);
  KillPicture(pic);
}

TEST_F(QDDibPictures, DamagedBitmapsAreRefusedAndDrawNothing) {
  const std::vector<uint8_t> good = DibBytes(Image(2));
  struct Damage {
    const char* what;
    size_t offset; /* into the DIB */
    std::vector<uint8_t> bytes;
  } damages[] = {
      {"header size below 40", 0, {39, 0, 0, 0}},
      {"header size past the end", 0, {0xFF, 0xFF, 0, 0}},
      {"zero width", 4, {0, 0, 0, 0}},
      {"negative width", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"zero height", 8, {0, 0, 0, 0}},
      {"huge height", 8, {0, 0, 0, 0x40}},
      {"two planes", 12, {2, 0}},
      {"16 bits a pixel", 14, {16, 0}},
      {"run-length compressed", 16, {1, 0, 0, 0}},
      {"more colours than the depth has", 32, {1, 1, 0, 0}},
      {"full colour table past the end", 32, {0, 1, 0, 0}},
  };
  const std::string blank = nbtest::PortAscii(port_);
  Rect dst = {0, 0, 16, 16};
  auto refused = [&](const std::vector<uint8_t>& dib) {
    PicHandle pic = WinPicture(dib, 3, 2);
    DrawPicture(pic, &dst);
    OSErr err = QDError();
    std::string after = nbtest::PortAscii(port_);
    KillPicture(pic);
    return err == pictureDataErr && after == blank;
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + d.offset, d.bytes.data(), d.bytes.size());
    EXPECT_TRUE(refused(bad)) << d.what;
  }
  // Any truncation loses header, table or pixel bytes.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + long(cut))))
        << "cut at " << cut;
  // The 10-byte header alone, and less.
  Handle tiny = NewHandle(6);
  HSetCBit(tiny);
  DrawPicture(reinterpret_cast<PicHandle>(tiny), &dst);
  EXPECT_EQ(QDError(), pictureDataErr);
  KillPicture(reinterpret_cast<PicHandle>(tiny));
}

}  // namespace
