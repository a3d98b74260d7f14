/*
** The ruler settings dialog ('DCmd' 1103, arrange item 5): the unit, the
** subdivisions per unit and the grid and page-break colours of a view.
**
** Items: 1 OK, 2 Cancel, 3 the subdivisions (1 to 16), 4 the unit pop-up
** (inches, centimetres), 5 the page-break colour, 6 the grid colour. The
** colour items pop up the program's colour menu (menu 13). Changing the
** unit proposes its usual count until the user types one. The confirm step
** is ViewApplyRulerSettings, which keeps the count within 1..16 whatever
** the field held; a dialog that cannot be built leaves the view alone.
*/
#include <algorithm>

#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "menu_helpers.h"
#include "om_classes.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "app_shell.h"
#include "text_fitting.h"
#include "view_set.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kRulerDialog = 1103;
constexpr SInt16 kOK = 1, kCancel = 2, kCountItem = 3, kUnitItem = 4, kPageBreakItem = 5, kGridItem = 6;
constexpr SInt16 kColourMenu = 13;
constexpr SInt16 kArrangeMenu = 20, kRulerSettingsItem = 5;
constexpr SInt16 kColourNames = 610;
constexpr SInt16 kPopUpIcons = 151, kPopUpArrow = 5;
constexpr SInt16 kIconStrip = 16;
constexpr SInt32 kManyColours = 16;

// Working copy of the settings: filled from the view, edited by Handler and read back only after
// OK, so Cancel leaves the view as it was.
struct RulerDialogRecord {
  UInt32 unit;
  UInt16 subdivisions;
  RGBColor grid;
  RGBColor pageBreaks;
  // Set to 1 once the user has entered a count; from then on a unit change no longer replaces it.
  UInt8 typed;
};

/* The dialog is modal: one record at a time. */
RulerDialogRecord* gRecord = nullptr;

// Returns a reference, so ChooseColour writes the picked colour straight into the record.
RGBColor& ColourOf(RulerDialogRecord& r, SInt16 item) { return item == kGridItem ? r.grid : r.pageBreaks; }

// With 16 or more colours the item is a swatch with an arrow strip beside it; with fewer, a pop-up
// box with the name of the nearest palette colour.
void DrawColourItem(CmdoDialogState state, SInt16 item, const RGBColor& colour) {
  Rect r;
  DlgGetItemRect(state, item, &r);
  if (GetColorCount() >= kManyColours) {
    FrameShadowRect(&r);
    Rect inside = r;
    InsetRect(&inside, 1, 1);
    Rect icon = inside;
    const bool rightToLeft = OnScreenJustification(0) == -1;
    // The arrow strip sits at the trailing end of the item: on the left when text runs right to
    // left, otherwise on the right.
    if (rightToLeft) {
      icon.right = SInt16(icon.left + kIconStrip);
      inside.left = icon.right;
    } else {
      icon.left = SInt16(icon.right - kIconStrip);
      inside.right = icon.left;
    }
    RGBForeColor(&colour);
    PaintRect(&inside);
    // Back to black before the icon is plotted, or the arrow would come out in the swatch colour.
    ForeColor(blackColor);
    EraseRect(&icon);
    PlotNSICN(kPopUpIcons, kPopUpArrow, &icon, false, srcOr);
    return;
  }
  Str255 name;
  // Palette indexes count from 0 and string list entries from 1, so index 0 takes string 1.
  GetIndString(name, kColourNames, SInt16(FindNearestPaletteIndex(&colour) + 1));
  Rect box = r;
  box.right = SInt16(std::min<SInt32>(r.right, r.left + StringWidth(name) + 32));
  DrawPopUpBox(name, &box);
}

void ChooseColour(ObjectID dialog, CmdoDialogState state, SInt16 item) {
  MenuHandle menu = GetMenuHandle(kColourMenu);
  if (menu == nullptr || gRecord == nullptr) return;
  RGBColor& colour = ColourOf(*gRecord, item);
  // Menu entry and palette index differ by this offset. With fewer than 16 colours index 3 is
  // entry 4, and choosing entry 4 gives index 3 back; otherwise the two numbers are equal.
  const SInt16 fewer = GetColorCount() < kManyColours ? 1 : 0;
  const SInt16 current = SInt16(FindNearestPaletteIndex(&colour) + fewer);
  Rect r;
  DlgGetItemRect(state, item, &r);
  GrafPtr saved;
  GetPort(&saved);
  // LocalToGlobal works in the current port, so the dialog's port has to be set before the item's
  // corner is converted.
  if (WindowPtr w = GetWindowPtrFromId(dialog)) SetPort(w);
  Point corner{r.top, r.left};
  LocalToGlobal(&corner);
  // The mark stays on only while the menu is up, because the menu is shared with the rest of the
  // program.
  CheckItem(menu, current, true);
  const SInt32 chosen = PopUpMenuSelect(menu, corner.v, corner.h, current);
  CheckItem(menu, current, false);
  // The low word of the result is the chosen entry. It is 0 when the menu is left without a
  // choice, and the colour then stays.
  const SInt16 entry = SInt16(chosen & 0xFFFF);
  if (entry > 0) {
    GetPaletteRGB(&colour, SInt16(entry - fewer));
    DrawColourItem(state, item, colour);
  }
  SetPort(saved);
}

