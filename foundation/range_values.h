/*
** Range values ('rnge'): an interval or a one-sided comparison over values
** of an element type, read from and written as text by the type's handler
** (RangeTypeHandler, declared with the other handlers). The record itself,
** RangeValue, is part of the Finger's declarations.
**
** Element-type override: a caller that reads range text for a particular
** variable sets the variable's type and flavor here before DoStatEdits and
** clears them after; while set, reading uses them instead of the record's
** flavor field. It is process-wide: set and clear around one read.
*/
#ifndef NB_INCLUDE_RANGE_VALUES_H
#define NB_INCLUDE_RANGE_VALUES_H

#include "platform/types.h"

extern "C" {

void SetRangeElementOverride(UInt32 elementType, SInt16 elementFlavor);
void ClearRangeElementOverride(void);
}

#endif
