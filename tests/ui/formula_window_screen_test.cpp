// The general formula window shown through SDL on a private Xvfb server
// matches its headless rendering pixel for pixel (skipped when Xvfb is not
// installed or cannot start); and the font dialog of its text format menu
// starts from the window's font and gives the window what was chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_set.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "om_preferences.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/fonts/fonts.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/finger_values.h"
#include "support/recalc_preference.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"
#include "tests/shell/window_objects.h"
#include "tests/ui/dialog_fixture.h"
#include "variables.h"

namespace {

using nbtest::PStr;

constexpr int kFormulaWaitMs = 10000;

class FormulaWindowScreen : public nbtest::DialogTest {
 protected:
  // The scratch preferences file is made current before the base SetUp runs, and the previous
  // reference number is kept for TearDown.
  void SetUp() override {
    prefs_ = nbtest::OpenScratchResFile("prefs");
    ASSERT_GT(prefs_, 0);
    savedPrefs_ = PreferencesRefNum;
    PreferencesRefNum = prefs_;
    DialogTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    // Opened after the byte order converter is in place. The program's resources are required; the
    // second file is not asserted, so TearDown tests each reference number before closing it.
    program_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(program_, 0);
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
    nbtest::RecordAlerts(1);
    hints_ = OMNewObject(kTHintsClass, 0);
    nbtest::UseRecalcPreference(0);
    // Registers a window class derived from the general one and initializes it; OpenFormulaWindow
    // makes one such object in every document before the data set.
    const ClassID sheetClass = OMAddClass(registry_, shelltest::TestWindowClass, kTWindowClass, 'Shet', PStr("Sheet").bytes);
    ASSERT_NE(sheetClass, 0u);
    ASSERT_EQ(OMInitializeClass(sheetClass), kOMDone);
    sheetClass_ = sheetClass;
  }
  // Windows and documents go first, while the resource files and the registered class are still
  // available.
  void TearDown() override {
    CloseAll();
    if (OMValidObjectID(hints_)) OMDisposeObject(&hints_);
    nbtest::StopRecordingAlerts();
    if (texts_ > 0) CloseResFile(texts_);
    if (program_ > 0) CloseResFile(program_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    DialogTest::TearDown();
    // Restored before the scratch file is closed, so the global does not go on naming a closed
    // file.
    PreferencesRefNum = savedPrefs_;
    nbtest::CloseScratchResFile(prefs_);
  }
  /* A data set of two columns and the general formula window of the
     second, placed and drawn. */
  ObjectID OpenFormulaWindow() {
    // Failures here are reported with EXPECT because ASSERT needs a function returning void;
    // callers check the returned id instead.
    doc_ = OMNewObject(kTDocumentClass, 0);
    EXPECT_NE(OMNewObject(sheetClass_, doc_), 0u);
    ObjectID ds = 0;
    EXPECT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey").bytes, &ds), kOMDone);
    ObjectID columns[2] = {};
    const char* names[2] = {"Height", "Result"};
    for (int c = 0; c < 2; ++c) {
      columns[c] = OMNewObject(kTDataVariableClass, doc_);
      SetVariableAttributeFields(columns[c], kDoubleType, 0, kAppearanceContinuous, 2, 0);
      OMSetNameString(columns[c], PStr(names[c]).bytes);
      EXPECT_EQ(SetVariableRowCount(columns[c], 3), kOMDone);
    }
    Handle ids = NewHandle(Size(sizeof columns));
    // The handle receives the two ids as a flat array. The test made the handle and disposes of it
    // after the call.
    std::memcpy(*ids, columns, sizeof columns);
    EXPECT_EQ(TackVariablesOntoDataSet(ds, 2, ids, -2), kOMDone);
    DisposeHandle(ids);
    ObjectID formula = OMNewObject(kTGenericExpressionClass, doc_);
    const std::string text = "Height * 2";
    EXPECT_EQ(ExpressionSetText(formula, UInt32(text.size()), text.data()), kOMDone);
    EXPECT_EQ(ExpressionOpenWindow(formula, columns[1], ds, 1), kOMDone);
    // Opening returns only a status, so the window object is looked up by its class.
    window_ = FindWindowObjectOfClass(kTGenericExpressionWindowClass);
    ExpressionWindowRecord* w = ExpressionWindowOf(window_);
    if (w == nullptr) return 0;
    // A fixed position lets the two renderings be compared pixel by pixel, and the direct update
    // message draws the window without an event loop.
    MoveWindow(&w->window.port, 40, 80, true);
    OMSendSimpleMsg(window_, kWinUpdate);
    return window_;
  }
  // The window goes before the transactions, and the document last. The ids are reset to 0 because
  // one test opens a second window after calling this, and TearDown calls it once more.
  void CloseAll() {
    if (OMValidObjectID(window_)) OMDisposeObject(&window_);
    window_ = 0;
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    doc_ = 0;
    Drain();
  }
  static std::vector<uint32_t> Shown(GrafPtr screen) {
    std::vector<uint32_t> out;
    // Converts the masked row length from bytes to 32-bit pixels, which may exceed kWidth.
    const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
    const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
    for (int v = 0; v < kHeight; ++v)
      for (int h = 0; h < kWidth; ++h) out.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)] | 0xFF000000u);
    return out;
  }
  OMStatus MenuCommand(SInt16 menu, SInt16 item) {
    MenuCommandMessage m{};
    m.header.target = window_;
    m.header.code = kWinMenuCommand;
    m.menu = menu;
    m.item = item;
    return OMSendMessage(&m.header);
  }
  SInt16 prefs_ = 0, savedPrefs_ = 0, program_ = 0, texts_ = 0;
  ClassID sheetClass_ = 0;
  ObjectID hints_ = 0, doc_ = 0, window_ = 0;
};

