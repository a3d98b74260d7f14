/*
** The criteria window (class 42): a formula window whose text is a
** criteria of simple conditions, a name box above it, and under it an
** editor area that shows, for the segment under the caret, the variables,
** the relations, the connectives, the levels of a nominal variable or the
** range editor. Three buttons apply: make the criteria active, select the
** rows where it is true, or only compile and name it.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "browsers.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_window.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "om_transactions.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "platform/win32/session.h"
#include "text_fitting.h"
#include "ui/criteria_internal.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"
#include "window_layer.h"
#include "ui/criteria_window_parts.h"

namespace nbcritwin {

/* The two function sets every criteria window lists (class data). */
struct ClassSets {
  // Both ids start at zero in the cleared handle made at class initialisation, and Sets fills them
  // in when the first window is built. Later windows then share the same two objects.
  ObjectID relations;
  ObjectID connectives;
};

// Consulted when text has been inserted into a criteria window, and reset to its initial state
// when the class is initialised.
Narrowed gNarrowed;

// Gives null once the window object is gone, so code that has sent a message able to close the
// window calls this again before touching the record.
CriteriaWindowRecord* Rec(ObjectID window) { return CriteriaWindowOf(window); }
WindowPtr Win(CriteriaWindowRecord* w) { return reinterpret_cast<WindowPtr>(&w->base.window); }

// The mask takes bits 2 to 8 of the groups: groups 0x004 passes, while 0x200 alone gives 0 and is
// left out. The primary spelling flag is needed as well, so a function's other spellings do not
// appear in the list.
static UInt8 RelationFilter(UInt16, UInt32 groups, UInt32 flags) {
  return (groups & 0x1FC) != 0 && (flags & kFunctionPrimarySpelling) != 0 ? 1 : 0;
}
static UInt8 ConnectiveFilter(UInt16, UInt32 groups, UInt32 flags) {
  return (groups & kGroupConnectives) != 0 && (flags & kFunctionPrimarySpelling) != 0 ? 1 : 0;
}

static void NoBrowserButtons(ObjectID set) {
  BrowserFlagsMessage m{};
  m.header.target = set;
  m.header.code = kSetBrowserFlagsMessage;
  OMSendMessage(&m.header);
}

/* The relation and connective sets, made at the first window. */
static ClassSets* Sets(uintptr_t classData) {
  Handle h = reinterpret_cast<Handle>(classData);
  // Class data that is absent or too small for both ids gives null, and Build then leaves the
  // window's two set fields as they were.
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(ClassSets))) return nullptr;
  auto* sets = reinterpret_cast<ClassSets*>(*h);
  // An id that no longer names an object counts as missing, so a set that has been disposed is
  // made anew for the next window.
  if (sets->relations == 0 || !OMValidObjectID(sets->relations)) {
    sets->relations = NewFunctionSetForClass(kTCriteriaWindowClass, RelationFilter);
    if (sets->relations != 0) NoBrowserButtons(sets->relations);
  }
  if (sets->connectives == 0 || !OMValidObjectID(sets->connectives)) {
    sets->connectives = OMNewObject(kTUserFunctionSetClass, 0);
    if (sets->connectives != 0) {
      BuildFunctionSetMessage b{};
      b.header.target = sets->connectives;
      b.header.code = kBuildFunctionSetMessage;
      b.filter = ConnectiveFilter;
      OMSendMessage(&b.header);
      NoBrowserButtons(sets->connectives);
    }
  }
  return sets;
}

// Gives null when the control resource can't be loaded; the code that uses these controls
// therefore tests each handle before dereferencing it.
ControlHandle Button(WindowPtr window, SInt16 resource, SInt16 title) {
  ControlHandle c = GetNewControl(resource, window);
  if (c == nullptr) return nullptr;
  Str255 text;
  GetIndString(text, kExprWinLabels, title);
  SetControlTitle(c, text);
  /* The three apply buttons share the formula window's button, sized for
     its shorter title: each grows to hold its own in the control font. */
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  // StringWidth measures in the font of the current port, so the window's port is set to the
  // system font at 12 points for the measurement. Font, size, face and port are all put back
  // afterwards, or later text in the window would be drawn in the wrong font.
  const SInt16 font = window->txFont, size = window->txSize;
  const SInt16 face = window->txFace;
  TextFont(0);
  TextSize(12);
  TextFace(normal);
  const Rect r = (**c).contrlRect;
  // 16 pixels are kept for the margins beside the title, and a button only ever grows. A title 70
  // wide needs 86: a button 60 wide becomes 86, one 100 wide stays as it is.
  const SInt16 wanted = SInt16(StringWidth(text) + 16);
  if (wanted > r.right - r.left) SizeControl(c, wanted, SInt16(r.bottom - r.top));
  TextFont(font);
  TextSize(size);
  TextFace(face);
  SetPort(saved);
  return c;
}

