/*
** The Regress plug-in's classes as the module exports them, the shared
** skeleton's description of the analysis, the stored settings record, and
** the result and display routines the description names.
*/
#ifndef NB_PLUGINS_REGRESS_REGRESS_ANALYSIS_H
#define NB_PLUGINS_REGRESS_REGRESS_ANALYSIS_H

#include "plugins/common/analysis_skeleton.h"
#include "plugins/regress/regress_records.h"

namespace regress {

extern const nbplugin::AnalysisClassDesc kRegressionDesc;

/* The class dispatchers, in the order of the class table. */
OMStatus TRegression(OMMessage* m);
OMStatus TRegrResult(OMMessage* m);
OMStatus TRegrResultCalc(OMMessage* m);
OMStatus TRegrDisplay(OMMessage* m);

/* The 66-byte stored settings record; unpacking fails on a version other
   than 0x00010001 to 0x00010003. */
void PackRegressionSettings(const RegressionSettings& settings, UInt32 storedDataSet, UInt8* record);
bool UnpackRegressionSettings(const UInt8* record, RegressionSettings* settings, UInt32* storedDataSet);

/* Options, result and display routines of the description. */
Boolean RunRegressionOptions(Handle rep, Handle copy);
Boolean RegressionSettingsDiffer(Handle a, Handle b);
OMStatus RegressionNewSettingsReaction(Handle rep, ChangeKindMessage& m);
OMStatus RegressionNewVariablesReaction(Handle rep, ChangeKindMessage& m);
OMStatus RegressionVariablesDroppedReaction(Handle rep, ChangeKindMessage& m);
/* Attaches the display's saved columns to the data set of `variable`, or
   with 0 takes them out of the one they are in. */
void AttachSavedColumns(Handle rep, ObjectID display, ObjectID variable);
RegrParameterChanges CompareRegressionSettings(Handle rep, const RegressionSettings& current,
                                               const RegressionSettings& next);
bool RegressionRefitNeeded(const RegressionSettings& current, const RegressionSettings& next,
                           const RegrParameterChanges& changes);
void AdjustRegrResults(Handle results, const RegrParameterChanges& changes);
void FreeRegressionResults(Handle results);

}  // namespace regress

#endif
