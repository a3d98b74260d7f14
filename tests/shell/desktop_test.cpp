// The program on a desktop: a private Xvfb server shows the frame in a real
// window exactly as the headless screen renders it, text goes both ways
// between the program's clipboard and another X client (xclip), and a
// second start hands its files over the session bus to the running one.
// Skipped when Xvfb, xclip or dbus-daemon is missing or does not start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_set.h"
#include "data_types.h"
#include "datasheet_editing.h"
#include "hints.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "support/finger_values.h"
#include "support/pascal_text.h"
#include "variables.h"
#include "window_transactions.h"
#include "app_shell.h"
#include "platform/display/sdl_display.h"
#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"
#include "platform/scrap/scrap.h"
#include "platform/win32/session_bus.h"
#include "platform/win32/windowing.h"
#include "shell/shell_fixture.h"
#include "shell/shell_internal.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

namespace {

constexpr SInt16 kWidth = 640;
constexpr SInt16 kHeight = 480;
constexpr int kPixelWaitMs = 10000;
constexpr int kHandOverWaitMs = 10000;


/* A private session bus, as the platform's own test makes one. */
std::string StartBus(pid_t* pid) {
  FILE* out = popen("timeout 10 dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
  if (out == nullptr) return "";
  char line[512];
  std::string address;
  if (std::fgets(line, sizeof line, out) != nullptr) address = line;
  if (std::fgets(line, sizeof line, out) != nullptr) *pid = pid_t(std::atol(line));
  pclose(out);
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  return address;
}

/* Runs before the window tests: closing an SDL window ends the desktop
   libraries' use of the session bus for the whole process. */
class SecondStart : public shelltest::ShellTest {
 protected:
  void SetUp() override {}
};

TEST_F(SecondStart, HandsItsFilesToTheRunningOne) {
  pid_t bus = 0;
  const std::string address = StartBus(&bus);
  if (address.empty()) GTEST_SKIP() << "no private session bus could be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("nbsecond-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string first = (folder / "one.nkd").string();
  const std::string second = (folder / "two.nkd").string();
  std::ofstream(first) << "1";
  std::ofstream(second) << "2";

  /* The second start is a process of its own, started before the first
     one's session exists; it waits until the running frame can be found. */
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < 500 && win32::FindWindowA("Numbrook", nullptr) == nullptr; ++i) usleep(10000);
    CShellApp again(nbtest::BinDir());
    const std::string names = first + "|" + second;
    again.m_lpCmdLine = names.c_str();
    _exit(again.InitApplication() ? 1 : 0);
  }
  Start(nullptr);
  ASSERT_GT(child, 0);
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverWaitMs);
  while (std::chrono::steady_clock::now() < deadline && waitpid(child, &status, WNOHANG) == 0)
    DoAnEvent(&context_, &lastClick_);
  for (int i = 0; i < 20; ++i) DoAnEvent(&context_, &lastClick_);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start ends after handing over";
  EXPECT_EQ(shelltest::OpenedFiles(), (std::vector<std::string>{"one.nkd", "two.nkd"}));

  Stop();
  std::filesystem::remove_all(folder);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus > 0) kill(bus, SIGTERM);
}


class Desktop : public shelltest::ShellTest {
 protected:
  static void SetUpTestSuite() { nbtest::StartXvfb(); }
  static void TearDownTestSuite() { nbdisplay::UseHeadless(); }
  void SetUp() override {
    if (!nbtest::XvfbRunning()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  }
  void TearDown() override { Stop(); }

  /* The start hint, and the Hints window shown as at the first idle
     moment, so that both screens hold a floating window over the frame. */
  static void ShowStartHint() {
    DisplayInformationalHintFromRes(603, 1);
    if (!HintsWindowShowing()) ToggleHintsWindow();
  }

  nbdisplay::SdlDisplay* StartInWindow() {
    /* The window of an earlier test goes first: closing it gives the
       process the headless clipboard back. */
    nbdisplay::UseHeadless();
    auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
    if (opened == nullptr) return nullptr;
    nbdisplay::SdlDisplay* sdl = opened.get();
    Start(std::move(opened));
    return sdl;
  }
};

TEST_F(Desktop, TheFrameInAWindowIsTheHeadlessRendering) {
#if defined(__SANITIZE_ADDRESS__)
  /* Under a loaded parallel run the leak checker's tracer crashes at exit
     of this program after the test has passed; the normal build checks
     the rendering. */
  GTEST_SKIP() << "the leak checker's tracer crashes at exit here";
#endif
  Start(std::make_unique<nbdisplay::HeadlessDisplay>(kWidth, kHeight));
  ShowStartHint();
  const std::vector<uint32_t> expected = ScreenPixels();
  Stop();
  ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight);

  nbdisplay::SdlDisplay* sdl = StartInWindow();
  ASSERT_NE(sdl, nullptr) << "SDL could not open a window on the Xvfb display";
  ShowStartHint();
  EXPECT_FALSE(HintsWindowText().empty()) << "the start hint has a text";
  size_t differing = expected.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPixelWaitMs);
  do {
    sdl->Present();
    const std::vector<uint32_t> shown = sdl->ReadWindowPixels();
    if (shown.size() != expected.size()) continue;
    differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += (shown[i] | 0xFF000000u) != expected[i];
    if (differing == 0) break;
    nbdisplay::InputEvent ignored;
    sdl->NextInput(&ignored, 1);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(differing, 0u) << "pixels of the frame that differ from the headless screen";
}

