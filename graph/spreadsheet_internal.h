/*
** What the grid's files share: the stored block's handlers, the walk over
** the body and the geometry the layout, drawing and text export agree on.
*/
#ifndef NB_GRAPH_SPREADSHEET_INTERNAL_H
#define NB_GRAPH_SPREADSHEET_INTERNAL_H

#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "results_table.h"
#include "variables.h"

/* The display object's "forget the title" message, sent when the named
   parameters changed. */
constexpr SInt32 kDisplayReleaseTitleCode = 1410;

namespace nbsheet {

/* Passes create (3) to the parent; a record the caller made for it is
   dropped again when the parent fails. */
OMStatus InheritCreate(OMMessage* message, bool made);

OMStatus Flatten(FlattenMessage& m);
OMStatus Unflatten(UnflattenMessage& m);

/* A size array's entries, or nil when the handle is not count + 1 entries. */
SInt16* Sizes(Handle sizes, SInt16 count);
/* The gap G of a grid. */
SInt16 Gap(const SpreadSheetRecord& r);

/* Across (widths) and down (heights) arrays and their entry counts. */
struct Axes {
  Handle across;
  SInt16 acrossCount;
  Handle down;
  SInt16 downCount;
};
Axes AxesOf(const SpreadSheetRecord& r);

/* Whether the body has data and two dimensions with both counts above 0. */
bool HasData(const SpreadSheetRecord& r);
/* A label's text: the row's value as text, empty when absent. */
void LabelText(ObjectID variable, SInt32 row, StringPtr text);
/* Number of rows of a label variable. */
SInt32 LabelCount(ObjectID variable);
/* The value at (dimension-1 index, dimension-2 index). */
bool BodyValue(ObjectID body, SInt16 row, SInt16 column, Finger* value);
/* The n-th "RowString": its row number and text; false when absent. */
bool RowNote(Handle data, SInt16 n, SInt16* row, StringPtr text);
/* Sets the grid's text font, size and face in the current port. */
void UseTextFont(const SpreadSheetRecord& r);
/* The cell formats of one pass over the body: the lookup key is made once
   and only when the index table holds any entry. */
class CellFormats {
 public:
  explicit CellFormats(const SpreadSheetRecord& r);
  ~CellFormats();
  CellFormats(const CellFormats&) = delete;
  CellFormats& operator=(const CellFormats&) = delete;
  bool Find(SInt16 row, SInt16 column, CellFormat* format) const;

 private:
  ObjectID index = 0;
  Handle key = nullptr;
};
/* The text of body value (row, column) with its cell format applied. */
void SpreadSheetGetCellFormat(const CellFormats& formats, Handle data, SInt16 row, SInt16 column, SInt32 widthLimit,
                  const Finger* value, StringPtr text);

/* "RowFooter" (rows) or "ColumnFooter" set. */
Boolean Footer(Handle data, bool rows);
/* ascent + descent + 2 max(leading, 1). */
SInt16 LineHeight();

/* 580: drags the column boundary under the click; outlineGiven answers
   whether one was hit. */
OMStatus DragBoundary(ItemClickMessage& m);

}  // namespace nbsheet

#endif
