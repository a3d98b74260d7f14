// The SDL2 display under a private Xvfb server: the window shows exactly the
// headless rendering, and text crosses the desktop clipboard both ways
// (checked with xclip), and a menu pulled down from the bar shows in the
// window exactly as on the headless screen. Skipped when Xvfb is not installed or does not
// start within its timeout.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/events/events.h"
#include "platform/events/events_internal.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/system/clock.h"
#include "platform/windows/windows.h"
#include "support/pascal_text.h"
#include "support/xvfb_server.h"


namespace {

constexpr int16_t kWidth = 320, kHeight = 240;

using nbtest::Installed;
using nbtest::kClipboardTries;
using nbtest::RunServing;
using nbtest::ServeFor;

/* A scene the Window Manager draws the same way on any display. */
void DrawScene() {
  InitWindows();
  Rect r = {40, 30, 140, 200};
  WindowPtr w = NewCWindow(nullptr, &r, reinterpret_cast<const unsigned char*>("\004Data"), true, documentProc,
                           reinterpret_cast<WindowPtr>(-1), true, 0);
  SetPort(w);
  Rect box = {10, 10, 50, 90};
  PaintOval(&box);
  MoveTo(20, 80);
  DrawString(reinterpret_cast<const unsigned char*>("\005Mean "));
}

/* A picture's bytes as the clipboard's "Mac-PICT" format holds them (its
   10-byte header left out, as the program copies pictures); the picture
   is killed. */
Handle MacPictBytes(PicHandle pic) {
  const Size whole = GetHandleSize(reinterpret_cast<Handle>(pic));
  Handle bytes = NewHandle(whole - 10);
  std::memcpy(*bytes, reinterpret_cast<char*>(*pic) + 10, size_t(whole - 10));
  KillPicture(pic);
  return bytes;
}

void DisposeScene() {
  while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
}

class SdlDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGraf(&qd.thePort);
    nbtest::StartXvfb();
  }
  static void TearDownTestSuite() { nbdisplay::UseHeadless(); }
  void SetUp() override {
    if (!nbtest::XvfbRunning()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  }
  void TearDown() override {
    DisposeScene();
    nbdisplay::UseHeadless();
    InitWindows();
  }
};

TEST_F(SdlDisplayTest, TheWindowShowsTheHeadlessRenderingPixelForPixel) {
  nbdisplay::HeadlessDisplay& headless = nbdisplay::UseHeadless(kWidth, kHeight);
  DrawScene();
  std::vector<uint32_t> expected;
  GrafPtr screen = headless.ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
  for (int v = 0; v < kHeight; ++v)
    for (int h = 0; h < kWidth; ++h) expected.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)]);
  EXPECT_EQ(expected[size_t(70) * kWidth + 70], headless.Pixel(70, 70));
  DisposeScene();

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  DrawScene();
  sdl->Present();
  std::vector<uint32_t> shown = sdl->ReadWindowPixels();
  ASSERT_EQ(shown.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += (shown[i] | 0xFF000000u) != expected[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(expected[size_t(70) * kWidth + 70], expected[0]) << "the scene drew something";
}

/* The menu being pulled down is captured from inside its own definition:
   the first choose message comes while the menu is open and tracked. */
std::function<void()> gMenuProbe;
bool gProbing = false;

void ProbingMenuDef(SInt16 message, MenuHandle menu, Rect* rect, Point hit, SInt16* item) {
  StandardMenuDefProc(message, menu, rect, hit, item);
  if (message != mChooseMsg || gProbing || !gMenuProbe) return;
  gProbing = true;
  gMenuProbe();
  gMenuProbe = nullptr;
  gProbing = false;
}

constexpr SInt16 kProbeMDEF = 140;

/* A bar with one menu drawn by the probing definition; MenuSelect from its
   title pulls it down (no button is held, so tracking ends at once). */
void PullDownMenu() {
  InitWindows();
  InitMenus();
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kProbeMDEF,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(ProbingMenuDef)));
  MenuHandle menu = NewMenu(2, nbtest::PStr("File").bytes);
  AppendMenu(menu, nbtest::PStr("New/N;Open;(Close;-;Quit/Q").bytes);
  SetMenuDefinition(menu, kProbeMDEF);
  InsertMenu(menu, 0);
  DrawMenuBar();
  MenuSelect(Point{8, 14});
  HiliteMenu(0);
  DeleteMenu(2);
  DisposeMenu(menu);
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kProbeMDEF, nullptr);
}

