/*
** The interval recode window (class 47): a continuous source column's
** range shown as a vertical scale, cut into intervals by lines the user
** places, drags, types and deletes, with a level of the result category
** chosen for each interval from a pop-up. The window writes the formula
** itself, a chain of conditionals, into the base window's formula text,
** which can be shown but not typed into; applying it is the base window's.
**
** Every change of a cut or a level rewrites the text at once, so the text
** and the interval list always agree.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app_shell.h"
#include "browser_messages.h"
#include "data_column.h"
#include "data_types.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "menu_helpers.h"
#include "platform/events/events.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "text_fitting.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/interval_recode_internal.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "value_text.h"
#include "variables.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

using namespace nbrecode;
using nbformulawin::FunctionOfGroup;
using nbformulawin::GeneralCompileSet;
using nbformulawin::MakeApplyCancelAndScrollBar;

enum : SInt16 {
  kLabelList = 3110,        /* STR#: items 3 and 4 label the editor and the value field */
  kTitleShow = 8,           /* STR# 3102: the formula button's titles */
  kTitleHide = 9,
  kTitleApply = 18,
  kErrorNotAValue = 20,     /* STR# 3100 */
  kErrorOutsideNeighbours = 21,
  kHintFormulaHidden = 13,  /* 'Wst#' 3100 */
  kHintFormulaShown = 14,
  kHintValueBox = 15,
  kHintScale = 16,
  kHintEditor = 17,
  kHintOpened = 34,
  kFormulaControl = 3105,
  kCrossCursor = 2,
  kLevelMenu = 10000,
  kLevelMenuDefinition = 133,
};

constexpr UInt32 kGroupConditional = 0x200;
constexpr UInt32 kGroupLessThan = 0x4;
// Left edge given to the divider when the formula is shown. It has to stay above the limit of 16
// tested in FormulaShown, or the formula would count as hidden.
constexpr SInt16 kShownDividerLeft = 180;
constexpr UInt32 kIdleTask = 0;
constexpr SInt16 kIBeamCursor = 1;
const unsigned char kEmpty[1] = {0};
const unsigned char kPlaceholderItem[2] = {1, 'x'};

// The cast holds only while the base expression window record is the first member of
// RecodeContinWindowRecord, so nothing may be placed before it.
RecodeContinWindowRecord* Rec(ObjectID window) {
  return reinterpret_cast<RecodeContinWindowRecord*>(ExpressionWindowOf(window));
}

WindowPtr WindowOf(RecodeContinWindowRecord* r) { return reinterpret_cast<WindowPtr>(&r->base.window); }

// The divider's position is the only record of whether the formula is visible. Hidden means left
// is 0, as Build and a click on the button set it; shown means 180. No separate flag has to be
// kept in step.
bool FormulaShown(const RecodeContinWindowRecord& r) { return r.base.dividerBox.left > 16; }

// Has side effects: it makes this window the current port and leaves the window's own font and
// size set there. The leading between lines is not counted.
SInt16 LineHeight(const RecodeContinWindowRecord& r) {
  SetPort(WindowOf(const_cast<RecodeContinWindowRecord*>(&r)));
  TextFont(r.base.font);
  TextSize(r.base.size);
  FontInfo fi{};
  GetFontInfo(&fi);
  return SInt16(fi.ascent + fi.descent);
}

/* ---- texts of values and levels ---- */

/* A value as the source column shows it; in the formula a date is written
   in the form the formula language reads. */
void CutText(const RecodeContinWindowRecord& r, double value, bool forFormula, StringPtr text) {
  Finger f;
  ClearFinger(&f);
  // The finger borrows the column's type, flavor and digits, so the text matches what the column
  // shows. Only a date meant for the formula gets another flavor; all other types read the same in
  // the field, on the scale and in the formula.
  f.type = r.sourceType;
  f.flavor = SInt16(forFormula && r.sourceType == kDateType ? 17 : r.sourceFlavor);
  ExtendedToInternal(&f, value);
  MString(text, &f, SInt16(r.sourceDigits), 32767);
  DisposeFinger(&f);
}

void LevelText(const RecodeContinWindowRecord& r, UInt16 level, StringPtr text) {
  Finger f;
  ClearFinger(&f);
  f.type = kEnumType;
  f.owner = r.resultCategory;
  f.flavor = r.sourceFlavor;
  // A level is kept in one byte, so numbers above 255 are capped here, in line with the upper
  // limit of ResultLevelCount.
  f.value[1] = UInt8(std::min<UInt16>(level, 255));
  MString(text, &f, 0, 32767);
  DisposeFinger(&f);
}

/* Display rounding of decimal sources: the value the user sees is the value
   kept. */
double ScaleRowToValue(const RecodeContinWindowRecord& r, SInt16 row) {
  // The raw value under the row goes through text and back, so that the kept bound equals its own
  // display. If the column's format shows 12.3456 as 12.35, the cut becomes 12.35. Types other
  // than extended and currency are returned as they are.
  const double raw = ScaleRowToRawValue(r, row);
  if (r.sourceType != kExtendedType && r.sourceType != kCurrencyType) return raw;
  Str255 text;
  CutText(r, raw, false, text);
  Finger f;
  ClearFinger(&f);
  double shown = raw;
  // The raw value stands as the fallback: should the text not read back, or read back as missing,
  // the row still yields a usable number.
  if (DoStatEdits(text, r.sourceType, 0, &f) == kValueRead && !IsMissing(&f)) ConvertType(&f, &shown);
  DisposeFinger(&f);
  return shown;
}

// Gives the number of levels a user may choose from, 0 to 255. With a result category it comes
// from the category's first dimension: bounds 1 and 4 give 4 - 1 + 1 = 4. Without one, the source
// column's own level map is asked, and 255 stands in when that gives no count below 255.
SInt16 ResultLevelCount(const RecodeContinWindowRecord& r) {
  if (r.resultCategory != 0) {
    VariableShapeMessage m{};
    m.header.target = r.resultCategory;
    m.header.code = kVarGetShape;
    if (OMSendMessage(&m.header) != kOMDone || m.dimensionCount < 1) return 0;
    return SInt16(std::clamp<SInt32>(m.upper[0] - m.lower[0] + 1, 0, 255));
  }
  LevelMapMessage levels{};
  levels.header.target = r.sourceColumn;
  levels.header.code = kColGetLevelMap;
  levels.included = 0;
  if (OMSendMessage(&levels.header) == kOMDone && levels.levelCount >= 0 && levels.levelCount < 255) {
    return levels.levelCount;
  }
  return 255;
}

