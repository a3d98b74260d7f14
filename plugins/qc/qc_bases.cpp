/*
** The two family bases. TQCAttribute (c/u, p/np) writes the attribute
** block, checks the variables offered to an attribute chart, lists its
** roles and runs the 4-test dialogs; TQCVariable (individuals, subgroup)
** writes the variables block and runs the 8-test, cusum and capability
** dialogs. Neither has objects of its own.
*/
#include "memory_wrappers.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/usage_checks.h"
#include "plugins/qc/qc_classes.h"
#include "variable_usage.h"

namespace qc {

namespace {

/* The role a checked variable may take only once. */

OMStatus FlattenBase(FlattenMessage& m, bool attribute) {
  Handle rep = m.header.data;
  // Tested before inheriting, so nothing is written for an invalid rep.
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The family block follows the inherited data and precedes the chart's own part, which
  // DispatchChart writes after this returns.
  return attribute ? FlattenAttributeSettings(rep, m.stream) : FlattenVariableSettings(rep, m.stream);
}

OMStatus UnflattenBase(UnflattenMessage& m, bool attribute) {
  // Reads in the order FlattenBase writes: inherited data first, then the family block.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  if (ValidRep(m.data))
    status = attribute ? UnflattenAttributeSettings(m.data, m.stream) : UnflattenVariableSettings(m.data, m.stream);
  else
    status = kAnalysisNotAnswered;
  // Covers both a failed read and an invalid rep. When the inherited part fails, the return above
  // skips this call.
  if (status != kOMDone) DropUnreadLevel(m);
  return status;
}

OMStatus CheckBaseVariables(CheckVariablesMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // True lets an offered variable keep the sample size role, the difference from the variable
  // charts' check.
  CheckOfferedVariables(rep, true, m.usage, &m.accepted, &m.acceptance, &m.copied);
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, RepOf(rep)->usage);
  return kOMDone;
}

OMStatus RoleList(RoleSummaryMessage& m) {
  ListAttributeRoles(&m.count, &m.entries);
  // Set even if the list could not be allocated; the count is then 0.
  m.answered = 1;
  return kOMDone;
}

template <class Message>
SpecialCauseTests* TestsOf(OMMessage* m) {
  return OMArgs<Message>(m).tests;
}

}  // namespace

// Gives each offered variable a tag and sums them up: all, some or none usable, with an empty
// offer counting as none. When copied is 1, accepted is a new handle separate from the offer; when
// it is 0, accepted is the offered list itself or null.
void CheckOfferedVariables(Handle rep, bool sampleSizeRole, VarUsage offered, VarUsage* accepted, UInt32* verdict, UInt8* copied) {
  *accepted = nullptr;
  *copied = 0;
  SInt32 usable = 0;
  const SInt16 count = offered == nullptr ? 0 : UsageCount(offered);
  if (count > 0) {
    const ObjectID analysis = RepOf(rep)->analysis;
    const ObjectID document = OMGetObjectDocument(analysis);
    if (OffersRemoval(offered)) {
      *accepted = offered;
      // Removals are tagged in the offered list itself, without a copy or any change of role.
      usable = nbplugin::TagRemovedVariables(offered, RepOf(rep)->usage, analysis, document);
    } else {
      Handle copy = nullptr;
      // Roles and tags are changed below, so the work is done on a duplicate and the caller's list
      // stays as it was. If duplicating fails, accepted remains null.
      if (NiceHandToHand(offered, &copy) != noErr) {
        *verdict = kAcceptNone;
        return;
      }
      *accepted = copy;
      *copied = 1;
      VarUsage current = RepOf(rep)->usage;
      // Counting starts from what the analysis already uses, so a role filled earlier is closed to
      // the new offer as well.
      SInt16 counts[3] = {CountUsage(current, kRoleContinuous), CountUsage(current, kRoleNominal),
                          sampleSizeRole ? CountUsage(current, kRoleSampleSize) : SInt16(0)};
      bool moved = false;
      for (SInt16 i = 1; i <= count; ++i) {
        VarUsageEntry e{};
        GetUsageEntry(copy, i, &e);
        e.tag = VarOKForAnalysis(&e, RepOf(rep)->usage, analysis, document);
        if (e.tag == kVarAccepted) {
          const bool nominal = GetVarAppearanceFromUsage(copy, i) == kAppearanceNominal;
          // A split variable must be nominal. It keeps its role and is not counted, so several can
          // be accepted.
          if (e.role == kRoleSplit) {
            if (!nominal) e.tag = kVarWrongAppearance;
          } else {
            // Appearance decides the role: nominal variables become identifiers whatever was
            // asked, and the rest are continuous unless they ask for a sample size that the chart
            // offers.
            const SInt16 role = nominal                                       ? SInt16(kRoleNominal)
                               : sampleSizeRole && e.role == kRoleSampleSize ? SInt16(kRoleSampleSize)
                                                                             : SInt16(kRoleContinuous);
            if (role != e.role) moved = true;
            e.role = role;
            SInt16& n = counts[role == kRoleContinuous ? 0 : role == kRoleNominal ? 1 : 2];
            // Each of the three roles takes one variable. If a continuous one is in use, the next
            // raises the count to 2 and is tagged as taken; with none in use, the first offered
            // wins.
            if (++n > 1) e.tag = kRoleTaken;
          }
        }
        SetUsageEntry(copy, i, &e);
        if (e.tag == kVarAccepted) ++usable;
      }
      // Sorting waits until the loop is over, because reordering during it would make the index
      // skip or repeat entries.
      if (moved) SortUsage(copy);
    }
  }
  *verdict = usable == 0 ? kAcceptNone : usable == count ? kAcceptAll : kAcceptSome;
}

