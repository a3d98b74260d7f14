/*
** The palette colours dialog ('DCmd' 1108, the view class's second
** preference topic): the program's colour table shown as the colour
** menu's grid; a click on a cell asks for a new colour for that entry.
**
** The table is edited in place, so the colour menus show each change at
** once; a copy taken at the start is put back when the dialog is
** cancelled. The grid is the colour menu's own definition procedure
** ('MDEF' 129), called directly: it measures, draws and tracks the grid
** from the same table.
**
** On a first run the program's table and the library's default table can
** be the same resource of the program's file; resetting then reads that
** resource from its file again instead of copying it onto itself.
*/
#include <cstddef>
#include <cstring>

#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "om_classes.h"
#include "platform/choosers/color_picker.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/system/gestalt.h"
#include "platform/system/globals.h"
#include "view/view_edit_internal.h"
#include "view_set.h"
#include "window_class.h"

namespace {

constexpr SInt16 kPaletteDialog = 1108;
constexpr SInt16 kOK = 1, kCancel = 2, kDefaultsButton = 3, kGridItem = 4;
constexpr SInt16 kPaletteTexts = 1108, kFewColorsText = 1, kNoColorText = 2, kPromptText = 3;
constexpr SInt32 kSixteenColors = 16;
constexpr SInt32 kColorDrawingVersion = 0x100;
constexpr SInt16 kFullTable = 1, kSixteenColorTable = 2;
constexpr SInt32 kFlashTicks = 4;
constexpr SInt16 kScratchMenu = 32000;

struct PaletteRun {
  MenuHandle menu = nullptr;  /* the measure the grid procedure writes into */
  Rect grid = {0, 0, 0, 0};
};

PaletteRun* gRun = nullptr;

bool HasColorDrawing() {
  SInt32 version = 0;
  return Gestalt(gestaltQuickdrawVersion, &version) != noErr || version >= kColorDrawingVersion;
}

/* Entries the table's handle really holds. */
SInt32 HeldEntries(CTabHandle table) {
  if (table == nullptr || *table == nullptr) return 0;
  const Size size = GetHandleSize(reinterpret_cast<Handle>(table));
  const Size header = Size(offsetof(ColorTable, ctTable));
  return size < header ? 0 : SInt32((size - header) / Size(sizeof(ColorSpec)));
}

SInt16 GridItem(SInt16 message, Rect* rect, Point point) {
  SInt16 item = 0;
  ColorPaletteMenuProc(message, gRun->menu, rect, point, &item);
  return item;
}

void LayOutGrid(CmdoDialogState state) {
  Rect box;
  DlgGetItemRect(state, kGridItem, &box);
  (void)GridItem(mSizeMsg, &box, Point{0, 0});
  const SInt16 width = (**gRun->menu).menuWidth, height = (**gRun->menu).menuHeight;
  const SInt16 left = SInt16(box.left + ((box.right - box.left - width) >> 1));
  const SInt16 top = SInt16(box.top + ((box.bottom - box.top - height) >> 1));
  gRun->grid = Rect{top, left, SInt16(top + height), SInt16(left + width)};
  (*state)->items[size_t(kGridItem - 1)].rect = gRun->grid;
}

/* Tracks the mouse over the grid; the cell under it at release, 0 for none. */
SInt16 TrackGrid(Point* at) {
  Rect scratch = gRun->grid;
  SInt16 none = 0;
  ColorPaletteMenuProc(mPopUpMsg, gRun->menu, &scratch, Point{0, 0}, &none);
  SInt16 chosen = 0;
  do {
    GetMouse(at);
    chosen = GridItem(mChooseMsg, &gRun->grid, *at);
  } while (StillDown());
  return chosen;
}

void FlashCell(Point at) {
  const Point outside{SInt16(gRun->grid.top - 1), SInt16(gRun->grid.left - 1)};
  UInt32 ticks = 0;
  for (SInt16 k = 0; k < LMGetMenuFlash(); ++k) {
    (void)GridItem(mChooseMsg, &gRun->grid, outside);
    Delay(kFlashTicks, &ticks);
    (void)GridItem(mChooseMsg, &gRun->grid, at);
    Delay(kFlashTicks, &ticks);
  }
  (void)GridItem(mChooseMsg, &gRun->grid, outside);
}

void ChooseColorOf(SInt16 cell, ObjectID dialog) {
  CTabHandle table = GetAppColorTable();
  if (cell < 1 || cell > HeldEntries(table)) return;
  Str255 prompt;
  GetIndString(prompt, kPaletteTexts, kPromptText);
  const RGBColor start = (**table).ctTable[cell - 1].rgb;
  RGBColor chosen = start;
  if (!GetColor(Point{0, 0}, prompt, &start, &chosen)) return;
  /* The picker may have moved memory: the table is looked up again. */
  table = GetAppColorTable();
  if (cell > HeldEntries(table)) return;
  (**table).ctTable[cell - 1].rgb = chosen;
  /* The picker's own window was the port meanwhile. */
  WindowPtr window = GetWindowPtrFromId(dialog);
  if (window == nullptr) return;
  SetPort(window);
  InvalRect(&gRun->grid);
  ActivatePalette(window);
}

/* Puts bytes in the table's place; false when the handle cannot take them. */
bool CopyInto(CTabHandle table, const void* bytes, Size size) {
  Handle h = reinterpret_cast<Handle>(table);
  if (h == nullptr || *h == nullptr) return false;
  if (GetHandleSize(h) != size) {
    SetHandleSize(h, size);
    if (MemError() != noErr || GetHandleSize(h) != size) return false;
  }
  std::memcpy(*h, bytes, size_t(size));
  return true;
}

void ResetToLibrary() {
  const SInt16 id = GetColorCount() <= kSixteenColors ? kSixteenColorTable : kFullTable;
  CTabHandle table = GetAppColorTable();
  CTabHandle library = GetLibraryColorTable(id);
  if (table == nullptr || library == nullptr || *library == nullptr) return;
  if (table == library) {
    ReleaseResource(reinterpret_cast<Handle>(table));
    return;
  }
  Handle from = reinterpret_cast<Handle>(library);
  (void)CopyInto(table, *from, GetHandleSize(from));
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kGridItem) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: LayOutGrid(state); return 1;
    case kCmdoUpdateBegins: (void)GridItem(mDrawMsg, &gRun->grid, Point{0, 0}); return 1;
    case kCmdoMouseDown: {
      const auto* context = reinterpret_cast<const EventContext*>(item);
      if (context == nullptr || !PtInRect(context->local, &gRun->grid)) return 1;
      Point at = context->local;
      const SInt16 cell = TrackGrid(&at);
      if (cell > 0) {
        FlashCell(at);
        ChooseColorOf(cell, dialog);
      }
      return 0;
    }
    case kCmdoButtonHit:
      if (item == kOK || item == kCancel) return 0;
      if (item == kDefaultsButton) {
        ResetToLibrary();
        InvalRect(&gRun->grid);
      }
      return 1;
    default: return 1;
  }
}

}  // namespace

