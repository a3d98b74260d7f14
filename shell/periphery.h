/*
** The shell's small windows around the program: the arrow pop-up's menu
** definition, the splash window shown while the program starts, the intro
** dialog of four pictures, the about box's hand-over to the event loop and
** the templates menu. Routines the shell's other files call.
*/
#ifndef NB_SHELL_PERIPHERY_H
#define NB_SHELL_PERIPHERY_H

#include <string>

#include "platform/menus/menus.h"
#include "platform/types.h"
#include "platform/win32/windowing.h"

namespace nbshell {

/* Item `item` of string list `list` in the Windows character set. */
std::string WindowsListItem(SInt16 list, SInt16 item);
/* Windows-1252 texts equal once case is ignored (ASCII and the code
   page's accented letters), as file names compare. */
bool SameWindowsTextIgnoringCase(const std::string& a, const std::string& b);

/* 'MDEF' 132: four line-end choices, 18 pixels each, in a 50 by 72 menu. */
constexpr SInt16 kArrowMenuDefinition = 132;
constexpr SInt16 kArrowItemHeight = 18;
constexpr SInt16 kArrowMenuWidth = 50;
constexpr SInt16 kArrowMenuHeight = 72;
void ArrowMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* whichItem);
void RegisterArrowMenu();

/* 'MDEF' 133 and 136: the standard text menu in the font (at most 36
   points) of the first visible document window, or of the front window;
   the application font and default size when there is none. */
constexpr SInt16 kFrontDocumentFontMenu = 133;
constexpr SInt16 kFrontWindowFontMenu = 136;
void FrontDocumentFontMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* item);
void FrontWindowFontMenuProc(SInt16 message, MenuHandle menu, Rect* menuRect, Point hitPt, SInt16* item);
void RegisterWindowFontMenus();

/* The splash window: made during instance initialisation over the frame,
   gone after program initialisation. */
bool CreateSplashWindow(win32::HWND owner);
/* Its window (nil when none shows) for tests and the frame. */
win32::HWND SplashWindowHandle();

/* The intro dialog, run modally over the frame; its answer. */
intptr_t RunIntroDialog();

}  // namespace nbshell

#endif
