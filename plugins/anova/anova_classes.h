/*
** What the Anova module's classes share: class codes and resource ids, the
** settings block of the analysis, the analysis class's statuses, the
** message by which a display borrows the result record, and the entry
** points of the three class files (analysis, result, display).
*/
#ifndef NB_PLUGINS_ANOVA_ANOVA_CLASSES_H
#define NB_PLUGINS_ANOVA_ANOVA_CLASSES_H

#include "plugins/anova/anova_engine.h"
#include "plugins/common/analysis_skeleton.h"

namespace anova {

enum : UInt32 {
  kAnalysisCode = 'ANOV',
  kResultCode = 'ANVR',
  kResultCalcCode = 'ANRC',
  kDisplayCode = 'ANVD',
};

constexpr SInt16 kNameID = 901;
constexpr SInt16 kStatusList = 10900;
constexpr SInt16 kNameList = 10901;
constexpr SInt16 kOutputNamesList = 10903;
constexpr SInt16 kOutputHelpList = 10908;
constexpr SInt16 kComparisonGroupNameItem = 14;
constexpr UInt32 kAnalysisGroupID = 9000, kComparisonGroupID = 9700;
constexpr SInt16 kDisplayTypeCount = 17;
constexpr UInt16 kPrivateBytes = 4;

/* Progress notes of STR# 10901 (item 1 is the name). */
enum : SInt16 { kNoteReading = 2, kNoteCells = 3, kNoteComparisons = 4 };

constexpr UInt32 kSettingsVersion = 0x00010003;
constexpr UInt32 kSettingsOldestVersion = 0x00010001;
constexpr UInt32 kRecordVersion = 0x00010003;
constexpr UInt32 kRecordOldestVersion = 0x00010001;

/* Readiness statuses. */
enum : SInt16 {
  kStatusNotCompact = 503,
  kStatusClumpInUsage = 504,
  kStatusNothingAssigned = 510,
  kStatusNeedDependent = 511,
  kStatusNeedCompact = 512,
  kStatusNeedFactor = 513,
};

inline AnovaSettings* SettingsOf(Handle h) { return reinterpret_cast<AnovaSettings*>(*h); }

/* 9100: the result lends its record (nil when it has none). */
enum : SInt32 { kAnovaRecordMessage = 9100 };
struct AnovaRecordMessage {
  OMMessage header;
  Handle record;  /* out */
};

Handle NewAnovaSettings();
AnalysisStatus AnovaReadiness(Handle rep);
nbplugin::ChangeReactions AnovaChangeReactions();
/* 25 to the analysis: data, criteria or variables changed. */
OMStatus AnovaChangeNotice(OMChangeNoticeMessage& m);
OMStatus DispatchAnovaAnalysis(const nbplugin::AnalysisClassDesc& desc, OMMessage* m);

/* The result record's computation and stored form (anova_result.cpp). */
void ComputeAnovaResult(nbplugin::ComputeContext& c);
void FreeAnovaRecord(Handle record);
void FlattenAnovaRecord(nbplugin::BlockWriter& w, Handle record);
Handle UnflattenAnovaRecord(nbplugin::BlockReader& r, ExtFormat format);
OMStatus DispatchAnovaResult(const nbplugin::AnalysisClassDesc& desc, OMMessage* m);

/* The display's part of the description and its dispatcher
   (anova_display.cpp); the options dialog (anova_options.cpp). */
void DescribeAnovaDisplay(nbplugin::AnalysisClassDesc& desc);
OMStatus DispatchAnovaDisplay(const nbplugin::AnalysisClassDesc& desc, OMMessage* m);
Boolean AnovaOptionsDialog(Handle rep, Handle copy);
/* After a calculation: the multivariate, means and plot displays made or
   dropped to fit the design's counts. */
OMStatus SyncAnovaOutputs(ObjectID result, Handle rep, AnalysisStatus status);
Boolean AnovaSettingsDiffer(Handle a, Handle b);

/* How many tables or plots of each display type a design gives: the
   caller fills the seven inputs, ComputeOutputCounts the five results. */
struct AnovaOutputCounts {
  SInt32 dependentCount;   /* role 4, at least 1 */
  SInt32 independentCount; /* role 3 */
  SInt32 nominalCount;     /* role 3 of nominal appearance */
  SInt32 withinDepth;      /* the compact dependent's depth in a repeated design, else 0 */
  UInt8 repeated;
  SInt32 maxOrder;
  UInt8 topOrderOnly;
  SInt32 anovaTables;        /* type 8 */
  SInt32 meansCount;         /* each of types 2, 3, 4 */
  SInt32 coefTables;         /* type 10 */
  SInt32 multivariateTables; /* type 9 */
  SInt32 comparisonTables;   /* each of types 11 to 17 */
};
void ComputeOutputCounts(AnovaOutputCounts* counts);
/* The counts of the analysis's current usage and the given settings. */
AnovaOutputCounts OutputCountsOf(VarUsage usage, const AnovaSettings& settings);
/* The count for a display type (1 for a type with no count of its own). */
SInt32 OutputCountOfType(const AnovaOutputCounts& counts, SInt16 displayType);

}  // namespace anova

#endif