constexpr int kPixelWaitMs = 10000;

TEST_F(SdlDisplayTest, AMenuDropsDownInTheWindowAsOnTheHeadlessScreen) {
  nbdisplay::HeadlessDisplay& headless = nbdisplay::UseHeadless(kWidth, kHeight);
  std::vector<uint32_t> expected;
  gMenuProbe = [&] {
    GrafPtr screen = headless.ComposedScreen();
    if (screen == nullptr) return;
    const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
    const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
    for (int v = 0; v < kHeight; ++v)
      for (int h = 0; h < kWidth; ++h) expected.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)]);
  };
  PullDownMenu();
  ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight) << "the headless menu was never open";
  /* The open menu: white inside, framed in black, below the bar. */
  EXPECT_EQ(expected[size_t(30) * kWidth + 12] | 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(expected[size_t(30) * kWidth + 9] | 0xFF000000u, 0xFF000000u);

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  size_t differing = expected.size();
  gMenuProbe = [&] { differing = nbtest::PixelsDifferingFromShown(sdl, expected, kPixelWaitMs); };
  PullDownMenu();
  EXPECT_EQ(differing, 0u) << "pixels of the pulled-down menu that differ from the headless screen";
}

/* A left-button click as the X server would hand it to SDL now. */
void PushClick(int x, int y) {
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
}

/* Two clicks a tenth of a second apart, the second read long after it
   happened (a slow redraw in between): the times the events carry are when
   they happened, on the tick count, so they still make a double click. */
TEST_F(SdlDisplayTest, AClickReadLateKeepsTheTimeItHappened) {
  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr);
  nbdisplay::Install(std::move(opened));
  nbevents::ResetEventState();
  const UInt32 pushed = TickCount();
  PushClick(50, 60);
  SDL_Delay(100);
  PushClick(51, 60);
  EventRecord first{}, second{};
  /* The window's own events (exposure, focus) come first. */
  constexpr UInt32 kWait = 60;
  ASSERT_TRUE(WaitNextEvent(mDownMask, &first, kWait, nullptr));
  EXPECT_LE(first.when - pushed, 2u) << "the first click's time is on the tick count";
  Delay(SInt32(GetDblTime() + 10), nullptr);
  ASSERT_TRUE(WaitNextEvent(mDownMask, &second, kWait, nullptr));
  EXPECT_GE(second.when - first.when, 5u);
  EXPECT_LE(second.when - first.when, GetDblTime()) << "two clicks 100 ms apart, read " << GetDblTime() + 10
                                                    << " ticks apart, must stay a double click";
  EXPECT_GE(TickCount() - second.when, GetDblTime());
  nbevents::ResetEventState();
}

/* Runs a shell command with a timeout while the display keeps serving the
   clipboard (an X selection is answered from the owner's event loop). */
