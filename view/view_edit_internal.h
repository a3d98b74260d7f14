/*
** What the view's Edit command files share: the alerts, the transaction
** bracket of a command, and placing new items in a view.
*/
#ifndef NB_VIEW_VIEW_EDIT_INTERNAL_H
#define NB_VIEW_VIEW_EDIT_INTERNAL_H

#include <vector>

#include "view_set.h"

namespace nbviewedit {

constexpr SInt16 kViewStopAlert = 600;
/* STR# 1109: 1 a copy failed, 2 out of memory while pasting, 3 a picture
   from the clipboard is damaged, 4 a locked item refuses. */
constexpr SInt16 kViewEditAlerts = 1109;
constexpr SInt16 kViewCopyFailed = 1;
constexpr SInt16 kViewPasteNoMemory = 2;
constexpr SInt16 kViewPasteDamaged = 3;
constexpr SInt16 kViewLockedItem = 4;
/* The undo names of the view's Edit commands, by Edit item. */
constexpr SInt16 kViewEditNames = 1137;

/* Shows the list's text in stop alert 600. */
void StopAlertText(SInt16 list, SInt16 item);
/* True (after the low-memory alert) when 40,960 bytes cannot be had. */
bool MemoryIsShort();
/* Opens the command's window transaction; false when it cannot open. */
bool BeginCommand(ViewRecord* view, SInt16 item);
void EndTextEditing(ViewRecord* view);
void DeselectAll(ViewRecord* view);
std::vector<ObjectID> Selection(const ViewRecord* view);
Rect UnionOf(const std::vector<ObjectID>& items);
/* Keeps a rect within the largest drawing area, growing the pages to it. */
void ViewKeepRectInDrawingArea(ViewRecord* view, Rect* rect);
void PlaceNewItem(ViewRecord* view, ObjectID item, const Rect& from, const Rect& to);

}  // namespace nbviewedit

extern "C" OMStatus ViewPasteClipboard(ViewRecord* view);

#endif
