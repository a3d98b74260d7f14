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

UInt32 LevelOfObjectsChange(Handle enquirer, ObjectID object) {
  if (!IsEnquirer(enquirer)) return 0;
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  const Size room = (GetHandleSize(enquirer) - kHeaderSize) / Size(sizeof(ChangeNote));
  const ChangeNote* notes = reinterpret_cast<const ChangeNote*>(*enquirer + kHeaderSize);
  UInt32 level = 0;
  for (Size i = 0; i < Size(count) && i < room; ++i) {
    if (notes[i].object == object && notes[i].kind > SInt32(level)) level = UInt32(notes[i].kind);
  }
  return level;
}

}  // extern "C"
