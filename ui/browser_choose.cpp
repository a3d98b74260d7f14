/*
** Choosing one variable of the front data set in a modal dialog ('DCmd'
** 2000) that shows an embedded variables browser: OK (item 1) stays
** disabled until a line is selected, a double click on a line ends the
** dialog with its variable, and a variable of an appearance the caller does
** not accept keeps the dialog open with a hint naming the accepted ones.
**
** The dialog's user data is 32 bits, too narrow for an address, so the
** running choices are kept here by dialog.
*/
#include <map>

#include "app_shell.h"
#include "application_object.h"
#include "browsers.h"
#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "hints.h"
#include "om_classes.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "ui/browser_internal.h"
#include "variables.h"
#include "window_class.h"
#include "window_transactions.h"
#include "view_front_target.h"

namespace {

constexpr SInt16 kChooseDialog = 2000;
constexpr SInt16 kOkItem = 1;
constexpr SInt16 kPromptItem = 3;
constexpr SInt16 kBrowserItem = 4;
constexpr SInt16 kBrowserTextSize = 9;
constexpr SInt16 kRefusedText = 5;
constexpr SInt16 kOneAccepted = 6;
constexpr SInt16 kSeveralAccepted = 7;
constexpr SInt16 kJoinNames = 8;
constexpr SInt16 kRefusalFrame = 9;
/* Names of the appearances 0, 1, 2 in the browsers' list. */
constexpr SInt16 kAppearanceNames = 8;
constexpr UInt32 kAppearanceCount = 3;

// The running state of one dialog. Bit n of accepted stands for appearance n, so 5 (binary 101)
// accepts appearances 0 and 2 and refuses 1. A chosen of 0 means no variable.
struct VariableChoice {
  ObjectID chosen = 0;
  UInt8 accepted = 0;
  ObjectID browser = 0;
};

// ChooseHandler holds a reference into this map while it works. A std::map keeps its nodes in
// place, so adding another dialog's entry leaves that reference valid.
std::map<ObjectID, VariableChoice> gChoices;

// Builds the hint in two stages: the refusal text with the accepted names appended, then the whole
// put into a frame string. A mask with none of the three bits set gives the refusal text alone.
void ShowRefusal(UInt8 accepted) {
  Str255 text, piece;
  GetIndString(text, nbbrowse::kChooseStrings, kRefusedText);
  UInt32 count = 0;
  // Counts the accepted appearances to choose between the singular and plural wording: 5 gives 2
  // and takes the plural, 4 gives 1 and takes the singular.
  for (UInt32 n = 0; n < kAppearanceCount; ++n) count += (accepted >> n) & 1;
  if (count > 0) {
    GetIndString(piece, nbbrowse::kChooseStrings, count == 1 ? kOneAccepted : kSeveralAccepted);
    MyConCat(text, piece);
    Str255 names = {0}, join;
    GetIndString(join, nbbrowse::kChooseStrings, kJoinNames);
    for (UInt32 n = 0; n < kAppearanceCount; ++n) {
      if (((accepted >> n) & 1) == 0) continue;
      Str255 name;
      GetIndString(name, nbbrowse::kBrowserStrings, SInt16(kAppearanceNames + n));
      // The names are folded from the left: the first is copied as it is, and each later one is
      // joined to the text so far. Mask 7 gives name 0 joined with name 1, and that result joined
      // with name 2.
      if (names[0] == 0) {
        PStrCopy(name, names, sizeof(Str255));
      } else {
        Str255 joined;
        nbbrowse::FillPlaceholders(join, names, name, joined);
        PStrCopy(joined, names, sizeof(Str255));
      }
    }
    MyConCat(text, names);
  }
  GetIndString(piece, nbbrowse::kChooseStrings, kRefusalFrame);
  Str255 framed;
  nbbrowse::FillPlaceholders(piece, text, nullptr, framed);
  DisplayAlertHint(framed[0], framed + 1);
}

// Returns the variable on the first selected line. A result of 0 with failed unset means that no
// line is selected or that the line holds no variable; failed is set when the tile or its
// selection could not be read.
ObjectID FirstSelectedVariable(ObjectID browser, bool* failed) {
  *failed = false;
  ObjectID tile = 0;
  GrazerObjectMessage q{};
  q.header.target = browser;
  q.header.code = kGrazerGetTile;
  if (OMSendMessage(&q.header) == kOMDone) tile = q.object;
  UInt16 count = 0;
  Handle lines = nullptr;
  if (tile == 0 || ReturnCurrentListSelection(tile, &count, &lines) != kOMDone) {
    *failed = true;
    return 0;
  }
  // The line number is taken out of the handle before the handle is disposed of below.
  const SInt16 line = count > 0 && lines != nullptr ? SInt16(*reinterpret_cast<UInt32*>(*lines)) : 0;
  if (lines != nullptr) DisposeHandle(lines);
  return line == 0 ? 0 : GrazerGetLineVariable(browser, line);
}

// OK follows the selection count. A browser that has no tile, or does not answer, counts as having
// nothing selected.
void FollowSelection(ObjectID dialog, ObjectID browser) {
  GrazerObjectMessage q{};
  q.header.target = browser;
  q.header.code = kGrazerGetTile;
  const bool any = OMSendMessage(&q.header) == kOMDone && q.object != 0 && ReturnListLineSelectedCount(q.object) > 0;
  any ? SetCmdoItemEnabled(dialog, kOkItem) : SetCmdoItemDisabled(dialog, kOkItem);
}

// Success is 1 here and failure 0. The transaction begun first is ended by the disposing event in
// ChooseHandler.
UInt8 Built(ObjectID dialog, CmdoDialogState state, VariableChoice& c) {
  if (BeginNonUndoableWindowTransaction(dialog) != noErr) return 0;
  if (AttachVariableBrowserToDialog(GetWindowPtrFromId(dialog), &c.browser) != kOMDone) return 0;
  Rect r;
  DlgGetItemRect(state, kBrowserItem, &r);
  BrowserTileSetRect(c.browser, &r);
  /* Clicks may come before the first update: the list is filled now. */
  GrazerRefreshNow(c.browser, dialog);
  return 1;
}

// A press outside the browser item returns 1, as do events without a case in ChooseHandler; a
// press inside is handed to the browser and returns 0.
UInt8 MouseDown(ObjectID dialog, CmdoDialogState state, VariableChoice& c, EventContext* context) {
  Rect r;
  DlgGetItemRect(state, kBrowserItem, &r);
  if (context == nullptr || !PtInRect(context->local, &r)) return 1;
  SInt16 font = 0, size = 0;
  GetAppFontAndSize(&font, &size);
  TextFont(font);
  TextSize(kBrowserTextSize);
  MouseOnBrowserTile(c.browser, context);
  // The dialog id is tested again after the browser has handled the press, because the next step
  // changes an item of that dialog.
  if (OMValidObjectID(dialog)) FollowSelection(dialog, c.browser);
  return 0;
}

// A result of 1 keeps the dialog open, which happens when nothing is selected and when the
// variable is refused. Other buttons get 0 and leave the choice untouched.
UInt8 ButtonHit(VariableChoice& c, SInt16 button) {
  if (button != kOkItem) return 0;
  bool failed = false;
  const ObjectID v = FirstSelectedVariable(c.browser, &failed);
  if (failed) return 0;
  if (v == 0) return 1;
  const UInt32 appearance = GetVariableAppearance(v);
  // The range test comes first so that the shift stays within the three known appearances. With
  // accepted 2 (binary 10), appearance 1 passes, appearance 0 fails, and 3 or more is refused
  // without shifting.
  if (appearance >= kAppearanceCount || ((c.accepted >> appearance) & 1) == 0) {
    c.chosen = 0;
    ShowRefusal(c.accepted);
    return 1;
  }
  c.chosen = v;
  return 0;
}

// The dialog is the browser's source, so the browser sends it the browse request on each refresh
// and the usage list when a line is used.
UInt8 Foreign(ObjectID dialog, CmdoDialogState state, VariableChoice& c, OMMessage* m) {
  if (m->code == kBrowseRequest) {
    auto& q = OMArgs<BrowseRequestMessage>(m);
    // With offersChoice set, the browser manages its own listed object and shows a pop-up of the
    // candidates. There is no button table, and made is 0 because nothing has to be adopted or
    // disposed of.
    q.offersChoice = 1;
    q.listed = FindWindowObjectOfClass(kTDataSetClass);
    q.buttonCount = 0;
    q.buttons = nullptr;
    q.made = 0;
    return 0;
  }
  if (m->code == kBrowseUseVariables) {
    const auto& u = OMArgs<BrowseUseVariablesMessage>(m);
    VarUsageEntry e{};
    // The first usage entry is the choice; without one the earlier choice stays.
    if (!GetUsageEntry(u.usage, 1, &e)) return 0;
    c.chosen = e.variable;
    SetCmdoItemEnabled(dialog, kOkItem);
    if (state != nullptr && (*state)->itemCount >= kOkItem) {
      // Dialog items count from 1 and the array from 0, so OK (item 1) is items[0].
      if (ControlHandle ok = (*state)->items[kOkItem - 1].control) FlashButton(ok);
      (*state)->endingItem = kOkItem;
    }
    return 0;
  }
  return 1;
}

// The meaning of item depends on the event: an EventContext pointer for mouse, activate and
// balloon events, a button number for a hit, and a message pointer for a foreign message.
UInt8 ChooseHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  VariableChoice& c = gChoices[dialog];
  switch (event) {
    case kCmdoBuilt: return Built(dialog, state, c);
    case kCmdoDisposing:
      // The browser is disposed of before the transaction that Built began is ended.
      if (c.browser != 0 && OMValidObjectID(c.browser)) OMDisposeObject(&c.browser);
      EndWindowTransaction(dialog);
      return 1;
    case kCmdoMouseDown: return MouseDown(dialog, state, c, reinterpret_cast<EventContext*>(item));
    case kCmdoActivate: {
      const auto* context = reinterpret_cast<const EventContext*>(item);
      ObjectID tile = 0;
      GrazerObjectMessage q{};
      q.header.target = c.browser;
      q.header.code = kGrazerGetTile;
      if (OMSendMessage(&q.header) == kOMDone) tile = q.object;
      // A hidden tile keeps its state. For others, a missing event context counts as activation.
      if (tile != 0 && BrowserTileReturnActivation(tile) != kTileHidden) {
        const bool active = context == nullptr || (context->event.modifiers & activeFlag) != 0;
        BrowserTileSetActivation(tile, active ? kTileActive : kTileInactive);
      }
      return 1;
    }
    case kCmdoUpdateBegins: DrawBrowserTile(c.browser); return 1;
    case kCmdoButtonHit: return ButtonHit(c, SInt16(item));
    case kCmdoBalloon: {
      auto* context = reinterpret_cast<EventContext*>(item);
      Rect r;
      DlgGetItemRect(state, kBrowserItem, &r);
      if (context == nullptr || !PtInRect(context->local, &r)) return 1;
      // The browser passes the help request on to its tile, which knows what lies under the mouse.
      TileEventMessage h{};
      h.header.target = c.browser;
      h.header.code = kWinPointHelp;
      h.context = context;
      OMSendMessage(&h.header);
      return 0;
    }
    case kCmdoForeignMessage: return Foreign(dialog, state, c, reinterpret_cast<OMMessage*>(item));
    default: return 1;
  }
}

}  // namespace