// Runs while the object is being created and makes the window, its controls, the two browser tiles
// and the empty name. Attach later fills in what depends on the expression, such as the name, the
// segments and the button states.
static OMStatus Build(OMMessage* m, CriteriaWindowRecord& w) {
  ExpressionWindowRecord& b = w.base;
  const ObjectID self = m->target;
  ClassSets* sets = Sets(m->classData);
  // System value 48 holds the window class name only while the window is being made. The former
  // value goes back before the result is tested, so a failed creation doesn't leave this name
  // behind for the next window.
  const intptr_t before = ASI_SystemValue(kSystemValueSet, 48, reinterpret_cast<intptr_t>(kWindowClassName));
  WindowPtr window = nullptr;
  const SInt16 made = WLGetNewWindow(&window, kExprWinTemplate, &w, kWLInFront);
  ASI_SystemValue(kSystemValueSet, 48, before);
  if (made != noErr || window == nullptr) return memFullErr;
  SetPort(window);
  b.applyButton = Button(window, kButtonControl, kApplyTitle);
  static const unsigned char kNoTitle[1] = {0};
  const Rect empty{};
  b.scrollBar = NewControl(window, &empty, kNoTitle, true, 0, 0, 0, scrollBarProc, 0);
  w.compileButton = Button(window, kButtonControl, kCompileTitle);
  w.selectButton = Button(window, kButtonControl, kSelectTitle);
  w.lowOpen = Button(window, kRadioControl, kLowOpenTitle);
  w.lowIncluded = Button(window, kRadioControl, kLowIncludedTitle);
  w.highOpen = Button(window, kRadioControl, kHighOpenTitle);
  w.highIncluded = Button(window, kRadioControl, kHighIncludedTitle);
  b.variableButton = b.cancelButton = b.fourthButton = nullptr;
  // The window carries the id of its object, not a pointer to the record.
  SetWRefCon(window, SInt32(self));
  ObjectID browser = 0;
  if (AttachVariableBrowserToWindow(window, &browser) == kOMDone) {
    b.variablesTile = browser;
    GrazerSetOption2180(browser, ClassID(kVariableBrowserOption));
  }
  b.functionTile = OMNewObject(kTBrowserTileClass, OMGetObjectDocument(self));
  b.compileSet = 0;
  b.functionTileController = 0;
  b.completionEnabled = 1;
  b.expressionClass = kTCriteriaClass;
  b.dividerBox = Rect{};
  // An empty name is a handle of length zero, not a null handle.
  w.nameText = NewHandle(0);
  if (w.nameText == nullptr) return memFullErr;
  w.nameLength = 0;
  w.applyMode = kCriteriaApplyMakeActive;
  w.mode = kCriteriaModeNone;
  w.segmentCount = 0;
  w.segments = nullptr;
  if (sets != nullptr) {
    w.relationSet = sets->relations;
    w.connectiveSet = sets->connectives;
  }
  RangeEditorSetUp(&w.range);
  nbcrit::ResetRadios(&w);
  // The focus starts in the name box, which is why Attach has to move it to the formula before it
  // can judge the text there.
  b.focus = kCriteriaNameField;
  return kOMDone;
}

// Serves both as the clean-up given to the creation helper and as part of kOMDispose. The handles
// are set to null after being disposed, so a second call finds nothing to dispose.
static void ReleaseOwn(CriteriaWindowRecord& w) {
  if (w.nameText != nullptr) DisposeHandle(w.nameText);
  if (w.segments != nullptr) DisposeHandle(w.segments);
  w.nameText = w.segments = nullptr;
  w.segmentCount = 0;
  RangeEditorDispose(&w.range);
}

std::string NameOf(const CriteriaWindowRecord* w) {
  if (w->nameText == nullptr || *w->nameText == nullptr) return {};
  // The length is held within 0 and the size of the handle, so a stale nameLength can't make the
  // copy read past the text: a length of 12 with a 5-byte handle gives 5 characters.
  return std::string(*w->nameText, size_t(std::clamp<SInt32>(w->nameLength, 0, SInt32(GetHandleSize(w->nameText)))));
}

// Brings the segments in line with the text. Where both are called, this comes before Locate,
// which works on the segments found here.
void Reparse(CriteriaWindowRecord* w) { CriteriaSegmentAction(w, kCriteriaReparse, nullptr, nullptr); }
void Locate(CriteriaWindowRecord* w) { CriteriaSegmentAction(w, kCriteriaLocate, nullptr, nullptr); }

bool Complete(CriteriaWindowRecord* w) {
  // The end starts at 1, so an action that leaves it untouched counts as incomplete; only an end
  // set to 0 means that the criteria is complete. The focus must also be in the formula (field 0),
  // so the answer is false while the name box is being edited.
  SInt16 start = 0, end = 1;
  CriteriaSegmentAction(w, kCriteriaAfterLast, &start, &end);
  return w->base.focus == 0 && end == 0;
}

