/*
** The frequency distribution analysis ('FRQD'), its result ('FRQR') and
** display ('FRDD'): settings and their stored form, the variable rules
** (one counted variable, any number of split variables), the catalogue
** and outputs, and the reactions to new variables and settings.
**
** Stored settings (after the analysis's own block, behind the u32 tag):
** i16 intervalCount, u8 userIntervals, u8 reserved, f64 intervalWidth,
** f64 firstIntervalStart, u8 lowerBoundIncluded, nonCumulative, normalFit,
** showCount, showPercent, showRelative, i32 plottedMeasure, 16 zero bytes:
** 50 bytes with the tag. The reader refuses an interval count below 1 and
** a plotted measure outside 0-2, which the tables would index by.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "plugins/basicstat/basicstat_shared.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"

namespace basicstat_frequency {

namespace {

using namespace nbplugin;

constexpr UInt32 kSettingsVersion = 0x00010001;
constexpr UInt32 kPadding = 16;
constexpr UInt32 kHeadingID = 2000;
constexpr UInt32 kFirstOutputID = 2000;
// An output's id is 2000 plus 50 times its display type, so 2050 is type 1 and 2200 is type 4.
// FreqOutputsWanted relies on this to turn ids back into types.
constexpr UInt32 kOutputStep = 50;
// Room for the two fitted curves that can join the requested displays.
constexpr SInt16 kTypeListRoom = 2;

/* ---- Settings ---- */

Handle FreqNewSettings() { return NewFreqDistSettings(); }

// The order and width of these writes are the stored format. ReadSettings repeats them one for
// one, so a change here needs the same change there.
void WriteSettings(BlockWriter& w, Handle settings) {
  const FreqDistSettings s = *SettingsOf(settings);
  w.I16(s.intervalCount);
  w.U8(s.userIntervals);
  w.U8(s.reserved);
  w.F64(s.intervalWidth);
  w.F64(s.firstIntervalStart);
  w.U8(s.lowerBoundIncluded);
  w.U8(s.nonCumulative);
  w.U8(s.normalFit);
  w.U8(s.showCount);
  w.U8(s.showPercent);
  w.U8(s.showRelative);
  w.I32(s.plottedMeasure);
  const UInt8 zero[kPadding] = {};
  w.Bytes(zero, kPadding);
}

// Everything is read into a local block and checked before the handle is allocated. The result is
// null when memory runs out.
Handle ReadSettings(BlockReader& r, UInt32) {
  FreqDistSettings s{};
  s.intervalCount = r.I16();
  s.userIntervals = r.U8();
  s.reserved = r.U8();
  s.intervalWidth = r.F64();
  s.firstIntervalStart = r.F64();
  s.lowerBoundIncluded = r.U8();
  s.nonCumulative = r.U8();
  s.normalFit = r.U8();
  s.showCount = r.U8();
  s.showPercent = r.U8();
  s.showRelative = r.U8();
  s.plottedMeasure = r.I32();
  UInt8 zero[kPadding];
  r.Bytes(zero, kPadding);
  r.Require(s.intervalCount >= 1 && s.plottedMeasure >= 0 && s.plottedMeasure <= 2);
  Handle h = NiceNewHandleClear(sizeof(FreqDistSettings));
  if (h != nullptr) *SettingsOf(h) = s;
  return h;
}

AnalysisStatus FreqReadiness(Handle rep) {
  VarUsage u = RepOf(rep)->usage;
  // Continuous and nominal count together: one of either kind is ready, none or one of each is
  // not. Split variables play no part.
  return CountUsage(u, kRoleContinuous) + CountUsage(u, kRoleNominal) == 1 ? 0 : kNeedsOneVariable;
}

/* ---- Variables ---- */