/* ---- reading and writing the formula ---- */

void MeasureScale(RecodeContinWindowRecord& r) {
  // Both ends start as NAN and stay so if there is no source column. They are converted for the
  // column's type before being stored, and the scale is then fitted into editorArea, so that
  // rectangle must be laid out before this runs.
  double low = NAN, high = NAN;
  if (r.sourceColumn != 0) RetMinMax(r.sourceColumn, 1, &low, &high);
  ConvertEndpointSingularities(r.sourceType, &low, &high);
  r.minimum = low;
  r.maximum = high;
  MeasureScaleIn(r, r.editorArea);
}

OSErr ReadIntervalsFromFormula(ObjectID window, RecodeContinWindowRecord& r) {
  MeasureScale(r);
  std::vector<double> bounds;
  std::vector<UInt16> levels;
  // The text is compiled in a throwaway expression in the same document, so the window's real
  // expression is left untouched whatever the outcome.
  ObjectID temporary = OMNewObject(kTRecodeContinExpressionClass, OMGetObjectDocument(r.base.expression));
  OSErr status = temporary == 0 ? memFullErr : noErr;
  if (status == noErr && r.base.text != nullptr && r.base.textLength > 0) {
    // ExpressionSetText is given a bare pointer into the handle, so the block is locked to keep it
    // from moving during the call.
    HLock(r.base.text);
    status = ExpressionSetText(temporary, UInt32(r.base.textLength), *r.base.text);
    HUnlock(r.base.text);
    if (status == noErr) ExpressionSetSourceVariable(temporary, r.sourceColumn);
    /* Through the window, which also knows the result category's levels. */
    if (status == noErr) status = ExpressionCompile(temporary, window, 0);
    ExpressionRecodeTableMessage table{};
    table.header.target = temporary;
    table.header.code = kExprReadRecodeTable;
    // Both arrays must be present and long enough for the count before anything is copied. With
    // three intervals that means 24 bytes of bounds and 6 bytes of levels. Otherwise both vectors
    // stay empty, so they have equal lengths in every case.
    if (status == noErr && OMSendMessage(&table.header) == kOMDone && table.count > 0 && table.bounds != nullptr &&
        table.levels != nullptr && GetHandleSize(table.bounds) >= Size(table.count * sizeof(double)) &&
        GetHandleSize(table.levels) >= Size(table.count * sizeof(UInt16))) {
      const double* b = reinterpret_cast<const double*>(*table.bounds);
      const UInt16* l = reinterpret_cast<const UInt16*>(*table.levels);
      bounds.assign(b, b + table.count);
      levels.assign(l, l + table.count);
    }
    // The table's handles belong to the caller, so they are freed here even when the table was
    // refused.
    if (table.bounds != nullptr) DisposeHandle(table.bounds);
    if (table.levels != nullptr) DisposeHandle(table.levels);
  }
  if (temporary != 0) OMDisposeObject(&temporary);
  // Runs on failure too, with empty lists, so the record's intervals are set in any case. An error
  // from SetIntervals takes precedence over one from compiling.
  const OSErr made = SetIntervals(r, bounds, levels);
  return made != noErr ? made : status;
}

/* The first element of a pattern after `from` that is (or is not) a
   placeholder; `node` is where the walk stands afterwards. */
std::string PatternWord(ObjectID function, UInt32* node) {
  unsigned char text[256];
  // Walks the pattern one element at a time and returns the first literal word, passing over
  // placeholders and empty texts. The caller's node is moved on at each step, so a second call
  // resumes behind the word just returned. The guard of 64 steps ends the walk if a pattern should
  // run in a circle.
  for (int guard = 0; function != 0 && guard < 64; ++guard) {
    StepPatternMessage m{};
    m.header.target = function;
    m.header.code = kStepPatternMessage;
    m.node = *node;
    text[0] = 0;
    m.text = text;
    if (OMSendMessage(&m.header) != kOMDone) break;
    *node = m.next;
    if (m.placeholder == 0 && text[0] > 0) return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    if (m.next == 0) break;
  }
  return std::string();
}

// The words come from the functions' own patterns rather than from constants here. The node
// returns to 0 for the second function, but is then shared by three calls, which therefore yield
// the conditional's first, second and third word in turn.
ChainWords WordsOf(const RecodeContinWindowRecord& r) {
  ChainWords w;
  UInt32 node = 0;
  w.lessWord = PatternWord(r.lessThanFunction, &node);
  node = 0;
  w.ifWord = PatternWord(r.conditionalFunction, &node);
  w.thenWord = PatternWord(r.conditionalFunction, &node);
  w.elseWord = PatternWord(r.conditionalFunction, &node);
  return w;
}

void WriteRecodeFormula(ObjectID window, RecodeContinWindowRecord& r) {
  // With no column, no intervals or no text editor there is nothing to write, and the existing
  // text is left alone.
  if (r.sourceColumn == 0 || r.intervals == nullptr || r.intervalCount < 1 || r.base.editor == nullptr) return;
  const SInt32 focus = r.base.focus;
  const SInt16 selStart = (**r.base.editor).selStart, selEnd = (**r.base.editor).selEnd;
  // One text editor serves both the formula and the value field. The field's text is stowed first,
  // then focus 0 brings the formula into the editor; without the stowing, whatever the user had
  // typed in the field would be lost.
  OMSendSimpleMsg(window, kExprWinTakeFieldText);
  nbfwin::SendFocus(window, 0);

  Str255 name;
  OMGetNameString(r.sourceColumn, name);
  std::vector<std::string> cuts, levels;
  for (SInt16 i = 0; i < r.intervalCount; ++i) {
    Str255 text;
    const RecodeInterval& in = Intervals(r)[i];
    // The last interval has no upper cut, as it takes whatever the earlier conditions left over.
    // Three intervals thus give two cuts and three levels.
    if (i + 1 < r.intervalCount) {
      CutText(r, in.bound, true, text);
      cuts.push_back(QuotedForFormula(text));
    }
    LevelText(r, in.level, text);
    levels.push_back(QuotedForFormula(text));
  }
  const std::string chain = ChainText(WordsOf(r), QuotedForFormula(name), cuts, levels);
  TESetSelect(0, 32767, r.base.editor);
  TEDelete(r.base.editor);
  TESetText(chain.data(), SInt32(chain.size()), r.base.editor);
  InvalRect(&r.base.formulaBox);
  ExprTEShowSelection(r.base.editor, r.base.scrollBar);

  // Goes back the same way: the new formula is stowed, the former field returns to the editor, and
  // its selection is restored so that the user's typing place is kept. If the formula had the
  // focus already, its text simply stays in the editor.
  if (focus != 0) {
    OMSendSimpleMsg(window, kExprWinTakeFieldText);
    nbfwin::SendFocus(window, focus);
    TESetSelect(selStart, selEnd, r.base.editor);
    OMSendSimpleMsg(window, kWinCommit);
  }
  r.base.clean = 0;
}

