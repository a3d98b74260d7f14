/*
** Variable assignment: the checks that accept or refuse each variable of a
** usage list, the exchange by which an analysis announces what new
** variables or parameters change (1021), applying them (1002), the
** dependencies that tie an analysis to its variables and their inclusion
** variables, the report of refused variables, and the clones that receive
** what an analysis cannot take in.
**
** An analysis's usage changes only through 1002; the dependency sync runs
** before it (1021 kind 2) so that the predecessors always match the usage
** that results.
*/
#include <cstring>
#include <string>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "analysis.h"
#include "analysis/analysis_internal.h"
#include "busy_signals.h"
#include "data_column.h"
#include "index.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "view_services.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"

using nbanalysis::Rep;

namespace {

/* Formula chains deeper than this are not followed (a cycle would never end). */
constexpr int kMaxDependencyDepth = 64;
constexpr unsigned char kLineBreak = 13;
constexpr SInt16 kParametersTransactionItem = 8;
/* A view item's deselect message: the drawing layer names it kItemDeselect,
   but that layer lies above this one. */
constexpr SInt32 kItemDeselectMessage = 563;

// Returns a copy, so a changed entry takes effect only once SetUsageEntry writes it back. Entries
// are numbered from 1, and the copy starts zeroed, so a field the call leaves alone reads as 0.
VarUsageEntry Entry(VarUsage list, SInt16 i) {
  VarUsageEntry e{};
  GetUsageEntry(list, i, &e);
  return e;
}

void SetTag(VarUsage list, SInt16 i, UInt32 tag) {
  VarUsageEntry e = Entry(list, i);
  e.tag = tag;
  SetUsageEntry(list, i, &e);
}

// Only the first entry is looked at, so a list must hold either removals or additions, not a
// mixture. A null or empty list is neither a removal list nor an adding one.
bool IsRemovalList(VarUsage list) {
  if (list == nullptr || UsageCount(list) < 1) return false;
  SInt16 role = Entry(list, 1).role;
  return role == kRoleRemove || role == kRoleRemoveDisposed;
}

bool IsAddingList(VarUsage list) { return list != nullptr && UsageCount(list) > 0 && !IsRemovalList(list); }

// Looks for a reason why the analysis may not depend on the variable. A formula variable is judged
// by the data variables it is computed from, recursively, and the first refusal found wins: if X
// is a formula over Y, and Y is an output of this same analysis, X is refused with kVarOwnOutput,
// since accepting it would make the analysis feed itself.
UInt32 DependencyTest(ObjectID variable, ObjectID analysis, ObjectID document, int depth) {
  UInt32 state = GetVariablesCalcState(variable);
  if (state == 1 || state == 2) {
    if (depth >= kMaxDependencyDepth || !VariableFollowsFormula(variable)) return kVarAccepted;
    UInt32 count = 0;
    Handle preds = nullptr;
    OMReturnObjectPredecessors(variable, &count, &preds);
    UInt32 answer = kVarAccepted;
    if (preds != nullptr) {
      // The count is held to what the handle can contain at 4 bytes an id: a 12-byte handle holds
      // 3 ids, so a count of 5 is cut to 3.
      if (static_cast<Size>(count) * 4 > GetHandleSize(preds)) count = UInt32(GetHandleSize(preds) / 4);
      for (UInt32 i = 0; i < count && answer == kVarAccepted; ++i) {
        // The handle is dereferenced again on each pass because the recursive call may allocate
        // memory and move the block.
        ObjectID p = reinterpret_cast<ObjectID*>(*preds)[i];
        if (OMIsMemberOf(p, kTDataVariableClass)) answer = DependencyTest(p, analysis, document, depth + 1);
      }
      DisposeHandle(preds);
    }
    return answer;
  }
  if (state == 3) {
    // The analysis is compared before the document, so an output of this analysis is reported as
    // such wherever it lives. An output of another analysis in the same document is accepted.
    if (GetVariablesAnalysis(variable) == analysis) return kVarOwnOutput;
    if (OMGetObjectDocument(variable) != document) return kVarOtherDocumentOutput;
  }
  return kVarAccepted;
}

/* Entries with code 0 after the checks, against all entries. */
UInt32 Acceptance(VarUsage list) {
  SInt16 n = list != nullptr ? UsageCount(list) : 0;
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= n; ++i)
    if (Entry(list, i).tag == kVarAccepted) ++accepted;
  // Tested before the comparison with n, because an empty or null list has 0 accepted of 0 and
  // would otherwise count as wholly accepted.
  if (accepted == 0) return kAcceptNone;
  return accepted == n ? kAcceptAll : kAcceptSome;
}

/* Whether variable is in list with code 0. */
bool AcceptedIn(ObjectID variable, VarUsage list) {
  // The list must not be null here; DoFinalVarChecks has already turned away null and empty lists
  // before it calls this.
  for (SInt16 i = 1; i <= UsageCount(list); ++i) {
    VarUsageEntry e = Entry(list, i);
    if (e.variable == variable && e.tag == kVarAccepted) return true;
  }
  return false;
}

