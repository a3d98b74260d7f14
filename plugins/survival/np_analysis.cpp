/*
** TNPSurv, the distribution-free survival analysis: its settings block
** and stored form, the roles it takes and how it checks them, its output
** catalogue, which displays its settings make available, and how changes
** of variables and settings reach its results and displays. The shared
** skeleton answers creation, readiness, the catalogue's entries and the
** status texts' framework part.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "analysis_browser.h"
#include "data_set.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/usage_checks.h"
#include "plugins/survival/survival_analyses.h"
#include "plugins/survival/survival_classes.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"
#include "window_layer.h"

namespace survival {

namespace {

using namespace nbplugin;

// Zero bytes that close the stored settings block. NPFlattenSettings writes them and
// NPUnflattenSettings reads the same number back, so a new size no longer fits blocks already
// stored.
constexpr UInt32 kPadBytes = 24;
// Catalogue ids are a base plus a multiple of 50. The two bases give the same layout in two output
// kinds, and NPCatalogueBase picks between them.
constexpr UInt32 kNPCatalogueBaseOrdinary = 15000;
constexpr UInt32 kNPCatalogueBaseSurvival = 1000;
// Item of kSurvNamesList passed whenever the saved results' data set is made, made again for a
// clone or reopened.
enum : SInt16 { kDataSetNameItem = 2 };

/* ---- Settings ---- */

Handle NewSettings() {
  // The handle comes back cleared, and the whole struct is then assigned over it. Fields not named
  // below therefore start at zero: no tests, no saved results and no data set.
  Handle h = NiceNewHandleClear(sizeof(NPSurvSettings));
  if (h == nullptr) return nullptr;
  NPSurvSettings s{};
  s.common.failureMarks = 1;
  s.common.expandedDialog = GetSurvPrefExpandedOptions(kNPSurvCode);
  s.common.savedMode = 1;
  s.common.savedMask = kPLStandardMask;
  s.plotGrouping = 1;
  s.timeOrder = 1;
  s.confidence = 95.0;
  // intervalsByCount tells which member of intervals counts, and the code that compares or stores
  // the settings uses only that member. Set it together with the member it selects.
  s.intervalsByCount = 1;
  s.intervals.count = 10;
  s.rho = 0.5;
  *NPSettingsOf(h) = s;
  return h;
}


// Compares the choices field by field. dataSet and kept are left out, so two blocks that differ
// only in the data set they name count as equal, while common is compared byte for byte.
Boolean NPSettingsDiffer(Handle a, Handle b) {
  const NPSurvSettings x = *NPSettingsOf(a), y = *NPSettingsOf(b);
  // A change between count and width is a difference in itself. Otherwise only the member in use
  // is compared, so a leftover value in the other one does not count.
  const bool intervals = x.intervalsByCount != y.intervalsByCount ||
                         (x.intervalsByCount ? x.intervals.count != y.intervals.count
                                             : !SameDouble(x.intervals.width, y.intervals.width));
  return std::memcmp(&x.common, &y.common, sizeof x.common) != 0 || x.estimator != y.estimator ||
         x.plotGrouping != y.plotGrouping || x.timeOrder != y.timeOrder || x.savedResults != y.savedResults ||
         !SameDouble(x.confidence, y.confidence) || intervals || x.tests != y.tests || x.trend != y.trend ||
         x.scoresFromValues != y.scoresFromValues || x.observedExpected != y.observedExpected ||
         !SameDouble(x.rho, y.rho);
}

// Writes the survival part of the settings after the parent's part. The order and widths here must
// match NPUnflattenSettings exactly, since the fields carry no tags. s.common is not written here,
// and the reader takes it from the handle the inherited read has filled.
OMStatus NPFlattenSettings(FlattenMessage& m) {
  Handle rep = m.header.data;
  const ObjectID owner = m.header.target;
  return FlattenAfterParent(m, ValidRep(rep), kAnalysisBadRep, owner, [&](BlockWriter& w, FailContext& context) {
    Handle settings = RepOf(rep)->parameters;
    // A shorter handle would be read past its end by the struct copy below, so it fails the write
    // instead.
    if (settings == nullptr || GetHandleSize(settings) < Size(sizeof(NPSurvSettings)))
      FailWithStatus(context, kAnalysisBadRep);
    const NPSurvSettings s = *NPSettingsOf(settings);
    w.U32(kSurvBlockVersion);
    w.I32(s.estimator);
    w.I32(s.plotGrouping);
    w.U8(s.timeOrder), w.U8(s.savedResults);
    // Stored as an object reference, not a plain number. After reading, the id is usable only once
    // TNPSurv has handled kOMResolveStoredIds.
    w.ObjectReference(s.dataSet);
    w.F64(s.confidence);
    w.U8(s.kept), w.U8(s.intervalsByCount);
    if (s.intervalsByCount) {
      // Two bytes of count and six zero bytes take the same eight bytes as the F64 width in the
      // other branch, so the fields after them keep their offsets whichever kind is stored.
      w.I16(s.intervals.count);
      const UInt8 zero[6] = {};
      w.Bytes(zero, 6);
    } else {
      w.F64(s.intervals.width);
    }
    w.U8(s.tests), w.U8(s.trend), w.U8(s.scoresFromValues), w.U8(s.observedExpected);
    w.F64(s.rho);
    const UInt8 zero[kPadBytes] = {};
    w.Bytes(zero, kPadBytes);
  });
}


