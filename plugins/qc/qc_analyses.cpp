/*
** The four control-chart analysis classes (c/u, p/np, individuals,
** subgroup). They share one skeleton, DispatchChart, driven by the
** family's record: creation with the family's defaults, the chart's own
** stored block, roles and the variable check, readiness, the catalogue
** and the mapping of chosen outputs to display types, notes and status
** texts. Everything else goes to the family base.
**
** Catalogue ids: with b the family's base for the output kind asked, the
** analysis is b, output group g is b + 100g, item j of group g is
** b + 100g + 10j and the summary b + 100(G + 1). Group g owns display
** types 5(g - 1) + 1 to 5(g - 1) + 5 (four graphs, then its table).
*/
#include <algorithm>
#include <cstring>

#include "analysis_display.h"
#include "memory_wrappers.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/qc/qc_classes.h"
#include "string_store.h"
#include "variable_usage.h"

namespace qc {

namespace {

// The first string of a list holds the family's own name in its names list, and the note text in
// its notes list.
constexpr SInt16 kNameItem = 1;
// This stride stays 5 even for the output kind that lists four items, so a graph has the same
// display type whichever kind asked for it.
constexpr SInt16 kTypesPerGroup = 5;
// Follows the five item names, which sit at positions 2 to 6 of the same list because item j is
// read from position j + 1.
constexpr SInt16 kSummaryNameItem = 7;
/* Role names and letters of the program (STR# 1105, 1106). */
constexpr SInt16 kRoleNameMeasure = 1;
constexpr SInt16 kRoleNameRemove = 12;
constexpr SInt16 kRoleNameSplit = 8;

// The second special kind has no table, so its groups end after the fourth graph. Counting,
// lookup, help and mapping all depend on this one number.
SInt16 ItemsPerGroup(SInt16 kind) { return kind == kOutputSpecialSecond ? 4 : 5; }

/* The family's catalogue base for an output kind; 0 for a kind it does
   not offer. */
UInt32 CatalogueBase(const FamilyInfo& f, SInt16 kind) {
  // Callers treat 0 as "kind not offered" and stop there, so a family can leave a kind out by
  // keeping 0 in its record.
  switch (kind) {
    case kOutputOrdinary: return f.catalogueBase[0];
    case kOutputSpecialSecond: return f.catalogueBase[1];
    case kQCOutputKind: return f.catalogueBase[2];
    default: return 0;
  }
}

/* ---- Creation ---- */

OMStatus CreateChartAnalysis(ChartFamily family, Handle rep, ObjectID analysis, const AnalysisInitRecord* init) {
  // Runs both for a new object and for kOMInitializeData, which passes a null init. The common
  // part of the rep is set up first; the chart's settings and initial status are stored only once
  // that has succeeded and the block has been allocated.
  const FamilyInfo& f = InfoOf(family);
  OMStatus status = InitAnalysisRep(rep, analysis, OMLookupClassName(f.resultCode), OMLookupClassName(f.displayCode),
                                    f.privateSize, f.firstFlag, f.secondFlag, f.displayTypeCount, init);
  if (status != kOMDone) return status;
  // The block is cleared, so a field the defaults leave alone reads as 0. Its size depends on the
  // family.
  Handle settings = NiceNewHandleClear(Size(ChartSettingsSize(family)));
  if (settings == nullptr) return memFullErr;
  SetDefaultChartSettings(family, *settings);
  // From here the rep refers to the block; the options dialog compares against it and the output
  // mapping reads it.
  RepOf(rep)->parameters = settings;
  RepOf(rep)->status = f.initialStatus;
  return kOMDone;
}

OMStatus Create(ChartFamily family, OMCreateMessage& m) {
  // The callback has no family parameter, so the lambda captures it.
  return nbplugin::CreateAnalysisRep(m, [family](ObjectID analysis, Handle rep, const AnalysisInitRecord* init) {
    return CreateChartAnalysis(family, rep, analysis, init);
  });
}

OMStatus Unflatten(ChartFamily family, UnflattenMessage& m) {
  // The levels below read their blocks before the chart's own, the same order in which kOMFlatten
  // writes them. Changing one side alone would misread the stream.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  status = ValidRep(m.data) ? UnflattenChartPart(family, m.data, m.stream) : InfoOf(family).badRep;
  // Reached only when this level fails, including for an invalid rep. A failure further down has
  // already returned above, and the family base calls DropUnreadLevel for its own part.
  if (status != kOMDone) DropUnreadLevel(m);
  return status;
}

/* ---- Variables ---- */

OMStatus DescribeUse(ChartFamily family, DescribeVariableUseMessage& m) {
  // The inherited answer is completed first, then its extra text is replaced by the family's name.
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  m.extra = SSNewStringFromRes(m.store, SInt16(InfoOf(family).base + kFamilyNames), kNameItem);
  return kOMDone;
}

OMStatus CheckVariables(ChartFamily family, CheckVariablesMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return InfoOf(family).badRep;
  // False means no sample size role: an offered variable that asks for it is treated as
  // continuous. Only the individuals and subgroup charts come here.
  CheckOfferedVariables(rep, false, m.usage, &m.accepted, &m.acceptance, &m.copied);
  // The final checks need a list to work on, and after kAcceptNone there may be none, for instance
  // when nothing was offered or the copy could not be made.
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, RepOf(rep)->usage);
  return kOMDone;
}

// Returns 0 when the chart can be calculated, otherwise the status that names what is still to be
// assigned. Only the roles present in the usage matter, not the variables themselves.
AnalysisStatus ChartReadiness(ChartFamily family, Handle rep) {
  VarUsage usage = RepOf(rep)->usage;
  const bool measure = CountUsage(usage, kRoleContinuous) > 0;
  const bool identifier = CountUsage(usage, kRoleNominal) > 0;
  const bool size = CountUsage(usage, kRoleSampleSize) > 0;
  switch (family) {
    case kChartCU:
    case kChartIndividual: return measure ? 0 : kNeedsVariables;
    case kChartPNP:
      // For p/np, a measure alone asks for a size or identifier, a size or identifier alone asks
      // for variables, and an empty usage gets the text that covers both.
      if (measure) return size || identifier ? 0 : kPNPNeedsSizeOrIdentifier;
      return size || identifier ? kNeedsVariables : kPNPNeedsVariables;
    case kChartSubgroup:
      if (measure) return identifier ? 0 : kNeedsSubgroupVariable;
      return identifier ? kNeedsVariables : kNeedsBothVariables;
  }
  return kNeedsVariables;
}

OMStatus Readiness(ChartFamily family, ReadinessMessage& m) {
  if (!ValidRep(m.header.data)) return InfoOf(family).badRep;
  m.status = ChartReadiness(family, m.header.data);
  return kOMDone;
}

/* 1000: the attribute charts' roles. Names longer than the record's 31
   characters are cut to fit. */
void DescribeChartRoles(ChartFamily family, SInt16* count, Handle* entries) {
  // List and item locate the role's name, role is the code reported, and letter is the position in
  // the key letter list. The remove row uses its name's position for the letter, where the other
  // rows use their role code.
  struct {
    SInt16 list, item, role, letter;
    UInt8 kind;
  } const roles[] = {{kAnalysisRoleNamesList, kRoleNameMeasure, kRoleContinuous, kRoleContinuous, 0},
                     {kAttributeRoleNames, InfoOf(family).sampleSizeRoleName, kRoleSampleSize, kRoleSampleSize, 0},
                     {kAnalysisRoleNamesList, kRoleNameRemove, kRoleRemove, kRoleNameRemove, 3},
                     {kAnalysisRoleNamesList, kRoleNameSplit, kRoleSplit, kRoleSplit, 1}};
  constexpr SInt16 kCount = sizeof roles / sizeof roles[0];
  *count = 0;
  *entries = NiceNewHandleClear(kCount * Size(sizeof(RoleDescription)));
  // The count is still 0 here, so a failed allocation yields an empty answer with a null handle.
  if (*entries == nullptr) return;
  for (SInt16 i = 0; i < kCount; ++i) {
    RoleDescription d{};
    Str255 name = {0};
    GetIndString(name, roles[i].list, roles[i].item);
    // Byte 0 of a Pascal string is its length. A 40-character name is stored with length 31 and
    // its first 31 characters.
    const UInt8 length = name[0] > 31 ? 31 : name[0];
    d.name[0] = length;
    std::memcpy(d.name + 1, name + 1, length);
    d.role = roles[i].role;
    Str255 letter = {0};
    GetIndString(letter, kAnalysisRoleKeysList, roles[i].letter);
    d.keyLetter = letter[0] > 0 ? letter[1] : 0;
    d.shown = 1;
    d.kind = roles[i].kind;
    // The entry is built in a local and the handle dereferenced only now, because reading the
    // strings can move memory and leave an earlier pointer stale.
    reinterpret_cast<RoleDescription*>(**entries)[i] = d;
  }
  *count = kCount;
}

/* ---- Options ---- */

OMStatus AnswerOptionsDialog(ChartFamily family, OptionsDialogMessage& m) {
  // The dialog edits the caller's copy, never the settings in the rep. On acceptance the copy
  // stays in the message with a flag telling whether it differs; on cancel it is disposed and the
  // field cleared.
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  Handle copy = m.parameters;
  bool accepted = false;
  // A missing block, or one shorter than the family's settings, never reaches the dialog and ends
  // as a cancel.
  if (copy != nullptr && GetHandleSize(copy) >= Size(ChartSettingsSize(family))) {
    /* The sub-dialogs receive pointers into the copy. */
    const SInt8 state = HGetState(copy);
    HLock(copy);
    accepted = RunChartOptionsDialog(family, copy, RepOf(rep)->analysis);
    // Restoring the saved state, rather than unlocking, keeps a lock the caller may already have
    // held.
    HSetState(copy, state);
  }
  if (!accepted) {
    DisposeAndClear(&m.parameters);
    return kAnalysisCancelled;
  }
  Handle settings = RepOf(rep)->parameters;
  // A rep without settings has nothing to compare with, so it counts as changed.
  m.changed = settings == nullptr || ChartSettingsDiffer(family, *settings, *copy) ? 1 : 0;
  return kOMDone;
}

OMStatus StatusText(ChartFamily family, StatusTextMessage& m) {
  // Statuses 550 to 599 belong to the family and map to strings 1 to 50, so 552 reads string 3.
  // Other values get the common texts.
  if (m.status >= 550 && m.status <= 599) {
    m.extra = 0;
    GetIndString(m.text, SInt16(InfoOf(family).base + kFamilyStatusTexts), SInt16(m.status - 549));
    return kOMDone;
  }
  return CommonStatusText(m);
}

OMStatus RoleDescriptions(ChartFamily family, OMMessage* m) {
  // The individuals and subgroup charts leave this question to the level below.
  if (!IsAttributeChart(family)) return OMInheritMessage(m);
  auto& r = OMArgs<RoleDescriptionsMessage>(m);
  DescribeChartRoles(family, &r.count, &r.descriptions);
  return kOMDone;
}

}  // namespace

