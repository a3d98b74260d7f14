/*
** The series windows' record: a formula window with two number fields
** above the formula text (rows and columns to fill) and the extra columns
** made by an apply's preparation until they are handed to the data set.
*/
#ifndef NB_UI_SERIES_WINDOWS_INTERNAL_H
#define NB_UI_SERIES_WINDOWS_INTERNAL_H

#include "formula_windows.h"

struct SeriesWindowRecord {
  ExpressionWindowRecord base;
  Handle rowsText;                 /* field 1 */
  SInt32 rowsLength;
  Rect rowsBox;
  Handle columnsText;              /* field 2 */
  SInt32 columnsLength;
  Rect columnsBox;
  SInt32 extraCount;               /* made by the last preparation, not yet handed over */
  Handle extraColumns;             /* ObjectID[extraCount]; nil when none */
};

namespace nbseries {

constexpr SInt32 kRowsField = 1;
constexpr SInt32 kColumnsField = 2;

/* The editor onto a field with all its text selected. */
void FocusAndSelect(ObjectID window, SeriesWindowRecord& s, SInt32 field);
/* The preparation of an apply (phase 0): true to go on. */
bool PrepareRowsAndColumns(ObjectID window, SeriesWindowRecord& s);
/* After the result column was computed (phase 2): the extra columns join
   the data set, each computed by its own copy of the formula. */
void HandOverExtraColumns(SeriesWindowRecord& s);

}  // namespace nbseries

#endif