// Reads what NPFlattenSettings wrote. The inherited message runs first, because it reads the
// parent's part and the rep needed here. The fields gather in a local and reach the handle only
// when the whole block has been read and the handle resized.
OMStatus NPUnflattenSettings(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep) || RepOf(rep)->parameters == nullptr) return kAnalysisBadRep;
  FailContext context;
  NPSurvSettings s{};
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context, m.header.target);
    r.Version({kSurvBlockVersion});
    s.estimator = r.I32();
    s.plotGrouping = r.I32();
    s.timeOrder = r.U8(), s.savedResults = r.U8();
    s.dataSet = r.ObjectReference();
    s.confidence = r.F64();
    s.kept = r.U8(), s.intervalsByCount = r.U8();
    // The flag just read decides the layout of the next eight bytes: a count with six bytes of
    // padding, or a width.
    if (s.intervalsByCount) {
      s.intervals.count = r.I16();
      UInt8 pad[6];
      r.Bytes(pad, 6);
    } else {
      s.intervals.width = r.F64();
    }
    s.tests = r.U8(), s.trend = r.U8(), s.scoresFromValues = r.U8(), s.observedExpected = r.U8();
    s.rho = r.F64();
    UInt8 pad[kPadBytes];
    r.Bytes(pad, kPadBytes);
    // Other code tests for one estimator and treats anything else as the second, so a stored value
    // outside the two must be refused here.
    r.Require(s.estimator == kProductLimit || s.estimator == kLifeTable);
  });
  Handle settings = RepOf(rep)->parameters;
  if (status == kOMDone) {
    // Resizing can move the block, so *settings is dereferenced only afterwards. Growing keeps the
    // old contents, which still hold the common part.
    SetHandleSize(settings, sizeof(NPSurvSettings));
    if (MemError() != noErr) status = memFullErr;
  }
  if (status != kOMDone) {
    return DropUnmadeAnalysis(m, status);
  }
  // The assignment below replaces the whole struct, so the common part is lifted out of the handle
  // first. This relies on common being the first member of NPSurvSettings.
  s.common = *reinterpret_cast<const SurvivalCommonSettings*>(*settings);
  *NPSettingsOf(settings) = s;
  return kOMDone;
}

/* ---- NPReadiness, roles ---- */

AnalysisStatus NPReadiness(Handle rep) {
  // Zero means ready, and a time variable is all that takes. Without one, the status only tells
  // whether a censor variable has been assigned, so that the text shown can differ.
  const VarUsage u = RepOf(rep)->usage;
  if (u != nullptr && CountUsage(u, kRoleTime) > 0) return 0;
  return u != nullptr && CountUsage(u, kRoleCensor) > 0 ? kNoTimeWithCensor : kNoTimeNoCensor;
}

// One table answers both the role descriptions and the role keys, so the two replies agree in
// number and order. kNPRoleCount follows its size by itself.
const RoleLine kNPRoles[] = {
    {kSurvRoleNamesList, 1, kRoleTime, kSurvRoleNamesList, 5, 1, 0},
    {kSurvRoleNamesList, 2, kRoleCensor, kSurvRoleNamesList, 6, 1, 1},
    {kAnalysisRoleNamesList, 2, kRoleGroup, kAnalysisRoleKeysList, 2, 1, 2},
    {kSurvRoleNamesList, 3, kRoleStratum, kSurvRoleNamesList, 7, 1, 0},
    {kAnalysisRoleNamesList, 12, kRoleRemove, 0, 0, 1, 3},
    {kAnalysisRoleNamesList, 8, kRoleSplitBy, kAnalysisRoleKeysList, 8, 1, 0},
};
constexpr SInt16 kNPRoleCount = SInt16(sizeof kNPRoles / sizeof kNPRoles[0]);

OMStatus NPRoleDescriptions(RoleDescriptionsMessage& m) { return AnswerRoleDescriptions(m, kNPRoles, kNPRoleCount); }

OMStatus NPRoleKeys(RoleSummaryMessage& m) { return AnswerRoleKeys(m, kNPRoles, kNPRoleCount); }

/* Any role of no survival meaning is taken as the group's. */
OMStatus NPCheckVariables(CheckVariablesMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  const VarUsage current = RepOf(rep)->usage;
  // The counts start from variables already assigned, and the callback below goes on from there.
  // With one group in use, the first new group variable brings groups to 2 and is tagged
  // kVarToClone.
  SInt16 groups = current == nullptr ? 0 : CountUsage(current, kRoleGroup);
  SInt16 strata = current == nullptr ? 0 : CountUsage(current, kRoleStratum);
  return CheckSurvivalVariables(m, false, [&](VarUsageEntry& e, bool nominal) {
    // Group and stratum both need a nominal variable. The refusal comes before the counting, so a
    // refused variable does not use up the single place.
    if (!nominal) {
      e.tag = kVarWrongAppearance;
      return false;
    }
    // A stratum keeps its role, so false is returned even when the entry is tagged: the result
    // reports only whether the role was changed.
    if (e.role == kRoleStratum) {
      if (++strata > 1) e.tag = kVarToClone;
      return false;
    }
    // Noted before the role is overwritten, since afterwards the test would find kRoleGroup every
    // time.
    const bool changed = e.role != kRoleGroup;
    e.role = kRoleGroup;
    if (++groups > 1) e.tag = kVarToClone;
    return changed;
  });
}

/* ---- Outputs ---- */

const SInt16 kPLSavedTypes[10] = {17, 18, 19, 30, 31, 32, 33, 34, 35, 42};
// Entry n is the display type for mask bit n + 1. The last three entries stand for two
// neighbouring types each, which is why 43, 45 and 47 are absent.
const SInt16 kLTSavedTypes[22] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                  31, 32, 36, 37, 38, 39, 40, 41, 42, 44, 46};

// Tells whether the saved-results mask asks for a display type. Bits count from 1, and bit 0 is
// ignored. The same type can hang on different bits: 30 belongs to bit 4 for the product limit and
// to bit 11 for the life table.
bool TypeForMaskBit(SInt16 type, bool productLimit, UInt32 mask) {
  if (productLimit) {
    for (int bit = 1; bit <= 10; ++bit) {
      if (!(mask & (1u << bit))) continue;
      if (kPLSavedTypes[bit - 1] == type || (bit == 10 && type == 43)) return true;
    }
    return false;
  }
  // Bits 20 to 22 each bring a pair of types: bit 21 gives 44 and also 45, through the t + 1 test.
  for (int bit = 1; bit <= 22; ++bit) {
    if (!(mask & (1u << bit))) continue;
    const SInt16 t = kLTSavedTypes[bit - 1];
    if (t == type || (bit >= 20 && type == t + 1)) return true;
  }
  return false;
}