extern "C" void ViewPaletteColorsDialog(void) {
  if (gRun != nullptr) return;
  if (!HasColorDrawing()) return nbviewedit::StopAlertText(kPaletteTexts, kNoColorText);
  if (GetColorCount() < kSixteenColors) return nbviewedit::StopAlertText(kPaletteTexts, kFewColorsText);
  CTabHandle table = GetAppColorTable();
  if (table == nullptr || *table == nullptr) return;
  Handle saved = reinterpret_cast<Handle>(table);
  if (HandToHand(&saved) != noErr) return;
  const Str255 untitled = {0};
  PaletteRun run{NewMenu(kScratchMenu, untitled)};
  ObjectID dialog = run.menu == nullptr ? 0 : OMNewObject(kTDialogCommandoClass, 0);
  SInt16 ending = 0;
  if (dialog != 0) {
    gRun = &run;
    if (GetNewCmdoDialog(dialog, kPaletteDialog, Handler, 0) != kOMDone || DoModalCmdoDialog(dialog, &ending) != kOMDone) {
      ending = kCancel;
    }
    gRun = nullptr;
    OMDisposeObject(&dialog);
  }
  if (ending == kCancel) (void)CopyInto(GetAppColorTable(), *saved, GetHandleSize(saved));
  DisposeHandle(saved);
  if (run.menu != nullptr) DisposeMenu(run.menu);
}
