/*
** TAnalysisSet (class 52): the analyses of one view. The set owns its
** members: it disposes them with itself, forwards the view's calculation
** switch to each, recalculates or refreshes them all, and after a document
** read (20) or a move of analyses from another view (24) re-establishes
** them inside one non-undoable transaction before calculating them.
**
** The stored block is little-endian like every stored record of documents
** and undo streams: a 58-byte header, then the members' stored ids. The
** header keeps the current output group by its output identifier, not by
** its index, because the index depends on the classes installed when the
** document is read again.
*/
#include <vector>

#include "analysis/analysis_classes.h"
#include "analysis/analysis_internal.h"
#include "analysis/analysis_set_kinds.h"
#include "analysis/analysis_stored.h"
#include "analysis_sets.h"
#include "data_set.h"
#include "om_classes.h"
#include "busy_signals.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "om_protocols.h"

namespace {

using nbstored::MappedId;
using nbstored::NeedBytes;
using nbstored::ReadBlock;
using nbstored::StoredId;
using nbstored::WriteBytes;

/* A stored member count needs 4 bytes per member; reading stops at this
   many members in any case, far beyond what a view can show. */
constexpr UInt32 kMaxStoredMembers = 0x00FFFFFF;
constexpr SInt16 kDefaultSort = 1;
constexpr CalculationState kCalculating = 1;
constexpr OMStatus kUnresolvedReference = 820;
constexpr OMStatus kUserStopped = 8;

AnalysisBrowserHooks gBrowser{};

/* The browser side's answer; 3 without one. */
OMStatus BrowserMessage(OMMessage* m) {
  return gBrowser.message != nullptr ? gBrowser.message(m) : kOMNotHandled;
}

AnalysisSetData* SetOf(Handle h) { return reinterpret_cast<AnalysisSetData*>(*h); }

bool HasData(Handle h) { return h != nullptr && *h != nullptr && GetHandleSize(h) >= Size(sizeof(AnalysisSetData)); }

/* The members the handle really holds: the count clamped to its room. */
SInt32 MemberCount(Handle h) {
  const AnalysisSetData* s = SetOf(h);
  if (s->members == nullptr || s->memberCount < 1) return 0;
  const SInt32 room = SInt32(GetHandleSize(s->members) / 4);
  return s->memberCount < room ? s->memberCount : room;
}

ObjectID Member(Handle h, SInt32 i) { return reinterpret_cast<const ObjectID*>(*SetOf(h)->members)[i]; }

/* The members as they are now: the loops below send messages that may add
   or remove members, so they walk a copy. */
std::vector<ObjectID> Members(Handle h) {
  std::vector<ObjectID> out;
  if (!HasData(h)) return out;
  const SInt32 n = MemberCount(h);
  for (SInt32 i = 0; i < n; ++i) out.push_back(Member(h, i));
  return out;
}

void InitData(Handle h, ObjectID set, Handle members) {
  AnalysisSetData* s = SetOf(h);
  *s = AnalysisSetData{};
  s->set = set;
  s->sortOrder = 0;
  s->members = members;
  s->calculationState = kCalculating;
}

OMStatus Create(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  const bool subclass = m->code == kOMInitializeData;
  Handle h = subclass ? a.data : NewHandleClear(Size(sizeof(AnalysisSetData)));
  if (h == nullptr || (subclass && GetHandleSize(h) < Size(sizeof(AnalysisSetData)))) {
    return subclass ? kOMNotHandled : OMStatus(memFullErr);
  }
  Handle members = NewHandle(0);
  if (members == nullptr) {
    if (!subclass) DisposeHandle(h);
    return memFullErr;
  }
  InitData(h, m->target, members);
  a.data = h;
  return kOMDone;
}

void DisposeData(Handle h, bool disposeMembers) {
  if (!HasData(h)) return;
  if (disposeMembers) {
    /* Only analyses: a damaged document may name any object as member. */
    for (ObjectID member : Members(h)) {
      if (member != 0 && OMObjectIsReallyHere(member) && OMIsMemberOf(member, kTAnalysisClass)) {
        OMDisposeObject(&member);
      }
    }
  }
  if (SetOf(h)->members != nullptr) DisposeHandle(SetOf(h)->members);
  SetOf(h)->members = nullptr;
  SetOf(h)->memberCount = 0;
}

OMStatus Dispose(OMMessage* m) {
  Handle h = m->data;
  if (HasData(h)) {
    DisposeData(h, true);
    DisposeHandle(h);
  }
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

/* ---- Stored form ---- */

OMStatus Flatten(FlattenMessage& m) {
  Handle h = m.header.data;
  if (!HasData(h)) return kOMNotHandled;
  if (AnalysisKindCount() < 0) return kOMNotHandled;
  const ObjectID writer = m.header.target;
  const AnalysisSetData s = *SetOf(h);
  SInt16 outputID = 0;
  unsigned char name[256];
  if (!GetAnalysisKind(s.currentGroup, &outputID, name)) outputID = 0;
  std::vector<uint8_t> out;
  nble::AppendU32(&out, kAnalysisSetTag);
  nble::AppendU32(&out, kAnalysisSetVersion);
  nble::AppendU32(&out, StoredId(m.stream, writer, s.view));
  nble::AppendU32(&out, StoredId(m.stream, writer, s.browserTile));
  nble::AppendU16(&out, UInt16(outputID));
  nble::AppendU16(&out, UInt16(s.sortOrder));
  out.push_back(s.calculationState);
  out.push_back(0);
  out.resize(out.size() + 32, 0);
  const SInt32 n = MemberCount(h);
  nble::AppendU32(&out, UInt32(n));
  OMStatus status = WriteBytes(m.stream, out);
  if (status == kOMDone && n > 0) status = WriteOutObjectIndex(writer, UInt32(n), SetOf(h)->members, m.stream);
  return status;
}

OMStatus ReadInto(UnflattenMessage& m, Handle h) {
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(m.stream, &b, kAnalysisSetHeaderBytes);
  if (status != kOMDone) return status;
  const uint8_t* p = b.data();
  if (nble::GetU32(p) != kAnalysisSetTag || nble::GetU32(p + 4) != kAnalysisSetVersion) return kOMWrongRecordVersion;
  const ObjectID view = MappedId(m.stream, p + 8);
  const ObjectID tile = MappedId(m.stream, p + 12);
  const SInt16 group = FindAnalysisKind(SInt16(nble::GetU16(p + 16)));
  const UInt32 n = nble::GetU32(p + 54);
  if (n > kMaxStoredMembers) return kOMWrongRecordVersion;
  if ((status = NeedBytes(m.stream, UInt64(n) * 4)) != kOMDone) return status;
  AnalysisSetData* s = SetOf(h);
  s->view = view;
  s->browserTile = tile;
  s->currentGroup = group > 0 ? group : 1;
  s->sortOrder = SInt16(nble::GetU16(p + 18));
  s->calculationState = p[20];
  if (n == 0) return kOMDone;
  Handle members = nullptr;
  if ((status = ReadInObjectIndex(n, &members, m.stream)) != kOMDone) {
    if (members != nullptr) DisposeHandle(members);
    return status;
  }
  if (members == nullptr || GetHandleSize(members) < Size(n) * 4) {
    if (members != nullptr) DisposeHandle(members);
    return memFullErr;
  }
  DisposeHandle(SetOf(h)->members);
  SetOf(h)->members = members;
  SetOf(h)->memberCount = SInt32(n);
  return kOMDone;
}

OMStatus Unflatten(UnflattenMessage& m) {
  m.data = nullptr;
  if (AnalysisKindCount() < 0) return memFullErr;
  Handle h = NewHandleClear(Size(sizeof(AnalysisSetData)));
  Handle members = h != nullptr ? NewHandle(0) : nullptr;
  if (members == nullptr) {
    if (h != nullptr) DisposeHandle(h);
    return memFullErr;
  }
  InitData(h, m.header.target, members);
  const OMStatus status = ReadInto(m, h);
  if (status != kOMDone) {
    /* Members read so far are stored references, not objects of this
       document yet: only the handles go. */
    DisposeData(h, false);
    DisposeHandle(h);
    return status;
  }
  m.data = h;
  return kOMDone;
}

/* A reference that resolves to nothing, or to an object no longer there. */
bool ResolveOne(ObjectID* id) {
  if (*id == 0) return true;
  const bool resolved = SimpleResolutionWErr(id) == kOMDone;
  return resolved && *id != 0 && OMObjectIsReallyHere(*id);
}

OMStatus Resolve(OMMessage* m) {
  Handle h = m->data;
  if (!HasData(h)) return kOMNotHandled;
  ObjectID view = SetOf(h)->view;
  ObjectID tile = SetOf(h)->browserTile;
  const bool viewFound = ResolveOne(&view);
  const bool tileFound = ResolveOne(&tile);
  SetOf(h)->view = view;
  SetOf(h)->browserTile = tile;
  SInt32 n = MemberCount(h);
  n = n > 0 ? SInt32(ResolveIdListDropFailed(UInt32(n), SetOf(h)->members)) : 0;
  ObjectID* ids = reinterpret_cast<ObjectID*>(*SetOf(h)->members);
  SInt32 kept = 0;
  for (SInt32 i = 0; i < n; ++i) {
    if (OMObjectIsReallyHere(ids[i])) ids[kept++] = ids[i];
  }
  SetOf(h)->memberCount = kept;
  SetHandleSize(SetOf(h)->members, Size(kept) * 4);
  return viewFound && tileFound ? kOMDone : kUnresolvedReference;
}

bool ValidOf(ObjectID object, ClassID c) { return OMValidObjectID(object) && OMIsMemberOf(object, c); }

OMStatus Validate(OMMessage* m) {
  OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
  a.valid = 0;
  Handle h = m->data;
  if (!HasData(h)) return kOMDone;
  const AnalysisSetData s = *SetOf(h);
  bool ok = ValidOf(s.set, kTAnalysisSetClass) && ValidOf(s.view, kTViewSetClass) &&
            ValidOf(s.browserTile, kTBrowserTileClass) && s.currentGroup >= 1 &&
            s.currentGroup <= AnalysisKindCount() && (s.sortOrder == 1 || s.sortOrder == 2) && s.memberCount >= 0 &&
            s.members != nullptr && *s.members != nullptr && GetHandleSize(s.members) >= Size(s.memberCount) * 4;
  for (SInt32 i = 0; ok && i < s.memberCount; ++i) {
    const ObjectID member = Member(h, i);
    ok = member == 0 || ValidOf(member, kTAnalysisClass);
  }
  a.valid = ok ? 1 : 0;
  return kOMDone;
}

/* ---- Members ---- */

OMStatus SetView(OMMessage* m) {
  if (!HasData(m->data)) return kOMNotHandled;
  (void)OMImChanging(m->target, kChangeEdit);
  SetOf(m->data)->view = OMArgs<AnalysisSetObjectMessage>(m).object;
  return kOMDone;
}

OMStatus GetView(OMMessage* m) {
  if (!HasData(m->data)) return kOMNotHandled;
  OMArgs<AnalysisSetObjectMessage>(m).object = SetOf(m->data)->view;
  return kOMDone;
}

OMStatus GetState(OMMessage* m) {
  if (!HasData(m->data)) return kOMNotHandled;
  OMArgs<CalculationStateMessage>(m).state = SetOf(m->data)->calculationState;
  return kOMDone;
}

OMStatus SetState(OMMessage* m) {
  if (!HasData(m->data)) return kOMNotHandled;
  const CalculationStateMessage a = OMArgs<CalculationStateMessage>(m);
  if (SetOf(m->data)->calculationState == a.state) return kOMDone;
  (void)OMImChanging(m->target, kChangeEdit);
  SetOf(m->data)->calculationState = a.state;
  for (ObjectID member : Members(m->data)) {
    CalculationStateMessage f = a;
    f.header.target = member;
    f.header.code = kAnalysisSetCalculationState;
    (void)OMSendMessage(&f.header);
  }
  return kOMDone;
}

OSErr AppendMember(Handle h, ObjectID analysis) {
  Handle members = SetOf(h)->members;
  const SInt32 n = MemberCount(h);
  SetHandleSize(members, Size(n + 1) * 4);
  if (MemError() != noErr) return memFullErr;
  reinterpret_cast<ObjectID*>(*members)[n] = analysis;
  SetOf(h)->memberCount = n + 1;
  return noErr;
}

OMStatus AddMember(OMMessage* m) {
  Handle h = m->data;
  if (!HasData(h) || SetOf(h)->members == nullptr) return kOMNotHandled;
  const ObjectID analysis = OMArgs<AnalysisSetObjectMessage>(m).object;
  OMStatus status = OMImChanging(m->target, kChangeEdit);
  if (status == kOMDone) status = OMMakeDependent(m->target, analysis);
  if (status != kOMDone) return status;
  status = AppendMember(h, analysis);
  if (status != kOMDone) (void)OMRemoveDependency(m->target, analysis);
  return status;
}

void DropMember(Handle h, ObjectID analysis) {
  const SInt32 n = MemberCount(h);
  ObjectID* ids = reinterpret_cast<ObjectID*>(*SetOf(h)->members);
  SInt32 kept = 0;
  for (SInt32 i = 0; i < n; ++i) {
    if (ids[i] != analysis) ids[kept++] = ids[i];
  }
  SetOf(h)->memberCount = kept;
  SetHandleSize(SetOf(h)->members, Size(kept) * 4);
}

OMStatus RemoveMember(OMMessage* m) {
  Handle h = m->data;
  if (!HasData(h) || SetOf(h)->members == nullptr) return kOMNotHandled;
  const ObjectID analysis = OMArgs<AnalysisSetObjectMessage>(m).object;
  const OMStatus status = OMImChanging(m->target, kChangeEdit);
  if (status == kOMDone) (void)OMRemoveDependency(m->target, analysis);
  DropMember(h, analysis);
  return status;
}

OMStatus Recalculate(OMMessage* m) {
  const bool toss = OMArgs<AnalysisSetRecalculateMessage>(m).tossFirst != 0;
  for (ObjectID member : Members(m->data)) {
    if (toss) (void)OMSendSimpleMsg(member, kAnalysisTossResults);
    (void)CalculateAnalysis(member);
  }
  return kOMDone;
}

OMStatus UpdateOutputs(OMMessage* m) {
  const AnalysisSetUpdateMessage a = OMArgs<AnalysisSetUpdateMessage>(m);
  for (ObjectID member : Members(m->data)) {
    UpdateAllOutputsMessage u{};
    u.header.target = member;
    u.header.code = kAnalysisUpdateAllOutputs;
    u.kind = a.kind;
    u.argument = uintptr_t(a.argument);
    (void)OMSendMessage(&u.header);
  }
  return kOMDone;
}

OMStatus MemberList(OMMessage* m) {
  AnalysisSetListMessage& a = OMArgs<AnalysisSetListMessage>(m);
  a.count = 0;
  a.list = nullptr;
  if (!HasData(m->data)) return kOMNotHandled;
  a.count = MemberCount(m->data);
  a.list = SetOf(m->data)->members;
  return kOMDone;
}

/* ---- Re-establishing members ---- */

/* Sends 1020 to each analysis with cancelling forbidden, then calculates
   them in order until one is stopped by the user. */
void Reestablish(const std::vector<ObjectID>& analyses) {
  DisallowComputationCancel();
  ClearComputeSignalFlag();
  for (ObjectID a : analyses) (void)OMSendSimpleMsg(a, kAnalysisReestablish);
  AllowComputationCancel();
  SetComputeSignalFlag();
  for (ObjectID a : analyses) {
    if (CalculateAnalysis(a) == kUserStopped) break;
  }
}

/* The data sets that have nothing to save, of every data set class: an
   analysis's own data set (a factor analysis's correlation matrix) is read
   with its view and is as saved as the view. */
std::vector<ObjectID> SavedDataSets() {
  std::vector<ObjectID> saved;
  for (ClassID c = 1; OMValidClassID(c); ++c) {
    if (!OMIsSubclass(c, kTDataSetClass)) continue;
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    for (UInt32 i = 0; list != nullptr && i < n; ++i) {
      const ObjectID ds = reinterpret_cast<const ObjectID*>(*list)[i];
      DSWordMessage m{};
      m.header.target = ds;
      m.header.code = kWinNeedsSaving;
      if (OMSendMessage(&m.header) == kOMDone && m.word == 0) saved.push_back(ds);
    }
    if (list != nullptr) DisposeHandle(list);
  }
  return saved;
}

/* Runs the re-establishing inside a transaction on the view whose undo is
   forgotten afterwards: reading a document is not something to undo, nor
   something to save. The saved columns an analysis puts back into its
   data set as it opens leave a data set that was saved still saved. */
void ReestablishInView(ObjectID view, const std::vector<ObjectID>& analyses) {
  const std::vector<ObjectID> saved = SavedDataSets();
  const bool opened = nbanalysis::BeginWindowTransaction(view, nullptr) == kOMDone;
  Reestablish(analyses);
  if (opened) {
    (void)nbanalysis::EndWindowTransaction(view);
    nbanalysis::ForgetWindowUndo(view);
  }
  for (ObjectID ds : saved) {
    if (OMValidObjectID(ds)) (void)OMSendSimpleMsg(ds, kWinSavedNotice);
  }
}

OMStatus AfterDocumentRead(OMMessage* m) {
  Handle h = m->data;
  if (!HasData(h)) return kOMNotHandled;
  if (SetOf(h)->browserTile != 0) (void)BrowserMessage(m);
  if (!HasData(h)) return kOMNotHandled;
  const std::vector<ObjectID> members = Members(h);
  if (!members.empty()) ReestablishInView(SetOf(h)->view, members);
  return kOMDone;
}

OMStatus TakeOver(OMMessage* m) {
  Handle h = m->data;
  const ObjectID other = OMArgs<AnalysisSetObjectMessage>(m).object;
  if (!HasData(h) || !ValidOf(other, kTAnalysisSetClass) || other == m->target) return kOMNotHandled;
  Handle o = OMGetObjectData(other);
  if (!HasData(o)) return kOMNotHandled;
  const std::vector<ObjectID> moved = Members(o);
  std::vector<ObjectID> added;
  const ObjectID view = SetOf(h)->view;
  const bool opened = nbanalysis::BeginWindowTransaction(view, nullptr) == kOMDone;
  DisallowComputationCancel();
  ClearComputeSignalFlag();
  for (ObjectID a : moved) {
    if (AppendMember(h, a) != noErr) break;
    added.push_back(a);
    AnalysisSetMessage s{};
    s.header.target = a;
    s.header.code = kAnalysisSetSet;
    s.analysisSet = m->target;
    (void)OMSendMessage(&s.header);
    CalculationStateMessage c{};
    c.header.target = a;
    c.header.code = kAnalysisSetCalculationState;
    c.state = SetOf(h)->calculationState;
    (void)OMSendMessage(&c.header);
    (void)OMSendSimpleMsg(a, kAnalysisReestablish);
  }
  /* What could not be taken stays with the other set, which still owns it. */
  for (ObjectID a : added) DropMember(o, a);
  AllowComputationCancel();
  SetComputeSignalFlag();
  for (ObjectID a : added) {
    if (CalculateAnalysis(a) == kUserStopped) break;
  }
  if (opened) {
    (void)nbanalysis::EndWindowTransaction(view);
    nbanalysis::ForgetWindowUndo(view);
  }
  return kOMDone;
}

OMStatus ClassInitialize(OMMessage* m) {
  OMClassInitMessage& a = OMArgs<OMClassInitMessage>(m);
  a.classData = 0;
  a.hasClassData = 1;
  return nbanalysis::KindListInitialize();
}

/* The changed catalogues first: the group index they are stored under
   must be written beside them. */
OMStatus ClassDispose() {
  Boolean wrote = false;
  OMStatus status = gBrowser.saveCatalogues != nullptr ? gBrowser.saveCatalogues(&wrote) : kOMDone;
  if (status == kOMDone) status = nbanalysis::KindListSave(wrote != 0);
  if (gBrowser.disposeCatalogues != nullptr) gBrowser.disposeCatalogues();
  nbanalysis::KindListDispose();
  return status;
}

}  // namespace

extern "C" void InstallAnalysisBrowserHooks(const AnalysisBrowserHooks* hooks, AnalysisBrowserHooks* previous) {
  if (previous != nullptr) *previous = gBrowser;
  gBrowser = hooks != nullptr ? *hooks : AnalysisBrowserHooks{};
}

extern "C" ObjectID ReturnCompanionView(ObjectID analysisSet) {
  if (analysisSet == 0) return 0;
  AnalysisSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kSetGetView;
  return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
}

extern "C" OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis) {
  if (analysisSet == 0) return kOMNotHandled;
  AnalysisSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kSetAddAnalysis;
  m.object = analysis;
  return OMSendMessage(&m.header);
}

