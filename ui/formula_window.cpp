/*
** The expression window (class 40): the base of every formula window. It
** owns the edited text and its TextEdit record, the browser tiles, the push
** buttons, undo of text edits, the Edit commands, printing, the apply flow
** and the window-wide font preference; subclasses build the window and lay
** it out through the hooks 1126-1138.
*/
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_editing.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "om_transactions.h"
#include "platform/intl/script.h"
#include "platform/numerics/numtext.h"
#include "message_texts.h"
#include "string_store.h"
#include "browsers.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/system/clock.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "ui/own_dialogs.h"
#include "ui/formula_window_internal.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "variable_usage.h"
#include "variables.h"
#include "platform/gdi/qd_bridge.h"
#include "view_items_gdi.h"
#include "window_class.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace nbfwin {

ClassState& State() {
  static ClassState state;
  return state;
}

ObjectID WindowObjectOf(const ExpressionWindowRecord* w) {
  return w == nullptr ? 0 : ObjectID(GetWRefCon(const_cast<WindowPtr>(&w->window.port)));
}

std::string IndexedText(SInt16 list, SInt16 item) {
  Str255 text = {0};
  GetIndString(text, list, item);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

ObjectID FunctionSetOfClass(ClassID expressionClass) {
  ExpressionObjectMessage m{};
  m.header.code = kExprGetFunctionSet;
  return OMSendMessageToClass(&m.header, expressionClass) == kOMDone ? ObjectID(m.object) : 0;
}

OMStatus SendWord(ObjectID window, SInt32 code, UInt32 word) {
  ExprWinFocusMessage m{};
  m.header.target = window;
  m.header.code = code;
  m.field = word;
  return OMSendMessage(&m.header);
}

void TakeSnapshot(ObjectID window, ExpressionWindowRecord* w, SInt32 kind) {
  OMSendSimpleMsg(window, kWinCommit);
  w->clean = 0;
  if (w->editor == nullptr) return;
  const std::string text = EditorText(w->editor);
  Handle copy = NewHandle(Size(text.size()));
  if (copy == nullptr) return;
  if (!text.empty()) std::memcpy(*copy, text.data(), text.size());
  w->undoKind = kind;
  w->undoLength = SInt32(text.size());
  w->undoText = copy;
  w->undoSelStart = (**w->editor).selStart;
  w->undoSelEnd = (**w->editor).selEnd;
  w->undoField = w->focus;
}

}  // namespace nbfwin

namespace {

using nbfwin::FunctionSetOfClass;
using nbfwin::IndexedText;
using nbfwin::SendWord;
using nbfwin::State;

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

struct SpareRectMessage {
  OMMessage header;
  Rect rect;
};

constexpr SInt16 kIBeamCursor = 1;
constexpr SInt16 kFontMenuID = 10, kSizeMenuID = 11;
constexpr SInt16 kTextFormatMenuID = 5;
/* What the font dialog of the text format menu lets the user change: the
   face and size only (the colour list hidden, the underline, strike-out
   and style choices disabled), as the window has no styles. */
constexpr UInt32 kFontDialogChoices = 142;

ExpressionWindowRecord* Rec(OMMessage* m) {
  auto* w = reinterpret_cast<ExpressionWindowRecord*>(m->data);
  return w != nullptr && w->signature == kExpressionWindowSignature ? w : nullptr;
}

WindowPtr Win(ExpressionWindowRecord* w) { return &w->window.port; }

void SetPortToWindow(ExpressionWindowRecord* w) { SetPort(Win(w)); }

bool ControlEnabled(ControlHandle c) { return c != nullptr && (**c).contrlHilite != 255; }

bool PointIn(Point p, const Rect& r) { return PtInRect(p, &r) != 0; }

Rect Inset(Rect r, SInt16 d) {
  InsetRect(&r, d, d);
  return r;
}

std::string WindowText(ExpressionWindowRecord* w) {
  if (w->text == nullptr || *w->text == nullptr || w->textLength <= 0) return {};
  return std::string(*w->text, size_t(std::min<SInt32>(w->textLength, SInt32(GetHandleSize(w->text)))));
}

/* The window's copy becomes `text` (taken over). */
void AdoptText(ExpressionWindowRecord* w, Handle text, SInt32 length) {
  if (w->text != nullptr) DisposeHandle(w->text);
  w->text = text;
  w->textLength = text == nullptr ? 0 : length;
}

void SetEditorText(ExpressionWindowRecord* w, const std::string& text) {
  if (w->editor == nullptr) return;
  TESetText(text.data(), SInt32(text.size()), w->editor);
}

void ShowSelection(ExpressionWindowRecord* w) {
  if (w->editor != nullptr && w->focus == 0) ExprTEShowSelection(w->editor, w->scrollBar);
}

void InvalidateBox(ExpressionWindowRecord* w, const Rect& r) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortToWindow(w);
  Rect box = Inset(r, -4);
  InvalRect(&box);
  SetPort(saved);
}

/* ---- Edit menu ---- */

void AdjustEditMenu(ExpressionWindowRecord* w) {
  MenuHandle edit = GetMenuHandle(kEditMenu);
  if (edit == nullptr) return;
  const std::string undo = IndexedText(kExprWinUndoTexts, SInt16(w->undoKind + 1));
  if (!undo.empty()) {
    Str255 t;
    t[0] = UInt8(undo.size());
    std::memcpy(t + 1, undo.data(), undo.size());
    SetMenuItemText(edit, 1, t);
  }
  if (w->undoKind != 0) EnableItem(edit, 1);
  else DisableItem(edit, 1);
  for (SInt16 i = 3; i <= 15; ++i) DisableItem(edit, i);
  Str255 all = {0};
  GetIndString(all, kEditTexts, kSelectAllText);
  if (all[0] > 0) SetMenuItemText(edit, 13, all);
  EnableItem(edit, 13);
  const bool selection = w->editor != nullptr && (**w->editor).selEnd > (**w->editor).selStart;
  if (w->expressionClass == kTRecodeContinExpressionClass && w->focus == 0) {
    if (selection) EnableItem(edit, 4);
  } else {
    if (AppClipboardHasData()) EnableItem(edit, 5);
    if (selection) {
      EnableItem(edit, 3);
      EnableItem(edit, 4);
      EnableItem(edit, 6);
    }
  }
  InvalMenuBar(true);
}

/* ---- Clipboard ---- */

OSErr CopySelection(ExpressionWindowRecord* w) {
  const std::string all = nbfwin::EditorText(w->editor);
  const SInt32 start = std::min<SInt32>((**w->editor).selStart, SInt32(all.size()));
  const SInt32 end = std::min<SInt32>((**w->editor).selEnd, SInt32(all.size()));
  const std::string piece = end > start ? all.substr(size_t(start), size_t(end - start)) : std::string();
  if (AppClipboardObject() != 0) {
    Handle h = NewHandle(Size(piece.size()));
    if (h == nullptr) return memFullErr;
    if (!piece.empty()) std::memcpy(*h, piece.data(), piece.size());
    OSErr status = PutAppClipboardText(SInt32(piece.size()), h, nullptr);
    if (status != noErr) {
      DisposeHandle(h);
      return status;
    }
    return ExportSystemScrap();
  }
  ZeroScrap();
  return OSErr(PutScrap(SInt32(piece.size()), 'TEXT', piece.data()));
}

bool ClipboardText(std::string* text) {
  if (AppClipboardObject() != 0) {
    (void)ImportSystemScrap();
    Handle h = nullptr;
    SInt32 length = 0;
    if (GetAppClipboardText(&h, &length, nullptr) != noErr || h == nullptr || *h == nullptr) return false;
    text->assign(*h, size_t(std::clamp<SInt32>(length, 0, SInt32(GetHandleSize(h)))));
    return true;
  }
  Handle h = NewHandle(0);
  if (h == nullptr) return false;
  SInt32 offset = 0;
  const SInt32 length = GetScrap(h, 'TEXT', &offset);
  if (length >= 0) text->assign(*h, size_t(std::min<SInt32>(length, SInt32(GetHandleSize(h)))));
  DisposeHandle(h);
  return length >= 0;
}

OMStatus EditCommand(ObjectID self, ExpressionWindowRecord* w, SInt32 command) {
  if (w->editor == nullptr) return kRefused;
  const bool onlyCopy = w->expressionClass == kTRecodeContinExpressionClass && w->focus == 0;
  if (onlyCopy && command != kWinCopy && command != 0) return kRefused;
  OMStatus status = kOMDone;
  switch (command) {
    case kWinCut:
    case kWinCopy:
      status = CopySelection(w);
      if (status == noErr && command == kWinCut) {
        nbfwin::TakeSnapshot(self, w, kExprUndoCut);
        TEDelete(w->editor);
        ShowSelection(w);
      }
      break;
    case kWinPaste: {
      std::string text;
      if (!ClipboardText(&text)) {
        status = kRefused;
        break;
      }
      nbfwin::TakeSnapshot(self, w, kExprUndoPaste);
      TEDelete(w->editor);
      TEInsert(text.data(), SInt32(text.size()), w->editor);
      ShowSelection(w);
      break;
    }
    case kWinClear:
      nbfwin::TakeSnapshot(self, w, kExprUndoClear);
      TEDelete(w->editor);
      ShowSelection(w);
      break;
    default: /* select all */
      TESetSelect(0, kSelectAllEnd, w->editor);
      break;
  }
  AdjustEditMenu(w);
  return status;
}

/* ---- Fields and text ---- */

