// The font dialog's caller hook for font_dialog_test.cpp: it hides or
// disables the dialog's items by the flags the caller passed, the way the
// program's hook does.
#include <vector>

#include "platform/choosers/font_dialog.h"
#include "platform/win32/windowing.h"

namespace fonthook {

using namespace win32;

std::vector<UINT> gMessages;
bool gAllItemsFound = false;

uintptr_t CallerHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  gMessages.push_back(message);
  if (message != WM_INITDIALOG) return 0;
  const CHOOSEFONTA* cf = reinterpret_cast<const CHOOSEFONTA*>(lParam);
  gAllItemsFound = true;
  for (int id : {kFontColorList, kFontColorLabel, kFontStrikeOut, kFontUnderline, kFontEffectsGroup,
                 kFontStyleList, kFontStyleLabel})
    gAllItemsFound = gAllItemsFound && GetDlgItem(dialog, id) != nullptr;
  LPARAM flags = cf->lCustData;
  auto hide = [&](int id) { ShowWindow(GetDlgItem(dialog, id), SW_HIDE); };
  auto disable = [&](int id) { EnableWindow(GetDlgItem(dialog, id), 0); };
  if (flags & 0x20) hide(kFontUnderline);
  else if (flags & 0x08) disable(kFontUnderline);
  if (flags & 0x02) {
    disable(kFontStyleList);
    disable(kFontStyleLabel);
  }
  return 0;
}

}  // namespace fonthook
