/*
** The texts windows note for the screen geometry that tests of the real
** window read.
*/
#ifndef NB_PLATFORM_WINDOWS_SHOWN_TEXTS_H
#define NB_PLATFORM_WINDOWS_SHOWN_TEXTS_H

#include <string>
#include <vector>

#include "platform/windows/windows.h"

/* Texts a window shows that no item of the window keeps for others to read
   (an open dialog's prompt, the hint being shown), for the screen
   geometry that tests of the real window read: each is kept under a key
   of the window's own, in the window's local coordinates and the Mac
   character set, replaced when noted again under that key and forgotten
   with the window. Kept only while NUMBROOK_SCREEN_GEOMETRY names a
   folder; otherwise noting costs nothing. */
struct PlatformShownText {
  SInt16 key;
  Rect local;
  std::string text;
};
void PlatformNoteShownText(WindowPtr window, SInt16 key, const Rect& local, const std::string& macRoman);
/* Replaces all the window's noted texts at once (a dialog that redraws
   its items notes the ones now shown; an item hidden since is dropped). */
void PlatformNoteShownTexts(WindowPtr window, const std::vector<PlatformShownText>& texts);
/* The window's noted texts in the order of their keys. */
std::vector<PlatformShownText> PlatformShownTexts(WindowPtr window);

#endif
