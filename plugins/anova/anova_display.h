/*
** What the display class of the analysis of variance shares between its
** files: the display types and result-variable item types, the effects the
** means tables and interaction plots show (found afresh from the record at
** every refresh, since a display keeps nothing of its own), the labels of
** effects, levels and cells, and the routines that fill a result variable
** or set up a view display from the lent record.
*/
#ifndef NB_PLUGINS_ANOVA_ANOVA_DISPLAY_H
#define NB_PLUGINS_ANOVA_ANOVA_DISPLAY_H

#include <string>
#include <vector>

#include "analysis_display.h"
#include "plugins/anova/anova_classes.h"

namespace anova {

typedef std::basic_string<unsigned char> Text;

enum : SInt16 {
  kTypeMeans = 2,
  kTypeBarPlot = 3,
  kTypeLinePlot = 4,
  kTypeAnova = 8,
  kTypeMultivariate = 9,
  kTypeCoef = 10,
  kTypeFirstComparison = 11,
  kTypeBonferroni = 13,
  kTypeDunnett = 14,
  kTypeTukey = 15,
  kTypeGamesHowell = 16,
  kTypeNewmanKeuls = 17,
};

/* Result-variable item types of the interaction plots (shared by the bar
   and line plot of one number). */
enum : SInt16 { kItemPlotValues = 7, kItemPlotLabels = 8, kItemPlotLegend = 9, kItemPlotError = 10 };
/* Roles of the plot variables in a plot's usage. */
enum : SInt16 { kRolePlotValues = 5003, kRolePlotError = 5004, kRolePlotLabels = 5005, kRolePlotLegend = 5006 };

/* Body, row header and column header item types of a table. */
struct TableItems {
  SInt16 type, body, rows, columns;
};
const TableItems* TableOf(SInt16 displayType);

/* An effect of the means tables and plots: its tag (kind 2 a between
   term, 3 a within term, 4 a between term by a within term), the cell
   table it reads (0-based) and the cell index template (1 for each
   dimension of the effect, 0 for the margins). */
constexpr SInt32 kMaxCellDimensions = 64;
/* The labels of the tables' rows (STR#), and the columns of a means table. */
constexpr SInt16 kLabelList = 10905;
constexpr SInt16 kMeansColumns = 4;
struct AnovaEffect {
  AnovaRowTag tag;
  SInt32 dependent;
  SInt32 dimensions;
  SInt32 indices[kMaxCellDimensions];
  SInt32 cellCount;
};

/* The n-th effect (1-based) of the record's design, in the order of the
   means tables; false when there is none. */
bool FindMeansEffect(const AnovaResultRecord& record, const AnovaSettings& settings, SInt32 n, AnovaEffect* effect);

/* The record the rep holds lent for this refresh, or nil. */
const AnovaResultRecord* LentRecord(Handle rep);
const AnovaSettings* SettingsOfRep(Handle rep);
VarUsage UsageOfRep(Handle rep);

Text Item(SInt16 list, SInt16 item);
Text EffectLabel(VarUsage usage, DesignHandle c, const AnovaRowTag& tag);
/* The label of one cell of an effect: the level names of its factors,
   between factors first. */
Text CellLabel(VarUsage usage, DesignHandle c, const AnovaEffect& effect, const SInt32* indices);
/* The number of nominal factors before factor f: its cell dimension. */
SInt32 NominalRank(DesignHandle c, SInt32 f);

/* The variable callback of 1059 and the build: refills a result variable
   from the record by its item type. */
OMStatus FillAnovaVariable(const ADItem* item, const ADUpdateContext* u);
/* The parts of the view-display callback that tables and plots share. */
void SetAnovaTitle(const ADItem* item, const ADUpdateContext* u);
void SetAnovaTableFormats(const ADItem* item, const ADUpdateContext* u);

/* The interaction plots: their variables made or found for plot
   `number` (made tells whether this call made any), a variable refilled,
   the axis labels, and a bar plot's y axis anchored at zero when its means
   keep one sign. */
bool SetUpPlotVariables(ObjectID display, ObjectID source, bool errorBars, SInt16 number, VarUsage usage, bool* made);
void FillPlotVariable(const ADItem* item, const ADUpdateContext* u);
void SetPlotAxisLabels(ObjectID plot);
OMStatus SyncErrorVariables(Handle resultData, const UInt8* settingsChange);
void AnchorBarPlot(const ADItem* item, const ADUpdateContext* u);

/* What plot `number` shows: the extents of its values (series first),
   the cell means in that order, and its label and legend texts. */
struct PlotShape {
  std::vector<SInt32> extents;
  std::vector<double> means;
  std::vector<Text> labels, legend;
};
bool InteractionPlotShape(const AnovaResultRecord& record, const AnovaSettings& settings, VarUsage usage,
                          SInt16 number, PlotShape* shape);

/* A Pascal copy of a text, clipped to 255 characters. */
void ToPascal(const Text& text, Str255 out);

}  // namespace anova

#endif
