/*
** The font dialog's hook: on the dialog's initialisation only, hides or
** disables the colour list, the strike-out and underline boxes, the effects
** group and the style list, as the caller's flags ask. Kept apart from the
** GDI code because the windowing and GDI headers each declare the Windows
** point and rectangle.
*/
#include "platform/choosers/font_dialog.h"
#include "platform/win32/windowing.h"

using namespace win32;

namespace {

enum : LPARAM {
  kHideColour = 0x80,
  kDisableColour = 0x40,
  kHideStrikeOut = 0x10,
  kDisableStrikeOut = 0x04,
  kHideUnderline = 0x20,
  kDisableUnderline = 0x08,
  kDisableStyle = 0x02,
};

void Hide(HWND dialog, int item) { ShowWindow(GetDlgItem(dialog, item), SW_HIDE); }
void Disable(HWND dialog, int item) { EnableWindow(GetDlgItem(dialog, item), 0); }

}  // namespace

extern "C" uintptr_t ChooseFontHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return 0;
  const auto* cf = reinterpret_cast<const CHOOSEFONTA*>(lParam);
  const LPARAM flags = cf == nullptr ? 0 : cf->lCustData;
  if ((flags & kHideColour) != 0) {
    Hide(dialog, kFontColorList);
    Hide(dialog, kFontColorLabel);
  } else if ((flags & kDisableColour) != 0) {
    Disable(dialog, kFontColorList);
    Disable(dialog, kFontColorLabel);
  }
  if ((flags & kHideStrikeOut) != 0) Hide(dialog, kFontStrikeOut);
  else if ((flags & kDisableStrikeOut) != 0) Disable(dialog, kFontStrikeOut);
  if ((flags & kHideUnderline) != 0) Hide(dialog, kFontUnderline);
  else if ((flags & kDisableUnderline) != 0) Disable(dialog, kFontUnderline);
  if ((flags & kHideStrikeOut) != 0 && (flags & kHideUnderline) != 0) Hide(dialog, kFontEffectsGroup);
  if ((flags & kDisableStyle) != 0) {
    Disable(dialog, kFontStyleList);
    Disable(dialog, kFontStyleLabel);
  }
  return 0;
}