static void SelectAll(CriteriaWindowRecord* w) {
  // 32767 is the most text a TextEdit record can hold, so the selection reaches the end whatever
  // the length.
  if (w->base.editor != nullptr) TESetSelect(0, 32767, w->base.editor);
}

bool Enabled(ControlHandle c) { return c != nullptr && (**c).contrlHilite != 255; }

void SetButtons(CriteriaWindowRecord* w, bool on) {
  const SInt16 hilite = on ? 0 : 255;
  for (ControlHandle c : {w->base.applyButton, w->selectButton, w->compileButton}) {
    // A button already in the wanted state is skipped, which avoids needless redrawing when this
    // is called often. For the others the redrawn area reaches 4 pixels beyond each edge: a button
    // from 100 to 180 across is redrawn from 96 to 184.
    if (c == nullptr || (**c).contrlHilite == hilite) continue;
    Rect frame = (**c).contrlRect;
    InsetRect(&frame, -4, -4);
    SetPort(Win(w));
    InvalRect(&frame);
    HiliteControl(c, hilite);
  }
}

/* ---- Opening ---- */

static OMStatus Retitle(CriteriaWindowRecord* w);

// The parent attaches the expression first, since the name and the text come from it. The order
// after that matters: the focus goes to the formula, the name is stored, the segments are found,
// the buttons are set, and only then does the focus return to the name box.
static OMStatus Attach(OMMessage* m, CriteriaWindowRecord* w) {
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  const ObjectID self = m->target;
  SetPort(Win(w));
  OMSendSimpleMsg(self, kExprWinTakeFieldText);
  if (w->base.focus != 0) nbfwin::SendFocus(self, 0);
  /* Named after the focus left the name box, whose text it would take. */
  Str255 name = {0};
  OMGetNameString(w->base.expression, name);
  Handle h = nullptr;
  // The length byte is left out, so a name of 5 characters makes a 5-byte handle. The old handle
  // is disposed only after the copy has succeeded, so a failure leaves the previous name in place.
  if (PtrToHand(name + 1, &h, name[0]) != noErr) return memFullErr;
  if (w->nameText != nullptr) DisposeHandle(w->nameText);
  w->nameText = h;
  w->nameLength = name[0];
  /* The title names the criteria as its name box does from the start, not
     only after the first Apply. */
  Retitle(w);
  Reparse(w);
  Locate(w);
  // Must come before the focus moves to the name box, because Complete answers false there and the
  // buttons would open disabled.
  SetButtons(w, Complete(w));
  nbfwin::SendFocus(self, kCriteriaNameField);
  SelectAll(w);
  return kOMDone;
}

static OMStatus Retitle(CriteriaWindowRecord* w) {
  Str255 title = {0}, name = {0}, dataSet = {0};
  GetIndString(title, kExprWinLabels, kTitleItem);
  const std::string own = NameOf(w);
  // A Pascal string keeps its length in one byte, so a longer name is cut at 255 characters. With
  // no data set its part of the title stays empty.
  name[0] = UInt8(std::min<size_t>(own.size(), 255));
  std::memcpy(name + 1, own.data(), name[0]);
  if (w->base.dataSet != 0) OMGetNameString(w->base.dataSet, dataSet);
  static const unsigned char kNone[1] = {0};
  ParamTextInPlace(title, name, dataSet, kNone, kNone);
  SetWTitle(Win(w), title);
  /* The Windows menu lists windows by title. */
  SetWindowsMenuRebuild();
  BuildWindowsMenu();
  InvalMenuBar(kFalse);
  return kOMDone;
}

/* ---- Fields ---- */

static OMStatus TakeFieldText(OMMessage* m, CriteriaWindowRecord* w) {
  // Only the name box is handled here; the text of the formula itself goes to the parent.
  if (w->base.focus != kCriteriaNameField) return OMInheritMessage(m);
  const std::string text = nbfwin::EditorText(w->base.editor);
  // The new handle is made and filled before the old one is disposed, so running out of memory
  // loses neither the stored name nor the text in the editor.
  Handle h = NewHandle(Size(std::min<size_t>(text.size(), 255)));
  if (h == nullptr) return memFullErr;
  if (GetHandleSize(h) > 0) std::memcpy(*h, text.data(), size_t(GetHandleSize(h)));
  if (w->nameText != nullptr) DisposeHandle(w->nameText);
  w->nameText = h;
  w->nameLength = SInt32(GetHandleSize(h));
  return kOMDone;
}

OMStatus FieldText(OMMessage* m, CriteriaWindowRecord* w) {
  auto& a = OMArgs<ExprWinFieldTextMessage>(m);
  if (a.field != UInt32(kCriteriaNameField)) return OMInheritMessage(m);
  a.length = UInt32(w->nameLength);
  // This is the window's own handle, not a copy. The receiver must not dispose it or keep it,
  // since the next TakeFieldText replaces it.
  a.text = w->nameText;
  a.box = w->nameBox;
  return kOMDone;
}

