/*
** 'MDEF' 133 and 136: text menus drawn by the standard definition in the
** font of a window, so that a pop-up of level names or pages reads like
** the window it belongs to. 136 follows the front window; 133 the first
** visible window from the front that is not a floater. Only the Window
** Manager's port and the system font family are borrowed, and both are
** put back before the definition returns.
*/
#include <algorithm>

#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "shell/periphery.h"
#include "window_layer.h"

namespace nbshell {
namespace {

constexpr SInt16 kLargestMenuFontSize = 36;

WindowPtr FirstVisibleDocumentWindow() {
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    WindowPtr window = reinterpret_cast<WindowPtr>(w);
    if (w->visible && !WLWindowIsAFloater(window)) return window;
  }
  return nullptr;
}

void InWindowFont(WindowPtr window, SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* item) {
  SInt16 font = GetAppFont(), size = GetDefFontSize();
  if (window != nullptr) {
    font = window->txFont;
    if (window->txSize > 0) size = std::min(window->txSize, kLargestMenuFontSize);
  }
  GrafPtr saved = nullptr;
  GetPort(&saved);
  GrafPtr manager = nullptr;
  GetWMgrPort(&manager);
  if (manager == nullptr) {
    StandardMenuDefProc(message, menu, menuRect, hitPt, item);
    return;
  }
  SetPort(manager);
  const SInt16 family = LMGetSysFontFam(), formerSize = manager->txSize;
  TextFont(font);
  TextSize(size);
  LMSetSysFontFam(font);
  StandardMenuDefProc(message, menu, menuRect, hitPt, item);
  LMSetSysFontFam(family);
  TextFont(family);
  TextSize(formerSize);
  SetPort(saved);
}

}  // namespace

void FrontDocumentFontMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* item) {
  InWindowFont(FirstVisibleDocumentWindow(), message, menu, menuRect, hitPt, item);
}

void FrontWindowFontMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* item) {
  InWindowFont(FrontWindow(), message, menu, menuRect, hitPt, item);
}

void RegisterWindowFontMenus() {
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kFrontDocumentFontMenu,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(FrontDocumentFontMenuProc)));
  ASI_CodeResource(kCodeResourceRegister, 'MDEF', kFrontWindowFontMenu,
                   reinterpret_cast<ProcPtr>(reinterpret_cast<void (*)()>(FrontWindowFontMenuProc)));
}

}  // namespace nbshell