/* 1001: one counted variable (role 1 or 2) in all; split variables any. */
OMStatus FreqCheckVariables(OMMessage* msg) {
  // The parent goes first, because the loop below looks only at entries tagged kVarAccepted and
  // takes away from that answer.
  OMStatus status = OMInheritMessage(msg);
  CheckVariablesMessage& m = OMArgs<CheckVariablesMessage>(msg);
  if (status != kOMDone || !ValidRep(msg->data)) return status;
  VarUsage offered = m.accepted;
  if (offered == nullptr || UsageCount(offered) < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  // Removing variables cannot exceed the limit of one, so the offer is taken whole without
  // counting.
  if (OffersRemoval(offered)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  VarUsage current = RepOf(msg->data)->usage;
  // Starts from the variables already in use. With one in place, an offer of a continuous and a
  // split variable tags the first for a clone and accepts the second: 1 of 2, so kAcceptSome.
  SInt16 counted = SInt16(CountUsage(current, kRoleContinuous) + CountUsage(current, kRoleNominal));
  SInt16 accepted = 0, looked = 0;
  for (SInt16 i = 1; i <= UsageCount(offered); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(offered, i, &e) || e.tag != kVarAccepted) continue;
    ++looked;
    if (e.role == kRoleContinuous || e.role == kRoleNominal) {
      if (counted >= 1) {
        // The tag is what RejectedVariables later collects. The entry stays in looked but not in
        // accepted, which keeps the verdict from becoming kAcceptAll.
        e.tag = kVarToClone;
        SetUsageEntry(offered, i, &e);
        continue;
      }
      ++counted;
    }
    ++accepted;
  }
  UInt32 verdict = accepted == 0 ? kAcceptNone : accepted == looked ? kAcceptAll : kAcceptSome;
  // The final checks replace the verdict, so they run only when something is left to accept.
  if (verdict != kAcceptNone) verdict = DoFinalVarChecks(offered, current);
  m.acceptance = verdict;
  return kOMDone;
}

/* 1005: what a clone made from the refused variables takes. */
OMStatus RejectedVariables(OMMessage* msg) {
  RejectedVariablesMessage& m = OMArgs<RejectedVariablesMessage>(msg);
  // Cleared first, so each early return leaves the caller without a list.
  m.rejected = nullptr;
  if (m.checked == nullptr) return kAccessNoSubset;
  if (!ValidRep(msg->data)) return kAnalysisNotAnswered;
  // Picks out the entries that FreqCheckVariables tagged for a clone. The rest of the function
  // fills gaps from this analysis's own variables, so the clone has something to count and the
  // same grouping.
  VarUsage reply = ExtractOneAcceptResult(m.checked, kVarToClone);
  if (reply == nullptr) return kAnalysisNotAnswered;
  VarUsage own = RepOf(msg->data)->usage;
  if (own != nullptr) {
    if (CountUsage(reply, kRoleContinuous) + CountUsage(reply, kRoleNominal) == 0) {
      // Only one counted variable is borrowed, a continuous one before a nominal one, because
      // FreqReadiness wants exactly one.
      for (SInt16 role : {kRoleContinuous, kRoleNominal}) {
        bool done = false;
        for (SInt16 i = 1; !done && i <= UsageCount(own); ++i) {
          VarUsageEntry e{};
          if (GetUsageEntry(own, i, &e) && e.role == role) {
            InsertOneVariableIntoUsage(&e, &reply);
            done = true;
          }
        }
        if (done) break;
      }
    }
    // Refused split variables stand on their own. Only when there are none does the clone inherit
    // this analysis's whole set.
    if (CountUsage(reply, kRoleSplit) == 0) {
      for (SInt16 i = 1; i <= UsageCount(own); ++i) {
        VarUsageEntry e{};
        if (GetUsageEntry(own, i, &e) && e.role == kRoleSplit) InsertOneVariableIntoUsage(&e, &reply);
      }
    }
  }
  m.rejected = reply;
  return kOMDone;
}

/* ---- Outputs ---- */

OMStatus FreqOutputsWanted(OMMessage* msg) {
  OutputsOfRequestMessage& m = OMArgs<OutputsOfRequestMessage>(msg);
  m.displayCount = 0;
  m.displayTypes = nullptr;
  Handle rep = msg->data;
  if (!ValidRep(rep) || RepOf(rep)->parameters == nullptr) return kAnalysisNotAnswered;
  const SInt16 kind = m.outputID;
  // An empty request or an unknown kind is answered with no displays, not with an error.
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr ||
      (kind != kOutputOrdinary && kind != kOutputSpecialFirst && kind != kOutputSpecialSecond))
    return kOMDone;
  const bool fit = SettingsOf(RepOf(rep)->parameters)->normalFit != 0;
  // Ids are four bytes each, and the smaller of the stated count and the handle's true size wins:
  // a count of 5 on a 12-byte handle reads 3.
  const SInt32 ids = SInt32(std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4));
  // The two extra places suffice when each histogram is asked for once. With repeated ids the list
  // can fill up, and add then drops the surplus instead of writing past the end.
  const Size room = Size(m.count + (fit ? kTypeListRoom : 0));
  Handle types = NiceNewHandleClear(room * 2);
  if (types == nullptr) return kOMDone;
  SInt16 found = 0;
  auto add = [&](SInt16 t) {
    if (Size(found) < room) reinterpret_cast<SInt16*>(*types)[found++] = t;
  };
  for (SInt32 i = 0; i < ids; ++i) {
    const UInt32 id = reinterpret_cast<const UInt32*>(*m.outputItems)[i];
    // The test for the first id comes before the subtraction, which is unsigned and would wrap to
    // a huge number for a smaller id. 2100 gives 2, and so does any id up to 2149.
    const SInt32 q = id >= kFirstOutputID ? SInt32((id - kFirstOutputID) / kOutputStep) : -1;
    SInt16 type = 0;
    if (kind == kOutputOrdinary && q >= 1 && q <= 4) type = SInt16(q);
    // In this kind the histogram is listed under the bare heading id, which works out as 0 and not
    // as its usual type.
    if (kind == kOutputSpecialFirst && q == 0) type = kHistogram;
    if (kind == kOutputSpecialSecond && (q == 2 || q == 4)) type = SInt16(q);
    if (type == 0) continue;
    add(type);
    // Each curve directly follows its histogram in the list and is asked for only while the normal
    // fit is on.
    if (fit && type == kHistogram) add(kNormalCurve);
    if (fit && type == kStandardizedHistogram) add(kStandardNormalCurve);
  }
  // Shrinks the list to the entries used. If no id matched, the reply is an empty handle with a
  // count of 0.
  if (Size(found) < room) SetHandleSize(types, Size(found) * 2);
  m.displayCount = found;
  m.displayTypes = types;
  return kOMDone;
}