/* ---- drawing ---- */

void SetWindowText(const RecodeContinWindowRecord& r) {
  TextFont(r.base.font);
  TextSize(r.base.size);
}

// Centres the text on the row and ends it 10 pixels left of the scale. The added 1 in the bottom
// edge keeps odd heights whole: a height of 15 runs from row - 7 to row + 8.
void DrawRightAligned(const RecodeContinWindowRecord& r, ConstStr255Param text, SInt16 row) {
  FontInfo fi{};
  GetFontInfo(&fi);
  Rect box{SInt16(row - (fi.ascent + fi.descent) / 2), r.editorArea.left, SInt16(row + (fi.ascent + fi.descent + 1) / 2),
           SInt16(r.scale.left - 10)};
  DrawFittedText(text, &box, -1);
}

// Draws the value under the mouse and a line across the scale in exclusive-or, so that a second
// call with the same row removes the mark. This works only if the range and layout are the same in
// both calls. The fixed font 0 at 12 points keeps the mark independent of the window's font, which
// is set again at the end.
void DrawHoverMark(RecodeContinWindowRecord& r, SInt16 row) {
  PenState pen;
  GetPenState(&pen);
  PenMode(patXor);
  PenPat(&qd.gray);
  TextMode(srcXor);
  TextFont(0);
  TextSize(12);
  FontInfo fi{};
  GetFontInfo(&fi);
  Str255 text;
  CutText(r, ScaleRowToValue(r, row), false, text);
  const SInt16 h = SInt16(fi.ascent + fi.descent);
  Rect box{SInt16(row - h / 2), SInt16(r.panel.left + 5), SInt16(row - h / 2 + h), r.scale.left};
  DrawFittedText(text, &box, 0);
  const SInt16 end = SInt16(std::min<SInt32>(box.left + StringWidth(text), r.scale.left));
  MoveTo(end, row);
  LineTo(SInt16(r.scale.right), row);
  TextMode(srcOr);
  SetPenState(&pen);
  SetWindowText(r);
}

void EraseHoverMark(RecodeContinWindowRecord& r) {
  // Row 0 stands for no mark on screen. The test matters, since drawing in exclusive-or where no
  // mark is would create one.
  if (r.hoverRow == 0) return;
  RgnHandle saved = NewRgn();
  GetClip(saved);
  ClipRect(&r.editorArea);
  DrawHoverMark(r, r.hoverRow);
  SetClip(saved);
  DisposeRgn(saved);
  r.hoverRow = 0;
}

// Expects the window's port to be current. A selected cut gets a grey line with a round handle of
// 4 by 4 pixels at each end, reaching 2 pixels outside the scale.
void DrawCutLine(const RecodeContinWindowRecord& r, SInt16 row, bool selected) {
  if (!selected) {
    MoveTo(r.scale.left, row);
    LineTo(SInt16(r.scale.right - 1), row);
    return;
  }
  PenState pen;
  GetPenState(&pen);
  PenMode(notPatXor);
  PenPat(&qd.ltGray);
  Rect left{SInt16(row - 2), SInt16(r.scale.left - 2), SInt16(row + 2), SInt16(r.scale.left + 2)};
  Rect right{SInt16(row - 2), SInt16(r.scale.right - 2), SInt16(row + 2), SInt16(r.scale.right + 2)};
  PaintOval(&left);
  MoveTo(SInt16(r.scale.left + 2), row);
  LineTo(SInt16(r.scale.right - 1), row);
  PaintOval(&right);
  SetPenState(&pen);
}

void DrawScale(RecodeContinWindowRecord& r) {
  // The mark has to go before the area is erased. Left recorded in hoverRow, it would be drawn
  // afresh by the next attempt to remove it.
  EraseHoverMark(r);
  RgnHandle saved = NewRgn();
  GetClip(saved);
  EraseRect(&r.editorArea);
  ClipRect(&r.editorArea);
  BackPat(&qd.white);
  EraseRect(&r.scale);
  DrawSunkenBevel(&r.scale);
  SetWindowText(r);
  Str255 text;
  CutText(r, r.maximum, false, text);
  DrawRightAligned(r, text, r.scale.top);
  for (SInt16 i = 0; r.intervals != nullptr && i < r.intervalCount; ++i) {
    RecodeInterval& in = Intervals(r)[i];
    // Cuts are numbered from 1 while the list is indexed from 0, so entry i holds cut i + 1. The
    // last entry has no cut line, only its level label.
    if (i + 1 < r.intervalCount) {
      const SInt16 row = CutRow(r, SInt16(i + 1));
      CutText(r, in.bound, false, text);
      DrawRightAligned(r, text, row);
      DrawCutLine(r, row, r.selected == i + 1);
    }
    LevelText(r, in.level, text);
    // The label's width follows its text: 60 pixels of text give a box of 93, cut off at the right
    // edge of the area. The result is stored, because Click tests the mouse against this same
    // rectangle.
    in.label.right = SInt16(std::min<SInt32>(in.label.left + StringWidth(text) + 33, r.editorArea.right));
    Rect box = in.label;
    DrawPopUpBox(text, &box);
  }
  CutText(r, r.minimum, false, text);
  DrawRightAligned(r, text, r.scale.bottom);
  SetClip(saved);
  DisposeRgn(saved);
}

void RedrawScale(RecodeContinWindowRecord& r) {
  SetPort(WindowOf(&r));
  DrawScale(r);
}

void DrawPanel(RecodeContinWindowRecord& r) {
  WindowPtr window = WindowOf(&r);
  SetPort(window);
  Str255 text;
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  SetSmallLabelTextStyle(srcOr, &black, &white);
  GetIndString(text, kLabelList, 3);
  Rect strip{SInt16(r.panel.top - 21), r.panel.left, SInt16(r.panel.top - 5), r.panel.right};
  DrawFittedText(text, &strip, 0);
  GetIndString(text, kLabelList, 4);
  Rect label{SInt16(r.valueBox.top + 3), SInt16(r.panel.left + 5), r.valueBox.bottom, SInt16(r.valueBox.left - 1)};
  DrawFittedText(text, &label, 0);
  Rect frame = r.panel;
  InsetRect(&frame, -2, -2);
  DrawSunkenBevel(&frame);
  frame = r.valueBox;
  InsetRect(&frame, -2, -2);
  DrawSunkenBevel(&frame);
  SetWindowText(r);
  // Within an update, the Window Manager narrows visRgn to the part that needs drawing, so the
  // scale is skipped when only other parts of the window were uncovered.
  if (RectInRgn(&r.editorArea, window->visRgn)) DrawScale(r);
}

