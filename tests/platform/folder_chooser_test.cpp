// The folder chooser on the headless screen: a hook like the program's
// moves the dialog at WM_INITDIALOG and, when OK is pressed, copies the
// current directory and cancels; only folders are listed, moving between
// folders moves the current directory, and Escape leaves everything alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/win32_files.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/open_file_name.h"
#include "platform/stdfile/stdfile.h"
#include "platform/win32/windowing.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;
using namespace win32;

// Drives the modal folder dialog by queueing clicks and keys on the headless display first and
// calling GetOpenFileNameA afterwards, since that call returns only when the dialog has closed.
// The hook logs its messages and, on OK, fills the caller's buffer and posts a cancel. The answer
// is therefore 0 on success as well, and the tests tell the outcomes apart by the buffer, the
// process's current directory and the message log. The fixture resets these before each test.
constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;
constexpr int kLeft = 100, kTop = 60; /* where the hook puts the dialog */
constexpr int kIDOK = 1, kIDCANCEL = 2;

// Compared as a whole list, so an extra message to the hook fails a test as surely as a lost one.
std::vector<UINT> gFolderMessages;
// Kept from WM_INITDIALOG because WM_COMMAND does not carry the record; it points to a test's
// local variable, so it must not be used after that test.
OPENFILENAMEA* gRecord = nullptr;

// Answers 1 for a message it has dealt with and 0 to leave it to the dialog.
uintptr_t FolderHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  gFolderMessages.push_back(message);
  if (message == WM_INITDIALOG) {
    gRecord = reinterpret_cast<OPENFILENAMEA*>(lParam);
    // The flags make the call ignore the zero width and height and the null window to insert
    // after, so only the position changes.
    SetWindowPos(dialog, nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
  }
  // An IDOK that arrives while another item has the focus falls through to the dialog's own
  // handling.
  if (message == WM_COMMAND && LOWORD(wParam) == kIDOK && GetFocus() == GetDlgItem(dialog, kIDOK)) {
    GetCurrentDirectoryA(gRecord->nMaxFile, gRecord->lpstrFile);
    // Posted rather than sent, so the dialog closes after the hook has returned, with the path
    // already in the buffer.
    PostMessageA(dialog, WM_COMMAND, kIDCANCEL, 0);
    return 1;
  }
  return 0;
}

class FolderChooser : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
    std::filesystem::create_directories(folder_ / "sub/deep");
    for (const char* name : {"a.txt", "sub/c.txt"}) std::ofstream(folder_ / name) << "x";
    // The current directory belongs to the whole process and the dialog moves it, so it is saved
    // here and put back in TearDown, before folder_ is destroyed.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    gFolderMessages.clear();
    gRecord = nullptr;
    // An empty string marks the buffer as untouched; the Escape and unusable-record tests rely on
    // it.
    buffer_[0] = 0;
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    if (texts_ >= 0) CloseResFile(texts_);
    HeadlessScreen::TearDown();
  }
  /* The record the program passes. */
  OPENFILENAMEA Record() {
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "No Files (*.111)\0\0";
    ofn.nFilterIndex = 1;
    // Points into the fixture, so the record stays valid when returned by value.
    ofn.lpstrFile = buffer_;
    ofn.nMaxFile = 259;
    ofn.lpstrTitle = "Choose a folder";
    ofn.lpstrDefExt = "*.NKV";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP |
                OFN_HIDEREADONLY;
    ofn.lpfnHook = FolderHook;
    ofn.lpTemplateName = "ChooseDirectory";
    return ofn;
  }
  // Aims at the middle of a 16-pixel row: row 0 is at (160, 116) and row 1 at (160, 132).
  static Point Row(SInt16 row) { return At(SInt16(kLeft + 60), SInt16(kTop + 48 + row * 16 + 8)); }
  static Point OKButton() { return At(kLeft + 310, kTop + 70); }
  static Point UpButton() { return At(kLeft + 310, kTop + 130); }
  void DoubleClick(Point p) {
    display_->Click(p);
    display_->Click(p);
  }
  // Asks through the same call as the hook, so both paths are spelled alike when compared.
  static std::string Current() {
    char path[260];
    DWORD n = GetCurrentDirectoryA(sizeof path, path);
    return std::string(path, n);
  }
  nbtest::TempFolder folder_{"nb-chooser"};
  std::filesystem::path saved_;
  SInt16 texts_ = -1;
  char buffer_[260];
};

