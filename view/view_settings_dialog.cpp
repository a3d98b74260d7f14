/*
** The view settings dialog ('DCmd' 1104, the view class's first
** preference topic): the text font and size of new views and the class's
** switches, kept in the 18-byte 'VIEW' class settings.
**
** The dialog works on a copy of the record; only OK touches the class
** settings, which are then written to the preferences file (read again at
** the next start) and the maximum drawing area is recomputed from them,
** since the small-area switch changes it. Views that exist keep their
** fonts. A size that is not a whole number of at least 4 is ignored.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"

namespace {

constexpr SInt16 kSettingsDialog = 1104;
constexpr SInt16 kOK = 1, kCancel = 2;
// The four switches are consecutive both as dialog items (4 to 7) and as record bytes (12 to 15),
// and Fill and ReadBack pair them by one index: item 6 is byte 14. Moving one side means moving
// the other.
constexpr SInt16 kSizeItem = 3, kFontItem = 8, kFirstSwitchItem = 4, kObjectClipboardItem = 13;
constexpr SInt16 kPlainDoubleClickItem = 9, kModifiedDoubleClickItem = 10;
constexpr SInt16 kFontMenu = 10, kSizeMenu = 11;
constexpr SInt16 kSmallestSize = 4;
constexpr size_t kFontAt = 8, kSizeAt = 10, kFirstSwitchAt = 12, kPlainDoubleClickAt = 16, kObjectClipboardAt = 17;
constexpr SInt16 kTopicNames = 1110, kViewTopicName = 1;
enum : UInt16 { kSettingsTopic = 1, kPaletteColorsTopic = 2 };

// The working copy, a local array of ViewSettingsDialog, reachable here because Handler has no
// parameter for it. Fill shows it when the dialog is built, ReadBack updates it at item hits and
// after OK, and ViewSettingsConfirm stores it. Non-null also means that a settings dialog is
// running, so it must be null again before that array goes out of scope.
UInt8* gRecord = nullptr;

CmdoItem* ItemOf(CmdoDialogState state, SInt16 item) {
  if (state == nullptr || item < 1 || item > (*state)->itemCount) return nullptr;
  return &(*state)->items[size_t(item - 1)];
}

void Fill(ObjectID dialog, CmdoDialogState state) {
  const UInt8* r = gRecord;
  if (CmdoItem* font = ItemOf(state, kFontItem)) CopyMenu(GetMenuHandle(kFontMenu), font->menu);
  if (CmdoItem* size = ItemOf(state, kSizeItem)) CopyMenu(GetMenuHandle(kSizeMenu), size->menu);
  DlgSetFontMenu(dialog, kFontItem, nble::GetI16(r + kFontAt));
  SetUserEnteredInteger(dialog, kSizeItem, nble::GetI16(r + kSizeAt));
  DlgSelectEditText(dialog, kSizeItem);
  for (SInt16 k = 0; k < 4; ++k) DlgSetCheckBox(dialog, SInt16(kFirstSwitchItem + k), r[kFirstSwitchAt + k]);
  DlgSetCheckBox(dialog, kObjectClipboardItem, r[kObjectClipboardAt]);
  // Two radio buttons show one byte: non-zero selects item 9, zero selects item 10. ReadBack
  // writes 1 or 0 by the same rule.
  DlgSetRadioButton(dialog, r[kPlainDoubleClickAt] != 0 ? kPlainDoubleClickItem : kModifiedDoubleClickItem);
}

void ReadBack(ObjectID dialog, CmdoDialogState state) {
  UInt8* r = gRecord;
  const CmdoItem* font = ItemOf(state, kFontItem);
  const SInt16 chosen = DlgGetPopUp(state, kFontItem);
  // No choice, or one past the end of the menu, leaves the font in the record unchanged.
  if (font != nullptr && font->menu != nullptr && chosen >= 1 && chosen <= CountMItems(font->menu)) {
    Str255 name;
    GetMenuItemText(font->menu, chosen, name);
    // The record holds a font number but the menu gives a row, so the row's name links the two.
    // Starting from the stored number keeps the present font if the lookup leaves its result
    // alone.
    SInt16 number = nble::GetI16(r + kFontAt);
    GetFNum(name, &number);
    nble::PutI16(r + kFontAt, number);
  }
  SInt16 size = 0;
  if (GetUserEnteredInteger(dialog, kSizeItem, &size) && size >= kSmallestSize) nble::PutI16(r + kSizeAt, size);
  for (SInt16 k = 0; k < 4; ++k) r[kFirstSwitchAt + k] = DlgGetCheckBox(state, SInt16(kFirstSwitchItem + k)) != 0;
  r[kObjectClipboardAt] = DlgGetCheckBox(state, kObjectClipboardItem) != 0;
  r[kPlainDoubleClickAt] = GetGroupsSetButton(state, kPlainDoubleClickItem) == kPlainDoubleClickItem ? 1 : 0;
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  // Item 13 is the highest number used here, so a shorter item list is refused as a whole. Button
  // hits then answer 0, the same answer OK and Cancel get.
  if (gRecord == nullptr || state == nullptr || (*state)->itemCount < kObjectClipboardItem) {
    return event == kCmdoButtonHit ? 0 : 1;
  }
  switch (event) {
    case kCmdoBuilt: Fill(dialog, state); return 1;
    case kCmdoMouseDown:
      // For a mouse-down, item carries a pointer to the event context; for a button hit it is the
      // item number.
      DlgCheckMouseInFontSize(reinterpret_cast<const EventContext*>(item), ItemOf(state, kSizeItem),
                              ItemOf(state, kFontItem));
      return 1;
    case kCmdoItemHit: ReadBack(dialog, state); return 1;
    case kCmdoButtonHit: return item == kOK || item == kCancel ? 0 : 1;
    default: return 1;
  }
}

}  // namespace

extern "C" {

OMStatus ViewSettingsConfirm(const UInt8 record[kViewSettingsBytes]) {
  if (record == nullptr) return paramErr;
  Handle settings = ViewClassSettings();
  // The size must match exactly, because the copy below writes all the bytes of the record into
  // the handle's block.
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) != Size(kViewSettingsBytes)) {
    return nilHandleErr;
  }
  std::memcpy(*settings, record, kViewSettingsBytes);
  const OMStatus status = ViewWriteClassSettings(settings);
  // Runs after the copy so that the limits come from the new switches, and whatever the write
  // returned: on a failed write the new settings still hold in memory and the caller gets the
  // status.
  SetViewDrawingLimits(nullptr);
  return status;
}

void ViewSettingsDialog(void) {
  Handle settings = ViewClassSettings();
  // A non-null gRecord means the dialog is already up; a second one would replace the first one's
  // working copy.
  if (gRecord != nullptr || settings == nullptr || *settings == nullptr ||
      GetHandleSize(settings) != Size(kViewSettingsBytes)) {
    return;
  }
  UInt8 record[kViewSettingsBytes];
  std::memcpy(record, *settings, sizeof record);
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return;
  gRecord = record;
  SInt16 ending = 0;
  if (GetNewCmdoDialog(dialog, kSettingsDialog, Handler, 0) == kOMDone &&
      DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kOK) {
    // Reads the controls once more, so that an edit that raised no item hit still counts. It needs
    // the dialog's state and therefore comes before the disposal.
    ReadBack(dialog, GetCmdoDialogStateHdl(dialog));
    (void)ViewSettingsConfirm(record);
  }
  // Cleared before the dialog goes, so a Handler call during disposal takes the early exit instead
  // of touching the record.
  gRecord = nullptr;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
}

OMStatus ViewPreferenceTopics(OMMessage* message) {
  return AnswerOnePreferenceTopic(&OMArgs<OMPreferencePanelsMessage>(message), kTopicNames, kViewTopicName);
}

OMStatus ViewPreferenceDialog(OMMessage* message) {
  // An unknown panel number opens nothing but is still answered as done.
  switch (OMArgs<OMShowPreferencePanelMessage>(message).panel) {
    case kSettingsTopic: ViewSettingsDialog(); break;
    case kPaletteColorsTopic: ViewPaletteColorsDialog(); break;
    default: break;
  }
  return kOMDone;
}

}  // extern "C"