// The index counts from 1, unlike the list. The last interval has no cut, so only its label is
// marked. InvalRect works on the current port, which the caller must have set to this window.
void InvalidateInterval(RecodeContinWindowRecord& r, SInt16 index) {
  RecodeInterval& in = Intervals(r)[index - 1];
  if (index < r.intervalCount) {
    const SInt16 row = CutRow(r, index);
    const SInt16 h = LineHeight(r);
    Rect strip{SInt16(row - h / 4), r.editorArea.left, SInt16(row + h / 4 + 1), SInt16(r.scale.left - 10)};
    InvalRect(&strip);
    // A selected cut needs 2 pixels more on each side, to take in its round handles.
    const SInt16 extra = r.selected == index ? 2 : 0;
    Rect line{SInt16(row - extra), SInt16(r.scale.left - extra), SInt16(row + 1 + extra), SInt16(r.scale.right + extra)};
    InvalRect(&line);
  }
  Str255 text;
  LevelText(r, in.level, text);
  in.label.right = SInt16(std::min<SInt32>(in.label.left + StringWidth(text) + 33, r.editorArea.right));
  EraseAndInvalRect(&in.label);
}

void InvalidateAllIntervals(RecodeContinWindowRecord& r) {
  SetPort(WindowOf(&r));
  for (SInt16 i = 1; r.intervals != nullptr && i <= r.intervalCount; ++i) InvalidateInterval(r, i);
}

/* ---- the value field ---- */

void ShowSelectedCutInField(ObjectID window, RecodeContinWindowRecord& r) {
  // The focus moves first, since only then does the shared editor hold the field rather than the
  // formula.
  nbfwin::SendFocus(window, kValueField);
  if (r.base.editor == nullptr) return;
  Str255 text;
  text[0] = 0;
  // With nothing selected, or the last interval, which has no cut, the field is left empty.
  if (r.selected > 0 && r.selected < r.intervalCount) CutText(r, Intervals(r)[r.selected - 1].bound, false, text);
  TESetSelect(0, 32767, r.base.editor);
  TEDelete(r.base.editor);
  TEInsert(text + 1, text[0], r.base.editor);
  // The whole text ends up selected, so typing replaces it. DeleteKeyTakesCut also relies on this
  // selection to tell an untouched value from one being edited.
  TESetSelect(0, 32767, r.base.editor);
}

void ShowError(SInt16 item) {
  Str255 text;
  GetIndString(text, kExprWinErrorTexts, item);
  DisplayErrorHint(text[0], text + 1);
}

// A Pascal string holds 255 characters at most, so longer text is cut there. With no editor the
// result is empty.
Str255& FieldText(RecodeContinWindowRecord& r, Str255& text) {
  text[0] = 0;
  if (r.base.editor != nullptr) {
    Handle h = TEGetText(r.base.editor);
    const SInt16 n = SInt16(std::min<SInt32>((**r.base.editor).teLength, 255));
    text[0] = UInt8(n);
    if (h != nullptr && n > 0) std::memcpy(text + 1, *h, size_t(n));
  }
  return text;
}

void CommitValueField(ObjectID window, RecodeContinWindowRecord& r) {
  // Selecting everything beforehand means that after an error the next keystroke replaces the
  // refused text.
  TESetSelect(0, 32767, r.base.editor);
  Str255 text;
  FieldText(r, text);
  Finger f;
  ClearFinger(&f);
  f.owner = r.resultCategory;
  const bool read = DoStatEdits(text, r.sourceType, r.resultCategory, &f) == kValueRead && !IsMissing(&f);
  double value = NAN;
  if (read) ConvertType(&f, &value);
  DisposeFinger(&f);
  if (!read) {
    ShowError(kErrorNotAValue);
    return;
  }
  if (ScaleIsFlat(r)) return;
  double low = 0, high = 0;
  TypedValueRange(r, &low, &high);
  // Written as a negated test so that NAN is refused as well. Both limits are excluded: between
  // neighbours at 10 and 20, a typed 10 or 20 is an error and 10.5 is accepted.
  if (!(value > low && value < high)) {
    ShowError(kErrorOutsideNeighbours);
    return;
  }
  bool changed = false;
  // With no cut selected, the typed value makes a new one; otherwise it moves the selected cut.
  // Typing the value the cut already has changes nothing, and the formula is not rewritten.
  if (r.selected == 0) {
    changed = InsertCut(r, ValueToScaleRow(r, value), value, ResultLevelCount(r));
    // The selection is cleared again so that the next typed value adds another cut instead of
    // moving this one.
    r.selected = 0;
  } else if (Intervals(r)[r.selected - 1].bound != value) {
    Intervals(r)[r.selected - 1].bound = value;
    changed = true;
  }
  if (changed) {
    WriteRecodeFormula(window, r);
    PlaceLevelLabels(r, LineHeight(r));
  }
  RedrawScale(r);
}

// Decides whether a delete key removes the cut or merely edits the text. It takes the cut only if
// the whole field is selected and still shows that cut's value. With a cut at 12.5, a selected
// "12.5" deletes the cut, while a selected "13" is just typing.
bool DeleteKeyTakesCut(RecodeContinWindowRecord& r) {
  if (r.selected < 1 || r.selected >= r.intervalCount || r.base.editor == nullptr) return false;
  const TERec& te = **r.base.editor;
  if (te.selStart != 0 || te.selEnd != te.teLength) return false;
  Str255 typed, shown;
  FieldText(r, typed);
  CutText(r, Intervals(r)[r.selected - 1].bound, false, shown);
  return EqualString(typed, shown, false, false);
}

/* ---- clicks ---- */