TEST_F(FolderChooser, OKCopiesTheFolderMovedIntoAndClosesAsCancelled) {
  DoubleClick(Row(0));  // "sub/": "a.txt" is not listed above it
  display_->Click(OKButton());
  OPENFILENAMEA ofn = Record();
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
  EXPECT_EQ(std::filesystem::current_path(), folder_ / "sub");
  EXPECT_EQ(std::string(buffer_), Current());
  // One WM_COMMAND stands for OK: neither the move into the folder nor the cancel the hook posted
  // may reach the hook.
  EXPECT_EQ(gFolderMessages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND}));
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(FolderChooser, FilesAreNotListedAndReturnWithoutSelectionPressesOK) {
  DoubleClick(Row(0));          // into "sub/", which holds "deep/" and "c.txt"
  display_->Click(Row(1));      // where "c.txt" would be: nothing there
  display_->Type(kReturnKey, 13);
  OPENFILENAMEA ofn = Record();
  // If "c.txt" were listed, the click would select it and Return would act on it instead of on OK.
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0) << "a file was chosen";
  EXPECT_EQ(std::string(buffer_), Current());
  EXPECT_EQ(std::filesystem::current_path(), folder_ / "sub");
}

TEST_F(FolderChooser, UpMovesTheCurrentDirectoryToTheEnclosingFolder) {
  display_->Click(UpButton());
  display_->Click(OKButton());
  OPENFILENAMEA ofn = Record();
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder_.path()).parent_path());
  EXPECT_EQ(std::string(buffer_), Current());
}

TEST_F(FolderChooser, EscapeLeavesTheBufferAndTheCurrentDirectory) {
  display_->Type(kEscapeKey, 27);
  OPENFILENAMEA ofn = Record();
  EXPECT_EQ(GetOpenFileNameA(&ofn), 0);
  EXPECT_EQ(buffer_[0], 0);
  EXPECT_EQ(std::filesystem::current_path(), folder_.path());
  // Escape closes the dialog without a WM_COMMAND to the hook, so nothing is copied.
  EXPECT_EQ(gFolderMessages, (std::vector<UINT>{WM_INITDIALOG}));
}

// Each case spoils one field of a fresh, otherwise usable record, so a refusal can be put down to
// that field. The message log is not cleared between cases and must stay empty throughout.
TEST_F(FolderChooser, UnusableRecordsAnswerFalseWithoutADialog) {
  struct Case {
    const char* what;
    void (*spoil)(OPENFILENAMEA*);
  } cases[] = {
      {"no template flag", [](OPENFILENAMEA* o) { o->Flags &= ~OFN_ENABLETEMPLATE; }},
      {"another template", [](OPENFILENAMEA* o) { o->lpTemplateName = "OtherDialog"; }},
      {"no buffer", [](OPENFILENAMEA* o) { o->lpstrFile = nullptr; }},
      {"empty buffer", [](OPENFILENAMEA* o) { o->nMaxFile = 0; }},
      {"odd size", [](OPENFILENAMEA* o) { o->lStructSize = 12; }},
  };
  for (const Case& c : cases) {
    OPENFILENAMEA ofn = Record();
    c.spoil(&ofn);
    EXPECT_EQ(GetOpenFileNameA(&ofn), 0) << c.what;
    EXPECT_TRUE(gFolderMessages.empty()) << c.what << ": the hook was called";
  }
  EXPECT_EQ(GetOpenFileNameA(nullptr), 0);
  EXPECT_EQ(buffer_[0], 0);
}

}  // namespace