/* ---- Catalogue ---- */

OMStatus CountCatalogueHeadings(ChartFamily family, OutputItemCountMessage& m) {
  if (CatalogueBase(InfoOf(family), m.outputID) == 0) return kAnalysisNotAnswered;
  // One heading for the analysis itself plus one for each group; the summary is an entry, not a
  // heading.
  m.count = SInt16(InfoOf(family).groups + 1);
  return kOMDone;
}

OMStatus GetCatalogueHeading(ChartFamily family, OutputItemMessage& m) {
  const FamilyInfo& f = InfoOf(family);
  const UInt32 b = CatalogueBase(f, m.outputID);
  if (b == 0 || m.index < 1 || m.index > f.groups + 1) return kAnalysisNotAnswered;
  const SInt16 names = SInt16(f.base + kFamilyNames);
  // The first heading is the root: parent 0 and key b, which the group headings then name as their
  // parent.
  if (m.index == 1) {
    m.parentKey = 0;
    m.key = b;
    GetIndString(m.name, names, kNameItem);
    m.selectable = 0;
    return kOMDone;
  }
  const SInt16 g = SInt16(m.index - 1);
  m.parentKey = b;
  m.key = b + 100 * UInt32(g);
  // The names list holds the family name, then G group names, then G names for the second special
  // kind. With G = 3, group 2 reads string 3 normally and string 6 for that kind.
  GetIndString(m.name, names, SInt16(m.outputID == kOutputSpecialSecond ? g + 1 + f.groups : g + 1));
  // Bit g - 1 of the record's mask belongs to group g, so binary 101 marks groups 1 and 3.
  m.selectable = (f.defaultGroups >> (g - 1)) & 1;
  return kOMDone;
}

