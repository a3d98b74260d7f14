/*
** The font dialog's window and modal loop. The hook's view of the dialog is
** a window of the Windows model with one child per control number; what
** the hook hides is left out of our window and what it disables is shown
** inactive, so the program's flags decide what the user can change.
*/
#include "platform/choosers/font_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/choosers/chooser_texts.h"
#include "platform/choosers/modal_window.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/windowing.h"
#include "platform/windows/windows.h"

namespace {

using namespace win32;

// Shows a modal font dialog driven by a CHOOSEFONTA and writes the choice back when OK is pressed.
// ChooseFontA first builds a model window with one child per control number and lets the caller's
// hook change it, then copies each child's shown and enabled state to the controls of the real
// window. RunModal passes clicks to Click and redraws to DrawAll. The model has to be read before
// the controls are made, and the controls before their window is closed.
constexpr SInt16 kTextsID = 32102;
// The four style names must stay consecutive and in this order: they are loaded by a loop from
// kRegularText to kBoldItalicText, and their positions are turned into italic and bold by
// arithmetic.
enum : SInt16 {
  kOKText = 1,
  kCancelText,
  kFontText,
  kStyleText,
  kSizeText,
  kEffectsText,
  kUnderlineText,
  kStrikeOutText,
  kRegularText,
  kItalicText,
  kBoldText,
  kBoldItalicText,
  kTitleText,
};
constexpr SInt16 kMenuID = -32001;
// Rect fields run top, left, bottom, right, so the window is 200 high and 340 wide.
constexpr Rect kDialogSize = {0, 0, 200, 340};
constexpr Rect kFontBox = {28, 10, 48, 170}, kStyleBox = {28, 180, 48, 270}, kSizeBox = {28, 280, 48, 330};
constexpr Rect kEffectsBox = {64, 10, 124, 170};
constexpr Rect kUnderlineBox = {82, 20, 100, 160}, kStrikeOutBox = {102, 20, 120, 160};
constexpr Rect kOKBox = {168, 250, 188, 330}, kCancelBox = {168, 160, 188, 240};
constexpr SInt16 kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kIDOK = 1, kIDCANCEL = 2;
constexpr char kModelClass[] = "NBFontDialog";

// What the hook left of one control number. Both flags are overwritten from the model after the
// hook has run.
struct Item {
  int id;
  ControlHandle control = nullptr;
  bool shown = true, enabled = true;
};

// The controls and the lists behind them. A combo box answers a 1-based item, which is an index
// plus one into names or sizes, so neither list may change once its combo box is built.
struct FontDialog {
  WindowPtr window = nullptr;
  std::vector<std::string> names;
  std::vector<SInt16> sizes;
  ControlHandle font = nullptr, style = nullptr, size = nullptr, underline = nullptr, strikeOut = nullptr,
                ok = nullptr, cancel = nullptr;
  bool effectsShown = true, styleLabelShown = true;
};

LRESULT ModelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Text(SInt16 index, Str255 out) { nbchoosers::ChooserText(kTextsID, index, out); }

// Cuts the text at 255 bytes, the most a Pascal string's length byte can state.
void SetPascal(Str255 out, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

/* A combo box over `items` (built through a menu whose items are set by
   text, so no character is read as a menu command). */
ControlHandle Combo(WindowPtr w, const Rect& r, const std::vector<std::string>& items, SInt16 current) {
  MenuHandle m = NewMenu(kMenuID, reinterpret_cast<ConstStr255Param>("\0"));
  if (m == nullptr) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    // Adds a placeholder item first; SetMenuItemText then gives it the real text, with items
    // numbered from 1.
    AppendMenu(m, reinterpret_cast<ConstStr255Param>("\1x"));
    Str255 t;
    SetPascal(t, items[i]);
    SetMenuItemText(m, SInt16(i + 1), t);
  }
  // The menu handle travels in the title argument and the combo box style in the place of the
  // minimum. The selected item is at least 1.
  ControlHandle c = NewControl(w, &r, reinterpret_cast<ConstStr255Param>(m), true, std::max<SInt16>(current, 1),
                               kComboDropDownList, 0, kComboBoxProc, 0);
  DisposeMenu(m);
  return c;
}

void DrawAll(const FontDialog& d) {
  EraseRect(&d.window->portRect);
  struct Label {
    SInt16 text;
    Rect under;
    bool shown;
  } labels[] = {{kFontText, kFontBox, true}, {kStyleText, kStyleBox, d.styleLabelShown}, {kSizeText, kSizeBox, true}};
  for (const Label& l : labels) {
    if (!l.shown) continue;
    Str255 t;
    Text(l.text, t);
    MoveTo(l.under.left, SInt16(l.under.top - 6));
    DrawString(t);
  }
  if (d.effectsShown) {
    FrameRect(&kEffectsBox);
    Str255 t;
    Text(kEffectsText, t);
    MoveTo(SInt16(kEffectsBox.left + 6), SInt16(kEffectsBox.top + 12));
    DrawString(t);
  }
  DrawControls(d.window);
}

/* 1 confirmed, -1 cancelled, 0 going on. */
SInt16 Click(FontDialog& d, Point local) {
  WindowPtr w = d.window;
  ControlHandle c = nullptr;
  FindControl(local, w, &c);
  if (c == nullptr) return 0;
  // Combo boxes run their own selection and never end the dialog; the choice is read from them
  // after OK.
  if (c == d.font || c == d.style || c == d.size) {
    ASI_GetComboBoxSelectAsControl(c);
    return 0;
  }
  if (TrackControl(c, local, nullptr) == kControlNoPart) return 0;
  if (c == d.ok) return 1;
  if (c == d.cancel) return -1;
  // Only the two check boxes get this far. Tracking does not change their value, so it is flipped
  // here.
  SetControlValue(c, SInt16(!GetControlValue(c)));
  return 0;
}

// Two stated sizes are accepted, that of the struct as built here and kChooseFontStatedSize; with
// any other the dialog does not open.
bool Usable(const CHOOSEFONTA* cf) {
  return cf != nullptr && cf->lpLogFont != nullptr &&
         (cf->lStructSize == sizeof(CHOOSEFONTA) || cf->lStructSize == kChooseFontStatedSize);
}

}  // namespace

