/*
** The graph defaults dialog ('DCmd' 20101, message 226 to the graph
** class): the graph class settings that new graphs and plots start from,
** with three palettes of 16 cells for the symbols, fill patterns and
** colours of plot series.
**
** The dialog works on a copy of the 226 bytes; OK makes the copy the class
** settings and writes it to the preferences file as 'PREF' "GRAP", read at
** the next start. Graphs that exist keep their values. Picks in the symbol
** and colour palettes swap with the cell that held the picked value, so the
** 16 series stay distinct.
*/
#include <cmath>
#include <cstring>

#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "graph/graph_internal.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

constexpr SInt16 kOK = 1, kCancel = 2;
constexpr SInt16 kAlternateBox = 3, kHeightText = 4, kHeightUnit = 5, kWidthText = 6, kWidthUnit = 7;
constexpr SInt16 kVariationPopUp = 8, kSymbolSizePopUp = 9, kFrameKindPopUp = 10, kDecimalsPopUp = 11;
constexpr SInt16 kFlavorPopUp = 12, kAxisDecimalsPopUp = 26;
constexpr SInt16 kSymbolMenu = 14, kPatternMenu = 18, kColorMenu = 13;
constexpr SInt16 kNoPatternPicture = 20103;
constexpr SInt16 kPaletteInset = 4;
// The slack is the 15 gaps of kCellGap between 16 cells, 15 * 2 = 30, so it has to change with the
// gap or the number of cells.
constexpr SInt16 kPaletteSlack = 30;
constexpr SInt16 kCellGap = 2;
/* The symbol sizes offered: item n is line-width menu item n + 1. */
constexpr Fixed kSymbolSizes[] = {0x8000, 0x18000, 0x28000, 0x38000, 0x58000, 0x78000};
constexpr SInt16 kSymbolSizeCount = SInt16(sizeof kSymbolSizes / sizeof kSymbolSizes[0]);
constexpr SInt16 kFewColors = 16;

// Cells count from 1, so cell 3 starts 4 * 2 = 8 bytes into the symbols. These accessors check no
// range; the pick functions do that before calling them.
UInt32 SymbolAt(const UInt8* s, int cell) { return nble::GetU32(s + kGraphSetSymbols + 4 * (cell - 1)); }
void PutSymbol(UInt8* s, int cell, UInt32 v) { nble::PutU32(s + kGraphSetSymbols + 4 * (cell - 1), v); }
RGBColor ColorAt(const UInt8* s, int cell) {
  const UInt8* c = s + kGraphSetColors + 6 * (cell - 1);
  return RGBColor{nble::GetU16(c), nble::GetU16(c + 2), nble::GetU16(c + 4)};
}
void PutColor(UInt8* s, int cell, const RGBColor& color) {
  UInt8* c = s + kGraphSetColors + 6 * (cell - 1);
  nble::PutU16(c, color.red);
  nble::PutU16(c + 2, color.green);
  nble::PutU16(c + 4, color.blue);
}
SInt16 PatternAt(const UInt8* s, int cell) { return nble::GetI16(s + kGraphSetPatterns + 2 * (cell - 1)); }
bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* The cell that holds a value among cells 1 to 15, else 16. */
template <typename Holds>
int HolderOf(Holds holds) {
  // Cell 16 is not tested because it is the answer anyway. A value found nowhere also gives 16,
  // and that cell then takes the displaced value and loses its own.
  for (int cell = 1; cell < kGraphPaletteCells; ++cell)
    if (holds(cell)) return cell;
  return kGraphPaletteCells;
}

// An item 358 wide gives (358 - 8 - 30) / 16 = 20. A very narrow item gives zero or a negative
// width.
SInt16 CellWidth(const Rect& item) {
  return SInt16((item.right - item.left - 2 * kPaletteInset - kPaletteSlack) / kGraphPaletteCells);
}

}  // namespace

