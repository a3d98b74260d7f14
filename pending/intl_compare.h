/*
** Stand-in for the Toolbox comparison the registry sorts class names with,
** until the international utilities join this line of work.
*/
#ifndef NB_PENDING_INTL_COMPARE_H
#define NB_PENDING_INTL_COMPARE_H

#include "platform/types.h"

extern "C" {
short RelString(ConstStr255Param aStr, ConstStr255Param bStr, Boolean caseSensitive,
                Boolean diacSensitive);
}

#endif
