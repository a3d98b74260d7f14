/*
** The align dialog of a view ('DCmd' 1106): a mode and a choice for each
** direction, and a preview of four sample shapes arranged by the current
** choices. OK moves the view's selected items (AlignSelectedItems); any
** other ending changes nothing.
**
** The dialog is modal, so one runs at a time and the handler finds the
** settings it fills in a file variable: the dialog's user data is 32 bits
** and cannot carry their address.
*/
#include <algorithm>

#include "cmdo_dialogs.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_classes.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "view_text.h"
#include "window_class.h"

namespace {

constexpr SInt16 kAlignDialog = 1106;
constexpr SInt16 kChoiceNames = 1114;
constexpr SInt16 kFirstVerticalChoice = 2;
constexpr SInt16 kFirstHorizontalChoice = 7;
constexpr SInt16 kOKItem = 1;
constexpr SInt16 kCancelItem = 2;
constexpr SInt16 kVerticalMode = 3;
constexpr SInt16 kVerticalChoice = 4;
constexpr SInt16 kHorizontalMode = 5;
constexpr SInt16 kHorizontalChoice = 6;
constexpr SInt16 kPreviewItem = 7;
constexpr SInt16 kPreviewCorner = 10;

AlignSettings* gSettings = nullptr;

/* The choices a mode offers: distribute all four, align the edges and the
   centres, none nothing. */
UInt32 ChoiceCount(UInt32 mode) {
  switch (mode) {
    case kAlignModeDistribute: return 4;
    case kAlignModeAlign: return 3;
    default: return 0;
  }
}

MenuHandle ItemMenu(CmdoDialogState state, SInt16 item) {
  if (state == nullptr || *state == nullptr || item < 1 || size_t(item) > (*state)->items.size()) return nullptr;
  return (*state)->items[size_t(item - 1)].menu;
}

void SetChoiceMenu(ObjectID dialog, CmdoDialogState state, SInt16 item, UInt32 mode, SInt16 firstName) {
  MenuHandle menu = ItemMenu(state, item);
  if (menu == nullptr) return;
  while (CountMItems(menu) > 0) DeleteMenuItem(menu, 1);
  const UInt32 count = ChoiceCount(mode);
  for (UInt32 i = 0; i < count; ++i) {
    Str255 text;
    GetIndString(text, kChoiceNames, SInt16(firstName + SInt16(i)));
    /* Appended blank, then named: the name is shown as written, never read
       for menu item markup. */
    const Str255 blank = {1, ' '};
    AppendMenu(menu, blank);
    SetMenuItemText(menu, CountMItems(menu), text);
  }
  (void)DlgSetItemMenu(dialog, item, menu);
  (void)DlgSetPopUp(dialog, item, 1);
  (void)DlgSetEnableState(dialog, item, count > 0 ? 1 : 0);
}

/* A pop-up's value as a zero-based index, kept below `limit`. */
UInt32 PopUpIndex(CmdoDialogState state, SInt16 item, UInt32 limit) {
  const SInt16 value = DlgGetPopUp(state, item);
  if (value < 1 || limit == 0) return 0;
  return std::min<UInt32>(UInt32(value - 1), limit - 1);
}

void ReadAxis(ObjectID dialog, SInt16 modeItem, SInt16 choiceItem, SInt16 firstName, UInt32* mode, UInt32* choice) {
  const UInt32 now = PopUpIndex(GetCmdoDialogStateHdl(dialog), modeItem, 3);
  if (now != *mode) {
    SetChoiceMenu(dialog, GetCmdoDialogStateHdl(dialog), choiceItem, now, firstName);
    *mode = now;
  }
  *choice = PopUpIndex(GetCmdoDialogStateHdl(dialog), choiceItem, std::max<UInt32>(ChoiceCount(now), 1));
}

void InvalidatePreview(ObjectID dialog) {
  WindowPtr window = GetWindowPtrFromId(dialog);
  if (window == nullptr) return;
  Rect r;
  GetCustomItemsRect(GetCmdoDialogStateHdl(dialog), kPreviewItem, &r);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(window);
  InvalRect(&r);
  SetPort(saved);
}

void ReadDialog(ObjectID dialog, AlignSettings* s) {
  ReadAxis(dialog, kHorizontalMode, kHorizontalChoice, kFirstHorizontalChoice, &s->horizontalMode,
           &s->horizontalChoice);
  ReadAxis(dialog, kVerticalMode, kVerticalChoice, kFirstVerticalChoice, &s->verticalMode, &s->verticalChoice);
  InvalidatePreview(dialog);
}

void Built(ObjectID dialog, AlignSettings* s) {
  DlgSetPopUpAutoSizeFlag(dialog, kHorizontalMode, 0);
  DlgSetPopUpAutoSizeFlag(dialog, kVerticalMode, 0);
  for (SInt16 item : {kHorizontalMode, kHorizontalChoice, kVerticalMode, kVerticalChoice}) {
    (void)DlgSetPopUp(dialog, item, 1);
  }
  /* Modes that differ from the pop-ups' make the reading rebuild both
     choice pop-ups. */
  s->horizontalMode = kAlignModeAlign;
  s->verticalMode = kAlignModeAlign;
  ReadDialog(dialog, s);
}

}  // namespace

extern "C" void DrawAlignPreview(const Rect* frame, const AlignSettings* settings) {
  if (frame == nullptr || settings == nullptr) return;
  PenPat(&qd.gray);
  FrameRect(frame);
  PenNormal();
  RgnHandle saved = NewRgn();
  if (saved != nullptr) GetClip(saved);
  ClipRect(frame);
  /* (top, left, bottom, right) from the frame's top-left corner. */
  Rect samples[4] = {{55, 0, 75, 15}, {20, 15, 55, 35}, {80, 40, 100, 60}, {0, 70, 20, 100}};
  for (Rect& r : samples) OffsetRect(&r, frame->left, frame->top);
  ArrangeRects(4, samples, settings);
  FrameRect(&samples[0]);
  FrameOval(&samples[1]);
  FrameOval(&samples[2]);
  FrameRoundRect(&samples[3], kPreviewCorner, kPreviewCorner);
  if (saved != nullptr) {
    SetClip(saved);
    DisposeRgn(saved);
  }
}

extern "C" UInt8 AlignDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  AlignSettings* s = gSettings;
  switch (event) {
    case kCmdoBuilt:
      if (s != nullptr) Built(dialog, s);
      return 1;
    case kCmdoItemHit:
      if (s != nullptr) ReadDialog(dialog, s);
      return 1;
    case kCmdoUpdateBegins: {
      if (s == nullptr) return 1;
      Rect r;
      GetCustomItemsRect(state, kPreviewItem, &r);
      DrawAlignPreview(&r, s);
      return 1;
    }
    case kCmdoButtonHit: return item == kOKItem || item == kCancelItem ? 0 : 1;
    default: return 1;
  }
}

extern "C" OMStatus RunAlignDialog(AlignSettings* settings, SInt16* endingItem) {
  *settings = AlignSettings{};
  *endingItem = 0;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  AlignSettings* outer = gSettings;
  gSettings = settings;
  OMStatus status = GetNewCmdoDialog(dialog, kAlignDialog, AlignDialogHandler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, endingItem);
  gSettings = outer;
  OMDisposeObject(&dialog);
  return status;
}

extern "C" void DoAlignItemsDialog(ViewRecord* view) {
  if (view == nullptr) return;
  AlignSettings settings{};
  SInt16 ending = 0;
  if (RunAlignDialog(&settings, &ending) != kOMDone || ending != kOKItem) return;
  AlignSelectedItems(view->viewObject, &settings);
}
