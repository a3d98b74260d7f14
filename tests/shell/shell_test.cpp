// The shell started as far as its event loop on a headless screen: the
// frame and its bars, the menu commands and their codes, quitting in order
// with save questions, the end of the desktop session, double clicks,
// files dropped or handed over, opening by path, printing by Apple event
// and the immediate end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "hints.h"
#include "app_shell.h"
#include "om_classes.h"
#include "om_streams.h"
#include "text_fitting.h"
#include "window_layer.h"
#include "platform/apple_events/apple_events.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/system/globals.h"
#include "platform/win32/framework.h"
#include "platform/win32/windowing.h"
#include "shell/shell_fixture.h"
#include "shell/shell_internal.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using shelltest::Journal;
using shelltest::OpenedFiles;

constexpr UInt32 kFace = 0xFFC0C0C0;
constexpr UInt32 kDesktop = 0xFF808080;
constexpr UInt8 kKeyCodeQ = 0x0C;

class Shell : public shelltest::ShellTest {};

TEST_F(Shell, TheFrameShowsItsBarsBelowTheMenuBarAndTheDesktopBetween) {
  const Rect screen = qd.screenBits.bounds;
  const SInt16 bar = GetMBarHeight();
  ASSERT_EQ(bar, 20);
  EXPECT_EQ(display_->Pixel(1, SInt16(bar + 1)), kFace) << "the tool bar lies right under the menu bar";
  EXPECT_EQ(display_->Pixel(1, SInt16(screen.bottom - 10)), kFace) << "the status bar at the bottom";
  EXPECT_EQ(display_->Pixel(500, 400), kDesktop) << "the client area shows the desktop";
  Rect client;
  ClientAreaMacRect(&client);
  EXPECT_EQ(client.top, bar + 28);
  EXPECT_EQ(client.bottom, screen.bottom - 20);
  EXPECT_EQ((**GetGrayRgn()).rgnBBox.top, client.top) << "windows are dragged and zoomed inside the client";
}

/* The tool bar's codes name the menus' items by slot. */
// A text cut to fit ends with the program's own ellipsis character, the one
// the text drawing shows as an ellipsis, not a Windows code-page byte that
// draws as another letter.
TEST_F(Shell, ACutTextEndsWithTheEllipsisCharacter) {
  unsigned char text[256] = {26};
  std::memcpy(text + 1, "abcdefghijklmnopqrstuvwxyz", 26);
  SqueezeString(text, 30);
  ASSERT_GT(text[0], 1);
  ASSERT_LT(text[0], 26);
  EXPECT_EQ(text[text[0]], 0xC9);
}

TEST_F(Shell, ToolBarCodesNameTheirMenuItems) {
  struct Case {
    SInt16 menu, item;
    UInt16 code;
  };
  for (const Case& c : {Case{kFileMenu, 1, 256}, Case{kFileMenu, 2, 257}, Case{kFileMenu, 6, 261},
                        Case{kEditMenu, 3, 514}, Case{kEditMenu, 5, 516}, Case{kToolsMenu, 5, 772},
                        Case{kToolsMenu, 8, 775}})
    EXPECT_EQ(PlatformMenuCommandCode(c.menu, c.item), c.code) << c.menu << "/" << c.item;
}

TEST_F(Shell, AToolBarButtonActsAsItsMenuItem) {
  const Rect hints = nbshell::Frame()->m_wndToolBar.ButtonRect(20);
  display_->Click(Point{SInt16(hints.top + 5), SInt16(hints.left + 5)});
  RunUntilIdle();
  EXPECT_TRUE(HintsWindowShowing()) << "button 21 shows or hides the Hints window";
  EXPECT_EQ(nbshell::Frame()->m_wndStatusBar.m_text, "Ready") << "the idle text comes back";
}

/* File > New Data Set makes a set and shows its window in front, named
   uniquely after the class, never by its object index. */
TEST_F(Shell, NewDataSetShowsItsWindowInFront) {
  std::vector<std::string> titles;
  for (int i = 0; i < 2; ++i) {
    EventContext context{};
    ASSERT_TRUE(HandleApplicationMenu(kFileMenu, 1, &context));
    WindowPtr front = WLFrontNonFloatingWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(reinterpret_cast<WindowPeek>(front)->visible);
    EXPECT_TRUE(OMIsMemberOf(ObjectID(GetWRefCon(front)), kTDataSetClass));
    Str255 title;
    GetWTitle(front, title);
    titles.emplace_back(reinterpret_cast<const char*>(title + 1), title[0]);
    EXPECT_EQ(titles.back().find("index"), std::string::npos) << titles.back();
  }
  EXPECT_NE(titles[0], titles[1]);
}

/* Views and other windows are asked front to back, the data sets last. */
TEST_F(Shell, QuitAsksEachUnsavedWindowViewsFirst) {
  MakeWindow("data", true, true);
  MakeWindow("view 1", true);
  MakeWindow("saved", false);
  MakeWindow("view 2", true);
  display_->Type(kKeyCodeQ, 'q', nbdisplay::kHostCtrl);
  RunUntilIdle();
  EXPECT_TRUE(context_.quit);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"close view 2 quitting", "close saved quitting",
                                                 "close view 1 quitting", "close data quitting"}));
}

