// The application menus as a user meets them on the headless screen: the
// Edit and File items read as the menu resource says whatever window was
// in front before, the Window menu lists the open windows when a menu
// opens, the Tools items show and hide the bars and tool windows, About
// shows the about box, and the tool bar's pictures, disabled buttons and
// status texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app_shell.h"
#include "application_object.h"
#include "hints.h"
#include "draw_palette.h"
#include "om_classes.h"
#include "view_set.h"
#include "window_class.h"
#include "window_layer.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/framework.h"
#include "platform/win32/windowing.h"
#include "shell/about_box.h"
#include "shell/shell_fixture.h"
#include "shell/shell_internal.h"
#include "support/pascal_text.h"

namespace {

using nbtest::PStr;

constexpr SInt16 kCloseItem = 4;
constexpr UInt32 kBlack = 0xFF000000;

class Menus : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    if (WindowPtr box = nbshell::AboutBoxWindow()) {
      ObjectID object = GetWindowObjectID(box);
      OMDisposeObject(&object);
    }
    ShellTest::TearDown();
  }
  static std::string ItemText(SInt16 menu, SInt16 item) {
    Str255 text;
    GetMenuItemText(GetMenuHandle(menu), item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  static bool Checked(SInt16 menu, SInt16 item) {
    SInt16 mark = 0;
    GetItemMark(GetMenuHandle(menu), item, &mark);
    return mark != 0;
  }
  /* A menu choice as the tool bar or a click makes it, run to its end. */
  void Choose(SInt16 menu, SInt16 item) {
    ASI_EventMenuSel(PlatformMenuCommandCode(menu, item));
    RunUntilIdle();
  }
  /* What the program does as the user opens a menu. */
  static void OpenAMenu() {
    SetWindowsMenuRebuild();
    win32::SendMessageA(nbshell::Globals().frame, win32::WM_INITMENU, 0, 0);
  }
  static win32::CToolBar& Bar() { return nbshell::Frame()->m_wndToolBar; }
};

TEST_F(Menus, EditAndCloseItemsReadAsTheResourceForEachFrontWindow) {
  std::map<std::string, int> seen;
  for (SInt16 item = 1; item <= CountMItems(GetMenuHandle(kEditMenu)); ++item)
    if (ItemText(kEditMenu, item) != "-") ++seen[ItemText(kEditMenu, item)];
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text << " is listed more than once";
  EXPECT_EQ(ItemText(kEditMenu, 13), "Select All");

  // A data set renames some items for itself; the next window starts over.
  SetMenuItemText(GetMenuHandle(kEditMenu), 13, PStr("Select All Columns"));
  SetMenuItemText(GetMenuHandle(kEditMenu), 7, PStr("Delete Rows"));
  SetMenuItemText(GetMenuHandle(kFileMenu), kCloseItem, PStr("Close \"data\""));
  AdjustMenus();
  EXPECT_EQ(ItemText(kEditMenu, 13), "Select All");
  EXPECT_EQ(ItemText(kEditMenu, 7), "Delete");
  EXPECT_EQ(ItemText(kFileMenu, kCloseItem), "Close") << "no window: no empty name in quotes";

  struct Case {
    const char* title;
    const char* close;
  };
  for (const Case& c : {Case{"", "Close"}, Case{"Notes", "Close \"Notes\""}}) {
    const Rect bounds = {100, 100, 200, 300};
    WindowPtr window = nullptr;
    ASSERT_EQ(WLNewWindow(&window, nullptr, &bounds, PStr(c.title), kTrue, documentProc,
                          reinterpret_cast<WindowPtr>(-1), kTrue, 0),
              0);
    AdjustMenus();
    EXPECT_EQ(ItemText(kFileMenu, kCloseItem), c.close) << '"' << c.title << '"';
    EXPECT_TRUE(GetMenuHandle(kFileMenu) != nullptr && ((**GetMenuHandle(kFileMenu)).enableFlags & (1 << kCloseItem)));
    WLDisposeWindow(window);
  }
}

TEST_F(Menus, TheWindowMenuListsTheOpenWindowsWhenAMenuOpens) {
  NewViewDocument();
  NewViewDocument();
  OpenAMenu();
  MenuHandle windows = GetMenuHandle(kWindowsMenu);
  ASSERT_EQ(CountMItems(windows), 8);
  EXPECT_EQ(ItemText(kWindowsMenu, 7), "View 2");
  EXPECT_EQ(ItemText(kWindowsMenu, 8), "View 1");
  EXPECT_TRUE(Checked(kWindowsMenu, 7)) << "the front window is checked";
  EXPECT_FALSE(Checked(kWindowsMenu, 8));

  Choose(kWindowsMenu, 8);
  Str255 title;
  GetWTitle(WLFrontNonFloatingWindow(), title);
  EXPECT_EQ(nbtest::Text(title), "View 1") << "choosing a listed window brings it forward";
  OpenAMenu();
  EXPECT_EQ(ItemText(kWindowsMenu, 7), "View 1");
  EXPECT_TRUE(Checked(kWindowsMenu, 7));

  while (WindowPtr front = WLFrontNonFloatingWindow()) {
    ObjectID document = OMGetObjectDocument(GetWindowObjectID(front));
    if (document == 0) break;
    OMDisposeObject(&document);
  }
}

TEST_F(Menus, ToolsShowsAndHidesTheBarsWithCheckMarks) {
  Rect before;
  ClientAreaMacRect(&before);
  Choose(kToolsMenu, 1);
  EXPECT_FALSE(Bar().IsVisible());
  Rect after;
  ClientAreaMacRect(&after);
  EXPECT_EQ(after.top, before.top - win32::CToolBar::kHeight) << "the client area takes the tool bar's place";
  Choose(kToolsMenu, 2);
  EXPECT_FALSE(nbshell::Frame()->m_wndStatusBar.IsVisible());
  OpenAMenu();
  EXPECT_FALSE(Checked(kToolsMenu, 1));
  EXPECT_FALSE(Checked(kToolsMenu, 2));
  Choose(kToolsMenu, 1);
  Choose(kToolsMenu, 2);
  OpenAMenu();
  EXPECT_TRUE(Checked(kToolsMenu, 1));
  EXPECT_TRUE(Checked(kToolsMenu, 2));
  EXPECT_TRUE(Bar().IsVisible());
}

TEST_F(Menus, TheDrawPaletteComesFromToolsWithAViewInFront) {
  ObjectID palette = 0;
  if (GetDrawPaletteWindow() == nullptr || GetWindowObjectID(reinterpret_cast<WindowPtr>(GetDrawPaletteWindow())) == 0)
    palette = OMNewObject(kTDrawPaletteClass, 0);
  WindowPtr paletteWindow = reinterpret_cast<WindowPtr>(GetDrawPaletteWindow());
  ASSERT_NE(paletteWindow, nullptr);
  NewViewDocument();
  const ObjectID view = GetWindowObjectID(WLFrontNonFloatingWindow());
  ASSERT_TRUE(view != 0 && OMIsMemberOf(view, kTViewSetClass));
  Str255 title;
  GetWTitle(WLFrontNonFloatingWindow(), title);
  EXPECT_EQ(nbtest::Text(title), "View 1") << "a new view is named after its class";

  Choose(kToolsMenu, 7);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(paletteWindow)->visible);
  OpenAMenu();
  EXPECT_TRUE(Checked(kToolsMenu, 7));
  Choose(kToolsMenu, 7);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(paletteWindow)->visible);
  OpenAMenu();
  EXPECT_FALSE(Checked(kToolsMenu, 7));

  // Hide Tool Windows hides what is shown and brings the same set back.
  Choose(kToolsMenu, 7);
  ASSERT_TRUE(reinterpret_cast<WindowPeek>(paletteWindow)->visible);
  Choose(kToolsMenu, 3);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(paletteWindow)->visible);
  Choose(kToolsMenu, 3);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(paletteWindow)->visible) << "shown again for the same front view";

  ObjectID document = OMGetObjectDocument(view);
  OMDisposeObject(&document);
  if (palette != 0) OMDisposeObject(&palette);
}

