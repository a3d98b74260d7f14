/*
** The change enquirer: the handle a dependent receives with change notice
** 25, listing the changes of its predecessors it has not yet heard of.
** Receivers ask it questions through these functions and never walk or
** dispose it; whoever made it owns it. Every function first checks the
** tag, so a handle that is not an enquirer gets a neutral answer.
*/
#include <algorithm>
#include <cstring>

#include "om_changes.h"
#include "platform/memory/memory.h"

namespace {


UInt32 Count(Handle h) { return reinterpret_cast<UInt32*>(*h)[1]; }

/* The notes in use, bounded by what the handle really holds. */
UInt32 UsableNotes(Handle h) {
  Size room = (GetHandleSize(h) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  return std::min(Count(h), UInt32(room));
}

ChangeNote NoteAt(Handle h, UInt32 i) {
  ChangeNote note;
  std::memcpy(&note, *h + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
  return note;
}

UInt32 GreaterKind(UInt32 a, UInt32 b) { return SInt32(a) >= SInt32(b) ? a : b; }

OMStatus AskChange(ObjectID change, ChangeInfoMessage* m) {
  m->header.target = change;
  m->header.code = kChangeGet;
  return OMSendMessage(&m->header);
}

}  // namespace

extern "C" {

UInt32 ReturnGreatestChange(UInt32 a, UInt32 b) { return GreaterKind(a, b); }

OMStatus GetChangesKinds(ObjectID change, UInt32* kind) {
  ChangeInfoMessage m{};
  OMStatus status = AskChange(change, &m);
  *kind = status == kOMDone ? m.kind : 0;
  return status;
}

OMStatus GetWhoChanged(ObjectID change, ObjectID* object) {
  ChangeInfoMessage m{};
  OMStatus status = AskChange(change, &m);
  *object = status == kOMDone ? m.object : 0;
  return status;
}

Boolean IsAChangeEnquirer(Handle enquirer) {
  if (enquirer == nullptr) return false;
  Size size = GetHandleSize(enquirer);
  return MemError() == noErr && size >= kChangeEnquirerHeaderSize &&
         reinterpret_cast<UInt32*>(*enquirer)[0] == kChangeEnquirerTag;
}

OMStatus ResizeChangeEnquirer(Handle* enquirer, UInt32 n) {
  Size wanted = kChangeEnquirerHeaderSize + Size(n) * Size(sizeof(ChangeNote));
  if (*enquirer == nullptr) {
    Handle h = NewHandleClear(wanted);
    if (h == nullptr) return kOMNoMemory;
    reinterpret_cast<UInt32*>(*h)[0] = kChangeEnquirerTag;
    *enquirer = h;
    return kOMDone;
  }
  if (!IsAChangeEnquirer(*enquirer)) return kOMUsageError;
  if (GetHandleSize(*enquirer) < wanted) {
    SetHandleSize(*enquirer, wanted);
    if (MemError() != noErr) return kOMNoMemory;
  }
  return kOMDone;
}

OMStatus TossChangeEnquirer(Handle* enquirer) {
  if (!IsAChangeEnquirer(*enquirer)) return kOMUsageError;
  DisposeHandle(*enquirer);
  *enquirer = nullptr;
  return kOMDone;
}

UInt32 LevelOfObjectsChange(Handle enquirer, ObjectID object) {
  if (!IsAChangeEnquirer(enquirer)) return 0;
  UInt32 level = 0;
  for (UInt32 i = 0, n = UsableNotes(enquirer); i < n; ++i) {
    ChangeNote note = NoteAt(enquirer, i);
    if (note.object == object) level = GreaterKind(level, UInt32(note.kind));
  }
  return level;
}

UInt32 GreatestChangeSeen(Handle enquirer) {
  if (!IsAChangeEnquirer(enquirer)) return 0;
  UInt32 level = 0;
  for (UInt32 i = 0, n = UsableNotes(enquirer); i < n; ++i) level = GreaterKind(level, UInt32(NoteAt(enquirer, i).kind));
  return level;
}

UInt32 LatestChangeSeen(Handle enquirer) {
  if (!IsAChangeEnquirer(enquirer)) return 0;
  UInt32 latest = 0;
  for (UInt32 i = 0, n = UsableNotes(enquirer); i < n; ++i) latest = std::max(latest, NoteAt(enquirer, i).recordIndex);
  return latest;
}

}  // extern "C"