const CatalogueEntry kOrdinaryGroups[] = {{0, kHeadingID, kFreqNames, 1, 0}};
// The ids must keep to the 50-step scheme, since FreqOutputsWanted computes the display type from
// them.
const CatalogueEntry kOrdinaryOutputs[] = {
    {kHeadingID, 2050, kFreqOutputNames, 1, 0},
    {kHeadingID, 2100, kFreqOutputNames, 2, 1},
    {kHeadingID, 2150, kFreqOutputNames, 3, 0},
    {kHeadingID, 2200, kFreqOutputNames, 4, 0},
};
// One output without a group above it, carrying id 2000. That is why FreqOutputsWanted reads a
// quotient of 0 as the histogram for this kind.
const CatalogueEntry kFirstOutputs[] = {{0, kHeadingID, kFreqOutputNames, 2, 1}};
const CatalogueEntry kSecondGroups[] = {{0, kHeadingID, kFreqOutputNames, 5, 0}};
const CatalogueEntry kSecondOutputs[] = {
    {kHeadingID, 2100, kFreqOutputNames, 2, 1},
    {kHeadingID, 2200, kFreqOutputNames, 4, 1},
};
// The group and output counts are written by hand and must match the arrays above: 1 and 4, none
// and 1, 1 and 2.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 4, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kFirstOutputs},
    {kOutputSpecialSecond, 1, kSecondGroups, 2, kSecondOutputs},
};
// Kind and id together form the key, because id 2000 appears under all three kinds with different
// help texts.
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 2000, kFreqHelp, 1},     {kOutputOrdinary, 2050, kFreqHelp, 2},
    {kOutputOrdinary, 2100, kFreqHelp, 3},     {kOutputOrdinary, 2150, kFreqHelp, 4},
    {kOutputOrdinary, 2200, kFreqHelp, 5},     {kOutputSpecialFirst, 2000, kFreqHelp, 3},
    {kOutputSpecialSecond, 2000, kFreqHelp, 6}, {kOutputSpecialSecond, 2100, kFreqHelp, 3},
    {kOutputSpecialSecond, 2200, kFreqHelp, 5},
};

/* ---- 1021 ---- */

void EveryResult(Handle rep, void (*each)(ObjectID result, Handle rep, uintptr_t argument), uintptr_t argument) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    // The entry is copied, and the table is looked up again on each round, so no pointer into the
    // rep's block is held while the callback runs.
    const AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    if (e.result != 0) each(e.result, rep, argument);
  }
}

