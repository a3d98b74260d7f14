/*
** What the regression display's three files share: the frame every
** callback builds from the display data and the representation, the
** result-variable numbering of the tables and plots, and the routines the
** tables (regress_tables.cpp) and plots (regress_plots.cpp) give the
** dispatcher and the build (regress_display.cpp).
**
** List-1 numbering: bodies 1-7, row headers 8-13 and 24, column headers
** 14-18, per-row arrays 19-23. Tables carry their step + 1 as item
** number, everything else 1.
*/
#ifndef NB_PLUGINS_REGRESS_REGRESS_DISPLAY_H
#define NB_PLUGINS_REGRESS_REGRESS_DISPLAY_H

#include <string>

#include "analysis_display.h"
#include "plugins/regress/regress_analysis.h"

namespace regress {

/* String lists of the display in the companion file. */
enum : SInt16 {
  kDisplayTexts = 10806,
  kSummaryRows = 10807,
  kAnovaRows = 10808,
  kCoefColumns = 10809,
  kInModelColumns = 10810,
  kNotInModelColumns = 10811,
  kLimitColumns = 10812,
  kStepSummaryRows = 10813,
  kItemDescriptions = 10816,
  kTransformTexts = 10817,
};
/* The executable's lists. */
enum : SInt16 { kAnovaColumnsList = 7702, kResidualRowsList = 7703 };
/* Items of kSavedColumnPrefixes beyond the three prefixes. */
enum : SInt16 { kInterceptLabel = 1, kForwardMarker = 5, kBackwardMarker = 6 };
/* Items of kDisplayTexts after the titles (1-17). */
enum : SInt16 {
  kTextVersus = 18,
  kTextIndependents = 19,
  kTextStep = 20,
  kTextConfidence = 21,
  kTextPower = 23,
  kTextYEquals = 24,
  kTextPlus = 25,
  kTextMinus = 26,
  kTextTimesX = 27,
  kTextRSquared = 28,
  kTextTimes = 29,
  kTextExpOpen = 30,
  kTextClose = 31,
  kTextTimesXPower = 32,
  kTextTimesLnX = 33,
};
/* Result variables of the plots and saved columns. */
enum : SInt16 {
  kVarResiduals = 19,
  kVarPredicted = 20,
  kVarPredictedMissing = 21,
  kVarDependent = 22,
  kVarIndependent = 23,
  kVarTermRows = 12,
  kVarLimitRows = 24,
  kVarLimitColumns = 18,
};
/* Roles of a plot's own usage for the per-row variables. */
enum : SInt16 { kPlotRoleResiduals = -3, kPlotRolePredicted = 0, kPlotRolePredictedMissing = -1 };

constexpr ClassID kScatterClass = kTBiPointPlotClass;
constexpr ClassID kCalcColumnClass = kTCalcVariableClass;
constexpr ClassID kStraightLineClass = kTPlottedStraightLineClass;
constexpr ClassID kCurveClass = kTPlottedCurveClass;
constexpr UInt32 kMappedAppearance = 4;
/* The flag of a note that goes when the display is built again. */
constexpr UInt8 kVolatileNote = 1;
constexpr SInt32 kEveryIndex = -32765; /* 0x8003: every row or column */

/* What a callback knows of the display, its analysis and its result. */
struct RegrFrame {
  Handle displayData;
  Handle rep;
  ObjectID display;
  ObjectID analysis;
  ObjectID result;
  VarUsage usage;
  RegressionSettings s;
  Handle results;             /* lent RegrResults, or nil */
  AnalysisStatus resultStatus;
  bool split;
  bool oneVariable;
};

bool MakeRegrFrame(Handle displayData, Handle rep, AnalysisStatus resultStatus, RegrFrame* f);

/* The result variable of a display type and role: > 0 a list-1 type, -1
   the analysis's dependent, -2 its independent, 0 none. */
SInt16 RegrItemForRole(SInt16 displayType, SInt16 role, bool split);

ObjectID RegrDependent(VarUsage usage);
ObjectID RegrIndependent(VarUsage usage);
std::string RegrName(ObjectID object);
std::string RegrText(SInt16 list, SInt16 item);
/* A number in the number format of a display object's class. */
std::string RegrNumber(ObjectID object, ClassID numberClass, double value);
/* Pascal string from text, cut at 255 characters. */
void RegrPascal(const std::string& text, Str255 out);

/* Tables (regress_tables.cpp). */
OMStatus MakeRegrTableVariables(const RegrFrame& f, ViewDisplayRequest& request, SInt16 type, SInt16 number);
void FillRegrTableBody(const RegrFrame& f, const ADItem& item);
void FillRegrTableHeader(const RegrFrame& f, const ADItem& item);
void FormatRegrProbabilityColumn(SInt16 type, ObjectID table);
void FormatRegrTableCells(const RegrFrame& f, const ADItem& item);
void SetRegrDisplayTitle(const RegrFrame& f, const ADItem& item, SInt32 step);
void AttachRegrStatusNote(const RegrFrame& f, const ADItem& item);
const RegrStep* RegrStepOf(const RegrFrame& f, SInt32 step);

/* Plots (regress_plots.cpp). */
ObjectID FindOrMakeRegrRowVariable(const RegrFrame& f, SInt16 type);
/* The per-row variables the requested plots and saved columns read, made
   when missing: the copies of the data only with split variables. */
void MakeRegrPlotVariables(const RegrFrame& f, bool dependent, bool independent, bool residuals, bool predicted,
                           bool predictedMissing);
void FillRegrRowArrayVariable(const RegrFrame& f, const ADItem& item);
void NameRegrRowArrayVariable(const RegrFrame& f, const ADItem& item);
void SetRegrAxisLabel(const RegrFrame& f, const ADItem& item, bool horizontal, bool vertical);
void RetieRegrPlotDependencies(const RegrFrame& f, ObjectID plot, SInt16 type);
void UpdateRegrFittedLine(const RegrFrame& f, const ADItem& item, UInt32 kind);
void UpdateRegrFittedCurve(const RegrFrame& f, const ADItem& item);
void UpdateRegrLimitLine(const RegrFrame& f, const ADItem& item, UInt32 kind);
/* Adds the missing lines and curves to plot 9; true when one was made. */
bool AddRegrLinesToPlot(const RegrFrame& f, ObjectID plot, ObjectID view, bool fitted, bool bands, bool limits,
                        bool* announced);

/* The display's callbacks. */
OMStatus UpdateRegrResultVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus UpdateRegrViewDisplay(const ADItem* item, const ADUpdateContext* context);

}  // namespace regress

#endif
