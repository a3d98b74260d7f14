/*
** What a change of variables or settings means for an analysis of
** variance's outputs (message 1021). The answer names the display types
** the framework must build (a design that now gives more tables of a type
** than there are) and drop (display types of older documents), whether
** the outputs are refilled and the analysis recalculated, and hands the
** displays a small block saying what changed, which they get back with
** the refresh. Items beyond the new design's counts are dropped here,
** before the framework rebuilds, so a table never shows an effect or a
** dependent that no longer exists.
**
** The change notice (25) is the framework's, with the clumps of a
** repeated design's dependent compact counted as its data and a block
** naming what changed handed to the displays.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "om.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/anova/anova_classes.h"
#include "plugins/common/change_notes.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

constexpr Size kMemoryProbeBytes = 68;

bool Requested(Handle rep, SInt16 type) { return DisplayIsRequested(&RepOf(rep)->requests, type) != 0; }

Handle TypesHandle(const std::vector<SInt16>& types) {
  if (types.empty()) return nullptr;
  Handle h = NiceNewHandle(Size(types.size() * 2));
  if (h != nullptr) std::memcpy(*h, types.data(), types.size() * 2);
  return h;
}

template <class F>
void ForEachPair(Handle rep, F f) {
  for (SInt32 i = 0; i < std::max<SInt16>(RepOf(rep)->resultCount, 1); ++i) {
    const AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    if (e.result != 0) f(e.result, e.display);
  }
}

/* The types whose items are synced down to the new counts; a type left
   with fewer items than its count is to be built. */
