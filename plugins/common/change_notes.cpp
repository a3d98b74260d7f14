/*
** A change notice's notes and the data changes it follows; see
** change_notes.h.
*/
#include "plugins/common/change_notes.h"

#include <cstring>

#include "analysis.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

// Boils a raw change list down to a UsageChanges record and acts on it. ReadUsageChanges walks the
// notes and gathers the greatest change, the rename mark and the disposed variables.
// UpdateOutputsForRenames then passes rename flags to the results, and FollowDataChanges comes
// last, since it disposes the removal usage.
UInt32 ChangeNoteCount(Handle enquirer) {
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  // Whole notes that fit behind the header: a stated count of 10 with room for 4 gives 4, which
  // keeps ChangeNoteAt inside the handle.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  return Size(count) > room ? UInt32(room) : count;
}

ChangeNote ChangeNoteAt(Handle enquirer, UInt32 i) {
  ChangeNote note;
  // Copied out by value, so the note does not depend on the handle's block staying in place.
  std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
  return note;
}

void AddDisposedVariable(ObjectID variable, VarUsage* removal) {
  VarUsageEntry e{variable, kRoleRemoveDisposed, kUsageOwnAppearance, 0};
  InsertOneVariableIntoUsage(&e, removal);
}

UsageChanges ReadUsageChanges(Handle enquirer, Handle rep, const std::function<void(const VarUsageEntry& entry)>& edited) {
  UsageChanges c;
  const UInt32 count = ChangeNoteCount(enquirer);
  for (UInt32 i = 0; i < count; ++i) {
    const ChangeNote note = ChangeNoteAt(enquirer, i);
    const UInt32 kind = UInt32(note.kind);
    // An inclusion variable is settled here without a usage lookup; its disposal adds nothing to
    // the removal usage.
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) c.greatest = ReturnGreatestChange(c.greatest, kind);
      if (kind == kChangeEdit) c.edited = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, RepOf(rep)->usage);
    // Usage positions start at 1, so a smaller index means the variable is not in this usage.
    if (index < 1) continue;
    c.greatest = ReturnGreatestChange(c.greatest, kind);
    if (kind == kChangeDisposed) AddDisposedVariable(note.object, &c.removal);
    if (kind == kChangeEdit) {
      c.edited = true;
      VarUsageEntry e{};
      if (GetUsageEntry(RepOf(rep)->usage, index, &e)) edited(e);
    }
  }
  return c;
}

void UpdateOutputsForRenames(Handle rep, const UInt8* flags) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    // The rep is dereferenced afresh on each pass, because no pointer into it may be held across
    // this call.
    if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(flags), rep);
  }
}

void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal) {
  Handle rep = OMGetObjectData(analysis);
  // The rep is fetched again from the object, and may be nil after the outputs' updates.
  if (rep != nullptr && greatest == kChangeOtherEdit &&
      !(RepOf(rep)->calculationState == 0 && RepOf(rep)->status == kAnalysisPostponed)) {
    TossAllResults(rep);
    CalculateAnalysis(analysis);
  }
  if (greatest == kChangeDisposed && *removal != nullptr) {
    VarUsage rejected = nullptr;
    UInt32 acceptance = 0;
    UseTheseVariables(analysis, *removal, 0, &rejected, &acceptance);
    DisposeVarUsage(&rejected);
  }
  DisposeVarUsage(removal);
}

}  // namespace nbplugin