/* Drags cut `cut` from `startRow`; true when its bound moved. */
bool DragCut(RecodeContinWindowRecord& r, SInt16 cut, SInt16 startRow) {
  SInt16 lower = 0, upper = 0;
  // Rows grow downwards, so the lower limit is the larger number: upper might be 80 and lower 120.
  CutLimits(r, cut, &lower, &upper);
  WindowPtr window = WindowOf(&r);
  Rect port = window->portRect;
  SInt16 row = startRow;
  PenState pen;
  GetPenState(&pen);
  // Drawing twice at one row restores what was there, so each movement is one call for the old row
  // and one for the new.
  auto xorLine = [&](SInt16 at) {
    PenMode(patXor);
    PenPat(&qd.black);
    MoveTo(r.scale.left, at);
    LineTo(SInt16(r.scale.right - 1), at);
    SetPenState(&pen);
  };
  Point mouse{};
  bool left = false;
  while (StillDown()) {
    GetMouse(&mouse);
    // Leaving the window ends the drag at once and cancels it, even with the button still down.
    if (!PtInRect(mouse, &port)) {
      left = true;
      break;
    }
    // Beside the scale but inside the window the drag merely pauses, with the line waiting at its
    // last row.
    if (!PtInRect(mouse, &r.scale)) continue;
    // The line stops at the neighbours' limits while the mouse may go on: with limits 80 and 120,
    // a mouse at 130 shows the line at 120.
    const SInt16 at = std::clamp<SInt16>(mouse.v, upper, lower);
    if (at == row) continue;
    xorLine(row);
    xorLine(at);
    EraseHoverMark(r);
    DrawHoverMark(r, at);
    r.hoverRow = at;
    row = at;
  }
  if (!left) GetMouse(&mouse);
  // The release is judged by the mouse itself, not by the clamped row. With limits 80 and 120,
  // letting go at 119 moves the cut, whereas 120 or 130 leaves it where it was.
  const bool moved = !left && PtInRect(mouse, &r.scale) && mouse.v > upper && mouse.v < lower && mouse.v != startRow;
  if (moved) {
    Intervals(r)[cut - 1].bound = ScaleRowToValue(r, mouse.v);
    // The dragged line and the hover mark stay on screen here; ScaleClick redraws the whole scale
    // when a drag succeeded.
    return true;
  }
  EraseHoverMark(r);
  // The cut did not move, so the line is taken off its last row and put back at its first.
  if (row != startRow) {
    xorLine(row);
    xorLine(startRow);
  }
  return false;
}

void ScaleClick(ObjectID window, RecodeContinWindowRecord& r, Point where) {
  SInt16 row = SnapToCut(r, where.v);
  const bool inserted = InsertCut(r, row, ScaleRowToValue(r, row), ResultLevelCount(r));
  if (inserted) PlaceLevelLabels(r, LineHeight(r));
  // The scale is brought up to date before the drag, because DragCut inverts what is on screen and
  // needs the cut's line to be there.
  RedrawScale(r);
  bool dragged = false;
  if (r.selected > 0) dragged = DragCut(r, r.selected, CutRow(r, r.selected));
  // The text is written once, after the mouse is released, even when the click both inserted a cut
  // and dragged it.
  if (inserted || dragged) WriteRecodeFormula(window, r);
  if (dragged) {
    PlaceLevelLabels(r, LineHeight(r));
    RedrawScale(r);
  }
  // Comes last, since WriteRecodeFormula puts the field's former text back and would undo the new
  // value.
  ShowSelectedCutInField(window, r);
}

// The index counts from 0 here. The menu is built afresh at each click, so it reflects the levels
// as they are now.
void LevelClick(ObjectID window, RecodeContinWindowRecord& r, SInt16 index) {
  RecodeInterval& in = Intervals(r)[index];
  MenuHandle menu = NewMenu(kLevelMenu, kEmpty);
  if (menu == nullptr) return;
  if (ASI_CodeResource(kCodeResourceLookup, 'MDEF', kLevelMenuDefinition, nullptr) != nullptr) {
    SetMenuDefinition(menu, kLevelMenuDefinition);
  }
  const SInt16 count = ResultLevelCount(r);
  for (SInt16 level = 1; level <= count; ++level) {
    Str255 text;
    LevelText(r, UInt16(level), text);
    FudgeMenuItem(text);
    // AppendMenu gives characters such as ; ( and / a special meaning. The item is therefore added
    // with a harmless text, and SetMenuItemText then sets the level's name literally.
    AppendMenu(menu, kPlaceholderItem);
    SetMenuItemText(menu, level, text);
  }
  // A pop-up menu must be in the menu list, under hierMenu, before PopUpMenuSelect can use it.
  InsertMenu(menu, hierMenu);
  Point at{SInt16(in.label.top + 1), SInt16(in.label.left + 1)};
  LocalToGlobal(&at);
  const SInt32 choice = PopUpMenuSelect(menu, at.v, at.h, SInt16(in.level));
  // The high half of the result is the menu's number and the low half the item. Items were added
  // in level order, so the item number is the level. A release outside the menu gives 0 in the
  // high half and changes nothing.
  const SInt16 chosen = SInt16(choice & 0xFFFF);
  if ((choice >> 16) == kLevelMenu && chosen >= 1 && chosen != in.level) {
    Str255 text;
    GetMenuItemText(menu, chosen, text);
    UnfudgeMenuItem(text);
    in.level = UInt16(chosen);
    // Marked once with the old width and once with the new, so a shorter name leaves no remains of
    // the longer one.
    EraseAndInvalRect(&in.label);
    in.label.right = SInt16(in.label.left + StringWidth(text) + 36);
    EraseAndInvalRect(&in.label);
    WriteRecodeFormula(window, r);
  }
  // The menu has to leave the menu list before its storage is freed.
  DeleteMenu(kLevelMenu);
  DisposeMenu(menu);
  EraseHoverMark(r);
}

OMStatus Click(OMMessage* m, RecodeContinWindowRecord& r) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const Point where = c->local;
  SetPort(WindowOf(&r));
  if (PtInRect(where, &r.valueBox)) {
    nbfwin::SendFocus(m->target, kValueField);
    if (r.base.editor != nullptr) TEClick(where, c->shift != 0, r.base.editor);
    return kOMDone;
  }
  if (r.formulaButton != nullptr && PtInRect(where, &(**r.formulaButton).contrlRect)) {
    if (TrackControl(r.formulaButton, where, nullptr) != 0) {
      InvalRect(&WindowOf(&r)->portRect);
      // Toggles between two positions: 0 becomes 180 with the right edge at 196, and 180 becomes 0
      // with the right edge at 16. The layout message then derives all other rectangles from the
      // divider.
      r.base.dividerBox.left = FormulaShown(r) ? 0 : SInt16(r.base.dividerBox.left + kShownDividerLeft);
      r.base.dividerBox.right = SInt16(r.base.dividerBox.left + 16);
      OMSendSimpleMsg(m->target, kExprWinLayout);
    }
    return kOMDone;
  }
  if (!PtInRect(where, &r.editorArea)) return OMInheritMessage(m);
  if (r.intervals == nullptr || r.intervalCount < 1) return kOMDone;
  Rect live = r.scale;
  // The top and bottom rows stand for the column's maximum and minimum, so a click on either edge
  // makes no cut.
  InsetRect(&live, 0, 1);
  if (PtInRect(where, &live)) {
    /* A constant column has no range to cut. */
    if (!ScaleIsFlat(r)) ScaleClick(m->target, r, where);
    return kOMDone;
  }
  for (SInt16 i = 0; i < r.intervalCount; ++i) {
    Rect label = Intervals(r)[i].label;
    if (PtInRect(where, &label)) {
      LevelClick(m->target, r, i);
      break;
    }
  }
  return kOMDone;
}

