/*
** Stand-ins for the class cache in the preferences file: never found,
** never written, until the preferences file exists.
*/
#ifndef NB_PENDING_CLASS_CACHE_H
#define NB_PENDING_CLASS_CACHE_H

#include "om_plugins.h"

extern "C" {
Boolean LoadClassCache(OMRegistry* registry, StartupClassList* list);
void WriteClassCache(OMRegistry* registry, StartupClassList* list);
}

#endif
