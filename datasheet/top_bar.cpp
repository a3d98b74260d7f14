/*
** The top bar of a data set window: the two buttons that group the selected
** columns into a compact and split compacts again, and the criteria pop-up
** (menu-table entry 21 in a combo box control, reference constant 173).
**
** The pop-up's items 1-3 are fixed (no criteria, a new criteria, a new
** criteria from a number); item 3 + k is criteria k of the data set's
** criteria list, which every rebuild sorts by name in place, so item
** numbers and list positions agree until the next rebuild.
**
** Choosing a criteria evaluates it into the data set's inclusion variable
** and makes it the active criteria; with Command held it only selects the
** rows it accepts, through a temporary inclusion variable, and the active
** criteria and the inclusion of rows stay as they were. These steps are not
** offered for undo.
*/
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_shell.h"
#include "application_object.h"
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_variables.h"
#include "datasheet_commands.h"
#include "datasheet_window.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_selections.h"
#include "menu_helpers.h"
#include "platform/controls/controls.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/numerics/numtext.h"
#include "platform/win32/session.h"
#include "platform/win32/system_calls.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kTopBarFontSize = 9;
constexpr SInt16 kButtonStyle = 5;
constexpr SInt16 kComboHeightSelector = 64;
constexpr SInt16 kComboBoxKind = 3;
constexpr SInt16 kMakeCompactLabel = 2, kSplitCompactsLabel = 3;
constexpr SInt16 kPopUpLabel = 4, kNoCriteriaTitle = 5;
constexpr SInt16 kNumberNameFirst = 5, kNumberNameLater = 10;
constexpr SInt16 kNumberFormulaList = 3102, kNumberFormulaItem = 32;
constexpr SInt16 kNumberItem = 3;
constexpr SInt16 kNumberDigits = 7;
/* Tries at a unique name for a number criteria before giving up. */
constexpr SInt32 kMaxNameTries = 10000;

// Falls back to 4 when the query fails, so PlaceCriteriaPopUp then takes the same branch as on
// version 4 and later.
SInt16 WindowsMajorVersion() {
  win32::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return win32::GetVersionExA(&info) ? SInt16(info.dwMajorVersion) : 4;
}

// Takes the application's font but ignores its size in favour of 9. The change stays in the
// current port, so the drawing and click routines set the window's own font and size again when
// they finish.
void UseTopBarFont() {
  SInt16 font = 0, size = 0;
  GetAppFontAndSize(&font, &size);
  TextFont(font);
  TextSize(kTopBarFontSize);
}

// A result of 0 covers both a missing data set record and a data set with no criteria in force.
ObjectID ActiveCriteria(ObjectID dataSet) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  return r == nullptr ? 0 : r->activeCriteria;
}

// Returns a copy, so callers may go on to make calls that move or change the handle. The length is
// the smaller of the stored count and what the handle can hold: a count of 5 over a handle with
// room for 3 IDs gives 3.
std::vector<ObjectID> CriteriaList(ObjectID dataSet) {
  std::vector<ObjectID> out;
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr || r->criteria == nullptr || r->criteriaCount <= 0) return out;
  const SInt32 held = SInt32(GetHandleSize(r->criteria) / Size(sizeof(ObjectID)));
  const ObjectID* ids = reinterpret_cast<const ObjectID*>(*r->criteria);
  out.assign(ids, ids + std::min(held, r->criteriaCount));
  return out;
}

/* Runs `body` in a window transaction that is not offered for undo; a
   failing body undoes it. */
template <typename Body>
OMStatus NonUndoable(ObjectID dataSet, Body body) {
  // If no transaction can be opened the body does not run, and the caller gets kOMNotHandled.
  if (BeginNonUndoableWindowTransaction(dataSet) != 0) return kOMNotHandled;
  const OMStatus status = body();
  if (status != kOMDone) UndoWindowTransaction(dataSet);
  else (void)EndWindowTransaction(dataSet);
  // Reached after success and failure alike, once the transaction has been ended or undone.
  ForgetWindowUndo(dataSet);
  return status;
}

