/*
** The series windows (classes 44 and 45): a formula window with two number
** fields above the formula, the rows and the columns to fill. Applying
** lengthens the data set and makes the extra columns first, computes the
** result column, then gives every extra column its own copy of the
** formula, and closes. The random series window differs only in its hint
** and its validation.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "data_set.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "hints.h"
#include "om_classes.h"
#include "om_messages.h"
#include "browsers.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/numerics/numtext.h"
#include "text_fitting.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/series_windows_internal.h"
#include "ui/ui_classes.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

using nbseries::kColumnsField;
using nbseries::kRowsField;

enum : SInt16 {
  kFieldLabels = 3110,      /* STR#: items 1 and 2 label the rows and columns fields */
  kTitleApply = 17,         /* STR# 3102 */
  kPartRows = 6,            /* STR# 3109 */
  kPartColumns = 7,
  kHintRows = 11,           /* 'Wst#' 3100 */
  kHintColumns = 12,
  kHintRandomOpened = 35,
  kHintOpened = 36,
  kColumnControl = 3102,
};


// The cast holds because CreateFormulaWindow allocates the whole SeriesWindowRecord as one block
// and hands that block over as the object's data. A null record passes straight through, and
// TSeriesWindow tests for it before using any field.
SeriesWindowRecord* Rec(ObjectID window) { return reinterpret_cast<SeriesWindowRecord*>(ExpressionWindowOf(window)); }

WindowPtr WindowOf(SeriesWindowRecord* s) { return reinterpret_cast<WindowPtr>(&s->base.window); }

// Runs on a zeroed block before the parent initialises it, so it may return at any point:
// CreateFormulaWindow then calls Dispose and DisposeUnfinished, which skip whatever is still null
// or 0.
OMStatus Build(ObjectID window, SeriesWindowRecord& s) {
  WindowPtr w = nullptr;
  if (WLGetNewWindow(&w, kExprWinTemplate, &s, kWLInFront) != noErr || w == nullptr) {
    return memFullErr;
  }
  SetPort(w);
  ExpressionWindowRecord& b = s.base;
  b.variableButton = GetNewControl(kColumnControl, w);
  nbformulawin::MakeApplyCancelAndScrollBar(b, w, kTitleApply, true);
  b.fourthButton = nullptr;
  b.variablesTile = 0;
  b.functionTile = OMNewObject(kTBrowserTileClass, 0);
  // One Build serves both window classes, so the class of the object being created picks the
  // expression class. The two kOMValidate handlers later check for the same pairing.
  b.expressionClass = OMGetObjectClass(window) == kTSeriesWindowClass ? kTSeriesExpressionClass
                                                                        : kTRandomSeriesExpressionClass;
  b.compileSet = 0;
  b.functionTileController = 0;
  b.completionEnabled = 1;
  b.focus = 0;
  // Rect order is top, left, bottom, right, so the divider spans x 172 to 188. Layout derives both
  // sides from it: the formula starts at 188 + 5 = 193 and the function tile's area ends at 172 +
  // 6 = 178, or 176 after its inset.
  b.dividerBox = Rect{0, 172, 32765, 188};
  SetWRefCon(w, SInt32(window));
  const unsigned char one = '1';
  // Both fields start as "1". One column means the result column alone, since
  // PrepareRowsAndColumns makes columns - 1 extras; Attach replaces the rows text with the real
  // row count. If the second allocation fails, Dispose frees the first.
  if (PtrToHand(&one, &s.rowsText, 1) != noErr || PtrToHand(&one, &s.columnsText, 1) != noErr) return memFullErr;
  s.rowsLength = s.columnsLength = 1;
  s.extraCount = 0;
  s.extraColumns = nullptr;
  return kOMDone;
}

// Serves both as the undo step of a failed creation and as the cleanup for kOMDispose. It ends by
// clearing the handles and the count, so a second run would find nothing to release.
void Dispose(SeriesWindowRecord& s) {
  if (s.rowsText != nullptr) DisposeHandle(s.rowsText);
  if (s.columnsText != nullptr) DisposeHandle(s.columnsText);
  /* Columns made for an apply that never finished belong to no data set. */
  for (SInt32 i = 0; s.extraColumns != nullptr && i < s.extraCount; ++i) {
    // The ID is copied to a local because OMDisposeObject takes an address, and one inside the
    // unlocked handle could go stale if the block moved. HandOverExtraColumns resets the count to
    // 0, so columns that joined the data set are not reached here.
    ObjectID column = reinterpret_cast<ObjectID*>(*s.extraColumns)[i];
    if (column != 0 && OMObjectIsReallyHere(column)) OMDisposeObject(&column);
  }
  if (s.extraColumns != nullptr) DisposeHandle(s.extraColumns);
  s.rowsText = s.columnsText = s.extraColumns = nullptr;
  s.extraCount = 0;
}

