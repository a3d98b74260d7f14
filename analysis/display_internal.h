/*
** What the display files share and nobody else sees: access to a display's
** data handle and its lists, the removal of one item at a position (under
** every removal, message and dispose), and releasing one use of an item.
**
** A display's handle is trusted only after Valid: the fixed part is there,
** no count is negative and the items the counts name fit in the handle.
** Every operation checks it first, so a damaged handle answers 3 and is
** never walked.
*/
#ifndef NB_ANALYSIS_DISPLAY_INTERNAL_H
#define NB_ANALYSIS_DISPLAY_INTERNAL_H

#include "analysis_display.h"

namespace nbdisplay {

AnalysisDisplayData* Data(Handle h);
Boolean Valid(Handle h);
SInt32 Total(Handle h);
/* Count of list 1-3 (0 for any other), and the index of its first item
   among all items. */
SInt32 Count(Handle h, SInt32 list);
SInt32 First(Handle h, SInt32 list);
/* Position (1-based, in the list) of the first item from `start` on that
   matches; 0 when none. */
SInt32 Find(Handle h, SInt32 list, SInt32 start, const ADItem& pattern, SInt32 mode);
ADItem ItemAt(Handle h, SInt32 list, SInt32 position);
ADItem* ItemPtr(Handle h, SInt32 list, SInt32 position);
/* Takes the item at a position out of its list and nothing more: its
   object and the uses it holds stay. */
OMStatus TakeOut(Handle h, SInt32 list, SInt32 position);
/* Removes the item at a position; with dispose its object goes too. */
OMStatus RemoveItemAt(Handle h, SInt32 list, SInt32 position, Boolean dispose);
/* One use of an object's item fewer; an item used once or not at all is
   removed with its object. 3 when the list has no item of the object. */
OMStatus ReleaseUse(Handle h, SInt32 list, ObjectID object);
/* Queues the analysis's check whether it is still shown. */
void QueueLeaveUnshown(Handle h);
/* The data set that holds a variable as a column, 0 when none. */
ObjectID DataSetOfVariable(ObjectID variable);

}  // namespace nbdisplay

#endif