TEST_F(FormulaWindowScreen, TheWindowShowsThroughSdlAsOnTheHeadlessScreen) {
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ASSERT_NE(OpenFormulaWindow(), 0u);
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = Shown(screen);
  // The first window is closed under the display that showed it; the same contents are then built
  // again under SDL.
  CloseAll();

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  InitWindows();
  ASSERT_NE(OpenFormulaWindow(), 0u);
  EXPECT_EQ(nbtest::PixelsDifferingFromShown(sdl, expected, kFormulaWaitMs), 0u)
      << "pixels of the formula window that differ from the headless screen";
  CloseAll();
  // Puts the headless display back, so TearDown does not run against SDL.
  display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
  InitWindows();
}

TEST_F(FormulaWindowScreen, TheTextFormatMenuRunsTheFontDialogOnTheWindowsFont) {
  constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;
  ASSERT_NE(OpenFormulaWindow(), 0u);
  ExpressionWindowRecord* w = ExpressionWindowOf(window_);
  ASSERT_NE(w, nullptr);
  // Differs from the dialog's 12-point starting size, so a dialog that ignored the window's font
  // would be noticed.
  w->size = 10;
  const SInt16 font = w->font;
  // The key is typed before the command because the dialog runs inside it and would otherwise have
  // no input. Escape must leave the size as it was, and the command still reports done.
  display_->Type(kEscapeKey, 27);
  EXPECT_EQ(MenuCommand(5, 4), kOMDone);
  EXPECT_EQ(w->size, 10);
  Drain();
  /* Without the window's font the dialog would start from its first family
     at 12 points; taken at once, it answers the window's own. */
  display_->Type(kReturnKey, 13);
  EXPECT_EQ(MenuCommand(5, 4), kOMDone);
  EXPECT_EQ(w->size, 10);
  // The fonts are compared by family name, not by number. A Str255 keeps its length in byte 0, so
  // the text starts at byte 1.
  Str255 before, after;
  GetFontName(font, before);
  GetFontName(w->font, after);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after + 1), after[0]),
            std::string(reinterpret_cast<char*>(before + 1), before[0]));
  // The editor holds a size of its own, which must agree with the window's record.
  EXPECT_EQ((**w->editor).txSize, 10);
}

}  // namespace
