/*
** The survival regression's result record and the routines around it:
** the computation over the analysis's access method, the finishing
** routine, the record's disposal and stored form, the fitted-curve query,
** and the analysis, result and display classes ('RMSA', 'RMSR', 'RMSD').
**
** The record is one handle: the survival result head both survival results
** share, the regression's counts, its inner handles (level counts, design,
** the post-fit outputs, the model steps), then the stratum counts. Each
** model step holds its term table, iteration history and the correlation
** and covariance of its estimated parameters in handles of its own.
** In-memory records are packed to 2 bytes, as the framework's are; the
** stored form is written field by field.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVREG_RESULT_H
#define NB_PLUGINS_SURVIVAL_SURVREG_RESULT_H

#include "plotted_lines.h"
#include "plugins/survival/survival_classes.h"
#include "plugins/survival/survival_reg_core.h"
#include "plugins/survival/survival_reg_settings.h"

namespace survival {

enum : UInt32 {
  kRMSurvResultCode = 'RMSR',
  kRMSurvDisplayCode = 'RMSD',
};

enum : SInt16 {
  kRMSurvNameID = 1601,
  kRMStatusList = 11600,     /* statuses 550-599 (item status - 549) and hints */
  kRMNotesList = 11601,      /* notes */
  kRMNamesList = 11602,      /* name and catalogue entries */
  kRMBodyNames = 11604,      /* result variable and data set names */
  kRMCatalogueHelp = 11605,
};

/* The display types of the regression: what a request asks the display to
   build (survreg_display.cpp builds each). */
enum : SInt16 {
  kRMCaseSummary = 1,
  kRMGlobalTests = 2,        /* one table per model step */
  kRMStepwiseSummary = 3,
  kRMEstimates = 4,          /* of the first model step */
  kRMStepEstimates = 5,      /* of each model step */
  kRMTermsNotIn = 6,
  kRMRiskRatios = 7,
  kRMFittedSurvival = 8,     /* at the failure times */
  kRMTestSets = 9,
  kRMSurvivalPlot = 10,
  kRMCumHazardPlot = 11,
  kRMLogCumHazardPlot = 12,
  kRMMartingalePlot = 13,
  kRMDeviancePlot = 14,
  kRMProbabilityPlot = 15,
  kRMIterationHistory = 16,
  kRMCorrelations = 17,
  kRMCovariances = 18,
  /* the product-limit points on the three plots 10-12, in their order */
  kRMProductLimitSurvival = 19,
  kRMProductLimitCumHazard = 20,
  kRMProductLimitLogCumHazard = 21,
  kRMFailureMarks = 22,      /* on the survival plot */
  kRMCensorMarks = 23,
  kRMFittedCurve = 24,
  /* saved per-row columns: type k is bit k - 24 of the saved mask */
  kRMFirstSavedColumn = 25,
  kRMLastSavedColumn = 35,
  /* the extra data set of survival estimates */
  kRMExtraGroup = 36,
  kRMExtraTime = 37,
  kRMExtraFitted = 38,
  kRMExtraProductLimit = 39,
  kRMExtraFittedCumHazard = 40,
  kRMExtraProductLimitCumHazard = 41,
  kRMExtraFittedLogCumHazard = 42,
  kRMExtraProductLimitLogCumHazard = 43,
};
constexpr SInt16 kRMDisplayTypes = kRMExtraProductLimitLogCumHazard;
/* A product-limit overlay's type from its plot's. */
constexpr SInt16 kRMOverlayOffset = kRMProductLimitSurvival - kRMSurvivalPlot;
constexpr UInt16 kRMOutputFlagCount = 10;
/* The output flags, byte by byte: the rows read, the model of step 0, the
   per-row values, the baseline survival, the three kinds of effect test,
   the residuals, the product-limit estimates, the probability plot. */
enum : int {
  kRMOutputRows, kRMOutputModel, kRMOutputCaseValues, kRMOutputBaseline, kRMOutputFirstTest, kRMOutputSecondTest,
  kRMOutputThirdTest, kRMOutputResiduals, kRMOutputProductLimit, kRMOutputProbabilityPlot
};
static_assert(kRMOutputProbabilityPlot + 1 == kRMOutputFlagCount, "ten output flags");