// Returns the address of the handle, not the handle, so that TakeFieldText can swap in a new one.
// Any field other than kRowsField is treated as the columns field, so callers check IsNumberField
// first.
Handle* FieldHandle(SeriesWindowRecord& s, SInt32 field, SInt32** length, Rect** box) {
  if (field == kRowsField) {
    *length = &s.rowsLength;
    *box = &s.rowsBox;
    return &s.rowsText;
  }
  *length = &s.columnsLength;
  *box = &s.columnsBox;
  return &s.columnsText;
}

bool IsNumberField(SInt32 field) { return field == kRowsField || field == kColumnsField; }

// Stores the editor's text in the record for whichever number field has the focus, so it must run
// before the focus moves. With the focus elsewhere the parent handles the message.
OMStatus TakeFieldText(OMMessage* m, SeriesWindowRecord& s) {
  if (!IsNumberField(s.base.focus)) return OMInheritMessage(m);
  if (s.base.editor == nullptr) return kOMDone;
  SInt32* length = nullptr;
  Rect* box = nullptr;
  Handle* text = FieldHandle(s, s.base.focus, &length, &box);
  const SInt32 n = (**s.base.editor).teLength;
  // The copy is allocated before the old text is released, so running out of memory leaves the
  // field's text and length as they were. An empty field becomes a zero-length handle, which
  // ReadInteger later refuses.
  Handle copy = NewHandle(n);
  if (copy == nullptr) return memFullErr;
  if (n > 0) std::memcpy(*copy, *TEGetText(s.base.editor), size_t(n));
  if (*text != nullptr) DisposeHandle(*text);
  *text = copy;
  *length = n;
  return kOMDone;
}

// Hands out the record's own handle, not a copy, so the text still belongs to the record and is
// replaced by the next TakeFieldText.
OMStatus FieldText(OMMessage* m, SeriesWindowRecord& s) {
  ExprWinFieldTextMessage& a = OMArgs<ExprWinFieldTextMessage>(m);
  if (!IsNumberField(SInt32(a.field))) return OMInheritMessage(m);
  SInt32* length = nullptr;
  Rect* box = nullptr;
  Handle* text = FieldHandle(s, SInt32(a.field), &length, &box);
  a.length = UInt32(*length);
  a.text = *text;
  a.box = *box;
  return kOMDone;
}

// Forward order is rows, columns, then the formula (0); backward it is columns, rows, then the
// formula. Starting from the formula, the parent decides, as it does for its placeholders.
OMStatus Tab(OMMessage* m, SeriesWindowRecord& s) {
  ExprWinPlaceholderMessage& a = OMArgs<ExprWinPlaceholderMessage>(m);
  const SInt32 focus = s.base.focus;
  if (!IsNumberField(focus)) return OMInheritMessage(m);
  SInt32 next = 0;
  if (focus == kRowsField) next = a.backward ? 0 : kColumnsField;
  if (focus == kColumnsField) next = a.backward ? kRowsField : 0;
  nbseries::FocusAndSelect(m->target, s, next);
  a.found = 1;
  return kOMDone;
}

// Everything hangs on the port size and the divider. With a port 500 wide and 300 high and the
// divider's right at 188, the formula box is top 81, left 193, bottom 255, right 470; the buttons
// sit at 270, and both number fields run from 410 to 470.
void Layout(SeriesWindowRecord& s) {
  ExpressionWindowRecord& b = s.base;
  WindowPtr w = WindowOf(&s);
  SetPort(w);
  const Rect p = w->portRect;
  const Rect d = b.dividerBox;
  b.formulaBox = Rect{81, SInt16(d.right + 5), SInt16(p.bottom - 45), SInt16(p.right - 30)};
  const SInt16 row = SInt16(p.bottom - 30);
  if (b.variableButton != nullptr) MoveControl(b.variableButton, SInt16(d.right + 2), row);
  nbformulawin::PlaceApplyAndCancel(b, b.formulaBox.right, row);
  nbformulawin::PlaceScrollBarAtRightEdge(b);
  s.rowsBox = Rect{9, SInt16(b.formulaBox.right - 60), 24, b.formulaBox.right};
  s.columnsBox = Rect{36, SInt16(b.formulaBox.right - 60), 51, b.formulaBox.right};
  b.variablesTileArea = Rect{};
  b.functionsTileArea = Rect{0, 0, p.bottom, SInt16(d.left + 6)};
  InsetRect(&b.functionsTileArea, 2, 2);
  if (b.functionTile != 0) BrowserTileSetRect(b.functionTile, &b.functionsTileArea);
}