// Zero stands for an output kind without a catalogue here. Callers test for it before doing any
// arithmetic with the base.
UInt32 NPCatalogueBase(SInt16 kind) {
  return kind == kOutputOrdinary ? kNPCatalogueBaseOrdinary : kind == kSurvivalKind ? kNPCatalogueBaseSurvival : 0;
}

// Turns the picked catalogue ids into display types and adds what the settings call for. The
// caller must have checked rep, as TNPSurv does.
OMStatus NPOutputsWanted(Handle rep, OutputsOfRequestMessage& m) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  const UInt32 base = NPCatalogueBase(m.outputID);
  // An empty pick or a foreign output kind is still answered as done, with the count of zero set
  // above.
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr || base == 0) return kOMDone;
  DisplayTypeSet types(kNPDisplayTypes);
  /* Catalogue entries 1-3 are the first tables, 4-10 the plots from the
     survival plot on; the test tables come with their settings. */
  const Size ids = std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4);
  // ids is the smaller of the message's count and the number of four-byte ids the handle really
  // holds, so the loop stays inside the handle.
  for (Size i = 0; i < ids; ++i) {
    const UInt32 id = reinterpret_cast<const UInt32*>(*m.outputItems)[i];
    // Tested before the subtraction, which is unsigned and would wrap to a huge value.
    if (id < base) continue;
    // Ids step by 50, but offset 350 is the second group's heading, so the outputs after it lie
    // one step further on. Id 15400 gives 8, then 7 after the correction, which is kNPSurvivalPlot
    // + 3.
    UInt32 k = (id - base) / 50;
    if (k > 6) k -= 1;
    if (k >= 1 && k <= 3) types.Put(SInt16(k));
    else if (k >= 4 && k <= 10) types.Put(SInt16(k - 4 + kNPSurvivalPlot));
  }
  Handle settings = RepOf(rep)->parameters;
  // Types that depend on the settings come along without being picked, unless they are already
  // requested. These are the test tables and the saved estimate columns.
  for (SInt16 t = 1; t <= kNPDisplayTypes; ++t)
    if (NPSurvOutputAvailable(t, settings) && !DisplayIsRequested(&RepOf(rep)->requests, t)) types.Put(t);
  m.displayTypes = NewDisplayTypeList(types.Types());
  // If the list could not be allocated, the count is zero too, so the reply does not promise
  // entries behind a null list.
  m.displayCount = m.displayTypes == nullptr ? 0 : types.Count();
  return kOMDone;
}

// Finds the help item for a catalogue id. Headings have items of their own, so the heading at
// offset 350 is not skipped as it is in NPOutputsWanted: id 15400 gives 400 / 50 + 1, item 9.
OMStatus NPOutputHelp(OutputHelpMessage& m) {
  m.listID = 0;
  m.item = 0;
  const UInt32 base = NPCatalogueBase(m.outputID);
  if (base == 0 || m.key < base || (m.key - base) / 50 > 11) return kAnalysisNotAnswered;
  m.listID = kNPCatalogueHelp;
  m.item = SInt16((m.key - base) / 50 + 1);
  return kOMDone;
}

/* ---- Changes ---- */

bool AnyRequested(Handle rep, SInt16 from, SInt16 to) {
  // Both ends of the range are included.
  for (SInt16 t = from; t <= to; ++t)
    if (DisplayIsRequested(&RepOf(rep)->requests, t)) return true;
  return false;
}

/* Makes or disposes the data set of the saved results: only when the
   settings hold none, or one that was disposed, is a new one made, so a
   dialog's OK and the change that follows it make one data set between
   them. */
void ApplyDataSet(Handle next, Handle rep) {
  NPSurvSettings* s = NPSettingsOf(next);
  const bool want = s->savedResults != 0;
  // Whether saved results exist is judged by the columns requested, not by the old settings. The
  // call therefore has to come before the requests are brought up to date.
  const bool have = AnyRequested(rep, kNPSavedStratum, kNPDisplayTypes);
  Handle current = RepOf(rep)->parameters;
  if (have && !want) {
    if (current != nullptr && current != next) {
      // The data set belongs to the settings in force, so it is disposed through them. The new
      // settings then have their id cleared as well and cannot name a disposed object.
      ObjectID dataSet = NPSettingsOf(current)->dataSet; /* packed: through a local */
      OMDisposeObject(&dataSet);
      NPSettingsOf(current)->dataSet = dataSet;
    }
    NPSettingsOf(next)->dataSet = 0;
    return;
  }
  if (!want || have) return;
  const ObjectID named = NPSettingsOf(next)->dataSet;
  if (named != 0 && OMGetObjectData(named) != nullptr) return;
  ObjectID dataSet = 0;
  // If no data set can be made, next is left as it was and the caller is not told.
  if (NewResultsDataSet(OMGetObjectDocument(RepOf(rep)->analysis), kSurvNamesList, kDataSetNameItem, &dataSet) !=
      kOMDone)
    return;
  NPSettingsOf(next)->dataSet = dataSet;
  /* The data set shows at once, as it does when its view is read again,
     behind the window the user is working in: its columns arrive with the
     outputs. */
  WindowPtr front = WLFrontNonFloatingWindow();
  // This message may bring the data set's window forward, so the front window was noted before it
  // is sent.
  OMSendSimpleMsg(dataSet, kOMApplicationStart);
  if (front != nullptr && WLFrontNonFloatingWindow() != front) WLSelectWindow(front);
}

/* A 1021 reply's add and drop lists. */
struct TypeLists {
  // The two lists are independent, and a type may stand in both. The plot layout change uses that
  // to have a plot dropped and made afresh.
  DisplayTypeSet add{kNPDisplayTypes}, drop{kNPDisplayTypes};
  void Put(bool adding, SInt16 type) { (adding ? add : drop).Put(type); }
  void Reply(ChangeKindMessage& m) const {
    SetReplyTypeList(&m.addTypes, &m.addCount, add.Types());
    SetReplyTypeList(&m.dropTypes, &m.dropCount, drop.Types());
  }
};