std::vector<SInt16> SyncToCounts(Handle rep, const AnovaOutputCounts& counts) {
  std::vector<SInt16> build;
  static constexpr SInt16 kTypes[] = {2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (SInt16 type : kTypes) {
    if (!Requested(rep, type)) continue;
    const SInt32 n = OutputCountOfType(counts, type);
    ForEachPair(rep, [&](ObjectID, ObjectID display) {
      if (display == 0) return;
      SyncADItems(display, UInt16(type), UInt16(std::min<SInt32>(n, 0xFFFF)), kADViewDisplays);
      if (SInt32(CountADItems(display, kADViewDisplays, UInt16(type))) < n &&
          std::find(build.begin(), build.end(), type) == build.end())
        build.push_back(type);
    });
  }
  return build;
}

/* A repeated design depends on the clumps of its dependent compact while
   the compact is assigned, so a change of a clump reaches it. */
void FollowClumps(Handle rep, VarUsage next) {
  const ObjectID analysis = RepOf(rep)->analysis;
  const ObjectID current = FindNthUsageID(kRoleDependent, 1, RepOf(rep)->usage);
  auto each = [](ObjectID compact, auto f) {
    if (compact == 0 || !ItsACompact(compact)) return;
    for (SInt16 d = 1; d <= GetVariablesDepth(compact); ++d) {
      const ObjectID clump = GetClumpAtThisDepth(compact, d);
      if (clump != 0) f(clump);
    }
  };
  if (current != 0) {
    for (SInt16 i = 1; i <= UsageCount(next); ++i) {
      VarUsageEntry e{};
      if (GetUsageEntry(next, i, &e) && e.variable == current && e.role < 0)
        each(current, [&](ObjectID clump) { OMRemoveDependency(clump, analysis); });
    }
  } else {
    each(FindNthUsageID(kRoleDependent, 1, next), [&](ObjectID clump) { OMMakeDependent(clump, analysis); });
  }
}

OMStatus NewVariables(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.addCount = 0;
  m.addTypes = nullptr;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle settings = RepOf(rep)->parameters;
  if (next == nullptr || settings == nullptr) return kOMDone;
  const UInt8 replace = m.argument->replace;
  const VarUsage now = RepOf(rep)->usage;
  const AnovaSettings s = *SettingsOf(settings);
  if (s.repeatedMeasures == 1) FollowClumps(rep, next);
  VarUsage applied = now != nullptr ? CopyVarUsage(now) : NewVarUsage(0);
  if (applied == nullptr) return kOMDone;
  ApplyAcceptedEntries(next, &applied, replace);
  AnovaOutputCounts before = OutputCountsOf(now, s), after = OutputCountsOf(applied, s);
  before.dependentCount = CountUsage(now, kRoleDependent);
  after.dependentCount = GetNewUsageCount(now, next, replace, kRoleDependent);
  if (s.repeatedMeasures == 1 && FindNthUsageID(kRoleDependent, 1, applied) == 0) {
    after.withinDepth = before.withinDepth;
    ComputeOutputCounts(&after);
  }
  DisposeVarUsage(&applied);
  UInt8 block[2] = {UInt8(before.dependentCount != after.dependentCount),
                    UInt8(CountUsage(now, kRoleIndependent) != after.independentCount ||
                          before.nominalCount != after.nominalCount || before.withinDepth != after.withinDepth)};
  if (block[0] == 0 && block[1] == 0) return kOMDone;
  /* Display types of older documents give way to their numbered forms. */
  std::vector<SInt16> drops, adds;
  static constexpr SInt16 kOld[][2] = {{1, 8}, {5, 11}, {6, 12}, {7, 13}};
  for (const auto& pair : kOld) {
    if (!Requested(rep, pair[0])) continue;
    drops.push_back(pair[0]);
    UpdateDisplayRequests(rep, pair[1], 1, 1);
  }
  Ptr probe = NiceNewPtr(kMemoryProbeBytes);
  if (probe != nullptr) {
    DisposePtr(probe);
    adds = SyncToCounts(rep, after);
    m.updateOutputs = 1;
    Ptr copy = NiceNewPtrClear(sizeof block);
    if (copy != nullptr) std::memcpy(copy, block, sizeof block);
    m.changeData = copy;
  }
  m.dropTypes = TypesHandle(drops);
  m.dropCount = m.dropTypes == nullptr ? 0 : SInt16(drops.size());
  m.addTypes = TypesHandle(adds);
  m.addCount = m.addTypes == nullptr ? 0 : SInt16(adds.size());
  return kOMDone;
}

OMStatus NewSettings(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.addCount = 0;
  m.addTypes = nullptr;
  m.dropCount = 0;
  m.dropTypes = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 0;
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const AnovaSettings n = *SettingsOf(next);
  const AnovaSettings o = *SettingsOf(RepOf(rep)->parameters);
  RepOf(rep)->byLevelAccess = n.repeatedMeasures == 1 ? 1 : 0;
  bool comparisons = false;
  for (SInt16 t = 11; t <= 17; ++t) comparisons = comparisons || Requested(rep, t);
  const bool plots = Requested(rep, 3) || Requested(rep, 4);
  const bool means = plots || Requested(rep, 2);
  const bool orderChanged = o.maxInteractionOrder != n.maxInteractionOrder;
  UInt8 b[6] = {};
  b[0] = comparisons && !(o.alphaPercent == n.alphaPercent);
  b[1] = plots && ((o.errorBarKind == 0) != (n.errorBarKind == 0));
  b[2] = plots && n.errorBarKind != 0 &&
         (o.errorBarKind != n.errorBarKind || !(o.errorBarValue == n.errorBarValue));
  b[3] = means && (orderChanged || o.meansTopOrderOnly != n.meansTopOrderOnly);
  b[4] = Requested(rep, 9) && orderChanged;
  b[5] = o.repeatedMeasures != n.repeatedMeasures || !(o.alphaPercent == n.alphaPercent);
  const bool full = o.repeatedMeasures != n.repeatedMeasures || !(o.alphaPercent == n.alphaPercent) || orderChanged;
  std::vector<SInt16> adds;
  bool syncMeansDown = false;
  AnovaOutputCounts after{};
  if (b[3] && !full) {
    const AnovaOutputCounts before = OutputCountsOf(RepOf(rep)->usage, o);
    after = OutputCountsOf(RepOf(rep)->usage, n);
    if (after.meansCount > before.meansCount) {
      for (SInt16 t = 2; t <= 4; ++t)
        if (Requested(rep, t)) adds.push_back(t);
    } else {
      syncMeansDown = true;
    }
  }
  const bool any = std::any_of(b, b + 6, [](UInt8 x) { return x != 0; });
  Ptr block = nullptr;
  if (any) {
    m.updateOutputs = 1;
    block = NiceNewPtrClear(sizeof b);
    if (block != nullptr) std::memcpy(block, b, sizeof b);
    m.changeData = block;
  }
  const ObjectID analysis = RepOf(rep)->analysis;
  if (full) {
    m.recalculate = 1;
    TossAllResults(rep);
    b[0] = 0;
  } else {
    m.recalculate = b[0];
    if (b[0]) {
      OMImChanging(analysis, kChangeSavedOnly);
      RepOf(rep)->status = kAnalysisNoResults;
    }
  }
  if (b[0] || b[1] || b[3] || b[4]) {
    ForEachPair(rep, [&](ObjectID result, ObjectID display) {
      if (syncMeansDown && display != 0)
        for (SInt16 t = 2; t <= 4; ++t)
          if (Requested(rep, t))
            SyncADItems(display, UInt16(t), UInt16(std::max<SInt32>(1, std::min<SInt32>(after.meansCount, 0xFFFF))),
                        kADViewDisplays);
      SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(block));
    });
  }
  if (!adds.empty()) {
    if (m.recalculate) RepOf(rep)->status = kAnalysisNoResults;
    else OMImChanging(analysis, kChangeSavedOnly);
  }
  m.addTypes = TypesHandle(adds);
  m.addCount = m.addTypes == nullptr ? 0 : SInt16(adds.size());
  return kOMDone;
}

