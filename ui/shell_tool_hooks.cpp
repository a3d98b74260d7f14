/*
** The shell's way up to the tool windows and dialogs of this layer: the
** Tools menu shows and hides the browsers and the draw palette, and the
** Data menu runs the Preferences dialog, Edit List and the choice of the
** data set a command is for; windows coming to the front retarget the
** floating browsers. All through hooks installed as the library loads
** (the shell lies below these windows).
*/
#include "app_shell.h"
#include "browsers.h"
#include "cmdo_dialogs.h"
#include "datasheet_editing.h"
#include "draw_palette.h"
#include "program_dialogs.h"
#include "shell_command_hooks.h"
#include "ui/own_dialogs.h"
#include "window_class.h"

namespace {

constexpr SInt16 kVariablesItem = 5, kResultsItem = 6, kPaletteItem = 7;

ObjectID BrowserOfItem(SInt16 item) {
  if (item == kVariablesItem) return VariableBrowser();
  if (item == kResultsItem) return ResultsBrowser();
  return 0;
}

ObjectID ToolWindow(SInt16 item) {
  if (item == kPaletteItem) {
    DrawPaletteRecord* palette = GetDrawPaletteWindow();
    return palette != nullptr ? GetWindowObjectID(reinterpret_cast<WindowPtr>(palette)) : 0;
  }
  const ObjectID browser = BrowserOfItem(item);
  ObjectID window = 0;
  if (browser != 0) GrazerGetWindow(browser, &window);
  return window;
}

void ToggleBrowser(SInt16 item) {
  if (const ObjectID browser = BrowserOfItem(item)) ToggleBrowserWindow(browser);
}

[[maybe_unused]] const bool gInstalled = [] {
  const ShellToolHooks hooks{ToolWindow, ToggleBrowser, PreferencesDialog, AskFontSize};
  InstallShellToolHooks(&hooks);
  const ShellCommandHooks commands{ConfigureAllFloatingBrowsers, RunEditListDialog, nbdialogs::ChooseDataSetForCommand};
  InstallShellCommandHooks(&commands);
  return true;
}();

}  // namespace