// Gathers the inclusion variables that a usage brings with it; variables without one add nothing.
// The caller starts with a count of 0 and a null index, and disposes of the index if one was made.
// A null usage leaves both as they were.
void CollectInclusions(VarUsage usage, UInt32* count, Handle* index) {
  for (SInt16 i = 1; usage != nullptr && i <= UsageCount(usage); ++i) {
    ObjectID inclusion = GetInclusionVariable(Entry(usage, i).variable);
    if (inclusion != 0) AddToSortedIndex(inclusion, count, index);
  }
}

// The pointer is good only until memory moves, so loops that change dependencies call this again
// for each element instead of keeping the result.
const UInt32* Ids(Handle index) { return index != nullptr ? reinterpret_cast<const UInt32*>(*index) : nullptr; }

// The message is cleared before it is sent, so the caller may pass its type lists to
// DisposeTypeLists whatever the status. The argument is passed by address and must live until the
// send returns.
OMStatus SendChangeKind(ObjectID analysis, UInt32 kind, ChangeKindArgument* argument, ChangeKindMessage* out) {
  *out = ChangeKindMessage{};
  out->header.target = analysis;
  out->header.code = kAnalysisChangeKind;
  out->kind = kind;
  out->argument = argument;
  return OMSendMessage(&out->header);
}

// Clears the pointers as well as disposing of the lists, so a second call on the same message does
// nothing.
void DisposeTypeLists(ChangeKindMessage& k) {
  if (k.addTypes != nullptr) DisposeHandle(k.addTypes);
  if (k.dropTypes != nullptr) DisposeHandle(k.dropTypes);
  k.addTypes = k.dropTypes = nullptr;
}

// Passes one change to the outputs of each result the analysis holds. Results are numbered from 0,
// unlike usage entries, and slots without a result object are skipped. The argument is handed on
// untouched: the change data from a kAnalysisChangeKind answer, or 0 for a cosmetic update.
void UpdateEveryResult(ObjectID analysis, UInt32 kind, uintptr_t argument) {
  Handle rep = OMGetObjectData(analysis);
  if (!SetUpCurrentAnalysis(rep, nullptr)) return;
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID result = nbanalysis::Result(rep, i).result;
    if (result != 0) UpdateOutputs(result, kind, argument, rep);
  }
}

// Change data is given back through a message because its layout belongs to the analysis that
// answered kAnalysisChangeKind. Call it only after the outputs have been updated with that data.
void FreeChangeData(ObjectID analysis, UInt32 kind, Ptr data) {
  if (data == nullptr) return;
  FreeChangeDataMessage f{};
  f.header.target = analysis;
  f.header.code = kAnalysisFreeChangeData;
  f.kind = kind;
  f.changeData = data;
  OMSendMessage(&f.header);
}

