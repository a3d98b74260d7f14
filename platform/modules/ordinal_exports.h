/*
** Exports by ordinal. Shared objects have no export ordinals, so a module
** that offers them exports one lookup function, under this name, that maps
** an ordinal to the export it stands for; the module loader's ordinal query
** asks it. What each ordinal means is the business of the module's callers.
*/
#ifndef NB_PLATFORM_MODULES_ORDINAL_EXPORTS_H
#define NB_PLATFORM_MODULES_ORDINAL_EXPORTS_H

#include <cstdint>

#define NB_PLUGIN_ORDINAL_LOOKUP "NumbrookExportByOrdinal"

typedef void* (*PluginOrdinalLookup)(uint16_t ordinal);

#endif
