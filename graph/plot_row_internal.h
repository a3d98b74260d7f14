/*
** What the row plots share (graph/plot_row.cpp): the leaf classes' record
** allocation and blocks, the entries' styles and legend answers, the
** preparation of a drawing pass and the per-row steps, and the handling of
** change notices, for the univariate and the bivariate families.
*/
#ifndef NB_GRAPH_PLOT_ROW_INTERNAL_H
#define NB_GRAPH_PLOT_ROW_INTERNAL_H

#include "graph/plot_internal.h"
#include "graph_reactions.h"
#include "om_flatten.h"

namespace nbrowplot {

/* What a leaf class draws its entries with. */
enum class Marks { kPoints, kLines, kBars };

struct LeafKind {
  Marks marks;
  UInt32 recordSize;   /* 14, 26 or 20 */
  UInt32 symbolKind;   /* legend entry kind: 2 points, 4 lines, 1 bars */
  UInt32 levelKind;    /* LevelStyleKind of the legend symbols */
};
LeafKind KindOf(Marks marks);

/* A leaf class: its marks, its name's STR# 20103 item, how it starts a
   pass and what labels an unnamed legend entry. */
typedef void (*DefaultLabelProc)(Handle plot, ObjectID self, StringPtr label);
struct LeafClass {
  Marks marks;
  SInt16 nameItem;
  OMStatus (*start)(OMMessage* message, Marks marks);
  DefaultLabelProc fallback;
};
/* Everything the six leaf classes answer. */
OMStatus LeafDispatch(OMMessage* message, const LeafClass& leaf);

/* A family class (TUnivariatePlot, TBiVariatePlot): its block size, its
   column of the parameter refresh table, and its answers. */
struct FamilyClass {
  UInt32 blockSize;
  PlotFamily family;
  UInt32 (*roles)(SInt16 role, SInt32 kind);
  OMStatus (*axisKinds)(OMMessage* message);
  OMStatus (*mergeBounds)(OMMessage* message);
  OMStatus (*recomputeBounds)(OMMessage* message);
  OMStatus (*hasNoData)(OMMessage* message);
  OMStatus (*gatherList)(OMMessage* message);
};
OMStatus FamilyDispatch(OMMessage* message, const FamilyClass& family);
/* The end of a pass's start: the row step set, the pen reset, 650 on to
   the plot base. */
OMStatus StartWithStep(OMMessage* message, PlotRowProc step);

/* ---- Records and blocks ---- */

/* 3 of a leaf: the record of `size` bytes made when none was given. */
OMStatus LeafCreate(OMMessage* message, Size size);
/* A block of `size` bytes after the parents' (u32 tag, then `first` at
   byte 4 when given, zeros). */
OMStatus WriteBlock(FlattenMessage& m, UInt32 size, const UInt8* first);
/* Reads the parents' blocks, then this one; 807 on another tag. A leaf
   passes `allocate` to make the record of that size when none is given
   (and free it again when reading fails). */
OMStatus ReadBlock(UnflattenMessage& m, UInt32 size, UInt8* first, Size allocate);
/* 9: the parents' verdict; 3 when they fail. */
OMStatus Validate(OMMessage* message);
/* 11: STR# 20103 item with ^0 the display object's id. */
OMStatus Name(OMMessage* message, SInt16 item);

/* ---- Entries ---- */
OMStatus IndexSetUp(OMMessage* message, UInt32 recordSize);
OMStatus GetStyle(OMMessage* message, Marks marks);
OMStatus SetStyle(OMMessage* message, Marks marks);
OMStatus LegendSymbols(OMMessage* message, Marks marks);
/* 657; `fallback` fills an empty label. */
OMStatus LegendEntry(OMMessage* message, Marks marks, DefaultLabelProc fallback);

/* ---- Variables ---- */
ObjectID PlotVariable(Handle plot, ObjectID self, SInt16 itemType, SInt16 itemNumber = 1);
/* Whether the variable has data and its summary (a clump's compact's)
   counts at least one value. */
bool VariableHasValues(ObjectID variable);
/* The gathering list (1430): each pair the display maps, in order; `places`
   receives each pair's 1-based place (0 when absent). */
OMStatus GatherList(OMMessage* message, const VarSpec* pairs, int count);

/* ---- Drawing ---- */
/* Steps 1-5 of a pass, then the reference lines; the cache when the pass
   may go on, else nil (and `status` the answer). */
RowPlotCache* PreparePass(OMMessage* message, OMStatus* status);
/* Line states for the lines of a pass; -108 without memory. */
OMStatus SetUpLines(Handle plot, RowPlotCache* cache);
/* The line plots' common style of their entries, and setting it (536, 537). */
OMStatus RowPlotGetStyle(OMMessage* message, Marks marks);
OMStatus RowPlotSetStyle(OMMessage* message, Marks marks);
/* The per-row steps. */
Boolean UniPointStep(UInt32 entry, Handle detail, Handle values, Handle cache);
Boolean UniLineStep(UInt32 entry, Handle detail, Handle values, Handle cache);
Boolean UniBarStep(UInt32 entry, Handle detail, Handle values, Handle cache);
Boolean BiPointStep(UInt32 entry, Handle detail, Handle values, Handle cache);
Boolean BiLineStep(UInt32 entry, Handle detail, Handle values, Handle cache);

/* ---- Changes ---- */
/* What a change of a variable in a role asks: a PlotParameterRefreshKinds
   mask, 0 for none. */
typedef UInt32 (*RoleRefreshProc)(SInt16 role, SInt32 kind);
OMStatus HandleChanges(OMMessage* message, PlotFamily family, RoleRefreshProc roles);
OMStatus CalculationSwitch(OMMessage* message);

/* ---- The line plot options dialog ---- */

/* The dialog's user data: the plot, its field, the value shown, the graph,
   and whether a change waits for Apply, was applied, or was made at all. */
struct LinePlotDialogState {
  ObjectID plot;
  UInt8* target;
  UInt8 value;
  ObjectID graph;
  UInt8 pending;
  UInt8 applied;
  UInt8 touched;
  ObjectID transaction;
};

/* Opens the dialog's transaction and fills the state. */
OMStatus LinePlotDialogSaveState(LinePlotDialogState* s, ObjectID plot, ObjectID graph, UInt8* target);
/* The check box shows `value`. */
void LinePlotDialogTake(LinePlotDialogState* s, UInt8 value);
/* Apply: a pending value goes into the plot. */
void LinePlotDialogApply(LinePlotDialogState* s);
/* After the dialog: OK (1) or Cancel (3); answers the cancel byte. */
UInt8 LinePlotDialogUpdate(LinePlotDialogState* s, SInt16 item);

}  // namespace nbrowplot

#endif