// Reads the unit first and the count second, so a count proposed for a new unit is read back from
// the field into the record in the same call.
void ItemHit(ObjectID dialog, CmdoDialogState state) {
  RulerDialogRecord& r = *gRecord;
  const SInt16 choice = DlgGetPopUp(state, kUnitItem);
  const UInt32 unit = choice > 0 ? UInt32(choice - 1) : r.unit;
  // Compared before r.unit is overwritten below. Going from inches to centimetres puts 5 in the
  // field, going back puts 8.
  if (unit != r.unit && r.typed == 0) {
    SetUserEnteredInteger(dialog, kCountItem, unit == 0 ? 8 : 5);
    DlgSelectEditText(dialog, kCountItem);
  }
  r.unit = unit;
  SInt16 count = 0;
  // An empty field, or a count of 0 or less, keeps the last good count. A large one such as 40 is
  // stored as it is and limited only when the dialog is confirmed.
  if (GetUserEnteredInteger(dialog, kCountItem, &count) && count > 0) {
    if (UInt16(count) != r.subdivisions && GetUserChangedText(state, kCountItem)) r.typed = 1;
    r.subdivisions = UInt16(count);
  }
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  // Without a record, or with fewer items than the grid colour's number, no item is touched; a
  // button hit then gets the same 0 that OK and Cancel give.
  if (gRecord == nullptr || state == nullptr || (*state)->itemCount < kGridItem) {
    return event == kCmdoButtonHit ? 0 : 1;
  }
  switch (event) {
    case kCmdoBuilt:
      DlgSetPopUp(dialog, kUnitItem, SInt16(gRecord->unit + 1));
      SetUserEnteredInteger(dialog, kCountItem, SInt16(gRecord->subdivisions));
      DlgSelectEditText(dialog, kCountItem);
      return 1;
    case kCmdoUpdateBegins:
      DrawColourItem(state, kGridItem, gRecord->grid);
      DrawColourItem(state, kPageBreakItem, gRecord->pageBreaks);
      return 1;
    case kCmdoMouseDown: {
      // For a mouse-down the item argument carries a pointer to the event context, not an item
      // number.
      const auto* context = reinterpret_cast<const EventContext*>(item);
      if (context == nullptr) return 1;
      for (SInt16 colourItem : {kPageBreakItem, kGridItem}) {
        Rect r;
        DlgGetItemRect(state, colourItem, &r);
        if (PtInRect(context->local, &r)) {
          ChooseColour(dialog, state, colourItem);
          return 0;
        }
      }
      return 1;
    }
    case kCmdoItemHit: ItemHit(dialog, state); return 1;
    case kCmdoButtonHit: return item == kOK || item == kCancel ? 0 : 1;
    default: return 1;
  }
}

}  // namespace

// Runs the dialog on a local record and applies it after OK. A second call while one is open
// returns at once, since both would share gRecord.
extern "C" void ViewRulerSettingsDialog(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature || gRecord != nullptr) return;
  RulerDialogRecord record{view->rulers.unit, view->rulers.subdivisions, view->rulers.gridColour,
                           view->rulers.pageBreakColour, 0};
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return;
  // Set before the dialog is built, because Handler needs the record to fill in the items. It
  // points to a local variable, so it must be cleared before this function returns.
  gRecord = &record;
  SInt16 ending = 0;
  if (GetNewCmdoDialog(dialog, kRulerDialog, Handler, 0) == kOMDone && DoModalCmdoDialog(dialog, &ending) == kOMDone &&
      ending == kOK) {
    /* The field's last word counts even when no item hit followed it. */
    if (OMValidObjectID(dialog)) {
      SInt16 count = 0;
      if (GetUserEnteredInteger(dialog, kCountItem, &count) && count > 0) record.subdivisions = UInt16(count);
    }
    if (view->port != nullptr) SetPort(view->port);
    /* One undoable step, named after the menu item, when the settings
       differ; they are applied even when no transaction can begin. */
    const ViewRulerSettings& s = view->rulers;
    auto same = [](const RGBColor& a, const RGBColor& b) {
      return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    // Limited before the comparison, so that 40 typed over a current 16 counts as no change and
    // makes no undo step.
    const UInt16 count = std::clamp<UInt16>(record.subdivisions, kMinSubdivisions, kMaxSubdivisions);
    if (s.unit != record.unit || s.subdivisions != count || !same(s.gridColour, record.grid) ||
        !same(s.pageBreakColour, record.pageBreaks)) {
      Str255 name;
      GetMenuIDItemText(kArrangeMenu, kRulerSettingsItem, name);
      const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
      // Emitted before the settings are applied, so that the undo step holds the old ones.
      if (own) EmitViewSetChange(view->viewObject);
      ViewApplyRulerSettings(view, record.unit, count, record.grid, record.pageBreaks);
      if (own) EndWindowTransaction(view->viewObject);
    }
  }
  gRecord = nullptr;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
}
