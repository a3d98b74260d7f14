/*
** The LogRegress plug-in's four classes and what they share: the analysis
** (TLogisticRegr) holds the roles and the settings, the result
** (TLogisticRegrResult) keeps the result record and stores it, the
** calculation class (TLRegResultCalc) holds only the computation, and the
** display (TLogisticRegrDisplay) shows the record as six tables.
**
** Texts live in the companion file from STR# 11800: 11800 the statuses
** 500-510 (item status - 499), 11801 the name (item 1) and progress notes,
** 11805 the output names, 11806 the title words, 11807-11812 the table
** headers, 11813 the table names, 11815 the output descriptions; 'DCmd'
** 11818 the options dialog.
*/
#ifndef NB_PLUGINS_LOGREGRESS_LOGREGRESS_CLASSES_H
#define NB_PLUGINS_LOGREGRESS_LOGREGRESS_CLASSES_H

#include "analysis.h"
#include "plugins/common/analysis_skeleton.h"

namespace logregress {

enum : UInt32 {
  kAnalysisCode = 'LRGX',
  kResultCode = 'LRGR',
  kCalcCode = 'LRGC',
  kDisplayCode = 'LRGD',
};

/* The skeleton numbers an analysis's lists from 10000 + S - 1; with S
   1801 they start at 11800, where this plug-in keeps them. The class's
   'STR ' name resource itself is 11801. */
constexpr SInt16 kNameID = 1801;
constexpr SInt16 kStatusList = 11800;
constexpr SInt16 kNameList = 11801;
constexpr SInt16 kOutputNameList = 11805;
constexpr SInt16 kTitleList = 11806;
constexpr SInt16 kSummaryRowList = 11807;
constexpr SInt16 kCoefColumnList = 11808;
constexpr SInt16 kTestRowList = 11809;
constexpr SInt16 kTestColumnList = 11810;
constexpr SInt16 kClassificationList = 11811;
constexpr SInt16 kLabelList = 11812;
constexpr SInt16 kTableNameList = 11813;
constexpr SInt16 kOutputHelpList = 11815;
constexpr SInt16 kOptionsDialog = 11818;

/* Roles of the analysis's usage. */
enum : SInt16 { kRoleIndependent = 3, kRoleResponse = 4, kRoleSplitBy = 8, kRoleRemove = -1 };

constexpr SInt16 kDisplayTypes = 6;
constexpr SInt16 kTestsDisplay = 4;

/* The analysis's settings (the handle of its parameters field). */
struct LogisticSettings {
  UInt8 showLimits;
  double confidenceLevel;
  UInt8 showPartialR;
  SInt32 iterationLimit;
};

constexpr double kDefaultConfidenceLevel = 95.0;
constexpr SInt32 kDefaultIterationLimit = 30;
/* What an unreadable iteration limit in the dialog becomes. */
constexpr SInt32 kUnreadableIterationLimit = 25;
constexpr SInt32 kMostIterations = 10000;

/* The 12-byte record of a settings change (1021 kind 3), also handed to
   the results (1058) and the display (1059 kind 3). */
#pragma pack(push, 4)
struct SettingsChange {
  UInt8 limitsChanged;
  UInt8 levelChanged;
  UInt8 partialRChanged;
  UInt8 iterationsChanged;
  double confidenceLevel;
};
#pragma pack(pop)
static_assert(sizeof(SettingsChange) == 12, "the settings change record is 12 bytes");

/* The 2-byte record of a variables change (1021 kind 2). */
struct VariablesChange {
  UInt8 independentsChanged;
  UInt8 responseChanged;
};

/* The four flags of a change notice (message 25): names of role 3, role 4
   or role 8 variables changed, and any relabelling. */
struct RelabelFlags {
  UInt8 independents;
  UInt8 response;
  UInt8 splitBy;
  UInt8 relabel;
};

LogisticSettings* SettingsOf(Handle settings);

extern const nbplugin::AnalysisClassDesc kLogisticDesc;

/* The dispatchers, by class. */
OMStatus TLogisticRegr(OMMessage* m);
OMStatus TLogisticRegrResult(OMMessage* m);
OMStatus TLRegResultCalc(OMMessage* m);
OMStatus TLogisticRegrDisplay(OMMessage* m);

/* The stored form of a result record, read and written inside a fail
   context (storage, tests). */
void WriteResultRecord(nbplugin::BlockWriter& w, ObjectID stream, nbplugin::FailContext& context, Handle record);
Handle ReadResultRecord(nbplugin::BlockReader& r, ObjectID stream);

/* The display's two update routines (1059, 1928). */
OMStatus UpdateLogisticVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus UpdateLogisticTable(const ADItem* item, const ADUpdateContext* context);
Boolean SetUpLogisticTable(nbplugin::BuildContext& context, SInt16 displayType);
SInt16 MappedLogisticVariable(SInt16 displayType, SInt16 code);

}  // namespace logregress

#endif