extern "C" OMStatus TAnalysisSet(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return ClassInitialize(m);
    case kOMClassDispose: return ClassDispose();
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kOMValidate: return Validate(m);
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case 29: return kOMDone;
    case kOMApplicationStart: return AfterDocumentRead(m);
    case kOMResolveStoredIds: return Resolve(m);
    case kOMTakeOver: return TakeOver(m);
    case kSetSetView: return SetView(m);
    case kSetGetView: return GetView(m);
    case kSetGetCalculationState: return GetState(m);
    case kSetSetCalculationState: return SetState(m);
    case kSetAddAnalysis: return AddMember(m);
    case kSetRemoveAnalysis: return RemoveMember(m);
    case kSetRecalculate: return Recalculate(m);
    case kSetUpdateOutputs: return UpdateOutputs(m);
    case kSetMembers: return MemberList(m);
    case kSetSelectedClasses:
    case kSetAttachTile:
    /* The browser tile's notices the set answers (draw a line, button,
       pop-up, outline references, line presses, help, line text). */
    case kTileDrawLineNotice:
    case kTileButtonNotice:
    case kTilePopUpNotice:
    case kHierRefconToStored:
    case kHierRefconFromStored:
    case kTileLinePressNotice:
    case kTileLineRangePressNotice:
    case kTileHelpNotice:
    case kTileLineTextNotice: return BrowserMessage(m);
    case kAnalysisHasOutputGroup: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}