// Works out how the variable set changes, lets the results adjust where their kind or grouping
// changes, then discards them all and asks for a recalculation.
void FreqNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  if (m.argument != nullptr) AnalysisSyncVarDependencies(rep, next, replace);
  // Read after the dependency call, so the comparison uses the usage as that call leaves it.
  VarUsage current = RepOf(rep)->usage;
  FreqVarChange change{};
  const SInt16 new1 = GetNewUsageCount(current, next, replace, kRoleContinuous);
  const SInt16 new2 = GetNewUsageCount(current, next, replace, kRoleNominal);
  const SInt16 new8 = GetNewUsageCount(current, next, replace, kRoleSplit);
  // True as well when no variable is in use yet, since it only tests that there is no nominal one.
  change.wasContinuous = CountUsage(current, kRoleNominal) == 0;
  change.willBeNominal = new2 > 0;
  // The two flags describe opposite kinds, so equal values mean the kind flips. Continuous to
  // nominal gives true and true, nominal to continuous gives false and false.
  change.countedChanged = new1 != CountUsage(current, kRoleContinuous) || change.wasContinuous == change.willBeNominal;
  change.splitChanged = new8 != CountUsage(current, kRoleSplit);
  change.newSplitCount = new8;
  // Runs before the results are tossed, as it needs them in place. The record is on the stack and
  // is passed by address, so it is good only during these calls.
  if (change.wasContinuous == change.willBeNominal || (change.splitChanged && new8 == 0))
    EveryResult(rep, [](ObjectID r, Handle h, uintptr_t a) { SyncResultForNewVars(r, h, a); },
                reinterpret_cast<uintptr_t>(&change));
  TossAllResults(rep);
  m.recalculate = 1;
  /* The displays' titles and axis labels name the counted variable: they
     hear of the change through this record, as the reply's own rules for
     update kind 2 expect. The outputs are built before the first
     variables arrive, so without it the labels keep no name. */
  m.updateOutputs = 1;
  // The reply outlives this function, so it gets a heap copy and not the local record. If memory
  // runs out the displays receive null, and the recalculation still goes ahead.
  Ptr copy = NiceNewPtr(sizeof change);
  if (copy != nullptr) std::memcpy(copy, &change, sizeof change);
  m.changeData = copy;
}

// Sorts a settings change by cost: new intervals discard the results, a new cumulation or fit
// adjusts them, and new columns or a new plotted measure only update the outputs.
void NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  // Leaves the replies as FreqChangeKind cleared them, so nothing is recalculated or updated.
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return;
  const FreqDistSettings old = *SettingsOf(RepOf(rep)->parameters), now = *SettingsOf(next);
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  const bool histogram = DisplayIsRequested(requests, kHistogram);
  const bool standardized = DisplayIsRequested(requests, kStandardizedHistogram);
  // Fitted curves exist only beside a histogram, so the list holds one curve for each histogram
  // kind requested, to be added or dropped with the fit.
  if (old.normalFit != now.normalFit && (histogram || standardized)) {
    Handle list = NewHandleClear(2 * 2);
    SInt16 count = 0;
    if (list != nullptr) {
      if (histogram) reinterpret_cast<SInt16*>(*list)[count++] = kNormalCurve;
      if (standardized) reinterpret_cast<SInt16*>(*list)[count++] = kStandardNormalCurve;
      // Cut to the entries used, as one requested histogram fills only one of the two places.
      SetHandleSize(list, Size(count) * 2);
    }
    if (now.normalFit) {
      m.addTypes = list;
      m.addCount = count;
    } else {
      m.dropTypes = list;
      m.dropCount = count;
    }
  }
  FreqParChange c{};
  c.cumulationChanged = old.nonCumulative != now.nonCumulative;
  c.normalFitChanged = old.normalFit != now.normalFit;
  c.columnsChanged = old.showCount != now.showCount || old.showPercent != now.showPercent ||
                     old.showRelative != now.showRelative;
  c.measureChanged = old.plottedMeasure != now.plottedMeasure;
  c.intervalCountChanged = old.intervalCount != now.intervalCount;
  // Written as a negated equality so that a not-a-number width or start counts as changed. A plain
  // != would give the same answer, but < and > would not.
  c.userIntervalsChanged = old.userIntervals != now.userIntervals || !(old.intervalWidth == now.intervalWidth) ||
                           !(old.firstIntervalStart == now.firstIntervalStart);
  c.boundChanged = old.lowerBoundIncluded != now.lowerBoundIncluded;
  // Not each change needs new numbers. Switching the fit on or going from non-cumulative to
  // cumulative does; switching the fit off or going back does not.
  c.refinish = (c.normalFitChanged && now.normalFit) || (c.cumulationChanged && old.nonCumulative) ||
               c.intervalCountChanged || c.userIntervalsChanged || c.boundChanged;
  // Other intervals or another bound rule put values into different classes, so no result can be
  // kept.
  if (c.intervalCountChanged || c.userIntervalsChanged || c.boundChanged) {
    TossAllResults(rep);
  } else if (c.cumulationChanged || c.normalFitChanged) {
    if (c.refinish) {
      // The change is announced before the status is altered, and only when the results must be
      // finished again.
      OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
      RepOf(rep)->status = kAnalysisNoResults;
    }
    EveryResult(rep, [](ObjectID r, Handle h, uintptr_t a) { SyncResultForNewPars(r, h, a); },
                reinterpret_cast<uintptr_t>(&c));
  }
  m.recalculate = c.refinish;
  m.updateOutputs = 1;
  Ptr copy = NiceNewPtr(sizeof c);
  if (copy != nullptr) std::memcpy(copy, &c, sizeof c);
  m.changeData = copy;
}

