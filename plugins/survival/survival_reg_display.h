/*
** What the survival regression display's files share: the item types of
** its result variables, how many items of an output it keeps, and the
** numbers and texts of its tables taken from a result record and the
** settings into plain arrays (so they can be checked without a view).
**
** Outputs: 1 case summary, 2 global tests (per step), 3 stepwise summary,
** 4 estimates of the first step, 5 estimates (per step), 6 terms out of
** the model (per step), 7 risk ratios, 8 fitted survival (per stratum), 9
** test-set tests (per set), 16 iteration history, 17 correlation and 18
** covariance of the estimates (per step).
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVREG_DISPLAY_H
#define NB_PLUGINS_SURVIVAL_SURVREG_DISPLAY_H

#include <string>
#include <vector>

#include "plugins/survival/survival_reg_result.h"

namespace survival {

/* A length-prefixed text as a string, and item `item` of string list
   `list` the same way. */
std::string Text(ConstStr255Param s);
std::string Item(SInt16 list, SInt16 item);

enum : SInt16 { kRMRoleBody = 5000, kRMRoleRows = 5001, kRMRoleColumns = 5002 };

/* String lists of the display. */
enum : SInt16 {
  kRMTitles = 11603,
  kRMOutputNames = 11604,
  kRMSurvivalColumns = 11607,
  kRMRiskRatioColumns = 11608,
  kRMStepwiseRows = 11611,
  kRMOutTermColumns = 11612,
  kRMEstimateColumns = 11613,
};

/* List-1 item types: the tables' bodies and headers, the plots' x and y
   variables, and the sources of the calculated columns (an output + 26). */
enum : SInt16 {
  kRMItemCaseSummary = 1,
  kRMItemCaseCounts = 2,
  kRMItemCaseCells = 3,
  kRMItemGlobalTests = 4,
  kRMItemGlobalTestColumns = 5,
  kRMItemGlobalTestRows = 6,
  kRMItemStepwise = 7,
  kRMItemStepwiseRows = 8,
  kRMItemEstimateRows = 9,
  kRMItemTermsOutRows = 10,
  kRMItemEstimates = 11,
  kRMItemEstimateColumns = 12,
  kRMItemTermsOut = 13,
  kRMItemTermsOutColumns = 14,
  kRMItemRiskRatios = 15,
  kRMItemRiskRatioColumns = 16,
  kRMItemFittedSurvival = 17,
  kRMItemFittedSurvivalColumns = 18,
  kRMItemTestSets = 19,
  kRMItemTestSetColumns = 20,
  kRMItemTestSetRows = 21,
  kRMItemIterations = 22,
  kRMItemIterationColumns = 23,
  kRMItemIterationRows = 24,
  kRMItemSurvivalX = 25,
  kRMItemLogTimeX = 26,
  kRMItemFailureTimeX = 27,
  kRMItemCensoredTimeX = 28,
  kRMItemSurvivalY = 29,
  kRMItemProductLimitY = 30,
  kRMItemFittedFailureY = 31,
  kRMItemFittedCensoredY = 32,
  kRMItemCumHazardY = 33,
  kRMItemProductLimitCumHazardY = 34,
  kRMItemLogCumHazardY = 35,
  kRMItemProductLimitLogCumHazardY = 36,
  kRMItemMartingaleY = 37,
  kRMItemDevianceY = 38,
  kRMItemProbabilityY = 39,
  kRMItemProbabilityX = 40,
  kRMItemResidualX = 41,
  kRMItemCorrelations = 42,
  kRMItemCovariances = 43,
  kRMItemMatrixNames = 44,
  kRMItemRiskRatioRows = 45,
  kRMItemSourceOffset = 26,
  kRMItemFirstSavedSource = kRMFirstSavedColumn + kRMItemSourceOffset,
  kRMItemScoreSource = kRMLastSavedColumn + kRMItemSourceOffset,
  kRMItemFirstExtraSource = kRMExtraGroup + kRMItemSourceOffset,
  kRMItemLastExtraSource = kRMExtraProductLimitLogCumHazard + kRMItemSourceOffset,
};

/* Whether an update refills list-1 item type t; the argument is the
   update's flag record (nil when it carries none), and a record says
   whether the result holds a fit. */
bool SurvRegRefills(SInt16 t, UInt32 kind, const UInt8* argument, bool haveRecord);

/* Whether an output is a table this display makes. */
bool SurvRegIsTable(SInt16 output);
/* The list-1 item type of an output's variable of a role; 0 none. */
SInt16 SurvRegItemTypeFor(SInt16 output, SInt16 role, bool grouped);
/* The item number a variable of a role carries in item `number`. */
SInt16 SurvRegItemNumberFor(SInt16 output, SInt16 role, SInt16 number);
/* How many items of an output the display keeps. */
SInt32 SurvRegItemCount(SInt16 output, Handle record, const SurvRegSettings& s, SInt16 levels);

/* The record when it holds a usable fit, else nil. */
Handle SurvRegUsableRecord(Handle record);

/* A table body as numbers: rows x columns, row after row; false when the
   body is to be emptied. Item types 4, 11, 13, 15, 17, 19, 22, 42, 43. */
bool SurvRegTableValues(Handle record, const SurvRegSettings& s, SInt16 itemType, SInt16 number,
                        std::vector<double>* values, SInt32* rows, SInt32* columns);

/* The texts of a header that names parameters or terms: item types 9, 10,
   24, 44 and 45 (the step of item `number`); false when it is emptied.
   usage gives the terms' variables. */
bool SurvRegFillParameterNames(Handle record, VarUsage usage, SInt16 itemType, SInt16 number,
                           std::vector<std::string>* texts);

/* The values of a saved per-row column's source (item types 51-61; 61
   item n the n-th score residual): one per row of the data set pass, the
   rows the fit did not use missing. False when the column is to be
   emptied: its data are missing, or a row record names a row beyond the
   rows the pass visited (a damaged record; nothing is written then). */
bool SurvRegSavedValues(Handle record, const SurvRegSettings& s, SInt16 itemType, SInt16 number,
                        std::vector<double>* values);
/* The values of a column of the survival estimates' data set (item types
   62-69: group, time, S, P, -ln S, -ln P, ln(-ln S), ln(-ln P)): a start
   row per stratum, then a row per failure; false when it is emptied. */
bool SurvRegExtraValues(Handle record, SInt16 itemType, std::vector<double>* values);
/* The name of design column n of the final model step (score residuals). */
std::string SurvRegParameterName(Handle record, VarUsage usage, SInt16 n);

/* The x (role 3) and y (role 4) item types of a plot (outputs 10-15,
   19-23); false for another output. */
bool SurvRegPlotItemTypes(SInt16 output, SInt16* x, SInt16* y);
/* The values of plot variable itemType (25-41) of group level `number`;
   false when it is to be emptied. */
bool SurvRegPlotValues(Handle record, const SurvRegSettings& s, SInt16 itemType, SInt16 number,
                       std::vector<double>* values);

/* The notes an output's status can be that still let its table be drawn:
   a group missing from the rows, and a stepwise model's step. */
enum : AnalysisStatus { kNoteMissingGroup = 555, kNoteStepwiseStep = 567 };

/* The status an output's notes show (0 none), and whether the extra
   notes (508, 574) go with it. */
AnalysisStatus SurvRegOutputStatus(Handle record, const SurvRegSettings& s, SInt16 output, SInt16 number,
                                   bool grouped);

}  // namespace survival

#endif
