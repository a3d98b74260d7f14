/*
** What the three files of the expression window class share: its
** constants, and the handlers and helpers one file defines and another
** calls. formula_window.cpp holds the record, the edit commands, the apply
** flow and the dispatcher; formula_window_events.cpp the keys, clicks,
** idle, activation, drawing and layout; formula_window_commands.cpp
** printing, names, closing, the font preference and the menus.
*/
#ifndef NB_UI_FORMULA_WINDOW_PARTS_H
#define NB_UI_FORMULA_WINDOW_PARTS_H

#include <string>
#include "formula_windows.h"
#include "om_messages.h"
#include "platform/printing/printing.h"
#include "data_set.h"
#include "window_class.h"
#include "platform/types.h"

namespace nbfwinbase {

constexpr SInt16 kMinimumWidth = 514, kMinimumHeight = 284;
constexpr SInt16 kTooManyWindowsItem = 24;
constexpr SInt16 kPreferenceTopicItem = 12;
constexpr SInt16 kApplyTransactionItem = 14;
constexpr SInt16 kDefaultLabelItem = 24;
constexpr SInt16 kRevertAlert = 612;
constexpr SInt16 kSaveBeforeClosingAlert = 620;
constexpr SInt16 kEditTexts = 606, kSelectAllText = 3;
constexpr SInt16 kWindowTexts = 1001;
constexpr SInt16 kPartNamesTiles = 1, kPartNameScrollBar = 10;
constexpr SInt16 kColumnNameItem = 3;
constexpr SInt16 kFontItem = 3, kSizeItem = 4;
constexpr SInt16 kOK = 1;
constexpr SInt16 kRangeComplaints = 1301;
constexpr unsigned char kPreferenceName[] = "\x04" "EXPW";
constexpr Size kPreferenceBytes = 12;
constexpr SInt32 kSelectAllEnd = 32767;
constexpr OMStatus kNothingDone = 5, kCompileFailed = 4, kRefused = kOMNotHandled, kNotStored = kOMHarmlessRefusal;

constexpr SInt16 kIBeamCursor = 1;
constexpr SInt16 kFontMenuID = 10, kSizeMenuID = 11;
constexpr SInt16 kTextFormatMenuID = 5;
/* What the font dialog of the text format menu lets the user change: the
   face and size only (the colour list hidden, the underline, strike-out
   and style choices disabled), as the window has no styles. */
constexpr UInt32 kFontDialogChoices = 142;

struct Field {
  std::string text;
  Rect box{0, 0, 0, 0};
};

WindowPtr Win(ExpressionWindowRecord* w);

void SetPortToWindow(ExpressionWindowRecord* w);

bool ControlEnabled(ControlHandle c);

bool PointIn(Point p, const Rect& r);

Rect Inset(Rect r, SInt16 d);

void ShowSelection(ExpressionWindowRecord* w);

void InvalidateBox(ExpressionWindowRecord* w, const Rect& r);

void AdjustEditMenu(ExpressionWindowRecord* w);

OMStatus EditCommand(ObjectID self, ExpressionWindowRecord* w, SInt32 command);

Field AskField(ObjectID self, SInt32 field);

void ApplyFont(ObjectID self, ExpressionWindowRecord* w);

/* 1101: a copy of the expression's text the caller owns. */
OMStatus ExpressionText(ObjectID expression, Handle* text, SInt32* length);

OMStatus Apply(ObjectID self, ExpressionWindowRecord* w, bool closing);

OMStatus Cancel(ObjectID self, ExpressionWindowRecord* w);

void Commit(ExpressionWindowRecord* w);

OMStatus Undo(ObjectID self, ExpressionWindowRecord* w);

OMStatus Key(ObjectID self, ExpressionWindowRecord* w, EventContext* c);

OMStatus Click(ObjectID self, ExpressionWindowRecord* w, EventContext* c);

OMStatus Idle(ExpressionWindowRecord* w, EventContext* c);

OMStatus Activate(ObjectID self, ExpressionWindowRecord* w, EventContext* c);

OMStatus Update(ObjectID self, ExpressionWindowRecord* w);

OMStatus Resized(ObjectID self, ExpressionWindowRecord* w);

OMStatus Layout(ExpressionWindowRecord* w, ObjectID self);

OMStatus Stagger(WinPointMessage& m);

OMStatus Balloon(ExpressionWindowRecord* w, EventContext* c);

OMStatus Print(ObjectID self, ExpressionWindowRecord* w);

OMStatus PageSetup(ExpressionWindowRecord* w);

OMStatus FindName(ExpressionWindowRecord* w, OMObjectPathMessage& m);

OMStatus ColumnsOffered(ExpressionWindowRecord* w, DSTellVariablesMessage& m);

OMStatus Dispose(ExpressionWindowRecord* w);

bool Valid(ExpressionWindowRecord* w);

/* The record is used only whole: 12 bytes with its tag and a sound size. */
void LoadPreference();

OMStatus FontDialog();

/* The pop-ups change the column's attributes as they are chosen; Cancel
   puts back the attributes it had when the dialog opened. */
OMStatus ColumnDialog(ExpressionWindowRecord* w);

OMStatus AdjustMenus(OMMessage* m, ExpressionWindowRecord* w);

OMStatus MenuCommand(ObjectID self, ExpressionWindowRecord* w, SInt16 menu, SInt16 item);

}  // namespace nbfwinbase

#endif