static OMStatus Tab(OMMessage* m, CriteriaWindowRecord* w) {
  auto& a = OMArgs<ExprWinPlaceholderMessage>(m);
  a.found = 1;
  // From the name box the key leads into the formula with everything selected, in either
  // direction. Within the formula it steps from segment to segment.
  if (w->base.focus == kCriteriaNameField) {
    nbfwin::SendFocus(m->target, 0);
    SelectAll(w);
    return kOMDone;
  }
  // Stepping relies on the segment list, so text changed since the last parse is parsed first;
  // otherwise the step would use old positions.
  if (w->reparseNeeded) {
    w->reparseNeeded = 0;
    Reparse(w);
  }
  CriteriaSegmentAction(w, a.backward ? kCriteriaPreviousSegment : kCriteriaNextSegment, nullptr, nullptr);
  return kOMDone;
}

/* 1128: the text of the segment at the caret gives way to the insertion. */
static OMStatus InsertText(OMMessage* m, CriteriaWindowRecord* w) {
  const ObjectID self = m->target;
  if (w->base.focus != 0) nbfwin::SendFocus(self, 0);
  if (w->base.editor == nullptr) return kOMDone;
  SInt16 start = 0, end = 0;
  CriteriaSegmentAction(w, kCriteriaSegmentAtCaret, &start, &end);
  TESetSelect(start, end, w->base.editor);
  TEDelete(w->base.editor);
  const std::string text = nbfwin::EditorText(w->base.editor);
  // Deleting leaves the caret at start, and a space goes in if the character before it isn't one.
  // In "Age>5" with segment 4 to 5, the rest is "Age>" and a space is added; in "Age >5" with
  // segment 4 to 6, the rest is "Age " and none is needed. At start 0 there is nothing to
  // separate.
  if (start > 0 && start <= SInt32(text.size()) && text[size_t(start - 1)] != ' ') TEInsert(" ", 1, w->base.editor);
  w->reparseNeeded = 1;
  const OMStatus status = OMInheritMessage(m);
  // The inherited insertion may have closed the window, so the record is used again only if the
  // object still leads to the same one.
  if (CriteriaWindowOf(self) == w) {
    Reparse(w);
    w->reparseNeeded = 0;
    Locate(w);
  }
  return status;
}

/* 1129: a function goes in as its pattern without placeholders, a
   variable as its name; both through 1128, so the segment gives way. */
static OMStatus InsertObject(OMMessage* m) {
  const auto& a = OMArgs<ExprWinInsertObjectMessage>(m);
  if (a.object == 0 || !OMValidObjectID(a.object)) return paramErr;
  Str255 text = {0};
  if (a.isFunction != 0) {
    const std::string spelling = nbcrit::PatternText(a.object);
    // A pattern that is empty or too long for a Pascal string is declined as not handled rather
    // than cut, since half a pattern would not be a valid condition.
    if (spelling.empty() || spelling.size() > 255) return kOMNotHandled;
    text[0] = UInt8(spelling.size());
    std::memcpy(text + 1, spelling.data(), spelling.size());
  } else {
    OMGetNameString(a.object, text);
    if (text[0] == 0) return kOMNotHandled;
  }
  return ExpressionWindowInsertText(m->target, text, a.isFunction != 0 ? 1 : 0, 1);
}

/* ---- Applying ---- */