// The return value tells whether the check itself ran, and acceptable tells its verdict. A name
// counts as acceptable when the message came back kOMDone with its flag set; MakeNumberCriteria
// tries another name on a refusal but stops on a bad status.
OMStatus CheckCriteriaName(ObjectID dataSet, ObjectID criteria, ConstStr255Param name, bool* acceptable) {
  DSNameCheckMessage m{};
  m.header.target = dataSet;
  m.header.code = kDSCheckCriteriaName;
  m.object = criteria;
  m.name = name;
  m.showAlerts = 0;
  const OMStatus status = OMSendMessage(&m.header);
  *acceptable = status == kOMDone && m.acceptable != 0;
  return status;
}

/* The number written with 7 decimal places. */
void NumberText(double number, StringPtr text) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", kNumberDigits, number);
  // snprintf returns the length it wanted, which can exceed the buffer, so the clamp keeps the
  // copy inside it. 2.5 becomes "2.5000000" with length byte 9. The largest float needs 39 digits,
  // the point and 7 decimals, 47 characters, so dialog input fits.
  text[0] = UInt8(std::clamp(n, 0, 63));
  std::copy(buffer, buffer + text[0], text + 1);
}

UInt8 NumberDialogHandler(SInt16 event, intptr_t, CmdoDialogState, ObjectID) {
  /* A button ends the dialog only through the ordinary end of a modal run. */
  return event == kCmdoButtonHit ? 0 : 1;
}

}  // namespace

/* The data set's criteria, sorted by name in place. */
std::vector<ObjectID> SortCriteriaByName(ObjectID dataSet) {
  // The sort reorders the data set's own list, and the list is then read afresh, so the returned
  // copy has the new order.
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r != nullptr && r->criteria != nullptr && r->criteriaCount > 0) {
    (void)IdListSortByName(UInt32(r->criteriaCount), r->criteria);
  }
  return CriteriaList(dataSet);
}

// Turns the active criteria's place in the list into its menu item: the third criteria has index 2
// and gives 2 + 1 + 3 = 6. It does not sort, so it relies on the list still having the order the
// menu was built from. An active criteria missing from the list shows as no criteria.
SInt16 CurrentCriteriaItem(ObjectID dataSet) {
  const ObjectID active = ActiveCriteria(dataSet);
  if (active == 0) return kNoCriteriaItem;
  const std::vector<ObjectID> list = CriteriaList(dataSet);
  const auto at = std::find(list.begin(), list.end(), active);
  return at == list.end() ? SInt16(kNoCriteriaItem) : SInt16(at - list.begin() + 1 + kFixedCriteriaItems);
}