TEST_F(Shell, ACancelledCloseKeepsTheProgramAndTheRemainingWindows) {
  const ObjectID data = MakeWindow("data", true, true);
  MakeWindow("view 1", true, false, true);
  MakeWindow("view 2", true);
  Quit(&context_);
  EXPECT_FALSE(context_.quit);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"close view 2 quitting", "close view 1 quitting"}));
  EXPECT_TRUE(OMValidObjectID(data)) << "the data set stays open";
}

TEST_F(Shell, QuitWithNothingToSaveAsksNothingAndDisposesEveryWindowObject) {
  const ObjectID a = MakeWindow("a", false);
  const ObjectID b = MakeWindow("b", false, true);
  Quit(&context_);
  EXPECT_TRUE(context_.quit);
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(OMValidObjectID(a));
  EXPECT_FALSE(OMValidObjectID(b));
}

/* Logging out runs Quit; a cancel keeps the program running. */
TEST_F(Shell, TheEndOfTheDesktopSessionRunsTheQuitSequence) {
  for (bool cancel : {true, false}) {
    Journal().clear();
    context_.quit = 0;
    ObjectID view = MakeWindow("view", true, false, cancel);
    nbshell::NoteSessionEnd();
    RunUntilIdle(3);
    EXPECT_EQ(Journal(), std::vector<std::string>{"close view quitting"}) << cancel;
    EXPECT_EQ(context_.quit != 0, !cancel);
    if (OMValidObjectID(view)) OMDisposeObject(&view);
  }
}

TEST_F(Shell, TwoQuickClicksWithinFivePixelsMakeADoubleClick) {
  struct Case {
    SInt16 dh;
    UInt32 gap;
    const char* second;
  };
  for (const Case& c : {Case{5, 5, "double"}, Case{6, 5, "single"}, Case{0, 40, "single"}}) {
    Journal().clear();
    lastClick_ = Point{-32000, -32000};
    context_.lastClickTime = 0;
    const ObjectID w = MakeWindow("w", false);
    RunUntilIdle();
    Journal().clear();
    const Rect content = (**reinterpret_cast<WindowPeek>(StateOf(w).window)->contRgn).rgnBBox;
    const Point at = {SInt16(content.top + 50), SInt16(content.left + 50)};
    display_->Click(at);
    display_->Pause(c.gap);
    display_->Click(Point{at.v, SInt16(at.h + c.dh)});
    RunUntilIdle();
    std::vector<std::string> clicks;
    for (const std::string& line : Journal())
      if (line.rfind("click", 0) == 0) clicks.push_back(line);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], "click w single");
    EXPECT_EQ(clicks[1], std::string("click w ") + c.second) << c.dh << " pixels, " << c.gap << " ticks";
    EXPECT_EQ(Journal()[0], "help w") << "point help comes before every click";
    ObjectID o = w;
    OMDisposeObject(&o);
  }
}

class ShellFiles : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    folder_ = fs::temp_directory_path() / ("nbshell-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    Shell::TearDown();
  }
  std::string MakeFile(const std::string& name) {
    const fs::path path = folder_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string LongPath() {
    std::string relative;
    while ((folder_ / relative).string().size() < 300) relative += "a-long-folder-name-for-the-path/";
    return MakeFile(relative + "data.nkd");
  }
  fs::path folder_;
};

TEST_F(ShellFiles, OpeningByPathUsesWholePathsOnly) {
  const std::string good = MakeFile("good.nkd");
  const std::string longPath = LongPath();
  struct Case {
    std::string path;
    OSErr status;
  };
  for (const Case& c : {Case{good, noErr}, Case{(folder_ / "none.nkd").string(), fnfErr},
                        Case{folder_.string(), fnfErr}, Case{longPath, bdNamErr}}) {
    OpenedFiles().clear();
    EXPECT_EQ(OpenFileByPath(c.path.c_str()), c.status) << c.path;
    EXPECT_EQ(OpenedFiles(), c.status == noErr ? std::vector<std::string>{"good.nkd"} : std::vector<std::string>{})
        << c.path;
  }
}

/* Names a second start hands over, and files dropped on the frame, open in
   their order; a path over 255 characters is refused with a message. */
TEST_F(ShellFiles, HandedOverAndDroppedFilesOpenInOrder) {
  std::string names = MakeFile("a.nkd") + "|" + MakeFile("b.nkd") + "|" + MakeFile("c.nkd");
  EXPECT_EQ(nbshell::HandOverFileNames(nbshell::Globals().frame, names.data(), true), 3);
  EXPECT_EQ(OpenedFiles(), (std::vector<std::string>{"a.nkd", "b.nkd", "c.nkd"}));

  OpenedFiles().clear();
  const std::string piped = MakeFile("x|y.nkd");
  ASSERT_TRUE(PlatformDropFiles(nbshell::Globals().frame, {MakeFile("d.nkd"), LongPath(), piped}));
  RunUntilIdle();
  EXPECT_EQ(OpenedFiles(), (std::vector<std::string>{"d.nkd", "x|y.nkd"}))
      << "a dropped name is one file, '|' and all";
  EXPECT_NE(PlatformLastMessageBox().find("longer than 255 characters"), std::string::npos);
}