/* One error hint listing the refused entries, a line per acceptance code. */
void ReportRefused(VarUsage checked) {
  std::string lines;
  // The outer loop runs over codes rather than entries, so variables refused for the same reason
  // share one line. Entries marked for a clone are passed over because they are moved on, not
  // refused.
  for (UInt32 code = kVarWrongAppearance; code <= kVarCompactClumpInUse; ++code) {
    if (code == kVarToClone || code == kVarNone) continue;
    std::string names;
    for (SInt16 i = 1; i <= UsageCount(checked); ++i) {
      VarUsageEntry e = Entry(checked, i);
      if (e.tag != code) continue;
      Str255 name;
      OMGetNameString(e.variable, name);
      if (!names.empty()) names += ", ";
      names.append(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    if (names.empty()) continue;
    Str255 text;
    // String list items count from 1 and codes from 0, so code 3 takes its text from item 4.
    GetIndString(text, kAnalysisRefusalTextList, SInt16(code + 1));
    lines.append(reinterpret_cast<const char*>(text + 1), text[0]);
    lines += names;
    lines += char(kLineBreak);
  }
  if (!lines.empty())
    nbanalysis::ErrorHint(SInt32(lines.size()), reinterpret_cast<const unsigned char*>(lines.data()));
}

/* Step 4 of UseTheseVariables: apply the accepted entries. */
OMStatus ApplyAccepted(ObjectID analysis, VarUsage accepted, bool* busy) {
  // The extracted list belongs to this function and serves both messages below, so it is disposed
  // of only after the second one has returned.
  VarUsage taken = ExtractOneAcceptResult(accepted, kVarAccepted);
  ChangeKindArgument argument{taken, 0};
  ChangeKindMessage k{};
  // Sent while the analysis still holds its old usage, which the dependency sync needs for
  // comparing old with new. If it fails, the accept message is not sent and the usage stays as it
  // was.
  OMStatus status = SendChangeKind(analysis, kUpdateNewVariables, &argument, &k);
  if (status == kOMDone) {
    AcceptVariablesMessage a{};
    a.header.target = analysis;
    a.header.code = kAnalysisAcceptVariables;
    a.replace = 1;
    a.usage = taken;
    a.mode = kAcceptModeWhole;
    status = OMSendMessage(&a.header);
  }
  DisposeVarUsage(&taken);
  if (status != kOMDone) {
    DisposeTypeLists(k);
    return status;
  }
  ObjectID view = GetAnalysisView(analysis);
  // Displays that no longer apply go first, then existing outputs are updated, and new displays
  // are requested only after that, so the update does not run over outputs that are about to be
  // dropped.
  if (k.dropCount > 0 && k.dropTypes != nullptr) UnrequestDisplays(analysis, view, k.dropCount, k.dropTypes);
  if (k.updateOutputs) {
    UpdateEveryResult(analysis, kUpdateNewVariables, reinterpret_cast<uintptr_t>(k.changeData));
    FreeChangeData(analysis, kUpdateNewVariables, k.changeData);
  }
  // From here on a failure returns with busy still true, which tells UseTheseVariables to call
  // SignalEnd. On success the signal is ended here and busy cleared, so each start gets exactly
  // one end.
  SignalStart();
  *busy = true;
  if (k.addCount > 0 && k.addTypes != nullptr) {
    UInt8 added = 0;
    status = RequestDisplays(analysis, view, k.addCount, k.addTypes, 0, 0, &added);
  }
  // Skipped when the display request failed; the type lists are still released below before the
  // status is returned.
  if (status == kOMDone && k.recalculate) status = CalculateAnalysis(analysis);
  DisposeTypeLists(k);
  if (status != kOMDone) return status;
  SignalEnd();
  *busy = false;
  return kOMDone;
}

// Callback for kAnalysisForEachViewDisplay; refCon carries the view id. It answers kOMDone
// whatever the two sends return, so one display does not hold up the others.
OMStatus PrepareDisplayForClone(ObjectID, ObjectID displayObject, uintptr_t view) {
  OMSendSimpleMsg(displayObject, kItemDeselectMessage);
  nbviews::ViewSend1456(ObjectID(view), displayObject);
  return kOMDone;
}

/* A clone of the analysis with the source's display requests, handed to its
   set; 0 when there is no set or any step fails. */
ObjectID MakeClone(ObjectID source) {
  ObjectID set = GetAnalysisSet(source);
  if (set == 0) return 0;
  ObjectID clone = OMCloneObject(source, OMGetObjectDocument(source));
  if (clone == 0) return 0;
  SInt16 count = 0;
  Handle types = nullptr;
  OMStatus status = GetRequestedDisplayList(source, &count, &types);
  if (status == kOMDone && count > 0) {
    UInt8 added = 0;
    // The displays are requested in the companion view of the set, not in the view of the source,
    // and before the set takes the clone over.
    status = RequestDisplays(clone, ReturnCompanionView(set), count, types, 0, 0, &added);
  }
  if (types != nullptr) DisposeHandle(types);
  if (status == kOMDone) status = TakeNewAnalysis(set, clone);
  // Until TakeNewAnalysis succeeds the clone is owned here, so a failure in any step after cloning
  // disposes of it.
  if (status != kOMDone) {
    OMDisposeObject(&clone);
    return 0;
  }
  return clone;
}

}  // namespace

namespace nbanalysis {

// Tags each entry with its own verdict, then lets DoFinalVarChecks judge the entries together. The
// caller must dispose of m.accepted only when m.copied is set, because for a removal list it is
// the caller's own list.
OMStatus CheckVariables(CheckVariablesMessage& m) {
  m.accepted = nullptr;
  m.acceptance = kAcceptNone;
  m.copied = 0;
  if (m.usage == nullptr || UsageCount(m.usage) < 1) return kOMDone;
  if (!SetUpCurrentAnalysis(m.header.data, nullptr)) return kAnalysisBadRep;
  ObjectID analysis = m.header.target;
  ObjectID document = OMGetObjectDocument(analysis);
  VarUsage current = Rep(m.header.data)->usage;
  // Removals are tagged in place, since their roles never change. An adding list is copied first,
  // because the roles and order rewritten below must not show in the caller's list.
  if (IsRemovalList(m.usage)) {
    m.accepted = m.usage;
    for (SInt16 i = 1; i <= UsageCount(m.usage); ++i) {
      VarUsageEntry e = Entry(m.usage, i);
      SetTag(m.usage, i, VarOKForAnalysis(&e, current, analysis, document));
    }
  } else {
    VarUsage copy = CopyVarUsage(m.usage);
    if (copy == nullptr) return kOMDone;
    m.accepted = copy;
    m.copied = 1;
    bool rolesChanged = false;
    for (SInt16 i = 1; i <= UsageCount(copy); ++i) {
      VarUsageEntry e = Entry(copy, i);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      if (e.tag == kVarAccepted) {
        bool nominal = GetVarAppearance(&e) == kAppearanceNominal;
        // A split keeps its role but must look nominal. Other entries take the role their
        // appearance calls for: one that arrives as kRoleContinuous but appears nominal leaves as
        // kRoleNominal.
        if (e.role == kRoleSplit) {
          if (!nominal) e.tag = kVarWrongAppearance;
        } else {
          SInt16 role = nominal ? kRoleNominal : kRoleContinuous;
          rolesChanged = rolesChanged || role != e.role;
          e.role = role;
        }
      }
      SetUsageEntry(copy, i, &e);
    }
    // Sorting waits until the loop is over; moving entries while i advances could skip some and
    // check others twice.
    if (rolesChanged) SortUsage(copy);
  }
  m.acceptance = Acceptance(m.accepted);
  // Run only when something passed, and its answer replaces the first one because it can refuse
  // further entries.
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, current);
  return kOMDone;
}

OMStatus AcceptVariablesAnswer(AcceptVariablesMessage& m) {
  if (!SetUpCurrentAnalysis(m.header.data, nullptr)) return kAnalysisBadRep;
  // An unknown mode is turned away before OMImChanging, so the object is not announced as changing
  // when nothing will be done.
  if (m.mode != kAcceptModeWhole && m.mode != kAcceptModeEntries) return kOMNotHandled;
  ObjectID analysis = m.header.target;
  OMStatus status = OMImChanging(analysis, kChangeEdit);
  if (status != kOMDone) return status;
  Handle rep = m.header.data;
  bool replace = m.replace == kAcceptReplace;
  SInt16 splitsBefore = CountUsage(Rep(rep)->usage, kRoleSplit);
  // The calls below may replace the list, so they work on a local pointer that is stored in the
  // rep afterwards.
  VarUsage current = Rep(rep)->usage;
  if (m.mode == kAcceptModeWhole) {
    status = AcceptVariables(m.usage, &current, replace ? 1 : 0);
  } else {
    if (replace) DisposeVarUsage(&current);
    for (SInt16 i = 1; m.usage != nullptr && i <= UsageCount(m.usage) && status == kOMDone; ++i) {
      VarUsageEntry e = Entry(m.usage, i);
      if (e.tag != kVarAccepted) continue;
      if (e.role == kRoleRemove || e.role == kRoleRemoveDisposed)
        RemoveVariableFromUsage(e.variable, &current);
      else
        status = InsertOneVariableIntoUsage(&e, &current);
    }
  }
  // Stored before the status is tested: even after a failure the old pointer may no longer be
  // valid, and the rep must hold the list that now exists.
  Rep(rep)->usage = current;
  if (status != kOMDone) return status;
  // Subset information and per-cell results follow from the splits. If the number of splits goes
  // from 0 to 1, say, the old subset information is dropped and, where the analysis keeps results
  // per cell, these are rebuilt, with that status as the answer.
  if (CountUsage(current, kRoleSplit) != splitsBefore) {
    if (Rep(rep)->subsetInfo != nullptr) DisposeSubsetInfo(&Rep(rep)->subsetInfo);
    if (Rep(rep)->resultsPerCell) status = RebuildCellResults(analysis);
  }
  return status;
}

// Builds the usage for a clone: the entries marked kVarToClone, completed with this analysis's own
// variables for each role they leave empty. With A and B continuous and G nominal in use, and C
// continuous marked for the clone, the result is C and G. The caller owns the list; kOMNotHandled
// means there was nothing to clone.
OMStatus RejectedVariables(RejectedVariablesMessage& m) {
  m.rejected = nullptr;
  if (!SetUpCurrentAnalysis(m.header.data, nullptr)) return kAnalysisBadRep;
  VarUsage out = ExtractOneAcceptResult(m.checked, kVarToClone);
  if (out == nullptr) return kOMNotHandled;
  VarUsage own = Rep(m.header.data)->usage;
  SInt16 n = own != nullptr ? UsageCount(own) : 0;
  for (SInt16 i = 1; i <= n;) {
    SInt16 role = Entry(own, i).role;
    SInt16 end = i;
    while (end <= n && Entry(own, end).role == role) ++end;
    // Decided once for a whole run of equal roles, because the first insertion makes the count
    // nonzero. This relies on the usage keeping entries of one role next to each other; a second
    // run of the same role would be left out.
    if (CountUsage(out, role) == 0) {
      for (SInt16 j = i; j < end; ++j) {
        VarUsageEntry e = Entry(own, j);
        e.tag = kVarAccepted;
        if (InsertOneVariableIntoUsage(&e, &out) != noErr) break;
      }
    }
    i = end;
  }
  m.rejected = out;
  return kOMDone;
}

// The plain answer for an analysis: old results are thrown away, a recalculation is asked for and
// no displays are added or dropped. Existing outputs are updated only for kUpdateResynchronise.
// Other kinds are left unhandled.
OMStatus ChangeKind(ChangeKindMessage& m) {
  if (m.kind != kUpdateNewVariables && m.kind != kUpdateNewParameters && m.kind != kUpdateResynchronise)
    return kOMNotHandled;
  Handle rep = m.header.data;
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  if (m.kind == kUpdateNewVariables && m.argument != nullptr)
    AnalysisSyncVarDependencies(rep, m.argument->value, m.argument->replace);
  TossAllResults(rep);
  m.changeData = nullptr;
  m.rep = rep;
  m.updateOutputs = m.kind == kUpdateResynchronise ? 1 : 0;
  m.recalculate = 1;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  return kOMDone;
}

// Reduces a batch of change notes to one reaction. Notes about objects that are neither inclusion
// variables nor in the usage are ignored; the rest yield a cosmetic refresh, a recalculation or
// the removal of disposed variables.
OMStatus ChangeNotice(OMChangeNoticeMessage& m) {
  Handle rep = m.header.data;
  if (!SetUpCurrentAnalysis(rep, nullptr) || !IsAChangeEnquirer(m.enquirer)) return kAnalysisBadRep;
  if (Rep(rep)->usage == nullptr) return kOMDone;
  ObjectID analysis = m.header.target;
  UInt32 count = reinterpret_cast<const UInt32*>(*m.enquirer)[1];
  Size room = (GetHandleSize(m.enquirer) - kChangeEnquirerHeaderSize) / static_cast<Size>(sizeof(ChangeNote));
  if (static_cast<Size>(count) > room) count = UInt32(room);
  UInt32 greatest = kChangeSavedOnly;
  bool refresh = false;
  VarUsage removal = nullptr;
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    // The note is copied out because the packed data need not be aligned for it, and the address
    // is worked out again each time because the block may move between passes.
    std::memcpy(&note, *m.enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    UInt32 kind = UInt32(note.kind);
    // Inclusion variables are not usage entries, so they are handled before the usage lookup.
    // Disposal of one is not collected for removal here.
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) greatest = ReturnGreatestChange(greatest, kind);
      if (kind == kChangeEdit) refresh = true;
      continue;
    }
    if (LocateVarInUsage(note.object, Rep(rep)->usage) < 1) continue;
    greatest = ReturnGreatestChange(greatest, kind);
    if (kind == kChangeDisposed) {
      VarUsageEntry e{note.object, kRoleRemoveDisposed, kUsageOwnAppearance, 0};
      InsertOneVariableIntoUsage(&e, &removal);
    }
    if (kind == kChangeEdit) refresh = true;
  }
  if (refresh) UpdateEveryResult(analysis, kUpdateCosmetic, 0);
  // Fetched again because updating the outputs ran other code that may have touched the analysis's
  // data.
  rep = OMGetObjectData(analysis);
  // An analysis that is postponed with a calculation state of 0 is left waiting rather than being
  // started by an edit.
  if (greatest == kChangeOtherEdit &&
      !(Rep(rep)->calculationState == 0 && Rep(rep)->status == kAnalysisPostponed)) {
    TossAllResults(rep);
    CalculateAnalysis(analysis);
  }
  // When a disposal is the greatest change, the branch above does not run even if other variables
  // were edited; the recalculation then comes through UseTheseVariables, as ChangeKind asks for
  // one.
  if (greatest == kChangeDisposed && removal != nullptr) {
    VarUsage rejected = nullptr;
    UInt32 acceptance = 0;
    UseTheseVariables(analysis, removal, 0, &rejected, &acceptance);
    DisposeVarUsage(&rejected);
  }
  DisposeVarUsage(&removal);
  return kOMDone;
}

}  // namespace nbanalysis