OMStatus TakeFieldText(ExpressionWindowRecord* w) {
  if (w->focus != 0 || w->editor == nullptr) return kOMDone;
  const std::string text = nbfwin::EditorText(w->editor);
  Handle h = NewHandle(Size(text.size()));
  if (h == nullptr) return memFullErr;
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  AdoptText(w, h, SInt32(text.size()));
  return kOMDone;
}

OMStatus FieldText(ExpressionWindowRecord* w, ExprWinFieldTextMessage& m) {
  if (m.field == 0) {
    m.length = UInt32(w->textLength);
    m.text = w->text;
    m.box = w->formulaBox;
  } else {
    m.length = 0;
    m.text = nullptr;
    m.box = Rect{0, 0, 0, 0};
  }
  return kOMDone;
}

struct Field {
  std::string text;
  Rect box{0, 0, 0, 0};
};

Field AskField(ObjectID self, SInt32 field) {
  Field f;
  ExprWinFieldTextMessage m{};
  m.header.target = self;
  m.header.code = kExprWinFieldText;
  m.field = UInt32(field);
  if (OMSendMessage(&m.header) != kOMDone) return f;
  f.box = m.box;
  if (m.text != nullptr && *m.text != nullptr) {
    f.text.assign(*m.text, size_t(std::min<UInt32>(m.length, UInt32(GetHandleSize(m.text)))));
  }
  return f;
}

OMStatus FocusField(ObjectID self, ExpressionWindowRecord* w, SInt32 field) {
  OMSendSimpleMsg(self, kExprWinTakeFieldText);
  const Field f = AskField(self, field);
  w->focus = field;
  if (w->editor == nullptr) return kOMDone;
  TEDeactivate(w->editor);
  (**w->editor).destRect = f.box;
  (**w->editor).viewRect = f.box;
  SetEditorText(w, f.text);
  TEActivate(w->editor);
  TESetSelect(0, 0, w->editor);
  TECalText(w->editor);
  return kOMDone;
}

void ApplyFont(ObjectID self, ExpressionWindowRecord* w) {
  SetPortToWindow(w);
  InvalRect(&Win(w)->portRect);
  TextFont(w->font);
  TextSize(w->size);
  if (w->functionTile != 0) BrowserTileSetFontNSize(w->functionTile, w->font, w->size);
  if (w->variablesTile != 0) BrowserTileSetFontNSize(w->variablesTile, w->font, w->size);
  if (w->editor != nullptr) {
    FontInfo info{};
    GetFontInfo(&info);
    (**w->editor).txFont = w->font;
    (**w->editor).txSize = w->size;
    (**w->editor).fontAscent = info.ascent;
    (**w->editor).lineHeight = SInt16(info.ascent + info.descent + info.leading);
    TECalText(w->editor);
    ShowSelection(w);
  }
  OMSendSimpleMsg(self, kExprWinFontChanged);
}

/* ---- Opening ---- */

OMStatus Initialise(OMMessage* m, ExpressionWindowRecord* w) {
  const ObjectID self = m->target;
  SetPortToWindow(w);
  SetWindowRefConIfAny(Win(w), SInt32(self));
  w->signature = kExpressionWindowSignature;
  w->expression = w->dataSet = w->resultColumn = 0;
  w->compileSet = OMValidClassID(w->expressionClass) ? FunctionSetOfClass(w->expressionClass) : 0;
  if (w->functionTileController == 0) w->functionTileController = w->compileSet;
  if (w->expressionClass == kTSeriesExpressionClass || w->expressionClass == kTRandomSeriesExpressionClass ||
      w->expressionClass == kTRecodeMissingExpressionClass) {
    if (ObjectID general = FunctionSetOfClass(kTGenericExpressionClass)) w->compileSet = general;
  }
  PrOpen();
  w->printRecord = NewHandleClear(sizeof(TPrint));
  if (w->printRecord != nullptr) PrintDefault(reinterpret_cast<THPrint>(w->printRecord));
  PrClose();
  if (w->printRecord == nullptr) return memFullErr;
  w->undoKind = kExprUndoNone;
  w->undoText = nullptr;
  w->editor = nullptr;
  w->font = State().font;
  w->size = State().size;
  w->clean = 1;
  w->textLength = 0;
  w->text = NewHandle(0);
  w->templateFlag = 0;
  State().lastCompletion = 0;

  WinPointMessage where{};
  where.header.target = self;
  where.header.code = kWinStaggerPosition;
  if (OMSendMessage(&where.header) == kOMDone) MoveWindow(Win(w), where.where.h, where.where.v, false);

  SetPortToWindow(w);
  TextFont(w->font);
  TextSize(w->size);
  if (w->functionTile != 0) {
    BrowserTileAssignWindow(w->functionTile, Win(w));
    BrowserTileAssignController(w->functionTile, w->functionTileController, self);
    HideBrowserTileButtons(w->functionTile);
    BrowserTileSetFontNSize(w->functionTile, w->font, w->size);
  }
  if (w->variablesTile != 0) BrowserTileSetFontNSize(w->variablesTile, w->font, w->size);
  OMSendSimpleMsg(self, kWinResized);

  const Field f = AskField(self, w->focus);
  SetPortToWindow(w);
  w->editor = TENew(&f.box, &f.box);
  if (w->editor == nullptr) return memFullErr;
  ApplyFont(self, w);
  SetEditorText(w, f.text);
  TESetSelect(0, kSelectAllEnd, w->editor);
  if (w->scrollBar != nullptr) ExprTEEnableAutoScroll(w->editor);
  OMSendSimpleMsg(self, kExprWinOpened);
  return kOMDone;
}

OMStatus Retitle(ExpressionWindowRecord* w) {
  unsigned char title[256] = {0};
  ExpressionDescribeMessage m{};
  m.header.target = w->expression;
  m.header.code = kExprDescribe;
  m.object = w->resultColumn;
  m.buffer = title;
  if (w->expression == 0 || OMSendMessage(&m.header) != kOMDone) return kOMDone;
  SetWTitle(Win(w), title);
  return kOMDone;
}

/* 1101: a copy of the expression's text the caller owns. */
OMStatus ExpressionText(ObjectID expression, Handle* text, SInt32* length) {
  ExpressionTextMessage m{};
  m.header.target = expression;
  m.header.code = kExprGetText;
  const OMStatus status = OMSendMessage(&m.header);
  *text = status == kOMDone ? m.text : nullptr;
  *length = status == kOMDone ? SInt32(m.length) : 0;
  if (status == kOMDone && *text == nullptr) {
    *text = NewHandle(0);
    *length = 0;
  }
  return status;
}

OMStatus SetExpressionText(ObjectID expression, Handle text, SInt32 length) {
  ExpressionTextMessage m{};
  m.header.target = expression;
  m.header.code = kExprSetText;
  m.length = UInt32(std::max<SInt32>(length, 0));
  m.text = text;
  return OMSendMessage(&m.header);
}

OMStatus Attach(OMMessage* m, ExpressionWindowRecord* w) {
  const auto& a = OMArgs<ExpressionWindowAttachMessage>(m);
  w->expression = a.expression;
  w->dataSet = a.dataSet;
  w->resultColumn = a.variable;
  w->isNew = a.isNew;
  OMStatus status = kOMDone;
  if (w->resultColumn != 0 && !OMIsSubclass(OMGetObjectClass(w->resultColumn), kTInclusionVariableClass)) {
    SetVariablesDataSource(w->resultColumn, w->expression);
  }
  if (w->variablesTile != 0 && w->dataSet != 0) {
    status = OMMakeDependent(w->dataSet, w->variablesTile);
    if (status != kOMDone) return status;
  }
  OMSendSimpleMsg(m->target, kExprWinRetitle);
  Handle text = nullptr;
  SInt32 length = 0;
  status = ExpressionText(w->expression, &text, &length);
  if (status != kOMDone) return status;
  AdoptText(w, text, length);
  w->clean = 1;
  if (w->focus == 0 && w->editor != nullptr) {
    SetEditorText(w, WindowText(w));
    TESetSelect(0, 0, w->editor);
    TECalText(w->editor);
    ShowSelection(w);
    SelectNextPlaceholder(w, false);
  }
  if (w->textLength == 0 && w->applyButton != nullptr) HiliteControl(w->applyButton, 255);
  return kOMDone;
}

/* ---- Apply ---- */

UInt8 ApplyPhase(ObjectID self, UInt32 phase, OMStatus* status) {
  ExprWinApplyPhaseMessage m{};
  m.header.target = self;
  m.header.code = kExprWinApplyPhase;
  m.phase = phase;
  *status = OMSendMessage(&m.header);
  return m.goOn;
}

void ShowErrorHint(SInt16 code) {
  if (code == 0) {
    DisplayErrorHint(0, reinterpret_cast<const unsigned char*>(""));
    return;
  }
  Str255 text = {0};
  GetIndString(text, kExprWinErrorTexts, code);
  DisplayErrorHint(text[0], text + 1);
}

