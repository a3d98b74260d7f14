// The framework's value classes, drawing objects, windows and modal dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/files/profile.h"
#include "platform/win32/device_context.h"
#include "platform/win32/framework.h"
#include "platform/win32/framework_windows.h"
#include "support/qd_ascii.h"
#include "support/temp_folder.h"

namespace {

using namespace win32;

// Exercises the framework from plain values up to a modal dialog. Value classes are checked
// through their answers, drawing by reading back the pixels of a test port, and windows by small
// subclasses that record what their handlers saw. Creation calls OnCreate, which can refuse;
// DoModal calls OnInitDialog, which queues commands that later arrive in OnCommand. The profile
// path, resource handle, device resolution and windowing state outlive a single object, so tests
// set or reset them around their use.
TEST(FrameworkValues, ParseCommandLineFindsTheSwitchesAndTheFile) {
  struct Case {
    const char* line;
    BOOL embedded;
    BOOL automated;
    const char* file;
  };
  // Switches start with / or - and match in any case, but only as whole words: "/Embeddingx" is
  // neither a switch nor a file. Quotes keep a name with spaces together, and the first file named
  // wins over later ones.
  const Case cases[] = {
      {"", 0, 0, ""},
      {"/Embedding", 1, 0, ""},
      {"-automation report.nbk", 0, 1, "report.nbk"},
      {"\"My Data/a b.nbk\" other.nbk", 0, 0, "My Data/a b.nbk"},
      {"  /EMBEDDING\t-Automation  ", 1, 1, ""},
      {"/Embeddingx", 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A new application and a new info for each line, so no flag or name carries over from the
    // previous case.
    CWinApp app;
    app.m_lpCmdLine = c.line;
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << c.line;
    EXPECT_EQ(info.m_bRunAutomated, c.automated) << c.line;
    EXPECT_STREQ(info.m_strFileName, c.file) << c.line;
  }
}

TEST(FrameworkValues, StringListKeepsOrderAndEmpties) {
  CStringList list(10);
  EXPECT_EQ(list.BlockSize(), 10);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  for (const char* path : {"/a.nbk", "/b.nbk", "/c.nbk"}) EXPECT_NE(list.AddTail(path), nullptr);
  std::vector<std::string> seen;
  // GetNext answers the item at pos and moves pos on, to null after the last, so the loop has no
  // step of its own.
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) seen.emplace_back(list.GetNext(pos));
  EXPECT_EQ(seen, (std::vector<std::string>{"/a.nbk", "/b.nbk", "/c.nbk"}));
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  CString s("x");
  s = nullptr;
  EXPECT_TRUE(s.IsEmpty());
}

TEST(FrameworkValues, ProfileCallsGoThroughTheProgramProfile) {
  nbtest::TempFolder folder("nb-afx-profile");
  PlatformSetProfilePath(folder / "profile");
  CWinApp app;
  EXPECT_EQ(app.GetProfileInt("Frame", "top", 17), 17u) << "absent keys answer the default";
  EXPECT_NE(app.WriteProfileInt("Frame", "top", -40), 0);
  // The call answers an unsigned number, so the cast is needed to get -40 back. Section and key
  // are found in another case than they were written in.
  EXPECT_EQ(int(app.GetProfileInt("frame", "TOP", 17)), -40);
  EXPECT_EQ(win32::GetProfileInt("Frame", "top", 0), -40) << "one profile behind both calls";
  // The bracket would end the section's header line too early.
  EXPECT_EQ(app.WriteProfileInt("Fr]ame", "top", 1), 0) << "a name the file cannot hold is refused";
  PlatformSetProfilePath("");
}

/* Paints a port's rectangle in a colour with QuickDraw. */
void Fill(GrafPtr port, const Rect& r, uint16_t red, uint16_t green, uint16_t blue) {
  // The current port is shared by all QuickDraw calls, so the caller's port is put back after
  // painting.
  GrafPtr saved;
  GetPort(&saved);
  SetPort(port);
  RGBColor c = {red, green, blue};
  RGBForeColor(&c);
  PaintRect(&r);
  SetPort(saved);
}

// The path under test is bitmap, memory context, window context, port. The bitmap is 4 by 3 with
// its left two columns black, so copied to (3, 2) it must blacken columns 3 and 4 of rows 2 to 4
// and leave the rest white.
TEST(FrameworkDrawing, MemoryContextCopiesTheSelectedBitmap) {
  GrafPtr screen = nbtest::NewTestPort(8, 6);
  CBitmap picture;
  ASSERT_NE(picture.CreateBitmap(4, 3), 0);
  Fill(picture.GetSafeHandle(), Rect{0, 0, 3, 2}, 0, 0, 0);  // left half black
  BitmapInfo info;
  ASSERT_NE(picture.GetBitmap(&info), 0);
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 3);