OMStatus CountCatalogueEntries(ChartFamily family, OutputItemCountMessage& m) {
  const FamilyInfo& f = InfoOf(family);
  if (CatalogueBase(f, m.outputID) == 0) return kAnalysisNotAnswered;
  const SInt16 entries = SInt16(f.groups * ItemsPerGroup(m.outputID));
  // Three groups give 3 * 5 + 1 = 16 entries with the summary, or 3 * 4 = 12 for the second
  // special kind.
  m.count = m.outputID == kOutputSpecialSecond ? entries : SInt16(entries + 1);
  return kOMDone;
}

OMStatus GetCatalogueEntry(ChartFamily family, OutputItemMessage& m) {
  const FamilyInfo& f = InfoOf(family);
  const UInt32 b = CatalogueBase(f, m.outputID);
  const SInt16 j = ItemsPerGroup(m.outputID);
  const SInt16 entries = SInt16(f.groups * j);
  // Must agree with CountCatalogueEntries, or the last entries would be refused or indexes past
  // the end accepted.
  const SInt16 count = m.outputID == kOutputSpecialSecond ? entries : SInt16(entries + 1);
  if (b == 0 || m.index < 1 || m.index > count) return kAnalysisNotAnswered;
  // The one index past the groups is the summary. It hangs directly from the root, not from a
  // group.
  if (m.index > entries) {
    m.parentKey = b;
    m.key = b + 100 * UInt32(f.groups + 1);
    GetIndString(m.name, kCatalogueNames, kSummaryNameItem);
    m.selectable = 0;
    return kOMDone;
  }
  // Indexes run through the groups in turn. With five items per group, index 8 gives group 2, item
  // 3 and key b + 230.
  const UInt32 g = UInt32((m.index - 1) / j + 1);
  const UInt32 item = UInt32((m.index - 1) % j + 1);
  m.parentKey = b + 100 * g;
  m.key = b + 100 * g + 10 * item;
  GetIndString(m.name, kCatalogueNames, SInt16(item + 1));
  // Only the first graph of each group is marked.
  m.selectable = item == 1 ? 1 : 0;
  return kOMDone;
}