void NPSurvFitDataSetRows(Handle rep, Handle settings);

// Compares the settings in force with the new ones and answers three things: which displays to add
// and drop, whether to recalculate, and a record of flags telling the outputs what changed. The
// reply is cleared first, so the early return means no change.
OMStatus NPSurvSettingsChanged(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle current = RepOf(rep)->parameters;
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  if (next == nullptr || *next == nullptr || current == nullptr) return kOMDone;
  TypeLists lists;
  // Comes first, while the requests still show the old state. It may also give next a data set id,
  // which NPSurvFitDataSetRows reads further down.
  ApplyDataSet(next, rep);
  // Copies, not pointers into the handles: the calls below allocate memory, and that can move the
  // blocks.
  const NPSurvSettings a = *NPSettingsOf(current), b = *NPSettingsOf(next);
  const VarUsage usage = RepOf(rep)->usage;
  const bool hasGroup = usage != nullptr && CountUsage(usage, kRoleGroup) > 0;
  const bool hasStratum = usage != nullptr && CountUsage(usage, kRoleStratum) > 0;
  auto requested = [&](SInt16 t) { return DisplayIsRequested(&RepOf(rep)->requests, t) != 0; };
  // One flag for each kind of change. The array is copied whole into changeData, so its layout is
  // shared with whoever reads that record.
  UInt8 c[kNPChangeCount] = {};
  c[kNPChangeEstimator] = a.estimator != b.estimator;
  c[kNPChangeGrouping] = a.plotGrouping != b.plotGrouping;
  c[kNPChangeMask] = a.common.savedMask != b.common.savedMask;
  c[kNPChangeConfidence] = !SameDouble(a.confidence, b.confidence);
  // Intervals matter only to the life table and the time order only to the product limit. With a
  // new estimator neither is compared, since that change alone recalculates everything.
  if (a.estimator == b.estimator) {
    if (b.estimator == kLifeTable)
      c[kNPChangeIntervals] = a.intervalsByCount != b.intervalsByCount ||
                            (b.intervalsByCount ? a.intervals.count != b.intervals.count
                                                : !SameDouble(a.intervals.width, b.intervals.width));
    else
      c[kNPChangeTimeOrder] = a.timeOrder != b.timeOrder;
  }
  /* Saved-result columns. */
  if (b.savedResults && !a.savedResults) {
    // Saved results have just been turned on. The stratum and group columns depend on the
    // variables in use, while the estimate columns depend on the mask, so they are added by
    // separate tests.
    if (hasStratum) lists.Put(true, kNPSavedStratum);
    if (hasGroup) lists.Put(true, kNPSavedGroup);
    for (SInt16 t = kNPFirstSavedEstimate; t <= kNPDisplayTypes; ++t)
      if (NPSurvOutputAvailable(t, next)) lists.Put(true, t);
  } else if (!b.savedResults && a.savedResults) {
    for (SInt16 t = kNPSavedStratum; t <= kNPDisplayTypes; ++t)
      if (requested(t)) lists.Put(false, t);
  } else if (b.savedResults) {
    if (c[kNPChangeEstimator]) {
      if (hasStratum) lists.Put(true, kNPSavedStratum);
      if (hasGroup) lists.Put(true, kNPSavedGroup);
      // With another estimator every column on show is dropped, even a type that both estimators
      // have, and the set for the new one is added. Type 30, for example, is filled from a
      // different mask bit under each.
      for (SInt16 t = kNPSavedStratum; t <= kNPDisplayTypes; ++t)
        if (requested(t)) lists.Put(false, t);
      for (SInt16 t = kNPSavedStratum; t <= kNPDisplayTypes; ++t)
        if (NPSurvOutputAvailable(t, next)) lists.Put(true, t);
    } else if (c[kNPChangeMask]) {
      // With only the mask changed, a column that stays wanted is left alone, and just the
      // difference goes into the lists.
      for (SInt16 t = kNPFirstSavedEstimate; t <= kNPDisplayTypes; ++t) {
        const bool now = NPSurvOutputAvailable(t, next) != 0;
        if (now && !requested(t)) lists.Put(true, t);
        if (!now && requested(t)) lists.Put(false, t);
      }
    }
  }
  /* Tests. */
  const UInt8 testBits = 0x1F;
  c[kNPChangeTests] = (a.tests & testBits) != (b.tests & testBits);
  // rho counts only while bit 0x10 of tests is on both before and after. If that bit itself was
  // switched, the tests flag above already reports the change.
  c[kNPChangeRho] = (a.tests & 0x10) && (b.tests & 0x10) && !SameDouble(a.rho, b.rho);
  // The number of tests on each side separates three cases: the first test turned on, the last one
  // turned off, and tests present throughout.
  const int before = __builtin_popcount(a.tests & testBits), after = __builtin_popcount(b.tests & testBits);
  if (before == 0 && after > 0) {
    lists.Put(true, kNPGroupTests);
    if (b.observedExpected) lists.Put(true, kNPTestDetails);
  } else if (before > 0 && after == 0) {
    lists.Put(false, kNPGroupTests);
    if (requested(kNPTestDetails)) lists.Put(false, kNPTestDetails);
  } else if (before > 0) {
    c[kNPChangeTrend] = a.trend != b.trend;
    // The choice of scores has an effect only with the trend test, so it is compared only when
    // trend is on in both settings.
    if (a.trend && b.trend) c[kNPChangeScores] = a.scoresFromValues != b.scoresFromValues;
    // Details already on are asked for again only when the number of tests grows: tests going from
    // 0x01 to 0x03 counts 1, then 2.
    if (b.observedExpected && !a.observedExpected) lists.Put(true, kNPTestDetails);
    else if (!b.observedExpected && a.observedExpected) lists.Put(false, kNPTestDetails);
    else if (b.observedExpected && after > before) lists.Put(true, kNPTestDetails);
  }
  /* Plot layout. */
  if (c[kNPChangeGrouping]) {
    // Some switches between the three groupings call for new plots, depending on the variables in
    // use. Between 0 and 1 it takes both a group and a stratum, between 0 and 2 a stratum without
    // a group, and between 1 and 2 a stratum. Otherwise the plots stay and are only updated.
    bool rebuild = false;
    const SInt32 from = a.plotGrouping, to = b.plotGrouping;
    if (from == 0 && to == 1) rebuild = hasGroup && hasStratum;
    else if (from == 0 && to == 2) rebuild = hasStratum && !hasGroup;
    else if (from == 1 && to == 0) rebuild = hasGroup && hasStratum;
    else if ((from == 1 && to == 2) || (from == 2 && to == 1)) rebuild = hasStratum;
    else if (from == 2 && to == 0) rebuild = hasStratum && !hasGroup;
    if (rebuild)
      for (SInt16 t = kNPSurvivalPlot; t <= kNPCensorMarks; ++t)
        if (requested(t)) lists.Put(true, t), lists.Put(false, t);
  }
  /* Recalculation. */
  bool everything = c[kNPChangeEstimator] || c[kNPChangeIntervals];
  // A partial recalculation keeps the results and redoes them with the new test choices. A full
  // one, for a new estimator or new intervals, tosses them first.
  bool partial = c[kNPChangeTests] || c[kNPChangeRho] || c[kNPChangeTrend] || c[kNPChangeScores];
  if (!everything && !partial && c[kNPChangeMask]) {
    // A wider mask recalculates only if it needs a column not computed so far. For the product
    // limit, adding bit 10 needs column 6, so nothing is recalculated if bit 6 was on already. The
    // range keeps bits 1 to 22 for the life table and 1 to 10 for the product limit.
    const UInt32 had = NPSurvComputedColumns(current, rep), needs = NPSurvComputedColumns(next, rep);
    const UInt32 range = b.estimator == kLifeTable ? 0x7FFFFEu : 0x7FEu;
    partial = ((needs & ~had) & range) != 0;
  }
  m.recalculate = everything || partial ? 1 : 0;
  m.updateOutputs = m.recalculate || c[kNPChangeGrouping] || c[kNPChangeTimeOrder] || c[kNPChangeConfidence] ||
                    c[kNPChangeMask];
  // The flags differ, so the old one decides the direction: marks that were off are added, and
  // marks that were on are dropped. This must stay ahead of the test on lists.add below, because
  // added marks count there too.
  if (a.common.failureMarks != b.common.failureMarks) lists.Put(!a.common.failureMarks, kNPFailureMarks);
  if (a.common.censorMarks != b.common.censorMarks) lists.Put(!a.common.censorMarks, kNPCensorMarks);
  if (m.updateOutputs) {
    // Without memory for the record, changeData stays null while updateOutputs is still set.
    Ptr record = NiceNewPtrClear(kNPChangeCount);
    if (record != nullptr) std::memcpy(record, c, kNPChangeCount);
    m.changeData = record;
  }
  if (everything) {
    TossAllResults(rep);
  } else if (!m.recalculate) {
    // New displays have to be filled, which takes a calculation even though none of the settings
    // behind the results changed. The results are not tossed, and the change is announced as
    // kChangeSavedOnly.
    if (lists.add.Count() > 0) {
      OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
      RepOf(rep)->status = kAnalysisNoResults;
      m.recalculate = 1;
    } else if (c[kNPChangeTimeOrder]) {
      /* The time-zero rows come or go with the order. */
      NPSurvFitDataSetRows(rep, next);
    }
  } else {
    RepOf(rep)->status = kAnalysisNoResults;
    if (c[kNPChangeTests] || c[kNPChangeRho] || c[kNPChangeTrend] || c[kNPChangeScores]) {
      // The results learn of the new test settings through this flag's address. It is a local, so
      // the address holds only for the duration of the call.
      UInt8 flag = 1;
      for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
        const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
        if (result != 0) SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(&flag));
      }
    }
  }
  // Sent last, since types are added to the lists right up to the choice of marks.
  lists.Reply(m);
  return kOMDone;
}