OMStatus Apply(ObjectID self, ExpressionWindowRecord* w, bool closing) {
  OMSendSimpleMsg(self, kExprWinTakeFieldText);
  OMStatus sent = kOMDone;
  if (ApplyPhase(self, 0, &sent) == 0 || sent != kOMDone) return kNothingDone;
  Str255 name = {0};
  GetIndString(name, kExprWinLabels, kApplyTransactionItem);
  const SInt16 begun = BeginWindowTransaction(self, name);
  if (begun != noErr) return begun;
  OMStatus status = kOMDone;
  Handle old = nullptr;
  SInt32 oldLength = 0;
  if (ExpressionText(w->expression, &old, &oldLength) != kOMDone) status = kCompileFailed;
  if (status == kOMDone) {
    Handle copy = NewHandle(Size(w->textLength));
    if (copy != nullptr && w->textLength > 0) std::memcpy(*copy, *w->text, size_t(w->textLength));
    if (copy == nullptr || SetExpressionText(w->expression, copy, w->textLength) != kOMDone) status = kCompileFailed;
    if (copy != nullptr) DisposeHandle(copy);
  }
  if (status == kOMDone) {
    ExpressionCompileMessage c{};
    c.header.target = w->expression;
    c.header.code = kExprCompile;
    c.owner = self;
    c.variable = w->resultColumn;
    if (OMSendMessage(&c.header) != kOMDone) {
      c.errorCode = 4;
      c.errorStart = 0;
      c.errorEnd = kSelectAllEnd;
    }
    ShowErrorHint(c.errorCode);
    if (c.errorCode != 0) {
      w->clean = 0;
      nbfwin::SendFocus(self, 0);
      if (w->editor != nullptr) {
        TESetSelect(SInt32(std::min<UInt32>(c.errorStart, kSelectAllEnd)), SInt32(std::min<UInt32>(c.errorEnd, kSelectAllEnd)),
                    w->editor);
        ShowSelection(w);
      }
      SetExpressionText(w->expression, old, oldLength);
      status = kCompileFailed;
    } else {
      w->clean = 1;
      if (ApplyPhase(self, 1, &sent) == 0) {
        EmitNameChange(w->resultColumn);
        status = kNothingDone;
      } else {
        ExpressionEvaluateMessage e{};
        e.header.target = w->expression;
        e.header.code = kExprEvaluate;
        e.variable = w->resultColumn;
        e.subset = 0;
        status = OMSendMessage(&e.header);
        if (status == kOMDone) {
          (void)ShowDataSetColumn(w->dataSet, w->resultColumn);
          (void)ApplyPhase(self, 2, &sent);
        }
      }
    }
  }
  if (old != nullptr) DisposeHandle(old);
  EndWindowTransaction(self);
  if (status == kOMDone && closing) CloseObjectWindow(self);
  return status;
}

/* ---- Revert and cancel ---- */

OMStatus Revert(ObjectID self, ExpressionWindowRecord* w, bool silent) {
  if (!silent) {
    Str255 name = {0};
    OMGetNameString(self, name);
    const unsigned char empty[1] = {0};
    ParamText(name, empty, empty, empty);
    if (WLCautionAlert(kRevertAlert, kWLNoFilter) != 1) return kRefused;
  }
  SetPortToWindow(w);
  Handle text = nullptr;
  SInt32 length = 0;
  const OMStatus status = ExpressionText(w->expression, &text, &length);
  if (status != kOMDone) return status;
  w->clean = 1;
  AdoptText(w, text, length);
  InvalidateBox(w, w->formulaBox);
  if (w->focus != 0) {
    nbfwin::SendFocus(self, 0);
  } else {
    SetEditorText(w, WindowText(w));
  }
  if (w->editor != nullptr) TESetSelect(0, kSelectAllEnd, w->editor);
  ShowSelection(w);
  return kOMDone;
}

OMStatus Cancel(ObjectID self, ExpressionWindowRecord* w) {
  (void)Revert(self, w, true);
  ObjectID transaction = 0;
  OMStatus status = OMBeginTransaction(reinterpret_cast<const unsigned char*>("\0"), &transaction);
  if (status != kOMDone) return status;
  OMSendSimpleMsg(transaction, kTranMakeNotUndoable);
  ObjectID window = self;
  OMDisposeObject(&window);
  if (OMEndTransaction(transaction) != kOMDone && OMValidObjectID(transaction)) OMDisposeObject(&transaction);
  return kOMDone;
}

/* ---- Undo ---- */

void Commit(ExpressionWindowRecord* w) {
  if (w->undoText != nullptr) DisposeHandle(w->undoText);
  w->undoText = nullptr;
  w->undoKind = kExprUndoNone;
  w->undoLength = 0;
}

OMStatus Undo(ObjectID self, ExpressionWindowRecord* w) {
  if (w->undoKind == kExprUndoNone || w->editor == nullptr) return kOMDone;
  OMSendSimpleMsg(self, kExprWinTakeFieldText);
  if (w->focus != w->undoField) nbfwin::SendFocus(self, w->undoField);
  const std::string current = nbfwin::EditorText(w->editor);
  Handle snapshot = w->undoText;
  const SInt32 length = std::min<SInt32>(w->undoLength, snapshot != nullptr ? SInt32(GetHandleSize(snapshot)) : 0);
  const std::string restored = length > 0 ? std::string(*snapshot, size_t(length)) : std::string();
  const SInt32 start = w->undoSelStart, end = w->undoSelEnd, field = w->undoField;
  Handle copy = NewHandle(Size(current.size()));
  if (copy == nullptr) return memFullErr;
  if (!current.empty()) std::memcpy(*copy, current.data(), current.size());
  const SInt32 kind = w->undoKind;
  w->undoKind = (kind % 2 == 1) ? kind + 1 : kind - 1;
  w->undoText = copy;
  w->undoLength = SInt32(current.size());
  w->undoSelStart = (**w->editor).selStart;
  w->undoSelEnd = (**w->editor).selEnd;
  w->undoField = w->focus;
  if (snapshot != nullptr) DisposeHandle(snapshot);
  SetEditorText(w, restored);
  TESetSelect(start, end, w->editor);
  SetPortToWindow(w);
  Rect box = Inset(w->formulaBox, -1);
  EraseRect(&box);
  TEUpdate(&box, w->editor);
  ValidRect(&box);
  if (field == 0) ShowSelection(w);
  w->clean = 0;
  AdjustEditMenu(w);
  return kOMDone;
}

/* ---- Keys and clicks ---- */

constexpr UInt8 kHomeKey = 0x01, kEndKey = 0x04;

/* A key that repeats the next character a name completion already wrote,
   while the selection it left stands, is used up and not typed: when it
   comes within the double-click time of the completion (or of the last
   key used up so), as fast typing of the rest of the name does, and an
   opening parenthesis at any time, since the completed function already
   has its own. Any other key is typed as it comes. */
bool RepeatsCompletion(TEHandle te, UInt8 ch, UInt32 when) {
  nbfwin::ClassState& state = State();
  if (state.completedRest.empty()) return false;
  const bool untouched = (**te).selStart == state.completedSelStart && (**te).selEnd == state.completedSelEnd;
  const char next = state.completedRest.front();
  const bool same = ch == UInt8(next) || (std::isalpha(ch) && std::tolower(ch) == std::tolower(UInt8(next)));
  const bool soon = state.completionSet && when - state.lastCompletion < UInt32(GetDblTime());
  if (!untouched || !same || !(soon || ch == '(')) {
    state.completedRest.clear();
    state.completionSet = false;
    return false;
  }
  state.completedRest.erase(0, 1);
  state.lastCompletion = when;
  return true;
}

/* Home and End put the caret at the start or the end of the text (with
   Shift they extend the selection there); the text editor would insert
   them as characters the compiler cannot read. */
void MoveToEnd(ExpressionWindowRecord* w, bool end, bool extend) {
  TEHandle te = w->editor;
  const SInt32 length = (**te).teLength;
  if (extend) {
    if (end) TESetSelect((**te).selStart, length, te);
    else TESetSelect(0, (**te).selEnd, te);
  } else {
    const SInt32 at = end ? length : 0;
    TESetSelect(at, at, te);
  }
  ShowSelection(w);
}

/* Typing ")" inside the parentheses of a text whose parentheses already
   pair up moves the caret past the one that closes the innermost of them:
   an inserted function template brought its closing parenthesis (and
   perhaps arguments after the placeholder, as in "Mean(?, AllRows)"),
   and one more would leave the text unable to compile. Parentheses inside
   quoted texts do not count. */
bool StepOverClosing(TEHandle te) {
  const SInt32 at = (**te).selStart;
  if (at != (**te).selEnd) return false;
  const std::string text = nbfwin::EditorText(te);
  SInt32 depth = 0, depthAtCaret = 0, closing = -1;
  bool quoted = false;
  for (SInt32 i = 0; i < SInt32(text.size()); ++i) {
    if (i == at) depthAtCaret = depth;
    const char ch = text[size_t(i)];
    if (ch == '"') {
      quoted = !quoted;
    } else if (!quoted && ch == '(') {
      ++depth;
    } else if (!quoted && ch == ')') {
      if (i >= at && closing < 0 && depth == depthAtCaret) closing = i;
      if (--depth < 0) return false;
    }
  }
  if (depth != 0 || quoted || at >= SInt32(text.size()) || depthAtCaret == 0 || closing < 0) return false;
  TESetSelect(closing + 1, closing + 1, te);
  return true;
}

