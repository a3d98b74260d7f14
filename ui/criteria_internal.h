/*
** What the criteria window's files share: the range editor's intervals as
** plain values (the record keeps them as a list of 'rnge' items with double
** bounds), the window's editor modes and the radio buttons' state.
*/
#ifndef NB_UI_CRITERIA_INTERNAL_H
#define NB_UI_CRITERIA_INTERNAL_H

#include <string>
#include <vector>

#include "formula_windows.h"

namespace nbcrit {

/* The range editor's idle task comes back only while the mouse moves; a
   task queued anew starts without a remembered mouse. */
void ForgetIdleTaskMouse();

/* The data set window's criteria pop-up, rebuilt after a criteria became
   the active one: it names it (a new criteria got its name at the apply). */
void ShowActiveCriteria(ObjectID dataSet);

/* One interval of the range editor. An up-to-high interval keeps -infinity
   as its low, a from-low one +infinity as its high; a missing interval has
   NaN bounds. */
struct Interval {
  UInt8 lowIncluded = 1;
  UInt8 highIncluded = 1;
  UInt32 kind = kRangeBothBounds;
  double low = 0;
  double high = 0;
  bool Missing() const;
};

std::vector<Interval> Intervals(const RangeEditorRecord* r);
/* False when the list cannot be grown (the old list is kept). */
bool SetIntervals(RangeEditorRecord* r, const std::vector<Interval>& list);
/* Sorted by low end (open lows first), missing ones last. */
void SortIntervals(std::vector<Interval>* list);

/* Joins overlapping or touching intervals as RangeEditorMergeOverlaps does. */
bool MergeIntervals(std::vector<Interval>* list);

/* The interval as a 'rnge' value whose bounds have the given type. */
RangeValue ToRangeValue(const Interval& v, UInt32 elementType);
/* A 'rnge' value's bounds read in their own type; false when its element
   type has no bounds. */
bool FromRangeValue(const RangeValue& range, Interval* v);

/* A value of the variable's type as the labels show it. */
std::string FormatValue(const RangeEditorRecord* r, double value);

/* The window's editor mode changed (area invalidated, radio buttons and
   tiles shown for the mode). */
void ChangeMode(ObjectID window, CriteriaWindowRecord* w, UInt32 mode);
/* The four radio buttons enabled for the relation kind, a disabled set one
   handing its value to its partner; and reset to both ends included. */
void EnableRadios(CriteriaWindowRecord* w);
void ResetRadios(CriteriaWindowRecord* w);

/* A function's pattern without its placeholders ("<", "ElementOf"). */
std::string PatternText(ObjectID function);

/* The segments of the record. */
std::vector<CriteriaSegment> Segments(const CriteriaWindowRecord* w);

/* The window object of the record. */
ObjectID WindowObject(const CriteriaWindowRecord* w);

}  // namespace nbcrit

#endif
