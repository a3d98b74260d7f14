/*
** The settings panels of the Hints window ('DCmd' 1600) and of the data
** sheets ('DCmd' -5), which their classes open from the Preferences list
** through the dialog hooks: each shows the record it is handed and, on
** OK, leaves what the user chose in it; the class puts it in force and
** writes it.
*/
#include "ui/dialog_panels.h"

#include <algorithm>

#include "dialog_hooks.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/script.h"
#include "platform/menus/menus.h"
#include "program_dialogs.h"
#include "ui/own_dialogs.h"

namespace nbdialogs {

namespace {

constexpr OSErr kUserCancelled = 5;
constexpr SInt16 kOK = 1;
constexpr SInt16 kFontMenu = 10, kSizeMenu = 11;

// The item numbers of the running panel's font and size pop-ups, 1-based. The handler's arguments
// do not carry them, so they are shared here; at 0, before the first UseFontItems, the handler
// leaves the items alone.
SInt16 gFontItem = 0, gSizeItem = 0;

/* 'DCmd' 1600. */
constexpr SInt16 kHintsPanel = 1600;
constexpr SInt16 kBalloonsItem = 3, kNotesItem = 4, kWishedItem = 6, kBeepItem = 7, kAlertsItem = 8;
constexpr SInt16 kHintFontItem = 9, kHintSizeItem = 10;

/* 'DCmd' -5. */
constexpr SInt16 kDataSetPanel = -5;
// The Enter radio buttons are consecutive items, 3 to 5, so a mode and its button differ by
// kFirstEnterItem: mode 1 is item 4.
constexpr SInt16 kFirstEnterItem = 3, kEnterModes = 3;
constexpr SInt16 kSheetFontItem = 7, kSheetSizeItem = 8, kDigitsItem = 9, kDoubtfulItem = 10, kRecalcItem = 11;

// Runs during static initialisation. The hooks in force are read first and only two are replaced,
// so those installed by others survive the write back.
[[maybe_unused]] const bool gHooksInstalled = [] {
  DialogHooks hooks{};
  InstallDialogHooks(nullptr, &hooks);
  hooks.hintSettings = RunHintSettingsDialog;
  hooks.dataSetSettings = RunDataSetSettingsDialog;
  InstallDialogHooks(&hooks, nullptr);
  return true;
}();

}  // namespace

// Call this before the dialog is built: FontPanelHandler needs both numbers at kCmdoBuilt, when it
// fills the menus.
void UseFontItems(SInt16 fontItem, SInt16 sizeItem) {
  gFontItem = fontItem;
  gSizeItem = sizeItem;
}

UInt8 FontPanelHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID) {
  // A button hit answers 0, which lets the button end the dialog; other events answer 1.
  const UInt8 otherwise = event == kCmdoButtonHit ? 0 : 1;
  // Both items are checked against the count before either is indexed, since item n sits at
  // items[n - 1].
  if (state == nullptr || gFontItem < 1 || gSizeItem < 1 || (*state)->itemCount < std::max(gFontItem, gSizeItem)) {
    return otherwise;
  }
  CmdoItem& font = (*state)->items[gFontItem - 1];
  CmdoItem& size = (*state)->items[gSizeItem - 1];
  switch (event) {
    case kCmdoBuilt:
      CopyMenu(GetMenuHandle(kFontMenu), font.menu);
      CopyMenu(GetMenuHandle(kSizeMenu), size.menu);
      return 1;
    case kCmdoMouseDown:
      // For a mouse press, `item` carries the address of the event context, not an item number.
      DlgCheckMouseInFontSize(reinterpret_cast<const EventContext*>(item), &size, &font);
      return 1;
    default: return otherwise;
  }
}

// Goes from menu line to name to font number, because a line's position in the menu says nothing
// about the font's number.
SInt16 ChosenFont(CmdoDialogState state, SInt16 item, SInt16 current) {
  if (state == nullptr || item < 1 || item > (*state)->itemCount) return current;
  const SInt16 chosen = DlgGetPopUp(state, item);
  MenuHandle fonts = (*state)->items[item - 1].menu;
  if (fonts == nullptr || chosen < 1 || chosen > CountMItems(fonts)) return current;
  Str255 name;
  GetMenuItemText(fonts, chosen, name);
  SInt16 number = current;
  GetFNum(name, &number);
  return number;
}

}  // namespace nbdialogs

using nbdialogs::OwnedDialog;

