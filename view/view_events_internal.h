/*
** What the view window's event files share: the selection as a list, the
** item being edited, the palette's tool for a click and the alert texts.
*/
#ifndef NB_VIEW_VIEW_EVENTS_INTERNAL_H
#define NB_VIEW_VIEW_EVENTS_INTERNAL_H

#include <vector>

#include "view_set.h"

/* STR# 1109: the view's item alerts (4 a locked item refuses, 6 nothing
   selected to format, 10-12 what the format button could not format). */
constexpr SInt16 kViewAlertTexts = 1109;
constexpr SInt16 kLockedItemAlert = 4;
/* STR# 1125: the view's own alerts (1 a nudge would leave the pages). */
constexpr SInt16 kViewNudgeTexts = 1125;

/* The tool a click uses: the palette's, or with Command the arrow over a
   drawing tool and the previous tool over the arrow. */
SInt16 ViewEffectiveTool(const ViewRecord* view, bool command);

namespace nbviewevents {

bool Valid(const ViewRecord* view);
/* Drawing is on: not suspended and no drawing requests pending. */
bool DrawingOn(const ViewRecord* view);
void ShowAlertFromList(SInt16 list, SInt16 item);
/* The selected items, first selected first. */
std::vector<ObjectID> Selection(const ViewRecord* view);
bool AnyLocked(const std::vector<ObjectID>& items);
/* The only selected item while it edits its text, else 0. */
ObjectID EditedItem(const ViewRecord* view);
/* 559 to the only selected item. */
void ViewEndItemEditing(ViewRecord* view);
/* The palette shows the tool and the view uses it (also without a
   palette window). */
void SelectToolOnPalette(ViewRecord* view, SInt16 tool);
void SetCursorById(SInt16 id);

}  // namespace nbviewevents

#endif
