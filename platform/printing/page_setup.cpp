/*
** The page setup dialog (see page_setup.h), a movable modal window of the
** choosers' kind: the paper pop-up, two orientation buttons, OK and
** Cancel. Paper sizes are in points (72 per inch): the page is what the
** program draws on, the paper around it is what the PDF page holds.
*/
#include "platform/printing/page_setup.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/choosers/chooser_texts.h"
#include "platform/choosers/modal_window.h"
#include "platform/controls/controls.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"

namespace nbprint {

namespace {

constexpr SInt16 kTextsID = 32104;
// These number the strings of kTextsID from 1. The paper names must stay last, because PaperPopUp
// counts on from kFirstPaperText.
enum : SInt16 {
  kTitleText = 1,
  kOKText,
  kCancelText,
  kPaperText,
  kOrientationText,
  kPortraitText,
  kLandscapeText,
  kFirstPaperText,  // then one per paper kind, in PaperKind order
};

// A paper in points, lying in portrait. Width must not exceed height, since PaperOf compares the
// short side with width and the long side with height.
struct PaperSize {
  SInt16 width, height;
};
// Indexed by PaperKind less 1, so a new kind needs its size here and its name in the texts, both
// in the same place in the order.
constexpr PaperSize kPapers[kPaperKinds] = {{612, 792}, {612, 1008}, {595, 842}, {420, 595}};
constexpr SInt16 kMargin = 18;
/* Papers are told apart by size to within a point, as rounding of a
   millimetre size may leave them. */
constexpr SInt16 kSizeSlack = 1;

constexpr SInt16 kMenuID = -32002;
constexpr Rect kDialogSize = {0, 0, 150, 300};
constexpr Rect kPaperBox = {16, 110, 36, 290};
constexpr Rect kPortraitBox = {52, 110, 70, 290}, kLandscapeBox = {72, 110, 90, 290};
constexpr Rect kOKBox = {118, 210, 138, 290}, kCancelBox = {118, 120, 138, 200};
constexpr SInt16 kLabelLeft = 12;

struct Dialog {
  WindowPtr window = nullptr;
  ControlHandle paper = nullptr, portrait = nullptr, landscape = nullptr, ok = nullptr, cancel = nullptr;
};

void Text(SInt16 index, Str255 out) { nbchoosers::ChooserText(kTextsID, index, out); }

// Fills the menu in PaperKind order, so that the item number is the paper kind itself and needs no
// translation when the choice is read back.
ControlHandle PaperPopUp(WindowPtr w, SInt16 current) {
  MenuHandle m = NewMenu(kMenuID, reinterpret_cast<ConstStr255Param>("\0"));
  if (m == nullptr) return nullptr;
  for (SInt16 i = 1; i <= kPaperKinds; ++i) {
    // The placeholder is replaced below by SetMenuItemText, which takes a name literally where
    // AppendMenu would read some of its characters as commands.
    AppendMenu(m, reinterpret_cast<ConstStr255Param>("\1x"));
    Str255 t;
    // For A4, kind 3, this reads text 8 + 3 - 1 = 10.
    Text(SInt16(kFirstPaperText + i - 1), t);
    SetMenuItemText(m, i, t);
  }
  ControlHandle c = NewControl(w, &kPaperBox, reinterpret_cast<ConstStr255Param>(m), true, current, kComboDropDownList, 0,
                               kComboBoxProc, 0);
  DisposeMenu(m);
  return c;
}

// The range is 0 to 1, so value is the on or off state of a radio button; the push buttons pass 0.
ControlHandle Button(WindowPtr w, const Rect& r, SInt16 text, SInt16 value, SInt16 proc) {
  Str255 title;
  Text(text, title);
  return NewControl(w, &r, title, true, value, 0, 1, proc, 0);
}

// Only the two labels are drawn by hand, each with its baseline a few points above the bottom of
// the control beside it; the controls draw themselves.
void DrawAll(const Dialog& d) {
  EraseRect(&d.window->portRect);
  Str255 t;
  Text(kPaperText, t);
  MoveTo(kLabelLeft, SInt16(kPaperBox.bottom - 6));
  DrawString(t);
  Text(kOrientationText, t);
  MoveTo(kLabelLeft, SInt16(kPortraitBox.bottom - 5));
  DrawString(t);
  DrawControls(d.window);
}

// Switches both buttons together, since neither turns the other off. RunPageSetupDialog reads only
// the landscape one.
void SetOrientation(const Dialog& d, bool landscape) {
  SetControlValue(d.portrait, landscape ? 0 : 1);
  SetControlValue(d.landscape, landscape ? 1 : 0);
}

/* 1 confirmed, -1 cancelled, 0 going on. */
SInt16 Click(const Dialog& d, Point local) {
  // The pop-up runs its own selection and is kept away from TrackControl. A press released outside
  // its control does nothing, and whatever is neither the pop-up, OK nor Cancel must be one of the
  // orientation buttons.
  ControlHandle c = nullptr;
  FindControl(local, d.window, &c);
  if (c == nullptr) return 0;
  if (c == d.paper) {
    ASI_GetComboBoxSelectAsControl(c);
    return 0;
  }
  if (TrackControl(c, local, nullptr) == kControlNoPart) return 0;
  if (c == d.ok) return 1;
  if (c == d.cancel) return -1;
  SetOrientation(d, c == d.landscape);
  return 0;
}

}  // namespace

void SetPaper(TPrint* record, SInt16 paper, bool landscape) {
  // A paper outside the known kinds is brought to the nearest one, so the table is never read past
  // its ends.
  const PaperSize size = kPapers[std::clamp<SInt16>(paper, 1, kPaperKinds) - 1];
  const SInt16 width = landscape ? size.height : size.width;
  const SInt16 height = landscape ? size.width : size.height;
  // The page's top-left corner is the origin, so the paper starts at -18 on both axes. A4 in
  // landscape is 842 wide and 595 high: the paper becomes {-18, -18, 577, 824} and the page {0, 0,
  // 559, 806}, in top, left, bottom, right order.
  record->rPaper = Rect{SInt16(-kMargin), SInt16(-kMargin), SInt16(height - kMargin), SInt16(width - kMargin)};
  record->prInfo.rPage = Rect{0, 0, SInt16(height - 2 * kMargin), SInt16(width - 2 * kMargin)};
  // Copied only after rPage is set, so that both info blocks describe the same page.
  record->prInfoPT = record->prInfo;
  record->prStl.iPageV = record->prInfo.rPage.bottom;
  record->prStl.iPageH = record->prInfo.rPage.right;
}

void PaperOf(const TPrint& record, SInt16* paper, bool* landscape) {
  const SInt32 width = SInt32(record.rPaper.right) - record.rPaper.left;
  const SInt32 height = SInt32(record.rPaper.bottom) - record.rPaper.top;
  *landscape = width > height;
  *paper = kUSLetter;
  // Sorting the sides lets one table entry match both orientations: 842 by 595 and 595 by 842 are
  // both A4.
  const SInt32 shortSide = std::min(width, height), longSide = std::max(width, height);
  for (SInt16 i = 1; i <= kPaperKinds; ++i) {
    const PaperSize& p = kPapers[i - 1];
    // The sizes in the table lie further apart than the slack reaches, so at most one kind can
    // match; 596 by 842 still reads as A4.
    if (std::abs(shortSide - p.width) <= kSizeSlack && std::abs(longSide - p.height) <= kSizeSlack) *paper = i;
  }
}

// Takes the starting choice from the record, lets the modal loop call Click and DrawAll, and
// writes to the record only after OK. A record whose paper is not in the table opens as US Letter,
// so confirming it unchanged gives it that paper.
bool RunPageSetupDialog(TPrint* record) {
  SInt16 paper = kUSLetter;
  bool landscape = false;
  PaperOf(*record, &paper, &landscape);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  Str255 title;
  Text(kTitleText, title);
  Dialog d;
  d.window = nbchoosers::NewModalWindow(kDialogSize, nbchoosers::CentredOnScreen(kDialogSize), title);
  if (d.window == nullptr) {
    SetPort(saved);
    return false;
  }
  d.paper = PaperPopUp(d.window, paper);
  d.portrait = Button(d.window, kPortraitBox, kPortraitText, landscape ? 0 : 1, radioButProc);
  d.landscape = Button(d.window, kLandscapeBox, kLandscapeText, landscape ? 1 : 0, radioButProc);
  d.ok = Button(d.window, kOKBox, kOKText, 0, pushButProc);
  d.cancel = Button(d.window, kCancelBox, kCancelText, 0, pushButProc);
  const SInt16 outcome = nbchoosers::RunModal(
      d.window, [&](Point local) { return Click(d, local); }, [&] { DrawAll(d); });
  if (outcome == 1 && d.paper != nullptr && d.landscape != nullptr) {
    // The choice is read while the window and its controls still exist, so this must stay ahead of
    // CloseModalWindow. The clamp turns an answer of 0, no item, into US Letter.
    const SInt16 chosen = std::clamp<SInt16>(ASI_GetComboBoxSelect(d.paper), 1, kPaperKinds);
    SetPaper(record, chosen, GetControlValue(d.landscape) != 0);
  }
  nbchoosers::CloseModalWindow(d.window);
  SetPort(saved);
  return outcome == 1;
}

}  // namespace nbprint