extern "C" {

// The record changes only after OK; a null record, a dialog that fails to build or any other
// ending leaves it as it was.
OSErr RunHintSettingsDialog(HintSettings* settings) {
  if (settings == nullptr) return paramErr;
  nbdialogs::UseFontItems(nbdialogs::kHintFontItem, nbdialogs::kHintSizeItem);
  OwnedDialog dialog(nbdialogs::kHintsPanel, nbdialogs::FontPanelHandler);
  if (dialog.status() != kOMDone) return OSErr(dialog.status());
  const ObjectID d = dialog.id();
  DlgSetCheckBox(d, nbdialogs::kBalloonsItem, settings->balloonsOpen != 0);
  DlgSetCheckBox(d, nbdialogs::kNotesItem, settings->notesOpen != 0);
  DlgSetCheckBox(d, nbdialogs::kWishedItem, settings->wished != 0);
  DlgSetCheckBox(d, nbdialogs::kBeepItem, settings->beepOnError != 0);
  DlgSetCheckBox(d, nbdialogs::kAlertsItem, settings->alertsToWindow != 0);
  DlgSetFontMenu(d, nbdialogs::kHintFontItem, settings->font);
  SetUserEnteredInteger(d, nbdialogs::kHintSizeItem, settings->size);
  DlgSelectEditText(d, nbdialogs::kHintSizeItem);
  if (dialog.RunModal() != nbdialogs::kOK) return nbdialogs::kUserCancelled;

  CmdoDialogState s = dialog.state();
  // Starts from the caller's record, so a value the panel cannot read keeps its old setting.
  HintSettings chosen = *settings;
  chosen.balloonsOpen = DlgGetCheckBox(s, nbdialogs::kBalloonsItem) != 0;
  chosen.notesOpen = DlgGetCheckBox(s, nbdialogs::kNotesItem) != 0;
  chosen.wished = DlgGetCheckBox(s, nbdialogs::kWishedItem) != 0;
  chosen.beepOnError = DlgGetCheckBox(s, nbdialogs::kBeepItem) != 0;
  chosen.alertsToWindow = DlgGetCheckBox(s, nbdialogs::kAlertsItem) != 0;
  chosen.font = nbdialogs::ChosenFont(s, nbdialogs::kHintFontItem, settings->font);
  SInt16 size = 0;
  // An empty, unreadable, zero or negative size keeps the previous one.
  if (GetUserEnteredInteger(d, nbdialogs::kHintSizeItem, &size) && size > 0) chosen.size = size;
  *settings = chosen;
  return noErr;
}

OSErr RunDataSetSettingsDialog(DataSetSettings* settings) {
  if (settings == nullptr) return paramErr;
  nbdialogs::UseFontItems(nbdialogs::kSheetFontItem, nbdialogs::kSheetSizeItem);
  OwnedDialog dialog(nbdialogs::kDataSetPanel, nbdialogs::FontPanelHandler);
  if (dialog.status() != kOMDone) return OSErr(dialog.status());
  const ObjectID d = dialog.id();
  /* A mode beyond the three is the Enter key's own behaviour. */
  const SInt16 mode = SInt16(std::min<UInt32>(settings->enterMode, nbdialogs::kEnterModes - 1));
  // A stored mode of 7 is cut to 2 and turns on item 5.
  DlgSetRadioButton(d, SInt16(nbdialogs::kFirstEnterItem + mode));
  DlgSetFontMenu(d, nbdialogs::kSheetFontItem, settings->font);
  SetUserEnteredInteger(d, nbdialogs::kSheetSizeItem, settings->size);
  // The field takes a signed 16-bit number; without the limit, 40000 digits would show as a
  // negative value.
  SetUserEnteredInteger(d, nbdialogs::kDigitsItem, SInt16(std::min<UInt16>(settings->digits, 32767)));
  DlgSetCheckBox(d, nbdialogs::kDoubtfulItem, settings->acceptDoubtful != 0);
  // Pop-up lines count from 1 and the stored choice from 0. The limit of 32766 leaves room for the
  // added 1 in an SInt16.
  DlgSetPopUp(d, nbdialogs::kRecalcItem, SInt16(std::min<UInt32>(settings->recalculation, 32766) + 1));
  DlgSelectEditText(d, nbdialogs::kSheetSizeItem);
  if (dialog.RunModal() != nbdialogs::kOK) return nbdialogs::kUserCancelled;

  CmdoDialogState s = dialog.state();
  DataSetSettings chosen = *settings;
  // With no button on, enterMode keeps its stored value; otherwise a stored mode above 2 comes
  // back as 2 if its button is left on.
  for (SInt16 i = 0; i < nbdialogs::kEnterModes; ++i) {
    if (DlgGetRadioButton(s, SInt16(nbdialogs::kFirstEnterItem + i))) chosen.enterMode = UInt32(i);
  }
  chosen.font = nbdialogs::ChosenFont(s, nbdialogs::kSheetFontItem, settings->font);
  SInt16 value = 0;
  // Unlike the hints panel, an unusable size does not restore the old one: it becomes 9 on a
  // Japanese system and 8 elsewhere.
  chosen.size = GetUserEnteredInteger(d, nbdialogs::kSheetSizeItem, &value) && value > 0
                    ? value
                    : SInt16(GetScriptManagerVariable(smSysScript) == smJapanese ? 9 : 8);
  // An empty or negative entry becomes 0 digits, while a typed 0 is accepted as it is.
  chosen.digits = GetUserEnteredInteger(d, nbdialogs::kDigitsItem, &value) && value >= 0 ? UInt16(value) : 0;
  chosen.acceptDoubtful = DlgGetCheckBox(s, nbdialogs::kDoubtfulItem) != 0;
  const SInt16 choice = DlgGetPopUp(s, nbdialogs::kRecalcItem);
  chosen.recalculation = choice >= 1 ? UInt32(choice - 1) : 0;
  *settings = chosen;
  return noErr;
}
}
