/*
** The missing-value recode window (class 46): a formula window whose new
** formula is written for the user as "if the source is missing then ? else
** the source", with the ? selected. Beside the text it offers the column
** summaries (a function browser limited to them) or, for a nominal source,
** the source's levels. A function taken into the text gets the source
** column as its first argument at once, that argument selected.
*/
#include <cstring>

#include "app_shell.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "browsers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "ui/series_recode_shared.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

using nbformulawin::FunctionOfGroup;
using nbformulawin::GeneralCompileSet;

enum : SInt16 {
  kTitleApply = 18,         /* STR# 3102 */
  kHintOpened = 33,         /* 'Wst#' 3100 */
  kColumnControl = 3102,
};

/* Set-up's answer when the general set lacks the conditional or the test. */
constexpr OMStatus kSkeletonFunctionMissing = 1;
// Group bits. The first is tested by ColumnSummaryFilter against a function's group mask; the next
// two are handed to FunctionOfGroup to find the conditional and the missing test.
constexpr UInt32 kGroupColumnSummary = 0x4000;
constexpr UInt32 kGroupConditional = 0x200;
constexpr UInt32 kGroupIsMissing = 0x100000;
constexpr UInt32 kAppearanceNominal = 1;
constexpr ClassID kDataColumnClass = kTDataVariableClass;
constexpr UInt32 kGrazerListsLevels = 5;

/* 1750: what the columns browser shows while this window is its source. */
struct BrowserSourceMessage {
  OMMessage header;
  UInt32 reserved;
  UInt8 watchOther;                /* 0: watch `source` for changes */
  ObjectID source;
  SInt16 buttonCount;
  Handle buttons;
  UInt8 madeButtons;
};

/* 1751: the list-mode pop-up the columns browser offers. */
struct BrowserListModesMessage {
  OMMessage header;
  UInt32 reserved;
  UInt16 current;
  Handle modes;
  UInt16 count;
  UInt8 offered;
};

ExpressionWindowRecord* Rec(ObjectID window) { return ExpressionWindowOf(window); }

WindowPtr WindowOf(ExpressionWindowRecord* w) { return &w->window.port; }

// Sends the insert-text message with a local copy of the text, length byte included; the copy
// lives until OMSendMessage returns. `noFill` travels in the message's `unused` field, where
// InsertTextMessage reads it to decide whether the source column is filled in.
OMStatus InsertText(ObjectID window, ConstStr255Param text, UInt8 isFunction, UInt8 noFill, UInt8 select) {
  Str255 copy;
  std::memcpy(copy, text, size_t(text[0]) + 1);
  ExprWinInsertTextMessage m{};
  m.header.target = window;
  m.header.code = kExprWinInsertText;
  m.text = copy;
  m.isFunction = isFunction;
  m.unused = noFill;
  m.select = select;
  return OMSendMessage(&m.header);
}

OMStatus StepPlaceholder(ObjectID window, bool backward) {
  ExprWinPlaceholderMessage m{};
  m.header.target = window;
  m.header.code = kExprWinNextPlaceholder;
  m.backward = backward ? 1 : 0;
  return OMSendMessage(&m.header);
}

/* After a function went into the text: the source column as its first
   argument, selected. */
void FillInSource(ObjectID window, ExpressionWindowRecord& w) {
  // Does nothing without a source. The name goes in as plain text (isFunction 0), so the insertion
  // cannot lead back into this function.
  const ObjectID source = ExpressionGetSourceVariable(w.expression);
  if (source == 0) return;
  ExpressionWindowNextPlaceholder(window, 0);
  Str255 name;
  OMGetNameString(source, name);
  InsertText(window, name, 0, 0, 1);
}

// Builds the skeleton by a fixed series of insertions, each made at the current selection, so the
// steps cannot be reordered. Both functions are looked up before anything is inserted: if one is
// absent, the text stays as it was. A later failure skips the remaining steps, returns its status
// and leaves in the text what was already inserted.
OMStatus WriteSkeleton(ObjectID window, ExpressionWindowRecord& w) {
  const ObjectID set = GeneralCompileSet();
  /* Looked up each time: a function object's id does not outlive its
     registry, and the lookup is one message. */
  const ObjectID conditional = FunctionOfGroup(set, kGroupConditional);
  const ObjectID isMissing = FunctionOfGroup(set, kGroupIsMissing);
  if (conditional == 0 || isMissing == 0) return kSkeletonFunctionMissing;
  Str255 name;
  OMGetNameString(conditional, name);
  // With noFill set, the source is not put in as the conditional's first argument; that place has
  // to stay free for the missing test inserted next.
  OMStatus status = InsertText(window, name, 1, 1, 0);
  if (status == kOMDone) status = ExpressionWindowInsertObject(window, isMissing, 1);
  if (status == kOMDone) status = StepPlaceholder(window, true);
  if (status == kOMDone) status = ExpressionWindowInsertObject(window, ExpressionGetSourceVariable(w.expression), 0);
  // The forward step comes last, so the window is left on the placeholder the user has to replace.
  if (status == kOMDone) status = StepPlaceholder(window, false);
  return status;
}

