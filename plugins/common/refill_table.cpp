#include "plugins/common/refill_table.h"

namespace nbplugin {

namespace {

bool AnySet(const UInt8* argument, UInt32 flags) {
  for (int k = 0; flags != 0; ++k, flags >>= 1)
    if ((flags & 1) != 0 && argument[k] != 0) return true;
  return false;
}

}  // namespace

bool TableRefills(std::span<const RefillRow> table, SInt16 output, UInt32 kind, const UInt8* argument) {
  for (const RefillRow& row : table) {
    if (row.kind != kind || output < row.first || output > row.last) continue;
    if (row.when == RefillWhen::Always) return true;
    if (argument == nullptr) return row.bare;
    if (row.when == RefillWhen::Never) return false;
    return AnySet(argument, row.flags) && !AnySet(argument, row.unless);
  }
  return false;
}

}  // namespace nbplugin
