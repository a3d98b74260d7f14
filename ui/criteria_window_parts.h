/*
** What the criteria window's two files share: its resource numbers and the
** handlers one file defines and the other calls. criteria_window.cpp
** builds the window and holds its fields, the apply flow and the
** dispatcher; criteria_window_area.cpp the editor area under the formula:
** its clicks, keys, cursor, balloons, layout and drawing.
*/
#ifndef NB_UI_CRITERIA_WINDOW_PARTS_H
#define NB_UI_CRITERIA_WINDOW_PARTS_H

#include "formula_windows.h"
#include "om_messages.h"
#include "platform/quickdraw/quickdraw.h"
#include "ui/criteria_internal.h"

namespace nbcritwin {

enum : SInt16 {
  kButtonControl = 3100,
  kRadioControl = 3101,
  kModeTexts = 3104,        /* STR#: 1-5 mode titles, 6 equality range title, 7-9 range labels */
  kTitleItem = 4,           /* STR# 3102 */
  kFormulaLabel = 10,
  kApplyTitle = 13,
  kCompileTitle = 14,
  kSelectTitle = 19,
  kLowIncludedTitle = 20,
  kLowOpenTitle = 21,
  kHighIncludedTitle = 22,
  kHighOpenTitle = 23,
  kPartNameBox = 8,         /* STR# 3109 */
  kPartModeLabel = 9,
  kHintName = 18,           /* 'Wst#' 3100 */
  kHintSelect = 20,
  kHintLowIncluded = 21,
  kHintLowOpen = 22,
  kHintHighIncluded = 23,
  kHintHighOpen = 24,
  kHintStrip = 25,
  kHintLowLabel = 26,
  kHintHighLabel = 27,
  kHintCentre = 28,
  kHintCompile = 29,
  kHintOpened = 31,
};

constexpr char kWindowClassName[] = "MDICriteriaWndClass";
constexpr SInt32 kVariableBrowserOption = 25;

/* The typing aids' sources a key narrowed, put back after it. */
struct Narrowed {
  ObjectID dataSet = 0;
  ObjectID compileSet = 0;
  bool held = false;
};
extern Narrowed gNarrowed;

CriteriaWindowRecord* Rec(ObjectID window);

WindowPtr Win(CriteriaWindowRecord* w);

bool Complete(CriteriaWindowRecord* w);

void SetButtons(CriteriaWindowRecord* w, bool on);

void Reparse(CriteriaWindowRecord* w);

void Locate(CriteriaWindowRecord* w);

bool Enabled(ControlHandle c);

OMStatus SelectRows(ObjectID self);

OMStatus CompileOnly(ObjectID self);

OMStatus Click(OMMessage* m, CriteriaWindowRecord* w);

OMStatus Key(OMMessage* m, CriteriaWindowRecord* w);

/* The inherited idle turns the apply button on for any text, this window
   only for a complete criteria (or, in the name box, as it was). Were the
   inherited idle to find the button in this window's state, it would
   invalidate it at every idle moment, each drawing would be followed by
   another idle moment, and an unfinished text would be redrawn without
   end. So it finds the button as it would set it, and the state is put
   back without drawing; SetButtons then invalidates only a real change. */
OMStatus AdjustCursor(OMMessage* m, CriteriaWindowRecord* w);

OMStatus Balloon(OMMessage* m, CriteriaWindowRecord* w);

OMStatus FindPart(OMMessage* m, CriteriaWindowRecord* w);

void Layout(CriteriaWindowRecord* w);

void Draw(CriteriaWindowRecord* w);

}  // namespace nbcritwin

#endif
