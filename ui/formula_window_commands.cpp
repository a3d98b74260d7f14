/*
** The expression window's printing, name lookups, closing and validity,
** its font preference and dialog, the column dialog and its menus (see
** formula_window_parts.h).
*/
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app_shell.h"
#include "browsers.h"
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_editing.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "om_transactions.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/system/clock.h"
#include "string_store.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "ui/formula_window_internal.h"
#include "ui/formula_window_parts.h"
#include "ui/own_dialogs.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_items_gdi.h"
#include "window_class.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace nbfwinbase {

using nbfwin::State;

/* ---- Printing ---- */

static OMStatus PrintOne(ObjectID self, ExpressionWindowRecord* w, THPrint record) {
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

static bool SameText(ConstStr255Param a, const unsigned char* b, SInt16 length) {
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

static OMStatus StorePreference(SInt16 font, SInt16 size) {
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
static bool SizeAcceptable(ObjectID dialog) {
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

static UInt8 FontDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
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

}  // namespace nbfwinbase