  CWindowDC window(nullptr);
  CDC memory;
  ASSERT_NE(memory.CreateCompatibleDC(&window), 0);
  EXPECT_EQ(memory.BitBlt(0, 0, 4, 3, &memory, 0, 0, CDC::SRCCOPY), 0) << "no bitmap selected: nothing to copy";
  CBitmap* before = memory.SelectObject(&picture);
  EXPECT_EQ(before, nullptr);
  EXPECT_NE(window.BitBlt(3, 2, 4, 3, &memory, 0, 0, CDC::SRCCOPY), 0);
  EXPECT_TRUE(nbtest::PortMatches(screen, R"(
      ........
      ........
      ...##...
      ...##...
      ...##...
      ........)"));
  /* Stretched to twice the width: the black half covers four columns. */
  EXPECT_NE(window.StretchBlt(0, 0, 8, 1, &memory, 0, 0, 4, 1, CDC::SRCCOPY), 0);
  // Column 3 is the last that comes from the black half and column 4 the first from the white one,
  // so this pair catches a scale that is off by one.
  EXPECT_EQ(nbtest::PortPixel(screen, 3, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(screen, 4, 0) & 0xFFFFFF, 0xFFFFFFu);
  // Putting back the null from before also leaves the memory context without a bitmap.
  EXPECT_EQ(memory.SelectObject(before), &picture) << "selecting answers the bitmap held before";
  nbtest::DisposeTestPort(screen);
}

TEST(FrameworkDrawing, MissingBitmapsAndFontsAndTheResolution) {
  // Clears any library set earlier, so that the load below has nowhere to find a bitmap.
  AfxSetResourceHandle(nullptr);
  CBitmap bitmap;
  EXPECT_EQ(bitmap.LoadBitmap(115), 0) << "no resource library: no bitmap";
  EXPECT_EQ(bitmap.GetSafeHandle(), nullptr);
  BitmapInfo info;
  EXPECT_EQ(bitmap.GetBitmap(&info), 0);
  EXPECT_EQ(bitmap.CreateBitmap(0, 5), 0);

  CFont font;
  ASSERT_NE(font.CreateFont(-8, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif"), 0);
  EXPECT_EQ(font.Description().lfHeight, -8);
  EXPECT_EQ(font.Description().lfWeight, 700);
  EXPECT_EQ(font.Description().lfFaceName, "MS Sans Serif");
  EXPECT_NE(font.DeleteObject(), 0);
  EXPECT_EQ(font.DeleteObject(), 0) << "a font is deleted once";

  CWindowDC dc(nullptr);
  EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSX), 96);
  EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSY), 96);
  // The context already exists when the resolution changes, so the new values show that it looks
  // them up on each call.
  ASSERT_TRUE(PlatformSetDeviceResolution(120, 144));
  EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSX), 120);
  EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSY), 144);
  EXPECT_FALSE(PlatformSetDeviceResolution(0, 96));
  EXPECT_EQ(dc.GetDeviceCaps(CDC::LOGPIXELSX), 120) << "a refused resolution changes nothing";
  // The resolution is shared by device contexts, so the usual 96 is restored for later tests.
  ASSERT_TRUE(PlatformSetDeviceResolution(96, 96));
}

// Windowing is reset on both sides of a test, so windows left by a failed one do not reach the
// next.
class FrameworkWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    nbdisplay::UseHeadless(640, 480);
    PlatformResetWindowing();
  }
  void TearDown() override { PlatformResetWindowing(); }
};

/* The splash window's shape: it sees its own handle while being created,
   may refuse creation, and is told when it goes. */
class Splash : public CWnd {
 public:
  explicit Splash(int createAnswer) : createAnswer_(createAnswer) {}
  HWND seenAtCreate = nullptr;
  int destroyed = 0;