OMStatus Key(ObjectID self, ExpressionWindowRecord* w, EventContext* c) {
  const UInt8 ch = c->character != 0 ? c->character : UInt8(c->event.message & charCodeMask);
  if (ch == 3) {
    if (!ControlEnabled(w->applyButton)) return kOMDone;
    FlashButton(w->applyButton);
    return Apply(self, w, c->command == 0);
  }
  if (ch == 27 || IsCancelKeyEvent(&c->event)) {
    if (!ControlEnabled(w->cancelButton)) return kOMDone;
    FlashButton(w->cancelButton);
    return Cancel(self, w);
  }
  if (ch == 9) {
    ExprWinPlaceholderMessage p{};
    p.header.target = self;
    p.header.code = kExprWinNextPlaceholder;
    p.backward = c->shift;
    return OMSendMessage(&p.header);
  }
  if (ch == 13 && w->focus != 0) return kOMDone;
  if (c->command != 0 || w->editor == nullptr) return kOMDone;
  if (RepeatsCompletion(w->editor, ch, c->event.when)) return kOMDone;
  if (ch == kHomeKey || ch == kEndKey) {
    MoveToEnd(w, ch == kEndKey, c->shift != 0);
    return kOMDone;
  }
  if (ch == ')' && StepOverClosing(w->editor)) {
    ShowSelection(w);
    return kOMDone;
  }
  auto& state = State();
  nbfwin::TakeTypingSnapshot(self, w);
  EventRecord waiting{};
  bool completed = false;
  if (w->focus == 0 && !EventAvail(keyDownMask | autoKeyMask, &waiting)) {
    completed = CompleteTypedName(self, w, ch, false);
  }
  if (completed) {
    state.lastCompletion = c->event.when;
    state.completionSet = true;
  } else if (ch == 127) {
    TextDeleteForward(w->editor);
  } else {
    TEKey(SInt16(ch), w->editor);
  }
  w->clean = 0;
  ShowSelection(w);
  if ((**w->editor).teLength == 0) w->templateFlag = 0;
  return kOMDone;
}

OMStatus DividerDrag(ObjectID self, ExpressionWindowRecord* w, EventContext* c) {
  const SInt16 centre = SInt16((w->dividerBox.left + w->dividerBox.right) / 2);
  WinDividerDragMessage d{};
  d.header.target = self;
  d.header.code = kWinDividerDrag;
  d.click = c;
  d.current = centre;
  d.alternate = 180;
  d.minimum = 180;
  d.unused = 1;
  SInt16 right = 0;
  if (w->cancelButton != nullptr) {
    const SInt16 buttonWidth =
        w->variableButton != nullptr ? SInt16((**w->variableButton).contrlRect.right - (**w->variableButton).contrlRect.left) : 0;
    right = SInt16(std::min<SInt32>(w->growBox.left, (**w->cancelButton).contrlRect.left - buttonWidth - 10));
  }
  d.dragArea = Rect{0, 8, w->dividerBox.bottom, right};
  if (OMSendMessage(&d.header) != kOMDone) return kOMDone;
  const SInt16 now = d.result == -1 ? 8 : d.result;
  if (now != centre) {
    OffsetRect(&w->dividerBox, SInt16(now - centre), 0);
    SetPortToWindow(w);
    InvalRect(&Win(w)->portRect);
    OMSendSimpleMsg(self, kExprWinLayout);
  }
  return kOMDone;
}

OMStatus ColumnDialog(ExpressionWindowRecord* w);

/* A click that leaves a function selected in the function tile shows that
   function's help in the hints window; a heading line names no function. */
void ShowSelectedFunctionHelp(ObjectID tile) {
  const ObjectID function = nbbrowse::FirstSelectedReference(tile);
  if (function < 1 || !OMValidObjectID(function) || !OMIsMemberOf(function, kTUserFunctionClass)) return;
  (void)OMSendSimpleMsg(function, kShowFunctionHelpMessage);
}

OMStatus Click(ObjectID self, ExpressionWindowRecord* w, EventContext* c) {
  const Point p = c->local;
  SetPortToWindow(w);
  if (w->variablesTile != 0 && PointIn(p, w->variablesTileArea)) return MouseOnBrowserTile(w->variablesTile, c);
  if (w->functionTile != 0 && PointIn(p, w->functionsTileArea)) {
    const OMStatus status = MouseOnBrowserTile(w->functionTile, c);
    ShowSelectedFunctionHelp(w->functionTile);
    return status;
  }
  if (!EmptyRect(&w->dividerBox)) {
    const SInt16 centre = SInt16((w->dividerBox.left + w->dividerBox.right) / 2);
    if (std::abs(p.h - centre) <= 3) return DividerDrag(self, w, c);
  }
  if (PointIn(p, w->formulaBox)) {
    if (w->focus != 0) nbfwin::SendFocus(self, 0);
    if (w->scrollBar != nullptr) ExprTEClick(w->editor, w->scrollBar, p, c->shift != 0);
    else TEClick(p, c->shift != 0, w->editor);
    AdjustEditMenu(w);
    return kOMDone;
  }
  auto in = [&](ControlHandle h) { return h != nullptr && PointIn(p, (**h).contrlRect); };
  if (in(w->variableButton)) {
    if (ControlEnabled(w->variableButton) && TrackControl(w->variableButton, p, nullptr) != 0) return ColumnDialog(w);
    return kOMDone;
  }
  if (in(w->applyButton)) {
    if (ControlEnabled(w->applyButton) && TrackControl(w->applyButton, p, nullptr) != 0) {
      return Apply(self, w, c->command == 0);
    }
    return kOMDone;
  }
  if (in(w->cancelButton)) {
    if (ControlEnabled(w->cancelButton) && TrackControl(w->cancelButton, p, nullptr) != 0) return Cancel(self, w);
    return kOMDone;
  }
  if (in(w->fourthButton)) return kOMDone;
  if (in(w->scrollBar)) {
    if (w->focus != 0) nbfwin::SendFocus(self, 0);
    ExprTEScrollClick(w->editor, p, Win(w));
    return kOMDone;
  }
  if (c->doubleClick != 0 && p.v < 20 && w->dataSet != 0) {
    return SelectObjectWindow(w->dataSet);
  }
  return kOMDone;
}

/* ---- Idle, activation, drawing ---- */

OMStatus Idle(ExpressionWindowRecord* w, EventContext* c) {
  if (w->editor != nullptr) TEIdle(w->editor);
  if (w->applyButton != nullptr) {
    const bool enable = w->focus == 0 ? (w->editor != nullptr && (**w->editor).teLength > 0) : w->textLength > 0;
    const SInt16 hilite = enable ? 0 : 255;
    if ((**w->applyButton).contrlHilite != hilite) {
      InvalidateBox(w, (**w->applyButton).contrlRect);
      HiliteControl(w->applyButton, hilite);
    }
  }
  if (c != nullptr && w->editor != nullptr && PointIn(c->local, (**w->editor).viewRect)) {
    CursHandle beam = GetCursor(kIBeamCursor);
    if (beam != nullptr) SetCursor(*beam);
  } else {
    InitCursor();
  }
  return kOMDone;
}

OMStatus Activate(ObjectID self, ExpressionWindowRecord* w, EventContext* c) {
  SetPortToWindow(w);
  const bool active = c == nullptr || c->active != 0;
  Rect grow = Inset(w->growBox, 1);
  /* A hidden tile stays hidden: the criteria window shows one of its two
     tiles at a time, in the same place. */
  auto setShown = [](ObjectID tile, UInt32 state) {
    if (tile != 0 && BrowserTileReturnActivation(tile) != kTileHidden) BrowserTileSetActivation(tile, state);
  };
  if (active) {
    InvalRect(&grow);
    OMSendSimpleMsg(self, kWinAdjustMenus);
    setShown(w->functionTile, kTileActive);
    setShown(w->variablesTile, kTileActive);
    if (w->editor != nullptr) TEActivate(w->editor);
  } else {
    EraseRect(&grow);
    ValidRect(&grow);
    setShown(w->functionTile, kTileInactive);
    setShown(w->variablesTile, kTileInactive);
    if (w->editor != nullptr) TEDeactivate(w->editor);
  }
  return kOMDone;
}

SInt16 LabelItem(ClassID expressionClass) {
  switch (expressionClass) {
    case kTCriteriaClass: return 29;
    case kTComplexCriteriaClass: return 30;
    case kTSeriesExpressionClass: return 28;
    case kTRandomSeriesExpressionClass: return 25;
    case kTRecodeMissingExpressionClass: return 26;
    case kTRecodeContinExpressionClass: return 27;
    default: return kDefaultLabelItem;
  }
}

void DrawContent(ObjectID self, ExpressionWindowRecord* w) {
  WindowPtr window = Win(w);
  SetPort(window);
  ClipRect(&window->portRect);
  RGBColor saved[2];
  SaveColors(saved);
  EraseRect(&window->portRect);
  PenNormal();
  TextMode(srcOr);
  if (w->applyButton != nullptr) {
    Draw1Control(w->applyButton);
    Rect ring = Inset((**w->applyButton).contrlRect, -1);
    if (!ControlEnabled(w->applyButton)) PenMode(notPatBic);
    FrameRoundRect(&ring, 4, 4);
    PenNormal();
  }
  for (ControlHandle h : {w->cancelButton, w->fourthButton, w->scrollBar, w->variableButton}) {
    if (h != nullptr) Draw1Control(h);
  }
  if (w->editor != nullptr) {
    Rect sunken = Inset((**w->editor).destRect, -3);
    DrawPressedBox(&sunken);
    Rect inner = Inset((**w->editor).destRect, -1);
    EraseRect(&inner);
    TEUpdate(&inner, w->editor);
  }
  TextFont(SInt16(nbfont::kSystemFont));
  TextSize(12);
  if (!EmptyRect(&w->formulaBox)) {
    Str255 label = {0};
    GetIndString(label, kExprWinLabels, LabelItem(w->expressionClass));
    Rect strip{SInt16(w->formulaBox.top - 5 - 16), w->formulaBox.left, SInt16(w->formulaBox.top - 5), w->formulaBox.right};
    DrawFittedText(label, &strip, teFlushLeft);
    if (w->focus != 0 && w->textLength > 0) {
      TextFont(w->font);
      TextSize(w->size);
      if (w->expressionClass >= kTCriteriaClass && w->expressionClass <= kTRecodeContinExpressionClass) {
        Rect bevel = Inset(w->formulaBox, -3);
        DrawSunkenBevel(&bevel);
        EraseRect(&w->formulaBox);
      }
      TETextBox(*w->text, w->textLength, &w->formulaBox, teFlushLeft);
    }
  }
  if (!EmptyRect(&w->dividerBox)) {
    const SInt16 centre = SInt16((w->dividerBox.left + w->dividerBox.right) / 2);
    if (w->dividerBox.left > 16) {
      Rect bar{-1, SInt16(centre - 2), SInt16(window->portRect.bottom + 1), SInt16(centre + 1)};
      FrameRect(&bar);
    } else {
      DrawSmallIconButton(1101, &w->dividerBox);
    }
  }
  SetIdleNoteForWindow(self);
  TextFont(w->font);
  TextSize(w->size);
  if (w->variablesTile != 0) DrawBrowserTile(w->variablesTile);
  if (w->functionTile != 0) DrawBrowserTile(w->functionTile);
  OMSendSimpleMsg(self, kExprWinDrawExtra);
  DrawWindowGrowBox(window);
  RestoreColors(saved);
}