TEST_F(SdlDisplayTest, TextCrossesTheDesktopClipboardBothWays) {
  if (!Installed("xclip")) GTEST_SKIP() << "xclip is not installed";
  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr);
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));

  const char out[] = "caf\xE9\r\nline";
  Handle h = NewHandle(sizeof out);
  std::memcpy(*h, out, sizeof out);
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  win32::EmptyClipboard();
  ASSERT_NE(win32::SetClipboardData(win32::CF_TEXT, h), nullptr);
  win32::CloseClipboard();
  /* X selections are answered within the requester's timeout, which a
     loaded machine (CI runs many tests at once) can miss: each direction
     gets a few tries before it counts as failed. */
  const std::string expectedOut = "caf\xC3\xA9\nline";
  std::string got;
  for (int attempt = 0; attempt < kClipboardTries && got != expectedOut; ++attempt) {
    if (attempt > 0) ServeFor(sdl, attempt);
    got = RunServing(sdl, "timeout 5 xclip -o -selection clipboard");
  }
  EXPECT_EQ(got, expectedOut);

  ASSERT_EQ(std::system("printf 'from\\nxclip \\342\\202\\254' | timeout 20 xclip -i -selection clipboard -loops 40"),
            0);
  const std::string expectedIn = std::string("from\r\nxclip \x80", 13) + '\0';
  std::string read;
  for (int attempt = 0; attempt < kClipboardTries && read != expectedIn; ++attempt) {
    if (attempt > 0) ServeFor(sdl, attempt);
    ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
    Handle in = static_cast<Handle>(win32::GetClipboardData(win32::CF_TEXT));
    if (in != nullptr) read.assign(*in, size_t(GetHandleSize(in)));
    win32::CloseClipboard();
  }
  EXPECT_EQ(read, expectedIn);
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  win32::EmptyClipboard(); /* takes the selection back, so xclip ends */
  win32::CloseClipboard();
}

/* A picture copied with text: other programs get it as a PNG of its own
   size beside the text, the program reads its own copy back without
   waiting on itself, a picture larger than one X request comes through
   whole, and text copied afterwards goes out through SDL alone. */