void DrawFields(SeriesWindowRecord& s) {
  ExpressionWindowRecord& b = s.base;
  SetPort(WindowOf(&s));
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  SetSmallLabelTextStyle(srcOr, &black, &white);
  Str255 label;
  const Rect* boxes[2] = {&s.rowsBox, &s.columnsBox};
  for (SInt16 i = 0; i < 2; ++i) {
    GetIndString(label, kFieldLabels, SInt16(i + 1));
    // The label strip runs from the formula's left edge to 5 pixels short of the field, for
    // example 193 to 405 when the field starts at 410.
    Rect strip{boxes[i]->top, b.formulaBox.left, boxes[i]->bottom, SInt16(boxes[i]->left - 5)};
    DrawFittedText(label, &strip, -1);
  }
  TextFont(b.font);
  TextSize(b.size);
  for (SInt32 field = kRowsField; field <= kColumnsField; ++field) {
    // The focused field is skipped because its current text lives in the editor; the stored handle
    // may be out of date until TakeFieldText runs.
    if (field == b.focus) continue;
    SInt32* length = nullptr;
    Rect* box = nullptr;
    Handle text = *FieldHandle(s, field, &length, &box);
    Rect around = *box;
    InsetRect(&around, -1, -1);
    EraseRect(&around);
    // The insets add up: the erase reaches 1 pixel outside the box and the bevel 3, so a box from
    // 410 to 470 gets a bevel from 407 to 473.
    InsetRect(&around, -2, -2);
    DrawSunkenBevel(&around);
    RGBColor saved[2];
    SaveColors(saved);
    SetForeRGB(&black);
    if (field == kRowsField) SetBackRGB(&white);
    if (text != nullptr) {
      // TETextBox gets a raw pointer into the handle, so the block must stay put while it draws.
      HLock(text);
      TETextBox(*text, *length, box, 0);
      HUnlock(text);
    }
    RestoreColors(saved);
  }
}

OMStatus Click(OMMessage* m, SeriesWindowRecord& s) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const SInt32 field = PtInRect(c->local, &s.rowsBox) ? kRowsField
                       : PtInRect(c->local, &s.columnsBox) ? kColumnsField
                                                            : 0;
  if (field == 0) return OMInheritMessage(m);
  SetPort(WindowOf(&s));
  // The focus moves first so that the editor already holds the clicked field when TEClick places
  // the insertion point from the same click.
  nbfwin::SendFocus(m->target, field);
  if (s.base.editor != nullptr) TEClick(c->local, c->shift != 0, s.base.editor);
  return kOMDone;
}

OMStatus Balloon(OMMessage* m, SeriesWindowRecord& s) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const bool rows = PtInRect(c->local, &s.rowsBox);
  if (!rows && !PtInRect(c->local, &s.columnsBox)) return OMInheritMessage(m);
  // A copy is converted to global coordinates, since the record's boxes must stay local for hit
  // testing and drawing.
  Rect global = rows ? s.rowsBox : s.columnsBox;
  LocalRectToGlobal(WindowOf(&s), &global);
  DisplayBalloonHintFromRes(kExprWinHints, rows ? kHintRows : kHintColumns, &global, Point{global.top, global.left});
  return kOMDone;
}

// Answers a path that names one of the two fields with that field's frame in global coordinates.
// The whole remaining path has to match; other paths go to the parent.
OMStatus FindPart(OMMessage* m, SeriesWindowRecord& s) {
  OMObjectPathMessage& a = OMArgs<OMObjectPathMessage>(m);
  if (a.frame == nullptr || a.path == nullptr || a.remaining < 0) return OMInheritMessage(m);
  for (SInt16 item : {kPartRows, kPartColumns}) {
    Str255 name;
    GetIndString(name, kExprWinPartNames, item);
    // IUMagIDString returns 0 for equal strings. The empty-name test keeps a label that could not
    // be loaded from matching an empty path.
    if (name[0] == 0 || IUMagIDString(a.path, name + 1, a.remaining, name[0]) != 0) continue;
    *a.frame = item == kPartRows ? s.rowsBox : s.columnsBox;
    LocalRectToGlobal(WindowOf(&s), a.frame);
    a.found = m->target;
    a.referenceKind = 2;
    a.reserved = 0;
    return kOMDone;
  }
  return OMInheritMessage(m);
}