TEST_F(Desktop, TextGoesBothWaysBetweenTheProgramAndAnotherClient) {
  if (!nbtest::Installed("xclip")) GTEST_SKIP() << "xclip is not installed";
  nbdisplay::SdlDisplay* sdl = StartInWindow();
  ASSERT_NE(sdl, nullptr);
  Handle text = NewHandle(9);
  std::memcpy(*text, "mean\rsd\r", 9);
  ASSERT_EQ(PutAppClipboardText(8, text, nullptr), noErr);
  ASSERT_EQ(ExportSystemScrap(), noErr);
  std::string got;
  for (int attempt = 0; attempt < nbtest::kClipboardTries && got != "mean\nsd\n"; ++attempt) {
    if (attempt > 0) nbtest::ServeFor(sdl, attempt);
    got = nbtest::RunServing(sdl, "timeout 5 xclip -o -selection clipboard");
  }
  EXPECT_EQ(got, "mean\nsd\n");

  ASSERT_EQ(std::system("printf 'n\\n12' | timeout 20 xclip -i -selection clipboard -loops 40"), 0);
  std::string read;
  for (int attempt = 0; attempt < nbtest::kClipboardTries && read != "n\r12"; ++attempt) {
    nbtest::ServeFor(sdl, attempt);
    ImportSystemScrap();
    Handle held = nullptr;
    SInt32 length = 0;
    if (GetAppClipboardText(&held, &length, nullptr) == noErr && held != nullptr) read.assign(*held, size_t(length));
  }
  EXPECT_EQ(read, "n\r12");
}

/* Columns copied in a data sheet reach another client as text, and text
   that client puts on the clipboard pastes into the sheet as values. */
TEST_F(Desktop, SheetColumnsCrossTheSystemClipboardBothWays) {
  if (!nbtest::Installed("xclip")) GTEST_SKIP() << "xclip is not installed";
  nbdisplay::SdlDisplay* sdl = StartInWindow();
  ASSERT_NE(sdl, nullptr);
  InitDataTypeTable();
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID dataSet = 0;
  ASSERT_EQ(CreateNewDataSet(document, kTDataSetClass, nbtest::PStr("Sheet"), &dataSet), kOMDone);
  Handle ids = NewHandle(2 * sizeof(ObjectID));
  for (SInt32 c = 0; c < 2; ++c) {
    const ObjectID v = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 0, 0);
    ASSERT_EQ(SetVariableRowCount(v, 2), kOMDone);
    for (SInt32 r = 1; r <= 2; ++r) {
      const Finger f = nbtest::Make(kDoubleType, double(10 * (c + 1) + r));
      const UInt32 index[4] = {UInt32(r), 0, 0, 0};
      ASSERT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    reinterpret_cast<ObjectID*>(*ids)[c] = v;
  }
  ASSERT_EQ(TackVariablesOntoDataSet(dataSet, 2, ids, -2), kOMDone);
  DisposeHandle(ids);
  auto select = [&](const CellRange& range) {
    const ObjectID selection = OMNewObject(kTDataSelectionClass, document);
    EXPECT_EQ(SelectionAddRange(selection, &range), kOMDone);
    EXPECT_EQ(SetDataSetSelection(dataSet, selection), kOMDone);
    return selection;
  };
  auto cell = [&](SInt32 column, SInt32 row) {
    Finger f;
    ClearFinger(&f);
    double x = -1;
    if (GetValue(&f, GetDataSetColumnVariable(dataSet, column), UInt32(row), 0, nullptr) == noErr && !IsMissing(&f))
      ConvertType(&f, &x);
    DisposeFinger(&f);
    return x;
  };

  /* Both columns, rows 1 and 2, copied: the program's clipboard holds
     copies of the columns and hands them over as their text. */
  ASSERT_EQ(DataSelectionCopy(select({1, 1, 2, 2}), AppClipboardObject()), kOMDone);
  ASSERT_EQ(GetAppClipboardKind(), 4);
  ASSERT_EQ(ExportSystemScrap(), noErr);
  const std::string expected = "11\t21\n12\t22\n";
  std::string got;
  for (int attempt = 0; attempt < nbtest::kClipboardTries && got != expected; ++attempt) {
    if (attempt > 0) nbtest::ServeFor(sdl, attempt);
    got = nbtest::RunServing(sdl, "timeout 5 xclip -o -selection clipboard");
  }
  EXPECT_EQ(got, expected);

  /* Another client's text, imported, pastes over rows 1 and 2. */
  ASSERT_EQ(std::system("printf '7\\t8\\n9\\t10\\n' | timeout 20 xclip -i -selection clipboard -loops 40"), 0);
  for (int attempt = 0; attempt < nbtest::kClipboardTries && !AppClipboardHasText(); ++attempt) {
    nbtest::ServeFor(sdl, attempt);
    ImportSystemScrap();
  }
  ASSERT_TRUE(AppClipboardHasText());
  ASSERT_EQ(DataSelectionPaste(select({1, 1, 2, 2}), AppClipboardObject(), kFalse), kOMDone);
  EXPECT_EQ(cell(1, 1), 7);
  EXPECT_EQ(cell(2, 1), 8);
  EXPECT_EQ(cell(1, 2), 9);
  EXPECT_EQ(cell(2, 2), 10);
  while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
  ForgetWindowUndo(dataSet);
  OMDisposeObject(&document);
}

}  // namespace