OMStatus Key(OMMessage* m, RecodeContinWindowRecord& r) {
  // Focus 0 means the formula, which is read-only; its keystrokes are swallowed here before the
  // base window could enter them.
  if (r.base.focus == 0) return kOMDone;
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr || r.base.focus != kValueField) return OMInheritMessage(m);
  const UInt8 ch = c->character;
  if (ch == 13) {
    CommitValueField(m->target, r);
    return kOMDone;
  }
  // Character 8 is Backspace; 27 is sent by both Clear and Escape. The key still goes on to the
  // base window afterwards, which handles it as an ordinary edit of the field.
  if ((ch == 8 || ch == 27) && DeleteKeyTakesCut(r)) {
    DeleteInterval(r, r.selected);
    PlaceLevelLabels(r, LineHeight(r));
    WriteRecodeFormula(m->target, r);
    RedrawScale(r);
  }
  return OMInheritMessage(m);
}

/* ---- idle ---- */

void ApplyButtonState(RecodeContinWindowRecord& r) {
  if (r.base.applyButton == nullptr) return;
  bool enable = false;
  // The editor holds the formula only while the focus is 0. With the value field in it, its length
  // says nothing about the formula, so the expression's stored text is asked for instead.
  if (r.base.focus != 0) {
    Handle stored = nullptr;
    ExpressionTextMessage t{};
    t.header.target = r.base.expression;
    t.header.code = kExprGetText;
    if (OMSendMessage(&t.header) == kOMDone) stored = t.text;
    enable = t.length > 0;
    if (stored != nullptr) DisposeHandle(stored);
  } else {
    enable = r.base.editor != nullptr && (**r.base.editor).teLength > 0;
  }
  const SInt16 wanted = enable ? 0 : 255;
  // A hilite value of 255 makes a control inactive. Comparing first avoids redrawing the button at
  // every idle call.
  if ((**r.base.applyButton).contrlHilite != wanted) {
    Rect around = (**r.base.applyButton).contrlRect;
    InsetRect(&around, -4, -4);
    InvalRect(&around);
    HiliteControl(r.base.applyButton, wanted);
  }
}

void Idle(RecodeContinWindowRecord& r, Point mouse) {
  SetPort(WindowOf(&r));
  if (PtInRect(mouse, &r.scale)) {
    if (r.crossCursor != nullptr) SetCursor(*r.crossCursor);
    // The mark is redrawn only when the mouse reaches another row, which avoids flicker while it
    // rests.
    if (mouse.v != r.hoverRow) {
      EraseHoverMark(r);
      DrawHoverMark(r, mouse.v);
      r.hoverRow = mouse.v;
    }
  } else {
    EraseHoverMark(r);
  }
  if (r.base.editor != nullptr) TEIdle(r.base.editor);
  ApplyButtonState(r);
  if (r.base.editor != nullptr && PtInRect(mouse, &(**r.base.editor).viewRect)) {
    CursHandle beam = GetCursor(kIBeamCursor);
    if (beam != nullptr) SetCursor(*beam);
  } else if (!PtInRect(mouse, &r.scale)) {
    SetCursor(&qd.arrow);
  }
}

void IdleTask(ObjectID window, RecodeContinWindowRecord& r) {
  // A window that is not in front drops out without queuing itself again, so its idling ends. The
  // activate message puts the task back.
  if (WLFrontNonFloatingWindow() != WindowOf(&r)) return;
  Point mouse{};
  SetPort(WindowOf(&r));
  GetMouse(&mouse);
  Idle(r, mouse);
  // The task requeues itself for the next round. The test prevents a second entry, which would
  // otherwise multiply with each pass.
  if (!IsTaskOnQueue(window, kIdleTask)) AppendTaskToQueue(window, kIdleTask);
}

/* ---- layout ---- */

void Layout(ObjectID window, RecodeContinWindowRecord& r) {
  WindowPtr w = WindowOf(&r);
  SetPort(w);
  const Rect port = w->portRect;
  // The panel starts at the divider's right edge, so it widens when the formula is hidden. With
  // top 30, the value box covers rows 35 to 51 and the scale's area begins at 57, clear of it.
  r.panel = Rect{30, r.base.dividerBox.right, SInt16(port.bottom - 60), SInt16(port.right - 20)};
  r.editorArea = r.panel;
  r.editorArea.top = SInt16(r.editorArea.top + 25);
  InsetRect(&r.editorArea, 2, 2);
  r.valueBox.top = SInt16(r.panel.top + 5);
  r.valueBox.bottom = SInt16(r.valueBox.top + 16);
  r.valueBox.left = SInt16(r.panel.left + 165);
  r.valueBox.right = SInt16(std::min<SInt32>(r.panel.right - 5, r.valueBox.left + 140));
  // The scale must be measured before the labels are placed, since they follow the rows of the
  // cuts.
  MeasureScale(r);
  if (r.intervals != nullptr) PlaceLevelLabels(r, LineHeight(r));
  Str255 title;
  const SInt16 bar = GetScrollBarWidth();
  if (FormulaShown(r)) {
    r.base.formulaBox =
        Rect{r.panel.top, 10, r.panel.bottom, SInt16(r.base.dividerBox.left - bar)};
    if (r.base.scrollBar != nullptr) {
      SizeControl(r.base.scrollBar, bar, SInt16(r.base.formulaBox.bottom - r.base.formulaBox.top));
      MoveControl(r.base.scrollBar, SInt16(r.base.formulaBox.right - 1), r.base.formulaBox.top);
      ShowControl(r.base.scrollBar);
    }
    // The scroll bar has been placed against the outer edge by now; the text box is drawn in by 3
    // pixels only afterwards.
    InsetRect(&r.base.formulaBox, 3, 3);
    GetIndString(title, kExprWinLabels, kTitleHide);
  } else {
    if (r.base.scrollBar != nullptr) HideControl(r.base.scrollBar);
    r.base.formulaBox = Rect{};
    GetIndString(title, kExprWinLabels, kTitleShow);
  }
  if (r.formulaButton != nullptr) SetControlTitle(r.formulaButton, title);
  // A hidden formula has no box to show a caret in, so the focus passes to the value field after
  // the formula's text has been stowed.
  if (r.base.focus == 0 && !FormulaShown(r)) {
    OMSendSimpleMsg(window, kExprWinTakeFieldText);
    nbfwin::SendFocus(window, kValueField);
  } else if (r.base.focus == kValueField && r.base.editor != nullptr) {
    (**r.base.editor).destRect = r.valueBox;
    (**r.base.editor).viewRect = r.valueBox;
    // TextEdit does not break its lines anew by itself when destRect is changed.
    TECalText(r.base.editor);
  }
  const SInt16 row = SInt16(port.bottom - 45);
  nbformulawin::PlaceApplyAndCancel(r.base, r.panel.right, row);
  if (r.formulaButton != nullptr) MoveControl(r.formulaButton, 10, row);
  r.base.variablesTileArea = Rect{};
  r.base.functionsTileArea = Rect{};
}