namespace win32 {

extern "C" BOOL ChooseFontA(CHOOSEFONTA* cf) {
  if (!Usable(cf)) return 0;
  nbchoosers::FontChoice start;
  bool initial = nbchoosers::InitialFont(*cf, &start);

  FontDialog d;
  d.names = nbfont::KnownFontNames();
  d.names.erase(std::remove(d.names.begin(), d.names.end(), std::string()), d.names.end());
  if (d.names.empty()) return 0;
  const std::string& face = start.face;
  SInt16 fontItem = 1;
  // A face that is not among the known names leaves the first item selected.
  for (size_t i = 0; i < d.names.size(); ++i)
    if (initial && d.names[i] == face) fontItem = SInt16(i + 1);
  SInt16 points = initial && start.points > 0 ? SInt16(std::min(start.points, 1638)) : 12;
  d.sizes.assign(std::begin(kSizes), std::end(kSizes));
  // A starting size outside the standard list is added in order, so it can be shown and answered
  // unchanged: 13 goes between 12 and 14 and becomes item 6.
  if (std::find(d.sizes.begin(), d.sizes.end(), points) == d.sizes.end()) {
    d.sizes.push_back(points);
    std::sort(d.sizes.begin(), d.sizes.end());
  }
  SInt16 sizeItem = SInt16(std::find(d.sizes.begin(), d.sizes.end(), points) - d.sizes.begin() + 1);
  // Italic adds 1 and bold adds 2 to the first item: regular 1, italic 2, bold 3, bold italic 4.
  // The answer below undoes the same numbering.
  SInt16 styleItem = SInt16(1 + (start.italic ? 1 : 0) + (start.bold ? 2 : 0));

  // The hook's model of the dialog: one child per control number.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ModelProc;
  wc.lpszClassName = kModelClass;
  WNDCLASSA known;
  // The class outlives the dialog, so it is registered only when an earlier call has not done so.
  if (!GetClassInfoA(nullptr, kModelClass, &known)) RegisterClassA(&wc);
  HWND model = CreateWindowExA(0, kModelClass, "", 0, 0, 0, kDialogSize.right, kDialogSize.bottom,
                               cf->hwndOwner, nullptr, nullptr, nullptr);
  if (model == nullptr) return 0;
  // The colour list and its label exist only in the model, so a hook can address them, and have no
  // control in our window.
  Item items[] = {{kFontNameList}, {kFontStyleList}, {kFontStyleLabel}, {kFontSizeList}, {kFontEffectsGroup},
                  {kFontUnderline}, {kFontStrikeOut}, {kFontColorList}, {kFontColorLabel}, {kIDOK}, {kIDCANCEL}};
  // All children must exist before the hook runs, since it reaches them by control number.
  for (Item& item : items)
    CreateWindowExA(0, kModelClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, model,
                    reinterpret_cast<HMENU>(intptr_t(item.id)), nullptr, nullptr);
  if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook != nullptr)
    cf->lpfnHook(model, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(cf));
  // A child the hook destroyed counts as hidden and disabled.
  auto state = [&](int id, bool* shown, bool* enabled) {
    HWND child = GetDlgItem(model, id);
    *shown = child != nullptr && IsWindowVisible(child);
    *enabled = child != nullptr && IsWindowEnabled(child);
  };
  for (Item& item : items) state(item.id, &item.shown, &item.enabled);
  // Expects an id from the table above; there is no answer for an unknown one.
  auto find = [&](int id) -> Item& {
    return *std::find_if(std::begin(items), std::end(items), [&](const Item& i) { return i.id == id; });
  };
  bool effects = (cf->Flags & CF_EFFECTS) != 0;