// Works out how many strata and groups there will be after the change, before the new usage is in
// force. From that it adds or drops their saved columns and notes for the outputs whether the
// grouping changed.
OMStatus NPSurvVariablesChanged(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const VarUsage current = RepOf(rep)->usage;
  Handle settings = RepOf(rep)->parameters;
  const SInt16 strata = GetNewUsageCount(current, next, replace, kRoleStratum);
  const SInt16 groups = GetNewUsageCount(current, next, replace, kRoleGroup);
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  if (settings != nullptr && NPSettingsOf(settings)->savedResults) {
    /* The stratum and group columns follow their variables. */
    TypeLists lists;
    const std::pair<SInt16, SInt16> columns[2] = {{kNPSavedStratum, strata}, {kNPSavedGroup, groups}};
    for (const auto& [type, count] : columns) {
      const bool requested = DisplayIsRequested(&RepOf(rep)->requests, type) != 0;
      // A column is added once its role has a variable and dropped when the role becomes empty. A
      // change from one variable to another leaves it in place.
      if (!requested && count > 0) lists.Put(true, type);
      if (requested && count == 0) lists.Put(false, type);
    }
    lists.Reply(m);
  }
  const SInt16 nowGroups = current == nullptr ? 0 : CountUsage(current, kRoleGroup);
  const SInt16 nowStrata = current == nullptr ? 0 : CountUsage(current, kRoleStratum);
  if (nowGroups != groups || nowStrata != strata) {
    // Byte 0 says that the number of groups or strata changed, byte 1 that grouping as a whole
    // came or went. Removing the only group sets both, while adding a stratum beside a group sets
    // only the first.
    Ptr record = NiceNewPtrClear(2);
    if (record != nullptr) {
      record[0] = 1;
      record[1] = ((nowGroups + nowStrata) > 0) != ((groups + strata) > 0) ? 1 : 0;
    }
    m.changeData = record;
  }
  return kOMDone;
}