TEST_F(ShellFiles, PrintingByAppleEventClosesOnlyWhatItOpened) {
  const std::string path = MakeFile("p.nkd");
  Str255 name;
  name[0] = UInt8(path.size());
  std::memcpy(name + 1, path.data(), path.size());
  OpenFileRequest request{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, name, &request.file), noErr);

  shelltest::SetOpenMakesDocument(true);
  ASSERT_EQ(nbshell::PrintDocumentRequest(&request), noErr);
  ASSERT_EQ(shelltest::MadeDocuments().size(), 1u);
  EXPECT_FALSE(OMValidObjectID(shelltest::MadeDocuments()[0])) << "a document it opened is closed again";

  /* The user has the file open: it is printed where it stands and kept. */
  const ObjectID document = OMNewObject(kTDocumentClass, 0);
  const ObjectID stream = OMNewObject(kTStreamClass, document);
  ASSERT_NE(stream, 0u);
  FileSpecMessage set{};
  set.header.target = stream;
  set.header.code = kFileSetSpec;
  set.spec = &request.file;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  request.result = 0;
  ASSERT_EQ(nbshell::PrintDocumentRequest(&request), noErr);
  EXPECT_EQ(shelltest::MadeDocuments().size(), 1u) << "nothing new is opened";
  EXPECT_TRUE(OMValidObjectID(document)) << "the user's document stays open";
}

/* The immediate end unlinks from the clipboard chain and ends, allocating
   nothing, whatever memory is left. */
int gEnds = 0;
void CountEnd(int) { ++gEnds; }

/* The small system routines: the screen's limits for a window, a
   template's window definition, the special font numbers, the system's
   colours and the temporary folder. */
TEST_F(Shell, WindowsUtilitiesAnswerWhatTheSystemHolds) {
  /* The Align Items dialog's template starts with window definition 1. */
  constexpr SInt16 kTemplateWithProc = 1106, kTemplateProc = 1;
  const int frame = win32::GetSystemMetrics(win32::SM_CYFRAME);
  const int screenWidth = win32::GetSystemMetrics(win32::SM_CXSCREEN);
  const int screenHeight = win32::GetSystemMetrics(win32::SM_CYSCREEN);
  Rect big = {10, 20, 5000, 6000};
  LimitRectToScreen(&big);
  EXPECT_EQ(big.right - big.left, screenWidth - 2 * frame);
  EXPECT_EQ(big.bottom - big.top, screenHeight - (2 * frame - 1 + win32::GetSystemMetrics(win32::SM_CYCAPTION)));
  Rect small = {10, 20, 110, 220};
  LimitRectToScreen(&small);
  EXPECT_EQ(small.right, 220);
  EXPECT_EQ(small.bottom, 110);

  EXPECT_EQ(SetTemplateProcID('DCmd', kTemplateWithProc, 5), kTemplateProc);
  EXPECT_EQ(SetResourceWindowDefinition('DCmd', kTemplateWithProc, kTemplateProc), 5);
  EXPECT_EQ(SetTemplateProcID('ICON', kTemplateWithProc, 5), 0) << "only window templates";
  EXPECT_EQ(SetTemplateProcID('DCmd', 32000, 5), 0) << "a template that is not there";

  EXPECT_EQ(MapSpecialFontNumber(0), LMGetSysFontFam());
  EXPECT_EQ(MapSpecialFontNumber(1), LMGetApFontID());
  EXPECT_EQ(MapSpecialFontNumber(22), 22);

  RGBColor face{}, grey{};
  GetSystemColours(nullptr, &face, nullptr, nullptr, nullptr, nullptr, &grey);
  EXPECT_EQ(face.red, 0xC0C0);
  EXPECT_EQ(grey.green, 0x8080);
  SInt16 barHeight = 0, barWidth = 0;
  GetScreenCellMetrics(&barHeight, &barWidth);
  EXPECT_EQ(barHeight, win32::GetSystemMetrics(win32::SM_CYHSCROLL));
  EXPECT_EQ(barWidth, win32::GetSystemMetrics(win32::SM_CXVSCROLL));

  char folder[256];
  const SInt32 length = GetTempFolderPath(sizeof folder, folder);
  ASSERT_GT(length, 0);
  EXPECT_EQ(SInt32(std::strlen(folder)), length);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(Shell, TheImmediateEndAllocatesNothing) {
  nbshell::SetProcessEnd(CountEnd);
  ASSERT_TRUE(nbshell::Globals().inClipboardChain);
  PlatformSetAllocationLimit(PlatformBytesInUse());
  const size_t before = PlatformBytesInUse();
  ExitToShell();
  const size_t after = PlatformBytesInUse();
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  nbshell::SetProcessEnd(nullptr);
  EXPECT_EQ(gEnds, 1);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(nbshell::Globals().inClipboardChain);
  EXPECT_EQ(nbshell::Globals().keyboardHook, nullptr);
}

}  // namespace
