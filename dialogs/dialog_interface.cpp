/*
** The exported interface of Cmdo dialogs. Readers look at the state
** records directly and answer a neutral value for a nil state, a bad item
** number or another kind; writers send the dialog's messages so that the
** window is redrawn and the enable rules follow.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "data_types.h"
#include "finger.h"
#include "platform/numerics/numtext.h"
#include "dialogs/dialog_internal.h"
#include "value_text.h"

namespace {

// Item numbers start at 1 and the array at 0, so item 1 is items[0]. The state is a handle and
// both its levels are tested before the count is read, which lets the readers below pass on
// whatever GetCmdoDialogStateHdl gave them, nil included.
const CmdoItem* Item(CmdoDialogState state, SInt16 n) {
  if (state == nullptr || *state == nullptr || n < 1 || n > (*state)->itemCount) return nullptr;
  return &(*state)->items[size_t(n - 1)];
}

// The header is filled here, so callers set just the fields of their own message. The arguments go
// by reference because some messages bring answers back in them, as the ending item in
// DoModalCmdoDialog or the text in GetUserEnteredText.
template <typename T>
OMStatus Send(ObjectID dialog, SInt32 code, T& args) {
  args.header = OMMessage{dialog, 0, 0, nullptr, code};
  return OMSendMessage(&args.header);
}

OMStatus SendItem(ObjectID dialog, SInt32 code, SInt16 item) {
  CmdoItemMessage m{};
  m.item = item;
  return Send(dialog, code, m);
}

OMStatus SendItemValue(ObjectID dialog, SInt32 code, SInt16 item, UInt8 value) {
  CmdoItemValueMessage m{};
  m.item = item;
  m.value = value;
  return Send(dialog, code, m);
}

/* Parses the field's text as the given type. */
SInt16 ParseField(ObjectID dialog, SInt16 item, UInt32 type, Finger* f) {
  Str255 text;
  // A field that gives no text leaves an empty string here, which is then parsed like any other.
  // The Finger is cleared before the parse because the callers hand it over uninitialised.
  GetUserEnteredText(dialog, item, text);
  ClearFinger(f);
  return DoStatEdits(text, type, 0, f);
}

constexpr SInt32 kUnfittedWidth = 250;
constexpr SInt16 kMeasureSize = 12;

/* Formats a value of `type` (its bytes at `bytes`) to the width the item
   offers, measured in the system font at 12 points. */
OMStatus SetFormatted(ObjectID dialog, SInt16 n, UInt32 type, const void* bytes, size_t size, SInt16 flavor,
                      SInt32 digits, UInt8 fit) {
  Finger f;
  ClearFinger(&f);
  f.type = type;
  f.flavor = flavor;
  // The size has to match the type: the two callers pass the size of a double with kDoubleType and
  // that of a float with kSingleType.
  std::memcpy(f.value, bytes, size);
  SInt32 width = kUnfittedWidth;
  if (fit) {
    Rect r;
    // An item without a rectangle, such as a push button or a number out of range, gives an empty
    // one and so a width of 0.
    DlgGetItemRect(GetCmdoDialogStateHdl(dialog), n, &r);
    width = r.right - r.left;
  }
  GrafPtr port;
  GetPort(&port);
  // The current port is borrowed for measuring, so its font and size are kept here and put back
  // before the text is sent.
  SInt16 font = port->txFont, fontSize = port->txSize;
  TextFont(0);
  TextSize(kMeasureSize);
  Str255 text;
  MString(text, &f, SInt16(digits), width);
  TextFont(font);
  TextSize(fontSize);
  return SetUserEnteredText(dialog, n, text);
}

CmdoItem* MutableItem(ObjectID dialog, SInt16 n) { return ItemAt(DialogRecordOf(dialog), n); }

}  // namespace

