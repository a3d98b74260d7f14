/*
** Records that the Resource Manager hands out inside resource handles:
** cursors, patterns, pictures and colour tables, in the processor's order
** after loading. QuickDraw owns their one definition.
*/
#ifndef NB_PLATFORM_RESOURCES_RESOURCE_RECORDS_H
#define NB_PLATFORM_RESOURCES_RESOURCE_RECORDS_H

#include "platform/quickdraw/qd_records.h"

#endif