// Prepares each result's display for fresh results. The results are tossed last, because the loop
// reads the display ids from their entries.
void TossReaction(Handle rep, ChangeKindMessage& m) {
  m.updateOutputs = 1;
  m.recalculate = 1;
  // Settings may be absent here, in which case no fitted curves are treated.
  const bool fit = RepOf(rep)->parameters != nullptr && SettingsOf(RepOf(rep)->parameters)->normalFit;
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display == 0) continue;
    for (SInt16 type : {kHistogram, kStandardizedHistogram, kPieChart}) {
      // Displays that were not requested are passed over, and their curves with them.
      if (!DisplayIsRequested(requests, type)) continue;
      SyncADItems(display, UInt16(type), 1, kADViewDisplays);
      // The pie chart has no fitted curve. Each histogram is paired with its own: the plain one
      // with kNormalCurve, the standardized one with kStandardNormalCurve.
      if (fit && type != kPieChart)
        SyncADItems(display, UInt16(type == kHistogram ? kNormalCurve : kStandardNormalCurve), 1, kADViewDisplays);
    }
    DisposeOneADItem(display, 2, 1, kADResultVariables);
    DisposeOneADType(display, 7, kADResultVariables);
  }
  TossAllResults(rep);
}

OMStatus FreqChangeKind(OMMessage* msg) {
  Handle rep = msg->data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  ChangeKindMessage& m = OMArgs<ChangeKindMessage>(msg);
  // Wipes the replies first, so each reaction needs to set only the fields that apply to it.
  basicstat::ClearChangeReplies(m);
  switch (m.kind) {
    case kUpdateNewVariables: FreqNewVariables(rep, m); break;
    case kUpdateNewParameters: NewSettingsReaction(rep, m); break;
    case kUpdateResynchronise: TossReaction(rep, m); break;
    default: return kAnalysisNotAnswered;
  }
  // Set only for the kinds handled above. Any other kind returns before this with its replies
  // cleared.
  m.rep = rep;
  return kOMDone;
}

// Flags are only raised here, not lowered, so calls for several renamed variables add up. A
// nominal variable raises flag 0 as a continuous one does, and flag 1 besides.
void RenameFlags(SInt16 role, UInt8 flags[4]) {
  if (role == kRoleContinuous) flags[0] = 1;
  if (role == kRoleNominal) flags[0] = flags[1] = 1;
  if (role == kRoleSplit) flags[2] = flags[3] = 1;
}

// A type not named here falls to the table view class, so a new chart type needs a case of its
// own.
ClassID FreqViewClass(SInt16 type) {
  switch (type) {
    case kHistogram:
    case kStandardizedHistogram: return 131;
    case kPieChart: return 132;
    case kNormalCurve:
    case kStandardNormalCurve: return 135;
    default: return kTableViewClass;
  }
}