extern "C" {

OMStatus GetNewCmdoDialog(ObjectID dialog, SInt16 number, CmdoHandlerProc handler, UInt32 userData) {
  CmdoBuildMessage m{};
  m.number = UInt16(number);
  m.handler = handler;
  m.userData = userData;
  return Send(dialog, kCmdoBuild, m);
}

OMStatus DoModalCmdoDialog(ObjectID dialog, SInt16* endingItem) {
  CmdoItemMessage m{};
  OMStatus status = Send(dialog, kCmdoRunModal, m);
  // The message starts zeroed and is read back whatever the status, so the caller gets 0 unless
  // the run wrote an item number into it.
  if (endingItem != nullptr) *endingItem = m.item;
  return status;
}

CmdoDialogState GetCmdoDialogStateHdl(ObjectID dialog) {
  CmdoStateMessage m{};
  return Send(dialog, kCmdoGetState, m) == kOMDone ? m.state : nullptr;
}

OMStatus AddGrowBoxToDCmdo(ObjectID dialog) {
  OMMessage m{dialog, 0, 0, nullptr, kCmdoAddGrowBox};
  return OMSendMessage(&m);
}

// The rectangle is emptied first, so a bad number, a push button or a list item without a list
// leaves it all zeros. A toggle has two places and answers the one that shows its present value.
void DlgGetItemRect(CmdoDialogState state, SInt16 n, Rect* rect) {
  *rect = Rect{0, 0, 0, 0};
  const CmdoItem* item = Item(state, n);
  if (item == nullptr) return;
  switch (item->kind) {
    case kCmdoPushButton: break;
    case kCmdoToggle: *rect = item->value != 0 ? item->rectOn : item->rect; break;
    case kCmdoList:
      if (item->list != nullptr) *rect = item->rect;
      break;
    default:
      // This compares kinds as numbers, so it depends on the order of the kind constants: a kind
      // added between these two gets its rectangle answered as well.
      if (item->kind >= kCmdoCheckBox && item->kind <= kCmdoComboBox) *rect = item->rect;
      break;
  }
}

void GetCustomItemsRect(CmdoDialogState state, SInt16 n, Rect* rect) {
  const CmdoItem* item = Item(state, n);
  *rect = item != nullptr && item->kind == kCmdoUserItem ? item->rect : Rect{0, 0, 0, 0};
}

ListRecord* GetItemListPtr(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  return item != nullptr && item->kind == kCmdoList ? item->list : nullptr;
}

UInt8 DlgGetCheckBox(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  return item != nullptr && (item->kind == kCmdoCheckBox || item->kind == kCmdoToggle) ? item->value : 0;
}

OMStatus DlgSetCheckBox(ObjectID dialog, SInt16 item, UInt8 value) {
  return SendItemValue(dialog, kCmdoSetCheck, item, value);
}

Boolean DlgGetRadioButton(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  return item != nullptr && item->kind == kCmdoRadioButton && item->value != 0;
}

OMStatus DlgSetRadioButton(ObjectID dialog, SInt16 item) { return SendItem(dialog, kCmdoSetRadio, item); }

// Any member of the group will do as the start. With a ring 4, 5, 6 and item 4 on, a call for 5
// looks at 5, then 6, then 4 and answers 4; with none on it comes back to 5 and answers 0. The
// guard ends the walk after itemCount + 1 steps if the links never lead back to n.
SInt16 GetGroupsSetButton(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  if (item == nullptr || (item->kind != kCmdoRadioButton && item->kind != kCmdoPictureRadio)) return 0;
  SInt16 m = n;
  for (SInt16 guard = 0; guard <= (*state)->itemCount; ++guard) {
    const CmdoItem* member = Item(state, m);
    if (member == nullptr) return 0;
    if (member->value != 0) return m;
    m = member->nextInRing;
    if (m == n) return 0;
  }
  return 0;
}

SInt16 DlgGetPopUp(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  if (item == nullptr) return 0;
  if (item->kind == kCmdoPopUpMenu || item->kind == kCmdoIconPopUp) return item->current;
  // For a combo box with an editable text this can be kNoMenuItem (-1), when the text equals no
  // line of the menu. Callers must therefore test for less than 1, not just for 0.
  if (item->kind == kCmdoComboBox) return item->comboCurrent;
  return 0;
}

OMStatus DlgSetPopUp(ObjectID dialog, SInt16 item, SInt16 menuItem) {
  CmdoPopUpMessage m{};
  m.item = item;
  m.menuItem = menuItem;
  return Send(dialog, kCmdoSetPopUp, m);
}

void DlgSetPopUpAutoSizeFlag(ObjectID dialog, SInt16 n, UInt8 flag) {
  CmdoItem* item = MutableItem(dialog, n);
  // The flag goes straight into the item and nothing is redrawn. IconPopUpBox reads it the next
  // time the box is worked out, for example on the next SetPopUp.
  if (item != nullptr && (item->kind == kCmdoPopUpMenu || item->kind == kCmdoIconPopUp)) item->autoSize = flag;
}

UInt8 DlgGetEnableState(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  return item != nullptr && (item->behavior & kCmdoEnabled) != 0 ? 1 : 0;
}

OMStatus DlgSetEnableState(ObjectID dialog, SInt16 item, UInt8 enable) {
  // Enabling sends the value 0 here, while SetCmdoItemEnabled sends 1; disabling sends 1 in both
  // forms.
  return enable ? SendItemValue(dialog, kCmdoEnable, item, 0) : SendItemValue(dialog, kCmdoDisable, item, 1);
}

OMStatus SetCmdoItemEnabled(ObjectID dialog, SInt16 item) { return SendItemValue(dialog, kCmdoEnable, item, 1); }

OMStatus SetCmdoItemDisabled(ObjectID dialog, SInt16 item) { return SendItemValue(dialog, kCmdoDisable, item, 1); }

UInt8 DlgGetItemBehavior(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  return item != nullptr ? item->behavior : 0;
}

OMStatus SetActiveDialogItem(ObjectID dialog, SInt16 item) { return SendItem(dialog, kCmdoActivateItem, item); }

OMStatus DlgSelectEditText(ObjectID dialog, SInt16 item) {
  // Focus has to come first, since the selection message names no item. The range 0 to 32767 takes
  // in the whole text; if the focus message fails, its status is answered and no selection is
  // sent.
  OMStatus status = SendItem(dialog, kCmdoFocus, item);
  if (status == kOMDone) status = SetUserEnteredTextSelection(dialog, 0, 32767);
  return status;
}

OMStatus SetUserEnteredTextSelection(ObjectID dialog, SInt16 start, SInt16 end) {
  CmdoSelectMessage m{};
  m.start = start;
  m.end = end;
  return Send(dialog, kCmdoSelectRange, m);
}

void GetUserEnteredText(ObjectID dialog, SInt16 item, Str255 text) {
  // The answer is an empty string until the text has really arrived, so each early return leaves
  // something usable. Longer texts are cut to what a Str255 holds: 300 characters become the first
  // 255.
  text[0] = 0;
  CmdoTextMessage m{};
  m.item = item;
  if (Send(dialog, kCmdoGetText, m) != kOMDone || m.text == nullptr || m.length <= 0) return;
  SInt32 n = m.length > 255 ? 255 : m.length;
  text[0] = UInt8(n);
  std::memcpy(text + 1, *m.text, size_t(n));
}

OMStatus SetUserEnteredText(ObjectID dialog, SInt16 item, ConstStr255Param text) {
  static const unsigned char kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  Str255 current;
  GetUserEnteredText(dialog, item, current);
  // The comparison takes in the length byte, so "12" compares 3 bytes and differs from "123" at
  // the first. An unchanged text sends nothing, which spares a redraw and leaves the selection
  // alone.
  if (std::memcmp(current, text, size_t(text[0]) + 1) == 0) return kOMDone;
  CmdoTextMessage m{};
  m.item = item;
  m.length = text[0];
  m.characters = text + 1;
  return Send(dialog, kCmdoSetText, m);
}

Boolean GetUserChangedText(CmdoDialogState state, SInt16 n) {
  const CmdoItem* item = Item(state, n);
  if (item == nullptr) return kFalse;
  bool field = item->kind == kCmdoEditText || item->kind == kCmdoEditTextMenu ||
               (item->kind == kCmdoComboBox && item->sourceKind == kCmdoEditTextMenu);
  return field && item->edited != 0;
}

void SetUserChangedText(ObjectID dialog, SInt16 n, UInt8 flag) {
  CmdoItem* item = MutableItem(dialog, n);
  if (item == nullptr) return;
  if (item->kind == kCmdoEditText || item->kind == kCmdoEditTextMenu ||
      (item->kind == kCmdoComboBox && item->sourceKind == kCmdoEditTextMenu)) {
    item->edited = flag;
  }
}

void SetDynamicText(ObjectID dialog, SInt16 n, ConstStr255Param text) {
  CmdoDialogRecord* d = DialogRecordOf(dialog);
  CmdoItem* item = ItemAt(d, n);
  // ItemAt answers nil for a nil record, so d can be used once the item is known. Before the
  // window is made there is no port to invalidate in, and the call does nothing.
  if (item == nullptr || item->kind != kCmdoDynamicText || text == nullptr || !d->windowMade) return;
  item->title.assign(reinterpret_cast<const char*>(text + 1), text[0]);
  item->hasDynamicText = text[0] != 0;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(DialogWindow(d));
  InvalRect(&item->rect);
  SetPort(saved);
}

Boolean GetUserEnteredDouble(ObjectID dialog, SInt16 item, double* value) {
  Finger f;
  *value = 0;
  // A missing value counts as a failure, just as text that can't be read does; the caller then
  // finds 0 in value.
  bool ok = ParseField(dialog, item, kDoubleType, &f) == kValueRead && !IsMissing(&f);
  if (ok) ConvertType(&f, value);
  DisposeFinger(&f);
  return ok;
}

Boolean GetUserModifiedDouble(ObjectID dialog, SInt16 item, double* value) {
  // An unchanged field answers true and leaves the caller's value as it was. Callers should put
  // the present value there beforehand, as true does not mean that something was stored.
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return kTrue;
  return GetUserEnteredDouble(dialog, item, value);
}

Boolean GetUserEnteredReal(ObjectID dialog, SInt16 item, float* value) {
  double d = 0;
  Boolean ok = GetUserEnteredDouble(dialog, item, &d);
  *value = float(d);
  return ok;
}

Boolean GetUserModifiedReal(ObjectID dialog, SInt16 item, float* value) {
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return kTrue;
  Finger f;
  *value = 0;
  // Parsing as a single, not through GetUserEnteredDouble, applies the checks of that type; the
  // result still passes through a double on its way out.
  bool ok = ParseField(dialog, item, kSingleType, &f) == kValueRead && !IsMissing(&f);
  if (ok) {
    double d = 0;
    ConvertType(&f, &d);
    *value = float(d);
  }
  DisposeFinger(&f);
  return ok;
}

Boolean GetUserEnteredInteger(ObjectID dialog, SInt16 item, SInt16* value) {
  Finger f;
  *value = 0;
  if (ParseField(dialog, item, kShortType, &f) != kValueRead) return kFalse;
  // The parsed number lies in the Finger's value bytes in the type asked for, here two bytes; they
  // are copied because the bytes need not be aligned for an SInt16.
  std::memcpy(value, f.value, sizeof *value);
  return kTrue;
}

Boolean GetUserEnteredLong(ObjectID dialog, SInt16 item, SInt32* value) {
  Finger f;
  *value = 0;
  if (ParseField(dialog, item, kLongType, &f) != kValueRead) return kFalse;
  std::memcpy(value, f.value, sizeof *value);
  return kTrue;
}

OMStatus SetUserEnteredInteger(ObjectID dialog, SInt16 item, SInt16 value) {
  return SetUserEnteredLong(dialog, item, value);
}

OMStatus GenSetUserEnteredDouble(ObjectID dialog, SInt16 item, double value, SInt16 flavor, SInt32 digits, UInt8 fit) {
  return SetFormatted(dialog, item, kDoubleType, &value, sizeof value, flavor, digits, fit);
}

OMStatus SetUserEnteredDouble(ObjectID dialog, SInt16 item, double value) {
  // The defaults are flavor 1, up to 9 digits and a text fitted to the item's width; the float
  // form below uses 7 digits.
  return GenSetUserEnteredDouble(dialog, item, value, 1, 9, 1);
}

OMStatus GenSetUserEnteredReal(ObjectID dialog, SInt16 item, float value, SInt16 flavor, SInt32 digits, UInt8 fit) {
  return SetFormatted(dialog, item, kSingleType, &value, sizeof value, flavor, digits, fit);
}

OMStatus SetUserEnteredReal(ObjectID dialog, SInt16 item, float value) {
  return GenSetUserEnteredReal(dialog, item, value, 1, 7, 1);
}

OMStatus SetUserEnteredLong(ObjectID dialog, SInt16 item, SInt32 value) {
  Str255 text;
  // Whole numbers skip SetFormatted: they are written out in full, whatever the width of the item.
  NumToString(value, text);
  return SetUserEnteredText(dialog, item, text);
}
}