static OMStatus ApplyPhase(OMMessage* m, CriteriaWindowRecord* w) {
  auto& a = OMArgs<ExprWinApplyPhaseMessage>(m);
  ExpressionWindowRecord& b = w->base;
  const ObjectID self = m->target;
  switch (a.phase) {
    case 0: {
      Str255 name = {0};
      const std::string own = NameOf(w);
      name[0] = UInt8(std::min<size_t>(own.size(), 255));
      std::memcpy(name + 1, own.data(), name[0]);
      DSNameCheckMessage check{};
      check.header.target = b.dataSet;
      check.header.code = kDSCheckCriteriaName;
      check.object = b.expression;
      check.name = name;
      check.showAlerts = 1;
      // Without a data set the check isn't sent and the name counts as unacceptable. On refusal
      // the name box gets the focus with its text selected, ready to be retyped.
      const bool acceptable = b.dataSet != 0 && OMSendMessage(&check.header) == kOMDone && check.acceptable != 0;
      if (!acceptable) {
        if (b.focus != kCriteriaNameField) nbfwin::SendFocus(self, kCriteriaNameField);
        SelectAll(w);
      }
      a.goOn = acceptable ? 1 : 0;
      return kOMDone;
    }
    case 1: {
      Str255 name = {0};
      const std::string own = NameOf(w);
      name[0] = UInt8(std::min<size_t>(own.size(), 255));
      std::memcpy(name + 1, own.data(), name[0]);
      OMSetNameString(b.expression, name);
      Retitle(w);
      a.goOn = 1;
      if (w->applyMode == kCriteriaApplyCompileOnly) {
        a.goOn = 0;
      } else if (w->applyMode == kCriteriaApplySelectRows) {
        // Selecting rows must not overwrite the window's real result column, so a temporary
        // inclusion variable with as many rows as the data set stands in for it. A savedResult
        // other than 0 marks that the exchange is in force.
        ObjectID temporary = OMNewObject(kTInclusionVariableClass, OMGetObjectDocument(b.dataSet));
        if (temporary == 0 || SetVariableRowCount(temporary, GetDataSetRowCount(b.dataSet)) != kOMDone) {
          if (temporary != 0) OMDisposeObject(&temporary);
          a.goOn = 0;
          return memFullErr;
        }
        w->savedResult = b.resultColumn;
        b.resultColumn = temporary;
      }
      return kOMDone;
    }
    case 2: {
      OMStatus status = kOMDone;
      if (w->applyMode == kCriteriaApplyMakeActive) {
        status = SetDataSetActiveCriteria(b.dataSet, b.expression);
        if (status == kOMDone) nbcrit::ShowActiveCriteria(b.dataSet);
      } else if (w->applyMode == kCriteriaApplySelectRows && w->savedResult != 0) {
        ObjectID temporary = b.resultColumn;
        ObjectID selection = 0;
        status = SelectRowsWhereTrue(temporary, &selection);
        if (status == kOMDone) status = SetDataSetSelection(b.dataSet, selection);
        // The real column is put back and the temporary disposed whether or not the selection
        // succeeded. Clearing savedResult keeps DropTemporaryResult from undoing the exchange a
        // second time.
        b.resultColumn = w->savedResult;
        w->savedResult = 0;
        if (temporary != 0 && OMValidObjectID(temporary)) OMDisposeObject(&temporary);
      }
      a.goOn = status == kOMDone ? 1 : 0;
      if (b.dataSet != 0) SelectObjectWindow(b.dataSet);
      return status;
    }
    default: a.goOn = 1; return kOMDone;
  }
}

/* The temporary result of a select apply that failed between its phases. */
static void DropTemporaryResult(CriteriaWindowRecord* w) {
  if (w->savedResult == 0) return;
  ObjectID temporary = w->base.resultColumn;
  w->base.resultColumn = w->savedResult;
  w->savedResult = 0;
  if (temporary != 0 && OMValidObjectID(temporary)) OMDisposeObject(&temporary);
}

// The mode holds for a single compile. Afterwards it returns to make-active, so an apply that
// reaches the window by another way than this function has that meaning. The record is looked up
// again because compiling may have closed the window.
static OMStatus ApplyIn(ObjectID self, UInt32 mode) {
  CriteriaWindowRecord* w = Rec(self);
  if (w == nullptr) return paramErr;
  w->applyMode = mode;
  const OMStatus status = OMSendSimpleMsg(self, kExprCompile);
  w = Rec(self);
  if (w != nullptr) {
    DropTemporaryResult(w);
    w->applyMode = kCriteriaApplyMakeActive;
  }
  return status;
}

OMStatus SelectRows(ObjectID self) {
  const OMStatus status = ApplyIn(self, kCriteriaApplySelectRows);
  CriteriaWindowRecord* w = Rec(self);
  // A select apply evaluates into the temporary column only. If this criteria is also the active
  // one, it is applied once more as active, so that the data set follows the edited formula too.
  if (status == kOMDone && w != nullptr && GetDataSetActiveCriteria(w->base.dataSet) == w->base.expression) {
    return ApplyIn(self, kCriteriaApplyMakeActive);
  }
  return status;
}

OMStatus CompileOnly(ObjectID self) {
  const OMStatus status = ApplyIn(self, kCriteriaApplyCompileOnly);
  // The window closes only after success; on an error it stays open with the text still there to
  // correct.
  if (status == kOMDone) CloseObjectWindow(self);
  return status;
}

/* Where the mouse stood at the last idle task of the range editor, and of
   which window; forgotten when the task is queued anew. */
struct TaskMouse {
  ObjectID window = 0;
  Point mouse{};
};
TaskMouse gTaskMouse;

static bool MouseMovedSinceLastTask(ObjectID self, Point mouse) {
  // Each call records the new position, even when nothing moved. After the position is forgotten
  // the stored window is 0, so the first task of a real window counts as a move and the task gets
  // queued at least once more.
  const bool moved = self != gTaskMouse.window || mouse.h != gTaskMouse.mouse.h || mouse.v != gTaskMouse.mouse.v;
  gTaskMouse = TaskMouse{self, mouse};
  return moved;
}