OMStatus NPSurvResultsTossed(Handle rep, ChangeKindMessage&) {
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr || !NPSettingsOf(settings)->savedResults) return kOMDone;
  const ObjectID dataSet = NPSettingsOf(settings)->dataSet;
  // The data set itself is kept for the next calculation and only emptied. One without rows is
  // left untouched.
  if (dataSet != 0 && GetDataSetRowCount(dataSet) > 0) SetDataSetRowCount(dataSet, 0);
  return kOMDone;
}

// Finds the result display that holds the given column and answers with the saved results' data
// set. For a column outside the saved types, the answer stays zero.
OMStatus NPColumnDataSet(Handle rep, ColumnDataSetMessage& m) {
  m.dataSet = 0;
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr) return kOMDone;
  ForEachResultDisplay(rep, [&](Handle displayData) {
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(displayData, kADResultVariables, m.column, &type, &number, &list) != kOMDone ||
        type < kNPSavedStratum || type > kNPDisplayTypes)
      return false;
    m.dataSet = NPSettingsOf(settings)->dataSet;
    return true;
  });
  return kOMDone;
}

/* An edit reaches the tables with the roles it touches (flag 0 any name,
   1 the group, 2 the stratum, 3 the split); a row inclusion variable's
   counts as a change; the words of a text censor variable recalculate. */
bool NPSurvRenameRule(const VarUsageEntry* e, ObjectID object, UInt8* flags, UInt32* greatest) {
  // Flags are only set here and not cleared, so calls for several entries add up in the same
  // array.
  flags[0] = 1;
  if (e == nullptr) {
    *greatest = ReturnGreatestChange(*greatest, kChangeEdit);
    return true;
  }
  if (e->role == kRoleSplitBy) flags[3] = 1;
  if (e->role == kRoleGroup) flags[1] = 1;
  if (e->role == kRoleStratum) flags[2] = 1;
  /* A text censor variable's level texts decide its rows. */
  const UInt32 type = GetVariableDataType(object);
  // A censor variable of another type has no level texts to read, so an edit to it does not raise
  // the change here.
  if (e->role == kRoleCensor && (type == kEnumType || type == kTextType))
    *greatest = ReturnGreatestChange(*greatest, kChangeOtherEdit);
  return true;
}

/* After a calculation the saved results' data set holds as many rows as
   the largest result needs. */
void NPSurvFitDataSetRows(Handle rep, Handle settings) {
  // Needs settings that name a data set, and otherwise does nothing. It is called after a
  // calculation and when only the time order changes, where it is given the new settings, not
  // those in force.
  if (settings == nullptr || NPSettingsOf(settings)->dataSet == 0) return;
  const ObjectID dataSet = NPSettingsOf(settings)->dataSet;
  const NPSurvSettings s = *NPSettingsOf(settings);
  SInt32 largest = 0;
  ForEachResultRecord(rep, Size(sizeof(NPSurvResultRecord)), [&](Handle record) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    SInt32 rows = 0;
    if (s.estimator == kLifeTable) {
      // A life table takes r.N + 1 rows for each leaf cell: with r.N at 10 and three leaf cells,
      // 33 rows.
      rows = (SInt32(r.N) + 1) * r.leafCells;
    } else {
      // The product limit takes one row for each usable case, counted in the first cell. In time
      // order each leaf cell adds a time-zero row: 40 usable cases in three leaf cells take 43.
      // Without usable cases none are added.
      rows = CellsOf(record)[0].usable;
      if (s.timeOrder && rows > 0) rows += r.leafCells;
    }
    largest = std::max(largest, rows);
  });
  // With no result records largest is still zero, so the data set is emptied. A count that already
  // fits is not set again.
  if (GetDataSetRowCount(dataSet) != largest) SetDataSetRowCount(dataSet, largest);
}

/* An analysis that shows nothing yet is new: its saved results' choice
   takes effect when the dialog is confirmed. */
Boolean OptionsDialogHook(Handle rep, Handle copy) {
  const DisplayRequestBlock& r = RepOf(rep)->requests;
  return NPSurvOptionsDialog(rep, copy, r.calculationTotal == 0 && r.viewTotal == 0);
}

/* ---- Catalogue ---- */

#define NP_CATALOGUE(B)                                                                                     \
  {{0, B, kNPNamesList, 1, 0}, {B, B + 350, kSurvNamesList, 6, 0}},                                         \
  {                                                                                                         \
    {B, B + 50, kNPNamesList, 2, 1}, {B, B + 100, kNPNamesList, 3, 1}, {B, B + 150, kSurvNamesList, 2, 0},   \
        {B, B + 200, kSurvNamesList, 3, 1}, {B, B + 250, kSurvNamesList, 4, 0},                             \
        {B, B + 300, kSurvNamesList, 5, 0}, {B + 350, B + 400, kNPNamesList, 4, 0},                         \
        {B + 350, B + 450, kNPNamesList, 5, 0}, {B + 350, B + 500, kNPNamesList, 6, 1},                     \
        {B + 350, B + 550, kNPNamesList, 7, 1}                                                              \
  }

// Filled by NP_CATALOGUE. Headings stand at the base and at base + 350, and outputs at base + 50
// to 300 and base + 400 to 550. NPOutputsWanted and NPOutputHelp decode these offsets by
// arithmetic, so the layout cannot change without them.
struct NPCatalogueTables {
  CatalogueEntry groups[2];
  CatalogueEntry outputs[10];
};
const NPCatalogueTables kNPOrdinary = {NP_CATALOGUE(kNPCatalogueBaseOrdinary)};
const NPCatalogueTables kNPSurvival = {NP_CATALOGUE(kNPCatalogueBaseSurvival)};
// The counts 2 and 10 repeat the array sizes in NPCatalogueTables and have to change with them.
const CatalogueKind kNPCatalogue[] = {{kOutputOrdinary, 2, kNPOrdinary.groups, 10, kNPOrdinary.outputs},
                                    {kSurvivalKind, 2, kNPSurvival.groups, 10, kNPSurvival.outputs}};

}  // namespace

