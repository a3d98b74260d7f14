/*
** The formula windows: the expression window every formula window is made
** of (class 40), the general formula window (class 41), and the editing aids
** of the formula text (template insertion, placeholder stepping, name
** completion, the text's scroll bar).
**
** A subclass allocates one block: its record starts with an
** ExpressionWindowRecord (whose first field is the WindowRecord, so the
** object's data is the window pointer the window class expects), creates
** its window, controls and tiles into it, fills the fields it owns and then
** lets the parent initialise (message 4). It answers the hooks (1126, 1130
** to 1132, 1135 to 1138) before passing them on.
*/
#ifndef NB_INCLUDE_FORMULA_WINDOWS_H
#define NB_INCLUDE_FORMULA_WINDOWS_H

#include "finger.h"
#include "om.h"
#include "platform/controls/controls.h"
#include "platform/textedit/textedit.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* The formula window protocol (1125 is kExprWindowAttach, expressions.h). */
enum : SInt32 {
  kExprWinDrawExtra = 1126,     /* hook: draw the subclass's parts during update */
  kExprWinRetitle = 1127,
  kExprWinInsertText = 1128,
  kExprWinInsertObject = 1129,
  kExprWinApplyPhase = 1130,    /* hook: phases 0 (may go on), 1 (compiled), 2 (evaluated) */
  kExprWinTakeFieldText = 1131, /* hook: the focused field's text into the window */
  kExprWinFieldText = 1132,     /* hook: text and box of a field */
  kExprWinNextPlaceholder = 1133,
  kExprWinFocusField = 1134,
  kExprWinFontChanged = 1135,   /* hook */
  kExprWinLayout = 1136,        /* hook: place controls, tiles and boxes */
  kExprWinOpened = 1137,        /* hook */
  kExprWinTextInserted = 1138,  /* hook */
  kExprWinInsertUsageList = 1754,
};

/* 'ExpW' */
constexpr UInt32 kExpressionWindowSignature = 0x45787057;

/* Undo kinds; the even kinds are the same edits as redo. */
enum : SInt32 {
  kExprUndoNone = 0,
  kExprUndoCut = 1,
  kExprUndoPaste = 3,
  kExprUndoClear = 5,
  kExprUndoTyping = 7,
};

/* The fields after the window record, in order. */
struct ExpressionWindowRecord {
  WindowRecord window;
  UInt32 signature;
  ObjectID expression;
  ObjectID dataSet;
  ObjectID resultColumn;
  ObjectID compileSet;
  ObjectID functionTileController; /* a subclass may set it before initialise */
  Handle printRecord;
  SInt32 undoKind;
  SInt32 undoLength;
  Handle undoText;
  SInt32 undoSelStart;
  SInt32 undoSelEnd;
  SInt32 undoField;
  Rect variablesTileArea;
  Rect functionsTileArea;
  Rect spareRect;                  /* always empty */
  Rect growBox;
  Rect formulaBox;
  Rect dividerBox;                 /* empty: no divider */
  UInt8 clean;
  UInt8 isNew;
  SInt16 font;
  SInt16 size;                     /* 1..255 */
  SInt32 textLength;
  Handle text;                     /* field 0, owned by the window */
  UInt8 templateFlag;
  UInt8 completionEnabled;         /* each subclass sets it */
  TEHandle editor;
  SInt32 focus;                    /* 0 the formula, 1..4 a subclass's fields */
  ControlHandle variableButton;    /* each control may be nil */
  ControlHandle applyButton;
  ControlHandle cancelButton;
  ControlHandle fourthButton;
  ControlHandle scrollBar;
  ObjectID variablesTile;
  ObjectID functionTile;
  ClassID expressionClass;         /* 32..39 */
};

/* The general formula window's record. */
struct GenericExpressionWindowRecord {
  ExpressionWindowRecord base;
  Rect keypadBox;
  SInt16 toggles;
};

/* 1128 */
struct ExprWinInsertTextMessage {
  OMMessage header;
  unsigned char* text;             /* length-prefixed, 256 bytes; may be quoted in place */
  UInt8 isFunction;
  UInt8 unused;
  UInt8 select;                    /* 1 selects an inserted text without placeholder */
};

/* 1129 */
struct ExprWinInsertObjectMessage {
  OMMessage header;
  ObjectID object;
  UInt8 isFunction;
};

/* 1130 */
struct ExprWinApplyPhaseMessage {
  OMMessage header;
  UInt32 phase;
  UInt8 goOn;                      /* out; the base answers 1 */
};

/* 1132 */
struct ExprWinFieldTextMessage {
  OMMessage header;
  UInt32 field;
  UInt32 length;                   /* out */
  Handle text;                     /* out; for field 0 the window's own */
  Rect box;                        /* out */
};

/* 1133 */
struct ExprWinPlaceholderMessage {
  OMMessage header;
  UInt8 backward;
  UInt8 found;                     /* out */
};

/* 1134 */
struct ExprWinFocusMessage {
  OMMessage header;
  UInt32 field;
};

