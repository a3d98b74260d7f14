/*
** The comparative percentile plot of the Graph module: a grouping variable
** (role 2) with exactly two levels among the included rows splits the rows
** into groups 1 and 2; for each continuous variable (role 1) and each group
** of the split variables (role 8) the same percentiles are taken in both
** groups, and group 2's are plotted against group 1's.
**
** Cell c of split group s and variable v is (s - 1) x varCount + v. The
** settings handle keeps the percentile list's layout: u8 equal axes, u8
** the x = y line, i16 count, then count fractions as doubles.
**
** These records live only in memory; their stored forms are written field
** by field (comparative_compute.cpp).
*/
#ifndef NB_PLUGINS_GRAPH_COMPARATIVE_H
#define NB_PLUGINS_GRAPH_COMPARATIVE_H

#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/graph_shell.h"

namespace graph_comparative {

inline constexpr const nbplugin::GraphAnalysisShell& kCompShell =
    nbplugin::kGraphShells[nbplugin::kGraphCompPercentile];

enum : SInt16 { kRoleValues = 1, kRoleGroups = 2, kRoleSplitBy = 8 };
/* The one display type: group 2's percentiles against group 1's. */
enum : SInt16 { kTypePlot = 1 };
/* List-1 items of plot n: its x and y variables. */
enum : SInt16 { kItemGroup1 = 1, kItemGroup2 = 2 };

constexpr SInt16 kDefaultPercentileCount = 19;
constexpr Size kSettingsHead = 4;

struct CompPercCell {
  SInt16 status;       /* 400 made, 0 computed, 502 a group without values */
  Handle values[2];    /* the groups' values while the rows are read */
  SInt16 count;        /* percentiles */
  Handle percentiles[2];
};

struct CompPercResults {
  SInt16 groupIndex;   /* the grouping variable's access index */
  SInt16 subsetCount;
  SInt16 varCount;
  SInt32 cellCount;
};

constexpr UInt32 kCompResultsVersion = 0x00010001;
constexpr SInt32 kMaxCells = 32766;

/* The cells follow the head at the cells' own alignment (they hold
   handles). */
constexpr size_t kCompCellsAt =
    (sizeof(CompPercResults) + alignof(CompPercCell) - 1) / alignof(CompPercCell) * alignof(CompPercCell);
inline Size CompResultsSize(SInt64 cellCount) {
  return Size(kCompCellsAt + sizeof(CompPercCell) * size_t(cellCount < 0 ? 0 : cellCount));
}
inline CompPercResults* CompResultsOf(Handle h) { return reinterpret_cast<CompPercResults*>(*h); }
/* Cell c, 1-based. */
inline CompPercCell* CompCellAt(Handle h, SInt32 c) {
  return reinterpret_cast<CompPercCell*>(*h + kCompCellsAt) + (c - 1);
}

/* The settings' fields. */
inline UInt8 EqualAxes(Handle s) { return UInt8((*s)[0]); }
inline UInt8 XEqualsYLine(Handle s) { return UInt8((*s)[1]); }
inline SInt16 PercentileCount(Handle s) {
  SInt16 n = 0;
  std::memcpy(&n, *s + 2, sizeof n);
  const SInt64 room = (SInt64(GetHandleSize(s)) - SInt64(kSettingsHead)) / 8;
  return n < 0 ? SInt16(0) : n > room ? SInt16(room) : n;
}
inline double PercentileAt(Handle s, SInt16 j) {
  double p = 0;
  std::memcpy(&p, *s + kSettingsHead + Size(j) * 8, sizeof p);
  return p;
}

Handle NewCompSettings();

void ComputeCompPerc(nbplugin::ComputeContext& c);
void FreeCompResults(Handle results);
void WriteCompResults(nbplugin::BlockWriter& w, Handle results);
Handle ReadCompResults(nbplugin::BlockReader& r, ExtFormat format);
/* 1058 sub-code 4: the display keeps one plot per cell. */
OMStatus ResyncCompResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

/* Display (comparative_display.cpp). */
OMStatus CompVariableCallback(const ADItem* item, const ADUpdateContext* u);
OMStatus CompPlotCallback(const ADItem* item, const ADUpdateContext* u);
ClassID CompViewClass(SInt16 type);

extern const nbplugin::AnalysisClassDesc kCompPercDesc;
OMStatus TCompPerc(OMMessage* m);
OMStatus TCompPercResult(OMMessage* m);
OMStatus TCompPercDisplay(OMMessage* m);

}  // namespace graph_comparative

#endif
