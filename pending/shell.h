/*
** Stand-ins for the parts of the shell not built yet: centring on the main
** frame, the watch cursor the start routine copies, the folder chooser,
** and the font and size menus' choices applied to the current port.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

extern "C" {

/* The system's watch cursor as the start routine copied it. */
extern Cursor WatchCursor;

/* Centres a Toolbox rectangle over the main frame's client area (an empty
   one is left alone). */
void CenterRectOnFrame(Rect* rect);

/* The folder-choosing dialog: 1 and the folder's path (Windows-1252), or
   0 and an empty text. Answers what a test set, else 0 (cancelled). */
SInt16 ChooseDirectory(char* path, SInt32 size, SInt32 unused, const char* title);

/* The font menu's (10) and the size menu's (11) item applied to the
   current port's text font or size; the size menu's last item, which asks
   for another size, leaves it. */
void ChooseFontMenuItem(SInt16 item);
void ChooseSizeMenuItem(SInt16 item);
/* The font dialog over the given font and size: true with the choice. The
   stand-in answers what a test set (no choice at first). */
Boolean ChooseFontWithDialog(SInt16* font, SInt16* size, SInt16 custom);
}

/* Tests: the folder the chooser answers next (empty: cancelled), and the
   title it was last shown with. */
void PendingSetChosenDirectory(const char* path);
const char* PendingChooserTitle();

/* Test control: the font dialog's next answers (a font of 0: cancelled). */
void PendingSetFontDialogAnswer(SInt16 font, SInt16 size);

#endif