/* 1754 */
struct ExprWinUsageListMessage {
  OMMessage header;
  UInt32 unused;
  Handle usageList;
};

/* Resources. */
enum : SInt16 {
  kExprWinErrorTexts = 3100,       /* STR#: error hints by code, item 24 too many windows */
  kExprWinHints = 3100,            /* 'Wst#': balloons and informational hints */
  kExprWinUndoTexts = 3101,        /* STR#: Undo item texts by kind + 1 */
  kExprWinLabels = 3102,           /* STR#: labels, titles, item 1 the continuation placeholder */
  kExprWinPartNames = 3109,        /* STR#: names of window parts */
  kExprWinColumnDialog = 3101,     /* 'DCmd' */
  kExprWinFontDialog = 3102,       /* 'DCmd' */
  kExprWinTemplate = 3100,         /* WIND */
  kExprWinKeypad = 3100,           /* '∑KEY' */
};
constexpr OSType kExprWinKeypadType = 0xB74B4559;

/* The preference record 'PREF' "EXPW": 12 bytes, tag, checksum, font, size. */
struct ExpressionWindowPreference {
  UInt32 tag;                      /* 0x00010001 */
  UInt32 checksum;
  SInt16 font;
  SInt16 size;
};
constexpr UInt32 kExprWinPreferenceTag = 0x00010001;

extern "C" {

/* The editing aids (callable on any formula window's record). */
OMStatus InsertFormulaText(ExpressionWindowRecord* w, unsigned char* text, UInt8 isFunction, UInt8 select);
Boolean SelectNextPlaceholder(ExpressionWindowRecord* w, Boolean backward);
Boolean CompleteTypedName(ObjectID window, ExpressionWindowRecord* w, UInt8 typed, Boolean force);

/* The text's scroll bar kept in step with its TextEdit record. */
void ExprTEScrollClick(TEHandle te, Point local, WindowPtr window);
void ExprTEShowSelection(TEHandle te, ControlHandle scrollBar);
void ExprTEScrollBy(TEHandle te, ControlHandle scrollBar, SInt32 lines);
void ExprTEAdjustScrollBar(TEHandle te, ControlHandle scrollBar);
void ExprTEClick(TEHandle te, ControlHandle scrollBar, Point local, Boolean extend);
void ExprTEEnableAutoScroll(TEHandle te);

/* Creation's count: -108 when no more formula windows may open (only on
   a platform with a window limit), else counted in. */
OMStatus CountFormulaWindowIn(void);

/* The font and size new formula windows take. */
void GetFormulaWindowFont(SInt16* font, SInt16* size);

/* Senders of 1128, 1129 and 1133 to a formula window. 1128 puts the text in
   at the selection (`select` keeps an inserted text without placeholder
   selected); 1129 inserts an object's name, or a function's pattern with
   `isFunction`; 1133 selects the next placeholder (or the one before) and
   answers whether one was found, 0 when the send fails. */
OMStatus ExpressionWindowInsertText(ObjectID window, unsigned char* text, UInt8 isFunction, UInt8 select);
OMStatus ExpressionWindowInsertObject(ObjectID window, ObjectID object, UInt8 isFunction);
UInt8 ExpressionWindowNextPlaceholder(ObjectID window, UInt8 backward);
}

/* The record of a formula window object, nil for any other object. */
ExpressionWindowRecord* ExpressionWindowOf(ObjectID window);

/* ---- The criteria windows (classes 42 and 43) ---- */


/* The range editor of the criteria window: a strip standing for an interval
   of a continuous variable's values, with the chosen intervals as bars. */
struct RangeEditorRecord {
  Rect strip;
  Rect lowLabel;
  Rect highLabel;
  Rect centreLabel;
  SInt16 digits;
  UInt32 type;
  UInt8 flavor;
  ObjectID variable;               /* 0: none */
  double dataLow, dataHigh;        /* over all rows, widened for display */
  double viewLow, viewHigh;        /* the values at the strip's edges */
  double scale;                    /* value units per pixel */
  double shownValue;               /* fingerprint of the centre label; NaN none */
  UInt32 lastClick;                /* tick of the last click in a label */
  SInt16 selected;                 /* 1-based; -1 or 0 none */
  UInt32 relation;                 /* kRangeRelation... */
  ValueList intervals;             /* RangeValue items (element type 10), double bounds */
};

/* Relation kinds of the range editor. */
enum : UInt32 {
  kRangeRelationLess = 0,
  kRangeRelationLessEqual = 1,
  kRangeRelationGreater = 2,
  kRangeRelationGreaterEqual = 3,
  kRangeRelationEqual = 4,
  kRangeRelationElementOf = 6,
};

/* Pixel sentinels for the open ends of an interval. */
constexpr SInt16 kRangeMinusInfinityPixel = -32767;
constexpr SInt16 kRangePlusInfinityPixel = 32767;