// Works out the pop-up's rectangle from the label, the current title and the Split button, stores
// it in the geometry, and moves the control if there is one. The widths are measured in the top
// bar font of the current port, so the window's port must be set first; that font is left in
// place.
void PlaceCriteriaPopUp(DataSetWindow* w) {
  SheetGeometry& g = w->g;
  UseTopBarFont();
  const SInt16 major = WindowsMajorVersion();
  SInt16 h = SInt16(ASI_SystemValue(kSystemValueRead, kComboHeightSelector, 0));
  if (major < 4) ++h;
  Str255 label, title;
  GetIndString(label, kPopUpTexts, kPopUpLabel);
  const ObjectID active = ActiveCriteria(w->dataSet);
  if (active != 0) OMGetNameString(active, title);
  else GetIndString(title, kPopUpTexts, kNoCriteriaTitle);
  Rect r;
  // The 16 pixels leave room for the label, which DrawTopBar ends 6 pixels before the pop-up. With
  // the button ending at 200 and a label 50 wide, the pop-up starts at 266 and the label runs from
  // 210 to 260.
  r.left = SInt16(g.splitCompacts.right + 16 + StringWidth(label));
  r.right = SInt16(r.left + 36 + StringWidth(title));
  // Centres the box in the bar, 3 pixels higher from version 4 on. A bar from 0 to 30 and a height
  // of 20 give (30 - 20) / 2 - 3 = 2.
  r.top = SInt16((g.topBar.top + g.topBar.bottom - h) / 2 - (major >= 4 ? 3 : 0));
  r.bottom = SInt16(r.top + h);
  g.criteriaPopUp = r;
  ControlHandle c = w->criteriaControl;
  if (c == nullptr || *c == nullptr) return;
  const Rect& now = (*c)->contrlRect;
  if (now.left != r.left || now.right != r.right || now.top != r.top) {
    SizeControl(c, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
    MoveControl(c, r.left, r.top);
  }
}

// Refills the menu from the sorted list, then replaces the control. Without the menu the old
// control still goes and none is made, so callers must allow for a null criteriaControl
// afterwards.
void BuildCriteriaPopUp(DataSetWindow* w) {
  MenuHandle menu = GetMenuHandle(kCriteriaMenu);
  if (menu != nullptr) DeleteMenuItemsAfter(menu, kFixedCriteriaItems);
  SInt16 current = kNoCriteriaItem;
  const ObjectID active = ActiveCriteria(w->dataSet);
  const std::vector<ObjectID> list = SortCriteriaByName(w->dataSet);
  for (size_t k = 0; menu != nullptr && k < list.size(); ++k) {
    Str255 name;
    OMGetNameString(list[k], name);
    FudgeMenuItem(name);
    const SInt16 item = SInt16(kFixedCriteriaItems + 1 + k);
    // AppendMenu gives some characters a special meaning, so a plain "x" is appended first and
    // SetMenuItemText then puts in the real name literally.
    AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x01x"));
    SetMenuItemText(menu, item, name);
    // A criteria without code cannot be evaluated, and ApplyCriteria and SelectRowsOfCriteria
    // would refuse it, so its item is greyed.
    if (ExpressionHasCode(list[k])) EnableItem(menu, item);
    else DisableItem(menu, item);
    if (list[k] == active) current = item;
  }
  if (w->criteriaControl != nullptr) DisposeControl(w->criteriaControl);
  // Cleared before PlaceCriteriaPopUp, which would otherwise size and move the disposed control.
  // The early returns below also rely on it.
  w->criteriaControl = nullptr;
  SetPort(w->port);
  // Must come before NewControl, which takes its bounds from the rectangle computed here.
  PlaceCriteriaPopUp(w);
  if (menu == nullptr) return;
  /* A combo box takes its menu in the title's place. */
  ControlHandle c = NewControl(w->port, &w->g.criteriaPopUp, reinterpret_cast<ConstStr255Param>(*&menu), false, 1,
                               kComboBoxKind, 0, kComboBoxProc, kCriteriaControlId);
  if (c == nullptr) return;
  w->criteriaControl = c;
  // The control was created hidden and is shown after its selection is set, so it first appears
  // with the right item.
  ASI_SetComboBoxSelect(c, current);
  ShowControl(c);
  ASI_EnableControl(c, true);
}

// Brings the pop-up into line with the data set's active criteria. Without rebuild the menu's
// items are kept, which is enough when the list and its names have not changed.
void RefreshCriteriaPopUp(DataSetWindow* w, Boolean rebuild) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w->port);
  UseTopBarFont();
  Rect before = w->g.criteriaPopUp;
  PlaceCriteriaPopUp(w);
  Rect both;
  // The width follows the title, so the old and new rectangles are both invalidated. If the right
  // edge shrinks from 400 to 350, the strip between them is repainted too.
  UnionRect(&before, &w->g.criteriaPopUp, &both);
  InsetRect(&both, -1, -1);
  InvalRect(&both);
  if (rebuild) BuildCriteriaPopUp(w);
  if (w->criteriaControl != nullptr) ASI_SetComboBoxSelect(w->criteriaControl, CurrentCriteriaItem(w->dataSet));
  // The font belongs to the port, so it is restored while the window's port is still current,
  // before the caller's port comes back.
  TextFont(w->font);
  TextSize(w->size);
  if (saved != nullptr) SetPort(saved);
}