 protected:
  int OnCreate() override {
    // Records whether the object is already bound to its window when the handler runs.
    seenAtCreate = m_hWnd;
    // 0 lets creation go on and -1 makes it fail.
    return createAnswer_;
  }
  void OnDestroy() override { ++destroyed; }

 private:
  int createAnswer_;
};

TEST_F(FrameworkWindows, SplashWindowIsBoundFromCreationToDestruction) {
  LPCSTR cls = AfxRegisterWndClass(0);
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(AfxRegisterWndClass(0), cls) << "one class per set of arguments";
  Splash splash(0);
  ASSERT_NE(splash.CreateEx(0, cls, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr), 0);
  ASSERT_NE(splash.m_hWnd, nullptr);
  EXPECT_EQ(splash.seenAtCreate, splash.m_hWnd);
  EXPECT_EQ(CWnd::FromHandle(splash.m_hWnd), &splash);
  EXPECT_NE(IsWindowVisible(splash.m_hWnd), 0);
  // Copied because the checks after DestroyWindow need the old handle.
  HWND hwnd = splash.m_hWnd;
  EXPECT_NE(splash.DestroyWindow(), 0);
  EXPECT_EQ(splash.destroyed, 1);
  EXPECT_EQ(IsWindow(hwnd), 0);
  EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);

  Splash refused(-1);
  EXPECT_EQ(refused.CreateEx(0, cls, nullptr, WS_POPUP, 0, 0, 300, 200, nullptr, nullptr), 0)
      << "a creation handler answering -1 makes creation fail";
  EXPECT_EQ(refused.m_hWnd, nullptr);
}

/* The intro dialog's shape: a private command steps a counter, Cancel ends
   the dialog. The user's clicks are scripted as the commands the dialog's
   buttons would post, queued once its window exists. */
class StepDialog : public CDialog {
 public:
  static constexpr WORD kNextPicture = 1040;
  explicit StepDialog(CWnd* parent, std::vector<WORD> clicks) : CDialog(110, parent), clicks_(std::move(clicks)) {}
  int initialised = 0;
  int steps = 0;
  // Starts at 1, so the test fails if the owner's state is never sampled.
  BOOL ownerEnabledInside = 1;
  HWND owner = nullptr;

 protected:
  BOOL OnInitDialog() override {
    ++initialised;
    // Has to be read here, since the owner is enabled again by the time DoModal returns.
    if (owner != nullptr) ownerEnabledInside = IsWindowEnabled(owner);
    // Posting leaves the commands in the queue until the dialog's message loop runs, after this
    // handler has returned.
    for (WORD id : clicks_) PostMessageA(m_hWnd, WM_COMMAND, id, 0);
    return 1;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kNextPicture) {
      ++steps;
      return 1;
    }
    // The base class must get the other commands, as it is what ends the dialog on IDOK or
    // IDCANCEL.
    return CDialog::OnCommand(wParam, lParam);
  }

 private:
  std::vector<WORD> clicks_;
};

TEST_F(FrameworkWindows, ModalDialogRunsQueuedCommandsUntilItEnds) {
  Splash frame(0);
  ASSERT_NE(frame.CreateEx(0, AfxRegisterWndClass(0), "frame", WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr), 0);
  // The last command is queued behind the cancel, so a dialog that went on handling messages after
  // its end would count three steps instead of two.
  StepDialog dialog(&frame, {StepDialog::kNextPicture, StepDialog::kNextPicture, CDialog::IDCANCEL,
                             StepDialog::kNextPicture});
  dialog.owner = frame.m_hWnd;
  EXPECT_EQ(dialog.DoModal(), CDialog::IDCANCEL);
  EXPECT_EQ(dialog.initialised, 1);
  EXPECT_EQ(dialog.steps, 2) << "commands after the dialog ended are not its";
  EXPECT_EQ(dialog.ownerEnabledInside, 0) << "the owner is disabled while the dialog runs";
  EXPECT_NE(IsWindowEnabled(frame.m_hWnd), 0) << "and enabled again afterwards";
  EXPECT_EQ(dialog.m_hWnd, nullptr);

  // The owner stays null here, so OnInitDialog skips the sampling.
  StepDialog okDialog(nullptr, {CDialog::IDOK});
  EXPECT_EQ(okDialog.DoModal(), CDialog::IDOK) << "a dialog without a parent runs too";
}

}  // namespace
