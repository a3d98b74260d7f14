/*
** Stand-ins for the parts of the shell not built yet: centring on the main
** frame, the watch cursor the start routine copies and the folder
** chooser.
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
}

/* Tests: the folder the chooser answers next (empty: cancelled), and the
   title it was last shown with. */
void PendingSetChosenDirectory(const char* path);
const char* PendingChooserTitle();

#endif