  GrafPtr saved = nullptr;
  GetPort(&saved);
  Str255 windowTitle;
  Text(kTitleText, windowTitle);
  d.window = nbchoosers::NewModalWindow(kDialogSize, nbchoosers::CentredOnScreen(kDialogSize), windowTitle);
  // The model already exists here, so this early return has to destroy it.
  if (d.window == nullptr) {
    DestroyWindow(model);
    return 0;
  }
  std::vector<std::string> styleNames;
  for (SInt16 t = kRegularText; t <= kBoldItalicText; ++t) {
    Str255 s;
    Text(t, s);
    styleNames.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  std::vector<std::string> sizeNames;
  for (SInt16 s : d.sizes) sizeNames.push_back(std::to_string(s));
  d.font = Combo(d.window, kFontBox, d.names, fontItem);
  d.style = Combo(d.window, kStyleBox, styleNames, styleItem);
  d.size = Combo(d.window, kSizeBox, sizeNames, sizeItem);
  Str255 title;
  Text(kUnderlineText, title);
  // Shown only when the caller set CF_EFFECTS and the hook left the child visible.
  d.underline = NewControl(d.window, &kUnderlineBox, title, effects && find(kFontUnderline).shown,
                           start.underline ? 1 : 0, 0, 1, checkBoxProc, 0);
  Text(kStrikeOutText, title);
  d.strikeOut = NewControl(d.window, &kStrikeOutBox, title, effects && find(kFontStrikeOut).shown,
                           start.strikeOut ? 1 : 0, 0, 1, checkBoxProc, 0);
  Text(kOKText, title);
  d.ok = NewControl(d.window, &kOKBox, title, true, 0, 0, 1, pushButProc, 0);
  Text(kCancelText, title);
  d.cancel = NewControl(d.window, &kCancelBox, title, true, 0, 0, 1, pushButProc, 0);
  d.effectsShown = effects && find(kFontEffectsGroup).shown;
  d.styleLabelShown = find(kFontStyleLabel).shown;
  struct Shown {
    ControlHandle c;
    int id;
  } controls[] = {{d.font, kFontNameList}, {d.style, kFontStyleList}, {d.size, kFontSizeList},
                  {d.underline, kFontUnderline}, {d.strikeOut, kFontStrikeOut}, {d.ok, kIDOK}, {d.cancel, kIDCANCEL}};
  // Carries the hook's decisions over to the real controls; one that could not be created is
  // skipped.
  for (const Shown& s : controls) {
    if (s.c == nullptr) continue;
    if (!find(s.id).shown) HideControl(s.c);
    if (!find(s.id).enabled) HiliteControl(s.c, kControlInactivePart);
  }
  SInt16 outcome = nbchoosers::RunModal(
      d.window, [&](Point local) { return Click(d, local); }, [&] { DrawAll(d); });
  if (outcome == 1) {
    nbchoosers::FontChoice out;
    // The clamp keeps the index in range even if a combo box answers 0 or an item past the end.
    SInt16 f = std::clamp<SInt16>(ASI_GetComboBoxSelect(d.font), 1, SInt16(d.names.size()));
    SInt16 st = std::clamp<SInt16>(ASI_GetComboBoxSelect(d.style), 1, 4);
    SInt16 sz = std::clamp<SInt16>(ASI_GetComboBoxSelect(d.size), 1, SInt16(d.sizes.size()));
    out.face = d.names[size_t(f - 1)];
    // Items 2 and 4 are the italic ones, 3 and 4 the bold ones.
    out.italic = st == 2 || st == 4;
    out.bold = st >= 3;
    out.underline = GetControlValue(d.underline) != 0;
    out.strikeOut = GetControlValue(d.strikeOut) != 0;
    out.points = d.sizes[size_t(sz - 1)];
    // Reached only after OK, so cancelling writes no font choice into *cf.
    nbchoosers::AnswerFont(cf, out);
  }
  nbchoosers::CloseModalWindow(d.window);
  DestroyWindow(model);
  SetPort(saved);
  return outcome == 1 ? 1 : 0;
}

}  // namespace win32
