/*
** What the choosers' modal windows share: the movable modal window, the
** loop that ends on Return/Enter (1) or Escape/Command-period (-1), clicks
** given to the chooser as local points, clicks in other windows beeping,
** and the window's own updates drawn (other windows' left alone).
*/
#ifndef NB_PLATFORM_CHOOSERS_MODAL_WINDOW_H
#define NB_PLATFORM_CHOOSERS_MODAL_WINDOW_H

#include <functional>

#include "platform/windows/windows.h"

namespace nbchoosers {

/* The top-left that centres a window of `size` across the screen, a third
   of the way down. */
Point CentredOnScreen(const Rect& size);
/* A hidden movable modal window of `size` at `where` (global), titled
   `title` (none when nil), made the current port; nil when there is no
   memory. */
WindowPtr NewModalWindow(const Rect& size, Point where, ConstStr255Param title = nullptr);
/* Shows the window and runs until Return/Enter (1), Escape/Command-period
   (-1) or a click the chooser answers non-zero for. */
SInt16 RunModal(WindowPtr window, const std::function<SInt16(Point local)>& click, const std::function<void()>& draw);
/* Disposes the window's controls and the window. */
void CloseModalWindow(WindowPtr window);

}  // namespace nbchoosers

#endif
