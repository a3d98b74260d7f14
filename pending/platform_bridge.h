/*
** Stand-ins for the platform calls of layers not built yet: the alert
** texts. The international calls the
** foundations use come from the platform itself, included here so their
** callers keep one include.
*/
#ifndef NB_PENDING_PLATFORM_BRIDGE_H
#define NB_PENDING_PLATFORM_BRIDGE_H

#include "platform/events/events.h"
#include "platform/intl/compare.h"
#include "platform/intl/intl_resources.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/types.h"

#include <string>

extern "C" {

/* The texts ^0 to ^3 of the next alert. */
void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3);
}

/* The last ^0 text, for the alert stand-in. */
std::string PendingParamTextZero();

#endif