// Keeps one of the two tiles made by Build and disposes of the other. The disposed tile's field is
// set to 0 and its area emptied, because Layout and the browse request test the field to learn
// which tile exists. The variables tile stays for a nominal source, switched to listing levels;
// otherwise the function tile stays.
void ChooseBrowser(ExpressionWindowRecord& w) {
  const ObjectID source = ExpressionGetSourceVariable(w.expression);
  if (GetVariableAppearance(source) != kAppearanceNominal) {
    w.variablesTileArea = Rect{};
    if (w.variablesTile != 0) OMDisposeObject(&w.variablesTile);
    w.variablesTile = 0;
    return;
  }
  w.functionsTileArea = Rect{};
  if (w.functionTile != 0) OMDisposeObject(&w.functionTile);
  w.functionTile = 0;
  if (w.variablesTile != 0) GrazerSetOption2183(w.variablesTile, kGrazerListsLevels);
}

OMStatus SetUp(ObjectID window, ExpressionWindowRecord& w) {
  OMStatus status = kOMDone;
  // The skeleton is written only into empty text, so a formula that already exists is kept. The
  // browser is chosen even when the skeleton failed, and the skeleton's status is what the caller
  // gets.
  if (w.textLength == 0) status = WriteSkeleton(window, w);
  ChooseBrowser(w);
  return status;
}

/* Inserting an object whose name is a function goes through the text
   insertion; the source is filled in once, after the whole insertion. */
bool gInsertingObject = false;

OMStatus InsertObjectMessage(OMMessage* m, ExpressionWindowRecord& w) {
  // Only the outermost insertion owns the flag. A nested one finds it already true, leaves it set
  // and fills in nothing, so one function gets the source once however deep the calls go.
  const bool outer = !gInsertingObject;
  gInsertingObject = true;
  const OMStatus status = OMInheritMessage(m);
  // Cleared before the status is tested, so that a failed insertion does not leave the flag set
  // and stop later text insertions from filling in the source.
  if (outer) gInsertingObject = false;
  if (status != kOMDone) return kOMNotHandled;
  if (outer && OMArgs<ExprWinInsertObjectMessage>(m).isFunction == 1) FillInSource(m->target, w);
  return kOMDone;
}

OMStatus InsertTextMessage(OMMessage* m, ExpressionWindowRecord& w) {
  // The inherited insertion must come first, since the source goes to a placeholder that exists
  // only once the function is in the text. The source is left out during an object insertion, for
  // plain text, and when the sender set `unused`.
  if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
  const ExprWinInsertTextMessage& a = OMArgs<ExprWinInsertTextMessage>(m);
  if (!gInsertingObject && a.isFunction == 1 && a.unused == 0) FillInSource(m->target, w);
  return kOMDone;
}

// Places everything from the port rectangle and the divider. With a port 600 wide and 400 high and
// the divider box at 172 to 188, the formula box runs from 22 to 340 down and from 188 to 570
// across, the buttons stand at 355, and the tile takes the space left of 172, inset by 5. A tile
// that does not exist gets an empty area.
void Layout(ExpressionWindowRecord& w) {
  WindowPtr window = WindowOf(&w);
  SetPort(window);
  const Rect p = window->portRect;
  const Rect d = w.dividerBox;
  const SInt16 bar = GetScrollBarWidth();
  w.formulaBox = Rect{22, d.right, SInt16(p.bottom - 60), SInt16(p.right - 30)};
  const SInt16 row = SInt16(p.bottom - 45);
  if (w.variableButton != nullptr) MoveControl(w.variableButton, SInt16(d.right + 15), row);
  nbformulawin::PlaceApplyAndCancel(w, w.formulaBox.right, row);
  nbformulawin::PlaceScrollBarAtRightEdge(w);
  Rect area{0, 0, SInt16(p.bottom - bar), d.left};
  InsetRect(&area, 5, 5);
  w.variablesTileArea = w.variablesTile != 0 ? area : Rect{};
  w.functionsTileArea = w.functionTile != 0 ? area : Rect{};
  if (w.variablesTile != 0) BrowserTileSetRect(w.variablesTile, &w.variablesTileArea);
  if (w.functionTile != 0) BrowserTileSetRect(w.functionTile, &w.functionsTileArea);
}

