#include "plugins/common/module_exports.h"

namespace nbplugin {

void* FindOrdinal(const OrdinalExport* exports, size_t count, uint16_t ordinal) {
  for (size_t i = 0; i < count; ++i) {
    if (exports[i].ordinal == ordinal) return exports[i].address;
  }
  return nullptr;
}

}  // namespace nbplugin