OMStatus Update(ObjectID self, ExpressionWindowRecord* w) {
  BeginUpdate(Win(w));
  DrawContent(self, w);
  EndUpdate(Win(w));
  return kOMDone;
}

OMStatus Resized(ObjectID self, ExpressionWindowRecord* w) {
  WindowPtr window = Win(w);
  SetPort(window);
  InvalRect(&window->portRect);
  EraseRect(&window->portRect);
  const Rect& port = window->portRect;
  if (!EmptyRect(&w->dividerBox)) {
    if (w->dividerBox.left > 16 && port.right - w->dividerBox.right < 334) {
      w->dividerBox.left = 172;
      w->dividerBox.right = 188;
    }
    w->dividerBox.bottom = SInt16(port.bottom + 1);
    w->dividerBox.top = SInt16(w->dividerBox.bottom - 16);
  }
  w->growBox = GetGrowBoxRect(window);
  return OMSendSimpleMsg(self, kExprWinLayout);
}

OMStatus Layout(ExpressionWindowRecord* w, ObjectID self) {
  w->spareRect = Rect{0, 0, 0, 0};
  if (w->editor == nullptr) return kOMDone;
  const Field f = AskField(self, w->focus);
  (**w->editor).destRect = f.box;
  (**w->editor).viewRect = f.box;
  TECalText(w->editor);
  ShowSelection(w);
  return kOMDone;
}

OMStatus Stagger(WinPointMessage& m) {
  auto& s = State();
  if (s.openCount < 2) {
    ComputeDefaultWindowRect();
    const Rect r = DefaultWindowRect();
    s.nextPosition = Point{r.top, r.left};
  }
  m.where = s.nextPosition;
  s.nextPosition.h = SInt16(s.nextPosition.h + 10);
  s.nextPosition.v = SInt16(s.nextPosition.v + 10);
  return kOMDone;
}

OMStatus Balloon(ExpressionWindowRecord* w, EventContext* c) {
  const Point p = c->local;
  SInt16 item = 0;
  Rect r{0, 0, 0, 0};
  auto control = [&](ControlHandle h) { return h != nullptr && PointIn(p, (**h).contrlRect); };
  if (PointIn(p, w->variablesTileArea)) item = 2, r = w->variablesTileArea;
  else if (PointIn(p, w->functionsTileArea)) item = 1, r = w->functionsTileArea;
  else if (PointIn(p, w->dividerBox)) item = w->dividerBox.left > 0 ? 7 : 8, r = w->dividerBox;
  else if (PointIn(p, w->formulaBox)) item = 4, r = w->formulaBox;
  else if (control(w->variableButton)) item = 3, r = (**w->variableButton).contrlRect;
  else if (control(w->applyButton)) item = 5, r = (**w->applyButton).contrlRect;
  else if (control(w->cancelButton)) item = 6, r = (**w->cancelButton).contrlRect;
  else if (control(w->fourthButton)) item = 9, r = (**w->fourthButton).contrlRect;
  else if (control(w->scrollBar)) item = 9, r = (**w->scrollBar).contrlRect;
  else if (p.v < 20 && p.h > w->dividerBox.right) {
    item = 10;
    r = Rect{0, w->dividerBox.right, 20, Win(w)->portRect.right};
  }
  if (item != 0) {
    LocalRectToGlobal(Win(w), &r);
    DisplayBalloonHintFromRes(kExprWinHints, item, &r, c->event.where);
  }
  return kOMDone;
}

/* ---- Printing ---- */

OMStatus PrintOne(ObjectID self, ExpressionWindowRecord* w, THPrint record) {
  TPPrPort port = PrOpenDoc(record, nullptr, nullptr);
  if (PrError() != noErr) return PrError();
  Rect page = (**record).prInfo.rPage;
  PrOpenPage(port, nullptr);
  OSErr error = PrError();
  if (error == noErr) {
    SetOrigin(SInt16(-page.left), SInt16(-page.top));
    ClipRect(&page);
    TextFont(w->font);
    TextSize(std::min<SInt16>(w->size, 36));
    TextFace(bold | underline);
    FontInfo info{};
    GetFontInfo(&info);
    Rect titleBox{SInt16(page.top + 10), SInt16(page.left + 10), SInt16(page.top + 10 + info.ascent + info.descent),
                  SInt16(page.right - 10)};
    Str255 title = {0};
    GetWTitle(Win(w), title);
    DrawJustifiedString(title, &titleBox, teCenter);
    TextFace(normal);
    Rect textBox{SInt16(titleBox.bottom + info.leading), titleBox.left, SInt16(page.bottom - 10), titleBox.right};
    OMSendSimpleMsg(self, kExprWinTakeFieldText);
    const Field f = AskField(self, 0);
    if (!f.text.empty()) TETextBox(f.text.data(), SInt32(f.text.size()), &textBox, teFlushLeft);
    PrClosePage(port);
    error = PrError();
  }
  PrCloseDoc(port);
  if (error == noErr) error = PrError();
  return error;
}

OMStatus Print(ObjectID self, ExpressionWindowRecord* w) {
  THPrint record = reinterpret_cast<THPrint>(w->printRecord);
  if (record == nullptr) return memFullErr;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  WLDeactivateFloatersAndFirstDocumentWindow();
  WLSuspendFloatingWindows();
  PrOpen();
  OMStatus status = PrError();
  if (status != noErr) {
    ShowDiskErrorAlert(OSErr(status));
  } else if (!PrJobDialog(record)) {
    status = kRefused;
  } else {
    BeginPrinting(record);
    const SInt16 copies = (**record).prJob.bJDocLoop == bSpoolLoop ? 1 : std::max<SInt16>((**record).prJob.iCopies, 1);
    const bool driverCopies = ((**record).prStl.wDev >> 8) == kPrintDriverCopies;
    const SInt16 runs = driverCopies ? 1 : copies;
    for (SInt16 i = 0; i < runs && status == noErr; ++i) status = PrintOne(self, w, record);
    if (status != noErr) ShowDiskErrorAlert(OSErr(status));
    EndPrinting();
  }
  PrClose();
  WLResumeFloatingWindows();
  WLActivateFloatersAndFirstDocumentWindow();
  SetPort(saved);
  return status;
}

OMStatus PageSetup(ExpressionWindowRecord* w) {
  THPrint record = reinterpret_cast<THPrint>(w->printRecord);
  PrOpen();
  OMStatus status = PrError();
  if (status != noErr) {
    ShowDiskErrorAlert(OSErr(status));
    PrClose();
    return kRefused;
  }
  WLDeactivateFloatersAndFirstDocumentWindow();
  WLSuspendFloatingWindows();
  const bool ok = PrStlDialog(record);
  WLResumeFloatingWindows();
  WLActivateFloatersAndFirstDocumentWindow();
  PrClose();
  return ok ? kOMDone : kRefused;
}

/* ---- Names and columns ---- */

bool SameText(ConstStr255Param a, const unsigned char* b, SInt16 length) {
  return a[0] == length && IUMagIDString(a + 1, b, a[0], length) == 0;
}

OMStatus FindName(ExpressionWindowRecord* w, OMObjectPathMessage& m) {
  if (m.frame != nullptr) {
    Str255 title = {0};
    const Rect* found = nullptr;
    struct Part {
      ControlHandle control;
      SInt16 item;
      const Rect* rect;
    };
    const Part parts[] = {
        {w->variableButton, 0, nullptr}, {w->applyButton, 0, nullptr}, {w->cancelButton, 0, nullptr},
        {w->scrollBar, kPartNameScrollBar, nullptr}, {nullptr, kPartNamesTiles, &w->variablesTileArea},
        {nullptr, kPartNamesTiles + 1, &w->functionsTileArea}, {nullptr, kPartNamesTiles + 2, &w->formulaBox},
        {nullptr, kPartNamesTiles + 3, &w->dividerBox},
    };
    for (const Part& part : parts) {
      if (part.item == 0) {
        if (part.control == nullptr) continue;
        GetControlTitle(part.control, title);
      } else {
        GetIndString(title, kExprWinPartNames, part.item);
      }
      if (title[0] > 0 && SameText(title, m.path, m.remaining)) {
        found = part.rect != nullptr ? part.rect : (part.control != nullptr ? &(**part.control).contrlRect : nullptr);
        break;
      }
    }
    m.found = 0;
    m.referenceKind = found != nullptr ? 2 : 0;
    if (found != nullptr) {
      *m.frame = *found;
      LocalRectToGlobal(Win(w), m.frame);
    }
    return kOMDone;
  }
  if (w->dataSet == 0) {
    m.found = 0;
    m.referenceKind = 0;
    return kOMDone;
  }
  OMObjectPathMessage d = m;
  d.header.target = w->dataSet;
  const OMStatus status = OMSendMessage(&d.header);
  m.found = d.found;
  m.referenceKind = d.referenceKind;
  m.reserved = d.reserved;
  if (status == kOMDone && m.found != 0 && m.referenceKind != 1 && w->resultColumn != 0 &&
      (m.found == w->resultColumn || FormulaDependsOn(m.found, w->resultColumn))) {
    if (m.reserved != 0 && OMValidObjectID(m.found)) OMDisposeObject(&m.found);
    m.found = 0;
    m.referenceKind = 1;
    m.reserved = 0;
  }
  return status;
}