/* ---- set-up and the change notice ---- */

OMStatus SetUp(ObjectID window, RecodeContinWindowRecord& r) {
  // The source's type, flavor and digits and the result category must be known before the formula
  // is read, because compiling, scaling and the level names depend on them.
  r.sourceColumn = ExpressionGetSourceVariable(r.base.expression);
  UInt32 appearance = 0;
  ObjectID category = 0;
  GetVariableAttributeFields(r.sourceColumn, &r.sourceType, &r.sourceFlavor, &appearance, &r.sourceDigits, &category);
  UInt32 type = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  GetVariableAttributeFields(r.base.resultColumn, &type, &flavor, &appearance, &digits, &r.resultCategory);
  OMStatus status = kOMDone;
  if (r.resultCategory != 0) status = OMMakeDependent(r.resultCategory, window);
  const OSErr read = ReadIntervalsFromFormula(window, r);
  // Only a lack of memory counts as failure. A formula that does not compile as a recode leaves
  // the window usable.
  if (read == memFullErr) status = memFullErr;
  // The text is rewritten from the intervals just read, so that both agree from the start.
  WriteRecodeFormula(window, r);
  MeasureScale(r);
  PlaceLevelLabels(r, LineHeight(r));
  return status;
}

OMStatus ChangeNotice(OMMessage* m, RecodeContinWindowRecord& r) {
  // The base window handles the notice first, and nothing is done here unless it succeeds.
  if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  OMStatus status = kOMDone;
  const UInt32 source = r.sourceColumn != 0 ? LevelOfObjectsChange(enquirer, r.sourceColumn) : 0;
  // The source's values may have a new range, so the scale is measured again. The bounds
  // themselves stay as they are; only their rows move.
  if (source == kChangeOtherEdit) {
    MeasureScale(r);
    PlaceLevelLabels(r, LineHeight(r));
    SetPort(WindowOf(&r));
    InvalRect(&r.scale);
  }
  if (LevelOfObjectsChange(enquirer, r.base.resultColumn) == kChangeEdit) {
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(r.base.resultColumn, &type, &flavor, &appearance, &digits, &category);
    // Another category gives the same level numbers other names, so labels and formula are both
    // written anew. The window must also depend on the new category to hear of its later changes.
    if (category != r.resultCategory) {
      r.resultCategory = category;
      if (category != 0) status = OMMakeDependent(category, m->target);
      InvalidateAllIntervals(r);
      WriteRecodeFormula(m->target, r);
    }
  }
  // The formula names levels by their text, so a renamed level would leave it outdated.
  if (r.resultCategory != 0 && LevelOfObjectsChange(enquirer, r.resultCategory) != 0) {
    InvalidateAllIntervals(r);
    WriteRecodeFormula(m->target, r);
  }
  if (source == kChangeEdit) OMSendSimpleMsg(m->target, kExprWinRetitle);
  return status;
}

/* ---- creation ---- */

OMStatus Build(ObjectID window, RecodeContinWindowRecord& r) {
  WindowPtr w = nullptr;
  if (WLGetNewWindow(&w, kExprWinTemplate, &r, kWLInFront) != noErr || w == nullptr) {
    return memFullErr;
  }
  SetPort(w);
  MakeApplyCancelAndScrollBar(r.base, w, kTitleApply, false);
  r.formulaButton = GetNewControl(kFormulaControl, w);
  r.valueText = NewHandle(0);
  r.crossCursor = GetCursor(kCrossCursor);
  r.base.variableButton = nullptr;
  r.base.fourthButton = nullptr;
  r.base.variablesTile = 0;
  r.base.functionTile = 0;
  r.base.completionEnabled = 0;
  r.base.focus = kValueField;
  r.base.expressionClass = kTRecodeContinExpressionClass;
  r.base.compileSet = 0;
  r.base.functionTileController = 0;
  // Left at 0, the window opens with the formula hidden.
  r.base.dividerBox = Rect{0, 0, 16, 16};
  SetWRefCon(w, SInt32(window));
  const ObjectID set = GeneralCompileSet();
  r.conditionalFunction = FunctionOfGroup(set, kGroupConditional);
  r.lessThanFunction = FunctionOfGroup(set, kGroupLessThan);
  return r.valueText == nullptr ? OMStatus(memFullErr) : OMStatus(kOMDone);
}

// Pointers are cleared and the count zeroed after freeing, so that a second call does no harm.
void Dispose(RecodeContinWindowRecord& r) {
  if (r.intervals != nullptr) DisposeHandle(r.intervals);
  if (r.valueText != nullptr) DisposeHandle(r.valueText);
  r.intervals = nullptr;
  r.valueText = nullptr;
  r.intervalCount = 0;
}

OMStatus FieldText(OMMessage* m, RecodeContinWindowRecord& r) {
  ExprWinFieldTextMessage& a = OMArgs<ExprWinFieldTextMessage>(m);
  if (a.field != UInt32(kValueField)) return OMInheritMessage(m);
  a.length = UInt32(r.valueTextLength);
  // The handle itself is passed on and still belongs to this record, which frees it in Dispose.
  a.text = r.valueText;
  a.box = r.valueBox;
  return kOMDone;
}