void ListAttributeRoles(SInt16* count, Handle* entries) {
  static const SInt16 kRoles[] = {kRoleContinuous, kRoleNominal, kRoleSampleSize, kRoleRemove, kRoleSplit};
  constexpr SInt16 kCount = sizeof kRoles / sizeof kRoles[0];
  *count = 0;
  *entries = NiceNewHandleClear(kCount * Size(sizeof(RoleKeyEntry)));
  // Leaves a count of 0 with the null handle.
  if (*entries == nullptr) return;
  for (SInt16 i = 0; i < kCount; ++i) {
    RoleKeyEntry e{kRoles[i], 0, 0};
    // The role code doubles as the string's position, which starts at 1; a lower code keeps key
    // letter 0.
    if (kRoles[i] >= 1) {
      Str255 letter = {0};
      GetIndString(letter, kAnalysisRoleKeysList, kRoles[i]);
      e.keyLetter = letter[0] > 0 ? letter[1] : 0;
    }
    reinterpret_cast<RoleKeyEntry*>(**entries)[i] = e;
  }
  *count = kCount;
}

// Returns true when the message is settled here, with the answer in status. Both family bases ask
// this first, so a code listed here never reaches their own switches or the level below them.
bool AnswerAsAbstractLevel(SInt32 code, OMStatus* status) {
  switch (code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: *status = kOMDone; return true;
    // Creation, options and the catalogue need a concrete chart's record, so the bases decline
    // them; DispatchChart answers these codes for the four charts.
    case kOMCreate:
    case kOMInitializeData:
    case kAnalysisOptionsDialog:
    case kAnalysisReservedQuery:
    case kAnalysisOutputsOfRequest:
    case kAnalysisHasOutputGroup:
    case kAnalysisHeadingCount:
    case kAnalysisHeading:
    case kAnalysisEntryCount:
    case kAnalysisEntry:
    case kAnalysisOutputHelp: *status = kAnalysisNotAnswered; return true;
    default: return false;
  }
}

OMStatus TQCAttribute(OMMessage* m) {
  OMStatus status = kOMDone;
  if (AnswerAsAbstractLevel(m->code, &status)) return status;
  switch (m->code) {
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kOMFlatten: return FlattenBase(OMArgs<FlattenMessage>(m), true);
    case kOMUnflatten: return UnflattenBase(OMArgs<UnflattenMessage>(m), true);
    case kAnalysisCheckVariables: return CheckBaseVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisRoleSummary: return RoleList(OMArgs<RoleSummaryMessage>(m));
    // The dialog works directly on the tests the message points to. The sender must keep them in
    // place until it returns.
    case kQCTestsDialog: return RunAttributeTestsDialog(TestsOf<TestsDialogMessage>(m));
    default: return OMInheritMessage(m);
  }
}

OMStatus TQCVariable(OMMessage* m) {
  OMStatus status = kOMDone;
  if (AnswerAsAbstractLevel(m->code, &status)) return status;
  switch (m->code) {
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kOMFlatten: return FlattenBase(OMArgs<FlattenMessage>(m), false);
    case kOMUnflatten: return UnflattenBase(OMArgs<UnflattenMessage>(m), false);
    case kQCTestsDialog: return RunVariableTestsDialog(TestsOf<TestsDialogMessage>(m));
    // As with the tests, the message carries a pointer to the settings to edit, here the cusum or
    // capability part.
    case kQCCusumDialog: return RunCusumDialog(OMArgs<CusumDialogMessage>(m).cusum);
    case kQCCapabilityDialog: return RunCapabilityDialog(OMArgs<CapabilityDialogMessage>(m).capability);
    default: return OMInheritMessage(m);
  }
}

}  // namespace qc