OMStatus ColumnsOffered(ExpressionWindowRecord* w, DSTellVariablesMessage& m) {
  DSTellVariablesMessage d = m;
  d.header.target = w->dataSet;
  const OMStatus status = w->dataSet != 0 ? OMSendMessage(&d.header) : kRefused;
  m.count = d.count;
  m.ids = d.ids;
  m.exists = d.exists;
  if (status != kOMDone || m.ids == nullptr) return status;
  if (m.exists == 0) {
    Handle copy = m.ids;
    if (HandToHand(&copy) != noErr) return memFullErr;
    m.ids = copy;
    m.exists = 1;
  }
  const SInt32 available = SInt32(GetHandleSize(m.ids) / Size(sizeof(ObjectID)));
  m.count = std::clamp<SInt32>(m.count, 0, available);
  auto* ids = reinterpret_cast<ObjectID*>(*m.ids);
  for (SInt32 i = m.count - 1; i >= 0; --i) {
    const UInt32 appearance = GetVariableAppearance(ids[i]);
    if ((appearance != 0 && appearance != 1) ||
        (w->resultColumn != 0 && (ids[i] == w->resultColumn || FormulaDependsOn(ids[i], w->resultColumn)))) {
      std::memmove(ids + i, ids + i + 1, size_t(m.count - i - 1) * sizeof(ObjectID));
      --m.count;
    }
  }
  SetHandleSize(m.ids, Size(m.count) * Size(sizeof(ObjectID)));
  return kOMDone;
}

/* ---- Closing and validity ---- */

OMStatus Dispose(ExpressionWindowRecord* w) {
  auto& s = State();
  if (s.openCount > 0) --s.openCount;
  if (w->isNew != 0 && w->expression != 0 && OMValidObjectID(w->expression)) {
    Handle text = nullptr;
    SInt32 length = 0;
    const OMStatus got = ExpressionText(w->expression, &text, &length);
    if (got == kOMDone && length == 0 && w->resultColumn != 0 &&
        OMValidObjectID(w->resultColumn)) {
      if (!OMIsSubclass(OMGetObjectClass(w->resultColumn), kTInclusionVariableClass)) {
        OMSendSimpleMsg(w->expression, kExprForgetWindow);
        ObjectID column = w->resultColumn;
        (void)RemoveAndDisposeVariable(w->dataSet, &column);
        w->resultColumn = 0;
        w->expression = 0;
      }
    }
    if (text != nullptr) DisposeHandle(text);
  }
  Commit(w);
  if (w->printRecord != nullptr) DisposeHandle(w->printRecord);
  w->printRecord = nullptr;
  if (w->editor != nullptr) TEDispose(w->editor);
  w->editor = nullptr;
  for (ObjectID* tile : {&w->functionTile, &w->variablesTile}) {
    if (*tile != 0 && OMValidObjectID(*tile)) OMDisposeObject(tile);
    *tile = 0;
  }
  if (w->expression != 0 && OMValidObjectID(w->expression)) OMSendSimpleMsg(w->expression, kExprForgetWindow);
  if (w->text != nullptr) DisposeHandle(w->text);
  w->text = nullptr;
  w->signature = 0;
  WLCloseWindow(Win(w));
  DisposePtr(reinterpret_cast<Ptr>(w));
  return kOMDone;
}

bool ValidHandle(Handle h) { return h != nullptr && *h != nullptr; }

bool Valid(ExpressionWindowRecord* w) {
  if (w == nullptr || w->signature != kExpressionWindowSignature) return false;
  for (ObjectID o : {w->expression, w->dataSet, w->resultColumn}) {
    if (o != 0 && !OMValidObjectID(o)) return false;
  }
  if (!ValidHandle(w->printRecord)) return false;
  if (w->undoKind != 0) {
    if (w->undoKind < 1 || w->undoKind > 8 || w->undoText == nullptr || w->undoSelStart > w->undoSelEnd ||
        w->undoField < 0 || w->undoField > 4) {
      return false;
    }
  }
  if (w->size < 1 || w->size > 255) return false;
  if (w->text == nullptr) return false;
  if (w->editor == nullptr || w->focus < 0 || w->focus > 4) return false;
  for (ControlHandle h : {w->variableButton, w->applyButton, w->cancelButton, w->fourthButton, w->scrollBar}) {
    if (h != nullptr && *h == nullptr) return false;
  }
  return OMValidClassID(w->expressionClass);
}

/* ---- Preferences ---- */

/* The record is used only whole: 12 bytes with its tag and a sound size. */
void LoadPreference() {
  auto& s = State();
  Handle record = nullptr;
  if (GetNamedPreference(kPreferenceName, kExprWinPreferenceTag, &record) != kOMDone || record == nullptr) return;
  if (GetHandleSize(record) == kPreferenceBytes) {
    const auto* p = reinterpret_cast<const UInt8*>(*record);
    const SInt16 size = SInt16(nble::GetU16(p + 10));
    if (nble::GetU32(p) == kExprWinPreferenceTag && size >= 1 && size <= 255) {
      s.tag = nble::GetU32(p);
      s.checksum = nble::GetU32(p + 4);
      s.font = SInt16(nble::GetU16(p + 8));
      s.size = size;
    }
  }
  DisposeHandle(record);
}

OMStatus StorePreference(SInt16 font, SInt16 size) {
  Handle record = NewHandleClear(kPreferenceBytes);
  if (record == nullptr) return memFullErr;
  auto* p = reinterpret_cast<UInt8*>(*record);
  nble::PutU32(p, kExprWinPreferenceTag);
  nble::PutU16(p + 8, UInt16(font));
  nble::PutU16(p + 10, UInt16(size));
  OMStatus status = SealNamedPreference(record, kExprWinPreferenceTag);
  const UInt32 checksum = nble::GetU32(reinterpret_cast<const UInt8*>(*record) + 4);
  /* The file takes the record over when it is added. */
  if (status == kOMDone) status = AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, kPreferenceName, 0);
  if (status != kOMDone && record != nullptr) DisposeHandle(record);
  if (status == kOMDone) {
    State().font = font;
    State().size = size;
    State().checksum = checksum;
  }
  return status;
}

/* The size must be a whole number from 1 to 255: the window record's
   check refuses any other, so the dialog does not end with one. */
bool SizeAcceptable(ObjectID dialog) {
  SInt32 size = 0;
  if (GetUserEnteredLong(dialog, kSizeItem, &size) && size >= 1 && size <= 255) return true;
  Str255 complaint = {0};
  GetIndString(complaint, kRangeComplaints, 1);
  ParamTextInPlace(complaint, reinterpret_cast<const unsigned char*>("\x01" "1"),
                   reinterpret_cast<const unsigned char*>("\x03" "255"), nullptr, nullptr);
  DisplayAlertHint(complaint[0], complaint + 1);
  (void)DlgSelectEditText(dialog, kSizeItem);
  return false;
}

UInt8 FontDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (state == nullptr || (*state)->itemCount < kSizeItem) return event == kCmdoButtonHit ? 0 : 1;
  CmdoItem& font = (*state)->items[kFontItem - 1];
  CmdoItem& size = (*state)->items[kSizeItem - 1];
  switch (event) {
    case kCmdoBuilt:
      CopyMenu(GetMenuHandle(kFontMenuID), font.menu);
      CopyMenu(GetMenuHandle(kSizeMenuID), size.menu);
      return 1;
    case kCmdoMouseDown:
      DlgCheckMouseInFontSize(reinterpret_cast<const EventContext*>(item), &size, &font);
      return 1;
    case kCmdoButtonHit: return item == kOK && !SizeAcceptable(dialog) ? 1 : 0;
    default: return 1;
  }
}

OMStatus FontDialog() {
  nbdialogs::OwnedDialog dialog(kExprWinFontDialog, FontDialogHandler);
  if (dialog.status() != kOMDone) return dialog.status();
  DlgSetFontMenu(dialog.id(), kFontItem, State().font);
  (void)SetUserEnteredInteger(dialog.id(), kSizeItem, State().size);
  (void)DlgSelectEditText(dialog.id(), kSizeItem);
  const SInt16 ending = dialog.RunModal();
  OMStatus status = kRefused;
  if (ending == kOK) {
    SInt16 font = State().font;
    const SInt16 chosen = DlgGetPopUp(dialog.state(), kFontItem);
    CmdoDialogState state = dialog.state();
    if (state != nullptr && chosen > 0 && (**state).items[kFontItem - 1].menu != nullptr) {
      Str255 name = {0};
      GetMenuItemText((**state).items[kFontItem - 1].menu, chosen, name);
      GetFNum(name, &font);
    }
    SInt16 size = 0;
    if (GetUserEnteredInteger(dialog.id(), kSizeItem, &size) && size >= 1 && size <= 255) {
      status = StorePreference(font, size);
    }
  }
  return status;
}

