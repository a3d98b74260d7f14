/*
** Stand-in change enquirer: creation with room for n notes and disposal.
*/
#include "pending/change_notices.h"

#include "platform/memory/memory.h"

namespace {
constexpr Size kHeaderSize = 8;
bool IsEnquirer(Handle h) {
  return h != nullptr && GetHandleSize(h) >= kHeaderSize &&
         *reinterpret_cast<UInt32*>(*h) == kChangeEnquirerTag;
}
}  // namespace

extern "C" {

OMStatus ResizeChangeEnquirer(Handle* enquirer, UInt32 n) {
  Size wanted = kHeaderSize + Size(n * sizeof(ChangeNote));
  if (*enquirer == nullptr) {
    *enquirer = NewHandleClear(wanted);
    if (*enquirer == nullptr) return memFullErr;
    *reinterpret_cast<UInt32*>(**enquirer) = kChangeEnquirerTag;
    return kOMDone;
  }
  if (!IsEnquirer(*enquirer)) return kOMUsageError;
  if (GetHandleSize(*enquirer) < wanted) {
    SetHandleSize(*enquirer, wanted);
    if (MemError() != noErr) return memFullErr;
  }
  return kOMDone;
}

OMStatus TossChangeEnquirer(Handle* enquirer) {
  if (!IsEnquirer(*enquirer)) return kOMUsageError;
  DisposeHandle(*enquirer);
  *enquirer = nullptr;
  return kOMDone;
}

}  // extern "C"
