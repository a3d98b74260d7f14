/*
** Helpers every plug-in module uses to export its ordinals. A module lists its
** exports as (ordinal, address) pairs; the lookup answers nil for an ordinal
** it does not list, just as a missing export ordinal answers nil.
*/
#ifndef NB_PLUGINS_COMMON_MODULE_EXPORTS_H
#define NB_PLUGINS_COMMON_MODULE_EXPORTS_H

#include <cstddef>
#include <cstdint>

#include "plugin_interface.h"

#define NB_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace nbplugin {

/* The class version every plug-in module's class table rows carry; the
   program keeps it with the class and takes the same number from every
   module, so no module has its own. */
constexpr uint32_t kPluginClassVersion = 1108;

struct OrdinalExport {
  uint16_t ordinal;
  void* address;
};

void* FindOrdinal(const OrdinalExport* exports, size_t count, uint16_t ordinal);

}  // namespace nbplugin

#endif