/* ---- Column dialog ---- */

/* The New Variables handler works on the result column while the dialog
   lives, whichever way it ends. */
class HandlerOnColumn {
 public:
  HandlerOnColumn(ObjectID dataSet, ObjectID column) { SetNewVariablesHandlerColumn(dataSet, column); }
  ~HandlerOnColumn() { SetNewVariablesHandlerColumn(0, 0); }
  HandlerOnColumn(const HandlerOnColumn&) = delete;
  HandlerOnColumn& operator=(const HandlerOnColumn&) = delete;
};

/* The pop-ups change the column's attributes as they are chosen; Cancel
   puts back the attributes it had when the dialog opened. */
OMStatus ColumnDialog(ExpressionWindowRecord* w) {
  if (w->resultColumn == 0 || w->dataSet == 0) return kRefused;
  Str255 name = {0};
  OMGetNameString(w->resultColumn, name);
  VariableAttributes saved{};
  qimGetVariableAttributes(w->resultColumn, &saved);
  HandlerOnColumn live(w->dataSet, w->resultColumn);
  for (;;) {
    nbdialogs::OwnedDialog dialog(kExprWinColumnDialog, NewVariablesDialogHandler);
    if (dialog.status() != kOMDone) {
      (void)qimSetVariableAttributes(w->resultColumn, &saved);
      return dialog.status();
    }
    (void)SetUserEnteredText(dialog.id(), kColumnNameItem, name);
    (void)DlgSelectEditText(dialog.id(), kColumnNameItem);
    const bool ok = dialog.RunModal() == kOK;
    if (ok) {
      GetUserEnteredText(dialog.id(), kColumnNameItem, name);
      DSNameCheckMessage check{};
      check.header.target = w->dataSet;
      check.header.code = kDSCheckColumnName;
      check.object = w->resultColumn;
      check.name = name;
      check.showAlerts = 1;
      if (OMSendMessage(&check.header) == kOMDone && check.acceptable == 0) continue;
    }
    if (BeginNonUndoableWindowTransaction(w->dataSet) != noErr) continue;
    if (ok) OMSetNameString(w->resultColumn, name);
    else (void)qimSetVariableAttributes(w->resultColumn, &saved);
    EndWindowTransaction(w->dataSet);
    return ok ? kOMDone : kRefused;
  }
}

/* ---- Menus ---- */

OMStatus AdjustMenus(OMMessage* m, ExpressionWindowRecord* w) {
  OMInheritMessage(m);
  const bool modal = WLWindowIsModal(Win(w));
  if (MenuHandle file = GetMenuHandle(kFileMenu)) {
    EnableItem(file, 0);
    DisableItem(file, 6);
    DisableItem(file, 7);
    Str255 text = {0}, title = {0};
    GetIndString(text, kWindowTexts, 1);
    GetWTitle(Win(w), title);
    ParamTextInPlace(text, title, nullptr, nullptr, nullptr);
    if (text[0] > 0) SetMenuItemText(file, 4, text);
    EnableItem(file, 4);
    EnableItem(file, 9);
    EnableItem(file, 10);
    if (modal) {
      for (SInt16 i = 1; i <= 3; ++i) DisableItem(file, i);
    }
  }
  if (MenuHandle edit = GetMenuHandle(kEditMenu)) {
    EnableItem(edit, 0);
    DisableItem(edit, 10);
    Str255 text = {0};
    GetIndString(text, kWindowTexts, 11);
    if (text[0] > 0) SetMenuItemText(edit, 7, text);
    if (modal) DisableItem(edit, 17);
  }
  AdjustEditMenu(w);
  MarkFontMenu(w->font, w->size, 0);
  DrawMenuBar();
  return kOMDone;
}

OMStatus MenuCommand(ObjectID self, ExpressionWindowRecord* w, SInt16 menu, SInt16 item) {
  switch (menu) {
    case kEditMenu: {
      static const SInt32 kCommands[] = {0, kWinUndo, 0, kWinCut, kWinCopy, kWinPaste, kWinClear};
      if (item == 1) return Undo(self, w);
      if (item >= 3 && item <= 6) return EditCommand(self, w, kCommands[item]);
      if (item == 13) return EditCommand(self, w, 0);
      return kOMDone;
    }
    case kFontMenuID:
    case kSizeMenuID: {
      MenuHandle h = GetMenuHandle(menu);
      if (h == nullptr) return kOMDone;
      Str255 text = {0};
      GetMenuItemText(h, item, text);
      if (menu == kFontMenuID) {
        SInt16 font = 0;
        GetFNum(text, &font);
        w->font = font;
      } else {
        SInt32 size = 0;
        StringToNum(text, &size);
        if (size < 1 || size > 255) return kRefused;
        w->size = SInt16(size);
      }
      ApplyFont(self, w);
      return kOMDone;
    }
    case kTextFormatMenuID: {
      SetPortToWindow(w);
      TextFont(w->font);
      TextSize(w->size);
      GrafPtr port = nullptr;
      GetPort(&port);
      FontStyleRecord style{w->font, 0, w->size};
      if (!ChooseFontWithDialog(&style, port, kFontDialogChoices)) return kOMDone;
      if (style.size < 1 || style.size > 255) return kRefused;
      w->font = style.font;
      w->size = style.size;
      ApplyFont(self, w);
      return kOMDone;
    }
    case 8: {
      MenuCommandMessage pass{};
      pass.header.target = w->dataSet;
      pass.header.code = kWinMenuCommand;
      pass.menu = menu;
      pass.item = item;
      return w->dataSet != 0 ? OMSendMessage(&pass.header) : kOMDone;
    }
    default: return kOMDone;
  }
}

/* ---- The dispatcher's handlers, in the order of its cases ---- */

OMStatus ClassInitialise(OMClassInitMessage& a) {
  auto& s = State();
  s = nbfwin::ClassState{};
  s.font = SInt16(nbfont::kApplFont);
  s.size = GetScriptManagerVariable(smSysScript) == 1 ? 9 : 8;
  LoadPreference();
  ComputeDefaultWindowRect();
  const Rect r = DefaultWindowRect();
  s.nextPosition = Point{r.top, r.left};
  a.hasClassData = 1;
  a.offersPreferences = 1;
  return kOMDone;
}

OMStatus InitialiseData(OMMessage* m, ExpressionWindowRecord* w) {
  if (w == nullptr) return paramErr;
  const OMStatus status = Initialise(m, w);
  if (status == kOMDone) OMArgs<OMCreateMessage>(m).data = reinterpret_cast<Handle>(w);
  return status;
}

/* The class's own codes, answered with or without a window record; false
   for every other code. */
bool ClassMessage(OMMessage* m, ExpressionWindowRecord* w, OMStatus* status) {
  switch (m->code) {
    case kOMClassInitialize: *status = ClassInitialise(OMArgs<OMClassInitMessage>(m)); return true;
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: *status = kOMDone; return true;
    case kOMCreate:
    case kOMSetName: *status = kRefused; return true;
    case kOMInitializeData: *status = InitialiseData(m, w); return true;
    case kOMFlatten:
    case kOMUnflatten: *status = kNotStored; return true;
    case kOMListPreferencePanels:
      *status = AnswerOnePreferenceTopic(&OMArgs<OMPreferencePanelsMessage>(m), kExprWinLabels, kPreferenceTopicItem);
      return true;
    case kOMShowPreferencePanel: *status = FontDialog(); return true;
    default: return false;
  }
}

/* A formula window is not its document's window: closing it must not close
   the document (as the window class does), and it leaves the last apply
   undoable. */
OMStatus Close(ObjectID self, ExpressionWindowRecord* w, WinCloseMessage& a) {
  a.cancelled = 0;
  if (w->clean == 0 && a.quitting == 0) {
    Str255 name = {0};
    GetWTitle(Win(w), name);
    const unsigned char empty[1] = {0};
    ParamText(name, empty, empty, empty);
    const SInt16 answer = WLCautionAlert(kSaveBeforeClosingAlert, nullptr);
    if (answer == 2 || (answer == 1 && Apply(self, w, false) != kOMDone)) {
      a.cancelled = 1;
      return kOMDone;
    }
  }
  ObjectID window = self;
  OMDisposeObject(&window);
  return kOMDone;
}

OMStatus Validate(ExpressionWindowRecord* w, OMValidateMessage& a) {
  const bool ok = Valid(w);
  a.valid = ok ? 1 : 0;
  return ok ? kOMDone : kRefused;
}

OMStatus GetName(ExpressionWindowRecord* w, OMGetNameMessage& a) {
  Str255 title = {0};
  GetWTitle(Win(w), title);
  if (a.text != nullptr) std::memcpy(a.text, title + 1, title[0]);
  a.length = title[0];
  return kOMDone;
}

/* A renamed result column retitles the window; a removed one closes it. */
OMStatus ChangeNotice(ObjectID self, ExpressionWindowRecord* w, OMChangeNoticeMessage& a) {
  const UInt32 level = LevelOfObjectsChange(a.enquirer, w->resultColumn);
  if (level == 2) {
    OMSendSimpleMsg(self, kExprWinRetitle);
    OMSendSimpleMsg(self, kWinAdjustMenus);
  } else if (level == 4) {
    ObjectID window = self;
    OMDisposeObject(&window);
  }
  return kOMDone;
}

OMStatus AnswerMenuCommand(ObjectID self, ExpressionWindowRecord* w, const MenuCommandMessage& a) {
  return MenuCommand(self, w, a.menu, a.item);
}