extern "C" {

// The order of the tests decides which reason is reported. A removal needs only to be present in
// the usage; for an addition, a wrong appearance outranks being already used, and the walk through
// formula predecessors comes last.
UInt32 VarOKForAnalysis(const VarUsageEntry* entry, VarUsage current, ObjectID analysis, ObjectID document) {
  if (entry == nullptr || entry->variable == 0) return kVarNone;
  bool present = LocateVarInUsage(entry->variable, current) > 0;
  if (entry->role == kRoleRemove || entry->role == kRoleRemoveDisposed) return present ? kVarAccepted : kVarNotInUsage;
  UInt32 appearance = GetVarAppearance(entry);
  if (appearance != kAppearanceContinuous && appearance != kAppearanceNominal) return kVarWrongAppearance;
  if (present) return kVarAlreadyUsed;
  return DependencyTest(entry->variable, analysis, document, 0);
}

// Checks what entries require of each other, which single checks cannot see. It looks only at
// entries still tagged kVarAccepted, may retag them as refused, and returns the acceptance counted
// afresh.
UInt32 DoFinalVarChecks(VarUsage checked, VarUsage current) {
  if (checked == nullptr || UsageCount(checked) < 1) return kAcceptNone;
  SInt16 n = UsageCount(checked);
  if (!IsRemovalList(checked)) {
    // Compacts must share their levels with one reference: a compact already in use or, failing
    // that, the first accepted one in the list. With none in use and P and Q differing in levels,
    // P is kept and Q refused.
    ObjectID reference = FirstCompactInUsage(current);
    for (SInt16 i = 1; i <= n; ++i) {
      VarUsageEntry e = Entry(checked, i);
      if (e.tag != kVarAccepted || !ItsACompact(e.variable)) continue;
      if (reference == 0)
        reference = e.variable;
      else if (!CompactsHaveSameLevels(reference, e.variable))
        SetTag(checked, i, kVarCompactLevelsDiffer);
    }
    // Must follow the compact loop: a compact refused there no longer counts as accepted, so a
    // clump that relies on it is refused here too.
    for (SInt16 i = 1; i <= n; ++i) {
      VarUsageEntry e = Entry(checked, i);
      if (e.tag != kVarAccepted || !ItsAClump(e.variable)) continue;
      ObjectID compact = GetClumpsCompact(e.variable);
      if (LocateVarInUsage(compact, current) < 1 && !AcceptedIn(compact, checked))
        SetTag(checked, i, kVarClumpWithoutCompact);
    }
  } else {
    for (SInt16 i = 1; i <= n; ++i) {
      VarUsageEntry e = Entry(checked, i);
      if (e.tag != kVarAccepted || !ItsACompact(e.variable)) continue;
      SInt16 depth = GetVariablesDepth(e.variable);
      for (SInt16 d = 1; d <= depth; ++d) {
        ObjectID clump = GetClumpAtThisDepth(e.variable, d);
        // A compact may not leave while one of its clumps stays. With a depth of 2 and the clump
        // of depth 1 in use, the compact can go only if that clump is accepted in the same removal
        // list.
        if (clump != 0 && LocateVarInUsage(clump, current) > 0 && !AcceptedIn(clump, checked)) {
          SetTag(checked, i, kVarCompactClumpInUse);
          break;
        }
      }
    }
  }
  return Acceptance(checked);
}

// Brings the predecessors of the analysis in line with the usage that will result, covering both
// the variables and their inclusion variables. The new usage is worked out on a copy; the rep's
// own usage is not changed here and must still be the old one.
OMStatus AnalysisSyncVarDependencies(Handle rep, VarUsage newUsage, UInt8 replace) {
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  ObjectID analysis = Rep(rep)->analysis;
  VarUsage current = Rep(rep)->usage;
  bool newIsDisposal = newUsage != nullptr && UsageCount(newUsage) > 0 &&
                       Entry(newUsage, 1).role == kRoleRemoveDisposed;
  // For disposed variables the inclusion dependencies are not compared but rebuilt: all of them
  // are removed, then those of the remaining variables are made again.
  if (newIsDisposal) {
    if (current == nullptr) return kOMDone;
    UInt32 pcount = 0;
    Handle preds = nullptr;
    OMReturnObjectPredecessors(analysis, &pcount, &preds);
    if (preds != nullptr) {
      if (static_cast<Size>(pcount) * 4 > GetHandleSize(preds)) pcount = UInt32(GetHandleSize(preds) / 4);
      for (UInt32 i = 0; i < pcount; ++i) {
        ObjectID p = reinterpret_cast<ObjectID*>(*preds)[i];
        if (OMIsMemberOf(p, kTInclusionVariableClass)) OMRemoveDependency(p, analysis);
      }
      DisposeHandle(preds);
    }
    VarUsage copy = CopyVarUsage(current);
    if (copy == nullptr) return memFullErr;
    // Takes the disposed variables out of the copy, so that the inclusions gathered next belong
    // only to what remains.
    AcceptVariables(newUsage, &copy, 1);
    UInt32 count = 0;
    Handle index = nullptr;
    CollectInclusions(copy, &count, &index);
    for (UInt32 i = 0; i < count; ++i) OMMakeDependent(Ids(index)[i], analysis);
    if (index != nullptr) DisposeHandle(index);
    DisposeVarUsage(&copy);
    return kOMDone;
  }
  UInt32 oldCount = 0;
  Handle oldSet = nullptr;
  VarUsage copy = nullptr;
  bool partialBase = false;
  if (current != nullptr) {
    // The old inclusions are gathered before the copy is altered; they are the basis for telling
    // later which ones became superfluous or are new.
    CollectInclusions(current, &oldCount, &oldSet);
    if (replace)
      for (SInt16 i = 1; i <= UsageCount(current); ++i) OMRemoveDependency(Entry(current, i).variable, analysis);
    copy = CopyVarUsage(current);
    partialBase = !replace && copy != nullptr;
  }
  bool newRemoval = newUsage != nullptr && UsageCount(newUsage) > 0 && Entry(newUsage, 1).role == kRoleRemove;
  bool dropOld = current != nullptr && (replace || newRemoval);
  bool addNew = newUsage != nullptr && UsageCount(newUsage) > 0 && !newRemoval;
  // A removal list has an effect here only when there is a current usage to take from and it is
  // not being replaced.
  if (newUsage != nullptr && (partialBase || !newRemoval)) {
    for (SInt16 i = 1; i <= UsageCount(newUsage); ++i) {
      VarUsageEntry e = Entry(newUsage, i);
      if (e.role == kRoleRemove)
        OMRemoveDependency(e.variable, analysis);
      else
        OMMakeDependent(e.variable, analysis);
    }
  }
  if (newUsage != nullptr) AcceptVariables(newUsage, &copy, 1);
  UInt32 newCount = 0;
  Handle newSet = nullptr;
  CollectInclusions(copy, &newCount, &newSet);
  if (dropOld)
    for (UInt32 i = 0; i < oldCount; ++i) {
      UInt32 v = Ids(oldSet)[i];
      if (replace || newCount == 0 || !IsInSortedIndex(v, &newCount, newSet)) OMRemoveDependency(v, analysis);
    }
  if (addNew)
    for (UInt32 i = 0; i < newCount; ++i) {
      UInt32 v = Ids(newSet)[i];
      if (!IsInSortedIndex(v, &oldCount, oldSet)) OMMakeDependent(v, analysis);
    }
  if (oldSet != nullptr) DisposeHandle(oldSet);
  if (newSet != nullptr) DisposeHandle(newSet);
  DisposeVarUsage(&copy);
  return kOMDone;
}

// Checks the list, applies what was accepted, then collects what should go to a clone and reports
// the refusals. A non-null *rejected belongs to the caller. Only adding lists can produce one;
// refused removals are merely reported.
OMStatus UseTheseVariables(ObjectID analysis, VarUsage usage, UInt8 allToClone, VarUsage* rejected,
                           UInt32* acceptance) {
  nbanalysis::Note(kNoteAssigningVariables);
  *rejected = nullptr;
  *acceptance = kAcceptNone;
  bool adding = IsAddingList(usage);
  bool busy = false;
  CheckVariablesMessage c{};
  c.header.target = analysis;
  c.header.code = kAnalysisCheckVariables;
  c.usage = usage;
  OMStatus status = OMSendMessage(&c.header);
  if (status == kOMDone) {
    *acceptance = c.acceptance;
    // Accepted entries are retagged for the clone and the acceptance becomes none, so nothing is
    // applied to this analysis. Entries refused for other reasons keep their codes and are still
    // reported.
    if (c.acceptance != kAcceptNone && adding && allToClone) {
      for (SInt16 i = 1; i <= UsageCount(c.accepted); ++i)
        if (Entry(c.accepted, i).tag == kVarAccepted) SetTag(c.accepted, i, kVarToClone);
      c.acceptance = *acceptance = kAcceptNone;
    }
    if (c.acceptance != kAcceptNone) status = ApplyAccepted(analysis, c.accepted, &busy);
  }
  if (status == kOMDone && c.acceptance != kAcceptAll && c.accepted != nullptr) {
    if (adding) {
      RejectedVariablesMessage r{};
      r.header.target = analysis;
      r.header.code = kAnalysisRejectedVariables;
      r.checked = c.accepted;
      // When no entry is marked for a clone the answer is kOMNotHandled, and *rejected stays null.
      if (OMSendMessage(&r.header) == kOMDone) *rejected = r.rejected;
    }
    ReportRefused(c.accepted);
  }
  if (c.copied) DisposeVarUsage(&c.accepted);
  nbanalysis::IdleNote();
  // Still set only when ApplyAccepted stopped between its SignalStart and SignalEnd.
  if (busy) SignalEnd();
  return status;
}

// Assigns the list to the analysis, then hands what it passed on to a fresh clone, and repeats
// with that clone until nothing is left over or no clone can be made. Only a cancel or a user stop
// is returned as the status.
OMStatus UseTheseVarsAndClone(ObjectID analysis, VarUsage usage, UInt8 allToClone, UInt8 calculateAnyway) {
  SignalStart();
  ObjectID current = analysis;
  VarUsage list = usage;
  bool askedDisplays = false;
  OMStatus ended = kOMDone;
  for (;;) {
    VarUsage rejected = nullptr;
    UInt32 acceptance = kAcceptNone;
    OMStatus status = UseTheseVariables(current, list, allToClone, &rejected, &acceptance);
    // The first list belongs to the caller; later ones are the rejected lists of earlier passes
    // and are freed here once used.
    if (list != usage) DisposeVarUsage(&list);
    if (status == kOMCancelled || status == kAnalysisUserStopped) {
      ended = status;
      DisposeVarUsage(&rejected);
      break;
    }
    // An analysis that took in no variables was not recalculated by the assignment, so it is
    // calculated here when the caller insists.
    if (calculateAnyway && acceptance == kAcceptNone) {
      status = CalculateAnalysis(current);
      if (status == kOMCancelled || status == kAnalysisUserStopped) {
        ended = status;
        DisposeVarUsage(&rejected);
        break;
      }
    }
    if (rejected == nullptr) break;
    // Done once, for the original analysis, before its first clone is made.
    if (!calculateAnyway && !askedDisplays) {
      askedDisplays = true;
      ForEachViewDisplayMessage f{};
      f.header.target = current;
      f.header.code = kAnalysisForEachViewDisplay;
      f.proc = PrepareDisplayForClone;
      f.refCon = GetAnalysisView(current);
      OMSendMessage(&f.header);
    }
    ObjectID clone = MakeClone(current);
    if (clone == 0) {
      DisposeVarUsage(&rejected);
      break;
    }
    current = clone;
    list = rejected;
    // The clone must take its variables itself; with the flag still set it would pass them on to
    // another clone, and so on without end.
    allToClone = 0;
  }
  SignalEnd();
  return ended;
}

// Announces the new parameters, sets them, adjusts displays and outputs, then recalculates,
// optionally within one transaction. The parameters handle is not disposed of here and remains the
// caller's.
OMStatus UseTheseAnalysisParameters(ObjectID analysis, Handle parameters, UInt8 inTransaction, UInt8 announce,
                                    UInt8 recalculate) {
  ObjectID view = GetAnalysisView(analysis);
  OMStatus status = kOMDone;
  bool began = false;
  if (inTransaction) {
    Str255 name;
    GetIndString(name, kAnalysisTransactionNamesList, kParametersTransactionItem);
    // Begun before drawing is suspended, so the early return on failure leaves no suspension
    // behind. Every later path runs through the resume at the end.
    status = nbanalysis::BeginWindowTransaction(view, name);
    if (status != kOMDone) return status;
    began = true;
  }
  nbviews::ViewSuspendDrawing(view);
  // Without an announcement there is no answer to consult, so the caller's recalculate flag alone
  // decides.
  bool recalculateAfter = true;
  ChangeKindMessage k{};
  ChangeKindArgument argument{parameters, 0};
  if (announce) {
    status = SendChangeKind(analysis, kUpdateNewParameters, &argument, &k);
    if (status == kOMDone) recalculateAfter = k.recalculate != 0;
  }
  if (status == kOMDone) {
    AnalysisParametersMessage p{};
    p.header.target = analysis;
    p.header.code = kAnalysisSetParameters;
    p.parameters = parameters;
    status = OMSendMessage(&p.header);
  }
  if (status == kOMDone && announce) {
    if (k.dropCount > 0 && k.dropTypes != nullptr) UnrequestDisplays(analysis, view, k.dropCount, k.dropTypes);
    if (k.updateOutputs) {
      UpdateEveryResult(analysis, kUpdateNewParameters, reinterpret_cast<uintptr_t>(k.changeData));
      FreeChangeData(analysis, kUpdateNewParameters, k.changeData);
    }
    if (k.addCount > 0 && k.addTypes != nullptr) {
      UInt8 added = 0;
      OMStatus s = RequestDisplays(analysis, view, k.addCount, k.addTypes, 0, 0, &added);
      // Only a cancel turns the whole change back at this point; another failure to request
      // displays leaves the new parameters in force. The calculation below is treated the same
      // way.
      if (s == kOMCancelled) status = s;
    }
  }
  DisposeTypeLists(k);
  if (status == kOMDone && recalculate && recalculateAfter) {
    OMStatus s = CalculateAnalysis(analysis);
    if (s == kOMCancelled) status = s;
  }
  if (status == kOMDone && began) status = nbanalysis::EndWindowTransaction(view);
  // Also reached when ending the transaction fails. The explicit abort is made only for a cancel,
  // while the window's undo is forgotten for every failure.
  if (status != kOMDone && began) {
    if (status == kOMCancelled) OMAbortTheTransaction(1);
    nbanalysis::ForgetWindowUndo(view);
  }
  nbviews::ViewResumeDrawing(view);
  nbviews::ViewFlushPendingInval(view);
  return status;
}

// Gets the options, lets the user edit a copy, and applies the result only if the dialog reports a
// change. An analysis without options gets an alert and kOMNotHandled.
OMStatus DoAnalysisParametersDialog(ObjectID analysis, UInt8 inTransaction, UInt8 announce, UInt8 recalculate) {
  nbanalysis::Note(kNotePreparingOptions);
  AnalysisParametersMessage p{};
  p.header.target = analysis;
  p.header.code = kAnalysisGetParameters;
  OMStatus status = OMSendMessage(&p.header);
  if (status != kOMDone) {
    nbanalysis::IdleNote();
    return status;
  }
  if (p.parameters == nullptr) {
    Str255 text;
    GetNKAErrorString(kAnalysisHasNoOptions, text);
    nbanalysis::AlertHint(text[0], text + 1);
    nbanalysis::IdleNote();
    return kOMNotHandled;
  }
  Handle copy = nullptr;
  // The dialog works on this copy, so leaving it without a change does not disturb the handle the
  // analysis supplied.
  status = NiceHandToHand(p.parameters, &copy);
  if (status != noErr) {
    nbanalysis::IdleNote();
    return status;
  }
  ObjectID view = GetAnalysisView(analysis);
  SInt16 drawing = 0;
  // Drawing is forced on so the view can be redrawn while the dialog is up. The earlier request
  // count is put back as soon as the dialog returns, before any parameters are applied.
  nbviews::ViewForceDrawingOn(view, &drawing);
  OptionsDialogMessage d{};
  d.header.target = analysis;
  d.header.code = kAnalysisOptionsDialog;
  d.parameters = copy;
  status = OMSendMessage(&d.header);
  nbviews::ViewSetDrawingRequestCount(view, drawing);
  if (status == kOMDone && d.parameters == nullptr) status = kOMNotHandled;
  if (status == kOMDone && d.changed)
    status = UseTheseAnalysisParameters(analysis, d.parameters, inTransaction, announce, recalculate);
  /* The dialog may have replaced the copy; what came back is ours. */
  if (d.parameters != nullptr) DisposeHandle(d.parameters);
  nbanalysis::IdleNote();
  return status;
}

}  // extern "C"