OMStatus GetCatalogueHelp(ChartFamily family, OutputHelpMessage& m) {
  const FamilyInfo& f = InfoOf(family);
  const UInt32 b = CatalogueBase(f, m.outputID);
  m.listID = 0;
  m.item = 0;
  if (b == 0) return kAnalysisNotAnswered;
  m.listID = SInt16(f.base + kFamilyCatalogueHelp);
  // The keys are unsigned, so subtracting b from a smaller key would wrap to a huge group number.
  // Item 0 is left as the answer.
  if (m.key < b) return kOMDone;
  const SInt32 G = f.groups;
  // Undoes the key arithmetic: b + 230 gives g = 2 and j = 3.
  const SInt32 g = SInt32((m.key - b) / 100);
  const SInt32 j = SInt32((m.key - b - 100 * UInt32(g)) / 10);
  const bool tables = m.outputID != kOutputSpecialSecond;
  // The help list holds 5G entry texts, then the summary, the analysis and the groups. With G = 3
  // the summary is 16, the analysis 17, group 2 is 19 and key b + 230 is 8. A key that fits no
  // case keeps item 0.
  if (m.key == b)
    m.item = SInt16(5 * G + 2);
  else if (tables && m.key == b + 100 * UInt32(G + 1))
    m.item = SInt16(5 * G + 1);
  else if (g >= 1 && g <= G && m.key == b + 100 * UInt32(g))
    m.item = SInt16(5 * G + 2 + g);
  else if (g >= 1 && g <= G && j >= 1 && j <= ItemsPerGroup(m.outputID))
    m.item = SInt16(5 * (g - 1) + j);
  return kOMDone;
}