/* No event need follow a modal window's going (nothing behind it to
   activate), so the menus and the floaters' look come back at once. */
TEST_F(Menus, MenusAndFloatersComeBackWhenAModalWindowGoes) {
  ToggleHintsWindow();
  WindowPtr hints = GetWindowPtrFromId(ApplicationHintsObject());
  ASSERT_NE(hints, nullptr);
  const Rect bounds = {100, 100, 200, 300};
  WindowPtr dialog = nullptr;
  ASSERT_EQ(WLNewWindow(&dialog, nullptr, &bounds, PStr("Ask"), kFalse, dBoxProc, reinterpret_cast<WindowPtr>(-1),
                        kFalse, 0),
            0);
  reinterpret_cast<WindowPeek>(dialog)->windowKind = dialogKind;
  WLShowWindow(dialog);
  HiliteWindow(hints, kFalse);
  AdjustMenus();
  const UInt32 file = UInt32(1) << (kFileMenu - 1);
  ASSERT_EQ(GetEnabledMenusMask() & file, 0u) << "File is off while a modal window is in front";
  WLDisposeWindow(dialog);
  EXPECT_NE(GetEnabledMenusMask() & file, 0u);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(hints)->hilited);
}

/* Choosing from the font and size menus sets the caller's font and size
   and moves the check marks. */
