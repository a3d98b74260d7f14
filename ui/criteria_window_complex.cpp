/*
** The complex criteria window (class 43): the general formula window with
** a name box above the formula, editing a criteria whose formula is free
** text. Applying always makes the criteria the data set's active one.
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "app_shell.h"
#include "data_set.h"
#include "draw_helpers.h"
#include "formula_windows.h"
#include "hints.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/controls/controls.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "ui/criteria_internal.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/ui_classes.h"
#include "window_class.h"

namespace {

// Runs a formula window that also edits the name of its criteria, in a box above the formula. One
// text editor serves the window's fields: the focus says which field it is on, and the name itself
// rests in a handle in the window's record. Text typed in the editor reaches that handle through
// the take-field-text message, so code that needs the current name or moves the focus sends it
// first. Attaching loads the name from the criteria, and the apply phases check it, store it and
// make the criteria active. Messages not handled here go to the inherited formula window.
enum : SInt16 {
  kTitleItem = 4,       /* STR# 3102 */
  kPartNameBox = 8,     /* STR# 3109 */
  kHintName = 18,       /* 'Wst#' 3100 */
  kHintOpened = 32,
};

// Null for a zero or dead id and for an object of another class; the dispatcher then passes the
// message on to the inherited window.
ComplexCriteriaWindowRecord* Rec(ObjectID window) {
  if (window == 0 || !OMValidObjectID(window) || !OMIsSubclass(OMGetObjectClass(window), kTComplexCriteriaWindowClass)) {
    return nullptr;
  }
  return reinterpret_cast<ComplexCriteriaWindowRecord*>(ExpressionWindowOf(window));
}

ExpressionWindowRecord& Base(ComplexCriteriaWindowRecord* c) { return c->base.base; }
WindowPtr Win(ComplexCriteriaWindowRecord* c) { return reinterpret_cast<WindowPtr>(&Base(c).window); }

std::string NameOf(const ComplexCriteriaWindowRecord* c) {
  if (c->nameText == nullptr || *c->nameText == nullptr) return {};
  // The length is kept apart from the handle, so it is held to the handle's real size: a length of
  // 12 over an 8-byte handle yields 8 characters, a negative one yields none.
  return std::string(*c->nameText, size_t(std::clamp<SInt32>(c->nameLength, 0, SInt32(GetHandleSize(c->nameText)))));
}

// A Pascal string counts its characters in one byte, so a longer name is cut at 255.
void NameAsPascal(const ComplexCriteriaWindowRecord* c, Str255 name) {
  const std::string own = NameOf(c);
  name[0] = UInt8(std::min<size_t>(own.size(), 255));
  std::memcpy(name + 1, own.data(), name[0]);
}

void SelectAll(ComplexCriteriaWindowRecord* c) {
  // TextEdit brings an end past the text back to its last character, so 32767 selects whatever is
  // there.
  if (Base(c).editor != nullptr) TESetSelect(0, 32767, Base(c).editor);
}

// The resource string is a pattern, filled in place with the name and the data set's name. It uses
// the name held in the record, so text still being typed does not show until it has been taken.
// Without a data set that part stays empty.
OMStatus Retitle(ComplexCriteriaWindowRecord* c) {
  Str255 title = {0}, name = {0}, dataSet = {0};
  GetIndString(title, kExprWinLabels, kTitleItem);
  NameAsPascal(c, name);
  if (Base(c).dataSet != 0) OMGetNameString(Base(c).dataSet, dataSet);
  static const unsigned char kNone[1] = {0};
  ParamTextInPlace(title, name, dataSet, kNone, kNone);
  SetWTitle(Win(c), title);
  return kOMDone;
}

// Moves the editor's text into the name when the name box has the focus; other fields are left to
// the inherited handler.
OMStatus TakeFieldText(OMMessage* m, ComplexCriteriaWindowRecord* c) {
  if (Base(c).focus != kCriteriaNameField) return OMInheritMessage(m);
  const std::string text = nbfwin::EditorText(Base(c).editor);
  // The new handle is made and filled before the old one goes, so running out of memory leaves the
  // former name and length intact. A 300-character text keeps its first 255.
  Handle h = NewHandle(Size(std::min<size_t>(text.size(), 255)));
  if (h == nullptr) return memFullErr;
  if (GetHandleSize(h) > 0) std::memcpy(*h, text.data(), size_t(GetHandleSize(h)));
  if (c->nameText != nullptr) DisposeHandle(c->nameText);
  c->nameText = h;
  c->nameLength = SInt32(GetHandleSize(h));
  return kOMDone;
}