TEST_F(SdlDisplayTest, APictureCopiedReachesTheDesktopAsAPngAndTextAfterItAlone) {
  if (!Installed("xclip")) GTEST_SKIP() << "xclip is not installed";
  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr);
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));

  GrafPtr saved = nullptr;
  GetPort(&saved);
  const Rect bounds{0, 0, 120, 240};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetPort(world);
  const Rect frame{0, 0, 40, 90};
  PicHandle pic = OpenPicture(&frame);
  const Rect box{10, 10, 30, 50};
  PaintRect(&box);
  ClosePicture();
  SetPort(saved);
  DisposeGWorld(world);
  ASSERT_NE(pic, nullptr);
  Handle bytes = MacPictBytes(pic);
  Handle text = NewHandle(5);
  std::memcpy(*text, "mean", 5);
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  win32::EmptyClipboard();
  ASSERT_NE(win32::SetClipboardData(win32::RegisterClipboardFormatA("Mac-PICT"), bytes), nullptr);
  ASSERT_NE(win32::SetClipboardData(win32::CF_TEXT, text), nullptr);
  win32::CloseClipboard();

  const std::string targets = RunServing(sdl, "timeout 5 xclip -o -selection clipboard -t TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_EQ(RunServing(sdl, "timeout 5 xclip -o -selection clipboard"), "mean");
  const std::string png = RunServing(sdl, "timeout 5 xclip -o -selection clipboard -t image/png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << "a PNG";
  EXPECT_EQ(image.width, 90u);
  EXPECT_EQ(image.height, 40u);
  image.format = PNG_FORMAT_GRAY;
  std::vector<UInt8> gray(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr), 0);
  if (image.width == 90 && image.height == 40) {
    auto grayAt = [&](int h, int v) { return int(gray[size_t(v) * 90 + size_t(h)]); };
    EXPECT_EQ(grayAt(10, 10), 0) << "the box's corner";
    EXPECT_EQ(grayAt(49, 29), 0) << "its far corner";
    EXPECT_EQ(grayAt(50, 30), 255) << "beyond it, white";
    EXPECT_EQ(grayAt(5, 5), 255);
  }
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  Handle own = static_cast<Handle>(win32::GetClipboardData(win32::CF_TEXT));
  ASSERT_NE(own, nullptr) << "the program reads its own copy";
  EXPECT_STREQ(*own, "mean");
  EXPECT_NE(win32::GetClipboardData(win32::RegisterClipboardFormatA("Mac-PICT")), nullptr);
  win32::CloseClipboard();

  /* A picture whose PNG is larger than one X request (noise does not
     compress): it comes through whole, in pieces. */
  constexpr int16_t kNoiseWidth = 400, kNoiseHeight = 300;
  const Rect noiseBounds{0, 0, kNoiseHeight, kNoiseWidth};
  GWorldPtr noise = nullptr;
  ASSERT_EQ(NewGWorld(&noise, 32, &noiseBounds, nullptr, nullptr, 0), noErr);
  auto* noisePixels = reinterpret_cast<uint32_t*>(noise->portBits.baseAddr);
  const size_t noisePitch = size_t(noise->portBits.rowBytes & kRowBytesMask) / 4;
  uint32_t seed = 12345;
  for (int v = 0; v < kNoiseHeight; ++v)
    for (int h = 0; h < kNoiseWidth; ++h) {
      seed = seed * 1664525u + 1013904223u;
      noisePixels[size_t(v) * noisePitch + size_t(h)] = seed >> 8;
    }
  GWorldPtr recorder = nullptr;
  ASSERT_EQ(NewGWorld(&recorder, 32, &noiseBounds, nullptr, nullptr, 0), noErr);
  SetPort(recorder);
  PicHandle big = OpenPicture(&noiseBounds);
  CopyBits(&noise->portBits, &recorder->portBits, &noiseBounds, &noiseBounds, srcCopy, nullptr);
  ClosePicture();
  SetPort(saved);
  ASSERT_NE(big, nullptr);
  Handle bigBytes = MacPictBytes(big);
  DisposeGWorld(recorder);
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  win32::EmptyClipboard();
  ASSERT_NE(win32::SetClipboardData(win32::RegisterClipboardFormatA("Mac-PICT"), bigBytes), nullptr);
  win32::CloseClipboard();
  const std::string bigPng = RunServing(sdl, "timeout 10 xclip -o -selection clipboard -t image/png");
  EXPECT_GT(bigPng.size(), size_t(262140)) << "more than one request of the core protocol";
  png_image bigImage{};
  bigImage.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&bigImage, bigPng.data(), bigPng.size()), 0) << "a whole PNG";
  ASSERT_EQ(bigImage.width, png_uint_32(kNoiseWidth));
  ASSERT_EQ(bigImage.height, png_uint_32(kNoiseHeight));
  bigImage.format = PNG_FORMAT_RGB;
  std::vector<UInt8> rgb(PNG_IMAGE_SIZE(bigImage));
  ASSERT_NE(png_image_finish_read(&bigImage, nullptr, rgb.data(), 0, nullptr), 0);
  size_t differing = 0;
  for (int v = 0; v < kNoiseHeight; ++v)
    for (int h = 0; h < kNoiseWidth; ++h) {
      const UInt8* p = &rgb[(size_t(v) * kNoiseWidth + size_t(h)) * 3];
      const uint32_t got = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      differing += got != (noisePixels[size_t(v) * noisePitch + size_t(h)] & 0xFFFFFF);
    }
  EXPECT_EQ(differing, 0u) << "pixels that differ from the picture's";
  DisposeGWorld(noise);

  Handle later = NewHandle(6);
  std::memcpy(*later, "after", 6);
  ASSERT_EQ(win32::OpenClipboard(nullptr), 1);
  win32::EmptyClipboard();
  ASSERT_NE(win32::SetClipboardData(win32::CF_TEXT, later), nullptr);
  win32::CloseClipboard();
  std::string got;
  for (int attempt = 0; attempt < kClipboardTries && got != "after"; ++attempt) {
    if (attempt > 0) ServeFor(sdl, attempt);
    got = RunServing(sdl, "timeout 5 xclip -o -selection clipboard");
  }
  EXPECT_EQ(got, "after");
  EXPECT_EQ(RunServing(sdl, "timeout 5 xclip -o -selection clipboard -t TARGETS").find("image/png"), std::string::npos);
}

}  // namespace
