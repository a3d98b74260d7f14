/*
** The 'date' and 'ldt ' type handler. It keeps private, detached copies of
** the international resources 0 and 1 from its description to its disposal,
** so that later changes to the system's resources cannot change how a value
** reads half-way through a run.
*/
#include "data_types.h"
#include "memory_wrappers.h"
#include "pending/platform_bridge.h"

namespace {

constexpr UInt8 kDateFlavorCount = 27;
constexpr UInt8 kDateDefaultFlavor = 8;
constexpr SInt16 kDateWidth = 4;

Handle gItl0Copy = nullptr;
Handle gItl1Copy = nullptr;

void DisposeCopies() {
  DisposeAndClear(&gItl0Copy);
  DisposeAndClear(&gItl1Copy);
}

bool LoadCopies() {
  DisposeCopies();
  if (NiceHandToHand(GetIntlResource(0), &gItl0Copy) != noErr || gItl0Copy == nullptr ||
      NiceHandToHand(GetIntlResource(1), &gItl1Copy) != noErr || gItl1Copy == nullptr) {
    DisposeCopies();
    return false;
  }
  return true;
}

}  // namespace

extern "C" SInt32 DateTypeHandler(SInt32 op, void* p, StringPtr) {
  switch (op) {
    case kTypeHandlerDescribe: {
      if (!LoadCopies()) return kTypeHandlerFailed;
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = kDateFlavorCount;
      entry->defaultFlavor = kDateDefaultFlavor;
      entry->width = kDateWidth;
      entry->name = 'date';
      return kTypeHandlerDone;
    }
    case kTypeHandlerDispose:
      DisposeCopies();
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}