// Phase 0 checks the name, phase 1 writes it to the criteria and retitles the window, phase 2
// makes the criteria active. Each phase reports through goOn whether it succeeded.
OMStatus ApplyPhase(OMMessage* m, ComplexCriteriaWindowRecord* c) {
  auto& a = OMArgs<ExprWinApplyPhaseMessage>(m);
  ExpressionWindowRecord& b = Base(c);
  const ObjectID self = m->target;
  Str255 name = {0};
  switch (a.phase) {
    case 0: {
      // The check below reads the record's name, not the editor, so typed text has to be taken
      // first.
      OMSendSimpleMsg(self, kExprWinTakeFieldText);
      NameAsPascal(c, name);
      DSNameCheckMessage check{};
      check.header.target = b.dataSet;
      check.header.code = kDSCheckCriteriaName;
      check.object = b.expression;
      check.name = name;
      check.showAlerts = 1;
      // Without a data set no message is sent and the name counts as refused; otherwise both the
      // status and the acceptable flag must agree.
      const bool acceptable = b.dataSet != 0 && OMSendMessage(&check.header) == kOMDone && check.acceptable != 0;
      if (!acceptable) {
        nbfwin::SendFocus(self, 0);
        SelectAll(c);
      }
      a.goOn = acceptable ? 1 : 0;
      return kOMDone;
    }
    case 1:
      NameAsPascal(c, name);
      OMSetNameString(b.expression, name);
      Retitle(c);
      a.goOn = 1;
      return kOMDone;
    case 2: {
      const OMStatus status = SetDataSetActiveCriteria(b.dataSet, b.expression);
      if (status == kOMDone) nbcrit::ShowActiveCriteria(b.dataSet);
      a.goOn = status == kOMDone ? 1 : 0;
      // Comes after the status is known but does not depend on it: the data set's window is
      // selected even when activation failed.
      if (b.dataSet != 0) SelectObjectWindow(b.dataSet);
      return status;
    }
    default: a.goOn = 1; return kOMDone;
  }
}

void DrawName(ComplexCriteriaWindowRecord* c) {
  ExpressionWindowRecord& b = Base(c);
  SetPort(Win(c));
  TextFont(b.font);
  TextSize(b.size);
  Rect frame = c->nameBox;
  // Negative insets enlarge the rectangle, so the frame lies 3 pixels outside the text.
  InsetRect(&frame, -3, -3);
  FrameRect(&frame);
  // With the focus here the box shows the live editor, and drawing the stored name would paint
  // over it.
  if (b.focus == kCriteriaNameField || c->nameText == nullptr) return;
  EraseRect(&c->nameBox);
  // TETextBox gets a bare pointer into the handle, which must not move while it draws.
  HLock(c->nameText);
  TETextBox(*c->nameText, c->nameLength, &c->nameBox, 0);
  HUnlock(c->nameText);
}

}  // namespace

