// Runs the program's font dialog hook and notes, right after it, which of
// the dialog's items it left shown and enabled. Apart from the tests
// because the windowing and GDI headers each declare the Windows point and
// rectangle.
#include <vector>

#include "platform/choosers/font_dialog.h"
#include "platform/win32/windowing.h"
#include "tests/draw/font_hook_probe.h"

extern "C" uintptr_t ChooseFontHook(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam,
                                    win32::LPARAM lParam);

namespace fontprobe {

using namespace win32;

std::vector<ItemState> gItems;
int gInitMessages = 0;

uintptr_t ProbeHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const uintptr_t answer = ChooseFontHook(dialog, message, wParam, lParam);
  if (message != WM_INITDIALOG) return answer;
  ++gInitMessages;
  gItems.clear();
  for (int id : {kFontColorList, kFontColorLabel, kFontStrikeOut, kFontUnderline, kFontEffectsGroup,
                 kFontStyleList, kFontStyleLabel}) {
    HWND item = GetDlgItem(dialog, id);
    gItems.push_back(ItemState{id, item != nullptr && IsWindowVisible(item) != 0,
                               item != nullptr && IsWindowEnabled(item) != 0});
  }
  return answer;
}

}  // namespace fontprobe