void MapOutputsToDisplayTypes(ChartFamily family, Handle rep, OutputsOfRequestMessage& m) {
  const FamilyInfo& f = InfoOf(family);
  // Cleared first, so each early return leaves a count of 0 and a null list.
  m.displayCount = 0;
  m.displayTypes = nullptr;
  const UInt32 b = CatalogueBase(f, m.outputID);
  if (b == 0 || m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr) return;
  // Holds the types that settings switch on without a chosen output: capability, for variable
  // charts only, and the test definitions. Each is skipped when the rep's requests already contain
  // it.
  SInt16 automatic[2] = {};
  SInt16 autoCount = 0;
  if (ValidRep(rep) && RepOf(rep)->parameters != nullptr) {
    Handle settings = RepOf(rep)->parameters;
    const DisplayRequestBlock* requests = &RepOf(rep)->requests;
    if (const QCVariableSettings* v = IsVariableChart(family) ? VariableOf(settings) : nullptr) {
      const CapabilitySettings& c = v->capabilitySettings;
      if ((c.showIndices || c.showPercentages) && !DisplayIsRequested(requests, f.capabilityType))
        automatic[autoCount++] = f.capabilityType;
    }
    const QCCommonSettings* s = CommonOf(settings);
    if (s != nullptr && s->tests.showTestDefinitions && !DisplayIsRequested(requests, f.testDefinitionsType))
      automatic[autoCount++] = f.testDefinitionsType;
  }
  // An id takes 4 bytes. Limiting the loop to what the handle really holds keeps a too large count
  // from reading past its end.
  const SInt32 ids = SInt32(std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4));
  // An id yields at most one type, so this size is enough for the worst case.
  Handle types = NiceNewHandleClear(Size(m.count + autoCount) * 2);
  if (types == nullptr) return;
  const SInt32 perGroup = ItemsPerGroup(m.outputID);
  SInt16 written = 0;
  for (SInt32 i = 0; i < ids; ++i) {
    const UInt32 id = reinterpret_cast<const UInt32*>(*m.outputItems)[i];
    // Guards the unsigned subtraction below against wrapping.
    if (id < b) continue;
    const SInt32 g = SInt32((id - b) / 100);
    const SInt32 j = SInt32((id - b - 100 * UInt32(g)) / 10);
    SInt16 type = 0;
    if (g >= 1 && g <= f.groups && j >= 1 && j <= perGroup)
      type = SInt16(kTypesPerGroup * (g - 1) + j);
    else if (m.outputID != kOutputSpecialSecond && g == f.groups + 1)
      type = f.summaryType;
    // Root and group headings leave type 0 and are dropped. Id b + 230 becomes 5 * 1 + 3 = 8.
    if (type != 0) reinterpret_cast<SInt16*>(*types)[written++] = type;
  }
  for (SInt16 i = 0; i < autoCount; ++i) reinterpret_cast<SInt16*>(*types)[written++] = automatic[i];
  // Gives back the slots of dropped ids, so the handle's size matches the count.
  if (Size(written) * 2 < GetHandleSize(types)) SetHandleSize(types, Size(written) * 2);
  m.displayCount = written;
  m.displayTypes = types;
}