extern "C" {

// With cells 20 wide the step is 22: cell 1 spans 4 to 24 from the item's left edge, cell 2 starts
// at 26 and cell 16 ends at 354.
Rect GraphPaletteCell(const Rect* item, int cell) {
  const SInt16 w = CellWidth(*item);
  const SInt16 left = SInt16(item->left + kPaletteInset + (w + kCellGap) * (cell - 1));
  return Rect{SInt16(item->top + kPaletteInset), left, SInt16(item->bottom - kPaletteInset), SInt16(left + w)};
}

int GraphPaletteCellAt(const Rect* item, Point point) {
  const SInt16 w = CellWidth(*item);
  if (w + kCellGap <= 0) return 0;
  // Floor, not truncation: a point 5 left of the first cell gives -5 / 22, floored to -1, hence
  // cell 0, which is rejected.
  const int cell = int(std::floor(double(point.h - item->left - kPaletteInset) / (w + kCellGap))) + 1;
  if (cell < 1 || cell > kGraphPaletteCells) return 0;
  // A point in the gap after a cell still divides to that cell's number, so the cell's own
  // rectangle decides.
  const Rect r = GraphPaletteCell(item, cell);
  return PtInRect(point, &r) ? cell : 0;
}

// With 5 in cell 1 and 9 in cell 4, picking 9 for cell 1 puts 5 in cell 4 and 9 in cell 1. The
// holder is found before anything is written, and the picked cell is written last so that its new
// value stands when it is the holder itself.
void GraphDefaultsPickSymbol(GraphDefaultsState* state, int cell, UInt32 symbol) {
  if (cell < 1 || cell > kGraphPaletteCells) return;
  UInt8* s = state->settings;
  const UInt32 old = SymbolAt(s, cell);
  const int holder = HolderOf([&](int c) { return SymbolAt(s, c) == symbol; });
  PutSymbol(s, holder, old);
  PutSymbol(s, cell, symbol);
}

void GraphDefaultsPickPattern(GraphDefaultsState* state, int cell, SInt16 menuItem) {
  if (cell < 1 || cell > kGraphPaletteCells) return;
  // Menu item 1 stores 0, drawn as no pattern, and item 5 stores -4. Nothing is swapped, so two
  // cells can have the same pattern.
  nble::PutI16(state->settings + kGraphSetPatterns + 2 * (cell - 1), SInt16(1 - menuItem));
}

void GraphDefaultsPickColor(GraphDefaultsState* state, int cell, const RGBColor* color) {
  if (cell < 1 || cell > kGraphPaletteCells) return;
  UInt8* s = state->settings;
  const RGBColor old = ColorAt(s, cell);
  const int holder = HolderOf([&](int c) { return SameColor(ColorAt(s, c), *color); });
  PutColor(s, holder, old);
  PutColor(s, cell, *color);
}

OMStatus GraphDefaultsConfirm(const GraphDefaultsState* state) {
  Handle settings = GraphGetClassSettings();
  if (settings == nullptr || GetHandleSize(settings) < Size(kGraphSettingsSize)) return nilHandleErr;
  // The settings in memory are replaced before the save, so an error from the save does not mean
  // that the class kept its old values.
  std::memcpy(*settings, state->settings, kGraphSettingsSize);
  return SaveGraphClassDefaults();
}

}  // extern "C"

/* ---- The dialog ---- */