// ApplyDataSet is local to this file, so this gives code elsewhere a way to call it.
void NPSurvApplyDataSet(Handle next, Handle rep) { ApplyDataSet(next, rep); }

/* ---- What the settings make ---- */

Boolean NPSurvOutputAvailable(SInt16 type, Handle settings) {
  // Answers only for displays that the settings bring about: the two test tables and the saved
  // estimate columns. Other types give false, which means that the settings do not ask for them,
  // not that they cannot be shown.
  if (settings == nullptr || *settings == nullptr) return false;
  const NPSurvSettings s = *NPSettingsOf(settings);
  if (type == kNPGroupTests) return (s.tests & 0x1F) != 0;
  if (type == kNPTestDetails) return (s.tests & 0x1F) != 0 && s.observedExpected;
  if (type < kNPFirstSavedEstimate || type > kNPDisplayTypes || !s.savedResults) return false;
  return TypeForMaskBit(type, s.estimator == kProductLimit, s.common.savedMask);
}

// Gives the columns a calculation must fill, numbered like the mask bits. One choice can need
// several columns: a life table mask with only bit 22 gives 11, 16 and 17. The settings must not
// be null.
UInt32 NPSurvComputedColumns(Handle settings, Handle rep) {
  const NPSurvSettings s = *NPSettingsOf(settings);
  const UInt32 m = s.common.savedMask;
  auto bit = [m](int k) { return (m & (1u << k)) != 0; };
  // Some life table displays need columns that are not saved: the quartiles need 7 and 16 whatever
  // the mask says. With a null rep only the mask counts.
  auto requested = [rep](SInt16 t) { return rep != nullptr && DisplayIsRequested(&RepOf(rep)->requests, t); };
  UInt32 c = 0;
  auto set = [&c](int k, bool on) {
    if (on) c |= 1u << k;
  };
  // The product limit stores at most columns 4, 6 and 9, and column 4 is filled whatever the mask
  // holds. Other mask bits add no column here.
  if (s.estimator == kProductLimit) {
    set(4, true);
    set(6, bit(6) || bit(10));
    set(9, bit(9));
    return c;
  }
  set(4, bit(4)), set(5, bit(5)), set(6, bit(6));
  set(7, bit(7) || requested(kNPQuartiles));
  set(8, bit(8) || bit(9));
  set(10, bit(10));
  set(11, true);
  set(13, bit(13) || bit(20));
  set(14, bit(14) || bit(21) || requested(kNPHazardPlot));
  set(15, bit(15) || bit(21));
  set(16, bit(16) || bit(19) || bit(22) || requested(kNPDensityPlot) || requested(kNPQuartiles));
  set(17, bit(17) || bit(22));
  set(18, bit(18));
  set(19, bit(19));
  return c;
}

// Splits the computed columns by the way they are stored. Columns 4 and 6 are floating point and 9
// is an integer, and the counts give the number of columns of each sort.
void ProductLimitColumns(Handle rep, UInt32* floatSet, SInt16* floatCount, UInt32* intSet, SInt16* intCount) {
  const UInt32 c = NPSurvComputedColumns(RepOf(rep)->parameters, rep);
  *floatSet = c & ((1u << 4) | (1u << 6));
  *intSet = c & (1u << 9);
  *floatCount = SInt16(__builtin_popcount(*floatSet));
  *intCount = SInt16(__builtin_popcount(*intSet));
}

// For the life table only columns 4 to 6 are integers. The rest are taken as floating point by
// exclusion, so a new integer column must be added to the mask here.
void LifeTableColumns(Handle rep, UInt32* floatSet, SInt16* floatCount, UInt32* intSet, SInt16* intCount) {
  const UInt32 c = NPSurvComputedColumns(RepOf(rep)->parameters, rep);
  *intSet = c & ((1u << 4) | (1u << 5) | (1u << 6));
  *floatSet = c & ~*intSet;
  *floatCount = SInt16(__builtin_popcount(*floatSet));
  *intCount = SInt16(__builtin_popcount(*intSet));
}

// The table through which the shared skeleton reaches this analysis. writeSettings and
// readSettings are null because TNPSurv handles flattening itself, and initialStatus matches what
// NPReadiness gives when no variables are assigned.
const AnalysisClassDesc& NPDescription() {
  static const AnalysisClassDesc desc = {
      .analysisCode = kNPSurvCode,
      .resultCode = kNPSurvResultCode,
      .displayCode = kNPSurvDisplayCode,
      .nameID = kNPSurvNameID,
      .privateSize = 5, /* the five parts flags */
      .countRowsPerCell = 1,
      .resultsPerCell = 1,
      .displayTypeCount = kNPDisplayTypes,
      .initialStatus = kNoTimeNoCensor,
      .rolesAlike = 0,
      .itemDescriptionList = kNPItemDescriptions,
      .newSettings = NewSettings,
      .writeSettings = nullptr,
      .readSettings = nullptr,
      .settingsDiffer = NPSettingsDiffer,
      .settingsVersions = {kSurvBlockVersion, 0},
      .readiness = NPReadiness,
      .optionsDialog = OptionsDialogHook,
      .changes = {.newVariables = NPSurvVariablesChanged,
                  .newSettings = NPSurvSettingsChanged,
                  .toss = NPSurvResultsTossed},
      .outputs = nullptr,
      .outputCount = 0,
      .catalogue = kNPCatalogue,
      .catalogueKindCount = SInt32(sizeof kNPCatalogue / sizeof kNPCatalogue[0]),
      .descriptions = nullptr,
      .descriptionCount = 0,
      .resultsSize = sizeof(NPSurvResultRecord),
      .compute = ComputeNPSurvival,
      .freeResults = DisposeNPSurvResultRecord,
      .writeResults = nullptr,
      .readResults = nullptr,
      .resync = nullptr,
      .viewClass = nullptr,
      .setUpVariables = nullptr,
      .variableCallback = NPSurvFillVariable,
      .viewDisplayCallback = NPSurvUpdateViewItem,
      .mappedVariable = nullptr,
      .mapItemNumber = 0,
  };
  return desc;
}