// Describes this analysis to the shared dispatchers. The null hooks for changes, outputs, variable
// set-up and mapping match messages that the three handlers at the end of the file answer
// themselves, before a dispatcher sees them.
const AnalysisClassDesc kDesc = {
    .analysisCode = kFreqCode,
    .resultCode = kFreqResultCode,
    .displayCode = kFreqDisplayCode,
    .nameID = kFreqNameID,
    .privateSize = sizeof(FreqOutputFlags),
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = 6,
    .initialStatus = kFreqInitialStatus,
    .rolesAlike = 1,
    .itemDescriptionList = kFreqItemHelp,
    .newSettings = FreqNewSettings,
    .writeSettings = WriteSettings,
    .readSettings = ReadSettings,
    .settingsDiffer = FreqDistSettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = FreqReadiness,
    .optionsDialog = DoFreqDistDialog,
    .changes = {.newVariables = nullptr, .newSettings = nullptr, .toss = nullptr},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(FreqDistResults),
    .compute = ComputeFreqDist,
    .freeResults = FreeFreqDistResults,
    .writeResults = FlattenFreqDistResults,
    .readResults = UnflattenFreqDistResults,
    .resync = ResyncFreqDist,
    .viewClass = FreqViewClass,
    .setUpVariables = nullptr,
    .variableCallback = FillFreqVariable,
    .viewDisplayCallback = FillFreqViewDisplay,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

}  // namespace

// The block starts cleared, so what is not set here is 0: no user intervals, no normal fit, no
// percent or relative column and plotted measure 0. The interval count must be set, since
// ReadSettings accepts nothing below 1.
Handle NewFreqDistSettings(void) {
  Handle h = NiceNewHandleClear(sizeof(FreqDistSettings));
  if (h == nullptr) return nullptr;
  FreqDistSettings& s = *SettingsOf(h);
  s.intervalCount = kDefaultIntervals;
  s.lowerBoundIncluded = 1;
  s.nonCumulative = 1;
  s.showCount = 1;
  return h;
}

Boolean FreqDistSettingsDiffer(Handle a, Handle b) {
  const FreqDistSettings& x = *SettingsOf(a);
  const FreqDistSettings& y = *SettingsOf(b);
  // The reserved byte is stored but not compared, so it cannot make a dialog look changed. A
  // not-a-number width or start differs even from itself.
  return x.intervalCount != y.intervalCount || x.userIntervals != y.userIntervals ||
         !(x.intervalWidth == y.intervalWidth) || !(x.firstIntervalStart == y.firstIntervalStart) ||
         x.lowerBoundIncluded != y.lowerBoundIncluded || x.nonCumulative != y.nonCumulative ||
         x.normalFit != y.normalFit || x.showCount != y.showCount || x.showPercent != y.showPercent ||
         x.showRelative != y.showRelative || x.plottedMeasure != y.plottedMeasure;
}

}  // namespace basicstat_frequency

// Messages with rules of their own are caught here, and the rest goes to the shared dispatcher
// with kDesc. A case added here takes its message away from the dispatcher.
OMStatus TFreqDist(OMMessage* m) {
  using namespace basicstat_frequency;
  switch (m->code) {
    case kAnalysisCheckVariables: return FreqCheckVariables(m);
    case kAnalysisRejectedVariables: return RejectedVariables(m);
    case kAnalysisOutputsOfRequest: return FreqOutputsWanted(m);
    case kAnalysisChangeKind: return FreqChangeKind(m);
    case kAnalysisHeadingCount: {
      auto& c = OMArgs<OutputItemCountMessage>(m);
      // An output kind the catalogue does not know is passed back as not answered, not as a count
      // of 0.
      return nbplugin::AnswerCatalogueGroups(c.outputID, &c.count) ? kOMDone : kAnalysisNotAnswered;
    }
    case kOMChangeNotice:
      return nbplugin::RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), RenameFlags, nullptr);
    default: return nbplugin::DispatchAnalysis(kDesc, m);
  }
}

// Only stored references and the curve messages are special to this result. Computing, storing and
// freeing run through the functions named in kDesc.
OMStatus TFreqDistResult(OMMessage* m) {
  using namespace basicstat_frequency;
  switch (m->code) {
    case kOMResolveStoredIds: return FreqResolveReferences(m);
    case kResultCurveRequest: return FreqCurveRequest(m);
    case kResultCurveRelease: return FreqCurveRelease(m);
    default: return nbplugin::DispatchResult(kDesc, m);
  }
}

OMStatus TFreqDistDisplay(OMMessage* m) {
  using namespace basicstat_frequency;
  switch (m->code) {
    case kDisplayBuild: return FreqDisplayBuild(m);
    // Both mapping messages share one handler, which gets the whole message and so can tell them
    // apart by its code.
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return FreqMapSpecs(m);
    case kDisplayDescribeItem: return FreqItemDescription(m);
    default: return nbplugin::DispatchDisplay(kDesc, m);
  }
}
