/*
** The QC module's class tree. Every control chart is an analysis of one of
** four chart classes (c/u, p/np, individuals, subgroup); each chart class
** hands what it does not answer to its family base (TQCAttribute or
** TQCVariable), the bases to the root TQualityControl, and the root to the
** framework's TAnalysis. Each level writes its own stored block after its
** parent's, so a stored chart is the framework's block, the common block,
** the base's block and the chart's block, in that order.
**
** The settings live in the AnalysisRep's parameters handle
** (qc_settings.h). The options dialog of a chart edits a copy of them and
** opens the sub-dialogs (tests, limits, cusum, capability) by sending the
** private messages 10000 to 10003 to the analysis, whose root and bases
** answer them with pointers into that copy.
**
** What a family differs in (codes, resources, counts, catalogue bases) is
** one FamilyInfo record; the chart classes share every routine.
*/
#ifndef NB_PLUGINS_QC_QC_CLASSES_H
#define NB_PLUGINS_QC_QC_CLASSES_H

#include "analysis.h"
#include "analysis_browser.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/view_classes.h"
#include "plugins/qc/qc_settings.h"

namespace qc {

/* ---- Class codes ---- */

enum : UInt32 {
  kRootCode = 'QCTL',
  kVariableBaseCode = 'QCVR',
  kAttributeBaseCode = 'QCAT',
  kCUCode = 'QCCU',
  kCUResultCode = 'QCCR',
  kCUDisplayCode = 'QCCD',
  kIndividualCode = 'QCIM',
  kIndividualResultCode = 'QCIR',
  kIndividualDisplayCode = 'QCID',
  kParetoCode = 'QCPO',
  kParetoResultCode = 'QCPR',
  kParetoDisplayCode = 'QCPD',
  kPNPCode = 'QCNP',
  kPNPResultCode = 'QCNR',
  kPNPDisplayCode = 'QCND',
  kSubgroupCode = 'QCSM',
  kSubgroupResultCode = 'QCSR',
  kSubgroupDisplayCode = 'QCSD',
};

/* ---- Messages ---- */

/* The private messages the options dialogs send to their analysis. */
enum : SInt32 {
  kQCTestsDialog = 10000,
  kQCLimitsDialog = 10001,
  kQCCusumDialog = 10002,
  kQCCapabilityDialog = 10003,
};

struct TestsDialogMessage {
  OMMessage header;
  SpecialCauseTests* tests;
};
struct LimitsDialogMessage {
  OMMessage header;
  SInt16 chartCount;
  ChartLimitSpec* specs;
  SInt16 chartNamesList;
};
struct CusumDialogMessage {
  OMMessage header;
  CusumSettings* cusum;
};
struct CapabilityDialogMessage {
  OMMessage header;
  CapabilitySettings* capability;
};

/* ---- Resources ---- */

enum : SInt16 {
  kCommonStatusList = 17000,
  kAttributeRoleNames = 17001,
  kCatalogueNames = 17002,
  kVariableTestsDialog = 17003,
  kAttributeTestsDialog = 17004,
  kCusumDialog = 17005,
  kLimitsDialog = 17006,
  kLimitsTexts = 17007,
  kCapabilityDialog = 17012,
  kVariableCustomTestsDialog = 17019,
  kAttributeCustomTestsDialog = 17020,
};

/* Offsets from a family's block base B. */
enum : SInt16 {
  kFamilyStatusTexts = 0,
  kFamilyNotes = 1,
  kFamilyNames = 2,
  kFamilyCatalogueHelp = 5,
  kFamilyOptionsDialog = 6,
  kFamilyChartNames = 7,
};

/* The root's output kind in the analysis catalogue. */
constexpr SInt16 kQCOutputKind = 401;

/* Status codes of the chart classes. */
enum : AnalysisStatus {
  kNeedsVariables = 424,
  kNeedsSubgroupVariable = 427,
  kNeedsBothVariables = 430,
  kPNPNeedsVariables = 550,
  kPNPNeedsSizeOrIdentifier = 551,
};

/* Roles of the control charts. */
enum : SInt16 { kRoleSampleSize = 11 };

/* ---- Families ---- */

struct FamilyInfo {
  ChartFamily family;
  UInt32 analysisCode, resultCode, displayCode;
  SInt16 base;                 /* B */
  SInt16 chartCount;
  SInt16 groups;               /* G: output groups of the catalogue */
  UInt16 privateSize;          /* of a result's private block: the ResyncFlags */
  UInt8 firstFlag, secondFlag; /* InitAnalysisRep */
  SInt16 displayTypeCount;
  SInt16 summaryType, testDefinitionsType, capabilityType; /* 0: none */
  AnalysisStatus initialStatus;
  UInt32 catalogueBase[3];     /* for output kinds 1, 201, 401 */
  UInt8 defaultGroups;         /* bit g - 1 set: group g is taken by default */
  OMStatus badRep;             /* the answer when the data handle is rejected */
  SInt16 sampleSizeRoleName;   /* item of STR# 17001; 0 for the variables charts */
  SInt16 usageNoteBytes;       /* UsageChangeNote */
  SInt16 settingsRecordBytes;  /* SettingsChangeRecord */
};

const FamilyInfo& InfoOf(ChartFamily family);
inline bool IsVariableChart(ChartFamily f) { return !IsAttributeChart(f); }

/* ---- Settings in a rep ---- */

using nbplugin::RepOf;
using nbplugin::ValidRep;
using nbplugin::OffersRemoval;
using nbplugin::SetReplyTypeList;
using nbplugin::kTableViewClass;
using nbplugin::kTableFormatClass;
using nbplugin::kGraphFormatClass;

/* The settings handle of a valid rep, else nil. */
inline Handle SettingsOfRep(Handle rep) { return ValidRep(rep) ? RepOf(rep)->parameters : nullptr; }
/* The bytes a display update's argument points at. */
inline const UInt8* ArgumentBytes(uintptr_t argument) { return reinterpret_cast<const UInt8*>(argument); }
/* The status of a display build the user stopped. */
constexpr OMStatus kBuildStopped = 5;
/* The row or column index that stands for every one. */
constexpr SInt16 kAnyRow = -32765;
/* The note of a display without results. */
constexpr AnalysisStatus kNoResultsNote = 416;
/* String lists: the cusum texts, the program's title texts and, in it,
   the name of a variable not given. */
constexpr SInt16 kCusumTexts = 17009;
constexpr SInt16 kProgramTitleTexts = 7705;
constexpr SInt16 kDefaultVariableText = 5;
/* The tag of a usage entry whose role another variable has taken. */
constexpr UInt32 kRoleTaken = 3;
/* The named parameter of a view display's title. */
inline constexpr unsigned char kTitleKey[] = "\x05" "Title";
/* The settings of a valid rep, or nil when it has none of the size the
   family needs. */
QCCommonSettings* CommonOf(Handle settings);
QCAttributeSettings* AttributeOf(Handle settings);
QCVariableSettings* VariableOf(Handle settings);
SInt16* SpanOf(Handle settings);

/* ---- Stored blocks through the stream (7, 8) ---- */

/* A level whose own block cannot be read drops what its parents read:
   the object is not made. A level whose parent failed leaves it to the
   parent. A rep the framework does not accept is only disposed. */
void DropUnreadLevel(UnflattenMessage& m);

OMStatus FlattenCommonSettings(Handle rep, ObjectID stream, ObjectID analysis);
OMStatus UnflattenCommonSettings(Handle rep, ObjectID stream);
OMStatus FlattenAttributeSettings(Handle rep, ObjectID stream);
OMStatus UnflattenAttributeSettings(Handle rep, ObjectID stream);
OMStatus FlattenVariableSettings(Handle rep, ObjectID stream);
OMStatus UnflattenVariableSettings(Handle rep, ObjectID stream);
OMStatus FlattenChartPart(ChartFamily family, Handle rep, ObjectID stream);
OMStatus UnflattenChartPart(ChartFamily family, Handle rep, ObjectID stream);

/* ---- Root ---- */

OMStatus DescribeLimitVariableUse(DescribeVariableUseMessage& m, Handle rep);
OMStatus ResolveLimitVariables(Handle rep);
/* The first variable source naming `variable` in charts 1..chartCount,
   centre, upper, lower in turn: chart and line (1-based), 0 when none. */
void FindLimitVariable(ObjectID variable, const QCCommonSettings& s, SInt16* chart, SInt16* line);
OMStatus RunLimitsDialog(SInt16 chartCount, ChartLimitSpec* specs, SInt16 chartNamesList, ObjectID analysis);

/* ---- Bases ---- */

/* What the three abstract levels of the tree (the root and the variable
   and attribute bases) answer alike: the class messages done, and what
   only a chart makes or offers (an object, options, outputs and their
   catalogue) not answered. False for any other message. */
bool AnswerAsAbstractLevel(SInt32 code, OMStatus* status);
/* 1031 for the statuses every level shares: the framework's, and 500-549
   from the common status texts; 3 for any other. */
OMStatus CommonStatusText(StatusTextMessage& m);

/* 1001 for every level of the tree: a removal is judged entry by entry;
   otherwise a copy takes each accepted variable into the role its
   appearance gives (nominal, or continuous; the sample size role kept
   when sampleSizeRole), one variable a role, and is sorted when a role
   moved. */
void CheckOfferedVariables(Handle rep, bool sampleSizeRole, VarUsage offered, VarUsage* accepted, UInt32* verdict,
                           UInt8* copied);
void ListAttributeRoles(SInt16* count, Handle* entries);
OMStatus RunAttributeTestsDialog(SpecialCauseTests* tests);
OMStatus RunVariableTestsDialog(SpecialCauseTests* tests);
OMStatus RunCusumDialog(CusumSettings* cusum);
OMStatus RunCapabilityDialog(CapabilitySettings* capability);

/* Builds 'DCmd' `number` with the shared dialog procedure serving
   `routines`, runs it modally and disposes it: 3 when no dialog object
   can be made, else the status of building or running. *ending is the
   item that closed it. */
OMStatus RunQCDialog(SInt16 number, const nbplugin::DialogRoutines& routines, SInt16* ending);
/* A field's check failed: its text as an alert hint. */
void ShowCheckHint(ChartFamily family, OMStatus code);

/* ---- Chart classes ---- */

Boolean RunChartOptionsDialog(ChartFamily family, Handle copy, ObjectID analysis);
OMStatus DispatchChart(ChartFamily family, OMMessage* m);

/* Catalogue (class messages). */
OMStatus CountCatalogueHeadings(ChartFamily family, OutputItemCountMessage& m);
OMStatus GetCatalogueHeading(ChartFamily family, OutputItemMessage& m);
OMStatus CountCatalogueEntries(ChartFamily family, OutputItemCountMessage& m);
OMStatus GetCatalogueEntry(ChartFamily family, OutputItemMessage& m);
OMStatus GetCatalogueHelp(ChartFamily family, OutputHelpMessage& m);
void MapOutputsToDisplayTypes(ChartFamily family, Handle rep, OutputsOfRequestMessage& m);

/* Change handling (25, 1021). */
OMStatus HandleVariableChanges(ChartFamily family, ObjectID analysis, Handle rep, Handle enquirer);
OMStatus ChartChangeNotice(ChartFamily family, Handle rep, ChangeKindMessage& m);
/* The records 1021 kind 3 answers, computed from the old and new
   settings; exposed for the tests. */
struct SettingsResync {
  UInt8 record[34];
  UInt8 resync[6];
  bool toss;
  UInt8 updateOutputs;
  UInt8 recalculate;
  SInt16 request[2];
  SInt16 requestCount;
  SInt16 withdraw[2];
  SInt16 withdrawCount;
};
SettingsResync CompareChartSettings(ChartFamily family, const void* oldSettings, const void* newSettings);

/* ---- Dispatchers, exported in class-table order ---- */

OMStatus TQualityControl(OMMessage* m);
OMStatus TQCVariable(OMMessage* m);
OMStatus TQCAttribute(OMMessage* m);
OMStatus TQCCU(OMMessage* m);
OMStatus TQCCUResult(OMMessage* m);
OMStatus TQCCUDisplay(OMMessage* m);
OMStatus TQCIndividual(OMMessage* m);
OMStatus TQCIndividualResult(OMMessage* m);
OMStatus TQCIndividualDisplay(OMMessage* m);
OMStatus TQCPareto(OMMessage* m);
OMStatus TQCParetoResult(OMMessage* m);
OMStatus TQCParetoDisplay(OMMessage* m);
OMStatus TQCPNP(OMMessage* m);
OMStatus TQCPNPResult(OMMessage* m);
OMStatus TQCPNPDisplay(OMMessage* m);
OMStatus TQCSubgroup(OMMessage* m);
OMStatus TQCSubgroupResult(OMMessage* m);
OMStatus TQCSubgroupDisplay(OMMessage* m);

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_CLASSES_H