extern "C" OMStatus TComplexCriteriaWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate: {
      const OMStatus status = nbformulawin::CreateFormulaWindow<ComplexCriteriaWindowRecord>(
          m,
          [](ObjectID, ComplexCriteriaWindowRecord& c) {
            // An empty handle rather than none, so a new window has a name of length 0.
            c.nameText = NewHandle(0);
            c.nameLength = 0;
            return c.nameText != nullptr ? OMStatus(kOMDone) : OMStatus(memFullErr);
          },
          [](ComplexCriteriaWindowRecord& c) {
            if (c.nameText != nullptr) DisposeHandle(c.nameText);
            // Cleared after disposal so that a later kOMDispose does not free the handle twice.
            c.nameText = nullptr;
          });
      if (status != kOMDone) return status;
      auto* c = reinterpret_cast<ComplexCriteriaWindowRecord*>(OMArgs<OMCreateMessage>(m).data);
      ExpressionWindowRecord& b = Base(c);
      // The inherited creation may have made this button; it is removed here, and its pointer
      // cleared so that nothing reaches a disposed control.
      if (b.variableButton != nullptr) DisposeControl(b.variableButton);
      b.variableButton = nullptr;
      // kOMValidate below rejects a window whose expression class differs from this.
      b.expressionClass = kTComplexCriteriaClass;
      return kOMDone;
    }
    default: break;
  }
  ComplexCriteriaWindowRecord* c = Rec(m->target);
  if (c == nullptr) return OMInheritMessage(m);
  const ObjectID self = m->target;
  ExpressionWindowRecord& b = Base(c);
  switch (m->code) {
    case kOMDispose:
      // Freed before inheriting, while the record can still be read.
      if (c->nameText != nullptr) DisposeHandle(c->nameText);
      c->nameText = nullptr;
      return OMInheritMessage(m);
    case kOMValidate: {
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      auto& a = OMArgs<OMValidateMessage>(m);
      if (a.valid != 0 && b.expressionClass != kTComplexCriteriaClass) a.valid = 0;
      return a.valid != 0 ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
    }
    case kOMResolvePath: {
      auto& a = OMArgs<OMObjectPathMessage>(m);
      if (a.frame != nullptr && a.path != nullptr) {
        Str255 name = {0};
        GetIndString(name, kExprWinPartNames, kPartNameBox);
        // The name must match all that remains of the path: lengths are compared first, and an
        // empty resource string never matches.
        if (name[0] > 0 && name[0] == a.remaining && IUMagIDString(name + 1, a.path, name[0], a.remaining) == 0) {
          *a.frame = c->nameBox;
          LocalRectToGlobal(Win(c), a.frame);
          a.found = self;
          a.referenceKind = 2;
          a.reserved = 0;
          return kOMDone;
        }
      }
      return OMInheritMessage(m);
    }
    case kWinClick: {
      EventContext* e = OMArgs<WindowEventMessage>(m).context;
      if (e == nullptr || !PtInRect(e->local, &c->nameBox)) return OMInheritMessage(m);
      SetPort(Win(c));
      // Order matters: the text is taken while the focus still names the field it belongs to, then
      // the focus moves, and then the click places the caret in the name. Shift extends the
      // selection.
      OMSendSimpleMsg(self, kExprWinTakeFieldText);
      nbfwin::SendFocus(self, kCriteriaNameField);
      if (b.editor != nullptr) TEClick(e->local, e->shift != 0, b.editor);
      return kOMDone;
    }
    case kWinPointHelp: {
      EventContext* e = OMArgs<WindowEventMessage>(m).context;
      if (e == nullptr || !PtInRect(e->local, &c->nameBox)) return OMInheritMessage(m);
      Rect global = c->nameBox;
      LocalRectToGlobal(Win(c), &global);
      DisplayBalloonHintFromRes(kExprWinHints, kHintName, &global, e->event.where);
      return kOMDone;
    }
    case kExprWindowAttach: {
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      Str255 name = {0};
      OMGetNameString(b.expression, name);
      Handle h = nullptr;
      // Copied before the old name is disposed, so a failure leaves the old handle in place. An
      // unnamed criteria gives an empty handle.
      if (PtrToHand(name + 1, &h, name[0]) != noErr) return memFullErr;
      if (c->nameText != nullptr) DisposeHandle(c->nameText);
      c->nameText = h;
      c->nameLength = name[0];
      OMSendSimpleMsg(self, kExprWinTakeFieldText);
      nbfwin::SendFocus(self, kCriteriaNameField);
      SelectAll(c);
      return kOMDone;
    }
    case kExprWinDrawExtra:
      DrawName(c);
      return OMInheritMessage(m);
    case kExprWinRetitle: return Retitle(c);
    case kExprWinApplyPhase: return ApplyPhase(m, c);
    case kExprWinTakeFieldText: return TakeFieldText(m, c);
    case kExprWinFieldText: {
      auto& a = OMArgs<ExprWinFieldTextMessage>(m);
      if (a.field != UInt32(kCriteriaNameField)) return OMInheritMessage(m);
      a.length = UInt32(c->nameLength);
      // The handle itself is lent, not a copy. The window goes on owning it, and the next taking
      // of the name disposes it, so a receiver must not keep or free it.
      a.text = c->nameText;
      a.box = c->nameBox;
      return kOMDone;
    }
    // From the name box, moves on to field 0 with its text selected and reports a place found;
    // from other fields the inherited search runs.
    case kExprWinNextPlaceholder: {
      if (b.focus != kCriteriaNameField) return OMInheritMessage(m);
      nbfwin::SendFocus(self, 0);
      SelectAll(c);
      OMArgs<ExprWinPlaceholderMessage>(m).found = 1;
      return kOMDone;
    }
    case kExprWinLayout: {
      const Rect& port = b.window.port.portRect;
      const SInt16 edge = b.dividerBox.right;
      // Rect runs top, left, bottom, right. With the divider's right edge at 120 the box spans 120
      // to 270 across and 5 to 25 down.
      c->nameBox = Rect{5, edge, 25, SInt16(edge + 150)};
      // Both boxes are set before inheriting, so the inherited layout finds them current. In a
      // port 400 high and 500 wide the formula runs from 52 to 245 down and ends at 470 across;
      // its top clears the name's frame, which ends at 28.
      b.formulaBox = Rect{52, edge, SInt16(port.bottom - 155), SInt16(port.right - 30)};
      return OMInheritMessage(m);
    }
    case kExprWinOpened: DisplayInformationalHintFromRes(kExprWinHints, kHintOpened); return kOMDone;
    default: return OMInheritMessage(m);
  }
}
