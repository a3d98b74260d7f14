/*
** The built-in system resource file: what the Toolbox keeps in its System
** file and the program takes for granted (cursors 1 I-beam, 2 cross, 4 watch;
** colour tables 4 and 8 for 16 and 256 colours). Built in stored byte order
** so it loads through the same path as any file.
*/
#ifndef NB_PLATFORM_RESOURCES_SYSTEM_RESOURCES_H
#define NB_PLATFORM_RESOURCES_SYSTEM_RESOURCES_H

#include "platform/resources/resource_map.h"

namespace nbres {

ResourceFileImage BuildSystemResources();

}  // namespace nbres

#endif