/* What the other update arguments say, byte by byte. A names change
   (update kind 0): a name beside the covariates', a covariate's, the
   stratum's, the split's. New variables (update kind 2): the grouping
   variable went, the number of covariates changed. */
enum : int { kRMNamesOther, kRMNamesCovariate, kRMNamesStratum, kRMNamesSplit };
enum : int { kRMUsageGroupRemoved, kRMUsageCovariates };
/* The change record of a settings change (update kind 3): ten bytes. */
enum : int {
  kRMChangeModel, kRMChangeModelClass, kRMChangeConfidence, kRMChangeStepwiseSwitched, kRMChangeStepwise, kRMChangeMask,
  kRMChangeProductLimitTable, kRMChangeTestKinds, kRMChangeTestSets, kRMChangeRecalculate, kRMChangeCount
};

/* Statuses of the regression. */
enum : AnalysisStatus {
  kRMNoCovariate = 550,
  kRMNoCovariateCensorOnly = 551,
  kRMNoCovariateTimeCensor = 552,
  kRMNoCovariateTimeOnly = 553,
  kRMOneLevelTerm = 571,
  /* the fit's own statuses are in survival_reg_core.h */
};

#pragma pack(push, 2)

/* One term-table row as the record keeps it. */
struct SurvRegTermRecord {
  UInt32 kind;     /* 0 held, 1 estimated leading, 2 one-column term, 3 header, 4 level */
  UInt32 status;   /* 0 out, 1 in, 2 in and open to removal, 3 always in */
  UInt32 df;
  double chiSquare;
  double p;
  double estimate;
  double se;
};

/* One fitted step. */
struct SurvRegModel {
  SInt16 params;             /* estimated parameters: the matrices are params × params */
  SInt16 rows;               /* term-table rows */
  SInt16 iterations;
  SInt16 entered;            /* 1-based term, 0 none */
  SInt16 removed;
  SInt16 termsIn;
  SInt16 termsOut;
  SInt16 status;             /* the fit's status */
  double logLik;
  ChiSquareTest wald, score, lr;
  Handle termTable;          /* rows SurvRegTermRecord */
  Handle history;            /* iteration rows of (leading, estimated, log-likelihood) */
  Handle correlation;
  Handle covariance;
};

struct SurvRegResultRecord {
  SurvResultHeader header;   /* its group flag is a missing stratum */
  SInt32 rowsVisited;
  SInt16 G;
  UInt8 notConverged;
  UInt8 spare;
  SInt16 stepwiseStatus;
  SInt32 lastStep;
  SInt16 T;
  SInt16 forcedTerms;
  SInt16 P;
  SInt16 L0;
  SInt16 R;
  double meanLogTime;
  Handle levelCounts;        /* T i16, nil when every term is continuous */
  Handle design;             /* (n + 1) × Q doubles: the means, then a row per row record */
  Handle baseline;
  Handle productLimit;
  Handle effectTests;        /* ChiSquareTests */
  Handle probabilityPlot;
  Handle residualTimes;
  Handle steps;              /* lastStep + 1 SurvRegModel */
  /* G + 1 (with a stratum variable) or 1 SurvGroupCounts follow. */
};

/* The curve block of a fitted-survival query. */
struct SurvRegCurveBlock {
  UInt32 model;
  double a;
  double c;
};
static_assert(sizeof(SurvRegCurveBlock) == 20, "the curve block is 20 bytes");

#pragma pack(pop)

inline SurvRegResultRecord* RMRecordOf(Handle h) { return reinterpret_cast<SurvRegResultRecord*>(*h); }
inline SInt32 RMStratumRecords(SInt16 G) { return G > 1 ? SInt32(G) + 1 : 1; }
inline Size RMRecordSize(SInt16 G) {
  return Size(sizeof(SurvRegResultRecord)) + Size(RMStratumRecords(G)) * Size(sizeof(SurvGroupCounts));
}
inline SurvGroupCounts* RMStrataOf(Handle record) {
  return reinterpret_cast<SurvGroupCounts*>(*record + sizeof(SurvRegResultRecord));
}
inline SurvRegModel* RMStepsOf(Handle record) {
  return reinterpret_cast<SurvRegModel*>(*RMRecordOf(record)->steps);
}
inline SurvRegSettings* RMSettingsOf(Handle h) { return reinterpret_cast<SurvRegSettings*>(*h); }

