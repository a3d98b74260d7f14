/*
** Stand-in for the window list that object paths are resolved against:
** windows front to back, each with a title, visibility, a floating flag,
** the object it shows and its frame in global coordinates.
*/
#ifndef NB_PENDING_WINDOWS_H
#define NB_PENDING_WINDOWS_H

#include "om.h"

namespace nbpending {

struct PendingWindow;

PendingWindow* FirstWindow();
PendingWindow* NextWindow(PendingWindow* window);
bool IsWindowVisible(PendingWindow* window);
void GetWindowTitle(PendingWindow* window, Str255 title);
ObjectID GetWindowObjectID(PendingWindow* window);
Rect GetWindowGlobalFrame(PendingWindow* window);
PendingWindow* WLFirstVisibleFloatingWindow();
PendingWindow* WLFrontNonFloatingWindow();

/* Test control: a window added behind the others; all removed. */
PendingWindow* AddWindow(const char* title, ObjectID object, bool visible, bool floating, Rect frame);
void RemoveAllWindows();

}  // namespace nbpending

#endif
