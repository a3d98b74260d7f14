/*
** A change notice's notes and the data changes it follows; see
** change_notes.h.
*/
#include "plugins/common/change_notes.h"

#include <cstring>

#include "analysis.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"

namespace nbplugin {

UInt32 ChangeNoteCount(Handle enquirer) {
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  return Size(count) > room ? UInt32(room) : count;
}

ChangeNote ChangeNoteAt(Handle enquirer, UInt32 i) {
  ChangeNote note;
  std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
  return note;
}

void AddDisposedVariable(ObjectID variable, VarUsage* removal) {
  VarUsageEntry e{variable, kRoleRemoveDisposed, kUsageOwnAppearance, 0};
  InsertOneVariableIntoUsage(&e, removal);
}

void FollowDataChanges(ObjectID analysis, UInt32 greatest, VarUsage* removal) {
  Handle rep = OMGetObjectData(analysis);
  if (greatest == kChangeOtherEdit && !(RepOf(rep)->calculationState == 0 && RepOf(rep)->status == kAnalysisPostponed)) {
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