/* Whether a display type that no catalogue entry names is available
   under a settings handle. */
Boolean SurvRegOutputValid(SInt16 displayType, Handle settings);

/* The covariate list: forced covariates, then candidates, each in usage
   order, without a nominal one of fewer than two levels; nil when none.
   With check the usage is a proposal that the analysis checks first. The
   caller disposes the list. */
VarUsage BuildCovariateList(ObjectID analysis, VarUsage usage, Boolean check);

/* The test sets as bit rows over a covariate list: row k has the bit of
   position p - 1 set when covariate p is a member of set k. */
struct TestSetWork {
  SurvRegSettings* record;
  VarUsage covariates;
  SInt16 rowSize;
  SInt16 sets;
  SInt32 placed;
  Handle rows;
};
OMStatus BuildTestSetBits(TestSetWork* work);
/* The record's lists from the rows; out of memory leaves no test sets. */
OMStatus RebuildTestSetLists(TestSetWork* work);
/* Fewer members first, then the first differing member's position. */
SInt32 CompareTestSets(const UInt8* a, const UInt8* b, SInt32 lastBit);
/* 3 with fewer than two covariates to order against. */
OMStatus SortTestSets(SurvRegSettings* settings, VarUsage usage, ObjectID analysis);
OMStatus SortStartValues(SurvRegSettings* settings, VarUsage usage, ObjectID analysis);

/* The class description the three classes share. */
const nbplugin::AnalysisClassDesc& RMDescription();

/* The computation (the skeleton's compute hook): the whole computation, or
   only the post-fit outputs of a record kept from an earlier one. */
void ComputeSurvRegression(nbplugin::ComputeContext& context);
/* Frees every handle the record holds (not the record itself). */
void DisposeSurvRegResult(Handle record);
void DisposeSurvRegModel(SurvRegModel* step);

/* The stored form after the survival result head. */
void SurvRegFlatten(nbplugin::BlockWriter& w, Handle record);
/* Reads the rest of a record whose head the parent read; the record grows
   to hold the stratum counts. Every count is checked against the others
   before it sizes anything; a damaged block fails with 7. */
void SurvRegUnflatten(nbplugin::BlockReader& r, Handle record);

/* The fitted survival curve of a record's last step under a model: false
   without a usable parametric fit. */
bool SurvRegCurveParameters(Handle record, SInt32 model, SurvRegCurveBlock* block);
double SurvRegSurvivalAt(double t, Ptr block);

/* The model dialog on a copy of the settings; true when confirmed. */
Boolean RunRegressionModelDialog(Handle copy, Handle rep, VarUsage usage, Boolean isNew);
/* The data sets of the calculated columns after the dialog of a new
   analysis: the extra data set is made only when the settings name none
   that still exists. */
void AdjustRegressionDataSets(Handle settings, Handle rep);
/* What the settings and the display requests say of those data sets. */
void GetRegressionDataSetNeeds(Handle settings, const DisplayRequestBlock* requests, Boolean* savingWanted,
                               Boolean* columnsPresent, Boolean* extraWanted, Boolean* extraPresent);

/* Display hooks. */
OMStatus SurvRegSyncDisplayItems(Handle rep, Handle resultData);
Boolean RMSetUpVariables(nbplugin::BuildContext& context, SInt16 displayType);
OMStatus RMFillVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus RMFillTable(const ADItem* item, const ADUpdateContext* context);
OMStatus SurvRegSetAttributes(const ADItem* item, const ADUpdateContext* context);
SInt16 RMMappedVariable(SInt16 displayType, SInt16 code);

OMStatus TRMSurv(OMMessage* m);
OMStatus TRMSurvResult(OMMessage* m);
OMStatus TRMSurvDisplay(OMMessage* m);

}  // namespace survival

#endif