OMStatus CommitEdits(ExpressionWindowRecord* w) {
  Commit(w);
  return kOMDone;
}

/* The window keeps no spare rectangle. */
OMStatus SavedRect(ExpressionWindowRecord* w, SpareRectMessage& a) {
  w->spareRect = Rect{0, 0, 0, 0};
  a.rect = w->spareRect;
  return kOMDone;
}

OMStatus MinimumSize(WinSizeMessage& a) {
  a.width = kMinimumWidth;
  a.height = kMinimumHeight;
  return kOMDone;
}

OMStatus NeedsSaving(const ExpressionWindowRecord* w, WinByteMessage& a) {
  a.answer = w->clean == 0 ? 1 : 0;
  return kOMDone;
}

OMStatus CurrentSelection(WinCurrentSelectionMessage& a) {
  a.answer = 0;
  return kOMDone;
}

OMStatus InsertText(ExpressionWindowRecord* w, const ExprWinInsertTextMessage& a) {
  return InsertFormulaText(w, a.text, a.isFunction, a.select);
}

OMStatus InsertObject(ExpressionWindowRecord* w, const ExprWinInsertObjectMessage& a) {
  Str255 name = {0};
  OMGetNameString(a.object, name);
  return InsertFormulaText(w, name, a.isFunction, 1);
}

OMStatus ApplyPhase(ExprWinApplyPhaseMessage& a) {
  a.goOn = 1;
  return kOMDone;
}

OMStatus NextPlaceholder(ExpressionWindowRecord* w, ExprWinPlaceholderMessage& a) {
  a.found = w->focus == 0 && SelectNextPlaceholder(w, a.backward != 0) ? 1 : 0;
  return kOMDone;
}

/* The views browser's question goes to the data set the window edits. */
OMStatus AskDataSet(ExpressionWindowRecord* w, OMMessage* m) {
  if (w->dataSet == 0) return kRefused;
  const ObjectID target = m->target;
  m->target = w->dataSet;
  const OMStatus status = OMSendMessage(m);
  m->target = target;
  return status;
}

/* A usage list (its count, then one entry a variable), as the columns
   browser sends it for a double click. */
OMStatus InsertUsageList(ObjectID self, ExpressionWindowRecord* w, Handle list) {
  if (list == nullptr || *list == nullptr) return paramErr;
  const SInt16 count = UsageCount(list);
  for (SInt16 i = 1; i <= count; ++i) {
    VarUsageEntry entry{};
    if (!GetUsageEntry(list, i, &entry) || entry.variable == 0 || !OMValidObjectID(entry.variable)) continue;
    Str255 name = {0};
    OMGetNameString(entry.variable, name);
    if ((w = ExpressionWindowOf(self)) == nullptr) return kOMDone;
    InsertFormulaText(w, name, 0, 1);
  }
  return kOMDone;
}

OMStatus ScriptDescribe(ObjectID self, ExpressionScriptingMessage& a) {
  a.flags[0] = 0;
  a.flags[3] = 1;
  a.classID = OMGetObjectClass(self);
  return kOMDone;
}

/* What matches the window's parent is still not this window. */
OMStatus ScriptMatch(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  return status == 0 ? kRefused : status;
}

}  // namespace

ExpressionWindowRecord* ExpressionWindowOf(ObjectID window) {
  if (window == 0 || !OMValidObjectID(window) || !OMIsSubclass(OMGetObjectClass(window), kTExpressionWindowClass)) {
    return nullptr;
  }
  auto* w = reinterpret_cast<ExpressionWindowRecord*>(OMGetObjectData(window));
  return w != nullptr && w->signature == kExpressionWindowSignature ? w : nullptr;
}

extern "C" {

OMStatus CountFormulaWindowIn(void) {
  /* The limit of open formula windows belongs to a platform this program
     never runs on, so creation is only counted. */
  ++State().openCount;
  return kOMDone;
}

void GetFormulaWindowFont(SInt16* font, SInt16* size) {
  if (font != nullptr) *font = State().font;
  if (size != nullptr) *size = State().size;
}

OMStatus ExpressionWindowInsertText(ObjectID window, unsigned char* text, UInt8 isFunction, UInt8 select) {
  ExprWinInsertTextMessage t{};
  t.header.target = window;
  t.header.code = kExprWinInsertText;
  t.text = text;
  t.isFunction = isFunction;
  t.select = select;
  return OMSendMessage(&t.header);
}

OMStatus ExpressionWindowInsertObject(ObjectID window, ObjectID object, UInt8 isFunction) {
  ExprWinInsertObjectMessage m{};
  m.header.target = window;
  m.header.code = kExprWinInsertObject;
  m.object = object;
  m.isFunction = isFunction;
  return OMSendMessage(&m.header);
}

UInt8 ExpressionWindowNextPlaceholder(ObjectID window, UInt8 backward) {
  ExprWinPlaceholderMessage m{};
  m.header.target = window;
  m.header.code = kExprWinNextPlaceholder;
  m.backward = backward;
  return OMSendMessage(&m.header) == kOMDone ? m.found : 0;
}

OMStatus TExpressionWindow(OMMessage* m) {
  /* A subclass hands its block over in the create record's data field. */
  ExpressionWindowRecord* w =
      m->code == kOMInitializeData
          ? reinterpret_cast<ExpressionWindowRecord*>(m->data != nullptr ? m->data : OMArgs<OMCreateMessage>(m).data)
          : Rec(m);
  OMStatus classStatus = kOMDone;
  if (ClassMessage(m, w, &classStatus)) return classStatus;
  if (w == nullptr) return OMInheritMessage(m);
  const ObjectID self = m->target;
  auto context = [&]() { return static_cast<EventContext*>(OMArgs<WinEventMessage>(m).context); };
  switch (m->code) {
    case kOMDispose: return Dispose(w);
    case kWinClose: return Close(self, w, OMArgs<WinCloseMessage>(m));
    case kOMValidate: return Validate(w, OMArgs<OMValidateMessage>(m));
    case kOMGetName: return GetName(w, OMArgs<OMGetNameMessage>(m));
    case kOMResolvePath: return FindName(w, OMArgs<OMObjectPathMessage>(m));
    case kOMChangeNotice: return ChangeNotice(self, w, OMArgs<OMChangeNoticeMessage>(m));
    case kOMOpenDocument:
    case kOMSaveAs: return kOMDone;
    case kOMSave:
    case kExprCompile:
    case kExprReservedAfterCompile:
    case kExprEvaluate:
    case kExprReservedAfterEvaluate: return Apply(self, w, false);
    case kWinRevert: return Revert(self, w, false);
    case kWinPageSetup: return PageSetup(w);
    case kWinPrint: return Print(self, w);
    case kWinCut:
    case kWinCopy:
    case kWinPaste:
    case kWinClear: return EditCommand(self, w, m->code);
    case kWinActivate: return Activate(self, w, context());
    case kWinUpdate: return Update(self, w);
    case kWinAdjustMenus: return AdjustMenus(m, w);
    case kWinMenuCommand: return AnswerMenuCommand(self, w, OMArgs<MenuCommandMessage>(m));
    case kWinClick: return Click(self, w, context());
    case kWinKey: return Key(self, w, context());
    case kWinAdjustCursor: return Idle(w, context());
    case kWinCommit: return CommitEdits(w);
    case kWinUndo: return Undo(self, w);
    case kWinResized: return Resized(self, w);
    case kWinSavedRect: return SavedRect(w, OMArgs<SpareRectMessage>(m));
    case kWinPointHelp: return Balloon(w, context());
    case kWinStaggerPosition: return Stagger(OMArgs<WinPointMessage>(m));
    case kWinMinimumSize: return MinimumSize(OMArgs<WinSizeMessage>(m));
    case kWinNeedsSaving: return NeedsSaving(w, OMArgs<WinByteMessage>(m));
    case kWinCurrentSelection: return CurrentSelection(OMArgs<WinCurrentSelectionMessage>(m));
    case kExprWindowAttach: return Attach(m, w);
    case kExprWinRetitle: return Retitle(w);
    case kExprWinInsertText: return InsertText(w, OMArgs<ExprWinInsertTextMessage>(m));
    case kExprWinInsertObject: return InsertObject(w, OMArgs<ExprWinInsertObjectMessage>(m));
    case kExprWinApplyPhase: return ApplyPhase(OMArgs<ExprWinApplyPhaseMessage>(m));
    case kExprWinTakeFieldText: return TakeFieldText(w);
    case kExprWinFieldText: return FieldText(w, OMArgs<ExprWinFieldTextMessage>(m));
    case kExprWinNextPlaceholder: return NextPlaceholder(w, OMArgs<ExprWinPlaceholderMessage>(m));
    case kExprWinFocusField: return FocusField(self, w, SInt32(OMArgs<ExprWinFocusMessage>(m).field));
    case kExprWinFontChanged:
    case kExprWinOpened:
    case kExprWinTextInserted:
    case kExprWinDrawExtra: return kOMDone;
    case kExprWinLayout: return Layout(w, self);
    case kDSTellVariables: return ColumnsOffered(w, OMArgs<DSTellVariablesMessage>(m));
    case kBrowseViewNames: return AskDataSet(w, m);
    case kExprWinInsertUsageList: return InsertUsageList(self, w, OMArgs<ExprWinUsageListMessage>(m).usageList);
    case kOMScriptDescribe: return ScriptDescribe(self, OMArgs<ExpressionScriptingMessage>(m));
    case kOMScriptMatch: return ScriptMatch(m);
    case kOMScriptFurtherQuery:
    case kOMScriptFinalQuery: return kRefused;
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