/* What changed in the data, handed to the displays with update kind 0:
   the dependent, a split-by variable, the factors (bit i for the role-3
   variable at position i + 1) and the within depths (bit d - 1), each
   mask twice. */
constexpr Size kDataChangeBytes = 40;
struct DataChange {
  UInt8 dependent = 0, split = 0;
  UInt32 factors = 0, depths = 0;
  void Write(Ptr p) const {
    p[0] = char(dependent);
    p[1] = char(split);
    std::memcpy(p + 2, &factors, 4);
    std::memcpy(p + 6, &factors, 4);
    std::memcpy(p + 10, &depths, 4);
    std::memcpy(p + 14, &depths, 4);
  }
};

constexpr UInt32 kUsageOwnAppearance = 4;

/* The depth (1-based) at which a variable is a clump of the repeated
   design's dependent compact, else 0. */
SInt16 ClumpDepth(Handle rep, ObjectID variable) {
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr || SettingsOf(settings)->repeatedMeasures != 1) return 0;
  const ObjectID compact = FindNthUsageID(kRoleDependent, 1, RepOf(rep)->usage);
  if (compact == 0 || !ItsACompact(compact)) return 0;
  for (SInt16 d = 1; d <= GetVariablesDepth(compact); ++d)
    if (GetClumpAtThisDepth(compact, d) == variable) return d;
  return 0;
}

/* Position (1-based) of a variable among the role-3 entries, else 0. */
SInt16 FactorPosition(VarUsage usage, ObjectID variable) {
  SInt16 position = 0;
  for (SInt16 i = 1; i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e) || e.role != kRoleIndependent) continue;
    ++position;
    if (e.variable == variable) return position;
  }
  return 0;
}

}  // namespace

OMStatus AnovaChangeNotice(OMChangeNoticeMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || m.enquirer == nullptr || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr) return kOMDone;
  const ObjectID analysis = m.header.target;
  const UInt32 count = ChangeNoteCount(m.enquirer);
  UInt32 greatest = kChangeSavedOnly;
  bool update = false;
  DataChange change;
  VarUsage removal = nullptr;
  for (UInt32 i = 0; i < count; ++i) {
    const ChangeNote note = ChangeNoteAt(m.enquirer, i);
    const UInt32 kind = UInt32(note.kind);
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) greatest = ReturnGreatestChange(greatest, kind);
      if (kind == kChangeEdit) update = true;
      continue;
    }
    const VarUsage usage = RepOf(rep)->usage;
    const SInt16 depth = ClumpDepth(rep, note.object);
    const SInt16 index = LocateVarInUsage(note.object, usage);
    if (depth == 0 && index < 1) continue;
    greatest = ReturnGreatestChange(greatest, kind);
    if (kind == kChangeDisposed) AddDisposedVariable(note.object, &removal);
    if (kind != kChangeEdit) continue;
    update = true;
    if (depth > 0) {
      change.depths |= 1u << ((depth - 1) & 31);
      continue;
    }
    VarUsageEntry e{};
    GetUsageEntry(usage, index, &e);
    if (e.role == kRoleIndependent) change.factors |= 1u << ((FactorPosition(usage, note.object) - 1) & 31);
    if (e.role == kRoleDependent) change.dependent = 1;
    if (e.role == kRoleSplit) change.split = 1;
  }
  if (update) {
    Ptr block = NiceNewPtrClear(kDataChangeBytes);
    if (block != nullptr) change.Write(block);
    ForEachPair(rep, [&](ObjectID result, ObjectID) {
      UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(block), rep);
    });
    if (block != nullptr) DisposePtr(block);
  }
  FollowDataChanges(analysis, greatest, &removal);
  return kOMDone;
}

ChangeReactions AnovaChangeReactions() { return ChangeReactions{NewVariables, NewSettings, nullptr}; }

}  // namespace anova