// Draws in the current port without setting it first, so the caller must have made the window's
// port current.
void DrawTopBar(DataSetWindow* w) {
  const SheetGeometry& g = w->g;
  RgnHandle clip = NewRgn();
  if (clip != nullptr) GetClip(clip);
  RGBColor savedBack, savedFore;
  GetBackColor(&savedBack);
  GetForeColor(&savedFore);
  ClipRect(&g.topBar);
  PenSize(1, 1);
  UseTopBarFont();
  RGBBackColor(&sysFaceRGB);
  Rect face = g.topBar;
  // The last two rows stay out of the face. In a bar ending at 30 the face stops at 28, and the
  // line is drawn at 29.
  face.bottom = SInt16(face.bottom - 2);
  EraseRect(&face);
  DrawEtchedFrame(&face);
  MoveTo(g.topBar.left, SInt16(g.topBar.bottom - 1));
  LineTo(SInt16(g.topBar.right - 1), SInt16(g.topBar.bottom - 1));
  Str255 label;
  GetIndString(label, kTopBarTexts, kMakeCompactLabel);
  DrawCustomButtonFrame(label, &g.makeCompact, kButtonStyle);
  GetIndString(label, kTopBarTexts, kSplitCompactsLabel);
  DrawCustomButtonFrame(label, &g.splitCompacts, kButtonStyle);
  /* A new layout (a zoom, a resize) puts the pop-up back where it has no
     room for its label; the label and the control go where it has. */
  if (w->criteriaControl == nullptr) BuildCriteriaPopUp(w);
  else PlaceCriteriaPopUp(w);
  UseTopBarFont();
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  RGBBackColor(&sysFaceRGB);
  FontInfo info{};
  GetFontInfo(&info);
  GetIndString(label, kPopUpTexts, kPopUpLabel);
  const SInt16 height = SInt16(g.topBar.bottom - g.topBar.top);
  // The baseline centres the text's full line height. A bar 30 high with ascent 9, descent 2 and
  // leading 1 gives (30 - 12) / 2 + 9 = 18 below the top.
  MoveTo(SInt16(w->g.criteriaPopUp.left - 6 - StringWidth(label)),
         SInt16(g.topBar.top + (height - (info.ascent + info.descent + info.leading)) / 2 + info.ascent));
  DrawString(label);
  if (w->criteriaControl != nullptr) Draw1Control(w->criteriaControl);
  RGBBackColor(&savedBack);
  RGBForeColor(&savedFore);
  if (clip != nullptr) {
    SetClip(clip);
    DisposeRgn(clip);
  }
  TextFont(w->font);
  TextSize(w->size);
}

/* The click's work, with the top bar's clip and font set. */
static void TopBarAct(DataSetWindow* w, Point pt, Boolean command);

// Returns true for a click anywhere in the bar, even between the buttons. The work is in TopBarAct
// so that its early returns still come back here, where the clip, font and size are restored.
Boolean TopBarClick(DataSetWindow* w, Point pt, Boolean command) {
  const SheetGeometry& g = w->g;
  if (!PtInRect(pt, &g.topBar)) return false;
  SetPort(w->port);
  RgnHandle clip = NewRgn();
  if (clip != nullptr) GetClip(clip);
  ClipRect(&g.topBar);
  PenSize(1, 1);
  UseTopBarFont();
  TopBarAct(w, pt, command);
  if (clip != nullptr) {
    SetClip(clip);
    DisposeRgn(clip);
  }
  TextFont(w->font);
  TextSize(w->size);
  return true;
}

