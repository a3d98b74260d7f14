/*
** The univariate plot of the Graph module: each continuous variable (role
** 1) drawn value by value as a point, line or bar plot, all variables of
** one plot type in one graph, with optional horizontal reference lines at
** the mean and at the mean minus and plus an error term, for the whole
** sample or per group of the split variables (role 8).
**
** Cell c of split group s and variable v is (s - 1) x varCount + v; without
** lines per group there is one cell per variable.
**
** These records live only in memory; their stored forms are written field
** by field (univariate_compute.cpp, univariate_analysis.cpp).
*/
#ifndef NB_PLUGINS_GRAPH_UNIVARIATE_H
#define NB_PLUGINS_GRAPH_UNIVARIATE_H

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/graph_shell.h"

namespace graph_univariate {

inline constexpr const nbplugin::GraphAnalysisShell& kUniShell = nbplugin::kGraphShells[nbplugin::kGraphUnivariate];

enum : SInt16 { kRoleValues = 1, kRoleSplitBy = 8 };

/* Display types: point, line and bar plots. */
enum : SInt16 { kTypePoints = 1, kTypeLines = 2, kTypeBars = 3, kUniDisplayTypes = 3 };

/* Error-term kinds. */
enum : SInt32 { kErrorNone = 0, kErrorSd = 1, kErrorSe = 2, kErrorT = 3 };
/* Sources of the plots' own error bars. */
enum : SInt32 { kSourceNone = 0, kSourceConstant = 1, kSourceProportion = 2, kSourceVariable = 3 };

struct UniPlotSettings {
  UInt8 showErrorTerms;
  UInt8 perSubset;
  SInt32 errorBarKind;
  double errorBarValue;   /* a factor, or a level as a fraction */
  SInt32 errorSource;
  double errorSourceValue; /* sources 1 and 2 */
  ObjectID errorVariable;  /* source 3 */
};

struct UniPlotCell {
  SInt32 count;
  double sum;
  double mean;  /* the shift while accumulating */
  double sd;    /* squares about the shift while accumulating */
  double lower;
  double upper;
};

struct UniPlotResults {
  UInt8 hasNominalVariable;
  SInt16 subsetCount;
  SInt16 varCount;
  SInt32 cellCount;
};

constexpr UInt32 kUniSettingsVersion = 0x00010001;
constexpr UInt32 kUniResultsVersion = 0x00010001;
constexpr SInt32 kMaxCells = 32766;
/* The status of an analysis whose stored results were not read. */
constexpr AnalysisStatus kStatusResultsNotRead = 440;

/* The cells follow the head at the cells' own alignment. */
constexpr size_t kUniCellsAt =
    (sizeof(UniPlotResults) + alignof(UniPlotCell) - 1) / alignof(UniPlotCell) * alignof(UniPlotCell);
inline Size UniResultsSize(SInt64 cellCount) {
  return Size(kUniCellsAt + sizeof(UniPlotCell) * size_t(cellCount < 0 ? 0 : cellCount));
}
inline UniPlotResults* UniResultsOf(Handle h) { return reinterpret_cast<UniPlotResults*>(*h); }
/* Cell c, 1-based. */
inline UniPlotCell* UniCellAt(Handle h, SInt32 c) {
  return reinterpret_cast<UniPlotCell*>(*h + kUniCellsAt) + (c - 1);
}
inline const UniPlotSettings* UniSettingsOf(Handle h) { return reinterpret_cast<const UniPlotSettings*>(*h); }

/* The error term of a cell of n values and standard deviation sd: missing
   when sd is (one value), 0 for an unknown kind. */
double UniErrorTerm(SInt32 n, double sd, SInt32 kind, double value);
/* Sets a cell's lower and upper ends from its mean and sd. */
void SetUniCellEnds(UniPlotCell* cell, SInt32 kind, double value);

void ComputeUniPlot(nbplugin::ComputeContext& c);
void WriteUniResults(nbplugin::BlockWriter& w, Handle results);
Handle ReadUniResults(nbplugin::BlockReader& r, ExtFormat format);
/* 1058 sub-code 2: the legend variables follow the split variables. */
OMStatus ResyncUniResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

Handle NewUniSettings();
/* 1007: the options dialog ('DCmd' 15005) on a copy of the settings; true
   when the user accepted it. */
Boolean UniOptionsDialog(Handle rep, Handle copy);
void WriteUniSettings(nbplugin::BlockWriter& w, Handle settings);
Handle ReadUniSettings(nbplugin::BlockReader& r, UInt32 version);

/* The change record of new variables (kind 2), eight bytes. */
struct UniVarChange {
  UInt8 splitCountChanged;     /* [0] */
  UInt8 splitPresenceChanged;  /* [1] */
  UInt8 splitPresent;          /* [2] */
  UInt8 oneVariableChanged;    /* [3] */
  UInt8 variablesGrewOrShrank; /* [4] */
  UInt8 unused;
  SInt16 newVariableCount;
};

/* Display (univariate_display.cpp). */
enum : SInt16 { kItemLegend = 1 };
OMStatus UniLegendCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus UniPlotCallback(const ADItem* item, const ADUpdateContext* u);
ClassID UniViewClass(SInt16 type);
/* Makes legend variable n for the display, dependent for each plot of
   that number; 0 when it cannot be made. */
ObjectID MakeUniLegend(ObjectID display, SInt16 number);

extern const nbplugin::AnalysisClassDesc kUniPlotDesc;
OMStatus TUniPlotComp(OMMessage* m);
OMStatus TUniPlotCompResult(OMMessage* m);
OMStatus TUniPlotCompDisplay(OMMessage* m);

}  // namespace graph_univariate

#endif
