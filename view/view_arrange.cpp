/*
** Aligning the selected items of a view to its grid (arrange item 6), and
** the arrange dialog ('DCmd' 1105) that lays the items out again.
**
** Each selected item whose bounds' top-left is off the grid is moved onto
** it with its size kept, through message 548 so that the item records its
** own undo; the whole command is one window transaction named after the
** menu item, and nothing is done when that transaction cannot begin.
**
** The arrange dialog's items: 1 OK, 2 Cancel, 3 allow page breaks inside
** an item, 4 align to the left margin, 5 the method pop-up (by position, by
** analysis), 6 and 7 the vertical and horizontal spacing in ruler units, 9
** and 10 the unit's name beside them. The spacings start at a quarter inch
** or one centimetre and become pixels through the ruler's scale. The
** dialog is modal, so its handler finds the view and the settings in a file
** variable: the dialog's user data is 32 bits and cannot carry an address.
*/
#include <algorithm>

#include "cmdo_dialogs.h"
#include "menu_helpers.h"
#include "om_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kArrangeMenu = 20;
constexpr SInt16 kAlignToGridItem = 6;

constexpr SInt16 kArrangeDialog = 1105;
constexpr SInt16 kUnitNames = 20052;
enum : SInt16 {
  kArrangeOK = 1,
  kArrangeCancel = 2,
  kPageBreaksBox = 3,
  kAlignLeftBox = 4,
  kMethodPopUp = 5,
  kVerticalField = 6,
  kHorizontalField = 7,
  kVerticalUnit = 9,
  kHorizontalUnit = 10,
};
constexpr float kInchSpacing = 0.25f;
constexpr float kCentimetreSpacing = 1.0f;

struct ArrangeSession {
  const ViewRecord* view;
  ArrangeSettings settings;
};
ArrangeSession* gSession = nullptr;

/* A spacing typed in ruler units, in whole pixels; an unreadable field
   keeps the spacing it had. */
void ReadSpacing(const ViewRecord* view, ObjectID dialog, SInt16 item, SInt16* pixels) {
  float units = 0;
  if (!GetUserEnteredReal(dialog, item, &units)) return;
  const SInt32 rounded = FixRound(X2Fix(Fix2X(view->rulers.pixelsPerUnit) * double(units)));
  *pixels = SInt16(std::clamp<SInt32>(rounded, INT16_MIN, INT16_MAX));
}

UInt8 ArrangeHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (gSession == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt:
      ViewSetUpArrangeDialog(gSession->view, dialog);
      ViewReadArrangeDialog(gSession->view, dialog, &gSession->settings);
      return 1;
    case kCmdoItemHit: ViewReadArrangeDialog(gSession->view, dialog, &gSession->settings); return 1;
    case kCmdoButtonHit: return item == kArrangeOK || item == kArrangeCancel ? 0 : 1;
    default: return 1;
  }
}

struct SnapWalk {
  ViewRecord* view;
};

SInt16 SnapOne(ObjectID item, void* data) {
  ViewRecord* view = static_cast<SnapWalk*>(data)->view;
  ItemRectMessage bounds{};
  bounds.header.target = item;
  bounds.header.code = kItemGetBounds;
  if (OMSendMessage(&bounds.header) != kOMDone) return 0;
  Rect snapped = bounds.rect;
  ViewSnapRectToGrid(view, &snapped);
  if (snapped.top == bounds.rect.top && snapped.left == bounds.rect.left) return 0;
  ViewInvalRect(view, &bounds.rect);
  ViewInvalRect(view, &snapped);
  ItemMappingMessage move{};
  move.header.target = item;
  move.header.code = kItemMapByUser;
  MappingInit(&move.mapping, &bounds.rect, &snapped);
  OMSendMessage(&move.header);
  return 0;
}

}  // namespace

extern "C" void ViewSnapSelectionToGrid(ViewRecord* view, Boolean ownTransaction) {
  if (view == nullptr || view->signature != kViewSignature || view->pageComposite == 0) return;
  ItemWordMessage count{};
  count.header.target = view->pageComposite;
  count.header.code = kComSelectedCount;
  if (OMSendMessage(&count.header) != kOMDone || count.value == 0) return;
  if (ownTransaction) {
    Str255 name;
    GetMenuIDItemText(kArrangeMenu, kAlignToGridItem, name);
    if (BeginWindowTransaction(view->viewObject, name) != noErr) return;
  }
  if (view->port != nullptr) SetPort(view->port);
  ViewBeginDrawing(view);
  SnapWalk walk{view};
  ComWalkMessage selected{};
  selected.header.target = view->pageComposite;
  selected.header.code = kComWalk;
  selected.ownList = 1;
  selected.callback = SnapOne;
  selected.data = &walk;
  OMSendMessage(&selected.header);
  ViewEndDrawing(view);
  if (ownTransaction) EndWindowTransaction(view->viewObject);
}

extern "C" void ViewSetUpArrangeDialog(const ViewRecord* view, ObjectID dialog) {
  if (view == nullptr || view->signature != kViewSignature) return;
  DlgSetPopUp(dialog, kMethodPopUp, 1);
  const bool centimetres = view->rulers.unit == 1;
  const float spacing = centimetres ? kCentimetreSpacing : kInchSpacing;
  Str255 unit;
  GetIndString(unit, kUnitNames, centimetres ? 2 : 1);
  SetUserEnteredReal(dialog, kVerticalField, spacing);
  SetUserEnteredReal(dialog, kHorizontalField, spacing);
  SetDynamicText(dialog, kVerticalUnit, unit);
  SetDynamicText(dialog, kHorizontalUnit, unit);
  DlgSetCheckBox(dialog, kPageBreaksBox, view->rulers.pageBreaksShown == 0 ? 1 : 0);
  DlgSelectEditText(dialog, kVerticalField);
}

extern "C" void ViewReadArrangeDialog(const ViewRecord* view, ObjectID dialog, ArrangeSettings* settings) {
  if (view == nullptr || view->signature != kViewSignature || settings == nullptr) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (state == nullptr) return;
  settings->method = SInt32(DlgGetPopUp(state, kMethodPopUp)) - 1;
  ReadSpacing(view, dialog, kVerticalField, &settings->verticalSpacing);
  ReadSpacing(view, dialog, kHorizontalField, &settings->horizontalSpacing);
  settings->allowPageBreaks = DlgGetCheckBox(state, kPageBreaksBox) != 0 ? 1 : 0;
  settings->alignLeft = DlgGetCheckBox(state, kAlignLeftBox) != 0 ? 1 : 0;
}

extern "C" void DoArrangeItemsDialog(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature || gSession != nullptr) return;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return;
  ArrangeSession session{view, ArrangeSettings{}};
  gSession = &session;
  SInt16 ending = 0;
  const bool ok = GetNewCmdoDialog(dialog, kArrangeDialog, ArrangeHandler, 0) == kOMDone &&
                  DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kArrangeOK;
  /* The fields' last word counts even when no item hit followed it. */
  if (ok && OMValidObjectID(dialog)) ViewReadArrangeDialog(view, dialog, &session.settings);
  gSession = nullptr;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  if (ok) ViewArrangeItems(view, &session.settings);
}