// The parent attaches first, and the row count is read only once that has succeeded. The count
// becomes the default because PrepareRowsAndColumns refuses anything smaller: with 120 rows the
// field shows "120", length 3, and 119 would be out of range.
OMStatus Attach(OMMessage* m, SeriesWindowRecord& s) {
  const OMStatus attached = OMInheritMessage(m);
  if (attached != kOMDone) return attached;
  Str255 count;
  NumToString(GetDataSetRowCount(s.base.dataSet), count);
  Handle text = nullptr;
  if (PtrToHand(count + 1, &text, count[0]) != noErr) return memFullErr;
  if (s.rowsText != nullptr) DisposeHandle(s.rowsText);
  s.rowsText = text;
  s.rowsLength = count[0];
  nbfwin::SendFocus(m->target, kRowsField);
  if (s.base.editor != nullptr) {
    // The count is put into the editor as well as the record, so the two agree, and it is selected
    // so that typing replaces it.
    TESetText(count + 1, count[0], s.base.editor);
    TESetSelect(0, 32767, s.base.editor);
  }
  return kOMDone;
}

OMStatus InsertText(OMMessage* m, SeriesWindowRecord& s) {
  if (s.base.focus != 0) {
    // The number is saved before the focus changes, because TakeFieldText uses the current focus
    // to choose where the text goes. The parent then inserts with the formula focused.
    OMSendSimpleMsg(m->target, kExprWinTakeFieldText);
    nbseries::FocusAndSelect(m->target, s, 0);
  }
  return OMInheritMessage(m);
}

// Phase 0 runs before the formula is computed and can stop the apply by clearing goOn. Phase 2
// runs after it and closes the window even when the extra columns fail, since HandOverExtraColumns
// reports that itself.
OMStatus ApplyPhase(OMMessage* m, SeriesWindowRecord& s) {
  ExprWinApplyPhaseMessage& a = OMArgs<ExprWinApplyPhaseMessage>(m);
  switch (a.phase) {
    case 0: a.goOn = nbseries::PrepareRowsAndColumns(m->target, s) ? 1 : 0; return kOMDone;
    case 2:
      nbseries::HandOverExtraColumns(s);
      a.goOn = 1;
      // Closing has to follow the hand-over, as Dispose deletes extra columns still counted in the
      // record. Nothing may use the record after this call.
      CloseObjectWindow(m->target);
      return kOMDone;
    default: a.goOn = 1; return kOMDone;
  }
}

}  // namespace

extern "C" {

// Class messages and creation are answered before the record is looked up, because no record is
// attached to the target at that stage.
OMStatus TSeriesWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return nbformulawin::CreateFormulaWindow<SeriesWindowRecord>(m, Build, Dispose);
    default: break;
  }
  SeriesWindowRecord* s = Rec(m->target);
  if (s == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMDispose:
      // The subclass's own handles go first, while the record is still there; the parent then
      // disposes of the rest.
      Dispose(*s);
      return OMInheritMessage(m);
    case kOMValidate: {
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
      // The exact class is compared so that a random series window, which carries a different
      // expression class, is not rejected by this test.
      if (a.valid != 0 && OMGetObjectClass(m->target) == kTSeriesWindowClass &&
          s->base.expressionClass != kTSeriesExpressionClass) {
        a.valid = 0;
      }
      return a.valid != 0 ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
    }
    case kOMResolvePath: return FindPart(m, *s);
    case kWinClick: return Click(m, *s);
    case kWinPointHelp: return Balloon(m, *s);
    case kWinIsModal: OMArgs<WinByteMessage>(m).answer = 0; return kOMDone;
    case kExprWindowAttach: return Attach(m, *s);
    case kExprWinDrawExtra: DrawFields(*s); return kOMDone;
    case kExprWinInsertText: return InsertText(m, *s);
    case kExprWinApplyPhase: return ApplyPhase(m, *s);
    case kExprWinTakeFieldText: return TakeFieldText(m, *s);
    case kExprWinFieldText: return FieldText(m, *s);
    case kExprWinNextPlaceholder: return Tab(m, *s);
    case kExprWinLayout: Layout(*s); return OMInheritMessage(m);
    case kExprWinOpened: DisplayInformationalHintFromRes(kExprWinHints, kHintOpened); return kOMDone;
    case kBrowseRequest: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

// Changes only the opening hint and the validation; other messages, creation included, are
// inherited.
OMStatus TRandomSeriesWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kExprWinOpened: DisplayInformationalHintFromRes(kExprWinHints, kHintRandomOpened); return kOMDone;
    case kOMValidate: {
      ExpressionWindowRecord* w = ExpressionWindowOf(m->target);
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
      // A missing record counts as invalid, as does one built for another expression class.
      if (a.valid != 0 && (w == nullptr || w->expressionClass != kTRandomSeriesExpressionClass)) a.valid = 0;
      return a.valid != 0 ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
    }
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