/* 1752: the variables the browser offers, without formula-followers. */
OMStatus ColumnsOffered(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  auto& a = OMArgs<DSTellVariablesMessage>(m);
  if (status != kOMDone || a.ids == nullptr) return status;
  // A list that isn't marked as a copy belongs to someone else. It is duplicated before being
  // shortened in place, and marked so that it isn't duplicated again.
  if (a.exists == 0) {
    Handle copy = a.ids;
    if (HandToHand(&copy) != noErr) return memFullErr;
    a.ids = copy;
    a.exists = 1;
  }
  const SInt32 available = SInt32(GetHandleSize(a.ids) / Size(sizeof(ObjectID)));
  a.count = std::clamp<SInt32>(a.count, 0, available);
  auto* ids = reinterpret_cast<ObjectID*>(*a.ids);
  SInt32 kept = 0;
  for (SInt32 i = 0; i < a.count; ++i) {
    // Kept ids move forward over the dropped ones: from 11, 12, 13 with 12 following a formula, 11
    // and 13 remain, the count becomes 2 and the handle shrinks to two ids. Since kept never
    // passes i, no unread id is overwritten.
    if (!VariableFollowsFormula(ids[i])) ids[kept++] = ids[i];
  }
  a.count = kept;
  SetHandleSize(a.ids, Size(kept) * Size(sizeof(ObjectID)));
  return kOMDone;
}

OMStatus ChangeNotice(OMMessage* m, CriteriaWindowRecord* w) {
  const Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  // Only a change of the kind kChangeOtherEdit to the variable shown in the range editor refreshes
  // it. In any case the notice then goes on to the parent.
  if (w->mode == kCriteriaSegmentRange && w->range.variable != 0 && enquirer != nullptr &&
      LevelOfObjectsChange(enquirer, w->range.variable) == kChangeOtherEdit) {
    RangeEditorRefresh(&w->range);
  }
  return OMInheritMessage(m);
}

}  // namespace nbcritwin

using namespace nbcritwin;

namespace nbcrit {

ObjectID WindowObject(const CriteriaWindowRecord* w) { return nbfwin::WindowObjectOf(&w->base); }

void ForgetIdleTaskMouse() { gTaskMouse = TaskMouse{}; }

void ShowActiveCriteria(ObjectID dataSet) {
  if (DataSetWindow* sheet = dataSet != 0 ? FindDataSetWindow(dataSet) : nullptr) RefreshCriteriaPopUp(sheet, true);
}

void ResetRadios(CriteriaWindowRecord* w) {
  if (w->lowIncluded != nullptr) SetControlValue(w->lowIncluded, 1);
  if (w->lowOpen != nullptr) SetControlValue(w->lowOpen, 0);
  if (w->highIncluded != nullptr) SetControlValue(w->highIncluded, 1);
  if (w->highOpen != nullptr) SetControlValue(w->highOpen, 0);
}

void EnableRadios(CriteriaWindowRecord* w) {
  /* low included, low open, high included, high open */
  static const bool kEnabled[7][4] = {
      {true, false, false, true}, {true, false, true, false}, {false, true, true, false}, {true, false, true, false},
      {true, false, true, false}, {true, true, true, true},   {true, true, true, true},
  };
  // A relation above 6 uses the last row, in which all four radios are enabled.
  const UInt32 kind = std::min<UInt32>(w->range.relation, 6);
  ControlHandle radios[4] = {w->lowIncluded, w->lowOpen, w->highIncluded, w->highOpen};
  for (int i = 0; i < 4; ++i) {
    if (radios[i] != nullptr) HiliteControl(radios[i], kEnabled[kind][i] ? 0 : 255);
  }
  for (int i = 0; i < 4; ++i) {
    ControlHandle c = radios[i];
    if (c == nullptr || kEnabled[kind][i] || GetControlValue(c) == 0) continue;
    SetControlValue(c, 0);
    // The radios lie in pairs, 0 with 1 and 2 with 3, so i ^ 1 is the other one of the pair. With
    // relation 2, "low included" is disabled: if it was on, it goes off and "low open" goes on, so
    // each bound keeps one choice that is allowed.
    ControlHandle partner = radios[i ^ 1];
    if (partner != nullptr) SetControlValue(partner, 1);
  }
}

void ChangeMode(ObjectID window, CriteriaWindowRecord* w, UInt32 mode) {
  SetPort(Win(w));
  // The area reaches to 4 pixels above the apply button: a label top of 120 and a button top of
  // 300 give 120 to 296. It is erased at once, so nothing of the former editor stays visible until
  // the next draw.
  const SInt16 bottom = w->base.applyButton != nullptr ? SInt16((**w->base.applyButton).contrlRect.top - 4) : w->modeLabel.bottom;
  const Rect area{w->modeLabel.top, 0, bottom, Win(w)->portRect.right};
  InvalRect(&area);
  EraseRect(&area);
  const bool range = mode == kCriteriaSegmentRange;
  for (ControlHandle c : {w->lowOpen, w->lowIncluded, w->highOpen, w->highIncluded}) {
    if (c == nullptr) continue;
    if (range) ShowControl(c);
    else HideControl(c);
  }
  ObjectID browser = w->base.variablesTile, tile = w->base.functionTile;
  switch (mode) {
    case kCriteriaSegmentVariable:
    case kCriteriaSegmentLevels:
      // The tile going out of use is switched off before the other is switched on, because both
      // share the same editor area.
      if (tile != 0) BrowserTileSetActivation(tile, 0);
      if (browser != 0) {
        GrazerSetOption2183(browser, mode == kCriteriaSegmentVariable ? kGrazerEmbedded : kGrazerLevels);
        BrowserTileSetActivation(browser, 3);
      }
      break;
    case kCriteriaSegmentRelation:
    case kCriteriaSegmentConnective:
      if (browser != 0) BrowserTileSetActivation(browser, 0);
      if (tile != 0) {
        // The tile serves both relations and connectives, so it gets the matching set before it is
        // activated.
        BrowserTileAssignController(tile, mode == kCriteriaSegmentRelation ? w->relationSet : w->connectiveSet, window);
        BrowserTileSetActivation(tile, 3);
      }
      break;
    default:
      if (browser != 0) BrowserTileSetActivation(browser, 0);
      if (tile != 0) BrowserTileSetActivation(tile, 0);
      break;
  }
  w->mode = mode;
}

}  // namespace nbcrit

