/*
** The bivariate (scatter) plot of the Graph module: its settings, its
** results block, and the routines its analysis, result and display
** classes share. Pairs of an x variable (role 3) and a y variable (role 4)
** are formed as GetNumVarProducts says; a cell is one pair in one group of
** the split variables (role 8), numbered c = (g - 1) x pairCount + p.
**
** These records live only in memory; their stored forms are written field
** by field (biplot_stored.cpp).
*/
#ifndef NB_PLUGINS_GRAPH_BIPLOT_H
#define NB_PLUGINS_GRAPH_BIPLOT_H

#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/graph_shell.h"
#include "plugins/common/rep_access.h"

namespace graph_biplot {

using nbplugin::kGraphShells;
using nbplugin::kGraphBivariate;

inline constexpr const nbplugin::GraphAnalysisShell& kBiPlotShell = kGraphShells[kGraphBivariate];

/* Usage roles (split variables take the framework's role 8). */
enum : SInt16 {
  kRoleX = 3,
  kRoleY = 4,
  kRoleLegend = 5006,
  kRoleXError = 5008,
  kRoleYError = 5009,
};

/* Fit kinds. */
enum : UInt32 {
  kFitNone = 0,
  kFitRegression = 1,
  kFitSpline = 2,
  kFitLoess = 3,
  kFitThreeSpan = 4,
};

/* Display types: the scatter plots of each plot kind, then the fitted
   items of points (odd) and lines (even) plots. */
enum : SInt16 {
  kTypePoints = 1,
  kTypeLines = 2,
  kTypeLinePoints = 3,
  kTypeLineLines = 4,
  kTypeBandLowPoints = 5,
  kTypeBandHighPoints = 6,
  kTypeBandLowLines = 7,
  kTypeBandHighLines = 8,
  kTypeSlopeLowPoints = 9,
  kTypeSlopeHighPoints = 10,
  kTypeSlopeLowLines = 11,
  kTypeSlopeHighLines = 12,
  kTypeSplinePoints = 13,
  kTypeSplineLines = 14,
  kTypeLoessPoints = 15,
  kTypeLoessLines = 16,
  kTypeThreeSpanPoints = 17,
  kTypeThreeSpanLines = 18,
  kBiPlotDisplayTypes = 18,
};

/* Error-bar kinds of the plot. */
enum : UInt32 {
  kErrorNone = 0,
  kErrorConstant = 1,
  kErrorProportion = 2,
  kErrorVariable = 3,
};

struct ErrorSpec {
  UInt32 kind;
  double value;               /* kinds 1 and 2 */
  ObjectID variable;          /* kind 3 */
};

struct BiPlotSettings {
  UInt32 fitKind;
  UInt8 meanBands;
  UInt8 slopeBands;
  UInt8 perGroup;
  UInt8 pad;
  double confidenceLevel;
  double loessSpan;
  ErrorSpec xErrorSpec;
  ErrorSpec yErrorSpec;
};

constexpr double kDefaultConfidenceLevel = 0.95;
constexpr double kDefaultLoessSpan = 0.66;
constexpr AnalysisStatus kStatusNeitherVariable = 503;
constexpr AnalysisStatus kStatusNoX = 501;
constexpr AnalysisStatus kStatusNoY = 502;
constexpr AnalysisStatus kStatusNominalPair = 504;
/* The result variables of a split graph's legend. */
constexpr SInt16 kLegendItemType = 1;

struct BiPlotCell {
  SInt32 n;
  SInt32 df;
  double slope, intercept, rSquared, residualRms, slopeSe, interceptSe;
  double meanX, meanY, sxx, syy, sxy;
  double minX, maxX, minY, maxY;
  SInt32 pointCount;
  /* 1 when xValues is an earlier cell's handle (cells of one x that hold
     the same points in x keep one copy of them); only that cell frees it.
     Never stored: a block read from a file has a handle per cell. */
  UInt8 sharesX;
  Handle xValues;
  Handle yValues;
  Handle curveData;
};

/* The eleven statistics from slope through sxy, made missing together. */
constexpr int kCellStatisticCount = 11;

struct BiPlotResults {
  UInt8 nominalPairSeen;
  UInt8 zero;
  SInt16 subsetCount;
  SInt16 xCount;
  SInt16 yCount;
  SInt16 pairCount;
  SInt32 cellCount;
  Handle xCentres;
  Handle yCentres;
};

inline Size BiPlotResultsSize(SInt64 cellCount) {
  return Size(sizeof(BiPlotResults) + sizeof(BiPlotCell) * size_t(cellCount));
}
inline BiPlotResults* ResultsOf(Handle results) { return reinterpret_cast<BiPlotResults*>(*results); }
/* Cell c, 1-based. */
inline BiPlotCell* CellOf(Handle results, SInt32 c) {
  return reinterpret_cast<BiPlotCell*>(*results + sizeof(BiPlotResults)) + (c - 1);
}
inline const BiPlotSettings* SettingsOf(Handle settings) {
  return reinterpret_cast<const BiPlotSettings*>(*settings);
}
using nbplugin::RepOf;

/* ---- Settings (biplot_stored.cpp) ---- */

constexpr UInt32 kSettingsVersion2 = 0x00010002;
constexpr UInt32 kSettingsVersion1 = 0x00010001;

Handle NewBiPlotSettings();
void WriteBiPlotSettings(nbplugin::BlockWriter& w, Handle settings, ObjectID stream, ObjectID writer);
/* After the tag; nil when memory is short. */
Handle ReadBiPlotSettings(nbplugin::BlockReader& r, UInt32 version, ObjectID stream);
Boolean BiPlotSettingsDiffer(const BiPlotSettings& a, const BiPlotSettings& b);

/* ---- Results ---- */

/* Frees every cell's arrays and the centring handles (not the block). */
void FreeBiPlotResults(Handle results);
/* Finishes a cell from its sums about the centring constants. */
void FinishBiPlotCell(BiPlotCell* cell, double cx, double cy);
void MakeCellMissing(BiPlotCell* cell);
/* The result's computation (1057). */
void ComputeBiPlot(nbplugin::ComputeContext& c);

/* The stored results, after the result's own head byte. */
void WriteBiPlotResults(nbplugin::BlockWriter& w, Handle results);
/* Reads a stored block; 7 for a damaged one, -108 or 402 when memory
   fails. Nil when the context failed. */
Handle ReadBiPlotResults(nbplugin::BlockReader& r);

/* ---- The curve closure (biplot_result.cpp) ---- */

struct CurveClosure {
  ObjectID item;
  SInt16 displayType;
  SInt16 cell;
  Handle results;
  double t;
};
double BiPlotCurveValue(double x, Ptr closure);
/* 1058: legend variables (kind 2) and missing fitted displays (kind 4). */
OMStatus ResyncResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);
/* The fitted display types a plot kind (1 points, 2 lines) needs. */
void BiPlotFittedTypes(const BiPlotSettings& s, SInt16 kind, std::vector<SInt16>& out);
/* The legend variables' name. */
void LegendVariableName(StringPtr name);

