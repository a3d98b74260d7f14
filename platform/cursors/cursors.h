/*
** Cursors: the pointer image the display shows, set from 68-byte `Cursor`
** records ('CURS' resources come through GetCursor of the Resource
** Manager), with the classic hide/show nesting. Animation is the caller's:
** a busy loop sets one frame after another with SetCursor, so the pointer
** moves only when the program polls.
**
** Invariant: the pointer is visible exactly when the hide level is 0 and it
** is not obscured; InitCursor sets the arrow and level 0, ShowCursor never
** raises the level above 0, and the next mouse movement ends obscuring.
*/
#ifndef NB_PLATFORM_CURSORS_CURSORS_H
#define NB_PLATFORM_CURSORS_CURSORS_H

#include "platform/modules/modules.h"
#include "platform/quickdraw/quickdraw.h"

extern "C" {

void InitCursor(void);
void SetCursor(const Cursor* crsr);
void HideCursor(void);
void ShowCursor(void);
void ObscureCursor(void);

/* The system's watch cursor, as the program's start copies it from its
   resource; busy code in any layer shows it with SetCursor. */
extern Cursor WatchCursor;

}  // extern "C"

/* The cursor last set, and whether the display shows it now. */
const Cursor& PlatformCurrentCursor(void);
/* The Event Manager reports mouse movement, which ends obscuring. */
void PlatformCursorMouseMoved(void);

namespace win32 {

typedef HANDLE HCURSOR;

/* The system cursors the program loads by number. */
inline LPCSTR const IDC_ARROW = reinterpret_cast<LPCSTR>(uintptr_t(32512));
inline LPCSTR const IDC_WAIT = reinterpret_cast<LPCSTR>(uintptr_t(32514));

/* Only the system cursors (nil instance) exist; anything else answers nil. */
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR cursorName);
/* Shows the cursor and answers the one shown before (nil when that was not
   a loaded system cursor). */
HCURSOR SetCursor(HCURSOR cursor);

}  // namespace win32

#endif