static void TopBarAct(DataSetWindow* w, Point pt, Boolean command) {
  const SheetGeometry& g = w->g;
  Str255 label;
  GetIndString(label, kTopBarTexts, kMakeCompactLabel);
  if (PtInRect(pt, &g.makeCompact)) {
    if (TrackCustomButtonStyled(label, &g.makeCompact, kButtonStyle, pt)) {
      (void)MakeCompactFromSelection(w->dataSet, nullptr, 0, nullptr);
    }
    return;
  }
  GetIndString(label, kTopBarTexts, kSplitCompactsLabel);
  if (PtInRect(pt, &g.splitCompacts)) {
    if (TrackCustomButtonStyled(label, &g.splitCompacts, kButtonStyle, pt)) {
      (void)SplitCompactsInSelection(w->dataSet);
    }
    return;
  }
  if (!PtInRect(pt, &g.criteriaPopUp) || w->criteriaControl == nullptr) return;
  const SInt16 item = ASI_GetComboBoxSelectAsControl(w->criteriaControl);
  // Numbers below 1 are not menu items, so they leave everything as it is.
  if (item >= 1) {
    (void)ChooseCriteriaItem(w->dataSet, item, command);
    // The control is tested again because the choice may have rebuilt the pop-up and replaced it.
    // The box may still show the item picked, while a Command choice or a failure leaves another
    // criteria active, so the selection is set from the data set.
    if (w->criteriaControl != nullptr) ASI_SetComboBoxSelect(w->criteriaControl, CurrentCriteriaItem(w->dataSet));
  }
  return;
}

OMStatus ChooseCriteriaItem(ObjectID dataSet, SInt16 item, Boolean command) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  const SInt16 current = CurrentCriteriaItem(dataSet);
  OMStatus status = kOMDone;
  if (item == kNoCriteriaItem) {
    // Nothing to do when no criteria is in force, and the result is then kOMDone.
    if (current != kNoCriteriaItem) status = ClearCriteria(dataSet);
  } else if (item == kNewCriteriaItem || item == kNumberCriteriaItem) {
    status = item == kNewCriteriaItem ? NewCriteriaForDataSet(dataSet, kTCriteriaClass) : NewNumberCriteria(dataSet);
    // Rebuilds whatever the status, as the list may have a new member and the order may have
    // shifted.
    if (w != nullptr && w->port != nullptr) RefreshCriteriaPopUp(w, true);
  } else {
    /* Item numbers follow the name order of the last rebuild; sorting again
       keeps it. */
    const std::vector<ObjectID> list = SortCriteriaByName(dataSet);
    // Item 4 gives k = 1 and so list[0]. An item below 3 wraps to a huge unsigned value and is
    // caught by the upper bound.
    const size_t k = size_t(item - kFixedCriteriaItems);
    if (k < 1 || k > list.size()) return kOMNotHandled;
    status = command ? SelectRowsOfCriteria(dataSet, list[k - 1]) : ApplyCriteria(dataSet, list[k - 1]);
  }
  if (w != nullptr && w->port != nullptr && w->criteriaControl != nullptr) {
    ASI_SetComboBoxSelect(w->criteriaControl, CurrentCriteriaItem(dataSet));
  }
  return status;
}

OMStatus ClearCriteria(ObjectID dataSet) {
  return NonUndoable(dataSet, [&] { return OMStatus(ResetDataSetInclusion(dataSet)); });
}

OMStatus ApplyCriteria(ObjectID dataSet, ObjectID criteria) {
  /* Without code nothing would be evaluated, and the criteria would be in
     force over inclusion bits it never computed. */
  if (!ExpressionHasCode(criteria)) return kExpressionCompileFailed;
  return NonUndoable(dataSet, [&] {
    ObjectID inclusion = 0;
    OMStatus status = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
    // The criteria becomes active after its evaluation succeeds. A failure in one step skips the
    // rest, and NonUndoable then undoes what was done.
    if (status == kOMDone) status = ExpressionEvaluate(criteria, inclusion, 0);
    if (status == kOMDone) status = SetDataSetActiveCriteria(dataSet, criteria);
    return status;
  });
}

