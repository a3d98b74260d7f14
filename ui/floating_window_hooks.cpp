/*
** The floating windows' services to the items and views below them,
** installed in the items' hook record (include/draw/floating_windows.h)
** while the library loads, so that an item or a view reaches the browsers
** and the drawing palette without linking to them.
*/
#include "browsers.h"
#include "draw_palette.h"
#include "floating_windows.h"

namespace {

[[maybe_unused]] const bool gFloatingWindowHooksInstalled = [] {
  FloatingWindowHooks hooks{};
  hooks.configureVariableBrowser = ConfigureVariableBrowser;
  hooks.configureResultsBrowser = ConfigureResultsBrowser;
  hooks.resultsBrowser = ResultsBrowser;
  hooks.grazerGetWindow = GrazerGetWindow;
  hooks.activateBrowserTile = ActivateBrowserTile;
  hooks.deactivateBrowserTile = DeactivateBrowserTile;
  hooks.redrawPaletteTools = DrawPaletteRedrawTools;
  hooks.selectPaletteTool = DrawPaletteSelectTool;
  hooks.lastPaletteMenuItem = DrawPaletteLastMenuItem;
  InstallFloatingWindowHooks(&hooks);
  return true;
}();

}  // namespace