/* One segment of a criteria's text. */
struct CriteriaSegment {
  SInt16 start;
  SInt16 end;                      /* 32767: to the end of the text */
  SInt32 kind;                     /* kCriteriaSegment... */
  ObjectID relation;               /* the relation met last; 0 none */
  ObjectID variable;               /* the variable met last; 0 none */
};

/* Segment kinds, which are also the criteria window's editor modes. */
enum : SInt32 {
  kCriteriaModeNone = 0,
  kCriteriaSegmentVariable = 1,
  kCriteriaSegmentRelation = 2,
  kCriteriaSegmentRange = 3,
  kCriteriaSegmentLevels = 4,
  kCriteriaSegmentConnective = 5,
};

/* Codes of CriteriaSegmentAction. */
enum : SInt16 {
  kCriteriaLocate = 0,
  kCriteriaNextSegment = 1,
  kCriteriaPreviousSegment = 2,
  kCriteriaAfterLast = 3,          /* start, end = 0, 1 when the criteria is incomplete */
  kCriteriaSegmentAtCaret = 4,
  kCriteriaReparse = 5,
};

/* The name box is field 3 of a criteria window. */
constexpr SInt32 kCriteriaNameField = 3;

/* Apply modes of the criteria window. */
enum : UInt32 {
  kCriteriaApplySelectRows = 0,
  kCriteriaApplyCompileOnly = 1,
  kCriteriaApplyMakeActive = 2,
};

struct CriteriaWindowRecord {
  ExpressionWindowRecord base;
  Handle nameText;
  SInt32 nameLength;
  Rect nameBox;
  ControlHandle selectButton;
  ControlHandle compileButton;
  UInt32 applyMode;
  ControlHandle lowOpen;
  ControlHandle lowIncluded;
  ControlHandle highOpen;
  ControlHandle highIncluded;
  ObjectID connectiveSet;
  ObjectID relationSet;
  UInt32 mode;                     /* the editor shown, a segment kind or 0 */
  Rect modeLabel;
  RangeEditorRecord range;
  SInt16 segmentCount;
  Handle segments;                 /* CriteriaSegment[segmentCount] */
  UInt8 reparseNeeded;
  ObjectID savedResult;            /* the result variable while rows are selected */
};

struct ComplexCriteriaWindowRecord {
  GenericExpressionWindowRecord base;
  Handle nameText;
  SInt32 nameLength;
  Rect nameBox;
};

extern "C" {

/* The range editor. */
void RangeEditorSetUp(RangeEditorRecord* r);
void RangeEditorDispose(RangeEditorRecord* r);
void RangeEditorSetView(double low, double high, RangeEditorRecord* r);
double RangeEditorValueAt(const RangeEditorRecord* r, SInt16 offset);
SInt16 RangeEditorPixelOf(const RangeEditorRecord* r, double value, SInt16 left);
SInt16 RangeEditorEndPixel(const RangeEditorRecord* r, double value, UInt8 included, SInt16 left);
void RangeEditorRoundToDisplay(const RangeEditorRecord* r, double* value);
void RangeEditorDraw(RangeEditorRecord* r);
void RangeEditorShowValue(RangeEditorRecord* r, UInt8 force, UInt8 twoValues, SInt16 x1, SInt16 x2);
Boolean RangeEditorClick(RangeEditorRecord* r, Point where, UInt8 lowIncluded, UInt8 highIncluded, UInt8 merge);
void RangeEditorDeselect(RangeEditorRecord* r);
void RangeEditorRefresh(RangeEditorRecord* r);
void RangeEditorAdd(RangeEditorRecord* r, UInt8 merge, const Finger* range);
Boolean RangeEditorMergeOverlaps(RangeEditorRecord* r);
Boolean RangeEditorNormalise(RangeEditorRecord* r);
/* The centre label's text for the value under x1 (and x2), as
   RangeEditorShowValue writes it; open ends read "-" and the infinity
   character (0xB0 in the program's character set). */
void RangeEditorValueText(RangeEditorRecord* r, UInt8 twoValues, SInt16 x1, SInt16 x2, StringPtr text);

/* The criteria text segments. */
void CriteriaSegmentAction(CriteriaWindowRecord* w, SInt16 code, SInt16* start, SInt16* end);
void CriteriaSegmentWriteBack(CriteriaWindowRecord* w);
Boolean CriteriaDeleteSelectedInterval(CriteriaWindowRecord* w);
/* Level mode: the chosen levels (level numbers of the segment's variable)
   written into the text, as a click in the level list does. */
void CriteriaWriteBackLevels(CriteriaWindowRecord* w, SInt16 count, const SInt16* levels);

/* For the data set window: opens the window of one of the data set's
   criteria (its inclusion variable made when missing), or makes a new
   criteria in the data set's list and opens its window. */
OMStatus OpenCriteriaWindow(ObjectID dataSet, ObjectID criteria, UInt8 isNew);
OMStatus NewCriteriaWithWindow(ObjectID dataSet, ObjectID* criteria);
}

/* The record of a criteria window, nil for any other object. */
CriteriaWindowRecord* CriteriaWindowOf(ObjectID window);

#endif