OMStatus SelectRowsOfCriteria(ObjectID dataSet, ObjectID criteria) {
  if (!ExpressionHasCode(criteria)) return kExpressionCompileFailed;
  return NonUndoable(dataSet, [&] {
    ObjectID temporary = CreateInclusionVariable(dataSet);
    // The cast gives this return the same type as the one at the end, which a lambda with a
    // deduced return type requires.
    if (temporary == 0) return OMStatus(memFullErr);
    OMStatus status = ExpressionEvaluate(criteria, temporary, 0);
    ObjectID selection = 0;
    if (status == kOMDone) status = SelectRowsWhereTrue(temporary, &selection);
    if (status == kOMDone) {
      status = SetDataSetSelection(dataSet, selection);
      // Once SetDataSetSelection succeeds the selection object is left to the data set; if it
      // fails, the object is still ours to dispose of.
      if (status != kOMDone && selection != 0) OMDisposeObject(&selection);
    }
    // The temporary variable goes on success and failure alike, since the selection has been made
    // from it by now.
    OMDisposeObject(&temporary);
    return status;
  });
}

// Handles its transaction itself instead of through NonUndoable, because a failure must also
// dispose of the new criteria after the undo.
OMStatus MakeNumberCriteria(ObjectID dataSet, double number) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  if (BeginNonUndoableWindowTransaction(dataSet) != 0) return kOMNotHandled;
  Str255 numberText, formula;
  NumberText(number, numberText);
  GetIndString(formula, kNumberFormulaList, kNumberFormulaItem);
  ParamTextInPlace(formula, numberText, nullptr, nullptr, nullptr);
  ObjectID criteria = NewComplexCriteriaFromText(OMGetObjectDocument(dataSet), numberText, formula[0], formula + 1);
  OMStatus status = criteria == 0 ? OMStatus(memFullErr) : kOMDone;
  Str255 name;
  bool acceptable = false;
  // Looks for a free name, starting with the plain pattern and then using the numbered one with
  // counts 1, 2 and so on up to 9999. The loop ends on an accepted name, a failed check or the
  // limit; on acceptance, name holds the text to use.
  for (SInt32 attempt = 0; status == kOMDone && !acceptable; ++attempt) {
    if (attempt >= kMaxNameTries) {
      status = kOMNotHandled;
      break;
    }
    GetIndString(name, kCriteriaTexts, attempt == 0 ? kNumberNameFirst : kNumberNameLater);
    Str255 count;
    NumToString(attempt, count);
    ParamTextInPlace(name, numberText, count, nullptr, nullptr);
    status = CheckCriteriaName(dataSet, criteria, name, &acceptable);
  }
  ObjectID inclusion = 0;
  if (status == kOMDone) status = OMSetNameString(criteria, name);
  // Compiling and evaluating both take the inclusion variable, so it must exist first. The
  // criteria joins the list before it is evaluated and becomes active last.
  if (status == kOMDone) status = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
  if (status == kOMDone) status = ExpressionCompile(criteria, dataSet, inclusion);
  if (status == kOMDone) status = AddCriteriaToDataSet(dataSet, criteria);
  if (status == kOMDone) status = ExpressionEvaluate(criteria, inclusion, 0);
  if (status == kOMDone) status = SetDataSetActiveCriteria(dataSet, criteria);
  if (status != kOMDone) {
    UndoWindowTransaction(dataSet);
    // The undo may already have taken the object away, so its ID is tested first. It is then taken
    // off the data set's list before disposal, so that no dead ID stays there. The result is
    // ignored because a failure may have come before it was added.
    if (criteria != 0 && OMValidObjectID(criteria)) {
      (void)RemoveCriteriaFromDataSet(dataSet, criteria);
      OMDisposeObject(&criteria);
    }
  } else {
    (void)EndWindowTransaction(dataSet);
  }
  ForgetWindowUndo(dataSet);
  return status;
}

// Asks for the number in a modal dialog and passes it to MakeNumberCriteria. Any ending but 1
// creates nothing and returns the dialog's status, which is kOMDone for a plain cancel.
OMStatus NewNumberCriteria(ObjectID dataSet) {
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, kNumberCriteriaDialog, NumberDialogHandler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  float number = 0;
  // The field is read while the dialog still exists. An entry that cannot be read as a number
  // counts as 0.
  if (status == kOMDone && ending == 1 && !GetUserEnteredReal(dialog, kNumberItem, &number)) number = 0;
  OMDisposeObject(&dialog);
  if (status != kOMDone || ending != 1) return status;
  return MakeNumberCriteria(dataSet, double(number));
}