CriteriaWindowRecord* CriteriaWindowOf(ObjectID window) {
  if (window == 0 || !OMValidObjectID(window) || !OMIsSubclass(OMGetObjectClass(window), kTCriteriaWindowClass)) {
    return nullptr;
  }
  // The class test comes first because other formula windows have a shorter record. The cast needs
  // base to be the first member of CriteriaWindowRecord.
  return reinterpret_cast<CriteriaWindowRecord*>(ExpressionWindowOf(window));
}

extern "C" {

OMStatus TCriteriaWindow(OMMessage* m) {
  // Class messages and creation are dealt with first, as no window record exists for them yet.
  // Everything in the second switch can count on a record, and a target without one goes to the
  // parent.
  switch (m->code) {
    case kOMClassInitialize: {
      auto& a = OMArgs<OMClassInitMessage>(m);
      a.classData = uintptr_t(NewHandleClear(Size(sizeof(ClassSets))));
      a.hasClassData = 1;
      gNarrowed = Narrowed{};
      return kOMDone;
    }
    case kOMClassDispose: {
      Handle h = reinterpret_cast<Handle>(m->classData);
      if (h != nullptr) DisposeHandle(h);
      return kOMDone;
    }
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate:
      return nbformulawin::CreateFormulaWindow<CriteriaWindowRecord>(
          m, [m](ObjectID, CriteriaWindowRecord& w) { return Build(m, w); }, ReleaseOwn);
    default: break;
  }
  CriteriaWindowRecord* w = Rec(m->target);
  if (w == nullptr) return OMInheritMessage(m);
  const ObjectID self = m->target;
  switch (m->code) {
    case kOMDispose:
      // In range mode the window depends on the variable being edited; that tie is removed here so
      // no notice is sent to a disposed window. The temporary column, the own handles and any
      // queued tasks go before the parent disposes of the rest.
      if (w->mode == kCriteriaSegmentRange && w->range.variable != 0 && OMValidObjectID(w->range.variable)) {
        OMRemoveDependency(w->range.variable, self);
      }
      DropTemporaryResult(w);
      ReleaseOwn(*w);
      RemoveAllOfObjectsTasks(self);
      return OMInheritMessage(m);
    case kOMValidate: {
      /* Its own expression class is 34; the parent's checks come first. */
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      auto& a = OMArgs<OMValidateMessage>(m);
      if (a.valid != 0 && w->base.expressionClass != kTCriteriaClass) a.valid = 0;
      return a.valid != 0 ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
    }
    case kOMResolvePath: return FindPart(m, w);
    case kOMRunTask:
      /* Only the front window follows the mouse; in range mode the task
         comes back at the next idle moment. */
      if (WLFrontNonFloatingWindow() == Win(w)) {
        /* The cursor pass reads an event context: give it one with the
           mouse where it is now, as the event loop's idle pass would. */
        EventContext c{};
        c.event.what = nullEvent;
        c.window = Win(w);
        c.object = self;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(Win(w));
        GetMouse(&c.local);
        SetPort(saved);
        WindowEventMessage cursor{};
        cursor.header.target = self;
        cursor.header.code = kWinAdjustCursor;
        cursor.context = &c;
        OMSendMessage(&cursor.header);
        /* A task always queued keeps the event loop from ever waiting,
           and the program at full load while the window is in front: it
           comes back only while the mouse moves. The idle pass of the
           event loop, which input wakes, takes the label on from there. */
        if ((w = Rec(self)) != nullptr && w->mode == kCriteriaSegmentRange && !IsTaskOnQueue(self, 0) &&
            MouseMovedSinceLastTask(self, c.local)) {
          AppendTaskToQueue(self, 0);
        }
      }
      return kOMDone;
    case kOMChangeNotice: return ChangeNotice(m, w);
    case kWinRevert:
    case kWinUndo: {
      // The parent changes the text first; parsing before that would describe the text that has
      // just been replaced.
      const OMStatus status = OMInheritMessage(m);
      if ((w = Rec(self)) != nullptr) {
        Reparse(w);
        Locate(w);
      }
      return status;
    }
    case kWinCut:
    case kWinClear:
      // A selected interval of the range editor takes precedence. If there is none, cut and clear
      // act on the text like copy and paste, followed by a new parse.
      if (CriteriaDeleteSelectedInterval(w)) return kOMDone;
      [[fallthrough]];
    case kWinCopy:
    case kWinPaste:
    case kWinActivate: {
      const OMStatus status = OMInheritMessage(m);
      if ((w = Rec(self)) != nullptr) Reparse(w);
      return status;
    }
    case kWinMenuCommand: {
      const SInt16 menu = OMArgs<MenuCommandMessage>(m).menu;
      const OMStatus status = OMInheritMessage(m);
      if (menu == kEditMenu && (w = Rec(self)) != nullptr) {
        Reparse(w);
        Locate(w);
      }
      return status;
    }
    case kWinClick: return Click(m, w);
    case kWinKey: return Key(m, w);
    case kWinAdjustCursor: return AdjustCursor(m, w);
    case kWinPointHelp: return Balloon(m, w);
    case kExprWindowAttach: return Attach(m, w);
    case kExprWinDrawExtra: Draw(w); return kOMDone;
    case kExprWinRetitle: return Retitle(w);
    case kExprWinInsertText: return InsertText(m, w);
    case kExprWinInsertObject: return InsertObject(m);
    case kExprWinApplyPhase: return ApplyPhase(m, w);
    case kExprWinTakeFieldText: return TakeFieldText(m, w);
    case kExprWinFieldText: return FieldText(m, w);
    case kExprWinNextPlaceholder: return Tab(m, w);
    case kExprWinFocusField: {
      const OMStatus status = OMInheritMessage(m);
      if (OMArgs<ExprWinFocusMessage>(m).field == 0) {
        Reparse(w);
        Locate(w);
      }
      return status;
    }
    case kExprWinLayout: Layout(w); return OMInheritMessage(m);
    case kExprWinOpened: DisplayInformationalHintFromRes(kExprWinHints, kHintOpened); return kOMDone;
    case kExprWinTextInserted:
      w->reparseNeeded = 1;
      if (gNarrowed.held) {
        // Only a field that is still 0 is filled in, so a window that already has its own data set
        // or compile set keeps it.
        if (w->base.dataSet == 0) w->base.dataSet = gNarrowed.dataSet;
        if (w->base.compileSet == 0) w->base.compileSet = gNarrowed.compileSet;
      }
      return kOMDone;
    case kBrowseRequest: {
      const OMStatus status = OMInheritMessage(m);
      // Set after the parent has answered, so that the levels listed are those of the variable
      // under edit.
      if (w->mode == kCriteriaSegmentLevels && w->range.variable != 0) OMArgs<BrowseRequestMessage>(m).listed = w->range.variable;
      return status;
    }
    case kBrowseViewNames: return kOMDone;
    case kDSTellVariables: return ColumnsOffered(m);
    case kExprWinInsertUsageList: {
      const OMStatus status = OMInheritMessage(m);
      if ((w = Rec(self)) != nullptr) Reparse(w);
      return status;
    }
    default: return OMInheritMessage(m);
  }
}

OMStatus OpenCriteriaWindow(ObjectID dataSet, ObjectID criteria, UInt8 isNew) {
  if (dataSet == 0 || criteria == 0 || !OMValidObjectID(criteria) || !OMIsMemberOf(criteria, kTCriteriaClass)) return paramErr;
  ObjectID inclusion = 0;
  // The window needs an inclusion variable for its results, so the data set is given one before
  // opening if it lacks it. An error here means that no window is opened.
  const OSErr made = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
  if (made != noErr) return made;
  return ExpressionOpenWindow(criteria, inclusion, dataSet, isNew);
}

OMStatus NewCriteriaWithWindow(ObjectID dataSet, ObjectID* criteria) {
  if (criteria != nullptr) *criteria = 0;
  if (dataSet == 0 || !OMValidObjectID(dataSet)) return paramErr;
  ObjectID made = OMNewObject(kTCriteriaClass, OMGetObjectDocument(dataSet));
  if (made == 0) return memFullErr;
  OMStatus status = AddCriteriaToDataSet(dataSet, made);
  // A criteria that could not be added belongs to no data set and is disposed. Once added it stays
  // there, even if its window then fails to open: the caller gets the id together with the error
  // status.
  if (status != noErr) {
    OMDisposeObject(&made);
    return status;
  }
  status = OpenCriteriaWindow(dataSet, made, 1);
  if (criteria != nullptr) *criteria = made;
  return status;
}

}  // extern "C"