// Fills a new window record and creates both tiles; ChooseBrowser drops one of them once the
// window is attached to its expression. The only failure reported is a window that could not be
// made. If the variables browser cannot be attached, its field is not set here and the window
// still opens.
OMStatus Build(ObjectID window, ExpressionWindowRecord& w) {
  WindowPtr port = nullptr;
  if (WLGetNewWindow(&port, kExprWinTemplate, &w, kWLInFront) != noErr || port == nullptr) return memFullErr;
  SetPort(port);
  w.compileSet = 0;
  w.functionTileController = ObjectID(OMGetClassRefCon(kTRecodeMissingWindowClass));
  w.variableButton = GetNewControl(kColumnControl, port);
  nbformulawin::MakeApplyCancelAndScrollBar(w, port, kTitleApply, true);
  w.fourthButton = nullptr;
  w.expressionClass = kTRecodeMissingExpressionClass;
  w.focus = 0;
  w.dividerBox = Rect{0, 172, 32765, 188};
  w.completionEnabled = 1;
  w.functionTile = OMNewObject(kTBrowserTileClass, OMGetObjectDocument(window));
  SetWRefCon(port, SInt32(window));
  ObjectID browser = 0;
  if (AttachVariableBrowserToWindow(port, &browser) == kOMDone) w.variablesTile = browser;
  if (w.variablesTile != 0) GrazerSetOption2180(w.variablesTile, kDataColumnClass);
  return kOMDone;
}

void NothingOwned(ExpressionWindowRecord&) {}

UInt8 ColumnSummaryFilter(UInt16, UInt32 groups, UInt32) { return (groups & kGroupColumnSummary) != 0 ? 1 : 0; }

}  // namespace

// Messages about the class and the creation message are answered first, before a window record is
// looked up. For the rest, a target without a record is passed on to the inherited handler, so the
// code below can rely on `w`.
extern "C" OMStatus TRecodeMissingWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: {
      OMClassInitMessage& a = OMArgs<OMClassInitMessage>(m);
      // The function set is made with the class and kept as its class data, not built anew for
      // each window.
      a.classData = uintptr_t(NewFunctionSetForClass(kTRecodeMissingWindowClass, ColumnSummaryFilter));
      a.hasClassData = 1;
      return kOMDone;
    }
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: return nbformulawin::CreateFormulaWindow<ExpressionWindowRecord>(m, Build, NothingOwned);
    default: break;
  }
  ExpressionWindowRecord* w = Rec(m->target);
  if (w == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMValidate: {
      OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
      // The inherited check runs first and may already have cleared `valid`. The window counts as
      // valid only if its expression class is also the one Build stored.
      if (OMInheritMessage(m) != kOMDone || a.valid == 0 || w->expressionClass != kTRecodeMissingExpressionClass) {
        a.valid = 0;
        return kOMNotHandled;
      }
      return kOMDone;
    }
    case kOMChangeNotice: {
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      const ObjectID source = ExpressionGetSourceVariable(w->expression);
      // Only an edit-level change of the source column asks for a new title; other changes are
      // left to the inherited handler.
      if (source != 0 && LevelOfObjectsChange(OMArgs<OMChangeNoticeMessage>(m).enquirer, source) == kChangeEdit) {
        OMSendSimpleMsg(m->target, kExprWinRetitle);
      }
      return kOMDone;
    }
    case kExprWindowAttach:
      // The inherited attach has to succeed before SetUp, which reads the window's expression and
      // text length.
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      return SetUp(m->target, *w);
    case kExprWinInsertText: return InsertTextMessage(m, *w);
    case kExprWinInsertObject: return InsertObjectMessage(m, *w);
    case kExprWinLayout:
      // The boxes are computed before the inherited layout runs, so that it finds the new
      // positions.
      Layout(*w);
      return OMInheritMessage(m);
    case kExprWinOpened:
      DisplayInformationalHintFromRes(kExprWinHints, kHintOpened);
      return kOMDone;
    case kBrowseRequest: {
      const OMStatus status = OMInheritMessage(m);
      // Set after the inherited handler, so this source replaces whatever that handler put there.
      // Without a variables tile the inherited answer stands.
      if (w->variablesTile != 0) OMArgs<BrowserSourceMessage>(m).source = ExpressionGetSourceVariable(w->expression);
      return status;
    }
    case kBrowseViewNames: {
      // Answers that no list modes are offered and does not inherit, so the browser gets no pop-up
      // from this window.
      BrowserListModesMessage& a = OMArgs<BrowserListModesMessage>(m);
      a.current = 0;
      a.modes = nullptr;
      a.count = 0;
      a.offered = 0;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}
