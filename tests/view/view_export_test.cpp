/*
** A whole view written as a picture file (512 zero bytes, then a picture
** whose size word keeps the low 16 bits of its length and whose frame is
** the drawing area), a Windows metafile with its placeable header, an
** enhanced metafile, and text in reading order (page, top, left), through
** message 405; an empty view; a stream that refuses to be written.
*/
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "om_classes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/big_endian.h"
#include "platform/display/headless.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "shell/resource_byte_order.h"
#include "shell/shell_internal.h"
#include "support/qd_ascii.h"
#include "support/recorded_alerts.h"
#include "tests/fuzz/fuzz_objects.h"
#include "tests/objects/streams_fixture.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_window_fixture.h"
#include "tests/view/view_output_world.h"
#include "view_set.h"

namespace {

std::string Contents(ObjectID stream) {
  SInt32 length = 0;
  EXPECT_EQ(ReturnStreamLength(stream, &length), kOMDone);
  std::string bytes(size_t(length), '\0');
  EXPECT_EQ(PositionStream(stream, 0), kOMDone);
  if (length > 0) {
    EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(length)), kOMDone);
  }
  return bytes;
}

class ViewExport : public viewtest::ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    SetViewDrawingLimits(nullptr);
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    nbshell::Globals().platformKind = nbshell::kPlatformUnknown;
    for (ObjectID& s : streams_) {
      if (OMValidObjectID(s)) OMDisposeObject(&s);
    }
    ViewWindowsTest::TearDown();
  }

  ObjectID Stream(const std::string& before = "") {
    ObjectID s = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(before.data()), before.size());
    streams_.push_back(s);
    EXPECT_EQ(PositionStream(s, 0), kOMDone);
    return s;
  }
  /* What message 405 wrote in the flavour, over a stream that held
     `before`. */
  std::string Export(OSType flavour, const std::string& before = "", OMStatus* status = nullptr) {
    ObjectID s = Stream(before);
    ViewExportMessage m{};
    m.header.target = view_->viewObject;
    m.header.code = kWinWriteByType;
    m.creator = 'Rand';
    m.flavour = flavour;
    m.stream = s;
    const OMStatus answer = OMSendMessage(&m.header);
    if (status != nullptr) {
      *status = answer;
    } else {
      EXPECT_EQ(answer, kOMDone);
    }
    return Contents(s);
  }

  ObjectID Text(Rect at, const std::string& text) const {
    ObjectID item = viewtest::AddShape(document_, view_, at, true, kTTextClass);
    ItemTextCharsMessage m{};
    m.header.target = item;
    m.header.code = kItemTakeTextChars;
    m.length = SInt16(text.size());
    m.text = text.data();
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return item;
  }
  Rect PageCell(SInt16 column, SInt16 row, SInt16 dv, SInt16 dh) const {
    SInt16 w, h;
    ViewPageSize(view_, &w, &h);
    const SInt16 top = SInt16((row - 1) * h + dv), left = SInt16((column - 1) * w + dh);
    return Rect{top, left, SInt16(top + 20), SInt16(left + 120)};
  }

  /* Checks the picture file's frame: 512 zero bytes, then a picture whose
     size word is the low 16 bits of its length; answers the picture. */
  std::string CheckedPicture(const std::string& file) const {
    EXPECT_GT(file.size(), 512u + 10u);
    if (file.size() <= 522) return "";
    EXPECT_EQ(file.substr(0, 512), std::string(512, '\0'));
    const std::string picture = file.substr(512);
    const auto* p = reinterpret_cast<const UInt8*>(picture.data());
    EXPECT_EQ(nbbe::GetU16(p), UInt16(picture.size() & 0xFFFF));
    const Rect& area = view_->drawingArea;
    EXPECT_EQ(nbbe::GetI16(p + 2), area.top);
    EXPECT_EQ(nbbe::GetI16(p + 4), area.left);
    EXPECT_EQ(nbbe::GetI16(p + 6), area.bottom);
    EXPECT_EQ(nbbe::GetI16(p + 8), area.right);
    EXPECT_EQ(nbbe::GetU16(p + picture.size() - 2), 0x00FFu);   // the end opcode
    return picture;
  }

  ViewRecord* view_ = nullptr;
  std::vector<ObjectID> streams_;
};

