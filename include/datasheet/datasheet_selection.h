/*
** Selecting in a data set sheet: what part of the window a point lies in,
** clicks and drags that make and extend selections (with automatic
** scrolling), the keyboard's moves of the active cell, and the selection's
** highlight as it is shown on screen.
*/
#ifndef NB_INCLUDE_DATASHEET_SELECTION_H
#define NB_INCLUDE_DATASHEET_SELECTION_H

#include <vector>

#include "data_set.h"
#include "datasheet_window.h"

/* Parts of a pane (message 1880). */
enum : UInt32 { kHitNothing = 0, kHitCornerBox = 1, kHitHeader = 2, kHitRowNumbers = 3, kHitCells = 4 };

struct SheetClick {
  Point where{};
  bool shift = false;
  bool command = false;
  bool doubleClick = false;
};

/* The pane (1-4, 0 for none) and part under a point in window coordinates. */
void DataSetHitTest(DataSetWindow* w, Point pt, UInt32* part, SInt16* pane);
/* The selection's ranges, copied. */
std::vector<CellRange> SelectionRanges(ObjectID selection);
/* The region the selection covers on screen (empty for none). */
RgnHandle SelectionRegion(DataSetWindow* w, const std::vector<CellRange>& ranges);
/* The region a data selection covers in its window, into `result`: empty
   while the selection's window is not active or the sheet has no window;
   4 for an object that is no valid data selection. Answers message 1902. */
OMStatus SelectionHighlightRegion(ObjectID selection, RgnHandle result);
/* Inverts the highlight of the window's selection inside the current clip
   (after the sheet under it was drawn). */
void DrawSelectionHighlight(DataSetWindow* w);

/* The pop-up of an editable attribute cell; a choice is applied to the
   column, or to every selected column when the selection holds it. */
void ColumnHeaderPopUp(DataSetWindow* w, SInt16 pane, SInt32 column, SInt32 row);
/* A mouse-down in the cells, headers or row numbers of a pane. */
OMStatus SelectionClickInPane(DataSetWindow* w, const SheetClick& click, SInt16 pane);
/* Messages 2386 and 2383 of a data selection (the window's event context
   at +20): the click tracked on the selection's data set window; 3 when
   the selection or its window is not there. The guarded form turns an
   allocation failure into its status. */
OMStatus DataSelectionClick(OMMessage* m);
OMStatus DataSelectionClickGuarded(OMMessage* m);
/* Message 2385 of a data selection: the pane it was made in (else the
   active one) scrolls so that the first cell of its first range shows, and
   becomes the active pane; 3 for a record that is no data selection. */
OMStatus DataSelectionShowActiveCell(OMMessage* m);
/* Replaces the data set's selection by a new object of the class with the
   same ranges, kept in the pane: a column-name editor, a value editor or a
   plain data selection. */
OMStatus ReplaceSelectionObject(DataSetWindow* w, ObjectID selection, ClassID kind, SInt16 pane);
OMStatus ConvertDataSetSelection(DataSetWindow* w, ObjectID selection, ClassID kind, SInt16 pane);
OMStatus BeginColumnNameEdit(DataSetWindow* w, ObjectID selection, SInt16 pane);
OMStatus BeginValueEdit(DataSetWindow* w, ObjectID selection, SInt16 pane);
OMStatus MakePlainDataSelection(DataSetWindow* w, ObjectID selection, SInt16 pane);
/* The click algorithm on a given selection of the window's data set. */
OMStatus TrackDataSelectionClick(DataSetWindow* w, ObjectID selection, const SheetClick& click);
/* Steps the cell by the steps in the active pane, wrapping Tab at a row's
   end, and scrolls the pane to it. */
void MoveActiveCell(DataSetWindow* w, SInt32 columnStep, SInt32 rowStep, SInt32* column, SInt32* row);
/* Tab, Return and arrows: moves the selection's first cell, or selects the
   first cell when nothing is selected. */
OMStatus MoveActiveCellOrSelect(DataSetWindow* w, SInt32 columnStep, SInt32 rowStep);

#endif