// Returns the chosen variable, or 0 when the user cancels, no data set gets opened or the dialog
// cannot be made.
extern "C" ObjectID GetUserSpecifiedVariable(ConstStr255Param prompt, UInt8 accepted) {
  if (FindWindowObjectOfClass(kTDataSetClass) == 0) {
    Str255 text, name, filled;
    GetIndString(text, nbbrowse::kBrowserStrings, nbbrowse::kOpenPrompt);
    GetClassDisplayName(kTDataSetClass, name);
    nbbrowse::FillPlaceholders(text, name, nullptr, filled);
    Boolean flag = false;
    ObjectID opened = 0;
    {
      /* The data set opens behind the view the pick was asked from. */
      FrontViewSearch behindTheView;
      opened = DoOpenItem(kTDataSetClass, filled, nullptr, &flag);
    }
    if (opened == 0) return 0;
    // What was opened need not have brought up a data set window, so the search is repeated before
    // the dialog is built.
    if (FindWindowObjectOfClass(kTDataSetClass) == 0) return 0;
  }
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  // The entry has to exist before GetNewCmdoDialog, since the handler works on it from its first
  // event and accepted is set nowhere else.
  gChoices[dialog] = VariableChoice{0, accepted, 0};
  ObjectID result = 0;
  SInt16 ending = 0;
  if (GetNewCmdoDialog(dialog, kChooseDialog, ChooseHandler, 0) == kOMDone) {
    SetCmdoItemDisabled(dialog, kOkItem);
    SetDynamicText(dialog, kPromptItem, prompt);
    if (DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kOkItem) result = gChoices[dialog].chosen;
  }
  // The id is kept apart because OMDisposeObject gets the address of dialog. The entry is erased
  // after the disposal: the disposing event looks it up with operator[], which would create it
  // again if it were already gone.
  const ObjectID made = dialog;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  gChoices.erase(made);
  return result;
}