/* ---- The shared dispatcher ---- */

OMStatus DispatchChart(ChartFamily family, OMMessage* m) {
  // Messages not listed here go to the family base through the default case, so a new case takes
  // that message away from the base unless it inherits explicitly.
  const FamilyInfo& f = InfoOf(family);
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(family, OMArgs<OMCreateMessage>(m));
    case kOMInitializeData:
      if (!ValidRep(m->data)) return f.badRep;
      return CreateChartAnalysis(family, m->data, m->target, nullptr);
    case kOMFlatten: {
      if (!ValidRep(m->data)) return f.badRep;
      // The inherited blocks go to the stream before the chart's part; Unflatten relies on this
      // order.
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      return FlattenChartPart(family, m->data, OMArgs<FlattenMessage>(m).stream);
    }
    case kOMUnflatten: return Unflatten(family, OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return DescribeUse(family, OMArgs<DescribeVariableUseMessage>(m));
    case kOMChangeNotice:
      return HandleVariableChanges(family, m->target, m->data, OMArgs<OMChangeNoticeMessage>(m).enquirer);
    case kAnalysisRoleDescriptions: return RoleDescriptions(family, m);
    case kAnalysisCheckVariables:
      // The attribute base does this check itself, with the sample size role allowed.
      if (IsAttributeChart(family)) return OMInheritMessage(m);
      return CheckVariables(family, OMArgs<CheckVariablesMessage>(m));
    case kAnalysisReadiness: return Readiness(family, OMArgs<ReadinessMessage>(m));
    case kAnalysisOptionsDialog: return AnswerOptionsDialog(family, OMArgs<OptionsDialogMessage>(m));
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    case kAnalysisOutputsOfRequest:
      MapOutputsToDisplayTypes(family, m->data, OMArgs<OutputsOfRequestMessage>(m));
      return kOMDone;
    case kAnalysisChangeKind:
      if (!ValidRep(m->data)) return f.badRep;
      return ChartChangeNotice(family, m->data, OMArgs<ChangeKindMessage>(m));
    case kAnalysisPreCalculationNote: SetAnalysisNote(SInt16(f.base + kFamilyNotes), kNameItem); return kOMDone;
    case kAnalysisStatusText: return StatusText(family, OMArgs<StatusTextMessage>(m));
    case kAnalysisHasOutputGroup: return kOMDone;
    case kAnalysisHeadingCount: return CountCatalogueHeadings(family, OMArgs<OutputItemCountMessage>(m));
    case kAnalysisHeading: return GetCatalogueHeading(family, OMArgs<OutputItemMessage>(m));
    case kAnalysisEntryCount: return CountCatalogueEntries(family, OMArgs<OutputItemCountMessage>(m));
    case kAnalysisEntry: return GetCatalogueEntry(family, OMArgs<OutputItemMessage>(m));
    case kAnalysisOutputHelp: return GetCatalogueHelp(family, OMArgs<OutputHelpMessage>(m));
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    default: return OMInheritMessage(m);
  }
}

// Each class procedure only fixes the family; the dispatcher and the family's record supply the
// rest.
OMStatus TQCCU(OMMessage* m) { return DispatchChart(kChartCU, m); }
OMStatus TQCPNP(OMMessage* m) { return DispatchChart(kChartPNP, m); }
OMStatus TQCIndividual(OMMessage* m) { return DispatchChart(kChartIndividual, m); }
OMStatus TQCSubgroup(OMMessage* m) { return DispatchChart(kChartSubgroup, m); }

}  // namespace qc
