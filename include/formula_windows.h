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
}

/* The record of a formula window object, nil for any other object. */
ExpressionWindowRecord* ExpressionWindowOf(ObjectID window);

#endif