// Entry point for the messages sent to the analysis. Cases with survival rules or the data set in
// them are handled here, some around the inherited handling, and the rest go to DispatchAnalysis
// with NPDescription.
OMStatus TNPSurv(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMDispose: {
      Handle rep = m->data;
      if (ValidRep(rep) && RepOf(rep)->parameters != nullptr && NPSettingsOf(RepOf(rep)->parameters)->dataSet != 0)
      {
        /* The settings are packed: the id goes through a local. */
        ObjectID dataSet = NPSettingsOf(RepOf(rep)->parameters)->dataSet;
        // The data set goes before the inherited dispose, while the settings that hold its id are
        // still at hand.
        OMDisposeObject(&dataSet);
        NPSettingsOf(RepOf(rep)->parameters)->dataSet = dataSet;
      }
      return OMInheritMessage(m);
    }
    case kOMClone: {
      OMCloneMessage& c = OMArgs<OMCloneMessage>(m);
      // The inherited clone makes the new rep, settings included, so it has to succeed before
      // anything in the copy can be adjusted.
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone || c.newData == nullptr || !ValidRep(c.newData)) return status;
      /* The copy's saved results go to a data set of its own: the two
         analyses would otherwise dispose one data set between them. */
      Handle settings = RepOf(c.newData)->parameters;
      if (settings == nullptr || GetHandleSize(settings) < Size(sizeof(NPSurvSettings))) return status;
      // Cleared before a new data set is tried, so that on every path below, failure included, the
      // copy no longer names the original's data set.
      NPSettingsOf(settings)->dataSet = 0;
      if (!NPSettingsOf(settings)->savedResults) return status;
      ObjectID dataSet = 0;
      const OMStatus made = NewResultsDataSet(OMGetObjectDocument(c.newObject), kSurvNamesList, kDataSetNameItem, &dataSet);
      if (made != kOMDone) {
        // A copy without its data set is not handed out: its rep is released and newData cleared,
        // so the caller does not receive a disposed handle.
        TossAnalysisRep(c.newData);
        DisposeHandle(c.newData);
        c.newData = nullptr;
        return made;
      }
      NPSettingsOf(RepOf(c.newData)->parameters)->dataSet = dataSet;
      return status;
    }
    case kOMFlatten: return NPFlattenSettings(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return NPUnflattenSettings(OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return DescribeSurvivalVariable(m, kNPNamesList);
    case kOMResolveStoredIds: {
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      Handle rep = OMGetObjectData(m->target);
      if (rep == nullptr || !ValidRep(rep) || RepOf(rep)->parameters == nullptr) return kOMDone;
      /* The settings are packed: the id is resolved in a local. */
      ObjectID dataSet = NPSettingsOf(RepOf(rep)->parameters)->dataSet;
      // Zero means that the settings name no data set, so there is nothing to resolve.
      if (dataSet == 0) return kOMDone;
      if (SimpleResolutionWErr(&dataSet) != kOMDone) return kAnalysisNotAnswered;
      NPSettingsOf(RepOf(rep)->parameters)->dataSet = dataSet;
      return kOMDone;
    }
    case kOMChangeNotice: return SurvivalChangeNotice(OMArgs<OMChangeNoticeMessage>(m), NPSurvRenameRule);
    case kAnalysisCalculate:
      // The rows are fitted after the calculation because their number is read from the result
      // records.
      return CalculateThen(m, [](Handle rep) { NPSurvFitDataSetRows(rep, RepOf(rep)->parameters); });
    case kAnalysisReestablish: {
      Handle rep = m->data;
      if (ValidRep(rep) && RepOf(rep)->parameters != nullptr && NPSettingsOf(RepOf(rep)->parameters)->dataSet != 0) {
        // The data set is reopened before the skeleton's own handling of the message.
        ReopenResultsDataSet(NPSettingsOf(RepOf(rep)->parameters)->dataSet, kSurvNamesList, kDataSetNameItem);
      }
      return DispatchAnalysis(NPDescription(), m);
    }
    case kAnalysisRoleDescriptions: return NPRoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisCheckVariables: return NPCheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest:
      // NPOutputsWanted dereferences the rep without a check of its own, so it is checked here.
      // The same goes for NPColumnDataSet below.
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return NPOutputsWanted(m->data, OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisColumnDataSet:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return NPColumnDataSet(m->data, OMArgs<ColumnDataSetMessage>(m));
    case kAnalysisPreCalculationNote: SetAnalysisNote(kNPNotesList, 1); return kOMDone;
    case kAnalysisStatusText: return SurvivalStatusText(OMArgs<StatusTextMessage>(m), kNPStatusList);
    // Listed so that it does not reach DispatchAnalysis through the default case.
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kAnalysisOutputHelp: return NPOutputHelp(OMArgs<OutputHelpMessage>(m));
    case kAnalysisRoleSummary: return NPRoleKeys(OMArgs<RoleSummaryMessage>(m));
    case kOptionsNewAnalysis: {
      OptionsDialogMessage& o = OMArgs<OptionsDialogMessage>(m);
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      if (!NPSurvOptionsDialog(m->data, o.parameters, true)) {
        // On cancel the settings copy is released here and its field cleared, so the sender must
        // not expect to find it afterwards.
        DisposeAndClear(&o.parameters);
        return kAnalysisCancelled;
      }
      // Compares the edited copy with the rep's own settings. NPSettingsDiffer leaves out the data
      // set id, so a data set made in the dialog does not count as a change by itself.
      o.changed = NPSettingsDiffer(o.parameters, RepOf(m->data)->parameters) ? 1 : 0;
      return kOMDone;
    }
    default: return DispatchAnalysis(NPDescription(), m);
  }
}

}  // namespace survival
