/*
** The Regress plug-in's records: the analysis's settings, the results the
** engine leaves for the result and display classes (one RegrStep per
** fitted model, one RegrCoef per term and the intercept, RegrMoments per
** model variable), and the codes the classes agree on.
**
** These records live in memory only. The settings are stored through their
** own 66-byte record, written field by field by the analysis class; the
** results have their own stored block.
*/
#ifndef NB_PLUGINS_REGRESS_REGRESS_RECORDS_H
#define NB_PLUGINS_REGRESS_REGRESS_RECORDS_H

#include "analysis.h"
#include "analysis_support.h"
#include "plugins/common/rep_access.h"

namespace regress {

enum : UInt32 {
  kRegressionCode = 'REGR',
  kRegrResultCode = 'RGRR',
  kRegrResultCalcCode = 'RGRC',
  kRegrDisplayCode = 'RGRD',
};

/* 'STR ' ids of the class names in the companion file. */
constexpr SInt16 kRegressionNameID = 801;

/* String lists of the companion file. */
enum : SInt16 {
  kStatusTexts = 10800,
  kRegressNotes = 10801,
  kOutputNames = 10805,
  kSavedColumnPrefixes = 10814,
  kSplitWordsList = 7705,
  kOutputDescriptions = 10815,
};
/* Items of kStatusTexts used as hints, and of the executable's 7705. */
enum : SInt16 { kHintSavedColumns = 7, kDetachedItem = 5 };
/* Items of kRegressNotes. */
enum : SInt16 {
  kNoteName = 1,
  kNoteStep = 2,
  kNoteFitting = 3,
  kNoteStatistics = 4,
  kNoteResiduals = 6,
};
/* Items of the framework's notes list 7701 the engine shows. */
enum : SInt16 { kNoteSetUp = 3, kNoteCrossProducts = 5 };

/* Roles of the analysis's usage. */
enum : SInt16 {
  kRoleIndependent = 3,
  kRoleDependent = 4,
  kRoleRegrSplit = 8,
  kRoleForced = 9,
};

enum RegrModelType : SInt32 {
  kSimpleLinear = 1,
  kPolynomial = 2,
  kMultipleLinear = 3,
  kStepwise = 4,
  kExponential = 5,
  kLogarithmic = 6,
  kPower = 7,
  kLogY = 8,
};

/* Display types of the display (RegrItemType). */
enum RegrItemType : SInt16 {
  kItemStepSummary = 1,
  kItemSummary = 2,
  kItemAnova = 3,
  kItemResidualSummary = 4,
  kItemCoefficients = 5,
  kItemInModel = 6,
  kItemNotInModel = 7,
  kItemConfidence = 8,
  kItemRegressionPlot = 9,
  kItemResidualsPredicted = 10,
  kItemDependentPredicted = 11,
  kItemResidualsDependent = 12,
  kItemFittedCurve = 13,
  kItemLowerBand = 14,
  kItemUpperBand = 15,
  kItemLowerSlope = 16,
  kItemUpperSlope = 17,
  kItemSavedResiduals = 18,
  kItemSavedPredicted = 19,
  kItemSavedPredictedMissing = 20,
};
constexpr SInt16 kRegrDisplayTypes = 20;
inline bool IsTable(SInt16 type) { return type >= kItemStepSummary && type <= kItemConfidence; }
inline bool IsPlot(SInt16 type) { return type >= kItemRegressionPlot && type <= kItemResidualsDependent; }

/* Statuses of the analysis and the engine (texts: kStatusTexts item
   status - 499). */
enum : AnalysisStatus {
  kRegrSingular = 500,
  kStepOutOfMemory = 501,
  kStepSingular = 502,
  kStepTooManyTerms = 503,
  kBadFToEnter = 507,
  kBadFToRemove = 508,
  kBadConfidence = 509,
  kNoIndependentOne = 511,
  kNoIndependentMultiple = 512,
  kNoIndependentStepwise = 513,
  kNoVariablesOne = 514,
  kNoVariablesMultiple = 515,
  kNoVariablesStepwise = 516,
  kNoDependent = 517,
  kPerfectFit = 521,
  kIndependentNotPositive = 522,
  kDependentNotPositive = 523,
};

/* Bits of residualArrays: the per-row arrays a computation must make. */
enum : UInt32 {
  kWantResiduals = 1u << 0,
  kWantPredicted = 1u << 1,
  kWantPredictedMissing = 1u << 2,
};

/* The model options, by model type. */
union RegrModelOptions {
  struct {
    UInt8 meanConfidenceBands;
    UInt8 slopeConfidenceLines;
  } linear;
  SInt16 polynomialDegree;
  struct {
    double fToEnter;
    double fToRemove;
  } stepwise;
};
static_assert(sizeof(RegrModelOptions) == 16, "the model options take 16 bytes");

struct RegressionSettings {
  UInt8 optionsPage;
  UInt8 includeIntercept;
  UInt8 saveResiduals;
  UInt8 savePredicted;
  UInt8 savePredictedForMissing;
  UInt8 excludedRowsBlank;
  double confidencePercent;
  ObjectID savedColumnsDataSet;
  UInt32 residualArrays;
  UInt8 forwardStepping;
  SInt32 modelType;
  RegrModelOptions model;
};

/* Defaults of a new analysis and of a model type when it is chosen. */
constexpr double kDefaultConfidence = 95.0;
constexpr double kDefaultFToEnter = 4.0;
/* Kept just below F-to-enter so a term that has just entered cannot
   leave again at once. */
constexpr double kDefaultFToRemove = 3.996;

struct RegrMoments {
  double mean;
  double sd;
};

/* Membership of a term (RegrCoef.kind). */
enum : UInt32 {
  kCoefOut = 0,
  kCoefIn = 1,
  kCoefStepwiseIn = 2,
  kCoefForced = 3,
};
/* States of a kind-1 record's limits. */
enum : UInt32 {
  kLimitsPresent = 0,
  kLimitsNoLevel = 1,
  kLimitsNoError = 2,
  kLimitsLogIntercept = 5,
};

/* One coefficient record. The fields of each kind are kept apart in
   memory: the intercept of a stepwise fit carries the kind-1 layout and
   an F-to-remove at once. */
struct RegrCoef {
  double coefficient;
  double standardError;
  double standardized;
  UInt32 kind;
  double partialCorrelation; /* kind 0 */
  double fToEnter;           /* kind 0 */
  double t;                  /* kind 1 */
  double pValue;             /* kind 1 */
  double lower;              /* kind 1 */
  double upper;              /* kind 1 */
  UInt32 limitState;         /* kind 1 */
  double fToRemove;          /* kinds 2 and 3, and a stepwise intercept */
};

/* The three lines of a step's analysis of variance. */
enum { kAnovaRegression = 0, kAnovaResidual = 1, kAnovaTotal = 2, kAnovaLines = 3 };

struct RegrStep {
  UInt16 status;
  SInt32 rowsUsed;
  SInt32 rowsMissing;
  double r;
  double rSquared;
  double adjustedRSquared;
  double rmsResidual;
  FRecord anova[kAnovaLines];
  UInt32 nonNegativeCount;
  UInt32 negativeCount;
  double successiveDifferences;
  double durbinWatson;
  double autocorrelation;
  Handle coefficients;       /* RegrCoef[p + 1], index 0 the intercept */
  Handle residuals;          /* the five per-row arrays, doubles or nil */
  Handle predicted;
  Handle predictedMissing;
  Handle dependentValues;
  Handle independentValues;
  SInt16 entered;
  SInt16 removed;
  SInt16 inModel;
  SInt16 notInModel;
};

struct RegrResults {
  SInt16 status;
  SInt16 stepwiseStatus;
  SInt16 termCount;
  SInt32 rowsUsed;
  SInt32 rowsMissing;
  SInt32 lastStep;
  SInt16 numberInModel;
  SInt16 forcedCount;
  Handle moments;            /* RegrMoments[p + 1], index 0 the dependent */
  Handle steps;              /* RegrStep[lastStep + 1] */
};

/* What new settings change, as the analysis tells its results: bytes 0
   to 6 the kinds of change, byte 7 the new intercept flag, then the new
   confidence level. */
enum {
  kChangeFamily = 0,
  kChangeStepwise = 1,
  kChangeBands = 2,
  kChangeLevel = 3,
  kChangePolynomial = 4,
  kChangeIntercept = 5,
  kChangeExcludedRows = 6,
  kChangeNewIntercept = 7,
};
struct RegrParameterChanges {
  UInt8 changes[8];
  double confidencePercent;
};
static_assert(sizeof(RegrParameterChanges) == 16, "the change record takes 16 bytes");

/* What a rename tells the display (update kind 0). */
struct RegrRenameFlags {
  UInt8 independent;
  UInt8 dependent;
  UInt8 split;
  UInt8 oneVariable;
};
static_assert(sizeof(RegrRenameFlags) == 4, "the rename flags take 4 bytes");

/* What new variables change (change information of kind 2). */
struct RegrVariableChangeFlags {
  UInt8 independents;
  UInt8 dependents;
  UInt8 oneVariable;
};
static_assert(sizeof(RegrVariableChangeFlags) == 3, "the variable change flags take 3 bytes");

/* The result's private block: what the last computation did. */
struct RegrComputeFlags {
  UInt8 fitted;
  UInt8 residualsRan;
};

inline RegressionSettings* SettingsOf(Handle settings) { return reinterpret_cast<RegressionSettings*>(*settings); }
inline RegrResults* ResultsOf(Handle results) { return reinterpret_cast<RegrResults*>(*results); }
inline RegrStep* StepsOf(Handle steps) { return reinterpret_cast<RegrStep*>(*steps); }
inline RegrCoef* CoefsOf(Handle coefficients) { return reinterpret_cast<RegrCoef*>(*coefficients); }
inline RegrMoments* MomentsOf(Handle moments) { return reinterpret_cast<RegrMoments*>(*moments); }
using nbplugin::RepOf;

inline bool IsOnePredictorModel(SInt32 type) { return type != kMultipleLinear && type != kStepwise; }
/* Types whose dependent is fitted on the log scale. */
inline bool IsLogYModel(SInt32 type) { return type == kExponential || type == kPower || type == kLogY; }

}  // namespace regress

#endif
