/*
** The change notice of the analyses that tell their displays which roles'
** variables were renamed.
*/
#include "plugins/common/change_notice.h"

#include <cstring>

#include "analysis.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"

namespace nbplugin {

OMStatus RenameAwareChangeNotice(OMChangeNoticeMessage& m, RenameFlagsForRole forRole, RenameFlagsFinish finish) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  VarUsage usage = RepOf(rep)->usage;
  if (usage == nullptr) return kOMDone;
  const ObjectID analysis = m.header.target;
  const UInt32 count = ChangeNoteCount(m.enquirer);
  UInt32 greatest = kChangeSavedOnly;
  bool rename = false;
  UInt8 flags[kMaxRenameFlags] = {};
  VarUsage removal = nullptr;
  for (UInt32 i = 0; i < count; ++i) {
    const ChangeNote note = ChangeNoteAt(m.enquirer, i);
    const UInt32 kind = UInt32(note.kind);
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) greatest = ReturnGreatestChange(greatest, kind);
      if (kind == kChangeEdit) rename = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, RepOf(rep)->usage);
    if (index < 1) continue;
    greatest = ReturnGreatestChange(greatest, kind);
    if (kind == kChangeDisposed) {
      VarUsageEntry e{note.object, kRoleRemoveDisposed, kUsageOwnAppearance, 0};
      InsertOneVariableIntoUsage(&e, &removal);
    }
    if (kind == kChangeEdit) {
      rename = true;
      VarUsageEntry e{};
      if (GetUsageEntry(RepOf(rep)->usage, index, &e) && forRole != nullptr) forRole(e.role, flags);
    }
  }
  if (rename) {
    if (finish != nullptr) finish(rep, flags);
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(flags), rep);
    }
  }
  ApplyChangedValuesAndRemovals(analysis, greatest, &removal);
  return kOMDone;
}

UInt32 ChangeNoteCount(Handle enquirer) {
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  return Size(count) > room ? UInt32(room) : count;
}

ChangeNote ChangeNoteAt(Handle enquirer, UInt32 i) {
  ChangeNote note;
  std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
  return note;
}

void ApplyChangedValuesAndRemovals(ObjectID analysis, UInt32 greatest, VarUsage* removal) {
  Handle rep = OMGetObjectData(analysis);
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