OMStatus TakeFieldText(OMMessage* m, RecodeContinWindowRecord& r) {
  // The editor's contents are the value field's only while that field has the focus; in any other
  // case the base window takes them.
  if (r.base.focus != kValueField) return OMInheritMessage(m);
  if (r.base.editor == nullptr) return kOMDone;
  Handle text = TEGetText(r.base.editor);
  const SInt32 n = (**r.base.editor).teLength;
  if (r.valueText == nullptr) r.valueText = NewHandle(0);
  if (r.valueText == nullptr) return memFullErr;
  SetHandleSize(r.valueText, n);
  if (MemError() != noErr) return memFullErr;
  // The handle is dereferenced only after SetHandleSize, which may have moved the block.
  if (n > 0) std::memcpy(*r.valueText, *text, size_t(n));
  r.valueTextLength = n;
  return kOMDone;
}

/* Names of the formula: the data set's columns first (the parent), then the
   levels of the result category, which the chain's results name. A level is
   found by its name only, never by its number, so cut values stay numbers. */
OMStatus FindName(OMMessage* m, RecodeContinWindowRecord& r) {
  OMObjectPathMessage& a = OMArgs<OMObjectPathMessage>(m);
  const OMStatus status = OMInheritMessage(m);
  // A name the parent resolved is left alone, so a column takes precedence over a level of the
  // same name. The name must also fit a Pascal string, 1 to 255 characters.
  if (a.frame != nullptr || a.found != 0 || a.referenceKind == kNameSeveral || r.resultCategory == 0 ||
      a.path == nullptr || a.remaining <= 0 || a.remaining > 255) {
    return status;
  }
  Str255 name;
  name[0] = UInt8(a.remaining);
  std::memcpy(name + 1, a.path, name[0]);
  const SInt16 count = ResultLevelCount(r);
  for (SInt16 level = 1; level <= count; ++level) {
    Str255 text;
    // Upper and lower case are treated as equal, accents as different. If two levels match, the
    // one with the lower number is taken.
    if (GetCategoryValueText(r.resultCategory, level, text) != noErr || !EqualString(text, name, false, true)) continue;
    Finger f;
    ClearFinger(&f);
    f.type = kEnumType;
    f.owner = r.resultCategory;
    f.value[1] = UInt8(level);
    ObjectID constant = OMNewObject(kTFingerClass, 0);
    if (constant == 0) return memFullErr;
    if (SetFingerObjectValue(constant, &f) != kOMDone) {
      OMDisposeObject(&constant);
      return memFullErr;
    }
    // The new constant is handed to the caller through the message; it is disposed here only if
    // giving it a value failed.
    a.found = constant;
    a.referenceKind = kOMReferenceKindObject;
    a.reserved = 1;
    return kOMDone;
  }
  return status;
}

// The scale lies inside the editor area, so it is tested earlier; in the other order its own hint
// would not appear.
OMStatus Balloon(OMMessage* m, RecodeContinWindowRecord& r) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const Point where = c->local;
  Rect part{};
  SInt16 item = 0;
  if (PtInRect(where, &r.valueBox)) {
    part = r.valueBox, item = kHintValueBox;
  } else if (PtInRect(where, &r.scale)) {
    part = r.scale, item = kHintScale;
  } else if (r.formulaButton != nullptr && PtInRect(where, &(**r.formulaButton).contrlRect)) {
    part = (**r.formulaButton).contrlRect, item = SInt16(FormulaShown(r) ? kHintFormulaShown : kHintFormulaHidden);
  } else if (PtInRect(where, &r.editorArea)) {
    part = r.editorArea, item = kHintEditor;
  } else {
    return OMInheritMessage(m);
  }
  LocalRectToGlobal(WindowOf(&r), &part);
  DisplayBalloonHintFromRes(kExprWinHints, item, &part, Point{part.top, part.left});
  return kOMDone;
}

}  // namespace

// The class messages and creation are answered first, as there is no window record to look up yet.
// For the rest, a target without a record is left to the parent class.
extern "C" OMStatus TRecodeContinWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return nbformulawin::CreateFormulaWindow<RecodeContinWindowRecord>(m, Build, Dispose);
    default: break;
  }
  RecodeContinWindowRecord* r = Rec(m->target);
  if (r == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMDispose:
      // Queued tasks go first, so that the idle task cannot run on a record whose handles are
      // gone.
      RemoveAllOfObjectsTasks(m->target);
      Dispose(*r);
      return OMInheritMessage(m);
    case kOMValidate: {
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
      if (a.valid != 0 && r->base.expressionClass != kTRecodeContinExpressionClass) a.valid = 0;
      return a.valid != 0 ? kOMDone : kOMNotHandled;
    }
    case kOMRunTask:
      IdleTask(m->target, *r);
      return kOMDone;
    case kOMChangeNotice: return ChangeNotice(m, *r);
    // These would alter the formula while it has the focus, so they are dropped then. In the value
    // field they work as usual.
    case kWinCut:
    case kWinPaste:
    case kWinClear: return r->base.focus == 0 ? kOMDone : OMInheritMessage(m);
    case kWinActivate: {
      const OMStatus s = OMInheritMessage(m);
      if (!IsTaskOnQueue(m->target, kIdleTask)) AppendTaskToQueue(m->target, kIdleTask);
      return s;
    }
    case kWinClick: return Click(m, *r);
    case kWinKey: return Key(m, *r);
    case kWinAdjustCursor: {
      EventContext* c = OMArgs<WindowEventMessage>(m).context;
      if (c != nullptr) Idle(*r, c->local);
      return kOMDone;
    }
    case kWinPointHelp: return Balloon(m, *r);
    case kOMResolvePath: return FindName(m, *r);
    case kExprWindowAttach: {
      const OMStatus s = OMInheritMessage(m);
      // SetUp reads the expression, the result column and the formula text from the base record,
      // so the base window has to attach successfully beforehand.
      return s == kOMDone ? SetUp(m->target, *r) : s;
    }
    case kExprWinDrawExtra:
      DrawPanel(*r);
      return kOMDone;
    case kExprWinTakeFieldText: return TakeFieldText(m, *r);
    case kExprWinFieldText: return FieldText(m, *r);
    case kExprWinFontChanged:
      // The label positions depend on the line height, which changes with the font.
      if (r->intervals != nullptr) PlaceLevelLabels(*r, LineHeight(*r));
      SetPort(WindowOf(r));
      EraseAndInvalRect(&r->editorArea);
      return OMInheritMessage(m);
    case kExprWinLayout:
      // The rectangles are set before the base window carries out its part of the layout.
      Layout(m->target, *r);
      return OMInheritMessage(m);
    case kExprWinOpened:
      DisplayInformationalHintFromRes(kExprWinHints, kHintOpened);
      return kOMDone;
    case kBrowseRequest: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}