TEST_F(Menus, FontAndSizeChoicesSetTheVariablesAndTheMarks) {
  constexpr SInt16 kFontMenu = 10, kSizeMenu = 11;
  GrafPtr port = nullptr;
  GetPort(&port);
  ASSERT_GE(CountMItems(GetMenuHandle(kFontMenu)), 2);
  SInt16 font = 0, size = 10;
  ChooseFontMenuItem(port, 2, &font, &size);
  Str255 name;
  GetMenuItemText(GetMenuHandle(kFontMenu), 2, name);
  int16_t expected = -1;
  GetFNum(name, &expected);
  EXPECT_EQ(font, expected);
  EXPECT_EQ(size, 10) << "a scalable font has every size";
  EXPECT_TRUE(Checked(kFontMenu, 2));
  EXPECT_FALSE(Checked(kFontMenu, 1));
  struct Case {
    SInt16 item, size;
  };
  for (const Case& c : {Case{1, 9}, Case{6, 24}}) {
    ChooseSizeMenuItem(port, c.item, font, &size);
    EXPECT_EQ(size, c.size);
    EXPECT_TRUE(Checked(kSizeMenu, c.item)) << c.item;
  }
}

TEST_F(Menus, AboutShowsOneAboutBox) {
  ASSERT_EQ(nbshell::AboutBoxWindow(), nullptr);
  // The first menu has no command code; only a click in the bar reaches it.
  EXPECT_TRUE(HandleApplicationMenu(kAppleMenu, 1, &context_));
  WindowPtr box = nbshell::AboutBoxWindow();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(box)->visible);
  HandleApplicationMenu(kAppleMenu, 1, &context_);
  EXPECT_EQ(nbshell::AboutBoxWindow(), box) << "a second About brings the same box forward";
}

TEST_F(Menus, ToolBarButtonsShowPicturesFollowTheirItemsAndTellWhatTheyDo) {
  RunUntilIdle();
  /* One composed screen for every button: composing it per pixel read
     takes minutes in the sanitizer build. */
  const std::vector<uint32_t> screen = ScreenPixels();
  const size_t width = size_t(qd.screenBits.bounds.right);
  ASSERT_EQ(screen.size(), width * size_t(qd.screenBits.bounds.bottom));
  ASSERT_TRUE(Bar().HasPictures());
  // Every button has dark picture pixels inside its box.
  for (int i = 0; i < win32::CToolBar::kButtonCount; ++i) {
    const Rect r = Bar().ButtonRect(i);
    int dark = 0;
    for (SInt16 v = SInt16(r.top + 2); v < r.bottom - 2; ++v)
      for (SInt16 h = SInt16(r.left + 2); h < r.right - 2; ++h) {
        const uint32_t pixel = screen[size_t(v) * width + size_t(h)];
        if (pixel == kBlack || pixel == 0xFF808080) ++dark;
      }
    EXPECT_GT(dark, 10) << "button " << i + 1;
  }
  // With no window, Save (button 4) is disabled and does nothing; the
  // tool-window buttons stay enabled.
  EXPECT_FALSE(Bar().IsButtonEnabled(3));
  EXPECT_TRUE(Bar().IsButtonEnabled(20));
  const Rect save = Bar().ButtonRect(3);
  display_->Click(Point{SInt16(save.top + 5), SInt16(save.left + 5)});
  RunUntilIdle();
  EXPECT_TRUE(shelltest::Journal().empty());

  const Rect hints = Bar().ButtonRect(20);
  display_->MouseMove(Point{SInt16(hints.top + 5), SInt16(hints.left + 5)});
  RunUntilIdle();
  EXPECT_EQ(nbshell::Frame()->m_wndStatusBar.m_text, "Show or hide the Hints window");
  display_->MouseMove(Point{400, 500});
  RunUntilIdle();
  EXPECT_EQ(nbshell::Frame()->m_wndStatusBar.m_text, "Ready");
}

}  // namespace