TEST_F(ViewExport, AnEmptyViewGivesAnEmptyPictureAndAnEmptyTextFile) {
  ASSERT_TRUE(ViewSetPageCount(view_, 2, 2));
  const std::string old(3000, 'x');   // a longer file written over is cut
  const std::string picture = CheckedPicture(Export(kViewFlavourPicture, old));
  EXPECT_LT(picture.size(), 100u);
  EXPECT_EQ(Export(kViewFlavourText, old), "");
  /* Other flavours write nothing. */
  EXPECT_EQ(Export('XLS4', old), old);
  EXPECT_EQ(nbtest::AlertCount(), 0);
}

TEST_F(ViewExport, TextComesInPageThenTopThenLeftOrder) {
  ASSERT_TRUE(ViewSetPageCount(view_, 2, 2));
  Text(PageCell(2, 1, 5, 10), "Column two");
  Text(PageCell(1, 2, 10, 10), "Page two");
  Text(PageCell(1, 1, 40, 300), "Right");
  viewtest::AddShape(document_, view_, PageCell(1, 1, 0, 0));   // no text
  Text(PageCell(1, 1, 40, 40), "Left");
  Text(PageCell(1, 1, 10, 200), "Top");
  Text(PageCell(1, 1, 40, 40), "Left again");   // same place: drawing order
  EXPECT_EQ(Export(kViewFlavourText, std::string(500, 'x')),
            "Top\r\nLeft\r\nLeft again\r\nRight\r\nPage two\r\nColumn two\r\n");
}

TEST_F(ViewExport, TextIsWrittenInUtf8) {
  /* Not equal, e acute and a bullet in the program's own character set. */
  Text(Rect{10, 10, 30, 200}, std::string("a \xAD b, caf\x8E \xA5"));
  EXPECT_EQ(Export(kViewFlavourText), "a \u2260 b, caf\u00E9 \u2022\r\n");
}

TEST_F(ViewExport, APictureBeyond64KKeepsTheLowBitsOfItsSizeAndPlaysBack) {
  ASSERT_TRUE(ViewSetPageCount(view_, 2, 6));
  /* Enough shapes for a picture longer than 65535 bytes. */
  for (SInt16 i = 0; i < 7000; ++i) {
    const SInt16 top = SInt16(10 + (i / 40) * 25), left = SInt16(10 + (i % 40) * 30);
    viewtest::AddShape(document_, view_, Rect{top, left, SInt16(top + 10 + i % 7), SInt16(left + 12 + i % 5)});
  }
  const std::string picture = CheckedPicture(Export(kViewFlavourPicture));
  ASSERT_GT(picture.size(), 65535u);

  /* Drawn back, the first shape's frame is there. */
  Handle h = NewHandle(Size(picture.size()));
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, picture.data(), picture.size());
  /* In memory a picture's size word and frame are native. */
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (*pic)->picSize = SInt16(picture.size() & 0xFFFF);
  (*pic)->picFrame = view_->drawingArea;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  GrafPtr port = nbtest::NewTestPort(200, 100);
  SetPort(port);
  EraseRect(&port->portRect);
  const Rect& area = view_->drawingArea;
  DrawPicture(pic, &area);
  EXPECT_EQ(nbtest::PortPixel(port, 10, 10) & 0xFFFFFFu, 0u);
  EXPECT_EQ(nbtest::PortPixel(port, 15, 15) & 0xFFFFFFu, 0xFFFFFFu);   // inside: not filled
  SetPort(saved);
  nbtest::DisposeTestPort(port);
  DisposeHandle(h);
}

TEST_F(ViewExport, MetafilesCarryTheirHeaders) {
  viewtest::AddShape(document_, view_, Rect{20, 20, 120, 220});
  Text(Rect{140, 20, 160, 200}, "Metafile text");
  const std::string wmf = Export(kViewFlavourWinMetafile);
  ASSERT_GT(wmf.size(), 22u + 18u);
  const auto* w = reinterpret_cast<const UInt8*>(wmf.data());
  EXPECT_EQ(nble::GetU32(w), 0x9AC6CDD7u);
  UInt16 sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= nble::GetU16(w + 2 * i);
  EXPECT_EQ(nble::GetU16(w + 20), sum);
  EXPECT_GT(nble::GetI16(w + 10), nble::GetI16(w + 6));   // right beyond left
  EXPECT_EQ(nble::GetU16(w + 14), 96u);                   // units per inch
  EXPECT_EQ(nble::GetU16(w + 22 + 2), 9u);                // the metafile header's words
  /* The metafile's size (in words) is the rest of the file. */
  EXPECT_EQ(nble::GetU32(w + 22 + 6) * 2, wmf.size() - 22);

  const std::string emf = Export(kViewFlavourEnhMetafile);
  ASSERT_GT(emf.size(), 88u);
  const auto* e = reinterpret_cast<const UInt8*>(emf.data());
  EXPECT_EQ(nble::GetU32(e), 1u);                      // the header record
  EXPECT_EQ(nble::GetU32(e + 40), 0x464D4520u);        // " EMF"
  EXPECT_EQ(nble::GetU32(e + 48), emf.size());         // the bytes it claims

  /* Win32s has no enhanced metafiles; its Windows metafile is recorded
     as one. */
  nbshell::Globals().platformKind = nbshell::kPlatformWin32s;
  OMStatus status = kOMDone;
  EXPECT_EQ(Export(kViewFlavourEnhMetafile, "", &status), "");
  EXPECT_EQ(status, paramErr);
  const std::string direct = Export(kViewFlavourWinMetafile);
  ASSERT_GT(direct.size(), 22u + 18u);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(direct.data())), 0x9AC6CDD7u);
}

