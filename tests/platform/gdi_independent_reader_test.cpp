// Our metafiles read by an independent program: the headless drawing
// converter of LibreOffice (Debian's libreoffice-draw-nogui, installed by
// hand: see docs/build.md) renders a WMF with its placeable header and an
// EMF to PNG, and the picture must show our ink. Skips when the converter
// is not installed.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "support/temp_folder.h"

namespace {

using namespace win32;

// Records one scene as a Windows and as an enhanced metafile, writes both to a temporary folder
// and has a separate converter process turn each into a PNG. The test passes when the PNG holds
// dark pixels, which shows that another reader understood the records. Installed decides whether
// to run at all, WriteFile and Convert carry the bytes out, and DarkPixels judges the result. This
// limit applies to each conversion, so a hanging converter cannot block the test run.
constexpr int kConvertTimeoutSeconds = 180;
constexpr int kReaderSide = 96;

// The shell's command -v exits with 0 only when it finds the tool; its output is discarded.
bool Installed(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void ReaderScene(HDC dc) {
  HPEN pen = CreatePen(PS_INSIDEFRAME, 4, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  Ellipse(dc, 8, 8, 88, 88);
  Rectangle(dc, 0, 0, 30, 30);
  // Stock objects take the places of the pen and brush, so that neither is still selected when it
  // is deleted.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail to reach the disk only at fclose, so its result counts too. It stands
  // before ok so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

/* Runs the converter without a shell, its profile inside `folder`. */
bool Convert(const nbtest::TempFolder& folder, const std::string& input) {
  // A profile of its own keeps the run apart from the user's settings and from an instance already
  // open.
  std::string profile = "-env:UserInstallation=file://" + (folder / "profile");
  std::string outdir = folder.path();
  pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(126);
    execlp("soffice", "soffice", profile.c_str(), "--headless", "--convert-to", "png", "--outdir",
           outdir.c_str(), input.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit leaves without flushing the stdio buffers inherited
    // from the test process or running its exit handlers.
    _exit(127);
  }
  if (pid < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConvertTimeoutSeconds);
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child is still running, so the loop can check the
  // deadline every 100 ms.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* How many of the PNG's pixels are dark; -1 when it cannot be read. */
long DarkPixels(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  // The format is set before the buffer is sized, because PNG_IMAGE_SIZE depends on it. Gray gives
  // one byte per pixel whatever the PNG holds.
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
  long dark = 0;
  // Dark means below 64 on the scale of 0 to 255, so white and light edge pixels are not counted.
  for (png_byte p : pixels) dark += p < 64;
  return dark;
}

TEST(GdiIndependentReader, ConverterRendersOurWmfAndEmf) {
  if (!Installed("soffice")) GTEST_SKIP() << "soffice (libreoffice-draw-nogui) is not installed";
  nbtest::TempFolder folder("nb-gdi-reader");
  ASSERT_FALSE(folder.path().empty());

  HDC rec = CreateMetaFileA(nullptr);
  ReaderScene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  std::vector<uint8_t> wmf(kPlaceableHeaderBytes);
  GdiPlaceableHeader(kReaderSide, kReaderSide, kReaderSide, wmf.data());
  UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
  // Growing the vector keeps the placeable header at the front and makes room for the metafile
  // bits after it.
  wmf.resize(kPlaceableHeaderBytes + size);
  ASSERT_EQ(GetMetaFileBitsEx(mf, size, wmf.data() + kPlaceableHeaderBytes), size);
  DeleteMetaFile(mf);

  RECT frame = {0, 0, GdiPixelsToHimetric(kReaderSide), GdiPixelsToHimetric(kReaderSide)};
  rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ReaderScene(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> emfBits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(emfBits.size()), emfBits.data());
  DeleteEnhMetaFile(emf);

  for (const char* name : {"scene.wmf", "scene.emf"}) {
    SCOPED_TRACE(name);
    bool isWmf = std::string(name).ends_with(".wmf");
    ASSERT_TRUE(WriteFile(folder / name, isWmf ? wmf : emfBits));
    ASSERT_TRUE(Convert(folder, folder / name));
    // The first five characters of either name are "scene", and the converter names its output
    // after the input: scene.png.
    std::string png = folder / (std::string(name, 5) + ".png");
    long dark = DarkPixels(png);
    EXPECT_GT(dark, 0) << "the converter drew nothing of ours (or wrote no PNG)";
  }
}

}  // namespace