/* ---- Class dispatchers ---- */

extern const nbplugin::AnalysisClassDesc kBiPlotDesc;
OMStatus TBiPlotComp(OMMessage* m);
OMStatus TBiPlotCompResult(OMMessage* m);
OMStatus TBiPlotCompDisplay(OMMessage* m);

/* Display callbacks (biplot_display.cpp). */
OMStatus BiPlotLegendCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus BiPlotPlotCallback(const ADItem* item, const ADUpdateContext* u);

/* The change record of 1021 kind 2 (20 bytes in its stored order). */
struct VarChangeRecord {
  UInt8 splitCountChanged;
  UInt8 splitPresenceChanged;
  UInt8 splitPresent;
  UInt8 xToFromOne;
  UInt8 yToFromOne;
  UInt8 xyCountChanged;
  UInt8 legendKindChanged;
  UInt8 pad;
  SInt16 oldX, oldY;
  VarUsage oldUsage;
};
/* The change record of 1021 kind 3. */
struct SettingsChangeRecord {
  UInt8 xErrorChanged;
  UInt8 yErrorChanged;
  UInt8 levelChanged;
  UInt8 bandsSwitched;
  UInt8 fitKindChanged;
};

/* Legend kind: 4 one x and several y, 3 one y and several x, else 0. */
inline SInt16 LegendKind(SInt16 xCount, SInt16 yCount) {
  if (xCount == 1 && yCount > 1) return 4;
  if (yCount == 1 && xCount > 1) return 3;
  return 0;
}

/* The cells of a subset record. */
inline SInt32 SubsetCellCount(SubsetInfoHandle h) { return reinterpret_cast<const SubsetInfo*>(*h)->cellCount; }

/* Pairs of x and y counts, at least 1. */
SInt16 PairCountOf(SInt16 xCount, SInt16 yCount);

}  // namespace graph_biplot

#endif