TEST_F(ViewExport, AStreamThatCannotBeWrittenFailsWithTheFileErrorAlert) {
  Text(Rect{20, 20, 40, 200}, "Text");
  for (OSType flavour : {kViewFlavourPicture, kViewFlavourText}) {
    ObjectID s = Stream();
    ASSERT_EQ(StreamSetPermission(s, kStreamReadOnly), kOMDone);
    const int alerts = nbtest::AlertCount();
    const OMStatus status = flavour == kViewFlavourPicture ? ViewExportPicture(view_, s) : ViewExportText(view_, s);
    EXPECT_NE(status, kOMDone);
    EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
  }
  ObjectID s = Stream();
  ASSERT_EQ(StreamSetPermission(s, kStreamReadOnly), kOMDone);
  EXPECT_NE(ViewExportMetafile(view_, s, kViewFlavourEnhMetafile), kOMDone);
  EXPECT_EQ(ViewExportMetafile(view_, Stream(), 'XLS4'), paramErr);
  EXPECT_EQ(ViewExportText(nullptr, Stream()), nilHandleErr);
}

/* The dark pixels of a PNG between the fractions `from` and `to` of its
   width; -1 when it cannot be read. */
int DarkPixels(const std::string& path, double from, double to) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return -1;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return -1;
  const auto x0 = size_t(from * image.width), x1 = size_t(to * image.width);
  int dark = 0;
  for (size_t y = 0; y < image.height; ++y)
    for (size_t x = x0; x < x1; ++x) dark += pixels[y * image.width + x] < 128 ? 1 : 0;
  return dark;
}

/* The picture, Windows metafile and enhanced metafile of a view holding a
   table (left) and a graph (right), drawn by another program's importers:
   each shows both. */
TEST_F(ViewExport, EveryFormatShowsTheTableAndTheGraphInAnotherProgram) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  viewout::OutputWorld world(registry_, view_);
  SInt16 w, h;
  ViewPageSize(view_, &w, &h);
  const SInt16 middle = SInt16(w / 2);
  const ObjectID table = world.NewTable(Rect{40, 20, 200, SInt16(middle - 20)}, 4, 3);
  const ObjectID graph = world.NewGraph(Rect{60, SInt16(middle + 40), 260, SInt16(w - 30)});
  EXPECT_EQ(nbtest::AlertCount(), 0);
  ASSERT_NE(viewout::OutputWorld::Innard(table), 0u);
  ASSERT_NE(viewout::OutputWorld::Innard(graph), 0u);
  const struct {
    OSType flavour;
    const char* base;
    const char* extension;
  } files[] = {{kViewFlavourPicture, "view-pict", ".pct"},
               {kViewFlavourWinMetafile, "view-wmf", ".wmf"},
               {kViewFlavourEnhMetafile, "view-emf", ".emf"}};
  std::string names;
  for (const auto& f : files) {
    const std::string name = std::string(f.base) + f.extension;
    WriteDisk(name, Export(f.flavour));
    names += " '" + Path(name) + "'";
  }
  /* A profile of its own, so that other runs of the program do not
     interfere. */
  const std::string command = "soffice -env:UserInstallation=file://" + Path("profile") +
                              " --headless --convert-to png --outdir '" + Path("") + "'" + names + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  /* The table fills the left of the page, the graph the right, whether
     the picture is shown at its frame or cut to what it draws. */
  for (const auto& f : files) {
    const std::string png = Path(std::string(f.base) + ".png");
    EXPECT_GT(DarkPixels(png, 0.0, 0.4), 50) << f.base << " shows no table";
    EXPECT_GT(DarkPixels(png, 0.6, 1.0), 50) << f.base << " shows no graph";
  }
}

}  // namespace
