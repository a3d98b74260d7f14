/*
** The interval recode window's record and the arithmetic of its interval
** editor: the scale that maps the source column's range onto pixel rows,
** the cuts placed, dragged and deleted on it, and the labels of the levels.
** The arithmetic touches only the record's own fields, so it runs without a
** window.
**
** A source column whose values are all equal (or has none) gives a scale of
** no height in value units: its factor is 0 and nothing here divides by it.
*/
#ifndef NB_UI_INTERVAL_RECODE_INTERNAL_H
#define NB_UI_INTERVAL_RECODE_INTERNAL_H

#include <string>
#include <vector>

#include "formula_windows.h"
#include "platform/cursors/cursors.h"

/* One interval: the values from the previous bound (inclusive) up to this
   bound (exclusive); the last bound is +infinity. */
struct RecodeInterval {
  double bound;
  UInt16 level;                    /* 1-based level of the result category */
  Rect label;                      /* the level's pop-up box */
};

struct RecodeContinWindowRecord {
  ExpressionWindowRecord base;
  ControlHandle formulaButton;     /* shows or hides the formula text */
  Rect panel;
  Rect editorArea;                 /* the panel less its top 25 pixels, inset by 2 */
  SInt16 intervalCount;
  Handle intervals;                /* RecodeInterval[intervalCount], ascending */
  double minimum;
  double maximum;
  SInt16 selected;                 /* 1-based cut, 0 none */
  SInt16 hoverRow;                 /* 0 none */
  double scaleFactor;              /* value units per pixel; 0 for a flat scale */
  Rect scale;
  CursHandle crossCursor;
  ObjectID conditionalFunction;
  ObjectID lessThanFunction;
  Rect valueBox;                   /* field 4 */
  SInt32 valueTextLength;
  Handle valueText;
  ObjectID sourceColumn;
  UInt32 sourceType;
  UInt8 sourceFlavor;
  UInt16 sourceDigits;
  ObjectID resultCategory;         /* 0 none */
};

namespace nbrecode {

constexpr SInt32 kValueField = 4;
constexpr SInt16 kSnapPixels = 2;

inline RecodeInterval* Intervals(const RecodeContinWindowRecord& r) {
  return r.intervals == nullptr ? nullptr : reinterpret_cast<RecodeInterval*>(*r.intervals);
}

/* The scale bar inside the editor area and its factor, from the record's
   minimum and maximum. */
void MeasureScaleIn(RecodeContinWindowRecord& r, const Rect& editorArea);

/* True when the scale maps no range of values (minimum equal to the
   maximum, or no room): clicks and typed values then change nothing. */
bool ScaleIsFlat(const RecodeContinWindowRecord& r);

SInt16 ValueToScaleRow(const RecodeContinWindowRecord& r, double value);
/* Without the display rounding of decimal sources. */
double ScaleRowToRawValue(const RecodeContinWindowRecord& r, SInt16 row);

/* Row of cut i (1-based). */
SInt16 CutRow(const RecodeContinWindowRecord& r, SInt16 cut);
/* A row within 2 pixels of a cut's row becomes that row (the lowest cut
   first). */
SInt16 SnapToCut(const RecodeContinWindowRecord& r, SInt16 row);
/* The rows cut i may be dragged between: the previous cut's (or the
   scale's bottom) and the next cut's (or the scale's top). */
void CutLimits(const RecodeContinWindowRecord& r, SInt16 cut, SInt16* lowerRow, SInt16* upperRow);

/* Inserts a cut; false (and the cut on that row selected) when one lies
   there, or when the list cannot grow. */
bool InsertCut(RecodeContinWindowRecord& r, SInt16 row, double value, SInt16 levelCount);
void DeleteInterval(RecodeContinWindowRecord& r, SInt16 index);
/* Labels placed for a text line height h (ascent + descent). */
void PlaceLevelLabels(RecodeContinWindowRecord& r, SInt16 lineHeight);

/* The range a typed value must lie strictly inside: the neighbours of the
   selected cut, or minimum to maximum. */
void TypedValueRange(const RecodeContinWindowRecord& r, double* low, double* high);

/* Replaces the list by the given table; an empty or unusable table gives one
   interval of level 1. memFullErr leaves the single interval too. */
OSErr SetIntervals(RecodeContinWindowRecord& r, const std::vector<double>& bounds,
                   const std::vector<UInt16>& levels);

/* The words of the chain, each as it is spelled in the patterns. */
struct ChainWords {
  std::string ifWord, thenWord, elseWord, lessWord;
};
/* The chain of conditionals: per cut "if NAME < CUT\r then LEVEL\r else ",
   and the last level alone. Names and texts must already be quoted. */
std::string ChainText(const ChainWords& words, const std::string& name, const std::vector<std::string>& cuts,
                      const std::vector<std::string>& levels);
/* A text quoted when it is not exactly one token. */
std::string QuotedForFormula(const unsigned char* text);

}  // namespace nbrecode

#endif