namespace {

// The handler is passed no pointer to its run and finds it here. It points at a local of
// GraphDefaultsDialog, so it must be nil again before that function returns.
GraphDefaultsState* gRun = nullptr;

SInt16 SymbolSizeItem(Fixed size) {
  for (SInt16 i = 0; i < kSymbolSizeCount; ++i)
    if (kSymbolSizes[i] == size) return SInt16(i + 1);
  return 4;
}

void Fill(ObjectID dialog, CmdoDialogState state) {
  GraphDefaultsState& r = *gRun;
  const UInt8* s = r.settings;
  DlgSetCheckBox(dialog, kAlternateBox, s[kGraphSetAlternate]);
  // Stored values count from 0 and pop-up items from 1, hence the + 1 here and below. The
  // variation is also capped: a stored value above 2 shows item 3.
  DlgSetPopUp(dialog, kVariationPopUp, SInt16(std::min<UInt32>(nble::GetU32(s + kGraphSetVariation), 2) + 1));
  DlgSetPopUp(dialog, kSymbolSizePopUp, SymbolSizeItem(Fixed(nble::GetU32(s + kGraphSetSymbolSize))));
  DlgSetPopUp(dialog, kFrameKindPopUp, SInt16(nble::GetU32(s + kGraphSetFrameKind) + 1));
  DlgSetPopUp(dialog, kDecimalsPopUp, SInt16(nble::GetU16(s + kGraphSetDecimals) + 1));
  DlgSetPopUp(dialog, kFlavorPopUp, SInt16(nble::GetU16(s + kGraphSetFlavor) + 1));
  DlgSetPopUp(dialog, kAxisDecimalsPopUp, SInt16(nble::GetU16(s + kGraphSetAxisDecimals) + 1));
  // The units kept in the run must match the pop-ups and the text shown, because ReadItems
  // converts the text by them.
  r.heightUnit = r.widthUnit = 1;
  DlgSetPopUp(dialog, kHeightUnit, 1);
  DlgSetPopUp(dialog, kWidthUnit, 1);
  ShowLength(dialog, kHeightText, nble::GetI16(s + kGraphSetHeight), 1);
  ShowLength(dialog, kWidthText, nble::GetI16(s + kGraphSetWidth), 1);
  if ((*state)->focus > 0) DlgSelectEditText(dialog, (*state)->focus);
}

void ReadItems(ObjectID dialog, CmdoDialogState state, SInt16 hit) {
  GraphDefaultsState& r = *gRun;
  UInt8* s = r.settings;
  if (hit == kHeightUnit || hit == kWidthUnit) {
    const bool height = hit == kHeightUnit;
    SInt16& unit = height ? r.heightUnit : r.widthUnit;
    const SInt16 field = height ? kHeightText : kWidthText;
    const UInt32 at = height ? kGraphSetHeight : kGraphSetWidth;
    // When a unit pop-up changes, the text is still in the old unit, so it is read with that one
    // first. Only then does the new unit take over and the same length get shown in it.
    nble::PutI16(s + at, ReadLength(dialog, field, unit, nble::GetI16(s + at)));
    if (const SInt16 chosen = DlgGetPopUp(state, hit); chosen > 0) unit = chosen;
    ShowLength(dialog, field, nble::GetI16(s + at), unit);
  }
  if (const SInt16 flavor = DlgGetPopUp(state, kFlavorPopUp); flavor > 0) nble::PutU16(s + kGraphSetFlavor, UInt16(flavor - 1));
  // The number comes from the entry's text, while Fill selects entry value + 1. The two agree as
  // long as the entries read 0, 1, 2 and so on.
  nble::PutU16(s + kGraphSetDecimals, UInt16(PopUpNumber(dialog, kDecimalsPopUp, nble::GetU16(s + kGraphSetDecimals))));
  nble::PutU16(s + kGraphSetAxisDecimals,
               UInt16(PopUpNumber(dialog, kAxisDecimalsPopUp, nble::GetU16(s + kGraphSetAxisDecimals))));
  s[kGraphSetAlternate] = s[kGraphSetAlternateCopy] = DlgGetCheckBox(state, kAlternateBox);
  nble::PutI16(s + kGraphSetHeight, ReadLength(dialog, kHeightText, r.heightUnit, nble::GetI16(s + kGraphSetHeight)));
  nble::PutI16(s + kGraphSetWidth, ReadLength(dialog, kWidthText, r.widthUnit, nble::GetI16(s + kGraphSetWidth)));
  if (const SInt16 kind = DlgGetPopUp(state, kFrameKindPopUp); kind > 0) nble::PutU32(s + kGraphSetFrameKind, UInt32(kind - 1));
  if (const SInt16 size = DlgGetPopUp(state, kSymbolSizePopUp); size >= 1 && size <= kSymbolSizeCount)
    nble::PutU32(s + kGraphSetSymbolSize, UInt32(kSymbolSizes[size - 1]));
  if (const SInt16 v = DlgGetPopUp(state, kVariationPopUp); v > 0) nble::PutU32(s + kGraphSetVariation, UInt32(v - 1));
}

void DrawPalette(CmdoDialogState state, SInt16 item) {
  Rect box;
  DlgGetItemRect(state, item, &box);
  Rect inside = box;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
  const UInt8* s = gRun->settings;
  for (int cell = 1; cell <= kGraphPaletteCells; ++cell) {
    Rect c = GraphPaletteCell(&box, cell);
    PenNormal();
    if (item == kGraphPaletteSymbols) {
      // Half the smaller side less a margin of 3: a cell 20 by 24 gives 10 - 3 = 7.
      const SInt16 size = SInt16(std::min((c.bottom - c.top) / 2, (c.right - c.left) / 2) - 3);
      SymbolStyle style{SInt32(SymbolAt(s, cell)), Fixed(std::max<SInt16>(size, 1)) << 16, RGBColor{0, 0, 0}};
      Rect drawn;
      // Shifting the sum of two edges by 15 halves it and makes it 16.16 in one step, so edges 4
      // and 25 keep their half and give 14.5.
      DrawPlotSymbol(Fixed((c.left + c.right) << 15), Fixed((c.top + c.bottom) << 15), 0, 0, &style, &drawn);
    } else if (item == kGraphPalettePatterns) {
      const SInt16 pattern = PatternAt(s, cell);
      if (pattern == 0) {
        if (PicHandle pic = GetPicture(kNoPatternPicture)) {
          Rect frame = (*pic)->picFrame;
          OffsetRect(&frame, SInt16((c.left + c.right - frame.right - frame.left) / 2),
                     SInt16((c.top + c.bottom - frame.bottom - frame.top) / 2));
          DrawPicture(pic, &frame);
        }
      } else {
        Pattern pat;
        GetIndPattern(&pat, kShapePatternList, SInt16(pattern < 0 ? -pattern : pattern));
        FillRect(&c, &pat);
      }
      FrameRect(&c);
    } else {
      const RGBColor color = ColorAt(s, cell);
      RGBForeColor(&color);
      PaintRect(&c);
      // Black again before the outline, which would otherwise take the cell's own colour.
      ForeColor(blackColor);
      FrameRect(&c);
    }
  }
  PenNormal();
  FrameRect(&box);
}

/* A click in a palette: the cell's menu, marked at its value. */
void PickInPalette(CmdoDialogState state, ObjectID dialog, SInt16 item, Point local) {
  Rect box;
  DlgGetItemRect(state, item, &box);
  const int cell = GraphPaletteCellAt(&box, local);
  if (cell == 0) return;
  const SInt16 menuId = item == kGraphPaletteSymbols ? kSymbolMenu : item == kGraphPalettePatterns ? kPatternMenu : kColorMenu;
  MenuHandle menu = GetMenuHandle(menuId);
  if (menu == nullptr || CountMItems(menu) == 0) return;
  const UInt8* s = gRun->settings;
  // With fewer than 16 colours a menu item is the palette index + 1, otherwise the index itself.
  // The mark adds this shift and the pick below takes it off again.
  const SInt16 fewer = GetColorCount() < kFewColors ? 1 : 0;
  SInt16 mark = 0;
  if (item == kGraphPaletteSymbols) mark = SInt16(SymbolAt(s, cell));
  else if (item == kGraphPalettePatterns) mark = SInt16(1 - PatternAt(s, cell));
  else {
    const RGBColor c = ColorAt(s, cell);
    mark = SInt16(FindNearestPaletteIndex(&c) + fewer);
  }
  const Rect r = GraphPaletteCell(&box, cell);
  Point corner{r.top, r.left};
  LocalToGlobal(&corner);
  if (mark > 0) CheckItem(menu, mark, true);
  const SInt32 chosen = PopUpMenuSelect(menu, corner.v, corner.h, mark);
  // The menu is shared by the 16 cells of its palette, so the mark of this one must not stay.
  if (mark > 0) CheckItem(menu, mark, false);
  const SInt16 entry = SInt16(chosen & 0xFFFF);
  if (entry <= 0) return;
  if (item == kGraphPaletteSymbols) GraphDefaultsPickSymbol(gRun, cell, UInt32(entry));
  else if (item == kGraphPalettePatterns) GraphDefaultsPickPattern(gRun, cell, entry);
  else {
    RGBColor color;
    GetPaletteRGB(&color, SInt16(entry - fewer));
    GraphDefaultsPickColor(gRun, cell, &color);
  }
  // The whole palette is redrawn because a swap can change a second cell.
  InvalRect(&box);
  (void)dialog;
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  // A dialog with fewer items than the highest number used here is left alone, with the same
  // answers that the switch gives for events it does nothing about.
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kAxisDecimalsPopUp)
    return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: Fill(dialog, state); return 1;
    case kCmdoUpdateBegins:
      for (SInt16 palette : {kGraphPaletteSymbols, kGraphPalettePatterns, kGraphPaletteColors}) DrawPalette(state, palette);
      return 1;
    case kCmdoMouseDown: {
      // For a mouse event `item` carries a pointer to the event context; for an item hit it is the
      // item number.
      const auto* context = reinterpret_cast<const EventContext*>(item);
      if (context == nullptr) return 1;
      for (SInt16 palette : {kGraphPaletteSymbols, kGraphPalettePatterns, kGraphPaletteColors}) {
        Rect box;
        DlgGetItemRect(state, palette, &box);
        if (PtInRect(context->local, &box)) {
          PickInPalette(state, dialog, palette, context->local);
          return 0;
        }
      }
      return 1;
    }
    case kCmdoItemHit: ReadItems(dialog, state, SInt16(item)); return 1;
    case kCmdoButtonHit: return 0;
    default: return 1;
  }
}

// Text typed without a later item hit has not reached the copy yet, so everything is read once
// more. kOK matches neither unit pop-up, so no unit is converted.
void ReadAtOK(ObjectID dialog) { ReadItems(dialog, GetCmdoDialogStateHdl(dialog), kOK); }

}  // namespace

extern "C" void GraphDefaultsDialog(Handle settings) {
  // There is only one gRun, so a second dialog is refused while one runs.
  if (settings == nullptr || GetHandleSize(settings) < Size(kGraphSettingsSize) || gRun != nullptr) return;
  GraphDefaultsState run{};
  std::memcpy(run.settings, *settings, kGraphSettingsSize);
  gRun = &run;
  const SInt16 ending = RunSettingsDialog(kGraphDefaultsDCmd, Handler, {kOK, kCancel}, ReadAtOK);
  gRun = nullptr;
  if (ending == kOK) GraphDefaultsConfirm(&run);
}
